// Drill: the registration server fails in each way it can, one after another with the app
// running: nothing listens, it answers after the client has given up, it answers 500, or its
// certificate comes from a CA the app does not trust or names another host. Each time the learner
// is told the address was not sent (never that it was), one error line names the address (and so
// the host) and the reason, and once the learner has closed the alert the form sends again with
// the next click, which reaches the server when it is back.
//
// The failures themselves, one request each, are tested in tests/platform/services/http_test.cpp
// and tests/registration/enviar_correo_test.cpp; this drill is the recovery after them.
#include "platform/scene/scene.h"
#include "platform/services/alerts.h"
#include "platform/services/device.h"
#include "platform/services/http.h"
#include "platform/ui/ui_input_field.h"
#include "registration/enviar_correo.h"
#include "support/https_server.h"
#include "support/probe.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::chrono_literals;

const std::string kSent =
    R"(alert show title="Tolvane" message="Correo enviado exitosamente!!" positive="Ok")";
const std::string kNotSent =
    R"(alert show title="Tolvane" message="No se pudo enviar el correo!!" positive="Cerrar")";
const std::string kPath = "/correo/prueba_tolvane.php";

// On 800 x 480: the field Correo and the button Enviar, whose click runs enviaCorreo.
constexpr const char* kForm = R"({"objects": [
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "correo", "name": "Correo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "offsetMin": [100, 120], "offsetMax": [500, 180]}},
      {"type": "Image"}, {"type": "InputField"}]},
    {"id": "enviar", "name": "Enviar", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "offsetMin": [100, 320], "offsetMax": [300, 380]}},
      {"type": "Image"},
      {"type": "enviar_correo", "fields": {"correo": "correo"}},
      {"type": "Button", "fields": {"onClick": [
        {"object": "enviar", "component": "enviar_correo", "operation": "enviaCorreo"}]}}]}]}]})";

class RegistrationDrill;

struct ServerFault {
    const char* name;
    // The fault, made on the drill's objects; `mend` puts the good server back.
    std::function<void(RegistrationDrill&)> make;
    std::function<void(RegistrationDrill&)> mend;
    // What the error line gives as the reason.
    const char* reason;
    friend void PrintTo(const ServerFault& f, std::ostream* os) { *os << f.name; }
};

class RegistrationDrill : public EngineTest, public ::testing::WithParamInterface<ServerFault> {
public:
    HttpSettings& settings() { return engine().service<Http>().settings(); }

    TestCa ca_{"aula test CA"};
    TestCa otherCa_{"someone else's CA"};
    HttpsServer server_{ca_};
    // A server whose CA the app does not trust, and a trusted one certified for another name.
    HttpsServer stranger_{otherCa_};
    HttpsServer misnamed_{ca_, "DNS:otro.example"};
    ClosedPort closed_;

protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Registro"});
        assets_.write("scenes/Registro.json", kForm);
        start();
        open("Registro");
        tick();
        engine().service<Device>().setOnlineOverride(true);
        settings().caFile = ca_.writePem(assets_.root() / "ca.pem").string();
        settings().registrationHost = server_.host();
        settings().connectTimeout = 5s;
        settings().totalTimeout = 5s;
        engine().activeScene().find("Correo")->getComponent<InputField>()->setText(
            "usuario@dominio.cl");
    }
    // The engine goes before the servers, so that the client's connections close first.
    void TearDown() override { runtime_.reset(); }

    void clickAt(Vec2 at) {
        engine().ui().queue({PointerPhase::Down, at});
        engine().ui().queue({PointerPhase::Up, at});
        tick();
    }
    void clickSend() { clickAt({200.0f, 130.0f}); }
    // Closes the alert on top by clicking its one button, as the learner does.
    void closeAlert() {
        const Alert* alert = engine().service<Alerts>().top();
        ASSERT_NE(alert, nullptr) << "no alert is shown";
        const Alerts::Layout layout = engine().service<Alerts>().layout(*alert);
        ASSERT_THAT(layout.buttons, SizeIs(1));
        const Rect r = layout.buttons[0].rect;
        clickAt({r.x + r.width / 2.0f, r.y + r.height / 2.0f});
        EXPECT_EQ(engine().service<Alerts>().top(), nullptr) << "the alert closes";
    }
    // Runs frames until no request is in flight. The bound is a safety net, not a measure.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (engine().service<Http>().inFlight() > 0 &&
               std::chrono::steady_clock::now() < deadline) {
            engine().service<Http>().waitForActivity(20ms);
            tick();
        }
        ASSERT_EQ(engine().service<Http>().inFlight(), 0u) << "a request never finished";
        tick(); // the waiting routine resumes in the timers step after the request is done
    }
};

TEST_P(RegistrationDrill, TheLearnerIsToldItFailedAndTheNextClickSendsAgain) {
    GetParam().make(*this);
    const std::string url = "https://" + settings().registrationHost + kPath;
    clickSend();
    settle();
    EXPECT_THAT(lines("alert show"), ElementsAre(kNotSent)) << "never that it was sent";
    EXPECT_THAT(lines("log error"),
                ElementsAre(AllOf(HasSubstr("log error enviar_correo.WaitForRequest: WebRequest "
                                            "POST " +
                                            url + ": failed: "),
                                  HasSubstr(GetParam().reason))));
    EXPECT_THAT(lines("device vibrate"), ElementsAre("device vibrate 1000"));
    closeAlert();

    GetParam().mend(*this);
    const std::size_t before = server_.requests().size();
    clickSend();
    settle();
    EXPECT_THAT(lines("http request POST "), SizeIs(2)) << "the second click sends again";
    ASSERT_THAT(server_.requests(), SizeIs(before + 1));
    EXPECT_EQ(server_.requests().back().body, "correo=usuario%40dominio.cl&id_aplicacion=8");
    EXPECT_THAT(lines("alert show"), ElementsAre(kNotSent, kSent));
    EXPECT_THAT(lines("log error"), SizeIs(1)) << "the good answer adds no error";
    closeAlert();
    EXPECT_THAT(stranger_.requests(), IsEmpty()) << "an untrusted server gets no form";
    EXPECT_THAT(misnamed_.requests(), IsEmpty()) << "nor does a server of another name";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RegistrationDrill,
    ::testing::Values(
        ServerFault{"Down",
                    [](RegistrationDrill& d) { d.settings().registrationHost = d.closed_.host(); },
                    [](RegistrationDrill& d) { d.settings().registrationHost = d.server_.host(); },
                    "Failed to connect to 127.0.0.1"},
        // The client's whole-request limit is 30 s by default and a setting; the drill makes it
        // short rather than keep the server waiting that long.
        ServerFault{"Slow",
                    [](RegistrationDrill& d) {
                        d.server_.answer({200, "", true});
                        d.settings().totalTimeout = 300ms;
                    },
                    [](RegistrationDrill& d) {
                        d.server_.release();
                        d.server_.answer({200, "", false});
                        d.settings().totalTimeout = 5s;
                    },
                    "timed out"},
        ServerFault{"Answers500",
                    [](RegistrationDrill& d) {
                        d.server_.answer({500, "", false});
                    },
                    [](RegistrationDrill& d) {
                        d.server_.answer({200, "", false});
                    },
                    "500 Internal Server Error"},
        ServerFault{
            "CertificateFromAnotherCa",
            [](RegistrationDrill& d) { d.settings().registrationHost = d.stranger_.host(); },
            [](RegistrationDrill& d) { d.settings().registrationHost = d.server_.host(); },
            "unable to get local issuer certificate"},
        ServerFault{
            "CertificateForAnotherHost",
            [](RegistrationDrill& d) { d.settings().registrationHost = d.misnamed_.host(); },
            [](RegistrationDrill& d) { d.settings().registrationHost = d.server_.host(); },
            "no alternative certificate subject name matches"}),
    [](const ::testing::TestParamInfo<ServerFault>& info) { return std::string(info.param.name); });

} // namespace
} // namespace aula::test
