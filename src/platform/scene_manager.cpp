/*
 * Holds the active scene and swaps it when a load falls due. The load calls only leave work
 * behind: a direct one keeps a file path in pending_, an asynchronous one queues a future in
 * async_. switchIfDue handles at most one of these per call, a direct one first, and hands the
 * description to replace. A description that could not be read leaves the active scene as it is.
 */
#include "platform/scene_manager.h"

#include "platform/engine.h"
#include "platform/scene.h"

#include <chrono>

namespace aula {

SceneManager::SceneManager(Engine& engine)
    : engine_(engine), active_(std::make_unique<Scene>(engine, std::string())) {
    // loadSceneAsync copies this function into its workers, so the captured engine reference must
    // stay good until the last of them ends.
    source_ = [&engine](const std::filesystem::path& file) {
        return engine.reader().read(file, FileKind::Scene);
    };
}

SceneManager::~SceneManager() {
    // Workers still reading must finish before the reader they use goes away.
    for (AsyncEntry& e : async_)
        if (e.result.valid())
            e.result.wait();
    active_.reset();
}

const std::string& SceneManager::activeSceneName() const {
    return active_->name();
}

void SceneManager::loadScene(std::string_view name) {
    if (!build_.contains(name)) {
        engine_.log().error("SceneManager.loadScene: no scene named \"" + std::string(name) +
                            "\" in the build; the current scene stays");
        return;
    }
    // One slot only: a second request before the switch overwrites the first, while an unknown
    // name above leaves an earlier request standing.
    pending_ = build_.sceneFile(engine_.assets().root(), name);
}

void SceneManager::loadSceneFile(const std::filesystem::path& file) {
    pending_ = file;
}

std::shared_ptr<const AsyncLoad> SceneManager::loadSceneAsync(std::string_view name) {
    auto request = std::make_shared<AsyncLoad>(std::string(name));
    if (!build_.contains(name)) {
        engine_.log().error("SceneManager.loadSceneAsync: no scene named \"" + std::string(name) +
                            "\" in the build; the current scene stays");
        request->refused_ = true;
        request->finish();
        return request;
    }
    std::filesystem::path file = build_.sceneFile(engine_.assets().root(), name);
    // The worker reads and checks only: it makes no engine object, so it shares nothing with the
    // main thread but the read-only registry.
    auto result = std::async(std::launch::async, [source = source_, file] { return source(file); });
    async_.push_back({request, std::move(result)});
    if (engine_.transcript().recording())
        engine_.transcript().record("scene async-start", name);
    return request;
}

bool SceneManager::switchIfDue() {
    if (pending_) {
        // Emptied before replace runs, so a load requested while the new scene is being made is
        // kept for the next call.
        std::filesystem::path file = std::move(*pending_);
        pending_.reset();
        Result<SceneDescription> description = source_(file);
        replace(description, file.string());
        return description.ok();
    }
    if (async_.empty())
        return false;
    AsyncEntry& front = async_.front();
    // Only the front is polled, so requests switch in the order they were made, even if a later
    // one is read sooner. Under any other policy, get() below blocks until the worker is done.
    if (policy_ == AsyncPolicy::WhenReady &&
        front.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    Result<SceneDescription> description = front.result.get();
    std::shared_ptr<AsyncLoad> request = front.request;
    // Popping ends the life of `front`, which is why the request was copied out first.
    async_.pop_front();
    replace(description, request->scene());
    // Set before finish(), so whoever reacts to the finished request already finds it refused.
    if (!description.ok())
        request->refused_ = true;
    request->finish();
    return description.ok();
}

void SceneManager::replace(const Result<SceneDescription>& description, const std::string& what) {
    if (!description.ok()) {
        // One log line, so the problems follow each other on it.
        std::string problems;
        for (const Problem& p : description.problems())
            problems += (problems.empty() ? "" : "; ") + p.toString();
        engine_.log().error("SceneManager.load: cannot load \"" + what +
                            "\"; the current scene stays: " + problems);
        return;
    }
    const SceneDescription& d = description.value();
    // The old scene goes first, with its pending calls and routines; then the new one is made.
    active_.reset();
    engine_.scheduler().purgeDead();
    engine_.oldSceneGone();
    if (engine_.transcript().recording())
        engine_.transcript().record("scene load", d.name);
    // Made active before instantiate, so code that runs during it and asks for the active scene's
    // name gets the new one.
    active_ = std::make_unique<Scene>(engine_, d.name);
    for (const Problem& p : d.unusableAssets)
        engine_.log().error("SceneManager.load: \"" + d.name + "\": " + p.toString());
    active_->instantiate(d);
    // Left until the new scene is built; d.assets names what to keep, so an asset both scenes list
    // is not dropped in between.
    engine_.assets().unloadExcept(d.assets);
}

} // namespace aula
