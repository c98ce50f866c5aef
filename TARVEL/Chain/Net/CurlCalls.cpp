#include "TARVEL/Chain/Net/CurlCalls.hpp"

#include <dlfcn.h>

#include <stdexcept>

namespace tarvel {

namespace {

// The name the library's binary interface has kept since 2006, found where the dynamic loader
// finds the program's own libraries.
constexpr const char* libraryName = "libcurl.so.4";

[[noreturn]] void cannotStart() { throw std::runtime_error("The network library could not start."); }

template <typename Call>
void bind(void* library, Call& call, const char* name)
{
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (call == nullptr)
        cannotStart();
}

CurlCalls open()
{
    // Bound at once, so a missing symbol shows here rather than in the middle of an exchange.
    // Never closed: handles and callbacks may live until the process ends.
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        cannotStart();
    CurlCalls calls{};
    bind(library, calls.globalInit, "curl_global_init");
    bind(library, calls.easyInit, "curl_easy_init");
    bind(library, calls.easyReset, "curl_easy_reset");
    bind(library, calls.easyCleanup, "curl_easy_cleanup");
    bind(library, calls.easySetopt, "curl_easy_setopt");
    bind(library, calls.easyGetinfo, "curl_easy_getinfo");
    bind(library, calls.easyPerform, "curl_easy_perform");
    bind(library, calls.shareInit, "curl_share_init");
    bind(library, calls.shareSetopt, "curl_share_setopt");
    bind(library, calls.shareCleanup, "curl_share_cleanup");
    bind(library, calls.slistAppend, "curl_slist_append");
    bind(library, calls.slistFreeAll, "curl_slist_free_all");
    bind(library, calls.url, "curl_url");
    bind(library, calls.urlSet, "curl_url_set");
    bind(library, calls.urlGet, "curl_url_get");
    bind(library, calls.urlCleanup, "curl_url_cleanup");
    bind(library, calls.free, "curl_free");
    // Not thread-safe in itself; here it runs once, under the lock of the static below.
    if (calls.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        cannotStart();
    return calls;
}

} // namespace

const CurlCalls& CurlCalls::get()
{
    static const CurlCalls calls = open();
    return calls;
}

} // namespace tarvel
