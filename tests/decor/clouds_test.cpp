// Drifting clouds: six made at (15, y in [2, 4], 0) from the first six templates, each driven at
// its own speed and replaced once at x <= -15, a still cloud never replaced, and ten minutes of
// sky keeping the same number of objects with every cloud that left freed.
#include "decor/clouds.h"
#include "platform/scene/scene.h"
#include "platform/services/physics2d.h"
#include "support/probe.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a sky from JSON templates and steps it in fixed time, with helpers that find the clouds
// and set their speeds. The scene file is written before the engine starts, and a test that opens
// a second sky resets the runtime first.
class CloudsTest : public EngineTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the templates are written through `assets_`.
        EngineTest::SetUp();
        // Eight shapes, named after their template, each turned and scaled so that a copy shows
        // whether it kept the template's rotation (it must not) and scale (it must).
        for (int i = 0; i < 8; ++i)
            assets_.write("templates/nube" + std::to_string(i) + ".json",
                          R"({"object": {"id": "nube", "name": "Nube)" + std::to_string(i) +
                              R"(", "rotation": [0, 0, 30], "scale": [2, 2, 1], "components": [
                                {"type": "Body2D"}, {"type": "CloudScript"}]}})");
    }
    // "Env" with the first `count` templates (null where `unset` says), then `more` objects.
    void openSky(int count, const std::string& more = "", int unset = -1,
                 const std::string& envName = "Env") {
        std::string list;
        // The default `unset` of -1 matches no index, so every template is listed unless a test
        // asks for a gap. The gap is a bare null in the array, not a missing entry.
        for (int i = 0; i < count; ++i)
            list += std::string(i ? ", " : "") +
                    (i == unset ? "null" : "\"templates/nube" + std::to_string(i) + ".json\"");
        assets_.build({"Uno"});
        assets_.write(
            "scenes/Uno.json",
            R"({"objects": [{"id": "env", "name": ")" + envName +
                R"(", "components": [{"type": "EnvironmentScript", "fields": {"clouds": [)" + list +
                "]}}]}" + (more.empty() ? "" : ", " + more) + "]}");
        start();
        open("Uno");
    }
    // Each tick of 0.02 s is one fixed step, so tests can count steps exactly.
    void step(int fixedSteps = 1) {
        for (int i = 0; i < fixedSteps; ++i)
            tick(0.02);
    }
    // Clouds are known by their CloudScript, which includes those placed by hand as well as those
    // made by Env. The pointers hold only until a cloud is destroyed.
    std::vector<SceneObject*> clouds() {
        std::vector<SceneObject*> out;
        for (SceneObject* o : engine().activeScene().objects())
            if (o->getComponent<CloudScript>())
                out.push_back(o);
        return out;
    }
    // Returns the first match in scene order. Copies of one template share a name, so this suits
    // only objects whose name is unique.
    SceneObject* named(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return o;
        return nullptr;
    }
    // Reaches the speed through the component's field table by name. The cast is unchecked, so the
    // field must stay a float, and the reference is valid only while the cloud lives.
    static float& velocityOf(SceneObject& cloud) {
        auto& c = *cloud.getComponent<CloudScript>();
        return *static_cast<float*>(c.type().findField("velocityValue")->address(c));
    }
    // Makes every cloud made so far still, except `keep`.
    void stillExcept(const SceneObject* keep) {
        for (SceneObject* c : clouds())
            if (c != keep)
                velocityOf(*c) = 0.0f;
    }
    std::string cloud(const std::string& name, Vec3 at, bool body = true) {
        // Numbers are written with six decimals, enough for the whole positions used here. Without
        // a body the cloud has its script alone.
        return R"({"id": ")" + name + R"(", "position": [)" + std::to_string(at.x) + ", " +
               std::to_string(at.y) + ", " + std::to_string(at.z) + R"(], "components": [)" +
               (body ? R"({"type": "Body2D"}, )" : "") + R"({"type": "CloudScript"}]})";
    }
};

TEST_F(CloudsTest, SixCloudsEnterAtFifteenFromTheFirstSixTemplatesWithNoRotation) {
    openSky(8);
    // One step is enough for Env to start and make its six clouds.
    step();
    ASSERT_EQ(clouds().size(), 6u);
    std::set<std::string> names;
    // Both extremes start outside [2, 4], and `check` goes on narrowing them over the first six
    // clouds and the 600 that follow.
    float low = 10.0f, high = -10.0f;
    auto check = [&](SceneObject& c) {
        const Transform& t = c.transform();
        EXPECT_EQ(t.localPosition.x, 15.0f);
        EXPECT_EQ(t.localPosition.z, 0.0f);
        EXPECT_GE(t.localPosition.y, 2.0f);
        EXPECT_LE(t.localPosition.y, 4.0f);
        // The identity rotation, with w first. The templates are turned by 30 degrees, so a copied
        // rotation would show here.
        EXPECT_EQ(t.localRotation, Quat(1.0f, 0.0f, 0.0f, 0.0f)) << "made with no rotation";
        EXPECT_EQ(t.localScale, Vec3(2.0f, 2.0f, 1.0f)) << "the template's scale stays";
        EXPECT_EQ(c.parent(), nullptr);
        names.insert(c.name());
        low = std::min(low, t.localPosition.y);
        high = std::max(high, t.localPosition.y);
    };
    for (SceneObject* c : clouds())
        check(*c);
    // Many more, straight from the operation: never one of the seventh or eighth templates.
    auto& env = *named("Env")->getComponent<EnvironmentScript>();
    for (int i = 0; i < 600; ++i) {
        // A new object is appended to the scene's list, so comparing the last object before and
        // after the call proves that this call made one.
        SceneObject* before = engine().activeScene().objects().back();
        env.CreateClouds();
        SceneObject* made = engine().activeScene().objects().back();
        ASSERT_NE(made, before);
        check(*made);
    }
    // The set holds each name once and in sorted order, so this asks for all six names and no
    // seventh.
    EXPECT_THAT(names, ElementsAre("Nube0", "Nube1", "Nube2", "Nube3", "Nube4", "Nube5"));
    // The margin of 0.05 is 1/40 of the range of 2, so about 15 of the 606 heights should fall in
    // it at each end.
    EXPECT_LT(low, 2.05f) << "heights spread over [2, 4]";
    EXPECT_GT(high, 3.95f);
}

TEST_F(CloudsTest, EachCloudDrawsItsOwnSpeedBetweenMinusThreeAndZero) {
    openSky(6);
    step(3); // made, started, then one fixed step
    std::set<float> speeds;
    for (SceneObject* c : clouds()) {
        const float v = velocityOf(*c);
        EXPECT_GE(v, -3.0f);
        EXPECT_LE(v, 0.0f);
        speeds.insert(v);
        // The speed goes to the body as its horizontal velocity, with nothing vertical.
        EXPECT_EQ(c->getComponent<Body2D>()->velocity, Vec2(v, 0.0f));
    }
    // A set drops equal values, so six entries mean that no two clouds share a speed.
    EXPECT_EQ(speeds.size(), 6u);
}

TEST_F(CloudsTest, ACloudAtMinusThreeCrossesInTenSecondsOfFixedStepsAndIsReplacedOnce) {
    openSky(6, cloud("Viajera", {15.0f, 3.0f, 0.0f}));
    step(); // Env and Viajera start; the six clouds start at the next step
    SceneObject* traveller = named("Viajera");
    // The raw pointer cannot tell when the cloud is gone. The Ref can, and it alone is asked after
    // the destroying step.
    const Ref<SceneObject> ref(traveller);
    // Written after the cloud has started, so that a speed drawn at its start cannot replace the
    // -3.
    velocityOf(*traveller) = -3.0f;
    step();
    // The other six are stopped once they too have started, so the traveller is the only cloud
    // that can cause a replacement.
    stillExcept(traveller);
    const std::size_t made = lines("object create").size();
    int moves = 1; // the step above moved it once
    // The limit of 1000 ends the loop if the traveller does not move, and the count below then
    // fails instead of the test hanging.
    while (traveller->transform().localPosition.x > -15.0f && moves < 1000) {
        step();
        ++moves;
    }
    // Each step covers 3 x 0.02 = 0.06 units, and 30 / 0.06 = 500.
    EXPECT_EQ(moves, 500) << "30 units at 3 units a second: 10 s of 0.02 s steps";
    EXPECT_EQ(lines("object create").size(), made) << "no cloud is made on the way";
    step();
    EXPECT_FALSE(ref.isSet()) << "the step that finds it at x <= -15 destroys it";
    EXPECT_EQ(clouds().size(), 7u) << "six still clouds and the traveller's replacement";
    EXPECT_EQ(lines("object create").size(), made + 1);
    // The replacement moves at most 3 units in these 50 steps, far from the 30 it would need to be
    // replaced in its turn.
    step(50);
    EXPECT_EQ(lines("object create").size(), made + 1) << "replaced once, not once per step";
}

TEST_F(CloudsTest, AStillCloudIsNeverReplaced) {
    openSky(6);
    // The first step makes the clouds and the second starts them. A third would already have moved
    // them away from 15 before they are stopped.
    step(2);
    // No cloud equals nullptr, so all six are stopped.
    stillExcept(nullptr);
    const std::vector<SceneObject*> sky = clouds();
    std::vector<Ref<SceneObject>> refs(sky.begin(), sky.end());
    const std::size_t made = lines("object create").size();
    for (int i = 0; i < 1200; ++i)
        tick(0.1); // two minutes, five fixed steps a frame
    for (const Ref<SceneObject>& r : refs) {
        ASSERT_TRUE(r.isSet());
        // The exact comparison holds because a speed of 0 adds nothing to the position, however
        // many steps run.
        EXPECT_EQ(r->transform().localPosition.x, 15.0f);
    }
    EXPECT_EQ(lines("object create").size(), made);
}

TEST_F(CloudsTest, TheVelocityIsWrittenAgainOnEveryStep) {
    openSky(6, cloud("Viajera", {0.0f, 3.0f, 0.0f}));
    step();
    SceneObject* traveller = named("Viajera");
    velocityOf(*traveller) = -1.0f;
    step();
    // The body is given a false velocity between two steps, as a collision or another script might
    // do.
    traveller->getComponent<Body2D>()->velocity = Vec2(50.0f, 50.0f);
    step();
    EXPECT_EQ(traveller->getComponent<Body2D>()->velocity, Vec2(-1.0f, 0.0f));
    // Two steps at -1 give 2 x -0.02 = -0.04. Had the false velocity been used for even one step,
    // x and y would each have moved by 1.
    EXPECT_FLOAT_EQ(traveller->transform().localPosition.x, -0.04f);
    EXPECT_EQ(traveller->transform().localPosition.y, 3.0f);
}

TEST_F(CloudsTest, TooFewOrUnsetTemplatesAreAnErrorAndNoCloudIsMade) {
    struct Case {
        int count;
        int unset;
        std::string error;
    };
    // The first list is too short. The second is long enough, but its gap lies among the six
    // templates in use. Either way Env makes no clouds at all rather than a few.
    const Case cases[] = {
        {4, -1,
         "log error EnvironmentScript.start: clouds on Env lists 4 templates and 6 are needed; "
         "no cloud is made"},
        {7, 2,
         "log error EnvironmentScript.start: the field \"clouds[2]\" of object \"Env\" is not "
         "set; no cloud is made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Each case runs on a fresh runtime, so the single error line expected below is its own.
        runtime_.reset();
        openSky(c.count, "", c.unset);
        step();
        EXPECT_THAT(lines("log error"), ElementsAre(c.error));
        EXPECT_THAT(clouds(), IsEmpty());
    }
}

TEST_F(CloudsTest, WithoutEnvItsScriptOrABodyTheCloudLogsOnceAndStops) {
    struct Case {
        std::string envName;
        bool body;
        std::string error;
    };
    const Case cases[] = {
        {"Cielo", true,
         "log error CloudScript.fixedUpdate: no active object named \"Env\" in scene Uno; "
         "Viajera is not replaced"},
        {"Env", false,
         "log error CloudScript.fixedUpdate: no Body2D on Viajera; the cloud stays where it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        runtime_.reset();
        // The cloud starts at -20, already past the edge, so it looks for Env without having to
        // cross. The sky has no templates, which makes Env log an error of its own.
        openSky(0, cloud("Viajera", {-20.0f, 3.0f, 0.0f}, c.body), -1, c.envName);
        // Twenty steps with a single line expected show that the error is not repeated on each
        // step.
        step(20);
        // The filter names CloudScript to leave out Env's own error about its empty list.
        EXPECT_THAT(lines("log error CloudScript"), ElementsAre(c.error));
        EXPECT_NE(named("Viajera"), nullptr) << "the cloud is not destroyed";
    }
    runtime_.reset();
    assets_.build({"Uno"});
    // Written by hand because openSky() gives its environment object the script, and this case
    // needs an "Env" without it.
    assets_.write("scenes/Uno.json", R"({"objects": [{"id": "env", "name": "Env"},
        )" + cloud("Viajera", {-20.0f, 3.0f, 0.0f}) +
                                         "]}");
    start();
    open("Uno");
    step(20);
    // Nothing else in this scene can complain, so all the error lines are checked here.
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error CloudScript.fixedUpdate: the object \"Env\" has no "
                            "EnvironmentScript; Viajera is not replaced"));
}

// Ten minutes of sky: clouds leave and enter, the scene keeps its number of objects at the end of
// every frame, and every cloud that left is gone from the object table (ASan checks the frees).
TEST_F(CloudsTest, TenMinutesOfSkyKeepTheObjectCountAndFreeEveryCloudThatLeft) {
    openSky(6);
    // Seeded before the first tick, so the first six clouds and all their replacements draw the
    // same values on every run.
    engine().random().seed(20240611u);
    tick(1.0 / 60.0);
    tick(1.0 / 60.0);
    // Both counts are taken once the first six clouds exist, and every later frame is held to
    // them.
    const std::size_t objects = engine().activeScene().objectCount();
    const std::size_t live = ObjectTable::liveCount();
    ASSERT_EQ(clouds().size(), 6u);
    std::vector<Ref<SceneObject>> seen;
    // By id, not address: a new cloud may be made where a freed one lived.
    std::set<std::pair<std::uint32_t, std::uint32_t>> known;
    auto remember = [&] {
        // insert() reports whether the id was new, so each cloud gets one Ref however many frames
        // it is seen in.
        for (SceneObject* c : clouds())
            if (known.insert({c->objectId().index, c->objectId().generation}).second)
                seen.emplace_back(c);
    };
    remember();
    // Ten minutes of 60 seconds at 60 frames a second: 36000 frames.
    const int frames = 10 * 60 * 60;
    for (int i = 0; i < frames; ++i) {
        tick(1.0 / 60.0);
        // A cloud that leaves and the one that takes its place must both be settled within the
        // same frame, or the count would differ for one frame.
        ASSERT_EQ(engine().activeScene().objectCount(), objects) << "at frame " << i;
        ASSERT_EQ(ObjectTable::liveCount(), live) << "at frame " << i;
        // Looking once a frame misses no cloud, since even the fastest needs 10 s to cross.
        remember();
    }
    // The physics side is checked too: a body left behind by a destroyed cloud would raise this
    // above six.
    EXPECT_EQ(engine().service<Physics2D>().bodyCount(), 6u);
    const auto gone = std::count_if(seen.begin(), seen.end(),
                                    [](const Ref<SceneObject>& r) { return !r.isSet(); });
    EXPECT_EQ(static_cast<std::size_t>(gone), seen.size() - 6) << "all but the six in the sky";
    // At full speed one place in the sky changes hands at most about 60 times in 600 s, so 20 over
    // all six places is a low bar.
    EXPECT_GT(gone, 20) << "clouds left and were replaced throughout";
    // One destroy line for each cloud that left, so none is destroyed twice and nothing else in
    // the scene is destroyed.
    EXPECT_EQ(lines("object destroy").size(), static_cast<std::size_t>(gone));
}

} // namespace
} // namespace aula::test
