// SWF ADPCM written for the tests from the format's definition, independently of the library: an
// encoder that produces the reference bit stream and a decoder that turns a stream back into
// samples. Bits are collected most significant first, as the format packs them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace adpcmref {

inline const int kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index changes by code magnitude, for 2, 3, 4 and 5 bits.
inline int IndexChange(int bits, int magnitude) {
    static const int t2[] = {-1, 2};
    static const int t3[] = {-1, -1, 2, 4};
    static const int t4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
    static const int t5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
    switch (bits) {
        case 2: return t2[magnitude];
        case 3: return t3[magnitude];
        case 4: return t4[magnitude];
        default: return t5[magnitude];
    }
}

class BitWriter {
public:
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
    }
    size_t BitCount() const { return bits_.size(); }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> bits_;
};

class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& data) : data_(data) {}
    bool Has(int count) const { return pos_ + size_t(count) <= data_.size() * 8; }
    uint32_t Get(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++pos_) value = value << 1 | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
        return value;
    }

private:
    const std::vector<uint8_t>& data_;
    size_t pos_ = 0;
};

struct Channel {
    int predictor = 0;
    int index = 0;
};

// The format's quantiser: the sign bit, then magnitude bits from the highest, each worth half the
// step of the bit above it; the predictor moves by what the code stands for.
inline void Quantise(Channel& ch, int sample, int bits, BitWriter& out) {
    int diff = sample - ch.predictor;
    const int signBit = 1 << (bits - 1);
    int code = 0;
    if (diff < 0) {
        code = signBit;
        diff = -diff;
    }
    int step = kSteps[ch.index];
    int change = step >> (bits - 1);
    for (int mask = signBit >> 1; mask != 0; mask >>= 1, step >>= 1) {
        if (diff >= step) {
            code |= mask;
            diff -= step;
            change += step;
        }
    }
    ch.predictor = std::clamp((code & signBit) ? ch.predictor - change : ch.predictor + change, -32768, 32767);
    ch.index = std::clamp(ch.index + IndexChange(bits, code & (signBit - 1)), 0, 88);
    out.Put(uint32_t(code), bits);
}

// Encodes interleaved samples (channels 1 or 2) as one ADPCM stream: code size, then packets of
// 4096 sample frames, each opened by the first sample and the step index that covers the change to
// the second; the last byte padded with zero bits.
inline std::vector<uint8_t> Encode(const std::vector<int>& samples, int channels, int bits) {
    BitWriter out;
    out.Put(uint32_t(bits - 2), 2);
    const size_t frames = samples.size() / size_t(channels);
    for (size_t start = 0; start < frames; start += 4096) {
        const size_t end = std::min(frames, start + 4096);
        Channel ch[2];
        for (int c = 0; c < channels; ++c) {
            const int first = samples[start * channels + c];
            const int change = end > start + 1 ? std::abs(samples[(start + 1) * channels + c] - first) : 0;
            int index = 0;
            while (index < 63 && kSteps[index] < change) ++index;
            ch[c].predictor = first;
            ch[c].index = index;
            out.Put(uint16_t(int16_t(first)), 16);
            out.Put(uint32_t(index), 6);
        }
        for (size_t f = start + 1; f < end; ++f)
            for (int c = 0; c < channels; ++c) Quantise(ch[c], samples[f * channels + c], bits, out);
    }
    return out.Bytes();
}

// Decodes Frames sample frames of a stream written by Encode or by the library.
inline std::vector<int> Decode(const std::vector<uint8_t>& data, int channels, size_t frames) {
    BitReader in(data);
    const int bits = int(in.Get(2)) + 2;
    std::vector<int> samples;
    Channel ch[2];
    for (size_t f = 0; f < frames; ++f) {
        if (f % 4096 == 0) {
            for (int c = 0; c < channels; ++c) {
                ch[c].predictor = int16_t(uint16_t(in.Get(16)));
                ch[c].index = int(in.Get(6));
                samples.push_back(ch[c].predictor);
            }
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const int code = int(in.Get(bits));
            const int signBit = 1 << (bits - 1);
            int step = kSteps[ch[c].index];
            int change = step >> (bits - 1);
            for (int mask = signBit >> 1; mask != 0; mask >>= 1, step >>= 1)
                if (code & mask) change += step;
            ch[c].predictor = std::clamp((code & signBit) ? ch[c].predictor - change : ch[c].predictor + change,
                                         -32768, 32767);
            ch[c].index = std::clamp(ch[c].index + IndexChange(bits, code & (signBit - 1)), 0, 88);
            samples.push_back(ch[c].predictor);
        }
    }
    return samples;
}

}  // namespace adpcmref
