// The DICOM reader on data sets built here, checked against the exact samples they hold: the three
// encodings of the element stream, native, RLE and encapsulated multi-frame pixel data, rescaling,
// windowing and MONOCHROME1, damaged input. (ImageMagick writes no DICOM and refuses data sets
// this small, so it cannot serve as the reference here.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "imageio/iedicom.h"
#include "imageio/tests/CodecTestSupport.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

enum class TEncoding { ExplicitLittle, ImplicitLittle, ExplicitBig };

// A data set written element by element in one of the three encodings (group 0002 always
// explicit little endian).
class TDataSet {
public:
    explicit TDataSet(TEncoding encoding, bool part10 = true) : encoding_(encoding) {
        if (part10) {
            bytes_.assign(128, 0);
            bytes_.insert(bytes_.end(), {'D', 'I', 'C', 'M'});
        }
        const char* syntax = encoding == TEncoding::ExplicitLittle ? "1.2.840.10008.1.2.1"
                             : encoding == TEncoding::ImplicitLittle ? "1.2.840.10008.1.2"
                                                                     : "1.2.840.10008.1.2.2";
        Text(0x0002, 0x0010, "UI", syntax);
    }
    TDataSet& Syntax(const std::string& syntax) {
        // Replaces the transfer syntax written first (same length keeps the layout simple).
        Text(0x0002, 0x0010, "UI", syntax);
        return *this;
    }
    TDataSet& Text(uint16_t group, uint16_t element, const char* vr, std::string text) {
        if (text.size() % 2) text += vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ';
        return Element(group, element, vr, Bytes(text.begin(), text.end()));
    }
    TDataSet& US(uint16_t group, uint16_t element, uint16_t value) {
        const bool big = encoding_ == TEncoding::ExplicitBig && group != 2;
        return Element(group, element, "US", big ? Bytes{uint8_t(value >> 8), uint8_t(value)} : Bytes{uint8_t(value), uint8_t(value >> 8)});
    }
    TDataSet& Element(uint16_t group, uint16_t element, const char* vr, const Bytes& value, bool undefined = false) {
        const bool big = encoding_ == TEncoding::ExplicitBig && group != 2;
        const bool explicitVR = group == 2 || (encoding_ != TEncoding::ImplicitLittle && group != 0xFFFE);
        Put16(group, big);
        Put16(element, big);
        const uint32_t length = undefined ? 0xFFFFFFFF : uint32_t(value.size());
        if (explicitVR) {
            bytes_.insert(bytes_.end(), {uint8_t(vr[0]), uint8_t(vr[1])});
            const std::string v(vr, 2);
            if (v == "OB" || v == "OW" || v == "SQ" || v == "UN" || v == "UT") {
                bytes_.insert(bytes_.end(), {0, 0});
                Put32(length, big);
            } else {
                Put16(uint16_t(length), big);
            }
        } else {
            Put32(length, big);
        }
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    TDataSet& Image(uint16_t columns, uint16_t rows, uint16_t samples, uint16_t bits, const char* photometric) {
        US(0x0028, 0x0002, samples);
        Text(0x0028, 0x0004, "CS", photometric);
        US(0x0028, 0x0010, rows);
        US(0x0028, 0x0011, columns);
        US(0x0028, 0x0100, bits);
        US(0x0028, 0x0101, bits);
        return *this;
    }
    Bytes Pixels(const Bytes& data) {
        Element(0x7FE0, 0x0010, data.size() > 0 && bits16_ ? "OW" : "OB", data);
        return bytes_;
    }
    // Encapsulated frames: the offset table, then one item per frame.
    Bytes Frames(const std::vector<Bytes>& frames, bool table = true) {
        Put16(0x7FE0, false);
        Put16(0x0010, false);
        bytes_.insert(bytes_.end(), {'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
        Bytes offsets;
        uint32_t offset = 0;
        for (const Bytes& f : frames) {
            for (int k = 0; k < 4; ++k) offsets.push_back(uint8_t(offset >> (8 * k)));
            offset += uint32_t(f.size()) + 8;
        }
        Item(table ? offsets : Bytes{});
        for (const Bytes& f : frames) Item(f);
        return bytes_;
    }
    void Bits16() { bits16_ = true; }

private:
    void Item(const Bytes& value) {
        bytes_.insert(bytes_.end(), {0xFE, 0xFF, 0x00, 0xE0});
        Put32(uint32_t(value.size()), false);
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    void Put16(uint16_t v, bool big) {
        if (big) bytes_.insert(bytes_.end(), {uint8_t(v >> 8), uint8_t(v)});
        else bytes_.insert(bytes_.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void Put32(uint32_t v, bool big) {
        if (big) {
            Put16(uint16_t(v >> 16), true);
            Put16(uint16_t(v), true);
        } else {
            Put16(uint16_t(v), false);
            Put16(uint16_t(v >> 16), false);
        }
    }
    TEncoding encoding_;
    Bytes bytes_;
    bool bits16_ = false;
};

struct Decoded {
    TIEBitmap bitmap;
    TIOParamsVals params{nullptr};
    bool aborted = false;
};

// The first data sets decoded here are also seeds for the fuzz target when $IMAGEIO_CORPUS_OUT is set.
void KeepAsSeed(const Bytes& bytes) {
    static int count = 0;
    const char* folder = std::getenv("IMAGEIO_CORPUS_OUT");
    if (folder == nullptr || *folder == 0 || bytes.empty() || count >= 40) return;
    WriteFile(std::string(folder) + "/dicom-" + std::to_string(count++) + ".dcm", bytes);
}

void Decode(const Bytes& bytes, Decoded& out, bool headerOnly = false) {
    KeepAsSeed(bytes);
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) { ReadDICOMStream(s, out.params, out.bitmap, headerOnly, p); });
}

// The bitmap's bytes row by row (ie8g: one a pixel, ie24RGB: R, G, B, ie16g: the words).
std::vector<uint32_t> Samples(TIEBitmap& b) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            switch (b.GetPixelFormat()) {
                case ie8g: out.push_back(row[x]); break;
                case ie16g: out.push_back(uint32_t(row[2 * x] | row[2 * x + 1] << 8)); break;
                default: out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            }
        }
    }
    return out;
}

const Bytes kGray12 = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 255};

TEST(DICOMReader, ElementEncodings) {
    struct Case {
        const char* name;
        TEncoding encoding;
        bool part10;
    };
    const Case cases[] = {
        {"explicit little endian", TEncoding::ExplicitLittle, true},
        {"implicit little endian", TEncoding::ImplicitLittle, true},
        {"explicit big endian", TEncoding::ExplicitBig, true},
        {"bare implicit data set", TEncoding::ImplicitLittle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSet set(c.encoding, c.part10);
        set.Text(0x0010, 0x0010, "PN", "Doe^Jane").Image(4, 3, 1, 8, "MONOCHROME2");
        const Bytes bytes = set.Pixels(kGray12);
        Decoded d;
        Decode(bytes, d);
        ASSERT_FALSE(d.aborted);
        ASSERT_EQ(d.bitmap.GetPixelFormat(), ie8g);
        EXPECT_EQ(d.params.Width, 4);
        EXPECT_EQ(d.params.Height, 3);
        EXPECT_EQ(d.params.BitsPerSample, 8);
        EXPECT_EQ(Samples(d.bitmap), std::vector<uint32_t>(kGray12.begin(), kGray12.end()));
        // Every element before the pixel data is listed, with its value.
        ASSERT_GE(d.params.DICOMTags->GetCount(), 8);
        const TIEDICOMTag& name = d.params.DICOMTags->GetTag(1);
        EXPECT_EQ(name.Group, 0x0010);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Data.data())), "Doe^Jane");
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        EXPECT_EQ(CheckDICOMStream(stream), c.part10);
    }
}

// An implicit-VR file names no representations: the tag list takes them from the dictionary
// (group lengths are UL everywhere, overlay groups repeat, unknown and data-dependent ones are
// "xs"), and a 2-byte US value is read as a number where the dictionary says US.
TEST(DICOMReader, ImplicitRepresentationsComeFromTheDictionary) {
    TDataSet set(TEncoding::ImplicitLittle, false);
    set.Element(0x0008, 0x0000, "UL", {4, 0, 0, 0})
        .Text(0x0008, 0x0020, "DA", "20240131")
        .Text(0x0010, 0x0040, "CS", "F")
        .Text(0x0010, 0x1010, "AS", "042Y")
        .Element(0x0018, 0x1310, "US", {0, 0, 0, 1, 0, 1, 0, 0})
        .Text(0x0020, 0x0013, "IS", "7")
        .Element(0x0028, 0x0106, "US", {0, 0})
        .Element(0x0029, 0x1010, "UN", {1, 2})
        .Text(0x0040, 0x0009, "SH", "STEP1 ")
        .Element(0x0054, 0x0081, "US", {5, 0})
        .Element(0x6002, 0x0010, "US", {3, 0})
        .Image(4, 3, 1, 8, "MONOCHROME2");
    Decoded d;
    Decode(set.Pixels(kGray12), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.Width, 4);   // US read as numbers through the dictionary
    const struct {
        uint16_t group, element;
        const char* vr;
    } expected[] = {{0x0002, 0x0010, "UI"}, {0x0008, 0x0000, "UL"}, {0x0008, 0x0020, "DA"}, {0x0010, 0x0040, "CS"},
                    {0x0010, 0x1010, "AS"}, {0x0018, 0x1310, "US"}, {0x0020, 0x0013, "IS"}, {0x0028, 0x0106, "xs"},
                    {0x0029, 0x1010, "xs"}, {0x0040, 0x0009, "SH"}, {0x0054, 0x0081, "US"}, {0x6002, 0x0010, "US"}, {0x0028, 0x0002, "US"}, {0x0028, 0x0004, "CS"}};
    ASSERT_GE(d.params.DICOMTags->GetCount(), int32_t(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TIEDICOMTag& tag = d.params.DICOMTags->GetTag(int32_t(i));
        SCOPED_TRACE(i);
        EXPECT_EQ(tag.Group, expected[i].group);
        EXPECT_EQ(tag.Element, expected[i].element);
        EXPECT_EQ(std::string(tag.VR.data(), 2), expected[i].vr);
    }
}

TEST(DICOMReader, NativeColourAndMonochrome1) {
    Bytes interleaved, planar(36);
    for (int i = 0; i < 12; ++i) {
        const uint8_t r = uint8_t(i * 20), g = uint8_t(255 - i * 7), b = uint8_t(i * i);
        interleaved.insert(interleaved.end(), {r, g, b});
        planar[size_t(i)] = r;
        planar[size_t(12 + i)] = g;
        planar[size_t(24 + i)] = b;
    }
    for (int planarConfiguration : {0, 1}) {
        SCOPED_TRACE(planarConfiguration);
        TDataSet set(TEncoding::ExplicitLittle);
        set.Image(4, 3, 3, 8, "RGB").US(0x0028, 0x0006, uint16_t(planarConfiguration));
        const Bytes bytes = set.Pixels(planarConfiguration ? planar : interleaved);
        Decoded d;
        Decode(bytes, d);
        ASSERT_FALSE(d.aborted);
        EXPECT_EQ(Samples(d.bitmap), std::vector<uint32_t>(interleaved.begin(), interleaved.end()));
    }
    TDataSet mono1(TEncoding::ExplicitLittle);
    mono1.Image(4, 3, 1, 8, "MONOCHROME1 ");
    Decoded d;
    Decode(mono1.Pixels(kGray12), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(Samples(d.bitmap)[1], 245u);
}

// 16-bit samples: rescale, the running offset of negative values, windowing, the stretch.
TEST(DICOMReader, RescaleWindowAndStretch) {
    auto words = [](std::vector<uint16_t> values) {
        Bytes b;
        for (uint16_t v : values) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
        return b;
    };
    TDataSet ct(TEncoding::ExplicitLittle);
    ct.Image(4, 1, 1, 16, "MONOCHROME2").Text(0x0028, 0x1052, "DS", "-1024").Text(0x0028, 0x1053, "DS", "1");
    Decoded d;
    Decode(ct.Pixels(words({0, 1024, 2048, 4096})), d);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.GetPixelFormat(), ie16g);
    EXPECT_EQ(Samples(d.bitmap), (std::vector<uint32_t>{0, 16383, 32767, 65535}));

    // Centre 40, width 400: -160 and below give 0, 239 and above the top.
    TDataSet windowed(TEncoding::ExplicitLittle);
    windowed.Image(5, 1, 1, 16, "MONOCHROME2")
        .Text(0x0028, 0x1050, "DS", "40\\50")
        .Text(0x0028, 0x1051, "DS", "400")
        .Text(0x0028, 0x1052, "DS", "-1024");
    Decoded w;
    Decode(windowed.Pixels(words({0, 1024 - 160, 1024 + 40, 1024 + 239, 4000})), w);
    ASSERT_FALSE(w.aborted);
    const std::vector<uint32_t> s = Samples(w.bitmap);
    EXPECT_EQ(s[0], 0u);
    EXPECT_EQ(s[1], 0u);
    EXPECT_GT(s[2], 32000u);
    EXPECT_LT(s[2], 33500u);
    EXPECT_EQ(s[3], 65535u);
    EXPECT_EQ(s[4], 65535u);

    // Width 1 never divides by zero.
    TDataSet narrow(TEncoding::ExplicitLittle);
    narrow.Image(2, 1, 1, 16, "MONOCHROME2").Text(0x0028, 0x1050, "DS", "100").Text(0x0028, 0x1051, "DS", "1");
    Decoded n;
    Decode(narrow.Pixels(words({50, 150})), n);
    EXPECT_FALSE(n.aborted);
    EXPECT_EQ(Samples(n.bitmap), (std::vector<uint32_t>{0, 65535}));
}

// RLE frames in encapsulated data: gray and colour, several frames with an index past the last.
TEST(DICOMReader, RunLengthFramesAndFrameIndex) {
    // A 64-byte RLE header for the given segments, then the segments (PackBits).
    auto frame = [](const std::vector<Bytes>& segments) {
        Bytes f(64, 0);
        f[0] = uint8_t(segments.size());
        uint32_t offset = 64;
        for (size_t k = 0; k < segments.size(); ++k) {
            for (int b = 0; b < 4; ++b) f[4 + 4 * k + size_t(b)] = uint8_t(offset >> (8 * b));
            offset += uint32_t(segments[k].size());
        }
        for (const Bytes& s : segments) f.insert(f.end(), s.begin(), s.end());
        return f;
    };
    // 4 x 1 gray: a run of 3 (control -2) then a literal of 1.
    std::vector<Bytes> frames;
    for (uint8_t level : {10, 20, 30}) frames.push_back(frame({{0xFE, level, 0x00, 99}}));
    TDataSet set(TEncoding::ExplicitLittle);
    set.Syntax("1.2.840.10008.1.2.5").Image(4, 1, 1, 8, "MONOCHROME2").Text(0x0028, 0x0008, "IS", "3");
    const Bytes bytes = set.Frames(frames);
    for (int32_t index : {0, 1, 5}) {
        SCOPED_TRACE(index);
        Decoded d;
        d.params.DICOMImageIndex = index;
        Decode(bytes, d);
        ASSERT_FALSE(d.aborted);
        EXPECT_EQ(d.params.ImageCount, 3);
        EXPECT_EQ(d.params.DICOMImageIndex, std::min(index, 2));
        // Stretched: the run is the smallest value, the literal the largest.
        EXPECT_EQ(Samples(d.bitmap), (std::vector<uint32_t>{0, 0, 0, 255}));
    }
    // Colour: segments red, green, blue.
    TDataSet colour(TEncoding::ExplicitLittle);
    colour.Syntax("1.2.840.10008.1.2.5").Image(2, 1, 3, 8, "RGB");
    Decoded c;
    Decode(colour.Frames({frame({{0x01, 0, 255}, {0x01, 255, 0}, {0xFF, 128}})}), c);
    ASSERT_FALSE(c.aborted);
    EXPECT_EQ(Samples(c.bitmap), (std::vector<uint32_t>{0, 255, 128, 255, 0, 128}));
}

// A JPEG baseline frame goes through the JPEG codec and the 8-bit windowing; a header that claims
// a larger image than the frame holds changes nothing outside the frame's rows.
TEST(DICOMReader, JPEGBaselineFrame) {
    TVuridArIO encoder;
    encoder.IEBitmap()->Allocate(8, 4, ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) encoder.IEBitmap()->SetPixelRGB24(x, y, TRGB{uint8_t(x * 30), uint8_t(x * 30), uint8_t(x * 30)});
    encoder.IOParams().JPEGColorSpace = 1;   // gray
    TMemoryStream jpeg;
    encoder.SaveToStreamJpeg(jpeg);
    ASSERT_FALSE(encoder.AbortFlag);
    Bytes frame(jpeg.Memory(), jpeg.Memory() + jpeg.Size());
    if (frame.size() % 2) frame.push_back(0);
    TDataSet set(TEncoding::ExplicitLittle);
    set.Syntax("1.2.840.10008.1.2.4.50").Image(64, 4, 1, 8, "MONOCHROME1");
    Decoded d;
    Decode(set.Frames({frame}), d);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.GetWidth(), 8);
    // Stretched and inverted: the darkest column becomes white, the brightest black.
    EXPECT_EQ(d.bitmap.GetPixelAsRGB(0, 0).r, 255);
    EXPECT_EQ(d.bitmap.GetPixelAsRGB(7, 0).r, 0);
}

TEST(DICOMReader, DamagedInputFailsCleanly) {
    auto good = [] {
        TDataSet set(TEncoding::ExplicitLittle);
        set.Image(4, 3, 1, 8, "MONOCHROME2");
        return set;
    };
    Bytes truncated = good().Pixels(kGray12);
    truncated.resize(truncated.size() - 1);
    TDataSet badFrames = good();
    badFrames.Text(0x0028, 0x0008, "IS", "three");
    TDataSet noPixels = good();
    TDataSet hugeLength(TEncoding::ExplicitLittle);
    hugeLength.Element(0x0010, 0x0010, "UT", Bytes(4, 'x'));
    Bytes huge = hugeLength.Pixels(kGray12);
    huge[128 + 4 + 8 + 20 + 8] = 0xFF;   // the UT element's 32-bit length becomes huge
    struct Case {
        const char* name;
        Bytes bytes;
        bool aborts;
    };
    const Case cases[] = {
        {"good", good().Pixels(kGray12), false},
        {"empty", {}, true},
        {"truncated pixel data", truncated, true},
        {"no pixel data", noPixels.Pixels({}), true},
        {"frame count not a number", badFrames.Pixels(kGray12), true},
        {"element length past the end", huge, true},
        {"encapsulated frame without item tag",
         [] {
             TDataSet s(TEncoding::ExplicitLittle);
             s.Syntax("1.2.840.10008.1.2.5").Image(4, 1, 1, 8, "MONOCHROME2");
             Bytes b = s.Frames({Bytes(70, 0)});
             b[b.size() - 78] = 0;   // the frame item's tag
             return b;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        Decode(c.bytes, d);
        EXPECT_EQ(d.aborted, c.aborts);
    }
    // Random damage (the sanitizers watch).
    const Bytes base = good().Pixels(kGray12);
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = base;
        for (int k = 0; k < 3; ++k) damaged[128 + random() % (damaged.size() - 128)] = uint8_t(random());
        damaged.resize(random() % (damaged.size() + 1));
        Decoded d;
        Decode(damaged, d);
    }
}

// The component loads DICOM files by content and reads their header alone.
TEST(DICOMReader, ThroughTheComponent) {
    TDataSet set(TEncoding::ExplicitLittle);
    set.Image(4, 3, 1, 8, "MONOCHROME2");
    const Bytes bytes = set.Pixels(kGray12);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TVuridArIO io;
    io.LoadFromStream(stream);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileType, ioDICOM);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 4);
    stream.SetPosition(0);
    TVuridArIO header;
    header.ParamsFromStream(stream);
    EXPECT_EQ(header.IOParams().Height, 3);
}

}  // namespace
