// Row colour conversion by formulas: exact bytes for each listed pair, the caller's row left as it
// was, unlisted pairs writing nothing, and no profile use without a parameter set.

#include <gtest/gtest.h>

#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imageio/vuridarioColors.h"

namespace {

using Row = std::vector<uint8_t>;

Row Convert(Row source, uint8_t from, uint8_t to, size_t destinationBytes, int32_t count = 1) {
    Row destination(destinationBytes, 0xEE);
    ConvertColorRow(source.data(), from, destination.data(), to, count, nullptr);
    return destination;
}

TEST(ConvertColorRow, FormulaPairs) {
    ietest::CMYKProfileScope formulas(false);   // the formulas' own values
    struct Case {
        const char* name;
        Row source;
        uint8_t from, to;
        Row expected;
    };
    const Case cases[] = {
        {"RGB to BGR", {1, 2, 3}, iecfRGB, iecfBGR, {3, 2, 1}},
        {"BGR copy", {1, 2, 3}, iecfBGR, iecfBGR, {1, 2, 3}},
        {"no ink is white", {255, 255, 255, 255}, iecfCMYK, iecfBGR, {255, 255, 255}},
        {"stored K 0 is black", {255, 255, 255, 0}, iecfCMYK, iecfBGR, {0, 0, 0}},
        {"ink bytes are inverted first", {0, 0, 0, 0}, iecfCMYKInk, iecfBGR, {255, 255, 255}},
        {"black to CMYK", {0, 0, 0}, iecfBGR, iecfCMYK, {0, 0, 0, 1}},
        {"red to CMYK", {0, 0, 255}, iecfBGR, iecfCMYK, {255, 0, 0, 255}},
        {"gray by the library weights", {100, 50, 200}, iecfBGR, iecfGray8, {(200 * 21 + 50 * 71 + 100 * 8) / 100}},
        {"16-bit little-endian high bytes", {0x11, 0xA0, 0x22, 0xB0, 0x33, 0xC0}, iecfRGB48, iecfBGR, {0xC0, 0xB0, 0xA0}},
        {"16-bit big-endian high bytes", {0xA0, 0x11, 0xB0, 0x22, 0xC0, 0x33}, iecfRGB48BigEndian, iecfBGR, {0xC0, 0xB0, 0xA0}},
        {"YCbCr neutral gray", {128, 128, 128}, iecfYCbCr, iecfBGR, {128, 128, 128}},
        {"unlisted pair writes nothing", {1, 2, 3}, iecfBGR, iecfCMYKInk, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"gray source is not listed", {9}, iecfGray8, iecfBGR, {0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(c.source, c.from, c.to, c.expected.size()), c.expected);
    }
}

TEST(ConvertColorRow, RowsAdvanceAndSourceStaysUnchanged) {
    ietest::CMYKProfileScope formulas(false);   // the formulas' own values
    // Two CMYK pixels given as ink: the caller's row is not inverted in place.
    const Row ink = {0, 0, 0, 0, 0, 0, 0, 255};
    Row source = ink;
    Row destination(6, 0);
    ConvertColorRow(source.data(), iecfCMYKInk, destination.data(), iecfBGR, 2, nullptr);
    EXPECT_EQ(source, ink);
    EXPECT_EQ(destination, (Row{255, 255, 255, 0, 0, 0}));

    // L*a*b* and back stays within a step of the colour.
    const Row colour = {30, 160, 220};
    const Row lab = Convert(colour, iecfBGR, iecfCIELab, 3);
    const Row back = Convert(lab, iecfCIELab, iecfBGR, 3);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], colour[i], 3) << i;

    // Colour management on but no parameter set: formulas.
    const bool saved = IEColorManagement;
    IEColorManagement = true;
    EXPECT_EQ(Convert({1, 2, 3}, iecfRGB, iecfBGR, 3), (Row{3, 2, 1}));
    IEColorManagement = saved;
    EXPECT_EQ(IEConvertColorFunction, &ConvertColorRow);
}

}  // namespace

namespace {

// With colour management on and a valid input profile the profiles convert the row: sRGB to
// sRGB gives the colour back.
TEST(ConvertColorRow, ProfilesConvertWhenColourManagementIsOn) {
    TIOParamsVals params(nullptr);
    params.GetInputICCProfile().LoadSRGB();
    if (!params.InputICCProfile()->IsValid() || !params.GetOutputICCProfile().IsValid())
        GTEST_SKIP() << "no colour system";
    const bool saved = IEColorManagement;
    IEColorManagement = true;
    const Row source = {200, 100, 50, 0, 255, 128};
    Row destination(6, 0xEE);
    ConvertColorRow(source.data(), iecfRGB, destination.data(), iecfBGR, 2, &params);
    IEColorManagement = saved;
    const Row expected = {50, 100, 200, 128, 255, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(destination[i], expected[i], 1) << i;
    EXPECT_EQ(source, (Row{200, 100, 50, 0, 255, 128}));
}

}  // namespace
