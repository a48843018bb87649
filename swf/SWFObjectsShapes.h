// Shapes: the fill styles (solid, gradients, focal gradient, bitmap), the line styles LINESTYLE and
// LINESTYLE2, the shape records (end, style change, straight and curved edge), the routines that
// read, copy and put record lists into XML, and the four DefineShape tags.
//
// Styles do not know the shape they belong to: the owner sets their alpha choice (HasAlpha of a
// fill style, Color.HasAlpha of a line style) before each read and write. Writers compute every
// bit width from the values; readers never read past the end of the stream they are given, and a
// shape tag reads only its own body.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"

// ---------------------------------------------------------------------------------------------
// Fill styles

// Fill style type codes.
constexpr uint8_t fillSolid = 0x00;
constexpr uint8_t fillLinearGradient = 0x10;
constexpr uint8_t fillRadialGradient = 0x12;
constexpr uint8_t fillFocalGradient = 0x13;
constexpr uint8_t fillTileBitmap = 0x40;
constexpr uint8_t fillClipBitmap = 0x41;
constexpr uint8_t fillNonSmoothTileBitmap = 0x42;
constexpr uint8_t fillNonSmoothClipBitmap = 0x43;

// True for the eight fill style type codes above.
bool IsFillStyleType(uint32_t FillType);

class TSWFFillStyle : public TObject {
public:
    bool HasAlpha = false;   // colours are RGBA when set, RGB otherwise; set by the owner
    uint8_t FillType = 0;

    // Copies HasAlpha and FillType.
    virtual void Assign(const TSWFFillStyle& Source);
    // Reads the body that follows the type byte (the owner has read that byte).
    virtual void ReadFromStream(TBitsEngine& BE) = 0;
    // Writes the type byte and the body.
    virtual void WriteToStream(TBitsEngine& BE) = 0;
    virtual void ReadFromXML(const IXMLNode& Node) = 0;
    virtual void WriteToXML(IXMLNode Node) = 0;
};

// A new fill style of the class for the type code, with FillType set; EReadError naming the code
// when it is none of the eight fill types.
std::unique_ptr<TSWFFillStyle> CreateFillStyle(uint8_t FillType);

class TSWFColorFill : public TSWFFillStyle {
public:
    TSWFColorFill();

    TSWFRGBA Color{false};

    void Assign(const TSWFFillStyle& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// A bitmap fill: clipped or repeating, smoothed or not, by FillType 0x40 to 0x43.
class TSWFImageFill : public TSWFFillStyle {
public:
    TSWFImageFill();

    uint16_t BitmapID = 0;
    TSWFMatrix Matrix;

    void Assign(const TSWFFillStyle& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// One gradient record as the writers use it.
struct TSWFGradientRec {
    TSWFRGBARec Color = 0;
    uint8_t Ratio = 0;
    bool operator==(const TSWFGradientRec&) const = default;
};

// The gradient record list: up to 15 records of colour and ratio, addressed 1 to 15.
class TSWFBaseGradientFill : public TSWFFillStyle {
public:
    static constexpr int MaxRecords = 15;

    TSWFBaseGradientFill();

    uint8_t Count = 0;               // records in use; the writer writes at most MaxRecords
    uint8_t InterpolationMode = 0;   // 2 bits on the wire
    uint8_t SpreadMode = 0;          // 2 bits on the wire

    // The colour of record Index, made (opaque black, no alpha) on first use. EListError for an
    // index outside 1 to 15.
    TSWFRGBA& GetGradientColor(int Index);
    uint8_t GetGradientRatio(int Index) const;
    void SetGradientRatio(int Index, uint8_t Ratio);
    TSWFGradientRec GetGradientRecord(int Index);

    // Copies Count, the records and the two modes.
    void Assign(const TSWFFillStyle& Source) override;

protected:
    // GRADIENT: one byte SpreadMode shl 6 + InterpolationMode shl 4 + Count, then per record the
    // ratio and the colour (RGBA with HasAlpha, else RGB).
    void ReadGradient(TBitsEngine& BE);
    void WriteGradient(TBitsEngine& BE);
    // One child element per record after the first child (the matrix).
    void ReadGradientXML(const IXMLNode& Node);
    void WriteGradientXML(IXMLNode Node);

private:
    static void CheckIndex(int Index);

    std::array<std::unique_ptr<TSWFRGBA>, MaxRecords> Colors_;
    std::array<uint8_t, MaxRecords> Ratios_{};
};

// A linear (0x10) or radial (0x12) gradient.
class TSWFGradientFill : public TSWFBaseGradientFill {
public:
    TSWFGradientFill();

    TSWFMatrix Matrix;

    void Assign(const TSWFFillStyle& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// A focal point's wire value (255 stands for 1.0) as a number, limited to -1 .. 1, and back:
// Round(Value * 255), limited to -255 .. 255, 0 for NaN.
float FocalPointToFloat(int16_t Value);
int16_t FocalPointFromFloat(float Value);

class TSWFFocalGradientFill : public TSWFGradientFill {
public:
    TSWFFocalGradientFill();

    int16_t FocalPoint = 0;   // the wire value; 255 stands for 1.0

    // FocalPoint / 255, limited to -1 .. 1.
    float GetFocalPoint() const;
    // FocalPoint := Round(Value * 255), limited to -255 .. 255.
    void SetFocalPoint(float Value);

    void Assign(const TSWFFillStyle& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// ---------------------------------------------------------------------------------------------
// Line styles

// LINESTYLE: width in twips and colour (RGBA when Color.HasAlpha, else RGB).
class TSWFLineStyle : public TObject {
public:
    TSWFLineStyle() = default;

    TSWFRGBA Color{false};
    uint16_t Width = 0;

    virtual void Assign(const TSWFLineStyle& Source);
    virtual void ReadFromStream(TBitsEngine& BE);
    virtual void WriteToStream(TBitsEngine& BE);
    virtual void ReadFromXML(const IXMLNode& Node);
    virtual void WriteToXML(IXMLNode Node);
};

// LINESTYLE2 of DefineShape4: caps, join, scaling and hinting flags, and a colour (always RGBA)
// or a fill style.
class TSWFLineStyle2 : public TSWFLineStyle {
public:
    TSWFLineStyle2();

    bool HasFillFlag = false;
    uint8_t StartCapStyle = 0;
    uint8_t JoinStyle = 0;   // 2 is the miter join, the only one with MiterLimitFactor
    bool NoClose = false;
    bool NoHScaleFlag = false;
    bool NoVScaleFlag = false;
    bool PixelHintingFlag = false;
    uint8_t EndCapStyle = 0;
    float MiterLimitFactor = 0;

    // FillType below 0: the current fill style or none. Otherwise a fill style of that type: the
    // current one when it has that type, else a new one of the class for it (which replaces the
    // current one). The result has HasAlpha set. EReadError for a code that is no fill type; the
    // current style then stays.
    TSWFFillStyle* GetFillStyle(int32_t FillType);
    TSWFFillStyle* FillStyle() const { return FillStyle_.get(); }

    void Assign(const TSWFLineStyle& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    std::unique_ptr<TSWFFillStyle> FillStyle_;
};

// Style arrays (FILLSTYLEARRAY, LINESTYLEARRAY): a count byte, or 0xFF and a 16-bit count from 255
// on, then the styles. Writers set each style's alpha choice first; EWriteError for more styles
// than a shape record can address. LineStyles2 writes every line style in the LINESTYLE2 form
// (DefineShape4), otherwise every one in the LINESTYLE form.
void WriteFillStyleArray(TBitsEngine& BE, const TObjectList<TSWFFillStyle>& List, bool HasAlpha);
void WriteLineStyleArray(TBitsEngine& BE, const TObjectList<TSWFLineStyle>& List, bool HasAlpha,
                         bool LineStyles2);
// Readers append to List; EReadError when the data ends early or a fill type is unknown.
void ReadFillStyleArray(TBitsEngine& BE, TObjectList<TSWFFillStyle>& List, bool HasAlpha);
void ReadLineStyleArray(TBitsEngine& BE, TObjectList<TSWFLineStyle>& List, bool HasAlpha,
                        bool LineStyles2);

// The count before a style array, shared with the morph shapes' arrays: one byte below 255, else
// 0xFF and a 16-bit count. Style indices are at most 15 bits wide, so the writer refuses more than
// 32767 styles (EWriteError naming Kind).
void WriteStyleCount(TBitsEngine& BE, int Count, const char* Kind);
// Reader is a bounded body reader with Byte() and Word().
template <typename Reader>
int ReadStyleCount(Reader& Body) {
    const uint8_t count = Body.Byte();
    return count == 0xFF ? Body.Word() : count;
}

// ---------------------------------------------------------------------------------------------
// Shape records

// Record kinds.
constexpr uint8_t srEndShape = 0;
constexpr uint8_t srStyleChange = 1;
constexpr uint8_t srStraightEdge = 2;
constexpr uint8_t srCurvedEdge = 3;

class TSWFShapeRecord : public TObject {
public:
    uint8_t RecordKind = srEndShape;

    virtual void Assign(const TSWFShapeRecord& Source) { (void)Source; }
    virtual void WriteToStream(TBitsEngine& BE) = 0;

protected:
    explicit TSWFShapeRecord(uint8_t Kind) : RecordKind(Kind) {}
};

class TSWFEndShapeRecord : public TSWFShapeRecord {
public:
    TSWFEndShapeRecord() : TSWFShapeRecord(srEndShape) {}
    void WriteToStream(TBitsEngine& BE) override;
};

// A straight edge by (DeltaX, DeltaY) twips. A delta beyond the 17 bits a record can hold is
// written as several edges that add up to it.
class TSWFStraightEdgeRecord : public TSWFShapeRecord {
public:
    TSWFStraightEdgeRecord() : TSWFShapeRecord(srStraightEdge) {}

    int32_t DeltaX = 0;
    int32_t DeltaY = 0;

    void Assign(const TSWFShapeRecord& Source) override;
    void WriteToStream(TBitsEngine& BE) override;

protected:
    explicit TSWFStraightEdgeRecord(uint8_t Kind) : TSWFShapeRecord(Kind) {}
};

// A quadratic curve: the control point relative to the pen, the anchor relative to the control
// point. Deltas beyond 17 bits are written as the curve cut in halves.
class TSWFCurvedEdgeRecord : public TSWFShapeRecord {
public:
    TSWFCurvedEdgeRecord() : TSWFShapeRecord(srCurvedEdge) {}

    int32_t AnchorDeltaX = 0;
    int32_t AnchorDeltaY = 0;
    int32_t ControlDeltaX = 0;
    int32_t ControlDeltaY = 0;

    void Assign(const TSWFShapeRecord& Source) override;
    void WriteToStream(TBitsEngine& BE) override;
};

// A move (DeltaX, DeltaY hold the move-to point), a change of style indices and new style arrays.
class TSWFStyleChangeRecord : public TSWFStraightEdgeRecord {
public:
    TSWFStyleChangeRecord() : TSWFStraightEdgeRecord(srStyleChange) {}

    uint8_t FillBits = 0;   // width of the fill style indices; set by the shape writer
    uint8_t LineBits = 0;
    uint16_t FillStyle0 = 0;
    uint16_t FillStyle1 = 0;
    uint16_t LineStyle = 0;
    bool StateFillStyle0 = false;
    bool StateFillStyle1 = false;
    bool StateLineStyle = false;
    bool StateMoveTo = false;
    bool StateNewStyles = false;
    bool HasAlpha = false;       // alpha choice of the new styles; set by the shape writer
    bool LineStyles2 = false;    // new line styles in the LINESTYLE2 form; set by the shape writer

    // The new style arrays, made on first use; asking for one sets StateNewStyles.
    TObjectList<TSWFFillStyle>& GetNewFillStyles();
    TObjectList<TSWFLineStyle>& GetNewLineStyles();
    // The arrays when they exist, else nullptr; nothing is made or flagged.
    const TObjectList<TSWFFillStyle>* NewFillStyles() const { return NewFillStyles_.get(); }
    const TObjectList<TSWFLineStyle>* NewLineStyles() const { return NewLineStyles_.get(); }

    void SetFillStyle0(uint16_t Index);
    void SetFillStyle1(uint16_t Index);
    void SetLineStyle(uint16_t Index);

    void Assign(const TSWFShapeRecord& Source) override;
    // EWriteError when a move point needs more than 31 bits or an index does not fit its width.
    void WriteToStream(TBitsEngine& BE) override;

private:
    std::unique_ptr<TObjectList<TSWFFillStyle>> NewFillStyles_;
    std::unique_ptr<TObjectList<TSWFLineStyle>> NewLineStyles_;
};

class TSWFDefineShape;

// Reads shape records up to and including the end record into List. FillBits and LineBits are the
// index widths at the start; Shape (none for glyphs and morph shapes) gives the alpha choice and
// the line style form of new styles. EReadError when the data ends before the end record.
void ReadShapeRecords(TBitsEngine& BE, TObjectList<TSWFShapeRecord>& List, uint8_t FillBits,
                      uint8_t LineBits, const TSWFDefineShape* Shape);
// Appends a copy of every source record to Dest; an empty Source clears Dest.
void CopyShapeRecordList(const TObjectList<TSWFShapeRecord>& Source, TObjectList<TSWFShapeRecord>& Dest);
// Copies of styles: the class of the source item.
std::unique_ptr<TSWFFillStyle> CopyFillStyle(const TSWFFillStyle& Source);
std::unique_ptr<TSWFLineStyle> CopyLineStyle(const TSWFLineStyle& Source);

// XML form of record lists and style arrays.
void ReadShapeRecordsXML(const IXMLNode& Node, TObjectList<TSWFShapeRecord>& List, bool HasAlpha);
void WriteShapeRecordsXML(IXMLNode Node, const TObjectList<TSWFShapeRecord>& List, bool HasAlpha);
void ReadFillStylesXML(const IXMLNode& Node, TObjectList<TSWFFillStyle>& List, bool HasAlpha);
void ReadLineStylesXML(const IXMLNode& Node, TObjectList<TSWFLineStyle>& List, bool HasAlpha);
void WriteFillStylesXML(IXMLNode Node, const TObjectList<TSWFFillStyle>& List, bool HasAlpha);
void WriteLineStylesXML(IXMLNode Node, const TObjectList<TSWFLineStyle>& List);

// ---------------------------------------------------------------------------------------------
// Shape tags

// DefineShape (2); DefineShape2 (22) and DefineShape3 (32) share its body, DefineShape4 (83) adds
// edge bounds and stroke flags.
class TSWFDefineShape : public TSWFObject {
public:
    TSWFDefineShape() : TSWFDefineShape(2, false) {}

    TObjectList<TSWFShapeRecord> Edges;
    TObjectList<TSWFFillStyle> FillStyles;
    bool HasAlpha;
    TObjectList<TSWFLineStyle> LineStyles;
    TSWFRect ShapeBounds;
    uint16_t ShapeId = 0;

    TSWFShapeRecord* GetEdgeRecord(int Index) const { return Edges.Items(Index); }

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 1; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    // Reads the body from a copy of its BodySize bytes and leaves the stream at the body's end,
    // whatever the records used.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    TSWFDefineShape(uint16_t TagID, bool HasAlpha) : TSWFObject(TagID), HasAlpha(HasAlpha) {}
    // What stands between the bounds and the style arrays.
    virtual void ReadAfterBounds(TBitsEngine& BE) { (void)BE; }
    virtual void WriteAfterBounds(TBitsEngine& BE) { (void)BE; }
};

class TSWFDefineShape2 : public TSWFDefineShape {
public:
    TSWFDefineShape2() : TSWFDefineShape(22, false) {}
    uint8_t MinVersion() override { return 2; }

protected:
    TSWFDefineShape2(uint16_t TagID, bool HasAlpha) : TSWFDefineShape(TagID, HasAlpha) {}
};

class TSWFDefineShape3 : public TSWFDefineShape2 {
public:
    TSWFDefineShape3() : TSWFDefineShape2(32, true) {}
    uint8_t MinVersion() override { return 3; }

protected:
    TSWFDefineShape3(uint16_t TagID, bool HasAlpha) : TSWFDefineShape2(TagID, HasAlpha) {}
};

class TSWFDefineShape4 : public TSWFDefineShape3 {
public:
    TSWFDefineShape4() : TSWFDefineShape3(83, true) {}

    TSWFRect EdgeBounds;
    // Flags byte: reserved bits, UsesFillWindingRule (fills use the non-zero rule, not even-odd),
    // UsesNonScalingStrokes, UsesScalingStrokes.
    bool UsesFillWindingRule = false;
    bool UsesNonScalingStrokes = false;
    bool UsesScalingStrokes = false;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 8; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    void ReadAfterBounds(TBitsEngine& BE) override;
    // Edge bounds and the flag byte, the flags recomputed from the line styles first.
    void WriteAfterBounds(TBitsEngine& BE) override;
};
