// Camera raw reading through LibRaw.
#include "imageio/rawfilt.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/ieexif.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridarioFormats.h"
#include "imageproc/vuridarprocBW.h"

namespace {

// Files above this are refused before they are read into memory.
constexpr int64_t MaxRawFileBytes = int64_t{1} << 30;
// The decoder's own ceiling for its raw buffers.
constexpr unsigned MaxDecoderMemoryMB = 1024;

void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}
void Report(TProgressRec& progress, int32_t percent) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// The bytes from the stream's position to its end; empty when there are none or too many.
std::vector<uint8_t> ReadRest(TStream& stream) {
    const int64_t size = stream.Size() - stream.Position();
    std::vector<uint8_t> bytes;
    if (size <= 0 || size > MaxRawFileBytes) return bytes;
    bytes.resize(size_t(size));
    if (stream.Read(bytes.data(), size) != size) bytes.clear();
    return bytes;
}

struct TProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// The decoder reports damaged data through the abort flag only, not on the console.
void QuietDataError(void*, const char*, const int) {}

// Before a TIFF-structured file (magic 42) goes to the decoder, its directories are walked with
// every offset, count and value range checked against the data, because the decoder reads some
// tag values from wherever they point. Directory chains, sub-directories and EXIF pointers are
// followed to a depth of 8 and at most 64 directories; a loop or anything outside the data
// rejects the file. Other raw formats are not judged here.
bool TIFFStructureSound(const std::vector<uint8_t>& bytes) {
    const uint64_t size = bytes.size();
    if (size < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) return true;
    const bool motorola = bytes[0] == 'M';
    auto u16 = [&](uint64_t at) {
        return motorola ? uint32_t(bytes[at] << 8 | bytes[at + 1]) : uint32_t(bytes[at] | bytes[at + 1] << 8);
    };
    auto u32 = [&](uint64_t at) {
        return motorola ? u16(at) << 16 | u16(at + 2) : u16(at) | u16(at + 2) << 16;
    };
    if (u16(2) != 42) return true;
    static constexpr uint8_t TypeSize[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::vector<std::pair<uint32_t, int>> pending = {{u32(4), 0}};
    std::vector<uint32_t> seen;
    while (!pending.empty()) {
        const auto [offset, depth] = pending.back();
        pending.pop_back();
        if (offset == 0) continue;
        if (depth > 8 || seen.size() >= 64 || std::find(seen.begin(), seen.end(), offset) != seen.end()) return false;
        seen.push_back(offset);
        if (uint64_t(offset) + 2 > size) return false;
        const uint32_t count = u16(offset);
        const uint64_t end = uint64_t(offset) + 2 + uint64_t(count) * 12;
        if (end + 4 > size) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = uint64_t(offset) + 2 + uint64_t(i) * 12;
            const uint32_t tag = u16(entry), type = u16(entry + 2), values = u32(entry + 4), value = u32(entry + 8);
            const uint64_t length = uint64_t(values) * TypeSize[type < 14 ? type : 0];
            if (length > 4 && uint64_t(value) + length > size) return false;
            if (tag == 330 || tag == 34665) {   // sub-directories, EXIF directory
                if (values > 16) return false;
                for (uint32_t k = 0; k < values; ++k) pending.push_back({values == 1 ? value : u32(value + 4ull * k), depth + 1});
            }
        }
        pending.push_back({u32(end), depth});
    }
    return true;
}

// The decoder with what its thumbnail step needs checked first: which thumbnail writer the
// identification chose and where the thumbnail lies. The decoder's own thumbnail reader trusts the
// sizes in the file, so only JPEG thumbnails and 8-bit RGB bitmaps that lie inside the data are
// handed to it.
class TRawDecoder : public LibRaw {
public:
    TRawDecoder() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    bool ThumbnailFits(uint64_t dataSize) {
        const libraw_thumbnail_t& thumb = imgdata.thumbnail;
        const INT64 offset = libraw_internal_data.internal_data.toffset;
        if (offset <= 0 || uint64_t(offset) >= dataSize || thumb.tlength == 0) return false;
        const uint64_t room = dataSize - uint64_t(offset);
        if (write_thumb == &TRawDecoder::jpeg_thumb) return thumb.tlength <= room;
        const uint64_t pixels = uint64_t(thumb.twidth) * thumb.theight * 3;
        return write_thumb == &TRawDecoder::ppm_thumb && pixels > 0 && thumb.tlength <= pixels && pixels <= room;
    }
};

// A decoder with the buffer opened; nullptr when the decoder does not identify it.
std::unique_ptr<TRawDecoder> Identify(std::vector<uint8_t>& bytes) {
    if (bytes.empty() || !TIFFStructureSound(bytes)) return nullptr;
    auto decoder = std::make_unique<TRawDecoder>();
    decoder->imgdata.params.max_raw_memory_mb = MaxDecoderMemoryMB;
    decoder->set_dataerror_handler(QuietDataError, nullptr);
    if (decoder->open_buffer(bytes.data(), bytes.size()) != LIBRAW_SUCCESS) return nullptr;
    return decoder;
}

// The embedded thumbnail into EXIFThumbnail (created when missing, emptied first).
void ReadThumbnail(TRawDecoder& decoder, uint64_t dataSize, TIOParamsVals& params) {
    if (!params.EXIFThumbnail) params.EXIFThumbnail = std::make_unique<TIEBitmap>();
    params.EXIFThumbnail->FreeImage(true);
    if (!decoder.ThumbnailFits(dataSize) || decoder.unpack_thumb() != LIBRAW_SUCCESS) return;
    const libraw_thumbnail_t& thumb = decoder.imgdata.thumbnail;
    if (thumb.thumb == nullptr || thumb.tlength == 0) return;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
        TReadOnlyMemoryStream jpeg(thumb.thumb, thumb.tlength);
        bool failed = false;
        TProgressRec quiet;
        quiet.Aborting = &failed;
        TIOParamsVals jpegParams(nullptr);
        ReadJPEGStream(jpeg, nullptr, *params.EXIFThumbnail, false, -1, false, false, false, false, false, false,
                       quiet, jpegParams);
        if (failed) params.EXIFThumbnail->FreeImage(true);
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.tcolors == 3 &&
               size_t(thumb.twidth) * thumb.theight * 3 <= thumb.tlength &&
               params.EXIFThumbnail->Allocate(thumb.twidth, thumb.theight, ie24RGB)) {
        const auto* src = reinterpret_cast<const uint8_t*>(thumb.thumb);
        for (int32_t y = 0; y < thumb.theight; ++y) {
            uint8_t* row = params.EXIFThumbnail->GetScanline(y);
            for (int32_t x = 0; x < thumb.twidth; ++x, src += 3) {
                row[3 * x] = src[2];
                row[3 * x + 1] = src[1];
                row[3 * x + 2] = src[0];
            }
        }
    }
}

bool HasThumbnail(const TIOParamsVals& params) { return params.EXIFThumbnail && !params.EXIFThumbnail->IsEmpty(); }

// The decoded image into the bitmap: red, green, blue (or one gray sample) of 8 or 16 bits.
bool StoreImage(const libraw_processed_image_t& image, TIEBitmap& bitmap) {
    if (image.type != LIBRAW_IMAGE_BITMAP || (image.colors != 1 && image.colors != 3) ||
        (image.bits != 8 && image.bits != 16) || image.width < 1 || image.height < 1)
        return false;
    const bool wide = image.bits == 16;
    const size_t samples = size_t(image.width) * size_t(image.height) * image.colors;
    if (samples * (wide ? 2 : 1) > image.data_size) return false;
    if (!bitmap.Allocate(image.width, image.height, wide ? ieRGB48 : ie24RGB)) return false;
    const uint8_t* data8 = image.data;
    std::vector<uint16_t> data16;
    if (wide) {
        data16.resize(samples);
        std::memcpy(data16.data(), image.data, samples * 2);
    }
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const size_t at = (size_t(y) * image.width + size_t(x)) * image.colors;
            const size_t g = image.colors == 3 ? 1 : 0;
            const size_t b = image.colors == 3 ? 2 : 0;
            if (wide) {
                const TRGB48 pixel{data16[at], data16[at + g], data16[at + b]};
                std::memcpy(row + 6 * size_t(x), &pixel, 6);
            } else {
                row[3 * x] = data8[at + b];
                row[3 * x + 1] = data8[at + g];
                row[3 * x + 2] = data8[at];
            }
        }
    }
    return true;
}

const bool InstalledAsDetection = (IEIsRAWStream = IsRAWStream, true);

}  // namespace

bool IsRAWStream(TStream& stream) {
    const int64_t start = stream.Position();
    std::vector<uint8_t> bytes = ReadRest(stream);
    stream.SetPosition(start);
    return Identify(bytes) != nullptr;
}

void ReadRAWStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly) {
    (void)InstalledAsDetection;
    const int64_t start = stream.Position();
    if (params.RAWGetExifThumbnail && !headerOnly) {
        params.RAWGetExifThumbnail = false;
        TIEBitmap scratch;
        ReadRAWStream(stream, scratch, params, progress, true);
        params.RAWGetExifThumbnail = true;
        if (HasThumbnail(params)) {
            bitmap.Assign(params.EXIFThumbnail.get());
            return;
        }
        stream.SetPosition(start);
    }

    Report(progress, 0);
    std::vector<uint8_t> bytes = ReadRest(stream);
    std::unique_ptr<TRawDecoder> decoder = Identify(bytes);
    if (!decoder) {
        Abort(progress);
        return;
    }
    // The EXIF fields and the preview of TIFF-structured files, found by their TIFF header.
    TReadOnlyMemoryStream whole(bytes.data(), int64_t(bytes.size()));
    if (const int64_t header = IEFindTIFFHeader(whole); header >= 0) {
        whole.SetPosition(header);
        IELoadRawEXIFAndThumbnail(whole, params);
    } else if (params.EXIFThumbnail) {
        params.EXIFThumbnail->FreeImage(true);
    }
    const libraw_iparams_t& names = decoder->imgdata.idata;
    params.RAWCamera = std::string(names.make) + " " + names.model + " " + decoder->imgdata.color.model2;
    params.EXIFMake = names.make;
    params.EXIFModel = names.model;
    params.DpiX = IEDefaultDpiX;
    params.DpiY = IEDefaultDpiY;
    params.ColorMap.clear();
    const libraw_image_sizes_t& sizes = decoder->imgdata.sizes;
    const bool turned = (sizes.flip & 4) != 0;
    params.Width = turned ? sizes.height : sizes.width;
    params.Height = turned ? sizes.width : sizes.height;
    if (!HasThumbnail(params)) ReadThumbnail(*decoder, bytes.size(), params);
    if (headerOnly) {
        Report(progress, 100);
        return;
    }

    libraw_output_params_t& options = decoder->imgdata.params;
    options.gamm[0] = params.RAWGamma;
    options.gamm[1] = 0;
    options.bright = float(params.RAWAutoAdjustColors && HasThumbnail(params) ? 0.5 : params.RAWBrightness);
    options.four_color_rgb = params.RAWFourColorRGB ? 1 : 0;
    options.use_auto_wb = params.RAWAutoWhiteBalance ? 1 : 0;
    options.use_camera_wb = params.RAWCameraWhiteBalance ? 1 : 0;
    options.half_size = params.RAWHalfSize ? 1 : 0;
    options.user_qual = 0;   // bilinear demosaicing
    options.output_bps = params.NativePixelFormat ? 16 : 8;
    options.auto_bright_thr = std::strcmp(names.make, "FUJIFILM") == 0 ? 0.005f : 0.01f;
    if (decoder->unpack() != LIBRAW_SUCCESS) {
        Abort(progress);
        return;
    }
    decoder->imgdata.color.pre_mul[0] *= float(params.RAWRedScale);
    decoder->imgdata.color.pre_mul[2] *= float(params.RAWBlueScale);
    Report(progress, 70);
    if (decoder->dcraw_process() != LIBRAW_SUCCESS) {
        Abort(progress);
        return;
    }
    Report(progress, 85);
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, TProcessedImageDeleter> image(decoder->dcraw_make_mem_image(&error));
    TIEBitmap decoded;
    if (!image || error != LIBRAW_SUCCESS || !StoreImage(*image, decoded)) {
        Abort(progress);
        return;
    }
    params.BitsPerSample = image->bits;
    params.SamplesPerPixel = 3;
    params.Width = decoded.GetWidth();
    params.Height = decoded.GetHeight();
    bitmap.Assign(&decoded);
    Report(progress, 90);
    if (params.RAWAutoAdjustColors && HasThumbnail(params)) EqualizeHistogramRGB(*params.EXIFThumbnail, bitmap);
    Report(progress, 100);
}
