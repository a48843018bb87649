// Metafile import through the component, and the headerless raw pixel reader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/Metafile.h"
#include "imageio/tests/CodecTestSupport.h"
#include "imageio/vuridarioFormats.h"
#include "imageio/vuridarioRaw.h"

namespace {

// A 20 x 10 drawing whose left half is red and whose right half is not painted.
void SaveHalfRedDrawing(const std::string& fileName, bool enhanced) {
    // The canvas lives in its own block so that it is gone before the enhanced flag is set and the
    // file is saved; nothing is drawn into the metafile after that block closes.
    TMetafile metafile;
    metafile.SetWidth(20);
    metafile.SetHeight(10);
    {
        TMetafileCanvas canvas(metafile, nullptr);
        canvas.Brush().SetColor(clRed);
        // Rect(0, 0, 10, 10) covers columns 0 to 9 of the 20 and all 10 rows, so columns 10 to 19
        // stay unpainted and show whatever background the loader fills in.
        canvas.FillRect(Rect(0, 0, 10, 10));
    }
    // The cases pair true with the .emf name and false with the .wmf name, so this flag decides
    // which of the two forms the saved file takes.
    metafile.SetEnhanced(enhanced);
    metafile.SaveToFile(fileName);
}

// The fields run b, g, r, a to match the byte order that At reads from a 24-bit scanline.
struct Pixel {
    uint8_t b, g, r, a;
};

Pixel At(TIEBitmap& bitmap, int32_t x, int32_t y) {
    // At assumes 3 bytes a pixel, so it only fits 24-bit bitmaps; x = 16 reads bytes 48 to 50 of
    // the row. Alpha comes from the separate alpha bitmap, and 255 stands in when there is none,
    // so an image without alpha reads as opaque.
    const uint8_t* p = bitmap.GetScanline(y) + x * 3;
    const uint8_t a = bitmap.HasAlphaChannel() ? bitmap.GetAlphaChannel()->GetScanline(y)[x] : 255;
    return {p[0], p[1], p[2], a};
}

// The expected colour is given as r, g, b although memory holds b, g, r; each failure message
// carries the x,y of the pixel.
void ExpectPixel(TIEBitmap& bitmap, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const Pixel p = At(bitmap, x, y);
    EXPECT_EQ(p.r, r) << x << "," << y;
    EXPECT_EQ(p.g, g) << x << "," << y;
    EXPECT_EQ(p.b, b) << x << "," << y;
    EXPECT_EQ(p.a, a) << x << "," << y;
}

}  // namespace

TEST(MetafileImport, LoadsBothFormsAtTheirOwnAndAtAGivenSize) {
    testsupport::TempDir dir;
    const struct {
        const char* name;
        bool enhanced;
        int32_t fileType;
    } cases[] = {{"drawing.emf", true, ioEMF}, {"drawing.wmf", false, ioWMF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        SaveHalfRedDrawing(file, c.enhanced);
        testsupport::KeepArtifact(file, std::string("metafile-") + c.name);

        // A fresh component per case, so nothing from the previous file's load carries over.
        TVuridArIO io;
        // Unpainted pixels are expected as blue, 0, 0, 255, which is this background colour.
        io.SetBackground(clBlue);
        io.LoadFromFile(W(file));
        ASSERT_FALSE(io.AbortFlag);
        // The reference is held across the two later loads, so those checks rely on each load
        // refilling this same bitmap object.
        TIEBitmap& image = *io.IEBitmap();
        ASSERT_EQ(image.GetWidth(), 20);
        ASSERT_EQ(image.GetHeight(), 10);
        EXPECT_EQ(io.IOParams().FileType, c.fileType);
        EXPECT_EQ(io.IOParams().Width, 20);
        EXPECT_EQ(io.IOParams().DpiX, IEDefaultDpiX);
        EXPECT_EQ(io.IOParams().FileName, W(file));
        // Painted: red and opaque; unpainted: the background and transparent.
        ExpectPixel(image, 3, 5, 255, 0, 0, 255);
        // x = 16 lies in the right half, columns 10 to 19.
        ExpectPixel(image, 16, 5, 0, 0, 255, 0);

        // Width given, height following the aspect ratio; without alpha the image is opaque.
        io.LoadFromFileMetafile(W(file), 40, -1, false);
        ASSERT_FALSE(io.AbortFlag);
        ASSERT_EQ(image.GetWidth(), 40);
        ASSERT_EQ(image.GetHeight(), 20);
        EXPECT_FALSE(image.HasAlphaChannel());
        // The sample points are the first ones doubled: (3,5) becomes (6,10) and (16,5) becomes
        // (32,10).
        ExpectPixel(image, 6, 10, 255, 0, 0, 255);
        ExpectPixel(image, 32, 10, 0, 0, 255, 255);

        // Height given only, with alpha.
        io.LoadFromFileMetafile(W(file), -1, 30, true);
        ASSERT_EQ(image.GetWidth(), 60);
        ASSERT_EQ(image.GetHeight(), 30);
        ExpectPixel(image, 10, 15, 255, 0, 0, 255);
        ExpectPixel(image, 50, 15, 0, 0, 255, 0);
    }
}

TEST(MetafileImport, SizeLimitKeepsTheAspectRatio) {
    testsupport::TempDir dir;
    const std::string file = dir.File("big.emf");
    SaveHalfRedDrawing(file, true);
    const int32_t saved = IEMetafileSizeLimit;
    // With a limit of 50, 200 x 100 shrinks so its longer side is 50, giving 50 x 25, and 100 x
    // 200 gives 25 x 50. Only EXPECT checks come before the restore, so the global is put back
    // even when one fails.
    IEMetafileSizeLimit = 50;
    TVuridArIO io;
    io.LoadFromFileMetafile(W(file), 200, 100, false);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 50);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 25);
    io.LoadFromFileMetafile(W(file), 100, 200, false);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 25);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 50);
    IEMetafileSizeLimit = saved;
}

TEST(MetafileImport, ZeroSizeDoesNothingAndDamagedFilesAbort) {
    testsupport::TempDir dir;
    const std::string good = dir.File("good.emf");
    SaveHalfRedDrawing(good, true);
    TVuridArIO io;
    io.LoadFromFile(W(good));
    ASSERT_EQ(io.IEBitmap()->GetWidth(), 20);

    // A zero width with a non-zero height: no load, no abort, and the 20-wide image from the
    // earlier load stays.
    io.LoadFromFileMetafile(W(good), 0, 10, true);
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 20);

    // Truncated EMF, garbage WMF, missing file: abort, image kept, no exception.
    codectest::Bytes emf = codectest::ReadFile(good);
    // Cutting the valid file to its first 60 bytes gives a truncated EMF.
    emf.resize(60);
    codectest::WriteFile(dir.File("cut.emf"), emf);
    codectest::WriteFile(dir.File("junk.wmf"), codectest::Bytes(64, 0x5A));
    for (const char* name : {"cut.emf", "junk.wmf", "missing.wmf"}) {
        SCOPED_TRACE(name);
        // Each load below must set the flag itself; without this reset a true left by the previous
        // name would pass the check.
        io.AbortFlag = false;
        EXPECT_NO_THROW(io.LoadFromFile(W(dir.File(name))));
        EXPECT_TRUE(io.AbortFlag);
        // Width 20 is the good file's image, so a failed load leaves the bitmap as it was.
        EXPECT_EQ(io.IEBitmap()->GetWidth(), 20);
    }
}

TEST(RawPixels, InterleavedRowsArePaddedAndChannelOrderApplied) {
    // Width 3, height 2, 24-bit rows padded to 32 bits: 12 bytes a row, the last 3 skipped.
    std::vector<uint8_t> data = {0xEE, 0xEE};   // header of 2 bytes
    for (int row = 0; row < 2; ++row) {
        // Byte values are row * 16 + i, so row 1 starts at 16; the 0xFF padding must never reach
        // the bitmap.
        for (int i = 0; i < 9; ++i) data.push_back(static_cast<uint8_t>(row * 16 + i));
        data.insert(data.end(), {0xFF, 0xFF, 0xFF});
    }
    for (uint8_t order : {0, 1}) {
        SCOPED_TRACE(int(order));
        TMemoryStream stream;
        stream.Write(data.data(), static_cast<int64_t>(data.size()));
        // The stream is rewound after writing, since the reader starts at the current position.
        stream.SetPosition(0);
        TIEBitmap bitmap;
        // The params carry no width, height or format, so the bitmap allocated here supplies them.
        bitmap.Allocate(3, 2, ie24RGB);
        TIOParamsVals params(nullptr);
        params.RawPixelsHeaderSize = 2;
        params.RawPixelsRowAlign = 32;
        params.RawPixelsChannelOrder = order;
        TProgressRec progress;
        ReadRawPixelsStream(stream, bitmap, params, progress);
        for (int row = 0; row < 2; ++row) {
            const uint8_t* line = bitmap.GetScanline(row);
            for (int px = 0; px < 3; ++px) {
                // Worked case: row 1, pixel 2 gives base 22; with order 0 the bitmap bytes are 24,
                // 23, 22, with order 1 they are 22, 23, 24.
                const int base = row * 16 + px * 3;
                // Order 0: red first in the file, blue first in the bitmap.
                EXPECT_EQ(line[px * 3 + 0], order == 0 ? base + 2 : base);
                EXPECT_EQ(line[px * 3 + 1], base + 1);
                EXPECT_EQ(line[px * 3 + 2], order == 0 ? base : base + 2);
            }
        }
    }
}

namespace {

// Planar raw pixels read from these bytes into a new bitmap of the size and format; the progress
// reports are collected.
std::unique_ptr<TIEBitmap> ReadPlanar(const void* data, int64_t size, int32_t width, int32_t height,
                                      TIEPixelFormat format, uint8_t channelOrder, std::vector<int32_t>& reports) {
    TMemoryStream stream;
    stream.Write(data, size);
    stream.SetPosition(0);
    auto bitmap = std::make_unique<TIEBitmap>();
    bitmap->Allocate(width, height, format);
    TIOParamsVals params(nullptr);
    params.RawPixelsPlanar = 1;
    params.RawPixelsChannelOrder = channelOrder;
    TProgressRec progress;
    // The lambda captures reports by reference; the caller's vector must outlive only this call,
    // since progress is local.
    progress.OnProgress = [&](TObject*, int32_t percent) { reports.push_back(percent); };
    ReadRawPixelsStream(stream, *bitmap, params, progress);
    return bitmap;
}

}  // namespace

TEST(RawPixels, PlanesFillTheirChannels) {
    // CMYK 2 x 2: four planes of 4 bytes each.
    {
        std::vector<uint8_t> data;
        for (int plane = 0; plane < 4; ++plane)
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(plane * 10 + i));
        std::vector<int32_t> reports;
        auto bitmap = ReadPlanar(data.data(), int64_t(data.size()), 2, 2, ieCMYK, 0, reports);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 4; ++c) EXPECT_EQ(bitmap->GetScanline(y)[x * 4 + c], c * 10 + y * 2 + x);
        // Four planes give five reports: 0 first, then one after each plane, in steps of 25.
        EXPECT_EQ(reports, (std::vector<int32_t>{0, 25, 50, 75, 100}));
    }
    // RGB48 1 x 1 planar, red first: 16-bit samples R, G, B land blue first.
    {
        const uint16_t samples[3] = {0x1111, 0x2222, 0x3333};
        std::vector<int32_t> reports;
        // sizeof samples is 6 bytes: three 16-bit samples of one pixel.
        auto bitmap = ReadPlanar(samples, sizeof samples, 1, 1, ieRGB48, 0, reports);
        uint16_t out[3];
        std::memcpy(out, bitmap->GetScanline(0), sizeof out);
        // Order 0 reverses the channels, so the first plane, red, lands in the last slot.
        EXPECT_EQ(out[0], 0x3333);
        EXPECT_EQ(out[1], 0x2222);
        EXPECT_EQ(out[2], 0x1111);
    }
    // RGB24 2 x 1 planar, blue first (order 1): each plane reported as it is read.
    {
        // Three planes of two bytes: {1, 2}, {11, 12}, {21, 22}; order 1 keeps plane order, so
        // pixel 0 is 1, 11, 21.
        const uint8_t data[6] = {1, 2, 11, 12, 21, 22};
        std::vector<int32_t> reports;
        auto bitmap = ReadPlanar(data, sizeof data, 2, 1, ie24RGB, 1, reports);
        const uint8_t* line = bitmap->GetScanline(0);
        EXPECT_EQ(std::vector<uint8_t>(line, line + 6), (std::vector<uint8_t>{1, 11, 21, 2, 12, 22}));
        // Three planes give four reports, with 33 and 66 as the whole-percent steps in between.
        EXPECT_EQ(reports, (std::vector<int32_t>{0, 33, 66, 100}));
    }
}

TEST(RawPixels, ShortStreamLeavesTheRestAsItWas) {
    // A 2 x 2 8-bit gray image needs 4 bytes; only 3 are supplied.
    const uint8_t data[3] = {1, 2, 3};
    TMemoryStream stream;
    stream.Write(data, 3);
    stream.SetPosition(0);
    TIEBitmap bitmap;
    bitmap.Allocate(2, 2, ie8g);
    // Filling with 0x77 makes the pixel the stream never reaches recognisable afterwards.
    for (int y = 0; y < 2; ++y) std::memset(bitmap.GetScanline(y), 0x77, 2);
    TIOParamsVals params(nullptr);
    TProgressRec progress;
    ReadRawPixelsStream(stream, bitmap, params, progress);
    EXPECT_EQ(bitmap.GetScanline(0)[0], 1);
    EXPECT_EQ(bitmap.GetScanline(0)[1], 2);
    // The third byte lands at the start of row 1, so with default params the rows are read 2 bytes
    // long with no header and no padding.
    EXPECT_EQ(bitmap.GetScanline(1)[0], 3);
    EXPECT_EQ(bitmap.GetScanline(1)[1], 0x77);
}
