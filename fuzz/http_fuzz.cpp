// What the HTTP client reads from outside: the status line the server answers with (its reason
// phrase goes to the log), the error text made from the status, and the host setting checked
// before any request. The first eight bytes are the status, the rest the line and the host.
#include "fuzz_support.h"
#include "platform/services/http.h"

#include <cctype>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    std::int64_t raw = 0;
    if (size >= sizeof raw) {
        std::memcpy(&raw, data, sizeof raw);
        data += sizeof raw;
        size -= sizeof raw;
    }
    const long status = static_cast<long>(raw);
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const std::string reason = reasonOfStatusLine(line);
    fuzz::expect(reason.size() <= 128, "a reason phrase keeps at most 128 characters", reason);
    for (const char c : reason)
        fuzz::expect(c >= 0x20 && c <= 0x7E, "a reason phrase is printable ASCII", reason);
    fuzz::expect(reason.empty() || (reason.front() != ' ' && reason.back() != ' '),
                 "a reason phrase has no space at either end", reason);

    const Result<void> outcome = statusOutcome(status, reason);
    fuzz::expect(!outcome.ok() == (status >= 300), "only a status of 300 or more is an error");
    if (!outcome)
        fuzz::expect(outcome.message().rfind(std::to_string(status), 0) == 0,
                     "an error text starts with its status", outcome.message());

    const Result<void> host = checkHost(line);
    if (host) {
        fuzz::expect(!line.empty(), "an empty host is refused");
        for (const char c : line)
            fuzz::expect(std::isalnum(static_cast<unsigned char>(c)) ||
                             std::string_view("-.:[]").find(c) != std::string_view::npos,
                         "an accepted host has only name, address and port characters", line);
    } else {
        fuzz::expect(!host.message().empty(), "a refused host says why", line);
    }
    return 0;
}
