// The drawing canvas of the image library: TIECanvas wraps a framework canvas and draws lines,
// rectangles, ellipses, polygons, arcs and rounded rectangles through the anti-aliased drawing
// library (with a transparency per pen and brush) while that library is in use, and through the
// wrapped canvas otherwise. TIEPen and TIEBrush mirror the canvas's pen and brush and keep a pen
// and a brush of the drawing library in step with them.
//
// The drawing library is loaded on demand: the image views start it when they are made and shut
// it down when they go, with a reference count.
#pragma once

#include <cstdint>

#include "graphics/GdiPlus.h"
#include "graphics/Graphics.h"
#include "rtl/Classes.h"

// --- the drawing library as a module ---

// The use-the-drawing-library setting (true from the start; nothing in the library clears it).
inline bool IEUseGDIPlus = true;

// The library is loaded.
bool IEGDIPlusLoaded();
// The setting is on and the library is loaded.
bool IEGDIPlusActive();
// Counts one more user; while the setting is on and the library is not loaded, loads and starts
// it (nothing more when it cannot be loaded or started).
void IEGDIPlusStartup();
// Counts one user less; the last one shuts the library down and unloads it.
void IEGDIPlusShutdown();

// --- pen and brush wrappers ---

// A pen of the canvas with a transparency (0-255, 255 opaque) and a fractional width.
class TIEPen : public TObject {
public:
    // Copies colour, width, style and mode of the pen; transparency 255.
    explicit TIEPen(TPen& pen);
    ~TIEPen() override;
    TIEPen(const TIEPen&) = delete;
    TIEPen& operator=(const TIEPen&) = delete;

    // The colour with the alpha: 0 for a clear pen, else the transparency.
    ARGB GetARGB() const;
    // Replaces the library's pen (while the library is active); raises Exception
    // "Cannot create TIEPen. GdipCreatePen1 failed." when none can be made.
    void RecreateGdipPen();

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int32_t Transparency() const { return transparency_; }
    void SetTransparency(int32_t transparency);
    float Width() const { return width_; }
    // The library's pen takes the width as it is, the framework pen the width truncated.
    void SetWidth(float width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode mode);

    GpPen* GdipPen() const { return gdipPen_; }
    TPen& Pen() const { return *pen_; }
    std::string ClassName() const override { return "TIEPen"; }

private:
    GpPen* gdipPen_ = nullptr;
    TPen* pen_;
    TColor color_;
    int32_t transparency_ = 255;
    float width_;
    TPenStyle style_;
    TPenMode mode_;
};

// A brush of the canvas with a transparency; hatch styles become hatch brushes on a transparent
// black background.
class TIEBrush : public TObject {
public:
    explicit TIEBrush(TBrush& brush);
    ~TIEBrush() override;
    TIEBrush(const TIEBrush&) = delete;
    TIEBrush& operator=(const TIEBrush&) = delete;

    // The colour with the alpha: 0 for a clear brush, else the transparency.
    ARGB GetARGB() const;
    // Replaces the library's brush; raises Exception "Cannot create TIEBrush. GdipCreateSolidFill
    // failed." or "... GdipCreateHatchBrush failed." when none can be made.
    void RecreateGdipBrush();

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int32_t Transparency() const { return transparency_; }
    void SetTransparency(int32_t transparency);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);

    GpBrush* GdipBrush() const { return gdipBrush_; }
    TBrush& Brush() const { return *brush_; }
    std::string ClassName() const override { return "TIEBrush"; }

private:
    GpBrush* gdipBrush_ = nullptr;
    TBrush* brush_;
    TColor color_;
    int32_t transparency_ = 255;
    TColor backColor_ = clBlack;
    int32_t backTransparency_ = 0;
    TBrushStyle style_;
};

// --- the canvas ---

class TIECanvas : public TObject {
public:
    // Draws through the drawing library when useGDIPlus is set and the library is active: a
    // graphics object is made on the canvas's context (Exception "Cannot create TIECanvas.
    // GdipCreateFromHDC failed." when that fails), anti-aliased when antiAlias is set.
    explicit TIECanvas(TCanvas& canvas, bool antiAlias = true, bool useGDIPlus = true);
    ~TIECanvas() override;
    TIECanvas(const TIECanvas&) = delete;
    TIECanvas& operator=(const TIECanvas&) = delete;

    HDC GetHandle() { return canvas_->Handle(); }
    // Mode 5 draws anti-aliased, 2 at high speed (the library's smoothing mode is Mode - 1).
    void SetSmoothingMode(int32_t mode);

    TPoint PenPos() const { return penPos_; }
    void SetPenPos(const TPoint& position) { MoveTo(position.X, position.Y); }
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void FillRect(const TRect& rect);
    // Outline along (x1, y1)-(x2 - 1, y2 - 1), filled inside.
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void RectangleRect(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void EllipseRect(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    // Points 0..highIndex, filled by the even-odd rule and outlined.
    void Polygon(const TPoint* points, int32_t highIndex);
    void Polyline(const TPoint* points, int32_t highIndex);
    // The arc of the ellipse in the box from the direction of (x4, y4) clockwise to that of
    // (x3, y3), seen from the box centre.
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    // Corners are arcs of x3 x y3 boxes.
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);

    // Text always goes through the wrapped canvas, with its font.
    int32_t TextWidth(std::u16string_view text) { return canvas_->TextWidth(text); }
    int32_t TextWidth(std::string_view text) { return canvas_->TextWidth(text); }
    int32_t TextHeight(std::u16string_view text) { return canvas_->TextHeight(text); }
    int32_t TextHeight(std::string_view text) { return canvas_->TextHeight(text); }
    void TextOut(int32_t x, int32_t y, std::u16string_view text) { canvas_->TextOut(x, y, text); }
    void TextOut(int32_t x, int32_t y, std::string_view text) { canvas_->TextOut(x, y, text); }
    void TextRect(const TRect& rect, int32_t x, int32_t y, std::u16string_view text) { canvas_->TextRect(rect, x, y, text); }
    void TextRect(const TRect& rect, int32_t x, int32_t y, std::string_view text) { canvas_->TextRect(rect, x, y, text); }
    TFont& GetFont() { return canvas_->Font(); }

    TIEPen& Pen() { return *pen_; }
    TIEBrush& Brush() { return *brush_; }
    TCanvas& Canvas() { return *canvas_; }
    bool UsesGDIPlus() const { return useGDIPlus_; }
    GpGraphics* Graphics() const { return graphics_; }
    std::string ClassName() const override { return "TIECanvas"; }

private:
    GpGraphics* graphics_ = nullptr;
    TCanvas* canvas_;
    std::unique_ptr<TIEPen> pen_;
    TPoint penPos_;
    std::unique_ptr<TIEBrush> brush_;
    bool useGDIPlus_ = false;
};
