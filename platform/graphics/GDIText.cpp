// The text engine: fonts in contexts, glyphs blended onto bitmaps, text records for recording
// contexts, outlines for mapped ones, and DrawText's layout.
#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/uvernum.h>

#include "graphics/GDITextInternal.h"
#include "loaders/DynamicLibrary.h"
#include "rtl/SysUtils.h"

namespace gdi {

DeviceFont::DeviceFont(const DC& d, double scale, const LOGFONTA& fallback) {
    const bool unscaled = std::fabs(scale - 1) < 1e-9;
    if (HFONT owner = OwnerFont(d.font); owner && unscaled) {
        font_ = owner;
        GetObject(owner, log_);
        return;
    }
    log_ = fallback;
    if (d.font && IsLive(d.font, Kind::LogicalFont)) {
        const std::vector<uint8_t>& w = static_cast<const LogicalFont*>(d.font)->logFont;
        if (w.size() >= 92) {
            log_ = NarrowLogFont(w);
            int32_t height = log_.lfHeight;
            double size = std::clamp(std::fabs(height * scale), 1.0, 4096.0);
            log_.lfHeight = height == 0 ? fallback.lfHeight : int32_t(std::lround(size)) * (height > 0 ? 1 : -1);
        }
    }
    font_ = CreateFontIndirect(log_);
    owned_ = true;
}

DeviceFont::~DeviceFont() {
    if (owned_ && font_) DeleteObject(font_);
}

namespace {

// The character at unit i; i moves to the second unit of a surrogate pair.
uint32_t CodeAt(std::u16string_view text, size_t& i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    return code;
}

}  // namespace

std::vector<CodePoint> CodePoints(std::u16string_view text) {
    std::vector<CodePoint> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t start = i;
        out.push_back(CodePoint{CodeAt(text, i), start});
    }
    return out;
}

std::vector<int> CharAdvances(HFONT font, std::u16string_view text) {
    std::vector<int> advances(text.size(), 0);
    // Characters are looked up in batches (one font look-up each); control characters advance 0,
    // as does the second unit of a surrogate pair.
    constexpr size_t kBatch = 64;
    uint32_t codes[kBatch];
    size_t units[kBatch];
    int32_t found[kBatch];
    size_t count = 0;
    const auto flush = [&] {
        if (count && GetCharAdvances(font, codes, count, found))
            for (size_t i = 0; i < count; ++i) advances[units[i]] = found[i];
        count = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t start = i;
        const uint32_t code = CodeAt(text, i);
        if (code < 0x20) continue;
        codes[count] = code;
        units[count++] = start;
        if (count == kBatch) flush();
    }
    flush();
    return advances;
}

namespace {

// ICU's bidirectional algorithm, opened at the first line laid out: a program that lays out no
// text starts without loading ICU and its data. The names carry the version suffix of the
// installed headers, as the library exports them.
#define FW_BIDI_FUNCTIONS(X) X(ubidi_openSized) X(ubidi_setPara) X(ubidi_getVisualMap) X(ubidi_close)
#define FW_BIDI_NAME(name) #name
#define FW_BIDI_ENTRY(name) TLibraryFunction{FW_BIDI_NAME(name), &table.name},

struct TBidiFunctions {
    FW_BIDI_FUNCTIONS(FW_LIBRARY_MEMBER)
};

const TBidiFunctions* BidiLib() {
    static const TLoadedLibrary<TBidiFunctions> loaded = [] {
        TLoadedLibrary<TBidiFunctions> result;
        TBidiFunctions& table = result.Functions;
        result.Error = LoadLibraryFunctions({"libicuuc.so." U_ICU_VERSION_SHORT}, {FW_BIDI_FUNCTIONS(FW_BIDI_ENTRY)});
        if (!result.Error.empty()) ReportMissingLibrary("Right-to-left text", result.Error);
        return result;
    }();
    return loaded.Error.empty() ? &loaded.Functions : nullptr;
}

}  // namespace

// Visual order of a line: the logical index of each visual position (right-to-left reading
// reorders; left-to-right text without right-to-left characters stays as it is).
std::vector<size_t> VisualOrder(std::u16string_view text, bool rtl) {
    std::vector<size_t> order(text.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (text.empty() || text.size() > 1u << 20) return order;
    const TBidiFunctions* bidiLib = BidiLib();
    if (!bidiLib) return order;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = bidiLib->ubidi_openSized(int32_t(text.size()), 0, &status);
    if (U_FAILURE(status) || !bidi) return order;
    bidiLib->ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()),
                           rtl ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
    std::vector<int32_t> map(text.size());
    if (U_SUCCESS(status)) bidiLib->ubidi_getVisualMap(bidi, map.data(), &status);
    bidiLib->ubidi_close(bidi);
    if (U_FAILURE(status)) return order;
    for (size_t i = 0; i < order.size(); ++i)
        if (map[i] >= 0 && size_t(map[i]) < text.size()) order[i] = size_t(map[i]);
    return order;
}

bool ClipAllows(const DC& d, int x, int y) { return !d.clip || d.clip->Contains(x, y); }

std::vector<uint8_t> TextRecord(int x, int y, uint32_t options, const TRect* rect,
                                std::u16string_view text, const std::vector<int>& advances,
                                const TRect& deviceBounds) {
    // Bounds, graphics mode, two scales; the text record: reference, count, string offset,
    // options, rectangle, advances offset; then the string (padded to 4 bytes) and the advances.
    const uint32_t count = uint32_t(text.size());
    const uint32_t offString = 76;
    const uint32_t offDx = offString + ((count * 2 + 3) & ~3u);
    std::vector<uint8_t> r;
    PutU32(r, EMR_EXTTEXTOUTW);
    PutU32(r, offDx + count * 4);
    for (int32_t v : {deviceBounds.Left, deviceBounds.Top, deviceBounds.Right, deviceBounds.Bottom}) PutU32(r, uint32_t(v));
    PutU32(r, 1);   // GM_COMPATIBLE
    PutF32(r, 0);
    PutF32(r, 0);
    PutU32(r, uint32_t(x));
    PutU32(r, uint32_t(y));
    PutU32(r, count);
    PutU32(r, offString);
    PutU32(r, options);
    TRect box = rect ? *rect : TRect{};
    for (int32_t v : {box.Left, box.Top, box.Right, box.Bottom}) PutU32(r, uint32_t(v));
    PutU32(r, offDx);
    for (char16_t c : text) PutU16(r, uint16_t(c));
    while (r.size() < offDx) r.push_back(0);
    for (int a : advances) PutU32(r, uint32_t(a));
    return r;
}

namespace {

// A context that is not recording and maps logical units to device pixels by a whole-pixel shift
// alone (a viewport or window origin) draws glyph images; offset receives the shift.
bool IsPlainContext(const DC& d, TPoint& offset) {
    if (d.recorder) return false;
    Matrix m = DeviceMatrix(d);
    if (m.m11 != 1 || m.m12 != 0 || m.m21 != 0 || m.m22 != 1 || m.dx != std::floor(m.dx) || m.dy != std::floor(m.dy) ||
        std::fabs(m.dx) > (1 << 29) || std::fabs(m.dy) > (1 << 29))
        return false;
    offset = TPoint{int(m.dx), int(m.dy)};
    return true;
}

// Blends a colour over a pixel with a coverage of 0 to 255.
void BlendPixel(Bitmap& b, ColorEncoder& encode, int x, int y, COLORREF color, uint8_t coverage) {
    if (coverage == 0) return;
    if (coverage == 255) {
        SetRaw(b, x, y, encode(color));
        return;
    }
    COLORREF under = RawToColor(b, GetRaw(b, x, y));
    auto mix = [&](int shift) {
        uint32_t c = (color >> shift) & 0xFF, u = (under >> shift) & 0xFF;
        return (c * coverage + u * (255u - coverage) + 127) / 255;
    };
    SetRaw(b, x, y, encode(COLORREF(mix(0) | (mix(8) << 8) | (mix(16) << 16))));
}

// Blends a colour over pixels [from, to) of row y, each with its coverage; coverage starts at
// pixel origin.
void BlendRun(Bitmap& b, ColorEncoder& encode, int y, int from, int to, const uint8_t* coverage, int origin,
              COLORREF color) {
    const int bytes = DirectRGBBytes(b);
    if (!bytes) {
        for (int x = from; x < to; ++x) BlendPixel(b, encode, x, y, color, coverage[x - origin]);
        return;
    }
    // Blue, green and red bytes are mixed where they lie (a 32-bit pixel's fourth byte is 0, as
    // its encoded colour has it).
    const uint32_t blue = GetBValue(color), green = GetGValue(color), red = GetRValue(color);
    uint8_t* pixel = b.Row(y) + size_t(from) * size_t(bytes);
    for (int x = from; x < to; ++x, pixel += bytes) {
        const uint32_t cover = coverage[x - origin];
        if (cover == 0) continue;
        const uint32_t rest = 255u - cover;
        pixel[0] = uint8_t((blue * cover + uint32_t(pixel[0]) * rest + 127) / 255);
        pixel[1] = uint8_t((green * cover + uint32_t(pixel[1]) * rest + 127) / 255);
        pixel[2] = uint8_t((red * cover + uint32_t(pixel[2]) * rest + 127) / 255);
        if (bytes == 4) pixel[3] = 0;
    }
}

// Blends a glyph image with its top-left corner at (gx, gy) in the text colour: the glyph's
// columns inside the bitmap and the clip rectangle (optional), then per row the parts of them that
// the context's clip (disjoint rectangles) lets through.
void BlendGlyph(DC& d, ColorEncoder& encode, const TGlyphImage& glyph, int gx, int gy, const TRect* clip) {
    Bitmap& b = *d.bitmap;
    int from = std::max(gx, 0), to = std::min(gx + glyph.Width, b.width);
    if (clip) {
        from = std::max(from, int(clip->Left));
        to = std::min(to, int(clip->Right));
    }
    if (from >= to) return;
    for (int row = 0; row < glyph.Height; ++row) {
        const int py = gy + row;
        if (py < 0 || py >= b.height || (clip && (py < clip->Top || py >= clip->Bottom))) continue;
        const uint8_t* coverage = glyph.Coverage.data() + size_t(row) * size_t(glyph.Width);
        if (!d.clip) {
            BlendRun(b, encode, py, from, to, coverage, gx, d.textColor);
            continue;
        }
        if (py < d.clip->bounds.Top || py >= d.clip->bounds.Bottom) continue;
        for (const TRect& r : d.clip->rects)
            if (py >= r.Top && py < r.Bottom)
                BlendRun(b, encode, py, std::max(from, int(r.Left)), std::min(to, int(r.Right)), coverage, gx, d.textColor);
    }
}

// Fills a device box with a colour where the clip rectangle (optional) and the context allow.
void FillClipped(DC& d, TRect box, const TRect* clip, COLORREF color) {
    Bitmap& b = *d.bitmap;
    if (clip) box = TRect{std::max(box.Left, clip->Left), std::max(box.Top, clip->Top),
                          std::min(box.Right, clip->Right), std::min(box.Bottom, clip->Bottom)};
    box = TRect{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, b.width), std::min(box.Bottom, b.height)};
    if (box.IsEmpty()) return;
    ColorEncoder encode(b);
    uint32_t raw = encode(color);
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            if (ClipAllows(d, x, y)) SetRaw(b, x, y, raw);
}

// Where a string goes: its left edge and top in logical units, and what the current position
// becomes.
struct Placement {
    int left = 0;
    int top = 0;
    int nextX = 0;
};

Placement Place(const DC& d, int x, int y, int total, const TEXTMETRICA& metrics) {
    TPoint reference = (d.textAlign & TA_UPDATECP) ? d.position : TPoint{x, y};
    uint32_t horizontal = d.textAlign & TA_CENTER, vertical = d.textAlign & TA_BASELINE;
    Placement p;
    p.left = reference.X - (horizontal == TA_CENTER ? total / 2 : horizontal == TA_RIGHT ? total : 0);
    p.top = reference.Y - (vertical == TA_BASELINE ? metrics.tmAscent : vertical == TA_BOTTOM ? metrics.tmHeight : 0);
    p.nextX = horizontal == TA_RIGHT ? p.left : horizontal == TA_CENTER ? reference.X : p.left + total;
    return p;
}

// The characters and advances of a right-to-left line in visual order.
void VisualRun(std::u16string_view text, const std::vector<int>& advances, std::u16string& visual,
               std::vector<int>& visualAdvances) {
    std::vector<size_t> order = VisualOrder(text, true);
    for (size_t i = 0; i < order.size(); ++i) {
        visual[i] = text[order[i]];
        visualAdvances[i] = advances[order[i]];
    }
    // Surrogate pairs come out reversed: put them back in order.
    for (size_t i = 0; i + 1 < visual.size(); ++i)
        if (visual[i] >= 0xDC00 && visual[i] < 0xE000 && visual[i + 1] >= 0xD800 && visual[i + 1] < 0xDC00) {
            std::swap(visual[i], visual[i + 1]);
            std::swap(visualAdvances[i], visualAdvances[i + 1]);
            ++i;
        }
}

// The frame of a rotated line in device pixels: the start of its baseline, the baseline's
// direction and the direction that points down from it.
struct RotatedFrame {
    DPoint origin;
    DPoint along;
    DPoint down;
};

// Fills the pixels whose centres lie in a box of the rotated frame (from a0 to a1 along the
// baseline, from d0 to d1 below it), within the clip rectangle (optional) and the context.
void FillRotated(DC& d, const RotatedFrame& f, double a0, double a1, double d0, double d1, const TRect* clip,
                 COLORREF color) {
    Bitmap& b = *d.bitmap;
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (double a : {a0, a1})
        for (double v : {d0, d1}) {
            const double x = f.origin.x + a * f.along.x + v * f.down.x, y = f.origin.y + a * f.along.y + v * f.down.y;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    TRect box{int(std::clamp(std::floor(minX), -1.0, double(b.width))), int(std::clamp(std::floor(minY), -1.0, double(b.height))),
              int(std::clamp(std::ceil(maxX) + 1, 0.0, double(b.width))), int(std::clamp(std::ceil(maxY) + 1, 0.0, double(b.height)))};
    if (clip) box = TRect{std::max(box.Left, clip->Left), std::max(box.Top, clip->Top),
                          std::min(box.Right, clip->Right), std::min(box.Bottom, clip->Bottom)};
    box = TRect{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, b.width), std::min(box.Bottom, b.height)};
    if (box.IsEmpty()) return;
    ColorEncoder encode(b);
    const uint32_t raw = encode(color);
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x) {
            const double px = x + 0.5 - f.origin.x, py = y + 0.5 - f.origin.y;
            const double a = px * f.along.x + py * f.along.y, v = px * f.down.x + py * f.down.y;
            if (a >= a0 && a < a1 && v >= d0 && v < d1 && ClipAllows(d, x, y)) SetRaw(b, x, y, raw);
        }
}

// Draws a line of a font with an escapement: each glyph turned by it and placed along the turned
// baseline from the reference point, the alignment taken in the turned frame. The opaque
// rectangle stays as given; the cells' background and the lines follow the baseline.
bool DrawPlainRotated(DC& d, TPoint offset, int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                      const std::vector<int>& advances, const DeviceFont& font, const TEXTMETRICA& metrics,
                      int32_t escapement) {
    const double angle = escapement * 3.14159265358979323846 / 1800.0;
    const DPoint along{std::cos(angle), -std::sin(angle)}, down{std::sin(angle), std::cos(angle)};
    int64_t sum = 0;
    for (int a : advances) sum += a;
    const double total = double(std::clamp<int64_t>(sum, -(1 << 29), 1 << 29));
    const TPoint reference = (d.textAlign & TA_UPDATECP) ? d.position : TPoint{x, y};
    const uint32_t horizontal = d.textAlign & TA_CENTER, vertical = d.textAlign & TA_BASELINE;
    const double shift = horizontal == TA_CENTER ? -total / 2 : horizontal == TA_RIGHT ? -total : 0;
    const double drop = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? -metrics.tmDescent : metrics.tmAscent;
    if (d.textAlign & TA_UPDATECP) {
        const double advance = horizontal == TA_RIGHT ? -total : horizontal == TA_CENTER ? 0 : total;
        d.position = TPoint{int(std::lround(reference.X + advance * along.x)), int(std::lround(reference.Y + advance * along.y))};
    }
    if (!d.bitmap) return true;
    RotatedFrame frame{DPoint{reference.X + offset.X + shift * along.x + drop * down.x,
                              reference.Y + offset.Y + shift * along.y + drop * down.y},
                       along, down};
    TRect deviceRect;
    const TRect* clip = nullptr;
    if (rect) {
        deviceRect = TRect{rect->Left + offset.X, rect->Top + offset.Y, rect->Right + offset.X, rect->Bottom + offset.Y};
        if (options & ETO_OPAQUE) FillClipped(d, deviceRect, nullptr, d.bkColor);
        if (options & ETO_CLIPPED) clip = &deviceRect;
    }
    if (d.bkMode == OPAQUE) FillRotated(d, frame, 0, total, -metrics.tmAscent, metrics.tmDescent, clip, d.bkColor);
    if (text.empty()) return true;

    Bitmap& b = *d.bitmap;
    ColorEncoder encode(b);
    const bool antiAliased = font.log().lfQuality != NONANTIALIASED_QUALITY && b.bpp > 8;
    std::u16string visual(text);
    std::vector<int> visualAdvances(advances);
    if (options & ETO_RTLREADING) VisualRun(text, advances, visual, visualAdvances);
    std::vector<double> pen(text.size());
    double distance = 0;
    for (size_t i = 0; i < visual.size(); ++i) {
        pen[i] = distance;
        distance += visualAdvances[i];
    }
    TGlyphImage glyph;
    for (const CodePoint& c : CodePoints(visual)) {
        if (c.code < 0x20 || !RenderGlyphRotated(font.get(), c.code, antiAliased, escapement, glyph)) continue;
        const double penX = frame.origin.x + pen[c.index] * along.x, penY = frame.origin.y + pen[c.index] * along.y;
        if (std::fabs(penX) > (1 << 29) || std::fabs(penY) > (1 << 29)) continue;
        const int gx = int(std::lround(penX)) + glyph.Left, gy = int(std::lround(penY)) - glyph.Top;
        if (gx >= b.width || gy >= b.height || gx + glyph.Width <= 0 || gy + glyph.Height <= 0) continue;
        BlendGlyph(d, encode, glyph, gx, gy, clip);
    }
    TDecorationMetrics lines;
    if ((font.log().lfUnderline || font.log().lfStrikeOut) && GetDecorationMetrics(font.get(), lines)) {
        if (font.log().lfUnderline)
            FillRotated(d, frame, 0, total, lines.UnderlineOffset, lines.UnderlineOffset + lines.UnderlineThickness, clip,
                        d.textColor);
        if (font.log().lfStrikeOut)
            FillRotated(d, frame, 0, total, -lines.StrikeOutOffset, -lines.StrikeOutOffset + lines.StrikeOutThickness,
                        clip, d.textColor);
    }
    return true;
}

// Draws on a plain context: glyphs rendered by FreeType and blended in the text colour.
bool DrawPlain(DC& d, TPoint offset, int x, int y, uint32_t options, const TRect* logicalRect,
               std::u16string_view text, std::vector<int> advances) {
    DeviceFont font(d, 1.0, DefaultGuiLogFont());
    TEXTMETRICA metrics;
    if (!font.get() || !GetTextMetrics(font.get(), metrics)) return false;
    // Far-away reference points cannot overflow the sums below.
    x = std::clamp(x, -(1 << 29), 1 << 29);
    y = std::clamp(y, -(1 << 29), 1 << 29);
    if (const int32_t escapement = font.log().lfEscapement % 3600; escapement != 0)
        return DrawPlainRotated(d, offset, x, y, options, logicalRect, text, advances, font, metrics, escapement);
    int64_t sum = 0;
    for (int a : advances) sum += a;
    const int total = int(std::clamp<int64_t>(sum, -(1 << 29), 1 << 29));
    Placement at = Place(d, x, y, total, metrics);
    if (d.textAlign & TA_UPDATECP) d.position.X = at.nextX;
    if (!d.bitmap) return true;
    at.left += offset.X;
    at.top += offset.Y;
    TRect deviceRect;
    const TRect* rect = nullptr;
    if (logicalRect) {
        deviceRect = TRect{logicalRect->Left + offset.X, logicalRect->Top + offset.Y, logicalRect->Right + offset.X,
                           logicalRect->Bottom + offset.Y};
        rect = &deviceRect;
    }
    const TRect* clip = (options & ETO_CLIPPED) && rect ? rect : nullptr;
    if ((options & ETO_OPAQUE) && rect) FillClipped(d, *rect, nullptr, d.bkColor);
    if (d.bkMode == OPAQUE)
        FillClipped(d, TRect{at.left, at.top, at.left + total, at.top + metrics.tmHeight}, clip, d.bkColor);
    if (text.empty()) return true;

    Bitmap& b = *d.bitmap;
    ColorEncoder encode(b);
    const bool antiAliased = font.log().lfQuality != NONANTIALIASED_QUALITY && b.bpp > 8;
    const int baseline = at.top + metrics.tmAscent;
    // Positions in logical order, then the glyphs drawn in visual order.
    std::vector<int> penX(text.size());
    std::u16string visual(text);
    std::vector<int> visualAdvances(advances);
    if (options & ETO_RTLREADING) VisualRun(text, advances, visual, visualAdvances);
    int64_t pen = at.left;
    for (size_t i = 0; i < visual.size(); ++i) {
        penX[i] = int(std::clamp<int64_t>(pen, -(1 << 29), 1 << 29));
        pen += visualAdvances[i];
    }
    TGlyphImage glyph;
    for (const CodePoint& c : CodePoints(visual)) {
        if (c.code < 0x20 || !RenderGlyph(font.get(), c.code, antiAliased, glyph)) continue;
        const int gx = penX[c.index] + glyph.Left, gy = baseline - glyph.Top;
        if (gx >= b.width || gy >= b.height || gx + glyph.Width <= 0 || gy + glyph.Height <= 0) continue;
        BlendGlyph(d, encode, glyph, gx, gy, clip);
    }
    TDecorationMetrics lines;
    if ((font.log().lfUnderline || font.log().lfStrikeOut) && GetDecorationMetrics(font.get(), lines)) {
        if (font.log().lfUnderline)
            FillClipped(d, TRect{at.left, baseline + lines.UnderlineOffset, at.left + total,
                                 baseline + lines.UnderlineOffset + lines.UnderlineThickness}, clip, d.textColor);
        if (font.log().lfStrikeOut)
            FillClipped(d, TRect{at.left, baseline - lines.StrikeOutOffset, at.left + total,
                                 baseline - lines.StrikeOutOffset + lines.StrikeOutThickness}, clip, d.textColor);
    }
    return true;
}

// The default font of contexts as a logical font, made once and never deleted: a recording
// selects it before text drawn without a font, so that the text plays back in the font it was
// measured with.
LogicalFont& DefaultLogicalFont() {
    static LogicalFont* font = [] {
        auto f = std::make_unique<LogicalFont>();
        f->stock = true;
        f->logFont = WideLogFont(DefaultGuiLogFont());
        return Register(std::move(f));
    }();
    return *font;
}

// Device bounds (inclusive) of text placed on a mapped or recording context.
TRect DeviceTextBounds(const DC& d, const Placement& at, int total, int height) {
    Matrix m = DeviceMatrix(d);
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (TPoint p : {TPoint{at.left, at.top}, TPoint{at.left + total, at.top}, TPoint{at.left, at.top + height},
                     TPoint{at.left + total, at.top + height}}) {
        TPoint q = RoundPoint(Apply(m, p.X, p.Y));
        r = TRect{std::min(r.Left, q.X), std::min(r.Top, q.Y), std::max(r.Right, q.X), std::max(r.Bottom, q.Y)};
    }
    r.Right = std::max(r.Left, r.Right - 1);
    r.Bottom = std::max(r.Top, r.Bottom - 1);
    return r;
}

// Device bounds (inclusive) of the cell of a line turned by an escapement on a mapped or
// recording context, the alignment taken in the turned frame.
TRect DeviceRotatedTextBounds(const DC& d, TPoint reference, int total, const TEXTMETRICA& metrics, int32_t escapement) {
    const double angle = escapement * 3.14159265358979323846 / 1800.0;
    const DPoint along{std::cos(angle), -std::sin(angle)}, down{std::sin(angle), std::cos(angle)};
    const uint32_t horizontal = d.textAlign & TA_CENTER, vertical = d.textAlign & TA_BASELINE;
    const double shift = horizontal == TA_CENTER ? -total / 2.0 : horizontal == TA_RIGHT ? -double(total) : 0;
    const double drop = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? -metrics.tmDescent : metrics.tmAscent;
    Matrix m = DeviceMatrix(d);
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (double a : {shift, shift + total})
        for (double v : {drop - metrics.tmAscent, drop + metrics.tmDescent}) {
            TPoint q = RoundPoint(Apply(m, reference.X + a * along.x + v * down.x, reference.Y + a * along.y + v * down.y));
            r = TRect{std::min(r.Left, q.X), std::min(r.Top, q.Y), std::max(r.Right, q.X), std::max(r.Bottom, q.Y)};
        }
    r.Right = std::max(r.Left, r.Right - 1);
    r.Bottom = std::max(r.Top, r.Bottom - 1);
    return r;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

LOGFONTA DefaultGuiLogFont() {
    LOGFONTA lf;
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    SetFaceName(lf, "MS Sans Serif");
    return lf;
}

HFONT SelectObject(HDC dc, HFONT font) {
    DC* d = Get(dc);
    if (!d) return nullptr;
    LogicalFont* logical = nullptr;
    if (font && !(logical = LogicalFontOf(font))) return nullptr;
    HFONT previous = OwnerFont(d->font);
    if (d->font) --d->font->selections;
    d->font = logical;
    if (logical) {
        ++logical->selections;
        if (d->recorder) RecordSelect(*d, *logical);
    }
    return previous;
}

HFONT GetCurrentFont(HDC dc) {
    DC* d = Get(dc);
    return d ? OwnerFont(d->font) : nullptr;
}

bool ExtTextOut(HDC dc, int x, int y, uint32_t options, const TRect* rect, std::u16string_view text, const int* dx) {
    DC* d = Get(dc);
    if (!d || text.size() > (1u << 20)) return false;
    TPoint offset;
    if (IsPlainContext(*d, offset)) {
        std::vector<int> advances;
        if (dx) advances.assign(dx, dx + text.size());
        else {
            DeviceFont font(*d, 1.0, DefaultGuiLogFont());
            if (!font.get()) return false;
            advances = CharAdvances(font.get(), text);
        }
        return DrawPlain(*d, offset, x, y, options, rect, text, std::move(advances));
    }
    // Mapped and recording contexts: lay the text out at its logical size, then hand an
    // EXTTEXTOUTW record to the playback (which maps it) or to the recording.
    DeviceFont font(*d, 1.0, DefaultGuiLogFont());
    TEXTMETRICA metrics;
    if (!font.get() || !GetTextMetrics(font.get(), metrics)) return false;
    std::vector<int> advances = dx ? std::vector<int>(dx, dx + text.size()) : CharAdvances(font.get(), text);
    int64_t total = 0;
    for (int a : advances) total += a;
    Placement at = Place(*d, x, y, int(std::clamp<int64_t>(total, -(1 << 29), 1 << 29)), metrics);
    const int32_t escapement = font.log().lfEscapement % 3600;
    TRect bounds = escapement == 0
                       ? DeviceTextBounds(*d, at, int(total), metrics.tmHeight)
                       : DeviceRotatedTextBounds(*d, (d->textAlign & TA_UPDATECP) ? d->position : TPoint{x, y},
                                                 int(std::clamp<int64_t>(total, -(1 << 29), 1 << 29)), metrics, escapement);
    if (options & ETO_OPAQUE && rect) {
        TRect opaque = DeviceTextBounds(*d, Placement{rect->Left, rect->Top, 0}, rect->Width(), rect->Height());
        bounds = TRect{std::min(bounds.Left, opaque.Left), std::min(bounds.Top, opaque.Top),
                       std::max(bounds.Right, opaque.Right), std::max(bounds.Bottom, opaque.Bottom)};
    }
    std::vector<uint8_t> record = TextRecord(x, y, options, rect, text, advances, bounds);
    if (d->recorder) {
        if (!d->font) RecordSelect(*d, DefaultLogicalFont());
        RecordRaw(*d, record, bounds);
        if ((d->textAlign & TA_UPDATECP) && escapement == 0) d->position.X = at.nextX;
        else if (d->textAlign & TA_UPDATECP) {
            // The current position moves along the turned baseline, as on a plain context.
            const uint32_t horizontal = d->textAlign & TA_CENTER;
            const double advance = horizontal == TA_RIGHT ? -double(total) : horizontal == TA_CENTER ? 0 : double(total);
            const double angle = escapement * 3.14159265358979323846 / 1800.0;
            d->position = RoundPoint(DPoint{d->position.X + advance * std::cos(angle), d->position.Y - advance * std::sin(angle)});
        }
        return true;
    }
    return PlayTextOut(*d, record.data(), uint32_t(record.size()), true);
}

bool ExtTextOut(HDC dc, int x, int y, uint32_t options, const TRect* rect, std::string_view text, const int* dx) {
    WideString wide = UTF8Decode(text);
    // Advances given for the bytes cannot follow the UTF-16 units; they are used only when the
    // text is plain ASCII.
    if (dx && wide.size() != text.size()) dx = nullptr;
    return ExtTextOut(dc, x, y, options, rect, std::u16string_view(wide), dx);
}

bool TextOut(HDC dc, int x, int y, std::u16string_view text) { return ExtTextOut(dc, x, y, 0, nullptr, text); }
bool TextOut(HDC dc, int x, int y, std::string_view text) { return ExtTextOut(dc, x, y, 0, nullptr, text); }

bool GetTextExtentPoint32(HDC dc, std::u16string_view text, TSize& size) {
    DC* d = Get(dc);
    if (!d) return false;
    DeviceFont font(*d, 1.0, DefaultGuiLogFont());
    return font.get() && GetTextExtentPoint32(font.get(), text, size);
}

bool GetTextExtentPoint32(HDC dc, std::string_view text, TSize& size) {
    return GetTextExtentPoint32(dc, std::u16string_view(UTF8Decode(text)), size);
}

bool GetTextMetrics(HDC dc, TEXTMETRICA& metrics) {
    DC* d = Get(dc);
    if (!d) return false;
    DeviceFont font(*d, 1.0, DefaultGuiLogFont());
    if (!font.get() || !GetTextMetrics(font.get(), metrics)) return false;
    metrics.tmCharSet = font.log().lfCharSet;
    return true;
}
