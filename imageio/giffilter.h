// The image library's single-frame GIF codec: reads one image of a GIF file into a bitmap and
// writes a bitmap as a complete one-image GIF89a file. The LZW coding is done by the routines the
// parameter set carries (the library defaults when it carries none). Nothing here raises: every
// failure sets *progress.Aborting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads image params.GIFImageIndex of the GIF at the stream's position. imageCount receives the
// number of images in the file. Unless noMask, mask (created when empty) receives the image's
// transparency (8 bits, 0 = transparent), or is reset when no pixel is transparent. headerOnly
// fills the parameters and skips the image data. Colour indexes past a table's end read as black.
void ReadGIFStream(TStream& stream, TIEBitmap& bitmap, int32_t& imageCount, bool noMask,
                   std::unique_ptr<TIEMask>& mask, bool headerOnly, TProgressRec& progress, TIOParamsVals& params);

// What one read of a GIF learns for the next reads of the same file from the same position: where
// each image's blocks start (past the data of the image before it), how many images there are and
// the file's comments. Loads of frame after frame pass the same record, so that the file is
// scanned once rather than once a frame (a file of many small frames took minutes).
struct TGIFFrameIndex {
    std::vector<int64_t> ImageStarts;   // relative to the position the reads start at
    int32_t ImageCount = -1;            // -1 until a read has counted the images
    int64_t End = 0;                    // where the counting read stopped
    std::vector<std::string> Comments;
};
void ReadGIFStream(TStream& stream, TIEBitmap& bitmap, int32_t& imageCount, bool noMask,
                   std::unique_ptr<TIEMask>& mask, bool headerOnly, TProgressRec& progress, TIOParamsVals& params,
                   TGIFFrameIndex& frames);

// Writes the bitmap as one complete GIF file at the stream's position, with a global table of
// 2^BitsPerSample entries. A bitmap with an alpha channel keeps the table's last entry for
// transparent pixels (alpha below 255) and sets GIFFlagTranspColor. The caller's bitmap is never
// changed.
void WriteGIFStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// Creates (or truncates) the file and writes the bitmap into it with WriteGIFStream; the file is
// removed again when the write fails.
void WriteGIFFile(const WideString& fileName, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
