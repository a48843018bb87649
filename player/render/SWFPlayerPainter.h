// The renderer's shared parts: the cache a player keeps between renders, the fills, lines and
// outlines that shapes are sorted into, and the painter that draws a frame. Each family of the
// painter's work has a file of its own: shapes and lines (SWFPlayerShapes.cpp), fills and
// gradients (SWFPlayerFills.cpp), kept pictures (SWFPlayerPictures.cpp), masks
// (SWFPlayerMasks.cpp), blend modes (SWFPlayerBlend.cpp), text (text/SWFPlayerTextDraw.cpp), hit
// tests (SWFPlayerHitTest.cpp) and the frame itself (SWFPlayerRender.cpp).
#pragma once

#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/render/SWFPlayerCairo.h"
#include "player/render/SWFPlayerFilters.h"
#include "player/render/SWFPlayerRaster.h"
#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsShapes.h"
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
        std::shared_ptr<const std::vector<uint32_t>> Ramp;
        bool Opaque = false;   // every entry of Ramp
    };
    struct TGradientPicture {
        cairo_surface_t* Surface = nullptr;
        uint32_t LastUse = 0;
        std::shared_ptr<const TRadialEntries> Radial;
    };
    std::map<std::vector<double>, TGradientPicture> Gradients;
    // The premultiplied colours of gradients read at a number of points (the ramps of radial
    // gradients, the rows of linear ones), by the bytes of their records, colour transform and
    // point count: a gradient drawn again, in another place or frame, reads its colours from
    // here rather than blending them anew. Kept up to kMaxGradientColorBytes in all.
    struct TGradientColors {
        std::shared_ptr<const std::vector<uint32_t>> Pixels;
        uint32_t LastUse = 0;
    };
    std::unordered_map<std::string, TGradientColors> GradientColors;
    size_t GradientColorBytes = 0;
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
        KeepSpareMemory(TWorkMemory::Mask, MaskMemory, MaskBytes);
        KeepSpareMemory(TWorkMemory::Samples, SampleMemory, SampleBytes);
        KeepSpareMemory(TWorkMemory::Scratch, Scratch, ScratchBytes);
    }
    // The frame surface of a player that went is kept for the next render that makes one of the
    // same size: a new surface costs a first write to each of its pages (300 at 640 x 480), which
    // is most of a fresh player's first frame. One is kept per process.
    static void KeepSpareFrame(cairo_surface_t* Surface);
    static cairo_surface_t* TakeSpareFrame(int Width, int Height);
    // So is the work memory of masks, samples and pictures (the largest of each use): a new player
    // then writes again to pages already in use rather than first-touching new ones.
    enum class TWorkMemory { Mask, Samples, Scratch };
    static void KeepSpareMemory(TWorkMemory Use, std::unique_ptr<uint8_t[]>& Memory, size_t& Bytes);
    // Makes Memory hold at least AtLeast bytes (kept as it is when it does): the spare memory of
    // that use when it is large enough, else new memory (the old freed first).
    static void ReserveMemory(TWorkMemory Use, std::unique_ptr<uint8_t[]>& Memory, size_t& Bytes, size_t AtLeast);
};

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
// Gradient colours (TSWFRenderCache::GradientColors) are kept up to this many bytes in all: 64
// ramps of radial gradients, or many more rows of linear ones.
constexpr size_t kMaxGradientColorBytes = 4u << 20;

// Curves are flattened into even steps that stay within 0.12 of a pixel of the curve: as finely
// as the original player's frames show its curves cut (a circle of eight curves 100 pixels wide
// covers the pixels of six steps a curve, one 200 wide of nine), and no finer, as the
// rasteriser's cost grows with the segments it is given.
constexpr double kCurveTolerance = 0.12;

struct TRGBA {
    double C[4] = {0, 0, 0, 255};   // straight R, G, B, A, 0..255
};

inline TRGBA FromSWF(const TSWFRGBA& Color, bool HasAlpha) {
    TRGBA c;
    c.C[0] = Color.R;
    c.C[1] = Color.G;
    c.C[2] = Color.B;
    c.C[3] = HasAlpha && Color.HasAlpha() ? Color.A() : 255;
    return c;
}

inline TRGBA Lerp(const TRGBA& A, const TRGBA& B, double T) {
    TRGBA c;
    for (int i = 0; i < 4; ++i) c.C[i] = A.C[i] + (B.C[i] - A.C[i]) * T;
    return c;
}

inline TPlayerMatrix Lerp(const TPlayerMatrix& A, const TPlayerMatrix& B, double T) {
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
    double Focal = 0;         // -1..1 along the gradient's x axis
    uint16_t BitmapId = 0;
    std::shared_ptr<const TLoadedImage> Image;   // a script's bitmap, in place of BitmapId
    bool Repeat = false;
    bool Smooth = true;
};

struct TLineDef {
    double Width = 0;
    TRGBA Color;
    std::shared_ptr<const TFillDef> Fill;   // gradient and bitmap strokes
    cairo_line_cap_t Cap = CAIRO_LINE_CAP_ROUND;      // at the start of each open path
    cairo_line_cap_t EndCap = CAIRO_LINE_CAP_ROUND;   // at its end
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
    bool Starts = false;   // begins an outline of a fill (set when the outlines are chained)
    TEdge Reversed() const { return {X1, Y1, CX, CY, X0, Y0, Curve}; }
};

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

// A movie's miter limit is how far a miter may reach beyond the point where its lines meet, in
// line widths; Cairo's is the miter's length in line widths measured from the inner corner,
// which is twice the former for the same join.
inline double CairoMiterLimit(double Factor) { return 2 * std::clamp(Factor, 1.0, 1000.0); }

// The caps, join, scale modes and closing of a second-form line style (of a shape or a morph
// shape); a line with a fill paints that fill, made by ToFill, in place of its colour.
template <class TStyle, class TToFill>
void ApplyLineStyle2(TLineDef& Line, const TStyle& Style, TToFill ToFill) {
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER};
    if (Style.StartCapStyle < 3) Line.Cap = caps[Style.StartCapStyle];
    if (Style.EndCapStyle < 3) Line.EndCap = caps[Style.EndCapStyle];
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

struct TShapeGeometry {
    std::vector<TStyleGroup> Groups;
    bool OpenOutline = false;   // a fill has an outline left open (HasOpenOutline)
};

// The anti-aliasing of a quality: at low quality a pixel is covered or not, by whether its
// middle is inside; above it shapes are covered through the coverage rasteriser's sample grid,
// and what Cairo draws itself (device text, borders) is smoothed in its own way.
inline cairo_antialias_t EdgeSmoothing(TSWFQuality Quality) {
    return Quality == TSWFQuality::Low ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_FAST;
}

// The samples a pixel is covered by along each axis: 4 x 4 at high quality and above, 2 x 2 at
// medium; 0 at low quality, where a single sample at the pixel's middle is used.
inline int SampleGrid(TSWFQuality Quality) {
    return Quality >= TSWFQuality::High ? 4 : Quality == TSWFQuality::Medium ? 2 : 0;
}

// Whether a pixel is covered by its top-left corner rather than its middle: at low quality in
// movies of SWF 5 and earlier, whose frames the original draws as if half a pixel further right
// and down than later movies' (a hairline on a whole pixel's edge covers the pixel right of or
// below it, not the one left of or above it; a fill between whole pixels covers the same pixels
// either way).
inline bool LowQualityCorners(TSWFQuality Quality, uint8_t MovieVersion) {
    return Quality == TSWFQuality::Low && MovieVersion > 0 && MovieVersion <= 5;
}

// Lines are covered on a coarser grid than fills: 2 x 2 from medium quality up, so that a line's
// edges take whole quarters of a pixel (a level line along a pixel's middle covers half of it, a
// line one pixel wide rising one row in two columns covers a half, a whole and a half pixel of
// each row); 0 at low quality as for fills. Lines of fixed width a pixel thick take four samples
// placed otherwise (StrokeThroughMask).
inline int StrokeSampleGrid(TSWFQuality Quality) { return Quality >= TSWFQuality::Medium ? 2 : 0; }

// Shapes and their outlines (SWFPlayerShapes.cpp).
std::vector<TOp> ToOps(const TObjectList<TSWFShapeRecord>& Records);
// The caps of the open subpaths of Cr's path for a stroke drawn without caps, as quadrilaterals
// in user space (four points of x and y each) added to Quads: StartCap where each begins, EndCap
// where it ends. A square cap reaches half the line's width beyond the end; a round cap is the
// disc of the pen about it (of which the half within the stroke adds nothing), as a fan of 64.
void AddCapQuads(cairo_t* Cr, cairo_line_cap_t StartCap, cairo_line_cap_t EndCap, std::vector<double>& Quads);
// Adds quadrilaterals (of CutMiterJoins or AddCapQuads) to Cr's path.
void AddCutMiters(cairo_t* Cr, const std::vector<double>& Quads);
std::vector<TOp> MorphOps(const std::vector<TOp>& Start, const std::vector<TOp>& End, double T);
TFillDef FillFromSWF(const TSWFFillStyle& Style, bool HasAlpha);
// A focal point as a focal gradient stores it: a signed 8.8 fixed-point number.
inline double FocalFromSWF(int16_t Stored) { return Stored / 256.0; }
TLineDef LineFromSWF(const TSWFLineStyle& Style, bool HasAlpha);
std::vector<TStyleGroup> BuildGeometry(const std::vector<TOp>& Ops, std::vector<TFillDef> Fills,
                                       std::vector<TLineDef> Lines, bool HasAlpha);
bool GeometryBox(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& Device, const TPlayerMatrix& Base,
                 bool Mask, double Box[4]);
void AddFillPath(cairo_t* Cr, const std::vector<TEdge>& Edges);
// Whether a fill of Groups has an outline that ends elsewhere than it began.
bool HasOpenOutline(const std::vector<TStyleGroup>& Groups);
void AddLinePath(cairo_t* Cr, const std::vector<TEdge>& Edges, bool Close);
cairo_fill_rule_t FillRule(const TSWFDefineShape& Shape);
std::vector<TStyleGroup> CommandGeometry(const std::vector<TDrawCommand>& Commands);

// Contexts, matrices, colours and surfaces (SWFPlayerRender.cpp).
cairo_t* NewContext(cairo_surface_t* Surface, cairo_antialias_t Antialias);
bool ToCairo(const TPlayerMatrix& M, cairo_matrix_t& Out);
void SetColor(cairo_t* Cr, TRGBA Color, const TPlayerCxForm& CxForm);
cairo_surface_t* TransformedSurface(cairo_surface_t* Source, const TPlayerCxForm& CxForm);
cairo_surface_t* ImageSurface(const TLoadedImage& Image);

class TPainter {
public:
    // How the points of a sprite with a scaling grid (in its own space, twips) move along one
    // axis so that its parts beyond the grid keep their size on the stage.
    struct TSliceAxis {
        double Low = 0, High = 0;           // the sprite's bounds
        double GridLow = 0, GridHigh = 0;   // the grid's centre part
        double Scale = 1;                   // how much the sprite is stretched along the axis
        double Map(double V) const;
    };
    struct TSlice {
        bool Active = false;
        int Nesting = 0;   // of the sprite's direct children, whose points move
        TSliceAxis X, Y;
    };

    // Frame is the surface Cr draws on.
    TPainter(TSWFPlayerEngine& Engine, cairo_t* Cr, cairo_surface_t* Frame, const TPlayerMatrix& Base, int Width,
             int Height)
        : E(Engine), Cr(Cr), Frame(Frame), Base(Base), Width(Width), Height(Height),
          Antialias(EdgeSmoothing(Engine.Quality)), Grid(SampleGrid(Engine.Quality)),
          StrokeGrid(StrokeSampleGrid(Engine.Quality)), SmoothBitmaps(Engine.Quality >= TSWFQuality::High),
          CornerSamples(LowQualityCorners(Engine.Quality, Engine.MovieVersion)) {}
    ~TPainter() {
        if (PictureSource) cairo_pattern_destroy(PictureSource);
        for (const auto& [image, copy] : ImageCopies) cairo_surface_destroy(copy);
        if (OnePixel) cairo_destroy(OnePixel);
    }
    TPainter(const TPainter&) = delete;
    TPainter& operator=(const TPainter&) = delete;

    void DrawTimeline(const TTimelineState& T, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask, int Nesting);
    // Puts a layer the size of the surface onto it by the blend mode.
    void Composite(cairo_surface_t* Layer, uint8_t BlendMode) { CompositeLayer(Layer, 0, 0, BlendMode); }
    // Draws T as DrawTimeline does under no matrix of its own, through the fills of Mask (placed
    // under MaskParent, in T's space).
    void DrawTimelineMasked(const TTimelineState& T, const TPlayerCxForm& CX, const TDisplayObject& Mask,
                            const TPlayerMatrix& MaskParent);
    // This painter draws the whole frame: an outline left open runs on to the right end of what
    // the frame draws across each row (see OpenOutlineEnd).
    void SetWholeFrame() {
        WholeFrame = true;
        FrameBase = Base;
    }
    // A level drawn as a clip with its placement's settings: level 0 by the root's placement,
    // a level above it over the levels below it.
    void DrawLevel(const TTimelineState& Root, const TDisplayObject& Level) {
        DrawObject(Root, Level, TPlayerMatrix(), TPlayerCxForm(), false, 0);
    }

private:
    using TIterator = std::map<int32_t, TDisplayObject>::const_iterator;
    void DrawRange(const TTimelineState& T, TIterator Begin, TIterator End, const TPlayerMatrix& M,
                   const TPlayerCxForm& CX, bool Mask, int Nesting);
    void DrawObject(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                    const TPlayerCxForm& CX, bool Mask, int Nesting);
    // The scaling grid's cut of the sprite Object drawn under M, for its children at ChildNesting;
    // inactive for a sprite without one, or turned or skewed.
    TSlice SliceOf(const TDisplayObject& Object, const TPlayerMatrix& M, int ChildNesting) const;
    // A copy of Groups of a shape placed in the sliced sprite under Child, in the sprite's space.
    std::vector<TStyleGroup> SlicedGroups(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& Child) const;
    void DrawCharacter(const TTimelineState& T, const TDisplayObject& Object, const TPlayerMatrix& M,
                       const TPlayerCxForm& CX, bool Mask, int Nesting);
    // Draws the clip layer Clip over the objects from Begin up to its clip depth, which show only
    // where it has fills; the objects after them.
    TIterator DrawClipLayer(const TTimelineState& T, const TDisplayObject& Clip, TIterator Begin, TIterator End,
                            const TPlayerMatrix& M, const TPlayerCxForm& CX, int Nesting);
    // Draws Object, which a script masked by MaskObject (placed under MaskParent), through the
    // mask's fills.
    void DrawScriptMasked(const TTimelineState& T, const TDisplayObject& Object, const TDisplayObject& MaskObject,
                          const TPlayerMatrix& MaskParent, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                          int Nesting);
    // Shows what Content draws through the fills of MaskRecording (which it takes over): the
    // content is drawn into a group that covers the mask's ink alone, so that its pixels beyond
    // it are neither drawn nor composited. A mask without area shows nothing.
    void ShowThroughMask(cairo_surface_t* MaskRecording, const std::function<void()>& Content);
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
    // Runs Draw on a context of Surface with the device space moved by (ShiftX, ShiftY), then
    // goes back to the context and device space it had.
    template <class TDraw>
    void DrawRedirected(cairo_surface_t* Surface, double ShiftX, double ShiftY, const TDraw& Draw);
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
    // Premultiplied ARGB pixels drawn at the origin, ScaleX and ScaleY twips to the pixel. Image,
    // where given, is the script bitmap the pixels are, copied by ImageCopy.
    void DrawPixels(const std::vector<uint32_t>& Pixels, int Width, int Height, double ScaleX, double ScaleY, bool Smooth,
                    const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask, const TLoadedImage* Image = nullptr);
    // What a script drew on a clip: each fill closed and filled, then the lines over it.
    void DrawCommands(const std::vector<TDrawCommand>& Commands, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                      bool Mask);
    // PixelFont: a font for small text in a field of version 8 or later, whose glyphs stand on
    // whole pixels at low quality as every embedded glyph does in SWF 5 and earlier.
    void DrawGlyph(const TSWFDefineFont& Font, int Index, const TPlayerMatrix& M, const TRGBA& Color,
                   const TPlayerCxForm& CX, bool Mask, bool PixelFont = false);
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
    bool SetRadialSource(const TFillDef& Fill, const uint32_t* Ramp, const std::vector<TEdge>& Edges, double Reach);
    // The colours of a gradient's table with the colour transform applied, read at Count points
    // spread evenly over its way (Count a multiple of 256 up to kRampEntries) as premultiplied
    // ARGB pixels: kept in the render cache by the gradient's records, so that a gradient drawn
    // again reads them from there.
    std::shared_ptr<const std::vector<uint32_t>> GradientColors(const TFillDef& Fill, const TPlayerCxForm& CX,
                                                                int Count);
    // Fills the outlines of Edges with the current source in one composite through a coverage
    // mask of their device box; false when the box is large. The rasteriser otherwise composites
    // a gradient or bitmap source once per span of equal coverage, each with its own set-up,
    // which costs more than the pixels for small and turned shapes. Recordings (kept pictures
    // of glyphs, masks) are covered the same way at every quality, so that a kept picture
    // covers the pixels that drawing on the frame would.
    // The outlines are covered by the coverage rasteriser, solid fills too: on a sample grid of
    // Samples x Samples (Grid for fills), or with Samples 0 by one sample at each pixel's middle;
    // glyphs (GlyphSamples) at the middles of the grid's rows, along their curves rather than
    // steps cut from them.
    // A shape's fill (ShapeFill) whose outline is left open runs on as OpenOutlineEnd says;
    // other outlines left open are closed by way of their rightmost point.
    bool FillThroughMask(const std::vector<TEdge>& Edges, cairo_fill_rule_t Rule, int Samples, bool ShapeFill = false);
    // Strokes the current path of Cr, as its line settings say, with the current source through
    // a coverage mask of the lines' sample grid: the stroke is drawn StrokeGrid times larger with
    // a sample at each pixel's middle, moved so that those samples fall where the grid's lie, and
    // the samples inside are counted. With FillPath it fills the path by the current fill rule,
    // a band of a line of fixed width, covered by the four samples such lines take (see
    // kLineSampleRows). Without StrokeGrid (low quality) it strokes as StrokeRoundPen does.
    // False when the surface drawn on is not an image or the box is large; the path is kept then.
    bool StrokeThroughMask(const std::vector<double>& CutMiters = {}, bool FillPath = false);
    // At low quality, strokes the current path of Cr when its caps and joins are round and its
    // pen is round on the device: as the outline the pen sweeps, filled as shapes are. False
    // otherwise; the path is kept then.
    bool StrokeRoundPen();
    // Strokes the current path of Cr as StrokeThroughMask does, or with Cairo itself; a miter
    // join that reaches too far is cut off (see CutMiterJoins), not bevelled. The ends of open
    // paths take Cr's cap where they start and EndCap where they end.
    void StrokeLine(cairo_line_cap_t EndCap);
    // A clear A8 mask of Width × Height: over the cache's mask memory when the surface drawn on
    // is an image, else (a recording keeps the masks it is given) a surface of its own; null
    // when it does not fit.
    cairo_surface_t* NewMask(int Width, int Height);
    // Composites the current source through a mask from NewMask placed at device pixel (X, Y),
    // clears the path and lets the mask go.
    void PaintThroughMask(cairo_surface_t* Mask, int X, int Y);
    // How an outline left open is closed on the device, from the row FromY of its last point to
    // the row ToY of its first: the points (x then y) of a way down (or up) the right end of each
    // row's span. The original fills each row from edge to edge across the whole frame, so a fill
    // whose crossings of a row are odd runs on past its own last crossing to the last edge of
    // anything the frame draws on that row: here the rightmost of the device boxes of the
    // frame's objects across it, and at least Right (the fill's own rightmost point). Without a
    // frame (a bitmap drawn into, a picture), to Right.
    std::vector<double> OpenOutlineEnd(double FromY, double ToY, double Right);
    // The rightmost reach of OpenOutlineEnd over the rows [Top, Bottom], at least Right.
    double OpenOutlineReach(double Top, double Bottom, double Right);
    // For each pixel row of the frame, the rightmost device x that the device boxes of the
    // frame's objects (the leaves of its clips) reach on it, -HUGE_VAL where none does; worked
    // out when an outline left open first needs it.
    const std::vector<double>& FrameReach();
    struct TReach {
        double Top, Bottom, Right;
    };
    // Drawing on the frame under its own matrix, not into a kept picture placed otherwise.
    bool OnFrame() const {
        return WholeFrame && Base.A == FrameBase.A && Base.B == FrameBase.B && Base.C == FrameBase.C &&
               Base.D == FrameBase.D && Base.TX == FrameBase.TX && Base.TY == FrameBase.TY;
    }
    void AddReach(const TTimelineState& T, const TPlayerMatrix& M, int Nesting);
    void AddReachObject(const TDisplayObject& Object, const TPlayerMatrix& M, int Nesting);
    // The device box of a device-space box within the clip, in whole pixels; false when empty.
    bool DeviceBox(double Left, double Top, double Right, double Bottom, int Box[4]);
    // Sets a padded radial gradient as the source from a kept picture of its gradient square,
    // which an affine lookup paints far faster than the rasteriser solves the radial gradient
    // at each pixel; false when the gradient is not one of those or there is no room for it.
    bool SetGradientPicture(const TFillDef& Fill, const TPlayerCxForm& CX);
    // Sets the source of a gradient whose matrix flattens its square to a line or a point (see
    // SetFillSource); false when it cannot be drawn.
    bool SetFlatGradientSource(const TFillDef& Fill, const TPlayerCxForm& CX, const std::vector<TEdge>* Edges,
                               double Reach);
    cairo_surface_t* BitmapSurface(uint16_t Id);
    // A copy of a script's bitmap as a surface, a reference of the caller's own; none when it is
    // empty or there is no memory for it. The pixels stay as they are while a frame is drawn.
    cairo_surface_t* ImageCopy(const TLoadedImage& Image);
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
    // While a sprite with a scaling grid is drawn, its cut (SliceOf).
    TSlice Slice;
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
    // Drawing the frame itself (SetWholeFrame), and the boxes of its objects once known.
    bool WholeFrame = false;
    bool FrameReachKnown = false;
    TPlayerMatrix FrameBase;
    std::vector<TReach> FrameReachBoxes;   // the objects' boxes while FrameReach gathers them
    std::vector<double> FrameReachRows;
    // Drawing a cached-bitmap object moved to whole pixels.
    bool SnappedToPixels = false;
    // Drawing a glyph: its outlines are sampled at the middles of the sample grid's rows.
    bool GlyphSamples = false;
    // Drawing a glyph of an embedded font on the frame: its points are held to whole twips, or
    // (PixelGlyph) to whole pixels, its curves then drawn as straight lines.
    bool GlyphTwips = false;
    bool PixelGlyph = false;
    // By the quality: how edges are smoothed, and whether bitmaps that ask for smoothing get it
    // (from high quality up; below it every bitmap takes its nearest pixels).
    cairo_antialias_t Antialias;
    int Grid;         // SampleGrid of the quality
    int StrokeGrid;   // StrokeSampleGrid of the quality
    bool SmoothBitmaps;
    bool CornerSamples;   // LowQualityCorners of the quality and the movie's version
    // The key of the gradient picture being looked up.
    std::vector<double> GradientKey;
    // The key of the gradient colours being looked up.
    std::string GradientColorKey;
    // The premultiplied pixel the source of Cr paints when it is a solid colour, worked out once
    // for each colour in turn (SolidColor, its straight levels) on OnePixel, a context of an
    // image of one pixel made at the first.
    bool SolidSourcePixel(uint32_t& Pixel);
    cairo_t* OnePixel = nullptr;
    double SolidColor[4] = {-1, -1, -1, -1};
    uint32_t SolidValue = 0;
    // The gradient picture pattern last set as a source (a reference is held) and the user space
    // it was set in: a coverage mask painted with it is composited by CompositePictureThroughMask.
    cairo_pattern_t* PictureSource = nullptr;
    // Copies of the script bitmaps drawn so far (ImageCopy), up to kMaxImageCopyBytes of them:
    // one BitmapData attached to many clips or filling many shapes is copied once a frame, not
    // once a clip.
    static constexpr size_t kMaxImageCopyBytes = size_t(128) << 20;
    std::map<const TLoadedImage*, cairo_surface_t*> ImageCopies;
    size_t ImageCopyBytes = 0;
    cairo_matrix_t PictureSourceCtm{};
    // Its ramp entries and ramp, which compositing reads in place of its pixels.
    std::shared_ptr<const TSWFRenderCache::TRadialEntries> PictureEntries;
};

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
