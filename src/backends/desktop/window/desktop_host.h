// The desktop backend's host: the window, the renderer, the sound output and the loop that drives
// the engine's tick with the real clock.
//
// One frame: the window's events become the engine's pointer events (a mouse's left button, or
// the first finger on a touch screen as the primary pointer), the engine ticks by the real time
// since the last frame, the renderer draws the frame and the window shows it. The app quits when
// the window is closed, when the app's quit service is called, or on Ctrl-C (SDL turns the signal
// into a quit event). Typing goes to the selected text field (SDL's text input, Backspace taking
// back the last character), Escape and a phone's back button are the engine's back key, and
// vibrations go to the first haptic device when one exists. With the virtual camera, presses that
// start on its strip and the number keys 1 to 9 are the strip's (camera_controls_strip.h) and do
// not reach the scene.
#pragma once

#include "backends/desktop/gl/renderer.h"
#include "backends/desktop/window/window.h"
#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/services/application.h"
#include "platform/services/device.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace aula {

class Engine;
class InputField;
class OpenAlOutput;
class OpenAlVideoSound;
class VideoSound;
struct PointerEvent;

// Whether the host acts on the machine: the app does; a scenario run on the desktop backend only
// draws and sounds, and its script is the only input.
enum class HostRole { App, Scenario };

struct DesktopOptions {
    WindowSize size;
    WindowVisibility visibility = WindowVisibility::Shown;
    HostRole role = HostRole::App;
    bool sound = true;
    // In the app's role: Ctrl-C quits as closing the window does (tests keep the default signal).
    bool ctrlCQuits = true;
    std::string title = "aula";
    // The OpenAL device to open; null for the default one (tests name one that is not there).
    const char* soundDevice = nullptr;
};

// The longest step one frame gives the clock: after a stall (a window being dragged, a machine
// waking up) the app goes on from where it was rather than racing through the lost time.
inline constexpr double kMaxFrameSeconds = 0.25;

class DesktopHost : public AppHost, public DeviceHost {
public:
    // Opens the window (throws ServiceFailure when there is no display or no OpenGL 3.3), sets the
    // engine's screen to the window's picture size, gives the engine the OpenAL output when sound
    // is on, and in the app's role becomes the engine's application and device host until it goes.
    DesktopHost(Engine& engine, DesktopOptions options);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Takes the window's pending events; false once the window or a signal asked to quit.
    bool pumpEvents();
    // One frame: the tick of `seconds`, then drawing and showing it.
    void frame(double seconds);
    // Draws the engine's current state and shows it, without a tick.
    void drawAndPresent();
    // Runs frames with the real clock until the app quits, or for `seconds` of real time when it
    // is given (at least one frame either way). `firstFrame` is called once the first frame shows.
    void run(std::optional<double> seconds, const std::function<void()>& firstFrame = {});

    // The frame as drawn last, written as a PNG, or a problem saying why not.
    Result<void> screenshot(const std::filesystem::path& file);

    // AppHost: quit ends the loop after this frame; a web address goes to the system browser.
    void quit() override { quitRequested_ = true; }
    void openUrl(const std::string& url) override;
    // DeviceHost: rumbles the first haptic device SDL finds, when there is one.
    void vibrate(std::int64_t milliseconds) override;
    bool canVibrate() const { return haptic_ != nullptr; }

    Window& window() { return *window_; }
    Renderer& renderer() { return *renderer_; }
    // The sound output, null when sound is off.
    OpenAlOutput* sound() { return sound_; }
    bool quitRequested() const { return quitRequested_; }

private:
    void handle(const SDL_Event& event, std::vector<PointerEvent>& out);
    // The window's own events: its size in the app's role, the pointer leaving it.
    void handleWindow(const SDL_Event& event);
    // The left mouse button and the mouse's moves, as the pointer while touches are not.
    void handleMouse(const SDL_Event& event, std::vector<PointerEvent>& out);
    // The back key, the virtual camera's number keys and Backspace in a text field.
    void handleKey(const SDL_Event& event);
    // The first finger on the screen as the pointer; other fingers are left out.
    void handleFinger(const SDL_Event& event, std::vector<PointerEvent>& out);
    // A position in the window's units (mouse events) or as fractions of it (touch) on the screen.
    Vec2 fromWindow(float x, float y) const;
    Vec2 fromTouch(float x, float y) const;
    void followWindowSize();
    // The text field the learner types into: the selected element's, while it is interactable.
    InputField* typingInto() const;
    // Asks SDL for text input (the on-screen keyboard where there is one) while a field is
    // selected, and stops it when none is.
    void followTextInput();

    Engine& engine_;
    DesktopOptions options_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    OpenAlOutput* sound_ = nullptr; // owned by the engine
    // In the app's role with sound: a full-screen video's sound track, which its picture follows.
    std::unique_ptr<OpenAlVideoSound> videoSound_;
    VideoSound* previousVideoSound_ = nullptr;
    bool quitRequested_ = false;
    bool mouseDown_ = false;
    std::optional<long long> finger_; // the primary finger while it touches
    bool textInput_ = false;
    void* haptic_ = nullptr;
    // In the app's role, the hosts this one took over from; they are put back when it goes.
    AppHost* previousAppHost_ = nullptr;
    DeviceHost* previousDeviceHost_ = nullptr;
};

// The persistent-data folder SDL names for the app (`SDL_GetPrefPath`: on Linux
// `$XDG_DATA_HOME/aula/` or `~/.local/share/aula/`), made when missing; it ends with a separator.
Result<std::string> desktopDataFolder();

} // namespace aula
