// The Photoshop document codec: the merged image in every mode and depth the library has a pixel
// format for, the image resources that carry resolution, IPTC, ICC profile, XMP, the thumbnail and
// the transparent palette index, and a layer section that holds the image as its only layer.
// Content detection of the format is IsPSD (imageio/vuridarioFormats.h). Neither procedure raises:
// a failure sets *progress.Aborting.
#pragma once

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads the document at the stream's position (header: "8BPS", version 1, 1 to 24 channels, depth
// 1 to 16, colour mode 0 to 9, sides 1 to 30000). With bitmap nullptr only the parameters are read.
// The layer section is skipped; the merged image is decoded (or, with GetThumbnail and a thumbnail
// resource, the thumbnail taken in its place). Every size and count of the file is checked against
// the bytes present before use: a bad header, a mode and depth the library has no pixel format for,
// a section or raster that runs past the stream, or a PackBits row that does not fill its row
// exactly set the abort flag.
void ReadPSDStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress);

// Writes bitmap as a document whose only layer is the bitmap (with its alpha channel as the
// layer's transparency). ieNull and ie32f bitmaps set the abort flag and write nothing.
void WritePSDStream(TStream& stream, TIOParamsVals& params, TProgressRec& progress, TIEBitmap& bitmap);
