// TIFF strip and tile decoding: each block (strip or tile) is decompressed into a buffer of
// exactly the size its rows need, unpacked into 16-bit samples, and the samples are converted to
// the bitmap's pixel format; one conversion serves every compression, depth and planar layout.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imageio/jpegfilt.h"
#include "imageio/tifccitt.h"
#include "imageio/tiffiltInternal.h"
#include "imageio/vuridarioColors.h"

using namespace tiffinternal;

namespace {

class TPageDecoder {
public:
    TPageDecoder(const TIFFFile& file, const TIFFPage& page, TIEBitmap& bitmap, TIEMask* alpha, bool associated,
                 TIOParamsVals& params, TProgressRec& progress)
        : file_(file), page_(page), bitmap_(bitmap), alpha_(alpha), associated_(associated), params_(params),
          progress_(progress), format_(bitmap.GetPixelFormat()) {
        maxValue_ = page.BitsPerSample >= 16 ? 65535u : (1u << page.BitsPerSample) - 1;
        colorChannels_ = ColorChannels(page.Photometric);
        // Data units fill three samples a pixel; a page that claims fewer has no YCbCr to expand.
        subsampled_ = page.Photometric == 6 && page.Compression != 7 && page.BitsPerSample == 8 &&
                      page.SamplesPerPixel >= 3 && (page.YCbCrH > 1 || page.YCbCrV > 1);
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
            blockX_ = x0;
            blockY_ = y0;
            if (!planar && DirectRGB()) {
                // 8-bit RGB goes from the block's bytes to the bitmap's rows without the samples.
                if (StoreRGBBlock(uint64_t(block), x0, y0, blockWidth, rows)) Report(page_.Tiled ? (block % across == across - 1 ? rows : 0) : rows);
                continue;
            }
            samples_.assign(size_t(blockWidth * rows * page_.SamplesPerPixel), 0);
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
    std::vector<uint8_t> raw_;        // a decompressed block of the direct RGB path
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

    // Chunky 8-bit RGB without alpha into a 24-bit bitmap: the common case of photographs and
    // scans, which needs neither 16-bit samples nor a per-pixel scaling.
    bool DirectRGB() const {
        return format_ == ie24RGB && page_.Photometric == 2 && page_.BitsPerSample == 8 && page_.SamplesPerPixel == 3 &&
               !subsampled_ && page_.Compression != 6 && page_.Compression != 7 && (page_.Compression < 2 || page_.Compression > 4) &&
               (page_.Predictor == 1 || page_.Predictor == 2) && alpha_ == nullptr;
    }

    // One block of chunky 8-bit RGB: an uncompressed block is read where it lies in the file,
    // any other is decompressed once; the rows are stored with the predictor undone. False when
    // the block has no data.
    bool StoreRGBBlock(uint64_t index, int64_t x0, int64_t y0, int64_t width, int64_t rows) {
        auto [data, size] = BlockBytes(index);
        if (data == nullptr || size == 0) return false;
        const int64_t rowBytes = width * 3;
        const int64_t expected = rowBytes * rows;
        const uint8_t* source = data;
        if (page_.Compression != 1 || page_.FillOrder == 2 || size < uint64_t(expected)) {
            raw_.assign(size_t(expected), 0);
            if (!Decompress(data, size, raw_, rowBytes, width, rows)) return false;
            source = raw_.data();
        }
        const int64_t visibleWidth = std::min(width, page_.Width - x0);
        const int64_t visibleRows = std::min(rows, page_.Height - y0);
        for (int64_t y = 0; y < visibleRows; ++y) {
            const uint8_t* in = source + y * rowBytes;
            uint8_t* out = bitmap_.GetScanline(int32_t(y0 + y)) + 3 * x0;
            if (page_.Predictor == 2) {
                uint8_t r = 0, g = 0, b = 0;
                for (int64_t x = 0; x < visibleWidth; ++x) {
                    r = uint8_t(r + in[3 * x]);
                    g = uint8_t(g + in[3 * x + 1]);
                    b = uint8_t(b + in[3 * x + 2]);
                    out[3 * x] = b;
                    out[3 * x + 1] = g;
                    out[3 * x + 2] = r;
                }
            } else {
                for (int64_t x = 0; x < visibleWidth; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
            }
        }
        return true;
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
        // Group 3 rows that start with an EOL each begin at the next one, past whatever a writer
        // left after the previous row's last run (a run of no pixels, say).
        const bool framed = page_.Compression == 3 && CCITTNextEOL(data, int64_t(size), fill, 0) == 0;
        for (int64_t y = 0; y < rows; ++y) {
            if (framed && y > 0) bitPos = CCITTNextEOL(data, int64_t(size), fill, bitPos);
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
                        if (associated_ && hasAlpha && a > 0 && a < 255) rgb = Unpremultiplied(pixel, rgb, a);
                        std::memcpy(out + 3 * x, &rgb, 3);
                        break;
                    }
                }
            }
        }
        if (hasAlpha) alpha_->SetFull(false);
    }

    // The colour of a pixel whose samples were multiplied by its alpha (associated alpha). RGB and
    // gray samples are divided at their own precision, so that a 16-bit page keeps the colour of
    // faint pixels that its 8-bit samples would have lost; other kinds divide the 8-bit colour.
    TRGB Unpremultiplied(const uint16_t* pixel, TRGB rgb, uint32_t alpha8) const {
        const uint32_t alpha = pixel[colorChannels_];
        const auto divide = [alpha](uint32_t sample) {
            return uint8_t(std::min<uint32_t>(255, sample * 255 / alpha));
        };
        if (page_.Photometric == 2 && page_.SamplesPerPixel > 3)
            return TRGB{divide(pixel[2]), divide(pixel[1]), divide(pixel[0])};
        if (page_.Photometric == 1) {
            const uint8_t gray = divide(pixel[0]);
            return TRGB{gray, gray, gray};
        }
        rgb.r = uint8_t(std::min<uint32_t>(255, rgb.r * 255 / alpha8));
        rgb.g = uint8_t(std::min<uint32_t>(255, rgb.g * 255 / alpha8));
        rgb.b = uint8_t(std::min<uint32_t>(255, rgb.b * 255 / alpha8));
        return rgb;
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
                // Ink to the library's inverted form, then the library's colour conversion (the
                // built-in CMYK profile or the formula, or the file's profile under colour management).
                const uint8_t stored[4] = {uint8_t(255 - To8(pixel[0])), uint8_t(255 - To8(pixel[1])),
                                           uint8_t(255 - To8(pixel[2])), uint8_t(255 - To8(pixel[3]))};
                TRGB rgb;
                IEConvertColorFunction(stored, iecfCMYK, &rgb, iecfBGR, 1, &params_);
                return rgb;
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

void tiffinternal::DecodeTIFFPage(const TIFFFile& file, const TIFFPage& page, TIEBitmap& bitmap, TIEMask* alpha,
                                  bool associated, TIOParamsVals& params, TProgressRec& progress) {
    TPageDecoder decoder(file, page, bitmap, alpha, associated, params, progress);
    decoder.Run();
}

void tiffinternal::DecodeTIFFOldJPEG(const TIFFFile& file, const TIFFDir& dir, const TIFFPage& page, TIEBitmap& bitmap,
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
