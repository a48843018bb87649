// Writing a GIF file: header, frames with their extensions and image data, trailer. Every byte
// goes through the target's checked write, so a stream that takes fewer bytes than offered (a full
// disk) stops the save with an error instead of leaving a short file that looks complete.
#include <algorithm>

#include "gif/GIFImageWriter.h"

namespace {

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Newton's integer square root, started above the root.
int64_t IntSqrt(int64_t x) {
    if (x < 2) return x;
    int64_t root = 1;
    for (int64_t v = x; v != 0; v >>= 2) root <<= 1;
    for (;;) {
        const int64_t next = (x / root + root) / 2;
        if (next == root || next == root + 1) return root;
        root = next;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File, header, frames, trailer

void TGIFImage::SaveToStream(TStream& stream) {
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, sProgressSaving);
    // Its table is made by the first frame that the encoder codes, and freed with it at the end.
    saveEncoder_ = std::make_unique<TLZWEncoder>([this](TObject* sender, int32_t severity, const std::string& message) {
        ReportWarning(sender, severity, message);
    });
    try {
        header_->SaveToStream(stream);
        frames_->SaveToStream(stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(stream);
    } catch (...) {
        saveEncoder_.reset();
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, sProgressSaving);
        throw;
    }
    saveEncoder_.reset();
    Progress(this, TProgressStage::psEnding, 100, false, TRect{}, sProgressSaving);
}

// Signature and version (6 bytes); screen width, screen height, packed fields, background colour
// index, pixel aspect ratio (7 bytes); the global colour table when the packed fields announce it.
void TGIFHeader::SaveToStream(TStream& stream) {
    const uint8_t version = image_ ? image_->FileVersion() : 0;
    if (version == 0) RaiseGIFError(sBadVersion);
    uint8_t bytes[13] = {'G', 'I', 'F', '8', static_cast<uint8_t>(version == 2 ? '9' : '7'), 'a'};
    PackFlags();
    PutU16(bytes + 6, descriptor_.ScreenWidth);
    PutU16(bytes + 8, descriptor_.ScreenHeight);
    bytes[10] = descriptor_.PackedFields;
    bytes[11] = descriptor_.BackgroundColorIndex;
    bytes[12] = descriptor_.AspectRatio;
    stream.WriteBuffer(bytes, sizeof bytes);
    if (descriptor_.PackedFields & 0x80) colorMap_->WriteTable(stream);
}

// Bit 7 global table, bits 4-6 colour resolution, bit 3 sorted, bits 0-2 table size.
uint8_t TGIFHeader::PackFlags() {
    const int32_t globalBits = colorMap_->IndexBits();
    uint32_t packed = 0;
    if (colorMap_->Count() > 0) {
        packed = 0x80;
        if (colorMap_->Sorted()) packed |= 0x08;
    }
    const int32_t depth = image_ ? image_->ColorDepth() : globalBits - 1;
    packed |= static_cast<uint32_t>(depth & 7) << 4;
    if (packed & 0x80)
        packed |= static_cast<uint32_t>(globalBits - 1) & 7;
    else
        packed |= static_cast<uint32_t>((image_ ? image_->IndexBits() : 0) - 1) & 7;
    descriptor_.PackedFields = static_cast<uint8_t>(packed);
    return descriptor_.PackedFields;
}

void TGIFImageList::SaveToStream(TStream& stream) {
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        GetSubImage(i)->SaveToStream(stream);
        if (image_)
            image_->Progress(image_, TProgressStage::psRunning,
                             static_cast<uint8_t>(Round((i + 1) * 100.0 / count)), false, TRect{},
                             sProgressSaving);
    }
}

// Separator, left, top, width, height, packed fields (10 bytes), then the local table and the
// image data.
void TGIFSubImage::SaveToStream(TStream& stream) {
    extensions_->SaveToStream(stream);
    if (IsEmpty()) return;
    PackFlags();
    uint8_t bytes[10] = {descriptor_.Separator};
    PutU16(bytes + 1, descriptor_.Left);
    PutU16(bytes + 3, descriptor_.Top);
    PutU16(bytes + 5, descriptor_.Width);
    PutU16(bytes + 7, descriptor_.Height);
    bytes[9] = descriptor_.PackedFields;
    stream.WriteBuffer(bytes, sizeof bytes);
    colorMap_->WriteTable(stream);
    EncodePixels(stream);
}

// A frame with its own table is always written non-interlaced; without one only the interlace
// and reserved bits of the stored value are kept.
uint8_t TGIFSubImage::PackFlags() {
    if (colorMap_->Count() > 0) {
        uint32_t packed = 0x80 | (static_cast<uint32_t>(IndexBits() - 1) & 7);
        if (colorMap_->Sorted()) packed |= 0x20;
        descriptor_.PackedFields = static_cast<uint8_t>(packed);
    } else {
        descriptor_.PackedFields &= 0x58;
    }
    return descriptor_.PackedFields;
}

void TGIFSubImage::EncodePixels(TStream& stream) {
    int32_t bits = 0;
    int32_t colorLimit = 0;
    if (colorMap_->Count() > 0) {
        bits = IndexBits();
        colorLimit = colorMap_->Count();
    } else {
        bits = image_ ? image_->IndexBits() : 0;
        colorLimit = 1 << bits;
    }
    const bool runLength = image_ && image_->EncoderKind() == ekRunLength;
    // A frame saved with its whole image takes the save's LZW encoder.
    if (!runLength && image_ && image_->saveEncoder_) {
        image_->saveEncoder_->Encode(stream, bits, colorLimit, Pixels(), IsInterlaced(), Height(), Width());
        return;
    }
    TGIFWarning warning;
    if (TGIFImage* image = image_)
        warning = [image](TObject* sender, int32_t severity, const std::string& message) {
            image->ReportWarning(sender, severity, message);
        };
    std::unique_ptr<TGIFEncoder> encoder;
    if (runLength)
        encoder = std::make_unique<TRLEEncoder>(std::move(warning));
    else
        encoder = std::make_unique<TLZWEncoder>(std::move(warning));
    encoder->Encode(stream, bits, colorLimit, Pixels(), IsInterlaced(), Height(), Width());
}

void TGIFTrailer::SaveToStream(TStream& stream) { WriteByteToStream(stream, 0x3B); }

// ---------------------------------------------------------------------------------------------
// Sub-blocks

int64_t TGIFStream::Read(void* buffer, int64_t count) {
    (void)buffer;
    (void)count;
    throw Exception(sInvalidStream);
}

int64_t TGIFStream::Write(const void* buffer, int64_t count) {
    (void)buffer;
    (void)count;
    throw Exception(sInvalidStream);
}

int64_t TGIFStream::Seek(int64_t offset, TSeekOrigin origin) {
    (void)offset;
    (void)origin;
    throw Exception(sInvalidStream);
}

int64_t TGIFWriter::Write(const void* buffer, int64_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (int64_t i = 0; i < count; ++i) PutByte(bytes[i]);
    return count;
}

void TGIFWriter::EmitSubBlock() {
    if (fill_ - start_ <= 1) return;
    buffer_[static_cast<size_t>(start_)] = static_cast<uint8_t>(fill_ - start_ - 1);
    start_ = fill_;
    fill_ = start_ + 1;
    if (start_ + 256 > static_cast<int32_t>(buffer_.size())) Flush();
}

void TGIFWriter::Flush() {
    EmitSubBlock();
    if (start_ == 0) return;
    target_.WriteBuffer(buffer_.data(), start_);
    start_ = 0;
    fill_ = 1;
}

// ---------------------------------------------------------------------------------------------
// The encoder base: bit packing and the pixel walk

void TGIFEncoder::Encode(TStream& stream, int32_t bitsPerPixel, int32_t colorLimit,
                         const uint8_t* pixels, bool interlaced, int32_t height, int32_t width) {
    stream_ = &stream;
    bitsPerPixel_ = std::max(bitsPerPixel, 2);
    colorLimit_ = colorLimit;
    pixels_ = pixels;
    interlaced_ = interlaced;
    height_ = height;
    width_ = width;
    WriteByteToStream(stream, static_cast<uint8_t>(bitsPerPixel_));

    initialCodeSize_ = bitsPerPixel_ + 1;
    codeSize_ = initialCodeSize_;
    highestCode_ = (1 << codeSize_) - 1;
    clearCode_ = 1 << bitsPerPixel_;
    endCode_ = clearCode_ + 1;
    firstFreeCode_ = clearCode_ + 2;
    bucket_ = 0;
    bitsInBucket_ = 0;
    clearFlag_ = false;
    pixelsLeft_ = interlaced ? width : int64_t{width} * height;
    currentRow_ = 0;
    currentPass_ = 0;
    currentPixel_ = pixels;

    TGIFWriter writer(stream);
    writer_ = &writer;
    if (pixels && width > 0 && height > 0) EncodeBody();
    EmitCode(endCode_);
    writer.Flush();
    writer_ = nullptr;
    WriteByteToStream(stream, 0);
}

// Codes go least significant bit first; after the end code the last partial byte is written.
void TGIFEncoder::EmitCode(int32_t code) {
    bucket_ |= static_cast<uint64_t>(code) << bitsInBucket_;
    bitsInBucket_ += codeSize_;
    while (bitsInBucket_ >= 8) {
        writer_->PutByte(static_cast<uint8_t>(bucket_));
        bucket_ >>= 8;
        bitsInBucket_ -= 8;
    }
    if (code == endCode_ && bitsInBucket_ > 0) {
        writer_->PutByte(static_cast<uint8_t>(bucket_));
        bucket_ = 0;
        bitsInBucket_ = 0;
    }
}

void TGIFEncoder::EmitClear() {
    clearFlag_ = true;
    EmitCode(clearCode_);
}

// Interlaced images are written in four passes: every 8th row from row 0, every 8th from row 4,
// every 4th from row 2, every 2nd from row 1. Passes that start below the image are skipped.
bool TGIFEncoder::NextRow() {
    if (!interlaced_) return false;
    static constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
    static constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
    currentRow_ += kPassStep[currentPass_];
    while (currentRow_ >= height_) {
        if (++currentPass_ >= 4) return false;
        currentRow_ = kPassStart[currentPass_];
    }
    currentPixel_ = pixels_ + static_cast<size_t>(currentRow_) * static_cast<size_t>(width_);
    pixelsLeft_ = width_;
    return true;
}

// ---------------------------------------------------------------------------------------------
// LZW

// The size grows when the next free code no longer fits; it is tested before the string of the
// current step is stored, and stops at 12 bits.
void TLZWEncoder::EmitCode(int32_t code) {
    TGIFEncoder::EmitCode(code);
    if (clearFlag_) {
        codeSize_ = initialCodeSize_;
        highestCode_ = (1 << codeSize_) - 1;
        clearFlag_ = false;
    } else if (nextFreeCode_ > highestCode_) {
        ++codeSize_;
        highestCode_ = codeSize_ >= 12 ? 4096 : (1 << codeSize_) - 1;
    }
}

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    // Every code from here on is taken afresh, which voids what the table says of the old ones.
    nextFreeCode_ = clearCode_ + 2;
}

// Codes run up to 4094: when the table is full, a clear code starts it afresh. The walk over a
// row keeps the packer's state in locals and decides between a found and a new string without a
// jump, as photographs make that choice unpredictable; codes leave the bit bucket four bytes at a
// time.
void TLZWEncoder::EncodeBody() {
    if (!children_) {
        children_.reset(new uint16_t[size_t{4096} << 8]());
        keys_.reset(new uint32_t[4096]);
    }
    // The codes below the first free one never name a string of this image; an earlier image
    // with fewer colours may have used them.
    std::fill_n(keys_.get(), clearCode_ + 2, kNoKey);
    EmitClear();
    uint32_t prefix = TakePixel();
    uint64_t bucket = bucket_;
    int32_t bits = bitsInBucket_;
    auto putBytes = [&]() {
        while (bits >= 8) {
            writer_->PutByte(static_cast<uint8_t>(bucket));
            bucket >>= 8;
            bits -= 8;
        }
    };
    while (AdvancePixel()) {
        const uint8_t* pixel = currentPixel_;
        const uint8_t* const end = pixel + pixelsLeft_;
        const uint32_t limit = static_cast<uint32_t>(colorLimit_);
        uint32_t codeSize = static_cast<uint32_t>(codeSize_);
        uint32_t nextFree = static_cast<uint32_t>(nextFreeCode_);
        for (; pixel != end; ++pixel) {
            const uint32_t value = *pixel;
            if (value >= limit) {
                putBytes();
                bucket_ = bucket;
                bitsInBucket_ = bits;
                RaiseGIFError(sInvalidColor);
            }
            // While the table has room, a string not found takes the next code in its slot; a
            // found one writes its own code back.
            const bool room = nextFree < 4095;
            // A slot may still hold a code of an earlier table: it counts only when that code
            // is taken in this table and for this very string.
            const uint32_t key = prefix << 8 | value;
            uint16_t& slot = children_[key];
            const uint32_t code = slot;
            const bool found = code < nextFree && keys_[code] == key;
            slot = static_cast<uint16_t>(found || !room ? code : nextFree);
            const uint32_t emitted = found ? 0 : codeSize;
            bucket |= static_cast<uint64_t>(found ? 0 : prefix) << bits;
            bits += static_cast<int32_t>(emitted);
            prefix = found ? code : value;
            if (bits >= 32) {
                for (int32_t i = 0; i < 4; ++i) writer_->PutByte(static_cast<uint8_t>(bucket >> (8 * i)));
                bucket >>= 32;
                bits -= 32;
            }
            if (found) continue;
            // The code size follows the table as it was before this string was stored.
            if (nextFree > static_cast<uint32_t>(highestCode_) || !room) {
                if (nextFree > static_cast<uint32_t>(highestCode_)) {
                    ++codeSize;
                    highestCode_ = codeSize >= 12 ? 4096 : (1 << codeSize) - 1;
                }
                if (!room) {
                    putBytes();
                    bucket_ = bucket;
                    bitsInBucket_ = bits;
                    codeSize_ = static_cast<int32_t>(codeSize);
                    EmitClear();
                    bucket = bucket_;
                    bits = bitsInBucket_;
                    codeSize = static_cast<uint32_t>(codeSize_);
                    nextFree = static_cast<uint32_t>(nextFreeCode_);
                    continue;
                }
            }
            keys_[nextFree] = key;
            ++nextFree;
        }
        codeSize_ = static_cast<int32_t>(codeSize);
        nextFreeCode_ = static_cast<int32_t>(nextFree);
        // The row is done: the walk moves on from its end.
        currentPixel_ = end;
        pixelsLeft_ = 1;
    }
    putBytes();
    bucket_ = bucket;
    bitsInBucket_ = bits;
    EmitCode(static_cast<int32_t>(prefix));
}

// ---------------------------------------------------------------------------------------------
// Run-length codes. The encoder counts the codes since the last clear to follow the decoder's
// table: its code size and which run codes it holds.

void TRLEEncoder::EmitClear() {
    nextBump_ = firstBump_;
    clearLimit_ = normalClearLimit_;
    codesSinceClear_ = 0;
    longestRun_ = 0;
    TGIFEncoder::EmitClear();
    codeSize_ = initialCodeSize_;
}

void TRLEEncoder::EncodeBody() {
    firstBump_ = clearCode_ - 1;
    normalClearLimit_ = bitsPerPixel_ <= 3 ? 9 : clearCode_ - 2;
    tableCapacity_ = 4095 - firstFreeCode_;
    EmitClear();
    runPixel_ = TakePixel();
    int64_t count = 1;
    while (AdvancePixel()) {
        const int32_t pixel = TakePixel();
        if (pixel == runPixel_) {
            ++count;
            continue;
        }
        FlushRun(count, runPixel_);
        runPixel_ = pixel;
        count = 1;
    }
    FlushRun(count, runPixel_);
}

void TRLEEncoder::EmitCounted(int32_t code) {
    clearFlag_ = false;
    EmitCode(code);
    ++codesSinceClear_;
    if (codesSinceClear_ >= nextBump_) {
        const int32_t oldSize = codeSize_;
        ++codeSize_;
        nextBump_ += 1 << oldSize;
    }
    if (codesSinceClear_ >= clearLimit_) EmitClear();
}

void TRLEEncoder::FlushRun(int64_t count, int32_t pixel) {
    runPixel_ = pixel;
    if (count == 1)
        EmitCounted(pixel);
    else if (clearFlag_)
        FillFromClear(count);
    else if (longestRun_ > 1 && runTablePixel_ == pixel)
        FlushWithRuns(count);
    else
        FlushByRepeat(count);
}

// Right after a clear: the pixel, then run codes of 2, 3, ... pixels, each the decoder's next
// free code; the rest, shorter than the next run, ends it.
void TRLEEncoder::FillFromClear(int64_t count) {
    clearLimit_ = tableCapacity_;
    runTablePixel_ = runPixel_;
    int64_t run = 1;
    while (count > 0) {
        if (run == 1) {
            longestRun_ = 1;
            EmitCounted(runPixel_);
            --count;
        } else if (count >= run) {
            longestRun_ = static_cast<int32_t>(run);
            EmitCounted(clearCode_ + static_cast<int32_t>(run));
            count -= run;
        } else {
            ++longestRun_;
            EmitCounted(count == 1 ? runPixel_ : clearCode_ + static_cast<int32_t>(count));
            break;
        }
        run = codesSinceClear_ == 0 ? 1 : run + 1;
    }
    RestoreClearLimit();
}

// Repeats the longest run code the table holds for this pixel, unless starting afresh from a
// clear costs fewer codes.
void TRLEEncoder::FlushWithRuns(int64_t count) {
    const int64_t longest = longestRun_;
    int64_t repeats = count / longest;
    int64_t rest = count % longest;
    int64_t extra = rest > 0 ? 1 : 0;
    if (codesSinceClear_ + repeats + extra > tableCapacity_) {
        repeats = tableCapacity_ - codesSinceClear_;
        rest = count - repeats * longest;
        extra = TriangleCost(rest) + 1;
    }
    if (TriangleCost(count) + 1 < repeats + extra) {
        EmitClear();
        FillFromClear(count);
        return;
    }
    clearLimit_ = tableCapacity_;
    for (; repeats > 0; --repeats) EmitCounted(clearCode_ + longestRun_);
    if (rest > 0) {
        if (clearFlag_)
            FillFromClear(rest);
        else
            EmitCounted(rest == 1 ? runPixel_ : clearCode_ + static_cast<int32_t>(rest));
    }
    RestoreClearLimit();
}

void TRLEEncoder::FlushByRepeat(int64_t count) {
    if (count > TriangleCost(count) + 1) {
        EmitClear();
        FillFromClear(count);
        return;
    }
    for (; count > 0; --count) EmitCounted(runPixel_);
}

void TRLEEncoder::RestoreClearLimit() {
    clearLimit_ = normalClearLimit_;
    if (codesSinceClear_ >= clearLimit_) EmitClear();
}

// Codes needed to emit count pixels from a clear: runs of 1, 2, 3, ... up to the table capacity C
// (C (C + 1) / 2 pixels per table), then the least n with n (n + 1) / 2 >= the rest.
int64_t TRLEEncoder::TriangleCost(int64_t count) const {
    const int64_t capacity = tableCapacity_;
    const int64_t perTable = capacity * (capacity + 1) / 2;
    int64_t cost = count / perTable * capacity;
    count %= perTable;
    if (count > 0) {
        int64_t n = IntSqrt(count);
        while (n * (n + 1) >= 2 * count) --n;
        while (n * (n + 1) < 2 * count) ++n;
        cost += n;
    }
    return cost;
}
