/*
 * Loads Little CMS 2 once per process; LoadLibLCMS2 and LCMS2Lib both read the same cached table
 * and error text.
 */
#include "loaders/LibLCMS2.h"

namespace {

const TLoadedLibrary<TLibLCMS2>& LoadedLCMS2() {
    // A function-local static is initialised once even under concurrent first calls, so a failed
    // load is never retried.
    static const TLoadedLibrary<TLibLCMS2> loaded = [] {
        TLoadedLibrary<TLibLCMS2> result;
        TLibLCMS2& table = result.Functions;
        result.Error = LoadLibraryFunctions({"liblcms2.so.2"}, {FW_LIBLCMS2_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    return loaded;
}

}  // namespace

const TLibLCMS2* LoadLibLCMS2(std::string* error) {
    const auto& loaded = LoadedLCMS2();
    if (loaded.Error.empty()) return &loaded.Functions;
    if (error) *error = loaded.Error;
    ReportMissingLibrary("Colour management", loaded.Error);
    return nullptr;
}

const TLibLCMS2& LCMS2Lib() { return LoadedLCMS2().Functions; }
