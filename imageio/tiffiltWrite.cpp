// TIFF writing: one bitmap as a new little-endian page. The strips are written first, then the
// values too long for their entries, then the directory; the header is completed last.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imagecore/ieviewservices.h"
#include "imageio/ieexif.h"
#include "imageio/jpegfilt.h"
#include "imageio/tifccitt.h"
#include "imageio/tiffilt.h"
#include "imageio/tiffiltInternal.h"

using namespace tiffinternal;

namespace {

// Target size of one uncompressed strip. The row count per strip is derived from it in
// WriteStrips, so a strip can end up somewhat larger or smaller than this.
constexpr int64_t StripBytes = 524288;   // about this many bytes of rows per strip

// One directory entry before it is written. Data holds the encoded values; Count is the number of
// values of Type, not the number of bytes.
struct TTIFFEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    std::vector<uint8_t> Data;   // the values, little-endian
    // Set only by WriteMakerNote, whose block is written before the directory. WriteIFD then
    // stores At as the value offset and writes nothing more for this entry.
    int64_t At = -1;             // not negative: the values are already written there
};

// The page's entries, collected in any order and sorted by tag when the directory is written.
class TEntryList {
public:
    std::vector<TTIFFEntry> Entries;

    // Entries are appended as given. A tag added twice stays twice, and the stable sort in
    // WriteIFD keeps the two copies in the order they were added.
    void Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> data) {
        Entries.push_back({tag, type, count, std::move(data)});
    }
    // Each value is truncated to its low 16 bits and stored low byte first, matching the "II" byte
    // order of every file this writer produces.
    void Shorts(uint16_t tag, const std::vector<uint32_t>& values) {
        std::vector<uint8_t> data;
        for (uint32_t v : values) data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8)});
        Add(tag, 3, uint32_t(values.size()), std::move(data));
    }
    void Short(uint16_t tag, uint32_t value) { Shorts(tag, {value}); }
    // Each value becomes four bytes, low byte first. Offsets and byte counts of strips go through
    // here.
    void Longs(uint16_t tag, const std::vector<uint32_t>& values) {
        std::vector<uint8_t> data;
        for (uint32_t v : values) data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        Add(tag, 4, uint32_t(values.size()), std::move(data));
    }
    void Long(uint16_t tag, uint32_t value) { Longs(tag, {value}); }
    // A value as numerator over a denominator that starts at 1,000,000 and shrinks by tens until
    // the numerator fits.
    void Rational(uint16_t tag, double value) {
        // The denominator is lowered while value × denominator exceeds about 2^31. For example, 72
        // gives 72000000/1000000, and 3000 drops to a denominator of 100000, giving
        // 300000000/100000.
        int64_t denominator = 1000000;
        while (denominator > 1 && std::fabs(value * double(denominator)) > 2147483640.0) denominator /= 10;
        // The rounded numerator is clamped into the unsigned 32-bit range, so a negative value is
        // written as 0.
        const double scaled = std::clamp(std::round(value * double(denominator)), 0.0, 4294967295.0);
        const uint32_t numerator = uint32_t(scaled);
        std::vector<uint8_t> data;
        for (uint32_t v : {numerator, uint32_t(denominator)})
            data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        Add(tag, 5, 1, std::move(data));
    }
    // Nothing is added for an empty string. Otherwise a terminating zero is appended and counted,
    // so "abc" becomes ASCII with a count of 4.
    void String(uint16_t tag, const std::string& text) {
        if (text.empty()) return;
        std::vector<uint8_t> data(text.begin(), text.end());
        data.push_back(0);
        const uint32_t count = uint32_t(data.size());
        Add(tag, 2, count, std::move(data));
    }
};

// Writes the values too long for their entries (each at an even position), then the sorted
// directory with its next-directory field; returns the directory's position from base.
uint32_t WriteIFD(TStream& stream, int64_t base, TEntryList& list, uint32_t next, bool& failed) {
    // Once `failed` is set, every later write is skipped, but positions are still computed from
    // the stream, so the returned offset may not match any written data.
    auto put = [&](const void* data, int64_t count) {
        if (!failed && count > 0) IEStreamWriteChecked(stream, failed, data, count);
    };
    // Writes one zero byte when the position relative to base is odd, so the next value or
    // directory starts at an even offset.
    auto align = [&] {
        if ((stream.Position() - base) & 1) put("", 1);
    };
    // Directory entries must be in ascending tag order. The stable sort lets callers add tags in
    // any order, including EXIF entries appended after the page's own.
    std::stable_sort(list.Entries.begin(), list.Entries.end(),
                     [](const TTIFFEntry& a, const TTIFFEntry& b) { return a.Tag < b.Tag; });
    std::vector<uint32_t> values(list.Entries.size(), 0);
    for (size_t i = 0; i < list.Entries.size(); ++i) {
        const TTIFFEntry& entry = list.Entries[i];
        // This entry's data is already in the stream, for example the maker-note block, so only
        // its recorded offset goes into the entry.
        if (entry.At >= 0) {
            values[i] = uint32_t(entry.At);
            continue;
        }
        // Data of up to 4 bytes is placed in the value field itself, left-justified in
        // little-endian order. A single SHORT 2, stored as {2,0}, gives the value 2.
        if (entry.Data.size() <= 4) {
            for (size_t b = 0; b < entry.Data.size(); ++b) values[i] |= uint32_t(entry.Data[b]) << (8 * b);
            continue;
        }
        // Longer data is written here, before the directory, and the entry records its offset
        // relative to base.
        align();
        values[i] = uint32_t(stream.Position() - base);
        put(entry.Data.data(), int64_t(entry.Data.size()));
    }
    // After the out-of-line values the stream may sit at an odd position, so the directory is
    // aligned as well.
    align();
    const uint32_t directory = uint32_t(stream.Position() - base);
    std::vector<uint8_t> bytes;
    auto put16 = [&](uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    // Directory layout: a 2-byte entry count, 12 bytes per entry (tag, type, count, value or
    // offset), then the 4-byte offset of the next directory.
    put16(uint32_t(list.Entries.size()));
    for (size_t i = 0; i < list.Entries.size(); ++i) {
        put16(list.Entries[i].Tag);
        put16(list.Entries[i].Type);
        put32(list.Entries[i].Count);
        put32(values[i]);
    }
    put32(next);
    put(bytes.data(), int64_t(bytes.size()));
    return directory;
}

// The fields of one directory of the EXIF block that hold something.
void AddEXIFFields(TEntryList& list, TIOParamsVals& params, TEXIFDirectory directory) {
    // The EXIF table is walked once per call, and only fields of the requested directory are used,
    // so the page, EXIF and GPS entries each come from their own call.
    for (const TEXIFField& field : EXIFFields()) {
        if (field.Directory != directory) continue;
        if (field.Text != nullptr) {
            const std::string& text = params.*field.Text;
            if (text.empty()) continue;
            // Inline text keeps its exact bytes with no added terminator. Version-like fields are
            // written as UNDEFINED when the table marks them Undefined, and as ASCII otherwise.
            if (field.Inline)
                list.Add(field.Tag, field.Undefined ? 7 : 2, uint32_t(text.size()), std::vector<uint8_t>(text.begin(), text.end()));
            else
                list.String(field.Tag, text);
        } else if (field.Real != nullptr) {
            // A value of 0 or less counts as unset and writes no tag.
            if (params.*field.Real > 0) list.Rational(field.Tag, params.*field.Real);
        } else if (field.Integer != nullptr) {
            const int32_t value = params.*field.Integer;
            // A field equal to its table's Unset marker, or negative, is skipped. A LONG or SHORT
            // is chosen by the field's Long flag.
            if (value == field.Unset || value < 0) continue;
            if (field.Long) list.Long(field.Tag, uint32_t(value));
            else list.Short(field.Tag, uint32_t(value));
        } else {
            // A fixed-length group of rationals is skipped only when every value is 0. Otherwise
            // each value, with negatives raised to 0, is encoded through a scratch list and the
            // byte blocks are joined into one RATIONAL entry.
            const std::span<double> values = field.Reals(params);
            if (std::all_of(values.begin(), values.end(), [](double v) { return v == 0; })) continue;
            TEntryList one;
            for (double v : values) one.Rational(field.Tag, std::max(v, 0.0));
            std::vector<uint8_t> data;
            for (const TTIFFEntry& entry : one.Entries) data.insert(data.end(), entry.Data.begin(), entry.Data.end());
            list.Add(field.Tag, 5, uint32_t(values.size()), std::move(data));
        }
    }
}

// Declared here because TTIFFWriter::Write calls it before its definition further down.
void AddEXIFDirectories(TStream& stream, int64_t base, TIOParamsVals& params, TEntryList& first, bool& failed);

// What is written: the pixel layout and its compression.
enum class TKind { Bilevel, Gray, Palette, RGB, Separated, CIELab };

// Each call to Write or Insert settles the layout from the bitmap and parameters, collects the
// page's entries, writes the strips, and then writes the directory and links it into the chain.
// Any write failure sets failed_, and Write turns that into the progress abort flag.
class TTIFFWriter {
public:
    // base_ is the stream position at construction. All offsets in the page are relative to it, so
    // a TIFF written into the middle of a stream refers to its own header.
    TTIFFWriter(TStream& stream, TIOParamsVals& params, TProgressRec& progress)
        : stream_(stream), params_(params), progress_(progress), base_(stream.Position()) {}

    // Insert mode: the page goes to the end of the little-endian TIFF the stream holds (from its
    // start), linked into the chain at TIFFImageIndex; returns the pages afterwards, 0 when the
    // stream holds no such TIFF.
    int32_t Insert(TIEBitmap& source) {
        // In insert mode the TIFF occupies the stream from its start, so offsets are measured from
        // position 0.
        base_ = 0;
        uint8_t header[8] = {};
        stream_.SetPosition(0);
        // Only the "II" byte-order mark is checked. A big-endian file stops here with failure and
        // the abort flag set.
        if (stream_.Read(header, 8) != 8 || header[0] != 'I' || header[1] != 'I') {
            Fail();
            if (progress_.Aborting) *progress_.Aborting = true;
            return 0;
        }
        // Follow the next-directory fields from the header's; a chain that leaves the stream or
        // comes back to a directory already seen ends there.
        auto read32 = [&](int64_t at, uint32_t& value) {
            uint8_t b[4] = {};
            stream_.SetPosition(at);
            if (stream_.Read(b, 4) != 4) return false;
            value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            return true;
        };
        // field is the position of the next-directory field that will be rewritten to point at the
        // new page. It starts at the header's first-directory field, offset 4.
        int64_t field = 4;
        uint32_t value = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 | uint32_t(header[7]) << 24;
        int32_t directories = 0;
        std::vector<uint32_t> seen;
        const int64_t size = stream_.Size();
        // The walk stops after TIFFImageIndex directories, so the new page takes that index. With
        // index 0 the header is patched and the page becomes first; an index past the end, or a
        // negative one, appends it after the last page.
        while (value != 0 && directories != params_.TIFFImageIndex && value + int64_t{2} <= size &&
               std::find(seen.begin(), seen.end(), value) == seen.end()) {
            seen.push_back(value);
            uint8_t countBytes[2] = {};
            stream_.SetPosition(value);
            if (stream_.Read(countBytes, 2) != 2) break;
            // The next-directory field follows the 2-byte count and count × 12 bytes of entries.
            // For a directory at 8 with 10 entries, it lies at 8 + 2 + 120 = 130.
            const int64_t next = int64_t(value) + 2 + 12 * int64_t(countBytes[0] | countBytes[1] << 8);
            uint32_t nextValue = 0;
            if (!read32(next, nextValue)) break;
            field = next;
            value = nextValue;
            ++directories;
        }
        // Pages after the insertion point count too.
        for (uint32_t rest = value; rest != 0 && rest + int64_t{2} <= size &&
                                    std::find(seen.begin(), seen.end(), rest) == seen.end();) {
            // seen is shared with the first walk, so a directory already visited ends this count
            // as well as a loop. Each directory is counted before its next field is read.
            seen.push_back(rest);
            ++directories;
            uint8_t countBytes[2] = {};
            stream_.SetPosition(rest);
            if (stream_.Read(countBytes, 2) != 2 || !read32(int64_t(rest) + 2 + 12 * int64_t(countBytes[0] | countBytes[1] << 8), rest))
                break;
        }
        // insertNext_ becomes the new page's own next field, so the directories that followed the
        // insertion point are chained after it.
        inserting_ = true;
        insertField_ = field;
        insertNext_ = value;
        // The page and all its data go at the end of the stream. Existing bytes are changed only
        // at insertField_.
        stream_.SetPosition(size);
        Write(source);
        // On success the result is the number of directories found plus the new one.
        return failed_ ? 0 : directories + 1;
    }

    void Write(TIEBitmap& source) {
        TIEBitmap* bitmap = &source;
        TIEBitmap converted;
        // bitmap ends up pointing either at source or at the converted copy made by Settle.
        // Everything after this reads only through bitmap.
        Settle(source, converted, bitmap);
        const int64_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
        if (width <= 0 || height <= 0) {
            Fail();
            return;
        }
        // The header's first-directory field is written as zero here and patched in WriteDirectory
        // through insertField_, which defaults to 4.
        if (!inserting_) Put("II\x2A\0\0\0\0\0", 8);
        TEntryList list;
        list.Long(256, uint32_t(width));
        list.Long(257, uint32_t(height));
        // BitsPerSample is written once per sample, for example {8,8,8,8} for RGB with an extra
        // alpha sample.
        list.Shorts(258, std::vector<uint32_t>(size_t(samples_), uint32_t(bits_)));
        list.Short(259, compressionTag_);
        list.Short(262, Photometric());
        list.Short(277, uint32_t(samples_));
        // Planar configuration 1: the samples of each pixel are stored together, which is the
        // layout Samples produces.
        list.Short(284, 1);
        // Extra-sample value 2 marks the fourth sample as unassociated alpha, matching the
        // unpremultiplied alpha bytes copied in Samples.
        if (alpha_) list.Short(338, 2);
        // Predictor 2 is horizontal differencing, which Samples applies to each row before LZW
        // coding.
        if (predictor_) list.Short(317, 2);
        if (IsFax()) {
            list.Short(266, uint32_t(fillOrder_));
            // T4Options bit 0 marks two-dimensional coding. T6Options for Group 4 is written as 0.
            if (compressionTag_ == 3) list.Long(292, twoDimensional_ ? 1 : 0);
            if (compressionTag_ == 4) list.Long(293, 0);
        }
        list.String(269, params_.TIFFDocumentName);
        list.String(270, params_.TIFFImageDescription);
        list.String(285, params_.TIFFPageName);
        // Resolution falls back to the library defaults when the parameters hold none. Unit 2,
        // written next, means inches.
        list.Rational(282, params_.DpiX > 0 ? params_.DpiX : IEDefaultDpiX);
        list.Rational(283, params_.DpiY > 0 ? params_.DpiY : IEDefaultDpiY);
        list.Short(296, 2);
        // PageNumber holds two SHORTs, the page and the page count. A negative member is written
        // as 0 as long as the other one is set.
        if (params_.TIFFPageNumber >= 0 || params_.TIFFPageCount >= 0)
            list.Shorts(297, {uint32_t(std::max(params_.TIFFPageNumber, 0)), uint32_t(std::max(params_.TIFFPageCount, 0))});
        if (kind_ == TKind::Palette) {
            // 2^bits entries: all reds, then all greens, then all blues.
            const int32_t entries = 1 << bits_;
            std::vector<uint32_t> map(size_t(entries) * 3, 0);
            for (int32_t i = 0; i < entries && i < bitmap->GetPaletteLength(); ++i) {
                const TRGB color = bitmap->GetPaletteColor(i);
                // Multiplying by 257 maps 0..255 onto the full 16-bit range: 255 × 257 = 65535.
                map[size_t(i)] = color.r * 257u;
                map[size_t(entries + i)] = color.g * 257u;
                map[size_t(2 * entries + i)] = color.b * 257u;
            }
            list.Shorts(320, map);
        }
        // IPTC records as LONGs (their count rounded up), a profile not yet applied to the pixels.
        if (params_.IPTCInfo->GetCount() > 0) {
            std::unique_ptr<uint8_t[]> iptc;
            int32_t length = 0;
            params_.IPTCInfo->SaveToBuffer(iptc, length, false);
            if (iptc && length > 0) {
                std::vector<uint8_t> data(iptc.get(), iptc.get() + length);
                // The record bytes are padded with zeros to a multiple of 4, so 10 bytes become 12
                // bytes and a count of 3 LONGs.
                data.resize((data.size() + 3) / 4 * 4, 0);
                const uint32_t count = uint32_t(data.size() / 4);
                list.Add(33723, 4, count, std::move(data));
            }
        }
        // The profile is written as UNDEFINED bytes, but only when it has not been applied to the
        // pixels.
        if (const TIEICC* icc = params_.InputICCProfile(); icc != nullptr && icc->RawLength() > 0 && !icc->Applied())
            list.Add(34675, 7, uint32_t(icc->RawLength()), std::vector<uint8_t>(icc->Raw(), icc->Raw() + icc->RawLength()));
        if (const TIEImagingAnnot* annot = params_.ImagingAnnot(); annot != nullptr && annot->Count() > 0) {
            std::unique_ptr<uint8_t[]> data;
            int32_t length = 0;
            annot->SaveToBuffer(data, length);
            if (data && length > 0)
                list.Add(32932, 1, uint32_t(length), std::vector<uint8_t>(data.get(), data.get() + length));
        }
        // The EXIF block the page came with: its page fields where the page has not set the tag
        // itself (resolution and description follow the page), its EXIF and GPS directories.
        if (params_.HasEXIFData) {
            TEntryList exif;
            // The EXIF and GPS sub-directories are written to the stream at this point, before any
            // strip, and exif receives only their page-level fields and pointers.
            AddEXIFDirectories(stream_, base_, params_, exif, failed_);
            // Tags the page has already set, such as resolution, description and the strip tags
            // added later, are not among these. A page tag set earlier wins over the EXIF copy.
            for (TTIFFEntry& entry : exif.Entries)
                if (std::none_of(list.Entries.begin(), list.Entries.end(), [&](const TTIFFEntry& e) { return e.Tag == entry.Tag; }))
                    list.Entries.push_back(std::move(entry));
        }
        if (!params_.XMPInfo.empty())
            list.Add(700, 1, uint32_t(params_.XMPInfo.size()),
                     std::vector<uint8_t>(params_.XMPInfo.begin(), params_.XMPInfo.end()));
        // WriteStrips adds the strip offset, byte count and rows-per-strip tags, so the directory
        // can only be written after it.
        WriteStrips(*bitmap, list);
        if (!failed_) WriteDirectory(list);
        // Every failure reaches the caller through the abort flag only, since Write itself returns
        // nothing.
        if (failed_ && progress_.Aborting) *progress_.Aborting = true;
    }

private:
    TStream& stream_;
    TIOParamsVals& params_;
    TProgressRec& progress_;
    // Fixed at construction for Write, and reset to 0 by Insert.
    int64_t base_;
    bool inserting_ = false;
    // Relative to base_. It stays 4, the header's field, when a new file is written.
    int64_t insertField_ = 4;    // the next-directory field that will point at the page
    // 0 ends the chain. Insert sets it to the offset of the directory the new page displaces.
    uint32_t insertNext_ = 0;    // what the page's own next field holds
    bool failed_ = false;
    TKind kind_ = TKind::RGB;
    int32_t samples_ = 3, bits_ = 8;
    uint32_t compressionTag_ = 1;
    bool predictor_ = false, alpha_ = false, twoDimensional_ = false;
    int32_t fillOrder_ = 1;

    bool IsFax() const { return compressionTag_ >= 2 && compressionTag_ <= 4; }
    void Fail() { failed_ = true; }
    void Put(const void* data, int64_t count) {
        if (!failed_ && count > 0) IEStreamWriteChecked(stream_, failed_, data, count);
    }
    uint32_t Position() const { return uint32_t(stream_.Position() - base_); }

    uint32_t Photometric() const {
        switch (kind_) {
            // Fax-coded pages are WhiteIsZero (0) and Samples inverts their bits. Uncompressed
            // bilevel pages are BlackIsZero (1) and keep the bitmap's bits.
            case TKind::Bilevel: return IsFax() ? 0 : 1;
            case TKind::Gray: return 1;
            case TKind::Palette: return 3;
            case TKind::Separated: return 5;
            case TKind::CIELab: return 8;
            default: return 2;
        }
    }

    // Picks the layout from the bitmap and the parameters, converting the bitmap when the
    // layout needs another pixel format.
    void Settle(TIEBitmap& source, TIEBitmap& converted, TIEBitmap*& bitmap) {
        const TIEPixelFormat format = source.GetPixelFormat();
        auto convertTo = [&](TIEPixelFormat target) {
            converted.Allocate(source.GetWidth(), source.GetHeight(), target);
            converted.CopyAndConvertFormat(source);
            bitmap = &converted;
        };
        // A request for one 1-bit sample forces bilevel output even from a colour bitmap, which is
        // then converted.
        const bool wantsBilevel = params_.BitsPerSample == 1 && params_.SamplesPerPixel == 1;
        if (format == ie1g || wantsBilevel) {
            if (format != ie1g) convertTo(ie1g);
            kind_ = TKind::Bilevel;
            samples_ = 1;
            bits_ = 1;
        } else if (format == ie8g || format == ie16g) {
            kind_ = TKind::Gray;
            samples_ = 1;
            bits_ = format == ie16g ? 16 : 8;
        } else if (format == ie8p) {
            kind_ = TKind::Palette;
            samples_ = 1;
        } else if (format == ieCMYK) {
            kind_ = TKind::Separated;
            samples_ = 4;
        } else if (format == ieRGB48) {
            // 48-bit RGB stays RGB with 16-bit samples, and the bitmap is written without
            // conversion.
            bits_ = 16;
        } else {
            // Any other format, including ones with alpha, is first brought to 24-bit RGB, and the
            // photometric and sample parameters then choose among CMYK, CIELab, gray, palette and
            // plain RGB.
            if (format != ie24RGB) convertTo(ie24RGB);
            // From a 24-bit RGB source, Separated output is computed per pixel in Samples rather
            // than by converting the bitmap.
            if (params_.TIFFPhotometric == 5) {
                kind_ = TKind::Separated;
                samples_ = 4;
            } else if (params_.TIFFPhotometric == 7) {
                kind_ = TKind::CIELab;
            } else if (params_.SamplesPerPixel == 1 && params_.BitsPerSample == 8 &&
                       (params_.TIFFPhotometric == 0 || params_.TIFFPhotometric == 1)) {
                convertTo(ie8g);
                kind_ = TKind::Gray;
                samples_ = 1;
            } else if (params_.SamplesPerPixel == 1 && params_.BitsPerSample >= 2 && params_.BitsPerSample <= 8) {
                // One sample of a few bits: the colours quantized into a palette of that size
                // (2, 4 or 8 bits an index, so that indexes never straddle a byte).
                bits_ = params_.BitsPerSample < 4 ? 2 : params_.BitsPerSample < 8 ? 4 : 8;
                // Palette output of 2, 4 or 8 bits an index. The palette size is set from bits_,
                // so 3 requested bits round up to 4 and 16 colours.
                converted.SetPaletteColors(1 << bits_);
                convertTo(ie8p);
                kind_ = TKind::Palette;
                samples_ = 1;
            }
        }
        // Indexed by the parameters' compression code. Codes 2 and 3 both give tag 3, with code 3
        // choosing two-dimensional coding, and codes 9 and 10 both give 32946.
        static constexpr uint32_t Tags[] = {1, 2, 3, 3, 4, 5, 6, 7, 32773, 32946, 32946};
        const uint8_t code = params_.TIFFCompression;
        compressionTag_ = code <= 10 ? Tags[code] : 1;
        twoDimensional_ = code == 3;
        fillOrder_ = params_.TIFFFillOrder == 2 ? 2 : 1;
        // Fax coding is for bilevel pages only; JPEG for 8-bit RGB and gray pages.
        if (IsFax() && kind_ != TKind::Bilevel) compressionTag_ = 1;
        // JPEG coding needs 8-bit RGB or gray. Any other layout falls back to uncompressed rather
        // than failing.
        if ((compressionTag_ == 6 || compressionTag_ == 7) && !(bits_ == 8 && (kind_ == TKind::RGB || kind_ == TKind::Gray)))
            compressionTag_ = 1;
        // LZW needs a compression function, either the parameters' own or the default one. Without
        // either the page is written uncompressed.
        if (compressionTag_ == 5 && (params_.TIFFLZWCompress ? params_.TIFFLZWCompress : DefTIFFLZWCompress) == nullptr)
            compressionTag_ = 1;
        // An alpha channel that is not all opaque goes along as an extra sample.
        if (kind_ == TKind::RGB && bits_ == 8 && compressionTag_ != 7 && compressionTag_ != 6 && bitmap->HasAlphaChannel() &&
            !bitmap->GetAlphaChannel()->Full()) {
            // The alpha sample is added only for 8-bit RGB without JPEG, and only when some pixel
            // is not fully opaque.
            alpha_ = true;
            samples_ = 4;
        }
        // Differencing is limited to LZW-coded 8-bit RGB without alpha.
        predictor_ = compressionTag_ == 5 && bits_ == 8 && kind_ == TKind::RGB && !alpha_;
    }

    // One row of the bitmap in the file's sample layout.
    void Samples(TIEBitmap& bitmap, int32_t y, std::vector<uint8_t>& row) {
        const int64_t width = bitmap.GetWidth();
        const uint8_t* src = bitmap.GetScanline(y);
        switch (kind_) {
            // Bilevel rows are copied byte for byte. rowBytes is (width + 7) / 8, so padding bits
            // in the last byte come from the scanline as they are.
            case TKind::Bilevel:
                // ie1g sets white bits; BlackIsZero data are the same bits, fax rows want black set.
                for (size_t i = 0; i < row.size(); ++i) row[i] = IsFax() ? uint8_t(~src[i]) : src[i];
                break;
            case TKind::Gray:
            case TKind::Palette:
                if (bits_ >= 8) {
                    std::memcpy(row.data(), src, row.size());
                } else {
                    // Indexes of fewer bits packed, the first in the high bits.
                    std::fill(row.begin(), row.end(), 0);
                    // Packing example with 2-bit indexes: pixel 5 starts at bit 10, so it goes
                    // into byte 1 shifted left by 8 − 2 − 2 = 4.
                    const uint32_t mask = (1u << bits_) - 1;
                    for (int64_t x = 0; x < width; ++x) {
                        const int64_t bit = x * bits_;
                        row[size_t(bit >> 3)] |= uint8_t((src[x] & mask) << (8 - bits_ - (bit & 7)));
                    }
                }
                break;
            case TKind::Separated:
                if (bitmap.GetPixelFormat() == ieCMYK) {
                    // A CMYK bitmap's bytes are written inverted, 255 − value, in the same sample
                    // order.
                    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(255 - src[i]);
                } else {
                    for (int64_t x = 0; x < width; ++x) {
                        const TRGB& p = reinterpret_cast<const TRGB*>(src)[x];
                        // K is taken from the brightest channel, and C, M and Y are scaled by it.
                        // For (200,100,50): K = 55 and scale = 200, giving C = 0, M = 100 × 255 /
                        // 200 = 127, Y = 150 × 255 / 200 = 191. Black gives scale 0 and all three
                        // inks 0.
                        const int32_t k = 255 - std::max({p.r, p.g, p.b});
                        const int32_t scale = 255 - k;
                        auto ink = [&](int32_t c) { return uint8_t(scale == 0 ? 0 : (scale - c) * 255 / scale); };
                        uint8_t* out = row.data() + 4 * x;
                        out[0] = ink(p.r);
                        out[1] = ink(p.g);
                        out[2] = ink(p.b);
                        out[3] = uint8_t(k);
                    }
                }
                break;
            case TKind::CIELab:
                for (int64_t x = 0; x < width; ++x) {
                    const TCIELab lab = IERGBToCIELab(reinterpret_cast<const TRGB*>(src)[x]);
                    // The a and b channels are signed and are stored as their two's-complement
                    // bytes, as CIELab's signed 8-bit samples require.
                    row[size_t(3 * x)] = lab.l;
                    row[size_t(3 * x + 1)] = uint8_t(lab.a);
                    row[size_t(3 * x + 2)] = uint8_t(lab.b);
                }
                break;
            case TKind::RGB:
                if (bits_ == 16) {
                    std::memcpy(row.data(), src, row.size());   // ieRGB48: red, green, blue words, little-endian
                    break;
                }
                {
                    const uint8_t* alpha = alpha_ ? bitmap.GetAlphaChannel()->GetScanline(y) : nullptr;
                    for (int64_t x = 0; x < width; ++x) {
                        const TRGB& p = reinterpret_cast<const TRGB*>(src)[x];
                        uint8_t* out = row.data() + samples_ * x;
                        out[0] = p.r;
                        out[1] = p.g;
                        out[2] = p.b;
                        if (alpha) out[3] = alpha[x];
                    }
                    // Running from the end keeps each left neighbour unchanged when it is
                    // subtracted. The row 10,20,30,12,22,33 becomes 10,20,30,2,2,3.
                    if (predictor_)
                        for (int64_t i = int64_t(row.size()) - 1; i >= samples_; --i) row[size_t(i)] -= row[size_t(i - samples_)];
                }
                break;
        }
    }

    // PackBits: a header n from 0 to 127 is followed by n + 1 literal bytes, and a negative header
    // 1 − run is followed by one byte repeated run times. Runs here are 4 to 128 bytes long.
    static void PackBitsRow(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
        size_t i = 0;
        while (i < size) {
            size_t run = 1;
            while (i + run < size && run < 128 && data[i + run] == data[i]) ++run;
            if (run >= 4) {
                // A run of 4 gives the header byte 253, read as −3, which stands for 4 copies.
                out.push_back(uint8_t(1 - int(run)));
                out.push_back(data[i]);
                i += run;
                continue;
            }
            // Literal bytes up to the next run of four.
            size_t count = 0;
            // Literals stop at 128 bytes or just before a run of four equal bytes, which the next
            // pass then codes as a run. Shorter repeats stay inside the literal.
            while (i + count < size && count < 128) {
                size_t ahead = 1;
                while (i + count + ahead < size && ahead < 4 && data[i + count + ahead] == data[i + count]) ++ahead;
                if (ahead >= 4) break;
                ++count;
            }
            // count is at least 1 here, because a position that starts a run of four was already
            // taken by the branch above.
            out.push_back(uint8_t(count - 1));
            out.insert(out.end(), data + i, data + i + count);
            i += count;
        }
    }

    void WriteStrips(TIEBitmap& bitmap, TEntryList& list) {
        const int64_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
        // Bits per row rounded up to whole bytes. A 100-pixel bilevel row takes (100 + 7) / 8 = 13
        // bytes.
        const int64_t rowBytes = (width * samples_ * bits_ + 7) / 8;
        std::vector<uint32_t> offsets, counts;
        // JPEG pages are one strip holding the complete datastream written by the JPEG writer,
        // with RowsPerStrip equal to the height.
        if (compressionTag_ == 6 || compressionTag_ == 7) {
            offsets.push_back(Position());
            TIOParamsVals jpegParams(nullptr);
            jpegParams.JPEGQuality = params_.TIFFJPEGQuality;
            jpegParams.JPEGColorSpace = kind_ == TKind::Gray ? 1 : 2;
            TIEBitmap copy;
            copy.Assign(&bitmap);
            copy.RemoveAlphaChannel(false, 0);
            // Gray pages go to the JPEG writer as 24-bit RGB, with the JPEG colour space chosen
            // from the page kind.
            if (kind_ == TKind::Gray) copy.SetPixelFormat(ie24RGB);
            bool jpegFailed = false;
            // The JPEG writer gets its own abort flag, so its failure is seen here and passed on
            // through Fail rather than through the caller's flag.
            TProgressRec inner = progress_;
            inner.Aborting = &jpegFailed;
            try {
                WriteJPEGStream(stream_, copy, jpegParams, inner);
            } catch (const Exception&) {
                jpegFailed = true;
            }
            if (jpegFailed) Fail();
            // The strip's byte count is how far the stream advanced while the JPEG writer ran.
            counts.push_back(Position() - offsets.back());
            // YCbCr subsampling of 2 × 2 is declared for colour pages.
            if (kind_ == TKind::RGB) list.Shorts(530, {2, 2});
            list.Long(278, uint32_t(height));
            if (compressionTag_ == 6 && !failed_) {
                // Old style: the whole datastream is the interchange format; the strip is its
                // scan, from the start-of-scan marker on.
                const int64_t end = stream_.Position();
                // The datastream just written is read back to locate its scan. The stream position
                // is restored afterwards so that later data follow it.
                std::vector<uint8_t> jpeg(static_cast<size_t>(counts[0]));
                stream_.SetPosition(base_ + offsets[0]);
                stream_.Read(jpeg.data(), int64_t(jpeg.size()));
                stream_.SetPosition(end);
                uint32_t scan = 0;
                // The search for the FF DA marker starts after the 2-byte start-of-image marker.
                // When none is found, scan stays 0 and the strip covers the whole datastream.
                for (size_t i = 2; i + 1 < jpeg.size(); ++i)
                    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
                        scan = uint32_t(i);
                        break;
                    }
                // Old style: the interchange-format tags span the whole datastream, and JPEGProc 1
                // marks baseline coding.
                list.Long(513, offsets[0]);
                list.Long(514, counts[0]);
                list.Short(512, 1);
                // The strip is then narrowed to start at the scan marker, keeping its end at the
                // end of the datastream.
                offsets[0] += scan;
                counts[0] -= scan;
            }
            list.Long(273, offsets[0]);
            list.Long(279, counts[0]);
            // The JPEG data hold YCbCr for colour pages.
            for (TTIFFEntry& entry : list.Entries)
                if (entry.Tag == 262 && kind_ == TKind::RGB) entry.Data = {6, 0};
            return;
        }
        // Deflate pages are one strip, because all their rows are gathered and compressed in a
        // single zlib call.
        const bool oneStrip = compressionTag_ == 32946;
        int64_t rowsPerStrip = height;
        if (!oneStrip) {
            // The number of strips is the page's bytes divided by StripBytes, at least 1. For 3000
            // rows of 9000 bytes that is 51 strips of 58 rows; 3000 / 58 rounds up to 52, so there
            // are 52 strips and the last holds 42 rows.
            const int64_t strips = std::max<int64_t>(height * rowBytes / StripBytes, 1);
            rowsPerStrip = std::max<int64_t>(height / strips, 1);
        }
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes)), packed, stripData;
        void* lzwState = nullptr;
        TTIFFLZWCompressFunction lzw = params_.TIFFLZWCompress ? params_.TIFFLZWCompress : DefTIFFLZWCompress;
        std::vector<uint8_t> reference;
        // The fax coders keep bits of an unfinished byte here between rows. They are cleared after
        // each strip's closing call.
        int32_t pendingBits = 0;
        uint8_t pendingByte = 0;
        for (int64_t first = 0; first < height && !failed_; first += rowsPerStrip) {
            const int64_t last = std::min(height, first + rowsPerStrip);
            offsets.push_back(Position());
            stripData.clear();
            for (int64_t y = first; y < last && !failed_; ++y) {
                // Progress is reported per row, as a percentage of the height.
                if (progress_.OnProgress) progress_.OnProgress(progress_.Sender, int32_t(y * 100 / height));
                Samples(bitmap, int32_t(y), row);
                switch (compressionTag_) {
                    case 2: CCITTEncodeRowMH(row.data(), int32_t(width), stream_, fillOrder_, failed_); break;
                    case 3:
                        if (twoDimensional_)
                            CCITTEncodeRowG32D(row.data(), int32_t(width), stream_, fillOrder_, failed_, reference,
                                               pendingBits, pendingByte);
                        else
                            CCITTEncodeRowG3(row.data(), int32_t(width), stream_, fillOrder_, failed_, pendingBits,
                                             pendingByte);
                        break;
                    case 4:
                        CCITTEncodeRowG4(row.data(), int32_t(width), stream_, fillOrder_, failed_, reference, pendingBits,
                                         pendingByte);
                        break;
                    // The LZW function keeps its coder state in lzwState across the rows of a
                    // strip.
                    case 5: lzw(row.data(), int32_t(rowBytes), stream_, lzwState); break;
                    case 32773:
                        packed.clear();
                        PackBitsRow(row.data(), row.size(), packed);
                        Put(packed.data(), int64_t(packed.size()));
                        break;
                    // Deflate rows are only gathered here and compressed when the strip ends.
                    case 32946: stripData.insert(stripData.end(), row.begin(), row.end()); break;
                    default: Put(row.data(), rowBytes); break;
                }
            }
            // Each strip's coder ends on its own.
            switch (compressionTag_) {
                case 3:
                    if (twoDimensional_)
                        CCITTEncodeRowG32D(nullptr, int32_t(width), stream_, fillOrder_, failed_, reference, pendingBits,
                                           pendingByte);
                    else
                        CCITTEncodeRowG3(nullptr, int32_t(width), stream_, fillOrder_, failed_, pendingBits, pendingByte);
                    break;
                case 4:
                    CCITTEncodeRowG4(nullptr, int32_t(width), stream_, fillOrder_, failed_, reference, pendingBits,
                                     pendingByte);
                    break;
                case 5:
                    if (lzwState != nullptr) lzw(nullptr, 0, stream_, lzwState);
                    break;
                case 32946: Deflate(stripData); break;
                default: break;
            }
            pendingBits = 0;
            pendingByte = 0;
            // Each strip's byte count is the distance the stream moved since its offset was
            // recorded.
            counts.push_back(Position() - offsets.back());
        }
        if (lzwState != nullptr) lzw(nullptr, 0, stream_, lzwState);
        // Rows per strip is written as computed. The last strip may hold fewer rows, and the
        // reader derives that count from the height.
        list.Long(278, uint32_t(rowsPerStrip));
        list.Longs(273, offsets);
        list.Longs(279, counts);
    }

    void Deflate(const std::vector<uint8_t>& data) {
        int level = Z_DEFAULT_COMPRESSION;
        // compressBound gives a buffer large enough for any input. compress2 writes a zlib stream
        // with header and checksum, and size returns the bytes actually produced.
        uLongf size = compressBound(uLong(data.size()));
        std::vector<uint8_t> out(size);
        if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK) {
            Fail();
            return;
        }
        Put(out.data(), int64_t(size));
    }

    void WriteDirectory(TEntryList& list) {
        // The page's next field holds insertNext_, so an inserted page links to the directory that
        // followed the insertion point.
        const uint32_t directory = WriteIFD(stream_, base_, list, insertNext_, failed_);
        if (failed_) return;
        const int64_t end = stream_.Position();
        // The earlier next-directory field, or the header's first-directory field, is rewritten to
        // point at the new directory, and the stream returns to the end.
        stream_.SetPosition(base_ + insertField_);
        const uint8_t pointer[4] = {uint8_t(directory), uint8_t(directory >> 8), uint8_t(directory >> 16),
                                    uint8_t(directory >> 24)};
        IEStreamWriteChecked(stream_, failed_, pointer, 4);
        stream_.SetPosition(end);
    }
};

// The maker-note directory of the handler written as one UNDEFINED value whose long values are
// addressed by their final positions in the output; entries of 1,024 bytes or more are dropped.
void WriteMakerNote(TStream& stream, int64_t base, TIETagsHandler& handler, TEntryList& list, bool& failed) {
    // The handler's data is read as a little-endian directory: a 2-byte count, 12-byte entries,
    // and value offsets relative to the start of the data.
    TMemoryStream& source = handler.Data();
    if (source.Size() < 12) return;
    const uint8_t* bytes = source.Memory();
    const int64_t size = source.Size();
    auto u16 = [&](int64_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](int64_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    const uint32_t count = u16(0);
    struct Kept {
        std::array<uint8_t, 12> Entry;
        std::vector<uint8_t> Data;
    };
    std::vector<Kept> kept;
    // Entries are read only while a whole 12-byte entry lies within the data, so a count larger
    // than the data ends the loop early.
    for (uint32_t i = 0; i < count && 2 + int64_t(i + 1) * 12 <= size; ++i) {
        const int64_t pos = 2 + int64_t(i) * 12;
        const uint64_t dataSize = uint64_t(u32(pos + 4)) * TIFFTypeSize(u16(pos + 2));
        // An unknown type has size 0 and is kept with its 4 value bytes as they are.
        if (dataSize >= 1024) continue;
        Kept entry;
        std::memcpy(entry.Entry.data(), bytes + pos, 12);
        if (dataSize > 4) {
            const int64_t at = u32(pos + 8);
            // An entry whose out-of-line values lie outside the data is dropped.
            if (at < 0 || at + int64_t(dataSize) > size) continue;
            entry.Data.assign(bytes + at, bytes + at + dataSize);
            // Values are padded to an even length so that each copied block starts at an even
            // offset.
            if (entry.Data.size() & 1) entry.Data.push_back(0);
        }
        kept.push_back(std::move(entry));
    }
    // The block starts at an even position relative to base, because its offsets are written as
    // final positions in the output.
    if (((stream.Position() - base) & 1) != 0 && !failed) IEStreamWriteChecked(stream, failed, "", 1);
    const uint32_t blockAt = uint32_t(stream.Position() - base);
    // Values follow the entry table. With 3 entries at blockAt 1000 they start at 1000 + 2 + 36 =
    // 1038, and each long entry gets 1038 plus the padded sizes of the blocks before it.
    uint32_t dataAt = blockAt + 2 + uint32_t(kept.size()) * 12;
    std::vector<uint8_t> block = {uint8_t(kept.size()), uint8_t(kept.size() >> 8)}, tail;
    for (Kept& entry : kept) {
        if (!entry.Data.empty()) {
            for (int b = 0; b < 4; ++b) entry.Entry[size_t(8 + b)] = uint8_t((dataAt + tail.size()) >> (8 * b));
            tail.insert(tail.end(), entry.Data.begin(), entry.Data.end());
        }
        block.insert(block.end(), entry.Entry.begin(), entry.Entry.end());
    }
    block.insert(block.end(), tail.begin(), tail.end());
    if (!failed) IEStreamWriteChecked(stream, failed, block.data(), int64_t(block.size()));
    // The entry's At is the block's position, so WriteIFD points the maker-note tag at it and does
    // not write the data a second time.
    TTIFFEntry entry{37500, 7, uint32_t(block.size()), {}, blockAt};
    list.Entries.push_back(std::move(entry));
}

// The EXIF page fields into `first`; the EXIF sub-directory (with the maker note) and, when there
// is a GPS version, the GPS sub-directory are written at once, and `first` gets their pointers.
void AddEXIFDirectories(TStream& stream, int64_t base, TIOParamsVals& params, TEntryList& first, bool& failed) {
    TEntryList exif;
    // Page-level EXIF fields go straight into the caller's list, which will hold them next to the
    // page's own tags.
    AddEXIFFields(first, params, TEXIFDirectory::Page);
    const WideString* wide[] = {&params.EXIFXPTitle, &params.EXIFXPComment, &params.EXIFXPAuthor, &params.EXIFXPKeywords,
                                &params.EXIFXPSubject};
    for (uint16_t i = 0; i < 5; ++i) {
        if (wide[i]->empty()) continue;
        std::vector<uint8_t> bytes;
        // Each title, comment, author, keywords or subject string is stored as UTF-16LE bytes with
        // a two-byte zero terminator, under tags 40091 to 40095 in that order.
        for (char16_t c : *wide[i]) bytes.insert(bytes.end(), {uint8_t(c), uint8_t(c >> 8)});
        bytes.insert(bytes.end(), {0, 0});
        const uint32_t count = uint32_t(bytes.size());
        first.Add(uint16_t(40091 + i), 1, count, std::move(bytes));
    }
    AddEXIFFields(exif, params, TEXIFDirectory::Exif);
    // ISO speed is written as two SHORTs when the second value is set, and as one SHORT otherwise.
    if (params.EXIFISOSpeedRatings[1] > 0)
        exif.Shorts(34855, {uint32_t(std::max(params.EXIFISOSpeedRatings[0], 0)), uint32_t(params.EXIFISOSpeedRatings[1])});
    else if (params.EXIFISOSpeedRatings[0] > 0)
        exif.Short(34855, uint32_t(params.EXIFISOSpeedRatings[0]));
    if (params.EXIFFileSource > 0) exif.Add(41728, 7, 1, {uint8_t(params.EXIFFileSource)});
    if (params.EXIFSceneType > 0) exif.Add(41729, 7, 1, {uint8_t(params.EXIFSceneType)});
    if (!params.EXIFUserComment.empty()) {
        // The character-code prefix is cut or zero-padded to exactly 8 bytes, and the comment text
        // follows it.
        std::string code = params.EXIFUserCommentCode;
        code.resize(8, '\0');
        const std::string text = code + params.EXIFUserComment;
        exif.Add(37510, 7, uint32_t(text.size()), std::vector<uint8_t>(text.begin(), text.end()));
    }
    WriteMakerNote(stream, base, *params.EXIFMakerNote, exif, failed);
    // The EXIF sub-directory ends its own chain with 0. The page points to it through tag 34665.
    first.Long(34665, WriteIFD(stream, base, exif, 0, failed));
    if (!params.EXIFGPSVersionID.empty()) {
        TEntryList gps;
        AddEXIFFields(gps, params, TEXIFDirectory::GPS);
        std::vector<uint8_t> version;
        for (size_t at = 0; at <= params.EXIFGPSVersionID.size() && version.size() < 4;) {
            const size_t dot = std::min(params.EXIFGPSVersionID.find('.', at), params.EXIFGPSVersionID.size());
            version.push_back(uint8_t(std::atoi(params.EXIFGPSVersionID.substr(at, dot - at).c_str())));
            at = dot + 1;
        }
        // The GPS version goes in tag 0 as BYTEs, and the altitude reference in tag 5 as one BYTE.
        gps.Add(0, 1, uint32_t(version.size()), version);
        if (!params.EXIFGPSAltitudeRef.empty()) gps.Add(5, 1, 1, {uint8_t(std::atoi(params.EXIFGPSAltitudeRef.c_str()))});
        first.Long(34853, WriteIFD(stream, base, gps, 0, failed));
    }
}

}  // namespace

std::vector<uint8_t> IESaveEXIFToBuffer(TIOParamsVals& params) {
    TMemoryStream stream;
    bool failed = false;
    // "Exif\0\0" (6 bytes) is followed by a little-endian TIFF header whose first-directory field
    // is patched at the end.
    IEStreamWriteChecked(stream, failed, "Exif\0\0II\x2A\0\0\0\0\0", 14);
    // Offsets in the block count from the TIFF header, which starts after the 6-byte prefix.
    const int64_t base = 6;

    // The thumbnail page first (a JPEG where its interchange-format tags point), so that the
    // first page can name it as the next directory.
    uint32_t thumbnailDirectory = 0;
    if (params.EXIFThumbnail && !params.EXIFThumbnail->IsEmpty()) {
        TIEBitmap thumbnail;
        thumbnail.Assign(params.EXIFThumbnail.get());
        thumbnail.RemoveAlphaChannel(false, 0);
        if (thumbnail.GetPixelFormat() != ie24RGB) thumbnail.SetPixelFormat(ie24RGB);
        // The loaded thumbnail was turned upright; it is stored turned back like the image it
        // stands for, so that a load and a save leave it as it was.
        const int32_t orientation = params.EXIFOrientation;
        // Orientations 6 and 8 swap places here and every other value is applied unchanged, so the
        // thumbnail is stored in the same orientation as the image.
        IEApplyEXIFOrientation(thumbnail, orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);
        TIOParamsVals jpegParams(nullptr);
        jpegParams.JPEGQuality = params.TIFFJPEGQuality;
        bool jpegFailed = false;
        TProgressRec progress;
        progress.Aborting = &jpegFailed;
        // The JPEG's start relative to base becomes the interchange-format offset, and its length
        // is the distance the stream moved.
        const uint32_t start = uint32_t(stream.Position() - base);
        try {
            WriteJPEGStream(stream, thumbnail, jpegParams, progress);
        } catch (const Exception&) {
            jpegFailed = true;
        }
        if (!jpegFailed) {
            TEntryList page;
            page.Long(256, uint32_t(thumbnail.GetWidth()));
            page.Long(257, uint32_t(thumbnail.GetHeight()));
            page.Short(259, 6);
            page.Long(513, start);
            page.Long(514, uint32_t(stream.Position() - base) - start);
            page.Rational(282, 72);
            page.Rational(283, 72);
            page.Short(296, 2);
            thumbnailDirectory = WriteIFD(stream, base, page, 0, failed);
        } else {
            // If the JPEG fails, the partial datastream is cut off and writing resumes where it
            // began, so the block goes on without a thumbnail directory.
            stream.SetSize(base + start);
            stream.SetPosition(base + start);
        }
    }

    TEntryList first;
    AddEXIFDirectories(stream, base, params, first, failed);
    // The first directory is written last, with the thumbnail directory, or 0, as its next.
    const uint32_t firstDirectory = WriteIFD(stream, base, first, thumbnailDirectory, failed);
    if (failed) return {};
    std::vector<uint8_t> block(stream.Memory(), stream.Memory() + stream.Size());
    // The first-directory field lies at base + 4, 4 bytes past the "II", 42 marker, and is set
    // little-endian.
    for (int b = 0; b < 4; ++b) block[size_t(base + 4 + b)] = uint8_t(firstDirectory >> (8 * b));
    return block;
}

int32_t InsertTIFFPage(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    TTIFFWriter writer(stream, params, progress);
    try {
        // Running out of memory becomes the abort flag and a return of 0 pages. Other exceptions
        // are not caught here.
        return writer.Insert(bitmap);
    } catch (const std::bad_alloc&) {
        if (progress.Aborting) *progress.Aborting = true;
        return 0;
    }
}

void WriteTIFFStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    TTIFFWriter writer(stream, params, progress);
    try {
        // Running out of memory sets the abort flag. Any other failure has already set it inside
        // Write.
        writer.Write(bitmap);
    } catch (const std::bad_alloc&) {
        if (progress.Aborting) *progress.Aborting = true;
    }
}
