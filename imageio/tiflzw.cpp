// TIFF LZW: the decoder keeps every table string whole (strings of up to 8 bytes inside the entry),
// so appending a code is one copy, and hands out rows from an output buffer that holds one row
// plus the longest string; the encoder is the hashed string table of the classic compress program.

#include "imageio/tiflzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "imageio/vuridario.h"

static_assert(std::is_same_v<decltype(&IETIFFLZWDecompress), TTIFFLZWDecompressFunction>);
static_assert(std::is_same_v<decltype(&IETIFFLZWCompress), TTIFFLZWCompressFunction>);

namespace {

constexpr int32_t kClearCode = 256;
constexpr int32_t kEndCode = 257;
constexpr int32_t kFirstFree = 258;
constexpr int32_t kTableSize = 4097;
constexpr int32_t kHashSize = 5003;
constexpr int32_t kBufferSize = 254;
constexpr int32_t kInlineBytes = 8;
// No table string is longer than the number of entries that can be added after a clear code.
constexpr int32_t kLongestString = kTableSize;

// ---------------------------------------------------------------------------------------------
// Decoder

struct TEntry {
    int32_t length = 0;
    uint8_t inlineBytes[kInlineBytes]{};
    std::unique_ptr<uint8_t[]> heap;
    const uint8_t* Bytes() const { return heap ? heap.get() : inlineBytes; }
};

struct TTIFFDecoder {
    const uint8_t* data = nullptr;   // the strip's bytes from dataStart on
    int64_t dataStart = 0;
    int64_t dataBits = 0;            // where the bytes held end, in bits from the strip's start
    int32_t rowBytes = 0;
    int64_t bitPos = 0;
    int32_t codeWidth = 9;
    int32_t nextFree = kFirstFree;
    int32_t previous = -1;   // -1: no previous code (start, after a clear code)
    // Old-style strips (written before the TIFF 6.0 coding was settled) pack the codes least
    // significant bit first and widen them one code later; their first code, the clear code,
    // gives them away as the bytes 0x00, then an odd byte.
    bool oldStyle = false;
    bool error = false;
    bool ended = false;          // end code met or the data used up
    bool rowHandedOut = false;   // a row was returned by the last call
    std::vector<uint8_t> output;
    int32_t fill = 0;
    std::array<TEntry, kTableSize> table;

    TTIFFDecoder(const uint8_t* source, int32_t size, int32_t bytesPerRow)
        : data(source), dataBits(int64_t(std::max(size, 0)) * 8), rowBytes(bytesPerRow),
          oldStyle(size >= 2 && source[0] == 0 && (source[1] & 1) != 0) {
        output.resize(size_t(rowBytes) + kLongestString);
        for (int32_t i = 0; i < 256; ++i) {
            table[size_t(i)].length = 1;
            table[size_t(i)].inlineBytes[0] = uint8_t(i);
        }
    }

    void ResetTable() {
        for (int32_t i = kClearCode; i < kTableSize; ++i) {
            table[size_t(i)].heap.reset();
            table[size_t(i)].length = 0;
        }
        nextFree = kFirstFree;
        codeWidth = 9;
        previous = -1;
    }

    // The next code, most significant bit first (old style: least significant first); false when
    // the data holds fewer bits.
    bool ReadCode(int32_t& code) {
        if (bitPos + codeWidth > dataBits) return false;
        const int64_t byte = bitPos / 8 - dataStart;
        const int64_t bytes = dataBits / 8 - dataStart;
        uint32_t window = 0;
        if (oldStyle) {
            for (int64_t i = 3; i >= 0; --i) window = (window << 8) | (byte + i < bytes ? data[byte + i] : 0);
            code = int32_t((window >> (bitPos % 8)) & ((1u << codeWidth) - 1));
            bitPos += codeWidth;
            return true;
        }
        for (int64_t i = 0; i < 4; ++i) window = (window << 8) | (byte + i < bytes ? data[byte + i] : 0);
        window <<= bitPos % 8;
        code = int32_t(window >> (32 - codeWidth));
        bitPos += codeWidth;
        return true;
    }

    void Append(int32_t code) {
        const TEntry& entry = table[size_t(code)];
        std::memcpy(output.data() + fill, entry.Bytes(), size_t(entry.length));
        fill += entry.length;
    }

    // New entry: the string of prefixCode followed by lastByte.
    void AddEntry(int32_t prefixCode, uint8_t lastByte) {
        if (nextFree >= kTableSize || prefixCode >= nextFree || table[size_t(prefixCode)].length == 0) {
            error = true;
            return;
        }
        const TEntry& prefix = table[size_t(prefixCode)];
        TEntry& entry = table[size_t(nextFree)];
        const int32_t length = prefix.length + 1;
        uint8_t* bytes = entry.inlineBytes;
        entry.heap.reset();
        if (length > kInlineBytes) {
            entry.heap = std::make_unique<uint8_t[]>(size_t(length));
            bytes = entry.heap.get();
        }
        std::memcpy(bytes, prefix.Bytes(), size_t(prefix.length));
        bytes[length - 1] = lastByte;
        entry.length = length;
        ++nextFree;
        const int32_t early = oldStyle ? 0 : 1;
        if (nextFree == 512 - early) codeWidth = 10;
        else if (nextFree == 1024 - early) codeWidth = 11;
        else if (nextFree == 2048 - early) codeWidth = 12;
    }

    // Decodes one code into the output buffer.
    void DecodeCode() {
        int32_t code = 0;
        if (!ReadCode(code)) {
            ended = true;
            return;
        }
        while (code == kClearCode) {
            ResetTable();
            if (!ReadCode(code)) {
                ended = true;
                return;
            }
        }
        if (code == kEndCode) {
            ended = true;
            return;
        }
        if (previous < 0) {
            // The first code after a clear code names a single byte.
            if (code >= nextFree || table[size_t(code)].length == 0) {
                error = true;
                return;
            }
            Append(code);
            previous = code;
            return;
        }
        if (code < nextFree) {
            Append(code);
            AddEntry(previous, table[size_t(code)].Bytes()[0]);
            previous = code;
        } else {
            // Not yet in the table (also a code beyond the next free one): the previous string
            // plus its own first byte.
            AddEntry(previous, table[size_t(previous)].Bytes()[0]);
            if (error) return;
            previous = nextFree - 1;
            Append(previous);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Encoder

struct TTIFFEncoder {
    TStream* stream = nullptr;
    int32_t initialWidth = 9;
    int32_t codeWidth = 9;
    int32_t maxCode = 511;
    int32_t nextFree = kFirstFree;
    bool clearPending = false;
    bool haveCurrent = false;
    int32_t current = 0;
    std::array<int32_t, kHashSize> keys{};
    std::array<uint16_t, kHashSize> codes{};
    uint32_t accumulator = 0;   // the bits held, at the top
    int32_t bitCount = 0;
    std::array<uint8_t, kBufferSize> buffer{};
    int32_t bufferCount = 0;

    void ClearHash() { keys.fill(-1); }

    void FlushBuffer() {
        if (bufferCount > 0) stream->Write(buffer.data(), bufferCount);
        bufferCount = 0;
    }

    void PutByte(uint8_t value) {
        buffer[size_t(bufferCount++)] = value;
        if (bufferCount == kBufferSize) FlushBuffer();
    }

    // Places code right below the bits held, writes whole bytes, then adjusts the code width
    // (raised as soon as the next free code reaches the largest code of the width).
    void Output(int32_t code) {
        accumulator |= uint32_t(code) << (32 - bitCount - codeWidth);
        bitCount += codeWidth;
        while (bitCount >= 8) {
            PutByte(uint8_t(accumulator >> 24));
            accumulator <<= 8;
            bitCount -= 8;
        }
        if (clearPending) {
            codeWidth = initialWidth;
            maxCode = (1 << initialWidth) - 1;
            clearPending = false;
        } else if (nextFree >= maxCode) {
            ++codeWidth;
            maxCode = codeWidth >= 12 ? 4095 : (1 << codeWidth) - 1;
        }
    }

    void Compress(const uint8_t* data, int32_t size) {
        int32_t position = 0;
        if (!haveCurrent && size > 0) {
            current = data[position++];
            haveCurrent = true;
        }
        for (; position < size; ++position) {
            const int32_t c = data[position];
            const int32_t key = (c << 12) + current;
            int32_t slot = current ^ (c << 4);
            if (keys[size_t(slot)] == key) {
                current = codes[size_t(slot)];
                continue;
            }
            bool found = false;
            if (keys[size_t(slot)] >= 0) {
                const int32_t displacement = slot == 0 ? 1 : kHashSize - slot;
                do {
                    slot -= displacement;
                    if (slot < 0) slot += kHashSize;
                    if (keys[size_t(slot)] == key) {
                        found = true;
                        break;
                    }
                } while (keys[size_t(slot)] > 0);
            }
            if (found) {
                current = codes[size_t(slot)];
                continue;
            }
            Output(current);
            current = c;
            if (nextFree < 4094) {
                codes[size_t(slot)] = uint16_t(nextFree++);
                keys[size_t(slot)] = key;
            } else {
                ClearHash();
                nextFree = kFirstFree;
                clearPending = true;
                Output(kClearCode);
            }
        }
    }

    void Finish() {
        if (haveCurrent) Output(current);
        Output(kEndCode);
        if (bitCount > 0) PutByte(uint8_t(accumulator >> 24));
        accumulator = 0;
        bitCount = 0;
        FlushBuffer();
    }
};

}  // namespace

uint8_t* IETIFFLZWDecompress(const uint8_t* data, int32_t dataSize, int32_t rowBytes, void*& state) {
    if (!data) {
        delete static_cast<TTIFFDecoder*>(state);
        state = nullptr;
        return nullptr;
    }
    if (!state) {
        if (rowBytes <= 0) return nullptr;
        try {
            state = new TTIFFDecoder(data, dataSize, rowBytes);
        } catch (const std::bad_alloc&) {
            return nullptr;   // a row length no buffer can hold
        }
    }
    auto& d = *static_cast<TTIFFDecoder*>(state);

    // Drop the row handed out last time.
    if (d.rowHandedOut) {
        if (d.fill > d.rowBytes) {
            std::memmove(d.output.data(), d.output.data() + d.rowBytes, size_t(d.fill - d.rowBytes));
            d.fill -= d.rowBytes;
        } else {
            d.fill = 0;
        }
        d.rowHandedOut = false;
    }
    while (d.fill < d.rowBytes && !d.ended && !d.error) d.DecodeCode();
    if (d.error || d.fill == 0) return nullptr;
    d.rowHandedOut = true;
    return d.output.data();
}

int64_t IETIFFLZWBytePosition(const void* state) {
    return static_cast<const TTIFFDecoder*>(state)->bitPos / 8;
}

void IETIFFLZWMoveWindow(void* state, const uint8_t* data, int64_t offset, int64_t dataSize) {
    auto& d = *static_cast<TTIFFDecoder*>(state);
    d.data = data;
    d.dataStart = offset;
    d.dataBits = (offset + dataSize) * 8;
}

void IETIFFLZWCompress(const uint8_t* data, int32_t size, TStream& stream, void*& state) {
    auto* encoder = static_cast<TTIFFEncoder*>(state);
    if (!data) {
        if (encoder) {
            std::unique_ptr<TTIFFEncoder> owned(encoder);
            state = nullptr;
            owned->Finish();
        }
        return;
    }
    if (!encoder) {
        auto made = std::make_unique<TTIFFEncoder>();
        made->stream = &stream;
        made->ClearHash();
        made->Output(kClearCode);
        encoder = made.release();
        state = encoder;
    }
    encoder->Compress(data, std::max(size, 0));
}
