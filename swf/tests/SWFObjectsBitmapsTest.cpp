#include "swf/SWFObjectsBitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Variants.h"
#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace swftest;

// Record header with the long form, as the lossless tags always have it.
Bytes LongHeader(uint16_t code, uint32_t size) {
    const uint16_t word = uint16_t(code << 6 | 63);
    return {uint8_t(word), uint8_t(word >> 8), uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
            uint8_t(size >> 24)};
}

Bytes ShortHeader(uint16_t code, uint32_t size) {
    const uint16_t word = uint16_t(code << 6 | size);
    return {uint8_t(word), uint8_t(word >> 8)};
}

// Everything a bitmap tag holds, as one comparable text.
std::string Describe(TSWFObject& tag) {
    std::string text = "tag " + IntToStr(tag.TagID);
    if (auto* image = dynamic_cast<TSWFImageTag*>(&tag)) text += " id " + IntToStr(image->CharacterID);
    if (auto* data = dynamic_cast<TSWFDataObject*>(&tag)) text += " data " + BytesToHex(data->Data.data(), data->Data.size());
    if (auto* jpeg3 = dynamic_cast<TSWFDefineBitsJPEG3*>(&tag))
        text += " alpha " + BytesToHex(jpeg3->AlphaData.data(), jpeg3->AlphaData.size());
    if (auto* lossless = dynamic_cast<TSWFDefineBitsLossless*>(&tag))
        text += Format(" format %d %dx%d table %d", int(lossless->BitmapFormat), int(lossless->BitmapWidth),
                       int(lossless->BitmapHeight), int(lossless->BitmapColorTableSize));
    return text;
}

// One row: a tag as expected and the exact record it is written as. The reader test decodes the
// record into an empty object of the class, the writer test encodes the object.
struct TagRow {
    std::string name;
    std::function<std::unique_ptr<TSWFObject>()> make;
    std::function<std::unique_ptr<TSWFObject>()> empty;
    uint8_t minVersion;
    Bytes record;
};

template <typename T>
TagRow Row(std::string name, std::function<void(T&)> fill, uint8_t minVersion, Bytes record) {
    return TagRow{std::move(name),
                  [fill] {
                      auto tag = std::make_unique<T>();
                      fill(*tag);
                      return std::unique_ptr<TSWFObject>(std::move(tag));
                  },
                  [] { return std::unique_ptr<TSWFObject>(std::make_unique<T>()); }, minVersion,
                  std::move(record)};
}

const Bytes kPNG = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D};
const Bytes kGIF = {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00};

std::vector<TagRow> BitmapRows() {
    return {
        // SOI, the stream, EOI: the block is the stream between them.
        Row<TSWFDefineBits>("DefineBits", [](TSWFDefineBits& t) { t.CharacterID = 1; t.Data = {0xFF, 0xDB, 0x01}; }, 1,
                            ShortHeader(6, 9) + Bytes{0x01, 0x00, 0xFF, 0xD8, 0xFF, 0xDB, 0x01, 0xFF, 0xD9}),
        // The older FF D9 FF D8 header: the block keeps the stream's own SOI and EOI.
        Row<TSWFDefineBitsJPEG2>("DefineBitsJPEG2 with FF D9 FF D8",
                                 [](TSWFDefineBitsJPEG2& t) { t.CharacterID = 2; t.Data = {0xFF, 0xD8, 0x07, 0xFF, 0xD9}; }, 2,
                                 ShortHeader(21, 11) + Bytes{0x02, 0x00, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0x07, 0xFF, 0xD9}),
        Row<TSWFDefineBitsJPEG2>("DefineBitsJPEG2 holding PNG", [](TSWFDefineBitsJPEG2& t) { t.CharacterID = 3; t.Data = kPNG; }, 2,
                                 ShortHeader(21, 14) + Bytes{0x03, 0x00} + kPNG),
        Row<TSWFDefineBitsJPEG2>("DefineBitsJPEG2 holding GIF", [](TSWFDefineBitsJPEG2& t) { t.CharacterID = 3; t.Data = kGIF; }, 2,
                                 ShortHeader(21, 12) + Bytes{0x03, 0x00} + kGIF),
        Row<TSWFJPEGTables>("JPEGTables", [](TSWFJPEGTables& t) { t.Data = {0xFF, 0xC4, 0x00}; }, 1,
                            ShortHeader(8, 7) + Bytes{0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0xFF, 0xD9}),
        Row<TSWFJPEGTables>("JPEGTables empty", [](TSWFJPEGTables&) {}, 1, ShortHeader(8, 0)),
        // AlphaDataOffset 10: a JPEG block of 6 bytes; the alpha block is the rest of the body.
        Row<TSWFDefineBitsJPEG3>("DefineBitsJPEG3",
                                 [](TSWFDefineBitsJPEG3& t) {
                                     t.CharacterID = 4;
                                     t.Data = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};
                                     t.AlphaData = {0x78, 0x9C, 0x03, 0x00};
                                 },
                                 3,
                                 ShortHeader(35, 20) + Bytes{0x04, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xFF, 0xD9, 0xFF, 0xD8,
                                                             0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9, 0x78, 0x9C, 0x03, 0x00}),
        Row<TSWFDefineBitsJPEG3>("DefineBitsJPEG3 without alpha",
                                 [](TSWFDefineBitsJPEG3& t) { t.CharacterID = 5; t.Data = {0xFF, 0xDB}; }, 3,
                                 ShortHeader(35, 12) + Bytes{0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xD9}),
        // Format 3 carries the colour-table size byte; the others start their data one byte earlier.
        Row<TSWFDefineBitsLossless>("DefineBitsLossless format 3",
                                    [](TSWFDefineBitsLossless& t) {
                                        t.CharacterID = 6;
                                        t.BitmapFormat = 3;
                                        t.BitmapWidth = 5;
                                        t.BitmapHeight = 2;
                                        t.BitmapColorTableSize = 15;
                                        t.Data = {0x78, 0x01, 0xAA};
                                    },
                                    2, LongHeader(20, 11) + Bytes{0x06, 0x00, 0x03, 0x05, 0x00, 0x02, 0x00, 0x0F, 0x78, 0x01, 0xAA}),
        Row<TSWFDefineBitsLossless>("DefineBitsLossless format 4",
                                    [](TSWFDefineBitsLossless& t) {
                                        t.CharacterID = 7;
                                        t.BitmapFormat = 4;
                                        t.BitmapWidth = 300;
                                        t.BitmapHeight = 1;
                                        t.Data = {0x78, 0x01};
                                    },
                                    2, LongHeader(20, 9) + Bytes{0x07, 0x00, 0x04, 0x2C, 0x01, 0x01, 0x00, 0x78, 0x01}),
        Row<TSWFDefineBitsLossless2>("DefineBitsLossless2 format 5",
                                     [](TSWFDefineBitsLossless2& t) {
                                         t.CharacterID = 8;
                                         t.BitmapFormat = 5;
                                         t.BitmapWidth = 1;
                                         t.BitmapHeight = 1;
                                         t.Data = {0x78, 0x01};
                                     },
                                     3, LongHeader(36, 9) + Bytes{0x08, 0x00, 0x05, 0x01, 0x00, 0x01, 0x00, 0x78, 0x01}),
    };
}

TEST(BitmapTags, WriterEncodesEachRow) {
    for (const auto& row : BitmapRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(WriteRecord(*tag), row.record);
        EXPECT_EQ(tag->BodySize, BodyOf(row.record).size());
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
    }
}

TEST(BitmapTags, ReaderDecodesEachRow) {
    for (const auto& row : BitmapRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.empty();
        ReadBody(*tag, BodyOf(row.record));
        auto expected = row.make();
        EXPECT_EQ(Describe(*tag), Describe(*expected));
        EXPECT_EQ(WriteRecord(*tag), row.record);
    }
}

TEST(BitmapTags, AssignCopiesBlocksAndFields) {
    for (const auto& row : BitmapRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        auto copy = row.empty();
        copy->Assign(*source);
        EXPECT_EQ(Describe(*copy), Describe(*source));
        EXPECT_EQ(WriteRecord(*copy), row.record);
    }
    TSWFDefineBits bits;
    TSWFJPEGTables tables;
    EXPECT_THROW(bits.Assign(tables), EInvalidCast);
}

// A producer's block that starts with its own SOI gets the FF D9 FF D8 header, not a trailing EOI.
TEST(BitmapTags, ProducerBlockWithItsOwnSOI) {
    TSWFDefineBitsJPEG2 tag;
    tag.CharacterID = 9;
    tag.Data = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9};
    EXPECT_EQ(BodyOf(WriteRecord(tag)), (Bytes{0x09, 0x00, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9}));
}

// Producers write through handlers; the JPEG3 offset field is the number of bytes the JPEG handler
// actually wrote, and a copy writes through the same producer without holding a block.
TEST(BitmapTags, HandlersWriteTheData) {
    int jpegCalls = 0;
    TSWFObject* lastSender = nullptr;
    TSWFDefineBitsJPEG3 tag;
    tag.CharacterID = 0x0102;
    tag.OnDataWrite = [&](TSWFObject& sender, TBitsEngine& BE) {
        lastSender = &sender;
        ++jpegCalls;
        const Bytes part{0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0x11, 0x22, 0x33, 0xFF, 0xD9};
        BE.WriteChars(part.data(), int32_t(part.size()));
    };
    tag.OnAlphaDataWrite = [](TSWFObject&, TBitsEngine& BE) { BE.WriteByte(0xAB); };
    const Bytes expected = Bytes{0x02, 0x01, 11, 0, 0, 0, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0x11, 0x22, 0x33, 0xFF, 0xD9, 0xAB};
    EXPECT_EQ(BodyOf(WriteRecord(tag)), expected);
    EXPECT_EQ(jpegCalls, 1);
    EXPECT_EQ(lastSender, &tag);

    TSWFDefineBitsJPEG3 copy;
    tag.Data = {0x01};   // a handler wins over the block, and the copy does not take the block
    copy.Assign(tag);
    EXPECT_TRUE(copy.Data.empty());
    EXPECT_TRUE(copy.AlphaData.empty());
    EXPECT_EQ(BodyOf(WriteRecord(copy)), (Bytes{0x02, 0x01} + Bytes(expected.begin() + 2, expected.end())));
    EXPECT_EQ(jpegCalls, 2);
    EXPECT_EQ(lastSender, &copy);

    TSWFDefineBitsLossless lossless;
    lossless.BitmapFormat = 5;
    lossless.OnDataWrite = [](TSWFObject&, TBitsEngine& BE) { BE.WriteWord(0xBEEF); };
    EXPECT_EQ(WriteRecord(lossless), LongHeader(20, 9) + Bytes({0, 0, 5, 0, 0, 0, 0, 0xEF, 0xBE}));
}

// ---------------------------------------------------------------------------------------------
// Bodies from files

// Lengths are clamped to the body and to what the file holds; a JPEG3 whose JPEG length runs past
// its body, or a body too short for its fixed fields, is the tag's error.
TEST(BitmapTags, LengthsFromTheFileAreChecked) {
    // A long header may claim far more than the file holds.
    TSWFDefineBitsLossless lossless;
    const Bytes body{0x01, 0x00, 0x05, 0x01, 0x00, 0x01, 0x00, 0x78, 0x9C};
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), int64_t(body.size()));
    stream.SetPosition(0);
    TBitsEngine BE(stream);
    lossless.BodySize = 0xFFFFFFF0u;
    lossless.ReadFromStream(BE);
    EXPECT_EQ(lossless.Data, (Bytes{0x78, 0x9C}));

    // The data block ends with the body, not with the stream.
    TSWFJPEGTables tables;
    const Bytes tablesBody = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};
    EXPECT_LE(ReadBodyAt(tables, tablesBody, 4), int64_t(tablesBody.size())) << "the reader went past the body";
    EXPECT_EQ(tables.Data, (Bytes{}));

    TSWFDefineBitsJPEG3 jpeg3;
    EXPECT_THROW(ReadBody(jpeg3, {0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}), EReadError);
    TSWFDefineBitsJPEG3 hugeOffset;
    EXPECT_THROW(ReadBody(hugeOffset, {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8}), EReadError);

    struct Short {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> make;
        Bytes body;
    };
    const std::vector<Short> cases = {
        {"DefineBits", [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineBits>()); }, {0x01}},
        {"JPEG3", [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineBitsJPEG3>()); }, {0x01, 0x00, 0x00, 0x00, 0x00}},
        {"Lossless", [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineBitsLossless>()); }, {0x01, 0x00, 0x05, 0x01, 0x00, 0x01}},
        {"Lossless format 3", [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineBitsLossless2>()); },
         {0x01, 0x00, 0x03, 0x01, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tag = c.make();
        EXPECT_THROW(ReadBody(*tag, c.body), EReadError);
    }

    // A JPEG part too short to hold SOI and EOI is an empty block.
    TSWFDefineBits shortPart;
    ReadBody(shortPart, {0x01, 0x00, 0xFF, 0xD8, 0x00});
    EXPECT_TRUE(shortPart.Data.empty());
}

// ---------------------------------------------------------------------------------------------
// XML form

TXMLReadWriteSettings HexSettings() {
    TXMLReadWriteSettings settings;
    settings.ExternalKinds = 0;
    return settings;
}

TEST(BitmapTags, XMLAsHexadecimal) {
    TXMLReadWriteSettings settings = HexSettings();
    struct Case {
        const char* row;
        std::string xml;
    };
    const std::vector<Case> cases = {
        {"DefineBits", "<DefineBits ID=\"1\">FFDB01</DefineBits>"},
        {"JPEGTables", "<JPEGTables>FFC400</JPEGTables>"},
        {"JPEGTables empty", "<JPEGTables/>"},
        {"DefineBitsJPEG3", "<DefineBitsJPEG3 ID=\"4\"><Data>FFD80102FFD9</Data><AlphaData>789C0300</AlphaData></DefineBitsJPEG3>"},
        // The JPEG data is kept also when there is no alpha plane.
        {"DefineBitsJPEG3 without alpha", "<DefineBitsJPEG3 ID=\"5\"><Data>FFDB</Data></DefineBitsJPEG3>"},
        {"DefineBitsLossless format 3",
         "<DefineBitsLossless ID=\"6\" Width=\"5\" Height=\"2\" BitmapFormat=\"8bit\" BitmapColorTableSize=\"15\"><Data>7801AA</Data></DefineBitsLossless>"},
        {"DefineBitsLossless format 4",
         "<DefineBitsLossless ID=\"7\" Width=\"300\" Height=\"1\" BitmapFormat=\"15bit\"><Data>7801</Data></DefineBitsLossless>"},
        {"DefineBitsLossless2 format 5",
         "<DefineBitsLossless2 ID=\"8\" Width=\"1\" Height=\"1\" BitmapFormat=\"32bit\"><Data>7801</Data></DefineBitsLossless2>"},
    };
    const auto rows = BitmapRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TagRow& r) { return r.name == c.row; });
        ASSERT_NE(row, rows.end());
        auto tag = row->make();
        EXPECT_EQ(XMLOf(*tag, settings), c.xml);
        auto read = row->empty();
        XMLRoundTrip(*tag, *read, settings);
        EXPECT_EQ(WriteRecord(*read), row->record);
    }
}

TEST(BitmapTags, XMLDataFiles) {
    testsupport::TempDir dir;
    TXMLReadWriteSettings settings;
    settings.BaseDir = dir.Path();
    settings.DataDir = "data";
    ASSERT_TRUE(ForceDirectories(dir.File("data")));
    for (const auto& row : BitmapRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        auto read = row.empty();
        XMLRoundTrip(*tag, *read, settings);
        EXPECT_EQ(WriteRecord(*read), row.record);
    }
    // The JPEG3 file holds the JPEG block, then the alpha block, whose size "Alpha" gives.
    TSWFDefineBitsJPEG3 jpeg3;
    jpeg3.Data = {0xFF, 0xDB, 0x05};
    jpeg3.AlphaData = {0x78, 0x9C};
    settings.FileCounter = 7;
    EXPECT_EQ(XMLOf(jpeg3, settings), "<DefineBitsJPEG3 ID=\"0\" File=\"data/image7.dat\" Alpha=\"2\"/>");
    TMemoryStream file;
    file.LoadFromFile(dir.File("data/image7.dat"));
    EXPECT_EQ(Bytes(file.Memory(), file.Memory() + file.Size()), (Bytes{0xFF, 0xDB, 0x05, 0x78, 0x9C}));

    // A missing data file leaves the block empty; an "Alpha" larger than the file is an error.
    TXMLDocument doc;
    doc.LoadFromXML("<SWF><DefineBits ID=\"3\" File=\"data/missing.dat\"/>"
                    "<DefineBitsJPEG3 ID=\"4\" File=\"data/image7.dat\" Alpha=\"9\"/></SWF>");
    TSWFDefineBits bits;
    bits.ReadFromXML(doc.DocumentElement().ChildNodes()[0], settings);
    EXPECT_EQ(bits.CharacterID, 3);
    EXPECT_TRUE(bits.Data.empty());
    TSWFDefineBitsJPEG3 badAlpha;
    EXPECT_THROW(badAlpha.ReadFromXML(doc.DocumentElement().ChildNodes()[1], settings), EReadError);
}

TEST(BitmapTags, XMLFormatNamesAndRequiredAttributes) {
    TXMLReadWriteSettings settings = HexSettings();
    // DefineBitsLossless2 has no 15-bit format: it writes an empty name, which reads back as 2.
    TSWFDefineBitsLossless2 rgb15;
    rgb15.BitmapFormat = 4;
    rgb15.BitmapWidth = rgb15.BitmapHeight = 1;
    TSWFDefineBitsLossless2 read;
    XMLRoundTrip(rgb15, read, settings);
    EXPECT_EQ(XMLOf(rgb15, settings), "<DefineBitsLossless2 ID=\"0\" Width=\"1\" Height=\"1\" BitmapFormat=\"\"/>");
    EXPECT_EQ(read.BitmapFormat, 2);

    TXMLDocument doc;
    doc.LoadFromXML("<SWF><DefineBitsLossless ID=\"1\" Width=\"2\" Height=\"3\" BitmapFormat=\"24BIT\"/>"
                    "<DefineBitsLossless ID=\"1\" Width=\"2\" BitmapFormat=\"8bit\"/>"
                    "<DefineBits/></SWF>");
    TSWFDefineBitsLossless any;
    any.ReadFromXML(doc.DocumentElement().ChildNodes()[0], settings);
    EXPECT_EQ(any.BitmapFormat, 5);
    TSWFDefineBitsLossless noHeight;
    EXPECT_THROW(noHeight.ReadFromXML(doc.DocumentElement().ChildNodes()[1], settings), EVariantTypeCastError);
    TSWFDefineBits noID;
    EXPECT_THROW(noID.ReadFromXML(doc.DocumentElement().ChildNodes()[2], settings), EVariantTypeCastError);
}

}  // namespace
