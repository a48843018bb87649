// The DICOM reader of the image library: Part 10 files (preamble and "DICM") and bare data sets,
// native, RLE, JPEG baseline and lossless JPEG pixel data, with rescaling, windowing and
// MONOCHROME1 inversion of gray images. It never raises: bad data set *progress.Aborting.
#pragma once

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// The 128-byte preamble followed by "DICM". The position is restored.
bool CheckDICOMStream(TStream& stream);

// Reads the data elements from the stream's position up to the pixel data into
// params.DICOMTags and the image fields, then (unless headerOnly) frame DICOMImageIndex of the
// pixel data into the bitmap: ie8g or ie16g for gray images, ie24RGB for colour ones.
void ReadDICOMStream(TStream& stream, TIOParamsVals& params, TIEBitmap& bitmap, bool headerOnly,
                     TProgressRec& progress);
