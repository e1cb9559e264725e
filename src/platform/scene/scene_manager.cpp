#include "platform/scene/scene_manager.h"

#include "platform/scene/asset.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"

#include <chrono>
#include <set>
#include <vector>

namespace aula {

namespace {

// Prepares every asset of `d` whose kind can be prepared and that is not loaded already, and
// the assets those will load (a template's, which its copies use later). Runs on a loader's
// thread.
PreparedAssets prepare(const AssetKinds& kinds, const std::filesystem::path& root,
                       const SceneDescription& d,
                       const std::set<std::string, std::less<>>& loaded) {
    PreparedAssets out;
    std::vector<PreparedAsset::Use> queue = assetUses(d);
    std::set<std::string, std::less<>> seen;
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const PreparedAsset::Use use = queue[q];
        if (loaded.count(use.path) || !seen.insert(use.path).second)
            continue;
        const AssetKind* kind = kinds.find(use.type);
        if (!kind || !kind->prepare)
            continue;
        if (std::unique_ptr<PreparedAsset> p = kind->prepare(root / use.path)) {
            for (PreparedAsset::Use& nested : p->uses())
                queue.push_back(std::move(nested));
            out.byPath.emplace(use.path, std::move(p));
        }
    }
    return out;
}

} // namespace

SceneManager::SceneManager(Engine& engine)
    : engine_(engine), active_(std::make_unique<Scene>(engine, std::string())) {
    engine_.setActiveScene(*active_);
    source_ = [&engine](const std::filesystem::path& file) {
        return engine.reader().read(file, FileKind::Scene);
    };
}

SceneManager::~SceneManager() {
    finishWorkers();
}

void SceneManager::finishWorkers() {
    // Workers still reading must finish before the reader they use goes away.
    for (AsyncEntry& e : async_)
        if (e.result.valid())
            e.result.wait();
}

void SceneManager::engineEnding(Engine&) {
    finishWorkers();
    // The scene's objects go while every service they may call is still there. An empty scene
    // stays active, so that nothing reaches a scene that is gone.
    active_ = std::make_unique<Scene>(engine_, std::string());
    engine_.setActiveScene(*active_);
}

void SceneManager::fixedStep(Engine&) {
    active_->runFixedUpdates();
}

void SceneManager::startStep(Engine&) {
    active_->runStarts();
}

void SceneManager::frameStep(Engine&) {
    active_->runUpdates();
}

void SceneManager::endOfTick(Engine&) {
    active_->flushDestroys();
}

SceneObject* SceneManager::instantiate(const ObjectTemplate& source, Vec3 position) {
    if (!source.unusableReported) {
        source.unusableReported = true;
        for (const Problem& p : source.description.unusableAssets)
            engine_.log().error("Engine.instantiate: template \"" + source.path() +
                                "\": " + p.toString());
    }
    std::vector<SceneObject*> roots = active_->instantiate(source.description, &position);
    return roots.empty() ? nullptr : roots.front();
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
    // The worker reads, checks and prepares only: it makes no engine object, so it shares nothing
    // with the main thread but the read-only registry and asset kinds. Assets loaded now are
    // likely kept across the switch, so they are not prepared again.
    std::set<std::string, std::less<>> loaded;
    if (prepareAssets_)
        engine_.assets().forEachPath([&loaded](const std::string& path) { loaded.insert(path); });
    const AssetKinds* kinds = prepareAssets_ ? &engine_.assets().kinds() : nullptr;
    auto result = std::async(std::launch::async, [source = source_, file, kinds,
                                                  root = engine_.assets().root(),
                                                  loaded = std::move(loaded)] {
        Loaded out{source(file), {}};
        if (kinds && out.description.ok())
            out.prepared = prepare(*kinds, root, out.description.value(), loaded);
        return out;
    });
    async_.push_back({request, std::move(result), std::nullopt});
    if (engine_.transcript().recording())
        engine_.transcript().record("scene async-start", name);
    return request;
}

bool SceneManager::switchIfDue() {
    if (pending_) {
        std::filesystem::path file = std::move(*pending_);
        pending_.reset();
        Result<SceneDescription> description = source_(file);
        replace(description, file.string());
        return description.ok();
    }
    if (async_.empty())
        return false;
    AsyncEntry& front = async_.front();
    if (!front.ready) {
        if (policy_ == AsyncPolicy::WhenReady &&
            front.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        Loaded loaded = front.result.get();
        engine_.assets().adopt(std::move(loaded.prepared));
        front.ready.emplace(std::move(loaded.description));
    }
    if (gate_ && front.ready->ok() && !gate_())
        return false;
    Result<SceneDescription> description = std::move(*front.ready);
    std::shared_ptr<AsyncLoad> request = front.request;
    async_.pop_front();
    replace(description, request->scene());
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
    active_ = std::make_unique<Scene>(engine_, d.name);
    engine_.setActiveScene(*active_);
    for (const Problem& p : d.unusableAssets)
        engine_.log().error("SceneManager.load: \"" + d.name + "\": " + p.toString());
    active_->instantiate(d);
    engine_.assets().unloadExcept(d.assets);
}

} // namespace aula
