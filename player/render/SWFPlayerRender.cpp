// Painting the displayed frame with Cairo: shapes and morph shapes become paths per fill style,
// bitmaps become image surfaces, glyph outlines of embedded fonts draw static and edit texts, and
// clip layers become masks bounded to the mask's ink. Filters and blend modes work on an object
// drawn into a layer of its own. Shapes and glyphs are kept as pictures per character and device
// matrix, so that repeated and unmoved characters are painted rather than rasterised again; a
// matrix seen for the first time (an object turning or growing every frame) is drawn straight
// onto the frame. The quality setting chooses the anti-aliasing and the bitmap smoothing.
// Everything is drawn in twips under the placement matrices into one surface per player, then
// copied into the 24-bit bitmap.
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/render/SWFPlayerFrameStamp.h"
#include "player/render/SWFPlayerPainter.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsMorph.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsVideo.h"

namespace {

struct TSpareFrame {
    std::mutex Lock;
    cairo_surface_t* Surface = nullptr;
    ~TSpareFrame() {
        if (Surface) cairo_surface_destroy(Surface);
    }
};

TSpareFrame& SpareFrame() {
    static TSpareFrame spare;
    return spare;
}

}  // namespace

void TSWFRenderCache::KeepSpareFrame(cairo_surface_t* Surface) {
    if (!Surface) return;
    TSpareFrame& spare = SpareFrame();
    std::lock_guard<std::mutex> lock(spare.Lock);
    std::swap(spare.Surface, Surface);
    if (Surface) cairo_surface_destroy(Surface);
}

cairo_surface_t* TSWFRenderCache::TakeSpareFrame(int Width, int Height) {
    TSpareFrame& spare = SpareFrame();
    std::lock_guard<std::mutex> lock(spare.Lock);
    if (!spare.Surface || cairo_image_surface_get_width(spare.Surface) != Width ||
        cairo_image_surface_get_height(spare.Surface) != Height)
        return nullptr;
    return std::exchange(spare.Surface, nullptr);
}

namespace {

struct TSpareMemory {
    std::mutex Lock;
    std::unique_ptr<uint8_t[]> Memory[3];
    size_t Bytes[3] = {};
};

TSpareMemory& SpareMemory() {
    static TSpareMemory spare;
    return spare;
}

}  // namespace

void TSWFRenderCache::KeepSpareMemory(TWorkMemory Use, std::unique_ptr<uint8_t[]>& Memory, size_t& Bytes) {
    if (!Memory) return;
    TSpareMemory& spare = SpareMemory();
    const size_t use = size_t(Use);
    std::lock_guard<std::mutex> lock(spare.Lock);
    if (spare.Memory[use] && spare.Bytes[use] >= Bytes) return;
    spare.Memory[use] = std::move(Memory);
    spare.Bytes[use] = std::exchange(Bytes, 0);
}

void TSWFRenderCache::ReserveMemory(TWorkMemory Use, std::unique_ptr<uint8_t[]>& Memory, size_t& Bytes, size_t AtLeast) {
    if (Memory && Bytes >= AtLeast) return;
    Memory.reset();
    Bytes = 0;
    {
        TSpareMemory& spare = SpareMemory();
        const size_t use = size_t(Use);
        std::lock_guard<std::mutex> lock(spare.Lock);
        if (spare.Memory[use] && spare.Bytes[use] >= AtLeast) {
            Memory = std::move(spare.Memory[use]);
            Bytes = std::exchange(spare.Bytes[use], 0);
            return;
        }
    }
    Memory = std::make_unique_for_overwrite<uint8_t[]>(AtLeast);
    Bytes = AtLeast;
}

void TSWFRenderCacheDeleter::operator()(TSWFRenderCache* Cache) const { delete Cache; }

cairo_t* NewContext(cairo_surface_t* Surface, cairo_antialias_t Antialias) {
    cairo_t* cr = cairo_create(Surface);
    cairo_set_antialias(cr, Antialias);
    cairo_set_tolerance(cr, kCurveTolerance);
    return cr;
}

bool ToCairo(const TPlayerMatrix& M, cairo_matrix_t& Out) {
    const double det = M.A * M.D - M.B * M.C;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(M.TX) || !std::isfinite(M.TY)) return false;
    cairo_matrix_init(&Out, M.A, M.B, M.C, M.D, M.TX, M.TY);
    return true;
}

void SetColor(cairo_t* Cr, TRGBA Color, const TPlayerCxForm& CxForm) {
    CxForm.Apply(Color.C);
    cairo_set_source_rgba(Cr, Color.C[0] / 255, Color.C[1] / 255, Color.C[2] / 255, Color.C[3] / 255);
}

// A copy of a premultiplied surface with the colour transform applied to every pixel.
cairo_surface_t* TransformedSurface(cairo_surface_t* Source, const TPlayerCxForm& CxForm) {
    cairo_surface_flush(Source);
    const int width = cairo_image_surface_get_width(Source);
    const int height = cairo_image_surface_get_height(Source);
    cairo_surface_t* result = NewSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!result) return nullptr;
    const int sourceStride = cairo_image_surface_get_stride(Source);
    const int stride = cairo_image_surface_get_stride(result);
    const uint8_t* from = cairo_image_surface_get_data(Source);
    uint8_t* to = cairo_image_surface_get_data(result);
    for (int y = 0; y < height; ++y) {
        auto* in = reinterpret_cast<const uint32_t*>(from + size_t(y) * size_t(sourceStride));
        auto* out = reinterpret_cast<uint32_t*>(to + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            const double a = p >> 24;
            double c[4] = {double(p >> 16 & 0xFF), double(p >> 8 & 0xFF), double(p & 0xFF), a};
            if (a > 0)
                for (int i = 0; i < 3; ++i) c[i] = c[i] * 255 / a;
            CxForm.Apply(c);
            const double na = std::round(c[3]);
            const auto premultiplied = [&](double v) { return uint32_t(std::lround(v * na / 255)); };
            out[x] = uint32_t(na) << 24 | premultiplied(c[0]) << 16 | premultiplied(c[1]) << 8 | premultiplied(c[2]);
        }
    }
    cairo_surface_mark_dirty(result);
    return result;
}

// A copy of a script's bitmap as a surface (a drawing that shows it may be replayed after the
// script has changed its pixels); none when it is empty or there is no memory for it.
cairo_surface_t* ImageSurface(const TLoadedImage& Image) {
    if (Image.Width <= 0 || Image.Height <= 0 || Image.Pixels.size() < size_t(Image.Width) * size_t(Image.Height))
        return nullptr;
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, Image.Width, Image.Height);
    if (!surface) return nullptr;
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < Image.Height; ++y)
        std::memcpy(data + size_t(y) * size_t(stride), Image.Pixels.data() + size_t(y) * size_t(Image.Width),
                    size_t(Image.Width) * 4);
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* TPainter::ImageCopy(const TLoadedImage& Image) {
    if (const auto found = ImageCopies.find(&Image); found != ImageCopies.end())
        return cairo_surface_reference(found->second);
    cairo_surface_t* copy = ImageSurface(Image);
    const size_t bytes = Image.Pixels.size() * sizeof(uint32_t);
    if (copy && ImageCopyBytes + bytes <= kMaxImageCopyBytes) {
        ImageCopies.emplace(&Image, cairo_surface_reference(copy));
        ImageCopyBytes += bytes;
    }
    return copy;
}

cairo_surface_t* TPainter::BitmapSurface(uint16_t Id) {
    if (!E.Cache) E.Cache.reset(new TSWFRenderCache);
    TSWFRenderCache& cache = *E.Cache;
    TCachedBitmap& bitmap = cache.Bitmaps[Id];
    if (bitmap.Surface || bitmap.Failed) {
        bitmap.LastUse = cache.RenderCount;
        return bitmap.Surface;
    }
    // Not decoded yet, or let go: a size known from before must fit first.
    if ((bitmap.Bytes > 0 && !MakeBitmapRoom(bitmap.Bytes)) || cache.DecodedBytes >= kMaxBitmapBytes) return nullptr;
    cairo_surface_t* surface = nullptr;
    auto found = E.Dictionary.find(Id);
    if (found != E.Dictionary.end()) {
        if (auto* jpeg = dynamic_cast<const TSWFDefineBits*>(found->second))
            surface = DecodeJPEG(*jpeg, E.JPEGTables);
        else if (auto* lossless = dynamic_cast<const TSWFDefineBitsLossless*>(found->second))
            surface = DecodeLossless(*lossless);
    }
    if (!surface) {
        bitmap.Failed = true;
        return nullptr;
    }
    bitmap.Bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface));
    cache.DecodedBytes += bitmap.Bytes;
    if (!MakeBitmapRoom(bitmap.Bytes)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    bitmap.Surface = surface;
    bitmap.LastUse = cache.RenderCount;
    cache.BitmapBytes += bitmap.Bytes;
    return surface;
}

bool TPainter::MakeBitmapRoom(size_t Bytes) {
    TSWFRenderCache& cache = *E.Cache;
    while (cache.BitmapBytes + Bytes > kMaxBitmapBytes) {
        // The least recently used bitmap that this render has not drawn goes.
        TCachedBitmap* oldest = nullptr;
        for (auto& [id, bitmap] : cache.Bitmaps)
            if (bitmap.Surface && bitmap.LastUse != cache.RenderCount && (!oldest || bitmap.LastUse < oldest->LastUse))
                oldest = &bitmap;
        if (!oldest) return false;
        cairo_surface_destroy(std::exchange(oldest->Surface, nullptr));
        cache.BitmapBytes -= oldest->Bytes;
    }
    return true;
}

void TPainter::DrawVideo(const TSWFDefineVideoStream& Video, int32_t Frame, const TPlayerMatrix& M,
                         const TPlayerCxForm& CX, bool Mask, uint32_t Serial) {
    int width = 0, height = 0;
    // A stream a script attached shows in place of the video's own frames, scaled to its size.
    bool smooth = Video.VideoFlagsSmoothing, attached = false;
    const std::vector<uint32_t>* pixels = E.AttachedVideoPicture(Serial, width, height, smooth, attached);
    if (!attached) pixels = E.VideoPicture(Video.CharacterID, Frame, width, height);
    if (pixels)
        DrawPixels(*pixels, width, height, Video.Width * 20.0 / width, Video.Height * 20.0 / height, smooth,
                   M, CX, Mask);
}

void TPainter::DrawLoadedImage(const TLoadedImage& Image, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask,
                               bool Smooth) {
    DrawPixels(Image.Pixels, Image.Width, Image.Height, 20, 20, Smooth, M, CX, Mask, &Image);
}

void TPainter::DrawPixels(const std::vector<uint32_t>& Pixels, int Width, int Height, double ScaleX, double ScaleY,
                          bool Smooth, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask, const TLoadedImage* Image) {
    if (Width <= 0 || Height <= 0 || Pixels.size() < size_t(Width) * size_t(Height) || !SetMatrix(M)) return;
    // A copy of the pixels: a recording that draws them may be replayed after the decoder has
    // moved on to another picture.
    cairo_surface_t* picture = Image ? ImageCopy(*Image) : NewSurface(CAIRO_FORMAT_ARGB32, Width, Height);
    if (!picture) return;
    if (!Image) {
        uint8_t* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < Height; ++y)
            std::memcpy(data + size_t(y) * size_t(stride), Pixels.data() + size_t(y) * size_t(Width), size_t(Width) * 4);
        cairo_surface_mark_dirty(picture);
    }
    cairo_surface_t* source = CX.IsIdentity() || Mask ? cairo_surface_reference(picture) : TransformedSurface(picture, CX);
    cairo_surface_destroy(picture);
    if (!source) return;
    cairo_save(Cr);
    cairo_scale(Cr, ScaleX, ScaleY);
    cairo_set_source_surface(Cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(Cr), Smooth && SmoothBitmaps ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(Cr, 0, 0, Width, Height);
    cairo_fill(Cr);
    cairo_restore(Cr);
    cairo_surface_destroy(source);
}

void TPainter::DrawObject(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                          const TPlayerCxForm& CX, bool Mask, int Nesting) {
    if (!Object.Visible || (Object.IsMask && !Mask)) return;
    TDisplayObject* maskObject = Object.MaskPath.empty() || Mask || InScriptMask == &Object
                                     ? nullptr : E.FindDisplayObject(Object.MaskPath);
    TPlayerMatrix maskParent;
    if (maskObject && maskObject != &Object && E.ParentMatrix(Object.MaskPath, maskParent)) {
        DrawScriptMasked(T, Object, *maskObject, maskParent, M, CX, Nesting);
        return;
    }
    // Filters cache the object as a bitmap too.
    const bool cached = Object.CacheAsBitmap || (Object.Filters && Object.Filters->Count() > 0);
    bool oversize = false;   // too large a bitmap to cache: drawn as vectors, without filters
    if (cached && !Mask && !SnappedToPixels) {
        // A cached bitmap is drawn at whole pixels: the object moves by what the corner of its
        // bounds on the device lacks of the nearest whole pixel (its translation's when it has
        // no bounds), so that its opaque background covers whole pixels. A filtered object's
        // bitmap reaches beyond its bounds (FilterBitmapReach), and that corner is rounded with
        // halves away from zero: one at -19.5 goes to -20, moving the object up or left.
        const TPlayerMatrix device = Base * M * Object.Matrix;
        double box[4] = {device.TX, device.TY, device.TX, device.TY};
        E.ObjectBounds(Object, device, box);
        // Bitmaps are at most 2880 pixels a side up to SWF 9; from SWF 10 on 8191 a side and
        // 16,777,215 pixels in all.
        const double boxWidth = std::ceil(box[2] - box[0]), boxHeight = std::ceil(box[3] - box[1]);
        oversize = E.Version >= 10 ? boxWidth > 8191 || boxHeight > 8191 || boxWidth * boxHeight > 16777215.0
                                   : boxWidth > 2880 || boxHeight > 2880;
        if (!oversize && std::isfinite(box[0]) && std::isfinite(box[1]) && std::fabs(box[0]) < 1e9 && std::fabs(box[1]) < 1e9) {
            const TPlayerMatrix savedBase = Base;
            TPlayerMatrix shift;
            const double reach =
                Object.Filters ? FilterBitmapReach(*Object.Filters, std::sqrt(std::fabs(Base.A * Base.D - Base.B * Base.C)) * 20) : 0;
            shift.TX = std::round(box[0] - reach) - (box[0] - reach);
            shift.TY = std::round(box[1] - reach) - (box[1] - reach);
            Base = shift * Base;
            SnappedToPixels = true;
            DrawObject(T, Object, M, CX, Mask, Nesting);
            SnappedToPixels = false;
            Base = savedBase;
            return;
        }
    }
    const bool filtered = Object.Filters && Object.Filters->Count() > 0 && !oversize;
    if (Mask || (!filtered && Object.BlendMode <= 1)) {
        DrawCharacter(T, Object, M, CX, Mask, Nesting);
        return;
    }
    // Filters and blend modes work on the object drawn alone into a layer of its own.
    if ((Object.BlendMode == 11 || Object.BlendMode == 12) && !InLayer) return;   // no layer to cut
    // The layer covers the object's ink, widened by as far as its filters reach, and no more
    // than that much beyond the frame: pixels further out cannot reach the frame.
    const bool savedInLayer = InLayer;
    InLayer = true;
    cairo_surface_t* recording = Record([&] { DrawCharacter(T, Object, M, CX, false, Nesting); }, 0, 0);
    InLayer = savedInLayer;
    if (!recording) return;
    double x = 0, y = 0, w = 0, h = 0;
    InkBox(recording, x, y, w, h);
    const double scale = std::sqrt(std::fabs(Base.A * Base.D - Base.B * Base.C)) * 20;
    // Filters reach no further than the frame is wide or high: ink further out is cut.
    const int margin = filtered ? std::min(FilterMargin(*Object.Filters, scale), std::max(Width, Height)) : 0;
    const int x0 = int(std::max(std::floor(x) - margin, -1.0 * margin)), y0 = int(std::max(std::floor(y) - margin, -1.0 * margin));
    const int x1 = int(std::min(std::ceil(x + w) + margin, double(Width + margin)));
    const int y1 = int(std::min(std::ceil(y + h) + margin, double(Height + margin)));
    cairo_surface_t* layer = w > 0 && h > 0 && x1 > x0 && y1 > y0 ? NewSurface(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0) : nullptr;
    if (!layer) {
        cairo_surface_destroy(recording);
        return;
    }
    cairo_t* cr = cairo_create(layer);
    cairo_set_source_surface(cr, recording, -x0, -y0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(recording);
    cairo_surface_flush(layer);
    // Filters cost each of the layer's pixels, once per filter; a render spends at most
    // kMaxFilterWork on them, and layers past that are drawn without their filters.
    const int64_t work = int64_t(x1 - x0) * (y1 - y0) * (filtered ? Object.Filters->Count() : 0);
    if (filtered && int64_t(x1 - x0) * (y1 - y0) <= kMaxFilterPixels && work <= FilterWorkLeft) {
        FilterWorkLeft -= work;
        const TPlayerMatrix origin = Base * M * Object.Matrix;
        ApplyFilters(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(layer)), x1 - x0, y1 - y0,
                     cairo_image_surface_get_stride(layer) / 4, *Object.Filters, scale, origin.TX - x0, origin.TY - y0);
        cairo_surface_mark_dirty(layer);
    }
    CompositeLayer(layer, x0, y0, Object.BlendMode);
    cairo_surface_destroy(layer);
}

void TPainter::DrawCharacter(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                             const TPlayerCxForm& CX, bool Mask, int Nesting) {
    const TPlayerMatrix m = M * Object.Matrix;
    const TPlayerCxForm cx = CX * Object.CxForm;
    const TTimelineState* content = E.TimelineOf(Object);
    if (content && Object.HasScrollRect) {
        // Only the rectangle shows, its corner at the clip's origin. In a mask the rectangle
        // moves the content but does not cut it, as the original player masks.
        TPlayerMatrix scroll;
        scroll.TX = -Object.ScrollRect[0];
        scroll.TY = -Object.ScrollRect[1];
        if (Mask) {
            DrawTimeline(*content, m * scroll, cx, Mask, Nesting + 1);
            return;
        }
        if (!SetMatrix(m)) return;
        cairo_save(Cr);
        cairo_new_path(Cr);
        cairo_rectangle(Cr, 0, 0, Object.ScrollRect[2], Object.ScrollRect[3]);
        cairo_clip(Cr);
        ++Clips;
        DrawTimeline(*content, m * scroll, cx, Mask, Nesting + 1);
        cairo_restore(Cr);
        --Clips;
        return;
    }
    if (Object.HasOpaqueBackground && !Mask) {
        // The object's own bounds filled with the colour, under its matrix and colour transform.
        double box[4];
        if (E.ObjectBounds(Object, TPlayerMatrix(), box) && SetMatrix(m)) {
            TRGBA color;
            for (int i = 0; i < 4; ++i) color.C[i] = double(Object.OpaqueBackground >> (8 * i) & 0xFF);
            SetColor(Cr, color, cx);
            cairo_new_path(Cr);
            cairo_rectangle(Cr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
            cairo_fill(Cr);
        }
    }
    if (content) {
        const TSlice outer = Slice;
        Slice = SliceOf(Object, m, Nesting + 1);
        DrawTimeline(*content, m, cx, Mask, Nesting + 1);
        Slice = outer;
        return;
    }
    auto found = E.Dictionary.find(Object.CharacterId);
    if (found == E.Dictionary.end()) return;
    const TSWFObject* character = found->second;
    if (auto* shape = dynamic_cast<const TSWFDefineShape*>(character)) {
        // The geometry is built only when the shape is drawn, not when a kept picture serves. The
        // callbacks hold one reference each, which std::function keeps without allocating.
        struct TShapeDraw {
            TPainter& Painter;
            const TSWFDefineShape& Shape;
            const TPlayerMatrix& M;
            const TPlayerCxForm& CX;
            bool Mask;
            const TShapeGeometry* Geometry = nullptr;
            // The shape's geometry, sorted out of its records at its first draw and kept with
            // the character: objects drawn directly every frame do not sort it again.
            const std::vector<TStyleGroup>& Groups() {
                if (Geometry) return Geometry->Groups;
                std::shared_ptr<const TShapeGeometry>& kept = Painter.E.Cache->Shapes[&Shape];
                if (!kept) {
                    std::vector<TFillDef> fills;
                    std::vector<TLineDef> lines;
                    for (int i = 0; i < Shape.FillStyles.Count(); ++i)
                        fills.push_back(FillFromSWF(*Shape.FillStyles.Items(i), Shape.HasAlpha));
                    for (int i = 0; i < Shape.LineStyles.Count(); ++i)
                        lines.push_back(LineFromSWF(*Shape.LineStyles.Items(i), Shape.HasAlpha));
                    auto geometry = std::make_shared<TShapeGeometry>();
                    geometry->Groups = BuildGeometry(ToOps(Shape.Edges), std::move(fills), std::move(lines), Shape.HasAlpha);
                    geometry->OpenOutline = HasOpenOutline(geometry->Groups);
                    kept = std::move(geometry);
                }
                Geometry = kept.get();
                return Geometry->Groups;
            }
        } state{*this, *shape, m, cx, Mask};
        const auto draw = [&state] {
            state.Painter.DrawGeometry(state.Groups(), state.M, state.CX, state.Mask, FillRule(state.Shape));
        };
        const auto bounds = [&state](const TPlayerMatrix& Device, double Box[4]) {
            return GeometryBox(state.Groups(), Device, state.Painter.Base, state.Mask, Box);
        };
        if (Slice.Active && Nesting == Slice.Nesting) {
            // In a sprite with a scaling grid: drawn in the sprite's space, its points moved.
            DrawGeometry(SlicedGroups(state.Groups(), Object.Matrix), M, cx, Mask, FillRule(*shape));
            return;
        }
        // A kept picture holds the shape's own box, which a fill left open reaches beyond.
        state.Groups();
        if ((OnFrame() && state.Geometry->OpenOutline) || !DrawPicture(shape, 0, TRGBA(), m, cx, Mask, draw, bounds)) draw();
    } else if (auto* morph = dynamic_cast<const TSWFDefineMorphShape*>(character)) {
        const double t = Object.Ratio / 65535.0;
        std::vector<TFillDef> fills;
        std::vector<TLineDef> lines;
        // A morph fill at the ratio: for the shape's fills and for lines that paint with a fill.
        const auto morphFill = [&](TSWFMorphFillStyle* style) {
            TFillDef fill;
            if (auto* color = dynamic_cast<TSWFMorphColorFill*>(style)) {
                fill.Kind = TFillDef::Solid;
                // The original mixes solid colours at the ratio rounded to 256 steps, in whole
                // numbers rounded down: a third of the way from red to blue is 0xAA0054, two
                // thirds 0x5400AA.
                const int steps = (Object.Ratio + 128) >> 8;
                const TRGBA from = FromSWF(color->StartColor, true), to = FromSWF(color->EndColor, true);
                for (int k = 0; k < 4; ++k)
                    fill.Color.C[k] = double((int(from.C[k]) * (256 - steps) + int(to.C[k]) * steps) >> 8);
            } else if (auto* gradient = dynamic_cast<TSWFMorphGradientFill*>(style)) {
                fill.Kind = style->FillStyleType == fillLinearGradient ? TFillDef::Linear : TFillDef::Radial;
                fill.Matrix = Lerp(TPlayerMatrix::FromSWF(gradient->StartMatrix), TPlayerMatrix::FromSWF(gradient->EndMatrix), t);
                fill.Spread = gradient->SpreadMode;
                fill.LinearRGB = gradient->InterpolationMode == 1;
                for (int k = 1; k <= std::min<int>(gradient->Count, TSWFMorphGradientFill::MaxRecords); ++k)
                    fill.Stops.emplace_back(gradient->GetStartRatio(k) + (gradient->GetEndRatio(k) - gradient->GetStartRatio(k)) * t,
                                            Lerp(FromSWF(gradient->GetStartColor(k), true), FromSWF(gradient->GetEndColor(k), true), t));
                if (auto* focal = dynamic_cast<TSWFMorphFocalGradientFill*>(style))
                    fill.Focal = FocalFromSWF(focal->StartFocalPoint) +
                                 (FocalFromSWF(focal->EndFocalPoint) - FocalFromSWF(focal->StartFocalPoint)) * t;
            } else if (auto* image = dynamic_cast<TSWFMorphImageFill*>(style)) {
                fill.Kind = TFillDef::Bitmap;
                fill.BitmapId = image->BitmapId;
                fill.Matrix = Lerp(TPlayerMatrix::FromSWF(image->StartMatrix), TPlayerMatrix::FromSWF(image->EndMatrix), t);
                fill.Repeat = style->FillStyleType == fillTileBitmap || style->FillStyleType == fillNonSmoothTileBitmap;
                fill.Smooth = style->FillStyleType == fillTileBitmap || style->FillStyleType == fillClipBitmap;
            }
            return fill;
        };
        for (int i = 0; i < morph->MorphFillStyles.Count(); ++i) fills.push_back(morphFill(morph->MorphFillStyles.Items(i)));
        for (int i = 0; i < morph->MorphLineStyles.Count(); ++i) {
            const TSWFMorphLineStyle& style = *morph->MorphLineStyles.Items(i);
            TLineDef line;
            line.Width = style.StartWidth + (double(style.EndWidth) - style.StartWidth) * t;
            line.Color = Lerp(FromSWF(style.StartColor, true), FromSWF(style.EndColor, true), t);
            // The second form's caps, join, scale modes and closing as a shape's line style has
            // them; a line with a fill paints it at the ratio in place of its colours.
            if (auto* style2 = dynamic_cast<const TSWFMorphLineStyle2*>(&style))
                ApplyLineStyle2(line, *style2, morphFill);
            lines.push_back(line);
        }
        const std::vector<TOp> ops = MorphOps(ToOps(morph->StartEdges), ToOps(morph->EndEdges), t);
        DrawGeometry(BuildGeometry(ops, std::move(fills), std::move(lines), true), m, cx, Mask, CAIRO_FILL_RULE_EVEN_ODD);
    } else if (auto* video = dynamic_cast<const TSWFDefineVideoStream*>(character)) {
        DrawVideo(*video, Object.Ratio, m, cx, Mask, Object.Serial);
    } else if (auto* text = dynamic_cast<const TSWFDefineText*>(character)) {
        DrawText(*text, m, cx, Mask, Mask || Object.SnapshotSelected.empty() ? nullptr : &Object);
    } else if (auto* edit = dynamic_cast<const TSWFDefineEditText*>(character)) {
        DrawEditText(T, Object, *edit, m, cx, Mask);
    }
}

double TPainter::TSliceAxis::Map(double V) const {
    // The parts outside the grid keep their size on the stage; the grid's part takes the rest.
    if (V <= GridLow) return Low + (V - Low) / Scale;
    if (V >= GridHigh) return High - (High - V) / Scale;
    const double from = Low + (GridLow - Low) / Scale, to = High - (High - GridHigh) / Scale;
    return from + (V - GridLow) * (to - from) / (GridHigh - GridLow);
}

TPainter::TSlice TPainter::SliceOf(const TDisplayObject& Object, const TPlayerMatrix& M, int ChildNesting) const {
    TSlice slice;
    double grid[4];
    // Only a clip or button that is neither turned nor skewed is cut into its nine parts.
    if (!E.ScalingGridOf(Object, grid) || M.B != 0 || M.C != 0) return slice;
    double box[4];
    if (!E.ObjectBounds(Object, TPlayerMatrix(), box, false)) return slice;
    const auto axis = [](double Low, double High, double GridLow, double GridHigh, double Scale, TSliceAxis& Axis) {
        Axis = {Low, High, std::clamp(GridLow, Low, High), std::clamp(GridHigh, Low, High), std::fabs(Scale)};
        // A grid with no centre, or a sprite too small for its corners, scales as a whole.
        return Axis.GridLow < Axis.GridHigh && Axis.Scale > 0 && std::isfinite(Axis.Scale) &&
               (Axis.GridLow - Low) + (High - Axis.GridHigh) <= (High - Low) * Axis.Scale;
    };
    const bool x = axis(box[0], box[2], grid[0], grid[2], M.A, slice.X);
    const bool y = axis(box[1], box[3], grid[1], grid[3], M.D, slice.Y);
    if (!x) slice.X = {0, 1, 0, 1, 1};
    if (!y) slice.Y = {0, 1, 0, 1, 1};
    slice.Active = x || y;
    slice.Nesting = ChildNesting;
    return slice;
}

std::vector<TStyleGroup> TPainter::SlicedGroups(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& Child) const {
    std::vector<TStyleGroup> sliced = Groups;
    const auto point = [&](double& X, double& Y) {
        const double x = Child.A * X + Child.C * Y + Child.TX, y = Child.B * X + Child.D * Y + Child.TY;
        X = Slice.X.Map(x);
        Y = Slice.Y.Map(y);
    };
    const auto edges = [&](std::vector<std::vector<TEdge>>& Lists) {
        for (std::vector<TEdge>& list : Lists)
            for (TEdge& edge : list) {
                point(edge.X0, edge.Y0);
                point(edge.CX, edge.CY);
                point(edge.X1, edge.Y1);
            }
    };
    // Fills and lines keep the child's own matrix: gradients and bitmaps are placed by it, and
    // lines take its scale.
    const double lineScale = std::sqrt(std::fabs(Child.A * Child.D - Child.B * Child.C));
    for (TStyleGroup& group : sliced) {
        edges(group.FillEdges);
        edges(group.LineEdges);
        for (TFillDef& fill : group.Fills) fill.Matrix = Child * fill.Matrix;
        for (TLineDef& line : group.Lines) {
            line.Width *= lineScale;
            if (line.Fill) {
                auto fill = std::make_shared<TFillDef>(*line.Fill);
                fill->Matrix = Child * fill->Matrix;
                line.Fill = std::move(fill);
            }
        }
    }
    return sliced;
}

void TPainter::DrawRange(const TTimelineState& T, TIterator Begin, TIterator End, const TPlayerMatrix& M,
                         const TPlayerCxForm& CX, bool Mask, int Nesting) {
    for (TIterator it = Begin; it != End;) {
        const TDisplayObject& object = it->second;
        ++it;
        for (const TDisplayObject& beneath : object.Beneath) DrawObject(T, beneath, M, CX, Mask, Nesting);
        // A clip depth below the layer's own depth masks nothing: the object is drawn as it is.
        // A layer that setMask made a mask, or masked, is a clip layer no more.
        if (object.ClipDepth == 0 || object.ClipDepth <= object.Depth || Mask || object.IsMask || !object.MaskPath.empty()) {
            DrawObject(T, object, M, CX, Mask, Nesting);
            continue;
        }
        it = DrawClipLayer(T, object, it, End, M, CX, Nesting);
    }
}

const std::vector<double>& TPainter::FrameReach() {
    if (FrameReachKnown) return FrameReachRows;
    FrameReachKnown = true;
    if (E.RootPlacement.Visible) AddReach(E.Root, FrameBase * E.RootPlacement.Matrix, 0);
    for (const auto& [level, object] : E.Levels) AddReachObject(object, FrameBase * object.Matrix, 0);
    // The rows take the boxes rightmost first, each row once: a row already reached is skipped
    // by way of the next row not yet reached.
    const int rows = std::max(Height, 0);
    FrameReachRows.assign(size_t(rows), -HUGE_VAL);
    std::vector<int> unreached(size_t(rows) + 1);
    for (int row = 0; row <= rows; ++row) unreached[size_t(row)] = row;
    const auto find = [&](int Row) {
        while (unreached[size_t(Row)] != Row) Row = unreached[size_t(Row)] = unreached[size_t(unreached[size_t(Row)])];
        return Row;
    };
    std::sort(FrameReachBoxes.begin(), FrameReachBoxes.end(),
              [](const TReach& A, const TReach& B) { return A.Right > B.Right; });
    for (const TReach& box : FrameReachBoxes) {
        const int first = int(std::clamp(std::floor(box.Top), 0.0, double(rows)));
        const int end = int(std::clamp(std::ceil(box.Bottom), 0.0, double(rows)));
        for (int row = find(first); row < end; row = find(row)) {
            FrameReachRows[size_t(row)] = box.Right;
            unreached[size_t(row)] = row + 1;
        }
    }
    FrameReachBoxes = {};
    return FrameReachRows;
}

void TPainter::AddReach(const TTimelineState& T, const TPlayerMatrix& M, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    for (const auto& [depth, object] : T.DisplayList) {
        for (const TDisplayObject& beneath : object.Beneath) AddReachObject(beneath, M * beneath.Matrix, Nesting);
        AddReachObject(object, M * object.Matrix, Nesting);
    }
}

void TPainter::AddReachObject(const TDisplayObject& Object, const TPlayerMatrix& M, int Nesting) {
    if (!Object.Visible) return;
    if (Object.Sprite) {
        AddReach(*Object.Sprite, M, Nesting + 1);
        return;
    }
    // A field's box has edges only where it draws a border or background; its glyphs are
    // not counted.
    if (Object.TextField && !Object.TextField->Border && !Object.TextField->Background) return;
    double box[4];
    if (E.ObjectBounds(Object, M, box) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]))
        FrameReachBoxes.push_back({box[1], box[3], box[2]});
}

void TPainter::DrawTimeline(const TTimelineState& T, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask,
                            int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    if (T.Image) DrawLoadedImage(*T.Image, M, CX, Mask, T.SmoothImage);
    if (!T.Drawing.empty()) DrawCommands(T.Drawing, M, CX, Mask);
    DrawRange(T, T.DisplayList.begin(), T.DisplayList.end(), M, CX, Mask, Nesting);
}

namespace {

// Draws the focus rectangle, when one is shown, on top of the frame E rendered into Surface.
void DrawFocusRect(TSWFPlayerEngine& E, cairo_surface_t* Surface) {
    const TPlayerMatrix& view = E.ViewMatrix;
    double box[4];
    if (!E.FocusRectBox(box)) return;
    // The box's corners in pixels; the rectangle is drawn on its outermost pixels, not smoothed.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const double x : {box[0], box[2]})
        for (const double y : {box[1], box[3]}) {
            const double px = view.A * x + view.C * y + view.TX;
            const double py = view.B * x + view.D * y + view.TY;
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    const int width = cairo_image_surface_get_width(Surface), height = cairo_image_surface_get_height(Surface);
    if (!(x0 < width && y0 < height && x1 > 0 && y1 > 0)) return;   // off the bitmap (or not finite)
    const int left = int(std::lround(std::max(x0, -1.0))), top = int(std::lround(std::max(y0, -1.0)));
    const int right = int(std::lround(std::min(x1, width + 1.0))) - 1;
    const int bottom = int(std::lround(std::min(y1, height + 1.0))) - 1;
    if (right < left || bottom < top) return;
    const int stride = cairo_image_surface_get_stride(Surface);
    uint8_t* data = cairo_image_surface_get_data(Surface);
    const auto plot = [&](int X, int Y) {
        if (X >= 0 && X < width && Y >= 0 && Y < height)
            reinterpret_cast<uint32_t*>(data + size_t(Y) * size_t(stride))[X] = 0xFFFFFF00;
    };
    // Three pixels wide, inwards from the box's outermost pixels.
    for (int band = 0; band < 3 && left + band <= right - band && top + band <= bottom - band; ++band) {
        for (int x = left + band; x <= right - band; ++x) {
            plot(x, top + band);
            plot(x, bottom - band);
        }
        for (int y = top + band; y <= bottom - band; ++y) {
            plot(left + band, y);
            plot(right - band, y);
        }
    }
    cairo_surface_mark_dirty(Surface);
}

// Paints the whole frame of E onto Surface, under Base (twips to the surface's pixels).
void DrawFrame(TSWFPlayerEngine& E, cairo_surface_t* Surface, const TPlayerMatrix& Base, int Width, int Height) {
    cairo_t* cr = NewContext(Surface, EdgeSmoothing(E.Quality));
    const TColor background = E.Background;
    cairo_set_source_rgb(cr, (background & 0xFF) / 255.0, (background >> 8 & 0xFF) / 255.0, (background >> 16 & 0xFF) / 255.0);
    cairo_paint(cr);
    TSWFRenderCache& cache = *E.Cache;
    ++cache.RenderCount;
    cache.Full = false;
    std::erase_if(cache.Seen, [&](const auto& Entry) { return Entry.second + 1 < cache.RenderCount; });
    cache.DecodedBytes = 0;
    TPainter painter(E, cr, Surface, Base, Width, Height);
    painter.SetWholeFrame();
    painter.DrawLevel(E.Root, E.RootPlacement);
    for (const auto& [level, object] : E.Levels) painter.DrawLevel(E.Root, object);
    cairo_destroy(cr);
    cairo_surface_flush(Surface);
    DrawFocusRect(E, Surface);
}

}  // namespace

void TSWFPlayerEngine::Render(TBitmap& Bitmap, int32_t Width, int32_t Height, TSWFScaleMode Mode) {
    LastRenderSame = false;
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    Bitmap.SetSize(Width, Height);
    if (Width == 0 || Height == 0) return;

    // The stage fitted into the bitmap by the scale mode.
    const double stageWidth = Stage.Width(), stageHeight = Stage.Height();
    double sx = Width / stageWidth, sy = Height / stageHeight;
    // An empty stage is shown at its own size, which shows none of it.
    if (stageWidth <= 0 || stageHeight <= 0) Mode = TSWFScaleMode::NoScale;
    switch (Mode) {
        case TSWFScaleMode::ShowAll: sx = sy = std::min(sx, sy); break;
        case TSWFScaleMode::NoBorder: sx = sy = std::max(sx, sy); break;
        case TSWFScaleMode::ExactFit: break;
        case TSWFScaleMode::NoScale: sx = sy = 1.0 / 20; break;
    }
    TPlayerMatrix base;
    base.A = sx;
    base.D = sy;
    base.TX = (Width - stageWidth * sx) / 2 - Stage.Left * sx;
    base.TY = (Height - stageHeight * sy) / 2 - Stage.Top * sy;

    if (!Cache) Cache.reset(new TSWFRenderCache);
    cairo_surface_t*& surface = Cache->Frame;
    if (surface && (cairo_image_surface_get_width(surface) != Width || cairo_image_surface_get_height(surface) != Height)) {
        TSWFRenderCache::KeepSpareFrame(surface);
        surface = nullptr;
    }
    if (!surface) {
        Cache->HasStamp = false;
        surface = TSWFRenderCache::TakeSpareFrame(Width, Height);
    }
    if (!surface) surface = NewSurface(CAIRO_FORMAT_RGB24, Width, Height);
    if (!surface) {
        // Too large for Cairo: the background alone.
        for (int32_t y = 0; y < Height; ++y) {
            uint8_t* out = Bitmap.ScanLine(y);
            for (int32_t x = 0; x < Width; ++x) {
                out[x * 3] = uint8_t(Background >> 16);
                out[x * 3 + 1] = uint8_t(Background >> 8);
                out[x * 3 + 2] = uint8_t(Background);
            }
        }
        return;
    }
    ViewMatrix = base;
    HasView = true;
    // A frame that shows what the last one showed is not drawn again: the surface holds it.
    uint64_t stamp = 0;
    const bool stamped = FrameStamp(*this, base, Width, Height, stamp, Cache->StampHeld);
    const bool same = stamped && Cache->HasStamp && Cache->Stamp == stamp;
    Cache->HasStamp = stamped;
    Cache->Stamp = stamp;
    LastRenderSame = same;
    if (!same) DrawFrame(*this, surface, base, Width, Height);

    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    for (int32_t y = 0; y < Height; ++y) {
        static_assert(std::endian::native == std::endian::little);
        // A frame pixel is the word 0x00RRGGBB, in memory blue, green, red and a spare byte: four
        // are packed into three words without their spare bytes; the rest are copied whole over
        // the row, each spare byte overwritten by the next pixel.
        const uint8_t* in = data + size_t(y) * size_t(stride);
        uint8_t* out = Bitmap.ScanLine(y);
        int32_t x = 0;
#if defined(__SSE2__)
        // Four at a time as below in the two halves of a register, the second half's six bytes
        // then moved down beside the first's; sixteen bytes are stored where the row has room
        // for them, the last four overwritten by the next four pixels.
        {
            const __m128i lowPixel = _mm_set1_epi64x(0xFFFFFF), highPixel = _mm_set1_epi64x(0xFFFFFF000000);
            const __m128i firstHalf = _mm_setr_epi32(-1, 0xFFFF, 0, 0);
            for (; x + 6 <= Width; x += 4) {
                const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 4));
                const __m128i pairs = _mm_or_si128(_mm_and_si128(pixels, lowPixel),
                                                   _mm_and_si128(_mm_srli_epi64(pixels, 8), highPixel));
                const __m128i packed = _mm_or_si128(_mm_and_si128(pairs, firstHalf),
                                                    _mm_andnot_si128(firstHalf, _mm_srli_si128(pairs, 2)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 3), packed);
            }
        }
#endif
        for (; x + 4 <= Width; x += 4) {
            uint64_t first = 0, second = 0;   // pixels x and x + 1, x + 2 and x + 3
            std::memcpy(&first, in + size_t(x) * 4, 8);
            std::memcpy(&second, in + size_t(x) * 4 + 8, 8);
            const uint64_t low = (first & 0xFFFFFF) | (first >> 8 & 0xFFFFFF000000) | second << 48;
            const uint32_t high = uint32_t((second >> 16 & 0xFF) | (second >> 24 & 0xFFFFFF00));
            std::memcpy(out + size_t(x) * 3, &low, 8);
            std::memcpy(out + size_t(x) * 3 + 8, &high, 4);
        }
        for (; x + 1 < Width; ++x) std::memcpy(out + size_t(x) * 3, in + size_t(x) * 4, 4);
        if (x < Width) std::memcpy(out + size_t(Width - 1) * 3, in + size_t(Width - 1) * 4, 3);
    }
}

void DrawIntoPixels(TSWFPlayerEngine& E, const TTimelineState& Source, TLoadedImage& Target, const TPlayerMatrix& Matrix,
                    const TPlayerCxForm& CxForm, const double* Clip, uint8_t BlendMode, const std::string& SourcePath) {
    if (Target.Width <= 0 || Target.Height <= 0 || Target.Pixels.size() < size_t(Target.Width) * size_t(Target.Height))
        return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Target.Pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, Target.Width, Target.Height,
                                                                   Target.Width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_t* cr = NewContext(surface, EdgeSmoothing(E.Quality));
    if (Clip) {
        cairo_rectangle(cr, Clip[0], Clip[1], Clip[2], Clip[3]);
        cairo_clip(cr);
    }
    if (!E.Cache) E.Cache.reset(new TSWFRenderCache);
    // Twips of the source to pixels of the target.
    const TPlayerMatrix base{Matrix.A / 20, Matrix.B / 20, Matrix.C / 20, Matrix.D / 20, Matrix.TX, Matrix.TY};
    // A clip a script masked shows through its mask, which stands where it stands against the
    // clip's parent: the clip's own matrix is left out for both. The draw's matrix moves the
    // clip, not the mask, which keeps to the bitmap's own pixels.
    const TDisplayObject* object = SourcePath.empty() ? nullptr : E.FindDisplayObject(SourcePath);
    const TDisplayObject* mask = object && !object->MaskPath.empty() ? E.FindDisplayObject(object->MaskPath) : nullptr;
    TPlayerMatrix sourceParent, maskParent;
    cairo_matrix_t fromParent, fromDrawn;
    cairo_matrix_init_identity(&fromParent);
    if (mask == object || !E.ParentMatrix(SourcePath, sourceParent) || !E.ParentMatrix(object->MaskPath, maskParent) ||
        !ToCairo(sourceParent, fromParent) || cairo_matrix_invert(&fromParent) != CAIRO_STATUS_SUCCESS ||
        !ToCairo({Matrix.A, Matrix.B, Matrix.C, Matrix.D, Matrix.TX * 20, Matrix.TY * 20}, fromDrawn) ||
        cairo_matrix_invert(&fromDrawn) != CAIRO_STATUS_SUCCESS)
        mask = nullptr;
    else
        cairo_matrix_multiply(&fromParent, &fromParent, &fromDrawn);
    const auto draw = [&](TPainter& Painter) {
        const TPlayerMatrix toSource{fromParent.xx, fromParent.yx, fromParent.xy, fromParent.yy, fromParent.x0, fromParent.y0};
        if (mask) Painter.DrawTimelineMasked(Source, CxForm, *mask, toSource * maskParent);
        else Painter.DrawTimeline(Source, TPlayerMatrix(), CxForm, false, 0);
    };
    TPainter painter(E, cr, surface, base, Target.Width, Target.Height);
    if (BlendMode <= 2) {
        draw(painter);
    } else if (cairo_surface_t* layer = NewSurface(CAIRO_FORMAT_ARGB32, Target.Width, Target.Height)) {
        // The source drawn alone, then put onto the bitmap by the blend mode, within the clip.
        cairo_t* layerCr = NewContext(layer, EdgeSmoothing(E.Quality));
        {
            TPainter layerPainter(E, layerCr, layer, base, Target.Width, Target.Height);
            draw(layerPainter);
        }
        cairo_destroy(layerCr);
        cairo_surface_flush(layer);
        painter.Composite(layer, BlendMode);
        cairo_surface_destroy(layer);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}
