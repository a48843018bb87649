/*
 * Reads and writes shape definitions (DefineShape to DefineShape4) and their parts, the fill
 * styles, line styles and shape records, both in the binary tag form and the XML form. Reading
 * copies the tag body into its own memory stream, then takes the id, bounds, the DefineShape4
 * fields, both style arrays and the index widths, and hands the rest to ReadShapeRecords, which
 * loops until an end record and switches to new index widths whenever a style-change record brings
 * new style arrays. Writing runs the same path the other way: the shape gives each style-change
 * record its alpha choice, line-style form and current index widths before it writes itself, then
 * takes back the widths the record computed for its new arrays. Every binary read goes through
 * TCheckedReader, which raises a read error instead of reading past the stream's end, and edges
 * too large for one record are split into several on write.
 */
#include "swf/SWFObjectsShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFStrings.h"
#include "swf/SWFXMLTools.h"

namespace {

// Reads through the bit engine, but first checks that the stream still holds the bytes the read
// needs: shape data comes from files of unknown origin, and the engine itself would give zeros.
class TCheckedReader {
public:
    // What names the structure in the error messages. The reader holds only a reference to the
    // engine, so several readers made over the same engine, one per nested structure, share its
    // position.
    TCheckedReader(TBitsEngine& BE, const char* What) : BE_(BE), What_(What) {}

    // NeedBits checks only the bytes needed beyond the bits the engine already holds, then the
    // read goes to the engine.
    uint32_t Bits(int Count) {
        NeedBits(Count);
        return BE_.ReadBits(Count);
    }
    int32_t SignedBits(int Count) {
        NeedBits(Count);
        return BE_.ReadSignedBits(Count);
    }
    bool Flag() { return Bits(1) != 0; }
    // Byte, word and colour reads check their whole size in bytes first: 3 bytes for RGB, 4 for
    // RGBA.
    uint8_t Byte() {
        NeedBytes(1);
        return BE_.ReadByte();
    }
    uint16_t Word() {
        NeedBytes(2);
        return BE_.ReadWord();
    }
    TSWFRGBRec RGB() {
        NeedBytes(3);
        return BE_.ReadRGB();
    }
    TSWFRGBARec RGBA() {
        NeedBytes(4);
        return BE_.ReadRGBA();
    }
    // RECT: NBits (5 bits), XMin, XMax, YMin, YMax; byte-aligned after.
    TRect Rect() {
        // The fields are read with this reader passed in; the flush then drops the unused bits of
        // the last partial byte, since the structure ends on a byte boundary.
        const TRect r = ReadRectFields(*this);
        BE_.FlushBits(false);
        return r;
    }
    // MATRIX: [HasScale NScaleBits ScaleX ScaleY] [HasRotate NRotateBits RotateSkew0 RotateSkew1]
    // NTranslateBits TranslateX TranslateY; byte-aligned after.
    TSWFMatrixRec Matrix() {
        // Same as Rect: read the bit fields, then realign to the next whole byte.
        const TSWFMatrixRec m = ReadMatrixFields(*this);
        BE_.FlushBits(false);
        return m;
    }
    // Clamped at zero so that a position past the stream's size counts as nothing left rather than
    // a negative amount.
    int64_t BytesLeft() const { return std::max<int64_t>(0, BE_.Stream->Size() - BE_.Stream->Position()); }
    // Raises the read error unless Count items of at least MinSize bytes each can still follow.
    void CheckCount(int64_t Count, int64_t MinSize, const char* Items) {
        // A lower bound only: passing it does not promise the items fit. Example: 10 gradient
        // records with alpha need 10 * 5 = 50 bytes, so with 30 bytes left this raises before any
        // record is read.
        if (Count * MinSize > BytesLeft())
            throw EReadError(Format("%s: %d %s do not fit in the %d bytes left", What_, int(Count), Items,
                                    int(BytesLeft())));
    }

private:
    void NeedBits(int Count) {
        // BitCount is the number of buffered bits still unread. Example: 17 bits wanted with 3
        // buffered needs (17 - 3 + 7) / 8 = 2 more bytes.
        if (Count > BE_.BitCount) NeedBytes((Count - BE_.BitCount + 7) / 8);
    }
    void NeedBytes(int64_t Count) {
        // The message carries What_ so that the failing structure can be told apart.
        if (BytesLeft() < Count) throw EReadError(Format("%s: unexpected end of data", What_));
    }

    TBitsEngine& BE_;
    const char* What_;
};

// The largest edge delta that fits the 4-bit NumBits field (17 signed bits).
constexpr int64_t MaxEdgeDelta = 65535;

// The alpha choice picks between the RGBA and RGB element form of the named colour.
void WriteColorXML(IXMLNode Node, const std::string& Name, const TSWFRGBA& Color, bool WithAlpha) {
    if (WithAlpha)
        WriteXMLColorRGBA(Node, Color.GetRGBA(), 2, Name);
    else
        WriteXMLColorRGB(Node, 2, Name, Color.GetRGB());
}

// The colour's alpha flag is set from WithAlpha after the read, so a later write uses the same
// form it was read in.
void ReadColorXML(const IXMLNode& Node, const std::string& Name, TSWFRGBA& Color, bool WithAlpha) {
    if (WithAlpha)
        Color.SetRGBA(ReadXMLColorRGBA(Node, Name));
    else
        Color.SetRGB(ReadXMLColorRGB(Node, Name));
    Color.SetHasAlpha(WithAlpha);
}

// A style index in its field; a value wider than the field would be cut to another index.
void WriteStyleIndex(TBitsEngine& BE, uint16_t Index, uint8_t Bits) {
    // A 16-bit field holds any index, so only narrower fields are checked. Example: index 5 in a
    // 2-bit field gives 5 >> 2 = 1 and raises; with 0 bits only index 0 passes.
    if (Bits < 16 && Index >> Bits != 0)
        throw EWriteError(Format("Style index %d does not fit in %d bits", int(Index), int(Bits)));
    BE.WriteBits(Index, Bits);
}

// Edge writers. Values are 64-bit so that the halves and pieces of a split edge cannot overflow.
void WriteStraightEdge(TBitsEngine& BE, int64_t DX, int64_t DY) {
    // llabs on 64-bit values, so even the most negative 32-bit delta gives its magnitude without
    // overflow.
    const int64_t largest = std::max(std::llabs(DX), std::llabs(DY));
    if (largest > MaxEdgeDelta) {
        // Equal pieces that add up to the edge exactly.
        const int64_t pieces = (largest + MaxEdgeDelta - 1) / MaxEdgeDelta;
        for (int64_t k = 1; k <= pieces; ++k)
            WriteStraightEdge(BE, DX * k / pieces - DX * (k - 1) / pieces, DY * k / pieces - DY * (k - 1) / pieces);
        // Each piece is within MaxEdgeDelta, so the recursive calls write directly and the split
        // ends after one level.
        return;
    }
    // NumBits is stored minus 2 in 4 bits, so fewer than 2 bits cannot be stored; 17 bits for
    // 65535 gives 15, the largest value the field holds.
    uint8_t bits = GetSignedBitsCount(int32_t(largest), 1);
    if (bits < 2) bits = 2;
    // TypeFlag 1, StraightFlag 1, NumBits - 2
    BE.WriteBits(3, 2);
    BE.WriteBits(bits - 2u, 4);
    // A general line stores both deltas; an edge along an axis stores one delta and a flag for
    // which axis. A zero-length edge takes the else branch as a vertical line with delta 0.
    if (DX != 0 && DY != 0) {
        BE.WriteFlag(true);   // general line
        BE.WriteSignedBits(int32_t(DX), bits);
        BE.WriteSignedBits(int32_t(DY), bits);
    } else {
        BE.WriteFlag(false);
        const bool vertical = DX == 0;
        BE.WriteFlag(vertical);
        BE.WriteSignedBits(int32_t(vertical ? DY : DX), bits);
    }
}

// Halves and rounds away from zero: 5 gives 3, -5 gives -3, 4 gives 2. The caller's differences
// still add up to the whole edge whatever the rounding.
int64_t HalfRounded(int64_t Value) { return Value >= 0 ? (Value + 1) / 2 : -((-Value + 1) / 2); }

void WriteCurvedEdge(TBitsEngine& BE, int64_t CX, int64_t CY, int64_t AX, int64_t AY) {
    // A curve of zero extent writes nothing, so no record appears for it on the wire.
    if (CX == 0 && CY == 0 && AX == 0 && AY == 0) return;
    const int64_t largest = std::max({std::llabs(CX), std::llabs(CY), std::llabs(AX), std::llabs(AY)});
    if (largest > MaxEdgeDelta) {
        // Cut at the middle parameter (de Casteljau): both halves are quadratic curves of the same
        // path, and their deltas add up to the whole edge.
        const int64_t p2x = CX + AX, p2y = CY + AY;
        const int64_t l1x = HalfRounded(CX), l1y = HalfRounded(CY);
        const int64_t r1x = HalfRounded(CX + p2x), r1y = HalfRounded(CY + p2y);
        const int64_t mx = HalfRounded(l1x + r1x), my = HalfRounded(l1y + r1y);
        // Example: control (100000, 0), anchor (100000, 0) gives p2x 200000, l1x 50000, r1x
        // 150000, mx 100000; both halves have control 50000 and anchor 50000 and are written
        // without further cuts.
        WriteCurvedEdge(BE, l1x, l1y, mx - l1x, my - l1y);
        WriteCurvedEdge(BE, r1x - mx, r1y - my, p2x - r1x, p2y - r1y);
        return;
    }
    // Same width rule as for straight edges: the largest of the four deltas decides, and at least
    // 2 bits.
    const uint8_t bits = std::max<uint8_t>(2, GetSignedBitsCount(int32_t(largest), 1));
    // TypeFlag 1, StraightFlag 0, NumBits - 2, control and anchor deltas
    BE.WriteBits(2, 2);
    BE.WriteBits(bits - 2u, 4);
    BE.WriteSignedBits(int32_t(CX), bits);
    BE.WriteSignedBits(int32_t(CY), bits);
    BE.WriteSignedBits(int32_t(AX), bits);
    BE.WriteSignedBits(int32_t(AY), bits);
}

// LINESTYLE2 form of a plain line style: its width and colour, no caps, joins or flags.
void WriteAsLineStyle2(TBitsEngine& BE, const TSWFLineStyle& Style) {
    // The new object brings the LINESTYLE2 defaults for flags and caps; only width and colour come
    // from the plain style, and the LINESTYLE2 form always stores the colour as RGBA.
    TSWFLineStyle2 style2;
    style2.Width = Style.Width;
    style2.Color.Assign(Style.Color);
    style2.WriteToStream(BE);
}

const char* LineStyleElementName(const TSWFLineStyle& Style) {
    // The element name follows the object's class; ReadLineStylesXML reads "Style" back as a plain
    // line style and any other name as LINESTYLE2.
    return dynamic_cast<const TSWFLineStyle2*>(&Style) ? "Style2" : "Style";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fill styles

bool IsFillStyleType(uint32_t FillType) {
    // Lets callers test a type before CreateFillStyle, which raises on an unknown one.
    switch (FillType) {
        case fillSolid:
        case fillLinearGradient:
        case fillRadialGradient:
        case fillFocalGradient:
        case fillTileBitmap:
        case fillClipBitmap:
        case fillNonSmoothTileBitmap:
        case fillNonSmoothClipBitmap: return true;
        default: return false;
    }
}

// Linear and radial fills share one class and the four bitmap types share another; FillType alone
// tells them apart afterwards. An unknown type raises a read error, also when the type came from
// the XML form.
std::unique_ptr<TSWFFillStyle> CreateFillStyle(uint8_t FillType) {
    std::unique_ptr<TSWFFillStyle> style;
    switch (FillType) {
        case fillSolid: style = std::make_unique<TSWFColorFill>(); break;
        case fillLinearGradient:
        case fillRadialGradient: style = std::make_unique<TSWFGradientFill>(); break;
        case fillFocalGradient: style = std::make_unique<TSWFFocalGradientFill>(); break;
        case fillTileBitmap:
        case fillClipBitmap:
        case fillNonSmoothTileBitmap:
        case fillNonSmoothClipBitmap: style = std::make_unique<TSWFImageFill>(); break;
        default: throw EReadError(Format("Unknown fill style type 0x%.2X", int(FillType)));
    }
    // Set after construction because the constructors give their own default type, which would be
    // wrong for the shared classes.
    style->FillType = FillType;
    return style;
}

// The base copies only the alpha choice and the type; each subclass copies its own data on top.
void TSWFFillStyle::Assign(const TSWFFillStyle& Source) {
    HasAlpha = Source.HasAlpha;
    FillType = Source.FillType;
}

// Solid: type 0x00, colour RGB or RGBA.

TSWFColorFill::TSWFColorFill() {
    FillType = fillSolid;
}

void TSWFColorFill::Assign(const TSWFFillStyle& Source) {
    TSWFFillStyle::Assign(Source);
    // The colour is copied only when the source is a solid fill too; any other source leaves this
    // colour as it was.
    if (const auto* source = dynamic_cast<const TSWFColorFill*>(&Source)) Color.Assign(source->Color);
}

// The type byte has already been consumed by the caller that chose this class; HasAlpha must be
// set before this call, as it decides between 3 and 4 colour bytes.
void TSWFColorFill::ReadFromStream(TBitsEngine& BE) {
    TCheckedReader reader(BE, "Solid fill");
    if (HasAlpha)
        Color.SetRGBA(reader.RGBA());
    else
        Color.SetRGB(reader.RGB());
    Color.SetHasAlpha(HasAlpha);
}

void TSWFColorFill::WriteToStream(TBitsEngine& BE) {
    // Unlike the reader, the writer emits its own type byte.
    BE.WriteByte(FillType);
    // The colour's flag follows the style's, so the colour and the bytes written agree.
    Color.SetHasAlpha(HasAlpha);
    if (HasAlpha)
        BE.WriteRGBA(Color.GetRGBA());
    else
        BE.WriteRGB(Color.GetRGB());
}

void TSWFColorFill::ReadFromXML(const IXMLNode& Node) {
    ReadColorXML(Node, "Color", Color, HasAlpha);
}

void TSWFColorFill::WriteToXML(IXMLNode Node) {
    WriteColorXML(Node, "Color", Color, HasAlpha);
}

// Bitmap: type 0x40 to 0x43, bitmap id, matrix.

TSWFImageFill::TSWFImageFill() {
    // Clip bitmap is only the default; CreateFillStyle overwrites it with the type that was read.
    FillType = fillClipBitmap;
}

void TSWFImageFill::Assign(const TSWFFillStyle& Source) {
    TSWFFillStyle::Assign(Source);
    if (const auto* source = dynamic_cast<const TSWFImageFill*>(&Source)) {
        Matrix.Assign(source->Matrix);
        BitmapID = source->BitmapID;
    }
}

void TSWFImageFill::ReadFromStream(TBitsEngine& BE) {
    TCheckedReader reader(BE, "Bitmap fill");
    // Bitmap id first, then the matrix, both checked against the stream's end.
    BitmapID = reader.Word();
    Matrix.SetRec(reader.Matrix());
}

void TSWFImageFill::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FillType);
    BE.WriteWord(BitmapID);
    BE.WriteMatrix(Matrix.GetRec());
}

void TSWFImageFill::ReadFromXML(const IXMLNode& Node) {
    BitmapID = uint16_t(Node.Attributes("ID").AsInteger());
    Matrix.SetRec(ReadXMLMatrix(Node, "Matrix"));
}

void TSWFImageFill::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("ID", BitmapID);
    WriteXMLMatrix(Node, Matrix.GetRec(), "Matrix");
}

// Gradient records.

TSWFBaseGradientFill::TSWFBaseGradientFill() {
    // The first two colour slots are made at once, so a new gradient has colours to show for its
    // first two records.
    FillType = fillLinearGradient;
    GetGradientColor(1);
    GetGradientColor(2);
}

void TSWFBaseGradientFill::CheckIndex(int Index) {
    // Record indices are 1-based, from 1 to MaxRecords; anything else raises a list-index error.
    if (Index < 1 || Index > MaxRecords) RaiseListIndexError(Index);
}

TSWFRGBA& TSWFBaseGradientFill::GetGradientColor(int Index) {
    CheckIndex(Index);
    // Slots are made on first use, so reading a colour can allocate it.
    auto& slot = Colors_[size_t(Index - 1)];
    if (!slot) slot = std::make_unique<TSWFRGBA>(false);
    return *slot;
}

uint8_t TSWFBaseGradientFill::GetGradientRatio(int Index) const {
    CheckIndex(Index);
    return Ratios_[size_t(Index - 1)];
}

void TSWFBaseGradientFill::SetGradientRatio(int Index, uint8_t Ratio) {
    CheckIndex(Index);
    Ratios_[size_t(Index - 1)] = Ratio;
}

// Goes through GetGradientColor, so asking for a record also makes its colour slot.
TSWFGradientRec TSWFBaseGradientFill::GetGradientRecord(int Index) {
    return TSWFGradientRec{GetGradientColor(Index).GetRGBA(), GetGradientRatio(Index)};
}

void TSWFBaseGradientFill::Assign(const TSWFFillStyle& Source) {
    TSWFFillStyle::Assign(Source);
    const auto* source = dynamic_cast<const TSWFBaseGradientFill*>(&Source);
    if (!source) return;
    // The count is clamped to the slots this object has; a record whose source colour slot was
    // never made is copied as opaque black.
    Count = std::min<uint8_t>(source->Count, MaxRecords);
    for (int i = 1; i <= Count; ++i) {
        SetGradientRatio(i, source->GetGradientRatio(i));
        const auto& color = source->Colors_[size_t(i - 1)];
        if (color)
            GetGradientColor(i).Assign(*color);
        else
            GetGradientColor(i).SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
    }
    // The modes are part of the gradient's look; a copy without them would spread differently.
    InterpolationMode = source->InterpolationMode;
    SpreadMode = source->SpreadMode;
}

void TSWFBaseGradientFill::ReadGradient(TBitsEngine& BE) {
    TCheckedReader reader(BE, "Gradient");
    // Header byte: spread mode in bits 7-6, interpolation in bits 5-4, record count in bits 3-0.
    const uint8_t header = reader.Byte();
    SpreadMode = header >> 6;
    InterpolationMode = (header >> 4) & 3;
    Count = header & 15;
    // Each record is a ratio byte and a colour, 4 bytes with RGB and 5 with RGBA. Example: 8
    // records without alpha need 32 bytes.
    reader.CheckCount(Count, HasAlpha ? 5 : 4, "gradient records");
    for (int i = 1; i <= Count; ++i) {
        SetGradientRatio(i, reader.Byte());
        TSWFRGBA& color = GetGradientColor(i);
        // The colour's flag is set before the read so that it writes back in the same form.
        color.SetHasAlpha(HasAlpha);
        if (HasAlpha)
            color.SetRGBA(reader.RGBA());
        else
            color.SetRGB(reader.RGB());
    }
}

void TSWFBaseGradientFill::WriteGradient(TBitsEngine& BE) {
    // Clamped to the slots, so no record past MaxRecords is ever looked up.
    const int count = std::min<int>(Count, MaxRecords);
    // SpreadMode (2 bits), InterpolationMode (2 bits), NumGradients (4 bits)
    BE.WriteByte(uint8_t((SpreadMode & 3) << 6 | (InterpolationMode & 3) << 4 | count));
    for (int i = 1; i <= count; ++i) {
        // Without alpha the RGBA record is cut down to RGB when written.
        const TSWFGradientRec record = GetGradientRecord(i);
        BE.WriteByte(record.Ratio);
        if (HasAlpha)
            BE.WriteRGBA(record.Color);
        else
            BE.WriteRGB(SWFRGBAToRGB(record.Color));
    }
}

void TSWFBaseGradientFill::ReadGradientXML(const IXMLNode& Node) {
    // The records follow the matrix child in order. Example: 4 child elements give 3 records; no
    // children or only the matrix give 0.
    const std::vector<IXMLNode> children = XMLChildElements(Node);
    // The first child is the matrix; at most MaxRecords records follow.
    const int count = std::min<int>(std::max<int>(0, int(children.size()) - 1), MaxRecords);
    Count = uint8_t(count);
    for (int i = 1; i <= count; ++i) {
        const IXMLNode& child = children[size_t(i)];
        // Each record element carries its ratio in "Ratio" and its colour in the "Color" child
        // form.
        SetGradientRatio(i, uint8_t(child.Attributes("Ratio").AsInteger()));
        ReadColorXML(child, "Color", GetGradientColor(i), HasAlpha);
    }
}

void TSWFBaseGradientFill::WriteGradientXML(IXMLNode Node) {
    const int count = std::min<int>(Count, MaxRecords);
    for (int i = 1; i <= count; ++i) {
        // One "Gradient" element per record, appended after the matrix the caller wrote.
        IXMLNode child = Node.AddChild("Gradient");
        child.SetAttribute("Ratio", GetGradientRatio(i));
        WriteColorXML(child, "Color", GetGradientColor(i), HasAlpha);
    }
}

// Linear and radial: type, matrix, gradient.

TSWFGradientFill::TSWFGradientFill() = default;

void TSWFGradientFill::Assign(const TSWFFillStyle& Source) {
    TSWFBaseGradientFill::Assign(Source);
    // The matrix is copied only from another linear, radial or focal fill.
    if (const auto* source = dynamic_cast<const TSWFGradientFill*>(&Source)) Matrix.Assign(source->Matrix);
}

void TSWFGradientFill::ReadFromStream(TBitsEngine& BE) {
    // The matrix reader and ReadGradient's own reader work on the same engine, so the gradient
    // begins right after the byte-aligned matrix.
    TCheckedReader reader(BE, "Gradient fill");
    Matrix.SetRec(reader.Matrix());
    ReadGradient(BE);
}

void TSWFGradientFill::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FillType);
    BE.WriteMatrix(Matrix.GetRec());
    WriteGradient(BE);
}

void TSWFGradientFill::ReadFromXML(const IXMLNode& Node) {
    Matrix.SetRec(ReadXMLMatrix(Node, "Matrix"));
    ReadGradientXML(Node);
}

void TSWFGradientFill::WriteToXML(IXMLNode Node) {
    WriteXMLMatrix(Node, Matrix.GetRec(), "Matrix");
    WriteGradientXML(Node);
}

// Focal: type, matrix, gradient, focal point (16 bits as stored).

TSWFFocalGradientFill::TSWFFocalGradientFill() {
    FillType = fillFocalGradient;
}

// Example: a stored 128 gives 128 / 255, about 0.502; stored values past 255 in either direction
// read as 1 or -1.
float FocalPointToFloat(int16_t Value) {
    return std::clamp(float(Value) / 255.0f, -1.0f, 1.0f);
}

// NaN gives 0; other values are scaled by 255 and clamped first, so -2 gives -255 and 0.2 gives
// 51.
int16_t FocalPointFromFloat(float Value) {
    const double scaled = double(Value) * 255.0;
    return std::isnan(scaled) ? 0 : int16_t(Round(std::clamp(scaled, -255.0, 255.0)));
}

float TSWFFocalGradientFill::GetFocalPoint() const {
    return FocalPointToFloat(FocalPoint);
}

void TSWFFocalGradientFill::SetFocalPoint(float Value) {
    FocalPoint = FocalPointFromFloat(Value);
}

// The copy goes through the float form, so a stored 300 arrives as 1.0 and then 255.
void TSWFFocalGradientFill::Assign(const TSWFFillStyle& Source) {
    TSWFGradientFill::Assign(Source);
    if (const auto* source = dynamic_cast<const TSWFFocalGradientFill*>(&Source))
        SetFocalPoint(source->GetFocalPoint());
}

// The focal word follows the gradient records; its reader is made only now, after the base read
// moved the stream on.
void TSWFFocalGradientFill::ReadFromStream(TBitsEngine& BE) {
    TSWFGradientFill::ReadFromStream(BE);
    TCheckedReader reader(BE, "Focal gradient fill");
    FocalPoint = int16_t(reader.Word());
}

void TSWFFocalGradientFill::WriteToStream(TBitsEngine& BE) {
    TSWFGradientFill::WriteToStream(BE);
    BE.WriteWord(uint16_t(FocalPoint));
}

// Only the focal form carries the two modes in the XML form; the linear and radial XML methods
// leave the modes as they were.
void TSWFFocalGradientFill::ReadFromXML(const IXMLNode& Node) {
    SetFocalPoint(float(Node.Attributes("FocalPoint").AsDouble()));
    InterpolationMode = uint8_t(Node.Attributes("InterpolationMode").AsInteger());
    SpreadMode = uint8_t(Node.Attributes("SpreadMode").AsInteger());
    TSWFGradientFill::ReadFromXML(Node);
}

void TSWFFocalGradientFill::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("FocalPoint", GetFocalPoint());
    Node.SetAttribute("InterpolationMode", InterpolationMode);
    Node.SetAttribute("SpreadMode", SpreadMode);
    TSWFGradientFill::WriteToXML(Node);
}

// ---------------------------------------------------------------------------------------------
// Line styles

void TSWFLineStyle::Assign(const TSWFLineStyle& Source) {
    // Width and colour only; LINESTYLE2 copies its own fields on top.
    Width = Source.Width;
    Color.Assign(Source.Color);
}

// LINESTYLE: Width (UI16), colour RGB or RGBA.
void TSWFLineStyle::ReadFromStream(TBitsEngine& BE) {
    // The colour's alpha flag decides between 3 and 4 bytes, so the array reader sets it before
    // this call.
    TCheckedReader reader(BE, "Line style");
    Width = reader.Word();
    if (Color.HasAlpha())
        Color.SetRGBA(reader.RGBA());
    else
        Color.SetRGB(reader.RGB());
}

void TSWFLineStyle::WriteToStream(TBitsEngine& BE) {
    BE.WriteWord(Width);
    if (Color.HasAlpha())
        BE.WriteRGBA(Color.GetRGBA());
    else
        BE.WriteRGB(Color.GetRGB());
}

void TSWFLineStyle::ReadFromXML(const IXMLNode& Node) {
    // The colour form follows the flag already on the colour, which the list reader sets from the
    // shape's alpha choice.
    Width = uint16_t(FromXMLUnits(Node.Attributes("Width")));
    ReadColorXML(Node, "Color", Color, Color.HasAlpha());
}

void TSWFLineStyle::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("Width", ToXMLUnits(Width));
    WriteColorXML(Node, "Color", Color, Color.HasAlpha());
}

TSWFLineStyle2::TSWFLineStyle2() {
    // A LINESTYLE2 colour always has alpha, whatever the shape's choice.
    Color.SetHasAlpha(true);
}

// A negative type returns the current fill, which may be null, without making one. The same type
// keeps the existing object and its data; another type replaces it only after the type check.
TSWFFillStyle* TSWFLineStyle2::GetFillStyle(int32_t FillType) {
    if (FillType < 0) return FillStyle_.get();
    if (!FillStyle_ || FillStyle_->FillType != FillType) {
        // Made before the old one goes, so that an unknown type leaves the current style.
        if (!IsFillStyleType(uint32_t(FillType)))
            throw EReadError(Format("Unknown fill style type 0x%.2X", int(FillType)));
        FillStyle_ = CreateFillStyle(uint8_t(FillType));
    }
    // A fill inside LINESTYLE2 is always treated as having alpha here.
    FillStyle_->HasAlpha = true;
    FillStyle_->FillType = uint8_t(FillType);
    return FillStyle_.get();
}

void TSWFLineStyle2::Assign(const TSWFLineStyle& Source) {
    TSWFLineStyle::Assign(Source);
    const auto* source = dynamic_cast<const TSWFLineStyle2*>(&Source);
    if (!source) return;
    HasFillFlag = source->HasFillFlag;
    StartCapStyle = source->StartCapStyle;
    JoinStyle = source->JoinStyle;
    NoClose = source->NoClose;
    NoHScaleFlag = source->NoHScaleFlag;
    NoVScaleFlag = source->NoVScaleFlag;
    PixelHintingFlag = source->PixelHintingFlag;
    EndCapStyle = source->EndCapStyle;
    MiterLimitFactor = source->MiterLimitFactor;
    // The fill is copied only when the line is flagged as filled; its type picks the class of the
    // new fill.
    if (HasFillFlag && source->FillStyle_)
        GetFillStyle(source->FillStyle_->FillType)->Assign(*source->FillStyle_);
}

// LINESTYLE2: Width (UI16); StartCapStyle (2), JoinStyle (2), HasFillFlag, NoHScaleFlag,
// NoVScaleFlag, PixelHintingFlag; 5 reserved bits, NoClose, EndCapStyle (2); MiterLimitFactor
// (8.8) with the miter join; then the fill style or the RGBA colour.
void TSWFLineStyle2::ReadFromStream(TBitsEngine& BE) {
    TCheckedReader reader(BE, "Line style");
    Width = reader.Word();
    // First flag byte: start cap in bits 7-6, join in bits 5-4, then fill, no-horizontal-scale,
    // no-vertical-scale and pixel-hinting flags.
    const uint8_t flags = reader.Byte();
    StartCapStyle = flags >> 6;
    JoinStyle = (flags >> 4) & 3;
    HasFillFlag = (flags & 0x08) != 0;
    NoHScaleFlag = (flags & 0x04) != 0;
    NoVScaleFlag = (flags & 0x02) != 0;
    PixelHintingFlag = (flags & 0x01) != 0;
    // Second flag byte: bit 2 is NoClose, bits 1-0 the end cap; the other bits are not kept.
    const uint8_t flags2 = reader.Byte();
    NoClose = (flags2 & 0x04) != 0;
    EndCapStyle = flags2 & 0x03;
    // The miter factor is stored only with join style 2, so other joins leave MiterLimitFactor as
    // it was.
    if (JoinStyle == 2) MiterLimitFactor = Fixed8ToFloat(reader.Word());
    // The fill's type byte is read here; an unknown type raises before the current fill is
    // replaced.
    if (HasFillFlag)
        GetFillStyle(reader.Byte())->ReadFromStream(BE);
    else
        Color.SetRGBA(reader.RGBA());
}

void TSWFLineStyle2::WriteToStream(TBitsEngine& BE) {
    BE.WriteWord(Width);
    // Each bool flag is shifted into its bit; the cap and join styles are masked to 2 bits so a
    // larger value cannot spill into a neighbour.
    BE.WriteByte(uint8_t((StartCapStyle & 3) << 6 | (JoinStyle & 3) << 4 | HasFillFlag << 3 | NoHScaleFlag << 2 |
                         NoVScaleFlag << 1 | int(PixelHintingFlag)));
    BE.WriteByte(uint8_t(NoClose << 2 | (EndCapStyle & 3)));
    if (JoinStyle == 2) BE.WriteWord(FloatToFixed8(MiterLimitFactor));
    if (HasFillFlag) {
        // A line flagged as filled but given no fill is painted with the default solid fill.
        TSWFFillStyle* fill = FillStyle_ ? FillStyle_.get() : GetFillStyle(fillSolid);
        // Writing can create FillStyle_, and it forces the fill's alpha on, so the object changes
        // through a write.
        fill->HasAlpha = true;
        fill->WriteToStream(BE);
    } else {
        BE.WriteRGBA(Color.GetRGBA());
    }
}

void TSWFLineStyle2::ReadFromXML(const IXMLNode& Node) {
    Width = uint16_t(FromXMLUnits(Node.Attributes("Width")));
    HasFillFlag = ReadXMLAttr(Node, "HasFillFlag", false).AsBool();
    // "CapStyle" sets both caps at once; without it the start and end caps come from their own
    // attributes, which is the form WriteToXML writes.
    if (Node.HasAttribute("CapStyle")) {
        StartCapStyle = uint8_t(Node.Attributes("CapStyle").AsInteger());
        EndCapStyle = StartCapStyle;
    } else {
        StartCapStyle = uint8_t(Node.Attributes("StartCapStyle").AsInteger());
        EndCapStyle = uint8_t(Node.Attributes("EndCapStyle").AsInteger());
    }
    JoinStyle = uint8_t(Node.Attributes("JoinStyle").AsInteger());
    NoClose = Node.Attributes("NoClose").AsBool();
    NoHScaleFlag = Node.Attributes("NoHScaleFlag").AsBool();
    NoVScaleFlag = Node.Attributes("NoVScaleFlag").AsBool();
    PixelHintingFlag = Node.Attributes("PixelHintingFlag").AsBool();
    if (JoinStyle == 2) MiterLimitFactor = float(Node.Attributes("MiterLimitFactor").AsDouble());
    if (HasFillFlag) {
        // Only the first child element is read as the fill, its element name giving the type; with
        // no child the fill stays as it was, and writing then falls back to a solid fill.
        const std::vector<IXMLNode> children = XMLChildElements(Node);
        if (!children.empty())
            GetFillStyle(FillStyleTypeByName(children[0].NodeName()))->ReadFromXML(children[0]);
    } else {
        ReadColorXML(Node, "Color", Color, true);
    }
}

void TSWFLineStyle2::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("Width", ToXMLUnits(Width));
    // The attribute is written only when true; the reader defaults it to false.
    if (HasFillFlag) Node.SetAttribute("HasFillFlag", true);
    Node.SetAttribute("StartCapStyle", StartCapStyle);
    Node.SetAttribute("EndCapStyle", EndCapStyle);
    Node.SetAttribute("JoinStyle", JoinStyle);
    Node.SetAttribute("NoClose", NoClose);
    Node.SetAttribute("NoHScaleFlag", NoHScaleFlag);
    Node.SetAttribute("NoVScaleFlag", NoVScaleFlag);
    Node.SetAttribute("PixelHintingFlag", PixelHintingFlag);
    if (JoinStyle == 2) Node.SetAttribute("MiterLimitFactor", MiterLimitFactor);
    if (HasFillFlag) {
        TSWFFillStyle* fill = FillStyle_ ? FillStyle_.get() : GetFillStyle(fillSolid);
        fill->HasAlpha = true;
        fill->WriteToXML(Node.AddChild(FillStyleTypeName(fill->FillType, false)));
    } else {
        WriteColorXML(Node, "Color", Color, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Style arrays

// Style arrays can hold 65535 entries, but the index widths of the shape records are 4-bit
// fields, so no more than 32767 styles can be addressed.
constexpr int MaxStyleCount = 0x7FFF;

// Under 255 the count is one byte; from 255 on it is the byte 0xFF and then a word. Example: 300
// gives 0xFF, then 300 as a word; 254 fits one byte.
void WriteStyleCount(TBitsEngine& BE, int Count, const char* Kind) {
    if (Count > MaxStyleCount) throw EWriteError(Format("Too many %s in one style array (%d)", Kind, Count));
    if (Count < 255) {
        BE.WriteByte(uint8_t(Count));
    } else {
        BE.WriteByte(0xFF);
        BE.WriteWord(uint16_t(Count));
    }
}

void WriteFillStyleArray(TBitsEngine& BE, const TObjectList<TSWFFillStyle>& List, bool HasAlpha) {
    WriteStyleCount(BE, List.Count(), "fill styles");
    for (TSWFFillStyle* style : List) {
        // The shape's alpha choice overwrites each style's own flag before it writes.
        style->HasAlpha = HasAlpha;
        style->WriteToStream(BE);
    }
}

void WriteLineStyleArray(TBitsEngine& BE, const TObjectList<TSWFLineStyle>& List, bool HasAlpha,
                         bool LineStyles2) {
    WriteStyleCount(BE, List.Count(), "line styles");
    for (TSWFLineStyle* style : List) {
        // Colours take the shape's alpha choice, as each style's writer reads the flag from its
        // colour.
        style->Color.SetHasAlpha(HasAlpha);
        // The form follows the shape, not the object: a reader takes every style of a shape in
        // the same form.
        const bool isStyle2 = dynamic_cast<TSWFLineStyle2*>(style) != nullptr;
        if (LineStyles2 && !isStyle2)
            WriteAsLineStyle2(BE, *style);
        else if (!LineStyles2 && isStyle2)
            style->TSWFLineStyle::WriteToStream(BE);
        else
            style->WriteToStream(BE);
    }
}

void ReadFillStyleArray(TBitsEngine& BE, TObjectList<TSWFFillStyle>& List, bool HasAlpha) {
    TCheckedReader reader(BE, "Fill style array");
    // Count read through the checked reader, then checked against the bytes left before any object
    // is made.
    const int count = ReadStyleCount(reader);
    // The smallest fill style is a gradient with no records: type, one-byte matrix, header.
    reader.CheckCount(count, 3, "fill styles");
    for (int i = 0; i < count; ++i) {
        // The type byte is read first; an unknown type raises, and HasAlpha must be set before the
        // body is read.
        std::unique_ptr<TSWFFillStyle> style = CreateFillStyle(reader.Byte());
        style->HasAlpha = HasAlpha;
        style->ReadFromStream(BE);
        List.Add(std::move(style));
    }
}

void ReadLineStyleArray(TBitsEngine& BE, TObjectList<TSWFLineStyle>& List, bool HasAlpha,
                        bool LineStyles2) {
    TCheckedReader reader(BE, "Line style array");
    const int count = ReadStyleCount(reader);
    // Lower bounds per style: a plain line style is a width and RGB, 5 bytes, or 6 with RGBA.
    reader.CheckCount(count, LineStyles2 ? 7 : (HasAlpha ? 6 : 5), "line styles");
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TSWFLineStyle> style;
        if (LineStyles2)
            style = std::make_unique<TSWFLineStyle2>();
        else
            style = std::make_unique<TSWFLineStyle>();
        // The colour's flag is set before the read, as the plain reader takes RGB or RGBA from it.
        style->Color.SetHasAlpha(HasAlpha);
        style->ReadFromStream(BE);
        List.Add(std::move(style));
    }
}

// ---------------------------------------------------------------------------------------------
// Shape records

void TSWFEndShapeRecord::WriteToStream(TBitsEngine& BE) {
    // TypeFlag 0 and five zero state flags mark the end of the records.
    BE.WriteBits(0, 6);
}

void TSWFStraightEdgeRecord::Assign(const TSWFShapeRecord& Source) {
    // Only the two deltas are copied, and only from a straight edge or a class derived from it.
    if (const auto* source = dynamic_cast<const TSWFStraightEdgeRecord*>(&Source)) {
        DeltaX = source->DeltaX;
        DeltaY = source->DeltaY;
    }
}

void TSWFStraightEdgeRecord::WriteToStream(TBitsEngine& BE) {
    // An edge past MaxEdgeDelta becomes several records on the wire, while this record keeps its
    // deltas; read back, the shape has more edge records than before.
    WriteStraightEdge(BE, DeltaX, DeltaY);
}

void TSWFCurvedEdgeRecord::Assign(const TSWFShapeRecord& Source) {
    if (const auto* source = dynamic_cast<const TSWFCurvedEdgeRecord*>(&Source)) {
        AnchorDeltaX = source->AnchorDeltaX;
        AnchorDeltaY = source->AnchorDeltaY;
        ControlDeltaX = source->ControlDeltaX;
        ControlDeltaY = source->ControlDeltaY;
    }
}

void TSWFCurvedEdgeRecord::WriteToStream(TBitsEngine& BE) {
    WriteCurvedEdge(BE, ControlDeltaX, ControlDeltaY, AnchorDeltaX, AnchorDeltaY);
}

// Asking for either list marks the record as bringing new styles, even if nothing is added; the
// writer then writes both arrays.
TObjectList<TSWFFillStyle>& TSWFStyleChangeRecord::GetNewFillStyles() {
    if (!NewFillStyles_) NewFillStyles_ = std::make_unique<TObjectList<TSWFFillStyle>>();
    StateNewStyles = true;
    return *NewFillStyles_;
}

TObjectList<TSWFLineStyle>& TSWFStyleChangeRecord::GetNewLineStyles() {
    if (!NewLineStyles_) NewLineStyles_ = std::make_unique<TObjectList<TSWFLineStyle>>();
    StateNewStyles = true;
    return *NewLineStyles_;
}

void TSWFStyleChangeRecord::SetFillStyle0(uint16_t Index) {
    // Each setter also raises its state flag, so the index is written.
    FillStyle0 = Index;
    StateFillStyle0 = true;
}

void TSWFStyleChangeRecord::SetFillStyle1(uint16_t Index) {
    FillStyle1 = Index;
    StateFillStyle1 = true;
}

void TSWFStyleChangeRecord::SetLineStyle(uint16_t Index) {
    LineStyle = Index;
    StateLineStyle = true;
}

void TSWFStyleChangeRecord::Assign(const TSWFShapeRecord& Source) {
    // The base copies DeltaX and DeltaY, which here hold the move point.
    TSWFStraightEdgeRecord::Assign(Source);
    const auto* source = dynamic_cast<const TSWFStyleChangeRecord*>(&Source);
    if (!source) return;
    FillBits = source->FillBits;
    LineBits = source->LineBits;
    // The setters raise all three state flags; the flags are set again from the source at the end,
    // so this order keeps the source's flags.
    SetFillStyle0(source->FillStyle0);
    SetFillStyle1(source->FillStyle1);
    SetLineStyle(source->LineStyle);
    if (source->StateNewStyles) {
        // The new styles are deep copies, added to whatever lists this record already holds.
        if (source->NewFillStyles_)
            for (const TSWFFillStyle* style : *source->NewFillStyles_) GetNewFillStyles().Add(CopyFillStyle(*style));
        if (source->NewLineStyles_)
            for (const TSWFLineStyle* style : *source->NewLineStyles_) GetNewLineStyles().Add(CopyLineStyle(*style));
    }
    StateFillStyle0 = source->StateFillStyle0;
    StateFillStyle1 = source->StateFillStyle1;
    StateLineStyle = source->StateLineStyle;
    StateMoveTo = source->StateMoveTo;
    StateNewStyles = source->StateNewStyles;
}

// TypeFlag 0, StateNewStyles, StateLineStyle, StateFillStyle1, StateFillStyle0, StateMoveTo;
// [MoveBits (5) MoveDeltaX MoveDeltaY] [FillStyle0] [FillStyle1] [LineStyle]
// [aligned: FILLSTYLEARRAY LINESTYLEARRAY NumFillBits (4) NumLineBits (4)]
void TSWFStyleChangeRecord::WriteToStream(TBitsEngine& BE) {
    // TypeFlag 0 marks a style-change record; the state flags follow in this fixed order, which
    // the reader's bit masks rely on.
    BE.WriteFlag(false);
    BE.WriteFlag(StateNewStyles);
    BE.WriteFlag(StateLineStyle);
    BE.WriteFlag(StateFillStyle1);
    BE.WriteFlag(StateFillStyle0);
    // All five flags 0 would be the end record, so a record without other flags moves.
    const bool move = (StateFillStyle0 || StateFillStyle1 || StateLineStyle) ? StateMoveTo : true;
    BE.WriteFlag(move);
    if (move) {
        // The move width goes in a 5-bit field, so a width over 31 bits cannot be stored and
        // raises.
        const uint8_t bits = GetSignedBitsCount(MaxAbsOf2(DeltaX, DeltaY), 1);
        if (bits > 31)
            throw EWriteError(Format("Move point (%d, %d) is out of the range of a shape record", DeltaX, DeltaY));
        BE.WriteBits(bits, 5);
        BE.WriteSignedBits(DeltaX, bits);
        BE.WriteSignedBits(DeltaY, bits);
    }
    // FillBits and LineBits must be set by the caller before writing; an index too wide for them
    // raises.
    if (StateFillStyle0) WriteStyleIndex(BE, FillStyle0, FillBits);
    if (StateFillStyle1) WriteStyleIndex(BE, FillStyle1, FillBits);
    if (StateLineStyle) WriteStyleIndex(BE, LineStyle, LineBits);
    if (StateNewStyles) {
        // The style arrays start on a byte boundary, and the width byte after them too.
        BE.FlushBits(true);
        const TObjectList<TSWFFillStyle>& fills = GetNewFillStyles();
        const TObjectList<TSWFLineStyle>& lines = GetNewLineStyles();
        WriteFillStyleArray(BE, fills, HasAlpha);
        WriteLineStyleArray(BE, lines, HasAlpha, LineStyles2);
        BE.FlushBits(true);
        // The new widths are stored back in the record, where the shape writer picks them up for
        // the records that follow.
        FillBits = GetBitsCount(uint32_t(fills.Count()));
        LineBits = GetBitsCount(uint32_t(lines.Count()));
        BE.WriteBits(FillBits, 4);
        BE.WriteBits(LineBits, 4);
    }
}

// FillBits and LineBits are copies that new-style records change for every later record. Without a
// shape, colours read with alpha and line styles in the plain form; tag 83 selects LINESTYLE2.
void ReadShapeRecords(TBitsEngine& BE, TObjectList<TSWFShapeRecord>& List, uint8_t FillBits,
                      uint8_t LineBits, const TSWFDefineShape* Shape) {
    TCheckedReader reader(BE, "Shape records");
    const bool hasAlpha = Shape ? Shape->HasAlpha : true;
    const bool lineStyles2 = Shape && Shape->TagID == 83;
    for (;;) {
        // First bit set: an edge record; the next bit tells a straight edge from a curve.
        if (reader.Flag()) {
            if (reader.Flag()) {
                // NumBits (4), GeneralLineFlag, [VertLineFlag], deltas
                const int bits = int(reader.Bits(4)) + 2;
                auto edge = std::make_unique<TSWFStraightEdgeRecord>();
                // General-line flag: both deltas follow; otherwise the vertical flag chooses which
                // single delta follows.
                if (reader.Flag()) {
                    edge->DeltaX = reader.SignedBits(bits);
                    edge->DeltaY = reader.SignedBits(bits);
                } else if (reader.Flag()) {
                    edge->DeltaY = reader.SignedBits(bits);
                } else {
                    edge->DeltaX = reader.SignedBits(bits);
                }
                List.Add(std::move(edge));
            } else {
                const int bits = int(reader.Bits(4)) + 2;
                auto curve = std::make_unique<TSWFCurvedEdgeRecord>();
                curve->ControlDeltaX = reader.SignedBits(bits);
                curve->ControlDeltaY = reader.SignedBits(bits);
                curve->AnchorDeltaX = reader.SignedBits(bits);
                curve->AnchorDeltaY = reader.SignedBits(bits);
                List.Add(std::move(curve));
            }
            continue;
        }
        // With MoveTo read last, it is bit 0, then fill 0, fill 1, line style and new styles; all
        // five zero is the end record.
        const uint32_t flags = reader.Bits(5);
        if (flags == 0) {
            List.Add(std::make_unique<TSWFEndShapeRecord>());
            break;
        }
        auto change = std::make_unique<TSWFStyleChangeRecord>();
        if (flags & 0x01) {
            // The move width is its own 5-bit field, not the edge's 4-bit one.
            const int bits = int(reader.Bits(5));
            change->DeltaX = reader.SignedBits(bits);
            change->DeltaY = reader.SignedBits(bits);
            change->StateMoveTo = true;
        }
        if (flags & 0x02) change->SetFillStyle0(uint16_t(reader.Bits(FillBits)));
        if (flags & 0x04) change->SetFillStyle1(uint16_t(reader.Bits(FillBits)));
        if (flags & 0x08) change->SetLineStyle(uint16_t(reader.Bits(LineBits)));
        // New arrays are byte-aligned; the byte after them holds the fill index width in its high
        // nibble and the line index width in its low one.
        if (flags & 0x10) {
            BE.FlushBits(false);
            ReadFillStyleArray(BE, change->GetNewFillStyles(), hasAlpha);
            ReadLineStyleArray(BE, change->GetNewLineStyles(), hasAlpha, lineStyles2);
            BE.FlushBits(false);
            const uint8_t widths = reader.Byte();
            FillBits = widths >> 4;
            LineBits = widths & 15;
        }
        List.Add(std::move(change));
    }
    // Leaves the engine at a byte boundary after the end record.
    BE.FlushBits(false);
}

std::unique_ptr<TSWFFillStyle> CopyFillStyle(const TSWFFillStyle& Source) {
    // The type decides the class; an unknown type raises before anything is copied.
    std::unique_ptr<TSWFFillStyle> copy = CreateFillStyle(Source.FillType);
    copy->Assign(Source);
    return copy;
}

std::unique_ptr<TSWFLineStyle> CopyLineStyle(const TSWFLineStyle& Source) {
    std::unique_ptr<TSWFLineStyle> copy;
    // The copy keeps the source's class, so a LINESTYLE2 stays one.
    if (dynamic_cast<const TSWFLineStyle2*>(&Source))
        copy = std::make_unique<TSWFLineStyle2>();
    else
        copy = std::make_unique<TSWFLineStyle>();
    copy->Assign(Source);
    return copy;
}

void CopyShapeRecordList(const TObjectList<TSWFShapeRecord>& Source, TObjectList<TSWFShapeRecord>& Dest) {
    // An empty source empties Dest; otherwise the copies are appended to what Dest already holds.
    if (Source.Count() == 0) {
        Dest.Clear();
        return;
    }
    for (const TSWFShapeRecord* record : Source) {
        std::unique_ptr<TSWFShapeRecord> copy;
        switch (record->RecordKind) {
            case srEndShape: Dest.Add(std::make_unique<TSWFEndShapeRecord>()); continue;
            case srStyleChange: copy = std::make_unique<TSWFStyleChangeRecord>(); break;
            case srStraightEdge: copy = std::make_unique<TSWFStraightEdgeRecord>(); break;
            case srCurvedEdge: copy = std::make_unique<TSWFCurvedEdgeRecord>(); break;
            // Records of other kinds are skipped.
            default: continue;
        }
        copy->Assign(*record);
        Dest.Add(std::move(copy));
    }
}

// ---------------------------------------------------------------------------------------------
// XML form of records and styles

void ReadFillStylesXML(const IXMLNode& Node, TObjectList<TSWFFillStyle>& List, bool HasAlpha) {
    for (const IXMLNode& child : XMLChildElements(Node)) {
        // The element name gives the type; an unknown name raises in CreateFillStyle.
        std::unique_ptr<TSWFFillStyle> style = CreateFillStyle(FillStyleTypeByName(child.NodeName()));
        style->HasAlpha = HasAlpha;
        style->ReadFromXML(child);
        List.Add(std::move(style));
    }
}

void ReadLineStylesXML(const IXMLNode& Node, TObjectList<TSWFLineStyle>& List, bool HasAlpha) {
    for (const IXMLNode& child : XMLChildElements(Node)) {
        std::unique_ptr<TSWFLineStyle> style;
        // The name is compared without regard to case.
        if (SameText(child.NodeName(), "Style"))
            style = std::make_unique<TSWFLineStyle>();
        else
            style = std::make_unique<TSWFLineStyle2>();
        style->Color.SetHasAlpha(HasAlpha);
        style->ReadFromXML(child);
        List.Add(std::move(style));
    }
}

void WriteFillStylesXML(IXMLNode Node, const TObjectList<TSWFFillStyle>& List, bool HasAlpha) {
    for (TSWFFillStyle* style : List) {
        style->HasAlpha = HasAlpha;
        style->WriteToXML(Node.AddChild(FillStyleTypeName(style->FillType, false)));
    }
}

void WriteLineStylesXML(IXMLNode Node, const TObjectList<TSWFLineStyle>& List) {
    for (TSWFLineStyle* style : List) style->WriteToXML(Node.AddChild(LineStyleElementName(*style)));
}

void ReadShapeRecordsXML(const IXMLNode& Node, TObjectList<TSWFShapeRecord>& List, bool HasAlpha) {
    const std::vector<IXMLNode> children = XMLChildElements(Node);
    for (const IXMLNode& child : children) {
        const std::string name = child.NodeName();
        if (SameText(name, "End")) {
            List.Add(std::make_unique<TSWFEndShapeRecord>());
        } else if (SameText(name, "MoveTo")) {
            // Each index attribute raises its state flag; "X" starts a move, and then "Y" is read
            // as well.
            auto change = std::make_unique<TSWFStyleChangeRecord>();
            if (child.HasAttribute("Line")) change->SetLineStyle(uint16_t(child.Attributes("Line").AsInteger()));
            if (child.HasAttribute("Fill0")) change->SetFillStyle0(uint16_t(child.Attributes("Fill0").AsInteger()));
            if (child.HasAttribute("Fill1")) change->SetFillStyle1(uint16_t(child.Attributes("Fill1").AsInteger()));
            if (child.HasAttribute("X")) {
                change->DeltaX = FromXMLUnits(child.Attributes("X"));
                change->DeltaY = FromXMLUnits(child.Attributes("Y"));
                change->StateMoveTo = true;
            }
            const IXMLNodeList styles = child.ChildNodes();
            // The lists are made only when their element is present, as asking for one marks the
            // record as bringing new styles.
            if (const IXMLNode lines = styles.FindNode("NewLineStyles"))
                ReadLineStylesXML(lines, change->GetNewLineStyles(), HasAlpha);
            if (const IXMLNode fills = styles.FindNode("NewFillStyles"))
                ReadFillStylesXML(fills, change->GetNewFillStyles(), HasAlpha);
            List.Add(std::move(change));
        } else if (SameText(name, "Line")) {
            auto edge = std::make_unique<TSWFStraightEdgeRecord>();
            edge->DeltaX = FromXMLUnits(child.Attributes("X"));
            edge->DeltaY = FromXMLUnits(child.Attributes("Y"));
            List.Add(std::move(edge));
        } else if (SameText(name, "Curve")) {
            auto curve = std::make_unique<TSWFCurvedEdgeRecord>();
            curve->ControlDeltaX = FromXMLUnits(child.Attributes("ControlX"));
            curve->ControlDeltaY = FromXMLUnits(child.Attributes("ControlY"));
            curve->AnchorDeltaX = FromXMLUnits(child.Attributes("AnchorX"));
            curve->AnchorDeltaY = FromXMLUnits(child.Attributes("AnchorY"));
            List.Add(std::move(curve));
        }
    }
    // Unknown element names are skipped; an end record is added whenever the last element is not
    // "End", including when there are none.
    if (children.empty() || !SameText(children.back().NodeName(), "End"))
        List.Add(std::make_unique<TSWFEndShapeRecord>());
}

void WriteShapeRecordsXML(IXMLNode Node, const TObjectList<TSWFShapeRecord>& List, bool HasAlpha) {
    for (const TSWFShapeRecord* record : List) {
        switch (record->RecordKind) {
            case srEndShape: Node.AddChild("End"); break;
            case srStyleChange: {
                // Mutable access is needed, as the colours' alpha flags are set before writing.
                auto* change = static_cast<TSWFStyleChangeRecord*>(const_cast<TSWFShapeRecord*>(record));
                IXMLNode child = Node.AddChild("MoveTo");
                if (change->StateLineStyle) child.SetAttribute("Line", change->LineStyle);
                if (change->StateFillStyle0) child.SetAttribute("Fill0", change->FillStyle0);
                if (change->StateFillStyle1) child.SetAttribute("Fill1", change->FillStyle1);
                if (change->StateMoveTo) {
                    child.SetAttribute("X", ToXMLUnits(change->DeltaX));
                    child.SetAttribute("Y", ToXMLUnits(change->DeltaY));
                }
                if (change->StateNewStyles) {
                    if (const auto* lines = change->NewLineStyles(); lines && lines->Count() > 0) {
                        // The line styles' writers take the colour form from each colour's own
                        // flag, so the shape's choice is set on them first.
                        for (TSWFLineStyle* style : *lines) style->Color.SetHasAlpha(HasAlpha);
                        WriteLineStylesXML(child.AddChild("NewLineStyles"), *lines);
                    }
                    if (const auto* fills = change->NewFillStyles(); fills && fills->Count() > 0)
                        WriteFillStylesXML(child.AddChild("NewFillStyles"), *fills, HasAlpha);
                }
                break;
            }
            case srStraightEdge: {
                const auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                IXMLNode child = Node.AddChild("Line");
                child.SetAttribute("X", ToXMLUnits(edge->DeltaX));
                child.SetAttribute("Y", ToXMLUnits(edge->DeltaY));
                break;
            }
            case srCurvedEdge: {
                const auto* curve = static_cast<const TSWFCurvedEdgeRecord*>(record);
                IXMLNode child = Node.AddChild("Curve");
                child.SetAttribute("ControlX", ToXMLUnits(curve->ControlDeltaX));
                child.SetAttribute("ControlY", ToXMLUnits(curve->ControlDeltaY));
                child.SetAttribute("AnchorX", ToXMLUnits(curve->AnchorDeltaX));
                child.SetAttribute("AnchorY", ToXMLUnits(curve->AnchorDeltaY));
                break;
            }
            default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// DefineShape, DefineShape2, DefineShape3, DefineShape4

void TSWFDefineShape::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    // Id, bounds and alpha are replaced; the edge and style copies are added to what the lists
    // already hold.
    const auto& source = AssignSource<TSWFDefineShape>(Source);
    ShapeId = source.ShapeId;
    ShapeBounds.Assign(source.ShapeBounds);
    HasAlpha = source.HasAlpha;
    CopyShapeRecordList(source.Edges, Edges);
    for (const TSWFLineStyle* style : source.LineStyles) LineStyles.Add(CopyLineStyle(*style));
    for (const TSWFFillStyle* style : source.FillStyles) FillStyles.Add(CopyFillStyle(*style));
}

// ShapeId (UI16), ShapeBounds (RECT), [DefineShape4: EdgeBounds, flags], FILLSTYLEARRAY,
// LINESTYLEARRAY, NumFillBits (4), NumLineBits (4), shape records.
void TSWFDefineShape::ReadFromStream(TBitsEngine& BE) {
    // Parse a copy of the body alone, so that no record reads into the next tag, and leave the
    // stream at the body's end whatever the records used.
    TMemoryStream body;
    // Copies BodySize bytes into its own stream, so all reads below stop at the body's end, and
    // the outer engine ends past the body whatever the records used.
    CopyTagBody(BE, BodySize, body);
    TBitsEngine bodyEngine(body);

    TCheckedReader reader(bodyEngine, "Shape");
    ShapeId = reader.Word();
    ShapeBounds.SetRect(reader.Rect());
    // DefineShape4 reads its edge bounds and flags here, between the bounds and the style arrays.
    ReadAfterBounds(bodyEngine);
    ReadFillStyleArray(bodyEngine, FillStyles, HasAlpha);
    // Tag 83 stores its line styles as LINESTYLE2.
    ReadLineStyleArray(bodyEngine, LineStyles, HasAlpha, TagID == 83);
    // The width byte: fill index width in the high nibble, line index width in the low one.
    const uint8_t widths = reader.Byte();
    ReadShapeRecords(bodyEngine, Edges, widths >> 4, widths & 15, this);
}

void TSWFDefineShape::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(ShapeId);
    BE.WriteRect(ShapeBounds.GetSWFOrderedRect());
    WriteAfterBounds(BE);
    WriteFillStyleArray(BE, FillStyles, HasAlpha);
    WriteLineStyleArray(BE, LineStyles, HasAlpha, TagID == 83);
    // Index widths for the records until the first style-change record that brings new arrays.
    uint8_t fillBits = GetBitsCount(uint32_t(FillStyles.Count()));
    uint8_t lineBits = GetBitsCount(uint32_t(LineStyles.Count()));
    BE.WriteBits(fillBits, 4);
    BE.WriteBits(lineBits, 4);

    const int count = Edges.Count();
    for (int i = 0; i < count; ++i) {
        TSWFShapeRecord* record = Edges[i];
        if (record->RecordKind == srStyleChange) {
            auto* change = static_cast<TSWFStyleChangeRecord*>(record);
            // The record's writer reads these settings, so they are set from the shape before each
            // write.
            change->HasAlpha = HasAlpha;
            change->LineStyles2 = TagID == 83;
            change->FillBits = fillBits;
            change->LineBits = lineBits;
            // Without new arrays, a record with no style to point at drops its indices instead of
            // writing them into a zero-width field.
            if (!change->StateNewStyles) {
                // Indices into an empty array cannot be written.
                if (fillBits == 0) change->StateFillStyle0 = change->StateFillStyle1 = false;
                if (lineBits == 0) change->StateLineStyle = false;
            }
            change->WriteToStream(BE);
            if (change->StateNewStyles) {
                fillBits = change->FillBits;
                lineBits = change->LineBits;
            }
        } else if (record->RecordKind != srEndShape || i == count - 1) {
            record->WriteToStream(BE);
        }
    }
    // An end record is added when the list is empty or does not end with one.
    if (count == 0 || Edges[count - 1]->RecordKind != srEndShape) BE.WriteBits(0, 6);
    BE.FlushBits(true);
}

void TSWFDefineShape::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // Id and bounds come first; each of the three parts is read only when its element exists.
    ShapeId = uint16_t(Node.Attributes("ID").AsInteger());
    ShapeBounds.SetRect(ReadXMLRect(Node));
    const IXMLNodeList children = Node.ChildNodes();
    if (const IXMLNode fills = children.FindNode("FillStyles")) ReadFillStylesXML(fills, FillStyles, HasAlpha);
    if (const IXMLNode lines = children.FindNode("LineStyles")) ReadLineStylesXML(lines, LineStyles, HasAlpha);
    if (const IXMLNode edges = children.FindNode("Edges")) ReadShapeRecordsXML(edges, Edges, HasAlpha);
}

void TSWFDefineShape::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", ShapeId);
    WriteXMLRect(Node, ShapeBounds.GetRect());
    // Empty lists get no element, and the reader then leaves them empty.
    if (FillStyles.Count() > 0) WriteFillStylesXML(Node.AddChild("FillStyles"), FillStyles, HasAlpha);
    if (LineStyles.Count() > 0) {
        // Colours carry the shape's alpha choice, as in the SWF form, so that they read back alike.
        for (TSWFLineStyle* style : LineStyles) style->Color.SetHasAlpha(HasAlpha);
        WriteLineStylesXML(Node.AddChild("LineStyles"), LineStyles);
    }
    if (Edges.Count() > 0) WriteShapeRecordsXML(Node.AddChild("Edges"), Edges, HasAlpha);
}

void TSWFDefineShape4::Assign(const TBasedSWFObject& Source) {
    TSWFDefineShape::Assign(Source);
    if (const auto* source = dynamic_cast<const TSWFDefineShape4*>(&Source)) {
        // The DefineShape4 fields are copied only from another DefineShape4.
        EdgeBounds.Assign(source->EdgeBounds);
        UsesFillWindingRule = source->UsesFillWindingRule;
        UsesNonScalingStrokes = source->UsesNonScalingStrokes;
        UsesScalingStrokes = source->UsesScalingStrokes;
    }
}

// EdgeBounds (RECT), 6 reserved bits, UsesNonScalingStrokes, UsesScalingStrokes.
void TSWFDefineShape4::ReadAfterBounds(TBitsEngine& BE) {
    TCheckedReader reader(BE, "Shape");
    EdgeBounds.SetRect(reader.Rect());
    // Bit 2 is the winding rule, bit 1 non-scaling strokes, bit 0 scaling strokes; the upper bits
    // are not kept.
    const uint8_t flags = reader.Byte();
    UsesFillWindingRule = (flags & 0x04) != 0;
    UsesNonScalingStrokes = (flags & 0x02) != 0;
    UsesScalingStrokes = (flags & 0x01) != 0;
}

void TSWFDefineShape4::WriteAfterBounds(TBitsEngine& BE) {
    BE.WriteRect(EdgeBounds.GetSWFOrderedRect());
    // The two stroke flags are worked out anew from the line styles on every write. Example: one
    // LINESTYLE2 with NoHScaleFlag and one plain style set both, giving 3, or 7 with the winding
    // rule.
    UsesNonScalingStrokes = false;
    UsesScalingStrokes = false;
    for (const TSWFLineStyle* style : LineStyles) {
        // A plain line style has no scale flags: it scales.
        const auto* style2 = dynamic_cast<const TSWFLineStyle2*>(style);
        if (style2 && (style2->NoHScaleFlag || style2->NoVScaleFlag))
            UsesNonScalingStrokes = true;
        else
            UsesScalingStrokes = true;
    }
    BE.WriteByte(uint8_t(UsesFillWindingRule * 4 + UsesNonScalingStrokes * 2 + UsesScalingStrokes));
}

void TSWFDefineShape4::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TSWFDefineShape::ReadFromXML(Node, Settings);
    // The stroke flags are read from the XML form, but a binary write recomputes them; the winding
    // rule has no attribute here.
    UsesNonScalingStrokes = Node.Attributes("UsesNonScalingStrokes").AsBool();
    UsesScalingStrokes = Node.Attributes("UsesScalingStrokes").AsBool();
}

void TSWFDefineShape4::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    TSWFDefineShape::WriteToXML(Node, Settings);
    Node.SetAttribute("UsesNonScalingStrokes", UsesNonScalingStrokes);
    Node.SetAttribute("UsesScalingStrokes", UsesScalingStrokes);
}
