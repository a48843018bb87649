// JPEG 2000 reading and writing through OpenJPEG.
#include "imageio/jp2filt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imagecore/ieutilsText.h"
#include "imageio/vuridarioFormats.h"
#include "loaders/LibOpenJPEG.h"

namespace {

// Decoded samples (4 bytes each, all components) beyond this are refused before decoding, and
// so are more than the code stream could describe: 64 MB, and 4,096 bytes per byte of the stream
// beyond (a flat image compresses about that well), so that a few bytes cannot claim a gigabyte.
constexpr int64_t MaxDecodedBytes = int64_t{1} << 30;
constexpr int64_t DecodedBytesFree = int64_t{64} << 20;
constexpr int64_t DecodedBytesPerFileByte = 4096;
// The smallest tile-part: a start-of-tile marker segment (12 bytes) and a start-of-data marker.
constexpr uint64_t MinTilePartBytes = 14;

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The number of tiles the image size segment of the code stream at start (in a JP2 file, the
// contiguous code stream box's) declares; 0 when there is no such segment to read or its sizes are
// not valid, which the codec then reports itself. The stream's position is kept.
uint64_t DeclaredTiles(TStream& stream, int64_t start, bool isJP2) {
    const int64_t kept = stream.Position();
    const int64_t end = stream.Size();
    int64_t codeStream = start;
    uint8_t bytes[44];
    if (isJP2) {
        // The top-level boxes: length (1: a 64-bit length follows, 0: to the end) and type.
        codeStream = -1;
        for (int64_t box = start; box + 8 <= end;) {
            stream.SetPosition(box);
            if (stream.Read(bytes, 16) < 8) break;
            int64_t length = BigEndian32(bytes), header = 8;
            if (length == 1) {
                const uint64_t wide = uint64_t(BigEndian32(bytes + 8)) << 32 | BigEndian32(bytes + 12);
                length = wide > uint64_t(end - box) ? end - box + 1 : int64_t(wide);
                header = 16;
            } else if (length == 0) {
                length = end - box;
            }
            if (std::memcmp(bytes + 4, "jp2c", 4) == 0) {
                codeStream = box + header;
                break;
            }
            if (length < header) break;
            box += length;
        }
    }
    uint64_t tiles = 0;
    stream.SetPosition(std::max<int64_t>(codeStream, 0));
    // SOC, then SIZ: length, capabilities, image size and offset, tile size and offset.
    if (codeStream >= 0 && stream.Read(bytes, 44) == 44 && bytes[0] == 0xFF && bytes[1] == 0x4F && bytes[2] == 0xFF &&
        bytes[3] == 0x51) {
        const uint64_t width = BigEndian32(bytes + 8), height = BigEndian32(bytes + 12);
        const uint64_t tileWidth = BigEndian32(bytes + 24), tileHeight = BigEndian32(bytes + 28);
        const uint64_t tileX = BigEndian32(bytes + 32), tileY = BigEndian32(bytes + 36);
        if (tileWidth > 0 && tileHeight > 0 && tileX < width && tileY < height)
            tiles = ((width - tileX + tileWidth - 1) / tileWidth) * ((height - tileY + tileHeight - 1) / tileHeight);
    }
    stream.SetPosition(kept);
    return tiles;
}

void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}
bool Aborted(const TProgressRec& progress) { return progress.Aborting && *progress.Aborting; }

void Quiet(const char*, void*) {}

struct TCodecDeleter {
    void operator()(opj_codec_t* codec) const { OpenJPEGLib().opj_destroy_codec(codec); }
};
struct TStreamDeleter {
    void operator()(opj_stream_t* stream) const { OpenJPEGLib().opj_stream_destroy(stream); }
};
struct TImageDeleter {
    void operator()(opj_image_t* image) const { OpenJPEGLib().opj_image_destroy(image); }
};
using TCodecPtr = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TStreamPtr = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TImagePtr = std::unique_ptr<opj_image_t, TImageDeleter>;

// The caller's stream seen by the library: offsets count from where the read or write began.
struct TStreamBridge {
    TStream& Stream;
    int64_t Start;
};

OPJ_SIZE_T BridgeRead(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* bridge = static_cast<TStreamBridge*>(user);
    const int64_t got = bridge->Stream.Read(buffer, int64_t(size));
    return got > 0 ? OPJ_SIZE_T(got) : OPJ_SIZE_T(-1);
}
OPJ_SIZE_T BridgeWrite(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* bridge = static_cast<TStreamBridge*>(user);
    const int64_t written = bridge->Stream.Write(buffer, int64_t(size));
    return written == int64_t(size) ? size : OPJ_SIZE_T(-1);
}
OPJ_OFF_T BridgeSkip(OPJ_OFF_T count, void* user) {
    auto* bridge = static_cast<TStreamBridge*>(user);
    bridge->Stream.SetPosition(bridge->Stream.Position() + count);
    return count;
}
OPJ_BOOL BridgeSeek(OPJ_OFF_T offset, void* user) {
    auto* bridge = static_cast<TStreamBridge*>(user);
    bridge->Stream.SetPosition(bridge->Start + offset);
    return OPJ_TRUE;
}

TStreamPtr MakeStream(TStreamBridge& bridge, bool input) {
    TStreamPtr stream(OpenJPEGLib().opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
    if (!stream) return stream;
    OpenJPEGLib().opj_stream_set_user_data(stream.get(), &bridge, nullptr);
    if (input) {
        OpenJPEGLib().opj_stream_set_user_data_length(stream.get(),
                                        OPJ_UINT64(std::max<int64_t>(0, bridge.Stream.Size() - bridge.Start)));
        OpenJPEGLib().opj_stream_set_read_function(stream.get(), BridgeRead);
    } else {
        OpenJPEGLib().opj_stream_set_write_function(stream.get(), BridgeWrite);
    }
    OpenJPEGLib().opj_stream_set_skip_function(stream.get(), BridgeSkip);
    OpenJPEGLib().opj_stream_set_seek_function(stream.get(), BridgeSeek);
    return stream;
}

void SilenceCodec(opj_codec_t* codec) {
    OpenJPEGLib().opj_set_error_handler(codec, Quiet, nullptr);
    OpenJPEGLib().opj_set_warning_handler(codec, Quiet, nullptr);
    OpenJPEGLib().opj_set_info_handler(codec, Quiet, nullptr);
}

// YCbCr to RGB offsets for 8-bit chroma values, from the weights 0.299, 0.587, 0.114.
struct TYCbCrTables {
    std::array<int32_t, 256> RedFromCr{}, BlueFromCb{}, GreenFromCr{}, GreenFromCb{};
    TYCbCrTables() {
        for (int32_t v = 0; v < 256; ++v) {
            const double d = v - 128;
            RedFromCr[size_t(v)] = int32_t(std::lround(d * 1.402));
            BlueFromCb[size_t(v)] = int32_t(std::lround(d * 1.772));
            GreenFromCr[size_t(v)] = int32_t(std::lround(-(d * 0.299 * 1.402 / 0.587)));
            GreenFromCb[size_t(v)] = int32_t(std::lround(-(d * 0.114 * 1.772 / 0.587)));
        }
    }
};
const TYCbCrTables& YCbCr() {
    static const TYCbCrTables tables;
    return tables;
}

enum class TJ2000Space { Gray, RGB, YCbCr };

// The top 8 bits of a sample of the given precision (1 to 32).
uint8_t Top8(int32_t sample, uint32_t precision) {
    return uint8_t((uint32_t(sample) << (32 - precision)) >> 24);
}

// Per output pixel column (or row) of a decoded piece, the index of a component's sample within
// the piece: pixel p of the reference grid takes the sample at p / step on the component's grid;
// a pixel whose sample the piece lacks takes the nearest one it holds.
std::vector<uint32_t> IndexMap(uint32_t pieceStart, uint32_t count, uint32_t compStart, uint32_t step,
                               uint32_t compSize) {
    std::vector<uint32_t> map(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t index = int64_t((uint64_t(pieceStart) + i) / step) - int64_t(compStart);
        map[i] = uint32_t(std::clamp<int64_t>(index, 0, int64_t(compSize) - 1));
    }
    return map;
}

// What turns decoded pieces (tiles or bands) of the codec's image into bitmap pixels.
struct TPieceConverter {
    TIEBitmap& Bitmap;
    TJ2000Space Space;
    bool Bilevel;
    size_t Used;
    std::array<uint32_t, 3> Colour;
    uint32_t ImageX0, ImageY0;   // the image's origin on the reference grid

    // Writes the pixels [x0, x1) x [y0, y1) of the reference grid from the piece the codec last
    // decoded into image; false when the piece lacks a component's samples.
    bool Convert(const opj_image_t& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        std::array<const opj_image_comp_t*, 3> comps{};
        std::array<std::vector<uint32_t>, 3> columns, rows;
        for (size_t i = 0; i < Used; ++i) {
            comps[i] = &image.comps[Colour[i]];
            if (comps[i]->data == nullptr || comps[i]->w < 1 || comps[i]->h < 1) return false;
            columns[i] = IndexMap(x0, x1 - x0, comps[i]->x0, comps[i]->dx, comps[i]->w);
            rows[i] = IndexMap(y0, y1 - y0, comps[i]->y0, comps[i]->dy, comps[i]->h);
        }
        auto sample = [&](size_t c, uint32_t x, uint32_t y) {
            return comps[c]->data[size_t(rows[c][y]) * comps[c]->w + columns[c][x]];
        };
        const TYCbCrTables& tables = YCbCr();
        const uint32_t left = x0 - ImageX0;
        for (uint32_t y = 0; y < y1 - y0; ++y) {
            uint8_t* row = Bitmap.GetScanline(int32_t(y0 - ImageY0 + y));
            for (uint32_t x = 0; x < x1 - x0; ++x) {
                const uint32_t column = left + x;
                if (Bilevel) {
                    const uint8_t bit = uint8_t(0x80 >> (column & 7));
                    if (sample(0, x, y) != 0)
                        row[column >> 3] |= bit;
                    else
                        row[column >> 3] &= uint8_t(~bit);
                    continue;
                }
                uint8_t* pixel = row + 3 * size_t(column);
                const uint8_t first = Top8(sample(0, x, y), comps[0]->prec);
                if (Space == TJ2000Space::Gray) {
                    pixel[0] = pixel[1] = pixel[2] = first;
                } else if (Space == TJ2000Space::RGB) {
                    pixel[2] = first;
                    pixel[1] = Top8(sample(1, x, y), comps[1]->prec);
                    pixel[0] = Top8(sample(2, x, y), comps[2]->prec);
                } else {
                    const uint8_t cb = Top8(sample(1, x, y), comps[1]->prec);
                    const uint8_t cr = Top8(sample(2, x, y), comps[2]->prec);
                    pixel[2] = uint8_t(std::clamp(first + tables.RedFromCr[cr], 0, 255));
                    pixel[1] = uint8_t(std::clamp(first + tables.GreenFromCb[cb] + tables.GreenFromCr[cr], 0, 255));
                    pixel[0] = uint8_t(std::clamp(first + tables.BlueFromCb[cb], 0, 255));
                }
            }
        }
        return true;
    }
};

struct TCodestreamInfoDeleter {
    void operator()(opj_codestream_info_v2_t* info) const { OpenJPEGLib().opj_destroy_cstr_info(&info); }
};

}  // namespace

std::string J2000EncoderOptions(const TIOParamsVals& params) {
    std::string options = "rate=" + IEFloatToStrDot(params.J2000Rate);
    if (params.J2000ProgressionOrder == 0) options += " prg=lrcp";
    if (params.J2000ProgressionOrder == 1) options += " prg=rlcp";
    return options;
}

void ReadJ2000Stream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                     bool headerOnly, const TJ2000Pieces& pieces) {
    const bool isJP2 = iesignature::IsJP2(stream);
    if (!isJP2 && !iesignature::IsJ2K(stream)) {
        Abort(progress);
        return;
    }
    // Without the codec library the file is refused as unreadable (the reason is reported once).
    if (LoadLibOpenJPEG() == nullptr) {
        Abort(progress);
        return;
    }
    // Every tile of a complete code stream has a tile-part of its own: a stream too short for one
    // tile-part a tile is missing tiles, which the decode refuses anyway, but only after the codec
    // has set up every tile the header declares (seconds and hundreds of megabytes from a few bytes).
    const int64_t start = stream.Position();
    if (DeclaredTiles(stream, start, isJP2) > uint64_t(std::max<int64_t>(0, stream.Size() - start)) / MinTilePartBytes) {
        Abort(progress);
        return;
    }
    TStreamBridge bridge{stream, start};
    TCodecPtr codec(OpenJPEGLib().opj_create_decompress(isJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TStreamPtr input = MakeStream(bridge, true);
    opj_dparameters_t setup;
    OpenJPEGLib().opj_set_default_decoder_parameters(&setup);
    opj_image_t* rawImage = nullptr;
    if (!codec || !input) {
        Abort(progress);
        return;
    }
    SilenceCodec(codec.get());
    const bool headerRead = OpenJPEGLib().opj_setup_decoder(codec.get(), &setup) && OpenJPEGLib().opj_read_header(input.get(), codec.get(), &rawImage);
    TImagePtr image(rawImage);
    if (!headerRead || !image || image->numcomps < 1 || image->x1 <= image->x0 || image->y1 <= image->y0) {
        Abort(progress);
        return;
    }
    const uint32_t width = image->x1 - image->x0;
    const uint32_t height = image->y1 - image->y0;

    // The colour components: the non-alpha ones in order.
    std::vector<uint32_t> colour;
    for (uint32_t i = 0; i < image->numcomps; ++i)
        if (image->comps[i].alpha == 0) colour.push_back(i);
    TJ2000Space space;
    switch (image->color_space) {
        case OPJ_CLRSPC_GRAY: space = TJ2000Space::Gray; break;
        case OPJ_CLRSPC_SRGB: space = TJ2000Space::RGB; break;
        case OPJ_CLRSPC_SYCC: space = TJ2000Space::YCbCr; break;
        case OPJ_CLRSPC_UNKNOWN:
        case OPJ_CLRSPC_UNSPECIFIED:
            // A code stream names no colour space: three components with sub-sampled second and
            // third ones are luma and chroma, other three-component images RGB.
            if (colour.size() < 3)
                space = TJ2000Space::Gray;
            else if (image->comps[colour[0]].dx == 1 && image->comps[colour[0]].dy == 1 &&
                     (image->comps[colour[1]].dx > 1 || image->comps[colour[1]].dy > 1))
                space = TJ2000Space::YCbCr;
            else
                space = TJ2000Space::RGB;
            break;
        default:
            Abort(progress);
            return;
    }
    const size_t used = space == TJ2000Space::Gray ? 1 : 3;
    if (colour.size() < used || width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) {
        Abort(progress);
        return;
    }
    for (size_t i = 0; i < used; ++i) {
        const opj_image_comp_t& comp = image->comps[colour[i]];
        if (comp.prec < 1 || comp.prec > 32 || comp.dx < 1 || comp.dy < 1) {
            Abort(progress);
            return;
        }
    }
    params.Width = int32_t(width);
    params.Height = int32_t(height);
    params.BitsPerSample = int32_t(image->comps[colour[0]].prec);
    params.SamplesPerPixel = int32_t(used);
    params.DpiX = IEDefaultDpiX;
    params.DpiY = IEDefaultDpiY;
    params.ColorMap.clear();
    if (headerOnly) return;

    const int64_t fileBytes = std::max<int64_t>(0, stream.Size() - bridge.Start);
    const int64_t budget = std::min(MaxDecodedBytes, DecodedBytesFree + fileBytes * DecodedBytesPerFileByte);
    if (uint64_t(width) * height > uint64_t(budget / 4 / image->numcomps)) {
        Abort(progress);
        return;
    }
    std::unique_ptr<opj_codestream_info_v2_t, TCodestreamInfoDeleter> info(OpenJPEGLib().opj_get_cstr_info(codec.get()));
    if (!info || info->tw < 1 || info->th < 1) {
        Abort(progress);
        return;
    }

    // The picture is made in a bitmap of its own and handed over whole, so that a failure in a
    // later piece leaves the caller's bitmap as it was.
    TIEBitmap decoded;
    const bool bilevel = params.BitsPerSample == 1 && used == 1;
    if (!decoded.Allocate(int32_t(width), int32_t(height), bilevel ? ie1g : ie24RGB)) {
        Abort(progress);
        return;
    }
    TPieceConverter converter{decoded, space, bilevel, used, {}, image->x0, image->y0};
    for (size_t i = 0; i < used; ++i) converter.Colour[i] = colour[i];
    // The codec rewrites the image record's area and components with each piece it decodes.
    const uint32_t imageX0 = image->x0, imageY0 = image->y0, imageX1 = image->x1, imageY1 = image->y1;
    std::vector<uint32_t> rowSteps;   // the vertical sub-sampling of the used components
    for (size_t i = 0; i < used; ++i) rowSteps.push_back(image->comps[colour[i]].dy);
    if (bilevel)
        for (int32_t y = 0; y < decoded.GetHeight(); ++y) std::memset(decoded.GetScanline(y), 0, size_t(decoded.GetRowLen()));

    auto reportPiece = [&](uint64_t done, uint64_t total) {
        if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(done * 100 / total));
    };
    progress.Factor = 100.0 / height;
    const uint64_t tiles = uint64_t(info->tw) * info->th;
    if (tiles > 1) {
        // Tile by tile: the codec holds one tile's samples at a time.
        for (uint64_t tile = 0; tile < tiles; ++tile) {
            if (!OpenJPEGLib().opj_get_decoded_tile(codec.get(), input.get(), image.get(), OPJ_UINT32(tile)) ||
                image->x0 < imageX0 || image->y0 < imageY0 || image->x1 > imageX1 || image->y1 > imageY1 ||
                image->x1 <= image->x0 || image->y1 <= image->y0 ||
                !converter.Convert(*image, image->x0, image->y0, image->x1, image->y1)) {
                Abort(progress);
                return;
            }
            reportPiece(tile + 1, tiles);
            if (Aborted(progress)) return;
        }
    } else {
        // One tile: bands of rows through the codec's decode area. The area reaches up to the
        // first reference row of each sub-sampled component's sample that the band's top row
        // takes, so that the band's first pixels have the samples the whole image gives them.
        const uint64_t rowBytes = uint64_t(width) * 4 * image->numcomps;
        const uint32_t bandRows =
            rowBytes * height <= uint64_t(std::max<int64_t>(pieces.WholeBytes, 0))
                ? height
                : uint32_t(std::clamp<uint64_t>(uint64_t(std::max<int64_t>(pieces.BandBytes, 1)) / rowBytes, 1, height));
        for (uint32_t top = imageY0; top < imageY1;) {
            const uint32_t bottom = uint32_t(std::min<uint64_t>(imageY1, uint64_t(top) + bandRows));
            uint32_t areaTop = top;
            for (const uint32_t step : rowSteps) areaTop = std::min(areaTop, top / step * step);
            areaTop = std::max(areaTop, imageY0);
            if (!OpenJPEGLib().opj_set_decode_area(codec.get(), image.get(), OPJ_INT32(imageX0), OPJ_INT32(areaTop),
                                                   OPJ_INT32(imageX1), OPJ_INT32(bottom)) ||
                !OpenJPEGLib().opj_decode(codec.get(), input.get(), image.get()) ||
                !converter.Convert(*image, imageX0, top, imageX1, bottom)) {
                Abort(progress);
                return;
            }
            top = bottom;
            reportPiece(top - imageY0, height);
            if (Aborted(progress)) return;
        }
    }
    if (!OpenJPEGLib().opj_end_decompress(codec.get(), input.get())) {
        Abort(progress);
        return;
    }
    decoded.TransferTo(bitmap);
}

void WriteJ2000Stream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                      int32_t format) {
    const TIEPixelFormat pixelFormat = bitmap.GetPixelFormat();
    if (pixelFormat == ie1g) {
        params.BitsPerSample = 1;
        params.J2000ColorSpace = 0;
    }
    if ((pixelFormat != ie1g && pixelFormat != ie24RGB) || params.J2000ColorSpace > 2 || bitmap.GetWidth() < 1 ||
        bitmap.GetHeight() < 1 || (format != 0 && format != 1)) {
        Abort(progress);
        return;
    }
    if (LoadLibOpenJPEG() == nullptr) {
        Abort(progress);
        return;
    }
    const int32_t bits = std::clamp(params.BitsPerSample < 1 ? 8 : params.BitsPerSample, 1, 16);
    const double maximum = double((1u << bits) - 1);
    const uint32_t width = uint32_t(bitmap.GetWidth());
    const uint32_t height = uint32_t(bitmap.GetHeight());
    const bool gray = params.J2000ColorSpace == 0;
    bool withAlpha = false;
    if (!gray && bitmap.HasAlphaChannel()) {
        bitmap.GetAlphaChannel()->SyncFull();
        withAlpha = !bitmap.GetAlphaChannel()->Full();
    }
    const uint32_t count = gray ? 1 : withAlpha ? 4 : 3;

    std::array<opj_image_cmptparm_t, 4> componentSetup{};
    for (uint32_t c = 0; c < count; ++c) {
        componentSetup[c].dx = componentSetup[c].dy = 1;
        componentSetup[c].w = width;
        componentSetup[c].h = height;
        componentSetup[c].prec = uint32_t(bits);
        componentSetup[c].sgnd = 0;
    }
    TImagePtr image(OpenJPEGLib().opj_image_create(count, componentSetup.data(), gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image) {
        Abort(progress);
        return;
    }
    image->x0 = image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    if (withAlpha) image->comps[3].alpha = 1;

    auto scaled = [&](int32_t value) { return int32_t(value / 255.0 * maximum); };
    progress.Factor = 100.0 / height;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.GetScanline(int32_t(y));
        const uint8_t* alpha = withAlpha ? bitmap.GetAlphaChannel()->GetScanline(int32_t(y)) : nullptr;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            if (pixelFormat == ie1g) {
                image->comps[0].data[at] = (row[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0;
                continue;
            }
            const uint8_t* pixel = row + 3 * size_t(x);
            if (gray) {
                const int32_t value = (pixel[2] * IEGrayWeightRed + pixel[1] * IEGrayWeightGreen +
                                       pixel[0] * IEGrayWeightBlue) / 100;
                image->comps[0].data[at] = scaled(value);
            } else {
                image->comps[0].data[at] = scaled(pixel[2]);
                image->comps[1].data[at] = scaled(pixel[1]);
                image->comps[2].data[at] = scaled(pixel[0]);
                if (alpha) image->comps[3].data[at] = scaled(alpha[x]);
            }
        }
        if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(y * progress.Factor));
        if (Aborted(progress)) return;
    }

    opj_cparameters_t setup;
    OpenJPEGLib().opj_set_default_encoder_parameters(&setup);
    setup.tcp_numlayers = 1;
    setup.cp_disto_alloc = 1;
    setup.tcp_rates[0] = 0;   // lossless
    if (params.J2000Rate > 0 && params.J2000Rate < 1) {
        setup.tcp_rates[0] = float(1.0 / params.J2000Rate);   // compression ratio
        setup.irreversible = 1;
    }
    if (params.J2000ProgressionOrder == 1) setup.prog_order = OPJ_RLCP;
    setup.tcp_mct = count >= 3 ? 1 : 0;
    // Fewer resolution levels for small images: the smallest level must keep a pixel.
    const uint32_t side = std::min(width, height);
    setup.numresolution = 1;
    while (setup.numresolution < 6 && (1u << setup.numresolution) <= side) ++setup.numresolution;

    TStreamBridge bridge{stream, stream.Position()};
    TCodecPtr codec(OpenJPEGLib().opj_create_compress(format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TStreamPtr output = MakeStream(bridge, false);
    if (!codec || !output) {
        Abort(progress);
        return;
    }
    SilenceCodec(codec.get());
    if (!OpenJPEGLib().opj_setup_encoder(codec.get(), &setup, image.get()) ||
        !OpenJPEGLib().opj_start_compress(codec.get(), image.get(), output.get()) || !OpenJPEGLib().opj_encode(codec.get(), output.get()) ||
        !OpenJPEGLib().opj_end_compress(codec.get(), output.get()))
        Abort(progress);
}
