/*
 * Decodes a PNG held in memory into premultiplied ARGB pixels. One pass over the chunks collects
 * the header, palette, transparency and the concatenated IDAT data. The header is then checked and
 * the pixel count bounded before anything is inflated. The rows are unfiltered in place, and each
 * pixel is converted through the palette or transparency key and premultiplied.
 */
#include "player/SWFPlayerLoadImage.h"

#include <cstring>

#include "rtl/ZLib.h"

namespace {

uint32_t BigEndian32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// The Paeth predictor picks whichever of A (left), B (above) or C (upper left) is nearest to
// A+B-C, with ties going to A, then B. For example, A=10, B=20, C=15 gives p=15, distances 5, 5
// and 0, so C is chosen.
int Paeth(int A, int B, int C) {
    const int p = A + B - C;
    const int pa = p > A ? p - A : A - p, pb = p > B ? p - B : B - p, pc = p > C ? p - C : C - p;
    if (pa <= pb && pa <= pc) return A;
    return pb <= pc ? B : C;
}

// Each colour is scaled by alpha with rounding, so R=200 and A=128 gives (25600+127)/255 = 100.
uint32_t Premultiplied(uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
    return A << 24 | (R * A + 127) / 255 << 16 | (G * A + 127) / 255 << 8 | (B * A + 127) / 255;
}

}  // namespace

bool DecodePNG(const uint8_t* Data, size_t Size, int64_t MaxPixels, int& Width, int& Height,
               std::vector<uint32_t>& Pixels, std::string& Error) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (Size < 8 || std::memcmp(Data, signature, 8) != 0) return Error = "not a PNG file", false;
    // Chunks: length (32 bits), type (4 bytes), data, CRC (not checked).
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colorType = 0, interlace = 0;
    bool header = false;
    std::vector<uint8_t> palette, alpha, compressed;
    uint16_t keyGray = 0, keyRGB[3] = {0, 0, 0};
    bool hasKey = false;
    // A chunk needs 12 bytes besides its data: length, type and CRC. Fewer trailing bytes are
    // ignored, and a missing IEND is accepted.
    for (size_t at = 8; at + 12 <= Size;) {
        const uint32_t length = BigEndian32(Data + at);
        // Comparing against Size - at - 12 cannot overflow, because the loop condition already
        // guarantees at + 12 <= Size.
        if (length > Size - at - 12) return Error = "a chunk runs past the end of the file", false;
        const uint8_t* body = Data + at + 8;
        const std::string type(reinterpret_cast<const char*>(Data + at + 4), 4);
        at += 12 + size_t(length);
        if (type == "IHDR" && length >= 13) {
            width = BigEndian32(body);
            height = BigEndian32(body + 4);
            depth = body[8];
            colorType = body[9];
            interlace = body[12];
            header = true;
        } else if (type == "PLTE") {
            palette.assign(body, body + length);
        } else if (type == "tRNS") {
            // tRNS is read by the colour type known when it is reached, which relies on IHDR
            // coming before it.
            if (colorType == 3) alpha.assign(body, body + length);
            else if (colorType == 0 && length >= 2) keyGray = uint16_t(body[0] << 8 | body[1]), hasKey = true;
            else if (colorType == 2 && length >= 6) {
                for (int c = 0; c < 3; ++c) keyRGB[c] = uint16_t(body[2 * c] << 8 | body[2 * c + 1]);
                hasKey = true;
            }
        } else if (type == "IDAT") {
            // The data of all IDAT chunks forms one zlib stream, so it is joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (type == "IEND") {
            break;
        }
    }
    if (!header) return Error = "the PNG file has no header", false;
    int channels = 0;
    switch (colorType) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        case 3: channels = 1; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return Error = "unknown PNG colour type", false;
    }
    const bool depthValid = depth == 8 || depth == 16 || ((colorType == 0 || colorType == 3) && (depth == 1 || depth == 2 || depth == 4));
    if (!depthValid || (colorType == 3 && depth == 16)) return Error = "unsupported PNG bit depth", false;
    if (interlace != 0) return Error = "interlaced PNG files are not supported", false;
    // The 64-bit product keeps a large width times height from wrapping before it is compared with
    // MaxPixels.
    if (width == 0 || height == 0 || int64_t(width) * int64_t(height) > MaxPixels)
        return Error = "the PNG image is empty or too large", false;
    if (colorType == 3 && palette.size() < 3) return Error = "the PNG file has no palette", false;
    const size_t bitsPerPixel = size_t(channels) * depth;
    // With colour type 2, depth 8 and width 10: 24 bits per pixel, 30 row bytes and 3 pixel bytes.
    // With grey at depth 1 and width 10: 2 row bytes and 1 pixel byte. Each row also has a leading
    // filter byte, hence rowBytes + 1.
    const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
    const size_t pixelBytes = std::max<size_t>(1, bitsPerPixel / 8);
    const size_t expected = (rowBytes + 1) * height;
    TBytes raw;
    try {
        raw = ZDecompressBytes(compressed.data(), compressed.size(), expected, expected);
    } catch (const std::exception&) {
        return Error = "the PNG image data is corrupt", false;
    }
    if (raw.size() < expected) return Error = "the PNG image data is cut short", false;
    // Undo the filters row by row, in place.
    for (uint32_t y = 0; y < height; ++y) {
        // Unfiltering in place works because a and c come from earlier bytes of this row, which
        // are already restored, and b comes from the previous row, which is fully restored.
        uint8_t* row = raw.data() + y * (rowBytes + 1);
        const uint8_t filter = row[0];
        uint8_t* line = row + 1;
        const uint8_t* above = y > 0 ? raw.data() + (y - 1) * (rowBytes + 1) + 1 : nullptr;
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
            switch (filter) {
                case 0: break;
                case 1: line[i] = uint8_t(line[i] + a); break;
                case 2: line[i] = uint8_t(line[i] + b); break;
                case 3: line[i] = uint8_t(line[i] + (a + b) / 2); break;
                case 4: line[i] = uint8_t(line[i] + Paeth(a, b, c)); break;
                default: return Error = "unknown PNG row filter", false;
            }
        }
    }
    Width = int(width);
    Height = int(height);
    Pixels.assign(size_t(width) * height, 0);
    const size_t step = depth == 16 ? 2 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = raw.data() + y * (rowBytes + 1) + 1;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r = 0, g = 0, b = 0, a = 255;
            if (depth < 8) {
                const size_t bit = size_t(x) * depth;
                // At depth 2 and x=5, the pixel starts at bit 10, so it is read from byte 1,
                // shifted by 8-2-2 = 4 and masked with 3.
                const uint32_t value = (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                if (colorType == 3) {
                    if (value * 3 + 2 >= palette.size()) return Error = "a PNG pixel is outside the palette", false;
                    r = palette[value * 3], g = palette[value * 3 + 1], b = palette[value * 3 + 2];
                    a = value < alpha.size() ? alpha[value] : 255;
                } else {
                    // Grey is stretched to 0..255, so at depth 2 the value 1 becomes 85 and the
                    // value 3 becomes 255. The transparency key is compared with the unscaled
                    // value.
                    r = g = b = value * 255 / ((1u << depth) - 1);
                    if (hasKey && value == keyGray) a = 0;
                }
            } else {
                const uint8_t* p = line + size_t(x) * channels * step;
                // sample keeps only the high byte of a 16-bit sample, while sample16 gives the
                // whole value so that it can be compared with the tRNS key.
                const auto sample = [&](int Channel) { return uint32_t(p[Channel * step]); };
                const auto sample16 = [&](int Channel) {
                    return step == 2 ? uint32_t(p[Channel * 2] << 8 | p[Channel * 2 + 1]) : uint32_t(p[Channel]);
                };
                switch (colorType) {
                    case 0: r = g = b = sample(0); if (hasKey && sample16(0) == keyGray) a = 0; break;
                    case 2:
                        r = sample(0), g = sample(1), b = sample(2);
                        if (hasKey && sample16(0) == keyRGB[0] && sample16(1) == keyRGB[1] && sample16(2) == keyRGB[2]) a = 0;
                        break;
                    case 3: {
                        const uint32_t index = sample(0);
                        if (index * 3 + 2 >= palette.size()) return Error = "a PNG pixel is outside the palette", false;
                        r = palette[index * 3], g = palette[index * 3 + 1], b = palette[index * 3 + 2];
                        a = index < alpha.size() ? alpha[index] : 255;
                        break;
                    }
                    case 4: r = g = b = sample(0), a = sample(1); break;
                    // Only colour type 6 reaches this case, since the earlier switch rejected
                    // every other type.
                    default: r = sample(0), g = sample(1), b = sample(2), a = sample(3); break;
                }
            }
            Pixels[size_t(y) * width + x] = Premultiplied(r, g, b, a);
        }
    }
    return true;
}
