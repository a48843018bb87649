// TIFF strip and tile decoding. Each block (strip, tile, or one plane of either) is read from the
// file a window at a time and decompressed a band of rows at a time into a window of bounded size, the band's rows are unpacked into 16-bit
// samples, and the samples are converted into the bitmap's rows; one conversion serves every
// compression, depth and planar layout. However large a strip is, the decoder holds the bitmap
// and a few windows of a band each.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imageio/jpegfilt.h"
#include "imageio/tifccitt.h"
#include "imageio/tiffiltInternal.h"
#include "imageio/tiflzw.h"
#include "imageio/vuridarioColors.h"

using namespace tiffinternal;

namespace {

// The coded bytes of one block, read from the file a window at a time (bits put in the usual order
// for a block filled least significant bit first): however long a block is, the decoder holds a
// window of it.
class TBlockInput {
public:
    TBlockInput(const TIFFFile& file, uint64_t offset, uint64_t size, bool reverseBits)
        : file_(file), offset_(offset), size_(size), reverse_(reverseBits) {}

    uint64_t Size() const { return size_; }

    // The block's bytes from `from` (at most its size) on, at least `ahead` of them where the
    // block has them; available receives how many the window holds from there. The pointer stays
    // valid until the next call.
    const uint8_t* At(uint64_t from, uint64_t ahead, uint64_t& available) {
        from = std::min(from, size_);
        const uint64_t needed = std::min(ahead, size_ - from);
        if (from < at_ || from + needed > at_ + window_.size()) {
            const uint64_t take = std::min(size_ - from, std::max({needed * 2, needed + 16, TIFFWindowBytes}));
            window_.resize(size_t(take));
            file_.Read(offset_ + from, window_.data(), take);
            if (reverse_)
                for (uint8_t& byte : window_) IEReverseBits8(byte);
            at_ = from;
        }
        available = at_ + window_.size() - from;
        return window_.data() + (from - at_);
    }

private:
    const TIFFFile& file_;
    uint64_t offset_, size_;
    bool reverse_;
    std::vector<uint8_t> window_;
    uint64_t at_ = 0;   // the block's byte that window_ starts with
};

// A block as a read-only stream, for the JPEG codec.
class TBlockStream : public TStream {
public:
    explicit TBlockStream(TBlockInput& input) : input_(input) {}
    int64_t Read(void* buffer, int64_t count) override {
        if (count <= 0 || uint64_t(position_) >= input_.Size()) return 0;
        const uint64_t wanted = std::min<uint64_t>(uint64_t(count), input_.Size() - uint64_t(position_));
        uint64_t available = 0;
        const uint8_t* bytes = input_.At(uint64_t(position_), wanted, available);
        const uint64_t given = std::min(wanted, available);
        std::memcpy(buffer, bytes, size_t(given));
        position_ += int64_t(given);
        return int64_t(given);
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t size = int64_t(input_.Size());
        const int64_t from = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size;
        position_ = std::clamp<int64_t>(from + offset, 0, size);
        return position_;
    }
    int64_t Size() override { return int64_t(input_.Size()); }

private:
    TBlockInput& input_;
    int64_t position_ = 0;
};

// The decompressed lines of one block, handed out a band at a time. A line is a row of the block,
// or a row of data units (YCbCrV rows) for subsampled YCbCr. Lines the data does not hold (a short
// or damaged block) come out as zeros, as they would have been allocated.
class TBlockLines {
public:
    TBlockLines(const TIFFPage& page, TIOParamsVals& params, TProgressRec& progress)
        : page_(page), params_(params), progress_(progress) {}
    ~TBlockLines() {
        if (inflating_) inflateEnd(&zs_);
        if (lzwState_ != nullptr) lzw_(nullptr, 0, 0, lzwState_);
    }
    TBlockLines(const TBlockLines&) = delete;
    TBlockLines& operator=(const TBlockLines&) = delete;

    // Starts the block read from input: lines of lineBytes bytes, rows of width pixels. False when
    // there is nothing to decode (an unknown compression, a fax page of deeper samples, a decoder
    // that cannot start).
    bool Start(std::unique_ptr<TBlockInput> input, int64_t lineBytes, int64_t width) {
        input_ = std::move(input);
        size_ = input_->Size();
        lineBytes_ = lineBytes;
        width_ = width;
        const uint32_t compression = page_.Compression;
        if (compression >= 2 && compression <= 4) {
            if (page_.BitsPerSample != 1 || width > INT32_MAX) return false;
            faxRow_.assign(size_t(lineBytes) + 4, 0xFF);
            faxReference_.assign(size_t(lineBytes) + 4, 0xFF);
            // A fax row's codes take less than two bytes a pixel; the window holds that much.
            faxAhead_ = uint64_t(lineBytes) * 16 + 4096;
            // Group 3 rows that start with an EOL each begin at the next one, past whatever a
            // writer left after the previous row's last run (a run of no pixels, say).
            uint64_t available = 0;
            const uint8_t* data = input_->At(0, faxAhead_, available);
            faxFramed_ = compression == 3 && CCITTNextEOL(data, int64_t(available), int32_t(page_.FillOrder), 0) == 0;
            return true;
        }
        switch (compression) {
            case 1:
            case 32773: return true;
            case 5:
                lzw_ = params_.TIFFLZWDecompress ? params_.TIFFLZWDecompress : DefTIFFLZWDecompress;
                if (lzw_ == nullptr || lineBytes > INT32_MAX || size_ > uint64_t(INT32_MAX)) {
                    Abort(progress_);
                    return false;
                }
                return true;
            case 8:
            case 32946:
                if (inflateInit(&zs_) != Z_OK) return false;
                inflating_ = true;
                return true;
            default: return false;
        }
    }

    // The next count lines (count * lineBytes bytes, valid until the next call); nullptr when
    // the block turns out to hold nothing at all (then an LZW block fails the page).
    const uint8_t* Next(int64_t count) {
        const size_t bytes = size_t(count * lineBytes_);
        // Uncompressed lines that the block holds are read where they lie in the window.
        if (page_.Compression == 1 && !ended_ && size_ - in_ >= bytes) {
            uint64_t available = 0;
            const uint8_t* lines = input_->At(in_, bytes, available);
            in_ += bytes;
            line_ += count;
            return lines;
        }
        window_.assign(bytes, 0);
        bool any = true;
        if (!ended_) {
            switch (page_.Compression) {
                case 1: Copy(bytes); break;
                case 2: case 3: case 4: Fax(count); break;
                case 5: any = LZW(count); break;
                case 32773: UnpackBits(bytes); break;
                default: any = Inflate(bytes); break;
            }
        }
        line_ += count;
        return any ? window_.data() : nullptr;
    }

private:
    const TIFFPage& page_;
    TIOParamsVals& params_;
    TProgressRec& progress_;
    std::unique_ptr<TBlockInput> input_;
    uint64_t size_ = 0;
    uint64_t in_ = 0;          // coded bytes used so far
    int64_t lineBytes_ = 0, width_ = 0;
    int64_t line_ = 0;         // lines handed out so far
    bool ended_ = false;       // the data holds no more lines
    std::vector<uint8_t> window_;
    z_stream zs_{};
    bool inflating_ = false;
    TTIFFLZWDecompressFunction lzw_ = nullptr;
    void* lzwState_ = nullptr;
    int64_t literal_ = 0, repeat_ = 0;   // the PackBits run under way
    uint8_t repeatValue_ = 0;
    std::vector<uint8_t> faxRow_, faxReference_;
    int64_t faxBit_ = 0, faxByte_ = 0;
    uint64_t faxAhead_ = 0;
    bool faxFramed_ = false;

    void Copy(size_t bytes) {
        uint64_t available = 0;
        const uint8_t* data = input_->At(in_, bytes, available);
        const size_t count = size_t(std::min<uint64_t>(bytes, available));
        std::memcpy(window_.data(), data, count);
        in_ += count;
        ended_ = count < bytes;
    }

    // zlib data, inflated never past the band: a strip cannot expand beyond its rows. A stream
    // that ends early or is damaged keeps what it gave, like a short strip; a damaged one that
    // gave nothing leaves the block undecoded.
    bool Inflate(size_t bytes) {
        zs_.next_out = window_.data();
        zs_.avail_out = uInt(bytes);
        int code = Z_OK;
        while (zs_.avail_out > 0 && code == Z_OK) {
            if (zs_.avail_in == 0 && in_ < size_) {
                uint64_t available = 0;
                zs_.next_in = const_cast<Bytef*>(input_->At(in_, TIFFWindowBytes, available));
                zs_.avail_in = uInt(std::min<uint64_t>(available, TIFFWindowBytes));
                in_ += zs_.avail_in;
            }
            code = inflate(&zs_, Z_NO_FLUSH);
        }
        if (code == Z_OK) return true;
        ended_ = true;
        return code == Z_STREAM_END || code == Z_BUF_ERROR || zs_.total_out > 0;
    }

    // One call of the LZW routine a line. The library's own routine reads the strip through the
    // window, moved before each line to where its codes go on; a routine installed in its place
    // is given the whole strip. A strip that ends early keeps the lines it gave; one that gives
    // none fails the page.
    bool LZW(int64_t count) {
        const bool windowed = lzw_ == &IETIFFLZWDecompress;
        // A line's codes: at most one a byte and one more, of up to 12 bits each.
        const uint64_t ahead = windowed ? uint64_t(lineBytes_) * 2 + 4096 : size_;
        for (int64_t i = 0; i < count; ++i) {
            const uint64_t at =
                windowed && lzwState_ != nullptr ? uint64_t(std::max<int64_t>(0, IETIFFLZWBytePosition(lzwState_))) : 0;
            uint64_t available = 0;
            const uint8_t* data = input_->At(at, ahead, available);
            if (windowed && lzwState_ != nullptr) IETIFFLZWMoveWindow(lzwState_, data, int64_t(at), int64_t(available));
            const uint8_t* decoded = lzw_(data, int32_t(available), int32_t(lineBytes_), lzwState_);
            if (decoded == nullptr) {
                ended_ = true;
                if (line_ + i == 0) {
                    Abort(progress_);
                    return false;
                }
                break;
            }
            std::memcpy(window_.data() + i * lineBytes_, decoded, size_t(lineBytes_));
        }
        return true;
    }

    // PackBits: a literal run (control 0..127: control + 1 bytes) or a repeated byte (control
    // -1..-127: 1 - control times); -128 is nothing. A run may cross from one band into the next.
    void UnpackBits(size_t bytes) {
        size_t done = 0;
        uint64_t available = 0;
        while (done < bytes) {
            if (literal_ > 0) {
                if (in_ >= size_) break;
                const uint8_t* data = input_->At(in_, uint64_t(literal_), available);
                const size_t count = size_t(std::min<uint64_t>({uint64_t(literal_), bytes - done, available}));
                std::memcpy(window_.data() + done, data, count);
                in_ += count;
                literal_ -= int64_t(count);
                done += count;
            } else if (repeat_ > 0) {
                const size_t count = std::min<size_t>(size_t(repeat_), bytes - done);
                std::memset(window_.data() + done, repeatValue_, count);
                repeat_ -= int64_t(count);
                done += count;
            } else {
                if (in_ >= size_) break;
                const uint8_t* data = input_->At(in_, 2, available);
                const int8_t control = int8_t(data[0]);
                ++in_;
                if (control >= 0) {
                    literal_ = int64_t(control) + 1;
                } else if (control != -128) {
                    if (in_ >= size_) break;
                    repeatValue_ = data[1];
                    ++in_;
                    repeat_ = 1 - int64_t(control);
                }
            }
        }
        ended_ = done < bytes;
    }

    // Where the next EOL starts at or after the block's bit, or the block's end: the window is
    // moved on while it holds none, keeping the bytes an EOL cut at its end may have begun in.
    int64_t NextEOL(int64_t bit, int32_t fill) {
        for (;;) {
            const uint64_t at = uint64_t(bit / 8);
            if (at >= size_) return bit;
            uint64_t available = 0;
            const uint8_t* data = input_->At(at, faxAhead_, available);
            const int64_t found = CCITTNextEOL(data, int64_t(available), fill, bit - int64_t(at) * 8);
            if (found < int64_t(available) * 8 || at + available >= size_) return int64_t(at) * 8 + found;
            bit = std::max<int64_t>(bit, int64_t(at + available - 4) * 8);
        }
    }

    // Fax rows come out with set bits for white runs; they are turned into samples (a white run
    // is sample 0), which the photometric interpretation then shows. Each row is decoded from the
    // window moved to where it starts.
    void Fax(int64_t count) {
        const int32_t fill = int32_t(page_.FillOrder);
        const int64_t size = int64_t(size_);
        for (int64_t i = 0; i < count; ++i) {
            if (faxFramed_ && line_ + i > 0) faxBit_ = NextEOL(faxBit_, fill);
            if (faxBit_ >= size * 8 || faxByte_ >= size) {
                ended_ = true;
                return;
            }
            uint8_t* row = faxRow_.data();
            uint64_t available = 0;
            if (page_.Compression == 2) {
                const uint8_t* data = input_->At(uint64_t(faxByte_), faxAhead_, available);
                faxByte_ += CCITTDecodeRowMH(row, data, int64_t(available), fill, int32_t(width_));
            } else {
                const int64_t at = faxBit_ / 8;
                const uint8_t* data = input_->At(uint64_t(at), faxAhead_, available);
                const int64_t bit = faxBit_ - at * 8;
                if (page_.Compression == 3 && (page_.T4Options & 1) == 0)
                    faxBit_ = at * 8 + CCITTDecodeRow1D(row, data, int64_t(available), fill, bit, int32_t(width_));
                else if (page_.Compression == 3)
                    faxBit_ = at * 8 + CCITTDecodeRow2D(row, data, int64_t(available), true, fill, bit,
                                                        faxReference_.data(), int32_t(width_));
                else
                    faxBit_ = at * 8 + CCITTDecodeRow2D(row, data, int64_t(available), (page_.T4Options & 4) != 0, fill,
                                                        bit, faxReference_.data(), int32_t(width_));
            }
            uint8_t* out = window_.data() + i * lineBytes_;
            for (int64_t b = 0; b < lineBytes_; ++b) out[b] = uint8_t(~row[b]);
        }
    }
};

class TPageDecoder {
public:
    TPageDecoder(const TIFFFile& file, const TIFFPage& page, TIEBitmap& bitmap, TIEMask* alpha, bool associated,
                 TIOParamsVals& params, TProgressRec& progress)
        : file_(file), page_(page), bitmap_(bitmap), alpha_(alpha), associated_(associated), params_(params),
          progress_(progress), format_(bitmap.GetPixelFormat()) {
        maxValue_ = page.BitsPerSample >= 16 ? 65535u : (1u << page.BitsPerSample) - 1;
        colorChannels_ = ColorChannels(page.Photometric);
        photometric_ = page.Photometric;
        // Data units fill three samples a pixel; a page that claims fewer has no YCbCr to expand.
        subsampled_ = page.Photometric == 6 && page.Compression != 7 && page.BitsPerSample == 8 &&
                      page.SamplesPerPixel >= 3 && (page.YCbCrH > 1 || page.YCbCrV > 1);
    }

    void Run() {
        const int64_t blockWidth = page_.Tiled ? page_.TileWidth : page_.Width;
        const int64_t blockLength = page_.Tiled ? page_.TileLength : page_.RowsPerStrip;
        const int64_t across = (page_.Width + blockWidth - 1) / blockWidth;
        const int64_t down = (page_.Height + blockLength - 1) / blockLength;
        const int64_t perPlane = across * down;
        progress_.Factor = 100.0 / double(std::max<int64_t>(page_.Height, 1));
        // Blocks past the offsets the file lists have no data in any plane.
        const int64_t listed = std::min<int64_t>(perPlane, int64_t(page_.Offsets.size()));
        for (int64_t block = 0; block < listed && !Aborted(progress_); ++block) {
            const int64_t x0 = (block % across) * blockWidth;
            const int64_t y0 = (block / across) * blockLength;
            // Strips hold only the rows left; tiles are always whole.
            const int64_t rows = page_.Tiled ? blockLength : std::min(blockLength, page_.Height - y0);
            // Tiles report their rows once a row of tiles is done.
            const bool lastAcross = block % across == across - 1;
            if (page_.Compression == 7 || page_.Compression == 6) {
                DecodeJPEGBlock(uint64_t(block), x0, y0, blockWidth, rows, perPlane);
                if (!page_.Tiled || lastAcross) Report(rows);
            } else {
                const int64_t reported = DecodeBlock(uint64_t(block), x0, y0, blockWidth, rows, perPlane);
                if (page_.Tiled && lastAcross) Report(rows);
                // A strip reports the rows it did not decode too, so that the count reaches the page's.
                if (!page_.Tiled && !Aborted(progress_)) Report(std::min(rows, page_.Height - y0) - reported);
            }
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
    // How StoreBlock reads the samples: the page's interpretation, or RGB for JPEG rows that the
    // codec turned into RGB itself.
    uint32_t photometric_ = 0;
    bool subsampled_ = false;
    std::vector<uint16_t> samples_;   // a band's samples, pixel by pixel
    int32_t lastPercent_ = -1;

    void Report(int64_t rows) {
        progress_.Counter += int32_t(rows);
        if (!progress_.OnProgress) return;
        const int32_t percent = std::min(100, int32_t(progress_.Counter * progress_.Factor));
        if (percent != lastPercent_) progress_.OnProgress(progress_.Sender, lastPercent_ = percent);
    }

    bool Planar() const { return page_.PlanarConfig == 2 && page_.SamplesPerPixel > 1; }

    // The block's bytes as they lie in the file, cut at its end; nullptr when it has none.
    std::unique_ptr<TBlockInput> BlockInput(uint64_t index, bool reverseBits) const {
        if (index >= page_.Offsets.size()) return nullptr;
        const uint64_t offset = page_.Offsets[index];
        if (offset >= file_.Size()) return nullptr;
        uint64_t size = index < page_.ByteCounts.size() ? page_.ByteCounts[index] : 0;
        if (size == 0 || size > file_.Size() - offset) size = file_.Size() - offset;
        return std::make_unique<TBlockInput>(file_, offset, size, reverseBits);
    }

    // Chunky 8-bit RGB without alpha into a 24-bit bitmap: the common case of photographs and
    // scans, which needs neither 16-bit samples nor a per-pixel scaling.
    bool DirectRGB() const {
        return format_ == ie24RGB && page_.Photometric == 2 && page_.BitsPerSample == 8 && page_.SamplesPerPixel == 3 &&
               !subsampled_ && !Planar() && (page_.Predictor == 1 || page_.Predictor == 2) && alpha_ == nullptr;
    }

    // Decodes one block (all its planes) band by band into the bitmap. Strips report each band's
    // rows as they are stored; returns the rows reported.
    int64_t DecodeBlock(uint64_t block, int64_t x0, int64_t y0, int64_t width, int64_t rows, int64_t perPlane) {
        const bool planar = Planar();
        const int32_t planes = planar ? page_.SamplesPerPixel : 1;
        const int32_t channels = planar ? 1 : page_.SamplesPerPixel;
        const int64_t lineRows = subsampled_ ? page_.YCbCrV : 1;
        const int64_t lineBytes = subsampled_ ? ((width + page_.YCbCrH - 1) / page_.YCbCrH) * (page_.YCbCrH * page_.YCbCrV + 2)
                                              : (width * channels * page_.BitsPerSample + 7) / 8;
        if (lineBytes <= 0) return 0;
        std::vector<std::unique_ptr<TBlockLines>> sources(static_cast<size_t>(planes));
        bool any = false;
        for (int32_t plane = 0; plane < planes; ++plane) {
            // Fax codes are read in their own fill order; other coded bits filled least
            // significant bit first are put in the usual order first.
            const bool fax = page_.Compression >= 2 && page_.Compression <= 4;
            std::unique_ptr<TBlockInput> input =
                BlockInput(uint64_t(plane) * uint64_t(perPlane) + block, page_.FillOrder == 2 && !fax);
            if (!input) continue;
            auto source = std::make_unique<TBlockLines>(page_, params_, progress_);
            if (!source->Start(std::move(input), lineBytes, width)) continue;
            sources[size_t(plane)] = std::move(source);
            any = true;
        }
        if (!any || Aborted(progress_)) return 0;

        // A band holds as many lines as fit in the window, at least one; the rows below the page
        // (at the foot of a tile) are not decoded.
        const bool direct = DirectRGB();
        const int64_t sampleBytes = direct ? 0 : width * lineRows * page_.SamplesPerPixel * 2;
        const int64_t bandLines = std::max<int64_t>(1, TIFFBandBytes / std::max(lineBytes, sampleBytes));
        const int64_t visible = std::min(rows, page_.Height - y0);
        int64_t reported = 0;
        for (int64_t bandY = 0; bandY < visible && !Aborted(progress_); bandY += bandLines * lineRows) {
            const int64_t bandRows = std::min(bandLines * lineRows, rows - bandY);
            const int64_t lines = (bandRows + lineRows - 1) / lineRows;
            if (direct) {
                const uint8_t* raw = sources[0]->Next(lines);
                if (raw == nullptr) return reported;
                StoreRGBRows(raw, x0, y0 + bandY, width, bandRows);
            } else {
                samples_.assign(size_t(width * bandRows * page_.SamplesPerPixel), 0);
                bool live = false;
                for (int32_t plane = 0; plane < planes; ++plane) {
                    std::unique_ptr<TBlockLines>& source = sources[size_t(plane)];
                    if (!source) continue;
                    const uint8_t* raw = source->Next(lines);
                    if (raw == nullptr) {
                        source.reset();
                        continue;
                    }
                    live = true;
                    if (subsampled_)
                        ExpandSubsampled(raw, width, bandRows);
                    else
                        Unpack(raw, lineBytes, width, bandRows, channels, planar ? plane : -1);
                }
                if (!live || Aborted(progress_)) return reported;
                StoreBlock(x0, y0 + bandY, width, bandRows);
            }
            if (!page_.Tiled) {
                Report(std::min(bandRows, visible - bandY));
                reported += std::min(bandRows, visible - bandY);
            }
        }
        return reported;
    }

    // Rows of chunky 8-bit RGB into the bitmap, the predictor undone.
    void StoreRGBRows(const uint8_t* source, int64_t x0, int64_t y0, int64_t width, int64_t rows) {
        const int64_t rowBytes = width * 3;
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
    }

    // Rows of packed samples into samples_ (all channels, or the one channel of a plane), with the
    // horizontal predictor undone.
    void Unpack(const uint8_t* raw, int64_t rowBytes, int64_t width, int64_t rows, int32_t channels,
                int32_t plane) {
        const int32_t bits = page_.BitsPerSample;
        const int32_t spp = page_.SamplesPerPixel;
        const int64_t count = width * channels;
        std::vector<uint16_t> line(static_cast<size_t>(count));
        for (int64_t y = 0; y < rows; ++y) {
            const uint8_t* src = raw + y * rowBytes;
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
    void ExpandSubsampled(const uint8_t* raw, int64_t width, int64_t rows) {
        const int64_t h = page_.YCbCrH, v = page_.YCbCrV;
        const int32_t spp = page_.SamplesPerPixel;
        size_t pos = 0;
        for (int64_t uy = 0; uy < rows; uy += v)
            for (int64_t ux = 0; ux < width; ux += h) {
                const uint8_t* unit = raw + pos;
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

    // A JPEG strip or tile decoded by the JPEG codec (with the page's shared tables), each row
    // put in its place as it comes. A block the codec cannot decode, or whose components do not
    // match the page's samples, fails the page.
    void DecodeJPEGBlock(uint64_t block, int64_t x0, int64_t y0, int64_t width, int64_t rows, int64_t perPlane);
    // Whether the page's JPEG blocks can be decoded here: 8-bit samples, every sample of a pixel in
    // one datastream, or RGB or gray planes that go straight to their channel.
    bool JPEGLayoutDecodable() const;
    // One decoded row of a JPEG block (components as the codec gave them: one, two for gray with
    // alpha, three in the order bgr or as stored, or four) into the page at (x0, y): through the
    // samples of a pixel, or for a plane into its channel of the bitmap or the alpha mask.
    void StoreJPEGRow(const uint8_t* row, int32_t components, bool bgr, int64_t x0, int64_t y, int64_t width,
                      int32_t plane);
    // Associated alpha of planes, divided out once the alpha plane of a block is in.
    void UnpremultiplyBlock(int64_t x0, int64_t y0, int64_t width, int64_t rows);


    uint8_t To8(uint32_t value) const { return uint8_t((value * 255 + maxValue_ / 2) / maxValue_); }
    uint16_t To16(uint32_t value) const { return uint16_t((uint64_t(value) * 65535 + maxValue_ / 2) / maxValue_); }

    // The block's samples, within the page, into the bitmap and the alpha mask.
    void StoreBlock(int64_t x0, int64_t y0, int64_t width, int64_t rows) {
        const int32_t spp = page_.SamplesPerPixel;
        const int64_t visibleWidth = std::min(width, page_.Width - x0);
        const int64_t visibleRows = std::min(rows, page_.Height - y0);
        const bool hasAlpha = alpha_ != nullptr && spp > colorChannels_;
        const bool white0 = photometric_ == 0;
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
        if (photometric_ == 2 && page_.SamplesPerPixel > 3)
            return TRGB{divide(pixel[2]), divide(pixel[1]), divide(pixel[0])};
        if (photometric_ == 1) {
            const uint8_t gray = divide(pixel[0]);
            return TRGB{gray, gray, gray};
        }
        rgb.r = uint8_t(std::min<uint32_t>(255, rgb.r * 255 / alpha8));
        rgb.g = uint8_t(std::min<uint32_t>(255, rgb.g * 255 / alpha8));
        rgb.b = uint8_t(std::min<uint32_t>(255, rgb.b * 255 / alpha8));
        return rgb;
    }

    TRGB PixelRGB(const uint16_t* pixel) const {
        switch (photometric_) {
            case 0: case 1: {
                uint8_t gray = To8(pixel[0]);
                if (photometric_ == 0) gray = uint8_t(255 - gray);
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


// The rows of a JPEG block as a decode's target: each decoded row goes to the page when the next
// one is asked for, so that only one row is held.
class TJPEGBlockRows : public TJPEGRowTarget {
public:
    explicit TJPEGBlockRows(std::function<void(const uint8_t* row, int32_t width, int32_t components, int32_t y)> put)
        : put_(std::move(put)) {}

    bool Allocate(int32_t width, int32_t, TIEPixelFormat format) override {
        components_ = format == ie8g ? 1 : format == ie24RGB ? 3 : format == ieCMYK ? 4 : 0;
        if (components_ == 0) return false;
        row_.assign(size_t(width) * size_t(components_), 0);
        width_ = width;
        return true;
    }
    // Gray with alpha in one datastream: the rows hold both samples of each pixel, as stored.
    bool AllocatePairs(int32_t width, int32_t) override {
        components_ = 2;
        row_.assign(size_t(width) * 2, 0);
        width_ = width;
        return true;
    }
    uint8_t* Row(int32_t y) override {
        Put();
        pending_ = y;
        return row_.data();
    }
    void End(int32_t rowsWritten) override {
        if (pending_ >= rowsWritten) pending_ = -1;
        Put();
    }

private:
    std::function<void(const uint8_t*, int32_t, int32_t, int32_t)> put_;
    int32_t width_ = 0;
    int32_t components_ = 0;
    int32_t pending_ = -1;   // the row decoded into row_ and not yet put
    std::vector<uint8_t> row_;

    void Put() {
        if (pending_ < 0) return;
        put_(row_.data(), width_, components_, pending_);
        pending_ = -1;
    }
};

bool TPageDecoder::JPEGLayoutDecodable() const {
    if (page_.BitsPerSample != 8 || format_ != ie24RGB) return false;
    if (!Planar()) return page_.SamplesPerPixel <= 4;
    // Planes are decoded one after another, so each must have a place of its own in the bitmap.
    const bool rgb = page_.Photometric == 2 && page_.SamplesPerPixel <= 4;
    const bool gray = (page_.Photometric == 0 || page_.Photometric == 1) && page_.SamplesPerPixel <= 2;
    return rgb || gray;
}

void TPageDecoder::StoreJPEGRow(const uint8_t* row, int32_t components, bool bgr, int64_t x0, int64_t y,
                                int64_t width, int32_t plane) {
    if (y >= page_.Height) return;
    const int64_t visibleWidth = std::min(width, page_.Width - x0);
    if (plane >= 0) {
        if (plane == colorChannels_) {
            if (alpha_ == nullptr) return;
            std::memcpy(alpha_->GetScanline(int32_t(y)) + x0, row, size_t(visibleWidth));
            alpha_->SetFull(false);
            return;
        }
        uint8_t* out = bitmap_.GetScanline(int32_t(y)) + 3 * x0;
        const bool white0 = page_.Photometric == 0;
        for (int64_t x = 0; x < visibleWidth; ++x) {
            if (colorChannels_ == 1) {
                std::memset(out + 3 * x, white0 ? 255 - row[x] : row[x], 3);
            } else {
                out[3 * x + 2 - plane] = row[x];
            }
        }
        return;
    }
    const int32_t spp = page_.SamplesPerPixel;
    // RGB rows of photographs go straight into the bitmap's blue-green-red pixels.
    if (photometric_ == 2 && components == 3 && spp == 3) {
        uint8_t* out = bitmap_.GetScanline(int32_t(y)) + 3 * x0;
        for (int64_t x = 0; x < visibleWidth; ++x)
            for (int c = 0; c < 3; ++c) out[3 * x + c] = row[3 * x + (bgr ? c : 2 - c)];
        return;
    }
    samples_.assign(size_t(width * spp), 0);
    for (int64_t x = 0; x < visibleWidth; ++x)
        for (int32_t c = 0; c < std::min(components, spp); ++c)
            samples_[size_t(x * spp + c)] = row[x * components + (bgr ? 2 - c : c)];
    StoreBlock(x0, y, width, 1);
}

void TPageDecoder::UnpremultiplyBlock(int64_t x0, int64_t y0, int64_t width, int64_t rows) {
    const int64_t visibleWidth = std::min(width, page_.Width - x0);
    for (int64_t y = y0; y < std::min(y0 + rows, page_.Height); ++y) {
        uint8_t* out = bitmap_.GetScanline(int32_t(y)) + 3 * x0;
        const uint8_t* alphaRow = alpha_->GetScanline(int32_t(y)) + x0;
        for (int64_t x = 0; x < visibleWidth; ++x)
            if (alphaRow[x] > 0 && alphaRow[x] < 255)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = uint8_t(std::min<uint32_t>(255, out[3 * x + c] * 255u / alphaRow[x]));
    }
}

void TPageDecoder::DecodeJPEGBlock(uint64_t block, int64_t x0, int64_t y0, int64_t width, int64_t rows,
                                   int64_t perPlane) {
    if (!JPEGLayoutDecodable()) {
        Abort(progress_);
        return;
    }
    const bool planar = Planar();
    const int32_t planes = planar ? page_.SamplesPerPixel : 1;
    for (int32_t plane = 0; plane < planes && !Aborted(progress_); ++plane) {
        std::unique_ptr<TBlockInput> input = BlockInput(uint64_t(plane) * uint64_t(perPlane) + block, false);
        if (!input) {
            Abort(progress_);
            return;
        }
        TBlockStream stream(*input);
        std::unique_ptr<TReadOnlyMemoryStream> tables;
        if (!page_.JPEGTables.empty())
            tables = std::make_unique<TReadOnlyMemoryStream>(page_.JPEGTables.data(), int64_t(page_.JPEGTables.size()));
        // Samples are first asked for as they are stored, which the photometric interpretation
        // then reads (RGB pages hold untransformed samples that the datastream may call YCbCr).
        // YCbCr pages, and datastreams that say RGB themselves, are turned into RGB by the codec.
        bool asStored = page_.Photometric != 6;
        bool failed = false;
        int32_t rowsDecoded = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            TIOParamsVals scratch(nullptr);
            // The accurate inverse DCT, as other TIFF readers use: the fast one is off by tens of
            // levels at sharp edges of finely quantized pages.
            scratch.JPEGDCTMethod = 0;
            TProgressRec inner;
            inner.Aborting = &failed;
            failed = false;
            stream.SetPosition(0);
            if (tables) tables->SetPosition(0);
            bool matches = true;
            TJPEGBlockRows target([&](const uint8_t* row, int32_t rowWidth, int32_t components, int32_t y) {
                // The datastream's components are the page's samples (or the plane's one), and its
                // rows cover the block's part of the page.
                matches = matches && components == (planar ? 1 : page_.SamplesPerPixel) &&
                          rowWidth >= std::min(width, page_.Width - x0);
                if (!matches || y >= rows) return;
                const bool converted = !asStored && components == 3;
                photometric_ = converted ? 2 : page_.Photometric;
                StoreJPEGRow(row, components, converted, x0, y0 + y, width, planar ? plane : -1);
            });
            try {
                rowsDecoded =
                    ReadJPEGRows(stream, tables.get(), target, true, -1, false, false, false, asStored, false, inner, scratch);
            } catch (const Exception&) {
                failed = true;
            }
            if (!matches) failed = true;
            if (!failed || !asStored) break;
            asStored = false;
        }
        photometric_ = page_.Photometric;
        // A block that does not decode whole would show as a black or partial picture.
        if (failed || rowsDecoded < std::min(rows, page_.Height - y0)) {
            Abort(progress_);
            return;
        }
    }
    if (planar && associated_ && alpha_ != nullptr && page_.SamplesPerPixel > colorChannels_)
        UnpremultiplyBlock(x0, y0, width, rows);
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
    TBlockInput input(file, start, length, false);
    TBlockStream jpeg(input);
    TIOParamsVals scratch(nullptr);
    scratch.JPEGDCTMethod = 0;   // accurate, as for the blocks of new-style pages
    try {
        ReadJPEGStream(jpeg, nullptr, bitmap, false, -1, false, true, false, false, false, false, progress, scratch);
    } catch (const Exception&) {
        Abort(progress);
    }
    if (!Aborted(progress) && page.Width > 0 && page.Height > 0 && page.Width <= INT32_MAX && page.Height <= INT32_MAX &&
        (bitmap.GetWidth() != page.Width || bitmap.GetHeight() != page.Height))
        bitmap.Resize(int32_t(page.Width), int32_t(page.Height), 0, 255, 0, 0);
}
