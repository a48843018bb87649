// Separable Gaussian blur in 16-bit fixed point for 8-bit gray and 24-bit bitmaps, the soft drop
// shadow built on it, and the table of named 3 x 3 convolution presets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageproc/vuridarprocColors.h"

// Integer weights for offsets -100..+100 (index 100 + offset), summing to about 65536, and the
// half width 1..100 beyond which every weight is 0. The radius is the standard deviation.
struct TIEGaussianKernel {
    std::array<int32_t, 201> Weights{};
    int32_t Half = 1;
};
// False (kernel untouched) unless radius > 0.
bool IEMakeGaussianKernel(double radius, TIEGaussianKernel& kernel);

// Blurs a whole ie8g or ie24RGB bitmap in place, rows first, then columns; edge samples repeat.
// Nothing for radius <= 0 or another format. Progress is reported per row and per column.
void GaussianBlurBitmap(TIEBitmap& bitmap, double radius, TObject* sender, const TIEProgressEvent& onProgress);

// Blurs the inclusive rectangle (clamped into the image) of an ie8g bitmap in place; samples
// outside the rectangle are not read (its border samples repeat).
void GaussianBlurGrayRect(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double radius);

// Shadow of the image's alpha shape, blurred and moved by the offset, composited with
// shadowColor; intensity 0..100 (100 keeps the blurred alpha, 0 divides it by 3). Enlarge grows
// the canvas so that the shadow fits, the image centred.
void AddSoftShadow(TIEBitmap& bitmap, double radius, int32_t offsetX, int32_t offsetY, int32_t intensity,
                   bool enlarge, TRGB shadowColor, TObject* sender, const TIEProgressEvent& onProgress);

// The same around the inclusive rectangle left..right, top..bottom only; radius 0 blurs with the
// "Blur" preset instead. Returns the shadow size.
int32_t AddSoftShadowRect(TIEBitmap& bitmap, double radius, int32_t offsetX, int32_t offsetY, int32_t intensity,
                          TRGB shadowColor, int32_t left, int32_t top, int32_t right, int32_t bottom);

// The nine named 3 x 3 convolution presets and their names, in the same order.
constexpr int32_t IEConvolutionPresetCount = 9;
const std::array<TIEKernel3x3, IEConvolutionPresetCount>& ConvolutionPresets();
const std::array<std::string, IEConvolutionPresetCount>& ConvolutionPresetNames();
