/*
 * Tests DefineSprite, whose body is a sprite id, a frame count and nested tag records, written and
 * read back through WriteBody and ReadWholeBody. Describe flattens a sprite into a string of id,
 * frame count and per-tag codes, so whole sprites can be compared, and table rows drive the write
 * and read tests. Other tests cover the appended End record, the lengths of nested records, how a
 * stream head's compression reaches later blocks, Assign and XML, the nesting limit, and the
 * DefineSceneAndFrameLabelData tag.
 */
#include "swf/SWFObjectsSprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsSounds.h"
#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"
#include "xml/XMLDoc.h"

namespace {

using namespace swftest;

// Raw tags are listed as RealTagID/DataSize, other tags by TagID, and an entry that is not a
// TSWFObject as -1; row two gives "sprite 1 frames 1: raw99/63 1 0" once frames are recounted.
std::string Describe(TSWFDefineSprite& sprite) {
    std::string s = Format("sprite %d frames %d:", int(sprite.SpriteId), int(sprite.FrameCount));
    for (TBasedSWFObject* object : sprite.ControlTags) {
        auto* tag = dynamic_cast<TSWFObject*>(object);
        if (auto* raw = dynamic_cast<TSWFByteCodeTag*>(tag))
            s += Format(" raw%d/%d", int(raw->RealTagID), raw->DataSize());
        else
            s += Format(" %d", tag ? int(tag->TagID) : -1);
    }
    return s;
}

template <typename T>
void Add(TSWFDefineSprite& sprite) {
    sprite.ControlTags.Add(std::make_unique<T>());
}

struct SpriteRow {
    const char* name;
    std::function<std::unique_ptr<TSWFDefineSprite>()> make;
    Bytes body;
};

std::vector<SpriteRow> SpriteRows() {
    return {
        {"show frame and end",
         [] {
             // Body: id 05 00, frames 01 00, ShowFrame as 40 00 (code 1, length 0), End as 00 00.
             auto sprite = std::make_unique<TSWFDefineSprite>();
             sprite->SpriteId = 5;
             sprite->FrameCount = 1;
             Add<TSWFShowFrame>(*sprite);
             Add<TSWFEnd>(*sprite);
             return sprite;
         },
         Bytes{0x05, 0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00}},
        {"nested record with a long header",
         [] {
             auto sprite = std::make_unique<TSWFDefineSprite>();
             sprite->SpriteId = 1;
             sprite->FrameCount = 3;   // written as stored
             // 63 data bytes do not fit the six-bit length, whose top value 3F marks a long
             // header. The record therefore starts FF 18 (0x18FF, code 99, length bits 3F),
             // followed by the four-byte length 3F 00 00 00.
             auto raw = std::make_unique<TSWFByteCodeTag>(99, "");
             raw->Data.assign(63, 0xAB);
             sprite->ControlTags.Add(std::move(raw));
             Add<TSWFShowFrame>(*sprite);
             Add<TSWFEnd>(*sprite);
             return sprite;
         },
         Bytes{0x01, 0x00, 0x03, 0x00, 0xFF, 0x18, 0x3F, 0x00, 0x00, 0x00} + Bytes(63, 0xAB) +
             Bytes{0x40, 0x00, 0x00, 0x00}},
    };
}

// The expected bytes hold no header of the sprite's own, only its body.
TEST(SWFDefineSpriteTest, WritesTheBodyOfEachRow) {
    for (const SpriteRow& row : SpriteRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WriteBody(*row.make()), row.body);
    }
}

TEST(SWFDefineSpriteTest, ReadsEachRowBackToTheObject) {
    for (const SpriteRow& row : SpriteRows()) {
        SCOPED_TRACE(row.name);
        TSWFDefineSprite sprite;
        // The read sprite is compared with a freshly built one through Describe.
        ReadWholeBody(sprite, row.body);
        EXPECT_EQ(Describe(sprite), Describe(*row.make()));
        // Read back, the End tag is the last entry and is not written twice.
        EXPECT_EQ(WriteBody(sprite), row.body);
    }
}

TEST(SWFDefineSpriteTest, EndRecordIsAppendedWhenMissing) {
    TSWFDefineSprite empty;
    // Even an empty sprite gets an End record: id 0, frame count 0, then 00 00.
    EXPECT_EQ(WriteBody(empty), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    TSWFDefineSprite shown;
    Add<TSWFShowFrame>(shown);
    // With only a ShowFrame, End follows it: 40 00, then 00 00.
    EXPECT_EQ(WriteBody(shown), (Bytes{0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
}

TEST(SWFDefineSpriteTest, NestedRecordsKeepToTheirLengths) {
    // A ShowFrame record claiming two body bytes: the next record starts after them.
    TSWFDefineSprite sprite;
    // 42 00 is code 1 with length 2, so 99 99 is skipped; the 40 00 and 00 00 after it give the
    // second ShowFrame and End.
    ReadWholeBody(sprite, Bytes{0x01, 0x00, 0x01, 0x00, 0x42, 0x00, 0x99, 0x99, 0x40, 0x00, 0x00, 0x00});
    EXPECT_EQ(Describe(sprite), "sprite 1 frames 1: 1 1 0");
    // A record longer than what is left of the sprite is a read error.
    TSWFDefineSprite bad;
    // 3F 00 is code 0 with a long header whose length FF FF 00 00 is 65535, far past the four
    // bytes left.
    EXPECT_THROW(ReadWholeBody(bad, Bytes{0x01, 0x00, 0x01, 0x00, 0x3F, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}),
                 EReadError);
}

TEST(SWFDefineSpriteTest, StreamCompressionReachesTheBlocks) {
    // SoundStreamHead2 with MP3 (compression 2), then a block with its two words and one byte.
    TSWFDefineSprite sprite;
    // C1 04 is code 19 with length 1, a block read before any head, so its compression stays 0. C5
    // 04 is code 19 with length 5, read after the head, so it takes compression 2 and its first
    // four bytes become the words.
    ReadWholeBody(sprite, Bytes{0x01, 0x00, 0x01, 0x00, 0xC1, 0x04, 0x55} +   // block before the head
                         Bytes{0x46, 0x0B, 0x0A, 0x2E, 0x40, 0x02, 0x00, 0x00} +            // head2, 6 bytes
                         Bytes{0xC5, 0x04, 0x01, 0x00, 0x02, 0x00, 0x77} + Bytes{0x00, 0x00});
    // The four entries are block, head, block and End.
    ASSERT_EQ(sprite.ControlTags.Count(), 4);
    EXPECT_EQ(dynamic_cast<TSWFSoundStreamBlock*>(sprite.GetControlTag(0))->StreamSoundCompression, 0);
    EXPECT_EQ(dynamic_cast<TSWFSoundStreamBlock*>(sprite.GetControlTag(2))->StreamSoundCompression, 2);
}

TEST(SWFDefineSpriteTest, AssignAndXMLKeepTheNestedTags) {
    auto source = SpriteRows()[1].make();
    TSWFDefineSprite copy;
    copy.Assign(*source);
    EXPECT_EQ(Describe(copy), Describe(*source));

    TXMLReadWriteSettings settings;
    settings.ExternalKinds = 0;
    TSWFDefineSprite target;
    XMLRoundTrip(*source, target, settings);
    EXPECT_EQ(Describe(target), "sprite 1 frames 1: raw99/63 1 0");   // frames recounted
}

// ---------------------------------------------------------------------------------------------
// Scenes and frame labels

TEST(SWFSceneAndFrameLabelDataTest, BothDirectionsAndCopy) {
    TSWFDefineSceneAndFrameLabelData tag;
    // Scene offset 200 is written as the variable-length bytes C8 01: 0x48 plus 1 × 128.
    tag.Scenes = {{"Intro", 0}, {"Main", 200}};
    tag.FrameLabels = {{"end", 5}};
    const Bytes body{0x02, 0x00, 'I', 'n', 't', 'r', 'o', 0x00, 0xC8, 0x01, 'M', 'a', 'i', 'n', 0x00,
                     0x01, 0x05, 'e', 'n', 'd', 0x00};
    EXPECT_EQ(tag.MinVersion(), 9);
    EXPECT_EQ(WriteBody(tag), body);
    TSWFDefineSceneAndFrameLabelData back;
    ReadWholeBody(back, body);
    EXPECT_EQ(back.Scenes, tag.Scenes);
    EXPECT_EQ(back.FrameLabels, tag.FrameLabels);
    TSWFDefineSceneAndFrameLabelData copy;
    copy.Assign(tag);
    EXPECT_EQ(copy.Scenes, tag.Scenes);
    EXPECT_EQ(copy.FrameLabels, tag.FrameLabels);
}

TEST(SWFSceneAndFrameLabelDataTest, CountsBeyondTheBodyAreReadErrors) {
    TSWFDefineSceneAndFrameLabelData tag;
    // FF FF FF FF 0F decodes as a count of 0xFFFFFFFF scenes, far beyond the six-byte body.
    EXPECT_THROW(ReadWholeBody(tag, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}), EReadError);
}

TEST(SWFSceneAndFrameLabelDataTest, XMLReading) {
    TXMLDocument doc;
    doc.LoadFromXML("<DefineSceneAndFrameLabelData><Scene Name=\"A\"/><Frame FrameNum=\"5\" Label=\"end\"/>"
                    "</DefineSceneAndFrameLabelData>");
    TSWFDefineSceneAndFrameLabelData tag;
    TXMLReadWriteSettings settings;
    tag.ReadFromXML(doc.DocumentElement(), settings);
    // A Scene element with no frame attribute gets offset 0.
    EXPECT_EQ(tag.Scenes, (std::vector<TSWFSceneEntry>{{"A", 0}}));
    EXPECT_EQ(tag.FrameLabels, (std::vector<TSWFSceneEntry>{{"end", 5}}));
}

}  // namespace

namespace {

// A sprite body holding `depth` sprites nested one inside the other, each with a long header.
Bytes NestedSpriteBody(int depth) {
    Bytes body = {0x00, 0x00};   // the innermost sprite: End only
    for (int level = 0; level < depth; ++level) {
        Bytes record = {0xFF, 0x09};   // code 39, long header
        // The length adds 4 for the nested sprite's id and frame count in front of its body.
        const uint32_t size = uint32_t(body.size() + 4);
        const Bytes inner = {0x01, 0x00, 0x01, 0x00};   // sprite id 1, one frame
        for (int i = 0; i < 4; ++i) record.push_back(uint8_t(size >> (8 * i)));
        record = record + inner + body;
        // Each enclosing sprite body ends with its own End record after the nested record.
        body = record + Bytes{0x00, 0x00};
    }
    // The outermost sprite's id 1 and frame count 1 come first, since ReadWholeBody expects a
    // sprite body.
    return Bytes{0x01, 0x00, 0x01, 0x00} + body;
}

}  // namespace

TEST(SWFDefineSpriteTest, NestingIsReadToItsLimitAndNoDeeper) {
    {
        TSWFDefineSprite sprite;
        // Two levels below MaxNesting the body reads without error, and the first control tag is
        // itself a sprite.
        ReadWholeBody(sprite, NestedSpriteBody(TSWFDefineSprite::MaxNesting - 2));
        auto* inner = dynamic_cast<TSWFDefineSprite*>(sprite.GetControlTag(0));
        ASSERT_NE(inner, nullptr) << "nested sprites come from the tag factory";
    }
    TSWFDefineSprite sprite;
    // Eight levels past MaxNesting, the read must end in EReadError.
    const Bytes body = NestedSpriteBody(TSWFDefineSprite::MaxNesting + 8);
    TMemoryStream in;
    in.WriteBuffer(body.data(), int64_t(body.size()));
    in.SetPosition(0);
    TBitsEngine BE(in);
    // BodySize is set by hand because ReadFromStream is called directly, with no record header to
    // supply it.
    sprite.BodySize = uint32_t(body.size());
    EXPECT_THROW(sprite.ReadFromStream(BE), EReadError);
}
