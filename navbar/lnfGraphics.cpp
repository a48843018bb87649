/*
 * Adds painting helpers on top of a wrapped canvas. These cover library text flags translated to
 * DrawText flags, fills and frames that can cut what they paint out of the clip region, 3D edges,
 * measured and embossed caption text, clip-region fetch and apply, and bitmap turning. Fills use
 * the brush, which SetBrushColor changes only when the colour differs. clNone means draw nothing
 * and clDefault means keep the current brush. Clip regions move between canvas and device
 * coordinates by the offset DCOrigin returns.
 */
#include "navbar/lnfGraphics.h"

#include <algorithm>
#include <vector>

uint32_t TextFlagsToDrawTextFlags(uint32_t flags) {
    // DT_NOPREFIX starts set so an ampersand prints literally; tfShowPrefix removes it.
    uint32_t result = DT_NOPREFIX;
    if (flags & tfAlignRight) result |= DT_RIGHT;
    if (flags & tfCentreH) result |= DT_CENTER;
    if (flags & tfAlignBottom) result |= DT_BOTTOM;
    if (flags & tfCentreV) result |= DT_VCENTER;
    if (flags & tfSingleLine) result |= DT_SINGLELINE;
    if (flags & tfNoClip) result |= DT_NOCLIP;
    if (flags & tfExpandTabs) result |= DT_EXPANDTABS;
    if (flags & tfShowPrefix) result &= ~DT_NOPREFIX;
    if (flags & tfWordBreak) result |= (flags & tfNoWordSplit) ? DT_WORDBREAK : (DT_WORDBREAK | DT_EDITCONTROL);
    if (flags & tfEndEllipsis) result |= DT_END_ELLIPSIS;
    if (flags & tfCalcRect) result |= DT_CALCRECT;
    if (flags & tfPathEllipsis) result |= DT_PATH_ELLIPSIS;
    return result;
}

void TlnfCanvas::Polyline(const std::vector<TPoint>& points) {
    if (!points.empty()) ::Polyline(Handle(), points.data(), int(points.size()));
}

TPoint TlnfCanvas::DCOrigin() const {
    TPoint viewport, window;
    GetViewportOrgEx(Handle(), &viewport);
    GetWindowOrgEx(Handle(), &window);
    // The device offset of canvas point (0, 0) is the viewport origin minus the window origin.
    return {viewport.X - window.X, viewport.Y - window.Y};
}

void TlnfCanvas::SetBrushColor(TColor color) {
    if (Brush().Color() != color) Brush().SetColor(color);
}

void TlnfCanvas::FillRect(const TRect& r, TColor color) {
    if (color == clNone) return;
    if (color != clDefault) SetBrushColor(color);
    canvas_->FillRect(r);
}

void TlnfCanvas::FillRectTiled(const TRect& r, TBitmap* bitmap, bool exclude) {
    if (RectIsEmpty(r)) return;
    if (bitmap && !bitmap->Empty()) {
        const int32_t w = bitmap->Width(), h = bitmap->Height();
        // Floor division, so that tiles left of or above the origin line up too.
        auto cell = [](int32_t v, int32_t size) { return v >= 0 ? v / size : -((-v + size - 1) / size); };
        int32_t firstColumn = cell(r.Left, w), lastColumn = cell(r.Right, w);
        // Right is exclusive, so an edge on a tile boundary adds no column: Right 32 with w 16
        // makes the last column 1, not 2.
        if (r.Right % w == 0) --lastColumn;
        int32_t firstRow = cell(r.Top, h), lastRow = cell(r.Bottom, h);
        if (r.Bottom % h == 0) --lastRow;
        for (int32_t row = firstRow; row <= lastRow; ++row)
            for (int32_t column = firstColumn; column <= lastColumn; ++column) {
                // Tiles are anchored at canvas (0, 0), so separate fills of neighbouring
                // rectangles line up.
                TRect tile{column * w, row * h, (column + 1) * w, (row + 1) * h};
                TRect dest{std::max(tile.Left, r.Left), std::max(tile.Top, r.Top), std::min(tile.Right, r.Right),
                           std::min(tile.Bottom, r.Bottom)};
                // Source is dest relative to its tile: for tile -16..0 and dest -5..0 the source
                // is 11..16.
                TRect source = RectShift(dest, -tile.Left, -tile.Top);
                canvas_->CopyRect(dest, bitmap->Canvas(), source);
            }
    } else {
        canvas_->FillRect(r);
    }
    // Cutting the area out of the clip stops later painting from covering it.
    if (exclude) ExcludeClipRect(r);
}

void TlnfCanvas::DrawFrame(const TRect& r, TColor color, bool exclude, uint32_t sides, int32_t width) {
    if (RectIsEmpty(r)) return;
    if (color != clDefault) SetBrushColor(color);
    // Each strip is clamped inside r: for 0,0,100,20 with width 2 the left strip is x 0..2 and the
    // bottom strip y 18..20. Corners are filled by both strips that meet there.
    if (sides & bLeft) FillRectTiled({r.Left, r.Top, std::min(r.Left + width, r.Right), r.Bottom}, nullptr, exclude);
    if (sides & bRight) FillRectTiled({std::max(r.Right - width, r.Left), r.Top, r.Right, r.Bottom}, nullptr, exclude);
    if (sides & bTop) FillRectTiled({r.Left, r.Top, r.Right, std::min(r.Top + width, r.Bottom)}, nullptr, exclude);
    if (sides & bBottom) FillRectTiled({r.Left, std::max(r.Bottom - width, r.Top), r.Right, r.Bottom}, nullptr, exclude);
}

void TlnfCanvas::FillWithFrame(const TRect& r, const TlnfViewParams& params, bool exclude, int32_t frameWidth,
                               TColor frameColor, uint32_t sides) {
    TRect inner = r;
    if (frameWidth > 0) {
        DrawFrame(r, frameColor, exclude, sides, frameWidth);
        // Only framed sides shrink the interior: a 2-pixel frame on left and top turns 0,0,50,50
        // into 2,2,50,50.
        inner = RectGrow4(r, (sides & bLeft) ? -frameWidth : 0, (sides & bTop) ? -frameWidth : 0,
                          (sides & bRight) ? -frameWidth : 0, (sides & bBottom) ? -frameWidth : 0);
    }
    if (params.Color != clNone && params.Color != clDefault) SetBrushColor(params.Color);
    // clNone with no bitmap leaves the interior unpainted.
    if (params.Color == clNone && !params.Bitmap) return;
    FillRectTiled(inner, params.Bitmap, exclude);
}

void TlnfCanvas::DrawBorderSides(const TRect& r, TColor topLeft, int32_t width, uint32_t sides, TColor bottomRight) {
    // Top and left are drawn first, so the bottom-right colour wins at the top-right and
    // bottom-left corners.
    if (sides & bLeft) FillRect({r.Left, r.Top, r.Left + width, r.Bottom}, topLeft);
    if (sides & bTop) FillRect({r.Left, r.Top, r.Right, r.Top + width}, topLeft);
    if (sides & bRight) FillRect({r.Right - width, r.Top, r.Right, r.Bottom}, bottomRight);
    if (sides & bBottom) FillRect({r.Left, r.Bottom - width, r.Right, r.Bottom}, bottomRight);
}

void TlnfCanvas::DrawEdge3D(const TRect& r, bool sunken, uint32_t sides, bool outer) {
    TColor topLeft, bottomRight;
    if (sunken) {
        // Sunken puts the darker colour top-left and raised puts it bottom-right; outer chooses
        // which of the two colour pairs is used.
        topLeft = outer ? clBtnShadow : cl3DDkShadow;
        bottomRight = outer ? clBtnHighlight : cl3DLight;
    } else {
        topLeft = outer ? cl3DLight : clBtnHighlight;
        bottomRight = outer ? cl3DDkShadow : clBtnShadow;
    }
    DrawBorderSides(r, topLeft, 1, sides, bottomRight);
}

void TlnfCanvas::InvertRect(const TRect& r) {
    // DSTINVERT ignores the source and inverts the destination; the mode is left at SRCCOPY
    // afterwards.
    canvas_->SetCopyMode(DSTINVERT);
    canvas_->CopyRect(r, *canvas_, r);
    canvas_->SetCopyMode(SRCCOPY);
}

TSize TlnfCanvas::TextExtent(const std::u16string& text) { return canvas_->TextExtent(text); }

void TlnfCanvas::MeasureTextBox(const std::u16string& text, TRect& r, uint32_t flags) {
    const int32_t boxWidth = RectWidth(r), boxHeight = RectHeight(r);
    if (boxWidth <= 0 && !text.empty()) r.Right = r.Left + 1;
    // DT_VCENTER is dropped because vertical placement is done by the shift below.
    uint32_t dt = (TextFlagsToDrawTextFlags(flags) & ~DT_VCENTER) | DT_CALCRECT;
    canvas_->TextExtent(u"");   // selects the canvas font into the context
    // A failed measurement collapses r to an empty rectangle at its top-left corner.
    if (::DrawText(Handle(), std::u16string_view(text), r, dt) == 0) r = {r.Left, r.Top, r.Left, r.Top};
    const int32_t spareWidth = boxWidth - RectWidth(r), spareHeight = boxHeight - RectHeight(r);
    int32_t dx = 0, dy = 0;
    // Places the measured box inside the original one: box width 100, text width 60 and centring
    // give dx 20.
    if (dt & DT_CENTER) dx = spareWidth / 2;
    else if (dt & DT_RIGHT) dx = spareWidth;
    if (flags & tfCentreV) dy = spareHeight / 2;
    else if (flags & tfAlignBottom) dy = spareHeight;
    r = RectShift(r, dx, dy);
}

void TlnfCanvas::DrawCaptionText(const std::u16string& text, const TRect& rect, uint32_t flags, bool enabled) {
    if (text.empty()) return;
    TRect r = rect;
    const bool singleLine = flags & tfSingleLine;
    // ExtTextOut serves single-line text with no prefix or ellipsis; all other text goes through
    // DrawText.
    const bool useDrawText = !singleLine || (flags & (tfShowPrefix | tfEndEllipsis | tfPathEllipsis));
    const TSize extent = TextExtent(text);
    const bool fits = extent.cx <= RectWidth(r) && extent.cy <= RectHeight(r);
    if (fits) flags |= tfNoClip;
    // A disabled caption keeps one pixel spare at the right and bottom for its offset highlight
    // copy.
    const int32_t d = enabled ? 0 : 1;
    uint32_t dtFlags = 0;
    int32_t x = r.Left, y = r.Top;
    uint32_t options = 0;
    if (useDrawText) {
        // DrawText aligns vertically only for single lines, so multi-line text is measured and
        // r.Top moved: height 30 centred in 0..100 sets Top to 35.
        if (!singleLine && (flags & (tfAlignBottom | tfCentreV))) {
            TRect measured{r.Left, r.Top, r.Right - d, r.Top};
            MeasureTextBox(text, measured, flags & ~(tfAlignBottom | tfCentreV));
            const int32_t height = RectHeight(measured);
            if (flags & tfAlignBottom) r.Top = r.Bottom - height - d;
            else r.Top = (r.Top + r.Bottom - height) / 2;
        }
        dtFlags = TextFlagsToDrawTextFlags(flags);
    } else {
        if (flags & tfAlignRight) x = r.Right - extent.cx - d;
        else if (flags & tfCentreH) x = (r.Left + r.Right - extent.cx) / 2;
        if (flags & tfAlignBottom) y = r.Bottom - extent.cy - d;
        else if (flags & tfCentreV) y = (r.Top + r.Bottom - extent.cy) / 2;
        // Clipping to r is requested only when the text does not fit.
        options = fits ? 0 : ETO_CLIPPED;
    }
    auto drawAt = [&](int32_t dx, int32_t dy) {
        canvas_->TextExtent(u"");   // selects the font and its colour into the context
        SetBkMode(Handle(), TRANSPARENT);
        if (useDrawText) {
            TRect shifted = RectShift(r, dx, dy);
            ::DrawText(Handle(), std::u16string_view(text), shifted, dtFlags);
        } else {
            TRect clip = RectShift(r, dx, dy);
            ::ExtTextOut(Handle(), x + dx, y + dy, options, &clip, std::u16string_view(text), nullptr);
        }
    };
    const TColor savedColor = Font().Color();
    const TBrushStyle savedStyle = Brush().Style();
    if (!enabled) {
        // A clear brush stops the second pass from painting background over the first.
        Brush().SetStyle(TBrushStyle::bsClear);
        Font().SetColor(clBtnHighlight);
        // Highlight one pixel down and right, then shadow at the true position on top, gives an
        // embossed look.
        drawAt(1, 1);
        Font().SetColor(clBtnShadow);
        drawAt(0, 0);
        if (Brush().Style() != savedStyle) Brush().SetStyle(savedStyle);
    } else {
        drawAt(0, 0);
    }
    Font().SetColor(savedColor);
}

void TlnfCanvas::ExcludeClipRect(const TRect& r) { ::ExcludeClipRect(Handle(), r.Left, r.Top, r.Right, r.Bottom); }

std::unique_ptr<TlnfRegion> TlnfCanvas::FetchClipRegion(bool canvasCoordinates) {
    auto region = std::make_unique<TlnfRegion>();
    // GetClipRgn returns 1 only when a clip region is set; otherwise a 30000 by 30000 rectangle
    // stands for the unclipped canvas.
    if (GetClipRgn(Handle(), region->Handle()) != 1) SetRectRgn(region->Handle(), 0, 0, 30000, 30000);
    if (canvasCoordinates) {
        TPoint origin = DCOrigin();
        // The region arrives in device coordinates; subtracting the origin converts it to canvas
        // ones.
        region->Offset(-origin.X, -origin.Y);
    }
    return region;
}

void TlnfCanvas::ApplyClipRegion(TlnfRegion* region, RegionCombineMode mode, bool canvasCoordinates, bool freeRegion) {
    if (!region) return;
    if (mode != RegionCombineMode::Copy) {
        std::unique_ptr<TlnfRegion> clip = FetchClipRegion(canvasCoordinates);
        clip->Combine(*region, mode, freeRegion);
        // Ownership of the combined region passes to the Copy call, which frees it.
        ApplyClipRegion(clip.release(), RegionCombineMode::Copy, canvasCoordinates, true);
        return;
    }
    TPoint origin = DCOrigin();
    if (canvasCoordinates) region->Offset(origin.X, origin.Y);
    // SelectClipRgn keeps its own copy, so the region can be freed or moved back afterwards.
    SelectClipRgn(Handle(), region->Handle());
    // A region that is kept is shifted back, so the caller sees it unchanged.
    if (freeRegion) delete region;
    else if (canvasCoordinates) region->Offset(-origin.X, -origin.Y);
}

void TurnBitmap(TBitmap& bitmap, int rotation, bool flipVertically) {
    // Rotation 1 is counter-clockwise, 2 clockwise and 3 a half turn.
    if ((rotation == 0 && !flipVertically) || bitmap.Empty()) return;
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down rows
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> source(size_t(width) * size_t(height)), dest(source.size());
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap.Handle(), 0, uint32_t(height), source.data(), &info, DIB_RGB_COLORS);
    int32_t newWidth = width, newHeight = height;
    if (rotation == 1 || rotation == 2) std::swap(newWidth, newHeight);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Width 3, height 2 turned counter-clockwise: pixel (0, 0) lands at (0, 2) of the 2 by
            // 3 result.
            int32_t nx = x, ny = y;
            switch (rotation) {
                case 1: nx = y; ny = width - 1 - x; break;            // counter-clockwise
                case 2: nx = height - 1 - y; ny = x; break;           // clockwise
                case 3: nx = width - 1 - x; ny = height - 1 - y; break;
                default: break;
            }
            // The flip applies after rotation, using the new height.
            if (flipVertically) ny = newHeight - 1 - ny;
            dest[size_t(ny) * size_t(newWidth) + size_t(nx)] = source[size_t(y) * size_t(width) + size_t(x)];
        }
    // Only a change of width resizes, which happens for quarter turns of non-square bitmaps.
    if (newWidth != width) {
        bitmap.SetHeight(0);
        bitmap.SetSize(newWidth, newHeight);
    }
    info.bmiHeader.biWidth = newWidth;
    info.bmiHeader.biHeight = -newHeight;
    SetDIBits(screen, bitmap.Handle(), 0, uint32_t(newHeight), dest.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    bitmap.Canvas();   // keep the canvas in step with the new handle
}
