/*
 * Draws single frames of the extra transition effects, one row of the name table per effect. Each
 * public lookup checks that the row lies in the table and returns nullptr otherwise. A procedure
 * gets the frame rectangle, a step and a percent, and forwards them with its row to DrawEffectRow.
 * DrawEffectRow works out the effect geometry once, then either copies or stretches parts of the
 * target bitmap onto the canvas, or builds a clip region and draws the whole target through it.
 * The push rows also read what the canvas already shows. The region builders own nothing across
 * calls, and each region is freed within the frame that made it.
 */
#include "imageproc/vuridarprocTransitionsExtra.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>
#include <utility>

#include "graphics/GDI.h"
#include "imageproc/vuridarprocTransitionsDraw.h"

namespace {

// Indexed by row, and the same positions are the case labels in DrawEffectRow. An entry given no
// string would be a null pointer, which IEExtraTransitionName would then return just as it does
// for an out-of-range row.
const char* const EffectNames[IEExtraTransitionCount] = {
    "Cross Fade",
    "Fade Out",
    "Fade In",
    "Fade Out then In",
    "Wipe Left to Right",
    "Wipe Left to Right 2",
    "Wipe Right to Left",
    "Wipe Right to Left 2",
    "Wipe Top to Bottom",
    "Wipe Top to Bottom 2",
    "Wipe Bottom to Top",
    "Wipe Bottom to Top 2",
    "Slide from Top Left",
    "Slide from Top Right",
    "Slide from Bottom Left",
    "Slide from Bottom Right",
    "Push Left to Right",
    "Slide Out Left to Right",
    "Push Right to Left",
    "Slide Out Right to Left",
    "Push Top to Bottom",
    "Slide Out Top to Bottom",
    "Push Bottom to Top",
    "Slide Out Bottom to Top",
    "Random Points",
    "Random Boxes",
    "Wipe Out from Center",
    "Wipe In to Center",
    "Expand Out from Center",
    "Expand In to Center",
    "Expand from Left",
    "Expand from Right",
    "Expand from Top",
    "Expand from Bottom",
    "Expand from Top Left",
    "Expand from Top Right",
    "Expand from Bottom Left",
    "Expand from Bottom Right",
    "Expand in from Left",
    "Expand in from Right",
    "Expand in from Top",
    "Expand in from Bottom",
    "Expand in to Vertical Center",
    "Expand in to Horizon",
    "Expand in from Sides",
    "Expand in from Top and Bottom",
    "Expand out from Horizon",
    "Expand out from Vertical Center",
    "Wipe from Top Left",
    "Wipe from Top Right",
    "Wipe from Bottom Left",
    "Wipe from Bottom Right",
    "Wipe from Horizon",
    "Wipe in from Sides",
    "Wipe out from Vertical Center",
    "Build up from Left",
    "Build up from Right",
    "Build up from Top",
    "Build up from Bottom",
    "Unroll from Left",
    "Unroll from Right",
    "Unroll from Top",
    "Unroll from Bottom",
    "Slide in from Left",
    "Slide in from Right",
    "Slide in from Top",
    "Slide in from Bottom",
    "Slide in from Top and Bottom",
    "Shrink to Top Left",
    "Shrink to Top Right",
    "Shrink to Bottom Left",
    "Shrink to Bottom Right",
    "Shrink to Center",
    "Quarters Wipe in to Center",
    "Quarters Expand to Center",
    "Quarters Slide in to Center",
    "Curved Wipe from Left",
    "Curved Wipe from Right",
    "Curved Wipe from Top",
    "Curved Wipe from Bottom",
    "Bars in from Left",
    "Bars in from Right",
    "Bars from Top",
    "Bars from Bottom",
    "Bars Left then Right",
    "Bars Right then Left",
    "Bars Top then Bottom",
    "Bars Bottom then Top",
    "Bars from both Sides",
    "Bars from Top and Bottom",
    "Shredded from Left",
    "Shredded from Right",
    "Shredded from Top",
    "Shredded from Bottom",
    "Shredded from Top and Left",
    "Shredded from Top and Right",
    "Shredded from Bottom and Left",
    "Shredded from Bottom and Right",
    "Shredded from Horizon and Left",
    "Shredded from Horizon and Right",
    "Shredded from Top and Vertical Center",
    "Shredded from Bottom and Vertical Center",
    "Shredded to Center",
    "Shredded from Center",
    "Shredded in to Horizon",
    "Shredded in to Vertical Center",
    "Shredded out from Horizon",
    "Shredded out from Vertical Center",
    "Rectangular Shred",
    "Triangular Shred to Top Left",
    "Curved Wipe from Top Left",
    "Curved Wipe from Top Right",
    "Curved Wipe from Bottom Left",
    "Curved Wipe from Bottom Right",
    "Circular Wipe from Center",
    "Circular Wipe to Center",
    "Crisscross Wipe from Top Left",
    "Crisscross Wipe from Top Right",
    "Crisscross Wipe from Bottom Left",
    "Crisscross Wipe from Bottom Right",
    "Crisscross Wipe Bounce from Top Left",
    "Crisscross Wipe Bounce from Top Right",
    "Crisscross Wipe Bounce from Bottom Left",
    "Crisscross Wipe Bounce from Bottom Right",
    "Crisscross Wipe from Left Right and Top",
    "Crisscross Wipe from Left Right and Bottom",
    "Crisscross Wipe from Left Top and Bottom",
    "Crisscross Wipe from Top Left Right and Bottom",
    "Crisscross Wipe from Right Top and Bottom",
    "Crisscross Wipe from Bottom Left Top Right",
    "Wipe diagonal from Top Left",
    "Wipe diagonal from Top Right",
    "Wipe diagonal from Bottom Left",
    "Wipe diagonal from Bottom Right",
    "Diagonal Sweep Clockwise",
    "Diagonal Sweep Counter-Clockwise",
    "Sweep Clockwise",
    "Sweep Counter-Clockwise",
    "Starburst Clockwise from Center",
    "Rotational Rectangle",
    "Rotational Star",
    "Speckled Wipe from Left",
    "Speckled Wipe from Right",
    "Speckled Wipe from Top",
    "Speckled Wipe from Bottom",
    "Push Left and Slide out",
    "Push Right and Slide out",
    "Push up and Slide out",
    "Push down and Slide out",
    "Push and Squeeze Left",
    "Push and Squeeze Right",
    "Push and Squeeze up",
    "Push and Squeeze down",
    "Horizontal Blinds",
    "Vertical Blinds",
    "Uneven Blinds from Left",
    "Uneven Blinds from Right",
    "Uneven Blinds from Top",
    "Uneven Blinds from Bottom",
    "Rectangles from the Left",
    "Rectangles from the Right",
    "Rectangles from the Top",
    "Rectangles from the Bottom",
};

// Draws one frame of the effect of table row `row` onto canvas from target.
void DrawEffectRow(int32_t row, TCanvas& canvas, TBitmap& target, const TRect& rect, int32_t step, int32_t percent) {
    // W and H are the frame size, and w and h grow with percent up to W and H. For example, a 200
    // x 100 frame at percent 50 gives w = 100 and h = 50 by the header's rule.
    const TEffectGeometry g = EffectGeometry(rect, step, percent);
    const int32_t W = g.W, H = g.H, w = g.w, h = g.h;
    // Thin frames give a unit, or a period, of 0: they are taken as 1 so that nothing divides by
    // zero or steps without end.
    const int32_t u = std::max(g.u, 1);
    // The same call serves both 1:1 copies, where dest and src match, and magnified or squeezed
    // draws, where they differ. It always reads from the target, never from the canvas.
    auto stretch = [&](const TRect& dest, const TRect& src) { canvas.CopyRect(dest, target.Canvas(), src); };
    auto copy = [&](const TRect& r) { stretch(r, r); };
    // Used as the source of full-image stretches and as the bounds passed to every polygon region
    // builder.
    const TRect whole{0, 0, W, H};
    // Takes ownership of region. The region is freed right after selection because the device
    // keeps its own copy of a selected clip region. Clearing the clip afterwards stops it from
    // leaking into later drawing on the canvas. A null region, which a builder returns when its
    // kinds select nothing, draws nothing.
    auto clipDraw = [&](HRGN region) {
        if (!region) return;
        SelectClipRgn(canvas.Handle(), region);
        DeleteObject(region);
        canvas.Draw(0, 0, target);
        SelectClipRgn(canvas.Handle(), nullptr);
    };
    // Stripes from `first`, moved by (dx, dy) while they stay in the frame.
    auto stripes = [&](TRect first, int32_t dx, int32_t dy) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        // The loop runs while the rectangle still touches the frame, so a negative step ends once
        // Right drops below 0. For example, with W = 200 and a step of -40, stripes end at Right =
        // 200, 160, 120, 80, 40 and 0, then the loop stops.
        for (TRect r = first; r.Left < W && r.Top < H && r.Right >= 0 && r.Bottom >= 0;
             r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}) {
            HRGN piece = CreateRectRgnIndirect(r);
            CombineRgn(region, region, piece, RGN_OR);
            DeleteObject(piece);
            // A zero step would never move the rectangle out of the frame, so only the first
            // stripe is added.
            if (dx == 0 && dy == 0) break;
        }
        return region;
    };
    switch (row) {
        // Expand from an edge or corner: the whole target into a growing rectangle.
        case 30: stretch({0, 0, w, H}, whole); break;
        case 31: stretch({W - w, 0, W, H}, whole); break;
        case 32: stretch({0, 0, W, h}, whole); break;
        case 33: stretch({0, H - h, W, H}, whole); break;
        case 34: stretch({0, 0, w, h}, whole); break;
        case 35: stretch({W - w, 0, W, h}, whole); break;
        case 36: stretch({0, H - h, w, H}, whole); break;
        case 37: stretch({W - w, H - h, W, H}, whole); break;
        // A growing part of the target magnified, settling to normal size.
        case 38: stretch({w - W, 0, W, H}, {W - w, 0, W, H}); break;
        case 39: stretch({0, 0, 2 * W - w, H}, {0, 0, w, H}); break;
        case 40: stretch({0, h - H, W, H}, {0, H - h, W, H}); break;
        case 41: stretch({0, 0, W, 2 * H - h}, {0, 0, W, h}); break;
        // Centred version: the source has width w and the dest has width 3W - 2w, and both become
        // 0..W when w = W.
        case 42: stretch({w - W, 0, 2 * W - w, H}, {(W - w) / 2, 0, (W + w) / 2, H}); break;
        case 43: stretch({0, h - H, W, 2 * H - h}, {0, (H - h) / 2, W, (H + h) / 2}); break;
        case 44:
            // The +1 on the left and -1 on the right make the two halves overlap by a column, so
            // odd sizes leave no gap between them. For example, with W = w = 201, the halves cover
            // 0..101 and 100..201.
            stretch({0, 0, w / 2 + 1, H}, {0, 0, W / 2 + 1, H});
            stretch({W - w / 2 - 1, 0, W, H}, {W / 2, 0, W, H});
            break;
        case 45:
            stretch({0, 0, W, h / 2 + 1}, {0, 0, W, H / 2 + 1});
            stretch({0, H - h / 2 - 1, W, H}, {0, H / 2, W, H});
            break;
        // Corner versions of the magnified expand, where both axes use the 2W - w and w - W
        // offsets.
        case 68: stretch({0, 0, 2 * W - w, 2 * H - h}, {0, 0, w, h}); break;
        case 69: stretch({w - W, 0, W, 2 * H - h}, {W - w, 0, W, h}); break;
        case 70: stretch({0, h - H, 2 * W - w, H}, {0, H - h, w, H}); break;
        case 71: stretch({w - W, h - H, W, H}, {W - w, H - h, W, H}); break;
        case 72:
            stretch({w - W, h - H, 2 * W - w, 2 * H - h}, {(W - w) / 2, (H - h) / 2, (W + w) / 2, (H + h) / 2});
            break;
        // The whole target squeezed into a growing band.
        case 46: stretch({0, (H - h) / 2, W, (H + h) / 2}, whole); break;
        case 47: stretch({(W - w) / 2, 0, (W + w) / 2, H}, whole); break;
        // 1:1 wipes.
        case 48: copy({0, 0, w, h}); break;
        case 49: copy({W - w, 0, W, h}); break;
        case 50: copy({0, H - h, w, H}); break;
        case 51: copy({W - w, H - h, W, H}); break;
        case 52: copy({0, (H - h) / 2, W, (H + h) / 2}); break;
        case 53:
            copy({0, 0, w / 2 + 1, H});
            copy({W - w / 2 - 1, 0, W, H});
            break;
        case 54: copy({(W - w) / 2, 0, (W + w) / 2, H}); break;
        case 67:
            copy({0, 0, W, h / 2 + 1});
            copy({0, H - h / 2 - 1, W, H});
            break;
        // Build up: a 1:1 part and a narrow strip beside it stretched over the rest.
        case 55:
            copy({W - w, 0, W, H});
            // The part already built, w wide, is copied 1:1, and the W / u columns just left of it
            // are stretched over the rest. For example, with W = 200, u = 10 and w = 50, the
            // source columns 130..150 fill 0..150. std::max stops the source from starting left of
            // 0 near the end.
            stretch({0, 0, W - w, H}, {std::max(W - w - W / u, 0), 0, W - w, H});
            break;
        case 56:
            copy({0, 0, w, H});
            stretch({w, 0, W, H}, {w, 0, std::min(w + W / u, W), H});
            break;
        case 57:
            copy({0, H - h, W, H});
            stretch({0, 0, W, H - h}, {0, std::max(H - h - H / u, 0), W, H - h});
            break;
        case 58:
            copy({0, 0, W, h});
            stretch({0, h, W, H}, {0, h, W, std::min(h + H / u, H)});
            break;
        // Slide in: the whole target at its own size moving into place.
        case 63: stretch({w - W, 0, w, H}, whole); break;
        case 64: stretch({W - w, 0, 2 * W - w, H}, whole); break;
        case 65: stretch({0, h - H, W, h}, whole); break;
        case 66: stretch({0, H - h, W, 2 * H - h}, whole); break;
        // Unroll: the unrolled part 1:1 and beside it the next strip of T mirrored.
        case 59:
        case 61: {
            // band is the width of the mirrored curl. It grows as extent / 2 over the first fifth
            // of the side, stays at side / 10, and shrinks as (side - extent) / 2 over the last
            // fifth. For example, with side 200, extents 20, 100 and 190 give bands 10, 20 and 5.
            // In every case extent + 2 * band stays within the side.
            const bool across = row == 59;
            const int32_t side = across ? W : H, extent = across ? w : h;
            int32_t band;
            if (extent < side / 5) band = extent / 2;
            else if (extent + side / 5 > side) band = (side - extent) / 2;
            else band = side / 10;
            if (across) {
                // The strip just past the curl is drawn flipped into the curl's place, which shows
                // the back of the rolled part. Then the unrolled part is copied 1:1 to its left.
                MirrorStretchDraw(canvas, {w, 0, w + band, H}, target, {w + band, 0, w + 2 * band, H}, true, false);
                copy({0, 0, w, H});
            } else {
                MirrorStretchDraw(canvas, {0, h, W, h + band}, target, {0, h + band, W, h + 2 * band}, false, true);
                copy({0, 0, W, h});
            }
            break;
        }
        case 60:
        case 62: {
            const bool across = row == 60;
            const int32_t side = across ? W : H, extent = across ? w : h;
            // d is the left (top) edge of the part unrolled so far from the right (bottom). band
            // follows the same three cases as in rows 59 and 61, with d taking the place of side -
            // extent.
            const int32_t d = side - extent;
            int32_t band;
            if (extent < side / 5) band = extent / 2;
            else if (d < side / 5) band = d - d / 2;
            else band = side / 10;
            if (across) {
                MirrorStretchDraw(canvas, {d - band, 0, d, H}, target, {d - 2 * band, 0, d - band, H}, true, false);
                copy({d, 0, W, H});
            } else {
                MirrorStretchDraw(canvas, {0, d - band, W, d}, target, {0, d - 2 * band, W, d - band}, false, true);
                copy({0, d, W, H});
            }
            break;
        }
        // Quarters.
        case 73:
            // Four corner rectangles, each w / 2 + 1 by h / 2 + 1 at 1:1, meet at the centre when
            // w = W. The extra pixel closes the seam on odd sizes.
            copy({0, 0, w / 2 + 1, h / 2 + 1});
            copy({0, H - h / 2 - 1, w / 2 + 1, H});
            copy({W - w / 2 - 1, H - h / 2 - 1, W, H});
            copy({W - w / 2 - 1, 0, W, h / 2 + 1});
            break;
        case 74:
            // Each quadrant of the target is squeezed into a corner rectangle that grows with w
            // and h.
            stretch({0, 0, w / 2 + 1, h / 2 + 1}, {0, 0, W / 2 + 1, H / 2 + 1});
            stretch({0, H - h / 2, w / 2 + 1, H}, {0, H / 2 + 1, W / 2 + 1, H});
            stretch({W - w / 2, H - h / 2, W, H}, {W / 2 + 1, H / 2 + 1, W, H});
            stretch({W - w / 2, 0, W, h / 2 + 1}, {W / 2 + 1, 0, W, H / 2 + 1});
            break;
        case 75:
            // Each quadrant keeps its own size and slides in from outside the frame. For example,
            // with W = 200 and w = 100, the top-left source columns 0..101 land at -50..51.
            stretch({(w - W) / 2, 0, w / 2 + 1, H / 2 + 1}, {0, 0, W / 2 + 1, H / 2 + 1});
            stretch({W / 2 - 1, (h - H) / 2, W, h / 2 + 1}, {W / 2 - 1, 0, W, H / 2 + 1});
            stretch({W - w / 2, H / 2 - 1, W + (W - w) / 2, H}, {W / 2 + 1, H / 2 - 1, W, H});
            stretch({0, H - h / 2, W / 2 + 1, H + (H - h) / 2}, {0, H / 2 + 1, W / 2 + 1, H});
            break;
        // Curved and circular wipes through rounded rectangles.
        case 76: clipDraw(RoundRectRegion(-2 * W, -5, 2 * w, H + 5, 2 * W, 2 * W, whole)); break;
        case 77: clipDraw(RoundRectRegion(W - 2 * w, -5, 3 * W, H + 5, 2 * W, 2 * W, whole)); break;
        case 78: clipDraw(RoundRectRegion(-5, -2 * H, W + 5, 2 * h, 2 * H, 2 * H, whole)); break;
        case 79: clipDraw(RoundRectRegion(-5, H - 2 * h, W + 5, 3 * H, 2 * H, 2 * H, whole)); break;
        case 110: clipDraw(RoundRectRegion(-2 * W, -2 * H, 2 * w, 2 * h, 2 * W, 2 * H, whole)); break;
        case 111: clipDraw(RoundRectRegion(W - 2 * w, -2 * H, 3 * W, 2 * h, 2 * W, 2 * H, whole)); break;
        case 112: clipDraw(RoundRectRegion(-2 * W, H - 2 * h, 2 * w, 3 * H, 2 * W, 2 * H, whole)); break;
        case 113: clipDraw(RoundRectRegion(W - 2 * w, H - 2 * h, 3 * W, 3 * H, 2 * H, 2 * H, whole)); break;
        case 114: {
            const int32_t cx = W / 2, cy = H / 2;
            // Half-sizes w and h about the centre, with corners 9/5 of w and h, make an almost
            // elliptical shape. At w = W it spans twice the frame, so the corners leave nothing
            // uncovered.
            clipDraw(RoundRectRegion(cx - w, cy - h, cx + w, cy + h, (9 * w) / 5, (9 * h) / 5, whole));
            break;
        }
        case 115: {
            // The region is the frame with a shrinking rounded hole taken out by XOR. At w = 0 the
            // hole runs from -W/2 to 3W/2 and covers everything, so nothing is drawn. At w = W the
            // hole has zero size, so the whole frame is drawn.
            HRGN region = CreateRectRgnIndirect(whole);
            HRGN hole = RoundRectRegion(w - W / 2, h - H / 2, (3 * W) / 2 - w, (3 * H) / 2 - h, (9 * (W - w)) / 5,
                                        (9 * (H - h)) / 5, whole);
            CombineRgn(region, region, hole, RGN_XOR);
            DeleteObject(hole);
            clipDraw(region);
            break;
        }
        // Shred grids: one rectangle or triangle per cell of an (n + 1) x (n + 1) grid.
        case 108:
        case 109: {
            // n is u / 2, or 1 when u is 1. The grid points i * cellW and j * cellH include both
            // frame edges. For example, with W = 200 and u = 10, n = 5 and the points lie every 40
            // pixels from 0 to 200. In row 108 the squares are 2 * w / u wide, so at w = W they
            // are 40 wide and each meets its neighbours.
            const int32_t n = u > 1 ? u / 2 : u;
            const int32_t cellW = W / n, cellH = H / n;
            const int32_t halfW = row == 108 ? w / u : w / n, halfH = row == 108 ? h / u : h / n;
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            for (int32_t i = n; i >= 0; --i)
                for (int32_t j = n; j >= 0; --j) {
                    const int32_t x = i * cellW, y = j * cellH;
                    // The triangle's right angle is at the top-left of the cell square around the
                    // point, and its legs are 2 * halfW and 2 * halfH long.
                    HRGN piece = row == 108 ? CreateRectRgn(x - halfW, y - halfH, x + halfW, y + halfH)
                                            : TriangleRegion(x - halfW, y - halfH, x + halfW, y - halfH, x - halfW,
                                                             y + halfH, whole);
                    CombineRgn(region, region, piece, RGN_OR);
                    DeleteObject(piece);
                }
            clipDraw(region);
            break;
        }
        // Diagonal wipes and sweeps: unions of triangles.
        case 130: clipDraw(TriangleRegion(0, 0, 2 * w, 0, 0, 2 * h, whole)); break;
        case 131: clipDraw(TriangleRegion(W, 0, W - 2 * w, 0, W, 2 * h, whole)); break;
        case 132: clipDraw(TriangleRegion(0, H, 2 * w, H, 0, H - 2 * h, whole)); break;
        case 133: clipDraw(TriangleRegion(W, H, W - 2 * w, H, W, H - 2 * h, whole)); break;
        case 134:
        case 135:
        case 138: {
            const int32_t cx = W / 2, cy = H / 2;
            // Each group of three points is one triangle. In 134 and 135, two triangles hinge on
            // opposite corners and grow until each is half the frame, split by a diagonal. In 138,
            // four triangles share the centre and each has a third corner moving along one edge.
            // Together at full size they make the left, top, bottom and right quarters.
            const TPoint triangles134[] = {{W, 0}, {0, 0}, {W, h}, {W, H}, {0, H}, {0, H - h}};
            const TPoint triangles135[] = {{0, H}, {0, 0}, {w, H}, {W, H}, {W, 0}, {W - w, 0}};
            const TPoint triangles138[] = {{cx, cy}, {0, H}, {0, H - h}, {0, 0},  {w, 0},  {cx, cy},
                                           {W - w, H}, {cx, cy}, {W, H}, {cx, cy}, {W, 0}, {W, h}};
            const TPoint* corners = row == 134 ? triangles134 : row == 135 ? triangles135 : triangles138;
            const int32_t count = row == 138 ? 4 : 2;
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            for (int32_t k = 0; k < count; ++k) {
                const TPoint* t = corners + 3 * k;
                HRGN piece = TriangleRegion(t[0].X, t[0].Y, t[1].X, t[1].Y, t[2].X, t[2].Y, whole);
                CombineRgn(region, region, piece, RGN_OR);
                DeleteObject(piece);
            }
            clipDraw(region);
            break;
        }
        // Sweeps: a pie slice from straight above the centre, 3.6 degrees per percent.
        case 136:
        case 137: {
            // PieRegion needs count of at least 1, and count here is percent, so percent 0 draws
            // nothing.
            if (percent <= 0) break;
            const int32_t cx = W / 2, cy = H / 2;
            // Half the diagonal, rounded up, makes the circle reach the frame corners. For
            // example, 200 x 100 gives sqrt(100² + 50²) ≈ 111.8, which becomes 112.
            const int32_t radius = int32_t(std::ceil(std::sqrt(double(cx) * cx + double(cy) * cy)));
            const long double pi = std::acos(-1.0L);
            // The sweep angle is percent * 2π / 100, so percent 50 is half a turn. Starting at
            // -π/2 with y pointing down is straight up. Row 136 turns toward larger angles, and
            // 137 toward smaller.
            const long double turn = percent * pi / 50;
            clipDraw(PieRegion(cx, cy, radius, -pi / 2, row == 136 ? -pi / 2 + turn : -pi / 2 - turn, percent, whole));
            break;
        }
        // Rotating shapes.
        case 139:
        case 140: {
            const int32_t cx = W / 2, cy = H / 2;
            std::vector<TPoint> corners;
            if (row == 139)
                corners = {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2},
                           {cx - w / 2, cy + h / 2}};
            else
                corners = {{cx - 2 * w, cy},         {cx - w / 2, cy - h / 2}, {cx, cy - 2 * h},
                           {cx + w / 2, cy - h / 2}, {cx + 2 * w, cy},         {cx + w / 2, cy + h / 2},
                           {cx, cy + 2 * h},         {cx - w / 2, cy + h / 2}};
            // percent * π / 50 is a full turn at percent 100. The second argument is the last
            // index, not the count.
            RotatePoints(corners.data(), int32_t(corners.size()) - 1, cx, cy, percent * std::acos(-1.0L) / 50);
            clipDraw(PolygonRegion(corners.data(), int32_t(corners.size()), whole));
            break;
        }
        // Push with the frame's own content: move or squeeze what is shown, then T's entering part.
        case 145: canvas.CopyRect({0, 0, W - w, H}, canvas, {w, 0, W, H}), stretch({W - w, 0, W, H}, {0, 0, w, H}); break;
        case 146: canvas.CopyRect({w, 0, W, H}, canvas, {0, 0, W - w, H}), stretch({0, 0, w, H}, {W - w, 0, W, H}); break;
        case 147: canvas.CopyRect({0, 0, W, H - h}, canvas, {0, h, W, H}), stretch({0, H - h, W, H}, {0, 0, W, h}); break;
        case 148: canvas.CopyRect({0, h, W, H}, canvas, {0, 0, W, H - h}), stretch({0, 0, W, h}, {0, H - h, W, H}); break;
        // Rows 149 to 152 squeeze the whole current canvas into the part left over, instead of
        // moving it.
        case 149: canvas.CopyRect({0, 0, W - w, H}, canvas, whole), stretch({W - w, 0, W, H}, {0, 0, w, H}); break;
        case 150: canvas.CopyRect({w, 0, W, H}, canvas, whole), stretch({0, 0, w, H}, {W - w, 0, W, H}); break;
        case 151: canvas.CopyRect({0, 0, W, H - h}, canvas, whole), stretch({0, H - h, W, H}, {0, 0, W, h}); break;
        case 152: canvas.CopyRect({0, h, W, H}, canvas, whole), stretch({0, 0, W, h}, {0, H - h, W, H}); break;
        // Rectangles: bands centred every period plus the uneven blinds of one side.
        case 159:
        case 160:
        case 161:
        case 162: {
            // Rows 159 and 160 use full-width bands with a period of H / u, plus vertical uneven
            // blinds. Rows 161 and 162 use full-height bands plus horizontal blinds. For example,
            // with H = 100, u = 10 and percent 50, the period c is 10 and half is 2, so the bands
            // are 3..7, 13..17 and so on.
            const bool acrossRows = row <= 160;
            const int32_t c = std::max(acrossRows ? H / u : W / u, 1);
            const int32_t half = (percent * c) / 200;
            HRGN region = acrossRows ? stripes({0, c / 2 - half, W, c / 2 + half}, 0, c)
                                     : stripes({c / 2 - half, 0, c / 2 + half, H}, c, 0);
            HRGN blinds;
            if (row == 159 || row == 160) {
                // w is 0 at the start, and the period is held at 1 or more so the stripes still
                // step.
                const int32_t period = std::max(w, 1);
                blinds = row == 159 ? stripes({0, 0, (percent * period) / 100, H}, period, 0)
                                    : stripes({W - (percent * period) / 100, 0, W, H}, -period, 0);
            } else {
                const int32_t period = std::max(h, 1);
                blinds = row == 161 ? stripes({0, 0, W, (percent * period) / 100}, 0, period)
                                    : stripes({0, H - (percent * period) / 100, W, H}, 0, -period);
            }
            CombineRgn(region, region, blinds, RGN_OR);
            DeleteObject(blinds);
            clipDraw(region);
            break;
        }
        // Blinds: stripes of a period moved across the frame.
        case 153: {
            // Each period of H / u holds a stripe that covers percent of it from the period's top.
            const int32_t c = std::max(H / u, 1);
            clipDraw(stripes({0, 0, W, (percent * c) / 100}, 0, c));
            break;
        }
        case 154: {
            const int32_t c = std::max(W / u, 1);
            clipDraw(stripes({0, 0, (percent * c) / 100, H}, c, 0));
            break;
        }
        case 155: {
            const int32_t c = w <= 0 ? 1 : w;
            // The period and the stripe both grow with percent, which makes the blinds uneven. For
            // example, with W = 200 at percent 50, w = 100 gives stripes 50 wide at 0 and 100, and
            // at percent 100 a single stripe covers the frame.
            clipDraw(stripes({0, 0, (percent * c) / 100, H}, c, 0));
            break;
        }
        case 156: {
            const int32_t c = std::max(w, 1);
            clipDraw(stripes({W - (percent * c) / 100, 0, W, H}, -c, 0));
            break;
        }
        case 157: {
            const int32_t c = h <= 0 ? 1 : h;
            clipDraw(stripes({0, 0, W, (percent * c) / 100}, 0, c));
            break;
        }
        case 158: {
            const int32_t c = std::max(h, 1);
            clipDraw(stripes({0, H - (percent * c) / 100, W, H}, 0, -c));
            break;
        }
        default: {
            // Bars and crisscross wipes: (horizontal kind, vertical kind) per row.
            struct TBarsRow {
                int32_t Row, HKind, VKind;
            };
            static constexpr TBarsRow Bars[] = {
                {80, 2, 0},   {81, 1, 0},   {82, 0, 2},   {83, 0, 1},   {84, 4, 0},   {85, 5, 0},   {86, 0, 4},
                {87, 0, 5},   {88, 3, 0},   {89, 0, 3},   {116, 2, 2},  {117, 1, 2},  {118, 2, 1},  {119, 1, 1},
                {120, 4, 4},  {121, 5, 4},  {122, 4, 5},  {123, 5, 5},  {124, 3, 2},  {125, 3, 1},  {126, 2, 3},
                {127, 3, 3},  {128, 1, 3},
            };
            for (const TBarsRow& bars : Bars) {
                if (bars.Row != row) continue;
                const bool alternate = bars.HKind == 3 || bars.VKind == 3;
                // Kind 3 bars come from both sides at once, so the extent w is enough. Other kinds
                // get 2w, so the extent passes the frame side in the later half and BarsRegion
                // runs its second pass, which fills the gaps.
                const int32_t hExtent = bars.HKind == 0 ? 0 : (alternate ? w : 2 * w);
                const int32_t vExtent = bars.VKind == 0 ? 0 : (alternate ? h : 2 * h);
                const bool onlyAlternate = (bars.HKind == 0 || bars.HKind == 3) && (bars.VKind == 0 || bars.VKind == 3);
                // Only rows with kinds 0 and 3 get a snap of 0. The others get the unit before it
                // is held to 1.
                clipDraw(BarsRegion(hExtent, vExtent, W, H, onlyAlternate ? 0 : g.u, bars.HKind, bars.VKind));
                // Returns rather than breaks, because the drawing for this row is complete.
                return;
            }
            if (row == 129) {
                // The intersection of bars from the right and bottom with bars from the left and
                // top. If either builder returns nullptr, no intersection is formed: first alone
                // is drawn, or nothing if first is null.
                HRGN first = BarsRegion(2 * w, 2 * h, W, H, g.u, 1, 1);
                HRGN second = BarsRegion(2 * w, 2 * h, W, H, g.u, 2, 2);
                if (first && second) CombineRgn(first, first, second, RGN_AND);
                if (second) DeleteObject(second);
                clipDraw(first);
                return;
            }
            // Shredded: (horizontal kind, vertical kind) per row, rows 90 to 107.
            static constexpr int32_t Shreds[18][2] = {
                {2, 0}, {1, 0}, {0, 2}, {0, 1}, {2, 2}, {1, 2}, {2, 1}, {1, 1}, {2, 3},
                {1, 3}, {3, 2}, {3, 1}, {4, 4}, {3, 3}, {0, 4}, {4, 0}, {0, 3}, {3, 0},
            };
            if (row >= 90 && row <= 107) {
                // Row 90 is the first entry. A kind of 0 gives that direction an extent of 0, and
                // the default random generator is used.
                const int32_t* kinds = Shreds[row - 90];
                clipDraw(ShredRegion(kinds[0] ? w : 0, kinds[1] ? h : 0, W, H, kinds[0], kinds[1]));
                return;
            }
            // Speckled wipes, rows 141 to 144.
            static constexpr int32_t Speckles[4][2] = {{2, 0}, {1, 0}, {0, 2}, {0, 1}};
            if (row >= 141 && row <= 144) {
                const int32_t* kinds = Speckles[row - 141];
                clipDraw(SpeckleRegion(w, h, W, H, kinds[0], kinds[1]));
            }
            // Rows without a case, including 0 to 29 and rows missing from every table, leave the
            // canvas unchanged.
            break;
        }
    }
}

// Each provided row gets a procedure of its own that draws that row.
template <int32_t Row>
void EffectProcedure(TCanvas& canvas, TBitmap&, TBitmap& target, const TRect& rect, int32_t step, int32_t percent) {
    // The second bitmap goes unused, because every row reads only the target and the canvas.
    DrawEffectRow(Row, canvas, target, rect, step, percent);
}

// The engine draws rows 0 to 29 itself.
constexpr bool Provided(int32_t row) { return row >= 30; }

// The pack expansion yields one entry per row in order. Each provided row points at its own
// instantiation, and every other row holds nullptr.
template <int32_t... Rows>
constexpr std::array<TIEExtraTransitionProc, sizeof...(Rows)> MakeProcedures(std::integer_sequence<int32_t, Rows...>) {
    return {(Provided(Rows) ? &EffectProcedure<Rows> : nullptr)...};
}

// Built at compile time with one entry per table row, so Procedures[row] matches EffectNames[row].
constexpr auto Procedures = MakeProcedures(std::make_integer_sequence<int32_t, IEExtraTransitionCount>());

}  // namespace

// Returns nullptr for rows outside the table and also for rows the engine draws itself.
TIEExtraTransitionProc IEExtraTransitionProc(int32_t row) {
    if (row < 0 || row >= IEExtraTransitionCount) return nullptr;
    return Procedures[size_t(row)];
}

// The string is returned by pointer into the static table and stays valid for the program's
// lifetime.
const char* IEExtraTransitionName(int32_t row) {
    if (row < 0 || row >= IEExtraTransitionCount) return nullptr;
    return EffectNames[row];
}
