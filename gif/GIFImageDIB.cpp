// Errors, byte and sub-block stream routines, and row access to framework bitmaps.
#include <algorithm>
#include <cstring>
#include <new>

#include "gif/GIFImage.h"

// Every GIF format error leaves through this one exception type.
void RaiseGIFError(const std::string& message) { throw GIFException(message); }

void RaiseLastGDIError() { throw EOutOfResources("Out of system resources"); }

int64_t AlignedRowBytes(int64_t width, int32_t bitsPerPixel, int32_t alignment) {
    // Rounds the row's bit length up to a multiple of alignment bits, then converts to bytes. For
    // example width 5 at 24 bits with alignment 32: 151 bits becomes 128, which is 16 bytes.
    int64_t bits = width * bitsPerPixel + alignment - 1;
    return (bits - bits % alignment) / 8;
}

// Returns the smallest bit count, at least 1, whose power of two holds count: 2 gives 1, 3 gives
// 2, 256 gives 8 and 257 gives 9. Zero or a negative count gives 0. The cap of 31 keeps the shift
// inside int32_t.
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
    // A zero or negative count reads nothing and cannot raise.
    if (count <= 0) return;
    if (stream.Read(buffer, count) != count) RaiseGIFError("Premature end of data");
}

void WriteSubBlockStrings(TStream& stream, const TStrings& lines) {
    for (int32_t i = 0; i < lines.Count(); ++i) {
        const std::string line = lines[i];
        // Each line is split into 255-byte sub-blocks, each with a length prefix; a 300-byte line
        // writes a 255-byte block and a 45-byte block. An empty line writes nothing, and a single
        // zero byte ends the whole list.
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
    // Reading stops at the zero terminator or at the end of the stream. Each sub-block becomes its
    // own line, so a line longer than 255 bytes reads back as several.
    while (stream.Read(&length, 1) == 1 && length != 0) {
        char block[255];
        ReadExact(stream, block, length);
        // strnlen cuts a block at its first NUL byte.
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
    // The bitmap is converted before any row is read, so ScanLine returns rows in the requested
    // layout.
    SetBitmapPixelFormat(bitmap, pixelFormat);
}

uint8_t* TDIBReader::RowPointer(int32_t row) {
    return static_cast<uint8_t*>(bitmap_.ScanLine(row));
}

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat, int32_t width, int32_t height,
                       HPALETTE palette)
    : TDIB(bitmap, pixelFormat), width_(width), height_(height), palette_(palette) {
    // Only 8-bit and 24-bit output is accepted. The section itself is created lazily, on the first
    // RowPointer or Finish call.
    if (pixelFormat != TPixelFormat::pf8bit && pixelFormat != TPixelFormat::pf24bit) RaiseGIFError("Unsupported PixelFormat");
    if (width <= 0 || height <= 0) RaiseGIFError("Invalid image dimensions");
}

TDIBWriter::~TDIBWriter() {
    // The handle is still set here only when Finish never took it.
    if (handle_) DeleteObject(handle_);
}

// A bottom-up BI_RGB section with the palette's colours as its table; the rows are written
// straight into it, and Finish hands it to the bitmap without a copy.
void TDIBWriter::CreateDIB() {
    const bool indexed = pixelFormat_ == TPixelFormat::pf8bit;
    BITMAPINFO info;
    info.bmiHeader.biWidth = width_;
    // A positive height makes the section bottom-up, which RowPointer has to reverse.
    info.bmiHeader.biHeight = height_;
    info.bmiHeader.biBitCount = static_cast<uint16_t>(indexed ? 8 : 24);
    if (indexed) {
        std::fill(std::begin(info.bmiColors), std::end(info.bmiColors), RGBQUAD{});
        uint32_t used = 0;
        if (palette_) {
            PALETTEENTRY entries[256];
            used = std::min<uint32_t>(GetPaletteEntries(palette_, 0, 256, entries), 256);
            for (uint32_t i = 0; i < used; ++i)
                info.bmiColors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        }
        // A full table, the entries past the palette's black.
        info.bmiHeader.biClrUsed = 256;
        info.bmiHeader.biClrImportant = used;
    }
    // Rows are padded to 32-bit boundaries.
    rowBytes_ = AlignedRowBytes(width_, info.bmiHeader.biBitCount, 32);
    void* bits = nullptr;
    handle_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!handle_ || !bits) throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    bits_ = static_cast<uint8_t*>(bits);
}

uint8_t* TDIBWriter::RowPointer(int32_t row) {
    if (!handle_) CreateDIB();
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    // Row 0 is the last row stored; with height 4, row 0 starts at 3 × rowBytes_.
    return bits_ + static_cast<size_t>(height_ - 1 - row) * static_cast<size_t>(rowBytes_);
}

void TDIBWriter::Finish() {
    if (!handle_) CreateDIB();
    // The bitmap takes the section as a freshly loaded one: its old palette goes, the section's
    // table gives the new one.
    if (HPALETTE old = bitmap_.ReleasePalette()) DeleteObject(old);
    bitmap_.SetHandle(handle_);
    bitmap_.SetPixelFormat(pixelFormat_);   // same layout: only records the format
    // Clearing the handle keeps the destructor from deleting the section the bitmap now owns.
    handle_ = nullptr;
    bits_ = nullptr;
}
