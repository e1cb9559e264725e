// Drifting background clouds: `EnvironmentScript`, on the object named "Env", makes clouds from
// its templates; `CloudScript`, on every cloud, drives it leftward and, once it has left the view,
// asks "Env" for a new cloud and destroys its own.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"
#include "platform/scene/scene_file.h"

#include <string_view>
#include <vector>

namespace aula {

// The name of the object that carries the EnvironmentScript clouds ask for their replacements.
inline constexpr std::string_view kEnvironmentObject = "Env";

class EnvironmentScript : public Component {
public:
    static constexpr std::string_view kTypeName = "EnvironmentScript";
    static void describe(TypeBuilder<EnvironmentScript>& t);

    // Makes the six clouds the sky starts with.
    void start() override;
    // Copies one of the first six templates, picked at random, to (15, y, 0) with y random in
    // [2, 4], with no rotation.
    void CreateClouds();

    // Only the first six are ever used.
    std::vector<Ref<ObjectTemplate>> clouds;

private:
    // Whether the first six templates are there; if not, an error line names what is missing.
    bool usable(std::string_view operation);
};

class CloudScript : public Component {
public:
    static constexpr std::string_view kTypeName = "CloudScript";
    static void describe(TypeBuilder<CloudScript>& t);

    // Draws the cloud's speed.
    void start() override;
    // Writes the body's velocity and replaces the cloud once it is at x <= -15.
    void fixedUpdate() override;

private:
    float velocityValue = 0.0f; // world units per second along x, in [-3, 0]
    bool done_ = false;         // replaced, or stopped by a missing body or "Env"
};

} // namespace aula
