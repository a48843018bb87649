// Single-frame GIF reading and writing.
#include "imageio/giffilter.h"
#include "imageio/iecodecbytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "imageio/giflzw.h"
#include "imageio/vuridarioFormats.h"
#include "imagecore/ieviewservices.h"
#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocColors.h"

namespace {

using iecodec::Abort;
using iecodec::Aborted;

using TColorTable = std::array<TRGB, 256>;

// Image data may expand at most this much per byte (a 12-bit code stands for up to 4096 indexes);
// a frame claiming more pixels than that than its stream could hold is refused before allocation.
constexpr int64_t MaxPixelsPerByte = 2800;
constexpr int64_t AlwaysAllocatable = int64_t{1} << 20;

void Report(TProgressRec& progress, int32_t percent) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// One byte; -1 at the end of the stream.
int32_t ReadByte(TStream& stream) {
    uint8_t byte = 0;
    return stream.Read(&byte, 1) == 1 ? byte : -1;
}

// Skips sub-blocks by their lengths up to a zero length or the end of the stream. The bytes are
// read rather than sought past, so that a buffered stream keeps its buffer.
void SkipSubBlocks(TStream& stream) {
    uint8_t skipped[255];
    for (;;) {
        const int32_t length = ReadByte(stream);
        if (length <= 0) return;
        if (stream.Read(skipped, length) != length) return;
    }
}

// Reads 2^(n+1) RGB triples into table (blue-green-red); entries past them stay black. False
// when the stream ends first.
bool ReadTable(TStream& stream, int32_t bits, TColorTable& table) {
    table.fill(TRGB{});
    const int32_t count = 1 << bits;
    uint8_t raw[256 * 3];
    if (stream.Read(raw, count * 3) != count * 3) return false;
    for (int32_t i = 0; i < count; ++i) table[i] = IEMakeRGB(raw[i * 3], raw[i * 3 + 1], raw[i * 3 + 2]);
    return true;
}

uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The format a frame is built in: packed bits for a black-and-white table, the indexes themselves
// when native formats are asked for, else 24-bit colour.
TIEPixelFormat FrameFormat(const TColorTable& table, int32_t bits, bool native) {
    const bool blackAndWhite = bits == 1 && table[0] == IEMakeRGB(0, 0, 0) && table[1] == IEMakeRGB(255, 255, 255);
    return blackAndWhite ? ie1g : (native ? ie8p : ie24RGB);
}

// Builds the bitmap (and mask) of a frame from its rows of indexes.
class TFrameBuilder {
public:
    TFrameBuilder(TIEBitmap& bitmap, std::unique_ptr<TIEMask>& mask, const TColorTable& table, int32_t bits,
                  bool native, bool noMask, bool transparent, int32_t transparentIndex)
        : bitmap_(bitmap), mask_(mask), table_(table), bits_(bits), native_(native), noMask_(noMask),
          transparent_(transparent), transparentIndex_(transparentIndex) {}

    // Allocates the frame's bitmap, and its mask unless noMask; false when they cannot be had.
    bool Start(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
        format_ = FrameFormat(table_, bits_, native_);
        if (!bitmap_.Allocate(width, height, format_)) return false;
        if (format_ == ie8p)
            for (int32_t i = 0; i < (1 << bits_); ++i) bitmap_.SetPaletteColor(i, table_[i]);
        if (noMask_) return true;
        if (!mask_) mask_ = std::make_unique<TIEMask>();
        mask_->AllocateBits(width, height, 8);
        mask_->Fill(255);
        return true;
    }

    // Row y's indexes into the bitmap and the mask.
    bool Row(int32_t y, const uint8_t* source) {
        uint8_t* row = bitmap_.GetScanline(y);
        if (row == nullptr) return false;
        if (format_ == ie1g) {
            std::memset(row, 0, (static_cast<size_t>(width_) + 7) / 8);
            for (int32_t x = 0; x < width_; ++x)
                if (source[x] & 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else if (format_ == ie8p) {
            std::memcpy(row, source, static_cast<size_t>(width_));
        } else {
            for (int32_t x = 0; x < width_; ++x) {
                const TRGB& color = table_[source[x]];
                row[x * 3] = color.b;
                row[x * 3 + 1] = color.g;
                row[x * 3 + 2] = color.r;
            }
        }
        if (noMask_ || !transparent_) return true;
        // A row may be stored twice (first as fill), so each pixel's mask is set either way.
        uint8_t* maskRow = mask_->GetScanline(y);
        if (maskRow != nullptr)
            for (int32_t x = 0; x < width_; ++x) maskRow[x] = source[x] == transparentIndex_ ? 0 : 255;
        return true;
    }

    // A mask that nothing made transparent goes.
    void Finish() {
        if (noMask_) return;
        bool anyTransparent = false;
        for (int32_t y = 0; transparent_ && !anyTransparent && y < height_; ++y) {
            const uint8_t* row = mask_->GetScanline(y);
            anyTransparent = row != nullptr && std::memchr(row, 0, static_cast<size_t>(width_)) != nullptr;
        }
        if (anyTransparent)
            mask_->SetFull(false);
        else
            mask_.reset();
    }

private:
    TIEBitmap& bitmap_;
    std::unique_ptr<TIEMask>& mask_;
    const TColorTable& table_;
    int32_t bits_;
    bool native_, noMask_, transparent_;
    int32_t transparentIndex_;
    int32_t width_ = 0, height_ = 0;
    TIEPixelFormat format_ = ie24RGB;
};

// Builds the bitmap (and mask) of a frame decoded whole.
bool BuildImage(TIEBitmap& bitmap, const std::vector<uint8_t>& indexes, int32_t width, int32_t height,
                const TColorTable& table, int32_t bits, bool native, bool noMask, bool transparent,
                int32_t transparentIndex, std::unique_ptr<TIEMask>& mask) {
    TFrameBuilder builder(bitmap, mask, table, bits, native, noMask, transparent, transparentIndex);
    if (!builder.Start(width, height)) return false;
    for (int32_t y = 0; y < height; ++y)
        if (!builder.Row(y, indexes.data() + static_cast<size_t>(y) * width)) return false;
    builder.Finish();
    return true;
}

// With frames, a read that has them counted goes straight to the wanted image and stops after it;
// any other read records them.
void ReadGIFFrom(TStream& stream, TIEBitmap& bitmap, int32_t& imageCount, bool noMask,
                 std::unique_ptr<TIEMask>& mask, bool headerOnly, TProgressRec& progress, TIOParamsVals& params,
                 TGIFFrameIndex* frames) {
    imageCount = 0;
    Report(progress, 0);
    if (Aborted(progress)) return;
    const int64_t origin = stream.Position();
    uint8_t header[13];
    const int64_t headerRead = stream.Read(header, 13);
    if (headerRead < 3 || std::memcmp(header, "GIF", 3) != 0) {
        Abort(progress);
        return;
    }
    if (headerRead < 13) {
        Abort(progress);
        return;
    }
    params.GIFVersion = std::string(reinterpret_cast<const char*>(header), 6) + '\0';
    params.GIFWinWidth = LE16(header + 6);
    params.GIFWinHeight = LE16(header + 8);
    params.GIFRatio = header[12];
    params.SetDpiX(IEDefaultDpiX);
    params.SetDpiY(IEDefaultDpiY);
    params.SamplesPerPixel = 1;
    TColorTable global{};
    const bool hasGlobal = (header[10] & 0x80) != 0;
    const int32_t globalBits = (header[10] & 7) + 1;
    if (hasGlobal) {
        if (!ReadTable(stream, globalBits, global)) {
            Abort(progress);
            return;
        }
        params.GIFBackground = global[header[11]];
    } else {
        // Without any table the indexes read as a gray ramp.
        for (int32_t i = 0; i < 256; ++i) {
            const auto level = static_cast<uint8_t>(i);
            global[i] = IEMakeRGB(level, level, level);
        }
    }
    if (stream.Position() >= stream.Size()) {
        Abort(progress);
        return;
    }

    const int32_t wanted = params.GIFImageIndex;
    uint8_t controlFlags = 0;
    int32_t delay = 0;
    int32_t transparentIndex = 0;
    bool found = false;
    std::vector<uint8_t> indexes;
    TColorTable active{};
    std::unique_ptr<TFrameBuilder> builder;   // the wanted frame's row-by-row build
    int32_t activeBits = hasGlobal ? globalBits : 8;
    int32_t width = 0, height = 0;
    bool interlaced = false;

    const bool resume = frames != nullptr && frames->ImageCount >= 0 && wanted >= 0 &&
                        wanted < int32_t(frames->ImageStarts.size());
    const bool recording = frames != nullptr && !resume;
    if (resume) {
        stream.SetPosition(origin + frames->ImageStarts[size_t(wanted)]);
        imageCount = wanted;
        if (params.GIFComments)
            for (const std::string& line : frames->Comments) params.GIFComments->Add(line);
    } else if (recording) {
        *frames = TGIFFrameIndex{};
        frames->ImageStarts.push_back(stream.Position() - origin);
    }

    while (!Aborted(progress)) {
        const int32_t introducer = ReadByte(stream);
        if (introducer < 0 || introducer == 0x3B) break;
        if (introducer == 0x21) {
            const int32_t label = ReadByte(stream);
            if (label == 0xF9 && imageCount == wanted) {
                uint8_t block[6];
                if (stream.Read(block, 6) != 6) break;
                controlFlags = block[1];
                delay = LE16(block + 2);
                transparentIndex = block[4];
                // A block that ends with its terminator where the usual 4-byte block has it is
                // taken as that block whatever its size byte says, as the GIF codec reads it;
                // otherwise continue from the block's declared end.
                if (block[5] != 0) {
                    stream.Seek(-6 + 1 + block[0], TSeekOrigin::soCurrent);
                    SkipSubBlocks(stream);
                }
            } else if (label == 0xFE) {
                for (;;) {
                    const int32_t length = ReadByte(stream);
                    if (length <= 0) break;
                    char text[256];
                    const auto got = static_cast<int32_t>(stream.Read(text, length));
                    const auto line = std::string(text, strnlen(text, static_cast<size_t>(got)));
                    if (!line.empty() && params.GIFComments && !resume) params.GIFComments->Add(line);
                    if (!line.empty() && recording) frames->Comments.push_back(line);
                    if (got < length) break;
                }
            } else if (label >= 0) {
                SkipSubBlocks(stream);
            }
            continue;
        }
        if (introducer != 0x2C) continue;

        uint8_t descriptor[9];
        if (stream.Read(descriptor, 9) != 9) break;
        const bool hasLocal = (descriptor[8] & 0x80) != 0;
        TColorTable local{};
        const int32_t localBits = (descriptor[8] & 7) + 1;
        if (hasLocal && !ReadTable(stream, localBits, local)) break;
        if (imageCount != wanted) {
            ReadByte(stream);   // the LZW code size
            SkipSubBlocks(stream);
            ++imageCount;
            if (recording) frames->ImageStarts.push_back(stream.Position() - origin);
            continue;
        }
        found = true;
        Report(progress, 30);
        if (Aborted(progress)) return;
        if (hasLocal) {
            active = local;
            activeBits = localBits;
        } else {
            active = global;
        }
        width = LE16(descriptor + 4);
        height = LE16(descriptor + 6);
        interlaced = (descriptor[8] & 0x40) != 0;
        params.GIFTranspColor = active[transparentIndex];
        params.GIFXPos = LE16(descriptor);
        params.GIFYPos = LE16(descriptor + 2);
        params.Width = width;
        params.Height = height;
        params.GIFDelayTime = delay;
        params.GIFFlagTranspColor = (controlFlags & 1) != 0;
        params.GIFInterlaced = interlaced;
        params.GIFAction = static_cast<uint8_t>((controlFlags >> 2) & 7);
        if (headerOnly) {
            ReadByte(stream);   // the LZW code size
            SkipSubBlocks(stream);
        } else {
            // Refuse an empty frame, and one far larger than the rest of the stream could encode,
            // before its buffer is allocated; frames of up to a million pixels always pass, so
            // that a file cut short inside a frame still gives what it holds of the frame.
            // The indexes and the bitmap built from them are pixel data, so a frame that either
            // would hold beyond the library's ceiling is refused too, before minutes of decoding
            // into gigabytes of indexes that no bitmap could then take.
            const int64_t pixels = int64_t{width} * height;
            const int64_t remaining = std::max<int64_t>(0, stream.Size() - stream.Position());
            const int64_t bitmapBytes =
                IERowLen(width, IEPixelFormatBits[size_t(FrameFormat(active, activeBits, params.NativePixelFormat))], 32) * height;
            if (pixels == 0 || pixels > std::max(AlwaysAllocatable, (remaining + 1) * MaxPixelsPerByte) ||
                pixels > IEMaxPixelDataSize || bitmapBytes > IEMaxPixelDataSize) {
                Abort(progress);
                return;
            }
            // Pixels the data does not reach show the transparent index, else index 0.
            const uint8_t fill = (controlFlags & 1) != 0 ? uint8_t(transparentIndex) : 0;
            TGIFLZWDecompressFunction decompress = params.GIFLZWDecompress ? params.GIFLZWDecompress
                                                                           : DefGIFLZWDecompress;
            if (decompress == nullptr) {
                Abort(progress);
                return;
            }
            const int64_t before = stream.Position();
            if (decompress == &IEGIFLZWDecompress) {
                // The library's own decoder hands the rows over one by one, straight into the
                // bitmap made first with every pixel at the fill index: no frame of indexes.
                builder = std::make_unique<TFrameBuilder>(bitmap, mask, active, activeBits,
                                                          params.NativePixelFormat, noMask, (controlFlags & 1) != 0,
                                                          transparentIndex);
                const std::vector<uint8_t> fillRow(static_cast<size_t>(width), fill);
                bool stored = builder->Start(width, height);
                for (int32_t y = 0; y < height && stored; ++y) stored = builder->Row(y, fillRow.data());
                if (stored)
                    IEGIFLZWDecompressRows(stream, height, width, interlaced, fill, [&](int32_t y, const uint8_t* row) {
                        stored = builder->Row(y, row) && stored;
                    });
                if (!stored) {
                    Abort(progress);
                    return;
                }
            } else {
                indexes.assign(static_cast<size_t>(pixels), fill);
                decompress(stream, height, width, interlaced, indexes.data());
            }
            if (stream.Position() == before) {
                // The decompressor stopped at a code it cannot expand and went back to the
                // code-size byte. With a valid code size and some data the frame keeps the pixels
                // decoded up to that code, as the GIF codec shows them; otherwise nothing was read.
                const int32_t codeSize = ReadByte(stream);
                const int32_t firstBlock = ReadByte(stream);
                if (codeSize < 2 || codeSize > 9 || firstBlock <= 0) {
                    Abort(progress);
                    return;
                }
                uint8_t skipped[255];
                if (stream.Read(skipped, firstBlock) == firstBlock) SkipSubBlocks(stream);
            }
            Report(progress, 70);
            if (Aborted(progress)) return;
        }
        params.ColorMap.assign(active.begin(), active.begin() + (1 << activeBits));
        params.BitsPerSample = activeBits;
        ++imageCount;
        if (recording) frames->ImageStarts.push_back(stream.Position() - origin);
        if (resume) {
            // The stream is left where reading the whole file leaves it.
            imageCount = frames->ImageCount;
            stream.SetPosition(origin + frames->End);
            break;
        }
    }
    if (recording) {
        frames->ImageStarts.resize(size_t(imageCount));
        frames->ImageCount = imageCount;
        frames->End = stream.Position() - origin;
    }

    if (!headerOnly && found && !Aborted(progress) && builder) {
        builder->Finish();
    } else if (!headerOnly && found && !Aborted(progress)) {
        const bool transparent = (controlFlags & 1) != 0;
        if (!BuildImage(bitmap, indexes, width, height, active, activeBits, params.NativePixelFormat, noMask,
                        transparent, transparentIndex, mask)) {
            Abort(progress);
            return;
        }
    } else if (!headerOnly && !found) {
        // The file holds no image of that index: nothing was read.
        Abort(progress);
    }
    params.SetImageCount(imageCount);
    if (!Aborted(progress)) Report(progress, 100);
}

}  // namespace

namespace {

// The reader takes a byte or a few at a time, so a stream that is not in memory is read through a
// buffer; afterwards the stream stands where the reading ended.
void ReadGIFBuffered(TStream& stream, TIEBitmap& bitmap, int32_t& imageCount, bool noMask,
                     std::unique_ptr<TIEMask>& mask, bool headerOnly, TProgressRec& progress, TIOParamsVals& params,
                     TGIFFrameIndex* frames) {
    if (dynamic_cast<TCustomMemoryStream*>(&stream) || dynamic_cast<TIEBufferedReadStream*>(&stream)) {
        ReadGIFFrom(stream, bitmap, imageCount, noMask, mask, headerOnly, progress, params, frames);
        return;
    }
    constexpr int32_t kBufferSize = 64 * 1024;
    const int64_t start = stream.Position();
    TIEBufferedReadStream buffered(stream, kBufferSize, true);
    ReadGIFFrom(buffered, bitmap, imageCount, noMask, mask, headerOnly, progress, params, frames);
    stream.SetPosition(start + buffered.Position());
}

}  // namespace

void ReadGIFStream(TStream& stream, TIEBitmap& bitmap, int32_t& imageCount, bool noMask,
                   std::unique_ptr<TIEMask>& mask, bool headerOnly, TProgressRec& progress, TIOParamsVals& params) {
    ReadGIFBuffered(stream, bitmap, imageCount, noMask, mask, headerOnly, progress, params, nullptr);
}

void ReadGIFStream(TStream& stream, TIEBitmap& bitmap, int32_t& imageCount, bool noMask,
                   std::unique_ptr<TIEMask>& mask, bool headerOnly, TProgressRec& progress, TIOParamsVals& params,
                   TGIFFrameIndex& frames) {
    ReadGIFBuffered(stream, bitmap, imageCount, noMask, mask, headerOnly, progress, params, &frames);
}

namespace {

void Put16(uint8_t* p, int32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

int32_t PackedRGB(TRGB color) { return color.r * 65536 + color.g * 256 + color.b; }

// The bits of one ie1g row as one index byte each, highest bit first.
void UnpackBits(const uint8_t* row, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

void WriteGIFStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    Report(progress, 0);
    if (Aborted(progress)) return;
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    // GIF sizes are 16-bit.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        Abort(progress);
        return;
    }
    const bool hasAlpha = bitmap.HasAlphaChannel();
    int32_t bits = std::clamp(params.BitsPerSample, 1, 8);
    const bool bilevel = bits == 1;
    // A 1-bit table has no entry to spare for transparency: it grows to 2 bits, black and white
    // followed by an unused entry and the transparent one.
    if (bilevel && hasAlpha) bits = 2;

    // The image whose pixels are indexed: the bitmap itself or a converted copy.
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* source = &bitmap;
    TColorTable table{};
    if (bilevel) {
        table[1] = IEMakeRGB(255, 255, 255);
        if (bitmap.GetPixelFormat() != ie1g) {
            TRGB color1, color2;
            copy = MakeBilevelIfTwoColors(bitmap, color1, color2);
            if (copy) {
                table[0] = color1;
                table[1] = color2;
            } else {
                copy = std::make_unique<TIEBitmap>(width, height, ie1g);
                copy->CopyAndConvertFormat(bitmap);
            }
            source = copy.get();
        }
    } else if (bitmap.GetPixelFormat() != ie24RGB && bitmap.GetPixelFormat() != ie8p) {
        copy = std::make_unique<TIEBitmap>(width, height, ie24RGB);
        copy->CopyAndConvertFormat(bitmap);
        source = copy.get();
    }
    if (source->GetWidth() != width || source->GetHeight() != height) {
        Abort(progress);
        return;
    }

    int32_t colors = 1 << bits;
    if (hasAlpha) {
        --colors;
        params.GIFFlagTranspColor = true;
    }
    const bool is8p = !bilevel && source->GetPixelFormat() == ie8p;
    std::unique_ptr<TIEQuantizer> quantizer;
    if (!bilevel) quantizer = std::make_unique<TIEQuantizer>(*source, colors, std::span<TRGB>(table.data(), colors));

    std::vector<uint8_t> indexes(static_cast<size_t>(width) * height + 9, 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = indexes.data() + static_cast<size_t>(y) * width;
        const uint8_t* row = source->GetScanline(y);
        if (row == nullptr) {
            Abort(progress);
            return;
        }
        if (bilevel) {
            UnpackBits(row, width, out);
        } else if (is8p) {
            for (int32_t x = 0; x < width; ++x) {
                int32_t index = row[x];
                // An index past the table takes the entry of its colour.
                if (index >= colors) index = quantizer->RGBToIndex(source->GetPaletteColor(index));
                out[x] = static_cast<uint8_t>(std::clamp(index, 0, colors - 1));
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const TRGB color{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
                out[x] = static_cast<uint8_t>(std::clamp(quantizer->RGBToIndex(color), 0, colors - 1));
            }
        }
        if (hasAlpha) {
            const uint8_t* alpha = bitmap.GetAlphaChannel()->GetScanline(y);
            if (alpha != nullptr)
                for (int32_t x = 0; x < width; ++x)
                    if (alpha[x] != 255) out[x] = static_cast<uint8_t>(colors);
        }
    }

    // Index of a colour in the table, as the background and the transparent colour are found.
    auto indexOf = [&](TRGB color) -> int32_t {
        if (!bilevel && !is8p) {
            const int32_t index = quantizer->RGBToIndex(color);
            return index < 0 ? 255 : index;
        }
        return NearestPaletteIndex(table.data(), colors, PackedRGB(color));
    };

    Report(progress, 30);
    if (Aborted(progress)) return;

    bool failed = false;
    std::string version = params.GIFVersion.substr(0, 6);
    if (version.size() < 6) version += std::string("GIF89a").substr(version.size());
    uint8_t screen[13];
    std::memcpy(screen, version.data(), 6);
    Put16(screen + 6, width);
    Put16(screen + 8, height);
    screen[10] = static_cast<uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1));
    screen[11] = static_cast<uint8_t>(indexOf(params.GIFBackground));
    screen[12] = 0;
    IEStreamWriteChecked(stream, failed, screen, 13);
    std::vector<uint8_t> rgb(static_cast<size_t>(1 << bits) * 3, 0);
    for (int32_t i = 0; i < colors; ++i) {
        rgb[i * 3] = table[i].r;
        rgb[i * 3 + 1] = table[i].g;
        rgb[i * 3 + 2] = table[i].b;
    }
    IEStreamWriteChecked(stream, failed, rgb.data(), static_cast<int64_t>(rgb.size()));

    const int32_t transparentIndex = hasAlpha ? colors : indexOf(params.GIFTranspColor);
    uint8_t control[8] = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
    control[3] = static_cast<uint8_t>((params.GIFAction & 7) << 2 | (params.GIFFlagTranspColor ? 1 : 0));
    Put16(control + 4, params.GIFDelayTime);
    control[6] = static_cast<uint8_t>(transparentIndex);
    IEStreamWriteChecked(stream, failed, control, 8);

    uint8_t descriptor[10];
    descriptor[0] = 0x2C;
    Put16(descriptor + 1, params.GIFXPos);
    Put16(descriptor + 3, params.GIFYPos);
    Put16(descriptor + 5, width);
    Put16(descriptor + 7, height);
    descriptor[9] = params.GIFInterlaced ? 64 : 0;
    IEStreamWriteChecked(stream, failed, descriptor, 10);
    if (failed) Abort(progress);
    Report(progress, 70);
    if (Aborted(progress)) return;

    TGIFLZWCompressFunction compress = params.GIFLZWCompress ? params.GIFLZWCompress : DefGIFLZWCompress;
    if (compress == nullptr) {
        Abort(progress);
        return;
    }
    // The code size is at least 2, as the format requires. A write the stream takes short raises.
    try {
        compress(stream, height, width, params.GIFInterlaced, indexes.data(), std::max(bits, 2));
    } catch (const std::exception&) {
        Abort(progress);
        return;
    }

    // Comment lines become sub-blocks of 1 to 255 bytes: empty lines are left out, longer ones split.
    // Without any text there is no comment block: an empty one is not a valid extension.
    std::vector<uint8_t> comment = {0x21, 0xFE};
    if (params.GIFComments) {
        for (int32_t i = 0; i < params.GIFComments->Count(); ++i) {
            const std::string line = params.GIFComments->Strings(i);
            for (size_t at = 0; at < line.size(); at += 255) {
                const size_t length = std::min<size_t>(255, line.size() - at);
                comment.push_back(static_cast<uint8_t>(length));
                comment.insert(comment.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                               line.begin() + static_cast<std::ptrdiff_t>(at + length));
            }
        }
    }
    if (comment.size() > 2)
        comment.push_back(0);
    else
        comment.clear();
    comment.push_back(0x3B);
    IEStreamWriteChecked(stream, failed, comment.data(), static_cast<int64_t>(comment.size()));
    if (failed) {
        Abort(progress);
        return;
    }
    Report(progress, 100);
}

// The file is written beside its final name and renamed over it when whole: a failed write leaves
// the file that was there before, or none.
void WriteGIFFile(const WideString& fileName, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    bool ownAbortFlag = false;
    TProgressRec writing = progress;
    if (!writing.Aborting) writing.Aborting = &ownAbortFlag;
    try {
        WriteFileSafely(fileName, *writing.Aborting,
                        [&](TStream& file) { WriteGIFStream(file, bitmap, params, writing); });
    } catch (const Exception&) {
        Abort(progress);
    }
}
