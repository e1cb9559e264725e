// The camera feed: the engine layer's side of a camera and its tracker. A backend delivers views
// (the newest camera picture, the camera's intrinsics and what the tracker saw of each printed
// image); the tracking service takes the newest one in the tick's input-and-tracking step, never
// waiting for it, reports the statuses to the targets and moves them to their poses; the renderer
// draws the picture behind the scene.
#pragma once

#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/services/tracking.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aula {

// One camera picture: 8-bit RGB, rows from the top, `width * 3` bytes a row.
struct CameraImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// How the camera projects: focal lengths and principal point in pixels of a picture of
// `width` x `height`.
struct CameraIntrinsics {
    float fx = 0.0f, fy = 0.0f, cx = 0.0f, cy = 0.0f;
    int width = 0, height = 0;
};

// What the tracker saw of one printed image in one picture.
struct TargetSighting {
    std::string targetName;
    TrackingStatus status = TrackingStatus::NoPose;
    bool hasPose = false;
    // The card's pose seen from the camera, in the engine's camera axes (x right, y up, z ahead),
    // metres: the card's centre, and the rotation taking the card's own axes (x right, y up the
    // picture, its printed side facing -z) into the camera's.
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float printedWidth = 0.0f; // metres
    // The card's corners in the picture, pixels from its top-left, clockwise from the picture's
    // top-left corner.
    std::array<Vec2, 4> corners{};
};

struct CameraView {
    std::shared_ptr<const CameraImage> image; // null when the source has no picture (no camera)
    CameraIntrinsics intrinsics;
    std::vector<TargetSighting> sightings; // every target the tracker knows
    std::uint64_t frame = 0;               // pictures the source has delivered before this one
    std::string source;                    // what delivers the pictures, for messages
};

// A line a feed has to say (a camera that cannot be opened, one that came back, a target file that
// cannot be read). A feed working on a thread of its own keeps them until the tracking service
// takes them in the input step and writes them to the log, so that log lines are only ever written
// on the engine's thread, in frame order.
struct FeedMessage {
    LogLevel level = LogLevel::Info;
    std::string text; // "Component.operation: what happened"
};

// What a learner can do with a virtual camera from the app's window: bring a card into view and
// take it away.
class CameraControls {
public:
    virtual ~CameraControls() = default;
    virtual std::vector<std::string> cards() const = 0;
    virtual bool inView(const std::string& card) const = 0;
    // Brings `card` into view, held in the hand, or takes it away again.
    virtual void toggle(const std::string& card) = 0;
    // A small picture of the card for a button, or null.
    virtual std::shared_ptr<const CameraImage> thumbnail(const std::string& card) const = 0;
};

class CameraFeed {
public:
    virtual ~CameraFeed() = default;
    // The newest view, at once; null before the first. A view once returned never changes.
    virtual std::shared_ptr<const CameraView> latest() = 0;
    // Asked at every input step: whether the scene has printed images to look for. A feed may
    // stop its camera while nothing is wanted.
    virtual void setWanted(bool wanted) = 0;
    // Called once per tick in the input step, with the scaled clock's time. A feed that runs on
    // the virtual clock (the headless backend) grabs and tracks its picture here, so runs repeat;
    // one on a worker thread does nothing.
    virtual void step(double now) = 0;
    // The learner's controls of a virtual camera; null for a real one.
    virtual CameraControls* controls() = 0;
    // The lines said since the last call, oldest first; empty for a feed that has nothing to say.
    virtual std::vector<FeedMessage> takeMessages() = 0;
};

} // namespace aula
