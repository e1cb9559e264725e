// Deferred work: delayed calls of operations by name, and waiting routines.
//
// Both hold the component's id, never a pointer: when an entry comes due and its component is gone,
// the entry is skipped. Routines are owned here and destroyed with their component.
#pragma once

#include "platform/core/object.h"
#include "platform/core/routine.h"

#include <coroutine>
#include <cstdint>
#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

namespace aula {

class Component;
class Engine;
struct OperationInfo;

class Scheduler {
public:
    explicit Scheduler(Engine& engine) : engine_(engine) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void invoke(Component& target, const OperationInfo& operation, float seconds);
    void start(Component& owner, Routine routine);

    // The timer step: due calls and routine resumes in due-time order (ties in scheduling order),
    // then routines whose request has finished. Work scheduled during the step for "now" waits for
    // the next tick, so a call that reschedules itself with 0 s cannot hang the frame.
    void runTimers(double now);
    // Resumes the routines waiting for the end of the frame.
    void runEndOfFrame();
    // Destroys every routine of a component that is being destroyed.
    void killRoutinesOf(Component& owner);
    // Forgets timer entries whose component no longer exists (after a scene switch).
    void purgeDead();

    std::size_t pendingCalls() const;
    std::size_t liveRoutines() const { return routines_.size(); }

private:
    struct Entry {
        double due;
        std::uint64_t seq;
        ObjectId target;
        const OperationInfo* operation; // static type metadata, not an object; null for a resume
        std::uint64_t routine;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    struct RoutineEntry {
        Routine::Handle handle;
        ObjectId owner;
    };

    void resume(std::uint64_t routine);
    void file(std::uint64_t routine);
    void finish(std::uint64_t routine);

    Engine& engine_;
    std::priority_queue<Entry, std::vector<Entry>, Later> timers_;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t nextRoutine_ = 1;
    std::unordered_map<std::uint64_t, RoutineEntry> routines_;
    std::vector<std::uint64_t> endOfFrame_;
    std::vector<std::uint64_t> onRequest_;
};

} // namespace aula
