// TJPEGImage over libjpeg (release 6 interface). libjpeg reports fatal errors through its error
// manager, which jumps back (longjmp) to the step that started the library call; each such step
// keeps only plain data in its own frame, returns false, and its caller raises EJPEG with the
// library's message. No C++ exception ever passes through libjpeg's frames.
#include "graphics/JPEG.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "loaders/DynamicLibrary.h"

namespace {

// libjpeg is opened when the first JPEG picture is read or written, so that a program that
// handles none (a GIF reader, say) starts without loading it.
#define FW_JPEG_FUNCTIONS(X) \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_CreateCompress) X(jpeg_destroy_decompress) \
    X(jpeg_destroy_compress) X(jpeg_mem_src) X(jpeg_mem_dest) X(jpeg_read_header) \
    X(jpeg_start_decompress) X(jpeg_read_scanlines) X(jpeg_finish_decompress) X(jpeg_set_defaults) \
    X(jpeg_set_quality) X(jpeg_simple_progression) X(jpeg_start_compress) X(jpeg_write_scanlines) \
    X(jpeg_finish_compress)

struct TJPEGFunctions {
    FW_JPEG_FUNCTIONS(FW_LIBRARY_MEMBER)
};

const TLoadedLibrary<TJPEGFunctions>& LoadedJPEGLibrary() {
    static const TLoadedLibrary<TJPEGFunctions> loaded = [] {
        TLoadedLibrary<TJPEGFunctions> result;
        TJPEGFunctions& table = result.Functions;
        // The file of the interface the headers describe: libjpeg.so.62 for release 6b's,
        // libjpeg.so.8 for release 8's.
        const std::string name =
            "libjpeg.so." + std::to_string(JPEG_LIB_VERSION >= 70 ? JPEG_LIB_VERSION / 10 : JPEG_LIB_VERSION);
        result.Error = LoadLibraryFunctions({name.c_str()}, {FW_JPEG_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    return loaded;
}

// The functions; EJPEG names the reason when the library cannot be opened. The codec and
// decoder objects ask first, so the steps that run under libjpeg's jump point find it loaded.
const TJPEGFunctions& JPEGLib() {
    const TLoadedLibrary<TJPEGFunctions>& loaded = LoadedJPEGLibrary();
    if (!loaded.Error.empty()) throw EJPEG("JPEG pictures are not available: " + loaded.Error);
    return loaded.Functions;
}

// Images above this many pixels are refused before anything is allocated.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void ErrorExit(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are counted and not printed; data that ends early is remembered, since libjpeg would
// otherwise finish the picture with gray and report success.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    ++cinfo->err->num_warnings;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF && !err->truncated) {
        err->truncated = true;
        (*cinfo->err->format_message)(cinfo, err->message);
    }
}

// Called by libjpeg as it reads the scans: a file of more scans than can send anything new fails.
void LimitScans(j_common_ptr common) {
    const auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number <= JPEGMaxScans(cinfo->num_components)) return;
    common->err->msg_code = JERR_BAD_PROGRESSION;
    (*common->err->error_exit)(common);
}

void OutputMessage(j_common_ptr) {}

void InitErrors(ErrorManager& err) {
    JPEGLib().jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    err.message[0] = '\0';
    err.truncated = false;
}

struct Decompressor {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr scans{};
    bool created = false;
    Decompressor() {
        std::memset(&cinfo, 0, sizeof(cinfo));
        InitErrors(err);
        cinfo.err = &err.pub;
        scans.progress_monitor = LimitScans;
    }
    ~Decompressor() {
        if (created) JPEGLib().jpeg_destroy_decompress(&cinfo);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

struct Compressor {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    bool created = false;
    unsigned char* output = nullptr;   // malloc'ed by libjpeg's memory destination
    unsigned long outputSize = 0;
    Compressor() {
        std::memset(&cinfo, 0, sizeof(cinfo));
        InitErrors(err);
        cinfo.err = &err.pub;
    }
    ~Compressor() {
        if (created) JPEGLib().jpeg_destroy_compress(&cinfo);
        std::free(output);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// The steps below run libjpeg under the error manager's jump point. Their frames hold nothing
// with a destructor, so the jump skips no cleanup.

bool ReadHeader(Decompressor* d, const uint8_t* data, size_t size) {
    const TJPEGFunctions& jpeg = JPEGLib();
    if (setjmp(d->err.jump)) return false;
    jpeg.jpeg_CreateDecompress(&d->cinfo, JPEG_LIB_VERSION, sizeof(d->cinfo));
    d->created = true;
    d->cinfo.progress = &d->scans;   // creating the record cleared it
    jpeg.jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    jpeg.jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

// Decodes every scan line into rows (3 bytes per pixel, blue-green-red). CMYK files (Adobe's
// inverted form or plain) are turned into RGB here, as libjpeg does not.
bool ReadPixels(Decompressor* d, uint8_t* const* rows, uint8_t* scratch) {
    const TJPEGFunctions& jpeg = JPEGLib();
    if (setjmp(d->err.jump)) return false;
    jpeg_decompress_struct& c = d->cinfo;
    bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    bool inverted = cmyk && c.saw_Adobe_marker;
    jpeg.jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = scratch;
        uint8_t* out = rows[c.output_scanline];
        if (jpeg.jpeg_read_scanlines(&c, &row, 1) != 1) break;
        for (JDIMENSION x = 0; x < c.output_width; ++x) {
            uint8_t* p = out + 3 * x;
            if (cmyk) {
                const uint8_t* s = scratch + 4 * x;
                unsigned k = inverted ? s[3] : 255u - s[3];
                unsigned cc = inverted ? s[0] : 255u - s[0], m = inverted ? s[1] : 255u - s[1],
                         y = inverted ? s[2] : 255u - s[2];
                p[2] = uint8_t((cc * k + 127) / 255);
                p[1] = uint8_t((m * k + 127) / 255);
                p[0] = uint8_t((y * k + 127) / 255);
            } else {
                const uint8_t* s = scratch + 3 * x;
                p[0] = s[2];
                p[1] = s[1];
                p[2] = s[0];
            }
        }
    }
    jpeg.jpeg_finish_decompress(&c);
    return true;
}

bool WritePixels(Compressor* cp, uint8_t* const* rows, uint8_t* scratch, int width, int height,
                 int quality, bool progressive) {
    const TJPEGFunctions& jpeg = JPEGLib();
    if (setjmp(cp->err.jump)) return false;
    jpeg_compress_struct& c = cp->cinfo;
    jpeg.jpeg_CreateCompress(&c, JPEG_LIB_VERSION, sizeof(c));
    cp->created = true;
    jpeg.jpeg_mem_dest(&c, &cp->output, &cp->outputSize);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg.jpeg_set_defaults(&c);
    jpeg.jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg.jpeg_simple_progression(&c);
    jpeg.jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        const uint8_t* in = rows[c.next_scanline];
        for (int x = 0; x < width; ++x) {
            scratch[3 * x] = in[3 * x + 2];
            scratch[3 * x + 1] = in[3 * x + 1];
            scratch[3 * x + 2] = in[3 * x];
        }
        JSAMPROW row = scratch;
        jpeg.jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg.jpeg_finish_compress(&c);
    return true;
}

struct HeaderInfo {
    int32_t width = 0;
    int32_t height = 0;
    bool progressive = false;
};

// Reads the header of data; raises EJPEG for data libjpeg refuses and for oversized pictures.
void ParseHeader(Decompressor& d, const std::vector<uint8_t>& data, HeaderInfo& info) {
    if (data.empty()) throw EJPEG("JPEG data is empty");
    if (!ReadHeader(&d, data.data(), data.size())) throw EJPEG(d.err.message);
    CheckJPEGImageSize(d.cinfo.image_width, d.cinfo.image_height);
    if (!JPEGDataCanDescribe(uint64_t(d.cinfo.image_width) * d.cinfo.image_height, data.size()))
        throw EJPEG(Format("JPEG image is too large (%u x %u) for its ", d.cinfo.image_width, d.cinfo.image_height) +
                    std::to_string(data.size()) + " bytes of data");
    info.width = int32_t(d.cinfo.image_width);
    info.height = int32_t(d.cinfo.image_height);
    info.progressive = d.cinfo.progressive_mode != 0;
}

}  // namespace

void CheckJPEGImageSize(uint32_t width, uint32_t height) {
    if (uint64_t(width) * height > kMaxPixels) throw EJPEG(Format("JPEG image is too large (%u x %u)", width, height));
}

bool JPEGDataCanDescribe(uint64_t pixels, uint64_t dataBytes) {
    constexpr uint64_t decodedBytesFree = uint64_t{64} << 20;
    constexpr uint64_t decodedBytesPerByte = 4096;
    // Both sides stay far inside 64 bits: pixels come from two 16-bit sizes, dataBytes from memory.
    return pixels * 3 <= decodedBytesFree + std::min<uint64_t>(dataBytes, uint64_t{1} << 40) * decodedBytesPerByte;
}

int32_t JPEGMaxScans(int32_t components) { return 64 * 14 * std::max(components, 1); }

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetWidth(int32_t) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int32_t) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetCompressionQuality(int quality) {
    quality = std::clamp(quality, 1, 100);
    if (quality == quality_) return;
    quality_ = quality;
    if (compressed_) data_.clear(), compressed_ = false;
}

void TJPEGImage::SetProgressiveEncoding(bool value) {
    if (value == progressive_) return;
    progressive_ = value;
    if (compressed_) data_.clear(), compressed_ = false;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    if (size < 0) size = 0;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0) stream.ReadBuffer(data.data(), size);
    Decompressor d;
    HeaderInfo info;
    ParseHeader(d, data, info);
    data_ = std::move(data);
    compressed_ = false;
    bitmap_.reset();
    width_ = info.width;
    height_ = info.height;
    progressive_ = info.progressive;
    Changed(this);
}

void TJPEGImage::SaveToStream(TStream& stream) {
    JPEGNeeded();
    if (!data_.empty()) stream.WriteBuffer(data_.data(), int64_t(data_.size()));
}

void TJPEGImage::Decode() const {
    if (bitmap_) return;
    auto bitmap = std::make_unique<TBitmap>();
    if (!data_.empty()) {
        Decompressor d;
        HeaderInfo info;
        ParseHeader(d, data_, info);
        bitmap->SetPixelFormat(TPixelFormat::pf24bit);
        bitmap->SetSize(info.width, info.height);
        std::vector<uint8_t*> rows(static_cast<size_t>(info.height));
        for (int32_t y = 0; y < info.height; ++y) rows[size_t(y)] = bitmap->ScanLine(y);
        std::vector<uint8_t> scratch(static_cast<size_t>(info.width) * 4);
        if (!ReadPixels(&d, rows.data(), scratch.data())) throw EJPEG(d.err.message);
        if (d.err.truncated) throw EJPEG(d.err.message);
    }
    bitmap_ = std::move(bitmap);
}

void TJPEGImage::Compress() {
    if (!bitmap_ || bitmap_->Empty()) return;
    TBitmap rgb;
    rgb.Assign(*bitmap_);
    rgb.SetPixelFormat(TPixelFormat::pf24bit);
    int32_t width = rgb.Width(), height = rgb.Height();
    std::vector<uint8_t*> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = rgb.ScanLine(y);
    std::vector<uint8_t> scratch(size_t(width) * 3);
    Compressor c;
    if (!WritePixels(&c, rows.data(), scratch.data(), width, height, quality_, progressive_))
        throw EJPEG(c.err.message);
    data_.assign(c.output, c.output + c.outputSize);
    compressed_ = true;
}

void TJPEGImage::DIBNeeded() { Decode(); }

void TJPEGImage::JPEGNeeded() {
    if (data_.empty()) Compress();
}

const TBitmap& TJPEGImage::Bitmap() {
    Decode();
    return *bitmap_;
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
    Decode();
    if (!bitmap_->Empty()) canvas.StretchDraw(rect, *bitmap_);
}

void TJPEGImage::Assign(const TPersistent& source) {
    if (auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        if (jpeg == this) return;
        data_ = jpeg->data_;
        compressed_ = jpeg->compressed_;
        bitmap_.reset();
        if (jpeg->data_.empty() && jpeg->bitmap_) {
            bitmap_ = std::make_unique<TBitmap>();
            bitmap_->Assign(*jpeg->bitmap_);
        }
        width_ = jpeg->width_;
        height_ = jpeg->height_;
        quality_ = jpeg->quality_;
        progressive_ = jpeg->progressive_;
        Changed(this);
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(*bitmap);
        copy->SetPixelFormat(TPixelFormat::pf24bit);
        bitmap_ = std::move(copy);
        data_.clear();
        compressed_ = false;
        width_ = bitmap_->Width();
        height_ = bitmap_->Height();
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent& dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        Decode();
        bitmap->Assign(*bitmap_);
        return;
    }
    TGraphic::AssignTo(dest);
}
