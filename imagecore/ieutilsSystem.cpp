/*
 * Wraps operating-system services for the image library: folder creation, temporary names, URL
 * scheme tests, memory blocks, and queries that forward to the widget set or return fixed answers.
 * IEAutoAlloc puts a 16-byte header in front of each block, and its first byte records where the
 * block came from, so IEAutoFree can send it back to free or to IEGlobalFree. Blocks from
 * IEAutoAlloc must be released through IEAutoFree, because the address handed out is offset by the
 * header.
 */
#include "imagecore/ieutilsSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "forms/Controls.h"
#include "forms/WidgetSet.h"
#include "rtl/SysUtils.h"

namespace {

// Requests of 1 MiB or more skip the heap and go straight to zero-filled global memory.
constexpr int64_t GlobalThreshold = 1048576;
// The kind byte sits at the start of a 16-byte header, so the address returned keeps the
// alignment of the block.
constexpr int64_t HeaderSize = 16;
enum : uint8_t { HeapBlock = 0, GlobalBlock = 1 };

// Only ASCII letters are lowered and other bytes pass unchanged, which is enough for the scheme
// prefixes.
std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

}  // namespace

bool IEDirectoryExists(const std::string& path) { return DirectoryExists(path); }

void IEForceDirectories(const std::string& path) {
    if (path.empty()) throw Exception("Cannot Create Directory");
    // A one-character path such as "/" keeps its delimiter so it does not become empty.
    const std::string folder = path.size() > 1 ? ExcludeTrailingPathDelimiter(path) : path;
    // Short paths and existing folders end the recursion.
    if (folder.size() <= 2 || DirectoryExists(folder)) return;
    const std::string parent = ExtractFileDir(folder);
    // Parents are created before the folder itself; parent != folder stops the recursion when
    // ExtractFileDir can go no higher.
    if (!parent.empty() && parent != folder) IEForceDirectories(parent);
    CreateDir(folder);
}

std::string IEMakeTempFileName(const std::string& prefix, const std::string& directory) {
    // One generator per thread, seeded once, so threads share no generator state.
    static thread_local std::mt19937 random{std::random_device{}()};
    // Values stay below 2^31, so "%08X" always gives exactly 8 digits, for example 255 gives
    // "000000FF".
    std::uniform_int_distribution<int32_t> number(0, 2147483646);
    for (;;) {
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%08X", unsigned(number(random)));
        const std::string name = directory + prefix + "-" + hex + ".tmp";
        // The loop has no limit on tries.
        if (!FileExists(name)) return name;
    }
}

int32_t IEURLKind(const std::string& text) {
    const std::string lower = Lower(text.substr(0, 8));
    if (lower.rfind("http://", 0) == 0) return 1;
    if (lower.rfind("https://", 0) == 0) return 2;
    if (lower.rfind("ftp://", 0) == 0) return 3;
    return 0;
}

void* IEGlobalAlloc(int64_t size) {
    if (size < 0) return nullptr;
    // A request of 0 still gets one byte, so a non-null pointer comes back.
    return std::calloc(size_t(std::max<int64_t>(size, 1)), 1);
}

void IEGlobalFree(void*& block) {
    std::free(block);
    block = nullptr;
}

void* IEAutoAlloc(int64_t size) {
    // The upper bound keeps size + HeaderSize from overflowing.
    if (size < 0 || size > INT64_MAX - HeaderSize) return nullptr;
    uint8_t* raw = nullptr;
    uint8_t kind = GlobalBlock;
    // Example: size 100 mallocs 116 bytes with kind HeapBlock and returns raw + 16; if malloc
    // fails, the code falls back to global memory and marks the block GlobalBlock.
    if (size < GlobalThreshold) {
        raw = static_cast<uint8_t*>(std::malloc(size_t(size + HeaderSize)));
        kind = HeapBlock;
    }
    if (raw == nullptr) {
        raw = static_cast<uint8_t*>(IEGlobalAlloc(size + HeaderSize));
        kind = GlobalBlock;
    }
    if (raw == nullptr) return nullptr;
    raw[0] = kind;
    return raw + HeaderSize;
}

void IEAutoFree(void*& block) {
    if (block == nullptr) return;
    // Steps back over the header to the kind byte written by IEAutoAlloc.
    void* raw = static_cast<uint8_t*>(block) - HeaderSize;
    if (*static_cast<uint8_t*>(raw) == GlobalBlock)
        IEGlobalFree(raw);
    else
        std::free(raw);
    block = nullptr;
}

int32_t IEGetWindowsVersion() { return 0; }

bool IEIsRemoteSession() { return false; }

bool IEIsPrimaryButtonDown() {
    const uint32_t buttons = WidgetSet().MouseButtonsDown();
    const bool swapped = WidgetSet().MouseButtonsSwapped();
    return ((buttons & MK_LBUTTON) != 0 && !swapped) || ((buttons & MK_RBUTTON) != 0 && swapped);
}

uintptr_t IEFindWindowHandle(const TComponent* component) {
    // The first windowed control decides: if its handle is not allocated, the result is 0 without
    // looking further up.
    for (const TComponent* current = component; current != nullptr; current = current->Owner()) {
        auto* control = dynamic_cast<const TWinControl*>(current);
        if (control == nullptr) continue;
        if (!control->HandleAllocated()) return 0;
        return reinterpret_cast<uintptr_t>(const_cast<TWinControl*>(control)->Handle());
    }
    return 0;
}

int32_t IELogFontStyleBits(const LOGFONTA* font) {
    if (font == nullptr) return 0;
    // Example: weight 700 with italic gives 3.
    return (font->lfWeight >= 700 ? 1 : 0) | (font->lfItalic ? 2 : 0) | (font->lfUnderline ? 4 : 0) |
           (font->lfStrikeOut ? 8 : 0);
}

bool IECompareGUID(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b) { return a == b; }
