// Application services: quit and open a web address in the system browser. Both are written to the
// transcript; what they do on a machine is the backend's `AppHost`.
#pragma once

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
    explicit Application(Transcript& transcript) : transcript_(transcript) {}
    void setHost(AppHost* host) { host_ = host; }

    void quit();
    bool quitRequested() const { return quitRequested_; }
    void openUrl(const std::string& url);

private:
    Transcript& transcript_;
    AppHost* host_ = nullptr;
    bool quitRequested_ = false;
};

} // namespace aula
