// Text records of a metafile: the glyph outlines of the nearest installed font (Fonts.h), filled in
// the text colour without anti-aliasing, at the reference point and alignment the record and the
// context give, with the record's character advances when it has them.
#include <algorithm>
#include <cmath>

#include "graphics/Fonts.h"
#include "graphics/GDIMetafileInternal.h"
#include "graphics/GDITextInternal.h"
#include "graphics/Regions.h"
#include "rtl/SysUtils.h"

namespace gdi {

namespace {

constexpr uint32_t kOpaque = 0x0002;     // ETO_OPAQUE: fill the record's rectangle first
constexpr uint32_t kUpdateCP = 0x0001;   // TA_UPDATECP
constexpr uint32_t kRight = 0x0002, kCenter = 0x0006, kBottom = 0x0008, kBaseline = 0x0018;

// Without a font of its own a metafile draws at 16 pixels in the default face.
LOGFONTA PlaybackFallback() {
    LOGFONTA lf;
    lf.lfHeight = -16;
    return lf;
}

double ToDouble(FIXED f) { return FixedToLong(f) / 65536.0; }

// A glyph's outline (GGO_NATIVE: contours of lines, quadratic and cubic splines, y up) as device
// figures with the origin at (x, y), turned counter-clockwise by the angle whose cosine and sine
// are given.
void GlyphFigures(HFONT font, uint32_t code, double x, double y, double cosine, double sine,
                  std::vector<Figure>& figures) {
    uint32_t size = GetGlyphOutline(font, code, GGO_NATIVE, nullptr, 0, nullptr, nullptr);
    if (size == 0 || size == GDI_ERROR || size > (1u << 24)) return;
    std::vector<uint8_t> buffer(size);
    if (GetGlyphOutline(font, code, GGO_NATIVE, nullptr, size, buffer.data(), nullptr) != size) return;
    auto point = [&](const uint8_t* p) {
        FIXED fx{ReadU16(p), ReadI16(p + 2)}, fy{ReadU16(p + 4), ReadI16(p + 6)};
        const double gx = ToDouble(fx), gy = ToDouble(fy);
        if (sine == 0 && cosine == 1) return DPoint{x + gx, y - gy};
        return DPoint{x + gx * cosine - gy * sine, y - (gx * sine + gy * cosine)};
    };
    auto add = [](std::vector<DPoint>& out, DPoint p) { out.push_back(p); };
    for (size_t at = 0; at + 16 <= size;) {
        uint32_t cb = ReadU32(buffer.data() + at);
        if (cb < 16 || cb > size - at) break;
        std::vector<DPoint> contour{point(buffer.data() + at + 8)};
        for (size_t c = at + 16; c + 4 <= at + cb;) {
            uint16_t type = ReadU16(buffer.data() + c), count = ReadU16(buffer.data() + c + 2);
            if (c + 4 + size_t(count) * 8 > at + cb) break;
            std::vector<DPoint> pts;
            for (uint16_t i = 0; i < count; ++i) pts.push_back(point(buffer.data() + c + 4 + size_t(i) * 8));
            c += 4 + size_t(count) * 8;
            if (type == TT_PRIM_QSPLINE) {
                // Off-curve controls with on-curve points halfway between them; the last is on-curve.
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    DPoint start = contour.back(), control = pts[i];
                    DPoint end = i + 2 < pts.size() ? DPoint{(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2}
                                                    : pts[i + 1];
                    for (int s = 1; s <= 4; ++s) {
                        double t = s / 4.0, u = 1 - t;
                        add(contour, DPoint{u * u * start.x + 2 * u * t * control.x + t * t * end.x,
                                            u * u * start.y + 2 * u * t * control.y + t * t * end.y});
                    }
                }
            } else if (type == TT_PRIM_CSPLINE) {
                for (size_t i = 0; i + 2 < pts.size(); i += 3) {
                    DPoint a = contour.back(), b = pts[i], c2 = pts[i + 1], d = pts[i + 2];
                    for (int s = 1; s <= 6; ++s) {
                        double t = s / 6.0, u = 1 - t;
                        add(contour, DPoint{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c2.x + t * t * t * d.x,
                                            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c2.y + t * t * t * d.y});
                    }
                }
            } else {
                for (const DPoint& p : pts) add(contour, p);
            }
        }
        Figure figure;
        for (const DPoint& p : contour) figure.push_back(RoundPoint(p));
        figures.push_back(std::move(figure));
        at += cb;
    }
}

// Fills glyph figures in the text colour.
void FillGlyphFigures(DC& d, const std::vector<Figure>& figures) {
    if (figures.empty()) return;
    Brush brush;
    brush.color = d.textColor;
    // The glyphs' contours wind one way round their ink.
    Brush* saved = d.brush;
    int savedMode = d.polyFillMode;
    d.brush = &brush;
    d.polyFillMode = WINDING;
    Pen* savedPen = d.pen;
    d.pen = nullptr;
    RenderFigures(d, figures, true, true, 1);
    d.pen = savedPen;
    d.brush = saved;
    d.polyFillMode = savedMode;
}

// Plays a text record whose font has an escapement: glyph outlines turned by it and placed along
// the turned baseline from the device reference point; the cells' background follows the baseline.
bool PlayRotated(DC& d, DPoint origin, double total, std::u16string_view text, const std::vector<double>& advances,
                 HFONT font, const TEXTMETRICA& metrics, int32_t escapement) {
    const double angle = escapement * 3.14159265358979323846 / 1800.0;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const DPoint along{cosine, -sine}, down{sine, cosine};
    uint32_t horizontal = d.textAlign & kCenter, vertical = d.textAlign & kBaseline;
    const double shift = horizontal == kCenter ? -total / 2 : horizontal == kRight ? -total : 0;
    const double drop = vertical == kBaseline ? 0 : vertical == kBottom ? -metrics.tmDescent : metrics.tmAscent;
    const DPoint start{origin.x + shift * along.x + drop * down.x, origin.y + shift * along.y + drop * down.y};
    auto at = [&](double a, double v) {
        return RoundPoint(DPoint{start.x + a * along.x + v * down.x, start.y + a * along.y + v * down.y});
    };
    if (d.bkMode == OPAQUE) {
        Brush background;
        background.color = d.bkColor;
        Brush* saved = d.brush;
        Pen* savedPen = d.pen;
        d.brush = &background;
        d.pen = nullptr;
        std::vector<Figure> cell{Figure{at(0, -metrics.tmAscent), at(total, -metrics.tmAscent),
                                        at(total, metrics.tmDescent), at(0, metrics.tmDescent)}};
        RenderFigures(d, cell, true, true, 1);
        d.brush = saved;
        d.pen = savedPen;
    }
    std::vector<Figure> figures;
    double pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const double x = start.x + pen * along.x, y = start.y + pen * along.y;
        if (std::fabs(x) < d.bitmap->width + 4096.0 && std::fabs(y) < d.bitmap->height + 4096.0)
            GlyphFigures(font, text[i], x, y, cosine, sine, figures);
        pen += advances[i];
    }
    FillGlyphFigures(d, figures);
    if (d.textAlign & kUpdateCP) {
        const double advance = horizontal == kRight ? -total : horizontal == kCenter ? 0 : total;
        TPoint end = RoundPoint(DPoint{origin.x + advance * along.x, origin.y + advance * along.y});
        DPtoLP(&d, &end, 1);
        d.position = end;
    }
    return true;
}

}  // namespace

bool PlayTextOut(DC& d, const uint8_t* record, uint32_t size, bool wide) {
    // Bounds, graphics mode, scales, then the text: reference point, character count, string
    // offset, options, rectangle, offset of the advances.
    if (size < 76) return false;
    int32_t refX = ReadI32(record + 36), refY = ReadI32(record + 40);
    uint32_t count = ReadU32(record + 44), offString = ReadU32(record + 48), options = ReadU32(record + 52);
    uint32_t offDx = ReadU32(record + 72);
    uint32_t charSize = wide ? 2 : 1;
    if (count > (1u << 20) || uint64_t(offString) + uint64_t(count) * charSize > size) return false;
    bool hasDx = offDx != 0 && count != 0;
    if (hasDx && uint64_t(offDx) + uint64_t(count) * 4 > size) return false;
    HDC dc = &d;
    if (options & kOpaque) {
        HBRUSH brush = CreateSolidBrush(d.bkColor);
        FillRect(dc, TRect{ReadI32(record + 56), ReadI32(record + 60), ReadI32(record + 64), ReadI32(record + 68)}, brush);
        DeleteObject(brush);
    }
    if (count == 0 || !d.bitmap) return true;
    // ETO_CLIPPED: the record's rectangle limits the text too, for this record only.
    struct ClipScope {
        DC& d;
        std::shared_ptr<const RegionData> saved;
        ~ClipScope() { d.clip = saved; }
    } clipScope{d, d.clip};
    if (options & 0x0004)
        IntersectClipRect(dc, ReadI32(record + 56), ReadI32(record + 60), ReadI32(record + 64), ReadI32(record + 68));
    Matrix m = DeviceMatrix(d);
    double scaleX = std::hypot(m.m11, m.m12), scaleY = std::hypot(m.m21, m.m22);
    DeviceFont font(d, scaleY, PlaybackFallback());
    TEXTMETRICA metrics;
    if (!font.get() || !GetTextMetrics(font.get(), metrics)) return false;

    std::u16string text;
    for (uint32_t i = 0; i < count; ++i)
        text.push_back(wide ? char16_t(ReadU16(record + offString + 2 * i)) : char16_t(record[offString + i]));
    // Advances in device pixels: the record's, else the font's.
    std::vector<double> advances;
    double total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        double advance;
        if (hasDx) {
            advance = ReadI32(record + offDx + 4 * i) * scaleX;
        } else {
            ABC abc;
            advance = GetCharABCWidths(font.get(), text[i], text[i], &abc) ? abc.abcA + double(abc.abcB) + abc.abcC : 0;
        }
        advances.push_back(advance);
        total += advance;
    }
    TPoint reference = (d.textAlign & kUpdateCP) ? d.position : TPoint{refX, refY};
    DPoint origin = Apply(m, reference.X, reference.Y);
    uint32_t horizontal = d.textAlign & kCenter, vertical = d.textAlign & kBaseline;
    double x = origin.x - (horizontal == kCenter ? total / 2 : horizontal == kRight ? total : 0);
    double baseline = origin.y + (vertical == kBaseline ? 0 : vertical == kBottom ? -metrics.tmDescent : metrics.tmAscent);

    // A font with an escapement runs along its turned baseline (the alignment taken in that frame).
    const int32_t escapement = font.log().lfEscapement % 3600;
    if (escapement != 0)
        return PlayRotated(d, origin, total, text, advances, font.get(), metrics, escapement);
    ColorEncoder encode(*d.bitmap);
    if (d.bkMode == OPAQUE) {
        // The character cells' background.
        uint32_t background = encode(d.bkColor);
        FillBox(*d.bitmap, int32_t(std::lround(x)), int32_t(std::lround(baseline - metrics.tmAscent)),
                int32_t(std::lround(x + total)), int32_t(std::lround(baseline + metrics.tmDescent)), background);
    }
    std::vector<Figure> figures;
    double penX = x;
    for (uint32_t i = 0; i < count; ++i) {
        if (penX > -4096 && penX < d.bitmap->width + 4096) GlyphFigures(font.get(), text[i], penX, baseline, 1, 0, figures);
        penX += advances[i];
    }
    FillGlyphFigures(d, figures);
    if (d.textAlign & kUpdateCP) {
        TPoint end = RoundPoint(DPoint{x + total, origin.y});
        DPtoLP(dc, &end, 1);
        d.position = end;
    }
    return true;
}

}  // namespace gdi
