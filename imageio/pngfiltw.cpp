// The PNG writer over libpng. As in the reader, the libpng calls that may fail run inside
// RunProtected, whose setjmp catches libpng's error jump; the steps hold no C++ objects, and the
// buffers, the converted bitmap and the quantizer belong to WritePNGStream's own frame.

#include "imageio/pngfiltw.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "imagecore/neurquant.h"
#include "imageio/iecodecbytes.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocRows.h"

namespace {

// The message of every EInvalidGraphic thrown here, whether libpng could not create its structures
// or reported an error while writing the header, the rows or the end.
const char* const kCreateError = "Error on creating PNG";

// How one PNG row is made from the source row.
enum class TRowMode {
    Straight,       // the source row itself (1-bit gray, RGB, 8-bit gray from ie8g, ie8p indexes)
    RGBA,           // blue, green, red and the mask value
    PaletteIndex,   // indexes of the quantizer's palette
    PaletteAlpha,   // quantizer index + 1 where opaque, else 0
    Gray8,          // gray levels found by the quantizer
    Gray16,         // 16-bit big-endian gray samples
};

// What the libpng callbacks and the protected steps share. Plain data only.
struct TWriteContext {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TStream* stream = nullptr;
    bool* abortFlag = nullptr;
    // Set by the first short or failed write; later writes are dropped, and the abort flag it
    // raises stops the row loop at its next row.
    bool writeFailed = false;

    // Header and chunks.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    // In PaletteAlpha mode entry 0 is the background colour, and the quantizer's colours follow
    // from entry 1.
    png_color palette[256]{};
    int paletteCount = 0;
    // The single tRNS entry: alpha 0 for palette entry 0, so only that entry is transparent.
    png_byte transparency[1]{0};
    int transparencyCount = 0;
    png_uint_32 resolutionX = 0;
    png_uint_32 resolutionY = 0;
    int filter = -1;   // -1: libpng's own choice
    // zlib level, clamped to 0..9 from params.PNGCompression.
    int compression = 5;
    bool hasBackground = false;
    png_color_16 background{};
    png_textp texts = nullptr;
    int textCount = 0;
    // What png_set_interlace_handling returns: 1 without interlacing, 7 for Adam7; both the row
    // loop and the progress factor use it.
    int passes = 1;

    // Rows.
    TRowMode mode = TRowMode::Straight;
    TIEBitmap* source = nullptr;
    TIEMask* mask = nullptr;
    TIEQuantizer* quantizer = nullptr;
    int32_t quantizedCount = 0;     // entries of the quantizer's palette in use
    const TRGB* quantized = nullptr;
    const int32_t* indexMap = nullptr;   // per ie8p index: the PNG index (or gray level)
    // Width × 4 bytes for RGBA, width × bytes per sample otherwise; Straight rows never touch it.
    uint8_t* rowBuffer = nullptr;
    TProgressRec* progress = nullptr;
};

// A failed write does not call png_error, so libpng carries on; the abort flag makes StepWriteRows
// return at the next row, and WritePNGStream then skips the end chunk. Stream exceptions are
// caught here so none unwinds through libpng's frames.
void PNGWriteToStream(png_structp png, png_bytep data, size_t length) {
    auto* ctx = static_cast<TWriteContext*>(png_get_io_ptr(png));
    if (ctx->writeFailed) return;
    int64_t written = -1;
    try {
        written = ctx->stream->Write(data, int64_t(length));
    } catch (const std::exception&) {
        written = -1;
    }
    if (written != int64_t(length)) {
        ctx->writeFailed = true;
        *ctx->abortFlag = true;
    }
}

// libpng's flush callback; the stream is written only through PNGWriteToStream, so there is
// nothing to flush.
void PNGFlushNothing(png_structp) {}

// Every libpng error jumps back to the setjmp in RunProtected, which then returns false; the
// message is dropped.
[[noreturn]] void PNGRaiseError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PNGIgnoreWarning(png_structp, png_const_charp) {}

using TStep = void (*)(TWriteContext&);

// Runs step; false when libpng reported an error during it.
bool RunProtected(TWriteContext& ctx, TStep step) {
    // setjmp returns 0 when first called and nonzero when PNGRaiseError jumps back here.
    if (setjmp(png_jmpbuf(ctx.png))) return false;
    step(ctx);
    return true;
}

// The mask value at (x, y); pixels outside the mask count as opaque.
uint8_t MaskValue(TIEMask& mask, const uint8_t* maskRow, int32_t x, int32_t y) {
    // A mask smaller than the image leaves the rest opaque: with a mask 100 wide and an image 120
    // wide, columns 100..119 give 255.
    if (!maskRow || x >= mask.Width() || y >= mask.Height()) return 255;
    // An 8-bit mask value is the alpha itself; a 1-bit mask gives 255 for a set bit and 0
    // otherwise.
    if (mask.BitsPerPixel() == 8) return maskRow[x];
    return GetRowBit(maskRow, x) ? 255 : 0;
}

// True when a mask holds no value below 255 over the image.
bool MaskIsOpaque(TIEMask& mask, int32_t width, int32_t height) {
    // A mask flagged Full counts as opaque without a scan; otherwise the scan stops at the first
    // value below 255.
    if (mask.Full()) return true;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = y < mask.Height() ? mask.GetScanline(y) : nullptr;
        for (int32_t x = 0; x < width; ++x)
            if (MaskValue(mask, row, x, y) != 255) return false;
    }
    return true;
}

// The colour of pixel x of a source row (ie8p, ie8g, ie16g or ie24RGB).
TRGB SourceColor(TIEBitmap& source, const uint8_t* row, int32_t x) {
    switch (source.GetPixelFormat()) {
        case ie8p: return source.GetPaletteColor(row[x]);
        case ie8g: return TRGB{row[x], row[x], row[x]};
        case ie16g: {
            // The high byte sits at the odd offset: sample 0x1234 is stored as 34 12 and gives
            // gray 0x12.
            const uint8_t high = row[2 * x + 1];   // little-endian samples
            return TRGB{high, high, high};
        }
        default: return reinterpret_cast<const TRGB*>(row)[x];
    }
}

// The quantizer's index for a colour, kept inside the palette: a colour the quantizer cannot
// place takes the nearest palette entry.
int32_t PaletteIndexFor(TWriteContext& ctx, TRGB color) {
    // An index outside 0..quantizedCount-1 falls back to the smallest squared RGB distance; with
    // strict < the first of equal entries wins, and with no entries the result is 0.
    const int32_t index = ctx.quantizer->RGBToIndex(color);
    if (index >= 0 && index < ctx.quantizedCount) return index;
    int32_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int32_t i = 0; i < ctx.quantizedCount; ++i) {
        const TRGB& entry = ctx.quantized[i];
        const int64_t dr = int64_t(entry.r) - color.r;
        const int64_t dg = int64_t(entry.g) - color.g;
        const int64_t db = int64_t(entry.b) - color.b;
        const int64_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// The gray level (0..255) of a source pixel for a gray PNG.
int32_t GrayLevelFor(TWriteContext& ctx, const uint8_t* row, int32_t x) {
    switch (ctx.source->GetPixelFormat()) {
        case ie8g: return row[x];
        case ie16g: return row[2 * x + 1];
        case ie8p: return ctx.indexMap[row[x]];
        // For an ie24RGB source the quantizer's index is written as the gray level.
        default: return std::clamp(ctx.quantizer->RGBToIndex(reinterpret_cast<const TRGB*>(row)[x]), 0, 255);
    }
}

// The bytes of PNG row y.
uint8_t* BuildRow(TWriteContext& ctx, int32_t y) {
    // In Straight mode libpng reads the bitmap's own scanline; every other mode fills rowBuffer,
    // which the next row overwrites.
    uint8_t* row = ctx.source->GetScanline(y);
    const auto width = int32_t(ctx.width);
    uint8_t* out = ctx.rowBuffer;
    switch (ctx.mode) {
        case TRowMode::Straight:
            return row;
        case TRowMode::RGBA: {
            const uint8_t* maskRow = y < ctx.mask->Height() ? ctx.mask->GetScanline(y) : nullptr;
            // RGBA mode reads three bytes per source pixel, so it needs an ie24RGB source.
            for (int32_t x = 0; x < width; ++x, row += 3, out += 4) {
                out[0] = row[0];
                out[1] = row[1];
                out[2] = row[2];
                out[3] = MaskValue(*ctx.mask, maskRow, x, y);
            }
            break;
        }
        case TRowMode::PaletteIndex:
            for (int32_t x = 0; x < width; ++x)
                out[x] = uint8_t(PaletteIndexFor(ctx, reinterpret_cast<const TRGB*>(row)[x]));
            break;
        case TRowMode::PaletteAlpha: {
            const uint8_t* maskRow = y < ctx.mask->Height() ? ctx.mask->GetScanline(y) : nullptr;
            const bool indexed = ctx.source->GetPixelFormat() == ie8p;
            for (int32_t x = 0; x < width; ++x) {
                // Any mask value below 255 makes the pixel fully transparent (index 0), so partial
                // alpha is lost; opaque pixels shift up by one past the reserved entry, so
                // quantizer index 5 is written as 6.
                if (MaskValue(*ctx.mask, maskRow, x, y) != 255)
                    out[x] = 0;
                else
                    out[x] = uint8_t(1 + (indexed ? ctx.indexMap[row[x]]
                                                  : PaletteIndexFor(ctx, SourceColor(*ctx.source, row, x))));
            }
            break;
        }
        case TRowMode::Gray8:
            for (int32_t x = 0; x < width; ++x) out[x] = uint8_t(GrayLevelFor(ctx, row, x));
            break;
        case TRowMode::Gray16:
            for (int32_t x = 0; x < width; ++x, out += 2) {
                // A 16-bit source keeps its whole sample; 8-bit levels are spread to 0..65535.
                const int32_t sample = ctx.source->GetPixelFormat() == ie16g ? row[2 * x] | (row[2 * x + 1] << 8)
                                                                             : GrayLevelFor(ctx, row, x) * 257;
                // High byte first: 0x1234 becomes 12 34, and the 8-bit level 200 gives 200 × 257 =
                // 51400 = 0xC8C8.
                out[0] = uint8_t(sample >> 8);
                out[1] = uint8_t(sample & 0xFF);
            }
            break;
    }
    return ctx.rowBuffer;
}

void StepWriteHeader(TWriteContext& ctx) {
    png_structp png = ctx.png;
    png_infop info = ctx.info;
    png_set_IHDR(png, info, ctx.width, ctx.height, ctx.bitDepth, ctx.colorType,
                 ctx.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (ctx.paletteCount > 0) png_set_PLTE(png, info, ctx.palette, ctx.paletteCount);
    // One tRNS entry: palette index 0 gets alpha 0.
    if (ctx.transparencyCount > 0) png_set_tRNS(png, info, ctx.transparency, ctx.transparencyCount, nullptr);
    // The pHYs chunk is always written, with 0 when the dpi given is not positive.
    png_set_pHYs(png, info, ctx.resolutionX, ctx.resolutionY, PNG_RESOLUTION_METER);
    if (ctx.filter >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, ctx.filter);
    if (ctx.hasBackground) png_set_bKGD(png, info, &ctx.background);
    png_set_compression_level(png, ctx.compression);
    // The bitmap stores blue, green, red, so libpng swaps them into PNG's red, green, blue order.
    if (ctx.colorType == PNG_COLOR_TYPE_RGB || ctx.colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
    if (ctx.textCount > 0) png_set_text(png, info, ctx.texts, ctx.textCount);
    // Writes the signature and every chunk before the image data; the PLTE, tRNS, bKGD and text
    // data set above must already be in info at this point.
    png_write_info(png, info);
    ctx.passes = png_set_interlace_handling(png);
}

void StepWriteRows(TWriteContext& ctx) {
    TProgressRec& progress = *ctx.progress;
    for (int pass = 0; pass < ctx.passes; ++pass) {
        // Each pass hands libpng every row and libpng keeps the pixels that belong to the pass, so
        // BuildRow, and any quantizing in it, runs passes times per row.
        for (int32_t y = 0; y < int32_t(ctx.height); ++y) {
            if (*ctx.abortFlag) return;
            png_write_row(ctx.png, BuildRow(ctx, y));
            ++progress.Counter;
            if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(progress.Counter * progress.Factor));
        }
    }
}

// With no info, only the end chunk follows the image data; the text chunks went out with the
// header.
void StepWriteEnd(TWriteContext& ctx) { png_write_end(ctx.png, nullptr); }

// Destroys the libpng structures when the write ends, however it ends.
class TWriteStructGuard {
public:
    explicit TWriteStructGuard(TWriteContext& ctx) : ctx_(ctx) {}
    ~TWriteStructGuard() {
        if (ctx_.png) png_destroy_write_struct(&ctx_.png, ctx_.info ? &ctx_.info : nullptr);
    }
    TWriteStructGuard(const TWriteStructGuard&) = delete;
    TWriteStructGuard& operator=(const TWriteStructGuard&) = delete;

private:
    TWriteContext& ctx_;
};

// Sets a bitmap's access for the duration of the write and releases its views afterwards.
class TAccessGuard {
public:
    // The bitmap's previous access mode is saved so the destructor can restore it after releasing
    // the views.
    TAccessGuard(TIEBitmap& bitmap, TIEDataAccess access) : bitmap_(bitmap), saved_(bitmap.Access()) {
        bitmap.SetAccess(access);
    }
    ~TAccessGuard() {
        bitmap_.ReleaseViews();
        bitmap_.SetAccess(saved_);
    }
    TAccessGuard(const TAccessGuard&) = delete;
    TAccessGuard& operator=(const TAccessGuard&) = delete;

private:
    TIEBitmap& bitmap_;
    TIEDataAccess saved_;
};

// A copy of bitmap in another pixel format.
std::unique_ptr<TIEBitmap> ConvertedCopy(TIEBitmap& bitmap, TIEPixelFormat format) {
    // The caller's bitmap is left as it was; only the copy changes format.
    auto copy = std::make_unique<TIEBitmap>();
    copy->AssignImage(bitmap);
    copy->ConvertPixelFormat(format);
    return copy;
}

png_uint_32 PixelsPerMetre(int32_t dpi) {
    // Zero or a negative dpi is written as 0 pixels per metre.
    return dpi <= 0 ? 0 : png_uint_32(iecodec::PixelsPerMetreOfDpi(dpi));
}

}  // namespace

void WritePNGStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    TIEMask* alphaMask) {
    bool ownAbortFlag = false;
    TWriteContext ctx;
    ctx.stream = &stream;
    // Without a caller's abort flag a local one is used, so the steps can always dereference
    // abortFlag.
    ctx.abortFlag = progress.Aborting ? progress.Aborting : &ownAbortFlag;
    ctx.progress = &progress;

    ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PNGRaiseError, PNGIgnoreWarning);
    // Unlike the reader, which sets the abort flag, a failure to create the libpng structures
    // throws.
    if (!ctx.png) throw EInvalidGraphic(kCreateError);
    TWriteStructGuard guard(ctx);
    ctx.info = png_create_info_struct(ctx.png);
    if (!ctx.info) throw EInvalidGraphic(kCreateError);
    png_set_write_fn(ctx.png, &ctx, PNGWriteToStream, PNGFlushNothing);

    // One sample per pixel means gray or palette output; any depth other than 1, 8 or 16 becomes 8
    // (4 becomes 8), and params is changed too.
    const bool grayOrPalette = params.SamplesPerPixel == 1;
    if (grayOrPalette && params.BitsPerSample != 1 && params.BitsPerSample != 8 && params.BitsPerSample != 16)
        params.BitsPerSample = 8;
    const bool bilevel = grayOrPalette && params.BitsPerSample == 1;

    // The bitmap actually written: 1 bit for a bilevel PNG, else a format the rows are made from.
    std::unique_ptr<TIEBitmap> converted;
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if (bilevel) {
        if (format != ie1g) {
            TRGB darker, lighter;
            // Other formats try the two-colour conversion first and fall back to a plain
            // conversion to ie1g.
            converted = MakeBilevelIfTwoColors(bitmap, darker, lighter);
            if (!converted) converted = ConvertedCopy(bitmap, ie1g);
        }
    } else if (grayOrPalette) {
        // These four formats are read directly; any other is written from an ie24RGB copy.
        if (format != ie8p && format != ie8g && format != ie16g && format != ie24RGB)
            converted = ConvertedCopy(bitmap, ie24RGB);
    } else if (format != ie24RGB) {
        converted = ConvertedCopy(bitmap, ie24RGB);
    }
    // The copy, if any, lives until WritePNGStream returns, so ctx.source stays valid through
    // every step.
    TIEBitmap& source = converted ? *converted : bitmap;
    ctx.source = &source;
    ctx.width = png_uint_32(std::max(source.GetWidth(), 0));
    ctx.height = png_uint_32(std::max(source.GetHeight(), 0));
    // Declared after converted, so it is destroyed first: the views are released before the copy
    // is freed.
    TAccessGuard sourceAccess(source, iedRead);

    // Alpha is written only for non-bilevel output from a mask that has some value below 255 over
    // the image.
    const bool alpha = !bilevel && alphaMask &&
                       !MaskIsOpaque(*alphaMask, source.GetWidth(), source.GetHeight());
    ctx.mask = alphaMask;

    // Colour type, depth, palette and the row mode.
    std::array<TRGB, 256> quantized{};
    std::unique_ptr<TIEQuantizer> quantizer;
    std::array<int32_t, 256> indexMap{};
    const TRGB background = params.PNGBackground;
    if (bilevel) {
        ctx.colorType = PNG_COLOR_TYPE_GRAY;
        ctx.bitDepth = 1;
        ctx.mode = TRowMode::Straight;
    } else if (grayOrPalette) {
        // With alpha, 2^bits colours capped at 255 keep palette index 0 free: 8 bits and 16 bits
        // both give 255; without alpha all 256 are used.
        const int32_t colorCount = alpha ? std::min(1 << params.BitsPerSample, 255) : 256;
        quantizer = std::make_unique<TIEQuantizer>(source, colorCount, std::span<TRGB>(quantized));
        ctx.quantizer = quantizer.get();
        ctx.quantized = quantized.data();
        ctx.quantizedCount = std::min<int32_t>(colorCount, int32_t(quantized.size()));
        // Gray output needs no alpha and a quantizer that reports gray colours.
        const bool gray = !alpha && quantizer->IsGray();
        if (source.GetPixelFormat() == ie8p) {
            // Each of the 256 ie8p palette colours is mapped once, to a gray level or a palette
            // index, so BuildRow only looks indexes up.
            for (int32_t i = 0; i < 256; ++i) {
                const TRGB color = source.GetPaletteColor(i);
                indexMap[size_t(i)] =
                    gray ? std::clamp(quantizer->RGBToIndex(color), 0, 255) : PaletteIndexFor(ctx, color);
            }
            ctx.indexMap = indexMap.data();
        }
        if (alpha) {
            ctx.colorType = PNG_COLOR_TYPE_PALETTE;
            ctx.bitDepth = 8;
            ctx.palette[0] = png_color{background.r, background.g, background.b};
            for (int32_t i = 0; i < ctx.quantizedCount; ++i)
                ctx.palette[i + 1] = png_color{quantized[size_t(i)].r, quantized[size_t(i)].g, quantized[size_t(i)].b};
            // 255 quantized colours plus the background entry give the full 256.
            ctx.paletteCount = std::min(ctx.quantizedCount + 1, 256);
            ctx.transparencyCount = 1;
            ctx.mode = TRowMode::PaletteAlpha;
        } else if (gray) {
            ctx.colorType = PNG_COLOR_TYPE_GRAY;
            ctx.bitDepth = params.BitsPerSample;
            if (ctx.bitDepth == 16) ctx.mode = TRowMode::Gray16;
            else ctx.mode = source.GetPixelFormat() == ie8g ? TRowMode::Straight : TRowMode::Gray8;
        } else {
            ctx.colorType = PNG_COLOR_TYPE_PALETTE;
            ctx.bitDepth = params.BitsPerSample;
            for (int32_t i = 0; i < 256; ++i)
                ctx.palette[i] = png_color{quantized[size_t(i)].r, quantized[size_t(i)].g, quantized[size_t(i)].b};
            ctx.paletteCount = 256;
            ctx.mode = source.GetPixelFormat() == ie8p ? TRowMode::Straight : TRowMode::PaletteIndex;
            // The image's own palette replaces the quantized one, so the ie8p indexes need no
            // mapping.
            if (ctx.mode == TRowMode::Straight) {
                // The PNG palette is the image's own: the indexes stay as they are.
                for (int32_t i = 0; i < 256; ++i) {
                    const TRGB color = source.GetPaletteColor(i);
                    ctx.palette[i] = png_color{color.r, color.g, color.b};
                }
            }
        }
        if (ctx.colorType == PNG_COLOR_TYPE_PALETTE) {
            ctx.hasBackground = true;
            // The nearest palette entry to the requested background, shifted by one past the
            // transparent entry when alpha is written.
            ctx.background.index = png_byte(PaletteIndexFor(ctx, background) + (alpha ? 1 : 0));
        }
    } else {
        // Colour output is always 8 bits per sample, with a fourth sample when alpha is written.
        ctx.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        ctx.bitDepth = 8;
        ctx.mode = alpha ? TRowMode::RGBA : TRowMode::Straight;
        ctx.hasBackground = true;
        ctx.background.red = background.r;
        ctx.background.green = background.g;
        ctx.background.blue = background.b;
    }

    ctx.interlaced = params.PNGInterlaced;
    ctx.resolutionX = PixelsPerMetre(params.DpiX);
    ctx.resolutionY = PixelsPerMetre(params.DpiY);
    switch (params.PNGFilter) {
        case 0: ctx.filter = PNG_FILTER_NONE; break;
        case 1: ctx.filter = PNG_FILTER_SUB; break;
        case 2: ctx.filter = PNG_FILTER_PAETH; break;
        // Any other PNGFilter value leaves the filter choice to libpng.
        default: ctx.filter = -1; break;
    }
    ctx.compression = std::clamp(params.PNGCompression, 0, 9);

    // Text chunks: one per key and value of the same index.
    const int textCount = std::min(params.PNGTextKeys->Count(), params.PNGTextValues->Count());
    std::vector<std::string> textKeys, textValues;
    std::vector<png_text> texts(size_t(std::max(textCount, 0)));
    for (int i = 0; i < textCount; ++i) {
        textKeys.push_back(params.PNGTextKeys->Strings(i));
        textValues.push_back(params.PNGTextValues->Strings(i));
    }
    // Pointers are taken only after every string has been pushed, since a growing vector moves
    // short strings and would leave earlier pointers dangling; the vectors outlive png_write_info.
    for (int i = 0; i < textCount; ++i) {
        texts[size_t(i)].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[size_t(i)].key = textKeys[size_t(i)].data();
        texts[size_t(i)].text = textValues[size_t(i)].data();
        texts[size_t(i)].text_length = textValues[size_t(i)].size();
    }
    ctx.texts = texts.data();
    ctx.textCount = textCount;

    if (!RunProtected(ctx, StepWriteHeader)) throw EInvalidGraphic(kCreateError);

    // Two bytes per sample at 16 bits, otherwise one; a 1-bit row needs less than this and never
    // uses the buffer.
    const size_t sampleBytes = size_t(std::max(1, ctx.bitDepth / 8));
    // Width 100 gives 400 bytes in RGBA mode and 200 for Gray16.
    std::vector<uint8_t> rowBuffer(size_t(ctx.width) * (ctx.mode == TRowMode::RGBA ? 4 : sampleBytes));
    ctx.rowBuffer = rowBuffer.data();

    progress.Counter = 0;
    // The counter reaches 100% after height × passes rows: height 50 interlaced gives 350 rows and
    // a factor of 100/350; an empty image gives factor 0 instead of a division by zero.
    progress.Factor = ctx.height > 0 ? 100.0 / (double(ctx.height) * ctx.passes) : 0;
    if (!RunProtected(ctx, StepWriteRows)) throw EInvalidGraphic(kCreateError);
    // An abort, whether the caller's or a failed write, returns without the end chunk and without
    // throwing.
    if (*ctx.abortFlag) return;
    if (!RunProtected(ctx, StepWriteEnd)) throw EInvalidGraphic(kCreateError);
}
