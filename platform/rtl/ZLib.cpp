// zlib compression streams and one-shot helpers over the system zlib.
#include "ZLib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const kInvalidOperation = "Invalid stream operation";
const char* const kTruncated = "Compressed data ends unexpectedly";

// zlib counts in 32-bit units; larger requests are fed in pieces of this size.
constexpr int64_t kMaxZChunk = 1 << 30;

std::string ZMessage(const z_stream& zs, int code) {
    return zs.msg ? zs.msg : zError(code);
}

// Turns an inflate result other than Z_OK, Z_STREAM_END and Z_BUF_ERROR into our error.
[[noreturn]] void RaiseInflateError(const z_stream& zs, int code) {
    switch (code) {
    case Z_NEED_DICT:
        throw EDecompressionError("Invalid compressed data (a preset dictionary is required)");
    case Z_MEM_ERROR:
        throw EDecompressionError("Out of memory while decompressing");
    default:
        throw EDecompressionError(Format("Invalid compressed data (%s)", ZMessage(zs, code)));
    }
}

int ZLevel(TCompressionLevel level) {
    switch (level) {
    case TCompressionLevel::clNone: return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest: return Z_BEST_SPEED;
    case TCompressionLevel::clMax: return Z_BEST_COMPRESSION;
    case TCompressionLevel::clDefault: break;
    }
    return Z_DEFAULT_COMPRESSION;
}

}  // namespace

// The zlib stream and the buffer between it and the other stream; ends the zlib stream it began.
struct TCustomZlibStream::TZState {
    enum class Mode { None, Deflate, Inflate };
    z_stream zs{};
    Mode mode = Mode::None;
    // Written before it is read in either direction, so it is not cleared first.
    std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(ZStreamBufferSize));

    ~TZState() { End(); }
    void End() {
        if (mode == Mode::Deflate) deflateEnd(&zs);
        if (mode == Mode::Inflate) inflateEnd(&zs);
        mode = Mode::None;
    }
};

TCustomZlibStream::TCustomZlibStream(TStream& stream) : strm_(stream), z_(std::make_unique<TZState>()) {}

TCustomZlibStream::~TCustomZlibStream() = default;

// ---------------------------------------------------------------------------------------------
// TCompressionStream

TCompressionStream::TCompressionStream(TStream& dest, TCompressionLevel level)
    : TCustomZlibStream(dest), level_(ZLevel(level)) {
    int result = deflateInit(&z_->zs, level_);
    if (result != Z_OK)
        throw ECompressionError(Format("Cannot start compression (%s)", ZMessage(z_->zs, result)));
    z_->mode = TZState::Mode::Deflate;
    z_->zs.next_out = z_->buffer.get();
    z_->zs.avail_out = static_cast<uInt>(ZStreamBufferSize);
}

TCompressionStream::~TCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // A destructor cannot report it; Finish is there for callers that need to know.
    }
}

int64_t TCompressionStream::Read(void* buffer, int64_t count) {
    (void)buffer;
    (void)count;
    throw ECompressionError(kInvalidOperation);
}

int64_t TCompressionStream::Write(const void* buffer, int64_t count) {
    if (finished_) throw ECompressionError("Cannot write to a finished compression stream");
    if (count <= 0) return 0;
    z_stream& zs = z_->zs;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
        int64_t chunk = std::min(left, kMaxZChunk);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(chunk);
        while (zs.avail_in > 0) {
            int result = deflate(&zs, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_BUF_ERROR)
                throw ECompressionError(Format("Compression failed (%s)", ZMessage(zs, result)));
            if (zs.avail_out == 0) {
                strm_.WriteBuffer(z_->buffer.get(), ZStreamBufferSize);
                zs.next_out = z_->buffer.get();
                zs.avail_out = static_cast<uInt>(ZStreamBufferSize);
                Progress();
            }
        }
        in += chunk;
        left -= chunk;
    }
    zs.next_in = nullptr;
    return count;
}

int64_t TCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<int64_t>(z_->zs.total_in);
    throw ECompressionError(kInvalidOperation);
}

void TCompressionStream::Finish() {
    if (finished_) return;
    finished_ = true;   // even when the destination fails below, the zlib stream is over
    z_stream& zs = z_->zs;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    for (;;) {
        int result = deflate(&zs, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            z_->End();
            throw ECompressionError(Format("Compression failed (%s)", ZMessage(zs, result)));
        }
        int64_t pending = ZStreamBufferSize - static_cast<int64_t>(zs.avail_out);
        if (result == Z_STREAM_END || zs.avail_out == 0) {
            try {
                strm_.WriteBuffer(z_->buffer.get(), pending);
            } catch (...) {
                z_->End();
                throw;
            }
            zs.next_out = z_->buffer.get();
            zs.avail_out = static_cast<uInt>(ZStreamBufferSize);
        }
        if (result == Z_STREAM_END) break;
    }
    z_->End();
}

void TCompressionStream::SetPackedInput(bool packed) {
    if (finished_) throw ECompressionError("Cannot write to a finished compression stream");
    if (packed == packed_) return;
    z_stream& zs = z_->zs;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    // zlib ends the current block with the old parameters first; it asks for more room when the
    // output buffer fills on the way.
    for (;;) {
        const int result = deflateParams(&zs, level_, packed ? Z_RLE : Z_DEFAULT_STRATEGY);
        if (result == Z_OK) break;
        const int64_t pending = ZStreamBufferSize - static_cast<int64_t>(zs.avail_out);
        if (result != Z_BUF_ERROR || pending == 0)
            throw ECompressionError(Format("Compression failed (%s)", ZMessage(zs, result)));
        strm_.WriteBuffer(z_->buffer.get(), pending);
        zs.next_out = z_->buffer.get();
        zs.avail_out = static_cast<uInt>(ZStreamBufferSize);
        if (pending == ZStreamBufferSize) Progress();
    }
    packed_ = packed;
}

double TCompressionStream::CompressionRate() const {
    if (z_->zs.total_in == 0) return 0;
    return (1.0 - static_cast<double>(z_->zs.total_out) / static_cast<double>(z_->zs.total_in)) * 100.0;
}

// ---------------------------------------------------------------------------------------------
// TDecompressionStream

TDecompressionStream::TDecompressionStream(TStream& source)
    : TCustomZlibStream(source), startPosition_(source.Position()) {
    z_->zs.next_in = z_->buffer.get();
    z_->zs.avail_in = 0;
    int result = inflateInit(&z_->zs);
    if (result != Z_OK)
        throw EDecompressionError(Format("Cannot start decompression (%s)", ZMessage(z_->zs, result)));
    z_->mode = TZState::Mode::Inflate;
}

int64_t TDecompressionStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || ended_) return 0;
    z_stream& zs = z_->zs;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count && !ended_) {
        int64_t chunk = std::min(count - done, kMaxZChunk);
        zs.next_out = out + done;
        zs.avail_out = static_cast<uInt>(chunk);
        while (zs.avail_out > 0) {
            if (zs.avail_in == 0) {
                int64_t got = strm_.Read(z_->buffer.get(), ZStreamBufferSize);
                if (got <= 0) throw EDecompressionError(kTruncated);
                zs.next_in = z_->buffer.get();
                zs.avail_in = static_cast<uInt>(got);
                Progress();
            }
            int result = inflate(&zs, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended_ = true;
                // Give back what was read beyond the zlib stream, so the source can go on from
                // there; a source that cannot seek simply stays where it is.
                if (zs.avail_in > 0) {
                    try {
                        strm_.Seek(-static_cast<int64_t>(zs.avail_in), TSeekOrigin::soCurrent);
                        zs.avail_in = 0;
                    } catch (const Exception&) {
                    }
                }
                break;
            }
            if (result == Z_BUF_ERROR && zs.avail_in > 0) RaiseInflateError(zs, Z_DATA_ERROR);
            if (result != Z_OK && result != Z_BUF_ERROR) RaiseInflateError(zs, result);
        }
        done += chunk - zs.avail_out;
    }
    zs.next_out = nullptr;
    zs.avail_out = 0;
    return done;
}

int64_t TDecompressionStream::Write(const void* buffer, int64_t count) {
    (void)buffer;
    (void)count;
    throw EDecompressionError(kInvalidOperation);
}

int64_t TDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    z_stream& zs = z_->zs;
    int64_t position = static_cast<int64_t>(zs.total_out);
    int64_t target;
    if (origin == TSeekOrigin::soBeginning && offset >= 0)
        target = offset;
    else if (origin == TSeekOrigin::soCurrent && offset >= 0)
        target = position + offset;
    else
        throw EDecompressionError(kInvalidOperation);
    if (target == position) return position;
    if (target < position) {
        // Start over from where the compressed data began.
        if (inflateReset(&zs) != Z_OK) throw EDecompressionError(kInvalidOperation);
        zs.next_in = z_->buffer.get();
        zs.avail_in = 0;
        ended_ = false;
        strm_.SetPosition(startPosition_);
        position = 0;
    }
    std::vector<uint8_t> scratch(static_cast<size_t>(std::min<int64_t>(target - position, 0x8000)));
    while (position < target) {
        int64_t block = std::min<int64_t>(target - position, static_cast<int64_t>(scratch.size()));
        if (Read(scratch.data(), block) != block)
            throw EDecompressionError("Cannot seek past the end of the decompressed data");
        position += block;
    }
    return position;
}

// ---------------------------------------------------------------------------------------------
// One-shot helpers

TBytes ZCompressBytes(const void* data, size_t size, int level) {
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        throw ECompressionError(Format("Invalid compression level %d", level));
    if (size > 0 && !data) throw ECompressionError("No data to compress");
    uLongf destSize = compressBound(static_cast<uLong>(size));
    TBytes out(destSize);
    int result = compress2(out.data(), &destSize, static_cast<const Bytef*>(data),
                           static_cast<uLong>(size), level);
    if (result != Z_OK) throw ECompressionError(Format("Compression failed (%s)", zError(result)));
    out.resize(destSize);
    return out;
}

TBytes ZDecompressBytes(const void* data, size_t size, size_t expectedSizeHint, size_t maxSize) {
    struct Inflater {
        z_stream zs{};
        bool started = false;
        ~Inflater() { if (started) inflateEnd(&zs); }
    } inflater;
    z_stream& zs = inflater.zs;
    int result = inflateInit(&zs);
    if (result != Z_OK)
        throw EDecompressionError(Format("Cannot start decompression (%s)", ZMessage(zs, result)));
    inflater.started = true;

    const auto* in = static_cast<const uint8_t*>(data);
    size_t inLeft = data ? size : 0;
    size_t initial = expectedSizeHint > 0 ? expectedSizeHint : std::max<size_t>(size * 4, 256);
    TBytes out(std::min(initial, maxSize));
    size_t produced = 0;
    uint8_t probe = 0;   // one byte past a full output at maxSize: if inflate fills it, too much
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            size_t chunk = std::min<size_t>(inLeft, kMaxZChunk);
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(chunk);
            in += chunk;
            inLeft -= chunk;
        }
        bool probing = false;
        if (produced == out.size()) {
            if (out.size() >= maxSize) {
                probing = true;
            } else {
                size_t grown = out.size() > maxSize / 2 ? maxSize : std::max<size_t>(out.size() * 2, 256);
                out.resize(std::min(grown, maxSize));
            }
        }
        size_t room = probing ? 1 : std::min<size_t>(out.size() - produced, kMaxZChunk);
        zs.next_out = probing ? &probe : out.data() + produced;
        zs.avail_out = static_cast<uInt>(room);
        result = inflate(&zs, Z_NO_FLUSH);
        size_t written = room - zs.avail_out;
        if (probing && written > 0)
            throw EDecompressionError(
                Format("Decompressed data is larger than the allowed %u bytes", static_cast<unsigned long long>(maxSize)));
        if (!probing) produced += written;
        if (result == Z_STREAM_END) break;
        if (result == Z_BUF_ERROR) {
            if (zs.avail_in == 0 && inLeft == 0) throw EDecompressionError(kTruncated);
            if (zs.avail_out > 0 && zs.avail_in > 0) RaiseInflateError(zs, Z_DATA_ERROR);
            continue;
        }
        if (result != Z_OK) RaiseInflateError(zs, result);
    }
    out.resize(produced);
    return out;
}
