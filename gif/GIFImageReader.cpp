// Reading GIF files into the object model: header and global table, then the frames with their
// extensions, descriptors, local tables and LZW data, then the trailer. Repairable defects are
// warnings and reading goes on; a stream that ends inside a block keeps the frames read so far.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "gif/GIFImageModel.h"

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

// The LZW decoder of one frame. It reads the data sub-blocks straight from the stream; codes
// above the next free table entry are refused, so every prefix chain ends at a root code and the
// output stack never holds more than the table's length.
class TLZWDecoder {
public:
    TLZWDecoder(TStream& stream, TGIFItem& item, int32_t minimumCodeSize)
        : stream_(stream), item_(item), minimumCodeSize_(minimumCodeSize) {
        clearCode_ = 1 << minimumCodeSize_;
        endCode_ = clearCode_ + 1;
        codeSize_ = minimumCodeSize_ + 1;
        highestCode_ = 2 * clearCode_;
        nextFree_ = clearCode_ + 2;
    }

    // The next pixel value; -1 when the data ran out, -2 after the end code.
    int32_t NextPixelValue() {
        if (stackSize_ > 0) return stack_[--stackSize_];
        return ExpandCode();
    }

    // Leaves the stream after the data's terminator.
    void SkipRest() {
        if (!zeroBlockSeen_ && !streamEnded_ && !SkipSubBlocks(stream_)) Warn(sOutOfData);
        zeroBlockSeen_ = true;
        finished_ = true;
    }

private:
    void Warn(const char* message) {
        if (!warned_) item_.ReportWarning(GIFWarningSeverity, message);
        warned_ = true;
    }

    void ResetTable() {
        for (int32_t i = 0; i < kMaxCodes; ++i) {
            prefix_[i] = 0;
            suffix_[i] = static_cast<uint8_t>(i < clearCode_ ? i : 0);
        }
        codeSize_ = minimumCodeSize_ + 1;
        highestCode_ = 2 * clearCode_;
        nextFree_ = clearCode_ + 2;
        stackSize_ = 0;
    }

    void Push(int32_t value) {
        if (stackSize_ >= kMaxCodes) RaiseGIFError(sCircularTable);
        stack_[stackSize_++] = static_cast<uint8_t>(value);
    }

    // The end of this frame's codes: the rest of the data is skipped.
    int32_t EndOfData() {
        SkipRest();
        return -2;
    }

    int32_t ExpandCode() {
        for (;;) {
            int32_t code = FetchCode();
            if (code < 0) return code;
            if (code == clearCode_) {
                ResetTable();
                do {
                    code = FetchCode();
                } while (code == clearCode_);
                if (code < 0) return code;
                if (code == endCode_) return EndOfData();
                if (code > clearCode_) return BadCode();
                firstCode_ = oldCode_ = code;
                return code;
            }
            if (code == endCode_) return EndOfData();
            // A code beyond the next free entry (or any table code before the first clear code
            // gave the table a start) cannot be expanded: the frame's data ends here.
            if (code > nextFree_ || (oldCode_ < 0 && code >= clearCode_)) return BadCode();
            if (oldCode_ < 0) {
                firstCode_ = oldCode_ = code;
                return code;
            }
            const int32_t incoming = code;
            if (code == nextFree_) {
                Push(firstCode_);
                code = oldCode_;
            }
            while (code >= clearCode_) {
                Push(suffix_[code]);
                if (prefix_[code] == code) RaiseGIFError(sCircularTable);
                code = prefix_[code];
            }
            firstCode_ = suffix_[code];
            Push(firstCode_);
            if (nextFree_ < kMaxCodes) {
                prefix_[nextFree_] = static_cast<uint16_t>(oldCode_);
                suffix_[nextFree_] = static_cast<uint8_t>(firstCode_);
                ++nextFree_;
                if (nextFree_ >= highestCode_ && highestCode_ < kMaxCodes) {
                    highestCode_ *= 2;
                    ++codeSize_;
                }
            }
            oldCode_ = incoming;
            if (stackSize_ > 0) return stack_[--stackSize_];
        }
    }

    int32_t BadCode() {
        Warn(sInvalidData);
        return EndOfData();
    }

    // Codes are taken least significant bit first; the buffer keeps the last two bytes of the
    // previous sub-block so that a code may span two sub-blocks.
    int32_t FetchCode() {
        if (finished_) return -2;
        if (clearPending_) {
            clearPending_ = false;
            return clearCode_;
        }
        if (bitPosition_ + codeSize_ > bitsAvailable_) {
            if (endReached_) {
                if (bitPosition_ >= bitsAvailable_) Warn(sDecoderUnderrun);
                return -1;
            }
            buffer_[0] = buffer_[bytesInBuffer_ - 2];
            buffer_[1] = buffer_[bytesInBuffer_ - 1];
            uint8_t length = 0;
            if (!ReadOne(stream_, length)) {
                // The stream ends where a sub-block should start: a truncated file.
                streamEnded_ = true;
                endReached_ = true;
                Warn(sOutOfData);
                return -1;
            }
            if (length == 0) {
                endReached_ = true;
                zeroBlockSeen_ = true;
            }
            const int64_t left = stream_.Size() - stream_.Position();
            if (length > left) {
                Warn(sOutOfData);
                length = static_cast<uint8_t>(std::max<int64_t>(left, 0));
                streamEnded_ = true;
            }
            if (length > 0) stream_.ReadBuffer(buffer_.data() + 2, length);
            bytesInBuffer_ = length + 2;
            bitPosition_ = bitPosition_ - bitsAvailable_ + 16;
            bitsAvailable_ = bytesInBuffer_ * 8;
            if (bitPosition_ + codeSize_ > bitsAvailable_) {
                if (streamEnded_) return -1;
                return FetchCode();
            }
        }
        const int32_t at = bitPosition_ >> 3;
        const uint32_t bits = buffer_[at] | (uint32_t{buffer_[at + 1]} << 8) |
                              (uint32_t{buffer_[at + 2]} << 16);
        const int32_t code = static_cast<int32_t>((bits >> (bitPosition_ & 7)) & ((1u << codeSize_) - 1));
        bitPosition_ += codeSize_;
        return code;
    }

    TStream& stream_;
    TGIFItem& item_;
    int32_t minimumCodeSize_;
    int32_t codeSize_ = 0;
    int32_t clearCode_ = 0;
    int32_t endCode_ = 0;
    int32_t highestCode_ = 0;
    int32_t nextFree_ = 0;
    int32_t firstCode_ = 0;
    int32_t oldCode_ = -1;
    std::array<uint16_t, kMaxCodes> prefix_{};
    std::array<uint8_t, kMaxCodes> suffix_{};
    std::array<uint8_t, kMaxCodes> stack_{};
    int32_t stackSize_ = 0;
    std::array<uint8_t, 260> buffer_{};   // two kept bytes, up to 255 read, slack for 3-byte reads
    int32_t bitPosition_ = 0;
    int32_t bitsAvailable_ = 0;
    int32_t bytesInBuffer_ = 2;
    bool endReached_ = false;
    bool zeroBlockSeen_ = false;
    bool clearPending_ = true;
    bool streamEnded_ = false;
    bool finished_ = false;   // the end code was read or the data skipped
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
    // The buffer starts as zero without being written; pixels the data does not reach get the
    // background afterwards, so each pixel is written once and a frame whose data ends early
    // keeps untouched memory where its background is 0.
    AllocatePixels();
    // Pages are mapped ahead only for a frame that its data fills at a usual compression ratio,
    // so that a file cut short costs no memory beyond what it decodes.
    if (pixelCount <= 64 * dataLeft) MapInForWriting(pixels_.data(), pixels_.size());
    const uint8_t background =
        transparent_ && graphicControl_ ? graphicControl_->TransparentIndex() : uint8_t{0};
    TLZWDecoder decoder(stream, *this, minimumCodeSize);
    // Rows in file order: plain top to bottom, or the four interlace passes starting at rows 0,
    // 4, 2 and 1 with steps 8, 8, 4 and 2.
    const bool interlaced = IsInterlaced();
    int32_t row = 0, step = 8, pass = 0, done = 0, column = 0;
    auto nextRow = [&] {
        ++done;
        column = 0;
        if (!interlaced) {
            ++row;
            return;
        }
        row += step;
        while (row >= height && pass < 4) {
            if (pass > 0) step /= 2;
            ++pass;
            row = step / 2;
        }
        if (row >= height) done = height;
    };
    auto readRows = [&] {
        for (; done < height; nextRow()) {
            uint8_t* pixels = pixels_.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
            for (; column < width; ++column) {
                const int32_t value = decoder.NextPixelValue();
                if (value < 0) return;
                pixels[column] = static_cast<uint8_t>(value);
            }
        }
    };
    auto fillRest = [&] {
        if (background == 0) return;
        while (done < height) {
            uint8_t* pixels = pixels_.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
            std::fill(pixels + column, pixels + width, background);
            nextRow();
        }
    };
    try {
        readRows();
    } catch (...) {
        fillRest();
        decoder.SkipRest();
        throw;
    }
    fillRest();
    decoder.NextPixelValue();
    decoder.SkipRest();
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
