// libcurl's entry points that the transport uses, handed on to the library once the program
// makes its first request: the library and the twenty-odd it needs (TLS, Kerberos, LDAP, SSH)
// are not loaded at every start, where they cost a program that shows a window before any
// network work (the reader) a good part of its start. Without the library every call fails
// the way libcurl reports a failure.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <type_traits>

#include "common/net/CurlLoader.h"

namespace {

// Holds one slot per libcurl function the wrappers below forward to. A slot stays null when the
// library or that one symbol is missing, and each wrapper checks its slot before calling.
struct SCurl {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_pause)(CURL*, int) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    const char* (*multi_strerror)(CURLMcode) = nullptr;
};

// The static initialiser runs once, thread-safely under C++ rules, at the first wrapper call. So
// the dlopen happens at the first libcurl use, not at program start, and every later call reuses
// the same table.
const SCurl& Curl()
{
    static const SCurl curl = [] {
        SCurl c;
        // RTLD_NOW resolves all of the library's symbols at load, so a library whose dependencies
        // are missing fails here and leaves every slot null.
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;  // every call reports a failure
        // Casts each symbol to the exact pointer type of its slot; dlsym on this handle searches
        // the library and its dependencies, so it finds the library's own functions rather than
        // the same-named wrappers defined in this file.
        auto bind = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        };
        bind(c.global_init, "curl_global_init");
        bind(c.easy_init, "curl_easy_init");
        bind(c.easy_setopt, "curl_easy_setopt");
        bind(c.easy_getinfo, "curl_easy_getinfo");
        bind(c.easy_perform, "curl_easy_perform");
        bind(c.easy_pause, "curl_easy_pause");
        bind(c.easy_cleanup, "curl_easy_cleanup");
        bind(c.easy_strerror, "curl_easy_strerror");
        bind(c.slist_append, "curl_slist_append");
        bind(c.slist_free_all, "curl_slist_free_all");
        bind(c.multi_init, "curl_multi_init");
        bind(c.multi_add_handle, "curl_multi_add_handle");
        bind(c.multi_remove_handle, "curl_multi_remove_handle");
        bind(c.multi_perform, "curl_multi_perform");
        bind(c.multi_poll, "curl_multi_poll");
        bind(c.multi_info_read, "curl_multi_info_read");
        bind(c.multi_cleanup, "curl_multi_cleanup");
        bind(c.multi_strerror, "curl_multi_strerror");
        return c;  // the library stays loaded for the rest of the process
    }();
    return curl;
}

// The text both strerror wrappers return when the library is absent, so error printing still has
// something to show.
constexpr const char* kNoLibrary = "libcurl is not available";

}  // namespace

// Calls the wrapper curl_global_init, which triggers the load through Curl() and runs libcurl's
// global setup once for this path. The result says only whether curl_global_init was found in the
// library.
bool lks::net::LoadCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return Curl().global_init != nullptr;
}

extern "C" {

CURLcode curl_global_init(long flags)
{
    const auto fn = Curl().global_init;
    // CURLE_FAILED_INIT is the answer whenever the library is absent.
    return fn ? fn(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    const auto fn = Curl().easy_init;
    return fn ? fn() : nullptr;
}

// Each argument is read as its real type before it is passed on, so a 64-bit curl_off_t or a
// function pointer reaches libcurl intact instead of being read as a long.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    const auto fn = Curl().easy_setopt;
    if (!fn)
        return CURLE_FAILED_INIT;
    // One argument, of the kind the option's number range gives.
    va_list args;
    va_start(args, option);
    CURLcode result;
    // Example: CURLOPT_CONNECT_ONLY lies in the long range and is read as long; CURLOPT_URL, a
    // string option, lies in the object-pointer range and is read as void*.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = fn(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = fn(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = fn(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = fn(curl, option, va_arg(args, curl_off_t));
    else
        result = fn(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Without the library the destination is left untouched and CURLE_FAILED_INIT is returned, so a
// caller must check the code before reading the value.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    const auto fn = Curl().easy_getinfo;
    if (!fn)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = fn(curl, info, va_arg(args, void*));  // always where to put it
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* curl)
{
    const auto fn = Curl().easy_perform;
    return fn ? fn(curl) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_pause(CURL* handle, int bitmask)
{
    const auto fn = Curl().easy_pause;
    return fn ? fn(handle, bitmask) : CURLE_FAILED_INIT;
}

// Without the library there is nothing to free, because the init wrappers then hand out no
// handles.
void curl_easy_cleanup(CURL* curl)
{
    if (const auto fn = Curl().easy_cleanup)
        fn(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    const auto fn = Curl().easy_strerror;
    return fn ? fn(code) : kNoLibrary;
}

// A null list is also how libcurl itself reports a failed append, so callers need no extra case.
curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    const auto fn = Curl().slist_append;
    return fn ? fn(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    if (const auto fn = Curl().slist_free_all)
        fn(list);
}

CURLM* curl_multi_init()
{
    const auto fn = Curl().multi_init;
    return fn ? fn() : nullptr;
}

// The multi functions answer CURLM_INTERNAL_ERROR when their symbol is absent.
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    const auto fn = Curl().multi_add_handle;
    return fn ? fn(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    const auto fn = Curl().multi_remove_handle;
    return fn ? fn(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    const auto fn = Curl().multi_perform;
    return fn ? fn(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready)
{
    const auto fn = Curl().multi_poll;
    return fn ? fn(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    const auto fn = Curl().multi_info_read;
    // Null means no pending messages, which ends a caller's info loop.
    return fn ? fn(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    const auto fn = Curl().multi_cleanup;
    return fn ? fn(multi) : CURLM_INTERNAL_ERROR;
}

const char* curl_multi_strerror(CURLMcode code)
{
    const auto fn = Curl().multi_strerror;
    return fn ? fn(code) : kNoLibrary;
}

}  // extern "C"
