// The GIF writer: exact bytes where the format fixes them, the codes of both encoders read back
// by an independent decoder, every file decoded by giflib and ImageMagick, and failed writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "gif/GIFImageWriter.h"
#include "gif/tests/GIFModelTestSupport.h"

using giftest::AddIndexedFrame;
using giftest::Bytes;
using giftest::DecodeGIF;
using giftest::MakeBitmap24;
using giftest::ModelRGB;
using giftest::ErrorOf;
using giftest::SaveToBytes;

namespace {

std::vector<uint8_t> RandomIndices(size_t count, int colors, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> indices(count);
    for (uint8_t& index : indices) index = static_cast<uint8_t>(random() % static_cast<uint32_t>(colors));
    return indices;
}

// Saves the image into the test's folder (and the artifacts folder) and returns the file name.
std::string SaveFile(TGIFImage& image, const testsupport::TempDir& dir, const std::string& name) {
    const std::string fileName = dir.File(name);
    image.SaveToFile(fileName);
    testsupport::KeepArtifact(fileName, "gif-writer-" + name);
    return fileName;
}

// The model's pixel indices, frame after frame.
std::vector<uint8_t> ModelIndices(TGIFImage& image) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < image.Images().Count(); ++i) {
        TGIFSubImage& frame = *image.Images()[i];
        indices.insert(indices.end(), frame.Pixels(), frame.Pixels() + frame.DataSize());
    }
    return indices;
}

// giflib and ImageMagick read the file back to the model's pixels.
void ExpectDecodersAgree(TGIFImage& image, const std::string& fileName) {
    if (!giftest::HaveDecoders()) GTEST_SKIP() << "giflib tools or ImageMagick not installed";
    EXPECT_EQ(giftest::ImageMagickRGB(fileName), ModelRGB(image)) << fileName;
    bool interlaced = false;
    for (int i = 0; i < image.Images().Count(); ++i) interlaced |= image.Images()[i]->IsInterlaced();
    if (!interlaced) {
        EXPECT_EQ(giftest::GiflibIndices(fileName), ModelIndices(image)) << fileName;
    }
}

// A stream that takes at most `budget` bytes in all, as a full disk does.
class TLimitedStream : public TMemoryStream {
public:
    explicit TLimitedStream(int64_t budget) : budget_(budget) {}
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t taken = std::min(count, budget_ - Size());
        return taken > 0 ? TMemoryStream::Write(buffer, taken) : 0;
    }

private:
    int64_t budget_;
};

}  // namespace

// One pixel: code size 2, one sub-block holding clear (4), the pixel and end (5) in 3-bit codes.
// Both encoders write the same bytes here.
TEST(GIFWriter, OnePixelFrameExactBytes) {
    for (TGIFEncoderKind kind : {ekLZW, ekRunLength}) {
        TGIFImage image;
        image.SetEncoderKind(kind);
        TGIFSubImage& frame = AddIndexedFrame(image, 1, 1, 0, [](int, int) { return 1; });
        frame.ColorMap().AppendColor(0x665544);
        frame.ColorMap().AppendColor(0x998877);
        EXPECT_EQ(SaveToBytes(image),
                  Bytes({'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x00, 0, 0,          // screen
                         0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80,                            // descriptor
                         0x44, 0x55, 0x66, 0x77, 0x88, 0x99,                            // local table
                         2, 2, 0x4C, 0x01, 0,                                           // image data
                         0x3B}))
            << kind;
        testsupport::TempDir dir;
        ExpectDecodersAgree(image, SaveFile(image, dir, kind == ekLZW ? "one-pixel.gif" : "one-pixel-rle.gif"));
    }
}

TEST(GIFWriter, HeaderTablesAndVersion) {
    // Frames with their own tables only: no global table, screen size field from the largest.
    TGIFImage local;
    AddIndexedFrame(local, 3, 2, 5, [](int x, int) { return x; });
    AddIndexedFrame(local, 2, 2, 17, [](int x, int) { return 16 - x; });
    auto decoded = DecodeGIF(SaveToBytes(local));
    EXPECT_EQ(decoded.Signature, "GIF87a");
    EXPECT_EQ(decoded.Packed, 0x44);   // no global table; resolution 4; size field 4
    EXPECT_TRUE(decoded.GlobalTable.empty());
    ASSERT_EQ(decoded.Frames.size(), 2u);
    EXPECT_EQ(decoded.Frames[0].Packed, 0x82);
    EXPECT_EQ(decoded.Frames[0].LocalTable.size(), 8u);
    EXPECT_EQ(decoded.Frames[1].Packed, 0x84);
    EXPECT_EQ(decoded.Frames[1].MinCodeSize, 5);
    EXPECT_EQ(decoded.Frames[1].Indices, Bytes({16, 15, 16, 15}));
    testsupport::TempDir dir;
    ExpectDecodersAgree(local, SaveFile(local, dir, "local-tables.gif"));

    // A global table and a frame that uses it: the frame's code size follows the table.
    TGIFImage global;
    for (int i = 0; i < 6; ++i) global.GlobalColorMap().AppendColor(0x102030 * i);
    AddIndexedFrame(global, 4, 1, 0, [](int x, int) { return x == 0 ? 5 : 2; });
    global.Header().Descriptor().BackgroundColorIndex = 1;
    auto bytes = SaveToBytes(global);
    decoded = DecodeGIF(bytes);
    EXPECT_EQ(decoded.Packed, 0x80 | 0x20 | 0x02);
    EXPECT_EQ(bytes[11], 1);
    ASSERT_EQ(decoded.GlobalTable.size(), 8u);
    EXPECT_EQ(decoded.GlobalTable[2], (TGIFColor{0x60, 0x40, 0x20}));
    EXPECT_EQ(decoded.Frames[0].Packed, 0x00);
    EXPECT_EQ(decoded.Frames[0].MinCodeSize, 3);
    EXPECT_EQ(decoded.Frames[0].Indices, Bytes({5, 2, 2, 2}));

    // Sorted by use, the table keeps its two used entries and carries the sort flag. The header
    // alone does not make the file GIF89a.
    global.GlobalColorMap().SortColors();
    bytes = SaveToBytes(global);
    decoded = DecodeGIF(bytes);
    EXPECT_EQ(decoded.Signature, "GIF87a");
    EXPECT_EQ(decoded.Packed, 0x80 | 0x08);
    ASSERT_EQ(decoded.GlobalTable.size(), 2u);
    EXPECT_EQ(decoded.GlobalTable[0], (TGIFColor{0x60, 0x40, 0x20}));
    EXPECT_EQ(decoded.Frames[0].MinCodeSize, 2);
    EXPECT_EQ(decoded.Frames[0].Indices, Bytes({1, 0, 0, 0}));
    ExpectDecodersAgree(global, SaveFile(global, dir, "global-table.gif"));
}

// The sub-block writer cuts at 255 bytes and never writes an empty block; through the encoder,
// 255 bytes of data are one block, 256 are 255 + 1.
TEST(GIFWriter, SubBlocksOf255And256) {
    for (auto [written, expected] : {std::pair{0, std::vector<int>{}}, {1, {1}}, {255, {255}}, {256, {255, 1}}, {600, {255, 255, 90}}}) {
        TMemoryStream target;
        {
            TGIFWriter writer(target);
            std::vector<uint8_t> data(static_cast<size_t>(written), 0xAB);
            writer.Write(data.data(), written);
            writer.Flush();
        }
        std::vector<int> sizes;
        for (int64_t at = 0; at < target.Size(); at += target.Memory()[at] + 1) sizes.push_back(target.Memory()[at]);
        EXPECT_EQ(sizes, expected) << written;
    }
    TMemoryStream unused;
    TGIFWriter writer(unused);
    uint8_t byte = 0;
    EXPECT_EQ(ErrorOf([&] { writer.Read(&byte, 1); }), "Invalid stream operation");
    EXPECT_EQ(ErrorOf([&] { writer.Seek(0, TSeekOrigin::soBeginning); }), "Invalid stream operation");

    // Random rows of growing width, until one gives 255 and one 256 bytes of data. The data size
    // depends only on the number of codes, so the table sizes vary instead of the pixels.
    bool found255 = false, found256 = false;
    for (int bits = 1; bits <= 4 && !(found255 && found256); ++bits) {
        const std::vector<uint8_t> pixels = RandomIndices(2000, 1 << bits, 5);
        for (int width = 300; width < 2000 && !(found255 && found256); ++width) {
            TMemoryStream stream;
            TLZWEncoder().Encode(stream, bits, 1 << bits, pixels.data(), false, 1, width);
            const uint8_t* out = stream.Memory();
            int64_t dataBytes = 0;
            for (int64_t at = 1; out[at] != 0; at += out[at] + 1) dataBytes += out[at];
            if (dataBytes > 256) break;
            if (dataBytes == 255 && !found255) {
                found255 = true;
                EXPECT_EQ(stream.Size(), 258);
                EXPECT_EQ(out[1], 255);
                EXPECT_EQ(out[257], 0);
            } else if (dataBytes == 256 && !found256) {
                found256 = true;
                EXPECT_EQ(stream.Size(), 260);
                EXPECT_EQ(out[1], 255);
                EXPECT_EQ(out[257], 1);
                EXPECT_EQ(out[259], 0);
            }
        }
    }
    EXPECT_TRUE(found255);
    EXPECT_TRUE(found256);
}

// Interlaced frames (possible without a local table) go in the four-pass row order; a frame with
// a local table is always written in plain order.
TEST(GIFWriter, InterlacedRowOrder) {
    struct TCase {
        int height;
        std::vector<uint8_t> order;
    };
    const TCase cases[] = {{1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}, {4, {0, 2, 1, 3}}, {5, {0, 4, 2, 1, 3}},
                           {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}}};
    for (const TCase& c : cases) {
        TGIFImage image;
        for (int i = 0; i < 32; ++i) image.GlobalColorMap().AppendColor(0x070503 * i);
        TGIFSubImage& frame = AddIndexedFrame(image, 3, c.height, 0, [](int, int y) { return y; });
        frame.Descriptor().PackedFields = 0x40;
        const auto decoded = DecodeGIF(SaveToBytes(image));
        ASSERT_EQ(decoded.Frames.size(), 1u);
        EXPECT_TRUE(decoded.Frames[0].Interlaced);
        std::vector<uint8_t> rows;
        for (size_t i = 0; i < decoded.Frames[0].FileOrder.size(); i += 3) rows.push_back(decoded.Frames[0].FileOrder[i]);
        EXPECT_EQ(rows, c.order) << c.height;
        EXPECT_EQ(decoded.Frames[0].Indices, ModelIndices(image));
    }

    testsupport::TempDir dir;
    TGIFImage image;
    for (int i = 0; i < 32; ++i) image.GlobalColorMap().AppendColor(0x070503 * i);
    TGIFSubImage& interlaced = AddIndexedFrame(image, 5, 13, 0, [](int x, int y) { return (x + 2 * y) % 32; });
    interlaced.Descriptor().PackedFields = 0x40;
    TGIFSubImage& local = AddIndexedFrame(image, 5, 13, 32, [](int x, int y) { return (3 * x + y) % 32; });
    local.Descriptor().PackedFields = 0x40;
    const std::string fileName = SaveFile(image, dir, "interlaced.gif");
    const auto decoded = DecodeGIF(testsupport::ReadFile(fileName));
    EXPECT_TRUE(decoded.Frames[0].Interlaced);
    EXPECT_FALSE(decoded.Frames[1].Interlaced);
    EXPECT_EQ(decoded.Frames[1].Packed, 0x84);
    EXPECT_EQ(decoded.Frames[1].FileOrder, decoded.Frames[1].Indices);
    ExpectDecodersAgree(image, fileName);
}

// Random 8-bit pixels fill the LZW table: codes run up to 4094, then a clear code in 12 bits
// starts a new table, and code 4095 is never used.
TEST(GIFWriter, TableFullClearsAt4094) {
    testsupport::TempDir dir;
    TGIFImage image;
    const std::vector<uint8_t> pixels = RandomIndices(160 * 120, 256, 11);
    AddIndexedFrame(image, 160, 120, 256, [&](int x, int y) { return pixels[static_cast<size_t>(y * 160 + x)]; });
    const std::string fileName = SaveFile(image, dir, "table-full.gif");
    const auto decoded = DecodeGIF(testsupport::ReadFile(fileName));
    const auto& codes = decoded.Frames[0].Codes;
    std::vector<size_t> clears;
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_NE(codes[i].first, 4095);
        if (codes[i].first == 256) clears.push_back(i);
    }
    ASSERT_GE(clears.size(), 3u);
    EXPECT_EQ(clears[0], 0u);
    EXPECT_EQ(codes[0].second, 9);
    for (size_t k = 1; k < clears.size(); ++k) {
        EXPECT_EQ(codes[clears[k]].second, 12) << k;
        // The codes since the clear before: the first adds no string, each further one adds
        // one, from 258 up to 4094.
        EXPECT_EQ(clears[k] - clears[k - 1] - 1, 4094u - 258u + 2u) << k;
        EXPECT_EQ(codes[clears[k] + 1].second, 9) << k;
    }
    EXPECT_EQ(decoded.Frames[0].Indices, pixels);
    ExpectDecodersAgree(image, fileName);
}

// Run-length output: every table size and run pattern decodes to the same pixels.
TEST(GIFWriter, RunLengthDecodesToSamePixels) {
    struct TPattern {
        const char* name;
        int width, height;
        std::function<uint8_t(int, int, int colors)> index;
    };
    std::mt19937 random(3);
    std::vector<uint32_t> noise(640 * 480);
    for (uint32_t& n : noise) n = random();
    const TPattern patterns[] = {
        {"random", 61, 47, [&](int x, int y, int c) { return noise[static_cast<size_t>(y * 61 + x)] % c; }},
        {"runs of growing length", 257, 40,
         [](int x, int y, int c) { int p = y * 257 + x, run = 1; while (p >= run) { p -= run; ++run; } return run % c; }},
        {"one colour", 640, 480, [](int, int, int c) { return c - 1; }},
        {"long runs of one colour between others", 300, 30,
         [](int x, int y, int c) { return (y * 300 + x) % 137 < 120 ? 1 % c : (x + y) % c; }},
        {"pairs", 50, 50, [](int x, int, int c) { return (x / 2) % c; }},
        {"stripes", 123, 77, [&](int x, int y, int c) { return ((x / 9 + y / 5) % 3 == 0) ? noise[static_cast<size_t>(x + y)] % c : x % 2; }},
    };
    testsupport::TempDir dir;
    for (int colors : {2, 4, 8, 16, 32, 256}) {
        TGIFImage image;
        image.SetEncoderKind(ekRunLength);
        for (const TPattern& p : patterns)
            AddIndexedFrame(image, p.width, p.height, colors, [&](int x, int y) { return p.index(x, y, colors); });
        const std::string fileName = SaveFile(image, dir, "rle-" + std::to_string(colors) + ".gif");
        const auto decoded = DecodeGIF(testsupport::ReadFile(fileName));
        ASSERT_EQ(decoded.Frames.size(), std::size(patterns));
        for (size_t i = 0; i < std::size(patterns); ++i) {
            TGIFSubImage& frame = *image.Images()[static_cast<int>(i)];
            EXPECT_EQ(decoded.Frames[i].Indices, std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.DataSize()))
                << colors << " colours, " << patterns[i].name;
        }
        ExpectDecodersAgree(image, fileName);
    }
}

// A run longer than one table can describe (runs of 1, 2, ... 3837 pixels make 7.4 million): the
// table fills up, a clear follows, and the runs start again from one pixel.
TEST(GIFWriter, RunLengthOfARunBeyondOneTable) {
    const int side = 2800;
    TGIFImage image;
    image.SetEncoderKind(ekRunLength);
    TGIFSubImage& frame = AddIndexedFrame(image, side, side, 256, [](int, int) { return 1; });
    frame.RowPointer(0)[0] = 0;
    testsupport::TempDir dir;
    const std::string fileName = SaveFile(image, dir, "rle-long-run.gif");
    const auto decoded = DecodeGIF(testsupport::ReadFile(fileName));
    ASSERT_EQ(decoded.Frames.size(), 1u);
    const std::vector<uint8_t> pixels(frame.Pixels(), frame.Pixels() + frame.DataSize());
    EXPECT_TRUE(decoded.Frames[0].Indices == pixels);
    // The clear of the full table is the one at the largest code size.
    int fullTableClears = 0;
    for (const auto& code : decoded.Frames[0].Codes) fullTableClears += code.first == 256 && code.second == 12;
    EXPECT_EQ(fullTableClears, 1);
    if (!giftest::HaveDecoders()) GTEST_SKIP() << "giflib tools or ImageMagick not installed";
    EXPECT_TRUE(giftest::GiflibIndices(fileName) == pixels);
    const std::vector<uint8_t> rgb = giftest::ImageMagickRGB(fileName);
    ASSERT_EQ(rgb.size(), 3 * pixels.size());
    size_t wrong = 0;
    for (size_t i = 1; i < pixels.size(); ++i) wrong += rgb[3 * i] != 1;   // entry 1 is gray 1
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(rgb[0], 0);
}

// The conversion's calling sequence: captured frames reduced with the octree quantizer and a
// ditherer, a looping extension on the first frame, and a graphic control extension with the
// delay, transparency and disposal on every frame.
TEST(GIFWriter, AnimationAsTheConverterBuildsIt) {
    testsupport::TempDir dir;
    for (auto [kind, loops] : {std::pair{ekLZW, 0}, {ekRunLength, 3}}) {
        TGIFImage image;
        image.SetReductionMethod(crmOctree);
        image.SetDitherKind(dkFloydSteinberg);
        image.SetEncoderKind(kind);
        const int frames = 4, width = 64, height = 40;
        for (int f = 0; f < frames; ++f) {
            auto bitmap = MakeBitmap24(width, height, [f](int x, int y) {
                const bool ball = (x - 10 - 12 * f) * (x - 10 - 12 * f) + (y - 20) * (y - 20) < 64;
                return ball ? clRed : (x * 4) | ((y * 6) << 8) | ((128 + f * 30) << 16);
            });
            const int index = image.AddFrame(*bitmap);
            TGIFSubImage& frame = *image.Images()[index];
            if (index == 0) {
                auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
                loop->SetLoopCount(static_cast<uint16_t>(loops));
                frame.Extensions().AddItem(std::move(loop));
            }
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
            control->SetDelayTime(static_cast<uint16_t>((100 + 20 * f) / 10));
            control->SetTransparentFlag(true);
            control->SetTransparentIndex(frame.GetPixelIndex(0, frame.Height() - 1));
            control->SetDisposalMethod(dmBackground);
            frame.Extensions().AddItem(std::move(control));
        }
        std::vector<int> progress;
        image.OnProgress = [&](TObject*, TProgressStage, uint8_t percent, bool, const TRect&, const std::string&) {
            progress.push_back(percent);
        };
        const std::string fileName = SaveFile(image, dir, kind == ekLZW ? "animation-lzw.gif" : "animation-rle.gif");
        EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75, 100, 100}));

        const auto decoded = DecodeGIF(testsupport::ReadFile(fileName));
        EXPECT_EQ(decoded.Signature, "GIF89a");
        EXPECT_EQ(decoded.LoopCount, loops);
        ASSERT_EQ(decoded.Frames.size(), static_cast<size_t>(frames));
        for (int f = 0; f < frames; ++f) {
            TGIFSubImage& frame = *image.Images()[f];
            EXPECT_EQ(decoded.Frames[static_cast<size_t>(f)].Delay, 10 + 2 * f);
            EXPECT_EQ(decoded.Frames[static_cast<size_t>(f)].Disposal, 2);
            EXPECT_EQ(decoded.Frames[static_cast<size_t>(f)].TransparentIndex, frame.GraphicControlExtension()->TransparentIndex());
            EXPECT_EQ(decoded.Frames[static_cast<size_t>(f)].Indices, std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.DataSize()));
        }

        if (!giftest::HaveDecoders()) GTEST_SKIP() << "giflib tools or ImageMagick not installed";
        EXPECT_EQ(giftest::GiflibIndices(fileName), ModelIndices(image));
        const std::string dump = giftest::GiflibDump(fileName);
        EXPECT_NE(dump.find("netscape loop " + std::to_string(loops) + "\n"), std::string::npos) << dump;
        size_t at = 0;
        for (int f = 0; f < frames; ++f) {
            at = dump.find("graphics control", at);
            ASSERT_NE(at, std::string::npos) << f;
            const std::string block = dump.substr(at, dump.find("end", at) - at);
            EXPECT_NE(block.find("disposal mode 2\n"), std::string::npos) << block;
            EXPECT_NE(block.find("delay " + std::to_string(10 + 2 * f) + "\n"), std::string::npos) << block;
            EXPECT_NE(block.find("transparent index " + std::to_string(image.Images()[f]->GraphicControlExtension()->TransparentIndex()) + "\n"),
                      std::string::npos) << block;
            ++at;
        }

        // ImageMagick: the same delays, the disposal, the loop count and every opaque pixel.
        EXPECT_EQ(giftest::ImageMagickInfo(fileName),
                  "10 Background 64 40\n12 Background 64 40\n14 Background 64 40\n16 Background 64 40\n");
        // ImageMagick counts plays: the repeats of the loop count and the first one.
        EXPECT_EQ(giftest::ImageMagickIterations(fileName), loops == 0 ? 0 : loops + 1);
        const std::vector<uint8_t> decodedRGB = giftest::ImageMagickRGB(fileName);
        const std::vector<uint8_t> model = ModelRGB(image);
        ASSERT_EQ(decodedRGB.size(), model.size());
        EXPECT_EQ(decodedRGB, model);
    }
}

// Every index width from 1 to 8 bits, on runs of random length and colour that fill the string
// table at least once: each code size clears at 4094 in 12 bits, giflib and ImageMagick read the
// pixels back, and the bytes stay those the encoder has always written.
TEST(GIFWriter, LZWEveryCodeSizeThroughTableResets) {
    testsupport::TempDir dir;
    const uint64_t checksums[8] = {10143794417938251254u, 898216597439150900u,  15068347415785223526u,
                                   10279354682234480616u, 11689707823168395471u, 18288658492648413045u,
                                   14220088840144309179u, 15711622501153771581u};
    for (int bits = 1; bits <= 8; ++bits) {
        SCOPED_TRACE(bits);
        const int colors = 1 << bits;
        std::mt19937 random(static_cast<uint32_t>(bits));
        std::vector<uint8_t> pixels;
        while (pixels.size() < 400 * 300) {
            const size_t run = random() % 3 == 0 ? 1 + random() % 40 : 1;
            pixels.insert(pixels.end(), run, static_cast<uint8_t>(random() % static_cast<uint32_t>(colors)));
        }
        pixels.resize(400 * 300);
        TGIFImage image;
        AddIndexedFrame(image, 400, 300, colors, [&](int x, int y) { return pixels[static_cast<size_t>(y * 400 + x)]; });
        const std::string fileName = SaveFile(image, dir, "lzw-" + std::to_string(bits) + "-bit.gif");
        const std::vector<uint8_t> bytes = testsupport::ReadFile(fileName);
        const auto decoded = DecodeGIF(bytes);
        const int clearCode = 1 << std::max(bits, 2);
        int clears = 0;
        for (const auto& [code, width] : decoded.Frames[0].Codes) {
            EXPECT_NE(code, 4095);
            if (code == clearCode && clears++ > 0) EXPECT_EQ(width, 12);
        }
        EXPECT_GE(clears, 2);
        EXPECT_EQ(decoded.Frames[0].Indices, pixels);
        uint64_t hash = 0xCBF29CE484222325u;
        for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3u;
        EXPECT_EQ(hash, checksums[bits - 1]);
        ExpectDecodersAgree(image, fileName);
    }
}

// One encoder kept for image after image (as the animation writer keeps it) writes the same bytes
// as a fresh one, whatever the index widths of the images before: its table carries nothing over.
TEST(GIFWriter, LZWEncoderReusedWritesAsFresh) {
    TLZWEncoder reused;
    uint32_t seed = 3;
    for (int bits : {2, 8, 1, 8, 4, 3, 8}) {
        SCOPED_TRACE(bits);
        const std::vector<uint8_t> pixels = RandomIndices(200 * 150, 1 << bits, seed++);
        TMemoryStream fresh, again;
        TLZWEncoder().Encode(fresh, bits, 1 << bits, pixels.data(), false, 150, 200);
        reused.Encode(again, bits, 1 << bits, pixels.data(), false, 150, 200);
        EXPECT_EQ(testsupport::StreamBytes(again), testsupport::StreamBytes(fresh));
    }
}

// The frames of one save share the save's encoder: frames of many colours that fill the string
// table, then fewer colours, then many again, each read back by giflib and ImageMagick as the
// model holds it, and saved again to the same bytes.
TEST(GIFWriter, FramesOfOneSaveShareTheEncoder) {
    TGIFImage image;
    uint32_t seed = 5;
    for (int colors : {256, 4, 16, 256, 2}) {
        const std::vector<uint8_t> indices = RandomIndices(120 * 90, colors, seed++);
        AddIndexedFrame(image, 120, 90, colors, [&](int x, int y) { return indices[size_t(y * 120 + x)]; });
    }
    testsupport::TempDir dir;
    const std::string fileName = SaveFile(image, dir, "shared-encoder.gif");
    EXPECT_EQ(SaveToBytes(image), testsupport::ReadFile(fileName));
    ExpectDecodersAgree(image, fileName);
}

// The exact bytes of a reduced, dithered and encoded animation, as a checksum: work done only to
// make the encoder faster must leave them unchanged. Noisy photographic frames and smooth drawn
// ones, each frame with its own octree palette, with Floyd-Steinberg and with plain nearest
// colours, written with both encoders.
TEST(GIFWriter, EncodedBytesStayTheSame) {
    auto fnv1a = [](const std::vector<uint8_t>& bytes) {
        uint64_t hash = 0xCBF29CE484222325u;
        for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3u;
        return hash;
    };
    struct TCase {
        TDitherKind dither;
        TGIFEncoderKind encoder;
        size_t size;
        uint64_t checksum;
    };
    const TCase cases[] = {
        {dkFloydSteinberg, ekLZW, 26455, 3525824856945394934u},
        {dkFloydSteinberg, ekRunLength, 35084, 312555951209861325u},
        {dkNearest, ekLZW, 22744, 13570351318536342365u},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dither " << int(c.dither) << ", encoder " << int(c.encoder));
        TGIFImage image;
        image.SetReductionMethod(crmOctree);
        image.SetDitherKind(c.dither);
        image.SetEncoderKind(c.encoder);
        std::mt19937 random(11);
        for (int f = 0; f < 3; ++f) {
            // Frame 1 is smooth, the others carry noise in every pixel.
            auto bitmap = MakeBitmap24(131, 77, [&](int x, int y) {
                const int noise = f == 1 ? 0 : static_cast<int>(random() % 40);
                const bool disc = (x - 40 - 20 * f) * (x - 40 - 20 * f) + (y - 38) * (y - 38) < 400;
                const int red = disc ? 240 - noise : x * 255 / 130 / 2 + noise;
                const int green = disc ? 200 : y * 3 + noise;
                const int blue = (x + y + 50 * f + noise) % 256;
                return static_cast<TColor>(red | (green << 8) | (blue << 16));
            });
            image.AddFrame(*bitmap);
        }
        const std::vector<uint8_t> bytes = SaveToBytes(image);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(fnv1a(bytes), c.checksum);
    }
}

// Every byte of the file goes through a checked write: whatever the point where the target stops
// taking bytes, the save fails.
TEST(GIFWriter, EveryWriteIsChecked) {
    TGIFImage image;
    for (int i = 0; i < 3; ++i) image.GlobalColorMap().AppendColor(0x404040 * i);
    TGIFSubImage& first = AddIndexedFrame(image, 20, 20, 0, [](int x, int y) { return (x ^ y) % 3; });
    first.Extensions().AddItem(std::make_unique<TGIFAppExtNSLoop>(first));
    auto comment = std::make_unique<TGIFCommentExtension>(first);
    comment->Text().Add("frames");
    first.Extensions().AddItem(std::move(comment));
    TGIFSubImage& second = AddIndexedFrame(image, 30, 10, 4, [](int x, int) { return x % 4; });
    second.Extensions().AddItem(std::make_unique<TGIFGraphicControlExtension>(second));
    const int64_t size = static_cast<int64_t>(SaveToBytes(image).size());
    for (int64_t budget = 0; budget < size; ++budget) {
        TLimitedStream stream(budget);
        EXPECT_THROW(image.SaveToStream(stream), EWriteError) << budget;
    }
    TLimitedStream enough(size);
    image.SaveToStream(enough);
    EXPECT_EQ(enough.Size(), size);
}

// A file that cannot be written whole is reported and replaces nothing: the disk fills up (the
// process's file size limit stands in for a full disk), or a pixel has no table entry. A file
// that was there before stays as it was, no temporary file stays behind, and errors name the
// file asked for.
TEST(GIFWriter, FailedSaveLeavesTheEarlierFile) {
    testsupport::TempDir dir;
    TGIFImage image;
    image.SetReductionMethod(crmOctree);
    image.AddFrame(*MakeBitmap24(200, 100, [](int x, int y) { return x * 0x010301 + y * 0x030100; }));
    const std::string whole = SaveFile(image, dir, "whole.gif");
    const std::vector<uint8_t> wholeBytes = testsupport::ReadFile(whole);
    EXPECT_GT(wholeBytes.size(), 4096u);
    ExpectDecodersAgree(image, whole);
    TGIFImage earlier;
    AddIndexedFrame(earlier, 3, 2, 2, [](int x, int) { return x % 2; });
    const std::string small = SaveFile(earlier, dir, "earlier.gif");
    const std::vector<uint8_t> smallBytes = testsupport::ReadFile(small);
    auto folderHolds = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = 4096;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    const bool limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    std::string error, newFileError;
    if (limited) {
        error = ErrorOf([&] { image.SaveToFile(small); });
        newFileError = ErrorOf([&] { image.SaveToFile(dir.File("full-disk.gif")); });
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    signal(SIGXFSZ, previous);
    if (limited) {
        EXPECT_EQ(error, "Stream write error");
        EXPECT_EQ(newFileError, "Stream write error");
        EXPECT_EQ(testsupport::ReadFile(small), smallBytes);
    }

    TGIFImage bad;
    AddIndexedFrame(bad, 4, 4, 3, [](int x, int) { return x; });   // index 3 of a 3-entry table
    EXPECT_EQ(ErrorOf([&] { bad.SaveToFile(whole); }), "Color not in color table");
    bad.SetEncoderKind(ekRunLength);
    EXPECT_EQ(ErrorOf([&] { bad.SaveToFile(dir.File("bad.gif")); }), "Color not in color table");
    EXPECT_EQ(testsupport::ReadFile(whole), wholeBytes);
    EXPECT_EQ(folderHolds(), (std::vector<std::string>{"earlier.gif", "whole.gif"}));

    // A folder that cannot take the file: the message names the file asked for.
    const std::string missing = dir.File("no-such-folder/movie.gif");
    const std::string message = ErrorOf([&] { image.SaveToFile(missing); });
    EXPECT_NE(message.find("\"" + missing + "\""), std::string::npos) << message;
    EXPECT_EQ(message.find(".tmp"), std::string::npos) << message;
    // A frame item saved on its own goes the same way.
    EXPECT_NE(ErrorOf([&] { image.Images()[0]->SaveToFile(missing); }).find(missing), std::string::npos);

    // Loading reads the whole file back.
    TGIFImage read;
    read.LoadFromFile(whole);
    EXPECT_EQ(SaveToBytes(read), wholeBytes);
}

// An image without frames is not written at all; a frame without pixels writes only its
// extensions.
TEST(GIFWriter, EmptyImagesAndFrames) {
    TGIFImage image;
    TMemoryStream stream;
    std::vector<TProgressStage> stages;
    image.OnProgress = [&](TObject*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
        stages.push_back(stage);
    };
    EXPECT_EQ(ErrorOf([&] { image.SaveToStream(stream); }), "Unsupported GIF version");
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stages, (std::vector<TProgressStage>{TProgressStage::psStarting, TProgressStage::psEnding}));

    AddIndexedFrame(image, 2, 1, 2, [](int x, int) { return x; });
    auto empty = std::make_unique<TGIFSubImage>(&image);
    auto comment = std::make_unique<TGIFCommentExtension>(*empty);
    comment->Text().Add("end");
    empty->Extensions().AddItem(std::move(comment));
    image.AddFrame(std::move(empty));
    const auto bytes = SaveToBytes(image);
    const auto tail = std::vector<uint8_t>(bytes.end() - 9, bytes.end());
    EXPECT_EQ(tail, Bytes({0, 0x21, 0xFE, 3, 'e', 'n', 'd', 0, 0x3B}));
    EXPECT_EQ(DecodeGIF(bytes).Frames.size(), 1u);
    testsupport::TempDir dir;
    ExpectDecodersAgree(image, SaveFile(image, dir, "trailing-extensions.gif"));
}
