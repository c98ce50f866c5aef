#include "Updater/ImageDownload.hpp"

#include "TarvelKit/Encoding/Bytes.hpp"
#include "Updater/UpdateProtocol.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tarvel::ImageDownload {
namespace {

// The platform's default for a download: a minute without a byte ends it. There is no limit on
// the whole transfer, which may be long on a slow line.
constexpr long idleSeconds = 60;
constexpr int maxRedirects = 5;

struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The body of one exchange as it arrives: written to the file and hashed, up to the limit.
struct Sink {
    std::FILE* file = nullptr;
    EVP_MD_CTX* digest = nullptr;
    std::uint64_t limit = 0;
    std::uint64_t written = 0;
    bool tooBig = false;
    bool failed = false;
};

// Returning less than given aborts the transfer; nothing may throw through libcurl.
std::size_t take(char* data, std::size_t size, std::size_t count, void* target) noexcept
{
    auto& sink = *static_cast<Sink*>(target);
    const std::size_t length = size * count;
    if (length > sink.limit - sink.written) {
        sink.tooBig = true;
        return 0;
    }
    if (std::fwrite(data, 1, length, sink.file) != length || EVP_DigestUpdate(sink.digest, data, length) != 1) {
        sink.failed = true;
        return 0;
    }
    sink.written += length;
    return length;
}

std::unique_ptr<curl_slist, ListDeleter> resolveList(const std::vector<std::string>& entries)
{
    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const auto& entry : entries) {
        curl_slist* longer = curl_slist_append(list.get(), entry.c_str());
        if (!longer)
            throw std::bad_alloc();
        list.release();
        list.reset(longer);
    }
    return list;
}

void startLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("The network library could not start.");
    });
}

struct Exchange {
    long status = 0;
    std::string location; // where a redirect points, resolved
};

// One GET without following a redirect; the body goes to the sink.
Exchange exchange(const std::string& url, const Settings& settings, curl_slist* resolve, Sink& sink)
{
    std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
    if (!easy)
        throw std::bad_alloc();
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // A declared length past the limit ends the exchange before the body; take() covers the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.sizeLimit));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, take);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    if (!settings.authorityFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, settings.authorityFile.c_str());
    if (resolve)
        curl_easy_setopt(e, CURLOPT_RESOLVE, resolve);

    const CURLcode result = curl_easy_perform(e);
    if (sink.failed)
        throw std::runtime_error("The download can't be written.");
    if (sink.tooBig || result == CURLE_FILESIZE_EXCEEDED) {
        sink.tooBig = true;
        return {};
    }
    if (result != CURLE_OK)
        throw std::runtime_error(std::string("The download failed: ") + curl_easy_strerror(result));
    Exchange out;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &out.status);
    char* location = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        out.location = location;
    return out;
}

} // namespace

Result fetch(const std::string& url, const std::filesystem::path& file, const Settings& settings)
{
    startLibrary();
    const auto resolve = resolveList(settings.resolve);
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        // Each exchange starts the file and the digest afresh: only the last body counts.
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
        std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
        if (!out)
            throw std::runtime_error("The download can't be written.");
        if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available.");
        Sink sink{out.get(), digest.get(), settings.sizeLimit};
        const Exchange reply = exchange(current, settings, resolve.get(), sink);
        if (sink.tooBig)
            return Result{0, true, {}};
        if (!reply.location.empty()) {
            // The image comes from the product's own service alone: a redirect anywhere else is
            // an answer other than the image, like any other status but 200.
            if (redirects == maxRedirects || !isTrustedUpdateURL(reply.location))
                return Result{reply.status, false, {}};
            current = reply.location;
            continue;
        }
        if (std::fflush(out.get()) != 0)
            throw std::runtime_error("The download can't be written.");
        ByteString hash(EVP_MAX_MD_SIZE);
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(digest.get(), hash.data(), &length) != 1)
            throw std::runtime_error("SHA-256 is not available.");
        hash.resize(length);
        return Result{reply.status, false, Bytes::hex(hash)};
    }
}

} // namespace tarvel::ImageDownload
