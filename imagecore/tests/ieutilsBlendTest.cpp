// Blend operations against their formulas worked out independently, per-channel independence
// and guarded divisions over every pair of channel values, and the edge rules of the operations.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "imagecore/ieutilsBlend.h"

namespace {

// Per-channel values are kept as int so the table can be written without casts; Make narrows them
// to bytes, and every entry stays within 0..255, so nothing wraps.
struct Channels {
    int r, g, b;
};

// Each channel goes through uint8_t(), which reduces modulo 256, so a table value above 255 would
// silently become a different colour rather than fail.
TRGB Make(Channels c) { return IEMakeRGB(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)); }

// One row of the formula table: the operation code, the source pixel, the destination pixel before
// the blend and the destination expected afterwards.
struct BlendCase {
    // Held as int and cast to uint8_t at the call; the table uses 0 through 38 and 255.
    int op;
    // Source is blended onto dest; expected is what dest must hold afterwards. The table's op 0
    // rows expect the source and its op 38 and 255 rows expect dest unchanged, which fixes those
    // two ends.
    Channels source, dest, expected;
};

// Expected results computed outside this code base from the formulas of each operation (the hue,
// saturation and lightness rows with a standard library's HLS conversion, halves to even).
const BlendCase kBlendCases[] = {
        {0, {200, 60, 255}, {100, 180, 0}, {200, 60, 255}},
        {0, {0, 128, 77}, {255, 128, 30}, {0, 128, 77}},
        {0, {30, 140, 250}, {90, 20, 200}, {30, 140, 250}},
        {1, {200, 60, 255}, {100, 180, 0}, {255, 240, 255}},
        {1, {0, 128, 77}, {255, 128, 30}, {255, 255, 107}},
        {1, {30, 140, 250}, {90, 20, 200}, {120, 160, 255}},
        {2, {200, 60, 255}, {100, 180, 0}, {100, 120, 255}},
        {2, {0, 128, 77}, {255, 128, 30}, {255, 0, 47}},
        {2, {30, 140, 250}, {90, 20, 200}, {60, 120, 50}},
        {3, {200, 60, 255}, {100, 180, 0}, {0, 3, 0}},
        {3, {0, 128, 77}, {255, 128, 30}, {255, 1, 0}},
        {3, {30, 140, 250}, {90, 20, 200}, {3, 0, 0}},
        {4, {200, 60, 255}, {100, 180, 0}, {78, 42, 0}},
        {4, {0, 128, 77}, {255, 128, 30}, {0, 64, 9}},
        {4, {30, 140, 250}, {90, 20, 200}, {10, 10, 195}},
        {5, {200, 60, 255}, {100, 180, 0}, {236, 188, 255}},
        {5, {0, 128, 77}, {255, 128, 30}, {255, 128, 95}},
        {5, {30, 140, 250}, {90, 20, 200}, {94, 156, 250}},
        {6, {200, 60, 255}, {100, 180, 0}, {64, 52, 0}},
        {6, {0, 128, 77}, {255, 128, 30}, {0, 128, 12}},
        {6, {30, 140, 250}, {90, 20, 200}, {26, 4, 200}},
        {7, {200, 60, 255}, {100, 180, 0}, {172, 136, 255}},
        {7, {0, 128, 77}, {255, 128, 30}, {255, 0, 83}},
        {7, {30, 140, 250}, {90, 20, 200}, {68, 152, 50}},
        {8, {200, 60, 255}, {100, 180, 0}, {200, 180, 255}},
        {8, {0, 128, 77}, {255, 128, 30}, {255, 128, 77}},
        {8, {30, 140, 250}, {90, 20, 200}, {90, 140, 250}},
        {9, {200, 60, 255}, {100, 180, 0}, {100, 60, 0}},
        {9, {0, 128, 77}, {255, 128, 30}, {0, 128, 30}},
        {9, {30, 140, 250}, {90, 20, 200}, {30, 20, 200}},
        {10, {200, 60, 255}, {100, 180, 0}, {150, 120, 127}},
        {10, {0, 128, 77}, {255, 128, 30}, {127, 128, 53}},
        {10, {30, 140, 250}, {90, 20, 200}, {60, 80, 225}},
        {11, {200, 60, 255}, {100, 180, 0}, {222, 198, 255}},
        {11, {0, 128, 77}, {255, 128, 30}, {255, 192, 99}},
        {11, {30, 140, 250}, {90, 20, 200}, {110, 150, 254}},
        {12, {200, 60, 255}, {100, 180, 0}, {210, 240, 255}},
        {12, {0, 128, 77}, {255, 128, 30}, {255, 254, 107}},
        {12, {30, 140, 250}, {90, 20, 200}, {120, 160, 60}},
        {13, {200, 60, 255}, {100, 180, 0}, {144, 156, 255}},
        {13, {0, 128, 77}, {255, 128, 30}, {255, 128, 89}},
        {13, {30, 140, 250}, {90, 20, 200}, {99, 139, 60}},
        {14, {200, 60, 255}, {100, 180, 0}, {156, 141, 0}},
        {14, {0, 128, 77}, {255, 128, 30}, {255, 129, 18}},
        {14, {30, 140, 250}, {90, 20, 200}, {21, 21, 253}},
        {15, {200, 60, 255}, {100, 180, 0}, {189, 84, 255}},
        {15, {0, 128, 77}, {255, 128, 30}, {0, 129, 18}},
        {15, {30, 140, 250}, {90, 20, 200}, {21, 44, 253}},
        {16, {200, 60, 255}, {100, 180, 0}, {133, 151, 0}},
        {16, {0, 128, 77}, {255, 128, 30}, {255, 128, 19}},
        {16, {30, 140, 250}, {90, 20, 200}, {45, 25, 224}},
        {17, {200, 60, 255}, {100, 180, 0}, {134, 151, 0}},
        {17, {0, 128, 77}, {255, 128, 30}, {254, 128, 19}},
        {17, {30, 140, 250}, {90, 20, 200}, {45, 20, 241}},
        {18, {200, 60, 255}, {100, 180, 0}, {255, 236, 255}},
        {18, {0, 128, 77}, {255, 128, 30}, {255, 255, 43}},
        {18, {30, 140, 250}, {90, 20, 200}, {102, 44, 255}},
        {19, {200, 60, 255}, {100, 180, 0}, {57, 0, 0}},
        {19, {0, 128, 77}, {255, 128, 30}, {0, 1, 0}},
        {19, {30, 140, 250}, {90, 20, 200}, {0, 0, 199}},
        {20, {200, 60, 255}, {100, 180, 0}, {255, 204, 255}},
        {20, {0, 128, 77}, {255, 128, 30}, {255, 255, 87}},
        {20, {30, 140, 250}, {90, 20, 200}, {46, 152, 255}},
        {21, {200, 60, 255}, {100, 180, 0}, {115, 0, 0}},
        {21, {0, 128, 77}, {255, 128, 30}, {0, 1, 0}},
        {21, {30, 140, 250}, {90, 20, 200}, {0, 0, 249}},
        {22, {200, 60, 255}, {100, 180, 0}, {185, 118, 255}},
        {22, {0, 128, 77}, {255, 128, 30}, {128, 128, 21}},
        {22, {30, 140, 250}, {90, 20, 200}, {51, 22, 252}},
        {23, {200, 60, 255}, {100, 180, 0}, {156, 102, 128}},
        {23, {0, 128, 77}, {255, 128, 30}, {255, 128, 43}},
        {23, {30, 140, 250}, {90, 20, 200}, {23, 76, 227}},
        {24, {200, 60, 255}, {100, 180, 0}, {181, 166, 255}},
        {24, {0, 128, 77}, {255, 128, 30}, {255, 129, 5}},
        {24, {30, 140, 250}, {90, 20, 200}, {36, 3, 255}},
        {25, {200, 60, 255}, {100, 180, 0}, {255, 48, 255}},
        {25, {0, 128, 77}, {255, 128, 30}, {255, 129, 26}},
        {25, {30, 140, 250}, {90, 20, 200}, {5, 83, 255}},
        {26, {200, 60, 255}, {100, 180, 0}, {135, 162, 0}},
        {26, {0, 128, 77}, {255, 128, 30}, {0, 129, 0}},
        {26, {30, 140, 250}, {90, 20, 200}, {0, 0, 243}},
        {27, {200, 60, 255}, {100, 180, 0}, {225, 44, 0}},
        {27, {0, 128, 77}, {255, 128, 30}, {0, 129, 0}},
        {27, {30, 140, 250}, {90, 20, 200}, {0, 0, 255}},
        {28, {200, 60, 255}, {100, 180, 0}, {44, 0, 0}},
        {28, {0, 128, 77}, {255, 128, 30}, {0, 0, 0}},
        {28, {30, 140, 250}, {90, 20, 200}, {0, 0, 194}},
        {29, {200, 60, 255}, {100, 180, 0}, {157, 120, 128}},
        {29, {0, 128, 77}, {255, 128, 30}, {128, 128, 31}},
        {29, {30, 140, 250}, {90, 20, 200}, {39, 76, 242}},
        {30, {200, 60, 255}, {100, 180, 0}, {244, 44, 254}},
        {30, {0, 128, 77}, {255, 128, 30}, {0, 128, 0}},
        {30, {30, 140, 250}, {90, 20, 200}, {0, 44, 255}},
        {31, {200, 60, 255}, {100, 180, 0}, {200, 180, 0}},
        {31, {0, 128, 77}, {255, 128, 30}, {0, 128, 30}},
        {31, {30, 140, 250}, {90, 20, 200}, {30, 20, 200}},
        {32, {200, 60, 255}, {100, 180, 0}, {100, 60, 0}},
        {32, {0, 128, 77}, {255, 128, 30}, {255, 128, 30}},
        {32, {30, 140, 250}, {90, 20, 200}, {90, 140, 200}},
        {33, {200, 60, 255}, {100, 180, 0}, {100, 180, 255}},
        {33, {0, 128, 77}, {255, 128, 30}, {255, 128, 77}},
        {33, {30, 140, 250}, {90, 20, 200}, {90, 20, 250}},
        {34, {200, 60, 255}, {100, 180, 0}, {129, 0, 180}},
        {34, {0, 128, 77}, {255, 128, 30}, {30, 255, 165}},
        {34, {30, 140, 250}, {90, 20, 200}, {20, 110, 200}},
        {35, {200, 60, 255}, {100, 180, 0}, {100, 180, 0}},
        {35, {0, 128, 77}, {255, 128, 30}, {255, 128, 30}},
        {35, {30, 140, 250}, {90, 20, 200}, {87, 5, 215}},
        {36, {200, 60, 255}, {100, 180, 0}, {129, 0, 180}},
        {36, {0, 128, 77}, {255, 128, 30}, {30, 255, 165}},
        {36, {30, 140, 250}, {90, 20, 200}, {5, 110, 215}},
        {37, {200, 60, 255}, {100, 180, 0}, {200, 60, 255}},
        {37, {0, 128, 77}, {255, 128, 30}, {0, 128, 77}},
        {37, {30, 140, 250}, {90, 20, 200}, {46, 140, 234}},
        {38, {200, 60, 255}, {100, 180, 0}, {100, 180, 0}},
        {38, {0, 128, 77}, {255, 128, 30}, {255, 128, 30}},
        {38, {30, 140, 250}, {90, 20, 200}, {90, 20, 200}},
        {255, {200, 60, 255}, {100, 180, 0}, {100, 180, 0}},
        {255, {0, 128, 77}, {255, 128, 30}, {255, 128, 30}},
        {255, {30, 140, 250}, {90, 20, 200}, {90, 20, 200}},
};

}  // namespace

// Every row is checked with EXPECT rather than ASSERT, so one run reports all mismatching
// operations instead of stopping at the first.
TEST(IEBlendPixel, EveryOperationMatchesItsFormula) {
    for (const BlendCase& c : kBlendCases) {
        TRGB dest = Make(c.dest);
        // The result is written into dest in place; the source is built from a temporary and only
        // read.
        IEBlendPixel(Make(c.source), dest, uint8_t(c.op));
        const TRGB expected = Make(c.expected);
        // Channels are printed through int() so they appear as numbers; the message gives the op,
        // the result and both inputs so a failing row can be found in the table.
        EXPECT_EQ(dest, expected) << "op " << c.op << ": got " << int(dest.r) << "," << int(dest.g) << ","
                                  << int(dest.b) << " for source " << c.source.r << "," << c.source.g << ","
                                  << c.source.b << " over " << c.dest.r << "," << c.dest.g << "," << c.dest.b;
    }
}

// Every channel operation over all 65536 pairs of values: the three channels agree (each works on
// its own channel only), and the sanitizers see any division by zero or overflow.
TEST(IEBlendPixel, ChannelOperationsAreDefinedForEveryPairAndIndependent) {
    // Only ops 1 to 30 are swept, since 31 to 33 move a single channel and 34 to 37 combine
    // channels, so the symmetry checked below would not hold for them. That is 30 × 65536 pairs,
    // each blended twice.
    for (int op = 1; op <= 30; ++op)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) {
                // Red and blue carry d while green carries 255 - d, so the three channels of one
                // call see different inputs unless an operation mixes them.
                TRGB dest = IEMakeRGB(uint8_t(d), uint8_t(255 - d), uint8_t(d));
                IEBlendPixel(IEMakeRGB(uint8_t(s), uint8_t(255 - s), uint8_t(s)), dest, uint8_t(op));
                // The mirror pixel puts d in green and 255 - d in red and blue. For s = 10 and d =
                // 200, dest is (200,55,200) and swapped is (55,200,55), and both green of the
                // second call and red of the first see source 10 over 200.
                TRGB swapped = IEMakeRGB(uint8_t(255 - d), uint8_t(d), uint8_t(255 - d));
                IEBlendPixel(IEMakeRGB(uint8_t(255 - s), uint8_t(s), uint8_t(255 - s)), swapped, uint8_t(op));
                // Red and blue received identical inputs, so any difference means one channel's
                // result depends on another channel. ASSERT stops at the first failure instead of
                // flooding nearly two million messages.
                ASSERT_EQ(dest.r, dest.b) << "op " << op << " s " << s << " d " << d;
                // Red of the first call and green of the second both computed the same source over
                // dest pair, so they must agree if every channel uses the same formula.
                ASSERT_EQ(dest.r, swapped.g) << "op " << op << " s " << s << " d " << d;
            }
}

TEST(IEBlendPixel, EdgeRules) {
    const TRGB white = IEMakeRGB(255, 255, 255), black = IEMakeRGB(0, 0, 0);
    for (int v = 0; v < 256; ++v) {
        // Red runs through all 256 values, green through them in reverse and blue through 0..127,
        // so each edge rule meets every level in some channel.
        const TRGB colour = IEMakeRGB(uint8_t(v), uint8_t(255 - v), uint8_t(v / 2));
        // Multiplying by white loses at most one level; the difference of a colour and itself is black.
        TRGB multiplied = colour;
        IEBlendPixel(white, multiplied, 4);
        // The channels are promoted to int before subtracting, so a result one below the colour
        // gives -1 rather than wrapping, and abs sees it.
        EXPECT_LE(std::abs(multiplied.r - colour.r), 1);
        EXPECT_LE(std::abs(multiplied.g - colour.g), 1);
        EXPECT_LE(std::abs(multiplied.b - colour.b), 1);
        TRGB difference = colour;
        // Source and dest are the same colour here, so every channel's difference is zero.
        IEBlendPixel(colour, difference, 2);
        EXPECT_EQ(difference, black);

        // Dodge by white and burn by black short-cut their divisions; divide by 0 divides by 1.
        TRGB dodged = colour;
        // These checks cover every dest level at the source value where the division is short-cut,
        // so no division by zero can occur anywhere in the range.
        IEBlendPixel(white, dodged, 18);
        EXPECT_EQ(dodged, white);
        TRGB burnt = colour;
        IEBlendPixel(black, burnt, 19);
        EXPECT_EQ(burnt, black);
        TRGB divided = colour;
        // A zero source divisor is treated as 1, so dest comes back unchanged for every level.
        IEBlendPixel(black, divided, 3);
        EXPECT_EQ(divided, colour);
    }
    // The cosine operation is checked only at the two ends, outside the loop, because its table
    // runs from 0 at index 0 to 128 at index 255.
    TRGB cosine = black;
    IEBlendPixel(black, cosine, 29);
    EXPECT_EQ(cosine, black);
    cosine = white;
    IEBlendPixel(white, cosine, 29);
    EXPECT_EQ(cosine, white);   // 128 + 128 limited to 255
}

// Source and dest differ in every channel, so copying the wrong channel or touching an extra one
// shows as a mismatch.
TEST(IEBlendPixel, SingleChannelAndUndefinedOperations) {
    const TRGB source = IEMakeRGB(10, 20, 30), dest = IEMakeRGB(200, 150, 100);
    // Expected results are built directly as TRGB values rather than through the Channels table.
    struct {
        int op;
        TRGB expected;
    } const cases[] = {{31, IEMakeRGB(10, 150, 100)},
                       {32, IEMakeRGB(200, 20, 100)},
                       {33, IEMakeRGB(200, 150, 30)},
                       {38, dest},
                       {99, dest},
                       {255, dest}};
    for (const auto& c : cases) {
        // The result is reset from dest for each case so one operation's output never feeds the
        // next.
        TRGB result = dest;
        IEBlendPixel(source, result, uint8_t(c.op));
        EXPECT_EQ(result, c.expected) << "op " << c.op;
    }
}

// Hue, saturation and lightness operations keep what they take from each pixel: putting a gray's
// hue and saturation on a colour (36 from a gray) makes it gray at the colour's lightness; taking
// a colour's own components back gives the colour.
TEST(IEBlendPixel, HueSaturationLightnessOperations) {
    // Gray has saturation 0, so whatever hue is carried over contributes nothing, and only
    // lightness decides the result.
    const TRGB red = IEMakeRGB(255, 0, 0), gray = IEMakeRGB(128, 128, 128);
    TRGB result = red;
    IEBlendPixel(gray, result, 36);   // hue and saturation of gray (S = 0), lightness of red (0.5)
    // Red's lightness is (255 + 0) / 2 / 255 = 0.5, so 0.5 × 255 = 127.5, which the expected value
    // takes as 128.
    EXPECT_EQ(result, IEMakeRGB(128, 128, 128));
    result = gray;
    IEBlendPixel(red, result, 36);    // red's hue and saturation at gray's lightness 128/255
    // With saturation 1 and L = 128/255, which is above 0.5, q is 1 and p is 2L - 1 = 1/255. Red
    // therefore becomes 255, while green and blue become 1.
    EXPECT_EQ(result, IEMakeRGB(255, 1, 1));
    // Blending a colour onto itself must return it for all four hue, saturation and lightness
    // operations, including black and white, whose hue is undefined, and gray, whose saturation is
    // zero.
    for (int op = 34; op <= 37; ++op)
        for (const TRGB colour : {red, gray, IEMakeRGB(12, 200, 99), IEMakeRGB(0, 0, 0), IEMakeRGB(255, 255, 255)}) {
            // The copy is taken from the loop's own colour each time, so the comparison is against
            // the untouched input.
            TRGB same = colour;
            IEBlendPixel(colour, same, uint8_t(op));
            EXPECT_EQ(same, colour) << "op " << op;
        }
}
