// Streams of the image library: a read-only stream over a caller's memory, a read-ahead buffer in
// front of another stream, a file stream opened by UTF-16 name, a stream that only counts bytes,
// and the routines that open files by UTF-16 name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// A stream over size bytes of caller memory, read in place: the stream neither copies nor frees
// the block. Writing stores nothing and SetSize changes nothing.
class TIEMemStream : public TCustomMemoryStream {
public:
    TIEMemStream(const void* buffer, int64_t size);
    void SetSize(int64_t newSize) override;
    int64_t Write(const void* buffer, int64_t count) override;   // returns 0
    std::string ClassName() const override { return "TIEMemStream"; }
};

// Reads count bytes from the stream in pieces of at most 1 MB and returns how many came (fewer
// when the stream ends). A buffered read stream grows its buffer to a read larger than it, so a
// reader that takes a large block in one read would hold it twice.
int64_t IEReadInPieces(TStream& stream, void* buffer, int64_t count);

// Reads another stream (not owned) through a buffer. The source's size is taken once at
// construction and nothing past it is read. Created relative to the source's position, the
// stream's position 0 is that source position.
class TIEBufferedReadStream : public TStream {
public:
    TIEBufferedReadStream(TStream& source, int32_t bufferSize, bool relativeToPosition);
    ~TIEBufferedReadStream() override = default;

    // A new buffer of newSize bytes (at least 1), filled at the current position.
    void SetBufferSize(int32_t newSize);
    // Moves the source to the position and reads one buffer-full there.
    void FillBuffer();

    // Returns min(count, bytes left before the end); fewer only when the source ends early.
    int64_t Read(void* buffer, int64_t count) override;
    // Raises Exception "TIEBufferedReadStream cannot write!".
    int64_t Write(const void* buffer, int64_t count) override;
    // From the beginning: base + offset; from the current position: position + offset; from the
    // end: size - offset (the offset is subtracted, so Seek(0, soEnd) gives the end). The buffer
    // is refilled when the position changes. Returns the position seen by callers; a target
    // before the start of the source raises EStreamError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_ - base_; }
    std::string ClassName() const override { return "TIEBufferedReadStream"; }

    int32_t BufferSize() const { return bufferSize_; }

private:
    TStream& source_;
    int32_t bufferSize_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t position_ = 0;      // absolute in the source
    int32_t offset_ = 0;        // of position_ inside the buffer
    int32_t filled_ = 0;        // bytes of the buffer that came from the source
    int64_t size_ = 0;
    int64_t base_ = 0;
};

// A file opened by UTF-16 name through IEFileCreateW (mode fmCreate) or IEFileOpenW (any other
// mode). Raises EFCreateError "Cannot create file "%s". %s" or EFOpenError "Cannot open file
// "%s". %s" with the full path of the file and the system's text for the error.
class TIEWideFileStream : public TStream {
public:
    TIEWideFileStream(const WideString& fileName, uint16_t mode);
    ~TIEWideFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int Handle() const { return handle_; }
    std::string ClassName() const override { return "TIEWideFileStream"; }

private:
    int handle_ = -1;
};

// Stores nothing: reads and writes move the position by the count and report it done; the size
// is the largest position reached.
class TNulStream : public TStream {
public:
    TNulStream() = default;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // From the beginning: offset; from the current position: position + offset (both raise the
    // size when they pass it); from the end: size - offset, the size unchanged. A negative target
    // raises EStreamError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }
    std::string ClassName() const override { return "TNulStream"; }

private:
    int64_t position_ = 0;
    int64_t size_ = 0;
};

// Access, sharing, creation and attribute values of IECreateFileW.
inline constexpr uint32_t ieGenericRead = 0x80000000u;
inline constexpr uint32_t ieGenericWrite = 0x40000000u;
inline constexpr uint32_t ieFileShareRead = 1;
inline constexpr uint32_t ieFileShareWrite = 2;
inline constexpr uint32_t ieCreateAlways = 2;
inline constexpr uint32_t ieOpenExisting = 3;
inline constexpr uint32_t ieFileAttributeNormal = 0x80;

// Opens or creates a file by UTF-16 name; returns its handle, -1 on failure (errno tells why).
// Sharing is accepted and not enforced: this platform has no mandatory file locks. Creation
// dispositions other than ieCreateAlways and ieOpenExisting fail.
int IECreateFileW(const WideString& fileName, uint32_t desiredAccess, uint32_t shareMode,
                  void* securityAttributes, uint32_t creationDisposition, uint32_t flagsAndAttributes,
                  int templateFile);
// Creates or truncates a file for reading and writing; -1 on failure.
int IEFileCreateW(const WideString& fileName);
// Opens an existing file with the framework's open-mode word: access in the low 2 bits (0 read,
// 1 write, 2 read and write), sharing in bits 4-7 (0 and 1 none, 2 deny write, 3 deny read, 4
// deny none). -1 without touching the file system for access 3 or a sharing value above 4.
int IEFileOpenW(const WideString& fileName, uint32_t mode);
