// The image library's bitmap core: colour records and small arithmetic routines, the
// temporary-file store behind file-backed bitmaps, and the image buffer TIEBitmap with its pixel
// formats, storage locations, row access, palette and alpha channel.
//
// Sections of this header:
//   1. Colour records, arithmetic and colour routines (ieutilsMath.cpp)
//   2. Temporary-file store and memory query (ieutilsFileBuffer.cpp)
//   3. Bitmap buffer (ieutilsBitmap.cpp, ieutilsBitmapCopy.cpp)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// =============================================================================================
// 1. Colour records, arithmetic and colour routines

// A colour of the image library: three bytes in memory order blue, green, red. Palette entries and
// ie24RGB pixels have this layout.
struct TRGB {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    bool operator==(const TRGB&) const = default;
};

// A 48-bit colour: three 16-bit words in memory order red, green, blue (the reverse of TRGB).
struct TRGB48 {
    uint16_t r = 0;
    uint16_t g = 0;
    uint16_t b = 0;
    bool operator==(const TRGB48&) const = default;
};

static_assert(sizeof(TRGB) == 3 && sizeof(TRGB48) == 6);

// Gray weights of every 8-bit gray conversion of the library, in percent (they sum to 100).
inline int32_t IEGrayWeightRed = 21;
inline int32_t IEGrayWeightGreen = 71;
inline int32_t IEGrayWeightBlue = 8;

int32_t IEMin(int32_t a, int32_t b);
int32_t IEMax(int32_t a, int32_t b);
double IEMinFloat(double a, double b);
double IEMaxFloat(double a, double b);
// Low when value <= low; value when it lies below high; otherwise high.
int32_t IEClamp(int32_t value, int32_t low, int32_t high);
int32_t IEClampByte(int32_t value);
// Integer floor and ceiling; results outside the 32-bit range are clamped to it, NaN gives 0.
int32_t IEFloor(double x);
int32_t IECeil(double x);
void IESwapInt(int32_t& a, int32_t& b);
void IESwapByte(uint8_t& a, uint8_t& b);
void IESwapDouble(double& a, double& b);
// Afterwards x1 <= x2 and y1 <= y2.
void IEOrderRect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
// b0 + b1 * 256 + b2 * 65536 + b3 * 16777216, the low byte of each argument.
int32_t IEPackBytes(int32_t b0, int32_t b1, int32_t b2, int32_t b3);
TRGB IEMakeRGB(uint8_t r, uint8_t g, uint8_t b);
// A framework colour (system colours resolved) as a TRGB.
TRGB IEColorToRGB(TColor color);
// A framework colour (system colours resolved) as the 32-bit ARGB value B + G*256 + R*65536 +
// Alpha*16777216.
uint32_t IEColorToBGRA(TColor color, uint8_t alpha);
// Bytes 0 and 2 exchanged, byte 1 kept, byte 3 cleared: a TColor becomes packed RGB (R * 65536 +
// G * 256 + B) and back.
int32_t IESwapRB(int32_t color);
// The low three bytes are equal.
bool IESameRGB(int32_t a, int32_t b);
// Gray level of a packed RGB colour with the library's gray weights.
int32_t IERGBToGray(int32_t color);

// Bytes of one row of width pixels of bitCount bits, padded to a multiple of align bits. With 32:
// ((width * bitCount + 31) div 32) * 4. An alignment that is not a positive multiple of 8 gives 0.
int64_t IERowLen(int64_t width, int32_t bitCount, int32_t align);

// =============================================================================================
// 2. Temporary-file store and memory query

// Access of a row view: read fills it from the file, write stores it back when it is released.
using TIEDataAccess = uint8_t;
constexpr TIEDataAccess iedRead = 1;
constexpr TIEDataAccess iedWrite = 2;

// A stream on a temporary file that vanishes when the stream is closed or the process ends: the
// file is created exclusively (owner-only permissions) and its name removed at once.
class TIETemporaryFileStream : public TStream {
public:
    // Raises EInOutError "Unable to create " followed by the name when the file cannot be made.
    explicit TIETemporaryFileStream(const std::string& fileName);
    ~TIETemporaryFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Sets the length and reserves the disk space of a grown file, so that later writes cannot
    // run out of space; raises EInOutError when either fails.
    void SetSize(int64_t newSize) override;
    std::string ClassName() const override { return "TIETemporaryFileStream"; }
    int Handle() const { return fd_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

// One temporary file and the row views made of it. A view is a heap copy of a region of the file:
// read in when made with read access, written back when released with write access. A short read
// or write of the file raises EReadError or EWriteError instead of leaving wrong pixels.
class TIEFileBuffer : public TObject {
public:
    TIEFileBuffer() = default;
    ~TIEFileBuffer() override;
    TIEFileBuffer(const TIEFileBuffer&) = delete;
    TIEFileBuffer& operator=(const TIEFileBuffer&) = delete;

    // A new temporary file of size bytes in IETempFolder (else the system's temporary folder),
    // named prefix + "-" + 8 hexadecimal digits + ".tmp"; false when it cannot be made or sized.
    // A file that existed before is released first.
    bool AllocateFile(const std::string& prefix, int64_t size);
    // Sets the length of the existing file; raises EInOutError when that fails.
    void ResizeFile(int64_t size);
    bool IsAllocated() const { return tempStream_ != nullptr; }
    // Drops every view and closes the file, which disappears with it. Views are not written
    // back: their file is gone.
    void Deallocate();

    // A new view of size bytes at offset (both at least 0, size below 2^31), filled from the file
    // when access has iedRead and a file exists, else zero-filled. nullptr for a bad region.
    uint8_t* MapView(TIEDataAccess access, int64_t offset, int64_t size);
    // Releases the view whose data is the pointer, writing it back when it has iedWrite. The view
    // is gone afterwards even when the write fails. Unknown pointers are ignored.
    void UnmapView(const void* data);
    // Releases every view, the most recent first (only while a file exists).
    void UnmapAllViews();
    int IndexOfView(const void* data) const;
    int ViewCount() const { return static_cast<int>(views_.size()); }

    // Copies count bytes from position of this file to the same position of dest's file, through
    // one 1 MiB buffer, after releasing the views of both. Nothing unless both have a file.
    void CopyTo(TIEFileBuffer& dest, int64_t position, int64_t count);

    const std::string& FileName() const { return fileName_; }
    TIETemporaryFileStream* TempStream() const { return tempStream_.get(); }
    std::string ClassName() const override { return "TIEFileBuffer"; }

private:
    struct TView {
        int64_t Offset = 0;
        int64_t Size = 0;
        std::unique_ptr<uint8_t[]> Data;
        TIEDataAccess Access = 0;
    };
    void ReleaseView(size_t index);

    std::string fileName_;
    std::unique_ptr<TIETemporaryFileStream> tempStream_;
    std::vector<TView> views_;
};

// Total physical memory in bytes; 0 when it cannot be read.
int64_t IEGetTotalPhysicalMemory();

// =============================================================================================
// 3. Bitmap buffer

// Pixel formats; the number is stored in files and indexes the two tables below.
enum TIEPixelFormat : uint8_t {
    ieNull,     // no image
    ie1g,       // 1 bit, most significant bit first, 1 = white
    ie8p,       // index into the 256-entry palette
    ie8g,       // 8-bit gray
    ie16g,      // 16-bit gray, little-endian
    ie24RGB,    // a TRGB (blue, green, red)
    ie32f,      // float gray, 0.0 black to 1.0 white
    ieCMYK,     // four bytes C, M, Y, K
    ieRGB48,    // a TRGB48
    ieCIELab,   // three bytes L, a, b
    ie32RGB,    // blue, green, red and a fourth byte
};

// A set of pixel formats, bit n = format n (IEPixelFormatSet(ie24RGB) | ...); for the processing
// routines the empty set accepts any format.
using TIEPixelFormatSet = uint32_t;
constexpr TIEPixelFormatSet IEPixelFormatSet(TIEPixelFormat format) { return TIEPixelFormatSet(1u << unsigned(format)); }

inline constexpr int32_t IEPixelFormatBits[11] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
inline constexpr int32_t IEPixelFormatChannels[11] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

// Resampling filters (defined in imageproc/vuridarprocResample.h).
enum TResampleFilter : uint8_t;

// Where a bitmap keeps its pixels.
enum TIELocation : uint8_t {
    ieMemory,    // one memory block, rows bottom-up, 32-byte aligned
    ieFile,      // a delete-on-close temporary file, rows top-down, reached through row views
    ieTBitmap,   // a framework TBitmap (1, 8, 24 or 32 bits)
};

// Largest pixel data a bitmap accepts, in bytes (the alpha channel counts on its own). Larger
// images fail their allocation, so sizes read from files cannot make huge or overflowing blocks.
inline constexpr int64_t IEMaxPixelDataSize = 0x7FFFFFFF;

// The pixel-data size from which new bitmaps go to a temporary file instead of memory. -1 (the
// start value) lets every bitmap derive it from the physical memory.
inline int64_t DefaultFileThreshold = -1;

// The row interface shared by the image buffer and the DIB-section bitmap.
class TIEBaseBitmap : public TObject {
public:
    // Access given to row views made from now on (iedRead | iedWrite after creation).
    TIEDataAccess Access() const { return access_; }
    void SetAccess(TIEDataAccess access) { access_ = access; }

    // Row 0 is the top row; nullptr for a row outside the image.
    virtual uint8_t* GetScanline(int32_t row) = 0;
    virtual int32_t GetBitCount() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidth() = 0;
    virtual TIEPixelFormat GetPixelFormat() = 0;
    virtual int32_t GetRowLen() = 0;
    virtual TRGB GetPaletteColor(int32_t index) = 0;
    virtual void SetPaletteColor(int32_t index, TRGB color) = 0;
    virtual int32_t GetPaletteLength() = 0;
    virtual bool Allocate(int32_t width, int32_t height, TIEPixelFormat pixelFormat) = 0;
    virtual void Assign(TObject* source) = 0;
    std::string ClassName() const override { return "TIEBaseBitmap"; }

protected:
    TIEDataAccess access_ = iedRead | iedWrite;
};

// The image buffer of the image library: one image of one pixel format, kept in memory, in a
// temporary file or in a framework TBitmap, with a palette for ie8p and an optional alpha channel
// (an ie8g bitmap of the same size, owned). Between memory and file the pixel-data size decides at
// every allocation: below FileThreshold memory, above it a file, equal keeps the current location.
//
// In ieFile a row from GetScanline stays valid only until the next GetScanline on the same bitmap;
// AcquireScanline keeps a row until ReleaseScanline or ReleaseViews. The bitmap core reports no
// errors: a failed allocation returns false and leaves the bitmap empty.
class TIEBitmap : public TIEBaseBitmap {
public:
    TIEBitmap();
    // Create, then Allocate(width, height, pixelFormat).
    TIEBitmap(int32_t width, int32_t height, TIEPixelFormat pixelFormat);
    ~TIEBitmap() override;
    TIEBitmap(const TIEBitmap&) = delete;
    TIEBitmap& operator=(const TIEBitmap&) = delete;

    // An alpha channel: ie8g of that size filled with 255 (Full set); ieTBitmap becomes ieMemory.
    static std::unique_ptr<TIEBitmap> CreateAsAlphaChannel(int32_t width, int32_t height,
                                                           TIELocation location);

    // --- storage ---
    // Storage for that size and format (contents undefined). Free when nothing changed and no
    // rebuild is due; a rebuild frees the alpha channel. False for a size below 1, ieNull, a
    // pixel-data size above IEMaxPixelDataSize, storage that cannot be had, or a format that
    // ieTBitmap cannot hold (ie32f, ieCMYK, ieRGB48, ieCIELab; ie16g becomes ie8g there).
    bool Allocate(int32_t width, int32_t height, TIEPixelFormat pixelFormat) override;
    // Allocate for a reader that writes the rows itself from the top: a memory block the
    // allocator would clear is taken uncleared, and the reader then hands the number of rows it
    // wrote to ClearRowsNotWritten, which clears the rest (only when that was skipped here).
    bool AllocateForOverwrite(int32_t width, int32_t height, TIEPixelFormat pixelFormat);
    void ClearRowsNotWritten(int32_t rowsWritten);
    void FreeImage(bool freeAlpha);
    bool IsEmpty();
    // Copies a TIEBitmap (size, format, pixels, palette, alpha channel, alignment) or a TBitmap
    // (CopyFromTBitmap); any other object: nothing.
    void Assign(TObject* source) override;
    // Copies size, format, pixels and palette; keeps this bitmap's alpha channel (made to the new
    // size when it changes) and alignment; Full becomes false. Nothing for an empty source.
    void AssignImage(TIEBitmap& source);
    // Moves the whole storage (pixels, palette, alpha channel, views) into dest; this bitmap
    // becomes empty.
    void TransferTo(TIEBitmap& dest);
    // Uses the caller's TBitmap as storage without copying or ever freeing it. A depth other than
    // 1, 8, 24 or 32 bits is first converted to 24 bits. FreeOld also frees the alpha channel.
    void EncapsulateTBitmap(TBitmap* bitmap, bool freeOld);
    // Uses the caller's bottom-up pixel block (rows of IERowLen(width, bits, BitAlignment) bytes)
    // without copying or freeing it. FreeOld also frees the alpha channel.
    void EncapsulateMemory(void* buffer, int32_t width, int32_t height, TIEPixelFormat pixelFormat,
                           bool freeOld);
    // Moves the storage keeping pixels, palette and alpha channel; the memory/file rule still
    // applies. Moving to ieTBitmap is refused (nothing changes) for formats a TBitmap cannot hold;
    // ie16g becomes ie8g there, keeping the high byte of each sample.
    void SetLocation(TIELocation location);
    // Changes the row alignment (a positive multiple of 8 bits), only in ieMemory.
    void SetBitAlignment(int32_t bits);
    // Moves to ieTBitmap and returns the TBitmap; nullptr when the image cannot go there.
    TBitmap* GetVclBitmap();
    TCanvas* GetCanvas();
    // ieTBitmap: takes size and format from the TBitmap when they changed (an alpha channel of a
    // different size is made anew, all 255) and rebuilds the row table when its rows moved.
    void UpdateFromTBitmap();
    void BuildRowTable();
    void FreeRowTable();
    // ieTBitmap with a palette: the palette becomes the TBitmap's colour table.
    void SyncTBitmapPalette();
    // Copies a TBitmap of any depth: 1 bit to ie1g (monochrome) or ie8p, 4 and 8 bits to ie8p,
    // 15 and 16 bits to ie24RGB, 24 bits to ie24RGB and 32 bits to ie32RGB.
    void CopyFromTBitmap(TBitmap& source);

    // --- raw stream (ieutilsRawStream.h/.cpp) ---
    // Writes the raw form into buffer (from its start, at most bufferSize bytes, EWriteError when
    // it does not fit) when buffer is not nullptr, otherwise into stream when that is not nullptr.
    void SaveRawToStream(void* buffer, int64_t bufferSize, TMemoryStream* stream);
    // Reads the raw form from buffer (bufferSize bytes) when it is not nullptr, otherwise from
    // stream. False for a wrong signature or a negative version (the bitmap untouched) and for a
    // damaged or truncated source (the bitmap may then be left empty).
    bool LoadRawFromStream(const void* buffer, int64_t bufferSize, TStream* stream);

    // --- pixel format (ieutilsConvert.cpp) ---
    // ConvertPixelFormat when pixelFormat differs from the current format.
    void SetPixelFormat(TIEPixelFormat pixelFormat);
    // Converts the image to pixelFormat, keeping its alpha channel. In ieTBitmap only 1 <-> 24
    // bits and 24 bits -> ie8g change the pixels; other pairs leave the TBitmap as it is.
    void ConvertPixelFormat(TIEPixelFormat pixelFormat);
    // Fills this bitmap (allocated in its target format, of source's size, not in ieTBitmap) with
    // source's pixels converted, then takes over source's alpha channel. Formats without a direct
    // conversion first turn source itself into ie24RGB. Results in ie1g follow BWConversion,
    // results in ie8p ask the quantizer for PaletteColors colours.
    void CopyAndConvertFormat(TIEBitmap& source);

    // --- canvas size, rectangles, fills and pixels (ieutilsResize.cpp) ---
    // Fill values are one double read by the pixel format: the byte (ie1g, ie8p, ie8g) or word
    // (ie16g) trunc(value), the float itself (ie32f), or trunc(value) as a framework colour for
    // the colour formats (ie32RGB keeps its fourth byte).
    // New width keeping the left part of every row (new columns undefined); the alpha channel
    // follows. SetHeight likewise keeps the top rows.
    void SetWidth(int32_t newWidth);
    void SetHeight(int32_t newHeight);
    // New canvas size keeping the content at the alignment (0 left/top, 1 centre, 2 right/bottom):
    // shrinking crops to the aligned part, growing fills the new area with background (the alpha
    // channel with alphaFill).
    void Resize(int32_t newWidth, int32_t newHeight, double background, int32_t alphaFill, uint8_t horizAlign,
                uint8_t vertAlign);
    // The two halves of Resize: moving the kept part to the corner before the crop, and filling
    // the grown area and placing the old content after it.
    void ResizeAlignBeforeCrop(int32_t newWidth, int32_t newHeight, double fill, uint8_t horizAlign,
                               uint8_t vertAlign);
    void ResizeFillAndAlign(int32_t oldWidth, int32_t oldHeight, double fill, uint8_t horizAlign,
                            uint8_t vertAlign);
    // Moves the inclusive rectangle (x1, y1)-(x2, y2) to (dstX, dstY), filling the place it left
    // with fill; overlapping moves are correct.
    void MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY, double fill);
    // Copies a width x height rectangle, clipped to both bitmaps, into dest: between equal formats,
    // 1 bit to 1 bit, and 1 bit into ie24RGB (black and white); other pairs copy nothing.
    void CopyRectTo(TIEBitmap& dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                    int32_t height);
    // On the two alpha channels (made when missing) with the clipping of CopyRectTo: each
    // destination value becomes the larger of the two.
    void MergeAlphaRectTo(TIEBitmap& dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                          int32_t width, int32_t height);
    // Every pixel; Full becomes whether the value is the format's maximum (white for colours).
    void Fill(double value);
    // The clipped inclusive rectangle; Full unchanged. ie32f takes trunc(value) here.
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value);
    // Single pixels: no range or format check. Setters of values below the maximum clear Full
    // (SetPixel32 and SetPixelRGB24 leave it).
    uint8_t GetPixel8(int32_t x, int32_t y);
    void SetPixel8(int32_t x, int32_t y, uint8_t value);
    uint16_t GetPixel16(int32_t x, int32_t y);
    void SetPixel16(int32_t x, int32_t y, uint16_t value);
    float GetPixelFloat(int32_t x, int32_t y);
    void SetPixelFloat(int32_t x, int32_t y, float value);
    int32_t GetPixel32(int32_t x, int32_t y);
    void SetPixel32(int32_t x, int32_t y, int32_t value);
    TRGB GetPixelRGB24(int32_t x, int32_t y);
    void SetPixelRGB24(int32_t x, int32_t y, TRGB value);
    // Valid as a row from GetScanline is.
    TRGB* GetPixelRGB24Ptr(int32_t x, int32_t y);
    TRGB48 GetPixelRGB48(int32_t x, int32_t y);
    void SetPixelRGB48(int32_t x, int32_t y, TRGB48 value);
    // The pixel of any format as a colour (ieNull: black).
    TRGB GetPixelAsRGB(int32_t x, int32_t y);
    // A 1-bit mask gives ie1g, an 8-bit mask ie8g, with the mask's full flag; nullptr fills with 255.
    void CopyFromTIEMask(class TIEMask* mask);
    // ie1g and ie8g copy their rows into a mask of that depth, ie24RGB gives an 8-bit mask of
    // the gray levels; other formats: nothing.
    void CopyToTIEMask(class TIEMask& mask);
    // A 1-, 8- or 24-bit DIB-section bitmap; nullptr does nothing.
    void CopyFromTIEDibbitmap(class TIEDibbitmap* source);

    // --- rendering (ieutilsRender.h/.cpp) ---
    // Draws the source rectangle scaled into the destination rectangle of an ie24RGB dest (see
    // ieutilsRender.h). Non-empty destRows, xMap and yMap are the caller's cached tables; with
    // freeTables false the tables this call builds are handed back through them.
    void RenderToTIEBitmapEx(TIEBitmap& dest, std::vector<uint8_t*>& destRows, std::vector<int32_t>& xMap,
                             std::vector<int32_t>& yMap, const TRect* clipRect, int32_t dstX, int32_t dstY,
                             int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                             int32_t srcHeight, bool useAlpha, bool reuseRows, uint8_t opacity,
                             TResampleFilter filter, bool freeTables, uint8_t blendOp);
    void RenderToTBitmapEx(TBitmap& dest, std::vector<uint8_t*>& destRows, std::vector<int32_t>& xMap,
                           std::vector<int32_t>& yMap, const TRect* clipRect, int32_t dstX, int32_t dstY,
                           int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                           int32_t srcHeight, bool useAlpha, bool reuseRows, uint8_t opacity, TResampleFilter filter,
                           bool freeTables, uint8_t blendOp);
    void RenderToTIEBitmap(TIEBitmap& dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                           int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint8_t opacity,
                           TResampleFilter filter, uint8_t blendOp);
    void RenderToTBitmap(TBitmap& dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                         int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint8_t opacity,
                         TResampleFilter filter, uint8_t blendOp);
    // Stretches the source rectangle into dest and sets dest's alpha in the rectangle (alpha, or
    // the smaller of alpha and the source's alpha when the source has a non-full alpha channel).
    void StretchRectTo(TIEBitmap& dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                       int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, TResampleFilter filter,
                       uint8_t alpha);

    // --- rows ---
    uint8_t* GetScanline(int32_t row) override;
    uint8_t* AcquireScanline(int32_t row);
    void ReleaseScanline(int32_t row);
    // ieFile: releases the current view and every held view (last acquired first).
    void ReleaseViews();

    // --- properties (in ieTBitmap the getters first call UpdateFromTBitmap) ---
    int32_t GetBitCount() override;
    int32_t GetHeight() override;
    int32_t GetWidth() override;
    TIEPixelFormat GetPixelFormat() override;
    int32_t GetRowLen() override;
    int32_t GetChannelCount();
    // Black for an index outside the palette.
    TRGB GetPaletteColor(int32_t index) override;
    // Ignores an index outside the palette.
    void SetPaletteColor(int32_t index, TRGB color) override;
    int32_t GetPaletteLength() override { return paletteLength_; }

    TIELocation Location() const { return location_; }
    bool IsAlphaChannel() const { return isAlphaChannel_; }
    void SetIsAlphaChannel(bool value) { isAlphaChannel_ = value; }
    // Every sample is at its maximum; for an alpha channel: fully opaque.
    bool Full() const { return full_; }
    void SetFull(bool value) { full_ = value; }
    bool ExternalFrameworkBitmap() const { return externalFrameworkBitmap_; }
    bool ExternalMemory() const { return externalMemory_; }
    int64_t FileThreshold() const { return fileThreshold_; }
    void SetFileThreshold(int64_t value) { fileThreshold_ = value; }
    // Conversions to ie1g: 0 ordered dither, 1 threshold at the mean luminance.
    uint8_t BWConversion() const { return bwConversion_; }
    void SetBWConversion(uint8_t value) { bwConversion_ = value; }
    int32_t PaletteColors() const { return paletteColors_; }
    void SetPaletteColors(int32_t value) { paletteColors_ = value; }
    double DisplayMin() const { return displayMin_; }
    void SetDisplayMin(double value) { displayMin_ = value; }
    double DisplayMax() const { return displayMax_; }
    void SetDisplayMax(double value) { displayMax_ = value; }
    int32_t RedOffset() const { return redOffset_; }
    void SetRedOffset(int32_t value) { redOffset_ = value; }
    int32_t GreenOffset() const { return greenOffset_; }
    void SetGreenOffset(int32_t value) { greenOffset_ = value; }
    int32_t BlueOffset() const { return blueOffset_; }
    void SetBlueOffset(int32_t value) { blueOffset_ = value; }
    // Kept for the raw stream only.
    int32_t Reserved() const { return reserved_; }
    void SetReserved(int32_t value) { reserved_ = value; }
    bool ColorAdjust() const { return colorAdjust_; }
    void SetColorAdjust(bool value) { colorAdjust_ = value; }
    int32_t Contrast() const { return contrast_; }
    void SetContrast(int32_t value) { contrast_ = value; }
    int32_t BitAlignment() const { return bitAlignment_; }
    // How memory blocks are obtained: 0 heap, 1 zero-filled, 2 automatic (heap below 1 MiB).
    uint8_t Allocator() const { return allocator_; }
    void SetAllocator(uint8_t value) { allocator_ = value; }
    bool NeedsRealloc() const { return needsRealloc_; }
    void SetNeedsRealloc(bool value) { needsRealloc_ = value; }
    int32_t UserTag() const { return userTag_; }
    void SetUserTag(int32_t value) { userTag_ = value; }
    TIEFileBuffer& FileBuffer() { return *fileBuffer_; }
    // ieTBitmap: the TBitmap holding the pixels, else nullptr.
    TBitmap* FrameworkBitmap() const { return frameworkBitmap_; }

    // --- alpha channel ---
    bool HasAlphaChannel() const { return alphaBitmap_ != nullptr; }
    // Made on first use (all 255, Full); nullptr on a bitmap that is itself an alpha channel.
    TIEBitmap* GetAlphaChannel();
    // Takes alpha as the alpha channel (marking it as one), freeing the one there was. Ignored on
    // an alpha channel.
    void AttachAlphaChannel(std::unique_ptr<TIEBitmap> alpha);
    // Frees the alpha channel; with merge an ie24RGB image is first blended toward background:
    // c becomes b + floor((c - b) * alpha / 256).
    void RemoveAlphaChannel(bool merge, TColor background);
    // The alpha at (x, y), the channel made on demand; on an alpha channel the pixel itself. 0
    // outside the image.
    uint8_t GetAlpha(int32_t x, int32_t y);
    // Ignored outside the image. A value below 255 clears Full of both bitmaps.
    void SetAlpha(int32_t x, int32_t y, uint8_t value);
    // Full := every byte of the pixels of every row is 255 (false for an empty bitmap).
    void SyncFull();
    bool IsAllZero();
    // ie8p: every palette entry in use is gray; ie24RGB and ieRGB48: every pixel; others: true.
    bool IsGrayScale();

    std::string ClassName() const override { return "TIEBitmap"; }

private:
    int32_t RowAlignment() const { return location_ == ieTBitmap ? 32 : bitAlignment_; }
    void SetFormatFields();
    bool AllocateStorage();
    bool AllocateFrameworkBitmap();
    void ReleaseStorage();
    void FreeFile();
    void FreeMemoryBlock();
    void RefreshFromTBitmap(bool force);
    void AssignFrom(TIEBitmap& source, bool imageOnly);
    void FitAlphaChannel();
    void FillWith255();
    bool FrameworkBitmapChanged();
    TIEPixelFormat FrameworkPixelFormat();

    std::unique_ptr<TIEFileBuffer> fileBuffer_;
    uint8_t* currentView_ = nullptr;
    std::unique_ptr<TRGB[]> palette_;
    int32_t paletteLength_ = 0;
    std::unique_ptr<TIEBitmap> alphaBitmap_;
    uint8_t* memoryBase_ = nullptr;
    uint8_t* memoryBlock_ = nullptr;
    TBitmap* frameworkBitmap_ = nullptr;
    std::unique_ptr<TBitmap> ownedFrameworkBitmap_;
    std::vector<uint8_t*> rowTable_;
    std::vector<uint8_t*> heldViews_;
    std::vector<int32_t> heldRows_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitCount_ = 0;
    int32_t channelCount_ = 0;
    int32_t rowLen_ = 0;
    TIEPixelFormat pixelFormat_ = ieNull;
    bool isAlphaChannel_ = false;
    TIELocation location_ = ieFile;
    bool full_ = false;
    bool externalFrameworkBitmap_ = false;
    bool externalMemory_ = false;
    int64_t fileThreshold_ = 0;
    uint8_t bwConversion_ = 1;
    int32_t paletteColors_ = 256;
    double displayMin_ = 0;
    double displayMax_ = 0;
    int32_t redOffset_ = 0;
    int32_t greenOffset_ = 0;
    int32_t blueOffset_ = 0;
    int32_t reserved_ = 0;
    bool colorAdjust_ = false;
    int32_t contrast_ = 0;
    int32_t bitAlignment_ = 32;
    uint8_t allocator_ = 2;
    bool needsRealloc_ = true;
    int32_t userTag_ = 0;
    bool overwriteNext_ = false;   // AllocateForOverwrite is under way
    bool clearSkipped_ = false;    // the memory block's rows still owe their clearing
};
