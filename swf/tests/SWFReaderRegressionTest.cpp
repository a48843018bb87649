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
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFStreamReader.h"
#include "testsupport/TestSupport.h"
#include "xml/XMLDoc.h"

namespace {

namespace fs = std::filesystem;

// Writes the tags in the XML form and reads them into a fresh reader, which is rebuilt and saved.
// Result: the number of elements the fresh reader could not read.
int XMLRoundTrip(TSWFStreamReader& Reader) {
    TXMLDocument written;
    IXMLNode root = written.AddChild("SWF");
    root.SetAttribute("SystemCoord", "Twips");
    for (int32_t k = 0; k < Reader.Tags.Count(); ++k) {
        TSWFObject* object = Reader.GetTagInfo(k)->TagObject;
        if (object) object->WriteToXML(root.AddChild(TagElementName(*object)), Reader.XMLSettings());
    }
    TXMLDocument read;
    read.LoadFromXML(written.SaveToXML());
    TSWFStreamReader copy;
    int unread = 0;
    copy.OnWarning = [&](const std::string&) { ++unread; };
    copy.ReadFromXML(read.Node(), false);
    copy.MakeData();
    TMemoryStream out;
    copy.SaveToStream(out);
    return unread;
}

std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(fs::path(FW_TEST_DATA) / "fuzz"))
        if (item.is_regular_file() && item.path().extension() == ".swf") files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The fuzz target's path: read with all parsers, XML round trip, renumber, move, rebuild, save.
void ReadEverything(const std::vector<uint8_t>& File) {
    TMemoryStream in;
    if (!File.empty()) in.WriteBuffer(File.data(), int64_t(File.size()));
    in.SetPosition(0);
    TSWFStreamReader reader(in);
    reader.ParseTags(true, true);
    try {
        XMLRoundTrip(reader);
    } catch (const Exception&) {
    }
    reader.RenumberCharacterIds(100);
    reader.MoveResource(0, 1, -1);
    reader.MakeData();
    TMemoryStream out;
    reader.SaveToStream(out);
}

}  // namespace

TEST(SWFReaderRegression, FuzzFindingsEndInSuccessOrTheLibrarysError) {
    const std::vector<fs::path> files = Fixtures();
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        try {
            ReadEverything(testsupport::ReadFile(path));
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
            EXPECT_EQ(XMLRoundTrip(reader), 0);
        } catch (const Exception&) {
        }
    }
}
