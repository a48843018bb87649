/*
 * Implements the SWF record helpers: rectangles whose minimum never exceeds their maximum on
 * either axis, RGB and RGBA colors, color transforms whose terms are clamped and flagged as they
 * are set, fixed-point matrices, and the writing of tag records with short or long headers. Most
 * Assign methods copy through the type's record form (GetRec or GetRGB, then the matching setter),
 * so a copy is normalized and clamped just as a set value is. WriteToStream writes a tag's body
 * into memory first, then writes the header carrying the body's length, then the body.
 */
#include "swf/SWFObjects.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

// ---------------------------------------------------------------------------------------------
// TSWFRect

void TSWFRect::Assign(const TSWFRect& Source) {
    SetSWFOrderedRect(Source.GetSWFOrderedRect());
}

// Only the axes named in Axes are swapped, so a single-edge setter leaves the other axis alone;
// e.g. SetXMin(500) with XMax_ 100 ends with XMin_ 100 and XMax_ 500.
void TSWFRect::Normalize(uint8_t Axes) {
    if ((Axes & AxisX) && XMax_ < XMin_) std::swap(XMax_, XMin_);
    if ((Axes & AxisY) && YMax_ < YMin_) std::swap(YMax_, YMin_);
}

TRect TSWFRect::GetRect() const {
    return Rect(XMin_, YMin_, XMax_, YMax_);
}

void TSWFRect::SetRect(const TRect& R) {
    XMin_ = R.Left;
    YMin_ = R.Top;
    XMax_ = R.Right;
    YMax_ = R.Bottom;
    Normalize(AxisX | AxisY);
}

TSWFRectRec TSWFRect::GetSWFOrderedRect() const {
    TSWFRectRec R;
    R.XMin = XMin_;
    R.XMax = XMax_;
    R.YMin = YMin_;
    R.YMax = YMax_;
    return R;
}

void TSWFRect::SetSWFOrderedRect(const TSWFRectRec& R) {
    XMin_ = R.XMin;
    XMax_ = R.XMax;
    YMin_ = R.YMin;
    YMax_ = R.YMax;
    Normalize(AxisX | AxisY);
}

void TSWFRect::SetXMin(int32_t Value) {
    XMin_ = Value;
    Normalize(AxisX);
}

void TSWFRect::SetXMax(int32_t Value) {
    XMax_ = Value;
    Normalize(AxisX);
}

void TSWFRect::SetYMin(int32_t Value) {
    YMin_ = Value;
    Normalize(AxisY);
}

void TSWFRect::SetYMax(int32_t Value) {
    YMax_ = Value;
    Normalize(AxisY);
}

// ---------------------------------------------------------------------------------------------
// TSWFRGB, TSWFRGBA

void TSWFRGB::SetRGB(const TSWFRGBRec& RGB) {
    R = RGB.R;
    G = RGB.G;
    B = RGB.B;
}

void TSWFRGB::Assign(const TSWFRGB& Source) {
    SetRGB(Source.GetRGB());
}

TSWFRGBA::TSWFRGBA(bool HasAlpha) {
    SetHasAlpha(HasAlpha);
}

// Setting only the RGB part makes the color opaque; SetA(255) leaves HasAlpha_ as it was.
void TSWFRGBA::SetRGB(const TSWFRGBRec& RGB) {
    TSWFRGB::SetRGB(RGB);
    SetA(255);
}

// An RGBA source brings its alpha along; a plain RGB source comes in opaque through SetRGB.
void TSWFRGBA::Assign(const TSWFRGB& Source) {
    if (const auto* withAlpha = dynamic_cast<const TSWFRGBA*>(&Source))
        SetRGBA(withAlpha->GetRGBA());
    else
        SetRGB(Source.GetRGB());
}

// The alpha is the top byte of the packed color; SWFRGBAToRGB supplies the rest.
void TSWFRGBA::SetRGBA(TSWFRGBARec Color) {
    TSWFRGB::SetRGB(SWFRGBAToRGB(Color));
    SetA(uint8_t(Color >> 24));
}

// Any alpha other than 255 turns HasAlpha_ on; setting 255 never turns it off again.
void TSWFRGBA::SetA(uint8_t Value) {
    A_ = Value;
    if (Value != 255) HasAlpha_ = true;
}

// Clearing the flag also makes the color opaque, so a color without alpha always holds A_ 255.
void TSWFRGBA::SetHasAlpha(bool Flag) {
    HasAlpha_ = Flag;
    if (!Flag) A_ = 255;
}

// ---------------------------------------------------------------------------------------------
// TSWFColorTransform

int32_t TSWFColorTransform::ClampAdd(int32_t Value) {
    // Add terms are kept within -255..255; e.g. 300 becomes 255 and -400 becomes -255.
    return Value < -255 ? -255 : Value > 255 ? 255 : Value;
}

// Multiply terms are kept within 0..256; e.g. -10 becomes 0 and 300 becomes 256.
int32_t TSWFColorTransform::ClampMult(int32_t Value) {
    return Value < 0 ? 0 : Value > 256 ? 256 : Value;
}

void TSWFColorTransform::SetAddR(int32_t Value) {
    AddR_ = ClampAdd(Value);
    HasAdd_ = true;
}

void TSWFColorTransform::SetAddG(int32_t Value) {
    AddG_ = ClampAdd(Value);
    HasAdd_ = true;
}

void TSWFColorTransform::SetAddB(int32_t Value) {
    AddB_ = ClampAdd(Value);
    HasAdd_ = true;
}

// Setting an alpha term also marks the transform as carrying alpha, so GetRec writes the alpha
// terms.
void TSWFColorTransform::SetAddA(int32_t Value) {
    AddA_ = ClampAdd(Value);
    HasAdd_ = true;
    HasAlpha_ = true;
}

void TSWFColorTransform::SetMultR(int32_t Value) {
    MultR_ = ClampMult(Value);
    HasMult_ = true;
}

void TSWFColorTransform::SetMultG(int32_t Value) {
    MultG_ = ClampMult(Value);
    HasMult_ = true;
}

void TSWFColorTransform::SetMultB(int32_t Value) {
    MultB_ = ClampMult(Value);
    HasMult_ = true;
}

void TSWFColorTransform::SetMultA(int32_t Value) {
    MultA_ = ClampMult(Value);
    HasMult_ = true;
    HasAlpha_ = true;
}

// The alpha terms are written only when HasAlpha_ is set; members of C under a cleared flag keep
// whatever they held before.
void TSWFColorTransform::GetRec(TSWFColorTransformRec& C) const {
    C.HasAlpha = HasAlpha_;
    C.HasAdd = HasAdd_;
    if (HasAdd_) {
        C.AddR = int16_t(AddR_);
        C.AddG = int16_t(AddG_);
        C.AddB = int16_t(AddB_);
        if (HasAlpha_) C.AddA = int16_t(AddA_);
    }
    C.HasMult = HasMult_;
    if (HasMult_) {
        C.MultR = int16_t(MultR_);
        C.MultG = int16_t(MultG_);
        C.MultB = int16_t(MultB_);
        if (HasAlpha_) C.MultA = int16_t(MultA_);
    }
}

// HasAlpha_ is taken first. Because each term passes through its setter, a record with
// out-of-range terms is clamped on the way in.
void TSWFColorTransform::SetRec(const TSWFColorTransformRec& C) {
    HasAlpha_ = C.HasAlpha;
    if (C.HasAdd) {
        SetAddR(C.AddR);
        SetAddG(C.AddG);
        SetAddB(C.AddB);
        if (C.HasAlpha) SetAddA(C.AddA);
    } else {
        HasAdd_ = false;
    }
    if (C.HasMult) {
        SetMultR(C.MultR);
        SetMultG(C.MultG);
        SetMultB(C.MultB);
        if (C.HasAlpha) SetMultA(C.MultA);
    } else {
        HasMult_ = false;
    }
}

void TSWFColorTransform::Assign(const TSWFColorTransform& Source) {
    TSWFColorTransformRec C;
    Source.GetRec(C);
    SetRec(C);
}

// ---------------------------------------------------------------------------------------------
// TSWFMatrix

void TSWFMatrix::Assign(const TSWFMatrix& Source) {
    SetRec(Source.GetRec());
}

TSWFMatrixRec TSWFMatrix::GetRec() const {
    return MakeSWFMatrix(HasScale, HasSkew, ScaleX, ScaleY, SkewX, SkewY, TranslateX, TranslateY);
}

// The record is copied as it stands: fixed-point terms and flags, with no conversion.
void TSWFMatrix::SetRec(const TSWFMatrixRec& M) {
    HasScale = M.HasScale;
    HasSkew = M.HasSkew;
    ScaleX = M.ScaleX;
    ScaleY = M.ScaleY;
    SkewX = M.SkewX;
    SkewY = M.SkewY;
    TranslateX = M.TranslateX;
    TranslateY = M.TranslateY;
}

// The float is stored through FloatToFixed, and setting either scale term marks HasScale.
void TSWFMatrix::SetScaleX(float Value) {
    ScaleX = FloatToFixed(Value);
    HasScale = true;
}

void TSWFMatrix::SetScaleY(float Value) {
    ScaleY = FloatToFixed(Value);
    HasScale = true;
}

void TSWFMatrix::SetSkewX(float Value) {
    SkewX = FloatToFixed(Value);
    HasSkew = true;
}

void TSWFMatrix::SetSkewY(float Value) {
    SkewY = FloatToFixed(Value);
    HasSkew = true;
}

void TSWFMatrix::SetScale(float X, float Y) {
    SetScaleX(X);
    SetScaleY(Y);
}

void TSWFMatrix::SetSkew(float X, float Y) {
    SetSkewX(X);
    SetSkewY(Y);
}

void TSWFMatrix::SetTranslate(int32_t X, int32_t Y) {
    TranslateX = X;
    TranslateY = Y;
}

void TSWFMatrix::SetRotate(float Angle) {
    // The current terms first, so that the rotation turns what the matrix already holds.
    const double sx = HasScale ? GetScaleX() : 1.0;
    const double sy = HasScale ? GetScaleY() : 1.0;
    const double kx = HasSkew ? GetSkewX() : 0.0;
    const double ky = HasSkew ? GetSkewY() : 0.0;
    // The angle is in degrees. For example, an identity matrix turned by 90 gets c 0 and s 1,
    // which gives ScaleX 0, ScaleY 0, SkewX 1 and SkewY -1. Afterwards HasScale and HasSkew are
    // both set.
    const double radians = double(Angle) * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    SetScaleX(float(c * sx + s * ky));
    SetScaleY(float(c * sy - s * kx));
    SetSkewX(float(s * sy + c * kx));
    SetSkewY(float(c * ky - s * sx));
}

// ---------------------------------------------------------------------------------------------
// TSWFObject

void TSWFObject::Assign(const TBasedSWFObject& Source) {
    BodySize = AssignSource<TSWFObject>(Source).BodySize;
}

// A body of 63 bytes or more takes a 6-byte header (2 bytes of code and length, then a 32-bit
// length), otherwise 2 bytes; e.g. a 62-byte body gives 64 and a 63-byte body gives 69.
uint32_t TSWFObject::GetFullSize() const {
    return BodySize + (BodySize >= 63 ? 6 : 2);
}

namespace {

// Tags whose records always carry the 32-bit length, whatever the body size.
bool AlwaysLongHeader(uint16_t TagID) {
    return TagID == 19 || TagID == 20 || TagID == 36 || TagID == 60;
}

// Record header: code in the top 10 bits, length in the low 6 (63 = a 32-bit length follows).
void WriteRecordHeader(TStream& Dest, uint16_t TagID, uint32_t Size, bool LongHeader) {
    // For example, TagID 9 with Size 3 makes the word 579 (0x243), written low byte first as 0x43
    // then 0x02.
    uint8_t header[6];
    uint16_t word = uint16_t(TagID << 6) | (LongHeader ? 63 : Size);
    header[0] = uint8_t(word);
    header[1] = uint8_t(word >> 8);
    int count = 2;
    if (LongHeader) {
        // The 32-bit length follows, low byte first.
        for (int i = 0; i < 4; ++i) header[2 + i] = uint8_t(Size >> (8 * i));
        count = 6;
    }
    Dest.WriteBuffer(header, count);
}

}  // namespace

void TSWFObject::WriteToStream(TBitsEngine& BE) {
    // Flushing pending bits first puts the header on a byte boundary.
    BE.FlushBits(true);
    // Codes 0 and 1 are written as a bare header with length 0; WriteTagBody is not called for
    // them.
    if (TagID == 0 || TagID == 1) {
        BE.WriteWord(uint16_t(TagID << 6));
        return;
    }
    // The body goes to memory first, so its length is known before the header is written.
    TMemoryStream body;
    TBitsEngine bodyEngine(body);
    WriteTagBody(bodyEngine);
    // A body writer that ends inside a byte still gets its last bits written.
    bodyEngine.FlushBits(true);
    // A body beyond the 32-bit length field cannot be described, so EWriteError is thrown.
    if (body.Size() > int64_t(std::numeric_limits<uint32_t>::max()))
        throw EWriteError(SWriteError);
    // BodySize is updated, so GetFullSize reports the record last written.
    BodySize = uint32_t(body.Size());
    WriteRecordHeader(*BE.Stream, TagID, BodySize, BodySize >= 63 || AlwaysLongHeader(TagID));
    if (BodySize != 0) BE.Stream->WriteBuffer(body.Memory(), BodySize);
}

void WriteTagFromStream(TStream& Dest, uint16_t TagID, TMemoryStream& Body, int32_t Size) {
    // Size 0 takes Body's whole size as the count. The count must then fit between Body's position
    // and its end, otherwise EReadError is thrown.
    int64_t count = Size == 0 ? Body.Size() : Size;
    if (count < 0 || count > Body.Size() - Body.Position()) throw EReadError(SReadError);
    bool longHeader = count >= 63 || TagID == 20 || TagID == 36 || TagID == 60;
    WriteRecordHeader(Dest, TagID, uint32_t(count), longHeader);
    if (count > 0) Dest.WriteBuffer(Body.Memory() + Body.Position(), count);
    // The position moves past the bytes copied, so successive calls copy successive tags out of
    // the same stream.
    Body.Seek(count, TSeekOrigin::soCurrent);
}
