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
    // The most steps a curve is cut into.
    static constexpr int kMaxCurveSteps = 256;
    // How AddCurve cuts a curve: into even steps within a tolerance, or by the low-quality rule.
    enum class TCut { Tolerance, LowQuality };
    // A quadratic curve, flattened into lines where CurveCuts cuts it.
    void AddCurve(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                  TCut Cut);
    // Where a curve is cut into lines: returns the number of steps n and writes the parameters at
    // which they meet (n - 1 of them, rising, between 0 and 1) into Cuts, which holds
    // kMaxCurveSteps - 1. Within a tolerance: the fewest even steps of the parameter whose every
    // piece lies within Tolerance pixels of its line. At low quality (LowQuality; Tolerance is not
    // used): a curve whose control point lies within kLowQualityFlatness pixels of its chord is
    // its chord; any other is cut so that every step's control point lies about equally far from
    // the step's chord, in the fewest steps (two at least) that all lie within it. A
    // step of parameter length h around t strays by h^2 |A x B| / 2|A + tB| (A = P1 - P0,
    // B = P0 - 2 P1 + P2), so equal steps of the integral of |A + tB|^-1/2 stray equally: steps
    // are shorter where the curve runs slowly, toward its shorter control leg.
    static int CurveCuts(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                         bool LowQuality, double* Cuts);
    // The number of steps CurveCuts cuts a curve into.
    static int CurveSteps(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                          bool LowQuality);
    // The point of a curve at parameter T.
    static void CurvePoint(double X0, double Y0, double CX, double CY, double X1, double Y1, double T, double& X,
                           double& Y) {
        const double u = 1 - T;
        X = u * u * X0 + 2 * u * T * CX + T * T * X1;
        Y = u * u * Y0 + 2 * u * T * CY + T * T * Y1;
    }
    // How far from its chord a step's control point may lie at low quality, in pixels: the
    // original player's frames keep curves whose steps would lie up to 0.1954 pixels from their
    // chords at that count (the eighths of an ellipse 551 pixels wide in 13 steps, of a circle
    // 200 wide in 9, a curve of a mask's shape in 5) and cut ones at 0.1967 to 0.203 once more.
    static constexpr double kLowQualityFlatness = 0.196;
    // Writes each pixel's alpha into Mask (rows Stride bytes apart; pixels no edge reaches are
    // left as they are, so the caller clears it first): inside where the winding number is not
    // zero (NonZero) or odd.
    void Render(uint8_t* Mask, int Stride, bool NonZero);

private:
    static int LowQualityCuts(double X0, double Y0, double CX, double CY, double X1, double Y1, double* Cuts);
    static int ToleranceSteps(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance);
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
