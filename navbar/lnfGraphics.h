// The canvas wrapper through which every painter draws: framed and tiled fills, 3-D edges, clip
// region arithmetic, aligned and disabled-looking text, and bitmap rotation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "graphics/FrameDraw.h"
#include "graphics/Graphics.h"
#include "graphics/Regions.h"
#include "graphics/Text.h"
#include "navbar/lnfGeometry.h"

// Text layout bits of the library, turned into DrawText flags by TextFlagsToDrawTextFlags.
enum : uint32_t {
    tfAlignLeft = 1, tfAlignRight = 2, tfCentreH = 4, tfAlignTop = 8, tfAlignBottom = 16, tfCentreV = 32,
    tfSingleLine = 64, tfNoClip = 128, tfExpandTabs = 256, tfShowPrefix = 512, tfWordBreak = 1024,
    tfEndEllipsis = 2048, tfCalcRect = 4096, tfPathEllipsis = 8192, tfNoWordSplit = 16384
};
uint32_t TextFlagsToDrawTextFlags(uint32_t flags);

// Border sides: 1 left, 2 top, 4 right, 8 bottom.
enum : uint32_t { bLeft = 1, bTop = 2, bRight = 4, bBottom = 8, bAll = 15 };

// What a painter fills an area with: a tiled bitmap when there is one, else the colour.
struct TlnfViewParams {
    TBitmap* Bitmap = nullptr;
    TColor Color = clBtnFace;
    TFont* Font = nullptr;
    TColor TextColor = clBtnText;
};

class TlnfCanvas : public TObject {
public:
    explicit TlnfCanvas(TCanvas& canvas) : canvas_(&canvas) {}
    std::string ClassName() const override { return "TlnfCanvas"; }

    TCanvas& Canvas() const { return *canvas_; }
    TBrush& Brush() const { return canvas_->Brush(); }
    TFont& Font() const { return canvas_->Font(); }
    TPen& Pen() const { return canvas_->Pen(); }
    HDC Handle() const { return canvas_->Handle(); }
    void SetFont(const TFont& font) { canvas_->SetFont(font); }
    void SetPixel(int32_t x, int32_t y, TColor color) { canvas_->SetPixels(x, y, color); }
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) { canvas_->CopyRect(dest, source, sourceRect); }
    void Draw(int32_t x, int32_t y, TGraphic& graphic) { canvas_->Draw(x, y, graphic); }
    void MoveTo(int32_t x, int32_t y) { canvas_->MoveTo(x, y); }
    void LineTo(int32_t x, int32_t y) { canvas_->LineTo(x, y); }
    void Polygon(const std::vector<TPoint>& points) { canvas_->Polygon(points); }
    void Polyline(const std::vector<TPoint>& points);
    // Viewport origin minus window origin of the device context.
    TPoint DCOrigin() const;

    // Assigns only when the colour differs, so the brush is not made again needlessly.
    void SetBrushColor(TColor color);
    // clNone draws nothing; clDefault fills with the current brush colour.
    void FillRect(const TRect& r, TColor color = clDefault);
    // Tiles bitmap in a grid anchored at the canvas origin (or fills with the brush without one);
    // with exclude the rectangle is then removed from the clip region.
    void FillRectTiled(const TRect& r, TBitmap* bitmap, bool exclude);
    void DrawFrame(const TRect& r, TColor color, bool exclude = false, uint32_t sides = bAll, int32_t width = 1);
    void FillWithFrame(const TRect& r, const TlnfViewParams& params, bool exclude = false, int32_t frameWidth = 0,
                       TColor frameColor = clDefault, uint32_t sides = bAll);
    void DrawBorderSides(const TRect& r, TColor topLeft, int32_t width, uint32_t sides, TColor bottomRight);
    void DrawBorderSides(const TRect& r, TColor topLeft, TColor bottomRight, uint32_t sides = bAll) {
        DrawBorderSides(r, topLeft, 1, sides, bottomRight);
    }
    void DrawEdge3D(const TRect& r, bool sunken, uint32_t sides, bool outer);
    void InvertRect(const TRect& r);

    TSize TextExtent(const std::u16string& text);
    int32_t TextWidth(const std::u16string& text) { return TextExtent(text).cx; }
    // Measures text inside r and places the measured box by the alignment bits.
    void MeasureTextBox(const std::u16string& text, TRect& r, uint32_t flags);
    void DrawCaptionText(const std::u16string& text, const TRect& r, uint32_t flags, bool enabled = true);

    void ExcludeClipRect(const TRect& r);
    // A new region with the clip region (or 0, 0, 30000, 30000 without one); the caller owns it.
    std::unique_ptr<TlnfRegion> FetchClipRegion(bool canvasCoordinates = true);
    // Combines region into the clip region; region is deleted when freeRegion is set.
    void ApplyClipRegion(TlnfRegion* region, RegionCombineMode mode, bool canvasCoordinates = true, bool freeRegion = true);

private:
    TCanvas* canvas_;
};

// Rotations: 0 none, 1 a quarter turn counter-clockwise, 2 clockwise, 3 half a turn; each then
// mirrored top to bottom when flip is set.
void TurnBitmap(TBitmap& bitmap, int rotation, bool flipVertically);
