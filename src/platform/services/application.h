// Application services: quit and open a web address in the system browser. Both are written to the
// transcript; what they do on a machine is the backend's `AppHost`.
#pragma once

#include <memory>
#include <string>

namespace aula {

class Transcript;

// What the machine does when the app quits or opens an address; every backend says it, even when
// the answer is nothing.
class AppHost {
public:
    virtual ~AppHost() = default;
    // The app has asked to end (`Application` keeps the request); a host with a loop ends it.
    virtual void quit() = 0;
    // Hands the address to the system browser as it is.
    virtual void openUrl(const std::string& url) = 0;
};

class Application {
public:
    // `fallback` has the calls until a backend sets a host of its own, so that there is always
    // one to hand them to (a run without a machine to act on gives one that does nothing). It
    // cannot be null: that throws std::invalid_argument.
    Application(Transcript& transcript, std::unique_ptr<AppHost> fallback);

    // Hands the calls to `host` from now on and returns the host that had them, for whoever sets
    // a host to put the previous one back when it goes. `host` must outlive its time as host.
    AppHost& setHost(AppHost& host);
    AppHost& host() const { return *host_; }

    void quit();
    bool quitRequested() const { return quitRequested_; }
    void openUrl(const std::string& url);

private:
    Transcript& transcript_;
    std::unique_ptr<AppHost> fallback_;
    AppHost* host_; // never null: the fallback or a backend's host
    bool quitRequested_ = false;
};

} // namespace aula
