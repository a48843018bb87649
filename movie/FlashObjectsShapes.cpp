/*
 * Builds, styles and writes vector shapes for a movie. Edges append outline records to the shape's
 * record list, style calls append fill and line styles and select them by 1-based index on a
 * style-change record, and WriteToStream copies all of it into a DefineShape3 or DefineShape4 tag.
 * When a dash pattern with a positive length and a line style are present, TDasher re-walks the
 * records and cuts them into dashes and gaps. XML reading and the movie's Add* helpers drive the
 * same calls, so whatever bounds exist when a fill is added shape its gradient or bitmap matrix.
 */
#include "movie/FlashObjectsShapes.h"

#include "movie/FlashObjectsGeometry.h"
#include "movie/FlashObjectsImages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFXMLTools.h"

namespace {

using flashgeometry::Clamp32;
using flashgeometry::LinearGradientMatrix;
using flashgeometry::RadialGradientMatrix;
using flashgeometry::RoundOf;
using flashgeometry::SpreadRatio;

// Scale added to fitted bitmap fills, and offset of all bitmap fills, while the movie corrects
// bitmap fills for players below version 8.
constexpr double ImageFillScaleAddend = 15.0 / 4096;
constexpr int32_t ImageFillOffset = 5;
// Largest scale of a fitted bitmap fill.
constexpr double MaxImageFillScale = 16383;
// Twips per pixel of the dash pattern.
constexpr int64_t DashUnit = 20;

// The alpha sits in the top byte of the packed colour; anything below 255 makes the shape need
// RGBA colours.
bool IsTranslucent(TSWFRGBARec Color) { return (Color >> 24) < 255; }

// Cuts an outline into dashes: the pattern's lengths taken in turn, dashes drawn, gaps skipped
// with a move or drawn with the gap line style.
class TDasher {
public:
    // The pattern and the output list are held by reference, so both must outlive the dasher;
    // GapStyle 0 means gaps are skipped with moves.
    TDasher(const TFlashLineStyle& Pattern, TObjectList<TSWFShapeRecord>& Out, uint16_t GapStyle)
        : Pattern_(Pattern), Out_(Out), GapStyle_(GapStyle) {}

    // Each source style change yields exactly one output record. A nonzero line style becomes the
    // style that dashes return to after a gap. The move target is absolute, so the dasher's pen is
    // set to it rather than moved by it.
    void StyleChange(const TSWFStyleChangeRecord& Source) {
        auto change = std::make_unique<TSWFStyleChangeRecord>();
        if (Source.StateLineStyle && Source.LineStyle > 0) {
            Line_ = Source.LineStyle;
            change->SetLineStyle(Line_);
            change->SetFillStyle0(Source.FillStyle0);
            change->SetFillStyle1(Source.FillStyle0);
        }
        if (Source.StateMoveTo) {
            change->DeltaX = Source.DeltaX;
            change->DeltaY = Source.DeltaY;
            change->StateMoveTo = true;
            X_ = Source.DeltaX;
            Y_ = Source.DeltaY;
        }
        Out_.Add(std::move(change));
    }

    void End() { Out_.Add(std::make_unique<TSWFEndShapeRecord>()); }

    // Worked example with pattern {5, 3}, so a dash of 100 twips and a gap of 60, on a 300-twip
    // edge. Pieces are drawn over 0–100, skipped over 100–160 and drawn over 160–260. The last gap
    // is cut at 300, leaving a carry of 20 for the next edge. A zero-length item adds nothing but
    // still flips dash and gap.
    void Straight(int64_t DX, int64_t DY) {
        const int64_t length = RoundOf(std::sqrt(double(DX) * double(DX) + double(DY) * double(DY)));
        int64_t position = 0;
        while (position < length) {
            int64_t dash = NextDash();
            // A piece that runs past the edge's end is cut there, and the rest is kept as carry
            // for the next edge.
            if (position + dash > length) {
                Carry_ = position + dash - length;
                dash = length - position;
            }
            if (dash > 0) {
                // Pieces measured from the edge's start, so that they add up to the edge exactly.
                const int64_t fromX = RoundOf(double(DX) * double(position) / double(length));
                const int64_t fromY = RoundOf(double(DY) * double(position) / double(length));
                const int64_t toX = RoundOf(double(DX) * double(position + dash) / double(length));
                const int64_t toY = RoundOf(double(DY) * double(position + dash) / double(length));
                Piece(MakeLine(toX - fromX, toY - fromY), X_ + toX, Y_ + toY);
            }
            position += dash;
            On_ = !On_;
        }
        // Straight edges are relative, so the pen advances by the whole edge whatever pieces were
        // emitted.
        X_ += DX;
        Y_ += DY;
    }

    // The curve B(u) = 2u P1 + u^2 (P2 - 2 P1) from the edge's start is cut into pieces whose
    // chords are the dash lengths, each found by a short search on the parameter step.
    void Curved(int64_t CX, int64_t CY, int64_t AX, int64_t AY) {
        const double p1[2] = {double(CX), double(CY)};
        const double p2[2] = {double(CX + AX), double(CY + AY)};
        const double norm2 = std::max(1.0, p2[0] * p2[0] + p2[1] * p2[1]);
        auto curveAt = [&](double u, int axis) { return 2 * u * p1[axis] + u * u * (p2[axis] - 2 * p1[axis]); };
        auto slopeAt = [&](double u, int axis) { return 2 * p1[axis] + 2 * u * (p2[axis] - 2 * p1[axis]); };
        const int64_t endX = CX + AX, endY = CY + AY;
        // t is the parameter where the current piece starts, and h is the step to its end. h is
        // kept from one piece to the next, so the search starts from the last piece's step.
        double t = 0, h = 0.02;
        int64_t sx = 0, sy = 0;
        // Far more pieces than any dash pattern gives; a bound against a search that stalls.
        for (int pieces = 0; pieces < 100000; ++pieces) {
            // A zero length skips its phase entirely, so the next dash or gap follows at the same
            // point.
            const int64_t dash = NextDash();
            if (dash == 0) {
                On_ = !On_;
                continue;
            }
            // The search compares squared chord lengths, so the target is the squared dash length.
            const double target = double(dash) * double(dash);
            double a = target, u = t;
            int64_t qx = sx, qy = sy;
            for (int i = 1; i <= 100; ++i) {
                // The step is corrected in proportion to the squared-length error, scaled by the
                // squared chord of the whole curve. Any nonzero correction is made at least
                // 0.01/i, so the search keeps moving while its steps shrink.
                double c = (target - a) / norm2;
                if (c != 0 && std::fabs(c) < 0.01 / i) c = c > 0 ? 0.01 / i : -0.01 / i;
                h += c;
                u = t + h;
                // When the step overshoots the curve's end, u is held at 1. What the dash has left
                // beyond the straight distance to the end becomes the carry.
                if (u > 1) {
                    u = 1;
                    Carry_ = RoundOf(double(dash) - std::hypot(double(endX - sx), double(endY - sy)));
                }
                qx = RoundOf(curveAt(u, 0));
                qy = RoundOf(curveAt(u, 1));
                a = double(qx - sx) * double(qx - sx) + double(qy - sy) * double(qy - sy);
                // A carry only stands while the piece is still shorter than the dash.
                if (Carry_ != 0 && a > target) Carry_ = 0;
                // The search stops once the squared chord is within 50 of the target, or after 100
                // tries.
                if (std::fabs(a - target) < 50) break;
            }
            // A remainder that only ends the curve without covering a whole dash carries nothing.
            if (Carry_ < 0 || u < 1) Carry_ = 0;
            const int64_t dx = qx - sx, dy = qy - sy;
            int64_t control[2] = {0, 0};
            // For each axis, r and q are the slopes at the piece's ends and d its rounded chord.
            // For an exact quadratic d = (u−t)(r+q)/2, and the formula then reduces to r(u−t)/2,
            // the sub-curve's control offset. Equal slopes leave the control at 0.
            for (int axis = 0; axis < 2; ++axis) {
                const double r = slopeAt(t, axis), q = slopeAt(u, axis);
                const double d = double(axis == 0 ? dx : dy);
                if (r != q) control[axis] = RoundOf(r * (d - q * (u - t)) / (r - q));
            }
            // The start always advances by at least 1e-4, so a collapsed step cannot repeat the
            // same piece.
            t += std::max(h, 1e-4);
            sx = qx;
            sy = qy;
            std::unique_ptr<TSWFShapeRecord> edge;
            // Short pieces (under 20 twips on an axis, or a dash under 100) are written as
            // straight lines. So are pieces whose control offsets cancel, which includes both
            // being 0.
            if (std::llabs(dx) < 20 || std::llabs(dy) < 20 || dash < 100 || control[1] == -control[0])
                edge = MakeLine(dx, dy);
            else
                edge = MakeCurve(control[0], control[1], dx - control[0], dy - control[1]);
            Piece(std::move(edge), X_ + qx, Y_ + qy);
            On_ = !On_;
            // Dashing of this curve ends after the piece that reaches its end or leaves a carry.
            if (Carry_ > 0 || u >= 1) break;
        }
        // Whatever the search left of the curve is drawn as it stands, so that the outline goes on
        // from the edge's true end.
        if (sx != endX || sy != endY) Piece(MakeLine(endX - sx, endY - sy), X_ + endX, Y_ + endY);
        X_ += endX;
        Y_ += endY;
    }

private:
    // A carried remainder flips the phase back, because it continues the dash or gap that was cut.
    // In the Straight example, the carry of 20 resumes the gap. Only fresh pattern items advance
    // Index_. Callers ensure that Count is nonzero, so the modulo is defined.
    int64_t NextDash() {
        if (Carry_ > 0) {
            // The dash cut at the end of the last edge goes on.
            const int64_t dash = Carry_;
            Carry_ = 0;
            On_ = !On_;
            return dash;
        }
        // Pattern items are counted in pixels, so an item of 5 gives 100 twips.
        const int64_t dash = int64_t(Pattern_.Items(Index_ % Pattern_.Count())) * DashUnit;
        ++Index_;
        return dash;
    }

    static std::unique_ptr<TSWFShapeRecord> MakeLine(int64_t DX, int64_t DY) {
        // A zero-length piece yields no record; Piece then draws nothing, or for a gap emits only
        // the style switches or move.
        if (DX == 0 && DY == 0) return nullptr;
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = Clamp32(DX);
        edge->DeltaY = Clamp32(DY);
        return edge;
    }

    static std::unique_ptr<TSWFShapeRecord> MakeCurve(int64_t CX, int64_t CY, int64_t AX, int64_t AY) {
        auto curve = std::make_unique<TSWFCurvedEdgeRecord>();
        curve->ControlDeltaX = Clamp32(CX);
        curve->ControlDeltaY = Clamp32(CY);
        curve->AnchorDeltaX = Clamp32(AX);
        curve->AnchorDeltaY = Clamp32(AY);
        return curve;
    }

    // A dash draws the edge; a gap moves to its end, or draws the edge with the gap style.
    void Piece(std::unique_ptr<TSWFShapeRecord> Edge, int64_t EndX, int64_t EndY) {
        if (On_) {
            if (Edge) Out_.Add(std::move(Edge));
            return;
        }
        if (GapStyle_ == 0) {
            auto move = std::make_unique<TSWFStyleChangeRecord>();
            move->SetLineStyle(Line_);
            move->DeltaX = Clamp32(EndX);
            move->DeltaY = Clamp32(EndY);
            move->StateMoveTo = true;
            Out_.Add(std::move(move));
            return;
        }
        // With a gap style, the piece is drawn in that style and then switched back to the
        // remembered dash style.
        auto gap = std::make_unique<TSWFStyleChangeRecord>();
        gap->SetLineStyle(GapStyle_);
        Out_.Add(std::move(gap));
        if (Edge) Out_.Add(std::move(Edge));
        auto back = std::make_unique<TSWFStyleChangeRecord>();
        back->SetLineStyle(Line_);
        Out_.Add(std::move(back));
    }

    const TFlashLineStyle& Pattern_;
    TObjectList<TSWFShapeRecord>& Out_;
    uint16_t GapStyle_;
    // True while a dash is being drawn, false during a gap.
    bool On_ = true;
    // Length of the dash or gap that was cut at the end of the last edge; 0 when nothing is
    // carried.
    int64_t Carry_ = 0;
    // Count of pattern items used so far; taken modulo the pattern length.
    int Index_ = 0;
    // Line style restored after each gap and kept on gap moves; set only by nonzero source line
    // styles.
    uint16_t Line_ = 0;
    int64_t X_ = 0, Y_ = 0;   // where the source path stands
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TFlashShape::TFlashShape(TFlashMovie* Movie) : TFlashVisualObject(Movie) {
    // The edges builder writes straight into Records_, so drawing calls on GetEdges() change what
    // this shape writes.
    Edges_ = std::make_unique<TFlashEdges>(Records_);
    Edges_->Movie = Movie;
}

TFlashShape::~TFlashShape() = default;

void TFlashShape::OwnerChanged() {
    // Keeps the edge builder pointed at the current owning movie.
    Edges_->Movie = Owner();
}

// ---------------------------------------------------------------------------------------------
// Styles

TSWFStyleChangeRecord* TFlashShape::StyleTarget() const {
    // Styles go onto the newest style-change record, or else onto a style change that is the first
    // record. With neither, there is nothing to set.
    if (StylesOnLastRecord) return GetLastStyleChange();
    if (Records_.Count() > 0 && Records_[0]->RecordKind == srStyleChange)
        return static_cast<TSWFStyleChangeRecord*>(Records_[0]);
    return nullptr;
}

void TFlashShape::SetFillStyle0(uint16_t Index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    // The remembered index is 0 when no record can take it, so Assign and later reads see the
    // style as unset.
    FillStyle0_ = target ? Index : 0;
    if (target) target->SetFillStyle0(Index);
}

void TFlashShape::SetFillStyle1(uint16_t Index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    FillStyle1_ = target ? Index : 0;
    if (target) target->SetFillStyle1(Index);
}

void TFlashShape::SetLineStyleIndex(uint16_t Index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    LineStyle_ = target ? Index : 0;
    if (target) target->SetLineStyle(Index);
}

// Style indices are 1-based, with 0 meaning none: after a third fill style is added, fill style 1
// becomes 3.
TSWFFillStyle* TFlashShape::AddFillStyle(std::unique_ptr<TSWFFillStyle> Style) {
    TSWFFillStyle* result = Style.get();
    FillStyles_.Add(std::move(Style));
    SetFillStyle1(uint16_t(FillStyles_.Count()));
    return result;
}

// The style must already be in this shape's list; it is reselected, not added again.
TSWFFillStyle* TFlashShape::AddFillStyle(TSWFFillStyle* Style) {
    const int index = FillStyles_.IndexOf(Style);
    if (index < 0) RaiseListIndexError(index);
    SetFillStyle1(uint16_t(index + 1));
    return Style;
}

TSWFLineStyle* TFlashShape::AddLineStyle(std::unique_ptr<TSWFLineStyle> Style) {
    // An empty pointer stands for a new default line style.
    if (!Style) Style = std::make_unique<TSWFLineStyle>();
    TSWFLineStyle* result = Style.get();
    LineStyles_.Add(std::move(Style));
    SetLineStyleIndex(uint16_t(LineStyles_.Count()));
    return result;
}

TSWFLineStyle* TFlashShape::AddLineStyle(TSWFLineStyle* Style) {
    // A null pointer adds and selects a fresh default line style.
    if (!Style) return AddLineStyle(std::unique_ptr<TSWFLineStyle>());
    const int index = LineStyles_.IndexOf(Style);
    if (index < 0) RaiseListIndexError(index);
    SetLineStyleIndex(uint16_t(index + 1));
    return Style;
}

TSWFColorFill* TFlashShape::SetSolidFill(TSWFRGBARec Color) {
    if (IsTranslucent(Color)) HasAlpha = true;
    auto fill = std::make_unique<TSWFColorFill>();
    fill->Color.SetRGBA(Color);
    TSWFColorFill* result = fill.get();
    AddFillStyle(std::move(fill));
    return result;
}

TSWFColorFill* TFlashShape::SetSolidColor(const TSWFRGBRec& Color) {
    return SetSolidFill(RGBToSWFRGBA(Color, 255));
}

TSWFLineStyle* TFlashShape::SetLineStyle(uint16_t Width, TSWFRGBARec Color) {
    TSWFLineStyle* style = AddLineStyle(std::unique_ptr<TSWFLineStyle>());
    // The width is scaled by the movie's multiplier and capped at 0xFFFF; for example, width 2
    // with multiplier 20 gives 40.
    style->Width = uint16_t(std::min<int64_t>(int64_t(Width) * GetMultiplier(), 0xFFFF));
    style->Color.SetRGBA(Color);
    if (IsTranslucent(Color)) HasAlpha = true;
    return style;
}

TSWFLineStyle* TFlashShape::SetLineStyleRGB(uint16_t Width, const TSWFRGBRec& Color) {
    return SetLineStyle(Width, RGBToSWFRGBA(Color, 255));
}

TSWFGradientFill* TFlashShape::SetLinearGradient(const std::vector<TSWFRGBARec>& Colors, float Angle) {
    auto fill = std::make_unique<TSWFGradientFill>();
    // A gradient holds at most 15 records.
    const int count = std::min<int>(int(Colors.size()), TSWFBaseGradientFill::MaxRecords);
    fill->Count = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        fill->GetGradientColor(i + 1).SetRGBA(Colors[size_t(i)]);
        fill->SetGradientRatio(i + 1, SpreadRatio(i, count));
        if (IsTranslucent(Colors[size_t(i)])) HasAlpha = true;
    }
    // The matrix is taken from the shape's bounds as they stand now, so bounds must be set before
    // the gradient is added.
    LinearGradientMatrix(fill->Matrix, Bounds_, Angle);
    TSWFGradientFill* result = fill.get();
    AddFillStyle(std::move(fill));
    return result;
}

TSWFGradientFill* TFlashShape::SetLinearGradient2(TSWFRGBARec Color1, TSWFRGBARec Color2, float Angle) {
    return SetLinearGradient({Color1, Color2}, Angle);
}

TSWFGradientFill* TFlashShape::SetRadialGradient(const std::vector<TSWFRGBARec>& Colors, uint8_t CenterX,
                                                 uint8_t CenterY) {
    auto fill = std::make_unique<TSWFGradientFill>();
    fill->FillType = fillRadialGradient;
    // Radial gradients keep at most 8 colours.
    const int count = std::min<int>(int(Colors.size()), 8);
    fill->Count = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        fill->GetGradientColor(i + 1).SetRGBA(Colors[size_t(i)]);
        fill->SetGradientRatio(i + 1, SpreadRatio(i, count));
        if (IsTranslucent(Colors[size_t(i)])) HasAlpha = true;
    }
    // CenterX and CenterY are passed on with the current bounds; the XML reader passes 50 for both
    // by default.
    RadialGradientMatrix(fill->Matrix, Bounds_, CenterX, CenterY);
    TSWFGradientFill* result = fill.get();
    AddFillStyle(std::move(fill));
    return result;
}

TSWFGradientFill* TFlashShape::SetRadialGradient2(TSWFRGBARec Color1, TSWFRGBARec Color2, uint8_t CenterX,
                                                  uint8_t CenterY) {
    return SetRadialGradient({Color1, Color2}, CenterX, CenterY);
}

TSWFImageFill* TFlashShape::SetImageFill(TFlashIDObject& Image, uint16_t ImageWidth, uint16_t ImageHeight,
                                         uint8_t Mode, float ScaleX, float ScaleY) {
    auto fill = std::make_unique<TSWFImageFill>();
    fill->BitmapID = Image.GetCharacterID();
    // Players below version 8 draw bitmap fills half a pixel off and a little small.
    const bool correct = Owner() && Owner()->ImageFillCorrection();
    const int32_t offset = correct ? ImageFillOffset : 0;
    const double addend = correct ? ImageFillScaleAddend : 0;
    // The fill is anchored at the shape's top-left corner, shifted by the correction offset when
    // it applies.
    const int32_t x = Clamp32(int64_t(Bounds_.XMin()) - offset), y = Clamp32(int64_t(Bounds_.YMin()) - offset);
    switch (Mode) {
        case ifClip:
        case ifTile:
            fill->FillType = Mode == ifTile ? fillTileBitmap : fillClipBitmap;
            fill->Matrix.SetTranslate(x, y);
            // Clip and tile fills are scaled by 20, the twips per pixel, times the caller's scale.
            fill->Matrix.SetScale(ScaleX * 20, ScaleY * 20);
            break;
        case ifFit: {
            fill->FillType = fillClipBitmap;
            fill->Matrix.SetTranslate(x, y);
            // An image without pixels counts as one pixel, so that the scale stays finite.
            const double sx = double(Bounds_.GetWidth()) / std::max<uint16_t>(ImageWidth, 1) + addend;
            const double sy = double(Bounds_.GetHeight()) / std::max<uint16_t>(ImageHeight, 1) + addend;
            fill->Matrix.SetScale(float(std::min(sx, MaxImageFillScale)), float(std::min(sy, MaxImageFillScale)));
            break;
        }
        // Other modes give a clipped bitmap with the matrix left as constructed.
        default: fill->FillType = fillClipBitmap; break;
    }
    TSWFImageFill* result = fill.get();
    AddFillStyle(std::move(fill));
    // The bitmap must be defined before the shape that uses it.
    if (Owner()) {
        TObjectList<TBasedSWFObject>& objects = Owner()->GetObjectList();
        const int shapeIndex = objects.IndexOf(this);
        const int imageIndex = objects.IndexOf(&Image);
        // When the image comes after the shape in the movie's object list, it is moved to the
        // shape's position, ahead of it.
        if (shapeIndex >= 0 && imageIndex > shapeIndex) objects.Move(imageIndex, shapeIndex);
    }
    return result;
}

TFlashLineStyle& TFlashShape::GetDashPattern() {
    // Asking for the pattern is what turns dashing on; the pattern is created empty on first use.
    if (!DashPattern_) DashPattern_ = std::make_unique<TFlashLineStyle>();
    Dashed_ = true;
    return *DashPattern_;
}

TSWFRGBA& TFlashShape::GetGapColor() {
    // Asking for the gap colour is what makes gaps drawn rather than skipped.
    if (!GapColor_) GapColor_ = std::make_unique<TSWFRGBA>(true);
    NoGapColor_ = false;
    return *GapColor_;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void TFlashShape::SetBounds(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax) {
    const int64_t m = GetMultiplier();
    // Coordinates are scaled by the movie's multiplier and clamped to 32 bits.
    Bounds_.SetRect(Rect(Clamp32(XMin * m), Clamp32(YMin * m), Clamp32(XMax * m), Clamp32(YMax * m)));
}

void TFlashShape::CalcBounds() {
    // Replaces any bounds set earlier with the extent of the recorded edges.
    Bounds_.SetRect(Edges_->GetBounds());
}

int32_t TFlashShape::GetWidth(bool InTwips) const {
    const int32_t width = GetXMax() - GetXMin();
    // Only the twips form is scaled by the multiplier.
    return InTwips ? width * GetMultiplier() : width;
}

int32_t TFlashShape::GetHeight(bool InTwips) const {
    const int32_t height = GetYMax() - GetYMin();
    return InTwips ? height * GetMultiplier() : height;
}

TSWFStyleChangeRecord* TFlashShape::GetLastStyleChange() const {
    // Scans from the end, so the newest style change wins.
    for (int i = Records_.Count() - 1; i >= 0; --i)
        if (Records_[i]->RecordKind == srStyleChange) return static_cast<TSWFStyleChangeRecord*>(Records_[i]);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Base operations

void TFlashShape::Assign(const TBasedSWFObject& Source) {
    TFlashVisualObject::Assign(Source);
    const auto& source = AssignSource<TFlashShape>(Source);
    // The indices pass through the setters, so they only take effect when this shape has a
    // style-change record to hold them.
    SetFillStyle0(source.FillStyle0_);
    SetFillStyle1(source.FillStyle1_);
    SetLineStyleIndex(source.LineStyle_);
    HasAlpha = source.HasAlpha;
}

bool TFlashShape::UsesAlpha() const {
    // A translucent gap colour needs RGBA colours as much as the shape's own colours do.
    return HasAlpha || (Dashed_ && !NoGapColor_ && GapColor_ && GapColor_->A() < 255);
}

uint8_t TFlashShape::MinVersion() {
    // DefineShape4 exists from version 8 on.
    if (UseDefineShape4) return 8;
    // Otherwise 3 when RGBA colours are needed, else 2.
    return UsesAlpha() ? 3 : 2;
}

bool TFlashShape::DashingApplies(const TSWFDefineShape& Tag) const {
    // A tag with no line styles has no outline to dash.
    if (!Dashed_ || !DashPattern_ || Tag.LineStyles.Count() == 0) return false;
    // A pattern of zero lengths only would never advance along the outline.
    for (int i = 0; i < DashPattern_->Count(); ++i)
        if (DashPattern_->Items(i) > 0) return true;
    return false;
}

void TFlashShape::WriteToStream(TBitsEngine& BE) {
    uint16_t widest = 0;
    // The widest line decides how far the written bounds must grow past the edges.
    for (const TSWFLineStyle* style : LineStyles_) widest = std::max(widest, style->Width);

    // Shape tags write the shape's styles and records; lists they only borrow do not own them.
    std::unique_ptr<TSWFDefineShape> tag;
    // DefineShape4 needs LineStyle2 entries, so plain styles are converted into new owned copies
    // holding only width and colour.
    if (UseDefineShape4) {
        auto shape4 = std::make_unique<TSWFDefineShape4>();
        for (const TSWFLineStyle* style : LineStyles_) {
            if (dynamic_cast<const TSWFLineStyle2*>(style)) {
                shape4->LineStyles.Add(CopyLineStyle(*style));
            } else {
                auto style2 = std::make_unique<TSWFLineStyle2>();
                style2->Width = style->Width;
                style2->Color.Assign(style->Color);
                shape4->LineStyles.Add(std::move(style2));
            }
        }
        // Edge bounds are the shape's own bounds, without the line-width growth added below.
        shape4->EdgeBounds.Assign(Bounds_);
        tag = std::move(shape4);
    } else {
        auto shape3 = std::make_unique<TSWFDefineShape3>();
        // 32 and 22 are the SWF codes of DefineShape3 and DefineShape2, chosen by whether RGBA
        // colours are used.
        shape3->TagID = UsesAlpha() ? 32 : 22;
        shape3->LineStyles.SetOwnsObjects(false);
        for (TSWFLineStyle* style : LineStyles_) shape3->LineStyles.AddRef(style);
        tag = std::move(shape3);
    }
    tag->ShapeId = GetCharacterID();
    tag->HasAlpha = UseDefineShape4 || UsesAlpha();   // DefineShape4 colours are always RGBA
    tag->FillStyles.SetOwnsObjects(false);
    for (TSWFFillStyle* style : FillStyles_) tag->FillStyles.AddRef(style);
    // Half the widest line is added on each side; for example, a width of 40 twips grows every
    // edge of the bounds by 20.
    const int32_t grow = widest / 2;
    tag->ShapeBounds.SetRect(Rect(Clamp32(int64_t(Bounds_.XMin()) - grow), Clamp32(int64_t(Bounds_.YMin()) - grow),
                                  Clamp32(int64_t(Bounds_.XMax()) + grow), Clamp32(int64_t(Bounds_.YMax()) + grow)));

    // The gap style is the tag's own, so that writing twice does not add it twice.
    std::unique_ptr<TSWFLineStyle> gapStyle;
    if (DashingApplies(*tag)) {
        uint16_t gapIndex = 0;
        // Without a gap colour, gapIndex stays 0 and the dasher skips gaps with moves.
        if (!NoGapColor_ && GapColor_) {
            if (UseDefineShape4)
                gapStyle = std::make_unique<TSWFLineStyle2>();
            else
                gapStyle = std::make_unique<TSWFLineStyle>();
            // Gaps take the width of the tag's first line style.
            gapStyle->Width = tag->LineStyles[0]->Width;
            gapStyle->Color.Assign(*GapColor_);
            if (tag->LineStyles.OwnsObjects())
                tag->LineStyles.Add(std::move(gapStyle));
            else
                tag->LineStyles.AddRef(gapStyle.get());
            // Appended last, so the gap style's 1-based index equals the list's count.
            gapIndex = uint16_t(tag->LineStyles.Count());
        }
        WriteDashedRecords(tag->Edges, gapIndex);
    } else {
        tag->Edges.SetOwnsObjects(false);
        // Without dashing, the shape's own records are borrowed unchanged.
        for (TSWFShapeRecord* record : Records_) tag->Edges.AddRef(record);
    }
    tag->WriteToStream(BE);
}

void TFlashShape::WriteDashedRecords(TObjectList<TSWFShapeRecord>& Out, uint16_t GapStyle) const {
    // A closed, filled path is first written whole without outline, so that the fill stays whole.
    const bool closed = Edges_->PenX() == Edges_->ContourStartX() && Edges_->PenY() == Edges_->ContourStartY();
    if (closed && Records_.Count() > 0 && FillStyles_.Count() > 0) {
        CopyShapeRecordList(Records_, Out);
        for (TSWFShapeRecord* record : Out)
            if (record->RecordKind == srStyleChange) {
                auto* change = static_cast<TSWFStyleChangeRecord*>(record);
                // In the copy, line styles are cleared, so the first pass fills the shape without
                // outline.
                if (change->StateLineStyle) change->LineStyle = 0;
            }
    }
    // The dashed outline is appended after any fill pass, re-walking the original records.
    TDasher dasher(*DashPattern_, Out, GapStyle);
    for (const TSWFShapeRecord* record : Records_) {
        switch (record->RecordKind) {
            case srEndShape: dasher.End(); break;
            case srStyleChange: dasher.StyleChange(*static_cast<const TSWFStyleChangeRecord*>(record)); break;
            case srStraightEdge: {
                const auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                dasher.Straight(edge->DeltaX, edge->DeltaY);
                break;
            }
            case srCurvedEdge: {
                const auto* curve = static_cast<const TSWFCurvedEdgeRecord*>(record);
                dasher.Curved(curve->ControlDeltaX, curve->ControlDeltaY, curve->AnchorDeltaX, curve->AnchorDeltaY);
                break;
            }
            default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// XML form

void TFlashShape::ReadGradientXML(const IXMLNode& Node, TSWFGradientFill& Gradient, int MaxColors) {
    const std::vector<IXMLNode> children = XMLChildElements(Node);
    const int count = std::min<int>(int(children.size()), MaxColors);
    // With no child colours, the gradient keeps the colours it already has.
    if (count == 0) return;   // the two default colours stay
    Gradient.Count = uint8_t(count);
    for (int j = 0; j < count; ++j) {
        const IXMLNode& child = children[size_t(j)];
        Gradient.SetGradientRatio(
            j + 1, uint8_t(ReadXMLAttr(child, "Ratio", int(SpreadRatio(j, int(children.size())))).AsInteger()));
        const TSWFRGBARec color = ReadXMLColorRGBA(child, "Color");
        Gradient.GetGradientColor(j + 1).SetRGBA(color);
        if (IsTranslucent(color)) HasAlpha = true;
    }
}

void TFlashShape::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashIDObject::ReadFromXML(Node, Settings);
    // Bounds come from the attributes when XMax is present; otherwise they come from the Edges
    // element once it is read.
    const bool hasBounds = Node.HasAttribute("XMax");
    if (hasBounds) {
        const TRect r = ReadXMLRect(Node);
        SetBounds(r.Left, r.Top, r.Right, r.Bottom);
    }
    const TSWFRGBARec black = MakeSWFRGBA(0, 0, 0, 255), white = MakeSWFRGBA(255, 255, 255, 255);
    for (const IXMLNode& child : XMLChildElements(Node)) {
        const std::string name = child.NodeName();
        auto is = [&name](const char* text) { return SameText(name, text); };
        if (is("Edges")) {
            Edges_->ReadFromXML(child);
            // Gradient and image matrices use Bounds_ as it stands. When bounds come from the
            // edges, an Edges element must come before any gradient element.
            if (!hasBounds) CalcBounds();
        } else if (is("FillStyles")) {
            const int first = FillStyles_.Count();
            ReadFillStylesXML(child, FillStyles_, true);
            // Only the newly read styles are scanned, for translucent solid colours and gradient
            // colours.
            for (int i = first; i < FillStyles_.Count(); ++i) {
                TSWFFillStyle* style = FillStyles_[i];
                if (auto* solid = dynamic_cast<TSWFColorFill*>(style); solid && solid->Color.A() < 255) HasAlpha = true;
                if (auto* gradient = dynamic_cast<TSWFBaseGradientFill*>(style))
                    for (int r = 1; r <= std::min<int>(gradient->Count, TSWFBaseGradientFill::MaxRecords); ++r)
                        if (gradient->GetGradientColor(r).A() < 255) HasAlpha = true;
            }
        } else if (is("LineStyles")) {
            const int first = LineStyles_.Count();
            ReadLineStylesXML(child, LineStyles_, true);
            for (int i = first; i < LineStyles_.Count(); ++i)
                if (LineStyles_[i]->Color.A() < 255) HasAlpha = true;
        } else if (is("RadialGradient")) {
            // The default gradient is black to white; child elements may replace it.
            TSWFGradientFill* gradient = SetRadialGradient2(black, white, 50, 50);
            if (child.HasAttribute("XCenter") || child.HasAttribute("YCenter")) {
                const double cx = ReadXMLAttr(child, "XCenter", 50).AsDouble();
                const double cy = ReadXMLAttr(child, "YCenter", 50).AsDouble();
                // Centre values are percentages of the bounds. For example, a width of 2000, an
                // XMin of 100 and an XCenter of 25 give 2000/100×25 + 100 = 600.
                gradient->Matrix.SetTranslate(Clamp32(RoundOf(Bounds_.GetWidth() / 100.0 * cx) + Bounds_.XMin()),
                                              Clamp32(RoundOf(Bounds_.GetHeight() / 100.0 * cy) + Bounds_.YMin()));
            }
            ReadGradientXML(child, *gradient, 8);
        } else if (is("LinearGradient")) {
            TSWFGradientFill* gradient =
                SetLinearGradient2(black, white, float(ReadXMLAttr(child, "Angle", 0).AsDouble()));
            ReadGradientXML(child, *gradient, TSWFBaseGradientFill::MaxRecords);
        } else if (is("SolidColor")) {
            SetSolidFill(ReadXMLColorRGBA(child, "Color"));
        } else if (is("LineStyle")) {
            // Width is read in twips and clamped to 16 bits before SetLineStyle scales it by the
            // multiplier.
            SetLineStyle(uint16_t(std::clamp(ReadXMLTwips(child, "Width"), 0, 0xFFFF)),
                         ReadXMLColorRGBA(child, "Color"));
            if (child.HasAttribute("BgColor")) GetGapColor().SetRGBA(ReadXMLColorRGBA(child, "BgColor"));
            if (child.HasAttribute("Ext")) {
                TStringList lengths;
                // Ext holds comma-separated dash lengths; at most 255 are kept, each clamped to
                // 0–255.
                lengths.SetCommaText(child.Attributes("Ext").AsString());
                TFlashLineStyle& pattern = GetDashPattern();
                pattern.SetCount(uint8_t(std::min(lengths.Count(), 255)));
                for (int i = 0; i < pattern.Count(); ++i)
                    pattern.SetItem(i, uint8_t(std::clamp(StrToInt(Trim(lengths[i])), 0, 255)));
            }
        }
    }
    // The node's own Color attribute is read last, so its solid fill becomes the selected fill
    // style 1.
    if (Node.HasAttribute("Color")) SetSolidFill(ReadXMLColorRGBA(Node, "Color"));
}

// ---------------------------------------------------------------------------------------------
// The movie's shape operations

TFlashShape* TFlashMovie::AddShape(std::unique_ptr<TFlashShape> Shape) {
    // Without a shape, a fresh one tied to this movie is created.
    if (!Shape) Shape = std::make_unique<TFlashShape>(this);
    TFlashShape* shape = Shape.get();
    AddObject(std::move(Shape), true);
    // The shape is recorded both as a movie object and in the movie's shape list.
    GetShapeList().Add(shape);
    return shape;
}

TFlashShape* TFlashMovie::AddRectangle(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax) {
    TFlashShape* shape = AddShape();
    // Bounds are set from the given box before the edges are drawn from its top-left corner.
    shape->SetBounds(XMin, YMin, XMax, YMax);
    shape->GetEdges().MoveTo(XMin, YMin);
    shape->GetEdges().MakeRectangle(XMax - XMin, YMax - YMin);
    shape->GetEdges().EndShape();
    return shape;
}

TFlashShape* TFlashMovie::AddRoundRect(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax, int32_t Radius) {
    TFlashShape* shape = AddShape();
    shape->SetBounds(XMin, YMin, XMax, YMax);
    shape->GetEdges().MoveTo(XMin, YMin);
    shape->GetEdges().MakeRoundRect(XMax - XMin, YMax - YMin, Radius);
    shape->GetEdges().EndShape();
    return shape;
}

TFlashShape* TFlashMovie::AddEllipse(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax) {
    TFlashShape* shape = AddShape();
    shape->SetBounds(XMin, YMin, XMax, YMax);
    shape->GetEdges().MoveTo(XMin, YMin);
    shape->GetEdges().MakeEllipse(XMax - XMin, YMax - YMin);
    shape->GetEdges().EndShape();
    return shape;
}

TFlashShape* TFlashMovie::AddLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    // No end record: the shape writer ends the record list.
    TFlashShape* shape = AddShape();
    // Bounds come straight from the end points, so they are not ordered when X2 < X1 or Y2 < Y1.
    shape->SetBounds(X1, Y1, X2, Y2);
    shape->GetEdges().MoveTo(X1, Y1);
    shape->GetEdges().LineTo(X2, Y2);
    return shape;
}

TFlashShape* TFlashMovie::AddCubicBezier(const TPoint& P0, const TPoint& P1, const TPoint& P2, const TPoint& P3) {
    TFlashShape* shape = AddShape();
    // Bounds span all four points, control points included, which encloses the curve.
    shape->SetBounds(std::min({P0.X, P1.X, P2.X, P3.X}), std::min({P0.Y, P1.Y, P2.Y, P3.Y}),
                     std::max({P0.X, P1.X, P2.X, P3.X}), std::max({P0.Y, P1.Y, P2.Y, P3.Y}));
    shape->GetEdges().MoveTo(P0.X, P0.Y);
    shape->GetEdges().MakeCubicBezier(P1, P2, P3, 4);
    shape->GetEdges().EndShape();
    return shape;
}

TFlashShape* TFlashMovie::AddImageShape(TFlashIDObject& Image, uint16_t Width, uint16_t Height) {
    // The rectangle is sized in pixels, and the image is fitted at scale 1 to the bounds.
    TFlashShape* shape = AddRectangle(0, 0, Width, Height);
    shape->SetImageFill(Image, Width, Height, TFlashShape::ifFit, 1, 1);
    return shape;
}

TFlashShape* TFlashMovie::AddImageShape(TFlashImage& Image) {
    return AddImageShape(Image, Image.GetWidth(), Image.GetHeight());
}

TSWFImageFill* TFlashShape::SetImageFill(TFlashImage& Image, uint8_t Mode, float ScaleX, float ScaleY) {
    return SetImageFill(Image, Image.GetWidth(), Image.GetHeight(), Mode, ScaleX, ScaleY);
}
