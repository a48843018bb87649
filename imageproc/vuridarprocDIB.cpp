/*
 * Moves images between packed Windows DIB blocks and the library's bitmaps, and copies and
 * compares bitmaps. Reading starts with ParseDib, which checks a block and records its header,
 * colour table or masks, and pixel data in a DibLayout. DecodeRgbDib and DecodeYuvDib then each
 * run twice: first with no bitmap, to check that the data covers every row, then into a bitmap
 * allocated only after that check. CopyToDib goes the other way, writing a rectangle of a 1-bit,
 * 8-bit or 24-bit bitmap as a bottom-up DIB in a movable global block. DrawDIBToDibbitmap hands a
 * checked DIB to DrawDib instead of decoding it.
 */
#include "imageproc/vuridarprocDIB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsOverlay.h"
#include "imagecore/ieioservices.h"
#include "imageproc/vuridarprocRows.h"

namespace {

// Packs four characters with the first in the low byte, the order in which a FourCC code sits in
// biCompression.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Little-endian 32-bit read from bytes of any alignment.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One inch is 0.0254 m, so pixels per metre are dpi × 39.37, truncated; 96 dpi gives 3779.
int32_t DpiToPelsPerMeter(int32_t dpi) { return int32_t(std::trunc(dpi * 39.3700787)); }

// What a packed DIB holds, every part checked against the block: the header, the colour table
// (or the three bit masks) and the pixel data with its size.
struct DibLayout {
    BITMAPINFOHEADER header;
    const uint8_t* extra = nullptr;  // colour table or masks, right after the header
    // Colour table length: 0 when the DIB has no table, and never above 256.
    uint32_t tableEntries = 0;
    // Filled only for BI_BITFIELDS at 16 or 32 bits.
    uint32_t masks[3] = {};
    // Start of the pixel data: either the separate bits pointer or the bytes after the table, with
    // dataSize as its length.
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;    // rows, always positive
    bool topDown = false;  // a negative biHeight: the first row is the top row

    // Reads the first three bytes of the 4-byte entry at index, in stored order. An index past the
    // table gives a zeroed colour instead of a read beyond it.
    TRGB TableColor(uint32_t index) const {
        if (index >= tableEntries) return TRGB{};
        const uint8_t* entry = extra + size_t(index) * 4;
        return TRGB{entry[0], entry[1], entry[2]};
    }
};

bool IsPlainDepth(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// False when the block cannot hold the header, the table or the masks, or the size is unusable.
// Pixel data: bits when given, else whatever follows the table.
bool ParseDib(const void* dib, size_t dibSize, const void* bits, size_t bitsSize, DibLayout& layout) {
    // The header is copied out with memcpy, so the block need not be aligned.
    if (!dib || dibSize < sizeof(BITMAPINFOHEADER)) return false;
    const auto* block = static_cast<const uint8_t*>(dib);
    std::memcpy(&layout.header, block, sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER& h = layout.header;
    // biSize may exceed 40 for longer headers; the table still begins biSize bytes into the block.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > dibSize) return false;
    // Negating the lowest int32 would overflow, so that height is refused, along with a zero
    // height and a width that is not positive.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<int32_t>::min()) return false;
    layout.width = h.biWidth;
    layout.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    layout.topDown = h.biHeight < 0;

    size_t extraBytes = 0;
    const bool plain = h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    if (plain && (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8)) {
        // A biClrUsed of 0 means the full table of 2^bits entries: an 8-bit DIB then has 256
        // entries, or 1024 bytes.
        layout.tableEntries = h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount;
        if (layout.tableEntries > 256) return false;
        extraBytes = size_t(layout.tableEntries) * 4;
    } else if (h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)) {
        // Three 4-byte masks follow the header.
        extraBytes = 12;
    }
    // The subtraction cannot wrap, because biSize ≤ dibSize was checked above.
    if (dibSize - h.biSize < extraBytes) return false;
    layout.extra = block + h.biSize;
    if (extraBytes == 12)
        for (int i = 0; i < 3; ++i) layout.masks[i] = ReadU32(layout.extra + 4 * i);
    if (bits) {
        layout.data = static_cast<const uint8_t*>(bits);
        layout.dataSize = bitsSize;
    } else {
        layout.data = layout.extra + extraBytes;
        layout.dataSize = dibSize - h.biSize - extraBytes;
    }
    return true;
}

// Bytes of pixel data the uncompressed rows need; 0 when they could not be addressed.
size_t RowDataSize(const DibLayout& layout, int64_t rowLen) {
    int64_t total = 0;
    // The product is checked for overflow. For example, width 3 at 24 bits pads 9 bytes to a
    // rowLen of 12, and 5 rows then need 60 bytes.
    if (rowLen <= 0 || __builtin_mul_overflow(rowLen, int64_t(layout.height), &total)) return 0;
    return size_t(total);
}

// Width of the lowest run of set bits of a mask.
int32_t LowRunWidth(uint32_t mask) {
    // A zero mask has no run and would make the loop below run forever.
    if (mask == 0) return 0;
    while (!(mask & 1)) mask >>= 1;
    int32_t width = 0;
    while (mask & 1) {
        ++width;
        mask >>= 1;
    }
    return width;
}

// Shifts right by a positive, left by a negative amount, keeping the low byte.
uint8_t ShiftToByte(uint32_t value, int32_t right) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such amounts give 0.
    if (right >= 32 || right <= -32) return 0;
    return uint8_t(right >= 0 ? value >> right : value << -right);
}

// With bitmap nullptr only checks that the data holds every row.
bool DecodeRgbDib(const DibLayout& layout, TIEBitmap* bitmap) {
    const BITMAPINFOHEADER& h = layout.header;
    // Combinations not decoded here return true and leave the bitmap as it is: other compressions,
    // 24-bit with BI_BITFIELDS, and 1-, 4- or 8-bit with BI_BITFIELDS.
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return true;
    if (h.biBitCount == 24 && h.biCompression != BI_RGB) return true;
    if (h.biBitCount <= 8 && h.biCompression != BI_RGB) return true;
    // Source rows are padded to a multiple of 4 bytes.
    const int64_t rowLen = IERowLen(layout.width, h.biBitCount, 32);
    const size_t needed = RowDataSize(layout, rowLen);
    if (needed == 0 || layout.dataSize < needed) return false;
    if (!bitmap) return true;

    // Without BI_BITFIELDS, 16-bit pixels use the 5-5-5 masks; 32-bit pixels never use masks.
    uint32_t masks[3] = {0x7C00, 0x3E0, 0x1F};
    if (h.biBitCount == 16 && h.biCompression == BI_BITFIELDS) std::copy(layout.masks, layout.masks + 3, masks);
    const int32_t mR = LowRunWidth(masks[0]), mG = LowRunWidth(masks[1]), mB = LowRunWidth(masks[2]);

    for (int32_t y = 0; y < layout.height; ++y) {
        const uint8_t* source = layout.data + size_t(rowLen) * size_t(y);
        // A bottom-up DIB stores the bottom row first, so data row 0 goes to the last bitmap row
        // unless biHeight was negative.
        uint8_t* row = bitmap->GetScanline(layout.topDown ? y : layout.height - 1 - y);
        if (!row) return false;
        auto* pixels = reinterpret_cast<TRGB*>(row);
        switch (h.biBitCount) {
        // 1-bit rows are copied raw into the ie1g bitmap, up to the shorter of the two row
        // lengths; the colour table is not applied.
        case 1: std::memcpy(row, source, size_t(std::min<int64_t>(rowLen, bitmap->GetRowLen()))); break;
        case 4:
            for (int32_t x = 0; x < layout.width; ++x) {
                const uint8_t byte = source[x >> 1];
                // The high nibble is the left pixel of each pair.
                pixels[x] = layout.TableColor((x & 1) ? byte & 0x0F : byte >> 4);
            }
            break;
        case 8:
            for (int32_t x = 0; x < layout.width; ++x) pixels[x] = layout.TableColor(source[x]);
            break;
        case 16:
            for (int32_t x = 0; x < layout.width; ++x) {
                const uint32_t p = uint32_t(source[2 * x]) | uint32_t(source[2 * x + 1]) << 8;
                // The shift is the width of this field plus the widths of the fields below it,
                // minus 8, which puts the field's top bit in bit 7. With 5-5-5 masks, red shifts
                // right by 7 (0x7C00 becomes 0xF8), green right by 2 and blue left by 3; with
                // 5-6-5, green shifts right by 3 (0x7E0 becomes 0xFC).
                pixels[x].r = ShiftToByte(p & masks[0], mR + mG + mB - 8);
                pixels[x].g = ShiftToByte(p & masks[1], mG + mB - 8);
                pixels[x].b = ShiftToByte((p & 0xFF) & (masks[2] & 0xFF), mB - 8);
            }
            break;
        // 24-bit rows copy straight, while 32-bit pixels keep their first three bytes and drop the
        // fourth.
        case 24: std::memcpy(row, source, size_t(layout.width) * 3); break;
        case 32:
            for (int32_t x = 0; x < layout.width; ++x)
                pixels[x] = TRGB{source[4 * x], source[4 * x + 1], source[4 * x + 2]};
            break;
        default: break;
        }
    }
    return true;
}

// --- YUV frames ---

struct Yuv {
    // One pixel's luma and its two chroma values, U and V.
    int32_t y, u, v;
};

// One group of a packed YUV row: its bytes give pixelsPerGroup pixels.
using GroupDecoder = void (*)(const uint8_t* g, Yuv* out);

struct PackedYuvFormat {
    uint32_t fourCC;
    // For example, UYVY packs 2 pixels into 4 bytes and Y41P packs 8 pixels into 12 bytes.
    int32_t pixelsPerGroup;
    int32_t bytesPerGroup;
    // For a positive height, the first data row is the bottom image row.
    bool bottomUp;
    GroupDecoder decode;
};

// Byte order U Y0 V Y1; both pixels share the U and V.
void DecodeUYVY(const uint8_t* g, Yuv* out) {
    out[0] = {g[1], g[0], g[2]};
    out[1] = {g[3], g[0], g[2]};
}
// Byte order Y0 U Y1 V.
void DecodeYUY2(const uint8_t* g, Yuv* out) {
    out[0] = {g[0], g[1], g[3]};
    out[1] = {g[2], g[1], g[3]};
}
// Byte order Y0 V Y1 U.
void DecodeYVYU(const uint8_t* g, Yuv* out) {
    out[0] = {g[0], g[3], g[1]};
    out[1] = {g[2], g[3], g[1]};
}
void DecodeIYU1(const uint8_t* g, Yuv* out) {  // U Y0 Y1 V Y2 Y3
    // The lumas sit at bytes 1, 2, 4 and 5; all four pixels share U at byte 0 and V at byte 3.
    for (int i = 0; i < 4; ++i) out[i] = {g[i < 2 ? 1 + i : 2 + i], g[0], g[3]};
}
// Three bytes per pixel, U Y V, with nothing shared.
void DecodeIYU2(const uint8_t* g, Yuv* out) { out[0] = {g[1], g[0], g[2]}; }
void DecodeY41P(const uint8_t* g, Yuv* out) {  // U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7
    const int32_t luma[8] = {g[1], g[3], g[5], g[7], g[8], g[9], g[10], g[11]};
    // Pixels 0 to 3 take U0 and V0; pixels 4 to 7 take U4 and V4.
    for (int i = 0; i < 8; ++i) out[i] = {luma[i], i < 4 ? g[0] : g[4], i < 4 ? g[2] : g[6]};
}
void DecodeY211(const uint8_t* g, Yuv* out) {  // Y0 U Y2 V
    // Each luma serves two pixels: pixels 0 and 1 take Y0, and pixels 2 and 3 take Y2.
    for (int i = 0; i < 4; ++i) out[i] = {i < 2 ? g[0] : g[2], g[1], g[3]};
}
void DecodeCLJR(const uint8_t* g, Yuv* out) {
    // The little-endian word holds V in bits 0 to 5, U in bits 6 to 11, and four 5-bit lumas from
    // bit 12 upward, with pixel 0 lowest.
    const uint32_t word = ReadU32(g);
    const int32_t v = int32_t(word & 0x3F), u = int32_t((word >> 6) & 0x3F);
    for (int i = 0; i < 4; ++i) out[i] = {int32_t((word >> (12 + 5 * i)) & 0x1F), u, v};
}

// Searched linearly by FourCC. UYNV and YUNV reuse the UYVY and YUY2 decoders, and cyuv differs
// from UYVY only in row order.
constexpr std::array<PackedYuvFormat, 11> packedYuvFormats{{
    {FourCC("UYVY"), 2, 4, false, DecodeUYVY},
    {FourCC("UYNV"), 2, 4, false, DecodeUYVY},
    {FourCC("cyuv"), 2, 4, true, DecodeUYVY},
    {FourCC("YUY2"), 2, 4, false, DecodeYUY2},
    {FourCC("YUNV"), 2, 4, false, DecodeYUY2},
    {FourCC("YVYU"), 2, 4, false, DecodeYVYU},
    {FourCC("IYU1"), 4, 6, false, DecodeIYU1},
    {FourCC("IYU2"), 1, 3, false, DecodeIYU2},
    {FourCC("Y41P"), 8, 12, true, DecodeY41P},
    {FourCC("Y211"), 4, 4, false, DecodeY211},
    {FourCC("CLJR"), 4, 4, false, DecodeCLJR},
}};

struct PlanarYuvFormat {
    uint32_t fourCC;
    int32_t subsampling;  // one chroma sample per subsampling x subsampling pixels
    bool vFirst;          // the V plane precedes the U plane
};

// YVU9 keeps one chroma sample per 4 × 4 block, the others one per 2 × 2 block.
constexpr std::array<PlanarYuvFormat, 4> planarYuvFormats{{
    {FourCC("I420"), 2, false},
    {FourCC("IYUV"), 2, false},
    {FourCC("YV12"), 2, true},
    {FourCC("YVU9"), 4, true},
}};

void StoreYuv(TRGB* pixels, int32_t x, const Yuv& sample) { YCbCrToRGB(sample.y, sample.u, sample.v, pixels[x]); }

// The first data row becomes row 0 (top-down) or the last row; a negative height turns that round.
int32_t DestRow(const DibLayout& layout, bool bottomUp, int32_t dataRow) {
    // The first data row goes to the bottom when exactly one of bottomUp and a negative height
    // holds. For example, a cyuv frame of positive height 4 puts data row 0 in row 3.
    const bool fromBottom = bottomUp != layout.topDown;
    return fromBottom ? layout.height - 1 - dataRow : dataRow;
}

// False for data too short; with bitmap nullptr only that is checked. A FourCC not known here
// leaves the bitmap as it is.
bool DecodeYuvDib(const DibLayout& layout, TIEBitmap* bitmap) {
    const uint32_t code = layout.header.biCompression;
    const int64_t width = layout.width, height = layout.height;
    for (const PackedYuvFormat& format : packedYuvFormats) {
        if (format.fourCC != code) continue;
        // Groups are rounded up, and rows carry no padding: a YUY2 frame of width 5 has 3 groups
        // and a 12-byte stride.
        const int64_t groups = (width + format.pixelsPerGroup - 1) / format.pixelsPerGroup;
        const int64_t stride = groups * format.bytesPerGroup;
        int64_t needed = 0;
        // All rows are checked before any is written, and the call without a bitmap ends here.
        if (__builtin_mul_overflow(stride, height, &needed) || uint64_t(needed) > layout.dataSize) return false;
        if (!bitmap) return true;
        Yuv samples[8];
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t* source = layout.data + size_t(stride) * size_t(row);
            auto* pixels = reinterpret_cast<TRGB*>(bitmap->GetScanline(DestRow(layout, format.bottomUp, row)));
            if (!pixels) return false;
            for (int64_t group = 0; group < groups; ++group) {
                format.decode(source + group * format.bytesPerGroup, samples);
                for (int32_t i = 0; i < format.pixelsPerGroup; ++i) {
                    const int64_t x = group * format.pixelsPerGroup + i;
                    // The last group may reach past the width; its samples beyond the width are
                    // dropped.
                    if (x < width) StoreYuv(pixels, int32_t(x), samples[i]);
                }
            }
        }
        return true;
    }
    for (const PlanarYuvFormat& format : planarYuvFormats) {
        if (format.fourCC != code) continue;
        // Chroma sizes truncate: a 5 × 5 I420 frame has 2 × 2 chroma planes, and the clamps below
        // let the last column and row reuse the last sample.
        const int64_t chromaWidth = width / format.subsampling, chromaHeight = height / format.subsampling;
        const uint64_t lumaSize = uint64_t(width) * uint64_t(height);
        const uint64_t chromaSize = uint64_t(chromaWidth) * uint64_t(chromaHeight);
        // The planes follow each other without padding: width × height luma bytes, then the two
        // chroma planes.
        if (lumaSize + 2 * chromaSize > layout.dataSize) return false;
        if (!bitmap) return true;
        const uint8_t* lumaPlane = layout.data;
        const uint8_t* firstChroma = lumaPlane + lumaSize;
        const uint8_t* secondChroma = firstChroma + chromaSize;
        const uint8_t* uPlane = format.vFirst ? secondChroma : firstChroma;
        const uint8_t* vPlane = format.vFirst ? firstChroma : secondChroma;
        // A frame narrower or lower than one chroma block has no chroma: neutral.
        auto chroma = [&](const uint8_t* plane, int64_t x, int64_t y) -> int32_t {
            if (chromaSize == 0) return 128;
            const int64_t cx = std::min(x / format.subsampling, chromaWidth - 1);
            const int64_t cy = std::min(y / format.subsampling, chromaHeight - 1);
            return plane[cy * chromaWidth + cx];
        };
        for (int32_t row = 0; row < height; ++row) {
            // Planar frames put data row 0 in the top row for a positive height and in the bottom
            // row for a negative one.
            auto* pixels = reinterpret_cast<TRGB*>(bitmap->GetScanline(DestRow(layout, false, row)));
            if (!pixels) return false;
            for (int32_t x = 0; x < width; ++x)
                StoreYuv(pixels, x, {lumaPlane[row * width + x], chroma(uPlane, x, row), chroma(vPlane, x, row)});
        }
        return true;
    }
    return true;
}

// Writes the rectangle [x1,x2) × [y1,y2) as a packed DIB (header, table, bottom-up rows) into a
// movable global block, which it returns unlocked and which the caller then owns. A zero x2 or y2
// stands for the full width or height. It returns 0 for an empty rectangle or a failed allocation
// or lock.
HGLOBAL CopyToDib(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dpiX, int32_t dpiY) {
    WriteDebugLog("_CopyBitmaptoDIBEx: begin");
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    // Other formats go through a 24-bit copy and a recursive call, which returns 0 if the copy
    // cannot be made 24-bit.
    if (format != ie1g && format != ie8g && format != ie8p && format != ie24RGB) {
        WriteDebugLog("_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse");
        TIEBitmap copy;
        copy.Assign(&bitmap);
        if (!copy.IsEmpty()) {
            copy.SetPixelFormat(ie24RGB);
            if (copy.GetPixelFormat() != ie24RGB) return 0;
            return CopyToDib(copy, x1, y1, x2, y2, dpiX, dpiY);
        }
    }
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    if (x2 == 0) x2 = width;
    if (y2 == 0) y2 = height;
    // A rectangle reaching outside the bitmap is cut to it, so no row is read past its end.
    x1 = std::clamp(x1, 0, width);
    x2 = std::clamp(x2, 0, width);
    y1 = std::clamp(y1, 0, height);
    y2 = std::clamp(y2, 0, height);
    const int32_t w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0) return 0;
    // 1-bit DIBs carry a two-entry table (8 bytes), 8-bit ones a 256-entry table (1024 bytes), and
    // 24-bit ones none.
    const int32_t bitCount = format == ie1g ? 1 : (format == ie24RGB ? 24 : 8);
    // Rows are padded to a multiple of 4 bytes: width 10 at 24 bits uses 30 bytes, padded to 32.
    const int64_t rowLen = IERowLen(w, bitCount, 32);
    const int64_t tableSize = format == ie1g ? 8 : (format == ie24RGB ? 0 : 1024);
    const int64_t blockSize = 44 + tableSize + rowLen * h;
    WriteDebugLog("_CopyBitmaptoDIBEx: allocate " + std::to_string(blockSize) + " bytes");
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size_t(blockSize));
    if (!block) return 0;
    auto* dib = static_cast<uint8_t*>(GlobalLock(block));
    if (!dib) {
        GlobalFree(block);
        return 0;
    }
    // Header: biSize, biWidth, biHeight (bottom-up), biPlanes, biBitCount, biCompression,
    // biSizeImage, biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bitCount);
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = DpiToPelsPerMeter(dpiX);
    header.biYPelsPerMeter = DpiToPelsPerMeter(dpiY);
    std::memcpy(dib, &header, sizeof header);
    uint8_t* table = dib + 40;
    uint8_t* rows = table + tableSize;

    if (format == ie1g) {
        WriteDebugLog("_CopyBitmaptoDIBEx: ie1g");
        const RGBQUAD white{0xFF, 0xFF, 0xFF, 0xFF};
        // Entry 1 is white, so set bits show white; RGBQUAD order is blue, green, red, reserved.
        std::memcpy(table + 4, &white, 4);
    } else if (format == ie8g || format == ie8p) {
        WriteDebugLog("_CopyBitmaptoDIBEx: ie8g or ie8p");
        for (int32_t i = 0; i < 256; ++i) {
            // ie8g writes a gray ramp and ie8p writes the bitmap's own palette, both reordered
            // into RGBQUAD order.
            const TRGB color = format == ie8g ? TRGB{uint8_t(i), uint8_t(i), uint8_t(i)} : bitmap.GetPaletteColor(i);
            const RGBQUAD entry{color.b, color.g, color.r, 0};
            std::memcpy(table + 4 * i, &entry, 4);
        }
    } else {
        WriteDebugLog("_CopyBitmaptoDIBEx: ie24RGB");
    }
    const int32_t sourceRowLen = bitmap.GetRowLen();
    // Source rows are walked from the bottom up, so the rectangle's lowest row becomes the first
    // DIB row: with y1 0 and y2 3, source row 2 lands in DIB row 0.
    for (int32_t y = y2 - 1; y >= y1; --y) {
        uint8_t* dest = rows + size_t(rowLen) * size_t(y2 - 1 - y);
        const uint8_t* source = bitmap.GetScanline(y);
        // A row the bitmap cannot supply is left as allocated.
        if (!source) continue;
        if (format == ie1g)
            CopyBitRun(dest, source, 0, sourceRowLen, w, x1);
        else if (format == ie24RGB)
            std::memcpy(dest, source + size_t(x1) * 3, size_t(w) * 3);
        else
            std::memcpy(dest, source + x1, size_t(w));
    }
    GlobalUnlock(block);
    return block;
}

// Runs f on the locked bytes of a global block.
template <typename F>
int32_t WithLockedBlock(HGLOBAL block, F f) {
    // GlobalSize may report more than was requested, and f receives that size. If the block cannot
    // be locked, f is not called and the result is 0.
    const size_t size = GlobalSize(block);
    const void* bytes = GlobalLock(block);
    if (!bytes) return 0;
    const int32_t result = f(bytes, size);
    GlobalUnlock(block);
    return result;
}

}  // namespace

HGLOBAL _CopyBitmaptoDIBEx(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dpiX,
                           int32_t dpiY) {
    return CopyToDib(bitmap, x1, y1, x2, y2, dpiX, dpiY);
}

// Converts limited-range luma (16 to 235) and chroma centred on 128; cb is U and cr is V. Each
// channel is rounded and clamped to 0 to 255: y 235 with cb and cr at 128 gives e = 254.9, so 255
// in every channel.
TRGB& YCbCrToRGB(int32_t y, int32_t cb, int32_t cr, TRGB& rgb) {
    const double e = 1.164 * (y - 16);
    auto toByte = [](double value) { return uint8_t(std::clamp(std::nearbyint(value), 0.0, 255.0)); };
    rgb.b = toByte(e + 2.018 * (cb - 128));
    rgb.g = toByte(e - 0.813 * (cr - 128) - 0.391 * (cb - 128));
    rgb.r = toByte(e + 1.596 * (cr - 128));
    return rgb;
}

// Decodes a packed DIB into a 24-bit bitmap, or a 1-bit one for 1-bit DIBs, and returns
// biBitCount. A failed parse or too little data frees the bitmap and returns 0; a failed Allocate
// also returns 0. bits, when given, supplies the pixel data apart from the header block.
int32_t DIBToIEBitmap(const void* dib, size_t dibSize, TIEBitmap& bitmap, const void* bits, size_t bitsSize) {
    DibLayout layout;
    if (!ParseDib(dib, dibSize, bits, bitsSize, layout)) {
        bitmap.FreeImage(true);
        return 0;
    }
    const uint16_t bitCount = layout.header.biBitCount;
    const uint32_t compression = layout.header.biCompression;
    // The data is checked before the bitmap is allocated, so a header claiming a huge image over
    // a few bytes allocates nothing.
    auto decode = [&](TIEBitmap* target) {
        // Codes up to BI_BITFIELDS go to the RGB decoder; higher codes are taken as FourCCs for
        // the YUV decoder.
        if (compression <= BI_BITFIELDS) return !IsPlainDepth(bitCount) || DecodeRgbDib(layout, target);
        // No YUV layout decodes into a 1-bit image.
        return bitCount == 1 || DecodeYuvDib(layout, target);
    };
    if (!decode(nullptr)) {
        bitmap.FreeImage(true);
        return 0;
    }
    if (!bitmap.Allocate(layout.width, layout.height, bitCount == 1 ? ie1g : ie24RGB)) return 0;
    if (!decode(&bitmap)) {
        bitmap.FreeImage(true);
        return 0;
    }
    return bitCount;
}

// The block stays locked for the call, and the result is 0 if it cannot be locked.
int32_t DIBToIEBitmap(HGLOBAL dib, TIEBitmap& bitmap, const void* bits, size_t bitsSize) {
    const int32_t result = WithLockedBlock(
        dib, [&](const void* bytes, size_t size) { return DIBToIEBitmap(bytes, size, bitmap, bits, bitsSize); });
    return result;
}

// Draws a packed DIB through DrawDib into dest, sized to the DIB at 1 or 24 bits, and returns
// biBitCount, or 0 on a failed parse, allocation or data check. Depths outside 1, 4, 8, 16, 24 and
// 32 return their bit count before dest is allocated. Other compressions return it after
// allocation, with nothing drawn.
int32_t DrawDIBToDibbitmap(const void* dib, size_t dibSize, TIEDibbitmap& dest, const void* bits, size_t bitsSize) {
    DibLayout layout;
    if (!ParseDib(dib, dibSize, bits, bitsSize, layout)) return 0;
    const BITMAPINFOHEADER& h = layout.header;
    if (!IsPlainDepth(h.biBitCount)) return h.biBitCount;
    if (!dest.AllocateBits(layout.width, layout.height, h.biBitCount == 1 ? 1 : 24)) return 0;
    const bool drawable =
        h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32));
    if (!drawable) return h.biBitCount;
    const size_t needed = RowDataSize(layout, IERowLen(layout.width, h.biBitCount, 32));
    // Too little data frees the bits allocated just above.
    if (needed == 0 || layout.dataSize < needed) {
        dest.FreeBits();
        return 0;
    }
    // DrawDib reads the table (or masks) right after a 40-byte header: give it one built so.
    BITMAPINFO info{};
    info.bmiHeader = h;
    info.bmiHeader.biSize = 40;
    const uint32_t extraEntries = layout.tableEntries ? layout.tableEntries : (h.biCompression == BI_BITFIELDS ? 3 : 0);
    std::memcpy(info.bmiColors, layout.extra, size_t(extraEntries) * 4);
    HDRAWDIB drawDib = IEDrawDibOpen();
    // The DIB is drawn 1:1 from its origin to (0, 0) in dest.
    IEDrawDibDraw(drawDib, dest.DC(), 0, 0, layout.width, layout.height, &info.bmiHeader, layout.data, 0, 0,
                  layout.width, layout.height, 0);
    IEDrawDibClose(drawDib);
    return h.biBitCount;
}

int32_t DrawDIBToDibbitmap(HGLOBAL dib, TIEDibbitmap& dest, const void* bits, size_t bitsSize) {
    return WithLockedBlock(
        dib, [&](const void* bytes, size_t size) { return DrawDIBToDibbitmap(bytes, size, dest, bits, bitsSize); });
}

namespace {

// Bits a framework bitmap stores per pixel (15-bit pixels take 16).
int32_t StoredBits(TPixelFormat format) {
    const int32_t bits = IEVclPixelFormatBits(format);
    return bits == 15 ? 16 : bits;
}

}  // namespace

// Copies source's format, size, pixels and, for formats of at most 8 bits, palette into dest;
// copying a bitmap onto itself does nothing. A source with no area leaves dest at 1 × 1 in the
// source's format.
void CopyTBitmap(TBitmap& source, TBitmap& dest) {
    if (&source == &dest) return;
    const TPixelFormat format = source.PixelFormat();
    const int32_t width = source.Width(), height = source.Height();
    if (width <= 0 || height <= 0) {
        dest.SetPixelFormat(format);
        dest.SetSize(1, 1);
        return;
    }
    // dest is resized only when its size or format differs.
    if (dest.Width() != width || dest.Height() != height || dest.PixelFormat() != format) {
        dest.SetPixelFormat(format);
        dest.SetSize(1, 1);
        dest.SetSize(width, height);
    }
    // Palette formats need the colour table as well, or the copied indices show other colours.
    if (StoredBits(format) <= 8 && source.Palette()) dest.SetPalette(CopyPalette(source.Palette()));
    // Both bitmaps keep their rows in one bottom-up block: one move copies them all.
    const uint8_t* sourceBlock = std::min(source.ScanLine(0), source.ScanLine(height - 1));
    uint8_t* destBlock = std::min(dest.ScanLine(0), dest.ScanLine(height - 1));
    std::memcpy(destBlock, sourceBlock, size_t(IERowLen(width, StoredBits(format), 32)) * size_t(height));
}

// The caller owns the returned copy.
std::unique_ptr<TBitmap> CloneTBitmap(TBitmap& source) {
    auto copy = std::make_unique<TBitmap>();
    CopyTBitmap(source, *copy);
    return copy;
}

namespace {

// Rows are compared byte for byte over the full row length, padding included; a row that either
// bitmap cannot supply counts as a difference.
bool SameRows(TIEBitmap& a, TIEBitmap& b) {
    const int32_t rowLen = a.GetRowLen();
    if (b.GetRowLen() != rowLen) return false;
    for (int32_t y = 0; y < a.GetHeight(); ++y) {
        const uint8_t* rowA = a.GetScanline(y);
        const uint8_t* rowB = b.GetScanline(y);
        if (!rowA || !rowB || std::memcmp(rowA, rowB, size_t(rowLen)) != 0) return false;
    }
    return true;
}

}  // namespace

// Equal when the sizes, the presence of alpha, the pixel rows and the alpha rows all match. Pixel
// format is not compared by itself, only through row length and bytes.
bool CompareIEBitmaps(TIEBitmap& a, TIEBitmap& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.HasAlphaChannel() != b.HasAlphaChannel())
        return false;
    // The same object passes once the size checks do, without reading any rows.
    if (&a == &b) return true;
    if (!SameRows(a, b)) return false;
    if (a.HasAlphaChannel()) return SameRows(*a.GetAlphaChannel(), *b.GetAlphaChannel());
    return true;
}
