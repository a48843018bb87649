// Rotation of images by an arbitrary angle in degrees. A positive angle turns the picture
// counter-clockwise as seen on screen; the result is enlarged to hold the whole rotated picture
// and the uncovered corners get the background.
//
// Families: exact quarter-turn copies; the three-shear rotation of 24-bit images and 8-bit planes
// (optionally with 12-bit fixed-point blending at the edges); nearest-pixel rotation of 1-bit and
// 8-bit images; bilinear and bicubic rotation; nearest rotation of any format of 8 or more bits.
// Non-finite angles and images whose rotated size cannot be allocated leave the bitmap unchanged.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"

// True when angle is a whole number and a multiple of 90 (0, 90, -270, 450; not 90.5).
bool IsMultipleOf90(double angle);

// dest := source turned a quarter counter-clockwise: source (x, y) goes to (y, W - 1 - x).
// Dest is allocated H x W in source's format; source holds 3-byte pixels.
void Rotate90CCW(TIEBitmap& source, TIEBitmap& dest);
// dest := source turned a quarter clockwise: source (x, y) goes to (H - 1 - y, x).
void Rotate90CW(TIEBitmap& source, TIEBitmap& dest);
// The same for 1-byte pixels.
void Rotate90CCW8(TIEBitmap& source, TIEBitmap& dest);
void Rotate90CW8(TIEBitmap& source, TIEBitmap& dest);

// Rotates in place: exact quarter turns, then a three-shear rotation of at most 45 degrees.
// ie1g goes to Rotate1Bit (background bit set when all three channels are non-zero), formats other
// than ie24RGB to RotateAnyFormat.
void RotateBitmap(TIEBitmap& bitmap, bool antiAlias, TObject* sender, const TIEProgressEvent& onProgress,
                  TRGB background, double angle);
// The same on one 8-bit plane (ie8g or ie8p; other formats are left unchanged).
void RotateGray8Shear(TIEBitmap& bitmap, bool antiAlias, uint8_t background, TObject* sender,
                      const TIEProgressEvent& onProgress, double angle);
// Nearest-pixel rotation of an ie1g image into a new image in memory; whole quarter turns are
// exact copies.
void Rotate1Bit(TIEBitmap& bitmap, bool backgroundBit, TProgressRec& progress, double angle);
// The same geometry on bytes (ie8g or ie8p, keeping the palette); other formats are left unchanged.
void Rotate8Nearest(TIEBitmap& bitmap, uint8_t background, double angle);

// Bilinear (quality 1) or bicubic (quality 2) rotation of an ie24RGB image; other qualities give
// a canvas of background only.
void RotateInterpolated24(TIEBitmap& bitmap, TColor background, uint8_t quality, TObject* sender,
                          const TIEProgressEvent& onProgress, double angle);
// The same on an 8-bit plane (ie8g or ie8p); no progress.
void RotateInterpolated8(TIEBitmap& bitmap, uint8_t background, uint8_t quality, double angle);
// Nearest rotation in place of any format of 8 or more bits per pixel; background is a fill value
// as TIEBitmap::Fill reads it. Whole quarter turns are exact copies.
void RotateAnyFormat(TIEBitmap& bitmap, double background, TObject* sender, const TIEProgressEvent& onProgress,
                     double angle);
// Nearest rotation of source into dest (allocated in source's format, filled with background).
// 1-bit pixels only set bits: clear source bits leave the background.
void RotateBitmapNearest(TIEBitmap& source, TIEBitmap& dest, int32_t background, TObject* sender,
                         const TIEProgressEvent& onProgress, double angle);
