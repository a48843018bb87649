// PostScript document writing.
#include "imageio/psfilt.h"

#include <string>
#include <vector>

#include "imagecore/ieutilsGeometry.h"
#include "imagecore/ieutilsPDF.h"
#include "imagecore/ieutilsText.h"
#include "imageio/pagefilt.h"

namespace {

// Width of the page-count field on the "%%Pages: " line, padded with spaces so the line keeps its
// length when PSAddPage rewrites it in place: "0" is written as "0" plus five spaces.
constexpr int32_t PagesCountWidth = 6;

// Aborting may be nullptr; the flag is then left untouched.
void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}

// Text already at or beyond length is returned unchanged.
std::string PadRight(std::string text, size_t length) {
    if (text.size() < length) text.append(length - text.size(), ' ');
    return text;
}


// The page's ASCII85 data: its blocks and the number of ASCII85 characters in them.
struct TPSPageData {
    std::string Text;
    int32_t Characters = 0;
};

// Counts below 1 add nothing, so an empty encoder result leaves the page data unchanged.
void AddBlock(TPSPageData& data, const uint8_t* bytes, int32_t count) {
    if (count < 1) return;
    // Output buffer sized from count: for 100 bytes, 100/4*5 + 5 + 2*(100/60 + 1) + 4 = 125 + 5 +
    // 4 + 4 = 138 characters.
    std::vector<char> text(size_t(count) / 4 * 5 + 5 + 2 * (size_t(count) / 60 + 1) + 4);
    char* dst = text.data();
    // Only the written characters returned by the encoder are appended.
    const int32_t written = IEASCII85Encode(bytes, count, dst, data.Characters);
    data.Text.append(text.data(), size_t(written));
}

void AddRunLengthBlock(TPSPageData& data, const uint8_t* bytes, int32_t count) {
    // Room for run-length expansion: for 7 bytes, 7 + 3 + 2 = 12.
    std::vector<uint8_t> packed(size_t(count) + size_t(count) / 2 + 2);
    AddBlock(data, packed.data(), IERunLengthEncodePS(bytes, count, packed.data()));
}

}  // namespace

std::unique_ptr<TPSPageHandle> PSBeginDocument(TStream& stream, TIOParamsVals& params) {
    auto handle = std::make_unique<TPSPageHandle>();
    IEStreamWriteLineCRLF(stream, "%!PS-Adobe-3.0");
    IEStreamWriteLineCRLF(stream, "%%Creator: Varnel Flickwright image library");
    IEStreamWriteLineCRLF(stream, "%%Title: " + params.PSTitle);
    IEStreamWriteLineCRLF(stream, "%%CreationDate: " + PageDate("%a %b %d %H:%M:%S %Y"));
    IEStreamWriteLineCRLF(stream, "%%DocumentData: Clean7Bit");
    IEStreamWriteLineCRLF(stream, "%%LanguageLevel: 2");
    // Recorded before the line is written, so PSAddPage can read the count back from here and
    // overwrite it.
    handle->PagesLine = stream.Position();
    IEStreamWriteLineCRLF(stream, "%%Pages: " + PadRight("0", PagesCountWidth));
    IEStreamWriteLineCRLF(stream, "%%BoundingBox: 0 0 " + std::to_string(params.PSPaperWidth - 1) + " " +
                                      std::to_string(params.PSPaperHeight - 1));
    for (const char* line : {"%%EndComments", "%%BeginProlog", "10 dict begin", "%%EndProlog"})
        IEStreamWriteLineCRLF(stream, line);
    // The first page is written here; PSAddPage and PSEndDocument both start writing at
    // DocumentEnd.
    handle->DocumentEnd = stream.Position();
    return handle;
}

void PSAddPage(TPSPageHandle& handle, TStream& stream, TIEBitmap& bitmap, TProgressRec& progress,
               TIOParamsVals& params) {
    TIEBitmap converted;
    // PageImage gives either bitmap itself or a copy in converted; nullptr leaves the page out.
    TIEBitmap* image = PageImage(bitmap, converted, params, progress);
    if (image == nullptr) return;
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    const bool bilevel = image->GetPixelFormat() == ie1g;
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    // JPEG has no 1-bit form: such pages are fax coded.
    const int32_t compression = bilevel && params.PSCompression == 3 ? 1 : params.PSCompression;

    // The data-source lines, the image operator and the encoded data.
    std::vector<std::string> source;
    TPSPageData data;
    if (!bilevel && compression == 3) {
        TMemoryStream jpeg;
        const int32_t components = PageJPEG(*image, params, jpeg, progress);
        // Zero components means the JPEG coder failed.
        if (components == 0) {
            Abort(progress);
            return;
        }
        AddBlock(data, static_cast<const uint8_t*>(jpeg.Memory()), int32_t(jpeg.Size()));
        // "false N" makes colorimage read all N interleaved components from the single data
        // source.
        source = {"currentfile /ASCII85Decode filter << >> /DCTDecode filter", "false " + std::to_string(components)};
    } else if (!bilevel) {
        // Each channel of each row becomes its own ASCII85 block, matching the three procedures
        // below, which open fresh decode filters on every call and read width bytes into their
        // strings; "true 3" selects these separate sources.
        std::vector<uint8_t> channel(static_cast<size_t>(width));
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = image->GetScanline(y);
            for (int32_t c = 0; c < 3; ++c) {
                for (int32_t x = 0; x < width; ++x) channel[size_t(x)] = row[3 * x + 2 - c];   // red, green, blue
                AddRunLengthBlock(data, channel.data(), width);
            }
            PageStep(progress, y, height);
        }
        for (const char* name : {"rstr", "gstr", "bstr"}) source.push_back(std::string("/") + name + " " + w + " string def");
        for (const char* name : {"rstr", "gstr", "bstr"})
            source.push_back(std::string("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") + name +
                             " readstring pop}");
        source.push_back("true 3");
    } else if (compression == 1 || compression == 2) {
        TMemoryStream coded;
        // compression 1 selects Group 4 coding, matching /K -1; compression 2 is written with /K
        // 1.
        if (!PageFaxCode(*image, compression == 1, coded, progress)) {
            Abort(progress);
            return;
        }
        AddBlock(data, static_cast<const uint8_t*>(coded.Memory()), int32_t(coded.Size()));
        source = {std::string("currentfile /ASCII85Decode filter << /K ") + (compression == 1 ? "-1" : "1") +
                  " /BlackIs1 true /Columns " + w + " /Rows " + h +
                  " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> /CCITTFaxDecode "
                  "filter"};
    } else {
        // Only the packed bytes of each row are copied, so scanline padding is dropped: width 10
        // gives 2 bytes per row. All rows form a single run-length block.
        const size_t rowBytes = size_t(width + 7) / 8;
        std::vector<uint8_t> rows;
        rows.reserve(rowBytes * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            rows.insert(rows.end(), image->GetScanline(y), image->GetScanline(y) + rowBytes);
            PageStep(progress, y, height);
        }
        AddRunLengthBlock(data, rows.data(), int32_t(rows.size()));
        source = {"currentfile /ASCII85Decode filter /RunLengthDecode filter"};
    }

    // The page count: characters 10 to 14 of the "%%Pages: " line.
    char line[15] = {};
    stream.SetPosition(handle.PagesLine);
    const int64_t got = stream.Read(line, 15);
    int32_t count = 1;
    if (got == 15) {
        std::string digits(line + 9, 5);
        // Trims spaces at both ends; an all-space field becomes empty, stoi then throws and count
        // stays 1.
        digits.erase(digits.find_last_not_of(' ') + 1);
        digits.erase(0, digits.find_first_not_of(' '));
        try {
            size_t used = 0;
            count = std::stoi(digits, &used);
            // Trailing non-digits also reset count to 1, as does a short read.
            if (used != digits.size()) count = 1;
        } catch (...) {
            count = 1;
        }
    }
    // A fresh header holding "0" numbers this page 1; the next page reads 1 and becomes 2.
    const std::string page = std::to_string(count + 1);
    stream.SetPosition(handle.PagesLine);
    // Written without a line end, so only the padded field is replaced and the existing CR LF
    // remains.
    IEStreamWriteStr(stream, "%%Pages: " + PadRight(page, PagesCountWidth));

    int32_t fittedWidth = 1, fittedHeight = 1;
    // Fits the image into the paper size while keeping its proportions; the sizes start at 1
    // before IEFitSize sets them.
    IEFitSize(width, height, params.PSPaperWidth, params.PSPaperHeight, fittedWidth, fittedHeight);
    stream.SetPosition(handle.DocumentEnd);
    IEStreamWriteLineCRLF(stream, "%%Page: " + page + " " + page);
    // Moving the origin to the top of the page and scaling by a negative height, combined with the
    // matrix [w 0 0 h 0 0], puts row 0 of the image at the top.
    IEStreamWriteLineCRLF(stream, "0 " + std::to_string(params.PSPaperHeight) + " translate");
    IEStreamWriteLineCRLF(stream, std::to_string(fittedWidth) + " -" + std::to_string(fittedHeight) + " scale");
    IEStreamWriteLineCRLF(stream, w + " " + h + " " + (bilevel ? "1" : "8"));
    IEStreamWriteLineCRLF(stream, "[ " + w + " 0 0 " + h + " 0 0 ]");
    for (const std::string& text : source) IEStreamWriteLineCRLF(stream, text);
    // The byte count covers everything up to %%EndData: the operator line and the data with its
    // line breaks and block ends.
    const std::string op = bilevel ? "image" : "colorimage";
    // The 2 counts the CR LF after the operator; for "colorimage" this is 10 + 2 plus the data's
    // length.
    const size_t dataBytes = op.size() + 2 + data.Text.size();
    IEStreamWriteLineCRLF(stream, "%%BeginData:      " + std::to_string(dataBytes) + " ASCII Bytes");
    IEStreamWriteLineCRLF(stream, op);
    IEStreamWriteStr(stream, data.Text);
    IEStreamWriteLineCRLF(stream, "%%EndData");
    IEStreamWriteLineCRLF(stream, "showpage");
    // The next page or the trailer is written from here, over nothing already needed.
    handle.DocumentEnd = stream.Position();
}

// The trailer's "end" closes the dictionary begun by "10 dict begin" in the prolog.
void PSEndDocument(std::unique_ptr<TPSPageHandle> handle, TStream& stream) {
    if (!handle) return;
    stream.SetPosition(handle->DocumentEnd);
    for (const char* line : {"%%Trailer", "end", "%%EOF"}) IEStreamWriteLineCRLF(stream, line);
}

void WritePSStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    // PSBeginDocument always returns a handle, so dereferencing it here needs no check.
    std::unique_ptr<TPSPageHandle> handle = PSBeginDocument(stream, params);
    PSAddPage(*handle, stream, bitmap, progress, params);
    PSEndDocument(std::move(handle), stream);
}
