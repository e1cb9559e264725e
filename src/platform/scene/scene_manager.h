// Scene loading: the build list, immediate and asynchronous loads, and the active scene.
//
// A load never happens in the middle of a handler: an immediate load is remembered (the last
// request of a tick wins) and made at the next tick's scene switch; an asynchronous load reads and
// checks the file on a worker thread and the switch is made at the first tick that finds it ready.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/result.h"
#include "platform/core/routine.h"
#include "platform/scene/scene_file.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace aula {

class Engine;
class Scene;

// The request an asynchronous load returns; it finishes when the scene has replaced the old one, or
// at once when the load was refused.
class AsyncLoad : public Request {
public:
    explicit AsyncLoad(std::string scene) : scene_(std::move(scene)) {}
    const std::string& scene() const { return scene_; }
    bool refused() const { return refused_; }

private:
    friend class SceneManager;
    std::string scene_;
    bool refused_ = false;
};

enum class AsyncPolicy {
    WhenReady,  // switch at the first tick that finds the worker done (the desktop app)
    AtNextTick, // wait for the worker at the next tick's switch, so runs are repeatable (headless)
};

// As a system of the engine it runs the scene's steps of the tick: the switch, the fixed handlers
// (before any body moves), start, the frame handlers and the destroys at the end.
class SceneManager : public System {
public:
    using Source = std::function<Result<SceneDescription>(const std::filesystem::path& file)>;

    explicit SceneManager(Engine& engine);
    ~SceneManager() override;

    void setBuild(BuildList build) { build_ = std::move(build); }
    const BuildList& build() const { return build_; }
    void setAsyncPolicy(AsyncPolicy policy) { policy_ = policy; }
    // Where scene descriptions come from; by default the engine's scene reader. Tests replace it.
    void setSource(Source source) { source_ = std::move(source); }
    // Whether a background load also prepares the new scene's assets on its worker (pictures
    // decoded, meshes parsed), so that the switch and the first frames after it do not. Off by
    // default: only a backend that draws wants the pixels; the desktop host turns it on.
    void setPrepareAssets(bool prepare) { prepareAssets_ = prepare; }
    bool preparesAssets() const { return prepareAssets_; }
    // Asked at each tick's switch once a background load is ready and its prepared assets are in
    // the asset store, while the old scene still shows; the switch waits for the first tick it
    // says true. The desktop host uploads a few of the waiting pictures per call, so that no one
    // frame pays for them all. It must make progress at every call, or the switch never comes.
    void setSwitchGate(std::function<bool()> gate) { gate_ = std::move(gate); }

    // Loads a scene of the build at the next scene switch. A name not in the build is refused with
    // an error log line, and the current scene stays.
    void loadScene(std::string_view name);
    // Loads a scene file by path at the next scene switch (scenarios and tests use fixture scenes).
    void loadSceneFile(const std::filesystem::path& file);
    // Starts reading a scene of the build in the background; it replaces the current one when
    // ready.
    std::shared_ptr<const AsyncLoad> loadSceneAsync(std::string_view name);

    const std::string& activeSceneName() const;
    Scene& activeScene() const { return *active_; }

    // The tick's scene switch. Returns whether the scene was replaced.
    bool switchIfDue();
    bool loadPending() const { return pending_.has_value() || !async_.empty(); }

    // Copies a template into the active scene at `position`, with no rotation; its unusable
    // assets are logged once, at its first copy.
    SceneObject* instantiate(const ObjectTemplate& source, Vec3 position);

    bool switchScene(Engine&) override { return switchIfDue(); }
    void fixedStep(Engine&) override;
    void startStep(Engine&) override;
    void frameStep(Engine&) override;
    void endOfTick(Engine&) override;
    void engineEnding(Engine&) override;

private:
    struct Loaded {
        Result<SceneDescription> description;
        PreparedAssets prepared;
    };
    struct AsyncEntry {
        std::shared_ptr<AsyncLoad> request;
        std::future<Loaded> result;
        // Once the worker is done: what it made, its prepared assets already in the store.
        std::optional<Result<SceneDescription>> ready;
    };
    void replace(const Result<SceneDescription>& description, const std::string& what);
    void finishWorkers();

    Engine& engine_;
    BuildList build_;
    AsyncPolicy policy_ = AsyncPolicy::WhenReady;
    Source source_;
    bool prepareAssets_ = false;
    std::function<bool()> gate_;
    std::unique_ptr<Scene> active_;
    std::optional<std::filesystem::path> pending_;
    std::deque<AsyncEntry> async_;
};

} // namespace aula
