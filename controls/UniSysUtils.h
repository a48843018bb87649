// UTF-16 system calls and file-name operations: file handles, attributes, folder searches,
// full paths, error texts and string resources, all with UTF-16 names (UTF-8 bytes on disk).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "UniSystem.h"

// ---------------------------------------------------------------------------------------------
// Handles, access, sharing and attributes as the system's calls take them.

using THandle = intptr_t;
constexpr THandle INVALID_HANDLE_VALUE = -1;

constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t FILE_SHARE_READ = 1;
constexpr uint32_t FILE_SHARE_WRITE = 2;
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;    // names starting with '.'
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;    // devices, pipes and sockets
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;    // a plain file with none of the above
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faHidden = 0x02;
constexpr int32_t faSysFile = 0x04;
constexpr int32_t faVolumeID = 0x08;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;
constexpr int32_t faAnyFile = 0x3F;

// Error codes are the system's (errno) values. The end of a folder search reports
// ERROR_NO_MORE_FILES, a search that matches nothing ERROR_FILE_NOT_FOUND.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;    // ENOENT
constexpr uint32_t ERROR_NO_MORE_FILES = 61;    // ENODATA

// The calling thread's last system error, set by the wrappers below when they fail.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// ---------------------------------------------------------------------------------------------
// System wrappers.

// The system's find record of one folder entry.
struct TWin32FindDataW {
    uint32_t dwFileAttributes = 0;
    int64_t ftLastWriteTime = 0;   // seconds since 1970-01-01 UTC
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
    WideString cFileName;
};

// Copies the full path of FileName into Buffer when it fits (with its terminator) and returns
// its length; otherwise returns the size needed (length + 1), leaving an empty text in Buffer.
// FilePart points at the name part in Buffer, or is nullptr.
uint32_t WideGetFullPathName(std::u16string_view fileName, uint32_t bufferLength, char16_t* buffer,
                             char16_t** filePart);
// Access is GENERIC_READ/GENERIC_WRITE; sharing is accepted and not enforced (this platform has
// no mandatory locks); a folder is never opened. INVALID_HANDLE_VALUE and GetLastError on failure.
THandle WideCreateFile(std::u16string_view fileName, uint32_t access, uint32_t share, const void* security,
                       uint32_t disposition, uint32_t flags, THandle templateFile);
bool CloseHandle(THandle handle);
// Patterns use '*' and '?' in the name part only, matched without regard to case as the system
// does; "*.*" matches every name.
THandle WideFindFirstFile(std::u16string_view fileName, TWin32FindDataW& findData);
bool WideFindNextFile(THandle handle, TWin32FindDataW& findData);
bool FindClose(THandle handle);
uint32_t WideGetFileAttributes(std::u16string_view fileName);
// Reads string Id of a module's string table; see TResourceModule. Returns the units copied (the
// string's length without a buffer); 0 when the module or the string is missing.
int WideLoadString(const TResourceModule* instance, uint32_t id, char16_t* buffer, int maxUnits);
bool IsResourceNumber(uintptr_t value);

// ---------------------------------------------------------------------------------------------
// File names ('/' separates folders; positions are 1-based) and files.

size_t WideLastDelimiter(std::u16string_view delimiters, std::u16string_view s);
WideString WideReplaceExt(std::u16string_view fileName, std::u16string_view ext);
WideString WidePathOf(std::u16string_view fileName);   // with its final '/'
WideString WideNameOf(std::u16string_view fileName);
// The full path of any length.
WideString WideExpandName(std::u16string_view fileName);
THandle WideFileCreate(std::u16string_view fileName);
// Mode is the file-mode word: access in bits 0-1 (0 read, 1 write, 2 both), sharing in bits 4-6
// (0x00 to 0x40). Access 3 or sharing above 0x40 fail with EINVAL.
THandle WideFileOpen(std::u16string_view fileName, uint16_t mode);
int32_t WideFileAttributes(std::u16string_view fileName);   // -1 when missing
bool WideIsDirectory(std::u16string_view path);
bool WideIsFile(std::u16string_view fileName);

struct TWideSearchRec {
    int32_t Time = 0;          // DOS date (high word) and time (low word), local time
    int64_t Size = 0;
    int32_t Attr = 0;
    WideString Name;
    int32_t ExcludeAttr = 0;
    THandle FindHandle = INVALID_HANDLE_VALUE;
    TWin32FindDataW FindData;
};

// 0 with the first or next entry in Rec, or a system error code (ERROR_NO_MORE_FILES at the end).
uint32_t WideFindStart(std::u16string_view path, int32_t attr, TWideSearchRec& rec);
uint32_t WideFindContinue(TWideSearchRec& rec);
void WideFindEnd(TWideSearchRec& rec);

WideString WideSysErrorText(uint32_t code);
WideString WideModuleErrorText(std::u16string_view moduleName, const TResourceModule* module, uint32_t code);
// Value when it is not 0; otherwise raises EOSError for the thread's last system error.
int64_t CheckNonZero(int64_t value);
