// What the app's fuzz targets share: a private folder that stands for the user's configuration and
// data folders and the program's folder for as long as the process runs, the input written into it
// as the file under test, and message boxes answered without a screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "forms/Dialogs.h"
#include "rtl/SysUtils.h"

// The text engine's fontconfig keeps the configuration it loads on first use until the process
// ends, on purpose; the leak checker is told so, as in the tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace appfuzz {

inline std::filesystem::path& Root() {
    static std::filesystem::path root;
    return root;
}

inline void RemoveRoot() {
    std::error_code ignored;
    if (!Root().empty()) std::filesystem::remove_all(Root(), ignored);
}

// Message boxes are counted and answered as a closed box would be.
struct TQuietDialogs : IDialogProvider {
    int Boxes = 0;
    bool ChooseFiles(const TFileDialogRequest&, std::vector<WideString>&, int&) override { return false; }
    bool ChooseFolder(const WideString&, const WideString&, WideString&) override { return false; }
    bool ChooseColor(TColor&, std::vector<TColor>&, bool) override { return false; }
    int MessageBox(const WideString&, const WideString&, uint32_t Flags) override {
        ++Boxes;
        return (Flags & 0xF) == MB_YESNO ? IDNO : (Flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
    }
};

// Makes the private folder (with "config", "data" and "program/languages" in it) and points the
// process at it; returns the dialogs, which stay installed.
inline TQuietDialogs& Prepare() {
    std::string pattern = GetTempDir() + "app-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    Root() = pattern;
    std::atexit(RemoveRoot);
    for (const char* folder : {"config", "data", "program/languages"}) std::filesystem::create_directories(Root() / folder);
    setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Root() / "data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SetExeFolderOverride((Root() / "program").string());
    auto dialogs = std::make_unique<TQuietDialogs>();
    TQuietDialogs& kept = *dialogs;
    SetDialogProvider(std::move(dialogs));
    return kept;
}

inline void WriteBytes(const std::filesystem::path& Path, const uint8_t* Data, size_t Size) {
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream file(Path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& Path) {
    std::ifstream file(Path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

[[noreturn]] inline void Finding(const std::string& What) {
    std::fprintf(stderr, "app fuzz: %s\n", What.c_str());
    std::abort();
}

}  // namespace appfuzz
