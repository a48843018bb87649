// The camera raw decoding module: LibRaw behind the plain entry table of RawDecoderModule.h.
#include "imageio/RawDecoderModule.h"

#include <libraw/libraw.h>

#include <cstring>
#include <new>

namespace {

// The decoder reports damaged data through the return codes only, not on the console.
void QuietDataError(void*, const char*, const int) {}

// The decoder with what its thumbnail step needs checked first: which thumbnail writer the
// identification chose and where the thumbnail lies. The decoder's own thumbnail reader trusts the
// sizes in the file, so only JPEG thumbnails and 8-bit RGB bitmaps that lie inside the data are
// handed to it.
class TRawDecoder : public LibRaw {
public:
    // No LibRaw constructor options are set. The memory limit is set in Open and the output
    // settings in Unpack.
    TRawDecoder() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    // toffset is where identification found the thumbnail. It must lie inside the buffer, and the
    // length must be nonzero. A JPEG must fit between the offset and the end of the data. A
    // bitmap's length may not exceed width x height x 3, and those bytes must fit: 160 x 120 needs
    // 57,600 bytes past the offset. Any other writer is refused.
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

TRawDecoder& Decoder(void* decoder) { return *static_cast<TRawDecoder*>(decoder); }

void CopyName(char (&to)[64], const char* from) {
    // Names longer than 63 characters are cut, so the terminator always fits.
    const size_t length = strnlen(from, sizeof to - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

void* Open(uint8_t* data, uint64_t size, uint32_t maxMemoryMB) {
    auto* decoder = new (std::nothrow) TRawDecoder();
    if (decoder == nullptr) return nullptr;
    // The memory ceiling and the silent error handler go in before open_buffer, which runs
    // identification. A failed open frees the decoder, so callers see either null or an identified
    // decoder.
    decoder->imgdata.params.max_raw_memory_mb = maxMemoryMB;
    decoder->set_dataerror_handler(QuietDataError, nullptr);
    if (decoder->open_buffer(data, size_t(size)) != LIBRAW_SUCCESS) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

void Close(void* decoder) { delete static_cast<TRawDecoder*>(decoder); }

void GetInfo(void* decoder, TRawModuleInfo* info) {
    // These sizes are the ones found at identification, before any unpacking.
    const libraw_data_t& data = Decoder(decoder).imgdata;
    CopyName(info->Make, data.idata.make);
    CopyName(info->Model, data.idata.model);
    CopyName(info->Model2, data.color.model2);
    info->Width = data.sizes.width;
    info->Height = data.sizes.height;
    info->Flip = data.sizes.flip;
}

// Output is zeroed first, so a false return leaves Data null. unpack_thumb runs only after
// ThumbnailFits, and only JPEG or 3-colour bitmap results are passed on.
bool GetThumbnail(void* decoder, uint64_t dataSize, TRawModuleThumbnail* thumbnail) {
    *thumbnail = TRawModuleThumbnail{};
    TRawDecoder& raw = Decoder(decoder);
    if (!raw.ThumbnailFits(dataSize) || raw.unpack_thumb() != LIBRAW_SUCCESS) return false;
    const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
    if (thumb.thumb == nullptr || thumb.tlength == 0) return false;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
        thumbnail->Format = RawThumbnailJPEG;
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.tcolors == 3) {
        thumbnail->Format = RawThumbnailRGB;
    } else {
        return false;
    }
    thumbnail->Width = thumb.twidth;
    thumbnail->Height = thumb.theight;
    thumbnail->Data = reinterpret_cast<const uint8_t*>(thumb.thumb);
    thumbnail->Length = thumb.tlength;
    return true;
}

bool Unpack(void* decoder, const TRawModuleOptions* options) {
    TRawDecoder& raw = Decoder(decoder);
    libraw_output_params_t& params = raw.imgdata.params;
    params.gamm[0] = options->Gamma;
    params.gamm[1] = 0;
    params.bright = options->Brightness;
    params.four_color_rgb = options->FourColorRGB;
    params.use_auto_wb = options->AutoWhiteBalance;
    params.use_camera_wb = options->CameraWhiteBalance;
    params.half_size = options->HalfSize;
    params.user_qual = 0;   // bilinear demosaicing
    params.output_bps = options->OutputBits;
    params.auto_bright_thr = options->AutoBrightThreshold;
    if (raw.unpack() != LIBRAW_SUCCESS) return false;
    // The multipliers are scaled only after a successful unpack and before Process, so
    // dcraw_process uses the scaled values. Index 0 is red and index 2 is blue.
    raw.imgdata.color.pre_mul[0] *= options->RedScale;
    raw.imgdata.color.pre_mul[2] *= options->BlueScale;
    return true;
}

bool Process(void* decoder) { return Decoder(decoder).dcraw_process() == LIBRAW_SUCCESS; }

bool MakeImage(void* decoder, TRawModuleImage* image) {
    *image = TRawModuleImage{};
    int error = 0;
    // Any result that is not a bitmap is freed here and refused. Owner keeps the allocation so
    // that FreeImage can release it.
    libraw_processed_image_t* made = Decoder(decoder).dcraw_make_mem_image(&error);
    if (made == nullptr) return false;
    if (error != LIBRAW_SUCCESS || made->type != LIBRAW_IMAGE_BITMAP) {
        LibRaw::dcraw_clear_mem(made);
        return false;
    }
    *image = TRawModuleImage{made->width, made->height, made->colors, made->bits, made->data, made->data_size, made};
    return true;
}

void FreeImage(TRawModuleImage* image) {
    // An image with no Owner is only reset, so a second call just resets it again.
    if (image->Owner != nullptr) LibRaw::dcraw_clear_mem(static_cast<libraw_processed_image_t*>(image->Owner));
    *image = TRawModuleImage{};
}

// TableSize comes first, and the loader compares it with its own sizeof(TRawModuleTable) before
// using any slot.
constexpr TRawModuleTable Table{sizeof(TRawModuleTable), Open,   Close,     GetInfo, GetThumbnail,
                                Unpack,                   Process, MakeImage, FreeImage};

}  // namespace

// C linkage and default visibility export the name unmangled, so the program finds the function by
// that name. The table has static storage, so the returned pointer stays valid while the module is
// loaded.
extern "C" __attribute__((visibility("default"))) const TRawModuleTable* FlickwrightRawModule() { return &Table; }
