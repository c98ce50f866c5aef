#include "TARVEL/Chain/HTTP.hpp"

#include "TARVEL/Chain/BundleInfo.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvel {
namespace {

constexpr long idleTimeoutSeconds = 10;
constexpr long totalTimeoutMilliseconds = 20'000;
constexpr long maxRedirects = 16;
// Idle connections each pooled handle keeps for reuse; a refresh reads a dozen hosts at once.
constexpr long maxIdleConnections = 16;
// Handles kept between requests; more are made when more requests run at once. A balance and
// price refresh makes 18 requests at once, and each one that finds no idle handle pays for a new
// connection and handshake.
constexpr std::size_t maxIdleHandles = 32;
constexpr std::size_t maxStatusMessageCharacters = 200;

// The TLS sessions and DNS answers that every request shares, so that parallel reads of the same
// host do not each pay a full handshake. Live connections are not shared here: libcurl does not
// support one connection cache used by concurrent threads; HandlePool reuses them instead.
class SharedCache {
public:
    SharedCache() : share_(curl_share_init())
    {
        if (!share_)
            throw std::runtime_error("The network library could not start.");
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    SharedCache(const SharedCache&) = delete;
    SharedCache& operator=(const SharedCache&) = delete;

    CURLSH* handle() const { return share_; }

private:
    // Called by libcurl, which has no way to hear of a failure here; noexcept so that a mutex
    // that cannot lock ends the process rather than unwinding through C.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept
    {
        static_cast<SharedCache*>(self)->mutexes_[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) noexcept
    {
        static_cast<SharedCache*>(self)->mutexes_[data].unlock();
    }

    CURLSH* share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

SharedCache& sharedCache()
{
    // Lives for the rest of the process: worker threads may still be using it at exit.
    static SharedCache* cache = new SharedCache();
    return *cache;
}

std::mutex settingsMutex;
HTTP::Settings currentSettings;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Transfer handles between requests. A handle keeps its live connections when it is reset, so
// the next request that takes it reuses them; a handle is used by one thread at a time.
class HandlePool {
public:
    HandlePool() { idle_.reserve(maxIdleHandles); }

    EasyHandle take()
    {
        {
            std::lock_guard guard(mutex_);
            if (!idle_.empty()) {
                EasyHandle easy = std::move(idle_.back()); // the most recent holds the warmest connections
                idle_.pop_back();
                curl_easy_reset(easy.get());
                return easy;
            }
        }
        EasyHandle easy(curl_easy_init());
        if (!easy)
            throw std::bad_alloc();
        return easy;
    }

    // Runs in a destructor, so it never throws: a handle that cannot be kept is closed instead.
    void giveBack(EasyHandle easy) noexcept
    {
        try {
            std::lock_guard guard(mutex_);
            if (idle_.size() < maxIdleHandles)
                idle_.push_back(std::move(easy)); // never reallocates: reserved up front
        } catch (...) {
        }
    }

private:
    std::mutex mutex_;
    std::vector<EasyHandle> idle_;
};

HandlePool& handlePool()
{
    static HandlePool* pool = new HandlePool(); // kept for the rest of the process, like the cache
    return *pool;
}

// A pooled handle for the length of one request.
class PooledHandle {
public:
    PooledHandle() : easy_(handlePool().take()) {}
    ~PooledHandle() { handlePool().giveBack(std::move(easy_)); }
    PooledHandle(const PooledHandle&) = delete;
    PooledHandle& operator=(const PooledHandle&) = delete;
    CURL* get() const { return easy_.get(); }

private:
    EasyHandle easy_;
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The scheme is the text before the first ":"; only exactly "https" is let through.
bool isHTTPS(std::string_view url)
{
    return url.substr(0, url.find(':')) == "https" && url.find(':') != std::string_view::npos;
}

bool sameHeaderName(std::string_view a, std::string_view b)
{
    return ASCII::equalIgnoringCase(a, b);
}

void setHeader(std::vector<std::pair<std::string, std::string>>& headers, std::string name, std::string value)
{
    auto existing = std::find_if(headers.begin(), headers.end(),
                                 [&](const auto& header) { return sameHeaderName(header.first, name); });
    if (existing != headers.end())
        existing->second = std::move(value);
    else
        headers.emplace_back(std::move(name), std::move(value));
}

// A line break in a header would let its text start a header (or a request) of its own.
void checkHeader(const std::string& name, const std::string& value)
{
    auto breaks = [](const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
    if (name.empty() || breaks(name) || breaks(value) || name.find(':') != std::string::npos)
        throw std::invalid_argument("A request header is not valid.");
}

HeaderList headerList(const HTTP::Request& request)
{
    HeaderList list;
    auto append = [&](const std::string& line) {
        curl_slist* longer = curl_slist_append(list.get(), line.c_str());
        if (!longer)
            throw std::bad_alloc();
        list.release();
        list.reset(longer);
    };
    for (const auto& [name, value] : request.headers) {
        checkHeader(name, value);
        // "Name;" is how the transport sends a header whose value is empty.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (request.body)
        append("Expect:"); // send the body at once, without waiting for a "100 Continue"
    return list;
}

struct Download {
    std::string body;
    bool tooBig = false;
    // What the write callback could not throw through libcurl, thrown again once the transfer ends.
    std::exception_ptr failure;
};

// Stops the transfer as soon as the reply grows past the cap, however it is framed. Returning
// less than it was given aborts the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) noexcept
{
    auto& download = *static_cast<Download*>(target);
    std::size_t length = size * count;
    if (download.body.size() + length > HTTP::maxReplySize) {
        download.tooBig = true;
        return 0;
    }
    try {
        download.body.append(data, length);
    } catch (...) {
        download.failure = std::current_exception();
        return 0;
    }
    return length;
}

// Adds the certificates of the file named by `path` to those the connection already trusts.
// Only C calls here, nothing that throws.
CURLcode addExtraCA(CURL*, void* sslContext, void* path) noexcept
{
    const auto& file = *static_cast<const std::filesystem::path*>(path);
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_file(file.c_str(), "r"), BIO_free);
    if (!input)
        return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    int added = 0;
    while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++added;
        X509_free(certificate);
    }
    ERR_clear_error(); // the read that ends the loop leaves an end-of-file error behind
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

[[noreturn]] void throwTransportError(CURLcode code)
{
    const char* sentence = "The network request failed.";
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: sentence = "The request timed out."; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: sentence = "A server with the specified hostname could not be found."; break;
    case CURLE_COULDNT_CONNECT: sentence = "Could not connect to the server."; break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS: sentence = "A secure connection to the server cannot be made."; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: sentence = "The network connection was lost."; break;
    case CURLE_URL_MALFORMAT: sentence = "The server's address is not valid."; break;
    case CURLE_TOO_MANY_REDIRECTS: sentence = "The server redirected too many times."; break;
    default: break;
    }
    throw HTTP::TransportError(code, sentence);
}

void configure(CURL* easy, const HTTP::Request& request, const std::string& userAgent, curl_slist* headers,
               Download& download)
{
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SHARE, sharedCache().handle());
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, maxIdleConnections);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const long timeout = request.timeout ? static_cast<long>(request.timeout->count()) : totalTimeoutMilliseconds;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idleTimeoutSeconds);
    // Idle: fewer than one byte a second for ten seconds ends the exchange.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Refuses a declared length over the cap before any of the body arrives; collect() covers
    // replies that declare none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HTTP::maxReplySize));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &download);
    if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    }
}

} // namespace

// --- Problem -------------------------------------------------------------------------------------

HTTP::Problem::Problem(Case kind, std::string description, std::int64_t code, std::optional<std::string> message)
    : std::runtime_error(description), case_(kind), code_(code), message_(std::move(message))
{
}

HTTP::Problem HTTP::Problem::status(std::int64_t code, std::optional<std::string> message)
{
    std::string description = message ? *message : "The server answered " + std::to_string(code) + ".";
    return Problem(Case::status, std::move(description), code, std::move(message));
}

HTTP::Problem HTTP::Problem::notHTTPS() { return Problem(Case::notHTTPS, "Refused a connection that isn't encrypted."); }
HTTP::Problem HTTP::Problem::tooBig() { return Problem(Case::tooBig, "The server sent too much."); }
HTTP::Problem HTTP::Problem::badJSON() { return Problem(Case::badJSON, "The server sent something unexpected."); }

// --- Settings and session ------------------------------------------------------------------------

HTTP::Settings HTTP::settings()
{
    std::lock_guard guard(settingsMutex);
    return currentSettings;
}

void HTTP::setSettings(Settings settings)
{
    std::lock_guard guard(settingsMutex);
    currentSettings = std::move(settings);
}

HTTP::Session::Session() : userAgent_("Tarvel-macOS/" + bundleVersion(mainBundle()))
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("The network library could not start.");
    sharedCache();
}

const HTTP::Session& HTTP::session()
{
    // Created once, thread-safely, on first use; never destroyed while threads may use it.
    static const Session* shared = new Session();
    return *shared;
}

HTTP::Response HTTP::Session::send(const Request& request) const
{
    if (!isHTTPS(request.url))
        throw Problem::notHTTPS();
    const Settings settings = HTTP::settings();
    HeaderList headers = headerList(request);
    PooledHandle easy;
    Download download;
    configure(easy.get(), request, userAgent_, headers.get(), download);
    if (!settings.extraCAFile.empty()) {
        curl_easy_setopt(easy.get(), CURLOPT_SSL_CTX_FUNCTION, addExtraCA);
        curl_easy_setopt(easy.get(), CURLOPT_SSL_CTX_DATA, &settings.extraCAFile);
    }

    CURLcode result = curl_easy_perform(easy.get());
    if (download.failure)
        std::rethrow_exception(download.failure);
    if (download.tooBig || result == CURLE_FILESIZE_EXCEEDED)
        throw Problem::tooBig();
    // Only a redirect can get here with another scheme: the request's own was checked above.
    if (result == CURLE_UNSUPPORTED_PROTOCOL)
        throw Problem::notHTTPS();
    if (result != CURLE_OK)
        throwTransportError(result);

    Response response;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(download.body);
    return response;
}

// --- JSON and JSON-RPC ---------------------------------------------------------------------------

JSONValue HTTP::json(const std::string& url, const std::optional<JSONValue>& body, const Headers& headers)
{
    if (!isHTTPS(url))
        throw Problem::notHTTPS();
    Request request{url, {{"Accept", "application/json"}}, std::nullopt};
    for (const auto& [name, value] : headers)
        setHeader(request.headers, name, value);
    if (body) {
        setHeader(request.headers, "Content-Type", "application/json");
        request.body = body->dump();
    }

    Response response = session().send(request);
    std::optional<JSONValue> reply = JSONValue::parse(response.body);
    if (response.status < 200 || response.status > 299) {
        std::optional<std::string> message;
        if (const JSONValue* error = reply ? reply->find("error") : nullptr; error && error->string())
            message = Unicode::prefix(*error->string(), maxStatusMessageCharacters);
        throw Problem::status(response.status, std::move(message));
    }
    if (!reply)
        throw Problem::badJSON();
    return std::move(*reply);
}

std::optional<JSONValue> HTTP::rpc(const std::string& url, const std::string& method, JSONValue::Array params)
{
    JSONValue call(JSONValue::Object{
        {"jsonrpc", "2.0"},
        {"id", 1},
        {"method", method},
        {"params", std::move(params)},
    });
    JSONValue reply = json(url, call);
    if (!reply.isObject())
        throw Problem::badJSON();
    if (const JSONValue* error = reply.find("error"); error && error->isObject()) {
        const JSONValue* message = error->find("message");
        std::optional<std::string> text;
        // Cut like every other server text that may reach the user.
        if (message && message->string())
            text = Unicode::prefix(*message->string(), maxStatusMessageCharacters);
        throw Problem::status(200, std::move(text));
    }
    const JSONValue* result = reply.find("result");
    return result ? std::optional<JSONValue>(*result) : std::nullopt;
}

} // namespace tarvel
