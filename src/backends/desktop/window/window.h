// The desktop window: SDL2's video subsystem, one resizable window and its OpenGL 3.3 core context
// (functions resolved through libepoxy).
//
// The app never picks SDL's video driver: a real display gets its own, and a machine without one
// (CI) runs with `SDL_VIDEODRIVER=offscreen` set by whoever starts it, on Mesa's software OpenGL.
#pragma once

#include "platform/core/result.h"

#include <string>
#include <string_view>

struct SDL_Window;

namespace aula {

struct WindowSize {
    int width = 800;
    int height = 480;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The largest side a window may ask for: beyond it GPUs refuse the frame's pictures.
inline constexpr int kMaxWindowSide = 16384;

// Reads "WIDTHxHEIGHT" (portrait or landscape, 1 to kMaxWindowSide pixels a side), or fails saying
// what was wrong with the text.
Result<WindowSize> parseWindowSize(std::string_view text);

enum class WindowVisibility { Shown, Hidden };

class Window {
public:
    // Starts SDL's video subsystem and opens the window with its context, made current. A failure
    // (no video driver, no OpenGL 3.3 core context) throws ServiceFailure naming what failed.
    Window(const std::string& title, WindowSize size, WindowVisibility visibility);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* handle() const { return window_; }
    // The id SDL's window events carry.
    unsigned id() const;
    // The window's size in the units of mouse events, and its picture's size in pixels (larger on
    // high-density displays).
    WindowSize size() const;
    WindowSize drawableSize() const;
    // Asks for a new size (tests; the learner resizes with the mouse). The size-changed event
    // follows through the event queue.
    void resize(WindowSize size);
    // Shows the back buffer.
    void swap();
    // The bits of the window's depth buffer (0 when the driver gave none).
    int depthBits() const { return depthBits_; }

    // The video driver SDL chose ("x11", "wayland", "offscreen", ...).
    const std::string& driver() const { return driver_; }
    // Whether swaps wait for the display's refresh.
    bool vsync() const { return vsync_; }
    // Frames a second the window's display shows; 60 when the display does not say.
    double refreshRate() const;
    // The OpenGL renderer's name ("llvmpipe ..." on the software renderer).
    const std::string& renderer() const { return renderer_; }

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::string driver_;
    std::string renderer_;
    bool vsync_ = false;
    int depthBits_ = 0;
};

} // namespace aula
