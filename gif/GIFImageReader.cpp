// Reading GIF files into the object model: header and global table, then the frames with their
// extensions, descriptors, local tables and LZW data, then the trailer. Repairable defects are
// warnings and reading goes on; a stream that ends inside a block keeps the frames read so far.
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "gif/GIFImageModel.h"
#include "graphics/GDI.h"

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr int32_t kMaxCodes = 4096;
constexpr int64_t kAlwaysAllocatable = int64_t{1} << 20;

uint16_t U16At(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

bool ReadOne(TStream& stream, uint8_t& value) { return stream.Read(&value, 1) == 1; }

void StepBack(TStream& stream, int64_t count = 1) { stream.Seek(-count, TSeekOrigin::soCurrent); }

// Skips data sub-blocks through their zero-length terminator; false when the stream ends first.
bool SkipSubBlocks(TStream& stream) {
    uint8_t length = 0;
    while (ReadOne(stream, length)) {
        if (length == 0) return true;
        const int64_t left = stream.Size() - stream.Position();
        stream.Seek(std::min<int64_t>(length, left), TSeekOrigin::soCurrent);
    }
    return false;
}

// The most pixels that `bytes` of LZW data can yield: the k-th code after a clear expands to at
// most k pixels, and no code to more than the table holds.
int64_t MaxDecodablePixels(int64_t bytes, int32_t minimumCodeSize) {
    const int64_t codes = bytes * 8 / (minimumCodeSize + 1) + 1;
    if (codes <= kMaxCodes) return codes * (codes + 1) / 2;
    return int64_t{kMaxCodes} * (kMaxCodes + 1) / 2 + (codes - kMaxCodes) * kMaxCodes;
}

// Maps in the pages of a pixel buffer about to be written, in one call instead of a page fault
// for every 4 KB as its rows fill. Small buffers and systems without the call are left as they
// are.
void MapInForWriting(uint8_t* pixels, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr size_t kLeast = size_t{64} << 10;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (bytes < kLeast || page == 0) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(pixels) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(pixels) + bytes) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)pixels;
    (void)bytes;
#endif
}

bool IsOutOfData(const GIFException& error) { return std::strcmp(error.what(), sOutOfData) == 0; }

// The rows of a frame in the order its data fills them: a plain frame is one run of width x
// height bytes; an interlaced one is a run per row, in four passes starting at rows 0, 4, 2 and 1
// with steps 8, 8, 4 and 2 (a pass that starts below the frame is skipped).
class TFrameRows {
public:
    TFrameRows(uint8_t* pixels, int32_t width, int32_t height, bool interlaced)
        : pixels_(pixels), width_(width), height_(height), interlaced_(interlaced) {
        At = End = pixels;
        if (width > 0 && height > 0) End = pixels + (interlaced ? size_t(width) : size_t(width) * size_t(height));
        full_ = At == End;
    }

    uint8_t* At;    // the next pixel
    uint8_t* End;   // the end of the run it belongs to

    bool Full() const { return full_; }

    // Moves on once the current run is full; false (and full) when no run is left.
    bool NextRun() {
        static constexpr int32_t kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
        if (interlaced_) {
            row_ += kPassStep[pass_];
            while (row_ >= height_ && pass_ < 3) row_ = kPassStart[++pass_];
            if (row_ < height_) {
                At = pixels_ + size_t(row_) * size_t(width_);
                End = At + width_;
                return true;
            }
        }
        full_ = true;
        return false;
    }

    // Writes the bytes on across runs; false when the frame filled up before all were written.
    bool Write(const uint8_t* from, size_t count) {
        while (!full_) {
            const size_t part = std::min(count, size_t(End - At));
            std::memcpy(At, from, part);
            At += part;
            from += part;
            count -= part;
            if (At == End) NextRun();
            if (count == 0) return true;
        }
        return count == 0;
    }

    // Gives every pixel not written yet the value.
    void Fill(uint8_t value) {
        while (!full_) {
            std::fill(At, End, value);
            At = End;
            NextRun();
        }
    }

private:
    uint8_t* pixels_;
    int32_t width_, height_;
    bool interlaced_;
    bool full_ = false;
    int32_t row_ = 0, pass_ = 0;
};

// Eight bytes, the first at the lowest address.
uint64_t LoadLittleEndian64(const uint8_t* from) {
    uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, from, 8);
    } else {
        for (int i = 7; i >= 0; --i) value = (value << 8) | from[i];
    }
    return value;
}

void StoreLittleEndian64(uint8_t* to, uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &value, 8);
    } else {
        for (int i = 0; i < 8; ++i, value >>= 8) to[i] = static_cast<uint8_t>(value);
    }
}

// The LZW decoder of one frame. It reads the data sub-blocks from the stream and writes each
// code's string straight into the frame's rows. The table keeps each string's length and its
// first eight bytes (zero past its end), so that a short string is one 8-byte store and a longer
// one walks its prefix chain only down to its first eight bytes. Codes above the next free entry
// are refused, so a chain always ends at a root code after exactly its length.
class TLZWDecoder {
public:
    TLZWDecoder(TStream& stream, TGIFItem& item, int32_t minimumCodeSize)
        : stream_(stream), item_(item), minimumCodeSize_(minimumCodeSize) {
        clearCode_ = 1 << minimumCodeSize_;
        endCode_ = clearCode_ + 1;
        for (int32_t i = 0; i < clearCode_; ++i) {
            head_[size_t(i)] = static_cast<uint64_t>(i);
            length_[size_t(i)] = 1;
        }
    }

    // Decodes until the frame is full, the end code comes, the data ends or a code is refused.
    // After a frame that its data filled exactly one more code is read, so that an invalid one
    // is still reported. What every code changes is kept in locals: the pixels are bytes, whose
    // stores may alias any member, so members would be read again after each one.
    void Decode(TFrameRows& rows) {
        uint64_t bits = bits_;
        int32_t bitCount = bitCount_;
        const uint8_t* blockAt = blockAt_;
        const uint8_t* blockEnd = blockEnd_;
        // The table starts as after a clear code.
        int32_t codeSize = minimumCodeSize_ + 1, nextFree = clearCode_ + 2, highestCode = 2 * clearCode_;
        uint8_t* at = rows.At;
        uint8_t* end = rows.End;
        int32_t oldCode = -1;
        bool full = rows.Full();
        for (;;) {
            // The next code, least significant bit first.
            if (bitCount < codeSize) {
                if (blockEnd - blockAt >= 8) {
                    // As many whole bytes as the 64-bit buffer takes, in one load.
                    const int32_t taken = (63 - bitCount) >> 3;
                    bits |= (LoadLittleEndian64(blockAt) & ((uint64_t{1} << (taken * 8)) - 1)) << bitCount;
                    blockAt += taken;
                    bitCount += taken * 8;
                } else {
                    bits_ = bits;
                    bitCount_ = bitCount;
                    blockAt_ = blockAt;
                    codeSize_ = codeSize;
                    const bool more = FillBits();
                    bits = bits_;
                    bitCount = bitCount_;
                    blockAt = blockAt_;
                    blockEnd = blockEnd_;
                    if (!more) break;
                }
            }
            const auto code = static_cast<int32_t>(bits & ((uint64_t{1} << codeSize) - 1));
            bits >>= codeSize;
            bitCount -= codeSize;

            if (code == clearCode_) {
                // The entries past the end code are written before they are read, so a reset
                // only moves the next free entry back.
                codeSize = minimumCodeSize_ + 1;
                highestCode = 2 * clearCode_;
                nextFree = clearCode_ + 2;
                oldCode = -1;
                continue;
            }
            if (code == endCode_) break;
            // A code beyond the next free entry, or a table code before a root gave the table a
            // start, cannot be expanded: the frame's data ends here.
            if (code > nextFree || (oldCode < 0 && code > clearCode_)) {
                Warn(sInvalidData);
                break;
            }
            if (full) break;
            // The new entry is the previous string and this one's first byte, which for the
            // code not in the table yet is the previous string's first byte.
            if (oldCode >= 0 && nextFree < kMaxCodes) {
                AddEntry(nextFree, oldCode, code < nextFree ? code : oldCode);
                if (++nextFree >= highestCode && highestCode < kMaxCodes) {
                    highestCode *= 2;
                    ++codeSize;
                }
            }
            oldCode = code;
            const size_t length = length_[size_t(code)];
            const auto room = size_t(end - at);
            if (room >= length && room >= 8) {
                WriteString(code, at);
                at += length;
                if (at == end) {
                    rows.At = at;
                    full = !rows.NextRun();
                    at = rows.At;
                    end = rows.End;
                }
            } else {
                // Near a run's end the string goes through a buffer with room for the 8-byte store.
                WriteString(code, spill_.data());
                rows.At = at;
                const bool written = rows.Write(spill_.data(), length);
                at = rows.At;
                end = rows.End;
                if (!written) break;
                full = rows.Full();
            }
        }
        rows.At = at;
    }

    // Leaves the stream after the data's terminator.
    void SkipRest() {
        if (!zeroBlockSeen_ && !streamEnded_ && !SkipSubBlocks(stream_)) Warn(sOutOfData);
        zeroBlockSeen_ = true;
    }

private:
    void Warn(const char* message) {
        if (!warned_) item_.ReportWarning(GIFWarningSeverity, message);
        warned_ = true;
    }

    void AddEntry(int32_t entryCode, int32_t prefix, int32_t firstOf) {
        const auto entry = size_t(entryCode);
        const size_t prefixLength = length_[size_t(prefix)];
        const auto byte = static_cast<uint8_t>(head_[size_t(firstOf)]);
        prefix_[entry] = static_cast<uint16_t>(prefix);
        suffix_[entry] = byte;
        length_[entry] = static_cast<uint16_t>(prefixLength + 1);
        head_[entry] = head_[size_t(prefix)] | (prefixLength < 8 ? uint64_t{byte} << (8 * prefixLength) : 0);
    }

    // Writes the code's string from `to` on, and zeros up to the eighth byte of a shorter one:
    // the bytes past its eighth from the prefix chain, last first, then its first eight at once.
    void WriteString(int32_t code, uint8_t* to) const {
        size_t length = length_[size_t(code)];
        for (uint8_t* at = to + length; length > 8; --length) {
            *--at = suffix_[size_t(code)];
            code = prefix_[size_t(code)];
        }
        StoreLittleEndian64(to, head_[size_t(code)]);
    }

    // Takes bytes one by one, reading sub-blocks as needed, until a code's bits are there; false
    // when the data ends first. Running out with no bit left over is an under-run.
    bool FillBits() {
        while (bitCount_ < codeSize_) {
            if (blockAt_ == blockEnd_ && !ReadBlock()) {
                if (bitCount_ == 0 && !streamEnded_) Warn(sDecoderUnderrun);
                return false;
            }
            bits_ |= uint64_t{*blockAt_++} << bitCount_;
            bitCount_ += 8;
        }
        return true;
    }

    // The next sub-block into the buffer; false after the terminator or at the stream's end.
    bool ReadBlock() {
        if (zeroBlockSeen_ || streamEnded_) return false;
        uint8_t length = 0;
        if (!ReadOne(stream_, length)) {
            // The stream ends where a sub-block should start: a truncated file.
            streamEnded_ = true;
            Warn(sOutOfData);
            return false;
        }
        if (length == 0) {
            zeroBlockSeen_ = true;
            return false;
        }
        const int64_t left = std::max<int64_t>(stream_.Size() - stream_.Position(), 0);
        if (length > left) {
            Warn(sOutOfData);
            length = static_cast<uint8_t>(left);
            streamEnded_ = true;
        }
        if (length > 0) stream_.ReadBuffer(block_.data(), length);
        blockAt_ = block_.data();
        blockEnd_ = blockAt_ + length;
        return length > 0;
    }

    TStream& stream_;
    TGIFItem& item_;
    int32_t minimumCodeSize_;
    int32_t codeSize_ = 0;   // the code size for FillBits
    int32_t clearCode_ = 0;
    int32_t endCode_ = 0;
    std::array<uint64_t, kMaxCodes> head_;     // a string's first eight bytes, zero past its end
    std::array<uint16_t, kMaxCodes> length_;
    std::array<uint16_t, kMaxCodes> prefix_;
    std::array<uint8_t, kMaxCodes> suffix_;    // a string's last byte
    std::array<uint8_t, kMaxCodes + 8> spill_;   // a string near a run's end
    std::array<uint8_t, 255> block_;
    const uint8_t* blockAt_ = nullptr;
    const uint8_t* blockEnd_ = nullptr;
    uint64_t bits_ = 0;
    int32_t bitCount_ = 0;
    bool zeroBlockSeen_ = false;
    bool streamEnded_ = false;
    bool warned_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The image

void TGIFImage::LoadFromStream(TStream& stream) {
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, sProgressLoading);
    ResetImage();
    const int64_t start = stream.Position();
    try {
        header_->LoadFromStream(stream);
        frames_->LoadFromStream(stream, this);
        FitScreenToFrames();
        TGIFTrailer trailer(this);
        trailer.LoadFromStream(stream);
    } catch (...) {
        stream.SetPosition(start);
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, sProgressLoading);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, TRect{}, sProgressLoading);
}

// The screen holds 16-bit sizes, so a frame reaching past 65535 is cut at the screen's edge.
void TGIFImage::FitScreenToFrames() {
    TGIFScreenDescriptor& screen = header_->Descriptor();
    for (int32_t i = 0; i < frames_->Count(); ++i) {
        const TGIFSubImage& frame = *frames_->GetSubImage(i);
        const int32_t right = std::min(frame.Left() + frame.Width(), 0xFFFF);
        const int32_t bottom = std::min(frame.Top() + frame.Height(), 0xFFFF);
        if (right > screen.ScreenWidth) screen.ScreenWidth = static_cast<uint16_t>(right);
        if (bottom > screen.ScreenHeight) screen.ScreenHeight = static_cast<uint16_t>(bottom);
    }
}

// ---------------------------------------------------------------------------------------------
// Header: "GIF" and the version (also 4 bytes further on, after a stray prefix), the logical
// screen descriptor, the global table.

void TGIFHeader::LoadFromStream(TStream& stream) {
    auto isSignature = [](const uint8_t* bytes) {
        return std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' &&
               std::toupper(bytes[2]) == 'F';
    };
    const int64_t start = stream.Position();
    uint8_t signature[6];
    ReadExact(stream, signature, 6);
    if (!isSignature(signature)) {
        stream.SetPosition(start + 4);
        ReadExact(stream, signature, 6);
        if (!isSignature(signature)) RaiseGIFError(sBadSignature);
    }
    // Screen width, screen height, packed fields, background colour index, aspect ratio.
    uint8_t screen[7];
    ReadExact(stream, screen, 7);
    descriptor_ = TGIFScreenDescriptor{U16At(screen), U16At(screen + 2), screen[4], screen[5], screen[6]};
    if (descriptor_.PackedFields & 0x80)
        colorMap_->ReadTable(stream, 2 << (descriptor_.PackedFields & 7));
    else
        colorMap_->ResetEntries();
}

// ---------------------------------------------------------------------------------------------
// Frames

// A stream that ends inside a frame's fixed-size blocks keeps the frames before it, with a
// warning in place of the error.
void TGIFImageList::LoadFromStream(TStream& stream, TObject* parent) {
    auto* image = dynamic_cast<TGIFImage*>(parent);
    for (;;) {
        uint8_t kind = 0;
        bool more = false;
        while ((more = ReadOne(stream, kind)) && kind == 0) {
        }
        if (!more) return;
        StepBack(stream);
        if (kind == kTrailer) return;
        if (kind != kExtensionIntroducer && kind != kImageSeparator) {
            ReportWarning(GIFWarningSeverity, sUnknownBlockType);
            StepBack(stream);
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(image_);
        try {
            frame->LoadFromStream(stream);
        } catch (const GIFException& error) {
            frame.reset();
            if (!IsOutOfData(error) || stream.Position() < stream.Size()) throw;
            ReportWarning(GIFWarningSeverity, sOutOfData);
            return;
        }
        AddItem(std::move(frame));
        if (image) {
            const int64_t size = std::max<int64_t>(stream.Size(), 1);
            image->Progress(image, TProgressStage::psRunning,
                            static_cast<uint8_t>(std::min<int64_t>(stream.Position() * 100 / size, 100)),
                            RenderOnLoad, TRect{}, sProgressLoading);
        }
    }
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    ResetFrame();
    extensions_->LoadFromStream(stream, this);
    uint8_t next = 0;
    if (!ReadOne(stream, next)) {
        // Extensions with neither an image nor the trailer after them: the file was cut short.
        if (extensions_->Count() > 0) ReportWarning(GIFWarningSeverity, sOutOfData);
        return;
    }
    StepBack(stream);
    if (next == kTrailer || next == 0) return;
    LoadImageData(stream);
    if (RenderOnLoad) FrameBitmap();
}

void TGIFSubImage::LoadImageData(TStream& stream) {
    // Separator, left, top, width, height, packed fields.
    uint8_t bytes[10];
    ReadExact(stream, bytes, 10);
    descriptor_ = TGIFImageDescriptor{bytes[0], U16At(bytes + 1), U16At(bytes + 3),
                                      U16At(bytes + 5), U16At(bytes + 7), bytes[9]};
    if ((descriptor_.Width == 0 || descriptor_.Height == 0) && image_) {
        descriptor_.Width = static_cast<uint16_t>(image_->Width());
        descriptor_.Height = static_cast<uint16_t>(image_->Height());
        ReportWarning(GIFWarningSeverity, sScreenSizeExceeded);
    }
    if (descriptor_.PackedFields & 0x80) colorMap_->ReadTable(stream, 2 << (descriptor_.PackedFields & 7));
    // The transparent index was read before this frame's table was known.
    if (graphicControl_ && graphicControl_->TransparentFlag())
        graphicControl_->SetTransparentIndex(graphicControl_->TransparentIndex());
    DecodePixels(stream);
}

void TGIFSubImage::DecodePixels(TStream& stream) {
    const int32_t width = descriptor_.Width;
    const int32_t height = descriptor_.Height;
    // A stream that ends before the data starts is a truncated file.
    uint8_t minimumCodeSize = 0;
    if (!ReadOne(stream, minimumCodeSize)) RaiseGIFError(sOutOfData);
    minimumCodeSize = std::min<uint8_t>(minimumCodeSize, 8);

    // The size comes from the file: a frame larger than its data could ever fill is refused
    // before its pixels are allocated (frames of up to a million pixels always pass, so that a
    // file cut short inside a frame still gives the frame).
    const int64_t pixelCount = int64_t{width} * height;
    const int64_t dataLeft = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    if (pixelCount > std::max(kAlwaysAllocatable, MaxDecodablePixels(dataLeft, minimumCodeSize)))
        RaiseGIFError(sBadDimensions);
    // The frame's indexes, and the 8-bit bitmap that shows them (rows padded to 4 bytes), must
    // fit in what one bitmap may hold: a larger frame could never be shown, and decoding it
    // would take gigabytes and minutes first.
    if (int64_t{(width + 3) & ~3} * height > MaxBitmapBytes) RaiseGIFError(sFrameTooLarge);
    // The buffer starts as zero without being written; pixels the data does not reach get the
    // background afterwards, so each pixel is written once and a frame whose data ends early
    // keeps untouched memory where its background is 0.
    AllocatePixels();
    // Pages are mapped ahead only for a frame that its data fills at a usual compression ratio,
    // so that a file cut short costs no memory beyond what it decodes.
    if (pixelCount <= 64 * dataLeft) MapInForWriting(pixels_.data(), pixels_.size());
    const uint8_t background =
        transparent_ && graphicControl_ ? graphicControl_->TransparentIndex() : uint8_t{0};
    // The decoder's 50 KB of tables live on the heap, where only the entries written are
    // touched (a frame on the stack is probed page by page) and the next frame finds them mapped.
    auto decoder = std::make_unique<TLZWDecoder>(stream, *this, minimumCodeSize);
    TFrameRows rows(pixels_.data(), width, height, IsInterlaced());
    try {
        decoder->Decode(rows);
    } catch (...) {
        if (background != 0) rows.Fill(background);
        decoder->SkipRest();
        throw;
    }
    if (background != 0) rows.Fill(background);
    decoder->SkipRest();
}

// ---------------------------------------------------------------------------------------------
// Extensions and trailer

void TGIFExtensionList::LoadFromStream(TStream& stream, TObject* parent) {
    (void)parent;
    uint8_t introducer = 0;
    if (!ReadOne(stream, introducer)) return;
    while (introducer != kImageSeparator && introducer != kTrailer) {
        if (introducer != kExtensionIntroducer) {
            ReportWarning(GIFWarningSeverity, sBadExtensionLabel);
            StepBack(stream);
            return;
        }
        TGIFExtensionClass extensionClass = TGIFExtension::ClassForStream(stream);
        if (!extensionClass) {
            uint8_t label = 0;
            if (!ReadOne(stream, label)) RaiseGIFError(sOutOfData);
            RaiseGIFError(sUnknownExtension);
        }
        StepBack(stream);
        std::unique_ptr<TGIFExtension> extension = extensionClass->Create(subImage_);
        extension->LoadFromStream(stream);
        AddItem(std::move(extension));
        if (!ReadOne(stream, introducer)) return;
    }
    StepBack(stream);
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
    uint8_t trailer = 0;
    if (ReadOne(stream, trailer) && trailer != kTrailer) ReportWarning(GIFWarningSeverity, sBadTrailer);
}
