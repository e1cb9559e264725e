// The cost of reading a scene file of 1,000 objects, and of a full scene switch to it; and of
// reading a large minified scene full of problems.
//
// The file is written once per process into a fresh temporary asset folder, which is removed when
// the program ends. Each benchmark run makes its own runtime, because engine objects live in a
// process-wide table that must outlive them, so no engine may be a static.

#include "app/runtime.h"
#include "platform/core/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_manager.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace aula;

constexpr int kRoots = 10;
constexpr int kChildren = 9;       // under each root
constexpr int kGrandchildren = 10; // under each child
constexpr int kObjects = kRoots * (1 + kChildren * (1 + kGrandchildren));
static_assert(kObjects == 1000);

// Every object carries one; it has one field of each kind a lesson scene uses most.
class BenchCard : public Component {
public:
    static constexpr std::string_view kTypeName = "BenchCard";
    static void describe(TypeBuilder<BenchCard>& t) {
        t.field("title", &BenchCard::title)
            .field("weight", &BenchCard::weight)
            .field("order", &BenchCard::order)
            .field("tint", &BenchCard::tint)
            .field("target", &BenchCard::target)
            .field("peer", &BenchCard::peer);
    }

    std::string title;
    float weight = 0.0f;
    std::int32_t order = 0;
    Color tint;
    Ref<SceneObject> target;
    Ref<BenchCard> peer;
};

// Every other object carries one as well, so that objects have one or two components.
class BenchLabel : public Component {
public:
    static constexpr std::string_view kTypeName = "BenchLabel";
    static void describe(TypeBuilder<BenchLabel>& t) {
        t.field("text", &BenchLabel::text)
            .field("size", &BenchLabel::size)
            .field("colour", &BenchLabel::colour)
            .field("anchor", &BenchLabel::anchor)
            .field("links", &BenchLabel::links);
    }

    std::string text;
    float size = 0.0f;
    Color colour;
    Ref<SceneObject> anchor;
    std::vector<Ref<SceneObject>> links;
};

void registerBenchTypes(TypeRegistry& types) {
    types.add<BenchCard>();
    types.add<BenchLabel>();
}

std::string objectId(int n) {
    return "obj" + std::to_string(n);
}

// Writes the scene file's text: objects numbered in file order, each referring to objects before
// and after it so that references cross subtrees and point forward as well as back.
class SceneWriter {
public:
    std::string text() {
        out_ = "{\n  \"objects\": [";
        for (int r = 0; r < kRoots; ++r) {
            out_ += r == 0 ? "\n" : ",\n";
            object(2, [this](int indent) {
                for (int c = 0; c < kChildren; ++c) {
                    out_ += c == 0 ? "\n" : ",\n";
                    object(indent, [this](int inner) {
                        for (int g = 0; g < kGrandchildren; ++g) {
                            out_ += g == 0 ? "\n" : ",\n";
                            object(inner, nullptr);
                        }
                    });
                }
            });
        }
        out_ += "\n  ]\n}\n";
        return out_;
    }

private:
    template <class F> void object(int indent, F children) {
        const int n = next_++;
        const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
        const std::string other = objectId((n * 37 + 11) % kObjects);
        const std::string peer = objectId((n + 500) % kObjects);
        const float shade = static_cast<float>(n % 100) / 100.0f;
        out_ += pad + "{\"id\": \"" + objectId(n) + "\", \"name\": \"Lección " + std::to_string(n) +
                "\", \"position\": [" + std::to_string(n % 7) + ", 0.5, " +
                std::to_string(-(n % 5)) + "],\n";
        out_ += pad + " \"components\": [\n";
        out_ += pad +
                "  {\"type\": \"BenchCard\", \"fields\": {\"title\": \"¿Qué ves en la imagen " +
                std::to_string(n) + "?\", \"weight\": " + std::to_string(0.25 + n * 0.5) +
                ", \"order\": " + std::to_string(n) + ", \"tint\": [" + std::to_string(shade) +
                ", 0.4, 0.8, 1], \"target\": \"" + other + "\", \"peer\": \"" + peer + "\"}}";
        if (n % 2 == 0)
            out_ += ",\n" + pad + "  {\"type\": \"BenchLabel\", \"fields\": {\"text\": \"Pulsa " +
                    "para continuar\", \"size\": 18.5, \"colour\": [1, 1, " +
                    std::to_string(shade) + "], \"anchor\": \"" + objectId((n + 1) % kObjects) +
                    "\", \"links\": [\"" + objectId((n + 3) % kObjects) + "\", \"" +
                    objectId((n + 250) % kObjects) + "\", null]}}";
        out_ += "\n" + pad + " ]";
        if constexpr (!std::is_same_v<F, std::nullptr_t>) {
            out_ += ",\n" + pad + " \"children\": [";
            children(indent + 1);
            out_ += "\n" + pad + " ]";
        }
        out_ += "}";
    }

    std::string out_;
    int next_ = 0;
};

// The asset folder with the scene, made on first use and removed at exit. Nothing in it is an
// engine object, so unlike a runtime it may be a static.
class SceneFolder {
public:
    SceneFolder() : folder_("aula-bench-scene-load") {
        std::filesystem::create_directories(folder_.path() / "scenes");
        file_ = folder_.path() / "scenes" / "Bench1000.json";
        const std::string text = SceneWriter().text();
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
        std::ofstream(folder_.path() / "build.json", std::ios::binary | std::ios::trunc)
            << "{\"scenes\": [\"Bench1000\"]}";
        bytes_ = text.size();
    }

    const std::filesystem::path& root() const { return folder_.path(); }
    const std::filesystem::path& file() const { return file_; }
    std::size_t bytes() const { return bytes_; }

private:
    TemporaryFolder folder_;
    std::filesystem::path file_;
    std::size_t bytes_ = 0;
};

const SceneFolder& folder() {
    static SceneFolder f;
    return f;
}

std::unique_ptr<Runtime> makeRuntime() {
    RuntimeOptions options;
    options.assetRoot = folder().root();
    options.echoLog = false;
    return std::make_unique<Runtime>(options, &registerBenchTypes);
}

void BM_ParseScene1000(benchmark::State& state) {
    auto runtime = makeRuntime();
    const SceneReader& reader = *runtime->reader;
    for (auto _ : state) {
        Result<SceneDescription> scene = reader.read(folder().file(), FileKind::Scene);
        if (!scene.ok() || scene.value().objectCount != kObjects) {
            state.SkipWithError(("the generated scene did not read: " + scene.message()).c_str());
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder().bytes()));
}
BENCHMARK(BM_ParseScene1000)->Unit(benchmark::kMicrosecond);

// A minified scene, all on one line, with one problem in each of its 20,000 objects (about 4.4 MB):
// the cost of reading a file broken throughout, which is worked out line and column for each of
// its first problems and counts the rest.
constexpr int kBrokenObjects = 20000;

std::string brokenMinifiedScene() {
    std::string out = R"({"objects":[)";
    for (int n = 0; n < kBrokenObjects; ++n) {
        out += n == 0 ? "{" : ",{";
        out += R"("id":")" + objectId(n) + R"(","name":"Lección )" + std::to_string(n) +
               R"(","position":[1,0.5,-2],"components":[{"type":"BenchCard","fields":{"title":)"
               R"("¿Qué ves en la imagen? Pulsa la tarjeta para continuar","order":3,)"
               R"("tint":[0.5,0.4,0.8,1],"weight":"pesado"}}]})";
    }
    return out + "]}";
}

void BM_ParseMinifiedSceneWith20000Problems(benchmark::State& state) {
    auto runtime = makeRuntime();
    const SceneReader& reader = *runtime->reader;
    static const std::string text = brokenMinifiedScene();
    const std::string more = "and " + std::to_string(kBrokenObjects - 100) + " more problems";
    for (auto _ : state) {
        Result<SceneDescription> scene = reader.parse("Broken.json", text, FileKind::Scene);
        if (scene.ok() || scene.problems().size() != 101 || scene.problems().back().what != more) {
            state.SkipWithError("the broken scene did not report its first 100 problems and the "
                                "count of the rest");
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
    state.SetItemsProcessed(state.iterations() * kBrokenObjects);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseMinifiedSceneWith20000Problems)->Unit(benchmark::kMillisecond);

// A scene whose one unknown key holds an object of 100,000 members (about 1.2 MB): the cost of
// looking for keys given twice in a large object.
void BM_ParseObjectOf100000Members(benchmark::State& state) {
    auto runtime = makeRuntime();
    const SceneReader& reader = *runtime->reader;
    static const std::string text = [] {
        std::string out = R"({"objects":[],"extra":{)";
        for (int n = 0; n < 100000; ++n)
            out += (n == 0 ? "\"" : ",\"") + objectId(n) + "\":" + std::to_string(n);
        return out + "}}";
    }();
    for (auto _ : state) {
        Result<SceneDescription> scene = reader.parse("Wide.json", text, FileKind::Scene);
        if (scene.ok() || scene.problems().size() != 1) {
            state.SkipWithError("the wide scene did not report its one unknown key");
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseObjectOf100000Members)->Unit(benchmark::kMillisecond);

// Each switch also destroys the scene the previous iteration made, as a real switch does.
void BM_LoadScene1000(benchmark::State& state) {
    auto runtime = makeRuntime();
    Engine& engine = *runtime->engine;
    for (auto _ : state) {
        engine.scenes().loadSceneFile(folder().file());
        if (!engine.switchSceneNow() || engine.activeScene().objectCount() != kObjects) {
            state.SkipWithError("the generated scene did not load");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["components"] = static_cast<double>(engine.activeScene().componentCount());
}
BENCHMARK(BM_LoadScene1000)->Unit(benchmark::kMicrosecond);

} // namespace
