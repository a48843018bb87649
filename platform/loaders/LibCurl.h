// libcurl, opened on first use: loading images from http, https and ftp addresses.
#pragma once

#include <curl/curl.h>

#include <string>

#include "loaders/DynamicLibrary.h"

#define FW_LIBCURL_FUNCTIONS(X)                                                                        \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_perform) \
    X(curl_easy_cleanup) X(curl_easy_strerror)

struct TLibCurl {
    FW_LIBCURL_FUNCTIONS(FW_LIBRARY_MEMBER)
};

// The functions, loaded (and curl_global_init called) on the first call from any thread; nullptr
// when the library is missing, with the reason in Error when given.
const TLibCurl* LoadLibCurl(std::string* error = nullptr);
