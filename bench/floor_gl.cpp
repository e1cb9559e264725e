// The floor the desktop figures are held against: the least an SDL2 + OpenGL 3.3 program does to
// show frames, on the same machine and driver as aula. It opens a window as aula's does (a 3.3
// core context, double-buffered, vsync when the driver offers it), then
//   aula-floor-gl --first-frame          clears, swaps, prints "first frame presented" and exits;
//   aula-floor-gl --frames N [--size WxH] clears and swaps N frames and prints, one per line,
//                                        "frame_wall_ms MEDIAN" and "frame_process_cpu_ms MEAN"
//                                        (the whole process's CPU time over the frames, so the
//                                        driver's threads count as aula's do).
// It links only SDL2 and libepoxy.

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <epoxy/gl.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int usage() {
    std::fprintf(stderr, "usage: aula-floor-gl --first-frame | --frames N [--size WxH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool firstFrame = false;
    long frames = 0;
    int width = 1280;
    int height = 720;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--first-frame") {
            firstFrame = true;
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
            if (frames < 1)
                return usage();
        } else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)
                return usage();
        } else {
            return usage();
        }
    }
    if (firstFrame == (frames > 0))
        return usage();

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "aula-floor-gl: SDL has no video driver: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "aula-floor-gl: no OpenGL 3.3 window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);

    auto frame = [&](float shade) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glViewport(0, 0, width, height);
        glClearColor(shade, shade, shade, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    };

    if (firstFrame) {
        frame(0.0f);
        glFinish();
        std::printf("first frame presented\n");
        std::fflush(stdout);
    } else {
        using Clock = std::chrono::steady_clock;
        std::vector<double> times;
        times.reserve(static_cast<std::size_t>(frames));
        frame(0.0f); // the driver's first-frame work is not the floor
        glFinish();
        const double cpuStart = processCpuSeconds();
        for (long i = 0; i < frames; ++i) {
            const Clock::time_point start = Clock::now();
            frame(static_cast<float>(i % 2));
            glFinish();
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double cpu = processCpuSeconds() - cpuStart;
        std::sort(times.begin(), times.end());
        std::printf("frame_wall_ms %.4f\n", times[times.size() / 2]);
        std::printf("frame_process_cpu_ms %.4f\n", cpu * 1000.0 / static_cast<double>(frames));
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
