/*
 * Decodes PNG and GIF byte buffers into row-major premultiplied ARGB pixels, and checks the pixel
 * count against MaxPixels before any image data is inflated. DecodePNG walks the chunks to collect
 * the header, palette, transparency and the joined IDAT data. It inflates that data with
 * ZDecompressBytes, reverses each row's filter in place, then expands every pixel through
 * Premultiplied. DecodeGIF reads the screen descriptor and colour tables and steps over
 * extensions, keeping the transparent index of the last graphic control. It then decodes the first
 * image's LZW codes with DecodeLZW and places the rows, reordered when interlaced, on the screen.
 * Both return false with Error set when they fail.
 */
#include "player/media/SWFPlayerLoadImage.h"

#include <cstring>

#include "rtl/ZLib.h"

namespace {

// Reads four bytes as an unsigned big-endian value, the byte order of PNG chunk lengths and header
// fields; the caller must make sure four bytes are readable.
uint32_t BigEndian32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// Paeth predictor: returns whichever of left (A), above (B) and upper-left (C) is closest to A + B
// - C, preferring A and then B on ties. Example: A=10, B=20, C=15 gives p=15 and distances 5, 5
// and 0, so C is returned.
int Paeth(int A, int B, int C) {
    const int p = A + B - C;
    const int pa = p > A ? p - A : A - p, pb = p > B ? p - B : B - p, pc = p > C ? p - C : C - p;
    if (pa <= pb && pa <= pc) return A;
    return pb <= pc ? B : C;
}

// Scales each 8-bit channel by alpha with rounding, then packs A, R, G and B from the high byte
// down. Example: R=255 with A=128 gives (32640+127)/255 = 128; A=0 makes every channel 0.
uint32_t Premultiplied(uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
    return A << 24 | (R * A + 127) / 255 << 16 | (G * A + 127) / 255 << 8 | (B * A + 127) / 255;
}

}  // namespace

bool DecodePNG(const uint8_t* Data, size_t Size, int64_t MaxPixels, int& Width, int& Height,
               std::vector<uint32_t>& Pixels, std::string& Error) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Fewer than 8 bytes, or a different signature, fails before any chunk is read.
    if (Size < 8 || std::memcmp(Data, signature, 8) != 0) return Error = "not a PNG file", false;
    // Chunks: length (32 bits), type (4 bytes), data, CRC (not checked).
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colorType = 0, interlace = 0;
    bool header = false;
    std::vector<uint8_t> palette, alpha, compressed;
    uint16_t keyGray = 0, keyRGB[3] = {0, 0, 0};
    bool hasKey = false;
    // The loop needs room for a chunk's 12 fixed bytes (length, type, CRC); trailing bytes shorter
    // than that are ignored rather than reported.
    for (size_t at = 8; at + 12 <= Size;) {
        const uint32_t length = BigEndian32(Data + at);
        // Size - at - 12 cannot underflow because the loop guard keeps at + 12 <= Size, and
        // comparing this way avoids adding length to at, which could wrap.
        if (length > Size - at - 12) return Error = "a chunk runs past the end of the file", false;
        const uint8_t* body = Data + at + 8;
        const std::string type(reinterpret_cast<const char*>(Data + at + 4), 4);
        // Moves past length, type, data and CRC before dispatching on the type, so each branch
        // reads only body.
        at += 12 + size_t(length);
        // An IHDR shorter than 13 bytes is skipped, so header stays false unless a valid one
        // follows; a later IHDR replaces the earlier values.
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
            // tRNS is read by the colour type seen so far, so it only counts after IHDR. For
            // palette images it holds one alpha byte per entry; for grey and RGB it holds a 16-bit
            // key that is compared with the raw samples.
            if (colorType == 3) alpha.assign(body, body + length);
            else if (colorType == 0 && length >= 2) keyGray = uint16_t(body[0] << 8 | body[1]), hasKey = true;
            else if (colorType == 2 && length >= 6) {
                for (int c = 0; c < 3; ++c) keyRGB[c] = uint16_t(body[2 * c] << 8 | body[2 * c + 1]);
                hasKey = true;
            }
        } else if (type == "IDAT") {
            // The compressed stream may be split over many IDAT chunks, so their data is joined in
            // order.
            compressed.insert(compressed.end(), body, body + length);
        } else if (type == "IEND") {
            break;
        }
    }
    if (!header) return Error = "the PNG file has no header", false;
    int channels = 0;
    // Samples per pixel for each colour type; type 3 stores one palette index per pixel.
    switch (colorType) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        case 3: channels = 1; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return Error = "unknown PNG colour type", false;
    }
    // Depths below 8 are allowed only for grey and palette images; the next line also caps palette
    // images at 8.
    const bool depthValid = depth == 8 || depth == 16 || ((colorType == 0 || colorType == 3) && (depth == 1 || depth == 2 || depth == 4));
    if (!depthValid || (colorType == 3 && depth == 16)) return Error = "unsupported PNG bit depth", false;
    if (interlace != 0) return Error = "interlaced PNG files are not supported", false;
    // Each side may be up to 2^32 - 1: the product is taken unsigned, so that it cannot overflow.
    if (width == 0 || height == 0 || MaxPixels <= 0 || uint64_t(width) * height > uint64_t(MaxPixels))
        return Error = "the PNG image is empty or too large", false;
    // A palette image needs at least one full RGB entry; each pixel's index is checked against the
    // palette later.
    if (colorType == 3 && palette.size() < 3) return Error = "the PNG file has no palette", false;
    const size_t bitsPerPixel = size_t(channels) * depth;
    // Packed bytes per scanline, rounded up. Example: width 10 at 2 bits per pixel is 20 bits, so
    // 3 bytes.
    const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
    // The distance to the filter's left neighbour: a whole pixel's bytes, or 1 for sub-byte
    // pixels, where the previous byte is used.
    const size_t pixelBytes = std::max<size_t>(1, bitsPerPixel / 8);
    // Each scanline starts with one byte that holds its filter type.
    const size_t expected = (rowBytes + 1) * height;
    TBytes raw;
    try {
        // Both size arguments are the scanline total computed above; any exception from inflating
        // is reported as corrupt data.
        raw = ZDecompressBytes(compressed.data(), compressed.size(), expected, expected);
    } catch (const std::exception&) {
        return Error = "the PNG image data is corrupt", false;
    }
    // Less data than the scanlines need fails here, so the loops below can index raw without
    // further checks.
    if (raw.size() < expected) return Error = "the PNG image data is cut short", false;
    // Undo the filters row by row, in place.
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + y * (rowBytes + 1);
        const uint8_t filter = row[0];
        uint8_t* line = row + 1;
        // The first row has no row above, so b and c read as 0 there; rows above are already
        // unfiltered, as the filters work on reconstructed bytes.
        const uint8_t* above = y > 0 ? raw.data() + (y - 1) * (rowBytes + 1) + 1 : nullptr;
        for (size_t i = 0; i < rowBytes; ++i) {
            // a, b and c are the reconstructed left, above and upper-left bytes; positions before
            // the first pixel count as 0.
            const int a = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
            switch (filter) {
                case 0: break;
                case 1: line[i] = uint8_t(line[i] + a); break;
                case 2: line[i] = uint8_t(line[i] + b); break;
                // The sum is taken in int, so a + b cannot wrap before it is halved.
                case 3: line[i] = uint8_t(line[i] + (a + b) / 2); break;
                case 4: line[i] = uint8_t(line[i] + Paeth(a, b, c)); break;
                // A filter type above 4 fails the whole decode.
                default: return Error = "unknown PNG row filter", false;
            }
        }
    }
    Width = int(width);
    Height = int(height);
    // Every pixel starts as 0, transparent black, before the rows overwrite it.
    Pixels.assign(size_t(width) * height, 0);
    // 16-bit samples take two bytes; reading the first of each pair keeps the high byte.
    const size_t step = depth == 16 ? 2 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = raw.data() + y * (rowBytes + 1) + 1;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r = 0, g = 0, b = 0, a = 255;
            if (depth < 8) {
                const size_t bit = size_t(x) * depth;
                // Sub-byte samples are packed most significant first. Example: depth 2 at x=5 is
                // bit 10, so byte 1, shift 8-2-2 = 4 and mask 3.
                const uint32_t value = (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                if (colorType == 3) {
                    // A palette index past the stored entries fails the decode, after Width,
                    // Height and part of Pixels have already been written.
                    if (value * 3 + 2 >= palette.size()) return Error = "a PNG pixel is outside the palette", false;
                    r = palette[value * 3], g = palette[value * 3 + 1], b = palette[value * 3 + 2];
                    a = value < alpha.size() ? alpha[value] : 255;
                } else {
                    // Scales grey to 0-255. Example: depth 4 with value 5 gives 5*255/15 = 85.
                    r = g = b = value * 255 / ((1u << depth) - 1);
                    if (hasKey && value == keyGray) a = 0;
                }
            } else {
                // Byte offset of the pixel: its index times channels times bytes per sample.
                const uint8_t* p = line + size_t(x) * channels * step;
                const auto sample = [&](int Channel) { return uint32_t(p[Channel * step]); };
                // The colour key is compared at full sample width, so a 16-bit image must match
                // both bytes, while the colour itself keeps only the high byte.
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
                    // Colour type 6, RGBA; the earlier switch has already rejected every other
                    // value.
                    default: r = sample(0), g = sample(1), b = sample(2), a = sample(3); break;
                }
            }
            Pixels[size_t(y) * width + x] = Premultiplied(r, g, b, a);
        }
    }
    return true;
}

namespace {

// Reads two bytes, low byte first, the order GIF uses for its 16-bit fields.
uint32_t LittleEndian16(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8; }

// Reads the sub-blocks that follow at Pos (each a length byte then that many bytes, ended by a
// zero length) into Out, or only steps over them when Out is null. False when they run past the end.
bool ReadSubBlocks(const uint8_t* Data, size_t Size, size_t& Pos, std::vector<uint8_t>* Out) {
    for (;;) {
        if (Pos >= Size) return false;
        const size_t length = Data[Pos++];
        if (length == 0) return true;
        // Stops before copying a block that would run past Size, leaving Pos at that block's data.
        if (length > Size - Pos) return false;
        if (Out) Out->insert(Out->end(), Data + Pos, Data + Pos + length);
        Pos += length;
    }
}

// Variable-length LZW codes, least significant bit first, into Count colour indexes. False when
// a code is out of place or the data ends before Count indexes came out.
bool DecodeLZW(const std::vector<uint8_t>& Codes, int MinCodeSize, size_t Count, std::vector<uint8_t>& Out) {
    // LZW codes have at most 12 bits, so the string table never holds more than 4096 entries.
    constexpr int kMaxCodes = 4096;
    // The two reserved codes come right after the literal indexes. Example: MinCodeSize 8 gives
    // clear 256, end 257 and first free code 258.
    const int clear = 1 << MinCodeSize, end = clear + 1;
    std::vector<uint16_t> prefix(kMaxCodes);
    std::vector<uint8_t> suffix(kMaxCodes), first(kMaxCodes), stack(kMaxCodes);
    // Literal codes are their own one-index strings; prefix is read only for codes at or above
    // clear.
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = first[size_t(i)] = uint8_t(i);
    // previous is -1 right after a clear: the next code must then be a literal, and no table entry
    // is added for it.
    int codeSize = MinCodeSize + 1, next = clear + 2, previous = -1;
    uint32_t bits = 0;
    int bitCount = 0;
    size_t at = 0;
    Out.clear();
    Out.reserve(Count);
    while (Out.size() < Count) {
        // Codes are packed least significant bit first, so bytes are added above the bits already
        // held; running out of bytes fails.
        while (bitCount < codeSize) {
            if (at >= Codes.size()) return false;
            bits |= uint32_t(Codes[at++]) << bitCount;
            bitCount += 8;
        }
        const int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        // A clear resets the code width and the next free slot; old entries above that slot are
        // overwritten as codes are defined again.
        if (code == clear) {
            codeSize = MinCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // An end code that comes before Count indexes makes the final size check fail.
        if (code == end) break;
        if (previous < 0) {
            if (code >= clear) return false;
            Out.push_back(uint8_t(code));
            previous = code;
            continue;
        }
        int walk = code;
        size_t depth = 0;
        if (code == next && next < kMaxCodes) {
            // The code being defined: the previous string and its own first index.
            stack[depth++] = first[size_t(previous)];
            walk = previous;
        } else if (code >= next) {
            return false;   // a code not defined yet
        }
        // Walks the prefix chain and pushes suffixes last to first; the stack is reversed into Out
        // below. The depth checks keep the walk within the stack's size.
        while (walk >= clear) {
            if (depth >= stack.size()) return false;
            stack[depth++] = suffix[size_t(walk)];
            walk = prefix[size_t(walk)];
        }
        if (depth >= stack.size()) return false;
        stack[depth++] = uint8_t(walk);
        while (depth > 0 && Out.size() < Count) Out.push_back(stack[--depth]);
        // Each code after the first defines previous's string plus the first index of the current
        // string, which is walk once the chain ends.
        if (next < kMaxCodes) {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = uint8_t(walk);
            first[size_t(next)] = first[size_t(previous)];
            ++next;
            // Widens codes by one bit once the next slot needs it, up to 12 bits; when the table
            // is full, later codes reuse it unchanged.
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
    }
    return Out.size() == Count;
}

}  // namespace

// Reads only as far as the first image descriptor and its data; nothing after that image is
// examined.
bool DecodeGIF(const uint8_t* Data, size_t Size, int64_t MaxPixels, int& Width, int& Height,
               std::vector<uint32_t>& Pixels, std::string& Error) {
    // 13 bytes cover the signature with its version and the logical screen descriptor.
    if (Size < 13 || (std::memcmp(Data, "GIF87a", 6) != 0 && std::memcmp(Data, "GIF89a", 6) != 0))
        return Error = "not a GIF file", false;
    uint32_t width = LittleEndian16(Data + 6), height = LittleEndian16(Data + 8);
    const uint8_t screenFlags = Data[10];
    size_t pos = 13;
    std::vector<uint8_t> globalTable;
    if (screenFlags & 0x80) {
        // A table size field n gives 2^(n+1) entries of 3 bytes. Example: n = 7 gives 3 << 8 = 768
        // bytes.
        const size_t length = 3u << ((screenFlags & 7) + 1);
        if (length > Size - pos) return Error = "the GIF file is cut short", false;
        globalTable.assign(Data + pos, Data + pos + length);
        pos += length;
    }
    // -1 means no transparent index; each graphic control before the image replaces it.
    int transparent = -1;
    for (;;) {
        if (pos >= Size) return Error = "the GIF file is cut short", false;
        const uint8_t block = Data[pos++];
        // A trailer that comes before any image descriptor fails.
        if (block == 0x3B) return Error = "the GIF file has no image", false;
        if (block == 0x21) {
            if (pos >= Size) return Error = "the GIF file is cut short", false;
            const uint8_t label = Data[pos++];
            std::vector<uint8_t> body;
            // Only the graphic control extension (label 0xF9) is kept; every other extension is
            // stepped over.
            if (!ReadSubBlocks(Data, Size, pos, label == 0xF9 ? &body : nullptr))
                return Error = "the GIF file is cut short", false;
            // A graphic control: its flags, delay, then the transparent index when bit 0 is set.
            if (label == 0xF9 && body.size() >= 4) transparent = (body[0] & 1) ? body[3] : -1;
            continue;
        }
        if (block != 0x2C) return Error = "the GIF file holds an unknown block", false;
        break;
    }
    // An image descriptor has 9 bytes after its 0x2C separator: position, size and flags.
    if (Size - pos < 9) return Error = "the GIF file is cut short", false;
    const uint32_t left = LittleEndian16(Data + pos), top = LittleEndian16(Data + pos + 2);
    const uint32_t imageWidth = LittleEndian16(Data + pos + 4), imageHeight = LittleEndian16(Data + pos + 6);
    const uint8_t imageFlags = Data[pos + 8];
    pos += 9;
    // The image's own table replaces the global one when its flag bit is set.
    std::vector<uint8_t> table = globalTable;
    if (imageFlags & 0x80) {
        const size_t length = 3u << ((imageFlags & 7) + 1);
        if (length > Size - pos) return Error = "the GIF file is cut short", false;
        table.assign(Data + pos, Data + pos + length);
        pos += length;
    }
    if (table.empty()) return Error = "the GIF file has no colour table", false;
    // A screen of no size is the image's own.
    if (width == 0 || height == 0) width = left + imageWidth, height = top + imageHeight;
    // A zero size at either level fails. A screen smaller than the image is kept, and the image is
    // clipped to it below.
    if (imageWidth == 0 || imageHeight == 0 || width == 0 || height == 0)
        return Error = "the GIF image is empty", false;
    // 64-bit products keep 65535 x 65535 from overflowing; both sizes must fit the bound.
    if (int64_t(width) * height > MaxPixels || int64_t(imageWidth) * imageHeight > MaxPixels)
        return Error = "the GIF image is too large", false;
    if (pos >= Size) return Error = "the GIF file is cut short", false;
    const int minCodeSize = Data[pos++];
    // The minimum code size must be from 2 to 8 bits.
    if (minCodeSize < 2 || minCodeSize > 8) return Error = "the GIF image data is corrupt", false;
    std::vector<uint8_t> codes, indexes;
    if (!ReadSubBlocks(Data, Size, pos, &codes)) return Error = "the GIF file is cut short", false;
    // One colour index per image pixel, in the order the rows were stored.
    const size_t count = size_t(imageWidth) * imageHeight;
    if (!DecodeLZW(codes, minCodeSize, count, indexes)) return Error = "the GIF image data is corrupt or cut short", false;
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    std::vector<uint32_t> rows(imageHeight);
    if (imageFlags & 0x40) {
        // rows maps the r-th stored row to its displayed row. Example: an interlaced height of 10
        // gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        static const uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        uint32_t row = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (uint32_t y = starts[pass]; y < imageHeight; y += steps[pass]) rows[row++] = y;
    } else {
        for (uint32_t y = 0; y < imageHeight; ++y) rows[y] = y;
    }
    // Pixels covers the whole screen and starts as 0, transparent in premultiplied ARGB, wherever
    // the image draws nothing.
    Width = int(width);
    Height = int(height);
    Pixels.assign(size_t(width) * height, 0);
    for (uint32_t r = 0; r < imageHeight; ++r) {
        const uint32_t y = top + rows[r];
        // Rows below the screen, and columns past its right edge, are clipped.
        if (y >= height) continue;
        for (uint32_t x = 0; x < imageWidth && left + x < width; ++x) {
            const uint32_t index = indexes[size_t(r) * imageWidth + x];
            // An index the table does not have, like the transparent one, leaves the pixel clear.
            if (int(index) == transparent || index * 3 + 2 >= table.size()) continue;
            // GIF colours are fully opaque, so full alpha needs no premultiplying.
            Pixels[size_t(y) * width + left + x] = 0xFF000000u | uint32_t(table[index * 3]) << 16 |
                                                   uint32_t(table[index * 3 + 1]) << 8 | table[index * 3 + 2];
        }
    }
    return true;
}
