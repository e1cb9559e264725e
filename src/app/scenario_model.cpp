// Scenario commands for the 3D scene: pressing and dragging on an object's collider as a learner's
// finger would, and reading where an object stands.
#include "app/scenario.h"
#include "platform/core/format.h"
#include "platform/services/camera.h"
#include "platform/services/physics.h"
#include "platform/services/pointer.h"
#include "platform/ui/ui.h"

#include <glm/gtc/quaternion.hpp>

namespace aula {
namespace {

using Args = ScenarioRunner::Args;

std::string shown(Vec2 p) {
    return "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ")";
}

std::string listed(Vec3 v) {
    // Adding 0 turns -0 into 0: a rotation of none reads the same however it was computed.
    v += Vec3(0.0f);
    return "[" + formatFloat(v.x) + ", " + formatFloat(v.y) + ", " + formatFloat(v.z) + "]";
}

// Where a finger lands to press OBJECT's collider: the screen point of its bounds' centre, checked
// to be on the screen and to meet that collider first.
Result<Vec2> target(ScenarioRunner& run, const std::string& name) {
    Engine& engine = run.engine();
    const Result<SceneObject*> found = run.object(name);
    if (!found)
        return found.problems();
    SceneObject* o = found.value();
    const BoxCollider* collider = o->getComponent<BoxCollider>();
    if (!collider)
        return scenarioFailure<Vec2>("object \"" + name + "\" has no BoxCollider");
    if (!Camera::main(engine.activeScene()))
        return scenarioFailure<Vec2>("scene \"" + engine.scenes().activeSceneName() +
                                     "\" has no main camera (an active object with a Camera)");
    // The bounds' centre is a world position, so the point found follows the object as it moves.
    const std::optional<Vec2> p = PointerInput::worldToScreen(engine, collider->bounds().center);
    if (!p)
        return scenarioFailure<Vec2>("the collider of \"" + name + "\" is behind the main camera");
    const Screen& s = engine.screen();
    // Negating the whole test makes a NaN coordinate count as off the screen, since every
    // comparison with NaN is false. The far edges are excluded: at width 800, x = 799.5 passes and
    // 800 fails.
    if (!(p->x >= 0.0f && p->y >= 0.0f && p->x < static_cast<float>(s.width) &&
          p->y < static_cast<float>(s.height)))
        return scenarioFailure<Vec2>("the collider of \"" + name + "\" shows at " + shown(*p) +
                                     ", off the screen (" + std::to_string(s.width) + "x" +
                                     std::to_string(s.height) + ")");
    const std::optional<Ray> ray = PointerInput::screenRay(engine, *p);
    const std::optional<RaycastHit> hit = ray ? raycast(engine.activeScene(), *ray) : std::nullopt;
    // Objects are compared, not colliders, so a hit on another collider of the same object would
    // pass too.
    if (!hit || &hit->collider->sceneObject() != o)
        return scenarioFailure<Vec2>(
            "at " + shown(*p) + " the ray from the main camera meets " +
            (hit ? "the collider of \"" + hit->collider->sceneObject().name() + "\" first"
                 : std::string("no collider")));
    return *p;
}

void pointer(ScenarioRunner& run, PointerPhase phase, Vec2 p) {
    run.engine().ui().queue({phase, p});
}

Result<void> press(ScenarioRunner& run, const Args& a) {
    // Found before anything is queued, so a failed press leaves no event behind and runs no frame.
    const Result<Vec2> at = target(run, a.words[0]);
    if (!at)
        return at.problems();
    pointer(run, PointerPhase::Down, at.value());
    pointer(run, PointerPhase::Up, at.value());
    run.host().frames(1);
    return {};
}

// The numbers are parsed and the object is found before the first event is queued, so bad input
// fails without running a frame. In all it runs FRAMES + 2 frames: with FRAMES 4, one for the
// press, four for the moves and one for the release.
Result<void> drag(ScenarioRunner& run, const Args& a) {
    const Result<Vec2> d = parsePixels(a.words[1], a.words[2]);
    if (!d)
        return d.problems();
    int frames = 1;
    if (a.words.size() == 4) {
        // The lower bound of 1 also keeps the loop below from dividing by zero.
        const Result<int> n = parseNumber<int>(
            a.words[3], "a whole number of frames from 1 to 10000", {.low = 1, .high = 10000});
        if (!n)
            return n.problems();
        frames = n.value();
    }
    // Only the starting point is checked here; DX and DY may carry the pointer past the screen's
    // edge.
    const Result<Vec2> found = target(run, a.words[0]);
    if (!found)
        return found.problems();
    const Vec2 at = found.value();
    pointer(run, PointerPhase::Down, at);
    run.host().frames(1);
    // Each frame moves by its share, counted from the start so that the shares add up to exactly
    // DX and DY.
    for (int k = 1; k <= frames; ++k) {
        // With FRAMES 4 and DX 100 the parts are 0.25, 0.5, 0.75 and 1, so the pointer stands 25,
        // 50, 75 and then 100 pixels from the start.
        const float part = static_cast<float>(k) / static_cast<float>(frames);
        pointer(run, PointerPhase::Move, at + d.value() * part);
        run.host().frames(1);
    }
    // The last part was exactly 1, so the release falls on the point of the last move and adds no
    // movement.
    pointer(run, PointerPhase::Up, at + d.value());
    run.host().frames(1);
    return {};
}

Result<void> pose(ScenarioRunner& run, const Args& a) {
    const Result<SceneObject*> found = run.object(a.words[0]);
    if (!found)
        return found.problems();
    const SceneObject& o = *found.value();
    // GLM returns radians and keeps the middle angle within -90 to 90 degrees, so a rotation can
    // read as an unexpected triple: a turn of 120 about Y comes out as about [180, 60, 180].
    const Vec3 euler = glm::degrees(glm::eulerAngles(o.transform().rotation()));
    run.engine().transcript().record("pose", o.name() +
                                                 " position=" + listed(o.transform().position()) +
                                                 " rotation=" + listed(euler));
    return {};
}

using R = ScenarioRunner;
// The handlers index a.words without testing its size, so each count here must cover what its
// handler reads; drag alone tests for an optional fourth word.
constexpr R::Command kCommands[] = {
    {"press OBJECT", R::exactly(1), press, CommandGroup::Models,
     "presses and releases, in one frame, at the centre of the object's collider: a tap"},
    {"drag OBJECT DX DY [FRAMES]", R::between(3, 4), drag, CommandGroup::Models,
     "presses on the collider, moves DX, DY pixels over FRAMES frames (1), and releases"},
    {"pose OBJECT", R::exactly(1), pose, CommandGroup::Models,
     "writes the line `pose NAME position=[X, Y, Z] rotation=[X, Y, Z]` in world terms"},
};

} // namespace

std::span<const ScenarioRunner::Command> modelScenarioCommands() {
    return kCommands;
}

} // namespace aula
