// What a component says when its scene is wrong: one error-line shape for a failing operation and
// one for a missing editor reference, whether the operation ends on it or goes on without it.
#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ComponentMessageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Uno"});
        // "Suelto" leaves `other` unset; "Atado" points it at "Suelto".
        assets_.write("scenes/Uno.json", R"({"objects": [
            {"id": "s", "name": "Suelto", "components": [{"type": "Probe", "fields": {"label": "s"}}]},
            {"id": "a", "name": "Atado", "components": [
              {"type": "Probe", "fields": {"label": "a", "other": "s"}}]}
        ]})");
        start();
        open("Uno");
        tick();
    }
};

TEST_F(ComponentMessageTest, AFailureIsLoggedWithTheSceneTypeAndTheOperation) {
    probe("Suelto")->logError("Mover", "the wheel is stuck");
    EXPECT_THAT(lines("log error"), ElementsAre("log error Probe.Mover: the wheel is stuck"));
}

TEST_F(ComponentMessageTest, ANeededReferenceGivesItsTargetOrEndsTheOperationNamingFieldAndObject) {
    Probe* loose = probe("Suelto");
    Probe* bound = probe("Atado");
    SceneObject* target = nullptr;
    engine().guarded(*bound, "Mover", [&] { target = &bound->need(bound->other, "other"); });
    EXPECT_EQ(target, &loose->sceneObject());
    EXPECT_THAT(lines("log error"), IsEmpty());

    bool wentOn = false;
    engine().guarded(*loose, "Mover", [&] {
        loose->need(loose->other, "other");
        wentOn = true;
    });
    EXPECT_FALSE(wentOn) << "the operation ends at the missing reference";
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Probe.Mover: the field \"other\" of object \"Suelto\" is "
                            "not set"));
}

TEST_F(ComponentMessageTest, AWantedReferenceThatIsUnsetIsLoggedWithItsConsequenceAndIsNull) {
    Probe* loose = probe("Suelto");
    Probe* bound = probe("Atado");
    EXPECT_EQ(bound->want(bound->other, "start", "other", "nothing follows"),
              &loose->sceneObject());
    EXPECT_THAT(lines("log error"), IsEmpty());

    EXPECT_EQ(loose->want(loose->other, "start", "other", "nothing follows"), nullptr);
    // An element of an array field is named with its index; no consequence means none is added.
    loose->logUnset("start", "list[2]", "");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error Probe.start: the field \"other\" of object \"Suelto\" is "
                            "not set; nothing follows",
                            "log error Probe.start: the field \"list[2]\" of object \"Suelto\" is "
                            "not set"));
}

} // namespace
} // namespace aula::test
