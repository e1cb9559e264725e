/*
 * Carries image-target statuses from scripts and from the camera feed to the targets and on to
 * their listeners. In each input step the queued reports are delivered first, then the feed is
 * stepped and its view is compared with what each target was last told. Both routes end in the
 * target's own report, which drops repeats, writes the transcript and then calls the listeners. A
 * sighting with a pose also moves the target's object, whether or not its status changed.
 */
#include "platform/services/tracking.h"

#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/services/camera.h"
#include "platform/services/camera_feed.h"

#include <algorithm>

namespace aula {

void ImageTarget::describe(TypeBuilder<ImageTarget>& t) {
    t.field("targetName", &ImageTarget::targetName)
        .field("picture", &ImageTarget::picture)
        .field("width", &ImageTarget::width)
        .privateField("status", &ImageTarget::status_);
}

bool ImageTarget::found() const {
    return countsAsFound(status());
}

const ImageTarget* targetOf(const SceneObject& object) {
    // The walk starts at the object itself, so a target counts as part of its own content, and
    // with nested targets the nearest one wins.
    for (const SceneObject* o = &object; o; o = o->parent())
        if (const ImageTarget* target = o->getComponent<ImageTarget>())
            return target;
    return nullptr;
}

void ImageTarget::add(Component& listener, TrackingStatusListener& (*asListener)(Component&)) {
    const Listener entry{Ref<Component>(listener), asListener};
    const bool known = std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        return l.component == entry.component;
    });
    if (!known)
        listeners_.push_back(entry);
    // Runs for a repeated registration too. The entry is already in the list and is passed from a
    // local copy, so the listener may unregister itself during this call.
    tell(entry, TrackingStatus::NoPose, status());
}

void ImageTarget::unregisterListener(const Component& listener) {
    std::erase_if(listeners_, [&listener](const Listener& l) {
        return l.component.id() == listener.objectId();
    });
}

// Entries of destroyed listeners stay in the list until the next status change clears them, so the
// list's size could be too high.
std::size_t ImageTarget::listenerCount() const {
    return static_cast<std::size_t>(
        std::count_if(listeners_.begin(), listeners_.end(),
                      [](const Listener& l) { return l.component.isSet(); }));
}

void ImageTarget::tell(const Listener& listener, TrackingStatus previous, TrackingStatus current) {
    // A listener destroyed since it registered is skipped, never touched.
    Component* c = listener.component.get();
    if (!c)
        return;
    TrackingStatusListener& l = listener.asListener(*c);
    engine().guarded(*c, "onTrackingStatusChanged",
                     [&l, previous, current] { l.onTrackingStatusChanged(previous, current); });
}

void ImageTarget::report(TrackingStatus status) {
    const TrackingStatus previous = this->status();
    if (status == previous)
        return;
    // Stored before anyone is told, so a listener that asks for the status during its call gets
    // the new one, and one registered during the loop hears it at once through add.
    status_ = static_cast<std::int32_t>(status);
    engine().transcript().record("track", sceneObject().name() + " " +
                                              std::to_string(static_cast<std::int32_t>(previous)) +
                                              " " + std::to_string(status_));
    std::erase_if(listeners_, [](const Listener& l) { return !l.component.isSet(); });
    // A listener may register or unregister others while it hears of the change; the ones
    // registered when the change happened are told. Destroys wait for the end of the tick, so
    // neither this target nor a listener can vanish during the loop.
    const std::vector<Listener> told = listeners_;
    for (const Listener& l : told)
        tell(l, previous, status);
}

void Tracking::report(ImageTarget& target, TrackingStatus status) {
    pending_.push_back({Ref<ImageTarget>(target), status});
}

std::vector<ImageTarget*> targetsLookedFor(const Scene& scene) {
    std::vector<ImageTarget*> targets;
    // An object waiting to be destroyed is left out, so it no longer keeps the camera wanted.
    for (SceneObject* o : scene.objects())
        if (o->activeInHierarchy() && !o->destroyRequested())
            if (ImageTarget* t = o->getComponent<ImageTarget>())
                targets.push_back(t);
    return targets;
}

// Clears what was learnt from the previous feed, so the new feed's first view is compared with
// NoPose for every image and target.
void Tracking::attachCamera(CameraFeed* feed) {
    feed_ = feed;
    view_.reset();
    noted_.reset();
    cameraStatus_.clear();
    told_.clear();
}

// The camera's status per image is kept, because it belongs to the feed and not to the scene;
// clearing it would make the transcript repeat statuses that had not changed.
void Tracking::sceneChanged(Engine&) {
    pending_.clear();
    told_.clear();
    unknownNames_.clear();
}

void Tracking::input(Engine& engine) {
    std::vector<Report> reports;
    // Swapping first means that a report queued by a listener during the loop waits for the next
    // step. Two reports for one target both arrive: from 0, reports of 2 and then 3 give (0, 2)
    // and (2, 3).
    reports.swap(pending_);
    for (const Report& r : reports)
        if (ImageTarget* target = r.target.get())
            target->report(r.status);
    if (feed_)
        takeView(engine);
}

// The reference points into the vector, so it must be used before another target is added.
TrackingStatus& Tracking::toldTo(ImageTarget& target) {
    for (Told& t : told_)
        if (t.target.id() == target.objectId())
            return t.status;
    told_.push_back({Ref<ImageTarget>(target), TrackingStatus::NoPose});
    return told_.back().status;
}

namespace {

// Puts `target`'s object where the main camera of its scene sees the card.
void place(const Scene& scene, ImageTarget& target, const TargetSighting& sighting) {
    const Camera* camera = Camera::main(scene);
    // Without a main camera or a printed width above zero there is no scale to work with, so the
    // target stays where it is.
    if (!camera || !(sighting.printedWidth > 0.0f))
        return;
    // A target 2 units wide for a card printed 0.1 m wide gives 20 units per metre, so a card seen
    // 0.5 m away is placed 10 units from the camera.
    const float unitsPerMetre = target.width / sighting.printedWidth;
    const Transform& eye = camera->transform();
    const Quat eyeRotation = eye.rotation();
    Transform& t = target.sceneObject().transform();
    t.setPosition(eye.position() + eyeRotation * (sighting.position * unitsPerMetre));
    const Quat world = eyeRotation * sighting.rotation;
    const SceneObject* parent = target.sceneObject().parent();
    // The local rotation is relative to the parent, so the parent's rotation is taken out;
    // otherwise it would be applied twice.
    t.localRotation = parent ? glm::inverse(parent->transform().rotation()) * world : world;
}

} // namespace

void Tracking::takeView(Engine& engine) {
    const Scene& scene = engine.activeScene();
    const std::vector<ImageTarget*> targets = targetsLookedFor(scene);
    // The feed learns whether it is wanted before it is stepped, and its messages are logged even
    // when no target needs a view.
    feed_->setWanted(!targets.empty());
    feed_->step(engine.time().time);
    for (const FeedMessage& m : feed_->takeMessages())
        engine.log().write(m.level, m.text);
    view_ = targets.empty() ? nullptr : feed_->latest();
    if (!view_)
        return;

    // A view already noted is not compared again. An image seen for the first time starts from
    // NoPose, so a first sighting with that status writes no line.
    if (view_ != noted_) {
        noted_ = view_;
        for (const TargetSighting& s : view_->sightings) {
            auto known = std::find_if(cameraStatus_.begin(), cameraStatus_.end(),
                                      [&s](const auto& e) { return e.first == s.targetName; });
            if (known == cameraStatus_.end())
                known = cameraStatus_.insert(cameraStatus_.end(),
                                             {s.targetName, TrackingStatus::NoPose});
            if (known->second != s.status) {
                known->second = s.status;
                engine.transcript().record("camera",
                                           "status " + s.targetName + " " +
                                               std::to_string(static_cast<std::int32_t>(s.status)));
            }
        }
    }

    std::erase_if(told_, [](const Told& t) { return !t.target.isSet(); });
    for (ImageTarget* target : targets) {
        const auto sighting = std::find_if(
            view_->sightings.begin(), view_->sightings.end(),
            [target](const TargetSighting& s) { return s.targetName == target->targetName; });
        // A target the view does not list keeps its status and place, and targets sharing an
        // unknown name cause one error between them.
        if (sighting == view_->sightings.end()) {
            if (std::find(unknownNames_.begin(), unknownNames_.end(), target->targetName) ==
                unknownNames_.end()) {
                unknownNames_.push_back(target->targetName);
                engine.log().error("Tracking.input: the camera's tracker has no target named \"" +
                                   target->targetName + "\" (the ImageTarget on \"" +
                                   target->sceneObject().name() + "\"); it stays unseen");
            }
            continue;
        }
        TrackingStatus& told = toldTo(*target);
        // If the camera told 3 and a script then set 0, a camera still at 3 reports nothing; when
        // it moves to 4, the target changes from 0 to 4.
        if (sighting->status != told) {
            told = sighting->status;
            target->report(sighting->status);
        }
        // Done at every step, even for an unchanged view, so the target keeps its place relative
        // to a main camera that moves.
        if (sighting->hasPose)
            place(scene, *target, *sighting);
    }
}

} // namespace aula
