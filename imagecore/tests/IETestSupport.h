// Shared helpers of the bitmap core tests: a private temporary folder for the library's files,
// a way to see which of them are still open, and a file-size limit that makes writes fail.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagecore/ieiotypes.h"
#include "imagecore/ieutils.h"
#include "testsupport/TestSupport.h"

namespace ietest {

// Targets of this process's open descriptors that lie in folder (deleted files end in
// " (deleted)").
inline std::vector<std::string> OpenFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string name(target, size_t(length));
        if (name.compare(0, folder.size(), folder) == 0) found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

// Names in a folder (without "." and "..").
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The library's temporary files go to a private folder, and the file threshold and gray
// weights come back as they were.
class LibraryScope {
public:
    LibraryScope() : savedFolder_(IETempFolder), savedThreshold_(DefaultFileThreshold) {
        IETempFolder = folder_.Path();
    }
    ~LibraryScope() {
        IETempFolder = savedFolder_;
        DefaultFileThreshold = savedThreshold_;
    }
    const std::string& Folder() const { return folder_.Path(); }

private:
    testsupport::TempDir folder_;
    std::string savedFolder_;
    int64_t savedThreshold_;
};

// While it lives, files of this process cannot grow beyond limit bytes: writes past it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t savedHandler_ = SIG_DFL;
};

}  // namespace ietest
