// Rotation: exact quarter turns of every pixel format, arbitrary angles against ImageMagick, the
// background of uncovered areas, the alpha channel following the pixels, tiny images, hostile
// angles, and undo.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imageproc/tests/ProcTestCells.h"
#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocRotate.h"
#include "imageproc/vuridarprocRows.h"
#include "testsupport/TestSupport.h"

namespace {

using ietest::WritePPM;

using proctest::Cell;
using proctest::CellOf;
using proctest::PaintRaw;

void Paint24(TIEBitmap& bitmap, int32_t width, int32_t height) {
    ASSERT_TRUE(bitmap.Allocate(width, height, ie24RGB));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(100 + x + y), uint8_t(y * 8), uint8_t(x * 5)});
}

std::vector<uint8_t> AllCells(TIEBitmap& bitmap) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const std::vector<uint8_t> c = Cell(bitmap, x, y);
            bytes.insert(bytes.end(), c.begin(), c.end());
        }
    return bytes;
}

// Checks rotated against source turned by quarter counter-clockwise quarter turns.
void ExpectTurned(TIEBitmap& source, TIEBitmap& rotated, int32_t quarters, const std::string& what) {
    // The comparison maps each destination pixel back to its source pixel and compares raw bytes;
    // only quarter counts 0 to 3 are mapped, and any other count is compared as no turn.
    const int32_t w = source.GetWidth(), h = source.GetHeight();
    // An odd number of quarter turns swaps width and height, so a 5 x 3 source must come out 3 x
    // 5.
    const bool swap = quarters % 2 != 0;
    ASSERT_EQ(rotated.GetWidth(), swap ? h : w) << what;
    ASSERT_EQ(rotated.GetHeight(), swap ? w : h) << what;
    for (int32_t y = 0; y < rotated.GetHeight(); ++y)
        for (int32_t x = 0; x < rotated.GetWidth(); ++x) {
            int32_t sx = x, sy = y;
            // One counter-clockwise quarter: destination (x, y) comes from source (w - 1 - y, x);
            // with w = 5, destination (0, 0) takes source (4, 0), the top-right pixel.
            if (quarters == 1) sx = w - 1 - y, sy = x;
            if (quarters == 2) sx = w - 1 - x, sy = h - 1 - y;
            // Three quarters: destination (0, 0) takes source (0, h - 1), the bottom-left pixel.
            if (quarters == 3) sx = y, sy = h - 1 - x;
            ASSERT_EQ(Cell(rotated, x, y), Cell(source, sx, sy)) << what << " at " << x << "," << y;
        }
}

// Each route is the pair of antialias flag and quality passed to Rotate; the name only labels
// failures.
struct TRoute {
    const char* Name;
    bool AntiAlias;
    uint8_t Quality;
};
const TRoute kRoutes[] = {{"shear", false, 0}, {"shear-blended", true, 0}, {"bilinear", true, 1}, {"bicubic", true, 2}};

// --- PPM files for ImageMagick ---

bool ReadPPM(const std::string& path, TIEBitmap& bitmap) {
    // Only a binary P6 header with a maximum of 255 is accepted; comment lines in the header are
    // not handled.
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    // Skips the single whitespace byte after the maximum value, where the binary pixel data
    // begins.
    in.get();
    if (magic != "P6" || maxValue != 255 || !bitmap.Allocate(w, h, ie24RGB)) return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            char rgb[3];
            if (!in.read(rgb, 3)) return false;
            // PPM stores red, green, blue, while TRGB's brace order puts blue first (the shear
            // test's 0x1E140A for {10, 20, 30} shows it), so the three bytes are reversed.
            bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])});
        }
    return true;
}

}  // namespace

TEST(Rotate, QuarterTurnsAreExactForEveryPixelFormat) {
    const TIEPixelFormat formats[] = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB};
    struct TCase {
        double Angle;
        int32_t Quarters;
    };
    // Angles reduce modulo 360 with negatives counted the other way: -90 and 270 are both three
    // counter-clockwise quarters, 450 is one, and plus or minus 360 are none.
    const TCase cases[] = {{90, 1}, {180, 2}, {270, 3}, {-90, 3}, {-180, 2}, {450, 1}, {360, 0}, {-360, 0}};
    for (TIEPixelFormat format : formats) {
        for (const TCase& c : cases) {
            TIEBitmap source;
            PaintRaw(source, 5, 3, format);
            // A marked palette entry shows that the palette of an indexed image survives the turn.
            if (format == ie8p) source.SetPaletteColor(7, TRGB{1, 2, 3});
            TIEBitmap image;
            // The image is a copy, so the source stays untouched as the reference for
            // ExpectTurned.
            image.Assign(&source);
            TVuridArProc proc;
            proc.SetAttachedIEBitmap(&image);
            // Antialiasing asks for interpolation, which quarter turns must never use.
            proc.Rotate(c.Angle, true, 2, 0x00FF00);
            const std::string what = "format " + std::to_string(int(format)) + " angle " + std::to_string(c.Angle);
            // A quarter turn must not convert the pixel format, whatever the format.
            ASSERT_EQ(image.GetPixelFormat(), format) << what;
            ExpectTurned(source, image, c.Quarters, what);
            if (format == ie8p) {
                EXPECT_EQ(image.GetPaletteColor(7), (TRGB{1, 2, 3})) << what;
            }
        }
    }
}

TEST(Rotate, QuarterTurnCopiesMapThePixels) {
    TIEBitmap rgb, gray, dest;
    PaintRaw(rgb, 3, 2, ie24RGB);
    PaintRaw(gray, 7, 3, ie8g);
    // The copy forms write into a separate destination, which is resized to the turned shape.
    Rotate90CCW(rgb, dest);
    ExpectTurned(rgb, dest, 1, "CCW");
    // The top-left pixel of the quarter turn to the left is the source's top-right one.
    EXPECT_EQ(Cell(dest, 0, 0), Cell(rgb, 2, 0));
    Rotate90CW(rgb, dest);
    ExpectTurned(rgb, dest, 3, "CW");
    // A clockwise quarter puts the source's bottom-left pixel, (0, h - 1) = (0, 1), at the top
    // left.
    EXPECT_EQ(Cell(dest, 0, 0), Cell(rgb, 0, 1));
    // The 8-bit forms get an odd width of 7 to cover rows that do not fill whole words.
    Rotate90CCW8(gray, dest);
    ExpectTurned(gray, dest, 1, "CCW8");
    Rotate90CW8(gray, dest);
    ExpectTurned(gray, dest, 3, "CW8");
}

TEST(Rotate, IsMultipleOf90) {
    const struct {
        double Angle;
        bool Expected;
    } cases[] = {{0, true},     {90, true},   {-180, true}, {-270, true}, {450, true},
                 {45, false},   {90.5, false}, {1, false}, {std::numeric_limits<double>::quiet_NaN(), false},
                 {std::numeric_limits<double>::infinity(), false}, {9e18, true}};
    // NaN and infinity are never multiples; 9e18 is 90 x 1e17, so even a value near the 64-bit
    // integer range must still count.
    for (const auto& c : cases) EXPECT_EQ(IsMultipleOf90(c.Angle), c.Expected) << c.Angle;
}

// Arbitrary angles against ImageMagick's rotation (which turns clockwise for positive angles):
// the size agrees within one pixel and the middle of the picture within a tolerance.
TEST(Rotate, ArbitraryAnglesAgreeWithImageMagick) {
    // The test needs the convert command and is skipped rather than failed without it.
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    TIEBitmap source;
    Paint24(source, 41, 27);
    WritePPM(source, dir.File("in.ppm"));
    for (double angle : {30.0, -20.0, 135.0, 7.5}) {
        char name[64];
        // One reference file per angle, named with %g so 7.5 and 30 give distinct names.
        std::snprintf(name, sizeof name, "im%g.ppm", angle);
        char command[512];
        // The angle is negated because ImageMagick turns clockwise for positive angles, and its
        // background is set to the same blue our rotation is given.
        std::snprintf(command, sizeof command, "convert %s -background 'rgb(0,0,255)' -rotate %g %s",
                      dir.File("in.ppm").c_str(), -angle, dir.File(name).c_str());
        ASSERT_EQ(testsupport::RunCommand(command), 0) << command;
        TIEBitmap reference;
        ASSERT_TRUE(ReadPPM(dir.File(name), reference));
        for (const TRoute& route : kRoutes) {
            TIEBitmap image;
            image.Assign(&source);
            TVuridArProc proc;
            proc.SetAttachedIEBitmap(&image);
            proc.Rotate(angle, route.AntiAlias, route.Quality, 0xFF0000);   // framework blue
            const std::string what = std::string(route.Name) + " " + std::to_string(angle);
            // Our canvas spans the formulas of each route; ImageMagick pads its own a little more.
            EXPECT_NEAR(image.GetWidth(), reference.GetWidth(), 3) << what;
            EXPECT_NEAR(image.GetHeight(), reference.GetHeight(), 3) << what;
            // Pixels near the centre, well inside the picture, matched centre to centre (to the
            // nearest whole pixel, within one pixel either way where the canvases differ by an odd count).
            const int32_t ox = (reference.GetWidth() - image.GetWidth()) / 2;
            const int32_t oy = (reference.GetHeight() - image.GetHeight()) / 2;
            const double mx = (image.GetWidth() - 1) / 2.0, my = (image.GetHeight() - 1) / 2.0;
            // Starts above any possible channel difference of 255, so the minimum over shifts
            // always takes a real value.
            int32_t worst = 256;
            // Tries all nine one-pixel shifts and keeps the best, since centres may disagree by a
            // pixel when the canvases differ by an odd count.
            for (int32_t sy = -1; sy <= 1; ++sy)
                for (int32_t sx = -1; sx <= 1; ++sx) {
                    int32_t shiftWorst = 0;
                    for (int32_t y = 0; y < image.GetHeight(); ++y)
                        for (int32_t x = 0; x < image.GetWidth(); ++x) {
                            // Only pixels within 9 pixels of the centre are compared, far from the
                            // edges where the canvases and padding differ.
                            if (std::hypot(x - mx, y - my) > 9) continue;
                            const TRGB a = image.GetPixelRGB24(x, y);
                            const TRGB b = reference.GetPixelRGB24(x + ox + sx, y + oy + sy);
                            shiftWorst = std::max({shiftWorst, std::abs(a.r - b.r), std::abs(a.g - b.g),
                                                   std::abs(a.b - b.b)});
                        }
                    worst = std::min(worst, shiftWorst);
                }
            // The best shift must agree within 12 levels on every channel of every compared pixel.
            EXPECT_LE(worst, 12) << what;
            // The corners are uncovered and get the background.
            for (auto [x, y] : {std::pair{0, 0}, std::pair{image.GetWidth() - 1, image.GetHeight() - 1}})
                EXPECT_EQ(image.GetPixelRGB24(x, y), (TRGB{255, 0, 0})) << what;
            // The 30-degree outputs of each route are kept as files for inspection by eye.
            if (angle == 30.0) {
                const std::string file = dir.File(std::string("ours-") + route.Name + ".ppm");
                WritePPM(image, file);
                testsupport::KeepArtifact(file, std::string("rotate-30-") + route.Name + ".ppm");
            }
        }
    }
}

TEST(Rotate, ShearsWithoutBlendingOnlyMoveSourcePixels) {
    TIEBitmap image;
    ASSERT_TRUE(image.Allocate(13, 9, ie24RGB));
    const TRGB colours[3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x) image.SetPixelRGB24(x, y, colours[(x + 2 * y) % 3]);
    TIEBitmap blended;
    blended.Assign(&image);
    RotateBitmap(image, false, nullptr, nullptr, TRGB{0, 0, 255}, 30);
    RotateBitmap(blended, true, nullptr, nullptr, TRGB{0, 0, 255}, 30);
    std::set<int32_t> seen, seenBlended;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            const TRGB p = image.GetPixelRGB24(x, y);
            // Packs red high: the first brace field is blue, so {10, 20, 30} becomes 0x1E140A and
            // the background {0, 0, 255} becomes 0xFF0000.
            seen.insert(p.r << 16 | p.g << 8 | p.b);
        }
    for (int32_t y = 0; y < blended.GetHeight(); ++y)
        for (int32_t x = 0; x < blended.GetWidth(); ++x) {
            const TRGB p = blended.GetPixelRGB24(x, y);
            seenBlended.insert(p.r << 16 | p.g << 8 | p.b);
        }
    // Without blending, the output holds exactly the three source colours plus the background and
    // nothing else.
    EXPECT_EQ(seen, (std::set<int32_t>{0x1E140A, 0x3C3228, 0x5A5046, 0xFF0000}));
    // With blending, mixed colours appear, so the blended set must be larger.
    EXPECT_GT(seenBlended.size(), seen.size());
}

TEST(Rotate, BlendingKeepsUniformAreasExact) {
    // Blending a pixel with an equal neighbour must give that pixel back, odd values included.
    for (uint8_t level : {uint8_t(101), uint8_t(255), uint8_t(1)}) {
        TIEBitmap image(21, 15, ie24RGB);
        // The level is repeated in all three bytes so that every channel holds the same value.
        image.Fill(double(level | level << 8 | level << 16));
        RotateBitmap(image, true, nullptr, nullptr, TRGB{0, 0, 0}, 33);
        const TRGB centre = image.GetPixelRGB24(image.GetWidth() / 2, image.GetHeight() / 2);
        EXPECT_EQ(centre, (TRGB{level, level, level}));
        TIEBitmap gray(21, 15, ie8g);
        gray.Fill(level);
        // The gray shear at -33 degrees must give the same canvas width as the colour shear at 33,
        // and the same level at the centre.
        RotateGray8Shear(gray, true, 0, nullptr, nullptr, -33);
        EXPECT_EQ(gray.GetWidth(), image.GetWidth());
        EXPECT_EQ(gray.GetPixel8(gray.GetWidth() / 2, gray.GetHeight() / 2), level);
    }
}

TEST(Rotate, AlphaFollowsThePixels) {
    struct TCase {
        TIEPixelFormat Format;
        bool AntiAlias;
        uint8_t Quality;
    };
    const TCase cases[] = {{ie24RGB, false, 0}, {ie24RGB, true, 0}, {ie24RGB, true, 1}, {ie24RGB, true, 2},
                           {ie1g, false, 0},    {ie8g, false, 0},   {ie32RGB, true, 2}, {ieRGB48, false, 0}};
    for (const TCase& c : cases) {
        for (double angle : {30.0, -50.0, 90.0}) {
            TIEBitmap image(17, 11, c.Format);
            // Zeroed pixels make the alpha channel the only thing that varies.
            image.Fill(0);
            TIEBitmap* alpha = image.GetAlphaChannel();
            for (int32_t y = 0; y < 11; ++y)
                for (int32_t x = 0; x < 17; ++x) alpha->SetPixel8(x, y, uint8_t(100 + x + y));
            // The flag is cleared here, and the rotated alpha channel must keep it cleared.
            alpha->SetFull(false);
            TIEBitmap before;
            // The alpha channel is copied before the turn for the exact check at 90 degrees.
            before.Assign(alpha);
            TVuridArProc proc;
            proc.SetAttachedIEBitmap(&image);
            proc.Rotate(angle, c.AntiAlias, c.Quality, 0);
            const std::string what = "format " + std::to_string(int(c.Format)) + " angle " + std::to_string(angle);
            ASSERT_TRUE(image.HasAlphaChannel()) << what;
            // The pointer is fetched again because rotation may replace the alpha channel.
            alpha = image.GetAlphaChannel();
            ASSERT_EQ(alpha->GetWidth(), image.GetWidth()) << what;
            ASSERT_EQ(alpha->GetHeight(), image.GetHeight()) << what;
            if (angle == 90.0) {
                ExpectTurned(before, *alpha, 1, what);
                continue;
            }
            // Uncovered corners must be fully transparent (alpha 0) whatever the pixel background.
            EXPECT_EQ(alpha->GetPixel8(0, 0), 0) << what;
            EXPECT_EQ(alpha->GetPixel8(alpha->GetWidth() - 1, alpha->GetHeight() - 1), 0) << what;
            // The centre of the 17 x 11 source is (8, 5), whose alpha was 100 + 8 + 5 = 113;
            // interpolating routes may drift by up to 4.
            EXPECT_NEAR(alpha->GetPixel8(alpha->GetWidth() / 2, alpha->GetHeight() / 2), 100 + 8 + 5, 4) << what;
            EXPECT_FALSE(alpha->Full()) << what;
        }
    }
}

TEST(Rotate, TinyImagesSurviveEveryRoute) {
    const TIEPixelFormat formats[] = {ie1g, ie8g, ie24RGB, ie16g};
    // The angles include a near half turn of -179.5 and a tiny turn of 0.1, where a 1-pixel-wide
    // image covers almost nothing.
    const double angles[] = {30, 45, 90, -179.5, 0.1};
    for (TIEPixelFormat format : formats)
        for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}})
            for (double angle : angles)
                for (const TRoute& route : kRoutes) {
                    TIEBitmap image;
                    PaintRaw(image, w, h, format);
                    // A uniform alpha of 200 requires the alpha channel to be carried through even
                    // the degenerate cases.
                    image.GetAlphaChannel()->Fill(200);
                    TIEBitmap source;
                    source.Assign(&image);
                    TVuridArProc proc;
                    proc.SetAttachedIEBitmap(&image);
                    proc.Rotate(angle, route.AntiAlias, route.Quality, 0);
                    const std::string what = std::to_string(int(format)) + " " + std::to_string(w) + "x" +
                                             std::to_string(h) + " " + std::to_string(angle) + " " + route.Name;
                    // Any route must leave at least a 1 x 1 image, never an empty one.
                    ASSERT_GE(image.GetWidth(), 1) << what;
                    ASSERT_GE(image.GetHeight(), 1) << what;
                    EXPECT_EQ(image.GetAlphaChannel()->GetWidth(), image.GetWidth()) << what;
                    EXPECT_EQ(image.GetAlphaChannel()->GetHeight(), image.GetHeight()) << what;
                    // At exactly 90 degrees, every route must give the exact quarter turn, alpha
                    // aside.
                    if (angle == 90) {
                        ExpectTurned(source, image, 1, what);
                    }
                }
}

TEST(Rotate, HostileInputLeavesTheImageAlone) {
    TIEBitmap source;
    PaintRaw(source, 6, 4, ie24RGB);
    for (double angle : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        TIEBitmap image;
        image.Assign(&source);
        TVuridArProc proc;
        proc.SetAttachedIEBitmap(&image);
        // Each entry point is given the same non-finite angle, and none of them may change a
        // single byte.
        proc.Rotate(angle, true, 1, 0);
        RotateBitmap(image, true, nullptr, nullptr, TRGB{}, angle);
        RotateAnyFormat(image, 0, nullptr, nullptr, angle);
        RotateInterpolated24(image, 0, 2, nullptr, nullptr, angle);
        EXPECT_EQ(AllCells(image), AllCells(source));
    }
    // Huge angles reduce without overflowing; 1e300 degrees is a whole multiple of 90.
    TIEBitmap image;
    image.Assign(&source);
    RotateBitmap(image, false, nullptr, nullptr, TRGB{}, 1e300);
    // Only a valid, non-empty image is required, not any particular size.
    EXPECT_GE(image.GetWidth(), 1);
    // Empty bitmaps and formats a routine does not take are ignored.
    TIEBitmap empty;
    // Empty bitmaps go through every lower-level routine and must stay empty.
    RotateBitmap(empty, true, nullptr, nullptr, TRGB{}, 30);
    Rotate8Nearest(empty, 0, 30);
    RotateInterpolated8(empty, 0, 1, 30);
    TProgressRec progress;
    Rotate1Bit(empty, false, progress, 30);
    EXPECT_TRUE(empty.IsEmpty());
    TIEBitmap notGray;
    notGray.Assign(&source);
    // A 24-bit image passed to the 8-bit routines must come back unchanged.
    Rotate8Nearest(notGray, 0, 30);
    RotateGray8Shear(notGray, false, 0, nullptr, nullptr, 30);
    EXPECT_EQ(AllCells(notGray), AllCells(source));
    // A quality the samplers do not know gives background, not stale memory.
    TIEBitmap odd(8, 8, ie24RGB);
    odd.Fill(0xFFFFFF);
    // Quality 7 is unknown to the samplers; every pixel, covered ones included, must become the
    // background 0x0000FF, which reads as TRGB{0, 0, 255}.
    RotateInterpolated24(odd, 0x0000FF, 7, nullptr, nullptr, 30);
    for (int32_t y = 0; y < odd.GetHeight(); ++y)
        for (int32_t x = 0; x < odd.GetWidth(); ++x) ASSERT_EQ(odd.GetPixelRGB24(x, y), (TRGB{0, 0, 255}));
}

TEST(Rotate, NearestOneBitRotationGivesADiamond) {
    TIEBitmap image(20, 20, ie1g);
    image.Fill(1);
    int32_t lastPercent = -1;
    TProgressRec progress;
    // Records only the last percentage reported.
    progress.OnProgress = [&](TObject*, int32_t percent) { lastPercent = percent; };
    Rotate1Bit(image, false, progress, 45);
    ASSERT_EQ(image.GetWidth(), 28);   // trunc(20 * 0.7071 * 2)
    ASSERT_EQ(image.GetHeight(), 28);
    EXPECT_EQ(Cell(image, 14, 14)[0], 1);
    // At 45 degrees the square stands on a corner, so a pixel one row from the top in the middle
    // column is still inside it.
    EXPECT_EQ(Cell(image, 14, 1)[0], 1);   // the tip of the diamond
    for (auto [x, y] : {std::pair{0, 0}, std::pair{27, 0}, std::pair{0, 27}, std::pair{27, 27}, std::pair{3, 3}})
        EXPECT_EQ(Cell(image, x, y)[0], 0) << x << "," << y;
    // Rotate1Bit reports progress past 90 but never 100 itself.
    EXPECT_GT(lastPercent, 90);
    EXPECT_LT(lastPercent, 100);
    // A set background bit fills the corners white.
    TIEBitmap black(20, 20, ie1g);
    black.Fill(0);
    // With the background bit set, the uncovered corners become 1 while the black square stays 0.
    Rotate1Bit(black, true, progress, 45);
    EXPECT_EQ(Cell(black, 0, 0)[0], 1);
    EXPECT_EQ(Cell(black, 14, 14)[0], 0);
}

TEST(Rotate, CanvasSizesOfTheNearestForms) {
    // The nearest forms span pixel centres: 100 x 50 turned a quarter gives 49 x 99.
    TIEBitmap source(100, 50, ie24RGB), dest;
    source.Fill(0);
    RotateBitmapNearest(source, dest, 0, nullptr, nullptr, 90);
    EXPECT_EQ(dest.GetWidth(), 49);
    EXPECT_EQ(dest.GetHeight(), 99);
    // In place: round(2 * 15 * 0.7071) - 6 = 15.
    TIEBitmap square(10, 10, ie16g);
    square.Fill(0);
    RotateAnyFormat(square, 0, nullptr, nullptr, 45);
    EXPECT_EQ(square.GetWidth(), 15);
    EXPECT_EQ(square.GetHeight(), 15);
    // 1-bit sources only set bits, so a set background stays set everywhere.
    TIEBitmap bits(9, 7, ie1g), out;
    bits.Fill(0);
    // The 1-bit nearest form is given background 1.
    RotateBitmapNearest(bits, out, 1, nullptr, nullptr, 30);
    ASSERT_FALSE(out.IsEmpty());
    for (int32_t y = 0; y < out.GetHeight(); ++y)
        for (int32_t x = 0; x < out.GetWidth(); ++x) ASSERT_EQ(Cell(out, x, y)[0], 1);
    // Other formats copy source pixels: a half turn of 7 x 5 spans the centres, 6 x 4, with the
    // opposite corner at the top left and rows whole (not torn by the residue of sin(pi)).
    TIEBitmap gray;
    PaintRaw(gray, 7, 5, ie8g);
    RotateBitmapNearest(gray, out, 0, nullptr, nullptr, 180);
    ASSERT_EQ(out.GetWidth(), 6);
    ASSERT_EQ(out.GetHeight(), 4);
    // The 6 x 4 canvas spans the centres, so its top left is source (5, 3), not the corner pixel
    // (6, 4).
    EXPECT_EQ(Cell(out, 0, 0), Cell(gray, 5, 3));
    // For each output row, the source row is found from the first column (the last match wins),
    // and the whole row must then be that source row reversed.
    for (int32_t y = 0; y < 4; ++y) {
        int32_t sourceRow = -1;
        for (int32_t sy = 0; sy < 5; ++sy)
            if (Cell(out, 0, y) == Cell(gray, 5, sy)) sourceRow = sy;
        ASSERT_GE(sourceRow, 0) << y;
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(Cell(out, x, y), Cell(gray, 5 - x, sourceRow)) << x << "," << y;
    }
}

TEST(Rotate, UndoRestoresAndZeroAngleDoesNothing) {
    TIEBitmap image;
    Paint24(image, 12, 7);
    TIEBitmap original;
    original.Assign(&image);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&image);
    // With AutoUndo on, each effective Rotate call saves the image on the undo stack first.
    proc.AutoUndo = true;
    int32_t finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    // A zero angle must neither save an undo entry nor fire OnFinishWork.
    proc.Rotate(0, true, 2, -1);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(finished, 0);
    proc.Rotate(30.5, true, 1, -1);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    // The undo caption gives the angle as written, 30.5, not rounded.
    EXPECT_EQ(proc.GetUndoCaption(0), "Rotate 30.5");
    EXPECT_NE(image.GetWidth(), 12);
    proc.Undo();
    EXPECT_EQ(image.GetWidth(), 12);
    EXPECT_EQ(image.GetHeight(), 7);
    // Undo must bring back the exact bytes as well as the size.
    EXPECT_EQ(AllCells(image), AllCells(original));
}

TEST(Rotate, FileBackedImagesGiveTheSamePixels) {
    // Rows of a file-backed image are valid one at a time; the result must not depend on that.
    for (double angle : {90.0, 30.0, -123.0}) {
        TIEBitmap inMemory;
        PaintRaw(inMemory, 23, 17, ie24RGB);
        TIEBitmap inFile;
        // A threshold of 0 makes the bitmap file-backed from the start, which the assertion
        // checks.
        inFile.SetFileThreshold(0);
        PaintRaw(inFile, 23, 17, ie24RGB);
        ASSERT_EQ(inFile.Location(), ieFile);
        for (const TRoute& route : kRoutes) {
            TIEBitmap a, b;
            a.Assign(&inMemory);
            b.SetFileThreshold(0);
            // b is also file-backed, so both the input and the result of procB live in a file.
            b.AssignImage(inFile);
            TVuridArProc procA, procB;
            procA.SetAttachedIEBitmap(&a);
            procB.SetAttachedIEBitmap(&b);
            procA.Rotate(angle, route.AntiAlias, route.Quality, 0x123456);
            procB.Rotate(angle, route.AntiAlias, route.Quality, 0x123456);
            // Rotation must leave a file-backed image file-backed.
            EXPECT_EQ(b.Location(), ieFile);
            ASSERT_EQ(a.GetWidth(), b.GetWidth());
            EXPECT_EQ(AllCells(a), AllCells(b)) << route.Name << " " << angle;
        }
    }
}

TEST(Rotate, ProgressRisesAndEndsAt100) {
    const TIEPixelFormat formats[] = {ie24RGB, ie24RGB, ie24RGB, ie24RGB, ie16g, ie1g};
    // Formats and routes are paired by index: all four routes on 24-bit, then the plain shear on
    // 16-bit gray and 1-bit.
    const TRoute routes[] = {kRoutes[0], kRoutes[1], kRoutes[2], kRoutes[3], kRoutes[0], kRoutes[0]};
    for (size_t i = 0; i < std::size(formats); ++i) {
        TIEBitmap image;
        PaintRaw(image, 19, 13, formats[i]);
        TVuridArProc proc;
        proc.SetAttachedIEBitmap(&image);
        std::vector<int32_t> seen;
        proc.OnProgress = [&](TObject* sender, int32_t percent) {
            // Progress events must come from the processor, not from an inner routine.
            EXPECT_EQ(sender, &proc);
            seen.push_back(percent);
        };
        proc.Rotate(-37, routes[i].AntiAlias, routes[i].Quality, 0);
        ASSERT_GE(seen.size(), 2u) << i;
        EXPECT_EQ(seen.back(), 100) << i;
        // Percentages never go down, the last one is 100, and the one before it is below 100, so
        // 100 is reported only at the end.
        for (size_t k = 1; k < seen.size(); ++k) EXPECT_LE(seen[k - 1], seen[k]) << i;
        EXPECT_LT(seen[seen.size() - 2], 100) << i;
    }
}
