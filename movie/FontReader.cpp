/*
 * Builds GDI fonts for a TFlashFont and reads the font's metrics and each glyph's outline and
 * advance from them, in an em of 1024 units. FontLogFont picks the LOGFONT, either the font's own
 * record or one built by GetLogFont. ReadMetrics opens a temporary font from that LOGFONT.
 * GlyphOutline turns the native buffer from GetGlyphOutline into move, line and curve calls on
 * TFlashEdges, and ReadGlyph pairs that outline with the ABC advance.
 */
#include "movie/FontReader.h"

#include <cmath>
#include <vector>

#include "movie/FlashObjectsEdges.h"
#include "movie/FlashObjectsFonts.h"
#include "rtl/SysUtils.h"

void GetLogFont(const TFlashFont& Font, LOGFONTA& LogFont) {
    // Fields the enumeration does not supply start at zero; the charset set next is overwritten
    // when an installed font of that name is found.
    LogFont = LOGFONTA{};
    LogFont.lfCharSet = Font.GetCharSet();
    bool Found = false;
    // Returning false ends the enumeration after the first match, so only that font's record is
    // taken.
    EnumFonts(Font.Name, [&](const LOGFONTA& Enumerated) {
        LogFont = Enumerated;
        Found = true;
        return false;
    });
    if (!Found) SetFaceName(LogFont, Font.Name);
    // A negative height asks GDI for a character (em) height rather than a cell height, so metrics
    // and outlines come out in a 1024-unit em.
    LogFont.lfHeight = -1024;
    LogFont.lfWidth = LogFont.lfEscapement = LogFont.lfOrientation = 0;
    LogFont.lfWeight = Font.Bold ? FW_BOLD : FW_NORMAL;
    LogFont.lfItalic = Font.Italic ? 1 : 0;
    LogFont.lfUnderline = LogFont.lfStrikeOut = 0;
    LogFont.lfQuality = Font.IsAntialiased() ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
}

// A stored record counts only when it has a non-empty face name; otherwise one is built from the
// font's name and style on each call.
LOGFONTA FontLogFont(const TFlashFont& Font) {
    if (!GetFaceName(Font.GetLogFontRecord()).empty()) return Font.GetLogFontRecord();
    LOGFONTA LogFont;
    GetLogFont(Font, LogFont);
    return LogFont;
}

void ReadMetrics(TFlashFont& Font) {
    TFontHandle Handle(FontLogFont(Font));
    TEXTMETRICA Metrics;
    // With no font or no metrics, ascent, descent and leading keep their old values; TFontHandle
    // frees the font on every return.
    if (!Handle.Get() || !GetTextMetrics(Handle.Get(), Metrics)) return;
    Font.Ascent = int16_t(Metrics.tmAscent);
    Font.Descent = int16_t(Metrics.tmDescent);
    Font.Leading = int16_t(Metrics.tmInternalLeading);
}

void ReadGlyph(HFONT DC, TFlashChar& Char) {
    // The flag is set before the outline is read, so a glyph whose outline call fails is still
    // marked loaded.
    Char.IsLoaded = true;
    GlyphOutline(DC, Char.WideCode(), Char.GetEdges());
    ABC Widths;
    // The advance is A + B + C, the whole distance the pen moves; when the call fails, Advance
    // keeps its old value.
    if (GetCharABCWidths(DC, Char.WideCode(), Char.WideCode(), &Widths))
        Char.Advance = Widths.abcA + int32_t(Widths.abcB) + Widths.abcC;
}

// The arithmetic shift floors, and the positive fraction is added back before rounding: 0xFFFEC000
// is -2 + 0.75 = -1.25 and becomes -1, and 0x00014000 (1.25) becomes 1.
int32_t FixedToInt(int32_t Value) {
    if ((Value & 0xFFFF) == 0) return Value >> 16;
    return int32_t(Round((Value >> 16) + (Value & 0xFFFF) / 65536.0));
}

namespace {

// Little-endian, as the outline buffer stores its 32-bit values.
int32_t ReadLong(const std::vector<uint8_t>& Buffer, size_t Pos) {
    uint32_t V = uint32_t(Buffer[Pos]) | uint32_t(Buffer[Pos + 1]) << 8 | uint32_t(Buffer[Pos + 2]) << 16 |
                 uint32_t(Buffer[Pos + 3]) << 24;
    return int32_t(V);
}
uint16_t ReadWord(const std::vector<uint8_t>& Buffer, size_t Pos) {
    return uint16_t(Buffer[Pos] | Buffer[Pos + 1] << 8);
}

}  // namespace

void GlyphOutline(HFONT DC, uint16_t Code, TFlashEdges& Edges) {
    // Each element's fraction word is 1: an exact identity is not used.
    const MAT2 Matrix{LongToFixed(0x10001), LongToFixed(1), LongToFixed(1), LongToFixed(0x10001)};
    GLYPHMETRICS Metrics;
    // A first call with no buffer returns the size needed; the second call fills a buffer of that
    // size and must report the same size.
    const uint32_t Size = GetGlyphOutline(DC, Code, GGO_NATIVE, &Metrics, 0, nullptr, &Matrix);
    if (Size == 0 || Size == GDI_ERROR) return;
    std::vector<uint8_t> Buffer(Size);
    if (GetGlyphOutline(DC, Code, GGO_NATIVE, &Metrics, Size, Buffer.data(), &Matrix) != Size) return;
    // Polygons: header (byte size, type, start point), then curves (type, point count, points);
    // every size is checked against the buffer before it is used.
    size_t Pos = 0;
    // A polygon header is 16 bytes, and its start point is two 16.16 values at offsets 8 and 12.
    while (Pos + 16 <= Buffer.size()) {
        const uint32_t PolygonSize = uint32_t(ReadLong(Buffer, Pos));
        // A size smaller than a header, or one past the buffer, ends the parse; polygons already
        // drawn remain.
        if (PolygonSize < 16 || PolygonSize > Buffer.size() - Pos) break;
        const size_t PolygonEnd = Pos + PolygonSize;
        Edges.MoveTo(FixedToInt(ReadLong(Buffer, Pos + 8)), FixedToInt(ReadLong(Buffer, Pos + 12)));
        size_t CurvePos = Pos + 16;
        while (CurvePos + 4 <= PolygonEnd) {
            const uint16_t Type = ReadWord(Buffer, CurvePos);
            const uint16_t Count = ReadWord(Buffer, CurvePos + 2);
            CurvePos += 4;
            // Each point is two 16.16 values, 8 bytes; a curve claiming more points than its
            // polygon holds ends that polygon.
            if (size_t(Count) * 8 > PolygonEnd - CurvePos) break;
            auto X = [&](int i) { return ReadLong(Buffer, CurvePos + size_t(i) * 8); };
            auto Y = [&](int i) { return ReadLong(Buffer, CurvePos + size_t(i) * 8 + 4); };
            if (Type == TT_PRIM_LINE) {
                for (int i = 0; i < Count; ++i) Edges.LineTo(FixedToInt(X(i)), FixedToInt(Y(i)));
            } else if (Type == TT_PRIM_QSPLINE && Count > 0) {
                // B is the pending off-curve control, and each step draws from the pen through B
                // to the on-curve point A; with controls at x 2.0 and 4.0, the implied point is at
                // x 3.0.
                int64_t BX = X(0), BY = Y(0);
                for (int i = 1; i < Count; ++i) {
                    const int64_t CX = X(i), CY = Y(i);
                    int32_t AX, AY;
                    if (i + 1 < Count) {
                        // Implied on-curve point halfway between two controls.
                        AX = FixedToInt(int32_t(std::llround((BX + CX) / 2.0)));
                        AY = FixedToInt(int32_t(std::llround((BY + CY) / 2.0)));
                    } else {
                        // The spline's last point lies on the curve itself and ends the last
                        // segment; its integer part is taken.
                        AX = int32_t(CX >> 16);
                        AY = int32_t(CY >> 16);
                    }
                    Edges.CurveTo(FixedToInt(int32_t(BX)), FixedToInt(int32_t(BY)), AX, AY);
                    BX = CX;
                    BY = CY;
                }
            } else if (Type == TT_PRIM_CSPLINE) {
                // Cubic segments (fonts with PostScript outlines) become quadratic curves.
                for (int i = 0; i + 2 < Count; i += 3) {
                    // Each group of three points follows the current pen point; a trailing group
                    // of fewer than three points is skipped.
                    Edges.MakeCubicBezier(TPoint{FixedToInt(X(i)), FixedToInt(Y(i))},
                                          TPoint{FixedToInt(X(i + 1)), FixedToInt(Y(i + 1))},
                                          TPoint{FixedToInt(X(i + 2)), FixedToInt(Y(i + 2))}, 4);
                }
            }
            // The position moves past all of a curve's points whatever its type, so unknown types
            // are passed over.
            CurvePos += size_t(Count) * 8;
        }
        // Each polygon becomes one closed contour.
        Edges.CloseShape();
        Pos = PolygonEnd;
    }
    // Applied once, after all polygons, so the glyph's y runs downward as this routine's
    // declaration states.
    Edges.MakeMirror(false, true);
}
