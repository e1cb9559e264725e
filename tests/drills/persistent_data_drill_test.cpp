// Drill: the persistent-data folder cannot take the consent marker, because it is unwritable or
// full. The press that should write it is logged as a failure naming the marker and the reason,
// the learner's agreement stays on, the intro goes on working, and a later press writes the
// marker once the folder takes writes again.
//
// The tests run as root, for whom permission bits stop nothing, so "unwritable" is a folder path
// that is a regular file (no one can make a file under a file: "Not a directory"), and "full" is
// the marker being a link to /dev/full, which takes the bytes into the stream's buffer and fails
// when they are flushed, exactly as a full disk does at close.
#include "navigation/first_run.h"
#include "navigation/navigation_fixture.h"
#include "platform/services/files.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const char* const kClick = "audio play Sonido audio/corto.wav pitch=1 mute=false loop=false";

std::optional<std::string> contents(const std::filesystem::path& file) {
    if (!std::filesystem::is_regular_file(file))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct FolderFault {
    const char* name;
    // Breaks the folder `data` (which exists and is empty) and returns the persistent-data
    // folder the app is to use.
    std::function<std::filesystem::path(const std::filesystem::path& data)> make;
    // Mends it again, so that the folder returned by `make` takes writes.
    std::function<void(const std::filesystem::path& folder)> mend;
    // What the error line gives as the reason.
    const char* reason;
    friend void PrintTo(const FolderFault& f, std::ostream* os) { *os << f.name; }
};

class PersistentDataDrill : public NavigationTest,
                            public ::testing::WithParamInterface<FolderFault> {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        assets_.build({"Intro", "Portada"});
        // The intro as the app has it, with a probe that shows whether the scene still ticks.
        assets_.write("scenes/Intro.json", R"({"objects": [
            {"id": "puerta", "name": "Puerta", "components": [{"type": "seguir_portada"}]},
            {"id": "sonido", "name": "Sonido", "components": [{"type": "AudioSource"}]},
            {"id": "acuerdo", "name": "Acuerdo", "components": [{"type": "Toggle",
                "fields": {"isOn": false}}]},
            {"id": "continuar", "name": "Continuar", "components": [{"type": "continuar",
                "fields": {"fuente": "sonido", "miAudio": "audio/corto.wav",
                           "acuerdo": "acuerdo"}}]},
            {"id": "latido", "name": "Latido", "components": [{"type": "Probe",
                "fields": {"label": "intro", "logFrames": true}}]}
        ]})");
        assets_.write("scenes/Portada.json", R"({"objects": []})");
        start();
        data_ = assets_.root() / "datos";
        std::filesystem::create_directories(data_);
    }
    void press() { call("Continuar", "continuar", "conti"); }
    bool agreed() { return component<Toggle>("Acuerdo")->isOn(); }
    std::size_t updates() {
        std::size_t n = 0;
        for (const std::string& j : journal())
            n += j == "update intro";
        return n;
    }

    std::filesystem::path data_;
};

TEST_P(PersistentDataDrill, TheFailedMarkerWriteIsLoggedAndALaterPressWritesIt) {
    // The fault comes once the intro is up: a link to /dev/full at launch would pass for a
    // marker with the gate, which only asks whether something that is not a folder is there.
    engine().service<Files>().setPersistentDataPath(data_.string());
    open("Intro");
    tick();
    ASSERT_EQ(scene(), "Intro") << "the gate found no marker";
    const std::filesystem::path folder = GetParam().make(data_);
    engine().service<Files>().setPersistentDataPath(folder.string());
    const std::string marker = engine().service<Files>().persistentDataPath() + "visto.txt";
    component<Toggle>("Acuerdo")->setIsOn(true);

    press();
    EXPECT_THAT(lines("log error"),
                ElementsAre(AllOf(HasSubstr("log error continuar.conti: "), HasSubstr(marker),
                                  HasSubstr(GetParam().reason))));
    EXPECT_THAT(lines("file append"), IsEmpty()) << "a failed write is not reported as done";
    EXPECT_EQ(contents(marker), std::nullopt) << "no partial marker is left behind";
    EXPECT_TRUE(agreed()) << "the learner's agreement is kept for the next press";

    // The intro goes on: it ticks, its toggle still answers, and nothing else fails.
    const std::size_t before = updates();
    tick(0.5);
    tick(0.5);
    EXPECT_EQ(updates(), before + 2);
    EXPECT_EQ(scene(), "Intro");
    component<Toggle>("Acuerdo")->setIsOn(false);
    EXPECT_FALSE(agreed());
    component<Toggle>("Acuerdo")->setIsOn(true);
    EXPECT_EQ(lines("log error").size(), 1u);

    // The same press again fails the same way while the fault lasts ...
    press();
    EXPECT_EQ(lines("log error").size(), 2u);
    EXPECT_EQ(count(kClick), 0u);

    // ... and, once the folder takes writes, writes the marker once and goes to the cover.
    GetParam().mend(folder);
    press();
    EXPECT_EQ(contents(marker), "1");
    EXPECT_THAT(lines("file append"), ElementsAre("file append visto.txt 1"));
    EXPECT_EQ(count(kClick), 1u);
    tick(0.15);
    tick();
    EXPECT_EQ(scene(), "Portada");
    EXPECT_EQ(lines("log error").size(), 2u);

    // The next launch finds the marker and skips the intro.
    open("Intro");
    tick();
    EXPECT_EQ(scene(), "Portada");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PersistentDataDrill,
    ::testing::Values(FolderFault{"FolderIsAFile",
                                  [](const std::filesystem::path& data) {
                                      const std::filesystem::path folder = data / "archivo";
                                      std::ofstream(folder) << "not a folder";
                                      return folder;
                                  },
                                  [](const std::filesystem::path& folder) {
                                      std::filesystem::remove(folder);
                                      std::filesystem::create_directory(folder);
                                  },
                                  "Not a directory"},
                      FolderFault{"DiskFull",
                                  [](const std::filesystem::path& data) {
                                      std::filesystem::create_symlink("/dev/full",
                                                                      data / "visto.txt");
                                      return data;
                                  },
                                  [](const std::filesystem::path& folder) {
                                      std::filesystem::remove(folder / "visto.txt");
                                  },
                                  "No space left on device"}),
    [](const ::testing::TestParamInfo<FolderFault>& info) { return std::string(info.param.name); });

} // namespace
} // namespace aula::test
