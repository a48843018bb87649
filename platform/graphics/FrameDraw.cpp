// Edges, frame controls, focus rectangles, gradients and the fixed system metrics, all drawn with
// FillRect and PatBlt so that the context's clipping, mapping and recording apply.
#include "graphics/FrameDraw.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws through a temporary solid brush that is deleted straight after the fill, so no brush is
// left selected. An empty rectangle draws nothing and still counts as success. A brush that cannot
// be made returns false.
bool Fill(HDC dc, const TRect& rect, COLORREF color) {
    if (rect.IsEmpty()) return true;
    HBRUSH brush = CreateSolidBrush(color);
    if (!brush) return false;
    bool ok = FillRect(dc, rect, brush) != 0;
    DeleteObject(brush);
    return ok;
}

// A single pixel is a 1 x 1 fill, so it goes through the same clipping and mapping as every other
// fill here.
bool Pixel(HDC dc, int x, int y, COLORREF color) { return Fill(dc, TRect{x, y, x + 1, y + 1}, color); }

COLORREF Sys(int index) { return GetSysColor(index); }

// One border ring: left and top in one colour, then right and bottom (with the corners they
// share) in the other.
void Ring(HDC dc, const TRect& r, uint32_t sides, COLORREF topLeft, COLORREF bottomRight) {
    // The order matters: right and bottom are drawn last. A rectangle 1 pixel wide or high
    // therefore ends up entirely in the bottom-right colour.
    if (sides & BF_LEFT) Fill(dc, TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, topLeft);
    if (sides & BF_TOP) Fill(dc, TRect{r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
    if (sides & BF_RIGHT) Fill(dc, TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
    if (sides & BF_BOTTOM) Fill(dc, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
}

// The rectangle inside the borders drawn on the given sides.
TRect Inset(const TRect& r, uint32_t sides, int by) {
    // Only the sides named in `sides` move. An edge on BF_TOPLEFT shrinks {0,0,10,10} by 1 to
    // {1,1,10,10}.
    return TRect{r.Left + ((sides & BF_LEFT) ? by : 0), r.Top + ((sides & BF_TOP) ? by : 0),
                 r.Right - ((sides & BF_RIGHT) ? by : 0), r.Bottom - ((sides & BF_BOTTOM) ? by : 0)};
}

// The largest square of a rectangle, centred.
TRect Square(const TRect& r) {
    // For {0,0,20,10}: s = 10, left = 0 + (20 - 10) / 2 = 5 and top = 0, giving {5,0,15,10}. A
    // rectangle with a negative width or height gives s = 0, an empty square.
    int s = std::max(0, std::min(r.Width(), r.Height()));
    int left = r.Left + (r.Width() - s) / 2, top = r.Top + (r.Height() - s) / 2;
    return TRect{left, top, left + s, top + s};
}

// A solid triangle pointing in a direction (0 up, 1 down, 2 left, 3 right), centred in rect.
void Arrow(HDC dc, const TRect& r, uint32_t direction, COLORREF color) {
    const int size = std::min(r.Width(), r.Height());
    // A 13-pixel square gives (13 + 5) / 4 = 4 rows, whose widest row is 7 pixels.
    const int rows = std::max(1, (size + 5) / 4);
    // Up and down are the values 0 and 1, so they draw horizontal rows; left and right draw
    // vertical columns instead.
    const bool vertical = direction <= DFCS_SCROLLDOWN;
    const int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    for (int i = 0; i < rows; ++i) {
        // Row i of the triangle has 2i + 1 pixels; row 0 is the point.
        const int at = (direction == DFCS_SCROLLUP || direction == DFCS_SCROLLLEFT) ? i : rows - 1 - i;
        if (vertical) {
            // The rows sit around the centre: with 4 rows and cy = 10 they occupy y = 8..11.
            const int y = cy - rows / 2 + at;
            Fill(dc, TRect{cx - i, y, cx + i + 1, y + 1}, color);
        } else {
            const int x = cx - rows / 2 + at;
            Fill(dc, TRect{x, cy - i, x + 1, cy + i + 1}, color);
        }
    }
}

TRect Offset(const TRect& r, int d) { return TRect{r.Left + d, r.Top + d, r.Right + d, r.Bottom + d}; }

// There are three looks. Pushed and flat draws a one-pixel shadow frame. Flat alone draws no
// border. Otherwise it draws a soft 3-D edge, sunken when pushed or checked and raised otherwise,
// and BF_ADJUST shrinks the face by 2 on each side. The face is then filled unless
// DFCS_TRANSPARENT is set.
bool PushButton(HDC dc, TRect& rect, uint32_t state) {
    TRect face = rect;
    if ((state & DFCS_PUSHED) && (state & DFCS_FLAT)) {
        Ring(dc, face, BF_RECT, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
        face = Inset(face, BF_RECT, 1);
    } else if (state & DFCS_FLAT) {
        face = Inset(face, BF_RECT, 0);
    } else {
        DrawEdge(dc, face, (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST |
                                                                                                  BF_SOFT);
    }
    if (!(state & DFCS_TRANSPARENT)) Fill(dc, face, Sys(COLOR_BTNFACE));
    // Only with DFCS_ADJUSTRECT is the caller's rectangle replaced by the face. A raised button at
    // {0,0,20,20} leaves {2,2,18,18}.
    if (state & DFCS_ADJUSTRECT) rect = face;
    return true;
}

bool ScrollArrow(HDC dc, TRect& rect, uint32_t state) {
    TRect face = rect;
    // A pushed scroll arrow is drawn as a flat pushed button, a plain shadow frame, instead of a
    // sunken edge. DFCS_ADJUSTRECT is removed here, so the button drawing leaves face as it was.
    PushButton(dc, face, (state & ~DFCS_ADJUSTRECT) | ((state & DFCS_PUSHED) ? DFCS_FLAT : 0));
    TRect area = Inset(rect, BF_RECT, 2);
    // The triangle stays 2 pixels inside the button and moves 1 pixel down and right when pushed,
    // so it looks pressed in.
    if (state & DFCS_PUSHED) area = Offset(area, 1);
    // The low two state bits pick the direction, from DFCS_SCROLLUP to DFCS_SCROLLRIGHT.
    const uint32_t direction = state & 0x3;
    // An inactive arrow is embossed: a highlight copy one pixel down and right is drawn first,
    // then the grey arrow over it. Only the highlight's lower-right fringe stays visible.
    if (state & DFCS_INACTIVE) {
        Arrow(dc, Offset(area, 1), direction, Sys(COLOR_BTNHIGHLIGHT));
        Arrow(dc, area, direction, Sys(COLOR_GRAYTEXT));
    } else {
        Arrow(dc, area, direction, Sys(COLOR_BTNTEXT));
    }
    if (state & DFCS_ADJUSTRECT) rect = face;
    return true;
}

bool SizeGrip(HDC dc, const TRect& rect, uint32_t state) {
    if (!(state & DFCS_TRANSPARENT)) Fill(dc, rect, Sys(COLOR_BTNFACE));
    // Three ridges across the bottom-right corner: one light line, two shadow lines, a gap.
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) {
            // t is the diagonal distance from the bottom-right pixel, and only the 12 diagonals
            // nearest the corner are touched. m = t % 4 gives a gap at 0, shadow at 1 and 2, and
            // highlight at 3, so each band of four diagonals forms one ridge. For example, t = 5
            // is shadow and t = 7 is highlight.
            const int t = (rect.Right - 1 - x) + (rect.Bottom - 1 - y);
            if (t >= 12) continue;
            const int m = t % 4;
            if (m == 3) Pixel(dc, x, y, Sys(COLOR_BTNHIGHLIGHT));
            else if (m == 1 || m == 2) Pixel(dc, x, y, Sys(COLOR_BTNSHADOW));
        }
    return true;
}

// The classic check mark, 7 x 7.
constexpr const char* kCheck[7] = {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."};

bool CheckBox(HDC dc, const TRect& rect, uint32_t state) {
    // The box is the centred square of rect. A sunken 3-D edge takes 2 pixels on each side; a flat
    // or mono frame takes 1.
    TRect cell = Square(rect);
    if (cell.IsEmpty()) return true;
    TRect inside = cell;
    if (state & (DFCS_FLAT | DFCS_MONO)) {
        Ring(dc, inside, BF_RECT, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
        inside = Inset(inside, BF_RECT, 1);
    } else {
        DrawEdge(dc, inside, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    }
    // Pushed or inactive boxes are filled with the button face instead of the window colour.
    const bool dim = state & (DFCS_PUSHED | DFCS_INACTIVE);
    Fill(dc, inside, Sys(dim ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
        const COLORREF ink = Sys((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        // The 7 x 7 mark is centred in the inside: an inside 9 pixels wide puts it at Left + 1. An
        // inside smaller than 7 gives a negative offset, and the mark overhangs to the upper left.
        const int left = inside.Left + (inside.Width() - 7) / 2, top = inside.Top + (inside.Height() - 7) / 2;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (kCheck[y][x] == '#') Pixel(dc, left + x, top + y, ink);
    }
    return true;
}

bool Radio(HDC dc, const TRect& rect, uint32_t state) {
    TRect cell = Square(rect);
    const int size = cell.Width();
    if (size <= 0) return true;
    // Each pixel is tested at its centre (x + 0.5, y + 0.5) against a circle of radius size / 2
    // around the square's centre.
    const double c = size / 2.0, r = size / 2.0;
    // The mask look is used only when the low three state bits equal DFCS_BUTTONRADIOMASK exactly.
    // It paints the whole square, black inside the circle and white outside.
    const bool mask = (state & 0x7) == DFCS_BUTTONRADIOMASK;
    const bool dim = state & (DFCS_PUSHED | DFCS_INACTIVE);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
            const int px = cell.Left + x, py = cell.Top + y;
            if (mask) {
                Pixel(dc, px, py, d <= r ? RGB(0, 0, 0) : RGB(255, 255, 255));
                continue;
            }
            if (d > r) continue;
            // Pixels up and left of the anti-diagonal through the centre take the dark colours and
            // the rest take the light ones, which gives a sunken ring.
            const bool upperLeft = dx + dy < 0;
            COLORREF color;
            // From the outside in: a one-pixel ring of shadow and highlight, a second ring of dark
            // shadow and 3-D light, then the dot for checked buttons, then the fill. For size 13,
            // r = 6.5 and the dot covers d <= 6.5 / 3 + 0.5, about 2.67.
            if (d > r - 1) color = Sys(upperLeft ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
            else if (d > r - 2) color = Sys(upperLeft ? COLOR_3DDKSHADOW : COLOR_3DLIGHT);
            else if ((state & DFCS_CHECKED) && d <= r / 3 + 0.5) color = Sys((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
            else color = Sys(dim ? COLOR_BTNFACE : COLOR_WINDOW);
            Pixel(dc, px, py, color);
        }
    return true;
}

}  // namespace

// Looks the index up by a linear scan of a fixed table, so the values never depend on the machine.
// Any index not listed gives 0.
int GetSystemMetrics(int index) {
    struct Entry {
        int index, value;
    };
    static constexpr Entry kMetrics[] = {
        {SM_CXSCREEN, 1920},     {SM_CYSCREEN, 1080},      {SM_CXVSCROLL, 17},      {SM_CYHSCROLL, 17},
        {SM_CYCAPTION, 23},      {SM_CXBORDER, 1},         {SM_CYBORDER, 1},        {SM_CXDLGFRAME, 3},
        {SM_CYDLGFRAME, 3},      {SM_CYVTHUMB, 17},        {SM_CXHTHUMB, 17},       {SM_CXICON, 32},
        {SM_CYICON, 32},         {SM_CXCURSOR, 32},        {SM_CYCURSOR, 32},       {SM_CYMENU, 20},
        {SM_CXFULLSCREEN, 1920}, {SM_CYFULLSCREEN, 1017},  {SM_CYVSCROLL, 17},      {SM_CXHSCROLL, 17},
        {SM_CXMIN, 136},         {SM_CYMIN, 39},           {SM_CXSIZE, 36},         {SM_CYSIZE, 22},
        {SM_CXFRAME, 4},         {SM_CYFRAME, 4},          {SM_CXDOUBLECLK, 4},     {SM_CYDOUBLECLK, 4},
        {SM_CXEDGE, 2},          {SM_CYEDGE, 2},           {SM_CXSMICON, 16},       {SM_CYSMICON, 16},
        {SM_CYSMCAPTION, 17},    {SM_CXMENUSIZE, 19},      {SM_CYMENUSIZE, 19},     {SM_CXDRAG, 4},
        {SM_CYDRAG, 4},          {SM_CXMENUCHECK, 13},     {SM_CYMENUCHECK, 13},    {SM_CXFOCUSBORDER, 1},
        {SM_CYFOCUSBORDER, 1},
    };
    for (const Entry& e : kMetrics)
        if (e.index == index) return e.value;
    return 0;
}

// The low four flag bits pick the sides. Each border present in `edge` draws one ring and then
// shrinks the working rectangle by 1 on the drawn sides, outer border first. So EDGE_RAISED with
// BF_RECT | BF_ADJUST turns {0,0,10,10} into {2,2,8,8}.
bool DrawEdge(HDC dc, TRect& rect, uint32_t edge, uint32_t flags) {
    if (!dc) return false;
    const uint32_t sides = flags & BF_RECT;
    COLORREF outerTL, outerBR, innerTL, innerBR;
    const bool hasOuter = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER), hasInner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    // Mono and flat ignore raised versus sunken. Mono uses the frame colour outside and the window
    // colour inside; flat uses the shadow outside and the face inside.
    if (flags & BF_MONO) {
        outerTL = outerBR = Sys(COLOR_WINDOWFRAME);
        innerTL = innerBR = Sys(COLOR_WINDOW);
    } else if (flags & BF_FLAT) {
        outerTL = outerBR = Sys(COLOR_BTNSHADOW);
        innerTL = innerBR = Sys(COLOR_BTNFACE);
    } else {
        const bool soft = flags & BF_SOFT;
        // Any outer border that is not raised takes the sunken colours, and the same holds for the
        // inner border. BF_SOFT changes which shades sit on the top-left. For EDGE_SUNKEN without
        // BF_SOFT, the outer ring is shadow over highlight and the inner ring is dark shadow over
        // 3-D light.
        if (edge & BDR_RAISEDOUTER) {
            outerTL = Sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
            outerBR = Sys(COLOR_3DDKSHADOW);
        } else {
            outerTL = Sys(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
            outerBR = Sys(COLOR_BTNHIGHLIGHT);
        }
        if (edge & BDR_RAISEDINNER) {
            innerTL = Sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
            innerBR = Sys(COLOR_BTNSHADOW);
        } else {
            innerTL = Sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
            innerBR = Sys(COLOR_3DLIGHT);
        }
    }
    TRect r = rect;
    if (hasOuter) {
        Ring(dc, r, sides, outerTL, outerBR);
        r = Inset(r, sides, 1);
    }
    if (hasInner) {
        Ring(dc, r, sides, innerTL, innerBR);
        r = Inset(r, sides, 1);
    }
    // BF_MIDDLE fills whatever is left inside both borders, using the window colour under BF_MONO.
    if (flags & BF_MIDDLE) Fill(dc, r, Sys((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    if (flags & BF_ADJUST) rect = r;
    return true;
}

bool DrawFrameControl(HDC dc, TRect& rect, uint32_t type, uint32_t state) {
    // An empty rectangle fails here, before any part is drawn.
    if (!dc || rect.IsEmpty()) return false;
    if (type == DFC_BUTTON) {
        // Push is tested before the radio bits. Any button state with neither push nor radio bits
        // draws a check box.
        if (state & DFCS_BUTTONPUSH) return PushButton(dc, rect, state);
        if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) return Radio(dc, rect, state);
        return CheckBox(dc, rect, state);
    }
    if (type == DFC_SCROLL) {
        // Only the low byte decides the size grip, so flags such as DFCS_PUSHED do not turn it
        // into an arrow. Any other low byte draws an arrow, with the direction taken from the low
        // two bits.
        if ((state & 0xFF) == DFCS_SCROLLSIZEGRIP) return SizeGrip(dc, rect, state);
        return ScrollArrow(dc, rect, state);
    }
    return false;
}

// Pixels are inverted, not painted, so drawing the same rectangle twice restores what was there.
bool DrawFocusRect(HDC dc, const TRect& rect) {
    if (!dc || rect.IsEmpty()) return false;
    auto dot = [&](int x, int y) {
        // Parity is counted from the top-left corner, so every other pixel is inverted wherever
        // the rectangle sits, and the dots line up along rows and columns.
        if (((x - rect.Left) + (y - rect.Top)) % 2 == 0) PatBlt(dc, x, y, 1, 1, DSTINVERT);
    };
    for (int x = rect.Left; x < rect.Right; ++x) {
        dot(x, rect.Top);
        // The bottom row and right column are skipped when they coincide with the top row or left
        // column, since inverting a pixel twice would erase it. The side loops start below the top
        // row and stop above the bottom row for the same reason.
        if (rect.Bottom - 1 > rect.Top) dot(x, rect.Bottom - 1);
    }
    for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
        dot(rect.Left, y);
        if (rect.Right - 1 > rect.Left) dot(rect.Right - 1, y);
    }
    return true;
}

bool GradientFill(HDC dc, const TRIVERTEX* vertices, uint32_t vertexCount, const void* mesh, uint32_t meshCount,
                  uint32_t mode) {
    // Triangle mode, and any mode above GRADIENT_FILL_RECT_V, fails before drawing. The mesh is
    // then read as meshCount GRADIENT_RECT entries.
    if (!dc || !vertices || !mesh || mode > GRADIENT_FILL_RECT_V) return false;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (uint32_t i = 0; i < meshCount; ++i) {
        // An out-of-range vertex index stops the call with false, leaving the earlier rectangles
        // already drawn.
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) return false;
        const TRIVERTEX& a = vertices[rects[i].UpperLeft];
        const TRIVERTEX& b = vertices[rects[i].LowerRight];
        const TRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        // The first vertex's colour at the side it stands on.
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        // The vertex nearer the left (or top) supplies the starting colour, whichever order the
        // rectangle names them in.
        const bool aFirst = horizontal ? a.x <= b.x : a.y <= b.y;
        const TRIVERTEX& from = aFirst ? a : b;
        const TRIVERTEX& to = aFirst ? b : a;
        const int steps = horizontal ? box.Width() : box.Height();
        for (int s = 0; s < steps; ++s) {
            auto channel = [&](uint16_t c0, uint16_t c1) {
                // Each channel is interpolated in 16 bits and its top byte kept. From Red 0 to
                // 0xFF00 over 4 steps, s = 2 gives 0x7F80, drawn as 0x7F. The last step, s = 3,
                // gives 0xBF40, drawn as 0xBF, so the end colour itself is never reached.
                return uint8_t((int64_t(c0) + (int64_t(c1) - int64_t(c0)) * s / steps) >> 8);
            };
            const COLORREF color = RGB(channel(from.Red, to.Red), channel(from.Green, to.Green), channel(from.Blue, to.Blue));
            const TRect line = horizontal ? TRect{box.Left + s, box.Top, box.Left + s + 1, box.Bottom}
                                          : TRect{box.Left, box.Top + s, box.Right, box.Top + s + 1};
            // A fill that fails, for example when no brush can be made, stops the whole call.
            if (!Fill(dc, line, color)) return false;
        }
    }
    return true;
}
