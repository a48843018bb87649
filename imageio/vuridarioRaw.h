// Headerless raw pixel data: the caller gives the bitmap the width, height and pixel format of
// the data; the parameter set says how the rows are laid out.
#pragma once

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"

// Skips RawPixelsHeaderSize bytes, then reads rows padded to RawPixelsRowAlign bits, interleaved
// or (RawPixelsPlanar 1, ie24RGB, ieCMYK and ieRGB48 only) one plane per channel, and exchanges
// red and blue when RawPixelsChannelOrder is 0. A short stream leaves the rest of the bitmap as
// it was. ieCIELab and ie32RGB read nothing.
void ReadRawPixelsStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
