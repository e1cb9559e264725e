// The scenario command for web requests: waiting, on the real clock, for the requests in flight
// to be answered while the engine goes on ticking, so that the routines that wait on them resume
// as they would in the app.
#include "app/open_requests.h"
#include "app/scenario.h"
#include "platform/services/http.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace aula {
namespace {

std::string methodAndUrl(const std::string& body, std::size_t from) {
    const std::size_t method = body.find(' ', from);
    const std::size_t url = method == std::string::npos ? method : body.find(' ', method + 1);
    return body.substr(from, url == std::string::npos ? std::string::npos : url - from);
}

} // namespace

std::vector<OpenRequest> openRequests(const Transcript& transcript) {
    std::vector<OpenRequest> open;
    const auto& lines = transcript.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& body = lines[i].body;
        if (body.rfind("http request ", 0) == 0) {
            open.push_back({methodAndUrl(body, 13), i});
        } else if (body.rfind("http done ", 0) == 0) {
            const std::string done = methodAndUrl(body, 10);
            const auto it = std::find_if(open.begin(), open.end(), [&](const OpenRequest& o) {
                return o.methodAndUrl == done;
            });
            if (it != open.end())
                open.erase(it);
        }
    }
    return open;
}

namespace {

Result<void> waitRequests(ScenarioRunner& run, const ScenarioRunner::Args& a) {
    const std::string& w = a.words[0];
    const Result<double> seconds =
        parseNumber<double>(w, "a number of seconds above 0 and at most 600",
                            {.low = 0.0, .high = 600.0, .aboveLow = true});
    if (!seconds)
        return seconds.problems();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds.value()));
    // One frame of the frame time at most between ticks, so that the game clock keeps about the
    // pace of the real one while the answer is awaited.
    const auto frame =
        std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(static_cast<std::int64_t>(
                                                   std::llround(run.host().frameTime() * 1000.0))));
    Http& http = run.engine().service<Http>();
    while (http.inFlight() > 0) {
        const auto now = Clock::now();
        if (now >= deadline) {
            const std::vector<OpenRequest> open = openRequests(run.engine().transcript());
            const std::size_t n = http.inFlight();
            std::string error = std::to_string(n) +
                                (n == 1 ? " web request is" : " web requests are") +
                                " still in flight after " + w + " s";
            for (std::size_t i = 0; i < open.size(); ++i)
                error += (i == 0 ? ": " : ", ") + open[i].methodAndUrl;
            return scenarioFailure(std::move(error));
        }
        http.waitForActivity(
            std::min(frame, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
        run.host().frames(1);
    }
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"wait-requests SECONDS", R::exactly(1), waitRequests, CommandGroup::Registration,
     "runs frames on the real clock until no web request is in flight, for SECONDS at most"},
};

} // namespace

std::span<const ScenarioRunner::Command> requestScenarioCommands() {
    return kCommands;
}

} // namespace aula
