// GIF LZW: variable-width codes packed least significant bit first, a clear code 2^m and an end
// code 2^m + 1 for the initial code size m, at most 12-bit codes and 4096 table entries. The
// decoder gathers all data sub-blocks first and decodes from memory; the encoder is the hashed
// string table of the classic compress program.

#include "imageio/giflzw.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "imageio/vuridario.h"

static_assert(std::is_same_v<decltype(&IEGIFLZWDecompress), TGIFLZWDecompressFunction>);
static_assert(std::is_same_v<decltype(&IEGIFLZWCompress), TGIFLZWCompressFunction>);

namespace {

constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxCodeWidth = 12;
constexpr int32_t kHashSize = 5003;
constexpr int32_t kMaxBlock = 254;

// Rows in the order the image data holds them: top to bottom, or the four interlace passes
// (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1). Once every row
// was visited, Row() is at or beyond the height.
class TRowOrder {
public:
    TRowOrder(int32_t height, bool interlaced) : height_(height), interlaced_(interlaced) {}
    int32_t Row() const { return row_; }
    void Advance() {
        if (!interlaced_) {
            ++row_;
            return;
        }
        row_ += step_;
        while (row_ >= height_ && pass_ < 4) {
            static constexpr int32_t kStart[4] = {0, 4, 2, 1};
            static constexpr int32_t kStep[4] = {8, 8, 4, 2};
            row_ = kStart[pass_];
            step_ = kStep[pass_];
            ++pass_;
        }
    }

private:
    int32_t height_;
    bool interlaced_;
    int32_t row_ = 0;
    int32_t step_ = 8;
    int32_t pass_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Decoder

struct TGIFDecoder {
    // Collected data and the bit reader over it.
    std::vector<uint8_t> data;
    size_t bytePos = 0;
    uint32_t bits = 0;
    int32_t bitCount = 0;

    // String table: each code above the literals is its prefix code plus one suffix index.
    std::array<uint16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> suffix{};
    std::array<uint8_t, kMaxCodes> stack{};

    // Output position: into buffer, or a row at a time into row and out through rowDone.
    uint8_t* buffer = nullptr;
    const std::function<void(int32_t, const uint8_t*)>* rowDone = nullptr;
    std::vector<uint8_t> row;
    uint8_t fill = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t column = 0;
    TRowOrder rows{0, false};

    // False when the data holds fewer than width more bits.
    bool ReadCode(int32_t codeWidth, int32_t& code) {
        while (bitCount < codeWidth) {
            if (bytePos >= data.size()) return false;
            bits |= uint32_t(data[bytePos++]) << bitCount;
            bitCount += 8;
        }
        code = int32_t(bits & ((1u << codeWidth) - 1));
        bits >>= codeWidth;
        bitCount -= codeWidth;
        return true;
    }

    // Stores one index at the output position; indexes past the last row are dropped.
    void Put(uint8_t index) {
        if (width <= 0) return;
        if (rowDone != nullptr)
            row[size_t(column)] = index;
        else if (rows.Row() < height)
            buffer[int64_t(rows.Row()) * width + column] = index;
        if (++column >= width) {
            HandOutRow();
            column = 0;
            rows.Advance();
        }
    }

    // The row under way to rowDone (when it lies in the image), the rest of it fill.
    void HandOutRow() {
        if (rowDone == nullptr || width <= 0) return;
        if (rows.Row() < height) (*rowDone)(rows.Row(), row.data());
        std::fill(row.begin(), row.end(), fill);
    }

    // Emits the string of code (a literal or a table entry); returns its first index.
    uint8_t EmitString(int32_t code, int32_t largestLiteral) {
        int32_t count = 0;
        while (code > largestLiteral && count < kMaxCodes - 1) {
            stack[size_t(count++)] = suffix[size_t(code)];
            code = prefix[size_t(code)];
        }
        const auto first = uint8_t(code);
        stack[size_t(count++)] = first;
        while (count > 0) Put(stack[size_t(--count)]);
        return first;
    }
};

// Returns false on a decoding error (the caller restores the stream).
bool DecodeGIFData(TGIFDecoder& d, int32_t codeSize) {
    const int32_t clearCode = 1 << codeSize;
    const int32_t endCode = clearCode + 1;
    const int32_t largestLiteral = clearCode - 1;
    for (int32_t i = 0; i < clearCode; ++i) d.suffix[size_t(i)] = uint8_t(i);

    int32_t codeWidth = codeSize + 1;
    int32_t nextFree = endCode + 1;
    int32_t limit = 1 << codeWidth;
    int32_t previous = -1;   // -1: the state after a clear code (also at the start)
    uint8_t firstOfPrevious = 0;

    // A new entry is added while the table has room; once it is full, codes keep their 12 bits
    // and the table stays as it is until the encoder sends a clear code (a deferred clear).
    auto addEntry = [&](int32_t prefixCode, uint8_t suffixIndex) {
        if (nextFree >= kMaxCodes) return;
        d.prefix[size_t(nextFree)] = uint16_t(prefixCode);
        d.suffix[size_t(nextFree)] = suffixIndex;
        ++nextFree;
        if (nextFree >= limit && codeWidth < kMaxCodeWidth) {
            ++codeWidth;
            limit <<= 1;
        }
    };

    int32_t code = 0;
    bool haveCode = d.ReadCode(codeWidth, code);
    while (haveCode && code != endCode) {
        if (code == clearCode) {
            codeWidth = codeSize + 1;
            nextFree = endCode + 1;
            limit = 1 << codeWidth;
            previous = -1;
            do {
                haveCode = d.ReadCode(codeWidth, code);
            } while (haveCode && code == clearCode);
            if (!haveCode) break;
            // An end code straight after a clear code is only valid at the end of the data.
            if (code == endCode) return d.bytePos >= d.data.size();
        }
        if (previous < 0) {
            if (code >= nextFree) code = 0;
            firstOfPrevious = d.EmitString(code, largestLiteral);
        } else if (code < nextFree) {
            // The entry's first index is known only after expanding it, so expand first, then
            // add previous string + that index.
            const uint8_t first = d.EmitString(code, largestLiteral);
            addEntry(previous, first);
            firstOfPrevious = first;
        } else if (code == nextFree) {
            addEntry(previous, firstOfPrevious);
            firstOfPrevious = d.EmitString(code, largestLiteral);
        } else {
            return false;
        }
        previous = code;
        haveCode = d.ReadCode(codeWidth, code);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encoder

struct TGIFEncoder {
    TStream* stream = nullptr;
    int32_t initialWidth = 0;
    int32_t codeWidth = 0;
    int32_t maxCode = 0;
    int32_t clearCode = 0;
    int32_t endCode = 0;
    int32_t nextFree = 0;
    bool clearPending = false;
    std::array<int32_t, kHashSize> keys{};
    std::array<uint16_t, kHashSize> codes{};
    uint32_t accumulator = 0;
    int32_t bitCount = 0;
    std::array<uint8_t, kMaxBlock + 1> block{};   // length byte, then the data bytes
    int32_t blockCount = 0;

    void ClearHash() { keys.fill(-1); }

    void FlushBlock() {
        if (blockCount == 0) return;
        block[0] = uint8_t(blockCount);
        stream->WriteBuffer(block.data(), blockCount + 1);
        blockCount = 0;
    }

    void PutByte(uint8_t value) {
        block[size_t(++blockCount)] = value;
        if (blockCount == kMaxBlock) FlushBlock();
    }

    // Appends code above the bits held, writes whole bytes, then adjusts the code width.
    void Output(int32_t code) {
        accumulator |= uint32_t(code) << bitCount;
        bitCount += codeWidth;
        while (bitCount >= 8) {
            PutByte(uint8_t(accumulator & 0xFF));
            accumulator >>= 8;
            bitCount -= 8;
        }
        if (clearPending) {
            codeWidth = initialWidth;
            maxCode = (1 << initialWidth) - 1;
            clearPending = false;
        } else if (nextFree > maxCode) {
            ++codeWidth;
            maxCode = codeWidth >= kMaxCodeWidth ? kMaxCodes : (1 << codeWidth) - 1;
        }
        if (code == endCode) {
            if (bitCount > 0) PutByte(uint8_t(accumulator & 0xFF));
            accumulator = 0;
            bitCount = 0;
            FlushBlock();
        }
    }
};

}  // namespace

namespace {

// Gathers the image data at the stream's position and decodes it through the decoder's output.
void Decompress(TStream& stream, TGIFDecoder& decoder, int32_t height, bool interlaced) {
    const int64_t start = stream.Position();
    uint8_t codeSize = 0;
    if (stream.Read(&codeSize, 1) != 1) return;
    if (codeSize < 2 || codeSize > 9) {
        stream.SetPosition(start);
        return;
    }
    // Every sub-block up to the zero-length terminator or the end of the stream.
    for (;;) {
        uint8_t length = 0;
        if (stream.Read(&length, 1) != 1 || length == 0) break;
        const size_t old = decoder.data.size();
        decoder.data.resize(old + length);
        const int64_t got = stream.Read(decoder.data.data() + old, length);
        if (got < length) {
            decoder.data.resize(old + size_t(std::max<int64_t>(got, 0)));
            break;
        }
    }
    if (decoder.data.empty()) return;

    decoder.height = height;
    decoder.rows = TRowOrder(height, interlaced);
    if (!DecodeGIFData(decoder, codeSize)) stream.SetPosition(start);
    // A row cut short goes out as far as it came.
    if (decoder.column > 0) decoder.HandOutRow();
}

}  // namespace

void IEGIFLZWDecompress(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* buffer) {
    auto decoder = std::make_unique<TGIFDecoder>();
    decoder->buffer = buffer;
    decoder->width = buffer && height > 0 ? width : 0;
    Decompress(stream, *decoder, height, interlaced);
}

void IEGIFLZWDecompressRows(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t fill,
                            const std::function<void(int32_t, const uint8_t*)>& rowDone) {
    auto decoder = std::make_unique<TGIFDecoder>();
    decoder->rowDone = &rowDone;
    decoder->fill = fill;
    decoder->width = height > 0 ? std::max(width, 0) : 0;
    decoder->row.assign(size_t(decoder->width), fill);
    Decompress(stream, *decoder, height, interlaced);
}

void IEGIFLZWCompress(TStream& stream, int32_t height, int32_t width, bool interlaced, const uint8_t* buffer,
                      int32_t bitsPerPixel) {
    const int32_t codeSize = std::clamp(bitsPerPixel, 2, 8);
    const auto codeSizeByte = uint8_t(codeSize);
    stream.WriteBuffer(&codeSizeByte, 1);

    auto e = std::make_unique<TGIFEncoder>();
    e->stream = &stream;
    e->initialWidth = codeSize + 1;
    e->codeWidth = e->initialWidth;
    e->maxCode = (1 << e->initialWidth) - 1;
    e->clearCode = 1 << codeSize;
    e->endCode = e->clearCode + 1;
    e->nextFree = e->clearCode + 2;
    e->ClearHash();
    // The hash shift of the classic encoder: 8 minus the doublings that take the table size to
    // 65536 or more (4 for 5003 slots).
    int32_t hashShift = 0;
    for (int32_t size = kHashSize; size < 65536; size *= 2) ++hashShift;
    hashShift = 8 - hashShift;

    const uint8_t indexMask = uint8_t((1 << codeSize) - 1);
    const int64_t pixelCount = buffer && width > 0 && height > 0 ? int64_t(width) * height : 0;
    TRowOrder rows(height, interlaced);
    int32_t column = 0;
    auto nextIndex = [&]() -> int32_t {
        const uint8_t index = buffer[int64_t(rows.Row()) * width + column] & indexMask;
        if (++column >= width) {
            column = 0;
            rows.Advance();
        }
        return index;
    };

    e->Output(e->clearCode);
    if (pixelCount > 0) {
        int32_t current = nextIndex();
        for (int64_t left = pixelCount - 1; left > 0; --left) {
            const int32_t c = nextIndex();
            const int32_t key = (c << kMaxCodeWidth) + current;
            int32_t slot = (c << hashShift) ^ current;
            if (e->keys[size_t(slot)] == key) {
                current = e->codes[size_t(slot)];
                continue;
            }
            bool found = false;
            if (e->keys[size_t(slot)] >= 0) {
                const int32_t displacement = slot == 0 ? 1 : kHashSize - slot;
                do {
                    slot -= displacement;
                    if (slot < 0) slot += kHashSize;
                    if (e->keys[size_t(slot)] == key) {
                        found = true;
                        break;
                    }
                } while (e->keys[size_t(slot)] > 0);
            }
            if (found) {
                current = e->codes[size_t(slot)];
                continue;
            }
            e->Output(current);
            current = c;
            if (e->nextFree < kMaxCodes) {
                e->codes[size_t(slot)] = uint16_t(e->nextFree++);
                e->keys[size_t(slot)] = key;
            } else {
                e->ClearHash();
                e->nextFree = e->clearCode + 2;
                e->clearPending = true;
                e->Output(e->clearCode);
            }
        }
        e->Output(current);
    }
    e->Output(e->endCode);
    const uint8_t terminator = 0;
    stream.WriteBuffer(&terminator, 1);
}
