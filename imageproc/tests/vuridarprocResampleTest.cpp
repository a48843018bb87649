// Filtered resampling: the kernels, hand-worked samples of the contributor and area-weighted
// resamplers, flat colours at odd and extreme ratios (memory and file-backed), overshoot clamping,
// progress, the dispatch of formats and filters, and cross-checks against ImageMagick.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imageproc/vuridarprocResample.h"
#include "imageproc/vuridarprocRows.h"
#include "testsupport/TestSupport.h"

namespace {

using ietest::Make24;
using ietest::MakeBitmap;
using ietest::WritePPM;

// Every sample of every row set to value (8- or 16-bit samples).
void FillSamples(TIEBitmap& bitmap, uint32_t value) {
    // Samples per row are width times channel count, so a 7-pixel ie24RGB row gets 21 writes.
    const int32_t samples = bitmap.GetWidth() * bitmap.GetChannelCount();
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t i = 0; i < samples; ++i) {
            // Bits per sample come from total bits over channel count. 16 selects a 16-bit store;
            // any other result writes one byte per sample.
            if (bitmap.GetBitCount() / bitmap.GetChannelCount() == 16)
                reinterpret_cast<uint16_t*>(row)[i] = uint16_t(value);
            else
                row[i] = uint8_t(value);
        }
    }
}

// Returns every sample in row order, widened to uint32_t so that 8-bit and 16-bit images yield the
// same type. Tests compare whole vectors taken before and after a call.
std::vector<uint32_t> Samples(TIEBitmap& bitmap) {
    std::vector<uint32_t> samples;
    const int32_t perRow = bitmap.GetWidth() * bitmap.GetChannelCount();
    const bool wide = bitmap.GetBitCount() / bitmap.GetChannelCount() == 16;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        for (int32_t i = 0; i < perRow; ++i)
            samples.push_back(wide ? reinterpret_cast<const uint16_t*>(row)[i] : row[i]);
    }
    return samples;
}

// --- kernels ------------------------------------------------------------------------------------

TEST(ResampleFilterTable, WeightsAtKnownPoints) {
    struct Case {
        TResampleFilter filter;
        double x;
        double weight;
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        {rfTriangle, 0.25, 0.75},        {rfTriangle, -1.0, 0.0},
        {rfHermite, 0.5, 0.5},           {rfHermite, 0.0, 1.0},
        {rfBell, 0.0, 0.75},             {rfBell, 1.0, 0.125},           {rfBell, 1.5, 0.0},
        {rfBSpline, 0.0, 2.0 / 3},       {rfBSpline, 1.0, 1.0 / 6},      {rfBSpline, -1.5, 0.125 / 6},
        {rfLanczos3, 0.0, 1.0},          {rfLanczos3, 1.0, 0.0},
        {rfLanczos3, 1.5, (std::sin(1.5 * pi) / (1.5 * pi)) * (std::sin(0.5 * pi) / (0.5 * pi))},
        {rfLanczos3, 3.0, 0.0},          {rfMitchell, 0.0, 16.0 / 18},   {rfMitchell, 1.0, 1.0 / 18},
        {rfMitchell, 2.0, 0.0},          {rfNearest, 0.5, 1.0},          {rfNearest, -0.5, 0.0},
        {rfNearest, 0.0, 1.0},           {rfLinear, -0.25, 0.75},        {rfLinear, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        // Each case calls the kernel through its table entry, so the table wiring is tested along
        // with the formula.
        const TResampleFilterDef* def = ResampleFilterDef(c.filter);
        ASSERT_NE(def, nullptr) << int(c.filter);
        EXPECT_NEAR(def->Filter(c.x), c.weight, 1e-12) << "filter " << int(c.filter) << " at " << c.x;
    }
    // Lanczos3 and Mitchell are negative near the edge of their support.
    EXPECT_LT(Lanczos3Filter(1.5), 0);
    EXPECT_LT(MitchellFilter(1.6), 0);
    // Radii are listed in enum order and indexed f - 1. The loop therefore relies on rfTriangle
    // being 1 and the eight enumerators up to rfLinear being consecutive.
    const double radii[] = {1.0, 1.0, 1.5, 2.0, 3.0, 2.0, 1.0, 1.0};
    for (int f = rfTriangle; f <= rfLinear; ++f) EXPECT_EQ(ResampleFilterDef(TResampleFilter(f))->Width, radii[f - 1]);
    // rfNone and rfBicubic have no table entry.
    EXPECT_EQ(ResampleFilterDef(rfNone), nullptr);
    EXPECT_EQ(ResampleFilterDef(rfBicubic), nullptr);
}

TEST(ResampleFilterTable, CubicInterpolate4) {
    // The last two arguments bound the result. At t = 0 and t = 1 the curve passes exactly through
    // the two middle samples.
    EXPECT_DOUBLE_EQ(CubicInterpolate4(10, 20, 30, 40, 0.0, 0, 255), 20);
    EXPECT_DOUBLE_EQ(CubicInterpolate4(10, 20, 30, 40, 1.0, 0, 255), 30);
    // Weights at 0.25: k(1.25) = -0.140625, k(0.25) = 0.890625, k(0.75) = 0.296875,
    // k(1.75) = -0.046875; the a = -1 kernel sharpens, so a straight line bends.
    EXPECT_NEAR(CubicInterpolate4(10, 20, 30, 40, 0.25, 0, 255), 23.4375, 1e-12);
    // At t = 0.8 the weights on the two 255s are k(0.2) = 0.928 and k(1.2) = -0.128, which sum to
    // 0.8 and give 204.
    EXPECT_NEAR(CubicInterpolate4(0, 0, 255, 255, 0.8, 0, 255), 204, 1e-9);
    // Beside a hard edge the kernel overshoots (255 * 1.125 and 255 * -0.125) and is clamped.
    EXPECT_EQ(CubicInterpolate4(0, 255, 255, 255, 0.5, 0, 255), 255);
    EXPECT_EQ(CubicInterpolate4(0, 0, 0, 255, 0.5, 0, 255), 0);
    // Widening the bounds exposes the raw values 286.875 and -31.875, so the clamp, not the
    // kernel, produced the 255 and 0 above.
    EXPECT_NEAR(CubicInterpolate4(0, 255, 255, 255, 0.5, 0, 1e9), 286.875, 1e-9);
    EXPECT_NEAR(CubicInterpolate4(0, 0, 0, 255, 0.5, -1e9, 1e9), -31.875, 1e-9);
}

// --- contributor resampler ----------------------------------------------------------------------

TEST(ContributorResample, TwoByTwoToThreeByThreeTriangleMapsCentreToHalfway) {
    // Blue carries v and green carries 255 - v, so the same weights are checked against two sets
    // of numbers.
    const uint8_t values[2][2] = {{0, 200}, {100, 50}};
    auto source = Make24(2, 2, [&](int32_t x, int32_t y) {
        const uint8_t v = values[y][x];
        return TRGB{v, uint8_t(255 - v), v};
    });
    auto dest = MakeBitmap(3, 3, ie24RGB);
    // Positions i (SW - 1) / (DW - 1) put destination columns 0, 1 and 2 at source 0, 0.5 and 1,
    // and rows likewise.
    ResampleFiltered(*source, *dest, rfTriangle, nullptr, nullptr);
    // Corners land on the source corners; the middle is half of each neighbour (weights 128).
    EXPECT_EQ(int(dest->GetPixelRGB24(0, 0).b), 0);
    EXPECT_EQ(int(dest->GetPixelRGB24(2, 0).b), 200);
    EXPECT_EQ(int(dest->GetPixelRGB24(0, 2).b), 100);
    EXPECT_EQ(int(dest->GetPixelRGB24(2, 2).b), 50);
    // Row 0 middle is (0 + 200) / 2, and row 2 middle is (100 + 50) / 2.
    EXPECT_EQ(int(dest->GetPixelRGB24(1, 0).b), 100);
    EXPECT_EQ(int(dest->GetPixelRGB24(1, 2).b), 75);
    EXPECT_EQ(int(dest->GetPixelRGB24(1, 1).b), 87);   // (100 + 75) / 2 truncated
    EXPECT_EQ(int(dest->GetPixelRGB24(1, 1).g), 167);  // (155 + 180) / 2 truncated
}

TEST(ContributorResample, BoxAtHalfwayTakesTheLeftPixel) {
    auto source = Make24(2, 1, [](int32_t x, int32_t) { return x == 0 ? TRGB{10, 20, 30} : TRGB{200, 210, 220}; });
    // One row: 2 x 1 to 3 x 1 puts destination column 1 at source position 0.5.
    auto dest = MakeBitmap(3, 1, ie24RGB);
    ResampleFiltered(*source, *dest, rfNearest, nullptr, nullptr);
    // Column 1 holds the left pixel's colour with no blend of the two.
    EXPECT_EQ(dest->GetPixelRGB24(1, 0), (TRGB{10, 20, 30}));
    EXPECT_EQ(dest->GetPixelRGB24(2, 0), (TRGB{200, 210, 220}));
}

TEST(ContributorResample, RingingFiltersAreClampedNotWrapped) {
    // A hard black/white edge enlarged: the negative lobes push the dark side below 0 and the
    // bright side above 255; clamped, the row stays ordered dark to bright.
    auto source = Make24(8, 2, [](int32_t x, int32_t) { return x < 4 ? TRGB{0, 0, 0} : TRGB{255, 255, 255}; });
    // Going from 8 to 29 columns maps destination i to source i / 4. Source columns 3 and 4, on
    // either side of the edge, land at 12 and 16, and the checks skip that zone.
    for (TResampleFilter filter : {rfLanczos3, rfMitchell}) {
        auto dest = MakeBitmap(29, 2, ie24RGB);
        ResampleFiltered(*source, *dest, filter, nullptr, nullptr);
        for (int32_t x = 0; x < 29; ++x) {
            const uint8_t v = dest->GetPixelRGB24(x, 0).g;
            if (x < 12) {
                EXPECT_LT(v, 40) << "filter " << int(filter) << " x " << x;
            }
            if (x > 16) {
                EXPECT_GT(v, 215) << "filter " << int(filter) << " x " << x;
            }
        }
        // Columns 0 and 28 sit on source columns 0 and 7, where the kernel support sees only one
        // colour.
        EXPECT_EQ(int(dest->GetPixelRGB24(0, 0).g), 0);
        EXPECT_EQ(dest->GetPixelRGB24(28, 0).g, 255);
    }
}

TEST(ContributorResample, ProgressRisesWithoutRepeatsAndStaysBelow100) {
    auto source = Make24(40, 30, [](int32_t x, int32_t y) { return TRGB{uint8_t(x), uint8_t(y), 0}; });
    auto dest = MakeBitmap(17, 50, ie24RGB);
    std::vector<int32_t> reported;
    TObject sender;
    // The sender passed in must come back in every callback, and the percentages must strictly
    // rise.
    ResampleFiltered(*source, *dest, rfBell, &sender, [&](TObject* who, int32_t percent) {
        EXPECT_EQ(who, &sender);
        reported.push_back(percent);
    });
    ASSERT_FALSE(reported.empty());
    for (size_t i = 1; i < reported.size(); ++i) EXPECT_GT(reported[i], reported[i - 1]);
    // factor 100 / (30 + 17 + 0.5): first after source row 0, last after column 16.
    EXPECT_EQ(reported.front(), 2);
    EXPECT_EQ(reported.back(), 98);
}

// --- flat colours at many ratios ----------------------------------------------------------------

struct FlatCase {
    TResampleFilter filter;
    int32_t sourceWidth, sourceHeight, destWidth, destHeight;
};

// The cases enlarge and reduce on each axis, one axis each way, from single-pixel sources, at
// extremes such as 3000 to 2 and 2 to 700, and for every filter.
const FlatCase kFlatCases[] = {
    {rfTriangle, 7, 5, 23, 11},   {rfHermite, 23, 11, 7, 5},    {rfBell, 10, 10, 3, 31},
    {rfBSpline, 31, 3, 10, 10},   {rfLanczos3, 100, 9, 10, 29}, {rfMitchell, 9, 100, 29, 10},
    {rfNearest, 13, 17, 6, 40},   {rfLinear, 5, 5, 64, 2},      {rfTriangle, 1, 9, 5, 4},
    {rfLanczos3, 9, 1, 4, 3},     {rfTriangle, 3000, 2, 2, 2},  {rfLanczos3, 2, 1500, 1, 1},
    {rfBSpline, 2, 2, 700, 3},    {rfFastLinear, 13, 7, 5, 19}, {rfBilinear, 13, 7, 5, 19},
    {rfBicubic, 13, 7, 5, 19},    {rfBilinear, 7, 13, 19, 5},   {rfBicubic, 3, 3, 50, 41},
    {rfBilinear, 999, 3, 7, 2},   {rfBicubic, 1, 1, 9, 9},      {rfBilinear, 37, 29, 10, 7},
};

TEST(ResampleFlat, ColourStaysExactAtEveryRatio) {
    const TRGB colour{37, 201, 118};
    // Each location gets one LibraryScope, which stays alive across all the cases for that
    // location.
    for (TIELocation location : {ieMemory, ieFile}) {
        ietest::LibraryScope scope;
        for (const FlatCase& c : kFlatCases) {
            auto source = Make24(c.sourceWidth, c.sourceHeight, [&](int32_t, int32_t) { return colour; }, location);
            auto dest = MakeBitmap(c.destWidth, c.destHeight, ie24RGB, location);
            // Zeroing first means a pixel the resampler never wrote shows up as wrong, since 0 is
            // not a component of the colour.
            FillSamples(*dest, 0);
            ResampleFiltered(*source, *dest, c.filter, nullptr, nullptr);
            int wrong = 0;
            // A uniform source returns the colour exactly under any weighting that adds up to one.
            // A mismatch therefore points to weights that don't, or to a rounding step that loses
            // a value.
            for (int32_t y = 0; y < c.destHeight; ++y)
                for (int32_t x = 0; x < c.destWidth; ++x) wrong += dest->GetPixelRGB24(x, y) == colour ? 0 : 1;
            EXPECT_EQ(wrong, 0) << "filter " << int(c.filter) << " " << c.sourceWidth << "x" << c.sourceHeight
                                << " -> " << c.destWidth << "x" << c.destHeight << " location " << int(location);
        }
    }
}

TEST(ResampleFlat, GrayPlanesAndSixteenBitSamples) {
    for (const FlatCase& c : kFlatCases) {
        auto gray = MakeBitmap(c.sourceWidth, c.sourceHeight, ie8g);
        FillSamples(*gray, 77);
        auto grayDest = MakeBitmap(c.destWidth, c.destHeight, ie8g);
        FillSamples(*grayDest, 0);
        // Every filter in the table goes through ResampleGray8Filtered on the 8-bit gray plane.
        ResampleGray8Filtered(*gray, *grayDest, c.filter);
        for (uint32_t v : Samples(*grayDest)) ASSERT_EQ(v, 77u) << "gray filter " << int(c.filter);

        // 16-bit and 48-bit samples are tried only with bilinear and bicubic, since the dispatch
        // test shows other filters leave them alone.
        if (c.filter != rfBilinear && c.filter != rfBicubic) continue;
        for (TIEPixelFormat format : {ie16g, ieRGB48, ie8g}) {
            // 54321 uses both bytes of a 16-bit sample, so losing either byte would show.
            const uint32_t value = format == ie8g ? 201 : 54321;
            auto source = MakeBitmap(c.sourceWidth, c.sourceHeight, format);
            FillSamples(*source, value);
            auto dest = MakeBitmap(c.destWidth, c.destHeight, format);
            FillSamples(*dest, 0);
            ResampleFiltered(*source, *dest, c.filter, nullptr, nullptr);
            for (uint32_t v : Samples(*dest)) ASSERT_EQ(v, value) << "format " << int(format);
        }
    }
}

TEST(ResampleFlat, OneBitSourceBecomesGray) {
    auto source = MakeBitmap(12, 5, ie1g);
    // Every byte written is 0xFF, so every source bit is set, and a set bit must read back as 255.
    FillSamples(*source, 0xFF);
    for (TResampleFilter filter : {rfTriangle, rfLanczos3, rfBilinear}) {
        auto dest = MakeBitmap(30, 2, ie24RGB);
        FillSamples(*dest, 0);
        Resample1BitFiltered(*source, *dest, filter);
        for (uint32_t v : Samples(*dest)) ASSERT_EQ(v, 255u) << int(filter);
    }
    // One column of clear bits in the middle shows as a dark dip between white.
    for (int32_t y = 0; y < 5; ++y) SetRowBit(source->GetScanline(y), 6, false);
    auto dest = MakeBitmap(23, 5, ie24RGB);
    Resample1BitFiltered(*source, *dest, rfTriangle);
    EXPECT_EQ(dest->GetPixelRGB24(0, 2), (TRGB{255, 255, 255}));
    // Going from 12 to 23 columns maps destination i to source i / 2. Column 12 is source 6, and
    // column 11 is 5.5, halfway to a white neighbour.
    EXPECT_EQ(dest->GetPixelRGB24(12, 2), (TRGB{0, 0, 0}));   // source column 6 exactly
    EXPECT_GT(dest->GetPixelRGB24(11, 2).g, 0);
    auto projected = MakeBitmap(4, 5, ie24RGB);
    Resample1BitFiltered(*source, *projected, rfProjectBW);
    // rfProjectBW changes the destination to ie1g instead of writing 24-bit pixels.
    ASSERT_EQ(projected->GetPixelFormat(), ie1g);
    EXPECT_EQ(GetRowBit(projected->GetScanline(0), 2), 0);   // the black line survives
}

// --- what the dispatch leaves alone ------------------------------------------------------------

TEST(ResampleDispatch, UnhandledCombinationsLeaveDestUntouched) {
    struct Case {
        TIEPixelFormat sourceFormat;
        int32_t sourceWidth, sourceHeight;
        TIEPixelFormat destFormat;
        TResampleFilter filter;
    };
    // Each case must leave the destination's samples and pixel format exactly as they were.
    const Case cases[] = {
        {ie24RGB, 1, 1, ie24RGB, rfTriangle},   // 1 x 1 is not resampled
        {ie24RGB, 5, 5, ie24RGB, rfNone},       // callers handle rfNone
        {ie16g, 5, 5, ie16g, rfTriangle},       // 16-bit only through bilinear and bicubic
        {ieRGB48, 5, 5, ieRGB48, rfFastLinear},
        {ie8g, 5, 5, ie8g, rfLanczos3},         // ResampleFiltered: gray only through the area resampler
        {ie8p, 5, 5, ie8p, rfBilinear},
        {ie1g, 5, 5, ie1g, rfBicubic},
        {ie32RGB, 5, 5, ie32RGB, rfTriangle},
        {ie24RGB, 5, 5, ie8g, rfTriangle},      // contributor path wants an ie24RGB dest
        {ie24RGB, 5, 5, ie8g, rfBilinear},      // area path wants the source's format
    };
    for (const Case& c : cases) {
        auto source = MakeBitmap(c.sourceWidth, c.sourceHeight, c.sourceFormat);
        FillSamples(*source, 0xFF);
        auto dest = MakeBitmap(7, 3, c.destFormat);
        // 0x11 differs from the source's 0xFF, so any write shows up in the before-and-after
        // comparison.
        FillSamples(*dest, 0x11);
        const std::vector<uint32_t> before = Samples(*dest);
        ResampleFiltered(*source, *dest, c.filter, nullptr, nullptr);
        EXPECT_EQ(Samples(*dest), before) << "source format " << int(c.sourceFormat) << " filter " << int(c.filter);
        EXPECT_EQ(dest->GetPixelFormat(), c.destFormat);
    }
    // The same 16-bit image is resampled by rfBilinear.
    auto source = MakeBitmap(5, 5, ie16g);
    FillSamples(*source, 0xFFFF);
    auto dest = MakeBitmap(7, 3, ie16g);
    FillSamples(*dest, 0x11);
    ResampleFiltered(*source, *dest, rfBilinear, nullptr, nullptr);
    // The same 16-bit pair that rfTriangle left alone is written by rfBilinear, which shows that
    // the unchanged results above came from the dispatch.
    EXPECT_EQ(dest->GetPixel16(3, 1), 0xFFFF);
}

// --- area-weighted resampler --------------------------------------------------------------------

TEST(AreaResample, HandWorkedRows) {
    // 2 x 1 (a, b) enlarged to 4 x 1: each pixel takes the value at the far end of its segments.
    auto twoPixels = MakeBitmap(2, 1, ie8g);
    twoPixels->GetScanline(0)[0] = 10;
    twoPixels->GetScanline(0)[1] = 101;
    auto four = MakeBitmap(4, 1, ie8g);
    AreaResample8(*twoPixels, *four, false, nullptr, nullptr);
    // The first value is (10 + 101) / 2 = 55.5, truncated to 55.
    EXPECT_EQ(Samples(*four), (std::vector<uint32_t>{55, 101, 101, 101}));

    // 4 x 4 to 2 x 2: block means truncated toward zero.
    auto block = MakeBitmap(4, 4, ie8g);
    const uint8_t values[4][4] = {{0, 1, 10, 20}, {2, 4, 30, 41}, {100, 101, 255, 255}, {100, 100, 255, 254}};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) block->GetScanline(y)[x] = values[y][x];
    auto half = MakeBitmap(2, 2, ie8g);
    AreaResample8(*block, *half, false, nullptr, nullptr);
    // Each 2 x 2 block's sum is divided by 4: 7 / 4 = 1, 101 / 4 = 25, 401 / 4 = 100 and 1019 / 4
    // = 254.
    EXPECT_EQ(Samples(*half), (std::vector<uint32_t>{1, 25, 100, 254}));
    // With true as the third argument the result is the same, since this call only reduces.
    AreaResample8(*block, *half, true, nullptr, nullptr);   // no interpolation when reducing
    EXPECT_EQ(Samples(*half), (std::vector<uint32_t>{1, 25, 100, 254}));

    // 48-bit pixels: each word averaged on its own.
    auto wide = MakeBitmap(2, 2, ieRGB48);
    const TRGB48 corners[4] = {{1, 1000, 65535}, {3, 2000, 65535}, {5, 3000, 65534}, {8, 4001, 65535}};
    for (int32_t i = 0; i < 4; ++i) wide->SetPixelRGB48(i % 2, i / 2, corners[i]);
    auto one = MakeBitmap(1, 1, ieRGB48);
    AreaResample16(*wide, *one, false, nullptr, nullptr);
    // Blue sums to 262139, more than 16 bits can hold, and 262139 / 4 = 65534.75 truncates to
    // 65534. Red is 17 / 4 = 4 and green is 10001 / 4 = 2500.
    EXPECT_EQ(one->GetPixelRGB48(0, 0), (TRGB48{4, 2500, 65534}));

    // Reducing across and enlarging down interpolates vertically only: every column of a
    // horizontal ramp stays the mean of its source pair.
    auto ramp = MakeBitmap(4, 2, ie8g);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) ramp->GetScanline(y)[x] = uint8_t(40 * x + 100 * y);
    auto mixed = MakeBitmap(2, 4, ie8g);
    // Row 0 holds 0, 40, 80, 120 and row 1 holds 100, 140, 180, 220, so the pair means are 20, 100
    // and 120, 200.
    AreaResample8(*ramp, *mixed, false, nullptr, nullptr);
    // Rows at far ends 0.5, 1 (and then 1 repeated): 20 + 50, 20 + 100, ...
    EXPECT_EQ(Samples(*mixed), (std::vector<uint32_t>{70, 150, 120, 200, 120, 200, 120, 200}));
}

TEST(AreaResample, BicubicEdgeOvershootIsClamped) {
    for (TIEPixelFormat format : {ie8g, ie16g}) {
        const uint32_t white = format == ie8g ? 255 : 65535;
        auto source = MakeBitmap(6, 6, format);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                if (format == ie8g)
                    source->GetScanline(y)[x] = x < 3 ? 0 : 255;
                else
                    reinterpret_cast<uint16_t*>(source->GetScanline(y))[x] = x < 3 ? 0 : 65535;
            }
        auto dest = MakeBitmap(25, 25, format);
        // Both area resamplers run with interpolation on for each format, and the samples are read
        // after both calls.
        AreaResample8(*source, *dest, true, nullptr, nullptr);
        AreaResample16(*source, *dest, true, nullptr, nullptr);
        const std::vector<uint32_t> samples = Samples(*dest);
        for (int32_t y = 0; y < 25; ++y) {
            EXPECT_EQ(samples[size_t(y) * 25], 0u);
            EXPECT_EQ(samples[size_t(y) * 25 + 24], white);
            // Ordered dark to bright: a wrapped overshoot would break this.
            for (int32_t x = 1; x < 25; ++x)
                EXPECT_GE(samples[size_t(y) * 25 + size_t(x)], samples[size_t(y) * 25 + size_t(x) - 1])
                    << "format " << int(format) << " at " << x << "," << y;
        }
    }
}

TEST(AreaResample, ProgressOfTenRows) {
    auto source = MakeBitmap(3, 4, ie24RGB);
    FillSamples(*source, 9);
    auto dest = MakeBitmap(5, 10, ie24RGB);
    std::vector<int32_t> reported;
    AreaResample8(*source, *dest, false, nullptr, [&](TObject*, int32_t percent) { reported.push_back(percent); });
    // Four source rows become ten destination rows, with ten reports in steps of 10.
    EXPECT_EQ(reported, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

// --- cross-checks with ImageMagick ------------------------------------------------------------

// An ie24RGB bitmap from a binary PPM with maximum 255; nullptr when it is not one.
std::unique_ptr<TIEBitmap> ReadPPM(const std::string& fileName) {
    // A missing header token leaves width, height or maximum at 0, and the check below then
    // returns nullptr.
    std::ifstream in(fileName, std::ios::binary);
    std::string magic;
    int32_t width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Consumes the one whitespace byte that ends the header, so the next read starts on pixel
    // data.
    in.get();
    if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return nullptr;
    auto bitmap = MakeBitmap(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            unsigned char rgb[3];
            in.read(reinterpret_cast<char*>(rgb), 3);
            bitmap->SetPixelRGB24(x, y, TRGB{rgb[2], rgb[1], rgb[0]});
        }
    // A short file leaves the stream failed, and nullptr is returned instead of a part-filled
    // bitmap.
    return in ? std::move(bitmap) : nullptr;
}

// A smooth test picture: ramps and slow waves, different per channel.
TRGB Smooth(int32_t x, int32_t y) {
    return TRGB{uint8_t(40 + 2 * x + y), uint8_t(128 + 90 * std::sin(x * 0.11) * std::cos(y * 0.07)),
                uint8_t(200 - x / 2 - 3 * (y % 20))};
}

int MaxDifference(TIEBitmap& ours, TIEBitmap& theirs, int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    // Returns the worst single-channel difference over the inclusive rectangle x1..x2 by y1..y2.
    int worst = 0;
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) {
            const TRGB a = ours.GetPixelRGB24(x, y), b = theirs.GetPixelRGB24(x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    return worst;
}

TEST(ResampleCrossCheck, LanczosReductionMatchesImageMagick) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    // 199 -> 19 columns puts destination column i on source column 11 i with a support of 33
    // columns. ImageMagick maps pixel centres instead; given the image with 5 mirrored columns on
    // each side (209 = 11 x 19 columns) its centres fall on the same source columns.
    const int32_t width = 199, height = 6;
    auto source = Make24(width, height, Smooth);
    // Padded column x reads source column x - 5, reflected at each end. Padded 0 reads 5, padded 4
    // reads 1, and padded 204 reads 2 x 199 - 1 - 199 = 198.
    auto padded = Make24(width + 10, height, [&](int32_t x, int32_t y) {
        int32_t sx = x - 5;
        if (sx < 0) sx = -sx;
        if (sx >= width) sx = 2 * width - 1 - sx;
        return Smooth(sx, y);
    });
    auto dest = MakeBitmap(19, height, ie24RGB);
    ResampleFiltered(*source, *dest, rfLanczos3, nullptr, nullptr);

    testsupport::TempDir dir;
    WritePPM(*padded, dir.File("padded.ppm"));
    // Going from 209 to 19 columns, each output column spans 11 inputs centred on padded column 11
    // i + 5, which is source column 11 i. The trailing ! forces the exact size.
    ASSERT_EQ(testsupport::RunCommand("convert " + dir.File("padded.ppm") + " -filter Lanczos -resize 19x" +
                                      std::to_string(height) + "! " + dir.File("magick.ppm")),
              0);
    auto theirs = ReadPPM(dir.File("magick.ppm"));
    ASSERT_NE(theirs, nullptr);
    WritePPM(*dest, dir.File("ours.ppm"));
    testsupport::KeepArtifact(dir.File("ours.ppm"), "resample-lanczos-199to19.ppm");
    // Columns whose support stays inside the padded picture.
    EXPECT_LE(MaxDifference(*dest, *theirs, 3, 15, 0, height - 1), 3);
}

TEST(ResampleCrossCheck, TriangleEnlargementMatchesBilinearInterpolation) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    // Enlarging with the triangle filter is bilinear interpolation at i (SW - 1) / (DW - 1).
    const int32_t width = 23, height = 17, destWidth = 61, destHeight = 40;
    auto source = Make24(width, height, [](int32_t x, int32_t y) {
        return TRGB{uint8_t((x * 37 + y * 11) % 256), uint8_t((x * x + 7 * y) % 256), uint8_t(255 - 9 * y)};
    });
    auto dest = MakeBitmap(destWidth, destHeight, ie24RGB);
    ResampleFiltered(*source, *dest, rfTriangle, nullptr, nullptr);

    testsupport::TempDir dir;
    WritePPM(*source, dir.File("source.ppm"));
    const std::string size = std::to_string(destWidth) + "x" + std::to_string(destHeight);
    // Each pixel (i, j) of a black canvas the size of the destination reads source v at i (v.w -
    // 1) / (w - 1) and j (v.h - 1) / (h - 1), with bilinear interpolation.
    const std::string fx = "v.p{i*(v.w-1)/(w-1),j*(v.h-1)/(h-1)}";
    ASSERT_EQ(testsupport::RunCommand("convert -size " + size + " xc:black " + dir.File("source.ppm") +
                                      " -interpolate Bilinear -fx '" + fx + "' -depth 8 " + dir.File("magick.ppm")),
              0);
    auto theirs = ReadPPM(dir.File("magick.ppm"));
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(theirs->GetWidth(), destWidth);
    EXPECT_LE(MaxDifference(*dest, *theirs, 0, destWidth - 1, 0, destHeight - 1), 2);
}

TEST(ResampleCrossCheck, AreaReductionMatchesImageMagickScale) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    // Reducing both ways is a plain area mean, which ImageMagick's -scale also computes.
    auto source = Make24(37, 29, [](int32_t x, int32_t y) {
        return TRGB{uint8_t((x * 53 + y * 29) % 256), uint8_t((x * y * 7) % 256), uint8_t(x * 6)};
    });
    auto dest = MakeBitmap(10, 7, ie24RGB);
    // 37 x 29 to 10 x 7 reduces on both axes. The ratios 3.7 and about 4.14 are not whole, so some
    // source pixels fall across two destination pixels.
    ResampleFiltered(*source, *dest, rfBilinear, nullptr, nullptr);

    testsupport::TempDir dir;
    WritePPM(*source, dir.File("source.ppm"));
    ASSERT_EQ(testsupport::RunCommand("convert " + dir.File("source.ppm") + " -scale 10x7! " + dir.File("magick.ppm")),
              0);
    auto theirs = ReadPPM(dir.File("magick.ppm"));
    ASSERT_NE(theirs, nullptr);
    // We truncate where ImageMagick rounds.
    EXPECT_LE(MaxDifference(*dest, *theirs, 0, 9, 0, 6), 1);
}

}  // namespace
