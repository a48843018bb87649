// Helpers for the tests of the GIF object model and writer: bitmaps made from a function, a small
// independent GIF parser and LZW decoder that also reports the codes it read, and the external
// decoders (ImageMagick, giflib's tools).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/GIFImageModel.h"
#include "testsupport/TestSupport.h"

namespace giftest {

// A 24-bit bitmap whose pixel (x, y) has the colour color(x, y) (0x00BBGGRR).
inline std::unique_ptr<TBitmap> MakeBitmap24(int width, int height,
                                             const std::function<TColor(int, int)>& color) {
    // Writes each pixel's bytes blue, green, red: colour 0x00112233 stores 0x33 (blue) at row[3x],
    // 0x22 at row[3x+1] and 0x11 (red) at row[3x+2].
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const TColor c = color(x, y);
            row[3 * x] = static_cast<uint8_t>(c >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c);
        }
    }
    return bitmap;
}

// A frame of the given size with a local table of `colors` grays (none for 0) and the pixels
// index(x, y), appended to the image.
inline TGIFSubImage& AddIndexedFrame(TGIFImage& image, int width, int height, int colors,
                                     const std::function<uint8_t(int, int)>& index) {
    // Gray entry i is i * 0x010101, so entry 3 is 0x030303, and a pixel's index and its gray level
    // are the same number.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(0, 0, width, height);
    for (int i = 0; i < colors; ++i) frame->ColorMap().AppendColor(i * 0x010101);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame->RowPointer(y)[x] = index(x, y);
    // The reference is taken before the frame is moved into the image. Moving the unique_ptr
    // leaves the object where it is, so the reference stays valid while the image owns the frame.
    TGIFSubImage& result = *frame;
    image.AddFrame(std::move(frame));
    return result;
}

using testsupport::StreamBytes;

// Each value keeps only its low 8 bits, so 0x1FF and -1 both become 0xFF.
inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// The message of what action throws, or "no error".
template <typename F>
std::string ErrorOf(F&& action) {
    // Only exceptions derived from std::exception are turned into a message; any other thrown type
    // passes through to the caller.
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

inline std::vector<uint8_t> SaveToBytes(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return StreamBytes(stream);
}

// The frames' table colours of every pixel, as R, G, B bytes, frame after frame.
inline std::vector<uint8_t> ModelRGB(TGIFImage& image) {
    // Looks up every pixel's index in the frame's effective table and appends three bytes per
    // pixel. This gives the same frame-after-frame layout as ImageMagickRGB.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < image.Images().Count(); ++i) {
        TGIFSubImage& frame = *image.Images()[i];
        const TGIFColor* table = frame.EffectiveColorMap().Entries();
        for (int64_t p = 0; p < frame.DataSize(); ++p) {
            const TGIFColor& c = table[frame.Pixels()[p]];
            rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
        }
    }
    return rgb;
}

// ---------------------------------------------------------------------------------------------
// An independent reading of a GIF file, strict about its structure.

struct TDecodedFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    uint8_t Packed = 0;
    bool Interlaced = false;
    std::vector<TGIFColor> LocalTable;
    int MinCodeSize = 0;
    std::vector<int> SubBlockSizes;
    // Each code is recorded before it is interpreted, so clear and end codes appear here too.
    std::vector<std::pair<int, int>> Codes;   // (code, width in bits) in stream order
    std::vector<uint8_t> FileOrder;           // indices in the order they were stored
    std::vector<uint8_t> Indices;             // rows top to bottom
    // Each stays -1 unless a graphic control extension came before the frame; TransparentIndex
    // also stays -1 when that block's transparency flag is clear.
    int Delay = -1, Disposal = -1, TransparentIndex = -1;
};

struct TDecodedGIF {
    std::string Signature;
    int Width = 0, Height = 0;
    uint8_t Packed = 0;
    std::vector<TGIFColor> GlobalTable;
    // Stays -1 unless an application extension with a sub-block starting with 1 is read.
    int LoopCount = -1;
    std::vector<TDecodedFrame> Frames;
};

// Holds a reference to the bytes, so the vector must outlive the reader. Reading past the end
// throws instead of returning a value.
class TByteReader {
public:
    explicit TByteReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint8_t Byte() {
        if (pos_ >= bytes_.size()) throw std::runtime_error("GIF ends early");
        return bytes_[pos_++];
    }
    // Little-endian. The low byte is read in its own statement because the order in which the
    // operands of | are evaluated is unspecified.
    int U16() { int lo = Byte(); return lo | (Byte() << 8); }
    bool AtEnd() const { return pos_ >= bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// Reads count entries of three bytes each, in red, green, blue order.
inline std::vector<TGIFColor> ReadTable(TByteReader& in, int count) {
    std::vector<TGIFColor> table(static_cast<size_t>(count));
    for (TGIFColor& c : table) {
        c.Red = in.Byte();
        c.Green = in.Byte();
        c.Blue = in.Byte();
    }
    return table;
}

// Bits are read least significant first into codes that start one bit wider than MinCodeSize. The
// dictionary is kept as prefix/suffix chains, with strings emitted in stored row order. For
// MinCodeSize 2, clear is 4, end is 5, the first free entry is 6, and codes start 3 bits wide.
inline void DecodeLZW(TDecodedFrame& frame, const std::vector<uint8_t>& data) {
    const int clear = 1 << frame.MinCodeSize, end = clear + 1;
    int codeSize = frame.MinCodeSize + 1, next = clear + 2, previous = -1;
    std::vector<int> prefix(4096, -1), suffix(4096, 0);
    for (int i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = i;
    auto expand = [&](int code) {
        std::vector<uint8_t> s;
        for (; code >= 0; code = prefix[static_cast<size_t>(code)]) s.push_back(static_cast<uint8_t>(suffix[static_cast<size_t>(code)]));
        return std::vector<uint8_t>(s.rbegin(), s.rend());
    };
    size_t bit = 0;
    for (;;) {
        // Running out of bits before an end code throws, so a stream without a terminating end
        // code is rejected.
        if (bit + static_cast<size_t>(codeSize) > data.size() * 8) throw std::runtime_error("no end code");
        int code = 0;
        // A code may span bytes. A 3-bit code starting at bit 6 takes bits 6 and 7 of byte 0 as
        // its bits 0–1, and bit 0 of byte 1 as its bit 2.
        for (int b = 0; b < codeSize; ++b, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << b;
        frame.Codes.emplace_back(code, codeSize);
        if (code == clear) {
            codeSize = frame.MinCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        // The first code after a clear, or at the very start, must be a literal. It adds no table
        // entry because there is no previous string to extend yet.
        if (previous < 0) {
            if (code >= clear) throw std::runtime_error("table code after clear");
            frame.FileOrder.push_back(static_cast<uint8_t>(code));
            previous = code;
            continue;
        }
        std::vector<uint8_t> string;
        if (code < next) {
            string = expand(code);
        } else if (code == next) {
            string = expand(previous);
            string.push_back(string.front());
        } else {
            throw std::runtime_error("code beyond the table");
        }
        frame.FileOrder.insert(frame.FileOrder.end(), string.begin(), string.end());
        // The table stops growing at 4096 entries. The width grows when next reaches 1 <<
        // codeSize: at width 3, adding entry 7 makes next 8, so the following code is read with 4
        // bits. The width never goes past 12.
        if (next < 4096) {
            prefix[static_cast<size_t>(next)] = previous;
            suffix[static_cast<size_t>(next)] = string.front();
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
    }
    // The decoded count must equal Width * Height exactly; both extra and missing pixels throw.
    if (static_cast<int>(frame.FileOrder.size()) != frame.Width * frame.Height)
        throw std::runtime_error("pixel count " + std::to_string(frame.FileOrder.size()));
    frame.Indices.assign(frame.FileOrder.size(), 0);
    std::vector<int> rows;
    // Interlaced rows are stored as 0, 8, 16…, then 4, 12…, then 2, 6, 10…, then the odd rows. For
    // Height 5 that order is 0, 4, 2, 1, 3.
    if (frame.Interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < frame.Height; y += step[pass]) rows.push_back(y);
    } else {
        for (int y = 0; y < frame.Height; ++y) rows.push_back(y);
    }
    // Stored row r is copied into screen row rows[r].
    for (size_t r = 0; r < rows.size(); ++r)
        std::copy_n(frame.FileOrder.begin() + static_cast<long>(r) * frame.Width, frame.Width,
                    frame.Indices.begin() + static_cast<long>(rows[r]) * frame.Width);
}

// Requires the header, an optional global table, then extensions and images in any order up to the
// trailer.
inline TDecodedGIF DecodeGIF(const std::vector<uint8_t>& bytes) {
    TByteReader in(bytes);
    TDecodedGIF gif;
    for (int i = 0; i < 6; ++i) gif.Signature += static_cast<char>(in.Byte());
    gif.Width = in.U16();
    gif.Height = in.U16();
    gif.Packed = in.Byte();
    // Skips the background colour index and the pixel aspect ratio bytes.
    in.Byte();
    in.Byte();
    // Table size is 2 << (packed & 7), so packed 0x81 means a table is present with 4 entries.
    if (gif.Packed & 0x80) gif.GlobalTable = ReadTable(in, 2 << (gif.Packed & 7));
    // Collects extension data until the next image descriptor, then is reset after that image. A
    // graphic control block therefore applies only to the image that follows it.
    TDecodedFrame frame;
    for (;;) {
        const uint8_t kind = in.Byte();
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            const uint8_t label = in.Byte();
            std::vector<std::vector<uint8_t>> blocks;
            for (int size = in.Byte(); size != 0; size = in.Byte()) {
                blocks.emplace_back();
                for (int i = 0; i < size; ++i) blocks.back().push_back(in.Byte());
            }
            // A graphic control block must be a single 4-byte sub-block. Disposal is bits 2–4 of
            // its first byte, the delay comes from the next two bytes, and bit 0 enables the
            // transparent index.
            if (label == 0xF9 && !blocks.empty() && blocks[0].size() == 4) {
                frame.Disposal = (blocks[0][0] >> 2) & 7;
                frame.Delay = blocks[0][1] | (blocks[0][2] << 8);
                if (blocks[0][0] & 1) frame.TransparentIndex = blocks[0][3];
            }
            // The application identifier is not checked; any application extension whose second
            // sub-block starts with 1 sets the loop count.
            if (label == 0xFF && blocks.size() >= 2 && blocks[1].size() >= 3 && blocks[1][0] == 1)
                gif.LoopCount = blocks[1][1] | (blocks[1][2] << 8);
            continue;
        }
        // Any introducer other than extension, image or trailer throws.
        if (kind != 0x2C) throw std::runtime_error("unknown block " + std::to_string(kind));
        frame.Left = in.U16();
        frame.Top = in.U16();
        frame.Width = in.U16();
        frame.Height = in.U16();
        frame.Packed = in.Byte();
        frame.Interlaced = (frame.Packed & 0x40) != 0;
        if (frame.Packed & 0x80) frame.LocalTable = ReadTable(in, 2 << (frame.Packed & 7));
        frame.MinCodeSize = in.Byte();
        std::vector<uint8_t> data;
        for (int size = in.Byte(); size != 0; size = in.Byte()) {
            frame.SubBlockSizes.push_back(size);
            for (int i = 0; i < size; ++i) data.push_back(in.Byte());
        }
        DecodeLZW(frame, data);
        gif.Frames.push_back(std::move(frame));
        frame = TDecodedFrame{};
    }
    // Requires the trailer to be the file's last byte.
    if (!in.AtEnd()) throw std::runtime_error("bytes after the trailer");
    return gif;
}

// ---------------------------------------------------------------------------------------------
// External decoders

// ImageMagick's RGB of every frame, frames concatenated (each at its own size).
inline std::vector<uint8_t> ImageMagickRGB(const std::string& fileName) {
    testsupport::TempDir dir;
    const std::string out = dir.File("frames.rgb");
    std::string log;
    // A non-zero exit status throws with convert's output attached; otherwise the raw 8-bit RGB
    // dump is returned.
    if (testsupport::RunCommand("convert '" + fileName + "' -depth 8 'rgb:" + out + "'", &log) != 0)
        throw std::runtime_error("convert failed: " + log);
    return testsupport::ReadFile(out);
}

// ImageMagick's per-frame facts: "delay dispose" lines and the loop count ("Iterations").
inline std::string ImageMagickInfo(const std::string& fileName) {
    std::string text;
    // The exit status is ignored here. Each frame adds one line of delay, disposal, width and
    // height.
    testsupport::RunCommand("identify -format '%T %D %w %h\\n' '" + fileName + "'", &text);
    return text;
}

inline int ImageMagickIterations(const std::string& fileName) {
    std::string text;
    // Only frame [0] is inspected. Returns -1 when no "Iterations: " line appears, and std::stoi
    // throws if non-numeric text follows it.
    testsupport::RunCommand("identify -verbose '" + fileName + "[0]'", &text);
    const size_t at = text.find("Iterations: ");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 12));
}

// giflib's pixel indices of every frame, as stored (giftext -r), and its textual dump (gifbuild
// -d) of screen, tables, graphic control blocks and the loop count.
inline std::vector<uint8_t> GiflibIndices(const std::string& fileName) {
    testsupport::TempDir dir;
    const std::string out = dir.File("indices.raw");
    // giftext's output is redirected into a file in the temporary directory and read back as raw
    // bytes.
    if (testsupport::RunCommand("giftext -r '" + fileName + "' > '" + out + "'") != 0)
        throw std::runtime_error("giftext failed");
    return testsupport::ReadFile(out);
}

inline std::string GiflibDump(const std::string& fileName) {
    std::string text;
    if (testsupport::RunCommand("gifbuild -d '" + fileName + "'", &text) != 0)
        throw std::runtime_error("gifbuild failed: " + text);
    return text;
}

// True only when all four command-line tools are found.
inline bool HaveDecoders() {
    return testsupport::HaveTool("convert") && testsupport::HaveTool("identify") &&
           testsupport::HaveTool("giftext") && testsupport::HaveTool("gifbuild");
}

}  // namespace giftest
