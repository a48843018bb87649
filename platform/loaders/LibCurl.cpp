/*
 * Opens libcurl once per process and runs the library's global initialisation in the same one-time
 * initialiser, so that the table is handed out only when both succeeded; a failure is reported
 * once under its feature.
 */
#include "loaders/LibCurl.h"

const TLibCurl* LoadLibCurl(std::string* error) {
    static const TLoadedLibrary<TLibCurl> loaded = [] {
        TLoadedLibrary<TLibCurl> result;
        TLibCurl& table = result.Functions;
        result.Error = LoadLibraryFunctions({"libcurl.so.4"}, {FW_LIBCURL_FUNCTIONS(FW_LIBRARY_ENTRY)});
        // The library's one-time set-up, which is not thread-safe, runs here under the static's guard.
        if (result.Error.empty() && table.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            result.Error = "libcurl.so.4 cannot be initialised";
        return result;
    }();
    if (loaded.Error.empty()) return &loaded.Functions;
    if (error) *error = loaded.Error;
    ReportMissingLibrary("Loading from addresses", loaded.Error);
    return nullptr;
}
