// zlib compression streams: TCompressionStream deflates what is written to it into a destination
// stream, TDecompressionStream inflates a source stream while it is read. Both use zlib's own
// format (two-byte header, deflate data, Adler-32), and raise their progress event once for each
// internal buffer of ZStreamBufferSize bytes that passes through them:
//   - TCompressionStream: each time its output buffer is full and written to the destination
//     (so output smaller than one buffer raises no event);
//   - TDecompressionStream: each time it has refilled its input buffer from the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Classes.h"

// Why compressed data could not be inflated, as the decompression errors give it ("%s" is zlib's
// own word for the fault).
constexpr const char* DecompressionReasonTruncated = "Compressed data ends unexpectedly";
constexpr const char* DecompressionReasonInvalid = "Invalid compressed data (%s)";
constexpr const char* DecompressionReasonNoMemory = "Out of memory while decompressing";

// Size of the compression streams' internal buffer (64 KiB).
constexpr int64_t ZStreamBufferSize = 0x10000;

enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

class TCustomZlibStream : public TStream {
public:
    ~TCustomZlibStream() override;
    TNotifyEvent OnProgress;

protected:
    struct TZState;
    explicit TCustomZlibStream(TStream& stream);
    void Progress() { if (OnProgress) OnProgress(this); }

    TStream& strm_;
    std::unique_ptr<TZState> z_;
};

class TCompressionStream : public TCustomZlibStream {
public:
    explicit TCompressionStream(TStream& dest, TCompressionLevel level = TCompressionLevel::clDefault);
    // Frees the zlib stream after Finish; an error there is lost, so callers that must know call
    // Finish themselves.
    ~TCompressionStream() override;

    // Reading raises ECompressionError.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Only Seek(0, soCurrent) is allowed; it returns the number of bytes written so far.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Flushes the rest of the deflate data into the destination and ends the zlib stream. Writes
    // after it raise ECompressionError.
    void Finish();
    // Percentage saved so far: (1 - compressed / uncompressed) * 100.
    double CompressionRate() const;
    // Data written while this is set is already compressed (JPEG streams, zlib data): it goes
    // into deflate blocks of literals and byte runs with codes of their own (or stored blocks),
    // which cost a fraction of deflate's search and on such data save as much. What was written
    // before is deflated as it was asked for.
    void SetPackedInput(bool packed);
    std::string ClassName() const override { return "TCompressionStream"; }

private:
    // Writes the output buffer's bytes to the destination and starts it again.
    void WriteOutBuffer();
    // Runs deflate with no new input and the flush mode until its output is all in the buffer.
    void DeflateFlush(int flush);
    // Ends the packed blocks and hands the stream back to zlib.
    void EndPacked();
    // Bytes written to the stream so far.
    int64_t TotalIn() const;

    bool finished_ = false;
    bool packed_ = false;
    int level_;
};

class TDecompressionStream : public TCustomZlibStream {
public:
    // Reads compressed data from the source's current position. Once the zlib stream has ended,
    // the source is positioned just after it when the source can seek.
    explicit TDecompressionStream(TStream& source);

    // Returns fewer bytes than asked only at the end of the zlib stream; corrupt data and data
    // that ends before the zlib stream does raise EDecompressionError.
    int64_t Read(void* buffer, int64_t count) override;
    // Writing raises EDecompressionError.
    int64_t Write(const void* buffer, int64_t count) override;
    // Seek(0, soBeginning) starts over from the source position at creation; forward seeks from
    // the beginning or the current position read and discard; Seek(0, soCurrent) returns the
    // number of bytes read. Anything else raises EDecompressionError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    std::string ClassName() const override { return "TDecompressionStream"; }

private:
    int64_t startPosition_;
    bool ended_ = false;
};

// One-shot zlib compression at level -1 (zlib's default) to 9.
TBytes ZCompressBytes(const void* data, size_t size, int level = -1);
// One-shot decompression. expectedSizeHint sizes the first output buffer; the output may never
// exceed maxSize bytes (EDecompressionError otherwise), which bounds the memory an untrusted input
// can claim. Corrupt or truncated input raises EDecompressionError.
TBytes ZDecompressBytes(const void* data, size_t size, size_t expectedSizeHint, size_t maxSize);
