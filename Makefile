# Developer entry points for aula. On a fresh Debian machine, start with `make test`:
# it installs the missing Debian packages, configures, builds and runs the tests.

JOBS ?= $(shell nproc)
ARGS ?=
CLANG_FORMAT ?= clang-format

# C++ sources checked by clang-format: tracked files plus new, not-ignored ones.
FORMAT_DIRS := src tests bench fuzz tools/soak tools/targets
FORMAT_PATTERNS := $(foreach d,$(FORMAT_DIRS),'$(d)/*.h' '$(d)/*.cpp')
FORMAT_FILES = $(sort $(wildcard $(shell git ls-files --cached --others --exclude-standard \
                   -- $(FORMAT_PATTERNS) 2>/dev/null)))

.DEFAULT_GOAL := build
.PHONY: deps build run test asan clang debug bench soak fuzz install format format-check clean

deps:
	@scripts/install-deps

# $(call configure-and-build,PRESET): configure once, then let Ninja re-run CMake as needed.
define configure-and-build
	@test -f build/$(1)/build.ninja || cmake --preset $(1)
	cmake --build --preset $(1) -j $(JOBS)
endef

build: deps
	$(call configure-and-build,release)

# With a display, the app opens on its first scene. Without one (a server, CI) it tours every scene
# of the build (tests/scenarios/tour.scenario) on the desktop backend through SDL's offscreen driver
# and Mesa's software OpenGL, and writes the screenshots and a contact sheet to $(TOUR_DIR)/.
TOUR_DIR ?= out/tour

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    build/release/bin/aula $(ARGS); \
	else \
	    echo "run: no display; touring the app offscreen, pictures into $(TOUR_DIR)/"; \
	    rm -rf $(TOUR_DIR); \
	    SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null build/release/bin/aula --quiet \
	        --scenario tests/scenarios/tour.scenario --backend desktop --screenshots $(TOUR_DIR) $(ARGS); \
	fi

test: build
	ctest --preset release -j $(JOBS)

asan: deps
	$(call configure-and-build,asan)
	ctest --preset asan -j $(JOBS)

# The tests built with clang, the compiler of the Android toolchain.
clang: deps
	$(call configure-and-build,clang)
	ctest --preset clang -j $(JOBS)

debug: deps
	$(call configure-and-build,debug)
	ctest --preset debug -j $(JOBS)

# Every benchmark program (bench/README.md), then the soak's hour; each merges its figures into
# out/bench.json, which is then printed as a table beside the goals in bench/goals.json.
bench: build
	@found=0; \
	for f in build/release/bin/bench_*; do \
	    if [ -f "$$f" ] && [ -x "$$f" ]; then \
	        found=1; \
	        echo "==> $$f"; \
	        "$$f" || exit 1; \
	    fi; \
	done; \
	if [ "$$found" -eq 0 ]; then \
	    echo "bench: no bench_* executables in build/release/bin/" >&2; \
	    exit 1; \
	fi
	@$(MAKE) --no-print-directory soak
	@python3 bench/print_figures.py out/bench.json

# The learner's journey looped for an hour of game time on the headless backend: it fails when an
# object, asset, sound source or routine count grows, and adds its memory growth to out/bench.json.
soak: build
	@mkdir -p out
	build/release/bin/aula-soak --virtual-minutes 60 --report out/soak.tsv --bench-json out/bench.json

# Every libFuzzer target under fuzz/ for SECONDS seconds each (clang; see fuzz/README.md).
SECONDS ?= 60
fuzz: deps
	scripts/fuzz $(SECONDS)

# Installs the release build into $(PREFIX): bin/aula, share/aula/, the desktop entry, the icon and
# the man page.
PREFIX ?= /usr/local
install: build
	cmake --install build/release --prefix $(PREFIX)

format: deps
	@files='$(FORMAT_FILES)'; \
	if [ -z "$$files" ]; then echo "format: no C++ files under $(FORMAT_DIRS)"; exit 0; fi; \
	$(CLANG_FORMAT) -i $$files

format-check: deps
	@files='$(FORMAT_FILES)'; \
	if [ -z "$$files" ]; then echo "format-check: no C++ files under $(FORMAT_DIRS)"; exit 0; fi; \
	$(CLANG_FORMAT) --dry-run --Werror $$files

clean:
	rm -rf build/
