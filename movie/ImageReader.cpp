/*
 * Reads BMP files and GDI bitmaps into TBMPReader, which keeps a BITMAPINFO (the header plus 256
 * colour entries, whose first three double as bit-field masks). Its pixels live either in its own
 * DIB section, selected into a memory DC, or in memory the caller supplies. ReadBMP checks a file
 * against its own size before memory is taken, builds a BITMAPINFO and passes it through
 * LoadFromInfoInto to SetFormat. SetFormat validates the layout, computes stride and channel
 * shifts, keeps or recreates the section and rebuilds Rows_, one pointer per stored row; the
 * pixels are then read or run-length decoded into those rows. Pixel access, copying, filling,
 * alpha handling and colour counting all read the layout fields SetFormat leaves, and a failed
 * load clears the reader.
 */
#include "movie/ImageReader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "graphics/Graphics.h"
#include "rtl/SysUtils.h"

namespace {

// The most pixel memory one bitmap may take (what a DIB section holds at most).
constexpr int64_t kMaxPixelBytes = int64_t(1) << 30;

// The pixel depths BMP defines; SetFormat and ReadBMP refuse any other depth.
bool ValidBitCount(int Bits) {
    return Bits == 1 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32;
}

// Little-endian reads, the byte order of every BMP field.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

[[noreturn]] void BadBMP(const std::string& Reason) {
    throw Exception("Invalid BMP file: " + Reason);
}

// A bit-field mask kept in a colour-table entry, and back.
uint32_t QuadValue(const RGBQUAD& Entry) {
    // The entry's four bytes are read as a little-endian word, so a mask stored by ValueQuad comes
    // back unchanged.
    return uint32_t(Entry.rgbBlue) | uint32_t(Entry.rgbGreen) << 8 | uint32_t(Entry.rgbRed) << 16 |
           uint32_t(Entry.rgbReserved) << 24;
}

RGBQUAD ValueQuad(uint32_t Value) {
    return RGBQUAD{uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16), uint8_t(Value >> 24)};
}

// Colours in this file are 0x00RRGGBB, as MakeColor builds them.
uint8_t Red(uint32_t Color) { return uint8_t(Color >> 16); }
uint8_t Green(uint32_t Color) { return uint8_t(Color >> 8); }
uint8_t Blue(uint32_t Color) { return uint8_t(Color); }

// The run-length loop of both depths: a (count, value) pair with a count is a run; a zero count
// starts an escape: 0 ends the row, 1 the bitmap, 2 moves by the two bytes after it, and any
// other value is that many literal pixels. Run fills a run; Literal fills the literal pixels
// whose data start at the given offset and returns how many bytes (padded to a word) they take.
template <typename RunFn, typename LiteralFn>
void DecodeRLE(const uint8_t* Data, size_t Size, int64_t RowCount, int64_t& row, int64_t& col, RunFn Run,
               LiteralFn Literal) {
    // i is the read position; row and col belong to the caller and stay where decoding stopped.
    size_t i = 0;
    // A pair is read only when both of its bytes exist, and the loop stops once every row is
    // filled.
    while (row < RowCount && i + 1 < Size) {
        const uint8_t count = Data[i], value = Data[i + 1];
        i += 2;
        if (count > 0) {
            // Run is reached only with row inside the bitmap, because the loop tests it before
            // each pair; checking col is left to Run.
            Run(count, value);
        } else if (value == 0) {
            ++row;
            col = 0;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // A delta with its two bytes missing ends the data; a delta that moves row past the
            // last row stops the loop before anything is written there.
            if (i + 1 >= Size) break;
            col += Data[i];
            row += Data[i + 1];
            i += 2;
        } else {
            // Literal returns the bytes it consumed; if i steps past Size, the loop ends.
            i += Literal(value, i);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free routines

uint8_t NearestPaletteIndex(const RGBQUAD* Palette, uint8_t LastIndex, uint32_t Color) {
    // 765 is 3 × 255, the largest distance, and only a strictly smaller distance wins, so ties
    // keep the lowest index. White against black and (250,250,250) gives distances 765 and 15, so
    // the result is index 1.
    int best = 765;
    uint8_t result = 0;
    for (int i = 0; i <= LastIndex; ++i) {
        const int distance = std::abs(Palette[i].rgbBlue - Blue(Color)) +
                             std::abs(Palette[i].rgbGreen - Green(Color)) +
                             std::abs(Palette[i].rgbRed - Red(Color));
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    return result;
}

// Repeats the field's bits downward to fill a byte, so the largest value becomes 255 and 0 stays
// 0: a 5-bit 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. Fields wider than 8 bits keep
// their top 8 bits.
uint8_t ExpandToByte(uint32_t Value, uint8_t Bits) {
    switch (Bits) {
        case 0: return 0;
        case 1: return Value & 1 ? 255 : 0;
        case 2: return uint8_t(Value << 6 | Value << 4 | Value << 2 | Value);
        case 3: return uint8_t(Value << 5 | Value << 2 | Value >> 1);
        case 4: return uint8_t(Value << 4 | Value);
        case 5: return uint8_t(Value << 3 | Value >> 2);
        case 6: return uint8_t(Value << 2 | Value >> 4);
        case 7: return uint8_t(Value << 1 | Value >> 6);
        case 8: return uint8_t(Value);
        default: return uint8_t(Value >> (Bits - 8));
    }
}

// Blue takes the lowest bits, green the next and red those above; 5-6-5 gives red 0xF800, green
// 0x07E0 and blue 0x001F.
std::array<uint32_t, 3> MakeBitMasks(uint8_t RedBits, uint8_t GreenBits, uint8_t BlueBits) {
    // A width of 32 (a file's mask of every bit) shifts the next component out entirely.
    auto ones = [](uint32_t Count) { return Count >= 32 ? 0xFFFFFFFFu : (1u << Count) - 1; };
    auto shifted = [](uint32_t Value, uint32_t Count) { return Count >= 32 ? 0u : Value << Count; };
    const uint32_t blue = ones(BlueBits);
    const uint32_t green = shifted(ones(GreenBits), BlueBits);
    // When the three widths fill the word, red is every bit the other two leave, which avoids a
    // shift by 32.
    const uint32_t red = RedBits + GreenBits + BlueBits >= 32 ? ~(blue | green)
                                                              : ones(RedBits) << (BlueBits + GreenBits);
    return {red, green, blue};
}

// Counts the span from the lowest to the highest set bit, gaps included: 0x07E0 has 21 leading and
// 5 trailing zeros, giving 6. A mask with gaps therefore rebuilds differently and is refused by
// LoadFromInfoInto.
uint8_t MaskBitCount(uint32_t Mask) {
    if (Mask == 0) return 0;
    return uint8_t(32 - std::countl_zero(Mask) - std::countr_zero(Mask));
}

// Tells 5-5-5 from 5-6-5 on a 16-bit screen by writing green 100 into a one-pixel compatible
// bitmap and reading it back; a value below 100 is taken as a 5-bit green. Other screen depths
// give 6. The old bitmap is selected back before the new one is deleted.
uint8_t ScreenGreenBits() {
    HDC screen = GetDC(nullptr);
    uint8_t bits = 6;
    if (GetDeviceCaps(screen, BITSPIXEL) == 16) {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
        HBITMAP old = SelectObject(dc, bitmap);
        SetPixel(dc, 0, 0, RGB(0, 100, 0));
        if (GetGValue(GetPixel(dc, 0, 0)) < 100) bits = 5;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    ReleaseDC(nullptr, screen);
    return bits;
}

// Blue is in the low byte, then green, then red; the top byte stays 0.
uint32_t MakeColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
    return uint32_t(Blue) | uint32_t(Green) << 8 | uint32_t(Red) << 16;
}

// Gives the first frame header's marker code and size. Returns false when the file does not start
// with FF D8, when a second SOI, an EOI or a scan comes first, or when the data is cut short.
bool ReadJPEGFrameHeader(const std::string& FileName, TJPEGFrameHeader& Frame) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    auto readByte = [&file](uint8_t& Value) { return file.Read(&Value, 1) == 1; };
    auto readWordBE = [&file](uint32_t& Value) {
        uint8_t bytes[2];
        if (file.Read(bytes, 2) != 2) return false;
        Value = uint32_t(bytes[0]) << 8 | bytes[1];
        return true;
    };
    // The next marker code as the decoder reads it: bytes up to an FF are junk, FF bytes before
    // the code are fill, and an FF followed by 0 is not a marker.
    auto nextMarker = [&readByte](uint8_t& Code) {
        for (;;) {
            uint8_t byte = 0;
            do {
                if (!readByte(byte)) return false;
            } while (byte != 0xFF);
            do {
                if (!readByte(byte)) return false;
            } while (byte == 0xFF);
            if (byte != 0) {
                Code = byte;
                return true;
            }
        }
    };

    uint8_t soi[2];
    if (file.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    // Each pass reads one marker; segments are skipped by their own length, so the position only
    // ever moves forward and the scan ends at the end of the file at the latest.
    uint8_t code = 0;
    while (nextMarker(code)) {
        // Start-of-frame markers are C0 to CF except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning). The segment's 2-byte length and 1-byte precision are skipped,
        // then height and width are read big-endian.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            uint8_t skipped[3];
            uint32_t height = 0, width = 0;
            if (file.Read(skipped, 3) != 3 || !readWordBE(height) || !readWordBE(width)) return false;
            Frame.Code = code;
            Frame.Height = uint16_t(height);
            Frame.Width = uint16_t(width);
            return true;
        }
        if (code == 0xD8 || code == 0xD9 || code == 0xDA) return false;   // SOI again, EOI, a scan
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;     // TEM, RST0-7: no segment
        uint32_t length = 0;
        // The length counts its own two bytes, so a value under 2 is malformed.
        if (!readWordBE(length) || length < 2) return false;
        const int64_t next = file.Position() + length - 2;
        // A segment that reaches the end of the file cannot be followed by a frame header.
        if (next >= size) return false;
        file.Seek(next, TSeekOrigin::soBeginning);
    }
    return false;
}

// Only frames that IsHuffmanSequentialFrame accepts give a size; otherwise Width and Height are
// left untouched.
bool ReadJPEGSize(const std::string& FileName, uint16_t& Width, uint16_t& Height) {
    TJPEGFrameHeader frame;
    if (!ReadJPEGFrameHeader(FileName, frame) || !IsHuffmanSequentialFrame(frame.Code)) return false;
    Width = frame.Width;
    Height = frame.Height;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Layout

TBMPReader::TBMPReader() {
    // 40 is the size of BITMAPINFOHEADER, the only header form the reader keeps.
    Info_.bmiHeader.biSize = 40;
    Info_.bmiHeader.biPlanes = 1;
}

TBMPReader::~TBMPReader() {
    FreeBits();
}

// When the compression is bit fields, entries 0, 1 and 2 hold the red, green and blue masks, as
// SetFormat stores them.
uint32_t TBMPReader::Mask(int Index) const {
    return QuadValue(Info_.bmiColors[Index]);
}

void TBMPReader::SetMask(int Index, uint32_t Value) {
    Info_.bmiColors[Index] = ValueQuad(Value);
}

// The old bitmap goes back into the DC before the DC and the section are deleted. Caller memory
// has no section and is only forgotten. Zeroing the laid size makes the next SetFormat build a new
// section.
void TBMPReader::FreeBits() {
    if (DC_) {
        SelectObject(DC_, OldBitmap_);
        DeleteDC(DC_);
    }
    if (Bitmap_) DeleteObject(Bitmap_);
    DC_ = nullptr;
    Bitmap_ = nullptr;
    OldBitmap_ = nullptr;
    Bits_ = nullptr;
    Rows_.clear();
    LaidWidth_ = LaidHeight_ = 0;
    LaidBitCount_ = 0;
}

// Also drops the header, the colour table and the transparent entry (-1 means none).
void TBMPReader::Clear() {
    FreeBits();
    Info_ = BITMAPINFO{};
    RowCount_ = Stride_ = RowPad_ = 0;
    TransparentIndex = -1;
}

// Each stored row starts Stride_ bytes after the previous one; the offset is computed in 64 bits.
void TBMPReader::RebuildRows() {
    Rows_.resize(size_t(RowCount_));
    for (int32_t i = 0; i < RowCount_; ++i) Rows_[size_t(i)] = Bits_ + int64_t(i) * Stride_;
}

void TBMPReader::SetFormat(void* Bits, int32_t Width, int32_t Height, uint8_t BitCount, uint8_t RedBits,
                           uint8_t GreenBits, uint8_t BlueBits) {
    // A depth of 0 takes the screen's depth: 16 bits gets 5 red, 5 blue and the measured green, 32
    // bits gets 8 per channel, and other depths have no fields.
    if (BitCount == 0) {
        HDC screen = GetDC(nullptr);
        BitCount = uint8_t(GetDeviceCaps(screen, BITSPIXEL));
        ReleaseDC(nullptr, screen);
        if (BitCount == 16) {
            RedBits = 5;
            GreenBits = ScreenGreenBits();
            BlueBits = 5;
        } else if (BitCount == 32) {
            RedBits = GreenBits = BlueBits = 8;
        }
    }
    // A negative height marks a top-down bitmap; INT32_MIN is refused because its absolute value
    // does not fit.
    if (Width <= 0 || Height == 0 || Height == std::numeric_limits<int32_t>::min() || !ValidBitCount(BitCount))
        throw Exception(Format("Bitmap layout not supported: %d x %d pixels at %d bits", Width, Height, int(BitCount)));
    const bool hasFields = BitCount == 16 || BitCount == 32;
    // bitFields is decided before the defaults are filled in, so zero widths at 16 or 32 bits mean
    // 5-5-5 or 8-8-8 stored as plain BI_RGB.
    if (!hasFields) RedBits = GreenBits = BlueBits = 0;
    const bool bitFields = RedBits != 0 || GreenBits != 0 || BlueBits != 0;
    if (hasFields && !bitFields) RedBits = GreenBits = BlueBits = BitCount == 16 ? 5 : 8;
    // Each field must be 1 to 8 bits and all three must fit in the pixel: 5-6-5 in 16 bits passes,
    // 8-8-8 in 16 bits does not.
    if (hasFields && (RedBits == 0 || GreenBits == 0 || BlueBits == 0 || RedBits > 8 || GreenBits > 8 ||
                      BlueBits > 8 || RedBits + GreenBits + BlueBits > BitCount))
        throw Exception(Format("Bit-field layout not supported: %d-%d-%d in %d bits", int(RedBits),
                               int(GreenBits), int(BlueBits), int(BitCount)));
    const int32_t rowCount = Height < 0 ? -Height : Height;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits take 9 bytes and a stride of 12, so RowPad_
    // is 3; 10 pixels at 1 bit take 2 bytes and a stride of 4.
    const int64_t rowBytes = (int64_t(Width) * BitCount + 7) / 8;
    const int64_t stride = (rowBytes + 3) / 4 * 4;
    // Dividing the limit instead of multiplying keeps the test from overflowing, and under the
    // 2^30-byte limit biSizeImage fits in 32 bits.
    if (rowCount > 0 && stride > kMaxPixelBytes / rowCount)
        throw Exception(Format("Bitmap too large: %d x %d pixels at %d bits", Width, rowCount, int(BitCount)));

    BITMAPINFOHEADER& header = Info_.bmiHeader;
    header.biSize = 40;
    header.biPlanes = 1;
    header.biCompression = bitFields ? BI_BITFIELDS : BI_RGB;
    if (hasFields) {
        const auto masks = MakeBitMasks(RedBits, GreenBits, BlueBits);
        for (int i = 0; i < 3; ++i) SetMask(i, masks[size_t(i)]);
    }
    // An unchanged layout keeps its section (and its pixels).
    const bool unchanged = !Bits && DC_ && Width == LaidWidth_ && Height == LaidHeight_ &&
                           BitCount == LaidBitCount_ && RedBits == RedBits_ && GreenBits == GreenBits_ &&
                           BlueBits == BlueBits_;

    // The layout fields always come from the layout itself, never from a header that was copied in.
    header.biWidth = Width;
    header.biHeight = Height;
    header.biBitCount = BitCount;
    header.biSizeImage = uint32_t(stride * rowCount);
    RowCount_ = rowCount;
    Stride_ = int32_t(stride);
    RowPad_ = int32_t(stride - rowBytes);
    RedBits_ = RedBits;
    GreenBits_ = GreenBits;
    BlueBits_ = BlueBits;
    // A shift brings an 8-bit channel down to its field width (8 - 5 = 3 for a 5-bit field); a
    // position is where the field starts, green above blue and red above green.
    RedShift_ = RedBits >= 8 ? 0 : uint8_t(8 - RedBits);
    GreenShift_ = GreenBits >= 8 ? 0 : uint8_t(8 - GreenBits);
    BlueShift_ = BlueBits >= 8 ? 0 : uint8_t(8 - BlueBits);
    GreenPos_ = BlueBits;
    RedPos_ = uint8_t(BlueBits + GreenBits);
    // The header and layout fields are already updated, so a kept section reports the requested
    // layout.
    if (unchanged) return;

    FreeBits();
    // Caller memory is used as given and must hold RowCount_ × Stride_ bytes; its laid size stays
    // 0, so a later call never keeps it.
    if (Bits) {
        Bits_ = static_cast<uint8_t*>(Bits);
    } else {
        void* pixels = nullptr;
        Bitmap_ = CreateDIBSection(nullptr, &Info_, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (!Bitmap_) {
            // FreeBits has already cleared the rows, and a row count of 0 keeps every row loop
            // from running.
            RowCount_ = 0;
            throw EOutOfResources(Format("Cannot create a bitmap of %d x %d pixels at %d bits", Width,
                                         rowCount, int(BitCount)));
        }
        DC_ = CreateCompatibleDC(nullptr);
        OldBitmap_ = SelectObject(DC_, Bitmap_);
        Bits_ = static_cast<uint8_t*>(pixels);
        LaidWidth_ = Width;
        LaidHeight_ = Height;
        LaidBitCount_ = BitCount;
    }
    RebuildRows();
}

void TBMPReader::LoadFromInfo(const BITMAPINFO& Source) {
    LoadFromInfoInto(nullptr, Source);
}

void TBMPReader::LoadFromInfoAndBits(void* Bits, const BITMAPINFO& Source) {
    LoadFromInfoInto(Bits, Source);
}

// The source is copied, so its header and table are not changed.
void TBMPReader::LoadFromInfoInto(void* Bits, const BITMAPINFO& Source) {
    BITMAPINFO info = Source;
    BITMAPINFOHEADER& header = info.bmiHeader;
    header.biSize = 40;
    header.biPlanes = 1;
    // Pixels are held decoded, so run-length compressions are recorded as plain BI_RGB.
    if (header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4) header.biCompression = BI_RGB;
    uint8_t redBits = 0, greenBits = 0, blueBits = 0;
    if ((header.biBitCount == 16 || header.biBitCount == 32) && header.biCompression == BI_BITFIELDS) {
        const uint32_t masks[3] = {QuadValue(info.bmiColors[0]), QuadValue(info.bmiColors[1]),
                                   QuadValue(info.bmiColors[2])};
        // Masks 0x7C00, 0x03E0 and 0x001F count 5-5-5 and rebuild identically, so they are
        // accepted; masks with red in the low bits, or with gaps, rebuild differently and are
        // refused.
        redBits = MaskBitCount(masks[0]);
        greenBits = MaskBitCount(masks[1]);
        blueBits = MaskBitCount(masks[2]);
        // Pixels are kept as they are stored, so only the layout this reader lays out is taken.
        if (MakeBitMasks(redBits, greenBits, blueBits) != std::array<uint32_t, 3>{masks[0], masks[1], masks[2]} ||
            redBits == 0 || greenBits == 0 || blueBits == 0)
            throw Exception(Format("Bit-field masks not supported: red %x, green %x, blue %x", masks[0],
                                   masks[1], masks[2]));
    }
    try {
        // Info_ is set first because DetectPaletteAlpha works on Info_'s colour table and
        // SetFormat completes Info_'s header.
        Info_ = info;
        TransparentIndex = -1;
        if (header.biBitCount <= 8) DetectPaletteAlpha(Info_.bmiHeader);
        SetFormat(Bits, header.biWidth, header.biHeight, uint8_t(header.biBitCount), redBits, greenBits, blueBits);
    } catch (...) {
        // No header without the pixels it describes.
        Clear();
        throw;
    }
    // The table reaches the section only after SetFormat has created the section's DC.
    if (header.biBitCount <= 8) ApplyColorTable();
}

void TBMPReader::Assign(const TBMPReader& Source, bool CopyBits) {
    if (&Source == this) return;
    // The copy below takes the smaller of the two image sizes.
    LoadFromInfo(Source.Info_);
    // The colour area and transparent entry exactly as the source holds them: LoadFromInfo derives
    // the palette alphas afresh, which would undo alphas set on the source.
    std::copy(std::begin(Source.Info_.bmiColors), std::end(Source.Info_.bmiColors), Info_.bmiColors);
    TransparentIndex = Source.TransparentIndex;
    if (BitCount() <= 8) ApplyColorTable();
    // Pixels are copied only when asked for and when both sides have them.
    if (CopyBits && Source.Bits_ && Bits_)
        std::memcpy(Bits_, Source.Bits_, std::min(ImageSize(), Source.ImageSize()));
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

void TBMPReader::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TBMPReader::LoadFromStream(TStream& Stream) {
    try {
        ReadBMP(Stream);
    } catch (...) {
        // No header without the pixels it describes.
        Clear();
        throw;
    }
}

void TBMPReader::ReadBMP(TStream& Stream) {
    // Offsets are counted from the stream's current position, so a BMP inside a larger stream
    // reads the same way.
    const int64_t start = Stream.Position();
    const int64_t available = Stream.Size() - start;
    // File header (14 bytes) and the size of the info header.
    uint8_t fixed[18];
    // Bytes 14 to 17 hold the info header's size, which decides the rest of the layout.
    if (available < 18 || Stream.Read(fixed, 18) != 18) BadBMP("the file is too short for its header");
    const uint32_t headerSize = U32(fixed + 14);
    // 12: OS/2 core header; 40: the Windows header, and from 52 to 124 its later versions, whose
    // first 40 bytes are the same and whose bit-field masks stand where they follow a 40-byte one.
    if (headerSize != 12 && (headerSize < 40 || headerSize > 124))
        BadBMP(Format("an info header of %u bytes is not supported", headerSize));
    if (available < 14 + int64_t(headerSize)) BadBMP("the info header is cut short");

    // The headers and up to 256 palette entries; what the file does not hold stays zero.
    std::vector<uint8_t> head(14 + headerSize + 1024, 0);
    std::memcpy(head.data(), fixed, 18);
    // For a 100-byte file with a 40-byte header, 82 more bytes are read and the rest of the
    // 1078-byte buffer stays zero.
    const int64_t headBytes = std::min<int64_t>(available, int64_t(head.size())) - 18;
    if (Stream.Read(head.data() + 18, headBytes) != headBytes) BadBMP("the file cannot be read");
    // The file size is at offset 2 and the pixel offset at 10.
    const uint32_t fileSize = U32(&head[2]);
    const uint32_t pixelOffset = U32(&head[10]);

    BITMAPINFO info{};
    BITMAPINFOHEADER& header = info.bmiHeader;
    uint32_t paletteOffset;
    uint32_t entrySize;
    // The OS/2 core header has 16-bit width and height, read unsigned so it is never top-down, and
    // its depth at 24; its palette follows at 26 in 3-byte entries.
    if (headerSize == 12) {
        header.biWidth = int32_t(U16(&head[18]));
        header.biHeight = int32_t(U16(&head[20]));
        header.biBitCount = uint16_t(U16(&head[24]));
        header.biCompression = BI_RGB;
        paletteOffset = 26;
        entrySize = 3;
    } else {
        const uint8_t* fields = &head[14];
        header.biWidth = int32_t(U32(fields + 4));
        header.biHeight = int32_t(U32(fields + 8));
        header.biPlanes = uint16_t(U16(fields + 12));
        header.biBitCount = uint16_t(U16(fields + 14));
        header.biCompression = U32(fields + 16);
        header.biSizeImage = U32(fields + 20);
        header.biXPelsPerMeter = int32_t(U32(fields + 24));
        header.biYPelsPerMeter = int32_t(U32(fields + 28));
        header.biClrUsed = U32(fields + 32);
        header.biClrImportant = U32(fields + 36);
        if (header.biCompression == BI_BITFIELDS)
            for (int i = 0; i < 3; ++i) info.bmiColors[i] = ValueQuad(U32(&head[54 + 4 * i]));
        // Windows palettes start right after the info header, 4 bytes per entry.
        paletteOffset = 14 + headerSize;
        entrySize = 4;
    }
    // Later header versions are reduced to the 40-byte form, and their extra fields are dropped.
    header.biSize = 40;
    const int bits = header.biBitCount;
    const uint32_t compression = header.biCompression;
    if (!ValidBitCount(bits)) BadBMP(Format("%d bits per pixel are not supported", bits));
    // Each compression is accepted only with the depth it is defined for: RLE8 with 8 bits, RLE4
    // with 4, and bit fields with 16 or 32.
    const bool compressionFits = compression == BI_RGB || (compression == BI_RLE8 && bits == 8) ||
                                 (compression == BI_RLE4 && bits == 4) ||
                                 (compression == BI_BITFIELDS && (bits == 16 || bits == 32));
    if (!compressionFits) BadBMP(Format("compression %u with %d bits per pixel is not supported", compression, bits));
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == std::numeric_limits<int32_t>::min())
        BadBMP(Format("a size of %d x %d pixels is not valid", header.biWidth, header.biHeight));
    if (bits <= 8) {
        // Entries beyond the colour count the header gives (at most 2^bits) are not part of the
        // palette and stay zero.
        const uint32_t full = 1u << bits;
        // At 8 bits, a biClrUsed of 300 reads and records 256 entries, while 0 means the full
        // 2^bits. Every entry lies inside head, and entries past the file's end read as zero.
        const uint32_t count = header.biClrUsed == 0 ? full : std::min(header.biClrUsed, full);
        if (header.biClrUsed != 0) header.biClrUsed = count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = &head[paletteOffset + i * entrySize];
            info.bmiColors[i].rgbBlue = entry[0];
            info.bmiColors[i].rgbGreen = entry[1];
            info.bmiColors[i].rgbRed = entry[2];
            // OS/2 entries have no fourth byte: reserved, like the Windows one.
            info.bmiColors[i].rgbReserved = entrySize == 4 ? entry[3] : 0;
        }
    }
    // The pixels may not start inside the headers or at or past the file's end.
    if (pixelOffset < paletteOffset || int64_t(pixelOffset) >= available)
        BadBMP(Format("the pixel data offset %u lies outside the file", pixelOffset));
    const int64_t remaining = available - pixelOffset;
    const bool runLength = compression == BI_RLE8 || compression == BI_RLE4;
    // The run-length data: the length the file header gives, when it is one the file can hold.
    int64_t runLengthBytes = remaining;
    // With a file size of 1000, a pixel offset of 118 and 900 bytes left, 882 bytes are taken; a
    // file size of 0 or one beyond the file keeps all remaining bytes.
    if (fileSize > pixelOffset && int64_t(fileSize - pixelOffset) <= remaining) runLengthBytes = fileSize - pixelOffset;
    if (runLength) {
        // Run-length data paints at most 255 pixels per two bytes; line ends, deltas and the end
        // mark leave the rest blank. An image far larger than its data could paint, even mostly
        // skipped, is refused before its pixels are taken: 1024 pixels per data byte, beyond a
        // small image's worth.
        const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
        // 10000 × 10000 pixels need at least (10^8 - 65536) / 1024, about 97,600 data bytes.
        if (int64_t(header.biWidth) * rows > 65536 + runLengthBytes * 1024)
            BadBMP(Format("the run-length data (%d bytes) is far too short for %d x %d pixels",
                          int64_t(runLengthBytes), header.biWidth, rows));
    } else {
        // Every row must be there, before memory is taken for them (a header can ask for a
        // gigabyte that a file of a few bytes cannot fill); only the padding after the last row
        // may be missing. Sizes past the pixel limit are left to it.
        const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
        const int64_t rowBytes = (int64_t(header.biWidth) * bits + 7) / 8;
        const int64_t stride = (rowBytes + 3) / 4 * 4;
        // When the image passes the pixel limit, this check is skipped and SetFormat refuses the
        // size.
        if (stride <= kMaxPixelBytes / rows) {
            // 3 pixels at 24 bits in 2 rows need 12 + 9 = 21 bytes; the last row's 3 padding bytes
            // may be missing.
            const int64_t needed = (rows - 1) * stride + rowBytes;
            if (remaining < needed)
                BadBMP(Format("the pixel data is cut short (%d of %d bytes)", int64_t(remaining), needed));
        }
    }

    LoadFromInfo(info);
    // Reading the head may have run past the pixel offset, so the position is set explicitly.
    Stream.Seek(start + pixelOffset, TSeekOrigin::soBeginning);
    // A section kept from an earlier bitmap of the same layout still holds its pixels.
    std::memset(Bits_, 0, ImageSize());
    if (runLength) {
        std::vector<uint8_t> data(static_cast<size_t>(runLengthBytes));
        if (Stream.Read(data.data(), runLengthBytes) != runLengthBytes) BadBMP("the pixel data cannot be read");
        if (compression == BI_RLE8)
            DecodeRLE8(data.data(), data.size());
        else
            DecodeRLE4(data.data(), data.size());
    } else {
        // Padding missing after the last row stays zero.
        const int64_t length = std::min<int64_t>(ImageSize(), remaining);
        if (Stream.Read(Bits_, length) != length) BadBMP("the pixel data cannot be read");
    }
}

// Rows are filled in storage order, starting at Rows_[0].
void TBMPReader::DecodeRLE8(const uint8_t* Data, size_t Size) {
    const int64_t width = Width();
    int64_t row = 0, col = 0;
    DecodeRLE(
        Data, Size, RowCount_, row, col,
        [&](uint8_t Count, uint8_t Value) {
            // Pixels past the width advance col but are not written.
            uint8_t* line = Rows_[size_t(row)];
            for (int k = 0; k < Count; ++k, ++col)
                if (col < width) line[col] = Value;
        },
        [&](uint8_t Value, size_t At) {
            // A literal cut off by the end of the data writes only the bytes present.
            const size_t literal = std::min<size_t>(Value, Size - At);
            uint8_t* line = Rows_[size_t(row)];
            for (size_t k = 0; k < literal; ++k, ++col)
                if (col < width) line[col] = Data[At + k];
            // Literal bytes are padded to an even count, so 3 pixels take 4 bytes.
            return size_t(Value) + (Value & 1);
        });
}

void TBMPReader::DecodeRLE4(const uint8_t* Data, size_t Size) {
    const int64_t width = Width();
    int64_t row = 0, col = 0;
    // Nibbles land on their own pixel whatever the column they start at.
    auto put = [&](uint8_t Index) {
        if (col < width) SetIndex(int32_t(row), int32_t(col), Index);
        ++col;
    };
    DecodeRLE(
        Data, Size, RowCount_, row, col,
        [&](uint8_t Count, uint8_t Value) {
            // A run alternates its value's high and low nibble: a count of 3 with value 0x12
            // paints 1, 2, 1.
            for (int k = 0; k < Count; ++k) put(k % 2 == 0 ? Value >> 4 : Value & 0x0F);
        },
        [&](uint8_t Value, size_t At) {
            // Two pixels per byte, padded to an even byte count: 5 pixels take 3 bytes and consume
            // 4.
            const size_t bytes = (size_t(Value) + 1) / 2;
            for (int k = 0; k < Value; ++k) {
                const size_t at = At + size_t(k) / 2;
                if (at >= Size) break;
                put(k % 2 == 0 ? Data[at] >> 4 : Data[at] & 0x0F);
            }
            return bytes + (bytes & 1);
        });
}

// A DIB section supplies its header, masks and colour table and its pixels are copied as stored;
// any other bitmap is laid out at the screen depth and converted by GetDIBits.
void TBMPReader::LoadFromHandle(HBITMAP Source) {
    DIBSECTION section;
    if (GetObject(Source, int(sizeof(section)), &section) == int(sizeof(DIBSECTION))) {
        BITMAPINFO info{};
        info.bmiHeader = section.dsBmih;
        if (info.bmiHeader.biCompression == BI_BITFIELDS)
            for (int i = 0; i < 3; ++i) info.bmiColors[i] = ValueQuad(section.dsBitfields[i]);
        if (info.bmiHeader.biBitCount <= 8) {
            // The section's colour table.
            BITMAPINFO table{};
            table.bmiHeader.biBitCount = info.bmiHeader.biBitCount;
            HDC screen = GetDC(nullptr);
            // Called without a pixel buffer, only to fill in the section's colour table.
            GetDIBits(screen, Source, 0, 0, nullptr, &table, DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            std::copy(std::begin(table.bmiColors), std::end(table.bmiColors), info.bmiColors);
            // A colour count of 0 means the full 2^bits table the copy just supplied.
            info.bmiHeader.biClrUsed = 0;
        }
        LoadFromInfo(info);
        if (section.dsBm.bmBits)
            std::memcpy(Bits_, section.dsBm.bmBits, std::min(ImageSize(), section.dsBmih.biSizeImage));
        return;
    }
    BITMAP bitmap;
    if (GetObject(Source, int(sizeof(bitmap)), &bitmap) == 0) throw Exception("Not a bitmap handle");
    SetSize(bitmap.bmWidth, bitmap.bmHeight, 0);
    BITMAPINFO info = Info_;
    HDC screen = GetDC(nullptr);
    // GetDIBits converts into the new pixels and writes its colour table into the copy, which
    // paletted depths then take over.
    GetDIBits(screen, Source, 0, uint32_t(RowCount_), Bits_, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (BitCount() <= 8) {
        std::copy(std::begin(info.bmiColors), std::end(info.bmiColors), Info_.bmiColors);
        ApplyColorTable();
        DetectPaletteAlpha(Info_.bmiHeader);
    }
}

// Writes a 14-byte file header, the 40-byte info header, the colour table and the pixels as
// stored, so a top-down or bit-field bitmap is saved as such.
void TBMPReader::SaveToStream(TStream& Stream) {
    if (!Bits_) throw Exception("There is no bitmap to save");
    const BITMAPINFOHEADER& header = Info_.bmiHeader;
    const uint32_t colorsUsed = std::min<uint32_t>(header.biClrUsed, 256);
    uint32_t tableSize;
    // The table is the recorded colour count when set, 12 bytes of masks for bit fields, nothing
    // above 8 bits, or else all 2^bits entries (1024 bytes at 8 bits).
    if (colorsUsed != 0)
        tableSize = colorsUsed * 4;
    else if (header.biCompression == BI_BITFIELDS)
        tableSize = 12;
    else if (header.biBitCount > 8)
        tableSize = 0;
    else
        tableSize = (1u << header.biBitCount) * 4;
    // 54 is 14 + 40, so the pixels follow the table directly; an 8-bit image with no colour count
    // starts its pixels at 1078.
    const uint32_t pixelOffset = 54 + tableSize;
    // File header: "BM", file size, two reserved words, pixel offset.
    uint8_t fileHeader[14] = {'B', 'M'};
    const uint32_t fileSize = header.biSizeImage + pixelOffset;
    for (int i = 0; i < 4; ++i) {
        fileHeader[2 + i] = uint8_t(fileSize >> (8 * i));
        fileHeader[10 + i] = uint8_t(pixelOffset >> (8 * i));
    }
    BITMAPINFOHEADER written = header;
    written.biClrUsed = colorsUsed;
    Stream.WriteBuffer(fileHeader, 14);
    Stream.WriteBuffer(&written, 40);
    Stream.WriteBuffer(Info_.bmiColors, tableSize);
    Stream.WriteBuffer(Bits_, header.biSizeImage);
}

// ---------------------------------------------------------------------------------------------
// Pixels

uint8_t TBMPReader::GetIndex(int32_t Row, int32_t Col) const {
    const uint8_t* line = Rows_[size_t(Row)];
    switch (BitCount()) {
        // Bit 7 of each byte is the leftmost pixel, so column 10 is bit 5 of byte 1.
        case 1: return (line[Col / 8] >> (7 - Col % 8)) & 1;
        // The high nibble holds the even column.
        case 4: return Col % 2 == 0 ? line[Col / 2] >> 4 : line[Col / 2] & 0x0F;
        case 8: return line[Col];
        default: return 0;
    }
}

void TBMPReader::SetIndex(int32_t Row, int32_t Col, uint8_t Index) {
    uint8_t* line = Rows_[size_t(Row)];
    switch (BitCount()) {
        case 1: {
            const uint8_t bit = uint8_t(0x80 >> (Col % 8));
            line[Col / 8] = (Index & 1) ? (line[Col / 8] | bit) : (line[Col / 8] & ~bit);
            break;
        }
        case 4:
            if (Col % 2 == 0)
                line[Col / 2] = uint8_t((line[Col / 2] & 0x0F) | (Index & 0x0F) << 4);
            else
                line[Col / 2] = uint8_t((line[Col / 2] & 0xF0) | (Index & 0x0F));
            break;
        case 8: line[Col] = Index; break;
        default: break;
    }
}

uint32_t TBMPReader::GetPixel(int32_t Row, int32_t Col) const {
    const uint8_t* line = Rows_[size_t(Row)];
    const uint16_t bits = BitCount();
    // An indexed pixel gives its palette colour; the entry's fourth byte is not part of the
    // result.
    if (bits <= 8) {
        const RGBQUAD& entry = Info_.bmiColors[GetIndex(Row, Col)];
        return MakeColor(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    }
    // 16-bit pixels always go through the masks; at 32 bits only bit-field storage does, since
    // plain storage is blue, green, red and a fourth byte.
    if (bits == 16 || (bits == 32 && Compression() == BI_BITFIELDS)) {
        uint32_t value;
        if (bits == 16)
            value = U16(line + Col * 2);
        else
            value = U32(line + Col * 4);
        // A 5-6-5 value of 0xF800 gives red field 31, expanded to 255, with green and blue at 0.
        const uint8_t red = ExpandToByte((value & RedMask()) >> RedPos_, RedBits_);
        const uint8_t green = ExpandToByte((value & GreenMask()) >> GreenPos_, GreenBits_);
        const uint8_t blue = ExpandToByte(value & BlueMask(), BlueBits_);
        return MakeColor(red, green, blue);
    }
    const uint8_t* pixel = line + Col * (bits / 8);
    return MakeColor(pixel[2], pixel[1], pixel[0]);
}

void TBMPReader::SetPixel(int32_t Row, int32_t Col, uint32_t Color) {
    uint8_t* line = Rows_[size_t(Row)];
    const uint16_t bits = BitCount();
    if (bits <= 8) {
        // Indexed depths take the nearest of the 2^bits palette entries.
        SetIndex(Row, Col, NearestPaletteIndex(Info_.bmiColors, uint8_t((1u << bits) - 1), Color));
        return;
    }
    if (bits == 16 || (bits == 32 && Compression() == BI_BITFIELDS)) {
        // Each channel is cut to its field width and moved to its position: red 255 in 5-6-5
        // becomes 31 << 11 = 0xF800.
        uint32_t value = uint32_t(Red(Color) >> RedShift_) << RedPos_ |
                         uint32_t(Green(Color) >> GreenShift_) << GreenPos_ | uint32_t(Blue(Color) >> BlueShift_);
        uint8_t* pixel = line + Col * (bits / 8);
        // Bits outside the three colour masks (the alpha of a 32-bit pixel) are kept, as the
        // fourth byte of a plain 32-bit pixel is.
        const uint32_t colourBits = RedMask() | GreenMask() | BlueMask();
        const uint32_t old = bits == 16 ? U16(pixel) : U32(pixel);
        value = (value & colourBits) | (old & ~colourBits);
        for (int i = 0; i < bits / 8; ++i) pixel[i] = uint8_t(value >> (8 * i));
        return;
    }
    // Plain pixels store blue, green, red; the fourth byte of a 32-bit pixel keeps its value.
    uint8_t* pixel = line + Col * (bits / 8);
    pixel[0] = Blue(Color);
    pixel[1] = Green(Color);
    pixel[2] = Red(Color);
}

// The fourth byte at 32 bits; at 4 and 8 bits the index itself; at 1 bit 0 or 255; other depths
// are opaque.
uint8_t TBMPReader::AlphaAt(int32_t Row, int32_t Col) const {
    switch (BitCount()) {
        case 32: return Rows_[size_t(Row)][Col * 4 + 3];
        case 8:
        case 4: return GetIndex(Row, Col);
        case 1: return GetIndex(Row, Col) ? 255 : 0;
        default: return 255;
    }
}

void TBMPReader::CopyRect(const TBMPReader& Source, int32_t DestX, int32_t DestY, int32_t Width,
                          int32_t Height, int32_t SrcX, int32_t SrcY) {
    if (!Bits_ || !Source.Bits_) return;
    // Clipping is done in 64 bits so the sums cannot overflow; DestX -5 with Width 20 starts 5
    // columns into the source and copies 15.
    int64_t dx = DestX, dy = DestY, sx = SrcX, sy = SrcY, w = Width, h = Height;
    // Clip against negative positions on either side, then against both bitmaps.
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    // A start at or past either bitmap's edge copies nothing.
    if (dx >= this->Width() || dy >= RowCount_ || sx >= Source.Width() || sy >= Source.RowCount_) return;
    w = std::min({w, int64_t(this->Width()) - dx, int64_t(Source.Width()) - sx});
    h = std::min({h, int64_t(RowCount_) - dy, int64_t(Source.RowCount_) - sy});
    if (w <= 0 || h <= 0) return;

    const uint16_t bits = BitCount();
    const bool sameDepth = bits == Source.BitCount();
    // With equal indexed depths the source's palette replaces this one, so copied indices keep
    // their colours.
    if (sameDepth && bits <= 8) {
        std::copy(std::begin(Source.Info_.bmiColors), std::end(Source.Info_.bmiColors), Info_.bmiColors);
        ApplyColorTable();
    }
    // Rows are copied as bytes only where both bitmaps store pixels alike.
    const bool sameFields = RedBits_ == Source.RedBits_ && GreenBits_ == Source.GreenBits_ &&
                            BlueBits_ == Source.BlueBits_ && Compression() == Source.Compression();
    // Below 16 bits equal depth means equal storage; at 16 and 32 bits the fields and compression
    // must match too.
    const bool sameLayout = sameDepth && (bits < 16 || sameFields);
    for (int64_t y = 0; y < h; ++y) {
        const int32_t destRow = StorageRow(int32_t(dy + y));
        const int32_t sourceRow = Source.StorageRow(int32_t(sy + y));
        // Pixels of a byte or more are copied row by row as bytes.
        if (sameLayout && bits >= 8) {
            const int64_t bytes = bits / 8;
            std::memcpy(Rows_[size_t(destRow)] + dx * bytes, Source.Rows_[size_t(sourceRow)] + sx * bytes,
                        size_t(w * bytes));
        } else if (sameDepth && bits < 8) {
            for (int64_t x = 0; x < w; ++x)
                SetIndex(destRow, int32_t(dx + x), Source.GetIndex(sourceRow, int32_t(sx + x)));
        } else {
            for (int64_t x = 0; x < w; ++x)
                SetPixel(destRow, int32_t(dx + x), Source.GetPixel(sourceRow, int32_t(sx + x)));
        }
    }
}

void TBMPReader::FillColor(uint32_t Color) {
    if (!Bits_) return;
    const uint16_t bits = BitCount();
    // A 3-byte pixel does not repeat within 4 bytes, so the first row is painted pixel by pixel
    // and copied, padding included, to every other row.
    if (bits == 24) {
        for (int32_t x = 0; x < Width(); ++x) SetPixel(0, x, Color);
        for (int32_t row = 1; row < RowCount_; ++row) std::memcpy(Rows_[size_t(row)], Rows_[0], size_t(Stride_));
        return;
    }
    uint32_t pattern;
    if (bits <= 8) {
        const uint8_t index = NearestPaletteIndex(Info_.bmiColors, uint8_t((1u << bits) - 1), Color);
        // The index is repeated across a 32-bit word: 1 bit sets all bits or none, 4 bits fill
        // each nibble (index 3 gives 0x33333333), and 8 bits fill each byte.
        pattern = bits == 1 ? (index ? 0xFFFFFFFFu : 0) : bits == 4 ? index * 0x11111111u : index * 0x01010101u;
    } else if (bits == 16 || Compression() == BI_BITFIELDS) {
        const uint32_t value = uint32_t(Red(Color) >> RedShift_) << RedPos_ |
                               uint32_t(Green(Color) >> GreenShift_) << GreenPos_ |
                               uint32_t(Blue(Color) >> BlueShift_);
        // Two 16-bit pixels fill the word; a 32-bit bit-field value is one pixel.
        pattern = bits == 16 ? (value & 0xFFFF) * 0x00010001u : value;
    } else {
        // Plain 32-bit pixels take Color's bytes, so the fourth byte is Color's top byte.
        pattern = Color;
    }
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(pattern >> (8 * i));
    // The pattern covers the whole image, padding included; every stride is a multiple of 4, so
    // each row starts on the pattern's first byte.
    for (uint32_t i = 0; i < ImageSize(); ++i) Bits_[i] = bytes[i % 4];
}

void TBMPReader::SetAlpha(uint8_t Alpha) {
    // Only 32-bit pixels have an alpha byte; other depths are left alone.
    if (BitCount() != 32 || !Bits_) return;
    for (uint32_t i = 3; i < ImageSize(); i += 4) Bits_[i] = Alpha;
}

void TBMPReader::SetAlphaNonBlack(uint8_t Alpha) {
    if (BitCount() != 32 || !Bits_) return;
    // A pixel whose three colour bytes are all 0 gets alpha 0; every other pixel gets Alpha.
    for (uint32_t i = 0; i + 3 < ImageSize(); i += 4)
        Bits_[i + 3] = (Bits_[i] | Bits_[i + 1] | Bits_[i + 2]) != 0 ? Alpha : 0;
}

bool TBMPReader::HasAlphaValues() const {
    if (BitCount() != 32 || !Bits_) return false;
    // True as soon as any fourth byte is not 0.
    for (uint32_t i = 3; i < ImageSize(); i += 4)
        if (Bits_[i] != 0) return true;
    return false;
}

void TBMPReader::CopyAlphaFrom(const TBMPReader& Source) {
    if (BitCount() != 32 || !Bits_ || !Source.Bits_) return;
    // Only the overlap of the two sizes is set; the rest keeps its alpha.
    const int32_t rows = std::min(RowCount_, Source.RowCount_);
    const int32_t cols = std::min(Width(), Source.Width());
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* line = PictureRow(y);
        const int32_t sourceRow = Source.StorageRow(y);
        // The alpha follows AlphaAt, so an 8-bit source gives its indices as alpha values.
        for (int32_t x = 0; x < cols; ++x) line[x * 4 + 3] = Source.AlphaAt(sourceRow, x);
    }
}

void TBMPReader::ApplyColorTable() {
    // Only a bitmap in its own section has a DC; for caller memory the table lives only in Info_.
    // All 2^bits entries are sent.
    if (DC_ && BitCount() >= 1 && BitCount() <= 8) SetDIBColorTable(DC_, 0, 1u << BitCount(), Info_.bmiColors);
}

// Decides whether the palette's fourth bytes are alpha values. At 8 bits, a palette holding both 0
// and 255 keeps them and takes its first 0 entry as the transparent index, and a palette with no 0
// keeps them as they are. Otherwise, and always at 1 and 4 bits, every entry becomes opaque.
void TBMPReader::DetectPaletteAlpha(const BITMAPINFOHEADER& Header) {
    TransparentIndex = -1;
    const int bits = Header.biBitCount;
    if (bits > 8 || bits == 0) return;
    RGBQUAD* colors = Info_.bmiColors;
    const uint32_t entries = 1u << bits;
    if (bits == 8) {
        // Only the entries the colour count covers are scanned; 0 means all 256.
        const uint32_t scanned = Header.biClrUsed == 0 ? 256 : std::min<uint32_t>(Header.biClrUsed, 256);
        bool hasZero = false, hasFull = false;
        for (uint32_t i = 0; i < scanned; ++i) {
            hasZero = hasZero || colors[i].rgbReserved == 0;
            hasFull = hasFull || colors[i].rgbReserved == 255;
        }
        if (hasZero && hasFull) {
            for (int32_t i = 0; i < 256; ++i) {
                if (colors[i].rgbReserved == 0) {
                    TransparentIndex = i;
                    break;
                }
            }
            return;
        }
        if (!hasZero) return;
    }
    // The usual BMP, whose fourth palette byte is reserved: every entry opaque.
    for (uint32_t i = 0; i < entries; ++i) colors[i].rgbReserved = 255;
}

// Counts the distinct indices or colours the pixels use, and returns 0 without pixels. At 4 and 8
// bits a palette that is not fully used is compacted as well.
int32_t TBMPReader::CountColors() {
    if (!Bits_) return 0;
    const int32_t width = Width();
    const uint16_t bits = BitCount();
    RGBQUAD* colors = Info_.bmiColors;

    // Renumbers palette indices: used entries move down in order, pixels follow them, and so does
    // the transparent entry (which no longer exists when no pixel uses it).
    auto compact = [&](const bool* used, int32_t entries) {
        // Unused indices map to 0, but no pixel holds one.
        uint8_t newIndex[256] = {};
        int32_t next = 0;
        for (int32_t v = 0; v < entries; ++v) {
            if (!used[v]) continue;
            newIndex[v] = uint8_t(next);
            // next never passes v, so each entry has been read before anything is written over it.
            colors[next] = colors[v];
            ++next;
        }
        for (int32_t row = 0; row < RowCount_; ++row)
            for (int32_t x = 0; x < width; ++x) SetIndex(row, x, newIndex[GetIndex(row, x)]);
        if (TransparentIndex >= 0 && TransparentIndex < entries)
            TransparentIndex = used[TransparentIndex] ? newIndex[TransparentIndex] : -1;
        ApplyColorTable();
    };

    switch (bits) {
        case 1: {
            // At 1 bit the count is 1 or 2 and the palette is never changed; any pixel with index
            // 1 gives 2.
            for (int32_t row = 0; row < RowCount_; ++row)
                for (int32_t x = 0; x < width; ++x)
                    if (GetIndex(row, x) != 0) return 2;
            return 1;
        }
        case 4:
        case 8: {
            const int32_t entries = 1 << bits;
            bool used[256] = {};
            int32_t count = 0;
            // The scan stops once every entry has been seen, since the count cannot grow further.
            for (int32_t row = 0; row < RowCount_ && count < entries; ++row) {
                for (int32_t x = 0; x < width && count < entries; ++x) {
                    const uint8_t index = GetIndex(row, x);
                    if (!used[index]) {
                        used[index] = true;
                        ++count;
                    }
                }
            }
            // A fully used palette needs no renumbering.
            if (count == entries) return count;
            // An 8-bit image whose pixels all use index 1 reports 2 and keeps its palette.
            if (bits == 8 && count == 1 && used[1]) return 2;
            compact(used, entries);
            return count;
        }
        case 16: {
            // One flag per raw 16-bit value, so pixels that differ only in bits outside the colour
            // fields are counted apart.
            std::vector<bool> seen(65536);
            int32_t count = 0;
            for (int32_t row = 0; row < RowCount_; ++row) {
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t value = U16(Rows_[size_t(row)] + x * 2);
                    if (!seen[value]) {
                        seen[value] = true;
                        ++count;
                    }
                }
            }
            return count;
        }
        case 24:
        case 32: {
            // One bit per possible colour.
            std::vector<uint8_t> seen(size_t(1) << 21);
            int32_t count = 0;
            const int32_t bytes = bits / 8;
            for (int32_t row = 0; row < RowCount_; ++row) {
                const uint8_t* line = Rows_[size_t(row)];
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* pixel = line + x * bytes;
                    // The 24 colour bits index a 2^24-bit table: byte R × 8192 + G × 32 + B / 8,
                    // bit B % 8. The fourth byte of a 32-bit pixel is ignored.
                    const size_t at = size_t(pixel[2]) * 8192 + size_t(pixel[1]) * 32 + pixel[0] / 8;
                    const uint8_t bit = uint8_t(1u << (pixel[0] % 8));
                    if (!(seen[at] & bit)) {
                        seen[at] |= bit;
                        ++count;
                    }
                }
            }
            return count;
        }
        default:
            return 0;
    }
}
