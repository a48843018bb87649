// The loads from a stream on hostile input: the inputs the fuzz target turned up (tests/data/fuzz)
// each load by content and read header-only as the target does, ending in the abort flag or the
// library's own exception; memory errors are caught by the sanitizer build that runs them. The
// seed files of the fuzz target are written by bench/ImageIOFuzzSeeds.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "imageio/iemio.h"
#include "imageio/tests/CodecTestSupport.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/vuridarmview.h"

namespace {

using namespace codectest;
namespace fs = std::filesystem;

// The fuzz target's path: load by content, then read the header only.
void LoadEverything(const Bytes& bytes) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    TVuridArIO io;
    try {
        stream.SetPosition(0);
        io.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    stream.SetPosition(0);
    try {
        io.ParamsFromStream(stream);
    } catch (const Exception&) {
    }
}

std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(FW_TEST_DATA) / "fuzz";
    if (fs::is_directory(folder))
        for (const auto& item : fs::directory_iterator(folder))
            if (item.is_regular_file()) files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Fields appended in order, little-endian (U16, U32) or big-endian (B16, B32), for the hand-made
// fixtures below.
struct FixtureBytes {
    Bytes bytes;
    FixtureBytes& Raw(std::initializer_list<uint8_t> values) {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    FixtureBytes& Append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    FixtureBytes& U16(uint32_t value) { return Raw({uint8_t(value), uint8_t(value >> 8)}); }
    FixtureBytes& U32(uint32_t value) {
        return Raw({uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    }
    FixtureBytes& B16(uint32_t value) { return Raw({uint8_t(value >> 8), uint8_t(value)}); }
    FixtureBytes& B32(uint32_t value) {
        return Raw({uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
    }
    // A TIFF directory entry: tag, type, count, value.
    FixtureBytes& Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        return U16(tag).U16(type).U32(count).U32(value);
    }
};

// A run-length BMP 15,532,051 x 13 whose data is a line end and the end mark: 600 MB of pixels
// from 62 bytes.
Bytes WideRunLengthBMP() {
    FixtureBytes file;
    file.Raw({'B', 'M'}).U32(62).U32(0).U32(58);
    file.U32(40).U32(15532051).U32(13).U16(1).U16(8).U32(1).U32(4).U32(0).U32(0).U32(1).U32(0);
    file.U32(0x00FFFFFF).Raw({0, 0, 0, 1});
    return file.bytes;
}

// A TIFF strip of 19 x 65,523 pixels with 256 one-bit samples each: a raster of 40 MB that the
// decoder would hold as 16-bit samples, 637 MB, for a file of 128 bytes.
Bytes ManySampleTIFF() {
    FixtureBytes file;
    file.Raw({'I', 'I', 42, 0}).U32(8).U16(9);
    file.Entry(256, 3, 1, 19).Entry(257, 3, 1, 65523).Entry(258, 3, 1, 1).Entry(259, 3, 1, 1).Entry(262, 3, 1, 1);
    file.Entry(273, 4, 1, 122).Entry(277, 3, 1, 256).Entry(278, 3, 1, 65523).Entry(279, 4, 1, 6).U32(0);
    file.Raw({1, 2, 3, 4, 5, 6});
    return file.bytes;
}

// A GIF of two 1 x 1 frames on a logical screen of 14,355 x 12,867: a composed canvas of 550 MB
// for 52 bytes.
Bytes HugeScreenGIF() {
    FixtureBytes file;
    file.Raw({'G', 'I', 'F', '8', '9', 'a'}).U16(14355).U16(12867).Raw({0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    for (int frame = 0; frame < 2; ++frame)
        file.Raw({0x2C}).U16(0).U16(0).U16(1).U16(1).Raw({0, 2, 2, 0x44, 0x01, 0});
    file.Raw({0x3B});
    return file.bytes;
}

// A 1 x 1 RGB Photoshop document whose one layer is 26,000 x 26,000 with a red channel of no
// rows: a 2 GB layer bitmap for 109 bytes.
Bytes HugeLayerPSD() {
    FixtureBytes record;   // bounds, channel (id, length), blend mode, opacity..., extra data
    record.B32(0).B32(0).B32(26000).B32(26000).B16(1).B16(0).B32(4);
    record.Raw({'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0}).B32(12).B32(0).B32(0).Raw({0, 0, 0, 0});
    FixtureBytes info;   // layer count, the record, the channel's data (raw, nothing after)
    info.B16(1).Append(record.bytes).B16(0).Raw({0, 0});
    FixtureBytes file;   // header, colour mode data, resources, layer section, merged image
    file.Raw({'8', 'B', 'P', 'S'}).B16(1).Raw({0, 0, 0, 0, 0, 0}).B16(3).B32(1).B32(1).B16(8).B16(3).B32(0).B32(0);
    file.B32(uint32_t(info.bytes.size() + 8)).B32(uint32_t(info.bytes.size())).Append(info.bytes);
    file.B32(0).B16(0).Raw({10, 20, 30});
    return file.bytes;
}

// A JPEG 2000 code stream of a flat 9,000 x 9,000 gray image, valid (opj_decompress decodes it):
// 324 MB of decoded samples for 102 bytes.
Bytes FlatHugeJ2K() {
    FixtureBytes file;
    file.Raw({0xFF, 0x4F});   // SOC
    // SIZ: capabilities, image and tile sizes and offsets, one 8-bit component not subsampled.
    file.Raw({0xFF, 0x51}).B16(41).B16(0).B32(9000).B32(9000).B32(0).B32(0).B32(9000).B32(9000).B32(0).B32(0);
    file.B16(1).Raw({7, 1, 1});
    // COD: one layer, five levels, 64 x 64 code blocks, reversible; QCD: no quantization.
    file.Raw({0xFF, 0x52}).B16(12).Raw({0, 0}).B16(1).Raw({0, 5, 4, 4, 0, 1});
    file.Raw({0xFF, 0x5C}).B16(19).Raw({0x40, 0x40, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50, 0x48, 0x48,
                                       0x50, 0x48, 0x48, 0x50});
    // SOT, SOD, six empty packets, EOC.
    file.Raw({0xFF, 0x90}).B16(10).B16(0).B32(20).Raw({0, 1, 0xFF, 0x93, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
    file.Raw({0xFF, 0xD9});
    return file.bytes;
}

// A 9 x 7 JPEG of ours whose frame header then claims 16,000 x 16,000: libjpeg fills what the
// data does not cover, a 768 MB image from about 650 bytes.
Bytes JPEGWithHugeFrame() {
    TVuridArIO io;
    io.IEBitmap()->Allocate(9, 7, ie24RGB);
    io.IEBitmap()->Fill(0x336699);
    TMemoryStream stream;
    io.SaveToStream(stream, ioJPEG);
    Bytes bytes(stream.Memory(), stream.Memory() + stream.Size());
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {   // SOF0: length, precision, height, width
            bytes[i + 5] = bytes[i + 7] = 16000 >> 8;
            bytes[i + 6] = bytes[i + 8] = 16000 & 0xFF;
            break;
        }
    return bytes;
}

}  // namespace

// Inputs the fuzz target turned up (and one found while reading a reader it reached), rebuilt by
// hand at their smallest: each must fail through the abort flag of its own format's load, quickly
// and without an allocation its data cannot fill.
TEST(LoadFuzzFindings, FailThroughTheAbortFlag) {
    struct Case {
        const char* name;
        int32_t fileType;
        Bytes (*make)();
    };
    const Case cases[] = {
        {"run-length BMP wider than its data could paint", ioBMP, WideRunLengthBMP},
        {"TIFF strip of many one-bit samples per pixel", ioTIFF, ManySampleTIFF},
        {"GIF logical screen far beyond its frames", ioGIF, HugeScreenGIF},
        {"Photoshop layer larger than its channel data", ioPSD, HugeLayerPSD},
        {"JPEG 2000 code stream far larger decoded than its data", ioJ2K, FlatHugeJ2K},
        {"JPEG frame header far larger than its scan data", ioJPEG, JPEGWithHugeFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        stream.SetPosition(0);
        TVuridArIO io;
        io.LoadFromStreamFormat(stream, c.fileType);
        EXPECT_TRUE(io.AbortFlag);
        if (c.fileType != ioGIF) continue;
        // The multi-image view's loader composes GIF frames on the same screen.
        TVuridArMView view;
        TVuridArMIO mio;
        mio.SetAttachedMView(&view);
        stream.SetPosition(0);
        mio.LoadFromStreamGIF(stream);
        EXPECT_TRUE(mio.AbortFlag);
        EXPECT_EQ(view.ImageCount(), 0);
    }
}

TEST(LoadFuzzRegression, EveryFoundInputLoadsOrFailsCleanly) {
    for (const fs::path& file : Fixtures()) {
        SCOPED_TRACE(file.filename().string());
        LoadEverything(ReadFile(file.string()));
    }
}
