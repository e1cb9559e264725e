#include "platform/core/scheduler.h"

#include "platform/core/component.h"
#include "platform/core/engine.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace aula {

void Routine::promise_type::unhandled_exception() {
    // Rethrown to the resume site, where the engine logs it against the routine's component.
    throw;
}

Scheduler::~Scheduler() {
    for (auto& [id, entry] : routines_)
        entry.handle.destroy();
}

void Scheduler::invoke(Component& target, const OperationInfo& operation, float seconds) {
    // Negative delays count as 0; callers refuse what is not a number, which would break the order.
    const double due = engine_.time().time + (seconds > 0.0f ? static_cast<double>(seconds) : 0.0);
    timers_.push({due, nextSeq_++, target.objectId(), &operation, 0});
}

void Scheduler::start(Component& owner, Routine routine) {
    if (!routine.valid())
        return;
    const std::uint64_t id = nextRoutine_++;
    routines_.emplace(id, RoutineEntry{routine.release(), owner.objectId()});
    ++owner.routines_;
    resume(id);
}

void Scheduler::resume(std::uint64_t id) {
    auto it = routines_.find(id);
    if (it == routines_.end())
        return;
    Routine::Handle h = it->second.handle;
    auto* owner = static_cast<Component*>(ObjectTable::find(it->second.owner));
    if (!owner) {
        finish(id);
        return;
    }
    const ObjectId ownerId = it->second.owner;
    h.promise().wait = WaitKind::None;
    h.promise().request.reset();
    try {
        h.resume();
    } catch (const std::exception& e) {
        // The routine is finished by the failure; the owner may have been destroyed meanwhile.
        if (auto* alive = static_cast<Component*>(ObjectTable::find(ownerId)))
            engine_.reportFailure(*alive, "routine", e.what());
        finish(id);
        return;
    }
    // The step may have destroyed the routine (its component was destroyed from inside it).
    if (routines_.count(id))
        file(id);
}

void Scheduler::file(std::uint64_t id) {
    RoutineEntry& entry = routines_.at(id);
    Routine::Handle h = entry.handle;
    if (h.done()) {
        finish(id);
        return;
    }
    switch (h.promise().wait) {
    case WaitKind::Seconds: {
        // A wait that is not a positive number of seconds (NaN included) resumes at the next timer
        // step.
        const float s = h.promise().seconds;
        timers_.push({engine_.time().time + (s > 0.0f ? static_cast<double>(s) : 0.0), nextSeq_++,
                      entry.owner, nullptr, id});
        break;
    }
    case WaitKind::EndOfFrame:
        endOfFrame_.push_back(id);
        break;
    case WaitKind::Request:
        onRequest_.push_back(id);
        break;
    case WaitKind::None:
        // A routine that awaited something we do not know would never resume; end it instead.
        engine_.log().error(
            "Scheduler.resume: a routine awaited something that is not a wait; it ends here");
        finish(id);
        break;
    }
}

void Scheduler::finish(std::uint64_t id) {
    auto it = routines_.find(id);
    if (it == routines_.end())
        return;
    Routine::Handle h = it->second.handle;
    if (auto* owner = static_cast<Component*>(ObjectTable::find(it->second.owner)))
        --owner->routines_;
    routines_.erase(it);
    h.destroy();
}

void Scheduler::killRoutinesOf(Component& owner) {
    const ObjectId id = owner.objectId();
    std::vector<std::uint64_t> doomed;
    for (const auto& [rid, entry] : routines_)
        if (entry.owner == id)
            doomed.push_back(rid);
    for (std::uint64_t rid : doomed) {
        Routine::Handle h = routines_.at(rid).handle;
        routines_.erase(rid);
        h.destroy();
    }
    owner.routines_ = 0;
}

void Scheduler::runTimers(double now) {
    const std::uint64_t limit = nextSeq_;
    while (!timers_.empty()) {
        const Entry& top = timers_.top();
        // A microsecond of slack: delays are 32-bit floats (0.1f is a little over 0.1), and a wait
        // of exactly the time a scenario advanced must be over even when the sums round
        // differently.
        if (top.due > now + 1e-6 || top.seq >= limit)
            break;
        Entry e = top;
        timers_.pop();
        if (e.operation) {
            if (auto* target = static_cast<Component*>(ObjectTable::find(e.target)))
                engine_.call(*target, *e.operation);
        } else {
            resume(e.routine);
        }
    }
    if (onRequest_.empty())
        return;
    std::vector<std::uint64_t> waiting;
    waiting.swap(onRequest_);
    for (std::uint64_t id : waiting) {
        auto it = routines_.find(id);
        if (it == routines_.end())
            continue;
        const auto& request = it->second.handle.promise().request;
        if (!request || request->isDone())
            resume(id);
        else
            onRequest_.push_back(id);
    }
}

void Scheduler::runEndOfFrame() {
    std::vector<std::uint64_t> batch;
    batch.swap(endOfFrame_);
    for (std::uint64_t id : batch)
        resume(id);
}

void Scheduler::purgeDead() {
    std::vector<Entry> keep;
    keep.reserve(timers_.size());
    while (!timers_.empty()) {
        if (ObjectTable::find(timers_.top().target))
            keep.push_back(timers_.top());
        timers_.pop();
    }
    timers_ = decltype(timers_)(Later{}, std::move(keep));
    std::erase_if(endOfFrame_, [this](std::uint64_t id) { return !routines_.count(id); });
    std::erase_if(onRequest_, [this](std::uint64_t id) { return !routines_.count(id); });
}

std::size_t Scheduler::pendingCalls() const {
    return timers_.size();
}

} // namespace aula
