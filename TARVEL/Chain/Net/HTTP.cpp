#include "TARVEL/Chain/Net/HTTP.hpp"

#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TARVEL/Chain/Net/CurlCalls.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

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

constexpr long maxRedirects = 16;
// Idle connections each pooled handle keeps for reuse; a refresh reads a dozen hosts at once.
constexpr long maxIdleConnections = 16;
// Handles kept between requests; more are made when more requests run at once. A balance and
// price refresh makes 18 requests at once, and each one that finds no idle handle pays for a new
// connection and handshake.
constexpr std::size_t maxIdleHandles = 32;
constexpr std::size_t maxStatusMessageCharacters = 200;

const CurlCalls& curl() { return CurlCalls::get(); }

// The TLS sessions and DNS answers that every request shares, so that parallel reads of the same
// host do not each pay a full handshake. Live connections are not shared here: libcurl does not
// support one connection cache used by concurrent threads; HandlePool reuses them instead.
class SharedCache {
public:
    SharedCache() : share_(curl().shareInit())
    {
        if (!share_)
            throw std::runtime_error("The network library could not start.");
        curl().shareSetopt(share_, CURLSHOPT_LOCKFUNC, lock);
        curl().shareSetopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
        curl().shareSetopt(share_, CURLSHOPT_USERDATA, this);
        curl().shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl().shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~SharedCache() { curl().shareCleanup(share_); }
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

struct EasyDeleter {
    void operator()(CURL* easy) const { curl().easyCleanup(easy); }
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
                curl().easyReset(easy.get());
                return easy;
            }
        }
        EasyHandle easy(curl().easyInit());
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

struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StoreHandle = std::unique_ptr<X509_STORE, StoreDeleter>;

// Adds the certificates of the file named by `path` to `store`; false when it holds none.
bool addCertificates(X509_STORE* store, const std::filesystem::path& path)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (!input)
        return false;
    int added = 0;
    while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++added;
        X509_free(certificate);
    }
    ERR_clear_error(); // the read that ends the loop leaves an end-of-file error behind
    return added > 0;
}

// The authorities every connection of a scope trusts: those the transport would load for itself
// (its built-in bundle file and folder), and the settings' extra file. The transport would read
// the whole bundle again for every new connection, and a refresh opens a dozen at once; built
// once and shared, the store costs one read. None when it cannot be built: every connection then
// fails its handshake, as it would with an unreadable file.
StoreHandle trustedAuthorities(const HTTP::Settings& settings)
{
    StoreHandle store(X509_STORE_new());
    std::unique_ptr<CURL, EasyDeleter> probe(curl().easyInit());
    if (!store || !probe)
        return nullptr;
    char* bundle = nullptr;
    char* folder = nullptr;
    curl().easyGetinfo(probe.get(), CURLINFO_CAINFO, &bundle);
    curl().easyGetinfo(probe.get(), CURLINFO_CAPATH, &folder);
    if (bundle)
        X509_STORE_load_file(store.get(), bundle); // a missing bundle leaves the folder and the extras
    if (folder)
        X509_STORE_load_path(store.get(), folder);
    if (!bundle && !folder)
        X509_STORE_set_default_paths(store.get()); // a transport built without its own: the system's
    ERR_clear_error();
    // As the transport sets up its own store: an authority in the store may be an intermediate.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    if (!settings.extraCAFile.empty() && !addCertificates(store.get(), settings.extraCAFile))
        return nullptr;
    return store;
}

// Everything connections learn under one set of trusted authorities: the authorities themselves,
// the shared TLS sessions and DNS answers, and the pooled handles with their live connections. A
// change of settings starts a new scope, so no connection or TLS session made under the old trust
// is used again; the old scope closes when the last request that took it ends.
struct TrustScope {
    explicit TrustScope(HTTP::Settings trust) : settings(std::move(trust)) {}
    const HTTP::Settings settings;
    SharedCache cache;
    HandlePool pool; // after the cache, so that its handles close before the cache they use

    // Built by the first connection that needs it; the others wait for it.
    X509_STORE* authorities()
    {
        std::call_once(built_, [this] { store_ = trustedAuthorities(settings); });
        return store_.get();
    }

private:
    std::once_flag built_;
    StoreHandle store_;
};

std::mutex scopeMutex;

std::shared_ptr<TrustScope>& currentScopeSlot()
{
    // Never destroyed: worker threads may still be taking it at exit.
    static auto* slot = new std::shared_ptr<TrustScope>(std::make_shared<TrustScope>(HTTP::Settings{}));
    return *slot;
}

std::shared_ptr<TrustScope> currentScope()
{
    std::lock_guard guard(scopeMutex);
    return currentScopeSlot();
}

// A pooled handle for the length of one request, from the trust scope current when it began.
class PooledHandle {
public:
    explicit PooledHandle(std::shared_ptr<TrustScope> scope) : scope_(std::move(scope)), easy_(scope_->pool.take()) {}
    ~PooledHandle() { scope_->pool.giveBack(std::move(easy_)); }
    PooledHandle(const PooledHandle&) = delete;
    PooledHandle& operator=(const PooledHandle&) = delete;
    CURL* get() const { return easy_.get(); }

private:
    std::shared_ptr<TrustScope> scope_;
    EasyHandle easy_;
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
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
        curl_slist* longer = curl().slistAppend(list.get(), line.c_str());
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

// Hands a new connection its scope's authorities in place of the empty store it starts with.
// Only C calls here, nothing that throws.
CURLcode useAuthorities(CURL*, void* sslContext, void* scope) noexcept
{
    X509_STORE* store = static_cast<TrustScope*>(scope)->authorities();
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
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
    case CURLE_ABORTED_BY_CALLBACK: sentence = "Cancelled."; break;
    default: break;
    }
    throw HTTP::TransportError(code, sentence);
}

// Asked by the transport now and then while an exchange runs (about once a second when nothing
// moves); a non-zero answer ends the exchange.
int abortWhenStopped(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// Redirects are followed here, one exchange at a time, rather than by the transport, which would
// send the caller's headers (a signed read pass among them) to whatever host a reply names.
void configure(CURL* easy, TrustScope& scope, const HTTP::Request& request, const std::string& userAgent,
               curl_slist* headers, Download& download)
{
    curl().easySetopt(easy, CURLOPT_URL, request.url.c_str());
    curl().easySetopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl().easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easySetopt(easy, CURLOPT_SHARE, scope.cache.handle());
    curl().easySetopt(easy, CURLOPT_MAXCONNECTS, maxIdleConnections);
    curl().easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    const auto total = std::max(scope.settings.totalTimeout, request.timeout.value_or(std::chrono::milliseconds(0)));
    const long idleSeconds = static_cast<long>(scope.settings.idleTimeout.count());
    curl().easySetopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    curl().easySetopt(easy, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    // Idle: fewer than one byte a second for the whole idle time-out ends the exchange.
    curl().easySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().easySetopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl().easySetopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl().easySetopt(easy, CURLOPT_HTTPHEADER, headers);
    // Refuses a declared length over the cap before any of the body arrives; collect() covers
    // replies that declare none.
    curl().easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HTTP::maxReplySize));
    curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl().easySetopt(easy, CURLOPT_WRITEDATA, &download);
    if (request.body) {
        curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl().easySetopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    }
    if (request.stop.stop_possible()) {
        curl().easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl().easySetopt(easy, CURLOPT_XFERINFOFUNCTION, abortWhenStopped);
        curl().easySetopt(easy, CURLOPT_XFERINFODATA, &request.stop);
    }
    // The transport loads no authorities of its own; the scope's shared store stands in.
    curl().easySetopt(easy, CURLOPT_CAINFO, nullptr);
    curl().easySetopt(easy, CURLOPT_CAPATH, nullptr);
    curl().easySetopt(easy, CURLOPT_SSL_CTX_FUNCTION, useAuthorities);
    curl().easySetopt(easy, CURLOPT_SSL_CTX_DATA, &scope);
}

struct CURLUDeleter {
    void operator()(CURLU* url) const { curl().urlCleanup(url); }
};

// "scheme://host:port" in lower case, the scheme's default port written out; no value when the
// URL cannot be read.
std::optional<std::string> originOf(const std::string& url)
{
    std::unique_ptr<CURLU, CURLUDeleter> parsed(curl().url());
    if (!parsed || curl().urlSet(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl().urlGet(parsed.get(), which, &text, flags) != CURLUE_OK)
            return std::nullopt;
        std::string copy(text);
        curl().free(text);
        return copy;
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port)
        return std::nullopt;
    return ASCII::lowercased(*scheme + "://" + *host + ":" + *port);
}

bool sameOrigin(const std::string& a, const std::string& b)
{
    auto first = originOf(a);
    return first && first == originOf(b);
}

// The request to make for a redirect to `location`, as browsers and the transport make it: a 303,
// or a 301 or 302 after a POST, turns into a GET; 307 and 308 repeat the request. The caller's
// headers go only to the origin they were meant for: once a redirect leaves it, they are dropped
// for the rest of the chain.
HTTP::Request redirected(const HTTP::Request& request, long status, const std::string& location)
{
    HTTP::Request next{location, request.headers, request.body};
    if (status == 303 || ((status == 301 || status == 302) && request.body))
        next.body.reset();
    if (!sameOrigin(request.url, location))
        next.headers.clear();
    return next;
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

HTTP::Settings HTTP::settings() { return currentScope()->settings; }

void HTTP::setSettings(Settings settings)
{
    auto scope = std::make_shared<TrustScope>(std::move(settings));
    std::lock_guard guard(scopeMutex);
    currentScopeSlot().swap(scope); // the old scope closes here unless a request still holds it
}

HTTP::Session::Session() : userAgent_("Tarvel-Linux/" + bundleVersion(mainBundle()))
{
    currentScope(); // opens the transport library, or throws that it could not start
}

const HTTP::Session& HTTP::session()
{
    // Created once, thread-safely, on first use; never destroyed while threads may use it.
    static const Session* shared = new Session();
    return *shared;
}

namespace {

// One exchange, without following a redirect; `location` is where a redirect reply points.
HTTP::Response exchange(const std::shared_ptr<TrustScope>& scope, const HTTP::Request& request,
                        const std::string& userAgent, std::optional<std::string>& location)
{
    HeaderList headers = headerList(request);
    PooledHandle easy(scope);
    Download download;
    configure(easy.get(), *scope, request, userAgent, headers.get(), download);

    CURLcode result = curl().easyPerform(easy.get());
    if (download.failure)
        std::rethrow_exception(download.failure);
    if (download.tooBig || result == CURLE_FILESIZE_EXCEEDED)
        throw HTTP::Problem::tooBig();
    // Every URL's scheme is checked before its exchange; the transport refuses any other too.
    if (result == CURLE_UNSUPPORTED_PROTOCOL)
        throw HTTP::Problem::notHTTPS();
    if (result != CURLE_OK)
        throwTransportError(result);

    HTTP::Response response;
    curl().easyGetinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(download.body);
    // Set for a 3xx reply that names a Location, resolved against the request's URL.
    char* redirect = nullptr;
    if (curl().easyGetinfo(easy.get(), CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        location = redirect;
    return response;
}

} // namespace

HTTP::Response HTTP::Session::send(const Request& request) const
{
    if (!isHTTPS(request.url))
        throw Problem::notHTTPS();
    // One trust for the whole chain of redirects.
    const std::shared_ptr<TrustScope> scope = currentScope();
    Request current = request;
    for (long redirects = 0;; ++redirects) {
        if (current.stop.stop_requested())
            throwTransportError(CURLE_ABORTED_BY_CALLBACK);
        std::optional<std::string> location;
        Response response = exchange(scope, current, userAgent_, location);
        if (!location)
            return response;
        if (redirects == maxRedirects)
            throwTransportError(CURLE_TOO_MANY_REDIRECTS);
        if (!isHTTPS(*location))
            throw Problem::notHTTPS();
        // A 307 or 308 would send the body again, to whatever host the reply names: a request
        // with a body goes to no other origin, and the redirect reply is its answer.
        if (current.body && !sameOrigin(current.url, *location))
            return response;
        current = redirected(current, response.status, *location);
    }
}

// --- JSON and JSON-RPC ---------------------------------------------------------------------------

JSONValue HTTP::json(const std::string& url, const std::optional<JSONValue>& body, const Headers& headers,
                     std::stop_token stop)
{
    if (!isHTTPS(url))
        throw Problem::notHTTPS();
    Request request{url, {{"Accept", "application/json"}}, std::nullopt, std::nullopt, std::move(stop)};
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
