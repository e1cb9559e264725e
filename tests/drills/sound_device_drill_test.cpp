// Drill: OpenAL finds no sound device at all, because the only driver it is told to use does not
// exist. The app says so in one error line and runs silent: scenes with clips load, their sources
// play as far as the engine is concerned, and a button's click still waits for its clip's length
// before it changes scene, since the length comes from the file, not from the device.
//
// OpenAL Soft reads ALSOFT_DRIVERS once per process, when it is first used, and the other desktop
// tests in this binary use its null driver. The drill therefore runs in a process of its own: a
// death test in the "threadsafe" style starts this binary again for this test alone, where the
// variable is set before OpenAL is first touched. The child reports what it found on stderr and
// exits 0 only when every check held. (tests/backends/desktop/sound/openal_output_test.cpp covers a
// device name that does not exist, in this process.)
#include "backends/desktop/desktop_fixture.h"
#include "backends/desktop/sound/openal_output.h"
#include "navigation/navigation_fixture.h"
#include "platform/scene/scene.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace aula::test {
namespace {

class SoundDeviceDrill : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        writeWav(assets_.root() / "audio/clic.wav", 22050);  // 0.5 s
        writeWav(assets_.root() / "audio/fondo.wav", 44100); // 1 s
        assets_.build({"Sonido", "Otra"});
        assets_.write("scenes/Sonido.json", R"({"objects": [
            {"id": "f", "name": "Fuente", "components": [{"type": "AudioSource",
                "fields": {"clip": "audio/fondo.wav", "playOnAwake": true}}]},
            {"id": "s", "name": "Clic", "components": [{"type": "AudioSource"}]},
            {"id": "b", "name": "Boton", "components": [{"type": "Cargar_Escena",
                "fields": {"escena": "Otra", "fuente": "s", "miAudio": "audio/clic.wav"}}]}
        ]})");
        assets_.write("scenes/Otra.json", R"({"objects": [
            {"id": "f", "name": "Musica", "components": [{"type": "AudioSource",
                "fields": {"clip": "audio/fondo.wav", "playOnAwake": true, "loop": true}}]}
        ]})");
    }

    // The drill itself, run in the child process: the failures it finds, one a line.
    std::string runSilent() {
        std::ostringstream failures;
        auto check = [&failures](bool ok, const std::string& what) {
            if (!ok)
                failures << what << "\n";
        };
        ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        start();
        check(host_->sound() != nullptr && !host_->sound()->open(), "the output is not silent");
        open("Sonido");
        frame();
        check(lines("audio play Fuente audio/fondo.wav").size() == 1,
              "the scene's clip did not play");

        Component* button = engine().activeScene().find("Boton")->getComponent(
            *engine().types().find("Cargar_Escena"));
        engine().call(*button, *button->type().findOperation("cargar"));
        check(lines("audio play Clic audio/clic.wav").size() == 1, "the click did not play");
        for (int i = 0; i < 27; ++i) // 0.45 s: short of the click
            frame();
        check(engine().scenes().activeSceneName() == "Sonido", "the click's wait was cut short");
        for (int i = 0; i < 6; ++i) // 0.55 s: past it
            frame();
        check(engine().scenes().activeSceneName() == "Otra", "the button never changed scene");
        check(lines("audio play Musica audio/fondo.wav").size() == 1,
              "the next scene's clip did not play");
        for (int i = 0; i < 10; ++i)
            frame();

        const std::vector<std::string> errors = lines("log error");
        check(errors.size() == 1 && errors[0] == "log error OpenAlOutput: no OpenAL device can be "
                                                 "opened; the app goes on without sound",
              "expected one error line for the missing device");
        if (failures.tellp() > 0)
            for (const std::string& e : errors)
                failures << "  " << e << "\n";
        return failures.str();
    }
};

TEST_F(SoundDeviceDrill, WithNoSoundDriverTheAppRunsSilentAfterOneErrorLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failures = runSilent();
            std::fputs(failures.empty() ? "silent and well\n" : failures.c_str(), stderr);
            std::fflush(stderr);
            // Quick exit: the child's job is done, and its engine and window need not be torn
            // down for the parent to read the verdict.
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "silent and well");
}

} // namespace
} // namespace aula::test
