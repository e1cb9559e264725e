/*
 * Carries tracking statuses to image targets and on to the components listening to them.
 * Tracking::report() only queues; input() later hands each report to its target, which ignores an
 * unchanged status and otherwise stores it, writes a transcript line and tells its listeners.
 * Listeners are held by reference objects that can become unset, so each is looked up again before
 * it is called.
 */
#include "platform/tracking.h"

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
    // The search starts at the object itself and climbs, so the nearest target wins.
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
    // A newcomer is told the present status at once, as a change from NoPose, and need not wait
    // for the next one. Registering again adds no second entry but does repeat this call.
    tell(entry, TrackingStatus::NoPose, status());
}

void ImageTarget::unregisterListener(const Component& listener) {
    std::erase_if(listeners_, [&listener](const Listener& l) {
        return l.component.id() == listener.objectId();
    });
}

std::size_t ImageTarget::listenerCount() const {
    // Destroyed listeners can stay in the list until the next change of status clears them, so
    // they are left out of the count.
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
    // Stored before anything is told: the transcript line reads the new value from here, and
    // listeners run with it in place.
    status_ = static_cast<std::int32_t>(status);
    engine().transcript().record("track", gameObject().name() + " " +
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

void Tracking::input(Engine&) {
    std::vector<Report> reports;
    // The swap empties pending_ before any listener runs, so a report made during the loop waits
    // for the next input() and does not disturb the iteration. Two reports for one target are both
    // applied, in order.
    reports.swap(pending_);
    for (const Report& r : reports)
        if (ImageTarget* target = r.target.get())
            target->report(r.status);
}

} // namespace aula
