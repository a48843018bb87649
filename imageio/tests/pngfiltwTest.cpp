// The PNG writer: the chunks it writes checked byte by byte against the PNG format, its pixels
// read back by ImageMagick and by our reader, and write failures that stop it without a
// finished-looking file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imageio/pngfilt.h"
#include "imageio/pngfiltw.h"
#include "imageio/vuridario.h"
#include "imageio/tests/CodecTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

// One chunk of a PNG file: its four-letter type and its data bytes, without the length field or
// the CRC.
struct Chunk {
    std::string type;
    Bytes body;
};

// Splits a PNG into its chunks. Parsing starts after the 8-byte signature, and each chunk costs 12
// bytes beyond its data: a 4-byte big-endian length, the 4-byte type and a 4-byte CRC, which is
// not checked. For example, an IHDR of length 13 runs from offset 8 to 33, so the next chunk
// starts at 33.
std::vector<Chunk> Chunks(const Bytes& png) {
    std::vector<Chunk> chunks;
    // Only the first two signature bytes are checked, enough to tell a PNG from empty or foreign
    // output.
    EXPECT_TRUE(png.size() >= 8 && png[0] == 137 && png[1] == 'P');
    size_t i = 8;
    while (i + 12 <= png.size()) {
        const uint32_t length = (uint32_t(png[i]) << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
        // A chunk whose declared length runs past the end is dropped, so a cut-off file yields
        // only the chunks it holds in full.
        if (i + 12 + length > png.size()) break;
        chunks.push_back({std::string(png.begin() + long(i) + 4, png.begin() + long(i) + 8),
                          Bytes(png.begin() + long(i) + 8, png.begin() + long(i) + 8 + length)});
        i += 12 + length;
    }
    return chunks;
}

// Returns the first chunk of that type, or nullptr. The pointer points into the vector and is
// valid only while that vector lives.
const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& type) {
    for (const Chunk& c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

// Reads four bytes at at, most significant first, with no bounds check; the callers only read
// inside a 13-byte IHDR body.
uint32_t BigEndian32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// Width, height, depth, colour type, interlace of the IHDR chunk.
struct Header {
    uint32_t width = 0, height = 0;
    // colorType and interlace start at -1 because 0 is a valid value for both, so a missing IHDR
    // cannot pass as grayscale or non-interlaced.
    int depth = 0, colorType = -1, interlace = -1;
};

Header ReadHeader(const std::vector<Chunk>& chunks) {
    Header h;
    const Chunk* ihdr = Find(chunks, "IHDR");
    // An IHDR body is always 13 bytes: width, height, depth, colour type, compression, filter and
    // interlace. Interlace is therefore read at offset 12, skipping the compression and filter
    // bytes at 10 and 11.
    if (!ihdr || ihdr->body.size() != 13) {
        ADD_FAILURE() << "no IHDR";
        return h;
    }
    h.width = BigEndian32(ihdr->body, 0);
    h.height = BigEndian32(ihdr->body, 4);
    h.depth = ihdr->body[8];
    h.colorType = ihdr->body[9];
    h.interlace = ihdr->body[12];
    return h;
}

// A stream that accepts only limit bytes.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(int64_t limit) : limit_(limit) {}
    int64_t Write(const void* buffer, int64_t count) override {
        // room is the number of bytes left before the limit, clamped to zero once the position
        // reaches it, so every later write is short. For example, with limit 20, position 16 and
        // count 10, only 4 bytes are passed on.
        const int64_t room = std::max<int64_t>(0, limit_ - Position());
        return TMemoryStream::Write(buffer, std::min(count, room));
    }

private:
    // Total number of bytes the stream accepts, counted from position zero.
    int64_t limit_;
};

// What one call of the writer left behind: the stream's bytes, the abort flag and every percentage
// reported, in order.
struct Written {
    Bytes png;
    bool aborted = false;
    std::vector<int32_t> progress;
};

// Writes into the caller's stream if one is given, otherwise into a local memory stream.
// abortAfterReports sets the abort flag when the number of progress reports reaches it. The
// default of -1 never equals a count, so the write is never aborted by the callback.
Written Write(TIEBitmap& bitmap, TIOParamsVals& params, TIEMask* mask = nullptr, TMemoryStream* stream = nullptr,
              int32_t abortAfterReports = -1) {
    Written out;
    TMemoryStream own;
    TMemoryStream& target = stream ? *stream : own;
    TProgressRec progress;
    // The writer and the callback share out.aborted. An abort set in the callback is seen by the
    // writer, and the writer can also set the flag itself on failure.
    progress.Aborting = &out.aborted;
    progress.OnProgress = [&out, abortAfterReports](TObject*, int32_t percent) {
        out.progress.push_back(percent);
        if (int32_t(out.progress.size()) == abortAfterReports) out.aborted = true;
    };
    WritePNGStream(target, bitmap, params, progress, mask);
    // Copies the whole content of the stream, from its start to its size, whether or not the write
    // finished.
    out.png.assign(target.Memory(), target.Memory() + target.Size());
    return out;
}

// ImageMagick's decoding of a PNG: raw samples in the given form ("rgba", "rgb", "gray").
Bytes MagickDecode(const testsupport::TempDir& dir, const std::string& name, const Bytes& png, const std::string& form,
                   int depth = 8) {
    WriteFile(dir.File(name), png);
    testsupport::KeepArtifact(dir.File(name), "pngfiltw-" + name);
    const std::string out = dir.File(name + ".raw");
    // -endian MSB makes 16-bit samples come out as big-endian byte pairs. The paths sit in single
    // quotes, so the file names must contain no quote.
    Shell("convert '" + dir.File(name) + "' -depth " + std::to_string(depth) + " -endian MSB '" + form + ":" + out +
          "'");
    return ReadFile(out);
}

// An image whose colours come from a small set, so that a palette holds them exactly.
void FillPixels(TIEBitmap& bitmap, int colors, uint32_t seed) {
    // A fixed seed gives the same image on every run, so failures can be reproduced.
    std::mt19937 random(seed);
    std::vector<TRGB> set;
    // Colours are random triples and may repeat, so the set can hold fewer distinct colours than
    // asked for.
    for (int i = 0; i < colors; ++i) set.push_back(TRGB{uint8_t(random()), uint8_t(random()), uint8_t(random())});
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        // Assumes a 24-bit RGB bitmap, whose scanlines are arrays of TRGB.
        auto* row = reinterpret_cast<TRGB*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) row[x] = set[random() % set.size()];
    }
}

// An 8-bit mask with a gradient of alpha values (some 255, some not).
void FillMask(TIEMask& mask, int32_t width, int32_t height) {
    mask.AllocateBits(width, height, 8);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = mask.GetScanline(y);
        // x * 255 / width stays below 255 because x < width. So the left half is fully opaque and
        // the right half never is. With width 29, x = 14 gives 123 and x = 28 gives 246.
        for (int32_t x = 0; x < width; ++x) row[x] = x < width / 2 ? 255 : uint8_t(x * 255 / width);
    }
}

TEST(PNGWriter, DefaultRGBChunks) {
    TIEBitmap bitmap(37, 23, ie24RGB);
    FillPixels(bitmap, 1000, 1);
    // Both a zero background and a real colour must appear in bKGD, so the chunk is not written
    // only when the colour is non-zero.
    for (const TRGB background : {TRGB{}, IEMakeRGB(200, 100, 50)}) {
        // No SamplesPerPixel or BitsPerSample is set, so these are the writer's defaults for a
        // 24-bit bitmap.
        TIOParamsVals params(nullptr);
        // 96 dots per inch is 96 / 0.0254 = 3779.5 per metre, rounded to 3780; the trailing unit
        // byte 1 means metres.
        params.SetDpiX(96);
        params.SetDpiY(96);
        params.PNGBackground = background;
        const Written w = Write(bitmap, params);
        ASSERT_FALSE(w.aborted);
        const auto chunks = Chunks(w.png);
        const Header h = ReadHeader(chunks);
        EXPECT_EQ(h.width, 37u);
        EXPECT_EQ(h.height, 23u);
        EXPECT_EQ(h.colorType, 2);
        EXPECT_EQ(h.depth, 8);
        EXPECT_EQ(h.interlace, 0);
        const Chunk* phys = Find(chunks, "pHYs");
        ASSERT_TRUE(phys);
        EXPECT_EQ(phys->body, (Bytes{0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC4, 1}));   // 3780 per metre
        const Chunk* bkgd = Find(chunks, "bKGD");
        ASSERT_TRUE(bkgd);
        // For colour type 2, bKGD holds three 16-bit big-endian samples, so each 8-bit channel has
        // a zero high byte in front of it.
        EXPECT_EQ(bkgd->body, (Bytes{0, background.r, 0, background.g, 0, background.b}));
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_FALSE(Find(chunks, "PLTE"));

        // The image data: zlib level 5 in the stream header and no filter on any row.
        Bytes idat;
        // Image data may be split over several IDAT chunks; only their concatenation forms one
        // zlib stream.
        for (const Chunk& c : chunks)
            if (c.type == "IDAT") idat.insert(idat.end(), c.body.begin(), c.body.end());
        // The second byte of the zlib header carries the compression level in its top two bits.
        ASSERT_GE(idat.size(), 2u);
        EXPECT_EQ(idat[1] >> 6, 1);   // FLEVEL 1: levels 2 to 5
        // Each row is a filter-type byte followed by 37 * 3 sample bytes: 23 * 112 = 2576 bytes in
        // all.
        Bytes raw(23 * (1 + 37 * 3));
        uLongf rawSize = uLongf(raw.size());
        ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), uLong(idat.size())), Z_OK);
        // The exact size shows the stream holds neither fewer nor more rows than the image.
        ASSERT_EQ(rawSize, raw.size());
        for (size_t row = 0; row < 23; ++row) {
            // Filter type 0 stores the bytes unchanged, which is what lets the samples be compared
            // directly with the bitmap.
            EXPECT_EQ(raw[row * (1 + 37 * 3)], 0) << row;
            const auto* pixels = reinterpret_cast<const TRGB*>(bitmap.GetScanline(int32_t(row)));
            for (size_t x = 0; x < 37; ++x) {
                const uint8_t* p = &raw[row * (1 + 37 * 3) + 1 + x * 3];
                ASSERT_TRUE(p[0] == pixels[x].r && p[1] == pixels[x].g && p[2] == pixels[x].b) << x << "," << row;
            }
        }
    }
}

TEST(PNGWriter, ImageMagickReadsEveryColourType) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const int32_t width = 29, height = 17;
    TIEBitmap colour(width, height, ie24RGB);
    FillPixels(colour, 40, 2);
    TIEBitmap gray(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // v wraps in uint8_t past 255. For example, x = 28 and y = 16 give 268, stored as 12.
            const uint8_t v = uint8_t(x * 9 + y);
            gray.SetPixelRGB24(x, y, TRGB{v, v, v});
        }
    // An indexed image of 256 distinct colours, using the first 200.
    TIEBitmap indexed(width, height, ie8p);
    // Entry i has red i, so all 256 entries differ. The pixels use only indices 0 to 199, because
    // of the % 200.
    for (int32_t i = 0; i < 256; ++i)
        indexed.SetPaletteColor(i, IEMakeRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) indexed.SetPixel8(x, y, uint8_t((x * 31 + y * 7) % 200));
    // More colours than a palette holds, smooth enough for the quantizer to stay close.
    TIEBitmap many(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            many.SetPixelRGB24(x, y, IEMakeRGB(uint8_t(x * 8), uint8_t(y * 15), uint8_t((x + y) * 5)));
    TIEMask mask;
    FillMask(mask, width, height);
    TIEMask opaque;
    opaque.AllocateBits(width, height, 8);
    // A mask that is 255 everywhere; the opaque-mask case expects colour type 2, with no alpha
    // channel written.
    for (int32_t y = 0; y < height; ++y) std::memset(opaque.GetScanline(y), 255, size_t(width));

    struct Case {
        const char* name;
        TIEBitmap* bitmap;
        // samples and bits are what is asked of the writer; colorType and depth further down are
        // what the IHDR must say.
        int32_t samples, bits;
        TIEMask* mask;
        int colorType, depth;
        int tolerance = 0;   // largest channel difference allowed (palettes of more colours than fit)
    };
    // palette4 asks for 4 bits yet expects depth 8. indexed-rgb writes an indexed bitmap as
    // truecolour. The two many-colours cases allow a difference of up to 80 per channel.
    const Case cases[] = {
        {"rgb.png", &colour, 3, 8, nullptr, 2, 8},
        {"rgba.png", &colour, 3, 8, &mask, 6, 8},
        {"opaque-mask.png", &colour, 3, 8, &opaque, 2, 8},
        {"gray.png", &gray, 1, 8, nullptr, 0, 8},
        {"palette.png", &colour, 1, 8, nullptr, 3, 8},
        {"palette4.png", &colour, 1, 4, nullptr, 3, 8},
        {"palette-alpha.png", &colour, 1, 8, &mask, 3, 8},
        {"gray16.png", &gray, 1, 16, nullptr, 0, 16},
        {"indexed.png", &indexed, 1, 8, nullptr, 3, 8},
        {"indexed-alpha.png", &indexed, 1, 8, &mask, 3, 8},
        {"indexed-rgb.png", &indexed, 3, 8, nullptr, 2, 8},
        {"many-colours.png", &many, 1, 8, nullptr, 3, 8, 80},
        {"many-colours-alpha.png", &many, 1, 8, &mask, 3, 8, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIOParamsVals params(nullptr);
        params.SamplesPerPixel = c.samples;
        params.BitsPerSample = c.bits;
        params.PNGBackground = IEMakeRGB(1, 2, 3);
        const Written w = Write(*c.bitmap, params, c.mask);
        ASSERT_FALSE(w.aborted);
        const auto chunks = Chunks(w.png);
        const Header h = ReadHeader(chunks);
        EXPECT_EQ(h.colorType, c.colorType);
        EXPECT_EQ(h.depth, c.depth);
        if (c.samples == 1) {
            // The writer changes the caller's BitsPerSample for single-sample writes: a request
            // for 4 comes back as 8, and the other depths stay as they were.
            EXPECT_EQ(params.BitsPerSample, c.bits == 4 ? 8 : c.bits);
        }
        if (c.colorType == 3) {
            const Chunk* plte = Find(chunks, "PLTE");
            ASSERT_TRUE(plte);
            // Every palette written here has 256 entries (768 bytes), even when the image uses
            // fewer colours.
            EXPECT_EQ(plte->body.size(), 256u * 3);
        }
        // Only the gradient mask counts as transparent; the all-opaque mask does not.
        const bool transparent = c.mask == &mask;
        if (c.colorType == 3 && transparent) {
            const Chunk* plte = Find(chunks, "PLTE");
            // With transparency, palette entry 0 holds the background colour (1, 2, 3). tRNS gives
            // only entry 0 an alpha of 0, and the entries it omits are opaque under the PNG rules.
            EXPECT_EQ(Bytes(plte->body.begin(), plte->body.begin() + 3), (Bytes{1, 2, 3}));
            const Chunk* trns = Find(chunks, "tRNS");
            ASSERT_TRUE(trns);
            EXPECT_EQ(trns->body, Bytes{0});
        }
        // In these cases bKGD appears for every colour type except gray (type 0).
        EXPECT_EQ(Find(chunks, "bKGD") != nullptr, c.colorType != 0);

        const Bytes rgba = MagickDecode(dir, c.name, w.png, "rgba", c.depth);
        // Bytes per sample in ImageMagick's output: 1 at depth 8, 2 at depth 16.
        const size_t sample = size_t(c.depth / 8);
        ASSERT_EQ(rgba.size(), size_t(width * height) * 4 * sample);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const TRGB p = c.bitmap->GetPixelAsRGB(x, y);
                const uint8_t alpha = c.mask ? uint8_t(c.mask->GetPixel(x, y)) : 255;
                // A palette keeps only full opacity: every other alpha becomes transparent.
                const uint8_t wantAlpha = c.colorType == 3 ? (alpha == 255 ? 255 : 0) : alpha;
                const size_t at = (size_t(y) * width + x) * 4 * sample;
                ASSERT_EQ(rgba[at + 3 * sample], wantAlpha) << x << "," << y;
                // A fully transparent pixel's colour is not compared, since a palette maps it to
                // the background entry.
                if (wantAlpha == 0) continue;
                // 16-bit samples spread 8-bit levels over the whole range (255 is 65535).
                ASSERT_LE(std::abs(rgba[at] - p.r), c.tolerance) << x << "," << y;
                ASSERT_LE(std::abs(rgba[at + sample] - p.g), c.tolerance) << x << "," << y;
                ASSERT_LE(std::abs(rgba[at + 2 * sample] - p.b), c.tolerance) << x << "," << y;
                if (sample == 2) {
                    // An 8-bit level v written as 16 bits is v * 257, so its low byte equals its
                    // high byte as well.
                    ASSERT_EQ(rgba[at + 1], p.r);
                }
            }
    }
}

TEST(PNGWriter, SixteenBitGrayKeepsWholeSamples) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap bitmap(40, 3, ie16g);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 40; ++x) bitmap.SetPixel16(x, y, uint16_t(x * 1601 + y * 7 + (x == 39 ? 65535 : 0)));
    TIOParamsVals params(nullptr);
    params.SamplesPerPixel = 1;
    params.BitsPerSample = 16;
    const Written w = Write(bitmap, params);
    ASSERT_FALSE(w.aborted);
    const Header h = ReadHeader(Chunks(w.png));
    EXPECT_EQ(h.colorType, 0);
    EXPECT_EQ(h.depth, 16);
    const Bytes gray = MagickDecode(dir, "g16.png", w.png, "gray", 16);
    ASSERT_EQ(gray.size(), 40u * 3 * 2);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const size_t at = size_t(y * 40 + x) * 2;
            // All 16 bits are compared, so a writer that kept only the high byte would fail here.
            ASSERT_EQ((gray[at] << 8) | gray[at + 1], bitmap.GetPixel16(x, y)) << x << "," << y;
        }
}

TEST(PNGWriter, BilevelWritesTheDarkerColourBlack) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap bitmap(19, 5, ie24RGB);
    const TRGB red = IEMakeRGB(255, 0, 0), navy = IEMakeRGB(0, 0, 128);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 19; ++x) bitmap.SetPixelRGB24(x, y, (x + y) % 3 == 0 ? navy : red);
    TIOParamsVals params(nullptr);
    params.SamplesPerPixel = 1;
    params.BitsPerSample = 1;
    const Written w = Write(bitmap, params);
    ASSERT_FALSE(w.aborted);
    const auto chunks = Chunks(w.png);
    const Header h = ReadHeader(chunks);
    EXPECT_EQ(h.colorType, 0);
    EXPECT_EQ(h.depth, 1);
    // A 1-bit gray image gets no bKGD chunk.
    EXPECT_FALSE(Find(chunks, "bKGD"));
    const Bytes gray = MagickDecode(dir, "bw.png", w.png, "gray");
    ASSERT_EQ(gray.size(), 19u * 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 19; ++x)
            ASSERT_EQ(gray[size_t(y * 19 + x)], (x + y) % 3 == 0 ? 0 : 255) << x << "," << y;
}

// An 8-bit gray bitmap written with default parameters becomes colour type 2, with each gray level
// repeated in all three channels.
TEST(PNGWriter, OtherPixelFormatsAreWrittenAsRGB) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap gray(11, 4, ie8g);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 11; ++x) gray.SetPixel8(x, y, uint8_t(x * 20 + y));
    TIOParamsVals params(nullptr);
    const Written w = Write(gray, params);
    ASSERT_FALSE(w.aborted);
    EXPECT_EQ(ReadHeader(Chunks(w.png)).colorType, 2);
    const Bytes rgb = MagickDecode(dir, "from8g.png", w.png, "rgb");
    ASSERT_EQ(rgb.size(), 11u * 4 * 3);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 11; ++x)
            for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(rgb[size_t(y * 11 + x) * 3 + size_t(ch)], x * 20 + y);
    EXPECT_EQ(gray.GetPixelFormat(), ie8g);   // the caller's bitmap is not converted
}

TEST(PNGWriter, InterlacedTextAndRoundTrip) {
    const int32_t width = 23, height = 13;
    TIEBitmap bitmap(width, height, ie24RGB);
    FillPixels(bitmap, 500, 3);
    TIEMask mask;
    FillMask(mask, width, height);
    TIOParamsVals params(nullptr);
    params.PNGInterlaced = true;
    params.PNGFilter = 2;
    // There are three keys but two values; the key without a value is not written, as the two tEXt
    // chunks expected below show.
    for (const char* key : {"Title", "Author", "Orphan"}) params.PNGTextKeys->Add(key);
    for (const char* value : {"A small test", "Nobody"}) params.PNGTextValues->Add(value);
    const Written w = Write(bitmap, params, &mask);
    ASSERT_FALSE(w.aborted);
    const auto chunks = Chunks(w.png);
    EXPECT_EQ(ReadHeader(chunks).interlace, 1);
    // Adam7 interlacing makes seven passes, and progress is reported once per row in each pass: 7
    // * 13 = 91 reports.
    ASSERT_EQ(w.progress.size(), size_t(7 * height));
    // The last row of the first pass reports 100 / 7, which is 14 in integer division.
    EXPECT_EQ(w.progress[size_t(height) - 1], 100 / 7);
    EXPECT_GE(w.progress.back(), 99);
    std::vector<std::string> texts;
    for (const Chunk& c : chunks)
        if (c.type == "tEXt") texts.emplace_back(c.body.begin(), c.body.end());
    // A tEXt body is a keyword, a zero byte and the text. The explicit lengths 18 and 13 keep the
    // embedded zero in each std::string.
    const std::vector<std::string> expected = {std::string("Title\0A small test", 18),
                                               std::string("Author\0Nobody", 13)};
    EXPECT_EQ(texts, expected);

    // Our reader gets the same pixels, alpha and text back.
    TMemoryStream stream;
    stream.WriteBuffer(w.png.data(), int64_t(w.png.size()));
    stream.SetPosition(0);
    TIEBitmap read;
    TIOParamsVals readParams(nullptr);
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    ReadPNGStream(stream, read, readParams, progress, false);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(read.GetPixelFormat(), ie24RGB);
    // The mask written as alpha must come back as the bitmap's alpha channel, compared pixel by
    // pixel below.
    ASSERT_TRUE(read.HasAlphaChannel());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(read.GetPixelRGB24(x, y), bitmap.GetPixelRGB24(x, y)) << x << "," << y;
            ASSERT_EQ(read.GetAlpha(x, y), mask.GetPixel(x, y)) << x << "," << y;
        }
    EXPECT_TRUE(readParams.PNGInterlaced);
    EXPECT_EQ(readParams.PNGTextKeys->Count(), 2);
    EXPECT_EQ(readParams.PNGTextValues->Strings(1), "Nobody");
}

TEST(PNGWriter, FailuresStopTheWriter) {
    // Large enough for zlib to hand out data before the last row.
    TIEBitmap bitmap(256, 256, ie24RGB);
    // 100000 random colours leave the data nearly incompressible, which keeps the output large.
    FillPixels(bitmap, 100000, 4);

    // A palette cannot hold 16-bit samples: libpng refuses the header.
    {
        TIOParamsVals params(nullptr);
        params.SamplesPerPixel = 1;
        params.BitsPerSample = 16;
        try {
            // The PNG format allows no 16-bit palette images, so the writer must throw
            // EInvalidGraphic instead of writing.
            Write(bitmap, params);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Error on creating PNG");
        }
    }
    // A stream that takes only part of the file: the abort flag, no exception, no end chunk.
    for (const int64_t limit : {int64_t(0), int64_t(20), int64_t(3000)}) {
        SCOPED_TRACE(limit);
        TIOParamsVals params(nullptr);
        TShortStream stream(limit);
        const Written w = Write(bitmap, params, nullptr, &stream);
        EXPECT_TRUE(w.aborted);
        // The stream never holds more than its limit, because TShortStream drops the rest of each
        // write.
        EXPECT_LE(int64_t(w.png.size()), limit);
        // The writer stops before reporting all 256 rows once the stream refuses data.
        EXPECT_LT(w.progress.size(), 256u);
    }
    // The caller's abort after 10 rows: an unfinished file.
    TIOParamsVals params(nullptr);
    const Written w = Write(bitmap, params, nullptr, nullptr, 10);
    EXPECT_TRUE(w.aborted);
    // Exactly 10 reports show that the writer stops at the first report after the abort.
    EXPECT_EQ(w.progress.size(), 10u);
    const auto chunks = Chunks(w.png);
    // Output cut short may hold no complete chunk at all; otherwise its last complete chunk must
    // not be IEND.
    EXPECT_TRUE(chunks.empty() || chunks.back().type != "IEND");
}

}  // namespace
