// Memory, buffered, wide-name file and counting streams of the image library.

#include "imagecore/ieutilsStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Shared message for position errors of the buffered, file and counting streams; the file stream
// adds the system's error text to it.
constexpr const char* kInvalidPosition = "Invalid stream position";

}  // namespace

// =============================================================================================
// TIEMemStream

TIEMemStream::TIEMemStream(const void* buffer, int64_t size) {
    // The parent keeps a mutable pointer; this class never writes through it.
    SetPointer(static_cast<uint8_t*>(const_cast<void*>(buffer)), buffer ? std::max<int64_t>(size, 0) : 0);
}

// The request is ignored, so the size stays what the constructor gave.
void TIEMemStream::SetSize(int64_t newSize) { (void)newSize; }

int64_t TIEMemStream::Write(const void* buffer, int64_t count) {
    (void)buffer;
    (void)count;
    // Reporting 0 bytes lets a caller that checks the count see that nothing was stored.
    return 0;
}

// =============================================================================================
// TIEBufferedReadStream

TIEBufferedReadStream::TIEBufferedReadStream(TStream& source, int32_t bufferSize, bool relativeToPosition)
    : source_(source) {
    // The source's position and size are read once here, so later growth of the source is never
    // seen. Example: a source at 100 with relativeToPosition gives base_ 100, so Seek(0,
    // soBeginning) lands on absolute 100 and Size reports size_ - 100.
    position_ = source.Position();
    base_ = relativeToPosition ? position_ : 0;
    size_ = source.Size();
    // SetBufferSize allocates and fills at once, so construction already reads from the source at
    // position_.
    SetBufferSize(bufferSize);
}

int64_t IEReadInPieces(TStream& stream, void* buffer, int64_t count) {
    // Each Read asks for at most 1 MiB. Example: a count of 2.5 MiB becomes reads of 1 MiB, 1 MiB
    // and 0.5 MiB.
    constexpr int64_t PieceBytes = int64_t{1} << 20;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t read = stream.Read(out + done, std::min(count - done, PieceBytes));
        // A zero or negative result ends the loop, so a stream that stops delivering cannot make
        // it spin; the shortfall shows in the return value.
        if (read <= 0) break;
        done += read;
    }
    return done;
}

void TIEBufferedReadStream::SetBufferSize(int32_t newSize) {
    // Zero or negative sizes become 1, so FillBuffer always has room to read.
    newSize = std::max(newSize, 1);
    // The old buffer is freed before the new one is allocated, so both are never held at once when
    // Read grows the buffer to a large request.
    buffer_.reset();
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(newSize));
    bufferSize_ = newSize;
    // The old contents are dropped and reread from position_, so the logical position does not
    // change.
    FillBuffer();
}

void TIEBufferedReadStream::FillBuffer() {
    // The counters are cleared before the source is touched, so if Seek or Read on the source
    // throws, the buffer counts as empty.
    offset_ = 0;
    filled_ = 0;
    // The source is always repositioned: its own position is not relied on between fills, only
    // position_ is.
    source_.Seek(position_, TSeekOrigin::soBeginning);
    filled_ = static_cast<int32_t>(source_.Read(buffer_.get(), bufferSize_));
}

int64_t TIEBufferedReadStream::Read(void* buffer, int64_t count) {
    // wanted is clamped to the bytes before size_, and a position at or past size_ gives 0.
    // Example: size_ 1000, position_ 990 and count 50 give 10.
    const int64_t wanted = std::max<int64_t>(0, std::min(count, size_ - position_));
    if (wanted == 0) return 0;
    // A request larger than the buffer grows the buffer to exactly that size, so one fill can
    // serve it; anything above INT32_MAX cannot fit bufferSize_ and raises EReadError.
    if (wanted > bufferSize_) {
        if (wanted > INT32_MAX) throw EReadError(SReadError);
        SetBufferSize(static_cast<int32_t>(wanted));
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < wanted) {
        // The next fill starts at position_, which is where the used-up buffer ended.
        if (offset_ >= filled_) {
            FillBuffer();
            // A source that ends before the size it had at construction ends the read here.
            if (filled_ == 0) break;
        }
        // Copies what is left in the buffer or in the request, whichever is smaller. Example:
        // filled_ 4096, offset_ 4000 and 200 still wanted copy 96 bytes, then refill.
        const int64_t block = std::min<int64_t>(filled_ - offset_, wanted - done);
        std::memcpy(out + done, buffer_.get() + offset_, static_cast<size_t>(block));
        offset_ += static_cast<int32_t>(block);
        position_ += block;
        done += block;
    }
    return done;
}

int64_t TIEBufferedReadStream::Write(const void* buffer, int64_t count) {
    (void)buffer;
    (void)count;
    throw Exception("TIEBufferedReadStream cannot write!");
}

int64_t TIEBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Starting from position_ makes an origin outside the three cases a no-op.
    int64_t target = position_;
    switch (origin) {
        case TSeekOrigin::soBeginning: target = base_ + offset; break;
        case TSeekOrigin::soCurrent: target = position_ + offset; break;
        case TSeekOrigin::soEnd: target = size_ - offset; break;
    }
    // Only negative absolute targets raise; a target past size_ is accepted, and Read then returns
    // 0.
    if (target < 0) throw EStreamError(kInvalidPosition);
    // Seeking to the current position keeps the buffer, so Seek(0, soCurrent) as a position query
    // costs no source read.
    if (target != position_) {
        position_ = target;
        FillBuffer();
    }
    // Callers see relative positions: base_ 100 and position_ 150 return 50.
    return position_ - base_;
}

// =============================================================================================
// TIEWideFileStream

TIEWideFileStream::TIEWideFileStream(const WideString& fileName, uint16_t mode) {
    // fmCreate creates or truncates a file for reading and writing; other modes go through
    // IEFileOpenW, which decodes the access and sharing bits.
    handle_ = mode == fmCreate ? IEFileCreateW(fileName) : IEFileOpenW(fileName, mode);
    if (handle_ < 0) {
        // errno is saved first because building the message calls library functions that may
        // change it.
        const int error = errno;
        const std::string fullName = ExpandFileName(UTF8Encode(fileName));
        if (mode == fmCreate)
            throw EFCreateError(Format(SFCreateErrorEx, fullName, SysErrorMessage(error)));
        throw EFOpenError(Format(SFOpenErrorEx, fullName, SysErrorMessage(error)));
    }
}

TIEWideFileStream::~TIEWideFileStream() {
    if (handle_ >= 0) ::close(handle_);
}

int64_t TIEWideFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        // Each ::read is capped at INT_MAX bytes, so larger counts are split over several calls.
        const auto block = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
        const ssize_t n = ::read(handle_, out + done, block);
        // A signal that interrupts the call retries it instead of raising.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError(Format("%s. %s", SReadError, SysErrorMessage(errno)));
        // 0 means end of file, and the short count is returned.
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t TIEWideFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const auto block = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
        const ssize_t n = ::write(handle_, in + done, block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;   // a short count: WriteBuffer raises EWriteError
        done += n;
    }
    return done;
}

int64_t TIEWideFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Any origin other than beginning or current maps to SEEK_END with the offset unchanged, so
    // here, unlike the buffered stream, a negative offset from the end moves before the end.
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t result = ::lseek(handle_, static_cast<off_t>(offset), whence);
    if (result < 0) throw EStreamError(Format("%s. %s", kInvalidPosition, SysErrorMessage(errno)));
    return result;
}

void TIEWideFileStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError(kInvalidPosition);
    // ftruncate leaves the file offset alone, so a position past the new end is pulled back
    // afterwards. Example: position 500 and SetSize(200) seek to 200; growing leaves the position
    // as it was.
    const int64_t position = Position();
    if (::ftruncate(handle_, static_cast<off_t>(newSize)) != 0)
        throw EStreamError(Format("Stream size error. %s", SysErrorMessage(errno)));
    if (position > newSize) Seek(newSize, TSeekOrigin::soBeginning);
}

// =============================================================================================
// TNulStream

int64_t TNulStream::Read(void* buffer, int64_t count) {
    (void)buffer;
    // Zero or negative counts change nothing.
    if (count <= 0) return 0;
    position_ += count;
    // Example: position 10 and Read(5) give position 15 and size 15; then Seek(0, soBeginning) and
    // Read(3) give position 3 with size still 15.
    size_ = std::max(size_, position_);
    return count;
}

// Write counts exactly as Read does and never touches the buffer.
int64_t TNulStream::Write(const void* buffer, int64_t count) { return Read(const_cast<void*>(buffer), count); }

int64_t TNulStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soBeginning:
        case TSeekOrigin::soCurrent: {
            const int64_t target = origin == TSeekOrigin::soBeginning ? offset : position_ + offset;
            if (target < 0) throw EStreamError(kInvalidPosition);
            position_ = target;
            size_ = std::max(size_, position_);
            break;
        }
        case TSeekOrigin::soEnd:
            // A negative offset moves past the end without raising the size. Example: size 100 and
            // Seek(-20, soEnd) give position 120, size 100 until a read or write.
            if (size_ - offset < 0) throw EStreamError(kInvalidPosition);
            position_ = size_ - offset;
            break;
    }
    return position_;
}

// =============================================================================================
// Opening files by UTF-16 name

int IECreateFileW(const WideString& fileName, uint32_t desiredAccess, uint32_t shareMode,
                  void* securityAttributes, uint32_t creationDisposition, uint32_t flagsAndAttributes,
                  int templateFile) {
    (void)shareMode;
    (void)securityAttributes;
    (void)flagsAndAttributes;
    (void)templateFile;
    const bool reading = (desiredAccess & ieGenericRead) != 0;
    const bool writing = (desiredAccess & ieGenericWrite) != 0;
    // With neither access bit set, the file opens read-only.
    int flags = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    // Only ieCreateAlways adds O_CREAT; with ieOpenExisting a missing file makes open fail.
    if (creationDisposition == ieCreateAlways)
        flags |= O_CREAT | O_TRUNC;
    else if (creationDisposition != ieOpenExisting) {
        // Other dispositions fail before the file system is touched.
        errno = EINVAL;
        return -1;
    }
    // File names are UTF-8 bytes on disk.
    return ::open(UTF8Encode(fileName).c_str(), flags | O_CLOEXEC, 0666);
}

int IEFileCreateW(const WideString& fileName) {
    return IECreateFileW(fileName, ieGenericRead | ieGenericWrite, 0, nullptr, ieCreateAlways,
                         ieFileAttributeNormal, 0);
}

int IEFileOpenW(const WideString& fileName, uint32_t mode) {
    static constexpr uint32_t kAccess[3] = {ieGenericRead, ieGenericWrite, ieGenericRead | ieGenericWrite};
    static constexpr uint32_t kShare[5] = {0, 0, ieFileShareRead, ieFileShareWrite,
                                           ieFileShareRead | ieFileShareWrite};
    // Example: mode 0x22 gives access 2 (read and write) and share 2 (ieFileShareRead).
    const uint32_t access = mode & 3;
    const uint32_t share = (mode & 0xF0) >> 4;
    if (access == 3 || share > 4) {
        errno = EINVAL;
        return -1;
    }
    return IECreateFileW(fileName, kAccess[access], kShare[share], nullptr, ieOpenExisting,
                         ieFileAttributeNormal, 0);
}
