// The camera raw reader, decoding through LibRaw in a module opened on first use: identification, the camera's names and embedded
// thumbnail, the mapping of the RAW* parameters onto the decoder's options, and the output as an
// ie24RGB bitmap (ieRGB48 with NativePixelFormat). The reader installs its identification as the
// content detection's camera-raw test (IEIsRAWStream, imageio/vuridarioFormats.h). Neither
// procedure raises.
#pragma once

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// The decoder identifies the data from the stream's position to its end as a camera raw file. The
// position is restored.
bool IsRAWStream(TStream& stream);

// Reads the raw file at the stream's position. RAWCamera is the maker, the model and the second
// model, each followed by a blank but the last; EXIFMake and EXIFModel the first two; a JPEG or
// bitmap thumbnail goes to EXIFThumbnail. RAWGetExifThumbnail returns that thumbnail in place of
// the decoded image when there is one. Decoding options: RAWGamma is the power of the output curve,
// RAWBrightness its brightness, RAWRedScale and RAWBlueScale multiply the red and blue white-balance
// multipliers, RAWFourColorRGB, RAWAutoWhiteBalance, RAWCameraWhiteBalance and RAWHalfSize as
// named, and demosaicing is always the quick bilinear one. The white point is the level that 1% of
// the pixels (0.5% for FUJIFILM cameras) exceed. A file the decoder cannot identify or decode, one
// above 1 GB, or a TIFF-structured one with a directory or value outside its data sets the abort
// flag and leaves the bitmap untouched, as does a missing module or LibRaw (named once on the
// standard error, and no file is then identified as camera raw); a thumbnail whose sizes do not fit the data is left out.
void ReadRAWStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly);
