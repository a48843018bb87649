// Photoshop document reading and writing. All numbers in the file are big-endian.
#include "imageio/psdfilt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutilsICC.h"
#include "imagecore/ieutilsJPEGMarkers.h"
#include "imageio/jpegfilt.h"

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
        if (count < 0 || stream_.Read(dst, count) != count) {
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
           header.Channels >= 1 && header.Channels <= 24 && header.Depth >= 1 && header.Depth <= 16 &&
           header.Mode >= 0 && header.Mode <= 9;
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
    if (depth == 16) {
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
            StoreChannelRow(bitmap, h.Depth, c, y, row.data(), ctx.TransparentIndex);
        }
        Report(ctx.Progress, int32_t(int64_t(c + 1) * 100 / h.Channels));
        if (Aborted(ctx.Progress)) return true;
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

// The layer section holding the bitmap as its only layer at 0,0, visible and fully opaque.
std::vector<uint8_t> LayerSection(TIEBitmap& bitmap, int32_t depth, TProgressRec& progress) {
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    const int32_t colorChannels = IEPixelFormatChannels[bitmap.GetPixelFormat()];
    const bool hasAlpha = bitmap.HasAlphaChannel();
    std::vector<int32_t> ids;
    if (hasAlpha) ids.push_back(-1);
    for (int32_t c = 0; c < colorChannels; ++c) ids.push_back(c);

    std::vector<uint8_t> info;
    Put16(info, 1);   // layer count
    Put32(info, 0);   // top
    Put32(info, 0);   // left
    Put32(info, uint32_t(height));
    Put32(info, uint32_t(width));
    Put16(info, uint32_t(ids.size()));
    std::vector<size_t> lengthAt;
    for (int32_t id : ids) {
        Put16(info, uint32_t(id) & 0xFFFF);
        lengthAt.push_back(info.size());
        Put32(info, 0);
    }
    PutText(info, "8BIMnorm");
    info.push_back(255);   // opacity
    info.push_back(0);     // clipping
    info.push_back(0);     // flags: visible
    info.push_back(0);
    Put32(info, 12);   // extra data: no mask, no blending ranges, the empty name padded to 4
    Put32(info, 0);
    Put32(info, 0);
    info.insert(info.end(), {0, 1, 1, 1});

    std::vector<uint8_t> row;
    for (size_t i = 0; i < ids.size(); ++i) {
        const size_t start = info.size();
        Put16(info, 1);
        const size_t table = info.size();
        info.resize(info.size() + size_t(height) * 2);
        for (int32_t y = 0; y < height; ++y) {
            if (ids[i] < 0)
                AlphaRow(bitmap, depth, y, row);
            else
                ChannelRow(bitmap, ids[i], y, row);
            Set16(info, table + size_t(y) * 2, uint32_t(PSDPackBits(row.data(), row.size(), info)));
        }
        Set32(info, lengthAt[i], uint32_t(info.size() - start));
    }
    Report(progress, 0);
    if ((info.size() & 1) != 0) info.push_back(0);

    // Section length, layer info length, layer info, empty global layer-mask info.
    std::vector<uint8_t> section;
    Put32(section, uint32_t(4 + info.size() + 4));
    Put32(section, uint32_t(info.size()));
    section.insert(section.end(), info.begin(), info.end());
    Put32(section, 0);
    return section;
}

}  // namespace

void ReadPSDStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress) {
    TPSDReadContext ctx{TPSDInput(stream), params, progress, {}, {}, -1, false};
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

    // The layers are not taken apart: the merged image follows the section.
    length = in.U32();
    if (in.Failed || length > in.Remaining()) {
        Abort(progress);
        return;
    }
    in.Seek(in.Position() + length);

    if (bitmap != nullptr && !ctx.ThumbnailTaken) {
        if (!ReadMergedImage(ctx, *bitmap)) {
            Abort(progress);
            return;
        }
        if (!params.NativePixelFormat && bitmap->GetPixelFormat() != ie24RGB && bitmap->GetPixelFormat() != ie1g)
            bitmap->SetPixelFormat(ie24RGB);
    }
    Report(progress, 100);
}

void WritePSDStream(TStream& stream, TIOParamsVals& params, TProgressRec& progress, TIEBitmap& bitmap) {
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

    const std::vector<uint8_t> layers = LayerSection(bitmap, depth, progress);
    out.insert(out.end(), layers.begin(), layers.end());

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
