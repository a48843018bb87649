// Libraries that few paths need (video, sound, capture devices, scanners, URL loading, JPEG 2000,
// colour management) are opened when first used instead of being linked, so that a process starts
// without loading them and a missing one disables only its own feature. Each family has a table of
// function pointers (LibAV.h, LibALSA.h, ...) filled here from the versioned library names that the
// installed headers were made for.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// One function of a table: its name in the library and the function pointer that receives it.
struct TLibraryFunction {
    const char* Name;
    void* Slot;   // the address of a function pointer member of the table
};

// Opens the libraries in order and looks every function up in them. Returns an empty text when
// all are there; otherwise the first library that cannot be opened or function that is missing,
// with the loader's reason. Opened libraries stay loaded for the life of the process.
std::string LoadLibraryFunctions(std::initializer_list<const char*> libraries,
                                 const std::vector<TLibraryFunction>& functions);

// A family's table as loaded: the functions, or the reason they are not there.
template <class TFunctions>
struct TLoadedLibrary {
    TFunctions Functions{};
    std::string Error;   // empty when loaded
};

// Writes "<feature> is not available: <reason>" to the standard error, once per feature and
// process, so that a missing library is named where the calling path has no error text of its own.
void ReportMissingLibrary(const char* feature, const std::string& reason);

// Table members and lookup entries from one list of function names:
//   #define MY_FUNCTIONS(X) X(first_function) X(second_function)
//   struct TMine { MY_FUNCTIONS(FW_LIBRARY_MEMBER) };
//   LoadLibraryFunctions({"libmine.so.1"}, {MY_FUNCTIONS(FW_LIBRARY_ENTRY)})   // with a TMine named table
#define FW_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define FW_LIBRARY_ENTRY(name) TLibraryFunction{#name, &table.name},
