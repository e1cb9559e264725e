// Waiting routines: C++20 coroutines that belong to a component.
//
// A routine is made by a function returning `Routine`; it does not run until it is started on a
// component (`Component::startRoutine`), which runs its first step at once. Each `co_await` files
// it with the scheduler: after seconds of scaled time, at the end of the frame, or when a request
// has finished. Destroying the component destroys its routines, so nothing resumes after the
// component is gone and a routine's locals are freed with it.
#pragma once

#include <coroutine>
#include <memory>
#include <utility>

namespace aula {

// Something that finishes in the background (an asynchronous scene load, a web request). It is the
// one shared hold in the engine: the service that does the work and the routine that waits for it
// both keep it, and neither outlives the other's need for it.
class Request {
public:
    virtual ~Request() = default;
    bool isDone() const { return done_; }
    void finish() { done_ = true; }

private:
    bool done_ = false;
};

enum class WaitKind { None, Seconds, EndOfFrame, Request };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        float seconds = 0.0f;
        std::shared_ptr<const Request> request;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

private:
    void reset() {
        if (handle_)
            handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
template <WaitKind K> struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
} // namespace detail

// Resume after this many seconds of scaled time (0 resumes in the same tick's timer step).
struct WaitForSeconds : detail::WaitBase<WaitKind::Seconds> {
    float seconds;
    explicit WaitForSeconds(float s) : seconds(s) {}
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::Seconds;
        h.promise().seconds = seconds;
    }
};

// Resume at the end of the frame, after the GUI passes.
struct WaitForEndOfFrame : detail::WaitBase<WaitKind::EndOfFrame> {
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::EndOfFrame;
    }
};

// Resume in the timer step of the first tick that finds the request finished.
struct WaitUntilDone : detail::WaitBase<WaitKind::Request> {
    std::shared_ptr<const Request> request;
    explicit WaitUntilDone(std::shared_ptr<const Request> r) : request(std::move(r)) {}
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::Request;
        h.promise().request = request;
    }
};

} // namespace aula
