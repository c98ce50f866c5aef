#include "support/TestServer.hpp"

#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>

namespace tarvel::testing {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("Test server: " + what); }

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        fail("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

Certificate makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                            const std::vector<std::pair<int, const char*>>& extensions)
{
    Certificate certificate(X509_new(), X509_free);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_set_version(certificate.get(), 2);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(certificate.get(), key);
    for (const auto& [nid, value] : extensions)
        addExtension(certificate.get(), issuer ? issuer : certificate.get(), nid, value);
    if (X509_sign(certificate.get(), issuerKey, EVP_sha256()) == 0)
        fail("cannot sign a certificate");
    return certificate;
}

// Loopback, and the product's own domain for tests that must reach it (mapped to loopback by the
// client under test) without loosening the client's host check.
std::string serverNames()
{
    const std::string domain(BuildSettings::productDomain);
    return "IP:127.0.0.1,DNS:localhost,DNS:" + domain + ",DNS:www." + domain;
}

// One authority and one server certificate for the whole test run, with the authority's PEM in
// a private temporary folder that is removed at exit.
struct Authority {
    Key caKey{EVP_EC_gen("P-256"), EVP_PKEY_free};
    Key serverKey{EVP_EC_gen("P-256"), EVP_PKEY_free};
    Certificate ca{nullptr, X509_free};
    Certificate server{nullptr, X509_free};
    std::filesystem::path folder;
    std::filesystem::path pemFile;

    Authority()
    {
        if (!caKey || !serverKey)
            fail("cannot make keys");
        ca = makeCertificate(caKey.get(), "Tarvel Test Authority", nullptr, caKey.get(),
                             {{NID_basic_constraints, "critical,CA:TRUE"},
                              {NID_key_usage, "critical,keyCertSign,cRLSign"},
                              {NID_subject_key_identifier, "hash"}});
        server = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(),
                                 {{NID_basic_constraints, "critical,CA:FALSE"},
                                  {NID_key_usage, "critical,digitalSignature"},
                                  {NID_ext_key_usage, "serverAuth"},
                                  {NID_subject_alt_name, serverNames().c_str()},
                                  {NID_subject_key_identifier, "hash"},
                                  {NID_authority_key_identifier, "keyid:always"}});
        writeAuthorityFile();
    }

    ~Authority()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void writeAuthorityFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-tests-XXXXXX").string();
        if (!mkdtemp(pattern.data())) // a fresh folder only we can enter
            fail("cannot make a temporary folder");
        folder = pattern;
        pemFile = folder / "authority.pem";
        FILE* file = std::fopen(pemFile.c_str(), "w");
        if (!file)
            fail("cannot write the authority file");
        bool written = PEM_write_X509(file, ca.get()) == 1;
        std::fclose(file);
        if (!written)
            fail("cannot write the authority file");
    }
};

Authority& authority()
{
    static Authority shared;
    return shared;
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TestServer::Received received(const httplib::Request& request)
{
    TestServer::Received out{request.method, request.path, request.target, request.body, {}, request.remote_port};
    for (const auto& [name, value] : request.headers)
        out.headers.emplace(lowercased(name), value);
    return out;
}

// Calls `visit` with each socket of this process whose own port is `port`, and whether it has a
// peer: the server's connections have one, its listening socket has none. Client and server
// share this process, so a connection's client end has a port of its own and is not visited.
void forEachSocketOn(int port, const std::function<void(int fd, bool connected)>& visit)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != port)
            continue;
        length = sizeof address;
        visit(fd, getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    }
}

// Ends the server's side of every connection still open on `port`. Without it, stopping waits
// for each connection the client keeps alive to reach its idle time-out.
void shutDownConnectionsOn(int port)
{
    forEachSocketOn(port, [](int fd, bool connected) {
        if (connected)
            shutdown(fd, SHUT_RDWR);
    });
}

// Lets `port`'s listening socket queue as many new connections as a real service does. The
// library listens with a queue of 5, so when a refresh opens a couple of dozen connections at
// once the rest are dropped and tried again only a second later. Listening again on a listening
// socket only changes the length of its queue.
void lengthenQueueOn(int port)
{
    constexpr int pendingConnections = 128;
    forEachSocketOn(port, [](int fd, bool connected) {
        if (!connected)
            listen(fd, pendingConnections);
    });
}

} // namespace

std::string TestServer::Received::header(const std::string& name) const
{
    auto found = headers.find(lowercased(name));
    return found == headers.end() ? std::string() : found->second;
}

bool TestServer::Received::hasHeader(const std::string& name) const { return headers.count(lowercased(name)) > 0; }

std::filesystem::path TestServer::authorityFile() { return authority().pemFile; }

TestServer::TestServer(Security security) : security_(security)
{
    if (security == Security::tls)
        server_ = std::make_unique<httplib::SSLServer>(authority().server.get(), authority().serverKey.get());
    else
        server_ = std::make_unique<httplib::Server>();
    if (!server_->is_valid())
        fail("cannot start");
    // Enough workers that connections kept alive by the client never starve a new one.
    server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Keeps a connection for as many requests as a test makes, and idle long enough that reuse is
    // seen on a busy machine; the destructor ends idle connections instead of waiting for them.
    server_->set_keep_alive_max_count(100000);
    server_->set_keep_alive_timeout(30);
    // A slow machine (a sanitizer build under load) can take seconds between accepting a
    // connection and sending its request; the library's 5 s default then drops it mid-request.
    server_->set_read_timeout(30);
    // Replies leave at once, as a real service's do, instead of waiting on the client's delayed
    // acknowledgement of their first part.
    server_->set_tcp_nodelay(true);

    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        Received record = received(request);
        Reply reply = answer(record);
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        if (!reply.chunked) {
            std::string body;
            body.reserve(reply.body.size() * reply.repeat);
            for (std::size_t i = 0; i < reply.repeat; ++i)
                body += reply.body;
            response.set_content(body, reply.contentType);
            return;
        }
        auto piece = std::make_shared<std::string>(reply.body);
        auto left = std::make_shared<std::size_t>(reply.repeat);
        response.set_chunked_content_provider(reply.contentType, [this, piece, left](std::size_t, httplib::DataSink& sink) {
            if (*left == 0) {
                sink.done();
                return true;
            }
            --*left;
            if (!sink.write(piece->data(), piece->size()))
                return false;
            streamedBytes_ += piece->size();
            return true;
        });
    };
    server_->Get(".*", serve);
    server_->Post(".*", serve);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        fail("cannot bind to a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a loop that is already running, so the destructor must not come sooner.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lengthenQueueOn(port_);
}

TestServer::~TestServer()
{
    server_->stop();
    shutDownConnectionsOn(port_);
    if (thread_.joinable())
        thread_.join();
}

void TestServer::reply(const std::string& path, Reply reply)
{
    handle(path, [reply](const Received&) { return reply; });
}

void TestServer::handle(const std::string& path, Handler handler)
{
    std::lock_guard guard(mutex_);
    handlers_[path] = std::move(handler);
}

TestServer::Reply TestServer::answer(const Received& request)
{
    Handler handler;
    {
        std::lock_guard guard(mutex_);
        received_.push_back(request);
        auto found = handlers_.find(request.path);
        if (found != handlers_.end())
            handler = found->second;
    }
    if (!handler)
        return Reply{.status = 404, .body = R"({"error":"No reply for this path."})"};
    return handler(request);
}

std::string TestServer::url(const std::string& path) const
{
    return std::string(security_ == Security::tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<TestServer::Received> TestServer::requests() const
{
    std::lock_guard guard(mutex_);
    return received_;
}

std::size_t TestServer::connectionCount() const
{
    std::lock_guard guard(mutex_);
    std::set<int> ports;
    for (const auto& request : received_)
        ports.insert(request.remotePort);
    return ports.size();
}

ScopedTrust::ScopedTrust() : previous_(HTTP::settings())
{
    HTTP::Settings settings = previous_;
    settings.extraCAFile = TestServer::authorityFile();
    // A loopback exchange takes milliseconds, but seconds in a sanitizer build on a loaded machine,
    // where the usual time-outs would cut reads short at random; here they only end a hang.
    settings.idleTimeout = testing::hangLimit;
    settings.totalTimeout = testing::hangLimit;
    HTTP::setSettings(settings);
}

ScopedTrust::~ScopedTrust() { HTTP::setSettings(previous_); }

} // namespace tarvel::testing
