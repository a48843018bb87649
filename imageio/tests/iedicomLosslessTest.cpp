// Lossless JPEG (SOF3) frames: a hand-assembled stream with known samples, round trips through a
// small encoder for every predictor, precision, point transform and restart interval, and
// malformed streams that must fail without reading or writing outside their buffers.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "imageio/iedicomLossless.h"

namespace {

bool Decode(const std::vector<uint8_t>& bytes, std::vector<uint16_t>* samples16, std::vector<uint8_t>* samples8) {
    TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
    // The 16-bit buffer takes precedence when both are given. The capacity is counted in samples,
    // not bytes.
    const int64_t capacity = samples16 ? int64_t(samples16->size()) : samples8 ? int64_t(samples8->size()) : 0;
    // The stream's full length is given as the size of the JPEG data.
    return DecodeLosslessJPEG(stream, samples16 ? samples16->data() : nullptr, samples8 ? samples8->data() : nullptr,
                              int64_t(bytes.size()), capacity);
}

// 3 x 2 samples, 8 bits, predictor 1: 128 130 129 / 127 127 131. Differences 0 +2 -1 / -1 0 +4
// in categories 0 2 1 / 1 0 3; the table gives categories 0, 1, 2 the codes 00, 01, 10 and
// category 3 the code 110. Bits: 00 10.10 01.0 01.0 00 110.100, padded with ones.
const std::vector<uint8_t> kHandStream = {
    0xFF, 0xD8,
    0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x03, 0x01, 0x01, 0x11, 0x00,
    0xFF, 0xC4, 0x00, 0x17, 0x00, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x02, 0x03,
    0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00,
    0x29, 0x23, 0x4F,
    0xFF, 0xD9,
};

TEST(LosslessJPEG, HandAssembledStreamGivesItsSamples) {
    std::vector<uint8_t> samples(6, 0xEE);
    ASSERT_TRUE(Decode(kHandStream, nullptr, &samples));
    EXPECT_EQ(samples, (std::vector<uint8_t>{128, 130, 129, 127, 127, 131}));

    // Reads from the stream's position, and only the given size.
    std::vector<uint8_t> shifted = {1, 2, 3};
    // Three leading bytes and 100 trailing 0xFF bytes surround the stream. Decoding must start at
    // position 3 and must not run into the trailing bytes.
    shifted.insert(shifted.end(), kHandStream.begin(), kHandStream.end());
    shifted.insert(shifted.end(), 100, 0xFF);
    TReadOnlyMemoryStream stream(shifted.data(), int64_t(shifted.size()));
    stream.SetPosition(3);
    std::vector<uint8_t> again(6, 0);
    ASSERT_TRUE(DecodeLosslessJPEG(stream, nullptr, again.data(), int64_t(kHandStream.size()), 6));
    EXPECT_EQ(again, samples);

    // Fill bytes may precede a marker.
    std::vector<uint8_t> filled = kHandStream;
    // Offset 40 is the SOS marker, just after the 23-byte DHT segment, so two 0xFF fill bytes now
    // precede it.
    filled.insert(filled.begin() + 40, {0xFF, 0xFF});
    std::vector<uint8_t> third(6, 0);
    ASSERT_TRUE(Decode(filled, nullptr, &third));
    EXPECT_EQ(third, samples);
}

// ---------------------------------------------------------------------------------------------
// A small lossless encoder: one Huffman table of 17 categories (codes of 2 to 12 bits, so the
// long-code path is used), optional restart markers, optional second table.

struct TTable {
    std::array<uint8_t, 16> counts{};
    std::vector<uint8_t> symbols;
    std::array<uint32_t, 17> code{};
    std::array<int, 17> length{};
};

TTable MakeTable(bool reversed) {
    TTable table;
    // No 1-bit codes, two codes each of 2 to 7 bits and one each of 8 to 12 bits: 17 codes in all,
    // one for each category 0 to 16.
    table.counts = {0, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    // The reversed table gives category 16 the shortest code, so a scan using both tables gets
    // different bits per component.
    for (int s = 0; s <= 16; ++s) table.symbols.push_back(uint8_t(reversed ? 16 - s : s));
    uint32_t code = 0;
    size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table.counts[size_t(len - 1)]; ++i, ++k) {
            // Canonical Huffman codes: consecutive within a length, then doubled for the next
            // length. That gives 00 and 01 for length 2 and 100 and 101 for length 3, up to the
            // single 12-bit code.
            table.code[table.symbols[k]] = code++;
            table.length[table.symbols[k]] = len;
        }
        code <<= 1;
    }
    return table;
}

class TBitWriter {
public:
    explicit TBitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t bits, int count) {
        // Bits are written most significant first, as JPEG entropy data requires.
        for (int i = count - 1; i >= 0; --i) {
            byte_ = (byte_ << 1) | ((bits >> i) & 1);
            if (++filled_ == 8) Emit();
        }
    }
    void Flush() {
        while (filled_ != 0) Put(1, 1);
    }

private:
    void Emit() {
        out_.push_back(uint8_t(byte_));
        // Byte stuffing: a 0x00 after each entropy-coded 0xFF keeps the decoder from taking it for
        // a marker.
        if (byte_ == 0xFF) out_.push_back(0);
        byte_ = 0;
        filled_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint32_t byte_ = 0;
    int filled_ = 0;
};

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

struct TImage {
    int width = 0, height = 0, components = 1, precision = 8;
    std::vector<uint16_t> samples;   // row order, components side by side
};

struct TOptions {
    int predictor = 1;
    int pointTransform = 0;
    int restartInterval = 0;
    bool twoTables = false;   // component 0 uses table 0, the others table 1
};

std::vector<uint8_t> Encode(const TImage& image, const TOptions& options) {
    const TTable tables[2] = {MakeTable(false), MakeTable(true)};
    std::vector<uint8_t> out = {0xFF, 0xD8};
    out.insert(out.end(), {0xFF, 0xC3});
    // SOF3 segment: the length is 8 plus 3 bytes per component. Each component gets id c + 1,
    // sampling factors 1x1 and table 0.
    Put16(out, 8 + 3 * image.components);
    out.push_back(uint8_t(image.precision));
    Put16(out, image.height);
    Put16(out, image.width);
    out.push_back(uint8_t(image.components));
    for (int c = 0; c < image.components; ++c) out.insert(out.end(), {uint8_t(c + 1), 0x11, 0});
    for (int t = 0; t < (options.twoTables ? 2 : 1); ++t) {
        out.insert(out.end(), {0xFF, 0xC4});
        // The DHT length counts itself, the class-and-id byte, 16 counts and 17 symbols: 36. Table
        // t is stored as class 0, id t.
        Put16(out, 2 + 17 + int(tables[t].symbols.size()));
        out.push_back(uint8_t(t));
        out.insert(out.end(), tables[t].counts.begin(), tables[t].counts.end());
        out.insert(out.end(), tables[t].symbols.begin(), tables[t].symbols.end());
    }
    if (options.restartInterval > 0) {
        // The DRI segment has a fixed length of 4 and holds the restart interval in pixels.
        out.insert(out.end(), {0xFF, 0xDD, 0x00, 0x04});
        Put16(out, options.restartInterval);
    }
    out.insert(out.end(), {0xFF, 0xDA});
    Put16(out, 6 + 2 * image.components);
    out.push_back(uint8_t(image.components));
    for (int c = 0; c < image.components; ++c)
        out.insert(out.end(), {uint8_t(c + 1), uint8_t(options.twoTables && c > 0 ? 0x10 : 0x00)});
    // The scan ends with Ss = predictor, Se = 0 and Ah/Al = point transform, with Ah zero.
    out.insert(out.end(), {uint8_t(options.predictor), 0, uint8_t(options.pointTransform)});

    const int n = image.components;
    // Samples are shifted right by the point transform before prediction and differencing, so the
    // decoder must shift back to restore them.
    auto at = [&](int x, int y, int c) { return int(image.samples[(size_t(y) * image.width + x) * n + c]) >> options.pointTransform; };
    TBitWriter bits(out);
    int64_t intervalStart = 0;
    int toRestart = options.restartInterval;
    int marker = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int64_t pixel = int64_t(y) * image.width + x;
            // At the start of each interval after the first, the encoder pads the bits, writes
            // RST0 to RST7 in turn and restarts prediction from the default value.
            if (options.restartInterval > 0 && toRestart == 0) {
                bits.Flush();
                out.insert(out.end(), {0xFF, uint8_t(0xD0 + marker)});
                marker = (marker + 1) % 8;
                toRestart = options.restartInterval;
                intervalStart = pixel;
            }
            for (int c = 0; c < n; ++c) {
                int prediction;
                if (pixel == intervalStart) {
                    // The first pixel of an interval predicts 2^(P - Pt - 1), for example 32768
                    // for 16 bits without a transform.
                    prediction = 1 << (image.precision - options.pointTransform - 1);
                } else if (y == intervalStart / image.width) {
                    prediction = at(x - 1, y, c);
                } else if (x == 0) {
                    prediction = at(x, y - 1, c);
                } else {
                    const int a = at(x - 1, y, c), b = at(x, y - 1, c), u = at(x - 1, y - 1, c);
                    const int predictions[8] = {0, a, b, u, a + b - u, a + ((b - u) >> 1), b + ((a - u) >> 1), (a + b) >> 1};
                    prediction = predictions[options.predictor];
                }
                // The difference is taken modulo 2^16, so 0 minus 32768 becomes 32768 and stays
                // positive: category 16.
                int difference = (at(x, y, c) - prediction) & 0xFFFF;
                if (difference > 32768) difference -= 65536;
                int category = 0;
                // The category is the bit length of the magnitude: +2 gives 2, -1 gives 1, 0 gives
                // 0.
                for (int magnitude = difference < 0 ? -difference : difference; magnitude > 0; magnitude >>= 1) ++category;
                const TTable& table = tables[options.twoTables && c > 0 ? 1 : 0];
                bits.Put(table.code[size_t(category)], table.length[size_t(category)]);
                if (category > 0 && category < 16)
                    bits.Put(uint32_t(difference < 0 ? difference + (1 << category) - 1 : difference), category);
            }
            if (options.restartInterval > 0) --toRestart;
        }
    }
    bits.Flush();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Smooth ramps, noise and the extremes, within the precision and a multiple of 2^shift.
TImage MakeImage(int width, int height, int components, int precision, int shift, uint32_t seed) {
    TImage image{width, height, components, precision, {}};
    std::mt19937 random(seed);
    const int top = (1 << precision) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                int value;
                // The pattern changes every 7 columns and every 5 rows, shifted per component:
                // ramps, noise, a checkerboard of 0 and the maximum, and values near the middle.
                switch ((x / 7 + y / 5 + c) % 4) {
                    case 0: value = (x * 37 + y * 11 + c * 50) % (top + 1); break;
                    case 1: value = int(random() % uint32_t(top + 1)); break;
                    case 2: value = (x + y) % 2 ? top : 0; break;
                    default: value = top / 2 + int(random() % 9) - 4; break;
                }
                // Clearing the low shift bits makes each sample a multiple of 2^shift, so a point
                // transform loses nothing.
                image.samples.push_back(uint16_t((value >> shift) << shift));
            }
    return image;
}

TEST(LosslessJPEG, RoundTripsEveryPredictorPrecisionAndLayout) {
    struct Case {
        int width, height, components, precision;
        TOptions options;
    };
    const Case cases[] = {
        {512, 512, 1, 16, {1, 0, 0, false}},
        {61, 17, 1, 16, {2, 0, 0, false}},
        {61, 17, 1, 16, {3, 0, 0, false}},
        {61, 17, 1, 16, {4, 0, 0, false}},
        {61, 17, 1, 16, {5, 0, 0, false}},
        {61, 17, 1, 16, {6, 0, 0, false}},
        {61, 17, 1, 16, {7, 0, 0, false}},
        {40, 9, 1, 12, {4, 2, 0, false}},    // point transform: samples come back multiplied
        {40, 9, 1, 8, {7, 0, 0, false}},
        {33, 12, 3, 8, {4, 0, 0, false}},    // three components side by side
        {33, 12, 3, 8, {6, 0, 0, true}},     // components 2 and 3 use the second table
        {1, 1, 1, 16, {1, 0, 0, false}},
        {1, 30, 1, 10, {7, 0, 0, false}},
        {50, 1, 3, 6, {5, 1, 0, false}},
    };
    for (const Case& c : cases) {
        const TImage image = MakeImage(c.width, c.height, c.components, c.precision, c.options.pointTransform,
                                       uint32_t(c.width * 131 + c.options.predictor));
        const std::vector<uint8_t> stream = Encode(image, c.options);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.components << " P" << c.precision
                                        << " Ss" << c.options.predictor << " Pt" << c.options.pointTransform);
        if (c.precision > 8) {
            // One extra guard sample after the frame must come back untouched.
            std::vector<uint16_t> samples(image.samples.size() + 1, 0xBEEF);
            ASSERT_TRUE(Decode(stream, &samples, nullptr));
            EXPECT_EQ(samples.back(), 0xBEEF);   // nothing beyond the frame
            samples.pop_back();
            EXPECT_EQ(samples, image.samples);
        } else {
            // Frames of 8 bits or fewer are decoded into the byte buffer.
            std::vector<uint8_t> samples(image.samples.size(), 0xEE);
            ASSERT_TRUE(Decode(stream, nullptr, &samples));
            EXPECT_EQ(std::vector<uint16_t>(samples.begin(), samples.end()), image.samples);
        }
    }
}

TEST(LosslessJPEG, CategorySixteenAndRestartIntervals) {
    // 0 then 32768 on the first row: a difference of 32768, category 16 with no extra bits.
    TImage image = MakeImage(24, 10, 1, 16, 0, 5);
    // Sample 0 equals the first prediction, so its difference is 0. Sample 1 then has difference
    // -32768, wrapped to category 16, and sample 2 has +32768.
    image.samples[0] = 0x8000;   // the first prediction
    image.samples[1] = 0;
    image.samples[2] = 0x8000;
    std::vector<uint16_t> plain(image.samples.size());
    ASSERT_TRUE(Decode(Encode(image, {4, 0, 0, false}), &plain, nullptr));
    EXPECT_EQ(plain, image.samples);

    // The same samples with a restart marker after every row or every three rows.
    for (int interval : {24, 72, 240}) {
        std::vector<uint16_t> restarted(image.samples.size());
        const std::vector<uint8_t> stream = Encode(image, {4, 0, interval, false});
        ASSERT_TRUE(Decode(stream, &restarted, nullptr)) << interval;
        EXPECT_EQ(restarted, plain) << interval;
    }

    // A restart marker that is missing fails instead of decoding garbage.
    std::vector<uint8_t> stream = Encode(image, {4, 0, 24, false});
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD7) {
            stream.erase(stream.begin() + long(i), stream.begin() + long(i) + 2);
            break;
        }
    std::vector<uint16_t> samples(image.samples.size());
    EXPECT_FALSE(Decode(stream, &samples, nullptr));
}

// The hand stream with one change.
std::vector<uint8_t> Patched(size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> stream = kHandStream;
    for (size_t i = 0; i < bytes.size(); ++i) stream[at + i] = bytes[i];
    return stream;
}

TEST(LosslessJPEG, MalformedStreamsFail) {
    // Offsets in kHandStream: SOF body 6, DHT class and id 19, counts 20, symbols 36, SOS body
    // 44, predictor 47, point transform 49, entropy data 50.
    std::vector<uint8_t> eighteen = kHandStream;   // 18 codes of 2 bits and one of 3: 19 symbols
    // Byte 21 is the count of 2-bit codes.
    eighteen[21] = 18;
    // The stream keeps everything up to the end of the DHT segment, then 10 zero bytes where the
    // scan header would be.
    std::vector<uint8_t> noScan(kHandStream.begin(), kHandStream.begin() + 40);
    noScan.insert(noScan.end(), 10, 0);
    std::vector<uint8_t> truncatedData = kHandStream;
    // Only 0x29 is left: 00, 10 10 and 01 give two samples, and the extra bit for the third is
    // missing.
    truncatedData.erase(truncatedData.begin() + 51, truncatedData.begin() + 53);   // keep 0x29 only
    // A three-component frame whose scan names one component.
    std::vector<uint8_t> partialScan = Encode(MakeImage(4, 4, 3, 8, 0, 1), {});
    for (size_t i = 0; i + 4 < partialScan.size(); ++i)
        if (partialScan[i] == 0xFF && partialScan[i + 1] == 0xDA) {
            // SOS layout: marker, 2 length bytes, then the component count at i + 4.
            partialScan[i + 4] = 1;
            break;
        }
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    };
    const Case cases[] = {
        {"shorter than 32 bytes", std::vector<uint8_t>(kHandStream.begin(), kHandStream.begin() + 31)},
        {"18 symbols", eighteen},
        {"a symbol above 16", Patched(36, {17})},
        {"more codes of a length than exist", Patched(20, {3, 0})},   // 3 codes of 1 bit, 1 of 3 bits
        {"table id above 3", Patched(19, {0x04})},
        {"DHT running past the data", Patched(17, {0x00, 0x30})},
        {"no scan header", noScan},
        {"predictor 0", Patched(47, {0})},
        {"predictor 8", Patched(47, {8})},
        {"point transform not below the precision", Patched(49, {8})},
        {"precision 1", Patched(6, {1})},
        {"precision 17", Patched(6, {17})},
        {"zero width", Patched(9, {0, 0})},
        {"a frame header too short for its components", Patched(11, {2})},
        {"a scan without every component", partialScan},
        {"no Huffman table of class 0", Patched(19, {0x10})},
        {"entropy data ending early", truncatedData},
        {"a code no table holds", Patched(50, {0xFE, 0xFE, 0xFE})},   // 111 1111 ...
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> samples(64, 0xEE);
        // Each stream must be rejected even with a 64-sample buffer, which is more than the frame
        // needs.
        EXPECT_FALSE(Decode(c.stream, nullptr, &samples)) << c.what;
    }

    // Data that end early keep the samples decoded before the end.
    std::vector<uint8_t> samples(6, 0xEE);
    EXPECT_FALSE(Decode(truncatedData, nullptr, &samples));
    // From 0x29: 00 gives category 0, so 128 is written; 10 10 gives +2, so 130. The third sample
    // stays unwritten.
    EXPECT_EQ(samples[0], 128);
    EXPECT_EQ(samples[1], 130);
}

TEST(LosslessJPEG, OutputBufferMustFitTheFrame) {
    std::vector<uint8_t> small(5, 0xEE);
    // Six samples do not fit in five, so the call fails before any write.
    EXPECT_FALSE(Decode(kHandStream, nullptr, &small));
    EXPECT_EQ(small, std::vector<uint8_t>(5, 0xEE));
    std::vector<uint16_t> wide(6);
    EXPECT_FALSE(Decode(kHandStream, &wide, nullptr));   // an 8-bit frame needs the byte buffer

    // A 16-bit frame of 65535 x 65535 against a buffer for 6 samples.
    std::vector<uint8_t> huge = Patched(6, {16, 0xFF, 0xFF, 0xFF, 0xFF});
    std::vector<uint16_t> samples(6, 0xBEEF);
    EXPECT_FALSE(Decode(huge, &samples, nullptr));
    EXPECT_EQ(samples, std::vector<uint16_t>(6, 0xBEEF));
}

TEST(LosslessJPEG, BaselineFrameWritesNothing) {
    std::vector<uint8_t> samples(6, 0xEE);
    // Byte 3 is the SOF marker type. With SOF0 the call reports success but must write no samples.
    EXPECT_TRUE(Decode(Patched(3, {0xC0}), nullptr, &samples));
    EXPECT_EQ(samples, std::vector<uint8_t>(6, 0xEE));
}

TEST(LosslessJPEG, DamagedStreamsStayInsideTheirBuffers) {
    // Every single-byte change and cut of a small stream decodes or fails; ASan reports any read
    // or write outside the buffers.
    const TImage image = MakeImage(9, 7, 3, 8, 0, 3);
    // The interval of 9 is one row of this 9-pixel-wide image, and two tables are in use.
    const std::vector<uint8_t> original = Encode(image, {4, 0, 9, true});
    std::mt19937 random(42);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> stream = original;
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) stream[random() % stream.size()] = uint8_t(random());
        // Every fifth round is also cut, to 32 bytes or more, the shortest length that is not
        // rejected at once.
        if (round % 5 == 0) stream.resize(32 + random() % (stream.size() - 32));
        std::vector<uint8_t> samples(image.samples.size());
        (void)Decode(stream, nullptr, &samples);
    }
}

}  // namespace
