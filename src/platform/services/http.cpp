/*
 * Posts web forms over HTTPS through a libcurl loaded at run time, with the checks and texts such
 * a request needs. `post` records the request, refuses what may not be sent, sets up an easy
 * handle and adds it to one shared multi handle; `poll` then drives the transfers and passes
 * finished ones to `finish`. The map of transfers owns what is in flight, while the caller shares
 * the `WebRequest`. A request that ends inside `post` goes through `fail` and never enters the
 * map. `loadCurl` must have reported no problem before a function from `lib()` is called.
 */
#include "platform/services/http.h"

#include "platform/core/escape.h"
#include "platform/core/transcript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <curl/curl.h>
#include <dlfcn.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace aula {

// ---------------------------------------------------------------------------------------------
// Hosts, statuses and reason phrases

namespace {

// The cast is needed because `isalnum` is undefined for negative values, which bytes above 0x7F
// become where `char` is signed.
bool isHostNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool isIpv6Char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

} // namespace

Result<void> checkHost(std::string_view host) {
    const auto refuse = [](std::string why) { return Result<void>::failure("", std::move(why)); };
    const std::string shown = "\"" + std::string(host) + "\"";
    if (host.empty())
        return refuse("the host is empty");
    // An empty `port` means that none was given. A ":" with nothing after it must therefore be
    // refused in each branch below, as the port check at the end could not tell the two cases
    // apart.
    std::string_view name = host;
    std::string_view port;
    // An IPv6 address holds colons itself, so the bracketed form needs its own way of finding
    // where the port starts.
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1)
            return refuse("the host " + shown +
                          " opens an IPv6 address with \"[\" and does not close it");
        // For "[::1]:8443", `close` is 4, so `inside` is "::1", `after` is ":8443" and the port
        // becomes "8443".
        const std::string_view inside = host.substr(1, close - 1);
        if (!std::all_of(inside.begin(), inside.end(), isIpv6Char))
            return refuse("the IPv6 address in " + shown +
                          " may hold only hexadecimal digits, \":\" and "
                          "\".\"");
        name = host.substr(0, close + 1);
        const std::string_view after = host.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return refuse("in " + shown + " only \":PORT\" may follow the IPv6 address");
            port = after.substr(1);
            if (port.empty())
                return refuse("the host " + shown + " ends in \":\" without a port");
        }
    } else {
        // The first colon splits the text. An IPv6 address without brackets, such as "::1", so
        // gives an empty name and is refused below; "a:b:80" gives the port "b:80", which fails
        // the number check.
        if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (port.empty())
                return refuse("the host " + shown + " ends in \":\" without a port");
        }
        // `all_of` holds for an empty range, so a missing name, as in ":80", needs the separate
        // test.
        if (name.empty() || !std::all_of(name.begin(), name.end(), isHostNameChar))
            return refuse(
                "the host " + shown +
                " may hold only letters, digits, \"-\" and \".\", and an optional \":PORT\"");
        // One dot at the end, as in "example.org.", is allowed; two dots in a row are not.
        if (name.front() == '.' || name.front() == '-' || name.find("..") != std::string::npos)
            return refuse("the host name in " + shown + " has an empty or badly started label");
    }
    if (!port.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // `from_chars` stops at the first character that is not a digit, so success alone is not
        // enough: "80a" reads as 80 with `end` at the "a". A number too large for `unsigned` is
        // reported in `ec`, and the range test refuses 0 and 65536.
        if (ec != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535 ||
            !std::isdigit(static_cast<unsigned char>(port.front())))
            return refuse("the port in " + shown + " must be a whole number from 1 to 65535");
    }
    return {};
}

namespace {

// The phrases of the HTTP semantics standard (RFC 9110 and the registry it keeps).
constexpr std::pair<long, std::string_view> kReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

} // namespace

// The views point at string literals, so a caller may keep one for as long as it likes.
std::string_view standardReasonPhrase(long status) {
    for (const auto& [code, phrase] : kReasonPhrases)
        if (code == status)
            return phrase;
    return {};
}

// For example, 204 is a success, 302 with no sent reason fails with "302 Found", and 599 with no
// sent reason fails with just "599", as the table has no phrase for it.
Result<void> statusOutcome(long status, std::string_view sentReason) {
    if (status < 300)
        return {};
    const std::string_view reason = sentReason.empty() ? standardReasonPhrase(status) : sentReason;
    std::string text = std::to_string(status);
    if (!reason.empty())
        text += " " + std::string(reason);
    return Result<void>::failure("", std::move(text));
}

// Returns an empty text when the line has no phrase, as HTTP/2 answers do; `statusOutcome` and
// `description` then fall back on the standard phrase.
std::string reasonOfStatusLine(std::string_view line) {
    // "HTTP/1.1 404 Not Found": the version, a space, three digits, then the phrase after a space.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return {};
    std::string_view rest = line.substr(space + 1);
    // The size test must come first, as `begin() + 3` would otherwise run past the end of a short
    // line.
    if (rest.size() < 3 || !std::all_of(rest.begin(), rest.begin() + 3, [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return {};
    rest.remove_prefix(3);
    std::string reason;
    for (const char c : rest) {
        // A tab becomes a space so that words stay apart. Other control characters, the final CR
        // and LF among them, are dropped. Bytes above 0x7F fail one of the two comparisons whether
        // `char` is signed or not. Spaces are skipped until the first visible character.
        const char shown = c == '\t' ? ' ' : c;
        if (shown < 0x20 || shown > 0x7E || (shown == ' ' && reason.empty()))
            continue;
        // The limit counts characters kept, not characters received. Trimming comes afterwards, so
        // a cut that falls just after a space gives fewer than 128.
        if (reason.size() == 128)
            break;
        reason += shown;
    }
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    return reason;
}

std::string WebRequest::description() const {
    std::string out = "WebRequest " + method_ + " " + url_ + ": ";
    // This test must come before the outcome is read, since the outcome also reads as a success
    // while the request runs.
    if (!isDone())
        return out + "running";
    if (!outcome_)
        return out + "failed: " + outcome_.message();
    std::string reason = reason_.empty() ? std::string(standardReasonPhrase(status_)) : reason_;
    return out + std::to_string(status_) + (reason.empty() ? "" : " " + reason);
}

// ---------------------------------------------------------------------------------------------
// Transfers

namespace {

// libcurl is loaded at the first request rather than at start: most runs never send a form, and
// the library brings its TLS, name look-up and compression libraries with it. Its functions are
// taken by name from the library the system's loader finds for its ABI name.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// `decltype` takes each signature from curl's header without using the function, so calls through
// these pointers are type-checked while the program needs no link to libcurl.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
};

// While `problem` is not empty, some or all pointers in `api` are null, so it has to be tested
// before `api` is used.
struct LoadedCurl {
    CurlLibrary api;
    std::string problem; // empty once every function was found
};

// The work happens once, in the initialiser of a local static, which the language runs a single
// time even if threads race for it. A failure is kept as well: later requests get the same problem
// and no second attempt is made.
const LoadedCurl& loadCurl() {
    static const LoadedCurl loaded = [] {
        LoadedCurl out;
        // The library stays loaded until the process ends: its handles may live as long.
        void* handle = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            out.problem = std::string("cannot load ") + kCurlLibrary + ": " +
                          (why ? why : "the dynamic loader gave no reason");
            return out;
        }
        CurlLibrary& api = out.api;
        // Only the first missing function is named, but binding goes on and leaves each missing
        // one null. The target type comes from the pointer passed in, so one lambda serves every
        // signature.
        auto bind = [&](auto& function, const char* name) {
            void* found = dlsym(handle, name);
            if (!found && out.problem.empty())
                out.problem =
                    std::string(kCurlLibrary) + " has no " + name + " (a libcurl older than 7.85)";
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(found);
        };
        bind(api.global_init, "curl_global_init");
        bind(api.url, "curl_url");
        bind(api.url_set, "curl_url_set");
        bind(api.url_get, "curl_url_get");
        bind(api.free, "curl_free");
        bind(api.url_cleanup, "curl_url_cleanup");
        bind(api.easy_cleanup, "curl_easy_cleanup");
        bind(api.slist_free_all, "curl_slist_free_all");
        bind(api.slist_append, "curl_slist_append");
        bind(api.multi_remove_handle, "curl_multi_remove_handle");
        bind(api.multi_cleanup, "curl_multi_cleanup");
        bind(api.multi_init, "curl_multi_init");
        bind(api.easy_init, "curl_easy_init");
        bind(api.easy_setopt, "curl_easy_setopt");
        bind(api.multi_add_handle, "curl_multi_add_handle");
        bind(api.multi_perform, "curl_multi_perform");
        bind(api.multi_strerror, "curl_multi_strerror");
        bind(api.multi_info_read, "curl_multi_info_read");
        bind(api.easy_strerror, "curl_easy_strerror");
        bind(api.easy_getinfo, "curl_easy_getinfo");
        bind(api.multi_poll, "curl_multi_poll");
        // libcurl wants its global set-up before its other functions are used. It is skipped after
        // a failed binding, when this very pointer may be null.
        if (out.problem.empty())
            api.global_init(CURL_GLOBAL_DEFAULT);
        return out;
    }();
    return loaded;
}

// The library's functions, once `loadCurl` has found them all.
const CurlLibrary& lib() {
    return loadCurl().api;
}

// Whether an address may be sent; when not, the failure says why, before any byte is sent.
Result<void> refusal(const std::string& url) {
    CURLU* parsed = lib().url();
    if (!parsed)
        return Result<void>::failure("", "no memory to read the address");
    std::string why;
    char* scheme = nullptr;
    char* host = nullptr;
    // With no flags libcurl does not guess a scheme, so "example.org/form" is refused here as not
    // valid rather than taken for some default.
    if (lib().url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "the address \"" + url + "\" is not a valid URL";
    } else if (lib().url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
               std::string_view(scheme) != "https") {
        why = "only HTTPS addresses are sent, not \"" + url + "\"";
    } else if (lib().url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        // The comparison works on a lower-case copy without a final dot, so "Registro.INVALID." is
        // recognised too; the message shows the host as libcurl gave it.
        std::string name(host);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!name.empty() && name.back() == '.')
            name.pop_back();
        // ".invalid" has 8 characters, so a longer name has something before the suffix. The dot
        // is part of the suffix, so "notinvalid" is not caught.
        if (name == "invalid" || (name.size() > 8 && name.ends_with(".invalid")))
            why = "the host \"" + std::string(host) +
                  "\" lies in the reserved .invalid domain, which never resolves";
    }
    // The texts belong to libcurl and need its own `free`; one that was never fetched is still
    // null, which `curl_free` accepts. `why` holds copies, so it stays usable afterwards.
    lib().free(scheme);
    lib().free(host);
    lib().url_cleanup(parsed);
    if (!why.empty())
        return Result<void>::failure("", std::move(why));
    return {};
}

// The hosts that never go through a proxy: loopback always, besides whatever the environment
// lists, so that a test server on this machine is reached directly.
std::string noProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const char* value = std::getenv(name); value && *value) {
            list += ",";
            list += value;
            break;
        }
    return list;
}

} // namespace

// What one request needs while libcurl works on it. libcurl keeps raw pointers to this object, its
// error buffer and its header list, so it must neither move nor die before the easy handle is
// cleaned up; holding it by `unique_ptr` keeps its address fixed when ownership passes to the map.
struct Http::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<WebRequest> request;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the header list. If it was added to
    // the multi handle, it must have been removed from there before this runs.
    ~Transfer() {
        if (easy)
            lib().easy_cleanup(easy);
        lib().slist_free_all(headers);
    }

    // `data` has no terminating zero, so its length comes from `size * count`. Returning any other
    // number would make libcurl abort the transfer.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        // Every response (an interim one, then the answer) starts with its status line; the last
        // one is the answer.
        if (line.starts_with("HTTP/"))
            self->request->reason_ = reasonOfStatusLine(line);
        return size * count;
    }
    // The body is never read.
    static std::size_t onBody(char*, std::size_t size, std::size_t count, void*) {
        // Reporting the whole block as taken keeps the transfer going. Without a callback libcurl
        // would write the body to standard output.
        return size * count;
    }
};

Http::Http(Transcript& transcript) : transcript_(transcript) {}

// Easy handles leave the multi handle first, then `clear` cleans them up, and the multi handle
// goes last, the order libcurl asks for. If no request got as far as needing the library, nothing
// here touches it, so closing the app does not load it.
Http::~Http() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& [easy, transfer] : transfers_) {
        lib().multi_remove_handle(multi, transfer->easy);
        // Whoever still holds the request sees it end rather than wait for ever.
        transfer->request->outcome_ =
            Result<void>::failure("", "the app closed before the request finished");
        transfer->request->finish();
    }
    transfers_.clear();
    if (multi)
        lib().multi_cleanup(multi);
}

// Ends a request that is not in the map, with the same `http done` line that `finish` writes for a
// failure. The outcome is stored before `finish()`, so whoever sees the request done finds its
// error in place.
void Http::fail(const std::shared_ptr<WebRequest>& request, std::string error) {
    request->outcome_ = Result<void>::failure("", std::move(error));
    request->finish();
    transcript_.record("http done", request->method_ + " " + request->url_ +
                                        " error=" + quote(request->outcome_.message()));
}

// The result is never null: each failure is reported through the request's outcome. On an early
// return the local `transfer` releases whatever handle and headers it already has.
std::shared_ptr<WebRequest> Http::post(const std::string& url, const WebForm& form) {
    auto request = std::make_shared<WebRequest>();
    request->method_ = "POST";
    request->url_ = url;
    request->contentType_ = std::string(kFormContentType);
    request->body_ = form.body();
    // Recorded before any check, so a refused request also shows up, followed by its `http done`
    // line. The length counts bytes.
    transcript_.record("http request",
                       request->method_ + " " + url +
                           " Content-Type=" + quote(request->contentType_) +
                           " Content-Length=" + std::to_string(request->body_.size()) +
                           " body=" + quote(request->body_));

    // This has to come before `refusal`, which already calls into the library to parse the
    // address.
    if (const std::string& problem = loadCurl().problem; !problem.empty()) {
        fail(request, "the HTTP client is not available: " + problem);
        return request;
    }
    if (Result<void> allowed = refusal(url); !allowed) {
        fail(request, allowed.message());
        return request;
    }
    // One multi handle serves all requests. If it cannot be made, `multi_` stays null and the next
    // `post` tries again.
    if (!multi_)
        multi_ = lib().multi_init();
    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->easy = lib().easy_init();
    if (!multi_ || !transfer->easy) {
        fail(request, "the HTTP client could not be started");
        return request;
    }
    CURL* easy = transfer->easy;
    // libcurl reads a total timeout of 0 as no limit, so values that are not positive are
    // replaced: a `totalTimeout` of 0 becomes 30000 ms, and a `connectTimeout` of -5 becomes 10000
    // ms.
    const auto connect = settings_.connectTimeout.count() > 0
                             ? settings_.connectTimeout.count()
                             : HttpSettings{}.connectTimeout.count();
    const auto total = settings_.totalTimeout.count() > 0 ? settings_.totalTimeout.count()
                                                          : HttpSettings{}.totalTimeout.count();
    transfer->headers =
        lib().slist_append(nullptr, ("Content-Type: " + std::string(kFormContentType)).c_str());
    // An empty "Expect:" stops libcurl from holding the body back for a "100 Continue".
    if (transfer->headers)
        transfer->headers = lib().slist_append(transfer->headers, "Expect:");
    const std::string noProxy = noProxyList();

    // `ok` starts false if the header list could not be built and, once false, stays false, so a
    // single test after the last option covers them all. libcurl copies text options, which lets
    // `noProxy` be a local; the header list and error buffer are not copied and live in the
    // transfer.
    bool ok = transfer->headers != nullptr;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(lib().easy_setopt(easy, CURLOPT_URL, url.c_str()));
    set(lib().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https"));
    // A redirect is never followed: it would send the learner's address on to whatever host the
    // answer names, and after a 301, 302 or 303 libcurl would ask again with a GET and no body,
    // so a form that never arrived would count as sent. The redirect's status is the error.
    set(lib().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    set(lib().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(lib().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!settings_.caFile.empty())
        set(lib().easy_setopt(easy, CURLOPT_CAINFO, settings_.caFile.c_str()));
    set(lib().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect)));
    set(lib().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(total)));
    set(lib().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(lib().easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str()));
    set(lib().easy_setopt(easy, CURLOPT_POST, 1L));
    // The body is copied, with its length, so that it goes whole and not in chunks.
    set(lib().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(request->body_.size())));
    set(lib().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request->body_.c_str()));
    set(lib().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers));
    set(lib().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer));
    set(lib().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader));
    set(lib().easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get()));
    set(lib().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody));
    set(lib().easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()));
    if (!ok) {
        fail(request, "the HTTP client refused the request's settings");
        return request;
    }
    if (lib().multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        fail(request, "the HTTP client could not start the request");
        return request;
    }
    // The map becomes the owner, and `inFlight` counts the request from here. No data has moved
    // yet: that starts with the next `poll`.
    transfers_.emplace(easy, std::move(transfer));
    return request;
}

// `multi_perform` does what can be done without waiting and then returns; the loop after it
// collects the transfers that have ended, be it now or earlier.
void Http::poll() {
    if (!multi_ || transfers_.empty())
        return;
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    if (const CURLMcode code = lib().multi_perform(multi, &running); code != CURLM_OK) {
        // The multi handle itself is broken: every transfer in it ends with the reason.
        const std::string why = lib().multi_strerror(code);
        // The pointers are gathered first because `finish` erases from the map, which would break
        // a loop running over the map itself.
        std::vector<Transfer*> all;
        for (auto& [easy, transfer] : transfers_)
            all.push_back(transfer.get());
        for (Transfer* t : all)
            finish(*t, Result<void>::failure("", why));
        return;
    }
    int left = 0;
    while (CURLMsg* message = lib().multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto it = transfers_.find(message->easy_handle);
        if (it == transfers_.end())
            continue;
        Transfer& transfer = *it->second;
        // Copied out now, since libcurl's message does not survive the removal of its handle,
        // which `finish` does.
        const CURLcode result = message->data.result;
        if (result != CURLE_OK) {
            // The buffer, when filled, tells more than the general text for the code. Either way
            // `detail` is a copy, as `finish` destroys the transfer and its buffer.
            const std::string detail = transfer.errorBuffer[0] ? std::string(transfer.errorBuffer)
                                                               : lib().easy_strerror(result);
            finish(transfer, Result<void>::failure("", detail));
            continue;
        }
        // A good transfer result only means that an answer arrived; a 404 gets here too, and
        // `statusOutcome` decides whether it counts as a failure.
        long status = 0;
        lib().easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        transfer.request->status_ = status;
        finish(transfer, statusOutcome(status, transfer.request->reason_));
    }
}

// `transfer` is a reference into the map and dies at the erase, so the request is held by its own
// shared pointer first. Removal from the multi handle comes before the erase, which cleans up the
// easy handle. By the time the request is marked done, `inFlight` no longer counts it.
void Http::finish(Transfer& transfer, Result<void> outcome) {
    std::shared_ptr<WebRequest> request = transfer.request;
    CURL* easy = transfer.easy; // the key outlives the transfer it names
    lib().multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    transfers_.erase(easy); // the transfer is gone from here on
    request->outcome_ = std::move(outcome);
    request->finish();
    if (!request->outcome_)
        transcript_.record("http done", request->method_ + " " + request->url_ +
                                            " error=" + quote(request->outcome_.message()));
    else
        transcript_.record("http done", request->method_ + " " + request->url_ +
                                            " status=" + std::to_string(request->status_));
}

// Only waits: `poll` must still be called to move the transfers on.
void Http::waitForActivity(std::chrono::milliseconds limit) {
    if (!multi_ || transfers_.empty())
        return;
    // A negative limit becomes 0, which returns without waiting, and a long one is cut to a
    // minute, which also keeps the cast to `int` in range. A caller with a limit of 90000 ms may
    // thus be back after 60000 ms with nothing to do, and has to wait again.
    const auto ms = std::clamp<long long>(limit.count(), 0, 60'000);
    lib().multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, static_cast<int>(ms), nullptr);
}

} // namespace aula
