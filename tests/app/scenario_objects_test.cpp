// The scenario commands that change objects (activate, deactivate, image-color, move-object), the
// transcript line of every change of an object's own active flag, and NAME#N, the Nth object of a
// name, in the commands that take an object.
#include "app/scenario.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "support/probe.h"
#include "support/scenario_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Switches its own object off, as a panel's close button does: a change the script did not make.
class Apagador : public Component {
public:
    static constexpr std::string_view kTypeName = "Apagador";
    static void describe(TypeBuilder<Apagador>& t) { t.operation("apagar", &Apagador::apagar); }
    void apagar() { sceneObject().setActive(false); }
};

void registerTypesHere(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<Apagador>();
}

// Three objects named "gemelo", the middle one inactive; an active child under an inactive parent;
// a picture.
constexpr const char* kScene = R"({"objects": [
  {"id": "g1", "name": "gemelo", "position": [1, 0, 0],
   "components": [{"type": "Probe", "fields": {"label": "g1"}}, {"type": "Apagador"}]},
  {"id": "g2", "name": "gemelo", "active": false, "position": [2, 0, 0],
   "components": [{"type": "Probe", "fields": {"label": "g2"}}]},
  {"id": "g3", "name": "gemelo", "position": [3, 0, 0],
   "components": [{"type": "Probe", "fields": {"label": "g3"}}]},
  {"id": "padre", "name": "padre", "active": false,
   "children": [{"id": "hijo", "name": "hijo"}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [{"id": "foto", "name": "Foto",
                 "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}
]})";

class ScenarioObjectsTest : public ScenarioFixture {
protected:
    void SetUp() override { fresh(); }
    void fresh() {
        assets_.build({"Dobles"});
        assets_.write("scenes/Dobles.json", kScene);
        startRunner(&registerTypesHere);
    }
    int runScript(const std::string& script) { return run("open Dobles\n" + script + "\n"); }
    std::string out() const { return out_.str(); }
};

struct NthCase {
    std::string line;
    std::string seen; // a transcript line that must be there; or, with `error`, the report
    bool error = false;
};

// NAME#N counts from 1 in creation order: among the active objects for the commands that need
// one, among all of them for activate and deactivate. NAME alone is NAME#1; #0 or past the count
// says how many there are.
TEST_F(ScenarioObjectsTest, NameHashNPicksTheNthObjectOfThatName) {
    const NthCase cases[] = {
        {"pose gemelo", "pose gemelo position=[1, 0, 0] rotation=[0, 0, 0]"},
        {"pose gemelo#1", "pose gemelo position=[1, 0, 0] rotation=[0, 0, 0]"},
        {"pose gemelo#2", "pose gemelo position=[3, 0, 0] rotation=[0, 0, 0]"},
        {"dump gemelo#2", "dump \"gemelo\" active=true inHierarchy=true position=[3, 0, 0]"},
        {"move-object gemelo#2 0 5 0\npose gemelo#2",
         "pose gemelo position=[0, 5, 0] rotation=[0, 0, 0]"},
        {"activate gemelo#2\npose gemelo#2", "pose gemelo position=[2, 0, 0] rotation=[0, 0, 0]"},
        {"pose gemelo#3",
         "prueba:2: pose: \"gemelo#3\": scene \"Dobles\" has 2 active objects named \"gemelo\"",
         true},
        {"pose gemelo#0",
         "prueba:2: pose: \"gemelo#0\": objects are numbered from 1; scene \"Dobles\" has 2 "
         "active objects named \"gemelo\"",
         true},
        {"pose gemelo#99999999999999999999",
         "pose: \"gemelo#99999999999999999999\": scene \"Dobles\" has 2 active", true},
        {"activate gemelo#4",
         "prueba:2: activate: \"gemelo#4\": scene \"Dobles\" has 3 objects named \"gemelo\"", true},
        {"dump hijo#1", "prueba:2: dump: no active object named \"hijo\" in scene \"Dobles\"",
         true},
        {"dump fantasma#2",
         "prueba:2: dump: no active object named \"fantasma\" in scene \"Dobles\"", true},
        // Not a number after the '#': the whole word is the name.
        {"dump gemelo#dos",
         "prueba:2: dump: no active object named \"gemelo#dos\" in scene \"Dobles\"", true},
    };
    for (const NthCase& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        const int code = runScript(c.line);
        if (c.error) {
            EXPECT_EQ(code, 1);
            EXPECT_THAT(out(), HasSubstr(c.seen));
            continue;
        }
        ASSERT_EQ(code, 0) << out();
        bool found = false;
        for (const std::string& l : lines(c.seen.substr(0, c.seen.find('='))))
            found = found || l.rfind(c.seen, 0) == 0;
        EXPECT_TRUE(found) << ::testing::PrintToString(lines(""));
    }
    // A call reaches the component of the object chosen.
    fresh();
    ASSERT_EQ(runScript("call gemelo#2 Probe ping\ncall gemelo Probe ping"), 0) << out();
    EXPECT_THAT(acts(), ElementsAre("ping g3", "ping g1"));
}

// One line each time an object's own flag changes, whoever changes it; setting the flag it already
// has, or a parent's change reaching a child, writes none.
TEST_F(ScenarioObjectsTest, EveryChangeOfTheActiveFlagIsATranscriptLine) {
    ASSERT_EQ(runScript("mark\n"
                        "activate gemelo#2\n"
                        "activate gemelo#2\n"
                        "activate hijo\n"
                        "activate padre\n"
                        "deactivate gemelo#3\n"
                        "call gemelo Probe ping\n"
                        "call gemelo Apagador apagar\n"
                        "deactivate padre\n"
                        "expect object active gemelo true\n"
                        "expect object active padre true\n"
                        "expect object active gemelo false\n"
                        "expect object active gemelo false\n"
                        "expect object active padre false\n"
                        "dump gemelo"),
              0)
        << out();
    EXPECT_THAT(lines("object active"),
                ElementsAre("object active gemelo true", "object active padre true",
                            "object active gemelo false", "object active gemelo false",
                            "object active padre false"));
    // Only the middle twin is left active.
    EXPECT_THAT(lines("dump "), ElementsAre(HasSubstr("position=[2, 0, 0]")));
    // A scene's inactive objects are made inactive, which is no change.
    fresh();
    ASSERT_EQ(runScript(""), 0);
    EXPECT_THAT(lines("object active"), IsEmpty());
}

TEST_F(ScenarioObjectsTest, ImageColorSetsThePicturesColourAsCodeWould) {
    ASSERT_EQ(runScript("image-color Foto 1 0 0.5 0.25\nexpect ui color Foto 1 0 0.5 0.25\n"
                        "dump Foto"),
              0)
        << out();
    EXPECT_THAT(lines("dump "), ElementsAre(HasSubstr("color=[1, 0, 0.5, 0.25]")));
}

TEST_F(ScenarioObjectsTest, ABadObjectCommandSaysWhatIsWrong) {
    const NthCase cases[] = {
        {"activate", "activate: usage: activate OBJECT"},
        {"deactivate a b", "deactivate: usage: deactivate OBJECT"},
        {"activate fantasma", "activate: no object named \"fantasma\" in scene \"Dobles\""},
        {"image-color Foto 1 1 1", "image-color: usage: image-color OBJECT R G B A"},
        {"image-color gemelo 1 1 1 1", "image-color: object \"gemelo\" has no Image"},
        {"image-color Foto 1 1 1.5 1", "image-color: expected B from 0 to 1, found \"1.5\""},
        {"image-color Foto -0.1 1 1 1", "image-color: expected R from 0 to 1, found \"-0.1\""},
        {"image-color Foto 1 1 1 nan", "image-color: expected A from 0 to 1, found \"nan\""},
        {"move-object gemelo 1 2", "move-object: usage: move-object OBJECT X Y Z"},
        {"move-object gemelo 1 inf 3", "move-object: expected Y as a finite number, found \"inf\""},
        {"move-object gemelo 1 2 3m", "move-object: expected Z as a finite number, found \"3m\""},
        {"move-object hijo 1 2 3",
         "move-object: no active object named \"hijo\" in scene \"Dobles\""},
    };
    for (const NthCase& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        EXPECT_EQ(runScript(c.line + "\nexpect never reached"), 1);
        EXPECT_THAT(out(), HasSubstr("prueba:2: " + c.seen));
    }
}

} // namespace
} // namespace aula::test
