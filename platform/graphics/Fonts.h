// Our stand-in for the GDI font calls: enumerating installed fonts by face name, creating a font
// from a LOGFONT, its text metrics, character ABC widths, native glyph outlines (16.16 fixed
// polygons of lines, quadratic and cubic splines) and text extents. Fonts are matched through
// fontconfig and read with FreeType; outlines are scaled exactly from the font's design units, with
// no hinting, so results are the same on every machine with the same font files.
//
// A font handle stands for a font selected into a context: the calls take the handle directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Types.h"

constexpr int LF_FACESIZE = 32;

// The 60-byte LOGFONTA record.
struct LOGFONTA {
    int32_t lfHeight = 0;        // < 0: character (em) height; > 0: cell height; 0: default size
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;        // 400 normal, 700 bold
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(LOGFONTA) == 60);

constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t DEFAULT_QUALITY = 0;
constexpr uint8_t NONANTIALIASED_QUALITY = 3;
constexpr uint8_t ANTIALIASED_QUALITY = 4;
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint8_t DEFAULT_PITCH = 0;
constexpr uint8_t FIXED_PITCH = 1;
constexpr uint8_t VARIABLE_PITCH = 2;

// Copies Name (cut to 31 bytes) into the record's face name.
void SetFaceName(LOGFONTA& LogFont, std::string_view Name);
std::string GetFaceName(const LOGFONTA& LogFont);

struct TEXTMETRICA {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    uint8_t tmItalic = 0;
    uint8_t tmCharSet = 0;
};

struct ABC {
    int32_t abcA = 0;
    uint32_t abcB = 0;
    int32_t abcC = 0;
};

struct FIXED {
    uint16_t fract = 0;
    int16_t value = 0;
};
inline int32_t FixedToLong(FIXED F) { return int32_t(uint32_t(uint16_t(F.value)) << 16 | F.fract); }
inline FIXED LongToFixed(int32_t V) { return FIXED{uint16_t(uint32_t(V) & 0xFFFF), int16_t(uint32_t(V) >> 16)}; }

struct MAT2 {
    FIXED eM11, eM12, eM21, eM22;
};

struct POINTFX {
    FIXED x, y;
};

struct GLYPHMETRICS {
    uint32_t gmBlackBoxX = 0;
    uint32_t gmBlackBoxY = 0;
    TPoint gmptGlyphOrigin;
    int16_t gmCellIncX = 0;
    int16_t gmCellIncY = 0;
};

// Native outline buffer: per contour a polygon header, then curve records up to cb bytes.
struct TTPOLYGONHEADER {
    uint32_t cb;          // bytes of the header and its curves
    uint32_t dwType;      // TT_POLYGON_TYPE
    POINTFX pfxStart;
};
struct TTPOLYCURVE {
    uint16_t wType;       // TT_PRIM_LINE, TT_PRIM_QSPLINE or TT_PRIM_CSPLINE
    uint16_t cpfx;        // number of points that follow
    POINTFX apfx[1];
};
static_assert(sizeof(TTPOLYGONHEADER) == 16 && sizeof(POINTFX) == 8);

constexpr uint32_t TT_POLYGON_TYPE = 24;
constexpr uint16_t TT_PRIM_LINE = 1;
constexpr uint16_t TT_PRIM_QSPLINE = 2;
constexpr uint16_t TT_PRIM_CSPLINE = 3;
constexpr uint32_t GGO_METRICS = 0;
constexpr uint32_t GGO_NATIVE = 2;
constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

namespace gdi {
struct Font;
}
using HFONT = gdi::Font*;

// Calls Proc with a LOGFONT (face name, weight, italic, charset, the rest 0) for every installed
// font whose family is FaceName (any case), until Proc returns false. Returns the last value Proc
// returned, or true when no font was enumerated.
bool EnumFonts(std::string_view FaceName, const std::function<bool(const LOGFONTA&)>& Proc);

// The installed family that stands for a face name: the usual Windows faces map to the fonts the
// install script installs (DejaVu and Liberation), so that text measures and draws the same on
// every machine; other names are returned as they are. A fixed-pitch request for an unknown face
// gets the monospaced family.
std::string SubstituteFaceName(std::string_view FaceName, uint8_t PitchAndFamily = 0);

// The installed font that best matches the record (a missing family falls back as fontconfig
// decides); nullptr when no font at all can be opened. Free it with DeleteObject.
HFONT CreateFontIndirect(const LOGFONTA& LogFont);
// Another library of the process (the widget set) uses fontconfig until the very end: the font
// configuration is then not released at exit.
void KeepFontconfigAtExit();
bool DeleteObject(HFONT Font);
// The family name of the face that was opened.
std::string GetFontFamily(HFONT Font);
// The record the font was made from.
bool GetObject(HFONT Font, LOGFONTA& LogFont);
// The em size in pixels the font was made at.
int32_t GetFontEmSize(HFONT Font);

// A glyph as coverage values (0 = none, 255 = full ink), rows from the top. Left and Top place the
// image's top-left corner relative to the pen point on the baseline (Top counts upwards).
struct TGlyphImage {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Coverage;
};
// Renders Code at the font's size: anti-aliased (grey levels, light vertical hinting) or as
// two-level ink. Fonts keep what they rendered, so repeated glyphs cost a copy.
bool RenderGlyph(HFONT Font, uint32_t Code, bool AntiAliased, TGlyphImage& Image);
// The same glyph turned counter-clockwise by Escapement (tenths of a degree) about its pen point,
// unhinted; rotated images are not kept.
bool RenderGlyphRotated(HFONT Font, uint32_t Code, bool AntiAliased, int32_t Escapement, TGlyphImage& Image);
// Underline and strike-out lines in pixels, from the font's own tables: their offsets below
// (underline) and above (strike-out) the baseline and their thickness (at least 1).
struct TDecorationMetrics {
    int32_t UnderlineOffset = 1;
    int32_t UnderlineThickness = 1;
    int32_t StrikeOutOffset = 3;
    int32_t StrikeOutThickness = 1;
};
bool GetDecorationMetrics(HFONT Font, TDecorationMetrics& Metrics);
// The rounded advance of one character (what the extents add up).
int32_t GetCharAdvance(HFONT Font, uint32_t Code);
// The advances of Count characters at once (one look-up of the font); false when Font is not live.
bool GetCharAdvances(HFONT Font, const uint32_t* Codes, size_t Count, int32_t* Advances);
// The face's glyph index of Code; 0 when the face has no glyph for it (GetGlyphIndices with
// GGI_MARK_NONEXISTING_GLYPHS tells the same), so that a caller can look elsewhere for it.
uint32_t GetGlyphIndex(HFONT Font, uint32_t Code);

bool GetTextMetrics(HFONT Font, TEXTMETRICA& Metrics);
// ABC widths of the characters First to Last (UTF-16 codes) into Widths[0 .. Last - First].
bool GetCharABCWidths(HFONT Font, uint32_t First, uint32_t Last, ABC* Widths);
// Format GGO_NATIVE: fills Buffer (when BufferSize is large enough) with the outline of Code
// transformed by Matrix (nullptr: identity) and returns its size in bytes; 0 for a glyph without
// outline; GDI_ERROR on failure. GGO_METRICS fills Metrics only and returns 0.
uint32_t GetGlyphOutline(HFONT Font, uint32_t Code, uint32_t Format, GLYPHMETRICS* Metrics, uint32_t BufferSize,
                         void* Buffer, const MAT2* Matrix);
// Width (sum of the rounded character advances) and height (the cell height) of a string; the
// 8-bit form reads the bytes in the system code page.
bool GetTextExtentPoint32(HFONT Font, std::string_view Text, TSize& Size);
bool GetTextExtentPoint32(HFONT Font, std::u16string_view Text, TSize& Size);
