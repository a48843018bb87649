// The GIF reader and LZW decoder: hand-made files for the structural cases and the defects a
// reader must survive, round trips through the writer, and files made by gifsicle and ImageMagick
// checked against giflib.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <utility>

#include "gif/tests/GIFModelTestSupport.h"

namespace {

using giftest::Bytes;

// ---------------------------------------------------------------------------------------------
// Building files by hand

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Signature, screen descriptor and a gray global table of `colors` entries (a power of two, or 0).
std::vector<uint8_t> Header(int width, int height, int colors, const std::string& signature = "GIF89a") {
    std::vector<uint8_t> out(signature.begin(), signature.end());
    Put16(out, width);
    Put16(out, height);
    int bits = 0;
    while ((2 << bits) < colors) ++bits;
    out.push_back(static_cast<uint8_t>(colors ? 0x80 | bits : 0));
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < colors; ++i) out.insert(out.end(), 3, static_cast<uint8_t>(i * 16));
    return out;
}

void Descriptor(std::vector<uint8_t>& out, int left, int top, int width, int height, int packed = 0) {
    out.push_back(0x2C);
    Put16(out, left);
    Put16(out, top);
    Put16(out, width);
    Put16(out, height);
    out.push_back(static_cast<uint8_t>(packed));
}

void GraphicControl(std::vector<uint8_t>& out, int packed, int delay, int transparentIndex) {
    out.insert(out.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(packed)});
    Put16(out, delay);
    out.insert(out.end(), {static_cast<uint8_t>(transparentIndex), 0});
}

// Codes (value, width in bits) packed least significant bit first.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes) {
    std::vector<uint8_t> bytes;
    int bit = 0;
    for (auto [code, width] : codes)
        for (int b = 0; b < width; ++b, ++bit) {
            if (bit % 8 == 0) bytes.push_back(0);
            if ((code >> b) & 1) bytes.back() |= static_cast<uint8_t>(1 << (bit % 8));
        }
    return bytes;
}

// A valid code stream for the pixels that uses no table entries: each pixel is its own code,
// with the width growing as the decoder's table grows and a clear before the table is full.
std::vector<std::pair<int, int>> LiteralCodes(int minimumCodeSize, const std::vector<uint8_t>& pixels) {
    const int clear = 1 << minimumCodeSize;
    std::vector<std::pair<int, int>> codes;
    int width = minimumCodeSize + 1, next = clear + 2;
    bool first = true;
    codes.emplace_back(clear, width);
    for (uint8_t p : pixels) {
        codes.emplace_back(p, width);
        if (first) {
            first = false;
            continue;
        }
        ++next;
        if (next == (1 << width) && width < 12) ++width;
        if (next >= 4000) {
            codes.emplace_back(clear, width);
            width = minimumCodeSize + 1;
            next = clear + 2;
            first = true;
        }
    }
    codes.emplace_back(clear + 1, width);
    return codes;
}

// A greedy LZW encoding of the pixels, written here apart from the codec: the longest string in
// the table each time, entries made one code ahead of the decoder and the code width following
// the decoder's table. A full table is cleared (`clearWhenFull`) or kept with 12-bit codes (the
// deferred clear); `clearAt` puts a clear code before that pixel.
std::vector<std::pair<int, int>> GreedyCodes(int minimumCodeSize, const std::vector<uint8_t>& pixels,
                                             bool clearWhenFull, size_t clearAt = SIZE_MAX) {
    const int clear = 1 << minimumCodeSize;
    std::map<std::pair<int, int>, int> table;
    std::vector<std::pair<int, int>> codes;
    int width = 0, next = 0, decoderNext = 0;
    bool firstAfterClear = true;
    auto clearTable = [&] {
        codes.emplace_back(clear, width > 0 ? width : minimumCodeSize + 1);
        width = minimumCodeSize + 1;
        next = decoderNext = clear + 2;
        table.clear();
        firstAfterClear = true;
    };
    // The decoder adds an entry for every code but the first after a clear, and widens its codes
    // when its next free entry needs another bit.
    auto emit = [&](int code) {
        EXPECT_LT(code, 1 << width);
        codes.emplace_back(code, width);
        if (std::exchange(firstAfterClear, false) || decoderNext >= 4096) return;
        if (++decoderNext >= (1 << width) && width < 12) ++width;
    };
    clearTable();
    int current = -1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int pixel = pixels[i];
        if (i == clearAt) {
            if (current >= 0) emit(current);
            clearTable();
            current = pixel;
            continue;
        }
        if (current < 0) {
            current = pixel;
            continue;
        }
        if (auto found = table.find({current, pixel}); found != table.end()) {
            current = found->second;
            continue;
        }
        emit(current);
        if (next < 4096)
            table[{current, pixel}] = next++;
        else if (clearWhenFull)
            clearTable();
        current = pixel;
    }
    if (current >= 0) emit(current);
    codes.emplace_back(clear + 1, width);
    return codes;
}

// The rows of a frame in the order an interlaced file holds them.
std::vector<uint8_t> InterlacedOrder(const std::vector<uint8_t>& pixels, int width, int height) {
    std::vector<uint8_t> out;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            out.insert(out.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    return out;
}

// The code size byte, the data in sub-blocks of at most `blockSize` bytes, the terminator.
void Data(std::vector<uint8_t>& out, int minimumCodeSize, const std::vector<uint8_t>& data,
          size_t blockSize = 255) {
    out.push_back(static_cast<uint8_t>(minimumCodeSize));
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const size_t size = std::min(blockSize, data.size() - at);
        out.push_back(static_cast<uint8_t>(size));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
    }
    out.push_back(0);
}

void Frame(std::vector<uint8_t>& out, int left, int top, int width, int height,
           const std::vector<uint8_t>& pixels, int packed = 0, int minimumCodeSize = 2) {
    Descriptor(out, left, top, width, height, packed);
    Data(out, minimumCodeSize, PackCodes(LiteralCodes(minimumCodeSize, pixels)));
}

std::vector<uint8_t> Ramp(int count, int modulo) {
    std::vector<uint8_t> pixels(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i % modulo);
    return pixels;
}

struct TLoaded {
    std::unique_ptr<TGIFImage> Image = std::make_unique<TGIFImage>();
    std::shared_ptr<std::vector<std::string>> Log = std::make_shared<std::vector<std::string>>();
    const std::vector<std::string>& Warnings() const { return *Log; }
    std::string Error;   // the message of a GIFException, empty when loading succeeded
};

TLoaded Load(const std::vector<uint8_t>& bytes) {
    TLoaded loaded;
    loaded.Image->OnCodecWarning = [log = loaded.Log](TObject*, int32_t, const std::string& message) {
        log->push_back(message);
    };
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    try {
        loaded.Image->LoadFromStream(stream);
    } catch (const GIFException& error) {
        loaded.Error = error.what();
    }
    return loaded;
}

std::vector<uint8_t> FramePixels(TGIFSubImage& frame) {
    return std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.DataSize());
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Structure

TEST(GIFReader, SignatureIsFoundAtTheStartOrFourBytesLaterInAnyCase) {
    const std::vector<uint8_t> pixels = Ramp(6, 4);
    struct TCase {
        std::vector<uint8_t> prefix;
        std::string signature;
        std::string error;
    };
    const TCase cases[] = {
        {{}, "GIF89a", ""},
        {{}, "gif89a", ""},
        {{}, "GIFxyz", ""},
        {Bytes({1, 2, 3, 4}), "GIF87a", ""},
        {Bytes({1, 2, 3, 4, 5}), "GIF89a", "Invalid GIF signature"},
        {{}, "PNG89a", "Invalid GIF signature"},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = c.prefix;
        const std::vector<uint8_t> header = Header(3, 2, 4, c.signature);
        bytes.insert(bytes.end(), header.begin(), header.end());
        Frame(bytes, 0, 0, 3, 2, pixels);
        bytes.push_back(0x3B);
        TLoaded loaded = Load(bytes);
        EXPECT_EQ(loaded.Error, c.error) << c.signature;
        if (c.error.empty()) {
            ASSERT_EQ(loaded.Image->Images().Count(), 1);
            EXPECT_EQ(FramePixels(*loaded.Image->Images()[0]), pixels);
            EXPECT_TRUE(loaded.Warnings().empty()) << testing::PrintToString(loaded.Warnings());
        }
    }
    EXPECT_EQ(Load(Bytes({'G', 'I', 'F'})).Error, "Premature end of data");
}

// Zero bytes between blocks are skipped; extensions after the last image make a final empty
// frame that holds them; a frame beyond the screen grows it silently.
TEST(GIFReader, BlockStructureDefectsAreTolerated) {
    std::vector<uint8_t> bytes = Header(4, 4, 4);
    bytes.insert(bytes.end(), {0, 0});
    Frame(bytes, 0, 0, 2, 2, Ramp(4, 4));
    bytes.push_back(0);
    Frame(bytes, 3, 2, 5, 3, Ramp(15, 3));
    bytes.insert(bytes.end(), {0x21, 0xFE, 3, 'e', 'n', 'd', 0, 0x3B});
    TLoaded loaded = Load(bytes);
    ASSERT_EQ(loaded.Error, "");
    EXPECT_TRUE(loaded.Warnings().empty()) << testing::PrintToString(loaded.Warnings());
    ASSERT_EQ(loaded.Image->Images().Count(), 3);
    EXPECT_EQ(FramePixels(*loaded.Image->Images()[1]), Ramp(15, 3));
    TGIFSubImage& last = *loaded.Image->Images()[2];
    EXPECT_TRUE(last.IsEmpty());
    ASSERT_EQ(last.Extensions().Count(), 1);
    EXPECT_EQ(dynamic_cast<TGIFCommentExtension&>(*last.Extensions()[0]).Text()[0], "end");
    EXPECT_EQ(loaded.Image->Width(), 8);
    EXPECT_EQ(loaded.Image->Height(), 5);

    // An unknown block ends the frames; the trailer check then sees the byte before it.
    std::vector<uint8_t> unknown = Header(2, 2, 2);
    Frame(unknown, 0, 0, 2, 2, Ramp(4, 2));
    unknown.insert(unknown.end(), {0x99, 0x3B});
    TLoaded odd = Load(unknown);
    EXPECT_EQ(odd.Error, "");
    EXPECT_EQ(odd.Image->Images().Count(), 1);
    EXPECT_EQ(odd.Warnings(), (std::vector<std::string>{"Unknown GIF block type", "Invalid Image trailer"}));
}

TEST(GIFReader, ZeroSizedFrameTakesTheScreenSize) {
    std::vector<uint8_t> bytes = Header(3, 2, 4);
    Descriptor(bytes, 0, 0, 0, 5);
    Data(bytes, 2, PackCodes(LiteralCodes(2, Ramp(6, 4))));
    bytes.push_back(0x3B);
    TLoaded loaded = Load(bytes);
    ASSERT_EQ(loaded.Image->Images().Count(), 1);
    TGIFSubImage& frame = *loaded.Image->Images()[0];
    EXPECT_EQ(frame.Width(), 3);
    EXPECT_EQ(frame.Height(), 2);
    EXPECT_EQ(FramePixels(frame), Ramp(6, 4));
    EXPECT_EQ(loaded.Warnings(), std::vector<std::string>{"Image exceeds Logical Screen size"});
}

// Interlaced rows come in passes starting at rows 0, 4, 2 and 1; passes that start below the
// frame are skipped.
TEST(GIFReader, InterlacedRowsAreReordered) {
    for (int height : {1, 2, 3, 5, 9, 17}) {
        std::vector<uint8_t> fileOrder;
        std::vector<int> rows;
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
        for (int y : rows) fileOrder.insert(fileOrder.end(), 2, static_cast<uint8_t>(y));
        std::vector<uint8_t> bytes = Header(2, height, 32);
        Frame(bytes, 0, 0, 2, height, fileOrder, 0x40, 5);
        bytes.push_back(0x3B);
        TLoaded loaded = Load(bytes);
        ASSERT_EQ(loaded.Image->Images().Count(), 1) << height;
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(loaded.Image->Images()[0]->GetPixelIndex(1, y), y) << height;
    }
}

// ---------------------------------------------------------------------------------------------
// The decoder

TEST(GIFReader, CodeSizeGrowsToTwelveBitsAndClearsRestart) {
    // 300 x 40 pixels of a pattern that fills the table several times over.
    std::vector<uint8_t> pixels(300 * 40);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 13) % 251);
    std::vector<uint8_t> bytes = Header(300, 40, 256);
    Frame(bytes, 0, 0, 300, 40, pixels, 0, 8);
    bytes.push_back(0x3B);
    TLoaded loaded = Load(bytes);
    ASSERT_EQ(loaded.Image->Images().Count(), 1);
    EXPECT_EQ(FramePixels(*loaded.Image->Images()[0]), pixels);
    EXPECT_TRUE(loaded.Warnings().empty()) << testing::PrintToString(loaded.Warnings());

    // Codes that use the table (the writer's LZW output), one-byte sub-blocks, and a minimum
    // code size byte of 11 read as 8.
    TGIFImage image;
    giftest::AddIndexedFrame(image, 37, 29, 256, [](int x, int y) { return static_cast<uint8_t>((x / 3 + y * y) % 256); });
    const giftest::TDecodedGIF decoded = giftest::DecodeGIF(giftest::SaveToBytes(image));
    std::vector<std::pair<int, int>> codes = decoded.Frames[0].Codes;
    std::vector<uint8_t> rebuilt = Header(37, 29, 256);
    Descriptor(rebuilt, 0, 0, 37, 29);
    Data(rebuilt, 11, PackCodes(codes), 1);
    rebuilt.push_back(0x3B);
    TLoaded again = Load(rebuilt);
    ASSERT_EQ(again.Image->Images().Count(), 1);
    EXPECT_EQ(FramePixels(*again.Image->Images()[0]), decoded.Frames[0].Indices);
}

// Code streams of an encoder apart from ours: long strings (runs, a repeated random sequence) that
// cross row ends of interlaced frames and the frame's end, codes for the entry not in the table
// yet, a table kept full with 12-bit codes and cleared late, and clears whenever it fills. Each
// file gives its pixels back, and giflib reads the same indices from it.
TEST(GIFReader, TableCodesFromAnotherEncoderDecodeExactly) {
    std::mt19937 random(11);
    auto noise = [&](int count, int modulo) {
        std::vector<uint8_t> pixels(static_cast<size_t>(count));
        for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % static_cast<unsigned>(modulo));
        return pixels;
    };
    auto runs = [](int count, int runLength, int modulo) {
        std::vector<uint8_t> pixels(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) pixels[static_cast<size_t>(i)] = static_cast<uint8_t>((i / runLength) % modulo);
        return pixels;
    };
    std::vector<uint8_t> repeated = noise(997, 16);
    repeated.insert(repeated.begin(), 300, 0);
    while (repeated.size() < 96 * 64) repeated.insert(repeated.end(), repeated.begin() + 300, repeated.begin() + 1297);
    repeated.resize(96 * 64);

    struct TCase {
        const char* name;
        int width, height, minimumCodeSize;
        bool interlaced, clearWhenFull;
        std::vector<uint8_t> pixels;   // in row order, any beyond the frame are data it ignores
        size_t clearAt;
    };
    const TCase cases[] = {
        {"runs, 3 wide, interlaced", 3, 37, 2, true, true, runs(111, 50, 4), SIZE_MAX},
        {"repeated sequence, plain", 96, 64, 4, false, true, repeated, SIZE_MAX},
        {"repeated sequence, interlaced", 96, 64, 4, true, true, repeated, SIZE_MAX},
        {"noise, deferred clear", 200, 100, 8, false, false, noise(20000, 256), 15000},
        {"noise, cleared when full, interlaced", 200, 100, 8, true, true, noise(20000, 256), SIZE_MAX},
        {"runs of one, more data than pixels", 10, 10, 2, false, true, runs(237, 9, 3), SIZE_MAX},
    };
    testsupport::TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        const std::vector<uint8_t> expected(c.pixels.begin(), c.pixels.begin() + static_cast<long>(count));
        std::vector<uint8_t> fileOrder = c.interlaced ? InterlacedOrder(expected, c.width, c.height) : expected;
        fileOrder.insert(fileOrder.end(), c.pixels.begin() + static_cast<long>(count), c.pixels.end());
        std::vector<uint8_t> bytes = Header(c.width, c.height, 1 << c.minimumCodeSize);
        Descriptor(bytes, 0, 0, c.width, c.height, c.interlaced ? 0x40 : 0);
        Data(bytes, c.minimumCodeSize, PackCodes(GreedyCodes(c.minimumCodeSize, fileOrder, c.clearWhenFull, c.clearAt)));
        bytes.push_back(0x3B);

        TLoaded loaded = Load(bytes);
        ASSERT_EQ(loaded.Error, "");
        ASSERT_EQ(loaded.Image->Images().Count(), 1);
        EXPECT_EQ(FramePixels(*loaded.Image->Images()[0]), expected);
        EXPECT_TRUE(loaded.Warnings().empty()) << testing::PrintToString(loaded.Warnings());
        if (c.pixels.size() == count && giftest::HaveDecoders()) {
            testsupport::WriteFile(dir.File("greedy.gif"), bytes);
            EXPECT_EQ(giftest::GiflibIndices(dir.File("greedy.gif")), fileOrder);
        }
    }
}

// Data that ends early leaves the rest at the fill (the transparent index, else 0); running out
// of bits after the terminator is the only under-run.
TEST(GIFReader, EarlyEndOfDataKeepsTheFill) {
    auto build = [](bool transparent, bool withEndCode, bool interlaced) {
        std::vector<uint8_t> bytes = Header(4, 3, 4);
        if (transparent) GraphicControl(bytes, 0x01, 0, 3);
        std::vector<std::pair<int, int>> codes = LiteralCodes(2, Ramp(5, 3));
        if (!withEndCode) codes.pop_back();
        else codes.back() = {5, codes.back().second};
        Descriptor(bytes, 0, 0, 4, 3, interlaced ? 0x40 : 0);
        Data(bytes, 2, PackCodes(codes));
        bytes.push_back(0x3B);
        return bytes;
    };
    for (bool transparent : {false, true})
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(std::string(transparent ? "transparent" : "opaque") + (interlaced ? ", interlaced" : ""));
        const uint8_t fill = transparent ? 3 : 0;
        std::vector<uint8_t> expected = Ramp(5, 3);
        expected.resize(12, fill);
        // Interlaced, the fifth pixel starts row 2 (the passes give rows 0, 2, 1).
        if (interlaced) std::swap(expected[4], expected[8]);

        TLoaded ended = Load(build(transparent, true, interlaced));
        ASSERT_EQ(ended.Image->Images().Count(), 1);
        EXPECT_EQ(FramePixels(*ended.Image->Images()[0]), expected);
        EXPECT_TRUE(ended.Warnings().empty()) << testing::PrintToString(ended.Warnings());

        if (interlaced) continue;
        TLoaded underrun = Load(build(transparent, false, false));
        ASSERT_EQ(underrun.Image->Images().Count(), 1);
        // The last byte's padding bits may still make one code.
        const std::vector<uint8_t> read = FramePixels(*underrun.Image->Images()[0]);
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 5, read.begin()));
        EXPECT_TRUE(std::all_of(read.begin() + 6, read.end(), [&](uint8_t p) { return p == fill; }));
        EXPECT_EQ(underrun.Warnings(), std::vector<std::string>{"Decoder bit buffer under-run"});
    }
}

// Large frames against an encoder of the test's own: long strings, interlaced rows wider than
// 16 KB, and data that ends tens of kilobytes into a frame keeps what it decoded, with the fill
// (if any) after it.
TEST(GIFReader, LargeFramesArriveWhole) {
    struct TCase {
        const char* Name;
        int Width, Height;
        bool Interlaced;
        size_t CutAfter;   // pixels whose codes the file keeps (literal codes); 0 = the whole frame
        int Transparent;   // the transparent index, or -1
    };
    const TCase cases[] = {
        {"plain, long strings", 300, 200, false, 0, -1},
        {"interlaced rows wider than 16 KB", 20000, 5, true, 0, -1},
        {"data ends inside the frame", 300, 200, false, 20000, -1},
        {"data ends inside the frame, transparent fill", 300, 200, false, 20000, 3},
    };
    std::mt19937 random(7);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Four colours in runs of random length: LZW strings of dozens of pixels.
        std::vector<uint8_t> pixels;
        const size_t count = size_t(c.Width) * size_t(c.Height);
        while (pixels.size() < count) pixels.insert(pixels.end(), 1 + random() % 40, static_cast<uint8_t>(random() % 4));
        pixels.resize(count);

        std::vector<uint8_t> bytes = Header(c.Width, c.Height, 4);
        if (c.Transparent >= 0) GraphicControl(bytes, 0x01, 0, c.Transparent);
        Descriptor(bytes, 0, 0, c.Width, c.Height, c.Interlaced ? 0x40 : 0);
        std::vector<uint8_t> expected = pixels;
        if (c.CutAfter == 0) {
            const std::vector<uint8_t> fileOrder = c.Interlaced ? InterlacedOrder(pixels, c.Width, c.Height) : pixels;
            Data(bytes, 2, PackCodes(GreedyCodes(2, fileOrder, true)));
            bytes.push_back(0x3B);
        } else {
            // The file ends after the codes of the first CutAfter pixels, with no end code.
            std::vector<std::pair<int, int>> codes = LiteralCodes(2, pixels);
            const size_t clears = (c.CutAfter - 1) / 3999;   // LiteralCodes clears every 3999 pixels
            codes.resize(1 + c.CutAfter + clears);
            const std::vector<uint8_t> data = PackCodes(codes);
            bytes.push_back(2);
            for (size_t at = 0; at < data.size(); at += 255) {
                const size_t size = std::min<size_t>(255, data.size() - at);
                bytes.push_back(static_cast<uint8_t>(size));
                bytes.insert(bytes.end(), data.begin() + long(at), data.begin() + long(at + size));
            }
            std::fill(expected.begin() + long(c.CutAfter), expected.end(),
                      static_cast<uint8_t>(c.Transparent >= 0 ? c.Transparent : 0));
        }
        TLoaded loaded = Load(bytes);
        ASSERT_EQ(loaded.Image->Images().Count(), 1) << loaded.Error;
        std::vector<uint8_t> read = FramePixels(*loaded.Image->Images()[0]);
        ASSERT_EQ(read.size(), expected.size());
        // The last byte's padding bits may still make one code, at CutAfter.
        if (c.CutAfter > 0) read[c.CutAfter] = expected[c.CutAfter];
        const auto mismatch = std::mismatch(read.begin(), read.end(), expected.begin());
        EXPECT_EQ(mismatch.first - read.begin(), long(read.size())) << "first wrong pixel";
        EXPECT_EQ(loaded.Warnings().empty(), c.CutAfter == 0) << testing::PrintToString(loaded.Warnings());
    }
}

// A code above the next free entry would let a file build a cycle in the table (entry 7 naming
// entry 9 as prefix, and 9 naming 7): it ends the frame's data with a warning, and the blocks
// after it are read as usual.
TEST(GIFReader, CodesBeyondTheTableAreRefused) {
    const std::vector<std::vector<std::pair<int, int>>> attacks = {
        {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 4}},            // 7 while next free is 6
        {{4, 3}, {1, 3}, {6, 3}, {9, 4}, {7, 4}, {5, 4}},    // 6 is fine, 9 is not
        {{4, 3}, {6, 3}, {5, 3}},                            // a table code right after a clear
        {{4, 3}, {5, 3}},                                    // the end code right after a clear
    };
    for (const auto& codes : attacks) {
        std::vector<uint8_t> bytes = Header(4, 4, 4);
        Descriptor(bytes, 0, 0, 4, 4);
        Data(bytes, 2, PackCodes(codes));
        Frame(bytes, 0, 0, 2, 1, Bytes({3, 2}));
        bytes.push_back(0x3B);
        TLoaded loaded = Load(bytes);
        EXPECT_EQ(loaded.Error, "");
        ASSERT_EQ(loaded.Image->Images().Count(), 2) << testing::PrintToString(loaded.Warnings());
        EXPECT_EQ(FramePixels(*loaded.Image->Images()[1]), Bytes({3, 2}));
        EXPECT_LE(loaded.Warnings().size(), 1u);
    }
}

// Frame sizes come from the file: a frame its data could never fill is refused before its
// pixels are allocated (65535 x 65535 would be 4 GiB from a few bytes).
TEST(GIFReader, FrameSizeIsCheckedAgainstItsData) {
    std::vector<uint8_t> bytes = Header(0xFFFF, 0xFFFF, 4);
    Descriptor(bytes, 0, 0, 0xFFFF, 0xFFFF);
    Data(bytes, 2, PackCodes(LiteralCodes(2, Ramp(8, 4))));
    bytes.push_back(0x3B);
    EXPECT_EQ(Load(bytes).Error, "Invalid image dimensions");

    std::vector<uint8_t> zero = Header(0xFFFF, 0xFFFF, 4);
    Descriptor(zero, 0, 0, 0, 0);
    Data(zero, 2, PackCodes(LiteralCodes(2, Ramp(8, 4))));
    EXPECT_EQ(Load(zero).Error, "Invalid image dimensions");

    // A frame reaching past 65535 leaves the screen at 65535.
    std::vector<uint8_t> edge = Header(10, 10, 4);
    Frame(edge, 0xFFFF, 0xFFF0, 1, 1, Bytes({1}));
    TLoaded loaded = Load(edge);
    ASSERT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.Image->Width(), 0xFFFF);
    EXPECT_EQ(loaded.Image->Height(), 0xFFF1);
}

// A frame whose indexes or whose 8-bit bitmap (rows padded to 4 bytes) would pass what one bitmap
// may hold is refused before anything of it is allocated or decoded, though its data are long
// enough for its size (400 KB of well-compressed codes could fill 65535 x 65535); the error
// reaches a TPicture caller too. A large frame within the bound still loads.
TEST(GIFReader, FramesBeyondTheBitmapCeilingAreRefused) {
    const std::vector<uint8_t> codes(420000, 0);   // clear-free literal zeros, 1.1 million codes
    const struct {
        const char* Name;
        int Width, Height;
        const char* Error;
    } cases[] = {
        {"4 GiB of indexes", 0xFFFF, 0xFFFF, "Image too large"},
        {"indexes fit, padded bitmap rows do not", 32767, 32769, "Image too large"},
        {"4096 x 4096", 4096, 4096, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> bytes = Header(c.Width, c.Height, 4);
        Descriptor(bytes, 0, 0, c.Width, c.Height);
        Data(bytes, 2, codes);
        bytes.push_back(0x3B);
        TLoaded loaded = Load(bytes);
        EXPECT_EQ(loaded.Error, c.Error);
        ASSERT_EQ(loaded.Image->Images().Count(), c.Error[0] ? 0 : 1);
        if (!c.Error[0]) EXPECT_EQ(loaded.Image->Images()[0]->DataSize(), 4096 * 4096);
        if (c.Width != 0xFFFF) continue;
        testsupport::TempDir dir;
        TFileStream(dir.File("huge.gif"), fmCreate).WriteBuffer(bytes.data(), int64_t(bytes.size()));
        TPicture picture;
        try {
            picture.LoadFromFile(dir.File("huge.gif"));
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& error) {
            EXPECT_STREQ(error.what(), "Image too large");
        }
    }
}

// A 61 KB file declaring a 57994 x 44408 screen and two 14000 x 14000 frames whose data is a clear
// code and noise: loading it must cost memory in proportion to what the data fills, not to the
// sizes it declares (the screen alone would be 2.5 GB, each frame 196 MB). Measured in a child
// process, whose peak resident size is its own.
TEST(GIFReader, MemoryFollowsTheDataNotTheDeclaredSizes) {
    std::vector<uint8_t> bytes = Header(57994, 44408, 2);
    std::mt19937 random(5);
    for (int frame = 0; frame < 2; ++frame) {
        Descriptor(bytes, 0, 0, 14000, 14000);
        bytes.push_back(2);
        for (int block = 0; block < 119; ++block) {
            bytes.push_back(255);
            for (int i = 0; i < 255; ++i) bytes.push_back(block == 0 && i == 0 ? 0x04 : static_cast<uint8_t>(random()));
        }
        bytes.push_back(0);
    }
    bytes.push_back(0x3B);
    ASSERT_LT(bytes.size(), 62000u);

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        TLoaded loaded = Load(bytes);
        getrusage(RUSAGE_SELF, &after);
        // Frames loaded, then the growth of the peak in KB.
        const long report[2] = {loaded.Image->Images().Count(), after.ru_maxrss - before.ru_maxrss};
        const bool written = write(channel[1], report, sizeof report) == static_cast<ssize_t>(sizeof report);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    long report[2] = {-1, -1};
    const bool read = ::read(channel[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report[0], 2);
    EXPECT_LT(report[1], 100 * 1024) << "peak grew by " << report[1] / 1024 << " MB";
}

// Every prefix of a file either fails in its header or gives the frames it holds: the complete
// ones exactly, a cut one with its fill, and a warning for the cut.
TEST(GIFReader, TruncatedFilesKeepTheFramesBeforeTheCut) {
    std::vector<uint8_t> bytes = Header(6, 5, 8);
    bytes.insert(bytes.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    std::vector<size_t> frameEnds;
    for (int i = 0; i < 3; ++i) {
        GraphicControl(bytes, 0x08 | (i == 1), 10, 7);
        Frame(bytes, i, 0, 6 - i, 5, Ramp((6 - i) * 5, 7 - i), 0, 3);
        frameEnds.push_back(bytes.size());
    }
    bytes.push_back(0x3B);
    const size_t headerSize = 13 + 24;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        TLoaded loaded = Load(prefix);
        if (cut < headerSize) {
            EXPECT_EQ(loaded.Error, "Premature end of data") << cut;
            continue;
        }
        ASSERT_EQ(loaded.Error, "") << cut;
        const int complete = static_cast<int>(std::count_if(frameEnds.begin(), frameEnds.end(),
                                                            [&](size_t end) { return end <= cut; }));
        ASSERT_GE(loaded.Image->Images().Count(), complete) << cut;
        ASSERT_LE(loaded.Image->Images().Count(), complete + 1) << cut;
        for (int i = 0; i < complete; ++i)
            EXPECT_EQ(FramePixels(*loaded.Image->Images()[i]), Ramp((6 - i) * 5, 7 - i)) << cut;
        const bool atFrameEnd = std::find(frameEnds.begin(), frameEnds.end(), cut) != frameEnds.end();
        if (!atFrameEnd && cut > headerSize) {
            EXPECT_FALSE(loaded.Warnings().empty()) << cut << " of " << bytes.size();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips and other programs' files

// The picture of the processing window: 8 transparent frames, the first carrying the loop and a
// comment before its graphic control extension.
TEST(GIFReader, ProcessingWindowAnimationRoundTrip) {
    TGIFImage image;
    for (int f = 0; f < 8; ++f) {
        TGIFSubImage& frame = giftest::AddIndexedFrame(image, 54, 55, 0, [f](int x, int y) {
            return static_cast<uint8_t>((x + y + f) % 16);
        });
        if (f == 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
            frame.Extensions().AddItem(std::move(loop));
            auto comment = std::make_unique<TGIFCommentExtension>(frame);
            comment->Text().Add("spinner");
            frame.Extensions().AddItem(std::move(comment));
        }
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
        control->SetDisposalMethod(dmBackground);
        control->SetDelayTime(10);
        control->SetTransparentFlag(true);
        control->SetTransparentIndex(0);
        frame.Extensions().AddItem(std::move(control));
    }
    for (int i = 0; i < 16; ++i) image.GlobalColorMap().AppendColor(i * 0x101010);
    const std::vector<uint8_t> bytes = giftest::SaveToBytes(image);

    TLoaded loaded = Load(bytes);
    ASSERT_EQ(loaded.Error, "");
    EXPECT_TRUE(loaded.Warnings().empty()) << testing::PrintToString(loaded.Warnings());
    TGIFImage& read = *loaded.Image;
    ASSERT_EQ(read.Images().Count(), 8);
    EXPECT_EQ(read.Width(), 54);
    EXPECT_EQ(read.Height(), 55);
    EXPECT_EQ(read.GlobalColorMap().Count(), 16);
    ASSERT_EQ(read.Images()[0]->Extensions().Count(), 3);
    EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(read.Images()[0]->Extensions()[0]), nullptr);
    EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(read.Images()[0]->Extensions()[1]), nullptr);
    for (int f = 0; f < 8; ++f) {
        TGIFSubImage& frame = *read.Images()[f];
        EXPECT_TRUE(frame.Transparent());
        ASSERT_NE(frame.GraphicControlExtension(), nullptr);
        EXPECT_EQ(frame.GraphicControlExtension()->DisposalMethod(), dmBackground);
        EXPECT_EQ(frame.GraphicControlExtension()->DelayTime(), 10);
        EXPECT_EQ(FramePixels(frame), FramePixels(*image.Images()[f]));
    }
    // Reading and writing again gives the same bytes.
    EXPECT_EQ(giftest::SaveToBytes(read), bytes);
}

// A file read from disk gives what its bytes give from a stream, also when it is larger than
// what the reader holds of it at a time and when it is cut short; a missing or empty file raises
// an error instead.
TEST(GIFReader, ReadsFilesAsTheirBytes) {
    testsupport::TempDir dir;
    TGIFImage small;
    giftest::AddIndexedFrame(small, 5, 9, 7, [](int x, int y) { return static_cast<uint8_t>((x * y) % 5); });
    // Noise frames of 256 colours: about 420 KB, with sub-blocks across every 64 KB boundary.
    TGIFImage large;
    std::mt19937 random(3);
    for (int f = 0; f < 3; ++f)
        giftest::AddIndexedFrame(large, 400, 300, 256, [&](int, int) { return static_cast<uint8_t>(random()); });
    const std::vector<uint8_t> largeBytes = giftest::SaveToBytes(large);
    ASSERT_GT(largeBytes.size(), 300000u);
    // A frame whose data is refused at its third code and whose 150 KB of sub-blocks are skipped,
    // then a frame read after them.
    std::vector<uint8_t> skipped = Header(4, 4, 4);
    Descriptor(skipped, 0, 0, 4, 4);
    std::vector<uint8_t> refused = PackCodes({{4, 3}, {1, 3}, {7, 3}});
    while (refused.size() < 150000) refused.push_back(static_cast<uint8_t>(random()));
    Data(skipped, 2, refused);
    Frame(skipped, 0, 0, 2, 1, Bytes({3, 2}));
    skipped.push_back(0x3B);
    const std::vector<uint8_t> files[] = {
        giftest::SaveToBytes(small),
        largeBytes,
        std::vector<uint8_t>(largeBytes.begin(), largeBytes.begin() + 200001),
        skipped,
    };
    for (const std::vector<uint8_t>& bytes : files) {
        SCOPED_TRACE(bytes.size());
        testsupport::WriteFile(dir.File("file.gif"), bytes);
        TLoaded fromMemory = Load(bytes);
        TGIFImage read;
        std::vector<std::string> warnings;
        read.OnCodecWarning = [&](TObject*, int32_t, const std::string& message) { warnings.push_back(message); };
        read.LoadFromFile(dir.File("file.gif"));
        ASSERT_EQ(read.Images().Count(), fromMemory.Image->Images().Count());
        EXPECT_EQ(giftest::SaveToBytes(read), giftest::SaveToBytes(*fromMemory.Image));
        EXPECT_EQ(warnings, fromMemory.Warnings());
    }
    TGIFImage whole;
    testsupport::WriteFile(dir.File("whole.gif"), largeBytes);
    whole.LoadFromFile(dir.File("whole.gif"));
    EXPECT_EQ(giftest::SaveToBytes(whole), largeBytes);

    testsupport::WriteFile(dir.File("empty.gif"), {});
    for (const char* name : {"missing.gif", "empty.gif"}) {
        TGIFImage failed;
        EXPECT_THROW(failed.LoadFromFile(dir.File(name)), std::exception) << name;
    }
}

TEST(GIFReader, LoadsThroughTPictureByExtension) {
    testsupport::TempDir dir;
    TGIFImage image;
    giftest::AddIndexedFrame(image, 5, 4, 4, [](int x, int y) { return static_cast<uint8_t>((x + y) % 4); });
    image.SaveToFile(dir.File("a.GIF"));
    TPicture picture;
    picture.LoadFromFile(dir.File("a.GIF"));
    auto* read = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(FramePixels(*read->Images()[0]), FramePixels(*image.Images()[0]));
    ASSERT_NE(TPicture::FindGraphicClass("TGIFImage"), nullptr);
}

// Files of ImageMagick and gifsicle (local tables, interlace, transparency, every disposal) read
// to the indices giflib reads, the colours ImageMagick shows, and giflib's gif2rgb picture.
TEST(GIFReader, MatchesGiflibAndImageMagickOnTheirFiles) {
    if (!giftest::HaveDecoders() || !testsupport::HaveTool("gifsicle") || !testsupport::HaveTool("gif2rgb"))
        GTEST_SKIP() << "gifsicle, giflib or ImageMagick missing";
    testsupport::TempDir dir;
    const auto run = testsupport::Shell;
    const std::string source = dir.File("im.gif");
    run("convert -size 23x17 gradient:red-blue -delay 7 \\( -size 11x9 gradient:yellow-green -set page +3+2 \\)"
        " \\( -seed 3 -size 9x13 plasma:fractal -set page +10+1 \\) -loop 0 '" + source + "'");
    const std::vector<std::string> files = {
        source,
        dir.File("interlaced.gif"),
        dir.File("optimized.gif"),
        dir.File("disposals.gif"),
    };
    run("gifsicle -i '" + source + "' -o '" + files[1] + "'");
    run("gifsicle --disposal=previous -O2 '" + source + "' -o '" + files[2] + "'");
    run("gifsicle -i -D 0 '" + source + "' '#0' -D 1 '" + source + "' '#1' -D 2 '" + source +
        "' '#2' -D 3 '" + source + "' '#0' -o '" + files[3] + "'");

    for (const std::string& file : files) {
        TGIFImage image;
        image.LoadFromFile(file);
        ASSERT_GT(image.Images().Count(), 2) << file;
        // giftext gives the indices in file order: interlaced rows in pass order.
        std::vector<uint8_t> indices;
        for (int i = 0; i < image.Images().Count(); ++i) {
            TGIFSubImage& frame = *image.Images()[i];
            std::vector<int> rows;
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < (frame.IsInterlaced() ? 4 : 1); ++pass)
                for (int y = frame.IsInterlaced() ? start[pass] : 0; y < frame.Height();
                     y += frame.IsInterlaced() ? step[pass] : 1)
                    rows.push_back(y);
            for (int y : rows) indices.insert(indices.end(), frame.RowPointer(y), frame.RowPointer(y) + frame.Width());
        }
        EXPECT_EQ(indices, giftest::GiflibIndices(file)) << file;
        EXPECT_EQ(giftest::ModelRGB(image), giftest::ImageMagickRGB(file)) << file;

        // gif2rgb paints one frame on the screen: compare it inside the frame's rectangle.
        for (int i = 0; i < image.Images().Count(); ++i) {
            const std::string single = dir.File("single.gif"), rgb = dir.File("single.rgb");
            run("gifsicle '" + file + "' '#" + std::to_string(i) + "' -o '" + single + "'");
            run("gif2rgb -1 -o '" + rgb + "' '" + single + "'");
            const std::vector<uint8_t> screen = testsupport::ReadFile(rgb);
            TGIFSubImage& frame = *image.Images()[i];
            ASSERT_EQ(screen.size(), size_t(image.Width()) * image.Height() * 3) << file;
            const TGIFColor* table = frame.EffectiveColorMap().Entries();
            int mismatches = 0;
            for (int y = 0; y < frame.Height(); ++y)
                for (int x = 0; x < frame.Width(); ++x) {
                    const uint8_t index = frame.GetPixelIndex(x, y);
                    if (frame.Transparent() && index == frame.GraphicControlExtension()->TransparentIndex())
                        continue;
                    const size_t at = (size_t(frame.Top() + y) * image.Width() + frame.Left() + x) * 3;
                    const TGIFColor& c = table[index];
                    mismatches += screen[at] != c.Red || screen[at + 1] != c.Green || screen[at + 2] != c.Blue;
                }
            EXPECT_EQ(mismatches, 0) << file << " frame " << i;
        }
    }
}

// The fuzzer's finds and hand-made hostile files: each loads or fails with a GIFException.
TEST(GIFReader, RegressionFixturesLoadOrFailCleanly) {
    const std::filesystem::path folder = std::filesystem::path(FW_TEST_DATA) / "reader";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no fixtures";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        TLoaded loaded = Load(testsupport::ReadFile(entry.path().string()));
        for (int i = 0; i < loaded.Image->Images().Count(); ++i) {
            TGIFSubImage& frame = *loaded.Image->Images()[i];
            if (frame.IsEmpty()) continue;
            // Without a global table and any table on the first frame there are no colours
            // to render with, and the image says so.
            const bool noColors = loaded.Image->GlobalColorMap().Count() == 0 &&
                                  loaded.Image->Images()[0]->ColorMap().Count() == 0 &&
                                  frame.ColorMap().Count() == 0;
            if (noColors) {
                EXPECT_THROW(frame.FrameBitmap(), GIFException) << entry.path();
            } else {
                EXPECT_NE(frame.FrameBitmap(), nullptr) << entry.path();
            }
        }
    }
    EXPECT_GT(files, 0);
}
