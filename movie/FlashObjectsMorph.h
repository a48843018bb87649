// The movie builder's morph shape character: a start shape and an end shape drawn with two path
// builders over the same sequence of records, morph fill and line styles that hold each value for
// both states, written as a DefineMorphShape or DefineMorphShape2 tag.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/FlashObjectsEdges.h"
#include "swf/SWFObjectsMorph.h"

class TFlashMorphShape : public TFlashVisualObject {
public:
    // Modes of SetImageFill, as for shapes.
    static constexpr uint8_t ifClip = 0;   // clipped, scaled by the scales given
    static constexpr uint8_t ifFit = 1;    // clipped, stretched over each state's bounds
    static constexpr uint8_t ifTile = 2;   // repeating, scaled by the scales given

    explicit TFlashMorphShape(TFlashMovie* Movie = nullptr);
    ~TFlashMorphShape() override;

    // Written as DefineMorphShape2 (which needs version 8) when set.
    uint8_t UseDefineMorphShape2 = 0;

    // The two paths; draw both with the same sequence of records.
    TFlashEdges& GetStartEdges() { return *StartEdges_; }
    TFlashEdges& GetEndEdges() { return *EndEdges_; }
    TSWFDefineMorphShape& GetMorphTag() { return *Tag_; }

    // Bounds in API units, stored in twips and grown by 10 twips on every side.
    void SetStartBounds(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax);
    void SetEndBounds(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax);
    // Sizes of the bounds in twips.
    int32_t GetStartWidth() const { return Tag_->StartBounds.GetWidth(); }
    int32_t GetStartHeight() const { return Tag_->StartBounds.GetHeight(); }
    int32_t GetEndWidth() const { return Tag_->EndBounds.GetWidth(); }
    int32_t GetEndHeight() const { return Tag_->EndBounds.GetHeight(); }

    // Styles. Adding a style selects it on the style target (see SetFillStyle).
    TSWFMorphFillStyle* AddFillStyle(std::unique_ptr<TSWFMorphFillStyle> Style);
    // nullptr adds a new MORPHLINESTYLE.
    TSWFMorphLineStyle* AddLineStyle(std::unique_ptr<TSWFMorphLineStyle> Style = nullptr);
    // Sets the index and fill style 0 of the target: the first start record (a style change)
    // while the tag holds exactly one fill style, else the last style change of the start path.
    // Without a target the index becomes 0.
    void SetFillStyle(uint16_t Index);
    void SetLineStyleIndex(uint16_t Index);
    uint16_t FillStyleIndex() const { return FillStyle_; }
    uint16_t LineStyleIndex() const { return LineStyle_; }

    // Colours are packed RGBA (alpha in the top byte); widths in API units.
    TSWFMorphColorFill* SetSolidFill(TSWFRGBARec StartColor, TSWFRGBARec EndColor);
    TSWFMorphLineStyle* SetLineStyle(uint16_t StartWidth, uint16_t EndWidth, TSWFRGBARec StartColor,
                                     TSWFRGBARec EndColor);
    // Gradients over each state's bounds, which must be set first. Up to 8 records are kept; the
    // end colours pair with the start colours and must be as many (EListError otherwise).
    TSWFMorphGradientFill* SetLinearGradient(const std::vector<TSWFRGBARec>& StartColors,
                                             const std::vector<TSWFRGBARec>& EndColors, float StartAngle,
                                             float EndAngle);
    TSWFMorphGradientFill* SetLinearGradient2(TSWFRGBARec StartColor1, TSWFRGBARec StartColor2,
                                              TSWFRGBARec EndColor1, TSWFRGBARec EndColor2, float StartAngle,
                                              float EndAngle);
    // Centres in percent of each state's width and height.
    TSWFMorphGradientFill* SetRadialGradient(const std::vector<TSWFRGBARec>& StartColors,
                                             const std::vector<TSWFRGBARec>& EndColors, uint8_t StartCenterX,
                                             uint8_t StartCenterY, uint8_t EndCenterX, uint8_t EndCenterY);
    TSWFMorphGradientFill* SetRadialGradient2(TSWFRGBARec StartColor1, TSWFRGBARec StartColor2,
                                              TSWFRGBARec EndColor1, TSWFRGBARec EndColor2, uint8_t StartCenterX,
                                              uint8_t StartCenterY, uint8_t EndCenterX, uint8_t EndCenterY);
    // A bitmap fill of an image character of ImageWidth x ImageHeight pixels over both states'
    // bounds, which must be set first. The image is moved in front of the morph in the movie's
    // object list when it stands behind it.
    TSWFMorphImageFill* SetImageFill(TFlashIDObject& Image, uint16_t ImageWidth, uint16_t ImageHeight, uint8_t Mode,
                                     float StartScaleX, float StartScaleY, float EndScaleX, float EndScaleY);
    // The same for an image of the movie, at the image's own size.
    TSWFMorphImageFill* SetImageFill(TFlashImage& Image, uint8_t Mode, float StartScaleX, float StartScaleY,
                                     float EndScaleX, float EndScaleY);

    // The character copy, the two style indices, then the source's tag appended to this one's.
    void Assign(const TBasedSWFObject& Source) override;
    // 3; 8 when written as DefineMorphShape2.
    uint8_t MinVersion() override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void OwnerChanged() override;
    void SetCharacterID(uint16_t Value) override;

private:
    TSWFStyleChangeRecord* StyleTarget() const;
    void SetGradientRecords(TSWFMorphGradientFill& Fill, const std::vector<TSWFRGBARec>& StartColors,
                            const std::vector<TSWFRGBARec>& EndColors);
    void ReadGradientXML(const IXMLNode& Node, TSWFMorphGradientFill& Gradient);

    // The tag comes first: both path builders draw into its edge lists.
    std::unique_ptr<TSWFDefineMorphShape> Tag_;
    std::unique_ptr<TFlashEdges> EndEdges_;
    uint16_t FillStyle_ = 0;
    uint16_t LineStyle_ = 0;
    std::unique_ptr<TFlashEdges> StartEdges_;
};
