/*
 * Records quit and open-address requests in the transcript, then forwards them to the current
 * host, which is the fallback until setHost puts another in its place.
 */
#include "platform/services/application.h"

#include "platform/core/transcript.h"

#include <stdexcept>
#include <utility>

namespace aula {

Application::Application(Transcript& transcript, std::unique_ptr<AppHost> fallback)
    : transcript_(transcript), fallback_(std::move(fallback)), host_(fallback_.get()) {
    if (!fallback_)
        throw std::invalid_argument("Application: the fallback host is null; give one that does "
                                    "nothing where there is no machine to act on");
}

AppHost& Application::setHost(AppHost& host) {
    return *std::exchange(host_, &host);
}

void Application::quit() {
    transcript_.record("app quit", "");
    // Set before the host is called, so a host that checks quitRequested inside its own quit
    // already sees true.
    quitRequested_ = true;
    host_->quit();
}

void Application::openUrl(const std::string& url) {
    transcript_.record("app open-url", url);
    host_->openUrl(url);
}

} // namespace aula
