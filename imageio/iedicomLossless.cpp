#include "imageio/iedicomLossless.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int32_t kMaxComponents = 4;
// Lossless difference categories run from 0 to 16, so a table holds at most 17 symbols.
constexpr int32_t kMaxSymbols = 17;

struct THuffmanTable {
    bool Defined = false;
    std::array<uint8_t, kMaxSymbols> Symbols{};
    // Canonical codes: per length the smallest and largest code and the index of its first
    // symbol; MaxCode is -1 for lengths without codes.
    std::array<int32_t, 17> MinCode{};
    std::array<int32_t, 18> MaxCode{};
    std::array<int32_t, 17> ValuePointer{};
    // First level: the symbol and length of each code of up to 8 bits by the next 8 bits;
    // length 0 for a longer code.
    std::array<uint8_t, 256> LookSymbol{};
    std::array<uint8_t, 256> LookLength{};
    int32_t MaxLength = 0;
};

// Builds the canonical codes of a table from its 16 counts (code lengths 1 to 16) and symbols.
// False when the counts assign more codes of a length than exist.
bool BuildTable(THuffmanTable& table, const uint8_t* counts, const uint8_t* symbols, int32_t symbolCount) {
    std::copy(symbols, symbols + symbolCount, table.Symbols.begin());
    table.LookLength.fill(0);
    table.MaxCode.fill(-1);
    int32_t code = 0;
    int32_t index = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        const int32_t count = counts[length - 1];
        table.ValuePointer[size_t(length)] = index;
        table.MinCode[size_t(length)] = code;
        if (count > 0) {
            if (code + count > (1 << length)) return false;
            for (int32_t k = 0; k < count && length <= 8; ++k) {
                const int32_t first = (code + k) << (8 - length);
                for (int32_t fill = 0; fill < (1 << (8 - length)); ++fill) {
                    table.LookSymbol[size_t(first + fill)] = symbols[index + k];
                    table.LookLength[size_t(first + fill)] = uint8_t(length);
                }
            }
            code += count;
            index += count;
            table.MaxCode[size_t(length)] = code - 1;
            table.MaxLength = length;
        }
        code <<= 1;
    }
    table.Defined = true;
    return true;
}

// Reads the entropy-coded data bit by bit: a stuffed FF 00 is the byte FF, and any other marker
// ends the data until the reader is moved past a restart marker. Bits asked for beyond the end
// read as 0 and are recorded as an overrun.
class TBitReader {
public:
    TBitReader(const uint8_t* data, size_t size, size_t position) : data_(data), size_(size), position_(position) {}

    uint32_t Peek8() {
        Fill();
        return (buffer_ >> 24) & 0xFF;
    }

    void Skip(int32_t count) {
        Fill();
        buffer_ <<= count;
        bitCount_ -= count;
        if (bitCount_ < padBits_) {
            overrun_ = true;
            padBits_ = bitCount_;
        }
    }

    uint32_t Bits(int32_t count) {
        if (count == 0) return 0;
        Fill();
        const uint32_t value = buffer_ >> (32 - count);
        Skip(count);
        return value;
    }

    // Drops the buffered bits and moves past the next restart marker; false when the data end
    // or another marker comes first.
    bool Restart() {
        buffer_ = 0;
        bitCount_ = 0;
        padBits_ = 0;
        atMarker_ = false;
        for (size_t i = position_; i + 1 < size_; ++i) {
            if (data_[i] != 0xFF) continue;
            const uint8_t code = data_[i + 1];
            if (code >= 0xD0 && code <= 0xD7) {
                position_ = i + 2;
                return true;
            }
            if (code == 0x00 || code == 0xFF) continue;
            return false;
        }
        position_ = size_;
        return false;
    }

    bool Overrun() const { return overrun_; }

private:
    // Keeps at least 25 bits in the buffer.
    void Fill() {
        while (bitCount_ <= 24) {
            uint32_t byte = 0;
            bool real = false;
            if (!atMarker_ && position_ < size_) {
                if (data_[position_] != 0xFF) {
                    byte = data_[position_++];
                    real = true;
                } else if (position_ + 1 < size_ && data_[position_ + 1] == 0x00) {
                    byte = 0xFF;
                    position_ += 2;
                    real = true;
                } else {
                    atMarker_ = true;
                }
            }
            buffer_ |= byte << (24 - bitCount_);
            bitCount_ += 8;
            if (!real) padBits_ += 8;
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_;
    uint32_t buffer_ = 0;
    int32_t bitCount_ = 0;
    int32_t padBits_ = 0;   // the last padBits_ bits of the buffer are not from the data
    bool atMarker_ = false;
    bool overrun_ = false;
};

// The difference category (the Huffman symbol); -1 for a code the table does not hold.
int32_t DecodeSymbol(TBitReader& reader, const THuffmanTable& table) {
    const uint32_t look = reader.Peek8();
    if (table.LookLength[look] != 0) {
        reader.Skip(table.LookLength[look]);
        return table.LookSymbol[look];
    }
    int32_t code = int32_t(reader.Bits(8));
    for (int32_t length = 9; length <= table.MaxLength; ++length) {
        code = (code << 1) | int32_t(reader.Bits(1));
        if (code <= table.MaxCode[size_t(length)])
            return table.Symbols[size_t(table.ValuePointer[size_t(length)] + code - table.MinCode[size_t(length)])];
    }
    return -1;
}

// The signed difference of a category and its extra bits (T.81 F.12; category 16 is 32768).
int32_t DecodeDifference(TBitReader& reader, int32_t category) {
    if (category == 0) return 0;
    if (category == 16) return 32768;
    const int32_t value = int32_t(reader.Bits(category));
    return value >= (1 << (category - 1)) ? value : value - (1 << category) + 1;
}

struct TFrameInfo {
    bool Found = false;
    bool Lossless = false;
    int32_t Precision = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t ComponentCount = 0;
    std::array<uint8_t, kMaxComponents> ComponentIds{};
    bool UnitSampling = true;   // every component has sampling factors 1 x 1
};

struct TScanInfo {
    bool Found = false;
    int32_t ComponentCount = 0;
    std::array<int32_t, kMaxComponents> TableIds{};   // per frame component, in frame order
    int32_t Predictor = 0;
    int32_t PointTransform = 0;
    size_t DataStart = 0;
};

uint32_t BigEndian16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

bool IsFrameMarker(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Reads the markers up to the scan header. False for malformed tables or headers.
bool ParseHeaders(const std::vector<uint8_t>& data, TFrameInfo& frame, TScanInfo& scan,
                  std::array<THuffmanTable, 4>& tables, int32_t& firstTable, int32_t& restartInterval) {
    const size_t size = data.size();
    size_t pos = 2;   // past SOI
    while (pos + 2 <= size) {
        if (data[pos] != 0xFF) break;
        const uint8_t code = data[pos + 1];
        if (code == 0xFF) {   // a fill byte before a marker
            ++pos;
            continue;
        }
        pos += 2;
        if (code == 0x00 || code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;
        if (code == 0xD9) break;
        if (pos + 2 > size) break;
        const size_t length = BigEndian16(&data[pos]);
        if (length < 2 || pos + length > size) break;
        const uint8_t* body = &data[pos + 2];
        const size_t bodySize = length - 2;
        const size_t segmentEnd = pos + length;
        pos = segmentEnd;

        if (IsFrameMarker(code)) {
            // Precision, height, width, component count, then id, sampling factors and
            // quantisation table of each component.
            if (bodySize < 6) return false;
            frame.Found = true;
            frame.Lossless = code == 0xC3;
            frame.Precision = body[0];
            frame.Height = int32_t(BigEndian16(body + 1));
            frame.Width = int32_t(BigEndian16(body + 3));
            frame.ComponentCount = body[5];
            if (frame.ComponentCount < 1 || frame.ComponentCount > kMaxComponents)
                return !frame.Lossless;
            if (bodySize < 6 + 3 * size_t(frame.ComponentCount)) return false;
            frame.UnitSampling = true;
            for (int32_t c = 0; c < frame.ComponentCount; ++c) {
                frame.ComponentIds[size_t(c)] = body[6 + 3 * c];
                if (body[7 + 3 * c] != 0x11) frame.UnitSampling = false;
            }
        } else if (code == 0xC4) {
            // Tables: class and id, 16 counts, the symbols.
            size_t at = 0;
            while (bodySize - at > 17) {
                const uint8_t classAndId = body[at];
                const uint8_t* counts = body + at + 1;
                int32_t symbolCount = 0;
                for (int32_t i = 0; i < 16; ++i) symbolCount += counts[i];
                if (symbolCount > kMaxSymbols || at + 17 + size_t(symbolCount) > bodySize) return false;
                const uint8_t* symbols = body + at + 17;
                for (int32_t i = 0; i < symbolCount; ++i)
                    if (symbols[i] > 16) return false;
                const int32_t tableClass = classAndId >> 4;
                const int32_t tableId = classAndId & 15;
                if (tableId > 3) return false;
                if (tableClass == 0) {
                    if (!BuildTable(tables[size_t(tableId)], counts, symbols, symbolCount)) return false;
                    if (firstTable < 0) firstTable = tableId;
                }
                at += 17 + size_t(symbolCount);
            }
        } else if (code == 0xDA) {
            // Component count, per component its id and table selectors, predictor (Ss), Se,
            // successive approximation with the point transform in the low 4 bits.
            if (scan.Found) return false;
            if (bodySize < 1) return false;
            scan.ComponentCount = body[0];
            if (scan.ComponentCount < 1 || scan.ComponentCount > kMaxComponents) return false;
            if (bodySize < 1 + 2 * size_t(scan.ComponentCount) + 3) return false;
            scan.TableIds.fill(-1);
            for (int32_t c = 0; c < scan.ComponentCount; ++c) {
                const uint8_t id = body[1 + 2 * c];
                const int32_t tableId = body[2 + 2 * c] >> 4;
                if (tableId > 3) return false;
                for (int32_t f = 0; f < frame.ComponentCount && f < kMaxComponents; ++f)
                    if (frame.ComponentIds[size_t(f)] == id) scan.TableIds[size_t(f)] = tableId;
            }
            const uint8_t* tail = body + 1 + 2 * scan.ComponentCount;
            scan.Predictor = tail[0];
            scan.PointTransform = tail[2] & 15;
            scan.DataStart = segmentEnd;
            scan.Found = true;
            return true;
        } else if (code == 0xDD) {
            if (bodySize < 2) return false;
            restartInterval = int32_t(BigEndian16(body));
        }
    }
    return true;
}

}  // namespace

bool DecodeLosslessJPEG(TStream& stream, uint16_t* samples16, uint8_t* samples8, int64_t size,
                        int64_t sampleCapacity) {
    const int64_t available = stream.Size() - stream.Position();
    if (size > available) size = available;
    if (size < 32) return false;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    data.resize(size_t(std::max<int64_t>(stream.Read(data.data(), size), 0)));
    if (data.size() < 32) return false;

    TFrameInfo frame;
    TScanInfo scan;
    std::array<THuffmanTable, 4> tables;
    int32_t firstTable = -1;
    int32_t restartInterval = 0;
    if (!ParseHeaders(data, frame, scan, tables, firstTable, restartInterval)) return false;
    if (!frame.Found) return false;
    if (!frame.Lossless) return true;
    if (!scan.Found || firstTable < 0) return false;

    const int32_t precision = frame.Precision;
    const int32_t width = frame.Width;
    const int32_t height = frame.Height;
    const int32_t components = frame.ComponentCount;
    const int32_t pointTransform = scan.PointTransform;
    if (precision < 2 || precision > 16 || width < 1 || height < 1) return false;
    // One scan holding every component, each sampled once per pixel.
    if (scan.ComponentCount != components || !frame.UnitSampling) return false;
    if (scan.Predictor < 1 || scan.Predictor > 7 || pointTransform >= precision) return false;
    const bool wide = precision > 8;
    if ((wide && samples16 == nullptr) || (!wide && samples8 == nullptr)) return false;
    if (int64_t(width) * height * components > sampleCapacity) return false;

    // Each component decodes with the table its scan entry selects, or the first table when
    // that one was never defined.
    std::array<const THuffmanTable*, kMaxComponents> componentTables{};
    for (int32_t c = 0; c < components; ++c) {
        const int32_t id = scan.TableIds[size_t(c)];
        componentTables[size_t(c)] =
            id >= 0 && tables[size_t(id)].Defined ? &tables[size_t(id)] : &tables[size_t(firstTable)];
    }

    const int32_t mask = wide ? 0xFFFF : 0xFF;
    const int32_t initialPrediction = 1 << (precision - pointTransform - 1);
    const size_t rowSamples = size_t(width) * size_t(components);
    std::vector<int32_t> previousRow(rowSamples, 0);
    std::vector<int32_t> currentRow(rowSamples, 0);
    TBitReader reader(data.data(), data.size(), scan.DataStart);

    // Prediction restarts like the first row at the start of the scan and of every restart
    // interval: the interval's first pixel from the initial value, the rest of its row from the
    // left, the first pixel of later rows from above (T.81 H.1.2.1).
    int64_t intervalStart = 0;
    int32_t pixelsToRestart = restartInterval;
    int64_t written = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int64_t pixel = int64_t(y) * width + x;
            if (restartInterval > 0 && pixelsToRestart == 0) {
                if (!reader.Restart()) return false;
                pixelsToRestart = restartInterval;
                intervalStart = pixel;
            }
            const bool intervalFirstRow = y == intervalStart / width;
            for (int32_t c = 0; c < components; ++c) {
                const size_t at = size_t(x) * size_t(components) + size_t(c);
                int32_t prediction;
                if (pixel == intervalStart) {
                    prediction = initialPrediction;
                } else if (intervalFirstRow) {
                    prediction = currentRow[at - size_t(components)];
                } else if (x == 0) {
                    prediction = previousRow[at];
                } else {
                    const int32_t left = currentRow[at - size_t(components)];
                    const int32_t above = previousRow[at];
                    const int32_t upperLeft = previousRow[at - size_t(components)];
                    switch (scan.Predictor) {
                        case 1: prediction = left; break;
                        case 2: prediction = above; break;
                        case 3: prediction = upperLeft; break;
                        case 4: prediction = left + above - upperLeft; break;
                        case 5: prediction = left + ((above - upperLeft) >> 1); break;
                        case 6: prediction = above + ((left - upperLeft) >> 1); break;
                        default: prediction = (left + above) >> 1; break;
                    }
                }
                const int32_t category = DecodeSymbol(reader, *componentTables[size_t(c)]);
                if (category < 0) return false;
                const int32_t value = (prediction + DecodeDifference(reader, category)) & mask;
                currentRow[at] = value;
                const int32_t sample = (value << pointTransform) & mask;
                if (wide) {
                    samples16[written++] = uint16_t(sample);
                } else {
                    samples8[written++] = uint8_t(sample);
                }
            }
            if (restartInterval > 0) --pixelsToRestart;
        }
        std::swap(previousRow, currentRow);
    }
    return !reader.Overrun();
}
