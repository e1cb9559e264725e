// The frame step of the longest cross-fade controller, CambiarImagen03c with its 30 pictures and
// 58 windows, as the slider sweeps its whole range (0 to 42.5 and back to 0, in steps of 1/64), so
// that every frame sees the one to four windows a real drag would.
//
// BM_CrossFadeFrameStep times the controller's frame handler alone; BM_CrossFadeTick times the
// whole engine tick around it (the other handlers of the scene are the slider's and the pictures',
// which have none per frame). The transcript is off, as it is in the app. The scene is made with
// Scene::createObject and Scene::addComponent, so no file is read.

#include "app/runtime.h"
#include "crossfade/cambiar_imagen.h"
#include "platform/core/engine.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_slider.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace aula;

constexpr double kFrame = 1.0 / 60.0;
constexpr float kStep = 1.0f / 64.0f;

struct Stack {
    std::unique_ptr<Runtime> runtime;
    Slider* slider = nullptr;
    CambiarImagen03c* controller = nullptr;
};

template <class T> T& add(Engine& engine, SceneObject& object) {
    return static_cast<T&>(engine.activeScene().addComponent(object, engine.types().of<T>()));
}

Stack makeStack() {
    RuntimeOptions options;
    options.assetRoot = std::filesystem::temp_directory_path() / "aula-bench-crossfade-unused";
    options.echoLog = false;
    Stack s;
    s.runtime = std::make_unique<Runtime>(options);
    Engine& engine = *s.runtime->engine;
    Scene& scene = engine.activeScene();
    SceneObject& canvas = scene.createObject("Canvas");
    add<Canvas>(engine, canvas);
    add<RectTransform>(engine, canvas);
    std::array<Image*, CambiarImagen03c::kPictures> pictures{};
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        SceneObject& o = scene.createObject("Imagen" + std::to_string(k + 1), &canvas);
        add<RectTransform>(engine, o);
        pictures[k] = &add<Image>(engine, o);
    }
    SceneObject& bar = scene.createObject("Deslizador", &canvas);
    add<RectTransform>(engine, bar);
    add<Image>(engine, bar);
    s.slider = &add<Slider>(engine, bar);
    s.slider->maxValue = CambiarImagen03c::kSequence.coveredTo();
    SceneObject& control = scene.createObject("Control");
    s.controller = &add<CambiarImagen03c>(engine, control);
    for (std::size_t k = 0; k < pictures.size(); ++k)
        s.controller->imagen[k] = Ref<Image>(pictures[k]);
    s.controller->slide = Ref<Slider>(s.slider);
    engine.tick(kFrame); // the start-up step
    return s;
}

// The next slider value of a sweep up the range and back down.
class Sweep {
public:
    explicit Sweep(float top) : top_(top) {}
    float next() {
        v_ += up_ ? kStep : -kStep;
        if (v_ >= top_ || v_ <= 0.0f)
            up_ = !up_;
        return v_;
    }
    bool backAtStart() const { return v_ <= 0.0f; }

private:
    float top_;
    float v_ = 0.0f;
    bool up_ = true;
};

// The colour writes a frame makes on average over one sweep up and down: each window that
// contains v, and each of its "also" entries, is one write. Worked out beside the timed loop so
// that counting costs it nothing.
double writesPerFrame(float top) {
    Sweep sweep(top);
    std::int64_t frames = 0, writes = 0;
    do {
        const float v = sweep.next();
        for (const crossfade::Window& w : CambiarImagen03c::kSequence.windows)
            if (w.contains(v))
                writes += 1 + static_cast<std::int64_t>(w.also().size());
        ++frames;
    } while (!sweep.backAtStart());
    return static_cast<double>(writes) / static_cast<double>(frames);
}

void BM_CrossFadeFrameStep(benchmark::State& state) {
    Stack s = makeStack();
    Sweep sweep(s.slider->maxValue);
    for (auto _ : state) {
        s.slider->setValue(sweep.next());
        s.controller->update();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["writes/frame"] = writesPerFrame(s.slider->maxValue);
}
BENCHMARK(BM_CrossFadeFrameStep);

void BM_CrossFadeTick(benchmark::State& state) {
    Stack s = makeStack();
    Engine& engine = *s.runtime->engine;
    Sweep sweep(s.slider->maxValue);
    for (auto _ : state) {
        s.slider->setValue(sweep.next());
        engine.tick(kFrame);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["writes/frame"] = writesPerFrame(s.slider->maxValue);
}
BENCHMARK(BM_CrossFadeTick);

} // namespace
