// The path builder of the movie builder: TFlashEdges turns drawing commands (moves, lines, curves,
// cubic Beziers, rectangles, ellipses, pies, arcs, stars) into SWF shape records in twips;
// TFlashLineStyle is the dash pattern of an outline; TFlashVisualObject is the base of every
// placeable builder character.
#pragma once

#include <cstdint>
#include <vector>

#include "movie/FlashObjects.h"
#include "rtl/Classes.h"
#include "rtl/Types.h"
#include "swf/SWFObjectsShapes.h"
#include "xml/XMLDoc.h"

// Base of every placeable character (shapes, morph shapes, sprites, texts, buttons, videos).
class TFlashVisualObject : public TFlashIDObject {
public:
    using TFlashIDObject::TFlashIDObject;

    bool OwnUnits = false;   // the object's coordinates are twips already
    // Two values for the caller's own use; copied by Assign, read by nothing in the builder.
    int32_t UserValue1 = 0;
    int32_t UserValue2 = 0;

    // The character copy, then the three fields above.
    void Assign(const TBasedSWFObject& Source) override;
    // Twips per API unit: 1 with OwnUnits or without a movie, else the movie's unit multiplier.
    int32_t GetMultiplier() const;
};

// A dash pattern: alternating dash and gap lengths in pixels (1 to 255).
class TFlashLineStyle : public TObject {
public:
    uint8_t Count() const { return uint8_t(Items_.size()); }
    uint8_t Items(int Index) const;
    // Appends zero entries or drops entries from the end until there are N.
    void SetCount(uint8_t N) { Items_.resize(N); }
    void SetItem(int Index, uint8_t Value);

private:
    std::vector<uint8_t> Items_;
};

// Appends shape records for drawing commands to a record list owned by the caller. Coordinates
// are API units (multiplied by GetMultiplier) unless OwnUnits is set; the pen and the start of the
// current contour are kept in twips. A move after edges starts a new style-change record;
// consecutive moves edit the same one.
class TFlashEdges : public TObject {
public:
    // Makes sure the list ends with a style-change record and sets its fill style 1 state.
    explicit TFlashEdges(TObjectList<TSWFShapeRecord>& Records);
    TFlashEdges(const TFlashEdges&) = delete;
    TFlashEdges& operator=(const TFlashEdges&) = delete;

    TFlashMovie* Movie = nullptr;   // source of the unit multiplier; not owned
    bool OwnUnits = false;          // coordinates given to the operations are twips
    bool JoinLines = false;         // a straight edge that continues the last one is merged into it

    int32_t PenX() const { return PenX_; }
    int32_t PenY() const { return PenY_; }
    int32_t ContourStartX() const { return StartX_; }
    int32_t ContourStartY() const { return StartY_; }
    TObjectList<TSWFShapeRecord>& Records() const { return Records_; }

    int32_t GetMultiplier() const;
    // The last record when it is a style change, else a new one appended.
    TSWFStyleChangeRecord* GetStyleChangeRecord();

    TSWFStyleChangeRecord* MoveTo(int32_t X, int32_t Y);
    TSWFStyleChangeRecord* MoveDelta(int32_t DX, int32_t DY);
    // Straight edges: nothing for a zero length (nullptr); lines longer than a record can hold
    // become several records. The result is the last record added, nullptr when merged.
    TSWFShapeRecord* LineTo(int32_t X, int32_t Y);
    TSWFShapeRecord* LineDelta(int32_t DX, int32_t DY);
    // Quadratic curves: CurveTo takes absolute points, CurveDelta the control point relative to
    // the pen and the anchor relative to the control point. A curve that is really a line becomes
    // a straight edge (result nullptr); one too large for a record is cut into halves.
    TSWFShapeRecord* CurveTo(int32_t ControlX, int32_t ControlY, int32_t AnchorX, int32_t AnchorY);
    TSWFShapeRecord* CurveDelta(int32_t ControlDX, int32_t ControlDY, int32_t AnchorDX, int32_t AnchorDY);
    // A straight edge back to the contour start when the pen is elsewhere.
    void CloseShape();
    TSWFEndShapeRecord* EndShape();

    // Bounding box of the records in twips, curve control points included, line widths not.
    TRect GetBounds() const;
    // Orientation of the path: true for clockwise on a y-down screen (and for fewer than three
    // records).
    bool IsClockWise() const;
    // Closes every open contour: those another move follows, and the last one.
    void CloseOpenContours();
    void MakeMirror(bool Horz, bool Vert);
    // Adds the offset (times the multiplier when Scaled) to every style change's move point.
    void OffsetEdges(int32_t DX, int32_t DY, bool Scaled);

    // Figures; rectangles, diamonds, ellipses and rounded rectangles start at the pen as their
    // top-left corner (a diamond's top corner), pies are centred on the pen.
    void MakeRectangle(int32_t Width, int32_t Height);
    void MakeDiamond(int32_t Width, int32_t Height);
    void MakeEllipse(int32_t Width, int32_t Height);
    void MakeRoundRect(int32_t Width, int32_t Height, int32_t Radius);
    void MakeRoundRectXY(int32_t Width, int32_t Height, int32_t RadiusX, int32_t RadiusY);
    // Angles in degrees.
    void MakePie(int32_t RadiusX, int32_t RadiusY, double StartAngle, double EndAngle, bool ClockWise);
    void MakeArc(int32_t X, int32_t Y, int32_t RadiusX, int32_t RadiusY, double StartAngle, double EndAngle,
                 bool Closed, bool ClockWise);
    // Points is taken in 2 to 360.
    void MakeStar(int32_t X, int32_t Y, int32_t Radius1, int32_t Radius2, uint16_t Points, bool Curved);
    // A cubic Bezier from the pen through P1 and P2 to P3, approximated by quadratic curves over
    // Steps parameter intervals (0 counts as 1).
    void MakeCubicBezier(const TPoint& P1, const TPoint& P2, const TPoint& P3, uint8_t Steps);
    // Cubic Beziers through groups of three points; Start (-1, -1) takes the first point as start.
    void MakePolyBezier(const std::vector<TPoint>& Points, const TPoint& Start);

    // Drawing commands from the child elements of Node.
    void ReadFromXML(const IXMLNode& Node);

private:
    class TUnitsGuard;
    struct TTangent;

    int32_t Scaled(int64_t Value) const;
    // The operations in twips.
    TSWFShapeRecord* LineDeltaTwips(int64_t DX, int64_t DY);
    TSWFShapeRecord* CurveDeltaTwips(int64_t CX, int64_t CY, int64_t AX, int64_t AY);
    TSWFShapeRecord* AppendCurve(int64_t CX, int64_t CY, int64_t AX, int64_t AY);
    void SetPen(int64_t X, int64_t Y);
    // Moves the pen to (X, Y) (twips) through Record, where the next path starts.
    void MovePen(TSWFStyleChangeRecord& Record, int64_t X, int64_t Y);
    void Octant(int Row, int64_t SizeX, int64_t SizeY);
    void ArcSegments(double CenterX, double CenterY, int64_t RX, int64_t RY, double StartAngle, double EndAngle,
                     bool ClockWise, bool FirstIsMove);
    TTangent TangentAt(const double A[2], const double B[2], const double C[2], const double P0[2], float T) const;
    void DrawBezierInterval(const TTangent& S, const TTangent& E, float T0, float T1, int Depth, const double A[2],
                            const double B[2], const double C[2], const double P0[2]);

    TObjectList<TSWFShapeRecord>& Records_;
    int32_t PenX_ = 0;
    int32_t PenY_ = 0;
    int32_t StartX_ = 0;
    int32_t StartY_ = 0;
};
