#pragma once

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "support/HangLimit.hpp"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tarvel::testing {

// A loopback HTTPS (or, for refusal tests, plain HTTP) server on 127.0.0.1 with an ephemeral port,
// serving canned replies per path and recording every request it receives. Its certificate is
// issued for 127.0.0.1, localhost and the product's domain (with "www.") by a throw-away authority made when the tests start; a
// ScopedTrust adds that authority to the HTTP client for the scope's lifetime.
//
//     TestServer server;
//     ScopedTrust trust;
//     server.reply("/v1/balance", {.body = R"({"balance":"12"})"});
//     auto value = HTTP::json(server.url("/v1/balance"));
//     EXPECT_EQ(server.requests().at(0).header("user-agent"), "...");
class TestServer {
public:
    enum class Security { tls, plain };

    struct Reply {
        int status = 200;
        std::string body = {};
        std::string contentType = "application/json";
        // Extra header fields, such as a "Location" for a redirect.
        std::vector<std::pair<std::string, std::string>> headers = {};
        // Sent in chunks without a declared length, the body repeated `repeat` times; the bytes
        // that actually left are counted in streamedBytes().
        bool chunked = false;
        std::size_t repeat = 1;
    };

    struct Received {
        std::string method;
        std::string path;   // without the query
        std::string target; // as requested, query included
        std::string body;
        std::multimap<std::string, std::string> headers; // names lower-cased
        int remotePort = 0;  // tells connections apart

        // The first value of a header field ("" when absent); the name in any case.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };

    using Handler = std::function<Reply(const Received&)>;

    explicit TestServer(Security security = Security::tls);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // The same reply for every GET or POST to `path`. A path without a reply answers 404.
    void reply(const std::string& path, Reply reply);
    // A reply made for each request to `path`.
    void handle(const std::string& path, Handler handler);

    // "https://127.0.0.1:<port><path>" (or "http://..." for a plain server).
    std::string url(const std::string& path) const;
    int port() const { return port_; }

    std::vector<Received> requests() const;
    std::size_t connectionCount() const;
    std::size_t streamedBytes() const { return streamedBytes_; }

    // The PEM file of the authority that issued every test server's certificate.
    static std::filesystem::path authorityFile();

private:
    Reply answer(const Received& request);

    Security security_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<Received> received_;
    std::atomic<std::size_t> streamedBytes_ = 0;
};

// Makes the HTTP client trust the test servers' authority (on top of the system's) while it lives,
// with time-outs that end only a hang.
class ScopedTrust {
public:
    ScopedTrust();
    ~ScopedTrust();
    ScopedTrust(const ScopedTrust&) = delete;
    ScopedTrust& operator=(const ScopedTrust&) = delete;

private:
    HTTP::Settings previous_;
};

} // namespace tarvel::testing
