// The scenario runner's commands for the registration form: type, online and alert-press, what
// they do and how they refuse what they cannot do.
#include "app/scenario.h"
#include "platform/scene/scene.h"
#include "platform/services/alerts.h"
#include "platform/ui/ui_input_field.h"
#include "support/probe.h"
#include "support/registration_form.h"
#include "support/scenario_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Beside the form's Correo and Enviar (support/registration_form.h), on 800 x 480: the field
// Tapado under the picture Tapa at [600, 300]-[700, 380], and the field Inerte that takes no
// presses at [600, 100]-[700, 180]. Correo's centre pixel is (300, 150).
constexpr const char* kFields = R"(    {"id": "tapado", "name": "Tapado", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 300], "offsetMax": [700, 380]}},
      {"type": "Image"}, {"type": "InputField"}]},
    {"id": "tapa", "name": "Tapa", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 300], "offsetMax": [700, 380]}},
      {"type": "Image"}]},
    {"id": "inerte", "name": "Inerte", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [600, 100], "offsetMax": [700, 180]}},
      {"type": "Image"}, {"type": "InputField", "fields": {"interactable": false}}]})";

// A command that fails ends its run, so the test that tries many bad lines calls fresh() before
// each one, and no case sees the alert, text or output of another.
class ScenarioRegistrationTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }

    // The scene is written before the runner starts, so that a script's `open Registro` finds it.
    // kFields goes in beside the form's own objects. The refusal cases compare the whole of out_,
    // which works only if no earlier report is left there after this call.
    void fresh() {
        assets_.build({"Registro"});
        assets_.write("scenes/Registro.json", registrationFormScene(kFields));
        startRunner();
    }
};

// `type` adds to the text the field already holds. The second line's \" inside the quoted word
// becomes a plain quote in the field, and the transcript escapes it again when it prints the
// field.
TEST_F(ScenarioRegistrationTest, TypingTapsTheFieldThenAddsTheText) {
    EXPECT_EQ(run("open Registro\n"
                  "type Correo usuario\n"
                  "type Correo \"@dominio.cl y \\\"mas\\\"\"\n"),
              0)
        << out_.str();
    EXPECT_EQ(engine().activeScene().find("Correo")->getComponent<InputField>()->text(),
              "usuario@dominio.cl y \"mas\"");
    // One line for each `type`, and it shows the field's whole text, not only the part added.
    EXPECT_THAT(lines("ui text"),
                ElementsAre("ui text Correo \"usuario\"",
                            "ui text Correo \"usuario@dominio.cl y \\\"mas\\\"\""));
}

// Correo is empty at both clicks, yet the first alert is about the connection: the form asks
// whether the device is online before it looks at the address. `alert-press` has to come before
// the second click, since an alert on screen takes every press.
TEST_F(ScenarioRegistrationTest, TheOfflineAnswerAndTheAlertButtonDriveTheForm) {
    EXPECT_EQ(run("open Registro\n"
                  "online no\n"
                  "click Enviar\n"
                  "expect device online no\n"
                  "expect alert show title=\"Tolvane\" message=\"No esta conectado a internet!!\" "
                  "positive=\"Cerrar\"\n"
                  "expect device vibrate 1000\n"
                  "alert-press Cerrar\n"
                  "expect alert press \"Cerrar\" -1\n"
                  "online yes\n"
                  "click Enviar\n"
                  "expect device online yes\n"
                  "expect alert show title=\"Tolvane\" message=\"Ingrese un correo!!\" "
                  "positive=\"Cerrar\"\n"),
              0)
        << out_.str();
}

// The points in the messages are screen pixels with y down, while the offsets in kFields count y
// up from the bottom. Tapado spans 300 to 380, so its centre is 340 up and 480 - 340 = 140 down;
// Inerte's centre is 140 up, so 340 down. A bare `alert-press` gets the usage message though no
// alert is shown: the argument count is checked first.
TEST_F(ScenarioRegistrationTest, ALineThatCannotActStopsTheRunSayingWhy) {
    const std::pair<std::string, std::string> cases[] = {
        {"type Correo", "type: usage: type OBJECT TEXT"},
        {"type Fantasma x", "type: no active object named \"Fantasma\" in scene \"Registro\""},
        {"type Enviar x", "type: object \"Enviar\" has no InputField"},
        {"type Tapado x", "type: the field \"Tapado\" did not take the tap at (650, 140); "
                          "\"Tapa\" is on top there"},
        {"type Inerte x", "type: the field \"Inerte\" did not take the tap at (650, 340); it is "
                          "not interactable"},
        {"online", "online: usage: online yes|no"},
        {"online quizas", "online: usage: online yes|no"},
        {"alert-press Ok", "alert-press: no alert is shown"},
        {"alert-press", "alert-press: usage: alert-press LABEL"},
    };
    for (const auto& [line, message] : cases) {
        fresh();
        EXPECT_EQ(run("open Registro\n" + line + "\n"), 1) << line;
        EXPECT_EQ(out_.str(), "prueba:2: " + message + "\n") << line;
    }
}

// Both runs use one engine: the second script opens no scene and finds the form, and the alert, as
// the first left them. A wrong label therefore fails without closing the alert.
TEST_F(ScenarioRegistrationTest, AnAlertOnScreenTakesTheTapMeantForAField) {
    EXPECT_EQ(run("open Registro\n"
                  "online no\n"
                  "click Enviar\n"
                  "alert-press Si\n"),
              1);
    EXPECT_EQ(out_.str(), "prueba:4: alert-press: the alert on top (\"No esta conectado a "
                          "internet!!\") has no button \"Si\"; its buttons are \"Cerrar\"\n");
    // Drops the first report, so that the next check reads only what the second run says.
    out_.str("");
    EXPECT_EQ(run("type Correo x\n"), 1);
    EXPECT_THAT(out_.str(), HasSubstr("an alert is shown (\"No esta conectado a internet!!\") and "
                                      "takes every press"));
    // The refusal comes before any text reaches the field.
    EXPECT_THAT(lines("ui text"), IsEmpty());
}

// The `.invalid` ending is reserved and has no real hosts, so the request fails without a server.
// The script has no `wait-requests`: the failure must reach the form within the run itself. The
// last line looks for the opening words of the success alert.
TEST_F(ScenarioRegistrationTest, AValidAddressWithThePlaceholderHostEndsInTheFailureAlert) {
    EXPECT_EQ(run("open Registro\n"
                  "online yes\n"
                  "type Correo usuario@dominio.cl\n"
                  "click Enviar\n"
                  "expect log info https://registro.invalid/correo/prueba_tolvane.php\n"
                  "expect-contains http request POST "
                  "https://registro.invalid/correo/prueba_tolvane.php\n"
                  "expect-contains log info WWW Error: the host \"registro.invalid\"\n"
                  "expect alert show title=\"Tolvane\" message=\"No se pudo enviar el correo!!\" "
                  "positive=\"Cerrar\"\n"
                  "expect device vibrate 1000\n"
                  "expect-not Correo enviado\n"),
              0)
        << out_.str();
}

} // namespace
} // namespace aula::test
