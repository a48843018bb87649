// Measurement units of the vector-object view.
#include "imageview/ievectUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "imagecore/ieutilsTextBox.h"

std::string IEUnitLabel(TIEUnits unit) {
    static const char* const labels[] = {"pixels", "inches", "km", "mt", "cm", "mm", "microns", "nanometers"};
    // The top bit is masked off as in IEComputeUnitScale, so 0x82 reads as index 2, "km". Any
    // index of 8 or more gives an empty label.
    uint8_t index = uint8_t(unit) & 0x7F;
    return index < 8 ? labels[index] : "";
}

void IEComputeUnitScale(double& unitsX, double& unitsY, TIEUnits unit, int32_t dpiX, int32_t dpiY, double scale) {
    // The unit's top bit is masked off, as stored units may carry it.
    uint8_t index = uint8_t(unit) & 0x7F;
    if (index == ieuPIXELS) {
        unitsX = unitsY = 1;
    } else {
        // Inches per pixel; a resolution of 0 would make every physical unit infinite.
        unitsX = 1.0 / std::max(dpiX, 1);
        unitsY = 1.0 / std::max(dpiY, 1);
        // Inches per pixel times factor gives the unit per pixel, and inches keep a factor of 1.
        // At 254 dpi in centimetres this is 1 / 254 * 2.54 = 0.01 cm per pixel.
        double factor = 1;
        switch (index) {
        case ieuKM: factor = 2.54 / 100000; break;
        case ieuMETERS: factor = 2.54 / 100; break;
        case ieuCENTIMETERS: factor = 2.54; break;
        case ieuMILLIMETERS: factor = 2.54 * 10; break;
        case ieuMICRONS: factor = 2.54 * 10000; break;
        case ieuNANOMETERS: factor = 2.54 * 10000000; break;
        default: break;
        }
        unitsX *= factor;
        unitsY *= factor;
    }
    unitsX *= scale;
    unitsY *= scale;
}

namespace {

double SegmentLength(TPoint a, TPoint b, double unitsX, double unitsY) {
    // Each axis has its own size, so pixels that are not square (dpiX not equal to dpiY) still
    // give the true length.
    double dx = double(b.X - a.X) * unitsX, dy = double(b.Y - a.Y) * unitsY;
    return std::sqrt(dx * dx + dy * dy);
}

bool IsSeparator(const TPoint& p) { return p.X == IEPolygonSeparatorX; }

}  // namespace

double IESelectionPerimeter(const std::vector<TPoint>& polygon, double unitsX, double unitsY, bool drawing,
                            bool toCursor, TPoint cursor) {
    size_t count = polygon.size();
    if (count < 2) return 0;
    double result = 0;
    size_t first = 0;   // first point of the current sub-polygon
    // Take A, B, C, S, D, E, F, where S is a separator. The loop adds AB and BC, then CA at S,
    // restarts at D and adds DE and EF. The step after the loop adds FD.
    for (size_t i = 0; i + 1 < count; ++i) {
        if (IsSeparator(polygon[i])) continue;
        if (IsSeparator(polygon[i + 1])) {
            result += SegmentLength(polygon[i], polygon[first], unitsX, unitsY);
            first = i + 2;
            ++i;
            continue;
        }
        result += SegmentLength(polygon[i], polygon[i + 1], unitsX, unitsY);
    }
    // While drawing, the last sub-polygon stays open. A polygon that ends in a separator was
    // already closed inside the loop.
    if (!drawing && count > 2 && first < count && !IsSeparator(polygon[count - 1]))
        result += SegmentLength(polygon[count - 1], polygon[first], unitsX, unitsY);
    if (toCursor && drawing && !IsSeparator(polygon[count - 1]))
        result += SegmentLength(polygon[count - 1], cursor, unitsX, unitsY);
    return result;
}

double IESelectionPolygonArea(const std::vector<TPoint>& polygon, double unitsX, double unitsY) {
    size_t count = polygon.size();
    if (count <= 2) return 0;
    double pixel = unitsX * unitsY;
    double sum = 0;
    size_t first = 0;
    for (size_t i = 0; i < count; ++i) {
        const TPoint& p = polygon[i];
        if (IsSeparator(p)) {
            first = i + 1;
            continue;
        }
        bool closes = i + 1 == count || IsSeparator(polygon[i + 1]);
        const TPoint& next = closes ? polygon[first] : polygon[i + 1];
        // Each edge adds (x - nextX) * (nextY + y) times the area of one pixel. All sub-polygons
        // go into one sum before the absolute value is taken, so a sub-polygon wound the other way
        // is subtracted. The square (0,0), (2,0), (2,2), (0,2) gives 0 + 0 + 8 + 0, so its area is
        // 4.
        sum += pixel * double(p.X - next.X) * double(next.Y + p.Y);
    }
    return std::fabs(sum) / 2;
}

std::string IEMeasureText(double value, int32_t precision, int32_t digits, TIEUnits unit, bool area) {
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    // First to precision significant digits, then fixed with digits decimals; values too large
    // for the precision are written with an exponent.
    char buffer[64];
    // Printing in exponent form with precision - 1 decimals and reading the text back rounds the
    // value to precision significant digits. At precision 3, 12.3456 becomes 1.23e+01, which reads
    // back as 12.3 and is written with 2 digits as "12.30".
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    double rounded = std::strtod(buffer, nullptr);
    // At precision 3, 1234.5 rounds to 1230, which reaches 10^3 and is written as "1.23E+03".
    if (std::fabs(rounded) >= std::pow(10.0, precision)) std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, rounded);
    else std::snprintf(buffer, sizeof buffer, "%.*f", digits, rounded);
    std::string text = std::string(buffer) + " " + IEUnitLabel(unit);
    if (area) text += "\xC2\xB2";
    return text;
}

double IESelectionMaskArea(TIEMask& mask, double unitsX, double unitsY) {
    if (mask.IsEmpty() || mask.BitsPerPixel() != 1) return 0;
    // The count is 64-bit because a box of 50000 x 50000 set pixels already passes the 32-bit
    // range.
    int64_t count = 0;
    for (int32_t y = mask.Y1(); y <= mask.Y2(); ++y)
        for (int32_t x = mask.X1(); x <= mask.X2(); ++x)
            if (mask.GetPixel(x, y) != 0) ++count;
    return unitsX * unitsY * double(count);
}

double IEDragLength(int32_t dx, int32_t dy, double unitsX, double unitsY, double horzScaleInv, double vertScaleInv) {
    // The inverse zoom turns client pixels into bitmap pixels before the unit sizes apply. For
    // example, 100 client pixels at a horzScaleInv of 0.5 are 50 bitmap pixels.
    double x = dx * unitsX * horzScaleInv, y = dy * unitsY * vertScaleInv;
    return std::sqrt(x * x + y * y);
}

std::string IEMeasureHintText(double value, double& lastMeasure, bool area, int32_t precision, int32_t digits,
                              TIEUnits unit, const TIEVMeasureHintEvent& handler, TObject* sender) {
    if (value == 0) value = lastMeasure;
    lastMeasure = value;
    std::string text = IEMeasureText(value, precision, digits, unit, area);
    // The handler gets the text by reference, and whatever it leaves there is returned. It also
    // receives the value after the last measure has been substituted for a 0.
    if (handler) handler(sender, text, value);
    return text;
}

TIEMeasureHint::TIEMeasureHint() {
    // The text is bold black on a solid brush. saved_ keeps, in 24 bits, the pixels that the box
    // covers.
    font_.SetColor(clBlack);
    font_.SetStyle(fsBold);
    brush_.SetColor(TColor(0x60FFFF));
    brush_.SetStyle(TBrushStyle::bsSolid);
    saved_.SetPixelFormat(TPixelFormat::pf24bit);
}

void TIEMeasureHint::Show(TCanvas& canvas, int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight,
                          const std::string& text) {
    if (!Visible) return;
    if (x == CurrentPosition || y == CurrentPosition) {
        x = position_.X;
        y = position_.Y;
    }
    IEDrawShadowTextBox(canvas, x, y, FrameColor1, FrameColor2, clientHeight, clientWidth, saved_, brush_, font_, text);
    position_ = Point(x, y);
}

void TIEMeasureHint::Hide(TCanvas& canvas) {
    // A saved_ of width 1 (set here and by ForgetSavedArea) means nothing is kept, so nothing is
    // drawn back.
    if (!Visible || saved_.Width() < 2) return;
    canvas.Draw(position_.X, position_.Y, saved_);
    // Setting the width to 1 marks saved_ as used, so a second Hide does not paint old pixels over
    // the view again.
    saved_.SetWidth(1);
}
