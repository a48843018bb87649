/*
 * Table-driven tests of the frame tags TSWFRemoveObject, TSWFRemoveObject2 and TSWFShowFrame. Each
 * FrameTagRow is checked four ways: writing the filled tag, reading the record's body into an
 * empty tag, converting to and from XML, and copying with Assign. Every round trip is judged by
 * writing the result again and comparing it with the row's exact record, so one byte list per row
 * serves all four tests. Separate tests cover short bodies, missing XML attributes and Assign
 * between different classes.
 */
#include "swf/SWFObjectsFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"

namespace {

using namespace swftest;

// One row: the tag as expected, its exact record, the version it needs and its XML element. The
// reader decodes the record's body into a new object, the writer encodes both objects.
struct FrameTagRow {
    std::string name;
    // Builds a fresh tag with the row's values on every call, so no test sees another test's
    // changes.
    std::function<std::unique_ptr<TSWFObject>()> make;
    // A default-constructed object of the same class, used as the target of reading, XML parsing
    // and Assign.
    std::function<std::unique_ptr<TSWFObject>()> empty;
    uint8_t minVersion;
    // The whole record. Its first two bytes are the header that ReadBody never sees; the rest is
    // the body.
    Bytes record;
    std::string xml;
};

template <typename T>
FrameTagRow Row(std::string name, std::function<void(T&)> fill, uint8_t minVersion, Bytes record,
                std::string xml) {
    // fill is captured by value, so the row stays usable after Row returns and make can be called
    // any number of times.
    return FrameTagRow{std::move(name),
                       [fill] {
                           auto tag = std::make_unique<T>();
                           fill(*tag);
                           return std::unique_ptr<TSWFObject>(std::move(tag));
                       },
                       [] { return std::unique_ptr<TSWFObject>(std::make_unique<T>()); },
                       minVersion, std::move(record), std::move(xml)};
}

// Rebuilt in each test, so every loop starts from unmodified rows.
std::vector<FrameTagRow> FrameTagRows() {
    return {
        Row<TSWFRemoveObject>(
            "RemoveObject",
            [](TSWFRemoveObject& t) {
                t.CharacterID = 3;
                t.Depth = 1;
            },
            1, {0x44, 0x01, 0x03, 0x00, 0x01, 0x00}, "<RemoveObject ID=\"3\" Depth=\"1\"/>"),
        Row<TSWFRemoveObject>(
            "RemoveObject high values",
            [](TSWFRemoveObject& t) {
                // Depth 0x1234 appears as 0x34 then 0x12 in the record and as 4660 in XML, so this
                // row pins both the byte order and the decimal printing.
                t.CharacterID = 0xFFFF;
                t.Depth = 0x1234;
            },
            1, {0x44, 0x01, 0xFF, 0xFF, 0x34, 0x12}, "<RemoveObject ID=\"65535\" Depth=\"4660\"/>"),
        Row<TSWFRemoveObject2>("RemoveObject2", [](TSWFRemoveObject2& t) { t.Depth = 2; }, 3,
                               {0x02, 0x07, 0x02, 0x00}, "<RemoveObject2 Depth=\"2\"/>"),
        Row<TSWFShowFrame>("ShowFrame", [](TSWFShowFrame&) {}, 1, {0x40, 0x00}, "<ShowFrame/>"),
    };
}

TEST(SWFFrameTags, WriteExactRecords) {
    for (const auto& row : FrameTagRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(WriteRecord(*tag), row.record);
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
    }
}

TEST(SWFFrameTags, ReadExactRecords) {
    for (const auto& row : FrameTagRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.empty();
        // Skips the two header bytes so that only the body is decoded; the header is rebuilt by
        // WriteRecord.
        ReadBody(*tag, Bytes(row.record.begin() + 2, row.record.end()));
        EXPECT_EQ(WriteRecord(*tag), row.record);
    }
}

TEST(SWFFrameTags, XMLFormBothWays) {
    for (const auto& row : FrameTagRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(XMLOf(*tag), row.xml);
        auto read = row.empty();
        ReadXMLText(*read, row.xml);
        EXPECT_EQ(WriteRecord(*read), row.record);
    }
}

TEST(SWFFrameTags, AssignCopiesBodySizeAndFields) {
    for (const auto& row : FrameTagRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        // 77 is not the real body size, so the check below shows that Assign copies the field as
        // it stands and that WriteRecord still emits the exact record.
        source->BodySize = 77;
        auto copy = row.empty();
        copy->Assign(*source);
        EXPECT_EQ(copy->BodySize, 77u);
        EXPECT_EQ(WriteRecord(*copy), row.record);
    }
    TSWFRemoveObject remove;
    // Both classes are remove tags, yet Assign between them throws rather than copying the Depth
    // they share.
    EXPECT_THROW(remove.Assign(TSWFRemoveObject2()), EInvalidCast);
}

// A body shorter than the fixed fields is the tag's error; nothing of the next record is read.
TEST(SWFFrameTags, ShortBodiesFailInsideTheirBody) {
    TSWFRemoveObject remove;
    // Three of RemoveObject's four body bytes; the missing Depth byte must fail inside this body.
    EXPECT_THROW(ReadBody(remove, {0x03, 0x00, 0x01}), EReadError);
    TSWFRemoveObject2 remove2;
    EXPECT_THROW(ReadBody(remove2, {0x02}), EReadError);
    // An empty body fails too, not only a partial one.
    EXPECT_THROW(ReadBody(remove2, {}), EReadError);
}

TEST(SWFFrameTags, MissingXMLAttributesAreErrors) {
    TSWFRemoveObject remove;
    // Each of the two attributes is required on its own; leaving out either one throws.
    EXPECT_THROW(ReadXMLText(remove, "<RemoveObject Depth=\"1\"/>"), EVariantError);
    EXPECT_THROW(ReadXMLText(remove, "<RemoveObject ID=\"1\"/>"), EVariantError);
    TSWFRemoveObject2 remove2;
    EXPECT_THROW(ReadXMLText(remove2, "<RemoveObject2/>"), EVariantError);
}

}  // namespace
