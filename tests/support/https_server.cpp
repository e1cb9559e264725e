/*
 * Runs an HTTPS server inside the test process, with its keys and certificates built in memory
 * through OpenSSL. A `TestCa` signs itself when made and then signs a server certificate per
 * `issue` call; `HttpsServer` gets one that way, hands it to httplib and listens on a thread of
 * its own. Its POST handler runs on httplib's worker threads and shares the recorded requests, the
 * current answer and the release flag with the test thread under `mutex_`. An answer must be set
 * before the request it is meant for, as the handler copies it on arrival. `ClosedPort` stands
 * apart: it holds a bound socket that does not listen.
 */
#include "support/https_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace aula::test {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("test certificates: " + what);
}

EVP_PKEY* newKey() {
    // P-256 keys are made in a moment, unlike RSA ones.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        fail("cannot make a key");
    return key;
}

// `value` uses OpenSSL's config syntax. Some values are derived: "hash" digests the public key of
// `cert`, and "keyid" copies the subject key identifier of `issuer`, so these must be in place
// before the call.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || X509_add_ext(cert, ext, -1) != 1)
        fail(std::string("cannot add the extension ") + value);
    // `X509_add_ext` stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, valid from an hour ago for a day, not yet signed.
X509* newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    X509* cert = X509_new();
    if (!cert)
        fail("cannot make a certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Both offsets are seconds from now, one hour back and 24 hours ahead, so the span is 25
    // hours.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    // The certificate takes its own reference to the key; the caller's stays with the caller.
    X509_set_pubkey(cert, key);
    // This points at the name inside the certificate, so adding the entry edits it in place.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

// Shared by every CA in the process, so that certificates stay distinct by serial even when two
// CAs have the same name.
std::atomic<long> nextSerial{1000};

} // namespace

// The constructor takes over both handles, so pointers from `cert()` and `key()` are good only
// while this object lives.
TestCertificate::~TestCertificate() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
}

// Holds the certificate alone; the private key is not written.
std::string TestCertificate::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own buffer, which has no terminator: copy it by size, before
    // the BIO is freed.
    std::string out(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return out;
}

TestCa::TestCa(const std::string& name) {
    EVP_PKEY* key = newKey();
    X509* cert = newCertificate(key, name, nextSerial++);
    // Self-signed: the issuer is its own subject, and its own key signs below.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the names and extensions; a later change
    // would invalidate it.
    if (X509_sign(cert, key, EVP_sha256()) == 0)
        fail("cannot sign the CA certificate");
    self_ = std::make_unique<TestCertificate>(cert, key);
}

std::unique_ptr<TestCertificate> TestCa::issue(const std::string& altNames) const {
    EVP_PKEY* key = newKey();
    X509* cert = newCertificate(key, "aula test server", nextSerial++);
    // Must equal the CA's subject, since a client finds the issuer by this name when it builds the
    // chain.
    X509_set_issuer_name(cert, X509_get_subject_name(self_->cert()));
    addExtension(cert, self_->cert(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, self_->cert(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert, self_->cert(), NID_ext_key_usage, "serverAuth");
    addExtension(cert, self_->cert(), NID_subject_alt_name, altNames.c_str());
    addExtension(cert, self_->cert(), NID_authority_key_identifier, "keyid");
    // Signed with the CA's key; the new key only goes into the certificate and to the caller.
    if (X509_sign(cert, self_->key(), EVP_sha256()) == 0)
        fail("cannot sign the server certificate");
    return std::make_unique<TestCertificate>(cert, key);
}

// Replaces an existing file. The parent folder must exist, as the stream makes none and a failed
// open ends in the throw.
std::filesystem::path TestCa::writePem(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << self_->pem();
    if (!out)
        fail("cannot write " + file.string());
    return file;
}

std::string RecordedRequest::header(const std::string& name) const {
    // A scan rather than `find`, because the map compares names with case. Of several matches the
    // first in map order wins.
    for (const auto& [key, value] : headers)
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    return {};
}

// Tells an absent header from one sent empty, for which `header` gives "" alike.
bool RecordedRequest::has(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    return false;
}

HttpsServer::HttpsServer(const TestCa& ca, const std::string& altNames)
    : cert_(ca.issue(altNames)),
      server_(std::make_unique<httplib::SSLServer>(cert_->cert(), cert_->key())) {
    if (!server_->is_valid())
        fail("the HTTPS server refused its certificate");
    // Short socket timeouts, so that a test that goes wrong ends in seconds rather than hangs.
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    // Enough workers for every request a load test keeps in flight at once: each worker stays with
    // its connection until the client closes it, so a pool smaller than the requests would hold the
    // rest back until the client gives up.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_->Post(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Answer a;
        {
            // A `unique_lock`, because the wait below must let go of the mutex while it sleeps, so
            // that other handlers and the test can go on.
            std::unique_lock lock(mutex_);
            RecordedRequest r;
            r.method = req.method;
            r.path = req.path;
            for (const auto& [key, value] : req.headers)
                r.headers.emplace(key, value);
            r.body = req.body;
            // Recorded before any hold, so a test can see the request while its answer is still
            // held back.
            requests_.push_back(std::move(r));
            a = answer_;
            if (a.hold)
                released_.wait_for(lock, std::chrono::seconds(10), [this] { return releasedAll_; });
        }
        if (!a.redirectTo.empty()) {
            // For example, status 307 is kept, while the default 200 becomes 302.
            res.set_redirect(a.redirectTo, a.status >= 300 && a.status < 400 ? a.status : 302);
            return;
        }
        res.status = a.status;
        res.set_content("answer body the client never reads", "text/plain");
    });
    // Binding here, before the thread starts, makes the port known by the time the constructor
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        fail("cannot bind a port on 127.0.0.1");
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
    // `stop` does nothing to a server that has not started listening yet, so the server must be
    // running before anyone may stop it.
    while (!server_->is_running() && !listenEnded_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server_->is_running()) {
        // A constructor that throws does not run the destructor, and destroying a joinable
        // `std::thread` ends the process, so join first.
        thread_.join();
        fail("the HTTPS server stopped before it listened");
    }
}

HttpsServer::~HttpsServer() {
    // Held handlers go first, or the join could wait out their ten seconds.
    release();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

// One-way: nothing clears the flag, so after this call `hold` no longer delays later requests
// either. Setting it under the mutex keeps a handler from missing it between its check and its
// sleep.
void HttpsServer::release() {
    {
        std::lock_guard lock(mutex_);
        releasedAll_ = true;
    }
    released_.notify_all();
}

// Applies to requests that arrive from now on; a held handler keeps the answer it copied.
void HttpsServer::answer(Answer a) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(a);
}

// Returns a copy, so the test can read it while handlers append more.
std::vector<RecordedRequest> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

ClosedPort::ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; `getsockname` below reads back which one.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot reserve a port on 127.0.0.1");
    // The port is in network byte order: 50000 (0xC350) would read as 20675 (0x50C3) on a
    // little-endian machine without the conversion.
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace aula::test
