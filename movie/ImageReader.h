// The movie builder's device-independent bitmap, TBMPReader: it reads BMP files and streams
// (uncompressed, RLE8, RLE4, bit fields; 1, 4, 8, 16, 24 and 32 bits per pixel; Windows and OS/2
// headers), takes over bitmap handles, keeps its pixels in a DIB section selected into a memory
// device context so that drawing code can paint into them, and offers pixel access, rectangle
// copies, fills, alpha operations, colour counting with palette compaction and saving as BMP.
// Beside it: the JPEG size probe, which reads a JPEG file's size without decoding it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/GDI.h"
#include "rtl/Classes.h"

// Colours of the pixel operations: blue in bits 0-7, green 8-15, red 16-23.
class TBMPReader : public TObject {
public:
    TBMPReader();
    ~TBMPReader() override;
    TBMPReader(const TBMPReader&) = delete;
    TBMPReader& operator=(const TBMPReader&) = delete;

    // Palette index that stands for transparent pixels, -1 for none.
    int32_t TransparentIndex = -1;

    // The header and the colour area: the palette of 1- to 8-bit bitmaps (blue, green, red, alpha),
    // the red, green and blue masks (entries 0, 1, 2) of bit-field bitmaps.
    const BITMAPINFO& Info() const { return Info_; }
    RGBQUAD* ColorTable() { return Info_.bmiColors; }
    const RGBQUAD* ColorTable() const { return Info_.bmiColors; }

    int32_t Width() const { return Info_.bmiHeader.biWidth; }
    int32_t Height() const { return Info_.bmiHeader.biHeight; }   // negative: rows stored top-down
    uint16_t BitCount() const { return Info_.bmiHeader.biBitCount; }
    uint32_t Compression() const { return Info_.bmiHeader.biCompression; }
    uint32_t ImageSize() const { return Info_.bmiHeader.biSizeImage; }
    uint32_t RedMask() const { return Mask(0); }
    uint32_t GreenMask() const { return Mask(1); }
    uint32_t BlueMask() const { return Mask(2); }
    // These store the header field only.
    void SetWidth(int32_t Value) { Info_.bmiHeader.biWidth = Value; }
    void SetHeight(int32_t Value) { Info_.bmiHeader.biHeight = Value; }
    void SetBitCount(uint16_t Value) { Info_.bmiHeader.biBitCount = Value; }
    void SetCompression(uint32_t Value) { Info_.bmiHeader.biCompression = Value; }
    void SetImageSize(uint32_t Value) { Info_.bmiHeader.biSizeImage = Value; }

    // The memory device context with the DIB section selected, and the section; nullptr when the
    // pixels are the caller's memory or there are none.
    HDC DC() const { return DC_; }
    HBITMAP Bitmap() const { return Bitmap_; }
    uint8_t* Bits() const { return Bits_; }
    int32_t Stride() const { return Stride_; }      // bytes per stored row, a multiple of 4
    int32_t RowCount() const { return RowCount_; }  // |Height|
    int32_t RowPad() const { return RowPad_; }      // Stride minus the bytes of the row's pixels
    // Storage row Index: Rows(0) is the bottom row of the usual bottom-up bitmap.
    uint8_t* Rows(int32_t Index) const { return Rows_[size_t(Index)]; }
    // The storage row of row Y counted from the top of the picture, and that row's pixels.
    int32_t StorageRow(int32_t Y) const { return Height() < 0 ? Y : RowCount_ - 1 - Y; }
    uint8_t* PictureRow(int32_t Y) const { return Rows_[size_t(StorageRow(Y))]; }
    // Widths of the colour components of 16- and 32-bit pixels, and their layout.
    uint8_t BlueBits() const { return BlueBits_; }
    uint8_t GreenBits() const { return GreenBits_; }
    uint8_t RedBits() const { return RedBits_; }

    // Lays the bitmap out: BitCount 0 means the screen's depth; component widths (16 and 32 bits)
    // of 0 mean 5-5-5 or 8-8-8 without bit fields. Bits, when given, is the caller's pixel memory
    // (not owned); otherwise a new DIB section holds the pixels, zeroed, unless the layout is
    // unchanged. Raises Exception for a layout that cannot be made.
    void SetFormat(void* Bits, int32_t Width, int32_t Height, uint8_t BitCount, uint8_t RedBits,
                   uint8_t GreenBits, uint8_t BlueBits);
    void SetSize(int32_t Width, int32_t Height, uint8_t BitCount) {
        SetFormat(nullptr, Width, Height, BitCount, 0, 0, 0);
    }
    // Takes a header and colour area (RLE compression becomes plain: the reader always holds
    // decoded pixels) and lays the bitmap out for it.
    void LoadFromInfo(const BITMAPINFO& Source);
    void LoadFromInfoAndBits(void* Bits, const BITMAPINFO& Source);
    // The source's header and colour area, and with CopyBits its pixels.
    void Assign(const TBMPReader& Source, bool CopyBits);
    void LoadFromFile(const std::string& FileName);
    // A BMP file from the stream's position. Every size, offset and count is checked; a file that
    // is not a BMP this reader can hold, or whose pixel data is cut short, raises Exception.
    void LoadFromStream(TStream& Stream);
    // A DIB section or device bitmap; the handle stays the caller's.
    void LoadFromHandle(HBITMAP Source);
    // A BMP file with a 40-byte header.
    void SaveToStream(TStream& Stream);
    // Frees the pixel memory, context and section this reader made.
    void FreeBits();

    // Pixel access at a storage row; coordinates are not checked.
    uint32_t GetPixel(int32_t Row, int32_t Col) const;
    void SetPixel(int32_t Row, int32_t Col, uint32_t Color);
    // Palette index of a 1-, 4- or 8-bit pixel; 0 for other depths.
    uint8_t GetIndex(int32_t Row, int32_t Col) const;
    void SetIndex(int32_t Row, int32_t Col, uint8_t Index);
    // The alpha a pixel stands for when the bitmap is an alpha mask: the fourth byte of a 32-bit
    // pixel, the index of an 8- or 4-bit pixel, 0 or 255 for a 1-bit pixel; 255 for other depths.
    uint8_t AlphaAt(int32_t Row, int32_t Col) const;

    // Copies a rectangle (coordinates from the top of the picture), clipped to both bitmaps.
    void CopyRect(const TBMPReader& Source, int32_t DestX, int32_t DestY, int32_t Width, int32_t Height,
                  int32_t SrcX, int32_t SrcY);
    void FillColor(uint32_t Color);
    // 32-bit bitmaps: every pixel's fourth byte.
    void SetAlpha(uint8_t Alpha);
    // 32-bit bitmaps: Alpha for pixels that are not black, 0 for black ones.
    void SetAlphaNonBlack(uint8_t Alpha);
    bool HasAlphaValues() const;
    // 32-bit bitmaps: each pixel's fourth byte := AlphaAt of the source's pixel at the same place
    // of the picture.
    void CopyAlphaFrom(const TBMPReader& Source);
    // Hands the palette to the DIB section.
    void ApplyColorTable();
    // The number of colours the pixels use. 4- and 8-bit palettes are compacted first so that the
    // used entries come first, and TransparentIndex follows its entry (-1 when no pixel uses it).
    int32_t CountColors();
    // Finds TransparentIndex from the palette's alpha bytes and makes the reserved bytes of an
    // ordinary BMP palette opaque.
    void DetectPaletteAlpha(const BITMAPINFOHEADER& Header);

private:
    uint32_t Mask(int Index) const;
    void SetMask(int Index, uint32_t Value);
    void LoadFromInfoInto(void* Bits, const BITMAPINFO& Source);
    void ReadBMP(TStream& Stream);
    // Back to no bitmap at all.
    void Clear();
    void RebuildRows();
    // Decoders of compressed pixel data; they never read past Size bytes nor write outside the
    // bitmap.
    void DecodeRLE8(const uint8_t* Data, size_t Size);
    void DecodeRLE4(const uint8_t* Data, size_t Size);

    BITMAPINFO Info_{};
    HDC DC_ = nullptr;
    HBITMAP Bitmap_ = nullptr;
    HBITMAP OldBitmap_ = nullptr;   // what DC_ held before the section was selected
    uint8_t* Bits_ = nullptr;
    int32_t Stride_ = 0;
    int32_t RowCount_ = 0;
    int32_t RowPad_ = 0;
    uint8_t BlueBits_ = 0, GreenBits_ = 0, RedBits_ = 0;
    uint8_t BlueShift_ = 0, GreenShift_ = 0, RedShift_ = 0;
    uint8_t GreenPos_ = 0, RedPos_ = 0;
    std::vector<uint8_t*> Rows_;
    // The layout the pixel memory was made for, so that an unchanged layout keeps its section.
    int32_t LaidWidth_ = 0, LaidHeight_ = 0;
    uint16_t LaidBitCount_ = 0;
};

// The frame header of a JPEG file: the code of its SOF marker (0xC0 to 0xCF, but for 0xC4 DHT,
// 0xC8 JPG and 0xCC DAC) and the size it declares.
struct TJPEGFrameHeader {
    uint8_t Code = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
};
// Finds the first frame header of a JPEG file where a decoder finds it: after the SOI marker,
// segments are skipped by their lengths, and bytes between segments that are not a marker (junk,
// a fill byte, a stuffed zero) are passed over. False for a file that does not start with SOI,
// or that reaches a scan, its end or the file's end first. File errors raise.
bool ReadJPEGFrameHeader(const std::string& FileName, TJPEGFrameHeader& Frame);

// Whether a frame code is that of a sequential JPEG coded with Huffman tables (SOF0 baseline,
// SOF1 extended), the kinds players show as they are.
inline bool IsHuffmanSequentialFrame(uint8_t Code) { return Code == 0xC0 || Code == 0xC1; }

// The JPEG size probe: reads the width and height of the frame header when it is a SOF0 or SOF1
// segment (baseline and extended sequential JPEG), without decoding. True when one was found;
// otherwise Width and Height are left as they were (so for progressive or arithmetic-coded files,
// or files that are not JPEG). File errors raise.
bool ReadJPEGSize(const std::string& FileName, uint16_t& Width, uint16_t& Height);

// The entry of Palette[0 .. LastIndex] with the least sum of absolute blue, green and red
// differences to Color; the first of equal entries wins.
uint8_t NearestPaletteIndex(const RGBQUAD* Palette, uint8_t LastIndex, uint32_t Color);
// Widens a component of Bits bits to 8 by repeating its bits; wider components keep their top 8.
uint8_t ExpandToByte(uint32_t Value, uint8_t Bits);
// The red, green and blue masks of components laid out blue lowest, then green, then red.
std::array<uint32_t, 3> MakeBitMasks(uint8_t RedBits, uint8_t GreenBits, uint8_t BlueBits);
// Width of a contiguous mask (highest set bit - lowest + 1); 0 for 0.
uint8_t MaskBitCount(uint32_t Mask);
// The green width of a 16-bit screen: 5 or 6.
uint8_t ScreenGreenBits();
uint32_t MakeColor(uint8_t Red, uint8_t Green, uint8_t Blue);
