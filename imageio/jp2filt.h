// The JPEG 2000 codec: JP2 files and bare code streams, coded and decoded by OpenJPEG. This is the
// glue: the conversion between the library's component images and TIEBitmap, the parameter
// mapping and the encoder options. Content detection of the two forms is IsJP2 and IsJ2K
// (imageio/vuridarioFormats.h). Neither procedure raises: a failure sets *progress.Aborting.
#pragma once

#include <string>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads a JP2 file or code stream at the stream's position into an ie1g (one 1-bit component) or
// ie24RGB bitmap; samples keep the top 8 bits of their precision and sub-sampled components are
// repeated over the pixels they cover. A tiled image is decoded tile by tile and a large one-tile
// image in bands of rows, so that the codec holds a bounded piece beside the picture. Gray, RGB and YCbCr images are read; a code stream without
// a colour space is gray with fewer than 3 components, YCbCr when the first is at full resolution
// and the second sub-sampled, and RGB otherwise. An unknown signature, a
// decoder error, another colour space, an RGB or YCbCr image with fewer than 3 components, an
// image above 1 GB of decoded samples or a stream declaring more tiles than it has room for (14
// bytes a tile) set the abort flag and leave the bitmap untouched.
// A one-tile image goes through the codec whole while its decoded samples take at most WholeBytes,
// else in bands of about BandBytes of samples (each band decodes again the code blocks it shares
// with its neighbours: two to three times the work at 8 MB bands).
struct TJ2000Pieces {
    int64_t WholeBytes = int64_t{256} << 20;
    int64_t BandBytes = int64_t{64} << 20;
};
void ReadJ2000Stream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                     bool headerOnly, const TJ2000Pieces& pieces = {});

// Writes an ie24RGB or ie1g bitmap as a JP2 file (format 0) or code stream (format 1):
// J2000ColorSpace 0 one gray component, 1 and 2 red, green and blue (and the alpha channel when it
// is not full), BitsPerSample bits a sample. An ie1g bitmap sets BitsPerSample 1 and
// J2000ColorSpace 0 first. Another colour space value, another pixel format, an encoder error or a
// short write set the abort flag.
void WriteJ2000Stream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                      int32_t format);

// The encoder options of params: "rate=" J2000Rate, then " prg=lrcp" or " prg=rlcp" for
// J2000ProgressionOrder 0 or 1. A rate below 1 is the compressed size as a fraction of the
// uncompressed one; 1 and above code losslessly.
std::string J2000EncoderOptions(const TIOParamsVals& params);
