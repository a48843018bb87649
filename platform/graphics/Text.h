// Text on device contexts: selecting a font, drawing a string at a point (TextOut, ExtTextOut),
// laying text out in a rectangle (DrawText) and measuring it. One engine serves every context:
// plain contexts get the glyphs rendered by FreeType (anti-aliased unless the font asks for
// NONANTIALIASED_QUALITY) and blended in the text colour; recording contexts append EXTTEXTOUTW
// records; mapped contexts (world transforms, mapping modes, metafile playback) draw the glyph
// outlines through the mapping.
//
// Strings are UTF-16; the 8-bit forms read UTF-8. Characters are placed at the rounded advances
// of the font (no kerning), so a string is as wide as GetTextExtentPoint32 says.
#pragma once

#include <string_view>

#include "graphics/Fonts.h"
#include "graphics/GDI.h"

// Selects a font of Fonts.h into the context and returns the font it replaces (nullptr when the
// context had none, or held a metafile's font). Selecting nullptr goes back to the context's default
// font, so `SelectObject(dc, SelectObject(dc, font))` always restores. A selected font cannot be
// deleted until it is deselected.
HFONT SelectObject(HDC dc, HFONT font);
// The selected font of Fonts.h; nullptr for the default font.
HFONT GetCurrentFont(HDC dc);
// The default font of a context: "MS Sans Serif" at 8 points (11 pixels), as dialogs use.
LOGFONTA DefaultGuiLogFont();

// Text alignment (SetTextAlign).
constexpr uint32_t TA_NOUPDATECP = 0, TA_UPDATECP = 1;
constexpr uint32_t TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr uint32_t TA_RTLREADING = 256;

// ExtTextOut options.
constexpr uint32_t ETO_OPAQUE = 0x0002;    // fill the rectangle with the background colour first
constexpr uint32_t ETO_CLIPPED = 0x0004;   // keep the text inside the rectangle
constexpr uint32_t ETO_RTLREADING = 0x0080;

// Draws text with its reference point at (x, y) (moved by the alignment); dx, when given, holds
// one advance per UTF-16 unit. In OPAQUE background mode the character cells are filled with the
// background colour first.
bool ExtTextOut(HDC dc, int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                const int* dx = nullptr);
bool ExtTextOut(HDC dc, int x, int y, uint32_t options, const TRect* rect, std::string_view text,
                const int* dx = nullptr);
bool TextOut(HDC dc, int x, int y, std::u16string_view text);
bool TextOut(HDC dc, int x, int y, std::string_view text);

// Measures with the selected font. The height is the font's cell height.
bool GetTextExtentPoint32(HDC dc, std::u16string_view text, TSize& size);
bool GetTextExtentPoint32(HDC dc, std::string_view text, TSize& size);
bool GetTextMetrics(HDC dc, TEXTMETRICA& metrics);

// DrawText formats.
constexpr uint32_t DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
                   DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020,
                   DT_EXPANDTABS = 0x0040, DT_TABSTOP = 0x0080, DT_NOCLIP = 0x0100,
                   DT_EXTERNALLEADING = 0x0200, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800,
                   DT_INTERNAL = 0x1000, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000,
                   DT_END_ELLIPSIS = 0x8000, DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000,
                   DT_WORD_ELLIPSIS = 0x40000, DT_NOFULLWIDTHCHARBREAK = 0x80000,
                   DT_HIDEPREFIX = 0x100000, DT_PREFIXONLY = 0x200000;

// Lays text out in rect and draws it (with the context's colours and background mode):
// - lines break at CR, LF and CR LF, and with DT_WORDBREAK also after spaces where a line would
//   pass the right edge (DT_EDITCONTROL also breaks words too long for a line); DT_SINGLELINE
//   keeps one line, the breaks shown as spaces;
// - DT_LEFT, DT_CENTER, DT_RIGHT align every line; DT_VCENTER and DT_BOTTOM place a single line;
// - DT_EXPANDTABS sets tab stops every 8 average character widths (every (format >> 8) & 0xFF with
//   DT_TABSTOP);
// - "&x" underlines x and "&&" is one "&", unless DT_NOPREFIX; DT_HIDEPREFIX drops the underline,
//   DT_PREFIXONLY draws nothing but the underlines;
// - DT_END_ELLIPSIS ends a line that does not fit in "..."; DT_PATH_ELLIPSIS puts "..." into the
//   middle of a path, keeping its last part, and DT_WORD_ELLIPSIS cuts at a word;
// - the text is clipped to rect unless DT_NOCLIP; DT_RTLREADING reads right to left;
// - DT_CALCRECT draws nothing: rect's right edge becomes left plus the widest line (for several
//   lines without DT_WORDBREAK, and for one line always) and its bottom the top plus the text's
//   height; with DT_WORDBREAK the width stays unless a word is wider.
// Returns the height of the text (with DT_VCENTER or DT_BOTTOM the offset from rect's top to the
// text's bottom), 0 on failure.
int DrawText(HDC dc, std::u16string_view text, TRect& rect, uint32_t format);
int DrawText(HDC dc, std::string_view text, TRect& rect, uint32_t format);
// With DT_MODIFYSTRING and an ellipsis format, text becomes the single line as it was shown.
int DrawText(HDC dc, std::u16string& text, TRect& rect, uint32_t format);
