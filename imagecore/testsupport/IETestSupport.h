// What the image library's tests share: a private temporary folder for the library's files, and
// (from the test-support library) a way to see which of them are still open and a file-size limit
// that makes writes fail.
#pragma once

#include <cstdint>
#include <string>

#include "imagecore/ieioservices.h"
#include "imagecore/ieiotypes.h"
#include "imagecore/ieutils.h"
#include "testsupport/TestSupport.h"

namespace ietest {

using testsupport::FileSizeLimit;
using testsupport::FolderEntries;
using testsupport::OpenFilesIn;

// The CMYK conversions on their formulas (false) or on the built-in profile (true) for one test.
class CMYKProfileScope {
public:
    explicit CMYKProfileScope(bool useProfile) : saved_(IEUseCMYKProfile.load()) { IEUseCMYKProfile = useProfile; }
    ~CMYKProfileScope() { IEUseCMYKProfile = saved_; }
    CMYKProfileScope(const CMYKProfileScope&) = delete;
    CMYKProfileScope& operator=(const CMYKProfileScope&) = delete;

private:
    bool saved_;
};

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

}  // namespace ietest
