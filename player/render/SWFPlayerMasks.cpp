// Masks: a clip layer shows the objects up to its clip depth only where it has fills, and a clip
// that a script masked (setMask) shows only through its mask's fills. The masked objects are drawn
// into a layer as large as the mask's ink, which is put onto the surface below through the mask's
// coverage here, span by span in 8-bit integer arithmetic as the rasteriser would blend it: runs
// the mask leaves clear cost nothing, runs it covers wholly are painted over, and the layer's clear
// pixels are passed over. A general mask operation through Cairo costs each pixel of the box
// whatever it holds; it is left for targets and clips this cannot take.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "player/render/SWFPlayerPainter.h"

namespace {

// Each 8-bit channel of X times A / 255, rounded as the rasteriser rounds it.
inline uint32_t MaskedChannels(uint32_t X, uint32_t A) {
    uint32_t redBlue = (X & 0xFF00FF) * A + 0x800080;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    uint32_t alphaGreen = ((X >> 8) & 0xFF00FF) * A + 0x800080;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xFF00FF)) & 0xFF00FF00;
    return alphaGreen | redBlue;
}

// One row of premultiplied Source pixels put over Target through the coverage Mask: Source times
// the coverage, then over Target (whose alpha reads as OpaqueTarget's when it has none).
void MaskRow(const uint32_t* Source, const uint8_t* Mask, uint32_t* Target, int Count, uint32_t OpaqueTarget) {
    for (int x = 0; x < Count;) {
        const uint8_t cover = Mask[x];
        if (cover == 0) {
            ++x;
            continue;
        }
        if (cover == 255) {
            // A run the mask covers wholly: the source painted over as it is.
            int end = x + 1;
            while (end < Count && Mask[end] == 255) ++end;
            for (; x < end; ++x) {
                const uint32_t s = Source[x];
                if (s >> 24 == 255) Target[x] = s;
                else if (s) Target[x] = s + MaskedChannels(Target[x] | OpaqueTarget, 255 - (s >> 24));
            }
            continue;
        }
        const uint32_t s = Source[x] ? MaskedChannels(Source[x], cover) : 0;
        if (s) Target[x] = s + MaskedChannels(Target[x] | OpaqueTarget, 255 - (s >> 24));
        ++x;
    }
}

}  // namespace

bool PaintLayerThroughMask(cairo_t* Cr, cairo_pattern_t* Content, cairo_surface_t* Mask, const int Box[4]) {
    cairo_surface_t* target = cairo_get_group_target(Cr);
    cairo_surface_t* layer = nullptr;
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_pattern_get_surface(Content, &layer) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(layer) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(layer) != CAIRO_FORMAT_ARGB32)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_matrix_t contentMatrix;
    cairo_pattern_get_matrix(Content, &contentMatrix);
    double tx = 0, ty = 0, lx = 0, ly = 0;
    cairo_surface_get_device_offset(target, &tx, &ty);
    cairo_surface_get_device_offset(layer, &lx, &ly);
    // The layer is read pixel for pixel: its pattern and both offsets must move by whole pixels.
    const auto whole = [](double V) { return std::fabs(V) < 1e9 && V == std::floor(V); };
    if (contentMatrix.xx != 1 || contentMatrix.yy != 1 || contentMatrix.xy != 0 || contentMatrix.yx != 0 ||
        !whole(contentMatrix.x0) || !whole(contentMatrix.y0) || !whole(tx) || !whole(ty) || !whole(lx) || !whole(ly))
        return false;
    // The clip, in device pixels: whole-pixel rectangles only.
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(Cr);
    if (clips->status != CAIRO_STATUS_SUCCESS) {
        cairo_rectangle_list_destroy(clips);
        return false;
    }
    std::vector<std::array<int, 4>> parts;
    bool exact = true;
    for (int i = 0; i < clips->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clips->rectangles[i];
        if (!whole(r.x) || !whole(r.y) || !whole(r.width) || !whole(r.height)) {
            exact = false;
            break;
        }
        const int x0 = std::max(Box[0], int(r.x)), y0 = std::max(Box[1], int(r.y));
        const int x1 = std::min(Box[2], int(r.x + r.width)), y1 = std::min(Box[3], int(r.y + r.height));
        if (x1 > x0 && y1 > y0) parts.push_back({x0, y0, x1, y1});
    }
    cairo_rectangle_list_destroy(clips);
    if (!exact) return false;
    // The target's own bounds, in device pixels.
    const int targetWidth = cairo_image_surface_get_width(target), targetHeight = cairo_image_surface_get_height(target);
    const int layerWidth = cairo_image_surface_get_width(layer), layerHeight = cairo_image_surface_get_height(layer);
    // Device pixel (x, y) of the content is layer pixel (x - x0 + lx, y - y0 + ly), where the
    // pattern matrix takes device space to the layer's user space.
    const int layerDX = int(contentMatrix.x0 + lx), layerDY = int(contentMatrix.y0 + ly);
    const int targetDX = int(tx), targetDY = int(ty);
    for (auto& part : parts) {
        part[0] = std::max({part[0], -targetDX, -layerDX});
        part[1] = std::max({part[1], -targetDY, -layerDY});
        part[2] = std::min({part[2], targetWidth - targetDX, layerWidth - layerDX});
        part[3] = std::min({part[3], targetHeight - targetDY, layerHeight - layerDY});
    }
    std::erase_if(parts, [](const std::array<int, 4>& Part) { return Part[2] <= Part[0] || Part[3] <= Part[1]; });
    if (parts.empty()) return true;
    // The mask's coverage over the box, drawn from its recording.
    const int maskWidth = Box[2] - Box[0], maskHeight = Box[3] - Box[1];
    cairo_surface_t* coverage = NewSurface(CAIRO_FORMAT_A8, maskWidth, maskHeight);
    if (!coverage) return false;
    cairo_t* cr = cairo_create(coverage);
    cairo_set_source_surface(cr, Mask, -Box[0], -Box[1]);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(coverage);
    cairo_surface_flush(target);
    cairo_surface_flush(layer);
    const uint8_t* maskData = cairo_image_surface_get_data(coverage);
    const int maskStride = cairo_image_surface_get_stride(coverage);
    const uint8_t* layerData = cairo_image_surface_get_data(layer);
    const int layerStride = cairo_image_surface_get_stride(layer);
    uint8_t* targetData = cairo_image_surface_get_data(target);
    const int targetStride = cairo_image_surface_get_stride(target);
    const uint32_t opaqueTarget = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
    for (const auto& [x0, y0, x1, y1] : parts)
        for (int y = y0; y < y1; ++y) {
            const auto* source = reinterpret_cast<const uint32_t*>(layerData + size_t(y + layerDY) * size_t(layerStride)) +
                                 (x0 + layerDX);
            const uint8_t* mask = maskData + size_t(y - Box[1]) * size_t(maskStride) + (x0 - Box[0]);
            auto* row = reinterpret_cast<uint32_t*>(targetData + size_t(y + targetDY) * size_t(targetStride)) + (x0 + targetDX);
            MaskRow(source, mask, row, x1 - x0, opaqueTarget);
        }
    cairo_surface_destroy(coverage);
    cairo_surface_mark_dirty(target);
    return true;
}

TPainter::TIterator TPainter::DrawClipLayer(const TTimelineState& T, const TDisplayObject& Clip, TIterator Begin,
                                            TIterator End, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                                            int Nesting) {
    TIterator clippedEnd = Begin;
    while (clippedEnd != End && clippedEnd->first <= Clip.ClipDepth) ++clippedEnd;
    // Groups keep the user space of their push: with device space throughout, the content
    // group and the mask line up whatever the objects drawn before left behind. The mask is
    // recorded first: its ink bounds the content's group, so that a small mask costs a small
    // layer.
    cairo_identity_matrix(Cr);
    cairo_surface_t* maskRecording = Record([&] { DrawObject(T, Clip, M, CX, true, Nesting); }, 0, 0);
    if (!maskRecording) return clippedEnd;
    double x = 0, y = 0, w = 0, h = 0;
    InkBox(maskRecording, x, y, w, h);
    if (w <= 0 || h <= 0) {
        cairo_surface_destroy(maskRecording);
        return clippedEnd;   // a mask without area shows nothing
    }
    cairo_save(Cr);
    cairo_identity_matrix(Cr);
    cairo_rectangle(Cr, std::floor(x), std::floor(y), std::ceil(x + w) - std::floor(x), std::ceil(y + h) - std::floor(y));
    cairo_clip(Cr);
    ++Clips;
    cairo_push_group(Cr);
    DrawRange(T, Begin, clippedEnd, M, CX, false, Nesting);
    cairo_pattern_t* content = cairo_pop_group(Cr);
    cairo_identity_matrix(Cr);
    const int box[4] = {int(std::floor(x)), int(std::floor(y)), int(std::ceil(x + w)), int(std::ceil(y + h))};
    if (!PaintLayerThroughMask(Cr, content, maskRecording, box)) {
        cairo_pattern_t* mask = cairo_pattern_create_for_surface(maskRecording);
        cairo_set_source(Cr, content);
        cairo_mask(Cr, mask);
        cairo_pattern_destroy(mask);
    }
    cairo_surface_destroy(maskRecording);
    cairo_pattern_destroy(content);
    cairo_restore(Cr);
    --Clips;
    return clippedEnd;
}

void TPainter::DrawScriptMasked(const TTimelineState& T, const TDisplayObject& Object, const TDisplayObject& MaskObject,
                                const TPlayerMatrix& MaskParent, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                                int Nesting) {
    // A clip masked by another (setMask): drawn into a group shown through the mask's fills.
    // A mask that is gone leaves the clip unmasked. The group covers the mask's ink alone.
    cairo_surface_t* recording = Record([&] { DrawObject(T, MaskObject, MaskParent, TPlayerCxForm(), true, Nesting); }, 0, 0);
    if (!recording) return;
    double x = 0, y = 0, w = 0, h = 0;
    InkBox(recording, x, y, w, h);
    if (w <= 0 || h <= 0) {
        cairo_surface_destroy(recording);
        return;   // a mask without area shows nothing
    }
    const int box[4] = {int(std::floor(x)), int(std::floor(y)), int(std::ceil(x + w)), int(std::ceil(y + h))};
    cairo_save(Cr);
    cairo_identity_matrix(Cr);
    cairo_rectangle(Cr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
    cairo_clip(Cr);
    ++Clips;
    cairo_push_group(Cr);
    const TDisplayObject* outer = std::exchange(InScriptMask, &Object);
    DrawObject(T, Object, M, CX, false, Nesting);
    InScriptMask = outer;
    cairo_pattern_t* content = cairo_pop_group(Cr);
    cairo_identity_matrix(Cr);
    if (!PaintLayerThroughMask(Cr, content, recording, box)) {
        cairo_pattern_t* mask = cairo_pattern_create_for_surface(recording);
        cairo_set_source(Cr, content);
        cairo_mask(Cr, mask);
        cairo_pattern_destroy(mask);
    }
    cairo_surface_destroy(recording);
    cairo_pattern_destroy(content);
    cairo_restore(Cr);
    --Clips;
}
