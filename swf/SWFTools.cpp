/*
 * Implements the bit stream engine declared with it, plus the free helpers for bit widths, fixed
 * point, colours and rectangles. Bit fields are written most significant bit first through the
 * one-byte BitBuffer, with BitCount holding how many of its bits are pending. Word, dword and
 * record writers call FlushBits themselves, but WriteDouble, WriteRGB and WriteRGBA write straight
 * to the stream, so any pending bits must be flushed before calling them. Readers refill BitBuffer
 * one byte at a time. The RECT, MATRIX and CXFORM readers run the header's field templates through
 * a small adapter over the engine, then drop whatever remains of the last partly read byte.
 */
#include "swf/SWFTools.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Bit-level writing

void TBitsEngine::WriteBits(uint32_t Value, uint8_t Count) {
    // A zero-width field writes nothing and leaves the pending bits untouched.
    if (Count == 0) return;
    // Wider fields are split: with Count 40, a recursive call writes 8 zero bits, then the 32
    // value bits follow.
    if (Count > 32) {
        // Wider fields only have leading zero bits above the 32 the value holds.
        WriteBits(0, static_cast<uint8_t>(Count - 32));
        Count = 32;
    }
    // The 32-bit case is kept apart because shifting 1u by 32 is undefined; otherwise the value is
    // masked to Count bits, e.g. 0x3F with Count 5 gives 0x1F.
    const uint64_t value = Count == 32 ? Value : Value & ((1u << Count) - 1);
    // Pending bits plus new bits; bytes counts how many whole bytes that completes (3 pending plus
    // 4 new is 7, so nothing is written yet).
    const unsigned total = BitCount + Count;
    const unsigned bytes = total / 8;
    if (bytes == 0) {
        // Fewer than 8 bits in total, so the new bits are appended below the pending ones and wait
        // in the buffer.
        BitBuffer = static_cast<uint8_t>((BitBuffer << Count) | value);
        BitCount = static_cast<uint8_t>(total);
        return;
    }
    // The pending bits and the leading bits of the value make whole bytes; the value's last
    // `rest` bits stay pending. At most 39 bits are involved, so 64 bits hold every shift.
    const unsigned rest = total % 8;
    uint64_t accumulator;
    if (rest == 0) {
        accumulator = (uint64_t(BitBuffer) << Count) + value;
        BitBuffer = 0;
        BitCount = 0;
    } else {
        // With 3 pending bits 101, Count 10 and value 0x2AB: total is 13, rest is 5, the
        // accumulator is (101 << 5) + 10101 = 0xB5, and the low 5 bits 01011 stay pending.
        accumulator = (uint64_t(BitBuffer) << (Count - rest)) + (value >> rest);
        BitBuffer = static_cast<uint8_t>(value & ((1u << rest) - 1));
        BitCount = static_cast<uint8_t>(rest);
    }
    uint8_t out[5];
    // The accumulator is emitted from its highest byte down so the stream keeps the bit order;
    // total is at most 39 bits, so at most 4 bytes come out.
    for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(accumulator >> (8 * (bytes - 1 - i)));
    Stream->WriteBuffer(out, bytes);
}

void TBitsEngine::WriteSignedBits(int32_t Value, uint8_t Count) {
    // Two's complement bits masked to Count, so -1 with Count 3 writes 111.
    WriteBits(static_cast<uint32_t>(Value), Count);
}

void TBitsEngine::WriteWordBits(uint32_t Value, uint8_t Count) { WriteBits(Value & 0xFFFF, Count); }

void TBitsEngine::WriteByteBits(uint32_t Value, uint8_t Count) { WriteBits(Value & 0xFF, Count); }

void TBitsEngine::WriteFlag(bool Flag) { WriteBits(Flag ? 1 : 0, 1); }

void TBitsEngine::FlushBits(bool Write) {
    if (BitCount == 0) return;
    if (Write) {
        // The pending bits are moved to the top of the byte and the rest is zero padded: 3 pending
        // bits 101 become 10100000.
        const uint8_t last = static_cast<uint8_t>(BitBuffer << (8 - BitCount));
        Stream->WriteBuffer(&last, 1);
    }
    // With Write false the pending bits are dropped; the record readers use this to skip what is
    // left of a partly read byte.
    BitBuffer = 0;
    BitCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Byte-level writing

void TBitsEngine::WriteByte(uint8_t Value) {
    // When aligned the byte goes straight out; otherwise it goes through the bit buffer and the
    // stream stays unaligned.
    if (BitCount == 0)
        Stream->WriteBuffer(&Value, 1);
    else
        WriteBits(Value, 8);  // stays unaligned
}

void TBitsEngine::WriteWord(uint16_t Value) {
    // Pads any pending bits to a byte first, then writes the word little-endian.
    FlushBits(true);
    const uint8_t out[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
    Stream->WriteBuffer(out, 2);
}

void TBitsEngine::WriteDWord(uint32_t Value) {
    FlushBits(true);
    uint8_t out[4];
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Value >> (8 * i));
    Stream->WriteBuffer(out, 4);
}

void TBitsEngine::WriteInteger(int32_t Value) { WriteDWord(static_cast<uint32_t>(Value)); }

void TBitsEngine::WriteFixed(float Value) { WriteDWord(static_cast<uint32_t>(FloatToFixed(Value))); }

void TBitsEngine::WriteSingle(float Value) { WriteDWord(std::bit_cast<uint32_t>(Value)); }

void TBitsEngine::WriteDouble(double Value) {
    // Writes the IEEE bit pattern little-endian, directly to the stream with no flush.
    const uint64_t bits = std::bit_cast<uint64_t>(Value);
    uint8_t out[8];
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    Stream->WriteBuffer(out, 8);
}

void TBitsEngine::WriteRGB(const TSWFRGBRec& Color) {
    const uint8_t out[3] = {Color.R, Color.G, Color.B};
    Stream->WriteBuffer(out, 3);
}

void TBitsEngine::WriteRGBA(TSWFRGBARec Color) {
    uint8_t out[4];
    // Byte order R, G, B, A, because the packed colour keeps red in its lowest byte.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Color >> (8 * i));
    Stream->WriteBuffer(out, 4);
}

void TBitsEngine::WriteString(const std::string& S, bool ZeroTerminate, bool UTF8) {
    // The system code page is UTF-8, so the conversion to UTF-8 keeps the bytes as they are.
    (void)UTF8;
    // WriteBytes routes through the bit buffer when bits are pending, so an unaligned string stays
    // bit-shifted.
    WriteBytes(S.data(), S.size());
    if (ZeroTerminate) WriteByte(0);
}

void TBitsEngine::WriteChars(const void* Buffer, int32_t Count, bool ZeroTerminate) {
    // A null buffer or a count of zero or less writes no bytes, but the terminator is still
    // written when asked.
    if (Count > 0 && Buffer != nullptr) WriteBytes(Buffer, static_cast<size_t>(Count));
    if (ZeroTerminate) WriteByte(0);
}

void TBitsEngine::WriteEncodedU32(uint32_t Value) {
    // 7-bit groups, least significant first; the high bit marks that another group follows.
    do {
        // Example 300: the first group is 0x2C | 0x80 = 0xAC, then 2, so the output is AC 02; a
        // value of 0 still writes one 0 byte because of the do-while.
        uint8_t group = Value & 0x7F;
        Value >>= 7;
        if (Value != 0) group |= 0x80;
        WriteByte(group);
    } while (Value != 0);
}

void TBitsEngine::WriteU30String(const std::string& S) {
    // The length is the byte count of S, not a character count.
    WriteEncodedU32(static_cast<uint32_t>(S.size()));
    WriteBytes(S.data(), S.size());
}

void TBitsEngine::WriteRect(const TSWFRectRec& R) {
    // Nbits (5 bits), then XMin, XMax, YMin, YMax as signed Nbits fields.
    const uint8_t bits = GetSignedBitsCount(MaxAbsOf4(R.XMin, R.XMax, R.YMin, R.YMax), 1);
    WriteBits(bits, 5);
    WriteSignedBits(R.XMin, bits);
    WriteSignedBits(R.XMax, bits);
    WriteSignedBits(R.YMin, bits);
    WriteSignedBits(R.YMax, bits);
    FlushBits(true);
}

void TBitsEngine::WriteTRect(const TRect& R) { WriteRect(RectToSWFRect(R, false)); }

void TBitsEngine::WriteMatrix(const TSWFMatrixRec& M) {
    // HasScale [NScaleBits ScaleX ScaleY] HasRotate [NRotateBits RotateSkew0 RotateSkew1]
    // NTranslateBits TranslateX TranslateY
    WriteFlag(M.HasScale);
    if (M.HasScale) {
        const uint8_t bits = GetSignedBitsCount(MaxAbsOf2(M.ScaleX, M.ScaleY), 1);
        WriteBits(bits, 5);
        WriteSignedBits(M.ScaleX, bits);
        WriteSignedBits(M.ScaleY, bits);
    }
    WriteFlag(M.HasSkew);
    if (M.HasSkew) {
        const uint8_t bits = GetSignedBitsCount(MaxAbsOf2(M.SkewX, M.SkewY), 1);
        WriteBits(bits, 5);
        // SkewY comes first because it holds RotateSkew0.
        WriteSignedBits(M.SkewY, bits);
        WriteSignedBits(M.SkewX, bits);
    }
    const uint8_t bits = GetSignedBitsCount(MaxAbsOf2(M.TranslateX, M.TranslateY), 1);
    WriteBits(bits, 5);
    // A zero width writes no translate fields, which matches a reader taking zero bits for each.
    if (bits != 0) {
        WriteSignedBits(M.TranslateX, bits);
        WriteSignedBits(M.TranslateY, bits);
    }
    FlushBits(true);
}

void TBitsEngine::WriteColorTransform(const TSWFColorTransformRec& C) {
    // HasAddTerms HasMultTerms [Nbits(4) mult terms, add terms]; alpha terms only with alpha.
    const int16_t addA = C.HasAlpha ? C.AddA : 0;
    const int16_t multA = C.HasAlpha ? C.MultA : 0;
    const uint8_t addBits = C.HasAdd ? GetSignedBitsCount(MaxAbsOf4(C.AddR, C.AddG, C.AddB, addA), 1) : 0;
    const uint8_t multBits =
        C.HasMult ? GetSignedBitsCount(MaxAbsOf4(C.MultR, C.MultG, C.MultB, multA), 1) : 0;
    // Both groups share one width field, so the wider group sets it.
    const uint8_t bits = std::max(addBits, multBits);
    WriteFlag(C.HasAdd);
    WriteFlag(C.HasMult);
    if (C.HasAdd || C.HasMult) {
        WriteBits(bits, 4);
        if (C.HasMult) {
            WriteSignedBits(C.MultR, bits);
            WriteSignedBits(C.MultG, bits);
            WriteSignedBits(C.MultB, bits);
            if (C.HasAlpha) WriteSignedBits(C.MultA, bits);
        }
        if (C.HasAdd) {
            WriteSignedBits(C.AddR, bits);
            WriteSignedBits(C.AddG, bits);
            WriteSignedBits(C.AddB, bits);
            if (C.HasAlpha) WriteSignedBits(C.AddA, bits);
        }
    }
    FlushBits(true);
}

void TBitsEngine::WriteBytes(const void* data, size_t count) {
    if (count == 0) return;
    if (BitCount == 0) {
        Stream->WriteBuffer(data, static_cast<int64_t>(count));
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // When unaligned, each byte is shifted in through WriteBits.
    for (size_t i = 0; i < count; ++i) WriteBits(bytes[i], 8);
}

// ---------------------------------------------------------------------------------------------
// Reading

int64_t TBitsEngine::ReadRaw(void* buffer, int64_t count) {
    // Zero-filling first means a short read leaves zeros behind instead of stale memory; the loop
    // retries partial reads and stops at the first empty one.
    std::memset(buffer, 0, static_cast<size_t>(count));
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t got = Stream->Read(bytes + done, count - done);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

uint32_t TBitsEngine::ReadBits(int32_t Count) {
    // Counts below 1 return 0 without touching the buffer.
    if (Count < 1) return 0;
    // Take every pending bit while more are needed, then a new byte; never read ahead.
    uint64_t result = 0;
    // With 3 pending bits 101 and Count 5: the three bits are taken, Count drops to 2, byte 0xC4
    // is read, the result becomes 10111, and 6 bits 000100 stay pending.
    while (Count > BitCount) {
        result = (result << BitCount) | BitBuffer;
        Count -= BitCount;
        BitBuffer = ReadByte();
        BitCount = 8;
    }
    const int left = BitCount - Count;
    result = (result << Count) | (BitBuffer >> left);
    BitCount = static_cast<uint8_t>(left);
    BitBuffer = static_cast<uint8_t>(BitBuffer & ((1u << left) - 1));
    return static_cast<uint32_t>(result);
}

int32_t TBitsEngine::ReadSignedBits(int32_t Count) {
    uint32_t value = ReadBits(Count);
    // Sign-extends from bit Count-1: 111 with Count 3 gives -1; a 32-bit field is already full
    // width.
    if (Count >= 1 && Count < 32 && (value >> (Count - 1)) & 1) value |= ~0u << Count;
    return static_cast<int32_t>(value);
}

uint8_t TBitsEngine::ReadByte() {
    uint8_t value = 0;
    // Reads straight from the stream and ignores pending bits; at the end of the stream it yields
    // 0.
    ReadRaw(&value, 1);
    return value;
}

uint16_t TBitsEngine::ReadWord() {
    uint8_t in[2];
    ReadRaw(in, 2);
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

uint16_t TBitsEngine::ReadWordBE() {
    uint8_t in[2];
    ReadRaw(in, 2);
    return static_cast<uint16_t>((in[0] << 8) | in[1]);
}

uint32_t TBitsEngine::ReadDWord() { return ReadBytesAsInt(4); }

uint32_t TBitsEngine::ReadBytesAsInt(uint8_t Count) {
    // Counts above 4 are clipped to 4; the bytes are combined little-endian, so Count 2 of 34 12
    // gives 0x1234.
    const int count = std::min<int>(Count, 4);
    uint8_t in[4];
    ReadRaw(in, count);
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint32_t(in[i]) << (8 * i);
    return value;
}

float TBitsEngine::ReadFixed() { return FixedToFloat(static_cast<int32_t>(ReadDWord())); }

float TBitsEngine::ReadSingle() { return std::bit_cast<float>(ReadDWord()); }

double TBitsEngine::ReadDouble() {
    uint8_t in[8];
    ReadRaw(in, 8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(in[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

double TBitsEngine::ReadDoubleBE() {
    uint8_t in[8];
    ReadRaw(in, 8);
    uint64_t bits = 0;
    // Big-endian: the first byte read is the most significant.
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
    return std::bit_cast<double>(bits);
}

uint32_t TBitsEngine::ReadEncodedU32() {
    uint32_t value = 0;
    for (int group = 0; group < 5; ++group) {
        const uint8_t byte = ReadByte();
        // At most 5 groups: AC 02 gives 0x2C | (2 << 7) = 300.
        value |= uint32_t(byte & 0x7F) << (7 * group);  // bits beyond 32 are lost
        if ((byte & 0x80) == 0) break;
    }
    return value;
}

TSWFRGBRec TBitsEngine::ReadRGB() {
    uint8_t in[3];
    ReadRaw(in, 3);
    return TSWFRGBRec{in[0], in[1], in[2]};
}

// The packed colour has the same byte layout as the stream, so one little-endian dword is enough.
TSWFRGBARec TBitsEngine::ReadRGBA() { return ReadDWord(); }

std::string TBitsEngine::ReadChars(uint8_t Count) {
    char in[256];
    ReadRaw(in, Count);
    // The 256-byte buffer fits any uint8_t count; the text ends at the first 0 byte or after Count
    // bytes.
    return std::string(in, strnlen(in, Count));
}

std::string TBitsEngine::ReadString() {
    std::string result;
    uint8_t byte;
    while (Stream->Read(&byte, 1) == 1 && byte != 0) result.push_back(static_cast<char>(byte));
    return result;
}

std::string TBitsEngine::ReadPrefixedString(bool U30Length) {
    const uint32_t length = U30Length ? ReadEncodedU32() : ReadWordBE();
    // Read in chunks so that a length larger than the data never allocates more than is there.
    std::string result;
    constexpr uint32_t chunkSize = 65536;
    while (result.size() < length) {
        const size_t start = result.size();
        const size_t want = std::min<size_t>(chunkSize, length - start);
        // The string grows at most 64 KiB ahead of the data actually read, so a bogus huge length
        // fails after the first short chunk.
        result.resize(start + want);
        const int64_t got = ReadRaw(result.data() + start, static_cast<int64_t>(want));
        // A short read trims the zero-filled tail and stops.
        if (static_cast<size_t>(got) < want) {
            result.resize(start + static_cast<size_t>(got));
            break;
        }
    }
    return result;
}

namespace {

// The engine as a reader of bit fields for the record readers above it.
struct TEngineBitReader {
    TBitsEngine& BE;
    // Forwards to the engine so the header templates read through its bit buffer.
    uint32_t Bits(int32_t Count) { return BE.ReadBits(Count); }
    int32_t SignedBits(int32_t Count) { return BE.ReadSignedBits(Count); }
};

}  // namespace

TRect TBitsEngine::ReadRect() {
    TEngineBitReader reader{*this};
    const TRect r = ReadRectFields(reader);
    // Drops the remaining bits of the last byte so the next byte read is aligned.
    FlushBits(false);
    return r;
}

TSWFMatrixRec TBitsEngine::ReadMatrix() {
    TEngineBitReader reader{*this};
    const TSWFMatrixRec m = ReadMatrixFields(reader);
    FlushBits(false);
    return m;
}

void TBitsEngine::ReadColorTransform(bool HasAlpha, TSWFColorTransformRec& C) {
    TEngineBitReader reader{*this};
    ReadColorTransformFields(reader, HasAlpha, C);
    FlushBits(false);
}

// ---------------------------------------------------------------------------------------------
// Helpers

uint8_t GetBitsCount(uint32_t Value) { return static_cast<uint8_t>(std::bit_width(Value)); }

uint8_t GetSignedBitsCount(int32_t Value, uint8_t SignBits) {
    // Zero needs no bits at all.
    if (Value == 0) return 0;
    // The magnitude is taken in unsigned arithmetic so INT32_MIN does not overflow; -5 gives
    // magnitude 5, width 3, plus 1 sign bit is 4 (range -8 to 7).
    const uint32_t magnitude = Value < 0 ? 0u - static_cast<uint32_t>(Value) : static_cast<uint32_t>(Value);
    return static_cast<uint8_t>(GetBitsCount(magnitude) + SignBits);
}

// The absolute value, with the one negative value that has no positive counterpart kept as the
// largest positive one.
static int32_t AbsOf(int32_t Value) {
    // Negating INT32_MIN overflows, so it is mapped to INT32_MAX.
    if (Value == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
    return Value < 0 ? -Value : Value;
}

int32_t MaxAbsOf2(int32_t A, int32_t B) { return std::max(AbsOf(A), AbsOf(B)); }

int32_t MaxAbsOf4(int32_t A, int32_t B, int32_t C, int32_t D) {
    return std::max(MaxAbsOf2(A, B), MaxAbsOf2(C, D));
}

bool IsBitSet(uint32_t Value, uint8_t BitNo) {
    // Only bits 1 to 16 are tested; any other BitNo gives false.
    if (BitNo < 1 || BitNo > 16) return false;
    return ((Value >> (BitNo - 1)) & 1) != 0;
}

TRect NormalizeRect(const TRect& R) {
    return TRect{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
                 std::max(R.Top, R.Bottom)};
}

TSWFRectRec RectToSWFRect(const TRect& R, bool ToTwips) {
    // The multiply is done in 64 bits and then wrapped to 32 bits, so it is defined for every
    // input; 550 pixels become 11000 twips.
    const int64_t scale = ToTwips ? 20 : 1;
    auto scaled = [scale](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(int64_t(v) * scale)); };
    return TSWFRectRec{scaled(std::min(R.Left, R.Right)), scaled(std::max(R.Left, R.Right)),
                       scaled(std::min(R.Top, R.Bottom)), scaled(std::max(R.Top, R.Bottom))};
}

float FixedToFloat(int32_t Value) { return static_cast<float>(Value / 65536.0); }

int32_t FloatToFixed(float Value) {
    // Toward zero; values outside the 16.16 range are held at its ends.
    const double fixed = std::trunc(double(Value) * 65536.0);
    if (std::isnan(fixed)) return 0;
    if (fixed >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (fixed <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(fixed);
}

// The high byte is the integer part and the low byte the fraction, so 0x0180 gives 1.5.
float Fixed8ToFloat(uint16_t Value) { return static_cast<float>((Value >> 8) + (Value & 0xFF) / 256.0); }

uint16_t FloatToFixed8(float Value) {
    double value = Value;
    if (std::isnan(value)) return 0;
    // Only the low 16 bits are kept; holding huge values at a bound just keeps the conversion defined.
    value = std::clamp(value, -2147483648.0, 2147483647.0);
    // The integer part times 256 plus the fraction scaled by 256 and rounded: 1.5 gives 256 + 128
    // = 0x0180.
    const int64_t fixed = Trunc(value) * 256 + Round(Frac(value) * 256);
    return static_cast<uint16_t>(fixed);
}

TSWFRGBRec MakeSWFRGB(uint8_t R, uint8_t G, uint8_t B) { return TSWFRGBRec{R, G, B}; }

TSWFRGBARec MakeSWFRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
    // Red goes in the lowest byte, matching the stream order used by WriteRGBA.
    return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16) | (uint32_t(A) << 24);
}

TSWFRGBARec RGBToSWFRGBA(const TSWFRGBRec& RGB, uint8_t A) { return MakeSWFRGBA(RGB.R, RGB.G, RGB.B, A); }

TSWFRGBRec SWFRGBAToRGB(TSWFRGBARec Color) {
    return TSWFRGBRec{static_cast<uint8_t>(Color), static_cast<uint8_t>(Color >> 8),
                      static_cast<uint8_t>(Color >> 16)};
}

TSWFMatrixRec MakeSWFMatrix(bool HasScale, bool HasSkew, int32_t ScaleX, int32_t ScaleY, int32_t SkewX,
                            int32_t SkewY, int32_t TranslateX, int32_t TranslateY) {
    return TSWFMatrixRec{HasScale, HasSkew, ScaleX, ScaleY, SkewX, SkewY, TranslateX, TranslateY};
}

double CubicBezierPoint(int32_t P0, int32_t P1, int32_t P2, int32_t P3, float T) {
    const double t = T;
    // The curve is in power form a t^3 + b t^2 + c t + P0; a + b + c equals P3 - P0, so T = 1
    // gives P3 and T = 0 gives P0.
    const double c = 3.0 * (double(P1) - P0);
    const double b = 3.0 * (double(P2) - P1) - c;
    const double a = double(P3) - P0 - b - c;
    return a * t * t * t + b * t * t + c * t + P0;
}

TSWFRGBRec ColorToSWFRGB(TColor Color) {
    COLORREF rgb = ColorToRGB(Color);
    // COLORREF keeps red in its low byte, then green, then blue.
    return MakeSWFRGB(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TSWFRGBARec ColorToSWFRGBA(TColor Color, uint8_t Alpha) {
    return RGBToSWFRGBA(ColorToSWFRGB(Color), Alpha);
}
