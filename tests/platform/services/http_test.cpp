// The HTTP client against a real HTTPS server on 127.0.0.1 with a CA made for the test: what goes
// on the wire, the error texts of answers and of transport failures, redirects that are never
// followed, the addresses refused before anything is sent, and the small helpers the error texts
// are built from.
#include "platform/core/transcript.h"
#include "platform/services/http.h"
#include "support/https_server.h"
#include "support/probe.h"

#include <algorithm>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace aula::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;
using namespace std::chrono_literals;

// The reason a finished request failed, or nothing when it succeeded, to compare with a table.
std::optional<std::string> failureOf(const WebRequest& request) {
    // Success becomes an empty optional rather than an empty string, so a table can tell a request
    // that succeeded from one that failed without a message.
    if (request.outcome())
        return std::nullopt;
    return request.outcome().message();
}

// Joins a client, a local HTTPS server and a transcript that the cases read back. Tests adjust
// `settings()` or `answer()` before they post, then drive the request to its end with `finish`.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        transcript_.setRecording(true);
        // Makes the client accept the server's certificate, which is signed by the test's own CA.
        // Without it the handshake fails, as the "system-store-only" case shows.
        http_.settings().caFile = ca_.writePem(folder_.root() / "ca.pem").string();
        // Both limits are well under the 20 seconds `finish` allows, so a stalled request ends
        // with the client's own timeout error before the loop gives up.
        http_.settings().connectTimeout = 5s;
        http_.settings().totalTimeout = 5s;
    }

    // The fields go out in the order they are added, which the exact body comparison relies on.
    // The address is a parameter so that a test can pass one that needs escaping.
    WebForm form(const std::string& address = "usuario@dominio.cl") {
        WebForm f;
        f.addField("correo", address);
        f.addField("id_aplicacion", 8);
        return f;
    }

    // Polls as the tick does until the request is done, waiting on the network in between; the
    // bound is a safety net for a broken client, never a measure of speed. Returns the polls.
    int finish(const std::shared_ptr<WebRequest>& request) {
        // A steady clock is used so that a change of the system time can neither cut the wait
        // short nor stretch it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        int polls = 0;
        while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
            // Waits in slices of 20 ms, so the loop neither spins nor sleeps long past the moment
            // the request ends.
            http_.waitForActivity(20ms);
            http_.poll();
            ++polls;
        }
        // An EXPECT is needed here because the fatal ASSERT forms return without a value, which
        // does not compile in a function returning int.
        EXPECT_TRUE(request->isDone()) << "the request never finished";
        return polls;
    }

    // Picks the lines that begin with `kind`. Calling `rfind` with position 0 tests the start of
    // the text alone, so a match further in does not count.
    std::vector<std::string> lines(const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& l : transcript_.lines())
            if (l.body.rfind(kind, 0) == 0)
                out.push_back(l.body);
        return out;
    }

    // The host goes in unchanged, so a port has to be part of it already.
    std::string url(const std::string& host,
                    const std::string& path = "/correo/prueba_tolvane.php") {
        return "https://" + host + path;
    }

    // Declaration order matters here: the server is built from `ca_` and the client from
    // `transcript_`, so both must come after what they use. Destruction runs the other way, which
    // lets the client end any open request while the transcript still exists.
    TempAssets folder_;
    TestCa ca_{"aula test CA"};
    HttpsServer server_{ca_};
    Transcript transcript_;
    Http http_{transcript_};
};

TEST_F(HttpTest, PostsTheFormWholeWithItsLengthAndContentType) {
    const auto request = http_.post(url(server_.host()), form("ñandú+1@dominio.cl"));
    EXPECT_FALSE(request->isDone()) << "a request is sent in the background, not during post";
    finish(request);

    // In UTF-8 ñ is the bytes c3 b1 and ú is c3 ba, each written as a percent sign and two
    // lower-case hex digits. The plus must become %2b, since a bare one is read as a space in a
    // form, and @ becomes %40. The body is 55 bytes long, and Content-Length counts these escaped
    // bytes, not the characters of the address.
    const std::string body = "correo=%c3%b1and%c3%ba%2b1%40dominio.cl&id_aplicacion=8";
    const auto received = server_.requests();
    // Stops the test here if the count is wrong, because the checks below index the first request.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/correo/prueba_tolvane.php");
    EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_FALSE(received[0].has("Transfer-Encoding")) << "the body must not be chunked";
    EXPECT_FALSE(received[0].has("Expect")) << "the body must go whole, not after a 100 Continue";
    EXPECT_EQ(received[0].body, body);

    EXPECT_TRUE(request->outcome().ok()) << request->outcome().message();
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->description(), "WebRequest POST " + url(server_.host()) + ": 200 OK");
    // The request line holds the headers and the whole escaped body, so a transcript alone shows
    // what was sent.
    EXPECT_THAT(lines("http request"),
                ::testing::ElementsAre("http request POST " + url(server_.host()) +
                                       " Content-Type=\"application/x-www-form-urlencoded\"" +
                                       " Content-Length=" + std::to_string(body.size()) +
                                       " body=\"" + body + "\""));
    EXPECT_THAT(lines("http done"),
                ::testing::ElementsAre("http done POST " + url(server_.host()) + " status=200"));
    EXPECT_EQ(http_.inFlight(), 0u);
}

// An empty `error` means that the status counts as success.
struct StatusCase {
    int status;
    std::optional<std::string> error;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, in place
// of a dump of the struct's bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.status;
}

class HttpStatusTest : public HttpTest, public ::testing::WithParamInterface<StatusCase> {};

// The table has cases on both sides of the limit: 299 succeeds and 300 fails. A failed answer
// still keeps its status, and its message is the number followed by the reason.
TEST_P(HttpStatusTest, AnswersFrom300OnAreErrorsNamedByStatusAndReason) {
    // The second value is the Location to send, empty here. The third holds the answer back when
    // true, which the timeout test uses.
    server_.answer({GetParam().status, "", false});
    const auto request = http_.post(url(server_.host()), form());
    finish(request);
    EXPECT_EQ(request->status(), GetParam().status);
    EXPECT_EQ(failureOf(*request), GetParam().error);
}

// The reasons are the ones the test server sends ("Multiple Choice" is its phrase for 300).
INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpStatusTest,
    ::testing::Values(StatusCase{200, std::nullopt}, StatusCase{204, std::nullopt},
                      StatusCase{299, std::nullopt}, StatusCase{304, "304 Not Modified"},
                      StatusCase{300, "300 Multiple Choice"}, StatusCase{400, "400 Bad Request"},
                      StatusCase{404, "404 Not Found"},
                      StatusCase{500, "500 Internal Server Error"},
                      StatusCase{503, "503 Service Unavailable"}));

// Each transport failure ends the request with the transport's own message and no status.
struct FailureCase {
    // Also selects the set-up in `send`, so the two spellings must match: a name that `send` does
    // not know runs the closed-port case.
    const char* name;
    const char* errorHas; // a part of libcurl's message for this failure
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpFailureTest : public HttpTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Arranges the failure that the parameter names and posts the form. Settings are changed
    // before `post`, so that the request starts under them.
    std::shared_ptr<WebRequest> send() {
        const std::string name = GetParam().name;
        if (name == "untrusted-certificate") {
            // This server's certificate is signed by `otherCa_`, while the client has been given
            // `ca_` alone, so no chain to a known issuer can be built.
            other_ = std::make_unique<HttpsServer>(otherCa_);
            return http_.post(url(other_->host()), form());
        }
        if (name == "system-store-only") {
            // With no file named, the client is left with the system's certificates, and the CA
            // made for this test is not among them.
            http_.settings().caFile.clear();
            return http_.post(url(server_.host()), form());
        }
        if (name == "wrong-host-name") {
            other_ = std::make_unique<HttpsServer>(ca_, "DNS:otro.example");
            return http_.post(url(other_->host()), form());
        }
        if (name == "slower-than-the-timeout") {
            server_.answer({200, "", true});
            // Shortens the fixture's 5 seconds, since the server holds its answer back and the
            // test has to sit through the whole limit.
            http_.settings().totalTimeout = 300ms;
            return http_.post(url(server_.host()), form());
        }
        return http_.post(url(closed_.host()), form());
    }

    // Must stay above `other_`, which may be built from it and so has to be destroyed first. The
    // extra server is a pointer because only two of the cases start one.
    TestCa otherCa_{"someone else's CA"};
    std::unique_ptr<HttpsServer> other_;
    ClosedPort closed_;
};

TEST_P(HttpFailureTest, EndsWithTheTransportMessage) {
    const auto request = send();
    const int polls = finish(request);
    ASSERT_FALSE(request->outcome().ok());
    EXPECT_THAT(request->outcome().message(), HasSubstr(GetParam().errorHas));
    // Zero stands for no HTTP answer at all, which sets a transport failure apart from an error
    // status such as 404.
    EXPECT_EQ(request->status(), 0);
    EXPECT_THAT(request->description(), HasSubstr(": failed: "));
    EXPECT_THAT(lines("http done"), ::testing::ElementsAre(::testing::HasSubstr(" error=\"")));
    if (std::string(GetParam().name) == "slower-than-the-timeout") {
        // With 300 ms to wait and slices of at most 20 ms, about fifteen rounds are expected. A
        // client that blocked until the timeout inside one call would come back after a single
        // poll.
        EXPECT_GT(polls, 1) << "the wait must span several polls, not block inside one";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transport, HttpFailureTest,
    ::testing::Values(
        FailureCase{"untrusted-certificate", "unable to get local issuer certificate"},
        FailureCase{"system-store-only", "unable to get local issuer certificate"},
        FailureCase{"wrong-host-name", "no alternative certificate subject name matches"},
        FailureCase{"slower-than-the-timeout", "timed out"},
        FailureCase{"closed-port", "Failed to connect to 127.0.0.1"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "closed-port"
        // has to become "closed_port".
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// A redirect answer ends the request with its status: the form is never sent on to the address
// it names (another host, or plain HTTP), nor asked for again as a GET without its body.
struct RedirectCase {
    int status;
    const char* error;
    bool plainHttp; // the Location is http:// rather than the other HTTPS server
};

// The suffix tells the two 302 cases apart, which would otherwise both print as "302".
void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.status << (c.plainHttp ? " to http" : "");
}

class HttpRedirectTest : public HttpTest, public ::testing::WithParamInterface<RedirectCase> {
protected:
    // Another host that the client trusts as much as the first: only the rule keeps the form
    // from it.
    HttpsServer elsewhere_{ca_};
};

TEST_P(HttpRedirectTest, IsAFailureWithItsStatusAndNothingIsSentWhereItPoints) {
    const std::string target = (GetParam().plainHttp ? "http://" : "https://") +
                               std::string("localhost:") + std::to_string(elsewhere_.port()) +
                               "/robar.php";
    server_.answer({GetParam().status, target, false});
    const auto request = http_.post(url(server_.host()), form());
    finish(request);

    EXPECT_EQ(failureOf(*request), GetParam().error);
    // Unlike a transport failure, a redirect keeps its status on the request. The "http done"
    // line, however, carries the error text in place of a status field.
    EXPECT_EQ(request->status(), GetParam().status);
    EXPECT_EQ(request->description(),
              "WebRequest POST " + url(server_.host()) + ": failed: " + GetParam().error);
    EXPECT_THAT(lines("http done"), ::testing::ElementsAre("http done POST " + url(server_.host()) +
                                                           " error=\"" + GetParam().error + "\""));
    const auto received = server_.requests();
    // A count of one also rules out a second request to the first server, such as a GET made after
    // a 303.
    ASSERT_EQ(received.size(), 1u) << "the redirect is not followed back to the same server";
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_THAT(elsewhere_.requests(), IsEmpty()) << "the address must not reach another host";
    EXPECT_EQ(http_.inFlight(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Redirects, HttpRedirectTest,
                         ::testing::Values(RedirectCase{301, "301 Moved Permanently", false},
                                           RedirectCase{302, "302 Found", false},
                                           RedirectCase{303, "303 See Other", false},
                                           RedirectCase{307, "307 Temporary Redirect", false},
                                           RedirectCase{308, "308 Permanent Redirect", false},
                                           RedirectCase{302, "302 Found", true}));

// A refused address still yields a request object, already done and holding its error, so callers
// handle it like any other failure. That is why `finish` is not called here.
TEST_F(HttpTest, RefusesAddressesThatAreNotHttpsOrCanNeverResolveWithoutSendingAnything) {
    struct Case {
        std::string url;
        const char* errorHas;
    };
    // The first two addresses name the live server, so a request that slipped through could show
    // up in its list. The upper-case one with a final dot shows that neither letter case nor the
    // root dot gets a name past the .invalid rule.
    const std::vector<Case> cases = {
        {"http://" + server_.host() + "/correo/prueba_tolvane.php", "only HTTPS"},
        {"ftp://" + server_.host() + "/", "only HTTPS"},
        {"https://registro.invalid/correo/prueba_tolvane.php", "reserved .invalid domain"},
        {"https://REGISTRO.INVALID./x", "reserved .invalid domain"},
        {"no es una direccion", "not a valid URL"},
    };
    for (const Case& c : cases) {
        const auto request = http_.post(c.url, form());
        EXPECT_TRUE(request->isDone()) << c.url << ": refused at once";
        ASSERT_FALSE(request->outcome().ok()) << c.url;
        EXPECT_THAT(request->outcome().message(), HasSubstr(c.errorHas)) << c.url;
    }
    EXPECT_EQ(http_.inFlight(), 0u);
    EXPECT_THAT(server_.requests(), IsEmpty());
}

// The held-back answer keeps the request open until the inner block destroys the client. The
// caller's shared pointer outlives that client and must then read as done, or code waiting on
// `isDone` would wait for good.
TEST_F(HttpTest, ARequestInFlightWhenTheClientGoesEndsWithAnError) {
    server_.answer({200, "", true});
    std::shared_ptr<WebRequest> request;
    {
        Http shortLived(transcript_);
        // This client has settings of its own, so the CA file has to be copied over from the
        // fixture's.
        shortLived.settings().caFile = http_.settings().caFile;
        request = shortLived.post(url(server_.host()), form());
        shortLived.poll();
        // Confirms that the request is still open, as otherwise the destructor would have nothing
        // to end and the checks below would prove little.
        EXPECT_EQ(shortLived.inFlight(), 1u);
    }
    EXPECT_TRUE(request->isDone());
    EXPECT_THAT(failureOf(*request), Optional(HasSubstr("closed before the request finished")));
}

TEST(HttpHelpersTest, ChecksRegistrationHosts) {
    struct Case {
        const char* host;
        bool ok;
    };
    // The check covers the form of a host with an optional port, not whether it can be reached:
    // registro.invalid passes here although `post` refuses it. Ports must be plain digits from 1
    // to 65535, so 0, 65536 and "+1" fail. An IPv6 address needs its brackets, and characters that
    // would start another part of a URL, such as / ? # and @, are refused.
    const Case cases[] = {
        {"registro.invalid", true},
        {"registro.example.org", true},
        {"127.0.0.1:8443", true},
        {"localhost:1", true},
        {"[::1]:443", true},
        {"[::1]", true},
        {"", false},
        {"evil.example/x", false},
        {"evil.example?x", false},
        {"user@evil.example", false},
        {"a b", false},
        {"host:", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:+1", false},
        {"host:80x", false},
        {".host", false},
        {"a..b", false},
        {"[::1", false},
        {"[::1]x", false},
        {"[zz]", false},
        {"evil.example#frag", false},
    };
    for (const Case& c : cases) {
        const Result<void> checked = checkHost(c.host);
        EXPECT_EQ(checked.ok(), c.ok) << c.host << ": " << checked.message();
        // A refusal must come with some text, whose wording is left open.
        if (!c.ok) {
            EXPECT_THAT(checked.message(), Not(IsEmpty())) << c.host;
        }
    }
}

// A reason sent by the server wins over the standard one, so 404 with "No Esta" keeps those words.
// With neither available, as for 418 here, the message is the bare number.
TEST(HttpHelpersTest, NamesErrorStatusesWithTheSentReasonOrTheStandardOne) {
    EXPECT_TRUE(statusOutcome(299, "").ok());
    EXPECT_EQ(statusOutcome(302, "").message(), "302 Found");
    EXPECT_EQ(statusOutcome(307, "Vaya Alla").message(), "307 Vaya Alla");
    EXPECT_EQ(statusOutcome(404, "").message(), "404 Not Found");
    EXPECT_EQ(statusOutcome(404, "No Esta").message(), "404 No Esta");
    EXPECT_EQ(statusOutcome(418, "").message(), "418");
    EXPECT_EQ(statusOutcome(422, "").message(), "422 Unprocessable Content");
    EXPECT_EQ(statusOutcome(599, "Custom").message(), "599 Custom");

    // The reason is what follows the status code, without the line ending. HTTP/2 has no reason
    // phrase, so an empty result is normal and leaves `statusOutcome` to supply the standard text.
    EXPECT_EQ(reasonOfStatusLine("HTTP/1.1 404 Not Found\r\n"), "Not Found");
    EXPECT_EQ(reasonOfStatusLine("HTTP/2 404 \r\n"), "");
    EXPECT_EQ(reasonOfStatusLine("HTTP/1.1 500\r\n"), "");
    // The escape byte and the 0x01 byte are dropped while the printable "[31m" after the first one
    // stays, so no control character gets into an error text or a transcript line.
    EXPECT_EQ(reasonOfStatusLine("HTTP/1.1 400 Bad\x1b[31m \x01Request\r\n"), "Bad[31m Request");
    EXPECT_EQ(reasonOfStatusLine("HTTP/1.1 abc Nope\r\n"), "");
    // A long reason is cut to 128 characters, here from 300, which bounds the length of the
    // messages built from it.
    EXPECT_EQ(reasonOfStatusLine("HTTP/1.1 500 " + std::string(300, 'x')).size(), 128u);
}

} // namespace
} // namespace aula::test
