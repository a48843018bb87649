// Measurement units: pixel size per unit, selection perimeter and area, and the measure text.
#include <gtest/gtest.h>

#include <cmath>

#include "imageview/ievectUnits.h"

namespace {

TEST(VectUnits, PixelSizeInEveryUnit) {
    struct Row {
        TIEUnits unit;
        double perPixel;   // at 254 dots per inch, scale 1
        const char* label;
    } rows[] = {
        {ieuPIXELS, 1, "pixels"},           {ieuINCHES, 1 / 254.0, "inches"},
        {ieuKM, 1e-7, "km"},                {ieuMETERS, 1e-4, "mt"},
        {ieuCENTIMETERS, 0.01, "cm"},       {ieuMILLIMETERS, 0.1, "mm"},
        {ieuMICRONS, 100, "microns"},       {ieuNANOMETERS, 100000, "nanometers"},
    };
    for (const Row& row : rows) {
        double x = 0, y = 0;
        IEComputeUnitScale(x, y, row.unit, 254, 127, 1.0);
        EXPECT_NEAR(x, row.perPixel, row.perPixel * 1e-12) << row.label;
        double expectedY = row.unit == ieuPIXELS ? 1 : 2 * row.perPixel;
        EXPECT_NEAR(y, expectedY, expectedY * 1e-12) << row.label;
        EXPECT_EQ(IEUnitLabel(row.unit), row.label);
    }
    // Scale multiplies every unit, pixels included; the unit's top bit is ignored.
    double x = 0, y = 0;
    IEComputeUnitScale(x, y, ieuPIXELS, 0, 0, 2.5);
    EXPECT_EQ(x, 2.5);
    IEComputeUnitScale(x, y, TIEUnits(0x80 | ieuCENTIMETERS), 254, 254, 3);
    EXPECT_NEAR(x, 0.03, 1e-15);
    // A resolution of 0 is taken as 1 rather than dividing by it.
    IEComputeUnitScale(x, y, ieuINCHES, 0, 0, 1);
    EXPECT_EQ(x, 1);
}

TEST(VectUnits, PerimeterAndAreaOfPolygons) {
    std::vector<TPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_DOUBLE_EQ(IESelectionPerimeter(square, 1, 1, false, true, {}), 40);
    EXPECT_DOUBLE_EQ(IESelectionPolygonArea(square, 1, 1), 100);
    EXPECT_DOUBLE_EQ(IESelectionPolygonArea(square, 0.5, 0.25), 12.5);

    // While drawing, the open polygon runs on to the cursor instead of closing.
    EXPECT_DOUBLE_EQ(IESelectionPerimeter(square, 1, 1, true, false, {}), 30);
    EXPECT_DOUBLE_EQ(IESelectionPerimeter(square, 1, 1, true, true, Point(0, 20)), 40);

    // Two sub-polygons: each closed on its own.
    std::vector<TPoint> two = square;
    two.push_back({IEPolygonSeparatorX, IEPolygonSeparatorX});
    for (TPoint p : {TPoint{20, 20}, TPoint{24, 20}, TPoint{24, 23}}) two.push_back(p);
    EXPECT_DOUBLE_EQ(IESelectionPerimeter(two, 1, 1, false, true, {}), 40 + 12);
    EXPECT_DOUBLE_EQ(IESelectionPolygonArea(two, 1, 1), 100 + 6);

    EXPECT_EQ(IESelectionPerimeter({{3, 3}}, 1, 1, false, true, {}), 0);
    EXPECT_EQ(IESelectionPolygonArea({{0, 0}, {5, 5}}, 1, 1), 0);
}

TEST(VectUnits, MeasureText) {
    // A 100-pixel drag counts both end pixels: 101 pixels of 0.01 cm.
    double x = 0, y = 0;
    IEComputeUnitScale(x, y, ieuCENTIMETERS, 254, 254, 1);
    EXPECT_EQ(IEMeasureText(101 * x, 15, 2, ieuCENTIMETERS, false), "1.01 cm");
    EXPECT_EQ(IEMeasureText(100, 15, 2, ieuPIXELS, true), "100.00 pixels\xC2\xB2");
    EXPECT_EQ(IEMeasureText(2.0 / 3, 15, 0, ieuMILLIMETERS, false), "1 mm");
    EXPECT_EQ(IEMeasureText(123456, 3, 2, ieuPIXELS, false), "1.23E+05 pixels");
}

TEST(VectUnits, MaskAreaAndHintText) {
    TIEMask mask;
    EXPECT_EQ(IESelectionMaskArea(mask, 1, 1), 0);
    mask.AllocateBits(20, 20, 1);
    for (int y = 2; y < 12; ++y)
        for (int x = 3; x < 13; ++x) mask.SetPixel(x, y, 1);
    EXPECT_DOUBLE_EQ(IESelectionMaskArea(mask, 1, 1), 100);
    EXPECT_DOUBLE_EQ(IESelectionMaskArea(mask, 0.1, 0.1), 1);
    TIEMask gray;
    gray.AllocateBits(4, 4, 8);
    gray.SetPixel(1, 1, 255);
    EXPECT_EQ(IESelectionMaskArea(gray, 1, 1), 0);

    // A drag of 100 pixels at zoom 100 % in cm at 254 dpi, then one that returns to its start.
    double ux = 0, uy = 0, last = 0;
    IEComputeUnitScale(ux, uy, ieuCENTIMETERS, 254, 254, 1);
    double length = IEDragLength(101, 1, ux, uy, 1, 1);
    EXPECT_NEAR(length, 1.01005, 1e-5);
    EXPECT_EQ(IEMeasureHintText(length, last, false, 15, 2, ieuCENTIMETERS, {}, nullptr), "1.01 cm");
    std::string seen;
    TIEVMeasureHintEvent handler = [&](TObject*, std::string& text, double value) {
        seen = text;
        text = "about " + std::to_string(int(value * 100));
    };
    EXPECT_EQ(IEMeasureHintText(0, last, false, 15, 2, ieuCENTIMETERS, handler, nullptr), "about 101");
    EXPECT_EQ(seen, "1.01 cm");
    EXPECT_EQ(last, length);
}

TEST(VectUnits, MeasureHintBoxIsDrawnInsideTheViewAndRemovedWithoutTrace) {
    TBitmap view;
    view.SetPixelFormat(TPixelFormat::pf24bit);
    view.SetSize(120, 60);
    TCanvas& c = view.Canvas();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) c.SetPixels(x, y, TColor((x * 2) | (y * 4) << 8));
    auto pixels = [&] {
        std::vector<TColor> all;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) all.push_back(c.Pixels(x, y));
        return all;
    };
    std::vector<TColor> before = pixels();

    TIEMeasureHint hint;
    hint.Font().SetName("DejaVu Sans");
    hint.Font().SetHeight(-12);
    hint.Show(c, 10, 10, 120, 60, "2.00 cm");
    EXPECT_EQ(pixels(), before);   // not wanted: nothing drawn
    hint.Visible = true;
    // Near the right edge the box moves left to stay inside.
    hint.Show(c, 115, -4, 120, 60, "2.00 cm");
    int width = c.TextWidth(std::string_view("2.00 cm")) + 12;
    TPoint at = hint.Position();
    EXPECT_EQ(at, Point(120 - width - 1, 0));
    EXPECT_EQ(c.Pixels(at.X + 6, at.Y + 6), TColor(0xFFFFFF));        // top-left frame
    EXPECT_EQ(c.Pixels(at.X + width - 1, at.Y + 20), TColor(0x808080));   // right frame
    EXPECT_EQ(c.Pixels(at.X + 8, at.Y + 7), TColor(0x60FFFF));        // the fill
    EXPECT_NE(pixels(), before);
    hint.Hide(c);
    EXPECT_EQ(pixels(), before);
    hint.Hide(c);   // nothing saved any more
    EXPECT_EQ(pixels(), before);
}

}  // namespace
