// The transcript: one line for every observable event (log lines, scene loads, objects made and
// destroyed, and what later services add: draws, sounds, writes, requests). Scenarios check it and
// tests read it; each line is "[FRAME TIME] KIND DETAILS". Whatever the details hold, the event is
// one line: `record` writes them by the rule of platform/core/escape.h (`escapeLine`), and the
// callers pass their text as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace aula {

class Transcript {
public:
    struct Line {
        std::uint64_t frame;
        double time;
        // "KIND DETAILS" as the file has it, escaped: what scenario expectations match against.
        // `unescapeLine(body)` is the text that was recorded.
        std::string body;
    };

    // Recording is off until a scenario or test turns it on, so the app pays nothing for it.
    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_ || file_ != nullptr; }
    // Also writes every line to `path` as it is recorded, each flushed at once. Returns false,
    // with the reason in `fileError`, when the file cannot be made.
    bool openFile(const std::string& path);
    // Flushes and closes the file, if one is open. Returns false when that fails or when any
    // write to it has failed before.
    bool closeFile();
    // Why the transcript file could not be opened or written ("cannot write the transcript to
    // out.txt: No space left on device"), or empty. A write that fails closes the file and keeps
    // only the first reason: a transcript with a line missing is worthless to whoever reads it,
    // so the run that made it ends on this (the app exits 2 with the reason).
    const std::string& fileError() const { return fileError_; }

    void setClock(std::uint64_t frame, double time) {
        frame_ = frame;
        time_ = time;
    }
    void record(std::string_view kind, std::string_view details);

    // The lines held in memory: `lines()[i]` is line `forgotten() + i` of the run, counted from 0.
    const std::deque<Line>& lines() const { return lines_; }
    // How many of the first lines have been forgotten; with the lines held, how many were recorded.
    std::size_t forgotten() const { return forgotten_; }
    std::size_t recorded() const { return forgotten_ + lines_.size(); }
    // Forgets the lines before line `line` of the run (the file, if any, keeps them): a scenario
    // holds only what its expectations can still look at. Lines already forgotten stay so.
    void forgetBefore(std::size_t line);
    // Forgets the lines held so far (the file, if any, keeps them): a long run that checks one
    // script at a time, such as the soak, holds only the current script's lines.
    void clear() { forgetBefore(recorded()); }
    static std::string format(const Line& line);

private:
    void failFile(const std::string& what, int error);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    bool recording_ = false;
    std::unique_ptr<std::FILE, Closer> file_;
    std::string filePath_;
    std::string fileError_;
    std::uint64_t frame_ = 0;
    double time_ = 0.0;
    std::size_t forgotten_ = 0;
    std::deque<Line> lines_;
};

} // namespace aula
