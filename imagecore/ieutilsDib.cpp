// The DIB-section bitmap and the scratch bitmap.

#include "imagecore/ieutilsDib.h"

#include <cstdlib>
#include <cstring>

namespace {

// A row length and block size that fit the 32-bit fields, or -1.
int64_t CheckedRowLen(int32_t width, int32_t height, int32_t bitCount) {
    // Zero, negative or missing dimensions give -1 at once, so IERowLen only sees positive values.
    if (width < 1 || height < 1 || bitCount < 1) return -1;
    const int64_t rowLen = IERowLen(width, bitCount, 32);
    // The product is taken in 64 bits, so a large width times a large height cannot wrap before it
    // is compared with IEMaxPixelDataSize.
    if (rowLen <= 0 || rowLen * height > IEMaxPixelDataSize) return -1;
    return rowLen;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIEDibbitmap

TIEDibbitmap::TIEDibbitmap() {
    BITMAPINFOHEADER& header = bitmapInfo_.bmiHeader;
    // 40 is the size of BITMAPINFOHEADER. The black and white entries set below give the 1-bit
    // form its two colours.
    header.biSize = 40;
    header.biPlanes = 1;
    header.biCompression = BI_RGB;
    bitmapInfo_.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    bitmapInfo_.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
}

TIEDibbitmap::~TIEDibbitmap() { FreeBits(); }

bool TIEDibbitmap::AllocateBits(int32_t width, int32_t height, int32_t bitCount) {
    // A zero size returns before FreeBits and keeps the current image. A negative size or a wrong
    // depth gets past here, frees the image and then fails, leaving the bitmap empty.
    if (width == 0 || height == 0) return false;
    FreeBits();
    const int64_t rowLen = CheckedRowLen(width, height, bitCount);
    if (rowLen < 0 || (bitCount != 1 && bitCount != 24)) return false;

    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) return false;
    BITMAPINFOHEADER& header = bitmapInfo_.bmiHeader;
    header.biWidth = width;
    // Because the height is positive, row 0 of the image is the last row in memory, and
    // GetScanline flips the index to match.
    header.biHeight = height;   // positive: rows bottom-up
    header.biBitCount = uint16_t(bitCount);
    header.biSizeImage = uint32_t(rowLen * height);

    // The platform call takes a full-size info block; ours carries the two entries it reads.
    BITMAPINFO info{};
    info.bmiHeader = header;
    info.bmiColors[0] = bitmapInfo_.bmiColors[0];
    info.bmiColors[1] = bitmapInfo_.bmiColors[1];
    void* bits = nullptr;
    dibSection_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Each failure path calls FreeBits, which deletes whatever context or section was already made
    // and zeroes the size fields.
    if (!dibSection_ || !bits) {
        FreeBits();
        return false;
    }
    // SelectObject returns the context's previous bitmap. FreeBits selects it back before deleting
    // the section, because GDI will not delete a bitmap that is still selected into a context.
    oldBitmap_ = SelectObject(dc_, dibSection_);
    if (!oldBitmap_) {
        FreeBits();
        return false;
    }
    // The fields are set only after every step has succeeded, so a failed call leaves them all
    // zero.
    bits_ = static_cast<uint8_t*>(bits);
    width_ = width;
    height_ = height;
    bitCount_ = bitCount;
    rowLen_ = int32_t(rowLen);
    return true;
}

void TIEDibbitmap::FreeBits() {
    // The original bitmap must be restored before DeleteObject; reversing these steps would leave
    // the section undeleted.
    if (dc_ && oldBitmap_) SelectObject(dc_, oldBitmap_);
    if (dibSection_) DeleteObject(dibSection_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    dibSection_ = nullptr;
    oldBitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = bitCount_ = rowLen_ = 0;
}

uint8_t* TIEDibbitmap::GetScanline(int32_t row) {
    if (!bits_ || row < 0 || row >= height_) return nullptr;
    // Rows are bottom-up. For example, with height 4, row 0 is at offset rowLen * 3 and row 3 is
    // at offset 0.
    return bits_ + size_t(rowLen_) * size_t(height_ - 1 - row);
}

TIEPixelFormat TIEDibbitmap::GetPixelFormat() {
    if (bitCount_ == 1) return ie1g;
    if (bitCount_ == 24) return ie24RGB;
    return ieNull;
}

TRGB TIEDibbitmap::GetPaletteColor(int32_t) { return TRGB{}; }

void TIEDibbitmap::SetPaletteColor(int32_t, TRGB) {}

bool TIEDibbitmap::Allocate(int32_t width, int32_t height, TIEPixelFormat pixelFormat) {
    if (pixelFormat == ie1g) return AllocateBits(width, height, 1);
    if (pixelFormat == ie24RGB) return AllocateBits(width, height, 24);
    return false;
}

void TIEDibbitmap::Assign(TObject* source) {
    auto* other = dynamic_cast<TIEDibbitmap*>(source);
    if (!other || other == this) return;
    if (!other->bits_) {
        FreeBits();
        return;
    }
    // With the same width and depth, the new row length equals the source's, so both blocks are
    // rowLen * height bytes. If allocation fails, this bitmap stays empty.
    if (AllocateBits(other->width_, other->height_, other->bitCount_))
        std::memcpy(bits_, other->bits_, size_t(rowLen_) * size_t(height_));
}

// ---------------------------------------------------------------------------------------------
// TIEWorkBitmap

TIEWorkBitmap::TIEWorkBitmap(int32_t width, int32_t height, int32_t bitCount) {
    // Otherwise the bitmap is left empty, with all fields zero from their initialisers.
    if (width > 0 && height > 0) Allocate(width, height, bitCount);
}

TIEWorkBitmap::~TIEWorkBitmap() { FreeBits(); }

void TIEWorkBitmap::Allocate(int32_t width, int32_t height, int32_t bitCount) {
    // When the block is reused, its old pixels are kept and not cleared.
    if (bits_ && width == width_ && height == height_ && bitCount == bitCount_) return;
    FreeBits();
    const int64_t rowLen = CheckedRowLen(width, height, bitCount);
    if (rowLen < 0) return;
    // calloc returns a zero-filled block. The byte count has already been bounded by
    // CheckedRowLen.
    bits_ = static_cast<uint8_t*>(std::calloc(size_t(rowLen) * size_t(height), 1));
    if (!bits_) return;
    width_ = width;
    height_ = height;
    bitCount_ = bitCount;
    rowLen_ = int32_t(rowLen);
}

void TIEWorkBitmap::FreeBits() {
    // free on nullptr does nothing, so FreeBits on an empty bitmap only resets the fields.
    std::free(bits_);
    bits_ = nullptr;
    width_ = height_ = bitCount_ = rowLen_ = 0;
}

uint8_t* TIEWorkBitmap::GetScanline(int32_t row) {
    if (!bits_ || row < 0 || row >= height_) return nullptr;
    return bits_ + size_t(rowLen_) * size_t(height_ - 1 - row);
}
