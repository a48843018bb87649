// Inputs the reader's fuzz target turned up, kept in tests/data/fuzz. Each is read with
// all tag parsers on, written in the XML form and read back, renumbered, rebuilt and saved, as the
// fuzz target does; the only allowed failure is the library's own exception. Faults that show as
// memory errors are caught by the sanitizer build that runs these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFStreamReader.h"
#include "swf/fuzz/SWFStreamReaderFuzzDrive.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(fs::path(FW_TEST_DATA) / "fuzz"))
        if (item.is_regular_file() && item.path().extension() == ".swf") files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(SWFReaderRegression, FuzzFindingsEndInSuccessOrTheLibrarysError) {
    const std::vector<fs::path> files = Fixtures();
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        try {
            const std::vector<uint8_t> file = testsupport::ReadFile(path);
            swffuzz::ReadEverything(file.data(), file.size());
        } catch (const Exception&) {
        } catch (const std::exception& E) {
            ADD_FAILURE() << "an exception outside the library's own: " << E.what();
        }
    }
}

// Every tag a file yields is written in the XML form and read back without loss of an element.
TEST(SWFReaderRegression, XMLFormReadsBackEveryTagItWrites) {
    for (const fs::path& path : Fixtures()) {
        SCOPED_TRACE(path.filename().string());
        TMemoryStream in;
        const std::vector<uint8_t> file = testsupport::ReadFile(path);
        in.WriteBuffer(file.data(), int64_t(file.size()));
        in.SetPosition(0);
        try {
            TSWFStreamReader reader(in);
            reader.ParseTags(true, true);
            EXPECT_EQ(swffuzz::XMLRoundTrip(reader), 0);
        } catch (const Exception&) {
        }
    }
}
