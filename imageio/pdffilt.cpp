// PDF document writing.
#include "imageio/pdffilt.h"

#include <cstring>
#include <string>

#include "imagecore/ieutilsGeometry.h"
#include "imagecore/ieutilsText.h"
#include "imageio/pagefilt.h"

namespace {

void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}

std::unique_ptr<TIEPDFObject> Name(const std::string& name) { return std::make_unique<TIEPDFNameObject>(name); }
std::unique_ptr<TIEPDFObject> Number(double value) { return std::make_unique<TIEPDFNumericObject>(value); }

const uint8_t* MemoryOf(TMemoryStream& stream) { return static_cast<const uint8_t*>(stream.Memory()); }

// The coded image data and the dictionary entries that describe its coding.
struct TPDFImageData {
    TMemoryStream Data;
    std::unique_ptr<TIEPDFObject> Filter;
    std::unique_ptr<TIEPDFDictionaryObject> DecodeParms;
    std::string ColorSpace = "DeviceRGB";
};

// The filter entries of fax-coded data.
void FaxFilter(TIEBitmap& bitmap, bool group4, TPDFImageData& out) {
    out.Filter = Name("CCITTFaxDecode");
    auto parms = std::make_unique<TIEPDFDictionaryObject>();
    // K -1 marks Group 4 data and K 1 marks Group 3 two-dimensional data. BlackIs1 matches
    // PageFaxCode, which hands rows to the coder with set bits for white.
    parms->Add("K", Number(group4 ? -1 : 1));
    parms->Add("BlackIs1", std::make_unique<TIEPDFBooleanObject>(true));
    parms->Add("Columns", Number(bitmap.GetWidth()));
    parms->Add("Rows", Number(bitmap.GetHeight()));
    parms->Add("EndOfLine", std::make_unique<TIEPDFBooleanObject>(false));
    parms->Add("Uncompressed", std::make_unique<TIEPDFBooleanObject>(true));
    parms->Add("EncodedByteAlign", std::make_unique<TIEPDFBooleanObject>(false));
    parms->Add("EndOfBlock", std::make_unique<TIEPDFBooleanObject>(false));
    out.DecodeParms = std::move(parms);
}

// Rows given one at a time; each row is made by fill into a buffer of rowBytes.
template <typename TFill>
void LZWCode(TIOParamsVals& params, int32_t height, size_t rowBytes, TFill fill, TPDFImageData& out,
             TProgressRec& progress) {
    // The compressor keeps its state in state between calls. The final call with no data flushes
    // the codes still held.
    TTIFFLZWCompressFunction compress = params.TIFFLZWCompress ? params.TIFFLZWCompress : DefTIFFLZWCompress;
    void* state = nullptr;
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < height; ++y) {
        fill(y, row.data());
        compress(row.data(), int32_t(rowBytes), out.Data, state);
        PageStep(progress, y, height);
    }
    compress(nullptr, 0, out.Data, state);
    out.Filter = Name("LZWDecode");
}

bool CodeBilevel(TIEBitmap& bitmap, int32_t compression, TIOParamsVals& params, TPDFImageData& out,
                 TProgressRec& progress) {
    out.ColorSpace = "DeviceGray";
    const int32_t height = bitmap.GetHeight();
    const size_t rowBytes = size_t(bitmap.GetWidth() + 7) / 8;
    auto copyRow = [&](int32_t y, uint8_t* row) { std::memcpy(row, bitmap.GetScanline(y), rowBytes); };
    switch (compression) {
        case 2:
        case 3:
        case 4:
            // 2 gives Group 4, while 3 and 4 give Group 3 two-dimensional.
            FaxFilter(bitmap, compression == 2, out);
            return PageFaxCode(bitmap, compression == 2, out.Data, progress);
        case 5: LZWCode(params, height, rowBytes, copyRow, out, progress); return true;
        default: break;
    }
    std::vector<uint8_t> rows(rowBytes * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        copyRow(y, rows.data() + rowBytes * size_t(y));
        PageStep(progress, y, height);
    }
    if (compression == 1) {
        std::vector<uint8_t> packed(rows.size() + rows.size() / 2 + 2);
        // Only the byte count the encoder returns is written; the rest of packed is unused.
        out.Data.Write(packed.data(), IERunLengthEncodePS(rows.data(), int32_t(rows.size()), packed.data()));
        auto filters = std::make_unique<TIEPDFArrayObject>();
        // For the PostScript run-length coding the filter is given as a one-name array.
        filters->Add(Name("RunLengthDecode"));
        out.Filter = std::move(filters);
    } else {
        // Any compression value not handled above writes the rows uncompressed.
        out.Data.Write(rows.data(), int64_t(rows.size()));
    }
    return true;
}

bool CodeColour(TIEBitmap& bitmap, int32_t compression, TIOParamsVals& params, TPDFImageData& out,
                TProgressRec& progress) {
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    auto rgbRow = [&](int32_t y, uint8_t* row) {
        const uint8_t* src = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            // Scanline pixels are stored blue first, and the image data is red, green, blue, so
            // bytes 0 and 2 swap.
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
    };
    if (compression == 4) {
        const int32_t components = PageJPEG(bitmap, params, out.Data, progress);
        out.Filter = Name("DCTDecode");
        if (components == 1) out.ColorSpace = "DeviceGray";
        // PageJPEG returns 0 on failure, and that failure becomes a false result here.
        return components != 0;
    }
    if (compression == 5) {
        LZWCode(params, height, size_t(width) * 3, rgbRow, out, progress);
        return true;
    }
    // Values other than 4 and 5 write uncompressed RGB rows, including the run-length and fax
    // values.
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        rgbRow(y, row.data());
        out.Data.Write(row.data(), int64_t(row.size()));
        PageStep(progress, y, height);
    }
    return true;
}


}  // namespace

std::unique_ptr<TPDFDocumentHandle> PDFBeginDocument() {
    auto handle = std::make_unique<TPDFDocumentHandle>();
    // The catalog and one resource dictionary are shared by every page. Each page adds its image
    // to the XObject dictionary kept in XObjects.
    handle->Catalog = IEPDFAddCatalog(handle->Objects);
    auto* resources = static_cast<TIEPDFDictionaryObject*>(
        IEPDFAddObject(handle->Objects, std::make_unique<TIEPDFDictionaryObject>()));
    auto procSet = std::make_unique<TIEPDFArrayObject>();
    procSet->Add(Name("PDF"));
    procSet->Add(Name("ImageB"));
    resources->Add("ProcSet", std::move(procSet));
    handle->XObjects = static_cast<TIEPDFDictionaryObject*>(
        resources->Add("XObject", std::make_unique<TIEPDFDictionaryObject>()));
    handle->Resources = resources;
    return handle;
}

void PDFAddPage(TPDFDocumentHandle& handle, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    TIEBitmap converted;
    // converted is a local, so the image it holds lasts through the coding below.
    TIEBitmap* image = PageImage(bitmap, converted, params, progress);
    // PageImage has already raised the abort flag for an empty bitmap.
    if (image == nullptr) return;
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    const bool bilevel = image->GetPixelFormat() == ie1g;

    // A 1-bit page asked for JPEG is fax coded; the setting stays for the colour pages that follow.
    TPDFImageData coded;
    const bool done = bilevel ? CodeBilevel(*image, params.PDFCompression, params, coded, progress)
                              : CodeColour(*image, params.PDFCompression, params, coded, progress);
    if (!done) {
        Abort(progress);
        return;
    }

    auto stream = TIEPDFStreamObject::CreateFromData(MemoryOf(coded.Data), int32_t(coded.Data.Size()));
    TIEPDFDictionaryObject& dict = stream->Dictionary();
    dict.Add("Type", Name("XObject"));
    dict.Add("Subtype", Name("Image"));
    // The length is the coded size, the same bytes the stream object was made from.
    dict.Add("Length", Number(double(coded.Data.Size())));
    if (coded.Filter) dict.Add("Filter", std::move(coded.Filter));
    if (coded.DecodeParms) dict.Add("DecodeParms", std::move(coded.DecodeParms));
    dict.Add("ColorSpace", Name(coded.ColorSpace));
    // 1 bit for bilevel images and 8 bits for every other image, as PageImage set up.
    dict.Add("BitsPerComponent", Number(bilevel ? 1 : 8));
    dict.Add("Width", Number(width));
    dict.Add("Height", Number(height));
    auto* imageObject = static_cast<TIEPDFStreamObject*>(IEPDFAddObject(handle.Objects, std::move(stream)));
    handle.Images.push_back(imageObject);

    int32_t fittedWidth = 1, fittedHeight = 1;
    IEFitSize(width, height, params.PDFPaperWidth, params.PDFPaperHeight, fittedWidth, fittedHeight);
    // Images are numbered from 1 in the order they are added, so the second page draws /lm2.
    const std::string k = std::to_string(handle.Images.size());
    // The cm matrix scales the unit image square to the fitted size. Its y shift places the image
    // at the top of the page, because PDF's origin is bottom left. For example, a 595 x 842 paper
    // with a 595 x 421 fit gives a shift of 421.
    const std::string content = "q\n" + std::to_string(fittedWidth) + " 0 0 " + std::to_string(fittedHeight) + " 0 " +
                                std::to_string(params.PDFPaperHeight - fittedHeight) + " cm\n/lm" + k + " Do\nQ";
    auto contentObject = static_cast<TIEPDFStreamObject*>(IEPDFAddObject(
        handle.Objects, TIEPDFStreamObject::CreateFromData(content.data(), int32_t(content.size()))));
    handle.Contents.push_back(contentObject);
    // This registers the name the content stream draws, pointing at the image object in generation
    // 0.
    handle.XObjects->Add("lm" + k, std::make_unique<TIEPDFRefObject>(imageObject->ObjectNumber, 0));

    auto mediaBox = std::make_unique<TIEPDFArrayObject>();
    // The page box is the paper size in user units, with its origin at 0,0.
    for (int32_t value : {0, 0, params.PDFPaperWidth, params.PDFPaperHeight}) mediaBox->Add(Number(value));
    IEPDFAddPage(handle.Objects, handle.Pages, handle.Resources, std::move(mediaBox), contentObject->ObjectNumber);
}

void PDFEndDocument(std::unique_ptr<TPDFDocumentHandle> handle, TStream& stream, TIOParamsVals& params) {
    // A null handle writes nothing to the stream.
    if (!handle) return;
    IEPDFAddPages(handle->Objects, handle->Pages);
    auto info = std::make_unique<TIEPDFDictionaryObject>();
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &params.PDFTitle},     {"Author", &params.PDFAuthor},   {"Subject", &params.PDFSubject},
        {"Keywords", &params.PDFKeywords}, {"Creator", &params.PDFCreator}, {"Producer", &params.PDFProducer}};
    // Empty texts are left out of the Info dictionary.
    for (const auto& [key, text] : texts)
        if (!text->empty()) info->Add(key, std::make_unique<TIEPDFStringObject>(*text));
    // Local time in PDF's D:YYYYMMDDHHmmSS form.
    info->Add("CreationDate", std::make_unique<TIEPDFStringObject>(PageDate("D:%Y%m%d%H%M%S")));
    TIEPDFObject* infoObject = IEPDFAddObject(handle->Objects, std::move(info));
    // The header, all objects and the cross-reference table and trailer are written in that order.
    // The trailer points at the Info object.
    IEPDFWriteHeader(stream);
    IEPDFWriteObjects(stream, handle->Objects);
    IEPDFWriteXRefTrailer(stream, handle->Objects, infoObject);
}

void WritePDFStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    // A one-page document: begin, add the bitmap, then end.
    std::unique_ptr<TPDFDocumentHandle> handle = PDFBeginDocument();
    PDFAddPage(*handle, bitmap, params, progress);
    PDFEndDocument(std::move(handle), stream, params);
}
