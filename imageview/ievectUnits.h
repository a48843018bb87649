// Measurement units of the vector-object view: the size of one bitmap pixel in a physical unit
// (from the resolution and a scale), the perimeter and area of a selection polygon, and the text
// of a measured value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "imagecore/ieutilsMask.h"

enum TIEUnits : uint8_t {
    ieuPIXELS, ieuINCHES, ieuKM, ieuMETERS, ieuCENTIMETERS, ieuMILLIMETERS, ieuMICRONS, ieuNANOMETERS
};

// The label written after a value: "pixels", "inches", "km", "mt", "cm", "mm", "microns",
// "nanometers".
std::string IEUnitLabel(TIEUnits unit);

// The size of one pixel in unit, horizontally and vertically, times scale. Pixels are 1 x scale;
// every other unit goes through the resolution (a resolution below 1 counts as 1).
void IEComputeUnitScale(double& unitsX, double& unitsY, TIEUnits unit, int32_t dpiX, int32_t dpiY, double scale);

// Perimeter of a selection polygon (bitmap coordinates, sub-polygons split by points whose X is IEPolygonSeparatorX):
// each sub-polygon closed back to its first point at a separator; the last one closed unless a
// polygon is still being drawn; while one is drawn and toCursor is set, the segment from the
// last point to cursor (bitmap coordinates) is added.
double IESelectionPerimeter(const std::vector<TPoint>& polygon, double unitsX, double unitsY, bool drawing,
                            bool toCursor, TPoint cursor);
// Area of a selection polygon of more than 2 points (shoelace over the sub-polygons); 0 otherwise.
double IESelectionPolygonArea(const std::vector<TPoint>& polygon, double unitsX, double unitsY);

// A measured value in fixed notation with precision significant digits and digits decimals,
// a space and the unit's label ("²" after it for areas).
std::string IEMeasureText(double value, int32_t precision, int32_t digits, TIEUnits unit, bool area);
// Area of a 1-bit selection mask: its set pixels (within its box) times the area of a pixel; 0
// for an empty mask or another depth.
double IESelectionMaskArea(TIEMask& mask, double unitsX, double unitsY);

// Length of a measuring drag of dx, dy client pixels (both end pixels counted by the caller) at
// the view's inverse zoom.
double IEDragLength(int32_t dx, int32_t dy, double unitsX, double unitsY, double horzScaleInv, double vertScaleInv);

// The measure hint's text of a value: a value of exactly 0 shows the last measure instead, and the
// last measure becomes the value shown; the handler (when set) may replace the text.
using TIEVMeasureHintEvent = std::function<void(TObject* sender, std::string& text, double value)>;
std::string IEMeasureHintText(double value, double& lastMeasure, bool area, int32_t precision, int32_t digits,
                              TIEUnits unit, const TIEVMeasureHintEvent& handler, TObject* sender);

// The measure hint: a small box near the mouse that shows the measured value, drawn over the view
// with what it covers kept, so that hiding it puts the view back as it was.
class TIEMeasureHint {
public:
    // A position of (-1000000, -1000000) means: where the hint is now.
    static constexpr int32_t CurrentPosition = -1000000;

    TIEMeasureHint();
    TIEMeasureHint(const TIEMeasureHint&) = delete;
    TIEMeasureHint& operator=(const TIEMeasureHint&) = delete;

    // The hint is wanted (the measuring gesture runs); Show draws nothing otherwise.
    bool Visible = false;
    TFont& Font() { return font_; }
    TBrush& Brush() { return brush_; }
    // Left and top edges, bottom and right edges of the box's frame.
    TColor FrameColor1 = TColor(0xFFFFFF);
    TColor FrameColor2 = TColor(0x808080);
    TPoint Position() const { return position_; }

    // Draws the box with text at (x, y) (negative values become 0), kept inside a client area of
    // clientWidth x clientHeight; the position used is stored.
    void Show(TCanvas& canvas, int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight, const std::string& text);
    // Puts back what the box covered.
    void Hide(TCanvas& canvas);
    // The view was painted again: what was saved is no longer what the box covers.
    void ForgetSavedArea() { saved_.SetWidth(1); }

private:
    TFont font_;
    TBrush brush_;
    TPoint position_;
    TBitmap saved_;
};
