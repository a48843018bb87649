// Writing GIF image data: the data sub-block writer, the bit packer with its interlaced pixel
// walk, and the two encoders, LZW with a string table indexed by prefix code and pixel, and
// run-length codes that standard decoders expand without the encoder keeping a table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gif/GIFImageModel.h"

// A stream that refuses Read, Write and Seek with "Invalid stream operation".
class TGIFStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    std::string ClassName() const override { return "TGIFStream"; }
};

// Cuts what is written into data sub-blocks of at most 255 bytes, each led by its length. Never
// writes an empty sub-block; the owner calls Flush at the end. Sub-blocks are gathered and passed
// on to the target 64 at a time (16 KB), as each pass may be a system call.
class TGIFWriter : public TGIFStream {
public:
    explicit TGIFWriter(TStream& target) : target_(target) {}
    int64_t Write(const void* buffer, int64_t count) override;
    void PutByte(uint8_t value) {
        buffer_[static_cast<size_t>(fill_++)] = value;
        if (fill_ - start_ == 256) EmitSubBlock();
    }
    // Ends the pending sub-block, if it holds any bytes.
    void EmitSubBlock();
    // Ends the pending sub-block and writes everything gathered to the target.
    void Flush();
    std::string ClassName() const override { return "TGIFWriter"; }

private:
    TStream& target_;
    std::array<uint8_t, 64 * 256> buffer_{};
    int32_t start_ = 0;   // the length byte of the pending sub-block
    int32_t fill_ = 1;
};

// Codes packed least significant bit first, and the pixels walked in file order: rows in turn,
// or the four passes of an interlaced image.
class TGIFEncoder : public TObject {
public:
    explicit TGIFEncoder(TGIFWarning warning = nullptr) : warning_(std::move(warning)) {}
    // Writes the LZW minimum code size byte, the data sub-blocks and the block terminator. Every
    // pixel must be below colorLimit ("Color not in color table").
    void Encode(TStream& stream, int32_t bitsPerPixel, int32_t colorLimit, const uint8_t* pixels,
                bool interlaced, int32_t height, int32_t width);
    std::string ClassName() const override { return "TGIFEncoder"; }

protected:
    virtual void EmitCode(int32_t code);
    virtual void EmitClear();
    virtual void EncodeBody() = 0;

    // The pixel at the walk's position, checked against the colour limit; the position moves on.
    uint8_t TakePixel() {
        const uint8_t pixel = *currentPixel_++;
        if (pixel >= colorLimit_) RaiseGIFError(sInvalidColor);
        return pixel;
    }
    // False when the walk has passed the last pixel.
    bool AdvancePixel() {
        if (--pixelsLeft_ > 0) return true;
        return NextRow();
    }

    TGIFWarning warning_;
    int32_t colorLimit_ = 0;
    int32_t bitsPerPixel_ = 0;
    TStream* stream_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool interlaced_ = false;
    const uint8_t* pixels_ = nullptr;
    TGIFWriter* writer_ = nullptr;
    uint64_t bucket_ = 0;
    int32_t bitsInBucket_ = 0;
    bool clearFlag_ = false;
    int32_t codeSize_ = 0;
    int32_t initialCodeSize_ = 0;
    int32_t highestCode_ = 0;
    int32_t clearCode_ = 0;
    int32_t endCode_ = 0;
    int32_t firstFreeCode_ = 0;
    const uint8_t* currentPixel_ = nullptr;
    int64_t pixelsLeft_ = 0;
    int32_t currentRow_ = 0;
    int32_t currentPass_ = 0;

private:
    bool NextRow();
};

class TLZWEncoder : public TGIFEncoder {
public:
    using TGIFEncoder::TGIFEncoder;
    std::string ClassName() const override { return "TLZWEncoder"; }

protected:
    // After each code the code size grows when the table has outgrown it, and returns to its
    // initial size after a clear code.
    void EmitCode(int32_t code) override;
    void EmitClear() override;
    void EncodeBody() override;

private:
    static constexpr uint32_t kNoKey = 0xFFFFFFFF;
    int32_t nextFreeCode_ = 0;
    // The code of each string, indexed by (prefix code shl 8) or pixel, kept from one image to
    // the next and never cleared: keys_ holds the string of each code taken since the last clear.
    std::unique_ptr<uint16_t[]> children_;
    std::unique_ptr<uint32_t[]> keys_;
};

// Emits only literal pixels and run codes clear + k: after a clear the decoder's table entries
// clear + 2, clear + 3, ... hold runs of 2, 3, ... copies of the pixel that started them.
class TRLEEncoder : public TGIFEncoder {
public:
    using TGIFEncoder::TGIFEncoder;
    std::string ClassName() const override { return "TRLEEncoder"; }

protected:
    void EmitClear() override;
    void EncodeBody() override;

private:
    void EmitCounted(int32_t code);
    void FlushRun(int64_t count, int32_t pixel);
    void FillFromClear(int64_t count);
    void FlushWithRuns(int64_t count);
    void FlushByRepeat(int64_t count);
    void RestoreClearLimit();
    int64_t TriangleCost(int64_t count) const;

    int32_t tableCapacity_ = 0;
    int32_t firstBump_ = 0;
    int32_t normalClearLimit_ = 0;
    int32_t runPixel_ = 0;
    int32_t longestRun_ = 0;
    int32_t runTablePixel_ = 0;
    int32_t codesSinceClear_ = 0;
    int32_t clearLimit_ = 0;
    int32_t nextBump_ = 0;
};
