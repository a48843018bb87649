// Mirroring, nearest stretch, the resampling entry, canvas resize, transparent-border crop and
// their undo entries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageproc/tests/ProcTestCells.h"
#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocCanvas.h"
#include "imageproc/vuridarprocRows.h"

namespace {

using proctest::Cell;
using proctest::CellOf;
using proctest::PaintRaw;

// Each channel follows its own linear rule, so neighbouring pixels differ and a misplaced pixel
// shows up; values past 255 wrap.
void Paint24(TIEBitmap& bitmap, int32_t width, int32_t height) {
    ASSERT_TRUE(bitmap.Allocate(width, height, ie24RGB));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(x * 7 + 1), uint8_t(y * 11 + 2), uint8_t(x + y + 3)});
}

// These formats cover 1-bit, palette, 8- and 16-bit gray, float, CMYK, 48-bit and Lab layouts, so
// every row-access path is exercised.
const TIEPixelFormat kFormats[] = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB};

}  // namespace

TEST(FlipBitmap, MirrorsEveryFormatAtOddSizesAndTheAlphaChannel) {
    for (TIEPixelFormat format : kFormats)
        for (TIELocation location : {ieMemory, ieFile})
            for (int32_t direction : {0, 1}) {
                const std::string what = "format " + std::to_string(int(format)) + " location " +
                                         std::to_string(int(location)) + " direction " + std::to_string(direction);
                TIEBitmap original, image;
                image.SetLocation(location);
                PaintRaw(original, 13, 7, format);
                PaintRaw(image, 13, 7, format);
                // Creates the alpha channel so that it is mirrored together with the pixels.
                image.GetAlphaChannel();
                for (int32_t y = 0; y < 7; ++y)
                    for (int32_t x = 0; x < 13; ++x) image.SetAlpha(x, y, uint8_t(x * 16 + y));
                FlipBitmap(image, direction);
                for (int32_t y = 0; y < 7; ++y)
                    for (int32_t x = 0; x < 13; ++x) {
                        // Direction 0 mirrors horizontally (x to 12 - x) and direction 1 mirrors
                        // vertically; the odd sizes 13 and 7 leave a middle column or row in
                        // place.
                        const int32_t sx = direction == 0 ? 12 - x : x, sy = direction == 1 ? 6 - y : y;
                        ASSERT_EQ(Cell(image, x, y), Cell(original, sx, sy)) << what << " at " << x << "," << y;
                        ASSERT_EQ(image.GetAlpha(x, y), uint8_t(sx * 16 + sy)) << what;
                    }
                // Flipping twice must restore the original exactly.
                FlipBitmap(image, direction);
                for (int32_t y = 0; y < 7; ++y)
                    for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(Cell(image, x, y), Cell(original, x, y)) << what;
            }
}

TEST(FlipBitmap, OneBitRowOfTenMovesPixelZeroToNine) {
    TIEBitmap image;
    ASSERT_TRUE(image.Allocate(10, 1, ie1g));
    // Ten pixels take two bytes; clearing both also clears the six unused bits, so the flip has to
    // map pixel 0 to 9 and not to bit 15.
    std::memset(image.GetScanline(0), 0, 2);
    SetRowBit(image.GetScanline(0), 0, true);
    FlipBitmap(image, 0);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(GetRowBit(image.GetScanline(0), x) != 0, x == 9) << x;
}

TEST(StretchNearest, PicksColumnsAndRowsByTruncatedRatio) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> picked;
    };
    // Each picked index is trunc(i * from / to): 5 to 3 gives 0, 5/3 = 1, 10/3 = 3, and 3 to 7
    // gives 0, 0, 0, 1, 1, 2, 2.
    const Case cases[] = {{4, 2, {0, 2}}, {2, 4, {0, 0, 1, 1}}, {5, 3, {0, 1, 3}}, {3, 7, {0, 0, 0, 1, 1, 2, 2}}};
    for (TIEPixelFormat format : kFormats)
        for (const Case& c : cases) {
            TIEBitmap source, dest;
            PaintRaw(source, c.from, c.from, format);
            ASSERT_TRUE(dest.Allocate(c.to, c.to, format));
            StretchNearest(source, dest, nullptr, TIEProgressEvent());
            for (int32_t y = 0; y < c.to; ++y)
                for (int32_t x = 0; x < c.to; ++x)
                    ASSERT_EQ(Cell(dest, x, y), Cell(source, c.picked[size_t(x)], c.picked[size_t(y)]))
                        << int(format) << " " << c.from << "->" << c.to;
        }
}

TEST(StretchNearest, RefusesADestOfAnotherFormatAndReportsProgressOnChange) {
    TIEBitmap source, dest;
    PaintRaw(source, 4, 4, ieRGB48);
    ASSERT_TRUE(dest.Allocate(8, 8, ie8g));
    dest.Fill(7);
    StretchNearest(source, dest, nullptr, TIEProgressEvent());
    // A destination of another format is left unchanged instead of being written with source-sized
    // pixels.
    EXPECT_EQ(dest.GetScanline(0)[0], 7);   // untouched, no overrun
    // Reallocating turns the destination into 3 by 300 pixels of RGB48, so the formats match
    // again.
    ASSERT_TRUE(dest.Allocate(3, 300, ieRGB48));
    std::vector<int32_t> reports;
    StretchNearest(source, dest, nullptr, [&](TObject*, int32_t p) { reports.push_back(p); });
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    // With 300 rows and only 100 percent values, strictly increasing reports show that a value is
    // sent only when it changes.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
    EXPECT_EQ(reports.back(), 99);
}

TEST(ResampleBitmap, TransparentPixelsBecomeGrayAndAlphaFollows) {
    TIEBitmap source, dest;
    Paint24(source, 6, 4);
    source.GetAlphaChannel();
    source.SetAlpha(1, 1, 0);
    source.SetAlpha(4, 2, 0);
    ASSERT_TRUE(dest.Allocate(12, 8, ie24RGB));
    ResampleBitmap(source, dest, rfNone, nullptr, TIEProgressEvent());
    // The source itself is modified: its transparent pixels are set to gray 128.
    EXPECT_EQ(source.GetPixelRGB24(1, 1), (TRGB{128, 128, 128}));
    ASSERT_TRUE(dest.HasAlphaChannel());
    int32_t transparent = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // Doubling maps each source pixel to a 2x2 block, so the two transparent source pixels
            // give 8 transparent destination pixels.
            const bool clear = (x / 2 == 1 && y / 2 == 1) || (x / 2 == 4 && y / 2 == 2);
            EXPECT_EQ(dest.GetAlpha(x, y), clear ? 0 : 255) << x << "," << y;
            if (dest.GetAlpha(x, y) == 0) {
                ++transparent;
                EXPECT_EQ(dest.GetPixelRGB24(x, y), (TRGB{128, 128, 128}));
            }
        }
    EXPECT_EQ(transparent, 8);
    EXPECT_FALSE(dest.GetAlphaChannel()->Full());
}

TEST(ResampleBitmap, OneBitSourcesChooseTheirDestFormat) {
    struct Case {
        TResampleFilter filter;
        TIEPixelFormat expected;
    };
    // The projection filters and rfNone keep a 1-bit destination, while the other filters turn it
    // into ie24RGB.
    for (const Case& c : {Case{rfProjectBW, ie1g}, Case{rfProjectWB, ie1g}, Case{rfTriangle, ie24RGB},
                          Case{rfFastLinear, ie24RGB}, Case{rfNone, ie1g}}) {
        TIEBitmap source, dest;
        ASSERT_TRUE(source.Allocate(16, 16, ie1g));
        source.Fill(1);   // all white
        ASSERT_TRUE(dest.Allocate(5, 5, ie1g));
        ResampleBitmap(source, dest, c.filter, nullptr, TIEProgressEvent());
        EXPECT_EQ(dest.GetPixelFormat(), c.expected) << int(c.filter);
        EXPECT_EQ(dest.GetWidth(), 5);
        if (c.expected == ie24RGB) EXPECT_EQ(dest.GetPixelRGB24(2, 2), (TRGB{255, 255, 255})) << int(c.filter);
        else EXPECT_NE(GetRowBit(dest.GetScanline(2), 2), 0) << int(c.filter);
    }
}

TEST(Resample, SizesFromNegativeAndZeroArguments) {
    struct Case {
        int32_t w, h, expectW, expectH;
    };
    // For a 200x100 image: -1 keeps the aspect ratio (-1,50 gives 100 wide, 80,-1 gives 40 high),
    // 0 keeps the current size, -30 gives 30, and 1,-1 gives height 1.
    const Case cases[] = {{-1, 50, 100, 50}, {0, 50, 200, 50}, {-1, -1, 200, 100}, {80, -1, 80, 40},
                          {-30, 0, 30, 100}, {-1, 0, 200, 100}, {0, 0, 200, 100}, {1, -1, 1, 1}};
    for (const Case& c : cases)
        for (TResampleFilter filter : {rfNone, rfTriangle, rfBicubic}) {
            TIEBitmap image;
            Paint24(image, 200, 100);
            TVuridArProc proc;
            proc.SetAttachedIEBitmap(&image);
            proc.Resample(c.w, c.h, filter);
            EXPECT_EQ(image.GetWidth(), c.expectW) << c.w << "," << c.h << " filter " << int(filter);
            EXPECT_EQ(image.GetHeight(), c.expectH) << c.w << "," << c.h << " filter " << int(filter);
        }
}

TEST(Resample, ResampleToLeavesTheImageAndUndoRestores) {
    TIEBitmap image, original;
    Paint24(image, 9, 5);
    original.Assign(&image);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&image);
    proc.AutoUndo = true;
    TIEBitmap dest;
    // ResampleTo writes only into dest and records no undo entry, even with AutoUndo on.
    proc.ResampleTo(dest, 18, 10, rfNone);
    EXPECT_EQ(image.GetWidth(), 9);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    ASSERT_EQ(dest.GetWidth(), 18);
    // Doubling to 18x10 maps dest's last pixel onto the source's last pixel (8, 4).
    EXPECT_EQ(dest.GetPixelRGB24(17, 9), original.GetPixelRGB24(8, 4));

    int32_t finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    proc.Resample(-1, 10, rfNone);
    // A single Resample call raises OnFinishWork twice.
    EXPECT_EQ(finished, 2);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    // The undo caption records the arguments as passed (-1,10), not the resolved 18 by 10.
    EXPECT_EQ(proc.GetUndoCaption(0), "Resample -1,10");
    EXPECT_EQ(image.GetWidth(), 18);
    proc.Undo();
    ASSERT_EQ(image.GetWidth(), 9);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(image.GetPixelRGB24(x, y), original.GetPixelRGB24(x, y));
}

TEST(ImageResize, EachAlignmentPlacesThePictureAndFillsTheRest) {
    const TColor background = 0x123456;   // blue 0x12 in a framework colour
    for (uint8_t align = 0; align <= 2; ++align) {
        TIEBitmap image;
        Paint24(image, 10, 5);
        TIEBitmap original;
        original.Assign(&image);
        TVuridArProc proc;
        proc.SetAttachedIEBitmap(&image);
        proc.SetBackground(background);
        proc.ImageResize(14, 9, align, align, 0);
        ASSERT_EQ(image.GetWidth(), 14);
        ASSERT_EQ(image.GetHeight(), 9);
        // Alignment 0 puts the picture at offset 0, 1 centres it ((14 - 10) / 2 = 2), and 2 puts
        // it at the far edge (4).
        const int32_t ox = align == 0 ? 0 : align == 1 ? 2 : 4, oy = align == 0 ? 0 : align == 1 ? 2 : 4;
        ASSERT_TRUE(image.HasAlphaChannel());
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 14; ++x) {
                const bool inside = x >= ox && x < ox + 10 && y >= oy && y < oy + 5;
                if (inside) {
                    EXPECT_EQ(image.GetPixelRGB24(x, y), original.GetPixelRGB24(x - ox, y - oy)) << int(align);
                    EXPECT_EQ(image.GetAlpha(x, y), 255);
                } else {
                    // The added border takes the background colour, with the alpha given as the
                    // fifth argument (here 0).
                    EXPECT_EQ(image.GetPixelRGB24(x, y), (TRGB{0x12, 0x34, 0x56})) << int(align) << " " << x << "," << y;
                    EXPECT_EQ(image.GetAlpha(x, y), 0);
                }
            }
        // Shrinking back keeps the aligned part: the original picture again.
        proc.ImageResize(10, 5, align, align, 255);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(image.GetPixelRGB24(x, y), original.GetPixelRGB24(x, y));
    }
}

TEST(ImageResize, UndoEntriesAndRefusedSizes) {
    TIEBitmap image;
    Paint24(image, 6, 4);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&image);
    proc.AutoUndo = true;
    // An unchanged size, a zero size or a negative size leaves the image as it is and records no
    // undo entry.
    for (auto [w, h] : {std::pair{6, 4}, std::pair{0, 4}, std::pair{6, 0}, std::pair{-3, 4}}) {
        proc.ImageResize(w, h, 1, 1);
        EXPECT_EQ(proc.GetUndoCount(), 0) << w << "," << h;
        EXPECT_EQ(image.GetWidth(), 6);
    }
    proc.ImageResize(8, 4, 1, 1);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "ImageResize 8,4");
    proc.Undo();
    EXPECT_EQ(image.GetWidth(), 6);

    // A single pixel is cleared to the background first.
    TIEBitmap dot;
    Paint24(dot, 1, 1);
    TVuridArProc dotProc;
    dotProc.SetAttachedIEBitmap(&dot);
    dotProc.AutoUndo = true;
    dotProc.SetBackground(0xFFFFFF);
    // Even the one existing pixel is replaced by the background, so all nine pixels are white.
    dotProc.ImageResize(3, 3, 1, 1);
    ASSERT_EQ(dot.GetWidth(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(dot.GetPixelRGB24(x, y), (TRGB{255, 255, 255}));
}

TEST(OpaqueBounds, BoundsAndCropOfTransparentBorders) {
    TIEBitmap image;
    Paint24(image, 12, 10);
    TRect rect;
    GetOpaqueBounds(image, rect);
    // Without an alpha channel the whole image counts as opaque; the bounds are inclusive.
    EXPECT_EQ(rect, (TRect{0, 0, 11, 9}));
    image.GetAlphaChannel()->Fill(0);
    GetOpaqueBounds(image, rect);
    // With no opaque pixel, the rectangle comes back inverted: left = width, top = height, right =
    // bottom = -1.
    EXPECT_EQ(rect, (TRect{12, 10, -1, -1}));
    image.SetAlpha(5, 7, 1);
    GetOpaqueBounds(image, rect);
    // Any alpha above 0 counts as opaque.
    EXPECT_EQ(rect, (TRect{5, 7, 5, 7}));
    image.SetAlpha(9, 2, 200);
    image.SetAlpha(3, 4, 255);
    GetOpaqueBounds(image, rect);
    // The bounds are the union of (5,7), (9,2) and (3,4), i.e. 3,2 to 9,7.
    EXPECT_EQ(rect, (TRect{3, 2, 9, 7}));

    TIEBitmap original;
    original.Assign(&image);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&image);
    proc.AutoUndo = true;
    // The crop keeps AutoUndo as it was and adds no undo entry.
    proc.CropTransparentBorder();
    EXPECT_TRUE(proc.AutoUndo);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    // The bounds 3..9 by 2..7 give a 7x6 image, with pixels and alpha shifted by (3, 2).
    ASSERT_EQ(image.GetWidth(), 7);
    ASSERT_EQ(image.GetHeight(), 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            ASSERT_EQ(image.GetPixelRGB24(x, y), original.GetPixelRGB24(x + 3, y + 2));
            ASSERT_EQ(image.GetAlpha(x, y), original.GetAlpha(x + 3, y + 2));
        }
    // Fully transparent: nothing to crop to, the image stays.
    TIEBitmap clear;
    Paint24(clear, 4, 4);
    clear.GetAlphaChannel()->Fill(0);
    proc.SetAttachedIEBitmap(&clear);
    proc.CropTransparentBorder();
    EXPECT_EQ(clear.GetWidth(), 4);
}

TEST(ResampleBitmap, FiltersGoToTheFilteredResamplersAlsoForFileBackedImages) {
    for (TResampleFilter filter : {rfNone, rfTriangle, rfLanczos3, rfFastLinear, rfBicubic}) {
        TIEBitmap source, expected, expectedAlpha, sourceAlpha;
        Paint24(source, 11, 7);
        source.GetAlphaChannel();
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 11; ++x) source.SetAlpha(x, y, uint8_t(x * 20 + y + 1));
        sourceAlpha.Assign(source.GetAlphaChannel());
        ASSERT_TRUE(expected.Allocate(17, 4, ie24RGB));
        ASSERT_TRUE(expectedAlpha.Allocate(17, 4, ie8g));
        // The expected output is built from the in-memory resamplers: nearest stretch for rfNone,
        // and otherwise the filtered colour and 8-bit gray paths applied separately.
        if (filter == rfNone) {
            StretchNearest(source, expected, nullptr, TIEProgressEvent());
            StretchNearest(sourceAlpha, expectedAlpha, nullptr, TIEProgressEvent());
        } else {
            ResampleFiltered(source, expected, filter, nullptr, TIEProgressEvent());
            ResampleGray8Filtered(sourceAlpha, expectedAlpha, filter);
        }
        TIEBitmap fileSource, dest;
        fileSource.SetLocation(ieFile);
        fileSource.Assign(&source);
        dest.SetLocation(ieFile);
        ASSERT_TRUE(dest.Allocate(17, 4, ie24RGB));
        // The file-backed source and destination must give results identical to the in-memory
        // reference, for both colour and alpha.
        ResampleBitmap(fileSource, dest, filter, nullptr, TIEProgressEvent());
        ASSERT_TRUE(dest.HasAlphaChannel());
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 17; ++x) {
                ASSERT_EQ(dest.GetPixelRGB24(x, y), expected.GetPixelRGB24(x, y)) << int(filter);
                ASSERT_EQ(dest.GetAlpha(x, y), expectedAlpha.GetScanline(y)[x]) << int(filter);
            }
    }
}
