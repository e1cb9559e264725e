// The runtime's persistent-data folder (a scratch folder unless the app gives the user's), the
// user's folder as the environment names it, and the headless run that ends when the app quits.
#include "app/runtime.h"
#include "platform/services/application.h"
#include "platform/services/files.h"
#include "support/probe.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// An absolute XDG_DATA_HOME wins, with or without HOME. When it is unset, empty or relative, the
// folder is .local/share under HOME; "aula" is added in both cases.
TEST(UserDataFolder, ComesFromXdgDataHomeOrHomeAndIsMade) {
    TemporaryFolder root("aula-userdata");
    // Named strings, because the cases keep only the pointers from c_str() and these must stay
    // good through the loop.
    const std::string xdg = (root.path() / "xdg").string();
    const std::string home = (root.path() / "casa").string();
    struct Case {
        const char* xdgDataHome;
        const char* home;
        fs::path expected;
    };
    const Case cases[] = {
        {xdg.c_str(), home.c_str(), root.path() / "xdg" / "aula"},
        {xdg.c_str(), nullptr, root.path() / "xdg" / "aula"},
        {"", home.c_str(), root.path() / "casa" / ".local" / "share" / "aula"},
        {"relativo/datos", home.c_str(), root.path() / "casa" / ".local" / "share" / "aula"},
        {nullptr, home.c_str(), root.path() / "casa" / ".local" / "share" / "aula"},
    };
    // The rows share one root, so the second finds the folder the first made, and the last two
    // find the one made for the third: a folder already there is accepted as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdgDataHome ? c.xdgDataHome : "(unset)"));
        Result<fs::path> folder = userDataFolder(c.xdgDataHome, c.home);
        ASSERT_TRUE(folder.ok()) << folder.message();
        EXPECT_EQ(folder.value(), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected)) << "made when missing";
    }
    EXPECT_FALSE(fs::exists("relativo")) << "a relative XDG_DATA_HOME is ignored, not made";
}

// Empty strings count as unset, like null pointers. A plain file named "aula" keeps the folder
// from being made, and the error then names the full path.
TEST(UserDataFolder, WithoutAPlaceOrWithAFileInTheWayThereIsNone) {
    Result<fs::path> none = userDataFolder(nullptr, nullptr);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.message(),
              "persistent-data folder: neither XDG_DATA_HOME (an absolute path) nor HOME is set");
    EXPECT_FALSE(userDataFolder("", "").ok());

    TemporaryFolder root("aula-userdata");
    std::ofstream(root.path() / "aula") << "a file where the folder goes";
    Result<fs::path> blocked = userDataFolder(root.path().c_str(), nullptr);
    ASSERT_FALSE(blocked.ok());
    EXPECT_THAT(blocked.message(), HasSubstr((root.path() / "aula").string() + ": "));
}

class RuntimeFolderTest : public ::testing::Test {
protected:
    TempAssets assets_;
    // Leaves persistentData unset, which is what makes the runtime choose a scratch folder; a test
    // that wants its own sets it on the copy returned.
    RuntimeOptions options() const {
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        return o;
    }
};

// Tests and scenarios run on a runtime without a folder of their own: they must never reach the
// learner's real data, so the runtime makes a scratch folder and removes it when it goes.
TEST_F(RuntimeFolderTest, WithoutAFolderTheRuntimeUsesAScratchFolderItRemoves) {
    // Declared outside the block so that the path can still be checked after the runtime is gone.
    fs::path scratch;
    {
        Runtime runtime(options());
        scratch = runtime.engine->service<Files>().persistentDataPath();
        ASSERT_FALSE(scratch.empty());
        EXPECT_TRUE(fs::is_directory(scratch));
        EXPECT_TRUE(fs::is_empty(scratch));
        EXPECT_EQ(scratch.string().rfind(fs::temp_directory_path().string(), 0), 0u)
            << scratch << " is not under the system's temporary folder";
        // With a file inside, the removal at the end has to take the contents too and not just an
        // empty folder.
        std::ofstream(scratch / "visto.txt") << "1";
        // Made while the first runtime is still alive, since a folder already removed could not
        // show a clash.
        Runtime other(options());
        EXPECT_NE(other.engine->service<Files>().persistentDataPath(), scratch.string())
            << "two runtimes never share one";
    }
    EXPECT_FALSE(fs::exists(scratch));
}

// The service gives the path back with a slash at its end, hence the one added in the comparison.
// The folder around it must also outlast the runtime.
TEST_F(RuntimeFolderTest, AGivenFolderIsUsedAsItIsAndKept) {
    TemporaryFolder data("aula-given");
    RuntimeOptions o = options();
    o.persistentData = data.path() / "no-existe";
    {
        Runtime runtime(o);
        EXPECT_EQ(runtime.engine->service<Files>().persistentDataPath(),
                  (data.path() / "no-existe").string() + "/");
    }
    EXPECT_FALSE(fs::exists(data.path() / "no-existe")) << "not made: a missing folder stays so";
    EXPECT_TRUE(fs::exists(data.path()));
}

// Quits in its third frame.
class Salida : public Component {
public:
    static constexpr std::string_view kTypeName = "Salida";
    static void describe(TypeBuilder<Salida>&) {}
    void update() override {
        // Counts first and then compares, so the calls give 1, 2, 3 and the third one quits. The
        // test of equality means quit is asked for once, even if more frames followed.
        if (++frames == 3)
            engine().service<Application>().quit();
    }
    int frames = 0;
};

// Handed to the Runtime's constructor, so that the scene file can name the type.
void registerSalida(TypeRegistry& types) {
    types.add<Salida>();
}

// The two scenes cover the two ways a run ends: Sala quits after 3 frames, at 0.75 s, long before
// the limit, and Quieta has no objects and runs until the time is up.
TEST_F(RuntimeFolderTest, TheHeadlessRunEndsWhenTheAppQuitsOrTheTimeIsUp) {
    assets_.build({"Sala", "Quieta"});
    assets_.write("scenes/Sala.json",
                  R"({"objects": [{"id": "s", "components": [{"type": "Salida"}]}]})");
    assets_.write("scenes/Quieta.json", R"({"objects": []})");
    for (const std::string scene : {"Sala", "Quieta"}) {
        SCOPED_TRACE(scene);
        Runtime runtime(options(), &registerSalida);
        ASSERT_TRUE(runtime.loadBuild().ok());
        Engine& engine = *runtime.engine;
        engine.scenes().loadScene(scene);
        // Makes the requested scene active before the run, so the frame counts below begin with
        // its first frame.
        ASSERT_TRUE(engine.switchSceneNow());
        HeadlessHost host(engine);
        host.setFrameTime(0.25);
        // The limit is no multiple of the frame time, so the last frame has to be shortened to end
        // exactly on it: 40 full frames reach 10.0 s.
        runHeadless(engine, host, 10.1);
        if (scene == "Sala") {
            EXPECT_TRUE(engine.service<Application>().quitRequested());
            EXPECT_EQ(engine.time().frameCount, 3u) << "no frame after the one that quit";
        } else {
            EXPECT_DOUBLE_EQ(engine.time().realTime, 10.1);
            EXPECT_EQ(engine.time().frameCount, 41u) << "40 frames of 0.25 s and one of 0.1 s";
        }
    }
}

// Writes a log line in every frame.
class Charla : public Component {
public:
    static constexpr std::string_view kTypeName = "Charla";
    static void describe(TypeBuilder<Charla>&) {}
    void update() override { engine().log().info("charla"); }
};

// Makes the type known to a runtime in the same way as registerSalida.
void registerCharla(TypeRegistry& types) {
    types.add<Charla>();
}

TEST_F(RuntimeFolderTest, TheHeadlessRunEndsAtTheFirstFrameItsTranscriptFileCannotTake) {
    assets_.build({"Sala"});
    assets_.write("scenes/Sala.json",
                  R"({"objects": [{"id": "c", "components": [{"type": "Charla"}]}]})");
    Runtime runtime(options(), &registerCharla);
    ASSERT_TRUE(runtime.loadBuild().ok());
    Engine& engine = *runtime.engine;
    engine.scenes().loadScene("Sala");
    ASSERT_TRUE(engine.switchSceneNow());
    // On Linux this device opens like a normal file but refuses every write for lack of space, so
    // opening succeeds and the failure comes only with a written line.
    ASSERT_TRUE(engine.transcript().openFile("/dev/full"));
    HeadlessHost host(engine);
    host.setFrameTime(0.25);
    runHeadless(engine, host, 10.0);
    // The full 10 s would be 40 frames of 0.25 s, so a count of 1 shows that the lost line ended
    // the run.
    EXPECT_EQ(engine.time().frameCount, 1u) << "no frame after the one whose line was lost";
    EXPECT_THAT(engine.transcript().fileError(), HasSubstr("No space left on device"));
}

} // namespace
} // namespace aula::test
