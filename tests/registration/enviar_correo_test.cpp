// The registration form end to end: the checks and their alerts, and the request against a real
// HTTPS server on 127.0.0.1 whose CA is made for the test. The learner hears that the address was
// sent only once the server has answered without an error.
#include "platform/scene/scene.h"
#include "platform/services/alerts.h"
#include "platform/services/device.h"
#include "platform/services/http.h"
#include "platform/ui/ui.h"
#include "registration/enviar_correo.h"
#include "support/https_server.h"
#include "support/probe.h"
#include "support/registration_form.h"

#include <algorithm>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// The form, and Suelto: an enviar_correo with no field set.
constexpr const char* kSuelto =
    R"(    {"id": "suelto", "name": "Suelto", "components": [{"type": "enviar_correo"}]})";

// The tests compare these five lines whole against the transcript, so a changed title, wording or
// button label in the form must be changed here too. The success alert closes with "Ok", the four
// failures with "Cerrar".
const std::string kOk =
    R"(alert show title="Tolvane" message="Correo enviado exitosamente!!" positive="Ok")";
const std::string kNotSent =
    R"(alert show title="Tolvane" message="No se pudo enviar el correo!!" positive="Cerrar")";
const std::string kOffline =
    R"(alert show title="Tolvane" message="No esta conectado a internet!!" positive="Cerrar")";
// An empty field has its own message. Text that is present but does not match the pattern, even
// three spaces, gets kInvalid.
const std::string kEmpty =
    R"(alert show title="Tolvane" message="Ingrese un correo!!" positive="Cerrar")";
const std::string kInvalid =
    R"(alert show title="Tolvane" message="Correo no es valido!!" positive="Cerrar")";

// Starts the engine on the form's scene and aims its HTTP client at server_. Derived fixtures
// change the settings after SetUp and before the press.
class EnviarCorreoTest : public EngineTest {
protected:
    // The scene files must exist before the engine starts and opens one. The service settings come
    // last, because they are made on the running engine.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Registro", "Otra"});
        assets_.write("scenes/Registro.json", registrationFormScene(kSuelto));
        assets_.write("scenes/Otra.json", R"({"objects": []})");
        start();
        open("Registro");
        tick();
        // Fixes the connectivity answer, so the result does not depend on the network of the
        // machine that runs the tests.
        engine().service<Device>().setOnlineOverride(true);
        HttpSettings& s = engine().service<Http>().settings();
        // server_ is built from ca_, so the client has to be given this CA. Without it the TLS
        // check would fail, as in the untrusted-certificate case.
        s.caFile = ca_.writePem(assets_.root() / "ca.pem").string();
        s.registrationHost = server_.host();
        // Both limits lie well under the 20 s bound in settle(), so a stuck request ends as a
        // timeout the form can report.
        s.connectTimeout = 5s;
        s.totalTimeout = 5s;
    }

    // The engine goes before the server, so that the client's open connections close and the
    // server's workers need not wait for them.
    void TearDown() override { runtime_.reset(); }

    // Looks the field up in the active scene without a null check, so it may be called only while
    // Registro is open.
    InputField& field() {
        return *engine().activeScene().find("Correo")->getComponent<InputField>();
    }
    // Uses the same host() value that SetUp gives to registrationHost, so it equals the address
    // the form builds until a test changes that setting.
    std::string endpoint() const {
        return "https://" + server_.host() + "/correo/prueba_tolvane.php";
    }

    // Runs the send action as the button's binding does, without a frame: presses in a row that
    // an alert shown in between would otherwise block.
    void send() {
        // Both lookups are dereferenced unchecked. TheEditorSeesTheFieldAndTheOperations covers
        // the operation's name.
        Component* form = engine().activeScene().find("Enviar")->getComponent<enviar_correo>();
        engine().call(*form, *form->type().findOperation("enviaCorreo"));
    }
    // Clicks the send button as the learner does, in one frame.
    void press() {
        // The point must lie on the send button of the scene from registrationFormScene(). If the
        // button moves there, both lines must follow.
        engine().ui().queue({PointerPhase::Down, {200.0f, 350.0f}});
        engine().ui().queue({PointerPhase::Up, {200.0f, 350.0f}});
        tick();
    }
    // Runs frames until no request is in flight, waiting on the network between them. The bound
    // is a safety net, never a measure of speed. Returns the frames run.
    int settle() {
        // A steady clock, so that a change of the system time can neither shorten nor stretch the
        // bound.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        int frames = 0;
        while (engine().service<Http>().inFlight() > 0 &&
               std::chrono::steady_clock::now() < deadline) {
            engine().service<Http>().waitForActivity(20ms);
            tick();
            ++frames;
        }
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(engine().service<Http>().inFlight(), 0u) << "a request never finished";
        return frames;
    }
    std::vector<std::string> alertsShown() { return lines("alert show"); }

    // The order of these two matters: server_ takes ca_ in its constructor, and members are built
    // in the order of declaration and destroyed in reverse.
    TestCa ca_{"aula test CA"};
    HttpsServer server_{ca_};
};

TEST_F(EnviarCorreoTest, AValidPressSendsOnePostWithTheFormAndItsHeaders) {
    // The literal is split because a hex escape takes in every hex digit that follows, so
    // "\xb1and" would read the a as part of the escape. The bytes are ñ and ú in UTF-8.
    field().setText("\xc3\xb1"
                    "and\xc3\xba.x-1@dominio.cl");
    press();
    settle();

    // The bytes outside ASCII and the at sign become lower-case escapes (ñ is %c3%b1, @ is %40),
    // while the dot and the hyphen stay as they are.
    const std::string body = "correo=%c3%b1and%c3%ba.x-1%40dominio.cl&id_aplicacion=8";
    const auto received = server_.requests();
    ASSERT_THAT(received, SizeIs(1));
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/correo/prueba_tolvane.php");
    EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The length is that of the encoded body, here 55 bytes, and not that of the 22-byte address
    // in it.
    EXPECT_EQ(received[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_FALSE(received[0].has("Transfer-Encoding"));
    EXPECT_EQ(received[0].body, body);
    EXPECT_THAT(lines("log info " + endpoint()), SizeIs(1)) << "the endpoint is logged";
}

TEST_F(EnviarCorreoTest, TheBodyEndsWithTheApplicationNumberWhateverTheAddress) {
    // The last address passes the check because $ also matches before one final line feed. The
    // line feed is not trimmed but travels as %0a.
    const std::pair<const char*, const char*> cases[] = {
        {"a@dominio.cl", "correo=a%40dominio.cl&id_aplicacion=8"},
        {"x-y.z@255.255.255.255", "correo=x-y.z%40255.255.255.255&id_aplicacion=8"},
        {"usuario@dominio.cl\n", "correo=usuario%40dominio.cl%0a&id_aplicacion=8"},
    };
    for (const auto& [address, body] : cases) {
        field().setText(address);
        send();
    }
    settle();
    const auto received = server_.requests();
    ASSERT_THAT(received, SizeIs(3));
    std::vector<std::string> bodies;
    for (const auto& r : received)
        bodies.push_back(r.body);
    std::vector<std::string> expected;
    for (const auto& [address, body] : cases)
        expected.push_back(body);
    // The three requests are started without a frame in between and may be in flight together, so
    // the order in which they reach the server is not fixed.
    EXPECT_THAT(bodies, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(EnviarCorreoTest, SuccessIsShownOnlyOnceTheServerHasAnswered) {
    field().setText("usuario@dominio.cl");
    press();
    EXPECT_THAT(alertsShown(), IsEmpty()) << "no alert before the server has answered";
    // Shows that the request had already gone out, so the missing alert above means waiting and
    // not a press that did nothing.
    EXPECT_THAT(lines("http request POST " + endpoint()), SizeIs(1));

    settle();
    EXPECT_THAT(alertsShown(), ElementsAre(kOk));
    EXPECT_THAT(lines("WWW Error"), IsEmpty());
    // Vibration belongs to the failures, where each alert comes with "device vibrate 1000".
    EXPECT_THAT(lines("device vibrate"), IsEmpty());
    EXPECT_THAT(lines("log info WebRequest POST " + endpoint() + ": 200 OK"), SizeIs(1));
    EXPECT_THAT(lines("log error"), IsEmpty());
}

// A status for the server to answer with, and the text the form must log after "WWW Error: ".
struct ServerErrorCase {
    int status;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ServerErrorCase& c, std::ostream* os) {
    *os << c.status;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from EngineTest.
class EnviarCorreoServerErrorTest : public EnviarCorreoTest,
                                    public ::testing::WithParamInterface<ServerErrorCase> {};

TEST_P(EnviarCorreoServerErrorTest, IsLoggedAndTheLearnerToldItWasNotSent) {
    // Set before the press, so that the answer is in place when the request arrives. The empty
    // string is the redirect target, which these statuses do not need.
    server_.answer({GetParam().status, "", false});
    field().setText("usuario@dominio.cl");
    press();
    settle();
    // The whole line is compared: for 404 it is "log info WWW Error: 404 Not Found". The form logs
    // this at info level, so a search for "log error" would not find it.
    EXPECT_THAT(lines("log info WWW Error"),
                ElementsAre(std::string("log info WWW Error: ") + GetParam().error));
    EXPECT_THAT(alertsShown(), ElementsAre(kNotSent));
    EXPECT_THAT(lines("device vibrate"), ElementsAre("device vibrate 1000"));
}

INSTANTIATE_TEST_SUITE_P(Statuses, EnviarCorreoServerErrorTest,
                         ::testing::Values(ServerErrorCase{404, "404 Not Found"},
                                           ServerErrorCase{400, "400 Bad Request"},
                                           ServerErrorCase{500, "500 Internal Server Error"}));

// The name selects the setup in aim() and also becomes the test's name. Of the error only a
// fragment is given, because the full message may carry details such as a port.
struct TransportCase {
    const char* name;
    const char* errorHas;
};

void PrintTo(const TransportCase& c, std::ostream* os) {
    *os << c.name;
}

class EnviarCorreoTransportTest : public EnviarCorreoTest,
                                  public ::testing::WithParamInterface<TransportCase> {
protected:
    // Overrides what SetUp configured, so it must run before the press. A name that matches none
    // of the first three branches ends at the closed port, so a new case needs its own branch.
    void aim() {
        const std::string name = GetParam().name;
        HttpSettings& s = engine().service<Http>().settings();
        if (name == "redirect-elsewhere") {
            // A redirect is not followed, so the learner hears the form was not sent.
            stranger_ = std::make_unique<HttpsServer>(ca_);
            // The second server uses the same CA as the first. A client that followed the redirect
            // would therefore get through, and the request would show up there instead of being
            // hidden by a TLS error.
            server_.answer(
                {302, "https://" + stranger_->host() + "/correo/prueba_tolvane.php", false});
        } else if (name == "untrusted-certificate") {
            // This certificate comes from otherCa_, while caFile still names the CA of ca_, so the
            // client cannot build a chain to an issuer it knows.
            stranger_ = std::make_unique<HttpsServer>(otherCa_);
            s.registrationHost = stranger_->host();
        } else if (name == "slower-than-the-timeout") {
            // The last argument holds the answer back, as in the test that later calls release().
            // Here nothing releases it, and the client's own limit of 300 ms ends the request.
            server_.answer({200, "", true});
            s.totalTimeout = 300ms;
        } else {
            s.registrationHost = closed_.host();
        }
    }

    // Declared before stranger_, so that it outlives the server that may have been built from it.
    TestCa otherCa_{"someone else's CA"};
    // Null in the cases that need no second server, so it may be dereferenced only under the
    // matching name.
    std::unique_ptr<HttpsServer> stranger_;
    ClosedPort closed_;
};

TEST_P(EnviarCorreoTransportTest, EndsInALoggedErrorAndTheFailureAlertWithoutHoldingTheFrames) {
    aim();
    field().setText("usuario@dominio.cl");
    press();
    // Read after press() has run its own frame, so only the frames of settle() count in the
    // comparison below.
    const std::uint64_t pressedAt = engine().time().frameCount;
    const int frames = settle();

    const auto errors = lines("log info WWW Error: ");
    ASSERT_THAT(errors, SizeIs(1));
    EXPECT_THAT(errors[0], HasSubstr(GetParam().errorHas));
    EXPECT_THAT(alertsShown(), ElementsAre(kNotSent));
    EXPECT_THAT(lines("device vibrate"), ElementsAre("device vibrate 1000"));
    // Each turn of settle() must advance the counter by exactly one: after 15 turns it stands at
    // pressedAt + 15.
    EXPECT_EQ(engine().time().frameCount, pressedAt + static_cast<std::uint64_t>(frames));
    if (std::string(GetParam().name) == "slower-than-the-timeout") {
        // With 300 ms to wait and pauses of 20 ms, about 15 frames are expected. A send that
        // blocked would have finished inside press() and left settle() none to run.
        EXPECT_GT(frames, 1) << "frames must go on while the request waits";
    }
    if (std::string(GetParam().name) == "redirect-elsewhere") {
        EXPECT_THAT(stranger_->requests(), IsEmpty()) << "the address must not reach another host";
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, EnviarCorreoTransportTest,
                         ::testing::Values(TransportCase{"redirect-elsewhere", "302 Found"},
                                           TransportCase{"untrusted-certificate",
                                                         "unable to get local issuer certificate"},
                                           TransportCase{"slower-than-the-timeout", "timed out"},
                                           TransportCase{"closed-port",
                                                         "Failed to connect to 127.0.0.1"}),
                         [](const ::testing::TestParamInfo<TransportCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so "closed-port" becomes "closed_port".
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// The answer to the connectivity check and the text in the field, with the one alert that must
// follow from them.
struct CheckCase {
    const char* what;
    bool online;
    const char* text;
    std::string alert;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.what;
}

class EnviarCorreoCheckTest : public EnviarCorreoTest,
                              public ::testing::WithParamInterface<CheckCase> {};

TEST_P(EnviarCorreoCheckTest, AFailedCheckAlertsThenVibratesAndSendsNothing) {
    engine().service<Device>().setOnlineOverride(GetParam().online);
    field().setText(GetParam().text);
    // Remembers where the transcript ends, so that lines from opening the scene and from the setup
    // are not counted.
    const std::size_t from = engine().transcript().lines().size();
    press();

    std::vector<std::string> after;
    const auto& all = engine().transcript().lines();
    // rfind with position 0 tests for a prefix. Lines starting with "http" are kept although none
    // is expected, so that a request sent by mistake breaks the comparison below.
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i].body.rfind("alert", 0) == 0 || all[i].body.rfind("device", 0) == 0 ||
            all[i].body.rfind("http", 0) == 0)
            after.push_back(all[i].body);
    // The connectivity answer, the alert, then the vibration while the dialog is up.
    EXPECT_THAT(after, ElementsAre(GetParam().online ? "device online yes" : "device online no",
                                   GetParam().alert, "device vibrate 1000"));
    EXPECT_EQ(engine().service<Alerts>().shown().size(), 1u);
    EXPECT_EQ(engine().service<Http>().inFlight(), 0u);
    EXPECT_THAT(server_.requests(), IsEmpty());
}

// The two offline cases fix the order of the checks: with an empty field and no connection the
// learner hears about the connection, not the field. The cases with spaces show that the text is
// not trimmed before it is checked.
INSTANTIATE_TEST_SUITE_P(
    Checks, EnviarCorreoCheckTest,
    ::testing::Values(CheckCase{"offline with an empty field", false, "", kOffline},
                      CheckCase{"offline with a valid address", false, "a@dominio.cl", kOffline},
                      CheckCase{"an empty field", true, "", kEmpty},
                      CheckCase{"spaces only", true, "   ", kInvalid},
                      CheckCase{"a trailing space", true, "a@dominio.cl ", kInvalid},
                      CheckCase{"a six-letter final label", true, "a@dominio.museum", kInvalid}),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
        // Spaces and hyphens are both replaced: "a six-letter final label" becomes
        // "a_six_letter_final_label".
        std::string n = info.param.what;
        std::replace(n.begin(), n.end(), ' ', '_');
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// The second send starts while the first is unanswered. It is neither dropped nor merged, and each
// request ends in its own alert.
TEST_F(EnviarCorreoTest, TwoPressesSendTwoRequestsAndShowTwoSuccessAlerts) {
    field().setText("usuario@dominio.cl");
    send();
    send();
    settle();
    EXPECT_THAT(server_.requests(), SizeIs(2));
    EXPECT_THAT(alertsShown(), ElementsAre(kOk, kOk));
}

TEST_F(EnviarCorreoTest, ALeftSceneStopsWaitingAndSaysNothing) {
    // The answer is held so that the request is still open when the scene changes. Releasing it
    // before the tick below could let the old scene show its alert.
    server_.answer({200, "", true});
    field().setText("usuario@dominio.cl");
    press();
    engine().scenes().loadScene("Otra");
    tick();
    server_.release();
    settle();
    // Leaving does not call the request back: the server has received the address, and only the
    // form's reaction is missing.
    EXPECT_THAT(server_.requests(), SizeIs(1));
    EXPECT_THAT(alertsShown(), IsEmpty());
    EXPECT_THAT(lines("WWW Error"), IsEmpty());
    EXPECT_THAT(lines("log info WebRequest"), IsEmpty());
}

TEST_F(EnviarCorreoTest, ThePlaceholderHostSendsNothingAndTellsTheLearnerAtOnce) {
    // Replaces everything SetUp configured, including the CA and the timeouts. The default host is
    // the registro.invalid seen in the log line below.
    engine().service<Http>().settings() = HttpSettings{};
    field().setText("usuario@dominio.cl");
    press(); // the refusal is done in the same frame, and the routine resumes in its timer step
    EXPECT_EQ(engine().service<Http>().inFlight(), 0u);
    EXPECT_THAT(lines("log info https://registro.invalid/correo/prueba_tolvane.php"), SizeIs(1));
    EXPECT_THAT(lines("log info WWW Error: "),
                ElementsAre("log info WWW Error: the host \"registro.invalid\" lies in the "
                            "reserved .invalid domain, which never resolves"));
    EXPECT_THAT(alertsShown(), ElementsAre(kNotSent));
}

TEST_F(EnviarCorreoTest, AHostSettingThatWouldChangeTheAddressIsRefused) {
    // Pasted into the URL, this value would make /robado the path and push the real path into the
    // query, so the form would go to another place.
    engine().service<Http>().settings().registrationHost = "otro.example/robado?x=";
    field().setText("usuario@dominio.cl");
    press();
    EXPECT_THAT(lines("http request"), IsEmpty());
    EXPECT_THAT(lines("log error"),
                ElementsAre(HasSubstr("enviar_correo.enviaCorreo: the registration host is not "
                                      "usable: the host \"otro.example/robado?x=\"")));
    EXPECT_THAT(alertsShown(), ElementsAre(kNotSent));
}

TEST_F(EnviarCorreoTest, AFormWithoutItsFieldSaysWhichFieldIsMissing) {
    // Suelto has no button bound to it, so the operation is called directly on its component.
    Component* loose = engine().activeScene().find("Suelto")->getComponent<enviar_correo>();
    const OperationInfo* op = loose->type().findOperation("enviaCorreo");
    engine().call(*loose, *op);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error enviar_correo.enviaCorreo: the field \"correo\" of object "
                            "\"Suelto\" is not set"));
    // The missing field ends the operation before any check that would show an alert.
    EXPECT_THAT(alertsShown(), IsEmpty());
}

TEST_F(EnviarCorreoTest, ThePressedAlertButtonReachesAnAlertActionThatDoesNothing) {
    // Being offline brings up an alert within the single frame of press(), without any network
    // traffic.
    engine().service<Device>().setOnlineOverride(false);
    press();
    ASSERT_NE(engine().service<Alerts>().top(), nullptr);
    const Rect ok =
        engine().service<Alerts>().layout(*engine().service<Alerts>().top()).buttons.back().rect;
    // The position comes from the alert's own layout, so the click still lands if the dialog's
    // size or place changes.
    const Vec2 centre{ok.x + ok.width * 0.5f, ok.y + ok.height * 0.5f};
    engine().ui().queue({PointerPhase::Down, centre});
    engine().ui().queue({PointerPhase::Up, centre});
    tick();
    EXPECT_EQ(engine().service<Alerts>().top(), nullptr);
    EXPECT_THAT(lines("alert press"), ElementsAre("alert press \"Cerrar\" -1"));
    EXPECT_THAT(lines("log error"), IsEmpty());
}

// Scenes and bindings refer to these names as text, so renaming one in the class breaks them
// without a compile error.
TEST_F(EnviarCorreoTest, TheEditorSeesTheFieldAndTheOperations) {
    const TypeInfo* type = engine().types().find("enviar_correo");
    ASSERT_NE(type, nullptr);
    ASSERT_THAT(type->fields, SizeIs(1));
    EXPECT_EQ(type->fields[0].name, "correo");
    // The field holds a reference to another component, the input field, and not the address
    // itself.
    EXPECT_EQ(type->fields[0].kind(), FieldKind::ComponentRef);
    ASSERT_NE(type->findOperation("enviaCorreo"), nullptr);
    EXPECT_EQ(type->findOperation("enviaCorreo")->argument, ArgKind::None);
    ASSERT_NE(type->findOperation("ShowAlertAction"), nullptr);
    EXPECT_EQ(type->findOperation("ShowAlertAction")->argument, ArgKind::Int);
}

} // namespace
} // namespace aula::test
