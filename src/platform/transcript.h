// The transcript: one line for every observable event (log lines, scene loads, objects made and
// destroyed, and what later services add: draws, sounds, writes, requests). Scenarios check it and
// tests read it; each line is "[FRAME TIME] KIND DETAILS".
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

class Transcript {
public:
    struct Line {
        std::uint64_t frame;
        double time;
        std::string body; // "KIND DETAILS", what scenario expectations match against
    };

    // Recording is off until a scenario or test turns it on, so the app pays nothing for it.
    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_ || file_.is_open(); }
    // Also writes every line to `path` as it is recorded.
    bool openFile(const std::string& path);

    void setClock(std::uint64_t frame, double time) {
        frame_ = frame;
        time_ = time;
    }
    void record(std::string_view kind, std::string_view details);

    const std::vector<Line>& lines() const { return lines_; }
    static std::string format(const Line& line);

private:
    bool recording_ = false;
    std::ofstream file_;
    std::uint64_t frame_ = 0;
    double time_ = 0.0;
    std::vector<Line> lines_;
};

} // namespace aula
