/*
 * Keeps a shared palette of 34 global colours. The colours come from a per-scheme table when the
 * current visual style's colour name matches one of three schemes, and from system colours
 * otherwise; grip brushes and three small bitmaps are built from them. Users bracket their use
 * with AddOffice11ColorsUser and RemoveOffice11ColorsUser: the first user fills the palette and
 * creates the resources, and the last user destroys them. The file also holds drawing helpers that
 * read this state: solid and gradient fills, grip dots, a size grip, and colour mixing, scaling
 * and fading.
 */
#include "navbar/nbOffice11.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/FrameDraw.h"
#include "navbar/lnfGraphicsBitmaps.h"
#include "navbar/nbThemeManager.h"
#include "rtl/SysUtils.h"

TColor Office11Palette01 = 0;
TColor Office11Palette02 = 0;
TColor Office11Palette03 = 0;
TColor Office11Palette04 = 0;
TColor Office11Palette05 = 0;
TColor Office11Palette06 = 0;
TColor Office11Palette07 = 0;
TColor Office11Palette08 = 0;
TColor Office11Palette09 = 0;
TColor Office11Palette10 = 0;
TColor Office11Palette11 = 0;
TColor Office11Palette12 = 0;
TColor Office11Palette13 = 0;
TColor Office11Palette14 = 0;
TColor Office11Palette15 = 0;
TColor Office11Palette16 = 0;
TColor Office11Palette17 = 0;
TColor Office11Palette18 = 0;
TColor Office11Palette19 = 0;
TColor Office11Palette20 = 0;
TColor Office11Palette21 = 0;
TColor Office11Palette22 = 0;
TColor Office11Palette23 = 0;
TColor Office11Palette24 = 0;
TColor Office11Palette25 = 0;
TColor Office11Palette26 = 0;
TColor Office11Palette27 = 0;
TColor Office11Palette28 = 0;
TColor Office11Palette29 = 0;
TColor Office11Palette30 = 0;
TColor Office11Palette31 = 0;
TColor Office11Palette32 = 0;
TColor Office11Palette33 = 0;
TColor Office11Palette34 = 0;
// Entry i points at Office11Palette(i+1), so the loops below fill the globals by index; index 14
// is Office11Palette15.
TColor* const kPaletteEntries[34] = {&Office11Palette01, &Office11Palette02, &Office11Palette03, &Office11Palette04, &Office11Palette05, &Office11Palette06, &Office11Palette07, &Office11Palette08, &Office11Palette09, &Office11Palette10, &Office11Palette11, &Office11Palette12, &Office11Palette13, &Office11Palette14, &Office11Palette15, &Office11Palette16, &Office11Palette17, &Office11Palette18, &Office11Palette19, &Office11Palette20, &Office11Palette21, &Office11Palette22, &Office11Palette23, &Office11Palette24, &Office11Palette25, &Office11Palette26, &Office11Palette27, &Office11Palette28, &Office11Palette29, &Office11Palette30, &Office11Palette31, &Office11Palette32, &Office11Palette33, &Office11Palette34};

namespace {

// Themed values per entry as RRGGBB: blue, olive, silver.
const uint32_t kSchemeColors[34][3] = {
    {0xDDECFE, 0xF4F7DE, 0xF3F4FA},
    {0x81A9E2, 0xB7C691, 0x9997B5},
    {0x9EBEF5, 0xD9D9A7, 0xD7D7E5},
    {0xC3DAF9, 0xF2F0E4, 0xF3F3F7},
    {0x6A8CCB, 0x608058, 0x6E6D8F},
    {0xF1F9FF, 0xF4F7DE, 0xFFFFFF},
    {0x2A66C9, 0x74865E, 0x7A7999},
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x000080, 0x3F5D38, 0x4B4B6F},
    {0xFFF4CC, 0xFFF4CC, 0xFFF4CC},
    {0xFFD091, 0xFFD091, 0xFFD091},
    {0xFFD38E, 0xFFD38E, 0xFFD38E},
    {0x000000, 0x000000, 0x000000},
    {0x8D8D8D, 0x8D8D8D, 0x8D8D8D},
    {0x3E6DB9, 0x8B9E7E, 0x8583A1},
    {0x002D96, 0x758D5E, 0x7C7C94},
    {0xBEDAFB, 0xAFBA91, 0xE5E5EB},
    {0xFBE694, 0xFBE694, 0xFBE694},
    {0x002D96, 0x608058, 0x7C7C94},
    {0xC4DAFA, 0xF2F1E4, 0xF3F3F7},
    {0x002D96, 0x758D5E, 0x7C7C94},
    {0xD3E5FB, 0xF2F5DB, 0xF0F1F8},
    {0x88AEE4, 0xBCC997, 0xA09EBA},
    {0xFFFFDC, 0xFFFFDC, 0xFFFFDC},
    {0xF7C05B, 0xF7C05B, 0xF7C05B},
    {0xFBE694, 0xFBE694, 0xFBE694},
    {0xEE9515, 0xEE9515, 0xEE9515},
    {0xE87F08, 0xE87F08, 0xE87F08},
    {0xF7DA7C, 0xF7DA7C, 0xF7DA7C},
    {0x5987D6, 0xAFC082, 0xA8A7BF},
    {0x033893, 0x637A44, 0x706F91},
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x5987D6, 0xAFC082, 0xA8A7BF},
    {0x033893, 0x637A44, 0x706F91},
};

// Two further colours per scheme whose even mix is entry 15.
const uint32_t kPalette15Sources[3][2] = {{0x003591, 0x7BA4E0}, {0x60776B, 0xB5C48F}, {0x767492, 0x9391B0}};
// The dark grip colour for each scheme, in the same column order as kSchemeColors.
const uint32_t kGripDark[3] = {0x274176, 0x515E33, 0x545475};

// Unpacks 0xRRGGBB into the RGB packing; for example, red comes from bits 16 to 23.
TColor FromRRGGBB(uint32_t v) { return TColor(RGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v))); }

// State shared by every palette user: the detected scheme, the user count, and the resources that
// exist only while the count is above zero.
struct Office11State {
    Office11Scheme scheme = Office11Scheme::None;
    bool themed = false;
    int users = 0;
    TColor gripDark = 0, gripLight = 0;
    HBRUSH gripDarkBrush = nullptr, gripLightBrush = nullptr;
    std::unique_ptr<TBitmap> submenuArrow, expandMinus, expandPlus;
    // Says whether GradientFill may be used; when it is cleared, PaintGradient draws bands of
    // solid colour instead.
    bool gradientFill = true;
};

Office11State& State() {
    static Office11State state;
    return state;
}

TColor Sys(TColor c) { return TColor(ColorToRGB(c)); }

// percent weights a and the remainder weights b, with each channel rounded by MulDiv and capped at
// 255. For a = 200, b = 100 and percent 22, the channel is 44 + 78 = 122. Unlike Office11Mix, the
// result is not snapped to a screen colour.
TColor RawMix(TColor a, TColor b, int32_t percent) {
    const COLORREF ca = ColorToRGB(a), cb = ColorToRGB(b);
    auto ch = [&](uint8_t (*get)(COLORREF)) {
        return uint8_t(std::min(255, MulDiv(get(cb), 100 - percent, 100) + MulDiv(get(ca), percent, 100)));
    };
    return TColor(RGB(ch(GetRValue), ch(GetGValue), ch(GetBValue)));
}

TColor GroupCaption(bool light) {
    const COLORREF face = ColorToRGB(clBtnFace);
    // For a face channel of 212, the light form is 212 * 127 / 255 + 128 = 233 and the dark form
    // is 212 - 3 + 4 = 213, both in integer arithmetic.
    auto ch = [&](uint8_t c) { return uint8_t(light ? c * 127 / 255 + 128 : c - c * 4 / 255 + 4); };
    return GetNearestScreenColor(TColor(RGB(ch(GetRValue(face)), ch(GetGValue(face)), ch(GetBValue(face)))));
}

void FillPalette() {
    Office11State& s = State();
    s.scheme = DetectOffice11Scheme();
    // The themed branch needs both a known scheme and visual styles; otherwise the system-colour
    // branch below runs.
    s.themed = s.scheme != Office11Scheme::None && StylesAvailableFor();
    if (s.themed) {
        // The column is the scheme value less one, so it relies on the schemes after None
        // following the table's column order.
        const int column = int(s.scheme) - 1;
        for (int i = 0; i < 34; ++i) *kPaletteEntries[i] = FromRRGGBB(kSchemeColors[i][column]);
        // The table value for entry 15 is replaced by an even mix of two further colours, which is
        // not snapped to a screen colour.
        Office11Palette15 = RawMix(FromRRGGBB(kPalette15Sources[column][0]), FromRRGGBB(kPalette15Sources[column][1]), 50);
        s.gripDark = FromRRGGBB(kGripDark[column]);
        s.gripLight = clWhite;
        return;
    }
    // Without a theme, every entry comes from the current system colours, so a colour change takes
    // effect only through ReloadOffice11Colors.
    const TColor face = clBtnFace, shadow = clBtnShadow, window = clWindow;
    const TColor values[34] = {
        Office11Mix(face, window, 22), Office11Mix(face, window, 96), Sys(face), Office11Mix(face, window, 20),
        Office11Mix(shadow, window, 70), clWhite, Sys(shadow), Sys(clBtnHighlight), Sys(clHighlight),
        HighlightTintLight(), HighlightTintLight(), HighlightTintDark(), Sys(clBtnText), Sys(clGrayText),
        Office11Mix(shadow, face, 50), Sys(shadow), Sys(face), HighlightTint(41, 11, 48), Sys(shadow), Sys(face),
        GetNearestScreenColor(shadow), GroupCaption(true), GroupCaption(false), HighlightTintLight(),
        HighlightTintLight(), HighlightTint(41, 11, 48), HighlightTint(41, 11, 48), HighlightTintDark(),
        HighlightTintDark(), GetNearestScreenColor(shadow), GetNearestScreenColor(shadow), Sys(clHighlightText),
        GetNearestScreenColor(face), GetNearestScreenColor(shadow)};
    for (int i = 0; i < 34; ++i) *kPaletteEntries[i] = values[i];
    s.gripDark = Office11Mix(shadow, window, 76);
    s.gripLight = Sys(window);
}

// The program's three small pictures: an arrow in shades of grey on a magenta background (the
// shades are spread over the palette's two arrow colours), and a minus and a plus box.
std::unique_ptr<TBitmap> MakeSubmenuArrow() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(4, 7);
    TCanvas& c = bitmap->Canvas();
    c.Brush().SetColor(clFuchsia);
    c.FillRect({0, 0, 4, 7});
    // Column c covers rows c to 6 - c, so the columns hold 7, 5, 3 and 1 pixels, with shades of
    // 40, 100, 160 and 220.
    for (int column = 0; column < 4; ++column) {
        const uint8_t shade = uint8_t(40 + column * 60);
        for (int y = column; y < 7 - column; ++y) c.SetPixels(column, y, TColor(RGB(shade, shade, shade)));
    }
    return bitmap;
}

std::unique_ptr<TBitmap> MakeExpandButton(bool plus) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(11, 11);
    TCanvas& c = bitmap->Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect({0, 0, 11, 11});
    // The box is 11 by 11 with a one-pixel frame; the minus is a 5 by 1 bar at row 5, and the plus
    // adds a 1 by 5 bar at column 5.
    c.Brush().SetColor(TColor(RGB(158, 174, 191)));
    c.FrameRect({0, 0, 11, 11});
    c.Brush().SetColor(TColor(RGB(46, 70, 95)));
    c.FillRect({3, 5, 8, 6});
    if (plus) c.FillRect({5, 3, 6, 8});
    return bitmap;
}

void RecolourSubmenuArrow(TBitmap& bitmap) {
    TCanvas& c = bitmap.Canvas();
    const TColor background = c.Pixels(0, 0);
    TColor first = Office11Palette01, second = Office11Palette02;
    // If the two palette colours match, the second becomes white when the first is black and black
    // otherwise, so the shades still differ.
    if (first == second) second = (first & 0xFFFFFF) == 0 ? clWhite : clBlack;
    int smallest = 255, largest = 1;
    // Pixels that equal the top-left pixel or are pure black are left alone; the others are graded
    // by their red channel.
    auto shaded = [&](TColor p) { return p != background && (p & 0xFFFFFF) != 0; };
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor p = c.Pixels(x, y);
            if (!shaded(p)) continue;
            smallest = std::min(smallest, int(GetRValue(COLORREF(p))));
            largest = std::max(largest, int(GetRValue(COLORREF(p))));
        }
    if (largest <= smallest) return;   // one shade only: nothing to spread
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor p = c.Pixels(x, y);
            if (!shaded(p)) continue;
            // Each graded pixel takes (red - smallest) * 100 / (largest - smallest) percent of the
            // first colour. With shades from 100 to 220, a pixel of 160 is an even mix and a pixel
            // of 220 is the first colour.
            c.SetPixels(x, y, Office11Mix(first, second, MulDiv(GetRValue(COLORREF(p)) - smallest, 100, largest - smallest)));
        }
}

void DestroyResources() {
    Office11State& s = State();
    // Brushes are GDI objects and must be deleted; the pointers are cleared so that a second call
    // deletes nothing.
    if (s.gripDarkBrush) DeleteObject(s.gripDarkBrush);
    if (s.gripLightBrush) DeleteObject(s.gripLightBrush);
    s.gripDarkBrush = s.gripLightBrush = nullptr;
    s.submenuArrow.reset();
    s.expandMinus.reset();
    s.expandPlus.reset();
}

void CreateResources() {
    Office11State& s = State();
    s.gripDarkBrush = CreateSolidBrush(ColorToRGB(s.gripDark));
    s.gripLightBrush = CreateSolidBrush(ColorToRGB(s.gripLight));
    s.submenuArrow = MakeSubmenuArrow();
    // The arrow is recoloured from the palette, so FillPalette must run before this.
    RecolourSubmenuArrow(*s.submenuArrow);
    s.expandMinus = MakeExpandButton(false);
    s.expandPlus = MakeExpandButton(true);
}

std::u16string UpperAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return text;
}

}  // namespace

Office11Scheme DetectOffice11Scheme() {
    if (!StylesAvailableFor()) return Office11Scheme::None;
    std::u16string file, color, size;
    // A failing theme-name query counts as no scheme, the same as missing visual styles.
    if (GetCurrentThemeName(file, color, size) != S_OK) return Office11Scheme::None;
    // The colour name decides whatever the theme file, as on every system after the first with
    // visual styles.
    const std::u16string name = UpperAscii(color);
    if (name == u"NORMALCOLOR") return Office11Scheme::Blue;
    if (name == u"HOMESTEAD") return Office11Scheme::Olive;
    if (name == u"METALLIC") return Office11Scheme::Silver;
    return Office11Scheme::None;
}

Office11Scheme CurrentOffice11Scheme() { return State().scheme; }
bool Office11PaletteThemed() { return State().themed; }

void AddOffice11ColorsUser() {
    // Only the step up from zero users fills the palette and builds the resources; later users
    // share them.
    if (State().users++ == 0) {
        FillPalette();
        CreateResources();
    }
}

void ReloadOffice11Colors() {
    FillPalette();
    // The palette is refilled even with no users, but the resources are rebuilt only while some
    // user holds them, so they never exist at zero users.
    if (State().users > 0) {
        DestroyResources();
        CreateResources();
    }
}

void RemoveOffice11ColorsUser() {
    // A call at zero users does nothing, so extra removals cannot drive the count below zero.
    if (State().users > 0 && --State().users == 0) DestroyResources();
}

HBRUSH Office11GripDarkBrush() { return State().gripDarkBrush; }
HBRUSH Office11GripLightBrush() { return State().gripLightBrush; }
TBitmap* Office11SubmenuArrow() { return State().submenuArrow.get(); }
// These return null before the first user arrives and after the last user has gone.
TBitmap* Office11ExpandButton(bool plus) { return (plus ? State().expandPlus : State().expandMinus).get(); }

TColor Office11Mix(TColor a, TColor b, int32_t percent) { return GetNearestScreenColor(RawMix(a, b, percent)); }

void SetOffice11GradientFillAvailable(bool available) { State().gradientFill = available; }

void PaintSolidRect(HDC dc, const TRect& rect, TColor color) {
    HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

void PaintGradient(HDC dc, const TRect& rect, TColor color1, TColor color2, bool horizontal) {
    const COLORREF from = ColorToRGB(color1), to = ColorToRGB(color2);
    // When both ends are equal after system colours are resolved, a single solid fill is drawn.
    if (from == to) {
        PaintSolidRect(dc, rect, TColor(from));
        return;
    }
    if (State().gradientFill) {
        TRIVERTEX vertices[2];
        // TRIVERTEX channels are 16 bits wide, so each 8-bit channel moves into the high byte.
        vertices[0] = {rect.Left, rect.Top, uint16_t(GetRValue(from) << 8), uint16_t(GetGValue(from) << 8),
                       uint16_t(GetBValue(from) << 8), 0};
        vertices[1] = {rect.Right, rect.Bottom, uint16_t(GetRValue(to) << 8), uint16_t(GetGValue(to) << 8),
                       uint16_t(GetBValue(to) << 8), 0};
        GRADIENT_RECT mesh{0, 1};
        GradientFill(dc, vertices, 2, &mesh, 1, horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
        return;
    }
    const int32_t origin = horizontal ? rect.Left : rect.Top;
    const int32_t extent = horizontal ? rect.Right - rect.Left : rect.Bottom - rect.Top;
    // There are at most 256 bands, with one band per pixel when the run is shorter. A 1000-pixel
    // run gives 256 bands whose edges fall at MulDiv(i + 1, 1000, 256), so the first band ends 4
    // pixels in, and band i is i / 255 of the way from color1 to color2.
    const int32_t bands = std::min(extent, 256);
    if (bands <= 0) return;
    int32_t start = origin;
    for (int32_t i = 0; i < bands; ++i) {
        const int32_t end = origin + MulDiv(i + 1, extent, bands);
        auto ch = [&](uint8_t (*get)(COLORREF)) {
            return bands == 1 ? get(from) : uint8_t(get(from) + MulDiv(i, get(to) - get(from), bands - 1));
        };
        if (end > start) {
            TRect band = horizontal ? TRect{start, rect.Top, end, rect.Bottom} : TRect{rect.Left, start, rect.Right, end};
            PaintSolidRect(dc, band, TColor(RGB(ch(GetRValue), ch(GetGValue), ch(GetBValue))));
        }
        start = end;
        if (end >= origin + extent) break;
    }
}

void DrawGripDots(HDC dc, const TRect& rect, bool downward, HBRUSH light, HBRUSH dark) {
    // A null brush falls back to the shared grip brush; if that is also null, its square is
    // skipped.
    if (!light) light = State().gripLightBrush;
    if (!dark) dark = State().gripDarkBrush;
    const int32_t extent = downward ? rect.Bottom - rect.Top : rect.Right - rect.Left;
    const int32_t r = extent % 4;
    // The remainder of the run over the 4-pixel cell sets the start offset, and remainders 1, 2
    // and 3 all shift by 1. A 14-pixel run starts 1 pixel in and fits dots at 1, 5 and 9.
    const int32_t shift = r < 2 ? r : r / 2;
    int32_t x = rect.Left + (downward ? 0 : shift), y = rect.Top + (downward ? shift : 0);
    // Along the run a cell takes 4 pixels; across it only its painted 3 pixels need to fit, so
    // that the 3-pixel rows of the size grip get their dots.
    while (x + (downward ? 3 : 4) <= rect.Right && y + (downward ? 4 : 3) <= rect.Bottom) {
        // The light square sits one pixel right and down under the dark one, so only its
        // lower-right edge shows.
        if (light) FillRect(dc, {x + 1, y + 1, x + 3, y + 3}, light);
        if (dark) FillRect(dc, {x, y, x + 2, y + 2}, dark);
        if (downward) y += 4;
        else x += 4;
    }
}

void PaintSizeGrip(HDC dc, const TRect& rect, TColor dark, TColor light) {
    // clDefault leaves the brush null, so DrawGripDots uses the shared grip brushes; brushes made
    // here are deleted below.
    HBRUSH darkBrush = dark == clDefault ? nullptr : CreateSolidBrush(ColorToRGB(dark));
    HBRUSH lightBrush = light == clDefault ? nullptr : CreateSolidBrush(ColorToRGB(light));
    // Draws three rows of dots in the bottom-right corner, each row 4 pixels higher and 4 pixels
    // narrower from the left; widths of 12, 8 and 4 pixels give 3, 2 and 1 dots.
    TRect strip{rect.Right - 12, rect.Bottom - 3, rect.Right, rect.Bottom};
    for (int row = 0; row < 3; ++row) {
        DrawGripDots(dc, strip, false, lightBrush, darkBrush);
        strip = {strip.Left + 4, strip.Top - 4, strip.Right, strip.Bottom - 4};
    }
    if (darkBrush) DeleteObject(darkBrush);
    if (lightBrush) DeleteObject(lightBrush);
}

TColor ScaleColor(TColor color, int32_t percent) {
    const COLORREF c = ColorToRGB(color);
    // Each channel is multiplied by percent / 100 and rounded before ClampChannel, so 60 percent
    // turns 200 into 120.
    auto ch = [&](uint8_t v) { return ClampChannel(int(std::lround(v * percent / 100.0))); };
    return TColor(RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c))));
}

TColor FadeColor(TColor color, int32_t percent) {
    const COLORREF c = ColorToRGB(color);
    // Each channel keeps percent of its value and gains the rest from white. With percent 40, a
    // channel of 100 becomes 40 + 153 = 193; percent 0 gives white, and percent 100 leaves the
    // colour as it is.
    const int white = int(std::lround(255 - percent / 100.0 * 255));
    auto ch = [&](uint8_t v) { return ClampChannel(int(std::lround(v * percent / 100.0)) + white); };
    return TColor(RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c))));
}
