// Scenario commands for the virtual camera: cards brought into view, moved and taken away, and what
// spoils the picture. The camera is made at the first of these commands, stepped by the engine's
// clock in the input step (so runs repeat exactly), with the real tracker over the build's cards;
// scenarios without them run with no camera at all and keep their scripted `track`s.
#include "app/scenario.h"
#include "backends/vision/camera_pipeline.h"
#include "backends/vision/camera_sources.h"
#include "platform/core/format.h"
#include "platform/services/tracking.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace aula {

// Holds everything the camera commands share. `source` is a plain pointer into an object the
// pipeline owns, so it may be used only while `pipeline` lives; the commands reach the cards and
// effects through it.
struct ScenarioRunner::CameraState {
    vision::VirtualCameraSource* source = nullptr; // owned by the pipeline
    std::unique_ptr<vision::CameraPipeline> pipeline;
    // Declared after the pipeline, so that the camera is detached before the pipeline goes.
    std::optional<CameraAttachment> attached;
};

Result<ScenarioRunner::CameraState*> ScenarioRunner::camera() {
    // Later camera commands get the same state back, so the setup below succeeds at most once for
    // a runner and its `start` line is recorded once.
    if (camera_)
        return camera_.get();
    vision::TargetDatabase database = loadTargets(runtime_.camera);
    auto source = std::make_unique<vision::VirtualCameraSource>(database.targets);
    // Failing here leaves `camera_` null, so nothing half-made is kept and another call would load
    // the targets again.
    if (source->cards().empty()) {
        std::string error = "the virtual camera has no card: no target in \"" +
                            targetFolder(runtime_.camera).string() + "\" could be read";
        // Each loading problem goes on its own indented line, which `scenarioFailure` keeps as
        // written.
        for (const Problem& p : database.problems)
            error += "\n  " + p.toString();
        return scenarioFailure<CameraState*>(std::move(error));
    }
    auto state = std::make_shared<CameraState>();
    // The pointer is taken, and the card names are gathered below, while `source` still owns the
    // object; after the move into the pipeline it is null.
    state->source = source.get();
    vision::PipelineSettings settings;
    settings.mode = vision::PipelineMode::Stepped;
    std::string cards;
    for (const std::string& c : source->cards())
        cards += " " + c;
    state->pipeline = std::make_unique<vision::CameraPipeline>(
        std::move(source), database.targets, vision::imageTrackerFactory(database.targets),
        settings, database.problems);
    // Attached only once the pipeline exists, since the attachment is given a reference to it.
    state->attached.emplace(engine_, *state->pipeline);
    engine_.transcript().record("camera", "start" + cards);
    // Stored last, when every step has succeeded. The runner keeps ownership and callers get a
    // plain pointer.
    camera_ = std::move(state);
    return camera_.get();
}

namespace {

using Args = ScenarioRunner::Args;
using CameraState = ScenarioRunner::CameraState;

// One number of a command, held to a range; the message names what it stands for.
Result<double> number(const std::string& word, const std::string& what, double low, double high) {
    // Both ends of the range are accepted, and nan and inf are refused because `finite` keeps its
    // default of true.
    return parseNumber<double>(word,
                               what + " from " + formatFloat(static_cast<float>(low)) + " to " +
                                   formatFloat(static_cast<float>(high)),
                               {.low = low, .high = high});
}

// X Y Z in metres and TILT TURN ROLL in degrees, from `words[first]` on (the angles only when
// `angles`).
Result<vision::CardPose> pose(const std::vector<std::string>& words, std::size_t first,
                              bool angles) {
    // These names, the two bound tables and `v` share one index: entry i describes `words[first +
    // i]`. With `first` 1, `words[3]` is Z and must lie from 0.05 to 10.
    const char* names[] = {"X in metres",     "Y in metres",     "Z (metres ahead)",
                           "TILT in degrees", "TURN in degrees", "ROLL in degrees"};
    const double low[] = {-5.0, -5.0, 0.05, -360.0, -360.0, -360.0};
    const double high[] = {5.0, 5.0, 10.0, 360.0, 360.0, 360.0};
    // Angles that are not read stay 0, so a pose of three numbers has no tilt, turn or roll.
    double v[6] = {0, 0, 0, 0, 0, 0};
    // Nothing checks the length of `words` here; the word counts in the command table must
    // guarantee three or six words from `first` on.
    for (std::size_t i = 0; i < (angles ? 6u : 3u); ++i) {
        const Result<double> n = number(words[first + i], names[i], low[i], high[i]);
        if (!n)
            return n.problems();
        v[i] = n.value();
    }
    vision::CardPose out;
    out.position = {v[0], v[1], v[2]};
    out.tiltDegrees = v[3];
    out.turnDegrees = v[4];
    out.rollDegrees = v[5];
    return out;
}

// Each number is written with a space before it, so the text can directly follow a card's name.
// All six are shown, even when the script gave three or none.
std::string shown(const vision::CardPose& p) {
    std::string out;
    for (double v :
         {p.position[0], p.position[1], p.position[2], p.tiltDegrees, p.turnDegrees, p.rollDegrees})
        out += " " + formatFloat(static_cast<float>(v));
    return out;
}

std::string unknownCard(const std::string& card, const vision::VirtualCameraSource& source) {
    std::string names;
    for (const std::string& c : source.cards())
        names += (names.empty() ? "" : ", ") + c;
    return "no card named \"" + card + "\"; the cards are " + names;
}

// The member pointer says which setting a row changes, so one action can serve every effect.
struct Effect {
    const char* name;
    double low, high;
    const char* unit;
    double vision::CameraEffects::*field;
};

// Both bounds are allowed values. A new row is accepted and listed in the unknown-name message at
// once, but the help text of `camera-effect` names the effects separately and must be changed too.
constexpr Effect kEffects[] = {
    {"shake", 0.0, 10.0, "in degrees", &vision::CameraEffects::shakeDegrees},
    {"blur", 0.0, 20.0, "in pixels (the blur's sigma)", &vision::CameraEffects::blurSigma},
    {"motion-blur", 0.0, 100.0, "in pixels", &vision::CameraEffects::motionBlurPixels},
    {"noise", 0.0, 100.0, "in grey levels", &vision::CameraEffects::noiseSigma},
    {"lighting", 0.0, 4.0, "(times the printed brightness)", &vision::CameraEffects::lighting},
    {"gradient", 0.0, 1.0, "(the share lost across the frame)",
     &vision::CameraEffects::lightingGradient},
    {"occlusion", 0.0, 1.0, "(the share of each card covered)", &vision::CameraEffects::occlusion},
};

// The camera, made at the first camera command, when `card` is one of its cards.
Result<CameraState*> withCard(ScenarioRunner& run, const std::string& card) {
    // The camera is made before the card is looked up, so an unknown card still leaves a camera
    // running and its `start` line in the transcript.
    Result<CameraState*> cam = run.camera();
    if (cam && !cam.value()->source->hasCard(card))
        return scenarioFailure<CameraState*>(unknownCard(card, *cam.value()->source));
    return cam;
}

Result<void> cameraShow(ScenarioRunner& run, const Args& a) {
    const std::size_t n = a.words.size();
    const std::string& card = a.words[0];
    const Result<CameraState*> cam = withCard(run, card);
    if (!cam)
        return cam.problems();
    vision::CardPose p = vision::handHeldPose();
    if (n > 1) {
        // The table lets only 1, 4 or 7 words through, so here `n` is 4 (position only) or 7
        // (position and angles).
        const Result<vision::CardPose> given = pose(a.words, 1, n == 7);
        if (!given)
            return given.problems();
        p = given.value();
    }
    cam.value()->source->show(card, p);
    run.engine().transcript().record("camera", "show " + card + shown(p));
    return {};
}

Result<void> cameraMove(ScenarioRunner& run, const Args& a) {
    const std::string& card = a.words[0];
    const Result<CameraState*> cam = withCard(run, card);
    if (!cam)
        return cam.problems();
    const Result<vision::CardPose> p = pose(a.words, 1, true);
    if (!p)
        return p.problems();
    // Word 0 is the card and words 1 to 6 are the pose, which leaves the frame count at 7. Read as
    // an int, `2.5` is refused because the whole word must be used up.
    const Result<int> frames = parseNumber<int>(
        a.words[7], "a whole number of camera frames from 1 to 10000", {.low = 1, .high = 10000});
    if (!frames)
        return frames.problems();
    cam.value()->source->moveTo(card, p.value(), frames.value());
    run.engine().transcript().record("camera", "move " + card + shown(p.value()) +
                                                   " frames=" + std::to_string(frames.value()));
    return {};
}

Result<void> cameraHide(ScenarioRunner& run, const Args& a) {
    const Result<CameraState*> cam = run.camera();
    if (!cam)
        return cam.problems();
    vision::VirtualCameraSource& source = *cam.value()->source;
    const std::string& card = a.words[0];
    // Tested before the card lookup, so `all` means every card even if a card had that name.
    if (card == "all") {
        source.hideAll();
    } else if (!source.hasCard(card)) {
        return scenarioFailure(unknownCard(card, source) + " (or all)");
    } else {
        source.hide(card);
    }
    run.engine().transcript().record("camera", "hide " + card);
    return {};
}

Result<void> cameraEffect(ScenarioRunner& run, const Args& a) {
    const Effect* effect = nullptr;
    std::string names;
    // The loop runs on after a match so that `names` is complete for the failure message.
    for (const Effect& e : kEffects) {
        names += (names.empty() ? "" : ", ") + std::string(e.name);
        if (a.words[0] == e.name)
            effect = &e;
    }
    if (!effect)
        return scenarioFailure("no camera effect named \"" + a.words[0] + "\"; the effects are " +
                               names);
    // Name and value are checked before the camera is asked for, so a refused effect does not
    // start one.
    const Result<double> value = number(a.words[1], std::string(effect->name) + " " + effect->unit,
                                        effect->low, effect->high);
    if (!value)
        return value.problems();
    const Result<CameraState*> cam = run.camera();
    if (!cam)
        return cam.problems();
    vision::VirtualCameraSource& source = *cam.value()->source;
    // The current settings are copied, one field is changed and the whole set is put back, so
    // effects set earlier stay in force.
    vision::CameraEffects effects = source.effects();
    effects.*(effect->field) = value.value();
    source.setEffects(effects);
    run.engine().transcript().record("camera", "effect " + a.words[0] + " " +
                                                   formatFloat(static_cast<float>(value.value())));
    return {};
}

Result<void> cameraSeed(ScenarioRunner& run, const Args& a) {
    // No range is passed because the type sets the limits: `-1` and `4294967296` both fail to
    // parse.
    const Result<std::uint32_t> seed =
        parseNumber<std::uint32_t>(a.words[0], "a whole number from 0 to 4294967295");
    if (!seed)
        return seed.problems();
    const Result<CameraState*> cam = run.camera();
    if (!cam)
        return cam.problems();
    cam.value()->source->reseed(seed.value());
    // The seed is recorded as typed, so `007` seeds with 7 but shows as `007`.
    run.engine().transcript().record("camera", "seed " + a.words[0]);
    return {};
}

using R = ScenarioRunner;
// The actions index `words` without checking its size, so each count here must match what its
// action reads.
constexpr R::Command kCommands[] = {
    // CARD alone, with X Y Z, or with X Y Z TILT TURN ROLL: 1, 4 or 7 words.
    {"camera-show CARD [X Y Z [TILT TURN ROLL]]",
     {1, 7, 3},
     cameraShow,
     CommandGroup::Camera,
     "puts CARD in view at that pose (with no numbers, as held in the hand)"},
    {"camera-move CARD X Y Z TILT TURN ROLL FRAMES", R::exactly(8), cameraMove,
     CommandGroup::Camera, "moves CARD to that pose, evenly over the next FRAMES camera frames"},
    {"camera-hide CARD|all", R::exactly(1), cameraHide, CommandGroup::Camera,
     "takes CARD, or every card, out of view"},
    {"camera-effect NAME VALUE", R::exactly(2), cameraEffect, CommandGroup::Camera,
     "sets what spoils the picture: shake, blur, motion-blur, noise, lighting, gradient, "
     "occlusion"},
    {"camera-seed N", R::exactly(1), cameraSeed, CommandGroup::Camera,
     "starts the camera's random numbers (shake, noise) again from N"},
};

} // namespace

// The span refers to a constant array that lives as long as the program, so it can be kept.
std::span<const ScenarioRunner::Command> cameraScenarioCommands() {
    return kCommands;
}

} // namespace aula
