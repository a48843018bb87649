/*
 * Reads and writes the morph shape tags: DefineMorphShape (tag 46 in the code's own comments) and
 * DefineMorphShape2 (tag 84). Each tag goes to and from a binary body and an XML element. Fill
 * styles are polymorphic: CreateMorphFillStyle chooses the class from the type byte, and
 * CopyMorphFillStyle clones any fill through it plus Assign. Line styles come in two forms, and
 * only the second can embed a fill. A tag body is read through a TSWFBodyReader bounded by
 * BodySize and written through a TBitsEngine, with the end-edge offset patched in afterwards.
 * DefineMorphShape2 adds its edge bounds and stroke flags through the ReadEdgeBounds,
 * WriteEdgeBounds and edge-bounds XML hooks that the shared read and write paths call.
 */
#include "swf/SWFObjectsMorph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rtl/SysUtils.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFStrings.h"
#include "swf/SWFXMLTools.h"

namespace {

void WriteColor(IXMLNode Node, const std::string& Name, const TSWFRGBA& Color) {
    WriteXMLColorRGBA(Node, Color.GetRGBA(), 2, Name);
}

// Morph colours are always RGBA on the wire, so a colour read from XML is marked as having alpha
// even when the attribute gives none.
void ReadColor(const IXMLNode& Node, const std::string& Name, TSWFRGBA& Color) {
    Color.SetRGBA(ReadXMLColorRGBA(Node, Name));
    Color.SetHasAlpha(true);
}

// The focal gradient counts as a gradient here, so any caller that needs the focal class must test
// for fillFocalGradient before calling this.
bool IsGradientType(uint8_t Type) {
    return Type == fillLinearGradient || Type == fillRadialGradient || Type == fillFocalGradient;
}

// Every type value from fillTileBitmap through fillNonSmoothClipBitmap counts as a bitmap fill.
bool IsBitmapType(uint8_t Type) {
    return Type >= fillTileBitmap && Type <= fillNonSmoothClipBitmap;
}

// The edge bounds of DefineMorphShape2 as attributes of their own next to the shape bounds.
void WriteEdgeRectXML(IXMLNode Node, const TRect& R) {
    Node.SetAttribute("EdgeXMin", ToXMLUnits(R.Left));
    Node.SetAttribute("EdgeYMin", ToXMLUnits(R.Top));
    Node.SetAttribute("EdgeXMax", ToXMLUnits(R.Right));
    Node.SetAttribute("EdgeYMax", ToXMLUnits(R.Bottom));
}

}  // namespace

// The focal test must come before IsGradientType, which also accepts the focal type; reversing
// them would give focal fills the plain gradient class and lose their focal points. Any unknown
// type throws EReadError instead of returning null.
std::unique_ptr<TSWFMorphFillStyle> CreateMorphFillStyle(uint8_t FillType) {
    std::unique_ptr<TSWFMorphFillStyle> style;
    if (FillType == fillSolid)
        style = std::make_unique<TSWFMorphColorFill>();
    else if (FillType == fillFocalGradient)
        style = std::make_unique<TSWFMorphFocalGradientFill>();
    else if (IsGradientType(FillType))
        style = std::make_unique<TSWFMorphGradientFill>();
    else if (IsBitmapType(FillType))
        style = std::make_unique<TSWFMorphImageFill>();
    else
        throw EReadError(Format("Unknown morph fill style type 0x%.2X", int(FillType)));
    // Stamping the type overrides the class default, such as fillLinearGradient from the gradient
    // constructor, so a radial fill keeps its own type.
    style->FillStyleType = FillType;
    return style;
}

// The clone has the same class as the source because the factory keys on the source's type, so the
// class-specific Assign below finds matching fields.
std::unique_ptr<TSWFMorphFillStyle> CopyMorphFillStyle(const TSWFMorphFillStyle& Source) {
    std::unique_ptr<TSWFMorphFillStyle> copy = CreateMorphFillStyle(Source.FillStyleType);
    copy->Assign(Source);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Colour: StartColor RGBA, EndColor RGBA.

void TSWFMorphColorFill::Assign(const TSWFMorphFillStyle& Source) {
    FillStyleType = Source.FillStyleType;
    // A source of another class passes only its type byte; the colours keep their current values.
    if (const auto* source = dynamic_cast<const TSWFMorphColorFill*>(&Source)) {
        StartColor.Assign(source->StartColor);
        EndColor.Assign(source->EndColor);
    }
}

// The type byte is not read here: the caller reads it to choose the class. WriteToStream, by
// contrast, writes the type byte itself.
void TSWFMorphColorFill::ReadFromStream(TSWFBodyReader& Reader) {
    StartColor.SetRGBA(Reader.DWord());
    EndColor.SetRGBA(Reader.DWord());
}

void TSWFMorphColorFill::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FillStyleType);
    BE.WriteRGBA(StartColor.GetRGBA());
    BE.WriteRGBA(EndColor.GetRGBA());
}

void TSWFMorphColorFill::ReadFromXML(const IXMLNode& Node) {
    ReadColor(Node, "StartColor", StartColor);
    ReadColor(Node, "EndColor", EndColor);
}

void TSWFMorphColorFill::WriteToXML(IXMLNode Node) {
    WriteColor(Node, "StartColor", StartColor);
    WriteColor(Node, "EndColor", EndColor);
}

// ---------------------------------------------------------------------------------------------
// Gradients: StartMatrix, EndMatrix, the header byte SpreadMode (bits 7-6), InterpolationMode
// (bits 5-4) and Count (bits 3-0), then per record StartRatio, StartColor, EndRatio, EndColor.

TSWFMorphGradientFill::TSWFMorphGradientFill() {
    // A new gradient already holds start and end colour slots 1 and 2. Count is not set, so no
    // record is written until Count says so.
    FillStyleType = fillLinearGradient;
    GetStartColor(1);
    GetStartColor(2);
    GetEndColor(1);
    GetEndColor(2);
}

// Record indexes are 1-based; any index outside 1 to MaxRecords raises a list index error. Every
// ratio and colour accessor checks this first.
void TSWFMorphGradientFill::CheckIndex(int Index) {
    if (Index < 1 || Index > MaxRecords) RaiseListIndexError(Index);
}

// Colour slots are made on first access, so the getters never return a null reference. Asking for
// a colour therefore allocates its slot as a side effect.
TSWFRGBA& TSWFMorphGradientFill::GetStartColor(int Index) {
    CheckIndex(Index);
    auto& slot = StartColors_[Index - 1];
    if (!slot) slot = std::make_unique<TSWFRGBA>(true);
    return *slot;
}

TSWFRGBA& TSWFMorphGradientFill::GetEndColor(int Index) {
    CheckIndex(Index);
    auto& slot = EndColors_[Index - 1];
    if (!slot) slot = std::make_unique<TSWFRGBA>(true);
    return *slot;
}

uint8_t TSWFMorphGradientFill::GetStartRatio(int Index) const {
    CheckIndex(Index);
    return StartRatios_[Index - 1];
}

uint8_t TSWFMorphGradientFill::GetEndRatio(int Index) const {
    CheckIndex(Index);
    return EndRatios_[Index - 1];
}

void TSWFMorphGradientFill::SetStartRatio(int Index, uint8_t Ratio) {
    CheckIndex(Index);
    StartRatios_[Index - 1] = Ratio;
}

void TSWFMorphGradientFill::SetEndRatio(int Index, uint8_t Ratio) {
    CheckIndex(Index);
    EndRatios_[Index - 1] = Ratio;
}

// This is not const, because reading a colour that has no slot yet creates one.
TSWFMorphGradientRec TSWFMorphGradientFill::GetGradientRecord(int Index) {
    TSWFMorphGradientRec rec;
    rec.StartColor = GetStartColor(Index).GetRGBA();
    rec.EndColor = GetEndColor(Index).GetRGBA();
    rec.StartRatio = GetStartRatio(Index);
    rec.EndRatio = GetEndRatio(Index);
    return rec;
}

// The ratio arrays are copied whole, all MaxRecords entries. A colour is copied only where the
// source has made its slot; a slot the source lacks leaves this fill's own colour as it was.
void TSWFMorphGradientFill::Assign(const TSWFMorphFillStyle& Source) {
    FillStyleType = Source.FillStyleType;
    const auto* source = dynamic_cast<const TSWFMorphGradientFill*>(&Source);
    if (!source) return;
    Count = source->Count;
    StartMatrix.Assign(source->StartMatrix);
    EndMatrix.Assign(source->EndMatrix);
    SpreadMode = source->SpreadMode;
    InterpolationMode = source->InterpolationMode;
    StartRatios_ = source->StartRatios_;
    EndRatios_ = source->EndRatios_;
    for (int i = 0; i < MaxRecords; ++i) {
        if (source->StartColors_[i]) GetStartColor(i + 1).Assign(*source->StartColors_[i]);
        if (source->EndColors_[i]) GetEndColor(i + 1).Assign(*source->EndColors_[i]);
    }
}

// Example: a header byte of 0x52 (binary 0101 0010) gives SpreadMode 1, InterpolationMode 1 and
// two records.
void TSWFMorphGradientFill::ReadFromStream(TSWFBodyReader& Reader) {
    StartMatrix.SetRec(Reader.Matrix());
    EndMatrix.SetRec(Reader.Matrix());
    const uint8_t header = Reader.Byte();
    SpreadMode = header >> 6;
    InterpolationMode = (header >> 4) & 3;
    const int count = header & 15;
    // The model holds eight records; the 4-bit field could claim up to 15.
    if (count > MaxRecords) Reader.Fail(Format("a morph gradient of %d records (at most %d)", count, MaxRecords));
    // Each record takes 10 bytes: a start ratio byte, a start RGBA word, an end ratio byte and an
    // end RGBA word.
    Reader.CheckCount(count, 10, "morph gradient records");
    Count = uint8_t(count);
    for (int i = 1; i <= count; ++i) {
        SetStartRatio(i, Reader.Byte());
        GetStartColor(i).SetRGBA(Reader.DWord());
        SetEndRatio(i, Reader.Byte());
        GetEndColor(i).SetRGBA(Reader.DWord());
    }
}

// The count is checked before anything is written, so a failing fill leaves no partial record in
// the stream.
void TSWFMorphGradientFill::WriteToStream(TBitsEngine& BE) {
    if (Count > MaxRecords) throw EWriteError(Format("A morph gradient holds at most %d records", MaxRecords));
    BE.WriteByte(FillStyleType);
    BE.WriteMatrix(StartMatrix.GetRec());
    BE.WriteMatrix(EndMatrix.GetRec());
    // The two modes are written with the count, so that they survive a read and a write.
    BE.WriteByte(uint8_t((SpreadMode & 3) << 6 | (InterpolationMode & 3) << 4 | Count));
    for (int i = 1; i <= Count; ++i) {
        BE.WriteByte(GetStartRatio(i));
        BE.WriteRGBA(GetStartColor(i).GetRGBA());
        BE.WriteByte(GetEndRatio(i));
        BE.WriteRGBA(GetEndColor(i).GetRGBA());
    }
}

// Each end sets Count from its own number of Gradient children. ReadFromXML reads Start before
// End, so when both are present the End element's count is the one kept. Start ratios and colours
// beyond that count stay stored but are not written.
void TSWFMorphGradientFill::ReadEndXML(const IXMLNode& Node, bool IsStart) {
    (IsStart ? StartMatrix : EndMatrix).SetRec(ReadXMLMatrix(Node, "Matrix"));
    std::vector<IXMLNode> records;
    for (const IXMLNode& child : XMLChildElements(Node))
        if (child.NodeName() == "Gradient") records.push_back(child);
    if (records.size() > size_t(MaxRecords))
        throw EReadError(Format("A morph gradient holds at most %d records, not %d", MaxRecords, int(records.size())));
    Count = uint8_t(records.size());
    for (int i = 1; i <= Count; ++i) {
        const IXMLNode& record = records[size_t(i - 1)];
        const uint8_t ratio = uint8_t(record.Attributes("Ratio").AsInteger());
        if (IsStart) {
            SetStartRatio(i, ratio);
            ReadColor(record, "Color", GetStartColor(i));
        } else {
            SetEndRatio(i, ratio);
            ReadColor(record, "Color", GetEndColor(i));
        }
    }
}

void TSWFMorphGradientFill::WriteEndXML(IXMLNode Node, bool IsStart) {
    WriteXMLMatrix(Node, (IsStart ? StartMatrix : EndMatrix).GetRec(), "Matrix");
    // Capping the loop at MaxRecords keeps CheckIndex from throwing when Count holds more than the
    // model can store.
    for (int i = 1; i <= std::min<int>(Count, MaxRecords); ++i) {
        IXMLNode record = Node.AddChild("Gradient");
        record.SetAttribute("Ratio", IsStart ? GetStartRatio(i) : GetEndRatio(i));
        WriteColor(record, "Color", IsStart ? GetStartColor(i) : GetEndColor(i));
    }
}

// A missing Start or End element leaves that end's matrix and records as they were. Missing mode
// attributes read as 0, and values are masked to two bits.
void TSWFMorphGradientFill::ReadFromXML(const IXMLNode& Node) {
    const IXMLNodeList children = Node.ChildNodes();
    if (const IXMLNode start = children.FindNode("Start")) ReadEndXML(start, true);
    if (const IXMLNode end = children.FindNode("End")) ReadEndXML(end, false);
    SpreadMode = uint8_t(ReadXMLAttr(Node, "SpreadMode", 0).AsInteger() & 3);
    InterpolationMode = uint8_t(ReadXMLAttr(Node, "InterpolationMode", 0).AsInteger() & 3);
}

void TSWFMorphGradientFill::WriteToXML(IXMLNode Node) {
    // The modes are written only when nonzero; the reader's default of 0 restores them.
    if (SpreadMode != 0) Node.SetAttribute("SpreadMode", SpreadMode);
    if (InterpolationMode != 0) Node.SetAttribute("InterpolationMode", InterpolationMode);
    WriteEndXML(Node.AddChild("Start"), true);
    WriteEndXML(Node.AddChild("End"), false);
}

// Focal gradient: the gradient, then StartFocalPoint and EndFocalPoint (UI16 each).

float TSWFMorphFocalGradientFill::GetStartFocalPoint() const { return FocalPointToFloat(StartFocalPoint); }
float TSWFMorphFocalGradientFill::GetEndFocalPoint() const { return FocalPointToFloat(EndFocalPoint); }
void TSWFMorphFocalGradientFill::SetStartFocalPoint(float Value) { StartFocalPoint = FocalPointFromFloat(Value); }
void TSWFMorphFocalGradientFill::SetEndFocalPoint(float Value) { EndFocalPoint = FocalPointFromFloat(Value); }

void TSWFMorphFocalGradientFill::Assign(const TSWFMorphFillStyle& Source) {
    TSWFMorphGradientFill::Assign(Source);
    if (const auto* source = dynamic_cast<const TSWFMorphFocalGradientFill*>(&Source)) {
        StartFocalPoint = source->StartFocalPoint;
        EndFocalPoint = source->EndFocalPoint;
    }
}

// The focal points follow the whole gradient body. Each word is kept as a signed 16-bit value, and
// WriteToStream writes the same bits back.
void TSWFMorphFocalGradientFill::ReadFromStream(TSWFBodyReader& Reader) {
    TSWFMorphGradientFill::ReadFromStream(Reader);
    StartFocalPoint = int16_t(Reader.Word());
    EndFocalPoint = int16_t(Reader.Word());
}

void TSWFMorphFocalGradientFill::WriteToStream(TBitsEngine& BE) {
    TSWFMorphGradientFill::WriteToStream(BE);
    BE.WriteWord(uint16_t(StartFocalPoint));
    BE.WriteWord(uint16_t(EndFocalPoint));
}

// The focal points sit as attributes on the same Start and End children that the base class read
// its records from.
void TSWFMorphFocalGradientFill::ReadFromXML(const IXMLNode& Node) {
    TSWFMorphGradientFill::ReadFromXML(Node);
    const IXMLNodeList children = Node.ChildNodes();
    if (const IXMLNode start = children.FindNode("Start"))
        SetStartFocalPoint(float(start.Attributes("FocalPoint").AsDouble()));
    if (const IXMLNode end = children.FindNode("End"))
        SetEndFocalPoint(float(end.Attributes("FocalPoint").AsDouble()));
}

// This must run after the base write, which creates the Start and End children that receive the
// FocalPoint attributes.
void TSWFMorphFocalGradientFill::WriteToXML(IXMLNode Node) {
    TSWFMorphGradientFill::WriteToXML(Node);
    const IXMLNodeList children = Node.ChildNodes();
    children.Nodes("Start").SetAttribute("FocalPoint", double(GetStartFocalPoint()));
    children.Nodes("End").SetAttribute("FocalPoint", double(GetEndFocalPoint()));
}

// Bitmap: BitmapId UI16, StartMatrix, EndMatrix.

void TSWFMorphImageFill::Assign(const TSWFMorphFillStyle& Source) {
    FillStyleType = Source.FillStyleType;
    if (const auto* source = dynamic_cast<const TSWFMorphImageFill*>(&Source)) {
        BitmapId = source->BitmapId;
        StartMatrix.Assign(source->StartMatrix);
        EndMatrix.Assign(source->EndMatrix);
    }
}

// The type byte was already consumed by the caller, so the body starts with the bitmap character
// id.
void TSWFMorphImageFill::ReadFromStream(TSWFBodyReader& Reader) {
    BitmapId = Reader.Word();
    StartMatrix.SetRec(Reader.Matrix());
    EndMatrix.SetRec(Reader.Matrix());
}

void TSWFMorphImageFill::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FillStyleType);
    BE.WriteWord(BitmapId);
    BE.WriteMatrix(StartMatrix.GetRec());
    BE.WriteMatrix(EndMatrix.GetRec());
}

void TSWFMorphImageFill::ReadFromXML(const IXMLNode& Node) {
    BitmapId = uint16_t(Node.Attributes("ID").AsInteger());
    StartMatrix.SetRec(ReadXMLMatrix(Node, "StartMatrix"));
    EndMatrix.SetRec(ReadXMLMatrix(Node, "EndMatrix"));
}

void TSWFMorphImageFill::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("ID", BitmapId);
    WriteXMLMatrix(Node, StartMatrix.GetRec(), "StartMatrix");
    WriteXMLMatrix(Node, EndMatrix.GetRec(), "EndMatrix");
}

// ---------------------------------------------------------------------------------------------
// MORPHLINESTYLE: StartWidth UI16, EndWidth UI16, StartColor RGBA, EndColor RGBA.

void TSWFMorphLineStyle::Assign(const TSWFMorphLineStyle& Source) {
    StartWidth = Source.StartWidth;
    EndWidth = Source.EndWidth;
    StartColor.Assign(Source.StartColor);
    EndColor.Assign(Source.EndColor);
}

// This is the first form: fixed 12 bytes, with no caps, joins or embedded fill.
void TSWFMorphLineStyle::ReadFromStream(TSWFBodyReader& Reader) {
    StartWidth = Reader.Word();
    EndWidth = Reader.Word();
    StartColor.SetRGBA(Reader.DWord());
    EndColor.SetRGBA(Reader.DWord());
}

void TSWFMorphLineStyle::WriteToStream(TBitsEngine& BE) {
    BE.WriteWord(StartWidth);
    BE.WriteWord(EndWidth);
    BE.WriteRGBA(StartColor.GetRGBA());
    BE.WriteRGBA(EndColor.GetRGBA());
}

void TSWFMorphLineStyle::ReadFromXML(const IXMLNode& Node) {
    StartWidth = uint16_t(FromXMLUnits(Node.Attributes("StartWidth")));
    EndWidth = uint16_t(FromXMLUnits(Node.Attributes("EndWidth")));
    ReadColor(Node, "StartColor", StartColor);
    ReadColor(Node, "EndColor", EndColor);
}

void TSWFMorphLineStyle::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("StartWidth", ToXMLUnits(StartWidth));
    Node.SetAttribute("EndWidth", ToXMLUnits(EndWidth));
    WriteColor(Node, "StartColor", StartColor);
    WriteColor(Node, "EndColor", EndColor);
}

// MORPHLINESTYLE2: StartWidth, EndWidth; StartCapStyle (bits 7-6), JoinStyle (5-4), HasFillFlag,
// NoHScaleFlag, NoVScaleFlag, PixelHintingFlag; five zero bits, NoClose, EndCapStyle (1-0);
// MiterLimitFactor (8.8) with JoinStyle 2; a morph fill style with HasFillFlag, else two colours.

TSWFMorphFillStyle* TSWFMorphLineStyle2::GetFillStyle(int32_t FillType) {
    // A negative FillType returns the current fill without touching it. The same type returns the
    // existing fill. Any other type discards the current fill and makes a new one, or leaves the
    // fill null when the value is above 0xFF or not a fill type.
    if (FillType < 0) return FillStyle_.get();
    if (FillStyle_ && FillStyle_->FillStyleType == FillType) return FillStyle_.get();
    FillStyle_.reset();
    const uint8_t type = uint8_t(FillType);
    if (FillType <= 0xFF && IsFillStyleType(type))
        FillStyle_ = CreateMorphFillStyle(type);
    return FillStyle_.get();
}

void TSWFMorphLineStyle2::Assign(const TSWFMorphLineStyle& Source) {
    TSWFMorphLineStyle::Assign(Source);
    const auto* source = dynamic_cast<const TSWFMorphLineStyle2*>(&Source);
    if (!source) return;
    EndCapStyle = source->EndCapStyle;
    HasFillFlag = source->HasFillFlag;
    JoinStyle = source->JoinStyle;
    MiterLimitFactor = source->MiterLimitFactor;
    NoClose = source->NoClose;
    NoHScaleFlag = source->NoHScaleFlag;
    NoVScaleFlag = source->NoVScaleFlag;
    PixelHintingFlag = source->PixelHintingFlag;
    StartCapStyle = source->StartCapStyle;
    // The fill is cloned deeply, so the two line styles never share a fill object.
    FillStyle_ = source->FillStyle_ ? CopyMorphFillStyle(*source->FillStyle_) : nullptr;
}

// Example: first byte 0x28 gives StartCapStyle 0, JoinStyle 2 and HasFillFlag, so a miter word and
// a fill follow. Second byte 0x05 gives NoClose and EndCapStyle 1.
void TSWFMorphLineStyle2::ReadFromStream(TSWFBodyReader& Reader) {
    StartWidth = Reader.Word();
    EndWidth = Reader.Word();
    const uint8_t first = Reader.Byte();
    StartCapStyle = first >> 6;
    JoinStyle = (first >> 4) & 3;
    HasFillFlag = (first & 0x08) != 0;
    NoHScaleFlag = (first & 0x04) != 0;
    NoVScaleFlag = (first & 0x02) != 0;
    PixelHintingFlag = (first & 0x01) != 0;
    const uint8_t second = Reader.Byte();
    NoClose = (second & 0x04) != 0;
    EndCapStyle = second & 3;
    // The miter limit word is present only with JoinStyle 2. Reading it in any other case would
    // shift every following field.
    if (JoinStyle == 2) MiterLimitFactor = Fixed8ToFloat(Reader.Word());
    if (HasFillFlag) {
        // The type byte is read here and used to make the matching fill class. The fill then reads
        // only the bytes after it.
        const uint8_t type = Reader.Byte();
        TSWFMorphFillStyle* fill = GetFillStyle(type);
        if (!fill) Reader.Fail(Format("unknown morph fill style type 0x%.2X", int(type)));
        fill->ReadFromStream(Reader);
    } else {
        StartColor.SetRGBA(Reader.DWord());
        EndColor.SetRGBA(Reader.DWord());
    }
}

void TSWFMorphLineStyle2::WriteToStream(TBitsEngine& BE) {
    BE.WriteWord(StartWidth);
    BE.WriteWord(EndWidth);
    BE.WriteByte(uint8_t((StartCapStyle & 3) << 6 | (JoinStyle & 3) << 4 | HasFillFlag << 3 | NoHScaleFlag << 2 |
                         NoVScaleFlag << 1 | int(PixelHintingFlag)));
    BE.WriteByte(uint8_t(NoClose << 2 | (EndCapStyle & 3)));
    if (JoinStyle == 2) BE.WriteWord(FloatToFixed8(MiterLimitFactor));
    if (HasFillFlag) {
        // With the flag set but no fill held, a solid fill is made and kept, so the written body
        // always has the fill that the flag announces. This write therefore changes the object.
        TSWFMorphFillStyle* fill = FillStyle_ ? FillStyle_.get() : GetFillStyle(fillSolid);
        fill->WriteToStream(BE);
    } else {
        BE.WriteRGBA(StartColor.GetRGBA());
        BE.WriteRGBA(EndColor.GetRGBA());
    }
}

// Every attribute except HasFillFlag is required. Caps and join are masked to two bits, as they
// are on the wire.
void TSWFMorphLineStyle2::ReadFromXML(const IXMLNode& Node) {
    StartWidth = uint16_t(FromXMLUnits(Node.Attributes("StartWidth")));
    EndWidth = uint16_t(FromXMLUnits(Node.Attributes("EndWidth")));
    HasFillFlag = ReadXMLAttr(Node, "HasFillFlag", false).AsBool();
    StartCapStyle = uint8_t(Node.Attributes("StartCapStyle").AsInteger() & 3);
    EndCapStyle = uint8_t(Node.Attributes("EndCapStyle").AsInteger() & 3);
    JoinStyle = uint8_t(Node.Attributes("JoinStyle").AsInteger() & 3);
    NoClose = Node.Attributes("NoClose").AsBool();
    NoHScaleFlag = Node.Attributes("NoHScaleFlag").AsBool();
    NoVScaleFlag = Node.Attributes("NoVScaleFlag").AsBool();
    PixelHintingFlag = Node.Attributes("PixelHintingFlag").AsBool();
    if (JoinStyle == 2) MiterLimitFactor = float(Node.Attributes("MiterLimitFactor").AsDouble());
    if (HasFillFlag) {
        // The fill is the first child element, and its element name gives the fill type.
        const std::vector<IXMLNode> children = XMLChildElements(Node);
        if (children.empty()) throw EReadError("A morph line style with a fill has no fill element");
        const IXMLNode& element = children.front();
        TSWFMorphFillStyle* fill = GetFillStyle(FillStyleTypeByName(element.NodeName()));
        fill->ReadFromXML(element);
    } else {
        ReadColor(Node, "StartColor", StartColor);
        ReadColor(Node, "EndColor", EndColor);
    }
}

void TSWFMorphLineStyle2::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("StartWidth", ToXMLUnits(StartWidth));
    Node.SetAttribute("EndWidth", ToXMLUnits(EndWidth));
    if (HasFillFlag) Node.SetAttribute("HasFillFlag", true);
    Node.SetAttribute("StartCapStyle", StartCapStyle);
    Node.SetAttribute("EndCapStyle", EndCapStyle);
    Node.SetAttribute("JoinStyle", JoinStyle);
    Node.SetAttribute("NoClose", NoClose);
    Node.SetAttribute("NoHScaleFlag", NoHScaleFlag);
    Node.SetAttribute("NoVScaleFlag", NoVScaleFlag);
    Node.SetAttribute("PixelHintingFlag", PixelHintingFlag);
    if (JoinStyle == 2) Node.SetAttribute("MiterLimitFactor", double(MiterLimitFactor));
    if (HasFillFlag) {
        // The same default solid fill as in WriteToStream is made here, so the XML and binary
        // forms agree.
        TSWFMorphFillStyle* fill = FillStyle_ ? FillStyle_.get() : GetFillStyle(fillSolid);
        fill->WriteToXML(Node.AddChild(FillStyleTypeName(fill->FillStyleType, false)));
    } else {
        WriteColor(Node, "StartColor", StartColor);
        WriteColor(Node, "EndColor", EndColor);
    }
}

// ---------------------------------------------------------------------------------------------
// Style lists in XML

void ReadMorphFillStylesXML(const IXMLNode& Node, TObjectList<TSWFMorphFillStyle>& List) {
    // Unlike CreateMorphFillStyle, this never throws on the type: anything that is neither a
    // gradient nor a bitmap becomes a colour fill carrying whatever type the element name gave.
    for (const IXMLNode& child : XMLChildElements(Node)) {
        const uint8_t type = FillStyleTypeByName(child.NodeName());
        std::unique_ptr<TSWFMorphFillStyle> style;
        if (type == fillFocalGradient)
            style = std::make_unique<TSWFMorphFocalGradientFill>();
        else if (IsGradientType(type))
            style = std::make_unique<TSWFMorphGradientFill>();
        else if (IsBitmapType(type))
            style = std::make_unique<TSWFMorphImageFill>();
        else
            style = std::make_unique<TSWFMorphColorFill>();
        style->FillStyleType = type;
        style->ReadFromXML(child);
        List.Add(std::move(style));
    }
}

// Only an element named Style gives the first form; any other element name reads as the second
// form. The writer names them Style and Style2.
void ReadMorphLineStylesXML(const IXMLNode& Node, TObjectList<TSWFMorphLineStyle>& List) {
    for (const IXMLNode& child : XMLChildElements(Node)) {
        std::unique_ptr<TSWFMorphLineStyle> style;
        if (child.NodeName() == "Style")
            style = std::make_unique<TSWFMorphLineStyle>();
        else
            style = std::make_unique<TSWFMorphLineStyle2>();
        style->ReadFromXML(child);
        List.Add(std::move(style));
    }
}

void WriteMorphFillStylesXML(IXMLNode Node, const TObjectList<TSWFMorphFillStyle>& List) {
    // The element name comes from FillStyleTypeName, which ReadMorphFillStylesXML turns back into
    // the type with FillStyleTypeByName.
    for (TSWFMorphFillStyle* style : List) style->WriteToXML(Node.AddChild(FillStyleTypeName(style->FillStyleType, false)));
}

void WriteMorphLineStylesXML(IXMLNode Node, const TObjectList<TSWFMorphLineStyle>& List) {
    for (TSWFMorphLineStyle* style : List) {
        const bool isStyle2 = dynamic_cast<TSWFMorphLineStyle2*>(style) != nullptr;
        style->WriteToXML(Node.AddChild(isStyle2 ? "Style2" : "Style"));
    }
}

// ---------------------------------------------------------------------------------------------
// DefineMorphShape and DefineMorphShape2

void TSWFDefineMorphShape::Assign(const TBasedSWFObject& Source) {
    // Each line style is cloned in its own form, first or second. The styles are appended to this
    // tag's lists, which are not cleared first.
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineMorphShape>(Source);
    CharacterID = source.CharacterID;
    StartBounds.Assign(source.StartBounds);
    EndBounds.Assign(source.EndBounds);
    CopyShapeRecordList(source.StartEdges, StartEdges);
    CopyShapeRecordList(source.EndEdges, EndEdges);
    for (TSWFMorphLineStyle* style : source.MorphLineStyles) {
        std::unique_ptr<TSWFMorphLineStyle> copy;
        if (dynamic_cast<TSWFMorphLineStyle2*>(style))
            copy = std::make_unique<TSWFMorphLineStyle2>();
        else
            copy = std::make_unique<TSWFMorphLineStyle>();
        copy->Assign(*style);
        MorphLineStyles.Add(std::move(copy));
    }
    for (TSWFMorphFillStyle* style : source.MorphFillStyles) MorphFillStyles.Add(CopyMorphFillStyle(*style));
}

// CharacterID, StartBounds, EndBounds, [edge bounds and stroke flags], Offset UI32, fill styles,
// line styles, NumFillBits and NumLineBits, start edges, the end edges' widths, end edges.
void TSWFDefineMorphShape::ReadFromStream(TBitsEngine& BE) {
    // The reader's name only labels error messages, after the tag id.
    TSWFBodyReader reader(BE, BodySize, TagID == 84 ? "DefineMorphShape2" : "DefineMorphShape");
    CharacterID = reader.Word();
    StartBounds.SetRect(reader.Rect());
    EndBounds.SetRect(reader.Rect());
    // DefineMorphShape2 reads its edge bounds and stroke flags here, between the shape bounds and
    // the offset field.
    ReadEdgeBounds(reader);
    reader.DWord();   // the offset of the end edges; the records themselves say where they end

    const int fillCount = ReadStyleCount(reader);
    reader.CheckCount(fillCount, 4, "morph fill styles");
    for (int i = 0; i < fillCount; ++i) {
        const uint8_t type = reader.Byte();
        // The type is checked here so that the error is raised through the body reader, rather
        // than as the factory's own EReadError.
        if (!IsFillStyleType(type))
            reader.Fail(Format("unknown morph fill style type 0x%.2X", int(type)));
        std::unique_ptr<TSWFMorphFillStyle> style = CreateMorphFillStyle(type);
        style->ReadFromStream(reader);
        MorphFillStyles.Add(std::move(style));
    }

    const int lineCount = ReadStyleCount(reader);
    reader.CheckCount(lineCount, TagID == 84 ? 10 : 12, "morph line styles");
    for (int i = 0; i < lineCount; ++i) {
        std::unique_ptr<TSWFMorphLineStyle> style;
        // The tag id alone picks the line style form; tag 84 holds only the second form.
        if (TagID == 84)
            style = std::make_unique<TSWFMorphLineStyle2>();
        else
            style = std::make_unique<TSWFMorphLineStyle>();
        style->ReadFromStream(reader);
        MorphLineStyles.Add(std::move(style));
    }

    // The high nibble is NumFillBits and the low one NumLineBits. For example, 0x21 gives 2 fill
    // bits and 1 line bit.
    uint8_t widths = reader.Byte();
    ReadShapeRecords(reader.Engine(), StartEdges, widths >> 4, widths & 15, nullptr);
    // The end edges carry their own width byte, read just before them.
    widths = reader.Byte();
    ReadShapeRecords(reader.Engine(), EndEdges, widths >> 4, widths & 15, nullptr);
}

// Each style change is adjusted to this tag before it is written: RGBA colours, the second
// line-style form only for tag 84, and the given index widths.
void TSWFDefineMorphShape::WriteEdges(TBitsEngine& BE, TObjectList<TSWFShapeRecord>& Edges, uint8_t FillBits,
                                      uint8_t LineBits) {
    const int count = Edges.Count();
    for (int i = 0; i < count; ++i) {
        TSWFShapeRecord* record = Edges[i];
        if (record->RecordKind == srStyleChange) {
            auto* change = static_cast<TSWFStyleChangeRecord*>(record);
            change->HasAlpha = true;
            change->LineStyles2 = TagID == 84;
            change->FillBits = FillBits;
            change->LineBits = LineBits;
            // An index cannot be written in a width of 0 bits: no styles, or the end edges of
            // DefineMorphShape, which take their styles from the start edges.
            if (FillBits == 0) change->StateFillStyle0 = change->StateFillStyle1 = false;
            if (LineBits == 0) change->StateLineStyle = false;
            // A style change left with no state at all would read as the end record.
            if (!change->StateMoveTo && !change->StateFillStyle0 && !change->StateFillStyle1 &&
                !change->StateLineStyle && !change->StateNewStyles)
                continue;
            change->WriteToStream(BE);
        } else if (record->RecordKind != srEndShape || i == count - 1) {
            // An end record inside the list would end it early for a reader.
            record->WriteToStream(BE);
        }
    }
    // Six zero bits form an end record, written when the list is empty or does not end with one.
    // The flush then pads to the byte, because the next field or the end edges start byte-aligned.
    if (count == 0 || Edges[count - 1]->RecordKind != srEndShape) BE.WriteBits(0, 6);
    BE.FlushBits(true);
}

void TSWFDefineMorphShape::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteRect(StartBounds.GetSWFOrderedRect());
    BE.WriteRect(EndBounds.GetSWFOrderedRect());
    WriteEdgeBounds(BE);

    // The offset is written as a zero placeholder and patched once the start edges are written,
    // because their length is not known until then.
    TStream& stream = *BE.Stream;
    const int64_t offsetPosition = stream.Position();
    BE.WriteDWord(0);

    // The fill styles write their own type bytes, so the list is just a count followed by each
    // style's body.
    WriteStyleCount(BE, MorphFillStyles.Count(), "morph fill styles");
    for (TSWFMorphFillStyle* style : MorphFillStyles) style->WriteToStream(BE);
    WriteStyleCount(BE, MorphLineStyles.Count(), "morph line styles");
    for (TSWFMorphLineStyle* style : MorphLineStyles) {
        // Tag 84 holds only the second form, tag 46 only the first.
        if (TagID == 84 && !dynamic_cast<TSWFMorphLineStyle2*>(style)) {
            TSWFMorphLineStyle2 style2;
            style2.TSWFMorphLineStyle::Assign(*style);
            style2.WriteToStream(BE);
        } else if (TagID != 84 && dynamic_cast<TSWFMorphLineStyle2*>(style)) {
            // The qualified call writes only the first-form fields; caps, join, flags and any fill
            // of the second form are dropped.
            style->TSWFMorphLineStyle::WriteToStream(BE);
        } else {
            style->WriteToStream(BE);
        }
    }

    // Both widths come from the style counts, and the same widths are used for the start edges and
    // for tag 84's end edges.
    const uint8_t fillBits = GetBitsCount(uint32_t(MorphFillStyles.Count()));
    const uint8_t lineBits = GetBitsCount(uint32_t(MorphLineStyles.Count()));
    BE.WriteBits(fillBits, 4);
    BE.WriteBits(lineBits, 4);
    WriteEdges(BE, StartEdges, fillBits, lineBits);

    // Offset: the bytes from the end of the offset field to the end edges' first byte.
    const int64_t endEdgesPosition = stream.Position();
    stream.SetPosition(offsetPosition);
    BE.WriteDWord(uint32_t(endEdgesPosition - offsetPosition - 4));
    stream.SetPosition(endEdgesPosition);

    if (TagID == 84) {
        BE.WriteBits(fillBits, 4);
        BE.WriteBits(lineBits, 4);
        WriteEdges(BE, EndEdges, fillBits, lineBits);
    } else {
        // For tag 46 the end edges get a zero width byte and widths of 0, so WriteEdges drops
        // their style indexes.
        BE.WriteByte(0);
        WriteEdges(BE, EndEdges, 0, 0);
    }
}

// XML styles and edges are appended to the current lists. A missing StartShape or EndShape leaves
// its bounds and edges as they were.
void TSWFDefineMorphShape::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    CharacterID = uint16_t(Node.Attributes("ID").AsInteger());
    const IXMLNodeList children = Node.ChildNodes();
    if (const IXMLNode fills = children.FindNode("FillStyles")) ReadMorphFillStylesXML(fills, MorphFillStyles);
    if (const IXMLNode lines = children.FindNode("LineStyles")) ReadMorphLineStylesXML(lines, MorphLineStyles);
    if (const IXMLNode start = children.FindNode("StartShape")) {
        StartBounds.SetRect(ReadXMLRect(start));
        // The edge bounds are read after the shape bounds because DefineMorphShape2 uses the shape
        // bounds as its default.
        ReadEdgeBoundsXML(start, true);
        if (start.HasChildNodes()) ReadShapeRecordsXML(start, StartEdges, true);
    }
    if (const IXMLNode end = children.FindNode("EndShape")) {
        EndBounds.SetRect(ReadXMLRect(end));
        ReadEdgeBoundsXML(end, false);
        if (end.HasChildNodes()) ReadShapeRecordsXML(end, EndEdges, true);
    }
}

void TSWFDefineMorphShape::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", CharacterID);
    if (MorphFillStyles.Count() > 0) WriteMorphFillStylesXML(Node.AddChild("FillStyles"), MorphFillStyles);
    if (MorphLineStyles.Count() > 0) WriteMorphLineStylesXML(Node.AddChild("LineStyles"), MorphLineStyles);
    // StartShape and EndShape are always written, even with no edges, so a reread always finds the
    // bounds.
    IXMLNode start = Node.AddChild("StartShape");
    WriteXMLRect(start, StartBounds.GetRect());
    WriteEdgeBoundsXML(start, true);
    if (StartEdges.Count() > 0) WriteShapeRecordsXML(start, StartEdges, true);
    IXMLNode end = Node.AddChild("EndShape");
    WriteXMLRect(end, EndBounds.GetRect());
    WriteEdgeBoundsXML(end, false);
    if (EndEdges.Count() > 0) WriteShapeRecordsXML(end, EndEdges, true);
}

void TSWFDefineMorphShape2::Assign(const TBasedSWFObject& Source) {
    TSWFDefineMorphShape::Assign(Source);
    if (const auto* source = dynamic_cast<const TSWFDefineMorphShape2*>(&Source)) {
        StartEdgeBounds.Assign(source->StartEdgeBounds);
        EndEdgeBounds.Assign(source->EndEdgeBounds);
        UsesNonScalingStrokes = source->UsesNonScalingStrokes;
        UsesScalingStrokes = source->UsesScalingStrokes;
        return;
    }
    // From a plain DefineMorphShape, the edge bounds default to the shape bounds. Each first-form
    // line style is then replaced in place by a second-form copy, keeping the list order.
    StartEdgeBounds.Assign(StartBounds);
    EndEdgeBounds.Assign(EndBounds);
    for (int i = 0; i < MorphLineStyles.Count(); ++i) {
        TSWFMorphLineStyle* style = MorphLineStyles[i];
        if (dynamic_cast<TSWFMorphLineStyle2*>(style)) continue;
        auto style2 = std::make_unique<TSWFMorphLineStyle2>();
        style2->TSWFMorphLineStyle::Assign(*style);
        // Delete followed by Insert at the same index swaps the style without moving the styles
        // after it, so the line style indexes in the edges stay valid.
        MorphLineStyles.Delete(i);
        MorphLineStyles.Insert(i, std::move(style2));
    }
}

// StartEdgeBounds, EndEdgeBounds, a byte of six zero bits, UsesNonScalingStrokes, UsesScalingStrokes.
void TSWFDefineMorphShape2::ReadEdgeBounds(TSWFBodyReader& Reader) {
    StartEdgeBounds.SetRect(Reader.Rect());
    EndEdgeBounds.SetRect(Reader.Rect());
    const uint8_t flags = Reader.Byte();
    // Only the two low bits are used; the six high bits are ignored.
    UsesNonScalingStrokes = (flags & 0x02) != 0;
    UsesScalingStrokes = (flags & 0x01) != 0;
}

void TSWFDefineMorphShape2::WriteEdgeBounds(TBitsEngine& BE) {
    BE.WriteRect(StartEdgeBounds.GetSWFOrderedRect());
    BE.WriteRect(EndEdgeBounds.GetSWFOrderedRect());
    // The flags are recomputed on every write rather than taken from the fields. A second-form
    // style with NoHScaleFlag or NoVScaleFlag counts as non-scaling, and every other style counts
    // as scaling. Both flags can be set, and neither is set when there are no line styles.
    // Example: one style with NoHScaleFlag and one first-form style give the byte 3.
    UsesNonScalingStrokes = false;
    UsesScalingStrokes = false;
    for (const TSWFMorphLineStyle* style : MorphLineStyles) {
        const auto* style2 = dynamic_cast<const TSWFMorphLineStyle2*>(style);
        if (style2 && (style2->NoHScaleFlag || style2->NoVScaleFlag))
            UsesNonScalingStrokes = true;
        else
            UsesScalingStrokes = true;
    }
    BE.WriteByte(uint8_t(UsesNonScalingStrokes * 2 + UsesScalingStrokes));
}

// The edge bounds get attributes of their own ("EdgeXMin" ...), so that they do not overwrite the
// shape bounds; without them they are the shape bounds.
void TSWFDefineMorphShape2::ReadEdgeBoundsXML(const IXMLNode& Node, bool IsStart) {
    // Each default goes out through ToXMLUnits and back through FromXMLUnits, so a missing
    // attribute yields the shape bound itself.
    TSWFRect& bounds = IsStart ? StartEdgeBounds : EndEdgeBounds;
    const TRect shape = (IsStart ? StartBounds : EndBounds).GetRect();
    TRect r;
    r.Left = FromXMLUnits(ReadXMLAttr(Node, "EdgeXMin", ToXMLUnits(shape.Left)));
    r.Top = FromXMLUnits(ReadXMLAttr(Node, "EdgeYMin", ToXMLUnits(shape.Top)));
    r.Right = FromXMLUnits(ReadXMLAttr(Node, "EdgeXMax", ToXMLUnits(shape.Right)));
    r.Bottom = FromXMLUnits(ReadXMLAttr(Node, "EdgeYMax", ToXMLUnits(shape.Bottom)));
    bounds.SetRect(r);
}

void TSWFDefineMorphShape2::WriteEdgeBoundsXML(IXMLNode Node, bool IsStart) {
    // All four edge attributes are always written, so on a reread they replace the shape-bound
    // defaults.
    WriteEdgeRectXML(Node, (IsStart ? StartEdgeBounds : EndEdgeBounds).GetRect());
}
