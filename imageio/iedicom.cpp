// DICOM reading. The file is untrusted: every element length is checked against the bytes that
// remain before anything is allocated, the frame index is kept inside the frame table, and the
// pixel data must hold the image the header describes.
#include "imageio/iecodecbytes.h"
#include "imageio/iedicom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imageio/iedicomDictionary.h"
#include "imageio/iedicomLossless.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridarioFormats.h"
#include "imageproc/vuridarprocColors.h"
#include "rtl/SysUtils.h"

namespace {

using iecodec::Abort;
using iecodec::Aborted;

// The length that marks a sequence or item of undefined size. The element loop does not skip such
// a value, so the next pass reads the nested item and element headers as if they were ordinary
// elements.
constexpr uint32_t UndefinedLength = 0xFFFFFFFF;

// Explicit representations whose length is 32-bit after two reserved bytes.
bool HasLongLength(const std::string& vr) {
    // These are checked against the two letters taken from the file, not the dictionary's entry.
    // Any other explicit representation has its 16-bit length in bytes 6..7 of the element head.
    static const char* const longOnes[] = {"OB", "UN", "OW", "SQ", "UT", "OF", "OD", "OL", "OV", "UC", "UR", "SV", "UV"};
    for (const char* v : longOnes)
        if (vr == v) return true;
    return false;
}

// The byte size of one binary value, used only to decide whether a value is read as a number. Text
// representations count as 1, so a one-byte text value yields its first byte as the number. FD, at
// 8 bytes, never yields one.
int32_t ValueSize(const std::string& vr) {
    if (vr == "SS" || vr == "US") return 2;
    if (vr == "UL" || vr == "SL" || vr == "FL") return 4;
    if (vr == "FD") return 8;
    return 1;
}


uint16_t Swap16(uint16_t v) { return uint16_t(v >> 8 | v << 8); }
// Swaps both the halves and the bytes within each half, for example 0x11223344 becomes 0x44332211.
uint32_t Swap32(uint32_t v) { return uint32_t(Swap16(uint16_t(v))) << 16 | Swap16(uint16_t(v >> 16)); }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) { return uint32_t(LE16(p)) | uint32_t(LE16(p + 2)) << 16; }

// The first value of a backslash-separated decimal text; -1 when it is not a number.
double FirstDecimal(const std::string& text) {
    // Only the text before the first backslash counts, for example "40\80" gives 40.
    const std::string first = Trim(text.substr(0, text.find('\\')));
    if (first.empty()) return -1;
    char* end = nullptr;
    const double value = std::strtod(first.c_str(), &end);
    // The whole trimmed text must parse, so "12abc", "inf" or "nan" give -1. The header parser
    // also treats -1 as "not given" for the window values.
    return end != nullptr && *end == 0 && std::isfinite(value) ? value : -1;
}

// The state the element loop fills from the header and the pixel decoding then reads. A field
// whose element never appears keeps the default given here.
struct TDICOMContext {
    TDICOMContext(TStream& stream, TIOParamsVals& params, TIEBitmap& bitmap, TProgressRec& progress)
        : Stream(stream), Params(params), Bitmap(bitmap), Progress(progress) {}
    TStream& Stream;
    TIOParamsVals& Params;
    TIEBitmap& Bitmap;
    TProgressRec& Progress;
    // Must be set before Remaining is used; ReadDICOMStream sets it first.
    int64_t StreamSize = 0;
    // Becomes false only when the transfer syntax is 1.2.840.10008.1.2.2, and from then on affects
    // every element outside group 2.
    bool LittleEndian = true;
    std::string TransferSyntax;
    int32_t SamplesPerPixel = 1;
    std::string Photometric;
    int32_t PlanarConfiguration = 0;
    int32_t NumberOfFrames = 1;
    int32_t PixelRepresentation = 0;
    int32_t Columns = 0, Rows = 0;
    int32_t BitsAllocated = 0, BitsStored = 0;
    // -1 stands for "not given". A centre of 0 is also stored as -1 when parsed.
    double WindowCenter = -1, WindowWidth = -1;
    double RescaleIntercept = 0, RescaleSlope = 1;

    // Clamped at zero, so a position beyond StreamSize reads as nothing left.
    int64_t Remaining() const { return std::max<int64_t>(0, StreamSize - Stream.Position()); }
    bool Read(void* out, int64_t count) { return Stream.Read(out, count) == count; }
    // Group 2, the file meta group, is always left as read (little-endian), whatever the transfer
    // syntax says.
    uint16_t Fix16(uint16_t v, uint16_t group) const { return group != 2 && !LittleEndian ? Swap16(v) : v; }
    uint32_t Fix32(uint32_t v, uint16_t group) const { return group != 2 && !LittleEndian ? Swap32(v) : v; }
};

// Rescale, window and stretch: the samples of a gray (or per-byte colour) image to 0..top.
void Window(TDICOMContext& c, std::vector<int64_t>& values, int32_t top) {
    const bool on = c.WindowCenter != -1 && c.WindowWidth != -1;
    const double center = c.WindowCenter, width = c.WindowWidth;
    // For centre 40 and width 80: lo = trunc(39.5 - 39.5) = 0 and hi = trunc(39.5 + 39.5) = 79. A
    // value of 40 then maps to ((40 - 39.5) / 79 + 0.5) * 255, about 129.
    const double lo = std::trunc(center - 0.5 - (width - 1) / 2), hi = std::trunc(center - 0.5 + (width - 1) / 2);
    double offset = 0;
    int64_t smallest = INT64_MAX, largest = INT64_MIN;
    for (int64_t& sample : values) {
        // Kept finite and within 64 bits whatever slope and intercept the file gives.
        double v = std::clamp(double(sample) * c.RescaleSlope + c.RescaleIntercept, -1e15, 1e15);
        if (on) {
            if (v <= lo)
                v = 0;
            else if (v >= hi || width <= 1)
                v = top;
            else
                v = ((v - (center - 0.5)) / (width - 1) + 0.5) * top;
        }
        // offset is the largest negative magnitude met so far, and it is added to this sample and
        // to every later one. The stretch below then maps whatever range results onto 0..top.
        if (v < 0) offset = std::max(offset, -v);
        sample = int64_t(std::trunc(v + offset));
        smallest = std::min(smallest, sample);
        largest = std::max(largest, sample);
    }
    // The smallest result becomes 0 and the largest becomes top. For example, with smallest 10,
    // largest 110 and top 255, the value 60 becomes trunc(0.5 * 255) = 127. When all samples are
    // equal they are only clamped into 0..top.
    for (int64_t& sample : values)
        sample = largest > smallest ? int64_t(std::trunc(double(sample - smallest) / double(largest - smallest) * top))
                                    : std::clamp<int64_t>(sample, 0, top);
}

bool Monochrome1(const TDICOMContext& c) { return UpperCase(Trim(c.Photometric)) == "MONOCHROME1"; }

// The bitmap's samples (ie8g: Columns x SamplesPerPixel bytes a row; ie16g: Columns words) as
// numbers, signed when the pixel representation says so, and back.
std::vector<int64_t> Samples(TDICOMContext& c) {
    TIEBitmap& b = c.Bitmap;
    const bool wide = b.GetPixelFormat() == ie16g;
    const int32_t perRow = wide ? b.GetWidth() : b.GetWidth() * (b.GetPixelFormat() == ie24RGB ? 3 : 1);
    std::vector<int64_t> values;
    values.reserve(size_t(perRow) * size_t(b.GetHeight()));
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < perRow; ++x) {
            if (wide) {
                const uint16_t v = LE16(row + 2 * x);
                // With pixel representation 1 the word is read as signed, so 0xFFFF becomes -1.
                values.push_back(c.PixelRepresentation == 1 ? int64_t(int16_t(v)) : int64_t(v));
            } else {
                values.push_back(c.PixelRepresentation == 1 ? int64_t(int8_t(row[x])) : int64_t(row[x]));
            }
        }
    }
    return values;
}

// Expects values in the order and count that Samples produced for the same bitmap. Only the low 8
// or 16 bits of each value are written, which holds the full value once Window has limited it to
// 0..top.
void StoreSamples(TDICOMContext& c, const std::vector<int64_t>& values) {
    TIEBitmap& b = c.Bitmap;
    const bool wide = b.GetPixelFormat() == ie16g;
    const int32_t perRow = wide ? b.GetWidth() : b.GetWidth() * (b.GetPixelFormat() == ie24RGB ? 3 : 1);
    size_t i = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < perRow; ++x, ++i) {
            if (wide) {
                row[2 * x] = uint8_t(values[i]);
                row[2 * x + 1] = uint8_t(values[i] >> 8);
            } else {
                row[x] = uint8_t(values[i]);
            }
        }
    }
}

// Windowing runs only on request, while the MONOCHROME1 inversion is checked on every call and
// comes after the windowing.
void Finish(TDICOMContext& c, bool window) {
    if (window) {
        std::vector<int64_t> values = Samples(c);
        Window(c, values, c.Bitmap.GetPixelFormat() == ie16g ? 65535 : 255);
        StoreSamples(c, values);
    }
    if (!Monochrome1(c)) return;
    const bool wide = c.Bitmap.GetPixelFormat() == ie16g;
    // The bitmap's own width: a JPEG frame need not have the size the header gives.
    const int32_t width = c.Bitmap.GetWidth();
    const int32_t bytes = wide ? width * 2 : width * (c.Bitmap.GetPixelFormat() == ie24RGB ? 3 : 1);
    for (int32_t y = 0; y < c.Bitmap.GetHeight(); ++y) {
        uint8_t* row = c.Bitmap.GetScanline(y);
        // Complementing each byte of a 16-bit sample inverts the whole word, for example 0x0000
        // becomes 0xFFFF.
        for (int32_t x = 0; x < bytes; ++x) row[x] = uint8_t(~row[x]);
    }
}

// One PackBits segment of a frame held in memory, into count bytes.
std::vector<uint8_t> DecodeSegment(const std::vector<uint8_t>& frame, uint32_t offset, size_t count) {
    // Control bytes 0..127 copy that many plus one literal bytes. Control bytes -1..-127 repeat
    // the next byte 1 - control times, so -3 gives 4 copies, and -128 is skipped. An offset past
    // the frame yields an empty segment.
    std::vector<uint8_t> out;
    out.reserve(count);
    size_t pos = offset;
    while (out.size() < count && pos < frame.size()) {
        const auto control = int8_t(frame[pos++]);
        if (control >= 0) {
            for (int32_t i = 0; i <= control && pos < frame.size() && out.size() < count; ++i) out.push_back(frame[pos++]);
        } else if (control != -128) {
            if (pos >= frame.size()) break;
            const uint8_t value = frame[pos++];
            for (int32_t i = 0; i < 1 - control && out.size() < count; ++i) out.push_back(value);
        }
    }
    // A segment that ends early is padded with zeros up to count.
    out.resize(count, 0);
    return out;
}

bool Allocate(TDICOMContext& c, TIEPixelFormat format) {
    // The size comes from the header's Columns and Rows, and the image starts all black.
    if (!c.Bitmap.Allocate(c.Columns, c.Rows, format)) return false;
    c.Bitmap.Fill(0);
    return true;
}

// frameLength is the length of the selected encapsulated item, or the bytes that remain when the
// data is native. The transfer syntax selects the decoder.
void DecodePixels(TDICOMContext& c, int64_t frameLength) {
    TStream& s = c.Stream;
    const int64_t pixels = int64_t(c.Columns) * c.Rows;
    const bool gray = c.SamplesPerPixel == 1, colour = c.SamplesPerPixel == 3;
    const std::string& ts = c.TransferSyntax;

    if (ts == "1.2.840.10008.1.2.4.50") {
        TIOParamsVals jpegParams(nullptr);
        // The JPEG reader sizes the bitmap itself. Windowing follows only when the result is an
        // 8-bit gray image.
        ReadJPEGStream(s, nullptr, c.Bitmap, true, -1, true, true, false, false, false, false, c.Progress, jpegParams);
        if (!Aborted(c.Progress) && gray && c.Bitmap.GetPixelFormat() == ie8g) Finish(c, true);
        return;
    }
    if (ts == "1.2.840.10008.1.2.4.70" || ts == "1.2.840.10008.1.2.4.57") {
        // Every sample takes at least one bit of coded data.
        const int64_t size = c.Remaining();
        // For example, a 512 x 512 gray frame needs at least 32768 bytes remaining before anything
        // is allocated.
        if (pixels * c.SamplesPerPixel > size * 8) {
            Abort(c.Progress);
            return;
        }
        // Gray samples of 9..16 stored bits decode into 16-bit words. 8 bits or fewer take the
        // byte path below.
        if (gray && c.BitsStored > 8 && c.BitsStored <= 16) {
            std::vector<uint16_t> samples(static_cast<size_t>(pixels));
            if (!DecodeLosslessJPEG(s, samples.data(), nullptr, size, pixels) || !Allocate(c, ie16g)) {
                Abort(c.Progress);
                return;
            }
            // The decoder packs Columns samples per row, and each row is copied to its own
            // scanline.
            for (int32_t y = 0; y < c.Rows; ++y)
                std::memcpy(c.Bitmap.GetScanline(y), samples.data() + size_t(y) * size_t(c.Columns), size_t(c.Columns) * 2);
            Finish(c, true);
        } else if ((gray || colour) && c.BitsStored <= 8) {
            std::vector<uint8_t> samples(size_t(pixels) * size_t(c.SamplesPerPixel));
            if (!DecodeLosslessJPEG(s, nullptr, samples.data(), size, int64_t(samples.size())) ||
                !Allocate(c, gray ? ie8g : ie24RGB)) {
                Abort(c.Progress);
                return;
            }
            const size_t rowBytes = size_t(c.Columns) * size_t(c.SamplesPerPixel);
            for (int32_t y = 0; y < c.Rows; ++y)
                std::memcpy(c.Bitmap.GetScanline(y), samples.data() + size_t(y) * rowBytes, rowBytes);
            if (gray)
                Finish(c, true);
            else
                ReorderRGBChannels(c.Bitmap, "RGB", nullptr, nullptr);
        } else {
            Abort(c.Progress);
        }
        return;
    }
    if (ts == "1.2.840.10008.1.2.5") {
        // The frame in memory: a 64-byte header of segment count and offsets, then the segments.
        const int64_t length = std::min(frameLength, c.Remaining());
        std::vector<uint8_t> frame(static_cast<size_t>(std::max<int64_t>(length, 0)));
        const bool wide = gray && c.BitsAllocated > 8 && c.BitsAllocated <= 16;
        // The check at the end rejects frames too short to hold the image at 128 output bytes per
        // coded byte. For example, a 1000-byte frame allows at most 128000 pixels.
        if (frame.size() < 64 || !c.Read(frame.data(), int64_t(frame.size())) || !(gray || colour) ||
            (colour && c.BitsAllocated > 8) || c.BitsAllocated > 16 || pixels > int64_t(frame.size()) * 128) {
            Abort(c.Progress);
            return;
        }
        if (!Allocate(c, wide ? ie16g : gray ? ie8g : ie24RGB)) {
            Abort(c.Progress);
            return;
        }
        // A 16-bit gray frame has two segments, the high bytes first and then the low bytes.
        // Colour frames have R, G and B segments.
        const int32_t segments = wide ? 2 : c.SamplesPerPixel;
        std::vector<std::vector<uint8_t>> planes;
        for (int32_t k = 0; k < segments; ++k)
            planes.push_back(DecodeSegment(frame, LE32(frame.data() + 4 + 4 * k), size_t(pixels)));
        for (int32_t y = 0; y < c.Rows; ++y) {
            uint8_t* row = c.Bitmap.GetScanline(y);
            for (int32_t x = 0; x < c.Columns; ++x) {
                const size_t i = size_t(y) * size_t(c.Columns) + size_t(x);
                if (wide) {
                    row[2 * x] = planes[1][i];
                    row[2 * x + 1] = planes[0][i];
                } else if (gray) {
                    row[x] = planes[0][i];
                } else {
                    // The bitmap holds B, G, R, so the segments are written in reverse order.
                    row[3 * x] = planes[2][i];
                    row[3 * x + 1] = planes[1][i];
                    row[3 * x + 2] = planes[0][i];
                }
            }
        }
        Finish(c, true);
        return;
    }

    // Native data: the samples must all be there before an image is made.
    const int32_t bytesPerSample = c.BitsAllocated > 8 ? 2 : 1;
    // Only gray samples up to 16 bits, or colour samples of one byte each, are accepted.
    if (!(gray || (colour && bytesPerSample == 1)) || c.BitsAllocated > 16) {
        Abort(c.Progress);
        return;
    }
    // The full size is checked against the stream before the buffer or the image is allocated.
    const int64_t needed = pixels * c.SamplesPerPixel * bytesPerSample;
    if (needed > c.Remaining()) {
        Abort(c.Progress);
        return;
    }
    std::vector<uint8_t> data(static_cast<size_t>(needed));
    if (!c.Read(data.data(), needed) || !Allocate(c, bytesPerSample == 2 ? ie16g : gray ? ie8g : ie24RGB)) {
        Abort(c.Progress);
        return;
    }
    // Samples with fewer than 8 stored bits are scaled up, for example 6 bits gives a shift of 2,
    // so 63 becomes 252. At 8 bits or more the shift is 0.
    const int32_t shift = std::clamp(8 - c.BitsStored, 0, 7);
    for (int32_t y = 0; y < c.Rows; ++y) {
        uint8_t* row = c.Bitmap.GetScanline(y);
        for (int32_t x = 0; x < c.Columns; ++x) {
            const size_t i = size_t(y) * size_t(c.Columns) + size_t(x);
            if (bytesPerSample == 2) {
                uint16_t v = LE16(&data[2 * i]);
                // Words are read little-endian and swapped only under the big-endian transfer
                // syntax.
                if (!c.LittleEndian) v = Swap16(v);
                row[2 * x] = uint8_t(v);
                row[2 * x + 1] = uint8_t(v >> 8);
            } else if (gray) {
                row[x] = uint8_t(data[i] << shift);
            } else {
                const size_t plane = size_t(pixels);
                // With planar configuration 1 the data holds full R, G and B planes one after
                // another. Otherwise it holds interleaved R, G, B triples.
                const uint8_t r = c.PlanarConfiguration == 1 ? data[i] : data[3 * i];
                const uint8_t g = c.PlanarConfiguration == 1 ? data[plane + i] : data[3 * i + 1];
                const uint8_t b = c.PlanarConfiguration == 1 ? data[2 * plane + i] : data[3 * i + 2];
                row[3 * x] = uint8_t(b << shift);
                row[3 * x + 1] = uint8_t(g << shift);
                row[3 * x + 2] = uint8_t(r << shift);
            }
        }
    }
    // Only 16-bit samples are windowed. 8-bit ones get at most the MONOCHROME1 inversion.
    Finish(c, bytesPerSample == 2);
}

// The pixel data element: frame selection for encapsulated data, then the decoding.
void ReadPixelData(TDICOMContext& c) {
    uint8_t tag[4] = {};
    const int64_t valueStart = c.Stream.Position();
    // Native data shorter than an item tag is still native data.
    const bool item = c.Read(tag, 4) && LE16(tag) == 0xFFFE && LE16(tag + 2) == 0xE000;
    // For native data the whole rest of the stream is available to the decoder.
    int64_t frameLength = c.Remaining();
    if (item) {
        uint8_t word[4];
        if (!c.Read(word, 4)) {
            Abort(c.Progress);
            return;
        }
        // The length of the basic offset table that opens encapsulated pixel data. When it is
        // zero, the first item is decoded.
        const uint32_t tableLength = LE32(word);
        if (tableLength > 0) {
            // Entries are 4 bytes each and must fit in the data that remains.
            if (tableLength > c.Remaining() || tableLength % 4 != 0) {
                Abort(c.Progress);
                return;
            }
            std::vector<uint8_t> table(tableLength);
            c.Read(table.data(), tableLength);
            // For example, with 10 frames declared and a 12-byte table there are 3 frames, so a
            // requested index of 7 is clamped to 2.
            const int32_t frames = std::max(1, std::min(c.NumberOfFrames, int32_t(tableLength / 4)));
            const int32_t index = std::clamp(c.Params.DICOMImageIndex, 0, frames - 1);
            // The index actually decoded is reported back through the parameters.
            c.Params.SetImageIndex(index);
            const uint32_t offset = LE32(&table[size_t(index) * 4]);
            if (offset > c.Remaining()) {
                Abort(c.Progress);
                return;
            }
            // Offsets count from the first byte after the table, which is where the stream stands
            // at this point.
            c.Stream.Seek(offset, TSeekOrigin::soCurrent);
        }
        // The selected frame must begin with an item tag followed by its 32-bit length.
        if (!c.Read(tag, 4) || LE16(tag) != 0xFFFE || LE16(tag + 2) != 0xE000 || !c.Read(word, 4)) {
            Abort(c.Progress);
            return;
        }
        frameLength = LE32(word);
    } else {
        // Without an item tag the value is native pixel data, so the bytes just read are given
        // back.
        c.Stream.SetPosition(valueStart);
    }
    DecodePixels(c, frameLength);
}

}  // namespace

bool CheckDICOMStream(TStream& stream) { return iesignature::IsDICOM(stream); }

void ReadDICOMStream(TStream& stream, TIOParamsVals& params, TIEBitmap& bitmap, bool headerOnly,
                     TProgressRec& progress) {
    // The header elements are read in stream order until the pixel data element, which ends the
    // walk.
    TDICOMContext c(stream, params, bitmap, progress);
    c.StreamSize = stream.Size();
    // Tags from an earlier read never carry over into this one.
    params.DICOMTags->Clear();
    const int64_t start = stream.Position();
    uint8_t magic[4] = {};
    stream.Seek(128, TSeekOrigin::soCurrent);
    // A 128-byte preamble followed by "DICM" is optional. Without it, reading starts at the
    // original position.
    if (stream.Read(magic, 4) != 4 || std::memcmp(magic, "DICM", 4) != 0) stream.SetPosition(start);

    while (c.Remaining() >= 8 && !Aborted(progress)) {
        // Group, element, then (explicit) representation and length.
        uint8_t head[8];
        c.Read(head, 8);
        uint16_t group = LE16(head), element = LE16(head + 2);
        if (group != 2 && !c.LittleEndian) {
            group = Swap16(group);
            element = Swap16(element);
        }
        // The dictionary entry "xs" takes the file's own representation. With "!!" the length is
        // always read as 32 bits.
        std::string vr = DICOMDictionaryVR(group, element);
        // Group 2 is always explicit. Elsewhere, two upper-case letters in bytes 4..5 mark an
        // explicit representation.
        const bool explicitVR = group == 2 || (head[4] >= 'A' && head[4] <= 'Z' && head[5] >= 'A' && head[5] <= 'Z');
        uint32_t length = 0;
        if (explicitVR && vr != "!!") {
            const std::string fileVR(reinterpret_cast<const char*>(head + 4), 2);
            if (vr == "xs") vr = fileVR;
            if (HasLongLength(fileVR)) {
                uint8_t longLength[4];
                if (!c.Read(longLength, 4)) break;
                length = c.Fix32(LE32(longLength), group);
            } else {
                length = c.Fix16(LE16(head + 6), group);
            }
        } else {
            // Implicit elements keep their 32-bit length in bytes 4..7 of the head.
            length = c.Fix32(LE32(head + 4), group);
        }

        if (group == 0x7FE0 && element == 0x0010) {
            // The header values are published before the headerOnly return, so a header-only read
            // still reports the size and frame count.
            params.BitsPerSample = c.BitsStored;
            params.SamplesPerPixel = c.SamplesPerPixel;
            params.Width = c.Columns;
            params.Height = c.Rows;
            params.SetImageCount(c.NumberOfFrames);
            if (headerOnly) return;
            if (c.Columns <= 0 || c.Rows <= 0) {
                Abort(progress);
                return;
            }
            ReadPixelData(c);
            return;
        }
        // Undefined lengths are not skipped, so the loop continues into the nested contents.
        // Zero-length elements are still recorded as empty tags.
        if (length == UndefinedLength || length == 0) {
            if (length == 0) params.DICOMTags->AddTag(group, element, 0, nullptr, vr);
            continue;
        }
        // Checked before the value buffer is allocated, so no declared length can reach past the
        // end of the stream.
        if (length > c.Remaining()) {
            Abort(progress);
            return;
        }
        // The extra zero byte lets the value be read as text that is always terminated.
        std::vector<uint8_t> value(size_t(length) + 1, 0);
        c.Read(value.data(), length);
        const int32_t size = ValueSize(vr);
        uint32_t number = 0;
        // A number is taken only when the length equals exactly one value's size, for example a US
        // value of 2 bytes.
        if (int64_t(length) == size && size <= 4)
            number = size == 1 ? value[0] : size == 2 ? c.Fix16(LE16(value.data()), group) : c.Fix32(LE32(value.data()), group);
        params.DICOMTags->AddTag(group, element, int32_t(length), value.data(), vr);
        // The text ends at the first zero byte or at the value's length.
        const std::string text(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), length));

        if (group == 0x0002 && element == 0x0010) {
            c.TransferSyntax = Trim(text);
            // Group 2 comes before the data set, so the byte order is known before any element it
            // affects.
            if (c.TransferSyntax == "1.2.840.10008.1.2.2") c.LittleEndian = false;
        } else if (group == 0x0028) {
            switch (element) {
                case 0x0002: c.SamplesPerPixel = int32_t(number); break;
                case 0x0004: c.Photometric = text; break;
                case 0x0006: c.PlanarConfiguration = int32_t(number); break;
                case 0x0008:
                    // A frame count that is not a number is a damaged header.
                    if (!TryStrToInt(Trim(text), c.NumberOfFrames) || c.NumberOfFrames < 1) {
                        Abort(progress);
                        return;
                    }
                    break;
                case 0x0010: c.Rows = int32_t(number); break;
                case 0x0011: c.Columns = int32_t(number); break;
                case 0x0100:
                    c.BitsAllocated = int32_t(number);
                    // Whichever of the two bit counts arrives alone sets the other as well.
                    if (c.BitsStored == 0) c.BitsStored = c.BitsAllocated;
                    break;
                case 0x0101:
                    c.BitsStored = int32_t(number);
                    if (c.BitsAllocated == 0) c.BitsAllocated = c.BitsStored;
                    break;
                case 0x0103: c.PixelRepresentation = int32_t(number); break;
                // A centre of 0 is stored as "not given", which switches windowing off.
                case 0x1050: c.WindowCenter = FirstDecimal(text); if (c.WindowCenter == 0) c.WindowCenter = -1; break;
                case 0x1051: c.WindowWidth = FirstDecimal(text); break;
                case 0x1052: c.RescaleIntercept = FirstDecimal(text); break;
                case 0x1053: c.RescaleSlope = FirstDecimal(text); break;
                default: break;
            }
        }
    }
    // No pixel data: nothing was read.
    params.SetImageCount(c.NumberOfFrames);
    // A header-only read without pixel data still succeeds with the counts set. A full read is
    // reported as failed.
    if (!headerOnly) Abort(progress);
}
