/*
 * Exercises the SWF value records and the tag record framing with gtest cases. The value tests set
 * fields through setters and read them back. They show how rectangles reorder their axes, how
 * colours track their alpha flag, how colour transforms clamp terms and flag the groups present,
 * and how matrices hold 16.16 fixed-point terms. The tag tests run a small TSWFObject subclass,
 * whose body is a fixed byte run, through WriteToStream on a TBitsEngine over a TMemoryStream, and
 * compare the bytes with hand-built headers. WriteTagFromStream is checked the same way, with the
 * body taken from a second stream.
 */
#include "swf/SWFObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testsupport::StreamBytes;

// ---------------------------------------------------------------------------------------------
// Value records

TEST(SWFRect, SettersKeepEachAxisInOrder) {
    TSWFRect rect;
    rect.SetXMax(50);
    rect.SetXMin(100);   // beyond XMax: the axis is swapped back into order
    EXPECT_EQ(rect.XMin(), 50);
    EXPECT_EQ(rect.XMax(), 100);
    // YMax was never set and reads 0, so -10 is already below it and no swap happens.
    rect.SetYMin(-10);
    EXPECT_EQ(rect.YMin(), -10);
    EXPECT_EQ(rect.YMax(), 0);

    // Rect(10, 20, 5, 8) has both axes reversed; GetRect reports them sorted, so the width is 10 -
    // 5 = 5 and the height 20 - 8 = 12.
    rect.SetRect(Rect(10, 20, 5, 8));
    EXPECT_EQ(rect.GetRect(), Rect(5, 8, 10, 20));
    EXPECT_EQ(rect.GetWidth(), 5);
    EXPECT_EQ(rect.GetHeight(), 12);

    TSWFRectRec ordered;
    ordered.XMin = 300;
    ordered.XMax = -300;
    ordered.YMin = 7;
    ordered.YMax = 9;
    // The record's XMin 300 is above its XMax -300, so the stored axis comes back swapped, and
    // Assign carries all four values to the copy.
    rect.SetSWFOrderedRect(ordered);
    TSWFRect copy;
    copy.Assign(rect);
    TSWFRectRec expected;
    expected.XMin = -300;
    expected.XMax = 300;
    expected.YMin = 7;
    expected.YMax = 9;
    EXPECT_EQ(copy.GetSWFOrderedRect(), expected);
}

TEST(SWFRGBA, AlphaAndItsFlag) {
    // Without the alpha flag the colour starts opaque at 255; with it, alpha starts at 0.
    TSWFRGBA opaque(false);
    EXPECT_EQ(opaque.A(), 255);
    EXPECT_FALSE(opaque.HasAlpha());
    TSWFRGBA withAlpha(true);
    EXPECT_EQ(withAlpha.A(), 0);
    EXPECT_TRUE(withAlpha.HasAlpha());

    // Any alpha but 255 sets the flag; 255 leaves it as it is.
    opaque.SetA(128);
    EXPECT_TRUE(opaque.HasAlpha());
    opaque.SetA(255);
    EXPECT_TRUE(opaque.HasAlpha());
    // Clearing the flag resets alpha to 255, even though 128 was set just before.
    opaque.SetA(128);
    opaque.SetHasAlpha(false);
    EXPECT_EQ(opaque.A(), 255);

    TSWFRGBA color(false);
    color.SetRGBA(MakeSWFRGBA(1, 2, 3, 4));
    EXPECT_EQ(color.R, 1);
    EXPECT_EQ(color.G, 2);
    EXPECT_EQ(color.B, 3);
    EXPECT_EQ(color.A(), 4);
    // Alpha 4 is not 255, so SetRGBA turns the flag on.
    EXPECT_TRUE(color.HasAlpha());
    EXPECT_EQ(color.GetRGBA(), MakeSWFRGBA(1, 2, 3, 4));
    color.SetRGB(MakeSWFRGB(9, 8, 7));   // a plain RGB makes the colour opaque
    EXPECT_EQ(color.GetRGBA(), MakeSWFRGBA(9, 8, 7, 255));
}

TEST(SWFRGBA, AssignTakesAlphaOnlyFromAnRGBASource) {
    TSWFRGB plain;
    plain.SetRGB(MakeSWFRGB(10, 20, 30));
    TSWFRGBA target(true);
    target.SetA(7);
    TSWFRGB& asBase = target;
    asBase.Assign(plain);   // through the virtual slot
    // The RGB source has no alpha, so the target becomes opaque, while the flag set at
    // construction stays on.
    EXPECT_EQ(target.GetRGBA(), MakeSWFRGBA(10, 20, 30, 255));
    EXPECT_TRUE(target.HasAlpha());

    TSWFRGBA source(true);
    source.SetRGBA(MakeSWFRGBA(1, 2, 3, 64));
    TSWFRGBA other(false);
    // other starts without the flag; assigning an RGBA source copies alpha 64 as well.
    other.Assign(source);
    EXPECT_EQ(other.GetRGBA(), MakeSWFRGBA(1, 2, 3, 64));

    // A plain colour assigned from an RGBA one takes the three colour bytes.
    TSWFRGB rgb;
    rgb.Assign(source);
    EXPECT_EQ(rgb.GetRGB(), MakeSWFRGB(1, 2, 3));
}

TEST(SWFColorTransform, SettersClampAndSetTheirFlags) {
    TSWFColorTransform transform;
    // Add terms clamp to -255..255, so 300 becomes 255 and -1000 becomes -255; setting one turns
    // on HasAdd only.
    transform.SetAddR(300);
    EXPECT_EQ(transform.AddR(), 255);
    EXPECT_TRUE(transform.HasAdd());
    EXPECT_FALSE(transform.HasMult());
    transform.SetAddG(-1000);
    EXPECT_EQ(transform.AddG(), -255);
    // Mult terms clamp to 0..256, so -5 becomes 0 and 1000 becomes 256; only the alpha term
    // (MultA) turns on HasAlpha.
    transform.SetMultG(-5);
    EXPECT_EQ(transform.MultG(), 0);
    EXPECT_TRUE(transform.HasMult());
    EXPECT_FALSE(transform.HasAlpha());
    transform.SetMultA(1000);
    EXPECT_EQ(transform.MultA(), 256);
    EXPECT_TRUE(transform.HasAlpha());
}

TEST(SWFColorTransform, RecordsCarryOnlyThePresentGroups) {
    TSWFColorTransform transform;
    transform.SetAddR(10);
    transform.SetAddG(20);
    transform.SetAddB(30);
    transform.SetAddA(40);
    transform.SetMultR(100);
    transform.SetMultG(110);
    transform.SetMultB(120);
    transform.SetMultA(130);

    // SetRec without the add group and without alpha clears both flags but keeps the terms.
    TSWFColorTransformRec rec;
    rec.HasMult = true;
    rec.MultR = 1;
    rec.MultG = 2;
    rec.MultB = 3;
    rec.MultA = 99;
    transform.SetRec(rec);
    EXPECT_FALSE(transform.HasAdd());
    EXPECT_FALSE(transform.HasAlpha());
    EXPECT_EQ(transform.AddR(), 10);
    EXPECT_EQ(transform.AddA(), 40);
    EXPECT_EQ(transform.MultR(), 1);
    // MultR takes the record's 1, but MultA keeps 130 because the record carries no alpha group.
    EXPECT_EQ(transform.MultA(), 130);

    // GetRec leaves the terms of absent groups and the alpha terms as the record held them.
    TSWFColorTransformRec out;
    out.AddR = -7;
    out.MultA = -9;
    transform.GetRec(out);
    EXPECT_FALSE(out.HasAdd);
    EXPECT_TRUE(out.HasMult);
    EXPECT_FALSE(out.HasAlpha);
    EXPECT_EQ(out.AddR, -7);
    EXPECT_EQ(out.MultA, -9);
    // The mult group is present, so its colour terms are written out: MultG is 2 from the earlier
    // SetRec.
    EXPECT_EQ(out.MultG, 2);

    // Out-of-range record terms are clamped on the way in; Assign copies through the records.
    TSWFColorTransformRec wide;
    wide.HasAdd = true;
    wide.HasAlpha = true;
    wide.AddR = 1000;
    wide.AddA = -1000;
    TSWFColorTransform clamped;
    clamped.SetRec(wide);
    TSWFColorTransform copy;
    copy.Assign(clamped);
    EXPECT_EQ(copy.AddR(), 255);
    EXPECT_EQ(copy.AddA(), -255);
    EXPECT_TRUE(copy.HasAdd());
    EXPECT_TRUE(copy.HasAlpha());
    // HasMult stays off because the wide record never set it.
    EXPECT_FALSE(copy.HasMult());
}

TEST(SWFMatrix, ScaleSkewAndRotation) {
    TSWFMatrix matrix;
    // Scales are stored as 16.16 fixed point: 1.5 * 65536 = 98304 and 0.5 * 65536 = 32768.
    matrix.SetScale(1.5f, 0.5f);
    EXPECT_EQ(matrix.ScaleX, 98304);
    EXPECT_EQ(matrix.ScaleY, 32768);
    EXPECT_TRUE(matrix.HasScale);
    EXPECT_FALSE(matrix.HasSkew);

    TSWFMatrix rotated;
    rotated.SetTranslate(100, -200);
    // A 90 degree turn of the identity puts cos 90 = 0 in the scale terms and sin ±1 (±65536) in
    // the skew terms. Both flags come on, and the translation is left alone.
    rotated.SetRotate(90);
    EXPECT_EQ(rotated.ScaleX, 0);
    EXPECT_EQ(rotated.ScaleY, 0);
    EXPECT_EQ(rotated.SkewX, 65536);
    EXPECT_EQ(rotated.SkewY, -65536);
    EXPECT_TRUE(rotated.HasScale);
    EXPECT_TRUE(rotated.HasSkew);
    EXPECT_EQ(rotated.TranslateX, 100);
    EXPECT_EQ(rotated.TranslateY, -200);

    // Each call turns what the matrix holds: two quarter turns are a half turn.
    rotated.SetRotate(90);
    EXPECT_NEAR(rotated.GetScaleX(), -1.0, 1e-4);
    EXPECT_NEAR(rotated.GetScaleY(), -1.0, 1e-4);
    EXPECT_NEAR(rotated.GetSkewX(), 0.0, 1e-4);
    EXPECT_NEAR(rotated.GetSkewY(), 0.0, 1e-4);

    // A scaled matrix keeps its scale through the rotation.
    TSWFMatrix scaled;
    scaled.SetScale(2, 3);
    // Turning scale (2, 3) by 90 degrees moves the Y scale 3 into SkewX and the X scale 2,
    // negated, into SkewY.
    scaled.SetRotate(90);
    EXPECT_NEAR(scaled.GetSkewX(), 3.0, 1e-4);
    EXPECT_NEAR(scaled.GetSkewY(), -2.0, 1e-4);

    TSWFMatrix copy;
    copy.Assign(scaled);
    // GetRec gives the raw record, so the equality covers every field and flag.
    EXPECT_EQ(copy.GetRec(), scaled.GetRec());
}

// ---------------------------------------------------------------------------------------------
// Tag records

// A tag whose body is a given run of bytes (and, optionally, a few pending bits).
class TTestTag : public TSWFObject {
public:
    // The code becomes the tag id through the TSWFObject constructor; the body defaults to empty.
    explicit TTestTag(uint16_t code, Bytes body = {}) : TSWFObject(code), Body(std::move(body)) {}
    // Counts its calls so tests can tell whether WriteToStream asked for the body. TrailingBits
    // adds the three bits 101, which leave the last byte only partly filled.
    void WriteTagBody(TBitsEngine& BE) override {
        ++BodyWrites;
        for (uint8_t b : Body) BE.WriteByte(b);
        if (TrailingBits) BE.WriteBits(0b101, 3);
    }
    Bytes Body;
    bool TrailingBits = false;
    int BodyWrites = 0;
};

// Writes one record for the code and body and returns its bytes. It also checks that WriteToStream
// set BodySize to the body length.
Bytes Record(uint16_t code, const Bytes& body) {
    TTestTag tag(code, body);
    TMemoryStream out;
    TBitsEngine BE(out);
    tag.WriteToStream(BE);
    EXPECT_EQ(tag.BodySize, body.size());
    return StreamBytes(out);
}

// head is taken by value, so the caller's vector is left as it is.
Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A header is the 16-bit little-endian value code << 6 | length. A length field of 63 (0x3F) marks
// the long form, which adds a 32-bit little-endian length. For example, 9 << 6 = 0x240, plus 3
// gives 0x243, written 43 02; 300 needs the long form, 0x12C written 2C 01 00 00.
TEST(SWFObject, RecordHeaderIsShortBelow63BytesAndLongFrom63) {
    struct Case {
        uint16_t code;
        size_t bodySize;
        Bytes header;
    };
    const Case cases[] = {
        {9, 3, {0x43, 0x02}},                          // 9 shl 6 + 3
        {9, 0, {0x40, 0x02}},                          // empty body: the header alone
        {9, 62, {0x7E, 0x02}},
        {9, 63, {0x7F, 0x02, 0x3F, 0x00, 0x00, 0x00}},
        {9, 300, {0x7F, 0x02, 0x2C, 0x01, 0x00, 0x00}},
        {1023, 1, {0xC1, 0xFF}},                       // the largest code
        // These codes always carry the 32-bit length.
        {19, 10, {0xFF, 0x04, 0x0A, 0x00, 0x00, 0x00}},
        {20, 10, {0x3F, 0x05, 0x0A, 0x00, 0x00, 0x00}},
        {36, 0, {0x3F, 0x09, 0x00, 0x00, 0x00, 0x00}},
        {60, 10, {0x3F, 0x0F, 0x0A, 0x00, 0x00, 0x00}},
    };
    // For the codes that are always long, the length field is 0x3F even for short bodies: 19 << 6
    // | 0x3F = 0x4FF, written FF 04.
    for (const auto& c : cases) {
        Bytes body(c.bodySize);
        // Distinct byte values make a shifted or dropped body byte show up in the comparison.
        for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 7 + 1);
        EXPECT_EQ(Record(c.code, body), Concat(c.header, body))
            << "code " << c.code << ", body " << c.bodySize;
    }
}

TEST(SWFObject, EndAndShowFrameAreBareHeadersWithoutBodyWriter) {
    // Codes 0 and 1 are written as code << 6 with length 0, and the body writer is never called,
    // although the tag holds three bytes.
    for (uint16_t code : {0, 1}) {
        TTestTag tag(code, {1, 2, 3});
        TMemoryStream out;
        TBitsEngine BE(out);
        tag.WriteToStream(BE);
        EXPECT_EQ(StreamBytes(out), (Bytes{uint8_t(code << 6), 0x00}));
        EXPECT_EQ(tag.BodyWrites, 0);
    }
}

TEST(SWFObject, BodyEndingInsideAByteKeepsItsLastBits) {
    TTestTag tag(9, {0xAA});
    tag.TrailingBits = true;
    TMemoryStream out;
    TBitsEngine BE(out);
    tag.WriteToStream(BE);
    // The body is 0xAA and then 101, padded with zeros to 0xA0. BodySize counts that partial byte,
    // so the header is 9 << 6 | 2 = 0x242.
    EXPECT_EQ(StreamBytes(out), (Bytes{0x42, 0x02, 0xAA, 0xA0}));
}

TEST(SWFObject, GetFullSizeCountsFromTheBodyLengthAlone) {
    TTestTag tag(20);
    // GetFullSize adds 2 header bytes below 63 and 6 from 63 on, without the always-long rule that
    // WriteToStream applies to code 20.
    tag.BodySize = 10;
    EXPECT_EQ(tag.GetFullSize(), 12u);   // although WriteToStream makes this record 16 bytes
    tag.BodySize = 62;
    EXPECT_EQ(tag.GetFullSize(), 64u);
    tag.BodySize = 63;
    EXPECT_EQ(tag.GetFullSize(), 69u);
}

TEST(SWFObject, AssignCopiesTheBodyLengthButNotTheCode) {
    TTestTag source(9), target(12);
    source.BodySize = 77;
    target.Assign(source);
    // Only BodySize is taken: TagID stays 12, and the level and minimum version read 0 and 1.
    EXPECT_EQ(target.BodySize, 77u);
    EXPECT_EQ(target.TagID, 12);
    EXPECT_EQ(target.LibraryLevel(), 0);
    EXPECT_EQ(target.MinVersion(), 1);
}

TEST(WriteTagFromStream, WritesTheBodyGivenWithItsHeader) {
    struct Case {
        uint16_t code;
        int32_t size;
        Bytes header;
    };
    // A size of 0 takes all the bytes left in the body stream. Unlike WriteToStream, this gives
    // code 19 a short header: 39 << 6 | 10 = 0x9CA is written CA 09, and 19 gives 0x4CA.
    const Case cases[] = {
        {39, 0, {0xCA, 0x09}},                          // size 0: all of the body
        {19, 0, {0xCA, 0x04}},                          // 19 stays short here
        {20, 0, {0x3F, 0x05, 0x0A, 0x00, 0x00, 0x00}},
        {39, 4, {0xC4, 0x09}},
    };
    for (const auto& c : cases) {
        TMemoryStream body;
        Bytes content = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        body.WriteBuffer(content.data(), content.size());
        body.SetPosition(0);
        TMemoryStream out;
        WriteTagFromStream(out, c.code, body, c.size);
        // The expected body is the first c.size bytes, or all 10 when the size is 0.
        content.resize(c.size == 0 ? 10 : c.size);
        EXPECT_EQ(StreamBytes(out), Concat(c.header, content)) << "code " << c.code;
    }
}

TEST(WriteTagFromStream, ShortBodyRaisesBeforeWritingAnything) {
    TMemoryStream body;
    const uint8_t content[10] = {};
    body.WriteBuffer(content, sizeof(content));
    // Position 4 leaves 6 bytes, fewer than the 7 asked for. A negative size raises too, and in
    // both cases nothing reaches out.
    body.SetPosition(4);
    TMemoryStream out;
    EXPECT_THROW(WriteTagFromStream(out, 39, body, 7), EReadError);
    EXPECT_THROW(WriteTagFromStream(out, 39, body, -1), EReadError);
    EXPECT_EQ(out.Size(), 0);
}

}  // namespace
