// Helpers for tests: a private temporary folder per test and copies of outputs for other tools.
#pragma once

#include <string>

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

// Runs a shell command; returns its exit status and fills output with what it printed.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace testsupport
