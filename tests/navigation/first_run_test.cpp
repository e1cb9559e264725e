// The first-run gate (seguir_portada) and the consent button (continuar) with its marker file.
#include "navigation/first_run.h"
#include "navigation/navigation_fixture.h"
#include "platform/services/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the intro scene against a marker file in a folder of the test's own, from both sides: the
// consent button that appends to the file and the gate that looks for it as the scene opens. SetUp
// starts the engine and points the files service at that folder before a test opens the intro,
// since the gate looks at once. Time moves only by explicit ticks, so the wait of one click length
// can be checked closely. The parameterised suites vary the presses, the write faults, the
// marker's contents and the folder's text; the last one checks the path join without an engine.
const char* const kPlay = "audio play Sonido audio/corto.wav pitch=1 mute=false loop=false";

// The intro scene as the app has it: the gate, the agreement toggle and the continue button.
class FirstRunTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        assets_.build({"Intro", "Portada"});
        assets_.write("scenes/Intro.json", R"({"objects": [
            {"id": "puerta", "name": "Puerta", "components": [{"type": "seguir_portada"}]},
            {"id": "sonido", "name": "Sonido", "components": [{"type": "AudioSource"}]},
            {"id": "acuerdo", "name": "Acuerdo", "components": [{"type": "Toggle",
                "fields": {"isOn": false}}]},
            {"id": "continuar", "name": "Continuar", "components": [{"type": "continuar",
                "fields": {"fuente": "sonido", "miAudio": "audio/corto.wav",
                           "acuerdo": "acuerdo"}}]},
            {"id": "sinToggle", "name": "SinToggle", "components": [{"type": "continuar",
                "fields": {"fuente": "sonido", "miAudio": "audio/corto.wav"}}]}
        ]})");
        assets_.write("scenes/Portada.json", R"({"objects": []})");
        // The files service belongs to the running engine, so the folder can be set only after
        // this. No scene is open yet, so the gate cannot have looked in another place.
        start();
        data_ = assets_.root() / "datos";
        // The button does not create a missing folder, as the FolderMissing case shows, so it has
        // to exist here.
        std::filesystem::create_directories(data_);
        engine().service<Files>().setPersistentDataPath(data_.string());
    }
    void openIntro() {
        open("Intro");
        tick(); // the start step: the continue button's loading step
    }
    void agree(bool on) { component<Toggle>("Acuerdo")->setIsOn(on); }
    void press() { call("Continuar", "continuar", "conti"); }
    std::filesystem::path marker() const { return data_ / "visto.txt"; }
    // Gives nullopt when there is no regular file, which includes a folder of that name, so an
    // absent marker differs from an empty one.
    static std::optional<std::string> contents(const std::filesystem::path& file) {
        if (!std::filesystem::is_regular_file(file))
            return std::nullopt;
        // Binary mode, so that the bytes are compared as they were written.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path data_;
};

// ---------------------------------------------------------------------------------------------
// continuar: the marker's bytes

struct ConsentCase {
    bool agreed;
    int presses;
    // The bytes expected in the file, one digit for each agreed press, or nullopt when no file may
    // appear.
    std::optional<std::string> marker;
};

// Stands in the same namespace as the type, because GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const ConsentCase& c, std::ostream* os) {
    *os << c.presses << (c.presses == 1 ? " press" : " presses") << " with the toggle "
        << (c.agreed ? "on" : "off");
}

class ConsentTest : public FirstRunTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentTest, EveryPressClicksAndReachesTheCoverAndOnlyAgreedPressesWriteADigit) {
    const ConsentCase& c = GetParam();
    openIntro();
    agree(c.agreed);
    for (int i = 0; i < c.presses; ++i) {
        if (i > 0)
            tick(0.05); // pressed again while the first click still plays
        press();
    }
    // Checked before time moves on, so the digits can only come from the presses themselves.
    EXPECT_EQ(contents(marker()), c.marker) << "written inside the press, before the click";
    EXPECT_EQ(count(kPlay), static_cast<std::size_t>(c.presses));
    EXPECT_EQ(count("file append"), c.agreed ? static_cast<std::size_t>(c.presses) : 0u);
    // The click lasts 0.15 s, counted from the first press. Two presses have already used 0.05 s,
    // so this tick adds 0.099 and brings the total to 0.149 in both cases. The next 0.001
    // completes the wait, and one more frame carries out the load.
    tick(0.149 - 0.05 * (c.presses - 1));
    EXPECT_EQ(scene(), "Intro");
    tick(0.001);
    tick();
    EXPECT_EQ(scene(), "Portada") << "the cover loads one click length after the first press";
    EXPECT_EQ(contents(marker()), c.marker);
    EXPECT_TRUE(lines("log error").empty());
}

// Two agreed presses give "11" rather than "1", which shows that the second appends instead of
// replacing.
INSTANTIATE_TEST_SUITE_P(Presses, ConsentTest,
                         ::testing::Values(ConsentCase{true, 1, "1"}, ConsentCase{true, 2, "11"},
                                           ConsentCase{false, 1, std::nullopt},
                                           ConsentCase{false, 2, std::nullopt}));

TEST_F(FirstRunTest, AnAgreedPressIsOneAppendOfTheDigitOneToVistoTxt) {
    openIntro();
    agree(true);
    press();
    // The files service names a file inside the persistent-data folder by its relative path.
    EXPECT_THAT(lines("file append"), ElementsAre("file append visto.txt 1"));
}

TEST_F(FirstRunTest, AnUnsetToggleIsReportedAndTheLearnerStillReachesTheCover) {
    openIntro();
    call("SinToggle", "continuar", "conti");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error continuar.conti: the field \"acuerdo\" of object "
                            "\"SinToggle\" is not set; the consent is taken as not given"));
    EXPECT_EQ(count(kPlay), 1u);
    tick(0.15);
    tick();
    EXPECT_EQ(scene(), "Portada");
    // With no marker written, the gate would show the intro again on the next opening.
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

// The three texts run together as 1, -42 and 2147483647. The last is the largest 32-bit signed
// value and needs all ten digits.
TEST_F(FirstRunTest, WriteStringAppendsTheDecimalTextWithoutALineBreak) {
    openIntro();
    auto* c = component<continuar>("Continuar");
    const std::string file = (data_ / "numeros.txt").string();
    c->WriteString(file, 1);
    c->WriteString(file, -42);
    c->WriteString(file, 2147483647);
    EXPECT_EQ(contents(file), "1-422147483647");
}

// ---------------------------------------------------------------------------------------------
// continuar: a marker that cannot be written ends the press

struct FaultCase {
    const char* name;
    // Makes the fault once the intro is up (so that the gate has already looked), and returns
    // the persistent-data folder to use; `clear` removes the fault again.
    std::function<std::filesystem::path(const std::filesystem::path& data)> make;
    // Receives the folder that `make` returned, which may be the data folder itself or one inside
    // it.
    std::function<void(const std::filesystem::path& folder)> clear;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class MarkerFaultTest : public FirstRunTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MarkerFaultTest, NoClickNoLoadAnErrorNamingThePathAndARetryWorksOnceTheFaultIsGone) {
    openIntro();
    const std::filesystem::path folder = GetParam().make(data_);
    engine().service<Files>().setPersistentDataPath(folder.string());
    // Built from the service's own folder text, so the separator matches the one in the error
    // line.
    const std::string path = engine().service<Files>().persistentDataPath() + "visto.txt";
    agree(true);
    press();
    const std::vector<std::string> errors = lines("log error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("log error continuar.conti: "));
    EXPECT_THAT(errors[0], HasSubstr(path));
    EXPECT_EQ(count("audio play"), 0u) << "the press ended before the click";
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u) << "and before the load was scheduled";
    // Far longer than the click's 0.15 s, so a load that had been scheduled after all would show.
    tick(1.0);
    tick();
    EXPECT_EQ(scene(), "Intro");
    // In FolderInTheWay a folder of this name does exist; contents still gives nullopt, as it is
    // not a regular file.
    EXPECT_EQ(contents(path), std::nullopt) << "the marker stays absent";

    // The retry uses the same open intro with the toggle still on, so the failed press must leave
    // the button usable. The play count covers the whole run, so 1 also means the failed press
    // added none.
    GetParam().clear(folder);
    press();
    EXPECT_EQ(contents(path), "1");
    EXPECT_EQ(count(kPlay), 1u);
    tick(0.15);
    tick();
    EXPECT_EQ(scene(), "Portada");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MarkerFaultTest,
    ::testing::Values(FaultCase{
                          "FolderMissing",
                          [](const std::filesystem::path& data) { return data / "no-existe"; },
                          [](const std::filesystem::path& folder) {
                              std::filesystem::create_directories(folder);
                          }},
                      FaultCase{"FolderInTheWay",
                                [](const std::filesystem::path& data) {
                                    // A folder where the file should be makes the append fail
                                    // although the data folder itself is in order.
                                    std::filesystem::create_directories(data / "visto.txt");
                                    return data;
                                },
                                [](const std::filesystem::path& folder) {
                                    // A non-recursive remove is enough, as nothing was written
                                    // inside this folder.
                                    std::filesystem::remove(folder / "visto.txt");
                                }}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// seguir_portada: the gate

struct GateCase {
    const char* name;
    // nullopt makes no file, while an empty text makes a file of zero bytes; the gate must treat
    // the two differently.
    std::optional<std::string> marker;
    const char* scene;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class GateTest : public FirstRunTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, AnyMarkerThatExistsOpensTheCoverAtOnce) {
    // Has to happen before the intro opens, because the gate looks as it wakes. The temporary
    // stream closes at the end of the statement, so the bytes are in the file by then.
    if (GetParam().marker)
        std::ofstream(marker(), std::ios::binary) << *GetParam().marker;
    open("Intro");
    EXPECT_EQ(engine().scenes().loadPending(), GetParam().marker.has_value())
        << "asked for as the intro wakes, before anything starts";
    // This frame carries out the pending load, if the gate asked for one.
    tick();
    EXPECT_EQ(scene(), GetParam().scene);
    tick(5.0);
    EXPECT_EQ(scene(), GetParam().scene) << "the gate does nothing later";
    EXPECT_EQ(contents(marker()), GetParam().marker) << "the gate never writes the marker";
}

// The Empty case is the telling one: it reaches the cover, so the file's existence decides and not
// its contents.
INSTANTIATE_TEST_SUITE_P(
    Markers, GateTest,
    ::testing::Values(GateCase{"Absent", std::nullopt, "Intro"}, GateCase{"Empty", "", "Portada"},
                      GateCase{"One", "1", "Portada"}, GateCase{"Many", "111", "Portada"}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// The folder text with or without its trailing separator: the engine's files service adds the
// separator, so writer and gate meet inside the folder either way.
class FolderFormTest : public FirstRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FolderFormTest, WriterAndGateAgreeOnTheMarkerInsideTheFolder) {
    const std::filesystem::path folder = data_ / "files";
    std::filesystem::create_directories(folder);
    std::string text = folder.string();
    // Runs once without and once with the separator, and the same file must result.
    if (GetParam())
        text += '/';
    engine().service<Files>().setPersistentDataPath(text);
    openIntro();
    agree(true);
    press();
    EXPECT_EQ(contents(folder / "visto.txt"), "1");
    // This is where the marker would land, beside the folder, if the two texts were joined without
    // a separator.
    EXPECT_FALSE(std::filesystem::exists(data_ / "filesvisto.txt"));
    tick(0.15);
    tick();
    ASSERT_EQ(scene(), "Portada");
    // Opening the intro again in the same engine stands in for a new launch: the gate wakes anew
    // and finds the marker that the press has just written.
    open("Intro");
    tick();
    EXPECT_EQ(scene(), "Portada") << "the next launch skips the intro";
}

INSTANTIATE_TEST_SUITE_P(TrailingSeparator, FolderFormTest, ::testing::Bool());

// The join itself inserts nothing: a folder text without a separator names a file beside it.
struct JoinCase {
    const char* folder;
    const char* path;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << '"' << c.folder << '"';
}

// Needs no engine, scene or folder, since the join works on the texts alone.
class MarkerPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(MarkerPathTest, TheTextsAreJoinedWithNoSeparatorInserted) {
    EXPECT_EQ(markerPath(GetParam().folder, "visto.txt"), GetParam().path);
}

// "/data/app/files" and "visto.txt" give "/data/app/filesvisto.txt", so a caller that wants the
// file inside the folder must pass a text ending in the separator.
INSTANTIATE_TEST_SUITE_P(Folders, MarkerPathTest,
                         ::testing::Values(JoinCase{"/data/app/files", "/data/app/filesvisto.txt"},
                                           JoinCase{"/data/app/files/",
                                                    "/data/app/files/visto.txt"},
                                           JoinCase{"", "visto.txt"}));

} // namespace
} // namespace aula::test
