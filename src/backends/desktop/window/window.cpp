#include "backends/desktop/window/window.h"

#include "platform/core/failure.h"

#include <SDL.h>
#include <charconv>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>
#include <string>
#include <vector>

namespace aula {

namespace {

// Mesa's OpenGL driver is loaded with the first context and unloaded with the last. Unloading it
// throws away the one-time allocations its globals held, which LeakSanitizer then finds
// unreachable and reports as leaks of ours; and every new window would load it again. So the
// driver, once loaded, stays for the life of the process: each loaded library that is a Mesa
// driver is marked never to be unloaded.
void keepGraphicsDriverLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            const std::string_view file = path.substr(path.rfind('/') + 1);
            const bool driver = (file.size() > 7 && file.substr(file.size() - 7) == "_dri.so") ||
                                file.starts_with("libgallium");
            if (driver)
                static_cast<std::vector<std::string>*>(data)->emplace_back(path);
            return 0;
        },
        &drivers);
    // dlopen is not called inside the iteration, which holds the loader's lock.
    for (const std::string& path : drivers)
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
}

} // namespace

Result<WindowSize> parseWindowSize(std::string_view text) {
    const std::size_t x = text.find('x');
    auto side = [](std::string_view part, int& value) {
        if (part.empty() || part.front() == '+' || part.front() == '-')
            return false;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc{} && end == part.data() + part.size() && value >= 1 &&
               value <= kMaxWindowSide;
    };
    WindowSize size;
    if (x == std::string_view::npos || !side(text.substr(0, x), size.width) ||
        !side(text.substr(x + 1), size.height))
        return Result<WindowSize>::failure(
            "", "expected WIDTHxHEIGHT with whole numbers of pixels from 1 to " +
                    std::to_string(kMaxWindowSide) + ", such as 800x480 or 480x800, not \"" +
                    std::string(text) + "\"");
    return size;
}

Window::Window(const std::string& title, WindowSize size, WindowVisibility visibility) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw ServiceFailure(std::string("Window: SDL has no video driver here (") +
                             SDL_GetError() +
                             "); without a display, run with SDL_VIDEODRIVER=offscreen");
    const char* driver = SDL_GetCurrentVideoDriver();
    driver_ = driver ? driver : "";

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The frame is drawn straight into the window when it is the screen's size (see Renderer),
    // and its meshes need depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (visibility == WindowVisibility::Hidden)
        flags |= SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, flags);
    if (window_)
        context_ = SDL_GL_CreateContext(window_);
    if (context_)
        keepGraphicsDriverLoaded();
    if (!window_ || !context_) {
        const std::string why = SDL_GetError();
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw ServiceFailure("Window: cannot open a " + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + " window with an OpenGL 3.3 core " +
                             "context on the \"" + driver_ + "\" video driver (" + why + ")");
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (epoxy_gl_version() < 33) {
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw ServiceFailure("Window: the OpenGL context is version " +
                             std::to_string(epoxy_gl_version()) + ", 33 or later is needed");
    }
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer_ = name ? name : "";
    if (SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits_) != 0)
        depthBits_ = 0;
    // Vsync when the driver offers it; the loop measures real time either way.
    vsync_ = SDL_GL_SetSwapInterval(1) == 0;
}

Window::~Window() {
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

unsigned Window::id() const {
    return SDL_GetWindowID(window_);
}

WindowSize Window::size() const {
    WindowSize s;
    SDL_GetWindowSize(window_, &s.width, &s.height);
    return s;
}

WindowSize Window::drawableSize() const {
    WindowSize s;
    SDL_GL_GetDrawableSize(window_, &s.width, &s.height);
    return s;
}

void Window::resize(WindowSize size) {
    SDL_SetWindowSize(window_, size.width, size.height);
}

double Window::refreshRate() const {
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate >= 24 &&
        mode.refresh_rate <= 500)
        return mode.refresh_rate;
    return 60.0;
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

} // namespace aula
