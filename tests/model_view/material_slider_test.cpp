// Slider-selected texture and opacity: `change_material` by exact whole values, `OpacityController`
// with the transparent shader on the first material and (1, 1, 1, v) on every material, both
// driven by their slider's value-changed event; and what a missing reference does.
#include "model_view/material_slider.h"
#include "model_view/model_view_fixture.h"
#include "platform/core/format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives sliders in scenes built from JSON text and checks what reaches the materials through the
// value-changed events, reading both the log lines and the materials themselves. SetUp writes the
// pictures and materials first, because the scenes name them by path; a test then opens its scene,
// moves a slider and compares. The texture tests work on Modelo from textureScene, the opacity
// tests mostly on the three materials of Trio. Where a reference is missing, the tests pin the
// exact error line and what the material holds afterwards.
class MaterialSliderTest : public ModelViewTest {
protected:
    void SetUp() override {
        ModelViewTest::SetUp();
        // One picture for each whole value from 0 to 6. textureScene hands them out under the same
        // numbers, so the value 3 must show t3.png.
        for (int i = 0; i <= 6; ++i)
            assets_.png("pictures/t" + std::to_string(i) + ".png", 2, 2);
        // Kept apart from t0 to t6, so that a material the slider has not touched can be told from
        // one it has changed.
        assets_.png("pictures/base.png", 2, 2);
        assets_.write("materials/base.json", R"({"textures": {"_MainTex": "pictures/base.png"}})");
        // The tint is neither white nor grey, so a test can see whether the opacity component has
        // overwritten it with (1, 1, 1, v).
        assets_.write("materials/tinte.json", R"({"colors": {"_Color": [0.2, 0.4, 0.6, 1]}})");
    }
    // The lookup throws when the object or the component is absent, so a wrong name in a test
    // stops it with a message.
    Slider& slider(const std::string& name) { return component<Slider>(name); }
    Material& material(const std::string& name, std::size_t i = 0) {
        return *component<MeshRenderer>(name).materials().at(i);
    }
    // Reduces the texture to a comparable text: a null pointer gives "none", a texture with an
    // empty path, as the one loaded with the material has, gives "from the file", and any other
    // gives its path.
    std::string mainTexture(const std::string& name) {
        const Texture2D* t = material(name).texture("_MainTex");
        return t ? (t->path().empty() ? "from the file" : t->path()) : "none";
    }
    // The private field Vslider, as `--describe-types` and `dump` see it.
    float vslider(const std::string& name) {
        // Reads through the type's field description because the member is not accessible here.
        // The cast holds only while Vslider is declared as a float.
        change_material& c = component<change_material>(name);
        return *static_cast<float*>(c.type().findField("Vslider")->address(c));
    }
};

// Modelo: the texture component, every texture set but `missing`, bound to the slider Anio
// (from -2 to 8, not whole, so that the tests can reach 2.5, 7 and -1; it starts at -2, so that
// moving it to 0 is a change).
std::string textureScene(const std::string& missing = "", bool withSlider = true,
                         bool withRenderer = true) {
    // Without the slider the field is written as an explicit null; the object Anio stays in the
    // scene with its event still bound.
    std::string fields = withSlider ? R"("slider": "anio")" : R"("slider": null)";
    // The order carries meaning: position i is paired with picture t<i>, so t2000, at position 3,
    // gets t3.png and is the field that the value 3 selects.
    const char* names[] = {"t1988", "t1992", "t1996", "t2000", "t2004", "t2016", "t2020"};
    for (int i = 0; i < 7; ++i)
        if (names[i] != missing)
            fields +=
                ", \"" + std::string(names[i]) + "\": \"pictures/t" + std::to_string(i) + ".png\"";
    // Yields two objects separated by a comma, ready for openScene to put after the camera. The
    // renderer's text carries its own trailing comma, so leaving it out still gives a valid
    // component list.
    return R"({"id": "anio", "name": "Anio", "components": [
        {"type": "Slider", "fields": {"minValue": -2, "maxValue": 8, "value": -2, "onValueChanged": [
          {"object": "m", "component": "change_material", "operation": "UpdateObject"}]}}]},
      {"id": "m", "name": "Modelo", "components": [)" +
           std::string(
               withRenderer
                   ? R"({"type": "MeshRenderer", "fields": {"materials": ["materials/base.json"]}},)"
                   : "") +
           R"({"type": "change_material", "fields": {)" + fields + "}}]}";
}

TEST_F(MaterialSliderTest, EachWholeValueFromZeroToSixPicksItsTextureAndNothingElseDoes) {
    openScene(textureScene());
    struct Case {
        float value;
        const char* texture; // after the value-changed event
    };
    // Neighbouring cases differ, so each setValue is a change and raises the event. 7 and -1 are
    // whole but out of range, and 5.9999995f is the float just below 6, which shows that the
    // comparison is exact, with no rounding or tolerance.
    const Case cases[] = {
        {0, "pictures/t0.png"}, {1, "pictures/t1.png"},  {2, "pictures/t2.png"},
        {3, "pictures/t3.png"}, {4, "pictures/t4.png"},  {5, "pictures/t5.png"},
        {6, "pictures/t6.png"}, {2.5f, "from the file"}, {6.5f, "from the file"},
        {7, "from the file"},   {-1, "from the file"},   {5.9999995f, "from the file"},
    };
    const Texture2D* fromFile = material("Modelo").texture("_MainTex");
    ASSERT_NE(fromFile, nullptr);
    for (const Case& c : cases) {
        // Puts the loaded texture back before each case. Without this, 2.5 would follow 6 and
        // still show t6.png, and a value that matches nothing could not be told from one that
        // picks a picture.
        material("Modelo").setTexture("_MainTex", const_cast<Texture2D*>(fromFile));
        slider("Anio").setValue(c.value);
        EXPECT_EQ(mainTexture("Modelo"), c.texture) << "value " << c.value;
        EXPECT_EQ(vslider("Modelo"), c.value) << "Vslider holds every value read";
    }
    EXPECT_THAT(lines("log error"), IsEmpty());
}

TEST_F(MaterialSliderTest, AValueThatMatchesNothingKeepsTheLastTexture) {
    openScene(textureScene());
    slider("Anio").setValue(3);
    slider("Anio").setValue(3.5f);
    EXPECT_EQ(mainTexture("Modelo"), "pictures/t3.png");
    // A single line for two slider moves shows that 3.5 did not even set the same texture again.
    EXPECT_THAT(lines("material Modelo"),
                ElementsAre("material Modelo 0 texture _MainTex pictures/t3.png"));
}

TEST_F(MaterialSliderTest, AnUnsetTextureFieldLeavesTheMaterialWithNoMainTexture) {
    openScene(textureScene("t2000"));
    // 3 selects the field left out of the scene, so the base picture is replaced by no texture at
    // all, unlike the missing renderer or slider, where the texture stays.
    slider("Anio").setValue(3);
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error change_material.UpdateObject: the field \"t2000\" of "
                            "object \"Modelo\" is not set; _MainTex gets no texture"));
    EXPECT_THAT(lines("material Modelo"), ElementsAre("material Modelo 0 texture _MainTex none"));
}

TEST_F(MaterialSliderTest, MissingReferencesAreNamedAndChangeNothing) {
    struct Case {
        const char* name;
        std::string scene;
        float value;
        const char* error;
    };
    // The value 4 would pick a texture, so it is the absent renderer that stops the change.
    const Case cases[] = {
        {"no renderer", textureScene("", true, false), 4,
         "log error change_material.UpdateObject: object \"Modelo\" has no renderer; the "
         "texture stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openScene(c.scene);
        slider("Anio").setValue(c.value);
        EXPECT_THAT(lines("log error"), ElementsAre(c.error));
        EXPECT_THAT(lines("material "), IsEmpty());
        // openScene starts the engine only when there is no runtime, so dropping it gives the next
        // scene a new engine, and the exact log comparison sees none of this case's lines.
        runtime_.reset();
    }
    openScene(textureScene("", false));
    component<change_material>("Modelo").UpdateObject();
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error change_material.UpdateObject: the field \"slider\" of "
                            "object \"Modelo\" is not set; the texture stays"));
    EXPECT_EQ(mainTexture("Modelo"), "from the file");
}

// Trio: three materials, the middle one tinted; the opacity slider Velo goes from -1 to 2 so that
// values outside 0 to 1 reach the component.
constexpr const char* kOpacityScene = R"({"id": "velo", "name": "Velo", "components": [
    {"type": "Slider", "fields": {"minValue": -1, "maxValue": 2, "onValueChanged": [
      {"object": "trio", "component": "OpacityController", "operation": "UpdateObject"}]}}]},
  {"id": "trio", "name": "Trio", "components": [
    {"type": "MeshRenderer", "fields": {"materials": ["materials/base.json", "materials/tinte.json",
                                                     "materials/base.json"]}},
    {"type": "OpacityController", "fields": {"mainSlider": "velo"}}]})";

// The shader is set during the frame that openScene runs, so no slider move is needed here.
TEST_F(MaterialSliderTest, StartSetsTheTransparentShaderOnTheFirstMaterialOnly) {
    openScene(kOpacityScene);
    EXPECT_EQ(material("Trio", 0).shader().name, "Custom/TransparentDiffuse ZWrite");
    EXPECT_EQ(material("Trio", 0).shader().opacityFrom, "_Color");
    EXPECT_EQ(material("Trio", 1).shader().name, "Standard");
    EXPECT_EQ(material("Trio", 2).shader().name, "Standard");
    EXPECT_THAT(lines("material "),
                ElementsAre("material Trio 0 shader Custom/TransparentDiffuse ZWrite"));
    // Before the first change the materials keep their colours.
    EXPECT_EQ(material("Trio", 1).color("_Color"), (Color{0.2f, 0.4f, 0.6f, 1.0f}));
}

TEST_F(MaterialSliderTest, EveryMaterialGetsWhiteWithTheSlidersAlpha) {
    openScene(kOpacityScene);
    // One value inside 0 to 1 and one on each side of it, all within the slider's own -1 to 2: the
    // alpha must arrive unclamped.
    for (float v : {0.25f, 1.5f, -0.5f}) {
        SCOPED_TRACE(v);
        // The log keeps growing, so only the lines added by this value are compared. The shader
        // line from the start makes this 1 in the first round, then 4 and 7, as each round adds
        // three.
        const std::size_t before = lines("material Trio").size();
        slider("Velo").setValue(v);
        const std::vector<std::string> all = lines("material Trio");
        const std::vector<std::string> now(all.begin() + static_cast<long>(before), all.end());
        const std::string colour = "color _Color 1 1 1 " + formatFloat(v);
        EXPECT_THAT(now, ElementsAre("material Trio 0 " + colour, "material Trio 1 " + colour,
                                     "material Trio 2 " + colour));
        // Looks at the materials as well as the log; the tinted one in the middle must have lost
        // its own colour too.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(material("Trio", i).color("_Color"), (Color{1, 1, 1, v}));
    }
}

TEST_F(MaterialSliderTest, AMissingShaderLeavesTheMaterialsOwnWithAnErrorLine) {
    // The shader has to go after the engine has started, when the registry exists, and before the
    // scene opens, because the component looks it up as it starts.
    openScene(kOpacityScene, [this] {
        ASSERT_TRUE(engine().service<ShaderRegistry>().withdraw(kTransparentShaderName));
    });
    EXPECT_EQ(material("Trio", 0).shader().name, "Standard");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error OpacityController.start: no shader named "
                            "\"Custom/TransparentDiffuse ZWrite\"; the material keeps "
                            "\"Standard\""));
    slider("Velo").setValue(0.5f);
    EXPECT_EQ(material("Trio", 2).color("_Color"), (Color{1, 1, 1, 0.5f})) << "opacity still works";
}

TEST_F(MaterialSliderTest, OpacityWithoutRendererOrSliderIsNamed) {
    // Solo has a slider but no renderer, Trio a renderer but no slider, so each object lacks one
    // reference.
    openScene(R"({"id": "velo", "name": "Velo", "components": [{"type": "Slider"}]},
      {"id": "solo", "name": "Solo", "components": [
        {"type": "OpacityController", "fields": {"mainSlider": "velo"}}]},
      {"id": "trio", "name": "Trio", "components": [
        {"type": "MeshRenderer", "fields": {"materials": ["materials/base.json"]}},
        {"type": "OpacityController"}]})");
    // Velo has no event bound in this scene, so the operation is called directly. Solo is reported
    // twice, at its start and here; Trio gets through its start and is reported only by its call.
    component<OpacityController>("Solo").UpdateObject();
    component<OpacityController>("Trio").UpdateObject();
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error OpacityController.start: object \"Solo\" has no "
                            "renderer; no shader is set",
                            "log error OpacityController.UpdateObject: object \"Solo\" has no "
                            "renderer; the opacity stays",
                            "log error OpacityController.UpdateObject: the field \"mainSlider\" "
                            "of object \"Trio\" is not set; the opacity stays"));
    EXPECT_EQ(material("Trio").color("_Color"), (Color{1, 1, 1, 1}));
}

} // namespace
} // namespace aula::test
