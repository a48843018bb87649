// Bottom layer of the Unicode control set: UTF-16 text to and from 8-bit code pages (with the
// set's own UTF-7 codec), locale code pages, resource strings, null-terminated UTF-16 buffers and
// the set's two exception classes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "rtl/SysUtils.h"

// Bad input data (an invalid UTF-7 text, for example).
FW_DECLARE_EXCEPTION(EUniGeneralError, Exception)
// A failure of the set itself (a conversion buffer too small, a broken internal invariant).
FW_DECLARE_EXCEPTION(EUniInternalError, Exception)

inline constexpr const char* SInvalidUtf7 = "Invalid UTF7";
inline constexpr const char* SBufferOverflow = "Buffer overflow";

// The thread's ANSI code page, as the system names it.
constexpr unsigned CP_THREAD_ACP = 3;

// The code page used when a caller asks for code page 0. Set at start-up; on this platform the
// system is always of the UTF-16 family, so it is CP_THREAD_ACP.
extern int32_t SystemCodePage;

// The system's ANSI code page (GetACP): UTF-8 on this platform.
unsigned GetACP();

// Conversions between UTF-16 and 8-bit text. Code page 0 and CP_THREAD_ACP are the system ANSI
// code page (UTF-8), 65000 is UTF-7 and 65001 UTF-8. These Windows code pages convert through
// iconv: 1250 to 1258, 874, 932, 936, 949, 950, 1361, the DOS pages 437, 737, 775, 850, 852, 855,
// 857, 860 to 866 and 869, 20127 (ASCII), 20866 and 21866 (KOI8), 28591 to 28599, 28603 and 28605
// (ISO 8859), 20932 and 51932 (EUC-JP), 51949 (EUC-KR) and 54936 (GB 18030). Characters a code
// page cannot hold become '?', bytes that do not decode become U+FFFD: these conversions never
// raise. A code page not in the list is treated as the system ANSI code page.
std::string WideToAnsiCP(std::u16string_view text, unsigned codePage);
WideString AnsiToWideCP(std::string_view text, unsigned codePage);
// True when the code page can be converted here.
bool IsCodePageSupported(unsigned codePage);

// The set's UTF-7 codec (RFC 2152, optional direct characters allowed, the closing '-' written
// only where the next character needs it). Utf7ToWide raises EUniGeneralError "Invalid UTF7".
std::string WideToUtf7(std::u16string_view text);
WideString Utf7ToWide(std::string_view text);

std::string WideToUtf8(std::u16string_view text);
WideString Utf8ToWide(std::string_view text);

// Locale identifiers: primary language in bits 0 to 9, sub-language in bits 10 to 15.
using LCID = uint32_t;
constexpr LCID MakeLangId(unsigned primary, unsigned sub) { return (sub << 10) | primary; }
// The user's default locale, from the process's locale settings (LC_ALL, LC_CTYPE, LANG);
// English (United States) when none is set.
LCID GetUserDefaultLCID();
LCID GetThreadLocale();
// The default ANSI code page of a locale; 0 for locales that have only Unicode text, GetACP()
// for a locale the system does not know.
unsigned LocaleAnsiCodePage(LCID locale);
// The ANSI code page of the keyboard's language: the user's default locale here.
unsigned KeyboardAnsiCodePage();
// A key message's character code as a UTF-16 unit: codes of 256 and above are units already;
// lower ones are a byte of the keyboard's code page. A byte that does not convert alone (a lead
// byte of a double-byte code page) gives U+FFFD. With a UTF-8 keyboard code page the code is the
// character itself, as this platform's key messages carry Unicode characters.
char16_t CharCodeToWide(uint16_t code);

// The locale comparison (CompareStringW): 1 less, 2 equal, 3 greater. One collation serves every
// locale here: symbols sort before digits and digits before letters; letters compare without
// case first and, with equal letters, lower case sorts before upper case unless NORM_IGNORECASE
// makes them equal.
constexpr uint32_t NORM_IGNORECASE = 1;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;
int CompareStringW(LCID locale, uint32_t flags, std::u16string_view a, std::u16string_view b);

// UTF-16 text as bytes in either order, and back (a final odd byte is ignored).
std::string WideToUtf16Bytes(std::u16string_view text, bool bigEndian = false);
WideString Utf16BytesToWide(std::string_view bytes, bool bigEndian = false);

// Swaps the bytes of every unit up to the terminator, in place.
void SwapWideByteOrder(char16_t* text);

// ---------------------------------------------------------------------------------------------
// Resources. A module carries its string table (string ids grouped in blocks of 16 counted
// strings, as the system lays them out) and its message table.

class TResourceModule {
public:
    void AddString(uint16_t id, std::u16string_view text);
    void AddMessage(uint32_t code, std::u16string_view text) { messages_[code] = WideString(text); }
    // The RT_STRING block of the given name (block number + 1), or nullptr: 16 entries, each a
    // 16-bit length followed by that many units.
    const std::u16string* FindStringBlock(uint16_t name) const;
    const WideString* FindMessage(uint32_t code) const;

private:
    std::map<uint16_t, std::u16string> blocks_;
    std::map<uint32_t, WideString> messages_;
};

// A resource string: a string-table id of a module (below 65536) or the address of a
// null-terminated 8-bit string.
struct TResStringRec {
    const TResourceModule* Module = nullptr;
    uintptr_t Identifier = 0;
};

WideString LoadWideResString(const TResStringRec* record);

// ---------------------------------------------------------------------------------------------
// Null-terminated UTF-16 buffers. WideBufAlloc keeps the total byte count (2N + 4) in a 4-byte
// header before the address it returns; WideBufFree releases such a buffer.

char16_t* WideBufAlloc(uint32_t units);
void WideBufFree(char16_t* buffer);
char16_t* WideBufMove(char16_t* dest, const char16_t* source, size_t units);
char16_t* WideBufNew(const char16_t* text);
size_t WideBufLen(const char16_t* text);
char16_t* WideBufEnd(char16_t* text);
char16_t* WideBufLCopy(char16_t* dest, const char16_t* source, size_t maxUnits);
char16_t* WideBufPCopy(char16_t* dest, std::u16string_view text);
char16_t* WideBufScan(char16_t* text, char16_t unit);

// Platform flags: the system is of the UTF-16 ("NT") family, version 5.1 or later.
extern const bool PlatformIsUnicode;
extern const bool PlatformIsXPOrLater;
