/*
 * Loads SANE once per process; LoadLibSane and SaneLib share the cached table and its error text.
 */
#include "loaders/LibSane.h"

namespace {

const TLoadedLibrary<TLibSane>& Loaded() {
    static const TLoadedLibrary<TLibSane> loaded = [] {
        TLoadedLibrary<TLibSane> result;
        TLibSane& table = result.Functions;
        result.Error = LoadLibraryFunctions({"libsane.so.1"}, {FW_LIBSANE_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    return loaded;
}

}  // namespace

const TLibSane* LoadLibSane(std::string* error) {
    const auto& loaded = Loaded();
    if (loaded.Error.empty()) return &loaded.Functions;
    if (error) *error = loaded.Error;
    // Runs on every failed call, but a repeat for the same feature prints nothing more, so
    // scanners are reported missing once.
    ReportMissingLibrary("Scanners", loaded.Error);
    return nullptr;
}

const TLibSane& SaneLib() { return Loaded().Functions; }
