// What the parts of the TIFF codec share: the sizes of the field types, the file with its
// directories and the page's tags (reader and strip decoder), and the EXIF field table
// (reader and writer).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "rtl/Classes.h"
#include "imageio/vuridario.h"

namespace tiffinternal {

// Bytes of one value of a field type (1 BYTE to 12 DOUBLE, 13 IFD); 0 for unknown types.
inline uint32_t TIFFTypeSize(uint32_t type) {
    static constexpr uint8_t Sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof(Sizes) ? Sizes[type] : 0;
}

// A structural fault of the file; caught at the reader's boundary and turned into the abort flag.
struct TIFFBad {};

// ---------------------------------------------------------------------------------------------
// The file and its directories

// The TIFF as the reader sees it: a stream from the base offset on, of a size taken once. Only
// what is asked for is read: directory fields through a small cache, tag values and strips at
// their offsets, so that a reader never holds the whole file.
class TIFFFile {
public:
    TIFFFile(TStream& stream, int64_t base, uint64_t size) : stream_(stream), base_(base), size_(size) {}
    TIFFFile(const TIFFFile&) = delete;
    TIFFFile& operator=(const TIFFFile&) = delete;

    bool Intel = true;

    uint64_t Size() const { return size_; }
    bool Has(uint64_t pos, uint64_t count) const { return pos <= size_ && count <= size_ - pos; }
    // Copies count bytes at pos; throws TIFFBad when the file does not hold them all.
    void Read(uint64_t pos, void* out, uint64_t count) const;
    uint8_t U8(uint64_t pos) const { return *Cached(pos, 1); }
    uint16_t U16(uint64_t pos) const {
        const uint8_t* p = Cached(pos, 2);
        return Intel ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
    }
    uint32_t U32(uint64_t pos) const {
        const uint8_t* p = Cached(pos, 4);
        return Intel ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                     : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }

private:
    TStream& stream_;
    int64_t base_ = 0;
    uint64_t size_ = 0;
    mutable std::vector<uint8_t> cache_;
    mutable uint64_t cacheAt_ = 0;

    // count (at most 8) bytes at pos from the cache, which is refilled around pos when it does not
    // hold them; throws TIFFBad outside the file.
    const uint8_t* Cached(uint64_t pos, uint64_t count) const;
};

struct TIFFEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint64_t DataPos = 0;   // where the values lie: in the entry when they fit in 4 bytes
    bool DataInFile = false;
};

class TIFFDir {
public:
    const TIFFFile* File = nullptr;
    std::vector<TIFFEntry> Entries;

    const TIFFEntry* Find(uint16_t tag) const {
        for (const TIFFEntry& entry : Entries)
            if (entry.Tag == tag) return &entry;
        return nullptr;
    }
    // Element index of an integer entry (BYTE, SHORT, LONG and their signed kinds, IFD); 0 for
    // other types, an index past the count or values outside the file.
    uint32_t Element(const TIFFEntry& entry, uint32_t index) const {
        if (index >= entry.Count || !entry.DataInFile) return 0;
        switch (entry.Type) {
            case 1: case 6: case 7: return File->U8(entry.DataPos + index);
            case 3: case 8: return File->U16(entry.DataPos + uint64_t{index} * 2);
            case 4: case 9: case 13: return File->U32(entry.DataPos + uint64_t{index} * 4);
            default: return 0;
        }
    }
    uint32_t Integer(uint16_t tag, uint32_t def, uint32_t index = 0) const {
        const TIFFEntry* entry = Find(tag);
        return entry != nullptr ? Element(*entry, index) : def;
    }
    // A RATIONAL (or SRATIONAL) element; a denominator of 0 counts as 1; 0 when absent.
    double Rational(uint16_t tag, uint32_t index = 0) const {
        const TIFFEntry* entry = Find(tag);
        if (entry == nullptr || index >= entry->Count || !entry->DataInFile) return 0;
        const uint64_t pos = entry->DataPos + uint64_t{index} * 8;
        if (entry->Type == 5) {
            const uint32_t den = File->U32(pos + 4);
            return double(File->U32(pos)) / (den == 0 ? 1 : den);
        }
        if (entry->Type == 10) {
            const int32_t den = int32_t(File->U32(pos + 4));
            return double(int32_t(File->U32(pos))) / (den == 0 ? 1 : den);
        }
        return Element(*entry, index);
    }
    // Every element of an integer entry; empty when absent or outside the file.
    std::vector<uint32_t> Array(uint16_t tag) const {
        std::vector<uint32_t> values;
        const TIFFEntry* entry = Find(tag);
        if (entry == nullptr || !entry->DataInFile) return values;
        values.resize(entry->Count);
        for (uint32_t i = 0; i < entry->Count; ++i) values[i] = Element(*entry, i);
        return values;
    }
    std::vector<uint8_t> RawBytes(uint16_t tag) const {
        const TIFFEntry* entry = Find(tag);
        if (entry == nullptr || !entry->DataInFile) return {};
        std::vector<uint8_t> bytes(size_t(uint64_t{entry->Count} * TIFFTypeSize(entry->Type)));
        File->Read(entry->DataPos, bytes.data(), bytes.size());
        return bytes;
    }
    // ASCII text up to its first zero byte.
    std::string String(uint16_t tag) const {
        const std::vector<uint8_t> bytes = RawBytes(tag);
        std::string text(bytes.begin(), bytes.end());
        const size_t end = text.find('\0');
        if (end != std::string::npos) text.resize(end);
        return text;
    }
};

// ---------------------------------------------------------------------------------------------
// The page

struct TIFFPage {
    int64_t Width = 0, Height = 0;
    int32_t SamplesPerPixel = 1, BitsPerSample = 1;
    int64_t RowsPerStrip = 0, TileWidth = 0, TileLength = 0;
    uint32_t Photometric = 2, PlanarConfig = 1, Orientation = 1, Compression = 1, Predictor = 1;
    uint32_t FillOrder = 1, T4Options = 0, ExtraSamples = 0, SampleFormat = 1;
    uint32_t YCbCrH = 2, YCbCrV = 2;
    std::vector<uint32_t> Offsets, ByteCounts;
    std::vector<uint8_t> JPEGTables;
    std::vector<TRGB> ColorMap;
    bool Tiled = false;
};

inline void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}
inline bool Aborted(const TProgressRec& progress) { return progress.Aborting != nullptr && *progress.Aborting; }

// Colour samples before any extra sample.
inline int32_t ColorChannels(uint32_t photometric) {
    switch (photometric) {
        case 2: case 6: case 8: return 3;
        case 5: return 4;
        default: return 1;
    }
}

// The most bytes a band of rows takes in each of the strip decoder's windows (the decompressed
// rows of a plane, and their 16-bit samples); a band holds at least one row.
constexpr int64_t TIFFBandBytes = int64_t{64} << 10;
// The bytes of a strip or tile read from the file at a time (more only when a row's codes need it).
constexpr uint64_t TIFFWindowBytes = uint64_t{1} << 20;

// Decodes the strips or tiles of the page, a band of rows at a time, into the bitmap (allocated
// with the page's size and pixel format); the extra sample goes to alpha when it is given
// (associated: the colours are premultiplied by it).
void DecodeTIFFPage(const TIFFFile& file, const TIFFPage& page, TIEBitmap& bitmap, TIEMask* alpha, bool associated,
                    TIOParamsVals& params, TProgressRec& progress);
// Old-style JPEG: the page is one JPEG datastream where JPEGInterchangeFormat points, or at the
// first strip; the bitmap is sized by it.
void DecodeTIFFOldJPEG(const TIFFFile& file, const TIFFDir& dir, const TIFFPage& page, TIEBitmap& bitmap,
                       TProgressRec& progress);

// Where an EXIF field lives: the page's own directory, the EXIF sub-directory or the GPS one.
enum class TEXIFDirectory : uint8_t { Page, Exif, GPS };

// One field of the parameter set's EXIF block and its tag. Exactly one of the member pointers is
// set. Text fields are ASCII (Inline: kept whole, zeros included, as version and reference fields
// are); Real fields RATIONAL; Integer fields SHORT (or LONG with Long) and written only when they
// differ from Unset; Reals fields a fixed number of RATIONALs.
struct TEXIFField {
    uint16_t Tag = 0;
    TEXIFDirectory Directory = TEXIFDirectory::Exif;
    std::string TIOEXIFValues::*Text = nullptr;
    double TIOEXIFValues::*Real = nullptr;
    int32_t TIOEXIFValues::*Integer = nullptr;
    std::span<double> (*Reals)(TIOEXIFValues&) = nullptr;
    bool Inline = false;
    bool Long = false;
    int32_t Unset = 0;
    bool Undefined = false;   // Text stored as UNDEFINED bytes (version fields)
};

// Every field the reader fills and the writer writes, in tag order per directory.
std::span<const TEXIFField> EXIFFields();

}  // namespace tiffinternal
