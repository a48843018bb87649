// The animated GIF codec: framework bitmaps reduced to 256-colour palettes and dithered, and the
// services that the object model, reader and writer share (row access to bitmaps, stream
// routines, errors).
//
// Sections of this header:
//   1. Errors, stream utilities and bitmap row access (GIFImageDIB.cpp)
//   2. Colour lookups, the octree quantizer, palettes and colour reduction (GIFImageQuantize.cpp)
//   3. Ditherers (GIFImageDither.cpp)
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h>
#endif
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// =============================================================================================
// 1. Errors, stream utilities and bitmap row access

// The codec's own error.
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] void RaiseGIFError(const std::string& message);

// Raises EOutOfResources "Out of system resources" (our GDI layer keeps no last-error code).
[[noreturn]] void RaiseLastGDIError();

// Returns a GDI handle or result when it is non-zero; otherwise raises through RaiseLastGDIError.
template <typename T>
T CheckGDIHandle(T value) {
    if (!value) RaiseLastGDIError();
    return value;
}

// Bytes of a row of Width pixels at BitsPerPixel, padded to a multiple of Alignment bits.
int64_t AlignedRowBytes(int64_t width, int32_t bitsPerPixel, int32_t alignment);
// Bits needed to index Count colours: 0 for 0, otherwise the least b >= 1 with 2^b >= Count.
int32_t BitsForColorCount(int32_t count);

void WriteByteToStream(TStream& stream, uint8_t value);
// Raises EReadError at the end of the stream.
uint8_t ReadByteFromStream(TStream& stream);
// Reads exactly count bytes, else raises GIFException "Premature end of data".
void ReadExact(TStream& stream, void* buffer, int64_t count);
// Lines as one sequence of data sub-blocks: pieces of at most 255 bytes, each a length byte and its
// bytes, ended by a 0 byte. An empty line writes nothing.
void WriteSubBlockStrings(TStream& stream, const TStrings& lines);
// Clears lines and adds one line per sub-block (up to its first NUL) until the 0 byte or the end.
void ReadSubBlockStrings(TStream& stream, TStrings& lines);

TPixelFormat BitmapPixelFormat(const TBitmap& bitmap);
void SetBitmapPixelFormat(TBitmap& bitmap, TPixelFormat pixelFormat);

// Hands out memory that is already zero (fresh pages are not touched until written) and leaves
// new elements as that zero, so that a buffer sized with resize costs nothing until it is filled.
template <typename T>
struct TZeroedAllocator {
    using value_type = T;
    TZeroedAllocator() = default;
    template <typename U>
    TZeroedAllocator(const TZeroedAllocator<U>&) {}
    T* allocate(size_t count) {
        void* memory = std::calloc(count, sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t) { std::free(memory); }
    template <typename U>
    void construct(U*) {}   // stays the allocation's zero
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const TZeroedAllocator<U>&) const { return true; }
};

// A frame's pixel indices, zero until written.
using TPixelBuffer = std::vector<uint8_t, TZeroedAllocator<uint8_t>>;

// A framework bitmap seen as rows of one pixel format.
class TDIB : public TObject {
public:
    TDIB(TBitmap& bitmap, TPixelFormat pixelFormat) : bitmap_(bitmap), pixelFormat_(pixelFormat) {}
    // The pixels of a row, counted from the top.
    virtual uint8_t* RowPointer(int32_t row) = 0;
    TBitmap& Bitmap() const { return bitmap_; }
    TPixelFormat PixelFormat() const { return pixelFormat_; }

protected:
    TBitmap& bitmap_;
    TPixelFormat pixelFormat_;
};

// Reads a bitmap's rows after converting the bitmap in place to the given pixel format.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat);
    uint8_t* RowPointer(int32_t row) override;
};

// Builds a new 8-bit (with the palette's colours) or 24-bit image row by row. Finish hands it to
// the bitmap; a writer destroyed without Finish leaves the bitmap as it was.
class TDIBWriter : public TDIB {
public:
    // pf8bit or pf24bit, else GIFException "Unsupported PixelFormat"; positive sizes, else
    // "Invalid image dimensions". The palette is the caller's; its entries fill the colour table.
    TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat, int32_t width, int32_t height,
               HPALETTE palette);
    ~TDIBWriter() override;
    TDIBWriter(const TDIBWriter&) = delete;
    TDIBWriter& operator=(const TDIBWriter&) = delete;
    // Rows are counted from the top; out of range raises EInvalidGraphicOperation.
    uint8_t* RowPointer(int32_t row) override;
    // Hands the image to the bitmap. Not done by the destructor, so that a failure surfaces as an
    // exception of this call.
    void Finish();
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    void CreateDIB();

    int32_t width_;
    int32_t height_;
    HPALETTE palette_;
    HBITMAP handle_ = nullptr;     // the section being written, until Finish
    uint8_t* bits_ = nullptr;      // its bottom-up rows, 32-bit aligned
    int64_t rowBytes_ = 0;
};

// =============================================================================================
// 2. Colour lookups, the octree quantizer, palettes and colour reduction

enum TReductionMethod : int32_t {
    crmNone = 0,
    crmWindows20 = 1,
    crmWindowsHalftone = 2,
    crmWindowsGray = 3,
    crmMonochrome = 4,
    crmGrayscale = 5,
    crmWebCube = 6,
    crmOctree = 7,
    crmOptimizedSingle = 8,
    crmCustomPalette = 9,
};

enum TDitherKind : int32_t {
    dkNearest = 0,
    dkFloydSteinberg = 1,
    dkStucki = 2,
    dkSierra = 3,
    dkJaJuNi = 4,
    dkSteveArche = 5,
    dkBurkes = 6,
};

// Maps a colour to a palette index and gives back the palette colour chosen.
class TColorLookup : public TObject {
public:
    virtual uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                uint8_t& b) = 0;
    int32_t Colors() const { return colors_; }

protected:
    int32_t colors_ = 0;
};

// The code a fast lookup measures candidates with.
enum class TSearchPath : uint8_t { Plain, SSE2, SSE41 };
#if defined(__SSE2__)
inline constexpr TSearchPath kDefaultSearchPath = TSearchPath::SSE2;
#else
inline constexpr TSearchPath kDefaultSearchPath = TSearchPath::Plain;
#endif

// Nearest palette entry by the squared distance of the colours (the first of equals wins).
// Each 15-bit colour cell remembers the few entries that can be nearest for any colour inside it,
// so a lookup searches those alone and stays exact.
class TFastColorLookup final : public TColorLookup {
public:
    explicit TFastColorLookup(HPALETTE palette);
    ~TFastColorLookup() override;
    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override {
        return Lookup(red, green, blue, r, g, b);
    }
    // The same, for callers that know the class, so that it can be inlined.
    uint8_t Lookup(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) {
        return Find<true>(red, green, blue, r, g, b);
    }
    // With Memo, recent answers are asked and kept; without, the cells are searched directly,
    // which is quicker when colours seldom recur (photographs).
    // Path picks the code that measures a cell's first sixteen candidates; every path gives the
    // same answers. SSE41 needs a processor that has it and a caller compiled for it.
    template <bool Memo, TSearchPath Path = kDefaultSearchPath>
    inline uint8_t Find(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b);
    // The quickest path this processor runs.
    static TSearchPath BestSearchPath();
    // The colour of an entry.
    void EntryColour(uint8_t index, uint8_t* rgb) const {
        rgb[0] = red_[index], rgb[1] = green_[index], rgb[2] = blue_[index];
    }
    // How many lookups the memo has answered so far.
    int64_t MemoHits() const { return memoHits_; }
    // False when no entry lies within a level of this colour in each channel; true when one may.
    bool MayLieWithinALevel(uint8_t red, uint8_t green, uint8_t blue) const {
        const uint32_t key = uint32_t(red >> 2) << 12 | uint32_t(green >> 2) << 6 | uint32_t(blue >> 2);
        return (withinALevel_[key >> 6] >> (key & 63)) & 1;
    }

private:
    // A cell's candidates after its sixteenth, eight to a block in the order of the palette, each
    // channel as 16-bit values so that a block is measured at once; unused places hold a colour
    // far off every colour.
    struct TCellBlock {
        int16_t red[8], green[8], blue[8];
        uint8_t index[8];
    };
    // A cell holds its first sixteen candidates itself, one byte per channel, in one cache line
    // that a lookup reads from the colour alone (most cells have no more); places past the
    // candidates repeat the first one. Further candidates follow in blocks_.
    struct TCell {
        uint8_t red[16], green[16], blue[16], index[16];
    };
    static_assert(sizeof(TCell) == 64);
    struct TCellState {
        // The table generation that filled the cell, shifted left by 9, or'ed with the number of
        // candidates (1 to 256); a cell of an older generation is not yet filled.
        uint32_t generationAndCount;
        uint32_t moreBlocks;   // the first of the blocks after the sixteenth candidate
    };
    static constexpr uint32_t kCellCount = 32768;
    static constexpr uint32_t kGenerations = 1u << 23;
    // The cells of a thread's lookups, reused from one lookup to the next (an animation's frames
    // would otherwise each fault in their 2 MB afresh); a lookup takes the next generation
    // instead of clearing them.
    struct TCellTable {
        std::vector<TCell, TZeroedAllocator<TCell>> cells;   // one more than used, for alignment
        std::vector<TCellState, TZeroedAllocator<TCellState>> states;
        uint32_t generation = 0;
    };

    void FillCell(uint32_t key);
    // The candidates of the box of 2 x 2 x 2 cells that holds a cell, by the same rule, found at
    // the first cell of the box a lookup fills: Count of them, in the palette's order.
    const uint8_t* BoxCandidates(uint32_t key, uint32_t& Count);
    static uint32_t LeastOf16Plain(const TCell& cell, uint8_t red, uint8_t green, uint8_t blue);
#if defined(__SSE2__)
    static uint32_t LeastOf16SSE2(const TCell& cell, uint8_t red, uint8_t green, uint8_t blue);
#endif
    static uint32_t LeastOf16SSE41(const TCell& cell, uint8_t red, uint8_t green, uint8_t blue);

    static constexpr int16_t kFarValue = 1000;
    std::vector<uint8_t> red_, green_, blue_;
    // One bit per 18-bit colour cell (4 x 4 x 4 colours): set when a colour of the cell may lie
    // within a level of an entry in each channel.
    std::vector<uint64_t> withinALevel_;
    // [channel][span of 8 values][entry]: the entry's least and greatest distance to the span.
    std::vector<int16_t> nearest_, farthest_;
    // The same for spans of 16 values, which the boxes of eight cells take.
    std::vector<int16_t> boxNearest_, boxFarthest_;
    // Each box's candidates as a run of boxEntries_: its start (UINT32_MAX while the box is not
    // yet worked out) and its length.
    std::vector<uint32_t> boxStart_;
    std::vector<uint16_t> boxCount_;
    std::vector<uint8_t> boxEntries_;
    TCellTable cellTable_;
    TCell* cells_ = nullptr;   // 64-byte aligned
    TCellState* states_ = nullptr;
    uint32_t generation_ = 0;
    std::vector<TCellBlock> blocks_;
    // The table and the block storage of the last lookup of this thread, kept for the next one.
    static thread_local TCellTable spareCells_;
    static thread_local std::vector<TCellBlock> spareBlocks_;
    // The answers to recent colours, by a hash of the colour: the colour (UINT32_MAX when the
    // slot is empty) and its entry.
    static constexpr int32_t kMemoBits = 13;
    std::vector<uint32_t> memoColors_;
    std::vector<uint8_t> memoIndices_;
    int64_t memoHits_ = 0;
};

// Squared distance x 16 + place of each candidate, the least of them kept. Every search path
// gives this same answer; the loop is left to the compiler to vectorise.
inline uint32_t TFastColorLookup::LeastOf16Plain(const TCell& cell, uint8_t red, uint8_t green, uint8_t blue) {
    uint32_t found = UINT32_MAX;
    for (uint32_t at = 0; at < 16; ++at) {
        const int32_t dr = red - cell.red[at], dg = green - cell.green[at], db = blue - cell.blue[at];
        const uint32_t distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
        found = std::min(found, distance << 4 | at);
    }
    return found;
}

#if defined(__SSE2__)
inline uint32_t TFastColorLookup::LeastOf16SSE2(const TCell& cell, uint8_t red, uint8_t green, uint8_t blue) {
    return LeastOf16Plain(cell, red, green, blue);
}
#endif

inline uint32_t TFastColorLookup::LeastOf16SSE41(const TCell& cell, uint8_t red, uint8_t green, uint8_t blue) {
    return LeastOf16Plain(cell, red, green, blue);
}

template <bool Memo, TSearchPath Path>
inline uint8_t TFastColorLookup::Find(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                      uint8_t& b) {
    if (colors_ == 0) {
        r = g = b = 0;
        return 0;
    }
    // Colours met before come from the memo; otherwise their cell's candidates are searched.
    const uint32_t color = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
    const uint32_t slot = (color * 2654435761u) >> (32 - kMemoBits);
    if (Memo && memoColors_[slot] == color) {
        ++memoHits_;
        const uint8_t index = memoIndices_[slot];
        r = red_[index];
        g = green_[index];
        b = blue_[index];
        return index;
    }
    const uint32_t key = (red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10);
    const TCell& cell = cells_[key];
    TCellState& state = states_[key];
    if ((state.generationAndCount >> 9) != generation_) FillCell(key);
    // The least of distance x 16 + place: the nearest candidate, the first one on a tie.
    uint32_t found;
    if constexpr (Path == TSearchPath::SSE41)
        found = LeastOf16SSE41(cell, red, green, blue);
#if defined(__SSE2__)
    else if constexpr (Path == TSearchPath::SSE2)
        found = LeastOf16SSE2(cell, red, green, blue);
#endif
    else
        found = LeastOf16Plain(cell, red, green, blue);
    uint8_t index = cell.index[found & 15];
    r = cell.red[found & 15];
    g = cell.green[found & 15];
    b = cell.blue[found & 15];
    const uint32_t candidates = state.generationAndCount & 511;
    if (candidates > 16) {
        // The further blocks; a later candidate wins only when it is nearer.
        uint32_t bestDistance = found >> 4;
        const TCellBlock* block = &blocks_[state.moreBlocks];
        const TCellBlock* end = block + (candidates - 9) / 8;
        for (; block != end; ++block) {
            uint32_t inBlock = UINT32_MAX;
            for (uint32_t at = 0; at < 8; ++at) {
                const int32_t dr = red - block->red[at], dg = green - block->green[at], db = blue - block->blue[at];
                inBlock = std::min(inBlock, static_cast<uint32_t>(dr * dr + dg * dg + db * db) << 3 | at);
            }
            if ((inBlock >> 3) < bestDistance) {
                bestDistance = inBlock >> 3;
                index = block->index[inBlock & 7];
                r = static_cast<uint8_t>(block->red[inBlock & 7]);
                g = static_cast<uint8_t>(block->green[inBlock & 7]);
                b = static_cast<uint8_t>(block->blue[inBlock & 7]);
            }
        }
    }
    if (Memo) {
        memoColors_[slot] = color;
        memoIndices_[slot] = index;
    }
    return index;
}

// The platform's nearest palette entry.
class TSlowColorLookup : public TColorLookup {
public:
    explicit TSlowColorLookup(HPALETTE palette);
    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override;

private:
    HPALETTE palette_;
    std::vector<PALETTEENTRY> entries_;
};

// The 216-colour cube: index 36r + 6g + b for colour (51r, 51g, 51b).
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(HPALETTE palette = nullptr);
    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override;
};

// 256 grays: index v = (77 R + 150 G + 29 B) shr 8.
class TGrayScaleLookup : public TColorLookup {
public:
    explicit TGrayScaleLookup(HPALETTE palette = nullptr);
    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override;
};

// Black (0) and white (1), split where the weighted brightness passes 127.
class TMonochromeLookup : public TColorLookup {
public:
    explicit TMonochromeLookup(HPALETTE palette = nullptr);
    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override;
};

// Octree colour quantizer: colours are added to a tree of ColorBits levels; whenever there are
// more leaves than MaxColors, the most recently created node of the deepest level is merged into
// one leaf.
class TColorQuantizer : public TObject {
public:
    TColorQuantizer(int32_t maxColors, int32_t colorBits);
    void AddImage(TDIBReader& reader);
    // Adds count pixels of the colour.
    void AddColor(uint8_t red, uint8_t green, uint8_t blue, int64_t count = 1);
    // Writes the leaf colours (blue, green, red, 0) in tree order; returns how many were written.
    int32_t FillColorTable(RGBQUAD* quads, int32_t capacity) const;
    int32_t LeafCount() const { return leafCount_; }
    // Whether leaves were merged: when not, every leaf is one exact colour of the image.
    bool Merged() const { return merged_; }

private:
    struct TOctreeNode {
        bool leaf = false;
        int64_t pixelCount = 0;
        int64_t redSum = 0, greenSum = 0, blueSum = 0;
        // The most frequent exact colour among the merged leaves and its pixel count.
        int64_t dominantCount = 0;
        uint8_t dominantRed = 0, dominantGreen = 0, dominantBlue = 0;
        int32_t nextReducible = -1;
        int32_t children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };
    int32_t NewNode(int32_t level);
    void FreeNode(int32_t node);
    void ReduceTree();

    std::vector<TOctreeNode> nodes_;
    std::vector<int32_t> freeNodes_;
    int32_t root_ = -1;
    int32_t leafCount_ = 0;
    bool merged_ = false;
    int32_t reducible_[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The nodes of level 4 by the top four bits of each channel, so that a colour's walk starts
    // there (-1: not met yet). They stay until a node above them is merged, which empties this.
    static constexpr int32_t kShortcutLevel = 4;
    std::vector<int32_t> shortcuts_ = std::vector<int32_t>(size_t{1} << (3 * kShortcutLevel), -1);
    int32_t maxColors_;
    int32_t colorBits_;
};

// Octree palettes. Windows = True keeps the first and last ten system colours and fills the 236
// entries between with the image's colours.
// everyColour, when given, receives whether the palette holds every colour of the image exactly.
HPALETTE BuildOctreePalette(TDIBReader& reader, int32_t colors, int32_t colorBits, bool windows,
                            bool* everyColour = nullptr);
// Moves each of the count colours to the mean of the image's colours that the fast lookup maps to
// it, a few rounds; an exact colour that most of those pixels have is kept as it is.
void RefinePalette(TDIBReader& reader, RGBQUAD* quads, int32_t count);
HPALETTE BuildBitmapOctreePalette(TBitmap& bitmap, int32_t colors, int32_t colorBits, bool windows);

// Fixed palettes; the caller deletes the handle.
HPALETTE MakeGrayPalette();
HPALETTE MakeBlackWhitePalette();
HPALETTE MakeFourGrayPalette();
HPALETTE MakeHalftonePalette();
HPALETTE MakeColorCubePalette();

// Reduces a bitmap to an 8-bit palette bitmap by the method and ditherer; the caller owns the
// result. crmNone gives a 24-bit copy; an unknown method or dither kind, or an empty palette, gives
// an empty bitmap. The source is converted in place to 24 bits (except for crmNone).
// ReductionBits (2^ReductionBits octree colours) is clamped to 0..8.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, int32_t reduction,
                                            int32_t ditherKind, HPALETTE customPalette,
                                            int32_t reductionBits);

// =============================================================================================
// 3. Ditherers. Rows are walked in serpentine order: the caller starts each row at Column() and
// calls DitherPixel while the column lies within 0..width-1, then EndRow.

// Plain nearest colour, and the base of the error-diffusion ditherers.
class TDitherEngine : public TObject {
public:
    TDitherEngine(int32_t width, TColorLookup& lookup);
    // The palette index for the pixel at the current column; the column then advances.
    virtual uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                uint8_t& b);
    virtual void EndRow();
    int32_t Column() const { return column_; }
    int32_t Direction() const { return direction_; }
    int32_t Width() const { return width_; }
    // Moves past a pixel that is not dithered (a transparent one), leaving the errors alone.
    void SkipPixel() { AdvanceColumn(); }

protected:
    void AdvanceColumn() { column_ += direction_; }

    TColorLookup& lookup_;
    int32_t direction_ = 1;
    int32_t column_ = 0;
    int32_t width_;
};

// Floyd-Steinberg: 7/16 ahead, 3/16, 5/16 and 1/16 on the next row, in one row buffer. With the
// fast lookup (the palettes made from the image), a pixel that carries an error takes the entry
// of the pixel above it where that is as near as the nearest within the rounding of its colour.
class TFloydSteinbergDitherer : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int32_t width, TColorLookup& lookup);
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override;
    void EndRow() override;
    // Dithers the pixels of a row of blue-green-red triples from the current column on into
    // target, with lookup standing for the ditherer's own lookup (the same object), as
    // DitherPixel would one by one.
    void DitherRow(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup);
    // The lookup code DitherRow uses: the quickest the processor runs unless set (for tests
    // that hold the paths against each other).
    void SetSearchPath(TSearchPath path) { searchPath_ = path; }
    // Called before the first pixel when the palette holds every colour of the image: then no
    // pixel ever carries an error, so the entries above are neither kept nor weighed.
    void SetEveryColourInPalette();

private:
    template <int32_t Direction, bool Memo, TSearchPath Path, bool KeepAbove>
    void DitherRun(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup);
    template <TSearchPath Path, bool KeepAbove>
    void DitherRows(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup);
    void DitherRowSSE41(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup);
    void DitherRowSSE41WithoutAbove(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup);
    template <typename TLookup>
    uint8_t Dither(TLookup& lookup, uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                   uint8_t& b);

    std::vector<int32_t> errors_;   // (width + 2) elements of red, green, blue
    // The fast lookup when it is the lookup, and then the entries of the row before.
    TFastColorLookup* keepsAbove_;
    bool aboveKnown_ = false;
    std::vector<uint8_t> above_;
    int32_t element_ = 0;
    int32_t current_[3] = {};
    int32_t below_[3] = {};
    int32_t belowPrevious_[3] = {};
    // DitherRow leaves the lookup's memo aside for this many rows after a row where it answered
    // few lookups.
    int32_t rowsWithoutMemo_ = 0;
    TSearchPath searchPath_ = TFastColorLookup::BestSearchPath();
};

// Error diffusion over a kernel of whole rows: the current row ahead of the pixel and up to three
// rows below, two or three columns to each side. Each row buffer has guard elements on both sides
// so that every share lands inside it.
class TKernelDitherer : public TDitherEngine {
public:
    struct TKernelWeight {
        int32_t row;      // 0 = this row, 1 = next row, ...
        int32_t offset;   // columns ahead in the walking direction (negative: behind)
        int32_t weight;
    };
    TKernelDitherer(int32_t width, TColorLookup& lookup, int32_t rows, int32_t guard,
                    int32_t divisor, std::vector<TKernelWeight> kernel);
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override;
    void EndRow() override;

private:
    int32_t guard_;
    int32_t divisor_;
    std::vector<TKernelWeight> kernel_;
    int32_t rowElements_;
    std::vector<std::vector<int32_t>> buffers_;   // one buffer a kernel row, (width + 2 guard) x 3 each
    int32_t element_;
};

// The 5 x 3 family: two columns ahead on this row, five columns on each of the next two rows.
class T5by3Ditherer : public TKernelDitherer {
public:
    using TKernelDitherer::TKernelDitherer;
};

class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int32_t width, TColorLookup& lookup);
};

class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int32_t width, TColorLookup& lookup);
};

class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int32_t width, TColorLookup& lookup);
};

// Stevenson-Arce: four rows, three columns to each side, weights summing to 200.
class TSteveArcheDitherer : public TKernelDitherer {
public:
    TSteveArcheDitherer(int32_t width, TColorLookup& lookup);
};

class TBurkesDitherer : public TKernelDitherer {
public:
    TBurkesDitherer(int32_t width, TColorLookup& lookup);
};

// The ditherer of a dither kind, or nullptr for an unknown kind.
std::unique_ptr<TDitherEngine> CreateDitherer(int32_t ditherKind, int32_t width,
                                              TColorLookup& lookup);
