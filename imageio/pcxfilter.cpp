// PCX and DCX reading and writing. The file is untrusted: the window, the bytes per line and the
// page table are checked against each other and against the data before anything is allocated,
// and decoding never reads past the image's data.
#include "imageio/iecodecbytes.h"
#include "imageio/pcxfilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagecore/ieviewservices.h"
#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocColors.h"
#include "imageio/vuridarioFormats.h"

namespace {

using iecodec::U16;
using iecodec::U32;
using iecodec::Put16;
using iecodec::Put32;
using iecodec::Abort;
using iecodec::Aborted;

constexpr int32_t HeaderSize = 128;
constexpr int32_t PaletteSize = 768;
// Written as the first four bytes of a DCX container, before its page offset table.
constexpr uint32_t DCXMagic = 0x3ADE68B1;
// Tables longer than this are cut off when read, and WriteDCXStream refuses an insert that would
// reach this many pages.
constexpr int32_t MaxPages = 1024;
// A run-length pair gives at most 63 bytes.
constexpr int64_t MaxBytesPerDataByte = 32;



// Same percentage as PageStep: row 3 of 12 gives 25. The callers only pass a height of at least 1.
void Report(TProgressRec& progress, int32_t row, int32_t height) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(int64_t(row) * 100 / height));
}

// Lines of the image data, raw or run-length; a run that passes the end of a line goes on at
// the start of the next one.
class TLineDecoder {
public:
    // Only a reference to data is kept, so the vector must outlive the decoder.
    TLineDecoder(const std::vector<uint8_t>& data, bool runLength) : data_(data), runLength_(runLength) {}
    // False when the data ends before the line is full.
    bool Line(uint8_t* line, int32_t length) {
        if (!runLength_) {
            // pos_ only grows by lengths already checked against the size, so the subtraction
            // cannot wrap.
            if (data_.size() - pos_ < size_t(length)) return false;
            std::memcpy(line, data_.data() + pos_, size_t(length));
            pos_ += size_t(length);
            return true;
        }
        for (int32_t i = 0; i < length;) {
            // The rest of a run left over from the previous line (or plane) is written first. This
            // is how a run that crosses a line end carries on.
            if (owed_ > 0) {
                const int32_t piece = std::min(owed_, length - i);
                std::memset(line + i, value_, size_t(piece));
                owed_ -= piece;
                i += piece;
                continue;
            }
            if (pos_ >= data_.size()) return false;
            const uint8_t byte = data_[pos_++];
            // Bytes below 0xC0 are literal pixels. A byte of 0xC0 or above holds a count in its
            // low 6 bits, and the next byte is the value to repeat.
            if (byte < 0xC0) {
                line[i++] = byte;
                continue;
            }
            // A count byte that is the last byte of the data has no value after it, so the line
            // fails.
            if (pos_ >= data_.size()) return false;
            // A count of 0 (byte 0xC0) owes nothing and only uses up its value byte.
            owed_ = byte & 63;
            value_ = data_[pos_++];
        }
        return true;
    }

private:
    const std::vector<uint8_t>& data_;
    bool runLength_;
    // Read position in data_. It persists across calls, since lines follow one another in the
    // data.
    size_t pos_ = 0;
    // Bytes of value_ still to be written from the current run.
    int32_t owed_ = 0;
    uint8_t value_ = 0;
};

// Appends the run-length pairs of a line; an odd length gets a literal 0 so that the decoded line
// is even.
void EncodeLine(const uint8_t* line, int32_t length, std::vector<uint8_t>& out) {
    for (int32_t i = 0; i < length;) {
        int32_t run = 1;
        while (i + run < length && run < 63 && line[i + run] == line[i]) ++run;
        // A single byte of 0xC0 or more would be read back as a count, so it is written as a run
        // of 1. For example, 5,5,5,0xC8 becomes 0xC3 5 0xC1 0xC8.
        if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
        out.push_back(line[i]);
        i += run;
    }
    // The callers pass the unpadded line length, and bytesPerLine is that length rounded up to
    // even. The extra 0 therefore makes the decoded line exactly bytesPerLine long.
    if (length & 1) out.push_back(0);
}

}  // namespace

void ReadPCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, int64_t size) {
    const int64_t start = stream.Position();
    // Every later bounds check uses this clamped size, so a size larger than the stream cannot
    // lead to reading past its end.
    size = std::min(size, stream.Size() - start);
    // Header: manufacturer, version, encoding, bits, window, resolutions, 16-colour palette,
    // reserved, planes, bytes per line, palette information, filler.
    uint8_t header[HeaderSize];
    // Needs a full header, manufacturer byte 10, at most 8 bits per plane and encoding 0 (raw) or
    // 1 (run-length).
    if (size < HeaderSize || stream.Read(header, HeaderSize) != HeaderSize || header[0] != 10 || header[3] > 8 ||
        header[2] > 1) {
        Abort(progress);
        return;
    }
    const int32_t bits = header[3], planes = header[65], bytesPerLine = U16(header + 66);
    const int32_t xMin = U16(header + 4), yMin = U16(header + 6), xMax = U16(header + 8), yMax = U16(header + 10);
    if (xMax < xMin || yMax < yMin) {
        Abort(progress);
        return;
    }
    // The window is inclusive, so 0..639 gives a width of 640.
    const int32_t width = xMax - xMin + 1, height = yMax - yMin + 1;
    params.SetDpiX(U16(header + 12));
    params.SetDpiY(U16(header + 14));
    // If either resolution is 0, both get the library defaults.
    if (params.DpiX == 0 || params.DpiY == 0) {
        params.SetDpiX(IEDefaultDpiX);
        params.SetDpiY(IEDefaultDpiY);
    }
    std::array<TRGB, 256> palette{};
    // The 16 header colours are stored red, green, blue. They are listed blue first here to match
    // TRGB's field order, which is the same order the writer's putColor uses.
    for (int32_t i = 0; i < 16; ++i) palette[size_t(i)] = TRGB{header[18 + 3 * i], header[17 + 3 * i], header[16 + 3 * i]};
    // One plane of 5 to 8 bits takes its colours from the 256-entry table at the end of this
    // image's size bytes, not from the header.
    const bool bigPalette = planes == 1 && bits > 4;
    if (bigPalette) {
        // The last 768 bytes of the image, after a 0x0C byte that is not tested.
        uint8_t table[PaletteSize];
        // The header and a table must both fit before the table's position, size - 768, can be
        // used.
        if (size < HeaderSize + PaletteSize) {
            Abort(progress);
            return;
        }
        stream.SetPosition(start + size - PaletteSize);
        if (stream.Read(table, PaletteSize) != PaletteSize) {
            Abort(progress);
            return;
        }
        for (int32_t i = 0; i < 256; ++i) palette[size_t(i)] = TRGB{table[3 * i + 2], table[3 * i + 1], table[3 * i]};
        // Back to the first data byte, because the table read moved the position.
        stream.SetPosition(start + HeaderSize);
    }

    params.BitsPerSample = bits;
    params.SamplesPerPixel = planes;
    params.Width = width;
    params.Height = height;
    params.PCXVersion = header[1];
    if (bits == 8 && planes == 1) {
        params.ColorMap.assign(palette.begin(), palette.end());
    } else if (bits == 1 && planes >= 2 && planes <= 4) {
        // Bit planes: each plane gives one bit of a header palette index.
        params.ColorMap.assign(palette.begin(), palette.begin() + (1 << planes));
        // Bit planes are reported as one sample of planes bits, so 4 planes of 1 bit give 16
        // colours.
        params.BitsPerSample = planes;
        params.SamplesPerPixel = 1;
    } else if (bits < 8) {
        params.ColorMap.assign(palette.begin(), palette.begin() + (1 << bits));
    } else {
        // 8 bits in 3 or 4 planes is true colour and has no colour map.
        params.ColorMap.clear();
    }
    if (headerOnly) return;

    // Layouts decoded, and lines long enough for the width they claim.
    const bool decoded = (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
                         ((planes == 3 || planes == 4) && bits == 8) || (planes >= 2 && planes <= 4 && bits == 1);
    const int64_t lineBits = int64_t(width) * bits;
    const int64_t dataSize = size - HeaderSize;
    // bytesPerLine must hold a whole row; width 641 at 1 bit needs at least 81 bytes. The total
    // line bytes must also fit in what the data could give: dataSize + 1 bytes when raw, 32 times
    // that when run-length. Both checks come before anything is allocated.
    if (!decoded || bytesPerLine < (lineBits + 7) / 8 ||
        int64_t(height) * planes * bytesPerLine > (dataSize + 1) * (header[2] == 1 ? MaxBytesPerDataByte : 1)) {
        Abort(progress);
        return;
    }
    // The whole rest of the image is read in one block, including any trailing colour table. The
    // decoder stops at the rows' end, so the table bytes are never decoded as pixels.
    std::vector<uint8_t> data(static_cast<size_t>(dataSize));
    if (stream.Read(data.data(), dataSize) != dataSize) {
        Abort(progress);
        return;
    }
    // Only 1 bit in 1 plane stays 1-bit; every other layout is expanded to 24-bit pixels.
    if (!bitmap.Allocate(width, height, bits == 1 && planes == 1 ? ie1g : ie24RGB)) {
        Abort(progress);
        return;
    }
    bitmap.Fill(0);
    // The alpha starts opaque, so rows left behind by an abort are not transparent.
    if (planes == 4 && bits == 8) bitmap.GetAlphaChannel()->Fill(255);

    TLineDecoder decoder(data, header[2] == 1);
    // One row's lines for all planes, laid out plane after plane.
    std::vector<uint8_t> lines(size_t(bytesPerLine) * size_t(planes));
    for (int32_t y = 0; y < height; ++y) {
        Report(progress, y, height);
        if (Aborted(progress)) return;
        for (int32_t p = 0; p < planes; ++p)
            if (!decoder.Line(lines.data() + size_t(p) * size_t(bytesPerLine), bytesPerLine)) {
                Abort(progress);
                return;
            }
        uint8_t* row = bitmap.GetScanline(y);
        TRGB* pixels = reinterpret_cast<TRGB*>(row);
        const uint8_t* line = lines.data();
        if (planes == 1 && bits == 1) {
            // A 1-bit line is copied as it is, set bits and all. The earlier check ensures
            // bytesPerLine is at least this many bytes.
            std::memcpy(row, line, size_t(width + 7) / 8);
        } else if (planes == 1 && bits == 2) {
            // Four pixels to a byte, the first in the high bits: x = 5 is in byte 1 at shift 4.
            for (int32_t x = 0; x < width; ++x) pixels[x] = palette[size_t((line[x / 4] >> (6 - 2 * (x % 4))) & 3)];
        } else if (planes == 1 && bits == 4) {
            // Two pixels to a byte; even x takes the high nibble.
            for (int32_t x = 0; x < width; ++x) pixels[x] = palette[size_t((x & 1) ? line[x / 2] & 15 : line[x / 2] >> 4)];
        } else if (planes == 1) {
            for (int32_t x = 0; x < width; ++x) pixels[x] = palette[line[x]];
        } else if (bits == 8) {
            // Red, green and blue planes, and a fourth plane of alpha.
            for (int32_t x = 0; x < width; ++x)
                pixels[x] = TRGB{line[2 * bytesPerLine + x], line[bytesPerLine + x], line[x]};
            // The fourth plane is the alpha of the row.
            if (planes == 4) std::memcpy(bitmap.GetAlphaChannel()->GetScanline(y), line + 3 * bytesPerLine, size_t(width));
        } else {
            // Plane p gives bit p of the index: bits set in planes 0 and 2 give palette entry 5.
            for (int32_t x = 0; x < width; ++x) {
                int32_t index = 0;
                for (int32_t p = 0; p < planes; ++p)
                    if (line[p * bytesPerLine + x / 8] & (0x80 >> (x % 8))) index |= 1 << p;
                pixels[x] = palette[size_t(index)];
            }
        }
    }
}

void WritePCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    bool localFailed = false;
    // Failures go to the caller's abort flag when there is one, else to a local flag that only
    // ends this call.
    bool& failed = progress.Aborting ? *progress.Aborting : localFailed;
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // The header stores width - 1 and height - 1 in 16 bits, so 65536 is the largest size that
    // fits.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536) {
        failed = true;
        return;
    }
    // Depths other than 1, 4 and 8 are written as 24 bits, so that every image gets pixels.
    const int32_t product = params.BitsPerSample * params.SamplesPerPixel;
    // BitsPerSample 1 gives 1 bit whatever the sample count. A product of 4 or 8 keeps that depth,
    // and anything else, such as 8 x 3, is written as 24 bits.
    const int32_t depth = params.BitsPerSample == 1 ? 1 : product == 4 || product == 8 ? product : 24;

    std::unique_ptr<TIEBitmap> converted;
    TIEBitmap* image = &bitmap;
    // An ie1g image is black and white.
    TRGB twoColors[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    std::vector<TRGB> colors;
    std::unique_ptr<TIEQuantizer> quantizer;
    if (depth == 1) {
        // An ie1g bitmap is written as it is, with the default black and white pair.
        if (bitmap.GetPixelFormat() != ie1g) {
            converted = MakeBilevelIfTwoColors(bitmap, twoColors[0], twoColors[1]);
            if (!converted) {
                // The bitmap's own conversion gives set bits for white.
                twoColors[0] = TRGB{0, 0, 0};
                twoColors[1] = TRGB{255, 255, 255};
                converted = std::make_unique<TIEBitmap>();
                converted->AssignImage(bitmap);
                converted->ConvertPixelFormat(ie1g);
            }
            image = converted.get();
        }
    } else if (bitmap.GetPixelFormat() != ie24RGB) {
        converted = std::make_unique<TIEBitmap>();
        converted->AssignImage(bitmap);
        converted->ConvertPixelFormat(ie24RGB);
        image = converted.get();
    }
    if (depth == 4 || depth == 8) {
        colors.assign(size_t(1) << depth, TRGB{});
        // The quantizer fills colors with 16 or 256 entries. Those entries become the header
        // palette or the trailing table, and RGBToIndex maps each pixel to one of them.
        quantizer = std::make_unique<TIEQuantizer>(*image, 1 << depth, std::span<TRGB>(colors));
    }

    // Whole bytes for the image width at each depth: width 13 gives 2 bytes at 1 bit, 7 at 4 bits
    // and 13 at 8 or 24 bits.
    int32_t bytesPerLine = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width;
    const int32_t lineLength = bytesPerLine;
    // Rounded up to even, so the 7 bytes above become 8. lineLength keeps the unpadded count for
    // the copies and the run-length coder.
    bytesPerLine += bytesPerLine & 1;
    const bool runLength = params.PCXCompression != 0;
    // Manufacturer, version, encoding and bits per plane; 24-bit images are written as 8 bits in 3
    // planes. The other bytes start at zero, so the window starts at 0,0.
    uint8_t header[HeaderSize] = {10, uint8_t(params.PCXVersion), uint8_t(runLength ? 1 : 0),
                                  uint8_t(depth == 1 ? 1 : depth == 4 ? 4 : 8)};
    Put16(header + 8, uint32_t(width - 1));
    Put16(header + 10, uint32_t(height - 1));
    Put16(header + 12, uint32_t(params.DpiX));
    Put16(header + 14, uint32_t(params.DpiY));
    auto putColor = [&](int32_t i, TRGB c) {
        header[16 + 3 * i] = c.r;
        header[17 + 3 * i] = c.g;
        header[18 + 3 * i] = c.b;
    };
    if (depth == 1) {
        putColor(0, twoColors[0]);
        putColor(1, twoColors[1]);
    } else if (depth == 4) {
        for (int32_t i = 0; i < 16; ++i) putColor(i, colors[size_t(i)]);
    }
    header[65] = uint8_t(depth == 24 ? 3 : 1);
    Put16(header + 66, uint32_t(bytesPerLine));
    // 1 for the palette layouts and 0 for 24 bits.
    Put16(header + 68, depth == 24 ? 0 : 1);
    IEStreamWriteChecked(stream, failed, header, HeaderSize);

    const int32_t planes = depth == 24 ? 3 : 1;
    std::vector<uint8_t> lines(size_t(bytesPerLine) * size_t(planes));
    std::vector<uint8_t> out;
    // Each row is written as soon as it is coded. A failed write stops the loop at the next row.
    for (int32_t y = 0; y < height && !failed; ++y) {
        Report(progress, y, height);
        if (Aborted(progress)) break;
        // The padding bytes must be zero, and the 4-bit case ORs nibbles into the buffer.
        std::fill(lines.begin(), lines.end(), 0);
        const uint8_t* row = image->GetScanline(y);
        const TRGB* pixels = reinterpret_cast<const TRGB*>(row);
        switch (depth) {
            case 1: std::memcpy(lines.data(), row, size_t(lineLength)); break;
            case 4:
                for (int32_t x = 0; x < width; ++x)
                    lines[size_t(x / 2)] |= uint8_t((quantizer->RGBToIndex(pixels[x]) & 15) << ((x & 1) ? 0 : 4));
                break;
            case 8:
                for (int32_t x = 0; x < width; ++x) lines[size_t(x)] = uint8_t(quantizer->RGBToIndex(pixels[x]));
                break;
            default:
                for (int32_t x = 0; x < width; ++x) {
                    lines[size_t(x)] = pixels[x].r;
                    lines[size_t(bytesPerLine + x)] = pixels[x].g;
                    lines[size_t(2 * bytesPerLine + x)] = pixels[x].b;
                }
        }
        out.clear();
        for (int32_t p = 0; p < planes; ++p) {
            const uint8_t* line = lines.data() + size_t(p) * size_t(bytesPerLine);
            // The coder gets the unpadded length and adds the padding byte itself. Raw lines are
            // written at their full padded length.
            if (runLength)
                EncodeLine(line, lineLength, out);
            else
                out.insert(out.end(), line, line + bytesPerLine);
        }
        IEStreamWriteChecked(stream, failed, out.data(), int64_t(out.size()));
    }
    // The 256-colour table follows the last row, after a 0x0C byte. The reader finds it as the
    // last 768 bytes of the image.
    if (depth == 8 && !failed) {
        uint8_t table[1 + PaletteSize] = {0x0C};
        for (int32_t i = 0; i < 256; ++i) {
            table[1 + 3 * i] = colors[size_t(i)].r;
            table[2 + 3 * i] = colors[size_t(i)].g;
            table[3 + 3 * i] = colors[size_t(i)].b;
        }
        IEStreamWriteChecked(stream, failed, table, sizeof(table));
    }
}

// ---------------------------------------------------------------------------------------------
// DCX

namespace {

// The page offsets of the container at start (up to 1024, ended by 0).
std::vector<uint32_t> PageOffsets(TStream& stream, int64_t start) {
    std::vector<uint32_t> offsets;
    // The offset table starts right after the 4-byte magic.
    stream.SetPosition(start + 4);
    uint8_t entry[4];
    // The table ends at a 0 entry, at a short read or after 1024 entries, whichever comes first.
    while (offsets.size() < size_t(MaxPages) && stream.Read(entry, 4) == 4 && U32(entry) != 0)
        offsets.push_back(U32(entry));
    return offsets;
}

// A page runs to the next larger offset of the table, or to the end of the stream.
int64_t PageLength(const std::vector<uint32_t>& offsets, size_t page, int64_t containerSize) {
    // The offsets need not be in order. With offsets 100, 5000 and 2000 in an 8000-byte container,
    // page 0 runs to 2000 (1900 bytes) and page 1 to the end (3000 bytes).
    int64_t end = containerSize;
    for (uint32_t offset : offsets)
        if (offset > offsets[page]) end = std::min<int64_t>(end, offset);
    return end - offsets[page];
}

}  // namespace

bool IsDCXStream(TStream& stream) { return iesignature::IsDCX(stream); }

void ReadDCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, int32_t& pageCount) {
    // A failed read leaves pageCount at 0.
    pageCount = 0;
    const int64_t start = stream.Position();
    if (!IsDCXStream(stream)) {
        Abort(progress);
        return;
    }
    const std::vector<uint32_t> offsets = PageOffsets(stream, start);
    pageCount = int32_t(offsets.size());
    if (offsets.empty()) {
        Abort(progress);
        return;
    }
    // An index of 7 with 3 pages reads page 2; a negative index reads page 0.
    const int32_t page = std::clamp(params.DCXImageIndex, 0, pageCount - 1);
    params.SetImageIndex(page);
    params.SetImageCount(pageCount);
    stream.SetPosition(start + offsets[size_t(page)]);
    // The page length comes from the table; ReadPCXStream also clamps it to what the stream holds.
    ReadPCXStream(stream, bitmap, params, headerOnly, progress,
                  PageLength(offsets, size_t(page), stream.Size() - start));
}

void WriteDCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    bool localFailed = false;
    bool& failed = progress.Aborting ? *progress.Aborting : localFailed;
    std::vector<uint32_t> offsets;
    const int64_t oldSize = stream.Size();
    if (oldSize > 0) {
        // The existing container is always read from position 0, whatever the stream's position
        // was.
        stream.SetPosition(0);
        if (!IsDCXStream(stream)) {
            failed = true;
            return;
        }
        offsets = PageOffsets(stream, 0);
    }
    const int32_t count = int32_t(offsets.size());
    // A page can go before any old page or after the last; any other index has no place.
    if (params.DCXImageIndex < 0 || params.DCXImageIndex > count || count + 1 >= MaxPages) {
        failed = true;
        return;
    }

    TMemoryStream container;
    // The magic, count + 1 page offsets and a terminating 0 entry. This placeholder reserves the
    // table's room so that the pages can be written after it; the real offsets are filled in
    // later.
    std::vector<uint8_t> table(size_t(4) * size_t(count + 2) + 4, 0);
    Put32(table.data(), DCXMagic);
    container.WriteBuffer(table.data(), int64_t(table.size()));
    std::vector<uint32_t> newOffsets;
    // The new page goes before old page p when p is the index. An index equal to count places it
    // after the last old page, on the loop's final pass.
    for (int32_t p = 0; p <= count && !failed; ++p) {
        if (p == params.DCXImageIndex) {
            // Offsets are positions in the container, which starts at 0.
            newOffsets.push_back(uint32_t(container.Position()));
            WritePCXStream(container, bitmap, params, progress);
        }
        if (p < count) {
            newOffsets.push_back(uint32_t(container.Position()));
            const int64_t length = PageLength(offsets, size_t(p), oldSize);
            // Clamped at zero so that a negative length cannot size the buffer.
            std::vector<uint8_t> pageBytes(static_cast<size_t>(std::max<int64_t>(0, length)));
            // Old offsets are absolute, because the old container starts at position 0.
            stream.SetPosition(offsets[size_t(p)]);
            if (stream.Read(pageBytes.data(), int64_t(pageBytes.size())) != int64_t(pageBytes.size())) failed = true;
            container.WriteBuffer(pageBytes.data(), int64_t(pageBytes.size()));
        }
    }
    // Nothing has been written to the stream yet, so returning here leaves it unchanged.
    if (failed) return;
    for (size_t i = 0; i < newOffsets.size(); ++i) Put32(table.data() + 4 + 4 * i, newOffsets[i]);
    container.SetPosition(0);
    // The final offsets overwrite the placeholder table. The terminating 0 entry stays as it was
    // set.
    container.WriteBuffer(table.data(), int64_t(table.size()));
    // The stream is emptied and rewritten in full from the built container.
    stream.SetSize(0);
    stream.SetPosition(0);
    IEStreamWriteChecked(stream, failed, container.Memory(), container.Size());
}
