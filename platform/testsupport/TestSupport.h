// Helpers for tests: a private temporary folder per test, whole files and memory streams as bytes,
// byte strings as hex, shell tools and their output, copies of outputs for other tools, and the
// process's open files and file-size limit.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

class TCustomMemoryStream;

namespace testsupport {

// A fresh empty folder under the system temporary folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }   // with trailing '/'
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Sets an environment variable for the lifetime of the object and restores the old value (or its
// absence) afterwards, e.g. to point XDG_CONFIG_HOME at a TempDir.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::string oldValue_;
    bool hadValue_ = false;
};

// Copies an output file into the folder named by FLICKWRIGHT_ARTIFACTS (when set) under the
// given name, so that other programs can check it. Does nothing when the variable is not set.
void KeepArtifact(const std::string& fileName, const std::string& artifactName);

// True when a command-line tool is on the PATH (cross-checks skip themselves otherwise).
bool HaveTool(const std::string& name);

// Runs a shell command; returns its exit status and fills output with what it printed (standard
// output and standard error).
int RunCommand(const std::string& command, std::string* output = nullptr);

// Runs a command that must succeed and returns what it printed; a failure is a test failure that
// shows the command and its output.
inline std::string Shell(const std::string& command) {
    std::string output;
    EXPECT_EQ(RunCommand(command, &output), 0) << command << "\n" << output;
    return output;
}

using Bytes = std::vector<uint8_t>;

// A whole file, read with the standard library (independent of the streams under test); empty
// when the file cannot be read.
Bytes ReadFile(const std::string& fileName);
std::string ReadFileText(const std::string& fileName);

// Creates or replaces the file, and the folders above it that are missing; throws
// std::runtime_error when it cannot be written.
void WriteFile(const std::string& fileName, const Bytes& bytes);
void WriteFileText(const std::string& fileName, const std::string& text);

// Everything a memory stream holds, whatever its position.
Bytes StreamBytes(TCustomMemoryStream& stream);

// "96 0A 00" -> {0x96, 0x0A, 0x00}: pairs of hex digits, blanks and line breaks ignored. Throws
// std::invalid_argument on any other character or a lone digit.
Bytes Hex(const std::string& text);

// Upper-case hex pairs with the separator between them, for failures read by people.
std::string ToHex(const Bytes& bytes, const std::string& separator = " ");

// Names in a folder (without "." and ".."), in no particular order.
std::vector<std::string> FolderEntries(const std::string& folder);

// Targets of this process's open descriptors that lie in folder (deleted files end in
// " (deleted)").
std::vector<std::string> OpenFilesIn(const std::string& folder);

// While it lives, files of this process cannot grow beyond limit bytes: writes past it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

}  // namespace testsupport
