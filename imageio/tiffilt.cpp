// TIFF reading: the directory chain, the page's tags into the parameter set, and the pixel data of
// strips and tiles into the bitmap.
//
// The TIFF is read into memory from its base offset on, so that every offset is a position in one
// buffer checked against its size. Each block (strip or tile) is decompressed into a buffer of
// exactly the size its rows need, unpacked into 16-bit samples, and the samples are converted to
// the bitmap's pixel format; one conversion serves every compression, depth and planar layout.
#include "imageio/tiffilt.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imageio/ieexif.h"
#include "imageio/jpegfilt.h"
#include "imageio/tifccitt.h"
#include "imageio/tiffiltInternal.h"

using namespace tiffinternal;

namespace {

// A structural fault of the file; caught at the reader's boundary and turned into the abort flag.
struct TIFFBad {};

// The raster may claim this many bytes beyond 4,096 per byte of the file (all-white fax pages
// and flat Deflate strips compress that well): a few hostile bytes cannot make the reader
// allocate gigabytes.
constexpr int64_t RasterBytesFree = int64_t{64} << 20;
constexpr int64_t RasterBytesPerFileByte = 4096;
constexpr int32_t MaxThumbnailSide = 400;

// ---------------------------------------------------------------------------------------------
// The file in memory and its directories

class TIFFFile {
public:
    std::vector<uint8_t> Bytes;
    bool Intel = true;

    uint64_t Size() const { return Bytes.size(); }
    bool Has(uint64_t pos, uint64_t count) const { return pos <= Bytes.size() && count <= Bytes.size() - pos; }
    uint16_t U16(uint64_t pos) const {
        if (!Has(pos, 2)) throw TIFFBad{};
        const uint8_t* p = &Bytes[pos];
        return Intel ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
    }
    uint32_t U32(uint64_t pos) const {
        if (!Has(pos, 4)) throw TIFFBad{};
        const uint8_t* p = &Bytes[pos];
        return Intel ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                     : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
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
            case 1: case 6: case 7: return File->Bytes[entry.DataPos + index];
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
        const uint64_t size = uint64_t{entry->Count} * TIFFTypeSize(entry->Type);
        return std::vector<uint8_t>(File->Bytes.begin() + int64_t(entry->DataPos),
                                    File->Bytes.begin() + int64_t(entry->DataPos + size));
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

// The directory at offset; its entries are kept only as far as the file holds them, and an entry
// whose values leave the file is marked so that every accessor gives its default.
TIFFDir LoadDirectory(const TIFFFile& file, uint64_t offset, uint64_t* nextOffset) {
    TIFFDir dir;
    dir.File = &file;
    const uint16_t count = file.U16(offset);
    const uint64_t fitting = (file.Size() - offset - 2) / 12;
    const uint64_t kept = std::min<uint64_t>(count, fitting);
    dir.Entries.reserve(kept);
    for (uint64_t i = 0; i < kept; ++i) {
        const uint64_t pos = offset + 2 + i * 12;
        TIFFEntry entry;
        entry.Tag = file.U16(pos);
        entry.Type = file.U16(pos + 2);
        entry.Count = file.U32(pos + 4);
        const uint64_t size = uint64_t{entry.Count} * TIFFTypeSize(entry.Type);
        entry.DataPos = size <= 4 ? pos + 8 : file.U32(pos + 8);
        entry.DataInFile = TIFFTypeSize(entry.Type) > 0 && file.Has(entry.DataPos, size);
        dir.Entries.push_back(entry);
    }
    if (nextOffset != nullptr) {
        const uint64_t next = offset + 2 + uint64_t{count} * 12;
        *nextOffset = file.Has(next, 4) ? file.U32(next) : 0;
    }
    return dir;
}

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

void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}
bool Aborted(const TProgressRec& progress) { return progress.Aborting != nullptr && *progress.Aborting; }

// Colour samples before any extra sample.
int32_t ColorChannels(uint32_t photometric) {
    switch (photometric) {
        case 2: case 6: case 8: return 3;
        case 5: return 4;
        default: return 1;
    }
}

uint8_t TIFFCompressionCode(uint32_t compression, uint32_t t4Options) {
    switch (compression) {
        case 1: return 0;
        case 2: return 1;
        case 3: return (t4Options & 1) != 0 ? 3 : 2;
        case 4: return 4;
        case 5: return 5;
        case 6: return 6;
        case 7: return 7;
        case 32773: return 8;
        case 32946: return 9;
        case 8: return 10;
        default: return 11;
    }
}

// Tags of the page that land in the parameter set as they stand.
void FillParams(const TIFFDir& dir, const TIFFPage& page, int32_t pageCount, bool intel, TIOParamsVals& params) {
    params.Width = int32_t(page.Width);
    params.Height = int32_t(page.Height);
    params.BitsPerSample = page.BitsPerSample;
    params.SamplesPerPixel = page.SamplesPerPixel;
    params.TIFFByteOrderII = intel;
    params.SetImageCount(pageCount);
    params.SetTIFFOrientation(int32_t(page.Orientation));
    params.TIFFCompression = TIFFCompressionCode(page.Compression, page.T4Options);
    static constexpr uint8_t PhotometricCodes[] = {0, 1, 2, 3, 4, 5, 6, 255, 7};
    if (page.Photometric < 9 && PhotometricCodes[page.Photometric] != 255)
        params.TIFFPhotometric = PhotometricCodes[page.Photometric];
    params.TIFFPlanarConfig = int32_t(page.PlanarConfig);
    params.TIFFDocumentName = dir.String(269);
    params.TIFFImageDescription = dir.String(270);
    params.TIFFPageName = dir.String(285);
    params.TIFFPageNumber = int32_t(dir.Integer(297, 0, 0));
    params.TIFFPageCount = int32_t(dir.Integer(297, 0, 1));
    params.TIFFFillOrder = int32_t(page.FillOrder);
    params.ColorMap = page.ColorMap;

    // Resolution: centimetres (unit 3) become inches; no resolution gives the library default.
    const uint32_t unit = dir.Integer(296, 2);
    const double factor = unit == 3 ? 2.54 : 1.0;
    const double xres = dir.Rational(282) * factor, yres = dir.Rational(283) * factor;
    auto dpi = [](double value, int32_t fallback) {
        const double rounded = value < 1e6 ? double(int64_t(value + 0.5)) : 1e6;
        return rounded > 0 ? int32_t(rounded) : fallback;
    };
    params.SetDpiX(dpi(xres, IEDefaultDpiX));
    params.SetDpiY(dpi(yres, IEDefaultDpiY));
    params.EXIFXResolution = xres;
    params.EXIFYResolution = yres;
    params.TIFFXPos = int32_t(std::clamp(dir.Rational(286) * factor, -2e9, 2e9));
    params.TIFFYPos = int32_t(std::clamp(dir.Rational(287) * factor, -2e9, 2e9));
    // IPTC records and the colour profile travel as raw blocks.
    if (const std::vector<uint8_t> iptc = dir.RawBytes(33723); !iptc.empty())
        params.IPTCInfo->LoadFromBuffer(iptc.data(), int32_t(std::min<size_t>(iptc.size(), INT32_MAX)));
    if (const std::vector<uint8_t> icc = dir.RawBytes(34675); !icc.empty())
        params.GetInputICCProfile().LoadFromBuffer(icc.data(), int32_t(std::min<size_t>(icc.size(), INT32_MAX)));
    const std::vector<uint8_t> xmp = dir.RawBytes(700);
    params.XMPInfo.clear();
    if (const TIFFEntry* entry = dir.Find(700); entry != nullptr && (entry->Type == 1 || entry->Type == 7))
        params.XMPInfo.assign(xmp.begin(), xmp.end());
}

// The maker note (37500), when it is a TIFF-style directory, copied into the handler as a
// little-endian directory with its long values after the entry table. Entries whose values leave
// the file are dropped; an entry of an unknown type drops the whole note.
void ReadMakerNote(const TIFFDir& exif, TIETagsHandler& handler) {
    handler.Clear();
    const TIFFEntry* note = exif.Find(37500);
    if (note == nullptr || !note->DataInFile || note->Count < 2) return;
    const TIFFFile& file = *exif.File;
    const uint64_t start = note->DataPos;
    const uint32_t count = file.U16(start);
    if (count > 256 || uint64_t{note->Count} < 2 + uint64_t{count} * 12) return;
    std::vector<uint8_t> table, data;
    auto put16 = [](std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // Values in little-endian order, element by element.
    auto copyValues = [&](std::vector<uint8_t>& out, uint64_t at, uint32_t type, uint32_t n) {
        const uint32_t size = TIFFTypeSize(type);
        const uint32_t unit = type == 5 || type == 10 ? 4 : size;   // rationals are two LONGs
        for (uint64_t b = 0; b < uint64_t{n} * size; b += unit) {
            if (unit == 1) out.push_back(file.Bytes[at + b]);
            else if (unit == 2) put16(out, file.U16(at + b));
            else if (unit == 4) put32(out, file.U32(at + b));
            else for (uint32_t k = 0; k < unit; ++k) out.push_back(file.Bytes[at + b + (file.Intel ? k : unit - 1 - k)]);
        }
    };
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t pos = start + 2 + uint64_t{i} * 12;
        const uint32_t tag = file.U16(pos), type = file.U16(pos + 2), n = file.U32(pos + 4);
        if (type == 0 || type > 12) return;
        const uint64_t size = uint64_t{n} * TIFFTypeSize(type);
        const uint64_t at = size <= 4 ? pos + 8 : file.U32(pos + 8);
        if (n == 0 || !file.Has(at, size)) continue;
        std::vector<uint8_t> entry;
        put16(entry, tag);
        put16(entry, type);
        put32(entry, n);
        if (size <= 4) {
            std::vector<uint8_t> value;
            copyValues(value, at, type, n);
            value.resize(4, 0);
            entry.insert(entry.end(), value.begin(), value.end());
        } else {
            put32(entry, uint32_t(data.size()));   // made absolute below
            copyValues(data, at, type, n);
            if (data.size() & 1) data.push_back(0);
        }
        table.insert(table.end(), entry.begin(), entry.end());
        ++kept;
    }
    // Long values follow the count and the table.
    const uint32_t dataStart = 2 + kept * 12;
    for (uint32_t i = 0; i < kept; ++i) {
        uint8_t* entry = table.data() + i * 12;
        const uint32_t type = uint32_t(entry[2] | entry[3] << 8);
        const uint32_t n = uint32_t(entry[4] | entry[5] << 8 | entry[6] << 16 | entry[7] << 24);
        if (uint64_t{n} * TIFFTypeSize(type) <= 4) continue;
        uint32_t value = uint32_t(entry[8] | entry[9] << 8 | entry[10] << 16 | entry[11] << 24) + dataStart;
        for (int b = 0; b < 4; ++b) entry[8 + b] = uint8_t(value >> (8 * b));
    }
    std::vector<uint8_t> block;
    put16(block, kept);
    block.insert(block.end(), table.begin(), table.end());
    block.insert(block.end(), data.begin(), data.end());
    handler.Data().WriteBuffer(block.data(), int64_t(block.size()));
    handler.ReadTags();
}

// The EXIF block from the page's directory and its EXIF and GPS sub-directories.
void ReadEXIFFields(const TIFFDir& page, const TIFFDir* exif, const TIFFDir* gps, TIOParamsVals& params) {
    for (const TEXIFField& field : EXIFFields()) {
        const TIFFDir* dir = field.Directory == TEXIFDirectory::Page ? &page
                             : field.Directory == TEXIFDirectory::Exif ? exif
                                                                        : gps;
        if (dir == nullptr || dir->Find(field.Tag) == nullptr) continue;
        if (field.Text != nullptr) {
            if (field.Inline) {
                const std::vector<uint8_t> bytes = dir->RawBytes(field.Tag);
                params.*field.Text = std::string(bytes.begin(), bytes.end());
            } else {
                params.*field.Text = dir->String(field.Tag);
            }
        } else if (field.Real != nullptr) {
            params.*field.Real = dir->Rational(field.Tag);
        } else if (field.Integer != nullptr) {
            params.*field.Integer = int32_t(dir->Integer(field.Tag, uint32_t(field.Unset)));
        } else {
            const std::span<double> values = field.Reals(params);
            for (size_t i = 0; i < values.size(); ++i) values[i] = dir->Rational(field.Tag, uint32_t(i));
        }
    }
    // The Windows title, comment, author, keywords and subject: UTF-16LE text with a closing zero.
    WideString TIOEXIFValues::*const wide[] = {&TIOEXIFValues::EXIFXPTitle, &TIOEXIFValues::EXIFXPComment,
                                               &TIOEXIFValues::EXIFXPAuthor, &TIOEXIFValues::EXIFXPKeywords,
                                               &TIOEXIFValues::EXIFXPSubject};
    for (uint16_t i = 0; i < 5; ++i) {
        const std::vector<uint8_t> bytes = page.RawBytes(uint16_t(40091 + i));
        WideString text;
        for (size_t b = 0; b + 1 < bytes.size(); b += 2) text += char16_t(bytes[b] | bytes[b + 1] << 8);
        while (!text.empty() && text.back() == 0) text.pop_back();
        params.*wide[i] = text;
    }
    if (exif != nullptr) {
        params.EXIFISOSpeedRatings = {int32_t(exif->Integer(34855, 0, 0)), int32_t(exif->Integer(34855, 0, 1))};
        params.EXIFFileSource = int32_t(exif->Integer(41728, 0));
        params.EXIFSceneType = int32_t(exif->Integer(41729, 0));
        // UserComment: an 8-byte character code, then the text.
        const std::vector<uint8_t> comment = exif->RawBytes(37510);
        const std::string text(comment.begin(), comment.end());
        params.EXIFUserCommentCode = text.substr(0, 8);
        params.EXIFUserComment = text.size() > 8 ? text.substr(8) : std::string();
        ReadMakerNote(*exif, *params.EXIFMakerNote);
    }
    if (gps != nullptr) {
        const std::vector<uint8_t> version = gps->RawBytes(0);
        std::string dotted;
        for (uint8_t part : version) dotted += (dotted.empty() ? "" : ".") + std::to_string(part);
        params.EXIFGPSVersionID = dotted;
        if (gps->Find(5) != nullptr) params.EXIFGPSAltitudeRef = std::to_string(gps->Integer(5, 0));
    }
}

// Reads the page's own tags; false when the page cannot be decoded at all.
bool ReadPage(const TIFFDir& dir, TIFFPage& page) {
    page.Width = dir.Integer(256, 0);
    page.Height = dir.Integer(257, 0);
    page.SamplesPerPixel = int32_t(std::min<uint32_t>(dir.Integer(277, 1), 256));
    const std::vector<uint32_t> bits = dir.Array(258);
    page.BitsPerSample = bits.empty() ? 1 : int32_t(std::min<uint32_t>(bits[0], 64));
    for (uint32_t value : bits)
        if (value != bits[0]) return false;
    page.RowsPerStrip = dir.Integer(278, 0xFFFFFFFF);
    if (page.RowsPerStrip <= 0 || page.RowsPerStrip > page.Height) page.RowsPerStrip = page.Height;
    page.TileWidth = dir.Integer(322, 0);
    page.TileLength = dir.Integer(323, 0);
    page.Photometric = dir.Integer(262, 2);
    page.PlanarConfig = dir.Integer(284, 1);
    page.Orientation = dir.Integer(274, 1);
    page.Compression = dir.Integer(259, 1);
    page.Predictor = dir.Integer(317, 1);
    page.FillOrder = dir.Integer(266, 1);
    page.T4Options = dir.Integer(292, 0);
    page.ExtraSamples = dir.Integer(338, 0);
    page.SampleFormat = dir.Integer(339, 1);
    page.YCbCrH = dir.Integer(530, 2, 0);
    page.YCbCrV = dir.Integer(530, 2, 1);
    if (page.YCbCrH == 0) page.YCbCrH = 2;
    if (page.YCbCrV == 0) page.YCbCrV = 2;
    // A bilevel fax page without a photometric tag has set bits black.
    if (page.BitsPerSample == 1 && page.SamplesPerPixel == 1 && page.Compression >= 1 && page.Compression <= 4 &&
        page.Photometric == 2)
        page.Photometric = 0;
    page.Tiled = page.TileWidth > 0 && page.TileLength > 0;
    if (page.Tiled) {
        page.Offsets = dir.Array(324);
        page.ByteCounts = dir.Array(325);
        if (page.Offsets.empty()) {
            page.Offsets = dir.Array(273);
            page.ByteCounts = dir.Array(279);
        }
    } else {
        page.Offsets = dir.Array(273);
        page.ByteCounts = dir.Array(279);
    }
    page.JPEGTables = dir.RawBytes(347);

    // The colour map holds all red values, then all green, then all blue; 8-bit maps are taken
    // as they are, 16-bit ones scaled to 8 bits.
    if (const TIFFEntry* map = dir.Find(320); map != nullptr && page.BitsPerSample <= 16 && map->Type == 3) {
        const uint32_t entries = uint32_t{1} << page.BitsPerSample;
        if (map->DataInFile && map->Count >= entries * 3) {
            std::vector<uint32_t> values(entries * 3);
            uint32_t largest = 0;
            for (uint32_t i = 0; i < entries * 3; ++i) largest = std::max(largest, values[i] = dir.Element(*map, i));
            const bool wide = largest >= 256;
            auto level = [&](uint32_t value) { return uint8_t(wide ? (value * 255 + 32767) / 65535 : value); };
            page.ColorMap.resize(entries);
            for (uint32_t i = 0; i < entries; ++i)
                page.ColorMap[i] = TRGB{level(values[2 * entries + i]), level(values[entries + i]), level(values[i])};
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pixel decoding

class TPageDecoder {
public:
    TPageDecoder(const TIFFFile& file, const TIFFPage& page, TIEBitmap& bitmap, TIEMask* alpha, bool associated,
                 TIOParamsVals& params, TProgressRec& progress)
        : file_(file), page_(page), bitmap_(bitmap), alpha_(alpha), associated_(associated), params_(params),
          progress_(progress), format_(bitmap.GetPixelFormat()) {
        maxValue_ = page.BitsPerSample >= 16 ? 65535u : (1u << page.BitsPerSample) - 1;
        colorChannels_ = ColorChannels(page.Photometric);
        subsampled_ = page.Photometric == 6 && page.Compression != 7 && page.BitsPerSample == 8 &&
                      (page.YCbCrH > 1 || page.YCbCrV > 1);
    }

    void Run() {
        const int64_t blockWidth = page_.Tiled ? page_.TileWidth : page_.Width;
        const int64_t blockLength = page_.Tiled ? page_.TileLength : page_.RowsPerStrip;
        const int64_t across = (page_.Width + blockWidth - 1) / blockWidth;
        const int64_t down = (page_.Height + blockLength - 1) / blockLength;
        const bool planar = page_.PlanarConfig == 2 && page_.SamplesPerPixel > 1;
        const int32_t planes = planar ? page_.SamplesPerPixel : 1;
        const int64_t perPlane = across * down;
        progress_.Factor = 100.0 / double(std::max<int64_t>(page_.Height, 1));
        // Blocks past the offsets the file lists have no data in any plane.
        const int64_t listed = std::min<int64_t>(perPlane, int64_t(page_.Offsets.size()));
        for (int64_t block = 0; block < listed && !Aborted(progress_); ++block) {
            const int64_t x0 = (block % across) * blockWidth;
            const int64_t y0 = (block / across) * blockLength;
            // Strips hold only the rows left; tiles are always whole.
            const int64_t rows = page_.Tiled ? blockLength : std::min(blockLength, page_.Height - y0);
            samples_.assign(size_t(blockWidth * rows * page_.SamplesPerPixel), 0);
            blockX_ = x0;
            blockY_ = y0;
            bool any = false;
            for (int32_t plane = 0; plane < planes; ++plane) {
                const uint64_t index = uint64_t(plane * perPlane + block);
                if (index >= page_.Offsets.size()) continue;
                any |= DecodeBlock(index, blockWidth, rows, planar ? plane : -1);
                if (Aborted(progress_)) return;
            }
            if (any && !jpegDone_) StoreBlock(x0, y0, blockWidth, rows);
            jpegDone_ = false;
            Report(page_.Tiled ? (block % across == across - 1 ? rows : 0) : rows);
        }
    }

private:
    const TIFFFile& file_;
    const TIFFPage& page_;
    TIEBitmap& bitmap_;
    TIEMask* alpha_;
    bool associated_;
    TIOParamsVals& params_;
    TProgressRec& progress_;
    TIEPixelFormat format_;
    uint32_t maxValue_ = 255;
    int32_t colorChannels_ = 1;
    bool subsampled_ = false;
    bool jpegDone_ = false;
    int64_t blockX_ = 0, blockY_ = 0;   // the place of the block being decoded
    std::vector<uint16_t> samples_;   // the block's samples, pixel by pixel
    int32_t lastPercent_ = -1;

    void Report(int64_t rows) {
        progress_.Counter += int32_t(rows);
        if (!progress_.OnProgress) return;
        const int32_t percent = std::min(100, int32_t(progress_.Counter * progress_.Factor));
        if (percent != lastPercent_) progress_.OnProgress(progress_.Sender, lastPercent_ = percent);
    }

    // The block's bytes as they lie in the file, cut at its end.
    std::pair<const uint8_t*, uint64_t> BlockBytes(uint64_t index) const {
        const uint64_t offset = page_.Offsets[index];
        if (offset >= file_.Size()) return {nullptr, 0};
        uint64_t size = index < page_.ByteCounts.size() ? page_.ByteCounts[index] : 0;
        if (size == 0 || size > file_.Size() - offset) size = file_.Size() - offset;
        return {file_.Bytes.data() + offset, size};
    }

    // Decodes block index (one plane of it when plane is not negative) into samples_; false when
    // there is nothing to decode.
    bool DecodeBlock(uint64_t index, int64_t width, int64_t rows, int32_t plane) {
        auto [data, size] = BlockBytes(index);
        if (data == nullptr || size == 0) return false;
        if (page_.Compression == 7 || page_.Compression == 6) return DecodeJPEGBlock(data, size, width, rows);
        const int32_t channels = plane >= 0 ? 1 : page_.SamplesPerPixel;
        int64_t rowBytes = (width * channels * page_.BitsPerSample + 7) / 8;
        int64_t expected = rowBytes * rows;
        if (subsampled_) {
            const int64_t units = ((width + page_.YCbCrH - 1) / page_.YCbCrH) * ((rows + page_.YCbCrV - 1) / page_.YCbCrV);
            expected = units * (page_.YCbCrH * page_.YCbCrV + 2);
            rowBytes = expected;
        }
        if (expected <= 0) return false;
        std::vector<uint8_t> raw(size_t(expected), 0);
        if (!Decompress(data, size, raw, rowBytes, width, rows)) return false;
        if (subsampled_) {
            ExpandSubsampled(raw, width, rows);
            return true;
        }
        Unpack(raw, rowBytes, width, rows, channels, plane);
        return true;
    }

    bool Decompress(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out, int64_t rowBytes, int64_t width,
                    int64_t rows) {
        const uint32_t compression = page_.Compression;
        if (compression >= 2 && compression <= 4) return DecodeFax(data, size, out, rowBytes, width, rows);
        // Coded bits filled least significant bit first are put in the usual order first.
        std::vector<uint8_t> reversed;
        if (page_.FillOrder == 2) {
            reversed.assign(data, data + size);
            for (uint8_t& byte : reversed) IEReverseBits8(byte);
            data = reversed.data();
        }
        switch (compression) {
            case 1:
                std::memcpy(out.data(), data, size_t(std::min<uint64_t>(size, out.size())));
                return true;
            case 5: return DecodeLZW(data, size, out, rowBytes);
            case 8:
            case 32946: return Inflate(data, size, out);
            case 32773: UnpackBits(data, size, out); return true;
            default: return false;   // unknown compression: the rows stay as allocated
        }
    }

    bool DecodeLZW(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out, int64_t rowBytes) {
        TTIFFLZWDecompressFunction lzw = params_.TIFFLZWDecompress ? params_.TIFFLZWDecompress : DefTIFFLZWDecompress;
        if (lzw == nullptr || rowBytes <= 0 || rowBytes > INT32_MAX || size > uint64_t(INT32_MAX)) {
            Abort(progress_);
            return false;
        }
        void* state = nullptr;
        const int64_t rows = int64_t(out.size()) / rowBytes;
        for (int64_t row = 0; row < rows; ++row) {
            const uint8_t* decoded = lzw(data, int32_t(size), int32_t(rowBytes), state);
            if (decoded == nullptr) {
                // A strip that ends early keeps the rows it gave; a damaged one fails the page.
                if (row == 0) Abort(progress_);
                break;
            }
            std::memcpy(out.data() + row * rowBytes, decoded, size_t(rowBytes));
        }
        lzw(nullptr, 0, 0, state);
        return !Aborted(progress_);
    }

    // zlib data inflated into out and never past it: a strip cannot expand beyond its rows.
    static bool Inflate(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out) {
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) return false;
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = uInt(std::min<uint64_t>(size, UINT32_MAX));
        zs.next_out = out.data();
        zs.avail_out = uInt(std::min<size_t>(out.size(), UINT32_MAX));
        const int code = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        // A stream that ends early or is damaged keeps what it gave, like a short strip.
        return code == Z_STREAM_END || code == Z_BUF_ERROR || zs.total_out > 0;
    }

    static void UnpackBits(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out) {
        uint64_t in = 0;
        size_t done = 0;
        while (in < size && done < out.size()) {
            const int8_t control = int8_t(data[in++]);
            if (control >= 0) {
                const size_t count = std::min<size_t>({size_t(control) + 1, out.size() - done, size_t(size - in)});
                std::memcpy(out.data() + done, data + in, count);
                in += uint64_t(control) + 1;
                done += count;
            } else if (control != -128) {
                if (in >= size) break;
                const size_t count = std::min<size_t>(size_t(1 - control), out.size() - done);
                std::memset(out.data() + done, data[in++], count);
                done += count;
            }
        }
    }

    // Fax rows come out with set bits for white runs; they are turned into samples (a white run
    // is sample 0), which the photometric interpretation then shows.
    bool DecodeFax(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out, int64_t rowBytes, int64_t width,
                   int64_t rows) {
        if (page_.BitsPerSample != 1 || width > INT32_MAX) return false;
        std::vector<uint8_t> row(size_t(rowBytes) + 4, 0xFF), reference(size_t(rowBytes) + 4, 0xFF);
        const int32_t fill = int32_t(page_.FillOrder);
        const int64_t sizeBits = int64_t(size) * 8;
        int64_t bitPos = 0, bytePos = 0;
        for (int64_t y = 0; y < rows; ++y) {
            if (bitPos >= sizeBits || bytePos >= int64_t(size)) break;   // the rest stays as allocated
            switch (page_.Compression) {
                case 2:
                    bytePos += CCITTDecodeRowMH(row.data(), data + bytePos, int64_t(size) - bytePos, fill, int32_t(width));
                    break;
                case 3:
                    if ((page_.T4Options & 1) != 0)
                        bitPos = CCITTDecodeRow2D(row.data(), data, int64_t(size), true, fill, bitPos, reference.data(),
                                                  int32_t(width));
                    else
                        bitPos = CCITTDecodeRow1D(row.data(), data, int64_t(size), fill, bitPos, int32_t(width));
                    break;
                default:
                    bitPos = CCITTDecodeRow2D(row.data(), data, int64_t(size), (page_.T4Options & 4) != 0, fill, bitPos,
                                              reference.data(), int32_t(width));
                    break;
            }
            for (int64_t i = 0; i < rowBytes; ++i) out[size_t(y * rowBytes + i)] = uint8_t(~row[size_t(i)]);
        }
        return true;
    }

    // Rows of packed samples into samples_ (all channels, or the one channel of a plane), with the
    // horizontal predictor undone.
    void Unpack(const std::vector<uint8_t>& raw, int64_t rowBytes, int64_t width, int64_t rows, int32_t channels,
                int32_t plane) {
        const int32_t bits = page_.BitsPerSample;
        const int32_t spp = page_.SamplesPerPixel;
        const int64_t count = width * channels;
        std::vector<uint16_t> line(static_cast<size_t>(count));
        for (int64_t y = 0; y < rows; ++y) {
            const uint8_t* src = raw.data() + y * rowBytes;
            if (bits == 8) {
                for (int64_t i = 0; i < count; ++i) line[size_t(i)] = src[i];
            } else if (bits == 16) {
                for (int64_t i = 0; i < count; ++i)
                    line[size_t(i)] = file_.Intel ? uint16_t(src[2 * i] | src[2 * i + 1] << 8)
                                                  : uint16_t(src[2 * i] << 8 | src[2 * i + 1]);
            } else {
                // Other depths are bit fields, first sample in the high bits.
                int64_t bit = 0;
                for (int64_t i = 0; i < count; ++i) {
                    uint32_t value = 0;
                    for (int32_t b = 0; b < bits; ++b, ++bit) value = value << 1 | ((src[bit >> 3] >> (7 - (bit & 7))) & 1);
                    line[size_t(i)] = uint16_t(value);
                }
            }
            if (page_.Predictor == 2 && (bits == 8 || bits == 16)) {
                for (int64_t i = channels; i < count; ++i)
                    line[size_t(i)] = uint16_t((line[size_t(i)] + line[size_t(i - channels)]) & maxValue_);
            }
            uint16_t* dest = samples_.data() + y * width * spp;
            if (plane < 0) {
                std::copy(line.begin(), line.end(), dest);
            } else {
                for (int64_t x = 0; x < width; ++x) dest[x * spp + plane] = line[size_t(x)];
            }
        }
    }

    // Subsampled YCbCr: each data unit holds H x V luma samples and one Cb and one Cr.
    void ExpandSubsampled(const std::vector<uint8_t>& raw, int64_t width, int64_t rows) {
        const int64_t h = page_.YCbCrH, v = page_.YCbCrV;
        const int32_t spp = page_.SamplesPerPixel;
        size_t pos = 0;
        for (int64_t uy = 0; uy < rows; uy += v)
            for (int64_t ux = 0; ux < width; ux += h) {
                const uint8_t* unit = raw.data() + pos;
                pos += size_t(h * v + 2);
                const uint8_t cb = unit[h * v], cr = unit[h * v + 1];
                for (int64_t j = 0; j < v; ++j)
                    for (int64_t i = 0; i < h; ++i) {
                        const int64_t x = ux + i, y = uy + j;
                        if (x >= width || y >= rows) continue;
                        uint16_t* pixel = samples_.data() + (y * width + x) * spp;
                        pixel[0] = unit[j * h + i];
                        pixel[1] = cb;
                        pixel[2] = cr;
                    }
            }
    }

    // A JPEG strip or tile decoded by the JPEG codec (with the page's shared tables) and copied
    // to its place.
    bool DecodeJPEGBlock(const uint8_t* data, uint64_t size, int64_t width, int64_t rows);

    uint8_t To8(uint32_t value) const { return uint8_t((value * 255 + maxValue_ / 2) / maxValue_); }
    uint16_t To16(uint32_t value) const { return uint16_t((uint64_t(value) * 65535 + maxValue_ / 2) / maxValue_); }

    // The block's samples, within the page, into the bitmap and the alpha mask.
    void StoreBlock(int64_t x0, int64_t y0, int64_t width, int64_t rows) {
        const int32_t spp = page_.SamplesPerPixel;
        const int64_t visibleWidth = std::min(width, page_.Width - x0);
        const int64_t visibleRows = std::min(rows, page_.Height - y0);
        const bool hasAlpha = alpha_ != nullptr && spp > colorChannels_;
        const bool white0 = page_.Photometric == 0;
        for (int64_t y = 0; y < visibleRows; ++y) {
            uint8_t* out = bitmap_.GetScanline(int32_t(y0 + y));
            uint8_t* alphaRow = hasAlpha ? alpha_->GetScanline(int32_t(y0 + y)) : nullptr;
            const uint16_t* pixel = samples_.data() + y * width * spp;
            for (int64_t i = 0; i < visibleWidth; ++i, pixel += spp) {
                const int64_t x = x0 + i;
                uint32_t a = 255;
                if (hasAlpha) {
                    a = To8(pixel[colorChannels_]);
                    alphaRow[x] = uint8_t(a);
                }
                switch (format_) {
                    case ie1g: {
                        const bool white = white0 ? pixel[0] == 0 : pixel[0] != 0;
                        const uint8_t bit = uint8_t(0x80 >> (x & 7));
                        out[x >> 3] = white ? uint8_t(out[x >> 3] | bit) : uint8_t(out[x >> 3] & ~bit);
                        break;
                    }
                    case ie8p: out[x] = uint8_t(pixel[0]); break;
                    case ie8g: out[x] = white0 ? uint8_t(255 - To8(pixel[0])) : To8(pixel[0]); break;
                    case ie16g: {
                        const uint16_t value = white0 ? uint16_t(65535 - To16(pixel[0])) : To16(pixel[0]);
                        out[2 * x] = uint8_t(value);
                        out[2 * x + 1] = uint8_t(value >> 8);
                        break;
                    }
                    case ieCMYK:
                        for (int c = 0; c < 4; ++c) out[4 * x + c] = uint8_t(255 - To8(pixel[c]));
                        break;
                    case ieRGB48: {
                        TRGB48 value{To16(pixel[0]), To16(pixel[1]), To16(pixel[2])};
                        std::memcpy(out + 6 * x, &value, 6);
                        break;
                    }
                    default: {
                        TRGB rgb = PixelRGB(pixel);
                        if (associated_ && hasAlpha && a > 0 && a < 255) {
                            rgb.r = uint8_t(std::min<uint32_t>(255, rgb.r * 255 / a));
                            rgb.g = uint8_t(std::min<uint32_t>(255, rgb.g * 255 / a));
                            rgb.b = uint8_t(std::min<uint32_t>(255, rgb.b * 255 / a));
                        }
                        std::memcpy(out + 3 * x, &rgb, 3);
                        break;
                    }
                }
            }
        }
        if (hasAlpha) alpha_->SetFull(false);
    }

    TRGB PixelRGB(const uint16_t* pixel) const {
        switch (page_.Photometric) {
            case 0: case 1: {
                uint8_t gray = To8(pixel[0]);
                if (page_.Photometric == 0) gray = uint8_t(255 - gray);
                return TRGB{gray, gray, gray};
            }
            case 2:
                if (page_.SamplesPerPixel < 3) return TRGB{};
                return TRGB{To8(pixel[2]), To8(pixel[1]), To8(pixel[0])};
            case 3:
                return pixel[0] < page_.ColorMap.size() ? page_.ColorMap[pixel[0]] : TRGB{};
            case 5: {
                if (page_.SamplesPerPixel < 4) return TRGB{};
                const uint32_t k = 255 - To8(pixel[3]);
                return TRGB{uint8_t((255 - To8(pixel[2])) * k / 255), uint8_t((255 - To8(pixel[1])) * k / 255),
                            uint8_t((255 - To8(pixel[0])) * k / 255)};
            }
            case 6: {
                if (page_.SamplesPerPixel < 3) return TRGB{};
                TRGB rgb;
                IEYCbCrToRGB(rgb, To8(pixel[0]), To8(pixel[1]), To8(pixel[2]));
                return rgb;
            }
            case 8: {
                if (page_.SamplesPerPixel < 3) return TRGB{};
                // L* unsigned over the full range; a* and b* signed.
                const int shift = page_.BitsPerSample == 16 ? 8 : 0;
                return IECIELabToRGB(TCIELab{uint8_t(pixel[0] >> shift), int8_t(uint8_t(pixel[1] >> shift)),
                                             int8_t(uint8_t(pixel[2] >> shift))});
            }
            default: return TRGB{};
        }
    }
};

bool TPageDecoder::DecodeJPEGBlock(const uint8_t* data, uint64_t size, int64_t width, int64_t rows) {
    TReadOnlyMemoryStream block(data, int64_t(size));
    std::unique_ptr<TReadOnlyMemoryStream> tables;
    if (!page_.JPEGTables.empty())
        tables = std::make_unique<TReadOnlyMemoryStream>(page_.JPEGTables.data(), int64_t(page_.JPEGTables.size()));
    TIEBitmap decoded;
    // RGB pages carry their samples untransformed, which the codec hands out as they lie (red in
    // the blue byte); when the datastream says RGB itself it is decoded the usual way.
    bool rgb = page_.Photometric == 2;
    bool failed = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        TIOParamsVals scratch(nullptr);
        TProgressRec inner;
        inner.Aborting = &failed;
        failed = false;
        block.SetPosition(0);
        if (tables) tables->SetPosition(0);
        try {
            ReadJPEGStream(block, tables.get(), decoded, false, -1, false, false, true, false, rgb, false, inner,
                           scratch);
        } catch (const Exception&) {
            failed = true;
        }
        if (!failed || !rgb) break;
        rgb = false;
    }
    jpegDone_ = true;
    if (failed || decoded.GetPixelFormat() != ie24RGB) return true;
    const int64_t visibleWidth = std::min({width, int64_t(decoded.GetWidth())});
    const int64_t visibleRows = std::min<int64_t>(rows, decoded.GetHeight());
    // The block's place: the decoder keeps it in samples_'s stead.
    for (int64_t y = 0; y < visibleRows; ++y) {
        const int64_t pageY = blockY_ + y;
        if (pageY >= page_.Height) break;
        const TRGB* src = reinterpret_cast<const TRGB*>(decoded.GetScanline(int32_t(y)));
        uint8_t* out = bitmap_.GetScanline(int32_t(pageY));
        for (int64_t x = 0; x < visibleWidth && blockX_ + x < page_.Width; ++x) {
            TRGB pixel = src[x];
            if (rgb) std::swap(pixel.r, pixel.b);
            std::memcpy(out + 3 * (blockX_ + x), &pixel, 3);
        }
    }
    return true;
}

}  // namespace

namespace {

// The bitmap's pixel format for the page.
TIEPixelFormat PageFormat(const TIFFPage& page, bool native) {
    if (page.BitsPerSample == 1 && page.SamplesPerPixel == 1 && page.Photometric != 3 && page.Compression != 7)
        return ie1g;
    if (!native || page.Compression == 7 || page.Compression == 6) return ie24RGB;
    const int32_t bits = page.BitsPerSample;
    const int32_t spp = page.SamplesPerPixel;
    if (page.Photometric == 3 && spp == 1 && bits <= 8) return ie8p;
    if ((page.Photometric == 0 || page.Photometric == 1) && spp == 1) return bits <= 8 ? ie8g : ie16g;
    if (page.Photometric == 5 && spp >= 4) return ieCMYK;
    if (page.Photometric == 2 && spp >= 3 && bits == 16) return ieRGB48;
    return ie24RGB;
}

// Old-style JPEG: the page is one JPEG datastream where JPEGInterchangeFormat points, or at the
// first strip.
void DecodeOldJPEG(const TIFFFile& file, const TIFFDir& dir, const TIFFPage& page, TIEBitmap& bitmap,
                   TProgressRec& progress) {
    uint64_t start = dir.Integer(513, 0);
    if (start == 0 && !page.Offsets.empty()) start = page.Offsets[0];
    if (start == 0 || start >= file.Size()) {
        Abort(progress);
        return;
    }
    uint64_t length = dir.Integer(514, 0);
    if (length == 0 || length > file.Size() - start) length = file.Size() - start;
    TReadOnlyMemoryStream jpeg(file.Bytes.data() + start, int64_t(length));
    TIOParamsVals scratch(nullptr);
    try {
        ReadJPEGStream(jpeg, nullptr, bitmap, false, -1, false, true, false, false, false, false, progress, scratch);
    } catch (const Exception&) {
        Abort(progress);
    }
    if (!Aborted(progress) && page.Width > 0 && page.Height > 0 && page.Width <= INT32_MAX && page.Height <= INT32_MAX &&
        (bitmap.GetWidth() != page.Width || bitmap.GetHeight() != page.Height))
        bitmap.Resize(int32_t(page.Width), int32_t(page.Height), 0, 255, 0, 0);
}

void ReadTIFF(TIEBitmap& bitmap, TStream& stream, int32_t& pageCount, bool isThumbnail, bool noAlpha,
              bool useStreamPos, std::unique_ptr<TIEMask>& alphaMask, bool headerOnly, TProgressRec& progress,
              TIOParamsVals& params) {
    TIFFFile file;
    const int64_t base = useStreamPos ? stream.Position() : 0;
    const int64_t available = stream.Size() - base;
    if (available < 8) throw TIFFBad{};
    stream.SetPosition(base);
    file.Bytes.resize(size_t(available));
    file.Bytes.resize(size_t(std::max<int64_t>(0, stream.Read(file.Bytes.data(), available))));
    if (file.Size() < 8) throw TIFFBad{};
    if (file.Bytes[0] == 'I' && file.Bytes[1] == 'I')
        file.Intel = true;
    else if (file.Bytes[0] == 'M' && file.Bytes[1] == 'M')
        file.Intel = false;
    else
        throw TIFFBad{};
    const uint32_t first = file.U32(4);
    if (first == 0) throw TIFFBad{};

    // The chain, counted whole; it ends at an offset outside the file or at a directory already
    // visited (a chain that loops back).
    std::set<uint64_t> visited;
    TIFFDir pageDir;
    bool found = false;
    for (uint64_t offset = first; offset >= 8 && file.Has(offset, 2) && visited.insert(offset).second;) {
        uint64_t next = 0;
        if (file.U16(offset) == 0) break;
        TIFFDir dir = LoadDirectory(file, offset, &next);
        if (pageCount == params.TIFFImageIndex) {
            pageDir = std::move(dir);
            found = true;
        }
        ++pageCount;
        offset = next;
    }
    if (!found) throw TIFFBad{};
    if (params.TIFFSubIndex >= 0) {
        const uint32_t subOffset = pageDir.Integer(330, 0, uint32_t(params.TIFFSubIndex));
        if (subOffset >= 8 && file.Has(subOffset, 2)) pageDir = LoadDirectory(file, subOffset, nullptr);
    }

    TIFFPage page;
    if (!ReadPage(pageDir, page)) throw TIFFBad{};
    // The EXIF and GPS sub-directories, when the page points at them.
    std::unique_ptr<TIFFDir> exif, gps;
    if (const uint32_t at = pageDir.Integer(34665, 0); at >= 8 && file.Has(at, 2))
        exif = std::make_unique<TIFFDir>(LoadDirectory(file, at, nullptr));
    if (const uint32_t at = pageDir.Integer(34853, 0); at >= 8 && file.Has(at, 2))
        gps = std::make_unique<TIFFDir>(LoadDirectory(file, at, nullptr));
    ReadEXIFFields(pageDir, exif.get(), gps.get(), params);
    params.HasEXIFData = exif != nullptr;
    FillParams(pageDir, page, pageCount, file.Intel, params);
    if (!isThumbnail && (page.Width == 0 || page.Height == 0)) throw TIFFBad{};
    if (headerOnly) return;

    // Old-style JPEG pages (EXIF thumbnails among them, often without a size of their own) are
    // one JPEG datastream that sizes the bitmap itself.
    if (page.Compression == 6 || (pageDir.Integer(513, 0) != 0 && page.Compression != 5 && pageDir.Integer(512, 0) < 2 &&
                                  page.Compression != 7)) {
        DecodeOldJPEG(file, pageDir, page, bitmap, progress);
        if (isThumbnail && (bitmap.GetWidth() > MaxThumbnailSide || bitmap.GetHeight() > MaxThumbnailSide)) throw TIFFBad{};
        return;
    }
    if (page.Width <= 0 || page.Height <= 0 || page.Width > INT32_MAX || page.Height > INT32_MAX) throw TIFFBad{};
    if (isThumbnail && (page.Width > MaxThumbnailSide || page.Height > MaxThumbnailSide)) throw TIFFBad{};
    const int64_t rasterBytes = page.Width * page.Height * std::max(page.SamplesPerPixel * page.BitsPerSample, 24) / 8;
    if (rasterBytes > RasterBytesFree + int64_t(file.Size()) * RasterBytesPerFileByte) throw TIFFBad{};
    if (page.BitsPerSample < 1 || page.SamplesPerPixel < 1) throw TIFFBad{};
    if (page.BitsPerSample > 16 || page.SampleFormat == 3) {
        // Floating and 32-bit samples are not decoded: a clear failure rather than an empty page.
        throw TIFFBad{};
    }

    const TIEPixelFormat format = PageFormat(page, params.NativePixelFormat);
    if (!bitmap.Allocate(int32_t(page.Width), int32_t(page.Height), format)) throw TIFFBad{};
    bitmap.Fill(format == ie1g && !isThumbnail ? 1 : 0);
    if (format == ie8p)
        for (size_t i = 0; i < page.ColorMap.size() && i < 256; ++i) bitmap.SetPaletteColor(int32_t(i), page.ColorMap[i]);

    // An extra sample is alpha when the page says so, and for the usual gray-alpha and RGBA
    // layouts that do not.
    const int32_t channels = ColorChannels(page.Photometric);
    const bool withAlpha = !noAlpha && page.SamplesPerPixel > channels &&
                           (page.ExtraSamples == 1 || page.ExtraSamples == 2 ||
                            (page.ExtraSamples == 0 && (page.SamplesPerPixel == 2 || (page.Photometric == 2 && page.SamplesPerPixel == 4))));
    if (withAlpha) {
        if (!alphaMask) alphaMask = std::make_unique<TIEMask>();
        alphaMask->AllocateBits(int32_t(page.Width), int32_t(page.Height), 8);
        alphaMask->Fill(255);
    }
    if (page.Offsets.empty()) return;
    if (page.Tiled && (page.TileWidth > INT32_MAX || page.TileLength > INT32_MAX ||
                       page.TileWidth * page.TileLength > RasterBytesFree))
        throw TIFFBad{};
    TPageDecoder decoder(file, page, bitmap, withAlpha ? alphaMask.get() : nullptr, page.ExtraSamples == 1, params,
                         progress);
    decoder.Run();
    // Turned upright on request, the alpha mask along.
    if ((params.TIFFEnableAdjustOrientation || params.EnableAdjustOrientation) && !Aborted(progress)) {
        const int32_t orientation = int32_t(page.Orientation);
        IEApplyEXIFOrientation(bitmap, orientation);
        if (withAlpha && orientation >= 2 && orientation <= 8) {
            const int32_t width = int32_t(page.Width), height = int32_t(page.Height);
            TIEBitmap alpha(width, height, ie8g);
            for (int32_t y = 0; y < height; ++y) std::memcpy(alpha.GetScanline(y), alphaMask->GetScanline(y), size_t(width));
            IEApplyEXIFOrientation(alpha, orientation);
            alphaMask->AllocateBits(alpha.GetWidth(), alpha.GetHeight(), 8);
            for (int32_t y = 0; y < alpha.GetHeight(); ++y)
                std::memcpy(alphaMask->GetScanline(y), alpha.GetScanline(y), size_t(alpha.GetWidth()));
            alphaMask->SetFull(false);
        }
    }
}

}  // namespace

void ReadTIFFStream(TIEBitmap& bitmap, TStream& stream, int32_t& pageCount, bool isThumbnail, bool noAlpha,
                    bool useStreamPos, std::unique_ptr<TIEMask>& alphaMask, bool headerOnly, TProgressRec& progress,
                    TIOParamsVals& params) {
    pageCount = 0;
    try {
        ReadTIFF(bitmap, stream, pageCount, isThumbnail, noAlpha, useStreamPos, alphaMask, headerOnly, progress, params);
    } catch (const TIFFBad&) {
        Abort(progress);
    } catch (const std::bad_alloc&) {
        Abort(progress);
    }
}
