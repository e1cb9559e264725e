// What the benchmark programs measure with: the devices they use without a display, the main
// thread's CPU clock, and the median they report.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace aula::bench {

// Without a display SDL draws offscreen (Mesa's software OpenGL), as in CI; OpenAL always gets
// its null output, so that no sound card is needed and none is measured.
inline void headlessDevicesWhenNoDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("ALSOFT_DRIVERS", "null", 0);
}

// The calling thread's CPU time in milliseconds: the software renderer's own threads do not
// count in it.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The middle value (the upper of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace aula::bench
