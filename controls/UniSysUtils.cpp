// UTF-16 wrappers of the system's file calls, file-name operations and error texts.
#include "UniSysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Error codes and errno values share one space, so lastError can hold either kind; running out of
// entries reads as ENODATA.
static_assert(ERROR_FILE_NOT_FOUND == ENOENT && ERROR_NO_MORE_FILES == ENODATA);

namespace {

// Each thread keeps its own last error. The wrappers below set it on failure and leave it as it is
// on success.
thread_local uint32_t lastError = 0;

void SetLastErrorFromErrno() { lastError = static_cast<uint32_t>(errno); }

// Attributes of a folder entry from its status and name.
uint32_t AttributesOf(const struct stat& info, std::string_view name) {
    // A non-directory that is not a regular file counts as system, and an owner without write
    // permission makes the entry read-only. A name starting with '.' is hidden, except "." and
    // "..". An entry with no flag at all gets FILE_ATTRIBUTE_NORMAL.
    uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(info.st_mode))
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Matches a name against a pattern of '*' and '?', ignoring case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
    // Units are compared exactly, so the caller upper-cases both sides. On a mismatch after a '*',
    // the star is retried one unit further on: "*.TXT" against "A.TXT" first fails at 'A', then
    // matches from index 1.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// An open folder search: the folder, the upper-cased pattern and the directory stream.
struct TFindState {
    std::string folder;
    WideString pattern;
    DIR* dir = nullptr;
    // Destroying the state closes its stream, so removing it from the table ends the search.
    ~TFindState() {
        if (dir) ::closedir(dir);
    }
};

// The open searches, by handle. Handles start high so they never look like a file descriptor.
class TFindTable {
public:
    THandle Add(std::unique_ptr<TFindState> state) {
        std::lock_guard lock(mutex_);
        // Handles only grow, so the handle of a closed search is not handed out again.
        const THandle handle = next_++;
        states_[handle] = std::move(state);
        return handle;
    }
    TFindState* Find(THandle handle) {
        std::lock_guard lock(mutex_);
        auto it = states_.find(handle);
        return it == states_.end() ? nullptr : it->second.get();
    }
    bool Remove(THandle handle) {
        std::lock_guard lock(mutex_);
        return states_.erase(handle) > 0;
    }

private:
    std::mutex mutex_;
    std::map<THandle, std::unique_ptr<TFindState>> states_;
    THandle next_ = 0x40000000;
};

TFindTable& FindTable() {
    // Built on first use and shared by all threads under its mutex.
    static TFindTable table;
    return table;
}

// Reads entries until one matches the search's pattern.
bool ReadMatchingEntry(TFindState& state, TWin32FindDataW& findData) {
    for (;;) {
        // errno is cleared first so that a null from readdir can tell the end from a read error.
        errno = 0;
        const dirent* entry = ::readdir(state.dir);
        if (!entry) {
            lastError = errno ? static_cast<uint32_t>(errno) : ERROR_NO_MORE_FILES;
            return false;
        }
        const std::string name = entry->d_name;
        const WideString wideName = Utf8ToWide(name);
        // The pattern is already upper-case; "." and ".." are listed too when they match.
        if (!WildcardMatch(state.pattern, WideUpperCase(wideName))) continue;
        struct stat info {};
        // stat follows links; lstat catches a link whose target is gone.
        if (::stat((state.folder + name).c_str(), &info) != 0 && ::lstat((state.folder + name).c_str(), &info) != 0)
            continue;   // vanished since it was listed
        findData = TWin32FindDataW{};
        findData.dwFileAttributes = AttributesOf(info, name);
        // The write time is stored as seconds since the epoch, which DosDateTime later converts.
        findData.ftLastWriteTime = static_cast<int64_t>(info.st_mtime);
        // The 64-bit size is split into high and low halves, which FillSearchRec joins again.
        findData.nFileSizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(info.st_size) >> 32);
        findData.nFileSizeLow = static_cast<uint32_t>(static_cast<uint64_t>(info.st_size) & 0xFFFFFFFFu);
        findData.cFileName = wideName;
        return true;
    }
}

int32_t DosDateTime(int64_t unixTime) {
    const time_t seconds = static_cast<time_t>(unixTime);
    struct tm local {};
    // A time that localtime_r cannot convert gives 0.
    if (!::localtime_r(&seconds, &local)) return 0;
    const int year = local.tm_year + 1900;
    if (year < 1980) return (1 << 21) | (1 << 16);   // 1980-01-01, the earliest DOS date
    if (year > 2107) return static_cast<int32_t>(0xFF9FBF7Du);   // 2107-12-31 23:59:58
    // The date takes the upper 16 bits and the time, in two-second steps, the lower ones.
    // 2000-03-15 10:20:31 gives a date of (20<<9)|(3<<5)|15 = 10351 and a time of
    // (10<<11)|(20<<5)|15 = 21135.
    const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const uint32_t time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return static_cast<int32_t>((date << 16) | time);
}

void FillSearchRec(TWideSearchRec& rec) {
    rec.Time = DosDateTime(rec.FindData.ftLastWriteTime);
    rec.Size = static_cast<int64_t>((static_cast<uint64_t>(rec.FindData.nFileSizeHigh) << 32) | rec.FindData.nFileSizeLow);
    rec.Attr = static_cast<int32_t>(rec.FindData.dwFileAttributes);
    rec.Name = rec.FindData.cFileName;
}

// Skips the entries whose attributes are excluded; false (with the last error) at the end.
bool SkipExcluded(TWideSearchRec& rec) {
    // Loops while any excluded bit is set on the current entry.
    while (static_cast<uint32_t>(rec.ExcludeAttr) & rec.FindData.dwFileAttributes)
        if (!WideFindNextFile(rec.FindHandle, rec.FindData)) return false;
    return true;
}

}  // namespace

uint32_t GetLastError() { return lastError; }
void SetLastError(uint32_t code) { lastError = code; }

// ---------------------------------------------------------------------------------------------
// System wrappers

uint32_t WideGetFullPathName(std::u16string_view fileName, uint32_t bufferLength, char16_t* buffer,
                             char16_t** filePart) {
    if (filePart) *filePart = nullptr;
    if (fileName.empty()) {
        lastError = EINVAL;
        return 0;
    }
    const WideString full = Utf8ToWide(ExpandFileName(WideToUtf8(fileName)));
    // On success this returns the length without the terminator. When the buffer is too small, it
    // returns the size needed including the terminator and leaves the buffer empty. "/a/b.txt"
    // with a length of 8 returns 9; with 9 it copies and returns 8.
    if (full.size() >= bufferLength) {
        if (bufferLength > 0 && buffer) buffer[0] = 0;
        return static_cast<uint32_t>(full.size() + 1);
    }
    WideBufPCopy(buffer, full);
    // npos plus one wraps to 0, so without a '/' the name starts at 0. A path ending in '/' leaves
    // filePart null.
    const size_t nameStart = full.rfind(u'/') + 1;
    if (filePart && nameStart < full.size()) *filePart = buffer + nameStart;
    return static_cast<uint32_t>(full.size());
}

THandle WideCreateFile(std::u16string_view fileName, uint32_t access, uint32_t share, const void* security,
                       uint32_t disposition, uint32_t flags, THandle templateFile) {
    (void)share;
    (void)security;
    (void)flags;
    (void)templateFile;
    // The share mode, security, flags and template are ignored. Access picks the open mode and
    // disposition picks the creation flags; an unknown disposition fails with EINVAL.
    const bool canRead = access & GENERIC_READ, canWrite = access & GENERIC_WRITE;
    int openFlags = canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW: openFlags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: openFlags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: openFlags |= O_CREAT; break;
        case TRUNCATE_EXISTING: openFlags |= O_TRUNC; break;
        default: lastError = EINVAL; return INVALID_HANDLE_VALUE;
    }
    const std::string name = WideToUtf8(fileName);
    // New files get 0666, reduced by the process umask.
    const int fd = ::open(name.c_str(), openFlags | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    // open can succeed on a directory, so the descriptor is closed again and the call refused with
    // EISDIR.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        lastError = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    return fd;
}

bool CloseHandle(THandle handle) {
    // Handles outside the int range are refused, and any failure reports EBADF whatever close set.
    if (handle < 0 || handle > INT32_MAX || ::close(static_cast<int>(handle)) != 0) {
        lastError = EBADF;
        return false;
    }
    return true;
}

THandle WideFindFirstFile(std::u16string_view fileName, TWin32FindDataW& findData) {
    auto state = std::make_unique<TFindState>();
    state->folder = WideToUtf8(WidePathOf(fileName));
    state->pattern = WideUpperCase(WideNameOf(fileName));
    // "*.*" becomes "*" so that names without a dot also match.
    if (state->pattern == u"*.*") state->pattern = u"*";
    // An empty pattern, as for a path ending in '/', finds nothing.
    if (state->pattern.empty()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // folder keeps its trailing '/', so folder + name forms each entry's path; an empty folder
    // means the current one.
    state->dir = ::opendir(state->folder.empty() ? "." : state->folder.c_str());
    if (!state->dir) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    // The search is registered only once a first entry matches. Otherwise the state and its stream
    // are destroyed here.
    if (!ReadMatchingEntry(*state, findData)) {
        if (lastError == ERROR_NO_MORE_FILES) lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return FindTable().Add(std::move(state));
}

bool WideFindNextFile(THandle handle, TWin32FindDataW& findData) {
    TFindState* state = FindTable().Find(handle);
    if (!state) {
        lastError = EBADF;
        return false;
    }
    return ReadMatchingEntry(*state, findData);
}

bool FindClose(THandle handle) {
    if (FindTable().Remove(handle)) return true;
    lastError = EBADF;
    return false;
}

uint32_t WideGetFileAttributes(std::u16string_view fileName) {
    const std::string name = WideToUtf8(fileName);
    struct stat info {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0) {
        // An empty name gets ENOENT by way of errno.
        if (name.empty()) errno = ENOENT;
        SetLastErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string_view entryName(name);
    while (entryName.size() > 1 && entryName.back() == '/') entryName.remove_suffix(1);
    const size_t slash = entryName.rfind('/');
    if (slash != std::string_view::npos) entryName.remove_prefix(slash + 1);
    return AttributesOf(info, entryName);
}

int WideLoadString(const TResourceModule* instance, uint32_t id, char16_t* buffer, int maxUnits) {
    // An id whose upper 16 bits are all set is negated, so 0xFFFFFFFB becomes 5.
    if ((id >> 16) == 0xFFFF) id = static_cast<uint32_t>(-static_cast<int32_t>(id));
    // Strings live in blocks of sixteen: block (id >> 4) + 1, index id & 15. Each string is a
    // length unit followed by its units. Id 35 is the fourth string of block 3.
    const std::u16string* block = instance ? instance->FindStringBlock(static_cast<uint16_t>((id >> 4) + 1)) : nullptr;
    if (!block) {
        lastError = ERROR_FILE_NOT_FOUND;
        return 0;
    }
    // Skip the counted strings before this one; a block cut short holds no more strings.
    size_t pos = 0;
    for (uint32_t k = 0; k < (id & 15); ++k) {
        if (pos >= block->size()) return 0;
        pos += 1 + (*block)[pos];
    }
    if (pos >= block->size()) return 0;
    // pos is inside the block here, so this cannot underflow; the length is clamped to the units
    // left.
    const size_t available = block->size() - pos - 1;
    const int length = static_cast<int>(std::min<size_t>((*block)[pos], available));
    // Without a buffer, the length is only reported.
    if (!buffer || maxUnits <= 0) return length;
    // One unit is kept for the terminator: a length of 10 into maxUnits 4 copies 3.
    const int copied = std::min(maxUnits - 1, length);
    WideBufMove(buffer, block->data() + pos + 1, static_cast<size_t>(copied));
    buffer[copied] = 0;
    return copied;
}

// Values below 65536 count as numbers.
bool IsResourceNumber(uintptr_t value) { return (value >> 16) == 0; }

// ---------------------------------------------------------------------------------------------
// File names and files

size_t WideLastDelimiter(std::u16string_view delimiters, std::u16string_view s) {
    // Returns the position just after the last delimiter, or 0 when there is none; zero units
    // never match. "dir/a.txt" with "./" gives 6.
    for (size_t i = s.size(); i > 0; --i) {
        const char16_t unit = s[i - 1];
        if (unit != 0 && delimiters.find(unit) != std::u16string_view::npos) return i;
    }
    return 0;
}

WideString WideReplaceExt(std::u16string_view fileName, std::u16string_view ext) {
    const size_t i = WideLastDelimiter(u"./", fileName);
    // When the last delimiter is '/' or missing there is no extension, so ext is appended. "a.b/c"
    // with ".x" gives "a.b/c.x", and "c.txt" gives "c.x".
    if (i == 0 || fileName[i - 1] != u'.') return WideString(fileName) + WideString(ext);
    return WideString(fileName.substr(0, i - 1)) + WideString(ext);
}

WideString WidePathOf(std::u16string_view fileName) {
    // The path keeps its trailing '/'; WideNameOf returns the rest.
    return WideString(fileName.substr(0, WideLastDelimiter(u"/", fileName)));
}

WideString WideNameOf(std::u16string_view fileName) {
    return WideString(fileName.substr(WideLastDelimiter(u"/", fileName)));
}

// A first try with the usual 260 units, then one with the size the system asked for, so that
// long paths come back whole.
WideString WideExpandName(std::u16string_view fileName) {
    uint32_t size = 260;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::u16string buffer(size, u'\0');
        char16_t* filePart = nullptr;
        const uint32_t length = WideGetFullPathName(fileName, size, buffer.data(), &filePart);
        if (length == 0) return {};
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        // The returned size includes the terminator, so the next buffer is big enough for the same
        // path.
        size = length;
    }
    return {};
}

THandle WideFileCreate(std::u16string_view fileName) {
    return WideCreateFile(fileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          0);
}

THandle WideFileOpen(std::u16string_view fileName, uint16_t mode) {
    static constexpr uint32_t kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static constexpr uint32_t kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // The low two bits pick access (0 read, 1 write, 2 both), and bits 4 to 7 pick a share mode
    // that WideCreateFile does not use. Access 3 or a share above 4 fails with EINVAL.
    const unsigned access = mode & 3, share = (mode & 0xF0) >> 4;
    if (access > 2 || share > 4) {
        lastError = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    return WideCreateFile(fileName, kAccess[access], kShare[share], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
}

int32_t WideFileAttributes(std::u16string_view fileName) {
    return static_cast<int32_t>(WideGetFileAttributes(fileName));
}

bool WideIsDirectory(std::u16string_view path) {
    const uint32_t attributes = WideGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WideIsFile(std::u16string_view fileName) {
    TWin32FindDataW findData;
    // Because this goes through a search, wildcards in the name match too; the result reflects the
    // first matching entry.
    const THandle handle = WideFindFirstFile(fileName, findData);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FindClose(handle);
    return (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

uint32_t WideFindStart(std::u16string_view path, int32_t attr, TWideSearchRec& rec) {
    // Hidden, system, volume and directory entries are skipped unless attr asks for them; other
    // entries always come.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    rec.FindHandle = WideFindFirstFile(path, rec.FindData);
    if (rec.FindHandle == INVALID_HANDLE_VALUE) return GetLastError();
    // When every entry is excluded, the search is closed and its error returned.
    if (!SkipExcluded(rec)) {
        const uint32_t code = GetLastError();
        WideFindEnd(rec);
        return code;
    }
    FillSearchRec(rec);
    return 0;
}

uint32_t WideFindContinue(TWideSearchRec& rec) {
    // Returns 0 on success, or the last error, which is ERROR_NO_MORE_FILES once the entries run
    // out.
    if (!WideFindNextFile(rec.FindHandle, rec.FindData) || !SkipExcluded(rec)) return GetLastError();
    FillSearchRec(rec);
    return 0;
}

void WideFindEnd(TWideSearchRec& rec) {
    // Resetting the handle makes a second call harmless.
    if (rec.FindHandle != INVALID_HANDLE_VALUE) {
        FindClose(rec.FindHandle);
        rec.FindHandle = INVALID_HANDLE_VALUE;
    }
}

WideString WideSysErrorText(uint32_t code) { return WideModuleErrorText(u"system", nullptr, code); }

WideString WideModuleErrorText(std::u16string_view moduleName, const TResourceModule* module, uint32_t code) {
    WideString text;
    if (module) {
        if (const WideString* message = module->FindMessage(code)) text = *message;
    } else if (code <= static_cast<uint32_t>(INT32_MAX)) {
        // With no module, codes within int range are looked up as errno descriptions.
        if (const char* description = ::strerrordesc_np(static_cast<int>(code))) text = Utf8ToWide(description);
    }
    text = WideTrim(text);
    // Missing or blank text becomes a message naming the code and the module.
    if (text.empty()) return WideFormat(u"Unspecified error (%d) from %s.", code, WideString(moduleName));
    return text;
}

int64_t CheckNonZero(int64_t value) {
    if (value != 0) return value;
    const uint32_t code = GetLastError();
    // A zero value with no recorded error gets a generic message; otherwise the message includes
    // the code and its system text.
    if (code == 0) throw EOSError("A call to an OS function failed");
    throw EOSError(Format("System Error.  Code: %d.\r\n%s", code, WideToUtf8(WideSysErrorText(code))));
}
