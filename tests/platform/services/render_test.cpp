// The rendering model: glTF meshes and their bounds, material files, a renderer's own copies of
// its materials with every change in the transcript, and the shader registry.
#include "platform/scene/scene.h"
#include "platform/services/render.h"
#include "support/model_assets.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Rojo and Azul share the material rojo.json; Mixto has three slots: rojo.json, nothing, and the
// transparent verde.json.
constexpr const char* kScene = R"({"objects": [
  {"id": "rojo", "name": "Rojo", "components": [
    {"type": "MeshFilter", "fields": {"mesh": "models/caja.gltf"}},
    {"type": "MeshRenderer", "fields": {"materials": ["materials/rojo.json"]}}]},
  {"id": "azul", "name": "Azul", "components": [
    {"type": "MeshRenderer", "fields": {"materials": ["materials/rojo.json"]}}]},
  {"id": "mixto", "name": "Mixto", "components": [
    {"type": "MeshRenderer", "fields": {"materials": ["materials/rojo.json", null,
                                                      "materials/verde.json"]}}]}
]})";

// The fixture behind the rendering tests writes a small asset folder before the engine runs: one
// box mesh, two pictures, two materials and the scene that uses them. A test first adds or
// overwrites files, then calls start(), and from there either loads one file with load() to read
// its error message or opens "Modelos" and works on the renderers it finds by name. What the code
// did is checked through the values the materials return and through the lines it left in the
// transcript.
class RenderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The three sides differ in length (2, 4 and 6) so that a mix-up of axes shows in the
        // bounds.
        writeBoxModel(assets_, "models/caja.gltf", {-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f});
        // The two pictures differ in width, so a texture of width 4 can only be piel.png.
        assets_.png("pictures/piel.png", 4, 2);
        assets_.png("pictures/otra.png", 2, 2);
        // The colour has three numbers on purpose: the missing alpha is read as 1, which the tests
        // expect as (1, 0, 0, 1).
        assets_.write("materials/rojo.json", R"({"shader": "Standard",
            "textures": {"_MainTex": "pictures/piel.png"}, "colors": {"_Color": [1, 0, 0]}})");
        // Here alpha is written out and kept as 0.5. "_Tinte" is a second colour, there to show
        // that a material can be asked for more than "_Color".
        assets_.write("materials/verde.json",
                      R"({"shader": "Custom/TransparentDiffuse ZWrite",
                          "colors": {"_Color": [0, 1, 0, 0.5], "_Tinte": [0.5, 0.5, 0.5, 1]}})");
        assets_.build({"Modelos"});
        assets_.write("scenes/Modelos.json", kScene);
    }
    // Needs an open scene. The component is dereferenced without a check, so the named object must
    // carry a MeshRenderer; an unknown name throws, which gtest reports as a failure of the test
    // that asked.
    MeshRenderer& renderer(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return *o->getComponent<MeshRenderer>();
        throw std::runtime_error("no object " + name);
    }
    // Loads one asset file as the scene reader would, for its problems.
    template <class T> Result<T*> load(const std::string& path) {
        // The Result is passed on unopened because the failing cases need its message, not its
        // value.
        return engine().assets().load<T>(path);
    }
};

TEST_F(RenderTest, AGltfMeshHasItsTrianglesAndTheirBounds) {
    start();
    Result<Mesh*> mesh = load<Mesh>("models/caja.gltf");
    ASSERT_TRUE(mesh) << mesh.message();
    // A box has 8 corners and 6 faces of 2 triangles: 12 triangles of 3 indices make 36. The faces
    // share their corners, otherwise there would be more than 8 positions.
    EXPECT_EQ(mesh.value()->positions.size(), 8u);
    EXPECT_EQ(mesh.value()->indices.size(), 36u);
    // Exact comparison works because the corners are small whole numbers: the centre is (-1 + 1) /
    // 2 = 0 on x, and the size is 1 - (-1) = 2.
    EXPECT_EQ(mesh.value()->bounds.center, Vec3(0.0f));
    EXPECT_EQ(mesh.value()->bounds.size(), Vec3(2.0f, 4.0f, 6.0f));
}

TEST_F(RenderTest, FilesThatAreNotMeshesOrMaterialsSayWhatIsWrong) {
    assets_.write("models/roto.gltf", "{not json");
    assets_.write("models/vacio.gltf", R"({"asset": {"version": "2.0"}})");
    assets_.write("models/caja.obj", "v 0 0 0\n");
    assets_.write("materials/raro.json", R"({"shader": "Nada"})");
    assets_.write("materials/color.json", R"({"colors": {"_Color": [1, "rojo", 0]}})");
    assets_.write("materials/clave.json", R"({"sombra": 1})");
    assets_.write("materials/foto.json", R"({"textures": {"_MainTex": "pictures/no.png"}})");
    // This path is refused for its "..", before the question whether such a picture exists: the
    // message differs from the one for the absent pictures/no.png.
    assets_.write("materials/fuera.json", R"({"textures": {"_MainTex": "../x.png"}})");
    start();
    struct Case {
        const char* path;
        // Chooses between the two load() calls below; the asset type is a template argument, so a
        // table can't hold it directly.
        bool mesh;
        const char* says;
    };
    const Case cases[] = {
        {"models/roto.gltf", true, "not a glTF file that can be read"},
        {"models/vacio.gltf", true, "/meshes: the file has no mesh"},
        {"models/caja.obj", true, "expected a glTF file ending in .gltf or .glb"},
        {"materials/raro.json", false,
         "/shader: expected the name of a shader (\"Standard\", \"Custom/TransparentDiffuse "
         "ZWrite\"), found the text \"Nada\""},
        {"materials/color.json", false, "/colors/_Color: expected a colour"},
        {"materials/clave.json", false, "/sombra: unknown key \"sombra\""},
        {"materials/foto.json", false,
         "/textures/_MainTex: the picture \"pictures/no.png\" is not in the asset folder"},
        {"materials/fuera.json", false, "/textures/_MainTex: asset paths may not leave"},
    };
    for (const Case& c : cases) {
        const std::string message =
            c.mesh ? load<Mesh>(c.path).message() : load<Material>(c.path).message();
        // Only a part of each message is compared, so the wording around it may change; the place
        // inside the file, such as "/colors/_Color", is in that part.
        EXPECT_THAT(message, HasSubstr(c.says)) << c.path;
        EXPECT_THAT(message, HasSubstr(c.path)) << "the message names the file";
    }
}

// A number no double holds stops nlohmann's parser with an exception of its own, not a syntax
// error; a colour beyond a float's range would become infinite. Both are problems with a place.
TEST_F(RenderTest, NumbersOutOfRangeInAMaterialAreProblemsWithTheirPlace) {
    // The largest double is about 1.8e308, so 1e999 can't be held. The expected place 1:24 counts
    // from 1: the number begins at the 24th character of the first line.
    assets_.write("materials/enorme.json", R"({"colors": {"_Color": [1e999, 0, 0]}})");
    // The line break puts the bad number on the second line, so the line count is tested as well
    // as the column: 2:33 is where the minus sign stands.
    assets_.write("materials/negativo.json", "{\"shader\": \"Standard\",\n \"colors\": "
                                             "{\"_Color\": [0, 0, 1, -2e400]}}");
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The parser
    // therefore accepts it and the colour check refuses it later, which is why this message has no
    // line and column and names the whole colour instead of one element.
    assets_.write("materials/float.json", R"({"colors": {"_Color": [1e39, 0, 0]}})");
    start();
    struct Case {
        const char* path;
        const char* says; // after the file's path
    };
    const Case cases[] = {
        {"materials/enorme.json", ":1:24: /colors/_Color/0: expected a number within the range of "
                                  "a 32-bit float, found 1e999"},
        {"materials/negativo.json", ":2:33: /colors/_Color/3: expected a number within the range "
                                    "of a 32-bit float, found -2e400"},
        {"materials/float.json", ": /colors/_Color: expected a colour [r, g, b] or [r, g, b, a] of "
                                 "numbers within the range of a 32-bit float, found an array of 3"},
    };
    for (const Case& c : cases) {
        const Result<Material*> r = load<Material>(c.path);
        ASSERT_FALSE(r.ok()) << c.path;
        // The expected place is joined straight onto the full path, so nothing may stand between
        // the file's name and the colon.
        EXPECT_THAT(r.message(), HasSubstr((assets_.root() / c.path).string() + c.says));
    }
}

// The scene reader checks the materials a scene names (so does --check-scenes): the scene opens
// without the bad one, which is one error line.
TEST_F(RenderTest, ASceneNamingAMaterialWithAHugeNumberOpensWithoutIt) {
    // Replaces the good file from SetUp. All three renderers of the scene name it, yet a single
    // error line is expected.
    assets_.write("materials/rojo.json", R"({"colors": {"_Color": [1, 1e999, 0]}})");
    start();
    engine().scenes().loadScene("Modelos");
    // loadScene only asks for the scene; this call makes the switch at once, without a tick, and
    // returns true although a material was refused.
    EXPECT_TRUE(engine().switchSceneNow());
    EXPECT_THAT(lines("log error"),
                ElementsAre(HasSubstr("asset \"materials/rojo.json\" is not a usable Material: "
                                      "1:27: /colors/_Color/1: expected a number within the range "
                                      "of a 32-bit float, found 1e999")));
}

TEST_F(RenderTest, ARendererChangesOnlyItsOwnCopies) {
    start();
    open("Modelos");
    MeshRenderer& rojo = renderer("Rojo");
    MeshRenderer& azul = renderer("Azul");
    ASSERT_EQ(rojo.materials().size(), 1u);
    // Kept as a pointer so that a later call can be compared with it: if the renderer copied
    // again, changes made through this pointer would be lost.
    Material* mine = rojo.material();
    EXPECT_EQ(mine->color("_Color"), (Color{1, 0, 0, 1}));
    ASSERT_NE(mine->texture("_MainTex"), nullptr);
    EXPECT_EQ(mine->texture("_MainTex")->width, 4);
    EXPECT_EQ(mine->shader().name, "Standard");

    mine->setColor("_Color", {1, 1, 1, 0.25f});
    // Azul's material is first asked for after the change, so a change that had leaked into the
    // shared asset would show up here as white.
    EXPECT_EQ(azul.material()->color("_Color"), (Color{1, 0, 0, 1})) << "the other renderer";
    EXPECT_EQ(rojo.sharedMaterials()[0]->color("_Color"), (Color{1, 0, 0, 1})) << "the asset";
    EXPECT_EQ(rojo.material(), mine) << "the copies are made once";
    // The line gives the object, the slot, the kind of change, the property and the new value.
    // Being the only one, it also shows that copying Azul's material wrote nothing.
    EXPECT_THAT(lines("material "), ElementsAre("material Rojo 0 color _Color 1 1 1 0.25"));
}

TEST_F(RenderTest, EveryChangeOfAMaterialIsATranscriptLine) {
    start();
    open("Modelos");
    MeshRenderer& mixto = renderer("Mixto");
    ASSERT_EQ(mixto.materials().size(), 3u);
    // The null slot is filled, not skipped, so verde.json stays at index 2 and the slot numbers in
    // the transcript match the scene file.
    EXPECT_EQ(mixto.materials()[1]->shader().name, "Standard") << "an empty slot is a default";
    EXPECT_EQ(mixto.materials()[1]->color("_Color"), (Color{1, 1, 1, 1}));
    EXPECT_EQ(mixto.materials()[2]->shader().queue, RenderQueue::Transparent);
    EXPECT_EQ(mixto.materials()[2]->color("_Tinte"), (Color{0.5f, 0.5f, 0.5f, 1}));
    // An unknown colour reads as four zeros instead of failing. A stored colour could hold the
    // same value, so hasColor is the way to tell them apart.
    EXPECT_EQ(mixto.materials()[2]->color("_Nada"), (Color{0, 0, 0, 0}));
    EXPECT_FALSE(mixto.materials()[2]->hasColor("_Nada"));
    EXPECT_THAT(lines("material "), IsEmpty()) << "making the copies changes nothing";

    Texture2D* otra = load<Texture2D>("pictures/otra.png").value();
    // The changes below are made out of slot order, to show that the transcript follows the order
    // of the calls.
    mixto.materials()[1]->setTexture("_MainTex", otra);
    mixto.materials()[1]->setTexture("_MainTex", nullptr);
    mixto.materials()[2]->setShader(*engine().service<ShaderRegistry>().find("Standard"));
    mixto.materials()[0]->setColor("_Color", {0.5f, 0.25f, 1, 0.1f});
    EXPECT_THAT(lines("material "),
                ElementsAre("material Mixto 1 texture _MainTex pictures/otra.png",
                            "material Mixto 1 texture _MainTex none",
                            "material Mixto 2 shader Standard",
                            "material Mixto 0 color _Color 0.5 0.25 1 0.1"));
    // Setting a null texture empties the property without removing it: texture() gives null while
    // hasTexture() still says true.
    EXPECT_EQ(mixto.materials()[1]->texture("_MainTex"), nullptr);
    EXPECT_TRUE(mixto.materials()[1]->hasTexture("_MainTex"));
}

TEST_F(RenderTest, AShaderTheRegistryLacksFallsBackToTheDefaultWithAnErrorLine) {
    start();
    // This must come after start(), which gives the engine whose registry is changed, and before
    // the scene opens and its renderers look their shaders up. The material file itself still
    // loads; the renderer is the one that misses the shader and reports it.
    ASSERT_TRUE(engine().service<ShaderRegistry>().withdraw("Custom/TransparentDiffuse ZWrite"));
    open("Modelos");
    EXPECT_EQ(renderer("Mixto").materials()[2]->shader().name, "Standard");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error MeshRenderer.materials: the material "
                            "\"materials/verde.json\" names the shader \"Custom/TransparentDiffuse "
                            "ZWrite\", which is not in the shader registry; it draws with "
                            "\"Standard\""));
}

// A registry works without an engine, so this is a plain TEST with no fixture.
TEST(ShaderRegistry, HoldsTheBuiltInShadersAndKeepsItsDefault) {
    ShaderRegistry shaders;
    const Shader* transparent = shaders.find("Custom/TransparentDiffuse ZWrite");
    ASSERT_NE(transparent, nullptr);
    EXPECT_EQ(transparent->queue, RenderQueue::Transparent);
    EXPECT_EQ(transparent->lighting, Lighting::Diffuse);
    EXPECT_TRUE(transparent->writesDepth);
    EXPECT_EQ(transparent->opacityFrom, "_Color");
    EXPECT_EQ(shaders.standard().queue, RenderQueue::Opaque);
    EXPECT_EQ(shaders.standard().opacityFrom, "");
    // Lookup compares the text as it is: neither another case nor, on the next line, a second
    // space finds the shader.
    EXPECT_EQ(shaders.find("custom/transparentdiffuse zwrite"), nullptr) << "names are exact";
    EXPECT_EQ(shaders.find("Custom/TransparentDiffuse  ZWrite"), nullptr);
    // False has two causes here: "Standard" is there but can't be withdrawn, since it is the
    // fallback, and "Nada" isn't there at all.
    EXPECT_FALSE(shaders.withdraw("Standard"));
    EXPECT_FALSE(shaders.withdraw("Nada"));
    // The braces fill the fields in their declared order, starting with name, queue and lighting,
    // so reordering the struct would change what this line means.
    shaders.add({"Unlit/Flat", RenderQueue::Opaque, Lighting::Unlit, true, {}});
    ASSERT_NE(shaders.find("Unlit/Flat"), nullptr);
    EXPECT_EQ(shaders.find("Unlit/Flat")->lighting, Lighting::Unlit);
}

} // namespace
} // namespace aula::test
