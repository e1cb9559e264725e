// What scene files and the editor see of the navigation types: their editor fields in order, which
// of them are private, and the operations buttons and delayed calls find by name.
#include "navigation/navigation_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAreArray;

// Looks each navigation type up by its scene name in a fresh Runtime's registry and compares what
// is registered with a literal table. Each TypeCase row becomes one run of the test, which turns
// the registered fields and operations into short strings and matches both lists whole, so order,
// access and argument kind all count. The test itself opens no scene and runs no tick.
struct TypeCase {
    const char* type;
    std::vector<std::string> fields;     // "name" public, "-name" private
    std::vector<std::string> operations; // "name" or "name(kind)"
};

// GoogleTest finds this by argument-dependent lookup and prints the type name for a row, not its
// raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.type;
}

class NavigationTypesTest : public ::testing::TestWithParam<TypeCase> {
protected:
    const TypeRegistry& registry() const { return runtime_.types; }
    // A new fixture object is built for each row, so no row sees another's registry.
    Runtime runtime_{RuntimeOptions{}};
};

TEST_P(NavigationTypesTest, FieldsAndOperationsAreListedAsTheScenesUseThem) {
    const TypeInfo* type = registry().find(GetParam().type);
    // ASSERT ends the run here, because the pointer is dereferenced below.
    ASSERT_NE(type, nullptr) << GetParam().type << " is not registered";
    std::vector<std::string> fields;
    for (const FieldInfo& f : type->fields)
        fields.push_back((f.access == Access::Private ? "-" : "") + f.name);
    // The match is ordered and complete: a missing, extra or swapped field fails, and an empty
    // list demands that the type has none.
    EXPECT_THAT(fields, ElementsAreArray(GetParam().fields));
    std::vector<std::string> operations;
    // An operation without an argument keeps its bare name; one taking text becomes, for example,
    // "cargar(text)".
    for (const OperationInfo& o : type->operations)
        operations.push_back(o.argument == ArgKind::None
                                 ? o.name
                                 : o.name + "(" + std::string(argKindName(o.argument)) + ")");
    EXPECT_THAT(operations, ElementsAreArray(GetParam().operations));
}

// Names are compared with their case: Cargar_Escena lists "Cargar_es" where other rows list
// "cargar_es".
INSTANTIATE_TEST_SUITE_P(
    Types, NavigationTypesTest,
    ::testing::Values(
        TypeCase{
            "Cargar_Escena", {"escena", "-source", "fuente", "miAudio"}, {"cargar", "Cargar_es"}},
        TypeCase{"home", {"-source", "fuente", "miAudio"}, {"volver", "cargar_es"}},
        TypeCase{
            "Interfaz", {"Inicio", "Mi_interfaz", "-source", "fuente", "miAudio"}, {"cargar_es"}},
        TypeCase{"seguir_portada", {"-visto"}, {}},
        TypeCase{"continuar",
                 {"-source", "fuente", "miAudio", "acuerdo", "-visto"},
                 {"conti", "cargar_es"}},
        TypeCase{"LoadRequestedScene", {}, {"LoadRequestedScenee"}},
        TypeCase{"LoadingSceneDemo",
                 {"requiredCustomDelay", "-source", "fuente", "miAudio"},
                 {"cargar(text)", "LoadPreviousScene"}},
        TypeCase{"Abrir_Creditos", {"panel", "panel1", "-source", "miAudio"}, {"apretar"}},
        TypeCase{
            "Cerrar_Creditos", {"panel", "panel1", "-source", "miAudio"}, {"apretar", "cargar_es"}},
        TypeCase{"Cerrar_01A", {"panel"}, {"abrir", "cerrar"}}, TypeCase{"Salir", {}, {"salir"}},
        TypeCase{"Link_web", {"Link"}, {"OpenURL"}},
        TypeCase{"GUIMainCamera",
                 {"-positionEffectSpeed", "-positionEffectDelay", "-ignoreTimeScale", "creditos",
                  "-cont"},
                 {"ButtonDismissExample", "cargar_es", "ReplayScene"}}));

} // namespace
} // namespace aula::test
