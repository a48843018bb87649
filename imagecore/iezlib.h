// The image library's deflate and inflate streams over zlib. TZCompressionStream compresses what
// is written to it into another stream; TZDecompressionStream inflates another stream while it is
// read; IEZDecompressBuffer inflates a whole memory block. All use zlib's own format (two-byte
// header, deflate data, Adler-32).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// zlib errors of these streams. The base class is the runtime's EZLibError, so one handler catches
// the zlib errors of both the runtime and the image library.
FW_DECLARE_EXCEPTION(EZCompressionError, EZLibError)
FW_DECLARE_EXCEPTION(EZDecompressionError, EZLibError)

// Text of the errors raised for an operation the streams do not support.
inline constexpr const char* SIEZInvalidOperation = "Invalid ZStream operation!";

// Size of the transfer buffer between a stream and zlib.
inline constexpr int32_t IEZBufferSize = 65536;

// Compression levels: none (zlib level 0), fastest (1), default (zlib's default), maximum (9).
enum TZCompressionLevel : uint8_t { zcNone, zcFastest, zcDefault, zcMax };

// A negative zlib result raises EZCompressionError / EZDecompressionError with zlib's message for
// the code; any other result is returned.
int IECheckCompress(int code);
int IECheckDecompress(int code);

class TCustomZStream : public TStream {
public:
    ~TCustomZStream() override;
    // Fired after every buffer transfer between this stream and the underlying one.
    TNotifyEvent OnProgress;

protected:
    struct TZState;
    // stream: the destination of a compression stream or the source of a decompression stream;
    // not owned. Its current position is where this stream starts.
    explicit TCustomZStream(TStream& stream);
    virtual void DoProgress();
    // Moves the underlying stream back to where this stream last left it, when something else
    // moved it in between.
    void RestoreStreamPosition();

    TStream& strm_;
    int64_t strmPos_;
    std::unique_ptr<TZState> z_;
};

class TZCompressionStream : public TCustomZStream {
public:
    TZCompressionStream(TStream& dest, TZCompressionLevel level);
    // Finishes the zlib stream when Finish was not called; an error there cannot be reported from
    // a destructor, so writers that must know call Finish first.
    ~TZCompressionStream() override;

    // Always returns count.
    int64_t Write(const void* buffer, int64_t count) override;
    // Raises EZCompressionError.
    int64_t Read(void* buffer, int64_t count) override;
    // Only Seek(0, soCurrent) is allowed; it returns the uncompressed bytes taken so far.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Writes the rest of the deflate data and ends the zlib stream; later writes raise.
    void Finish();
    std::string ClassName() const override { return "TZCompressionStream"; }
};

class TZDecompressionStream : public TCustomZStream {
public:
    explicit TZDecompressionStream(TStream& source);
    ~TZDecompressionStream() override;

    // Returns the bytes produced: fewer than count at the end of the zlib stream or when the
    // source ends first. Once the zlib stream has ended, the source stands on the first byte after
    // it. Corrupt data raises EZDecompressionError.
    int64_t Read(void* buffer, int64_t count) override;
    // Raises EZDecompressionError.
    int64_t Write(const void* buffer, int64_t count) override;
    // Seek(0, soBeginning) starts over from where the compressed data began; forward seeks from
    // the current position, or from the beginning to at least the current position, read and
    // discard (running out raises EReadError); Seek(0, soEnd) reads to the end. Every call returns
    // the bytes produced so far; any other request raises EZDecompressionError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    std::string ClassName() const override { return "TZDecompressionStream"; }

private:
    int64_t startPos_;
    bool ended_ = false;
};

// Inflates inSize bytes at inBuf into outBuf (resized to the bytes produced, returned in outSize).
// The output starts at outEstimate bytes (0: inSize rounded up to 256) and grows by that rounded
// size. outLimit > 0 stops inflating after that many bytes (the caller needs no more, so the rest
// is not produced); without a limit the output may not pass 2^31 - 1 bytes. Corrupt or truncated
// input raises EZDecompressionError and leaves outBuf empty.
void IEZDecompressBuffer(const void* inBuf, int32_t inSize, std::vector<uint8_t>& outBuf,
                         int32_t outEstimate, int32_t& outSize, int64_t outLimit = 0);
