// wait-requests: the engine ticks on the real clock until the web requests in flight are
// answered, so that the routine waiting on the answer resumes; past its seconds it fails naming
// what is still in flight. Run against a real HTTPS server on 127.0.0.1.
#include "app/scenario.h"
#include "platform/services/http.h"
#include "support/https_server.h"
#include "support/probe.h"
#include "support/registration_form.h"
#include "support/scenario_fixture.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// Runs the registration form's script against a local HTTPS server and checks how `wait-requests`
// ends: with the answer, at its time limit, at once, or with a usage error. The fixture points the
// engine's Http service at the server before any script runs. A click on Enviar starts the
// request, and the wait then ticks the engine while the server answers or holds back. Tests read
// the result from the transcript, the runner's output, the server's record and the in-flight
// count.
constexpr const char* kSend = "open Registro\n"
                              "online yes\n"
                              "type Correo alumna@aula.cl\n"
                              "click Enviar\n";

class ScenarioRequestsTest : public ScenarioFixture {
protected:
    void SetUp() override {
        assets_.build({"Registro"});
        assets_.write("scenes/Registro.json", registrationFormScene());
        startRunner();
        // The settings belong to the engine's service, so they can be set only after startRunner.
        // The client needs the test CA's file to accept the server's certificate.
        HttpSettings& s = engine().service<Http>().settings();
        s.caFile = ca_.writePem(assets_.root() / "ca.pem").string();
        s.registrationHost = server_.host();
        s.connectTimeout = 5s;
        s.totalTimeout = 5s;
    }
    // The engine goes before the server, so that the client's connections close first.
    void TearDown() override {
        // server_ is a member of this class and the runtime is inherited, so C++ would destroy the
        // server first; the resets turn that round. The runner goes before the runtime it works
        // on.
        server_.release();
        runner_.reset();
        runtime_.reset();
    }
    std::string url() const { return "https://" + server_.host() + "/correo/prueba_tolvane.php"; }

    // Declared before server_, which is built from it: members are made in the order they are
    // declared.
    TestCa ca_{"aula scenario test CA"};
    HttpsServer server_{ca_};
};

// `expect-not http done` shows that the click only starts the request. The alert after the wait
// shows that the waiting routine has resumed by the time the command returns.
TEST_F(ScenarioRequestsTest, WaitRequestsTicksUntilTheAnswerHasBeenHeard) {
    ASSERT_TRUE(server_.running());
    const int code = run(std::string(kSend) +
                         "expect-not http done\n"
                         "wait-requests 10\n"
                         "expect http done POST " +
                         url() +
                         " status=200\n"
                         "expect alert show title=\"Tolvane\" message=\"Correo enviado "
                         "exitosamente!!\" positive=\"Ok\"\n");
    ASSERT_EQ(code, 0) << out_.str();
    EXPECT_EQ(engine().service<Http>().inFlight(), 0u);
    ASSERT_THAT(server_.requests(), SizeIs(1));
    EXPECT_EQ(server_.requests()[0].body, "correo=alumna%40aula.cl&id_aplicacion=8");
}

TEST_F(ScenarioRequestsTest, WaitRequestsFailsNamingWhatIsStillInFlight) {
    HttpsServer::Answer held;
    held.hold = true;
    server_.answer(held);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(run(std::string(kSend) + "wait-requests 0.3\nexpect never reached\n"), 1);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(out_.str(), "prueba:5: wait-requests: 1 web request is still in flight after 0.3 s: "
                          "POST " +
                              url() + "\n");
    // It waited on the real clock, about the time it was given, ticking as it went.
    EXPECT_GE(waited, 300ms);
    // 5 s is also the client's own total timeout; past it the request could have ended by itself.
    EXPECT_LT(waited, 5s);
    EXPECT_GT(engine().time().frameCount, 4u);
    // Giving up does not cancel the request.
    EXPECT_EQ(engine().service<Http>().inFlight(), 1u);
}

TEST_F(ScenarioRequestsTest, WithNothingInFlightWaitRequestsRunsNoFrame) {
    ASSERT_EQ(run("open Registro\nframes 3\nwait-requests 1\n"), 0) << out_.str();
    EXPECT_EQ(engine().time().frameCount, 3u);
}

TEST_F(ScenarioRequestsTest, ABadWaitIsAUsageError) {
    const std::pair<std::string, std::string> cases[] = {
        {"wait-requests", "wait-requests: usage: wait-requests SECONDS"},
        {"wait-requests 1 2", "wait-requests: usage: wait-requests SECONDS"},
        {"wait-requests 0",
         "wait-requests: expected a number of seconds above 0 and at most 600, found \"0\""},
        {"wait-requests 601",
         "wait-requests: expected a number of seconds above 0 and at most 600, found \"601\""},
        {"wait-requests nan",
         "wait-requests: expected a number of seconds above 0 and at most 600, found \"nan\""},
        {"wait-requests 2s",
         "wait-requests: expected a number of seconds above 0 and at most 600, found \"2s\""},
    };
    for (const auto& [line, message] : cases) {
        // All cases share one runner, so the last report is cleared by hand. No scene is open: the
        // argument is checked without one.
        out_.str("");
        EXPECT_EQ(run(line + "\n"), 1) << line;
        EXPECT_EQ(out_.str(), "prueba:1: " + message + "\n") << line;
    }
}

} // namespace
} // namespace aula::test
