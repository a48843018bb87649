// BMP reading and writing. The file is untrusted: every size, offset and count is checked against
// the bytes the stream holds before it is used, indexes past the palette read black, and data
// that ends early is reported through the abort flag.
#include "imageio/bmpfilt.h"
#include "imageio/iecodecbytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imagecore/ieviewservices.h"
#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocRows.h"
#include "rtl/SysUtils.h"

namespace {

using iecodec::U16;
using iecodec::U32;
using iecodec::Put16;
using iecodec::Put32;
using iecodec::Abort;
using iecodec::Aborted;
using iecodec::DpiOfPixelsPerMetre;
using iecodec::PixelsPerMetreOfDpi;

constexpr int32_t FileHeaderSize = 14;
constexpr int32_t CoreHeaderSize = 12;
constexpr int32_t InfoHeaderSize = 40;
constexpr int32_t LargeHeaderSize = 64;



// Reads exactly count bytes; false (and the abort flag) when the stream ends before.
bool ReadExact(TStream& stream, void* buffer, int64_t count, TProgressRec& progress) {
    if (stream.Read(buffer, count) == count) return true;
    Abort(progress);
    return false;
}

// Reports a whole percentage when it differs from the last one reported.
class TRowProgress {
public:
    TRowProgress(TProgressRec& progress, int32_t rows) : progress_(progress) {
        progress_.Factor = rows > 0 ? 100.0 / rows : 0;
    }
    // True while the loop may go on.
    bool Step(int32_t rowsDone) {
        if (progress_.OnProgress) {
            const auto percent = static_cast<int32_t>(std::trunc(rowsDone * progress_.Factor));
            if (percent != last_) progress_.OnProgress(progress_.Sender, percent);
            last_ = percent;
        }
        return !Aborted(progress_);
    }

private:
    TProgressRec& progress_;
    int32_t last_ = -1;
};

// Resolutions convert with halves rounded to the even neighbour.

// A channel of a 16- or 32-bit pixel given by its mask, scaled to 8 bits. Works for masks of any
// width and position (wider than 8 bits keeps the high bits); an empty mask gives 0.
struct TMaskChannel {
    uint32_t mask = 0;
    int32_t shift = 0, width = 0;
    explicit TMaskChannel(uint32_t m) : mask(m) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        width = IEMaskBitWidth(mask >> shift);
    }
    uint8_t Get(uint32_t word) const {
        if (mask == 0) return 0;
        const uint32_t value = (word & mask) >> shift;
        if (width >= 8) return uint8_t(value >> (width - 8));
        // Low bits stay 0, as in the 16-bit decoding of the rest of the library (31 of 5 bits: 248).
        return uint8_t(value << (8 - width));
    }
};

// Run-length data decoded into the bitmap: RLE4 or RLE8, indexes (ie8p) or palette colours.
struct TRLEDecoder {
    TIEBitmap& bitmap;
    bool fourBits;
    bool toIndex;
    bool topDown;
    const std::array<TRGB, 256>& palette;

    int32_t width = 0, height = 0, line = 0, x = 0;
    uint8_t* row = nullptr;

    void SelectLine() { row = bitmap.GetScanline(topDown ? line : height - 1 - line); }
    // Pixels past the row end are dropped: encoders that run to the padded row length put
    // padding there, which must not overwrite the last column.
    void Put(uint8_t index) {
        if (x >= width) return;
        if (toIndex)
            row[x] = index;
        else
            reinterpret_cast<TRGB*>(row)[x] = palette[index];
        ++x;
    }

    // Whether the commands cover the image: they end it (end of bitmap, or a line end or delta
    // past the last line) rather than running out of data.
    bool Run(const uint8_t* data, int64_t size, TProgressRec& progress) {
        width = bitmap.GetWidth();
        height = bitmap.GetHeight();
        TRowProgress rows(progress, height);
        line = 0;
        x = 0;
        SelectLine();
        int64_t pos = 0;
        while (pos + 2 <= size) {
            const uint8_t first = data[pos], second = data[pos + 1];
            pos += 2;
            if (first > 0) {
                for (int32_t i = 0; i < first; ++i)
                    Put(fourBits ? uint8_t((i & 1) ? second & 15 : second >> 4) : second);
                continue;
            }
            if (second == 0) {   // end of line
                if (++line >= height) return true;
                x = 0;
                SelectLine();
                if (!rows.Step(line)) return true;
            } else if (second == 1) {
                return true;
            } else if (second == 2) {   // delta
                if (pos + 2 > size) return false;
                x += data[pos];
                line += data[pos + 1];
                pos += 2;
                if (line >= height) return true;
                SelectLine();
            } else {   // absolute run
                const int32_t count = second;
                const int32_t bytes = fourBits ? (count + 1) / 2 : count;
                if (pos + bytes > size) return false;
                for (int32_t i = 0; i < count; ++i)
                    Put(fourBits ? uint8_t((i & 1) ? data[pos + i / 2] & 15 : data[pos + i / 2] >> 4) : data[pos + i]);
                pos += bytes + (bytes & 1);
            }
        }
        return false;
    }
};

std::unique_ptr<TIEBitmap> ConvertedCopy(TIEBitmap& bitmap, TIEPixelFormat format) {
    auto copy = std::make_unique<TIEBitmap>();
    copy->AssignImage(bitmap);
    copy->ConvertPixelFormat(format);
    return copy;
}

}  // namespace

void ReadBMPStream(TStream& stream, TIEBitmap& bitmap, int64_t size, TIOParamsVals& params,
                   TProgressRec& progress, bool headerOnly, bool noFileHeader,
                   std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha) {
    const int64_t start = stream.Position();
    const int64_t streamSize = stream.Size();
    // File header: type, file size, reserved, pixel-data offset.
    uint8_t fileHeader[FileHeaderSize] = {'B', 'M'};
    uint32_t pixelOffset = 0;
    if (noFileHeader) {
        Put32(fileHeader + 2, uint32_t(streamSize));
    } else {
        if (!ReadExact(stream, fileHeader, FileHeaderSize, progress)) return;
        pixelOffset = U32(fileHeader + 10);
        // A device-independent bitmap without the file header (a ".dib" file, a clipboard
        // image) starts with the size of one of the info headers: read it as such.
        const uint32_t firstWord = U32(fileHeader);
        if ((fileHeader[0] != 'B' || fileHeader[1] != 'M') &&
            (firstWord == CoreHeaderSize || firstWord == InfoHeaderSize || firstWord == 52 || firstWord == 56 ||
             firstWord == LargeHeaderSize || firstWord == 108 || firstWord == 124)) {
            stream.SetPosition(start);
            ReadBMPStream(stream, bitmap, size, params, progress, headerOnly, true, alphaMask, ignoreAlpha);
            return;
        }
    }
    if (size <= 0 && U32(fileHeader + 2) > 0) size = U32(fileHeader + 2);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        Abort(progress);
        return;
    }

    uint8_t sizeBytes[4];
    if (!ReadExact(stream, sizeBytes, 4, progress)) return;
    stream.Seek(-4, TSeekOrigin::soCurrent);
    const uint32_t headerSize = U32(sizeBytes);
    params.ColorMap.clear();

    int32_t width = 0, height = 0, bits = 0;
    uint32_t compression = 0, dataSize = 0;
    bool topDown = false;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    uint32_t alphaBits = 0xFF000000;
    // Files that keep a shorter colour table than their depth allows say so by a pixel-data
    // offset right after it: read no more entries than fit before the pixels.
    const auto TableEntriesBefore = [&](uint32_t entries, uint32_t entrySize) {
        if (pixelOffset == 0) return entries;
        const int64_t gap = int64_t(start) + pixelOffset - stream.Position();
        return gap <= 0 ? 0u : uint32_t(std::min<int64_t>(entries, gap / entrySize));
    };
    if (headerSize == CoreHeaderSize) {
        // Core header: size, width, height, planes, bits (16-bit fields).
        uint8_t header[CoreHeaderSize];
        if (!ReadExact(stream, header, CoreHeaderSize, progress)) return;
        params.BMPVersion = 2;
        width = U16(header + 4);
        height = U16(header + 6);
        bits = U16(header + 10);
        params.SetDpiX(IEDefaultDpiX);
        params.SetDpiY(IEDefaultDpiY);
        if (bits <= 8) {
            const int32_t count = int32_t(TableEntriesBefore(1u << bits, 3));
            std::vector<uint8_t> table(size_t(count) * 3);
            if (!ReadExact(stream, table.data(), int64_t(table.size()), progress)) return;
            params.ColorMap.resize(size_t(count));
            // A pixel offset right after the header leaves no table at all.
            if (count > 0) std::memcpy(params.ColorMap.data(), table.data(), table.size());
        }
    } else {
        // Info header: size, width, height, planes, bits, compression, data size, resolutions,
        // colours used, important colours, then (in larger headers) the bit-field masks.
        if (headerSize < 16 || int64_t(headerSize) > streamSize - stream.Position()) {
            Abort(progress);
            return;
        }
        uint8_t header[LargeHeaderSize] = {};
        const int32_t kept = int32_t(std::min<uint32_t>(headerSize, LargeHeaderSize));
        if (!ReadExact(stream, header, kept, progress)) return;
        if (headerSize > LargeHeaderSize) stream.Seek(int64_t(headerSize) - LargeHeaderSize, TSeekOrigin::soCurrent);
        params.BMPVersion = headerSize == 64 ? 3 : headerSize == 40 ? 1 : 0;
        width = int32_t(U32(header + 4));
        height = int32_t(U32(header + 8));
        if (width < 0 || height == INT32_MIN) {
            Abort(progress);
            return;
        }
        if (height < 0) {
            height = -height;
            topDown = true;
        }
        bits = U16(header + 14);
        compression = U32(header + 16);
        dataSize = U32(header + 20);
        const int32_t dpiX = DpiOfPixelsPerMetre(int32_t(U32(header + 24)));
        const int32_t dpiY = DpiOfPixelsPerMetre(int32_t(U32(header + 28)));
        params.SetDpiX(dpiX > 0 ? dpiX : IEDefaultDpiX);
        params.SetDpiY(dpiY > 0 ? dpiY : IEDefaultDpiY);
        // Bit-field masks: headers of 52 bytes and more (but not the 64-byte OS/2 header, whose
        // bytes 40..63 hold other fields) carry them; a 40-byte header is followed by them, before
        // the colour table.
        const bool headerHasMasks = headerSize >= 52 && headerSize != LargeHeaderSize;
        if (compression == 3) {
            if (headerHasMasks) {
                for (int i = 0; i < 3; ++i) masks[i] = U32(header + 40 + 4 * i);
            } else {
                uint8_t maskBytes[12];
                if (!ReadExact(stream, maskBytes, 12, progress)) return;
                for (int i = 0; i < 3; ++i) masks[i] = U32(maskBytes + 4 * i);
            }
            alphaBits = headerSize >= 56 && headerHasMasks ? U32(header + 52) : 0;
        }
        uint32_t colors = U32(header + 32);
        if (colors > 256) colors = 0;
        if (colors == 0 && bits <= 8) colors = 1u << bits;
        colors = std::min(colors, TableEntriesBefore(colors, 4));
        if (colors > 0) {
            std::vector<uint8_t> table(size_t(colors) * 4);
            if (!ReadExact(stream, table.data(), int64_t(table.size()), progress)) return;
            params.ColorMap.resize(colors);
            for (uint32_t i = 0; i < colors; ++i) params.ColorMap[i] = TRGB{table[i * 4], table[i * 4 + 1], table[i * 4 + 2]};
        }
    }
    if (bits == 32 && compression != 3) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (compression == 0 || compression == 3)
        params.BMPCompression = 0;
    else if (compression == 1 || compression == 2)
        params.BMPCompression = 1;

    if (pixelOffset != 0) {
        if (int64_t(pixelOffset) > streamSize - start) {
            Abort(progress);
            return;
        }
        stream.SetPosition(start + pixelOffset);
    }
    const int64_t remaining = std::max<int64_t>(0, streamSize - stream.Position());
    int64_t rleSize = size > 0 ? size - (stream.Position() - start) : int64_t(dataSize);
    // Run-length data the header declares beyond the end of the file was cut off.
    const bool rleCutShort = rleSize > remaining;
    rleSize = std::clamp<int64_t>(rleSize, 0, remaining);

    params.Width = width;
    params.Height = height;
    if (width == 0 || height == 0) headerOnly = true;
    switch (bits) {
        case 1: params.BitsPerSample = 1; params.SamplesPerPixel = 1; break;
        case 4: params.BitsPerSample = 4; params.SamplesPerPixel = 1; break;
        case 8: params.BitsPerSample = 8; params.SamplesPerPixel = 1; break;
        case 16: params.BitsPerSample = 5; params.SamplesPerPixel = 3; break;
        case 24: params.BitsPerSample = 8; params.SamplesPerPixel = 3; break;
        case 32: params.BitsPerSample = 8; params.SamplesPerPixel = 4; break;
        default: break;
    }
    if (headerOnly) return;

    // Depths and compressions this reader does not decode fail before an image is made.
    const bool supported = (bits == 1 && compression == 0) || (bits == 4 && (compression == 0 || compression == 2)) ||
                           (bits == 8 && (compression == 0 || compression == 1)) || bits == 16 ||
                           (bits == 24 && (compression == 0 || compression == 3)) || bits == 32;
    if (!supported) {
        Abort(progress);
        return;
    }
    // Uncompressed pixels must be in the file before an image of the declared size is made, so
    // that a few bytes cannot claim gigabytes.
    const int64_t rowLen = IERowLen(width, bits, 32);
    if (compression != 1 && compression != 2 && bits > 0 && rowLen > remaining / height) {
        Abort(progress);
        return;
    }
    // Run-length data fills at most 255 pixels per two bytes; skips (line ends, deltas, the end
    // mark) leave the rest at index 0. An image far larger than its data could paint, even when
    // mostly skipped, is refused: 1024 pixels per data byte, beyond a small image's worth.
    if ((compression == 1 || compression == 2) && int64_t(width) * height > 65536 + rleSize * 1024) {
        Abort(progress);
        return;
    }
    // Two-colour images are 1-bit black and white only when their colours are black and white;
    // other colours are looked up like those of the deeper palette images.
    const TRGB black{0, 0, 0}, white{255, 255, 255};
    const bool blackAndWhite =
        bits == 1 && (params.ColorMapCount() < 2 || (params.ColorMap[0] == black && params.ColorMap[1] == white) ||
                      (params.ColorMap[0] == white && params.ColorMap[1] == black));
    const bool native = params.NativePixelFormat && (bits == 1 || bits == 4 || bits == 8) && !blackAndWhite;
    const TIEPixelFormat format = blackAndWhite ? ie1g : native ? ie8p : ie24RGB;
    if (!bitmap.Allocate(width, height, format)) {
        Abort(progress);
        return;
    }
    bitmap.Fill(0);

    // Indexes past the file's colour table read black.
    std::array<TRGB, 256> palette{};
    std::copy_n(params.ColorMap.begin(), std::min<size_t>(params.ColorMap.size(), 256), palette.begin());
    if (native) {
        for (int32_t i = 0; i < 256; ++i) bitmap.SetPaletteColor(i, palette[size_t(i)]);
        bitmap.SetPaletteColors(bits == 1 ? 2 : bits == 4 ? 16 : 256);
    }

    if (compression == 1 || compression == 2) {
        // Pixels the commands skip keep index 0, in colour images too.
        if (!native) bitmap.Fill(double(palette[0].r | palette[0].g << 8 | palette[0].b << 16));
        std::vector<uint8_t> data(static_cast<size_t>(rleSize));
        if (stream.Read(data.data(), rleSize) != rleSize) Abort(progress);
        TRLEDecoder decoder{bitmap, bits == 4, native, topDown, palette};
        // A file cut off before its commands cover the image has lost the rest of the picture:
        // it fails, as a cut uncompressed file does, rather than load with the rest left blank.
        if (!decoder.Run(data.data(), rleSize, progress) && rleCutShort) Abort(progress);
        return;
    }

    std::vector<uint8_t> rowBuffer(static_cast<size_t>(rowLen));
    if (bits == 32 && !ignoreAlpha) {
        if (!alphaMask) alphaMask = std::make_unique<TIEMask>();
        alphaMask->AllocateBits(width, height, 8);
        alphaMask->Fill(255);
        if (!alphaMask->Bits()) {
            alphaMask.reset();
            Abort(progress);
            return;
        }
    }
    bool allZero = true, allFull = true;
    const TMaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha8(alphaBits);
    TRowProgress rows(progress, height);
    for (int32_t i = height - 1; i >= 0; --i) {
        if (!rows.Step(height - 1 - i)) break;
        if (!ReadExact(stream, rowBuffer.data(), rowLen, progress)) break;
        const int32_t y = topDown ? height - 1 - i : i;
        uint8_t* row = bitmap.GetScanline(y);
        const uint8_t* src = rowBuffer.data();
        switch (bits) {
            case 1:
                if (blackAndWhite) {
                    std::memcpy(row, src, size_t(std::min<int64_t>(rowLen, bitmap.GetRowLen())));
                    break;
                }
                [[fallthrough]];
            case 4:
            case 8:
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t index = bits == 8   ? src[x]
                                          : bits == 4 ? uint8_t((x & 1) ? src[x / 2] & 15 : src[x / 2] >> 4)
                                                      : uint8_t(src[x / 8] >> (7 - x % 8) & 1);
                    if (native)
                        row[x] = index;
                    else
                        reinterpret_cast<TRGB*>(row)[x] = palette[index];
                }
                break;
            case 16:
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t word = U16(src + 2 * x);
                    reinterpret_cast<TRGB*>(row)[x] = TRGB{blue.Get(word), green.Get(word), red.Get(word)};
                }
                break;
            case 24: std::memcpy(row, src, size_t(width) * 3); break;
            case 32: {
                uint8_t* alphaRow = alphaMask && !ignoreAlpha ? alphaMask->GetScanline(y) : nullptr;
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t word = U32(src + 4 * x);
                    reinterpret_cast<TRGB*>(row)[x] = TRGB{blue.Get(word), green.Get(word), red.Get(word)};
                    // Without an alpha mask the pixels are opaque.
                    const uint8_t alpha = alphaBits ? alpha8.Get(word) : 255;
                    allZero = allZero && alpha == 0;
                    allFull = allFull && alpha == 255;
                    if (alphaRow) alphaRow[x] = alpha;
                }
                break;
            }
            default: break;
        }
    }
    if (bits == 32 && alphaMask && !ignoreAlpha) {
        if (allZero || allFull)
            alphaMask.reset();
        else
            alphaMask->SetFull(false);
    }
    if (blackAndWhite && palette[0] == white && palette[1] == black && params.ColorMapCount() == 2)
        InvertBitmapData(bitmap);
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Appends k literal pixels in pieces of at most 255.
int32_t FlushLiterals(const uint8_t* pixels, int32_t count, bool fourBits, uint8_t* out) {
    int32_t n = 0;
    while (count > 0) {
        const int32_t piece = std::min(count, 255);
        if (piece == 1) {
            out[n++] = 1;
            out[n++] = fourBits ? uint8_t(pixels[0] << 4) : pixels[0];
        } else if (piece == 2) {
            if (fourBits) {
                out[n++] = 2;
                out[n++] = uint8_t(pixels[0] << 4 | (pixels[1] & 15));
            } else {
                out[n++] = 1;
                out[n++] = pixels[0];
                out[n++] = 1;
                out[n++] = pixels[1];
            }
        } else {
            out[n++] = 0;
            out[n++] = uint8_t(piece);
            int32_t bytes = 0;
            if (fourBits) {
                for (int32_t i = 0; i < piece; i += 2) {
                    out[n++] = uint8_t(pixels[i] << 4 | (i + 1 < piece ? pixels[i + 1] & 15 : 0));
                    ++bytes;
                }
            } else {
                std::memcpy(out + n, pixels, size_t(piece));
                n += piece;
                bytes = piece;
            }
            if (bytes & 1) out[n++] = 0;
        }
        pixels += piece;
        count -= piece;
    }
    return n;
}

int32_t EncodeRLERow(const uint8_t* indexes, int32_t count, uint8_t* output, bool fourBits) {
    int32_t n = 0, literalStart = 0, i = 0;
    while (i < count) {
        if (i - literalStart > 255) {
            n += FlushLiterals(indexes + literalStart, i - literalStart, fourBits, output + n);
            literalStart = i;
        }
        if (i + 1 < count && indexes[i] == indexes[i + 1]) {
            n += FlushLiterals(indexes + literalStart, i - literalStart, fourBits, output + n);
            int32_t run = 2;
            while (i + run < count && indexes[i + run] == indexes[i] && run < 255) ++run;
            output[n++] = uint8_t(run);
            output[n++] = fourBits ? uint8_t((indexes[i] & 15) << 4 | (indexes[i] & 15)) : indexes[i];
            i += run;
            literalStart = i;
        } else {
            ++i;
        }
    }
    n += FlushLiterals(indexes + literalStart, count - literalStart, fourBits, output + n);
    output[n++] = 0;
    output[n++] = 0;
    return n;
}

}  // namespace

int32_t BMPEncodeRLE8Row(const uint8_t* indexes, int32_t count, uint8_t* output) {
    return EncodeRLERow(indexes, count, output, false);
}

int32_t BMPEncodeRLE4Row(const uint8_t* indexes, int32_t count, uint8_t* output) {
    return EncodeRLERow(indexes, count, output, true);
}

void WriteBMPStream(TStream& stream, TIEBitmap& source, TIOParamsVals& params, bool saveAlpha,
                    TProgressRec& progress) {
    bool localFailed = false;
    bool& failed = progress.Aborting ? *progress.Aborting : localFailed;
    const int32_t width = source.GetWidth(), height = source.GetHeight();
    if (width <= 0 || height <= 0) {
        failed = true;
        return;
    }
    int32_t bits = 24;
    if (params.BitsPerSample == 1 || params.BitsPerSample == 4)
        bits = params.BitsPerSample;
    else if (params.SamplesPerPixel == 1)
        bits = 8;
    else if (source.HasAlphaChannel())
        bits = 32;
    const bool core = params.BMPVersion == 2;
    const int32_t headerSize = core ? CoreHeaderSize : params.BMPVersion == 3 ? LargeHeaderSize : InfoHeaderSize;
    const bool rle = !core && params.BMPCompression == 1 && (bits == 4 || bits == 8);

    // The pixels written come from a bitmap in a format the depth reads directly.
    std::unique_ptr<TIEBitmap> converted;
    TIEBitmap* image = &source;
    TRGB twoColors[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    const TIEPixelFormat format = source.GetPixelFormat();
    if (bits == 1) {
        if (format != ie1g) {
            converted = MakeBilevelIfTwoColors(source, twoColors[0], twoColors[1]);
            if (!converted) {
                twoColors[0] = TRGB{0, 0, 0};
                twoColors[1] = TRGB{255, 255, 255};
                converted = ConvertedCopy(source, ie1g);
            }
        }
    } else if (bits == 4 || bits == 8) {
        if (format != ie24RGB && !(format == ie8p && bits == 8)) converted = ConvertedCopy(source, ie24RGB);
    } else if (format != ie24RGB) {
        converted = ConvertedCopy(source, ie24RGB);
    }
    if (converted) image = converted.get();
    if (image->GetWidth() != width || image->GetHeight() != height) {
        failed = true;
        return;
    }

    const int64_t start = stream.Position();
    uint8_t fileHeader[FileHeaderSize] = {'B', 'M'};
    IEStreamWriteChecked(stream, failed, fileHeader, FileHeaderSize);

    // Header: core (size, width, height, planes, bits) or info (see the reader).
    uint8_t header[LargeHeaderSize] = {};
    Put32(header, uint32_t(headerSize));
    if (core) {
        Put16(header + 4, uint32_t(width));
        Put16(header + 6, uint32_t(height));
        Put16(header + 8, 1);
        Put16(header + 10, uint32_t(bits));
    } else {
        Put32(header + 4, uint32_t(width));
        Put32(header + 8, uint32_t(height));
        Put16(header + 12, 1);
        Put16(header + 14, uint32_t(bits));
        Put32(header + 16, rle ? (bits == 4 ? 2 : 1) : 0);
        Put32(header + 24, PixelsPerMetreOfDpi(params.DpiX));
        Put32(header + 28, PixelsPerMetreOfDpi(params.DpiY));
        Put32(header + 32, bits <= 8 ? 1u << bits : 0);
        Put32(header + 36, bits <= 8 || bits == 24 ? 1u << bits : 0);
    }
    IEStreamWriteChecked(stream, failed, header, headerSize);

    // Colour table.
    std::unique_ptr<TIEQuantizer> quantizer;
    if (bits <= 8) {
        const int32_t count = 1 << bits;
        params.ColorMap.assign(size_t(count), TRGB{});
        if (bits == 1) {
            params.ColorMap[0] = twoColors[0];
            params.ColorMap[1] = twoColors[1];
        } else {
            quantizer = std::make_unique<TIEQuantizer>(*image, count, std::span<TRGB>(params.ColorMap));
        }
        std::vector<uint8_t> table;
        for (const TRGB& c : params.ColorMap) {
            table.insert(table.end(), {c.b, c.g, c.r});
            if (!core) table.push_back(0);
        }
        IEStreamWriteChecked(stream, failed, table.data(), int64_t(table.size()));
    }
    const int64_t pixelStart = stream.Position();

    const int64_t rowLen = IERowLen(width, bits, 32);
    std::vector<uint8_t> out(size_t(rle ? int64_t(width) * 10 + 2 : rowLen));
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    TIEBitmap* alpha = bits == 32 && saveAlpha ? source.GetAlphaChannel() : nullptr;
    TRowProgress rows(progress, height);
    for (int32_t y = height - 1; y >= 0 && !failed; --y) {
        if (!rows.Step(height - 1 - y)) break;
        const uint8_t* row = image->GetScanline(y);
        if (bits == 4 || bits == 8) {
            if (image->GetPixelFormat() == ie8p) {
                std::memcpy(indexes.data(), row, size_t(width));
            } else {
                const TRGB* pixels = reinterpret_cast<const TRGB*>(row);
                for (int32_t x = 0; x < width; ++x)
                    indexes[size_t(x)] = uint8_t(std::clamp(quantizer->RGBToIndex(pixels[x]), 0, (1 << bits) - 1));
            }
        }
        int64_t length = rowLen;
        std::fill(out.begin(), out.end(), 0);
        if (rle) {
            length = bits == 8 ? BMPEncodeRLE8Row(indexes.data(), width, out.data())
                               : BMPEncodeRLE4Row(indexes.data(), width, out.data());
        } else if (bits == 8) {
            std::memcpy(out.data(), indexes.data(), size_t(width));
        } else if (bits == 4) {
            for (int32_t x = 0; x < width; ++x) out[size_t(x / 2)] |= uint8_t((x & 1) ? indexes[size_t(x)] & 15 : indexes[size_t(x)] << 4);
        } else if (bits == 1) {
            std::memcpy(out.data(), row, size_t(std::min<int64_t>(rowLen, image->GetRowLen())));
        } else if (bits == 24) {
            std::memcpy(out.data(), row, size_t(width) * 3);
        } else {
            std::vector<uint8_t> alphaRow(size_t(width), 255);
            if (alpha) std::memcpy(alphaRow.data(), alpha->GetScanline(y), size_t(width));
            for (int32_t x = 0; x < width; ++x) {
                std::memcpy(&out[size_t(x) * 4], row + 3 * x, 3);
                out[size_t(x) * 4 + 3] = alphaRow[size_t(x)];
            }
        }
        IEStreamWriteChecked(stream, failed, out.data(), length);
    }
    if (rle && !failed) {
        const uint8_t endOfBitmap[2] = {0, 1};
        IEStreamWriteChecked(stream, failed, endOfBitmap, 2);
    }
    if (failed) return;

    // Complete the headers now that the sizes are known.
    const int64_t end = stream.Position();
    Put32(fileHeader + 2, uint32_t(end - start));
    Put32(fileHeader + 10, uint32_t(pixelStart - start));
    if (!core) Put32(header + 20, uint32_t(end - pixelStart));
    stream.SetPosition(start);
    IEStreamWriteChecked(stream, failed, fileHeader, FileHeaderSize);
    IEStreamWriteChecked(stream, failed, header, headerSize);
    stream.SetPosition(end);
}
