// What the page writers (PostScript and PDF) share: the image a page is made from, its progress
// steps and the CCITT fax coding of a 1-bit page.
#pragma once

#include <cstdint>
#include <string>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// The bitmap a page is drawn from: bitmap itself when it is ie1g or ie24RGB, else a 24-bit copy
// of it made in converted. Sets BitsPerSample and SamplesPerPixel to 1/1 or 8/3. nullptr (and the
// abort flag) for an empty bitmap.
TIEBitmap* PageImage(TIEBitmap& bitmap, TIEBitmap& converted, TIOParamsVals& params, TProgressRec& progress);

// The current local time in a strftime format (at most 63 characters of output).
std::string PageDate(const char* format);

// The progress call after row of height rows.
void PageStep(TProgressRec& progress, int32_t row, int32_t height);

// Writes the page image as a JPEG into out and returns its component count: 1 for JPEGColorSpace
// 1 (gray), else 3; the four-component spaces (3 CMYK, 4 YCCK), which a page's RGB colour
// operators cannot take, are written as YCbCr. JPEGColorSpace is the caller's again afterwards.
// 0 when the coder fails.
int32_t PageJPEG(TIEBitmap& image, TIOParamsVals& params, TStream& out, TProgressRec& progress);

// Codes the rows of an ie1g bitmap with CCITT Group 4 (or Group 3 two-dimensional) into out,
// padded with zero bytes to a multiple of 4. The rows go to the coder as they are (1 = white
// where the coder takes 1 for black), so the data is read back with BlackIs1 true. False when
// the coder fails.
bool PageFaxCode(TIEBitmap& bitmap, bool group4, TStream& out, TProgressRec& progress);
