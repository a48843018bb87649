// Overlay text boxes, drawn through the canvas's text engine.
#include "imagecore/ieutilsTextBox.h"

#include <algorithm>

#include "imagecore/iegdiplus.h"
#include "imagecore/ieutilsDraw.h"

void IEDrawShadowTextBox(TCanvas& canvas, int32_t& x, int32_t& y, TColor color1, TColor color2, int32_t canvasHeight,
                         int32_t canvasWidth, TBitmap& saved, const TBrush& brush, const TFont& font,
                         const std::string& text) {
    // The font and brush stay set on the canvas afterwards, and the text measurements below use
    // them.
    canvas.Font().Assign(font);
    canvas.Brush().Assign(brush);
    const int32_t width = canvas.TextWidth(text) + 12;
    const int32_t height = canvas.TextHeight(text) + 12;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // The upper limits come after the lower ones, so a canvas smaller than the box gives a
    // negative x or y.
    x = std::min(x, canvasWidth - width - 1);
    y = std::min(y, canvasHeight - height - 1);
    // What the box covers, for the caller to restore.
    saved.SetPixelFormat(TPixelFormat::pf24bit);
    saved.SetSize(width, height);
    saved.Canvas().SetCopyMode(cmSrcCopy);
    // saved takes the whole width by height area at x, y, including the 6-pixel strip left
    // unpainted.
    saved.Canvas().CopyRect(TRect{0, 0, width, height}, canvas, TRect{x, y, x + width, y + height});
    canvas.FillRect(TRect{x + 6, y + 6, x + width, y + height});
    IEDraw3DFrame(canvas, x + 6, y + 6, x + width - 1, y + height - 1, color1, color2);
    // Text starts 3 pixels inside the frame, which begins at x + 6.
    canvas.TextOut(x + 9, y + 9, text);
}

void IEDrawInfoBox(TCanvas& canvas, int32_t& x, int32_t& y, const std::string& text1, const std::string& text2) {
    TIECanvas box(canvas, true, true);
    TFont& font = box.GetFont();
    font.SetName("Arial");
    font.SetSize(9);
    font.SetColor(clBlack);
    box.Brush().SetColor(TColor(0x60FFFF));   // red 255, green 255, blue 96
    box.Brush().SetStyle(TBrushStyle::bsSolid);
    box.Brush().SetTransparency(128);
    // The width fits the wider of the two texts, while the height and the output use text2 only.
    const int32_t width = std::max(box.TextWidth(text2) + 12, box.TextWidth(text1) + 12);
    const int32_t height = box.TextHeight(text2) + 12;
    x = std::max(x, 0);
    y = std::max(y, 0);
    box.FillRect(TRect{x + 6, y + 6, x + width, y + height});
    IEDraw3DFrameIECanvas(box, x + 6, y + 6, x + width - 1, y + height - 1, TColor(0x808080), clWhite);
    // A clear brush keeps TextOut from painting over the translucent fill.
    box.Brush().SetStyle(TBrushStyle::bsClear);
    box.TextOut(x + 9, y + 9, text2);
}
