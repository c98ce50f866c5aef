#pragma once

#include <curl/curl.h>

namespace tarvel {

// The transport library's calls that the HTTPS client makes. The library is opened the first time
// a call is needed, not when the program starts: it brings two dozen libraries of its own, which
// would otherwise all be loaded and bound before the panel can show, and a start that reads
// nothing from the network yet has no use for them.
struct CurlCalls {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_reset) easyReset;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_share_init) shareInit;
    decltype(&curl_share_setopt) shareSetopt;
    decltype(&curl_share_cleanup) shareCleanup;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
    decltype(&curl_url) url;
    decltype(&curl_url_set) urlSet;
    decltype(&curl_url_get) urlGet;
    decltype(&curl_url_cleanup) urlCleanup;
    decltype(&curl_free) free;

    // The calls, the library opened and set up for the whole process on first use (from any
    // thread). Throws std::runtime_error "The network library could not start." when it can't be
    // opened, lacks a call or fails its set-up; a later use tries again.
    static const CurlCalls& get();
};

} // namespace tarvel
