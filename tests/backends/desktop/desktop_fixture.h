// The desktop backend under test: an engine over scene files written by the test, with a real
// window on SDL's offscreen video driver (Mesa's software OpenGL) and OpenAL Soft's null output,
// so that frames are really drawn and read back, and sounds really made, on a machine without a
// display or a sound card.
#pragma once

#include "backends/desktop/gl/picture.h"
#include "backends/desktop/window/desktop_host.h"
#include "platform/scene/scene.h"
#include "platform/ui/gui.h"
#include "support/probe.h"

#include <SDL.h>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace aula::test {

// A component whose GUI handler is whatever the test gives it.
class DesktopGuiScript : public Component {
public:
    static constexpr std::string_view kTypeName = "DesktopGuiScript";
    static void describe(TypeBuilder<DesktopGuiScript>& t) {
        t.field("picture", &DesktopGuiScript::picture);
    }
    void onGui() override {
        if (script)
            script(engine().gui(), *this);
    }

    std::function<void(Gui&, DesktopGuiScript&)> script;
    Ref<Texture2D> picture;
    int clicks = 0;
};

// Quits from inside its third frame, as the app's exit button does.
class QuitOnThirdFrame : public Component {
public:
    static constexpr std::string_view kTypeName = "QuitOnThirdFrame";
    static void describe(TypeBuilder<QuitOnThirdFrame>&) {}
    void update() override {
        if (++frames == 3)
            engine().service<Application>().quit();
    }
    int frames = 0;
};

inline void registerDesktopTestTypes(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<DesktopGuiScript>();
    types.add<QuitOnThirdFrame>();
}

// The offscreen driver and the null sound output are what CI has; the tests ask for them
// themselves rather than relying on the environment they are started in.
inline void useHeadlessDevices() {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
}

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useHeadlessDevices(); }
    void SetUp() override { journal().clear(); }
    void TearDown() override {
        host_.reset();
        runtime_.reset();
    }

    // Makes the runtime over the assets written so far and opens the window.
    void start(DesktopOptions options = {}) {
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        runtime_ = std::make_unique<Runtime>(o, &registerDesktopTestTypes);
        runtime_->engine->transcript().setRecording(true);
        Result<BuildList> build = runtime_->loadBuild();
        ASSERT_TRUE(build.ok()) << build.message();
        options.visibility = WindowVisibility::Hidden;
        options.ctrlCQuits = false;
        host_ = std::make_unique<DesktopHost>(engine(), options);
    }
    void open(const std::string& scene) {
        engine().scenes().loadScene(scene);
        ASSERT_TRUE(engine().switchSceneNow())
            << "could not open " << scene << ": " << ::testing::PrintToString(lines("log error"));
    }
    // One frame as the app runs it: the window's events, a tick of 1/60 s, drawing.
    void frame() {
        host_->pumpEvents();
        host_->frame(1.0 / 60.0);
    }
    Picture shot() { return host_->renderer().readFrame(); }

    // A scripted GUI handler on a new object of the active scene.
    DesktopGuiScript& script(std::function<void(Gui&, DesktopGuiScript&)> f) {
        Scene& scene = engine().activeScene();
        SceneObject& o = scene.createObject("script");
        auto& s = static_cast<DesktopGuiScript&>(
            scene.addComponent(o, engine().types().of<DesktopGuiScript>()));
        s.script = std::move(f);
        return s;
    }

    // Pushes a left mouse button press or release at window coordinates, as SDL reports them.
    static void mouseButton(bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.which = 0;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void mouseMotion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = 0;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }

    Engine& engine() { return *runtime_->engine; }
    std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& l : engine().transcript().lines())
            if (l.body.find(text) != std::string::npos)
                out.push_back(l.body);
        return out;
    }

    TempAssets assets_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<DesktopHost> host_;
};

// A result a test depends on, as an assertion whose failure shows the result's problems.
inline ::testing::AssertionResult succeeded(const Result<void>& result) {
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.message();
}

// Reads a picture the test wrote (a screenshot) into `out`; a failure shows why it cannot be read.
inline ::testing::AssertionResult readInto(const std::filesystem::path& file, Picture& out) {
    Result<Picture> read = readPicture(file);
    if (!read)
        return ::testing::AssertionFailure() << read.message();
    out = std::move(read.value());
    return ::testing::AssertionSuccess();
}

// An 8-bit channel as the frame stores a colour channel in [0, 1].
inline int channel(float v) {
    return static_cast<int>(v * 255.0f + 0.5f);
}

// `top` blended over the opaque `under` as the UI blends, by top's alpha.
inline Color over(Color top, Color under) {
    const float a = top.a;
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a),
            top.b * a + under.b * (1 - a), 1.0f};
}

// The pixel row of the 800 x 480 test frame for a UI y (up) value.
inline int frameRow(float uiY) {
    return 480 - static_cast<int>(uiY);
}

// The pixel is the colour, each channel within `tolerance` of it (rounding in the blender).
inline ::testing::AssertionResult pixelIs(const Picture& p, int x, int y, Color want,
                                          int tolerance = 2) {
    const Picture::Pixel got = p.at(x, y);
    const int w[3] = {channel(want.r), channel(want.g), channel(want.b)};
    const int g[3] = {got.r, got.g, got.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(w[i] - g[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << g[0] << ", " << g[1] << ", "
                   << g[2] << "), expected (" << w[0] << ", " << w[1] << ", " << w[2] << ") within "
                   << tolerance;
    return ::testing::AssertionSuccess();
}

// A UI element for a test scene, anchored at the lower-left corner of its parent and covering
// x0..x1 and y0..y1 in UI pixels (y up) of it, with the components given after its RectTransform
// and its children, each a JSON object, comma-separated.
inline std::string element(const std::string& id, float x0, float y0, float x1, float y1,
                           const std::string& components, const std::string& children = "") {
    auto n = [](float v) { return std::to_string(v); };
    std::string out = R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "components": [)";
    out += R"({"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], )";
    out += R"("offsetMin": [)" + n(x0) + ", " + n(y0) + R"(], "offsetMax": [)" + n(x1) + ", " +
           n(y1) + "]}}";
    if (!components.empty())
        out += ", " + components;
    out += "]";
    if (!children.empty())
        out += R"(, "children": [)" + children + "]";
    return out + "}";
}

} // namespace aula::test
