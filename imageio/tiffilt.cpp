// TIFF reading: the directory chain, the page's tags into the parameter set, the choice of the
// bitmap's pixel format and the hand-over to the strip and tile decoder.
//
// Offsets are positions from the TIFF's base offset in its stream, each checked against the size
// the stream had when the read began; the file is read where it is needed, never whole.
#include "imageio/tiffilt.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "imageio/ieexif.h"
#include "imageio/tiffiltInternal.h"

using namespace tiffinternal;

namespace {

// The raster may claim this many bytes beyond 4,096 per byte of the file (all-white fax pages
// and flat Deflate strips compress that well): a few hostile bytes cannot make the reader
// allocate gigabytes.
constexpr int64_t RasterBytesFree = int64_t{64} << 20;
constexpr int64_t RasterBytesPerFileByte = 4096;
constexpr int32_t MaxThumbnailSide = 400;
// Directory fields are read through a cache of this many bytes.
constexpr uint64_t FieldCacheBytes = 16 << 10;

// The directory at offset; its entries are kept only as far as the file holds them, and an entry
// whose values leave the file is marked so that every accessor gives its default.
// The offset of the directory after the one at offset (0 when none is given or it lies outside
// the file): the link that follows the entries.
uint64_t NextDirectory(const TIFFFile& file, uint64_t offset) {
    const uint64_t next = offset + 2 + uint64_t{file.U16(offset)} * 12;
    return file.Has(next, 4) ? file.U32(next) : 0;
}

TIFFDir LoadDirectory(const TIFFFile& file, uint64_t offset) {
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
    return dir;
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
    // Imaging annotations: marks of this page only.
    if (params.ImagingAnnot() != nullptr) params.ImagingAnnot()->Clear();
    if (const std::vector<uint8_t> annot = dir.RawBytes(32932); !annot.empty())
        params.GetImagingAnnot().LoadFromBuffer(annot.data(), int32_t(std::min<size_t>(annot.size(), INT32_MAX)));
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
            if (unit == 1) out.push_back(file.U8(at + b));
            else if (unit == 2) put16(out, file.U16(at + b));
            else if (unit == 4) put32(out, file.U32(at + b));
            else for (uint32_t k = 0; k < unit; ++k) out.push_back(file.U8(at + b + (file.Intel ? k : unit - 1 - k)));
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
        for (uint8_t part : version) {
            if (!dotted.empty()) dotted += '.';
            dotted += std::to_string(part);
        }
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

void ReadTIFF(TIEBitmap& bitmap, TStream& stream, int32_t& pageCount, bool isThumbnail, bool noAlpha,
              bool useStreamPos, std::unique_ptr<TIEMask>& alphaMask, bool headerOnly, TProgressRec& progress,
              TIOParamsVals& params) {
    const int64_t base = useStreamPos ? stream.Position() : 0;
    const int64_t available = stream.Size() - base;
    if (available < 8) throw TIFFBad{};
    TIFFFile file(stream, base, uint64_t(available));
    const uint16_t order = file.U16(0);
    if (order == 0x4949)
        file.Intel = true;
    else if (order == 0x4D4D)
        file.Intel = false;
    else
        throw TIFFBad{};
    const uint32_t first = file.U32(4);
    if (first == 0) throw TIFFBad{};

    // The chain, counted whole by its links; it ends at an offset outside the file or at a
    // directory already visited (a chain that loops back). Only the wanted page's entries are
    // read: directories that overlap one another can hold far more entries in all than the file
    // has bytes.
    std::set<uint64_t> visited;
    TIFFDir pageDir;
    bool found = false;
    for (uint64_t offset = first; offset >= 8 && file.Has(offset, 2) && visited.insert(offset).second;
         offset = NextDirectory(file, offset)) {
        if (file.U16(offset) == 0) break;
        if (pageCount == params.TIFFImageIndex) {
            pageDir = LoadDirectory(file, offset);
            found = true;
        }
        ++pageCount;
    }
    if (!found) throw TIFFBad{};
    if (params.TIFFSubIndex >= 0) {
        const uint32_t subOffset = pageDir.Integer(330, 0, uint32_t(params.TIFFSubIndex));
        if (subOffset >= 8 && file.Has(subOffset, 2)) pageDir = LoadDirectory(file, subOffset);
    }

    TIFFPage page;
    if (!ReadPage(pageDir, page)) throw TIFFBad{};
    // The EXIF and GPS sub-directories, when the page points at them.
    std::unique_ptr<TIFFDir> exif, gps;
    if (const uint32_t at = pageDir.Integer(34665, 0); at >= 8 && file.Has(at, 2))
        exif = std::make_unique<TIFFDir>(LoadDirectory(file, at));
    if (const uint32_t at = pageDir.Integer(34853, 0); at >= 8 && file.Has(at, 2))
        gps = std::make_unique<TIFFDir>(LoadDirectory(file, at));
    ReadEXIFFields(pageDir, exif.get(), gps.get(), params);
    params.HasEXIFData = exif != nullptr;
    FillParams(pageDir, page, pageCount, file.Intel, params);
    if (!isThumbnail && (page.Width == 0 || page.Height == 0)) throw TIFFBad{};
    if (headerOnly) return;

    // Old-style JPEG pages (EXIF thumbnails among them, often without a size of their own) are
    // one JPEG datastream that sizes the bitmap itself.
    if (page.Compression == 6 || (pageDir.Integer(513, 0) != 0 && page.Compression != 5 && pageDir.Integer(512, 0) < 2 &&
                                  page.Compression != 7)) {
        DecodeTIFFOldJPEG(file, pageDir, page, bitmap, progress);
        if (isThumbnail && (bitmap.GetWidth() > MaxThumbnailSide || bitmap.GetHeight() > MaxThumbnailSide)) throw TIFFBad{};
        return;
    }
    // A compression the decoders do not know (LZMA, WebP, ZSTD, JPEG XL, ThunderScan, LERC, ...)
    // would leave the page as allocated, a black picture that looks read: it is refused, as
    // floating-point samples are. The parameters above still tell which compression it was.
    if (TIFFCompressionCode(page.Compression, page.T4Options) == 11) throw TIFFBad{};
    // Fax codes describe one bit a pixel; a page of deeper samples would also stay as allocated.
    if (page.Compression >= 2 && page.Compression <= 4 && page.BitsPerSample != 1) throw TIFFBad{};
    if (page.Width <= 0 || page.Height <= 0 || page.Width > INT32_MAX || page.Height > INT32_MAX) throw TIFFBad{};
    if (isThumbnail && (page.Width > MaxThumbnailSide || page.Height > MaxThumbnailSide)) throw TIFFBad{};
    // Pixels against the budget's bits, so that no product of the header's values can overflow.
    const int64_t budget = RasterBytesFree + int64_t(file.Size()) * RasterBytesPerFileByte;
    const int64_t bitsPerPixel = std::max(page.SamplesPerPixel * page.BitsPerSample, 24);
    if (page.Width * page.Height > budget * 8 / bitsPerPixel) throw TIFFBad{};
    if (page.BitsPerSample < 1 || page.SamplesPerPixel < 1) throw TIFFBad{};
    // A strip's samples (every sample of a pixel, 16 bits each) are within the same budget, so
    // that a few bytes with many 1-bit samples per pixel cannot make the decoder unpack billions
    // of them; and the row the decoder holds at least is within the raster's free allowance.
    if (!page.Tiled && page.Width * page.RowsPerStrip * page.SamplesPerPixel * 2 > budget) throw TIFFBad{};
    if (!page.Tiled && page.Width * page.SamplesPerPixel * 2 * std::max<int64_t>(page.YCbCrV, 1) > RasterBytesFree)
        throw TIFFBad{};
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
                       page.TileWidth * page.TileLength > RasterBytesFree ||
                       page.TileWidth * page.TileLength * page.SamplesPerPixel * 2 > budget))
        throw TIFFBad{};
    DecodeTIFFPage(file, page, bitmap, withAlpha ? alphaMask.get() : nullptr, page.ExtraSamples == 1, params, progress);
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

void TIFFFile::Read(uint64_t pos, void* out, uint64_t count) const {
    if (!Has(pos, count)) throw TIFFBad{};
    if (count == 0) return;
    stream_.SetPosition(base_ + int64_t(pos));
    if (IEReadInPieces(stream_, out, int64_t(count)) != int64_t(count)) throw TIFFBad{};
}

const uint8_t* TIFFFile::Cached(uint64_t pos, uint64_t count) const {
    if (!Has(pos, count)) throw TIFFBad{};
    if (pos < cacheAt_ || pos + count > cacheAt_ + cache_.size()) {
        // Directories are read forwards, so the cache starts a little before the field.
        cacheAt_ = pos - std::min<uint64_t>(pos, 64);
        cache_.resize(size_t(std::min(FieldCacheBytes, size_ - cacheAt_)));
        Read(cacheAt_, cache_.data(), cache_.size());
    }
    return cache_.data() + (pos - cacheAt_);
}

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
