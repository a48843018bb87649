// The PDF writer: a PDF 1.4 document with one image per page, each image drawn at the top left of a
// page of PDFPaperWidth x PDFPaperHeight and scaled to fit it. The document is built in memory as
// PDF objects (imagecore/ieutilsPDF.h) and written in one pass when it is ended. Objects are
// numbered 1 catalog, 2 shared resources, then image, content stream and page for every page, then
// the page tree and the information dictionary.
#pragma once

#include <memory>
#include <vector>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsPDF.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

struct TPDFDocumentHandle {
    TIEPDFObjectList Objects;   // owns every indirect object, in numbering order
    TIEPDFPageList Pages;
    std::vector<TIEPDFStreamObject*> Images;
    std::vector<TIEPDFStreamObject*> Contents;
    TIEPDFDictionaryObject* Catalog = nullptr;
    TIEPDFDictionaryObject* Resources = nullptr;
    TIEPDFDictionaryObject* XObjects = nullptr;   // the /XObject dictionary of the resources
};

// The catalog (object 1) and the shared resources (object 2).
std::unique_ptr<TPDFDocumentHandle> PDFBeginDocument();

// Adds one page holding the bitmap (ie1g, or ie24RGB; other formats are written from a 24-bit
// copy), coded by PDFCompression: for 1-bit pages 0 raw, 1 run-length, 2 CCITT Group 4, 3 and 4
// CCITT Group 3 two-dimensional, 5 LZW; for colour pages 4 JPEG, 5 LZW, any other raw. Sets
// BitsPerSample and SamplesPerPixel to 1/1 or 8/3. A failure of a coder or an empty bitmap sets the
// abort flag and adds no page.
void PDFAddPage(TPDFDocumentHandle& handle, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// Adds the page tree and the information dictionary, writes the file at the stream's position and
// frees the handle; nullptr does nothing.
void PDFEndDocument(std::unique_ptr<TPDFDocumentHandle> handle, TStream& stream, TIOParamsVals& params);

// Begin, one page, end.
void WritePDFStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
