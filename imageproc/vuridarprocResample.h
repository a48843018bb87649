// The filtered resampler: the filter table (weight function and support radius per filter), the
// two-pass contributor-list resampler for 24-bit images, 8-bit planes and 1-bit images, the
// area-weighted bilinear and bicubic resampler for 8- and 16-bit samples, and the dispatch that
// sends each filter and pixel format to its path (the fast linear and projection paths live in
// vuridarprocStretch.h).
//
// Dest always has the wanted width and height on entry. Combinations of filter and pixel format a
// path does not handle leave Dest untouched and report nothing.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"

// Resampling filters. rfNone (nearest neighbour) is handled by the callers; the routines below
// ignore it.
enum TResampleFilter : uint8_t {
    rfNone,
    rfTriangle,
    rfHermite,
    rfBell,
    rfBSpline,
    rfLanczos3,
    rfMitchell,
    rfNearest,   // box kernel
    rfLinear,
    rfFastLinear,
    rfBilinear,
    rfBicubic,
    rfProjectBW,
    rfProjectWB,
};

// Weight functions of the filter table, evaluated in extended precision.
double TriangleFilter(double x);
double HermiteFilter(double x);
double BellFilter(double x);
double SplineFilter(double x);
double Lanczos3Filter(double x);
double MitchellFilter(double x);
// 1 for -0.5 < x <= 0.5 (half-open, so a position halfway between two pixels takes the left one).
double BoxFilter(double x);
double LinearFilter(double x);

// One entry of the filter table.
struct TResampleFilterDef {
    double (*Filter)(double x);
    double Width;   // support radius
};

// The entry of rfTriangle .. rfLinear; nullptr for the other filters.
const TResampleFilterDef* ResampleFilterDef(TResampleFilter filter);

// The main dispatch. ie24RGB source: rfTriangle .. rfLinear through the contributor resampler
// into an ie24RGB dest (with progress), rfFastLinear through FastLinearStretch24, rfBilinear and
// rfBicubic through AreaResample8 (dest in the source's format), the projections through
// ProjectResample24 (dest reallocated as ie1g). ie8g: only rfBilinear and rfBicubic
// (AreaResample8); ie16g and ieRGB48: only those two (AreaResample16). Everything else: nothing.
void ResampleFiltered(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                      const TIEProgressEvent& onProgress);
// Single-channel 8-bit bitmaps (alpha channels, ie8g): rfFastLinear, rfBilinear, rfBicubic and
// the projections go to FastLinearStretch8, the others to the contributor resampler.
void ResampleGray8Filtered(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter);
// ie1g source: rfFastLinear, rfBilinear and rfBicubic go to FastStretch1Bit, the projections to
// ProjectResample1Bit (dest ie1g), the others to the contributor resampler with set bits read as
// 255 and clear bits as 0, written as gray pixels of an ie24RGB dest.
void Resample1BitFiltered(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter);

// The cubic convolution (a = -1) of four equally spaced samples at fraction t (0..1) between s0
// and s1, limited to low..high.
double CubicInterpolate4(int32_t sm1, int32_t s0, int32_t s1, int32_t s2, double t, double low, double high);

// Area-weighted resampling: the plane is cut into rectangles bounded by both pixel grids; each
// rectangle adds the image sampled at its far corner (bilinear or bicubic, in the directions that
// enlarge), weighted by its area, to the destination pixel holding it. Reducing in both
// directions gives plain area means. AreaResample8 takes ie8g and ie24RGB, AreaResample16 ie16g
// and ieRGB48; Dest must have the source's pixel format. Progress after every destination row.
void AreaResample8(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                   const TIEProgressEvent& onProgress);
void AreaResample16(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                    const TIEProgressEvent& onProgress);
