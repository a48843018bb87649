// The player's own compositing of a masked layer against Cairo's general mask operation: layers of
// partly transparent pixels (runs of clear and opaque ones among them) through masks of every
// coverage, drawn as images or recorded, onto RGB and ARGB targets, under clip rectangles and with
// layers reaching past the target's edges: every pixel must be the one cairo_mask paints.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>

#include "player/render/SWFPlayerCairo.h"

namespace {

struct TMaskCase {
    const char* Name;
    cairo_format_t Format;
    int Width, Height;
    int Box[4];              // the mask's box in device pixels: x0, y0, x1, y1
    bool RecordedMask;       // an ellipse recorded (soft edges) rather than an A8 image of noise
    int ClipX, ClipY, ClipWidth, ClipHeight;   // a clip rectangle when ClipWidth > 0
};

const TMaskCase kMaskCases[] = {
    {"NoiseOnRGB", CAIRO_FORMAT_RGB24, 90, 70, {10, 5, 80, 60}, false, 0, 0, 0, 0},
    {"NoiseOnARGB", CAIRO_FORMAT_ARGB32, 90, 70, {10, 5, 80, 60}, false, 0, 0, 0, 0},
    {"EllipseOnRGB", CAIRO_FORMAT_RGB24, 90, 70, {3, 4, 88, 69}, true, 0, 0, 0, 0},
    {"PastTheEdges", CAIRO_FORMAT_RGB24, 60, 50, {-20, -15, 75, 62}, true, 0, 0, 0, 0},
    {"ClipCuts", CAIRO_FORMAT_ARGB32, 90, 70, {10, 5, 80, 60}, false, 30, 0, 25, 70},
};

void PrintTo(const TMaskCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Fills an image with random pixels: premultiplied (no channel above its alpha) for ARGB, with
// runs of clear and of opaque pixels.
void Noise(cairo_surface_t* Surface, std::mt19937& Random) {
    cairo_surface_flush(Surface);
    const cairo_format_t format = cairo_image_surface_get_format(Surface);
    const int width = cairo_image_surface_get_width(Surface), height = cairo_image_surface_get_height(Surface);
    const int stride = cairo_image_surface_get_stride(Surface);
    uint8_t* data = cairo_image_surface_get_data(Surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int band = (x / 7 + y / 5) % 4;   // clear, opaque, and two bands of any alpha
            const uint32_t alpha = band == 0 ? 0 : band == 1 ? 255 : Random() % 256;
            if (format == CAIRO_FORMAT_A8) {
                data[size_t(y) * size_t(stride) + size_t(x)] = uint8_t(alpha);
                continue;
            }
            uint32_t pixel = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8) pixel |= (Random() % (alpha + 1)) << shift;
            if (format == CAIRO_FORMAT_RGB24) pixel = Random();
            reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x] = pixel;
        }
    cairo_surface_mark_dirty(Surface);
}

// A layer of noise over the box (and the clip, when the case has one) pushed and popped on Cr.
cairo_pattern_t* NoiseLayer(cairo_t* Cr, const TMaskCase& c, uint32_t Seed) {
    std::mt19937 random(Seed);
    cairo_surface_t* noise = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.Box[2] - c.Box[0], c.Box[3] - c.Box[1]);
    Noise(noise, random);
    cairo_push_group(Cr);
    cairo_set_source_surface(Cr, noise, c.Box[0], c.Box[1]);
    cairo_paint(Cr);
    cairo_surface_destroy(noise);
    return cairo_pop_group(Cr);
}

class SWFPlayerMasksTest : public ::testing::TestWithParam<TMaskCase> {};

TEST_P(SWFPlayerMasksTest, PaintsThePixelsCairosMaskPaints) {
    const TMaskCase& c = GetParam();
    std::mt19937 random(7);
    cairo_surface_t* mask = nullptr;
    if (c.RecordedMask) {
        mask = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
        cairo_t* cr = cairo_create(mask);
        cairo_translate(cr, (c.Box[0] + c.Box[2]) / 2.0 + 0.3, (c.Box[1] + c.Box[3]) / 2.0 + 0.45);
        cairo_scale(cr, (c.Box[2] - c.Box[0]) / 2.0 - 1, (c.Box[3] - c.Box[1]) / 2.0 - 1);
        cairo_arc(cr, 0, 0, 1, 0, 6.3);
        cairo_fill(cr);
        cairo_destroy(cr);
    } else {
        // Coverage noise with its corner at the box's: the image's pixel (x, y) is device pixel
        // (x + x0, y + y0).
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A8, c.Box[2] - c.Box[0], c.Box[3] - c.Box[1]);
        Noise(image, random);
        mask = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
        cairo_t* cr = cairo_create(mask);
        cairo_set_source_surface(cr, image, c.Box[0], c.Box[1]);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
    }
    cairo_surface_t* ours = cairo_image_surface_create(c.Format, c.Width, c.Height);
    cairo_surface_t* theirs = cairo_image_surface_create(c.Format, c.Width, c.Height);
    Noise(ours, random);
    cairo_surface_flush(ours);
    cairo_surface_flush(theirs);
    std::memcpy(cairo_image_surface_get_data(theirs), cairo_image_surface_get_data(ours),
                size_t(cairo_image_surface_get_stride(ours)) * size_t(c.Height));
    cairo_surface_mark_dirty(theirs);
    for (cairo_surface_t* target : {ours, theirs}) {
        cairo_t* cr = cairo_create(target);
        if (c.ClipWidth > 0) {
            cairo_rectangle(cr, c.ClipX, c.ClipY, c.ClipWidth, c.ClipHeight);
            cairo_clip(cr);
        }
        cairo_rectangle(cr, c.Box[0], c.Box[1], c.Box[2] - c.Box[0], c.Box[3] - c.Box[1]);
        cairo_clip(cr);
        cairo_pattern_t* layer = NoiseLayer(cr, c, 11);
        if (target == ours) {
            EXPECT_TRUE(PaintLayerThroughMask(cr, layer, mask, c.Box));
        } else {
            cairo_set_source(cr, layer);
            cairo_mask_surface(cr, mask, 0, 0);
        }
        cairo_pattern_destroy(layer);
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    int differing = 0, firstX = -1, firstY = -1;
    const uint32_t channels = c.Format == CAIRO_FORMAT_RGB24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    const int stride = cairo_image_surface_get_stride(ours);
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const size_t at = size_t(y) * size_t(stride) / 4 + size_t(x);
            if ((reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ours))[at] & channels) !=
                (reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(theirs))[at] & channels)) {
                if (differing++ == 0) firstX = x, firstY = y;
            }
        }
    EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
    cairo_surface_destroy(ours);
    cairo_surface_destroy(theirs);
    cairo_surface_destroy(mask);
}

INSTANTIATE_TEST_SUITE_P(Cases, SWFPlayerMasksTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SWFPlayerMasksDeclines, LeavesOtherClipsAndTargetsToCairo) {
    const int box[4] = {0, 0, 20, 20};
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 20, 20);
    // A clip that is not made of whole-pixel rectangles: a circle.
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 20, 20);
    cairo_t* cr = cairo_create(target);
    cairo_arc(cr, 10, 10, 8, 0, 6.3);
    cairo_clip(cr);
    cairo_push_group(cr);
    cairo_pattern_t* layer = cairo_pop_group(cr);
    EXPECT_FALSE(PaintLayerThroughMask(cr, layer, mask, box));
    cairo_pattern_destroy(layer);
    cairo_destroy(cr);
    // A target that is not an image: a recording.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cr = cairo_create(recording);
    cairo_push_group(cr);
    layer = cairo_pop_group(cr);
    EXPECT_FALSE(PaintLayerThroughMask(cr, layer, mask, box));
    cairo_pattern_destroy(layer);
    cairo_destroy(cr);
    cairo_surface_destroy(recording);
    cairo_surface_destroy(target);
    cairo_surface_destroy(mask);
}

}  // namespace
