// TIcon: ICO and CUR files read into an icon handle, written back as a one-image ICO file.
#include "graphics/Icon.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "loaders/DynamicLibrary.h"

namespace {

// Images wider or higher than this are refused; no icon comes near it, and it bounds what a
// PNG image can make us allocate.
constexpr int32_t kMaxIconSide = 4096;

constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void InvalidIcon() { throw EInvalidGraphic("Invalid icon"); }

// A bounded little-endian view of bytes: reads past its end raise "Invalid icon".
class ByteView {
public:
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Size() const { return size_; }
    const uint8_t* At(size_t offset, size_t count) const {
        if (offset > size_ || count > size_ - offset) InvalidIcon();
        return data_ + offset;
    }
    uint8_t U8(size_t offset) const { return *At(offset, 1); }
    uint16_t U16(size_t offset) const {
        const uint8_t* p = At(offset, 2);
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t U32(size_t offset) const {
        const uint8_t* p = At(offset, 4);
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    // The part from offset, at most count bytes long.
    ByteView Sub(size_t offset, size_t count) const {
        if (offset > size_) InvalidIcon();
        return ByteView(data_ + offset, std::min(count, size_ - offset));
    }
    bool IsPNG() const { return size_ >= 8 && std::memcmp(data_, kPNGSignature, 8) == 0; }

private:
    const uint8_t* data_;
    size_t size_;
};

// One directory entry: width, height, colour count, reserved (bytes); planes or hot spot x,
// bits per pixel or hot spot y (16 bits each); data size, data offset (32 bits each).
struct DirEntry {
    int32_t width = 0;    // 0 in the file means 256
    int32_t height = 0;
    int32_t depth = 0;    // as the image data says, where it can be read
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    ByteView data{nullptr, 0};
};

int32_t DepthOf(const ByteView& data, uint16_t bitCount, uint8_t colorCount) {
    if (data.IsPNG()) return 32;
    if (data.Size() >= 16) return data.U16(14);   // biBitCount
    if (bitCount) return bitCount;
    int32_t depth = 0;
    while (depth < 8 && (1 << depth) < colorCount) ++depth;
    return depth;
}

// A bitmap handle deleted at the end of the scope unless released.
class OwnedBitmap {
public:
    explicit OwnedBitmap(HBITMAP bitmap = nullptr) : bitmap_(bitmap) {}
    ~OwnedBitmap() {
        if (bitmap_) DeleteObject(bitmap_);
    }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    HBITMAP Get() const { return bitmap_; }
    void Reset(HBITMAP bitmap) {
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = bitmap;
    }

private:
    HBITMAP bitmap_;
};

int64_t RowBytes(int64_t width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

// A device-independent bitmap of the given depth with zeroed pixels; rows bottom-up unless
// topDown. colors gives the palette of depths up to 8 bits.
HBITMAP NewDIB(int32_t width, int32_t height, int bitsPerPixel, bool topDown, const RGBQUAD* colors,
               uint32_t colorCount, uint8_t*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = topDown ? -height : height;
    info.bmiHeader.biBitCount = uint16_t(bitsPerPixel);
    if (bitsPerPixel <= 8) {
        info.bmiHeader.biClrUsed = colorCount;
        std::copy(colors, colors + colorCount, info.bmiColors);
    }
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap) throw EOutOfResources("Out of system resources");
    bits = static_cast<uint8_t*>(pixels);
    return bitmap;
}

constexpr RGBQUAD kMonoColors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// A BMP-form image: the info header (height doubled), the palette, the XOR rows and the AND
// rows, both bottom-up. A 32-bit image whose AND rows are missing takes its mask from alpha 0.
void DecodeBMPImage(const ByteView& data, OwnedBitmap& color, OwnedBitmap& mask, int32_t& width, int32_t& height) {
    const uint32_t headerSize = data.U32(0);
    if (headerSize < 40 || headerSize > data.Size()) InvalidIcon();
    const auto biWidth = int32_t(data.U32(4));
    const auto biHeight = int32_t(data.U32(8));
    const uint16_t bits = data.U16(14);
    const uint32_t compression = data.U32(16);
    const uint32_t colorsUsed = data.U32(32);
    if (biWidth <= 0 || biWidth > kMaxIconSide || biHeight < 2 || biHeight / 2 > kMaxIconSide) InvalidIcon();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) InvalidIcon();
    if (compression != BI_RGB) InvalidIcon();
    width = biWidth;
    height = biHeight / 2;

    // Palette: biClrUsed entries (all of the depth when 0); deeper images may carry an optional
    // table, which is skipped.
    uint32_t paletteCount = 0;
    if (bits <= 8) {
        paletteCount = colorsUsed ? colorsUsed : (1u << bits);
        if (paletteCount > (1u << bits)) InvalidIcon();
    } else if (colorsUsed > 256) {
        InvalidIcon();
    }
    const size_t paletteOffset = headerSize;
    const size_t paletteBytes = 4 * size_t(bits <= 8 ? paletteCount : colorsUsed);
    RGBQUAD colors[256] = {};
    const uint8_t* palette = data.At(paletteOffset, paletteBytes);
    for (uint32_t i = 0; i < paletteCount; ++i)
        colors[i] = RGBQUAD{palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], 0};

    const size_t xorOffset = paletteOffset + paletteBytes;
    const auto xorBytes = size_t(RowBytes(width, bits) * height);
    const auto andBytes = size_t(RowBytes(width, 1) * height);
    const uint8_t* xorRows = data.At(xorOffset, xorBytes);
    const bool haveMask = data.Size() - xorOffset - xorBytes >= andBytes;
    if (!haveMask && bits != 32) InvalidIcon();

    uint8_t* colorBits = nullptr;
    color.Reset(NewDIB(width, height, bits, false, colors, paletteCount, colorBits));
    std::memcpy(colorBits, xorRows, xorBytes);
    uint8_t* maskBits = nullptr;
    mask.Reset(NewDIB(width, height, 1, false, kMonoColors, 2, maskBits));
    if (haveMask) {
        std::memcpy(maskBits, data.At(xorOffset + xorBytes, andBytes), andBytes);
    } else {
        const auto xorStride = size_t(RowBytes(width, 32)), andStride = size_t(RowBytes(width, 1));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (xorRows[size_t(y) * xorStride + 4 * size_t(x) + 3] == 0)
                    maskBits[size_t(y) * andStride + size_t(x) / 8] |= uint8_t(0x80 >> (x & 7));
    }
}

// libpng is opened at the first PNG-compressed icon, so that a program that reads none starts
// without loading it.
#define FW_ICON_PNG_FUNCTIONS(X) X(png_image_begin_read_from_memory) X(png_image_finish_read) X(png_image_free)

struct TIconPNGFunctions {
    FW_ICON_PNG_FUNCTIONS(FW_LIBRARY_MEMBER)
};

const TIconPNGFunctions& IconPNGLib() {
    static const TLoadedLibrary<TIconPNGFunctions> loaded = [] {
        TLoadedLibrary<TIconPNGFunctions> result;
        TIconPNGFunctions& table = result.Functions;
        const std::string name = "libpng" + std::to_string(PNG_LIBPNG_VER_DLLNUM) + ".so." +
                                 std::to_string(PNG_LIBPNG_VER_SONUM);
        result.Error = LoadLibraryFunctions({name.c_str()}, {FW_ICON_PNG_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    if (!loaded.Error.empty()) throw EInvalidGraphic("PNG icons are not available: " + loaded.Error);
    return loaded.Functions;
}

// A PNG-compressed image: 32 bits with alpha; the mask is set where alpha is 0.
void DecodePNGImage(const ByteView& data, OwnedBitmap& color, OwnedBitmap& mask, int32_t& width, int32_t& height) {
    const TIconPNGFunctions& png = IconPNGLib();
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png.png_image_begin_read_from_memory(&image, data.At(0, data.Size()), data.Size())) InvalidIcon();
    if (image.width == 0 || image.height == 0 || image.width > uint32_t(kMaxIconSide) ||
        image.height > uint32_t(kMaxIconSide)) {
        png.png_image_free(&image);
        InvalidIcon();
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    image.format = PNG_FORMAT_BGRA;
    uint8_t* colorBits = nullptr;
    try {
        color.Reset(NewDIB(width, height, 32, true, nullptr, 0, colorBits));
    } catch (...) {
        png.png_image_free(&image);
        throw;
    }
    if (!png.png_image_finish_read(&image, nullptr, colorBits, png_int_32(width) * 4, nullptr)) InvalidIcon();
    uint8_t* maskBits = nullptr;
    mask.Reset(NewDIB(width, height, 1, true, kMonoColors, 2, maskBits));
    const auto andStride = size_t(RowBytes(width, 1));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (colorBits[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] == 0)
                maskBits[size_t(y) * andStride + size_t(x) / 8] |= uint8_t(0x80 >> (x & 7));
}

// Reads the directory (reserved 0, type 1 or 2, count; then the entries) and makes an icon of
// its largest, then deepest, image.
HICON DecodeIconFile(const ByteView& file, int32_t& width, int32_t& height) {
    if (file.Size() < 6 || file.U16(0) != 0) InvalidIcon();
    const uint16_t type = file.U16(2);
    const uint16_t count = file.U16(4);
    if ((type != 1 && type != 2) || count == 0) InvalidIcon();
    const size_t directoryEnd = 6 + 16 * size_t(count);
    if (directoryEnd > file.Size()) InvalidIcon();

    std::vector<DirEntry> entries;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = 6 + 16 * size_t(i);
        DirEntry e;
        e.width = file.U8(at) ? file.U8(at) : 256;
        e.height = file.U8(at + 1) ? file.U8(at + 1) : 256;
        e.planes = file.U16(at + 4);
        e.bitCount = file.U16(at + 6);
        const uint32_t size = file.U32(at + 8);
        const uint32_t offset = file.U32(at + 12);
        // The data lies after the directory and inside the file; a size that runs past the end
        // of the file is cut to what the file holds.
        if (size == 0 || offset < directoryEnd || offset >= file.Size()) InvalidIcon();
        e.data = file.Sub(offset, size);
        e.depth = DepthOf(e.data, e.bitCount, file.U8(at + 2));
        entries.push_back(e);
    }
    const DirEntry& chosen = *std::max_element(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int64_t areaA = int64_t(a.width) * a.height, areaB = int64_t(b.width) * b.height;
        return areaA != areaB ? areaA < areaB : a.depth < b.depth;
    });

    OwnedBitmap color, mask;
    if (chosen.data.IsPNG())
        DecodePNGImage(chosen.data, color, mask, width, height);
    else
        DecodeBMPImage(chosen.data, color, mask, width, height);
    ICONINFO info;
    info.fIcon = type == 1;
    if (type == 2) {
        info.xHotspot = chosen.planes;
        info.yHotspot = chosen.bitCount;
    }
    info.hbmColor = color.Get();
    info.hbmMask = mask.Get();
    HICON icon = CreateIconIndirect(&info);
    if (!icon) throw EOutOfResources("Out of system resources");
    return icon;
}

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// The rows of a bitmap, bottom-up, at the given depth, and its colour table for palette depths.
std::vector<uint8_t> BitmapRows(HBITMAP bitmap, int32_t width, int32_t height, int bitsPerPixel, RGBQUAD* colors) {
    std::vector<uint8_t> rows(size_t(RowBytes(width, bitsPerPixel) * height));
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = uint16_t(bitsPerPixel);
    if (GetDIBits(GetDC(nullptr), bitmap, 0, uint32_t(height), rows.data(), &info, DIB_RGB_COLORS) != height)
        throw EInvalidGraphic("Invalid icon");
    if (colors && bitsPerPixel <= 8) std::copy(info.bmiColors, info.bmiColors + (1u << bitsPerPixel), colors);
    return rows;
}

}  // namespace

TIcon::TIcon() = default;

TIcon::~TIcon() {
    if (handle_) DestroyIcon(handle_);
}

void TIcon::SetWidth(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::ReplaceHandle(HICON handle) {
    if (handle_ && handle_ != handle) DestroyIcon(handle_);
    handle_ = handle;
    width_ = height_ = 0;
    ICONINFO info;
    if (handle && GetIconInfo(handle, &info)) {
        BITMAP record;
        if (GetObject(info.hbmMask, sizeof(record), &record)) {
            width_ = record.bmWidth;
            height_ = info.hbmColor ? record.bmHeight : record.bmHeight / 2;
        }
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
}

void TIcon::SetHandle(HICON handle) {
    if (handle == handle_) return;
    ReplaceHandle(handle);
    Changed(this);
}

HICON TIcon::ReleaseHandle() {
    HICON handle = handle_;
    handle_ = nullptr;
    width_ = height_ = 0;
    Changed(this);
    return handle;
}

void TIcon::Assign(const TPersistent& source) {
    if (auto* icon = dynamic_cast<const TIcon*>(&source)) {
        if (icon == this) return;
        HICON copy = nullptr;
        if (icon->handle_) {
            copy = CopyIcon(icon->handle_);
            if (!copy) throw EOutOfResources("Out of system resources");
        }
        SetHandle(copy);
        return;
    }
    TGraphic::Assign(source);
}

void TIcon::LoadFromStream(TStream& stream) {
    const int64_t remaining = stream.Size() - stream.Position();
    if (remaining < 6) InvalidIcon();
    std::vector<uint8_t> bytes(static_cast<size_t>(remaining));
    stream.ReadBuffer(bytes.data(), remaining);
    int32_t width = 0, height = 0;
    HICON icon = DecodeIconFile(ByteView(bytes.data(), bytes.size()), width, height);
    ReplaceHandle(icon);
    Changed(this);
}

void TIcon::SaveToStream(TStream& stream) {
    if (!handle_) return;
    ICONINFO info;
    if (!GetIconInfo(handle_, &info)) throw EInvalidGraphic("Invalid icon");
    OwnedBitmap mask(info.hbmMask), color(info.hbmColor);
    const int32_t width = width_, height = height_;

    // The colour image keeps a depth the format holds; others are written with 32 bits. A
    // monochrome icon writes its XOR half as a 1-bit image.
    int bits = 1;
    RGBQUAD colors[256] = {};
    std::vector<uint8_t> xorRows, andRows;
    if (color.Get()) {
        BITMAP record;
        if (!GetObject(color.Get(), sizeof(record), &record)) throw EInvalidGraphic("Invalid icon");
        bits = record.bmBitsPixel;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) bits = 32;
        xorRows = BitmapRows(color.Get(), width, height, bits, colors);
        andRows = BitmapRows(mask.Get(), width, height, 1, nullptr);
    } else {
        std::vector<uint8_t> both = BitmapRows(mask.Get(), width, 2 * height, 1, nullptr);
        const size_t half = both.size() / 2;   // bottom-up: the XOR half comes first
        xorRows.assign(both.begin(), both.begin() + ptrdiff_t(half));
        andRows.assign(both.begin() + ptrdiff_t(half), both.end());
        std::copy(kMonoColors, kMonoColors + 2, colors);
    }
    const uint32_t paletteCount = bits <= 8 ? (1u << bits) : 0;
    const auto imageBytes = uint32_t(40 + 4 * paletteCount + xorRows.size() + andRows.size());

    // Header (reserved, type 1, one image), the directory entry, then the image.
    std::vector<uint8_t> out;
    out.reserve(6 + 16 + imageBytes);
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, 1);
    out.push_back(uint8_t(width >= 256 ? 0 : width));
    out.push_back(uint8_t(height >= 256 ? 0 : height));
    out.push_back(uint8_t(bits < 8 ? paletteCount : 0));
    out.push_back(0);
    PutU16(out, 1);
    PutU16(out, uint32_t(bits));
    PutU32(out, imageBytes);
    PutU32(out, 6 + 16);
    // Info header: size, width, doubled height, planes, bits, compression, image size, pixels per
    // metre x and y, colours used and important.
    PutU32(out, 40);
    PutU32(out, uint32_t(width));
    PutU32(out, uint32_t(2 * height));
    PutU16(out, 1);
    PutU16(out, uint32_t(bits));
    PutU32(out, BI_RGB);
    PutU32(out, uint32_t(xorRows.size() + andRows.size()));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    for (uint32_t i = 0; i < paletteCount; ++i) {
        out.push_back(colors[i].rgbBlue);
        out.push_back(colors[i].rgbGreen);
        out.push_back(colors[i].rgbRed);
        out.push_back(0);
    }
    out.insert(out.end(), xorRows.begin(), xorRows.end());
    out.insert(out.end(), andRows.begin(), andRows.end());
    stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
    if (!handle_ || rect.IsEmpty()) return;
    HDC dc = canvas.Handle();
    if (!dc) return;
    DrawIconEx(dc, rect.Left, rect.Top, handle_, rect.Width(), rect.Height(), 0, nullptr, DI_NORMAL);
}
