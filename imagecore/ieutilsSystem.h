// Operating-system services the image library wraps: folders and temporary names, memory blocks
// from the heap or from zero-filled "global" memory, URL schemes, font-style bits, GUIDs and the
// system queries (which report "absent" where this platform has no counterpart).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "graphics/Fonts.h"

class TComponent;

bool IEDirectoryExists(const std::string& path);
// Creates the folder and its missing parents; an empty path raises Exception("Cannot Create
// Directory"). A trailing '/' is ignored; paths of 2 characters or fewer are left alone. A failed
// creation of the folder itself is not reported.
void IEForceDirectories(const std::string& path);
// directory + prefix + "-" + 8 upper-case hex digits of a random number + ".tmp", drawn again
// until no file of that name exists.
std::string IEMakeTempFileName(const std::string& prefix, const std::string& directory);
// 1 for "http://", 2 for "https://", 3 for "ftp://" (any letter case) at the start, else 0.
int32_t IEURLKind(const std::string& text);

// A zero-filled block (nullptr when refused); IEGlobalFree frees it and clears the pointer.
void* IEGlobalAlloc(int64_t size);
void IEGlobalFree(void*& block);
// A block with a kind byte in front of the address returned: below 1 MiB from the heap (kind 0,
// zero-filled global memory when the heap refuses), from 1 MiB zero-filled global memory (kind
// 1); nullptr when neither can be had. IEAutoFree releases either kind and clears the pointer.
void* IEAutoAlloc(int64_t size);
void IEAutoFree(void*& block);

// Windows version code of the system; 0 here (no such system).
int32_t IEGetWindowsVersion();
// No remote-desktop sessions here.
bool IEIsRemoteSession();
// The primary mouse button is down: the left one, or the right one while the buttons are swapped
// (the window system's button state; false when it cannot tell).
bool IEIsPrimaryButtonDown();
// The window handle of the first windowed control met from the component up through its owners,
// or 0 when there is none or its window is not made yet.
uintptr_t IEFindWindowHandle(const TComponent* component);
// Bits of a font: 1 bold (weight 700 and more), 2 italic, 4 underline, 8 strike-out; 0 for none.
int32_t IELogFontStyleBits(const LOGFONTA* font);
bool IECompareGUID(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b);
