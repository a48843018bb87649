// Imaging annotations: the annotation data written and read back, data from other writers
// (without the integer-size flag, other creation scales), and damaged data.
#include <algorithm>
#include <cstring>
#include <tuple>

#include <gtest/gtest.h>

#include "imagecore/ieutilsMetaLists.h"
#include "imagecore/ieviewservices.h"
#include "testsupport/TestSupport.h"

using testsupport::Bytes;
using testsupport::Hex;
using testsupport::ToHex;

namespace {

constexpr int32_t kFontHeight = 48;

// Stores the value little-endian, lowest byte first. Negative values pass through uint32_t so the
// shifts are defined; for example, -16 is stored as F0 FF FF FF.
void PutInt(uint8_t* p, int32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(value) >> (8 * i));
}
// Reverses PutInt. The top byte is widened to uint32_t before the shift by 24 so its high bit does
// not overflow int, and the cast back to int32_t restores negative values.
int32_t GetInt(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// A mark of the given type whose other attribute bytes are a pattern, with the font height set.
std::unique_ptr<TIEImagingObject> Mark(int32_t type, int32_t fontHeight = -16) {
    auto mark = std::make_unique<TIEImagingObject>();
    // Each attribute byte becomes its index times 7 plus the type, wrapping at 256, so a round
    // trip that drops or moves a byte shows up. The type and the font height are then written over
    // the pattern at offsets 0 and 48.
    for (size_t i = 0; i < mark->Attributes.size(); ++i) mark->Attributes[i] = uint8_t(i * 7 + type);
    PutInt(mark->Attributes.data(), type);
    PutInt(&mark->Attributes[kFontHeight], fontHeight);
    return mark;
}

// Returns the saved bytes, or an empty vector when SaveToBuffer leaves the buffer null. The
// starting length of -1 is only used when a buffer comes back.
Bytes Save(const TIEImagingAnnot& annot) {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t length = -1;
    annot.SaveToBuffer(buffer, length);
    return buffer ? Bytes(buffer.get(), buffer.get() + length) : Bytes{};
}

// The annotation of one of every kind of mark.
void FillEveryKind(TIEImagingAnnot& annot) {
    // The image mark (type 1) gets a 3x2 bitmap whose red and green channels depend on the pixel
    // position (red 0, 80 or 160; green 0 or 200), so the round trip can compare every pixel.
    auto image = Mark(1);
    image->Image = std::make_unique<TIEBitmap>();
    image->Image->Allocate(3, 2, ie24RGB);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) image->Image->SetPixelRGB24(x, y, TRGB{uint8_t(x * 80), uint8_t(y * 200), 7});
    annot.Add(std::move(image));
    annot.Add(Mark(2));   // a rectangle: attributes only
    auto line = Mark(3);
    // The points include a negative coordinate and values above 255, so all bytes of the stored
    // 32-bit coordinates are exercised.
    line->Points = {{1, 2}, {-30, 40}, {500, 600}};
    annot.Add(std::move(line));
    auto freehand = Mark(4);
    freehand->Points = {{0, 0}, {9, 9}};
    annot.Add(std::move(freehand));
    // Each text type gets its own font height of -13 minus the type (for example -20 for type 7),
    // so the round trip shows that each mark keeps its own height.
    for (int32_t type : {7, 8, 9, 10}) {
        auto text = Mark(type, -13 - type);
        text->Text = "note " + std::to_string(type);
        annot.Add(std::move(text));
    }
}

}  // namespace

TEST(ImagingAnnotData, EmptyListSavesNothing) {
    TIEImagingAnnot annot;
    // The buffer and the length start out set so the test can see SaveToBuffer reset both for an
    // empty list. Loading a null buffer of length 0 is accepted and leaves no marks.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[1]);
    int32_t length = 5;
    annot.SaveToBuffer(buffer, length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(annot.LoadFromBuffer(nullptr, 0));
    EXPECT_EQ(annot.Count(), 0);
}

TEST(ImagingAnnotData, HeaderDefaultBlocksAndLineMarkBytes) {
    TIEImagingAnnot annot;
    auto line = Mark(3);
    line->Points = {{1, 2}};
    const Bytes attributes(line->Attributes.begin(), line->Attributes.end());
    annot.Add(std::move(line));
    // Each record is a 4-byte type, a 4-byte 12, an 8-byte zero-padded block name, a 4-byte
    // payload size and the payload. Two default blocks, OiGroup and OiIndex, come first; then the
    // mark's 164 (0xA4) attribute bytes follow under type 5.
    Bytes expected = Hex("00000000 01000000"                                   // header, flag 1
                         "02000000 0C000000 4F6947726F757000 02000000 3000"    // OiGroup "0"
                         "02000000 0C000000 4F69496E64657800 02000000 3100"    // OiIndex "1"
                         "05000000 A4000000");                                 // attributes
    expected.insert(expected.end(), attributes.begin(), attributes.end());
    // The 16-byte OiAnoDat payload holds a leading 32-bit 1, the point count 1 and the point (1,
    // 2). The mark's own OiGroup and OiIndex blocks follow, also under type 6.
    const Bytes marks = Hex("06000000 0C000000 4F69416E6F446174 10000000 01000000 01000000 01000000 02000000"
                            "06000000 0C000000 4F6947726F757000 02000000 3000"
                            "06000000 0C000000 4F69496E64657800 02000000 3000");
    expected.insert(expected.end(), marks.begin(), marks.end());
    EXPECT_EQ(ToHex(Save(annot)), ToHex(expected));
}

TEST(ImagingAnnotData, EveryKindOfMarkRoundTrips) {
    TIEImagingAnnot source;
    FillEveryKind(source);
    source.SetUserChanged(true);
    const Bytes data = Save(source);
    TIEImagingAnnot back;
    // The target is flagged as user-changed before loading, so the check below shows that loading
    // clears the flag.
    back.SetUserChanged(true);
    ASSERT_TRUE(back.LoadFromBuffer(data.data(), int32_t(data.size())));
    EXPECT_FALSE(back.UserChanged());
    ASSERT_EQ(back.Count(), source.Count());
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TIEImagingObject& a = source.Objects(i);
        const TIEImagingObject& b = back.Objects(i);
        EXPECT_EQ(a.Attributes, b.Attributes) << i;   // the text marks' font heights included
        EXPECT_EQ(a.Points, b.Points) << i;
        EXPECT_EQ(a.Text, b.Text) << i;
        ASSERT_EQ(a.Image != nullptr, b.Image != nullptr) << i;
        if (!a.Image) continue;
        ASSERT_EQ(b.Image->GetWidth(), 3);
        ASSERT_EQ(b.Image->GetHeight(), 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                // Pixels are compared channel by channel as tuples, so a mismatch prints all three
                // values.
                const TRGB pa = a.Image->GetPixelRGB24(x, y), pb = b.Image->GetPixelRGB24(x, y);
                EXPECT_EQ(std::make_tuple(pa.r, pa.g, pa.b), std::make_tuple(pb.r, pb.g, pb.b)) << x << "," << y;
            }
    }
    // Written again, the data is the same.
    EXPECT_EQ(Save(back), data);
}

// Data of another writer: integer-size flag 0 (4 reserved bytes after each block size), a text
// mark created at 192 dpi and one whose creation scale is 0.
TEST(ImagingAnnotData, ReadsReservedBytesAndRescalesFontHeights) {
    // The rescaled font height depends on the screen DPI global, so the test pins it to 96 and
    // puts the saved value back at the end.
    const int32_t savedDpi = IEScreenDpiY;
    IEScreenDpiY = 96;
    // A header flag of 0 means every block carries 4 reserved bytes after its size, which the
    // block helper writes as -1.
    Bytes data = Hex("00000000 00000000");
    auto record = [&](int32_t type, const Bytes& body) {
        Bytes head(8);
        PutInt(head.data(), type);
        PutInt(head.data() + 4, 12);
        data.insert(data.end(), head.begin(), head.end());
        data.insert(data.end(), body.begin(), body.end());
    };
    auto block = [&](const char* name, const Bytes& payload) {
        Bytes body(16);
        // strncpy zero-pads names shorter than 8 bytes. "OiAnoDat" and "OiAnText" fill all 8 bytes
        // and get no terminator.
        std::strncpy(reinterpret_cast<char*>(body.data()), name, 8);
        PutInt(body.data() + 8, int32_t(payload.size()));
        PutInt(body.data() + 12, -1);   // reserved
        body.insert(body.end(), payload.begin(), payload.end());
        return body;
    };
    auto attributes = [&](int32_t type, int32_t height) {
        const auto mark = Mark(type, height);
        return Bytes(mark->Attributes.begin(), mark->Attributes.end());
    };
    record(2, block("OiGroup", Hex("3000")));
    record(5, attributes(4, 0));
    record(6, block("OiAnoDat", Hex("05000000 02000000 0A000000 0B000000 0C000000 0D000000")));
    record(5, attributes(7, 20));
    // The third field is the creation scale, 0x177 = 375. The scale of 0 at 318 leaves the height
    // of 20 unchanged, as the check at 327 shows.
    record(6, block("OiAnText", Hex("00000000 E8030000 77010000 02000000 6869 00")));   // scale 375
    record(5, attributes(9, 20));
    record(6, block("OiAnText", Hex("00000000 E8030000 00000000 02000000 6F6B 00")));   // scale 0

    TIEImagingAnnot annot;
    ASSERT_TRUE(annot.LoadFromBuffer(data.data(), int32_t(data.size())));
    // The group record starts no mark. Each type-5 attribute record starts one, and the type-6
    // record after it adds its points or text.
    ASSERT_EQ(annot.Count(), 3);
    EXPECT_EQ(annot.Objects(0).Points, (std::vector<TPoint>{{10, 11}, {12, 13}}));
    EXPECT_EQ(annot.Objects(1).Text, "hi");
    EXPECT_EQ(GetInt(&annot.Objects(1).Attributes[kFontHeight]), 40);   // 20 * 72000 / 375 / 96
    EXPECT_EQ(annot.Objects(2).Text, "ok");
    EXPECT_EQ(GetInt(&annot.Objects(2).Attributes[kFontHeight]), 20);
    IEScreenDpiY = savedDpi;
}

TEST(ImagingAnnotData, DamagedDataIsRejectedWithoutReadingPastIt) {
    TIEImagingAnnot source;
    FillEveryKind(source);
    const Bytes data = Save(source);
    // Every truncation: no read past the end (the sanitizers watch), whole marks only.
    for (size_t size = 1; size < data.size(); ++size) {
        // Each truncated copy is a heap block of exactly that size, so a read past the end is
        // caught. The load may fail but must never produce more marks than the source has.
        const std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
        std::memcpy(copy.get(), data.data(), size);
        TIEImagingAnnot annot;
        annot.LoadFromBuffer(copy.get(), int32_t(size));
        EXPECT_LE(annot.Count(), source.Count()) << size;
    }
    // Blocks that claim more than they hold.
    TIEImagingAnnot lineAnnot;
    auto lineMark = Mark(3);
    lineMark->Points = {{1, 2}};
    lineAnnot.Add(std::move(lineMark));
    const Bytes line = Save(lineAnnot);
    // 8 header bytes, plus two default blocks of 22 bytes (4 + 4 + 8 + 4 + 2), plus an 8-byte
    // record head and 164 attribute bytes, gives 224. From there, +16 is the payload size and +24
    // the point count after the leading value.
    const size_t marks = 8 + 2 * 22 + 8 + 164;   // the line mark's OiAnoDat record starts here
    const struct {
        const char* what;
        size_t at;
        int32_t value;
    } damages[] = {
        {"point count past the block", marks + 24, 2},
        {"negative point count", marks + 24, -1},
        {"huge point count", marks + 24, 0x7FFFFFFF},
        {"block size past the data", marks + 16, 1000},
        {"negative block size", marks + 16, -8},
    };
    for (const auto& damage : damages) {
        Bytes bad = line;
        PutInt(bad.data() + damage.at, damage.value);
        TIEImagingAnnot annot;
        // Every damage must make the load fail while keeping the mark built from its attribute
        // record, with no points. The undamaged data at 369 loads successfully.
        EXPECT_FALSE(annot.LoadFromBuffer(bad.data(), int32_t(bad.size()))) << damage.what;
        ASSERT_EQ(annot.Count(), 1) << damage.what;   // the mark keeps its attributes
        EXPECT_TRUE(annot.Objects(0).Points.empty()) << damage.what;
    }
    EXPECT_TRUE(TIEImagingAnnot().LoadFromBuffer(line.data(), int32_t(line.size())));
    // Text and image blocks too short for their headers, and a DIB that is no DIB.
    for (int32_t type : {1, 7}) {
        TIEImagingAnnot annot;
        auto mark = Mark(type);
        if (type == 1) {
            mark->Image = std::make_unique<TIEBitmap>();
            mark->Image->Allocate(1, 1, ie24RGB);
        }
        annot.Add(std::move(mark));
        Bytes bad = Save(annot);
        const char* name = type == 1 ? "OiDIB" : "OiAnText";
        // std::search finds the block name. Its size field sits 8 bytes past the start of the
        // name, and cutting it to 4 turns the rest of the payload into bytes read as following
        // records.
        const auto at = std::search(bad.begin(), bad.end(), name, name + std::strlen(name)) - bad.begin();
        PutInt(bad.data() + at + 8, 4);   // the block holds 4 bytes of its data, then garbage
        TIEImagingAnnot back;
        EXPECT_FALSE(back.LoadFromBuffer(bad.data(), int32_t(bad.size()))) << type;
        ASSERT_GE(back.Count(), 1) << type;
        EXPECT_EQ(back.Objects(0).Image, nullptr) << type;
        EXPECT_EQ(back.Objects(0).Text, "") << type;
    }
}
