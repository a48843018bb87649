// The bit stream engine: the one reader and writer of SWF primitive data (bit fields, little-endian
// integers, fixed point, strings, EncodedU32, RECT, MATRIX, colour transforms), and the small helpers
// for bit widths, fixed-point conversion, colour packing and rectangles that go with it.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Types.h"
#include "graphics/Color.h"

// A RECT in SWF field order, twips.
struct TSWFRectRec {
    int32_t XMin = 0;
    int32_t XMax = 0;
    int32_t YMin = 0;
    int32_t YMax = 0;
    bool operator==(const TSWFRectRec&) const = default;
};

struct TSWFRGBRec {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    bool operator==(const TSWFRGBRec&) const = default;
};

// A packed colour: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
using TSWFRGBARec = uint32_t;

// A MATRIX. Scale and skew are 16.16 fixed point, translation is in twips. SkewY is the format's
// RotateSkew0 (x coefficient of the new y), SkewX its RotateSkew1 (y coefficient of the new x).
struct TSWFMatrixRec {
    bool HasScale = false;
    bool HasSkew = false;
    int32_t ScaleX = 0;
    int32_t ScaleY = 0;
    int32_t SkewX = 0;
    int32_t SkewY = 0;
    int32_t TranslateX = 0;
    int32_t TranslateY = 0;
    bool operator==(const TSWFMatrixRec&) const = default;
};

// A CXFORM or CXFORMWITHALPHA. Mult terms are 8.8 fixed point (256 = 1.0).
struct TSWFColorTransformRec {
    int16_t AddR = 0;
    int16_t AddG = 0;
    int16_t AddB = 0;
    int16_t AddA = 0;
    int16_t MultR = 0;
    int16_t MultG = 0;
    int16_t MultB = 0;
    int16_t MultA = 0;
    bool HasAdd = false;
    bool HasMult = false;
    bool HasAlpha = false;
    bool operator==(const TSWFColorTransformRec&) const = default;
};

// The bit fields of RECT, MATRIX and CXFORM(WITHALPHA), from any reader of bit fields: Bits(n)
// gives n bits unsigned, SignedBits(n) n bits signed. The byte alignment before and after is the
// caller's. Terms of a colour transform group that is absent keep what C held.
// RECT: NBits (5), XMin, XMax, YMin, YMax.
template <typename BitReader>
TRect ReadRectFields(BitReader& Reader) {
    const int32_t bits = static_cast<int32_t>(Reader.Bits(5));
    TRect r;
    r.Left = Reader.SignedBits(bits);
    r.Right = Reader.SignedBits(bits);
    r.Top = Reader.SignedBits(bits);
    r.Bottom = Reader.SignedBits(bits);
    return r;
}

// MATRIX: [HasScale NScaleBits ScaleX ScaleY] [HasRotate NRotateBits RotateSkew0 RotateSkew1]
// NTranslateBits TranslateX TranslateY.
template <typename BitReader>
TSWFMatrixRec ReadMatrixFields(BitReader& Reader) {
    TSWFMatrixRec m;
    m.HasScale = Reader.Bits(1) != 0;
    if (m.HasScale) {
        const int32_t bits = static_cast<int32_t>(Reader.Bits(5));
        m.ScaleX = Reader.SignedBits(bits);
        m.ScaleY = Reader.SignedBits(bits);
    }
    m.HasSkew = Reader.Bits(1) != 0;
    if (m.HasSkew) {
        const int32_t bits = static_cast<int32_t>(Reader.Bits(5));
        m.SkewY = Reader.SignedBits(bits);
        m.SkewX = Reader.SignedBits(bits);
    }
    const int32_t bits = static_cast<int32_t>(Reader.Bits(5));
    m.TranslateX = Reader.SignedBits(bits);
    m.TranslateY = Reader.SignedBits(bits);
    return m;
}

// CXFORM: HasAddTerms, HasMultTerms, NBits (4), the multiply terms, then the add terms (each R, G,
// B and, with alpha, A).
template <typename BitReader>
void ReadColorTransformFields(BitReader& Reader, bool HasAlpha, TSWFColorTransformRec& C) {
    C.HasAdd = Reader.Bits(1) != 0;
    C.HasMult = Reader.Bits(1) != 0;
    C.HasAlpha = HasAlpha;
    if (!C.HasAdd && !C.HasMult) return;
    const int32_t bits = static_cast<int32_t>(Reader.Bits(4));
    auto term = [&] { return static_cast<int16_t>(Reader.SignedBits(bits)); };
    if (C.HasMult) {
        C.MultR = term();
        C.MultG = term();
        C.MultB = term();
        if (HasAlpha) C.MultA = term();
    }
    if (C.HasAdd) {
        C.AddR = term();
        C.AddG = term();
        C.AddB = term();
        if (HasAlpha) C.AddA = term();
    }
}

// Reads and writes SWF primitives on a stream it does not own. Bit fields go through a one-byte
// buffer, most significant bit first. Byte readers read straight from the stream and leave the bit
// buffer alone; at the end of the stream they give zeros, so nothing reads past it or loops.
class TBitsEngine {
public:
    explicit TBitsEngine(TStream& stream) : Stream(&stream) {}

    TStream* Stream;
    uint8_t BitBuffer = 0;  // pending bits, right-aligned
    uint8_t BitCount = 0;   // number of pending bits, 0 to 7 between calls

    // Bit-level writing.
    void WriteBits(uint32_t Value, uint8_t Count);
    void WriteSignedBits(int32_t Value, uint8_t Count);
    void WriteWordBits(uint32_t Value, uint8_t Count);
    void WriteByteBits(uint32_t Value, uint8_t Count);
    void WriteFlag(bool Flag);
    // Ends bit access at a byte boundary; pending bits are padded with zeros and written when Write.
    void FlushBits(bool Write);

    // Byte-level writing.
    void WriteByte(uint8_t Value);
    void WriteWord(uint16_t Value);
    void WriteDWord(uint32_t Value);
    void WriteInteger(int32_t Value);
    void WriteFixed(float Value);
    void WriteSingle(float Value);
    void WriteDouble(double Value);
    void WriteRGB(const TSWFRGBRec& Color);
    void WriteRGBA(TSWFRGBARec Color);
    void WriteString(const std::string& S, bool ZeroTerminate = true, bool UTF8 = false);
    void WriteChars(const void* Buffer, int32_t Count, bool ZeroTerminate = false);
    void WriteEncodedU32(uint32_t Value);
    void WriteU30String(const std::string& S);
    void WriteRect(const TSWFRectRec& R);
    void WriteTRect(const TRect& R);
    void WriteMatrix(const TSWFMatrixRec& M);
    void WriteColorTransform(const TSWFColorTransformRec& C);

    // Reading.
    uint32_t ReadBits(int32_t Count);
    int32_t ReadSignedBits(int32_t Count);
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint16_t ReadWordBE();
    uint32_t ReadDWord();
    uint32_t ReadBytesAsInt(uint8_t Count);
    float ReadFixed();
    float ReadSingle();
    double ReadDouble();
    double ReadDoubleBE();
    uint32_t ReadEncodedU32();
    TSWFRGBRec ReadRGB();
    TSWFRGBARec ReadRGBA();
    // Reads Count bytes; the result is those bytes up to the first 0 byte among them.
    std::string ReadChars(uint8_t Count);
    // Bytes up to (without) the terminating 0 byte, or up to the end of the stream.
    std::string ReadString();
    // A length (EncodedU32 when U30Length, else big-endian 16 bits), then that many bytes, every
    // byte kept; a length beyond the end of the stream gives the bytes that are there.
    std::string ReadPrefixedString(bool U30Length);
    TRect ReadRect();
    TSWFMatrixRec ReadMatrix();
    void ReadColorTransform(bool HasAlpha, TSWFColorTransformRec& C);

private:
    // Writes bytes through the bit buffer (straight to the stream when no bits are pending).
    void WriteBytes(const void* data, size_t count);
    // Reads up to count bytes, zero-filling what the stream does not have; returns the count read.
    int64_t ReadRaw(void* buffer, int64_t count);
};

// Bit widths.
uint8_t GetBitsCount(uint32_t Value);
uint8_t GetSignedBitsCount(int32_t Value, uint8_t SignBits);
int32_t MaxAbsOf2(int32_t A, int32_t B);
int32_t MaxAbsOf4(int32_t A, int32_t B, int32_t C, int32_t D);
// Bit BitNo (1 = least significant) of the low 16 bits of Value.
bool IsBitSet(uint32_t Value, uint8_t BitNo);

// Rectangles.
TRect NormalizeRect(const TRect& R);
TSWFRectRec RectToSWFRect(const TRect& R, bool ToTwips);

// Fixed point.
float FixedToFloat(int32_t Value);
int32_t FloatToFixed(float Value);
float Fixed8ToFloat(uint16_t Value);
uint16_t FloatToFixed8(float Value);

// Colours and matrices.
TSWFRGBRec MakeSWFRGB(uint8_t R, uint8_t G, uint8_t B);
TSWFRGBARec MakeSWFRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A);
TSWFRGBARec RGBToSWFRGBA(const TSWFRGBRec& RGB, uint8_t A);
TSWFRGBRec SWFRGBAToRGB(TSWFRGBARec Color);
// A framework colour (system colours resolved to their RGB value) as an SWF colour.
TSWFRGBRec ColorToSWFRGB(TColor Color);
TSWFRGBARec ColorToSWFRGBA(TColor Color, uint8_t Alpha);
TSWFMatrixRec MakeSWFMatrix(bool HasScale, bool HasSkew, int32_t ScaleX, int32_t ScaleY,
                            int32_t SkewX, int32_t SkewY, int32_t TranslateX, int32_t TranslateY);

// One coordinate of the cubic Bezier curve P0..P3 at T.
double CubicBezierPoint(int32_t P0, int32_t P1, int32_t P2, int32_t P3, float T);

// The source of an Assign (of a tag, an action or a filter) as the caller's own class;
// EInvalidCast when it is another class.
template <typename T, typename Base>
const T& AssignSource(const Base& Source) {
    const T* typed = dynamic_cast<const T*>(&Source);
    if (!typed) throw EInvalidCast(SInvalidCast);
    return *typed;
}
