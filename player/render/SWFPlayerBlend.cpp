// Blend modes: an object drawn into a layer of its own put onto what lies below it.
#include <cairo.h>

#include <algorithm>

#include "player/render/SWFPlayerPainter.h"

void TPainter::CompositeLayer(cairo_surface_t* Layer, int X, int Y, uint8_t BlendMode) {
    if (BlendMode == 9 || BlendMode == 10) {
        // Subtract and invert change the pixels under the layer, which no Cairo operator does.
        cairo_surface_t* target = cairo_get_group_target(Cr);
        if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
        cairo_surface_flush(target);
        double ox = 0, oy = 0;
        cairo_surface_get_device_offset(target, &ox, &oy);
        const bool targetAlpha = cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32;
        const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
        const int tstride = cairo_image_surface_get_stride(target) / 4;
        auto* to = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target));
        const auto* from = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(Layer));
        const int stride = cairo_image_surface_get_stride(Layer) / 4;
        const int lw = cairo_image_surface_get_width(Layer), lh = cairo_image_surface_get_height(Layer);
        for (int y = 0; y < lh; ++y) {
            const int ty = y + Y + int(oy);
            if (ty < 0 || ty >= th) continue;
            for (int x = 0; x < lw; ++x) {
                const uint32_t s = from[size_t(y) * size_t(stride) + size_t(x)];
                const int tx = x + X + int(ox);
                if (!(s >> 24) || tx < 0 || tx >= tw) continue;
                uint32_t& d = to[size_t(ty) * size_t(tstride) + size_t(tx)];
                const uint32_t da = targetAlpha ? d >> 24 : 255, sa = s >> 24;
                uint32_t out = d & 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int dc = int(d >> shift & 0xFF), sc = int(s >> shift & 0xFF);
                    const int c = BlendMode == 9 ? std::max(0, dc - sc)
                                                 : (dc * int(255 - sa) + (int(da) - dc) * int(sa) + 127) / 255;
                    out |= uint32_t(std::clamp(c, 0, int(da))) << shift;
                }
                d = out;
            }
        }
        cairo_surface_mark_dirty(target);
        return;
    }
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (BlendMode) {
        case 3: op = CAIRO_OPERATOR_MULTIPLY; break;
        case 4: op = CAIRO_OPERATOR_SCREEN; break;
        case 5: op = CAIRO_OPERATOR_LIGHTEN; break;
        case 6: op = CAIRO_OPERATOR_DARKEN; break;
        case 7: op = CAIRO_OPERATOR_DIFFERENCE; break;
        case 8: op = CAIRO_OPERATOR_ADD; break;
        case 11: op = CAIRO_OPERATOR_DEST_IN; break;
        case 12: op = CAIRO_OPERATOR_DEST_OUT; break;
        case 13: op = CAIRO_OPERATOR_OVERLAY; break;
        case 14: op = CAIRO_OPERATOR_HARD_LIGHT; break;
        default: break;
    }
    cairo_save(Cr);
    cairo_identity_matrix(Cr);
    if (BlendMode == 11) {
        // Alpha mode scales what is below by the object's alpha only where the object has some:
        // a pixel it leaves wholly transparent, inside its bounds or out, keeps what is there.
        // Such pixels of the layer become opaque, and nothing beyond the layer is touched.
        cairo_surface_flush(Layer);
        auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(Layer));
        const int stride = cairo_image_surface_get_stride(Layer) / 4;
        const int lw = cairo_image_surface_get_width(Layer), lh = cairo_image_surface_get_height(Layer);
        for (int y = 0; y < lh; ++y)
            for (uint32_t* p = pixels + size_t(y) * size_t(stride), *end = p + lw; p != end; ++p)
                if (!(*p >> 24)) *p = 0xFF000000u;
        cairo_surface_mark_dirty(Layer);
        cairo_rectangle(Cr, X, Y, lw, lh);
        cairo_clip(Cr);
    }
    cairo_set_operator(Cr, op);
    cairo_set_source_surface(Cr, Layer, X, Y);
    cairo_paint(Cr);
    cairo_restore(Cr);
}
