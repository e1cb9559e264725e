// The scenario command for web requests: waiting, on the real clock, for the requests in flight
// to be answered while the engine goes on ticking, so that the routines that wait on them resume
// as they would in the app.
#include "app/open_requests.h"
#include "app/scenario.h"
#include "platform/services/http.h"

#include <algorithm>
#include <charconv>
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

void ScenarioRunner::addRequestCommands() {
    addCommand("wait-requests", "wait-requests SECONDS", [this](const Args& a, std::string& error) {
        if (a.words.size() != 1) {
            error = "usage: wait-requests SECONDS";
            return false;
        }
        double seconds = 0;
        const std::string& w = a.words[0];
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), seconds);
        if (ec != std::errc{} || end != w.data() + w.size() || !(seconds > 0.0) ||
            seconds > 600.0) {
            error = "expected a number of seconds above 0 and at most 600, found \"" + w + "\"";
            return false;
        }
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
        // One frame of the frame time at most between ticks, so that the game clock keeps about
        // the pace of the real one while the answer is awaited.
        const auto frame = std::max(std::chrono::milliseconds(1),
                                    std::chrono::milliseconds(static_cast<std::int64_t>(
                                        std::llround(host_.frameTime() * 1000.0))));
        Http& http = engine_.http();
        while (http.inFlight() > 0) {
            const auto now = Clock::now();
            if (now >= deadline) {
                const std::vector<OpenRequest> open = openRequests(engine_.transcript());
                const std::size_t n = http.inFlight();
                error = std::to_string(n) + (n == 1 ? " web request is" : " web requests are") +
                        " still in flight after " + w + " s";
                if (!open.empty()) {
                    for (std::size_t i = 0; i < open.size(); ++i)
                        error += (i == 0 ? ": " : ", ") + open[i].methodAndUrl;
                }
                return false;
            }
            http.waitForActivity(
                std::min(frame, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
            host_.frames(1);
        }
        return true;
    });
}

} // namespace aula
