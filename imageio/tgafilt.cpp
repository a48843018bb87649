// Targa reading and writing. The file is untrusted: the colour map is kept to its 256 entries,
// the image must fit the bytes the stream holds before it is allocated, and data that ends early
// is reported through the abort flag.
#include "imageio/iecodecbytes.h"
#include "imageio/tgafilt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imagecore/ieviewservices.h"
#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocColors.h"
#include "imageio/vuridarioFormats.h"
#include "rtl/SysUtils.h"

namespace {

using iecodec::U16;
using iecodec::U32;
using iecodec::Put16;
using iecodec::Put32;
using iecodec::Abort;
using iecodec::Aborted;

// A fixed header of 18 bytes, a 26-byte footer at the end of the stream, and a 495-byte extension
// area.
constexpr int32_t HeaderSize = 18;
constexpr int32_t FooterSize = 26;
constexpr int32_t ExtensionSize = 495;
// sizeof includes the terminating zero, so 18 bytes are compared and written at footer offset 8,
// filling the footer to its end.
constexpr char Signature[] = "TRUEVISION-XFILE.";



// A zero-terminated text inside a fixed field.
std::string FieldText(const uint8_t* field, size_t size) {
    // Stops at the first zero, or at size when the field has none, so a field without a terminator
    // never reads past its bytes.
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
}

// A 15/16-bit word: blue bits 0-4, green 5-9, red 10-14, each times 8.
TRGB RGBOfWord(uint16_t word) {
    // For example, word 0x7FFF gives 248 in every channel, and 0x001F gives blue 248 with green
    // and red 0. Bit 15 is ignored.
    return TRGB{uint8_t((word & 31) << 3), uint8_t(((word >> 5) & 31) << 3), uint8_t(((word >> 10) & 31) << 3)};
}

// The input taken in blocks of up to 8192 bytes.
class TBlockReader {
public:
    // The reader keeps its own position in buffer_. The stream's position can therefore run up to
    // 8192 bytes ahead of the bytes actually consumed.
    explicit TBlockReader(TStream& stream) : stream_(stream) {}
    // False when the stream ends first.
    bool Read(uint8_t* out, size_t count) {
        while (count > 0) {
            // A refill only happens once the buffer is used up. A stream that returns 0 or an
            // error ends the read with false, and bytes already copied to out stay there.
            if (index_ == fill_ && !Refill()) return false;
            const size_t piece = std::min(count, fill_ - index_);
            std::memcpy(out, buffer_.data() + index_, piece);
            index_ += piece;
            out += piece;
            count -= piece;
        }
        return true;
    }
    // Discards count bytes through a small scratch buffer with the same end-of-stream rule as
    // Read.
    bool Skip(size_t count) {
        uint8_t scratch[256];
        while (count > 0) {
            const size_t piece = std::min(count, sizeof(scratch));
            if (!Read(scratch, piece)) return false;
            count -= piece;
        }
        return true;
    }

private:
    bool Refill() {
        const int64_t got = stream_.Read(buffer_.data(), int64_t(buffer_.size()));
        // A negative or zero result counts as the end of the data.
        fill_ = got > 0 ? size_t(got) : 0;
        index_ = 0;
        return fill_ > 0;
    }
    TStream& stream_;
    std::array<uint8_t, 8192> buffer_{};
    size_t fill_ = 0, index_ = 0;
};

// Version 2 fields from the extension area: author, stamp, job, key colour, aspect, gamma.
void ReadExtensionArea(const uint8_t* area, TIOParamsVals& params) {
    // Offsets are from the start of the area. The author and job fields are 41 bytes, and the
    // stamp is six 16-bit words: month, day, year, hour, minute, second.
    params.TGAAuthor = FieldText(area + 2, 41);
    const int month = U16(area + 367), day = U16(area + 369), year = U16(area + 371);
    const int hour = U16(area + 373), minute = U16(area + 375), second = U16(area + 377);
    // Only plausible values reach EncodeDate. Day 31 can still be invalid for the month, which is
    // what the catch absorbs.
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1 && year <= 2499 && hour < 24 &&
        minute < 60 && second < 60) {
        try {
            params.TGADate = EncodeDate(year, month, day) + (hour * 3600 + minute * 60 + second) / 86400.0;
        } catch (...) {
            // Not a calendar date: today stays.
        }
    }
    params.TGAJobName = FieldText(area + 379, 41);
    // The key colour is stored as b, g, r at 471..473, the reverse of the order the writer fills.
    params.TGABackground = TRGB{area[473], area[472], area[471]};
    // Aspect and gamma are numerator/denominator pairs. A zero in either leaves the default set by
    // ReadTGAStream.
    if (U16(area + 474) != 0 && U16(area + 476) != 0) params.TGAAspectRatio = double(U16(area + 474)) / U16(area + 476);
    if (U16(area + 478) != 0 && U16(area + 480) != 0) params.TGAGamma = double(U16(area + 478)) / U16(area + 480);
}

// Decodes the rows of one image: the pixel encodings and the run-length packets, whose carry
// may cross row ends.
struct TRowDecoder {
    TBlockReader& input;
    int32_t depth;
    int32_t width;
    bool compressed;
    const std::array<TRGB, 256>& palette;
    const std::array<uint8_t, 256>& paletteAlpha;
    bool paletteHasAlpha;

    // owed and runPacket survive between Row calls. A packet that ends past the row end finishes
    // in the next row, so one decoder must serve all rows in order.
    int32_t owed = 0;          // pixels still owed by the last packet
    bool runPacket = false;
    uint8_t value[4] = {};     // the run's value

    // Depths 1, 4 and 8 read one byte per value. Depths 16, 24 and 32 read 2, 3 and 4 bytes.
    int32_t ValueSize() const { return depth <= 8 ? 1 : depth / 8; }

    // Stores one value at position x of the row (3-byte pixels) and alpha row.
    void Store(const uint8_t* v, int32_t x, uint8_t* row, uint8_t* alphaRow) const {
        // A 1-bit value is a whole packed byte of eight pixels and goes to the row unchanged.
        if (depth == 1) {
            row[x] = v[0];
            return;
        }
        TRGB& out = reinterpret_cast<TRGB*>(row)[x];
        switch (depth) {
            case 8:
                // The palette index is one byte, so it always falls inside the 256 entries.
                out = palette[v[0]];
                if (alphaRow && paletteHasAlpha) alphaRow[x] = paletteAlpha[v[0]];
                break;
            case 16: out = RGBOfWord(U16(v)); break;
            case 24: out = TRGB{v[0], v[1], v[2]}; break;
            case 32:
                out = TRGB{v[0], v[1], v[2]};
                if (alphaRow) alphaRow[x] = v[3];
                break;
            default: break;
        }
    }

    // False when the data ends before the row is complete.
    bool Row(uint8_t* row, uint8_t* alphaRow) {
        // 4-bit data is only read raw, because ReadTGAStream rejects compressed 4-bit files before
        // decoding.
        if (depth == 4) {
            // Two pixels a byte, high nibble first.
            std::vector<uint8_t> packed(size_t(width + 1) / 2);
            if (!input.Read(packed.data(), packed.size())) return false;
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t index = (x & 1) ? packed[size_t(x / 2)] & 15 : packed[size_t(x / 2)] >> 4;
                reinterpret_cast<TRGB*>(row)[x] = palette[index];
            }
            return true;
        }
        // Values in a row: pixels, or the packed bytes of a 1-bit row.
        const int32_t count = depth == 1 ? (width + 7) / 8 : width;
        const int32_t size = ValueSize();
        uint8_t v[4];
        for (int32_t x = 0; x < count;) {
            if (!compressed) {
                if (!input.Read(v, size_t(size))) return false;
                Store(v, x++, row, alphaRow);
                continue;
            }
            if (owed == 0) {
                uint8_t header = 0;
                if (!input.Read(&header, 1)) return false;
                // The low 7 bits hold the count minus one and the top bit marks a run. For
                // example, header 0x85 is a run of 6 copies of the value that follows.
                owed = (header & 127) + 1;
                runPacket = (header & 128) != 0;
                if (runPacket && !input.Read(value, size_t(size))) return false;
            }
            // The loop stops at the row end with owed possibly left over. A raw packet reads each
            // of its values only when that value is stored.
            for (; owed > 0 && x < count; --owed, ++x) {
                if (runPacket) {
                    Store(value, x, row, alphaRow);
                } else {
                    if (!input.Read(v, size_t(size))) return false;
                    Store(v, x, row, alphaRow);
                }
            }
        }
        return true;
    }
};

}  // namespace

bool IsTGAStream(TStream& stream) { return iesignature::IsTGA(stream); }

void ReadTGAStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly, std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha) {
    // Offsets in the file, including the extension offset in the footer, are relative to this
    // position, so a TGA embedded in a larger stream still works.
    const int64_t start = stream.Position();
    const int64_t streamSize = stream.Size();

    // Footer and extension area of version 2 files. A stream too short for a footer has none.
    params.TGAAuthor.clear();
    // Every version 2 field is reset first, so a file without an extension area never reports
    // values from an earlier file.
    params.TGADate = Date();
    params.TGAJobName.clear();
    params.TGABackground = TRGB{};
    params.TGAAspectRatio = 1.0;
    params.TGAGamma = 2.2;
    if (streamSize - start >= HeaderSize + FooterSize) {
        uint8_t footer[FooterSize];
        stream.SetPosition(streamSize - FooterSize);
        if (stream.Read(footer, FooterSize) == FooterSize &&
            std::memcmp(footer + 8, Signature, sizeof(Signature)) == 0) {
            const uint32_t offset = U32(footer);
            // The whole extension area must lie inside the stream; otherwise it is ignored and the
            // defaults stay.
            if (offset != 0 && int64_t(offset) + ExtensionSize <= streamSize - start) {
                uint8_t area[ExtensionSize];
                stream.SetPosition(start + offset);
                if (stream.Read(area, ExtensionSize) == ExtensionSize) ReadExtensionArea(area, params);
            }
        }
    }

    // Header: ID length, map type, image type, map first, map length, entry size, x, y, width,
    // height, depth, descriptor.
    stream.SetPosition(start);
    TBlockReader input(stream);
    uint8_t header[HeaderSize];
    if (!input.Read(header, HeaderSize)) {
        Abort(progress);
        return;
    }
    const uint8_t idLength = header[0], mapType = header[1], imageType = header[2];
    const int32_t mapFirst = U16(header + 3), mapLength = U16(header + 5), entryBits = header[7];
    // A depth of 15 is the 16-bit word without its attribute bit, which the reader ignores anyway.
    const int32_t width = U16(header + 12), height = U16(header + 14), depth = header[16] == 15 ? 16 : header[16];
    const uint8_t descriptor = header[17];
    params.TGAXPos = U16(header + 8);
    params.TGAYPos = U16(header + 10);
    // Types 1, 2 and 3 are mapped, true-colour and gray. Types 9, 10 and 11 are the same with
    // run-length packets.
    const bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 ||
                        imageType == 11;
    const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
    if (!typeOk || !depthOk) {
        Abort(progress);
        return;
    }
    // idLength is at most 255. The ID is read before the colour map because it comes first in the
    // file.
    std::string id(idLength, '\0');
    if (!input.Read(reinterpret_cast<uint8_t*>(id.data()), idLength)) {
        Abort(progress);
        return;
    }
    params.TGAImageID = FieldText(reinterpret_cast<const uint8_t*>(id.data()), id.size());

    // Palette: a 3-3-2 colour cube unless the file gives one.
    std::array<TRGB, 256> palette{};
    std::array<uint8_t, 256> paletteAlpha;
    paletteAlpha.fill(255);
    bool paletteHasAlpha = false;
    // As TRGB{b, g, r}, blue takes the low 2 bits, green the next 3 and red the top 3. For
    // example, i = 1 gives blue 124, green 28, red 28, and i = 255 gives 252 in all three.
    for (int32_t i = 0; i < 256; ++i)
        palette[size_t(i)] = TRGB{uint8_t((i & 3) * 64 + 60), uint8_t(((i >> 2) & 7) * 32 + 28),
                                  uint8_t((i >> 5) * 32 + 28)};
    if (mapType == 1) {
        // Entries past index 255 are read and dropped; entry sizes other than 15, 16, 24 and 32
        // bits are skipped by their byte size.
        const int32_t entryBytes = (entryBits + 7) / 8;
        uint8_t entry[4] = {};
        for (int32_t i = 0; i < mapLength; ++i) {
            const int32_t index = mapFirst + i;
            const bool known = entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32;
            // Unknown entries are still skipped by their byte size, so the image data starts at
            // the right offset.
            if (!known || index > 255) {
                if (!input.Skip(size_t(entryBytes))) {
                    Abort(progress);
                    return;
                }
                continue;
            }
            if (!input.Read(entry, size_t(entryBytes))) {
                Abort(progress);
                return;
            }
            // 15- and 16-bit entries share the 5-5-5 layout, and 24- and 32-bit entries are stored
            // b, g, r.
            palette[size_t(index)] = entryBits <= 16 ? RGBOfWord(U16(entry)) : TRGB{entry[0], entry[1], entry[2]};
            if (entryBits == 32) {
                paletteAlpha[size_t(index)] = entry[3];
                paletteHasAlpha = true;
            }
        }
        // The list starts at index 0, not at mapFirst, and keeps at most 256 entries.
        params.ColorMap.assign(palette.begin(), palette.begin() + std::min(mapLength, 256));
        params.TGAGrayLevel = false;
    } else if (depth == 8) {
        // With no map, 8-bit data is gray: index i becomes level i.
        for (int32_t i = 0; i < 256; ++i) palette[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
        params.TGAGrayLevel = true;
    } else if (depth == 1) {
        palette[0] = TRGB{0, 0, 0};
        palette[1] = TRGB{255, 255, 255};
    }

    params.TGACompressed = imageType >= 9;
    params.Width = width;
    params.Height = height;
    params.SetDpiX(IEDefaultDpiX);
    params.SetDpiY(IEDefaultDpiY);
    switch (depth) {
        case 1: params.BitsPerSample = 1; params.SamplesPerPixel = 1; break;
        case 4: params.BitsPerSample = 4; params.SamplesPerPixel = 1; break;
        case 8: params.BitsPerSample = 8; params.SamplesPerPixel = 1; break;
        case 16: params.BitsPerSample = 5; params.SamplesPerPixel = 3; break;
        case 24: params.BitsPerSample = 8; params.SamplesPerPixel = 3; break;
        default: params.BitsPerSample = 8; params.SamplesPerPixel = 4; break;
    }
    // A header-only read stops here with every parameter set and nothing allocated.
    if (headerOnly) return;

    // The image must fit the bytes left: raw rows exactly, packets at most 128 values each.
    const int64_t remaining = std::max<int64_t>(0, streamSize - stream.Position());
    const int64_t valueBytes = depth <= 8 ? 1 : depth / 8;
    const int64_t rowValues = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width;
    // This is the fewest bytes the data can take. For example, compressed 24-bit 1000×1000 needs
    // 7813 packets of 4 bytes, or 31252 bytes, while raw needs 3000000.
    const int64_t needed = params.TGACompressed ? (rowValues * height + 127) / 128 * (1 + valueBytes)
                                                : rowValues * height * valueBytes;
    if (width == 0 || height == 0 || needed > remaining + 8192 || (params.TGACompressed && depth == 4)) {
        Abort(progress);
        return;
    }
    const TIEPixelFormat format = depth == 1 ? ie1g : ie24RGB;
    if (!bitmap.Allocate(width, height, format)) {
        Abort(progress);
        return;
    }
    // Rows left undecoded when the data ends early stay black.
    bitmap.Fill(0);

    // Alpha comes from 32-bit pixels or from a 32-bit colour map, unless the caller asks to ignore
    // it.
    const bool withAlpha = !ignoreAlpha && (depth == 32 || (mapType == 1 && entryBits == 32));
    std::vector<uint8_t> alphaRow;
    if (withAlpha) {
        if (!alphaMask) alphaMask = std::make_unique<TIEMask>();
        alphaMask->AllocateBits(width, height, 8);
        // The mask starts fully opaque, so pixels without alpha data keep 255.
        alphaMask->Fill(255);
        alphaMask->SetFull(false);
        if (!alphaMask->Bits()) {
            alphaMask.reset();
            Abort(progress);
            return;
        }
        alphaRow.assign(size_t(width), 255);
    }

    // Descriptor bit 0x20 means the first row is the top; bit 0x10 means pixels run right to left.
    const bool topDown = (descriptor & 0x20) != 0, mirrored = (descriptor & 0x10) != 0;
    TRowDecoder decoder{input, depth, width, params.TGACompressed, palette, paletteAlpha, paletteHasAlpha};
    const int64_t rowBytes = depth == 1 ? (width + 7) / 8 : int64_t(width) * 3;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    progress.Factor = 100.0 / height;
    for (int32_t counter = 0; counter < height && !Aborted(progress); ++counter) {
        if (!decoder.Row(row.data(), withAlpha ? alphaRow.data() : nullptr)) {
            Abort(progress);
            break;
        }
        // Mirroring is not applied to 1-bit rows, because they hold packed bytes rather than
        // pixels.
        if (mirrored && depth != 1) {
            std::reverse(reinterpret_cast<TRGB*>(row.data()), reinterpret_cast<TRGB*>(row.data()) + width);
            if (withAlpha) std::reverse(alphaRow.begin(), alphaRow.end());
        }
        // By default rows are stored bottom-up: counter 0 goes to y = height − 1.
        const int32_t y = topDown ? counter : height - 1 - counter;
        std::memcpy(bitmap.GetScanline(y), row.data(), row.size());
        if (withAlpha) std::memcpy(alphaMask->GetScanline(y), alphaRow.data(), alphaRow.size());
        if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(std::trunc((counter + 1) * progress.Factor)));
    }
    if (alphaMask && withAlpha) {
        alphaMask->RecalcBoundingBox();
        // A mask left empty after its bounding box is recalculated is dropped, so the caller gets
        // none.
        if (alphaMask->IsEmpty()) alphaMask.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// One row of values (valueSize bytes each) as run-length packets; returns the bytes produced.
size_t EncodeRow(const uint8_t* values, int32_t count, int32_t valueSize, uint8_t* out) {
    auto same = [&](int32_t a, int32_t b) {
        return std::memcmp(values + size_t(a) * size_t(valueSize), values + size_t(b) * size_t(valueSize),
                           size_t(valueSize)) == 0;
    };
    size_t n = 0;
    int32_t p = 0;
    while (p < count) {
        int32_t run = 1;
        while (p + run < count && run < 128 && same(p, p + run)) ++run;
        if (run >= 2) {
            // For example, 5 equal values give header 0x84 followed by a single copy of the value.
            out[n++] = uint8_t(128 | (run - 1));
            std::memcpy(out + n, values + size_t(p) * size_t(valueSize), size_t(valueSize));
            n += size_t(valueSize);
            p += run;
            continue;
        }
        // A raw packet stops before two equal neighbours or at 127 pixels (128 at the row end).
        int32_t raw = 1;
        while (p + raw < count - 1 && raw < 127 && !same(p + raw, p + raw + 1)) ++raw;
        // A single value left at the row end joins the raw packet. For example, A B C gives one
        // raw packet with header 2.
        if (p + raw == count - 1) ++raw;
        out[n++] = uint8_t(raw - 1);
        std::memcpy(out + n, values + size_t(p) * size_t(valueSize), size_t(raw) * size_t(valueSize));
        n += size_t(raw) * size_t(valueSize);
        p += raw;
    }
    return n;
}

}  // namespace

void WriteTGAStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    TIEMask* alphaMask) {
    bool localFailed = false;
    // Failure goes to the caller's abort flag when there is one, otherwise to a local flag that
    // nobody reads.
    bool& failed = progress.Aborting ? *progress.Aborting : localFailed;
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // The header stores width and height in 16 bits.
    if ((format != ie24RGB && format != ie1g) || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        failed = true;
        return;
    }

    // Output depth and the image its pixels come from.
    int32_t depth = 24;
    std::unique_ptr<TIEBitmap> converted;
    TIEBitmap* image = &bitmap;
    std::unique_ptr<TIEQuantizer> quantizer;
    bool gray = false;
    if (params.SamplesPerPixel == 1 && params.BitsPerSample == 1) {
        depth = 1;
        // 1-bit output is always written raw.
        params.TGACompressed = false;
        if (format != ie1g) {
            TRGB color1, color2;
            // An image of two colours is turned into 1-bit directly. Otherwise a copy is
            // converted.
            converted = MakeBilevelIfTwoColors(bitmap, color1, color2);
            if (!converted) {
                converted = std::make_unique<TIEBitmap>();
                converted->AssignImage(bitmap);
                converted->ConvertPixelFormat(ie1g);
            }
            image = converted.get();
        }
    } else if (params.SamplesPerPixel == 1 && (params.BitsPerSample == 4 || params.BitsPerSample == 8)) {
        depth = params.BitsPerSample;
        if (depth == 4) params.TGACompressed = false;
        // Gray output is only made for 8-bit with TGAGrayLevel. The other 4- and 8-bit cases are
        // quantized into a 16- or 256-entry map that the quantizer fills through the span.
        gray = depth == 8 && params.TGAGrayLevel;
        if (format == ie1g) {
            converted = std::make_unique<TIEBitmap>();
            converted->AssignImage(bitmap);
            converted->ConvertPixelFormat(ie24RGB);
            image = converted.get();
        }
        if (!gray) {
            params.ColorMap.assign(size_t(1) << depth, TRGB{});
            quantizer = std::make_unique<TIEQuantizer>(*image, 1 << depth, std::span<TRGB>(params.ColorMap));
        }
    } else {
        if (format == ie1g) {
            converted = std::make_unique<TIEBitmap>();
            converted->AssignImage(bitmap);
            converted->ConvertPixelFormat(ie24RGB);
            image = converted.get();
        }
        // The mask is used only when it has bits and covers the whole image.
        alphaMask = alphaMask && alphaMask->Bits() && alphaMask->Width() >= width && alphaMask->Height() >= height
                        ? alphaMask
                        : nullptr;
        if (alphaMask) alphaMask->SyncFull();
        // A mask that is not full switches to 32-bit, and 32-bit output is written raw.
        if (alphaMask && !alphaMask->Full()) {
            depth = 32;
            params.TGACompressed = false;
        }
    }
    // Run-length packets are only written for 8- and 24-bit data.
    const bool compressed = params.TGACompressed && (depth == 8 || depth == 24);
    const bool mapped = depth == 4 || (depth == 8 && !gray);

    const int64_t start = stream.Position();
    const std::string id = params.TGAImageID.substr(0, 254);
    uint8_t header[HeaderSize] = {};
    // The ID is written with its terminating zero. The 254-character cap keeps the length at most
    // 255.
    header[0] = uint8_t(id.size() + 1);
    header[1] = mapped ? 1 : 0;
    // The type is 1 mapped, 3 gray or 2 true-colour, plus 8 when compressed. For example,
    // compressed 24-bit gives 10.
    header[2] = uint8_t((mapped ? 1 : depth <= 8 ? 3 : 2) + (compressed ? 8 : 0));
    if (mapped) {
        // The map holds 16 or 256 entries of 24 bits, written as b, g, r.
        Put16(header + 5, 1u << depth);
        header[7] = 24;
    }
    Put16(header + 8, uint32_t(params.TGAXPos));
    Put16(header + 10, uint32_t(params.TGAYPos));
    Put16(header + 12, uint32_t(width));
    Put16(header + 14, uint32_t(height));
    header[16] = uint8_t(depth);
    // 0x20 marks top-down rows. 32-bit output also declares 8 alpha bits.
    header[17] = uint8_t(32 | (depth == 32 ? 8 : 0));
    IEStreamWriteChecked(stream, failed, header, HeaderSize);
    IEStreamWriteChecked(stream, failed, id.c_str(), int64_t(id.size() + 1));
    if (mapped) {
        std::vector<uint8_t> map;
        for (const TRGB& c : params.ColorMap) map.insert(map.end(), {c.b, c.g, c.r});
        IEStreamWriteChecked(stream, failed, map.data(), int64_t(map.size()));
    }

    // Rows from the top down.
    const int32_t valueSize = depth <= 8 ? 1 : depth / 8;
    const size_t rowBytes = depth == 1 ? size_t(width + 7) / 8 : depth == 4 ? size_t(width + 1) / 2
                                                                           : size_t(width) * size_t(valueSize);
    std::vector<uint8_t> values(rowBytes);
    // Each value takes at most a header byte plus 3 bytes, so 9 bytes a pixel always covers a
    // compressed row.
    std::vector<uint8_t> packets(size_t(width) * 9);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = image->GetScanline(y);
        const TRGB* pixels = reinterpret_cast<const TRGB*>(row);
        switch (depth) {
            case 1: std::memcpy(values.data(), row, rowBytes); break;
            case 4:
                std::fill(values.begin(), values.end(), 0);
                for (int32_t x = 0; x < width; ++x)
                    values[size_t(x / 2)] |= uint8_t((quantizer->RGBToIndex(pixels[x]) & 15) << ((x & 1) ? 0 : 4));
                break;
            case 8:
                for (int32_t x = 0; x < width; ++x) {
                    const TRGB& c = pixels[x];
                    // The pixel is packed as 0xRRGGBB for the gray conversion.
                    values[size_t(x)] = gray ? uint8_t(IERGBToGray(c.r << 16 | c.g << 8 | c.b))
                                             : uint8_t(quantizer->RGBToIndex(c));
                }
                break;
            case 24: std::memcpy(values.data(), row, rowBytes); break;
            default: {
                const uint8_t* alpha = alphaMask->GetScanline(y);
                for (int32_t x = 0; x < width; ++x) {
                    // Three colour bytes come straight from the pixel, followed by its alpha.
                    std::memcpy(&values[size_t(x) * 4], &pixels[x], 3);
                    values[size_t(x) * 4 + 3] = alpha[x];
                }
            }
        }
        if (compressed) {
            const size_t length = EncodeRow(values.data(), width, valueSize, packets.data());
            IEStreamWriteChecked(stream, failed, packets.data(), int64_t(length));
        } else {
            IEStreamWriteChecked(stream, failed, values.data(), int64_t(values.size()));
        }
        if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(std::trunc((y + 1) * 100.0 / height)));
    }

    // Extension area, then the footer that points at it.
    const int64_t extensionStart = stream.Position();
    uint8_t area[ExtensionSize] = {};
    Put16(area, ExtensionSize);
    // At most 40 characters are copied, so the 41-byte field always keeps a terminating zero.
    std::memcpy(area + 2, params.TGAAuthor.c_str(), std::min<size_t>(params.TGAAuthor.size(), 40));
    int year = 0, month = 0, day = 0;
    DecodeDate(params.TGADate, year, month, day);
    const double dayFraction = params.TGADate - std::floor(params.TGADate);
    // The fraction of the day becomes seconds. For example, 0.5 gives 43200, stored as 12:00:00.
    const int seconds = std::clamp(int(std::lround(dayFraction * 86400)), 0, 86399);
    const int stamp[6] = {month, day, year, seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (int i = 0; i < 6; ++i) Put16(area + 367 + 2 * i, uint32_t(stamp[i]));
    std::memcpy(area + 379, params.TGAJobName.c_str(), std::min<size_t>(params.TGAJobName.size(), 40));
    area[471] = params.TGABackground.r;
    area[472] = params.TGABackground.g;
    area[473] = params.TGABackground.b;
    // Aspect and gamma are stored over 10000. For example, gamma 2.2 becomes 22000/10000.
    Put16(area + 474, uint32_t(std::trunc(params.TGAAspectRatio * 10000)));
    Put16(area + 476, 10000);
    Put16(area + 478, uint32_t(std::trunc(params.TGAGamma * 10000)));
    Put16(area + 480, 10000);
    IEStreamWriteChecked(stream, failed, area, ExtensionSize);
    uint8_t footer[FooterSize] = {};
    // The first word points at the extension area; the next word stays 0.
    Put32(footer, uint32_t(extensionStart - start));
    std::memcpy(footer + 8, Signature, sizeof(Signature));
    IEStreamWriteChecked(stream, failed, footer, FooterSize);
}
