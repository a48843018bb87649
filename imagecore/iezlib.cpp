// Deflate and inflate streams of the image library over the system zlib.
#include "imagecore/iezlib.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// zlib levels of TZCompressionLevel.
constexpr int kZLevels[4] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};

// zlib counts in 32-bit units; larger requests are fed in pieces of this size.
constexpr int64_t kMaxZChunk = int64_t(1) << 30;

// Chunk of the read-and-discard forward seek.
constexpr int64_t kSeekChunk = 8192;

std::string ZErrorText(int code) {
    const char* text = zError(code);
    return text ? text : "zlib error";
}

}  // namespace

// Only negative codes are errors; Z_OK, Z_STREAM_END and Z_NEED_DICT are returned for the caller
// to test.
int IECheckCompress(int code) {
    if (code < 0) throw EZCompressionError(ZErrorText(code));
    return code;
}

int IECheckDecompress(int code) {
    if (code < 0) throw EZDecompressionError(ZErrorText(code));
    return code;
}

// The zlib state and the transfer buffer; ends whichever zlib stream it began.
struct TCustomZStream::TZState {
    // mode records which zlib stream was started, so End calls the matching end function; once
    // mode is reset to None, a second End does nothing.
    enum class Mode { None, Deflate, Inflate };
    z_stream zs{};
    Mode mode = Mode::None;
    std::array<uint8_t, IEZBufferSize> buffer{};

    ~TZState() { End(); }
    // The result of ending; only the compression stream tests it.
    int End() {
        int result = Z_OK;
        if (mode == Mode::Deflate) result = deflateEnd(&zs);
        if (mode == Mode::Inflate) result = inflateEnd(&zs);
        mode = Mode::None;
        return result;
    }
};

// strmPos_ remembers where this stream left the underlying one, so RestoreStreamPosition can move
// back if other code moved it in between.
TCustomZStream::TCustomZStream(TStream& stream)
    : strm_(stream), strmPos_(stream.Position()), z_(std::make_unique<TZState>()) {}

TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::DoProgress() {
    if (OnProgress) OnProgress(this);
}

void TCustomZStream::RestoreStreamPosition() {
    if (strm_.Position() != strmPos_) strm_.SetPosition(strmPos_);
}

// ---------------------------------------------------------------------------------------------
// TZCompressionStream

TZCompressionStream::TZCompressionStream(TStream& dest, TZCompressionLevel level) : TCustomZStream(dest) {
    z_stream& zs = z_->zs;
    zs.next_out = z_->buffer.data();
    zs.avail_out = IEZBufferSize;
    // A level outside the table falls back to zlib's default.
    int zlevel = level <= zcMax ? kZLevels[level] : Z_DEFAULT_COMPRESSION;
    IECheckCompress(deflateInit(&zs, zlevel));
    z_->mode = TZState::Mode::Deflate;
}

TZCompressionStream::~TZCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // Nothing can be reported from here; Finish is there for callers that must know.
    }
}

int64_t TZCompressionStream::Write(const void* buffer, int64_t count) {
    // After Finish the mode is None, so any further write throws.
    if (z_->mode != TZState::Mode::Deflate) throw EZCompressionError(SIEZInvalidOperation);
    if (count <= 0) return count;
    z_stream& zs = z_->zs;
    RestoreStreamPosition();
    const auto* input = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
        // avail_in is a 32-bit count, so input is fed in 1 GiB pieces: a 3 GiB write runs the
        // inner loop three times.
        int64_t chunk = std::min(left, kMaxZChunk);
        zs.next_in = const_cast<Bytef*>(input);
        zs.avail_in = static_cast<uInt>(chunk);
        while (zs.avail_in > 0) {
            IECheckCompress(deflate(&zs, Z_NO_FLUSH));
            // Only full buffers are written out; a partly filled one stays in z_->buffer until the
            // next write or Finish.
            if (zs.avail_out == 0) {
                strm_.WriteBuffer(z_->buffer.data(), IEZBufferSize);
                zs.next_out = z_->buffer.data();
                zs.avail_out = IEZBufferSize;
                strmPos_ = strm_.Position();
                DoProgress();
            }
        }
        input += chunk;
        left -= chunk;
    }
    // Clearing the pointer leaves zlib holding none into the caller's buffer after return.
    zs.next_in = nullptr;
    return count;
}

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZCompressionError(SIEZInvalidOperation); }

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Only the position query is answered, with the number of uncompressed bytes accepted so far.
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<int64_t>(z_->zs.total_in);
    throw EZCompressionError(SIEZInvalidOperation);
}

void TZCompressionStream::Finish() {
    if (z_->mode != TZState::Mode::Deflate) return;
    z_stream& zs = z_->zs;
    try {
        zs.next_in = nullptr;
        zs.avail_in = 0;
        RestoreStreamPosition();
        // With Z_FINISH, deflate returns Z_OK while output remains that does not fit; each round
        // writes the filled part and starts the buffer again.
        while (IECheckCompress(deflate(&zs, Z_FINISH)) != Z_STREAM_END) {
            strm_.WriteBuffer(z_->buffer.data(), IEZBufferSize - zs.avail_out);
            zs.next_out = z_->buffer.data();
            zs.avail_out = IEZBufferSize;
        }
        if (zs.avail_out < static_cast<uInt>(IEZBufferSize))
            strm_.WriteBuffer(z_->buffer.data(), IEZBufferSize - zs.avail_out);
        strmPos_ = strm_.Position();
    } catch (...) {
        // Ends the zlib stream before rethrowing, so a later Finish or the destructor returns at
        // once.
        z_->End();
        throw;
    }
    IECheckCompress(z_->End());
}

// ---------------------------------------------------------------------------------------------
// TZDecompressionStream

TZDecompressionStream::TZDecompressionStream(TStream& source)
    : TCustomZStream(source), startPos_(strmPos_) {
    z_stream& zs = z_->zs;
    zs.next_in = z_->buffer.data();
    zs.avail_in = 0;
    IECheckDecompress(inflateInit(&zs));
    z_->mode = TZState::Mode::Inflate;
}

TZDecompressionStream::~TZDecompressionStream() = default;   // TZState ends the inflater

int64_t TZDecompressionStream::Read(void* buffer, int64_t count) {
    // Once the end of the compressed data has been reached, every read returns 0.
    if (count <= 0 || ended_) return 0;
    z_stream& zs = z_->zs;
    RestoreStreamPosition();
    auto* output = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    bool sourceEnded = false;
    while (done < count && !ended_ && !sourceEnded) {
        int64_t chunk = std::min(count - done, kMaxZChunk);
        zs.next_out = output + done;
        zs.avail_out = static_cast<uInt>(chunk);
        while (zs.avail_out > 0 && !ended_) {
            if (zs.avail_in == 0) {
                // Reads a full buffer, which can take bytes past the end of the compressed data;
                // those are given back below.
                int64_t got = strm_.Read(z_->buffer.data(), IEZBufferSize);
                // A source that runs out before the compressed data ends is not an error: Read
                // returns what was produced, possibly fewer than count bytes.
                if (got <= 0) {
                    sourceEnded = true;
                    break;
                }
                zs.next_in = z_->buffer.data();
                zs.avail_in = static_cast<uInt>(got);
                strmPos_ = strm_.Position();
                DoProgress();
            }
            int result = IECheckDecompress(inflate(&zs, Z_NO_FLUSH));
            // A preset dictionary is never supplied: without this test inflate would be asked
            // again and again without making progress.
            if (result == Z_NEED_DICT) throw EZDecompressionError(ZErrorText(Z_NEED_DICT));
            if (result == Z_STREAM_END) ended_ = true;
        }
        // Example: count 100 with data ending after 40 bytes leaves avail_out at 60, so done
        // becomes 40 and the loop stops on ended_.
        done += chunk - zs.avail_out;
    }
    zs.next_out = nullptr;
    zs.avail_out = 0;
    // Example: if 4096 bytes were read and the data ended after 1000 of them, avail_in is 3096,
    // and the source moves back 3096 bytes to sit just after the data.
    if (ended_ && zs.avail_in > 0) {
        // Give back what was read beyond the compressed data.
        strm_.Seek(-static_cast<int64_t>(zs.avail_in), TSeekOrigin::soCurrent);
        strmPos_ = strm_.Position();
        zs.avail_in = 0;
    }
    return done;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) { throw EZDecompressionError(SIEZInvalidOperation); }

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    z_stream& zs = z_->zs;
    const int64_t produced = static_cast<int64_t>(zs.total_out);
    // Rewinding to 0 restarts the inflater (inflateReset also zeroes total_out) and puts the
    // source back where this stream began.
    if (origin == TSeekOrigin::soBeginning && offset == 0) {
        IECheckDecompress(inflateReset(&zs));
        zs.next_in = z_->buffer.data();
        zs.avail_in = 0;
        ended_ = false;
        strm_.SetPosition(startPos_);
        strmPos_ = startPos_;
        return 0;
    }
    std::array<uint8_t, kSeekChunk> scratch;
    // Forward moves are made by reading and discarding in 8192-byte blocks: from the start, offset
    // 10000 with 3000 bytes produced reads 7000 bytes.
    if ((origin == TSeekOrigin::soCurrent && offset >= 0) ||
        (origin == TSeekOrigin::soBeginning && offset >= produced)) {
        int64_t distance = origin == TSeekOrigin::soCurrent ? offset : offset - produced;
        while (distance > 0) {
            int64_t block = std::min(distance, kSeekChunk);
            ReadBuffer(scratch.data(), block);
            distance -= block;
        }
        return static_cast<int64_t>(zs.total_out);
    }
    if (origin == TSeekOrigin::soEnd && offset == 0) {
        while (Read(scratch.data(), kSeekChunk) > 0) {
        }
        return static_cast<int64_t>(zs.total_out);
    }
    // Any other move, whether backward or from the end with a nonzero offset, throws.
    throw EZDecompressionError(SIEZInvalidOperation);
}

// ---------------------------------------------------------------------------------------------
// IEZDecompressBuffer

void IEZDecompressBuffer(const void* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf,
                         int32_t outEstimate, int32_t& outSize, int64_t outLimit) {
    outSize = 0;
    struct Inflater {
        z_stream zs{};
        bool started = false;
        ~Inflater() {
            if (started) inflateEnd(&zs);
        }
    } inflater;
    z_stream& zs = inflater.zs;
    try {
        // The output never exceeds INT32_MAX bytes; a positive outLimit lowers that bound.
        const int64_t maxOut = outLimit > 0 ? std::min<int64_t>(outLimit, std::numeric_limits<int32_t>::max())
                                            : std::numeric_limits<int32_t>::max();
        // This is the growth step: inSize rounded up to a multiple of 256, at least 256. inSize
        // 1000 gives 1024, and inSize 0 gives 256.
        const int64_t delta = std::max<int64_t>((std::max(inSize, 0) + 255) / 256 * 256, 256);
        // Example: outLimit 500, no estimate and inSize 1000 give a capacity of min(1024, 500) =
        // 500; for longer data the loop stops once 500 bytes are produced, and outSize is 500.
        int64_t capacity = std::min<int64_t>(outEstimate > 0 ? outEstimate : delta, maxOut);
        outBuf.assign(static_cast<size_t>(capacity), 0);

        zs.next_in = static_cast<Bytef*>(const_cast<void*>(inBuf));
        zs.avail_in = inBuf ? static_cast<uInt>(std::max(inSize, 0)) : 0;
        IECheckDecompress(inflateInit(&zs));
        inflater.started = true;

        int64_t produced = 0;
        for (;;) {
            zs.next_out = outBuf.data() + produced;
            zs.avail_out = static_cast<uInt>(capacity - produced);
            // Input cut short: inflate uses it all and returns Z_OK, the buffer grows, and the
            // next call, with no input left, reports Z_BUF_ERROR, which throws.
            int result = IECheckDecompress(inflate(&zs, Z_NO_FLUSH));
            produced = capacity - zs.avail_out;
            if (result == Z_STREAM_END) break;
            if (result == Z_NEED_DICT) throw EZDecompressionError(ZErrorText(Z_NEED_DICT));
            if (produced >= maxOut) {
                if (outLimit > 0) break;   // the caller needs no more than this
                throw EZDecompressionError("Decompressed data larger than 2 GiB");
            }
            // The vector grows geometrically underneath, so many small steps stay cheap.
            capacity = std::min(capacity + delta, maxOut);
            outBuf.resize(static_cast<size_t>(capacity));
        }
        // The flag is cleared before inflateEnd so the destructor does not end the stream a second
        // time, even if this check throws.
        inflater.started = false;
        IECheckDecompress(inflateEnd(&zs));
        outBuf.resize(static_cast<size_t>(produced));
        outSize = static_cast<int32_t>(produced);
    } catch (...) {
        // On any failure the buffer is emptied and its memory released before the exception passes
        // on.
        outBuf.clear();
        outBuf.shrink_to_fit();
        outSize = 0;
        throw;
    }
}
