// Literal-and-run deflate blocks with their own Huffman codes (RFC 1951, section 3.2).
#include "DeflateBlocks.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Blocks are made of parts of this many symbols, up to sixteen at a time, split in halves where
// codes of their own for each half pay for their tables (about 80 bytes each): one block for data
// of even statistics, more where they change (a picture's flat areas and its detail).
constexpr size_t kPartSymbols = 4 * 1024;
constexpr int kPartsPerGroup = 16;
constexpr size_t kMaxStoredBytes = 65535;
constexpr int kLiteralSymbols = 286, kEndOfBlock = 256, kCodeLengthSymbols = 19;
constexpr int kMinRun = 3, kMaxRun = 258;

// Length codes 257 to 285: base length and extra bits.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The order in which the code-length code's lengths are sent.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length code index (0 to 28) of each run length from 3 to 258.
const std::array<uint8_t, kMaxRun + 1>& LengthCodes() {
    static const std::array<uint8_t, kMaxRun + 1> codes = [] {
        std::array<uint8_t, kMaxRun + 1> table{};
        for (int code = 0; code < 29; ++code) {
            const int last = code == 28 ? kMaxRun : kLengthBase[size_t(code) + 1] - 1;
            for (int length = kLengthBase[size_t(code)]; length <= last; ++length) table[size_t(length)] = uint8_t(code);
        }
        // 258 has a code of its own; 227 + 31 would also reach it under code 27.
        table[kMaxRun] = 28;
        return table;
    }();
    return codes;
}

// Lengths of an optimal prefix code for the frequencies (0 for unused symbols), none longer than
// Limit: the frequencies are flattened (a used symbol stays used) until the code fits. A single
// used symbol gets a partner so that the code is complete.
void BuildLengths(const uint32_t* Freq, int Count, int Limit, uint8_t* Lengths) {
    std::vector<uint32_t> freq(Freq, Freq + Count);
    std::vector<std::pair<uint32_t, int>> leaves;
    std::vector<uint64_t> weight;
    std::vector<int> parent, depth;
    for (;;) {
        std::fill(Lengths, Lengths + Count, uint8_t(0));
        leaves.clear();
        for (int symbol = 0; symbol < Count; ++symbol)
            if (freq[size_t(symbol)]) leaves.emplace_back(freq[size_t(symbol)], symbol);
        const int used = int(leaves.size());
        if (used == 0) return;
        if (used == 1) {
            Lengths[leaves[0].second] = 1;
            Lengths[leaves[0].second == 0 ? 1 : 0] = 1;
            return;
        }
        std::sort(leaves.begin(), leaves.end());
        // Two queues: the sorted leaves, and the merged nodes, which come out in rising weight.
        const int nodes = 2 * used - 1;
        weight.assign(size_t(nodes), 0);
        parent.assign(size_t(nodes), 0);
        for (int i = 0; i < used; ++i) weight[size_t(i)] = leaves[size_t(i)].first;
        int nextLeaf = 0, nextMerged = used;
        auto takeSmallest = [&](int made) {
            if (nextLeaf < used && (nextMerged >= made || weight[size_t(nextLeaf)] <= weight[size_t(nextMerged)]))
                return nextLeaf++;
            return nextMerged++;
        };
        for (int made = used; made < nodes; ++made) {
            const int first = takeSmallest(made), second = takeSmallest(made);
            weight[size_t(made)] = weight[size_t(first)] + weight[size_t(second)];
            parent[size_t(first)] = parent[size_t(second)] = made;
        }
        depth.assign(size_t(nodes), 0);
        int longest = 0;
        for (int node = nodes - 2; node >= 0; --node) {
            depth[size_t(node)] = depth[size_t(parent[size_t(node)])] + 1;
            if (node < used) longest = std::max(longest, depth[size_t(node)]);
        }
        if (longest <= Limit) {
            for (int i = 0; i < used; ++i) Lengths[leaves[size_t(i)].second] = uint8_t(depth[size_t(i)]);
            return;
        }
        for (uint32_t& value : freq)
            if (value) value = (value >> 1) | 1;
    }
}

// Canonical codes for the lengths, bit-reversed because deflate sends codes from their top bit
// while the writer fills bits from the bottom.
void BuildCodes(const uint8_t* Lengths, int Count, uint16_t* Codes) {
    int lengthCount[16] = {};
    for (int symbol = 0; symbol < Count; ++symbol) ++lengthCount[Lengths[symbol]];
    lengthCount[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int symbol = 0; symbol < Count; ++symbol) {
        const int length = Lengths[symbol];
        if (length == 0) {
            Codes[symbol] = 0;
            continue;
        }
        int value = next[length]++, reversed = 0;
        for (int bit = 0; bit < length; ++bit, value >>= 1) reversed = (reversed << 1) | (value & 1);
        Codes[symbol] = uint16_t(reversed);
    }
}

// Deflate's fixed codes: literals 0 to 143 in 8 bits, 144 to 255 in 9, 256 to 279 in 7, the rest
// in 8; distances in 5 bits.
struct TFixedCodes {
    uint8_t Lengths[288] = {};
    uint16_t Codes[288] = {};
    TFixedCodes() {
        for (int symbol = 0; symbol < 288; ++symbol)
            Lengths[symbol] = uint8_t(symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8);
        BuildCodes(Lengths, 288, Codes);
    }
};
const TFixedCodes& FixedCodes() {
    static const TFixedCodes codes;
    return codes;
}

struct TRun {
    size_t At, Length;
};

// A stretch of the data with its symbol counts: its literals and runs of at least three repeats
// of the byte before them (the first byte of the data has none before it).
struct TPart {
    size_t Begin = 0, End = 0;
    size_t FirstRun = 0, EndRun = 0;   // its runs in the run list
    uint32_t Freq[kLiteralSymbols] = {};
};

// Counts the part from Begin to at most MaxSymbols symbols or the data's end.
void CountPart(const uint8_t* Data, size_t Begin, size_t Size, size_t MaxSymbols, std::vector<TRun>& Runs, TPart& Part) {
    const auto& lengthCodes = LengthCodes();
    uint32_t* freq = Part.Freq;
    Part.Begin = Begin;
    Part.FirstRun = Runs.size();
    size_t at = Begin, symbols = 0;
    if (at == 0 && at < Size) {
        ++freq[Data[at++]];
        ++symbols;
    }
    while (at < Size && symbols < MaxSymbols) {
        // Literals up to the next byte equal to the one before it; a symbol a byte until then.
        const size_t stop = std::min(Size, at + (MaxSymbols - symbols));
        const size_t from = at;
        uint8_t previous = Data[at - 1];
        while (at < stop && Data[at] != previous) {
            previous = Data[at];
            ++freq[previous];
            ++at;
        }
        symbols += at - from;
        if (at == stop) continue;
        const uint8_t byte = Data[at];
        ++symbols;
        if (Size - at >= size_t(kMinRun) && Data[at + 1] == byte && Data[at + 2] == byte) {
            const size_t most = std::min<size_t>(kMaxRun, Size - at);
            size_t length = kMinRun;
            while (length < most && Data[at + length] == byte) ++length;
            Runs.push_back({at, length});
            ++freq[257 + lengthCodes[length]];
            at += length;
        } else {
            ++freq[byte];
            ++at;
        }
    }
    Part.End = at;
    Part.EndRun = Runs.size();
}

// One block of consecutive parts: its codes and its size in each form.
class TBlockCoder {
public:
    TBlockCoder(const uint8_t* Data, const std::vector<TRun>& Runs, const TPart* Parts, int Count)
        : data_(Data), runs_(Runs), begin_(Parts[0].Begin), end_(Parts[Count - 1].End), firstRun_(Parts[0].FirstRun),
          endRun_(Parts[Count - 1].EndRun) {
        for (int part = 0; part < Count; ++part)
            for (int symbol = 0; symbol < kLiteralSymbols; ++symbol) literalFreq_[symbol] += Parts[part].Freq[symbol];
        literalFreq_[kEndOfBlock] = 1;
        BuildTrees();
    }

    // Bits of the smallest form, taking a stored block's padding as none.
    uint64_t Bits() const { return std::min({StoredBits(5), FixedBits(), DynamicBits()}); }

    // Writes the block in the smallest of the three forms.
    void Write(TDeflateBitWriter& Writer) const {
        const uint64_t stored = StoredBits(Writer.PendingCount()), fixed = FixedBits(), dynamic = DynamicBits();
        if (stored <= fixed && stored <= dynamic) WriteStored(Writer);
        else if (fixed <= dynamic) WriteCoded(Writer, 1, FixedCodes().Codes, FixedCodes().Lengths, 5);
        else WriteCoded(Writer, 2, literalCodes_, literalLengths_, 1);
    }

private:
    const uint8_t* data_;
    const std::vector<TRun>& runs_;
    size_t begin_, end_, firstRun_, endRun_;
    uint32_t literalFreq_[kLiteralSymbols] = {};
    uint8_t literalLengths_[kLiteralSymbols] = {};
    uint16_t literalCodes_[kLiteralSymbols] = {};
    // Runs repeat the byte before them: distance code 0 (a distance of 1). Two distance codes of
    // one bit each, as zlib sends when it uses fewer, so that every decoder takes the table.
    static constexpr uint8_t kDistanceLengths[2] = {1, 1};
    std::vector<uint8_t> lengthSequence_;              // literal then distance code lengths
    std::vector<std::pair<uint8_t, uint8_t>> header_;   // code-length symbols and their extra values
    uint32_t codeLengthFreq_[kCodeLengthSymbols] = {};
    uint8_t codeLengthLengths_[kCodeLengthSymbols] = {};
    uint16_t codeLengthCodes_[kCodeLengthSymbols] = {};
    int literalCount_ = 0, codeLengthCount_ = 0;

    void BuildTrees() {
        BuildLengths(literalFreq_, kLiteralSymbols, 15, literalLengths_);
        BuildCodes(literalLengths_, kLiteralSymbols, literalCodes_);
        literalCount_ = kLiteralSymbols;
        while (literalCount_ > 257 && literalLengths_[literalCount_ - 1] == 0) --literalCount_;
        lengthSequence_.assign(literalLengths_, literalLengths_ + literalCount_);
        lengthSequence_.insert(lengthSequence_.end(), kDistanceLengths, kDistanceLengths + 2);

        // The lengths in runs: 16 repeats the last length 3 to 6 times, 17 and 18 give 3 to 10
        // and 11 to 138 zeros.
        header_.clear();
        const size_t total = lengthSequence_.size();
        for (size_t i = 0; i < total;) {
            const uint8_t length = lengthSequence_[i];
            size_t run = 1;
            while (i + run < total && lengthSequence_[i + run] == length) ++run;
            i += run;
            if (length == 0) {
                while (run >= 11) {
                    const size_t part = std::min<size_t>(run, 138);
                    header_.emplace_back(18, uint8_t(part - 11));
                    run -= part;
                }
                if (run >= 3) {
                    header_.emplace_back(17, uint8_t(run - 3));
                    run = 0;
                }
            } else {
                header_.emplace_back(length, 0);
                --run;
                while (run >= 3) {
                    const size_t part = std::min<size_t>(run, 6);
                    header_.emplace_back(16, uint8_t(part - 3));
                    run -= part;
                }
            }
            for (; run > 0; --run) header_.emplace_back(length, 0);
        }
        for (const auto& [symbol, extra] : header_) ++codeLengthFreq_[symbol];
        BuildLengths(codeLengthFreq_, kCodeLengthSymbols, 7, codeLengthLengths_);
        BuildCodes(codeLengthLengths_, kCodeLengthSymbols, codeLengthCodes_);
        codeLengthCount_ = kCodeLengthSymbols;
        while (codeLengthCount_ > 4 && codeLengthLengths_[kCodeLengthOrder[size_t(codeLengthCount_ - 1)]] == 0)
            --codeLengthCount_;
    }

    // The symbols' bits under the codes, with the length codes' extra bits and distance codes.
    uint64_t SymbolBits(const uint8_t* Lengths, int DistanceBits) const {
        uint64_t bits = 0;
        for (int symbol = 0; symbol < kLiteralSymbols; ++symbol) {
            bits += uint64_t(literalFreq_[symbol]) * Lengths[symbol];
            if (symbol > kEndOfBlock)
                bits += uint64_t(literalFreq_[symbol]) * uint64_t(kLengthExtra[size_t(symbol - 257)] + DistanceBits);
        }
        return bits;
    }

    uint64_t FixedBits() const { return 3 + SymbolBits(FixedCodes().Lengths, 5); }

    uint64_t DynamicBits() const {
        uint64_t bits = 3 + 5 + 5 + 4 + 3 * uint64_t(codeLengthCount_);
        for (const auto& [symbol, extra] : header_)
            bits += codeLengthLengths_[symbol] + (symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0);
        return bits + SymbolBits(literalLengths_, 1);
    }

    // Stored blocks of at most 65535 bytes each: a 3-bit header, padding to a byte, the length
    // and its complement.
    uint64_t StoredBits(int PendingBits) const {
        const size_t size = end_ - begin_;
        const uint64_t blocks = std::max<uint64_t>(1, (size + kMaxStoredBytes - 1) / kMaxStoredBytes);
        return uint64_t((8 - (PendingBits + 3) % 8) % 8) + blocks * (3 + 32) + (blocks - 1) * 5 + 8 * uint64_t(size);
    }

    void WriteStored(TDeflateBitWriter& Writer) const {
        size_t at = begin_;
        do {
            const size_t size = std::min(kMaxStoredBytes, end_ - at);
            Writer.Put(0, 3);   // not last, stored
            Writer.AlignToByte();
            Writer.Put(uint32_t(size), 16);
            Writer.Put(uint32_t(~size & 0xFFFF), 16);
            for (size_t i = 0; i < size; ++i) Writer.Put(data_[at + i], 8);
            at += size;
        } while (at < end_);
    }

    // A block of fixed (type 1) or dynamic (type 2) codes; a distance code is DistanceBits zeros.
    void WriteCoded(TDeflateBitWriter& Writer, uint32_t Type, const uint16_t* Codes, const uint8_t* Lengths,
                    int DistanceBits) const {
        // Header: not last, the block type. Dynamic codes follow: the counts of literal/length,
        // distance and code-length codes; the code-length code's lengths in their order; the
        // code lengths.
        Writer.Put(Type << 1, 3);
        if (Type == 2) {
            Writer.Put(uint32_t(literalCount_ - 257), 5);
            Writer.Put(2 - 1, 5);
            Writer.Put(uint32_t(codeLengthCount_ - 4), 4);
            for (int i = 0; i < codeLengthCount_; ++i) Writer.Put(codeLengthLengths_[kCodeLengthOrder[size_t(i)]], 3);
            for (const auto& [symbol, extra] : header_) {
                Writer.Put(codeLengthCodes_[symbol], codeLengthLengths_[symbol]);
                if (symbol == 16) Writer.Put(extra, 2);
                else if (symbol == 17) Writer.Put(extra, 3);
                else if (symbol == 18) Writer.Put(extra, 7);
            }
        }

        const auto& lengthCodes = LengthCodes();
        size_t at = begin_;
        auto literalsTo = [&](size_t stop) {
            Writer.PutLiterals(data_ + at, stop - at, Codes, Lengths);
            at = stop;
        };
        for (size_t index = firstRun_; index < endRun_; ++index) {
            const TRun& run = runs_[index];
            literalsTo(run.At);
            const int code = lengthCodes[run.Length];
            const int symbol = 257 + code;
            Writer.Put(Codes[symbol], Lengths[symbol]);
            if (kLengthExtra[size_t(code)]) Writer.Put(uint32_t(run.Length - kLengthBase[size_t(code)]), kLengthExtra[size_t(code)]);
            Writer.Put(0, DistanceBits);   // distance code 0
            at += run.Length;
        }
        literalsTo(end_);
        Writer.Put(Codes[kEndOfBlock], Lengths[kEndOfBlock]);
    }
};

}  // namespace

void TDeflateBitWriter::PutLiterals(const uint8_t* Data, size_t Size, const uint16_t* Codes, const uint8_t* Lengths) {
    size_t at = 0;
    while (at + 2 <= Size) {
        // Two codes of at most 15 bits each add at most 30 bits, so each pair needs at most one
        // word written: as many pairs as the buffer has words for go through a loop that keeps
        // the writer's state in registers (the byte stores would otherwise make the compiler
        // reload it after each one).
        const size_t pairs = std::min((Size - at) / 2, avail_ / 4);
        if (pairs == 0 || leadCount_) {
            PutTwo(Codes[Data[at]], Lengths[Data[at]], Codes[Data[at + 1]], Lengths[Data[at + 1]]);
            at += 2;
            continue;
        }
        uint64_t bits = bits_;
        int count = count_;
        uint8_t* next = next_;
        const uint8_t* data = Data + at;
        for (size_t pair = 0; pair < pairs; ++pair, data += 2) {
            bits |= uint64_t(Codes[data[0]]) << count;
            count += Lengths[data[0]];
            bits |= uint64_t(Codes[data[1]]) << count;
            count += Lengths[data[1]];
            if (count >= 32) {
                const auto word = uint32_t(bits);
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(next, &word, 4);
                } else {
                    for (int i = 0; i < 4; ++i) next[i] = uint8_t(word >> (8 * i));
                }
                next += 4;
                bits >>= 32;
                count -= 32;
            }
        }
        const auto wrote = size_t(next - next_);
        bits_ = bits;
        count_ = count;
        next_ = next;
        avail_ -= wrote;
        written_ += int64_t(wrote);
        at += 2 * pairs;
    }
    if (at < Size) Put(Codes[Data[at]], Lengths[Data[at]]);
}

void TDeflateBitWriter::Spill() {
    if (leadCount_ && count_ >= 8) {
        lead_(uint32_t(bits_ >> leadCount_) & ((1u << (8 - leadCount_)) - 1), 8 - leadCount_, next_, avail_);
        bits_ >>= 8;
        count_ -= 8;
        leadCount_ = 0;
    }
    while (count_ >= 8) {
        if (avail_ == 0) flush_(next_, avail_);
        const size_t bytes = std::min<size_t>(size_t(count_ / 8), avail_);
        for (size_t i = 0; i < bytes; ++i) next_[i] = uint8_t(bits_ >> (8 * i));
        next_ += bytes;
        avail_ -= bytes;
        written_ += int64_t(bytes);
        bits_ = bytes == 8 ? 0 : bits_ >> (8 * bytes);
        count_ -= int(8 * bytes);
    }
}

namespace {

// Writes parts as one block, or splits them in halves where that is smaller.
void WriteParts(const uint8_t* Data, const std::vector<TRun>& Runs, const TPart* Parts, int Count, TDeflateBitWriter& Writer) {
    const TBlockCoder whole(Data, Runs, Parts, Count);
    if (Count > 1) {
        const int half = (Count + 1) / 2;
        const TBlockCoder first(Data, Runs, Parts, half), second(Data, Runs, Parts + half, Count - half);
        if (first.Bits() + second.Bits() < whole.Bits()) {
            WriteParts(Data, Runs, Parts, half, Writer);
            WriteParts(Data, Runs, Parts + half, Count - half, Writer);
            return;
        }
    }
    whole.Write(Writer);
}

}  // namespace

void WriteLiteralBlocks(const uint8_t* Data, size_t Size, TDeflateBitWriter& Writer,
                        const std::function<void(size_t)>& Reached) {
    std::vector<TPart> parts(kPartsPerGroup);
    std::vector<TRun> runs;
    size_t at = 0;
    while (at < Size) {
        runs.clear();
        int count = 0;
        for (; count < kPartsPerGroup && at < Size; ++count) {
            parts[size_t(count)] = TPart();
            CountPart(Data, at, Size, kPartSymbols, runs, parts[size_t(count)]);
            at = parts[size_t(count)].End;
        }
        if (Reached) Reached(at);
        WriteParts(Data, runs, parts.data(), count, Writer);
    }
}
