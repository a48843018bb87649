/*
 * Builds and caches the drawing resources the painters share: two checkerboard scroll-track
 * patterns, indicator glyph bitmaps, the radio button image list and the registry of named
 * painters. All of them live in one function-local PainterResources, and each is created lazily by
 * its accessor. System colours are turned into RGB when a resource is built, so
 * RefreshScrollTrackPatterns and RecomposeRadioButtonImages must run again to pick up new values.
 * Radio buttons are stored as one map of pixel classes plus a colour table per kind, state, check
 * and highlight combination, and DrawRadio looks up each pixel's class in the chosen table.
 */
#include "navbar/lnfLookAndFeelPaintersImages.h"

#include <algorithm>

#include "navbar/lnfGraphicsBitmaps.h"
#include "navbar/nbOffice11.h"

namespace {

// patterns[0] is the normal track and patterns[1] the pressed one. Each pointer stays null until
// its accessor first needs it.
struct PainterResources {
    std::unique_ptr<TBitmap> patterns[2];
    std::unique_ptr<TBitmap> indicators[kIndicatorImageCount];
    std::unique_ptr<TlnfRadioButtonImageList> radios;
    TlnfExtendedStylePainters registry;
};

PainterResources& Resources() {
    static PainterResources resources;
    return resources;
}

// The six indicator glyphs, rows top to bottom ('X' black, '.' white).
const char* const kIndicatorRows[kIndicatorImageCount][9] = {
    {"..X.....", "..XX....", "..XXX...", "..XXXX..", "..XXXXX.", "..XXXX..", "..XXX...", "..XX....", "..X....."},
    {".XX.XX..", "...X....", "...X....", "...X....", "...X....", "...X....", "...X....", "...X....", ".XX.XX.."},
    {"........", "...X....", ".X.X.X..", "..XXX...", "...X....", "..XXX...", ".X.X.X..", "...X....", "........"},
    {"........", "........", "...X....", "..XXX...", "..XXX...", "..XXX...", "...X....", "........", "........"},
    {"..X.....", "..XX....", "....X...", "..X..X..", "..XX.XX.", "..X..X..", "....X...", "..XX....", "..X....."},
    {"........", "XXXXXXXX", "X......X", "X......X", ".X....X.", "..XXXX..", "..X..X..", "..X..X..", "..XXXX.."},
};

std::unique_ptr<TBitmap> NewBitmap(int32_t width, int32_t height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    return bitmap;
}

}  // namespace

// Only the first pattern is tested, because RefreshScrollTrackPatterns creates both together.
TBitmap& ScrollTrackPattern(bool pressed) {
    PainterResources& r = Resources();
    if (!r.patterns[0]) RefreshScrollTrackPatterns();
    return *r.patterns[pressed ? 1 : 0];
}

// Existing bitmaps are repainted in place rather than replaced, so references returned earlier
// still reach the same objects.
void RefreshScrollTrackPatterns() {
    PainterResources& r = Resources();
    for (auto& pattern : r.patterns)
        if (!pattern) pattern = NewBitmap(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Pixels whose x and y share parity take the first colour. So (0,0) is face and (1,0)
            // highlight in the normal pattern, and black and dark shadow in the pressed one.
            const bool same = (x % 2) == (y % 2);
            r.patterns[0]->Canvas().SetPixels(x, y, TColor(ColorToRGB(same ? clBtnFace : clBtnHighlight)));
            r.patterns[1]->Canvas().SetPixels(x, y, TColor(ColorToRGB(same ? clBlack : cl3DDkShadow)));
        }
}

TSize MeasuredCheckBoxSize() {
    // One cell of the system check box picture; its size follows the menu check mark metric.
    return {GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK)};
}

// index is not range-checked here; PaintIndicatorImage keeps it in range. Each image is built on
// first request and then kept.
TBitmap& IndicatorImage(int index) {
    PainterResources& r = Resources();
    auto& image = r.indicators[index];
    if (!image) {
        image = NewBitmap(8, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 8; ++x)
                image->Canvas().SetPixels(x, y, kIndicatorRows[index][y][x] == 'X' ? clBlack : clWhite);
        // White becomes transparent, so only the black glyph pixels are drawn.
        image->SetTransparentColor(clWhite);
        image->SetTransparent(true);
    }
    return *image;
}

// --- Radio buttons ----------------------------------------------------------------------------

TlnfRadioButtonImageList::TlnfRadioButtonImageList() {
    // The radio cell and its dot are ours to choose: a 12 × 12 circle with a 4 × 4 dot.
    const int32_t w = width_, h = height_;
    const TRect dot{4, 4, 8, 8};
    // Pixel classes, stored row-major: 0 outside, 1 and 2 the upper-left and lower-right outer
    // ring, 3 and 4 the same halves of the inner ring, 5 body and 6 dot.
    pattern_.assign(size_t(w) * size_t(h), 0);
    auto at = [&](int32_t x, int32_t y) -> uint8_t& { return pattern_[size_t(y) * size_t(w) + size_t(x)]; };
    // True below the diagonal from top-right to bottom-left. With w=h=12, (11,11) is lower-right,
    // while (0,11), lying on the diagonal, counts as upper-left.
    auto lowerRight = [&](int32_t x, int32_t y) { return (h - 1) * (w - x - 1) < y * (w - 1); };

    // Outer ring: the outline of a round rectangle.
    std::unique_ptr<TBitmap> ring = NewBitmap(w, h);
    TCanvas& rc = ring->Canvas();
    rc.Brush().SetColor(clWhite);
    rc.FillRect({0, 0, w, h});
    rc.Pen().SetColor(clBlack);
    // The outline is drawn black on white, so the black pixels afterwards are exactly the ring.
    RoundRect(rc.Handle(), 0, 0, w, h, w - 1, h - 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((rc.Pixels(x, y) & 0xFFFFFF) == 0) at(x, y) = lowerRight(x, y) ? 2 : 1;

    // Body: every pixel reached from the middle columns before the ring.
    for (int32_t y = 1; y <= h - 2; ++y) {
        // Each row walks out from the two centre columns and stops at the first ring pixel. The
        // top and bottom rows are skipped.
        for (int32_t x = w / 2 - 1; x >= 0 && at(x, y) == 0; --x) at(x, y) = 5;
        for (int32_t x = w / 2; x < w && at(x, y) == 0; ++x) at(x, y) = 5;
    }
    // Inner ring: the body pixels next to the outer ring, found by rows and by columns.
    std::vector<bool> inner(pattern_.size(), false);
    auto mark = [&](int32_t x, int32_t y) { inner[size_t(y) * size_t(w) + size_t(x)] = true; };
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int direction : {-1, 1}) {
            int32_t x = direction < 0 ? w / 2 - 1 : w / 2, last = -1;
            // The last body pixel reached on each side becomes inner ring. On rows 1 and h-2, the
            // whole run is marked.
            for (; x >= 0 && x < w && at(x, y) > 2; x += direction) {
                if (y == 1 || y == h - 2) mark(x, y);
                last = x;
            }
            if (last >= 0) mark(last, y);
        }
    for (int32_t x = 1; x <= w - 2; ++x)
        for (int direction : {-1, 1}) {
            int32_t y = direction < 0 ? h / 2 - 1 : h / 2, last = -1;
            for (; y >= 0 && y < h && at(x, y) > 2; y += direction) {
                if (x == 1 || x == w - 2) mark(x, y);
                last = y;
            }
            if (last >= 0) mark(x, last);
        }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!inner[size_t(y) * size_t(w) + size_t(x)]) continue;
            const int32_t a = (h - 1) * (w - x - 1), b = (w - 1) * y;
            // The inner ring is split along the same diagonal. Pixels exactly on it go to class 4
            // from column w/2 rightwards.
            at(x, y) = a < b ? 4 : a > b ? 3 : (x >= w / 2 ? 4 : 3);
        }

    // Dot: a filled round rectangle.
    std::unique_ptr<TBitmap> dotBitmap = NewBitmap(w, h);
    TCanvas& dc = dotBitmap->Canvas();
    dc.Brush().SetColor(clWhite);
    dc.FillRect({0, 0, w, h});
    dc.Pen().SetColor(clBlack);
    dc.Brush().SetColor(clBlack);
    // The dot is stamped last, so class 6 overrides any body or inner-ring pixel under it.
    RoundRect(dc.Handle(), dot.Left, dot.Top, dot.Right, dot.Bottom, RectWidth(dot) - 1, RectHeight(dot) - 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((dc.Pixels(x, y) & 0xFFFFFF) == 0) at(x, y) = 6;
}

void TlnfRadioButtonImageList::ComposeImages() {
    // Runs only once. Recompose clears the table so the next call rebuilds it.
    if (!colors_.empty()) return;
    colors_.resize(128);
    for (int strong = 0; strong < 2; ++strong)
        for (int soft = 0; soft < 2; ++soft)
            for (int kind = 0; kind < 4; ++kind)
                for (int checked = 0; checked < 2; ++checked)
                    for (int state = cbsNormal; state <= cbsDisabled; ++state) {
                        const bool disabled = state == cbsDisabled;
                        const bool hotOrPressed = state == cbsHot || state == cbsPressed;
                        // Only ultra-flat and lfOffice11 use rim; flat and standard have fixed
                        // ring colours in the map.
                        TColor rim = clBtnShadow, body;
                        if (kind == lfUltraFlat)
                            rim = strong || hotOrPressed || (soft && !disabled) ? clHighlight : clBtnShadow;
                        else if (kind == lfOffice11)
                            rim = disabled ? Office11Palette14
                                           : (strong || soft || hotOrPressed) ? Office11Palette09 : clBtnText;
                        if (kind == lfOffice11)
                            body = state == cbsNormal
                                       ? clWindow
                                       : TlnfOffice11LookAndFeelPainter::Instance().ButtonFaceColor(TlnfButtonState(state));
                        else if (disabled)
                            body = clBtnFace;
                        else if (kind == lfUltraFlat)
                            body = state == cbsNormal ? clWindow : state == cbsHot ? HighlightTintLight() : HighlightTintDark();
                        else
                            body = state == cbsPressed ? clBtnFace : clWindow;
                        // An unchecked dot takes the body colour and so blends into the body.
                        TColor dot = body;
                        if (checked) dot = disabled ? (kind == lfOffice11 ? Office11Palette14 : clBtnShadow) : clWindowText;
                        // The map is indexed by pixel class; entry 0 is never drawn, because
                        // DrawRadio skips class 0.
                        std::array<TColor, 7> map{};
                        map[0] = clBlack;
                        switch (kind) {
                            case lfFlat: map = {clBlack, clBtnShadow, clBtnHighlight, cl3DLight, cl3DLight, body, dot}; break;
                            case lfStandard: map = {clBlack, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight, body, dot}; break;
                            default: map = {clBlack, rim, rim, body, body, body, dot}; break;
                        }
                        // Colours are fixed to RGB here, which is why new system colours need
                        // Recompose.
                        for (TColor& color : map) color = TColor(ColorToRGB(color));
                        colors_[size_t(IndexOf(TlnfLookAndFeelKind(kind), TlnfButtonState(state), checked, soft, strong))] = map;
                    }
}

void TlnfRadioButtonImageList::Recompose() {
    colors_.clear();
    ComposeImages();
}

void TlnfRadioButtonImageList::DrawRadio(TlnfCanvas& c, int32_t x, int32_t y, TlnfLookAndFeelKind kind,
                                         TlnfButtonState state, bool checked, bool softHighlight, bool strongHighlight,
                                         TColor brushColor) const {
    // An out-of-range state is drawn as normal.
    if (state < cbsNormal || state > cbsDisabled) state = cbsNormal;
    const std::array<TColor, 7>& map = Colors(IndexOf(kind, state, checked, softHighlight, strongHighlight));
    // With clDefault no fill is done, so corners outside the circle keep what the canvas already
    // shows.
    if (brushColor != clDefault) c.FillRect({x, y, x + width_, y + height_}, brushColor);
    // Pixels outside the circle (class 0) are masked out.
    for (int32_t py = 0; py < height_; ++py)
        for (int32_t px = 0; px < width_; ++px)
            if (int cls = PixelClass(px, py)) c.SetPixel(x + px, y + py, map[size_t(cls)]);
}

TlnfRadioButtonImageList& RadioButtonImages() {
    auto& radios = Resources().radios;
    if (!radios) {
        radios = std::make_unique<TlnfRadioButtonImageList>();
        radios->ComposeImages();
    }
    return *radios;
}

// Does nothing before first use, because the first RadioButtonImages call composes with the
// colours current then.
void RecomposeRadioButtonImages() {
    if (Resources().radios) Resources().radios->Recompose();
}

// --- Registry ---------------------------------------------------------------------------------

void TlnfExtendedStylePainters::Subscribe(Listener* listener) {
    // Duplicate subscriptions are ignored.
    if (!IsSubscribed(listener)) listeners_.push_back(listener);
}

void TlnfExtendedStylePainters::Unsubscribe(Listener* listener) {
    // Removes every copy of the listener; an unknown listener changes nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool TlnfExtendedStylePainters::IsSubscribed(const Listener* listener) const {
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

// Compares names case-insensitively for ASCII letters only. Returns the first matching index,
// setting *entry when entry is non-null, or -1 when nothing matches.
int TlnfExtendedStylePainters::FindNamedEntry(const std::string& name, const Entry** entry) const {
    auto lower = [](std::string text) {
        for (char& ch : text)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        return text;
    };
    for (size_t i = 0; i < entries_.size(); ++i)
        if (lower(entries_[i].Name) == lower(name)) {
            if (entry) *entry = &entries_[i];
            return int(i);
        }
    return -1;
}

// painter is left unchanged when no entry matches.
bool TlnfExtendedStylePainters::LookupPainter(const std::string& name, const TlnfCustomLookAndFeelPainter*& painter) const {
    const Entry* entry = nullptr;
    if (FindNamedEntry(name, &entry) < 0) return false;
    painter = entry->Painter;
    return true;
}

// The registry lives in the shared resources, so every caller sees one instance.
TlnfExtendedStylePainters& PainterRegistry() { return Resources().registry; }
