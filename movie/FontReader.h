// The glyph reader: asks the platform's font layer for a font's metrics and for the outlines and
// advances of its glyphs, all in an em square of 1024 units.
#pragma once

#include <cstdint>

#include "graphics/Fonts.h"

class TFlashChar;
class TFlashEdges;
class TFlashFont;

// The LOGFONT to create Font with: the first installed font of that name (or just the name when
// none is installed), at an em height of 1024, with the font's weight, italic and quality.
void GetLogFont(const TFlashFont& Font, LOGFONTA& LogFont);
// The font's own LOGFONT when it has a face name, else GetLogFont.
LOGFONTA FontLogFont(const TFlashFont& Font);
// Sets the font's ascent, descent and leading (em units).
void ReadMetrics(TFlashFont& Font);
// Outline and advance of one glyph; sets its outline-loaded flag.
void ReadGlyph(HFONT DC, TFlashChar& Char);
// A 16.16 value to an integer: the integer part when there is no fraction, else rounded.
int32_t FixedToInt(int32_t Value);
// The native outline of Code drawn into Edges (y down); nothing for a glyph without outline.
void GlyphOutline(HFONT DC, uint16_t Code, TFlashEdges& Edges);

// A font handle freed at the end of the scope.
class TFontHandle {
public:
    explicit TFontHandle(const LOGFONTA& LogFont) : Font_(CreateFontIndirect(LogFont)) {}
    ~TFontHandle() { if (Font_) DeleteObject(Font_); }
    TFontHandle(const TFontHandle&) = delete;
    TFontHandle& operator=(const TFontHandle&) = delete;
    HFONT Get() const { return Font_; }

private:
    HFONT Font_;
};
