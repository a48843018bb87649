// Deflate blocks for data that deflate's match search cannot shrink (JPEG scans, zlib data): each
// block holds literals and runs of one repeated byte under Huffman codes of its own, or is stored
// where that is smaller. zlib's run-length strategy codes such data the same way, at about ten
// times the cost, because it stages every symbol and checks for runs at each byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

// Deflate output bits, least significant first, written into a caller's buffer; Flush is called
// to hand over a full buffer and give a fresh one.
//
// The writer can start in the middle of a byte whose first LeadCount bits (0 to 7) another
// deflater holds: the rest of that byte goes to Lead, which must complete it there and give the
// writer the buffer position after it.
class TDeflateBitWriter {
public:
    using TFlush = std::function<void(uint8_t*& next, size_t& avail)>;
    using TLead = std::function<void(uint32_t bits, int count, uint8_t*& next, size_t& avail)>;
    TDeflateBitWriter(uint8_t* next, size_t avail, TFlush flush, int leadCount = 0, TLead lead = nullptr)
        : count_(leadCount), next_(next), avail_(leadCount ? 0 : avail), flush_(std::move(flush)),
          leadCount_(leadCount), lead_(std::move(lead)) {}

    void Put(uint32_t value, int count) {
        bits_ |= uint64_t(value) << count_;
        count_ += count;
        if (count_ >= 32) SpillWord();
    }
    // Two codes of at most 16 bits each.
    void PutTwo(uint32_t first, int firstCount, uint32_t second, int secondCount) {
        bits_ |= uint64_t(first) << count_;
        count_ += firstCount;
        bits_ |= uint64_t(second) << count_;
        count_ += secondCount;
        if (count_ >= 32) SpillWord();
    }
    void SpillWord() {
        if (avail_ >= 4) {
            if constexpr (std::endian::native == std::endian::little) {
                const auto word = uint32_t(bits_);
                std::memcpy(next_, &word, 4);
            } else {
                for (int i = 0; i < 4; ++i) next_[i] = uint8_t(bits_ >> (8 * i));
            }
            next_ += 4;
            avail_ -= 4;
            written_ += 4;
            bits_ >>= 32;
            count_ -= 32;
        } else {
            Spill();
        }
    }
    // Codes[Data[i]] for each byte of Data: literals, each code at most 15 bits.
    void PutLiterals(const uint8_t* Data, size_t Size, const uint16_t* Codes, const uint8_t* Lengths);
    // Pads to a byte boundary with zero bits.
    void AlignToByte() {
        if (count_ % 8) Put(0, 8 - count_ % 8);
    }
    // Writes every whole byte held; fewer than 8 bits stay.
    void Spill();
    // Bits not yet written (0 to 7 after Spill) and their value.
    int PendingCount() const { return count_; }
    uint32_t PendingBits() const { return uint32_t(bits_); }
    // The lead byte is still open: nothing of the writer's own has been written.
    bool LeadOpen() const { return leadCount_ != 0; }
    uint8_t* Next() const { return next_; }
    size_t Avail() const { return avail_; }
    // Whole bytes written so far.
    int64_t Written() const { return written_; }

private:
    uint64_t bits_ = 0;
    int count_ = 0;
    uint8_t* next_;
    size_t avail_;
    int64_t written_ = 0;
    TFlush flush_;
    int leadCount_;
    TLead lead_;
};

// Writes Data as deflate blocks, none of them marked last; a run is matched only within Data.
// Reached, when set, is told how far the data is taken before each stretch of blocks is written.
void WriteLiteralBlocks(const uint8_t* Data, size_t Size, TDeflateBitWriter& Writer,
                        const std::function<void(size_t)>& Reached = nullptr);
