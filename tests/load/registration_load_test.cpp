// Fifty registrations in flight at once against a real HTTPS server on 127.0.0.1: every address
// must reach the server once, and every request must end in exactly one outcome for the learner
// (its log line and its alert), whether the server takes it or refuses it.
#include "platform/scene/scene.h"
#include "platform/services/alerts.h"
#include "platform/services/device.h"
#include "platform/services/http.h"
#include "platform/ui/ui.h"
#include "registration/enviar_correo.h"
#include "support/https_server.h"
#include "support/probe.h"
#include "support/registration_form.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace aula::test {
namespace {

using ::testing::SizeIs;
using namespace std::chrono_literals;

constexpr int kRegistrations = 50;

struct LoadCase {
    const char* name;
    int status;          // what the server answers every POST with
    const char* outcome; // the start of the log line each request ends in
    const char* alert;   // the message of the alert each request ends in
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistrationLoadTest : public EngineTest, public ::testing::WithParamInterface<LoadCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Registro"});
        assets_.write("scenes/Registro.json", registrationFormScene());
        start();
        open("Registro");
        tick();
        engine().service<Device>().setOnlineOverride(true);
        HttpSettings& s = engine().service<Http>().settings();
        s.caFile = ca_.writePem(assets_.root() / "ca.pem").string();
        s.registrationHost = server_.host();
        // The test server has a worker for each request in flight; the bound keeps a test that
        // goes wrong short.
        s.connectTimeout = 10s;
        s.totalTimeout = 20s;
    }
    // The engine goes before the server, so that the client's open connections close first.
    void TearDown() override { runtime_.reset(); }

    std::size_t countStarting(const std::string& start) {
        std::size_t n = 0;
        for (const auto& l : engine().transcript().lines())
            n += l.body.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }

    TestCa ca_{"aula load test CA"};
    HttpsServer server_{ca_};
};

TEST_P(RegistrationLoadTest, FiftyAtOnceEachReachTheServerAndEndInOneOutcome) {
    server_.answer({GetParam().status, "", false});
    InputField& field = *engine().activeScene().find("Correo")->getComponent<InputField>();
    Component* form = engine().activeScene().find("Enviar")->getComponent<enviar_correo>();
    // Every send runs before any frame, so all fifty are in flight together.
    for (int i = 0; i < kRegistrations; ++i) {
        field.setText("alumna" + std::to_string(i) + "@dominio.cl");
        engine().call(*form, *form->type().findOperation("enviaCorreo"));
    }
    ASSERT_EQ(engine().service<Http>().inFlight(), static_cast<std::size_t>(kRegistrations));

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (engine().service<Http>().inFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
        engine().service<Http>().waitForActivity(20ms);
        tick();
    }
    ASSERT_EQ(engine().service<Http>().inFlight(), 0u) << "a request never finished";
    // The routines waiting for the last answers resume at the timers step of the next frame.
    tick();

    // Every address reached the server exactly once.
    std::multiset<std::string> bodies;
    for (const RecordedRequest& r : server_.requests())
        bodies.insert(r.body);
    for (int i = 0; i < kRegistrations; ++i)
        EXPECT_EQ(
            bodies.count("correo=alumna" + std::to_string(i) + "%40dominio.cl&id_aplicacion=8"), 1u)
            << "address " << i << " reached the server once";
    EXPECT_EQ(countStarting("http request POST "), static_cast<std::size_t>(kRegistrations));
    // Exactly one outcome each, and the one the server's answer says for each body it received.
    const std::size_t ok = countStarting("log info WebRequest POST ");
    const std::size_t failed = countStarting("log info WWW Error: ");
    EXPECT_EQ(ok + failed, static_cast<std::size_t>(kRegistrations));
    EXPECT_EQ(countStarting(GetParam().outcome), bodies.size())
        << "each body the server received ends in its answer's outcome";
    EXPECT_EQ(
        countStarting("alert show title=\"Tolvane\" message=\"Correo enviado exitosamente!!\""),
        ok);
    EXPECT_EQ(
        countStarting("alert show title=\"Tolvane\" message=\"No se pudo enviar el correo!!\""),
        failed);
    EXPECT_EQ(engine().service<Alerts>().shown().size(), static_cast<std::size_t>(kRegistrations));
    EXPECT_EQ(engine().scheduler().liveRoutines(), 0u) << "every waiting routine has ended";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RegistrationLoadTest,
    ::testing::Values(LoadCase{"accepted", 200, "log info WebRequest POST ",
                               "Correo enviado exitosamente!!"},
                      LoadCase{"refused", 500, "log info WWW Error: 500 Internal Server Error",
                               "No se pudo enviar el correo!!"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace aula::test
