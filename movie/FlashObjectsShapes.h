// The movie builder's shape character: a path built with TFlashEdges, fill and line styles, bounds,
// solid, gradient and bitmap fills, plain and dashed outlines; written as a DefineShape2,
// DefineShape3 or DefineShape4 tag.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/FlashObjectsEdges.h"
#include "swf/SWFObjectsShapes.h"

class TFlashShape : public TFlashVisualObject {
public:
    // Modes of SetImageFill.
    static constexpr uint8_t ifClip = 0;   // clipped, scaled by ScaleX, ScaleY
    static constexpr uint8_t ifFit = 1;    // clipped, stretched over the shape's bounds
    static constexpr uint8_t ifTile = 2;   // repeating, scaled by ScaleX, ScaleY

    // The path starts with a style change whose fill style 1 is in use.
    explicit TFlashShape(TFlashMovie* Movie = nullptr);
    ~TFlashShape() override;

    // Options.
    bool HasAlpha = false;           // some colour has alpha below 255: written as DefineShape3
    bool UseDefineShape4 = false;    // written as DefineShape4
    bool StylesOnLastRecord = false; // the index setters address the last style change, not the first

    // Styles. Adding a style selects it: fill style 1, or the line style, of the path's first
    // style change (the last one with StylesOnLastRecord) is set to it.
    TSWFFillStyle* AddFillStyle(std::unique_ptr<TSWFFillStyle> Style);
    // Selects a style the shape holds already; EListError for one it does not hold.
    TSWFFillStyle* AddFillStyle(TSWFFillStyle* Style);
    // nullptr adds a new plain line style.
    TSWFLineStyle* AddLineStyle(std::unique_ptr<TSWFLineStyle> Style = nullptr);
    // Selects a line style the shape holds already (EListError for another); nullptr adds a new one.
    TSWFLineStyle* AddLineStyle(TSWFLineStyle* Style);
    // Colours are packed RGBA (alpha in the top byte).
    TSWFColorFill* SetSolidFill(TSWFRGBARec Color);
    TSWFColorFill* SetSolidColor(const TSWFRGBRec& Color);
    // Width in API units.
    TSWFLineStyle* SetLineStyle(uint16_t Width, TSWFRGBARec Color);
    TSWFLineStyle* SetLineStyleRGB(uint16_t Width, const TSWFRGBRec& Color);
    // Gradients over the bounds, which must be set first. A linear gradient takes up to 15
    // colours, a radial one up to 8; further colours are dropped.
    TSWFGradientFill* SetLinearGradient(const std::vector<TSWFRGBARec>& Colors, float Angle);
    TSWFGradientFill* SetLinearGradient2(TSWFRGBARec Color1, TSWFRGBARec Color2, float Angle);
    // Centre in percent of the width and height.
    TSWFGradientFill* SetRadialGradient(const std::vector<TSWFRGBARec>& Colors, uint8_t CenterX, uint8_t CenterY);
    TSWFGradientFill* SetRadialGradient2(TSWFRGBARec Color1, TSWFRGBARec Color2, uint8_t CenterX, uint8_t CenterY);
    // A bitmap fill of an image character of ImageWidth x ImageHeight pixels over the bounds, which
    // must be set first. The image is moved in front of the shape in the movie's object list when
    // it stands behind it.
    TSWFImageFill* SetImageFill(TFlashIDObject& Image, uint16_t ImageWidth, uint16_t ImageHeight, uint8_t Mode,
                                float ScaleX, float ScaleY);
    // The same for an image of the movie, at the image's own size.
    TSWFImageFill* SetImageFill(TFlashImage& Image, uint8_t Mode, float ScaleX, float ScaleY);
    void SetFillStyle0(uint16_t Index);
    void SetFillStyle1(uint16_t Index);
    void SetLineStyleIndex(uint16_t Index);
    uint16_t FillStyle0() const { return FillStyle0_; }
    uint16_t FillStyle1() const { return FillStyle1_; }
    uint16_t LineStyleIndex() const { return LineStyle_; }
    // The dash pattern of the outline, made on first use; asking for it makes the outline dashed.
    TFlashLineStyle& GetDashPattern();
    bool Dashed() const { return Dashed_; }
    // The colour of the gaps of a dashed outline, made on first use; without it gaps are empty.
    TSWFRGBA& GetGapColor();
    TObjectList<TSWFFillStyle>& FillStyles() { return FillStyles_; }
    TObjectList<TSWFLineStyle>& LineStyles() { return LineStyles_; }

    // Geometry.
    TFlashEdges& GetEdges() { return *Edges_; }
    TObjectList<TSWFShapeRecord>& GetRecords() { return Records_; }
    // In API units; stored in twips, in order.
    void SetBounds(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax);
    const TSWFRect& Bounds() const { return Bounds_; }
    // Bounds from the path: curve control points included, line widths not.
    void CalcBounds();
    int32_t GetXMin() const { return Bounds_.XMin() / GetMultiplier(); }
    int32_t GetXMax() const { return Bounds_.XMax() / GetMultiplier(); }
    int32_t GetYMin() const { return Bounds_.YMin() / GetMultiplier(); }
    int32_t GetYMax() const { return Bounds_.YMax() / GetMultiplier(); }
    int32_t GetWidth(bool InTwips) const;
    int32_t GetHeight(bool InTwips) const;
    TSWFStyleChangeRecord* GetLastStyleChange() const;

    // The character copy, the three style indices and HasAlpha; path, styles and bounds are not
    // copied.
    void Assign(const TBasedSWFObject& Source) override;
    // 2, 3 with colours that have alpha, 8 for DefineShape4.
    uint8_t MinVersion() override;
    // Writes the shape tag; its bounds are grown by half the widest line.
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void OwnerChanged() override;

private:
    TSWFStyleChangeRecord* StyleTarget() const;
    bool UsesAlpha() const;
    bool DashingApplies(const TSWFDefineShape& Tag) const;
    // The outline cut into dashes, appended to Out. GapStyle 0: gaps are left empty.
    void WriteDashedRecords(TObjectList<TSWFShapeRecord>& Out, uint16_t GapStyle) const;
    void ReadGradientXML(const IXMLNode& Node, TSWFGradientFill& Gradient, int MaxColors);

    TObjectList<TSWFShapeRecord> Records_;
    TSWFRect Bounds_;
    std::unique_ptr<TFlashEdges> Edges_;
    std::unique_ptr<TFlashLineStyle> DashPattern_;
    bool NoGapColor_ = true;
    uint16_t FillStyle0_ = 0;
    uint16_t FillStyle1_ = 0;
    bool Dashed_ = false;
    TObjectList<TSWFFillStyle> FillStyles_;
    uint16_t LineStyle_ = 0;
    std::unique_ptr<TSWFRGBA> GapColor_;
    TObjectList<TSWFLineStyle> LineStyles_;
};
