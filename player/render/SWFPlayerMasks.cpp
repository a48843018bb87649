// Masks: a clip layer shows the objects up to its clip depth only where it has fills, and a clip
// that a script masked (setMask) shows only through its mask's fills.
#include <cairo.h>

#include <cmath>
#include <utility>

#include "player/render/SWFPlayerPainter.h"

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
    ShowThroughMask(maskRecording, [&] { DrawRange(T, Begin, clippedEnd, M, CX, false, Nesting); });
    return clippedEnd;
}

void TPainter::DrawScriptMasked(const TTimelineState& T, const TDisplayObject& Object, const TDisplayObject& MaskObject,
                                const TPlayerMatrix& MaskParent, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                                int Nesting) {
    // A clip masked by another (setMask): drawn into a group shown through the mask's fills, as
    // a clip layer's objects are. A mask that is gone leaves the clip unmasked.
    cairo_surface_t* recording = Record([&] { DrawObject(T, MaskObject, MaskParent, TPlayerCxForm(), true, Nesting); }, 0, 0);
    if (!recording) return;
    ShowThroughMask(recording, [&] {
        const TDisplayObject* outer = std::exchange(InScriptMask, &Object);
        DrawObject(T, Object, M, CX, false, Nesting);
        InScriptMask = outer;
    });
}

void TPainter::DrawTimelineMasked(const TTimelineState& T, const TPlayerCxForm& CX, const TDisplayObject& Mask,
                                  const TPlayerMatrix& MaskParent) {
    cairo_surface_t* recording = Record([&] { DrawObject(T, Mask, MaskParent, TPlayerCxForm(), true, 0); }, 0, 0);
    if (!recording) return;
    ShowThroughMask(recording, [&] { DrawTimeline(T, TPlayerMatrix(), CX, false, 0); });
}

void TPainter::ShowThroughMask(cairo_surface_t* MaskRecording, const std::function<void()>& Content) {
    double x = 0, y = 0, w = 0, h = 0;
    InkBox(MaskRecording, x, y, w, h);
    if (w <= 0 || h <= 0) {
        cairo_surface_destroy(MaskRecording);
        return;   // a mask without area shows nothing
    }
    cairo_save(Cr);
    cairo_identity_matrix(Cr);
    cairo_rectangle(Cr, std::floor(x), std::floor(y), std::ceil(x + w) - std::floor(x), std::ceil(y + h) - std::floor(y));
    cairo_clip(Cr);
    ++Clips;
    cairo_push_group(Cr);
    Content();
    cairo_pattern_t* content = cairo_pop_group(Cr);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(MaskRecording);
    cairo_surface_destroy(MaskRecording);
    cairo_identity_matrix(Cr);
    cairo_set_source(Cr, content);
    cairo_mask(Cr, mask);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(content);
    cairo_restore(Cr);
    --Clips;
}
