// The anti-aliased drawing layer, rasterised by Cairo onto the pixels of our GDI bitmaps.
//
// Each drawing call builds its shape in Cairo, takes the target pixels under the shape's device
// extents into a Cairo image surface of the bitmap's size, draws, and writes those pixels back, so
// that GDI drawing between two calls on the same context is never lost or overwritten.
#include "graphics/GdiPlus.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <unordered_map>
#include <vector>

#include "graphics/GDIInternal.h"

// The objects behind the handles. Every call checks its handles against the table of live ones.
struct GpObject {
    // Objects are owned through std::unique_ptr<GpObject> in the live table, so this virtual
    // destructor is what lets removal run each derived destructor, such as the ones that free
    // Cairo surfaces.
    virtual ~GpObject() = default;
};

// State of one drawing handle on a device context. It stores the HDC rather than the context
// itself, and Render looks the context up again on every call.
struct GpGraphics : GpObject {
    HDC dc = nullptr;
    // Read by Render to choose Cairo's antialiasing, and by GdipDrawImageRectI to choose the image
    // filter.
    int smoothing = SmoothingModeDefault;
    // Maps drawing coordinates onto the bitmap's pixel grid, ahead of Render's half-pixel shift.
    // It starts as identity and changes only by prepending operations or by a reset.
    cairo_matrix_t world{1, 0, 0, 1, 0, 0};
    // Kept between calls and recreated only when it no longer matches the bitmap's width or
    // height. It holds only the pixels copied in for the current shape, so outside that area its
    // contents are left over from earlier calls.
    cairo_surface_t* surface = nullptr;   // the size of the target bitmap
    ~GpGraphics() override {
        if (surface) cairo_surface_destroy(surface);
    }
};

// A pen is its colour, width and dash pattern; SetPen turns them into Cairo stroke settings at
// draw time.
struct GpPen : GpObject {
    ARGB color = 0;
    // Zero is accepted and drawn one pixel wide; negative and NaN widths are refused by the
    // setters.
    REAL width = 1;
    // With DashStyleCustom and no array set, `dashes` is empty and the pen draws solid.
    GpDashStyle dashStyle = DashStyleSolid;
    std::vector<double> dashes;   // custom lengths in pen widths
};

// One record serves all three brush kinds. Kind decides which fields SetBrush reads, and the
// getters refuse a brush of the wrong kind.
struct GpBrush : GpObject {
    enum class Kind { Solid, Hatch, Linear } kind = Kind::Solid;
    ARGB color = 0;        // solid colour, hatch foreground, gradient start
    ARGB color2 = 0;       // hatch background, gradient end
    int hatchStyle = 0;
    // Gradient axis ends, read only for Linear brushes; they are never equal, as
    // GdipCreateLineBrushI refuses that.
    TPoint point1, point2;
};

// A figure list in drawing coordinates, replayed into Cairo when drawn.
struct GpPath : GpObject {
    // One recorded step. The meaning of v depends on kind: Line uses x1, y1, x2, y2; Arc uses the
    // box x, y, width, height, then the start and sweep angles; Bezier uses all eight as four
    // points; Close uses none.
    struct Item {
        enum class Kind { Line, Arc, Bezier, Close } kind;
        REAL v[8] = {};
    };
    // Read only by GdipFillPath; stroking ignores it.
    GpFillMode fillMode = FillModeAlternate;
    // Items are only ever appended; nothing clears or edits them.
    std::vector<Item> items;
};

// An image held as its own Cairo surface and filled once by GdipCreateBitmapFromScan0; the
// caller's buffer is not kept.
struct GpBitmap : GpObject {
    cairo_surface_t* surface = nullptr;   // premultiplied ARGB
    ~GpBitmap() override {
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

// Checked only by GdiplusStartup, so turning it off blocks new startups but leaves a running
// module working.
std::atomic<bool> gAvailable = true;
// The start-up tokens and the table of live objects, which any thread may use; gMutex guards them.
std::mutex gMutex;
// Each successful startup adds a fresh token; the module counts as started while at least one
// token remains.
std::set<uintptr_t> gTokens;
// Tokens only increase, so a token that was shut down is never handed out again.
uintptr_t gNextToken = 1;
// Keyed by the object's own address, which is also the handle given to callers; every call refuses
// a pointer that is not in the table.
std::unordered_map<const GpObject*, std::unique_ptr<GpObject>> gLive;

// True while any startup token is outstanding, whichever thread took it.
bool Initialized() {
    std::lock_guard lock(gMutex);
    return !gTokens.empty();
}

// Returns the pointer unchanged when it is a live object and null otherwise, so callers can test
// it and pass it on in one expression. Null input gives null.
template <typename T>
T* Live(T* object) {
    std::lock_guard lock(gMutex);
    return object && gLive.count(object) ? object : nullptr;
}

// The handle is read before the move, since the unique_ptr is empty afterwards.
template <typename T>
T* Register(std::unique_ptr<T> object) {
    T* handle = object.get();
    std::lock_guard lock(gMutex);
    gLive.emplace(handle, std::move(object));
    return handle;
}

// Callers pass Live(...), so a stale or null handle arrives here as null, which is never in the
// table and gives InvalidParameter. Without any startup token it reports GdiplusNotInitialized
// first, and the object stays in the table.
GpStatus Remove(const GpObject* object) {
    // Declared before the lock guard, so it is destroyed after the guard releases the mutex; the
    // object's destructor therefore runs unlocked.
    std::unique_ptr<GpObject> removed;   // freed after the lock is released
    std::lock_guard lock(gMutex);
    if (gTokens.empty()) return GpStatus::GdiplusNotInitialized;
    const auto found = gLive.find(object);
    if (found == gLive.end()) return GpStatus::InvalidParameter;
    removed = std::move(found->second);
    gLive.erase(found);
    return GpStatus::Ok;
}

// ARGB keeps alpha in the top byte, then red, green and blue, and each is scaled to 0..1 for
// Cairo. For example, 0x80FF0000 is red at alpha 128/255.
void SetColor(cairo_t* cr, ARGB color) {
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                          (color & 0xFF) / 255.0, (color >> 24) / 255.0);
}

// The 8 x 8 tile of a hatch style: true where the foreground shows.
bool HatchBit(int style, int x, int y) {
    // Any style outside the six listed gives an all-background tile; GdipCreateHatchBrush lets
    // only those six through.
    switch (style) {
        case HatchStyleHorizontal: return y == 0;
        case HatchStyleVertical: return x == 0;
        case HatchStyleForwardDiagonal: return x == y;
        // Example: row 0 sets column 7 and row 7 sets column 0, a line running from top right to
        // bottom left.
        case HatchStyleBackwardDiagonal: return x == 7 - y;
        case HatchStyleCross: return x == 0 || y == 0;
        case HatchStyleDiagonalCross: return x == y || x == 7 - y;
        default: return false;
    }
}

// Cairo image surfaces hold colour channels already multiplied by alpha, here rounded to nearest.
// For 0x80FF0000 the red channel becomes (255 * 128 + 127) / 255 = 128, giving 0x80800000; an
// opaque colour is unchanged.
uint32_t Premultiplied(ARGB color) {
    const uint32_t a = color >> 24;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | channel((color >> 16) & 0xFF) << 16 | channel((color >> 8) & 0xFF) << 8 |
           channel(color & 0xFF);
}

// Sets the brush as the source. Hatch tiles are laid in device pixels; gradients follow the
// drawing coordinates.
void SetBrush(cairo_t* cr, const GpBrush& brush) {
    switch (brush.kind) {
        case GpBrush::Kind::Solid: SetColor(cr, brush.color); return;
        case GpBrush::Kind::Hatch: {
            // The tile is built anew on each call from the brush's two colours.
            cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
            // Flushing before the direct writes and marking dirty after them is what Cairo
            // requires when its image data is touched outside its own drawing.
            cairo_surface_flush(tile);
            uint8_t* data = cairo_image_surface_get_data(tile);
            const int stride = cairo_image_surface_get_stride(tile);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                        Premultiplied(HatchBit(brush.hatchStyle, x, y) ? brush.color : brush.color2);
            cairo_surface_mark_dirty(tile);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            // Nearest filtering keeps the tile pixels sharp, and repeat tiles the 8 x 8 block over
            // the whole plane.
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_matrix_t toDevice;
            cairo_get_matrix(cr, &toDevice);
            // The pattern matrix maps user space to pattern space. Setting it to the current
            // user-to-device matrix makes pattern space equal device space, so device pixel (x, y)
            // shows tile pixel (x mod 8, y mod 8) whatever the world transform is. This relies on
            // Render calling source after build, with its transform in place.
            cairo_pattern_set_matrix(pattern, &toDevice);
            cairo_set_source(cr, pattern);
            // cairo_set_source took its own reference, so the pattern and the tile can be released
            // here.
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(tile);
            return;
        }
        case GpBrush::Kind::Linear: {
            cairo_pattern_t* pattern =
                cairo_pattern_create_linear(brush.point1.X, brush.point1.Y, brush.point2.X, brush.point2.Y);
            for (auto [offset, color] : {std::pair{0.0, brush.color}, std::pair{1.0, brush.color2}})
                cairo_pattern_add_color_stop_rgba(pattern, offset, ((color >> 16) & 0xFF) / 255.0,
                                                  ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                                                  (color >> 24) / 255.0);
            // Repeat makes the gradient start over beyond point2 and before point1, rather than
            // holding the end colours.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_set_source(cr, pattern);
            cairo_pattern_destroy(pattern);
            return;
        }
    }
}

void SetPen(cairo_t* cr, const GpPen& pen) {
    SetColor(cr, pen.color);
    // Thinner pens still draw one pixel, as the library's hairlines do.
    const double width = std::max<double>(pen.width, 1.0);
    // Cairo reads the line width in user space at stroke time, so the world transform scales it
    // too.
    cairo_set_line_width(cr, width);
    // Butt caps end a line exactly at its endpoints.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    std::vector<double> dashes;
    switch (pen.dashStyle) {
        case DashStyleDash: dashes = {3, 1}; break;
        case DashStyleDot: dashes = {1, 1}; break;
        case DashStyleDashDot: dashes = {3, 1, 1, 1}; break;
        case DashStyleDashDotDot: dashes = {3, 1, 1, 1, 1, 1}; break;
        case DashStyleCustom: dashes = pen.dashes; break;
        case DashStyleSolid: break;
    }
    // Dash lengths are in pen widths, so they grow with the width used. Example: DashStyleDash at
    // width 2 becomes 6 on and 2 off; a width of 0.5 is first raised to 1, giving 3 on and 1 off.
    for (double& dash : dashes) dash *= width;
    // A count of zero turns dashing off, which is how solid pens and custom pens without an array
    // draw.
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
}

// An arc of the ellipse in the box; angles in degrees, clockwise, measured as true angles from
// the centre (turned into the ellipse's parameter here).
void AddArc(cairo_t* cr, double x, double y, double width, double height, double start, double sweep) {
    // A non-finite angle adds nothing to the path.
    if (!std::isfinite(start) || !std::isfinite(sweep)) return;
    // Reached only from paths, since GdipDrawArc refuses such boxes. The line joins the current
    // point to the centre, or starts a figure there.
    if (!(width > 0 && height > 0)) {   // a flat box: its centre stands for the arc
        cairo_line_to(cr, x + width / 2, y + height / 2);
        return;
    }
    constexpr double pi = std::numbers::pi;
    const double rx = width / 2, ry = height / 2;
    // Turns a true angle from the centre into the ellipse parameter t, whose point (rx cos t, ry
    // sin t) lies on that angle. Example: rx = 2, ry = 1 and 45 degrees give t = atan2(1.414,
    // 0.707), about 63.4 degrees, and the point (0.894, 0.894), which does lie at 45 degrees.
    auto parameter = [&](double degrees) {
        const double r = degrees * pi / 180;
        return std::atan2(rx * std::sin(r), ry * std::cos(r));
    };
    const double t1 = parameter(start);
    double t2 = parameter(start + sweep);
    // atan2 folds every end angle into -pi..pi, so the end is moved by whole turns until it lies
    // on the side the sweep's sign calls for. Example: start 0 and sweep 270 give t2 = -pi/2,
    // which is raised to 3pi/2. Sweeps of a full turn or more are capped at one turn.
    if (sweep >= 360) t2 = t1 + 2 * pi;
    else if (sweep <= -360) t2 = t1 - 2 * pi;
    else if (sweep > 0) { while (t2 <= t1) t2 += 2 * pi; }
    else if (sweep < 0) { while (t2 >= t1) t2 -= 2 * pi; }
    else t2 = t1;
    // Cairo keeps the path in device space and cairo_restore undoes the scale before any stroke.
    // The arc therefore stays elliptical while the pen width is not stretched by rx and ry.
    cairo_save(cr);
    cairo_translate(cr, x + rx, y + ry);
    cairo_scale(cr, rx, ry);
    // In y-down coordinates growing angles run clockwise, so positive sweeps use cairo_arc and
    // negative ones cairo_arc_negative. If a current point exists, Cairo joins it to the arc's
    // start with a line.
    if (sweep >= 0) cairo_arc(cr, 0, 0, 1, t1, t2);
    else cairo_arc_negative(cr, 0, 0, 1, t1, t2);
    cairo_restore(cr);
}

void AddEllipse(cairo_t* cr, double x, double y, double width, double height) {
    // A new sub-path keeps the ellipse from being joined to any earlier point.
    cairo_new_sub_path(cr);
    AddArc(cr, x, y, width, height, 0, 360);
    cairo_close_path(cr);
}

// Items are replayed in order into one Cairo path. Consecutive Line, Arc and Bezier items join
// into a single figure until a Close.
void AddPath(cairo_t* cr, const GpPath& path) {
    for (const GpPath::Item& item : path.items) {
        const REAL* v = item.v;
        switch (item.kind) {
            case GpPath::Item::Kind::Line:
                cairo_line_to(cr, v[0], v[1]);   // starts the figure when none is open
                cairo_line_to(cr, v[2], v[3]);
                break;
            case GpPath::Item::Kind::Arc: AddArc(cr, v[0], v[1], v[2], v[3], v[4], v[5]); break;
            case GpPath::Item::Kind::Bezier:
                // Joins the curve's first point to the figure so far, or starts the figure there.
                cairo_line_to(cr, v[0], v[1]);
                cairo_curve_to(cr, v[2], v[3], v[4], v[5], v[6], v[7]);
                break;
            case GpPath::Item::Kind::Close:
                cairo_close_path(cr);
                // After a close, Cairo's current point is the figure's start, so without this the
                // next line_to would draw from it.
                cairo_new_sub_path(cr);   // the next item opens a new figure
                break;
        }
    }
}

// Fast paths for 24-bit and plain 32-bit pixels; every other format goes through its colours.
void CopyIn(const gdi::Bitmap& bitmap, cairo_surface_t* surface, const TRect& area) {
    // Flushing before the direct writes, and marking the area dirty at the end, lets Cairo see the
    // new pixels.
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Only the shape's area is refreshed. Render clamps that area to the bitmap, so x and y stay
    // in range.
    for (int y = area.Top; y < area.Bottom; ++y) {
        // The surface is CAIRO_FORMAT_RGB24: each pixel is a native 32-bit word with red in bits
        // 16-23, green in 8-15, blue in 0-7, and the top byte unused.
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        const uint8_t* row = bitmap.Row(y);
        for (int x = area.Left; x < area.Right; ++x) {
            if (bitmap.bpp == 24) {
                // 24-bit rows store blue, green, red for each pixel.
                const uint8_t* p = row + 3 * x;
                out[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            } else if (bitmap.bpp == 32 && !bitmap.bitfields) {
                const uint8_t* p = row + 4 * x;
                // The fourth byte of a 32-bit pixel is not read.
                out[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            } else {
                // Every other depth, and 32-bit pixels with bit fields, go through the bitmap's
                // raw value and its colour conversion.
                const COLORREF c = gdi::RawToColor(bitmap, gdi::GetRaw(bitmap, x, y));
                out[x] = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
            }
        }
    }
    cairo_surface_mark_dirty_rectangle(surface, area.Left, area.Top, area.Width(), area.Height());
}

void CopyOut(cairo_surface_t* surface, gdi::Bitmap& bitmap, const TRect& area) {
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Built once per call and used for every pixel that needs encoding.
    gdi::ColorEncoder encode(bitmap);
    for (int y = area.Top; y < area.Bottom; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* row = bitmap.Row(y);
        for (int x = area.Left; x < area.Right; ++x) {
            // Pixels the bitmap reports as not visible keep their old value, so the drawing never
            // reaches them.
            if (!gdi::Visible(bitmap, x, y)) continue;
            const uint8_t r = uint8_t(in[x] >> 16), g = uint8_t(in[x] >> 8), b = uint8_t(in[x]);
            if (bitmap.bpp == 24 || (bitmap.bpp == 32 && !bitmap.bitfields)) {
                // Same byte order that CopyIn reads: blue, green, red.
                uint8_t* p = row + (bitmap.bpp / 8) * x;   // a fourth byte is kept
                p[0] = b;
                p[1] = g;
                p[2] = r;
            } else {
                // Other formats store whatever value the encoder gives for the colour.
                gdi::SetRaw(bitmap, x, y, encode(RGB(r, g, b)));
            }
        }
    }
}

// Only these three modes anti-alias; the default and every other mode draw with hard edges.
bool Smooth(int smoothing) {
    return smoothing == SmoothingModeHighQuality || smoothing == SmoothingModeAntiAlias ||
           smoothing == SmoothingModeAntiAlias8x8;
}

// In Render this chooses between cairo_stroke and cairo_fill, and between their extents.
enum class Operation { Stroke, Fill };

// One drawing call: build adds the shape in drawing coordinates, source sets the colour or
// pattern, and the result is stroked or filled onto the context's bitmap.
template <typename Build, typename Source>
GpStatus Render(GpGraphics* graphics, Operation operation, GpFillMode fillMode, Build build, Source source) {
    // The checks run in order: module started, graphics live, context still present, then a bitmap
    // to draw on.
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(graphics)) return GpStatus::InvalidParameter;
    gdi::DC* dc = gdi::Get(graphics->dc);
    if (!dc) return GpStatus::WrongState;   // the context was deleted under the graphics
    gdi::Bitmap* bitmap = dc->bitmap;
    if (!bitmap) return GpStatus::Ok;       // the screen: nothing to draw on

    // A bitmap may change size between calls, so the cached surface is checked against it every
    // time.
    if (!graphics->surface || cairo_image_surface_get_width(graphics->surface) != bitmap->width ||
        cairo_image_surface_get_height(graphics->surface) != bitmap->height) {
        if (graphics->surface) cairo_surface_destroy(graphics->surface);
        // RGB24 holds no alpha, so whatever Cairo draws blends into the copied-in colours and the
        // result stays opaque.
        graphics->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap->width, bitmap->height);
        if (cairo_surface_status(graphics->surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(graphics->surface);
            graphics->surface = nullptr;
            // The graphics is left without a surface, and the next call tries again.
            return GpStatus::OutOfMemory;
        }
    }
    // Each call gets a fresh Cairo context: no path, no current point, an identity matrix and the
    // default OVER operator.
    cairo_t* cr = cairo_create(graphics->surface);
    cairo_set_antialias(cr, Smooth(graphics->smoothing) ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    // Applied before the world transform, so it shifts device space. With an identity world,
    // drawing coordinate (3, 4) lands on device (3.5, 4.5), the centre of pixel (3, 4), and a
    // one-pixel stroke along whole coordinates covers exactly one row of pixels.
    cairo_translate(cr, 0.5, 0.5);   // pixel centres at whole drawing coordinates
    cairo_transform(cr, &graphics->world);
    cairo_set_fill_rule(cr, fillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // build runs before source because SetBrush and the image source read the current matrix when
    // they set their pattern; both leave the matrix as Render set it.
    build(cr);
    source(cr);

    // Device extents of the shape, one pixel of margin for the anti-aliased edge.
    double x1, y1, x2, y2;
    // Extents come back in user space and take the pen's width into account for strokes.
    if (operation == Operation::Stroke) cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    else cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    // All four corners are carried to device space, since under a rotation the corners of the
    // user-space box can land anywhere.
    for (auto [px, py] : {std::pair{x1, y1}, std::pair{x2, y1}, std::pair{x1, y2}, std::pair{x2, y2}}) {
        cairo_user_to_device(cr, &px, &py);
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
    }
    TRect area;
    if (left <= right && top <= bottom) {
        // One pixel of margin on each side, clamped to the bitmap. Example: device x from 10.5 to
        // 20.5 gives Left 9 and Right 22, so columns 9 to 21 are copied.
        area.Left = int(std::clamp(std::floor(left) - 1, 0.0, double(bitmap->width)));
        area.Top = int(std::clamp(std::floor(top) - 1, 0.0, double(bitmap->height)));
        area.Right = int(std::clamp(std::ceil(right) + 1, 0.0, double(bitmap->width)));
        area.Bottom = int(std::clamp(std::ceil(bottom) + 1, 0.0, double(bitmap->height)));
    }
    // Only this area is copied in, drawn and written back, and a shape wholly outside the bitmap
    // copies nothing. The copy-in must come first so that Cairo blends over the current bitmap.
    // The copy-out is limited to the area because the rest of the surface holds stale pixels.
    if (area.Width() > 0 && area.Height() > 0) {
        CopyIn(*bitmap, graphics->surface, area);
        if (operation == Operation::Stroke) cairo_stroke(cr);
        else cairo_fill(cr);
        CopyOut(graphics->surface, *bitmap, area);
    }
    // Any error raised while building, setting the source or drawing stays on the context and is
    // reported as GenericError.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    return status == CAIRO_STATUS_SUCCESS ? GpStatus::Ok : GpStatus::GenericError;
}

// The module is checked before the pen, so an unstarted module reports GdiplusNotInitialized
// rather than a bad pen. Strokes ignore the fill rule.
GpStatus StrokeShape(GpGraphics* graphics, GpPen* pen, const auto& build) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(pen)) return GpStatus::InvalidParameter;
    return Render(graphics, Operation::Stroke, FillModeAlternate, build, [pen](cairo_t* cr) { SetPen(cr, *pen); });
}

// Same check order as StrokeShape; the fill rule is passed on to Render.
GpStatus FillShape(GpGraphics* graphics, GpBrush* brush, GpFillMode fillMode, const auto& build) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(brush)) return GpStatus::InvalidParameter;
    return Render(graphics, Operation::Fill, fillMode, build, [brush](cairo_t* cr) { SetBrush(cr, *brush); });
}

// Only the pointer and the count are checked; the points themselves are read later, inside Render.
bool ValidPoints(const GpPointI* points, int32_t count, int32_t least) { return points && count >= least; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The module.

bool GdiPlusModuleAvailable() { return gAvailable; }
// Affects only later calls to GdiplusStartup.
void GdiPlusSetModuleAvailable(bool available) { gAvailable = available; }

// The output argument is not used. Each successful call returns a new token, and the module stays
// started until every token has been passed to GdiplusShutdown.
GpStatus GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, void* /*output*/) {
    if (!token || !input) return GpStatus::InvalidParameter;
    // Only version 1 is accepted.
    if (input->GdiplusVersion != 1) return GpStatus::UnsupportedGdiplusVersion;
    if (!gAvailable) return GpStatus::GenericError;
    std::lock_guard lock(gMutex);
    *token = gNextToken++;
    gTokens.insert(*token);
    return GpStatus::Ok;
}

void GdiplusShutdown(uintptr_t token) {
    std::lock_guard lock(gMutex);
    // An unknown token is ignored. Live objects are not freed, and once the last token is gone
    // every call, deletion included, returns GdiplusNotInitialized.
    gTokens.erase(token);
}

// ---------------------------------------------------------------------------------------------
// Graphics.

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!graphics) return GpStatus::InvalidParameter;
    *graphics = nullptr;
    // The output is already null if the context turns out to be unknown or recording.
    gdi::DC* context = gdi::Get(dc);
    if (!context) return GpStatus::InvalidParameter;
    // A context that records a metafile is refused with NotImplemented.
    if (context->recorder) return GpStatus::NotImplemented;
    auto made = std::make_unique<GpGraphics>();
    // Only the handle is kept; if the context is deleted later, drawing returns WrongState.
    made->dc = dc;
    *graphics = Register(std::move(made));
    return GpStatus::Ok;
}

// Live turns a stale handle into null, so Remove reports it instead of looking it up.
GpStatus GdipDeleteGraphics(GpGraphics* graphics) { return Remove(Live(graphics)); }

GpStatus GdipSetSmoothingMode(GpGraphics* graphics, int mode) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Modes are accepted only from SmoothingModeDefault through SmoothingModeAntiAlias8x8.
    if (!Live(graphics) || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8)
        return GpStatus::InvalidParameter;
    graphics->smoothing = mode;
    return GpStatus::Ok;
}

GpStatus GdipGetSmoothingMode(GpGraphics* graphics, int* mode) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(graphics) || !mode) return GpStatus::InvalidParameter;
    *mode = graphics->smoothing;
    return GpStatus::Ok;
}

namespace {
// Prepends an operation to the world transform.
GpStatus Prepend(GpGraphics* graphics, const cairo_matrix_t& operation) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(graphics)) return GpStatus::InvalidParameter;
    cairo_matrix_t result;
    // cairo_matrix_multiply applies its first matrix first, so the new operation acts on drawing
    // coordinates before the existing transform. Example: with a world of translate(100, 0), a
    // prepended 90 degree rotation sends (1, 0) to (0, 1) and then to (100, 1).
    cairo_matrix_multiply(&result, &operation, &graphics->world);
    graphics->world = result;
    return GpStatus::Ok;
}
}  // namespace

GpStatus GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy) {
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, dx, dy);
    return Prepend(graphics, m);
}

GpStatus GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy) {
    // A zero factor would make the world matrix singular, and cairo_transform in Render refuses
    // that with an error status.
    if (sx == 0 || sy == 0) return GpStatus::InvalidParameter;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, sx, sy);
    return Prepend(graphics, m);
}

GpStatus GdipRotateWorldTransform(GpGraphics* graphics, REAL angle) {
    cairo_matrix_t m;
    // Degrees become radians. Positive angles turn clockwise on the y-down bitmap, so 90 degrees
    // sends (1, 0) to (0, 1).
    cairo_matrix_init_rotate(&m, angle * std::numbers::pi / 180);
    return Prepend(graphics, m);
}

GpStatus GdipResetWorldTransform(GpGraphics* graphics) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(graphics)) return GpStatus::InvalidParameter;
    // Clears every earlier translate, scale and rotate at once.
    cairo_matrix_init_identity(&graphics->world);
    return GpStatus::Ok;
}

// ---------------------------------------------------------------------------------------------
// Pens.

GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Writing the test as !(width >= 0) also refuses NaN. World and pixel units are both accepted,
    // and the width is used the same way for each.
    if (!pen || !(width >= 0) || (unit != UnitWorld && unit != UnitPixel)) return GpStatus::InvalidParameter;
    auto made = std::make_unique<GpPen>();
    made->color = color;
    // The dash style starts as solid.
    made->width = width;
    *pen = Register(std::move(made));
    return GpStatus::Ok;
}

GpStatus GdipDeletePen(GpPen* pen) { return Remove(Live(pen)); }

GpStatus GdipSetPenWidth(GpPen* pen, REAL width) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // The same test as in GdipCreatePen1, so NaN and negative widths are refused.
    if (!Live(pen) || !(width >= 0)) return GpStatus::InvalidParameter;
    pen->width = width;
    return GpStatus::Ok;
}

GpStatus GdipGetPenWidth(GpPen* pen, REAL* width) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(pen) || !width) return GpStatus::InvalidParameter;
    *width = pen->width;
    return GpStatus::Ok;
}

GpStatus GdipSetPenColor(GpPen* pen, ARGB color) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(pen)) return GpStatus::InvalidParameter;
    pen->color = color;
    return GpStatus::Ok;
}

GpStatus GdipGetPenColor(GpPen* pen, ARGB* color) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(pen) || !color) return GpStatus::InvalidParameter;
    *color = pen->color;
    return GpStatus::Ok;
}

GpStatus GdipSetPenDashStyle(GpPen* pen, GpDashStyle style) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(pen) || style < DashStyleSolid || style > DashStyleCustom) return GpStatus::InvalidParameter;
    // Switching to DashStyleCustom keeps any earlier array; without one, the pen draws solid.
    pen->dashStyle = style;
    return GpStatus::Ok;
}

GpStatus GdipGetPenDashStyle(GpPen* pen, GpDashStyle* style) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(pen) || !style) return GpStatus::InvalidParameter;
    *style = pen->dashStyle;
    return GpStatus::Ok;
}

GpStatus GdipSetPenDashArray(GpPen* pen, const REAL* dashes, int32_t count) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(pen) || !dashes || count <= 0) return GpStatus::InvalidParameter;
    // A dash of length 0 would never advance the pattern.
    if (!std::all_of(dashes, dashes + count, [](REAL d) { return d > 0 && std::isfinite(d); }))
        return GpStatus::InvalidParameter;
    // Lengths are in pen widths, so {2, 1} with a width of 3 draws 6 on and 3 off. Setting an
    // array also switches the style to DashStyleCustom.
    pen->dashes.assign(dashes, dashes + count);
    pen->dashStyle = DashStyleCustom;
    return GpStatus::Ok;
}

// ---------------------------------------------------------------------------------------------
// Brushes.

GpStatus GdipCreateSolidFill(ARGB color, GpBrush** brush) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!brush) return GpStatus::InvalidParameter;
    auto made = std::make_unique<GpBrush>();
    made->color = color;
    *brush = Register(std::move(made));
    return GpStatus::Ok;
}

GpStatus GdipGetSolidFillColor(GpBrush* brush, ARGB* color) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Only a solid brush answers; hatch and gradient brushes give InvalidParameter.
    if (!Live(brush) || brush->kind != GpBrush::Kind::Solid || !color) return GpStatus::InvalidParameter;
    *color = brush->color;
    return GpStatus::Ok;
}

GpStatus GdipCreateHatchBrush(int hatchStyle, ARGB foreground, ARGB background, GpBrush** brush) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Only the six styles that HatchBit draws are accepted.
    if (!brush || hatchStyle < HatchStyleHorizontal || hatchStyle > HatchStyleDiagonalCross)
        return GpStatus::InvalidParameter;
    auto made = std::make_unique<GpBrush>();
    made->kind = GpBrush::Kind::Hatch;
    made->hatchStyle = hatchStyle;
    made->color = foreground;
    made->color2 = background;
    *brush = Register(std::move(made));
    return GpStatus::Ok;
}

GpStatus GdipGetHatchStyle(GpBrush* brush, int* hatchStyle) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(brush) || brush->kind != GpBrush::Kind::Hatch || !hatchStyle) return GpStatus::InvalidParameter;
    *hatchStyle = brush->hatchStyle;
    return GpStatus::Ok;
}

GpStatus GdipGetHatchForegroundColor(GpBrush* brush, ARGB* color) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(brush) || brush->kind != GpBrush::Kind::Hatch || !color) return GpStatus::InvalidParameter;
    *color = brush->color;
    return GpStatus::Ok;
}

GpStatus GdipGetHatchBackgroundColor(GpBrush* brush, ARGB* color) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(brush) || brush->kind != GpBrush::Kind::Hatch || !color) return GpStatus::InvalidParameter;
    *color = brush->color2;
    return GpStatus::Ok;
}

GpStatus GdipCreateLineBrushI(const GpPointI* point1, const GpPointI* point2, ARGB color1, ARGB color2,
                              GpBrush** brush) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Equal points would give a gradient axis of zero length.
    if (!point1 || !point2 || !brush || *point1 == *point2) return GpStatus::InvalidParameter;
    auto made = std::make_unique<GpBrush>();
    made->kind = GpBrush::Kind::Linear;
    // The integer points are copied into the brush's TPoint fields, and SetBrush reads them as
    // drawing coordinates.
    made->point1 = *point1;
    made->point2 = *point2;
    made->color = color1;
    // color is shown at point1 and color2 at point2.
    made->color2 = color2;
    *brush = Register(std::move(made));
    return GpStatus::Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush) { return Remove(Live(brush)); }

// ---------------------------------------------------------------------------------------------
// Drawing.

GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    return StrokeShape(graphics, pen, [=](cairo_t* cr) {
        // The ends fall on pixel centres, with butt caps.
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    });
}

GpStatus GdipDrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPointI* points, int32_t count) {
    if (!ValidPoints(points, count, 2)) return GpStatus::InvalidParameter;
    return StrokeShape(graphics, pen, [=](cairo_t* cr) {
        // Render's Cairo context has no current point yet, so the first line_to acts as a move to
        // the first point.
        for (int32_t i = 0; i < count; ++i) cairo_line_to(cr, points[i].X, points[i].Y);
    });
}

GpStatus GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
    // The edges sit on whole coordinates, which Render places at pixel centres, so a one-pixel pen
    // covers the pixel columns x and x + width and the rows y and y + height.
    return StrokeShape(graphics, pen, [=](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); });
}

// Example: x = 2 and width = 3 give a rectangle from 1.5 to 4.5 in drawing coordinates, or device
// 2 to 5 after Render's half-pixel shift, which fills pixels 2, 3 and 4.
GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
    // Fills cover the pixels whose centres lie inside: the edges sit half a pixel before them.
    return FillShape(graphics, brush, FillModeAlternate,
                     [=](cairo_t* cr) { cairo_rectangle(cr, x - 0.5, y - 0.5, width, height); });
}

GpStatus GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
    // The outline runs through the box edges at whole coordinates, like GdipDrawRectangle.
    return StrokeShape(graphics, pen, [=](cairo_t* cr) { AddEllipse(cr, x, y, width, height); });
}

GpStatus GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
    // Shifted by half a pixel like GdipFillRectangle, so it fills the pixels whose centres lie
    // inside.
    return FillShape(graphics, brush, FillModeAlternate,
                     [=](cairo_t* cr) { AddEllipse(cr, x - 0.5, y - 0.5, width, height); });
}

GpStatus GdipDrawPolygonI(GpGraphics* graphics, GpPen* pen, const GpPointI* points, int32_t count) {
    // Two points are enough; the closing segment then retraces the single edge.
    if (!ValidPoints(points, count, 2)) return GpStatus::InvalidParameter;
    return StrokeShape(graphics, pen, [=](cairo_t* cr) {
        for (int32_t i = 0; i < count; ++i) cairo_line_to(cr, points[i].X, points[i].Y);
        cairo_close_path(cr);
    });
}

GpStatus GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPointI* points, int32_t count,
                          GpFillMode fillMode) {
    // A fill needs at least three points. Each is shifted half a pixel as in GdipFillRectangle,
    // and the fill mode picks the even-odd or the winding rule.
    if (!ValidPoints(points, count, 3)) return GpStatus::InvalidParameter;
    return FillShape(graphics, brush, fillMode, [=](cairo_t* cr) {
        for (int32_t i = 0; i < count; ++i) cairo_line_to(cr, points[i].X - 0.5, points[i].Y - 0.5);
        cairo_close_path(cr);
    });
}

GpStatus GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height,
                     REAL startAngle, REAL sweepAngle) {
    // A flat or NaN box is refused here, although a path arc accepts a flat box.
    if (!(width > 0 && height > 0)) return GpStatus::InvalidParameter;
    return StrokeShape(graphics, pen, [=](cairo_t* cr) { AddArc(cr, x, y, width, height, startAngle, sweepAngle); });
}

GpStatus GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3,
                        REAL y3, REAL x4, REAL y4) {
    return StrokeShape(graphics, pen, [=](cairo_t* cr) {
        // The four points are the start, two control points and the end.
        cairo_move_to(cr, x1, y1);
        cairo_curve_to(cr, x2, y2, x3, y3, x4, y4);
    });
}

// ---------------------------------------------------------------------------------------------
// Paths.

GpStatus GdipCreatePath(GpFillMode fillMode, GpPath** path) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Only the two fill modes are accepted.
    if (!path || (fillMode != FillModeAlternate && fillMode != FillModeWinding)) return GpStatus::InvalidParameter;
    auto made = std::make_unique<GpPath>();
    made->fillMode = fillMode;
    *path = Register(std::move(made));
    return GpStatus::Ok;
}

GpStatus GdipDeletePath(GpPath* path) { return Remove(Live(path)); }

namespace {
// Stores the item as given; angles and coordinates are looked at only when the path is drawn.
GpStatus AddItem(GpPath* path, GpPath::Item item) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(path)) return GpStatus::InvalidParameter;
    path->items.push_back(item);
    return GpStatus::Ok;
}
}  // namespace

GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2) {
    return AddItem(path, {GpPath::Item::Kind::Line, {x1, y1, x2, y2}});
}

GpStatus GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                        REAL sweepAngle) {
    // Zero width or height is allowed here and draws as a line to the box's centre; negatives and
    // NaN are refused.
    if (!(width >= 0 && height >= 0)) return GpStatus::InvalidParameter;
    return AddItem(path, {GpPath::Item::Kind::Arc, {x, y, width, height, startAngle, sweepAngle}});
}

GpStatus GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4,
                           REAL y4) {
    return AddItem(path, {GpPath::Item::Kind::Bezier, {x1, y1, x2, y2, x3, y3, x4, y4}});
}

// When replayed, this closes the current figure, and items added after it start a new one.
GpStatus GdipClosePathFigure(GpPath* path) { return AddItem(path, {GpPath::Item::Kind::Close, {}}); }

GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // The path is checked first, then the pen in StrokeShape, then the graphics in Render.
    if (!Live(path)) return GpStatus::InvalidParameter;
    // The lambda reads the path only during this call.
    return StrokeShape(graphics, pen, [path](cairo_t* cr) { AddPath(cr, *path); });
}

GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    if (!Live(path)) return GpStatus::InvalidParameter;
    return FillShape(graphics, brush, path->fillMode, [path](cairo_t* cr) {
        // cairo_save and cairo_restore around the shift leave the matrix unchanged for SetBrush,
        // which runs next. The path itself keeps the shift, since Cairo stores it in device space.
        cairo_save(cr);
        cairo_translate(cr, -0.5, -0.5);   // fills by pixel centres, as GdipFillRectangle
        AddPath(cr, *path);
        cairo_restore(cr);
    });
}

// ---------------------------------------------------------------------------------------------
// Images.

GpStatus GdipCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride, int32_t format,
                                   const uint8_t* scan0, GpBitmap** bitmap) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Accepts only 32-bit ARGB input with rows of at least width * 4 bytes, which also refuses a
    // negative stride. The pixel count is capped at 2^28.
    if (!bitmap || !scan0 || width <= 0 || height <= 0 || format != PixelFormat32bppARGB ||
        int64_t(stride) < int64_t(width) * 4 || int64_t(width) * height > (int64_t(1) << 28))
        return GpStatus::InvalidParameter;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return GpStatus::OutOfMemory;
    }
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int outStride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < height; ++y) {
        // 64-bit offsets keep the row arithmetic from overflowing int.
        const uint8_t* in = scan0 + int64_t(y) * stride;
        auto* out = reinterpret_cast<uint32_t*>(data + int64_t(y) * outStride);
        for (int32_t x = 0; x < width; ++x, in += 4)
            out[x] = Premultiplied(MakeARGB(in[3], in[2], in[1], in[0]));
    }
    // Marks the whole surface dirty after the direct writes.
    cairo_surface_mark_dirty(surface);
    auto made = std::make_unique<GpBitmap>();
    made->surface = surface;
    *bitmap = Register(std::move(made));
    return GpStatus::Ok;
}

GpStatus GdipDisposeImage(GpBitmap* image) { return Remove(Live(image)); }

GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpBitmap* image, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
    if (!Initialized()) return GpStatus::GdiplusNotInitialized;
    // Only the image and the size are checked here; Render checks the graphics.
    if (!Live(image) || width <= 0 || height <= 0) return GpStatus::InvalidParameter;
    const int imageWidth = cairo_image_surface_get_width(image->surface);
    const int imageHeight = cairo_image_surface_get_height(image->surface);
    // The image's outer edges lie half a pixel outside the first and last pixel centres.
    auto build = [=](cairo_t* cr) { cairo_rectangle(cr, x - 0.5, y - 0.5, width, height); };
    auto source = [=](cairo_t* cr) {
        // Drawing coordinates to image pixels.
        cairo_matrix_t toImage;
        // Pattern matrices map user space to the image. cairo_matrix_translate puts the shift
        // before the scale, so a drawing point p becomes (p - (x - 0.5)) * imageWidth / width.
        // Example: a 10 pixel image drawn at x = 0 with width 20 maps drawing x -0.5 to 0 and 19.5
        // to 10.
        cairo_matrix_init_scale(&toImage, double(imageWidth) / width, double(imageHeight) / height);
        cairo_matrix_translate(&toImage, -(x - 0.5), -(y - 0.5));
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->surface);
        cairo_pattern_set_matrix(pattern, &toImage);
        // Pad repeats the edge pixels for samples that fall just outside the image, such as those
        // under the margin of the filled rectangle.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // Smooth modes sample with interpolation; the others take the nearest pixel.
        cairo_pattern_set_filter(pattern, Smooth(graphics->smoothing) ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        // Set after the rectangle is built, so the image follows the world transform and the
        // half-pixel shift just as the rectangle does.
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
    };
    // The image is premultiplied ARGB drawn with Cairo's default OVER operator, so the copied-in
    // bitmap pixels show through its transparent parts.
    return Render(graphics, Operation::Fill, FillModeAlternate, build, source);
}
