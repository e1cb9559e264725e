// AR image-target tracking: the target component on a scene object, the status listeners that
// register with it, and the system that delivers status changes in the tick's input-and-tracking
// step.
//
// A target watches one printed image, named in its scene file (`targetName`). Its status is what
// the tracker last reported for that image. Components that want to know register as status
// listeners: they are called at once with (0, current status) and then with (previous, new) at
// every change. Listeners are held by reference id, so a listener destroyed since it registered is
// skipped, never called.
//
// Statuses come from two sources side by side: scripted reports (`Tracking::report`, which tests
// and the scenario command `track OBJECT STATUS` feed) and the camera feed attached to the service
// (`platform/services/camera_feed.h`), whose tracker says what it sees of each printed image. Both
// reach the target the same way: each change writes `track OBJECT PREVIOUS NEW` to the transcript
// before the listeners hear of it.
//
// What lies under a target is content placed on the printed image: it is shown only while the
// target counts as found (DETECTED or TRACKED), where the target's transform puts it. A scripted
// report has no pose, so the target stays where its scene put it. While the camera's tracker has a
// pose for the image, the service moves the target there, seen from the scene's main camera.
#pragma once

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aula {

// The statuses the tracker reports for an image target, as the 32-bit integers it defines.
enum class TrackingStatus : std::int32_t {
    NoPose = 0,
    Limited = 1,
    Detected = 2,
    Tracked = 3,
    ExtendedTracked = 4,
};

// A target counts as found while the tracker reports it DETECTED or TRACKED; no pose, limited and
// extended tracking do not count.
constexpr bool countsAsFound(TrackingStatus status) {
    return status == TrackingStatus::Detected || status == TrackingStatus::Tracked;
}

inline constexpr std::int32_t kLowestTrackingStatus = 0;
inline constexpr std::int32_t kHighestTrackingStatus = 4;

// The one operation a status listener has. A component implements it next to `Component` and
// registers with an `ImageTarget`.
class TrackingStatusListener {
public:
    virtual void onTrackingStatusChanged(TrackingStatus previous, TrackingStatus current) = 0;

protected:
    ~TrackingStatusListener() = default;
};

class ImageTarget : public Component {
public:
    static constexpr std::string_view kTypeName = "ImageTarget";
    static void describe(TypeBuilder<ImageTarget>& t);

    TrackingStatus status() const { return static_cast<TrackingStatus>(status_); }
    // DETECTED or TRACKED: the tracker sees the image well enough to place content on it.
    bool found() const;

    // Adds `listener` and calls it at once with (NoPose, current status). A listener registered
    // twice is kept once, and each registration reports the current status again.
    template <class L>
    requires std::derived_from<L, Component> && std::derived_from<L, TrackingStatusListener>
    void registerListener(L& listener) {
        add(listener, [](Component& c) -> TrackingStatusListener& { return static_cast<L&>(c); });
    }
    // Removes `listener`; it hears of no later change. Unknown listeners are ignored.
    void unregisterListener(const Component& listener);
    // Listeners still alive.
    std::size_t listenerCount() const;

    // The printed image this target watches, as the tracker's image database names it.
    std::string targetName;
    // The printed image itself and its width in world units (its height follows the picture's
    // proportions): what a backend without a camera image shows where the camera would see the
    // print, in the target's x-y plane, facing its -z side.
    Ref<Texture2D> picture;
    float width = 1.0f;

private:
    friend class Tracking;
    // A listener by id, with the way back from the component to its listener side, which the
    // registering code knows at compile time.
    struct Listener {
        Ref<Component> component;
        TrackingStatusListener& (*asListener)(Component&);
    };
    void add(Component& listener, TrackingStatusListener& (*asListener)(Component&));
    // Takes a status from the tracker: on a change, records it and tells every living listener.
    void report(TrackingStatus status);
    void tell(const Listener& listener, TrackingStatus previous, TrackingStatus current);

    std::int32_t status_ = static_cast<std::int32_t>(TrackingStatus::NoPose);
    std::vector<Listener> listeners_;
};

// The target whose content `object` is: the nearest ImageTarget on it or above it; null for an
// object under none.
const ImageTarget* targetOf(const SceneObject& object);

// The image targets `scene` looks for now: those on objects active in the hierarchy and not about
// to be destroyed, in the scene's order. A camera is wanted while there is one.
std::vector<ImageTarget*> targetsLookedFor(const Scene& scene);

class CameraFeed;
struct CameraView;

// Delivers the statuses reported since the last tick to their targets, in the order reported, in
// the tick's input-and-tracking step; then, with a camera attached, takes its newest view and
// hands each target what the camera saw of its image:
//   - the feed is told whether anything is wanted (an ImageTarget on an active object), stepped
//     with the scaled clock, and its messages are written to the log;
//   - each target hears the camera's status for its `targetName` when it differs from what the
//     camera last told that target (so a scripted `track` in between is not undone until the
//     camera sees something new);
//   - while the camera has a pose for it, the target's object is put where the camera sees the
//     card: from the main camera, the card's centre at the pose's position, turned by the pose's
//     rotation, with `width / printedWidth` world units per metre, so that content under the target
//     keeps its size relative to the card;
//   - each change of the camera's status for an image, with or without a target, writes
//     `camera status NAME STATUS`.
// What the camera told the old scene's targets is dropped at a scene change, so a target of the
// new scene hears the current status at its first input step.
class Tracking : public System {
public:
    // The camera and tracker whose views this service takes (not owned; null for none). The
    // scripted reports above keep working beside it.
    void attachCamera(CameraFeed* feed);
    CameraFeed* camera() const { return feed_; }
    // The view taken in this tick's input step: null without a camera, or while the scene has no
    // printed image to look for.
    const std::shared_ptr<const CameraView>& view() const { return view_; }

    // Queues a status for `target`; it is delivered at the next input step. Reporting the status a
    // target already has changes nothing there.
    void report(ImageTarget& target, TrackingStatus status);
    void input(Engine& engine) override;
    // The targets of the old scene are gone, and so is whatever was reported for them and what the
    // camera last told them.
    void sceneChanged(Engine&) override;
    std::size_t pending() const { return pending_.size(); }

private:
    struct Report {
        Ref<ImageTarget> target;
        TrackingStatus status;
    };
    // What the camera last told one target of the scene.
    struct Told {
        Ref<ImageTarget> target;
        TrackingStatus status;
    };
    void takeView(Engine& engine);
    TrackingStatus& toldTo(ImageTarget& target);

    std::vector<Report> pending_;
    CameraFeed* feed_ = nullptr;
    std::shared_ptr<const CameraView> view_;
    // The view whose statuses were last noted (held, so that a new view at a freed one's address
    // is never taken for it), and the camera's status per image as last noted.
    std::shared_ptr<const CameraView> noted_;
    std::vector<std::pair<std::string, TrackingStatus>> cameraStatus_;
    std::vector<Told> told_;
    // Target names already said to be unknown to the camera's tracker, once per scene.
    std::vector<std::string> unknownNames_;
};

} // namespace aula
