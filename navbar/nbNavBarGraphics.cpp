/*
 * Reads simple stylesheet lines into fonts and colours, and implements the navigation bar's
 * painters: backgrounds and gradients, selections, framed and explorer buttons, scroll arrows,
 * hints, borders, images, drop indicators and expand signs. Each painter holds no drawing state
 * and is handed out as a function-local static, either by an Instance method or by a factory
 * function. Most fills go through TnbNavBarBackgroundPainter's DrawBackground, so picture tiling,
 * the GDI+ gradient and its fallback grid all sit in one place. Expand signs are drawn once into
 * bitmaps with a key corner colour and then copied to the target pixel by pixel, recoloured on the
 * way. The themed painters try the current theme first and fall back on their plain base painter
 * when no theme handle is available.
 */
#include "navbar/nbNavBarGraphics.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include "graphics/Regions.h"
#include "graphics/Text.h"
#include "forms/ImgList.h"
#include "navbar/lnfGraphicsBitmaps.h"
#include "navbar/nbGDIPlusAPI.h"
#include "navbar/nbGDIPlusClasses.h"
#include "navbar/nbNavBarLayout.h"
#include "navbar/lnfGraphicsBitmaps.h"
#include "navbar/nbOffice11.h"
#include "rtl/SysUtils.h"

namespace {

// The text after "NAME:" up to the first ";" (else the first "}", else the end); false without it.
bool ReadSetting(const std::string& line, const std::string& name, std::string& value) {
    // The name can match anywhere in the line, and the match is case-sensitive. Callers pass
    // upper-case names because SelectorLine upper-cases the line.
    const size_t at = line.find(name);
    if (at == std::string::npos) return false;
    const std::string rest = line.substr(at + name.size());
    size_t end = rest.find(';');
    if (end == std::string::npos) end = rest.find('}');
    // When neither ';' nor '}' is found, substr with npos takes the rest of the line. For example,
    // "P{COLOR:#FF0000}" with "COLOR:" yields "#FF0000".
    value = rest.substr(0, end);
    return true;
}

// Returns 0 to 15 for a hexadecimal digit in either case, and -1 for anything else. The cast to
// unsigned char keeps toupper defined for negative chars.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

// Without a '#', the value goes to ColorByName. With one, any text before the '#' and after the
// sixth digit is ignored, so "1PX SOLID #FF8000" parses.
bool ParseStyleSheetColor(const std::string& value, TColor& color) {
    const size_t hash = value.find('#');
    if (hash == std::string::npos) return ColorByName(value, color);
    // Six hexadecimal digits must follow; a short or malformed value is no colour.
    if (value.size() < hash + 7) return false;
    // The first digit pair becomes the low byte. "#FF8000" gives channels 255, 128 and 0, and so
    // the colour 0x0080FF with red in the low byte.
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(value[hash + 1 + 2 * i]), low = HexDigit(value[hash + 2 + 2 * i]);
        if (high < 0 || low < 0) return false;
        channels[i] = high * 16 + low;
    }
    color = TColor(channels[0] | channels[1] << 8 | channels[2] << 16);
    return true;
}

// Splits the trimmed text into lines at CR, LF or CRLF, each counting as one break. Blank lines
// between text lines are kept as empty entries.
TnbStyleSheetParser::TnbStyleSheetParser(const std::string& text) {
    const std::string trimmed = Trim(text);
    size_t start = 0;
    // Using <= makes even empty text produce exactly one empty line: end resolves to 0, "" is
    // pushed, and start becomes 1.
    while (start <= trimmed.size()) {
        size_t end = trimmed.find_first_of("\r\n", start);
        if (end == std::string::npos) end = trimmed.size();
        lines_.push_back(trimmed.substr(start, end - start));
        // A CR followed by LF is one break, so "a\r\nb" gives "a" and "b" rather than "a", "" and
        // "b".
        if (end < trimmed.size() && trimmed[end] == '\r' && end + 1 < trimmed.size() && trimmed[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

// Returns the first line that begins with the selector, ignoring case, upper-cased and with every
// space removed. Returns an empty string when no line begins with it.
std::string TnbStyleSheetParser::SelectorLine(const std::string& selector) const {
    const std::string wanted = UpperCase(selector);
    for (const std::string& line : lines_) {
        std::string upper = UpperCase(line);
        // The prefix is compared before spaces are removed, so the selector must stand at the very
        // start of the line with the same spacing.
        if (upper.compare(0, wanted.size(), wanted) != 0) continue;
        // After this step, settings read as "FONT-WEIGHT:BOLD". That is why the values below are
        // compared against upper-case words with no spaces.
        upper.erase(std::remove(upper.begin(), upper.end(), ' '), upper.end());
        return upper;
    }
    return {};
}

void TnbStyleSheetParser::ApplyFont(const std::string& selector, TFont& font) const {
    const std::string line = SelectorLine(selector);
    if (line.empty()) return;
    std::string value;
    // Every digit in the value is kept and the rest dropped. "12PX" sets 12, and "10.5PT" gives
    // "105", which is also applied.
    if (ReadSetting(line, "FONT-SIZE:", value)) {
        std::string digits;
        for (char c : value)
            if (c >= '0' && c <= '9') digits += c;
        // Sizes beyond any font are not applied.
        if (!digits.empty() && digits.size() <= 4) font.SetSize(std::stoi(digits));
    }
    if (ReadSetting(line, "FONT-WEIGHT:", value)) {
        // Any other weight or decoration value leaves the style bit as it was.
        if (value == "BOLD") font.SetStyle(font.Style() | fsBold);
        else if (value == "NORMAL") font.SetStyle(font.Style() & ~fsBold);
    }
    if (ReadSetting(line, "TEXT-DECORATION:", value)) {
        if (value == "UNDERLINE") font.SetStyle(font.Style() | fsUnderline);
        else if (value == "NONE") font.SetStyle(font.Style() & ~fsUnderline);
    }
    if (ReadSetting(line, "COLOR:", value)) {
        TColor color = 0;
        // Only a parsed colour above zero is applied. "#000000" parses to 0 and leaves the font
        // colour as it was.
        if (ParseStyleSheetColor(value, color) && color > 0) font.SetColor(color);
    }
}

// Leaves color untouched when the selector or the BORDER setting is missing. On the hex path,
// color is also left untouched when the value is malformed.
void TnbStyleSheetParser::ReadBorderColor(const std::string& selector, TColor& color) const {
    const std::string line = SelectorLine(selector);
    std::string value;
    if (line.empty() || !ReadSetting(line, "BORDER:", value)) return;
    // Single quotes are dropped first; ParseStyleSheetColor then finds the '#' anywhere in the
    // remaining value.
    value.erase(std::remove(value.begin(), value.end(), '\''), value.end());
    ParseStyleSheetColor(value, color);
}

// ---- backgrounds

uint32_t WithAlpha(TColor color, uint8_t alpha) {
    // Builds the ARGB order that GDI+ expects: alpha in the top byte, then red, green and blue.
    // The input's red sits in the low byte of the COLORREF. Red 0x12, green 0x34, blue 0x56 with
    // alpha 0x80 give 0x80123456.
    const COLORREF rgb = ColorToRGB(color);
    return uint32_t(alpha) << 24 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// Draws a gradient without GDI+ as a grid of solid cells. The alphas that the GDI+ path uses play
// no part here.
void DrawGridGradient(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2, TnbBarStyleGradientMode mode) {
    const int width = rect.Width(), height = rect.Height();
    if (width <= 0 || height <= 0) return;
    const COLORREF a = ColorToRGB(color1), b = ColorToRGB(color2);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    // Equal colours need only one fill, which also skips the grid loop.
    if (a == b) {
        canvas.Brush().SetColor(TColor(a));
        canvas.FillRect(rect);
        return;
    }
    // At most 256 cells each way. A 1000-pixel width gives 256 columns of 3 or 4 pixels each,
    // because each edge is i * 1000 / 256 rounded down.
    const int columns = std::min(width, 256), rows = std::min(height, 256);
    // One channel at step i of n: a + (b - a) * i / (n - 1); a single step keeps a.
    auto step = [](int from, int to, int i, int n) { return n > 1 ? from + (to - from) * i / (n - 1) : from; };
    auto channel = [&](int shift, int i, int j) {
        const int from = int(a >> shift & 0xFF), to = int(b >> shift & 0xFF);
        switch (mode) {
        case gmHorizontal: return step(from, to, i, columns);
        case gmVertical: return step(from, to, j, rows);
        case gmForwardDiagonal: return (step(from, to, i, columns) + step(from, to, j, rows)) / 2;
        // Mirrors the column index, so the first colour starts at the top-right instead of the
        // top-left. Both diagonal modes average the column step and the row step.
        case gmBackwardDiagonal: return (step(from, to, columns - 1 - i, columns) + step(from, to, j, rows)) / 2;
        }
        return from;
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            canvas.Brush().SetColor(TColor(channel(0, i, j) | channel(8, i, j) << 8 | channel(16, i, j) << 16));
            // Cell edges come from scaled integer division, so adjacent cells meet exactly and the
            // last cell ends on rect.Right and rect.Bottom.
            canvas.FillRect(Rect(rect.Left + i * width / columns, rect.Top + j * height / rows,
                                 rect.Left + (i + 1) * width / columns, rect.Top + (j + 1) * height / rows));
        }
}

namespace {

// The picture repeated over rect from its top-left corner, the last row and column cut.
void TilePicture(TCanvas& canvas, const TRect& rect, TGraphic& graphic) {
    // Width and height must be positive, or the loops below would never advance. DoDrawBackground
    // checks this before calling.
    const int width = graphic.Width(), height = graphic.Height();
    HDC dc = canvas.Handle();
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only when the DC already has a clip region. When it has none, restoring
    // selects nullptr, which removes clipping entirely.
    const bool hadClip = GetClipRgn(dc, saved) == 1;
    IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    for (int y = rect.Top; y < rect.Bottom; y += height)
        for (int x = rect.Left; x < rect.Right; x += width) canvas.Draw(x, y, graphic);
    // SelectClipRgn selects a copy of the region, so the handle can be deleted right after.
    SelectClipRgn(dc, hadClip ? saved : nullptr);
    DeleteObject(saved);
}

}  // namespace

// Created on first use. All callers share this one const instance.
const TnbNavBarBackgroundPainter& TnbNavBarBackgroundPainter::Instance() {
    static const TnbNavBarBackgroundPainter painter;
    return painter;
}

// Layers up to two fills. First comes the tiled picture, or the erase colour when erase is set and
// there is no usable picture. Then comes the colour layer drawn over it.
void TnbNavBarBackgroundPainter::DoDrawBackground(TlnfCanvas& lnfCanvas, const TRect& rect, TPicture* picture, bool erase,
                                                  TColor eraseColor, TColor color1, TColor color2, uint8_t alpha1,
                                                  uint8_t alpha2, TnbBarStyleGradientMode mode) const {
    TCanvas& canvas = lnfCanvas.Canvas();
    TGraphic* graphic = picture ? picture->Graphic() : nullptr;
    if (graphic && graphic->Width() > 0 && graphic->Height() > 0) {
        TilePicture(canvas, rect, *graphic);
    } else if (erase) {
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(eraseColor);
        canvas.FillRect(rect);
    }
    // Two equal, fully opaque colours give a solid fill, which covers any picture tiled just
    // before.
    if (color1 == color2 && alpha1 == 255 && alpha2 == 255) {
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(color1);
        canvas.FillRect(rect);
    } else if (GDIPlusAvailable()) {
        // The gradient brush spans one pixel more than rect on every side, while only rect itself
        // is filled.
        const TRect brushRect = Rect(rect.Left - 1, rect.Top - 1, rect.Right + 1, rect.Bottom + 1);
        TnbGPLinearGradientBrush brush(brushRect, WithAlpha(color1, alpha1), WithAlpha(color2, alpha2), LinearGradientMode(mode));
        TnbGPGraphics graphics(canvas.Handle());
        graphics.FillRectangle(brush, rect.Left, rect.Top, rect.Width(), rect.Height());
    } else if (alpha1 != 0 || alpha2 != 0) {
        DrawGridGradient(canvas, rect, color1, color2, mode);
    }
}

const TnbNavBarGroupBackgroundPainter& TnbNavBarGroupBackgroundPainter::Instance() {
    static const TnbNavBarGroupBackgroundPainter painter;
    return painter;
}

void TnbNavBarGroupBackgroundPainter::DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture,
                                                       TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                                                       TnbBarStyleGradientMode mode) const {
    // Never erases: a group background shows only its picture and its colour layer.
    TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, rect, picture, false, clNone, color1, color2, alpha1,
                                                          alpha2, mode);
}

// ---- selection, scroll buttons, drop indicator

const TnbNavBarSelectionPainter& TnbNavBarSelectionPainter::Instance() {
    static const TnbNavBarSelectionPainter painter;
    return painter;
}

// Selected or pressed passes the shaded colours in one order, and hot-tracked passes them swapped.
// Any other state draws nothing.
void TnbNavBarSelectionPainter::DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor backColor, uint32_t state) const {
    const TColor light = FadeColor(backColor, 20), dark = ScaleColor(backColor, 20);
    if (state & (sSelected | sPressed)) canvas.DrawBorderSides(rect, dark, light);
    else if (state & sHotTracked) canvas.DrawBorderSides(rect, light, dark);
}

// Builds a centred triangle a quarter of the rect's height deep. For a 16 by 16 rect at the
// origin, q is 4 and cx is 7. Down gives (7,9), (4,6) and (10,6); up gives (7,5), (4,8) and
// (10,8).
std::array<TPoint, 3> ScrollButtonArrow(const TRect& rect, bool down) {
    const int h = rect.Height(), q = h / 4, w = 2 * q - 1;
    const int cx = rect.Left + rect.Width() / 2 - 1;
    const int apexY = down ? rect.Top + h / 2 + q / 2 - 1 : rect.Top + h / 2 - q / 2 - 1;
    const int baseY = down ? apexY - q + 1 : apexY + q - 1;
    const int baseLeft = cx - w / 2;
    return {TPoint{cx, apexY}, TPoint{baseLeft, baseY}, TPoint{baseLeft + 2 * q - 2, baseY}};
}

const TnbNavBarScrollButtonsPainter& TnbNavBarScrollButtonsPainter::Instance() {
    static const TnbNavBarScrollButtonsPainter painter;
    return painter;
}

void TnbNavBarScrollButtonsPainter::DrawButton(TlnfCanvas& canvas, const TRect& rect, const TnbBaseButtonPainter& buttonPainter,
                                               TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                                               TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state, bool down) const {
    // The face comes from the given button painter with no picture. The arrow is filled over it in
    // black, or in clGrayText when the button is disabled.
    buttonPainter.DrawButton(canvas, rect, nullptr, color1, color2, alpha1, alpha2, mode, frameColor, state);
    const TColor arrowColor = state & sDisabled ? clGrayText : clBlack;
    const std::array<TPoint, 3> arrow = ScrollButtonArrow(rect, down);
    canvas.Pen().SetColor(arrowColor);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(arrowColor);
    canvas.Polygon({arrow.begin(), arrow.end()});
}

void TnbNavBarScrollButtonsPainter::DoDrawBottomButton(TlnfCanvas& canvas, const TRect& rect,
                                                       const TnbBaseButtonPainter& buttonPainter, TColor color1, TColor color2,
                                                       uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode,
                                                       TColor frameColor, uint32_t state) const {
    DrawButton(canvas, rect, buttonPainter, color1, color2, alpha1, alpha2, mode, frameColor, state, true);
}

void TnbNavBarScrollButtonsPainter::DoDrawTopButton(TlnfCanvas& canvas, const TRect& rect,
                                                    const TnbBaseButtonPainter& buttonPainter, TColor color1, TColor color2,
                                                    uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode,
                                                    TColor frameColor, uint32_t state) const {
    DrawButton(canvas, rect, buttonPainter, color1, color2, alpha1, alpha2, mode, frameColor, state, false);
}

const TnbNavBarDropTargetLinkPainter& TnbNavBarDropTargetLinkPainter::Instance() {
    static const TnbNavBarDropTargetLinkPainter painter;
    return painter;
}

void TnbNavBarDropTargetLinkPainter::DoDrawDropIndicator(TlnfCanvas& canvas, const TnbDropIndicatorPoints& p,
                                                         TColor color) const {
    canvas.Pen().SetColor(color);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(color);
    // Repeating p[0] and then p[3] closes the first triangle and starts the second, so both
    // triangles come from one polygon call.
    canvas.Polygon({p[0], p[1], p[2], p[0], p[3], p[4], p[5], p[3]});
}

// ---- framed buttons

namespace {

// Each shade is derived from the colour passed in. None yields clNone, which FrameLines treats as
// "skip this side pair".
TColor Shade(TnbFrameShade shade, TColor color) {
    switch (shade) {
    case TnbFrameShade::Lt20: return FadeColor(color, 20);
    case TnbFrameShade::Lt70: return FadeColor(color, 70);
    case TnbFrameShade::Dk20: return ScaleColor(color, 20);
    case TnbFrameShade::Dk70: return ScaleColor(color, 70);
    case TnbFrameShade::None: break;
    }
    return clNone;
}

// Left and top from the bottom-left corner up and right; right and bottom from the top-right
// corner down and left.
void FrameLines(TlnfCanvas& canvas, const TRect& r, TColor topLeft, TColor bottomRight) {
    // LineTo leaves out its end point. The left line therefore covers rows Top to Bottom-1 and the
    // top line covers columns Left to Right-1. Because the bottom-right pass draws second, it also
    // colours the bottom-left and top-right corner pixels.
    if (topLeft != clNone) {
        canvas.Pen().SetColor(topLeft);
        canvas.MoveTo(r.Left, r.Bottom - 1);
        canvas.LineTo(r.Left, r.Top);
        canvas.LineTo(r.Right, r.Top);
    }
    if (bottomRight != clNone) {
        canvas.Pen().SetColor(bottomRight);
        canvas.MoveTo(r.Right - 1, r.Top);
        canvas.LineTo(r.Right - 1, r.Bottom - 1);
        canvas.LineTo(r.Left - 1, r.Bottom - 1);
    }
}

using S = TnbFrameShade;
// Each set holds three frames of four shades plus a flag. DoDrawButton picks the frame by state
// and reads the flag as activeBottomLine.
const TnbButtonFrameSet kButtonFrames = {{S::Dk20, S::Dk20, S::Dk70, S::Dk70}, {S::Lt20, S::Dk20, S::Lt70, S::Dk70},
                                         {S::Lt20, S::Dk20, S::Lt70, S::Dk70}, true};
const TnbButtonFrameSet kFlatFrames = {{S::Dk20, S::Lt20, S::Dk70, S::None}, {S::Lt20, S::Dk20, S::None, S::Dk70},
                                       {S::Lt20, S::Dk70, S::None, S::None}, true};
const TnbButtonFrameSet kVSToolBoxFrames = {{S::Dk20, S::Lt20, S::Dk70, S::None}, {S::Lt20, S::Dk20, S::Lt70, S::None},
                                            {S::Lt20, S::Dk20, S::Lt70, S::None}, false};
const TnbButtonFrameSet kOfficeFrames = {{S::Dk20, S::Lt20, S::Dk70, S::None}, {S::Lt20, S::Dk20, S::Lt70, S::Dk70},
                                         {S::Lt20, S::Dk20, S::None, S::None}, true};

}  // namespace

// frameColor is unused. Every frame shade is computed from color1, and the face is drawn without
// erasing.
void TnbNavBarFramedButtonPainter::DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1,
                                                TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode,
                                                TColor frameColor, uint32_t state) const {
    (void)frameColor;
    TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, rect, picture, false, clBtnFace, color1, color2, alpha1,
                                                          alpha2, mode);
    // Pressed wins over hot-tracked, and hot-tracked wins over normal.
    const TnbButtonFrame& frame = state & sPressed ? frames_.pressed : state & sHotTracked ? frames_.hot : frames_.normal;
    FrameLines(canvas, rect, Shade(frame.outerTopLeft, color1), Shade(frame.outerBottomRight, color1));
    // The inner frame sits one pixel inside the outer one, so a frame uses two pixels on each
    // side.
    const TRect inner = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    FrameLines(canvas, inner, Shade(frame.innerTopLeft, color1), Shade(frame.innerBottomRight, color1));
    // Only sets with the flag draw a black line along the bottom row while the button is active.
    // kVSToolBoxFrames is the one set without it.
    if (frames_.activeBottomLine && (state & sActive)) {
        canvas.Pen().SetColor(clBlack);
        canvas.MoveTo(rect.Left, rect.Bottom - 1);
        canvas.LineTo(rect.Right, rect.Bottom - 1);
    }
}

// Each factory builds its painter once and returns the same instance on every call. The four
// factories differ only in their frame set.
const TnbBaseButtonPainter& NavBarButtonPainter() {
    static const TnbNavBarFramedButtonPainter painter(kButtonFrames);
    return painter;
}
const TnbBaseButtonPainter& NavBarFlatButtonPainter() {
    static const TnbNavBarFramedButtonPainter painter(kFlatFrames);
    return painter;
}
const TnbBaseButtonPainter& NavBarVSToolBoxButtonPainter() {
    static const TnbNavBarFramedButtonPainter painter(kVSToolBoxFrames);
    return painter;
}
const TnbBaseButtonPainter& NavBarOfficeButtonPainter() {
    static const TnbNavBarFramedButtonPainter painter(kOfficeFrames);
    return painter;
}

// ---- hints

const TnbNavBarHintPainter& TnbNavBarHintPainter::Instance() {
    static const TnbNavBarHintPainter painter;
    return painter;
}

// Empty text draws nothing at all, not even the background. Otherwise the background is erased
// with clInfoBk under the colour layer.
void TnbNavBarHintPainter::DoDrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text, TPicture* picture,
                                      TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                                      TnbBarStyleGradientMode mode, TFont& font) const {
    if (text.empty()) return;
    TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, rect, picture, true, clInfoBk, color1, color2, alpha1,
                                                          alpha2, mode);
    canvas.DrawEdge3D(rect, false, bAll, true);
    canvas.SetFont(font);
    // The text starts 3 pixels in from the left and top (1 for the edge plus 2 of padding) and 1
    // pixel in from the right and bottom. DT_WORDBREAK wraps it to the width, and DT_NOPREFIX
    // prints '&' as itself.
    DrawTransparentText(canvas.Canvas(), text, Rect(rect.Left + 1 + 2, rect.Top + 1 + 2, rect.Right - 1, rect.Bottom - 1),
                        DT_WORDBREAK | DT_NOPREFIX);
}

// Sets the brush to clear only for the DrawText call and restores the caller's brush style
// afterwards.
void DrawTransparentText(TCanvas& canvas, const std::u16string& text, TRect rect, uint32_t flags) {
    const TBrushStyle style = canvas.Brush().Style();
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    DrawText(canvas.Handle(), text, rect, flags);
    canvas.Brush().SetStyle(style);
}

// ---- explorer-bar and navigation-pane buttons, borders, images, drop target groups

namespace {

// The shared face for the explorer and navigation-pane buttons: the background painter without
// erasing, and with clBtnFace as the unused erase colour.
void DrawFace(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
              uint8_t alpha2, TnbBarStyleGradientMode mode) {
    TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, rect, picture, false, clBtnFace, color1, color2, alpha1,
                                                          alpha2, mode);
}

}  // namespace

void TnbNavBarExplorerButtonPainter::DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1,
                                                  TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode,
                                                  TColor, uint32_t) const {
    DrawFace(canvas, rect, picture, color1, color2, alpha1, alpha2, mode);
}

// Ignores frame colour and state. The corner pixels are clipped out before the face is drawn,
// which rounds the top corners.
void TnbNavBarAdvExplorerButtonPainter::DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1,
                                                     TColor color2, uint8_t alpha1, uint8_t alpha2,
                                                     TnbBarStyleGradientMode mode, TColor, uint32_t) const {
    HDC dc = canvas.Handle();
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = GetClipRgn(dc, saved) == 1;
    // Two pixels of the top row and one of the second at each top corner stay undrawn.
    ExcludeClipRect(dc, rect.Left, rect.Top, rect.Left + 2, rect.Top + 1);
    ExcludeClipRect(dc, rect.Left, rect.Top + 1, rect.Left + 1, rect.Top + 2);
    ExcludeClipRect(dc, rect.Right - 2, rect.Top, rect.Right, rect.Top + 1);
    ExcludeClipRect(dc, rect.Right - 1, rect.Top + 1, rect.Right, rect.Top + 2);
    DrawFace(canvas, rect, picture, color1, color2, alpha1, alpha2, mode);
    // Restores the clip that was in effect before the corner exclusions, or removes clipping when
    // there was none.
    SelectClipRgn(dc, hadClip ? saved : nullptr);
    DeleteObject(saved);
}

void TnbNavBarOffice11NavPaneButtonPainter::DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture,
                                                         TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                                                         TnbBarStyleGradientMode mode, TColor frameColor, uint32_t) const {
    DrawFace(canvas, rect, picture, color1, color2, alpha1, alpha2, mode);
    canvas.DrawFrame(rect, frameColor);
}

void TnbNavBarOffice11NavPaneGroupButtonPainter::DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture,
                                                              TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                                                              TnbBarStyleGradientMode mode, TColor frameColor, uint32_t) const {
    // The face starts one row down, and that top row is filled with frameColor to form a one-pixel
    // separator line.
    DrawFace(canvas, Rect(rect.Left, rect.Top + 1, rect.Right, rect.Bottom), picture, color1, color2, alpha1, alpha2, mode);
    canvas.FillRect(Rect(rect.Left, rect.Top, rect.Right, rect.Top + 1), frameColor);
}

// Draws the left, bottom and right sides. The right line runs to Top-1 because LineTo leaves out
// its end point, so row Top is still covered.
void TnbNavBarExplorerBarBorderPainter::DoDrawBorder(TlnfCanvas& canvas, const TRect& rect, TColor color,
                                                     bool captionVisible) const {
    canvas.Pen().SetColor(color);
    canvas.MoveTo(rect.Left, rect.Top);
    canvas.LineTo(rect.Left, rect.Bottom - 1);
    canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
    canvas.LineTo(rect.Right - 1, rect.Top - 1);
    // The top edge is drawn only when no caption is visible.
    if (!captionVisible) {
        canvas.MoveTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right, rect.Top);
    }
}

// A null list, a negative index or an index past the end draws nothing.
void TnbNavBarImagePainter::DoDrawImage(TlnfCanvas& canvas, TCustomImageList* images, int index, const TRect& rect,
                                        bool enabled) const {
    if (!images || index < 0 || index >= images->Count()) return;
    HDC dc = canvas.Handle();
    // SaveDC and RestoreDC undo any DC state that the image list's drawing changes.
    const int saved = SaveDC(dc);
    images->Draw(canvas.Canvas(), rect.Left, rect.Top, index, enabled);
    RestoreDC(dc, saved);
}

void TnbNavBarDropTargetGroupPainter::DoDrawDropTarget(TlnfCanvas& canvas, const TRect& rect, TColor color1, TColor color2,
                                                       uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode) const {
    // With GDI+, the drop target is the gradient over rect with no erase. Without it, only a frame
    // in color1 is drawn and color2, the alphas and the mode go unused.
    if (GDIPlusAvailable()) {
        TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, rect, nullptr, false, clNone, color1, color2, alpha1,
                                                              alpha2, mode);
        return;
    }
    canvas.DrawFrame(rect, color1, false, bAll, 2);
}

// ---- other selections and the explorer-bar sign

void TnbNavBarUltraFlatSelectionPainter::DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor, uint32_t state) const {
    // No hot, pressed or selected bit means nothing is drawn. The background colour argument is
    // ignored.
    if (!(state & (sHotTracked | sPressed | sSelected))) return;
    // Only a press that is not also a selection uses the dark tint. Hot, selected, and
    // pressed-and-selected all use the light tint.
    const TColor fill = (state & sPressed) && !(state & sSelected) ? HighlightTintDark() : HighlightTintLight();
    canvas.FillRect(rect, fill);
    canvas.DrawFrame(rect, clHighlight);
}

void TnbNavBarVSToolBoxSelectionPainter::DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor backColor,
                                                         uint32_t state) const {
    // Selected or pressed uses the 70 shades on one outline. Hot uses the 20 shades outside plus
    // an inner light line on the left and top only.
    if (state & (sSelected | sPressed)) {
        canvas.DrawBorderSides(rect, ScaleColor(backColor, 70), FadeColor(backColor, 70));
    } else if (state & sHotTracked) {
        canvas.DrawBorderSides(rect, FadeColor(backColor, 20), ScaleColor(backColor, 20));
        const TRect inner = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
        canvas.DrawBorderSides(inner, FadeColor(backColor, 70), clNone, bLeft | bTop);
    }
}

void TnbNavBarExplorerBarSignPainter::DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor foreColor, TColor, TColor,
                                                 uint32_t state) const {
    // A hot-tracked sign gets a 3D edge around rect before the chevrons are drawn.
    if (state & sHotTracked) canvas.DrawEdge3D(rect, false, bAll, false);
    const bool expanded = state & sExpanded;
    const int cx = rect.Left + rect.Width() / 2 - 1, cy = rect.Top + rect.Height() / 2;
    canvas.Pen().SetColor(foreColor);
    // Each chevron twice, the second one pixel inside the first; the pair again 4 pixels away.
    for (int shift : {0, expanded ? 4 : -4}) {
        // For an 18 by 18 rect at the origin, cx is 8 and cy is 9. An expanded sign draws upward
        // chevrons at y 9 and 13; a collapsed one draws downward chevrons at y 9 and 5.
        const int y = cy + shift;
        const std::vector<TPoint> first = expanded
            ? std::vector<TPoint>{{cx - 3, y - 1}, {cx, y - 4}, {cx + 4, y}}
            : std::vector<TPoint>{{cx - 3, y + 1}, {cx, y + 4}, {cx + 4, y}};
        canvas.Polyline(first);
        // The second stroke has its ends one pixel in and its apex one pixel toward the opening,
        // which thickens the chevron.
        canvas.Polyline({{first[0].X + 1, first[0].Y}, {first[1].X, first[1].Y + (expanded ? 1 : -1)}, {first[2].X - 1, first[2].Y}});
    }
}

// ---- bitmap signs

namespace {

// Fills the whole sign bitmap first. Pixel (0,0) always keeps this colour, so the sign painters
// read it back as the transparent key.
constexpr TColor kSignCorner = clFuchsia;

// Two chevrons of the given colour pointing up (collapse) or down, centred at (cx, cy).
void SignChevrons(TCanvas& canvas, int cx, int cy, bool up, TColor color) {
    // The two chevrons sit at cy-2 and cy+2. Each arm is 4 pixels wide and 2 pixels thick. For
    // size 22, the first up chevron has its apex at x 11 on rows 8 and 9, and its arm ends at x 8
    // and 14 on rows 11 and 12.
    for (int pair = 0; pair < 2; ++pair) {
        const int y = cy + (pair ? 4 : 0) - 2;
        for (int k = 0; k <= 3; ++k)
            for (int thick = 0; thick < 2; ++thick) {
                const int row = up ? y + k + thick - 1 : y - k + thick + 1;
                canvas.SetPixels(cx - k, row, color);
                canvas.SetPixels(cx + k, row, color);
            }
    }
}

// Builds a size-by-size bitmap: a key-coloured background, a shaded shape, and two chevrons.
std::unique_ptr<TBitmap> MakeSign(int size, bool collapse, bool office) {
    auto picture = std::make_unique<TBitmap>();
    picture->SetSize(size, size);
    TCanvas& c = picture->Canvas();
    c.Brush().SetColor(kSignCorner);
    c.FillRect(Rect(0, 0, size, size));
    // For size 22 the centre is 10.5 and the radius 10. For size 16 they are 7.5 and 7, so in the
    // office style columns and rows 0 and 15 keep the key colour.
    const double centre = (size - 1) / 2.0, radius = size / 2.0 - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - centre, y - centre);
            if (office) {
                // A rounded square shaded from light at the top to dark at the bottom.
                if (std::max(std::abs(x - centre), std::abs(y - centre)) > radius) continue;
                // The grey falls with the row: for size 16 it is 250 - 10 * y, so row 1 is 240 and
                // row 14 is 110.
                const int shade = 250 - y * 160 / size;
                c.SetPixels(x, y, TColor(RGB(uint8_t(shade), uint8_t(shade), uint8_t(shade))));
            } else if (d <= radius) {
                // A white disc whose rim darkens, so it blends into the caption below.
                const int light = d > radius - 1.5 ? 160 : 255;
                // Pixels more than 8.5 from the centre of a 22-pixel disc form the rim of grey
                // 160.
                c.SetPixels(x, y, TColor(RGB(uint8_t(light), uint8_t(light), uint8_t(light))));
            }
        }
    // Pure blue marks the chevrons for TnbNavBarAdvExplorerBarSignPainter, which replaces it with
    // the fore colour. The office chevrons are black, which TnbNavBarOffice11SignPainter draws
    // unchanged.
    SignChevrons(c, size / 2, size / 2, collapse, office ? clBlack : TColor(RGB(0, 0, 255)));
    return picture;
}

}  // namespace

// Both pictures are built on the first call and kept for the life of the program. Index 1 holds
// the up-pointing collapse sign.
TBitmap& AdvExplorerBarSignBitmap(bool collapse) {
    static std::unique_ptr<TBitmap> signs[2] = {MakeSign(22, false, false), MakeSign(22, true, false)};
    return *signs[collapse ? 1 : 0];
}

TBitmap& Office11SignBitmap(bool collapse) {
    static std::unique_ptr<TBitmap> signs[2] = {MakeSign(16, false, true), MakeSign(16, true, true)};
    return *signs[collapse ? 1 : 0];
}

void TnbNavBarAdvExplorerBarSignPainter::DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor foreColor, TColor, TColor,
                                                    uint32_t state) const {
    // An expanded group gets the collapse picture, so its chevrons point up.
    const TBitmap& sign = AdvExplorerBarSignBitmap(state & sExpanded);
    TCanvas& target = canvas.Canvas();
    TBitmap& source = const_cast<TBitmap&>(sign);
    // Pixel (0,0) lies outside the disc, so it holds kSignCorner. Every pixel of that colour is
    // skipped and stays transparent.
    const TColor corner = source.Canvas().Pixels(0, 0);
    for (int y = 0; y < sign.Height(); ++y)
        for (int x = 0; x < sign.Width(); ++x) {
            const TColor pixel = source.Canvas().Pixels(x, y);
            if (pixel == corner) continue;
            const int px = rect.Left + x, py = rect.Top + y;
            // The chevron marker colour is swapped for foreColor.
            if (pixel == TColor(RGB(0, 0, 255))) {
                target.SetPixels(px, py, ColorToRGB(foreColor));
                continue;
            }
            // The blend percent grows as the sign pixel darkens. White gives 0, and the 160 rim
            // gives (95 * 100) / 255 = 37. That percent goes to Office11Mix together with the
            // pixel already on the target.
            const int percent = (255 - GetRValue(ColorToRGB(pixel))) * 100 / 255;
            target.SetPixels(px, py, Office11Mix(target.Pixels(px, py), pixel, percent));
        }
}

void TnbNavBarOffice11SignPainter::DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor, TColor color1, TColor color2,
                                              uint32_t state) const {
    TBitmap& sign = Office11SignBitmap(state & sExpanded);
    const TColor corner = sign.Canvas().Pixels(0, 0);
    // The first pass finds the range of grey among the shaded pixels, skipping the key colour and
    // the black chevrons. For size 16 that range is 110 to 240.
    int smallest = 255, largest = 1;
    for (int y = 0; y < sign.Height(); ++y)
        for (int x = 0; x < sign.Width(); ++x) {
            const TColor pixel = sign.Canvas().Pixels(x, y);
            if (pixel == corner || ColorToRGB(pixel) == 0) continue;
            smallest = std::min<int>(smallest, GetRValue(pixel));
            largest = std::max<int>(largest, GetRValue(pixel));
        }
    TCanvas& target = canvas.Canvas();
    for (int y = 0; y < sign.Height(); ++y)
        for (int x = 0; x < sign.Width(); ++x) {
            const TColor pixel = sign.Canvas().Pixels(x, y);
            if (pixel == corner) continue;
            TColor colour = pixel;
            if (ColorToRGB(pixel) != 0) {
                // The grey is scaled into 0 to 100 over the measured range: 240 gives 100 and 110
                // gives 0. An empty or flat range gives 0 instead of dividing by zero.
                const int percent = largest > smallest ? (GetRValue(pixel) - smallest) * 100 / (largest - smallest) : 0;
                colour = Office11Mix(color1, color2, percent);
            }
            target.SetPixels(rect.Left + x, rect.Top + y, ColorToRGB(colour));
        }
}

// ---- themed painters

bool DrawThemedPart(ThemedObjectKind kind, TlnfCanvas& canvas, int part, int state, const TRect& rect) {
    // Returns false when no theme handle is available, so each caller falls back on its plain
    // painter.
    HTHEME theme = AcquireTheme(kind);
    if (!theme) return false;
    DrawThemeBackground(theme, canvas.Handle(), part, state, rect);
    return true;
}

void TnbNavBarXPBackgroundPainter::DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, bool erase,
                                                    TColor eraseColor, TColor color1, TColor color2, uint8_t alpha1,
                                                    uint8_t alpha2, TnbBarStyleGradientMode mode) const {
    // When the theme draws, picture, erase and colours are all ignored.
    if (DrawThemedPart(ThemedObjectKind::Tab, canvas, 10, 0, rect)) return;
    TnbNavBarBackgroundPainter::DoDrawBackground(canvas, rect, picture, erase, eraseColor, color1, color2, alpha1, alpha2, mode);
}

void TnbNavBarXPSelectionPainter::DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor backColor, uint32_t state) const {
    // Pressed or selected takes precedence over hot. Unlike the plain fallback, the themed path
    // also draws for the normal state.
    const int themeState = state & (sPressed | sSelected) ? 3 : state & sHotTracked ? 2 : 1;
    if (DrawThemedPart(ThemedObjectKind::ToolBar, canvas, 1, themeState, rect)) return;
    TnbNavBarSelectionPainter::DoDrawSelection(canvas, rect, backColor, state);
}

// The office frames are used only when no theme is available.
TnbNavBarXPButtonPainter::TnbNavBarXPButtonPainter() : TnbNavBarFramedButtonPainter(kOfficeFrames) {}

void TnbNavBarXPButtonPainter::DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1,
                                            TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode,
                                            TColor frameColor, uint32_t state) const {
    // Precedence is pressed, then hot, then active, then normal.
    const int themeState = state & sPressed ? 3 : state & sHotTracked ? 2 : state & sActive ? 5 : 1;
    if (DrawThemedPart(ThemedObjectKind::Button, canvas, 1, themeState, rect)) return;
    TnbNavBarFramedButtonPainter::DoDrawButton(canvas, rect, picture, color1, color2, alpha1, alpha2, mode, frameColor, state);
}

void TnbNavBarXPScrollButtonsPainter::DoDrawBottomButton(TlnfCanvas& canvas, const TRect& rect,
                                                         const TnbBaseButtonPainter& buttonPainter, TColor color1,
                                                         TColor color2, uint8_t alpha1, uint8_t alpha2,
                                                         TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const {
    const int themeState = state & sPressed ? 7 : state & sHotTracked ? 6 : 5;
    // After a themed draw, rect is removed from the clip so that later drawing on this canvas
    // leaves the button alone. The bottom button uses its own three state numbers, distinct from
    // the top button's.
    if (DrawThemedPart(ThemedObjectKind::ScrollBar, canvas, 1, themeState, rect)) {
        canvas.ExcludeClipRect(rect);
        return;
    }
    TnbNavBarScrollButtonsPainter::DoDrawBottomButton(canvas, rect, buttonPainter, color1, color2, alpha1, alpha2, mode,
                                                      frameColor, state);
}

void TnbNavBarXPScrollButtonsPainter::DoDrawTopButton(TlnfCanvas& canvas, const TRect& rect,
                                                      const TnbBaseButtonPainter& buttonPainter, TColor color1, TColor color2,
                                                      uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode,
                                                      TColor frameColor, uint32_t state) const {
    const int themeState = state & sPressed ? 3 : state & sHotTracked ? 2 : 1;
    if (DrawThemedPart(ThemedObjectKind::ScrollBar, canvas, 1, themeState, rect)) {
        canvas.ExcludeClipRect(rect);
        return;
    }
    TnbNavBarScrollButtonsPainter::DoDrawTopButton(canvas, rect, buttonPainter, color1, color2, alpha1, alpha2, mode,
                                                   frameColor, state);
}
