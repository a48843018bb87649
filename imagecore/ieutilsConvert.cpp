// TIEBitmap: conversion between pixel formats, in place and into a second bitmap.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsInternal.h"
#include "imagecore/ieioservices.h"
#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocBW.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocRows.h"

using ieinternal::TAccessScope;

namespace {

// --- samples ---

int32_t Gray8(TRGB c) { return (c.r * IEGrayWeightRed + c.g * IEGrayWeightGreen + c.b * IEGrayWeightBlue) / 100; }
// The weights sum to 257000, so white gives 255 * 257000 / 1000 = 65535.
int32_t Gray16(TRGB c) { return (c.r * 54484 + c.g * 183241 + c.b * 19275) / 1000; }
// Float luminance in 0..1, where white gives 1.
float GrayF(TRGB c) { return static_cast<float>((c.r * 0.2126 + c.g * 0.7152 + c.b * 0.0722) / 255); }

// trunc(value * scale), held to 0..scale; NaN gives 0. Float samples outside 0..1 would
// otherwise wrap around in the integer formats (a white of 1.004 would turn black).
int32_t FloatToLevel(float value, int32_t scale) {
    // The multiplication is done in double, and the bounds are checked before the cast, which
    // would not be defined for values out of range.
    const double scaled = double(value) * scale;
    if (!(scaled > 0)) return 0;
    if (scaled >= scale) return scale;
    return static_cast<int32_t>(scaled);
}

// memcpy reads samples that may be unaligned without breaking aliasing rules.
float LoadFloat(const uint8_t* p) {
    float value;
    std::memcpy(&value, p, 4);
    return value;
}
void StoreFloat(uint8_t* p, float value) { std::memcpy(p, &value, 4); }
// 16-bit samples are stored low byte first.
uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
TRGB48 Load48(const uint8_t* p) {
    TRGB48 value;
    std::memcpy(&value, p, 6);
    return value;
}
void Store48(uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
    const TRGB48 value{uint16_t(r), uint16_t(g), uint16_t(b)};
    std::memcpy(p, &value, 6);
}
// The braces fill TRGB's fields in declaration order from bytes 0, 1 and 2, the same blue-first
// byte order that Store24 writes.
TRGB Load24(const uint8_t* p) { return TRGB{p[0], p[1], p[2]}; }
void Store24(uint8_t* p, TRGB c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}
// The fourth byte is always 255.
void Store32RGB(uint8_t* p, TRGB c) {
    Store24(p, c);
    p[3] = 255;
}
// Callers pass levels of 0..255, so the narrowing keeps the value.
TRGB GrayRGB(int32_t level) {
    const auto byte = static_cast<uint8_t>(level);
    return TRGB{byte, byte, byte};
}

// --- which pairs convert directly ---

bool IsGrayLike(TIEPixelFormat format) {
    // ie8p counts here because ConvertRow reads its colours through the palette, so it needs no
    // 24-bit step.
    return format == ie1g || format == ie8p || format == ie8g || format == ie16g || format == ie32f;
}

// False when the source must first become ie24RGB.
bool ConvertsDirectly(TIEPixelFormat from, TIEPixelFormat to, uint8_t bwConversion) {
    // Every row conversion in ConvertRow accepts ie24RGB as input.
    if (from == ie24RGB) return true;
    // Only ie24RGB converts directly to CMYK or CIELab. For example, ie8g to ieCMYK first becomes
    // ie24RGB.
    if (to == ieCMYK || to == ieCIELab) return false;
    if (IsGrayLike(from)) return true;
    switch (from) {
    case ieCMYK:
    case ieCIELab: return to == ie24RGB || to == ie32RGB;
    case ieRGB48:
        if (to == ie1g) return bwConversion == 0;   // the threshold works on the 24-bit image
        return to == ie8g || to == ie16g || to == ie24RGB || to == ie32RGB || to == ie32f;
    case ie32RGB: return to == ie24RGB;
    // Every pair not listed goes through ie24RGB, for example ie32RGB to ie8g.
    default: return false;
    }
}

// The ordered-dither level (0..63) of pixel x of a source row.
int32_t DitherLevel(TIEBitmap& source, TIEPixelFormat from, const uint8_t* row, int32_t x) {
    // Gray levels of 0..255 are divided by 4, and 16-bit gray by 1024, so 65535 gives 63.
    switch (from) {
    case ie8p: return Gray8(source.GetPaletteColor(row[x])) / 4;
    case ie8g: return row[x] / 4;
    case ie16g: return Load16(row + 2 * x) / 1024;
    case ie24RGB: return Gray8(Load24(row + 3 * x)) / 4;
    case ie32f: return FloatToLevel(LoadFloat(row + 4 * x), 255) / 4;
    case ieRGB48: {
        const TRGB48 p = Load48(row + 6 * x);
        // Each 16-bit channel is reduced to its high byte before the 8-bit gray weights are
        // applied.
        return ((p.r / 256) * IEGrayWeightRed + (p.g / 256) * IEGrayWeightGreen + (p.b / 256) * IEGrayWeightBlue) / 100 / 4;
    }
    default: return 0;
    }
}

// Converts one row between two formats that convert directly (ie1g results by ordered dither
// only; the threshold runs on the whole bitmap).
void ConvertRow(TIEBitmap& source, TIEPixelFormat from, const uint8_t* in, TIEPixelFormat to, uint8_t* out,
                int32_t width, int32_t y, TIEQuantizer* quantizer) {
    switch (to) {
    case ie1g:
        for (int32_t x = 0; x < width; ++x)
            if (IEOrderedDitherMatrix[x & 7][y & 7] < DitherLevel(source, from, in, x)) SetRowBit(out, x, true);
        return;
    case ie8p:
        for (int32_t x = 0; x < width; ++x) {
            switch (from) {
            // Index 1 is white and index 0 black, matching the palette that CopyAndConvertFormat
            // sets for a 1-bit source.
            case ie1g: out[x] = GetRowBit(in, x) ? 1 : 0; break;
            case ie8g: out[x] = in[x]; break;
            case ie16g: out[x] = uint8_t(Load16(in + 2 * x) / 256); break;
            case ie32f: out[x] = uint8_t(FloatToLevel(LoadFloat(in + 4 * x), 255)); break;
            // Without a quantizer every pixel gets index 0.
            case ie24RGB: out[x] = uint8_t(quantizer ? quantizer->RGBToIndex(Load24(in + 3 * x)) : 0); break;
            default: break;
            }
        }
        return;
    default: break;
    }

    // Every other destination: from the 8-bit colour of the pixel, except where a wider source
    // keeps its precision (16-bit gray, float and 48-bit sources).
    for (int32_t x = 0; x < width; ++x) {
        // These are reset for each pixel so that values from the previous pixel never leak into
        // the wide outputs.
        TRGB color{};
        bool white = false;
        uint32_t gray16 = 0;
        float grayF = 0;
        TRGB48 rgb48{};
        switch (from) {
        case ie1g:
            white = GetRowBit(in, x) != 0;
            color = GrayRGB(white ? 255 : 0);
            break;
        case ie8p: color = source.GetPaletteColor(in[x]); break;
        case ie8g: color = GrayRGB(in[x]); break;
        // The full 16-bit level is kept for the ie16g, ieRGB48 and ie32f outputs, while color
        // holds only its high byte.
        case ie16g: gray16 = Load16(in + 2 * x); color = GrayRGB(int32_t(gray16 / 256)); break;
        case ie24RGB: color = Load24(in + 3 * x); break;
        case ie32f: grayF = LoadFloat(in + 4 * x); color = GrayRGB(FloatToLevel(grayF, 255)); break;
        case ieCMYK: {
            int32_t cmyk;
            // A CMYK pixel is read as one int32 in native byte order.
            std::memcpy(&cmyk, in + 4 * x, 4);
            CMYKToRGB(cmyk, color);
            break;
        }
        case ieRGB48:
            rgb48 = Load48(in + 6 * x);
            // The braces fill the fields in declaration order, the same blue-first order as
            // Load24.
            color = TRGB{uint8_t(rgb48.b >> 8), uint8_t(rgb48.g >> 8), uint8_t(rgb48.r >> 8)};
            break;
        case ieCIELab: {
            TCIELab lab;
            std::memcpy(&lab, in + 3 * x, 3);
            color = IECIELabToRGB(lab);
            break;
        }
        // Only the first three of the four bytes are read.
        case ie32RGB: color = Load24(in + 4 * x); break;
        default: break;
        }

        switch (to) {
        case ie8g:
            if (from == ieRGB48)
                out[x] = uint8_t(((rgb48.r / 256) * IEGrayWeightRed + (rgb48.g / 256) * IEGrayWeightGreen +
                                  (rgb48.b / 256) * IEGrayWeightBlue) / 100);
            else if (IsGrayLike(from))
                out[x] = color.r;   // gray sources: the level itself
            else
                out[x] = uint8_t(Gray8(color));
            break;
        case ie16g: {
            uint32_t value;
            switch (from) {
            case ie1g: value = white ? 65535 : 0; break;
            // Multiplying by 257 maps 255 exactly onto 65535.
            case ie8g: value = in[x] * 257u; break;
            case ie16g: value = gray16; break;
            case ie32f: value = uint32_t(FloatToLevel(grayF, 65535)); break;
            // The weights sum to 1000, so white stays at 65535 and the products fit easily in 32
            // bits.
            case ieRGB48: value = (rgb48.r * 212u + rgb48.g * 713u + rgb48.b * 75u) / 1000; break;
            default: value = uint32_t(Gray16(color)); break;   // colour sources
            }
            Store16(out + 2 * x, value);
            break;
        }
        case ie24RGB: Store24(out + 3 * x, color); break;
        case ie32RGB: Store32RGB(out + 4 * x, color); break;
        case ie32f: {
            float value;
            switch (from) {
            case ie1g: value = white ? 1.0f : 0.0f; break;
            case ie8g: value = in[x] / 255.0f; break;
            case ie16g: value = gray16 / 65535.0f; break;
            case ieRGB48: {
                // The high-byte weighting reaches 1.004 for white; held to 1.
                const double level = (rgb48.r * 0.2126 / 256 + rgb48.g * 0.7152 / 256 + rgb48.b * 0.0722 / 256) / 255;
                value = static_cast<float>(std::min(level, 1.0));
                break;
            }
            default: value = GrayF(color); break;   // colour sources
            }
            StoreFloat(out + 4 * x, value);
            break;
        }
        case ieRGB48:
            switch (from) {
            case ie1g: Store48(out + 6 * x, white ? 65535 : 0, white ? 65535 : 0, white ? 65535 : 0); break;
            case ie16g: Store48(out + 6 * x, gray16, gray16, gray16); break;
            case ie32f: {
                const auto level = uint32_t(FloatToLevel(grayF, 65535));
                Store48(out + 6 * x, level, level, level);
                break;
            }
            // Multiplying by 257 copies each byte into both halves of its 16-bit channel.
            default: Store48(out + 6 * x, color.r * 257u, color.g * 257u, color.b * 257u); break;
            }
            break;
        case ieCMYK: {
            // The colour is packed as R * 65536 + G * 256 + B for RGBToCMYK.
            const int32_t cmyk = RGBToCMYK((int32_t(color.r) << 16) | (int32_t(color.g) << 8) | color.b);
            std::memcpy(out + 4 * x, &cmyk, 4);
            break;
        }
        case ieCIELab: {
            const TCIELab lab = IERGBToCIELab(color);
            std::memcpy(out + 3 * x, &lab, 3);
            break;
        }
        default: break;
        }
    }
}

}  // namespace

void TIEBitmap::SetPixelFormat(TIEPixelFormat pixelFormat) {
    // Asking for the current format does nothing.
    if (pixelFormat != GetPixelFormat()) ConvertPixelFormat(pixelFormat);
}

void TIEBitmap::ConvertPixelFormat(TIEPixelFormat pixelFormat) {
    // For a bitmap that is not a TBitmap, the pixels move to a temporary bitmap, fresh storage is
    // allocated in the new format, and the pixels are converted back. With an ieNull source the
    // new storage keeps whatever Allocate gave it.
    if (location_ != ieTBitmap) {
        TIEBitmap old;
        TransferTo(old);
        Allocate(old.width_, old.height_, pixelFormat);
        if (old.pixelFormat_ != ieNull) CopyAndConvertFormat(old);
        return;
    }

    // A framework bitmap holds 1, 8, 24 and 32 bits; only some pairs change its pixels.
    UpdateFromTBitmap();
    TBitmap* bitmap = frameworkBitmap_;
    // With no TBitmap attached, only the format fields change.
    if (!bitmap) {
        pixelFormat_ = pixelFormat;
        SetFormatFields();
        return;
    }
    TProgressRec progress;
    if (bitmap->Width() > 0 && bitmap->Height() > 0) {
        const TPixelFormat current = bitmap->PixelFormat();
        if (current == TPixelFormat::pf1bit && pixelFormat == ie24RGB) {
            // The conversion reads from a copy while it rewrites the bitmap itself.
            TBitmap copy;
            copy.Assign(*bitmap);
            Convert1BitTBitmapTo24Bit(copy, *bitmap, progress);
        } else if (current == TPixelFormat::pf24bit && pixelFormat == ie1g) {
            TIEBitmap wrapper;
            wrapper.EncapsulateTBitmap(bitmap, false);
            // bwConversion_ 0 dithers and 1 thresholds. Any other value leaves the pixels as they
            // are.
            if (bwConversion_ == 0)
                ConvertToBWOrdered(wrapper, progress);
            else if (bwConversion_ == 1)
                ConvertToBWThreshold(wrapper, -1, progress);
        } else if (current == TPixelFormat::pf24bit && pixelFormat == ie8g) {
            // The conversion is done on a copy through SetPixelFormat, and the result is assigned
            // back.
            TIEBitmap gray;
            gray.AssignImage(*this);
            gray.SetPixelFormat(ie8g);
            AssignImage(gray);
        }
    } else if (pixelFormat == ie1g) {
        // An empty TBitmap only has its format set, and only for 1-bit and 24-bit requests.
        bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    } else if (pixelFormat == ie24RGB) {
        bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    }
    // The fields follow the request; the getters re-read the TBitmap, so a pair left alone
    // reports the TBitmap's own format again.
    pixelFormat_ = pixelFormat;
    SetFormatFields();
    width_ = bitmap->Width();
    height_ = bitmap->Height();
    // Row length is 32-bit aligned from bitCount_ as set by SetFormatFields. The row table is
    // rebuilt after it, so it uses the new sizes.
    rowLen_ = width_ > 0 && height_ > 0 ? static_cast<int32_t>(IERowLen(width_, bitCount_, 32)) : 0;
    BuildRowTable();
}

void TIEBitmap::CopyAndConvertFormat(TIEBitmap& source) {
    // These early returns also skip the alpha transfer at the end.
    if (&source == this || location_ == ieTBitmap) return;
    if (source.GetWidth() != GetWidth() || source.GetHeight() != GetHeight()) return;

    TIEPixelFormat from = source.GetPixelFormat();
    const TIEPixelFormat to = GetPixelFormat();
    if (from != ieNull && to != ieNull) {
        // A TBitmap source may keep its format through ConvertPixelFormat (32 or 8 bits to 24);
        // then a 24-bit copy in memory stands in for it.
        std::unique_ptr<TIEBitmap> copy24;
        TIEBitmap* input = &source;
        if (!ConvertsDirectly(from, to, bwConversion_)) {
            // The caller's source is converted in place, so it is left in 24-bit format whenever
            // that conversion succeeds.
            source.ConvertPixelFormat(ie24RGB);
            // A TBitmap source can refuse the conversion. A converted copy in memory is then used
            // instead, and the source keeps its format.
            if (source.GetPixelFormat() != ie24RGB) {
                copy24 = std::make_unique<TIEBitmap>();
                copy24->AssignImage(source);
                copy24->ConvertPixelFormat(ie24RGB);
                input = copy24.get();
            }
            // The format is re-read, so the row conversion sees the 24-bit input.
            from = input->GetPixelFormat();
        }
        const int32_t width = width_;
        const int32_t height = height_;
        const auto rowBytes = static_cast<size_t>(rowLen_);
        if (from == to) {
            // Not a conversion: the pixels and palette are copied as they are.
            ieinternal::CopyRows(*input, *this);
            // Only as many palette entries as both bitmaps hold are copied.
            const int32_t entries = std::min(input->paletteLength_, paletteLength_);
            for (int32_t i = 0; i < entries; ++i) palette_[size_t(i)] = input->palette_[size_t(i)];
        } else if (to == ie1g && bwConversion_ == 1) {
            TProgressRec progress;
            ConvertToBW(*input, *this, -1, progress);
        } else if (to == ie1g && bwConversion_ != 0) {
            // Neither dither nor threshold: the result stays black rather than undefined.
            TAccessScope scope(*this, iedWrite);
            for (int32_t y = 0; y < height; ++y)
                if (uint8_t* row = GetScanline(y)) std::memset(row, 0, rowBytes);
            ReleaseViews();
        } else {
            std::unique_ptr<TIEQuantizer> quantizer;
            if (to == ie8p) {
                // Unused entries stay black. For a 1-bit source, index 0 stays black and index 1
                // becomes white.
                for (int32_t i = 0; i < paletteLength_; ++i) palette_[size_t(i)] = TRGB{};
                if (from == ie1g) {
                    palette_[1] = TRGB{255, 255, 255};
                } else if (from == ie24RGB) {
                    // Indices are bytes: the quantizer is asked for 256 colours at most.
                    std::vector<TRGB> colors(256);
                    // The quantizer is built from the 24-bit input and fills colors with the
                    // palette that RGBToIndex later indexes.
                    quantizer = std::make_unique<TIEQuantizer>(*input, std::clamp(paletteColors_, 1, 256), colors);
                    for (int32_t i = 0; i < 256 && i < paletteLength_; ++i) palette_[size_t(i)] = colors[size_t(i)];
                } else {
                    // Index i gets gray level i, matching the levels that ConvertRow writes for
                    // gray sources.
                    for (int32_t i = 0; i < 256 && i < paletteLength_; ++i) palette_[size_t(i)] = GrayRGB(i);
                }
            }
            TAccessScope sourceScope(*input, iedRead);
            TAccessScope destScope(*this, iedWrite);
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* in = input->GetScanline(y);
                uint8_t* out = GetScanline(y);
                if (!in || !out) continue;
                // The row is zeroed first so that the 1-bit dither only has to set bits and the
                // padding bytes end up 0.
                std::memset(out, 0, rowBytes);
                ConvertRow(*input, from, in, to, out, width, y, quantizer.get());
            }
            ReleaseViews();
            input->ReleaseViews();
        }
    }
    // The alpha bitmap is transferred from the source with std::move, not copied.
    alphaBitmap_ = std::move(source.alphaBitmap_);
    SyncTBitmapPalette();
}
