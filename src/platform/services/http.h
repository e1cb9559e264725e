// The HTTP client: web requests posted over HTTPS with libcurl's multi interface, polled once per
// tick in the input step, so that nothing ever blocks the main thread.
//
// Only HTTPS is spoken; the server's certificate and host name are always verified, against the
// system's store or the CA file of the settings. A body is sent whole with its length (never in
// chunks, never after a "100 Continue"). Redirects are never followed: a form holds the learner's
// address, which must reach only the host it was posted to, and a redirected POST may arrive as
// a GET without its body; a redirect answer (3xx) is a failure like an error status. A request
// is a `Request` that a routine waits for with `co_await WaitUntilDone(request)`; once done it
// offers its error text: absent on success, the transport's message when the request failed in
// transport, and "STATUS REASON" (such as "302 Found" or "404 Not Found") when the server
// answered with a status of 300 or more. The response body is never read.
//
// Transcript lines: `http request METHOD URL Content-Type="..." Content-Length=N body="..."` when a
// request starts, and `http done METHOD URL status=N` or `http done METHOD URL error="..."` when it
// has finished.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/result.h"
#include "platform/core/routine.h"
#include "platform/services/web_form.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace aula {

class Transcript;

struct HttpSettings {
    // A PEM file of the certificate authorities to trust, for platforms without a system store
    // (and for tests with a CA of their own). Empty: the system's store.
    std::string caFile;
    // Connecting (name look-up, TCP and TLS handshakes) and the whole request.
    // A value that is not positive counts as the default, so that a request can never wait for
    // ever.
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{30'000};
    // The host the app's registration form posts to: a name or an address, with an optional port
    // (`registro.example.org`, `127.0.0.1:8443`). The default is a placeholder of the reserved
    // ".invalid" domain, which never resolves, so that an app built without a real host sends
    // nothing anywhere; the app's `--registration-host` option sets it.
    std::string registrationHost = "registro.invalid";
};

// Whether `host` may stand between "https://" and the path of an address: a host name of letters,
// digits, hyphens and dots, an IPv4 address, or an IPv6 address in brackets, with an optional
// port from 1 to 65535. When not, the failure says what is wrong with it.
Result<void> checkHost(std::string_view host);

// The standard reason phrase of a status code ("Not Found" for 404), or empty for a code without
// one.
std::string_view standardReasonPhrase(long status);
// The outcome of an answered request: success below 300 (a redirect is a failure, as it is never
// followed); otherwise a failure whose message is the status and the reason phrase the server
// sent, or the standard one when it sent none, separated by a space ("404 Not Found"), or the
// status alone when neither exists.
Result<void> statusOutcome(long status, std::string_view sentReason);
// The reason phrase of a status line as received ("HTTP/1.1 404 Not Found\r\n" gives "Not
// Found"), with anything but printable ASCII removed and at most 128 characters kept, since it
// comes from outside and is written to the log. Empty for a line without one.
std::string reasonOfStatusLine(std::string_view line);

class WebRequest : public Request {
public:
    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    const std::string& contentType() const { return contentType_; }
    const std::string& body() const { return body_; }
    // A success while the request runs and once it has succeeded; the failure, with its reason,
    // once it has failed.
    const Result<void>& outcome() const { return outcome_; }
    // The status of the last response, 0 when none came.
    long status() const { return status_; }
    // One line describing the request and how it ended, for the log:
    // "WebRequest POST URL: 200 OK", "...: running", "...: failed: ERROR".
    std::string description() const;

private:
    friend class Http;
    std::string method_;
    std::string url_;
    std::string contentType_;
    std::string body_;
    Result<void> outcome_;
    long status_ = 0;
    std::string reason_;
};

class Http : public System {
public:
    explicit Http(Transcript& transcript);
    ~Http() override;
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    HttpSettings& settings() { return settings_; }

    // Starts posting `form` to `url` and returns the request at once. An address that is not
    // HTTPS, or whose host lies in the reserved ".invalid" domain, is not sent: the request is
    // done at once with an error text saying why.
    std::shared_ptr<WebRequest> post(const std::string& url, const WebForm& form);

    // The input step: moves every transfer on and finishes those that are done.
    void input(Engine&) override { poll(); }
    void poll();
    // Requests started and not yet done.
    std::size_t inFlight() const { return transfers_.size(); }
    // For hosts without a frame clock (tests, scenario waits): sleeps until a transfer has
    // something to do or `limit` has passed, whichever is first. Returns at once when nothing is
    // in flight.
    void waitForActivity(std::chrono::milliseconds limit);

private:
    struct Transfer;
    void finish(Transfer& transfer, Result<void> outcome);
    void fail(const std::shared_ptr<WebRequest>& request, std::string error);

    Transcript& transcript_;
    HttpSettings settings_;
    void* multi_ = nullptr; // CURLM*, made with the first request
    std::unordered_map<void*, std::unique_ptr<Transfer>> transfers_; // by CURL*
};

} // namespace aula
