# What `cmake --install BUILD --prefix P` puts where. The app finds its data at bin/../share/aula
# beside its own binary (src/app/command_line.h), so these folders are fixed rather than taken from
# GNUInstallDirs, whose data folder may be set elsewhere.
install(TARGETS aula RUNTIME DESTINATION bin)
# The modules loaded at a feature's first use (src/platform/services/modules.h looks in bin/../lib/aula).
install(TARGETS aula-video aula-camera aula-flow LIBRARY DESTINATION lib/aula)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION share/aula)
install(DIRECTORY ${CMAKE_BINARY_DIR}/targets/ DESTINATION share/aula/targets
        FILES_MATCHING PATTERN "*.target")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/aula.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/aula.png DESTINATION share/icons/hicolor/256x256/apps)

# The man page is made from `aula --help` and `aula --version` of the binary just built, so that it
# says what the binary does. A sanitizer build's binary runs here too, with the TLS setting its
# tests use (tests/README.md).
find_program(HELP2MAN help2man REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/aula.1
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=intercept_tls_get_addr=0 ${HELP2MAN} --no-info
          --section=1 "--name=augmented-reality teaching app with a Spanish interface"
          --output=${CMAKE_BINARY_DIR}/aula.1 $<TARGET_FILE:aula>
  DEPENDS aula
  COMMENT "Writing the man page from aula --help"
  VERBATIM)
add_custom_target(aula_man ALL DEPENDS ${CMAKE_BINARY_DIR}/aula.1)
install(FILES ${CMAKE_BINARY_DIR}/aula.1 DESTINATION share/man/man1)
