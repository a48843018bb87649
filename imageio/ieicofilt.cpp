// Icon and cursor reading and icon writing.
#include "imageio/iecodecbytes.h"
#include "imageio/ieicofilt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imagecore/ieviewservices.h"
#include "imageio/bmpfilt.h"
#include "imagecore/neurquant.h"
#include "imageio/pngfilt.h"
#include "imageio/vuridarioFormats.h"
#include "imageproc/vuridarprocResample.h"

namespace {

using iecodec::Abort;
using iecodec::Aborted;
using iecodec::Put16;
using iecodec::Put32;
using iecodec::U16;
using iecodec::U32;

// Size of the bitmap info header that opens each non-PNG image's data. The readers take the width
// from offset 4, the doubled height from 8, the bit count from 14 and pixels per metre from 24 and
// 28.
constexpr int32_t InfoHeaderSize = 40;
// Exclusive upper bound for sides taken from an info header. It limits both the icon header
// override and the cursor size check.
constexpr int32_t MaxIconSide = 2048;

// A header's resolution; the default one where the header gives none.
int32_t DpiOfField(int32_t pixelsPerMetre, int32_t fallback) {
    // Zero or negative pixels per metre means the header gives no resolution, so the caller's
    // default is used.
    return pixelsPerMetre > 0 ? iecodec::DpiOfPixelsPerMetre(pixelsPerMetre) : fallback;
}

// One directory entry: width, height, colour count, reserved, planes (hot spot x), bits (hot spot y),
// data size, data offset.
struct TIconEntry {
    // Width and Height are single bytes, where 0 stands for 256 (see EntrySide). ColorCount 0
    // means no count is given.
    uint8_t Width, Height, ColorCount;
    uint16_t Planes, Bits;
    uint32_t Size, Offset;
};

// The directory after the 6-byte header at start; false when the stream ends inside it.
bool ReadDirectory(TStream& stream, int64_t start, uint16_t count, std::vector<TIconEntry>& entries) {
    // Each directory entry is 16 bytes; a count of 65535 needs just under 1 MB.
    std::vector<uint8_t> raw(size_t{count} * 16);
    stream.SetPosition(start + 6);
    // The whole directory is read in one call. On a short read the function returns false and
    // leaves entries unchanged.
    if (stream.Read(raw.data(), int64_t(raw.size())) != int64_t(raw.size())) return false;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = &raw[size_t{i} * 16];
        // Byte 3 (reserved) is skipped; the planes and bits fields start at byte 4.
        entries.push_back({e[0], e[1], e[2], U16(e + 4), U16(e + 6), U32(e + 8), U32(e + 12)});
    }
    return true;
}

// What the pixel decoder needs beyond the stream.
struct TIconImage {
    int32_t Width, Height, Bits;
    // The colour given to transparent pixels of paletted images.
    TRGB Background;
    bool IsCursor;
};

// Reads count bytes or sets the abort flag.
bool ReadExact(TStream& stream, uint8_t* buffer, int64_t count, TProgressRec& progress) {
    // Succeeds only when all count bytes arrive; any short read raises the abort flag so callers
    // just return.
    if (stream.Read(buffer, count) == count) return true;
    Abort(progress);
    return false;
}

// A colour table of four bytes an entry: blue, green, red and a reserved byte.
std::vector<TRGB> PaletteOfQuads(const std::vector<uint8_t>& quads) {
    std::vector<TRGB> palette;
    // The reserved fourth byte is dropped and a trailing partial quad is ignored; for example, 10
    // bytes give 2 colours.
    for (size_t i = 0; i + 3 < quads.size(); i += 4) palette.push_back({quads[i], quads[i + 1], quads[i + 2]});
    return palette;
}

// Decodes the colour and mask rows that follow the palette into bitmap and the alpha mask.
void DecodePixels(TStream& stream, TIEBitmap& bitmap, const TIconImage& image, const std::vector<TRGB>& palette,
                  std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha, TProgressRec& progress) {
    const int32_t width = image.Width, height = image.Height, bits = image.Bits;
    // Two-colour images stay 1 bit only when their palette is black and white.
    const bool bilevel = bits == 1 && palette.size() >= 2 && palette[0] == TRGB{0, 0, 0} &&
                         palette[1] == TRGB{255, 255, 255};
    // An allocation failure aborts before any pixel data is read.
    if (!bitmap.Allocate(width, height, bilevel ? ie1g : ie24RGB)) {
        Abort(progress);
        return;
    }
    // The mask starts fully opaque and only transparent pixels are written to it. SetFull(false)
    // keeps it from counting as full until FinishMask recomputes that with SyncFull.
    if (!ignoreAlpha) {
        if (!alphaMask) alphaMask = std::make_unique<TIEMask>();
        alphaMask->AllocateBits(width, height, 8);
        alphaMask->Fill(255);
        alphaMask->SetFull(false);
    }
    // Rows are padded to 4 bytes. For width 20 at 4 bits, the colour row is (80 + 31) / 32 * 4 =
    // 12 bytes and the mask row is (20 + 31) / 32 * 4 = 4 bytes.
    const int64_t colorRowLen = (int64_t{width} * bits + 31) / 32 * 4;
    const int64_t maskRowLen = (int64_t{width} + 31) / 32 * 4;
    // The buffer holds all colour rows. Paletted data fills it in one read; 24- and 32-bit data
    // reuse it row by row.
    std::vector<uint8_t> colors(size_t(colorRowLen * height));
    std::vector<uint8_t> mask(size_t(maskRowLen * height));
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    const bool whiteBackground = image.Background == TRGB{255, 255, 255};
    // Mask bits are packed most significant bit first, and a set bit marks a transparent pixel.
    auto maskBit = [&](int32_t fileRow, int32_t x) { return (mask[size_t(fileRow * maskRowLen + x / 8)] >> (7 - x % 8)) & 1; };
    // Returns null when no mask is wanted, so every alpha write below is skipped.
    auto alphaRow = [&](int32_t y) { return alphaMask && !ignoreAlpha ? alphaMask->GetScanline(y) : nullptr; };

    if (paletted) {
        // Paletted data is all colour rows followed by all mask rows, each read as one block.
        if (!ReadExact(stream, colors.data(), int64_t(colors.size()), progress)) return;
        if (!ReadExact(stream, mask.data(), int64_t(mask.size()), progress)) return;
        for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
            // Rows are stored bottom-up: file row 0 is the image's last row.
            const int32_t y = height - 1 - fileRow;
            uint8_t* row = bitmap.GetScanline(y);
            uint8_t* alpha = alphaRow(y);
            const uint8_t* src = &colors[size_t(fileRow * colorRowLen)];
            // Bilevel rows keep the file's packed bits. The copy is clamped to the shorter of the
            // file row and the bitmap row.
            if (bilevel) std::memcpy(row, src, size_t(std::min<int64_t>(colorRowLen, bitmap.GetRowLen())));
            for (int32_t x = 0; x < width; ++x) {
                const bool transparent = maskBit(fileRow, x) != 0;
                if (transparent && alpha) alpha[x] = 0;
                if (bilevel) {
                    // Opaque pixels keep the copied bit. A transparent pixel becomes the
                    // background XOR its colour bit: over white, bit 0 gives 1 (white) and bit 1
                    // gives 0 (black). Any other background keeps the colour bit, as over black.
                    if (!transparent) continue;
                    const int colorBit = (src[x / 8] >> (7 - x % 8)) & 1;
                    const uint8_t bit = uint8_t(0x80 >> (x % 8));
                    if ((colorBit ^ int(whiteBackground)) != 0)
                        row[x / 8] |= bit;
                    else
                        row[x / 8] &= uint8_t(~bit);
                    continue;
                }
                // An 8-bit pixel is one byte and a 4-bit pixel takes the high nibble first (x = 3
                // reads src[1] & 15). A 1-bit pixel takes bit 7 - x % 8 of src[x / 8].
                const uint8_t index = bits == 8   ? src[x]
                                      : bits == 4 ? uint8_t((x & 1) ? src[x / 2] & 15 : src[x / 2] >> 4)
                                                  : uint8_t((src[x / 8] >> (7 - x % 8)) & 1);
                TRGB color = image.Background;
                // Transparent pixels take the background. An index past the palette gives
                // value-initialised black.
                if (!transparent) color = index < palette.size() ? palette[index] : TRGB{};
                // An ie24RGB row is addressed as consecutive TRGB values.
                reinterpret_cast<TRGB*>(row)[x] = color;
            }
        }
        return;
    }
    // Other depths (2, 16 bits ...) have no decoder: an undecoded image is not passed off as read.
    if (bits != 24 && bits != 32) {
        Abort(progress);
        return;
    }
    // Stays true only while every alpha byte of a 32-bit image is 0. That case switches to the
    // mask rows below.
    bool allZero = true;
    for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const int32_t y = height - 1 - fileRow;
        uint8_t* src = &colors[size_t(fileRow * colorRowLen)];
        // True-colour rows are read one at a time into their slot of the buffer.
        if (!ReadExact(stream, src, colorRowLen, progress)) return;
        uint8_t* row = bitmap.GetScanline(y);
        if (bits == 24) {
            // 24-bit rows are copied unchanged: the file's blue, green, red order matches the
            // layout the palette code builds.
            std::memcpy(row, src, size_t(width) * 3);
            continue;
        }
        uint8_t* alpha = alphaRow(y);
        for (int32_t x = 0; x < width; ++x) {
            // The first three bytes of each 4-byte pixel become the colour and the fourth becomes
            // the alpha value.
            std::memcpy(row + 3 * x, src + 4 * x, 3);
            allZero = allZero && src[4 * x + 3] == 0;
            if (alpha) alpha[x] = src[4 * x + 3];
        }
    }
    // A 32-bit image without alpha values takes its transparency from the mask rows.
    if (bits == 32 && allZero && alphaMask && !ignoreAlpha &&
        stream.Size() - stream.Position() >= int64_t(mask.size()) &&
        stream.Read(mask.data(), int64_t(mask.size())) == int64_t(mask.size())) {
        for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
            uint8_t* alpha = alphaMask->GetScanline(height - 1 - fileRow);
            // A set mask bit gives alpha 0; a clear one gives 255.
            for (int32_t x = 0; x < width; ++x) alpha[x] = maskBit(fileRow, x) ? 0 : 255;
        }
    }
}

// A full mask means no transparency: it is dropped.
void FinishMask(std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha) {
    // With ignoreAlpha no mask was built. Without a mask there is nothing to check.
    if (ignoreAlpha || !alphaMask) return;
    alphaMask->SyncFull();
    // A mask that SyncFull finds fully opaque is released, so the caller sees no transparency.
    if (alphaMask->Full()) alphaMask.reset();
}

// A directory entry's width or height: the byte, 0 meaning 256.
int32_t EntrySide(uint8_t side) { return side != 0 ? side : 256; }

bool StartsWithPNG(TStream& stream, int64_t position) {
    // The standard PNG file signature.
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    uint8_t head[8] = {};
    stream.SetPosition(position);
    const bool png = stream.Read(head, 8) == 8 && std::memcmp(head, signature, 8) == 0;
    // The position is put back to position either way, so the PNG reader starts at the image's
    // first byte.
    stream.SetPosition(position);
    return png;
}

}  // namespace

bool IsICOStream(TStream& stream) { return iesignature::IsICO(stream); }
bool IsCURStream(TStream& stream) { return iesignature::IsCUR(stream); }

void ReadICOStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha) {
    // Directory offsets count from this position, not from the stream's beginning.
    const int64_t start = stream.Position();
    uint8_t header[6] = {};
    if (stream.Read(header, 6) != 6) {
        Abort(progress);
        return;
    }
    // A stream starting with "BM" is passed whole, from start to the end of the stream, to the BMP
    // reader.
    if (header[0] == 'B' && header[1] == 'M') {
        stream.SetPosition(start);
        ReadBMPStream(stream, bitmap, stream.Size() - start, params, progress, headerOnly, false, alphaMask,
                      ignoreAlpha);
        return;
    }
    std::vector<TIconEntry> entries;
    // Type 1 marks an icon, and the word at offset 4 is the entry count.
    if (U16(header + 2) != 1 || !ReadDirectory(stream, start, U16(header + 4), entries)) {
        Abort(progress);
        return;
    }
    // Every entry is listed: a zero size byte stands for 256 pixels.
    std::vector<const TIconEntry*> listed;
    for (const TIconEntry& entry : entries) listed.push_back(&entry);
    // An index that selects no entry (none listed, or past them) yields no image: a failure.
    if (params.ICOImageIndex < 0 || params.ICOImageIndex >= int32_t(listed.size())) {
        Abort(progress);
        return;
    }

    // Both tables are cleared first, then filled with at most as many entries as ICOSizes holds.
    params.ICOSizes.fill(TIOICOSize{});
    params.ICOBitCount.fill(0);
    for (size_t k = 0; k < listed.size() && k < params.ICOSizes.size(); ++k) {
        params.ICOSizes[k] = {EntrySide(listed[k]->Width), EntrySide(listed[k]->Height)};
        // The depth shown is the entry's bit count, else ceil(log2) of its colour count (16
        // colours give 4), else 24.
        params.ICOBitCount[k] = listed[k]->Bits != 0        ? listed[k]->Bits
                                : listed[k]->ColorCount != 0 ? IECeilLog2(listed[k]->ColorCount)
                                                             : 24;
    }
    const TIconEntry& entry = *listed[size_t(params.ICOImageIndex)];
    const int64_t dataStart = start + entry.Offset;
    // The chosen entry's data must have room for a whole info header inside the stream.
    if (dataStart + InfoHeaderSize > stream.Size()) {
        Abort(progress);
        return;
    }
    // PNG entries leave Width, Height and the rest to the PNG reader.
    if (StartsWithPNG(stream, dataStart)) {
        ReadPNGStream(stream, bitmap, params, progress, headerOnly);
        return;
    }
    uint8_t info[InfoHeaderSize];
    stream.SetPosition(dataStart);
    if (!ReadExact(stream, info, InfoHeaderSize, progress)) return;
    const int32_t headerWidth = int32_t(U32(info + 4)), headerHeight = int32_t(U32(info + 8));
    params.SetDpiX(DpiOfField(int32_t(U32(info + 24)), IEDefaultDpiX));
    params.SetDpiY(DpiOfField(int32_t(U32(info + 28)), IEDefaultDpiY));

    // The depth comes from the info header, then the entry, then the colour count. If all three
    // are zero the result is 0, which aborts.
    const int32_t bits = U16(info + 14) != 0 ? U16(info + 14)
                         : entry.Bits != 0       ? entry.Bits
                         : entry.ColorCount != 0 ? IECeilLog2(entry.ColorCount)
                                                 : 0;
    if (bits <= 0 || bits > 32) {
        Abort(progress);
        return;
    }
    // Paletted depths are one sample of that many bits. 32 bits become 4 samples of 8 and anything
    // else above 8 becomes 3 samples of 8.
    params.BitsPerSample = bits <= 8 ? bits : 8;
    params.SamplesPerPixel = bits <= 8 ? 1 : bits == 32 ? 4 : 3;

    int32_t width = EntrySide(entry.Width), height = EntrySide(entry.Height);
    // The entry's byte holds only the low 8 bits of large sizes: a sane header wins.
    if (headerWidth != 0 && headerWidth != width && headerWidth > 0 && headerWidth < MaxIconSide &&
        headerHeight > 1 && headerHeight < MaxIconSide) {
        width = headerWidth;
        // The header height counts the colour rows and the mask rows together.
        height = headerHeight / 2;
    }
    params.ColorMap.clear();
    std::vector<TRGB> palette;
    if (bits <= 8) {
        // The full table of 1 << bits quads is always read; at 8 bits that is 1024 bytes for 256
        // colours.
        std::vector<uint8_t> quads(size_t(4) << bits);
        if (!ReadExact(stream, quads.data(), int64_t(quads.size()), progress)) return;
        palette = PaletteOfQuads(quads);
        params.ColorMap = palette;
    }
    params.Width = width;
    params.Height = height;
    // A header-only read stops here, after the parameters and before any pixel data.
    if (headerOnly) return;
    DecodePixels(stream, bitmap, {width, height, bits, params.ICOBackground, false}, palette, alphaMask, ignoreAlpha,
                 progress);
    FinishMask(alphaMask, ignoreAlpha);
}

void ReadCURStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha) {
    const int64_t start = stream.Position();
    uint8_t header[6] = {};
    std::vector<TIconEntry> entries;
    // Type 2 marks a cursor. Every directory entry can be chosen by index.
    if (stream.Read(header, 6) != 6 || U16(header + 2) != 2 || !ReadDirectory(stream, start, U16(header + 4), entries)) {
        Abort(progress);
        return;
    }
    if (params.CURImageIndex < 0 || params.CURImageIndex >= int32_t(entries.size())) {
        Abort(progress);
        return;
    }
    const TIconEntry& entry = entries[size_t(params.CURImageIndex)];
    // In a cursor entry the planes and bits fields hold the hot spot, so entry.Bits is not used as
    // a depth.
    params.CURXHotSpot = entry.Planes;
    params.CURYHotSpot = entry.Bits;
    // Large cursors, like large icons, may hold a PNG file.
    if (StartsWithPNG(stream, start + entry.Offset)) {
        ReadPNGStream(stream, bitmap, params, progress, headerOnly);
        return;
    }
    uint8_t info[InfoHeaderSize];
    stream.SetPosition(start + entry.Offset);
    if (!ReadExact(stream, info, InfoHeaderSize, progress)) return;
    params.SetDpiX(DpiOfField(int32_t(U32(info + 24)), IEDefaultDpiX));
    params.SetDpiY(DpiOfField(int32_t(U32(info + 28)), IEDefaultDpiY));
    // The depth comes from the info header, else ceil(log2) of the colour count. If both are zero
    // the result is 0, which aborts below.
    const int32_t bits = U16(info + 14) != 0 ? U16(info + 14) : entry.ColorCount != 0 ? IECeilLog2(entry.ColorCount) : 0;
    // 1, 4 and 8 bits with a palette, 24 and 32 bits as true colour (32 with its alpha bytes).
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        Abort(progress);
        return;
    }
    params.BitsPerSample = bits <= 8 ? bits : 8;
    params.SamplesPerPixel = bits <= 8 ? 1 : bits == 32 ? 4 : 3;
    // An entry byte of 0 takes the side from the info header, whose height covers colour and mask
    // rows and is halved.
    const int32_t width = entry.Width != 0 ? entry.Width : int32_t(U32(info + 4));
    const int32_t height = entry.Height != 0 ? entry.Height : int32_t(U32(info + 8)) / 2;
    if (width <= 0 || height <= 0 || width >= MaxIconSide || height >= MaxIconSide) {
        Abort(progress);
        return;
    }
    // True colour has no table. A count of 0 means the full 1 << bits (16 at 4 bits), 255 is read
    // as 256, and other counts are used as given.
    const int32_t colors = bits > 8 ? 0 : entry.ColorCount == 0 ? 1 << bits : entry.ColorCount == 255 ? 256 : entry.ColorCount;
    std::vector<uint8_t> quads(size_t(colors) * 4);
    if (!ReadExact(stream, quads.data(), int64_t(quads.size()), progress)) return;
    const std::vector<TRGB> palette = PaletteOfQuads(quads);
    params.ColorMap = palette;
    params.Width = width;
    params.Height = height;
    if (headerOnly) return;
    DecodePixels(stream, bitmap, {width, height, bits, params.CURBackground, true}, palette, alphaMask, ignoreAlpha,
                 progress);
    // A cursor's mask is returned even when nothing is transparent.
}

void WriteICOStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    std::span<const TIOICOSize> sizes, std::span<const int32_t> bitCounts) {
    // Extra elements of the longer span are ignored.
    const int32_t count = int32_t(std::min(sizes.size(), bitCounts.size()));
    // A short write (a full disk) stops the save through the abort flag.
    bool ownFailed = false;
    // A failed write sets the caller's abort flag when there is one, else a local flag. Aborted()
    // then stops the loop.
    bool& failed = progress.Aborting != nullptr ? *progress.Aborting : ownFailed;
    auto put = [&](const void* data, int64_t size) { IEStreamWriteChecked(stream, failed, data, size); };
    uint8_t header[6] = {0, 0, 1, 0, 0, 0};
    Put16(header + 4, uint32_t(count));
    put(header, 6);
    if (count == 0) return;
    const double factor = 100.0 / count;
    // Zeros hold the directory's place. The real entries are written over them once every image's
    // offset and size is known.
    const int64_t directoryStart = stream.Position();
    std::vector<uint8_t> directory(size_t(count) * 16);
    put(directory.data(), int64_t(directory.size()));
    // The colour map ends up holding the palette of the last 4- or 8-bit image written, if any.
    params.ColorMap.clear();
    // For a source that is not ie24RGB, a bit count of 0 selects 1 bit through these values.
    if (bitmap.GetPixelFormat() != ie24RGB) {
        params.BitsPerSample = 1;
        params.SamplesPerPixel = 1;
    }
    const bool bilevel = bitmap.GetPixelFormat() == ie1g;
    TIEBitmap source;
    source.Assign(&bitmap);
    // The source is converted once, outside the loop, so every size is resampled from the same
    // pixels.
    if (!bilevel && source.GetPixelFormat() != ie24RGB) source.SetPixelFormat(ie24RGB);

    for (int32_t i = 0; i < count; ++i) {
        // The percentage is i * 100 / count; four sizes report 0, 25, 50 and 75.
        if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(i * factor));
        if (Aborted(progress)) return;
        const int32_t width = sizes[size_t(i)].Width, height = sizes[size_t(i)].Height;
        int32_t depth = 24;
        switch (bitCounts[size_t(i)]) {
            case 1: case 4: case 8: case 32: depth = bitCounts[size_t(i)]; break;
            case 0:
                depth = params.SamplesPerPixel == 3 && params.BitsPerSample == 8   ? 24
                        : params.SamplesPerPixel == 4 && params.BitsPerSample == 8 ? 32
                        : params.SamplesPerPixel == 1 && params.BitsPerSample == 1 ? 1
                        : params.SamplesPerPixel == 1 && params.BitsPerSample == 4 ? 4
                                                                                   : 8;
                break;
            default: break;
        }
        TIEBitmap work(width, height, source.GetPixelFormat());
        // A non-positive size, or a bitmap that did not take the requested width, aborts the whole
        // save.
        if (width <= 0 || height <= 0 || work.GetWidth() != width) {
            Abort(progress);
            return;
        }
        // 1-bit sources are scaled without filtering (rfNone) so they stay two-coloured.
        source.StretchRectTo(work, 0, 0, width, height, 0, 0, source.GetWidth(), source.GetHeight(),
                             bilevel ? rfNone : rfFastLinear, 255);
        const bool hasAlpha = bitmap.HasAlphaChannel();
        // The 1-bit rows must hold 1-bit pixels, and the other depths 24-bit ones.
        if (depth == 1 && work.GetPixelFormat() != ie1g) work.SetPixelFormat(ie1g);
        if (depth != 1 && work.GetPixelFormat() != ie24RGB) work.SetPixelFormat(ie24RGB);
        TIEBitmap* alpha = hasAlpha ? work.GetAlphaChannel() : nullptr;

        const int64_t imageStart = stream.Position();
        // Example: width 32 at 4 bits gives a 16-byte colour row and a 4-byte mask row.
        const int64_t colorRowLen = (int64_t{width} * depth + 31) / 32 * 4;
        const int64_t maskRowLen = (int64_t{width} + 31) / 32 * 4;
        uint8_t info[InfoHeaderSize] = {};
        Put32(info, InfoHeaderSize);
        Put32(info + 4, uint32_t(width));
        // The stored height is doubled because colour rows and mask rows follow each other.
        Put32(info + 8, uint32_t(2 * height));
        Put16(info + 12, 1);
        Put16(info + 14, uint32_t(depth));
        // An image size is stored only for paletted depths. For 32 × 32 at 4 bits it is 32 · 16 +
        // 32 · 32 / 8 = 640.
        Put32(info + 20, depth >= 24 ? 0 : uint32_t(height * colorRowLen + int64_t{width} * height / 8));
        Put32(info + 24, iecodec::PixelsPerMetreOfDpi(params.DpiX));
        Put32(info + 28, iecodec::PixelsPerMetreOfDpi(params.DpiY));
        put(info, InfoHeaderSize);

        std::vector<uint8_t> row(static_cast<size_t>(colorRowLen));
        if (depth == 1) {
            // A two-entry palette of quads: black, then white.
            const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
            put(palette, 8);
            for (int32_t y = height - 1; y >= 0; --y) {
                std::fill(row.begin(), row.end(), 0);
                // Rows are written bottom-up, zero-padded to the 4-byte row length.
                std::memcpy(row.data(), work.GetScanline(y), size_t(std::min<int64_t>(colorRowLen, work.GetRowLen())));
                put(row.data(), colorRowLen);
            }
        } else if (depth == 24 || depth == 32) {
            for (int32_t y = height - 1; y >= 0; --y) {
                std::fill(row.begin(), row.end(), 0);
                const uint8_t* src = work.GetScanline(y);
                const uint8_t* a = alpha ? alpha->GetScanline(y) : nullptr;
                for (int32_t x = 0; x < width; ++x) {
                    uint8_t* dst = &row[size_t(x) * (depth / 8)];
                    std::memcpy(dst, src + 3 * x, 3);
                    // The alpha byte comes from the alpha channel, or 255 when there is none.
                    if (depth == 32) dst[3] = a ? a[x] : 255;
                }
                put(row.data(), colorRowLen);
            }
        } else {
            const int32_t colors = depth == 4 ? 16 : 256;
            std::vector<TRGB> palette(static_cast<size_t>(colors));
            // The quantizer fills palette entries 1 to colors − 1, leaving entry 0 for transparent
            // pixels.
            TIEQuantizer quantizer(work, colors - 1, std::span<TRGB>(palette).subspan(1));
            params.ColorMap = palette;
            std::vector<uint8_t> quads(size_t(colors) * 4);
            // Quad 0 stays all zeros (black); the others are written blue, green, red with a zero
            // reserved byte.
            for (int32_t k = 1; k < colors; ++k) {
                quads[size_t(k) * 4] = palette[size_t(k)].b;
                quads[size_t(k) * 4 + 1] = palette[size_t(k)].g;
                quads[size_t(k) * 4 + 2] = palette[size_t(k)].r;
            }
            put(quads.data(), int64_t(quads.size()));
            for (int32_t y = height - 1; y >= 0; --y) {
                std::fill(row.begin(), row.end(), 0);
                const TRGB* src = reinterpret_cast<const TRGB*>(work.GetScanline(y));
                const uint8_t* a = alpha ? alpha->GetScanline(y) : nullptr;
                for (int32_t x = 0; x < width; ++x) {
                    int32_t index = 0;
                    if (a == nullptr || a[x] == 255)
                        index = std::clamp(quantizer.RGBToIndex(src[x]), 0, colors - 2) + 1;
                    if (depth == 8)
                        row[size_t(x)] = uint8_t(index);
                    else
                        row[size_t(x / 2)] |= uint8_t((x & 1) ? index : index << 4);
                }
                put(row.data(), colorRowLen);
            }
        }
        // Mask rows: 1 where the pixel is not fully opaque.
        std::vector<uint8_t> maskRow(static_cast<size_t>(maskRowLen));
        for (int32_t y = height - 1; y >= 0; --y) {
            std::fill(maskRow.begin(), maskRow.end(), 0);
            // 24-bit images get an all-zero mask, which marks every pixel opaque. The other depths
            // mark each pixel whose alpha is below 255.
            const uint8_t* a = alpha && depth != 24 ? alpha->GetScanline(y) : nullptr;
            for (int32_t x = 0; a && x < width; ++x)
                if (a[x] < 255) maskRow[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            put(maskRow.data(), maskRowLen);
        }

        uint8_t* entry = &directory[size_t(i) * 16];
        // A side of 256 becomes 0 through the byte conversion, matching the reader's rule.
        entry[0] = uint8_t(width);
        entry[1] = uint8_t(height);
        // True-colour entries store planes 1 and the bit count. Paletted ones store the colour
        // count, capped at 255 (4 bits: 16, 8 bits: 255).
        if (depth >= 24) {
            Put16(entry + 4, 1);
            Put16(entry + 6, uint32_t(depth));
        } else {
            entry[2] = uint8_t(std::min(1 << depth, 255));
        }
        // The size is the number of bytes written for this image. The offset is the absolute
        // stream position.
        Put32(entry + 8, uint32_t(stream.Position() - imageStart));
        Put32(entry + 12, uint32_t(imageStart));
    }
    const int64_t end = stream.Position();
    // The stream seeks back to rewrite the finished directory, then returns to the end so callers
    // continue after the icon.
    stream.SetPosition(directoryStart);
    put(directory.data(), int64_t(directory.size()));
    stream.SetPosition(end);
}
