/*
 * Checks the tag factory in four ways. Each code in a shared table must give an object of exactly
 * its class, with a TagID, element name and name lookup that agree. Every other code from -1 to
 * 1023 must give a TSWFByteCodeTag that keeps the requested code. Element names such as "ErrorTag"
 * and "tagN" must map back to objects, and unknown names must give null. Each registered class's
 * default record must be read by a second factory object and written again byte for byte, so a new
 * class needs a row in RegisteredClasses.
 */
#include "swf/SWFObjectsFactory.h"

#include <gtest/gtest.h>

#include <set>
#include <typeindex>

#include "ABCTestFixture.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsABC.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsMorph.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSounds.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFObjectsVideo.h"
#include "swf/SWFStrings.h"

using namespace abctest;

namespace {

// A record code paired with the dynamic type the factory must build for it; std::type_index makes
// the comparison exact, so a subclass or base would fail.
struct ClassRow {
    int16_t code;
    std::type_index type;
};

// Pairs a code with typeid(T); for example Row<TSWFEnd>(0) expects code 0 to build exactly a
// TSWFEnd.
template <typename T>
ClassRow Row(int16_t code) {
    return {code, std::type_index(typeid(T))};
}

// The codes that have a class of their own, with that class.
const std::vector<ClassRow>& RegisteredClasses() {
    // Built once on first call and shared by every test; the gaps between codes (3, 16, 25, ...)
    // are the codes OtherCodesGiveRawTags expects to become raw tags.
    static const std::vector<ClassRow> rows = {
        Row<TSWFEnd>(0),
        Row<TSWFShowFrame>(1),
        Row<TSWFDefineShape>(2),
        Row<TSWFPlaceObject>(4),
        Row<TSWFRemoveObject>(5),
        Row<TSWFDefineBits>(6),
        Row<TSWFDefineButton>(7),
        Row<TSWFJPEGTables>(8),
        Row<TSWFSetBackgroundColor>(9),
        Row<TSWFDefineFont>(10),
        Row<TSWFDefineText>(11),
        Row<TSWFDoAction>(12),
        Row<TSWFDefineFontInfo>(13),
        Row<TSWFDefineSound>(14),
        Row<TSWFStartSound>(15),
        Row<TSWFDefineButtonSound>(17),
        Row<TSWFSoundStreamHead>(18),
        Row<TSWFSoundStreamBlock>(19),
        Row<TSWFDefineBitsLossless>(20),
        Row<TSWFDefineBitsJPEG2>(21),
        Row<TSWFDefineShape2>(22),
        Row<TSWFDefineButtonCxform>(23),
        Row<TSWFProtect>(24),
        Row<TSWFPlaceObject2>(26),
        Row<TSWFRemoveObject2>(28),
        Row<TSWFDefineShape3>(32),
        Row<TSWFDefineText2>(33),
        Row<TSWFDefineButton2>(34),
        Row<TSWFDefineBitsJPEG3>(35),
        Row<TSWFDefineBitsLossless2>(36),
        Row<TSWFDefineEditText>(37),
        Row<TSWFDefineSprite>(39),
        Row<TSWFProductInfo>(41),
        Row<TSWFFrameLabel>(43),
        Row<TSWFSoundStreamHead2>(45),
        Row<TSWFDefineMorphShape>(46),
        Row<TSWFDefineFont2>(48),
        Row<TSWFExportAssets>(56),
        Row<TSWFImportAssets>(57),
        Row<TSWFEnableDebugger>(58),
        Row<TSWFDoInitAction>(59),
        Row<TSWFDefineVideoStream>(60),
        Row<TSWFVideoFrame>(61),
        Row<TSWFDefineFontInfo2>(62),
        Row<TSWFEnableDebugger2>(64),
        Row<TSWFScriptLimits>(65),
        Row<TSWFSetTabIndex>(66),
        Row<TSWFFileAttributes>(69),
        Row<TSWFPlaceObject3>(70),
        Row<TSWFImportAssets2>(71),
        Row<TSWFDefineFontAlignZones>(73),
        Row<TSWFCSMTextSettings>(74),
        Row<TSWFDefineFont3>(75),
        Row<TSWFSymbolClass>(76),
        Row<TSWFMetadata>(77),
        Row<TSWFDefineScalingGrid>(78),
        Row<TSWFDoABC>(82),
        Row<TSWFDefineShape4>(83),
        Row<TSWFDefineMorphShape2>(84),
        Row<TSWFDefineSceneAndFrameLabelData>(86),
        Row<TSWFDefineBinaryData>(87),
        Row<TSWFDefineFontName>(88),
        Row<TSWFStartSound2>(89),
    };
    return rows;
}

}  // namespace

TEST(TagIdToObject, RegisteredCodesGiveTheirClass) {
    for (const ClassRow& row : RegisteredClasses()) {
        SCOPED_TRACE(TagNameById(row.code));
        auto tag = TagIdToObject(row.code);
        ASSERT_NE(tag, nullptr);
        // Bound to a reference so typeid sees the object's dynamic class rather than the smart
        // pointer's type.
        const auto& tagObject = *tag;
        EXPECT_EQ(std::type_index(typeid(tagObject)), row.type);
        EXPECT_EQ(tag->TagID, row.code);
        // Name and code must map both ways: the object's element name equals the table name for
        // its code, and that name builds the same class again.
        EXPECT_EQ(TagElementName(*tag), TagNameById(row.code));
        auto byName = TagObjectByElementName(TagNameById(row.code));
        ASSERT_NE(byName, nullptr);
        const auto& byNameObject = *byName;
        EXPECT_EQ(std::type_index(typeid(byNameObject)), row.type);
    }
}

// Every other code a record can carry, NameCharacter (40) and the codes of the name table whose
// classes are still missing included, gives a raw-bytes tag for that code.
TEST(TagIdToObject, OtherCodesGiveRawTags) {
    std::set<int16_t> registered;
    for (const ClassRow& row : RegisteredClasses()) registered.insert(row.code);
    // Runs from -1 through 1023, the whole range of the 10-bit code field; -1 is compared as
    // uint16_t, which is 65535.
    for (int16_t code = -1; code <= 1023; ++code) {
        if (registered.count(code)) continue;
        SCOPED_TRACE(code);
        auto tag = TagIdToObject(code);
        auto* raw = dynamic_cast<TSWFByteCodeTag*>(tag.get());
        ASSERT_NE(raw, nullptr);
        // Every raw tag reports TagID 240 whatever it was built for; the requested code survives
        // only in RealTagID.
        EXPECT_EQ(raw->TagID, 240);
        EXPECT_EQ(raw->RealTagID, uint16_t(code));
        EXPECT_EQ(raw->ErrorText, "Uniknow tag");
    }
}

TEST(TagIdToObject, ElementNames) {
    // Code 40 has no class, so its raw tag names itself "ErrorTag", and that name builds a raw tag
    // again.
    auto raw = TagIdToObject(40);
    EXPECT_EQ(TagElementName(*raw), "ErrorTag");
    EXPECT_NE(dynamic_cast<TSWFByteCodeTag*>(TagObjectByElementName("ErrorTag").get()), nullptr);
    // "tag" followed by a number builds a raw tag for that code; names matching nothing, including
    // "Error Tag" with a space, give null.
    auto byCode = TagObjectByElementName("tag91");
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(dynamic_cast<TSWFByteCodeTag&>(*byCode).RealTagID, 91);
    EXPECT_EQ(TagObjectByElementName("NoSuchTag"), nullptr);
    EXPECT_EQ(TagObjectByElementName("Error Tag"), nullptr);
}

// What a registered class writes for a new object, a fresh object of the factory reads back and
// writes again unchanged: the table's classes read the bodies they write.
TEST(TagIdToObject, NewObjectsRoundTrip) {
    for (const ClassRow& row : RegisteredClasses()) {
        SCOPED_TRACE(TagNameById(row.code));
        auto tag = TagIdToObject(row.code);
        const Bytes record = RecordOf(*tag);
        // The header is a little-endian word holding the code in its upper 10 bits and a short
        // length in its low 6 bits.
        const uint16_t word = uint16_t(record[0] | record[1] << 8);
        ASSERT_EQ(word >> 6, row.code);
        // A short length of 63 means a 32-bit length follows, so the body starts at byte 6 instead
        // of 2; for example word 0x0043 gives code 1 and length 3 with a 2-byte header.
        const size_t headerSize = (word & 63) == 63 ? 6 : 2;
        const Bytes body(record.begin() + std::ptrdiff_t(headerSize), record.end());
        auto read = TagIdToObject(row.code);
        // With an empty body nothing is read, so the second object must write the same record from
        // its own defaults.
        if (!body.empty()) ReadBody(*read, body);
        EXPECT_EQ(RecordOf(*read), record);
    }
}
