// The debug log: information and error lines, written to stderr and to the transcript.
#pragma once

#include <string_view>

namespace aula {

class Transcript;

enum class LogLevel { Info, Error };

class Log {
public:
    explicit Log(Transcript& transcript) : transcript_(transcript) {}

    void info(std::string_view text) { write(LogLevel::Info, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    // Writes one line, on stderr and in the transcript: `text` is given as it is, and written by
    // the transcript's rule (a line break as `\n`; see platform/core/escape.h).
    void write(LogLevel level, std::string_view text);

    // Whether lines also go to stderr (on by default; tests that read the transcript turn it off).
    void setEcho(bool on) { echo_ = on; }

private:
    Transcript& transcript_;
    bool echo_ = true;
};

} // namespace aula
