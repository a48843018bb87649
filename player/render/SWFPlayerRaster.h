// Edge coverage as the original player's frames show it: each pixel is sampled on a grid of
// Grid x Grid points (for fills 4 at high quality, 2 at medium; for lines 2), the sample (i, j)
// of pixel (x, y) lying at
// (x + (i + 1/2) / Grid, y + j / Grid): the middle of its column and the top of its row. A pixel
// takes 256 / Grid² of alpha for each sample inside the outlines, and full alpha when all are.
// So a vertical edge through the middle of a pixel covers half of it, and a horizontal one
// through its middle covers half of it too, while a slanted edge is covered in whole samples.
#pragma once

#include <cstdint>
#include <vector>

class TCoverageRaster {
public:
    // Starts an outline set for a mask of Width x Height pixels whose corner is at device pixel
    // (Left, Top), sampled Grid x Grid (1, 2 or 4) a pixel.
    void Reset(int Left, int Top, int Width, int Height, int Grid);
    // An edge of an outline, in device pixels; outlines need not be closed by the caller when
    // their edges already meet.
    void AddLine(double X0, double Y0, double X1, double Y1);
    // How AddCurve cuts a curve: into steps within a tolerance, or by the low-quality rule, with
    // the points between the steps held to whole twips (a twentieth of a pixel) as the original
    // player holds the outlines it draws, or, for the outlines of masks, where they fall.
    enum class TCut { Tolerance, LowQuality, LowQualityMask };
    // A quadratic curve, flattened into lines as CurveSteps cuts it: within Tolerance pixels of
    // it, or by the low-quality rule.
    void AddCurve(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                  TCut Cut);
    // The lines of equal steps of its parameter that AddCurve cuts a curve into: the fewest whose
    // every piece of the curve lies within Tolerance pixels of its line. At low quality
    // (LowQuality) Tolerance is not used: the fewest steps n whose control points lie within a
    // fifth of a pixel of their chords, taken as the whole curve's control point's distance from
    // its chord over n squared (each step then strays from its chord by a tenth of a pixel at
    // most). A curve whose control point lies within a fifth of a pixel of its chord is one line.
    static int CurveSteps(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                          bool LowQuality);
    // Writes each pixel's alpha into Mask (rows Stride bytes apart; pixels no edge reaches are
    // left as they are, so the caller clears it first): inside where the winding number is not
    // zero (NonZero) or odd.
    void Render(uint8_t* Mask, int Stride, bool NonZero);

private:
    template <bool NonZero>
    void RenderRule(uint8_t* Mask, int Stride);

    int Left_ = 0, Top_ = 0, Width_ = 0, Height_ = 0, Grid_ = 4;
    // Edges in sample units of the mask: x in sample columns, y in sample rows, with the sample
    // rows [First, End) they cross.
    struct TLine {
        double X0, Y0, X1, Y1;
        int32_t First, End;
    };
    std::vector<TLine> Lines_;
    // Where an edge crosses a sample row: the first sample column right of it, times two, plus
    // one for an edge going down.
    std::vector<int32_t> Crossings_;
    std::vector<int32_t> RowStart_, Next_;
    std::vector<int32_t> Full_, Partial_;
    // The runs of inside samples of the pixel row being covered.
    std::vector<int32_t> Runs_;
};
