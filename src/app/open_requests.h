// The web requests a transcript shows started and not yet done: each "http request METHOD URL"
// line is open until an "http done METHOD URL ..." line answers it (the first open one of the same
// method and URL). The scenario runner keeps the lines from the oldest open request on, and
// `wait-requests` names the open ones when it gives up.
#pragma once

#include "platform/core/transcript.h"

#include <cstddef>
#include <string>
#include <vector>

namespace aula {

struct OpenRequest {
    std::string methodAndUrl; // "POST https://..."
    std::size_t line = 0;     // its "http request" line's index among the transcript's lines
};

// In start order.
std::vector<OpenRequest> openRequests(const Transcript& transcript);

} // namespace aula
