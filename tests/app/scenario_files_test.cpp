// The scenario commands for the persistent-data folder: each run's fresh folder, persistent-data,
// make-file, make-dir and expect-file, and the errors of each.
#include "app/scenario.h"
#include "platform/services/files.h"
#include "support/probe.h"
#include "support/scenario_fixture.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

// Appends its argument to the marker file, as the consent button does.
class Escritor : public Component {
public:
    static constexpr std::string_view kTypeName = "Escritor";
    // The operation name given here is the one the scripts use: `call escritor Escritor escribir
    // 1` gives the object's id, the type, the operation and its text. Changing the name breaks
    // every such script line.
    static void describe(TypeBuilder<Escritor>& t) { t.operation("escribir", &Escritor::escribir); }
    // The folder text and the name are joined with nothing between them, so the file lands inside
    // the folder only if the path ends in a separator. With a path ending in "/x" the text goes to
    // "xvisto.txt" next to it.
    void escribir(std::string text) {
        engine().service<Files>().appendText(
            engine().service<Files>().persistentDataPath() + "visto.txt", text);
    }
};

void registerEscritor(TypeRegistry& types) {
    types.add<Escritor>();
}

class ScenarioFilesTest : public ScenarioFixture {
protected:
    // The scene holds a single object, whose id and type must stay as the `call` lines spell them.
    // The registration function goes to the runner so that the type in the scene is known.
    void SetUp() override {
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json",
                      R"({"objects": [{"id": "escritor", "components": [{"type": "Escritor"}]}]})");
        startRunner(&registerEscritor);
    }

    // One runner serves all runs of a test, which lets a second call show what a new run does to
    // the folder of the one before. The output is emptied first, so it holds the last run's
    // messages only. The assets root counts as the scenario's folder, from which `persistent-data`
    // is resolved.
    int run(const std::string& text) {
        out_.str("");
        return runner_->runText("prueba", text, assets_.root());
    }
    // Gives the engine's present setting, so the answer changes with each run and with
    // `persistent-data` or `data-path`. A folder needed later has to be kept in a variable before
    // the next run.
    std::string data() const { return runtime_->engine->service<Files>().persistentDataPath(); }
    // Gives the bodies without their frame heads, so tests can compare whole lines whatever the
    // frame and time.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& l : runtime_->engine->transcript().lines())
            out.push_back(l.body);
        return out;
    }
};

TEST_F(ScenarioFilesTest, FilesAreMadeAndCheckedByteForByteInTheRunsOwnFolder) {
    // The two calls append "1" twice, hence the two matches and the content "11". `make-file`
    // replaces instead of appending: vacio.txt goes from empty to "otra". `make-dir` makes both
    // levels of carpeta/honda, so the last check looks for a missing file in a folder that exists.
    const std::string script = R"(expect-file visto.txt --absent
open Sala
call escritor Escritor escribir 1
call escritor Escritor escribir 1
expect file append visto.txt 1
expect file append visto.txt 1
expect-file visto.txt 11
make-file notas/a.txt "hola mundo"
expect-file notas/a.txt "hola mundo"
make-file vacio.txt ""
expect-file vacio.txt ""
make-file vacio.txt otra
expect-file vacio.txt otra
make-dir carpeta/honda
expect-file carpeta/honda/x --absent
)";
    ASSERT_EQ(run(script), 0) << out_.str();
    const fs::path first = data();
    EXPECT_EQ(first.string().rfind(fs::temp_directory_path().string(), 0), 0u) << first;
    EXPECT_TRUE(fs::is_directory(first / "carpeta/honda"));

    // The next run starts from a new, empty folder, and the old one is gone.
    ASSERT_EQ(run("expect-file visto.txt --absent\nexpect-file notas/a.txt --absent\n"), 0)
        << out_.str();
    EXPECT_NE(data(), first.string());
    EXPECT_FALSE(fs::exists(first));
    // Read while the runner still lives, since resetting it is what removes the folder.
    const fs::path second = data();
    runner_.reset();
    EXPECT_FALSE(fs::exists(second)) << "removed when the runner goes";
}

// persistent-data names a folder from the scenario file's folder; it need not exist, which is how
// a write into a missing folder is tried out.
TEST_F(ScenarioFilesTest, PersistentDataPointsAtAFolderBesideTheScenario) {
    assets_.write("datos/con-marca/visto.txt", "1");
    // The second `persistent-data` replaces the first halfway through the run. Its "./" disappears
    // from the path the engine gets, which ends in a slash. The failed append is logged as an
    // error but does not stop the scenario, so the run still returns 0.
    const std::string script = R"(persistent-data datos/con-marca
expect-file visto.txt 1
persistent-data datos/./no-existe
open Sala
call escritor Escritor escribir 1
expect-not file append
expect-file visto.txt --absent
)";
    ASSERT_EQ(run(script), 0) << out_.str();
    const std::string missing = (assets_.root() / "datos/no-existe/visto.txt").string();
    EXPECT_EQ(data(), (assets_.root() / "datos/no-existe/").string());
    EXPECT_THAT(lines(), Contains("log error Escritor.escribir: cannot open \"" + missing +
                                  "\" to append: No such file or directory"));
    // Neither naming the folder nor the failed append may create it.
    EXPECT_FALSE(fs::exists(assets_.root() / "datos/no-existe"));
}

// data-path takes the folder text as a platform hands it over: with no separator added, the
// marker the app joins to it lands beside the folder, and the transcript names it in full. A
// relative text lies in the run's own folder; an empty one leaves the app with no folder.
TEST_F(ScenarioFilesTest, DataPathIsTakenAsGivenSoTheMarkerLandsBesideTheFolder) {
    // No slash at the end, so the marker joined to it becomes "datovisto.txt" in the assets root.
    const fs::path absolute = assets_.root() / "dato";
    const std::string script = "data-path x\n"
                               "open Sala\n"
                               "call escritor Escritor escribir 1\n"
                               "expect-file visto.txt 1\n"
                               "data-path " +
                               absolute.string() +
                               "\n"
                               "call escritor Escritor escribir 2\n"
                               "data-path \"\"\n"
                               "call escritor Escritor escribir 3\n";
    ASSERT_EQ(run(script), 0) << out_.str();
    std::vector<std::string> appends;
    // Keeps one line for each of the three calls, in order: two appends and the refusal when there
    // is no folder. The count is asserted because the entries are then read by index.
    for (const std::string& l : lines())
        if (l.rfind("file append ", 0) == 0 ||
            l.find("no persistent-data folder") != std::string::npos)
            appends.push_back(l);
    ASSERT_EQ(appends.size(), 3u) << ::testing::PrintToString(lines());
    // The run's own folder is where the first marker went: beside "x", not inside it.
    const std::string first = appends[0].substr(std::string("file append ").size());
    ASSERT_TRUE(first.ends_with("/xvisto.txt 1")) << first;
    // Dropping the last two characters, " 1", leaves the path of the marker, and its parent is the
    // run's folder. It has to come from the transcript because the script ends with an empty path,
    // so data() can no longer tell it.
    const fs::path runFolder = fs::path(first.substr(0, first.size() - 2)).parent_path();
    EXPECT_TRUE(fs::is_regular_file(runFolder / "xvisto.txt"));
    EXPECT_FALSE(fs::exists(runFolder / "x"));
    EXPECT_EQ(appends[1], "file append " + absolute.string() + "visto.txt 2");
    EXPECT_TRUE(fs::is_regular_file(assets_.root() / "datovisto.txt"));
    EXPECT_EQ(appends[2], "log error Escritor.escribir: cannot append to \"visto.txt\": no "
                          "persistent-data folder has been set");
    EXPECT_EQ(data(), "");
}

// delete-data-file takes away what the app left, so that a later step sees it gone; it reaches
// only the persistent-data folder, joined as the app joins names.
TEST_F(ScenarioFilesTest, DeleteDataFileRemovesTheFileTheAppWrote) {
    // The second half repeats the check with a folder text lacking its separator: `make-file`,
    // `delete-data-file` and `expect-file` must all join it the same way and mean "xvisto.txt".
    const std::string script = R"(open Sala
call escritor Escritor escribir 1
expect-file visto.txt 1
delete-data-file visto.txt
expect-file visto.txt --absent
data-path x
make-file visto.txt 1
delete-data-file visto.txt
expect-file visto.txt --absent
)";
    ASSERT_EQ(run(script), 0) << out_.str();
    // The path still ends in "x" here, so this looks for "xvisto.txt" on disk; the plain visto.txt
    // was checked by the script itself.
    EXPECT_FALSE(fs::exists(data() + "visto.txt"));
}

struct BadScript {
    std::string script;
    int line;            // the line that fails
    std::string message; // after "prueba:LINE: "; DATA stands for the run's folder
};

TEST_F(ScenarioFilesTest, ABadFileCommandStopsTheRunSayingWhatIsWrong) {
    // Each case runs in a fresh folder, so a file or folder left by one cannot disturb the next.
    // In the case with backslashes the script reads "1\\n", which its quoting turns into three
    // bytes: 1, a backslash and n; the report doubles the backslash again. Messages ending in a
    // colon and a space stop before the system's own reason.
    const BadScript cases[] = {
        {"persistent-data", 1, "persistent-data: usage: persistent-data DIR"},
        {"persistent-data a b", 1, "persistent-data: usage: persistent-data DIR"},
        {"persistent-data /tmp", 1,
         "persistent-data: the folder must be given relative to the scenario file's folder, not "
         "as \"/tmp\""},
        {"make-file visto.txt", 1, "make-file: usage: make-file PATH TEXT"},
        {"make-file /etc/visto.txt 1", 1,
         "make-file: \"/etc/visto.txt\" must be relative to the persistent-data folder"},
        {"make-file ../visto.txt 1", 1,
         "make-file: \"../visto.txt\" may not leave the persistent-data folder"},
        {"make-dir a/../../b", 1,
         "make-dir: \"a/../../b\" may not leave the persistent-data folder"},
        {"make-dir", 1, "make-dir: usage: make-dir PATH"},
        {"expect-file visto.txt", 1,
         "expect-file: usage: expect-file PATH TEXT | expect-file PATH --absent"},
        {"expect-file \"\" 1", 1, "expect-file: the path is empty"},
        {"expect-file visto.txt 1", 1, "expect-file: expected a file at DATAvisto.txt, found none"},
        {"make-file visto.txt 11\nexpect-file visto.txt 1", 2,
         "expect-file: expected DATAvisto.txt to hold \"1\" (1 byte), found \"11\" (2 bytes)"},
        {"make-file visto.txt \"1\\\\n\"\nexpect-file visto.txt 1", 2,
         "expect-file: expected DATAvisto.txt to hold \"1\" (1 byte), found \"1\\\\n\" (3 bytes)"},
        {"make-file visto.txt \"\"\nexpect-file visto.txt 1", 2,
         "expect-file: expected DATAvisto.txt to hold \"1\" (1 byte), found \"\" (0 bytes)"},
        {"make-dir visto.txt\nexpect-file visto.txt 1", 2,
         "expect-file: expected a file at DATAvisto.txt, found a folder"},
        {"make-file visto.txt \"\"\nexpect-file visto.txt --absent", 2,
         "expect-file: expected nothing at DATAvisto.txt, found a file"},
        {"make-dir d\nexpect-file d --absent", 2,
         "expect-file: expected nothing at DATAd, found a folder"},
        {"make-dir visto.txt\nmake-file visto.txt 1", 2,
         "make-file: cannot write DATAvisto.txt: a folder is in the way"},
        {"make-file d 1\nmake-dir d", 2, "make-dir: cannot make the folder DATAd: "},
        {"make-file d 1\nmake-file d/e 1", 2, "make-file: cannot make the folder DATAd: "},
        {"data-path", 1, "data-path: usage: data-path TEXT"},
        {"data-path a b", 1, "data-path: usage: data-path TEXT"},
        {"delete-data-file", 1, "delete-data-file: usage: delete-data-file PATH"},
        {"delete-data-file ../visto.txt", 1,
         "delete-data-file: \"../visto.txt\" may not leave the persistent-data folder"},
        {"delete-data-file /etc/hostname", 1,
         "delete-data-file: \"/etc/hostname\" must be relative to the persistent-data folder"},
        {"delete-data-file visto.txt", 1,
         "delete-data-file: there is no file DATAvisto.txt to delete"},
        {"make-dir d\ndelete-data-file d", 2,
         "delete-data-file: cannot delete DATAd: it is a folder"},
        {"make-file visto.txt 1\ndelete-data-file visto.txt\ndelete-data-file visto.txt", 3,
         "delete-data-file: there is no file DATAvisto.txt to delete"},
    };
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.script);
        // The added line would fail too and also return 1, so the return value alone does not
        // prove that the bad command stopped the run. The check that "never reached" is not in the
        // output does.
        EXPECT_EQ(run(c.script + "\nexpect never reached"), 1);
        std::string message = c.message;
        // Must follow the run, as each run has its own folder. The path put in ends in a slash, so
        // "DATAvisto.txt" becomes the full path of the file.
        for (std::size_t at = message.find("DATA"); at != std::string::npos;
             at = message.find("DATA", at))
            message.replace(at, 4, data());
        EXPECT_THAT(out_.str(), HasSubstr("prueba:" + std::to_string(c.line) + ": " + message));
        EXPECT_THAT(out_.str(), ::testing::Not(HasSubstr("never reached")));
    }
}

} // namespace
} // namespace aula::test
