// Drill: a scene file of the build is missing or corrupt when the app comes to load it, both by
// an immediate load and by the loading scene's background load. The scene on screen stays and
// goes on ticking, one error line names the file and what is wrong with it, and the learner can
// still leave: another load, or the back key, works as ever.
#include "navigation/loading_flow.h"
#include "navigation/navigation_fixture.h"
#include "platform/services/keys.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct BrokenFile {
    const char* name;
    // Breaks `file`, which holds a good scene.
    std::function<void(const std::filesystem::path& file)> breakIt;
    // What the error line says after the file's path: the place in it and the problem.
    const char* problem;
    friend void PrintTo(const BrokenFile& b, std::ostream* os) { *os << b.name; }
};

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class SceneFileDrill : public NavigationTest, public ::testing::WithParamInterface<BrokenFile> {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        assets_.build({"Portada", "LoadingScene", "Actividad", "Otra"});
        // The cover with a trip button; each scene has a probe that shows it ticking.
        assets_.write("scenes/Portada.json", R"({"objects": [
            {"id": "viaje", "name": "Viaje", "components": [{"type": "LoadingSceneDemo"}]},
            {"id": "p", "name": "Latido", "components": [{"type": "Probe",
                "fields": {"label": "Portada", "logFrames": true}}]}
        ]})");
        assets_.write("scenes/LoadingScene.json", R"({"objects": [
            {"id": "cargador", "name": "Cargador", "components": [{"type": "LoadRequestedScene"}]},
            {"id": "p", "name": "Latido", "components": [{"type": "Probe",
                "fields": {"label": "LoadingScene", "logFrames": true}}]}
        ]})");
        for (const char* name : {"Actividad", "Otra"})
            assets_.write(std::string("scenes/") + name + ".json",
                          std::string(R"({"objects": [{"id": "p", "name": "Latido", )"
                                      R"("components": [{"type": "Probe", "fields": {"label": ")") +
                              name + R"("}}]}]})");
        start();
        GetParam().breakIt(file());
    }
    std::filesystem::path file() const { return assets_.root() / "scenes/Actividad.json"; }
    // Frames of the probe labelled `label` since the journal was last cleared.
    std::size_t updates(const std::string& label) {
        std::size_t n = 0;
        for (const std::string& j : journal())
            n += j == "update " + label;
        return n;
    }
    // The one error line of the refused load, which names the file and the problem.
    void expectOneErrorNamingTheFile() {
        EXPECT_THAT(lines("log error"),
                    ElementsAre(AllOf(HasSubstr("log error SceneManager.load: cannot load "),
                                      HasSubstr("the current scene stays"),
                                      HasSubstr(file().string() + GetParam().problem))));
    }
    // The scene stays in charge: it ticks, and the learner can still go elsewhere.
    void expectTheSceneGoesOn(const std::string& stays) {
        journal().clear();
        for (int i = 0; i < 5; ++i)
            tick();
        EXPECT_EQ(scene(), stays);
        EXPECT_EQ(updates(stays), 5u) << "the scene ticks on";
    }
};

TEST_P(SceneFileDrill, AnImmediateLoadLeavesTheCurrentSceneInCharge) {
    open("Portada");
    tick();
    engine().scenes().loadScene("Actividad");
    tick();
    EXPECT_EQ(scene(), "Portada");
    expectOneErrorNamingTheFile();
    expectTheSceneGoesOn("Portada");

    engine().scenes().loadScene("Otra");
    tick();
    EXPECT_EQ(scene(), "Otra") << "a good scene still loads";
    EXPECT_EQ(lines("log error").size(), 1u);
}

TEST_P(SceneFileDrill, TheLoadingScenesBackgroundLoadLeavesTheLoadingSceneInCharge) {
    open("Portada");
    tick();
    call("Viaje", "LoadingSceneDemo", "cargar", Value(std::string("Actividad")));
    tick(); // the click (none set) waits 0 s; the trip starts at the timers step
    tick(); // the loading scene replaces the cover
    ASSERT_EQ(scene(), "LoadingScene");
    tick(1.5); // the loading scene's wait, then the background load is started ...
    tick();    // ... and refused at the next switch
    EXPECT_EQ(scene(), "LoadingScene");
    expectOneErrorNamingTheFile();
    expectTheSceneGoesOn("LoadingScene");

    // The back key takes the learner from the stuck loading scene to the cover.
    engine().service<Keys>().press(Key::Back);
    tick();
    tick();
    EXPECT_EQ(scene(), "Portada");
    EXPECT_EQ(lines("log error").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SceneFileDrill,
    ::testing::Values(BrokenFile{"Missing",
                                 [](const std::filesystem::path& f) { std::filesystem::remove(f); },
                                 ": the file does not exist"},
                      BrokenFile{"Empty", [](const std::filesystem::path& f) { writeBytes(f, ""); },
                                 ":1:1: invalid JSON: "},
                      BrokenFile{"CutShort",
                                 [](const std::filesystem::path& f) {
                                     writeBytes(f, R"({"objects": [{"id": "p", "name": "Lat)");
                                 },
                                 ":1:38: /objects/0: invalid JSON: "},
                      BrokenFile{"NotText",
                                 [](const std::filesystem::path& f) {
                                     writeBytes(f,
                                                std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
                                 },
                                 ":1:1: invalid JSON: "},
                      BrokenFile{"AFolder",
                                 [](const std::filesystem::path& f) {
                                     std::filesystem::remove(f);
                                     std::filesystem::create_directory(f);
                                 },
                                 ": a folder, not a file"}),
    [](const ::testing::TestParamInfo<BrokenFile>& info) { return std::string(info.param.name); });

} // namespace
} // namespace aula::test
