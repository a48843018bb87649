// Decoding the movie's bitmaps into Cairo image surfaces: JPEG images (with shared tables and
// alpha planes, or PNG and GIF images in their place) and lossless bitmaps (colour-mapped, 15-
// and 24-bit, with or without alpha).
#include <cairo.h>

#include <algorithm>

#include "graphics/JPEG.h"
#include "player/media/SWFPlayerLoadImage.h"
#include "player/render/SWFPlayerCairo.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsBitmaps.h"

// Cairo returns an error surface instead of null when it cannot make the surface, so the status is
// checked; a surface without a pixel buffer is destroyed too. A non-null result therefore always
// has pixels to write, and the caller owns it.
cairo_surface_t* NewSurface(cairo_format_t Format, int Width, int Height) {
    cairo_surface_t* surface = cairo_image_surface_create(Format, Width, Height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_data(surface)) return surface;
    cairo_surface_destroy(surface);
    return nullptr;
}

namespace {

// A JPEG stream rebuilt from pieces (tables and image data, each possibly carrying its own SOI
// and EOI): one SOI, every segment and scan in order, one EOI.
std::vector<uint8_t> JoinJPEG(const std::vector<const TBytes*>& Parts) {
    // The pieces are concatenated first so that the marker walk runs across the tables and the
    // image data as a single stream.
    std::vector<uint8_t> input;
    for (const TBytes* part : Parts) input.insert(input.end(), part->begin(), part->end());
    // The output gets exactly one SOI here, because every SOI and EOI met in the input is dropped
    // below.
    std::vector<uint8_t> out = {0xFF, 0xD8};
    size_t pos = 0;
    const size_t n = input.size();
    while (pos + 1 < n) {
        // The walk stops at the first byte that does not start a marker, and everything after it
        // is left out of the output.
        if (input[pos] != 0xFF) break;
        const uint8_t marker = input[pos + 1];
        // Fill bytes of 0xFF before a marker are skipped one at a time until the real marker code
        // is reached.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9) {
            pos += 2;
            continue;
        }
        // Restart markers and TEM have no length field, so only their two bytes are copied.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            out.insert(out.end(), input.begin() + long(pos), input.begin() + long(pos + 2));
            pos += 2;
            continue;
        }
        // A segment needs its marker and its two length bytes in the input; a cut-off segment
        // header ends the walk.
        if (pos + 4 > n) break;
        // The big-endian length counts its own two bytes and the payload, but not the marker. For
        // example, FF DB 00 43 gives a length of 67, so the segment ends at pos + 69.
        const size_t length = size_t(input[pos + 2]) << 8 | input[pos + 3];
        // The end is clamped to the input, so a segment whose data runs short is copied only as
        // far as the data goes.
        const size_t end = std::min(n, pos + 2 + length);
        out.insert(out.end(), input.begin() + long(pos), input.begin() + long(end));
        pos = end;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
            size_t scan = pos;
            // Scanning goes on past FF 00 (a stuffed byte) and FF D0 to FF D7 (restarts). It stops
            // at any other FF xx pair, such as FF D9 or the FF D8 that opens a next piece.
            while (scan + 1 < n && !(input[scan] == 0xFF && input[scan + 1] != 0 &&
                                     !(input[scan + 1] >= 0xD0 && input[scan + 1] <= 0xD7)))
                ++scan;
            // When no ending marker is found, everything left in the input, including its last
            // byte, counts as scan data.
            if (scan + 1 >= n) scan = n;
            out.insert(out.end(), input.begin() + long(pos), input.begin() + long(scan));
            pos = scan;
        }
    }
    // A single EOI closes the stream whether or not the input had one.
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// The pixel count a JPEG stream's frame header declares, or 0 when it has none.
uint64_t JPEGPixelCount(const std::vector<uint8_t>& Data) {
    // The walk starts past the SOI that JoinJPEG always writes first.
    size_t pos = 2;
    // Nine bytes are needed so that a frame header's height and width fields, at offsets 5 to 8,
    // lie within the data.
    while (pos + 9 <= Data.size() && Data[pos] == 0xFF) {
        const uint8_t marker = Data[pos + 1];
        // Frame headers are C0 to CF, except C4 (Huffman tables), C8 and CC (arithmetic
        // conditioning), which use the same range.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const uint32_t height = uint32_t(Data[pos + 5]) << 8 | Data[pos + 6];
            const uint32_t width = uint32_t(Data[pos + 7]) << 8 | Data[pos + 8];
            return uint64_t(width) * height;
        }
        // A frame header must come before the first scan, so the search ends at SOS.
        if (marker == 0xDA) break;
        pos += 2 + (size_t(Data[pos + 2]) << 8 | Data[pos + 3]);
    }
    return 0;
}

bool StartsWith(const TBytes& Data, std::initializer_list<uint8_t> Prefix) {
    return Data.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Data.begin());
}

// A PNG or GIF image in a JPEG tag's place, as the tag may hold one from SWF 8 on: its first
// image, premultiplied. An alpha plane beside such data does not apply to it.
cairo_surface_t* DecodeEmbeddedImage(const TBytes& Data, bool PNG) {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::string error;
    const bool decoded = PNG ? DecodePNG(Data.data(), Data.size(), int64_t(kMaxBitmapPixels), width, height, pixels, error)
                             : DecodeGIF(Data.data(), Data.size(), int64_t(kMaxBitmapPixels), width, height, pixels, error);
    // The pixel buffer must hold at least width × height words before any row is copied out of it.
    if (!decoded || width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return nullptr;
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!surface) return nullptr;
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    // The decoded pixels are packed width words per row, while the surface's rows lie stride bytes
    // apart, so they are copied row by row as words, unchanged.
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.begin() + std::ptrdiff_t(y) * width, width,
                    reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride)));
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

cairo_surface_t* DecodeJPEG(const TSWFDefineBits& Tag, const TSWFObject* Tables) {
    // DefineBits itself holds only JPEG data; the later forms may hold PNG or GIF.
    if (Tag.TagID != 6 && StartsWith(Tag.Data, {0x89, 'P', 'N', 'G'})) return DecodeEmbeddedImage(Tag.Data, true);
    // The signature checks above pick PNG or GIF for the later tag forms; anything else goes on as
    // JPEG.
    if (Tag.TagID != 6 && StartsWith(Tag.Data, {'G', 'I', 'F', '8'})) return DecodeEmbeddedImage(Tag.Data, false);
    std::vector<const TBytes*> parts;
    // Only tag 6 takes the shared tables, which are put ahead of its own data so that their
    // segments precede the frame.
    if (Tag.TagID == 6 && Tables) parts.push_back(&static_cast<const TSWFJPEGTables*>(Tables)->Data);
    parts.push_back(&Tag.Data);
    const std::vector<uint8_t> jpegData = JoinJPEG(parts);
    // The size is checked before the decoder allocates for it.
    const uint64_t declaredPixels = JPEGPixelCount(jpegData);
    // A stream with no frame header gives 0 and is rejected, as is one that declares more than
    // kMaxBitmapPixels.
    if (declaredPixels == 0 || declaredPixels > kMaxBitmapPixels) return nullptr;
    TBitmap bitmap;
    try {
        TMemoryStream stream;
        stream.WriteBuffer(jpegData.data(), int64_t(jpegData.size()));
        stream.SetPosition(0);
        TJPEGImage jpeg;
        jpeg.LoadFromStream(stream);
        bitmap.Assign(jpeg.Bitmap());
        // Forcing 24-bit makes every scan line three bytes per pixel in B, G, R order, as the loop
        // below reads them.
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    } catch (const std::exception&) {
        return nullptr;
    }
    const int width = bitmap.Width(), height = bitmap.Height();
    // The decoded size is checked again, because the decoder's result, not the header, decides the
    // loop bounds.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxBitmapPixels) return nullptr;
    TBytes alpha;
    if (auto* withAlpha = dynamic_cast<const TSWFDefineBitsJPEG3*>(&Tag); withAlpha && !withAlpha->AlphaData.empty()) {
        const size_t count = size_t(width) * size_t(height);
        try {
            alpha = ZDecompressBytes(withAlpha->AlphaData.data(), withAlpha->AlphaData.size(), count, count + 65536);
        } catch (const std::exception&) {
            alpha.clear();
        }
        // A short or failed alpha plane is padded with 255, so the pixels it lacks are opaque. For
        // example, a 4×2 image with 5 alpha bytes leaves its last 3 pixels opaque, and after a
        // failed inflate every pixel is opaque.
        if (alpha.size() < count) alpha.resize(count, 255);
    }
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!surface) return nullptr;
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            uint32_t b = in[x * 3], g = in[x * 3 + 1], r = in[x * 3 + 2], a = 255;
            if (!alpha.empty()) {
                // The colour planes are stored premultiplied already: clamped to the alpha only.
                a = alpha[size_t(y) * size_t(width) + size_t(x)];
                r = std::min(r, a);
                g = std::min(g, a);
                b = std::min(b, a);
            }
            // Each pixel is stored as a native-endian word with A, R, G, B from the high byte
            // down, the layout of CAIRO_FORMAT_ARGB32.
            out[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* DecodeLossless(const TSWFDefineBitsLossless& Tag) {
    // Tag 36 carries alpha both in colour-table entries (4 bytes instead of 3) and in 24-bit
    // pixels.
    const bool withAlpha = Tag.TagID == 36;
    const size_t width = Tag.BitmapWidth, height = Tag.BitmapHeight;
    // The product is formed in 64 bits, so a huge width × height cannot wrap before it is compared
    // with the limit.
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxBitmapPixels) return nullptr;
    size_t tableSize = 0, rowBytes = 0;
    switch (Tag.BitmapFormat) {
        case TSWFDefineBitsLossless::fmtColorMapped:
            // The stored table size is the entry count less one. For example, 255 gives 256
            // entries, which take 768 bytes, or 1024 with alpha.
            tableSize = (size_t(Tag.BitmapColorTableSize) + 1) * (withAlpha ? 4 : 3);
            // Colour-mapped rows are padded to a multiple of 4 bytes, so a width of 5 takes 8
            // bytes.
            rowBytes = (width + 3) & ~size_t(3);
            break;
        case TSWFDefineBitsLossless::fmtRGB15:
            if (withAlpha) return nullptr;
            // At two bytes per pixel, a width of 3 gives 6 bytes, padded to 8.
            rowBytes = (width * 2 + 3) & ~size_t(3);
            break;
        case TSWFDefineBitsLossless::fmtRGB24:
            rowBytes = width * 4;
            break;
        default:
            return nullptr;
    }
    const size_t expected = tableSize + rowBytes * height;
    TBytes pixels;
    try {
        pixels = ZDecompressBytes(Tag.Data.data(), Tag.Data.size(), expected, expected + 65536);
    } catch (const std::exception&) {
        return nullptr;
    }
    // Rows the data lacks stay transparent.
    pixels.resize(std::max(pixels.size(), expected), 0);
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, int(width), int(height));
    if (!surface) return nullptr;
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const uint8_t* table = pixels.data();
    const size_t entries = size_t(Tag.BitmapColorTableSize) + 1;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + tableSize + y * rowBytes;
        auto* out = reinterpret_cast<uint32_t*>(data + y * size_t(stride));
        for (size_t x = 0; x < width; ++x) {
            uint32_t a = 255, r = 0, g = 0, b = 0;
            if (Tag.BitmapFormat == TSWFDefineBitsLossless::fmtColorMapped) {
                const size_t index = row[x];
                // An index past the table gives a transparent black pixel. With 16 entries, index
                // 20 gives 0.
                if (index >= entries) {
                    a = 0;
                } else if (withAlpha) {
                    r = table[index * 4];
                    g = table[index * 4 + 1];
                    b = table[index * 4 + 2];
                    a = table[index * 4 + 3];
                } else {
                    r = table[index * 3];
                    g = table[index * 3 + 1];
                    b = table[index * 3 + 2];
                }
            } else if (Tag.BitmapFormat == TSWFDefineBitsLossless::fmtRGB15) {
                // The 15-bit value is read big-endian; its top bit is ignored.
                const uint32_t v = uint32_t(row[x * 2]) << 8 | row[x * 2 + 1];
                // Each 5-bit channel is widened to 8 bits by repeating its top three bits below
                // it: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                r = (v >> 10 & 31) << 3 | (v >> 12 & 7);
                g = (v >> 5 & 31) << 3 | (v >> 7 & 7);
                b = (v & 31) << 3 | (v >> 2 & 7);
            } else {
                // A 24-bit pixel holds four bytes: alpha (ignored without alpha, which then reads
                // as opaque), then R, G, B.
                a = withAlpha ? row[x * 4] : 255;
                r = row[x * 4 + 1];
                g = row[x * 4 + 2];
                b = row[x * 4 + 3];
            }
            // Colours with alpha are stored premultiplied; a value above its alpha is clamped.
            out[x] = a << 24 | std::min(r, a) << 16 | std::min(g, a) << 8 | std::min(b, a);
        }
    }
    // Cairo must be told that the pixels were written straight into its buffer before the surface
    // is drawn from.
    cairo_surface_mark_dirty(surface);
    return surface;
}
