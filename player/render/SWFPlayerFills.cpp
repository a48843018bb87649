// Fills: solid colours, linear and radial gradients (their colour tables, ramps and the kept
// pictures of radial gradients) and bitmap fills, set as the source that shapes are painted with.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/render/SWFPlayerPainter.h"
#include "swf/SWFObjectsBitmaps.h"

namespace {

double LinearLevel(double V) {
    V /= 255;
    return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
}

double SRGBLevel(double V) {
    V = V <= 0.0031308 ? V * 12.92 : 1.055 * std::pow(V, 1 / 2.4) - 0.055;
    return std::clamp(V, 0.0, 1.0) * 255;
}

using TGradientTable = std::array<std::array<double, 4>, kTableEntries>;

// The table of a gradient: straight RGBA levels, in linear-RGB mode its colour levels linear.
TGradientTable GradientTable(const TFillDef& Fill, const TPlayerCxForm& CX) {
    std::vector<std::pair<double, TRGBA>> stops;
    for (const auto& [ratio, color] : Fill.Stops) {
        TRGBA transformed = color;
        CX.Apply(transformed.C);
        stops.emplace_back(std::clamp(ratio, 0.0, 255.0), transformed);
    }
    TGradientTable table{};
    if (stops.empty()) return table;
    for (int entry = 0; entry < kTableEntries; ++entry) {
        const double at = entry;
        size_t next = 0;   // the first record whose ratio is at least the entry's
        while (next < stops.size() && stops[next].first < at) ++next;
        // Before the first record and past the last, its colour alone (in linear light too).
        const bool alone = next == 0 || next == stops.size();
        const TRGBA& fromColor = alone ? stops[next == 0 ? 0 : next - 1].second : stops[next - 1].second;
        const TRGBA& toColor = alone ? fromColor : stops[next].second;
        const double t = alone ? 0 : (at - stops[next - 1].first) / (stops[next].first - stops[next - 1].first);
        for (size_t c = 0; c < 4; ++c) {
            const double a = fromColor.C[c], b = toColor.C[c];
            if (Fill.LinearRGB && c < 3) {
                const double linear = LinearLevel(a) + (LinearLevel(b) - LinearLevel(a)) * t;
                table[size_t(entry)][c] = std::floor(linear * 255 + 1e-9);
            } else {
                table[size_t(entry)][c] = a + (b - a) * t;
            }
        }
    }
    return table;
}

// A level of 0 or more rounded to the nearest whole one, halves up, as std::lround rounds it,
// without its call: a gradient's table rounds four levels for each of its thousands of entries.
// The part below the point is taken off exactly, so no sum rounds a level just under a half up.
inline int RoundLevel(double Level) {
    const int whole = int(Level);
    return whole + (Level - whole >= 0.5 ? 1 : 0);
}

// A colour of a gradient (straight levels, shown in sRGB) as a premultiplied ARGB pixel.
uint32_t GradientPixel(const TFillDef& Fill, double (&Rgba)[4]) {
    if (Fill.LinearRGB && Rgba[3] > 0 && Rgba[3] < 255) {
        // A colour of partial alpha is premultiplied, taken to linear light, divided by its
        // alpha there and brought back: it comes out darker than its own, the more so the
        // lower its alpha.
        for (int c = 0; c < 3; ++c)
            Rgba[c] = SRGBLevel(std::min(1.0, LinearLevel(Rgba[c] * Rgba[3] / 255) * 255 / Rgba[3]));
    }
    const int alpha = RoundLevel(std::clamp(Rgba[3], 0.0, 255.0));
    uint32_t pixel = uint32_t(alpha) << 24;
    for (int c = 0; c < 3; ++c) {
        const int value = RoundLevel(std::clamp(Rgba[c], 0.0, 255.0));
        pixel |= uint32_t((value * alpha + 127) / 255) << (16 - 8 * c);
    }
    return pixel;
}

// Fills Count premultiplied ARGB pixels spread evenly over the way along a gradient, each the
// blend of the table at its middle (Count a multiple of 256 up to kRampEntries).
void ReadGradientTable(const TFillDef& Fill, const TPlayerCxForm& CX, uint32_t* Pixels, int Count) {
    std::fill(Pixels, Pixels + Count, 0u);
    if (Fill.Stops.empty()) return;
    const TGradientTable table = GradientTable(Fill, CX);
    // The sRGB level of each linear level a middle can hold between two 8-bit linear levels: it
    // lies an odd number of (2 kRampPerEntry)ths of the way between them.
    static const std::vector<double> shown = [] {
        std::vector<double> levels(size_t(255 * 2 * kRampPerEntry + 1));
        for (size_t i = 0; i < levels.size(); ++i) levels[i] = SRGBLevel(double(i) / (2 * kRampPerEntry) / 255);
        return levels;
    }();
    for (int entry = 0; entry < Count; ++entry) {
        const double at = std::clamp((entry + 0.5) * kTableEntries / Count - 0.5, 0.0, double(kTableEntries - 1));
        const int below = std::min(int(at), kTableEntries - 2);
        const double t = at - below;
        const auto& lo = table[size_t(below)];
        const auto& hi = table[size_t(below) + 1];
        double rgba[4];
        for (size_t c = 0; c < 4; ++c) {
            rgba[c] = lo[c] + (hi[c] - lo[c]) * t;
            if (Fill.LinearRGB && c < 3) rgba[c] = shown[size_t(RoundLevel(rgba[c] * 2 * kRampPerEntry))];
        }
        Pixels[entry] = GradientPixel(Fill, rgba);
    }
}

// The ramp entry of a point T of the way along a gradient (0 at its start, 1 at its end, beyond
// either outside it), after the spread: the entries share the way from 0 to 1 evenly.
int RampEntry(double T, uint8_t Spread) {
    if (!std::isfinite(T)) T = T > 0 ? 1 : 0;
    if (Spread == 1) {
        T = std::fmod(std::fabs(T), 2.0);
        if (T > 1) T = 2 - T;
    } else if (Spread == 2) {
        T -= std::floor(T);
    }
    return int(std::clamp(T * kRampEntries, 0.0, double(kRampEntries - 1)));
}

// Where pixels are covered through a sample grid, a gradient gives each pixel the colour at its
// top left corner rather than at its middle, which Cairo samples: M (user space to the
// gradient's pattern) is moved to take the colour half a device pixel up and left.
void TakeColoursAtPixelCorners(cairo_t* Cr, cairo_matrix_t& M) {
    cairo_matrix_t user, back, shift, toCorner;
    cairo_get_matrix(Cr, &user);
    back = user;
    if (cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS) return;
    cairo_matrix_init_translate(&shift, -0.5, -0.5);
    // User space to device, half a pixel back, to user space, to the pattern.
    cairo_matrix_multiply(&toCorner, &user, &shift);
    cairo_matrix_multiply(&toCorner, &toCorner, &back);
    cairo_matrix_multiply(&M, &toCorner, &M);
}

// The focal point of a radial gradient as it is drawn: within 0.98 of the centre either way, so
// that a focal point on the circle (where every ray from it but one is cut short) draws as one
// just inside it.
double FocalRatio(double Focal) { return std::isfinite(Focal) ? std::clamp(Focal, -0.98, 0.98) : 0; }

// How far along a radial gradient the point (X, Y) of the unit gradient square lies, whose focal
// point is (Focal, 0): 0 at the focal point, 1 on the unit circle, growing in proportion along
// each ray from the focal point.
double RadialPosition(double X, double Y, double Focal) {
    const double dx = X - Focal, squared = dx * dx + Y * Y;
    if (squared == 0) return 0;
    // The ray from the focal point through (X, Y) meets the circle at focal + (dx, Y) / t.
    const double along = Focal * dx;
    const double reach = std::sqrt(along * along + squared * (1 - Focal * Focal)) - along;
    return reach > 0 ? squared / reach : HUGE_VAL;
}

// Calls Put(x, y, entry) with the ramp entry of each of Width x Height pixels of a radial
// gradient whose focal point is Focal (FocalRatio's); ToUnit takes a point of the pixels to the
// unit gradient square, each pixel taking the entry at its middle.
template <class TPut>
void RadialRampEntries(int Width, int Height, const cairo_matrix_t& ToUnit, double Focal, uint8_t Spread, TPut Put) {
    for (int y = 0; y < Height; ++y) {
        double ux = 0.5, uy = y + 0.5;
        cairo_matrix_transform_point(&ToUnit, &ux, &uy);
        for (int x = 0; x < Width; ++x) {
            Put(x, y, RampEntry(RadialPosition(ux, uy, Focal), Spread));
            ux += ToUnit.xx;
            uy += ToUnit.yx;
        }
    }
}

// Fills Width x Height premultiplied pixels (rows Stride bytes apart) with a radial gradient;
// ToUnit takes a point of the pixels to the unit gradient square, each pixel taking the colour
// at its middle.
void PaintRadial(uint8_t* Data, int Stride, int Width, int Height, const cairo_matrix_t& ToUnit, const TFillDef& Fill,
                 const uint32_t* Ramp) {
    RadialRampEntries(Width, Height, ToUnit, FocalRatio(Fill.Focal), Fill.Spread, [&](int X, int Y, int Entry) {
        reinterpret_cast<uint32_t*>(Data + size_t(Y) * size_t(Stride))[X] = Ramp[Entry];
    });
}

// The table read at kRowEntries points as Cairo colour stops, each holding its share of the
// way: for a gradient drawn by Cairo's own radial gradient.
void AddGradientStops(cairo_pattern_t* Pattern, const uint32_t* Points) {
    for (int entry = 0; entry < kRowEntries; ++entry) {
        const uint32_t pixel = Points[entry];
        const double alpha = double(pixel >> 24);
        const auto channel = [&](int Shift) { return alpha > 0 ? double(pixel >> Shift & 0xFF) / alpha : 0.0; };
        for (const int edge : {entry, entry + 1})
            cairo_pattern_add_color_stop_rgba(Pattern, edge / double(kRowEntries), channel(16), channel(8),
                                              channel(0), alpha / 255);
    }
}

// The bytes of each value in turn, appended to Key.
template <typename... TValues>
void AppendKey(std::string& Key, const TValues&... Values) {
    (Key.append(reinterpret_cast<const char*>(&Values), sizeof(Values)), ...);
}

}  // namespace

std::shared_ptr<const std::vector<uint32_t>> TPainter::GradientColors(const TFillDef& Fill, const TPlayerCxForm& CX,
                                                                      int Count) {
    const auto make = [&] {
        auto made = std::make_shared<std::vector<uint32_t>>(size_t(Count));
        ReadGradientTable(Fill, CX, made->data(), Count);
        return made;
    };
    // What the colours depend on, as bytes: a value that is not a number keys by its bits.
    std::string& key = GradientColorKey;
    key.clear();
    AppendKey(key, Count, Fill.LinearRGB, CX.Mult, CX.Add);
    for (const auto& [ratio, color] : Fill.Stops) AppendKey(key, ratio, color.C);
    TSWFRenderCache& cache = *E.Cache;
    auto found = cache.GradientColors.find(key);
    if (found == cache.GradientColors.end()) {
        const size_t bytes = size_t(Count) * sizeof(uint32_t) + key.size();
        if (cache.GradientColorBytes + bytes > kMaxGradientColorBytes) {
            // Colours this render has not used make room; without enough of them the colours
            // are worked out for this fill alone.
            std::erase_if(cache.GradientColors, [&](const auto& Entry) {
                if (Entry.second.LastUse == cache.RenderCount) return false;
                cache.GradientColorBytes -= Entry.second.Pixels->size() * sizeof(uint32_t) + Entry.first.size();
                return true;
            });
            if (cache.GradientColorBytes + bytes > kMaxGradientColorBytes) return make();
        }
        found = cache.GradientColors.emplace(key, TSWFRenderCache::TGradientColors{make(), 0}).first;
        cache.GradientColorBytes += bytes;
    }
    found->second.LastUse = cache.RenderCount;
    return found->second.Pixels;
}

bool TPainter::SetFillSource(const TFillDef& Fill, const TPlayerCxForm& CX, const std::vector<TEdge>* Edges,
                             double Reach) {
    switch (Fill.Kind) {
        case TFillDef::Solid:
            SetColor(Cr, Fill.Color, CX);
            return true;
        case TFillDef::Linear:
        case TFillDef::Radial: {
            cairo_matrix_t m;
            if (Fill.Stops.empty()) return false;
            if (!ToCairo(Fill.Matrix, m)) return SetFlatGradientSource(Fill, CX, Edges, Reach);
            if (SetGradientPicture(Fill, CX)) return true;
            if (Fill.Kind == TFillDef::Radial && Edges &&
                SetRadialSource(Fill, GradientColors(Fill, CX, kRampEntries)->data(), *Edges, Reach))
                return true;
            cairo_matrix_invert(&m);
            cairo_pattern_t* pattern = nullptr;
            if (Fill.Kind == TFillDef::Linear) {
                // The table read at kRowEntries points as a row of pixels that the gradient
                // square spans, each point taking the pixel it falls in.
                cairo_surface_t* row = NewSurface(CAIRO_FORMAT_ARGB32, kRowEntries, 1);
                if (!row) return false;
                const auto points = GradientColors(Fill, CX, kRowEntries);
                std::copy(points->begin(), points->end(), reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(row)));
                cairo_surface_mark_dirty(row);
                pattern = cairo_pattern_create_for_surface(row);
                cairo_surface_destroy(row);
                cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
                cairo_matrix_t toRow;
                const double half = kRowEntries / 2.0;
                cairo_matrix_init(&toRow, half / kGradientHalf, 0, 0, half / kGradientHalf, half, 0);
                cairo_matrix_multiply(&m, &m, &toRow);
                if (Grid) TakeColoursAtPixelCorners(Cr, m);
            } else {
                // The pattern spans -1..1 rather than the gradient square's own -16384..16384:
                // the rasteriser holds pattern coordinates in 16.16 fixed point, and a shape
                // reaching more than twice the gradient's size beyond it overflowed that range.
                pattern = cairo_pattern_create_radial(FocalRatio(Fill.Focal), 0, 0, 0, 0, 1);
                AddGradientStops(pattern, GradientColors(Fill, CX, kRowEntries)->data());
                cairo_matrix_t toUnit;
                cairo_matrix_init_scale(&toUnit, 1 / kGradientHalf, 1 / kGradientHalf);
                cairo_matrix_multiply(&m, &m, &toUnit);
            }
            cairo_pattern_set_extend(pattern, Fill.Spread == 1   ? CAIRO_EXTEND_REFLECT
                                              : Fill.Spread == 2 ? CAIRO_EXTEND_REPEAT
                                                                 : CAIRO_EXTEND_PAD);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_set_source(Cr, pattern);
            cairo_pattern_destroy(pattern);
            return true;
        }
        case TFillDef::Bitmap: {
            cairo_surface_t* surface = Fill.Image ? ImageCopy(*Fill.Image) : BitmapSurface(Fill.BitmapId);
            cairo_matrix_t m;
            if (!surface || !ToCairo(Fill.Matrix, m)) {
                if (surface && Fill.Image) cairo_surface_destroy(surface);
                return false;
            }
            cairo_surface_t* source = CX.IsIdentity() ? cairo_surface_reference(surface) : TransformedSurface(surface, CX);
            if (Fill.Image) cairo_surface_destroy(surface);
            if (!source) return false;
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
            cairo_surface_destroy(source);
            cairo_pattern_set_extend(pattern, Fill.Repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, Fill.Smooth && SmoothBitmaps ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
            cairo_matrix_invert(&m);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_set_source(Cr, pattern);
            cairo_pattern_destroy(pattern);
            return true;
        }
        default:
            return false;
    }
}

bool TPainter::SetFlatGradientSource(const TFillDef& Fill, const TPlayerCxForm& CX, const std::vector<TEdge>* Edges,
                                     double Reach) {
    // A gradient square flattened to a line or a point, as a box of no height or no width or a
    // matrix of zeros makes it: drawn as the squares that flatten towards it draw. A linear
    // gradient's colour follows its x axis alone, so one whose y axis is gone is the gradient
    // across that axis, and one whose x axis is gone has run its whole way across the line of
    // its y axis: its first colour before that line and its last colour past it (with no y axis
    // either, the line is upright, as a box of no size draws it). Every point but those of the
    // line lies outside a radial gradient's circle, past its end.
    const TPlayerMatrix& g = Fill.Matrix;
    const double lengthX = std::hypot(g.A, g.B), lengthY = std::hypot(g.C, g.D);
    if (!std::isfinite(lengthX) || !std::isfinite(lengthY) || !std::isfinite(g.TX) || !std::isfinite(g.TY)) return false;
    const auto colors = GradientColors(Fill, CX, kRampEntries);
    const uint32_t* ramp = colors->data();
    if (Fill.Kind == TFillDef::Linear && lengthX > 0) {
        if (lengthY != 0) return false;
        TFillDef across = Fill;
        across.Matrix.C = -g.B;
        across.Matrix.D = g.A;
        return SetFillSource(across, CX, Edges, Reach);
    }
    if (Fill.Kind == TFillDef::Linear) {
        // The way the gradient runs: its y axis turned back a quarter, as the x axis of a square
        // that is not mirrored lies.
        const double wayX = lengthY > 0 ? g.D / lengthY : 1, wayY = lengthY > 0 ? -g.C / lengthY : 0;
        // Two pixels, the first colour and the last, taken whole: pattern x is 1 on the line and
        // grows by one a pixel's width (20 twips) along the way.
        cairo_surface_t* ends = NewSurface(CAIRO_FORMAT_ARGB32, 2, 1);
        if (!ends) return false;
        uint32_t* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(ends));
        pixels[0] = ramp[0];
        pixels[1] = ramp[kRampEntries - 1];
        cairo_surface_mark_dirty(ends);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(ends);
        cairo_surface_destroy(ends);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        constexpr double kPerTwip = 1.0 / 20;
        cairo_matrix_t m;
        cairo_matrix_init(&m, wayX * kPerTwip, -wayY * kPerTwip, wayY * kPerTwip, wayX * kPerTwip,
                          1 - (g.TX * wayX + g.TY * wayY) * kPerTwip, 0.5);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(Cr, pattern);
        cairo_pattern_destroy(pattern);
        return true;
    }
    const uint32_t end = ramp[kRampEntries - 1];
    const double alpha = double(end >> 24);
    const auto channel = [&](int Shift) { return alpha > 0 ? double(end >> Shift & 0xFF) / alpha : 0.0; };
    cairo_set_source_rgba(Cr, channel(16), channel(8), channel(0), alpha / 255);
    return true;
}

bool TPainter::SetGradientPicture(const TFillDef& Fill, const TPlayerCxForm& CX) {
    if (Fill.Kind != TFillDef::Radial || Fill.Spread != 0) return false;
    // The picture's side from the square's size on the frame: a frame pixel is never more than
    // an eighth of its width from the middle of the picture pixel it takes.
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    const TPlayerMatrix& g = Fill.Matrix;
    const double det = (user.xx * user.yy - user.xy * user.yx) * (g.A * g.D - g.B * g.C);
    const double onFrame = std::sqrt(std::fabs(det)) * 2 * kGradientHalf;
    if (!std::isfinite(onFrame)) return false;
    // One more than a power of two, so that the gradient's centre is the middle of a pixel; the
    // picture has a border a pixel wide around the square, which the pattern pads outward.
    int side = kMinGradientSide;
    while (side < 4 * onFrame && side < kMaxGradientSide) side *= 2;
    ++side;
    const int pictureSide = side + 2;
    // The key is built in memory kept for it: this runs for every radial fill drawn.
    std::vector<double>& key = GradientKey;
    key.assign({double(side), FocalRatio(Fill.Focal), double(Fill.LinearRGB)});
    for (int i = 0; i < 4; ++i) {
        key.push_back(CX.Mult[i]);
        key.push_back(CX.Add[i]);
    }
    for (const auto& [ratio, color] : Fill.Stops) {
        key.push_back(ratio);
        key.insert(key.end(), color.C, color.C + 4);
    }
    TSWFRenderCache& cache = *E.Cache;
    auto found = cache.Gradients.find(key);
    if (found == cache.Gradients.end()) {
        // Its pixels, its share of the entries (counted with each picture that holds them) and
        // its ramp.
        const size_t bytes = size_t(pictureSide) * size_t(pictureSide) * 6 + sizeof(TGradientRamp);
        if (cache.GradientBytes + bytes > kMaxGradientBytes) {
            // Gradients this render has not used make room; without enough of them the
            // gradient is drawn as it is.
            for (auto it = cache.Gradients.begin(); it != cache.Gradients.end();) {
                if (it->second.LastUse == cache.RenderCount) {
                    ++it;
                    continue;
                }
                cairo_surface_t* surface = it->second.Surface;
                const size_t pictureSide = size_t(cairo_image_surface_get_height(surface));
                cache.GradientBytes -= size_t(cairo_image_surface_get_stride(surface)) * pictureSide +
                                       pictureSide * pictureSide * 2 + sizeof(TGradientRamp);
                cairo_surface_destroy(surface);
                it = cache.Gradients.erase(it);
            }
            std::erase_if(cache.RadialEntries, [](const auto& Entry) { return Entry.second.expired(); });
            if (cache.GradientBytes + bytes > kMaxGradientBytes) return false;
        }
        cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, pictureSide, pictureSide);
        if (!surface) return false;
        // The gradient square worked out once, each picture pixel at its middle.
        cairo_surface_flush(surface);
        // The entries of this size and focal point, worked out once for gradients of any colours.
        // The border lies outside the square, so outside the circle: past the gradient's end
        // wherever the focal point is, which the pad carries on beyond the square. (The square's
        // own edge pixels would carry on the colours beside a focal point near the circle: a
        // streak from it to the edge of the shape.)
        const double focal = FocalRatio(Fill.Focal);
        std::shared_ptr<const std::vector<uint16_t>> entries = cache.RadialEntries[{side, focal}].lock();
        if (!entries) {
            cairo_matrix_t toUnit;
            cairo_matrix_init_scale(&toUnit, 2.0 / side, 2.0 / side);
            cairo_matrix_translate(&toUnit, -pictureSide / 2.0, -pictureSide / 2.0);
            auto made = std::make_shared<std::vector<uint16_t>>(size_t(pictureSide) * size_t(pictureSide));
            RadialRampEntries(pictureSide, pictureSide, toUnit, focal, 0, [&](int X, int Y, int Entry) {
                (*made)[size_t(Y) * size_t(pictureSide) + size_t(X)] = uint16_t(Entry);
            });
            entries = std::move(made);
            cache.RadialEntries[{side, focal}] = entries;
        }
        auto radial = std::make_shared<TSWFRenderCache::TRadialEntries>();
        radial->Entries = entries;
        radial->Ramp = GradientColors(Fill, CX, kRampEntries);
        const uint32_t* ramp = radial->Ramp->data();
        radial->Opaque = std::all_of(ramp, ramp + kRampEntries, [](uint32_t Pixel) { return Pixel >> 24 == 0xFF; });
        uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < pictureSide; ++y)
            for (int x = 0; x < pictureSide; ++x)
                reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x] =
                    ramp[(*entries)[size_t(y) * size_t(pictureSide) + size_t(x)]];
        cairo_surface_mark_dirty(surface);
        cache.GradientBytes +=
            size_t(stride) * size_t(pictureSide) + size_t(pictureSide) * size_t(pictureSide) * 2 + sizeof(TGradientRamp);
        found = cache.Gradients.emplace(key, TSWFRenderCache::TGradientPicture{surface, 0, std::move(radial)}).first;
    }
    found->second.LastUse = cache.RenderCount;
    // Shape space -> gradient square (-16384..16384) -> picture pixels.
    cairo_matrix_t m;
    ToCairo(Fill.Matrix, m);
    cairo_matrix_invert(&m);
    cairo_matrix_t toPicture;
    cairo_matrix_init_translate(&toPicture, pictureSide / 2.0, pictureSide / 2.0);
    cairo_matrix_scale(&toPicture, side / (2 * kGradientHalf), side / (2 * kGradientHalf));
    cairo_matrix_multiply(&m, &m, &toPicture);
    if (Grid) TakeColoursAtPixelCorners(Cr, m);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(found->second.Surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(Cr, pattern);
    if (PictureSource) cairo_pattern_destroy(PictureSource);
    PictureSource = pattern;   // the reference made with it
    PictureEntries = found->second.Radial;
    cairo_get_matrix(Cr, &PictureSourceCtm);
    return true;
}

bool TPainter::SetRadialSource(const TFillDef& Fill, const uint32_t* Ramp, const std::vector<TEdge>& Edges,
                               double Reach) {
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    const auto widen = [&](double X, double Y) {
        cairo_matrix_transform_point(&user, &X, &Y);
        left = std::min(left, X - Reach);
        top = std::min(top, Y - Reach);
        right = std::max(right, X + Reach);
        bottom = std::max(bottom, Y + Reach);
    };
    for (const TEdge& edge : Edges) {
        widen(edge.X0, edge.Y0);
        widen(edge.X1, edge.Y1);
        if (edge.Curve) widen(edge.CX, edge.CY);
    }
    int box[4];
    if (!DeviceBox(left, top, right, bottom, box)) {
        cairo_set_source_rgba(Cr, 0, 0, 0, 0);   // nothing of it shows
        return true;
    }
    const int width = box[2] - box[0], height = box[3] - box[1];
    if (double(width) * double(height) > double(kMaxMaskBytes)) return false;
    // Device pixels -> user space -> the gradient square -> the unit square.
    cairo_matrix_t toUnit, gradient;
    if (!ToCairo(Fill.Matrix, gradient)) return false;
    cairo_matrix_init_scale(&toUnit, kGradientHalf, kGradientHalf);
    cairo_matrix_multiply(&toUnit, &toUnit, &gradient);
    cairo_matrix_multiply(&toUnit, &toUnit, &user);
    if (cairo_matrix_invert(&toUnit) != CAIRO_STATUS_SUCCESS) return false;
    cairo_matrix_t fromBox;
    // With a sample grid each pixel takes the colour at its top left corner (see
    // TakeColoursAtPixelCorners), half a pixel before the middle that PaintRadial works out.
    const double corner = Grid ? -0.5 : 0;
    cairo_matrix_init_translate(&fromBox, box[0] + corner, box[1] + corner);
    cairo_matrix_multiply(&toUnit, &fromBox, &toUnit);
    cairo_surface_t* pixels = NewSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!pixels) return false;
    cairo_surface_flush(pixels);
    PaintRadial(cairo_image_surface_get_data(pixels), cairo_image_surface_get_stride(pixels), width, height, toUnit,
                Fill, Ramp);
    cairo_surface_mark_dirty(pixels);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_surface_destroy(pixels);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // User space -> device pixels -> the box's pixels.
    cairo_matrix_t place = user, toBox;
    cairo_matrix_init_translate(&toBox, -box[0], -box[1]);
    cairo_matrix_multiply(&place, &place, &toBox);
    cairo_pattern_set_matrix(pattern, &place);
    cairo_set_source(Cr, pattern);
    cairo_pattern_destroy(pattern);
    return true;
}
