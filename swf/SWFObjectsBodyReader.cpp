/*
 * Reads tag bodies in two ways. TSWFBodyReader's constructor copies the body into memory with
 * CopyTagBody, so the file stream has already moved past the body before any field is read. Every
 * field then comes from Engine_ over that copy and is checked first against the bytes and pending
 * bits left. TSWFBoundedReader reads straight from the file stream instead and counts each field
 * against a byte budget. Both raise EReadError through Fail or Overrun when a field does not fit.
 */
#include "swf/SWFObjectsBodyReader.h"

#include <algorithm>

#include "rtl/SysUtils.h"

// Clamps the copy to what the stream holds: with BodySize 100 and 40 bytes after the start, 40
// bytes are copied and Source ends at start + 40. A stream already past its end gives size 0 and
// copies nothing.
void CopyTagBody(TBitsEngine& Source, uint32_t BodySize, TStream& Body) {
    TStream& stream = *Source.Stream;
    // Pending bits are dropped so that the copy starts on a byte boundary.
    Source.FlushBits(false);
    const int64_t start = stream.Position();
    const int64_t size = std::min<int64_t>(BodySize, std::max<int64_t>(0, stream.Size() - start));
    if (size > 0) Body.CopyFrom(stream, size);
    // Sets the position explicitly, so Source lands just after the copied bytes however CopyFrom
    // left it.
    stream.SetPosition(start + size);
    Body.SetPosition(0);
}

TSWFBodyReader::TSWFBodyReader(TBitsEngine& Source, uint32_t BodySize, std::string TagName)
    : TagName_(std::move(TagName)) {
    CopyTagBody(Source, BodySize, Body_);
}

void TSWFBodyReader::Seek(int64_t Position) {
    // Size itself is allowed, which places the reader at the end of the body.
    if (Position < 0 || Position > Body_.Size())
        Fail(Format("position %d lies outside the body of %d bytes", Position, Body_.Size()));
    // Bits held from the old position must not be combined with bytes from the new one.
    Engine_.FlushBits(false);
    Body_.SetPosition(Position);
}

int64_t TSWFBodyReader::BytesLeft() {
    return std::max<int64_t>(0, Body_.Size() - Body_.Position());
}

void TSWFBodyReader::Fail(const std::string& Message) const {
    throw EReadError(TagName_ + ": " + Message);
}

void TSWFBodyReader::CheckBits(int64_t Count, int64_t ItemBits, const std::string& Items) {
    // Pending bits count as well: 3 bytes left plus 5 pending bits give 29 bits. Four 8-bit items
    // fail because 29 / 8 = 3. Dividing instead of multiplying Count by ItemBits cannot overflow.
    // An ItemBits of zero or less fails only a negative Count.
    const int64_t bitsLeft = BytesLeft() * 8 + Engine_.BitCount;
    if (Count < 0 || (ItemBits > 0 && Count > bitsLeft / ItemBits))
        Fail(Format("%d %s do not fit in the %d bytes left of the body", Count, Items, BytesLeft()));
}

void TSWFBodyReader::NeedBits(int64_t Count) {
    // Only the bits beyond the pending ones need whole bytes. Count 16 with BitCount 3 needs (13 +
    // 7) / 8 = 2 bytes.
    if (Count > Engine_.BitCount && (Count - Engine_.BitCount + 7) / 8 > BytesLeft())
        Fail("the body ends before its last field");
}

uint8_t TSWFBodyReader::Byte() {
    // Byte-sized fields start on a byte boundary, so the rest of a partly read byte is dropped
    // first.
    AlignToByte();
    NeedBits(8);
    return Engine_.ReadByte();
}

uint16_t TSWFBodyReader::Word() {
    AlignToByte();
    NeedBits(16);
    return Engine_.ReadWord();
}

uint32_t TSWFBodyReader::DWord() {
    AlignToByte();
    NeedBits(32);
    return Engine_.ReadDWord();
}

float TSWFBodyReader::Single() {
    AlignToByte();
    NeedBits(32);
    return Engine_.ReadSingle();
}

// Bit fields are not aligned, so consecutive calls continue inside the same byte.
uint32_t TSWFBodyReader::Bits(int32_t Count) {
    NeedBits(Count);
    return Engine_.ReadBits(Count);
}

int32_t TSWFBodyReader::SignedBits(int32_t Count) {
    NeedBits(Count);
    return Engine_.ReadSignedBits(Count);
}

// RECT: NBits (5), XMin, XMax, YMin, YMax; byte-aligned after.
TRect TSWFBodyReader::Rect() {
    AlignToByte();
    // The field reader takes this reader, so the rect's fields are read through its checked calls.
    const TRect r = ReadRectFields(*this);
    AlignToByte();
    return r;
}

// MATRIX: [HasScale NScaleBits ScaleX ScaleY] [HasRotate NRotateBits RotateSkew0 RotateSkew1]
// NTranslateBits TranslateX TranslateY; byte-aligned after.
TSWFMatrixRec TSWFBodyReader::Matrix() {
    AlignToByte();
    const TSWFMatrixRec m = ReadMatrixFields(*this);
    AlignToByte();
    return m;
}

std::string TSWFBodyReader::Chars(uint32_t Count) {
    AlignToByte();
    // The count is checked before the string is allocated, so a large Count fails instead of
    // reserving memory.
    CheckCount(Count, 1, "name bytes");
    std::string bytes(Count, '\0');
    if (Count > 0) Body_.ReadBuffer(bytes.data(), Count);
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

std::string TSWFBodyReader::String() {
    AlignToByte();
    std::string text;
    // An unterminated string stops at the end of the body and returns what was read, without an
    // error.
    while (BytesLeft() > 0) {
        const uint8_t c = Engine_.ReadByte();
        if (c == 0) break;
        text += char(c);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// TSWFBoundedReader

void TSWFBoundedReader::Skip(uint32_t Count) {
    // Take runs first, so an overrun raises before the stream moves.
    Take(Count);
    BE_.Stream->Seek(Count, TSeekOrigin::soCurrent);
}

std::string TSWFBoundedReader::String() {
    std::string S;
    // Each byte, the terminating zero included, is taken from the budget.
    while (Left_ > 0) {
        --Left_;
        const uint8_t c = BE_.ReadByte();
        if (c == 0) break;
        S += char(c);
    }
    return S;
}

TRect TSWFBoundedReader::Rect() {
    // The rect is read first. Its length is measured by how far the stream moved, and more than
    // Left_ bytes raises Overrun.
    const int64_t start = BE_.Stream->Position();
    TRect R = BE_.ReadRect();
    const int64_t used = BE_.Stream->Position() - start;
    if (used < 0 || used > int64_t(Left_)) Overrun();
    Left_ -= uint32_t(used);
    return R;
}

void TSWFBoundedReader::Take(uint32_t Count) {
    if (Count > Left_) Overrun();
    Left_ -= Count;
}

void TSWFBoundedReader::Overrun() const {
    // Without a tag name the error carries only the generic read-error text.
    if (!TagName_) throw EReadError(SReadError);
    throw EReadError(Format("%s: the tag body ends before its last field", TagName_));
}
