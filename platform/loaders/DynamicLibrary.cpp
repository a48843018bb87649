#include "loaders/DynamicLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

std::string LoadLibraryFunctions(std::initializer_list<const char*> libraries,
                                 const std::vector<TLibraryFunction>& functions) {
    // dlerror's text is per thread but dlopen's state is not: one loader at a time.
    static std::mutex loading;
    std::lock_guard<std::mutex> lock(loading);
    std::vector<void*> handles;
    for (const char* library : libraries) {
        // RTLD_LOCAL: the symbols stay out of the process's global scope, so a library opened
        // later cannot bind to them by accident.
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            return std::string(library) + " cannot be loaded" + (reason ? std::string(" (") + reason + ")" : "");
        }
        handles.push_back(handle);
    }
    for (const TLibraryFunction& function : functions) {
        void* address = nullptr;
        for (void* handle : handles) {
            dlerror();
            address = dlsym(handle, function.Name);
            if (address != nullptr) break;
        }
        if (address == nullptr) {
            std::string names;
            for (const char* library : libraries) names += std::string(names.empty() ? "" : ", ") + library;
            return std::string("the function ") + function.Name + " is missing from " + names;
        }
        // POSIX makes object and function pointers the same size, so that dlsym's result can
        // be stored as a function pointer.
        static_assert(sizeof(void (*)()) == sizeof(void*));
        std::memcpy(function.Slot, &address, sizeof address);
    }
    return {};
}

void ReportMissingLibrary(const char* feature, const std::string& reason) {
    static std::mutex guard;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(guard);
    if (!reported.insert(feature).second) return;
    std::fprintf(stderr, "%s is not available: %s\n", feature, reason.c_str());
}
