// Imaging annotations drawn: a known set of marks onto a white bitmap, checked pixel by pixel at
// places the marks' bounds decide, and the same marks through a zoomed canvas.
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "imagecore/ieutilsMetaLists.h"
#include "imagecore/testsupport/IEAnnotTestSet.h"

using namespace annotdraw;

namespace {

constexpr TRGB kWhite{255, 255, 255};

void MakeWhite(TIEBitmap& bitmap, int32_t width, int32_t height) {
    bitmap.Allocate(width, height, ie24RGB);
    bitmap.Fill(double(clWhite));
}

// Whether any pixel of the rectangle (right and bottom excluded) has the colour.
bool AnyPixel(TIEBitmap& bitmap, const TRect& rect, TRGB colour) {
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
        for (int32_t x = rect.Left; x < rect.Right; ++x)
            if (bitmap.GetPixelAsRGB(x, y) == colour) return true;
    return false;
}

// Whether every pixel outside the rectangle is white.
bool WhiteOutside(TIEBitmap& bitmap, const TRect& rect) {
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            if ((x < rect.Left || x >= rect.Right || y < rect.Top || y >= rect.Bottom) &&
                !(bitmap.GetPixelAsRGB(x, y) == kWhite))
                return false;
    return true;
}

}  // namespace

TEST(ImagingAnnotDraw, EachKindOfMarkLandsInItsBounds) {
    TIEImagingAnnot annot;
    FillKnownSet(annot);
    TIEBitmap bitmap;
    MakeWhite(bitmap, kSetWidth, kSetHeight);
    annot.DrawToBitmap(bitmap);
    ASSERT_EQ(bitmap.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(bitmap.Location(), ieMemory);
    for (const TKnownPixel& known : kKnownPixels) {
        EXPECT_EQ(bitmap.GetPixelAsRGB(known.X, known.Y), known.Colour)
            << known.What << " at " << known.X << ", " << known.Y;
    }
    // Text marks: glyphs of their colour inside their bounds.
    EXPECT_TRUE(AnyPixel(bitmap, kTextBounds, kTextColour));
    EXPECT_TRUE(AnyPixel(bitmap, kNoteBounds, kNoteTextColour));
}

TEST(ImagingAnnotDraw, TextStaysInsideItsBoundsAndWrapsThere) {
    TIEImagingAnnot annot;
    annot.Add(TextMark(7, {10, 10, 70, 60}, kTextColour, "one two three four", -14));
    TIEBitmap bitmap;
    MakeWhite(bitmap, 100, 80);
    annot.DrawToBitmap(bitmap);
    EXPECT_TRUE(WhiteOutside(bitmap, (TRect{10, 10, 70, 60})));
    // The words do not fit on one line: the text goes on below its first line.
    EXPECT_TRUE(AnyPixel(bitmap, (TRect{10, 10, 70, 24}), kTextColour));
    EXPECT_TRUE(AnyPixel(bitmap, (TRect{10, 26, 70, 60}), kTextColour));
}

TEST(ImagingAnnotDraw, ZoomAndOriginScaleTheMarksOnACanvas) {
    TIEImagingAnnot annot;
    annot.Add(Mark(6, {10, 10, 30, 20}, TRGB{0, 0, 255}));              // filled, red
    annot.Add(Mark(5, {40, 10, 50, 20}, TRGB{255, 0, 0}, {}, 2));       // hollow, blue, 2 wide
    annot.Add(LineMark(3, {0, 30, 0, 30}, TRGB{0, 128, 0}, {{0, 0}, {10, 0}}, 1));
    TIEBitmap bitmap;
    MakeWhite(bitmap, 130, 90);
    TCanvas* canvas = bitmap.GetCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->Pen().SetWidth(7);
    canvas->Brush().SetColor(clLime);
    canvas->Font().SetHeight(-31);
    annot.DrawToCanvas(*canvas, 2.0, 2.0, 5, 5);
    // The canvas keeps its own pen, brush and font.
    EXPECT_EQ(canvas->Pen().Width(), 7);
    EXPECT_EQ(canvas->Brush().Color(), clLime);
    EXPECT_EQ(canvas->Font().Height(), -31);
    const struct {
        int32_t x, y;
        TRGB colour;
    } pixels[] = {
        {25, 25, {0, 0, 255}}, {64, 44, {0, 0, 255}}, {24, 25, kWhite}, {65, 44, kWhite}, {64, 45, kWhite},
        // The frame is the line size times the zoom: 4 pixels inside (85, 25)-(105, 45).
        {85, 25, {255, 0, 0}}, {88, 35, {255, 0, 0}}, {89, 35, kWhite}, {104, 44, {255, 0, 0}},
        // The line from (5, 65) to (25, 65), 2 pixels wide.
        {15, 65, {0, 128, 0}}, {15, 60, kWhite}, {15, 70, kWhite},
    };
    for (const auto& p : pixels) EXPECT_EQ(bitmap.GetPixelAsRGB(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

TEST(ImagingAnnotDraw, OtherFormatsBecomeColourAndOddMarksDrawNothing) {
    TIEImagingAnnot annot;
    // Marks with nothing to draw: no points, no image, no text, an unknown type, empty bounds.
    annot.Add(LineMark(4, {5, 5, 5, 5}, TRGB{0, 0, 255}, {}, 1));
    annot.Add(Mark(1, {0, 0, 10, 10}, TRGB{}));
    annot.Add(TextMark(9, {0, 0, 10, 10}, TRGB{}, "", -12));
    annot.Add(Mark(13, {0, 0, 10, 10}, TRGB{}));
    annot.Add(Mark(6, {8, 8, 8, 20}, TRGB{}));
    // A red filled rectangle on a bilevel page.
    annot.Add(Mark(6, {2, 2, 6, 6}, TRGB{0, 0, 255}));
    TIEBitmap bitmap;
    bitmap.Allocate(16, 16, ie1g);
    bitmap.Fill(1);
    annot.DrawToBitmap(bitmap);
    ASSERT_EQ(bitmap.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(bitmap.GetPixelAsRGB(3, 3), (TRGB{0, 0, 255}));
    EXPECT_TRUE(WhiteOutside(bitmap, (TRect{2, 2, 6, 6})));
    // An empty bitmap and an empty list change nothing.
    TIEBitmap empty;
    annot.DrawToBitmap(empty);
    EXPECT_TRUE(empty.IsEmpty());
    TIEBitmap gray;
    gray.Allocate(4, 4, ie8g);
    TIEImagingAnnot().DrawToBitmap(gray);
    EXPECT_EQ(gray.GetPixelFormat(), ie8g);
}

TEST(ImagingAnnotDraw, HostileAttributesFromAFileDrawWithinTheBitmap) {
    // Values a damaged or hostile annotation tag can hold: bounds and points at the ends of the
    // integer range, huge line sizes and font heights, and the same marks at a large zoom.
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    TIEImagingAnnot annot;
    for (int32_t type : {3, 4, 5, 6, 7, 10}) {
        for (bool highlighting : {false, true}) {
            auto mark = Mark(type, {small, small, big, big}, TRGB{0, 0, 255}, {}, big, highlighting);
            mark->Points = {{small, big}, {big, small}, {0, 0}};
            mark->Text = "WWWW WWWW";
            mark->SetAttributeInt(48, small);   // font height
            annot.Add(std::move(mark));
        }
    }
    auto text = TextMark(9, {0, 0, 20, 20}, TRGB{}, "WW", big);
    annot.Add(std::move(text));
    for (double zoom : {1.0, 1e9}) {
        TIEBitmap bitmap;
        MakeWhite(bitmap, 24, 16);
        TCanvas* canvas = bitmap.GetCanvas();
        ASSERT_NE(canvas, nullptr);
        annot.DrawToCanvas(*canvas, zoom, zoom, big, small);
        annot.DrawToCanvas(*canvas, zoom, zoom);
        EXPECT_EQ(bitmap.GetWidth(), 24);
        EXPECT_EQ(bitmap.GetHeight(), 16);
    }
    // Zooms that are no zoom draw nothing.
    TIEBitmap bitmap;
    MakeWhite(bitmap, 8, 8);
    for (double zoom : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        annot.DrawToCanvas(*bitmap.GetCanvas(), zoom, 1.0);
    EXPECT_TRUE(WhiteOutside(bitmap, (TRect{0, 0, 0, 0})));
}
