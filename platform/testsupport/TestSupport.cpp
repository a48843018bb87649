/*
 * Carries out the helpers declared in TestSupport.h with the standard library and POSIX calls, so
 * tests check the framework's streams with code that does not go through them. Objects that change
 * process state (a temporary folder, an environment variable, the file-size limit and the SIGXFSZ
 * handler) record the old state in their constructors and restore it in destructors that ignore
 * errors. Shell commands run through popen, with standard error merged into the captured output.
 */
#include "testsupport/TestSupport.h"

#include "rtl/Classes.h"

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The files tests save are thrown away, so their saves skip the flushes to the disk, which would
// cost the test run a disk round trip a file. The saves' flushes are tested with the system's own
// calls (FileSaveTest), which put them back for their cases.
int NoFlush(int) { return 0; }
// Runs during static initialization, before main, so every test in the binary starts with the
// flushing calls already replaced; the bool exists only to give the lambda a place to run.
[[maybe_unused]] const bool flushesSkipped = [] {
    SetFileSaveCalls({NoFlush, nullptr, NoFlush});
    return true;
}();

}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    // The name comes from a random value, and create_directory returns false when that name is
    // taken, so another is tried, up to 100 times; other errors throw from create_directory
    // itself.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("fwtest-" + std::to_string(rd()));
        if (fs::create_directory(candidate)) {
            // The trailing '/' lets File() join a name by plain concatenation.
            path_ = candidate.string() + "/";
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary test folder");
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when the folder is already gone
    // or cannot be removed.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : name_(name) {
    // getenv tells an unset variable apart from one set to the empty string, so the destructor can
    // restore either state exactly.
    if (const char* old = std::getenv(name.c_str())) {
        oldValue_ = old;
        hadValue_ = true;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (hadValue_)
        ::setenv(name_.c_str(), oldValue_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

void KeepArtifact(const std::string& fileName, const std::string& artifactName) {
    const char* dir = std::getenv("FLICKWRIGHT_ARTIFACTS");
    // An empty value counts as unset.
    if (!dir || !*dir) return;
    // Failures to create the folder or copy the file are swallowed through ec, so keeping an
    // artifact never fails a test.
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::copy_file(fileName, fs::path(dir) / artifactName, fs::copy_options::overwrite_existing, ec);
}

bool HaveTool(const std::string& name) {
    return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

int RunCommand(const std::string& command, std::string* output) {
    std::string text;
    // Standard error is redirected into the same pipe, so output holds both streams.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    // pclose waits for the command, after the loop has read its output to the end.
    int status = pclose(pipe);
    if (output) *output = text;
    // A command ended by a signal gives -1, the same as a failed popen, instead of an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes ReadFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    // A file that cannot be opened leaves the stream failed; the iterator then starts at the end,
    // giving an empty result.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {

void WriteFileData(const std::string& fileName, const char* data, size_t size) {
    const fs::path parent = fs::path(fileName).parent_path();
    std::error_code ec;
    // Folder errors are ignored here, and a missing folder shows up as the write failure below.
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
    // Closing before the check makes a failed final flush count as a failure too.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + fileName);
}

}  // namespace

void WriteFile(const std::string& fileName, const Bytes& bytes) {
    WriteFileData(fileName, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteFileText(const std::string& fileName, const std::string& text) {
    WriteFileData(fileName, text.data(), text.size());
}

Bytes StreamBytes(TCustomMemoryStream& stream) {
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

Bytes Hex(const std::string& text) {
    Bytes out;
    // -1 means no digit is waiting for its partner; otherwise high holds the first digit of the
    // pair.
    int high = -1;
    for (char c : text) {
        // Blanks are skipped anywhere, even inside a pair: "9 6" gives {0x96}.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not a hex digit in \"" + text + "\"");
        // toupper folds 'a'..'f' onto 'A'..'F', so 'b' gives 11.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("a lone hex digit in \"" + text + "\"");
    return out;
}

std::string ToHex(const Bytes& bytes, const std::string& separator) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The separator goes only between pairs: {0x0A, 0xFF} with ", " gives "0A, FF".
        if (i) out += separator;
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A missing or unreadable folder gives an empty list rather than an error.
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::vector<std::string> OpenFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    // Each entry of /proc/self/fd is a symbolic link to what that descriptor refers to, which ties
    // this helper to Linux.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        // readlink adds no terminating 0, so the string is built from the returned length; "." and
        // ".." are not links, so they return -1 and are skipped.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string name(target, size_t(length));
        // A plain prefix match: a folder given without a trailing '/' also matches sibling names
        // that start with it, which TempDir::Path() avoids by ending in '/'.
        if (name.compare(0, folder.size(), folder) == 0) found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

FileSizeLimit::FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignoring SIGXFSZ turns an oversized write into a call failing with EFBIG, instead of a
    // signal that ends the process by default.
    savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit is lowered and the hard limit stays, so the destructor can raise the
    // soft limit back.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, savedHandler_);
}

}  // namespace testsupport
