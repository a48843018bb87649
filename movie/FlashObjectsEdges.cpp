/*
 * Builds SWF shape records (style changes that carry moves, straight edges, curved edges and end
 * markers) into a record list it does not own, keeping a pen position and a contour start so that
 * absolute and relative drawing calls become delta records. Coordinates given in units are
 * multiplied by the movie's unit multiplier unless OwnUnits is set; figure builders scale their
 * arguments once, then hold OwnUnits through a guard so the calls they nest draw in twips. Edges
 * too large for a record are split into pieces whose deltas add up to the request. Whole-path
 * passes walk the records to find bounds, turning direction, open contours, mirrors and offsets,
 * and ReadFromXML maps element names onto these calls.
 */
#include "movie/FlashObjectsEdges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "movie/FlashObjectsGeometry.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFXMLTools.h"

namespace {

using flashgeometry::Clamp32;
using flashgeometry::Radians;
using flashgeometry::RoundOf;

// The largest edge delta a shape record holds (17 signed bits).
constexpr int64_t MaxEdgeDelta = 65535;

int64_t Abs64(int64_t Value) { return Value < 0 ? -Value : Value; }

// Non-finite input (NaN or an infinity) gives 0, so the integer conversion never sees it; finite
// input truncates toward zero, e.g. -2.7 gives -2 and 2.7 gives 2.
int64_t TruncOf(double Value) { return std::isfinite(Value) ? int64_t(std::trunc(Value)) : 0; }

// Halves and rounds away from zero, symmetric for both signs: 5 gives 3, -5 gives -3, 4 gives 2.
// The curve split uses it so that mirrored curves split into mirrored halves.
int64_t HalfRounded(int64_t Value) { return Value >= 0 ? (Value + 1) / 2 : -((-Value + 1) / 2); }

// Octants of a full turn for ellipses and rounded corners: signs of the control x, control y,
// anchor x and anchor y, starting at the right middle and running down, left, up and back.
constexpr int OctantSigns[8][4] = {{0, 1, -1, 1}, {-1, 1, -1, 0}, {-1, 0, -1, -1}, {-1, -1, 0, -1},
                                   {0, -1, 1, -1}, {1, -1, 1, 0},  {1, 0, 1, 1},    {1, 1, 0, 1}};
// Fractions of the full diameter: tan 22.5° / 2 and (1 - cos 45°) / 2.
constexpr double OctantLong = 0.207;
constexpr double OctantShort = 0.1465;

// An absent attribute yields Default exactly as passed, with no twips conversion; only a present
// attribute goes through ReadXMLTwips.
int32_t XMLValueDef(const IXMLNode& Node, const std::string& Name, int32_t Default) {
    return Node.HasAttribute(Name) ? ReadXMLTwips(Node, Name) : Default;
}

// Attribute names are built by concatenation: Prefix "Control" and Suffix "" read "ControlX" and
// "ControlY"; Prefix "" and Suffix "1" read "X1" and "Y1".
TPoint XMLPoint(const IXMLNode& Node, const std::string& Prefix, const std::string& Suffix) {
    return TPoint{ReadXMLTwips(Node, Prefix + "X" + Suffix), ReadXMLTwips(Node, Prefix + "Y" + Suffix)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFlashVisualObject, TFlashLineStyle

void TFlashVisualObject::Assign(const TBasedSWFObject& Source) {
    // The base part is assigned first; after that, only the three fields of this level are copied
    // from the source.
    TFlashIDObject::Assign(Source);
    const auto& source = AssignSource<TFlashVisualObject>(Source);
    OwnUnits = source.OwnUnits;
    UserValue1 = source.UserValue1;
    UserValue2 = source.UserValue2;
}

int32_t TFlashVisualObject::GetMultiplier() const {
    // Falls back to 1 when the object keeps its own units, has no owner, or the owner reports 0,
    // so a zero multiplier can never collapse every coordinate to 0.
    if (OwnUnits || !Owner() || Owner()->UnitMultiplier() == 0) return 1;
    return Owner()->UnitMultiplier();
}

uint8_t TFlashLineStyle::Items(int Index) const {
    // Indices outside 0 to size - 1 go to RaiseListIndexError before the vector is read.
    if (Index < 0 || Index >= int(Items_.size())) RaiseListIndexError(Index);
    return Items_[size_t(Index)];
}

void TFlashLineStyle::SetItem(int Index, uint8_t Value) {
    // Uses the same range check as Items, so reads and writes accept exactly the same indices.
    if (Index < 0 || Index >= int(Items_.size())) RaiseListIndexError(Index);
    Items_[size_t(Index)] = Value;
}

// ---------------------------------------------------------------------------------------------
// TFlashEdges

// Takes coordinates as twips for the lifetime of the guard: figures scale their arguments once
// themselves and then draw in twips.
class TFlashEdges::TUnitsGuard {
public:
    // Stores the current OwnUnits value and forces it to true. The destructor restores the stored
    // value, so nested guards unwind level by level and an inner figure never clears the flag that
    // an outer one set.
    explicit TUnitsGuard(TFlashEdges& Edges) : Edges_(Edges), Saved_(Edges.OwnUnits) { Edges.OwnUnits = true; }
    ~TUnitsGuard() { Edges_.OwnUnits = Saved_; }
    TUnitsGuard(const TUnitsGuard&) = delete;
    TUnitsGuard& operator=(const TUnitsGuard&) = delete;

private:
    TFlashEdges& Edges_;
    bool Saved_;
};

// A tangent line of a cubic Bezier: a point on the curve and the line's slope (or vertical).
struct TFlashEdges::TTangent {
    double X = 0, Y = 0;
    // When set, the line is x = X, and K and B are left at 0 and never read.
    bool Vertical = false;
    double K = 0;   // slope
    double B = 0;   // y at x = 0
};

TFlashEdges::TFlashEdges(TObjectList<TSWFShapeRecord>& Records) : Records_(Records) {
    // Records_ is a reference, so the list must outlive this object. The constructor reuses a
    // trailing style change if one exists, or appends one, and turns on its fill-style-1 flag, so
    // drawing always opens with a style change record.
    GetStyleChangeRecord()->StateFillStyle1 = true;
}

int32_t TFlashEdges::GetMultiplier() const {
    // Follows the same fallback rule as TFlashVisualObject::GetMultiplier, but reads the
    // multiplier from Movie rather than from the owner.
    if (OwnUnits || !Movie || Movie->UnitMultiplier() == 0) return 1;
    return Movie->UnitMultiplier();
}

int32_t TFlashEdges::Scaled(int64_t Value) const {
    // Multiplies in 64 bits before clamping. With a multiplier of 20, an input of 5 becomes 100
    // twips; an input of 200000000 would overflow int32 and is clamped instead.
    return Clamp32(Value * GetMultiplier());
}

void TFlashEdges::SetPen(int64_t X, int64_t Y) {
    // The pen is always stored clamped to int32, because record fields and contour starts are
    // 32-bit.
    PenX_ = Clamp32(X);
    PenY_ = Clamp32(Y);
}

TSWFStyleChangeRecord* TFlashEdges::GetStyleChangeRecord() {
    // A trailing style change is reused, so consecutive moves and style edits merge into one
    // record. Otherwise a new record is appended; the list owns it and the returned pointer stays
    // valid while the record is in the list.
    if (Records_.Count() > 0 && Records_.Last()->RecordKind == srStyleChange)
        return static_cast<TSWFStyleChangeRecord*>(Records_.Last());
    auto record = std::make_unique<TSWFStyleChangeRecord>();
    TSWFStyleChangeRecord* result = record.get();
    Records_.Add(std::move(record));
    return result;
}

// A style change's DeltaX and DeltaY hold the absolute pen point, not a delta. The move also
// becomes the contour start that CloseShape and a closed MakeArc return to.
void TFlashEdges::MovePen(TSWFStyleChangeRecord& Record, int64_t X, int64_t Y) {
    SetPen(X, Y);
    Record.DeltaX = PenX_;
    Record.DeltaY = PenY_;
    Record.StateMoveTo = true;
    StartX_ = PenX_;
    StartY_ = PenY_;
}

TSWFStyleChangeRecord* TFlashEdges::MoveTo(int32_t X, int32_t Y) {
    TSWFStyleChangeRecord* record = GetStyleChangeRecord();
    const int32_t x = Scaled(X), y = Scaled(Y);
    // The move is skipped only when the scaled target already equals the pen and the list holds at
    // most the opening style change. In every other case a move is written, even to the current
    // point, so a later contour starts explicitly.
    if (x == PenX_ && y == PenY_ && Records_.Count() <= 1) return record;
    MovePen(*record, x, y);
    return record;
}

TSWFStyleChangeRecord* TFlashEdges::MoveDelta(int32_t DX, int32_t DY) {
    TSWFStyleChangeRecord* record = GetStyleChangeRecord();
    // A zero delta returns the style change without setting a move. A non-zero delta is added to
    // the pen in 64 bits before MovePen clamps the result.
    if (DX == 0 && DY == 0) return record;
    MovePen(*record, int64_t(PenX_) + Scaled(DX), int64_t(PenY_) + Scaled(DY));
    return record;
}

TSWFShapeRecord* TFlashEdges::LineDeltaTwips(int64_t DX, int64_t DY) {
    if (DX == 0 && DY == 0) return nullptr;
    // Merging needs JoinLines and a straight edge as the last record. Three cases merge: two
    // vertical steps in the same direction, two horizontal steps in the same direction, or an
    // exact repeat of the last delta. A merged edge gives nullptr, so callers get no new record to
    // inspect.
    if (JoinLines && Records_.Count() > 0 && Records_.Last()->RecordKind == srStraightEdge) {
        auto* last = static_cast<TSWFStraightEdgeRecord*>(Records_.Last());
        const int64_t lx = last->DeltaX, ly = last->DeltaY;
        const bool vertical = lx == 0 && DX == 0 && ((ly > 0 && DY > 0) || (ly < 0 && DY < 0)) &&
                              Abs64(ly + DY) < MaxEdgeDelta;
        const bool horizontal = ly == 0 && DY == 0 && ((lx > 0 && DX > 0) || (lx < 0 && DX < 0)) &&
                                Abs64(lx + DX) < MaxEdgeDelta;
        // A repeat merges only if the doubled vector still rounds below the limit: a last edge of
        // (100, 100) repeated becomes a single edge of (200, 200), whose length is about 283.
        const bool repeated = DX == lx && DY == ly &&
                              RoundOf(std::sqrt(double(2 * DX) * double(2 * DX) + double(2 * DY) * double(2 * DY))) <
                                  MaxEdgeDelta;
        if (vertical || horizontal || repeated) {
            last->DeltaX = int32_t(lx + DX);
            last->DeltaY = int32_t(ly + DY);
            SetPen(PenX_ + DX, PenY_ + DY);
            return nullptr;
        }
    }
    // Pieces of at most MaxEdgeDelta per axis that add up to the line exactly.
    const int64_t pieces = std::max<int64_t>(
        1, std::max((Abs64(DX) + MaxEdgeDelta - 1) / MaxEdgeDelta, (Abs64(DY) + MaxEdgeDelta - 1) / MaxEdgeDelta));
    // Each piece is the difference of two consecutive rounded cumulative positions, so the pieces
    // telescope to exactly DX and DY. For example, DX = 140000 needs ceil(140000 / 65535) = 3
    // pieces of about 46667 each.
    TSWFShapeRecord* last = nullptr;
    for (int64_t k = 1; k <= pieces; ++k) {
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = int32_t(RoundOf(double(DX) / pieces * k) - RoundOf(double(DX) / pieces * (k - 1)));
        edge->DeltaY = int32_t(RoundOf(double(DY) / pieces * k) - RoundOf(double(DY) / pieces * (k - 1)));
        last = edge.get();
        Records_.Add(std::move(edge));
    }
    // The pen advances once by the whole requested delta, not piece by piece. The last piece
    // written is returned.
    SetPen(PenX_ + DX, PenY_ + DY);
    return last;
}

TSWFShapeRecord* TFlashEdges::LineDelta(int32_t DX, int32_t DY) {
    return LineDeltaTwips(Scaled(DX), Scaled(DY));
}

TSWFShapeRecord* TFlashEdges::LineTo(int32_t X, int32_t Y) {
    const int32_t x = Scaled(X), y = Scaled(Y);
    // A target that scales onto the pen writes nothing and returns nullptr.
    if (x == PenX_ && y == PenY_) return nullptr;
    return LineDeltaTwips(int64_t(x) - PenX_, int64_t(y) - PenY_);
}

void TFlashEdges::CloseShape() {
    // Returns to the start of the latest MovePen. Nothing is written when the pen is already
    // there.
    if (PenX_ != StartX_ || PenY_ != StartY_) LineDeltaTwips(int64_t(StartX_) - PenX_, int64_t(StartY_) - PenY_);
}

TSWFEndShapeRecord* TFlashEdges::EndShape() {
    // Appends an end record on every call, without checking for one already in the list.
    auto end = std::make_unique<TSWFEndShapeRecord>();
    TSWFEndShapeRecord* result = end.get();
    Records_.Add(std::move(end));
    return result;
}

// CX, CY is the control point relative to the pen, and AX, AY is the anchor relative to the
// control point, which matches the curved record's fields.
TSWFShapeRecord* TFlashEdges::AppendCurve(int64_t CX, int64_t CY, int64_t AX, int64_t AY) {
    // A curve that is really a line is written as one.
    const bool noControl = CX == 0 && CY == 0, noAnchor = AX == 0 && AY == 0;
    const bool horizontal = CY == 0 && AY == 0, vertical = CX == 0 && AX == 0;
    // A curve with no control offset, no anchor offset, or all points on one horizontal or
    // vertical line becomes a single line. For example, control (0, 0) and anchor (30, 40) give a
    // line of (30, 40), and control (10, 0) and anchor (20, 0) give a line of (30, 0).
    if (noControl || noAnchor || horizontal || vertical) {
        LineDeltaTwips(noAnchor ? CX : vertical ? 0 : noControl ? AX : CX + AX,
                       noAnchor ? CY : horizontal ? 0 : noControl ? AY : CY + AY);
        return nullptr;
    }
    // For example, control (100000, 100000) and anchor (100000, -100000) split into control
    // (50000, 50000) with anchor (50000, 0), then control (50000, 0) with anchor (50000, -50000).
    // Their x deltas add to 200000 and their y deltas to 0, and every field fits. Each half
    // recurses, so larger curves keep halving.
    if (std::max({Abs64(CX), Abs64(CY), Abs64(AX), Abs64(AY)}) > MaxEdgeDelta) {
        // Too large for a record's bit fields: cut at the middle parameter (de Casteljau) into two
        // curves of the same path whose deltas add up to this one.
        const int64_t p2x = CX + AX, p2y = CY + AY;
        const int64_t l1x = HalfRounded(CX), l1y = HalfRounded(CY);
        const int64_t r1x = HalfRounded(CX + p2x), r1y = HalfRounded(CY + p2y);
        const int64_t mx = HalfRounded(l1x + r1x), my = HalfRounded(l1y + r1y);
        TSWFShapeRecord* first = AppendCurve(l1x, l1y, mx - l1x, my - l1y);
        TSWFShapeRecord* second = AppendCurve(r1x - mx, r1y - my, p2x - r1x, p2y - r1y);
        // The second half's record is returned, or the first half's if the second collapsed into a
        // line that produced no record.
        return second ? second : first;
    }
    auto curve = std::make_unique<TSWFCurvedEdgeRecord>();
    curve->ControlDeltaX = int32_t(CX);
    curve->ControlDeltaY = int32_t(CY);
    curve->AnchorDeltaX = int32_t(AX);
    curve->AnchorDeltaY = int32_t(AY);
    TSWFShapeRecord* result = curve.get();
    Records_.Add(std::move(curve));
    // The pen moves to the anchor, which is the sum of both deltas.
    SetPen(PenX_ + CX + AX, PenY_ + CY + AY);
    return result;
}

TSWFShapeRecord* TFlashEdges::CurveDeltaTwips(int64_t CX, int64_t CY, int64_t AX, int64_t AY) {
    // Takes deltas that are already in twips, with no scaling.
    return AppendCurve(CX, CY, AX, AY);
}

TSWFShapeRecord* TFlashEdges::CurveDelta(int32_t ControlDX, int32_t ControlDY, int32_t AnchorDX, int32_t AnchorDY) {
    // Each of the four deltas is scaled on its own before the curve is built.
    return CurveDeltaTwips(Scaled(ControlDX), Scaled(ControlDY), Scaled(AnchorDX), Scaled(AnchorDY));
}

TSWFShapeRecord* TFlashEdges::CurveTo(int32_t ControlX, int32_t ControlY, int32_t AnchorX, int32_t AnchorY) {
    const int64_t cx = Scaled(ControlX), cy = Scaled(ControlY);
    const int64_t ax = Scaled(AnchorX), ay = Scaled(AnchorY);
    // An anchor that lands on the pen writes nothing, even when the control point lies elsewhere,
    // because a closed loop cannot be a single quadratic record.
    if (ax == PenX_ && ay == PenY_) return nullptr;
    // Absolute points become record deltas: the control point relative to the pen, then the anchor
    // relative to the control point.
    return CurveDeltaTwips(cx - PenX_, cy - PenY_, ax - cx, ay - cy);
}

// ---------------------------------------------------------------------------------------------
// Whole-path operations

TRect TFlashEdges::GetBounds() const {
    // Walks the path from (0, 0), adding deltas and taking absolute points from moves. Control
    // points are included, so the box encloses each curve's control polygon, which may be larger
    // than the curve itself. An empty list returns the default TRect.
    TRect box;
    bool first = true;
    int64_t x = 0, y = 0;
    // The first point reached sets the box to that point; every later point only widens it.
    auto reach = [&](int64_t px, int64_t py) {
        const int32_t cx = Clamp32(px), cy = Clamp32(py);
        if (first) {
            box = Rect(cx, cy, cx, cy);
            first = false;
            return;
        }
        box.Left = std::min(box.Left, cx);
        box.Top = std::min(box.Top, cy);
        box.Right = std::max(box.Right, cx);
        box.Bottom = std::max(box.Bottom, cy);
    };
    for (const TSWFShapeRecord* record : Records_) {
        switch (record->RecordKind) {
            case srStyleChange: {
                // A style change without a move continues at the current point.
                const auto* change = static_cast<const TSWFStyleChangeRecord*>(record);
                if (change->StateMoveTo) {
                    x = change->DeltaX;
                    y = change->DeltaY;
                }
                reach(x, y);
                break;
            }
            case srStraightEdge: {
                const auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                x += edge->DeltaX;
                y += edge->DeltaY;
                reach(x, y);
                break;
            }
            case srCurvedEdge: {
                const auto* curve = static_cast<const TSWFCurvedEdgeRecord*>(record);
                x += curve->ControlDeltaX;
                y += curve->ControlDeltaY;
                reach(x, y);
                x += curve->AnchorDeltaX;
                y += curve->AnchorDeltaY;
                reach(x, y);
                break;
            }
            default: break;
        }
    }
    return box;
}

bool TFlashEdges::IsClockWise() const {
    // Lists with fewer than three records count as clockwise without being examined.
    if (Records_.Count() < 3) return true;
    int64_t p0x = 0, p0y = 0, p1x = 0, p1y = 0;
    int64_t counter = 0;
    for (int i = 0; i < Records_.Count(); ++i) {
        const TSWFShapeRecord* record = Records_[i];
        int64_t dx = 0, dy = 0;
        switch (record->RecordKind) {
            case srStyleChange: {
                const auto* change = static_cast<const TSWFStyleChangeRecord*>(record);
                if (change->StateMoveTo) {
                    p0x = change->DeltaX;
                    p0y = change->DeltaY;
                }
                continue;
            }
            case srStraightEdge: {
                const auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                dx = edge->DeltaX;
                dy = edge->DeltaY;
                break;
            }
            case srCurvedEdge: {
                // The control point is skipped: only the vertices count.
                const auto* curve = static_cast<const TSWFCurvedEdgeRecord*>(record);
                dx = int64_t(curve->ControlDeltaX) + curve->AnchorDeltaX;
                dy = int64_t(curve->ControlDeltaY) + curve->AnchorDeltaY;
                break;
            }
            default: continue;
        }
        // The first vertex pair is formed from the record at index 1, after the opening style
        // change at index 0. Later edges each add one triple of consecutive vertices.
        if (i == 1) {
            p1x = p0x + dx;
            p1y = p0y + dy;
        } else if (i > 1) {
            const int64_t p2x = p1x + dx, p2y = p1y + dy;
            // 64-bit products: coordinates up to 32 bits cannot overflow them.
            const int64_t cross = (p0x - p2x) * (p1y - p2y) - (p0y - p2y) * (p1x - p2x);
            // Only the sign of each triple counts, and collinear triples add nothing. For example,
            // (0, 0), (10, 0), (10, 10) gives a cross product of 100 and adds 1. A tie returns
            // false.
            counter += (cross > 0) - (cross < 0);
            p0x = p1x;
            p0y = p1y;
            p1x = p2x;
            p1y = p2y;
        }
    }
    return counter > 0;
}

// Adds a straight edge back to the contour start wherever a contour with edges ends away from that
// start: before each move that opens a new contour, and before any trailing end records for the
// last one.
void TFlashEdges::CloseOpenContours() {
    int64_t x = 0, y = 0, startX = 0, startY = 0;
    bool edgesSinceMove = false;
    for (int i = 0; i < Records_.Count(); ++i) {
        TSWFShapeRecord* record = Records_[i];
        switch (record->RecordKind) {
            case srStyleChange: {
                auto* change = static_cast<TSWFStyleChangeRecord*>(record);
                // Only a move starts a new contour; a style change without one continues it.
                if (!change->StateMoveTo) break;
                // A contour made only of moves, or one that already ends on its start, gets no
                // edge.
                if (edgesSinceMove && (x != startX || y != startY)) {
                    auto edge = std::make_unique<TSWFStraightEdgeRecord>();
                    edge->DeltaX = Clamp32(startX - x);
                    edge->DeltaY = Clamp32(startY - y);
                    Records_.Insert(i, std::move(edge));
                    // The inserted edge now sits at i and the style change at i + 1. Stepping i
                    // past it keeps the loop from visiting the same style change again.
                    ++i;
                }
                // A move's coordinates are absolute, so they replace the running point rather than
                // being added to it.
                x = startX = change->DeltaX;
                y = startY = change->DeltaY;
                edgesSinceMove = false;
                break;
            }
            case srStraightEdge: {
                const auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                x += edge->DeltaX;
                y += edge->DeltaY;
                edgesSinceMove = true;
                break;
            }
            case srCurvedEdge: {
                const auto* curve = static_cast<const TSWFCurvedEdgeRecord*>(record);
                x += int64_t(curve->ControlDeltaX) + curve->AnchorDeltaX;
                y += int64_t(curve->ControlDeltaY) + curve->AnchorDeltaY;
                edgesSinceMove = true;
                break;
            }
            default: break;
        }
    }
    // The last contour has no move after it: it is closed before the end of the shape.
    if (edgesSinceMove && (x != startX || y != startY)) {
        int end = Records_.Count();
        while (end > 0 && Records_[end - 1]->RecordKind == srEndShape) --end;
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = Clamp32(startX - x);
        edge->DeltaY = Clamp32(startY - y);
        Records_.Insert(end, std::move(edge));
    }
}

// Negates x and/or y of every move point and of every edge delta. Because move points are
// absolute, the whole shape is mirrored about the axes through the origin, not about its own
// centre.
void TFlashEdges::MakeMirror(bool Horz, bool Vert) {
    for (TSWFShapeRecord* record : Records_) {
        if (record->RecordKind == srStyleChange || record->RecordKind == srStraightEdge) {
            auto* edge = static_cast<TSWFStraightEdgeRecord*>(record);
            // The negation is done in 64 bits before Clamp32, so the most negative int32 is never
            // negated inside 32 bits.
            if (Horz) edge->DeltaX = Clamp32(-int64_t(edge->DeltaX));
            if (Vert) edge->DeltaY = Clamp32(-int64_t(edge->DeltaY));
        } else if (record->RecordKind == srCurvedEdge) {
            auto* curve = static_cast<TSWFCurvedEdgeRecord*>(record);
            if (Horz) {
                curve->ControlDeltaX = Clamp32(-int64_t(curve->ControlDeltaX));
                curve->AnchorDeltaX = Clamp32(-int64_t(curve->AnchorDeltaX));
            }
            if (Vert) {
                curve->ControlDeltaY = Clamp32(-int64_t(curve->ControlDeltaY));
                curve->AnchorDeltaY = Clamp32(-int64_t(curve->AnchorDeltaY));
            }
        }
    }
}

// Only move points are shifted. Edges are relative, so every contour follows its move and the
// whole shape translates. The parameter Scaled hides the method of the same name, so the method is
// reached through this.
void TFlashEdges::OffsetEdges(int32_t DX, int32_t DY, bool Scaled) {
    const int64_t dx = Scaled ? this->Scaled(DX) : DX;
    const int64_t dy = Scaled ? this->Scaled(DY) : DY;
    for (TSWFShapeRecord* record : Records_) {
        if (record->RecordKind != srStyleChange) continue;
        auto* change = static_cast<TSWFStyleChangeRecord*>(record);
        change->DeltaX = Clamp32(change->DeltaX + dx);
        change->DeltaY = Clamp32(change->DeltaY + dy);
    }
}

// ---------------------------------------------------------------------------------------------
// Figures

void TFlashEdges::MakeRectangle(int32_t Width, int32_t Height) {
    // Starts at the pen and draws right, down, left and up, each side scaled separately, which
    // returns exactly to the pen.
    LineDelta(Width, 0);
    LineDelta(0, Height);
    LineDelta(-Width, 0);
    LineDelta(0, -Height);
}

void TFlashEdges::MakeDiamond(int32_t Width, int32_t Height) {
    // The first edge runs from the pen down and right, so the pen is the top vertex. The four
    // halves cancel exactly, so a width of 101 twips draws a closed diamond 100 twips wide.
    const int64_t w = Scaled(Width), h = Scaled(Height);
    TUnitsGuard twips(*this);
    LineDeltaTwips(w / 2, h / 2);
    LineDeltaTwips(-w / 2, h / 2);
    LineDeltaTwips(-w / 2, -h / 2);
    LineDeltaTwips(w / 2, -h / 2);
}

void TFlashEdges::Octant(int Row, int64_t SizeX, int64_t SizeY) {
    const int* signs = OctantSigns[Row];
    // Even rows take the long fraction for the control point and the short one for the anchor; odd
    // rows take the reverse. SizeX and SizeY are full diameters.
    const double control = Row % 2 == 0 ? OctantLong : OctantShort;
    const double anchor = Row % 2 == 0 ? OctantShort : OctantLong;
    // Row 0 with both sizes 1000 gives control (0, 207) and anchor (-146, 146), since -146.5
    // truncates toward zero.
    CurveDeltaTwips(TruncOf(signs[0] * control * double(SizeX)), TruncOf(signs[1] * control * double(SizeY)),
                    TruncOf(signs[2] * anchor * double(SizeX)), TruncOf(signs[3] * anchor * double(SizeY)));
}

void TFlashEdges::MakeEllipse(int32_t Width, int32_t Height) {
    const int64_t w = Scaled(Width), h = Scaled(Height);
    // The guard is needed because MoveDelta scales its arguments. Without it, the already-scaled
    // width and height would be multiplied a second time.
    TUnitsGuard twips(*this);
    // The pen is the top-left corner of the bounding box, so the ellipse begins at the right
    // middle, where octant row 0 expects it, and its eight octants bring it back there.
    MoveDelta(Clamp32(w), Clamp32(h / 2));
    for (int row = 0; row < 8; ++row) Octant(row, w, h);
}

void TFlashEdges::MakeRoundRect(int32_t Width, int32_t Height, int32_t Radius) {
    MakeRoundRectXY(Width, Height, Radius, Radius);
}

void TFlashEdges::MakeRoundRectXY(int32_t Width, int32_t Height, int32_t RadiusX, int32_t RadiusY) {
    const int64_t w = Scaled(Width), h = Scaled(Height), rx = Scaled(RadiusX), ry = Scaled(RadiusY);
    TUnitsGuard twips(*this);
    // The pen is the top-left corner. The path starts on the right edge, one vertical radius down.
    MoveDelta(Clamp32(w), Clamp32(ry));
    for (int row = 0; row < 8; ++row) {
        switch (row) {
            // Each straight side is drawn just before the two octants that make the next corner:
            // the right side, then the bottom-right corner; the bottom side, then the bottom-left;
            // the left side, then the top-left; the top side, then the top-right, ending back at
            // the start.
            case 0: LineDeltaTwips(0, h - 2 * ry); break;
            case 2: LineDeltaTwips(-(w - 2 * rx), 0); break;
            case 4: LineDeltaTwips(0, -(h - 2 * ry)); break;
            case 6: LineDeltaTwips(w - 2 * rx, 0); break;
            default: break;
        }
        // Octants take diameters, so doubling the radii makes each pair of rows a quarter ellipse
        // with radii rx and ry.
        Octant(row, 2 * rx, 2 * ry);
    }
}

// Quadratic segments of at most 45° along an elliptic arc around (CenterX, CenterY), in twips.
// The first point is reached by a line from the centre (a pie) or by a move (an arc).
void TFlashEdges::ArcSegments(double CenterX, double CenterY, int64_t RX, int64_t RY, double StartAngle,
                              double EndAngle, bool ClockWise, bool FirstIsMove) {
    if (!std::isfinite(StartAngle) || !std::isfinite(EndAngle)) return;
    // Wraps at most once: a start of 300 and an end of 30 become 300 to 390, a 90° sweep.
    if (EndAngle < StartAngle) EndAngle += 360;
    // Sweeps are cut into equal segments of at most 45°, and there is always at least one. For
    // example, 100° becomes 3 segments of about 33.3°.
    const int64_t segments = std::max<int64_t>(1, int64_t(std::ceil((EndAngle - StartAngle) / 45)));
    const double step = (EndAngle - StartAngle) / double(segments);
    // Pushing the control point out to r / cos(step / 2) places it where the tangents at the
    // segment ends meet. For a 45° step this is about 1.082 r.
    const double controlRX = double(RX) / std::cos(Radians(step / 2));
    const double controlRY = double(RY) / std::cos(Radians(step / 2));
    // With ClockWise, angles grow positive. In SWF's downward y axis, a positive sine moves down,
    // so the arc turns clockwise on screen.
    const double direction = ClockWise ? 1 : -1;
    int64_t prevX = 0, prevY = 0;
    for (int64_t i = 0; i <= segments; ++i) {
        const double angle = Radians((StartAngle + double(i) * step) * direction);
        const int64_t px = TruncOf(double(RX) * std::cos(angle));
        const int64_t py = TruncOf(double(RY) * std::sin(angle));
        if (i == 0) {
            // For an arc, the first point is an absolute move from the centre. For a pie, the pen
            // is already at the centre, so a relative line reaches the rim.
            if (FirstIsMove)
                MoveTo(Clamp32(int64_t(CenterX) + px), Clamp32(int64_t(CenterY) + py));
            else
                LineDeltaTwips(px, py);
        } else {
            const double controlAngle = angle - Radians(step / 2 * direction);
            const int64_t cx = TruncOf(controlRX * std::cos(controlAngle));
            const int64_t cy = TruncOf(controlRY * std::sin(controlAngle));
            // Points are kept relative to the centre, and each curve is the difference from the
            // previous point. This ties every segment to the previous rounded point rather than to
            // the pen.
            CurveDeltaTwips(cx - prevX, cy - prevY, px - cx, py - cy);
        }
        prevX = px;
        prevY = py;
    }
}

void TFlashEdges::MakePie(int32_t RadiusX, int32_t RadiusY, double StartAngle, double EndAngle, bool ClockWise) {
    const int64_t rx = Scaled(RadiusX), ry = Scaled(RadiusY);
    TUnitsGuard twips(*this);
    // The centre must be taken before ArcSegments moves the pen; the closing line returns to it.
    const int32_t centerX = PenX_, centerY = PenY_;
    ArcSegments(centerX, centerY, rx, ry, StartAngle, EndAngle, ClockWise, false);
    LineDeltaTwips(int64_t(centerX) - PenX_, int64_t(centerY) - PenY_);
}

void TFlashEdges::MakeArc(int32_t X, int32_t Y, int32_t RadiusX, int32_t RadiusY, double StartAngle,
                          double EndAngle, bool Closed, bool ClockWise) {
    const int64_t x = Scaled(X), y = Scaled(Y), rx = Scaled(RadiusX), ry = Scaled(RadiusY);
    TUnitsGuard twips(*this);
    ArcSegments(double(x), double(y), rx, ry, StartAngle, EndAngle, ClockWise, true);
    // Closing draws a chord from the arc's end back to the start set by the arc's opening move.
    if (Closed) LineDeltaTwips(int64_t(StartX_) - PenX_, int64_t(StartY_) - PenY_);
}

void TFlashEdges::MakeStar(int32_t X, int32_t Y, int32_t Radius1, int32_t Radius2, uint16_t Points, bool Curved) {
    // The point count is clamped to 2 to 360 before use, so 0 or 1 still draws a two-pointed star.
    const int points = std::clamp<int>(Points, 2, 360);
    const double x = Scaled(X), y = Scaled(Y), r1 = Scaled(Radius1), r2 = Scaled(Radius2);
    // MoveTo, LineTo and CurveTo would scale again, so the guard makes them take the
    // already-scaled points as twips.
    TUnitsGuard twips(*this);
    auto at = [&](double radius, double degrees, bool forY) {
        const double a = Radians(degrees);
        return Clamp32(int64_t(forY ? y : x) + RoundOf(radius * (forY ? std::sin(a) : std::cos(a))));
    };
    // The first outer vertex lies straight above the centre, at -90°.
    MoveTo(at(r1, -90, false), at(r1, -90, true));
    const double step = 360.0 / points;
    for (int i = 0; i < points; ++i) {
        // Each point adds an inner vertex half a step on and the next outer vertex a full step on.
        // With 5 points the step is 72°, so the inner vertex is at -54° and the outer one at -18°.
        const double a = -90 + i * step;
        const int32_t innerX = at(r2, a + step / 2, false), innerY = at(r2, a + step / 2, true);
        const int32_t outerX = at(r1, a + step, false), outerY = at(r1, a + step, true);
        if (Curved) {
            // In the curved form, the inner vertex serves as the control point, so the curve bends
            // toward radius 2 without passing through it.
            CurveTo(innerX, innerY, outerX, outerY);
        } else {
            LineTo(innerX, innerY);
            LineTo(outerX, outerY);
        }
    }
}

// Cubic Bezier approximation. The curve is cut into parameter intervals; each interval end has a
// tangent line, and an interval is drawn as one quadratic curve whose control point is where the
// tangents at its ends meet, when that point lies no farther from either end than the ends lie
// from each other. Otherwise the interval is halved, down to eleven levels, below which it is
// drawn as a line.

TFlashEdges::TTangent TFlashEdges::TangentAt(const double A[2], const double B[2], const double C[2],
                                             const double P0[2], float T) const {
    const double t = T;
    TTangent line;
    // Evaluates the cubic by Horner's rule and rounds the point to whole twips.
    line.X = double(RoundOf(((A[0] * t + B[0]) * t + C[0]) * t + P0[0]));
    line.Y = double(RoundOf(((A[1] * t + B[1]) * t + C[1]) * t + P0[1]));
    // The derivative 3a t² + 2b t + c is also rounded, so any x rate below half a twip makes the
    // tangent vertical and avoids a huge slope.
    const double dx = double(RoundOf((3 * A[0] * t + 2 * B[0]) * t + C[0]));
    const double dy = double(RoundOf((3 * A[1] * t + 2 * B[1]) * t + C[1]));
    line.Vertical = dx == 0;
    if (!line.Vertical) {
        line.K = dy / dx;
        line.B = line.Y - line.K * line.X;
    }
    return line;
}

void TFlashEdges::DrawBezierInterval(const TTangent& S, const TTangent& E, float T0, float T1, int Depth,
                                     const double A[2], const double B[2], const double C[2], const double P0[2]) {
    // Intervals reaching depth 11 are drawn as a line to their end, which bounds the recursion at
    // 2^11 pieces per interval.
    if (Depth > 10) {
        LineDeltaTwips(int64_t(E.X) - PenX_, int64_t(E.Y) - PenY_);
        return;
    }
    bool found = false;
    double cx = 0, cy = 0;
    // Two vertical tangents, or two tangents with equal slopes, have no single meeting point, so
    // the interval is halved.
    if (S.Vertical && E.Vertical) {
        found = false;
    } else if (S.Vertical) {
        cx = S.X;
        cy = double(RoundOf(E.K * cx + E.B));
        found = true;
    } else if (E.Vertical) {
        cx = E.X;
        cy = double(RoundOf(S.K * cx + S.B));
        found = true;
    } else if (S.K != E.K) {
        cx = double(RoundOf((E.B - S.B) / (S.K - E.K)));
        cy = double(RoundOf(S.B + S.K * cx));
        found = true;
    }
    // Points out of any drawing's range come from nearly parallel tangents; they never pass the
    // distance test.
    if (found && (std::fabs(cx) > 1e9 || std::fabs(cy) > 1e9)) found = false;
    if (found) {
        // The meeting point is accepted only if it lies no farther from either end than the ends
        // lie from each other. This rejects distant control points from nearly parallel tangents.
        const int64_t chord = RoundOf(std::hypot(E.X - S.X, E.Y - S.Y));
        if (chord >= RoundOf(std::hypot(cx - S.X, cy - S.Y)) && chord >= RoundOf(std::hypot(cx - E.X, cy - E.Y))) {
            // An end that coincides with the pen gives no record. The deltas are taken from the
            // current pen, so rounding left by earlier pieces is absorbed here.
            if (int64_t(E.X) != PenX_ || int64_t(E.Y) != PenY_)
                CurveDeltaTwips(int64_t(cx) - PenX_, int64_t(cy) - PenY_, int64_t(E.X) - int64_t(cx),
                                int64_t(E.Y) - int64_t(cy));
            return;
        }
    }
    const float middle = (T0 + T1) / 2;
    const TTangent M = TangentAt(A, B, C, P0, middle);
    // Both halves share the midpoint tangent M, so adjacent pieces meet with matching slopes.
    DrawBezierInterval(S, M, T0, middle, Depth + 1, A, B, C, P0);
    DrawBezierInterval(M, E, middle, T1, Depth + 1, A, B, C, P0);
}

void TFlashEdges::MakeCubicBezier(const TPoint& P1, const TPoint& P2, const TPoint& P3, uint8_t Steps) {
    // The curve starts at the pen, which is already in twips. P1 to P3 are absolute points in
    // units and are scaled here, before the guard takes effect.
    const double p0[2] = {double(PenX_), double(PenY_)};
    const double p1[2] = {double(Scaled(P1.X)), double(Scaled(P1.Y))};
    const double p2[2] = {double(Scaled(P2.X)), double(Scaled(P2.Y))};
    const double p3[2] = {double(Scaled(P3.X)), double(Scaled(P3.Y))};
    TUnitsGuard twips(*this);
    // B(t) = a t^3 + b t^2 + c t + P0
    double a[2], b[2], c[2];
    for (int axis = 0; axis < 2; ++axis) {
        // Power-basis coefficients: c = 3(P1 - P0), b = 3(P2 - P1) - c, and a = P3 - P0 - b - c.
        c[axis] = 3 * (p1[axis] - p0[axis]);
        b[axis] = 3 * (p2[axis] - p1[axis]) - c[axis];
        a[axis] = p3[axis] - p0[axis] - b[axis] - c[axis];
    }
    // A step count of 0 is treated as 1, so the curve is still drawn as one interval that the
    // recursion refines.
    const int steps = Steps == 0 ? 1 : Steps;
    const float width = 1.0f / float(steps);
    // The tangent at the start is the line P0 -> P1.
    TTangent start;
    start.X = p0[0];
    start.Y = p0[1];
    start.Vertical = p1[0] == p0[0];
    if (!start.Vertical) {
        // The start tangent is the line from P0 to P1. When P1 equals P0, this line counts as
        // vertical.
        start.K = (p1[1] - p0[1]) / (p1[0] - p0[0]);
        start.B = start.Y - start.K * start.X;
    }
    for (int i = 1; i <= steps; ++i) {
        const float t0 = width * float(i - 1);
        // The final interval ends at exactly 1, so adding up float widths cannot stop short of P3.
        const float t1 = i == steps ? 1.0f : width * float(i);
        const TTangent end = TangentAt(a, b, c, p0, t1);
        DrawBezierInterval(start, end, t0, t1, 0, a, b, c, p0);
        start = end;
    }
}

void TFlashEdges::MakePolyBezier(const std::vector<TPoint>& Points, const TPoint& Start) {
    if (Points.empty()) return;
    size_t first = 0;
    TPoint start = Start;
    // A start of (-1, -1) means no start was given: the first point becomes the start and the
    // segments begin at the second point.
    if (Start.X == -1 && Start.Y == -1) {
        start = Points[0];
        first = 1;
    }
    // A move is written only when the scaled start differs from the pen, so a path that continues
    // from the pen stays one contour.
    if (Scaled(start.X) != PenX_ || Scaled(start.Y) != PenY_) MoveTo(start.X, start.Y);
    size_t i = first;
    // Each full triple of points is a cubic segment drawn with 4 steps, and one or two points left
    // over are drawn as lines. For example, 8 points with no given start give the start, two cubic
    // segments, and one line to the last point.
    for (; i + 3 <= Points.size(); i += 3) MakeCubicBezier(Points[i], Points[i + 1], Points[i + 2], 4);
    for (; i < Points.size(); ++i) LineTo(Points[i].X, Points[i].Y);
}

// ---------------------------------------------------------------------------------------------
// XML form

void TFlashEdges::ReadFromXML(const IXMLNode& Node) {
    // A figure given by "Width"/"Height" starts at the pen, one given by a rectangle at its corner.
    auto figureBox = [this](const IXMLNode& child, int32_t& width, int32_t& height) {
        // The Width form leaves the pen where it is. The rectangle form first moves the pen to the
        // rectangle's top-left corner, where the figure builders begin.
        if (child.HasAttribute("Width")) {
            width = ReadXMLTwips(child, "Width");
            height = ReadXMLTwips(child, "Height");
            return;
        }
        const TRect r = ReadXMLRect(child);
        MoveTo(r.Left, r.Top);
        width = r.Right - r.Left;
        height = r.Bottom - r.Top;
    };
    auto radii = [](const IXMLNode& child, int32_t& rx, int32_t& ry) {
        // A single "Radius" attribute sets both radii; otherwise "RadiusX" and "RadiusY" are read
        // separately.
        if (child.HasAttribute("Radius")) {
            rx = ry = ReadXMLTwips(child, "Radius");
        } else {
            rx = ReadXMLTwips(child, "RadiusX");
            ry = ReadXMLTwips(child, "RadiusY");
        }
    };
    auto circle = [this](int32_t centerX, int32_t centerY, int32_t radius) {
        // A circle is an ellipse whose bounding square begins at the centre minus the radius on
        // both axes.
        MoveTo(centerX - radius, centerY - radius);
        MakeEllipse(2 * radius, 2 * radius);
    };

    for (const IXMLNode& child : XMLChildElements(Node)) {
        const std::string name = child.NodeName();
        // Element names are matched with SameText, and children with other names are skipped.
        auto is = [&name](const char* text) { return SameText(name, text); };
        if (is("End")) {
            EndShape();
        } else if (is("MoveTo")) {
            // Edits the style change itself; the point is twips as written and the pen stays.
            TSWFStyleChangeRecord* change = GetStyleChangeRecord();
            // Style indices are narrowed to uint16. "X" and "Y" are read as raw integers rather
            // than through ReadXMLTwips, and "Y" is read whenever "X" is present.
            if (child.HasAttribute("Line")) change->SetLineStyle(uint16_t(child.Attributes("Line").AsInteger()));
            if (child.HasAttribute("Fill0")) change->SetFillStyle0(uint16_t(child.Attributes("Fill0").AsInteger()));
            if (child.HasAttribute("Fill1")) change->SetFillStyle1(uint16_t(child.Attributes("Fill1").AsInteger()));
            if (child.HasAttribute("X")) {
                change->DeltaX = child.Attributes("X").AsInteger();
                change->DeltaY = child.Attributes("Y").AsInteger();
                change->StateMoveTo = true;
            }
            const IXMLNodeList styles = child.ChildNodes();
            // Nested NewLineStyles and NewFillStyles lists are read into the same style change,
            // after its own attributes.
            if (const IXMLNode lines = styles.FindNode("NewLineStyles"))
                ReadLineStylesXML(lines, change->GetNewLineStyles(), true);
            if (const IXMLNode fills = styles.FindNode("NewFillStyles"))
                ReadFillStylesXML(fills, change->GetNewFillStyles(), true);
        } else if (is("Line")) {
            // With "X", the element is a relative line. Otherwise it moves to (X1, Y1) and draws
            // to (X2, Y2), which starts a new contour.
            if (child.HasAttribute("X")) {
                LineDelta(ReadXMLTwips(child, "X"), ReadXMLTwips(child, "Y"));
            } else {
                const TPoint p1 = XMLPoint(child, "", "1"), p2 = XMLPoint(child, "", "2");
                MoveTo(p1.X, p1.Y);
                LineTo(p2.X, p2.Y);
            }
        } else if (is("Curve")) {
            // The "X0" form moves to P0 and then draws absolutely. The other form adds a relative
            // curve from the pen.
            if (child.HasAttribute("X0")) {
                const TPoint p0 = XMLPoint(child, "", "0"), p1 = XMLPoint(child, "", "1"), p2 = XMLPoint(child, "", "2");
                MoveTo(p0.X, p0.Y);
                CurveTo(p1.X, p1.Y, p2.X, p2.Y);
            } else {
                const TPoint control = XMLPoint(child, "Control", ""), anchor = XMLPoint(child, "Anchor", "");
                CurveDelta(control.X, control.Y, anchor.X, anchor.Y);
            }
        } else if (is("LineTo")) {
            LineTo(ReadXMLTwips(child, "X"), ReadXMLTwips(child, "Y"));
        } else if (is("CurveTo")) {
            const TPoint control = XMLPoint(child, "Control", ""), anchor = XMLPoint(child, "Anchor", "");
            CurveTo(control.X, control.Y, anchor.X, anchor.Y);
        } else if (is("MoveDelta")) {
            MoveDelta(ReadXMLTwips(child, "X"), ReadXMLTwips(child, "Y"));
        } else if (is("LineDelta")) {
            LineDelta(ReadXMLTwips(child, "X"), ReadXMLTwips(child, "Y"));
        } else if (is("CloseShape")) {
            CloseShape();
        } else if (is("Rectangle")) {
            int32_t w, h;
            figureBox(child, w, h);
            MakeRectangle(w, h);
        } else if (is("RoundRect")) {
            int32_t rx, ry, w, h;
            radii(child, rx, ry);
            figureBox(child, w, h);
            MakeRoundRectXY(w, h, rx, ry);
        } else if (is("Ellipse")) {
            int32_t w, h;
            figureBox(child, w, h);
            MakeEllipse(w, h);
        } else if (is("Diamond")) {
            int32_t w, h;
            figureBox(child, w, h);
            MakeDiamond(w, h);
        } else if (is("Circle")) {
            const TPoint center = XMLPoint(child, "", "Center");
            circle(center.X, center.Y, ReadXMLTwips(child, "Radius"));
        } else if (is("Ring")) {
            const TPoint center = XMLPoint(child, "", "Center");
            const int32_t r1 = ReadXMLTwips(child, "R1"), r2 = ReadXMLTwips(child, "R2");
            // The larger circle is drawn first and then the smaller one, each as its own contour
            // around the same centre.
            circle(center.X, center.Y, std::max(r1, r2));
            circle(center.X, center.Y, std::min(r1, r2));
        } else if (is("Pie")) {
            // Without "XCenter", the pie is centred on the current pen. It is always drawn
            // clockwise.
            if (child.HasAttribute("XCenter")) {
                const TPoint center = XMLPoint(child, "", "Center");
                MoveTo(center.X, center.Y);
            }
            int32_t rx, ry;
            radii(child, rx, ry);
            MakePie(rx, ry, child.Attributes("StartAngle").AsDouble(), child.Attributes("EndAngle").AsDouble(), true);
        } else if (is("Arc")) {
            if (child.HasAttribute("XCenter")) {
                const TPoint center = XMLPoint(child, "", "Center");
                MoveTo(center.X, center.Y);
            }
            int32_t rx, ry;
            radii(child, rx, ry);
            // Centred on the pen, which is twips already.
            const int64_t scaledRX = Scaled(rx), scaledRY = Scaled(ry);
            TUnitsGuard twips(*this);
            MakeArc(PenX_, PenY_, Clamp32(scaledRX), Clamp32(scaledRY), child.Attributes("StartAngle").AsInteger(),
                    child.Attributes("EndAngle").AsInteger(), ReadXMLAttr(child, "Closed", true).AsBool(),
                    ReadXMLAttr(child, "ClockWise", true).AsBool());
        } else if (is("Star")) {
            const TPoint center = XMLPoint(child, "", "Center");
            // The point count is clamped to the uint16 range before narrowing; MakeStar then
            // limits it to 2 to 360.
            MakeStar(center.X, center.Y, ReadXMLTwips(child, "R1"), ReadXMLTwips(child, "R2"),
                     uint16_t(std::clamp(child.Attributes("Points").AsInteger(), 0, 0xFFFF)),
                     ReadXMLAttr(child, "Curve", false).AsBool());
        } else if (is("CubicBezier")) {
            if (child.HasAttribute("X0")) {
                const TPoint p0 = XMLPoint(child, "", "0");
                MoveTo(p0.X, p0.Y);
            }
            // Without "X0", the cubic starts from the current pen.
            MakeCubicBezier(XMLPoint(child, "", "1"), XMLPoint(child, "", "2"), XMLPoint(child, "", "3"), 4);
        } else if (is("Polyline") || is("Polygon")) {
            const std::vector<IXMLNode> points = XMLChildElements(child);
            // A list with fewer than two points draws nothing. A Polygon also closes back to its
            // first point.
            if (points.size() >= 2) {
                MoveTo(ReadXMLTwips(points[0], "X"), ReadXMLTwips(points[0], "Y"));
                for (size_t i = 1; i < points.size(); ++i)
                    LineTo(ReadXMLTwips(points[i], "X"), ReadXMLTwips(points[i], "Y"));
                if (is("Polygon")) CloseShape();
            }
        } else if (is("PolyBezier")) {
            // Each child is one cubic segment that continues from where the previous one ended.
            MoveTo(ReadXMLTwips(child, "X"), ReadXMLTwips(child, "Y"));
            for (const IXMLNode& segment : XMLChildElements(child))
                MakeCubicBezier(XMLPoint(segment, "", "1"), XMLPoint(segment, "", "2"), XMLPoint(segment, "", "3"), 4);
        } else if (is("Mirror")) {
            MakeMirror(ReadXMLAttr(child, "Horz", false).AsBool(), ReadXMLAttr(child, "Vert", false).AsBool());
        } else if (is("OffsetEdges")) {
            // Missing offsets default to 0, and the values are scaled as units.
            OffsetEdges(XMLValueDef(child, "Horz", 0), XMLValueDef(child, "Vert", 0), true);
        } else if (is("Square")) {
            const TPoint p1 = XMLPoint(child, "", "1");
            int32_t side;
            if (child.HasAttribute("Side")) {
                side = ReadXMLTwips(child, "Side");
            } else {
                // Without a side, (X2, Y2) is the far corner and the smaller extent is the side.
                const TPoint p2 = XMLPoint(child, "", "2");
                // For example, (X1, Y1) = (0, 0) and (X2, Y2) = (300, 200) give a side of 200.
                side = std::min(p2.X - p1.X, p2.Y - p1.Y);
            }
            MoveTo(p1.X, p1.Y);
            MakeRectangle(side, side);
        }
    }
}
