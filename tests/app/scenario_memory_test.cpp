// A long scenario holds only the transcript lines its commands can still look at: the lines before
// the cursor are forgotten after each command, while the transcript file gets every line, and
// expectations, failure reports and `wait-requests` read as they would with every line held.
#include "app/scenario.h"
#include "platform/services/http.h"
#include "support/https_server.h"
#include "support/probe.h"
#include "support/registration_form.h"
#include "support/scenario_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace aula::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Writes "log info latido N" on its Nth frame, and notes the most transcript lines held at any
// frame, which is what the run costs in memory.
class Latido : public Component {
public:
    static constexpr std::string_view kTypeName = "Latido";
    static void describe(TypeBuilder<Latido>&) {}
    void update() override {
        engine().log().info("latido " + std::to_string(++beats));
        mostHeld = std::max(mostHeld, engine().transcript().lines().size());
    }
    inline static std::size_t beats = 0;
    inline static std::size_t mostHeld = 0;
};

void registerLatido(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<Latido>();
}

class ScenarioMemoryTest : public ScenarioFixture {
protected:
    void SetUp() override {
        Latido::beats = 0;
        Latido::mostHeld = 0;
        assets_.build({"Sala"});
        assets_.write("scenes/Sala.json", R"({"objects": [
            {"id": "latido", "components": [{"type": "Latido"}]},
            {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]}]})");
        startRunner(&registerLatido);
    }

    // `rounds` rounds of ten frames, each checked by its last beat; a `mark` every hundred.
    static std::string longScript(int rounds) {
        std::string script = "frame-time 0.02\nopen Sala\n";
        int beat = 0;
        for (int i = 1; i <= rounds; ++i) {
            beat += 10;
            script += "frames 10\nexpect log info latido " + std::to_string(beat) + "\n";
            if (i % 100 == 0) {
                beat += 3;
                script += "frames 3\nmark\n";
            }
        }
        return script;
    }

    std::vector<std::string> fileLines(const std::filesystem::path& file) const {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

TEST_F(ScenarioMemoryTest, ALongRunHoldsFewLinesWhileTheFileGetsThemAll) {
    const std::filesystem::path file = assets_.root() / "transcript.txt";
    ASSERT_TRUE(engine().transcript().openFile(file.string()));
    const int rounds = 2000;
    ASSERT_EQ(run(longScript(rounds)), 0) << out_.str();
    ASSERT_TRUE(engine().transcript().closeFile()) << engine().transcript().fileError();

    const std::size_t beats = 10 * rounds + 3 * (rounds / 100);
    EXPECT_EQ(Latido::beats, beats);
    // At most a batch of seen lines and a round's beats, not the twenty thousand before.
    const std::size_t bound = ScenarioRunner::kForgetBatch + 20;
    EXPECT_LE(Latido::mostHeld, bound);
    EXPECT_LE(engine().transcript().lines().size(), bound);
    EXPECT_GT(engine().transcript().forgotten(), beats - bound);

    const std::vector<std::string> written = fileLines(file);
    EXPECT_EQ(written.size(), engine().transcript().recorded());
    std::size_t beat = 0;
    for (const std::string& line : written)
        if (line.find("] log info latido ") != std::string::npos) {
            EXPECT_THAT(line, HasSubstr("] log info latido " + std::to_string(++beat)));
        }
    EXPECT_EQ(beat, beats) << "every beat reached the file, in order";
    std::ostringstream last;
    last << "[" << beats << " " << std::fixed << std::setprecision(4)
         << 0.02 * static_cast<double>(beats) << "] log info latido " << beats;
    EXPECT_EQ(written.back(), last.str()) << "the frame heads are those of the recording";
}

// After thousands of forgotten lines the report of a failure shows the same lines, with their
// frame heads, and the same count of earlier lines, as a short run does.
TEST_F(ScenarioMemoryTest, AFailureAfterALongRunReportsAsAShortOneDoes) {
    std::string script = longScript(500);
    for (int i = 1; i <= 14; ++i)
        script += "call p Probe nada" + std::to_string(i) + "\n";
    script += "expect nunca\n";
    const int failing = static_cast<int>(std::count(script.begin(), script.end(), '\n'));
    ASSERT_EQ(run(script), 1);
    const std::string head = "[5015 100.3000] log error Probe.call: no operation named ";
    EXPECT_THAT(out_.str(),
                HasSubstr("prueba:" + std::to_string(failing) +
                          ": expect: expected a transcript line \"nunca\"; the lines since the "
                          "last match are:\n  ... 2 earlier lines\n  " +
                          head + "\"nada3\" on Probe\n"));
    EXPECT_THAT(out_.str(), HasSubstr("the engine's errors since the last match:\n  " + head +
                                      "\"nada1\" on Probe\n  " + head + "\"nada2\" on Probe\n"));
    EXPECT_THAT(out_.str(), Not(HasSubstr("latido")));
}

// Lines after the cursor are what later expectations look at, so none of them is forgotten
// however many there are; `expect-not` sees them all.
TEST_F(ScenarioMemoryTest, LinesAfterTheCursorAreKept) {
    EXPECT_EQ(run("open Sala\nframes 600\nexpect-not nunca\nexpect log info latido 1\n"
                  "expect log info latido 600\n"),
              0)
        << out_.str();
    EXPECT_GE(Latido::mostHeld, 600u);

    EXPECT_EQ(run("mark\nframes 300\nexpect-not log info latido 900\n"), 1);
    EXPECT_THAT(out_.str(), HasSubstr("found: [900 "));
}

// `wait-requests` names every request still in flight, so the line of one the cursor has passed
// is kept until the request is answered.

class ScenarioMemoryRequestsTest : public ScenarioFixture {
protected:
    void SetUp() override {
        assets_.build({"Registro"});
        assets_.write(
            "scenes/Registro.json",
            registrationFormScene({}, R"({"id": "latido", "components": [{"type": "Latido"}]})"));
        startRunner(&registerLatido);
        HttpSettings& s = engine().service<Http>().settings();
        s.caFile = ca_.writePem(assets_.root() / "ca.pem").string();
        s.registrationHost = server_.host();
        s.connectTimeout = 5s;
        s.totalTimeout = 5s;
    }
    void TearDown() override {
        server_.release();
        runner_.reset();
        runtime_.reset();
    }

    TestCa ca_{"aula scenario memory test CA"};
    HttpsServer server_{ca_};
};

TEST_F(ScenarioMemoryRequestsTest, ARequestInFlightKeepsItsLineForWaitRequests) {
    HttpsServer::Answer held;
    held.hold = true;
    server_.answer(held);
    const std::string url = "https://" + server_.host() + "/correo/prueba_tolvane.php";
    EXPECT_EQ(run("open Registro\nonline yes\ntype Correo alumna@aula.cl\nclick Enviar\n"
                  "expect-contains http request POST\nframes 3000\nmark\nwait-requests 0.2\n"),
              1);
    EXPECT_EQ(out_.str(), "prueba:8: wait-requests: 1 web request is still in flight after 0.2 s: "
                          "POST " +
                              url + "\n");
    EXPECT_GE(engine().transcript().lines().size(), 3000u) << "held from the request on";
}

} // namespace
} // namespace aula::test
