// The PostScript writer: a level 2 document with structuring comments and one image per page,
// placed at the top of the page and scaled to fit it, its samples as ASCII85 text with run-length,
// CCITT fax or JPEG compression (PSCompression). A document is begun, given any number of pages
// (the page count in the header is rewritten in place) and ended. Lines end with CR LF.
#pragma once

#include <cstdint>
#include <memory>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Where the "%%Pages: " line starts and where the document currently ends.
struct TPSPageHandle {
    int64_t PagesLine = 0;
    int64_t DocumentEnd = 0;
};

// Writes the header comments and the prolog at the stream's position.
std::unique_ptr<TPSPageHandle> PSBeginDocument(TStream& stream, TIOParamsVals& params);

// Adds one page holding the bitmap (ie1g, or ie24RGB; other formats are written from a 24-bit
// copy). Sets BitsPerSample and SamplesPerPixel to 1/1 or 8/3. The stream must be readable too:
// the page count is read back from the header. 1-bit images with PSCompression 3 are coded as
// with 1 (CCITT Group 4), as JPEG has no 1-bit form. A failure of the JPEG or fax coder sets the
// abort flag and leaves the page out.
void PSAddPage(TPSPageHandle& handle, TStream& stream, TIEBitmap& bitmap, TProgressRec& progress,
               TIOParamsVals& params);

// Writes the trailer at the document end and releases the handle; nullptr does nothing.
void PSEndDocument(std::unique_ptr<TPSPageHandle> handle, TStream& stream);

// Begin, one page, end.
void WritePSStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
