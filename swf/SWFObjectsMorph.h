// Morph shapes: the morph fill styles (colour, gradient, focal gradient, bitmap), the morph line
// styles MORPHLINESTYLE and MORPHLINESTYLE2, and the tags DefineMorphShape (46) and
// DefineMorphShape2 (84). Every value that changes during the morph is held twice, for the start
// and for the end shape. The edge lists are shape records read and written by the shape code.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFObjectsShapes.h"

class TSWFBodyReader;

// ---------------------------------------------------------------------------------------------
// Morph fill styles

class TSWFMorphFillStyle : public TObject {
public:
    uint8_t FillStyleType = 0;

    virtual void Assign(const TSWFMorphFillStyle& Source) = 0;
    // Reads the body that follows the type byte (the owner has read that byte).
    virtual void ReadFromStream(TSWFBodyReader& Reader) = 0;
    // Writes the type byte and the body.
    virtual void WriteToStream(TBitsEngine& BE) = 0;
    virtual void ReadFromXML(const IXMLNode& Node) = 0;
    virtual void WriteToXML(IXMLNode Node) = 0;
};

// A new morph fill style of the class for the type code, with FillStyleType set; EReadError naming
// the code when it is none of the eight fill types.
std::unique_ptr<TSWFMorphFillStyle> CreateMorphFillStyle(uint8_t FillType);
// A copy of the style, of the source's class.
std::unique_ptr<TSWFMorphFillStyle> CopyMorphFillStyle(const TSWFMorphFillStyle& Source);

class TSWFMorphColorFill : public TSWFMorphFillStyle {
public:
    TSWFMorphColorFill() { FillStyleType = fillSolid; }

    TSWFRGBA EndColor{true};
    TSWFRGBA StartColor{true};

    void Assign(const TSWFMorphFillStyle& Source) override;
    void ReadFromStream(TSWFBodyReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// One gradient record of a morph gradient, packed.
struct TSWFMorphGradientRec {
    TSWFRGBARec StartColor = 0;
    TSWFRGBARec EndColor = 0;
    uint8_t StartRatio = 0;
    uint8_t EndRatio = 0;
    bool operator==(const TSWFMorphGradientRec&) const = default;
};

// A linear (0x10) or radial (0x12) morph gradient of up to eight records, addressed 1 to 8.
class TSWFMorphGradientFill : public TSWFMorphFillStyle {
public:
    static constexpr int MaxRecords = 8;

    TSWFMorphGradientFill();

    uint8_t Count = 0;
    TSWFMatrix EndMatrix;
    TSWFMatrix StartMatrix;
    uint8_t SpreadMode = 0;          // 2 bits on the wire
    uint8_t InterpolationMode = 0;   // 2 bits on the wire

    // The colour of record Index, made (with alpha) on first use. EListError outside 1 to 8.
    TSWFRGBA& GetStartColor(int Index);
    TSWFRGBA& GetEndColor(int Index);
    uint8_t GetStartRatio(int Index) const;
    uint8_t GetEndRatio(int Index) const;
    void SetStartRatio(int Index, uint8_t Ratio);
    void SetEndRatio(int Index, uint8_t Ratio);
    TSWFMorphGradientRec GetGradientRecord(int Index);

    void Assign(const TSWFMorphFillStyle& Source) override;
    void ReadFromStream(TSWFBodyReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    static void CheckIndex(int Index);
    // One end's child of the XML form: the matrix, then one "Gradient" per record.
    void ReadEndXML(const IXMLNode& Node, bool IsStart);
    void WriteEndXML(IXMLNode Node, bool IsStart);

    std::array<std::unique_ptr<TSWFRGBA>, MaxRecords> EndColors_;
    std::array<uint8_t, MaxRecords> EndRatios_{};
    std::array<std::unique_ptr<TSWFRGBA>, MaxRecords> StartColors_;
    std::array<uint8_t, MaxRecords> StartRatios_{};
};

class TSWFMorphFocalGradientFill : public TSWFMorphGradientFill {
public:
    TSWFMorphFocalGradientFill() { FillStyleType = fillFocalGradient; }

    int16_t StartFocalPoint = 0;   // value × 255, -255 to 255
    int16_t EndFocalPoint = 0;

    float GetStartFocalPoint() const;
    float GetEndFocalPoint() const;
    void SetStartFocalPoint(float Value);
    void SetEndFocalPoint(float Value);

    void Assign(const TSWFMorphFillStyle& Source) override;
    void ReadFromStream(TSWFBodyReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFMorphImageFill : public TSWFMorphFillStyle {
public:
    TSWFMorphImageFill() { FillStyleType = fillClipBitmap; }

    TSWFMatrix EndMatrix;
    uint16_t BitmapId = 0;
    TSWFMatrix StartMatrix;

    void Assign(const TSWFMorphFillStyle& Source) override;
    void ReadFromStream(TSWFBodyReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// ---------------------------------------------------------------------------------------------
// Morph line styles

// MORPHLINESTYLE: widths in twips and colours.
class TSWFMorphLineStyle : public TObject {
public:
    TSWFRGBA EndColor{true};
    uint16_t EndWidth = 0;
    TSWFRGBA StartColor{true};
    uint16_t StartWidth = 0;

    virtual void Assign(const TSWFMorphLineStyle& Source);
    virtual void ReadFromStream(TSWFBodyReader& Reader);
    virtual void WriteToStream(TBitsEngine& BE);
    virtual void ReadFromXML(const IXMLNode& Node);
    virtual void WriteToXML(IXMLNode Node);
};

// MORPHLINESTYLE2: caps, join, scaling and hinting flags, and colours or a morph fill style.
class TSWFMorphLineStyle2 : public TSWFMorphLineStyle {
public:
    uint8_t EndCapStyle = 0;
    bool HasFillFlag = false;
    uint8_t JoinStyle = 0;   // 2 is the miter join, the only one with MiterLimitFactor
    float MiterLimitFactor = 0;
    bool NoClose = false;
    bool NoHScaleFlag = false;
    bool NoVScaleFlag = false;
    bool PixelHintingFlag = false;
    uint8_t StartCapStyle = 0;

    // FillType below 0: the current fill style or none. Otherwise the current one when it has that
    // type, else a new one of the class for it; any other code leaves no fill style (nullptr).
    TSWFMorphFillStyle* GetFillStyle(int32_t FillType);
    TSWFMorphFillStyle* FillStyle() const { return FillStyle_.get(); }

    void Assign(const TSWFMorphLineStyle& Source) override;
    void ReadFromStream(TSWFBodyReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    std::unique_ptr<TSWFMorphFillStyle> FillStyle_;
};

// XML form of the style lists: one child element per style; the readers append to List.
void ReadMorphFillStylesXML(const IXMLNode& Node, TObjectList<TSWFMorphFillStyle>& List);
void ReadMorphLineStylesXML(const IXMLNode& Node, TObjectList<TSWFMorphLineStyle>& List);
void WriteMorphFillStylesXML(IXMLNode Node, const TObjectList<TSWFMorphFillStyle>& List);
void WriteMorphLineStylesXML(IXMLNode Node, const TObjectList<TSWFMorphLineStyle>& List);

// ---------------------------------------------------------------------------------------------
// Morph shape tags

class TSWFDefineMorphShape : public TSWFObject {
public:
    TSWFDefineMorphShape() : TSWFDefineMorphShape(46) {}

    uint16_t CharacterID = 0;
    TSWFRect EndBounds;
    TObjectList<TSWFShapeRecord> EndEdges;
    TObjectList<TSWFMorphFillStyle> MorphFillStyles;
    TObjectList<TSWFMorphLineStyle> MorphLineStyles;
    TSWFRect StartBounds;
    TObjectList<TSWFShapeRecord> StartEdges;

    TSWFShapeRecord* GetStartEdge(int Index) const { return StartEdges.Items(Index); }
    TSWFShapeRecord* GetEndEdge(int Index) const { return EndEdges.Items(Index); }

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    // Reads from a copy of the body and leaves the stream at the body's end whatever was used.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFDefineMorphShape(uint16_t TagID) : TSWFObject(TagID) {}
    // What DefineMorphShape2 adds after the two bounds.
    virtual void ReadEdgeBounds(TSWFBodyReader& Reader) { (void)Reader; }
    virtual void WriteEdgeBounds(TBitsEngine& BE) { (void)BE; }
    virtual void ReadEdgeBoundsXML(const IXMLNode& Node, bool IsStart) { (void)Node; (void)IsStart; }
    virtual void WriteEdgeBoundsXML(IXMLNode Node, bool IsStart) { (void)Node; (void)IsStart; }

private:
    // Step 6 of the writer: the records with the given index widths, closed by an end record.
    void WriteEdges(TBitsEngine& BE, TObjectList<TSWFShapeRecord>& Edges, uint8_t FillBits, uint8_t LineBits);
};

class TSWFDefineMorphShape2 : public TSWFDefineMorphShape {
public:
    TSWFDefineMorphShape2() : TSWFDefineMorphShape(84) {}

    TSWFRect EndEdgeBounds;
    TSWFRect StartEdgeBounds;
    bool UsesNonScalingStrokes = false;
    bool UsesScalingStrokes = false;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 8; }

protected:
    void ReadEdgeBounds(TSWFBodyReader& Reader) override;
    // Edge bounds and the stroke flag byte, the flags recomputed from the line styles first.
    void WriteEdgeBounds(TBitsEngine& BE) override;
    void ReadEdgeBoundsXML(const IXMLNode& Node, bool IsStart) override;
    void WriteEdgeBoundsXML(IXMLNode Node, bool IsStart) override;
};
