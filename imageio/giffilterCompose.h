// Loading one frame of a GIF into a single image as a viewer shows it: the frames before it are
// drawn in turn onto a canvas of the logical-screen size, with their transparency and disposal.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Whether a canvas of width x height may be made for a GIF of fileBytes bytes: the logical screen
// comes from the file, so it is bounded by a ceiling and by what the file's data could paint.
bool GIFCanvasFits(int32_t width, int32_t height, int64_t fileBytes);

// Reads frames 0 to GIFImageIndex (all of them for a negative index) from the stream's position
// and leaves the screen after the last one read in bitmap (with an alpha channel for
// multi-frame files). Returns the frame count the reader reported. The reader's own progress
// is silent when earlier frames must be read; one step per frame is reported instead.
int32_t LoadGIFFrameComposed(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
