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
#include <array>
#include <bit>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <mutex>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/render/SWFPlayerCairo.h"
#include "player/render/SWFPlayerFilters.h"
#include "player/render/SWFPlayerFrameStamp.h"
#include "player/render/SWFPlayerRaster.h"
#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsFilters.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsMorph.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFObjectsVideo.h"

// A character drawn once under a matrix, kept as pixels: the key is the character, the
// matrix's linear part and the fractions of its translation (whole pixels of translation only
// move the picture), the colour transform and whether it was drawn as a mask.
struct TPictureKey {
    const void* Character = nullptr;
    int32_t Part = 0;   // glyph index for fonts
    std::array<double, 20> Values{};
    // TPictureKeyHash::Of the fields above, worked out once they are set: a key is looked up
    // in more than one map.
    size_t Hash = 0;
    bool operator<(const TPictureKey& Other) const {
        if (Character != Other.Character) return Character < Other.Character;
        return Part != Other.Part ? Part < Other.Part : Values < Other.Values;
    }
    bool operator==(const TPictureKey& Other) const = default;
};

// A hash of a key whose values are all numbers (0 and -0 alike, as they compare).
struct TPictureKeyHash {
    size_t operator()(const TPictureKey& Key) const { return Key.Hash; }
    static size_t Of(const TPictureKey& Key) {
        uint64_t hash = std::hash<const void*>()(Key.Character) ^ uint64_t(uint32_t(Key.Part)) << 7;
        for (const double value : Key.Values) hash = (hash ^ std::bit_cast<uint64_t>(value + 0.0)) * 0x100000001B3ull;
        return size_t(hash ^ hash >> 29);
    }
};

struct TCachedPicture {
    cairo_surface_t* Surface = nullptr;
    int X = 0, Y = 0;                     // its place from the whole-pixel translation
    uint32_t LastUse = 0;                 // render count of its last use
    size_t Bytes = 0;
    // Each row's longest run of opaque pixels (first, end), which painting onto the frame
    // copies instead of blending.
    std::vector<uint16_t> OpaqueRuns;
};

// The fills and lines of a shape character, sorted out of its records once.
struct TShapeGeometry;

// A bitmap character as the cache knows it: its decoded pixels while they are kept.
struct TCachedBitmap {
    cairo_surface_t* Surface = nullptr;
    size_t Bytes = 0;        // of its pixels, once decoded
    uint32_t LastUse = 0;    // render count of its last use
    bool Failed = false;     // it cannot be decoded
};

struct TSWFRenderCache {
    // Bitmaps by character id. Decoded pixels are kept up to kMaxBitmapBytes in all; bitmaps
    // the render does not use make room for the ones it does.
    std::map<uint16_t, TCachedBitmap> Bitmaps;
    size_t BitmapBytes = 0;
    // Bytes of bitmaps decoded in this render.
    size_t DecodedBytes = 0;
    std::unordered_map<TPictureKey, TCachedPicture, TPictureKeyHash> Pictures;
    size_t PictureBytes = 0;
    // A bit for each hash of a key in Pictures, in a few kilobytes that stay in the processor's
    // cache: a key whose bit is clear is not looked up in the map, whose entries lie far apart in
    // memory (an object whose matrix changes every frame misses it every time).
    static constexpr size_t kPictureFilterBits = size_t(1) << 16;
    std::vector<uint64_t> PictureFilter = std::vector<uint64_t>(kPictureFilterBits / 64, 0);
    static size_t FilterBit(size_t Hash) { return (Hash ^ Hash >> 32) & (kPictureFilterBits - 1); }
    bool MayHavePicture(size_t Hash) const { return PictureFilter[FilterBit(Hash) / 64] >> (FilterBit(Hash) % 64) & 1; }
    void AddToFilter(size_t Hash) { PictureFilter[FilterBit(Hash) / 64] |= uint64_t(1) << (FilterBit(Hash) % 64); }
    // Keys drawn once straight onto the frame, with the render count of that draw. A key becomes
    // a picture at its second use, in the same render or the next: an object whose matrix
    // changes every frame (turning, growing) is then drawn directly, rather than into a picture
    // that is never painted again. Keys unused for a render are forgotten.
    std::unordered_map<TPictureKey, uint32_t, TPictureKeyHash> Seen;
    // Shape geometry by character, built at the shape's first draw.
    std::map<const void*, std::shared_ptr<const TShapeGeometry>> Shapes;
    // Radial gradients drawn once into square pictures of the gradient square, by their stops,
    // focal point and colour transform and the picture's size; up to kMaxGradientBytes in all.
    // A picture is also held as the ramp entry of each of its pixels (shared by the pictures of
    // one size and focal point, whatever their colours) and its ramp: compositing reads those,
    // entries that many gradients share and a 64-kilobyte ramp, rather than each gradient's own
    // pixels.
    struct TRadialEntries {
        std::shared_ptr<const std::vector<uint16_t>> Entries;
        std::vector<uint32_t> Ramp;
        bool Opaque = false;   // every entry of Ramp
    };
    struct TGradientPicture {
        cairo_surface_t* Surface = nullptr;
        uint32_t LastUse = 0;
        std::shared_ptr<const TRadialEntries> Radial;
    };
    std::map<std::vector<double>, TGradientPicture> Gradients;
    // The entries of each picture size and focal point while a picture holds them.
    std::map<std::pair<int, double>, std::weak_ptr<const std::vector<uint16_t>>> RadialEntries;
    size_t GradientBytes = 0;
    // Where the coverage of a gradient or bitmap fill is drawn before it is composited.
    std::unique_ptr<uint8_t[]> MaskMemory;
    size_t MaskBytes = 0;
    // Where the samples of a stroke are drawn before they are counted into a coverage mask.
    std::unique_ptr<uint8_t[]> SampleMemory;
    size_t SampleBytes = 0;
    TCoverageRaster Raster;
    uint32_t RenderCount = 0;
    bool Full = false;   // no room left for pictures in this render
    // The surface frames are painted on, kept from one render to the next of the same size.
    cairo_surface_t* Frame = nullptr;
    // The stamp of the picture Frame holds (FrameStamp), when it has one, and what that stamp
    // names by address.
    bool HasStamp = false;
    uint64_t Stamp = 0;
    std::vector<std::shared_ptr<const void>> StampHeld;
    // Where pictures are drawn before their ink is copied out: memory written again for each
    // picture rather than new pages for each.
    std::unique_ptr<uint8_t[]> Scratch;
    size_t ScratchBytes = 0;
    ~TSWFRenderCache() {
        for (auto& [id, bitmap] : Bitmaps)
            if (bitmap.Surface) cairo_surface_destroy(bitmap.Surface);
        for (auto& [key, picture] : Pictures)
            if (picture.Surface) cairo_surface_destroy(picture.Surface);
        for (auto& [key, gradient] : Gradients) cairo_surface_destroy(gradient.Surface);
        KeepSpareFrame(Frame);
    }
    // The frame surface of a player that went is kept for the next render that makes one of the
    // same size: a new surface costs a first write to each of its pages (300 at 640 x 480), which
    // is most of a fresh player's first frame. One is kept per process.
    static void KeepSpareFrame(cairo_surface_t* Surface);
    static cairo_surface_t* TakeSpareFrame(int Width, int Height);
};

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

void TSWFRenderCacheDeleter::operator()(TSWFRenderCache* Cache) const { delete Cache; }

namespace {

// Pictures of characters are kept up to this many bytes in all, each up to a quarter of it.
constexpr size_t kMaxPictureBytes = 48u << 20;
constexpr size_t kMaxPictureSize = 2048 * 2048 * 4;
// Pictures up to this size are drawn in the cache's scratch memory; larger ones in memory of
// their own, so that one large picture does not keep its size in scratch.
constexpr size_t kMaxScratchBytes = 1u << 20;
// Fills whose device box holds up to this many pixels are composited through a coverage mask in
// memory kept for it (larger ones are left to Cairo's own anti-aliasing); strokes are sampled in
// up to kMaxSampleBytes.
constexpr size_t kMaxMaskBytes = 4u << 20;
constexpr size_t kMaxSampleBytes = 16u << 20;
// Decoded bitmaps are kept up to this many bytes in all, and a render decodes no more than this:
// a bitmap's data may be far shorter than its pixels (the rows it lacks are transparent), so that
// a small movie can name gigabytes of them. Bitmaps past the bound are not drawn.
constexpr size_t kMaxBitmapBytes = 256u << 20;

// The gradient square is 32768 twips wide, centred on the origin.
constexpr double kGradientHalf = 16384;
// Radial gradients are drawn from pictures of the gradient square four times as many pixels wide
// as the square is on the frame or more (one more than a power of two, from kMinGradientSide up
// to kMaxGradientSide), each frame pixel taking the nearest picture pixel; they are kept up to
// kMaxGradientBytes in all.
constexpr int kMinGradientSide = 32;
constexpr int kMaxGradientSide = 1024;
constexpr size_t kMaxGradientBytes = 16u << 20;

struct TRGBA {
    double C[4] = {0, 0, 0, 255};   // straight R, G, B, A, 0..255
};

TRGBA FromSWF(const TSWFRGBA& Color, bool HasAlpha) {
    TRGBA c;
    c.C[0] = Color.R;
    c.C[1] = Color.G;
    c.C[2] = Color.B;
    c.C[3] = HasAlpha && Color.HasAlpha() ? Color.A() : 255;
    return c;
}

TRGBA Lerp(const TRGBA& A, const TRGBA& B, double T) {
    TRGBA c;
    for (int i = 0; i < 4; ++i) c.C[i] = A.C[i] + (B.C[i] - A.C[i]) * T;
    return c;
}

TPlayerMatrix Lerp(const TPlayerMatrix& A, const TPlayerMatrix& B, double T) {
    TPlayerMatrix m;
    m.A = A.A + (B.A - A.A) * T;
    m.B = A.B + (B.B - A.B) * T;
    m.C = A.C + (B.C - A.C) * T;
    m.D = A.D + (B.D - A.D) * T;
    m.TX = A.TX + (B.TX - A.TX) * T;
    m.TY = A.TY + (B.TY - A.TY) * T;
    return m;
}

struct TFillDef {
    enum TKind { None, Solid, Linear, Radial, Bitmap } Kind = None;
    TRGBA Color;
    std::vector<std::pair<double, TRGBA>> Stops;   // ratio 0..255, colour
    TPlayerMatrix Matrix;
    uint8_t Spread = 0;
    bool LinearRGB = false;   // colours blend in linear light
    double Focal = 0;
    uint16_t BitmapId = 0;
    std::shared_ptr<const TLoadedImage> Image;   // a script's bitmap, in place of BitmapId
    bool Repeat = false;
    bool Smooth = true;
};

struct TLineDef {
    double Width = 0;
    TRGBA Color;
    std::shared_ptr<const TFillDef> Fill;   // gradient and bitmap strokes
    cairo_line_cap_t Cap = CAIRO_LINE_CAP_ROUND;
    cairo_line_join_t Join = CAIRO_LINE_JOIN_ROUND;
    double MiterLimit = 6;   // as Cairo takes it: see CairoMiterLimit
    // The width ignores the placements' horizontal or vertical scale (both: any scale).
    bool NoHScale = false, NoVScale = false;
    bool NoClose = false;   // a path back at its start keeps its two ends
    bool PixelHinting = false;   // stroked whole pixels wide, its points on pixel corners
};

struct TEdge {
    double X0, Y0, CX, CY, X1, Y1;
    bool Curve;
    bool Starts = false;   // begins an outline of a fill (set by ChainOutlines)
    TEdge Reversed() const { return {X1, Y1, CX, CY, X0, Y0, Curve}; }
};

// Orders the edges of a fill into closed outlines, once for each shape rather than at each
// draw: each edge is followed by one that starts where it ends, whatever order the records gave
// them in, and the first of each outline is marked.
void ChainOutlines(std::vector<TEdge>& Edges) {
    std::multimap<std::pair<double, double>, size_t> starts;
    for (size_t i = 0; i < Edges.size(); ++i) starts.emplace(std::make_pair(Edges[i].X0, Edges[i].Y0), i);
    std::vector<bool> used(Edges.size(), false);
    std::vector<TEdge> chained;
    chained.reserve(Edges.size());
    for (size_t first = 0; first < Edges.size(); ++first) {
        if (used[first]) continue;
        size_t current = first;
        bool starting = true;
        while (true) {
            used[current] = true;
            chained.push_back(Edges[current]);
            chained.back().Starts = std::exchange(starting, false);
            auto range = starts.equal_range(std::make_pair(Edges[current].X1, Edges[current].Y1));
            size_t next = Edges.size();
            for (auto it = range.first; it != range.second; ++it)
                if (!used[it->second]) {
                    next = it->second;
                    break;
                }
            if (next == Edges.size()) break;
            current = next;
        }
    }
    Edges = std::move(chained);
}

// What one set of styles draws: the edges that bound each fill, the edges of each line.
struct TStyleGroup {
    std::vector<TFillDef> Fills;
    std::vector<TLineDef> Lines;
    std::vector<std::vector<TEdge>> FillEdges;
    std::vector<std::vector<TEdge>> LineEdges;
};

// A shape record with absolute coordinates.
struct TOp {
    enum TKind { Style, Line, Curve } Kind = Style;
    const TSWFStyleChangeRecord* Change = nullptr;
    bool HasMove = false;
    double X = 0, Y = 0;     // move-to point or edge end
    double CX = 0, CY = 0;   // curve control
};

std::vector<TOp> ToOps(const TObjectList<TSWFShapeRecord>& Records) {
    std::vector<TOp> ops;
    double x = 0, y = 0;
    for (int i = 0; i < Records.Count(); ++i) {
        const TSWFShapeRecord* record = Records.Items(i);
        TOp op;
        switch (record->RecordKind) {
            case srStyleChange: {
                auto* change = static_cast<const TSWFStyleChangeRecord*>(record);
                op.Change = change;
                if (change->StateMoveTo) {
                    x = change->DeltaX;
                    y = change->DeltaY;
                    op.HasMove = true;
                }
                break;
            }
            case srStraightEdge: {
                auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                op.Kind = TOp::Line;
                x += edge->DeltaX;
                y += edge->DeltaY;
                break;
            }
            case srCurvedEdge: {
                auto* edge = static_cast<const TSWFCurvedEdgeRecord*>(record);
                op.Kind = TOp::Curve;
                op.CX = x + edge->ControlDeltaX;
                op.CY = y + edge->ControlDeltaY;
                x = op.CX + edge->AnchorDeltaX;
                y = op.CY + edge->AnchorDeltaY;
                break;
            }
            default:
                continue;
        }
        op.X = x;
        op.Y = y;
        ops.push_back(op);
    }
    return ops;
}

// The morph between two record lists: edges pair up in order, a straight edge meeting a curve
// becomes a curve with its control point in the middle.
std::vector<TOp> MorphOps(const std::vector<TOp>& Start, const std::vector<TOp>& End, double T) {
    std::vector<TOp> result;
    size_t j = 0;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    for (const TOp& s : Start) {
        TOp r = s;
        if (s.Kind == TOp::Style) {
            if (s.HasMove) {
                while (j < End.size() && End[j].Kind == TOp::Style && !End[j].HasMove) ++j;
                if (j < End.size() && End[j].Kind == TOp::Style) {
                    ex = End[j].X;
                    ey = End[j].Y;
                    ++j;
                } else {
                    ex = s.X;
                    ey = s.Y;
                }
                sx = s.X;
                sy = s.Y;
                r.X = sx + (ex - sx) * T;
                r.Y = sy + (ey - sy) * T;
            }
            result.push_back(r);
            continue;
        }
        while (j < End.size() && End[j].Kind == TOp::Style) {
            if (End[j].HasMove) {
                ex = End[j].X;
                ey = End[j].Y;
            }
            ++j;
        }
        TOp e = j < End.size() ? End[j++] : s;
        const double scx = s.Kind == TOp::Curve ? s.CX : (sx + s.X) / 2;
        const double scy = s.Kind == TOp::Curve ? s.CY : (sy + s.Y) / 2;
        const double ecx = e.Kind == TOp::Curve ? e.CX : (ex + e.X) / 2;
        const double ecy = e.Kind == TOp::Curve ? e.CY : (ey + e.Y) / 2;
        r.Kind = s.Kind == TOp::Curve || e.Kind == TOp::Curve ? TOp::Curve : TOp::Line;
        r.X = s.X + (e.X - s.X) * T;
        r.Y = s.Y + (e.Y - s.Y) * T;
        r.CX = scx + (ecx - scx) * T;
        r.CY = scy + (ecy - scy) * T;
        sx = s.X;
        sy = s.Y;
        ex = e.X;
        ey = e.Y;
        result.push_back(r);
    }
    return result;
}

TFillDef FillFromSWF(const TSWFFillStyle& Style, bool HasAlpha) {
    TFillDef fill;
    if (auto* color = dynamic_cast<const TSWFColorFill*>(&Style)) {
        fill.Kind = TFillDef::Solid;
        fill.Color = FromSWF(color->Color, HasAlpha);
    } else if (auto* gradient = dynamic_cast<const TSWFGradientFill*>(&Style)) {
        auto& g = const_cast<TSWFGradientFill&>(*gradient);
        fill.Kind = Style.FillType == fillLinearGradient ? TFillDef::Linear : TFillDef::Radial;
        fill.Matrix = TPlayerMatrix::FromSWF(g.Matrix);
        fill.Spread = g.SpreadMode;
        fill.LinearRGB = g.InterpolationMode == 1;
        for (int i = 1; i <= std::min<int>(g.Count, TSWFBaseGradientFill::MaxRecords); ++i)
            fill.Stops.emplace_back(g.GetGradientRatio(i), FromSWF(g.GetGradientColor(i), HasAlpha));
        if (auto* focal = dynamic_cast<const TSWFFocalGradientFill*>(&Style)) fill.Focal = focal->GetFocalPoint();
    } else if (auto* image = dynamic_cast<const TSWFImageFill*>(&Style)) {
        fill.Kind = TFillDef::Bitmap;
        fill.BitmapId = image->BitmapID;
        fill.Matrix = TPlayerMatrix::FromSWF(image->Matrix);
        fill.Repeat = Style.FillType == fillTileBitmap || Style.FillType == fillNonSmoothTileBitmap;
        fill.Smooth = Style.FillType == fillTileBitmap || Style.FillType == fillClipBitmap;
    }
    return fill;
}

// The colours of a gradient, with the colour transform applied, as a table of 256 entries, the
// colour at each whole ratio, read between its entries: a point at position P of the 256 (0 at
// the gradient's start, 256 at its end) blends entries P - 1/2 rounded down and up by how far it
// lies between them, and takes the first or last entry alone within half an entry of either end,
// so that two records at one ratio blend across one ratio rather than jumping. The table is read
// through kRampEntries premultiplied ARGB entries spread evenly over the way, each holding the
// blend at its middle.
// The colour at a ratio comes from the first record, in file order, whose ratio is at least that
// ratio: blended from the record before it, or that record's own colour for the first one; past
// every record's ratio it is the last record's colour. Records whose ratio does not exceed every
// ratio before them therefore only lend their colour to the span after them. In linear-RGB mode
// the colours blend in linear light, each table entry, a record's own colour too, held as 8-bit
// linear values cut down to the level below (so that the dark end moves in visible steps); the
// blend between entries is made in linear light too and shown in sRGB.
constexpr int kTableEntries = 256;
constexpr int kRampEntries = 16384;
constexpr int kRampPerEntry = kRampEntries / kTableEntries;
// Linear gradients are drawn from a row of kRowEntries points of the table, reaching 2^15 / kRowEntries
// gradient widths either way before the rasteriser's 16.16 pattern coordinates overflow.
constexpr int kRowEntries = 512;
using TGradientRamp = std::array<uint32_t, kRampEntries>;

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

// A colour of a gradient (straight levels, shown in sRGB) as a premultiplied ARGB pixel.
uint32_t GradientPixel(const TFillDef& Fill, double (&Rgba)[4]) {
    if (Fill.LinearRGB && Rgba[3] > 0 && Rgba[3] < 255) {
        // A colour of partial alpha is premultiplied, taken to linear light, divided by its
        // alpha there and brought back: it comes out darker than its own, the more so the
        // lower its alpha.
        for (int c = 0; c < 3; ++c)
            Rgba[c] = SRGBLevel(std::min(1.0, LinearLevel(Rgba[c] * Rgba[3] / 255) * 255 / Rgba[3]));
    }
    const int alpha = int(std::lround(std::clamp(Rgba[3], 0.0, 255.0)));
    uint32_t pixel = uint32_t(alpha) << 24;
    for (int c = 0; c < 3; ++c) {
        const int value = int(std::lround(std::clamp(Rgba[c], 0.0, 255.0)));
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
            if (Fill.LinearRGB && c < 3) rgba[c] = shown[size_t(std::lround(rgba[c] * 2 * kRampPerEntry))];
        }
        Pixels[entry] = GradientPixel(Fill, rgba);
    }
}

TGradientRamp GradientRamp(const TFillDef& Fill, const TPlayerCxForm& CX) {
    TGradientRamp ramp{};
    ReadGradientTable(Fill, CX, ramp.data(), kRampEntries);
    return ramp;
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
                 const TGradientRamp& Ramp) {
    RadialRampEntries(Width, Height, ToUnit, FocalRatio(Fill.Focal), Fill.Spread, [&](int X, int Y, int Entry) {
        reinterpret_cast<uint32_t*>(Data + size_t(Y) * size_t(Stride))[X] = Ramp[size_t(Entry)];
    });
}

// The table read at kRowEntries points as Cairo colour stops, each holding its share of the
// way: for a gradient drawn by Cairo's own radial gradient.
void AddGradientStops(cairo_pattern_t* Pattern, const TFillDef& Fill, const TPlayerCxForm& CX) {
    std::array<uint32_t, kRowEntries> points{};
    ReadGradientTable(Fill, CX, points.data(), kRowEntries);
    for (int entry = 0; entry < kRowEntries; ++entry) {
        const uint32_t pixel = points[size_t(entry)];
        const double alpha = double(pixel >> 24);
        const auto channel = [&](int Shift) { return alpha > 0 ? double(pixel >> Shift & 0xFF) / alpha : 0.0; };
        for (const int edge : {entry, entry + 1})
            cairo_pattern_add_color_stop_rgba(Pattern, edge / double(kRowEntries), channel(16), channel(8),
                                              channel(0), alpha / 255);
    }
}

// A movie's miter limit is how far a miter may reach beyond the point where its lines meet, in
// line widths; Cairo's is the miter's length in line widths measured from the inner corner,
// which is twice the former for the same join.
double CairoMiterLimit(double Factor) { return 2 * std::clamp(Factor, 1.0, 1000.0); }

// The caps, join, scale modes and closing of a second-form line style (of a shape or a morph
// shape); a line with a fill paints that fill, made by ToFill, in place of its colour.
template <class TStyle, class TToFill>
void ApplyLineStyle2(TLineDef& Line, const TStyle& Style, TToFill ToFill) {
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER};
    if (Style.StartCapStyle < 3) Line.Cap = caps[Style.StartCapStyle];
    if (Style.JoinStyle < 3) Line.Join = joins[Style.JoinStyle];
    if (Style.JoinStyle == 2) Line.MiterLimit = CairoMiterLimit(double(Style.MiterLimitFactor));
    Line.NoHScale = Style.NoHScaleFlag;
    Line.NoVScale = Style.NoVScaleFlag;
    Line.NoClose = Style.NoClose;
    Line.PixelHinting = Style.PixelHintingFlag;
    if (Style.HasFillFlag && Style.FillStyle()) {
        auto fill = std::make_shared<TFillDef>(ToFill(Style.FillStyle()));
        if (fill->Kind == TFillDef::Solid) Line.Color = fill->Color;
        else if (fill->Kind != TFillDef::None) Line.Fill = std::move(fill);
    }
}


TLineDef LineFromSWF(const TSWFLineStyle& Style, bool HasAlpha) {
    TLineDef line;
    line.Width = Style.Width;
    line.Color = FromSWF(Style.Color, HasAlpha || dynamic_cast<const TSWFLineStyle2*>(&Style) != nullptr);
    if (auto* style2 = dynamic_cast<const TSWFLineStyle2*>(&Style))
        ApplyLineStyle2(line, *style2, [](auto* Fill) { return FillFromSWF(*Fill, true); });
    return line;
}

// The width in device pixels of a line that keeps its width when its placements scale it in one
// direction or both: its width in stage pixels times the view's scale, times the placements'
// scale in the direction it follows (horizontal lines of scale mode "horizontal" follow the
// horizontal scale, and so on); -1 for a line that scales with its placements.
double FixedStrokeWidth(const TLineDef& Line, const TPlayerMatrix& M, const TPlayerMatrix& Base) {
    if (!Line.NoHScale && !Line.NoVScale) return -1;
    double factor = 1;
    if (!Line.NoHScale) factor = std::hypot(M.A, M.B);
    else if (!Line.NoVScale) factor = std::hypot(M.C, M.D);
    return Line.Width * factor * std::sqrt(std::fabs(Base.A * Base.D - Base.B * Base.C));
}

// The width of a round pen for a line that scales with its placements, or -1 where the line is
// stroked under Device (twips to device pixels) itself. A matrix whose axes stay at right angles,
// however it stretches or turns them, strokes the line with the pen it transforms: a square
// outline stretched 0.82 times across and 1.11 times down has sides 0.82 and 1.11 times the
// line's width, as the original draws them. Under a skewing matrix the original's pen is nearly
// round; this takes a round pen of the line's width times the mean of the widths the matrix gives
// a unit band along each of its axes (its determinant over each axis's length). A square 2 pixels
// wide under axes 3.29 and 1.5 long with 51 degrees of skew: the original draws the sides along
// the long axis 3.16 wide and those along the short one 2.78, this pen 2.99 all round, the
// transformed pen 1.9 and 4.1 (thinner along the long axis, where the original is thicker). No
// pen that the matrix makes gives both of the original's widths. The axes count as square to each
// other within a thousandth of a right angle's cosine, as placements store their matrices in 16.16
// fixed point.
double StretchedStrokeWidth(const TLineDef& Line, const TPlayerMatrix& Device) {
    const double scaleX = std::hypot(Device.A, Device.B), scaleY = std::hypot(Device.C, Device.D);
    if (std::fabs(Device.A * Device.C + Device.B * Device.D) <= 1e-3 * scaleX * scaleY) return -1;
    if (std::min(scaleX, scaleY) < 1e-12) return 0;
    const double area = std::fabs(Device.A * Device.D - Device.B * Device.C);
    return Line.Width * area * (1 / scaleX + 1 / scaleY) / 2;
}

// Lengthens each axis of Cr's matrix that makes Width less than a pixel long so that it makes it
// one: a line that its matrix stretches thin along one axis is still stroked at least a pixel
// wide there, as every line is. The axes are square to each other here, so the pen's ellipse
// keeps its axes.
void WidenThinPenAxes(cairo_t* Cr, double Width) {
    cairo_matrix_t matrix;
    cairo_get_matrix(Cr, &matrix);
    const double alongX = std::hypot(matrix.xx, matrix.yx) * Width, alongY = std::hypot(matrix.xy, matrix.yy) * Width;
    if (alongX > 0 && alongX < 1) {
        matrix.xx /= alongX;
        matrix.yx /= alongX;
    }
    if (alongY > 0 && alongY < 1) {
        matrix.xy /= alongY;
        matrix.yy /= alongY;
    }
    cairo_set_matrix(Cr, &matrix);
}

// How far the matrix stretches a unit length at most (its largest singular value).
double LargestScale(const TPlayerMatrix& M) {
    const double sum = M.A * M.A + M.B * M.B + M.C * M.C + M.D * M.D;
    const double det = M.A * M.D - M.B * M.C;
    return std::sqrt((sum + std::sqrt(std::max(sum * sum - 4 * det * det, 0.0))) / 2);
}

void AddGroup(std::vector<TStyleGroup>& Groups, std::vector<TFillDef> Fills, std::vector<TLineDef> Lines) {
    TStyleGroup group;
    group.FillEdges.resize(Fills.size());
    group.LineEdges.resize(Lines.size());
    group.Fills = std::move(Fills);
    group.Lines = std::move(Lines);
    Groups.push_back(std::move(group));
}

// Sorts the edges of the records into their fills (fill 1 lies right of an edge, fill 0 left, so
// fill 0 takes the edge reversed) and lines. HasAlpha is the alpha choice of new styles.
std::vector<TStyleGroup> BuildGeometry(const std::vector<TOp>& Ops, std::vector<TFillDef> Fills,
                                       std::vector<TLineDef> Lines, bool HasAlpha) {
    std::vector<TStyleGroup> groups;
    AddGroup(groups, std::move(Fills), std::move(Lines));
    size_t fill0 = 0, fill1 = 0, line = 0;
    double x = 0, y = 0;
    for (const TOp& op : Ops) {
        if (op.Kind == TOp::Style) {
            const TSWFStyleChangeRecord& change = *op.Change;
            if (change.StateNewStyles) {
                std::vector<TFillDef> fills;
                std::vector<TLineDef> lines;
                if (change.NewFillStyles())
                    for (int i = 0; i < change.NewFillStyles()->Count(); ++i)
                        fills.push_back(FillFromSWF(*change.NewFillStyles()->Items(i), HasAlpha));
                if (change.NewLineStyles())
                    for (int i = 0; i < change.NewLineStyles()->Count(); ++i)
                        lines.push_back(LineFromSWF(*change.NewLineStyles()->Items(i), HasAlpha));
                AddGroup(groups, std::move(fills), std::move(lines));
                fill0 = fill1 = line = 0;
            }
            if (change.StateFillStyle0) fill0 = change.FillStyle0;
            if (change.StateFillStyle1) fill1 = change.FillStyle1;
            if (change.StateLineStyle) line = change.LineStyle;
            if (op.HasMove) {
                x = op.X;
                y = op.Y;
            }
            continue;
        }
        const TEdge edge{x, y, op.CX, op.CY, op.X, op.Y, op.Kind == TOp::Curve};
        TStyleGroup& current = groups.back();
        if (fill0 >= 1 && fill0 <= current.FillEdges.size()) current.FillEdges[fill0 - 1].push_back(edge.Reversed());
        if (fill1 >= 1 && fill1 <= current.FillEdges.size()) current.FillEdges[fill1 - 1].push_back(edge);
        if (line >= 1 && line <= current.LineEdges.size()) current.LineEdges[line - 1].push_back(edge);
        x = op.X;
        y = op.Y;
    }
    for (TStyleGroup& group : groups)
        for (std::vector<TEdge>& edges : group.FillEdges) ChainOutlines(edges);
    return groups;
}

}  // namespace

struct TShapeGeometry {
    std::vector<TStyleGroup> Groups;
};

namespace {

// The device box (x0, y0, x1, y1) that DrawGeometry can reach drawing Groups under Device (twips to
// device pixels, Base the frame's own matrix): the edges' points (a curve stays inside its control
// points) widened by how far each line reaches, plus a pixel for anti-aliasing. False when there
// is nothing to draw, or when long miters would make the box much larger than the ink.
bool GeometryBox(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& Device, const TPlayerMatrix& Base,
                 bool Mask, double Box[4]) {
    constexpr double kMaxMiterReach = 8;   // beyond this the ink is measured instead
    const double stretch = LargestScale(Device);
    bool any = false;
    const auto addEdges = [&](const std::vector<TEdge>& Edges, double Reach) {
        for (const TEdge& edge : Edges) {
            const double xs[3] = {edge.X0, edge.CX, edge.X1}, ys[3] = {edge.Y0, edge.CY, edge.Y1};
            for (int k = 0; k < 3; ++k) {
                if (k == 1 && !edge.Curve) continue;
                const double x = Device.A * xs[k] + Device.C * ys[k] + Device.TX;
                const double y = Device.B * xs[k] + Device.D * ys[k] + Device.TY;
                if (!any) {
                    Box[0] = Box[2] = x;
                    Box[1] = Box[3] = y;
                    any = true;
                }
                Box[0] = std::min(Box[0], x - Reach);
                Box[1] = std::min(Box[1], y - Reach);
                Box[2] = std::max(Box[2], x + Reach);
                Box[3] = std::max(Box[3], y + Reach);
            }
        }
    };
    for (const TStyleGroup& group : Groups) {
        for (const std::vector<TEdge>& edges : group.FillEdges) addEdges(edges, 1);
        if (Mask) continue;
        for (size_t i = 0; i < group.Lines.size(); ++i) {
            if (group.LineEdges[i].empty()) continue;
            const TLineDef& line = group.Lines[i];
            // The width as DrawGeometry takes it; a hairline is stroked a pixel wide.
            // A line of fixed width is drawn with a round pen of its device width.
            double fixed = -1;
            if (line.NoHScale || line.NoVScale) {
                // The placements' matrix: the device matrix without the frame's own.
                const double baseDet = Base.A * Base.D - Base.B * Base.C;
                if (std::fabs(baseDet) < 1e-12) return false;
                TPlayerMatrix placed;
                placed.A = (Base.D * Device.A - Base.C * Device.B) / baseDet;
                placed.B = (Base.A * Device.B - Base.B * Device.A) / baseDet;
                placed.C = (Base.D * Device.C - Base.C * Device.D) / baseDet;
                placed.D = (Base.A * Device.D - Base.B * Device.C) / baseDet;
                fixed = FixedStrokeWidth(line, placed, Base);
            }
            const double stretched = fixed >= 0 ? -1 : StretchedStrokeWidth(line, Device);
            const double deviceWidth = fixed >= 0 ? fixed : stretched >= 0 ? stretched : line.Width * stretch;
            double reach = 2;
            if (deviceWidth > 1) {
                double factor = 1;
                if (line.Join == CAIRO_LINE_JOIN_MITER) factor = std::max(factor, line.MiterLimit);
                if (line.Cap == CAIRO_LINE_CAP_SQUARE) factor = std::max(factor, std::sqrt(2.0));
                if (factor > kMaxMiterReach) return false;
                reach = (fixed >= 0 ? fixed / 2 : stretched >= 0 ? stretched / 2 : line.Width / 2 * stretch) * factor + 1;
            }
            addEdges(group.LineEdges[i], reach);
        }
    }
    return any && std::isfinite(Box[0]) && std::isfinite(Box[1]) && std::isfinite(Box[2]) && std::isfinite(Box[3]);
}

void AddEdge(cairo_t* Cr, const TEdge& Edge) {
    if (!Edge.Curve) {
        cairo_line_to(Cr, Edge.X1, Edge.Y1);
        return;
    }
    // The quadratic curve as the cubic with the same shape.
    cairo_curve_to(Cr, Edge.X0 + 2.0 / 3 * (Edge.CX - Edge.X0), Edge.Y0 + 2.0 / 3 * (Edge.CY - Edge.Y0),
                   Edge.X1 + 2.0 / 3 * (Edge.CX - Edge.X1), Edge.Y1 + 2.0 / 3 * (Edge.CY - Edge.Y1), Edge.X1, Edge.Y1);
}

// An edge of a hairline at low quality, in device pixels: a curve becomes lines of equal steps
// of its parameter, each within a tenth of a pixel of it, as the original player cuts them (the
// pixels a hairline covers there show its steps).
void AddHairlineEdge(cairo_t* Cr, const TEdge& Edge) {
    if (!Edge.Curve) {
        cairo_line_to(Cr, Edge.X1, Edge.Y1);
        return;
    }
    // Equal steps are off the curve by at most a quarter of its second difference over the
    // steps squared.
    const double bend = std::hypot(Edge.X0 - 2 * Edge.CX + Edge.X1, Edge.Y0 - 2 * Edge.CY + Edge.Y1);
    const double wanted = std::ceil(std::sqrt(bend / (4 * 0.1)));
    const int steps = std::isfinite(wanted) ? int(std::clamp(wanted, 1.0, 256.0)) : 1;
    for (int i = 1; i < steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        cairo_line_to(Cr, u * u * Edge.X0 + 2 * u * t * Edge.CX + t * t * Edge.X1,
                      u * u * Edge.Y0 + 2 * u * t * Edge.CY + t * t * Edge.Y1);
    }
    cairo_line_to(Cr, Edge.X1, Edge.Y1);
}

// The outlines of a fill whose edges ChainOutlines ordered, each closed.
void AddFillPath(cairo_t* Cr, const std::vector<TEdge>& Edges) {
    for (size_t i = 0; i < Edges.size(); ++i) {
        if (i == 0 || Edges[i].Starts) {
            if (i > 0) cairo_close_path(Cr);
            cairo_move_to(Cr, Edges[i].X0, Edges[i].Y0);
        }
        AddEdge(Cr, Edges[i]);
    }
    if (!Edges.empty()) cairo_close_path(Cr);
}

// The edges of a line as connected paths; with Close a path that ends where it began is closed,
// so that its ends meet in a join instead of two caps.
void AddLinePath(cairo_t* Cr, const std::vector<TEdge>& Edges, bool Close) {
    bool open = false;
    double x = 0, y = 0, startX = 0, startY = 0;
    for (const TEdge& edge : Edges) {
        if (!open || edge.X0 != x || edge.Y0 != y) {
            if (open && Close && x == startX && y == startY) cairo_close_path(Cr);
            cairo_move_to(Cr, edge.X0, edge.Y0);
            startX = edge.X0;
            startY = edge.Y0;
        }
        AddEdge(Cr, edge);
        open = true;
        x = edge.X1;
        y = edge.Y1;
    }
    if (open && Close && x == startX && y == startY) cairo_close_path(Cr);
}

// DefineShape4 may ask for the non-zero rule; other shapes fill even-odd.
cairo_fill_rule_t FillRule(const TSWFDefineShape& Shape) {
    auto* shape4 = dynamic_cast<const TSWFDefineShape4*>(&Shape);
    return shape4 && shape4->UsesFillWindingRule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

// The anti-aliasing of a quality: at low quality a pixel is covered or not, by whether its
// middle is inside; above it shapes are covered through the coverage rasteriser's sample grid,
// and what Cairo draws itself (device text, borders) is smoothed in its own way.
cairo_antialias_t EdgeSmoothing(TSWFQuality Quality) {
    return Quality == TSWFQuality::Low ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_FAST;
}

// The samples a pixel is covered by along each axis: 4 x 4 at high quality and above, 2 x 2 at
// medium; 0 at low quality, where a single sample at the pixel's middle is used.
int SampleGrid(TSWFQuality Quality) {
    return Quality >= TSWFQuality::High ? 4 : Quality == TSWFQuality::Medium ? 2 : 0;
}

// Lines are covered on a coarser grid than fills: 2 x 2 from medium quality up, so that a line's
// edges take whole quarters of a pixel (a level line along a pixel's middle covers half of it, a
// line one pixel wide rising one row in two columns covers a half, a whole and a half pixel of
// each row); 0 at low quality as for fills.
int StrokeSampleGrid(TSWFQuality Quality) { return Quality >= TSWFQuality::Medium ? 2 : 0; }

// Curves are flattened into even steps that stay within 0.12 of a pixel of the curve: as finely
// as the original player's frames show its curves cut (a circle of eight curves 100 pixels wide
// covers the pixels of six steps a curve, one 200 wide of nine), and no finer, as the
// rasteriser's cost grows with the segments it is given.
constexpr double kCurveTolerance = 0.12;
// Glyphs follow their curves: the original player's low-quality text covers the pixels whose
// middles lie inside the curves themselves, not inside steps cut from them. Steps within 1/1024
// of a pixel are finer than the 1/256 to which the rasteriser holds points.
constexpr double kGlyphCurveTolerance = 1.0 / 1024;

// At low quality lines cut their curves finer than fills do: into the fewest even steps that
// each stay within a tenth of a pixel of the curve, so that every step's control point lies
// within 0.2 of a pixel of its chord, the distance at which a fill's curve is drawn as one
// chord. The original player's frames show it: a ring of eight curves 283 pixels wide, its line
// 5 pixels wide, lies on eleven steps a curve where the fills' rule gives ten.
constexpr double kLineCurveTolerance = 0.1;

// Lines wider than a pixel follow their curves, and their round caps and joins their arcs,
// within a hundredth of a pixel: the original player's thick curved lines lie on their curves,
// where cutting the curves as fills are cut (kCurveTolerance) moves a line up to a tenth of a
// pixel inside them.
constexpr double kRoundStrokeTolerance = 0.01;

// The edges in device pixels, through the context's current matrix.
std::vector<TEdge> EdgesOnDevice(cairo_t* Cr, std::vector<TEdge> Edges) {
    cairo_matrix_t device;
    cairo_get_matrix(Cr, &device);
    for (TEdge& edge : Edges) {
        cairo_matrix_transform_point(&device, &edge.X0, &edge.Y0);
        cairo_matrix_transform_point(&device, &edge.CX, &edge.CY);
        cairo_matrix_transform_point(&device, &edge.X1, &edge.Y1);
    }
    return Edges;
}

// The outlines that a line of fixed width no wider than a pixel covers, from its edges in device
// pixels: each straight piece (curves cut as finely as fills are) becomes a band one pixel thick
// across its main direction, half a pixel above and below a piece running more across than
// down, half a pixel left and right of a steeper one, so that the line covers one pixel's worth
// of each column or row it crosses, whatever its slope. A steep band reaches half a pixel below
// its lower end, so that the corner where it meets a level line at its foot is covered; its
// upper end and the ends of level bands stop where the piece does. Every band turns the same
// way, so that overlapping ones add up under the non-zero rule. Curves are cut by the
// low-quality rule when LowQuality.
std::vector<TEdge> HairlineBands(const std::vector<TEdge>& DeviceEdges, bool LowQuality) {
    std::vector<TEdge> bands;
    const auto addPiece = [&](double X0, double Y0, double X1, double Y1) {
        if (Y1 < Y0) {
            std::swap(X0, X1);
            std::swap(Y0, Y1);
        }
        const double dx = X1 - X0, dy = Y1 - Y0;
        if (!(std::fabs(dx) > 1e-9 || dy > 1e-9)) return;
        const bool across = std::fabs(dx) >= dy;
        if (!across) {
            X1 += dx * 0.5 / dy;
            Y1 += 0.5;
        }
        const double ox = across ? 0 : 0.5, oy = across ? 0.5 : 0;
        double corners[4][2] = {{X0 - ox, Y0 - oy}, {X1 - ox, Y1 - oy}, {X1 + ox, Y1 + oy}, {X0 + ox, Y0 + oy}};
        // The sign of the band's area: the piece crossed with the offset.
        if ((X1 - X0) * oy - (Y1 - Y0) * ox < 0) std::swap(corners[1], corners[3]);
        for (int i = 0; i < 4; ++i) {
            const double* from = corners[i];
            const double* to = corners[(i + 1) % 4];
            TEdge edge{from[0], from[1], 0, 0, to[0], to[1], false};
            edge.Starts = i == 0;
            bands.push_back(edge);
        }
    };
    for (const TEdge& edge : DeviceEdges) {
        if (!edge.Curve) {
            addPiece(edge.X0, edge.Y0, edge.X1, edge.Y1);
            continue;
        }
        const int steps = TCoverageRaster::CurveSteps(edge.X0, edge.Y0, edge.CX, edge.CY, edge.X1, edge.Y1,
                                                      kCurveTolerance, LowQuality);
        double x = edge.X0, y = edge.Y0;
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps, u = 1 - t;
            const double nx = i == steps ? edge.X1 : u * u * edge.X0 + 2 * u * t * edge.CX + t * t * edge.X1;
            const double ny = i == steps ? edge.Y1 : u * u * edge.Y0 + 2 * u * t * edge.CY + t * t * edge.Y1;
            addPiece(x, y, nx, ny);
            x = nx;
            y = ny;
        }
    }
    return bands;
}

// Moves the points of the current path (in device pixels: the caller has set the identity
// matrix) where its pieces start and end to the nearest pixel corner, each curve's control points
// moving with the end beside them. A line that keeps its width whatever its placements' scale is
// drawn from whole pixels, as the original draws it: a level line placed 124.05 pixels down lies
// at 124.
void SnapPathToPixels(cairo_t* Cr) {
    cairo_path_t* path = cairo_copy_path(Cr);
    if (path->status == CAIRO_STATUS_SUCCESS) {
        double moveX = 0, moveY = 0;   // how far the last end point moved
        const auto snap = [&](cairo_path_data_t& Point) {
            const double x = std::round(Point.point.x), y = std::round(Point.point.y);
            moveX = x - Point.point.x;
            moveY = y - Point.point.y;
            Point.point.x = x;
            Point.point.y = y;
        };
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            cairo_path_data_t* data = &path->data[i];
            if (data->header.type == CAIRO_PATH_MOVE_TO || data->header.type == CAIRO_PATH_LINE_TO) {
                snap(data[1]);
            } else if (data->header.type == CAIRO_PATH_CURVE_TO) {
                data[1].point.x += moveX;
                data[1].point.y += moveY;
                snap(data[3]);
                data[2].point.x += moveX;
                data[2].point.y += moveY;
            }
        }
        cairo_new_path(Cr);
        cairo_append_path(Cr, path);
    }
    cairo_path_destroy(path);
}

// The parts of the miter joins of Cr's current path that reach further than its miter limit
// lets them, as quadrilaterals in user space (four points of x and y each): the miter between
// the bevel that Cairo draws in their place and a cut square to the join's middle line, a
// quarter of the line's width times the limit factor from the point where the lines meet. The
// original's frames show such a cut: a 5-pixel line turning through 45 degrees with a limit of
// 1 reaches 1.2 to 1.6 pixels beyond its corner, more than a bevel and less than the 2.5 that a
// cut at half the width would leave (while a right angle with the same limit is drawn whole,
// its miter reaching 0.7 of the width).
std::vector<double> CutMiterJoins(cairo_t* Cr) {
    std::vector<double> cuts;
    if (cairo_get_line_join(Cr) != CAIRO_LINE_JOIN_MITER) return cuts;
    const double width = cairo_get_line_width(Cr), limit = cairo_get_miter_limit(Cr);
    const double half = width / 2, cut = limit / 2 * width / 4;   // Cairo's limit is twice the factor
    if (!(half > 0) || !std::isfinite(half)) return cuts;
    const auto join = [&](double PX, double PY, double InX, double InY, double OutX, double OutY) {
        const double inLength = std::hypot(InX, InY), outLength = std::hypot(OutX, OutY);
        if (!(inLength > 1e-9) || !(outLength > 1e-9)) return;
        InX /= inLength;
        InY /= inLength;
        OutX /= outLength;
        OutY /= outLength;
        const double turn = InX * OutY - InY * OutX, along = InX * OutX + InY * OutY;
        if (std::fabs(turn) < 1e-9) return;
        // Cairo draws the miter when 1 / sin(half the angle between the lines) <= limit, that
        // is 2 <= limit² (1 - cos of that angle); the rest it bevels.
        if (2 <= limit * limit * (1 + along)) return;
        // The outer side lies against the turn.
        const double side = turn > 0 ? -1 : 1;
        const double n1x = -InY * side, n1y = InX * side, n2x = -OutY * side, n2y = OutX * side;
        double mx = n1x + n2x, my = n1y + n2y;
        const double mLength = std::hypot(mx, my);
        if (!(mLength > 1e-9)) return;
        mx /= mLength;
        my /= mLength;
        const double ax = PX + half * n1x, ay = PY + half * n1y, bx = PX + half * n2x, by = PY + half * n2y;
        const double bevel = half * (n1x * mx + n1y * my);   // the bevel's distance from the corner
        const double inSlope = InX * mx + InY * my, outSlope = -(OutX * mx + OutY * my);
        if (cut <= bevel || !(inSlope > 1e-9) || !(outSlope > 1e-9)) return;
        const double inStep = (cut - bevel) / inSlope, outStep = (cut - bevel) / outSlope;
        const double corners[8] = {ax, ay, ax + inStep * InX, ay + inStep * InY,
                                   bx - outStep * OutX, by - outStep * OutY, bx, by};
        cuts.insert(cuts.end(), corners, corners + 8);
    };
    cairo_path_t* path = cairo_copy_path_flat(Cr);
    if (path->status == CAIRO_STATUS_SUCCESS) {
        // The points of each subpath, without repeats, and whether it is closed.
        std::vector<double> points;
        const auto finish = [&](bool Closed) {
            const size_t count = points.size() / 2;
            if (Closed && count >= 2 && points[0] == points[2 * count - 2] && points[1] == points[2 * count - 1]) {
                points.resize(points.size() - 2);
            }
            const size_t n = points.size() / 2;
            if (n >= 3 || (n == 2 && !Closed)) {
                for (size_t i = Closed ? 0 : 1; i < (Closed ? n : n - 1); ++i) {
                    const size_t before = (i + n - 1) % n, after = (i + 1) % n;
                    join(points[2 * i], points[2 * i + 1], points[2 * i] - points[2 * before],
                         points[2 * i + 1] - points[2 * before + 1], points[2 * after] - points[2 * i],
                         points[2 * after + 1] - points[2 * i + 1]);
                }
            }
            points.clear();
        };
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            const cairo_path_data_t* data = &path->data[i];
            switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                finish(false);
                [[fallthrough]];
            case CAIRO_PATH_LINE_TO: {
                const double x = data[1].point.x, y = data[1].point.y;
                const size_t n = points.size();
                if (n < 2 || points[n - 2] != x || points[n - 1] != y) {
                    points.push_back(x);
                    points.push_back(y);
                }
                break;
            }
            case CAIRO_PATH_CLOSE_PATH: {
                // A closed subpath goes on from its first point.
                std::vector<double> first(points.begin(), points.begin() + std::min<size_t>(points.size(), 2));
                finish(true);
                points = first;
                break;
            }
            default:
                break;
            }
        }
        finish(false);
    }
    cairo_path_destroy(path);
    return cuts;
}

// Adds the quadrilaterals of CutMiterJoins to Cr's path.
void AddCutMiters(cairo_t* Cr, const std::vector<double>& Cuts) {
    for (size_t i = 0; i + 8 <= Cuts.size(); i += 8) {
        cairo_move_to(Cr, Cuts[i], Cuts[i + 1]);
        for (size_t k = 2; k < 8; k += 2) cairo_line_to(Cr, Cuts[i + k], Cuts[i + k + 1]);
        cairo_close_path(Cr);
    }
}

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

class TPainter {
public:
    // Frame is the surface Cr draws on.
    TPainter(TSWFPlayerEngine& Engine, cairo_t* Cr, cairo_surface_t* Frame, const TPlayerMatrix& Base, int Width,
             int Height)
        : E(Engine), Cr(Cr), Frame(Frame), Base(Base), Width(Width), Height(Height),
          Antialias(EdgeSmoothing(Engine.Quality)), Grid(SampleGrid(Engine.Quality)),
          StrokeGrid(StrokeSampleGrid(Engine.Quality)), SmoothBitmaps(Engine.Quality >= TSWFQuality::High) {}
    ~TPainter() {
        if (PictureSource) cairo_pattern_destroy(PictureSource);
    }
    TPainter(const TPainter&) = delete;
    TPainter& operator=(const TPainter&) = delete;

    void DrawTimeline(const TTimelineState& T, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask, int Nesting);
    // Puts a layer the size of the surface onto it by the blend mode.
    void Composite(cairo_surface_t* Layer, uint8_t BlendMode) { CompositeLayer(Layer, 0, 0, BlendMode); }
    // A level above 0: a clip of its own over the levels below it.
    void DrawLevel(const TTimelineState& Root, const TDisplayObject& Level) {
        DrawObject(Root, Level, TPlayerMatrix(), TPlayerCxForm(), false, 0);
    }

private:
    using TIterator = std::map<int32_t, TDisplayObject>::const_iterator;
    void DrawRange(const TTimelineState& T, TIterator Begin, TIterator End, const TPlayerMatrix& M,
                   const TPlayerCxForm& CX, bool Mask, int Nesting);
    void DrawObject(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                    const TPlayerCxForm& CX, bool Mask, int Nesting);
    void DrawCharacter(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                       const TPlayerCxForm& CX, bool Mask, int Nesting);
    // Draws a shape or a glyph (Part of Character, in Color) through the picture cache: from the
    // kept pixels when it was drawn the same way under M before, else by Draw into a new picture.
    // False when the cache cannot serve; Draw is then to be called directly.
    // Bounds, when given, finds the device box that Draw can reach under a device matrix (false
    // when it cannot tell); without it the box is measured from a recording of Draw.
    using TBoundsFunc = std::function<bool(const TPlayerMatrix& Device, double Box[4])>;
    bool DrawPicture(const void* Character, int32_t Part, const TRGBA& Color, const TPlayerMatrix& M,
                     const TPlayerCxForm& CX, bool Mask, const std::function<void()>& Draw,
                     const TBoundsFunc& Bounds = nullptr);
    // A clear surface of Width × Height to draw a picture on before its ink is kept: over the
    // cache's scratch memory when it is small enough. Released with cairo_surface_destroy.
    cairo_surface_t* PictureCanvas(int Width, int Height);
    // Draw drawn into a picture canvas of Width × Height whose corner is device pixel (X0, Y0)
    // of a frame moved by (ShiftX, ShiftY).
    cairo_surface_t* DrawInto(const std::function<void()>& Draw, double ShiftX, double ShiftY, int X0, int Y0,
                              int Width, int Height);
    // Keeps the ink of a picture canvas (its corner at device pixel (X0, Y0) of the frame moved
    // by whole pixels) under Key, and releases the canvas; false when there is no memory for it.
    bool KeepPicture(const TPictureKey& Key, cairo_surface_t* Canvas, int X0, int Y0);
    // Lets go of a picture canvas.
    void ReleaseCanvas(cairo_surface_t* Canvas);
    // Draw drawn straight onto the frame as DrawInto would draw it into a canvas of Width ×
    // Height whose corner is device pixel (X0, Y0) of the frame moved by (ShiftX, ShiftY),
    // through a view of the frame's pixels there; false when the frame is not what is drawn on
    // or a clip is set.
    bool DrawOnFrame(const std::function<void()>& Draw, double ShiftX, double ShiftY, int X0, int Y0, int Width,
                     int Height);
    // Paints a kept picture with its corner at device pixel (X, Y).
    void PaintPicture(const TCachedPicture& Picture, int X, int Y);
    // Frees cached pictures until Bytes more fit; false when they cannot.
    bool MakeRoom(size_t Bytes);
    // What Draw draws, in a recording surface, with the device space moved by (ShiftX, ShiftY).
    cairo_surface_t* Record(const std::function<void()>& Draw, double ShiftX, double ShiftY);
    // The box of what a recording draws; the frame's box when it reaches without bound (an
    // operator such as alpha mode that clears what lies outside its source).
    void InkBox(cairo_surface_t* Recording, double& X, double& Y, double& W, double& H) {
        cairo_recording_surface_ink_extents(Recording, &X, &Y, &W, &H);
        if (W < 0 || H < 0) {
            X = Y = 0;
            W = Width;
            H = Height;
        }
    }
    // Paints a surface onto the frame with its origin at device point (X, Y).
    void Replay(cairo_surface_t* Surface, double X, double Y);
    // Puts a layer whose corner is at device pixel (X, Y) onto the surface drawn on, by the
    // blend mode.
    void CompositeLayer(cairo_surface_t* Layer, int X, int Y, uint8_t BlendMode);
    void DrawGeometry(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                      bool Mask, cairo_fill_rule_t Rule);
    // The picture of a video stream at a frame, stretched over the stream's size.
    void DrawVideo(const TSWFDefineVideoStream& Video, int32_t Frame, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                   bool Mask, uint32_t Serial);
    // An image a script loaded into a clip, one pixel per stage pixel from the clip's origin.
    void DrawLoadedImage(const TLoadedImage& Image, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask,
                         bool Smooth = true);
    // Premultiplied ARGB pixels drawn at the origin, ScaleX and ScaleY twips to the pixel.
    void DrawPixels(const std::vector<uint32_t>& Pixels, int Width, int Height, double ScaleX, double ScaleY, bool Smooth,
                    const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask);
    // What a script drew on a clip: each fill closed and filled, then the lines over it.
    void DrawCommands(const std::vector<TDrawCommand>& Commands, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                      bool Mask);
    void DrawGlyph(const TSWFDefineFont& Font, int Index, const TPlayerMatrix& M, const TRGBA& Color,
                   const TPlayerCxForm& CX, bool Mask);
    // Selected: the glyphs a TextSnapshot selected, drawn on boxes of their colour; none when null.
    void DrawText(const TSWFDefineText& Text, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask,
                  const TDisplayObject* Selected = nullptr);
    void DrawEditText(const TTimelineState& T, const TDisplayObject& Object, const TSWFDefineEditText& Edit,
                      const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask);
    // The caret of a focused field at X from Top to Bottom (the field's space).
    void DrawCaret(const TSWFDefineEditText& Edit, const TPlayerMatrix& Device, double X, double Top, double Bottom,
                   const TPlayerCxForm& CX);
    void DrawUnderlines(const std::vector<TTextGlyph>& Glyphs, const TPlayerMatrix& M, const TPlayerCxForm& CX);
    // Sets the source of a fill. Edges, when given, are what it fills (or strokes, reaching
    // Reach device pixels beyond them): a radial gradient is then worked out for their pixels.
    bool SetFillSource(const TFillDef& Fill, const TPlayerCxForm& CX, const std::vector<TEdge>* Edges = nullptr,
                       double Reach = 0);
    // Sets as the source a radial gradient worked out at each pixel of the device box of Edges
    // widened by Reach; false when the box is large.
    bool SetRadialSource(const TFillDef& Fill, const TGradientRamp& Ramp, const std::vector<TEdge>& Edges,
                         double Reach);
    // Fills the outlines of Edges with the current source in one composite through a coverage
    // mask of their device box; false when the box is large. The rasteriser otherwise composites
    // a gradient or bitmap source once per span of equal coverage, each with its own set-up,
    // which costs more than the pixels for small and turned shapes. Recordings (kept pictures
    // of glyphs, masks) are covered the same way at every quality, so that a kept picture
    // covers the pixels that drawing on the frame would.
    // The outlines are covered by the coverage rasteriser, solid fills too: on a sample grid of
    // Samples x Samples (Grid for fills, StrokeGrid for the bands of thin lines), or with
    // Samples 0 by one sample at each pixel's middle; glyphs (GlyphSamples) at the middles of
    // the grid's rows, along their curves rather than steps cut from them.
    bool FillThroughMask(const std::vector<TEdge>& Edges, cairo_fill_rule_t Rule, int Samples);
    // Strokes the current path of Cr, as its line settings say, with the current source through
    // a coverage mask of the lines' sample grid: the stroke is drawn StrokeGrid times larger with
    // a sample at each pixel's middle, moved so that those samples fall where the grid's lie, and
    // the samples inside are counted. Without a grid (low quality) it strokes as StrokeRoundPen
    // does. False when the surface drawn on is not an image or the box is large; the path is
    // kept then.
    bool StrokeThroughMask(const std::vector<double>& CutMiters = {});
    // At low quality, strokes the current path of Cr when its caps and joins are round and its
    // pen is round on the device: as the outline the pen sweeps, filled as shapes are. False
    // otherwise; the path is kept then.
    bool StrokeRoundPen();
    // Strokes the current path of Cr as StrokeThroughMask does, or with Cairo itself; a miter
    // join that reaches too far is cut off (see CutMiterJoins), not bevelled.
    void StrokeLine();
    // A clear A8 mask of Width × Height: over the cache's mask memory when the surface drawn on
    // is an image, else (a recording keeps the masks it is given) a surface of its own; null
    // when it does not fit.
    cairo_surface_t* NewMask(int Width, int Height);
    // Composites the current source through a mask from NewMask placed at device pixel (X, Y),
    // clears the path and lets the mask go.
    void PaintThroughMask(cairo_surface_t* Mask, int X, int Y);
    // The device box of a device-space box within the clip, in whole pixels; false when empty.
    bool DeviceBox(double Left, double Top, double Right, double Bottom, int Box[4]);
    // Sets a padded radial gradient as the source from a kept picture of its gradient square,
    // which an affine lookup paints far faster than the rasteriser solves the radial gradient
    // at each pixel; false when the gradient is not one of those or there is no room for it.
    bool SetGradientPicture(const TFillDef& Fill, const TPlayerCxForm& CX);
    cairo_surface_t* BitmapSurface(uint16_t Id);
    // Lets go of bitmaps this render has not drawn, oldest first, until Bytes more fit among the
    // kept ones; false when they cannot.
    bool MakeBitmapRoom(size_t Bytes);
    // The placement a shape is drawn under: at low quality its translation is held to whole
    // twips (the nearest, halves away from zero), as the original holds a placement's
    // translation, the scale and turn kept as they are. Under a scale of 0.5554, a cell placed
    // 11000 twips down starts at 6110 twips (305.5 pixels, on row 305's sample point), and the
    // cell 1000 twips above it, placed at 5555, ends at 6110.45: both cover row 305.
    TPlayerMatrix Placed(const TPlayerMatrix& M) const {
        if (Grid) return M;
        TPlayerMatrix placed = M;
        if (std::fabs(placed.TX) < 0x1p52) placed.TX = std::round(placed.TX);
        if (std::fabs(placed.TY) < 0x1p52) placed.TY = std::round(placed.TY);
        return placed;
    }
    // Sets the user space to twips under M; false when M cannot be drawn with.
    bool SetMatrix(const TPlayerMatrix& M) {
        cairo_matrix_t m;
        if (!ToCairo(Base * M, m)) return false;
        cairo_set_matrix(Cr, &m);
        return true;
    }

    TSWFPlayerEngine& E;
    cairo_t* Cr;
    cairo_surface_t* Frame;
    // Clips set on Cr and not yet restored.
    int Clips = 0;
    // The scratch memory holds a picture being drawn.
    bool ScratchInUse = false;
    TPlayerMatrix Base;
    int Width, Height;
    // Drawing into an object's own layer, which alpha and erase blend modes cut.
    bool InLayer = false;
    // Layer pixels times filters that filters may still be applied to in this render.
    int64_t FilterWorkLeft = kMaxFilterWork;
    // The clip that setMask masks whose content is being drawn (its own mask is applied around
    // it; clips on it that have masks of their own get theirs).
    const TDisplayObject* InScriptMask = nullptr;
    // Drawing a cached-bitmap object moved to whole pixels.
    bool SnappedToPixels = false;
    // Drawing a glyph: its outlines are sampled at the middles of the sample grid's rows.
    bool GlyphSamples = false;
    // By the quality: how edges are smoothed, and whether bitmaps that ask for smoothing get it
    // (from high quality up; below it every bitmap takes its nearest pixels).
    cairo_antialias_t Antialias;
    int Grid;         // SampleGrid of the quality
    int StrokeGrid;   // StrokeSampleGrid of the quality
    bool SmoothBitmaps;
    // The key of the gradient picture being looked up.
    std::vector<double> GradientKey;
    // The gradient picture pattern last set as a source (a reference is held) and the user space
    // it was set in: a coverage mask painted with it is composited by CompositePictureThroughMask.
    cairo_pattern_t* PictureSource = nullptr;
    cairo_matrix_t PictureSourceCtm{};
    // Its ramp entries and ramp, which compositing reads in place of its pixels.
    std::shared_ptr<const TSWFRenderCache::TRadialEntries> PictureEntries;
};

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

bool TPainter::SetFillSource(const TFillDef& Fill, const TPlayerCxForm& CX, const std::vector<TEdge>* Edges,
                             double Reach) {
    switch (Fill.Kind) {
        case TFillDef::Solid:
            SetColor(Cr, Fill.Color, CX);
            return true;
        case TFillDef::Linear:
        case TFillDef::Radial: {
            cairo_matrix_t m;
            if (Fill.Stops.empty() || !ToCairo(Fill.Matrix, m)) return false;
            if (SetGradientPicture(Fill, CX)) return true;
            if (Fill.Kind == TFillDef::Radial && Edges && SetRadialSource(Fill, GradientRamp(Fill, CX), *Edges, Reach))
                return true;
            cairo_matrix_invert(&m);
            cairo_pattern_t* pattern = nullptr;
            if (Fill.Kind == TFillDef::Linear) {
                // The table read at kRowEntries points as a row of pixels that the gradient
                // square spans, each point taking the pixel it falls in.
                cairo_surface_t* row = NewSurface(CAIRO_FORMAT_ARGB32, kRowEntries, 1);
                if (!row) return false;
                ReadGradientTable(Fill, CX, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(row)), kRowEntries);
                cairo_surface_mark_dirty(row);
                pattern = cairo_pattern_create_for_surface(row);
                cairo_surface_destroy(row);
                cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
                cairo_matrix_t toRow;
                const double half = kRowEntries / 2.0;
                cairo_matrix_init(&toRow, half / kGradientHalf, 0, 0, half / kGradientHalf, half, 0);
                cairo_matrix_multiply(&m, &m, &toRow);
            } else {
                // The pattern spans -1..1 rather than the gradient square's own -16384..16384:
                // the rasteriser holds pattern coordinates in 16.16 fixed point, and a shape
                // reaching more than twice the gradient's size beyond it overflowed that range.
                pattern = cairo_pattern_create_radial(FocalRatio(Fill.Focal), 0, 0, 0, 0, 1);
                AddGradientStops(pattern, Fill, CX);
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
            cairo_surface_t* surface = Fill.Image ? ImageSurface(*Fill.Image) : BitmapSurface(Fill.BitmapId);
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

bool TPainter::DeviceBox(double Left, double Top, double Right, double Bottom, int Box[4]) {
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    cairo_identity_matrix(Cr);
    double clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
    cairo_clip_extents(Cr, &clipX0, &clipY0, &clipX1, &clipY1);
    cairo_set_matrix(Cr, &user);
    // Rounding noise of the matrices (600 twips are 30.000000000000004 pixels) widens no box.
    constexpr double kNoise = 1e-6;
    const double x0 = std::floor(std::max(Left, clipX0) + kNoise), y0 = std::floor(std::max(Top, clipY0) + kNoise);
    const double x1 = std::ceil(std::min(Right, clipX1) - kNoise), y1 = std::ceil(std::min(Bottom, clipY1) - kNoise);
    if (!(x1 > x0 && y1 > y0)) return false;
    Box[0] = int(x0);
    Box[1] = int(y0);
    Box[2] = int(x1);
    Box[3] = int(y1);
    return true;
}

cairo_surface_t* TPainter::NewMask(int Width, int Height) {
    if (double(Width) * double(Height) > double(kMaxMaskBytes)) return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, Width);
    cairo_surface_t* mask = nullptr;
    if (cairo_surface_get_type(cairo_get_group_target(Cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
        const size_t bytes = size_t(stride) * size_t(Height);
        TSWFRenderCache& cache = *E.Cache;
        if (cache.MaskBytes < bytes) {
            cache.MaskMemory = std::make_unique_for_overwrite<uint8_t[]>(kMaxMaskBytes + 4 * 4096);
            cache.MaskBytes = kMaxMaskBytes + 4 * 4096;
        }
        if (bytes > cache.MaskBytes) return nullptr;
        std::memset(cache.MaskMemory.get(), 0, bytes);
        mask = cairo_image_surface_create_for_data(cache.MaskMemory.get(), CAIRO_FORMAT_A8, Width, Height, stride);
    } else {
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, Width, Height);
    }
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_surface_flush(mask);
    return mask;
}

void TPainter::PaintThroughMask(cairo_surface_t* Mask, int X, int Y) {
    if (InLayer) {
        // Coverage of n samples of N blends as the share n / N, rounded down. On the frame, 256 / N
        // of alpha a sample gives that share over white; a layer (filters, blend modes) keeps the
        // alpha 255 n / N rounded down, one less for a partly covered pixel.
        uint8_t* data = cairo_image_surface_get_data(Mask);
        const int stride = cairo_image_surface_get_stride(Mask);
        const int width = cairo_image_surface_get_width(Mask), height = cairo_image_surface_get_height(Mask);
        for (int y = 0; y < height; ++y)
            for (uint8_t *alpha = data + size_t(y) * size_t(stride), *end = alpha + width; alpha < end; ++alpha)
                if (*alpha > 0 && *alpha < 255) --*alpha;
    }
    cairo_surface_mark_dirty(Mask);
    cairo_new_path(Cr);
    // A gradient picture is composited pixel for pixel as Cairo would, without its general
    // compositing's cost per pixel.
    if (PictureSource && cairo_get_source(Cr) == PictureSource &&
        CompositePictureThroughMask(Cr, PictureSource, PictureSourceCtm, Mask, X, Y,
                                    PictureEntries ? PictureEntries->Entries->data() : nullptr,
                                    PictureEntries ? PictureEntries->Ramp.data() : nullptr,
                                    PictureEntries && PictureEntries->Opaque)) {
        if (E.Cache->MaskMemory && cairo_image_surface_get_data(Mask) == E.Cache->MaskMemory.get())
            cairo_surface_finish(Mask);
        cairo_surface_destroy(Mask);
        return;
    }
    // The mask is placed in device space; the source keeps the user space it was set in.
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    cairo_identity_matrix(Cr);
    // Taken pixel for pixel: a recording measures a mask of smoothed pixels a pixel wider.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(Mask);
    cairo_matrix_t place;
    cairo_matrix_init_translate(&place, -X, -Y);
    cairo_pattern_set_matrix(pattern, &place);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_mask(Cr, pattern);
    cairo_pattern_destroy(pattern);
    // Nothing may read the cache's mask memory once it is drawn over again.
    if (E.Cache->MaskMemory && cairo_image_surface_get_data(Mask) == E.Cache->MaskMemory.get())
        cairo_surface_finish(Mask);
    cairo_set_matrix(Cr, &user);
    cairo_surface_destroy(Mask);
}

bool TPainter::FillThroughMask(const std::vector<TEdge>& Edges, cairo_fill_rule_t Rule, int Samples) {
    // The device box of the outlines (a curve stays inside its control points) within the clip.
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    const auto widen = [&](double X, double Y) {
        cairo_matrix_transform_point(&user, &X, &Y);
        left = std::min(left, X);
        top = std::min(top, Y);
        right = std::max(right, X);
        bottom = std::max(bottom, Y);
    };
    for (const TEdge& edge : Edges) {
        widen(edge.X0, edge.Y0);
        widen(edge.X1, edge.Y1);
        if (edge.Curve) widen(edge.CX, edge.CY);
    }
    int box[4];
    if (!DeviceBox(left, top, right, bottom, box)) return true;   // nothing of it shows
    const int width = box[2] - box[0], height = box[3] - box[1];
    cairo_surface_t* mask = NewMask(width, height);
    if (!mask) return false;
    {
        // Each outline is closed from its last point back to its first, as a fill path is. At
        // low quality a pixel is covered by its middle alone: one sample a pixel, on outlines
        // moved up by half a pixel, as the rasteriser samples the top of each row. Glyphs are
        // sampled at the middles of the rows at every quality: a glyph 16 pixels high whose
        // top lies a hundredth of a pixel under a pixel's top still covers that pixel whole.
        TCoverageRaster& raster = E.Cache->Raster;
        raster.Reset(box[0], box[1], width, height, Samples ? Samples : 1);
        const double shift = Samples && !GlyphSamples ? 0 : -0.5 / std::max(Samples, 1);
        double startX = 0, startY = 0, lastX = 0, lastY = 0;
        for (size_t i = 0; i < Edges.size(); ++i) {
            const TEdge& edge = Edges[i];
            double x0 = edge.X0, y0 = edge.Y0, cx = edge.CX, cy = edge.CY, x1 = edge.X1, y1 = edge.Y1;
            cairo_matrix_transform_point(&user, &x0, &y0);
            cairo_matrix_transform_point(&user, &cx, &cy);
            cairo_matrix_transform_point(&user, &x1, &y1);
            y0 += shift;
            cy += shift;
            y1 += shift;
            if (i == 0 || edge.Starts) {
                if (i > 0) raster.AddLine(lastX, lastY, startX, startY);
                startX = x0;
                startY = y0;
            } else if (x0 != lastX || y0 != lastY) {
                raster.AddLine(lastX, lastY, x0, y0);
            }
            // Glyphs follow their curves at every quality; shapes at low quality are cut by
            // the low-quality rule.
            if (edge.Curve)
                raster.AddCurve(x0, y0, cx, cy, x1, y1, GlyphSamples ? kGlyphCurveTolerance : kCurveTolerance,
                                !Samples && !GlyphSamples);
            else raster.AddLine(x0, y0, x1, y1);
            lastX = x1;
            lastY = y1;
        }
        if (!Edges.empty()) raster.AddLine(lastX, lastY, startX, startY);
        raster.Render(cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask),
                      Rule == CAIRO_FILL_RULE_WINDING);
    }
    PaintThroughMask(mask, box[0], box[1]);
    return true;
}

bool TPainter::StrokeRoundPen() {
    if (cairo_get_line_cap(Cr) != CAIRO_LINE_CAP_ROUND || cairo_get_line_join(Cr) != CAIRO_LINE_JOIN_ROUND) return false;
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    // Round on the device: the matrix scales both axes alike and keeps right angles.
    const double scaleX = std::hypot(user.xx, user.yx), scaleY = std::hypot(user.xy, user.yy);
    if (!(scaleX > 0) || std::fabs(scaleX - scaleY) > 1e-9 * scaleX ||
        std::fabs(user.xx * user.xy + user.yx * user.yy) > 1e-9 * scaleX * scaleX)
        return false;
    const double radius = cairo_get_line_width(Cr) / 2 * scaleX;
    if (!std::isfinite(radius)) return false;
    // The pen's outline: a circle of eight curves, each an eighth of a turn, as shapes draw one.
    std::vector<TEdge> outline;
    const auto pen = [&](double X, double Y) {
        const double reach = radius / std::cos(std::numbers::pi / 8);
        for (int i = 0; i < 8; ++i) {
            const double from = i * std::numbers::pi / 4, to = (i + 1) * std::numbers::pi / 4, middle = (from + to) / 2;
            outline.push_back({X + radius * std::cos(from), Y + radius * std::sin(from), X + reach * std::cos(middle),
                               Y + reach * std::sin(middle), X + radius * std::cos(to), Y + radius * std::sin(to), true,
                               i == 0});
        }
    };
    // A band the pen's width wide along a straight piece, turning the way the circles do so that
    // the non-zero rule joins them all.
    const auto band = [&](double X0, double Y0, double X1, double Y1) {
        const double length = std::hypot(X1 - X0, Y1 - Y0);
        if (!(length > 0)) return;
        const double nx = -(Y1 - Y0) / length * radius, ny = (X1 - X0) / length * radius;
        const double corners[4][2] = {{X0 - nx, Y0 - ny}, {X1 - nx, Y1 - ny}, {X1 + nx, Y1 + ny}, {X0 + nx, Y0 + ny}};
        for (int i = 0; i < 4; ++i) {
            const double* a = corners[i];
            const double* b = corners[(i + 1) % 4];
            outline.push_back({a[0], a[1], a[0], a[1], b[0], b[1], false, i == 0});
        }
    };
    // A move alone draws nothing; a piece of no length, a dot.
    double x = 0, y = 0, startX = 0, startY = 0;
    bool moved = false;
    const auto lineTo = [&](double X, double Y) {
        if (moved) pen(x, y);
        moved = false;
        if (X == x && Y == y) return;
        band(x, y, X, Y);
        pen(X, Y);
        x = X;
        y = Y;
    };
    cairo_path_t* path = cairo_copy_path(Cr);
    const bool copied = path->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; copied && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* data = &path->data[i];
        double points[3][2];
        for (int j = 1; j < data->header.length && j <= 3; ++j) {
            points[j - 1][0] = data[j].point.x;
            points[j - 1][1] = data[j].point.y;
            cairo_matrix_transform_point(&user, &points[j - 1][0], &points[j - 1][1]);
        }
        switch (data->header.type) {
        case CAIRO_PATH_MOVE_TO:
            x = startX = points[0][0];
            y = startY = points[0][1];
            moved = true;
            break;
        case CAIRO_PATH_LINE_TO:
            lineTo(points[0][0], points[0][1]);
            break;
        case CAIRO_PATH_CURVE_TO: {
            // The quadratic curve the cubic was made from, cut as lines cut curves.
            const double cx = (3 * (points[0][0] + points[1][0]) - x - points[2][0]) / 4;
            const double cy = (3 * (points[0][1] + points[1][1]) - y - points[2][1]) / 4;
            const double x0 = x, y0 = y, x1 = points[2][0], y1 = points[2][1];
            const int steps = TCoverageRaster::CurveSteps(x0, y0, cx, cy, x1, y1, kLineCurveTolerance, true);
            for (int step = 1; step <= steps; ++step) {
                const double t = double(step) / steps, u = 1 - t;
                if (step == steps) lineTo(x1, y1);
                else lineTo(u * u * x0 + 2 * u * t * cx + t * t * x1, u * u * y0 + 2 * u * t * cy + t * t * y1);
            }
            break;
        }
        case CAIRO_PATH_CLOSE_PATH:
            lineTo(startX, startY);
            break;
        }
    }
    cairo_path_destroy(path);
    if (!copied) return false;
    cairo_save(Cr);
    cairo_identity_matrix(Cr);
    const bool drawn = outline.empty() || FillThroughMask(outline, CAIRO_FILL_RULE_WINDING, 0);
    cairo_restore(Cr);
    if (drawn) cairo_new_path(Cr);
    return drawn;
}

bool TPainter::StrokeThroughMask(const std::vector<double>& CutMiters) {
    const int grid = StrokeGrid;
    if (!grid) return CutMiters.empty() && StrokeRoundPen();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_stroke_extents(Cr, &x0, &y0, &x1, &y1);
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(Cr, &xs[i], &ys[i]);
        left = std::min(left, xs[i]);
        top = std::min(top, ys[i]);
        right = std::max(right, xs[i]);
        bottom = std::max(bottom, ys[i]);
    }
    int box[4];
    if (!DeviceBox(left - 1, top - 1, right + 1, bottom + 1, box)) {
        cairo_new_path(Cr);
        return true;
    }
    const int width = box[2] - box[0], height = box[3] - box[1];
    const int sampleWidth = width * grid, sampleHeight = height * grid;
    const int sampleStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, sampleWidth);
    const size_t sampleBytes = size_t(sampleStride) * size_t(sampleHeight);
    if (sampleBytes > kMaxSampleBytes) return false;
    cairo_surface_t* mask = NewMask(width, height);
    if (!mask) return false;
    TSWFRenderCache& cache = *E.Cache;
    if (cache.SampleBytes < sampleBytes) {
        cache.SampleMemory = std::make_unique_for_overwrite<uint8_t[]>(sampleBytes);
        cache.SampleBytes = sampleBytes;
    }
    std::memset(cache.SampleMemory.get(), 0, sampleBytes);
    cairo_surface_t* samples = cairo_image_surface_create_for_data(cache.SampleMemory.get(), CAIRO_FORMAT_A8,
                                                                   sampleWidth, sampleHeight, sampleStride);
    if (cairo_surface_status(samples) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(samples);
        cairo_surface_destroy(mask);
        return false;
    }
    // Device pixel (x, y) becomes sample space (grid (x - left), grid (y - top) + 1/2), whose pixel
    // middles are the grid's samples: the middles of its columns and the tops of its rows.
    cairo_matrix_t user, toSamples;
    cairo_get_matrix(Cr, &user);
    cairo_matrix_init(&toSamples, grid, 0, 0, grid, -double(box[0]) * grid, -double(box[1]) * grid + 0.5);
    cairo_matrix_multiply(&toSamples, &user, &toSamples);
    cairo_t* cr = cairo_create(samples);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // A line wider than a pixel follows its curves, caps and joins within kRoundStrokeTolerance;
    // thinner lines are cut as fills are.
    double alongX = cairo_get_line_width(Cr), alongY = 0, acrossX = 0, acrossY = alongX;
    cairo_user_to_device_distance(Cr, &alongX, &alongY);
    cairo_user_to_device_distance(Cr, &acrossX, &acrossY);
    const bool wide = std::max(std::hypot(alongX, alongY), std::hypot(acrossX, acrossY)) > 1;
    cairo_set_tolerance(cr, (wide ? kRoundStrokeTolerance : kCurveTolerance) * grid);
    cairo_set_matrix(cr, &toSamples);
    cairo_path_t* path = cairo_copy_path(Cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_set_line_width(cr, cairo_get_line_width(Cr));
    cairo_set_line_cap(cr, cairo_get_line_cap(Cr));
    cairo_set_line_join(cr, cairo_get_line_join(Cr));
    cairo_set_miter_limit(cr, cairo_get_miter_limit(Cr));
    cairo_stroke(cr);
    if (!CutMiters.empty()) {
        AddCutMiters(cr, CutMiters);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(samples);
    uint8_t* memory = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const int all = grid * grid, unit = 256 / all;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = memory + size_t(y) * size_t(stride);
        for (int row = 0; row < grid; ++row) {
            const uint8_t* in = cache.SampleMemory.get() + (size_t(y) * size_t(grid) + size_t(row)) * size_t(sampleStride);
            for (int x = 0; x < width; ++x)
                for (int column = 0; column < grid; ++column) out[x] += in[x * grid + column] ? 1 : 0;
        }
        for (int x = 0; x < width; ++x) out[x] = uint8_t(out[x] >= all ? 255 : out[x] * unit);
    }
    cairo_surface_finish(samples);
    cairo_surface_destroy(samples);
    PaintThroughMask(mask, box[0], box[1]);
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
    // One more than a power of two, so that the gradient's centre is the middle of a pixel.
    int side = kMinGradientSide;
    while (side < 4 * onFrame && side < kMaxGradientSide) side *= 2;
    ++side;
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
        const size_t bytes = size_t(side) * size_t(side) * 6 + sizeof(TGradientRamp);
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
        cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, side, side);
        if (!surface) return false;
        // The gradient square worked out once, each picture pixel at its middle.
        cairo_surface_flush(surface);
        // The entries of this size and focal point, worked out once for gradients of any colours.
        const double focal = FocalRatio(Fill.Focal);
        std::shared_ptr<const std::vector<uint16_t>> entries = cache.RadialEntries[{side, focal}].lock();
        if (!entries) {
            cairo_matrix_t toUnit;
            cairo_matrix_init_scale(&toUnit, 2.0 / side, 2.0 / side);
            cairo_matrix_translate(&toUnit, -side / 2.0, -side / 2.0);
            auto made = std::make_shared<std::vector<uint16_t>>(size_t(side) * size_t(side));
            RadialRampEntries(side, side, toUnit, focal, 0, [&](int X, int Y, int Entry) {
                (*made)[size_t(Y) * size_t(side) + size_t(X)] = uint16_t(Entry);
            });
            entries = std::move(made);
            cache.RadialEntries[{side, focal}] = entries;
        }
        auto radial = std::make_shared<TSWFRenderCache::TRadialEntries>();
        radial->Entries = entries;
        const TGradientRamp ramp = GradientRamp(Fill, CX);
        radial->Ramp.assign(ramp.begin(), ramp.end());
        radial->Opaque = std::all_of(ramp.begin(), ramp.end(), [](uint32_t Pixel) { return Pixel >> 24 == 0xFF; });
        uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x] =
                    ramp[(*entries)[size_t(y) * size_t(side) + size_t(x)]];
        cairo_surface_mark_dirty(surface);
        cache.GradientBytes += size_t(stride) * size_t(side) + size_t(side) * size_t(side) * 2 + sizeof(TGradientRamp);
        found = cache.Gradients.emplace(key, TSWFRenderCache::TGradientPicture{surface, 0, std::move(radial)}).first;
    }
    found->second.LastUse = cache.RenderCount;
    // Shape space -> gradient square (-16384..16384) -> picture pixels.
    cairo_matrix_t m;
    ToCairo(Fill.Matrix, m);
    cairo_matrix_invert(&m);
    cairo_matrix_t toPicture;
    cairo_matrix_init_translate(&toPicture, side / 2.0, side / 2.0);
    cairo_matrix_scale(&toPicture, side / (2 * kGradientHalf), side / (2 * kGradientHalf));
    cairo_matrix_multiply(&m, &m, &toPicture);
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

bool TPainter::SetRadialSource(const TFillDef& Fill, const TGradientRamp& Ramp, const std::vector<TEdge>& Edges,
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
    cairo_matrix_init_translate(&fromBox, box[0], box[1]);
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

void TPainter::StrokeLine() {
    const std::vector<double> cuts = CutMiterJoins(Cr);
    if (StrokeThroughMask(cuts)) return;
    if (cuts.empty()) {
        cairo_stroke(Cr);
        return;
    }
    // The stroke and its cut miters drawn as one shape, so that a translucent line is not
    // darker where they meet.
    cairo_save(Cr);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_stroke_extents(Cr, &x0, &y0, &x1, &y1);
    for (size_t i = 0; i + 2 <= cuts.size(); i += 2) {
        x0 = std::min(x0, cuts[i]);
        x1 = std::max(x1, cuts[i]);
        y0 = std::min(y0, cuts[i + 1]);
        y1 = std::max(y1, cuts[i + 1]);
    }
    cairo_path_t* path = cairo_copy_path(Cr);
    cairo_new_path(Cr);
    cairo_rectangle(Cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(Cr);
    cairo_push_group_with_content(Cr, CAIRO_CONTENT_ALPHA);
    cairo_set_source_rgba(Cr, 0, 0, 0, 1);
    cairo_append_path(Cr, path);
    cairo_path_destroy(path);
    cairo_stroke(Cr);
    AddCutMiters(Cr, cuts);
    cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(Cr);
    cairo_pattern_t* coverage = cairo_pop_group(Cr);
    cairo_mask(Cr, coverage);
    cairo_pattern_destroy(coverage);
    cairo_restore(Cr);
}

void TPainter::DrawGeometry(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                            bool Mask, cairo_fill_rule_t Rule) {
    if (!SetMatrix(Placed(M))) return;
    for (const TStyleGroup& group : Groups) {
        for (size_t i = 0; i < group.Fills.size(); ++i) {
            if (group.FillEdges[i].empty()) continue;
            if (Mask) cairo_set_source_rgba(Cr, 1, 1, 1, 1);
            else if (!SetFillSource(group.Fills[i], CX, &group.FillEdges[i], 1)) continue;
            if (FillThroughMask(group.FillEdges[i], Rule, Grid))
                continue;
            cairo_new_path(Cr);
            AddFillPath(Cr, group.FillEdges[i]);
            cairo_set_fill_rule(Cr, Rule);
            cairo_fill(Cr);
        }
        if (Mask) continue;   // a clip layer is its fills
        for (size_t i = 0; i < group.Lines.size(); ++i) {
            if (group.LineEdges[i].empty()) continue;
            const TLineDef& line = group.Lines[i];
            // Lines are never thinner than one pixel; width 0 is the hairline. A line of fixed
            // width, and one under a skewing matrix, is stroked with a round pen of its device
            // width, however its placements stretch it; any other line with the pen its matrix
            // makes, which is wider than a pixel where the matrix stretches most.
            double dx = 1, dy = 0;
            cairo_user_to_device_distance(Cr, &dx, &dy);
            const double pixelsPerUnit = std::max(std::hypot(dx, dy), 1e-9);
            const double fixed = FixedStrokeWidth(line, M, Base);
            const double roundPen = fixed >= 0 ? fixed : StretchedStrokeWidth(line, Base * M);
            const double width = roundPen >= 0 ? roundPen / pixelsPerUnit : line.Width;
            if (line.Fill) {
                // How far the stroke reaches from its edges on the device, at most.
                double wx = width, wy = 0, hx = 0, hy = width;
                cairo_user_to_device_distance(Cr, &wx, &wy);
                cairo_user_to_device_distance(Cr, &hx, &hy);
                const double reach = (std::hypot(wx, wy) + std::hypot(hx, hy)) / 2 *
                                         std::max({line.Join == CAIRO_LINE_JOIN_MITER ? line.MiterLimit : 1.0, 1.5}) +
                                     2;
                if (!SetFillSource(*line.Fill, CX, &group.LineEdges[i], reach)) SetColor(Cr, line.Color, CX);
            } else {
                SetColor(Cr, line.Color, CX);
            }
            cairo_set_line_cap(Cr, line.Cap);
            cairo_set_line_join(Cr, line.Join);
            cairo_set_miter_limit(Cr, line.MiterLimit);
            cairo_new_path(Cr);
            if (fixed >= 0 && fixed <= 1 + 1e-9) {
                // A line of fixed width one pixel or less: a band a pixel thick across its main
                // direction, from whole pixels.
                std::vector<TEdge> onDevice = EdgesOnDevice(Cr, group.LineEdges[i]);
                for (TEdge& edge : onDevice) {
                    const double moveX0 = std::round(edge.X0) - edge.X0, moveY0 = std::round(edge.Y0) - edge.Y0;
                    const double moveX1 = std::round(edge.X1) - edge.X1, moveY1 = std::round(edge.Y1) - edge.Y1;
                    edge.CX += (moveX0 + moveX1) / 2;
                    edge.CY += (moveY0 + moveY1) / 2;
                    edge.X0 += moveX0;
                    edge.Y0 += moveY0;
                    edge.X1 += moveX1;
                    edge.Y1 += moveY1;
                }
                const std::vector<TEdge> bands = HairlineBands(onDevice, StrokeGrid == 0);
                cairo_save(Cr);
                cairo_identity_matrix(Cr);
                if (!FillThroughMask(bands, CAIRO_FILL_RULE_WINDING, StrokeGrid)) {
                    cairo_new_path(Cr);
                    AddFillPath(Cr, bands);
                    cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_WINDING);
                    cairo_fill(Cr);
                }
                cairo_restore(Cr);
                continue;
            }
            if (line.PixelHinting && width * pixelsPerUnit >= 0.5) {
                // A hinted line is a whole number of pixels wide on the device, its points moved
                // to the nearest pixel corner whatever its width, as the original's frames show
                // (a 5-pixel line between whole pixels stays centred on them).
                const double pixels = std::max(1.0, std::round(width * pixelsPerUnit));
                AddLinePath(Cr, group.LineEdges[i], !line.NoClose);
                cairo_save(Cr);
                cairo_identity_matrix(Cr);
                SnapPathToPixels(Cr);
                cairo_set_line_width(Cr, pixels);
                StrokeLine();
                cairo_restore(Cr);
                continue;
            }
            if ((roundPen >= 0 ? roundPen : line.Width * LargestScale(Base * M)) > 1) {
                AddLinePath(Cr, group.LineEdges[i], !line.NoClose);
                if (roundPen >= 0) {
                    cairo_save(Cr);
                    cairo_identity_matrix(Cr);
                    if (fixed >= 0) SnapPathToPixels(Cr);
                    cairo_set_line_width(Cr, roundPen);
                    StrokeLine();
                    cairo_restore(Cr);
                } else {
                    // The path is already on the device: the matrix now shapes the pen alone.
                    cairo_save(Cr);
                    WidenThinPenAxes(Cr, width);
                    cairo_set_line_width(Cr, width);
                    StrokeLine();
                    cairo_restore(Cr);
                }
                continue;
            }
            // A hairline, or a line thinner than a pixel, is stroked one pixel wide where it
            // lies (a line along a pixel border half covers the rows on either side of it), each
            // edge on its own with the line's caps: its corners take no join.
            const std::vector<TEdge> onDevice = EdgesOnDevice(Cr, group.LineEdges[i]);
            cairo_save(Cr);
            cairo_identity_matrix(Cr);
            cairo_set_line_width(Cr, 1);
            for (const TEdge& edge : onDevice) {
                cairo_move_to(Cr, edge.X0, edge.Y0);
                if (StrokeGrid == 0) AddHairlineEdge(Cr, edge);
                else AddEdge(Cr, edge);
            }
            if (!StrokeThroughMask()) cairo_stroke(Cr);
            cairo_restore(Cr);
        }
    }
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
    DrawPixels(Image.Pixels, Image.Width, Image.Height, 20, 20, Smooth, M, CX, Mask);
}

void TPainter::DrawPixels(const std::vector<uint32_t>& Pixels, int Width, int Height, double ScaleX, double ScaleY,
                          bool Smooth, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask) {
    if (Width <= 0 || Height <= 0 || Pixels.size() < size_t(Width) * size_t(Height) || !SetMatrix(M)) return;
    // A copy of the pixels: a recording that draws them may be replayed after the decoder has
    // moved on to another picture.
    cairo_surface_t* picture = NewSurface(CAIRO_FORMAT_ARGB32, Width, Height);
    if (!picture) return;
    uint8_t* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < Height; ++y)
        std::memcpy(data + size_t(y) * size_t(stride), Pixels.data() + size_t(y) * size_t(Width), size_t(Width) * 4);
    cairo_surface_mark_dirty(picture);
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

// The geometry a clip's drawing commands make: one style group with a fill per beginFill and a
// line style per lineStyle, the edges sorted into them as shape records are.
std::vector<TStyleGroup> CommandGeometry(const std::vector<TDrawCommand>& Commands) {
    std::vector<TFillDef> fills;
    std::vector<TLineDef> lines;
    std::vector<TStyleGroup> groups;
    AddGroup(groups, {}, {});
    TStyleGroup& group = groups.back();
    size_t fill = 0, line = 0;
    double x = 0, y = 0, startX = 0, startY = 0;
    const auto colorOf = [](uint32_t Argb) {
        return TRGBA{{double(Argb >> 16 & 0xFF), double(Argb >> 8 & 0xFF), double(Argb & 0xFF), double(Argb >> 24)}};
    };
    // A script's gradient or bitmap as the fill of a shape record would give it.
    const auto paintOf = [&](const TDrawPaint& Paint) {
        TFillDef def;
        def.Kind = Paint.Kind == TDrawPaint::Bitmap ? TFillDef::Bitmap
                   : Paint.Kind == TDrawPaint::Radial ? TFillDef::Radial
                                                      : TFillDef::Linear;
        def.Matrix = Paint.Matrix;
        def.Spread = Paint.Spread;
        def.LinearRGB = Paint.LinearRGB;
        def.Focal = Paint.Focal;
        for (const auto& [ratio, argb] : Paint.Stops) def.Stops.emplace_back(ratio, colorOf(argb));
        def.Image = Paint.Image;
        def.Repeat = Paint.Repeat;
        def.Smooth = Paint.Smooth;
        return def;
    };
    // An outline left open is closed for its fill; endFill, the next fill or the end of the
    // drawing also strokes the closing edge with the line style of the moment, a move to another
    // point does not.
    const auto closeFill = [&](bool Stroke) {
        if (!fill || (x == startX && y == startY)) return;
        const TEdge closing{x, y, 0, 0, startX, startY, false};
        group.FillEdges[fill - 1].push_back(closing);
        if (Stroke && line) group.LineEdges[line - 1].push_back(closing);
    };
    for (const TDrawCommand& command : Commands) {
        switch (command.Kind) {
            case TDrawCommand::Fill:
            case TDrawCommand::EndFill:
                closeFill(true);
                fill = 0;
                if (command.Kind == TDrawCommand::Fill && command.Color >> 24) {
                    TFillDef def = command.Paint ? paintOf(*command.Paint) : TFillDef();
                    if (!command.Paint) {
                        def.Kind = TFillDef::Solid;
                        def.Color = colorOf(command.Color);
                    }
                    group.Fills.push_back(std::move(def));
                    group.FillEdges.emplace_back();
                    fill = group.Fills.size();
                }
                startX = x;
                startY = y;
                break;
            case TDrawCommand::Line:
                line = 0;
                if (command.Width >= 0) {
                    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE};
                    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL,
                                                              CAIRO_LINE_JOIN_MITER};
                    TLineDef def;
                    def.Width = command.Width;
                    def.Color = colorOf(command.Color);
                    def.Cap = caps[std::min<int>(command.Cap, 2)];
                    def.Join = joins[std::min<int>(command.Join, 2)];
                    def.MiterLimit = CairoMiterLimit(command.MiterLimit);
                    def.NoHScale = command.NoHScale;
                    def.NoVScale = command.NoVScale;
                    def.PixelHinting = command.PixelHinting;
                    if (command.Paint) def.Fill = std::make_shared<TFillDef>(paintOf(*command.Paint));
                    group.Lines.push_back(std::move(def));
                    group.LineEdges.emplace_back();
                    line = group.Lines.size();
                }
                break;
            case TDrawCommand::MoveTo:
                closeFill(false);
                x = startX = command.X;
                y = startY = command.Y;
                break;
            case TDrawCommand::LineTo:
            case TDrawCommand::CurveTo: {
                const TEdge edge{x, y, command.CX, command.CY, command.X, command.Y, command.Kind == TDrawCommand::CurveTo};
                if (fill) group.FillEdges[fill - 1].push_back(edge);
                if (line) group.LineEdges[line - 1].push_back(edge);
                x = command.X;
                y = command.Y;
                break;
            }
        }
    }
    closeFill(true);
    for (std::vector<TEdge>& edges : group.FillEdges) ChainOutlines(edges);
    return groups;
}

void TPainter::DrawCommands(const std::vector<TDrawCommand>& Commands, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                            bool Mask) {
    DrawGeometry(CommandGeometry(Commands), M, CX, Mask, CAIRO_FILL_RULE_EVEN_ODD);
}

void TPainter::DrawGlyph(const TSWFDefineFont& Font, int Index, const TPlayerMatrix& M, const TRGBA& Color,
                         const TPlayerCxForm& CX, bool Mask) {
    if (Index < 0 || Index >= Font.GlyphShapeTable.Count()) return;
    const auto draw = [&] {
        TFillDef fill;
        fill.Kind = TFillDef::Solid;
        fill.Color = Color;
        const auto groups = BuildGeometry(ToOps(*Font.GlyphShapeTable.Items(Index)), {fill}, {}, false);
        GlyphSamples = true;
        DrawGeometry(groups, M, CX, Mask, CAIRO_FILL_RULE_WINDING);
        GlyphSamples = false;
    };
    if (!DrawPicture(&Font, Index, Color, M, CX, Mask, draw)) draw();
}

// Walks a static text's glyphs in order, calling Record for each text record before its glyphs
// and Glyph with the font that draws each one (a system face's glyph for a font without outlines
// of its own), its index there and its matrix in the text's space. Glyph returns true to stop
// the walk, which then returns true.
template <typename OnRecord, typename OnGlyph>
bool WalkStaticGlyphs(const TSWFPlayerEngine& E, const TSWFDefineText& Text, OnRecord&& Record, OnGlyph&& Glyph) {
    const TSWFDefineFont* font = nullptr;
    bool device = false;
    double x = 0, y = 0, height = 0;
    for (int r = 0; r < Text.TextRecords.Count(); ++r) {
        const TSWFTextRecord& record = *Text.TextRecords.Items(r);
        if (record.HasFont) {
            auto found = E.Dictionary.find(record.FontID);
            font = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineFont*>(found->second);
            device = font && IsDeviceFont(E, *font);
            height = record.TextHeight;
        }
        Record(record);
        if (record.HasXOffset) x = record.XOffset;
        if (record.HasYOffset) y = record.YOffset;
        for (int g = 0; g < record.GlyphEntries.Count(); ++g) {
            const TSWFGlyphEntry& entry = *record.GlyphEntries.Items(g);
            const auto [drawn, index] = device ? StaticDeviceGlyph(E, *font, entry.GlyphIndex)
                                               : std::pair<const TSWFDefineFont*, int>(font, entry.GlyphIndex);
            if (drawn) {
                TPlayerMatrix glyph;
                glyph.A = glyph.D = height / (drawn->TagID == 75 ? 20480 : 1024);
                glyph.TX = x;
                glyph.TY = y;
                if (Glyph(*drawn, index, glyph)) return true;
            }
            x += entry.GlyphAdvance;
        }
    }
    return false;
}

void TPainter::DrawText(const TSWFDefineText& Text, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask,
                        const TDisplayObject* Selected) {
    const TPlayerMatrix textMatrix = M * TPlayerMatrix::FromSWF(Text.TextMatrix);
    if (Selected && SetMatrix(textMatrix)) {
        // Behind the glyphs, a box for each selected one: its advance wide, from its font's
        // descent below the baseline to its ascent above (four fifths of the height above and a
        // fifth below for a font without layout).
        cairo_new_path(Cr);
        size_t glyph = 0;
        double x = 0, y = 0, ascent = 0, descent = 0;
        for (int r = 0; r < Text.TextRecords.Count(); ++r) {
            const TSWFTextRecord& record = *Text.TextRecords.Items(r);
            if (record.HasFont) {
                auto found = E.Dictionary.find(record.FontID);
                const auto* font2 = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineFont2*>(found->second);
                const double em = font2 && font2->TagID == 75 ? 20480 : 1024;
                const bool layout = font2 && font2->FontFlagsHasLayout;
                ascent = layout ? font2->FontAscent * record.TextHeight / em : record.TextHeight * 0.8;
                descent = layout ? font2->FontDescent * record.TextHeight / em : record.TextHeight * 0.2;
            }
            if (record.HasXOffset) x = record.XOffset;
            if (record.HasYOffset) y = record.YOffset;
            for (int g = 0; g < record.GlyphEntries.Count(); ++g, ++glyph) {
                const double advance = record.GlyphEntries.Items(g)->GlyphAdvance;
                if (glyph < Selected->SnapshotSelected.size() && Selected->SnapshotSelected[glyph])
                    cairo_rectangle(Cr, x, y - ascent, advance, ascent + descent);
                x += advance;
            }
        }
        const uint32_t rgb = Selected->SnapshotSelectColor;
        SetColor(Cr, TRGBA{{double(rgb >> 16 & 0xFF), double(rgb >> 8 & 0xFF), double(rgb & 0xFF), 255}}, CX);
        cairo_fill(Cr);
    }
    TRGBA color;
    WalkStaticGlyphs(
        E, Text,
        [&](const TSWFTextRecord& Record) {
            if (Record.HasColor && Record.TextColor()) color = FromSWF(*Record.TextColor(), Text.HasAlpha);
        },
        [&](const TSWFDefineFont& Font, int Index, const TPlayerMatrix& Glyph) {
            DrawGlyph(Font, Index, textMatrix * Glyph, color, CX, Mask);
            return false;
        });
}

void TPainter::DrawEditText(const TTimelineState& T, const TDisplayObject& Object, const TSWFDefineEditText& Edit,
                            const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask) {
    const TPlayerMatrix device = Base * M;
    if (!SetMatrix(M)) return;
    // System faces are drawn upright only: a field of them that its matrix turns, shears or
    // mirrors shows nothing, box and text alike. A turn of under a degree counts as none.
    const double turnLimit = std::tan(std::numbers::pi / 180);
    if (!Edit.UseOutlines && (device.A <= 0 || device.D <= 0 || std::fabs(device.B) >= turnLimit * device.A ||
                              std::fabs(device.C) >= turnLimit * device.D))
        return;
    TTextFieldState defaults;
    defaults.Border = defaults.Background = Edit.Border;
    const TTextFieldState& field = Object.TextField ? *Object.TextField : defaults;
    const double left = Edit.Bounds.XMin(), top = Edit.Bounds.YMin();
    const double width = Edit.Bounds.GetWidth(), height = Edit.Bounds.GetHeight();
    // A field that masks shows what is under its glyphs alone (drawn below), not under its box.
    if (!Mask && (field.Border || field.Background)) {
        const auto rgb = [](uint32_t Color) {
            return TRGBA{{double(Color >> 16 & 0xFF), double(Color >> 8 & 0xFF), double(Color & 0xFF), 255}};
        };
        const bool upright = std::fabs(device.B) < 1e-9 && std::fabs(device.C) < 1e-9;
        if (upright || !Edit.UseOutlines) {
            // Upright fields snap to whole pixels, and the border is one pixel wide: the rows
            // and columns that the bounds' edges start, as hairlines cover. A field of system
            // faces turned by less than a degree stands upright at its turned top-left corner,
            // its sides as long as the matrix makes them.
            const double cornerX = device.A * left + device.C * top + device.TX;
            const double cornerY = device.B * left + device.D * top + device.TY;
            const double across = upright ? device.A : std::hypot(device.A, device.B);
            const double down = upright ? device.D : std::hypot(device.C, device.D);
            const auto snap = [](double Pixels) { return std::ceil(Pixels - 0.5); };
            const double x0 = snap(cornerX), x1 = snap(cornerX + across * width);
            const double y0 = snap(cornerY), y1 = snap(cornerY + down * height);
            const double l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
            cairo_identity_matrix(Cr);
            if (field.Background) {
                SetColor(Cr, rgb(field.BackgroundColor), CX);
                cairo_rectangle(Cr, l, t, r - l, b - t);
                cairo_fill(Cr);
            }
            if (field.Border) {
                SetColor(Cr, rgb(field.BorderColor), CX);
                cairo_rectangle(Cr, l, t, r - l + 1, 1);
                cairo_rectangle(Cr, l, b, r - l, 1);
                cairo_rectangle(Cr, l, t + 1, 1, b - t - 1);
                cairo_rectangle(Cr, r, t + 1, 1, b - t - 1);
                cairo_fill(Cr);
                // On the stage a field of embedded fonts covers its bottom right corner pixel only
                // partly (about three fifths); a field of system faces, or one drawn into a cached
                // bitmap (filters, cacheAsBitmap), leaves it out.
                if (!SnappedToPixels && Edit.UseOutlines) {
                    cairo_save(Cr);
                    cairo_rectangle(Cr, r, b, 1, 1);
                    cairo_clip(Cr);
                    cairo_paint_with_alpha(Cr, 0.6);
                    cairo_restore(Cr);
                }
            }
            SetMatrix(M);
        } else {
            cairo_new_path(Cr);
            cairo_rectangle(Cr, left, top, width, height);
            if (field.Background) {
                SetColor(Cr, rgb(field.BackgroundColor), CX);
                cairo_fill_preserve(Cr);
            }
            if (field.Border) {
                // A hairline: one pixel wide whatever the field's scale, turn or shear.
                SetColor(Cr, rgb(field.BorderColor), CX);
                cairo_identity_matrix(Cr);
                cairo_set_line_width(Cr, 1);
                cairo_stroke(Cr);
                SetMatrix(M);
            }
            cairo_new_path(Cr);
        }
    }
    bool html = false;
    const std::string text = E.FieldText(T, Object, Edit, html);
    // Selected characters are drawn white on a black highlight.
    const int32_t selBegin = Mask ? -1 : std::min(field.SelectionAnchor, field.SelectionCaret);
    const int32_t selEnd = Mask ? -1 : std::max(field.SelectionAnchor, field.SelectionCaret);
    const bool selected = selBegin >= 0 && selEnd > selBegin;
    // The focused editable field shows its caret where its selection is empty.
    const bool caretShown = !Mask && !Edit.ReadOnly && field.SelectionAnchor >= 0 && !selected;
    std::vector<TTextCaret> carets;
    const std::vector<TTextGlyph> glyphs =
        LayoutEditText(E, Edit, text, html, field.Scroll, nullptr, selected || caretShown ? &carets : nullptr,
                       field.HScroll * 20.0);
    if (glyphs.empty() && !selected && !caretShown) return;
    cairo_save(Cr);
    cairo_new_path(Cr);
    cairo_rectangle(Cr, left, top, width, height);
    cairo_clip(Cr);
    ++Clips;
    if (selected) {
        // The highlight is filled on the sample grid, as shapes are.
        std::vector<TEdge> boxes;
        for (const TTextCaret& caret : carets)
            if (caret.Char >= selBegin && caret.Char < selEnd && caret.Advance > 0) {
                const double x0 = caret.X, x1 = caret.X + caret.Advance, y0 = caret.Top, y1 = caret.Bottom;
                for (const auto& [fromX, fromY, toX, toY] : {std::array{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1},
                                                             {x0, y1, x0, y0}})
                    boxes.push_back(TEdge{fromX, fromY, 0, 0, toX, toY, false, boxes.size() % 4 == 0});
                cairo_rectangle(Cr, caret.X, caret.Top, caret.Advance, caret.Bottom - caret.Top);
            }
        SetColor(Cr, TRGBA{{0, 0, 0, 255}}, CX);
        if (FillThroughMask(boxes, CAIRO_FILL_RULE_WINDING, Grid)) cairo_new_path(Cr);
        else cairo_fill(Cr);
    }
    for (const TTextGlyph& glyph : glyphs) {
        TPlayerMatrix g;
        g.A = g.D = glyph.Scale;
        g.TX = glyph.X;
        g.TY = glyph.Baseline;
        const uint32_t argb = selected && glyph.Char >= selBegin && glyph.Char < selEnd
                                  ? (glyph.Color & 0xFF000000u) | 0xFFFFFF
                                  : glyph.Color;
        const TRGBA color{{double(argb >> 16 & 0xFF), double(argb >> 8 & 0xFF), double(argb & 0xFF),
                           double(argb >> 24)}};
        DrawGlyph(*glyph.Font, glyph.Index, M * g, color, CX, Mask);
    }
    DrawUnderlines(glyphs, M, CX);
    if (double x = 0, y0 = 0, y1 = 0; caretShown && CaretPlace(E, Edit, carets, field.SelectionCaret, x, y0, y1))
        DrawCaret(Edit, device, x, y0, y1, CX);
    cairo_restore(Cr);
    --Clips;
}

void TPainter::DrawUnderlines(const std::vector<TTextGlyph>& Glyphs, const TPlayerMatrix& M, const TPlayerCxForm& CX) {
    // A line one pixel high on the device under each run of underlined glyphs of a line in one
    // colour, from the first glyph to the last one's advance. Every run of a line lies at the
    // same depth: half the descent of the line's lowest font below the baseline, in whole
    // pixels of the field and at least two, so that small text beside large text shares its
    // line and a font without descent still shows it.
    for (size_t first = 0; first < Glyphs.size();) {
        const TTextGlyph& start = Glyphs[first];
        size_t end = first + 1;
        if (!start.Underline) {
            first = end;
            continue;
        }
        while (end < Glyphs.size() && Glyphs[end].Underline && Glyphs[end].Baseline == start.Baseline &&
               Glyphs[end].Color == start.Color)
            ++end;
        const double x0 = start.X, x1 = Glyphs[end - 1].X + Glyphs[end - 1].Advance;
        const double y = start.Baseline + std::max(std::round(start.LineDescent / 2 / 20) * 20, 40.0);
        if (SetMatrix(M) && x1 > x0) {
            const uint32_t argb = start.Color;
            SetColor(Cr, TRGBA{{double(argb >> 16 & 0xFF), double(argb >> 8 & 0xFF), double(argb & 0xFF), double(argb >> 24)}},
                     CX);
            cairo_new_path(Cr);
            const TPlayerMatrix device = Base * M;
            if (std::fabs(device.B) < 1e-9 && std::fabs(device.C) < 1e-9) {
                // Upright: the whole pixels from where the run starts to where it ends, on the
                // row the depth falls in.
                const double left = std::round(device.A * x0 + device.TX), right = std::round(device.A * x1 + device.TX);
                cairo_save(Cr);
                cairo_identity_matrix(Cr);
                cairo_rectangle(Cr, std::min(left, right), std::round(device.D * y + device.TY), std::fabs(right - left), 1);
                cairo_fill(Cr);
                cairo_restore(Cr);
            } else {
                double dx = 0, dy = 1;
                cairo_user_to_device_distance(Cr, &dx, &dy);
                cairo_rectangle(Cr, x0, y, x1 - x0, 1 / std::max(std::hypot(dx, dy), 1e-9));
                cairo_fill(Cr);
            }
        }
        first = end;
    }
}

void TPainter::DrawCaret(const TSWFDefineEditText& Edit, const TPlayerMatrix& Device, double X, double Top,
                         double Bottom, const TPlayerCxForm& CX) {
    // A line one pixel wide in the text colour; in upright fields on the whole pixel column it
    // falls in.
    const TSWFRGBA* color = Edit.HasTextColor ? Edit.TextColor() : nullptr;
    SetColor(Cr, color ? TRGBA{{double(color->R), double(color->G), double(color->B), double(color->A())}}
                       : TRGBA{{0, 0, 0, 255}}, CX);
    cairo_new_path(Cr);
    if (std::fabs(Device.B) < 1e-9 && std::fabs(Device.C) < 1e-9) {
        const double x = std::floor(Device.A * X + Device.TX);
        const double y0 = std::round(Device.D * Top + Device.TY), y1 = std::round(Device.D * Bottom + Device.TY);
        cairo_save(Cr);
        cairo_identity_matrix(Cr);
        cairo_rectangle(Cr, x, std::min(y0, y1), 1, std::fabs(y1 - y0));
        cairo_fill(Cr);
        cairo_restore(Cr);
        return;
    }
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(Cr, &dx, &dy);
    cairo_set_line_width(Cr, 1 / std::max(std::hypot(dx, dy), 1e-9));
    cairo_move_to(Cr, X, Top);
    cairo_line_to(Cr, X, Bottom);
    cairo_stroke(Cr);
}

void TPainter::DrawObject(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                          const TPlayerCxForm& CX, bool Mask, int Nesting) {
    if (!Object.Visible || (Object.IsMask && !Mask)) return;
    TDisplayObject* maskObject = Object.MaskPath.empty() || Mask || InScriptMask == &Object
                                     ? nullptr : E.FindDisplayObject(Object.MaskPath);
    TPlayerMatrix maskParent;
    if (maskObject && maskObject != &Object && E.ParentMatrix(Object.MaskPath, maskParent)) {
        // A clip masked by another (setMask): drawn into a group shown through the mask's fills.
        // A mask that is gone leaves the clip unmasked.
        cairo_surface_t* recording = Record([&] { DrawObject(T, *maskObject, maskParent, TPlayerCxForm(), true, Nesting); }, 0, 0);
        if (!recording) return;
        cairo_save(Cr);
        cairo_identity_matrix(Cr);
        cairo_push_group(Cr);
        const TDisplayObject* outer = std::exchange(InScriptMask, &Object);
        DrawObject(T, Object, M, CX, false, Nesting);
        InScriptMask = outer;
        cairo_pattern_t* content = cairo_pop_group(Cr);
        cairo_pattern_t* mask = cairo_pattern_create_for_surface(recording);
        cairo_surface_destroy(recording);
        cairo_identity_matrix(Cr);
        cairo_set_source(Cr, content);
        cairo_mask(Cr, mask);
        cairo_pattern_destroy(mask);
        cairo_pattern_destroy(content);
        cairo_restore(Cr);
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

void TPainter::DrawCharacter(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                             const TPlayerCxForm& CX, bool Mask, int Nesting) {
    const TPlayerMatrix m = M * Object.Matrix;
    const TPlayerCxForm cx = CX * Object.CxForm;
    if (Object.Sprite && Object.HasScrollRect) {
        // Only the rectangle shows, its corner at the clip's origin. In a mask the rectangle
        // moves the content but does not cut it, as the original player masks.
        TPlayerMatrix scroll;
        scroll.TX = -Object.ScrollRect[0];
        scroll.TY = -Object.ScrollRect[1];
        if (Mask) {
            DrawTimeline(*Object.Sprite, m * scroll, cx, Mask, Nesting + 1);
            return;
        }
        if (!SetMatrix(m)) return;
        cairo_save(Cr);
        cairo_new_path(Cr);
        cairo_rectangle(Cr, 0, 0, Object.ScrollRect[2], Object.ScrollRect[3]);
        cairo_clip(Cr);
        ++Clips;
        DrawTimeline(*Object.Sprite, m * scroll, cx, Mask, Nesting + 1);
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
    if (Object.Sprite) {
        DrawTimeline(*Object.Sprite, m, cx, Mask, Nesting + 1);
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
        if (!DrawPicture(shape, 0, TRGBA(), m, cx, Mask, draw, bounds)) draw();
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
                    fill.Focal = focal->GetStartFocalPoint() + (focal->GetEndFocalPoint() - focal->GetStartFocalPoint()) * t;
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
    if (cache.ScratchBytes < bytes) {
        cache.Scratch.reset();
        cache.ScratchBytes = 0;
        cache.Scratch = std::make_unique_for_overwrite<uint8_t[]>(bytes);
        cache.ScratchBytes = bytes;
    }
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

cairo_surface_t* TPainter::DrawInto(const std::function<void()>& Draw, double ShiftX, double ShiftY, int X0, int Y0,
                                    int Width, int Height) {
    cairo_surface_t* surface = PictureCanvas(Width, Height);
    if (!surface) return nullptr;
    const TPlayerMatrix savedBase = Base;
    TPlayerMatrix shift;
    shift.TX = ShiftX - X0;
    shift.TY = ShiftY - Y0;
    Base = shift * Base;
    cairo_t* saved = Cr;
    Cr = NewContext(surface, Antialias);
    Draw();
    cairo_destroy(Cr);
    Cr = saved;
    Base = savedBase;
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
    const TPlayerMatrix savedBase = Base;
    TPlayerMatrix shift;
    shift.TX = ShiftX - (X0 + left - frameX);
    shift.TY = ShiftY - (Y0 + top - frameY);
    Base = shift * Base;
    cairo_t* saved = Cr;
    Cr = NewContext(view, Antialias);
    if (!clips.empty()) {
        for (const cairo_rectangle_t& r : clips) cairo_rectangle(Cr, r.x - left, r.y - top, r.width, r.height);
        cairo_clip(Cr);
    }
    Draw();
    cairo_destroy(Cr);
    Cr = saved;
    Base = savedBase;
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
    const TPlayerMatrix savedBase = Base;
    TPlayerMatrix shift;
    shift.TX = ShiftX;
    shift.TY = ShiftY;
    Base = shift * Base;
    cairo_t* saved = Cr;
    Cr = NewContext(recording, Antialias);
    Draw();
    cairo_destroy(Cr);
    Cr = saved;
    Base = savedBase;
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

void TPainter::DrawRange(const TTimelineState& T, TIterator Begin, TIterator End, const TPlayerMatrix& M,
                         const TPlayerCxForm& CX, bool Mask, int Nesting) {
    for (TIterator it = Begin; it != End;) {
        const TDisplayObject& object = it->second;
        ++it;
        // A clip depth below the layer's own depth masks nothing: the object is drawn as it is.
        // A layer that setMask made a mask, or masked, is a clip layer no more.
        if (object.ClipDepth == 0 || object.ClipDepth <= object.Depth || Mask || object.IsMask || !object.MaskPath.empty()) {
            DrawObject(T, object, M, CX, Mask, Nesting);
            continue;
        }
        // A clip layer: the objects up to its clip depth show only where it has fills.
        TIterator clippedEnd = it;
        while (clippedEnd != End && clippedEnd->first <= object.ClipDepth) ++clippedEnd;
        // Groups keep the user space of their push: with device space throughout, the content
        // group and the mask line up whatever the objects drawn before left behind. The mask is
        // recorded first: its ink bounds the content's group, so that a small mask costs a small
        // layer.
        cairo_identity_matrix(Cr);
        cairo_surface_t* maskRecording = Record([&] { DrawObject(T, object, M, CX, true, Nesting); }, 0, 0);
        if (!maskRecording) {
            it = clippedEnd;
            continue;
        }
        double x = 0, y = 0, w = 0, h = 0;
        InkBox(maskRecording, x, y, w, h);
        if (w <= 0 || h <= 0) {
            cairo_surface_destroy(maskRecording);
            it = clippedEnd;
            continue;   // a mask without area shows nothing
        }
        cairo_save(Cr);
        cairo_identity_matrix(Cr);
        cairo_rectangle(Cr, std::floor(x), std::floor(y), std::ceil(x + w) - std::floor(x), std::ceil(y + h) - std::floor(y));
        cairo_clip(Cr);
        ++Clips;
        cairo_push_group(Cr);
        DrawRange(T, it, clippedEnd, M, CX, false, Nesting);
        cairo_pattern_t* content = cairo_pop_group(Cr);
        cairo_pattern_t* mask = cairo_pattern_create_for_surface(maskRecording);
        cairo_surface_destroy(maskRecording);
        cairo_identity_matrix(Cr);
        cairo_set_source(Cr, content);
        cairo_mask(Cr, mask);
        cairo_pattern_destroy(mask);
        cairo_pattern_destroy(content);
        cairo_restore(Cr);
        --Clips;
        it = clippedEnd;
    }
}

void TPainter::DrawTimeline(const TTimelineState& T, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask,
                            int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    if (T.Image) DrawLoadedImage(*T.Image, M, CX, Mask, T.SmoothImage);
    if (!T.Drawing.empty()) DrawCommands(T.Drawing, M, CX, Mask);
    DrawRange(T, T.DisplayList.begin(), T.DisplayList.end(), M, CX, Mask, Nesting);
}

}  // namespace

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
    if (E.RootPlacement.Visible) painter.DrawTimeline(E.Root, E.RootPlacement.Matrix, E.RootPlacement.CxForm, false, 0);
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

namespace {

// Whether the geometry of a shape drawn under M (shape twips to stage twips) covers the stage
// point (X, Y) with one of its fills or lines.
bool GeometryCovers(cairo_t* Cr, const std::vector<TStyleGroup>& Groups, cairo_fill_rule_t Rule, const TPlayerMatrix& M,
                    double X, double Y) {
    cairo_matrix_t m;
    if (!ToCairo(M, m)) return false;
    cairo_set_matrix(Cr, &m);
    // The point in the shape's own twips.
    double x = X, y = Y;
    cairo_device_to_user(Cr, &x, &y);
    for (const TStyleGroup& group : Groups) {
        for (const std::vector<TEdge>& edges : group.FillEdges) {
            if (edges.empty()) continue;
            cairo_new_path(Cr);
            AddFillPath(Cr, edges);
            cairo_set_fill_rule(Cr, Rule);
            if (cairo_in_fill(Cr, x, y)) return true;
        }
        for (size_t i = 0; i < group.Lines.size(); ++i) {
            if (group.LineEdges[i].empty()) continue;
            // A hairline (or a thinner line) covers one twip on either side.
            cairo_new_path(Cr);
            AddLinePath(Cr, group.LineEdges[i], !group.Lines[i].NoClose);
            cairo_set_line_width(Cr, std::max(group.Lines[i].Width, 2.0));
            cairo_set_line_cap(Cr, group.Lines[i].Cap);
            cairo_set_line_join(Cr, group.Lines[i].Join);
            cairo_set_miter_limit(Cr, group.Lines[i].MiterLimit);
            if (cairo_in_stroke(Cr, x, y)) return true;
        }
    }
    cairo_new_path(Cr);
    return false;
}

// Whether character Id drawn under M (stage twips to pixels) covers pixel point (X, Y): shapes
// by their fills, texts by their bounds.
bool CharacterHits(TSWFPlayerEngine& E, cairo_t* Cr, uint16_t Id, const TPlayerMatrix& M, double X, double Y) {
    auto found = E.Dictionary.find(Id);
    cairo_matrix_t m;
    if (found == E.Dictionary.end() || !ToCairo(M, m)) return false;
    cairo_set_matrix(Cr, &m);
    cairo_new_path(Cr);
    const auto inside = [&](cairo_fill_rule_t Rule) {
        cairo_identity_matrix(Cr);
        cairo_set_fill_rule(Cr, Rule);
        const bool hit = cairo_in_fill(Cr, X, Y);
        cairo_set_matrix(Cr, &m);
        cairo_new_path(Cr);
        return hit;
    };
    if (auto* shape = dynamic_cast<const TSWFDefineShape*>(found->second)) {
        std::vector<TFillDef> fills(size_t(shape->FillStyles.Count()));
        for (const TStyleGroup& group : BuildGeometry(ToOps(shape->Edges), std::move(fills), {}, shape->HasAlpha))
            for (const std::vector<TEdge>& edges : group.FillEdges) {
                if (edges.empty()) continue;
                AddFillPath(Cr, edges);
                if (inside(FillRule(*shape))) return true;
            }
        return false;
    }
    const TSWFRect* bounds = nullptr;
    if (auto* text = dynamic_cast<const TSWFDefineText*>(found->second)) bounds = &text->TextBounds;
    else if (auto* edit = dynamic_cast<const TSWFDefineEditText*>(found->second)) bounds = &edit->Bounds;
    if (!bounds) return false;
    cairo_rectangle(Cr, bounds->XMin(), bounds->YMin(), bounds->GetWidth(), bounds->GetHeight());
    return inside(CAIRO_FILL_RULE_WINDING);
}

// Whether what timeline T shows under M covers (X, Y): its characters, and the areas its
// drawing commands outline.
bool TimelineHits(TSWFPlayerEngine& E, cairo_t* Cr, const TTimelineState& T, const TPlayerMatrix& M, double X,
                  double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return false;
    for (auto& [depth, object] : T.DisplayList) {
        if (!object.Visible || object.ClipDepth || object.IsMask) continue;
        const TPlayerMatrix m = M * object.Matrix;
        if (object.Sprite ? TimelineHits(E, Cr, *object.Sprite, m, X, Y, Nesting + 1)
                          : CharacterHits(E, Cr, object.CharacterId, m, X, Y))
            return true;
    }
    return !T.Drawing.empty() && GeometryCovers(Cr, CommandGeometry(T.Drawing), CAIRO_FILL_RULE_EVEN_ODD, M, X, Y);
}

// The topmost button on T (and the sprites on it) whose hit records cover (X, Y), or clip that
// acts as a button whose content does.
std::string ButtonIn(TSWFPlayerEngine& E, cairo_t* Cr, const TTimelineState& T, const std::string& Path,
                     const TPlayerMatrix& M, double X, double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return "";
    for (auto it = T.DisplayList.rbegin(); it != T.DisplayList.rend(); ++it) {
        const TDisplayObject& object = it->second;
        if (!object.Visible || object.ClipDepth) continue;
        const TPlayerMatrix m = M * object.Matrix;
        auto found = E.Dictionary.find(object.CharacterId);
        auto* button = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFBasedButton*>(found->second);
        if (button && !E.MouseEnabled(object)) continue;
        if (button) {
            for (int i = 0; i < button->ButtonRecords.Count(); ++i) {
                const TSWFButtonRecord& record = *button->ButtonRecords.Items(i);
                if (!(record.ButtonState & bsHitTest)) continue;
                const TPlayerMatrix part = record.Matrix() ? m * TPlayerMatrix::FromSWF(*record.Matrix()) : m;
                if (CharacterHits(E, Cr, record.CharacterID, part, X, Y)) return ChildPath(Path, object.Name);
            }
        } else if (object.Sprite && E.ActsAsButton(object) && E.MouseEnabled(object)) {
            // Its content is its hit area, and what lies in it gets no mouse events of its own.
            if (!object.IsMask && TimelineHits(E, Cr, *object.Sprite, m, X, Y, Nesting + 1))
                return ChildPath(Path, object.Name);
        } else if (object.Sprite) {
            std::string inner = ButtonIn(E, Cr, *object.Sprite, ChildPath(Path, object.Name), m, X, Y, Nesting + 1);
            if (!inner.empty()) return inner;
        }
    }
    return "";
}

bool ShapeCovers(cairo_t* Cr, const TSWFDefineShape& Shape, const TPlayerMatrix& M, double X, double Y) {
    std::vector<TFillDef> fills(size_t(Shape.FillStyles.Count()));
    std::vector<TLineDef> lines;
    for (int i = 0; i < Shape.LineStyles.Count(); ++i) lines.push_back(LineFromSWF(*Shape.LineStyles.Items(i), Shape.HasAlpha));
    return GeometryCovers(Cr, BuildGeometry(ToOps(Shape.Edges), std::move(fills), std::move(lines), Shape.HasAlpha),
                          FillRule(Shape), M, X, Y);
}

// The same for a morph shape at its ratio (0 to 65535): its edges and line widths in between.
bool MorphCovers(cairo_t* Cr, const TSWFDefineMorphShape& Morph, uint16_t Ratio, const TPlayerMatrix& M, double X, double Y) {
    const double t = Ratio / 65535.0;
    std::vector<TFillDef> fills(size_t(Morph.MorphFillStyles.Count()));
    std::vector<TLineDef> lines;
    for (int i = 0; i < Morph.MorphLineStyles.Count(); ++i) {
        const TSWFMorphLineStyle& style = *Morph.MorphLineStyles.Items(i);
        TLineDef line;
        line.Width = style.StartWidth + (double(style.EndWidth) - style.StartWidth) * t;
        lines.push_back(line);
    }
    const std::vector<TOp> ops = MorphOps(ToOps(Morph.StartEdges), ToOps(Morph.EndEdges), t);
    return GeometryCovers(Cr, BuildGeometry(ops, std::move(fills), std::move(lines), true), CAIRO_FILL_RULE_EVEN_ODD, M, X, Y);
}

// The same for a static text: its glyphs' outlines, as they are drawn (a system face's
// glyphs for a font without outlines of its own).
bool TextCovers(TSWFPlayerEngine& E, cairo_t* Cr, const TSWFDefineText& Text, const TPlayerMatrix& M, double X, double Y) {
    const TPlayerMatrix textMatrix = M * TPlayerMatrix::FromSWF(Text.TextMatrix);
    return WalkStaticGlyphs(E, Text, [](const TSWFTextRecord&) {},
                            [&](const TSWFDefineFont& Font, int Index, const TPlayerMatrix& Glyph) {
                                if (Index < 0 || Index >= Font.GlyphShapeTable.Count()) return false;
                                const auto groups = BuildGeometry(ToOps(*Font.GlyphShapeTable.Items(Index)), {TFillDef()}, {}, false);
                                return GeometryCovers(Cr, groups, CAIRO_FILL_RULE_WINDING, textMatrix * Glyph, X, Y);
                            });
}

// Whether what Object shows under M (its own space to stage twips) covers the stage point (X,
// Y): the fills and lines of every shape on it and below it, texts by their bounds, drawn areas
// and loaded images. Hidden clips count; mask layers do not.
bool ObjectCovers(TSWFPlayerEngine& E, cairo_t* Cr, const TDisplayObject& Object, const TPlayerMatrix& M, double X,
                  double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return false;
    if (!Object.Sprite) {
        auto found = E.Dictionary.find(Object.CharacterId);
        if (found == E.Dictionary.end()) return false;
        if (auto* shape = dynamic_cast<const TSWFDefineShape*>(found->second)) return ShapeCovers(Cr, *shape, M, X, Y);
        if (auto* morph = dynamic_cast<const TSWFDefineMorphShape*>(found->second))
            return MorphCovers(Cr, *morph, Object.Ratio, M, X, Y);
        if (auto* text = dynamic_cast<const TSWFDefineText*>(found->second)) return TextCovers(E, Cr, *text, M, X, Y);
        return CharacterHits(E, Cr, Object.CharacterId, M, X, Y);
    }
    const TTimelineState& timeline = *Object.Sprite;
    for (auto& [depth, child] : timeline.DisplayList) {
        if (child.ClipDepth || child.IsMask || !ObjectCovers(E, Cr, child, M * child.Matrix, X, Y, Nesting + 1)) continue;
        // Under a clipping layer a child counts only where the layer's shapes are too.
        bool clipped = false;
        for (auto& [layerDepth, layer] : timeline.DisplayList) {
            if (layerDepth >= depth || clipped) break;
            clipped = layer.ClipDepth && depth <= layer.ClipDepth &&
                      !ObjectCovers(E, Cr, layer, M * layer.Matrix, X, Y, Nesting + 1);
        }
        if (!clipped) return true;
    }
    if (timeline.Image) {
        double x = X, y = Y;
        cairo_matrix_t m;
        if (!ToCairo(M, m)) return false;
        cairo_set_matrix(Cr, &m);
        cairo_device_to_user(Cr, &x, &y);
        if (x >= 0 && y >= 0 && x < timeline.Image->Width * 20.0 && y < timeline.Image->Height * 20.0) return true;
    }
    if (timeline.Drawing.empty()) return false;
    TTimelineState drawing;
    drawing.Drawing = timeline.Drawing;
    return TimelineHits(E, Cr, drawing, M, X, Y, Nesting);
}

// The clip (slash path) on T or below it that holds the topmost shape or drawing covering the
// stage point (X, Y), the clip at Skip and what is on it left out; "" for none.
std::string DropTargetIn(TSWFPlayerEngine& E, cairo_t* Cr, const TTimelineState& T, const std::string& Path,
                         const TPlayerMatrix& M, const std::string& Skip, double X, double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return "";
    for (auto it = T.DisplayList.rbegin(); it != T.DisplayList.rend(); ++it) {
        const TDisplayObject& object = it->second;
        if (!object.Visible || object.ClipDepth || object.IsMask) continue;
        const TPlayerMatrix m = M * object.Matrix;
        if (!object.Sprite) {
            if (ObjectCovers(E, Cr, object, m, X, Y, Nesting)) return Path;
            continue;
        }
        const std::string path = ChildPath(Path, object.Name);
        if (LowerCase(path) == LowerCase(Skip)) continue;
        std::string inner = DropTargetIn(E, Cr, *object.Sprite, path, m, Skip, X, Y, Nesting + 1);
        if (!inner.empty()) return inner;
        TTimelineState drawing;
        drawing.Drawing = object.Sprite->Drawing;
        if (!drawing.Drawing.empty() && TimelineHits(E, Cr, drawing, m, X, Y, Nesting)) return path;
    }
    return "";
}

}  // namespace

std::string TSWFPlayerEngine::DropTarget(const std::string& Dragged, double X, double Y) {
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_A8, 1, 1);
    if (!surface) return "";
    cairo_t* cr = cairo_create(surface);
    // The highest level is on top: its clips are looked at first, level 0's last. A clip of a
    // level above 0 is given as that level's target ("_level1/a").
    std::string path;
    for (auto level = Levels.rbegin(); level != Levels.rend() && path.empty(); ++level)
        if (const std::string levelPath = LevelPath(level->first);
            level->second.Visible && level->second.Sprite && LowerCase(levelPath) != LowerCase(Dragged))
            path = DropTargetIn(*this, cr, *level->second.Sprite, levelPath, level->second.Matrix, Dragged, X, Y, 1);
    if (path.empty()) path = DropTargetIn(*this, cr, Root, "/", RootPlacement.Matrix, Dragged, X, Y, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path == "/" ? std::string() : TargetText(path);
}

bool TSWFPlayerEngine::ShapeHit(const std::string& Path, double X, double Y) {
    TPlayerMatrix m;
    const TDisplayObject* object = Path == "/" ? nullptr : FindDisplayObject(Path);
    if ((Path != "/" && !object) || !StageMatrix(Path, m)) return false;
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_A8, 1, 1);
    if (!surface) return false;
    cairo_t* cr = cairo_create(surface);
    bool hit = false;
    if (object) {
        // A clip masked by a script counts only where its mask's shapes are too.
        TPlayerMatrix maskMatrix;
        const TDisplayObject* mask = object->MaskPath.empty() ? nullptr : FindDisplayObject(object->MaskPath);
        hit = ObjectCovers(*this, cr, *object, m, X, Y, 0) &&
              (!mask || (StageMatrix(object->MaskPath, maskMatrix) && ObjectCovers(*this, cr, *mask, maskMatrix, X, Y, 0)));
    } else {
        for (auto& [depth, child] : Root.DisplayList)
            if (!child.ClipDepth && !child.IsMask && ObjectCovers(*this, cr, child, m * child.Matrix, X, Y, 1)) {
                hit = true;
                break;
            }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return hit;
}

std::string TSWFPlayerEngine::ButtonAt(double X, double Y) {
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_A8, 1, 1);
    if (!surface) return "";
    cairo_t* cr = cairo_create(surface);
    // The highest level takes the pointer first, level 0 last.
    std::string path;
    for (auto level = Levels.rbegin(); level != Levels.rend() && path.empty(); ++level)
        if (level->second.Visible)
            path = ButtonIn(*this, cr, *level->second.Sprite, LevelPath(level->first), ViewMatrix * level->second.Matrix, X, Y, 0);
    if (path.empty() && RootPlacement.Visible)
        path = ButtonIn(*this, cr, Root, "/", ViewMatrix * RootPlacement.Matrix, X, Y, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path;
}

void DrawIntoPixels(TSWFPlayerEngine& E, const TTimelineState& Source, TLoadedImage& Target, const TPlayerMatrix& Matrix,
                    const TPlayerCxForm& CxForm, const double* Clip, uint8_t BlendMode) {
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
    TPainter painter(E, cr, surface, base, Target.Width, Target.Height);
    if (BlendMode <= 2) {
        painter.DrawTimeline(Source, TPlayerMatrix(), CxForm, false, 0);
    } else if (cairo_surface_t* layer = NewSurface(CAIRO_FORMAT_ARGB32, Target.Width, Target.Height)) {
        // The source drawn alone, then put onto the bitmap by the blend mode, within the clip.
        cairo_t* layerCr = NewContext(layer, EdgeSmoothing(E.Quality));
        TPainter(E, layerCr, layer, base, Target.Width, Target.Height).DrawTimeline(Source, TPlayerMatrix(), CxForm, false, 0);
        cairo_destroy(layerCr);
        cairo_surface_flush(layer);
        painter.Composite(layer, BlendMode);
        cairo_surface_destroy(layer);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}
