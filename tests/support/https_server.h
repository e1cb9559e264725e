// A real HTTPS server on 127.0.0.1 for the web tests, with certificates made at test time: a
// throwaway certificate authority, and server certificates it signs for 127.0.0.1 and localhost.
// Requests are recorded; how the server answers is set per test.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace httplib {
class SSLServer;
}

namespace aula::test {

// A key and its certificate.
class TestCertificate {
public:
    TestCertificate(X509* cert, EVP_PKEY* key) : cert_(cert), key_(key) {}
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;
    X509* cert() const { return cert_; }
    EVP_PKEY* key() const { return key_; }
    std::string pem() const;

private:
    X509* cert_;
    EVP_PKEY* key_;
};

// A certificate authority that exists only for one test run.
class TestCa {
public:
    explicit TestCa(const std::string& name);
    // A server certificate signed by this CA for the given subject alternative names
    // ("IP:127.0.0.1,DNS:localhost").
    std::unique_ptr<TestCertificate> issue(const std::string& altNames) const;
    // The CA certificate written as a PEM file (for the client's CA file setting).
    std::filesystem::path writePem(const std::filesystem::path& file) const;

private:
    std::unique_ptr<TestCertificate> self_;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names as sent
    std::string body;
    std::string header(const std::string& name) const; // case-insensitive; "" when absent
    bool has(const std::string& name) const;
};

class HttpsServer {
public:
    // How the server answers a POST (any path).
    struct Answer {
        int status = 200;
        // When set: a redirect with this Location, with `status` when it is a 3xx, else 302.
        std::string redirectTo;
        // When true: the handler holds its answer until `release` or the server stops (up to
        // 10 s).
        bool hold = false;
    };

    // Serves with a certificate for `altNames` signed by `ca`.
    HttpsServer(const TestCa& ca, const std::string& altNames = "IP:127.0.0.1,DNS:localhost");
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // "127.0.0.1:PORT", as the registration host setting takes it.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    void answer(Answer a);
    // Lets every held handler answer.
    void release();
    std::vector<RecordedRequest> requests() const;

private:
    std::unique_ptr<TestCertificate> cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releasedAll_ = false;
    Answer answer_;
    std::vector<RecordedRequest> requests_;
};

// A TCP port on 127.0.0.1 that is bound but not listening, so that a connection to it is refused
// at once; it stays reserved while this lives.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = -1;
};

} // namespace aula::test
