// BMP files for TBitmap. A file is read untrusted: the headers are parsed from bytes, and every
// size, offset and count is checked against the stream before anything is allocated or read.
#include "graphics/BMPCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/GDIInternal.h"
#include "graphics/Graphics.h"

namespace {

// Pictures are limited to this many pixels a side (besides the 1 GiB limit of the pixels).
constexpr int64_t kMaxSide = 65535;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

[[noreturn]] void Invalid(const std::string& reason) {
    throw EInvalidGraphic("Bitmap image is not valid: " + reason);
}

// Deletes a bitmap handle unless it is released.
struct HandleGuard {
    HBITMAP handle;
    ~HandleGuard() {
        if (handle) DeleteObject(handle);
    }
    HBITMAP Release() {
        HBITMAP h = handle;
        handle = nullptr;
        return h;
    }
};

// Decodes RLE8 (nibbles false) or RLE4 data into a bottom-up bitmap: pairs (count, value) are
// runs; (0, 0) ends a line, (0, 1) the bitmap, (0, 2, dx, dy) moves, (0, n >= 3) starts n literal
// pixels padded to a whole 16-bit word. Pixels outside the bitmap are dropped; data that ends
// early leaves the remaining pixels at index 0.
void DecodeRLE(const std::vector<uint8_t>& data, gdi::Bitmap& b, bool nibbles) {
    int64_t x = 0, row = 0;   // row 0 is the bottom row
    size_t pos = 0;
    auto put = [&](uint32_t index) {
        if (x >= 0 && x < b.width && row >= 0 && row < b.height) gdi::SetRaw(b, int32_t(x), int32_t(b.height - 1 - row), index);
        ++x;
    };
    while (pos + 2 <= data.size() && row < b.height) {
        uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k) put(nibbles ? ((k & 1) ? value & 0x0F : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (pos + 2 > data.size()) break;
            x += data[pos];
            row += data[pos + 1];
            pos += 2;
        } else {
            size_t bytes = nibbles ? (size_t(value) + 1) / 2 : value;
            if (pos + bytes > data.size()) break;
            for (int k = 0; k < value; ++k)
                put(nibbles ? ((k & 1) ? data[pos + k / 2] & 0x0F : data[pos + k / 2] >> 4) : data[pos + k]);
            pos += bytes + (bytes & 1);
        }
    }
}

}  // namespace

HBITMAP ReadBMP(TStream& stream) {
    int64_t start = stream.Position();
    int64_t total = stream.Size() - start;
    if (total < 14 + 12) Invalid("the file is too short");

    // File header: "BM", file size, two reserved words, offset of the pixels.
    uint8_t fileHeader[14];
    stream.ReadBuffer(fileHeader, 14);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid("no BMP signature");
    uint32_t offBits = Get32(fileHeader + 10);

    // Info header: its size decides the layout (12 for OS/2 core headers).
    uint8_t header[124] = {};
    stream.ReadBuffer(header, 4);
    uint32_t headerSize = Get32(header);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124)
        Invalid(Format("unknown header size %u", headerSize));
    if (total < 14 + int64_t(headerSize)) Invalid("the header is truncated");
    stream.ReadBuffer(header + 4, headerSize - 4);

    int64_t width, height;
    uint32_t bpp, compression = BI_RGB, clrUsed = 0;
    bool core = headerSize == 12;
    if (core) {
        width = Get16(header + 4);
        height = Get16(header + 6);
        bpp = Get16(header + 10);
    } else {
        width = int32_t(Get32(header + 4));
        height = int32_t(Get32(header + 8));
        bpp = Get16(header + 14);
        compression = Get32(header + 16);
        clrUsed = Get32(header + 32);
    }
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Invalid(Format("unsupported bit count %u", bpp));
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        Invalid(Format("bad size %d x %d", width, height));
    if (headerSize == 64 && compression > BI_RLE4) Invalid("unsupported OS/2 compression");
    bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression == BI_RLE8 && bpp != 8) Invalid("RLE8 needs 8 bits per pixel");
    if (compression == BI_RLE4 && bpp != 4) Invalid("RLE4 needs 4 bits per pixel");
    if (compression == BI_BITFIELDS && bpp != 16 && bpp != 32) Invalid("bit fields need 16 or 32 bits per pixel");
    if (compression > BI_BITFIELDS) Invalid(Format("unsupported compression %u", compression));
    if (rle && topDown) Invalid("compressed bitmaps cannot be top-down");
    int64_t stride = gdi::DIBStride(width, int(bpp));
    if (stride * height > MaxBitmapBytes) Invalid("the picture is too large");

    BITMAPINFO info{};
    info.bmiHeader.biWidth = int32_t(width);
    info.bmiHeader.biHeight = int32_t(height);
    info.bmiHeader.biBitCount = uint16_t(bpp);
    info.bmiHeader.biCompression = compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
    int64_t tablePos = 14 + int64_t(headerSize);
    if (compression == BI_BITFIELDS) {
        uint8_t masks[12];
        if (headerSize >= 52) {
            std::memcpy(masks, header + 40, 12);
        } else {
            if (total < tablePos + 12) Invalid("the bit-field masks are truncated");
            stream.ReadBuffer(masks, 12);
            tablePos += 12;
        }
        uint32_t maskValues[3] = {Get32(masks), Get32(masks + 4), Get32(masks + 8)};
        if (!gdi::ValidMasks(maskValues, int(bpp))) Invalid("bad bit-field masks");
        std::memcpy(static_cast<void*>(info.bmiColors), maskValues, sizeof(maskValues));
    }
    if (bpp <= 8) {
        // The colour table: clrUsed entries (the full 2^bpp when 0; more cannot be indexed).
        uint32_t full = 1u << bpp;
        uint32_t count = clrUsed == 0 ? full : std::min(clrUsed, full);
        int64_t entrySize = core ? 3 : 4;
        if (total < tablePos + count * entrySize) Invalid("the colour table is truncated");
        std::vector<uint8_t> table(size_t(count * entrySize));
        stream.ReadBuffer(table.data(), int64_t(table.size()));
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = table.data() + i * entrySize;
            info.bmiColors[i] = RGBQUAD{e[0], e[1], e[2], 0};
        }
        info.bmiHeader.biClrUsed = count;
    }
    if (offBits < 14 + headerSize || int64_t(offBits) > total) Invalid(Format("pixel offset %u outside the file", offBits));

    int64_t available = total - offBits;
    if (!rle && available < stride * height) Invalid("the pixel data is truncated");
    void* bits = nullptr;
    HandleGuard guard{CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
    if (!guard.handle) throw EOutOfResources("Out of system resources");
    gdi::Bitmap& b = *gdi::Get(guard.handle);
    stream.SetPosition(start + offBits);
    if (rle) {
        std::vector<uint8_t> data(static_cast<size_t>(available));
        stream.ReadBuffer(data.data(), available);
        DecodeRLE(data, b, compression == BI_RLE4);
    } else if (!topDown) {
        stream.ReadBuffer(bits, int64_t(b.size));
    } else {
        for (int32_t y = 0; y < b.height; ++y) stream.ReadBuffer(b.Row(y), b.stride);
    }
    return guard.Release();
}

void WriteBMP(TStream& stream, HBITMAP bitmap) {
    const gdi::Bitmap* b = gdi::Get(bitmap);
    if (!b) return;
    bool paletted = b->Paletted();
    uint32_t full = paletted ? 1u << b->bpp : 0;
    uint32_t tableCount = paletted ? (b->colorCount ? b->colorCount : full) : 0;
    bool defaultMasks = (b->bpp == 16 && b->masks[0] == 0x7C00 && b->masks[1] == 0x03E0 && b->masks[2] == 0x1F) ||
                        (b->bpp == 32 && b->masks[0] == 0xFF0000 && b->masks[1] == 0xFF00 && b->masks[2] == 0xFF);
    bool bitfields = (b->bpp == 16 || b->bpp == 32) && !defaultMasks;
    uint32_t offBits = 14 + 40 + (bitfields ? 12 : 0) + tableCount * 4;
    uint32_t imageSize = uint32_t(b->stride) * uint32_t(b->height);

    std::vector<uint8_t> out;
    out.reserve(size_t(offBits) + imageSize);
    // File header: "BM", file size, reserved, pixel offset.
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + imageSize);
    Put32(out, 0);
    Put32(out, offBits);
    // Info header: size, width, height (bottom-up), planes, bit count, compression, image size,
    // resolution (none), colours used, colours important.
    Put32(out, 40);
    Put32(out, uint32_t(b->width));
    Put32(out, uint32_t(b->height));
    Put16(out, 1);
    Put16(out, b->bpp);
    Put32(out, bitfields ? BI_BITFIELDS : BI_RGB);
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, paletted && tableCount < full ? tableCount : 0);
    Put32(out, 0);
    if (bitfields)
        for (uint32_t mask : b->masks) Put32(out, mask);
    for (uint32_t i = 0; i < tableCount; ++i) {
        const RGBQUAD& q = b->colors[i];
        out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    }
    for (int32_t y = b->height - 1; y >= 0; --y) out.insert(out.end(), b->Row(y), b->Row(y) + b->stride);
    stream.WriteBuffer(out.data(), int64_t(out.size()));
}
