#include "platform/core/log.h"

#include "platform/core/escape.h"
#include "platform/core/transcript.h"

#include <cstdio>

namespace aula {

void Log::write(LogLevel level, std::string_view text) {
    // Log lines quote names and text from files. The transcript escapes what it records; stderr
    // gets the same escaped text, so a terminal sees one line with no escape sequences in it, and
    // the echo reads as the transcript line does.
    if (echo_) {
        const std::string line = escapeLine(text);
        const char* name = level == LogLevel::Info ? "info" : "error";
        std::fprintf(stderr, "[%s] %.*s\n", name, static_cast<int>(line.size()), line.data());
    }
    transcript_.record(level == LogLevel::Info ? "log info" : "log error", text);
}

} // namespace aula
