#include "backends/desktop/window/desktop_host.h"

#include "backends/desktop/sound/openal_output.h"
#include "backends/desktop/sound/openal_video_sound.h"
#include "platform/core/engine.h"
#include "platform/core/failure.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/keys.h"
#include "platform/services/video.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_input_field.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace aula {
namespace {

// 1 to 9 for the number keys, on the main keyboard or the keypad; 0 for any other key.
int digitKey(SDL_Keycode key) {
    if (key >= SDLK_1 && key <= SDLK_9)
        return static_cast<int>(key - SDLK_1) + 1;
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<int>(key - SDLK_KP_1) + 1;
    return 0;
}

// Moves between two other events count once, at the last position: each pointer event gets a GUI
// pass of its own, and a mouse reports far more moves than frames.
void addPointerEvent(std::vector<PointerEvent>& out, PointerPhase phase, Vec2 p) {
    if (phase == PointerPhase::Move && !out.empty() && out.back().phase == PointerPhase::Move)
        out.back().position = p;
    else
        out.push_back({phase, p});
}

// How much of a frame's main-thread time the uploads of a scene being prepared may take.
constexpr double kUploadBudgetSeconds = 0.002;

} // namespace

DesktopHost::DesktopHost(Engine& engine, DesktopOptions options)
    : engine_(engine), options_(std::move(options)) {
    // A scenario run and the tests keep the default meaning of Ctrl-C (end the process); the app
    // lets SDL turn it into a quit event, so that it closes as it does from the window.
    const bool signals = options_.role == HostRole::App && options_.ctrlCQuits;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, signals ? "0" : "1");
    // On a phone the back button comes to the app as a key rather than closing it at once: the
    // app's back-key rule decides (app/back_key.h).
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    window_ = std::make_unique<Window>(options_.title, options_.size, options_.visibility);
    renderer_ = std::make_unique<Renderer>(engine_, *window_);
    // In the app, a scene loaded in the background arrives with its pictures decoded by the
    // loader, and they are uploaded a few per frame while the old scene still shows, so that
    // neither the switch nor the first frame after it pays for them all. The app also switches
    // only once the loader is done, rather than waiting for it at the next tick. A scenario keeps
    // both as they were: it switches at the tick it always does (a gate timed by the machine would
    // move its frames), and its pictures are decoded at their first draw, so that pictures it
    // never draws cost no memory.
    if (options_.role == HostRole::App) {
        engine_.scenes().setPrepareAssets(true);
        engine_.scenes().setAsyncPolicy(AsyncPolicy::WhenReady);
        engine_.scenes().setSwitchGate([this] {
            return renderer_->textures().uploadWaiting(engine_.assets(), kUploadBudgetSeconds);
        });
    }
    // SDL starts with text input on; it is asked for only while a field is selected.
    SDL_StopTextInput();
    if (options_.role == HostRole::App) {
        followWindowSize();
        previousAppHost_ = &engine_.service<Application>().setHost(*this);
        previousDeviceHost_ = &engine_.service<Device>().setHost(*this);
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
            SDL_Haptic* haptic = SDL_HapticOpen(0);
            if (haptic && SDL_HapticRumbleInit(haptic) == 0)
                haptic_ = haptic;
            else if (haptic)
                SDL_HapticClose(haptic);
        }
    } else {
        // The frame has the size asked for whatever the display's pixel density, so that a
        // scenario's rectangles are those of its headless run; its `screen` command decides from
        // here on.
        engine_.screen() = Screen{options_.size.width, options_.size.height};
    }
    if (options_.sound) {
        auto sound = std::make_unique<OpenAlOutput>(engine_, options_.soundDevice);
        sound_ = sound.get();
        engine_.addService<AudioOutput>(std::move(sound));
        // Only the app plays a video's sound: a scenario's clock is virtual, and its frames must
        // not follow a sound device's pace.
        if (options_.role == HostRole::App) {
            videoSound_ = std::make_unique<OpenAlVideoSound>(engine_, *sound_);
            previousVideoSound_ = &engine_.service<VideoPlayer>().setSound(*videoSound_);
        }
    }
}

DesktopHost::~DesktopHost() {
    if (videoSound_) {
        engine_.service<VideoPlayer>().setSound(*previousVideoSound_);
        videoSound_.reset();
    }
    engine_.scenes().setSwitchGate(nullptr);
    engine_.scenes().setPrepareAssets(false);
    if (options_.role == HostRole::App) {
        engine_.service<Application>().setHost(*previousAppHost_);
        engine_.service<Device>().setHost(*previousDeviceHost_);
        if (haptic_)
            SDL_HapticClose(static_cast<SDL_Haptic*>(haptic_));
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
    // The renderer's textures go while their context still lives.
    renderer_.reset();
    window_.reset();
}

void DesktopHost::followWindowSize() {
    const WindowSize d = window_->drawableSize();
    Screen& screen = engine_.screen();
    if (screen.width == d.width && screen.height == d.height)
        return;
    screen = Screen{d.width, d.height};
    engine_.transcript().record("screen", std::to_string(d.width) + " " + std::to_string(d.height));
}

Vec2 DesktopHost::fromWindow(float x, float y) const {
    const WindowSize w = window_->size();
    const WindowSize d = window_->drawableSize();
    const float sx = w.width > 0 ? static_cast<float>(d.width) / static_cast<float>(w.width) : 1.0f;
    const float sy =
        w.height > 0 ? static_cast<float>(d.height) / static_cast<float>(w.height) : 1.0f;
    const Screen& s = engine_.screen();
    return Renderer::toScreen({x * sx, y * sy}, d, {s.width, s.height});
}

Vec2 DesktopHost::fromTouch(float x, float y) const {
    const WindowSize d = window_->drawableSize();
    const Screen& s = engine_.screen();
    return Renderer::toScreen({x * static_cast<float>(d.width), y * static_cast<float>(d.height)},
                              d, {s.width, s.height});
}

void DesktopHost::handle(const SDL_Event& e, std::vector<PointerEvent>& out) {
    switch (e.type) {
    case SDL_QUIT:
        quitRequested_ = true;
        break;
    case SDL_WINDOWEVENT:
        handleWindow(e);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        handleMouse(e, out);
        break;
    case SDL_TEXTINPUT:
        if (InputField* field = typingInto()) {
            const std::string typed = e.text.text;
            engine_.guarded(*field, "typeText", [field, &typed] { field->typeText(typed); });
        }
        break;
    case SDL_KEYDOWN:
        handleKey(e);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        handleFinger(e, out);
        break;
    default:
        break;
    }
}

void DesktopHost::handleWindow(const SDL_Event& e) {
    if (e.window.windowID != window_->id())
        return;
    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && options_.role == HostRole::App)
        followWindowSize();
    else if (e.window.event == SDL_WINDOWEVENT_LEAVE)
        renderer_->setPointer(std::nullopt);
}

void DesktopHost::handleMouse(const SDL_Event& e, std::vector<PointerEvent>& out) {
    if (e.type == SDL_MOUSEMOTION) {
        if (e.motion.which == SDL_TOUCH_MOUSEID)
            return;
        const Vec2 p = fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        renderer_->setPointer(p);
        if (mouseDown_)
            addPointerEvent(out, PointerPhase::Move, p);
        return;
    }
    // Touches come as finger events; SDL's copies of them as mouse events are left out.
    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
        return;
    const Vec2 p = fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (down == mouseDown_)
        return;
    mouseDown_ = down;
    renderer_->setPointer(p);
    addPointerEvent(out, down ? PointerPhase::Down : PointerPhase::Up, p);
}

void DesktopHost::handleKey(const SDL_Event& e) {
    // Escape and a phone's back button are the back key; a held key's repeats are no presses.
    if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
        e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
        if (!e.key.repeat)
            engine_.service<Keys>().press(Key::Back);
        return;
    }
    // Number keys 1 to 9 bring the virtual camera's cards into view, unless they are typed.
    if (const int n = digitKey(e.key.keysym.sym); n > 0 && !e.key.repeat && !typingInto()) {
        renderer_->cameraControls().key(n);
        return;
    }
    if (e.key.keysym.sym == SDLK_BACKSPACE)
        if (InputField* field = typingInto(); field && !field->text().empty()) {
            // Back over one character: its UTF-8 continuation bytes go with it.
            std::string text = field->text();
            std::size_t end = text.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            text.erase(end);
            engine_.guarded(*field, "setText", [field, &text] { field->setText(std::move(text)); });
        }
}

void DesktopHost::handleFinger(const SDL_Event& e, std::vector<PointerEvent>& out) {
    const Vec2 p = fromTouch(e.tfinger.x, e.tfinger.y);
    if (e.type == SDL_FINGERDOWN) {
        if (finger_ || mouseDown_)
            return;
        finger_ = static_cast<long long>(e.tfinger.fingerId);
        renderer_->setPointer(p);
        addPointerEvent(out, PointerPhase::Down, p);
        return;
    }
    // Only the primary finger is the pointer.
    if (!finger_ || *finger_ != static_cast<long long>(e.tfinger.fingerId))
        return;
    if (e.type == SDL_FINGERMOTION) {
        renderer_->setPointer(p);
        addPointerEvent(out, PointerPhase::Move, p);
        return;
    }
    finger_.reset();
    // A finger that lifts hovers over nothing.
    renderer_->setPointer(std::nullopt);
    addPointerEvent(out, PointerPhase::Up, p);
}

bool DesktopHost::pumpEvents() {
    std::vector<PointerEvent> events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (options_.role == HostRole::App)
            handle(e, events);
        else if (e.type == SDL_QUIT)
            quitRequested_ = true;
    }
    for (const PointerEvent& p : events)
        // What the virtual camera's strip takes does not reach the scene under it.
        if (!renderer_->cameraControls().pointer(p))
            engine_.ui().queue(p);
    return !quitRequested_;
}

void DesktopHost::drawAndPresent() {
    renderer_->drawFrame();
    renderer_->present();
}

InputField* DesktopHost::typingInto() const {
    SceneObject* selected = engine_.ui().selected();
    InputField* field = selected ? selected->getComponent<InputField>() : nullptr;
    return field && field->interactable && selected->activeInHierarchy() ? field : nullptr;
}

void DesktopHost::followTextInput() {
    const InputField* field = options_.role == HostRole::App ? typingInto() : nullptr;
    if (field && !textInput_) {
        if (const RectTransform* rect = field->sceneObject().getComponent<RectTransform>()) {
            // Where the field is, so that an input method's window or an on-screen keyboard
            // leaves it in view.
            const Rect r = rect->pixelRect();
            SDL_Rect area{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                          static_cast<int>(r.height)};
            SDL_SetTextInputRect(&area);
        }
        SDL_StartTextInput();
    } else if (!field && textInput_) {
        SDL_StopTextInput();
    }
    textInput_ = field != nullptr;
}

void DesktopHost::vibrate(std::int64_t milliseconds) {
    if (!haptic_ || milliseconds <= 0)
        return;
    const auto length = static_cast<Uint32>(std::min<std::int64_t>(milliseconds, 60'000));
    if (SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(haptic_), 0.75f, length) != 0)
        engine_.log().error(std::string("Device.vibrate: the haptic device refuses: ") +
                            SDL_GetError());
}

void DesktopHost::frame(double seconds) {
    engine_.tick(seconds);
    followTextInput();
    drawAndPresent();
    if (sound_)
        sound_->collect();
}

void DesktopHost::run(std::optional<double> seconds, const std::function<void()>& firstFrame) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    // Frames are paced to the display's refresh rate (60 a second when it is not known). With
    // vsync the swap has already waited that long and nothing more is waited; without it, and
    // where a driver accepts vsync but does not wait (SDL's offscreen driver), the loop would
    // otherwise spin a core for frames nobody sees, and a software renderer queues their work
    // faster than it draws it, its memory growing by hundreds of megabytes a second.
    const auto pace =
        std::chrono::microseconds(static_cast<std::int64_t>(1'000'000.0 / window_->refreshRate()));
    bool first = true;
    while (pumpEvents()) {
        const Clock::time_point now = Clock::now();
        double step = std::chrono::duration<double>(now - last).count();
        if (step > kMaxFrameSeconds)
            step = kMaxFrameSeconds;
        last = now;
        frame(first ? 0.0 : step);
        if (first && firstFrame)
            firstFrame();
        first = false;
        if (quitRequested_ || engine_.service<Application>().quitRequested())
            break;
        if (seconds && std::chrono::duration<double>(Clock::now() - start).count() >= *seconds)
            break;
        const Clock::time_point due = now + pace;
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
    }
}

Result<void> DesktopHost::screenshot(const std::filesystem::path& file) {
    return writePng(file, renderer_->readFrame());
}

void DesktopHost::openUrl(const std::string& url) {
    // Only web and mail addresses leave the app: a scene's link must not open local files or
    // start other programs through their URL schemes.
    const std::string_view u = url;
    const bool web =
        u.starts_with("https://") || u.starts_with("http://") || u.starts_with("mailto:");
    if (!web) {
        engine_.log().error("Application.openUrl: \"" + url +
                            "\" is not an http, https or mailto address; it is not opened");
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0)
        engine_.log().error("Application.openUrl: the system cannot open \"" + url +
                            "\": " + SDL_GetError());
}

Result<std::string> desktopDataFolder() {
    // No organisation folder: the app's data sits in the user's data folder under its own name.
    char* path = SDL_GetPrefPath("", "aula");
    if (!path)
        return Result<std::string>::failure("persistent-data folder",
                                            std::string("SDL gives none: ") + SDL_GetError());
    std::string out = path;
    SDL_free(path);
    return out;
}

} // namespace aula
