// The headless backend: no window, no devices, and a virtual clock that moves only when a test or
// scenario says so. Everything observable goes to the transcript, so runs are repeatable.
#pragma once

#include <cstdint>
#include <functional>

namespace aula {

class Engine;

class HeadlessHost {
public:
    explicit HeadlessHost(Engine& engine);

    // The length of one frame for `frames` and `seconds` (1/60 s unless set).
    void setFrameTime(double seconds) { frameTime_ = seconds; }
    double frameTime() const { return frameTime_; }

    void frames(std::uint64_t count);
    // Advances exactly `seconds` of real time in frames of the frame time; the last frame is
    // shortened so that the total is exact. With `stop`, it ends early once `stop` answers true
    // before a frame (the app run stops when the app quits).
    void seconds(double seconds, const std::function<bool()>& stop = {});

private:
    Engine& engine_;
    double frameTime_ = 1.0 / 60.0;
};

} // namespace aula
