#include "platform/services/application.h"

#include "platform/core/transcript.h"

namespace aula {

void Application::quit() {
    transcript_.record("app quit", "");
    quitRequested_ = true;
    if (host_)
        host_->quit();
}

void Application::openUrl(const std::string& url) {
    transcript_.record("app open-url", url);
    if (host_)
        host_->openUrl(url);
}

} // namespace aula
