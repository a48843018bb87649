// The temporary-file store behind file-backed bitmaps, temporary file names and the query of the
// physical memory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <random>

#include "imagecore/ieiotypes.h"
#include "imagecore/ieutils.h"

// ---------------------------------------------------------------------------------------------
// Temporary file names

namespace {

// Each thread draws its own numbers, so that worker threads making bitmaps need no lock and the
// run-time's shared generator keeps its sequence.
uint32_t RandomNameNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<uint32_t> range(0, 2147483646u);
    return range(generator);
}

std::string TempFolder() {
    if (!IETempFolder.empty()) return IncludeTrailingPathDelimiter(IETempFolder);
    return GetTempDir();
}

// A fresh name in the library's temporary folder: prefix, "-", 8 upper-case hexadecimal digits of
// a random number below 2^31 - 1, ".tmp"; a name that exists already is drawn again.
std::string TempFileName(const std::string& prefix) {
    const std::string folder = TempFolder();
    std::string name;
    do {
        name = folder + prefix + "-" + IntToHex(RandomNameNumber(), 8) + ".tmp";
    } while (FileExists(name));
    return name;
}

}  // namespace

int64_t IEGetTotalPhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<int64_t>(pages) * pageSize;
}

// ---------------------------------------------------------------------------------------------
// TIETemporaryFileStream

TIETemporaryFileStream::TIETemporaryFileStream(const std::string& fileName) : fileName_(fileName) {
    // Exclusive creation never opens a file someone else placed under that name; removing the
    // name at once makes the file vanish when it is closed, also when the process dies.
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) throw EInOutError("Unable to create " + fileName);
    ::unlink(fileName.c_str());
}

TIETemporaryFileStream::~TIETemporaryFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TIETemporaryFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const size_t block = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
        const ssize_t n = ::read(fd_, out + done, block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;   // end of file or an I/O error: a short count, ReadBuffer raises
        done += n;
    }
    return done;
}

int64_t TIETemporaryFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const size_t block = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
        const ssize_t n = ::write(fd_, in + done, block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;   // disk full, file too large or an I/O error: WriteBuffer raises
        done += n;
    }
    return done;
}

int64_t TIETemporaryFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (result < 0)
        throw EStreamError(Format("Invalid stream position. %s", SysErrorMessage(errno)));
    return result;
}

void TIETemporaryFileStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Invalid stream position");
    struct stat info {};
    const int64_t oldSize = ::fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
        throw EInOutError(Format("Cannot set the size of %s. %s", fileName_, SysErrorMessage(errno)));
    // A sparse file would only find out about a full disk when a row is written back.
    if (newSize > oldSize) {
        const int error = ::posix_fallocate(fd_, static_cast<off_t>(oldSize),
                                            static_cast<off_t>(newSize - oldSize));
        if (error != 0) {
            (void)::ftruncate(fd_, static_cast<off_t>(oldSize));
            throw EInOutError(Format("Cannot set the size of %s. %s", fileName_, SysErrorMessage(error)));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TIEFileBuffer

TIEFileBuffer::~TIEFileBuffer() { Deallocate(); }

bool TIEFileBuffer::AllocateFile(const std::string& prefix, int64_t size) {
    Deallocate();
    if (size < 0) return false;
    try {
        // Another process may take a fresh name between the test and the creation: draw again.
        for (int attempt = 0; attempt < 16 && !tempStream_; ++attempt) {
            fileName_ = TempFileName(prefix);
            try {
                tempStream_ = std::make_unique<TIETemporaryFileStream>(fileName_);
            } catch (const EInOutError&) {
                if (!FileExists(fileName_)) return false;
            }
        }
        if (!tempStream_) return false;
        tempStream_->SetSize(size);
    } catch (const std::exception&) {
        tempStream_.reset();
        return false;
    }
    return true;
}

void TIEFileBuffer::ResizeFile(int64_t size) {
    if (tempStream_) tempStream_->SetSize(size);
}

void TIEFileBuffer::Deallocate() {
    if (!tempStream_) return;
    views_.clear();
    tempStream_.reset();
}

uint8_t* TIEFileBuffer::MapView(TIEDataAccess access, int64_t offset, int64_t size) {
    if (offset < 0 || size < 0 || size > INT32_MAX) return nullptr;
    TView view;
    view.Offset = offset;
    view.Size = size;
    view.Access = access;
    // A view read from the file is overwritten whole by the read (a short read throws), so it is
    // not cleared first; any other view starts zero-filled.
    const bool readFromFile = tempStream_ && (access & iedRead) != 0;
    view.Data = readFromFile ? std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size))
                             : std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    if (readFromFile) {
        tempStream_->SetPosition(offset);
        tempStream_->ReadBuffer(view.Data.get(), size);
    }
    uint8_t* data = view.Data.get();
    views_.push_back(std::move(view));
    return data;
}

void TIEFileBuffer::ReleaseView(size_t index) {
    TView view = std::move(views_[index]);
    views_.erase(views_.begin() + static_cast<std::ptrdiff_t>(index));
    if (tempStream_ && (view.Access & iedWrite) != 0) {
        tempStream_->SetPosition(view.Offset);
        tempStream_->WriteBuffer(view.Data.get(), view.Size);
    }
}

void TIEFileBuffer::UnmapView(const void* data) {
    const int index = IndexOfView(data);
    if (index >= 0) ReleaseView(static_cast<size_t>(index));
}

void TIEFileBuffer::UnmapAllViews() {
    if (!tempStream_) return;
    while (!views_.empty()) ReleaseView(views_.size() - 1);
}

int TIEFileBuffer::IndexOfView(const void* data) const {
    for (size_t i = 0; i < views_.size(); ++i)
        if (views_[i].Data.get() == data) return static_cast<int>(i);
    return -1;
}

void TIEFileBuffer::CopyTo(TIEFileBuffer& dest, int64_t position, int64_t count) {
    if (!tempStream_ || !dest.tempStream_ || &dest == this) return;
    UnmapAllViews();
    dest.UnmapAllViews();
    if (position < 0 || count <= 0) return;
    constexpr int64_t kChunk = 1048576;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
    tempStream_->SetPosition(position);
    dest.tempStream_->SetPosition(position);
    while (count > 0) {
        const int64_t chunk = std::min(count, kChunk);
        tempStream_->ReadBuffer(buffer.data(), chunk);
        dest.tempStream_->WriteBuffer(buffer.data(), chunk);
        count -= chunk;
    }
}
