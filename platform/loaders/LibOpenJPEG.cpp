/*
 * Loads OpenJPEG once per process; LoadLibOpenJPEG and OpenJPEGLib both read the same cached table
 * and error text.
 */
#include "loaders/LibOpenJPEG.h"

namespace {

const TLoadedLibrary<TLibOpenJPEG>& Loaded() {
    // Built once even under concurrent first calls; a failure stays a failure for the rest of the
    // run.
    static const TLoadedLibrary<TLibOpenJPEG> loaded = [] {
        TLoadedLibrary<TLibOpenJPEG> result;
        TLibOpenJPEG& table = result.Functions;
        result.Error = LoadLibraryFunctions({"libopenjp2.so.7"}, {FW_LIBOPENJPEG_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    return loaded;
}

}  // namespace

const TLibOpenJPEG* LoadLibOpenJPEG(std::string* error) {
    const auto& loaded = Loaded();
    if (loaded.Error.empty()) return &loaded.Functions;
    if (error) *error = loaded.Error;
    ReportMissingLibrary("JPEG 2000", loaded.Error);
    return nullptr;
}

// Skips the error check, so its table is only usable after LoadLibOpenJPEG returned non-null.
const TLibOpenJPEG& OpenJPEGLib() { return Loaded().Functions; }
