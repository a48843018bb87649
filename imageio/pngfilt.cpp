// The PNG reader over libpng. Every libpng call that may fail runs inside RunProtected, whose
// setjmp catches libpng's error jump; the steps it runs hold no C++ objects, and the buffers and
// the libpng structures belong to ReadPNGStream's own frame, so a jump skips no destructor.

#include "imageio/pngfilt.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imageio/iecodecbytes.h"
#include "imageproc/vuridarprocRows.h"

namespace {

// How decoded rows reach the bitmap.
enum class TRowMode {
    Straight,       // read into the bitmap row itself
    RGBA,           // blue, green, red and alpha: the colour into the row, alpha into the channel
    PaletteBits,    // 1-bit palette indexes expanded to the two palette colours
};

// What the libpng callbacks and the protected steps share. Plain data only.
struct TReadContext {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TStream* stream = nullptr;
    bool* abortFlag = nullptr;
    bool streamEnded = false;   // the read callback got fewer bytes than asked
    bool readingEnd = false;    // the chunks after the image data are being read

    // Transform choice (step 2).
    int colorType = 0;
    int bitDepth = 0;
    bool native = false;
    bool keyed = false;   // a tRNS chunk gives the transparency (expanded into an alpha channel)
    int passes = 1;

    // Row reading (step 3).
    TIEBitmap* bitmap = nullptr;
    TIEBitmap* alpha = nullptr;
    TProgressRec* progress = nullptr;
    TRowMode mode = TRowMode::Straight;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* buffer = nullptr;    // one RGBA or packed row
    TRGB bitColors[2]{};          // palette entries 0 and 1 of a 1-bit palette image
    size_t allocationLimit = 0;   // the largest block libpng may allocate for this stream
};

void PNGReadFromStream(png_structp png, png_bytep data, size_t length) {
    auto* ctx = static_cast<TReadContext*>(png_get_io_ptr(png));
    int64_t got = -1;
    try {
        got = ctx->stream->Read(data, int64_t(length));
    } catch (const std::exception&) {
        got = -1;
    }
    // Outside the handler: png_error jumps away.
    if (got != int64_t(length)) {
        ctx->streamEnded = true;
        png_error(png, "Read error");
    }
}

// A stream that ends after the last row (only the end chunk missing) is not an error.
[[noreturn]] void PNGErrorExit(png_structp png, png_const_charp) {
    auto* ctx = static_cast<TReadContext*>(png_get_error_ptr(png));
    if (!(ctx->streamEnded && ctx->readingEnd)) *ctx->abortFlag = true;
    png_longjmp(png, 1);
}

void PNGIgnoreWarning(png_structp, png_const_charp) {}

// libpng allocates a chunk's buffer from the length the chunk declares, before reading it. No
// chunk is longer than the stream it comes from; rows (a million pixels of 8 bytes at most) and
// inflated text and profiles (8 MB at most) fit below 16 MB. A larger request is refused, which
// makes libpng skip or fail the chunk without having allocated it.
png_voidp PNGAllocate(png_structp png, png_alloc_size_t size) {
    const auto* ctx = static_cast<const TReadContext*>(png_get_mem_ptr(png));
    if (ctx && size > ctx->allocationLimit) return nullptr;
    return std::malloc(size);
}

void PNGFree(png_structp, png_voidp block) { std::free(block); }

using TStep = void (*)(TReadContext&);

// Runs step; false when libpng reported an error during it.
bool RunProtected(TReadContext& ctx, TStep step) {
    if (setjmp(png_jmpbuf(ctx.png))) return false;
    step(ctx);
    return true;
}

void StepReadInfo(TReadContext& ctx) { png_read_info(ctx.png, ctx.info); }

// Transforms that turn the file's rows into the bitmap's, then the interlace handling.
void StepSetTransforms(TReadContext& ctx) {
    png_structp png = ctx.png;
    const int type = ctx.colorType;
    const int depth = ctx.bitDepth;
    if (ctx.native) {
        if (depth == 16) png_set_swap(png);   // the file is big-endian
    } else {
        // A transparent colour (grey or RGB) or palette alphas in a tRNS chunk become the alpha
        // channel, at every depth.
        ctx.keyed = png_get_valid(png, ctx.info, PNG_INFO_tRNS) != 0;
        const bool expand = (type == PNG_COLOR_TYPE_PALETTE && depth >= 2) ||
                            (type == PNG_COLOR_TYPE_GRAY && (depth == 2 || depth == 4));
        if (expand) png_set_expand(png);
        if (ctx.keyed) png_set_tRNS_to_alpha(png);
        if (depth == 16) png_set_strip_16(png);
        if (depth == 2 || depth == 4) png_set_packing(png);
        if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && (depth > 1 || ctx.keyed))
            png_set_gray_to_rgb(png);
        if (depth > 1 || ctx.keyed) png_set_bgr(png);
    }
    ctx.passes = png_set_interlace_handling(png);
    png_read_update_info(png, ctx.info);
}

// Interlaced images come in seven passes. libpng writes a pass's pixels into the row it is given
// and leaves the others, so rows that go to the bitmap through the row buffer take only the pass's
// own pixels from it; rows read straight into the bitmap gather the passes there.
void StepReadRows(TReadContext& ctx) {
    TProgressRec& progress = *ctx.progress;
    const bool interlaced = ctx.passes > 1;
    for (int pass = 0; pass < ctx.passes; ++pass) {
        const int32_t firstColumn = interlaced ? int32_t(PNG_PASS_START_COL(pass)) : 0;
        const int32_t columnStep = interlaced ? int32_t(1) << PNG_PASS_COL_SHIFT(pass) : 1;
        for (int32_t y = 0; y < ctx.height; ++y) {
            if (*ctx.abortFlag) return;
            const bool inPass = !interlaced || PNG_ROW_IN_INTERLACE_PASS(y, pass);
            switch (ctx.mode) {
                case TRowMode::RGBA: {
                    png_read_row(ctx.png, ctx.buffer, nullptr);
                    if (!inPass) break;
                    uint8_t* row = ctx.bitmap->GetScanline(y);
                    uint8_t* alphaRow = ctx.alpha->GetScanline(y);
                    for (int32_t x = firstColumn; x < ctx.width; x += columnStep) {
                        const uint8_t* source = ctx.buffer + size_t(x) * 4;
                        row[x * 3] = source[0];
                        row[x * 3 + 1] = source[1];
                        row[x * 3 + 2] = source[2];
                        alphaRow[x] = source[3];
                    }
                    break;
                }
                case TRowMode::PaletteBits: {
                    png_read_row(ctx.png, ctx.buffer, nullptr);
                    if (!inPass) break;
                    auto* row = reinterpret_cast<TRGB*>(ctx.bitmap->GetScanline(y));
                    for (int32_t x = firstColumn; x < ctx.width; x += columnStep)
                        row[x] = ctx.bitColors[GetRowBit(ctx.buffer, x) ? 1 : 0];
                    break;
                }
                case TRowMode::Straight:
                    png_read_row(ctx.png, ctx.bitmap->GetScanline(y), nullptr);
                    break;
            }
            ++progress.Counter;
            if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(progress.Counter * progress.Factor));
        }
    }
}

// The chunks after the image data; text chunks among them join those read before.
void StepReadEnd(TReadContext& ctx) { png_read_end(ctx.png, ctx.info); }

// Destroys the libpng structures when the read ends, however it ends.
class TReadStructGuard {
public:
    explicit TReadStructGuard(TReadContext& ctx) : ctx_(ctx) {}
    ~TReadStructGuard() {
        if (ctx_.png) png_destroy_read_struct(&ctx_.png, ctx_.info ? &ctx_.info : nullptr, nullptr);
    }
    TReadStructGuard(const TReadStructGuard&) = delete;
    TReadStructGuard& operator=(const TReadStructGuard&) = delete;

private:
    TReadContext& ctx_;
};

// A bKGD sample scaled to 8 bits: 16-bit samples keep their high byte, gray samples of 1, 2 or
// 4 bits are spread over 0..255.
uint8_t BackgroundSample(png_uint_16 value, int colorType, int bitDepth) {
    if (bitDepth == 16) return uint8_t(value >> 8);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        const int maximum = (1 << bitDepth) - 1;
        return uint8_t(std::min<int>(value, maximum) * 255 / maximum);
    }
    return uint8_t(value & 0xFF);
}

int32_t DpiFromPixelsPerMetre(png_uint_32 pixelsPerMetre, int32_t fallback) {
    return pixelsPerMetre == 0 ? fallback : iecodec::DpiOfPixelsPerMetre(pixelsPerMetre);
}

// The text chunks read so far, in file order.
void StoreTexts(TReadContext& ctx, TIOParamsVals& params) {
    params.PNGTextKeys->Clear();
    params.PNGTextValues->Clear();
    png_textp texts = nullptr;
    int textCount = 0;
    if (png_get_text(ctx.png, ctx.info, &texts, &textCount) > 0 && texts) {
        for (int i = 0; i < textCount; ++i) {
            params.PNGTextKeys->Add(texts[i].key ? std::string(texts[i].key) : std::string());
            params.PNGTextValues->Add(texts[i].text ? std::string(texts[i].text, texts[i].text_length) : std::string());
        }
    }
}

// Fills the parameter set from the chunks read before the image data.
void StoreParams(TReadContext& ctx, TIOParamsVals& params) {
    png_structp png = ctx.png;
    png_infop info = ctx.info;
    params.Width = int32_t(png_get_image_width(png, info));
    params.Height = int32_t(png_get_image_height(png, info));
    params.BitsPerSample = ctx.bitDepth;
    switch (ctx.colorType) {
        case PNG_COLOR_TYPE_RGB: params.SamplesPerPixel = 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: params.SamplesPerPixel = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: params.SamplesPerPixel = 4; break;
        default: params.SamplesPerPixel = 1; break;
    }

    int32_t dpiX = IEDefaultDpiX;
    int32_t dpiY = IEDefaultDpiY;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        dpiX = DpiFromPixelsPerMetre(resX, IEDefaultDpiX);
        dpiY = DpiFromPixelsPerMetre(resY, IEDefaultDpiY);
    }
    params.SetDpiX(dpiX);
    params.SetDpiY(dpiY);

    params.ColorMap.clear();
    png_colorp palette = nullptr;
    int paletteCount = 0;
    if (ctx.colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &paletteCount) && palette) {
        for (int i = 0; i < paletteCount; ++i)
            params.ColorMap.push_back(IEMakeRGB(palette[i].red, palette[i].green, palette[i].blue));
    }

    StoreTexts(ctx, params);

    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) && background) {
        params.PNGBackground = IEMakeRGB(BackgroundSample(background->red, ctx.colorType, ctx.bitDepth),
                                         BackgroundSample(background->green, ctx.colorType, ctx.bitDepth),
                                         BackgroundSample(background->blue, ctx.colorType, ctx.bitDepth));
    }
    params.PNGInterlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
}

}  // namespace

void ReadPNGStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly) {
    bool ownAbortFlag = false;
    TReadContext ctx;
    ctx.stream = &stream;
    ctx.abortFlag = progress.Aborting ? progress.Aborting : &ownAbortFlag;
    ctx.progress = &progress;

    const int64_t streamBytes = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    ctx.allocationLimit = size_t(std::max<int64_t>(streamBytes + 1024, int64_t{16} << 20));
    ctx.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ctx, PNGErrorExit, PNGIgnoreWarning, &ctx,
                                       PNGAllocate, PNGFree);
    if (!ctx.png) {
        *ctx.abortFlag = true;
        return;
    }
    TReadStructGuard guard(ctx);
    ctx.info = png_create_info_struct(ctx.png);
    if (!ctx.info) {
        *ctx.abortFlag = true;
        return;
    }
    png_set_read_fn(ctx.png, &ctx, PNGReadFromStream);
    // What a file may make libpng allocate, whatever the library was built with: sizes of up to a
    // million pixels a side, ancillary chunks of up to 8 MB (inflated text and profiles
    // included), and at most 1000 of them kept.
    png_set_user_limits(ctx.png, 1000000, 1000000);
    png_set_chunk_malloc_max(ctx.png, 8000000);
    png_set_chunk_cache_max(ctx.png, 1000);
    if (!RunProtected(ctx, StepReadInfo)) return;

    ctx.colorType = png_get_color_type(ctx.png, ctx.info);
    ctx.bitDepth = png_get_bit_depth(ctx.png, ctx.info);
    StoreParams(ctx, params);
    if (headerOnly) return;

    // Deflate packs at most 258 bytes into a code of two bits or more, so the file cannot hold
    // more than about 1032 bytes of rows per byte; an image larger than that is refused before
    // its buffers are allocated.
    const int64_t fileRows = int64_t(png_get_image_height(ctx.png, ctx.info)) *
                             (int64_t(png_get_rowbytes(ctx.png, ctx.info)) + 1);
    if (fileRows > streamBytes * 1032 + 65536) {
        *ctx.abortFlag = true;
        return;
    }

    ctx.native = params.NativePixelFormat && (ctx.bitDepth == 8 || ctx.bitDepth == 16) &&
                 (ctx.colorType == PNG_COLOR_TYPE_GRAY || ctx.colorType == PNG_COLOR_TYPE_PALETTE);
    if (!RunProtected(ctx, StepSetTransforms)) return;

    ctx.width = int32_t(png_get_image_width(ctx.png, ctx.info));
    ctx.height = int32_t(png_get_image_height(ctx.png, ctx.info));
    const int channels = png_get_channels(ctx.png, ctx.info);
    const size_t rowBytes = png_get_rowbytes(ctx.png, ctx.info);

    TIEPixelFormat format = ie24RGB;
    if (ctx.bitDepth == 1 && ctx.colorType == PNG_COLOR_TYPE_GRAY && !ctx.keyed) format = ie1g;
    else if (ctx.native && ctx.colorType == PNG_COLOR_TYPE_PALETTE) format = ie8p;
    else if (ctx.native) format = ctx.bitDepth == 8 ? ie8g : ie16g;
    if (!bitmap.Allocate(ctx.width, ctx.height, format)) {
        *ctx.abortFlag = true;
        return;
    }
    ctx.bitmap = &bitmap;

    if (format == ie8p) {
        png_colorp palette = nullptr;
        int paletteCount = 0;
        png_get_PLTE(ctx.png, ctx.info, &palette, &paletteCount);
        for (int i = 0; i < bitmap.GetPaletteLength(); ++i) {
            const TRGB color =
                palette && i < paletteCount ? IEMakeRGB(palette[i].red, palette[i].green, palette[i].blue) : TRGB{};
            bitmap.SetPaletteColor(i, color);
        }
    }

    std::vector<uint8_t> buffer;
    size_t bufferRowBytes = 0;
    if (channels == 4) {
        ctx.mode = TRowMode::RGBA;
        bufferRowBytes = size_t(ctx.width) * 4;
    } else if (ctx.bitDepth == 1 && ctx.colorType == PNG_COLOR_TYPE_PALETTE && !ctx.keyed) {
        ctx.mode = TRowMode::PaletteBits;
        bufferRowBytes = size_t(ctx.width) / 8 + 1;
        png_colorp palette = nullptr;
        int paletteCount = 0;
        png_get_PLTE(ctx.png, ctx.info, &palette, &paletteCount);
        for (int i = 0; i < 2 && palette && i < paletteCount; ++i)
            ctx.bitColors[i] = IEMakeRGB(palette[i].red, palette[i].green, palette[i].blue);
    } else {
        ctx.mode = TRowMode::Straight;
    }
    if (rowBytes > (ctx.mode == TRowMode::Straight ? size_t(bitmap.GetRowLen()) : bufferRowBytes)) {
        *ctx.abortFlag = true;
        return;
    }
    if (ctx.mode != TRowMode::Straight) {
        buffer.assign(bufferRowBytes, 0);
        ctx.buffer = buffer.data();
    }

    if (ctx.mode == TRowMode::RGBA) {
        ctx.alpha = bitmap.GetAlphaChannel();
        if (!ctx.alpha) {
            *ctx.abortFlag = true;
            return;
        }
        ctx.alpha->SetFull(false);
    } else if (bitmap.HasAlphaChannel()) {
        bitmap.RemoveAlphaChannel(false, 0);
    }

    progress.Counter = 0;
    progress.Factor = 100.0 / (double(ctx.height) * ctx.passes);
    const bool rowsRead = RunProtected(ctx, StepReadRows);
    bitmap.ReleaseViews();
    if (ctx.alpha) ctx.alpha->ReleaseViews();
    if (!rowsRead || *ctx.abortFlag) return;

    ctx.readingEnd = true;
    if (RunProtected(ctx, StepReadEnd)) StoreTexts(ctx, params);
}

bool IsPNGStream(TStream& stream) {
    uint8_t signature[8] = {};
    const int64_t got = stream.Read(signature, 8);
    if (got > 0) stream.Seek(-got, TSeekOrigin::soCurrent);
    return got >= 4 && signature[0] == 137 && signature[1] == 80 && signature[2] == 78 && signature[3] == 71;
}
