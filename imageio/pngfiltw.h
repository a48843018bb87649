// The PNG writer of the image library: writes one TIEBitmap as a PNG file with libpng, choosing
// the colour type and depth from the parameter set and the bitmap, and carrying the resolution,
// the background colour, the text chunks and the alpha channel.
#pragma once

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Writes bitmap as a PNG at the stream's position.
//
// params: SamplesPerPixel 1 with BitsPerSample 1 writes 1-bit gray (a two-colour image with its
// darker colour black, other images through the bitmap's own black-and-white conversion);
// SamplesPerPixel 1 with BitsPerSample 8 or 16 writes gray at that depth when the image is gray,
// else a 256-colour palette (other depths become 8, also in params); any other SamplesPerPixel
// writes 8-bit RGB. With an alpha mask that is not entirely 255, RGB becomes RGB with alpha and
// the palette case an 8-bit palette whose entry 0 is PNGBackground and transparent, taken by
// every pixel whose alpha is below 255. DpiX and DpiY go to a pHYs chunk, PNGBackground to a
// bKGD chunk (not for gray), each PNGTextKeys/PNGTextValues pair to a tEXt chunk, PNGFilter (0
// none, 1 sub, 2 Paeth, other values libpng's choice), PNGCompression (zlib level) and
// PNGInterlaced (Adam7) to the image data.
//
// alphaMask: an 8-bit (or 1-bit) mask of the bitmap's size, kept by the caller; nil for none.
// Pixel formats other than ie1g, ie8p, ie8g, ie16g and ie24RGB are written from a 24-bit copy.
//
// A libpng error (such as a palette image asked with BitsPerSample 16) raises EInvalidGraphic
// "Error on creating PNG". A short write sets *progress.Aborting, and the writer then stops after
// the current row without finishing the file, as it does when the caller sets the flag.
void WritePNGStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    TIEMask* alphaMask);
