// The background painter of the image views and the gradient fill it uses.

#include "imageview/vuridarviewBackground.h"

#include <algorithm>

#include "graphics/FrameDraw.h"
#include "imagecore/ieutilsDraw.h"
#include "imageview/vuridarview.h"   // the style names

namespace {

// The fill that surrounds the framed chessboard in the photo-like style, used in place of the
// caller's color.
constexpr TColor kPhotoLikeGray = 0x00B0B0B0;   // RGB(176, 176, 176)

// ColorToRGB resolves the color first, then each of the three RGB bytes is inverted and the top
// byte dropped, so 0x00FF8000 becomes 0x00007FFF. The chessboard's second cell and the diagonal
// lines use it, so they always differ from the fill.
TColor Complement(TColor color) { return TColor(~ColorToRGB(color) & 0x00FFFFFF); }

// Gives a remainder in [0, modulus) for a positive modulus even when value is negative:
// FloorMod(-13, 8) is -5 + 8 = 3, where -13 % 8 alone is -5. The hatch passes use it to find the
// first grid line at or after an edge.
int32_t FloorMod(int32_t value, int32_t modulus) {
    const int32_t rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

// Puts the pen into a 1-pixel, solid, copy-mode state, so a width, style or mode left by earlier
// drawing doesn't change the lines drawn next.
void SetLinePen(TCanvas& canvas, TColor color) {
    canvas.Pen().SetColor(color);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetMode(TPenMode::pmCopy);
}

// A line of pixels from (x1, y1) to (x2, y2), both ends drawn (the canvas leaves the last one
// out, so the line is carried one step further).
void PlotLine(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Each step is the sign of the direction on its axis. For a horizontal line stepY is 0, so
    // only x is pushed one further. The callers draw only straight and 45-degree lines, where one
    // step on both axes is the next pixel of the line.
    const int32_t stepX = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const int32_t stepY = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    canvas.MoveTo(x1, y1);
    // Example: (2, 5) to (6, 5) ends the LineTo at (7, 5), so the pixel at x = 6 is painted.
    canvas.LineTo(x2 + stepX, y2 + stepY);
}

// The hatch of a brush style in 8 x 8 tiles anchored at the canvas origin, drawn in color over
// what the rectangle holds.
void HatchRect(TCanvas& canvas, TBrushStyle style, TColor color, const TRect& rect) {
    if (rect.IsEmpty()) return;
    SetLinePen(canvas, color);
    // Cross sets both the horizontal and vertical flags, and diagonal cross sets both diagonal
    // flags, so the combined styles are just two single passes over the same rect.
    const bool horizontal = style == TBrushStyle::bsHorizontal || style == TBrushStyle::bsCross;
    const bool vertical = style == TBrushStyle::bsVertical || style == TBrushStyle::bsCross;
    const bool forward = style == TBrushStyle::bsFDiagonal || style == TBrushStyle::bsDiagCross;
    const bool backward = style == TBrushStyle::bsBDiagonal || style == TBrushStyle::bsDiagCross;
    // Inclusive pixel bounds, because the rect's Right and Bottom are exclusive. They only hold a
    // real pixel when the rect is not empty, which the return above ensures.
    const int32_t left = rect.Left, top = rect.Top, right = rect.Right - 1, bottom = rect.Bottom - 1;
    // The first row is the first multiple of 8 at or below top. For top = 13 that is 13 +
    // FloorMod(-13, 8) = 16. Anchoring to the canvas origin instead of the rect keeps the pattern
    // continuous across neighbouring rects.
    if (horizontal)
        for (int32_t y = top + FloorMod(-top, 8); y <= bottom; y += 8) PlotLine(canvas, left, y, right, y);
    if (vertical)
        for (int32_t x = left + FloorMod(-left, 8); x <= right; x += 8) PlotLine(canvas, x, top, x, bottom);
    if (forward) {
        // Lines x - y = c with c a multiple of 8.
        const int32_t first = left - bottom, last = right - top;
        // Every diagonal that can touch the inclusive rect has x - y between left - bottom and
        // right - top. Only the multiples of 8 in that span are drawn.
        for (int32_t c = first + FloorMod(-first, 8); c <= last; c += 8) {
            // Clips the diagonal x - y = c to the rect: y must lie in [top, bottom] and y + c in
            // [left, right]. For a 10 x 10 rect at the origin and c = 8, y runs from 0 to 1,
            // giving the segment (8, 0) to (9, 1).
            const int32_t y1 = std::max(top, left - c), y2 = std::min(bottom, right - c);
            if (y1 <= y2) PlotLine(canvas, y1 + c, y1, y2 + c, y2);
        }
    }
    if (backward) {
        // Lines x + y = c with c = 7 modulo 8.
        const int32_t first = left + top, last = right + bottom;
        // 7 - first picks the first c at or after first with c = 7 modulo 8. For first = 0 the
        // loop starts at c = 7.
        for (int32_t c = first + FloorMod(7 - first, 8); c <= last; c += 8) {
            // On x + y = c, x = c - y must stay in [left, right], which bounds y to [c - right, c
            // - left]. That span is then intersected with [top, bottom].
            const int32_t y1 = std::max(top, c - right), y2 = std::min(bottom, c - left);
            if (y1 <= y2) PlotLine(canvas, c - y1, y1, c - y2, y2);
        }
    }
}

// The brush style and color are set before every fill, so whatever brush the canvas last held has
// no effect on the result.
void FillSolid(TCanvas& canvas, TColor color, const TRect& rect) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(color);
    canvas.FillRect(rect);
}

// Fills rect with the brush style: solid, nothing for a clear brush, else the hatch on white. (A
// hatch with see-through gaps would leave the previous picture of a back buffer between its
// lines, and show it again after every zoom or scroll.)
void FillStyled(TCanvas& canvas, TBrushStyle style, TColor color, const TRect& rect) {
    if (style == TBrushStyle::bsClear) return;
    if (style == TBrushStyle::bsSolid) {
        FillSolid(canvas, color, rect);
        return;
    }
    FillSolid(canvas, clWhite, rect);
    HatchRect(canvas, style, color, rect);
}

// Cells of size x size from the area's top-left corner, alternating along a row and from one row
// of cells to the next. Written straight into a 24-bit target (top-left cell in color) or filled
// through the canvas (top-left cell in the complement).
void PaintChessboard(TCanvas& canvas, TBitmap* target, TColor color, const TRect& area, int32_t size,
                     TBrushStyle brushStyle) {
    // An empty area returns before size is used. Size is held at 1 or more, because the cell
    // divisions and the loop steps below divide by it and step by it.
    if (area.IsEmpty()) return;
    size = std::max(1, size);
    const TColor complement = Complement(color);
    // The direct path needs all three: a bitmap, 24 bits per pixel and a solid brush. Every other
    // case fills one rectangle per cell through the canvas, which is the path that can draw
    // hatched cells.
    if (target && target->PixelFormat() == TPixelFormat::pf24bit && brushStyle == TBrushStyle::bsSolid) {
        const COLORREF first = ColorToRGB(color), second = ColorToRGB(complement);
        // Clipped to the bitmap so ScanLine and the byte offsets stay inside it. The area may
        // start at negative coordinates or reach past the bitmap.
        const int32_t x1 = std::max(area.Left, 0), x2 = std::min(area.Right, target->Width());
        const int32_t y1 = std::max(area.Top, 0), y2 = std::min(area.Bottom, target->Height());
        for (int32_t y = y1; y < y2; ++y) {
            uint8_t* row = target->ScanLine(y);
            // Cell indexes count from the area's corner, not from the clipped start, so clipping
            // does not shift the pattern. Example with size 8 and area.Left 0: x = 17 is cell
            // column 2, with cellRow 1 the sum is 3 (odd), so the pixel gets the complement.
            const int32_t cellRow = (y - area.Top) / size;
            for (int32_t x = x1; x < x2; ++x) {
                const bool odd = (((x - area.Left) / size + cellRow) & 1) != 0;
                const COLORREF c = odd ? second : first;
                // A COLORREF holds red in its low byte and blue in byte 2, while a 24-bit scan
                // line stores blue, green, red. So the bytes are written in reverse order.
                row[x * 3] = uint8_t(c >> 16);
                row[x * 3 + 1] = uint8_t(c >> 8);
                row[x * 3 + 2] = uint8_t(c);
            }
        }
        return;
    }
    for (int32_t top = area.Top, cellRow = 0; top < area.Bottom; top += size, ++cellRow)
        for (int32_t left = area.Left, cellColumn = 0; left < area.Right; left += size, ++cellColumn) {
            // The min cuts the last cell of each row and column at the area's right and bottom
            // edges, so no fill lands outside the area.
            const TRect cell = Rect(left, top, std::min(left + size, area.Right), std::min(top + size, area.Bottom));
            FillStyled(canvas, brushStyle, ((cellRow + cellColumn) & 1) ? color : complement, cell);
        }
}

void DrawWallPaper(TCanvas& canvas, TPicture& wallPaper, TIEWallPaperStyle style, int32_t areaWidth,
                   int32_t areaHeight) {
    TGraphic* graphic = wallPaper.Graphic();
    // A wallpaper without a graphic, or with an empty one, draws nothing.
    if (!graphic || graphic->Empty()) return;
    switch (style) {
    // Positions are measured from the canvas origin, not from areaLeft and areaTop.
    case iewoNormal: canvas.Draw(0, 0, *graphic); break;
    case iewoStretch: canvas.StretchDraw(Rect(0, 0, areaWidth, areaHeight), *graphic); break;
    case iewoTile:
        // Tiles step by the graphic's own size. The last tile in each row and column can run past
        // areaWidth and areaHeight.
        for (int32_t y = 0; y < areaHeight; y += graphic->Height())
            for (int32_t x = 0; x < areaWidth; x += graphic->Width()) canvas.Draw(x, y, *graphic);
        break;
    }
}

}  // namespace

bool GradientFillRect(const TRect& rect, HDC dc, TColor color1, TColor color2, bool vertical) {
    // A null dc returns false without drawing. Otherwise the result is whatever the Windows
    // GradientFill call returns.
    if (!dc) return false;
    const COLORREF from = ColorToRGB(color1), to = ColorToRGB(color2);
    TRIVERTEX vertices[2];
    vertices[0].x = rect.Left;
    vertices[0].y = rect.Top;
    // TRIVERTEX channels are 16-bit, so each 8-bit byte of the COLORREF is moved into the high
    // byte: a red of 0xC8 becomes 0xC800. Red is the low byte and blue is byte 2.
    vertices[0].Red = uint16_t((from & 0xFF) << 8);
    vertices[0].Green = uint16_t(((from >> 8) & 0xFF) << 8);
    vertices[0].Blue = uint16_t(((from >> 16) & 0xFF) << 8);
    vertices[1].x = rect.Right;
    vertices[1].y = rect.Bottom;
    vertices[1].Red = uint16_t((to & 0xFF) << 8);
    vertices[1].Green = uint16_t(((to >> 8) & 0xFF) << 8);
    vertices[1].Blue = uint16_t(((to >> 16) & 0xFF) << 8);
    // A single rectangle, spanning vertex 0 (the top-left) to vertex 1 (the bottom-right).
    const GRADIENT_RECT mesh{0, 1};
    return GradientFill(dc, vertices, 2, &mesh, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

void DrawBackgroundArea(TComponentState componentState, TCanvas& canvas, TBitmap* targetBitmap,
                        TIEBackgroundStyle style, TColor color, int32_t areaLeft, int32_t areaTop,
                        int32_t areaWidth, int32_t areaHeight, int32_t imageLeft, int32_t imageTop,
                        int32_t imageRight, int32_t imageBottom, int32_t chessboardSize,
                        TBrushStyle chessboardBrushStyle, TColor gradientEndColor, TPicture* wallPaper,
                        TIEWallPaperStyle wallPaperStyle) {
    // Bounds turns an origin and a size into a rect whose right and bottom are exclusive.
    const TRect area = Bounds(areaLeft, areaTop, areaWidth, areaHeight);
    const bool designing = (componentState & csDesigning) != 0;
    // The frame styles need an image rect at least 2 pixels on each side. A smaller or empty image
    // rect gets only the fill.
    const bool framedImage = imageRight - imageLeft >= 2 && imageBottom - imageTop >= 2;
    // The cropped style would otherwise fill with clBtnFace rather than color, and the soft shadow
    // would need a bitmap.
    if (designing && (style == iebsCropped || style == iebsCropShadow || style == iebsSoftShadow))
        style = iebsSolid;
    switch (style) {
    case iebsSolid: FillStyled(canvas, TBrushStyle::bsSolid, color, area); break;
    case iebsHorizontal: FillStyled(canvas, TBrushStyle::bsHorizontal, color, area); break;
    case iebsVertical: FillStyled(canvas, TBrushStyle::bsVertical, color, area); break;
    case iebsFDiagonal: FillStyled(canvas, TBrushStyle::bsFDiagonal, color, area); break;
    case iebsBDiagonal: FillStyled(canvas, TBrushStyle::bsBDiagonal, color, area); break;
    case iebsCross: FillStyled(canvas, TBrushStyle::bsCross, color, area); break;
    case iebsDiagCross: FillStyled(canvas, TBrushStyle::bsDiagCross, color, area); break;
    case iebsChessboard: PaintChessboard(canvas, targetBitmap, color, area, chessboardSize, chessboardBrushStyle); break;
    // The pen is the complement of the fill so the two lines always show against it.
    case iebsDiagonals:
        FillStyled(canvas, TBrushStyle::bsSolid, color, area);
        if (!area.IsEmpty()) {
            SetLinePen(canvas, Complement(color));
            // LineTo leaves out its end pixel, so the first line stops at (Right - 1, Bottom - 1),
            // the last pixel inside the area. For a square area the second line stops at (Left,
            // Bottom - 1).
            canvas.MoveTo(area.Left, area.Top);
            canvas.LineTo(area.Right, area.Bottom);
            canvas.MoveTo(area.Right - 1, area.Top);
            canvas.LineTo(area.Left - 1, area.Bottom);
        }
        break;
    case iebsCropped:
        FillStyled(canvas, TBrushStyle::bsSolid, clBtnFace, area);
        if (framedImage) {
            // The edge is pushed out by one system edge thickness on each side, so the sunken
            // border surrounds the picture instead of covering its outer pixels.
            TRect edge = Rect(imageLeft - GetSystemMetrics(SM_CXEDGE), imageTop - GetSystemMetrics(SM_CYEDGE),
                              imageRight + GetSystemMetrics(SM_CXEDGE), imageBottom + GetSystemMetrics(SM_CYEDGE));
            DrawEdge(canvas.Handle(), edge, EDGE_SUNKEN, BF_RECT);
        }
        break;
    case iebsCropShadow:
        FillStyled(canvas, TBrushStyle::bsSolid, color, area);
        if (framedImage) {
            // Two strips 3 pixels deep. The right one starts 4 pixels below the image top and
            // covers the corner down to 3 past the bottom. The bottom one starts 4 pixels in from
            // the left and stops at the last image column.
            IEDrawShadowRight(canvas, targetBitmap, imageRight, imageTop + 4, imageRight + 3, imageBottom + 3,
                              ieShadowSoft, color);
            IEDrawShadowBottom(canvas, targetBitmap, imageLeft + 4, imageBottom, imageRight - 1, imageBottom + 3,
                               ieShadowSoft, color);
        }
        break;
    // Runs top to bottom from color to gradientEndColor. The result is not checked, so if the fill
    // fails the area keeps what it held before.
    case iebsGradient: GradientFillRect(area, canvas.Handle(), color, gradientEndColor, true); break;
    case iebsSoftShadow:
        // The shadow is drawn into the bitmap's rows; without one nothing is painted.
        if (!targetBitmap) break;
        FillStyled(canvas, TBrushStyle::bsSolid, color, area);
        // The right and bottom passed here are inclusive, one less than the image rect's.
        if (framedImage) IEDrawSoftShadow(*targetBitmap, imageLeft, imageTop, imageRight - 1, imageBottom - 1);
        break;
    case iebsPhotoLike: {
        FillStyled(canvas, TBrushStyle::bsSolid, kPhotoLikeGray, area);
        const TRect image = Rect(imageLeft, imageTop, imageRight, imageBottom);
        if (!image.IsEmpty()) {
            SetLinePen(canvas, clBlack);
            canvas.Brush().SetStyle(TBrushStyle::bsClear);
            // A 1-pixel black frame just outside the image. The clear brush keeps Rectangle from
            // filling the inside, and the brush is set back to solid before the chessboard is
            // drawn.
            canvas.Rectangle(image.Left - 1, image.Top - 1, image.Right + 1, image.Bottom + 1);
            canvas.Brush().SetStyle(TBrushStyle::bsSolid);
            // Here the chessboard covers only the image rect, not the whole area.
            PaintChessboard(canvas, targetBitmap, color, image, chessboardSize, chessboardBrushStyle);
        }
        break;
    }
    }
    // The wallpaper is drawn last, over whatever the style painted.
    if (wallPaper) DrawWallPaper(canvas, *wallPaper, wallPaperStyle, areaWidth, areaHeight);
}
