// The bit engine against exact bytes of the SWF format, in both directions.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "swf/SWFTools.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the writer on a fresh engine over an empty memory stream and returns every byte the stream
// holds. A case that leaves a partial byte ends with FlushBits(true) so that its last byte is in
// the result.
Bytes Written(const std::function<void(TBitsEngine&)>& write) {
    TMemoryStream stream;
    TBitsEngine engine(stream);
    write(engine);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// A stream over a copy of the bytes, positioned at the start.
struct Input {
    // Writing an empty buffer is skipped, and the rewind makes reads start at the first byte. The
    // engine is declared after the stream, so members are built in that order and it wraps a
    // stream that already exists; keep this order.
    explicit Input(const Bytes& bytes) {
        if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        stream.SetPosition(0);
    }
    TMemoryStream stream;
    TBitsEngine engine{stream};
};

// ---------------------------------------------------------------------------------------------
// Bit fields

struct BitVector {
    const char* name;
    std::function<void(TBitsEngine&)> write;
    Bytes bytes;
};

// Fields are packed from the most significant bit down. For example, 5 in 3 bits and 1 in 5 bits
// give 101 00001 = 0xA1. WriteByte goes through the bit buffer (101 then 11111111 gives 0xBF
// 0xE0), but WriteWord first pads the pending bits to a byte and then writes low byte first.
// WriteByteBits keeps only the low 8 bits and writes them in the 9-bit field, so 0x0FF in 9 bits
// is 0x7F 0x80.
TEST(BitsEngine, BitFieldsWriteExactBytes) {
    const std::vector<BitVector> cases = {
        {"two fields fill one byte", [](TBitsEngine& e) { e.WriteBits(5, 3); e.WriteBits(1, 5); }, {0xA1}},
        {"flush pads with zeros", [](TBitsEngine& e) { e.WriteBits(5, 3); e.FlushBits(true); }, {0xA0}},
        {"flush without pending bits writes nothing", [](TBitsEngine& e) { e.FlushBits(true); }, {}},
        {"byte after pending bits stays unaligned",
         [](TBitsEngine& e) { e.WriteBits(5, 3); e.WriteByte(0xFF); e.FlushBits(true); }, {0xBF, 0xE0}},
        {"word after pending bits aligns first",
         [](TBitsEngine& e) { e.WriteBits(5, 3); e.WriteWord(0x1234); }, {0xA0, 0x34, 0x12}},
        {"value masked to its count", [](TBitsEngine& e) { e.WriteBits(0xFF, 4); e.WriteBits(0, 4); }, {0xF0}},
        {"signed field", [](TBitsEngine& e) { e.WriteSignedBits(-1, 5); e.FlushBits(true); }, {0xF8}},
        {"32 bits after 3 pending bits",
         [](TBitsEngine& e) { e.WriteBits(5, 3); e.WriteBits(0xFFFFFFFF, 32); e.FlushBits(true); },
         {0xBF, 0xFF, 0xFF, 0xFF, 0xE0}},
        {"32 aligned bits", [](TBitsEngine& e) { e.WriteBits(0x12345678, 32); }, {0x12, 0x34, 0x56, 0x78}},
        {"word bits keep 16 bits", [](TBitsEngine& e) { e.WriteWordBits(0xABCD1234, 16); }, {0x12, 0x34}},
        {"byte bits keep 8 bits", [](TBitsEngine& e) { e.WriteByteBits(0x1FF, 9); e.FlushBits(true); }, {0x7F, 0x80}},
        {"flags", [](TBitsEngine& e) { for (int i = 0; i < 8; ++i) e.WriteFlag(i % 2 == 0); }, {0xAA}},
        {"count 0 writes nothing", [](TBitsEngine& e) { e.WriteBits(0xFFFF, 0); e.FlushBits(true); }, {}},
        {"EncodedU32 goes through the bit buffer",
         [](TBitsEngine& e) { e.WriteFlag(true); e.WriteEncodedU32(128); e.FlushBits(true); }, {0xC0, 0x00, 0x80}},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.bytes) << c.name;
}

TEST(BitsEngine, ReadsBitFields) {
    // A zero-width read returns 0 without touching the stream.
    Input zero({0xAB, 0xCD});
    EXPECT_EQ(zero.engine.ReadBits(0), 0u);
    EXPECT_EQ(zero.stream.Position(), 0);
    EXPECT_EQ(zero.engine.ReadBits(8), 0xABu);
    EXPECT_EQ(zero.stream.Position(), 1) << "a field ending on a byte boundary reads no further";

    // 0xF8 starts 11111, which is -1 as a signed 5-bit field. After the rest of the byte is
    // dropped, 0x78 starts 01111, which is 15 because its top bit is clear.
    Input sign({0xF8, 0x78});
    EXPECT_EQ(sign.engine.ReadSignedBits(5), -1);
    sign.engine.FlushBits(false);
    EXPECT_EQ(sign.engine.ReadSignedBits(5), 15);

    // FlushBits(false) throws away the five unread bits of 0xA0, so the next byte read is the
    // whole 0x7F.
    Input skip({0xA0, 0x7F});
    EXPECT_EQ(skip.engine.ReadBits(3), 5u);
    skip.engine.FlushBits(false);
    EXPECT_EQ(skip.engine.ReadByte(), 0x7F);

    // The 32-bit field spans five bytes after the 3 bits, and the last 5 bits are the zero
    // padding, so all five bytes are used.
    Input wide({0xBF, 0xFF, 0xFF, 0xFF, 0xE0});
    EXPECT_EQ(wide.engine.ReadBits(3), 5u);
    EXPECT_EQ(wide.engine.ReadBits(32), 0xFFFFFFFFu);
    EXPECT_EQ(wide.engine.ReadBits(5), 0u);
    EXPECT_EQ(wide.stream.Position(), 5);
}

// Random sequences of fields of every width come back as written.
TEST(BitsEngine, BitFieldRoundTrip) {
    // A fixed seed keeps the 2000 fields the same on every run.
    std::mt19937 random(42);
    struct Field { uint32_t value; uint8_t count; bool isSigned; };
    std::vector<Field> fields;
    for (int i = 0; i < 2000; ++i) {
        // Widths run from 0 to 32 inclusive.
        const uint8_t count = static_cast<uint8_t>(random() % 33);
        uint32_t value = static_cast<uint32_t>(random());
        // Masking stops at width 32 because shifting 1u by 32 is undefined. A 32-bit value keeps
        // all its bits.
        if (count < 32) value &= (1u << count) - 1;
        fields.push_back({value, count, random() % 2 == 0});
    }
    const Bytes bytes = Written([&](TBitsEngine& e) {
        for (const auto& f : fields) e.WriteBits(f.value, f.count);
        e.FlushBits(true);
    });
    Input in(bytes);
    for (const auto& f : fields) {
        if (f.isSigned) {
            uint32_t expected = f.value;
            // Fields are written unsigned and some are read back as signed, so the expected value
            // is sign-extended when the field's top bit is set. Widths 0 and 32 need no extension.
            if (f.count > 0 && f.count < 32 && (f.value >> (f.count - 1)) & 1) expected |= ~0u << f.count;
            ASSERT_EQ(static_cast<uint32_t>(in.engine.ReadSignedBits(f.count)), expected);
        } else {
            ASSERT_EQ(in.engine.ReadBits(f.count), f.value);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// EncodedU32

TEST(BitsEngine, EncodedU32BothDirections) {
    // Each byte carries 7 bits, lowest group first, and its high bit marks that another byte
    // follows. For example, 128 gives 0x80 (low group 0, continue) then 0x01. For 0xFFFFFFFF, four
    // bytes carry 28 bits and 0x0F carries the last 4.
    const std::vector<std::pair<uint32_t, Bytes>> cases = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {(1u << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}},
        {1u << 28, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& [value, bytes] : cases) {
        // Structured bindings cannot be captured directly in C++17, so an init-capture names the
        // value.
        EXPECT_EQ(Written([&value = value](TBitsEngine& e) { e.WriteEncodedU32(value); }), bytes) << value;
        Input in(bytes);
        EXPECT_EQ(in.engine.ReadEncodedU32(), value);
        EXPECT_EQ(in.stream.Position(), static_cast<int64_t>(bytes.size())) << value;
    }
}

TEST(BitsEngine, EncodedU32ReadsAtMostFiveBytes) {
    // The reader stops after the fifth byte even though its continuation bit is set, and bits
    // beyond 32 are dropped.
    Input endless({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    EXPECT_EQ(endless.engine.ReadEncodedU32(), 0xFFFFFFFFu);
    EXPECT_EQ(endless.stream.Position(), 5);

    // The continuation bit asks for a byte the stream lacks, and the missing byte adds nothing to
    // the value.
    Input truncated({0x81});
    EXPECT_EQ(truncated.engine.ReadEncodedU32(), 1u);
}

// ---------------------------------------------------------------------------------------------
// RECT, MATRIX and colour transforms: one table each, written and read.

TEST(BitsEngine, RectBothDirections) {
    // The layout is a 5-bit width followed by XMin, XMax, YMin and YMax, each as a signed field of
    // that width. For {-1, 1, 0, 0} the width is 2: 00010 11 01 00 00 is padded to 0x16 0x80.
    // 11000 needs 15 bits, so the second case takes 5 + 60 = 65 bits, which is 9 bytes. An
    // all-zero rectangle needs only the width, which is one byte.
    const std::vector<std::pair<TSWFRectRec, Bytes>> cases = {
        {{0, 0, 0, 0}, {0x00}},
        {{0, 11000, 0, 8000}, {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}},
        {{-1, 1, 0, 0}, {0x16, 0x80}},
    };
    for (const auto& [rect, bytes] : cases) {
        EXPECT_EQ(Written([&rect = rect](TBitsEngine& e) { e.WriteRect(rect); }), bytes);
        Input in(bytes);
        const TRect read = in.engine.ReadRect();
        EXPECT_EQ(read, Rect(rect.XMin, rect.YMin, rect.XMax, rect.YMax));
        EXPECT_EQ(in.stream.Position(), static_cast<int64_t>(bytes.size()));
    }
    // A framework rectangle is sorted on each axis, not scaled.
    EXPECT_EQ(Written([](TBitsEngine& e) { e.WriteTRect(Rect(11000, 8000, 0, 0)); }),
              (Bytes{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));
}

TEST(BitsEngine, MatrixBothDirections) {
    // The scale and rotate groups are each led by a flag, and a 5-bit translate width always
    // follows. Trace the third case: 0, 0, width 01000 = 8, then 100 = 01100100 and -50 =
    // 11001110, padded to 0x10 0xC9 0x9C.
    const std::vector<std::pair<TSWFMatrixRec, Bytes>> cases = {
        {MakeSWFMatrix(false, false, 0, 0, 0, 0, 0, 0), {0x00}},
        {MakeSWFMatrix(true, false, 0x10000, 0x10000, 0, 0, 0, 0), {0xC9, 0x00, 0x00, 0x40, 0x00, 0x00}},
        {MakeSWFMatrix(false, false, 0, 0, 0, 0, 100, -50), {0x10, 0xC9, 0x9C}},
        {MakeSWFMatrix(false, true, 0, 0, 0x10000, -0x10000, 0, 0), {0x65, 0x80, 0x00, 0x20, 0x00, 0x00}},
        {MakeSWFMatrix(true, true, 0x8000, -0x18000, 0x100, -0x200, -20, 300),
         {0xC8, 0x80, 0x00, 0xA0, 0x00, 0x2B, 0xC0, 0x04, 0x01, 0x5F, 0x62, 0x58}},
    };
    for (const auto& [matrix, bytes] : cases) {
        EXPECT_EQ(Written([&matrix = matrix](TBitsEngine& e) { e.WriteMatrix(matrix); }), bytes);
        Input in(bytes);
        EXPECT_EQ(in.engine.ReadMatrix(), matrix);
        EXPECT_EQ(in.stream.Position(), static_cast<int64_t>(bytes.size()));
    }
}

// Alpha terms are set only when alpha is present, so the expected record holds just the terms the
// byte layout can carry.
TSWFColorTransformRec Transform(bool hasAlpha, bool hasMult, std::array<int16_t, 4> mult, bool hasAdd,
                                std::array<int16_t, 4> add) {
    TSWFColorTransformRec c;
    c.HasAlpha = hasAlpha;
    c.HasMult = hasMult;
    c.HasAdd = hasAdd;
    if (hasMult) { c.MultR = mult[0]; c.MultG = mult[1]; c.MultB = mult[2]; c.MultA = hasAlpha ? mult[3] : 0; }
    if (hasAdd) { c.AddR = add[0]; c.AddG = add[1]; c.AddB = add[2]; c.AddA = hasAlpha ? add[3] : 0; }
    return c;
}

TEST(BitsEngine, ColorTransformBothDirections) {
    // The bit order is HasAdd, then HasMult, then a 4-bit width. The first two cases write the
    // same byte, so whether alpha terms are present cannot be read from the bytes.
    const std::vector<std::pair<TSWFColorTransformRec, Bytes>> cases = {
        {Transform(false, false, {}, false, {}), {0x00}},
        {Transform(true, false, {}, false, {}), {0x00}},
        // Three mult terms of 256: 10 bits each.
        {Transform(false, true, {256, 256, 256, 0}, false, {}), {0x69, 0x00, 0x40, 0x10, 0x00}},
        {Transform(true, false, {}, true, {-255, 0, 128, 255}), {0xA6, 0x02, 0x00, 0x40, 0x3F, 0xC0}},
        {Transform(true, true, {256, 128, 0, -256}, true, {1, 2, 3, -4}),
         {0xE9, 0x00, 0x20, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x80, 0x3F, 0xF0}},
    };
    for (const auto& [transform, bytes] : cases) {
        EXPECT_EQ(Written([&transform = transform](TBitsEngine& e) { e.WriteColorTransform(transform); }), bytes);
        Input in(bytes);
        TSWFColorTransformRec read;
        // The alpha choice is therefore passed in by the caller rather than read from the stream.
        in.engine.ReadColorTransform(transform.HasAlpha, read);
        EXPECT_EQ(read, transform);
        EXPECT_EQ(in.stream.Position(), static_cast<int64_t>(bytes.size()));
    }
    // Alpha terms of a transform without alpha neither count for the width nor get written.
    TSWFColorTransformRec noAlpha = Transform(false, true, {256, 256, 256, 0}, false, {});
    // MultA of 10000 would need 15 bits, yet the width stays 10 and only three terms are written.
    noAlpha.MultA = 10000;
    EXPECT_EQ(Written([&](TBitsEngine& e) { e.WriteColorTransform(noAlpha); }),
              (Bytes{0x69, 0x00, 0x40, 0x10, 0x00}));
    // Terms of a group that is absent keep what the record held.
    Input in({0x69, 0x00, 0x40, 0x10, 0x00});
    // The add group is absent in these bytes, so AddR must come through the read unchanged.
    TSWFColorTransformRec held;
    held.AddR = 7;
    in.engine.ReadColorTransform(false, held);
    EXPECT_EQ(held.AddR, 7);
}

// ---------------------------------------------------------------------------------------------
// Byte-level values: each row writes a value, compares the bytes, then reads them back.

struct ByteCase {
    const char* name;
    std::function<void(TBitsEngine&)> write;
    std::function<void(TBitsEngine&)> readAndCheck;
    Bytes bytes;
};

// Multi-byte numbers are little-endian. Fixed is 16.16, so -0.5 is 0xFFFF8000, stored as 00 80 FF
// FF. Strings end with a zero byte, and WriteChars with a count of 0 writes nothing.
TEST(BitsEngine, ByteValuesBothDirections) {
    const std::vector<ByteCase> cases = {
        {"word", [](TBitsEngine& e) { e.WriteWord(0x1234); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadWord(), 0x1234); }, {0x34, 0x12}},
        {"dword", [](TBitsEngine& e) { e.WriteDWord(0x12345678); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadDWord(), 0x12345678u); }, {0x78, 0x56, 0x34, 0x12}},
        {"integer", [](TBitsEngine& e) { e.WriteInteger(-2); },
         [](TBitsEngine& e) { EXPECT_EQ(static_cast<int32_t>(e.ReadDWord()), -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"fixed", [](TBitsEngine& e) { e.WriteFixed(-0.5f); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadFixed(), -0.5f); }, {0x00, 0x80, 0xFF, 0xFF}},
        {"single", [](TBitsEngine& e) { e.WriteSingle(1.0f); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadSingle(), 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"double", [](TBitsEngine& e) { e.WriteDouble(25.0); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadDouble(), 25.0); }, {0, 0, 0, 0, 0, 0, 0x39, 0x40}},
        {"rgb", [](TBitsEngine& e) { e.WriteRGB(MakeSWFRGB(1, 2, 3)); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadRGB(), MakeSWFRGB(1, 2, 3)); }, {1, 2, 3}},
        {"rgba", [](TBitsEngine& e) { e.WriteRGBA(MakeSWFRGBA(1, 2, 3, 4)); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadRGBA(), MakeSWFRGBA(1, 2, 3, 4)); }, {1, 2, 3, 4}},
        {"string", [](TBitsEngine& e) { e.WriteString("AB"); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadString(), "AB"); }, {0x41, 0x42, 0x00}},
        {"UTF-8 string keeps its bytes", [](TBitsEngine& e) { e.WriteString("\xC3\xA9", true, true); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadString(), "\xC3\xA9"); }, {0xC3, 0xA9, 0x00}},
        {"chars", [](TBitsEngine& e) { e.WriteChars("ABC", 2, false); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadChars(2), "AB"); }, {0x41, 0x42}},
        {"chars with terminator", [](TBitsEngine& e) { e.WriteChars("A", 1, true); e.WriteChars("B", 0, false); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadChars(2), "A"); }, {0x41, 0x00}},
        // Strings of the AS3 block may hold zero bytes; every byte is kept.
        {"u30 string", [](TBitsEngine& e) { e.WriteU30String(std::string("A\0B", 3)); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadPrefixedString(true), std::string("A\0B", 3)); },
         {0x03, 0x41, 0x00, 0x42}},
        {"empty u30 string", [](TBitsEngine& e) { e.WriteU30String(""); },
         [](TBitsEngine& e) { EXPECT_EQ(e.ReadPrefixedString(true), ""); }, {0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes must match, and the read must then consume exactly those bytes.
        EXPECT_EQ(Written(c.write), c.bytes);
        Input in(c.bytes);
        c.readAndCheck(in.engine);
        EXPECT_EQ(in.stream.Position(), static_cast<int64_t>(c.bytes.size()));
    }
}

TEST(BitsEngine, LongU30StringKeepsFullLength) {
    // 70000 = 112 + 34·128 + 4·128², so the length prefix is 0xF0, 0xA2, 0x04.
    const std::string text(70000, 'x');  // more than 16 bits of length
    const Bytes bytes = Written([&](TBitsEngine& e) { e.WriteU30String(text); });
    ASSERT_EQ(bytes.size(), 3 + text.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0xF0, 0xA2, 0x04}));
    Input in(bytes);
    EXPECT_EQ(in.engine.ReadPrefixedString(true), text);
}

TEST(BitsEngine, ReadsOtherLayouts) {
    // ReadWordBE takes the high byte first.
    Input be({0x12, 0x34});
    EXPECT_EQ(be.engine.ReadWordBE(), 0x1234);

    Input doubles({0x40, 0x39, 0, 0, 0, 0, 0, 0, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A});
    EXPECT_EQ(doubles.engine.ReadDoubleBE(), 25.0);
    EXPECT_EQ(doubles.engine.ReadDoubleBE(), 0.1);

    // ReadChars consumes all four bytes even though the text stops at the zero.
    Input chars({0x41, 0x00, 0x42, 0x43, 0x44});
    EXPECT_EQ(chars.engine.ReadChars(4), "A");
    EXPECT_EQ(chars.stream.Position(), 4);

    Input ints({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    // With 3 bytes the value is built little-endian. A count of 6 reads only 4 bytes, as the
    // position check shows.
    EXPECT_EQ(ints.engine.ReadBytesAsInt(3), 0x030201u);
    ints.stream.SetPosition(0);
    EXPECT_EQ(ints.engine.ReadBytesAsInt(6), 0x04030201u);
    EXPECT_EQ(ints.stream.Position(), 4);

    // With false, the length is a big-endian 16-bit word, here 3, and the zero byte inside is
    // kept.
    Input flv({0x00, 0x03, 0x41, 0x00, 0x42});
    EXPECT_EQ(flv.engine.ReadPrefixedString(false), std::string("A\0B", 3));
}

// A stream that ends early gives zeros and short strings; nothing hangs or reads past the buffer.
TEST(BitsEngine, TruncatedInputIsBounded) {
    // Reads from an empty stream give zero or empty values instead of failing.
    Input empty({});
    EXPECT_EQ(empty.engine.ReadByte(), 0);
    EXPECT_EQ(empty.engine.ReadDWord(), 0u);
    EXPECT_EQ(empty.engine.ReadDoubleBE(), 0.0);
    EXPECT_EQ(empty.engine.ReadBits(32), 0u);
    EXPECT_EQ(empty.engine.ReadMatrix(), TSWFMatrixRec{});
    EXPECT_EQ(empty.engine.ReadRect(), TRect{});
    EXPECT_EQ(empty.engine.ReadString(), "");
    EXPECT_EQ(empty.engine.ReadChars(200), "");

    Input oneByte({0x34});
    // The missing high byte counts as zero.
    EXPECT_EQ(oneByte.engine.ReadWord(), 0x34);

    Input unterminated({0x41, 0x42});
    EXPECT_EQ(unterminated.engine.ReadString(), "AB");

    // The prefix claims 16 bytes, but the result holds only the two that exist.
    Input shortString({0x00, 0x10, 0x41, 0x42});
    EXPECT_EQ(shortString.engine.ReadPrefixedString(false), "AB");

    // A length of 4 GiB with nothing behind it allocates nothing large.
    Input hugeLength({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x41});
    // The prefix decodes to 0xFFFFFFFF, yet the result is only the one byte present.
    EXPECT_EQ(hugeLength.engine.ReadPrefixedString(true), "A");

    // A RECT that claims 31-bit fields in a two-byte stream.
    Input rect({0xF8, 0x01});
    // A width of 31 would need 129 bits. The 11 bits left after the width all go to XMin, so XMax
    // reads as zero and the reader stops at the stream's end.
    const TRect r = rect.engine.ReadRect();
    EXPECT_EQ(r.Right, 0);
    EXPECT_EQ(rect.stream.Position(), 2);
}

// ---------------------------------------------------------------------------------------------
// Helpers

TEST(SWFTools, BitWidths) {
    // The unsigned width of 0 is 0 bits, and 0x80000000 needs all 32.
    const std::vector<std::pair<uint32_t, int>> unsignedCases = {
        {0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {0x7FFFFFFF, 31}, {0x80000000, 32}, {0xFFFFFFFF, 32}};
    for (const auto& [value, bits] : unsignedCases) EXPECT_EQ(GetBitsCount(value), bits) << value;

    // With 1 as the second argument, the count is the bits of the magnitude plus one. So -16384
    // (magnitude 2¹⁴, 15 bits) gives 16, and INT_MIN (magnitude 2³¹) gives 33.
    const std::vector<std::pair<int32_t, int>> signedCases = {
        {0, 0}, {1, 2}, {-1, 2}, {-2, 3}, {11000, 15}, {-16384, 16}, {INT_MAX, 32}, {INT_MIN, 33}};
    for (const auto& [value, bits] : signedCases) EXPECT_EQ(GetSignedBitsCount(value, 1), bits) << value;

    EXPECT_EQ(MaxAbsOf2(-7, 5), 7);
    EXPECT_EQ(MaxAbsOf4(1, -2, 3, -40), 40);
    // The magnitude of INT_MIN does not fit in int32_t, so the result is clamped to INT_MAX.
    EXPECT_EQ(MaxAbsOf2(INT_MIN, 0), INT_MAX);

    // Bit indices start at 1 and cover 16 bits only, so index 0 and index 17 are never set.
    EXPECT_TRUE(IsBitSet(0x0001, 1));
    EXPECT_TRUE(IsBitSet(0x8000, 16));
    EXPECT_FALSE(IsBitSet(0x8000, 15));
    EXPECT_FALSE(IsBitSet(0x10000, 17));
    EXPECT_FALSE(IsBitSet(0xFFFF, 0));
}

TEST(SWFTools, FixedPoint) {
    // This is 8.8 fixed point: 29.97 × 256 = 7672.32, which gives 7672 = 0x1DF8. -0.5 gives -128,
    // seen as the 16-bit value 0xFF80.
    EXPECT_EQ(FloatToFixed8(12.0f), 0x0C00);
    EXPECT_EQ(FloatToFixed8(29.97f), 0x1DF8);
    EXPECT_EQ(Fixed8ToFloat(0x0C00), 12.0f);
    EXPECT_EQ(Fixed8ToFloat(0x1D80), 29.5f);
    // The fraction is rounded half to even.
    EXPECT_EQ(FloatToFixed8(0.5f / 256), 0);
    EXPECT_EQ(FloatToFixed8(1.5f / 256), 2);
    EXPECT_EQ(FloatToFixed8(-0.5f), 0xFF80);

    // This is 16.16 fixed point, truncated toward zero rather than rounded: half of one unit gives
    // 0.
    EXPECT_EQ(FloatToFixed(1.0f), 65536);
    EXPECT_EQ(FloatToFixed(-0.5f), -32768);
    EXPECT_EQ(FloatToFixed(1.0f / 131072), 0) << "toward zero";
    EXPECT_EQ(FixedToFloat(-32768), -0.5f);
    EXPECT_EQ(FixedToFloat(0x18000), 1.5f);
    // Out of range values stay defined.
    EXPECT_EQ(FloatToFixed(1e9f), INT_MAX);
    EXPECT_EQ(FloatToFixed(NAN), 0);
    EXPECT_EQ(FloatToFixed8(NAN), 0);
}

TEST(SWFTools, RectanglesAndColours) {
    EXPECT_EQ(NormalizeRect(Rect(10, 20, -5, 3)), Rect(-5, 3, 10, 20));
    // With true the rectangle is sorted and scaled by 20 (550 → 11000). The record's order is
    // XMin, XMax, YMin, YMax.
    EXPECT_EQ(RectToSWFRect(Rect(550, 400, 0, 0), true), (TSWFRectRec{0, 11000, 0, 8000}));
    EXPECT_EQ(RectToSWFRect(Rect(-1, 2, 3, -4), false), (TSWFRectRec{-1, 3, -4, 2}));

    const TSWFRGBARec packed = MakeSWFRGBA(0x11, 0x22, 0x33, 0x44);
    // Red is the low byte and alpha the high byte.
    EXPECT_EQ(packed, 0x44332211u);
    EXPECT_EQ(SWFRGBAToRGB(packed), MakeSWFRGB(0x11, 0x22, 0x33));
    EXPECT_EQ(RGBToSWFRGBA(MakeSWFRGB(0x11, 0x22, 0x33), 0x44), packed);

    // Framework colours are 0x00BBGGRR; system colours resolve through the fixed colour table.
    EXPECT_EQ(ColorToSWFRGB(0x00332211), MakeSWFRGB(0x11, 0x22, 0x33));
    // clRed is 0x000000FF, so red lands in the low byte and 0x80 becomes alpha.
    EXPECT_EQ(ColorToSWFRGBA(clRed, 0x80), 0x800000FFu);
    // clBtnFace resolves through system colour index 15, whose 0x00BBGGRR value is split into
    // channels here.
    const COLORREF face = GetSysColor(15);
    EXPECT_EQ(ColorToSWFRGB(clBtnFace), MakeSWFRGB(face & 0xFF, (face >> 8) & 0xFF, face >> 16));
}

// The polynomial form against the Bernstein form of the same curve.
TEST(SWFTools, CubicBezierPoint) {
    const int32_t p0 = -100, p1 = 250, p2 = 40, p3 = 900;
    for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        // Both forms use the same float t widened to double, so only the evaluation method
        // differs. At t = 0 the result is p0 and at t = 1 it is p3.
        const double u = 1.0 - t;
        const double bernstein = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + double(t) * t * t * p3;
        EXPECT_NEAR(CubicBezierPoint(p0, p1, p2, p3, t), bernstein, 1e-9) << t;
    }
}

}  // namespace
