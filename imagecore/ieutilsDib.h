// Two light bitmaps beside TIEBitmap: TIEDibbitmap, a 1- or 24-bit image in a device-independent
// bitmap section selected into its own memory device context (so GDI can draw into it while its
// rows stay readable), and TIEWorkBitmap, a bare scratch image for intermediate resampling passes.
// Both keep their rows bottom-up: row y starts at Bits + RowLen * (Height - 1 - y).
#pragma once

#include <cstdint>

#include "graphics/GDI.h"
#include "imagecore/ieutils.h"

// The 48-byte bitmap-info block of a TIEDibbitmap: the 40-byte header and two colour entries,
// black and white, which give the 1-bit form its colours.
struct TIEDibBitmapInfo {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[2];
};
static_assert(sizeof(TIEDibBitmapInfo) == 48);

class TIEDibbitmap : public TIEBaseBitmap {
public:
    TIEDibbitmap();
    ~TIEDibbitmap() override;
    TIEDibbitmap(const TIEDibbitmap&) = delete;
    TIEDibbitmap& operator=(const TIEDibbitmap&) = delete;

    // A zeroed section of that size (both at least 1) and depth (1 or 24 bits) in a new memory
    // context compatible with the screen. False when the size, the depth, the context or the
    // section is refused; the bitmap is then empty.
    bool AllocateBits(int32_t width, int32_t height, int32_t bitCount);
    // Deletes the section and the context; the bitmap becomes empty.
    void FreeBits();

    // nullptr for a row outside the image.
    uint8_t* GetScanline(int32_t row) override;
    int32_t GetBitCount() override { return bitCount_; }
    int32_t GetHeight() override { return height_; }
    int32_t GetWidth() override { return width_; }
    int32_t GetRowLen() override { return rowLen_; }
    // ie1g for 1 bit, ie24RGB for 24 bits, ieNull otherwise.
    TIEPixelFormat GetPixelFormat() override;
    // The section has no palette of its own: always black, nothing stored, length 0.
    TRGB GetPaletteColor(int32_t index) override;
    void SetPaletteColor(int32_t index, TRGB color) override;
    int32_t GetPaletteLength() override { return 0; }
    // ie1g and ie24RGB only; other formats return false and allocate nothing.
    bool Allocate(int32_t width, int32_t height, TIEPixelFormat pixelFormat) override;
    // From another TIEDibbitmap: its size, depth and pixels. Any other object: nothing.
    void Assign(TObject* source) override;

    // The memory context holding the section (nullptr while empty): GDI draws into Bits through
    // it. GDI drawing is immediate here, so rows can be read right after.
    HDC DC() const { return dc_; }
    HBITMAP DIBSection() const { return dibSection_; }
    const TIEDibBitmapInfo& BitmapInfo() const { return bitmapInfo_; }
    uint8_t* Bits() const { return bits_; }

    std::string ClassName() const override { return "TIEDibbitmap"; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitCount_ = 0;
    int32_t rowLen_ = 0;
    HDC dc_ = nullptr;
    HBITMAP dibSection_ = nullptr;
    HBITMAP oldBitmap_ = nullptr;   // what the context held before the section
    TIEDibBitmapInfo bitmapInfo_{};
    uint8_t* bits_ = nullptr;
};

// A scratch image for the resampling filters: size, depth and rows in memory, no palette.
class TIEWorkBitmap : public TObject {
public:
    // Empty; allocated when width and height are both positive.
    TIEWorkBitmap(int32_t width, int32_t height, int32_t bitCount);
    ~TIEWorkBitmap() override;
    TIEWorkBitmap(const TIEWorkBitmap&) = delete;
    TIEWorkBitmap& operator=(const TIEWorkBitmap&) = delete;

    // Nothing when all three equal the current ones (the block is kept); otherwise a new block of
    // RowLen * Height bytes. A size or depth that gives no block (not positive, or larger than
    // IEMaxPixelDataSize) leaves the bitmap empty with Bits nullptr.
    void Allocate(int32_t width, int32_t height, int32_t bitCount);
    void FreeBits();
    // nullptr for a row outside the image or while empty.
    uint8_t* GetScanline(int32_t row);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t BitCount() const { return bitCount_; }
    int32_t RowLen() const { return rowLen_; }
    uint8_t* Bits() const { return bits_; }

    std::string ClassName() const override { return "TIEWorkBitmap"; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitCount_ = 0;
    int32_t rowLen_ = 0;
    uint8_t* bits_ = nullptr;
};
