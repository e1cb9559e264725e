// The text input field: its text, what shows it, its value-changed event, and how a press makes
// it the element that takes typing.
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_input_field.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// On 800 x 480: the field Campo over [100, 300]-[500, 360] (centre pixel 300, 150), with its text
// shown by CampoTexto, and the field Cerrado that takes no presses at [100, 100]-[500, 160].
constexpr const char* kScene = R"({"objects": [
  {"id": "p", "components": [{"type": "Probe", "fields": {"label": "p"}}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "campo", "name": "Campo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 300], "offsetMax": [500, 360]}},
      {"type": "Image"},
      {"type": "InputField", "fields": {"text": "hola", "textComponent": "campoTexto",
        "onValueChanged": [{"object": "p", "component": "Probe", "operation": "say"}]}}],
     "children": [
      {"id": "campoTexto", "name": "CampoTexto", "components": [
        {"type": "RectTransform"}, {"type": "Text"}]}]},
    {"id": "cerrado", "name": "Cerrado", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 100], "offsetMax": [500, 160]}},
      {"type": "Image"},
      {"type": "InputField", "fields": {"interactable": false}}]}]}
]})";

// Gives each test a freshly opened Campos scene that has already run one tick, with an empty
// journal.
class InputFieldTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Campos"});
        // The scene file has to exist before open() asks for it by name.
        assets_.write("scenes/Campos.json", kScene);
        start();
        open("Campos");
        tick();
        // Drops whatever the probe recorded while the scene started, so that exact journal matches
        // see only the test's own calls.
        journal().clear();
    }
    // `name` must be an object of the scene that has an InputField, here Campo or Cerrado: both
    // lookups are dereferenced unchecked.
    InputField& field(const std::string& name) {
        return *engine().activeScene().find(name)->getComponent<InputField>();
    }
    Text& shown() { return *engine().activeScene().find("CampoTexto")->getComponent<Text>(); }
    // Takes a point in screen pixels, y down, while the scene's offsets count y up: Campo's
    // 300..360 becomes 120..180 on a screen 480 high. Both halves of the press are queued before
    // the single tick that handles them.
    void tap(Vec2 p) {
        engine().ui().queue({PointerPhase::Down, p});
        engine().ui().queue({PointerPhase::Up, p});
        tick();
    }
};

TEST_F(InputFieldTest, TheSceneTextIsShownFromTheStart) {
    EXPECT_EQ(field("Campo").text(), "hola");
    // CampoTexto is given no text in the scene, so "hola" can only have come from the field
    // through `textComponent`.
    EXPECT_EQ(shown().text, "hola");
}

TEST_F(InputFieldTest, SettingAndTypingChangeTheTextShowItAndReportIt) {
    InputField& f = field("Campo");
    f.setText("");
    // \xc3\xb1 is one letter in UTF-8, two bytes long. In the longer literals the space after it
    // also ends the escape, which would otherwise take in a following b as a hex digit.
    f.typeText("a\xc3\xb1");
    f.typeText(" b");
    f.typeText("");
    f.setText("a\xc3\xb1 b"); // the text it has: nothing happens
    EXPECT_EQ(f.text(), "a\xc3\xb1 b");
    EXPECT_EQ(shown().text, "a\xc3\xb1 b");
    // Five calls give three reports, since typing nothing and setting the same text are silent.
    // The first has two spaces because the text between them is empty.
    EXPECT_THAT(journal(), ElementsAre("say  p", "say a\xc3\xb1 p", "say a\xc3\xb1 b p"));
    EXPECT_THAT(lines("ui text"), ElementsAre("ui text Campo \"\"", "ui text Campo \"a\xc3\xb1\"",
                                              "ui text Campo \"a\xc3\xb1 b\""));
}

TEST_F(InputFieldTest, APressMakesTheFieldTheSelectedElementUnlessItTakesNoPresses) {
    tap({300.0f, 150.0f});
    EXPECT_EQ(engine().ui().selected(), engine().activeScene().find("Campo"));
    // 480 - 350 = 130, the middle of Cerrado's 100..160. The press does not select Cerrado, and it
    // also takes the selection away from Campo.
    tap({300.0f, 350.0f});
    EXPECT_EQ(engine().ui().selected(), nullptr);
    EXPECT_THAT(lines("ui text"), IsEmpty()) << "a press alone types nothing";
}

TEST_F(InputFieldTest, ItsTextIsAnEditorFieldAndSetTextAnOperation) {
    const TypeInfo* type = engine().types().find("InputField");
    // Stops the test here on null, as the loop below reads through the pointer.
    ASSERT_NE(type, nullptr);
    std::vector<std::string> fields;
    for (const FieldInfo& f : type->fields)
        fields.push_back(f.name);
    // ElementsAre also checks the order, so moving a field in the type's list fails here.
    EXPECT_THAT(fields, ElementsAre("interactable", "text", "textComponent", "onValueChanged"));
    const OperationInfo* setText = type->findOperation("setText");
    ASSERT_NE(setText, nullptr);
    EXPECT_EQ(setText->argument, ArgKind::Text);
}

} // namespace
} // namespace aula::test
