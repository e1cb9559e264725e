/*
 * Records each message in the transcript, after printing it to stderr if echo is on.
 */
#include "platform/log.h"

#include "platform/transcript.h"

#include <cstdio>

namespace aula {

void Log::write(LogLevel level, std::string_view text) {
    const char* name = level == LogLevel::Info ? "info" : "error";
    // Text is printed by length, since a string_view need not end in a null.
    if (echo_)
        std::fprintf(stderr, "[%s] %.*s\n", name, static_cast<int>(text.size()), text.data());
    transcript_.record(level == LogLevel::Info ? "log info" : "log error", text);
}

} // namespace aula
