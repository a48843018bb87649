// The drawing canvas's lines, curves, figures, pixels, regions and gradients, and the pens and
// brushes that give shapes their line and fill styles. Coordinates are device pixels of the
// playback surface, handed to the movie as API units.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "movie/FlashObjectsCanvas.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"

namespace {

// Reads four bytes least significant first, so the value does not depend on the host's byte order
// or on how the record pointer is aligned.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
// The two bytes are joined as an unsigned value and then reinterpreted, so 0xFF 0xFF reads as -1,
// as the 16-bit point forms of the records need.
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The four bytes are copied unchanged into the float, so they are read in the host's byte order;
// memcpy avoids an unaligned or type-punned load from the record.
float F32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// A COLORREF keeps red in its low byte, so the components are taken apart with the GDI macros
// rather than by a plain byte copy.
TSWFRGBRec ToRGB(COLORREF c) { return MakeSWFRGB(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The angle of P seen from C in whole degrees (y upward), rounded up.
double AngleOf(const TPoint& C, const TPoint& P) {
    // The y difference is reversed because device y grows downward. Example: C (0,0) and P
    // (10,-10) give atan2(10,10), 45 degrees; P (0,10) gives -90. Rounding up turns 44.2 into 45.
    return std::ceil(std::atan2(double(C.Y) - P.Y, double(P.X) - C.X) * 180.0 / M_PI);
}

// The 8 x 8 hatch patterns (bit 7 is the left pixel): horizontal, vertical, falling diagonal,
// rising diagonal, cross, diagonal cross.
uint8_t HatchRow(uint32_t style, int row) {
    // Each case yields one row byte of the 8 x 8 pattern. Style 1 sets bit 3, the fifth pixel from
    // the left, in every row; style 2 moves one pixel right per row; any style above 4 gives both
    // diagonals, so row 2 there is 0x20 | 0x04 = 0x24.
    switch (style) {
        case 0: return row == 4 ? 0xFF : 0x00;
        case 1: return 0x08;
        case 2: return uint8_t(0x80 >> row);
        case 3: return uint8_t(0x01 << row);
        case 4: return row == 4 ? 0xFF : 0x08;
        default: return uint8_t((0x80 >> row) | (0x01 << row));
    }
}

}  // namespace

// Points of a poly record, converted to device pixels; false when the count does not fit.
static bool ReadPoints(TFlashCanvas& canvas, const uint8_t* P, uint32_t Size, uint32_t Offset, uint32_t Count,
                       bool Small, std::vector<TPoint>& Out) {
    // Points of the 16-bit record forms take two 16-bit values (4 bytes); the others take two
    // 32-bit values (8 bytes).
    const uint32_t pointSize = Small ? 4 : 8;
    // Testing the offset first keeps Size - Offset from wrapping, and dividing instead of
    // multiplying keeps a huge count from overflowing. Example: Size 36, Offset 28, 16-bit points
    // allow at most 8 / 4 = 2 points.
    if (Offset > Size || Count > (Size - Offset) / pointSize) return false;
    Out.resize(Count);
    for (uint32_t i = 0; i < Count; ++i) {
        const uint8_t* q = P + Offset + size_t(i) * pointSize;
        // Each point goes through ToDevicePoint, which uses the surface's context as it stands
        // after the current record was played, so the record's mapping and world transform are
        // already applied.
        Out[i] = canvas.ToDevicePoint(Small ? TPoint{I16(q), I16(q + 2)} : TPoint{I32(q), I32(q + 4)});
    }
    return true;
}

// Path bracket records are handled first and in every state; while a path is open, the drawing
// records only add figures to it and draw nothing of their own.
void TFlashCanvas::ProcessShapeRecord(const uint8_t* P, uint32_t Type, uint32_t Size) {
    switch (Type) {
        case 59:   // BEGINPATH
            // Forgetting the earlier path shape keeps a later FILLPATH or STROKEPATH from using a
            // path from before this bracket.
            InPath = true;
            PathShape = nullptr;
            PathPoints_.clear();
            PathTypes_.clear();
            return;
        case 68:   // ABORTPATH
            // Only the shape is dropped; the collected points stay until the next BEGINPATH clears
            // them.
            InPath = false;
            PathShape = nullptr;
            return;
        case 60: PathToShape(); return;   // ENDPATH
        case 61:   // CLOSEFIGURE
            // Setting bit 1 on the last point closes the figure there; the next PathAdd then
            // starts a new figure at the current position.
            if (InPath && !PathTypes_.empty()) PathTypes_.back() |= 1;
            return;
        case 62:
        case 63:
        // UsePath reads the type itself: 62 fills, 63 fills and strokes, 64 strokes.
        case 64: UsePath(Type); return;
        default: break;
    }
    // SETPIXELV, FILLRGN (71) and GRADIENTFILL (118) are drawn even inside a path; every other
    // record is turned into path figures instead.
    if (InPath && Type != EMR_SETPIXELV && Type != 71 && Type != 118) {
        CollectPath(P, Type, Size);
        return;
    }

    switch (Type) {
        case EMR_POLYLINE:
        case EMR_POLYGON:
        case EMR_POLYLINETO:
        case EMR_POLYLINE16:
        case EMR_POLYGON16:
        case EMR_POLYLINETO16: {
            // 28 bytes hold the record header, the bounds and the point count at offset 24.
            if (Size < 28) return;
            // The 16-bit forms have the higher record types, so one comparison tells them from the
            // 32-bit POLYLINE, POLYGON and POLYLINETO.
            const bool small = Type >= EMR_POLYBEZIER16;
            std::vector<TPoint> points;
            if (!ReadPoints(*this, P, Size, 28, U32(P + 24), small, points) || points.empty()) return;
            // A single point draws nothing; it only moves the current position.
            if (points.size() == 1) {
                CurrentPosition = points[0];
                return;
            }
            const bool polygon = Type == EMR_POLYGON || Type == EMR_POLYGON16;
            // RecordNumber_ counts the records played from 1, so entry is the analysis's view of
            // the record now being converted, or nullptr when the number is out of range.
            const TObjMFRecord* entry =
                RecordNumber_ >= 1 && RecordNumber_ <= Records_.Count() ? Records_.Items(RecordNumber_ - 1) : nullptr;
            // When the analysis marked this record as taking its picture from the surface and
            // option 0x01 is set, the outline is not converted: a rectangle over the record's
            // bounds is filled with the pixels already played there. Without a captured image the
            // rectangle gets no image fill.
            if (small && (Options & 0x01) && entry && entry->FromSurface) {
                TRect bounds = ToDeviceRect(entry->Bounds());
                TFlashImage* image = CaptureImage(bounds);
                TFlashShape* shape = Movie->AddRectangle(bounds);
                if (image) {
                    shape->SetImageFill(*image, TFlashShape::ifFit, 1, 1);
                    // Recording the pair lets the image's definition be put in front of the shape
                    // that uses it after playback.
                    Dependencies_.emplace_back(shape, image);
                }
                PlaceInLayer(shape);
                CurrentShape = shape;
            } else {
                TFlashShape* shape = Movie->AddLine(points[0].X, points[0].Y, points[1].X, points[1].Y);
                for (size_t i = 2; i < points.size(); ++i) shape->GetEdges().LineTo(points[i].X, points[i].Y);
                // A polygon whose last point differs from its first gets the closing edge added,
                // since the record does not repeat the first point.
                if (polygon && points.back() != points.front()) shape->GetEdges().LineTo(points[0].X, points[0].Y);
                shape->CalcBounds();
                // Lines take only the pen; polygons take the pen and the brush.
                ApplyStyles(true, polygon, *shape);
                // Only for POLYGON16: when the outline runs counterclockwise, the fill style is
                // moved from side 1 to side 0 so that it stays on the inside of the edges.
                if (Type == EMR_POLYGON16 && !shape->GetEdges().IsClockWise() && shape->FillStyle1() != 0) {
                    const uint16_t fill = shape->FillStyle1();
                    shape->SetFillStyle0(fill);
                    shape->SetFillStyle1(0);
                }
                PlaceInLayer(shape);
                CurrentShape = shape;
            }
            if (Type == EMR_POLYLINETO || Type == EMR_POLYLINETO16) CurrentPosition = points.back();
            return;
        }
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16: {
            // 32 bytes hold the header, the bounds, the figure count at 24 and the total point
            // count at 28; the per-figure counts follow.
            if (Size < 32) return;
            const bool small = Type == EMR_POLYPOLYLINE16 || Type == EMR_POLYPOLYGON16;
            const uint32_t polygons = U32(P + 24), total = U32(P + 28);
            // The figure count must fit in the bytes after the header as 4-byte counts, which also
            // keeps 32 + polygons * 4 below Size for ReadPoints.
            if (polygons == 0 || polygons > (Size - 32) / 4) return;
            std::vector<TPoint> points;
            if (!ReadPoints(*this, P, Size, 32 + polygons * 4, total, small, points) || points.size() < 2) return;
            const bool polygon = Type == EMR_POLYPOLYGON || Type == EMR_POLYPOLYGON16;
            TFlashShape* shape = nullptr;
            size_t first = 0;
            for (uint32_t k = 0; k < polygons && first < points.size(); ++k) {
                // last is the index of the figure's final point: the last figure takes all
                // remaining points, the others take their count (at least 1) clamped to the points
                // read. Example: counts 3 and 4 with 7 points give 0..2 and 3..6.
                size_t last = k + 1 == polygons ? points.size() - 1
                                                : std::min(points.size() - 1, first + std::max<uint32_t>(U32(P + 32 + k * 4), 1) - 1);
                // A figure of a single point has no edge and is skipped.
                if (last <= first) {
                    first = last + 1;
                    continue;
                }
                // The first figure starts the shape; each later one begins with a move, so all
                // figures share one shape and its styles.
                if (!shape) {
                    shape = Movie->AddLine(points[first].X, points[first].Y, points[first + 1].X, points[first + 1].Y);
                } else {
                    shape->GetEdges().MoveTo(points[first].X, points[first].Y);
                    shape->GetEdges().LineTo(points[first + 1].X, points[first + 1].Y);
                }
                for (size_t i = first + 2; i <= last; ++i) shape->GetEdges().LineTo(points[i].X, points[i].Y);
                if (polygon && points[last] != points[first]) shape->GetEdges().LineTo(points[first].X, points[first].Y);
                first = last + 1;
            }
            if (!shape) return;
            Finish(shape, true, polygon);
            // Only the polylines move the current position, to the last point read.
            if (!polygon) CurrentPosition = points.back();
            return;
        }
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO16: {
            if (Size < 28) return;
            std::vector<TPoint> points;
            if (!ReadPoints(*this, P, Size, 28, U32(P + 24), true, points) || points.empty()) return;
            TFlashShape* shape = Movie->AddShape();
            // The TO form starts its curves at the current position and then leaves the position
            // at its last point.
            const TPoint start = Type == EMR_POLYBEZIERTO16 ? CurrentPosition : TPoint{-1, -1};
            shape->GetEdges().MakePolyBezier(points, start);
            if (Type == EMR_POLYBEZIERTO16) CurrentPosition = points.back();
            Finish(shape, true, false);
            return;
        }
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIERTO: {
            if (Size < 28) return;
            std::vector<TPoint> points;
            if (!ReadPoints(*this, P, Size, 28, U32(P + 24), false, points) || points.empty()) return;
            if (Type == EMR_POLYBEZIER) {
                // Each cubic segment shares its end point with the next: points 0..3, then 3..6.
                // Trailing points that cannot finish a segment are dropped, and each segment
                // becomes a shape of its own.
                for (size_t k = 0; k + 3 < points.size(); k += 3)
                    Finish(Movie->AddCubicBezier(points[k], points[k + 1], points[k + 2], points[k + 3]), true, false);
            } else {
                // Here the current position is the first anchor, so each segment takes three
                // points. Example: six points make segments (CP, p0, p1, p2) and (p2, p3, p4, p5).
                TPoint from = CurrentPosition;
                for (size_t k = 0; k + 2 < points.size(); k += 3) {
                    Finish(Movie->AddCubicBezier(from, points[k], points[k + 1], points[k + 2]), true, false);
                    from = points[k + 2];
                }
                CurrentPosition = points.back();
            }
            return;
        }
        case EMR_MOVETOEX:
            // 16 bytes hold the header and one 32-bit point.
            if (Size < 16) return;
            CurrentPosition = ToDevicePoint(TPoint{I32(P + 8), I32(P + 12)});
            // While a line shape is open, the move becomes a new figure in it, so later LINETO
            // records continue the same shape.
            if (LineShape) LineShape->GetEdges().MoveTo(CurrentPosition.X, CurrentPosition.Y);
            return;
        case EMR_LINETO: {
            if (Size < 16) return;
            const TPoint to = ToDevicePoint(TPoint{I32(P + 8), I32(P + 12)});
            // Consecutive LINETO records extend one shape styled with the pen; the shape is not
            // placed here and stays open for later LINETO and MOVETOEX records.
            if (LineShape) {
                LineShape->GetEdges().LineTo(to.X, to.Y);
            } else {
                LineShape = Movie->AddLine(CurrentPosition.X, CurrentPosition.Y, to.X, to.Y);
                ApplyStyles(true, false, *LineShape);
            }
            CurrentPosition = to;
            return;
        }
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT: {
            if (Size < 24) return;
            TRect box = ToDeviceRect(TRect{I32(P + 8), I32(P + 12), I32(P + 16), I32(P + 20)});
            TFlashShape* shape;
            if (Type == EMR_RECTANGLE) {
                shape = Movie->AddRectangle(box);
            } else if (Type == EMR_ELLIPSE) {
                // The ellipse's box is put in order and given at least one pixel of width and
                // height, so a flat box still makes a shape.
                if (box.Left > box.Right) std::swap(box.Left, box.Right);
                if (box.Top > box.Bottom) std::swap(box.Top, box.Bottom);
                if (box.Right == box.Left) box.Right = box.Left + 1;
                if (box.Bottom == box.Top) box.Bottom = box.Top + 1;
                shape = Movie->AddEllipse(box);
            } else {
                // ROUNDRECT carries the corner ellipse's width and height at 24 and 28; halving
                // them gives the corner radii. Example: a 20 x 10 corner gives radii 10 and 5
                // before conversion to device lengths.
                if (Size < 32) return;
                shape = Movie->AddShape();
                shape->SetBounds(box.Left, box.Top, box.Right, box.Bottom);
                shape->GetEdges().MoveTo(box.Left, box.Top);
                shape->GetEdges().MakeRoundRectXY(box.Right - box.Left, box.Bottom - box.Top,
                                                  ToDeviceLength(I32(P + 24) / 2, false), ToDeviceLength(I32(P + 28) / 2, true));
                shape->CalcBounds();
            }
            ApplyStyles(true, true, *shape);
            PlaceInLayer(shape);
            CurrentShape = shape;
            return;
        }
        case EMR_ARC:
        case EMR_ARCTO:
        case EMR_PIE:
        case EMR_CHORD: {
            // 40 bytes hold the header, the box and the two radial points.
            if (Size < 40) return;
            const TRect logical{I32(P + 8), I32(P + 12), I32(P + 16), I32(P + 20)};
            TPoint start{I32(P + 24), I32(P + 28)}, end{I32(P + 32), I32(P + 36)};
            // With the clockwise arc direction the two radial points are swapped, so the arc can
            // be laid out in the other sense.
            if (ArcClockwise) std::swap(start, end);
            // Every kind works in device pixels here (the record's own units would ignore the
            // mapping mode); the chord closes with a line back to the arc's start.
            const TRect r = ToDeviceRect(logical);
            // The radii are half the logical width and height converted to device lengths; a
            // reversed box makes them negative, which is why the shape calls take their absolute
            // values.
            const int32_t rx = ToDeviceLength((logical.Right - logical.Left) / 2, false);
            const int32_t ry = ToDeviceLength((logical.Bottom - logical.Top) / 2, true);
            // A box with no width or height has no arc to draw.
            if (rx == 0 || ry == 0) return;
            const TPoint c{r.Left + rx, r.Top + ry};
            // Both angles are measured on the device points around the device centre, so mapping
            // modes that flip an axis are taken into account.
            const double a1 = AngleOf(c, ToDevicePoint(start)), a2 = AngleOf(c, ToDevicePoint(end));
            TFlashShape* shape = Movie->AddShape();
            TFlashEdges& edges = shape->GetEdges();
            if (Type == EMR_PIE) {
                edges.MoveTo(c.X, c.Y);
                edges.MakePie(std::abs(rx), std::abs(ry), a1, a2, ArcClockwise);
            } else {
                edges.MakeArc(c.X, c.Y, std::abs(rx), std::abs(ry), a1, a2, false, false);
                if (Type == EMR_CHORD) {
                    // The chord's closing edge ends at the point on the ellipse at the start
                    // angle, truncated to whole pixels.
                    const double radians = a1 * M_PI / 180.0;
                    edges.LineTo(c.X + int32_t(std::trunc(rx * std::cos(radians))),
                                 c.Y - int32_t(std::trunc(ry * std::sin(radians))));
                }
            }
            // Pie and chord take the brush as well; arcs and arc-to take only the pen.
            const bool filled = Type == EMR_PIE || Type == EMR_CHORD;
            Finish(shape, true, filled);
            if (Type == EMR_ARCTO) {
                // The edges keep the pen in the shape's own units, multiplier times pixels, so
                // dividing gives the arc's end in pixels for the new current position.
                const int32_t m = shape->GetMultiplier();
                CurrentPosition = TPoint{edges.PenX() / m, edges.PenY() / m};
            }
            return;
        }
        case EMR_ANGLEARC: {
            // 28 bytes hold the header, the centre, the radius and the two float angles.
            if (Size < 28) return;
            const TPoint c = ToDevicePoint(TPoint{I32(P + 8), I32(P + 12)});
            const int32_t radius = ToDeviceLength(int32_t(U32(P + 16)), false);
            const double startAngle = F32(P + 20), sweep = F32(P + 24);
            const double a = startAngle * M_PI / 180.0;
            // The arc's start point is found with y pointing up. Example: centre (100,100), radius
            // 50, start angle 90 give (100,50).
            const TPoint arcStart{c.X + int32_t(std::lround(std::cos(a) * radius)),
                                  c.Y - int32_t(std::lround(std::sin(a) * radius))};
            TFlashShape* shape = Movie->AddShape();
            TFlashEdges& edges = shape->GetEdges();
            // As with an angle arc, a line joins the current position to the arc's start when they
            // differ.
            if (CurrentPosition != arcStart) {
                edges.MoveTo(CurrentPosition.X, CurrentPosition.Y);
                edges.LineTo(arcStart.X, arcStart.Y);
            }
            edges.MakeArc(c.X, c.Y, radius, radius, startAngle, startAngle + sweep, false, false);
            Finish(shape, true, false);
            const int32_t m = shape->GetMultiplier();
            CurrentPosition = TPoint{edges.PenX() / m, edges.PenY() / m};
            return;
        }
        case EMR_SETARCDIRECTION: {
            if (Size < 12) return;
            ArcClockwise = U32(P + 8) == AD_CLOCKWISE;
            // The world transform is read from the surface's context; a negative eM22 flips y,
            // which reverses what clockwise means on the device, so the sense is turned round.
            GetWorldTransform(SurfaceDC_, &WorldTransform);
            if (WorldTransform.eM22 < 0) ArcClockwise = !ArcClockwise;
            return;
        }
        case EMR_SETPIXELV: {
            // 20 bytes hold the header, the point and the colour at 16.
            if (Size < 20) return;
            const TPoint point = ToDevicePoint(TPoint{I32(P + 8), I32(P + 12)});
            TFlashShape* shape = Movie->AddShape();
            shape->GetEdges().MoveTo(point.X, point.Y);
            // With OwnUnits the 9 x 9 delta is taken in the edges' own units rather than pixels,
            // so the pixel becomes a very short diagonal stroke; the flag is cleared again so
            // later edges scale as usual.
            shape->GetEdges().OwnUnits = true;
            shape->GetEdges().LineDelta(9, 9);
            shape->GetEdges().OwnUnits = false;
            // The colour comes from the record, not from the current pen.
            shape->SetLineStyleRGB(1, ToRGB(U32(P + 16)));
            shape->CalcBounds();
            PlaceInLayer(shape);
            CurrentShape = shape;
            return;
        }
        case 71: {   // FILLRGN: bounds, cbRgnData, ihBrush, then the region's rectangles
            // The region's rectangles as one shape in the background colour, which is the
            // picture the record paints.
            if (Size < 32 + 32) return;
            // Byte 24 is the size of the region data that starts at 32; it must hold at least its
            // 32-byte header and fit in the record.
            const uint32_t regionSize = U32(P + 24);
            if (regionSize < 32 || regionSize > Size - 32) return;
            const uint8_t* region = P + 32;
            // The region header's third field is the rectangle count; each 16-byte rectangle
            // follows the header. Example: 64 bytes of region data allow (64 - 32) / 16 = 2
            // rectangles.
            const uint32_t count = U32(region + 8);
            if (count == 0 || count > (regionSize - 32) / 16) return;
            TFlashShape* shape = Movie->AddShape();
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* q = region + 32 + i * 16;
                const TRect r = ToDeviceRect(TRect{I32(q), I32(q + 4), I32(q + 8), I32(q + 12)});
                shape->GetEdges().MoveTo(r.Left, r.Top);
                shape->GetEdges().MakeRectangle(r.Right - r.Left, r.Bottom - r.Top);
            }
            shape->CalcBounds();
            shape->SetSolidColor(ToRGB(BkColor));
            PlaceInLayer(shape);
            CurrentShape = shape;
            return;
        }
        case 118: {   // GRADIENTFILL: bounds, nVer, nTri, ulMode, then TRIVERTEX (x, y, r, g, b, a)
            // 36 bytes hold the header, the bounds and the vertex count, triangle count and mode
            // at 24, 28 and 32; vertices of 16 bytes follow.
            if (Size < 36) return;
            const uint32_t vertices = U32(P + 24);
            if (vertices < 2 || vertices > (Size - 36) / 16) return;
            const TRect bounds = ToDeviceRect(TRect{I32(P + 8), I32(P + 12), I32(P + 16), I32(P + 20)});
            // Only the record's bounds and its first two vertices are used: the rectangle is
            // filled with a two-colour linear gradient.
            TFlashShape* shape = Movie->AddRectangle(bounds);
            ApplyStyles(false, true, *shape);
            // Each 16-bit component's high byte is the 8-bit colour.
            auto colour = [&](uint32_t index) {
                const uint8_t* v = P + 36 + index * 16;
                // Red goes in the low byte, green and blue above it, and alpha is forced opaque.
                // Example: a red component of 0xFF00 becomes 0xFF.
                return TSWFRGBARec(uint32_t(U16(v + 8) >> 8) | (uint32_t(U16(v + 10) >> 8) << 8) |
                                   (uint32_t(U16(v + 12) >> 8) << 16) | 0xFF000000u);
            };
            // A mode with a nonzero low byte gives a gradient at 90 degrees with the two colours
            // taken in reverse order; mode 0 gives a horizontal one from vertex 0 to vertex 1.
            if ((U32(P + 32) & 0xFF) != 0)
                shape->SetLinearGradient2(colour(1), colour(0), 90);
            else
                shape->SetLinearGradient2(colour(0), colour(1), 0);
            PlaceInLayer(shape);
            CurrentShape = shape;
            return;
        }
        default: return;
    }
}

// ---------------------------------------------------------------------------------------------
// Styles

void TFlashCanvas::ApplyStyles(bool UsePen, bool UseBrush, TFlashShape& Shape) {
    if (UseBrush) {
        TFlashImage* image = nullptr;
        // -1 means no brush has been selected yet, so the context's default applies.
        if (BrushIndex == -1) {
            Shape.SetSolidColor(ToRGB(0xFFFFFF));   // the context's default brush
        } else if (BrushIndex < 1) {
            static const COLORREF stock[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
            // Other values up to 0 are stock brushes, indexed by their negation. Example:
            // BrushIndex -4 gives the table's entry 4, black; values below -4 set no fill.
            const int32_t n = -BrushIndex;
            if (n <= 4) Shape.SetSolidColor(ToRGB(stock[n]));
        } else if (TGDIHandleInfo* object = ObjectAt(BrushIndex)) {
            if (object->Kind == 1) {
                auto* brush = static_cast<TGDIHandleBrush*>(object);
                // Style 0 is solid, 2 hatched and 1 hollow, which sets no fill; any other style
                // falls back to the brush's colour.
                if (brush->Style == 0) {
                    Shape.SetSolidColor(ToRGB(brush->Color));
                } else if (brush->Style == 2) {
                    // An 8 x 8 palette image: 0 the background, 1 the hatch in the brush's colour.
                    TBMPReader reader;
                    // Each pixel's palette index is the hatch bit for its column, bit 7 for x 0,
                    // so the palette alone decides the colours.
                    reader.SetSize(8, 8, 8);
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            reader.SetIndex(reader.StorageRow(y), x, (HatchRow(brush->Hatch, y) >> (7 - x)) & 1);
                    RGBQUAD* table = reader.ColorTable();
                    table[0] = RGBQUAD{GetBValue(BkColor), GetGValue(BkColor), GetRValue(BkColor), 255};
                    table[1] = RGBQUAD{GetBValue(brush->Color), GetGValue(brush->Color), GetRValue(brush->Color), 255};
                    reader.ApplyColorTable();
                    image = ImageFromReader(reader);
                    // With a transparent background mode, index 0 loses its alpha so only the
                    // hatch lines cover what lies below.
                    if (image && BkTransparent) image->SetAlphaIndex(0, 0);
                } else if (brush->Style != 1) {
                    Shape.SetSolidColor(ToRGB(brush->Color));
                }
            } else if (object->Kind == 3 || object->Kind == 4) {
                auto* brush = static_cast<TGDIHandlePatternBrush*>(object);
                // A DIB pattern brush in the masked region of an EMF+ metafile, with option 0x04,
                // is drawn as a plain colour: that of the previously selected solid brush (white
                // otherwise) with the pattern's density as alpha.
                if (object->Kind == 4 && HasEmfPlus && (Options & 0x04) && InMaskedRegion_) {
                    COLORREF c = 0xFFFFFF;
                    if (TGDIHandleInfo* previous = ObjectAt(PreviousBrush); previous && previous->Kind == 1)
                        c = static_cast<TGDIHandleBrush*>(previous)->Color;
                    Shape.SetSolidFill(TSWFRGBARec(uint32_t(c & 0xFFFFFF) | (uint32_t(PatternDensity(*brush)) << 24)));
                } else {
                    image = PatternImage(*brush);
                }
            }
        }
        if (image) {
            // The tile is scaled by the inverse of the canvas scale so that the pattern's pixels
            // keep their size on the surface.
            Shape.SetImageFill(*image, TFlashShape::ifTile, float(1 / ScaleX), float(1 / ScaleY));
            Dependencies_.emplace_back(&Shape, image);
        }
    }
    if (UsePen) {
        // As for the brush, -1 is the context's default pen, black and one unit wide.
        if (PenIndex == -1) {
            Shape.SetLineStyleRGB(1, ToRGB(0));   // the context's default pen
        } else if (PenIndex < 1) {
            // Only the stock pens -6 and -7 draw; any other value below 1 leaves the shape without
            // a line.
            if (PenIndex == -6) Shape.SetLineStyleRGB(1, ToRGB(0xFFFFFF));
            if (PenIndex == -7) Shape.SetLineStyleRGB(1, ToRGB(0));
        } else if (TGDIHandleInfo* object = ObjectAt(PenIndex); object && object->Kind == 0) {
            auto* pen = static_cast<TGDIHandlePen*>(object);
            // Styles 0 to 4 are solid, dash, dot, dash-dot and dash-dot-dot; a higher style draws
            // no line.
            if (pen->Style <= 4) {
                // The width is kept between 1 and 65535 / 20, so 20 times the width still fits in
                // 16 bits.
                Shape.SetLineStyleRGB(uint16_t(std::clamp(pen->WidthX, 1, 65535 / 20)), ToRGB(pen->Color));
                static const std::vector<uint8_t> dashes[5] = {{}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
                const std::vector<uint8_t>& pattern = dashes[pen->Style];
                if (!pattern.empty()) {
                    TFlashLineStyle& dash = Shape.GetDashPattern();
                    dash.SetCount(uint8_t(pattern.size()));
                    for (size_t i = 0; i < pattern.size(); ++i) dash.SetItem(int(i), pattern[i]);
                    // With an opaque background mode the gaps between dashes are painted in the
                    // background colour.
                    if (!BkTransparent) Shape.GetGapColor().SetRGB(ToRGB(BkColor));
                }
            }
        }
    }
}

TFlashImage* TFlashCanvas::PatternImage(TGDIHandlePatternBrush& Brush) {
    // The image is made once per brush and kept; a mono brush therefore keeps the colours current
    // at its first use.
    if (Brush.Image) return Brush.Image;
    if (!Brush.Stream) return nullptr;
    TFlashImage* image = Movie->AddImage();
    try {
        Brush.Stream->SetPosition(0);
        TBMPReader& reader = image->GetReader();
        reader.LoadFromStream(*Brush.Stream);
        // A monochrome pattern's two palette entries are replaced by the surface's current
        // background and text colours.
        if (Brush.Kind == 3) {
            // The background colour for the pattern's 0 entry, the text colour for its 1 entry.
            const COLORREF bk = GetBkColor(SurfaceDC_), text = GetTextColor(SurfaceDC_);
            reader.ColorTable()[0] = RGBQUAD{GetBValue(bk), GetGValue(bk), GetRValue(bk), 255};
            reader.ColorTable()[1] = RGBQUAD{GetBValue(text), GetGValue(text), GetRValue(text), 255};
            reader.ApplyColorTable();
        } else if (reader.BitCount() == 32) {
            // A 32-bit pattern is made fully opaque, so its alpha byte does not make the fill
            // see-through.
            reader.SetAlpha(255);
        }
        image->LoadFromBitmap(reader.Bitmap());
    } catch (const Exception&) {
        // On a load failure no image is kept in the brush, so the next use tries again.
        return nullptr;
    }
    Brush.Image = image;
    return image;
}

// The density is the share of index-1 pixels in the pattern's top-left 8 x 8 block, inverted.
// Example: 16 of 64 pixels give 255 - lround(63.75) = 191. A missing or unreadable pattern gives
// 255. The stream is read anew on every call.
uint8_t TFlashCanvas::PatternDensity(TGDIHandlePatternBrush& Brush) {
    if (!Brush.Stream) return 255;
    TBMPReader reader;
    try {
        Brush.Stream->SetPosition(0);
        reader.LoadFromStream(*Brush.Stream);
    } catch (const Exception&) {
        return 255;
    }
    int count = 0;
    for (int y = 0; y < std::min(8, reader.RowCount()); ++y)
        for (int x = 0; x < std::min(8, reader.Width()); ++x)
            if (reader.GetIndex(y, x) == 1) ++count;
    return uint8_t(255 - std::lround(count / 64.0 * 255));
}

std::unique_ptr<TBMPReader> TFlashCanvas::CaptureRect(const TRect& D) {
    // The rectangle may be reversed; its size is taken as absolute and kept between 1 and 8192
    // pixels. Example: {10,20,5,50} copies 5 x 30 pixels from (5,20).
    const int32_t width = std::clamp(std::abs(D.Right - D.Left), 1, 8192);
    const int32_t height = std::clamp(std::abs(D.Bottom - D.Top), 1, 8192);
    auto reader = std::make_unique<TBMPReader>();
    reader->SetSize(width, height, 24);
    BitBlt(reader->DC(), 0, 0, width, height, SurfaceDC_, std::min(D.Left, D.Right), std::min(D.Top, D.Bottom), SRCCOPY);
    return reader;
}

TFlashImage* TFlashCanvas::CaptureImage(const TRect& R) {
    std::unique_ptr<TBMPReader> reader = CaptureRect(R);
    return ImageFromReader(*reader);
}

TFlashImage* TFlashCanvas::ImageFromReader(TBMPReader& Reader) {
    // A reader without a bitmap makes no movie image.
    if (!Reader.Bitmap()) return nullptr;
    TFlashImage* image = Movie->AddImage();
    image->LoadFromBitmap(Reader.Bitmap());
    return image;
}

// ---------------------------------------------------------------------------------------------
// Paths

void TFlashCanvas::PathMove(const TPoint& Point) {
    // The types follow the context's path: 6 moves, 2 draws a line, 4 marks a Bezier point, and
    // bit 1 closes the figure.
    PathPoints_.push_back(Point);
    PathTypes_.push_back(6);
}

void TFlashCanvas::PathAdd(const TPoint& Point, uint8_t Type) {
    // A figure that was closed, or none at all, starts again at the current position.
    if (PathTypes_.empty() || (PathTypes_.back() & 1)) PathMove(CurrentPosition);
    PathPoints_.push_back(Point);
    PathTypes_.push_back(Type);
}

void TFlashCanvas::CollectPath(const uint8_t* P, uint32_t Type, uint32_t Size) {
    constexpr size_t kMaxPathPoints = 1 << 20;   // a damaged file cannot grow the path without end
    // The size is checked once per record, before its points are added.
    if (PathPoints_.size() > kMaxPathPoints) return;
    std::vector<TPoint> points;
    switch (Type) {
        case EMR_MOVETOEX:
            if (Size < 16) return;
            CurrentPosition = ToDevicePoint(TPoint{I32(P + 8), I32(P + 12)});
            PathMove(CurrentPosition);
            return;
        case EMR_LINETO:
            if (Size < 16) return;
            PathAdd(ToDevicePoint(TPoint{I32(P + 8), I32(P + 12)}), 2);
            // The current position follows the last point added, as the context's path does.
            CurrentPosition = PathPoints_.back();
            return;
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16: {
            const bool small = Type >= EMR_POLYBEZIER16;
            if (Size < 28 || !ReadPoints(*this, P, Size, 28, U32(P + 24), small, points) || points.empty()) return;
            const bool bezier = Type == EMR_POLYBEZIERTO || Type == EMR_POLYBEZIERTO16;
            for (size_t i = 0; i < points.size(); ++i) {
                if (bezier && i + 3 > (points.size() / 3) * 3) break;
                PathAdd(points[i], bezier ? 4 : 2);
            }
            // The current position moves to the record's last point.
            CurrentPosition = points.back();
            return;
        }
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
        case EMR_POLYGON:
        case EMR_POLYGON16:
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16: {
            const bool small = Type >= EMR_POLYBEZIER16;
            if (Size < 28 || !ReadPoints(*this, P, Size, 28, U32(P + 24), small, points) || points.size() < 2) return;
            const bool bezier = Type == EMR_POLYBEZIER || Type == EMR_POLYBEZIER16;
            PathMove(points[0]);
            // The closed-form Bezier uses whole segments only: one start point and groups of
            // three. Example: 7 points give last 6; 5 points give last 3.
            const size_t last = bezier ? (points.size() - 1) / 3 * 3 : points.size() - 1;
            for (size_t i = 1; i <= last; ++i) PathAdd(points[i], bezier ? 4 : 2);
            // A polygon closes its figure on its last point.
            if (Type == EMR_POLYGON || Type == EMR_POLYGON16) PathTypes_.back() |= 1;
            return;
        }
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYLINE16: {
            const bool small = Type == EMR_POLYPOLYLINE16 || Type == EMR_POLYPOLYGON16;
            if (Size < 32) return;
            const uint32_t polygons = U32(P + 24);
            if (polygons == 0 || polygons > (Size - 32) / 4) return;
            if (!ReadPoints(*this, P, Size, 32 + polygons * 4, U32(P + 28), small, points)) return;
            size_t first = 0;
            for (uint32_t k = 0; k < polygons && first < points.size(); ++k) {
                // Each figure's count is clamped to the points left; figures under two points draw
                // nothing but still use up their points.
                const size_t count = std::min<size_t>(U32(P + 32 + k * 4), points.size() - first);
                if (count < 2) {
                    first += count;
                    continue;
                }
                PathMove(points[first]);
                for (size_t i = first + 1; i < first + count; ++i) PathAdd(points[i], 2);
                if (Type == EMR_POLYPOLYGON || Type == EMR_POLYPOLYGON16) PathTypes_.back() |= 1;
                first += count;
            }
            return;
        }
        case EMR_RECTANGLE:
        case EMR_ELLIPSE: {
            if (Size < 24) return;
            const TRect r = ToDeviceRect(TRect{I32(P + 8), I32(P + 12), I32(P + 16), I32(P + 20)});
            if (Type == EMR_RECTANGLE) {
                // Clockwise on the screen, from the top-left corner.
                PathMove(TPoint{r.Left, r.Top});
                PathAdd(TPoint{r.Right, r.Top}, 2);
                PathAdd(TPoint{r.Right, r.Bottom}, 2);
                PathAdd(TPoint{r.Left, r.Bottom}, 2);
            } else {
                // Four quarter arcs as cubic Beziers, clockwise from the right end.
                const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
                // k is the control distance that makes a cubic Bezier follow a quarter ellipse
                // closely.
                const double rx = (r.Right - r.Left) / 2.0, ry = (r.Bottom - r.Top) / 2.0, k = 0.5522847498;
                auto pt = [&](double x, double y) { return TPoint{int32_t(std::lround(x)), int32_t(std::lround(y))}; };
                PathMove(pt(cx + rx, cy));
                const double sx[4] = {1, 0, -1, 0}, sy[4] = {0, 1, 0, -1};
                for (int q = 0; q < 4; ++q) {
                    const int n = (q + 1) % 4;
                    PathAdd(pt(cx + sx[q] * rx - sy[q] * k * rx, cy + sy[q] * ry + sx[q] * k * ry), 4);
                    // Worked for q 0: from (cx+rx, cy) the controls are (cx+rx, cy+k*ry) and
                    // (cx+k*rx, cy+ry) and the end is (cx, cy+ry), the lowest point, so the arcs
                    // run clockwise on the screen.
                    PathAdd(pt(cx + sx[n] * rx + sy[n] * k * rx, cy + sy[n] * ry - sx[n] * k * ry), 4);
                    PathAdd(pt(cx + sx[n] * rx, cy + sy[n] * ry), 4);
                }
            }
            // Both rectangle and ellipse end as closed figures.
            PathTypes_.back() |= 1;
            return;
        }
        default: return;
    }
}

void TFlashCanvas::PathToShape() {
    InPath = false;
    // A new path has not been used yet, so its first FILLPATH or STROKEPATH takes the shape itself
    // rather than a copy.
    PathConsumed = false;
    PathShape = nullptr;
    if (PathPoints_.empty()) return;
    PathShape = Movie->AddShape();
    TFlashEdges& edges = PathShape->GetEdges();
    edges.JoinLines = true;
    SubpathCount = 0;
    int lastMoveRecords = 0;
    const size_t count = PathPoints_.size();
    for (size_t i = 0; i < count; ++i) {
        const TPoint& point = PathPoints_[i];
        // The low bit is the close flag; the two bits above it give the point's kind.
        const uint8_t type = PathTypes_[i] & 6;
        const bool close = PathTypes_[i] & 1;
        if (type == 2) {
            edges.LineTo(point.X, point.Y);
        } else if (type == 4) {
            // A Bezier at point i uses the next two points as second control and end; if they are
            // missing the path's first point stands in for them.
            const TPoint& c2 = i + 1 < count ? PathPoints_[i + 1] : PathPoints_[0];
            const TPoint& end = i + 2 < count ? PathPoints_[i + 2] : PathPoints_[0];
            edges.MakeCubicBezier(point, c2, end, 4);
            const bool endClose = i + 2 < count && (PathTypes_[i + 2] & 1);
            i += 2;
            // The close flag of the segment's end point closes the figure; the continue skips the
            // close test on the first control point.
            if (endClose) edges.CloseShape();
            continue;
        } else if (type == 6) {
            TSWFStyleChangeRecord* move = edges.MoveTo(point.X, point.Y);
            // With the winding fill mode (2), up to 63 figures are counted. A move counts only for
            // the first point or when more than two records were added since the previous move, so
            // moves with little or nothing between them share a number.
            if (PolyFillMode == 2 && SubpathCount < 63) {
                const int records = PathShape->GetRecords().Count();
                if (i == 0 || records - lastMoveRecords > 2) ++SubpathCount;
                lastMoveRecords = records;
                const long turning = std::lround(FigureTurning(i));
                // A later figure gets its own fill style index when the canvas is in a masked
                // region, when it turns through 360 degrees, when it turns 720 degrees and starts
                // at path point 4, or when it starts after point 99. UsePath then adds the fill
                // styles these indexes name.
                if (i != 0 && (InMaskedRegion_ || turning == 360 || (turning == 720 && i == 4) || i > 99))
                    move->SetFillStyle1(uint16_t(SubpathCount));
            }
        }
        if (close) edges.CloseShape();
    }
    PathShape->CalcBounds();
}

TFlashShape* TFlashCanvas::GetPathShape() {
    // The first use takes the path shape itself; after it has been placed, later uses get a copy
    // so the placed shape is left as it is.
    if (!PathConsumed) return PathShape;
    TFlashShape* copy = Movie->AddShape();
    copy->GetRecords().Clear();
    CopyShapeRecordList(PathShape->GetRecords(), copy->GetRecords());
    // The figures keep their fill style indexes; a line style index would name a style the copy
    // does not have until its own pen is applied.
    for (int i = 0; i < copy->GetRecords().Count(); ++i)
        if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(copy->GetRecords().Items(i))) {
            change->StateLineStyle = false;
            change->LineStyle = 0;
        }
    // The copy takes the original's bounds instead of working them out again.
    copy->SetBounds(PathShape->GetXMin(), PathShape->GetYMin(), PathShape->GetXMax(), PathShape->GetYMax());
    return copy;
}

// Runs Work with the movie in twips and puts its unit back afterwards.
template <typename Work>
static void InTwips(TFlashMovie& Movie, Work&& work) {
    // The unit is put back on the exception path too, so a failing Work does not leave the movie
    // in twips.
    const bool pixels = Movie.PixelCoord();
    Movie.SetSystemCoord(false);
    try {
        work();
    } catch (...) {
        Movie.SetSystemCoord(pixels);
        throw;
    }
    Movie.SetSystemCoord(pixels);
}

TFlashSprite* TFlashCanvas::SplitPathShape(TFlashShape& Shape) {
    TFlashSprite* sprite = Movie->AddSprite(nullptr);
    // The shape's record deltas are in twips, so the figures are built in twips.
    InTwips(*Movie, [&] {
        TFlashShape* figure = nullptr;
        // A figure gets an end record, an opaque white fill and its place in the sprite.
        auto finish = [&] {
            if (!figure) return;
            TObjectList<TSWFShapeRecord>& records = figure->GetRecords();
            // A figure that does not end in an end record gets one before its fill is set.
            if (records.Count() < 2 || records.Items(records.Count() - 1)->RecordKind != srEndShape) figure->GetEdges().EndShape();
            figure->SetSolidFill(TSWFRGBARec(0xFFFFFFFFu));
            figure->CalcBounds();
            // Each figure goes one depth above the sprite's highest, so figures keep their order.
            sprite->PlaceObject(figure, uint16_t(sprite->MaxDepth() + 1));
            figure = nullptr;
        };
        // The pen in twips: a figure that starts without a move (the first one of a path that
        // begins at the origin) starts where the pen is.
        int64_t penX = 0, penY = 0;
        auto start = [&] {
            finish();
            figure = Movie->AddShape();
            figure->GetEdges().MoveTo(int32_t(penX), int32_t(penY));
        };
        for (const TSWFShapeRecord* record : Shape.GetRecords()) {
            switch (record->RecordKind) {
            case srStyleChange: {
                const auto* change = static_cast<const TSWFStyleChangeRecord*>(record);
                // A move starts a new figure at its absolute position; a style change without one
                // starts a figure only when none is open.
                if (change->StateMoveTo) {
                    penX = change->DeltaX;
                    penY = change->DeltaY;
                    start();
                } else if (!figure) {
                    start();
                }
                break;
            }
            case srStraightEdge: {
                const auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                if (!figure) start();
                figure->GetEdges().LineDelta(edge->DeltaX, edge->DeltaY);
                penX += edge->DeltaX;
                penY += edge->DeltaY;
                break;
            }
            case srCurvedEdge: {
                const auto* edge = static_cast<const TSWFCurvedEdgeRecord*>(record);
                if (!figure) start();
                figure->GetEdges().CurveDelta(edge->ControlDeltaX, edge->ControlDeltaY, edge->AnchorDeltaX, edge->AnchorDeltaY);
                // A curved edge moves the pen by its control and anchor deltas together.
                penX += int64_t(edge->ControlDeltaX) + edge->AnchorDeltaX;
                penY += int64_t(edge->ControlDeltaY) + edge->AnchorDeltaY;
                break;
            }
            case srEndShape: finish(); break;
            default: break;
            }
        }
        finish();
    });
    return sprite;
}

void TFlashCanvas::UsePath(uint32_t Kind) {
    if (!PathShape) return;
    // Per the record types: 62 fills, 63 fills and strokes, 64 strokes.
    const bool fills = Kind == 62 || Kind == 63, strokes = Kind == 63 || Kind == 64;
    TFlashShape* shape = GetPathShape();
    // Only fills close open figures; a stroked path keeps them open.
    if (fills) shape->GetEdges().CloseOpenContours();
    // In a masked region, a path of several figures to be filled becomes a rectangle over the
    // path's bounds in the brush, shown only through a sprite of the figures, each filled white on
    // its own.
    if (InMaskedRegion_ && SubpathCount > 1 && fills) {
        // The figures become a mask over a rectangle in the brush, so the brush shows through
        // each figure whatever its winding.
        shape->CalcBounds();
        TFlashShape* rectangle = nullptr;
        // The rectangle is made in twips because the path shape's bounds are read in twips.
        InTwips(*Movie, [&] { rectangle = Movie->AddRectangle(shape->GetXMin(), shape->GetYMin(), shape->GetXMax(), shape->GetYMax()); });
        ApplyStyles(false, true, *rectangle);
        TFlashSprite* figures = SplitPathShape(*shape);
        TFSpriteCanvas* layer = GetLayer();
        layer->PlaceObjectWithMask(rectangle, figures, uint16_t(layer->MaxDepth() + 1));
        // The mask and rectangle are placed together, so there is no single current shape.
        CurrentShape = nullptr;
        PathConsumed = true;
        return;
    }
    ApplyStyles(strokes, fills, *shape);
    PlaceInLayer(shape);
    CurrentShape = shape;
    // Figures numbered 1 to SubpathCount by PathToShape need that many fill styles; each added one
    // copies the first. Example: SubpathCount 3 adds two copies, giving three styles.
    if (SubpathCount > 1 && fills && shape->FillStyles().Count() > 0) {
        // Figures that name their own fill style get the same fill.
        const TSWFFillStyle& first = *shape->FillStyles().Items(0);
        for (int32_t k = 1; k < SubpathCount; ++k) shape->FillStyles().Add(CopyFillStyle(first));
    }
    // Marking the path used makes a later use of the same path take a copy.
    PathConsumed = true;
}

// The total turning of the figure that starts at path point Index, in degrees.
double TFlashCanvas::FigureTurning(size_t Index) const {
    std::vector<TPoint> vertices{PathPoints_[Index]};
    // The figure's vertices run from its move to the next move; for a Bezier the two control
    // points are skipped and only its end point is kept.
    for (size_t i = Index + 1; i < PathPoints_.size() && (PathTypes_[i] & 6) != 6; ++i) {
        if ((PathTypes_[i] & 6) == 4) {
            i += 2;
            if (i >= PathPoints_.size()) break;
        }
        vertices.push_back(PathPoints_[i]);
    }
    // A closing point equal to the start is dropped so it does not count as a vertex.
    if (vertices.size() > 1 && vertices.back() == vertices.front()) vertices.pop_back();
    auto direction = [](double dx, double dy) {
        // The direction of a step in degrees, between -180 and 180 with y growing downward:
        // straight down is 90, straight left is -180.
        if (dx == 0) return 90.0 * ((dy > 0) - (dy < 0));
        if (dy == 0) return dx > 0 ? 0.0 : -180.0;
        double d = std::atan(dy / dx) * 180.0 / M_PI;
        if (dx < 0 && dy < 0) d -= 180;
        else if (dx < 0) d += 180;
        return d;
    };
    // Consecutive equal points give no turn.
    std::vector<TPoint> ring;
    for (const TPoint& v : vertices)
        if (ring.empty() || ring.back() != v) ring.push_back(v);
    const size_t n = ring.size();
    // Fewer than three distinct points turn nothing.
    if (n < 3) return 0;
    double total = 0;
    for (size_t k = 0; k < n; ++k) {
        const TPoint& u = ring[(k + n - 1) % n];
        const TPoint& v = ring[k];
        const TPoint& w = ring[(k + 1) % n];
        double turn = direction(w.X - v.X, w.Y - v.Y) - direction(v.X - u.X, v.Y - u.Y);
        // Each turn is brought into 0 to 360. Example: the square (0,0) (10,0) (10,10) (0,10),
        // clockwise on the screen, turns 90 at each corner, 360 in all; the same square in reverse
        // turns 270 at each corner, 1080.
        if (turn < 0) turn += 360;
        total += turn;
    }
    return total;
}
