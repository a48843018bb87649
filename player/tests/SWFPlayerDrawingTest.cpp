// The drawing methods of MovieClip as scripts use them: gradient fills and gradient lines in each
// matrix form, spread mode, interpolation and focal point, bitmap fills, and the caps, joins and
// scale modes of lineStyle. Expected pixels come from the geometry the methods document: a
// gradient's colour at a pixel's middle, a stroke's outline against the pixel's middle.
#include <gtest/gtest.h>

#include <cstdlib>

#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

const TPixel kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

struct TProbe {
    int X, Y;
    TPixel Expected;
};

struct TDrawingCase {
    const char* Name;
    const char* Script;
    std::vector<TProbe> Probes;
};

// Every channel within Tolerance.
bool Close(const TPixel& A, const TPixel& B, int Tolerance) {
    return std::abs(A.R - B.R) <= Tolerance && std::abs(A.G - B.G) <= Tolerance && std::abs(A.B - B.B) <= Tolerance;
}

// Runs each case's script in the first frame of a 100 x 100 SWF 8 movie and compares the probed
// pixels of the rendered frame.
void CheckDrawing(const std::vector<TDrawingCase>& Cases, int Tolerance) {
    for (const TDrawingCase& c : Cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = ScriptPlayer(dir, std::string("drawing-") + c.Name, 8, c.Script, traced, 100, 100);
        auto bitmap = RenderFrame(*player, 100, 100, dir, std::string("drawing-") + c.Name);
        for (const TProbe& probe : c.Probes)
            EXPECT_PRED3(Close, PixelAt(*bitmap, probe.X, probe.Y), probe.Expected, Tolerance)
                << c.Name << " at " << probe.X << ", " << probe.Y;
    }
}

// A rectangle of the fill set before it, 0..100 wide, 0..20 high.
#define RECT "moveTo(0, 0); lineTo(100, 0); lineTo(100, 20); lineTo(0, 20); endFill();"
#define RED_BLUE "[0xFF0000, 0x0000FF], [100, 100], [0, 255]"

}  // namespace

TEST(SWFPlayerDrawing, GradientMatrixFormsPlaceTheGradientSquare) {
    // Red at the left edge to blue at the right: pixel x's middle is (x + 0.5) / 100 of the way.
    const std::vector<TProbe> redToBlue = {{0, 10, {254, 0, 1}}, {25, 10, {190, 0, 65}}, {74, 10, {64, 0, 191}},
                                           {99, 10, {1, 0, 254}}};
    CheckDrawing({{"box", "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});" RECT,
                   redToBlue},
                  {"createGradientBox",
                   "m = new flash.geom.Matrix(); m.createGradientBox(100, 20, 0, 0, 0);"
                   "beginGradientFill('linear', " RED_BLUE ", m);" RECT,
                   redToBlue},
                  {"3x3", "beginGradientFill('linear', " RED_BLUE ", {a: 100, b: 0, c: 0, d: 0, e: 100, f: 0, g: 50, h: 10, i: 1});" RECT,
                   redToBlue},
                  // A box that leaves out r is not turned.
                  {"box without r", "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 20});" RECT,
                   redToBlue},
                  // Turned a quarter: red at the top of a 100 x 100 square, blue at its bottom.
                  {"box turned",
                   "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 100, r: Math.PI / 2});"
                   "moveTo(0, 0); lineTo(100, 0); lineTo(100, 100); lineTo(0, 100); endFill();",
                   {{50, 0, {254, 0, 1}}, {50, 99, {1, 0, 254}}, {0, 25, {190, 0, 65}}}}},
                 3);
}

TEST(SWFPlayerDrawing, GradientSquaresFlattenedToALineDrawAsTheSquaresThatFlattenTowardsIt) {
    // A box of no height: a linear gradient's colour follows its x axis alone, so it is the
    // gradient of any box of that width (red to blue across the rectangle); a radial gradient's
    // circle has become a line, and every point off it lies past the gradient's end (blue). A
    // linear gradient whose x axis is gone runs its whole way at the line of its y axis.
    const std::vector<TProbe> redToBlue = {{0, 10, {254, 0, 1}}, {25, 10, {190, 0, 65}}, {74, 10, {64, 0, 191}},
                                           {99, 10, {1, 0, 254}}};
    CheckDrawing({{"flat linear", "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 0, r: 0});" RECT,
                   redToBlue},
                  {"flat linear matrix",
                   "beginGradientFill('linear', " RED_BLUE ", new flash.geom.Matrix(100 / 1638.4, 0, 0, 0, 50, 10));" RECT,
                   redToBlue},
                  {"flat radial", "beginGradientFill('radial', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 0, r: 0});" RECT,
                   {{10, 5, kBlue}, {50, 15, kBlue}, {90, 5, kBlue}}},
                  // A box of no width: the whole gradient lies on the upright line x = 50, red
                  // before it and blue past it, the pixel whose middle is half a pixel past it
                  // blue already. With its y axis turned a quarter (pointing left) the line lies
                  // across at y = 50 and the gradient runs downwards; a matrix of zeros draws as
                  // a box of no size.
                  {"no width linear", "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 50, y: 0, w: 0, h: 20, r: 0});" RECT,
                   {{0, 10, kRed}, {49, 10, kRed}, {50, 10, kBlue}, {99, 10, kBlue}}},
                  {"no x axis turned",
                   "beginGradientFill('linear', " RED_BLUE ", new flash.geom.Matrix(0, 0, -0.05, 0, 50, 50));"
                   "moveTo(0, 0); lineTo(100, 0); lineTo(100, 100); lineTo(0, 100); endFill();",
                   {{50, 0, kRed}, {20, 49, kRed}, {20, 50, kBlue}, {80, 99, kBlue}}},
                  {"point linear", "beginGradientFill('linear', " RED_BLUE ", new flash.geom.Matrix(0, 0, 0, 0, 30, 10));" RECT,
                   {{29, 5, kRed}, {30, 15, kBlue}}},
                  {"point radial",
                   "beginGradientFill('radial', " RED_BLUE ", new flash.geom.Matrix(0, 0, 0, 0, 50, 10), 'reflect');" RECT,
                   {{10, 5, kBlue}, {50, 15, kBlue}}}},
                 3);
}

TEST(SWFPlayerDrawing, GradientSpreadInterpolationAlphaAndColourCount) {
    // A box half the rectangle's width: past its right end at x = 62.5 the gradient is 1.25 of
    // the way, which pad holds at the end, reflect runs back to 0.75 and repeat starts again at
    // 0.25. Pixel 99 takes the colour at its left edge, 1.98 of the way: reflect runs back to 0.02.
    const char* half = "{matrixType: 'box', x: 0, y: 0, w: 50, h: 20, r: 0}";
    const std::string pad = std::string("beginGradientFill('linear', " RED_BLUE ", ") + half + ", 'pad');" RECT;
    const std::string reflect = std::string("beginGradientFill('linear', " RED_BLUE ", ") + half + ", 'reflect');" RECT;
    const std::string repeat = std::string("beginGradientFill('linear', " RED_BLUE ", ") + half + ", 'repeat');" RECT;
    CheckDrawing({{"pad", pad.c_str(), {{62, 10, kBlue}, {99, 10, kBlue}}},
                  {"reflect", reflect.c_str(), {{62, 10, {64, 0, 191}}, {99, 10, {250, 0, 5}}}},
                  {"repeat", repeat.c_str(), {{62, 10, {191, 0, 64}}}},
                  // Halfway in linear light: 0.5 of full intensity is 188 in sRGB, not 128.
                  {"linearRGB",
                   "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0}, 'pad', 'linearRGB');" RECT,
                   {{49, 10, {188, 0, 188}}}},
                  // A record's own colour goes through linear light too: sRGB 20 is 1.78 / 255 of
                  // linear light, kept as 1 / 255, shown as 13; 25 (2.48 / 255) as 2 / 255, 22.
                  {"linearRGB-one-colour",
                   "beginGradientFill('linear', [0x141419, 0x141419], [100, 100], [0, 255], {matrixType: 'box', x: 0, y: 0,"
                   " w: 100, h: 20, r: 0}, 'pad', 'linearRGB');" RECT,
                   {{5, 10, {13, 13, 22}}, {95, 10, {13, 13, 22}}}},
                  // Blue at alpha 80 in linear-RGB mode: premultiplied (204) it is 0.604 of linear
                  // light, over its alpha 0.755, back in sRGB 225, premultiplied 180, over white
                  // 180 + 51 (the original's frames show 231 for such a blue, where RGB mode gives 255).
                  {"linearRGB-alpha",
                   "beginGradientFill('linear', [0x0000FF, 0x0000FF], [80, 80], [0, 255], {matrixType: 'box', x: 0, y: 0,"
                   " w: 100, h: 20, r: 0}, 'pad', 'linearRGB');" RECT,
                   {{50, 10, {51, 51, 231}}}},
                  {"RGB",
                   "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0}, 'pad', 'RGB');" RECT,
                   {{49, 10, {129, 0, 126}}}},
                  // Alpha 50 over the white stage.
                  {"alpha",
                   "beginGradientFill('linear', [0x0000FF, 0x0000FF], [50, 50], [0, 255], {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});" RECT,
                   {{50, 10, {127, 127, 255}}}},
                  // Fifteen colours: the fifteenth, blue, ends the gradient.
                  {"fifteen colours",
                   "c = []; a = []; r = []; for (i = 0; i < 14; i++) { c.push(0xFF0000); a.push(100); r.push(i); }"
                   "c.push(0x0000FF); a.push(100); r.push(255);"
                   "beginGradientFill('linear', c, a, r, {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});" RECT,
                   {{99, 10, {1, 0, 254}}, {1, 10, kRed}}}},
                 3);
}

TEST(SWFPlayerDrawing, RadialGradientsAndTheirFocalPoint) {
    // A radial gradient on a 100 x 100 box: red at the middle, blue on the circle of radius 50,
    // drawn at low quality, where a pixel takes the colour at its middle. With the focal point at 0.5 the red point moves to x = 75 (pixel (75, 50)'s middle lies
    // 0.024 of the way from it to the circle), and the middle (50, 50) lies a third of the way
    // from it to the circle's left end at x = 0.
    const char* square = "moveTo(0, 0); lineTo(100, 0); lineTo(100, 100); lineTo(0, 100); endFill();";
    const std::string centred = std::string("_quality = 'LOW'; beginGradientFill('radial', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 100, r: 0});") + square;
    const std::string focal = std::string("_quality = 'LOW'; beginGradientFill('radial', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 100, r: 0}, 'pad', 'RGB', 0.5);") + square;
    CheckDrawing({{"radial", centred.c_str(), {{50, 50, kRed}, {75, 50, {128, 0, 127}}, {2, 2, kBlue}}},
                  {"focal", focal.c_str(), {{75, 50, {249, 0, 6}}, {50, 50, {170, 0, 85}}, {2, 2, kBlue}}}},
                 4);
}

TEST(SWFPlayerDrawing, PaddedRadialGradientsTakeTheirEndColourOutsideTheirSquare) {
    // A 20 x 20 box with the focal point at the circle's edge (it draws at 0.98 of the radius),
    // in a 100 x 100 square: every point outside the box lies outside the circle, past the
    // gradient's end, so blue, on the line through the focal point as elsewhere.
    const char* square = "moveTo(0, 0); lineTo(100, 0); lineTo(100, 100); lineTo(0, 100); endFill();";
    const auto padded = [&](const char* Box, const char* Focal) {
        return std::string("beginGradientFill('radial', " RED_BLUE ", {matrixType: 'box', ") + Box + "}, 'pad', 'RGB', " +
               Focal + ");" + square;
    };
    const std::string right = padded("x: 40, y: 40, w: 20, h: 20, r: 0", "1");
    const std::string left = padded("x: 40, y: 40, w: 20, h: 20, r: 0", "-1");
    const std::string down = padded("x: 40, y: 40, w: 20, h: 20, r: Math.PI / 2", "1");
    CheckDrawing({{"focal-right", right.c_str(), {{61, 50, kBlue}, {80, 50, kBlue}, {99, 50, kBlue}, {38, 50, kBlue}}},
                  {"focal-left", left.c_str(), {{38, 50, kBlue}, {0, 50, kBlue}, {80, 50, kBlue}}},
                  {"focal-down", down.c_str(), {{50, 61, kBlue}, {50, 99, kBlue}, {50, 20, kBlue}}}},
                 0);
}

TEST(SWFPlayerDrawing, FocalPointsStopAt98HundredthsOfTheRadius) {
    // A reflected radial gradient whose circle (radius 100, centre (-50, 50)) reaches across the
    // stage, with the focal point near its right end: focal points of 0.9805 (251/256, the
    // nearest the focal point's 8.8 form comes above 0.98), 0.99 and 1 all draw as 0.98 would,
    // pixel for pixel, while 0.977 (250/256) still draws a frame of its own.
    const auto frame = [](const char* Name, const char* Focal) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string name = std::string("drawing-focal-") + Name;
        const std::string script = std::string("m = new flash.geom.Matrix(); m.createGradientBox(200, 200, 0, -150, -50);"
                                               "beginGradientFill('radial', [0x000000, 0xFF0000], [100, 100], [0, 255], m, 'reflect', 'RGB', ") +
                                   Focal + "); moveTo(0, 0); lineTo(100, 0); lineTo(100, 100); lineTo(0, 100); endFill();";
        auto player = ScriptPlayer(dir, name, 8, script, traced, 100, 100);
        auto bitmap = RenderFrame(*player, 100, 100, dir, name);
        std::vector<TPixel> pixels;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) pixels.push_back(PixelAt(*bitmap, x, y));
        return pixels;
    };
    const std::vector<TPixel> limit = frame("limit", "251 / 256");
    EXPECT_TRUE(limit == frame("0.99", "0.99"));
    EXPECT_TRUE(limit == frame("1", "1"));
    EXPECT_FALSE(limit == frame("below", "250 / 256"));
}

TEST(SWFPlayerDrawing, GradientColoursBlendTheTableEntriesEitherSide) {
    // A gradient 512 pixels wide, two pixels to each of its 256 entries. At high quality pixel x
    // takes the colour at its top left corner, x / 2 entries along; one that falls on the border
    // between two of the row's points takes the one before, as a point on the border between
    // two entries takes the lower: pixel x shows what lies at (x - 1/2) / 2 entries, between
    // the middles of entries x / 2 - 3/4 rounded down and up. At low quality it takes the
    // colour at its middle, (x + 1/2) / 2 entries along, which lies between the middles of
    // entries x / 2 - 1/4 rounded down and up.
    // Black to red, entry i holds red i (in linear-RGB mode linear level i): pixel 3 (at high
    // quality; 2 at low) lies three quarters of the way from entry 0 to 1, pixel 5 (4) from 1 to
    // 2 (linear 0.75 / 255 and 1.75 / 255 show as sRGB 10 and 20). Black and white at one ratio,
    // 128: entries up to 128 hold black, the next white, so pixels 258 and 259 (257 and 258) take
    // a quarter and three quarters of white; in linear-RGB mode in linear light (0.25 and 0.75
    // show as 137 and 225).
    struct TCase {
        const char* Name;
        const char* Gradient;
        bool Low;
        std::vector<std::pair<int, int>> Reds;   // pixel x, red
    };
    const TCase cases[] = {
        {"ramp-RGB", "[0x000000, 0xFF0000], [100, 100], [0, 255]", false, {{0, 0}, {3, 1}, {102, 50}, {511, 255}}},
        {"ramp-RGB-low", "[0x000000, 0xFF0000], [100, 100], [0, 255]", true, {{0, 0}, {2, 1}, {101, 50}, {511, 255}}},
        {"ramp-linearRGB", "[0x000000, 0xFF0000], [100, 100], [0, 255]", false, {{0, 0}, {3, 10}, {5, 20}, {511, 255}}},
        {"jump-RGB", "[0x000000, 0xFFFFFF], [100, 100], [128, 128]", false, {{257, 0}, {258, 64}, {259, 191}, {260, 255}}},
        {"jump-RGB-low", "[0x000000, 0xFFFFFF], [100, 100], [128, 128]", true, {{256, 0}, {257, 64}, {258, 191}, {259, 255}}},
        {"jump-linearRGB", "[0x000000, 0xFFFFFF], [100, 100], [128, 128]", false, {{257, 0}, {258, 137}, {259, 225}, {260, 255}}},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string name = std::string("drawing-table-") + c.Name;
        const bool linearRGB = std::string(c.Name).find("linearRGB") != std::string::npos;
        const std::string script = std::string(c.Low ? "_quality = 'LOW'; " : "") + "beginGradientFill('linear', " +
                                   c.Gradient + ", {matrixType: 'box', x: 0, y: 0, w: 512, h: 10, r: 0}, 'pad', '" +
                                   (linearRGB ? "linearRGB" : "RGB") +
                                   "'); moveTo(0, 0); lineTo(512, 0); lineTo(512, 10); lineTo(0, 10); endFill();";
        auto player = ScriptPlayer(dir, name, 8, script, traced, 512, 10);
        auto bitmap = RenderFrame(*player, 512, 10, dir, name);
        for (const auto& [x, red] : c.Reds) EXPECT_EQ(PixelAt(*bitmap, x, 5).R, red) << name << " at " << x;
    }
}

TEST(SWFPlayerDrawing, GradientMatricesAreHeldInFixedPoint) {
    // A radial gradient, reflected, on a 200-pixel box turned 45 degrees about (200, 200): its
    // matrix's a, b, c and d, 0.0863 (5656.85 / 65536), are held as 5656 / 65536, which draws
    // the circle 1.5 in 10,000 smaller than exact. Red at ratios to 50, blue past: the jump
    // lies 2 - 50.5 / 256 radii out, and pixel (20, 211)'s middle 1.79895 radii (1.79868 with
    // the exact matrix, all blue), 0.0316 of an entry inside it: red 8, blue 247; pixel
    // (20, 212)'s 1.79962, 0.202 inside: red 52, blue 203. At low quality, where a pixel takes
    // the colour at its middle.
    const char* script = "_quality = 'LOW'; beginGradientFill('radial', [0xFF0000, 0x0000FF], [100, 100], [50, 50], {matrixType: 'box', x: 100,"
                         " y: 100, w: 200, h: 200, r: Math.PI / 4}, 'reflect'); moveTo(10, 200); lineTo(30, 200); lineTo(30, 220);"
                         " lineTo(10, 220); endFill();";
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "drawing-gradient-fixed", 8, script, traced, 40, 230);
    auto bitmap = RenderFrame(*player, 40, 230, dir, "drawing-gradient-fixed");
    EXPECT_PRED3(Close, PixelAt(*bitmap, 20, 211), (TPixel{8, 0, 247}), 2);
    EXPECT_PRED3(Close, PixelAt(*bitmap, 20, 212), (TPixel{52, 0, 203}), 2);
}

TEST(SWFPlayerDrawing, RadialGradientsSpreadBeyondTheirCircle) {
    // Red at the middle of a 100 x 100 box to blue on its circle of radius 50, over a 200 x 100
    // stage: pixel (124, 50)'s middle lies 74.5 from the centre, 1.49 of the radius, which
    // reflect takes back to 0.51 (entry 130) and repeat on to 0.49 (entry 125); pad keeps blue.
    // Pixel (50, 50)'s middle lies 0.014 of the radius out: entry 3, at low quality, where a
    // pixel takes the colour at its middle. At high quality it takes the colour at its top left
    // corner, the centre: red.
    const char* wide = "moveTo(0, 0); lineTo(200, 0); lineTo(200, 100); lineTo(0, 100); endFill();";
    struct TCase {
        const char* Spread;
        TPixel Expected;
    };
    const TCase cases[] = {{"pad", kBlue}, {"reflect", {125, 0, 130}}, {"repeat", {130, 0, 125}}};
    for (const TCase& c : cases) {
        for (const bool low : {true, false}) {
            testsupport::TempDir dir;
            std::string traced;
            const std::string name = std::string("drawing-spread-") + c.Spread + (low ? "-low" : "-high");
            const std::string script = std::string(low ? "_quality = 'LOW'; " : "") +
                                       "beginGradientFill('radial', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 100, r: 0}, '" +
                                       c.Spread + "');" + wide;
            auto player = ScriptPlayer(dir, name, 8, script, traced, 200, 100);
            auto bitmap = RenderFrame(*player, 200, 100, dir, name);
            if (low) {
                EXPECT_PRED3(Close, PixelAt(*bitmap, 124, 50), c.Expected, 1) << name;
            }
            const TPixel middle = low ? TPixel{252, 0, 3} : kRed;
            EXPECT_PRED3(Close, PixelAt(*bitmap, 50, 50), middle, 1) << name;
        }
    }
}

TEST(SWFPlayerDrawing, LineGradientStyleStrokesTheLineSetBefore) {
    CheckDrawing({{"gradient line",
                   "lineStyle(10, 0x000000); lineGradientStyle('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});"
                   "moveTo(0, 10); lineTo(100, 10);",
                   {{25, 10, {190, 0, 65}}, {74, 10, {64, 0, 191}}, {50, 30, kWhite}}},
                  // Without a line style there is nothing for the gradient to stroke.
                  {"no line",
                   "lineGradientStyle('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});"
                   "moveTo(0, 10); lineTo(100, 10);",
                   {{25, 10, kWhite}}}},
                 3);
}

TEST(SWFPlayerDrawing, LineStyleCapsJoinsAndScaleModes) {
    // A 10-pixel line from (20, 20) to (80, 20). Pixel (17, 20) lies 2.5 before its start: inside
    // a round or square cap, outside no cap. Pixel (15, 15) lies outside the round cap (6.4 from
    // the end point) but inside the square one.
    const char* line = "moveTo(20, 20); lineTo(80, 20);";
    const std::string round = std::string("lineStyle(10, 0, 100, false, 'normal', 'round');") + line;
    const std::string none = std::string("lineStyle(10, 0, 100, false, 'normal', 'none');") + line;
    const std::string square = std::string("lineStyle(10, 0, 100, false, 'normal', 'square');") + line;
    // A right-angled corner at (60, 50): pixel (64, 45) lies in the miter's corner, outside the
    // bevel's cut and 6.4 from the corner, outside the round join.
    const char* corner = "moveTo(20, 50); lineTo(60, 50); lineTo(60, 90);";
    const std::string miter = std::string("lineStyle(10, 0, 100, false, 'normal', 'none', 'miter');") + corner;
    const std::string bevel = std::string("lineStyle(10, 0, 100, false, 'normal', 'none', 'bevel');") + corner;
    const std::string roundJoin = std::string("lineStyle(10, 0, 100, false, 'normal', 'none', 'round');") + corner;
    // A 2-pixel vertical line at x = 10 in a clip stretched 5 times across: "normal" stretches
    // it with the clip to 10 pixels (45..55 on the stage); "none" keeps it 2 (49..51).
    const std::string normal = "createEmptyMovieClip('c', 1); c._xscale = 500; c.lineStyle(2, 0, 100, false, 'normal'); c.moveTo(10, 0); c.lineTo(10, 100);";
    const std::string fixed = "createEmptyMovieClip('c', 1); c._xscale = 500; c.lineStyle(2, 0, 100, false, 'none'); c.moveTo(10, 0); c.lineTo(10, 100);";
    // Squeezed to a fifth across and stretched 5 times down, a 2-pixel line's upright parts
    // would be 0.4 pixels wide, between two samples of each row (20.3..20.7): widened to the
    // pixel every line keeps, one at x = 20.5 covers column 20 (20..21); its level parts stay
    // 10 pixels thick (45..55 down).
    const std::string thin = "createEmptyMovieClip('c', 1); c._xscale = 20; c._yscale = 500; c.lineStyle(2, 0, 100, false, 'normal'); c.moveTo(102.5, 0); c.lineTo(102.5, 10); c.moveTo(0, 10); c.lineTo(400, 10);";
    // "horizontal" keeps the width when the clip is stretched across only (2 pixels), "vertical"
    // scales it with the stretch across (10 pixels, 45..55).
    const std::string horizontal = "createEmptyMovieClip('c', 1); c._xscale = 500; c.lineStyle(2, 0, 100, false, 'horizontal'); c.moveTo(10, 0); c.lineTo(10, 100);";
    const std::string vertical = "createEmptyMovieClip('c', 1); c._xscale = 500; c.lineStyle(2, 0, 100, false, 'vertical'); c.moveTo(10, 0); c.lineTo(10, 100);";
    CheckDrawing({{"cap round", round.c_str(), {{17, 20, kBlack}, {15, 15, kWhite}}},
                  {"cap none", none.c_str(), {{17, 20, kWhite}, {20, 20, kBlack}}},
                  {"cap square", square.c_str(), {{17, 20, kBlack}, {15, 15, kBlack}}},
                  {"join miter", miter.c_str(), {{64, 45, kBlack}}},
                  {"join bevel", bevel.c_str(), {{64, 45, kWhite}, {61, 48, kBlack}}},
                  {"join round", roundJoin.c_str(), {{64, 45, kWhite}, {61, 48, kBlack}}},
                  {"scale normal", normal.c_str(), {{44, 50, kWhite}, {45, 50, kBlack}, {54, 50, kBlack}, {55, 50, kWhite}}},
                  {"scale normal thin", thin.c_str(),
                   {{19, 20, kWhite}, {20, 20, kBlack}, {21, 20, kWhite}, {60, 44, kWhite}, {60, 45, kBlack}, {60, 54, kBlack}, {60, 55, kWhite}}},
                  {"scale none", fixed.c_str(), {{46, 50, kWhite}, {50, 50, kBlack}, {53, 50, kWhite}}},
                  {"scale horizontal", horizontal.c_str(), {{46, 50, kWhite}, {50, 50, kBlack}, {53, 50, kWhite}}},
                  {"scale vertical", vertical.c_str(), {{45, 50, kBlack}, {54, 50, kBlack}, {44, 50, kWhite}, {55, 50, kWhite}}}},
                 0);
}

TEST(SWFPlayerDrawing, TheMiterLimitIsHowFarAMiterReachesPastTheCornerInLineWidths) {
    // 10-pixel lines with miter joins and a limit of 1: a miter may reach 10 pixels past the
    // corner. The right angle at (50, 50) opening downwards reaches 7.07 (to y = 42.9): pixel
    // (50, 44) lies in its point, above where a bevel would cut (y = 46.5). The 45-degree angle at
    // (50, 20) would reach 13.1 (to y = 6.9): past the limit, so pixel (50, 8) stays white,
    // while (50, 20) below the corner is covered.
    CheckDrawing({{"miter kept", "lineStyle(10, 0, 100, false, 'normal', 'none', 'miter', 1); moveTo(20, 80); lineTo(50, 50); lineTo(80, 80);",
                   {{50, 44, kBlack}, {50, 41, kWhite}}},
                  {"miter cut", "lineStyle(10, 0, 100, false, 'normal', 'none', 'miter', 1); moveTo(27, 75.43); lineTo(50, 20); lineTo(73, 75.43);",
                   {{50, 8, kWhite}, {50, 21, kBlack}}}},
                 0);
}

TEST(SWFPlayerDrawing, LinesOfFixedWidthAreDrawnFromWholePixels) {
    // Lines of scale mode "none" start and end on whole pixels: a 5-pixel level line at y = 20.25
    // lies at y = 20 and half covers rows 17 and 22 (at 20.25 it would cover a quarter of row 17
    // and three quarters of row 22). One a pixel wide or less covers a band a pixel thick across
    // its main direction: from (10, 10) to (90, 50) it covers two pixels' worth of each row it
    // crosses (a pen a pixel wide across the line would cover 2.24).
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "drawing-fixed-lines", 8,
                               "lineStyle(5, 0, 100, false, 'none'); moveTo(10, 20.25); lineTo(90, 20.25);"
                               "lineStyle(1, 0, 100, false, 'none'); moveTo(10, 40); lineTo(90, 80);",
                               traced, 100, 100);
    auto bitmap = RenderFrame(*player, 100, 100, dir, "drawing-fixed-lines");
    EXPECT_EQ(PixelAt(*bitmap, 50, 17), (TPixel{127, 127, 127}));
    EXPECT_EQ(PixelAt(*bitmap, 50, 20), kBlack);
    EXPECT_EQ(PixelAt(*bitmap, 50, 22), (TPixel{127, 127, 127}));
    for (const int y : {50, 60, 70}) {
        int ink = 0;
        for (int x = 0; x < 100; ++x) ink += 255 - PixelAt(*bitmap, x, y).R;
        EXPECT_NEAR(ink, 2 * 255, 4) << "row " << y;
    }
}

TEST(SWFPlayerDrawing, LinesOfFixedWidthTakeFourSamplesInDistinctRowsAndColumns) {
    // A pixel-wide line of scale mode "none" from (10, 10) to (30, 50): a band [c - 1/2, c + 1/2)
    // across it, c = 10 + (y - 10) / 2. A pixel's four samples lie at (1/8, 0), (3/8, 1/2),
    // (5/8, 3/4) and (7/8, 1/4). In row 20 the band holds the first three samples of pixel 15
    // (c = 15, 15.25, 15.375 take 15.125, 15.375, 15.625) and the last of pixel 14 (c = 15.125
    // takes 14.875); in row 21 all four of pixel 15. Two by two samples would cover pixels 14
    // and 15 of row 20 by half each.
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "drawing-fixed-samples", 8,
                               "lineStyle(1, 0, 100, false, 'none'); moveTo(10, 10); lineTo(30, 50);", traced, 60, 60);
    auto bitmap = RenderFrame(*player, 60, 60, dir, "drawing-fixed-samples");
    const struct {
        int X, Y;
        uint8_t Level;
    } probes[] = {{14, 20, 191}, {15, 20, 63}, {16, 20, 255}, {14, 21, 255}, {15, 21, 0}, {16, 21, 255}};
    for (const auto& probe : probes)
        EXPECT_EQ(PixelAt(*bitmap, probe.X, probe.Y), (TPixel{probe.Level, probe.Level, probe.Level}))
            << probe.X << ", " << probe.Y;
}

TEST(SWFPlayerDrawing, PixelHintingStrokesWholePixelsFromPixelCorners) {
    // lineStyle's fourth argument hints the stroke to full pixels: its width is rounded to whole
    // pixels and its points moved to the nearest pixel corner, whatever the width (the original
    // draws a 5-pixel hinted line through whole pixels centred on them). Lines take 2 x 2 samples
    // a pixel, at the middles of the half columns and the tops of the half rows, an edge on a
    // sample holding it when it is a top edge:
    // - 3 pixels at x = 10.3 go to 10 and reach from 8.5 to 11.5: half of columns 8 and 11;
    // - 2.6 pixels become 3, at 30.7 going to 31: half of columns 29 and 32;
    // - 2 pixels at 50.4 go to 50 and cover columns 49 and 50 whole;
    // - 2 pixels at y = 70.2 go to 70 and cover rows 69 and 70, nothing of 68 or 71;
    // - 1 pixel at y = 85.3 goes to 85 and takes the lower half of row 84, the upper of 85.
    constexpr TPixel kHalf{127, 127, 127};
    CheckDrawing({{"hinted",
                   "lineStyle(3, 0, 100, true); moveTo(10.3, 10); lineTo(10.3, 60);"
                   "lineStyle(2.6, 0, 100, true); moveTo(30.7, 10); lineTo(30.7, 60);"
                   "lineStyle(2, 0, 100, true); moveTo(50.4, 10); lineTo(50.4, 60);"
                   "lineStyle(2, 0, 100, true, 'normal', 'none'); moveTo(60, 70.2); lineTo(90, 70.2);"
                   "lineStyle(1, 0, 100, true, 'normal', 'none'); moveTo(60, 85.3); lineTo(90, 85.3);",
                   {{7, 50, kWhite}, {8, 50, kHalf}, {9, 50, kBlack}, {10, 50, kBlack}, {11, 50, kHalf}, {12, 50, kWhite},
                    {28, 50, kWhite}, {29, 50, kHalf}, {30, 50, kBlack}, {31, 50, kBlack}, {32, 50, kHalf}, {33, 50, kWhite},
                    {48, 50, kWhite}, {49, 50, kBlack}, {50, 50, kBlack}, {51, 50, kWhite},
                    {75, 68, kWhite}, {75, 69, kBlack}, {75, 70, kBlack}, {75, 71, kWhite},
                    {75, 83, kWhite}, {75, 84, kHalf}, {75, 85, kHalf}, {75, 86, kWhite}}}},
                 1);
    CheckDrawing({{"unhinted", "lineStyle(3, 0, 100, false); moveTo(10.1, 10); lineTo(10.1, 90);",
                   {{8, 50, {128, 128, 128}}, {10, 50, kBlack}, {11, 50, {128, 128, 128}}, {12, 50, kWhite}}}},
                 16);
}

TEST(SWFPlayerDrawing, MiterJoinsBeyondTheLimitAreCutOff) {
    // A miter join that reaches further beyond its corner than the limit factor times the line's
    // width is cut square to the join's middle line, a quarter of the width times the factor from
    // the corner; one within the limit is drawn whole. A 20-pixel line with a limit of 1:
    // - turning through 45 degrees at (50, 60) its miter would reach 26 pixels; the bevel lies 3.8
    //   along the middle line (-0.92, 0.38), the cut 5: every sample of pixel (45, 61) lies
    //   between 4.3 and 5.0 along it and is covered, those of (43, 62) lie beyond 7 and are not;
    // - turning through a right angle at (50, 50) its miter reaches 0.7 of the width: the corner
    //   of the square from (40, 40), beyond the bevel from (50, 40) to (40, 50), is covered.
    CheckDrawing({{"cut",
                   "lineStyle(20, 0, 100, false, 'normal', 'none', 'miter', 1);"
                   "moveTo(90, 60); lineTo(50, 60); lineTo(90, 20);",
                   {{45, 61, kBlack}, {43, 62, kWhite}, {60, 60, kBlack}}},
                  {"whole",
                   "lineStyle(20, 0, 100, false, 'normal', 'none', 'miter', 1);"
                   "moveTo(90, 50); lineTo(50, 50); lineTo(50, 90);",
                   {{41, 41, kBlack}, {44, 44, kBlack}, {39, 39, kWhite}}}},
                 1);
}

TEST(SWFPlayerDrawing, CurvesAndClear) {
    // curveTo from (0, 0) through the control point (100, 0) to (100, 100), closed along the
    // diagonal: at x = 70.5 the curve lies at y = 20.9, so (70, 22) is filled and (70, 19) is
    // not, nor (30, 40) below the diagonal. clear() takes away what was drawn and the line
    // style: the red rectangle goes, and the later lineTo draws nothing.
    CheckDrawing({{"curve", "beginFill(0x0000FF); moveTo(0, 0); curveTo(100, 0, 100, 100); lineTo(0, 0); endFill();",
                   {{70, 22, kBlue}, {70, 19, kWhite}, {30, 40, kWhite}, {90, 60, kBlue}}},
                  {"clear", "lineStyle(10, 0); beginFill(0xFF0000);" RECT "clear(); moveTo(20, 60); lineTo(80, 60);",
                   {{50, 10, kWhite}, {50, 60, kWhite}}}},
                 0);
}

TEST(SWFPlayerDrawing, EndFillStrokesTheEdgeThatClosesTheOutline) {
    // An open triangle (60, 20) -> (90, 80) -> (30, 80) with a 4-pixel black line: endFill closes
    // it back to (60, 20) with a stroked edge, whose middle (45, 50) turns black, and so do a
    // move to another point and the end of the drawing; without a fill there is no edge.
    const char* open = "moveTo(60, 20); lineTo(90, 80); lineTo(30, 80);";
    const std::string filled = std::string("lineStyle(4, 0); beginFill(0x00FF00);") + open + "endFill();";
    const std::string unfilled = std::string("lineStyle(4, 0);") + open;
    const std::string unended = std::string("lineStyle(4, 0); beginFill(0x00FF00);") + open;
    const std::string moved = std::string("lineStyle(4, 0); beginFill(0x00FF00);") + open + "moveTo(0, 0); endFill();";
    CheckDrawing({{"closed by endFill", filled.c_str(), {{45, 50, kBlack}, {60, 60, {0, 255, 0}}}},
                  {"no fill", unfilled.c_str(), {{45, 50, kWhite}}},
                  {"left open", unended.c_str(), {{45, 50, kBlack}, {60, 60, {0, 255, 0}}}},
                  {"closed by a move", moved.c_str(), {{45, 50, kBlack}, {60, 60, {0, 255, 0}}}}},
                 0);
}

TEST(SWFPlayerDrawing, BitmapFillsTileOrClampTheBitmap) {
    // A 2 x 2 bitmap, red with a blue pixel at (1, 0), unsmoothed.
    const std::string bitmap = "b = new flash.display.BitmapData(2, 2, false, 0xFF0000); b.setPixel(1, 0, 0x0000FF);";
    const char* square = "moveTo(0, 0); lineTo(8, 0); lineTo(8, 8); lineTo(0, 8); endFill();";
    const std::string tiled = bitmap + "beginBitmapFill(b);" + square;
    const std::string clamped = bitmap + "beginBitmapFill(b, undefined, false);" + square;
    const std::string scaled = bitmap + "m = new flash.geom.Matrix(); m.scale(2, 2); beginBitmapFill(b, m);" + square;
    CheckDrawing({{"tiled", tiled.c_str(), {{2, 0, kRed}, {3, 0, kBlue}, {5, 0, kBlue}, {5, 1, kRed}, {9, 0, kWhite}}},
                  {"clamped", clamped.c_str(), {{1, 0, kBlue}, {6, 0, kBlue}, {6, 5, kRed}}},
                  {"scaled", scaled.c_str(), {{1, 0, kRed}, {2, 0, kBlue}, {3, 0, kBlue}, {6, 0, kBlue}, {2, 2, kRed}}}},
                 0);
}

TEST(SWFPlayerDrawing, BitmapFillsSampleNearestOrSmoothedAsAsked) {
    // A 2 x 1 bitmap, red then blue, each pixel 20 wide on the stage, clamped. Unsmoothed, every
    // stage pixel takes the bitmap pixel it falls in (column 19 red, 20 blue); smoothed, colours
    // blend between the two pixels' centres (x 10 and 30: column 19's middle is 0.475 of the way)
    // and stay pure beyond them. Turned a quarter, the same holds along y.
    const std::string bitmap = "b = new flash.display.BitmapData(2, 1, false, 0xFF0000); b.setPixel(1, 0, 0x0000FF);"
                               "m = new flash.geom.Matrix(); m.scale(20, 20);";
    const char* wide = "moveTo(0, 0); lineTo(40, 0); lineTo(40, 20); lineTo(0, 20); endFill();";
    const char* turn = "m.rotate(Math.PI / 2); m.translate(20, 0);";
    const char* tall = "moveTo(0, 0); lineTo(20, 0); lineTo(20, 40); lineTo(0, 40); endFill();";
    const TPixel blend{134, 0, 121};
    const std::string nearest = bitmap + "beginBitmapFill(b, m, false, false);" + wide;
    const std::string smoothed = bitmap + "beginBitmapFill(b, m, false, true);" + wide;
    const std::string nearestTurned = bitmap + turn + "beginBitmapFill(b, m, false, false);" + tall;
    const std::string smoothedTurned = bitmap + turn + "beginBitmapFill(b, m, false, true);" + tall;
    CheckDrawing({{"nearest", nearest.c_str(), {{5, 10, kRed}, {19, 10, kRed}, {20, 10, kBlue}, {34, 10, kBlue}}},
                  {"smoothed", smoothed.c_str(), {{5, 10, kRed}, {19, 10, blend}, {20, 10, {121, 0, 134}}, {34, 10, kBlue}}},
                  {"nearest turned", nearestTurned.c_str(), {{10, 5, kRed}, {10, 19, kRed}, {10, 20, kBlue}, {10, 34, kBlue}}},
                  {"smoothed turned", smoothedTurned.c_str(),
                   {{10, 5, kRed}, {10, 19, blend}, {10, 20, {121, 0, 134}}, {10, 34, kBlue}}}},
                 8);
}

TEST(SWFPlayerDrawing, FillArgumentsThatNameNothingFillNothing) {
    // Each leaves the rectangle unfilled, but for a call without arguments, which keeps the fill
    // set before it.
    CheckDrawing({{"unknown type", "beginGradientFill('conic', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});" RECT, {{50, 10, kWhite}}},
                  {"empty arrays", "beginGradientFill('linear', [], [], [], {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});" RECT, {{50, 10, kWhite}}},
                  {"NaN matrix", "beginGradientFill('linear', " RED_BLUE ", {matrixType: 'box', x: 0, y: 0, w: 'wide', h: 20, r: 0});" RECT, {{50, 10, kWhite}}},
                  {"huge length", "c = new Object(); c.length = 1e9; c[0] = 0xFF0000; c[1] = 0x0000FF; beginGradientFill('linear', c, [100, 100], [0, 255], {matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0});" RECT, {{99, 10, kWhite}}},
                  {"no matrix", "beginGradientFill('linear', " RED_BLUE ");" RECT, {{50, 10, kWhite}}},
                  {"no arguments", "beginFill(0xFF0000); beginGradientFill();" RECT, {{50, 10, kRed}}},
                  {"no bitmap", "beginBitmapFill({});" RECT, {{50, 10, kWhite}}}},
                 0);
}

TEST(SWFPlayerDrawing, LineGradientArgumentsThatNameNothingKeepThePlainLine) {
    // A black line of 10 pixels along y = 10 with a red-to-blue gradient across the stage: a call
    // that names no gradient leaves the line black; ratios just inside -1 and 256 still make
    // one; a call without arguments keeps the gradient set before it.
    static const char* const kBox = "{matrixType: 'box', x: 0, y: 0, w: 100, h: 20, r: 0}";
    struct TRow {
        const char* Name;
        std::string Call;
        TPixel Left;   // at x = 5
    };
    const TPixel nearRed{241, 0, 14};   // 5.5 of 100 pixels along the gradient
    const std::string red_blue = "[0xFF0000, 0x0000FF], [100, 100], ";
    const TRow rows[] = {
        {"four arguments", "lineGradientStyle('linear', " + red_blue + "[0, 255]);", kBlack},
        {"nine arguments", "lineGradientStyle('linear', " + red_blue + "[0, 255], " + kBox + ", 'pad', 'RGB', 0, 'more');", kBlack},
        {"type in capitals", "lineGradientStyle('LINEAR', " + red_blue + "[0, 255], " + kBox + ");", kBlack},
        {"arrays of unequal length", "lineGradientStyle('linear', " + red_blue + "[255], " + kBox + ");", kBlack},
        {"ratio -1", "lineGradientStyle('linear', " + red_blue + "[-1, 255], " + kBox + ");", kBlack},
        {"ratio 256", "lineGradientStyle('linear', " + red_blue + "[0, 256], " + kBox + ");", kBlack},
        {"ratios just inside", "lineGradientStyle('linear', " + red_blue + "[-0.99, 255.9], " + kBox + ");", nearRed},
        {"eight arguments", "lineGradientStyle('linear', " + red_blue + "[0, 255], " + kBox + ", 'pad', 'RGB', 0);", nearRed},
        {"no arguments after a gradient", "lineGradientStyle('linear', " + red_blue + "[0, 255], " + kBox + "); lineGradientStyle();", nearRed},
    };
    std::vector<std::string> scripts;
    std::vector<TDrawingCase> cases;
    for (const TRow& row : rows) scripts.push_back("lineStyle(10, 0x000000); " + row.Call + " moveTo(0, 10); lineTo(100, 10);");
    for (size_t i = 0; i < std::size(rows); ++i) cases.push_back({rows[i].Name, scripts[i].c_str(), {{5, 10, rows[i].Left}}});
    CheckDrawing(cases, 3);
}

TEST(SWFPlayerDrawing, ToggleQualityTogglesBetweenHighAndLow) {
    // The ToggleQuality action (0x08) between readings of _quality: it turns anti-aliasing off
    // (HIGH and BEST become LOW) or on (LOW and MEDIUM, whose _highquality is 0, become HIGH).
    auto movie = NewMovie(20, 20);
    TFlashActionScript& actions = movie->GetFrameActions();
    const auto trace = [&](const char* Name) {
        actions.EmitPush({Name});
        actions.EmitGetVariable();
        actions.EmitByteCode("26");   // Trace
    };
    const auto set = [&](const char* Quality) {
        actions.EmitPush({"_quality", Quality});
        actions.EmitSetVariable();
    };
    trace("_quality");
    actions.EmitByteCode("08");
    trace("_quality");
    actions.EmitByteCode("08");
    trace("_quality");
    set("MEDIUM");
    trace("_highquality");
    actions.EmitByteCode("08");
    trace("_quality");
    set("BEST");
    actions.EmitByteCode("08");
    trace("_quality");
    movie->ShowFrame();
    EXPECT_EQ(MovieTraces(*movie, "toggle-quality"), "HIGH\nLOW\nHIGH\n0\nHIGH\nLOW\n");
}


// The box of a drawing holds the ends of its lines and curves (a move alone adds nothing), each as
// far out on every side as the line drawn through it is thick before SWF 8, and as half of that,
// the stroke's edge, from SWF 8 on; a hairline adds nothing more, nor does getRect count the lines.
TEST(SWFPlayerDrawing, TheBoxOfADrawingReachesAsFarAsItsLinesAreThick) {
#define DRAWN_BOX                                                                                            \
    "this.createEmptyMovieClip(\"d\", 1);\n"                                                                 \
    "function box(b) { return b.xMin + \",\" + b.yMin + \" \" + b.xMax + \",\" + b.yMax; }\n"                \
    "d.lineStyle(20); d.moveTo(100, 100); trace(box(d.getBounds(d))); d.lineTo(200, 200); trace(box(d.getBounds(d)));\n" \
    "d.lineStyle(0); d.moveTo(220, 180); d.lineTo(280, 180); trace(box(d.getBounds(d)));\n"                  \
    "d.moveTo(100, 200); d.lineStyle(5); d.lineTo(200, 250); trace(box(d.getBounds(d)));\n"                  \
    "d.lineStyle(10); d.lineTo(400, 200); trace(box(d.getBounds(d))); trace(d._width + \" \" + d._height);\n"
#define NO_BOX "6710886.35,6710886.35 6710886.35,6710886.35\n"
#define WHOLE_WIDTH NO_BOX "80,80 220,220\n80,80 280,220\n80,80 280,255\n80,80 410,260\n330 180\n"
#define HALF_WIDTH NO_BOX "90,90 210,210\n90,90 280,210\n90,90 280,252.5\n90,90 405,255\n315 165\n"
    static const TScriptTraceCase cases[] = {
        {"swf6", 6, DRAWN_BOX, WHOLE_WIDTH},
        {"swf7", 7, DRAWN_BOX, WHOLE_WIDTH},
        {"swf8", 8, DRAWN_BOX "trace(box(d.getRect(d)));", HALF_WIDTH "100,100 400,250\n"},
        {"swf10", 10, DRAWN_BOX, HALF_WIDTH},
    };
#undef DRAWN_BOX
#undef NO_BOX
#undef WHOLE_WIDTH
#undef HALF_WIDTH
    CheckScriptTraces(cases, std::size(cases), "drawing-box-", 40, 40);
}

// A drawing is one shape: under a turn its own box is turned as a box, corner by corner, so that
// _width and _height are what getBounds gives in the parent's space (at 45 degrees the two are
// equal), with the lines as thick as the version draws them into the box.
TEST(SWFPlayerDrawing, ATurnedDrawingMeasuresItsOwnBoxTurned) {
#define TURNED_LINE                                                                                   \
    "this.createEmptyMovieClip(\"d\", 1); d.lineStyle(10); d.moveTo(0, 0); d.lineTo(100, 0);"          \
    "d._rotation = 45; var b = d.getBounds(_root); trace(d._width + \" \" + d._height + \" \" + (b.xMax - b.xMin));" \
    "d._rotation = 90; trace(d._width + \" \" + d._height);"
    static const TScriptTraceCase cases[] = {
        // The box reaches 10 beyond the line's ends before SWF 8, 5 from it on.
        {"swf6", 6, TURNED_LINE, "99 99 99\n20 120\n"},
        {"swf8", 8, TURNED_LINE, "84.85 84.85 84.85\n10 110\n"},
    };
#undef TURNED_LINE
    CheckScriptTraces(cases, std::size(cases), "drawing-turned-box-", 40, 40);
}
