/*
 * Checks how scene and template JSON becomes a description, which problems a broken file gives and
 * at which place, how the build list is read, and how the asset store loads and unloads. A suite
 * shares one temporary asset folder, type registry, kind table and reader, so a file that one test
 * writes is still there for the next. Text goes through `parse` without touching the disk, while
 * the assets it names are looked up in the folder. Expected problems are compared as complete
 * strings or as place and wording, so line, column, JSON pointer, context and message are all
 * pinned. The tests of the store make a store of their own, so their loaded counts start at 0.
 */
#include "platform/core/component.h"
#include "platform/core/ui_event.h"
#include "platform/scene/scene_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

// Only this file writes pictures; static keeps its functions from clashing with another test's.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

namespace fs = std::filesystem;
using aula::FieldScalar;
using aula::FileKind;

// An asset type that no kind loads, as a sound clip would be before its backend adds one.
class Clip : public aula::Asset {};

// Carries a private field and a reference to an asset type without a kind, for the two problems
// these give. Files and messages use `kTypeName`, with its underscore, and not the C++ class name.
class CargarEscena : public aula::Component {
public:
    static constexpr std::string_view kTypeName = "Cargar_Escena";
    static void describe(aula::TypeBuilder<CargarEscena>& t) {
        // The order of these calls is visible outside: the message for an unknown field lists
        // `escena, fuente, miAudio` in this order. `contador` is left out of that list because it
        // is private, and naming it in a file gives a message of its own.
        t.field("escena", &CargarEscena::escena)
            .field("fuente", &CargarEscena::fuente)
            .field("miAudio", &CargarEscena::miAudio)
            .privateField("contador", &CargarEscena::contador)
            .operation("abrir", &CargarEscena::abrir);
    }
    // Empty, like the operations of `Panel`: the tests look at how a binding is described and do
    // not invoke it.
    void abrir() {}

    std::string escena = "Inicio";
    aula::Ref<aula::Texture2D> fuente;
    aula::Ref<Clip> miAudio;

private:
    std::int32_t contador = 0;
};

// The target of the event bindings. Its four operations take nothing, a text, a float and an int,
// so that a binding can be tried with a fitting argument, a wrong one, a missing one, or a value
// the event itself passes.
class Panel : public aula::Component {
public:
    static constexpr std::string_view kTypeName = "Panel";
    static void describe(aula::TypeBuilder<Panel>& t) {
        // The message for an unknown operation lists the names in this order, so moving or adding
        // a call here changes the `UnknownOperation` case.
        t.operation("mostrar", &Panel::mostrar)
            .operation("fijarTexto", &Panel::fijarTexto)
            .operation("fijarValor", &Panel::fijarValor)
            .operation("fijarCuenta", &Panel::fijarCuenta);
    }
    void mostrar() {}
    void fijarTexto(const std::string&) {}
    void fijarValor(float) {}
    void fijarCuenta(std::int32_t) {}
};

// One field of every kind.
class Todo : public aula::Component {
public:
    static constexpr std::string_view kTypeName = "Todo";
    static void describe(aula::TypeBuilder<Todo>& t) {
        // Registered with `texto` first, while the good scene below writes `v2` first. The
        // difference lets that test tell file order from registration order.
        t.field("texto", &Todo::texto)
            .field("activo", &Todo::activo)
            .field("cuenta", &Todo::cuenta)
            .field("rapidez", &Todo::rapidez)
            .field("color", &Todo::color)
            .field("v2", &Todo::v2)
            .field("v3", &Todo::v3)
            .field("v4", &Todo::v4)
            .field("objetivo", &Todo::objetivo)
            .field("otro", &Todo::otro)
            .field("cualquiera", &Todo::cualquiera)
            .field("imagen", &Todo::imagen)
            .field("plantilla", &Todo::plantilla)
            .field("alPulsar", &Todo::alPulsar)
            .field("alCambiar", &Todo::alCambiar)
            .field("nombres", &Todo::nombres)
            .field("puntos", &Todo::puntos);
    }

    std::string texto;
    bool activo = false;
    std::int32_t cuenta = 0;
    float rapidez = 0.0f;
    aula::Color color;
    aula::Vec2 v2{0.0f};
    aula::Vec3 v3{0.0f};
    aula::Vec4 v4{0.0f};
    // Three strengths of reference between objects: to an object, to a component of one given
    // type, and to a component of whatever type. The reader checks the first for existence, the
    // second for that component on the object, and the third for at least one component there.
    aula::Ref<aula::SceneObject> objetivo;
    aula::Ref<CargarEscena> otro;
    aula::Ref<aula::Component> cualquiera;
    aula::Ref<aula::Texture2D> imagen;
    aula::Ref<aula::ObjectTemplate> plantilla;
    // This event passes no value of its own, whereas `alCambiar` passes a float. That decides
    // whether a binding may leave out its argument: `fijarValor` under `alCambiar` may,
    // `fijarTexto` under `alPulsar` may not.
    aula::UiEvent alPulsar;
    aula::UiFloatEvent alCambiar;
    std::vector<std::string> nombres;
    std::vector<aula::Vec2> puntos;
};

// Makes the parent folders first, because opening a stream does not create them. Binary mode keeps
// the newlines as given, and the temporary stream closes at the end of its statement, so the file
// is complete on return. An existing file is replaced, which the build list tests use.
void writeFile(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The shared state is static because it is set up once per suite, not per test. The two
// parameterized suites below derive from this class and inherit the set-up, so the pointers are
// filled, freed and filled again as one suite follows another.
class SceneFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The random number keeps two runs at the same time from writing into, and later removing,
        // the same folder.
        root_ = new fs::path(fs::temp_directory_path() /
                             ("aula-scene-file-" + std::to_string(std::random_device{}())));
        // Needed before the picture is written, since the PNG writer does not create folders.
        fs::create_directories(*root_ / "imagenes");
        // A 3 by 2 picture, so that the loaded size shows that the file itself was read.
        const unsigned char pixels[3 * 2 * 4] = {255, 0, 0, 255};
        // Three pixels wide, two high, four bytes a pixel, hence rows of 3 * 4 = 12 bytes. The
        // listed values make the first pixel red and the language zeroes the other 20 bytes.
        stbi_write_png((*root_ / "imagenes/logo.png").string().c_str(), 3, 2, 4, pixels, 3 * 4);
        // Has the extension of a picture but holds text, so it is found unusable only if its
        // content is looked at.
        writeFile(*root_ / "imagenes/roto.png", "esto no es una imagen");
        writeFile(*root_ / "templates/nube.json",
                  R"({"object": {"id": "nube", "components": [{"type": "Panel"}],
                      "children": [{"id": "gota"}]}})");
        // Empty scenes, there because the build list accepts a name only when its file exists
        // under `scenes`.
        writeFile(*root_ / "scenes/Intro.json", R"({"objects": []})");
        writeFile(*root_ / "scenes/Portada.json", R"({"objects": []})");

        types_ = new aula::TypeRegistry;
        types_->add<CargarEscena>();
        types_->add<Panel>();
        types_->add<Todo>();
        // Gives the type a readable name without giving it a kind. The reader's message can then
        // say `Clip`, while a field of this type still cannot name a file.
        types_->nameAssetType(typeid(Clip), "Clip");
        kinds_ = new aula::AssetKinds;
        aula::addCoreAssetKinds(*kinds_);
        // The reader comes before the template kind because that kind needs a reader to load with.
        // The reader must still see a kind added after it was made, or the field `plantilla` in
        // the good scene could not name a template.
        reader_ = new aula::SceneReader(*types_, *kinds_, *root_);
        aula::addTemplateAssetKind(*kinds_, *reader_);
    }
    static void TearDownTestSuite() {
        // With an error code, a folder that cannot be removed does not throw out of the tear-down.
        std::error_code ec;
        fs::remove_all(*root_, ec);
        // The reader goes before the kinds and types it was built over, in reverse order of
        // creation.
        delete reader_;
        delete kinds_;
        delete types_;
        delete root_;
    }

    // Parses the text as if it came from a file named `t.json`: that name leads each place in a
    // problem, and its stem `t` becomes the name of the description. The reader is told the kind
    // since a scene and a template have different top-level keys.
    static aula::Result<aula::SceneDescription> parse(const std::string& text,
                                                      FileKind kind = FileKind::Scene) {
        return reader_->parse("t.json", text, kind);
    }

    static fs::path* root_;
    static aula::TypeRegistry* types_;
    static aula::AssetKinds* kinds_;
    static aula::SceneReader* reader_;
};

fs::path* SceneFileTest::root_ = nullptr;
aula::TypeRegistry* SceneFileTest::types_ = nullptr;
aula::AssetKinds* SceneFileTest::kinds_ = nullptr;
aula::SceneReader* SceneFileTest::reader_ = nullptr;

// Turns problems into lines of the form place, colon, message, so that a whole list is compared in
// one go and a mismatch prints as readable text. Order and count are compared with it.
std::vector<std::string> messages(const aula::Problems& problems) {
    std::vector<std::string> out;
    for (const aula::Problem& p : problems)
        out.push_back(p.toString());
    return out;
}

// ---------------------------------------------------------------------------------------------
// A good file, checked field by field.

TEST_F(SceneFileTest, GoodSceneIsDescribedFieldByField) {
    const std::string text = R"({"objects": [
  {"id": "boton", "name": "Botón", "active": false,
   "position": [1, 2.5, -3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
   "components": [
     {"type": "Todo", "fields": {
        "v2": [1, 2], "texto": "Hola", "activo": true, "cuenta": -7, "rapidez": 0.25,
        "color": [1, 0.5, 0], "v3": [1, 2, 3], "v4": [1, 2, 3, 4],
        "objetivo": "panel", "otro": null, "cualquiera": "panel",
        "imagen": "imagenes/logo.png", "plantilla": "templates/nube.json",
        "alPulsar": [{"object": "panel", "component": "Panel", "operation": "fijarTexto",
                      "argument": "hola"},
                     {"object": "panel", "component": "Panel", "operation": "mostrar"}],
        "alCambiar": [{"object": "panel", "component": "Panel", "operation": "fijarValor"}],
        "nombres": ["a", "b"], "puntos": [[1, 2], [3, 4]]}},
     {"type": "Cargar_Escena", "fields": {"fuente": "imagenes/logo.png"}}
   ],
   "children": [{"id": "hijo"}]},
  {"id": "panel", "components": [{"type": "Panel"}]}
]})";
    auto r = parse(text);
    ASSERT_TRUE(r.ok()) << r.message();
    const aula::SceneDescription& d = r.value();
    EXPECT_EQ(d.name, "t");
    EXPECT_EQ(d.file, "t.json");
    // Counts the child as well: `boton`, `hijo` and `panel` make 3, though there are 2 roots.
    EXPECT_EQ(d.objectCount, 3u);
    // The picture is listed once in spite of its two mentions.
    EXPECT_EQ(d.assets, (std::vector<std::string>{"imagenes/logo.png", "templates/nube.json"}));
    ASSERT_EQ(d.roots.size(), 2u);

    const aula::ObjectDesc& boton = d.roots[0];
    EXPECT_EQ(boton.id, "boton");
    EXPECT_EQ(boton.name, "Botón");
    EXPECT_FALSE(boton.active);
    EXPECT_EQ(boton.position, aula::Vec3(1.0f, 2.5f, -3.0f));
    // The file gives the rotation in degrees about x, y and z. For two unit quaternions the dot
    // product is 1 when they are equal: 90 degrees about y gives w and y of about 0.707, and 0.5 +
    // 0.5 = 1. The tolerance allows for rounding in the conversion.
    const aula::Quat expected = aula::Quat(glm::radians(aula::Vec3(0.0f, 90.0f, 0.0f)));
    EXPECT_NEAR(glm::dot(boton.rotation, expected), 1.0f, 1e-6f);
    EXPECT_EQ(boton.scale, aula::Vec3(2.0f));
    ASSERT_EQ(boton.children.size(), 1u);
    EXPECT_EQ(boton.children[0].id, "hijo");
    // What the file leaves out gets a default: the name falls back to the id, the scale to 1.
    // `active` is the object's own flag and stays true although the parent `boton` is inactive.
    EXPECT_EQ(boton.children[0].name, "hijo");
    EXPECT_TRUE(boton.children[0].active);
    EXPECT_EQ(boton.children[0].scale, aula::Vec3(1.0f));

    ASSERT_EQ(boton.components.size(), 2u);
    const aula::ComponentDesc& todo = boton.components[0];
    // Compared by address: the description points at the registry's own entry, so the registry has
    // to outlive it.
    EXPECT_EQ(todo.type, &types_->of<Todo>());
    // Fields come in file order, each naming its FieldInfo.
    std::vector<std::string> names;
    for (const aula::FieldValueDesc& f : todo.fields)
        names.push_back(f.field->name);
    EXPECT_EQ(names, (std::vector<std::string>{"v2", "texto", "activo", "cuenta", "rapidez",
                                               "color", "v3", "v4", "objetivo", "otro",
                                               "cualquiera", "imagen", "plantilla", "alPulsar",
                                               "alCambiar", "nombres", "puntos"}));
    // Finds a field by its name and returns its single value. The `ASSERT_` macros return without
    // a value and cannot be used in a lambda that must return one, so a missing field is recorded
    // as a failure and a stand-alone empty value is returned; it is static so that the reference
    // stays valid.
    auto one = [&](std::string_view name) -> const FieldScalar& {
        for (const aula::FieldValueDesc& f : todo.fields)
            if (f.field->name == name) {
                EXPECT_EQ(f.values.size(), 1u) << name;
                return f.values.at(0);
            }
        ADD_FAILURE() << "no field " << name;
        static const FieldScalar none;
        return none;
    };
    EXPECT_EQ(std::get<aula::Vec2>(one("v2")), aula::Vec2(1.0f, 2.0f));
    EXPECT_EQ(std::get<std::string>(one("texto")), "Hola");
    EXPECT_EQ(std::get<bool>(one("activo")), true);
    EXPECT_EQ(std::get<std::int32_t>(one("cuenta")), -7);
    EXPECT_EQ(std::get<float>(one("rapidez")), 0.25f);
    // The file gives three numbers, and the fourth, alpha, is filled in as 1.
    EXPECT_EQ(std::get<aula::Color>(one("color")), (aula::Color{1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(std::get<aula::Vec3>(one("v3")), aula::Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(std::get<aula::Vec4>(one("v4")), aula::Vec4(1.0f, 2.0f, 3.0f, 4.0f));
    // References are still names at this stage: an object id or an asset path. A `null` in the
    // file, as for `otro`, becomes an empty key.
    EXPECT_EQ(std::get<aula::RefName>(one("objetivo")).key, "panel");
    EXPECT_EQ(std::get<aula::RefName>(one("otro")).key, "");
    EXPECT_EQ(std::get<aula::RefName>(one("cualquiera")).key, "panel");
    EXPECT_EQ(std::get<aula::RefName>(one("imagen")).key, "imagenes/logo.png");
    EXPECT_EQ(std::get<aula::RefName>(one("plantilla")).key, "templates/nube.json");

    // An event field is one value that holds its list of bindings. In a binding the component type
    // and the operation are already looked up in the registry, while the object is kept as an id.
    const auto& pulsar = std::get<std::vector<aula::BindingDesc>>(one("alPulsar"));
    ASSERT_EQ(pulsar.size(), 2u);
    EXPECT_EQ(pulsar[0].objectId, "panel");
    EXPECT_EQ(pulsar[0].type, &types_->of<Panel>());
    EXPECT_EQ(pulsar[0].operation, types_->of<Panel>().findOperation("fijarTexto"));
    EXPECT_EQ(pulsar[0].argument, aula::Value("hola"));
    EXPECT_EQ(pulsar[1].operation, types_->of<Panel>().findOperation("mostrar"));
    EXPECT_FALSE(pulsar[1].argument.has_value());
    // A float event passes its own value to a float operation that is given no argument.
    const auto& cambiar = std::get<std::vector<aula::BindingDesc>>(one("alCambiar"));
    ASSERT_EQ(cambiar.size(), 1u);
    EXPECT_FALSE(cambiar[0].argument.has_value());

    // An array field has one entry in `values` per element, so `one`, which expects exactly one,
    // does not fit. Index 15 counts in file order, where `nombres` is the sixteenth field; the
    // test of the order above makes the index reliable.
    const aula::FieldValueDesc& nombres = todo.fields[15];
    ASSERT_EQ(nombres.values.size(), 2u);
    EXPECT_EQ(std::get<std::string>(nombres.values[1]), "b");
    const aula::FieldValueDesc& puntos = todo.fields[16];
    ASSERT_EQ(puntos.values.size(), 2u);
    EXPECT_EQ(std::get<aula::Vec2>(puntos.values[1]), aula::Vec2(3.0f, 4.0f));

    // Left-out fields keep the constructor's value: they are simply not listed.
    const aula::ComponentDesc& cargar = boton.components[1];
    EXPECT_EQ(cargar.type, &types_->of<CargarEscena>());
    ASSERT_EQ(cargar.fields.size(), 1u);
    EXPECT_EQ(cargar.fields[0].field->name, "fuente");
}

TEST_F(SceneFileTest, TemplateFileHoldsOneObject) {
    auto r =
        parse(R"({"object": {"id": "nube", "children": [{"id": "gota"}]}})", FileKind::Template);
    ASSERT_TRUE(r.ok()) << r.message();
    ASSERT_EQ(r->roots.size(), 1u);
    // The child is read as in a scene, and it counts towards `objectCount`, which is therefore 2
    // for one root.
    EXPECT_EQ(r->roots[0].children.at(0).id, "gota");
    EXPECT_EQ(r->objectCount, 2u);

    // A scene's layout is not a template's.
    auto wrong = parse(R"({"objects": []})", FileKind::Template);
    ASSERT_FALSE(wrong.ok());
    // Two problems come from the one wrong key. The missing `object` is placed at the brace that
    // should have contained it, column 1, and the unknown `objects` at the key itself, column 2.
    EXPECT_EQ(messages(wrong.problems()),
              (std::vector<std::string>{
                  "t.json:1:1: missing key \"object\"",
                  "t.json:1:2: /objects: unknown key \"objects\" of a template file; its "
                  "only key is object"}));
}

TEST_F(SceneFileTest, LargeSceneIsCounted) {
    // A thousand objects with one child each. The children's ids end in `h`, as in `o7h`, so they
    // cannot collide with a parent's id such as `o7`. All the references go to `o0` and to one
    // picture.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < 1000; ++i) {
        if (i > 0)
            text += ",";
        // Appended piece by piece: g++ 12 at -O3 warns falsely about `"literal" + std::string`.
        const std::string id = std::to_string(i);
        text += R"({"id": "o)";
        text += id;
        text += R"(", "position": [1, 2, 3], "components": [{"type": "Todo", "fields": )"
                R"({"texto": "x", "cuenta": 3, "objetivo": "o0", "imagen": "imagenes/logo.png"}}],)"
                R"( "children": [{"id": "o)";
        text += id;
        text += R"(h"}]})";
    }
    text += "]}";
    auto r = parse(text);
    ASSERT_TRUE(r.ok()) << r.message();
    // 1000 parents and 1000 children; the picture they share still counts as one asset.
    EXPECT_EQ(r->objectCount, 2000u);
    EXPECT_EQ(r->assets.size(), 1u);
}

// An asset that is not there or cannot be read costs only itself: the scene is read, every field
// naming it is left unset, and it is listed once, at the first field that names it.
TEST_F(SceneFileTest, AnAssetThatCannotBeUsedLeavesItsFieldsUnsetAndIsListedOnce) {
    // Writes one object on a single line. The text up to the file name's opening quote is 65
    // characters long, which is where the column 66 in the expected messages comes from.
    auto imagen = [](std::string_view id, std::string_view file) {
        return R"({"id": ")" + std::string(id) +
               R"(", "components": [{"type": "Todo", "fields": {"imagen": ")" + std::string(file) +
               R"("}}]})";
    };
    const std::string text = "{\"objects\": [\n" + imagen("a", "imagenes/nada.png") + ",\n" +
                             imagen("b", "imagenes/roto.png") + ",\n" +
                             imagen("c", "imagenes/nada.png") + ",\n" +
                             imagen("d", "imagenes/logo.png") + "\n]}";
    auto r = parse(text);
    ASSERT_TRUE(r.ok()) << r.message();
    // Three fields fail but two problems are expected: `a` and `c` name the same missing file,
    // which is reported at `a` with the count 2. The result as a whole is still good, so these are
    // kept apart from the problems that fail a file.
    EXPECT_EQ(messages(r->unusableAssets),
              (std::vector<std::string>{
                  "t.json:2:66: /objects/0/components/0/fields/imagen (object \"a\", component "
                  "Todo, field imagen): asset \"imagenes/nada.png\" not found in the asset folder; "
                  "the scene goes on without it (2 fields name it)",
                  "t.json:3:66: /objects/1/components/0/fields/imagen (object \"b\", component "
                  "Todo, field imagen): asset \"imagenes/roto.png\" is not a usable Texture2D: not "
                  "a picture stb_image can read (unknown image type); the scene goes on without "
                  "it"}));
    EXPECT_EQ(r->assets, std::vector<std::string>{"imagenes/logo.png"});
    ASSERT_EQ(r->roots.size(), 4u);
    // The key that the object's first field ended up with. An unusable asset leaves the empty key,
    // the same as a `null` in the file.
    auto named = [&](std::size_t object) {
        const aula::FieldValueDesc& f = r->roots[object].components.at(0).fields.at(0);
        return std::get<aula::RefName>(f.values.at(0)).key;
    };
    EXPECT_EQ(named(0), "");
    EXPECT_EQ(named(1), "");
    EXPECT_EQ(named(2), "");
    EXPECT_EQ(named(3), "imagenes/logo.png");

    // A path that breaks the folder's rules is the file's own fault, not the asset's.
    EXPECT_FALSE(parse("{\"objects\": [" + imagen("a", "imagenes/../fuera.png") + "]}").ok());
}

// ---------------------------------------------------------------------------------------------
// One problem per file: where it is and what it says.

struct ErrorCase {
    // Also becomes the name of the generated test, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // The file's text; "@" marks where the problem is reported, and is taken out before parsing.
    std::string text;
    // The JSON pointer of the place; empty where the problem belongs to no place inside the
    // document, and then left out of the expected text.
    std::string pointer;
    // The object, component and field around the place, as far as they are known. Empty when no id
    // has been accepted yet, as in `MissingId`, and for syntax errors.
    std::string context;
    std::string what;
};

// A scene whose first object "a" has the one component given; object "b" carries a Panel.
std::string scene(std::string_view component) {
    // Puts the component on the third line, after two spaces, so the cases also cover places
    // beyond the first line. `b` serves as a target that exists and carries a `Panel` but no
    // `Cargar_Escena`.
    return "{\"objects\": [\n {\"id\": \"a\", \"components\": [\n  " + std::string(component) +
           "\n ]},\n {\"id\": \"b\", \"components\": [{\"type\": \"Panel\"}]}\n]}\n";
}
std::string todo(std::string_view fields) {
    return scene("{\"type\": \"Todo\", \"fields\": {" + std::string(fields) + "}}");
}
// Where a field of the component passed to `scene` lies. It has to stay above `kErrorCases`: both
// are built at start-up in the order they stand in this file, and the table uses this string.
const std::string kTodo = "/objects/0/components/0/fields/";
std::string inTodo(std::string_view field) {
    return "object \"a\", component Todo, field " + std::string(field);
}

// Makes a failing case print as its name. It has to be in the same namespace as `ErrorCase` for
// the test library to find it.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
    return out << c.name;
}

class SceneFileErrorTest : public SceneFileTest, public ::testing::WithParamInterface<ErrorCase> {};

// Works out line and column from the marker on its own, builds the expected place from them, and
// compares place and wording separately.
TEST_P(SceneFileErrorTest, ReportsOneProblemAtItsPlace) {
    const ErrorCase& c = GetParam();
    std::string text = c.text;
    // The first `@` is taken, and removing that one byte makes `marker` the index of the character
    // the problem points at.
    const std::size_t marker = text.find('@');
    ASSERT_NE(marker, std::string::npos) << "the case needs an @ marker";
    text.erase(marker, 1);
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < marker; ++i) {
        if (text[i] == '\n') {
            ++line;
            // Line and column both start at 1, and the newline itself belongs to the line it ends.
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) {
            // Columns count characters, not bytes. In UTF-8 the bytes after the first of a
            // character have the top bits 10 and are skipped: `ñ` is C3 B1, so C3 counts and B1
            // does not. In `ColumnsCountCharacters` the 5 is therefore at column 39, although it
            // is the 40th byte.
            ++column;
        }
    }
    std::string where = "t.json:" + std::to_string(line) + ":" + std::to_string(column);
    // An empty part brings no separator with it, so a place can be just file, line and column.
    if (!c.pointer.empty())
        where += ": " + c.pointer;
    if (!c.context.empty())
        where += " (" + c.context + ")";

    auto r = parse(text);
    ASSERT_FALSE(r.ok());
    // One mistake must give one problem. An unknown component type, for example, must not set off
    // further complaints about the same component.
    ASSERT_EQ(r.problems().size(), 1u) << r.message();
    EXPECT_EQ(r.problems()[0].where, where);
    EXPECT_EQ(r.problems()[0].what, c.what);
}

// The marker shows the rule for places: an unknown or repeated key is reported at the key, a wrong
// value at the value, and a missing key or argument at the brace of the object lacking it. For a
// syntax error the pointer names the innermost array or object still open. The number cases sit
// just past a limit where they can: -2147483649 is one below the smallest 32-bit integer, and 1e39
// is above the largest float, about 3.4e38.
const ErrorCase kErrorCases[] = {
    // JSON syntax.
    {"MalformedJson", R"({"objects": [{"id": "a",@}]})", "/objects/0", "",
     "invalid JSON: syntax error while parsing object key - unexpected '}'; expected string "
     "literal"},
    {"MalformedJsonOnLaterLine", "{\"objects\": [\n  {\"id\": \"a\"}\n  @{\"id\": \"b\"}\n]}",
     "/objects", "",
     "invalid JSON: syntax error while parsing array - unexpected '{'; expected ']'"},
    {"DuplicateKey", R"({"objects": [{"id": "a", "name": "x", @"name": "y"}]})", "/objects/0/name",
     "", "duplicate key \"name\""},
    // A key holding "/" or "~" is escaped in the pointer, so that the pointer names one member.
    {"EscapedKeyOfSyntaxError", R"({"objects": [], "a/b~c": [1, @]})", "/a~1b~0c", "",
     "invalid JSON: syntax error while parsing value - unexpected ']'; expected '[', '{', or a "
     "literal"},
    {"EscapedUnknownKey", R"({"objects": [{"id": "a", @"x/y~z": 1}]})", "/objects/0/x~1y~0z",
     "object \"a\"",
     "unknown key \"x/y~z\" of an object; its keys are id, name, active, position, rotation, "
     "scale, components, children"},
    // The document and its objects.
    {"UnknownTopLevelKey", R"({"objects": [], @"extra": 1})", "/extra", "",
     "unknown key \"extra\" of a scene file; its only key is objects"},
    {"ObjectsNotAnArray", R"({"objects": @{}})", "/objects", "",
     "expected an array of objects, found an empty object"},
    {"MissingId", R"({"objects": [@{"name": "x"}]})", "/objects/0", "", "missing key \"id\""},
    {"EmptyId", R"({"objects": [{"id": @""}]})", "/objects/0/id", "",
     "expected a non-empty text, found an empty text"},
    {"DuplicateId", R"({"objects": [{"id": "boton"}, {"id": @"boton"}]})", "/objects/1/id", "",
     "duplicate id \"boton\" (first at /objects/0)"},
    {"DuplicateIdInChildren", R"({"objects": [{"id": "a", "children": [{"id": @"a"}]}]})",
     "/objects/0/children/0/id", "", "duplicate id \"a\" (first at /objects/0)"},
    {"UnknownObjectKey", R"({"objects": [{"id": "a", @"posicion": [0, 0, 0]}]})",
     "/objects/0/posicion", "object \"a\"",
     "unknown key \"posicion\" of an object; its keys are id, name, active, position, rotation, "
     "scale, "
     "components, children"},
    {"PositionOfTwo", R"({"objects": [{"id": "a", "position": @[0, 0]}]})", "/objects/0/position",
     "object \"a\"", "expected an array of 3 numbers [x, y, z], found an array of 2 elements"},
    {"ChildProblemNamesTheChild",
     R"({"objects": [{"id": "a", "children": [{"id": "b", "active": @1}]}]})",
     "/objects/0/children/0/active", "object \"b\"", "expected true or false, found the number 1"},
    {"EscapedQuotesKeepPositions", R"({"objects": [{"id": "a", "active": @"di \"sí\""}]})",
     "/objects/0/active", "object \"a\"",
     "expected true or false, found the text \"di \\\"sí\\\"\""},
    {"TrailingBackslashKeepsPositions", R"({"objects": [{"id": "a", "active": @"c:\\"}]})",
     "/objects/0/active", "object \"a\"", "expected true or false, found the text \"c:\\\\\""},
    {"ColumnsCountCharacters", R"({"objects": [{"id": "añadir", "name": @5}]})", "/objects/0/name",
     "object \"añadir\"", "expected a text, found the number 5"},
    // Components and fields.
    {"UnknownType", scene(R"({"type": @"Cargar_Escenaa"})"), "/objects/0/components/0/type",
     "object \"a\", component Cargar_Escenaa",
     "unknown component type \"Cargar_Escenaa\"; did you mean Cargar_Escena?"},
    {"UnknownComponentKey", scene(R"({"type": "Panel", @"campos": {}})"),
     "/objects/0/components/0/campos", "object \"a\", component Panel",
     "unknown key \"campos\" of a component; its keys are type, fields"},
    {"UnknownField", scene(R"({"type": "Cargar_Escena", "fields": {@"escenaa": "X"}})"),
     "/objects/0/components/0/fields/escenaa",
     "object \"a\", component Cargar_Escena, field escenaa",
     "unknown field \"escenaa\" of Cargar_Escena; its fields are escena, fuente, miAudio"},
    {"PrivateField", scene(R"({"type": "Cargar_Escena", "fields": {@"contador": 3}})"),
     "/objects/0/components/0/fields/contador",
     "object \"a\", component Cargar_Escena, field contador",
     "field \"contador\" of Cargar_Escena is private; a scene file cannot set it"},
    // Values of the wrong kind.
    {"NumberForText", todo(R"("texto": @3)"), kTodo + "texto", inTodo("texto"),
     "expected a text, found the number 3"},
    {"TextForBool", todo(R"("activo": @"si")"), kTodo + "activo", inTodo("activo"),
     "expected true or false, found the text \"si\""},
    {"FractionForInt", todo(R"("cuenta": @2.5)"), kTodo + "cuenta", inTodo("cuenta"),
     "expected an integer, found the number 2.5"},
    {"IntTooLarge", todo(R"("cuenta": @3000000000 )"), kTodo + "cuenta", inTodo("cuenta"),
     "expected an integer from -2147483648 to 2147483647, found the number 3000000000"},
    {"IntTooSmall", todo(R"("cuenta": @-2147483649,"texto": "x")"), kTodo + "cuenta",
     inTodo("cuenta"),
     "expected an integer from -2147483648 to 2147483647, found the number -2147483649"},
    {"FloatOutOfRange", todo(R"("rapidez": @1e39)"), kTodo + "rapidez", inTodo("rapidez"),
     "expected a number within the range of a 32-bit float, found the number 1e39"},
    {"Vec2OfThree", todo(R"("v2": @[1, 2, 3])"), kTodo + "v2", inTodo("v2"),
     "expected an array of 2 numbers, found an array of 3 elements"},
    {"Vec3ElementNotANumber", todo(R"("v3": [1, @"2", 3])"), kTodo + "v3/1", inTodo("v3"),
     "expected a number, found the text \"2\""},
    {"ColorOfTwo", todo(R"("color": @[1, 0])"), kTodo + "color", inTodo("color"),
     "expected an array of 3 or 4 numbers [r, g, b, a], found an array of 2 elements"},
    {"ArrayFieldNotAnArray", todo(R"("nombres": @"x")"), kTodo + "nombres", inTodo("nombres"),
     "expected an array of text values, found the text \"x\""},
    {"ArrayElementOfWrongKind", todo(R"("nombres": ["x", @5])"), kTodo + "nombres/1",
     inTodo("nombres"), "expected a text, found the number 5"},
    // References between objects.
    {"DanglingObjectRef", todo(R"("objetivo": @"zzz")"), kTodo + "objetivo", inTodo("objetivo"),
     "object \"zzz\" is not in this file"},
    {"ObjectRefNotText", todo(R"("objetivo": @7)"), kTodo + "objetivo", inTodo("objetivo"),
     "expected an object id (a text) or null, found the number 7"},
    {"ComponentRefWithoutThatComponent", todo(R"("otro": @"b")"), kTodo + "otro", inTodo("otro"),
     "object \"b\" carries no Cargar_Escena component (it has Panel)"},
    {"AnyComponentRefToBareObject",
     "{\"objects\": [{\"id\": \"a\", \"components\": [{\"type\": \"Todo\", "
     "\"fields\": {\"cualquiera\": @\"c\"}}]}, {\"id\": \"c\"}]}",
     "/objects/0/components/0/fields/cualquiera", inTodo("cualquiera"),
     "object \"c\" has no components"},
    // Assets.
    {"AssetPathLeavesTheFolder", todo(R"("imagen": @"imagenes/../../fuera.png")"), kTodo + "imagen",
     inTodo("imagen"),
     "asset paths may not leave the asset folder, found \"..\" in \"imagenes/../../fuera.png\""},
    {"AssetPathWithBackslash", todo(R"("imagen": @"imagenes\\logo.png")"), kTodo + "imagen",
     inTodo("imagen"), "asset paths use forward slashes, found \"imagenes\\logo.png\""},
    {"AbsoluteAssetPath", todo(R"("imagen": @"/etc/passwd")"), kTodo + "imagen", inTodo("imagen"),
     "expected a path relative to the asset folder, found the absolute path \"/etc/passwd\""},
    {"AssetTypeWithoutKind",
     scene(R"({"type": "Cargar_Escena", "fields": {"miAudio": @"sonidos/a.wav"}})"),
     "/objects/0/components/0/fields/miAudio",
     "object \"a\", component Cargar_Escena, field miAudio",
     "no asset kind loads Clip, so this field cannot name a file"},
    // UI event bindings.
    {"UnknownOperation",
     todo(R"("alPulsar": [{"object": "b", "component": "Panel", "operation": @"mostrarr"}])"),
     kTodo + "alPulsar/0/operation", inTodo("alPulsar"),
     "unknown operation \"mostrarr\" of Panel; its operations are mostrar, fijarTexto, fijarValor, "
     "fijarCuenta"},
    {"WrongArgumentKind",
     todo(R"("alPulsar": [{"object": "b", "component": "Panel", )"
          R"("operation": "fijarTexto", "argument": @3}])"),
     kTodo + "alPulsar/0/argument", inTodo("alPulsar"),
     "operation fijarTexto of Panel takes a text, found the number 3"},
    {"ArgumentForOperationWithout",
     todo(R"("alPulsar": [{"object": "b", "component": "Panel", )"
          R"("operation": "mostrar", "argument": @true}])"),
     kTodo + "alPulsar/0/argument", inTodo("alPulsar"),
     "operation mostrar of Panel takes no argument, found true"},
    {"MissingArgument",
     todo(R"("alPulsar": [@{"object": "b", "component": "Panel", "operation": "fijarTexto"}])"),
     kTodo + "alPulsar/0", inTodo("alPulsar"),
     "operation fijarTexto of Panel needs a text argument; this event passes no value of its own"},
    {"EventPassesAnotherKind",
     todo(R"("alCambiar": [@{"object": "b", "component": "Panel", "operation": "fijarCuenta"}])"),
     kTodo + "alCambiar/0", inTodo("alCambiar"),
     "operation fijarCuenta of Panel needs an int argument; this event passes a float"},
    {"BindingToObjectWithoutTheComponent",
     todo(R"("alPulsar": [{"object": @"a", "component": "Panel", "operation": "mostrar"}])"),
     kTodo + "alPulsar/0/object", inTodo("alPulsar"),
     "object \"a\" carries no Panel component (it has Todo)"},
    {"BindingToMissingObject",
     todo(R"("alPulsar": [{"object": @"zz", "component": "Panel", "operation": "mostrar"}])"),
     kTodo + "alPulsar/0/object", inTodo("alPulsar"), "object \"zz\" is not in this file"},
    {"BindingUnknownKey",
     todo(R"("alPulsar": [{"object": "b", "component": "Panel", )"
          R"("operation": "mostrar", @"arg": 1}])"),
     kTodo + "alPulsar/0/arg", inTodo("alPulsar"),
     "unknown key \"arg\" of a binding; its keys are object, component, operation, argument"},
    {"BindingMissingOperation", todo(R"("alPulsar": [@{"object": "b", "component": "Panel"}])"),
     kTodo + "alPulsar/0", inTodo("alPulsar"), "missing key \"operation\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SceneFileErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // Names the generated tests after their case instead of numbering
                             // them, so that a case can be picked out with a filter.
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Many problems in one file.

TEST_F(SceneFileTest, EveryProblemOfAFileIsReportedInFileOrder) {
    // Mixes problems that show while reading, such as a wrong kind of value, with one that cannot
    // be judged before the whole file is known: `nadie` might still have followed as a later
    // object.
    const std::string text = R"({"objects": [
  {"id": "a", "components": [
    {"type": "Todo", "fields": {"objetivo": "nadie", "texto": 1}},
    {"type": "Nada"},
    {"type": "Todo", "fields": {"cuenta": 1.5, "imagen": "../x.png"}}
  ]},
  {"id": "a", "scale": [1, 1]}
]})";
    auto r = parse(text);
    ASSERT_FALSE(r.ok());
    const std::string todo = " (object \"a\", component Todo, field ";
    // The late finding about `nadie` must come first, because the list is ordered by place and not
    // by when a problem was found. Its column 45 is the opening quote of the value: four spaces,
    // then 40 characters up to and including the blank after `"objetivo":`. The second object
    // keeps the context `object "a"` although its id is a duplicate, and its scale is still
    // checked.
    EXPECT_EQ(
        messages(r.problems()),
        (std::vector<std::string>{
            "t.json:3:45: /objects/0/components/0/fields/objetivo" + todo +
                "objetivo): object \"nadie\" is not in this file",
            "t.json:3:63: /objects/0/components/0/fields/texto" + todo +
                "texto): expected a text, found the number 1",
            "t.json:4:14: /objects/0/components/1/type (object \"a\", component Nada): unknown "
            "component "
            "type \"Nada\"",
            "t.json:5:43: /objects/0/components/2/fields/cuenta" + todo +
                "cuenta): expected an integer, found the number 1.5",
            "t.json:5:58: /objects/0/components/2/fields/imagen" + todo +
                "imagen): asset paths may not leave the asset folder, found \"..\" in \"../x.png\"",
            "t.json:7:10: /objects/1/id: duplicate id \"a\" (first at /objects/0)",
            "t.json:7:24: /objects/1/scale (object \"a\"): expected an array of 3 numbers [x, y, "
            "z], found an "
            "array of 2 elements",
        }));
}

// A minified file broken throughout: every problem's place is worked out on one long line, with
// accented text before each so that columns count characters, and only the first are listed.
TEST_F(SceneFileTest, AMinifiedFileListsItsFirstHundredProblemsAtTheirPlacesAndCountsTheRest) {
    // One mistake per object, so 250 problems: 100 are listed, and the last entry counts the other
    // 150.
    constexpr int kObjects = 250;
    std::string text = R"({"objects":[)";
    std::vector<std::string> expected;
    // Runs along with `text` as its length in characters, so `characters + 1` is the column of
    // whatever is appended next.
    std::size_t characters = text.size(); // in `text`, which so far is all ASCII
    // Additions to `text` after this point have to go through here; a direct one would leave
    // `characters` behind and shift the expected columns.
    auto append = [&](std::string_view piece) {
        for (char c : piece)
            characters += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
        text += piece;
    };
    for (int i = 0; i < kObjects; ++i) {
        const std::string id = "o" + std::to_string(i);
        append(i == 0 ? "" : ",");
        // Between 0 and 12 letters `x`, then 0 to 4 times `ñandú`, which is 5 characters but 7
        // bytes. The two patterns repeat together only after 35 objects, so the accented letters
        // land at many different byte offsets.
        append(R"({"id":")" + id + R"(","name":"Lección )" + std::string(i % 7 * 2, 'x'));
        for (int n = 0; n < i % 5; ++n)
            append("ñandú");
        append(R"(","components":[{"type":"Todo","fields":{"texto":)");
        // Taken before the wrong value is appended, while `characters` still ends just before it.
        // For `o0` there are 88 characters so far, so the place is column 89; by bytes it would be
        // 90, because of the `ó`.
        if (i < 100)
            expected.push_back("t.json:1:" + std::to_string(characters + 1) + ": /objects/" +
                               std::to_string(i) + "/components/0/fields/texto (object \"" + id +
                               "\", component Todo, field texto): expected a text, found the "
                               "number 1");
        append("1}}]}");
    }
    append("]}");
    auto r = parse(text);
    ASSERT_FALSE(r.ok());
    // The summary names the file alone, without line or pointer, because it stands for many
    // places.
    expected.push_back("t.json: and 150 more problems");
    EXPECT_EQ(messages(r.problems()), expected);
}

// Keys repeated in an object of many members, which are looked up by hash rather than one by one.
TEST_F(SceneFileTest, DuplicateKeysOfALargeObjectAreEachReported) {
    // Starts as `k0` to `k39`, all different; the four changes below make the repeats at positions
    // 10, 20, 35 and 38.
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i)
        keys.push_back("k" + std::to_string(i));
    keys[20] = "k5";  // a repeat once the object is indexed
    keys[10] = "k3";  // and before
    keys[35] = "k30"; // of a key the index took in later
    keys[38] = "k5";  // a third time
    std::string text = R"({"objects": [], "extra": {)";
    // The unknown `extra` stands first because its key, at column 17, comes before the keys inside
    // it. Its content is still searched for duplicates although the key itself is not accepted.
    std::vector<std::string> expected = {"t.json:1:17: /extra: unknown key \"extra\" of a scene "
                                         "file; its only key is objects"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text += i == 0 ? "" : ", ";
        // Searches only the keys before this one, so the first use is not a problem and each later
        // one is. `k5` is therefore expected twice, at positions 20 and 38, with the same pointer
        // but different columns.
        if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys[i]) !=
            keys.begin() + static_cast<std::ptrdiff_t>(i))
            expected.push_back("t.json:1:" + std::to_string(text.size() + 1) + ": /extra/" +
                               keys[i] + ": duplicate key \"" + keys[i] + "\"");
        // Added after the expectation, which needs the length of the text up to the separator: the
        // key begins at `text.size() + 1`. Bytes will do as columns here because the text is plain
        // ASCII.
        text += "\"" + keys[i] + "\": " + std::to_string(i);
    }
    text += "}}";
    auto r = parse(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(messages(r.problems()), expected);
}

// Where the parse stops at the very end of the text, on either side of a whole block of the
// position index.
TEST_F(SceneFileTest, ASyntaxErrorAtTheEndOfTheTextIsPlaced) {
    // Just below, at and just above 64 bytes, and two times 64.
    for (std::size_t size : {63u, 64u, 65u, 128u}) {
        std::string text = "{\"objects\": [";
        // Pads to exactly `size` bytes with a newline as the last: for 64 that is 13 bytes of
        // JSON, 50 blanks and the newline. The text then ends with the array still open.
        text += std::string(size - text.size() - 1, ' ') + "\n";
        auto r = parse(text);
        ASSERT_FALSE(r.ok()) << size;
        ASSERT_EQ(r.problems().size(), 1u) << size;
        EXPECT_EQ(r.problems()[0].where, "t.json:2:1: /objects") << size;
    }
}

// Objects nested deeper than the reader allows: a clear problem at the place, never a crash, on
// however small a stack the load runs.
struct DepthCase {
    // Used as the name of the generated test, like the name of an `ErrorCase`.
    const char* name;
    FileKind kind;
    // The chain holds one object more than this number, since the root is level 0.
    int levels; // of children below the root object
    // The problem expected, given the text; empty when the file reads.
    std::string (*problem)(const std::string& text);
};

// Builds a chain of objects `o0` to `o<levels>`, each the only child of the one before. One level
// in a scene gives `{"objects":[{"id":"o0","children":[{"id":"o1"}]}]}`. Loops instead of
// recursion let it build 100000 levels without using up the stack itself.
std::string nested(FileKind kind, int levels) {
    std::string text = kind == FileKind::Scene ? R"({"objects":[)" : R"({"object":)";
    for (int i = 0; i < levels; ++i)
        text += R"({"id":"o)" + std::to_string(i) + R"(","children":[)";
    text += R"({"id":"o)" + std::to_string(levels) + R"("})";
    for (int i = 0; i < levels; ++i)
        text += "]}";
    return text + (kind == FileKind::Scene ? "]}" : "}");
}

// The pointer to the `children` array of the object `levels` steps below the top. With
// `/objects/0` and 1 it is `/objects/0/children/0/children`. A template passes `/object`, which
// has no index.
std::string childPointer(std::string_view top, int levels) {
    std::string out(top);
    for (int i = 0; i < levels; ++i)
        out += "/children/0";
    return out + "/children";
}

// The column of the character just after `piece`'s first occurrence, less one: where the piece's
// last character is.
std::string columnOfLast(const std::string& text, const std::string& piece) {
    // `find` counts from 0 and columns from 1, so the sum needs no correction: `ab` in `xab` is
    // found at 1, and 1 + 2 = 3 is the column of `b`. The piece has to occur in the text, and the
    // text has to be ASCII.
    return std::to_string(text.find(piece) + piece.size());
}

// Two limits meet here. Object `o<k>` is the (2k + 3)th open array or object in a scene, counting
// the top object and the `objects` array. At the limit of 256 levels that is 515, well below 1024,
// so a file slightly too deep passes the parse and gets the message about children.
const DepthCase kDepthCases[] = {
    {"SceneAtTheLimit", FileKind::Scene, 256, nullptr},
    {"TemplateAtTheLimit", FileKind::Template, 256, nullptr},
    {"SceneOneLevelTooDeep", FileKind::Scene, 257,
     [](const std::string& text) {
         // `o256` is at level 256 and still allowed; its children would be level 257. The problem
         // is placed at the bracket that opens their array, hence the piece ending in `[`.
         return "t.json:1:" + columnOfLast(text, R"("o256","children":[)") + ": " +
                childPointer("/objects/0", 256) +
                " (object \"o256\"): children nest more than 256 levels deep; these, at level "
                "257, are not read";
     }},
    {"TemplateOneLevelTooDeep", FileKind::Template, 257,
     [](const std::string& text) {
         return "t.json:1:" + columnOfLast(text, R"("o256","children":[)") + ": " +
                childPointer("/object", 256) +
                " (object \"o256\"): children nest more than 256 levels deep; these, at level "
                "257, are not read";
     }},
    // Deep enough to overflow a thread's stack if anything recursed a level at a time: the parse
    // stops at the 1025th open array or object, the object o511.
    {"SceneFarTooDeep", FileKind::Scene, 100000,
     [](const std::string& text) {
         // 2 * 511 + 3 = 1025, so the brace that opens `o511` is one too many, and the piece ends
         // with that brace. The pointer stops at the array of `o510`, the innermost one accepted.
         // The parse fails before objects are looked at, so no object is named as context.
         return "t.json:1:" + columnOfLast(text, R"("o510","children":[{)") + ": " +
                childPointer("/objects/0", 510) +
                ": arrays and objects nested more than 1024 levels deep";
     }},
};

class SceneFileDepthTest : public SceneFileTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(SceneFileDepthTest, ChildrenNestAtMost256LevelsDeep) {
    const DepthCase& c = GetParam();
    // Kept in a variable because the expected problem is worked out from the same text.
    const std::string text = nested(c.kind, c.levels);
    auto r = parse(text, c.kind);
    // A case without a problem function has to be read to the very bottom: 256 levels give 257
    // objects, and the deepest is `o256`.
    if (!c.problem) {
        ASSERT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(r->objectCount, static_cast<std::size_t>(c.levels) + 1);
        // Walks down by pointer in a loop, which shows that the levels are really nested and none
        // was dropped.
        const aula::ObjectDesc* deepest = &r->roots.at(0);
        while (!deepest->children.empty())
            deepest = &deepest->children.at(0);
        EXPECT_EQ(deepest->id, "o" + std::to_string(c.levels));
        return;
    }
    ASSERT_FALSE(r.ok());
    // The single expected entry also shows that reading stops at the excess level without a
    // further problem for what lies below it.
    EXPECT_EQ(messages(r.problems()), std::vector<std::string>{c.problem(text)});
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneFileDepthTest, ::testing::ValuesIn(kDepthCases),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SceneFileTest, ReadNamesTheFileAndItsStem) {
    writeFile(*root_ / "scenes/Roto.json", "{\"objects\": [\n  {\"id\": 5}\n]}\n");
    auto r = reader_->read(*root_ / "scenes/Roto.json", FileKind::Scene);
    ASSERT_FALSE(r.ok());
    // With a file from disk the full path as it was passed stands where `t.json` stood for parsed
    // text.
    EXPECT_EQ(r.message(),
              (*root_ / "scenes/Roto.json").string() +
                  ":2:10: /objects/0/id: expected a non-empty text, found the number 5");

    // A missing file comes back as a failed result in the same form, without line and column since
    // there is no text to point into.
    auto missing = reader_->read(*root_ / "scenes/Nada.json", FileKind::Scene);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(),
              (*root_ / "scenes/Nada.json").string() + ": the file does not exist");

    auto good = reader_->read(*root_ / "scenes/Portada.json", FileKind::Scene);
    ASSERT_TRUE(good.ok()) << good.message();
    // The name is the file name without folder and extension, and an empty scene is a good one.
    EXPECT_EQ(good->name, "Portada");
}

// ---------------------------------------------------------------------------------------------
// The build list.

TEST_F(SceneFileTest, BuildListNamesScenesInOrder) {
    // Deliberately not in alphabetical order, so that a sorted list would fail the comparison
    // below.
    writeFile(*root_ / "build.json", R"({"scenes": ["Portada", "Intro"]})");
    auto r = aula::readBuildList(*root_);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->scenes, (std::vector<std::string>{"Portada", "Intro"}));
    EXPECT_TRUE(r->contains("Intro"));
    EXPECT_FALSE(r->contains("Otra"));
    EXPECT_EQ(r->sceneFile(*root_, "Intro"), *root_ / "scenes" / "Intro.json");
}

TEST_F(SceneFileTest, BuildListProblems) {
    // The path contains the random folder name, so the table leaves it out and the loop puts it in
    // front.
    const std::string file = (*root_ / "build.json").string();
    struct Case {
        const char* text;
        std::vector<std::string> problems;
    };
    // Column 22 is the second name: `{"scenes": [` takes 12 characters, `"Intro"` the next 7, then
    // a comma and a blank. The third case shows that the check goes on after a first problem, and
    // the fourth that a misspelt key is reported both as missing and as unknown.
    const Case cases[] = {
        {R"({"scenes": ["Intro", "Portadaa"]})",
         {":1:22: /scenes/1: unknown scene in the build list: \"Portadaa\" has no file "
          "scenes/Portadaa.json"}},
        {R"({"scenes": []})",
         {":1:12: /scenes: expected a non-empty array of scene names, found an empty array"}},
        {R"({"scenes": ["Intro", "Intro", ""]})",
         {":1:22: /scenes/1: duplicate scene \"Intro\" (first at /scenes/0)",
          ":1:31: /scenes/2: expected a scene name (a non-empty text), found an empty text"}},
        {R"({"escenas": ["Intro"]})",
         {":1:1: missing key \"scenes\"",
          ":1:2: /escenas: unknown key \"escenas\" of the build list; its only key "
          "is scenes"}},
        {R"({"scenes": ["Intro",]})",
         {":1:21: /scenes: invalid JSON: syntax error while parsing value - unexpected "
          "']'; expected '[', '{', or a literal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case overwrites the same file, so the list has to be read anew on every call.
        writeFile(*root_ / "build.json", c.text);
        auto r = aula::readBuildList(*root_);
        ASSERT_FALSE(r.ok());
        std::vector<std::string> expected;
        for (const std::string& p : c.problems)
            expected.push_back(file + p);
        EXPECT_EQ(messages(r.problems()), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// The asset store.

TEST_F(SceneFileTest, AssetStoreLoadsOncePerPath) {
    // A store of the test's own over the shared kinds and folder, so nothing is loaded in it yet.
    aula::AssetStore store(*kinds_, *root_);
    auto first = store.load<aula::Texture2D>("imagenes/logo.png");
    ASSERT_TRUE(first.ok()) << first.message();
    EXPECT_EQ(first.value()->width, 3);
    EXPECT_EQ(first.value()->height, 2);
    EXPECT_EQ(first.value()->path(), "imagenes/logo.png");
    auto again = store.load<aula::Texture2D>("imagenes/logo.png");
    ASSERT_TRUE(again.ok());
    // Compares addresses: the second load must hand out the object already loaded, not an equal
    // copy.
    EXPECT_EQ(again.value(), first.value());
    EXPECT_EQ(store.loadedCount(), 1u);

    auto nube = store.load<aula::ObjectTemplate>("templates/nube.json");
    ASSERT_TRUE(nube.ok()) << nube.message();
    // The template kind goes through the reader, so the template has a description with the file's
    // stem as its name, like a scene.
    EXPECT_EQ(nube.value()->description.name, "nube");
    ASSERT_EQ(nube.value()->description.roots.size(), 1u);
    EXPECT_EQ(nube.value()->description.roots[0].children.at(0).id, "gota");

    // The survivor stays loaded and the same; the other one's references read as unset.
    aula::Ref<aula::ObjectTemplate> gone(nube.value());
    // Taken before the unloading, as these references are what shows its effect.
    aula::Ref<aula::Texture2D> kept(first.value());
    // The list names what stays. From here on the pointer in `nube` must not be used, because its
    // template is gone; `first` still points at a loaded picture.
    store.unloadExcept({"imagenes/logo.png"});
    EXPECT_EQ(store.loadedCount(), 1u);
    EXPECT_FALSE(gone.isSet());
    EXPECT_EQ(kept.get(), first.value());
}

TEST_F(SceneFileTest, AssetStoreProblems) {
    aula::AssetStore store(*kinds_, *root_);
    // The first case depends on this load: the conflict arises because the path is already held as
    // another type. It also makes 1 the count to expect at the end.
    ASSERT_TRUE(store.load<aula::Texture2D>("imagenes/logo.png").ok());
    struct Case {
        std::string path;
        // The type is chosen at run time here, so the cases use the overload of `load` that takes
        // it as an argument and not as a template parameter.
        std::type_index type;
        std::string message;
    };
    // The cases also fix what is checked first. No file is written for `sonidos/a.wav`, yet the
    // answer is about the kind. The message for `roto.png`, which fails on its content, begins
    // with the full path, and the others begin with the path as asked for. `Clip` appears under
    // its compiler name because the store is given the kinds but not the registry that knows its
    // readable name.
    const Case cases[] = {
        {"imagenes/logo.png", typeid(aula::ObjectTemplate),
         "imagenes/logo.png: the asset is loaded already as Texture2D; it cannot also be loaded as "
         "ObjectTemplate"},
        {"../fuera.png", typeid(aula::Texture2D),
         "../fuera.png: asset paths may not leave the asset folder"},
        {"imagenes/nada.png", typeid(aula::Texture2D),
         "imagenes/nada.png: the asset is not in the asset folder " + root_->string()},
        {"imagenes/roto.png", typeid(aula::Texture2D),
         (*root_ / "imagenes/roto.png").string() +
             ": not a picture stb_image can read (unknown image type)"},
        {"sonidos/a.wav", typeid(Clip),
         "sonidos/a.wav: no asset kind loads " + std::string(typeid(Clip).name())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = store.load(c.type, c.path);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
    }
    // Still the one picture: failed loads leave no entry behind, and the refused second type did
    // not displace the first.
    EXPECT_EQ(store.loadedCount(), 1u);
}

TEST_F(SceneFileTest, TemplateWithProblemsFailsToLoad) {
    // Well-formed JSON with an unknown component type, so the failure comes from the reader's
    // checks and not from the parse. The type's value starts at column 48.
    writeFile(*root_ / "templates/mala.json",
              R"({"object": {"id": "x", "components": [{"type": "Nada"}]}})");
    aula::AssetStore store(*kinds_, *root_);
    auto r = store.load<aula::ObjectTemplate>("templates/mala.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        r.message(),
        (*root_ / "templates/mala.json").string() +
            ":1:48: /object/components/0/type (object \"x\", component Nada): unknown component "
            "type \"Nada\"");
    // A template with problems is not kept in part.
    EXPECT_EQ(store.loadedCount(), 0u);
}

} // namespace
