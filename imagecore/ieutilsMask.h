// The selection mask of an image: a bitmap of the image's size in which a set pixel means
// "selected", 1 bit per pixel for hard-edged selections or 8 bits for soft ones (255 fully
// selected). Besides storage it fills polygons, moves the selection, draws it (XOR overlay,
// animated outline, shaded unselected area) and copies pixels and alpha of one TIEBitmap into
// another where it is set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"

// X of the point that separates the polygons of a poly-polygon.
inline constexpr int32_t IEPolygonSeparatorX = 0xFFFFF;

class TIEMask : public TObject {
public:
    // X1 of the empty bounding box.
    static constexpr int32_t EmptyBoxX1 = 2147483647;

    TIEMask();
    ~TIEMask() override;
    TIEMask(const TIEMask&) = delete;
    TIEMask& operator=(const TIEMask&) = delete;

    // --- storage ---
    // A zero-filled block of height rows; empty box, not full. A size below 1, a depth other
    // than 1 or 8, or a block larger than IEMaxPixelDataSize leaves the mask without bits.
    void AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel);
    void FreeBits();
    // A new zero-filled block of the same depth keeping the top-left part that fits; the box is
    // limited to the new size (emptied when nothing of it is left).
    void Resize(int32_t newWidth, int32_t newHeight);
    // Row 0 is the top row (rows are stored bottom-up); nullptr outside the mask.
    uint8_t* GetScanline(int32_t row);

    // --- pixels ---
    // 0 outside the mask; 1 bit: 0 or the bit's weight in its byte (128 for the first pixel of
    // a byte down to 1); 8 bits: the byte.
    int32_t GetPixel(int32_t x, int32_t y);
    bool IsPointInside(int32_t x, int32_t y) { return GetPixel(x, y) != 0; }
    // Ignored outside the mask. A non-zero value grows the box to include the point.
    void SetPixel(int32_t x, int32_t y, int32_t value);
    // Pixels x1..x2 of row y (clipped to the row): 1 bit: value 1 sets them, anything else clears
    // them; 8 bits: value. Returns the number of pixels written; the box is not changed.
    int32_t SetRowSpan(int32_t value, int32_t x1, int32_t x2, int32_t y);
    // Every byte of the block becomes value; full exactly when value is 255. The box is kept.
    void Fill(int32_t value);
    // Fill(0) and the box emptied.
    void Clear();

    // --- bounding box (inclusive) and full flag ---
    bool IsEmpty() const { return x1_ == EmptyBoxX1; }
    int32_t X1() const { return x1_; }
    int32_t Y1() const { return y1_; }
    int32_t X2() const { return x2_; }
    int32_t Y2() const { return y2_; }
    void SetBoundingBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SetEmptyBox();
    void RecalcBoundingBox();
    // Every pixel fully selected (1 bit: set; 8 bits: 255). Only Fill and SyncFull set it.
    bool Full() const { return full_; }
    void SetFull(bool value) { full_ = value; }
    void SyncFull();

    // --- shapes and moves ---
    // Fills one polygon (even-odd rule; right and bottom vertex coordinates exclusive) with
    // value. A polygon that writes no pixel leaves the box as it was.
    void AddPolygon(int32_t value, const TPoint* points, int32_t count);
    // Polygons separated by points whose X is IEPolygonSeparatorX; then SyncFull.
    void AddPolyPolygon(int32_t value, const TPoint* points, int32_t count);
    // Moves the selection by (dx, dy). With cutOff what leaves the mask is dropped; without it
    // dx and dy are limited (and handed back) so that the whole box stays inside.
    void Translate(int32_t& dx, int32_t& dy, bool cutOff);

    // --- drawing ---
    // A non-empty 1-bit mask only: inverts the canvas where the source rectangle (mask pixels,
    // y from the top) stretched onto the destination rectangle is selected.
    void DrawXor(TCanvas& canvas, int32_t xDst, int32_t yDst, int32_t dstWidth, int32_t dstHeight,
                 int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight);
    // The border of the selection shown in source (mask pixels) stretched onto dest (canvas
    // pixels), in diagonal stripes of four pixels of color1 and color2 shifted by phase.
    void DrawOutline(TCanvas& canvas, const TRect& dest, const TRect& source, int32_t phase,
                     TColor color1, TColor color2);
    // Shades the unselected area of a 24-bit bitmap: every other pixel (checkerboard) becomes
    // gray 97.
    void DrawOnBitmap(TBitmap& bitmap, int32_t xDst, int32_t yDst, int32_t dstWidth, int32_t dstHeight,
                      int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight);

    // --- masked copies ---
    // Copies the selected pixels of source into destination (8-bit masks blend by the mask
    // value). A cropped bitmap holds only the bounding box, at (0, 0). With copyAlpha the alpha
    // follows (CopyAlphaMasked).
    void CopyBitmapMasked(TIEBitmap& destination, TIEBitmap& source, bool destinationIsCropped,
                          bool sourceIsCropped, bool copyAlpha);
    // Destination alpha inside the box: the source alpha (255 without a channel) where selected,
    // limited by the mask value for 8-bit masks, 0 elsewhere. The destination's channel is made
    // when missing and is no longer marked full.
    void CopyAlphaMasked(TIEBitmap& destination, TIEBitmap& source, bool destinationIsCropped,
                         bool sourceIsCropped);

    // --- fields ---
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t BitsPerPixel() const { return bitsPerPixel_; }
    int32_t RowLen() const { return rowLen_; }
    uint8_t* Bits() const { return bits_.get(); }

    std::string ClassName() const override { return "TIEMask"; }

private:
    struct TCopyRange;
    bool MakeCopyRange(TIEBitmap& destination, TIEBitmap& source, bool destinationIsCropped,
                       bool sourceIsCropped, TCopyRange& range);
    void ClampBoxIntoMask();
    // Fills the zoom cache with the source rectangle at the destination size; false when it
    // cannot be had.
    bool ZoomMaskRegion(int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY,
                        int32_t srcWidth, int32_t srcHeight);
    void FreeZoomCache();

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerPixel_ = 0;
    int32_t rowLen_ = 0;
    std::unique_ptr<uint8_t[]> bits_;
    int32_t x1_ = EmptyBoxX1;
    int32_t y1_ = EmptyBoxX1;
    int32_t x2_ = 0;
    int32_t y2_ = 0;
    // The zoomed copy: one byte per destination pixel (the mask value, 0 outside the box), and
    // one pointer per zoomed row from the top.
    std::vector<uint8_t> zoomBuffer_;
    int32_t zoomWidth_ = 0;
    int32_t zoomHeight_ = 0;
    std::vector<uint8_t*> zoomRows_;
    bool full_ = false;
    // One 24-bit pixel that outline pixels are drawn with.
    std::unique_ptr<TBitmap> pixelBitmap_;
    uint8_t* pixel_ = nullptr;
};
