/*
 * Opens libasound once per process, on the first call from any thread, and hands out its function
 * table, either checked with a one-time report or unchecked.
 */
#include "loaders/LibALSA.h"

namespace {

const TLoadedLibrary<TLibALSA>& Loaded() {
    static const TLoadedLibrary<TLibALSA> loaded = [] {
        TLoadedLibrary<TLibALSA> result;
        // FW_LIBRARY_ENTRY takes each slot's address from a variable named table.
        TLibALSA& table = result.Functions;
        result.Error = LoadLibraryFunctions({"libasound.so.2"}, {FW_LIBALSA_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    return loaded;
}

}  // namespace

const TLibALSA* LoadLibALSA(std::string* error) {
    const auto& loaded = Loaded();
    if (loaded.Error.empty()) return &loaded.Functions;
    if (error) *error = loaded.Error;
    ReportMissingLibrary("Sound devices", loaded.Error);
    return nullptr;
}

const TLibALSA& ALSALib() { return Loaded().Functions; }
