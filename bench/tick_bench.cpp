// The cost of one engine tick over a large, quiet scene: components that only have an empty frame
// handler, components with no handler at all, and many delayed calls waiting in the scheduler.
//
// The scene is made with Scene::createObject and Scene::addComponent on the engine's first scene,
// which is the most direct way and keeps file reading out of these figures (scene_load_bench
// measures that). One tick runs before the timed loop so that every component has started and the
// loop sees only the steady per-frame work.

#include "app/runtime.h"
#include "platform/core/engine.h"
#include "platform/scene/scene.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace aula;

constexpr int kComponents = 10'000;
constexpr double kFrame = 1.0 / 60.0;

// Overrides update() with an empty body, so the tick must call it on every frame.
class BenchIdleUpdate : public Component {
public:
    static constexpr std::string_view kTypeName = "BenchIdleUpdate";
    static void describe(TypeBuilder<BenchIdleUpdate>&) {}
    void update() override {}
};

// Overrides no handler, so the tick has nothing to call on it.
class BenchInert : public Component {
public:
    static constexpr std::string_view kTypeName = "BenchInert";
    static void describe(TypeBuilder<BenchInert>&) {}
};

// A delayed-call target whose operation "op" asks for itself again `period` seconds later, so that
// the number of pending calls stays the same while they keep coming due.
class BenchTimer : public Component {
public:
    static constexpr std::string_view kTypeName = "BenchTimer";
    static void describe(TypeBuilder<BenchTimer>& t) { t.operation("op", &BenchTimer::op); }
    void op() {
        ++calls;
        invoke("op", period);
    }

    float period = 1.0f;
    static inline std::int64_t calls = 0;
};

void registerBenchTypes(TypeRegistry& types) {
    types.add<BenchIdleUpdate>();
    types.add<BenchInert>();
    types.add<BenchTimer>();
}

// An engine with the bench types; it reads no asset, so the asset folder need not exist.
std::unique_ptr<Runtime> makeRuntime() {
    RuntimeOptions options;
    options.assetRoot = std::filesystem::temp_directory_path() / "aula-bench-tick-unused";
    options.echoLog = false;
    return std::make_unique<Runtime>(options, &registerBenchTypes);
}

// Fills the active scene with `count` objects, each with one component of type T.
template <class T> void populate(Engine& engine, int count) {
    Scene& scene = engine.activeScene();
    const TypeInfo& type = engine.types().of<T>();
    for (int i = 0; i < count; ++i)
        scene.addComponent(scene.createObject("objeto " + std::to_string(i)), type);
}

template <class T> void BM_TickIdleComponents(benchmark::State& state) {
    auto runtime = makeRuntime();
    Engine& engine = *runtime->engine;
    populate<T>(engine, kComponents);
    engine.tick(kFrame);
    for (auto _ : state)
        engine.tick(kFrame);
    state.SetItemsProcessed(state.iterations() * kComponents);
    state.counters["components"] = static_cast<double>(engine.activeScene().componentCount());
}
BENCHMARK(BM_TickIdleComponents<BenchIdleUpdate>)->Name("BM_TickIdleComponents/emptyUpdate");
BENCHMARK(BM_TickIdleComponents<BenchInert>)->Name("BM_TickIdleComponents/noHandlers");

// Arg 0: every call is due far beyond any run, so they all wait. Arg 1: the calls are spread over
// one second and each reschedules itself one second on, so about 1/60 of them run every frame.
void BM_TickPendingDelayedCalls(benchmark::State& state) {
    const bool comingDue = state.range(0) != 0;
    auto runtime = makeRuntime();
    Engine& engine = *runtime->engine;
    populate<BenchTimer>(engine, kComponents);
    int i = 0;
    for (SceneObject* object : engine.activeScene().objects()) {
        auto* timer = object->getComponent<BenchTimer>();
        // A million seconds is eleven days of frames, far past any run; the spread keeps the queue
        // from holding equal due times only.
        const float delay = comingDue ? (static_cast<float>(i) + 0.5f) / kComponents
                                      : 1.0e6f + static_cast<float>(i);
        timer->invoke("op", delay);
        ++i;
    }
    engine.tick(kFrame);
    BenchTimer::calls = 0;
    for (auto _ : state)
        engine.tick(kFrame);
    const auto pending = engine.scheduler().pendingCalls();
    if (pending != static_cast<std::size_t>(kComponents))
        state.SkipWithError("the number of pending calls drifted");
    state.SetItemsProcessed(state.iterations() * kComponents);
    state.counters["pending"] = static_cast<double>(pending);
    state.counters["dueFrame"] =
        static_cast<double>(BenchTimer::calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickPendingDelayedCalls)->ArgName("comingDue")->Arg(0)->Arg(1);

} // namespace
