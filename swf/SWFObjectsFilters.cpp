/*
 * Converts the eight filter kinds between binary records, XML attributes and object fields, and
 * holds them in a list that creates each filter from a table indexed by filter id. On reading, the
 * list takes the id byte and the filter reads the rest, first checking that the tag body still
 * holds the fixed part of its record; on writing, the filters emit their own id. Drop shadow,
 * bevel and the gradient kinds share one record tail and one set of XML attributes through
 * TShadowFields, a bundle of references into the filter. XML keeps angles in degrees and strengths
 * as percentages.
 */
#include "swf/SWFObjectsFilters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFStrings.h"
#include "swf/SWFXMLTools.h"

namespace {

int64_t BytesLeft(TBitsEngine& BE) { return BE.Stream->Size() - BE.Stream->Position(); }

// Filter bodies are read from the tag body's own stream: a field past its end is the tag's error.
void NeedBytes(TBitsEngine& BE, int64_t Count, uint8_t FilterID) {
    // A drop shadow with 20 bytes left against the 23 it needs stops here before reading any
    // field, so the object keeps its previous values.
    if (Count > BytesLeft(BE))
        throw EReadError(Format("Filter %s: its record needs %d more bytes, but only %d remain",
                                StringArrayItem(FilterID, SWFFilterNames), Count, BytesLeft(BE)));
}

float RequiredFloat(const IXMLNode& Node, const std::string& Name) {
    return static_cast<float>(RequiredXMLAttr(Node, Name).AsDouble());
}

// Fields hold radians and XML holds degrees: 90 becomes about 1.5708, and the reverse conversion
// gives 90 back.
float DegreesToRadians(double Degrees) { return static_cast<float>(Degrees * std::numbers::pi / 180.0); }
double RadiansToDegrees(float Radians) { return double(Radians) * 180.0 / std::numbers::pi; }

// Pass counts in XML: the quality names for 1 to 3; other counts, which the names cannot say, as
// their number, which the reader takes back.
const char* const QualityNames[] = {"Low", "Medium", "High"};

void WritePasses(IXMLNode Node, uint8_t Passes) {
    // Passes 2 writes "Medium", while 0 writes "0" and 5 writes "5".
    if (Passes >= 1 && Passes <= 3)
        Node.SetAttribute("Passes", QualityNames[Passes - 1]);
    else
        Node.SetAttribute("Passes", int(Passes));
}

uint8_t ReadPasses(const IXMLNode& Node) {
    // A missing attribute counts as "Low", that is 1 pass. Numbers 0 to 31, the range of a 5-bit
    // field, are taken as they are; any other text, such as "40", gives 0.
    const std::string text = VarToStr(ReadXMLAttr(Node, "Passes", "Low"));
    const int32_t index = TextIndexInPCharArray(text, QualityNames);
    if (index >= 0) return static_cast<uint8_t>(index + 1);
    int32_t number = 0;
    if (TryStrToInt(text, number) && number >= 0 && number <= 31) return static_cast<uint8_t>(number);
    return 0;
}

void WriteColor(IXMLNode Node, const std::string& Name, const TSWFRGBA& Color) {
    WriteXMLColorRGBA(Node, Color.GetRGBA(), 2, Name);
}

// The last byte of the drop shadow, glow, bevel and gradient records.
uint8_t FlagByte(bool Inner, bool Knockout, bool CompositeSource) {
    // Callers OR the passes, and for the bevel kinds OnTop, into the low bits; inner plus
    // composite alone gives 0xA0.
    return static_cast<uint8_t>((Inner ? 0x80 : 0) | (Knockout ? 0x40 : 0) | (CompositeSource ? 0x20 : 0));
}

// The shadow fields that drop shadow, bevel and the gradient kinds share, in records and in XML.
struct TShadowFields {
    // References, not copies: writing through a TShadowFields changes the filter it was made from,
    // so it must not outlive that filter.
    float& Angle;
    float& Distance;
    float& Strength;
    bool& InnerShadow;
    bool& CompositeSource;
    bool& Knockout;
};

void WriteShadowXML(IXMLNode Node, const TShadowFields& F) {
    Node.SetAttribute("Angle", RadiansToDegrees(F.Angle));
    Node.SetAttribute("Distance", F.Distance);
    // Strength is kept as a fraction and written as a percentage, so 1.0 gives 100.
    Node.SetAttribute("Strength", double(F.Strength) * 100.0);
    Node.SetAttribute("InnerShadow", F.InnerShadow);
    Node.SetAttribute("CompositeSource", F.CompositeSource);
    Node.SetAttribute("Knockout", F.Knockout);
}

void ReadShadowXML(const IXMLNode& Node, const TShadowFields& F) {
    F.Angle = DegreesToRadians(RequiredXMLAttr(Node, "Angle").AsDouble());
    F.Distance = RequiredFloat(Node, "Distance");
    F.Strength = static_cast<float>(RequiredXMLAttr(Node, "Strength").AsDouble() / 100.0);
    F.InnerShadow = RequiredXMLAttr(Node, "InnerShadow").AsBool();
    // Only CompositeSource may be absent, and it then reads as true; the other five attributes are
    // required.
    F.CompositeSource = ReadXMLAttr(Node, "CompositeSource", true).AsBool();
    F.Knockout = RequiredXMLAttr(Node, "Knockout").AsBool();
}

template <typename T>
TShadowFields ShadowOf(T& Filter) {
    // Binds the six shared fields of any filter type that has members of these names.
    return {Filter.Angle, Filter.Distance, Filter.Strength,
            Filter.InnerShadow, Filter.CompositeSource, Filter.Knockout};
}

template <typename T>
void CopyShadow(T& Filter, const T& Source) {
    // Copies only the six shared fields; the colours come from each caller and the blur fields
    // from the base Assign.
    Filter.Angle = Source.Angle;
    Filter.CompositeSource = Source.CompositeSource;
    Filter.Distance = Source.Distance;
    Filter.InnerShadow = Source.InnerShadow;
    Filter.Knockout = Source.Knockout;
    Filter.Strength = Source.Strength;
}

// The end of the drop shadow, bevel and gradient records: BlurX, BlurY, Angle, Distance FIXED,
// Strength FIXED8, then the flag byte. The bevel kinds (OnTop given) keep OnTop at 0x10 and the
// passes in the low 4 bits; the drop shadow has no OnTop and keeps the passes in the low 5.
void ReadShadowRecord(TBitsEngine& BE, TSWFBlurFilter& Blur, const TShadowFields& F, bool* OnTop) {
    Blur.BlurX = BE.ReadFixed();
    Blur.BlurY = BE.ReadFixed();
    F.Angle = BE.ReadFixed();
    F.Distance = BE.ReadFixed();
    F.Strength = Fixed8ToFloat(BE.ReadWord());
    const uint8_t flags = BE.ReadByte();
    F.InnerShadow = (flags & 0x80) != 0;
    F.Knockout = (flags & 0x40) != 0;
    F.CompositeSource = (flags & 0x20) != 0;
    // OnTop chooses the layout. Flags 0x9B read for a bevel give inner shadow, OnTop and 11
    // passes; read for a drop shadow, 0x10 is not a flag and the passes are 27.
    if (OnTop) *OnTop = (flags & 0x10) != 0;
    Blur.Passes = flags & (OnTop ? 0x0F : 0x1F);
}

void WriteShadowRecord(TBitsEngine& BE, const TSWFBlurFilter& Blur, const TShadowFields& F, const bool* OnTop) {
    BE.WriteFixed(Blur.BlurX);
    BE.WriteFixed(Blur.BlurY);
    BE.WriteFixed(F.Angle);
    BE.WriteFixed(F.Distance);
    BE.WriteWord(FloatToFixed8(F.Strength));
    // The same masks apply on writing: Passes 20 writes 4 for a bevel and 20 for a drop shadow.
    const uint8_t placement = OnTop ? uint8_t((*OnTop ? 0x10 : 0) | (Blur.Passes & 0x0F)) : uint8_t(Blur.Passes & 0x1F);
    BE.WriteByte(static_cast<uint8_t>(FlagByte(F.InnerShadow, F.Knockout, F.CompositeSource) | placement));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Blur: BlurX FIXED, BlurY FIXED, Passes << 3

void TSWFBlurFilter::Assign(const TSWFFilter& Source) {
    const auto& source = AssignSource<TSWFBlurFilter>(Source);
    // Besides the class, the ids must agree; a mismatch raises EInvalidCast before any field is
    // copied.
    if (source.FilterID != FilterID) throw EInvalidCast(SInvalidCast);
    BlurX = source.BlurX;
    BlurY = source.BlurY;
    Passes = source.Passes;
}

void TSWFBlurFilter::ReadFromStream(TBitsEngine& BE) {
    // Nine bytes: two 4-byte FIXED values and the passes byte.
    NeedBytes(BE, 9, FilterID);
    BlurX = BE.ReadFixed();
    BlurY = BE.ReadFixed();
    // Passes sit in the top five bits: byte 0x18 reads as 3, and 3 writes back as 0x18.
    Passes = BE.ReadByte() >> 3;
}

void TSWFBlurFilter::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FilterID);
    BE.WriteFixed(BlurX);
    BE.WriteFixed(BlurY);
    BE.WriteByte(static_cast<uint8_t>((Passes & 0x1F) << 3));
}

void TSWFBlurFilter::ReadFromXML(const IXMLNode& Node) {
    BlurX = RequiredFloat(Node, "BlurX");
    BlurY = RequiredFloat(Node, "BlurY");
    Passes = ReadPasses(Node);
}

void TSWFBlurFilter::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("BlurX", BlurX);
    Node.SetAttribute("BlurY", BlurY);
    WritePasses(Node, Passes);
}

// ---------------------------------------------------------------------------------------------
// Glow: GlowColor RGBA, BlurX, BlurY FIXED, Strength FIXED8, flags with Passes in the low 5 bits

TSWFGlowFilter::TSWFGlowFilter() : TSWFBlurFilter(filterGlow) { Passes = 0; }

void TSWFGlowFilter::Assign(const TSWFFilter& Source) {
    TSWFBlurFilter::Assign(Source);
    const auto& source = AssignSource<TSWFGlowFilter>(Source);
    Strength = source.Strength;
    GlowColor.Assign(source.GlowColor);
    InnerGlow = source.InnerGlow;
    Knockout = source.Knockout;
    CompositeSource = source.CompositeSource;
}

void TSWFGlowFilter::ReadFromStream(TBitsEngine& BE) {
    // Fifteen bytes: colour 4, two FIXED 8, Strength 2, flags 1. The glow has no angle or
    // distance, so it keeps its own layout instead of the shared tail.
    NeedBytes(BE, 15, FilterID);
    GlowColor.SetRGBA(BE.ReadRGBA());
    BlurX = BE.ReadFixed();
    BlurY = BE.ReadFixed();
    Strength = Fixed8ToFloat(BE.ReadWord());
    const uint8_t flags = BE.ReadByte();
    InnerGlow = (flags & 0x80) != 0;
    Knockout = (flags & 0x40) != 0;
    CompositeSource = (flags & 0x20) != 0;
    Passes = flags & 0x1F;
}

void TSWFGlowFilter::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FilterID);
    BE.WriteRGBA(GlowColor.GetRGBA());
    BE.WriteFixed(BlurX);
    BE.WriteFixed(BlurY);
    BE.WriteWord(FloatToFixed8(Strength));
    BE.WriteByte(static_cast<uint8_t>(FlagByte(InnerGlow, Knockout, CompositeSource) | (Passes & 0x1F)));
}

void TSWFGlowFilter::ReadFromXML(const IXMLNode& Node) {
    TSWFBlurFilter::ReadFromXML(Node);
    Strength = static_cast<float>(RequiredXMLAttr(Node, "Strength").AsDouble() / 100.0);
    InnerGlow = RequiredXMLAttr(Node, "InnerGlow").AsBool();
    Knockout = RequiredXMLAttr(Node, "Knockout").AsBool();
    // As for the shadow kinds, only CompositeSource has a default, true.
    CompositeSource = ReadXMLAttr(Node, "CompositeSource", true).AsBool();
    GlowColor.SetRGBA(ReadXMLColorRGBA(Node, "Color"));
}

void TSWFGlowFilter::WriteToXML(IXMLNode Node) {
    TSWFBlurFilter::WriteToXML(Node);
    Node.SetAttribute("Strength", double(Strength) * 100.0);
    Node.SetAttribute("InnerGlow", InnerGlow);
    Node.SetAttribute("Knockout", Knockout);
    Node.SetAttribute("CompositeSource", CompositeSource);
    WriteColor(Node, "Color", GlowColor);
}

// ---------------------------------------------------------------------------------------------
// DropShadow: DropShadowColor RGBA, BlurX, BlurY, Angle, Distance FIXED, Strength FIXED8, flags
// with Passes in the low 5 bits

TSWFDropShadowFilter::TSWFDropShadowFilter() : TSWFBlurFilter(filterDropShadow) {
    // A new drop shadow is opaque black with 0 passes.
    Passes = 0;
    DropShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
}

void TSWFDropShadowFilter::Assign(const TSWFFilter& Source) {
    TSWFBlurFilter::Assign(Source);
    const auto& source = AssignSource<TSWFDropShadowFilter>(Source);
    CopyShadow(*this, source);
    DropShadowColor.Assign(source.DropShadowColor);
}

void TSWFDropShadowFilter::ReadFromStream(TBitsEngine& BE) {
    // 23 bytes: colour 4, four FIXED 16, Strength 2, flags 1.
    NeedBytes(BE, 23, FilterID);
    DropShadowColor.SetRGBA(BE.ReadRGBA());
    ReadShadowRecord(BE, *this, ShadowOf(*this), nullptr);
}

void TSWFDropShadowFilter::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FilterID);
    BE.WriteRGBA(DropShadowColor.GetRGBA());
    WriteShadowRecord(BE, *this, ShadowOf(*this), nullptr);
}

void TSWFDropShadowFilter::ReadFromXML(const IXMLNode& Node) {
    TSWFBlurFilter::ReadFromXML(Node);
    ReadShadowXML(Node, ShadowOf(*this));
    DropShadowColor.SetRGBA(ReadXMLColorRGBA(Node, "Color"));
}

void TSWFDropShadowFilter::WriteToXML(IXMLNode Node) {
    TSWFBlurFilter::WriteToXML(Node);
    WriteShadowXML(Node, ShadowOf(*this));
    WriteColor(Node, "Color", DropShadowColor);
}

// ---------------------------------------------------------------------------------------------
// Bevel: ShadowColor, HighlightColor RGBA, BlurX, BlurY, Angle, Distance FIXED, Strength FIXED8,
// flags with OnTop 0x10 and Passes in the low 4 bits

TSWFBevelFilter::TSWFBevelFilter() : TSWFBlurFilter(filterBevel) { Passes = 0; }

void TSWFBevelFilter::Assign(const TSWFFilter& Source) {
    TSWFBlurFilter::Assign(Source);
    const auto& source = AssignSource<TSWFBevelFilter>(Source);
    CopyShadow(*this, source);
    ShadowColor.Assign(source.ShadowColor);
    HighlightColor.Assign(source.HighlightColor);
    OnTop = source.OnTop;
}

void TSWFBevelFilter::ReadFromStream(TBitsEngine& BE) {
    // 27 bytes: two colours 8, four FIXED 16, Strength 2, flags 1.
    NeedBytes(BE, 27, FilterID);
    ShadowColor.SetRGBA(BE.ReadRGBA());
    HighlightColor.SetRGBA(BE.ReadRGBA());
    ReadShadowRecord(BE, *this, ShadowOf(*this), &OnTop);
}

void TSWFBevelFilter::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FilterID);
    BE.WriteRGBA(ShadowColor.GetRGBA());
    BE.WriteRGBA(HighlightColor.GetRGBA());
    WriteShadowRecord(BE, *this, ShadowOf(*this), &OnTop);
}

void TSWFBevelFilter::ReadFromXML(const IXMLNode& Node) {
    TSWFBlurFilter::ReadFromXML(Node);
    ReadShadowXML(Node, ShadowOf(*this));
    OnTop = RequiredXMLAttr(Node, "OnTop").AsBool();
    ShadowColor.SetRGBA(ReadXMLColorRGBA(Node, "ShadowColor"));
    HighlightColor.SetRGBA(ReadXMLColorRGBA(Node, "HighlightColor"));
}

void TSWFBevelFilter::WriteToXML(IXMLNode Node) {
    TSWFBlurFilter::WriteToXML(Node);
    WriteShadowXML(Node, ShadowOf(*this));
    Node.SetAttribute("OnTop", OnTop);
    WriteColor(Node, "ShadowColor", ShadowColor);
    WriteColor(Node, "HighlightColor", HighlightColor);
}

// ---------------------------------------------------------------------------------------------
// GradientGlow and GradientBevel: NumColors byte, the colours RGBA, the ratios, BlurX, BlurY,
// Angle, Distance FIXED, Strength FIXED8, flags as for the bevel

TSWFGradientGlowFilter::TSWFGradientGlowFilter(uint8_t FilterID) : TSWFBlurFilter(FilterID) {
    // Slots 1 and 2 start with colours and slot 2 with ratio 255; NumColors is not set here.
    Passes = 0;
    Colors_[0] = std::make_unique<TSWFRGBA>(true);
    Colors_[1] = std::make_unique<TSWFRGBA>(true);
    Ratios_[1] = 255;
}

namespace {

void CheckGradientIndex(int Index) {
    // Gradient indexes are 1-based and run from 1 to MaxColors.
    if (Index < 1 || Index > TSWFGradientGlowFilter::MaxColors) RaiseListIndexError(Index);
}

}  // namespace

TSWFRGBA& TSWFGradientGlowFilter::GetGradientColor(int Index) {
    CheckGradientIndex(Index);
    std::unique_ptr<TSWFRGBA>& slot = Colors_[size_t(Index - 1)];
    // Slots are filled on first access, so even reading a colour creates one, while slots never
    // touched stay empty.
    if (!slot) slot = std::make_unique<TSWFRGBA>(false);
    return *slot;
}

uint8_t TSWFGradientGlowFilter::GetGradientRatio(int Index) const {
    CheckGradientIndex(Index);
    return Ratios_[size_t(Index - 1)];
}

void TSWFGradientGlowFilter::SetGradientRatio(int Index, uint8_t Ratio) {
    CheckGradientIndex(Index);
    Ratios_[size_t(Index - 1)] = Ratio;
}

void TSWFGradientGlowFilter::Assign(const TSWFFilter& Source) {
    TSWFBlurFilter::Assign(Source);
    const auto& source = AssignSource<TSWFGradientGlowFilter>(Source);
    CopyShadow(*this, source);
    OnTop = source.OnTop;
    // Entries past MaxColors are dropped, and a source slot that was never filled copies as a
    // fresh TSWFRGBA(false), the same colour this filter would create on its own.
    NumColors = std::min<uint8_t>(source.NumColors, MaxColors);
    for (int i = 1; i <= NumColors; ++i) {
        SetGradientRatio(i, source.GetGradientRatio(i));
        const std::unique_ptr<TSWFRGBA>& color = source.Colors_[size_t(i - 1)];
        GetGradientColor(i).Assign(color ? *color : TSWFRGBA(false));
    }
}

void TSWFGradientGlowFilter::ReadFromStream(TBitsEngine& BE) {
    NeedBytes(BE, 1, FilterID);
    const uint8_t count = BE.ReadByte();
    // The count is checked before the size, so the error names the count itself.
    if (count > MaxColors)
        throw EReadError(Format("Filter %s: %d gradient entries, but at most %d are possible",
                                StringArrayItem(FilterID, SWFFilterNames), int(count), MaxColors));
    // Each entry takes 4 colour bytes and 1 ratio byte, followed by the 19-byte tail, so three
    // entries need 34 bytes. All colours come first, then all ratios.
    NeedBytes(BE, int64_t(count) * 5 + 19, FilterID);
    // NumColors changes only after both checks pass, so a rejected record leaves the count as it
    // was.
    NumColors = count;
    for (int i = 1; i <= count; ++i) GetGradientColor(i).SetRGBA(BE.ReadRGBA());
    for (int i = 1; i <= count; ++i) SetGradientRatio(i, BE.ReadByte());
    ReadShadowRecord(BE, *this, ShadowOf(*this), &OnTop);
}

void TSWFGradientGlowFilter::WriteToStream(TBitsEngine& BE) {
    // Writers clamp to MaxColors too, so the count byte matches the entries that follow it.
    const int count = std::min<int>(NumColors, MaxColors);
    BE.WriteByte(FilterID);
    BE.WriteByte(static_cast<uint8_t>(count));
    for (int i = 1; i <= count; ++i) BE.WriteRGBA(GetGradientColor(i).GetRGBA());
    for (int i = 1; i <= count; ++i) BE.WriteByte(GetGradientRatio(i));
    WriteShadowRecord(BE, *this, ShadowOf(*this), &OnTop);
}

void TSWFGradientGlowFilter::ReadFromXML(const IXMLNode& Node) {
    TSWFBlurFilter::ReadFromXML(Node);
    ReadShadowXML(Node, ShadowOf(*this));
    OnTop = RequiredXMLAttr(Node, "OnTop").AsBool();
    const IXMLNodeList children = Node.ChildNodes();
    int count = 0;
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        // Only element children count; each needs a Ratio attribute and holds its colour as text.
        if (child.NodeType() != TNodeType::ntElement) continue;
        // An element beyond MaxColors raises an error instead of being dropped.
        if (count == MaxColors)
            throw EConvertError(Format("Filter %s: more than %d gradient entries",
                                       StringArrayItem(FilterID, SWFFilterNames), MaxColors));
        ++count;
        SetGradientRatio(count, static_cast<uint8_t>(RequiredXMLAttr(child, "Ratio").AsInteger()));
        GetGradientColor(count).SetRGBA(XMLStringToRGBA(child.Text()));
    }
    // No child elements give zero entries, while the slots keep whatever they held.
    NumColors = static_cast<uint8_t>(count);
}

void TSWFGradientGlowFilter::WriteToXML(IXMLNode Node) {
    TSWFBlurFilter::WriteToXML(Node);
    WriteShadowXML(Node, ShadowOf(*this));
    Node.SetAttribute("OnTop", OnTop);
    const int count = std::min<int>(NumColors, MaxColors);
    for (int i = 1; i <= count; ++i) {
        IXMLNode entry = Node.AddChild("Color");
        entry.SetAttribute("Ratio", int(GetGradientRatio(i)));
        entry.SetText(RGBAToXMLString(GetGradientColor(i).GetRGBA(), 2));
    }
}

// ---------------------------------------------------------------------------------------------
// Convolution: MatrixX, MatrixY bytes, Divisor, Bias FLOAT, the matrix FLOAT row by row,
// DefaultColor RGBA, flags (Clamp 0x02, PreserveAlpha 0x01)

float TSWFConvolutionFilter::GetMatrixValue(int Index) const {
    // Reads past the stored values give 0, so a matrix shorter than MatrixX by MatrixY is written
    // padded with zeros.
    if (Index < 0) RaiseListIndexError(Index);
    return size_t(Index) < Matrix.size() ? Matrix[size_t(Index)] : 0.0f;
}

void TSWFConvolutionFilter::SetMatrixValue(int Index, float Value) {
    // 65025 is 255 times 255, the most entries that two byte-sized dimensions allow. Setting index
    // 10 on an empty matrix grows it to 11 values, the new ones 0.
    if (Index < 0 || Index >= 255 * 255) RaiseListIndexError(Index);
    if (size_t(Index) >= Matrix.size()) Matrix.resize(size_t(Index) + 1, 0.0f);
    Matrix[size_t(Index)] = Value;
}

void TSWFConvolutionFilter::Assign(const TSWFFilter& Source) {
    const auto& source = AssignSource<TSWFConvolutionFilter>(Source);
    Bias = source.Bias;
    Clamp = source.Clamp;
    DefaultColor.Assign(source.DefaultColor);
    Divisor = source.Divisor;
    MatrixX = source.MatrixX;
    MatrixY = source.MatrixY;
    PreserveAlpha = source.PreserveAlpha;
    // The size follows the dimensions, not the source's vector; source values it lacks copy as 0.
    const int count = MatrixX * MatrixY;
    Matrix.assign(size_t(count), 0.0f);
    for (int i = 0; i < count; ++i) Matrix[size_t(i)] = source.GetMatrixValue(i);
}

void TSWFConvolutionFilter::ReadFromStream(TBitsEngine& BE) {
    NeedBytes(BE, 10, FilterID);
    MatrixX = BE.ReadByte();
    MatrixY = BE.ReadByte();
    Divisor = BE.ReadSingle();
    Bias = BE.ReadSingle();
    const int count = MatrixX * MatrixY;
    // Four bytes per matrix float, then colour 4 and flags 1, so a 3 by 3 matrix needs 41 bytes.
    NeedBytes(BE, int64_t(count) * 4 + 5, FilterID);
    Matrix.assign(size_t(count), 0.0f);
    for (int i = 0; i < count; ++i) Matrix[size_t(i)] = BE.ReadSingle();
    DefaultColor.SetRGBA(BE.ReadRGBA());
    const uint8_t flags = BE.ReadByte();
    Clamp = (flags & 0x02) != 0;
    PreserveAlpha = (flags & 0x01) != 0;
}

void TSWFConvolutionFilter::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FilterID);
    BE.WriteByte(MatrixX);
    BE.WriteByte(MatrixY);
    BE.WriteSingle(Divisor);
    BE.WriteSingle(Bias);
    const int count = MatrixX * MatrixY;
    for (int i = 0; i < count; ++i) BE.WriteSingle(GetMatrixValue(i));
    BE.WriteRGBA(DefaultColor.GetRGBA());
    BE.WriteByte(static_cast<uint8_t>((Clamp ? 0x02 : 0) | (PreserveAlpha ? 0x01 : 0)));
}

void TSWFConvolutionFilter::ReadFromXML(const IXMLNode& Node) {
    Bias = RequiredFloat(Node, "Bias");
    Clamp = RequiredXMLAttr(Node, "Clamp").AsBool();
    Divisor = RequiredFloat(Node, "Divisor");
    PreserveAlpha = RequiredXMLAttr(Node, "PreserveAlpha").AsBool();
    MatrixX = static_cast<uint8_t>(RequiredXMLAttr(Node, "MatrixX").AsInteger());
    MatrixY = static_cast<uint8_t>(RequiredXMLAttr(Node, "MatrixY").AsInteger());
    const int count = MatrixX * MatrixY;
    Matrix.assign(size_t(count), 0.0f);
    // Values come from the attributes M0, M1 and so on, row by row; a 2 by 2 matrix reads M0 to
    // M3.
    for (int i = 0; i < count; ++i) Matrix[size_t(i)] = RequiredFloat(Node, "M" + IntToStr(i));
}

void TSWFConvolutionFilter::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("Bias", Bias);
    Node.SetAttribute("Clamp", Clamp);
    Node.SetAttribute("Divisor", Divisor);
    Node.SetAttribute("PreserveAlpha", PreserveAlpha);
    Node.SetAttribute("MatrixX", int(MatrixX));
    Node.SetAttribute("MatrixY", int(MatrixY));
    const int count = MatrixX * MatrixY;
    for (int i = 0; i < count; ++i) Node.SetAttribute("M" + IntToStr(i), GetMatrixValue(i));
}

// ---------------------------------------------------------------------------------------------
// ColorMatrix: 20 FLOAT values

namespace {

using TMatrix5 = std::array<std::array<double, 5>, 5>;

TMatrix5 Identity5() {
    TMatrix5 m{};
    for (int i = 0; i < 5; ++i) m[size_t(i)][size_t(i)] = 1.0;
    return m;
}

// Replaces M with M times A, so each adjustment applied in turn multiplies on the right of those
// before it.
void Multiply(TMatrix5& M, const TMatrix5& A) {
    TMatrix5 result{};
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = 0; j < 5; ++j)
            for (size_t k = 0; k < 5; ++k) result[i][j] += M[i][k] * A[k][j];
    M = result;
}

// The first three rows of A; rows 4 and 5 stay those of the identity.
TMatrix5 ColorRows(const std::array<std::array<double, 5>, 3>& Rows) {
    // Rows 4 and 5 stay identity, so alpha and the constant row pass through each step.
    TMatrix5 a = Identity5();
    for (size_t i = 0; i < 3; ++i) a[i] = Rows[i];
    return a;
}

const double ContrastTable[101] = {
    0,    0.01, 0.02, 0.04, 0.05, 0.06, 0.07, 0.08, 0.1,  0.11, 0.12, 0.14, 0.15, 0.16, 0.17, 0.18, 0.2,
    0.21, 0.22, 0.24, 0.25, 0.27, 0.28, 0.3,  0.32, 0.34, 0.36, 0.38, 0.4,  0.42, 0.44, 0.46, 0.48, 0.5,
    0.53, 0.56, 0.59, 0.62, 0.65, 0.68, 0.71, 0.74, 0.77, 0.8,  0.83, 0.86, 0.89, 0.92, 0.95, 0.98, 1,
    1.06, 1.12, 1.18, 1.24, 1.3,  1.36, 1.42, 1.48, 1.54, 1.6,  1.66, 1.72, 1.78, 1.84, 1.9,  1.96, 2,
    2.12, 2.25, 2.37, 2.5,  2.62, 2.75, 2.87, 3,    3.2,  3.4,  3.6,  3.8,  4,    4.3,  4.7,  4.9,  5,
    5.5,  6,    6.5,  6.8,  7,    7.3,  7.5,  7.8,  8,    8.4,  8.7,  9,    9.4,  9.6,  9.8,  10,
};

const char* const ColorMatrixRowNames[] = {"R", "G", "B", "A"};

}  // namespace

float TSWFColorMatrixFilter::GetMatrixValue(int Index) const {
    if (Index < 0 || Index >= ValueCount) RaiseListIndexError(Index);
    return Matrix_[size_t(Index)];
}

void TSWFColorMatrixFilter::SetMatrixValue(int Index, float Value) {
    if (Index < 0 || Index >= ValueCount) RaiseListIndexError(Index);
    Matrix_[size_t(Index)] = Value;
}

void TSWFColorMatrixFilter::Reset() {
    Matrix_.fill(0.0f);
    // Indexes 0, 6, 12 and 18 form the diagonal of the 4-row, 5-column layout, so the reset matrix
    // leaves colours unchanged.
    for (size_t i : {0, 6, 12, 18}) Matrix_[i] = 1.0f;
}

void TSWFColorMatrixFilter::AdjustColor(int32_t Brightness, int32_t Contrast, int32_t Saturation, int32_t Hue) {
    TMatrix5 m = Identity5();
    // Each adjustment runs only when non-zero and is clamped to its range first; the order is hue,
    // contrast, brightness, saturation.
    if (Hue != 0) {
        // Hue 90 becomes pi/2 radians, and values beyond 180 either way are clamped.
        const double h = std::clamp(Hue, -180, 180) / 180.0 * std::numbers::pi;
        const double c = std::cos(h);
        const double s = std::sin(h);
        const double lr = 0.213, lg = 0.715, lb = 0.072;
        Multiply(m, ColorRows({{
                        {lr + c * (1 - lr) - s * lr, lg - c * lg - s * lg, lb - c * lb + s * (1 - lb), 0, 0},
                        {lr - c * lr + 0.143 * s, lg + c * (1 - lg) + 0.140 * s, lb - c * lb - 0.283 * s, 0, 0},
                        {lr - c * lr - s * (1 - lr), lg - c * lg + s * lg, lb + c * (1 - lb) + s * lb, 0, 0},
                    }}));
    }
    if (Contrast != 0) {
        const int v = std::clamp(Contrast, -100, 100);
        // Contrast -50 gives x = 63.5, so d = 0.5 and offset = 31.75: each colour channel is
        // halved and then raised by 31.75. Positive values take their scale from the table
        // instead.
        const double x = v < 0 ? 127 + v / 100.0 * 127 : ContrastTable[v] * 127 + 127;
        const double d = x / 127, offset = 0.5 * (127 - x);
        Multiply(m, ColorRows({{{d, 0, 0, 0, offset}, {0, d, 0, 0, offset}, {0, 0, d, 0, offset}}}));
    }
    if (Brightness != 0) {
        const double v = std::clamp(Brightness, -100, 100);
        // Brightness goes straight into the offset column: 20 adds 20 to red, green and blue.
        Multiply(m, ColorRows({{{1, 0, 0, 0, v}, {0, 1, 0, 0, v}, {0, 0, 1, 0, v}}}));
    }
    if (Saturation != 0) {
        const int v = std::clamp(Saturation, -100, 100);
        // Saturation 50 gives x = 2.5; -100 gives x = 0, which makes all three rows equal.
        const double x = v > 0 ? 1 + 3.0 * v / 100 : 1 + v / 100.0;
        const double lr = 0.3086, lg = 0.6094, lb = 0.0820;
        Multiply(m, ColorRows({{
                        {lr * (1 - x) + x, lg * (1 - x), lb * (1 - x), 0, 0},
                        {lr * (1 - x), lg * (1 - x) + x, lb * (1 - x), 0, 0},
                        {lr * (1 - x), lg * (1 - x), lb * (1 - x) + x, 0, 0},
                    }}));
    }
    // Only the first four rows are kept, as 20 values row by row; the fifth row is never stored.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 5; ++j) Matrix_[i * 5 + j] = static_cast<float>(m[i][j]);
}

void TSWFColorMatrixFilter::Assign(const TSWFFilter& Source) {
    // Copies the 20 values whole, with no id check.
    Matrix_ = AssignSource<TSWFColorMatrixFilter>(Source).Matrix_;
}

void TSWFColorMatrixFilter::ReadFromStream(TBitsEngine& BE) {
    // Twenty 4-byte floats, 80 bytes, read in order into the row-major matrix.
    NeedBytes(BE, ValueCount * 4, FilterID);
    for (float& value : Matrix_) value = BE.ReadSingle();
}

void TSWFColorMatrixFilter::WriteToStream(TBitsEngine& BE) {
    BE.WriteByte(FilterID);
    for (float value : Matrix_) BE.WriteSingle(value);
}

void TSWFColorMatrixFilter::ReadFromXML(const IXMLNode& Node) {
    // Any one of the four adjustment attributes selects AdjustColor, with the absent ones as 0,
    // and the R0 to A4 attributes are then ignored.
    if (Node.HasAttribute("Brightness") || Node.HasAttribute("Contrast") || Node.HasAttribute("Saturation") ||
        Node.HasAttribute("Hue")) {
        AdjustColor(ReadXMLAttr(Node, "Brightness", 0).AsInteger(), ReadXMLAttr(Node, "Contrast", 0).AsInteger(),
                    ReadXMLAttr(Node, "Saturation", 0).AsInteger(), ReadXMLAttr(Node, "Hue", 0).AsInteger());
        return;
    }
    // Attribute names are the row letter and the column: R0 to R4, G0 to G4, B0 to B4 and A0 to
    // A4, all required.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            Matrix_[size_t(row * 5 + column)] =
                RequiredFloat(Node, ColorMatrixRowNames[row] + IntToStr(column));
}

void TSWFColorMatrixFilter::WriteToXML(IXMLNode Node) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            Node.SetAttribute(ColorMatrixRowNames[row] + IntToStr(column), Matrix_[size_t(row * 5 + column)]);
}

// ---------------------------------------------------------------------------------------------
// Filter kinds and the filter list

namespace {

template <typename T>
std::unique_ptr<TSWFFilter> MakeFilter() {
    return std::make_unique<T>();
}

// The classes by filter id.
using TFilterMaker = std::unique_ptr<TSWFFilter> (*)();
// Position is the filter id: 0 drop shadow, 1 blur, 2 glow, 3 bevel, 4 gradient glow, 5
// convolution, 6 colour matrix, 7 gradient bevel.
const TFilterMaker FilterClasses[] = {
    MakeFilter<TSWFDropShadowFilter>, MakeFilter<TSWFBlurFilter>,         MakeFilter<TSWFGlowFilter>,
    MakeFilter<TSWFBevelFilter>,      MakeFilter<TSWFGradientGlowFilter>, MakeFilter<TSWFConvolutionFilter>,
    MakeFilter<TSWFColorMatrixFilter>, MakeFilter<TSWFGradientBevelFilter>,
};

}  // namespace

std::unique_ptr<TSWFFilter> FilterIdToObject(uint8_t FilterID) {
    // Ids from 8 up give null.
    if (FilterID >= std::size(FilterClasses)) return nullptr;
    return FilterClasses[FilterID]();
}

TSWFFilter* TSWFFilterList::AddFilter(uint8_t FilterID) {
    std::unique_ptr<TSWFFilter> filter = FilterIdToObject(FilterID);
    // The filter joins the list before the caller fills it, so a read that fails leaves a partly
    // read filter at the end.
    if (!filter) throw EReadError(Format("Unknown filter kind %d (kinds are 0 to 7)", int(FilterID)));
    TSWFFilter* result = filter.get();
    Add(std::move(filter));
    return result;
}

void TSWFFilterList::Assign(const TSWFFilterList& Source) {
    // Appends copies, and the filters already in the list stay.
    for (const TSWFFilter* source : Source) AddFilter(source->FilterID)->Assign(*source);
}

void TSWFFilterList::ReadFromStream(TBitsEngine& BE) {
    // The count byte and each id byte are checked here; each filter checks its own fields.
    if (BytesLeft(BE) < 1) throw EReadError("Filter list: the tag body ends before its count");
    const uint8_t count = BE.ReadByte();
    for (int i = 0; i < count; ++i) {
        if (BytesLeft(BE) < 1)
            throw EReadError(Format("Filter list: the tag body ends after %d of its %d filters", i, int(count)));
        AddFilter(BE.ReadByte())->ReadFromStream(BE);
    }
}

void TSWFFilterList::WriteToStream(TBitsEngine& BE) {
    // Checked before any byte is written, so this method writes nothing for an oversized list.
    if (Count() > 255)
        throw EWriteError(Format("A filter list holds %d filters; its count byte allows 255", Count()));
    BE.WriteByte(static_cast<uint8_t>(Count()));
    for (TSWFFilter* filter : *this) filter->WriteToStream(BE);
}

void TSWFFilterList::ReadFromXML(const IXMLNode& Node) {
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        if (child.NodeType() != TNodeType::ntElement) continue;
        // The name's index becomes the id, and an index that casts outside 0 to 7 makes AddFilter
        // raise.
        AddFilter(static_cast<uint8_t>(FilterIndexByName(child.NodeName())))->ReadFromXML(child);
    }
}

void TSWFFilterList::WriteToXML(IXMLNode Node) {
    for (TSWFFilter* filter : *this)
        filter->WriteToXML(Node.AddChild(StringArrayItem(filter->FilterID, SWFFilterNames)));
}
