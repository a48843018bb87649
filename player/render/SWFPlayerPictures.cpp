// Kept pictures: shapes and glyphs drawn once under a matrix and kept as their ink, painted again
// while they are drawn the same way, and the canvases and recordings they are drawn into.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/render/SWFPlayerPainter.h"

namespace {

void FreePixels(void* Pixels) { std::free(Pixels); }
const cairo_user_data_key_t kOwnPixels{};

// The part of a premultiplied ARGB picture that holds ink, as a surface whose corner was at
// (X, Y) of the picture (a single clear pixel when there is no ink), with the opaque run of each
// of its rows; none when there is no memory for it. The ink is copied into memory of its own,
// not cleared first since the copy writes all of it, unless the picture may be kept as it is
// (Adopt) and is mostly ink: the result is then the picture itself, with a reference more.
cairo_surface_t* KeepInk(cairo_surface_t* Picture, bool Adopt, int& X, int& Y, std::vector<uint16_t>& OpaqueRuns) {
    const uint8_t* Data = cairo_image_surface_get_data(Picture);
    const int Stride = cairo_image_surface_get_stride(Picture);
    const int Width = cairo_image_surface_get_width(Picture), Height = cairo_image_surface_get_height(Picture);
    int x0 = Width, y0 = Height, x1 = -1, y1 = -1;
    for (int y = 0; y < Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(Data + size_t(y) * size_t(Stride));
        int first = 0;
        while (first < Width && !(row[first] >> 24)) ++first;
        if (first == Width) continue;
        int last = Width - 1;
        while (!(row[last] >> 24)) --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    const bool ink = x1 >= 0;
    if (!ink) x0 = y0 = x1 = y1 = 0;
    // A picture that is mostly ink is kept whole: its clear margins cost less to paint than a
    // copy of it costs to make.
    const bool whole = Adopt && ink && int64_t(x1 - x0 + 1) * (y1 - y0 + 1) * 4 >= int64_t(Width) * Height * 3;
    if (whole) {
        x0 = y0 = 0;
        x1 = Width - 1;
        y1 = Height - 1;
    }
    const int width = x1 - x0 + 1, height = y1 - y0 + 1;
    const int stride = whole ? Stride : cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    uint8_t* pixels = nullptr;
    cairo_surface_t* surface = nullptr;
    if (whole) {
        surface = cairo_surface_reference(Picture);
    } else {
        pixels = static_cast<uint8_t*>(std::malloc(size_t(stride) * size_t(height)));
        if (!pixels) return nullptr;
        surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_set_user_data(surface, &kOwnPixels, pixels, FreePixels) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            std::free(pixels);
            return nullptr;
        }
    }
    OpaqueRuns.assign(size_t(height) * 2, 0);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(Data + size_t(y + y0) * size_t(Stride)) + x0;
        if (pixels) {
            uint8_t* out = pixels + size_t(y) * size_t(stride);
            if (ink) std::memcpy(out, in, size_t(width) * 4);
            else std::memset(out, 0, 4);
        }
        int best = 0, bestEnd = 0;
        for (int x = 0; x < width;) {
            if (!ink || in[x] >> 24 != 0xFF) {
                ++x;
                continue;
            }
            const int first = x;
            while (x + 4 <= width && (in[x] & in[x + 1] & in[x + 2] & in[x + 3]) >> 24 == 0xFF) x += 4;
            while (x < width && in[x] >> 24 == 0xFF) ++x;
            if (x - first > bestEnd - best) best = first, bestEnd = x;
        }
        OpaqueRuns[size_t(y) * 2] = uint16_t(best);
        OpaqueRuns[size_t(y) * 2 + 1] = uint16_t(bestEnd);
    }
    if (pixels) cairo_surface_mark_dirty(surface);
    X = x0;
    Y = y0;
    return surface;
}

// Premultiplied pixels painted over others as Cairo's OVER operator paints them, to the bit:
// each channel is the source's plus the destination's times the source's transparency,
// rounded, and clamped.
inline void PaintOver(const uint32_t* Source, uint32_t* Target, int Count) {
    for (int x = 0; x < Count; ++x) {
        const uint32_t s = Source[x], alpha = s >> 24;
        if (alpha == 0) continue;
        if (alpha == 0xFF) {
            Target[x] = s;
            continue;
        }
        const uint32_t d = Target[x], transparency = 0xFF - alpha;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t t = (d >> shift & 0xFF) * transparency + 0x80;
            t = (t + (t >> 8)) >> 8;
            out |= std::min<uint32_t>(t + (s >> shift & 0xFF), 0xFF) << shift;
        }
        Target[x] = out;
    }
}

}  // namespace

bool TPainter::DrawPicture(const void* Character, int32_t Part, const TRGBA& Color, const TPlayerMatrix& M,
                           const TPlayerCxForm& CX, bool Mask, const std::function<void()>& Draw,
                           const TBoundsFunc& Bounds) {
    const TPlayerMatrix device = Base * Placed(M);
    if (!std::isfinite(device.TX) || !std::isfinite(device.TY) || std::fabs(device.TX) > 1e7 || std::fabs(device.TY) > 1e7)
        return false;
    const double wholeX = std::floor(device.TX), wholeY = std::floor(device.TY);
    TPictureKey key;
    key.Character = Character;
    key.Part = Part;
    key.Values = {device.A, device.B, device.C, device.D, device.TX - wholeX, device.TY - wholeY,
                  (Mask ? 1.0 : 0.0) + 2.0 * double(E.Quality) + (InLayer ? 16.0 : 0.0),
                  CX.Mult[0], CX.Mult[1], CX.Mult[2], CX.Mult[3], CX.Add[0], CX.Add[1], CX.Add[2], CX.Add[3],
                  Base.A * Base.D - Base.B * Base.C, Color.C[0], Color.C[1], Color.C[2], Color.C[3]};
    // A matrix or colour that is not a number draws nothing that a picture could keep.
    for (const double value : key.Values)
        if (!std::isfinite(value)) return false;
    key.Hash = TPictureKeyHash::Of(key);
    TSWFRenderCache& cache = *E.Cache;
    auto cached = cache.MayHavePicture(key.Hash) ? cache.Pictures.find(key) : cache.Pictures.end();
    if (cached == cache.Pictures.end()) {
        if (cache.Full) return false;
        // After a player's first render, the first use of a key is drawn straight onto the
        // frame, as an object whose matrix changes every frame is; the second keeps a picture.
        bool once = false;
        if (cache.RenderCount > 1) {
            const auto [seen, first] = cache.Seen.try_emplace(key, cache.RenderCount);
            once = first;
            if (!first) cache.Seen.erase(seen);
        }
        TPlayerMatrix pictureDevice = device;
        pictureDevice.TX -= wholeX;
        pictureDevice.TY -= wholeY;
        double box[4];
        if (Bounds && Bounds(pictureDevice, box)) {
            // The box from the geometry: the picture is drawn straight into its canvas.
            const int x0 = int(std::floor(std::max(box[0], -1e6))), y0 = int(std::floor(std::max(box[1], -1e6)));
            const int width = int(std::ceil(std::min(box[2], 1e6))) - x0, height = int(std::ceil(std::min(box[3], 1e6))) - y0;
            const size_t bytes = width > 0 && height > 0 ? size_t(width) * size_t(height) * 4 : 0;
            if (once) {
                if (bytes == 0) return false;
                if (DrawOnFrame(Draw, -wholeX, -wholeY, x0, y0, width, height)) return true;
                // Not on the frame, or under a clip a view cannot take: drawn into a canvas
                // that is painted and let go, as a kept picture would be.
                if (bytes > kMaxPictureSize) return false;
                cairo_surface_t* canvas = DrawInto(Draw, -wholeX, -wholeY, x0, y0, width, height);
                if (!canvas) return false;
                TCachedPicture picture;
                picture.Surface = canvas;
                picture.OpaqueRuns.assign(size_t(height) * 2, 0);   // every pixel blended
                PaintPicture(picture, int(wholeX) + x0, int(wholeY) + y0);
                ReleaseCanvas(canvas);
                return true;
            }
            if (bytes == 0 || bytes > kMaxPictureSize || !MakeRoom(bytes)) return false;
            cairo_surface_t* canvas = DrawInto(Draw, -wholeX, -wholeY, x0, y0, width, height);
            if (!canvas || !KeepPicture(key, canvas, x0, y0)) return false;
        } else {
            if (once) return false;
            // Drawn at the fractional translation into a recording, whose ink gives the picture's
            // box whatever bounds the file declares.
            cairo_surface_t* recording = Record(Draw, -wholeX, -wholeY);
            if (!recording) return false;
            double x = 0, y = 0, w = 0, h = 0;
            InkBox(recording, x, y, w, h);
            const int x0 = int(std::floor(std::max(x, -1e6))), y0 = int(std::floor(std::max(y, -1e6)));
            const int width = int(std::ceil(std::min(x + w, 1e6))) - x0, height = int(std::ceil(std::min(y + h, 1e6))) - y0;
            const size_t bytes = width > 0 && height > 0 ? size_t(width) * size_t(height) * 4 : 0;
            cairo_surface_t* canvas = bytes > 0 && bytes <= kMaxPictureSize && MakeRoom(bytes)
                                          ? PictureCanvas(width, height)
                                          : nullptr;
            if (canvas) {
                cairo_t* cr = cairo_create(canvas);
                cairo_set_source_surface(cr, recording, -x0, -y0);
                cairo_paint(cr);
                cairo_destroy(cr);
                cairo_surface_flush(canvas);
            }
            if (!canvas || !KeepPicture(key, canvas, x0, y0)) {
                // Not kept: the recording is played onto the frame.
                if (bytes > 0) Replay(recording, wholeX, wholeY);
                cairo_surface_destroy(recording);
                return true;
            }
            cairo_surface_destroy(recording);
        }
        cached = cache.Pictures.find(key);
    }
    TCachedPicture& picture = cached->second;
    picture.LastUse = cache.RenderCount;
    PaintPicture(picture, int(wholeX) + picture.X, int(wholeY) + picture.Y);
    return true;
}

cairo_surface_t* TPainter::PictureCanvas(int Width, int Height) {
    const size_t bytes = size_t(Width) * size_t(Height) * 4;
    TSWFRenderCache& cache = *E.Cache;
    if (bytes > kMaxScratchBytes || ScratchInUse) return NewSurface(CAIRO_FORMAT_ARGB32, Width, Height);
    TSWFRenderCache::ReserveMemory(TSWFRenderCache::TWorkMemory::Scratch, cache.Scratch, cache.ScratchBytes, bytes);
    std::memset(cache.Scratch.get(), 0, bytes);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(cache.Scratch.get(), CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    ScratchInUse = true;
    return surface;
}

template <class TDraw>
void TPainter::DrawRedirected(cairo_surface_t* Surface, double ShiftX, double ShiftY, const TDraw& Draw) {
    const TPlayerMatrix savedBase = Base;
    TPlayerMatrix shift;
    shift.TX = ShiftX;
    shift.TY = ShiftY;
    Base = shift * Base;
    cairo_t* saved = Cr;
    Cr = NewContext(Surface, Antialias);
    Draw();
    cairo_destroy(Cr);
    Cr = saved;
    Base = savedBase;
}

cairo_surface_t* TPainter::DrawInto(const std::function<void()>& Draw, double ShiftX, double ShiftY, int X0, int Y0,
                                    int Width, int Height) {
    cairo_surface_t* surface = PictureCanvas(Width, Height);
    if (!surface) return nullptr;
    DrawRedirected(surface, ShiftX - X0, ShiftY - Y0, Draw);
    cairo_surface_flush(surface);
    return surface;
}

bool TPainter::DrawOnFrame(const std::function<void()>& Draw, double ShiftX, double ShiftY, int X0, int Y0, int Width,
                           int Height) {
    if (cairo_get_group_target(Cr) != Frame) return false;
    // The part of the box on the frame; the shift keeps the device space of a canvas at the
    // box's corner, so that the source is sampled as in a picture.
    const int frameX = int(-ShiftX) + X0, frameY = int(-ShiftY) + Y0;
    int left = std::max(frameX, 0), top = std::max(frameY, 0);
    int right = std::min(frameX + Width, this->Width), bottom = std::min(frameY + Height, this->Height);
    // A clip set on the frame is taken along when it is whole-pixel rectangles.
    std::vector<cairo_rectangle_t> clips;
    if (Clips > 0) {
        cairo_matrix_t user;
        cairo_get_matrix(Cr, &user);
        cairo_identity_matrix(Cr);
        cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(Cr);
        cairo_set_matrix(Cr, &user);
        const bool whole = list->status == CAIRO_STATUS_SUCCESS;
        if (whole) clips.assign(list->rectangles, list->rectangles + list->num_rectangles);
        cairo_rectangle_list_destroy(list);
        if (!whole) return false;
        int clipLeft = right, clipTop = bottom, clipRight = left, clipBottom = top;
        for (const cairo_rectangle_t& r : clips) {
            clipLeft = std::min(clipLeft, int(std::floor(r.x)));
            clipTop = std::min(clipTop, int(std::floor(r.y)));
            clipRight = std::max(clipRight, int(std::ceil(r.x + r.width)));
            clipBottom = std::max(clipBottom, int(std::ceil(r.y + r.height)));
        }
        left = std::max(left, clipLeft), top = std::max(top, clipTop);
        right = std::min(right, clipRight), bottom = std::min(bottom, clipBottom);
    }
    if (left >= right || top >= bottom) return true;   // none of it shows
    cairo_surface_flush(Frame);
    const int stride = cairo_image_surface_get_stride(Frame);
    uint8_t* corner = cairo_image_surface_get_data(Frame) + size_t(top) * size_t(stride) + size_t(left) * 4;
    cairo_surface_t* view =
        cairo_image_surface_create_for_data(corner, cairo_image_surface_get_format(Frame), right - left, bottom - top, stride);
    if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(view);
        return false;
    }
    DrawRedirected(view, ShiftX - (X0 + left - frameX), ShiftY - (Y0 + top - frameY), [&] {
        if (!clips.empty()) {
            for (const cairo_rectangle_t& r : clips) cairo_rectangle(Cr, r.x - left, r.y - top, r.width, r.height);
            cairo_clip(Cr);
        }
        Draw();
    });
    cairo_surface_finish(view);
    cairo_surface_destroy(view);
    cairo_surface_mark_dirty_rectangle(Frame, left, top, right - left, bottom - top);
    return true;
}

void TPainter::ReleaseCanvas(cairo_surface_t* Canvas) {
    // A scratch canvas is finished, so that nothing that may still hold it reads the scratch
    // memory when the next picture is drawn there.
    if (ScratchInUse && cairo_image_surface_get_data(Canvas) == E.Cache->Scratch.get()) {
        cairo_surface_finish(Canvas);
        ScratchInUse = false;
    }
    cairo_surface_destroy(Canvas);
}

bool TPainter::KeepPicture(const TPictureKey& Key, cairo_surface_t* Canvas, int X0, int Y0) {
    TCachedPicture picture;
    int inkX = 0, inkY = 0;
    const bool scratch = ScratchInUse && cairo_image_surface_get_data(Canvas) == E.Cache->Scratch.get();
    picture.Surface = KeepInk(Canvas, !scratch, inkX, inkY, picture.OpaqueRuns);
    ReleaseCanvas(Canvas);
    if (!picture.Surface) return false;
    picture.X = X0 + inkX;
    picture.Y = Y0 + inkY;
    picture.Bytes = size_t(cairo_image_surface_get_stride(picture.Surface)) *
                    size_t(cairo_image_surface_get_height(picture.Surface));
    picture.LastUse = E.Cache->RenderCount;
    E.Cache->PictureBytes += picture.Bytes;
    E.Cache->Pictures.emplace(Key, std::move(picture));
    E.Cache->AddToFilter(Key.Hash);
    return true;
}

void TPainter::PaintPicture(const TCachedPicture& Picture, int X, int Y) {
    if (Clips > 0 || cairo_get_group_target(Cr) != Frame) {
        Replay(Picture.Surface, X, Y);
        return;
    }
    // Straight onto the frame, where nothing clips: the opaque middle of each row is copied,
    // the rest blended as Cairo would blend it.
    const int pictureWidth = cairo_image_surface_get_width(Picture.Surface);
    const int pictureHeight = cairo_image_surface_get_height(Picture.Surface);
    const int x0 = std::max(X, 0), x1 = std::min(X + pictureWidth, Width);
    const int y0 = std::max(Y, 0), y1 = std::min(Y + pictureHeight, Height);
    if (x0 >= x1 || y0 >= y1) return;
    cairo_surface_flush(Frame);
    uint8_t* to = cairo_image_surface_get_data(Frame);
    const int frameStride = cairo_image_surface_get_stride(Frame);
    const uint8_t* from = cairo_image_surface_get_data(Picture.Surface);
    const int stride = cairo_image_surface_get_stride(Picture.Surface);
    for (int y = y0; y < y1; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from + size_t(y - Y) * size_t(stride)) - X;
        auto* out = reinterpret_cast<uint32_t*>(to + size_t(y) * size_t(frameStride));
        const int opaqueBegin = std::clamp(X + Picture.OpaqueRuns[size_t(y - Y) * 2], x0, x1);
        const int opaqueEnd = std::clamp(X + Picture.OpaqueRuns[size_t(y - Y) * 2 + 1], opaqueBegin, x1);
        PaintOver(in + x0, out + x0, opaqueBegin - x0);
        std::memcpy(out + opaqueBegin, in + opaqueBegin, size_t(opaqueEnd - opaqueBegin) * 4);
        PaintOver(in + opaqueEnd, out + opaqueEnd, x1 - opaqueEnd);
    }
    cairo_surface_mark_dirty_rectangle(Frame, x0, y0, x1 - x0, y1 - y0);
}

cairo_surface_t* TPainter::Record(const std::function<void()>& Draw, double ShiftX, double ShiftY) {
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    if (cairo_surface_status(recording) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(recording);
        return nullptr;
    }
    DrawRedirected(recording, ShiftX, ShiftY, Draw);
    return recording;
}

void TPainter::Replay(cairo_surface_t* Surface, double X, double Y) {
    cairo_save(Cr);
    cairo_identity_matrix(Cr);
    cairo_set_source_surface(Cr, Surface, X, Y);
    cairo_paint(Cr);
    cairo_restore(Cr);
}

bool TPainter::MakeRoom(size_t Bytes) {
    TSWFRenderCache& cache = *E.Cache;
    if (cache.PictureBytes + Bytes <= kMaxPictureBytes) return true;
    // Pictures that the last render did not use go, in one pass; when that is not enough the
    // cache takes nothing more in this render.
    for (auto it = cache.Pictures.begin(); it != cache.Pictures.end();) {
        if (it->second.LastUse + 1 < cache.RenderCount) {
            cairo_surface_destroy(it->second.Surface);
            cache.PictureBytes -= it->second.Bytes;
            it = cache.Pictures.erase(it);
        } else {
            ++it;
        }
    }
    std::fill(cache.PictureFilter.begin(), cache.PictureFilter.end(), 0);
    for (const auto& [key, picture] : cache.Pictures) cache.AddToFilter(key.Hash);
    cache.Full = cache.PictureBytes + Bytes > kMaxPictureBytes;
    return !cache.Full;
}
