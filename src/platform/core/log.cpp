#include "platform/core/log.h"

#include "platform/core/escape.h"
#include "platform/core/transcript.h"

#include <cstdio>

namespace aula {

void Log::write(LogLevel level, std::string_view text) {
    // Log lines quote names and text from files; escaped, they stay one line each, and a terminal
    // showing stderr gets no escape sequences from them.
    const std::string line = escapeControls(text);
    const char* name = level == LogLevel::Info ? "info" : "error";
    if (echo_)
        std::fprintf(stderr, "[%s] %.*s\n", name, static_cast<int>(line.size()), line.data());
    transcript_.record(level == LogLevel::Info ? "log info" : "log error", line);
}

} // namespace aula
