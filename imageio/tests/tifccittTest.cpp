// CCITT fax rows: exact codes of T.4, round trips through every coding and fill order, hostile
// data, and files exchanged with ImageMagick (which decodes and encodes fax data with libtiff).
#include "imageio/tifccitt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A bilevel image, one bool per pixel, true = black.
struct TImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<std::vector<bool>> Black;
    bool operator==(const TImage&) const = default;
};

TImage BlankImage(int32_t width, int32_t height) {
    return TImage{width, height, std::vector<std::vector<bool>>(size_t(height), std::vector<bool>(size_t(width), false))};
}

size_t RowBytes(int32_t width) { return size_t((width + 7) / 8); }

// Packs one row for the encoders: set bit = black.
Bytes PackRow(const std::vector<bool>& black) {
    Bytes row(RowBytes(int32_t(black.size())), 0);
    for (size_t x = 0; x < black.size(); ++x)
        if (black[x]) row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
    return row;
}

// Unpacks a decoded row: clear bit = black.
std::vector<bool> UnpackDecoded(const Bytes& row, int32_t width) {
    std::vector<bool> black(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) black[size_t(x)] = (row[size_t(x / 8)] & (0x80 >> (x % 8))) == 0;
    return black;
}

// Bits as text, most significant first, for comparing with the code tables of T.4.
std::string BitText(const Bytes& bytes, size_t bits) {
    std::string text;
    for (size_t i = 0; i < bits; ++i) text += (bytes[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return text;
}

uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r = uint8_t(r | (0x80 >> i));
    return r;
}

using testsupport::StreamBytes;

enum class TCoding { MH, G3, G32D, G4 };

// Encodes rows as one strip.
Bytes EncodeStrip(const TImage& image, int32_t firstRow, int32_t rows, TCoding coding, int32_t fillOrder) {
    TMemoryStream stream;
    bool failed = false;
    int32_t pendingBits = 0;
    uint8_t pendingByte = 0;
    std::vector<uint8_t> reference;
    for (int32_t y = firstRow; y < firstRow + rows; ++y) {
        const Bytes row = PackRow(image.Black[size_t(y)]);
        switch (coding) {
        case TCoding::MH: CCITTEncodeRowMH(row.data(), image.Width, stream, fillOrder, failed); break;
        case TCoding::G3:
            CCITTEncodeRowG3(row.data(), image.Width, stream, fillOrder, failed, pendingBits, pendingByte);
            break;
        case TCoding::G32D:
            CCITTEncodeRowG32D(row.data(), image.Width, stream, fillOrder, failed, reference, pendingBits,
                               pendingByte);
            break;
        case TCoding::G4:
            CCITTEncodeRowG4(row.data(), image.Width, stream, fillOrder, failed, reference, pendingBits, pendingByte);
            break;
        }
    }
    switch (coding) {
    case TCoding::MH: break;
    case TCoding::G3: CCITTEncodeRowG3(nullptr, image.Width, stream, fillOrder, failed, pendingBits, pendingByte); break;
    case TCoding::G32D:
        CCITTEncodeRowG32D(nullptr, image.Width, stream, fillOrder, failed, reference, pendingBits, pendingByte);
        EXPECT_TRUE(reference.empty());
        break;
    case TCoding::G4:
        CCITTEncodeRowG4(nullptr, image.Width, stream, fillOrder, failed, reference, pendingBits, pendingByte);
        EXPECT_TRUE(reference.empty());
        break;
    }
    EXPECT_FALSE(failed);
    return StreamBytes(stream);
}

// Decodes rows of one strip into image, the way the TIFF strip decoder drives the row decoders.
void DecodeStrip(const Bytes& data, TImage& image, int32_t firstRow, int32_t rows, TCoding coding,
                 int32_t fillOrder) {
    Bytes row(RowBytes(image.Width));
    Bytes reference(RowBytes(image.Width), 0xFF);
    int64_t bitPos = 0;
    int64_t byteOffset = 0;
    for (int32_t y = firstRow; y < firstRow + rows; ++y) {
        switch (coding) {
        case TCoding::MH:
            byteOffset += CCITTDecodeRowMH(row.data(), data.data() + byteOffset, int64_t(data.size()) - byteOffset,
                                           fillOrder, image.Width);
            break;
        case TCoding::G3:
            bitPos = CCITTDecodeRow1D(row.data(), data.data(), int64_t(data.size()), fillOrder, bitPos, image.Width);
            break;
        case TCoding::G32D:
            bitPos = CCITTDecodeRow2D(row.data(), data.data(), int64_t(data.size()), true, fillOrder, bitPos,
                                      reference.data(), image.Width);
            break;
        case TCoding::G4:
            bitPos = CCITTDecodeRow2D(row.data(), data.data(), int64_t(data.size()), false, fillOrder, bitPos,
                                      reference.data(), image.Width);
            break;
        }
        image.Black[size_t(y)] = UnpackDecoded(row, image.Width);
    }
}

// A test page with every terminating and make-up code of both colours (when it is wide enough),
// rows that differ from the row above by small shifts (vertical modes), gaps (pass modes), noise,
// black row starts, and all-white and all-black rows.
TImage TestPage(int32_t width, int32_t height, uint32_t seed) {
    TImage image = BlankImage(width, height);
    std::mt19937 random(seed);
    auto span = [&](int32_t y, int32_t from, int32_t to) {
        for (int32_t x = std::max(from, 0); x < std::min(to, width); ++x) image.Black[size_t(y)][size_t(x)] = true;
    };
    int32_t y = 0;
    // Runs of 1 to 63 in both colours, as many per row as fit.
    for (int32_t n = 1, x = 0; n < 64 && y < height;) {
        if (x + 2 * n > width) {
            x = 0;
            ++y;
            continue;
        }
        span(y, x + n, x + 2 * n);
        x += 2 * n++;
        if (n == 64) ++y;
    }
    // Make-up codes m x 64: white m x 64 then black; and white 0, black m x 64 + m.
    for (int32_t m = 1; m <= 40 && y + 1 < height; ++m, y += 2) {
        span(y, 64 * m, width);
        span(y + 1, 0, 64 * m + m);
    }
    for (; y < height; ++y) {
        auto& row = image.Black[size_t(y)];
        switch (y % 6) {
        case 0:   // noise
            for (int32_t x = 0; x < width; ++x) row[size_t(x)] = random() % 3 == 0;
            break;
        case 1:   // the row above with every edge moved by -3 .. +3
        case 2: {
            const auto above = image.Black[size_t(y - 1)];
            int32_t shift = int32_t(random() % 7) - 3;
            for (int32_t x = 0; x < width; ++x) {
                if (x > 0 && above[size_t(x)] != above[size_t(x - 1)]) shift = int32_t(random() % 7) - 3;
                const int32_t from = std::clamp(x - shift, 0, width - 1);
                row[size_t(x)] = above[size_t(from)];
            }
            break;
        }
        case 3:   // a few wide blocks, starting black
            for (int32_t x = 0; x < width; ++x) row[size_t(x)] = (x / 97) % 2 == 0;
            break;
        case 4: row.assign(size_t(width), y % 12 == 4); break;   // all black or all white
        case 5:   // narrow stripes with gaps of growing width
            for (int32_t x = 0, gap = 1; x < width; x += gap + 2, ++gap) span(y, x, x + 2);
            break;
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Minimal TIFF and PBM files for the exchange with ImageMagick.

void Put16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

// A bilevel WhiteIsZero TIFF of our own strips.
Bytes WriteFaxTIFF(const TImage& image, TCoding coding, int32_t fillOrder, int32_t rowsPerStrip) {
    std::vector<Bytes> strips;
    for (int32_t y = 0; y < image.Height; y += rowsPerStrip)
        strips.push_back(EncodeStrip(image, y, std::min(rowsPerStrip, image.Height - y), coding, fillOrder));
    const uint32_t compression = coding == TCoding::MH ? 2 : coding == TCoding::G4 ? 4 : 3;
    struct TEntry { uint16_t Tag, Type; uint32_t Count, Value; };
    std::vector<TEntry> entries = {{256, 4, 1, uint32_t(image.Width)}, {257, 4, 1, uint32_t(image.Height)},
                                   {258, 3, 1, 1}, {259, 3, 1, compression}, {262, 3, 1, 0},
                                   {266, 3, 1, uint32_t(fillOrder)}, {273, 4, uint32_t(strips.size()), 0},
                                   {277, 3, 1, 1}, {278, 4, 1, uint32_t(rowsPerStrip)},
                                   {279, 4, uint32_t(strips.size()), 0}};
    if (compression == 3) entries.push_back({292, 4, 1, coding == TCoding::G32D ? 1u : 0u});
    const uint32_t ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
    const uint32_t arrays = 8 + ifdSize;                       // offsets, then counts
    uint32_t dataStart = arrays + 8 * uint32_t(strips.size());
    Bytes out = {'I', 'I', 42, 0};
    Put32(out, 8);
    Put16(out, uint32_t(entries.size()));
    for (TEntry e : entries) {
        if (e.Tag == 273) e.Value = strips.size() == 1 ? dataStart : arrays;
        if (e.Tag == 279) e.Value = strips.size() == 1 ? uint32_t(strips[0].size()) : arrays + 4 * uint32_t(strips.size());
        Put16(out, e.Tag);
        Put16(out, e.Type);
        Put32(out, e.Count);
        if (e.Type == 3 && e.Count == 1) {
            Put16(out, e.Value);
            Put16(out, 0);
        } else {
            Put32(out, e.Value);
        }
    }
    Put32(out, 0);
    uint32_t offset = dataStart;
    for (const Bytes& s : strips) {
        Put32(out, offset);
        offset += uint32_t(s.size());
    }
    for (const Bytes& s : strips) Put32(out, uint32_t(s.size()));
    for (const Bytes& s : strips) out.insert(out.end(), s.begin(), s.end());
    return out;
}

struct TFaxTIFF {
    int32_t Width = 0, Height = 0, Compression = 0, FillOrder = 1, RowsPerStrip = 0;
    uint32_t T4Options = 0;
    std::vector<Bytes> Strips;
};

// Reads the first page of a little-endian bilevel TIFF with its strips.
TFaxTIFF ReadFaxTIFF(const Bytes& file) {
    auto u16 = [&](size_t at) { return uint32_t(file.at(at) | file.at(at + 1) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    TFaxTIFF tiff;
    EXPECT_EQ(file.at(0), 'I');
    const size_t ifd = u32(4);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        const uint32_t tag = u16(entry), type = u16(entry + 2), count = u32(entry + 4);
        auto value = [&](uint32_t k) {
            const size_t size = type == 3 ? 2 : 4;
            const size_t at = size * count <= 4 ? entry + 8 + size * k : u32(entry + 8) + size * k;
            return type == 3 ? u16(at) : u32(at);
        };
        switch (tag) {
        case 256: tiff.Width = int32_t(value(0)); break;
        case 257: tiff.Height = int32_t(value(0)); break;
        case 259: tiff.Compression = int32_t(value(0)); break;
        case 266: tiff.FillOrder = int32_t(value(0)); break;
        case 278: tiff.RowsPerStrip = int32_t(value(0)); break;
        case 292: tiff.T4Options = value(0); break;
        case 273: for (uint32_t k = 0; k < count; ++k) offsets.push_back(value(k)); break;
        case 279: for (uint32_t k = 0; k < count; ++k) counts.push_back(value(k)); break;
        }
    }
    if (tiff.RowsPerStrip <= 0 || tiff.RowsPerStrip > tiff.Height) tiff.RowsPerStrip = tiff.Height;
    for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
        tiff.Strips.emplace_back(file.begin() + offsets[i], file.begin() + offsets[i] + counts[i]);
    return tiff;
}

TImage DecodeFaxTIFF(const TFaxTIFF& tiff) {
    TImage image = BlankImage(tiff.Width, tiff.Height);
    TCoding coding = tiff.Compression == 2   ? TCoding::MH
                     : tiff.Compression == 4 ? TCoding::G4
                     : (tiff.T4Options & 1)  ? TCoding::G32D
                                             : TCoding::G3;
    for (size_t i = 0; i < tiff.Strips.size(); ++i) {
        const int32_t first = int32_t(i) * tiff.RowsPerStrip;
        DecodeStrip(tiff.Strips[i], image, first, std::min(tiff.RowsPerStrip, tiff.Height - first), coding,
                    tiff.FillOrder);
    }
    return image;
}

using testsupport::ReadFile;
using testsupport::WriteFile;

Bytes ToPBM(const TImage& image) {
    const std::string header = "P4\n" + std::to_string(image.Width) + " " + std::to_string(image.Height) + "\n";
    Bytes out(header.begin(), header.end());
    for (const auto& row : image.Black) {
        const Bytes packed = PackRow(row);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

TImage FromPBM(const Bytes& file) {
    std::string head(file.begin(), file.begin() + std::min<size_t>(file.size(), 64));
    std::istringstream in(head);
    std::string magic;
    TImage image;
    in >> magic >> image.Width >> image.Height;
    EXPECT_EQ(magic, "P4");
    const size_t start = size_t(in.tellg()) + 1;
    image = BlankImage(image.Width, image.Height);
    const size_t stride = RowBytes(image.Width);
    for (int32_t y = 0; y < image.Height; ++y)
        for (int32_t x = 0; x < image.Width; ++x)
            image.Black[size_t(y)][size_t(x)] = (file.at(start + stride * size_t(y) + size_t(x / 8)) & (0x80 >> (x % 8))) != 0;
    return image;
}

const char* CodingName(TCoding coding) {
    switch (coding) {
    case TCoding::MH: return "mh";
    case TCoding::G3: return "g3";
    case TCoding::G32D: return "g32d";
    case TCoding::G4: return "g4";
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Exact codes

TEST(CCITTEncode, RowsGiveTheCodesOfT4) {
    struct TCase {
        const char* Name;
        int32_t Width;
        std::vector<std::pair<int32_t, int32_t>> BlackSpans;   // [from, to)
        std::string Bits;
    };
    const std::vector<TCase> cases = {
        // White make-up 1728 and terminating white 0.
        {"white 1728", 1728, {}, "010011011" "00110101"},
        // A row that starts black begins with a white run of 0.
        {"black first", 8, {{0, 1}}, "00110101" "010" "1111"},
        // 3000 black: make-up 2560, make-up 384, terminating 56.
        {"black 3000", 3000, {{0, 3000}}, "00110101" "000000011111" "000000110100" "000000101000"},
        // Runs 64 (make-up and terminating 0) in both colours.
        {"runs of 64", 128, {{64, 128}}, "11011" "00110101" "0000001111" "0000110111"},
    };
    for (const TCase& c : cases) {
        TImage image = BlankImage(c.Width, 1);
        for (auto [from, to] : c.BlackSpans)
            for (int32_t x = from; x < to; ++x) image.Black[0][size_t(x)] = true;
        const Bytes mh = EncodeStrip(image, 0, 1, TCoding::MH, 1);
        ASSERT_EQ(mh.size(), (c.Bits.size() + 7) / 8) << c.Name;
        EXPECT_EQ(BitText(mh, c.Bits.size()), c.Bits) << c.Name;
        EXPECT_EQ(BitText(mh, mh.size() * 8).substr(c.Bits.size()), std::string(mh.size() * 8 - c.Bits.size(), '0'))
            << c.Name << ": padding";
        // FillOrder 2 writes the same bits, least significant first in each byte.
        const Bytes lsb = EncodeStrip(image, 0, 1, TCoding::MH, 2);
        ASSERT_EQ(lsb.size(), mh.size());
        for (size_t i = 0; i < mh.size(); ++i) EXPECT_EQ(lsb[i], Reverse(mh[i])) << c.Name;
        // And both decode back.
        for (int32_t fillOrder : {1, 2}) {
            TImage back = BlankImage(c.Width, 1);
            const Bytes& data = fillOrder == 1 ? mh : lsb;
            Bytes row(RowBytes(c.Width));
            EXPECT_EQ(CCITTDecodeRowMH(row.data(), data.data(), int64_t(data.size()), fillOrder, c.Width),
                      int64_t(data.size()));
            EXPECT_EQ(UnpackDecoded(row, c.Width), image.Black[0]) << c.Name;
        }
    }
}

TEST(CCITTEncode, StripFramingOfEachCoding) {
    // Two white rows of 8 pixels. Group 3 one-dimensional: EOL + white 8 per row, then padding.
    // Group 3 two-dimensional: EOL 1 + white 8, EOL 0 + V0, and an EOL at the end. Group 4: V0 per
    // row and two EOLs.
    TImage image = BlankImage(8, 2);
    const std::string eol = "000000000001", white8 = "10011";
    struct TCase { TCoding Coding; std::string Bits; };
    for (const TCase& c : {TCase{TCoding::G3, eol + white8 + eol + white8},
                           TCase{TCoding::G32D, eol + "1" + white8 + eol + "0" + "1" + eol},
                           TCase{TCoding::G4, "1" "1" + eol + eol}}) {
        const Bytes strip = EncodeStrip(image, 0, 2, c.Coding, 1);
        ASSERT_EQ(strip.size(), (c.Bits.size() + 7) / 8) << CodingName(c.Coding);
        const std::string padded = c.Bits + std::string(strip.size() * 8 - c.Bits.size(), '0');
        EXPECT_EQ(BitText(strip, strip.size() * 8), padded) << CodingName(c.Coding);
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(CCITTRoundTrip, EveryCodingAndFillOrder) {
    struct TPage { int32_t Width, Height; uint32_t Seed; };
    // Narrow rows need more coded bits than pixels; wide ones use every make-up code.
    const std::vector<TPage> pages = {{1, 8, 1}, {2, 8, 2}, {3, 9, 3}, {5, 12, 4}, {7, 12, 5}, {9, 12, 6},
                                      {61, 30, 7}, {1728, 40, 8}, {2700, 120, 9}};
    for (const TPage& page : pages) {
        TImage image = TestPage(page.Width, page.Height, page.Seed);
        if (page.Width <= 9) {
            // Alternating pixels against an alternating row above: the densest coding there is.
            for (int32_t y = 0; y < page.Height; ++y)
                for (int32_t x = 0; x < page.Width; ++x) image.Black[size_t(y)][size_t(x)] = (x + y) % 2 == 0;
        }
        for (TCoding coding : {TCoding::MH, TCoding::G3, TCoding::G32D, TCoding::G4}) {
            for (int32_t fillOrder : {1, 2}) {
                const Bytes strip = EncodeStrip(image, 0, page.Height, coding, fillOrder);
                TImage back = BlankImage(page.Width, page.Height);
                DecodeStrip(strip, back, 0, page.Height, coding, fillOrder);
                EXPECT_TRUE(back == image) << "width " << page.Width << " " << CodingName(coding) << " fill order "
                                           << fillOrder;
            }
        }
    }
}

TEST(CCITTRoundTrip, PendingBitsCarryAcrossRowCalls) {
    // Group 3 rows of 5 pixels are not byte-sized: each call hands over a partial byte.
    TImage image = TestPage(5, 7, 11);
    TMemoryStream stream;
    bool failed = false;
    int32_t pendingBits = 0;
    uint8_t pendingByte = 0;
    for (int32_t y = 0; y < image.Height; ++y) {
        const Bytes row = PackRow(image.Black[size_t(y)]);
        const int64_t before = stream.Size();
        CCITTEncodeRowG3(row.data(), image.Width, stream, 1, failed, pendingBits, pendingByte);
        EXPECT_GE(pendingBits, 0);
        EXPECT_LT(pendingBits, 8);
        EXPECT_GE(stream.Size(), before);
    }
    CCITTEncodeRowG3(nullptr, image.Width, stream, 1, failed, pendingBits, pendingByte);
    EXPECT_EQ(pendingBits, 0);
    EXPECT_FALSE(failed);
    const Bytes strip = StreamBytes(stream);
    TImage back = BlankImage(image.Width, image.Height);
    DecodeStrip(strip, back, 0, image.Height, TCoding::G3, 1);
    EXPECT_TRUE(back == image);
}

// ---------------------------------------------------------------------------------------------
// Decoding rules and hostile data

TEST(CCITTDecode, TwoDimensionalRowsFollowTheirTagBit) {
    // EOL + 1 codes the first row one-dimensionally (white 2, black 3, white 3); EOL + 0 codes the
    // second against it: V0 (a1 = 2), VR1 (a1 = 6), V0 to the end.
    const std::string bits = "000000000001" "1" "0111" "10" "1000" "000000000001" "0" "1" "011" "1";
    Bytes data((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') data[i / 8] = uint8_t(data[i / 8] | (0x80 >> (i % 8)));
    Bytes row(1), reference(1, 0xFF);
    int64_t pos = CCITTDecodeRow2D(row.data(), data.data(), int64_t(data.size()), true, 1, 0, reference.data(), 8);
    EXPECT_EQ(row[0], 0b11000111);
    EXPECT_EQ(reference[0], row[0]);
    pos = CCITTDecodeRow2D(row.data(), data.data(), int64_t(data.size()), true, 1, pos, reference.data(), 8);
    EXPECT_EQ(row[0], 0b11000011);
    EXPECT_EQ(pos, int64_t(bits.size()));
}

TEST(CCITTDecode, DataEndingInsideARowEndsItAsAnEOL) {
    // 0111 is a white run of 2; the data end while a black run is due, and the one-dimensional row
    // stays white from there, as libtiff leaves it. In the two-dimensional row, VL3 against a white
    // reference of 6 leaves a0 = 3 in black and the data end there: the black run goes on.
    struct TCase { bool TwoD; uint8_t Data; int32_t Width; uint8_t Row; };
    for (const TCase& c : {TCase{false, 0x70, 16, 0}, TCase{true, 0x04, 6, 0b11100011}}) {
        Bytes row(RowBytes(c.Width)), reference(RowBytes(c.Width), 0xFF);
        if (c.TwoD) {
            CCITTDecodeRow2D(row.data(), &c.Data, 1, false, 1, 0, reference.data(), c.Width);
            EXPECT_EQ(row[0], c.Row);
        } else {
            CCITTDecodeRow1D(row.data(), &c.Data, 1, 1, 0, c.Width);
            EXPECT_EQ(row, (Bytes{0xFF, 0xFF}));
        }
    }
}

TEST(CCITTDecode, BlackRunsPastTheRowAreNotDrawn) {
    // Width 6 (one byte): VL3 against a white reference gives a1 = 3; then VR3 points at 9, past
    // the row, so the black run from 3 would cross the row's end: libtiff leaves it out, and no
    // byte after the row may be touched. The same in one dimension: white 2, black 20.
    const uint8_t data[] = {0x04, 0x0C};   // 0000010 0000011 00
    auto row = std::make_unique<uint8_t[]>(1);
    auto reference = std::make_unique<uint8_t[]>(1);
    reference[0] = 0xFF;
    CCITTDecodeRow2D(row.get(), data, 2, false, 1, 0, reference.get(), 6);
    EXPECT_EQ(row[0], 0xFF);
    const uint8_t oneD[] = {0b01110000, 0b11010000};   // 0111 00001101000 0
    CCITTDecodeRow1D(row.get(), oneD, 2, 1, 0, 6);
    EXPECT_EQ(row[0], 0xFF);
}

TEST(CCITTDecode, VerticalCodesOfNoPixelsKeepTheRow) {
    // Width 16, white reference: VL3 gives a1 = 13; a second VL3 gives 13 again, a run of no
    // pixels that some writers put out, and V0 then runs white to the end. A code pointing before
    // a0 (H white 14, black 0, then VL3 at 13) exists only in bad data and ends the row there.
    const uint8_t noPixels[] = {0x04, 0x0A};   // 0000010 0000010 1
    Bytes row(2), reference(2, 0xFF);
    EXPECT_EQ(CCITTDecodeRow2D(row.data(), noPixels, 2, false, 1, 0, reference.data(), 16), 15);
    EXPECT_EQ(row, (Bytes{0xFF, 0xFF}));
    // 001 110100 0000110111 0000010
    const uint8_t back[] = {0b00111010, 0b00000110, 0b11100000, 0b10000000};
    reference.assign(2, 0xFF);
    EXPECT_EQ(CCITTDecodeRow2D(row.data(), back, 4, false, 1, 0, reference.data(), 16), 26);
    EXPECT_EQ(row, (Bytes{0xFF, 0xFF}));
}

TEST(CCITTDecode, UncompressedModeCodesDrawTheirPixels) {
    // Width 16, white reference. The two-dimensional extension into uncompressed mode, then the
    // T.4 codes 1 (a black pixel), 01 (white, black), 000001 (five white), 00000001 + tag 0 (one
    // white, leave the mode with white next), and V0 to the row's end.
    const std::string bits = "0000001111" "1" "01" "000001" "00000001" "0" "1";
    Bytes data((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') data[i / 8] = uint8_t(data[i / 8] | (0x80 >> (i % 8)));
    Bytes row(2), reference(2, 0xFF);
    EXPECT_EQ(CCITTDecodeRow2D(row.data(), data.data(), int64_t(data.size()), false, 1, 0, reference.data(), 16),
              int64_t(bits.size()));
    EXPECT_EQ(row, (Bytes{0b01011111, 0xFF}));
}

TEST(CCITTDecode, HostileDataStaysInsideItsBuffers) {
    // Random data for every decoder, with exact-size buffers so that the address sanitizer sees
    // any stray access; every row must end and the position must not run backwards.
    std::mt19937 random(1234);
    for (int round = 0; round < 1500; ++round) {
        const int32_t width = 1 + int32_t(random() % 100);
        const size_t size = 1 + random() % 40;
        auto data = std::make_unique<uint8_t[]>(size);
        for (size_t i = 0; i < size; ++i) data[i] = uint8_t(random() % 4 == 0 ? 0 : random());
        auto row = std::make_unique<uint8_t[]>(RowBytes(width));
        auto reference = std::make_unique<uint8_t[]>(RowBytes(width));
        std::memset(reference.get(), random() & 0xFF, RowBytes(width));
        const int32_t fillOrder = 1 + int32_t(round % 2);
        int64_t pos = 0;
        for (int y = 0; y < 8; ++y) {
            int64_t next = 0;
            switch (round % 4) {
            case 0: next = CCITTDecodeRow1D(row.get(), data.get(), int64_t(size), fillOrder, pos, width); break;
            case 1: next = pos + 8 * CCITTDecodeRowMH(row.get(), data.get() + pos / 8, int64_t(size) - pos / 8, fillOrder, width); break;
            case 2:
            case 3:
                next = CCITTDecodeRow2D(row.get(), data.get(), int64_t(size), round % 4 == 2, fillOrder, pos,
                                        reference.get(), width);
                break;
            }
            ASSERT_GE(next, pos);
            pos = next;
            if (pos >= int64_t(size) * 8) break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Exchange with ImageMagick

class CCITTImageMagick : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    testsupport::TempDir dir_;
};

TEST_F(CCITTImageMagick, DecodesItsFaxFiles) {
    const TImage image = TestPage(2700, 120, 21);
    WriteFile(dir_.File("page.pbm"), ToPBM(image));
    struct TCase { const char* Options; int Compression; };
    for (const TCase& c : {TCase{"-compress Group4", 4}, TCase{"-compress Fax", 3},
                           TCase{"-compress Group4 -define tiff:fill-order=lsb -define tiff:rows-per-strip=10", 4},
                           TCase{"-compress Fax -define tiff:fill-order=lsb -define tiff:rows-per-strip=7", 3}}) {
        const std::string tif = dir_.File("im.tif");
        ASSERT_EQ(testsupport::RunCommand("convert " + dir_.File("page.pbm") + " " + c.Options + " " + tif), 0);
        const TFaxTIFF tiff = ReadFaxTIFF(ReadFile(tif));
        ASSERT_EQ(tiff.Compression, c.Compression) << c.Options;
        ASSERT_EQ(tiff.Width, image.Width);
        EXPECT_TRUE(DecodeFaxTIFF(tiff) == image) << c.Options;
    }
}

// libtiff's encoder on a page that uses every make-up code (64 to 2,560) and every terminating
// code of both colours: one white and one black run per row, then rows of alternating short runs.
TEST_F(CCITTImageMagick, LibtiffCodesOfEveryRunLength) {
    if (!testsupport::HaveTool("tiffcp")) GTEST_SKIP() << "libtiff's tools are not installed";
    const int32_t width = 2700;
    TImage image = BlankImage(width, 0);
    auto addRow = [&](const std::vector<bool>& row) {
        image.Black.push_back(row);
        ++image.Height;
    };
    for (int32_t makeUp = 1; makeUp <= 41; ++makeUp)
        for (int32_t rest : {0, 1, 37, 63}) {
            const int32_t white = std::min(makeUp * 64 + rest, width - 100);
            const int32_t black = std::min(((makeUp * 7) % 41 + 1) * 64 + rest, width - white - 1);
            std::vector<bool> row(size_t(width), false);
            for (int32_t x = white; x < white + black; ++x) row[size_t(x)] = true;
            addRow(row);
        }
    for (int32_t n = 0; n < 64; ++n) {
        std::vector<bool> row;
        while (row.size() < size_t(width)) {
            row.insert(row.end(), size_t(n), false);
            row.insert(row.end(), size_t((n * 5) % 64 + 1), true);
        }
        row.resize(size_t(width));
        addRow(row);
    }
    // ImageMagick stores the page min-is-black (a set bit is white), and libtiff codes set bits as
    // black runs: the page goes in inverted so that the coded runs are the page's.
    TImage inverted = image;
    for (auto& row : inverted.Black) row.flip();
    WriteFile(dir_.File("runs.pbm"), ToPBM(inverted));
    ASSERT_EQ(testsupport::RunCommand("convert " + dir_.File("runs.pbm") + " -type bilevel -depth 1 -compress none " +
                                      dir_.File("runs.tif")), 0);
    for (const char* coding : {"g3:1d", "g3:2d", "g4"}) {
        const std::string tif = dir_.File(std::string("runs-") + coding + ".tif");
        ASSERT_EQ(testsupport::RunCommand(std::string("tiffcp -c ") + coding + " " + dir_.File("runs.tif") + " " + tif), 0);
        EXPECT_TRUE(DecodeFaxTIFF(ReadFaxTIFF(ReadFile(tif))) == image) << coding;
    }
}

TEST_F(CCITTImageMagick, ReadsOurFaxFiles) {
    // Strips of 16 rows, each coded on its own; all eight files go through one convert call.
    const TImage image = TestPage(2700, 120, 22);
    std::vector<std::string> names;
    std::string command = "convert";
    for (TCoding coding : {TCoding::MH, TCoding::G3, TCoding::G32D, TCoding::G4}) {
        for (int32_t fillOrder : {1, 2}) {
            const std::string name = std::string("ccitt-") + CodingName(coding) + "-fill" + std::to_string(fillOrder);
            WriteFile(dir_.File(name + ".tif"), WriteFaxTIFF(image, coding, fillOrder, 16));
            testsupport::KeepArtifact(dir_.File(name + ".tif"), name + ".tif");
            names.push_back(name);
            command += " " + dir_.File(name + ".tif");
        }
    }
    std::string output;
    ASSERT_EQ(testsupport::RunCommand(command + " +adjoin " + dir_.File("back-%d.pbm") + " 2>&1", &output), 0) << output;
    EXPECT_EQ(output, "");
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(FromPBM(ReadFile(dir_.File("back-" + std::to_string(i) + ".pbm"))) == image) << names[i];
}

}  // namespace
