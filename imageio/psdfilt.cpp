// Photoshop document reading and writing. All numbers in the file are big-endian.
#include "imageio/psdfilt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutilsICC.h"
#include "imagecore/ieutilsJPEGMarkers.h"
#include "imagecore/ieutilsStreams.h"
#include "imageproc/vuridarprocCanvas.h"
#include "imageio/jpegfilt.h"
#include "rtl/ZLib.h"

namespace {

constexpr int32_t ResResolution = 1005;
constexpr int32_t ResIPTC = 1028;
constexpr int32_t ResThumbnail = 1036;
constexpr int32_t ResICC = 1039;
constexpr int32_t ResTransparentIndex = 1047;
constexpr int32_t ResXMP = 1060;

constexpr int32_t ModeBitmap = 0;
constexpr int32_t ModeGray = 1;
constexpr int32_t ModeIndexed = 2;
constexpr int32_t ModeRGB = 3;
constexpr int32_t ModeCMYK = 4;
constexpr int32_t ModeDuotone = 8;
constexpr int32_t ModeLab = 9;

// Documents of version 1 are at most this wide and high.
constexpr int64_t MaxSide = 30000;

void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}

bool Aborted(const TProgressRec& progress) { return progress.Aborting && *progress.Aborting; }

void Report(TProgressRec& progress, int32_t percent) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

struct TPSDHeader {
    char Signature[4] = {};
    int32_t Version = 0;
    int32_t Channels = 0;
    int64_t Height = 0;
    int64_t Width = 0;
    int32_t Depth = 0;
    int32_t Mode = 0;
};

// Big-endian reads from a stream; a short read sets Failed and gives zeros.
class TPSDInput {
public:
    explicit TPSDInput(TStream& stream) : stream_(stream) {}
    bool Failed = false;

    bool Bytes(void* dst, int64_t count) {
        if (count < 0 || IEReadInPieces(stream_, dst, count) != count) {
            Failed = true;
            std::memset(dst, 0, size_t(std::max<int64_t>(count, 0)));
            return false;
        }
        return true;
    }
    uint32_t U8() {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }
    uint32_t U16() {
        uint8_t b[2];
        Bytes(b, 2);
        return uint32_t(b[0]) << 8 | b[1];
    }
    uint32_t U32() {
        uint8_t b[4];
        Bytes(b, 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    int64_t Position() const { return stream_.Position(); }
    int64_t Remaining() const { return std::max<int64_t>(0, stream_.Size() - stream_.Position()); }
    void Seek(int64_t position) { stream_.SetPosition(position); }

private:
    TStream& stream_;
};

TPSDHeader ReadHeader(TPSDInput& in) {
    TPSDHeader header;
    in.Bytes(header.Signature, 4);
    header.Version = int32_t(in.U16());
    uint8_t reserved[6];
    in.Bytes(reserved, 6);
    header.Channels = int32_t(in.U16());
    header.Height = in.U32();
    header.Width = in.U32();
    header.Depth = int32_t(in.U16());
    header.Mode = int32_t(in.U16());
    return header;
}

bool HeaderAccepted(const TPSDHeader& header, bool failed) {
    return !failed && std::memcmp(header.Signature, "8BPS", 4) == 0 && header.Version == 1 &&
           header.Channels >= 1 && header.Channels <= 24 &&
           ((header.Depth >= 1 && header.Depth <= 16) || header.Depth == 32) && header.Mode >= 0 && header.Mode <= 9;
}

// 32-bit documents hold IEEE floats, nominally 0 to 1. They are kept as 16-bit samples, the way
// 16-bit documents are; this is the depth their rows have once converted (FloatRowToWords).
int32_t StoredDepth(int32_t depth) { return depth == 32 ? 16 : depth; }

// Bits of a layer mask's samples: those of the document from 16 bits up, else 8.
int32_t MaskBits(int32_t depth) { return depth >= 16 ? depth : 8; }

// Turns a row of big-endian floats into big-endian words in place (the first half of the row): the
// value times 65535, rounded half up; below 0 and NaN give 0, above 1 gives 65535.
void FloatRowToWords(uint8_t* row, size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
        const uint8_t* src = row + 4 * i;
        const uint32_t bits = uint32_t(src[0]) << 24 | uint32_t(src[1]) << 16 | uint32_t(src[2]) << 8 | src[3];
        float value;
        std::memcpy(&value, &bits, 4);
        const double scaled = double(value) * 65535.0;
        const uint32_t word = !(scaled > 0.0) ? 0u : scaled >= 65535.0 ? 65535u : uint32_t(scaled + 0.5);
        row[2 * i] = uint8_t(word >> 8);
        row[2 * i + 1] = uint8_t(word);
    }
}

// The pixel format a mode and depth decode to; ieNull when the library has none for them.
TIEPixelFormat FormatOf(int32_t mode, int32_t depth) {
    if (depth == 1) return mode == ModeBitmap ? ie1g : ieNull;
    if (depth == 8) {
        switch (mode) {
            case ModeGray:
            case ModeDuotone: return ie8g;
            case ModeIndexed: return ie8p;
            case ModeRGB: return ie24RGB;
            case ModeCMYK: return ieCMYK;
            case ModeLab: return ieCIELab;
            default: return ieNull;
        }
    }
    if (depth == 16 || depth == 32) {
        switch (mode) {
            case ModeGray:
            case ModeDuotone: return ie16g;
            case ModeRGB: return ieRGB48;
            case ModeCMYK: return ieCMYK;
            case ModeLab: return ieCIELab;
            default: return ieNull;
        }
    }
    return ieNull;
}

// Colour channels of the decoded format; the channel after them is the transparency.
int32_t ColorChannelsOf(TIEPixelFormat format) {
    switch (format) {
        case ieCMYK: return 4;
        case ie24RGB:
        case ieRGB48:
        case ieCIELab: return 3;
        default: return 1;
    }
}

// Expands one PackBits row into row (exactly rowBytes bytes). A header byte of -128 is skipped.
// False when the packets do not fill the row exactly or run past the source.
bool UnpackBits(const uint8_t* src, size_t srcLength, uint8_t* row, size_t rowBytes) {
    size_t in = 0;
    size_t out = 0;
    while (in < srcLength && out < rowBytes) {
        const int8_t n = int8_t(src[in++]);
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            if (in + count > srcLength || out + count > rowBytes) return false;
            std::memcpy(row + out, src + in, count);
            in += count;
            out += count;
        } else if (n != -128) {
            const size_t count = size_t(1 - n);
            if (in >= srcLength || out + count > rowBytes) return false;
            std::memset(row + out, src[in++], count);
            out += count;
        }
    }
    return out == rowBytes;
}

// Moves one decoded channel row (file layout) into the bitmap. channel is the file's channel index.
void StoreChannelRow(TIEBitmap& bitmap, int32_t depth, int32_t channel, int32_t y, const uint8_t* src,
                     int32_t transparentIndex) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    const int32_t width = bitmap.GetWidth();
    const int32_t step = depth == 16 ? 2 : 1;   // 16-bit samples give their high byte where 8 bits are kept
    if (channel >= ColorChannelsOf(format)) {
        if (channel != ColorChannelsOf(format) || format == ie1g) return;
        uint8_t* alpha = bitmap.GetAlphaChannel()->GetScanline(y);
        for (int32_t x = 0; x < width; ++x) alpha[x] = src[x * step];
        return;
    }
    uint8_t* row = bitmap.GetScanline(y);
    switch (format) {
        case ie1g:
            for (int32_t i = 0; i < (width + 7) / 8; ++i) row[i] = uint8_t(~src[i]);
            break;
        case ie8g:
            std::memcpy(row, src, size_t(width));
            break;
        case ie8p:
            std::memcpy(row, src, size_t(width));
            if (transparentIndex >= 0) {
                uint8_t* alpha = bitmap.GetAlphaChannel()->GetScanline(y);
                for (int32_t x = 0; x < width; ++x) alpha[x] = src[x] == transparentIndex ? 0 : 255;
            }
            break;
        case ie16g:
            for (int32_t x = 0; x < width; ++x) {
                const uint16_t value = uint16_t(src[2 * x] << 8 | src[2 * x + 1]);
                std::memcpy(row + 2 * x, &value, 2);
            }
            break;
        case ieRGB48:
            for (int32_t x = 0; x < width; ++x) {
                const uint16_t value = uint16_t(src[2 * x] << 8 | src[2 * x + 1]);
                std::memcpy(row + 6 * x + 2 * channel, &value, 2);
            }
            break;
        case ie24RGB:
            for (int32_t x = 0; x < width; ++x) row[3 * x + 2 - channel] = src[x * step];
            break;
        case ieCMYK:
            for (int32_t x = 0; x < width; ++x) row[4 * x + channel] = src[x * step];
            break;
        case ieCIELab:
            for (int32_t x = 0; x < width; ++x)
                row[3 * x + channel] = uint8_t(channel == 0 ? src[x * step] : src[x * step] - 128);
            break;
        default:
            break;
    }
}

// The reader's state for one call.
struct TPSDReadContext {
    TPSDInput In;
    TIOParamsVals& Params;
    TProgressRec& Progress;
    TPSDHeader Header;
    std::vector<TRGB> Palette;
    int32_t TransparentIndex = -1;
    bool ThumbnailTaken = false;
    // A negative layer count says the merged image's first extra channel is its transparency;
    // otherwise extra channels are spare channels (saved selections) and are not decoded.
    bool MergedAlpha = false;
};

void ApplyResource(TPSDReadContext& ctx, int32_t id, const std::vector<uint8_t>& data, TIEBitmap* bitmap) {
    auto be32 = [&](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    const int32_t size = int32_t(data.size());
    switch (id) {
        case ResResolution:
            if (size >= 12) {
                ctx.Params.DpiX = int32_t(be32(0) / 65536);
                ctx.Params.DpiY = int32_t(be32(8) / 65536);
            }
            break;
        case ResIPTC:
            if (ctx.Params.IPTCInfo) ctx.Params.IPTCInfo->LoadFromBuffer(data.data(), size);
            break;
        case ResICC:
            ctx.Params.GetInputICCProfile().LoadFromBuffer(data.data(), size);
            break;
        case ResTransparentIndex:
            if (size >= 2) ctx.TransparentIndex = int32_t(data[0] << 8 | data[1]);
            break;
        case ResXMP:
            ctx.Params.XMPInfo.assign(reinterpret_cast<const char*>(data.data()), data.size());
            break;
        case ResThumbnail: {
            if (size <= 28) break;
            TMemoryStream jpeg;
            jpeg.WriteBuffer(data.data() + 28, size - 28);
            jpeg.SetPosition(0);
            if (!ctx.Params.EXIFThumbnail) ctx.Params.EXIFThumbnail = std::make_unique<TIEBitmap>();
            bool thumbFailed = false;
            TProgressRec quiet;
            quiet.Aborting = &thumbFailed;
            TIOParamsVals thumbParams(nullptr);
            ReadJPEGStream(jpeg, nullptr, *ctx.Params.EXIFThumbnail, false, -1, false, false, false, false, false,
                           false, quiet, thumbParams);
            if (thumbFailed) {
                ctx.Params.EXIFThumbnail->FreeImage(true);
                break;
            }
            if (ctx.Params.GetThumbnail && bitmap != nullptr) {
                bitmap->Assign(ctx.Params.EXIFThumbnail.get());
                ctx.ThumbnailTaken = true;
            }
            break;
        }
        default:
            break;
    }
}

// Walks the "8BIM" blocks of the resource section; a block that does not fit ends the walk.
void ReadResources(TPSDReadContext& ctx, int64_t sectionEnd, TIEBitmap* bitmap) {
    TPSDInput& in = ctx.In;
    const int64_t start = in.Position();
    while (in.Position() < sectionEnd) {
        if ((in.Position() - start) & 1) in.U8();
        char signature[4];
        if (sectionEnd - in.Position() < 12 || !in.Bytes(signature, 4) || std::memcmp(signature, "8BIM", 4) != 0)
            break;
        const int32_t id = int32_t(in.U16());
        const uint32_t nameLength = in.U8();
        in.Seek(in.Position() + nameLength + ((nameLength + 1) & 1));   // the name, padded to even
        const int64_t dataSize = in.U32();
        if (in.Failed || dataSize <= 0 || dataSize > sectionEnd - in.Position()) break;
        std::vector<uint8_t> data(static_cast<size_t>(dataSize));
        if (!in.Bytes(data.data(), dataSize)) break;
        ApplyResource(ctx, id, data, bitmap);
    }
    in.Failed = false;
    in.Seek(sectionEnd);
}

// Decodes the merged image: every channel row after row, raw or PackBits.
bool ReadMergedImage(TPSDReadContext& ctx, TIEBitmap& bitmap) {
    TPSDInput& in = ctx.In;
    const TPSDHeader& h = ctx.Header;
    const TIEPixelFormat format = FormatOf(h.Mode, h.Depth);
    if (format == ieNull) return false;
    const int64_t rowBytes = IERowLen(h.Width, h.Depth, 8);
    const int64_t rows = int64_t(h.Channels) * h.Height;
    const uint32_t compression = in.U16();
    if (in.Failed || compression > 1) return false;

    std::vector<uint32_t> byteCounts;
    if (compression == 1) {
        // The table, and at least two bytes for every 128 bytes of each row, must be in the stream.
        const int64_t minimumPacked = rows * ((rowBytes + 127) / 128) * 2;
        if (rows * 2 + minimumPacked > in.Remaining()) return false;
        byteCounts.resize(size_t(rows));
        for (uint32_t& count : byteCounts) count = in.U16();
    } else if (rows * rowBytes > in.Remaining()) {
        return false;
    }
    if (!bitmap.Allocate(int32_t(h.Width), int32_t(h.Height), format)) return false;
    if (format == ie8p)
        for (size_t i = 0; i < ctx.Palette.size(); ++i) bitmap.SetPaletteColor(int32_t(i), ctx.Palette[i]);

    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    std::vector<uint8_t> packed;
    for (int32_t c = 0; c < h.Channels; ++c) {
        for (int32_t y = 0; y < h.Height; ++y) {
            if (compression == 1) {
                const uint32_t count = byteCounts[size_t(c) * size_t(h.Height) + size_t(y)];
                packed.resize(count);
                if (!in.Bytes(packed.data(), count) || !UnpackBits(packed.data(), count, row.data(), row.size()))
                    return false;
            } else if (!in.Bytes(row.data(), rowBytes)) {
                return false;
            }
            if (c < ColorChannelsOf(format) || ctx.MergedAlpha) {
                if (h.Depth == 32) FloatRowToWords(row.data(), size_t(h.Width));
                StoreChannelRow(bitmap, StoredDepth(h.Depth), c, y, row.data(), ctx.TransparentIndex);
            }
        }
        Report(ctx.Progress, int32_t(int64_t(c + 1) * 100 / h.Channels));
        if (Aborted(ctx.Progress)) return true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Layers

struct TPSDChannelInfo {
    int32_t Id = 0;
    int64_t Length = 0;
};

struct TPSDLayerRecord {
    int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    std::vector<TPSDChannelInfo> Channels;
    bool HasMask = false;
    int32_t MaskTop = 0, MaskLeft = 0, MaskBottom = 0, MaskRight = 0;
    uint8_t Opacity = 255, Clipping = 0, Flags = 0;
    std::string Name;
};

int32_t Signed32(uint32_t value) { return int32_t(value); }

bool SideOk(int64_t from, int64_t to) { return to >= from && to - from <= MaxSide; }

// One layer record; false for a record that does not fit its section or does not hold together.
bool ReadLayerRecord(TPSDInput& in, int64_t infoEnd, TPSDLayerRecord& record) {
    record.Top = Signed32(in.U32());
    record.Left = Signed32(in.U32());
    record.Bottom = Signed32(in.U32());
    record.Right = Signed32(in.U32());
    const uint32_t channelCount = in.U16();
    if (in.Failed || int64_t(channelCount) * 6 > infoEnd - in.Position()) return false;
    for (uint32_t i = 0; i < channelCount; ++i) {
        TPSDChannelInfo channel;
        channel.Id = int16_t(in.U16());
        channel.Length = in.U32();
        record.Channels.push_back(channel);
    }
    char signature[4];
    in.Bytes(signature, 4);
    char blendKey[4];
    in.Bytes(blendKey, 4);
    record.Opacity = uint8_t(in.U8());
    record.Clipping = uint8_t(in.U8());
    record.Flags = uint8_t(in.U8());
    in.U8();
    const int64_t extraLength = in.U32();
    if (in.Failed || std::memcmp(signature, "8BIM", 4) != 0 || extraLength > infoEnd - in.Position()) return false;
    const int64_t extraEnd = in.Position() + extraLength;
    // Layer-mask data, blending ranges and the name; additional information is skipped.
    const int64_t maskLength = in.U32();
    if (in.Failed || maskLength > extraEnd - in.Position()) return false;
    const int64_t maskEnd = in.Position() + maskLength;
    if (maskLength >= 16) {
        record.HasMask = true;
        record.MaskTop = Signed32(in.U32());
        record.MaskLeft = Signed32(in.U32());
        record.MaskBottom = Signed32(in.U32());
        record.MaskRight = Signed32(in.U32());
    }
    in.Seek(maskEnd);
    const int64_t blendLength = in.U32();
    if (in.Failed || blendLength > extraEnd - in.Position()) return false;
    in.Seek(in.Position() + blendLength);
    if (in.Position() < extraEnd) {
        const uint32_t nameLength = in.U8();
        if (nameLength > extraEnd - in.Position()) return false;
        record.Name.resize(nameLength);
        in.Bytes(record.Name.data(), nameLength);
    }
    in.Seek(extraEnd);
    if (!SideOk(record.Left, record.Right) || !SideOk(record.Top, record.Bottom)) return false;
    if (record.HasMask && (!SideOk(record.MaskLeft, record.MaskRight) || !SideOk(record.MaskTop, record.MaskBottom)))
        return false;
    return !in.Failed;
}

// Channel compressions: raw, PackBits rows, zlib, zlib of row deltas.
constexpr uint32_t CompressionRaw = 0;
constexpr uint32_t CompressionPackBits = 1;
constexpr uint32_t CompressionZip = 2;
constexpr uint32_t CompressionZipPredicted = 3;

// Deflate gives at most this many bytes for one byte of its stream.
constexpr int64_t MaxDeflateRatio = 1032;

bool ChannelCanFill(uint32_t compression, int64_t length, int64_t width, int64_t height, int32_t bits);

// Whether a channel's data (compression word, then rows raw or PackBits with their byte counts, or
// one zlib stream) is long enough for width x height samples of the given bits: checked before the
// bitmap is made, so that a few bytes cannot claim a layer of gigabytes. PackBits packs at most
// 128 bytes in two.
bool ChannelCanFill(const std::vector<uint8_t>& data, int64_t width, int64_t height, int32_t bits) {
    if (data.size() < 2) return false;
    return ChannelCanFill(uint32_t(data[0]) << 8 | data[1], int64_t(data.size()), width, height, bits);
}
// The same from the channel's compression word and its length (the word included).
bool ChannelCanFill(uint32_t compression, int64_t length, int64_t width, int64_t height, int32_t bits) {
    const int64_t rowBytes = IERowLen(int32_t(width), bits, 8);
    const int64_t available = length - 2;
    switch (compression) {
        case CompressionRaw: return rowBytes * height <= available;
        case CompressionPackBits: return height * (2 + 2 * ((rowBytes + 127) / 128)) <= available;
        case CompressionZip:
        case CompressionZipPredicted: return rowBytes * height <= available * MaxDeflateRatio;
        default: return false;
    }
}

// Inflates a zlib-compressed channel into exactly height rows of rowBytes bytes and, for
// compression 3, undoes the prediction: each sample of a row was stored as its difference to the
// sample before it (bytes at 8 bits, big-endian words at 16). At 32 bits a row's samples were
// first split into four planes of bytes (all high bytes, then all second bytes, ...) and each byte
// of the whole row stored as its difference to the byte before it. False for a stream that is
// damaged or does not give exactly the rows.
bool InflateChannel(const uint8_t* src, size_t srcLength, bool predicted, size_t rowBytes, int32_t height,
                    int32_t bits, std::vector<uint8_t>& rows) {
    const size_t expected = rowBytes * size_t(height);
    try {
        rows = ZDecompressBytes(src, srcLength, std::min(expected, srcLength * 4 + 64), expected);
    } catch (const EDecompressionError&) {
        return false;
    }
    if (rows.size() != expected) return false;
    if (!predicted) return true;
    std::vector<uint8_t> planes;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = rows.data() + size_t(y) * rowBytes;
        if (bits == 8) {
            for (size_t i = 1; i < rowBytes; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
        } else if (bits == 16) {
            for (size_t i = 2; i + 1 < rowBytes; i += 2) {
                const uint32_t value = (uint32_t(row[i]) << 8 | row[i + 1]) + (uint32_t(row[i - 2]) << 8 | row[i - 1]);
                row[i] = uint8_t(value >> 8);
                row[i + 1] = uint8_t(value);
            }
        } else if (bits == 32) {
            for (size_t i = 1; i < rowBytes; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
            planes.assign(row, row + rowBytes);
            const size_t samples = rowBytes / 4;
            for (size_t x = 0; x < samples; ++x)
                for (size_t p = 0; p < 4; ++p) row[4 * x + p] = planes[p * samples + x];
        } else {
            return false;   // 1-bit rows have no prediction
        }
    }
    return true;
}

// Decodes one channel's data (compression word, byte counts, rows) into the target: a colour or
// alpha channel of a layer bitmap, or (mask) an 8-bit gray mask. False for data that does not fit.
bool DecodeLayerChannel(TPSDReadContext& ctx, const std::vector<uint8_t>& data, TIEBitmap& target, int32_t channel,
                        bool mask) {
    const int32_t depth = ctx.Header.Depth;
    const int32_t width = target.GetWidth();
    const int32_t height = target.GetHeight();
    if (data.size() < 2) return false;
    const uint32_t compression = uint32_t(data[0]) << 8 | data[1];
    const int32_t bits = mask ? MaskBits(depth) : depth;
    const size_t rowBytes = size_t(IERowLen(width, bits, 8));
    const int32_t step = StoredDepth(bits) == 16 ? 2 : 1;
    std::vector<uint8_t> row(rowBytes);
    std::vector<uint8_t> inflated;
    size_t at = 2;
    size_t counts = 0;
    if (compression == CompressionPackBits) {
        counts = at;
        at += size_t(height) * 2;
        if (at > data.size()) return false;
    } else if (compression == CompressionZip || compression == CompressionZipPredicted) {
        if (!InflateChannel(data.data() + at, data.size() - at, compression == CompressionZipPredicted, rowBytes,
                            height, bits, inflated))
            return false;
    } else if (compression != CompressionRaw) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        if (compression == CompressionPackBits) {
            const size_t count = size_t(data[counts + 2 * size_t(y)]) << 8 | data[counts + 2 * size_t(y) + 1];
            if (count > data.size() - at || !UnpackBits(data.data() + at, count, row.data(), rowBytes)) return false;
            at += count;
        } else if (compression == CompressionRaw) {
            if (rowBytes > data.size() - at) return false;
            std::memcpy(row.data(), data.data() + at, rowBytes);
            at += rowBytes;
        } else {
            std::memcpy(row.data(), inflated.data() + size_t(y) * rowBytes, rowBytes);
        }
        if (bits == 32) FloatRowToWords(row.data(), size_t(width));
        if (mask) {
            uint8_t* out = target.GetScanline(y);
            for (int32_t x = 0; x < width; ++x) out[x] = row[size_t(x) * step];
        } else {
            StoreChannelRow(target, StoredDepth(depth), channel, y, row.data(), ctx.TransparentIndex);
        }
    }
    return true;
}

// Reads the layer info into new layers (document order, each mask layer right after its layer).
// A document of more than one layer is skipped unless loadLayers. Without loadLayers the one
// layer only lends the image its transparency: its colour channels are checked but not decoded,
// its bitmap is a 1-bit stand-in of its size beside the decoded alpha, and a mask layer (which
// keeps the transparency from being taken) is only counted. False for damaged data.
bool ReadLayers(TPSDReadContext& ctx, int64_t sectionEnd, bool loadLayers, TIELayerList& layers) {
    TPSDInput& in = ctx.In;
    const int64_t infoLength = in.U32();
    if (in.Failed || infoLength > sectionEnd - in.Position()) return false;
    if (infoLength == 0) return true;
    const int64_t infoEnd = in.Position() + infoLength;
    const int32_t count = std::abs(int32_t(int16_t(in.U16())));
    if (in.Failed) return false;
    if (count > 1 && !loadLayers) return true;
    // A record takes at least 34 bytes.
    if (int64_t(count) * 34 > infoEnd - in.Position()) return false;
    std::vector<TPSDLayerRecord> records(static_cast<size_t>(count));
    for (TPSDLayerRecord& record : records)
        if (!ReadLayerRecord(in, infoEnd, record)) return false;

    const TIEPixelFormat format = FormatOf(ctx.Header.Mode, ctx.Header.Depth);
    std::vector<uint8_t> data;
    for (size_t i = 0; i < records.size(); ++i) {
        const TPSDLayerRecord& record = records[i];
        auto layer = std::make_unique<TIELayer>();
        layer->PosX = record.Left;
        layer->PosY = record.Top;
        layer->Opacity = record.Opacity;
        layer->Name = record.Name;
        layer->Visible = (record.Flags & 2) == 0;
        layer->ClipToBackground = record.Clipping == 0;
        std::unique_ptr<TIELayer> maskLayer;
        const int32_t width = record.Right - record.Left;
        const int32_t height = record.Bottom - record.Top;
        bool allocated = false;
        const bool alphaOnly = !loadLayers;
        const bool maskCounted = alphaOnly && record.HasMask && record.MaskRight > record.MaskLeft &&
                                 record.MaskBottom > record.MaskTop &&
                                 std::any_of(record.Channels.begin(), record.Channels.end(),
                                             [](const TPSDChannelInfo& channel) { return channel.Id == -2; });
        for (const TPSDChannelInfo& channel : record.Channels) {
            if (channel.Length > infoEnd - in.Position()) return false;
            const int32_t index = channel.Id >= 0 ? channel.Id : channel.Id == -1 ? ColorChannelsOf(format) : -1;
            // A bitmap-mode layer keeps no transparency.
            if (alphaOnly && (maskCounted || channel.Id != -1 || format == ie1g)) {
                // Only its size is checked, from the compression word.
                const int64_t start = in.Position();
                const uint32_t compression = channel.Length >= 2 ? in.U16() : 0;
                in.Seek(start + channel.Length);
                if (in.Failed) return false;
                const bool drawn = format != ieNull && width >= 1 && height >= 1 && index >= 0;
                if (drawn && !ChannelCanFill(compression, channel.Length, width, height, ctx.Header.Depth)) return false;
                if (drawn && !allocated) {
                    layer->Bitmap().SetLocation(ieMemory);
                    if (!layer->Bitmap().Allocate(width, height, ie1g)) return false;
                    allocated = true;
                }
                if (channel.Id == -2 && maskCounted && !maskLayer) {
                    maskLayer = std::make_unique<TIELayer>();
                    maskLayer->IsMaskLayer = true;
                }
                continue;
            }
            data.resize(size_t(channel.Length));
            if (!in.Bytes(data.data(), channel.Length)) return false;
            if (channel.Id == -2) {
                if (!record.HasMask) continue;
                const int32_t maskWidth = record.MaskRight - record.MaskLeft;
                const int32_t maskHeight = record.MaskBottom - record.MaskTop;
                if (maskWidth < 1 || maskHeight < 1) continue;
                if (!ChannelCanFill(data, maskWidth, maskHeight, MaskBits(ctx.Header.Depth))) return false;
                maskLayer = std::make_unique<TIELayer>();
                maskLayer->IsMaskLayer = true;
                maskLayer->Visible = false;
                maskLayer->PosX = record.MaskLeft;
                maskLayer->PosY = record.MaskTop;
                maskLayer->Bitmap().SetLocation(ieMemory);
                if (!maskLayer->Bitmap().Allocate(maskWidth, maskHeight, ie8g) ||
                    !DecodeLayerChannel(ctx, data, maskLayer->Bitmap(), 0, true))
                    return false;
                continue;
            }
            if (format == ieNull || width < 1 || height < 1) continue;
            // Channels not drawn into the layer (user masks) neither make its bitmap nor size it.
            if (index < 0) continue;
            if (!ChannelCanFill(data, width, height, ctx.Header.Depth)) return false;
            TIEBitmap& bitmap = layer->Bitmap();
            if (alphaOnly) {
                // The transparency alone, into the stand-in's alpha channel.
                if (!allocated) {
                    bitmap.SetLocation(ieMemory);
                    if (!bitmap.Allocate(width, height, ie1g)) return false;
                    allocated = true;
                }
                TIEBitmap& alpha = *bitmap.GetAlphaChannel();
                if (!DecodeLayerChannel(ctx, data, alpha, 0, true)) return false;
                continue;
            }
            if (!allocated) {
                bitmap.SetLocation(ieMemory);
                if (!bitmap.Allocate(width, height, format)) return false;
                if (format == ie8p)
                    for (size_t p = 0; p < ctx.Palette.size(); ++p) bitmap.SetPaletteColor(int32_t(p), ctx.Palette[p]);
                allocated = true;
            }
            if (!DecodeLayerChannel(ctx, data, bitmap, index, false)) return false;
        }
        layers.push_back(std::move(layer));
        if (maskLayer) layers.push_back(std::move(maskLayer));
        Report(ctx.Progress, int32_t(int64_t(i) * 100 / int64_t(records.size())));
    }
    // Layers without pixels go, each with the mask layer that follows it.
    for (size_t i = 0; i < layers.size();) {
        TIEBitmap& bitmap = layers[i]->Bitmap();
        if (!layers[i]->IsMaskLayer && (bitmap.GetWidth() == 0 || bitmap.GetHeight() == 0)) {
            const bool withMask = i + 1 < layers.size() && layers[i + 1]->IsMaskLayer;
            layers.erase(layers.begin() + std::ptrdiff_t(i), layers.begin() + std::ptrdiff_t(i + (withMask ? 2 : 1)));
        } else {
            ++i;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}
void Set16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value >> 8);
    out[at + 1] = uint8_t(value);
}
void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// Runs of 4 or more equal bytes become repeat packets; everything else goes into literals of up
// to 128 bytes. Returns the encoded length.
size_t PSDPackBits(const uint8_t* src, size_t length, std::vector<uint8_t>& out) {
    const size_t begin = out.size();
    size_t literalStart = 0;
    size_t literalLength = 0;
    auto flush = [&] {
        if (literalLength == 0) return;
        out.push_back(uint8_t(literalLength - 1));
        out.insert(out.end(), src + literalStart, src + literalStart + literalLength);
        literalLength = 0;
    };
    size_t i = 0;
    while (i < length) {
        size_t run = 1;
        while (i + run < length && run < 128 && src[i + run] == src[i]) ++run;
        if (run >= 4) {
            flush();
            out.push_back(uint8_t(1 - int32_t(run)));
            out.push_back(src[i]);
            i += run;
            continue;
        }
        if (literalLength == 0) literalStart = i;
        ++literalLength;
        ++i;
        if (literalLength == 128) flush();
    }
    flush();
    return out.size() - begin;
}

int32_t ModeOf(TIEPixelFormat format) {
    switch (format) {
        case ie1g: return ModeBitmap;
        case ie8p: return ModeIndexed;
        case ie8g:
        case ie16g: return ModeGray;
        case ie24RGB:
        case ieRGB48:
        case ie32RGB: return ModeRGB;
        case ieCMYK: return ModeCMYK;
        case ieCIELab: return ModeLab;
        default: return -1;
    }
}

int32_t DepthOf(TIEPixelFormat format) {
    switch (format) {
        case ie1g: return 1;
        case ie16g:
        case ieRGB48: return 16;
        default: return 8;
    }
}

// Channel c of row y in file layout (big-endian 16-bit samples, 1 = black for bitmaps).
void ChannelRow(TIEBitmap& bitmap, int32_t c, int32_t y, std::vector<uint8_t>& row) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    const int32_t width = bitmap.GetWidth();
    const uint8_t* src = bitmap.GetScanline(y);
    row.clear();
    switch (format) {
        case ie1g:
            for (int32_t i = 0; i < (width + 7) / 8; ++i) row.push_back(uint8_t(~src[i]));
            break;
        case ie16g:
        case ieRGB48: {
            const int32_t samples = format == ie16g ? 1 : 3;
            for (int32_t x = 0; x < width; ++x) {
                uint16_t value;
                std::memcpy(&value, src + 2 * (x * samples + c), 2);
                Put16(row, value);
            }
            break;
        }
        case ie24RGB:
            for (int32_t x = 0; x < width; ++x) row.push_back(src[3 * x + 2 - c]);
            break;
        case ie32RGB:
            for (int32_t x = 0; x < width; ++x) row.push_back(src[4 * x + (c < 3 ? 2 - c : 3)]);
            break;
        case ieCIELab:
            for (int32_t x = 0; x < width; ++x) row.push_back(uint8_t(c == 0 ? src[3 * x] : src[3 * x + c] + 128));
            break;
        default: {
            const int32_t samples = IEPixelFormatChannels[format];
            for (int32_t x = 0; x < width; ++x) row.push_back(src[x * samples + c]);
            break;
        }
    }
}

// The alpha row of y: 8-bit, or each value x 257 as 16-bit for 16-bit documents.
void AlphaRow(TIEBitmap& bitmap, int32_t depth, int32_t y, std::vector<uint8_t>& row) {
    const uint8_t* alpha = bitmap.GetAlphaChannel()->GetScanline(y);
    row.clear();
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
        if (depth == 16)
            Put16(row, alpha[x] * 257u);
        else
            row.push_back(alpha[x]);
    }
}

void AddResource(std::vector<uint8_t>& out, int32_t id, const uint8_t* data, size_t size) {
    if ((out.size() & 1) != 0) out.push_back(0);
    PutText(out, "8BIM");
    Put16(out, uint32_t(id));
    Put16(out, 0);   // empty name, padded to even
    Put32(out, uint32_t(size));
    out.insert(out.end(), data, data + size);
}

std::vector<uint8_t> Resources(TIOParamsVals& params, TIEBitmap& bitmap) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> data;
    Put32(data, uint32_t(params.DpiX) << 16);
    Put16(data, 1);
    Put16(data, 1);
    Put32(data, uint32_t(params.DpiY) << 16);
    Put16(data, 1);
    Put16(data, 1);
    AddResource(out, ResResolution, data.data(), data.size());
    // Index 255 marks transparency only where the image has some, so that an opaque image keeps
    // its index-255 pixels opaque when read back.
    if (bitmap.GetPixelFormat() == ie8p && bitmap.HasAlphaChannel()) {
        bitmap.GetAlphaChannel()->SyncFull();
        if (!bitmap.GetAlphaChannel()->Full()) {
            const uint8_t index[2] = {0, 255};
            AddResource(out, ResTransparentIndex, index, 2);
        }
    }
    if (params.IPTCInfo) {
        std::unique_ptr<uint8_t[]> buffer;
        int32_t length = 0;
        params.IPTCInfo->SaveToBuffer(buffer, length, false);
        if (buffer && length > 0) AddResource(out, ResIPTC, buffer.get(), size_t(length));
    }
    if (params.InputICCProfile() && params.InputICCProfile()->RawLength() > 0)
        AddResource(out, ResICC, params.InputICCProfile()->Raw(), size_t(params.InputICCProfile()->RawLength()));
    if (params.EXIFThumbnail && !params.EXIFThumbnail->IsEmpty()) {
        TMemoryStream jpeg;
        TIOParamsVals jpegParams(nullptr);
        bool failed = false;
        TProgressRec quiet;
        quiet.Aborting = &failed;
        TIEBitmap& thumb = *params.EXIFThumbnail;
        WriteJPEGStream(jpeg, thumb, jpegParams, quiet);
        if (!failed) {
            const uint32_t w = uint32_t(thumb.GetWidth());
            const uint32_t h = uint32_t(thumb.GetHeight());
            data.clear();
            for (uint32_t value : {1u, w, h, w * 3, w * h * 3, uint32_t(jpeg.Size())}) Put32(data, value);
            Put16(data, 24);
            Put16(data, 1);
            const uint8_t* bytes = static_cast<const uint8_t*>(jpeg.Memory());
            data.insert(data.end(), bytes, bytes + jpeg.Size());
            AddResource(out, ResThumbnail, data.data(), data.size());
        }
    }
    if (!params.XMPInfo.empty()) {
        data.assign(params.XMPInfo.begin(), params.XMPInfo.end());
        data.push_back(0);
        AddResource(out, ResXMP, data.data(), data.size());
    }
    if ((out.size() & 1) != 0) out.push_back(0);
    return out;
}

// One channel of a layer: compression 1, the byte counts, then the PackBits rows.
void PutLayerChannel(std::vector<uint8_t>& info, TIEBitmap& bitmap, int32_t id, int32_t depth, bool mask) {
    const int32_t height = bitmap.GetHeight();
    Put16(info, 1);
    const size_t table = info.size();
    info.resize(info.size() + size_t(height) * 2);
    std::vector<uint8_t> row;
    for (int32_t y = 0; y < height; ++y) {
        if (mask) {
            // A mask layer is 8-bit gray; 16-bit documents store each value x 257.
            const uint8_t* gray = bitmap.GetScanline(y);
            row.clear();
            for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
                if (depth == 16)
                    Put16(row, gray[x] * 257u);
                else
                    row.push_back(gray[x]);
            }
        } else if (id < 0) {
            AlphaRow(bitmap, depth, y, row);
        } else {
            ChannelRow(bitmap, id, y, row);
        }
        Set16(info, table + size_t(y) * 2, uint32_t(PSDPackBits(row.data(), row.size(), info)));
    }
}

// The layer and mask section: one record per layer (a mask layer is the layer mask of the layer
// before it), then the channel data of every layer, then an empty global layer-mask info.
std::vector<uint8_t> LayerSection(const std::vector<TIELayer*>& layers, int32_t depth, TProgressRec& progress) {
    struct TEntry {
        TIELayer* Layer;
        TIELayer* Mask;
        std::vector<int32_t> Ids;
        std::vector<size_t> LengthAt;
    };
    std::vector<TEntry> entries;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i]->IsMaskLayer) continue;
        TIELayer* mask = i + 1 < layers.size() && layers[i + 1]->IsMaskLayer ? layers[i + 1] : nullptr;
        TEntry entry{layers[i], mask, {}, {}};
        TIEBitmap& bitmap = layers[i]->Bitmap();
        if (bitmap.HasAlphaChannel()) entry.Ids.push_back(-1);
        for (int32_t c = 0; c < IEPixelFormatChannels[bitmap.GetPixelFormat()]; ++c) entry.Ids.push_back(c);
        if (mask) entry.Ids.push_back(-2);
        entries.push_back(std::move(entry));
    }

    std::vector<uint8_t> info;
    Put16(info, uint32_t(entries.size()));
    for (TEntry& entry : entries) {
        TIELayer& layer = *entry.Layer;
        TIEBitmap& bitmap = layer.Bitmap();
        Put32(info, uint32_t(layer.PosY));
        Put32(info, uint32_t(layer.PosX));
        Put32(info, uint32_t(layer.PosY + bitmap.GetHeight()));
        Put32(info, uint32_t(layer.PosX + bitmap.GetWidth()));
        Put16(info, uint32_t(entry.Ids.size()));
        for (int32_t id : entry.Ids) {
            Put16(info, uint32_t(id) & 0xFFFF);
            entry.LengthAt.push_back(info.size());
            Put32(info, 0);
        }
        PutText(info, "8BIMnorm");
        info.push_back(uint8_t(std::clamp(layer.Opacity, 0, 255)));
        info.push_back(0);                        // clipping
        info.push_back(layer.Visible ? 0 : 2);    // flags: bit 1 hidden
        info.push_back(0);
        // Extra data: layer-mask data, no blending ranges, the name padded with 1s to 4 bytes.
        std::vector<uint8_t> extra;
        if (entry.Mask) {
            TIELayer& mask = *entry.Mask;
            Put32(extra, 20);
            Put32(extra, uint32_t(mask.PosY));
            Put32(extra, uint32_t(mask.PosX));
            Put32(extra, uint32_t(mask.PosY + mask.Bitmap().GetHeight()));
            Put32(extra, uint32_t(mask.PosX + mask.Bitmap().GetWidth()));
            extra.insert(extra.end(), {0, 0, 0, 0});
        } else {
            Put32(extra, 0);
        }
        Put32(extra, 0);
        const size_t nameLength = std::min<size_t>(layer.Name.size(), 255);
        extra.push_back(uint8_t(nameLength));
        extra.insert(extra.end(), layer.Name.begin(), layer.Name.begin() + std::ptrdiff_t(nameLength));
        while (extra.size() % 4 != 0) extra.push_back(1);
        Put32(info, uint32_t(extra.size()));
        info.insert(info.end(), extra.begin(), extra.end());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        TEntry& entry = entries[i];
        for (size_t c = 0; c < entry.Ids.size(); ++c) {
            const size_t start = info.size();
            const bool mask = entry.Ids[c] == -2;
            PutLayerChannel(info, mask ? entry.Mask->Bitmap() : entry.Layer->Bitmap(), entry.Ids[c], depth, mask);
            Set32(info, entry.LengthAt[c], uint32_t(info.size() - start));
        }
        Report(progress, int32_t(int64_t(i) * 100 / int64_t(entries.size())));
    }
    if ((info.size() & 1) != 0) info.push_back(0);

    // Section length, layer info length, layer info, empty global layer-mask info.
    std::vector<uint8_t> section;
    Put32(section, uint32_t(4 + info.size() + 4));
    Put32(section, uint32_t(info.size()));
    section.insert(section.end(), info.begin(), info.end());
    Put32(section, 0);
    return section;
}

// The pixel format a layer of a document in that format is written in.
TIEPixelFormat LayerFormatFor(TIEPixelFormat merged) {
    switch (ModeOf(merged)) {
        case ModeBitmap: return ie1g;
        case ModeGray: return DepthOf(merged) == 16 ? ie16g : ie8g;
        case ModeIndexed: return ie8p;
        case ModeRGB: return DepthOf(merged) == 16 ? ieRGB48 : (merged == ie32RGB ? ie32RGB : ie24RGB);
        case ModeCMYK: return ieCMYK;
        case ModeLab: return ieCIELab;
        default: return ieNull;
    }
}

}  // namespace

void ReadPSDStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool loadLayers, TIELayerList* layers) {
    TPSDReadContext ctx{TPSDInput(stream), params, progress, {}, {}, -1, false, false};
    TPSDInput& in = ctx.In;
    Report(progress, 0);
    ctx.Header = ReadHeader(in);
    const TPSDHeader& h = ctx.Header;
    if (!HeaderAccepted(h, in.Failed) || h.Width < 1 || h.Height < 1 || h.Width > MaxSide || h.Height > MaxSide) {
        Abort(progress);
        return;
    }
    params.Width = int32_t(h.Width);
    params.Height = int32_t(h.Height);
    params.BitsPerSample = h.Depth;
    params.SamplesPerPixel = h.Channels;
    params.DpiX = 96;
    params.DpiY = 96;

    // Colour-mode data: a 768-byte palette as three planes.
    int64_t length = in.U32();
    if (in.Failed || length > in.Remaining()) {
        Abort(progress);
        return;
    }
    if (length == 768) {
        uint8_t planes[768];
        in.Bytes(planes, 768);
        ctx.Palette.resize(256);
        for (int i = 0; i < 256; ++i) ctx.Palette[size_t(i)] = TRGB{planes[512 + i], planes[256 + i], planes[i]};
    } else {
        in.Seek(in.Position() + length);
    }

    length = in.U32();
    if (in.Failed || length > in.Remaining()) {
        Abort(progress);
        return;
    }
    ReadResources(ctx, in.Position() + length, bitmap);

    length = in.U32();
    if (in.Failed || length > in.Remaining()) {
        Abort(progress);
        return;
    }
    const int64_t layersEnd = in.Position() + length;
    if (length >= 6) {
        const int64_t sectionStart = in.Position();
        const int64_t infoLength = in.U32();
        const int16_t layerCount = int16_t(in.U16());
        ctx.MergedAlpha = !in.Failed && infoLength >= 2 && layerCount < 0;
        in.Failed = false;
        in.Seek(sectionStart);
    }
    if (length > 0 && layers != nullptr && !ReadLayers(ctx, layersEnd, loadLayers && !ctx.ThumbnailTaken, *layers)) {
        Abort(progress);
        return;
    }
    in.Seek(layersEnd);

    const bool layersRead = layers != nullptr && !layers->empty();
    if (bitmap != nullptr && !ctx.ThumbnailTaken && (!loadLayers || !layersRead)) {
        if (!ReadMergedImage(ctx, *bitmap)) {
            Abort(progress);
            return;
        }
    }
    if (!params.NativePixelFormat) {
        auto toRGB = [](TIEBitmap& image) {
            if (!image.IsEmpty() && image.GetPixelFormat() != ie24RGB && image.GetPixelFormat() != ie1g)
                image.SetPixelFormat(ie24RGB);
        };
        if (bitmap != nullptr && !ctx.ThumbnailTaken) toRGB(*bitmap);
        if (layers != nullptr)
            for (const auto& layer : *layers)
                if (!layer->IsMaskLayer) toRGB(layer->Bitmap());
    }
    Report(progress, 100);
}

void ReadPSDStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress) {
    ReadPSDStream(stream, bitmap, params, progress, false, nullptr);
}

void WritePSDStream(TStream& stream, TIOParamsVals& params, TProgressRec& progress, TIEBitmap& bitmap) {
    WritePSDStream(stream, params, progress, std::vector<TIELayer*>(), bitmap);
}

void WritePSDStream(TStream& stream, TIOParamsVals& params, TProgressRec& progress,
                    const std::vector<TIELayer*>& layers, TIEBitmap& bitmap) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    const int32_t mode = ModeOf(format);
    if (mode < 0 || bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 || bitmap.GetWidth() > MaxSide ||
        bitmap.GetHeight() > MaxSide) {
        Abort(progress);
        return;
    }
    const int32_t depth = DepthOf(format);
    const int32_t channels = IEPixelFormatChannels[format];
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();

    std::vector<uint8_t> out;
    PutText(out, "8BPS");
    Put16(out, 1);
    out.insert(out.end(), 6, 0);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(height));
    Put32(out, uint32_t(width));
    Put16(out, uint32_t(depth));
    Put16(out, uint32_t(mode));

    if (format == ie8p) {
        Put32(out, 768);
        for (int plane = 0; plane < 3; ++plane)
            for (int32_t i = 0; i < 256; ++i) {
                const TRGB color = bitmap.GetPaletteColor(i);
                out.push_back(plane == 0 ? color.r : plane == 1 ? color.g : color.b);
            }
    } else {
        Put32(out, 0);
    }

    const std::vector<uint8_t> resources = Resources(params, bitmap);
    Put32(out, uint32_t(resources.size()));
    out.insert(out.end(), resources.begin(), resources.end());

    // The layers are written from copies in the document's format at their displayed sizes, so
    // that saving leaves the caller's layers as they are. Without layers the image is the only
    // one.
    std::vector<std::unique_ptr<TIELayer>> copies;
    std::vector<TIELayer*> written;
    if (layers.empty()) {
        copies.push_back(std::make_unique<TIELayer>(nullptr, &bitmap, true));
        written.push_back(copies.back().get());
    }
    for (TIELayer* layer : layers) {
        auto copy = std::make_unique<TIELayer>();
        copy->Bitmap().SetLocation(ieMemory);
        copy->CopyFrom(*layer);
        TIEBitmap& pixels = copy->Bitmap();
        if (pixels.IsEmpty()) continue;
        if (copy->IsMaskLayer) {
            pixels.RemoveAlphaChannel(false, clWhite);
            pixels.SetPixelFormat(ie8g);
        } else {
            const TIEPixelFormat layerFormat = LayerFormatFor(format);
            if (pixels.GetPixelFormat() != layerFormat) pixels.SetPixelFormat(layerFormat);
            if (pixels.GetWidth() != layer->GetWidth() || pixels.GetHeight() != layer->GetHeight()) {
                TIEBitmap resampled;
                resampled.SetLocation(ieMemory);
                if (!resampled.Allocate(layer->GetWidth(), layer->GetHeight(), layerFormat)) {
                    Abort(progress);
                    return;
                }
                ResampleBitmap(pixels, resampled, layer->OwnFilter ? layer->Filter : rfNone, nullptr, nullptr);
                pixels.Assign(&resampled);
            }
            if (pixels.GetPixelFormat() != layerFormat || pixels.IsEmpty()) {
                Abort(progress);
                return;
            }
        }
        written.push_back(copy.get());
        copies.push_back(std::move(copy));
    }
    const std::vector<uint8_t> layerSection = LayerSection(written, depth, progress);
    out.insert(out.end(), layerSection.begin(), layerSection.end());

    // The merged image: PackBits rows of every channel, the byte counts first (channel-major).
    Put16(out, 1);
    const size_t table = out.size();
    out.resize(out.size() + size_t(channels) * size_t(height) * 2);
    std::vector<uint8_t> row;
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t y = 0; y < height; ++y) {
            ChannelRow(bitmap, c, y, row);
            Set16(out, table + (size_t(c) * size_t(height) + size_t(y)) * 2,
                  uint32_t(PSDPackBits(row.data(), row.size(), out)));
        }
        Report(progress, int32_t(int64_t(c + 1) * 100 / channels));
    }
    if (stream.Write(out.data(), int64_t(out.size())) != int64_t(out.size())) Abort(progress);
}
