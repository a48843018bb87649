/*
 * Builds a morph shape character: a DefineMorphShape tag whose start and end edge lists are edited
 * through two TFlashEdges builders, plus paired start and end bounds, fill styles and line styles.
 * Each style call appends a style to the tag and points the current style change record at it.
 * Gradient and image fill matrices are computed from the bounds when the fill is added, so bounds
 * must be set first. Written as DefineMorphShape, or as DefineMorphShape2 when
 * UseDefineMorphShape2 is set; ReadFromXML applies child elements in document order through the
 * same calls.
 */
#include "movie/FlashObjectsMorph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "movie/FlashObjectsGeometry.h"
#include "movie/FlashObjectsImages.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFXMLTools.h"

namespace {

using flashgeometry::Clamp32;
using flashgeometry::LinearGradientMatrix;
using flashgeometry::RadialGradientCenter;
using flashgeometry::RadialGradientMatrix;
using flashgeometry::RoundOf;
using flashgeometry::SpreadRatio;

// Morph bitmap fills are always corrected for the players' half-pixel offset and short scale.
constexpr double ImageFillScaleAddend = 15.0 / 4096;
// Twips subtracted from both translate fields of every clip, fit and tile image fill.
constexpr int32_t ImageFillOffset = 5;
// Largest scale a matrix field holds.
constexpr double MaxImageFillScale = 16383;
// Twips the bounds are grown by on every side.
constexpr int32_t BoundsMargin = 10;

// The edges are widened on every side: 0, 0, 100, 50 becomes -10, -10, 110, 60, each clamped to
// the 32-bit range.
void SetGrownBounds(TSWFRect& Bounds, int64_t XMin, int64_t YMin, int64_t XMax, int64_t YMax) {
    Bounds.SetRect(Rect(Clamp32(XMin - BoundsMargin), Clamp32(YMin - BoundsMargin), Clamp32(XMax + BoundsMargin),
                        Clamp32(YMax + BoundsMargin)));
}

void ImageMatrix(TSWFMatrix& Matrix, const TSWFRect& Bounds, uint8_t Mode, float ScaleX, float ScaleY,
                 uint16_t ImageWidth, uint16_t ImageHeight) {
    // The fill starts at the bounds' corner less the offset: XMin 200 gives 195.
    Matrix.SetTranslate(Clamp32(int64_t(Bounds.XMin()) - ImageFillOffset),
                        Clamp32(int64_t(Bounds.YMin()) - ImageFillOffset));
    if (Mode == TFlashMorphShape::ifFit) {
        // An image without pixels counts as one pixel, so that the scale stays finite.
        const double sx = double(Bounds.GetWidth()) / std::max<uint16_t>(ImageWidth, 1) + ImageFillScaleAddend;
        const double sy = double(Bounds.GetHeight()) / std::max<uint16_t>(ImageHeight, 1) + ImageFillScaleAddend;
        // Capped at 16383 so that a tiny image in large bounds still fits the matrix field.
        Matrix.SetScale(float(std::min(sx, MaxImageFillScale)), float(std::min(sy, MaxImageFillScale)));
    } else {
        // Other modes take pixels to twips: a scale of 1 becomes 20.
        Matrix.SetScale(ScaleX * 20, ScaleY * 20);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TFlashMorphShape::TFlashMorphShape(TFlashMovie* Movie) : TFlashVisualObject(Movie) {
    Tag_ = std::make_unique<TSWFDefineMorphShape>();
    // The builders work on the tag's own record lists, so edits show up directly in the tag.
    StartEdges_ = std::make_unique<TFlashEdges>(Tag_->StartEdges);
    StartEdges_->Movie = Movie;
    EndEdges_ = std::make_unique<TFlashEdges>(Tag_->EndEdges);
    EndEdges_->Movie = Movie;
}

TFlashMorphShape::~TFlashMorphShape() {
    // The path builders refer to the tag's lists: they go first.
    StartEdges_.reset();
    EndEdges_.reset();
}

void TFlashMorphShape::OwnerChanged() {
    // Keeps both builders pointed at the movie that now owns the shape.
    StartEdges_->Movie = Owner();
    EndEdges_->Movie = Owner();
}

void TFlashMorphShape::SetCharacterID(uint16_t Value) {
    TFlashVisualObject::SetCharacterID(Value);
    // Kept in the tag too, which WriteToStream also refreshes.
    Tag_->CharacterID = Value;
}

// ---------------------------------------------------------------------------------------------
// Bounds

void TFlashMorphShape::SetStartBounds(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax) {
    // Multiplied in 64 bits before clamping: with a multiplier of 20, XMin 5 becomes 100 and then
    // 90 after growing.
    const int64_t m = GetMultiplier();
    SetGrownBounds(Tag_->StartBounds, XMin * m, YMin * m, XMax * m, YMax * m);
}

void TFlashMorphShape::SetEndBounds(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax) {
    const int64_t m = GetMultiplier();
    SetGrownBounds(Tag_->EndBounds, XMin * m, YMin * m, XMax * m, YMax * m);
}

// ---------------------------------------------------------------------------------------------
// Styles

TSWFStyleChangeRecord* TFlashMorphShape::StyleTarget() const {
    const TObjectList<TSWFShapeRecord>& records = Tag_->StartEdges;
    // With only one fill style the first record takes it; otherwise the last style change record
    // in the start edges does.
    if (Tag_->MorphFillStyles.Count() == 1) {
        if (records.Count() > 0 && records[0]->RecordKind == srStyleChange)
            return static_cast<TSWFStyleChangeRecord*>(records[0]);
        return nullptr;
    }
    for (int i = records.Count() - 1; i >= 0; --i)
        if (records[i]->RecordKind == srStyleChange) return static_cast<TSWFStyleChangeRecord*>(records[i]);
    return nullptr;
}

void TFlashMorphShape::SetFillStyle(uint16_t Index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    // The index is remembered only when a record took it; with no target it is 0.
    FillStyle_ = target ? Index : 0;
    if (target) target->SetFillStyle0(Index);
}

void TFlashMorphShape::SetLineStyleIndex(uint16_t Index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    LineStyle_ = target ? Index : 0;
    if (target) target->SetLineStyle(Index);
}

TSWFMorphFillStyle* TFlashMorphShape::AddFillStyle(std::unique_ptr<TSWFMorphFillStyle> Style) {
    TSWFMorphFillStyle* result = Style.get();
    Tag_->MorphFillStyles.Add(std::move(Style));
    // The new style's 1-based index is its count: the first style becomes 1.
    SetFillStyle(uint16_t(Tag_->MorphFillStyles.Count()));
    return result;
}

TSWFMorphLineStyle* TFlashMorphShape::AddLineStyle(std::unique_ptr<TSWFMorphLineStyle> Style) {
    // A null style is replaced by a default one.
    if (!Style) Style = std::make_unique<TSWFMorphLineStyle>();
    TSWFMorphLineStyle* result = Style.get();
    Tag_->MorphLineStyles.Add(std::move(Style));
    SetLineStyleIndex(uint16_t(Tag_->MorphLineStyles.Count()));
    return result;
}

TSWFMorphColorFill* TFlashMorphShape::SetSolidFill(TSWFRGBARec StartColor, TSWFRGBARec EndColor) {
    auto fill = std::make_unique<TSWFMorphColorFill>();
    fill->StartColor.SetRGBA(StartColor);
    fill->EndColor.SetRGBA(EndColor);
    TSWFMorphColorFill* result = fill.get();
    AddFillStyle(std::move(fill));
    return result;
}

TSWFMorphLineStyle* TFlashMorphShape::SetLineStyle(uint16_t StartWidth, uint16_t EndWidth, TSWFRGBARec StartColor,
                                                   TSWFRGBARec EndColor) {
    TSWFMorphLineStyle* style = AddLineStyle();
    // Width times multiplier is capped at 65535 instead of wrapping.
    style->StartWidth = uint16_t(std::min<int64_t>(int64_t(StartWidth) * GetMultiplier(), 0xFFFF));
    style->EndWidth = uint16_t(std::min<int64_t>(int64_t(EndWidth) * GetMultiplier(), 0xFFFF));
    style->StartColor.SetRGBA(StartColor);
    style->EndColor.SetRGBA(EndColor);
    return style;
}

void TFlashMorphShape::SetGradientRecords(TSWFMorphGradientFill& Fill, const std::vector<TSWFRGBARec>& StartColors,
                                          const std::vector<TSWFRGBARec>& EndColors) {
    // Every start colour needs its end colour; a morph gradient holds at most 8 records.
    if (EndColors.size() < StartColors.size()) RaiseListIndexError(int(EndColors.size()));
    // More than MaxRecords colours are cut to MaxRecords.
    const int count = std::min<int>(int(StartColors.size()), TSWFMorphGradientFill::MaxRecords);
    Fill.Count = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        Fill.GetStartColor(i + 1).SetRGBA(StartColors[size_t(i)]);
        Fill.GetEndColor(i + 1).SetRGBA(EndColors[size_t(i)]);
        // Start and end share the same evenly spread ratios; records are numbered from 1.
        Fill.SetStartRatio(i + 1, SpreadRatio(i, count));
        Fill.SetEndRatio(i + 1, SpreadRatio(i, count));
    }
}

TSWFMorphGradientFill* TFlashMorphShape::SetLinearGradient(const std::vector<TSWFRGBARec>& StartColors,
                                                           const std::vector<TSWFRGBARec>& EndColors,
                                                           float StartAngle, float EndAngle) {
    auto fill = std::make_unique<TSWFMorphGradientFill>();
    fill->FillStyleType = fillLinearGradient;
    SetGradientRecords(*fill, StartColors, EndColors);
    // The matrices use the bounds as they are now, which is why bounds are set before this call.
    LinearGradientMatrix(fill->StartMatrix, Tag_->StartBounds, StartAngle);
    LinearGradientMatrix(fill->EndMatrix, Tag_->EndBounds, EndAngle);
    TSWFMorphGradientFill* result = fill.get();
    AddFillStyle(std::move(fill));
    return result;
}

TSWFMorphGradientFill* TFlashMorphShape::SetLinearGradient2(TSWFRGBARec StartColor1, TSWFRGBARec StartColor2,
                                                            TSWFRGBARec EndColor1, TSWFRGBARec EndColor2,
                                                            float StartAngle, float EndAngle) {
    return SetLinearGradient({StartColor1, StartColor2}, {EndColor1, EndColor2}, StartAngle, EndAngle);
}

TSWFMorphGradientFill* TFlashMorphShape::SetRadialGradient(const std::vector<TSWFRGBARec>& StartColors,
                                                           const std::vector<TSWFRGBARec>& EndColors,
                                                           uint8_t StartCenterX, uint8_t StartCenterY,
                                                           uint8_t EndCenterX, uint8_t EndCenterY) {
    auto fill = std::make_unique<TSWFMorphGradientFill>();
    fill->FillStyleType = fillRadialGradient;
    SetGradientRecords(*fill, StartColors, EndColors);
    RadialGradientMatrix(fill->StartMatrix, Tag_->StartBounds, StartCenterX, StartCenterY);
    RadialGradientMatrix(fill->EndMatrix, Tag_->EndBounds, EndCenterX, EndCenterY);
    TSWFMorphGradientFill* result = fill.get();
    AddFillStyle(std::move(fill));
    return result;
}

TSWFMorphGradientFill* TFlashMorphShape::SetRadialGradient2(TSWFRGBARec StartColor1, TSWFRGBARec StartColor2,
                                                            TSWFRGBARec EndColor1, TSWFRGBARec EndColor2,
                                                            uint8_t StartCenterX, uint8_t StartCenterY,
                                                            uint8_t EndCenterX, uint8_t EndCenterY) {
    return SetRadialGradient({StartColor1, StartColor2}, {EndColor1, EndColor2}, StartCenterX, StartCenterY,
                             EndCenterX, EndCenterY);
}

TSWFMorphImageFill* TFlashMorphShape::SetImageFill(TFlashIDObject& Image, uint16_t ImageWidth, uint16_t ImageHeight,
                                                   uint8_t Mode, float StartScaleX, float StartScaleY,
                                                   float EndScaleX, float EndScaleY) {
    auto fill = std::make_unique<TSWFMorphImageFill>();
    fill->BitmapId = Image.GetCharacterID();
    // Every mode but tile uses the clip fill, fit included.
    fill->FillStyleType = Mode == ifTile ? fillTileBitmap : fillClipBitmap;
    // Other modes leave both matrices at their defaults.
    if (Mode == ifClip || Mode == ifFit || Mode == ifTile) {
        ImageMatrix(fill->StartMatrix, Tag_->StartBounds, Mode, StartScaleX, StartScaleY, ImageWidth, ImageHeight);
        ImageMatrix(fill->EndMatrix, Tag_->EndBounds, Mode, EndScaleX, EndScaleY, ImageWidth, ImageHeight);
    }
    TSWFMorphImageFill* result = fill.get();
    AddFillStyle(std::move(fill));
    // The bitmap must be defined before the morph that uses it.
    if (Owner()) {
        TObjectList<TBasedSWFObject>& objects = Owner()->GetObjectList();
        const int morphIndex = objects.IndexOf(this);
        const int imageIndex = objects.IndexOf(&Image);
        // An image listed after the morph is moved to the morph's place, so its definition is
        // written first.
        if (morphIndex >= 0 && imageIndex > morphIndex) objects.Move(imageIndex, morphIndex);
    }
    return result;
}

TSWFMorphImageFill* TFlashMorphShape::SetImageFill(TFlashImage& Image, uint8_t Mode, float StartScaleX,
                                                   float StartScaleY, float EndScaleX, float EndScaleY) {
    // The image's own size sets the fit scale.
    return SetImageFill(Image, Image.GetWidth(), Image.GetHeight(), Mode, StartScaleX, StartScaleY, EndScaleX,
                        EndScaleY);
}

// ---------------------------------------------------------------------------------------------
// Base operations

void TFlashMorphShape::Assign(const TBasedSWFObject& Source) {
    TFlashVisualObject::Assign(Source);
    const auto& source = AssignSource<TFlashMorphShape>(Source);
    // The style indexes are applied before the tag's records are copied in.
    SetFillStyle(source.FillStyle_);
    SetLineStyleIndex(source.LineStyle_);
    Tag_->Assign(*source.Tag_);
    UseDefineMorphShape2 = source.UseDefineMorphShape2;
}

uint8_t TFlashMorphShape::MinVersion() {
    // A DefineMorphShape2 tag in a file below version 8 would not be read.
    return UseDefineMorphShape2 ? 8 : 3;
}

void TFlashMorphShape::WriteToStream(TBitsEngine& BE) {
    // The id is refreshed in case it changed since it was set.
    Tag_->CharacterID = GetCharacterID();
    if (!UseDefineMorphShape2) {
        Tag_->WriteToStream(BE);
        return;
    }
    // The second form takes the bounds as edge bounds and the line styles in their second form.
    TSWFDefineMorphShape2 tag;
    // A second-form tag is made from the first one on each write.
    tag.Assign(*Tag_);
    tag.WriteToStream(BE);
}

// ---------------------------------------------------------------------------------------------
// XML form

void TFlashMorphShape::ReadGradientXML(const IXMLNode& Node, TSWFMorphGradientFill& Gradient) {
    // The node's name decides whether the start or the end records are filled.
    const bool isStart = SameText(Node.NodeName(), "StartShape");
    const std::vector<IXMLNode> children = XMLChildElements(Node);
    const int count = std::min<int>(int(children.size()), TSWFMorphGradientFill::MaxRecords);
    if (count == 0) return;   // the two default colours stay
    Gradient.Count = uint8_t(count);
    for (int j = 0; j < count; ++j) {
        const IXMLNode& child = children[size_t(j)];
        // An element without Ratio gets an even share based on the number of child elements.
        const auto ratio =
            uint8_t(ReadXMLAttr(child, "Ratio", int(SpreadRatio(j, int(children.size())))).AsInteger());
        const TSWFRGBARec color = ReadXMLColorRGBA(child, "Color");
        if (isStart) {
            Gradient.SetStartRatio(j + 1, ratio);
            Gradient.GetStartColor(j + 1).SetRGBA(color);
        } else {
            Gradient.SetEndRatio(j + 1, ratio);
            Gradient.GetEndColor(j + 1).SetRGBA(color);
        }
    }
}

void TFlashMorphShape::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashIDObject::ReadFromXML(Node, Settings);
    // Colours for gradients the XML leaves at their defaults.
    const TSWFRGBARec black = MakeSWFRGBA(0, 0, 0, 255), white = MakeSWFRGBA(255, 255, 255, 255);
    for (const IXMLNode& child : XMLChildElements(Node)) {
        const std::string name = child.NodeName();
        auto is = [&name](const char* text) { return SameText(name, text); };
        if (is("StartShape") || is("EndShape")) {
            const bool isStart = is("StartShape");
            TFlashEdges& edges = isStart ? *StartEdges_ : *EndEdges_;
            edges.ReadFromXML(child);
            // Explicit bounds go through the multiplier; bounds from the edges are used as they
            // are, only grown.
            if (child.HasAttribute("XMax")) {
                const TRect r = ReadXMLRect(child);
                if (isStart)
                    SetStartBounds(r.Left, r.Top, r.Right, r.Bottom);
                else
                    SetEndBounds(r.Left, r.Top, r.Right, r.Bottom);
            } else {
                const TRect r = edges.GetBounds();
                // Shapes should come before gradient and image fill elements, which read these
                // bounds when they are created.
                SetGrownBounds(isStart ? Tag_->StartBounds : Tag_->EndBounds, r.Left, r.Top, r.Right, r.Bottom);
            }
        } else if (is("FillStyles")) {
            ReadMorphFillStylesXML(child, Tag_->MorphFillStyles);
        } else if (is("LineStyles")) {
            ReadMorphLineStylesXML(child, Tag_->MorphLineStyles);
        } else if (is("RadialGradient") || is("LinearGradient")) {
            const bool radial = is("RadialGradient");
            const std::vector<IXMLNode> states = XMLChildElements(child);
            auto state = [&states](const char* stateName) -> const IXMLNode* {
                for (const IXMLNode& s : states)
                    if (SameText(s.NodeName(), stateName)) return &s;
                return nullptr;
            };
            const IXMLNode* start = state("StartShape");
            const IXMLNode* end = state("EndShape");
            TSWFMorphGradientFill* gradient;
            if (radial) {
                // Defaults: black to white at the start, white to black at the end, both centred
                // at 50, 50.
                gradient = SetRadialGradient2(black, white, white, black, 50, 50, 50, 50);
                // Recentred only when the state gives a centre; a missing coordinate counts as 50.
                if (start && (start->HasAttribute("XCenter") || start->HasAttribute("YCenter")))
                    RadialGradientCenter(gradient->StartMatrix, Tag_->StartBounds,
                                 ReadXMLAttr(*start, "XCenter", 50).AsDouble(),
                                 ReadXMLAttr(*start, "YCenter", 50).AsDouble());
                if (end && (end->HasAttribute("XCenter") || end->HasAttribute("YCenter")))
                    RadialGradientCenter(gradient->EndMatrix, Tag_->EndBounds, ReadXMLAttr(*end, "XCenter", 50).AsDouble(),
                                 ReadXMLAttr(*end, "YCenter", 50).AsDouble());
            } else {
                // A missing state or Angle gives angle 0.
                gradient = SetLinearGradient2(black, white, white, black,
                                              float(start ? ReadXMLAttr(*start, "Angle", 0).AsDouble() : 0),
                                              float(end ? ReadXMLAttr(*end, "Angle", 0).AsDouble() : 0));
            }
            // Colours and ratios from the states replace the default two records.
            if (start) ReadGradientXML(*start, *gradient);
            if (end) ReadGradientXML(*end, *gradient);
        } else if (is("SolidColor")) {
            SetSolidFill(ReadXMLColorRGBA(child, "StartColor"), ReadXMLColorRGBA(child, "EndColor"));
        } else if (is("ImageFill")) {
            // Fit unless Type is Clip or Tile.
            uint8_t mode = ifFit;
            if (child.HasAttribute("Type")) {
                const std::string type = child.Attributes("Type").AsString();
                if (SameText(type, "Clip")) mode = ifClip;
                else if (SameText(type, "Tile")) mode = ifTile;
            }
            TFlashImage* image = nullptr;
            if (Owner()) {
                if (child.HasAttribute("File")) {
                    // A File attribute adds a new image to the movie rather than looking one up.
                    image = Owner()->AddImage(Settings.ExpandPath(dkImage, child.Attributes("File").AsString()));
                } else {
                    int32_t id = -1;
                    if (child.HasAttribute("IDStr"))
                        id = Owner()->FindNamedID(child.Attributes("IDStr").AsString());
                    else if (child.HasAttribute("ID"))
                        id = child.Attributes("ID").AsInteger();
                    // IDStr wins over ID; a negative or missing id leaves no image.
                    if (id >= 0) image = Owner()->GetImageList().FindByID(uint16_t(id));
                }
            }
            // No owner or no matching image stops the whole read with an exception.
            if (!image) throw Exception("The image of a morph shape's image fill is not in the movie");
            SetImageFill(*image, mode, float(ReadXMLAttr(child, "StartScaleX", 1.0).AsDouble()),
                         float(ReadXMLAttr(child, "StartScaleY", 1.0).AsDouble()),
                         float(ReadXMLAttr(child, "EndScaleX", 1.0).AsDouble()),
                         float(ReadXMLAttr(child, "EndScaleY", 1.0).AsDouble()));
        } else if (is("LineStyle")) {
            // Widths are clamped to 0..65535 before SetLineStyle applies the multiplier.
            SetLineStyle(uint16_t(std::clamp(ReadXMLTwips(child, "StartWidth"), 0, 0xFFFF)),
                         uint16_t(std::clamp(ReadXMLTwips(child, "EndWidth"), 0, 0xFFFF)),
                         ReadXMLColorRGBA(child, "StartColor"), ReadXMLColorRGBA(child, "EndColor"));
        }
    }
    // Placed only after every child has been read, so the placed shape is complete.
    if (Node.HasAttribute("Depth") && Owner()) Owner()->PlaceObject(this, uint16_t(Node.Attributes("Depth").AsInteger()));
}

// ---------------------------------------------------------------------------------------------
// The movie's morph shape operation

TFlashMorphShape* TFlashMovie::AddMorphShape(std::unique_ptr<TFlashMorphShape> Shape) {
    // A null argument gets a new shape already tied to this movie.
    if (!Shape) Shape = std::make_unique<TFlashMorphShape>(this);
    TFlashMorphShape* shape = Shape.get();
    AddObject(std::move(Shape), true);
    // The morph shape list gets the same pointer that the object list now owns.
    GetMorphShapeList().Add(shape);
    return shape;
}
