// The selection types of the single-image view: the polygon record a selection is edited as (the
// pixel mask is built from it), the selection options, the coordinate base of programmatic calls
// and the grips of a rectangular selection or a layer.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/Graphics.h"

// The point that separates the polygons of one record.
inline constexpr int32_t IESelectionSeparator = 0xFFFFF;

// One selection outline: points in bitmap coordinates, several polygons separated by the point
// (IESelectionSeparator, IESelectionSeparator), with its dash colours, animation and bounds.
struct TIESelectionPolygon {
    std::vector<TPoint> Points;
    TColor Color1 = clBlack;
    TColor Color2 = clWhite;
    bool Animated = true;
    // Dash phase 0..9, advanced by the outline timer.
    int32_t Phase = 0;
    // Pixel counter while an edge is plotted.
    int32_t DashCounter = 0;
    // Bounds of the points: the ordered rectangle of the first two, widened by later ones.
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool Visible = true;
    bool Sizeable = true;

    int32_t Count() const { return int32_t(Points.size()); }
    static bool IsSeparator(const TPoint& point) {
        return point.X == IESelectionSeparator && point.Y == IESelectionSeparator;
    }
    // Exactly four points whose edges are alternately horizontal and vertical.
    bool IsRectangle() const;
    // Appends a point and widens the bounds.
    void AddPoint(int32_t x, int32_t y);
    // Appends a separator unless the record is empty or already ends with one.
    void AddSeparator();
    // Drops the points after the last separator and the separator itself.
    void RemoveLastPolygon();
    // Drops the last point, then any separators before it.
    void TrimEnd();
    // Recomputes the bounds from the points (separators skipped).
    void RecalcBounds();
};

// Options of the selection (a set of TIESelectionOption bits).
enum TIESelectionOption : uint32_t {
    iesoAnimated = 1u << 0,            // the dashes move
    iesoSizeable = 1u << 1,            // grips are drawn and can be dragged
    iesoMoveable = 1u << 2,            // dragging inside moves the selection
    iesoFilled = 1u << 3,              // the selected area is drawn inverted
    iesoCutBorders = 1u << 4,          // a moved selection may leave the image and is cut
    iesoMarkOuter = 1u << 5,           // unselected pixels are shaded
    iesoCanScroll = 1u << 6,           // auto-scroll while moving
    iesoSelectTranspLayers = 1u << 7,  // layer hit tests ignore alpha
};
using TIESelectionOptions = uint32_t;

// Coordinates of programmatic selection calls: client pixels (through the current layer) or
// bitmap pixels.
enum TIESelectionBase : uint8_t { iesbClientArea, iesbBitmap };

// Grips of a rectangular selection (1..8) and of a layer (1..9).
enum TIEGrip : uint8_t {
    ieNone,
    ieTopLeft,
    ieTopRight,
    ieBottomRight,
    ieBottomLeft,
    ieLeftSide,
    ieRightSide,
    ieTopSide,
    ieBottomSide,
    ieRotationCenter,
};
