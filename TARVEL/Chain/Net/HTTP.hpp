#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {

// The app's HTTPS client. Every exchange goes through one shared session; calls block, are safe
// to make from any number of threads at once and never retry.
struct HTTP {
    // The client's own failures; what() is the sentence shown to the user.
    class Problem : public std::runtime_error {
    public:
        enum class Case { status, notHTTPS, tooBig, badJSON };

        // An HTTP status outside 200-299, or a JSON-RPC error object (code 200).
        static Problem status(std::int64_t code, std::optional<std::string> message);
        static Problem notHTTPS();
        static Problem tooBig();
        static Problem badJSON();

        Case kind() const { return case_; }
        // The status code and server message of a `status` problem.
        std::int64_t code() const { return code_; }
        const std::optional<std::string>& message() const { return message_; }
        std::string errorDescription() const { return what(); }

    private:
        Problem(Case kind, std::string description, std::int64_t code = 0, std::optional<std::string> message = {});
        Case case_;
        std::int64_t code_;
        std::optional<std::string> message_;
    };

    // A failure of the connection itself (no connection, time-out, TLS failure...), with a
    // sentence for the user and the transport's code for callers that need to tell them apart.
    class TransportError : public std::runtime_error {
    public:
        TransportError(int curlCode, const std::string& sentence) : std::runtime_error(sentence), curlCode_(curlCode) {}
        int curlCode() const { return curlCode_; }

    private:
        int curlCode_;
    };

    // What may be changed about the session. Certificate checks are always on; a test adds its
    // own certificate authority here, on top of the system's, and lengthens the time-outs so that
    // a slow machine never cuts an exchange short. Nothing made under earlier settings (a
    // connection, a TLS session) is used after a change.
    struct Settings {
        std::filesystem::path extraCAFile;
        // An exchange ends once no byte has moved for idleTimeout (connecting and the TLS
        // handshake included), and once it has taken totalTimeout in all.
        std::chrono::seconds idleTimeout{10};
        std::chrono::milliseconds totalTimeout{20'000};
    };
    static Settings settings();
    static void setSettings(Settings settings);

    // One exchange on the shared session: a GET, or a POST when there is a body. Header fields
    // replace the session's own of the same name, compared without regard to case.
    struct Request {
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> body;
        // The whole exchange may take this long when that is more than the session's total.
        std::optional<std::chrono::milliseconds> timeout = std::nullopt;
        // Once a stop is requested the exchange ends, within about a second, with the transport
        // error "Cancelled.".
        std::stop_token stop = {};
    };
    struct Response {
        long status = 0;
        std::string body;
    };

    // The shared configuration: nothing stored (no cookies, no cache, no credentials), the
    // settings' idle and total time-outs (10 s and 20 s), the app's User-Agent, HTTPS only
    // (redirects included), replies over maxReplySize refused while they stream in. A redirect
    // within the request's origin (scheme, host and port) keeps the request's headers; once one
    // leaves it, they are dropped. A request with a body is never redirected to another origin:
    // the redirect reply itself is the answer.
    // Connections and TLS sessions are reused across requests until the settings change.
    class Session {
    public:
        Response send(const Request& request) const;
        const std::string& userAgent() const { return userAgent_; }

    private:
        friend struct HTTP;
        Session();
        std::string userAgent_;
    };
    static const Session& session();

    static constexpr std::size_t maxReplySize = 2'097'152;

    using Headers = std::map<std::string, std::string>;

    // A GET, or a POST of `body` as JSON; returns the parsed reply, a bare scalar included. A
    // stop requested through `stop` cancels the exchange (see Request::stop).
    static JSONValue json(const std::string& url, const std::optional<JSONValue>& body = std::nullopt,
                          const Headers& headers = {}, std::stop_token stop = {});

    // One JSON-RPC 2.0 call; its "result" member (JSON null included), or no value when the reply
    // has none.
    static std::optional<JSONValue> rpc(const std::string& url, const std::string& method, JSONValue::Array params);
};

} // namespace tarvel
