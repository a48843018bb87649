// CCITT fax row decoders and encoders.
#include "imageio/tifccitt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "imagecore/ieviewservices.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Code tables

// One code: bit length, value right-aligned, run length (-1: fill code without effect, -3: EOL).
struct TCCITTCode {
    int32_t Length;
    uint32_t Value;
    int32_t Run;
};

constexpr int32_t kRunEOL = -3;
constexpr int32_t kRunFill = -1;
constexpr int kFirstMakeUp = 64;    // run tables: 0-63 terminating, 64-103 make-up codes
constexpr int kEOLEntry = 104;      // EOL; 105-107 zeros and a 1 (fill); 108-127 EOL after fill
constexpr int kEntriesPerColour = 128;

// Codes of T.4 as bit texts, most significant bit first.
constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

// Runs 64, 128, ... 1728.
constexpr const char* kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};

constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

constexpr const char* kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

// Runs 1792, 1856, ... 2560, the same for both colours.
constexpr const char* kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

// Modes of the two-dimensional decoder, tried in this order.
enum TMode {
    mdTwelveZeros, mdPass, mdHorizontal, mdVL3, mdVL2, mdVL1, mdV0, mdVR1, mdVR2, mdVR3,
    mdUncompressed2D, mdUncompressed1D, mdEOL, mdCount
};
constexpr const char* kModeCodes[mdCount] = {
    "000000000000", "0001", "001", "0000010", "000010", "010", "1", "011", "000011", "0000011",
    "0000001111", "000000001111", "000000000001"};

constexpr TCCITTCode CodeFromText(const char* bits, int32_t run) {
    TCCITTCode code{0, 0, run};
    for (; bits[code.Length] != 0; ++code.Length) code.Value = code.Value << 1 | uint32_t(bits[code.Length] - '0');
    return code;
}

using TRunTable = std::array<TCCITTCode, kEntriesPerColour>;

TRunTable BuildRunTable(const char* const* terminating, const char* const* makeUp) {
    TRunTable table{};
    for (int i = 0; i < 64; ++i) table[size_t(i)] = CodeFromText(terminating[i], i);
    for (int i = 0; i < 27; ++i) table[size_t(64 + i)] = CodeFromText(makeUp[i], (i + 1) * 64);
    for (int i = 0; i < 13; ++i) table[size_t(91 + i)] = CodeFromText(kExtendedMakeUp[i], (28 + i) * 64);
    table[kEOLEntry] = TCCITTCode{12, 1, kRunEOL};
    for (int zeros = 8; zeros <= 10; ++zeros) table[size_t(105 + zeros - 8)] = TCCITTCode{zeros + 1, 1, kRunFill};
    for (int fill = 1; fill <= 20; ++fill) table[size_t(107 + fill)] = TCCITTCode{12 + fill, 1, kRunEOL};
    return table;
}

// A binary decode tree over one colour's run table: a 0 bit goes left, a 1 bit right.
class TDecodeTree {
public:
    explicit TDecodeTree(const TRunTable& table) {
        nodes_.push_back(TNode{});
        for (int entry = 0; entry < kEntriesPerColour; ++entry) {
            const TCCITTCode& code = table[size_t(entry)];
            int32_t node = 0;
            for (int bit = code.Length - 1; bit >= 0; --bit) {
                const int side = int(code.Value >> bit & 1);
                if (nodes_[size_t(node)].Child[side] < 0) {
                    nodes_[size_t(node)].Child[side] = int32_t(nodes_.size());
                    nodes_.push_back(TNode{});
                }
                node = nodes_[size_t(node)].Child[side];
            }
            nodes_[size_t(node)].Value = int16_t(entry);
        }
    }
    // The entry whose code begins the 32-bit window, or -1 when 32 bits lead to no leaf.
    int Find(uint32_t window) const {
        int32_t node = 0;
        for (int bit = 31; bit >= 0; --bit) {
            node = nodes_[size_t(node)].Child[window >> bit & 1];
            if (node < 0) return -1;
            if (nodes_[size_t(node)].Value != kInner) return nodes_[size_t(node)].Value;
        }
        return -1;
    }

private:
    static constexpr int16_t kInner = 128;
    struct TNode {
        int16_t Value = kInner;
        int32_t Child[2] = {-1, -1};
    };
    std::vector<TNode> nodes_;
};

// The run tables and decode trees of both colours, built on first use and read-only afterwards.
struct TCCITTTables {
    TRunTable White = BuildRunTable(kWhiteTerminating, kWhiteMakeUp);
    TRunTable Black = BuildRunTable(kBlackTerminating, kBlackMakeUp);
    TDecodeTree WhiteTree{White};
    TDecodeTree BlackTree{Black};
    std::array<TCCITTCode, mdCount> Modes{};
    std::array<uint8_t, 256> Reversed{};

    TCCITTTables() {
        for (int i = 0; i < mdCount; ++i) Modes[size_t(i)] = CodeFromText(kModeCodes[i], 0);
        for (int i = 0; i < 256; ++i) {
            uint8_t r = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (i & (1 << bit)) r = uint8_t(r | (0x80 >> bit));
            Reversed[size_t(i)] = r;
        }
    }
    const TRunTable& Runs(bool white) const { return white ? White : Black; }
    const TDecodeTree& Tree(bool white) const { return white ? WhiteTree : BlackTree; }
};

const TCCITTTables& Tables() {
    static const TCCITTTables tables;
    return tables;
}

// ---------------------------------------------------------------------------------------------
// Row bits

bool PixelSet(const uint8_t* line, int64_t x) { return (line[x >> 3] & (0x80 >> (x & 7))) != 0; }

// The first pixel at or after from (below width) whose bit equals set; width when there is none.
// Whole bytes that cannot hold it are skipped at once.
int64_t FindBit(const uint8_t* line, int64_t from, int64_t width, bool set) {
    const uint8_t skip = set ? 0x00 : 0xFF;
    int64_t x = std::max<int64_t>(from, 0);
    while (x < width) {
        if ((x & 7) == 0 && line[x >> 3] == skip) {
            x += 8;
            continue;
        }
        if (PixelSet(line, x) == set) return x;
        ++x;
    }
    return width;
}

// Clears pixels from .. to - 1, clipped to 0 .. width - 1.
void ClearPixels(uint8_t* row, int64_t from, int64_t to, int64_t width) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, width);
    while (from < to && (from & 7) != 0) {
        row[from >> 3] = uint8_t(row[from >> 3] & ~(0x80 >> (from & 7)));
        ++from;
    }
    if (to - from >= 8) {
        std::memset(row + (from >> 3), 0, size_t((to - from) >> 3));
        from += (to - from) & ~int64_t(7);
    }
    for (; from < to; ++from) row[from >> 3] = uint8_t(row[from >> 3] & ~(0x80 >> (from & 7)));
}

// b1 and b2 of the two-dimensional coding: b1 is the first changing element of the reference
// line right of a0 whose colour is opposite to colour (a0 = -1 stands before the line, after an
// imaginary white pixel); b2 the next changing element after b1. whiteIsSet gives the line's
// convention. Both are width when missing.
void FindB1B2(const uint8_t* reference, int64_t a0, bool white, int64_t width, bool whiteIsSet,
              int64_t& b1, int64_t& b2) {
    const bool colourBit = white == whiteIsSet;   // the bit value of a0's colour on the line
    const int64_t start = a0 + 1;
    int64_t from = start;
    const bool previousBit = start <= 0 ? whiteIsSet : PixelSet(reference, start - 1);
    // A run of the opposite colour that is already under way has no changing element of that
    // colour: pass over it first.
    if (previousBit != colourBit) from = FindBit(reference, start, width, colourBit);
    b1 = FindBit(reference, from, width, !colourBit);
    b2 = b1 < width ? FindBit(reference, b1, width, colourBit) : width;
}

// ---------------------------------------------------------------------------------------------
// Decoding

class TBitReader {
public:
    TBitReader(const uint8_t* data, int64_t dataSize, int32_t fillOrder, int64_t bitPos)
        : data_(data), size_(data ? std::max<int64_t>(dataSize, 0) : 0), lsbFirst_(fillOrder != 1),
          pos_(std::max<int64_t>(bitPos, 0)) {}

    bool AtEnd() const { return (pos_ >> 3) >= size_; }
    int64_t Position() const { return pos_; }
    void SetPosition(int64_t pos) { pos_ = pos; }
    void Skip(int64_t bits) { pos_ += bits; }
    // The 32 bits from the current position, the first in the top bit; bits past the data are 0.
    uint32_t Window() const {
        uint64_t bits = 0;
        const int64_t first = pos_ >> 3;
        for (int i = 0; i < 5; ++i) bits = bits << 8 | ByteAt(first + i);
        return uint32_t(bits >> (8 - (pos_ & 7)));
    }
    int Bit() const { return int(Window() >> 31); }

private:
    uint8_t ByteAt(int64_t index) const {
        if (index < 0 || index >= size_) return 0;
        return lsbFirst_ ? Tables().Reversed[data_[index]] : data_[index];
    }
    const uint8_t* data_;
    int64_t size_;
    bool lsbFirst_;
    int64_t pos_;
};

// The entry of the run table of that colour that begins at the reader's position: -1 when no
// code fits; the EOL entry once the data are used up.
int DecodeRunEntry(const TBitReader& in, bool white) {
    if (in.AtEnd()) return kEntriesPerColour - 1;
    return Tables().Tree(white).Find(in.Window());
}

// A whole run (make-up codes and one terminating code) of one colour, consumed; -1 when the data
// hold something else there (that code is left unread).
int64_t ReadRun(TBitReader& in, bool white) {
    const TRunTable& runs = Tables().Runs(white);
    int64_t total = 0;
    for (;;) {
        const int entry = DecodeRunEntry(in, white);
        if (entry < 0 || runs[size_t(entry)].Run < 0) return -1;
        in.Skip(runs[size_t(entry)].Length);
        total += runs[size_t(entry)].Run;
        if (entry < kFirstMakeUp) return total;
    }
}

// A row ends early at an EOL or at the end of the data: the rest of the row stays white, as does
// a black run that would cross the row's end (a row longer than the page is cut at its last
// whole run). Make-up codes add up until the terminating code completes the run.
void Decode1D(uint8_t* row, TBitReader& in, int32_t width) {
    std::memset(row, 0xFF, size_t((int64_t(width) + 7) / 8));
    bool white = true;
    bool anyRun = false;
    int64_t position = 0;   // where the run under way starts
    int64_t run = 0;        // its make-up codes so far
    while (position < width || run > 0) {
        if (in.AtEnd()) return;
        const int entry = DecodeRunEntry(in, white);
        if (entry < 0) {
            in.Skip(1);
            continue;
        }
        const TCCITTCode& code = Tables().Runs(white)[size_t(entry)];
        if (code.Run == kRunEOL) {
            if (!anyRun) {
                in.Skip(code.Length);
                continue;
            }
            return;   // the EOL stays for the next row
        }
        in.Skip(code.Length);
        if (code.Run == kRunFill) continue;
        anyRun = true;
        run += code.Run;
        if (entry >= kFirstMakeUp) continue;
        if (!white && position + run <= width) ClearPixels(row, position, position + run, width);
        position += run;
        run = 0;
        white = !white;
    }
}

// The mode code at the reader's position and its length in bits.
TMode ReadMode(const TBitReader& in, bool eolMode, int64_t& length) {
    const uint32_t window = in.Window();
    const auto& modes = Tables().Modes;
    for (int mode = 0; mode < mdCount; ++mode) {
        const TCCITTCode& code = modes[size_t(mode)];
        if ((window >> (32 - code.Length)) != code.Value) continue;
        length = code.Length;
        if (mode == mdTwelveZeros && eolMode) {
            // Fill zeros and the EOL: every zero up to the first 1 bit.
            TBitReader scan = in;
            scan.Skip(12);
            while (!scan.AtEnd() && scan.Bit() == 0) scan.Skip(1);
            if (scan.AtEnd()) {
                // Zeros up to the end of the data: skipped, which ends the row.
                length = scan.Position() - in.Position();
                return mdTwelveZeros;
            }
            length = scan.Position() + 1 - in.Position();
            return mdEOL;
        }
        return TMode(mode);
    }
    length = 12;
    return mdTwelveZeros;
}

// Uncompressed mode inside a two-dimensional row: each code is the count of bits up to the first
// 1. Counts 1 to 5 are count - 1 white pixels and a black one, 6 five white pixels, 7 to 11 leave
// the mode after count - 7 white pixels, the next bit giving the colour that follows.
void DecodeUncompressed(uint8_t* row, TBitReader& in, int32_t width, int64_t& a0, bool& white) {
    while (!in.AtEnd() && a0 < width) {
        const uint32_t window = in.Window();
        int count = 0;
        while (count < 11 && (window >> (31 - count) & 1) == 0) ++count;
        if (count == 11) return;   // no code of this mode: leave it unread
        ++count;
        in.Skip(count);
        const int64_t start = std::max<int64_t>(a0, 0);
        if (count <= 5) {
            ClearPixels(row, start + count - 1, start + count, width);
            a0 = start + count;
        } else if (count == 6) {
            a0 = start + 5;
        } else {
            a0 = std::min<int64_t>(start + count - 7, width);
            if (!in.AtEnd()) {
                white = in.Bit() == 0;
                in.Skip(1);
            }
            return;
        }
        a0 = std::min<int64_t>(a0, width);
    }
}

void Decode2D(uint8_t* row, TBitReader& in, bool eolMode, const uint8_t* reference, int32_t width) {
    std::memset(row, 0xFF, size_t((int64_t(width) + 7) / 8));
    int64_t a0 = -1;
    bool white = true;
    bool firstCode = true;
    while (a0 < width) {
        if (in.AtEnd()) {
            if (!white && a0 >= 0) ClearPixels(row, a0, width, width);
            return;
        }
        int64_t length = 0;
        const TMode mode = ReadMode(in, eolMode, length);
        in.Skip(length);
        const int64_t start = std::max<int64_t>(a0, 0);
        int64_t b1 = 0, b2 = 0;
        switch (mode) {
        case mdTwelveZeros: break;
        case mdEOL:
            if (firstCode) {
                if (in.AtEnd()) break;
                const int tag = in.Bit();
                in.Skip(1);
                if (tag == 1) {
                    Decode1D(row, in, width);
                    return;
                }
                continue;   // still the row's first code to come
            }
            if (!white && a0 >= 0) ClearPixels(row, a0, width, width);
            in.Skip(-length);   // the next row starts with this EOL
            return;
        case mdPass:
            FindB1B2(reference, a0, white, width, true, b1, b2);
            if (!white) ClearPixels(row, start, b2, width);
            a0 = b2;
            break;
        case mdHorizontal: {
            const int64_t first = ReadRun(in, white);
            if (first < 0) break;
            const int64_t second = ReadRun(in, !white);
            if (second < 0) break;
            // A black run that would cross the row's end is not drawn.
            const int64_t middle = start + first;
            const int64_t end = middle + second;
            const int64_t blackFrom = white ? middle : start, blackTo = white ? end : middle;
            if (blackTo <= width) ClearPixels(row, blackFrom, blackTo, width);
            a0 = std::min<int64_t>(end, width);
            break;
        }
        case mdVL3: case mdVL2: case mdVL1: case mdV0: case mdVR1: case mdVR2: case mdVR3: {
            FindB1B2(reference, a0, white, width, true, b1, b2);
            const int64_t a1 = b1 + (mode - mdV0);
            if (a1 < start) {
                // A changing element before a0 exists only in bad data: the row ends there.
                a0 = width;
                break;
            }
            // a1 = a0 is a run of no pixels, which some writers put where a run is due; a black
            // run that would cross the row's end is not drawn.
            if (!white && a1 <= width) ClearPixels(row, start, a1, width);
            a0 = std::min<int64_t>(a1, width);
            white = !white;
            break;
        }
        case mdUncompressed2D:
        case mdUncompressed1D: DecodeUncompressed(row, in, width, a0, white); break;
        case mdCount: break;
        }
        firstCode = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Encoding

// Appends codes to the bytes of one row, continuing the caller's partial byte.
class TBitWriter {
public:
    TBitWriter(int32_t fillOrder, int32_t pendingBits, uint8_t pendingByte)
        : lsbFirst_(fillOrder == 2), bits_(std::clamp(pendingBits, 0, 7)), current_(bits_ ? pendingByte : 0) {}

    void Put(uint32_t value, int32_t length) {
        for (int bit = length - 1; bit >= 0; --bit) {
            if (value >> bit & 1) current_ = uint8_t(current_ | (lsbFirst_ ? 1 << bits_ : 0x80 >> bits_));
            if (++bits_ == 8) {
                bytes_.push_back(current_);
                current_ = 0;
                bits_ = 0;
            }
        }
    }
    void Put(const TCCITTCode& code) { Put(code.Value, code.Length); }
    void PutEOL() { Put(1, 12); }
    // Completes the partial byte with zero bits.
    void Pad() {
        if (bits_ == 0) return;
        bytes_.push_back(current_);
        current_ = 0;
        bits_ = 0;
    }
    // Writes the whole bytes and hands the partial byte back to the caller.
    void Flush(TStream& stream, bool& failed, int32_t& pendingBits, uint8_t& pendingByte) {
        IEStreamWriteChecked(stream, failed, bytes_.data(), int64_t(bytes_.size()));
        bytes_.clear();
        pendingBits = bits_;
        pendingByte = current_;
    }

private:
    std::vector<uint8_t> bytes_;
    bool lsbFirst_;
    int32_t bits_;
    uint8_t current_;
};

// A run of one colour: make-up codes while it is 64 or more (2,560 at most each), then the
// terminating code of the rest.
void EncodeRun(TBitWriter& out, int64_t run, bool white) {
    const TRunTable& runs = Tables().Runs(white);
    while (run >= 64) {
        const int64_t makeUp = std::min<int64_t>(run, 2560) / 64 * 64;
        out.Put(runs[size_t(kFirstMakeUp - 1 + makeUp / 64)]);
        run -= makeUp;
    }
    out.Put(runs[size_t(run)]);
}

// Runs alternate from white; a row that starts black begins with a white run of 0.
void Encode1D(TBitWriter& out, const uint8_t* row, int32_t width) {
    int64_t position = 0;
    bool white = true;
    while (position < width) {
        const int64_t next = FindBit(row, position, width, white);   // set = black
        EncodeRun(out, next - position, white);
        position = next;
        white = !white;
    }
}

void Encode2D(TBitWriter& out, const uint8_t* row, const uint8_t* reference, int32_t width) {
    const auto& modes = Tables().Modes;
    int64_t a0 = -1;
    bool white = true;
    while (a0 < width) {
        const int64_t a1 = FindBit(row, a0 + 1, width, white);   // first pixel of the other colour
        int64_t b1 = 0, b2 = 0;
        FindB1B2(reference, a0, white, width, false, b1, b2);
        const int64_t start = std::max<int64_t>(a0, 0);
        if (b2 < a1) {
            out.Put(modes[mdPass]);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            out.Put(modes[size_t(mdV0 + (a1 - b1))]);
            a0 = a1;
            white = !white;
        } else {
            const int64_t a2 = a1 < width ? FindBit(row, a1 + 1, width, !white) : width;
            out.Put(modes[mdHorizontal]);
            EncodeRun(out, a1 - start, white);
            EncodeRun(out, a2 - a1, !white);
            a0 = a2;
        }
    }
}

size_t RowBytes(int32_t width) { return size_t((int64_t(std::max(width, 0)) + 7) / 8); }

// The reference line of the two-dimensional writers: ceil(width / 32) x 4 bytes, the row's bits.
void SetReferenceLine(std::vector<uint8_t>& referenceLine, const uint8_t* row, int32_t width) {
    referenceLine.assign(size_t((int64_t(std::max(width, 0)) + 31) / 32 * 4), 0);
    if (row) std::memcpy(referenceLine.data(), row, RowBytes(width));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decoders

int64_t CCITTDecodeRow1D(uint8_t* row, const uint8_t* data, int64_t dataSize, int32_t fillOrder,
                         int64_t bitPos, int32_t width) {
    TBitReader in(data, dataSize, fillOrder, bitPos);
    if (width < 1) return in.Position();
    Decode1D(row, in, width);
    return in.Position();
}

int64_t CCITTDecodeRowMH(uint8_t* row, const uint8_t* data, int64_t dataSize, int32_t fillOrder,
                         int32_t width) {
    const int64_t bits = CCITTDecodeRow1D(row, data, dataSize, fillOrder, 0, width);
    return std::min((bits + 7) / 8, std::max<int64_t>(dataSize, 0));
}

int64_t CCITTDecodeRow2D(uint8_t* row, const uint8_t* data, int64_t dataSize, bool eolMode,
                         int32_t fillOrder, int64_t bitPos, uint8_t* referenceLine, int32_t width) {
    TBitReader in(data, dataSize, fillOrder, bitPos);
    if (width < 1) return in.Position();
    Decode2D(row, in, eolMode, referenceLine, width);
    std::memcpy(referenceLine, row, RowBytes(width));
    return in.Position();
}

int64_t CCITTNextEOL(const uint8_t* data, int64_t dataSize, int32_t fillOrder, int64_t bitPos) {
    TBitReader in(data, dataSize, fillOrder, bitPos);
    int64_t zeros = 0;
    while (!in.AtEnd()) {
        const uint32_t window = in.Window();
        if (window == 0) {
            // A whole zero window: 32 more zeros.
            zeros += 32;
            in.Skip(32);
            continue;
        }
        if ((window >> 31) != 0) {
            if (zeros >= 11) return in.Position() - zeros;
            zeros = 0;
        } else {
            ++zeros;
        }
        in.Skip(1);
    }
    return std::max<int64_t>(dataSize, 0) * 8;
}

// ---------------------------------------------------------------------------------------------
// Row writers

void CCITTEncodeRowMH(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed) {
    TBitWriter out(fillOrder, 0, 0);
    if (row) Encode1D(out, row, width);
    out.Pad();
    int32_t pendingBits = 0;
    uint8_t pendingByte = 0;
    out.Flush(stream, failed, pendingBits, pendingByte);
}

void CCITTEncodeRowG3(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed,
                      int32_t& pendingBits, uint8_t& pendingByte) {
    TBitWriter out(fillOrder, pendingBits, pendingByte);
    if (!row) {
        out.Pad();
    } else {
        out.PutEOL();
        Encode1D(out, row, width);
    }
    out.Flush(stream, failed, pendingBits, pendingByte);
}

void CCITTEncodeRowG32D(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed,
                        std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte) {
    TBitWriter out(fillOrder, pendingBits, pendingByte);
    if (!row) {
        out.PutEOL();
        out.Pad();
        referenceLine.clear();
    } else if (referenceLine.empty()) {
        out.PutEOL();
        out.Put(1, 1);
        Encode1D(out, row, width);
        SetReferenceLine(referenceLine, row, width);
    } else {
        out.PutEOL();
        out.Put(0, 1);
        Encode2D(out, row, referenceLine.data(), width);
        SetReferenceLine(referenceLine, row, width);
    }
    out.Flush(stream, failed, pendingBits, pendingByte);
}

void CCITTEncodeRowG4(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed,
                      std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte) {
    TBitWriter out(fillOrder, pendingBits, pendingByte);
    if (!row) {
        out.PutEOL();
        out.PutEOL();
        out.Pad();
        referenceLine.clear();
    } else {
        if (referenceLine.empty()) SetReferenceLine(referenceLine, nullptr, width);
        Encode2D(out, row, referenceLine.data(), width);
        SetReferenceLine(referenceLine, row, width);
    }
    out.Flush(stream, failed, pendingBits, pendingByte);
}
