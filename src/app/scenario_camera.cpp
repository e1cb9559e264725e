// Scenario commands for the virtual camera: cards brought into view, moved and taken away, and what
// spoils the picture. The camera is made at the first of these commands, stepped by the engine's
// clock in the input step (so runs repeat exactly), with the real tracker over the build's cards;
// scenarios without them run with no camera at all and keep their scripted `track`s.
#include "app/scenario.h"
#include "backends/vision/camera_pipeline.h"
#include "backends/vision/camera_sources.h"
#include "platform/core/format.h"
#include "platform/services/tracking.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace aula {

struct ScenarioRunner::CameraState {
    vision::VirtualCameraSource* source = nullptr; // owned by the pipeline
    std::unique_ptr<vision::CameraPipeline> pipeline;
    // Declared after the pipeline, so that the camera is detached before the pipeline goes.
    std::optional<CameraAttachment> attached;
};

ScenarioRunner::CameraState* ScenarioRunner::camera(std::string& error) {
    if (camera_)
        return camera_.get();
    vision::TargetDatabase database = loadTargets(runtime_.camera);
    auto source = std::make_unique<vision::VirtualCameraSource>(database.targets);
    if (source->cards().empty()) {
        error = "the virtual camera has no card: no target in \"" +
                targetFolder(runtime_.camera).string() + "\" could be read";
        for (const Problem& p : database.problems)
            error += "\n  " + p.toString();
        return nullptr;
    }
    auto state = std::make_shared<CameraState>();
    state->source = source.get();
    vision::PipelineSettings settings;
    settings.mode = vision::PipelineMode::Stepped;
    std::string cards;
    for (const std::string& c : source->cards())
        cards += " " + c;
    state->pipeline = std::make_unique<vision::CameraPipeline>(
        std::move(source), database.targets, vision::imageTrackerFactory(database.targets),
        settings, database.problems);
    state->attached.emplace(engine_, *state->pipeline);
    engine_.transcript().record("camera", "start" + cards);
    camera_ = std::move(state);
    return camera_.get();
}

namespace {

bool parseNumber(const std::string& word, double& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc{} && end == word.data() + word.size() && std::isfinite(out);
}

// One number of a command, held to a range; the message names what it stands for.
bool number(const std::string& word, const char* what, double low, double high, double& out,
            std::string& error) {
    if (!parseNumber(word, out) || out < low || out > high) {
        error = std::string("expected ") + what + " from " + formatFloat(static_cast<float>(low)) +
                " to " + formatFloat(static_cast<float>(high)) + ", found \"" + word + "\"";
        return false;
    }
    return true;
}

// One whole number of a command, held to a range; `what` says what it counts.
template <class Whole>
bool whole(const std::string& word, const char* what, Whole low, Whole high, Whole& out,
           std::string& error) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    if (ec != std::errc{} || end != word.data() + word.size() || out < low || out > high) {
        error = std::string("expected ") + what + " from " + std::to_string(low) + " to " +
                std::to_string(high) + ", found \"" + word + "\"";
        return false;
    }
    return true;
}

// X Y Z in metres and TILT TURN ROLL in degrees, from `words[first]` on (the angles only when
// `angles`).
bool pose(const std::vector<std::string>& words, std::size_t first, bool angles,
          vision::CardPose& out, std::string& error) {
    const char* names[] = {"X in metres",     "Y in metres",     "Z (metres ahead)",
                           "TILT in degrees", "TURN in degrees", "ROLL in degrees"};
    const double low[] = {-5.0, -5.0, 0.05, -360.0, -360.0, -360.0};
    const double high[] = {5.0, 5.0, 10.0, 360.0, 360.0, 360.0};
    double v[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < (angles ? 6u : 3u); ++i)
        if (!number(words[first + i], names[i], low[i], high[i], v[i], error))
            return false;
    out.position = {v[0], v[1], v[2]};
    out.tiltDegrees = v[3];
    out.turnDegrees = v[4];
    out.rollDegrees = v[5];
    return true;
}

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

struct Effect {
    const char* name;
    double low, high;
    const char* unit;
    double vision::CameraEffects::*field;
};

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

} // namespace

void ScenarioRunner::addCameraCommands() {
    // The camera, made at the first camera command, when `card` is one of its cards; null with the
    // reason otherwise.
    const auto withCard = [this](const std::string& card, std::string& error) -> CameraState* {
        CameraState* cam = camera(error);
        if (cam && !cam->source->hasCard(card)) {
            error = unknownCard(card, *cam->source);
            return nullptr;
        }
        return cam;
    };
    addCommand("camera-show", "camera-show CARD [X Y Z [TILT TURN ROLL]]",
               [this, withCard](const Args& a, std::string& error) {
                   const std::size_t n = a.words.size();
                   if (n != 1 && n != 4 && n != 7) {
                       error = "usage: camera-show CARD [X Y Z [TILT TURN ROLL]]";
                       return false;
                   }
                   const std::string& card = a.words[0];
                   CameraState* cam = withCard(card, error);
                   if (!cam)
                       return false;
                   vision::CardPose p = vision::handHeldPose();
                   if (n > 1 && !pose(a.words, 1, n == 7, p, error))
                       return false;
                   cam->source->show(card, p);
                   engine_.transcript().record("camera", "show " + card + shown(p));
                   return true;
               });
    addCommand(
        "camera-move", "camera-move CARD X Y Z TILT TURN ROLL FRAMES",
        [this, withCard](const Args& a, std::string& error) {
            if (a.words.size() != 8) {
                error = "usage: camera-move CARD X Y Z TILT TURN ROLL FRAMES";
                return false;
            }
            const std::string& card = a.words[0];
            CameraState* cam = withCard(card, error);
            if (!cam)
                return false;
            vision::CardPose p;
            int frames = 0;
            if (!pose(a.words, 1, true, p, error) ||
                !whole(a.words[7], "a whole number of camera frames", 1, 10000, frames, error))
                return false;
            cam->source->moveTo(card, p, frames);
            engine_.transcript().record("camera", "move " + card + shown(p) +
                                                      " frames=" + std::to_string(frames));
            return true;
        });
    addCommand("camera-hide", "camera-hide CARD|all", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: camera-hide CARD|all";
            return false;
        }
        CameraState* cam = camera(error);
        if (!cam)
            return false;
        const std::string& card = a.words[0];
        if (card == "all") {
            cam->source->hideAll();
        } else if (!cam->source->hasCard(card)) {
            error = unknownCard(card, *cam->source) + " (or all)";
            return false;
        } else {
            cam->source->hide(card);
        }
        engine_.transcript().record("camera", "hide " + card);
        return true;
    });
    addCommand(
        "camera-effect", "camera-effect NAME VALUE", [this](const Args& a, std::string& error) {
            if (a.words.size() != 2) {
                error = "usage: camera-effect NAME VALUE";
                return false;
            }
            const Effect* effect = nullptr;
            std::string names;
            for (const Effect& e : kEffects) {
                names += (names.empty() ? "" : ", ") + std::string(e.name);
                if (a.words[0] == e.name)
                    effect = &e;
            }
            if (!effect) {
                error = "no camera effect named \"" + a.words[0] + "\"; the effects are " + names;
                return false;
            }
            double value = 0.0;
            const std::string what = std::string(effect->name) + " " + effect->unit;
            if (!number(a.words[1], what.c_str(), effect->low, effect->high, value, error))
                return false;
            CameraState* cam = camera(error);
            if (!cam)
                return false;
            vision::CameraEffects effects = cam->source->effects();
            effects.*(effect->field) = value;
            cam->source->setEffects(effects);
            engine_.transcript().record("camera", "effect " + a.words[0] + " " +
                                                      formatFloat(static_cast<float>(value)));
            return true;
        });
    addCommand("camera-seed", "camera-seed N", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: camera-seed N";
            return false;
        }
        std::uint32_t seed = 0;
        if (!whole(a.words[0], "a whole number", std::uint32_t{0},
                   std::numeric_limits<std::uint32_t>::max(), seed, error))
            return false;
        CameraState* cam = camera(error);
        if (!cam)
            return false;
        cam->source->reseed(seed);
        engine_.transcript().record("camera", "seed " + a.words[0]);
        return true;
    });
}

} // namespace aula
