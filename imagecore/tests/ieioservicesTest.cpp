// The library-wide debug log.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "imagecore/ieioservices.h"
#include "testsupport/TestSupport.h"

namespace {

// Captures the log name at construction and puts it back on destruction, so this test's changes do
// not leak into later tests, even when an assertion ends it early.
struct DebugLogScope {
    std::string saved = IEDebugLogFileName;
    ~DebugLogScope() { IEDebugLogFileName = saved; }
};

}  // namespace

TEST(WriteDebugLog, AppendsOneLinePerMessageOnlyWhenALogIsNamed) {
    DebugLogScope scope;
    testsupport::TempDir dir;
    IEDebugLogFileName.clear();
    WriteDebugLog("nowhere");   // no file named: nothing happens

    IEDebugLogFileName = dir.File("debug.log");
    WriteDebugLog("first");
    WriteDebugLog("second");
    std::ifstream log(IEDebugLogFileName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // Only the line's tail is compared: it must hold a space before " : message", but the prefix's
    // contents are left unchecked.
    EXPECT_NE(lines[0].find(' '), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), " : first");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 9), " : second");

    // The subfolder does not exist inside the temporary folder, so opening the log fails.
    IEDebugLogFileName = dir.File("missing/debug.log");
    EXPECT_THROW(WriteDebugLog("lost"), EInOutError);
}
