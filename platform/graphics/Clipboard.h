// Our stand-in for the clipboard and for the global memory blocks that carry clipboard data. The
// clipboard belongs to this process: what one part of the program puts there, another part (or a
// framework graphic pasting itself) takes back. Formats are numbers; private formats are
// registered by name.
//
// Like the GDI handles, a global memory handle is checked against the table of live blocks, so a
// stale or foreign handle makes a call fail instead of touching freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/Graphics.h"

// ---------------------------------------------------------------------------------------------
// Global memory blocks. Blocks never move, so locking only counts.

using HGLOBAL = THandle;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GMEM_DDESHARE = 0x2000;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of size bytes, all zero; 0 when the memory cannot be had.
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
// The block's bytes; nullptr for a handle that is not a live block or a block of no bytes.
void* GlobalLock(HGLOBAL block);
// True while the block stays locked by earlier GlobalLock calls.
bool GlobalUnlock(HGLOBAL block);
// The size the block was made with; 0 for a handle that is not a live block.
size_t GlobalSize(HGLOBAL block);
// 0 when the block was freed; the handle itself when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL block);

// ---------------------------------------------------------------------------------------------
// The clipboard. Standard formats keep their numbers (CF_BITMAP is in Graphics.h).

constexpr uint16_t CF_TEXT = 1;
constexpr uint16_t CF_PALETTE = 9;

// Registered formats are numbered from 0xC000; a name registered again (in any letter case)
// gets the number it got first. 0 for an empty name or when the numbers run out.
uint16_t RegisterClipboardFormat(const std::string& name);

// Opening fails (false) while the clipboard is open; closing fails when it is not.
bool OpenClipboard(std::nullptr_t window);
bool CloseClipboard();
// Frees everything the clipboard holds; false when the clipboard is not open.
bool EmptyClipboard();
// The clipboard takes the data over: a bitmap handle for CF_BITMAP, a palette handle for
// CF_PALETTE, a global memory block for every other format. Data already held in that format is
// freed. Returns data, or 0 (the caller keeps the data) when the clipboard is not open or data
// is 0.
THandle SetClipboardData(uint16_t format, THandle data);
// The clipboard's data in a format, still owned by the clipboard; 0 when the clipboard is not open
// or holds nothing in that format.
THandle GetClipboardData(uint16_t format);
bool IsClipboardFormatAvailable(uint16_t format);
