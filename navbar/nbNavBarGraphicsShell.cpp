// The shell's explorer-bar style and the painters of the XP explorer-bar view that draw with it.
#include <algorithm>
#include <cmath>
#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbNavBarLayout.h"

namespace {

// Resource numbers of the style module's pictures.
enum : int {
    // The eight sign numbers are contiguous from 100 to 107, so ShellStyleBitmap can range-check
    // them and decode the flags from the offset. The caption and background numbers lie outside
    // that range and are matched by the switch first.
    kSignExpandedNormal = 100, kSignExpandedNormalHot = 101, kSignCollapsedNormal = 102, kSignCollapsedNormalHot = 103,
    kSignExpandedSpecial = 104, kSignExpandedSpecialHot = 105, kSignCollapsedSpecial = 106, kSignCollapsedSpecialHot = 107,
    kSpecialCaption = 110, kNormalCaption = 112, kBackground = 114
};

// Each channel is cast to uint8_t, so a value outside 0..255 wraps around instead of being
// clamped.
TColor Rgb(int r, int g, int b) { return TColor(RGB(uint8_t(r), uint8_t(g), uint8_t(b))); }

// The picture must already be pf32bit and x, y must lie inside it, because the scan line is
// indexed directly at 4 bytes per pixel in B, G, R, A order. ColorToRGB turns system colours into
// plain RGB before the channels are split.
void SetPixel32(TBitmap& picture, int x, int y, TColor color, uint8_t alpha) {
    uint8_t* pixel = picture.ScanLine(y) + size_t(x) * 4;
    const COLORREF rgb = ColorToRGB(color);
    pixel[0] = GetBValue(rgb);
    pixel[1] = GetGValue(rgb);
    pixel[2] = GetRValue(rgb);
    pixel[3] = alpha;
}

// Interpolates each channel linearly with integer division. Step 0 gives from and step == steps
// gives to. For example, a channel going from 0 to 100 at step 50 of 99 gives 0 + 100 * 50 / 99 =
// 50. The max(steps, 1) keeps a steps of 0 from dividing by zero.
TColor Between(TColor from, TColor to, int step, int steps) {
    const COLORREF a = ColorToRGB(from), b = ColorToRGB(to);
    auto mix = [step, steps](int x, int y) { return x + (y - x) * step / std::max(steps, 1); };
    return Rgb(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// A caption band: a left-to-right gradient with the two top corners rounded off (fuchsia, which
// stays transparent when the band is stretched over a caption).
std::unique_ptr<TBitmap> CaptionPicture(TColor from, TColor to) {
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(TPixelFormat::pf32bit);
    picture->SetSize(100, 25);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 100; ++x) SetPixel32(*picture, x, y, Between(from, to, x, 99), 255);
    // Three pixels in each top corner are set to fuchsia with alpha 0. StretchTransparent later
    // makes fuchsia the transparent colour, so these corners show what lies beneath.
    for (const TPoint& p : {TPoint{0, 0}, TPoint{1, 0}, TPoint{0, 1}, TPoint{99, 0}, TPoint{98, 0}, TPoint{99, 1}})
        SetPixel32(*picture, p.X, p.Y, clFuchsia, 0);
    return picture;
}

// The gradient is vertical, from the first colour at y 0 to the second at y 199. Width 8 is enough
// because StretchDraw spreads it over the target rectangle.
std::unique_ptr<TBitmap> BackgroundPicture() {
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(TPixelFormat::pf32bit);
    picture->SetSize(8, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 8; ++x) SetPixel32(*picture, x, y, Between(Rgb(123, 162, 231), Rgb(99, 117, 214), y, 199), 255);
    return picture;
}

// A 22 x 22 sign: a disc with soft edges and two chevrons, pointing up for an expanded group.
std::unique_ptr<TBitmap> SignPicture(bool expanded, bool hot, bool special) {
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(TPixelFormat::pf32bit);
    picture->SetSize(22, 22);
    const TColor disc = Rgb(255, 255, 255);
    // Special discs are mostly see-through at alpha 70, while normal discs are opaque.
    const int discAlpha = special ? 70 : 255;
    const TColor rim = special ? Rgb(255, 255, 255) : Rgb(198, 211, 247);
    const TColor chevron = special ? (hot ? Rgb(224, 231, 255) : Rgb(255, 255, 255)) : (hot ? Rgb(66, 142, 255) : Rgb(33, 93, 198));
    // 10.5 is the middle of a 22-pixel grid whose pixels run 0..21.
    const double centre = 10.5, radius = 9.5;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            const double d = std::hypot(x - centre, y - centre);
            // Coverage is 1 well inside the circle and 0 outside it, and fractional within half a
            // pixel of the edge. A pixel at distance 9.7 gets 10.0 - 9.7 = 0.3, which softens the
            // outline.
            const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
            // Pixels farther than 8.5 from the centre form the rim. The rim always uses full alpha
            // scaled by coverage, so even a translucent special disc has a solid edge.
            const bool onRim = d > radius - 1.0;
            SetPixel32(*picture, x, y, onRim ? rim : disc, uint8_t(std::lround(cover * (onRim ? 255 : discAlpha))));
        }
    // Two chevrons, each two pixels thick, 4 pixels apart.
    for (int pair = 0; pair < 2; ++pair) {
        // Pair 0 starts at row 6 and pair 1 at row 10.
        const int top = 6 + pair * 4;
        for (int k = 0; k <= 3; ++k)
            for (int thick = 0; thick < 2; ++thick) {
                // When expanded, the tip (k 0, at x 10 and 11) is on the top row and the arms drop
                // as k grows, which makes an upward chevron. For top 6, k 0 fills rows 6-7 and k 3
                // fills rows 9-10 at x 7 and 14. The collapsed form mirrors this, with the tip on
                // rows 9-10.
                const int row = expanded ? top + k + thick : top + 3 - k + thick;
                SetPixel32(*picture, 10 - k, row, chevron, 255);
                SetPixel32(*picture, 11 + k, row, chevron, 255);
            }
    }
    return picture;
}

// The style sheet of the library's own style module: fonts of links and captions and the
// border of the caption box.
const char* const kStyleSheet =
    "BODY {font-family: Tahoma; font-size: 8pt; color: #215DC6}\n"
    "A {color: #215DC6; text-decoration: none}\n"
    "A:HOVER {color: #428EFF; text-decoration: underline}\n"
    ".LEARNABOUTCAPTION {font-weight: bold; color: #215DC6}\n"
    ".LEARNABOUTBOX {border: 1px solid '#FFFFFF'}\n";

// A single style is shared by every user. The users count pairs Acquire with Release, so the style
// is loaded once and freed only when the last user lets go.
struct ShellStyleState {
    TnbShellExplorerBarStyle style;
    int users = 0;
};
// Function-local static, so the state is built on first use.
ShellStyleState& State() {
    static ShellStyleState state;
    return state;
}

void LoadStyle(TnbShellExplorerBarStyle& style) {
    style.captions[0] = ShellStyleBitmap(kSpecialCaption);
    style.captions[1] = ShellStyleBitmap(kNormalCaption);
    style.background = ShellStyleBitmap(kBackground);
    // [expanded][hot][special]
    const int ids[2][2][2] = {{{kSignCollapsedNormal, kSignCollapsedSpecial}, {kSignCollapsedNormalHot, kSignCollapsedSpecialHot}},
                              {{kSignExpandedNormal, kSignExpandedSpecial}, {kSignExpandedNormalHot, kSignExpandedSpecialHot}}};
    for (int e = 0; e < 2; ++e)
        for (int h = 0; h < 2; ++h)
            for (int s = 0; s < 2; ++s) style.signs[e][h][s] = ShellStyleBitmap(ids[e][h][s]);
    // Each font starts from the default font (the platform has no separate message font) and
    // takes the settings of its selectors in order.
    const TnbStyleSheetParser parser(ShellStyleSheet());
    struct FontSource {
        TFont* font;
        std::vector<std::string> selectors;
    };
    const FontSource fonts[] = {{&style.linkFont, {"BODY ", "A "}},
                                {&style.linkHotFont, {"BODY ", "A ", "A:HOVER "}},
                                {&style.captionFont, {"BODY ", ".LEARNABOUTCAPTION "}},
                                {&style.captionHotFont, {"BODY ", ".LEARNABOUTCAPTION ", "A:HOVER "}}};
    for (const FontSource& source : fonts) {
        // Resetting to a fresh TFont first means a repeat load (from Refresh) does not keep
        // settings left by the previous load.
        source.font->Assign(TFont());
        for (const std::string& selector : source.selectors) parser.ApplyFont(selector, *source.font);
    }
    // Reset before reading, so a colour from an earlier load does not survive if ReadBorderColor
    // writes nothing.
    style.borderColor = clNone;
    parser.ReadBorderColor(".LEARNABOUTBOX", style.borderColor);
    style.loaded = true;
}

// Releases the pictures and marks the style unloaded. The fonts keep their last settings until the
// next LoadStyle resets them.
void FreeStyle(TnbShellExplorerBarStyle& style) {
    for (auto& caption : style.captions) caption.reset();
    style.background.reset();
    for (auto& expanded : style.signs)
        for (auto& hot : expanded)
            for (auto& sign : hot) sign.reset();
    style.borderColor = clNone;
    style.loaded = false;
}

// Stretches a picture over rect with fuchsia transparent.
void StretchTransparent(TlnfCanvas& canvas, const TRect& rect, TBitmap& picture) {
    // Sets transparency on the shared picture itself, so the setting persists for later draws of
    // the same bitmap.
    picture.SetTransparentColor(clFuchsia);
    picture.SetTransparent(true);
    canvas.Canvas().StretchDraw(rect, picture);
}

}  // namespace

std::unique_ptr<TBitmap> ShellStyleBitmap(int id) {
    switch (id) {
    case kSpecialCaption: return CaptionPicture(Rgb(0, 73, 181), Rgb(41, 93, 206));
    case kNormalCaption: return CaptionPicture(Rgb(255, 255, 255), Rgb(198, 211, 247));
    case kBackground: return BackgroundPicture();
    default: break;
    }
    // Any other number, such as 108 or 111, yields no picture. The painters then fall back to
    // their base drawing.
    if (id < kSignExpandedNormal || id > kSignCollapsedSpecialHot) return nullptr;
    const int k = id - kSignExpandedNormal;   // bit 0 hot, bit 1 collapsed, bit 2 special
    // For example, 105 gives k = 5: hot, not collapsed (so expanded), and special.
    return SignPicture(!(k & 2), k & 1, k & 4);
}

std::string ShellStyleSheet() { return kStyleSheet; }

void AcquireShellExplorerBarStyle() {
    // Only the first acquirer loads the style; later ones just add to the count.
    if (State().users++ == 0) LoadStyle(State().style);
}

void RefreshShellExplorerBarStyle() {
    // Reloads in place only while someone holds the style, so an unheld style stays unloaded.
    if (State().users == 0) return;
    FreeStyle(State().style);
    LoadStyle(State().style);
}

void ReleaseShellExplorerBarStyle() {
    // A Release without a matching Acquire is ignored, so the count never goes below zero.
    if (State().users == 0) return;
    if (--State().users == 0) FreeStyle(State().style);
}

// Returned even while unloaded. Its pointers are then null, and each painter below checks for
// that.
const TnbShellExplorerBarStyle& ShellExplorerBarStyle() { return State().style; }

bool ExplorerBarThemeOpen() { return AcquireTheme(ThemedObjectKind::ExplorerBar) != 0; }

void TnbNavBarXPExplorerBarBackgroundPainter::DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, bool erase,
                                                               TColor eraseColor, TColor color1, TColor color2, uint8_t alpha1,
                                                               uint8_t alpha2, TnbBarStyleGradientMode mode) const {
    TBitmap* background = ShellExplorerBarStyle().background.get();
    // The themed picture is used only when the explorer-bar theme opens and the background is
    // loaded; otherwise the base painter draws.
    if (ExplorerBarThemeOpen() && background) {
        StretchTransparent(canvas, rect, *background);
        return;
    }
    TnbNavBarBackgroundPainter::DoDrawBackground(canvas, rect, picture, erase, eraseColor, color1, color2, alpha1, alpha2, mode);
}

void TnbNavBarXPExplorerBarButtonPainter::DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1,
                                                       TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode,
                                                       TColor frameColor, uint32_t state) const {
    const TnbShellExplorerBarStyle& style = ShellExplorerBarStyle();
    // A special group prefers captions[0] but falls back to captions[1], which may itself be null.
    TBitmap* caption = (state & sSpecial) && style.captions[0] ? style.captions[0].get() : style.captions[1].get();
    if (ExplorerBarThemeOpen() && caption) {
        StretchTransparent(canvas, rect, *caption);
        return;
    }
    TnbNavBarExplorerButtonPainter::DoDrawButton(canvas, rect, picture, color1, color2, alpha1, alpha2, mode, frameColor, state);
}

void TnbNavBarXPExplorerBarSignPainter::DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor foreColor, TColor color1,
                                                   TColor color2, uint32_t state) const {
    const TnbShellExplorerBarStyle& style = ShellExplorerBarStyle();
    const int expanded = state & sExpanded ? 1 : 0, hot = state & sHotTracked ? 1 : 0;
    TBitmap* sign = style.signs[expanded][hot][state & sSpecial ? 1 : 0].get();
    // A missing special sign falls back to the normal sign for the same expanded and hot state.
    if (!sign) sign = style.signs[expanded][hot][0].get();
    if (!ExplorerBarThemeOpen() || !sign) {
        TnbNavBarExplorerBarSignPainter::DoDrawSign(canvas, rect, foreColor, color1, color2, state);
        return;
    }
    // Without a normal caption picture, the sign is stretched over rect instead of being blended
    // pixel by pixel.
    if (!style.captions[1]) {
        StretchTransparent(canvas, rect, *sign);
        return;
    }
    // Blended by the sign's own alpha at the rectangle's top-left corner.
    TCanvas& target = canvas.Canvas();
    // The sign is drawn at its own size from rect's top-left corner, without scaling, reading and
    // writing the canvas one pixel at a time.
    for (int y = 0; y < sign->Height(); ++y) {
        const uint8_t* row = sign->ScanLine(y);
        for (int x = 0; x < sign->Width(); ++x) {
            const uint8_t* source = row + size_t(x) * 4;
            const int alpha = source[3];
            const int px = rect.Left + x, py = rect.Top + y;
            const COLORREF below = ColorToRGB(target.Pixels(px, py));
            // Computes (s * a + (255 - a) * d) / 256 + 1, capped at 255. At alpha 255 with s 200
            // this gives 199 + 1 = 200. At alpha 0 with d 100 it gives 99 + 1 = 100.
            auto blend = [alpha](int s, int d) { return std::min(255, (s * alpha + (255 - alpha) * d) / 256 + 1); };
            target.SetPixels(px, py, Rgb(blend(source[2], GetRValue(below)), blend(source[1], GetGValue(below)),
                                         blend(source[0], GetBValue(below))));
        }
    }
}
