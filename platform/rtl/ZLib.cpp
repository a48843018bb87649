// zlib compression streams and one-shot helpers over the system zlib.
#include "ZLib.h"

#include <zlib.h>

#include "DeflateBlocks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const kInvalidOperation = "Invalid stream operation";
const char* const kTruncated = DecompressionReasonTruncated;

// zlib counts in 32-bit units; larger requests are fed in pieces of this size.
constexpr int64_t kMaxZChunk = 1 << 30;

std::string ZMessage(const z_stream& zs, int code) {
    return zs.msg ? zs.msg : zError(code);
}

// Turns an inflate result other than Z_OK, Z_STREAM_END and Z_BUF_ERROR into our error.
[[noreturn]] void RaiseInflateError(const z_stream& zs, int code) {
    switch (code) {
    case Z_NEED_DICT:
        throw EDecompressionError(Format(DecompressionReasonInvalid, "a preset dictionary is required"));
    case Z_MEM_ERROR:
        throw EDecompressionError(DecompressionReasonNoMemory);
    default:
        throw EDecompressionError(Format(DecompressionReasonInvalid, ZMessage(zs, code)));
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

    // Compression writes zlib's header and Adler-32 itself around a raw deflate stream, so that
    // packed input can go into blocks of its own between zlib's.
    uLong adler = 0;
    int64_t totalOut = 0;
    // Input that zlib's count does not hold: the packed input, less the window given back to zlib
    // after it (which zlib counts as read).
    int64_t notDeflatedIn = 0;
    std::unique_ptr<TDeflateBitWriter> packedWriter;
    std::vector<uint8_t> packedTail;   // the last 32 KiB of packed input: zlib's window after it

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

namespace {

constexpr int kWindowBits = 15, kMemLevel = 8;
constexpr size_t kWindowSize = size_t(1) << kWindowBits;

// zlib's two header bytes for a level: the method and window size, then the level's class and
// the check bits.
void PutZlibHeader(uint8_t* out, int level) {
    if (level == Z_DEFAULT_COMPRESSION) level = 6;
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = ((Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8) | (levelClass << 6);
    header += 31 - header % 31;
    out[0] = uint8_t(header >> 8);
    out[1] = uint8_t(header);
}

}  // namespace

TCompressionStream::TCompressionStream(TStream& dest, TCompressionLevel level)
    : TCustomZlibStream(dest), level_(ZLevel(level)) {
    int result = deflateInit2(&z_->zs, level_, Z_DEFLATED, -kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK)
        throw ECompressionError(Format("Cannot start compression (%s)", ZMessage(z_->zs, result)));
    z_->mode = TZState::Mode::Deflate;
    z_->adler = adler32(0, nullptr, 0);
    PutZlibHeader(z_->buffer.get(), level_);
    z_->totalOut = 2;
    z_->zs.next_out = z_->buffer.get() + 2;
    z_->zs.avail_out = static_cast<uInt>(ZStreamBufferSize - 2);
}

int64_t TCompressionStream::TotalIn() const { return int64_t(z_->zs.total_in) + z_->notDeflatedIn; }

void TCompressionStream::WriteOutBuffer() {
    z_stream& zs = z_->zs;
    strm_.WriteBuffer(z_->buffer.get(), ZStreamBufferSize - static_cast<int64_t>(zs.avail_out));
    zs.next_out = z_->buffer.get();
    zs.avail_out = static_cast<uInt>(ZStreamBufferSize);
}

void TCompressionStream::DeflateFlush(int flush) {
    // The last buffers of a finished stream raise no progress event.
    const bool progress = flush != Z_FINISH;
    z_stream& zs = z_->zs;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    for (;;) {
        const uLong before = zs.total_out;
        const int result = deflate(&zs, flush);
        z_->totalOut += int64_t(zs.total_out - before);
        if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END)
            throw ECompressionError(Format("Compression failed (%s)", ZMessage(zs, result)));
        if (zs.avail_out != 0) return;
        WriteOutBuffer();
        if (progress) Progress();
    }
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
        z_->adler = adler32(z_->adler, in, static_cast<uInt>(chunk));
        if (z_->packedWriter) {
            const int64_t before = z_->notDeflatedIn;
            WriteLiteralBlocks(in, size_t(chunk), *z_->packedWriter,
                               [this, before](size_t reached) { z_->notDeflatedIn = before + int64_t(reached); });
            std::vector<uint8_t>& tail = z_->packedTail;
            const size_t kept = std::min(tail.size(), kWindowSize - std::min(kWindowSize, size_t(chunk)));
            tail.erase(tail.begin(), tail.end() - ptrdiff_t(kept));
            const size_t added = std::min(kWindowSize, size_t(chunk));
            tail.insert(tail.end(), in + chunk - ptrdiff_t(added), in + chunk);
        } else {
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(chunk);
            while (zs.avail_in > 0) {
                const uLong before = zs.total_out;
                int result = deflate(&zs, Z_NO_FLUSH);
                z_->totalOut += int64_t(zs.total_out - before);
                if (result != Z_OK && result != Z_BUF_ERROR)
                    throw ECompressionError(Format("Compression failed (%s)", ZMessage(zs, result)));
                if (zs.avail_out == 0) {
                    WriteOutBuffer();
                    Progress();
                }
            }
        }
        in += chunk;
        left -= chunk;
    }
    zs.next_in = nullptr;
    return count;
}

int64_t TCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return TotalIn();
    throw ECompressionError(kInvalidOperation);
}

void TCompressionStream::Finish() {
    if (finished_) return;
    finished_ = true;   // even when the destination fails below, the zlib stream is over
    try {
        EndPacked();
        DeflateFlush(Z_FINISH);
        // Adler-32 of everything written, most significant byte first.
        z_stream& zs = z_->zs;
        if (zs.avail_out < 4) WriteOutBuffer();
        for (int shift = 24; shift >= 0; shift -= 8) *zs.next_out++ = uint8_t(z_->adler >> shift);
        zs.avail_out -= 4;
        z_->totalOut += 4;
        WriteOutBuffer();
    } catch (...) {
        z_->End();
        throw;
    }
    z_->End();
}

void TCompressionStream::SetPackedInput(bool packed) {
    if (finished_) throw ECompressionError("Cannot write to a finished compression stream");
    if (packed == packed_) return;
    packed_ = packed;
    // Stored data is not worth coding either way.
    if (level_ == Z_NO_COMPRESSION) return;
    if (!packed) {
        EndPacked();
        return;
    }
    // zlib ends its block; the bits of it that do not fill a byte stay with zlib until the packed
    // blocks' first bits complete that byte.
    z_stream& zs = z_->zs;
    DeflateFlush(Z_BLOCK);
    unsigned pendingBytes = 0;
    int pendingBits = 0;
    deflatePending(&zs, &pendingBytes, &pendingBits);
    z_->packedTail.clear();
    auto flush = [this](uint8_t*& next, size_t& avail) {
        z_->zs.next_out = next;
        z_->zs.avail_out = 0;
        WriteOutBuffer();
        Progress();
        next = z_->zs.next_out;
        avail = z_->zs.avail_out;
    };
    auto lead = [this](uint32_t bits, int count, uint8_t*& next, size_t& avail) {
        z_stream& stream = z_->zs;
        if (deflatePrime(&stream, count, int(bits)) != Z_OK) throw ECompressionError("Compression failed (no room)");
        DeflateFlush(Z_BLOCK);
        next = stream.next_out;
        avail = stream.avail_out;
    };
    z_->packedWriter = std::make_unique<TDeflateBitWriter>(zs.next_out, size_t(zs.avail_out), flush, pendingBits, lead);
}

void TCompressionStream::EndPacked() {
    if (!z_->packedWriter) return;
    std::unique_ptr<TDeflateBitWriter> writer = std::move(z_->packedWriter);
    z_stream& zs = z_->zs;
    // Nothing was written while packed: zlib still holds its bits and goes on as it was.
    if (writer->LeadOpen()) return;
    writer->Spill();
    z_->totalOut += writer->Written();
    zs.next_out = writer->Next();
    zs.avail_out = static_cast<uInt>(writer->Avail());
    // zlib goes on after the packed blocks with their last bits ahead of its own, and with the
    // packed data as the end of its window. Packed data that fills the window leaves nothing
    // before it to match, and matches into it gain nothing: zlib then starts afresh instead of
    // indexing 32 KiB of it.
    const std::vector<uint8_t>& tail = z_->packedTail;
    int result = Z_OK;
    if (tail.size() >= kWindowSize) {
        z_->notDeflatedIn += int64_t(zs.total_in);
        result = deflateReset(&zs);
    } else {
        result = deflateSetDictionary(&zs, tail.data(), static_cast<uInt>(tail.size()));
        z_->notDeflatedIn -= int64_t(tail.size());
    }
    if (result == Z_OK && writer->PendingCount() > 0)
        result = deflatePrime(&zs, writer->PendingCount(), int(writer->PendingBits()));
    if (result != Z_OK) throw ECompressionError(Format("Compression failed (%s)", ZMessage(zs, result)));
}

double TCompressionStream::CompressionRate() const {
    const int64_t totalIn = TotalIn();
    if (totalIn == 0) return 0;
    return (1.0 - static_cast<double>(z_->totalOut) / static_cast<double>(totalIn)) * 100.0;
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
