// The player's own compositing of a picture or a colour through a coverage mask against Cairo's: for
// pictures turned, scaled and moved off the centre, under a user space of its own, masks reaching
// past the target's edges, with and without a clip rectangle, onto RGB and ARGB targets, every
// pixel must be the one cairo_mask paints. The picture's pixels all differ, so that taking a
// neighbour of the right picture pixel shows.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "movie/FlashObjectsShapes.h"
#include "player/render/SWFPlayerCairo.h"
#include "player/tests/PlayerTestUtil.h"

namespace {

struct TCompositeCase {
    const char* Name;
    cairo_format_t Format;
    int Width, Height;
    // The user space the source is set in: turned by Turn radians, scaled, moved.
    double Turn, Scale, ShiftX, ShiftY;
    // The picture's pattern: user space to picture pixels, turned, scaled (X and Y apart), moved.
    double PatternTurn, PatternScaleX, PatternScaleY, PatternShiftX, PatternShiftY;
    // The mask's place and size in device pixels.
    int MaskX, MaskY, MaskWidth, MaskHeight;
    // A clip rectangle when ClipWidth > 0.
    int ClipX, ClipY, ClipWidth, ClipHeight;
};

const TCompositeCase kCompositeCases[] = {
    // A circle's gradient square turning on the frame, as twips under a stage matrix.
    {"TurnedOnFrame", CAIRO_FORMAT_RGB24, 160, 120, 0.61, 0.05, 80, 60, 0, 0.31, 0.31, 128.5, 128.5, 50, 30, 60, 60, 0, 0, 0, 0},
    {"TurnedAndGrown", CAIRO_FORMAT_RGB24, 160, 120, 2.3, 0.0625, 70, 50, 0.4, 0.35, 0.28, 140, 110, 30, 20, 90, 80, 0, 0, 0, 0},
    // Masks past the left and top, and the right and bottom, edges of the target.
    {"PastTopLeft", CAIRO_FORMAT_RGB24, 100, 80, 4.0, 0.05, 5, 3, 1.1, 0.31, 0.31, 128.5, 128.5, -30, -25, 70, 60, 0, 0, 0, 0},
    {"PastBottomRight", CAIRO_FORMAT_RGB24, 100, 80, 5.5, 0.05, 95, 78, 0.2, 0.31, 0.31, 128.5, 128.5, 60, 50, 70, 60, 0, 0, 0, 0},
    // The focal point off the centre: the picture's middle away from the user space's origin,
    // and mirrored.
    {"OffCentre", CAIRO_FORMAT_ARGB32, 120, 120, 1.9, 0.04, 60, 60, 2.7, 0.4, -0.33, 60, 200, 10, 15, 100, 95, 0, 0, 0, 0},
    {"Mirrored", CAIRO_FORMAT_RGB24, 120, 100, 0.3, -0.05, 60, 50, 0.9, -0.3, 0.27, 128.5, 100, 5, 5, 110, 90, 0, 0, 0, 0},
    // Clipped to a rectangle that cuts the mask, and to one it lies inside.
    {"ClipCuts", CAIRO_FORMAT_RGB24, 140, 100, 3.3, 0.05, 70, 50, 0.7, 0.31, 0.31, 128.5, 128.5, 20, 10, 100, 80, 40, 30, 50, 90},
    {"ClipHolds", CAIRO_FORMAT_ARGB32, 140, 100, 1.2, 0.05, 70, 50, 0.1, 0.31, 0.31, 128.5, 128.5, 40, 30, 40, 40, 0, 0, 140, 100},
    // Far from the origin: the pattern's translation goes into the whole-pixel offset.
    {"FarFromOrigin", CAIRO_FORMAT_RGB24, 900, 700, 0.8, 0.05, 850, 650, 1.3, 0.31, 0.31, 128.5, 128.5, 820, 620, 75, 75, 0, 0, 0, 0},
    // The picture stretched across the target: most pixels take the padded edge.
    {"PaddedEdges", CAIRO_FORMAT_RGB24, 120, 90, 0.45, 0.05, 60, 45, 0.3, 1.5, 1.5, 128.5, 128.5, 0, 0, 120, 90, 0, 0, 0, 0},
};

void PrintTo(const TCompositeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SWFPlayerCompositeTest : public ::testing::TestWithParam<TCompositeCase> {};

// A Side x Side picture of premultiplied pixels that all differ, a third of them opaque (or all
// but a sixteenth with MostlyOpaque, as a gradient's picture is).
cairo_surface_t* CompositePicture(int Side, std::mt19937& Random, bool MostlyOpaque = false) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cairo_surface_flush(picture);
    uint8_t* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // Opaque pixels are copied, the others blended: both kinds occur.
            const bool opaque = MostlyOpaque ? Random() % 16 != 0 : Random() % 3 == 0;
            const uint32_t alpha = opaque ? 255 : 32 + Random() % 224;
            uint32_t pixel = alpha << 24 | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF);
            pixel |= uint32_t((x >> 8) + 2 * (y >> 8)) << 16;
            // Premultiplied: each colour scaled by the alpha (the colours still tell pixels apart
            // together with the alpha).
            uint32_t premultiplied = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8)
                premultiplied |= ((pixel >> shift & 0xFF) * alpha + 127) / 255 << shift;
            reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x] = premultiplied;
        }
    cairo_surface_mark_dirty(picture);
    return picture;
}

// The pixels of targets where cairo_mask and the player's path differ after painting the case
// (-1 when the path declined it), the first at (FirstX, FirstY). The coverage is random pixels
// (empty, whole and partial alike), or with Solid a filled ellipse: whole inside, partial on a
// ring at its border, empty outside, as a fill's mask is.
// With Entries and Ramp the path reads the picture's pixels through them (told that all are
// opaque with RampOpaque).
// With Colour (straight red, green, blue and alpha from 0 to 1), that solid colour is the source
// in place of the picture, painted by the path for solid colours.
int CompositeDifferences(const TCompositeCase& c, cairo_surface_t* picture, std::mt19937& random, int& FirstX, int& FirstY,
                         bool Solid = false, const uint16_t* Entries = nullptr, const uint32_t* Ramp = nullptr,
                         bool RampOpaque = false, const double* Colour = nullptr) {
    // Two targets of the same random pixels, premultiplied in the ARGB one.
    cairo_surface_t* targets[2];
    for (cairo_surface_t*& target : targets) target = cairo_image_surface_create(c.Format, c.Width, c.Height);
    const int stride = cairo_image_surface_get_stride(targets[0]);
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const uint32_t alpha = c.Format == CAIRO_FORMAT_RGB24 ? 255 : random() % 256;
            uint32_t pixel = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8) pixel |= (random() % 256 * alpha / 255) << shift;
            for (cairo_surface_t* target : targets) {
                cairo_surface_flush(target);
                reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target) + size_t(y) * size_t(stride))[x] = pixel;
            }
        }
    for (cairo_surface_t* target : targets) cairo_surface_mark_dirty(target);
    // Coverage with empty, whole and partial pixels.
    const int maskStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, c.MaskWidth);
    std::vector<uint8_t> coverage(size_t(maskStride) * size_t(c.MaskHeight));
    for (int y = 0; y < c.MaskHeight; ++y)
        for (int x = 0; x < c.MaskWidth; ++x) {
            uint8_t& value = coverage[size_t(y) * size_t(maskStride) + size_t(x)];
            const double dx = (x + 0.5) / c.MaskWidth * 2 - 1, dy = (y + 0.5) / c.MaskHeight * 2 - 1;
            const double reach = std::hypot(dx, dy);
            const int kind = Solid ? (reach < 0.85 ? 1 : reach < 1 ? 2 : 0) : int(random() % 4);
            value = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(random() % 256);
        }

    bool composited = false;
    for (int path = 0; path < 2; ++path) {
        cairo_t* cr = cairo_create(targets[path]);
        if (c.ClipWidth > 0) {
            cairo_rectangle(cr, c.ClipX, c.ClipY, c.ClipWidth, c.ClipHeight);
            cairo_clip(cr);
        }
        cairo_matrix_t user;
        cairo_matrix_init(&user, c.Scale * std::cos(c.Turn), c.Scale * std::sin(c.Turn), -c.Scale * std::sin(c.Turn),
                          c.Scale * std::cos(c.Turn), c.ShiftX, c.ShiftY);
        cairo_set_matrix(cr, &user);
        cairo_matrix_t toPicture;
        cairo_matrix_init(&toPicture, c.PatternScaleX * std::cos(c.PatternTurn), c.PatternScaleY * std::sin(c.PatternTurn),
                          -c.PatternScaleX * std::sin(c.PatternTurn), c.PatternScaleY * std::cos(c.PatternTurn),
                          c.PatternShiftX, c.PatternShiftY);
        cairo_pattern_t* source = Colour ? cairo_pattern_create_rgba(Colour[0], Colour[1], Colour[2], Colour[3])
                                         : cairo_pattern_create_for_surface(picture);
        cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
        cairo_pattern_set_matrix(source, &toPicture);
        cairo_set_source(cr, source);
        cairo_surface_t* mask = cairo_image_surface_create_for_data(coverage.data(), CAIRO_FORMAT_A8, c.MaskWidth,
                                                                    c.MaskHeight, maskStride);
        cairo_identity_matrix(cr);
        if (path == 0) {
            cairo_pattern_t* placed = cairo_pattern_create_for_surface(mask);
            cairo_matrix_t place;
            cairo_matrix_init_translate(&place, -c.MaskX, -c.MaskY);
            cairo_pattern_set_matrix(placed, &place);
            cairo_pattern_set_filter(placed, CAIRO_FILTER_NEAREST);
            cairo_mask(cr, placed);
            cairo_pattern_destroy(placed);
        } else if (Colour) {
            cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            cairo_t* onePixel = cairo_create(one);
            uint32_t pixel = 0;
            composited = SolidPatternPixel(onePixel, source, pixel) &&
                         CompositeSolidThroughMask(cr, pixel, mask, c.MaskX, c.MaskY);
            cairo_destroy(onePixel);
            cairo_surface_destroy(one);
        } else {
            composited = CompositePictureThroughMask(cr, source, user, mask, c.MaskX, c.MaskY, Entries, Ramp, RampOpaque);
        }
        cairo_surface_destroy(mask);
        cairo_pattern_destroy(source);
        cairo_destroy(cr);
        cairo_surface_flush(targets[path]);
    }
    int differing = composited ? 0 : -1;
    const uint32_t compared = c.Format == CAIRO_FORMAT_RGB24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            uint32_t pixels[2];
            for (int path = 0; path < 2; ++path)
                pixels[path] = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(targets[path]) +
                                                                 size_t(y) * size_t(stride))[x];
            if ((pixels[0] & compared) == (pixels[1] & compared)) continue;
            if (differing++ == 0) FirstX = x, FirstY = y;
        }
    for (cairo_surface_t* target : targets) cairo_surface_destroy(target);
    return differing;
}

TEST_P(SWFPlayerCompositeTest, PaintsThePixelsCairoPaints) {
    std::mt19937 random(7);
    cairo_surface_t* picture = CompositePicture(257, random);
    int x = -1, y = -1;
    EXPECT_EQ(CompositeDifferences(GetParam(), picture, random, x, y), 0) << "first at (" << x << ", " << y << ")";
    cairo_surface_destroy(picture);
}

// A random case: turns, scales, places and clips.
TCompositeCase RandomCompositeCase(std::mt19937& random) {
    const auto between = [&](double Low, double High) { return std::uniform_real_distribution<double>(Low, High)(random); };
    TCompositeCase c{"random", random() % 2 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    c.Width = int(between(20, 200));
    c.Height = int(between(20, 200));
    c.Turn = between(0, 6.3);
    c.Scale = between(0.01, 0.1) * (random() % 2 ? 1 : -1);
    c.ShiftX = between(-20, c.Width + 20);
    c.ShiftY = between(-20, c.Height + 20);
    c.PatternTurn = between(0, 6.3);
    c.PatternScaleX = between(0.1, 2);
    c.PatternScaleY = c.PatternScaleX * between(0.7, 1.3);
    c.PatternShiftX = between(-100, 350);
    c.PatternShiftY = between(-100, 350);
    c.MaskX = int(between(-40, c.Width));
    c.MaskY = int(between(-40, c.Height));
    c.MaskWidth = int(between(1, 100));
    c.MaskHeight = int(between(1, 100));
    if (random() % 2) {
        c.ClipX = int(between(-10, c.Width));
        c.ClipY = int(between(-10, c.Height));
        c.ClipWidth = int(between(1, c.Width));
        c.ClipHeight = int(between(1, c.Height));
    }
    return c;
}

// Random turns, scales, places and clips: the fixed-point rounding that picks between two picture
// pixels shows on a few pixels in many thousands, which the cases above may not reach. Random
// coverage over a picture of mixed alpha takes the blend at every pixel; filled masks over mostly
// opaque pictures (rows of whole pixels entering and leaving the picture at any step, of every
// length) take the copy of whole runs and the edges around it.
TEST(SWFPlayerCompositeSweep, PaintsThePixelsCairoPaints) {
    for (const bool solid : {false, true}) {
        std::mt19937 random(solid ? 12 : 11);
        cairo_surface_t* picture = CompositePicture(257, random, solid);
        for (int i = 0; i < 300; ++i) {
            const TCompositeCase c = RandomCompositeCase(random);
            int x = -1, y = -1;
            ASSERT_EQ(CompositeDifferences(c, picture, random, x, y, solid), 0)
                << (solid ? "filled" : "random") << " coverage, case " << i << ", first at (" << x << ", " << y << ")";
        }
        cairo_surface_destroy(picture);
    }
}

// The same read through ramp entries: each picture pixel its own entry, so that the ramp holds
// the picture's pixels in order; and of an opaque picture, its ramp told to be opaque.
TEST(SWFPlayerCompositeSweep, ReadsThePictureThroughRampEntries) {
    std::mt19937 random(13);
    const int side = 129;
    for (const bool opaque : {false, true}) {
        cairo_surface_t* picture = CompositePicture(side, random, true);
        std::vector<uint16_t> entries(size_t(side) * size_t(side));
        std::vector<uint32_t> ramp(entries.size());
        cairo_surface_flush(picture);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const size_t at = size_t(y) * size_t(side) + size_t(x);
                uint32_t& pixel = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(picture) +
                                                              size_t(y) * size_t(cairo_image_surface_get_stride(picture)))[x];
                if (opaque) pixel |= 0xFF000000u;   // premultiplied channels stay within the alpha
                entries[at] = uint16_t(at);
                ramp[at] = pixel;
            }
        cairo_surface_mark_dirty(picture);
        for (int i = 0; i < 200; ++i) {
            const TCompositeCase c = RandomCompositeCase(random);
            int x = -1, y = -1;
            ASSERT_EQ(CompositeDifferences(c, picture, random, x, y, i % 2 == 0, entries.data(), ramp.data(), opaque), 0)
                << (opaque ? "opaque " : "") << "case " << i << ", first at (" << x << ", " << y << ")";
        }
        cairo_surface_destroy(picture);
    }
}

// A solid colour through the same masks, placed and clipped at random: opaque, translucent and
// clear colours (whose levels fall between 8-bit ones) over RGB and ARGB targets, by filled and
// random coverage, each pixel as cairo_mask paints it.
TEST(SWFPlayerCompositeSweep, PaintsSolidColoursAsCairoPaintsThem) {
    std::mt19937 random(15);
    const auto level = [&] { return std::uniform_real_distribution<double>(0, 1)(random); };
    for (int i = 0; i < 300; ++i) {
        const TCompositeCase c = RandomCompositeCase(random);
        const double alpha = i % 3 == 0 ? 1 : i % 10 == 1 ? 0 : level();
        const double colour[4] = {level(), level(), level(), alpha};
        int x = -1, y = -1;
        ASSERT_EQ(CompositeDifferences(c, nullptr, random, x, y, i % 2 == 0, nullptr, nullptr, false, colour), 0)
            << "case " << i << ", alpha " << alpha << ", first at (" << x << ", " << y << ")";
    }
}

// A picture whose rows lie 32768 words apart or more is read one pixel at a time, its indices
// too wide for the four-at-once multiply: the same pixels again.
TEST(SWFPlayerCompositeSweep, ReadsPicturesOfWideRows) {
    std::mt19937 random(14);
    const int side = 33;
    cairo_surface_t* narrow = CompositePicture(side, random, true);
    const int stride = 0x8000 * 4 + 64;
    std::vector<uint8_t> memory(size_t(stride) * size_t(side));
    for (int y = 0; y < side; ++y)
        std::memcpy(memory.data() + size_t(y) * size_t(stride),
                    cairo_image_surface_get_data(narrow) + size_t(y) * size_t(cairo_image_surface_get_stride(narrow)),
                    size_t(side) * 4);
    cairo_surface_t* picture = cairo_image_surface_create_for_data(memory.data(), CAIRO_FORMAT_ARGB32, side, side, stride);
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    for (int i = 0; i < 100; ++i) {
        TCompositeCase c = RandomCompositeCase(random);
        c.PatternScaleX /= 8;   // the picture is an eighth of the others' size
        c.PatternScaleY /= 8;
        c.PatternShiftX /= 8;
        c.PatternShiftY /= 8;
        int x = -1, y = -1;
        ASSERT_EQ(CompositeDifferences(c, picture, random, x, y, i % 2 == 0), 0) << "case " << i << ", first at (" << x << ", " << y << ")";
    }
    cairo_surface_destroy(picture);
    cairo_surface_destroy(narrow);
}

INSTANTIATE_TEST_SUITE_P(Cases, SWFPlayerCompositeTest, ::testing::ValuesIn(kCompositeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The frame handed out holds each drawn pixel in its place, its channels in order, at every row
// length (the copy moves pixels four at a time, several groups at once where the row has room):
// a movie as wide as the frame with a column of its own colour for each pixel.
TEST(SWFPlayerCompositeFrame, HandsOutEachPixelOfRowsOfAnyLength) {
    testsupport::TempDir dir;
    const auto colourOf = [](int X) { return TPixel{uint8_t(20 * X + 7), uint8_t(255 - 11 * X), uint8_t(X * 53 % 256)}; };
    for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 21}) {
        auto movie = playertest::NewMovie(width, 2);
        for (int x = 0; x < width; ++x) {
            TFlashShape* column = movie->AddRectangle(x, 0, x + 1, 2);
            const TPixel colour = colourOf(x);
            column->SetSolidColor(MakeSWFRGB(colour.R, colour.G, colour.B));
            movie->PlaceObject(column, uint16_t(x + 1));
        }
        movie->ShowFrame();
        auto player = playertest::SaveAndLoad(*movie, dir, "columns-" + std::to_string(width));
        TBitmap bitmap;
        player->Render(bitmap, width, 2);
        ASSERT_EQ(bitmap.Width(), width);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(playertest::PixelAt(bitmap, x, y), colourOf(x)) << width << ": " << x << ", " << y;
    }
}

// What the path does not take is left to Cairo: it reports so and draws nothing.
TEST(SWFPlayerCompositeDeclines, LeavesOtherOperatorsAndClipsToCairo) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 40);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 9, 9);
    std::vector<uint8_t> coverage(size_t(cairo_format_stride_for_width(CAIRO_FORMAT_A8, 20)) * 20, 255);
    cairo_surface_t* mask = cairo_image_surface_create_for_data(coverage.data(), CAIRO_FORMAT_A8, 20, 20,
                                                                cairo_format_stride_for_width(CAIRO_FORMAT_A8, 20));
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_pattern_t* padded = cairo_pattern_create_for_surface(picture);
    cairo_pattern_set_extend(padded, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(padded, CAIRO_FILTER_NEAREST);
    cairo_pattern_t* smooth = cairo_pattern_create_for_surface(picture);
    cairo_pattern_set_extend(smooth, CAIRO_EXTEND_PAD);
    struct TDecline {
        const char* Name;
        cairo_pattern_t* Source;
        cairo_operator_t Operator;
        int ClipRectangles;
    };
    const TDecline declines[] = {{"another operator", padded, CAIRO_OPERATOR_ADD, 0},
                                 {"a smoothed source", smooth, CAIRO_OPERATOR_OVER, 0},
                                 {"a clip of two rectangles", padded, CAIRO_OPERATOR_OVER, 2}};
    for (const TDecline& decline : declines) {
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, decline.Operator);
        for (int i = 0; i < decline.ClipRectangles; ++i) cairo_rectangle(cr, i * 20, i * 20, 10, 10);
        if (decline.ClipRectangles) cairo_clip(cr);
        cairo_set_source(cr, decline.Source);
        EXPECT_FALSE(CompositePictureThroughMask(cr, decline.Source, identity, mask, 5, 5)) << decline.Name;
        if (decline.Source == padded)
            EXPECT_FALSE(CompositeSolidThroughMask(cr, 0xFF336699u, mask, 5, 5)) << decline.Name << ", a colour";
        cairo_destroy(cr);
    }
    cairo_pattern_destroy(padded);
    cairo_pattern_destroy(smooth);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(picture);
    cairo_surface_destroy(target);
}

}  // namespace
