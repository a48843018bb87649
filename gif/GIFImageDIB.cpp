// Errors, byte and sub-block stream routines, and row access to framework bitmaps.
#include <algorithm>
#include <cstring>
#include <new>

#include "gif/GIFImage.h"

void RaiseGIFError(const std::string& message) { throw GIFException(message); }

void RaiseLastGDIError() { throw EOutOfResources("Out of system resources"); }

int64_t AlignedRowBytes(int64_t width, int32_t bitsPerPixel, int32_t alignment) {
    int64_t bits = width * bitsPerPixel + alignment - 1;
    return (bits - bits % alignment) / 8;
}

int32_t BitsForColorCount(int32_t count) {
    if (count <= 0) return 0;
    int32_t bits = 1;
    while (bits < 31 && (int32_t{1} << bits) < count) ++bits;
    return bits;
}

// ---------------------------------------------------------------------------------------------
// Streams

void WriteByteToStream(TStream& stream, uint8_t value) { stream.WriteBuffer(&value, 1); }

uint8_t ReadByteFromStream(TStream& stream) {
    uint8_t value = 0;
    stream.ReadBuffer(&value, 1);
    return value;
}

void ReadExact(TStream& stream, void* buffer, int64_t count) {
    if (count <= 0) return;
    if (stream.Read(buffer, count) != count) RaiseGIFError("Premature end of data");
}

void WriteSubBlockStrings(TStream& stream, const TStrings& lines) {
    for (int32_t i = 0; i < lines.Count(); ++i) {
        const std::string line = lines[i];
        for (size_t start = 0; start < line.size(); start += 255) {
            size_t length = std::min<size_t>(255, line.size() - start);
            WriteByteToStream(stream, static_cast<uint8_t>(length));
            stream.WriteBuffer(line.data() + start, static_cast<int64_t>(length));
        }
    }
    WriteByteToStream(stream, 0);
}

void ReadSubBlockStrings(TStream& stream, TStrings& lines) {
    lines.Clear();
    uint8_t length = 0;
    while (stream.Read(&length, 1) == 1 && length != 0) {
        char block[255];
        ReadExact(stream, block, length);
        lines.Add(std::string(block, strnlen(block, length)));
    }
}

// ---------------------------------------------------------------------------------------------
// Bitmap row access

TPixelFormat BitmapPixelFormat(const TBitmap& bitmap) { return bitmap.PixelFormat(); }

void SetBitmapPixelFormat(TBitmap& bitmap, TPixelFormat pixelFormat) {
    bitmap.SetPixelFormat(pixelFormat);
}

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat) {
    SetBitmapPixelFormat(bitmap, pixelFormat);
}

uint8_t* TDIBReader::RowPointer(int32_t row) {
    return static_cast<uint8_t*>(bitmap_.ScanLine(row));
}

namespace {

constexpr int32_t kInfoHeaderSize = 40;
constexpr int32_t kFileHeaderSize = 14;

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    PutU16(at, value & 0xFFFF);
    PutU16(at + 2, value >> 16);
}

}  // namespace

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat, int32_t width, int32_t height,
                       HPALETTE palette)
    : TDIB(bitmap, pixelFormat), width_(width), height_(height), palette_(palette) {
    if (pixelFormat != TPixelFormat::pf8bit && pixelFormat != TPixelFormat::pf24bit) RaiseGIFError("Unsupported PixelFormat");
    if (width <= 0 || height <= 0) RaiseGIFError("Invalid image dimensions");
}

TDIBWriter::~TDIBWriter() = default;

// The header and colour table of a bottom-up BI_RGB bitmap, and its zeroed pixel block.
void TDIBWriter::CreateDIB() {
    const bool indexed = pixelFormat_ == TPixelFormat::pf8bit;
    const int32_t bitCount = indexed ? 8 : 24;
    rowBytes_ = AlignedRowBytes(width_, bitCount, 32);
    const int64_t infoSize = kInfoHeaderSize + (indexed ? 256 * 4 : 0);
    const int64_t blockSize = rowBytes_ * height_;
    // The file header of the stored form holds the total size in 32 bits.
    if (blockSize > int64_t{UINT32_MAX} - infoSize - kFileHeaderSize)
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");

    std::vector<uint8_t> info(static_cast<size_t>(infoSize), 0);
    // biSize, biWidth, biHeight, biPlanes, biBitCount, biCompression, biSizeImage,
    // biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant.
    PutU32(&info[0], kInfoHeaderSize);
    PutU32(&info[4], static_cast<uint32_t>(width_));
    PutU32(&info[8], static_cast<uint32_t>(height_));
    PutU16(&info[12], 1);
    PutU16(&info[14], static_cast<uint32_t>(bitCount));
    if (indexed) {
        uint32_t used = 0;
        if (palette_) {
            PALETTEENTRY entries[256];
            used = std::min<uint32_t>(GetPaletteEntries(palette_, 0, 256, entries), 256);
            for (uint32_t i = 0; i < used; ++i) {
                uint8_t* quad = &info[kInfoHeaderSize + 4 * i];
                quad[0] = entries[i].peBlue;
                quad[1] = entries[i].peGreen;
                quad[2] = entries[i].peRed;
            }
        }
        PutU32(&info[32], 256);
        PutU32(&info[36], used);
    }
    try {
        pixels_.assign(static_cast<size_t>(blockSize), 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    }
    info_ = std::move(info);
    created_ = true;
}

uint8_t* TDIBWriter::RowPointer(int32_t row) {
    if (!created_) CreateDIB();
    if (pixels_.empty()) RaiseGIFError("Image has no DIB");
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return pixels_.data() + static_cast<size_t>(height_ - 1 - row) * static_cast<size_t>(rowBytes_);
}

void TDIBWriter::Finish() {
    if (!created_) CreateDIB();
    // BITMAPFILEHEADER: type "BM", file size, two reserved words, offset of the pixels.
    const auto infoSize = static_cast<uint32_t>(info_.size());
    const auto blockSize = static_cast<uint32_t>(pixels_.size());
    uint8_t fileHeader[kFileHeaderSize] = {};
    PutU16(fileHeader, 19778);
    PutU32(fileHeader + 2, kFileHeaderSize + infoSize + blockSize);
    PutU32(fileHeader + 10, kFileHeaderSize + infoSize);

    TMemoryStream stream;
    stream.WriteBuffer(fileHeader, kFileHeaderSize);
    stream.WriteBuffer(info_.data(), infoSize);
    stream.WriteBuffer(pixels_.data(), blockSize);
    stream.SetPosition(0);
    bitmap_.LoadFromStream(stream);

    std::vector<uint8_t>().swap(info_);
    std::vector<uint8_t>().swap(pixels_);
    created_ = false;
}
