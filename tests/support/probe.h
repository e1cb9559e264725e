// Test components that write what happens to them into a journal, and a fixture that runs an
// engine over scene files written into a fresh folder.
#pragma once

#include "app/runtime.h"
#include "backends/headless/headless_host.h"
#include "platform/core/engine.h"
#include "platform/core/failure.h"
#include "platform/scene/scene_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace aula::test {

// What the probes saw, in order: "awake a", "start a", "ping b", ...
std::vector<std::string>& journal();
// How often the journal has `what` from the probe labelled `label` ("ping" and "p": "ping p").
int journalCount(const std::string& what, const std::string& label = "p");

class Probe : public Component {
public:
    static constexpr std::string_view kTypeName = "Probe";
    static void describe(TypeBuilder<Probe>& t);

    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update() override {
        if (logFrames)
            note("update");
    }
    void fixedUpdate() override {
        if (logFrames)
            note("fixed");
    }
    void onGui() override {
        if (logFrames)
            note("gui");
    }
    void onPress() override { note("press"); }

    void ping() { note("ping"); }
    void say(std::string text) { note("say " + text); }
    void setCount(std::int32_t n) { note("count " + std::to_string(n)); }
    void setLevel(float v) { note("level " + std::to_string(v)); }
    void setFlag(bool b) { note(std::string("flag ") + (b ? "true" : "false")); }
    void fail() { throw ServiceFailure("the disk is full"); }
    void pingLater() { invoke("ping", delay); }

    Routine waitSeconds(float seconds);
    Routine waitEndOfFrame();
    Routine waitRequest(std::shared_ptr<const Request> request);

    void note(const std::string& what) { journal().push_back(what + " " + label); }

    std::string label;
    bool logFrames = false;
    float delay = 0.0f;
    std::int32_t count = 0;
    Color tint;
    Vec3 offset{0.0f};
    Ref<SceneObject> other;
    Ref<Probe> peer;
    Ref<Texture2D> picture;
    Ref<ObjectTemplate> copyOf; // a template the test copies into the scene
    std::vector<Ref<SceneObject>> list;
    std::vector<float> numbers;
    UiFloatEvent changed;
    std::string secret;
};

// Registers the test types next to the app's own.
void registerTestTypes(TypeRegistry& types);

// A fresh asset folder with a build list, scenes and templates written by the test.
class TempAssets {
public:
    TempAssets();
    ~TempAssets();
    const std::filesystem::path& root() const { return root_; }
    // Writes `text` to `relative` under the asset folder, making folders as needed.
    std::filesystem::path write(const std::string& relative, const std::string& text) const;
    // Writes build.json listing `scenes`.
    void build(const std::vector<std::string>& scenes) const;
    // Writes a w x h PNG.
    std::filesystem::path png(const std::string& relative, int w, int h) const;

private:
    std::filesystem::path root_;
};

// An engine over a TempAssets folder, on the headless host, recording its transcript.
class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    void SetUp() override { journal().clear(); }

    // Makes the runtime (after the test has written its assets) and reads the build list.
    Engine& start(AsyncPolicy policy = AsyncPolicy::AtNextTick);
    void open(const std::string& scene);
    void tick(double seconds = 1.0 / 60.0) { engine().tick(seconds); }
    Engine& engine() { return *runtime_->engine; }
    Probe* probe(const std::string& objectName);
    // Transcript bodies containing `text`.
    std::vector<std::string> lines(const std::string& text);

    TempAssets assets_;
    std::unique_ptr<Runtime> runtime_;
};

} // namespace aula::test
