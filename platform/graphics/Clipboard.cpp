// The process clipboard and the global memory blocks, each a table guarded by its own lock.
#include "graphics/Clipboard.h"

#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "rtl/SysUtils.h"

namespace {

// locks counts the GlobalLock calls that GlobalUnlock has not yet undone.
struct TGlobalBlock {
    std::vector<uint8_t> bytes;
    int32_t locks = 0;
};

struct TGlobalMemory {
    std::mutex mutex;
    std::map<HGLOBAL, TGlobalBlock> blocks;
    // Handles are never reused, so a freed handle stays dead.
    HGLOBAL next = 0x10000;
};

TGlobalMemory& Memory() {
    static TGlobalMemory memory;
    return memory;
}

struct TClipboard {
    std::mutex mutex;
    bool open = false;
    // Maps each format to the one handle the clipboard owns for it.
    std::map<uint16_t, THandle> data;
    std::vector<std::string> registeredNames;   // format 0xC000 + i
};

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

constexpr uint16_t kFirstRegisteredFormat = 0xC000;

// The format decides how a handle is released: bitmaps and palettes as GDI objects, and every
// other format as a global memory block.
void FreeClipboardData(uint16_t format, THandle data) {
    if (format == CF_BITMAP)
        DeleteObject(reinterpret_cast<HBITMAP>(data));
    else if (format == CF_PALETTE)
        DeleteObject(reinterpret_cast<HPALETTE>(data));
    else
        GlobalFree(data);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Global memory

HGLOBAL GlobalAlloc(uint32_t, size_t size) {
    TGlobalBlock block;
    try {
        // Blocks are zero-filled whatever flags are passed. A size too large to allocate returns 0
        // instead of throwing.
        block.bytes.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    TGlobalMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    // Handles start at 0x10000 and step by 8, so the first three blocks get 0x10000, 0x10008 and
    // 0x10010. The bytes are allocated before the lock is taken.
    const HGLOBAL handle = memory.next;
    memory.next += 8;
    memory.blocks.emplace(handle, std::move(block));
    return handle;
}

void* GlobalLock(HGLOBAL block) {
    TGlobalMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    auto found = memory.blocks.find(block);
    // A zero-size block is live but has no bytes to lock, so it returns nullptr just as an unknown
    // handle does.
    if (found == memory.blocks.end() || found->second.bytes.empty()) return nullptr;
    ++found->second.locks;
    return found->second.bytes.data();
}

bool GlobalUnlock(HGLOBAL block) {
    TGlobalMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    auto found = memory.blocks.find(block);
    if (found == memory.blocks.end() || found->second.locks == 0) return false;
    // After two locks, the first unlock returns true and the second returns false. Unlocking a
    // block that is not locked also returns false.
    return --found->second.locks > 0;
}

size_t GlobalSize(HGLOBAL block) {
    TGlobalMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    auto found = memory.blocks.find(block);
    return found == memory.blocks.end() ? 0 : found->second.bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL block) {
    TGlobalMemory& memory = Memory();
    std::lock_guard<std::mutex> lock(memory.mutex);
    // Even a locked block is freed. erase returns 1 only for a live handle.
    return memory.blocks.erase(block) == 1 ? 0 : block;
}

// ---------------------------------------------------------------------------------------------
// The clipboard

uint16_t RegisterClipboardFormat(const std::string& name) {
    if (name.empty()) return 0;
    TClipboard& clipboard = Clipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    // Names are compared lower-cased, so "MyFormat" and "myformat" share one number.
    const std::string key = LowerCase(name);
    for (size_t i = 0; i < clipboard.registeredNames.size(); ++i)
        if (clipboard.registeredNames[i] == key) return static_cast<uint16_t>(kFirstRegisteredFormat + i);
    // 0x4000 names fill the numbers 0xC000 through 0xFFFF. Once they are used up, registration
    // returns 0.
    if (clipboard.registeredNames.size() >= 0x10000u - kFirstRegisteredFormat) return 0;
    clipboard.registeredNames.push_back(key);
    // The first name registered gets 0xC000 and the second gets 0xC001.
    return static_cast<uint16_t>(kFirstRegisteredFormat + clipboard.registeredNames.size() - 1);
}

bool OpenClipboard(std::nullptr_t) {
    TClipboard& clipboard = Clipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    // Only one opener at a time. No owner is recorded, so any caller can close, empty or set data
    // once the clipboard is open.
    if (clipboard.open) return false;
    clipboard.open = true;
    return true;
}

bool CloseClipboard() {
    TClipboard& clipboard = Clipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    if (!clipboard.open) return false;
    clipboard.open = false;
    return true;
}

bool EmptyClipboard() {
    TClipboard& clipboard = Clipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    if (!clipboard.open) return false;
    // The memory lock is taken by GlobalFree while the clipboard lock is held. The memory
    // functions never take the clipboard lock, so the order is always clipboard, then memory.
    for (const auto& [format, data] : clipboard.data) FreeClipboardData(format, data);
    clipboard.data.clear();
    return true;
}

THandle SetClipboardData(uint16_t format, THandle data) {
    TClipboard& clipboard = Clipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    if (!clipboard.open || data == 0) return 0;
    auto found = clipboard.data.find(format);
    if (found != clipboard.data.end()) {
        // Setting the handle the clipboard already holds keeps it, instead of freeing the data
        // being stored.
        if (found->second != data) FreeClipboardData(format, found->second);
        found->second = data;
    } else {
        clipboard.data.emplace(format, data);
    }
    return data;
}

THandle GetClipboardData(uint16_t format) {
    TClipboard& clipboard = Clipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    // A closed clipboard yields 0 even when it holds data in that format.
    if (!clipboard.open) return 0;
    auto found = clipboard.data.find(format);
    return found == clipboard.data.end() ? 0 : found->second;
}

bool IsClipboardFormatAvailable(uint16_t format) {
    TClipboard& clipboard = Clipboard();
    std::lock_guard<std::mutex> lock(clipboard.mutex);
    // Unlike GetClipboardData, this answers whether or not the clipboard is open.
    return clipboard.data.count(format) != 0;
}
