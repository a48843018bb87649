// Shapes on the frame: shape records sorted into fills and lines, their outlines and lines as
// paths, covered through the coverage rasteriser's sample grid or by Cairo, and the lines' pens,
// caps, joins and hairlines as the original player draws them.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "player/render/SWFPlayerPainter.h"
#include "swf/SWFObjectsMorph.h"

namespace {

// The four samples in a pixel of a line of fixed width a pixel thick (a band across its main
// direction), one in each quarter column and each quarter row: the sample of column c (its
// middle, (2c + 1) / 8 across) lies at the top of quarter row kLineSampleRows[c]. Such a line
// falling two rows for each column it crosses covers a quarter and three quarters of the pixels
// on either side of it in one row and one pixel whole in the next, as the original's frames
// show; no grid of two by two samples gives that.
constexpr int kLineSampleRows[4] = {0, 2, 3, 1};

// Orders the edges of a fill into outlines, once for each shape rather than at each draw: each
// edge is followed by one that starts where it ends, whatever order the records gave them in,
// and the first of each outline is marked. Where several edges start at that point, the first the
// records gave that is not taken yet follows. Outlines left open are taken whole, from the edge
// that no other leads to, before the closed ones. Scratch holds the lookup tables, kept from one
// fill to the next so that a shape of many fills allocates them once.
struct TOutlineChainer {
    // An end point of an edge; the tables sort them by point, then by the edge's place in the
    // records, so that a binary search finds the edges at a point in record order.
    struct TPointEdge {
        double X, Y;
        uint32_t Edge;
        bool operator<(const TPointEdge& Other) const {
            if (X != Other.X) return X < Other.X;
            if (Y != Other.Y) return Y < Other.Y;
            return Edge < Other.Edge;
        }
    };
    // Up to this many edges (most fills have a handful) a look through the edges themselves
    // costs less than sorting the tables.
    static constexpr uint32_t kScanLimit = 16;

    const std::vector<TEdge>* Edges = nullptr;
    bool Sorted = false;
    std::vector<TPointEdge> Starts, Ends;
    std::vector<uint8_t> Used;
    std::vector<TEdge> Chained;

    // The first edge in record order, other than Except, that is not taken yet and starts (with
    // AtStart) or ends at (X, Y); the edge count when there is none.
    uint32_t UnusedAt(bool AtStart, double X, double Y, uint32_t Except) const {
        const auto count = uint32_t(Edges->size());
        if (!Sorted) {
            for (uint32_t i = 0; i < count; ++i) {
                const TEdge& edge = (*Edges)[i];
                if (!Used[i] && i != Except && (AtStart ? edge.X0 == X && edge.Y0 == Y : edge.X1 == X && edge.Y1 == Y))
                    return i;
            }
            return count;
        }
        const std::vector<TPointEdge>& table = AtStart ? Starts : Ends;
        for (auto at = std::lower_bound(table.begin(), table.end(), TPointEdge{X, Y, 0});
             at != table.end() && at->X == X && at->Y == Y; ++at)
            if (!Used[at->Edge] && at->Edge != Except) return at->Edge;
        return count;
    }

    void Chain(std::vector<TEdge>& FillEdges) {
        const auto count = uint32_t(FillEdges.size());
        if (count < 2) {
            if (count == 1) FillEdges[0].Starts = true;
            return;
        }
        Edges = &FillEdges;
        Sorted = count > kScanLimit;
        if (Sorted) {
            Starts.resize(count);
            Ends.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                Starts[i] = {FillEdges[i].X0, FillEdges[i].Y0, i};
                Ends[i] = {FillEdges[i].X1, FillEdges[i].Y1, i};
            }
            std::sort(Starts.begin(), Starts.end());
            std::sort(Ends.begin(), Ends.end());
        }
        Used.assign(count, 0);
        Chained.clear();
        const auto chainFrom = [&](uint32_t First) {
            bool starting = true;
            for (uint32_t current = First; current != count;
                 current = UnusedAt(true, FillEdges[current].X1, FillEdges[current].Y1, count)) {
                Used[current] = 1;
                Chained.push_back(FillEdges[current]);
                Chained.back().Starts = std::exchange(starting, false);
            }
        };
        for (uint32_t first = 0; first < count; ++first)
            if (!Used[first] && UnusedAt(false, FillEdges[first].X0, FillEdges[first].Y0, first) == count)
                chainFrom(first);
        for (uint32_t first = 0; first < count; ++first)
            if (!Used[first]) chainFrom(first);
        // A buffer of the fill's own size: the geometry is kept for as long as the shape is drawn,
        // where the records' buffer may have grown to twice its edges.
        FillEdges = std::vector<TEdge>(Chained.begin(), Chained.end());
    }
};

// The width in device pixels of a line that keeps its width when its placements scale it in one
// direction or both: its width in stage pixels times the view's scale, times the placements'
// scale in the direction it follows (horizontal lines of scale mode "horizontal" follow the
// horizontal scale, and so on); -1 for a line that scales with its placements.
double FixedStrokeWidth(const TLineDef& Line, const TPlayerMatrix& M, const TPlayerMatrix& Base) {
    if (!Line.NoHScale && !Line.NoVScale) return -1;
    double factor = 1;
    if (!Line.NoHScale) factor = std::hypot(M.A, M.B);
    else if (!Line.NoVScale) factor = std::hypot(M.C, M.D);
    return Line.Width * factor * std::sqrt(std::fabs(Base.A * Base.D - Base.B * Base.C));
}

// The width of a round pen for a line that scales with its placements, or -1 where the line is
// stroked under Device (twips to device pixels) itself. A matrix whose axes stay at right angles,
// however it stretches or turns them, strokes the line with the pen it transforms: a square
// outline stretched 0.82 times across and 1.11 times down has sides 0.82 and 1.11 times the
// line's width, as the original draws them. Under a skewing matrix the original's pen is nearly
// round; this takes a round pen of the line's width times the mean of the widths the matrix gives
// a unit band along each of its axes (its determinant over each axis's length). A square 2 pixels
// wide under axes 3.29 and 1.5 long with 51 degrees of skew: the original draws the sides along
// the long axis 3.16 wide and those along the short one 2.78, this pen 2.99 all round, the
// transformed pen 1.9 and 4.1 (thinner along the long axis, where the original is thicker). No
// pen that the matrix makes gives both of the original's widths. The axes count as square to each
// other within a thousandth of a right angle's cosine, as placements store their matrices in 16.16
// fixed point.
double StretchedStrokeWidth(const TLineDef& Line, const TPlayerMatrix& Device) {
    const double scaleX = std::hypot(Device.A, Device.B), scaleY = std::hypot(Device.C, Device.D);
    if (std::fabs(Device.A * Device.C + Device.B * Device.D) <= 1e-3 * scaleX * scaleY) return -1;
    if (std::min(scaleX, scaleY) < 1e-12) return 0;
    const double area = std::fabs(Device.A * Device.D - Device.B * Device.C);
    return Line.Width * area * (1 / scaleX + 1 / scaleY) / 2;
}

// Lengthens each axis of Cr's matrix that makes Width less than a pixel long so that it makes it
// one: a line that its matrix stretches thin along one axis is still stroked at least a pixel
// wide there, as every line is. The axes are square to each other here, so the pen's ellipse
// keeps its axes.
void WidenThinPenAxes(cairo_t* Cr, double Width) {
    cairo_matrix_t matrix;
    cairo_get_matrix(Cr, &matrix);
    const double alongX = std::hypot(matrix.xx, matrix.yx) * Width, alongY = std::hypot(matrix.xy, matrix.yy) * Width;
    if (alongX > 0 && alongX < 1) {
        matrix.xx /= alongX;
        matrix.yx /= alongX;
    }
    if (alongY > 0 && alongY < 1) {
        matrix.xy /= alongY;
        matrix.yy /= alongY;
    }
    cairo_set_matrix(Cr, &matrix);
}

// How far the matrix stretches a unit length at most (its largest singular value).
double LargestScale(const TPlayerMatrix& M) {
    const double sum = M.A * M.A + M.B * M.B + M.C * M.C + M.D * M.D;
    const double det = M.A * M.D - M.B * M.C;
    return std::sqrt((sum + std::sqrt(std::max(sum * sum - 4 * det * det, 0.0))) / 2);
}

void AddGroup(std::vector<TStyleGroup>& Groups, std::vector<TFillDef> Fills, std::vector<TLineDef> Lines) {
    TStyleGroup group;
    group.FillEdges.resize(Fills.size());
    group.LineEdges.resize(Lines.size());
    group.Fills = std::move(Fills);
    group.Lines = std::move(Lines);
    Groups.push_back(std::move(group));
}

void AddEdge(cairo_t* Cr, const TEdge& Edge) {
    if (!Edge.Curve) {
        cairo_line_to(Cr, Edge.X1, Edge.Y1);
        return;
    }
    // The quadratic curve as the cubic with the same shape.
    cairo_curve_to(Cr, Edge.X0 + 2.0 / 3 * (Edge.CX - Edge.X0), Edge.Y0 + 2.0 / 3 * (Edge.CY - Edge.Y0),
                   Edge.X1 + 2.0 / 3 * (Edge.CX - Edge.X1), Edge.Y1 + 2.0 / 3 * (Edge.CY - Edge.Y1), Edge.X1, Edge.Y1);
}

// The steps of an edge of a hairline at low quality, in device pixels, given to LineTo after the
// edge's start: a curve becomes lines of equal steps of its parameter, each within a tenth of a
// pixel of it, as the original player cuts them (the pixels a hairline covers there show its
// steps).
template <class TLineTo> void HairlineSteps(const TEdge& Edge, TLineTo&& LineTo) {
    if (!Edge.Curve) {
        LineTo(Edge.X1, Edge.Y1);
        return;
    }
    // Equal steps are off the curve by at most a quarter of its second difference over the
    // steps squared.
    const double bend = std::hypot(Edge.X0 - 2 * Edge.CX + Edge.X1, Edge.Y0 - 2 * Edge.CY + Edge.Y1);
    const double wanted = std::ceil(std::sqrt(bend / (4 * 0.1)));
    const int steps = std::isfinite(wanted) ? int(std::clamp(wanted, 1.0, 256.0)) : 1;
    for (int i = 1; i < steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        LineTo(u * u * Edge.X0 + 2 * u * t * Edge.CX + t * t * Edge.X1,
               u * u * Edge.Y0 + 2 * u * t * Edge.CY + t * t * Edge.Y1);
    }
    LineTo(Edge.X1, Edge.Y1);
}

// The outline a round pen covers along lines given in device pixels: a circle of eight curves
// (each an eighth of a turn, as shapes draw one) at every point and a band the pen's width wide
// along every piece, all turning the same way so that the non-zero rule joins them. A move alone
// draws nothing; a piece of no length, a dot.
class TRoundPenOutline {
public:
    explicit TRoundPenOutline(double Radius) : Radius(Radius) {}
    void MoveTo(double X, double Y) {
        x = startX = X;
        y = startY = Y;
        moved = true;
    }
    void LineTo(double X, double Y) {
        if (moved) Pen(x, y);
        moved = false;
        if (X == x && Y == y) return;
        Band(x, y, X, Y);
        Pen(X, Y);
        x = X;
        y = Y;
    }
    void Close() { LineTo(startX, startY); }
    const std::vector<TEdge>& Outline() const { return Edges; }

private:
    void Pen(double X, double Y) {
        const double reach = Radius / std::cos(std::numbers::pi / 8);
        for (int i = 0; i < 8; ++i) {
            const double from = i * std::numbers::pi / 4, to = (i + 1) * std::numbers::pi / 4, middle = (from + to) / 2;
            Edges.push_back({X + Radius * std::cos(from), Y + Radius * std::sin(from), X + reach * std::cos(middle),
                             Y + reach * std::sin(middle), X + Radius * std::cos(to), Y + Radius * std::sin(to), true,
                             i == 0});
        }
    }
    void Band(double X0, double Y0, double X1, double Y1) {
        const double length = std::hypot(X1 - X0, Y1 - Y0);
        if (!(length > 0)) return;
        const double nx = -(Y1 - Y0) / length * Radius, ny = (X1 - X0) / length * Radius;
        const double corners[4][2] = {{X0 - nx, Y0 - ny}, {X1 - nx, Y1 - ny}, {X1 + nx, Y1 + ny}, {X0 + nx, Y0 + ny}};
        for (int i = 0; i < 4; ++i) {
            const double* a = corners[i];
            const double* b = corners[(i + 1) % 4];
            Edges.push_back({a[0], a[1], a[0], a[1], b[0], b[1], false, i == 0});
        }
    }

    double Radius;
    double x = 0, y = 0, startX = 0, startY = 0;
    bool moved = false;
    std::vector<TEdge> Edges;
};

// An edge of a hairline at low quality as a path: its steps.
void AddHairlineEdge(cairo_t* Cr, const TEdge& Edge) {
    HairlineSteps(Edge, [Cr](double X, double Y) { cairo_line_to(Cr, X, Y); });
}

// Glyphs follow their curves: the original player's low-quality text covers the pixels whose
// middles lie inside the curves themselves, not inside steps cut from them. Steps within 1/1024
// of a pixel are finer than the 1/256 to which the rasteriser holds points.
constexpr double kGlyphCurveTolerance = 1.0 / 1024;

// Lines wider than a pixel follow their curves, and their round caps and joins their arcs,
// within a hundredth of a pixel: the original player's thick curved lines lie on their curves,
// where cutting the curves as fills are cut (kCurveTolerance) moves a line up to a tenth of a
// pixel inside them.
constexpr double kRoundStrokeTolerance = 0.01;

// The edges in device pixels, through the context's current matrix.
std::vector<TEdge> EdgesOnDevice(cairo_t* Cr, std::vector<TEdge> Edges) {
    cairo_matrix_t device;
    cairo_get_matrix(Cr, &device);
    for (TEdge& edge : Edges) {
        cairo_matrix_transform_point(&device, &edge.X0, &edge.Y0);
        cairo_matrix_transform_point(&device, &edge.CX, &edge.CY);
        cairo_matrix_transform_point(&device, &edge.X1, &edge.Y1);
    }
    return Edges;
}

// The outlines that a line of fixed width no wider than a pixel covers, from its edges in device
// pixels: each straight piece (curves cut as finely as fills are) becomes a band one pixel thick
// across its main direction, half a pixel above and below a piece running more across than
// down, half a pixel left and right of a steeper one, so that the line covers one pixel's worth
// of each column or row it crosses, whatever its slope. A steep band reaches half a pixel below
// its lower end, so that the corner where it meets a level line at its foot is covered; its
// upper end and the ends of level bands stop where the piece does. Every band turns the same
// way, so that overlapping ones add up under the non-zero rule. Curves are cut by the
// low-quality rule when LowQuality.
std::vector<TEdge> HairlineBands(const std::vector<TEdge>& DeviceEdges, bool LowQuality) {
    std::vector<TEdge> bands;
    const auto addPiece = [&](double X0, double Y0, double X1, double Y1) {
        if (Y1 < Y0) {
            std::swap(X0, X1);
            std::swap(Y0, Y1);
        }
        const double dx = X1 - X0, dy = Y1 - Y0;
        if (!(std::fabs(dx) > 1e-9 || dy > 1e-9)) return;
        const bool across = std::fabs(dx) >= dy;
        if (!across) {
            X1 += dx * 0.5 / dy;
            Y1 += 0.5;
        }
        const double ox = across ? 0 : 0.5, oy = across ? 0.5 : 0;
        double corners[4][2] = {{X0 - ox, Y0 - oy}, {X1 - ox, Y1 - oy}, {X1 + ox, Y1 + oy}, {X0 + ox, Y0 + oy}};
        // The sign of the band's area: the piece crossed with the offset.
        if ((X1 - X0) * oy - (Y1 - Y0) * ox < 0) std::swap(corners[1], corners[3]);
        for (int i = 0; i < 4; ++i) {
            const double* from = corners[i];
            const double* to = corners[(i + 1) % 4];
            TEdge edge{from[0], from[1], 0, 0, to[0], to[1], false};
            edge.Starts = i == 0;
            bands.push_back(edge);
        }
    };
    for (const TEdge& edge : DeviceEdges) {
        if (!edge.Curve) {
            addPiece(edge.X0, edge.Y0, edge.X1, edge.Y1);
            continue;
        }
        double cuts[TCoverageRaster::kMaxCurveSteps];
        const int steps = TCoverageRaster::CurveCuts(edge.X0, edge.Y0, edge.CX, edge.CY, edge.X1, edge.Y1,
                                                     kCurveTolerance, LowQuality, cuts);
        double x = edge.X0, y = edge.Y0;
        for (int i = 1; i <= steps; ++i) {
            double nx = edge.X1, ny = edge.Y1;
            if (i < steps)
                TCoverageRaster::CurvePoint(edge.X0, edge.Y0, edge.CX, edge.CY, edge.X1, edge.Y1, cuts[i - 1], nx, ny);
            addPiece(x, y, nx, ny);
            x = nx;
            y = ny;
        }
    }
    return bands;
}

// Moves the points of the current path (in device pixels: the caller has set the identity
// matrix) where its pieces start and end to the nearest pixel corner, each curve's control points
// moving with the end beside them. A line that keeps its width whatever its placements' scale is
// drawn from whole pixels, as the original draws it: a level line placed 124.05 pixels down lies
// at 124.
void SnapPathToPixels(cairo_t* Cr) {
    cairo_path_t* path = cairo_copy_path(Cr);
    if (path->status == CAIRO_STATUS_SUCCESS) {
        double moveX = 0, moveY = 0;   // how far the last end point moved
        const auto snap = [&](cairo_path_data_t& Point) {
            const double x = std::round(Point.point.x), y = std::round(Point.point.y);
            moveX = x - Point.point.x;
            moveY = y - Point.point.y;
            Point.point.x = x;
            Point.point.y = y;
        };
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            cairo_path_data_t* data = &path->data[i];
            if (data->header.type == CAIRO_PATH_MOVE_TO || data->header.type == CAIRO_PATH_LINE_TO) {
                snap(data[1]);
            } else if (data->header.type == CAIRO_PATH_CURVE_TO) {
                data[1].point.x += moveX;
                data[1].point.y += moveY;
                snap(data[3]);
                data[2].point.x += moveX;
                data[2].point.y += moveY;
            }
        }
        cairo_new_path(Cr);
        cairo_append_path(Cr, path);
    }
    cairo_path_destroy(path);
}

// The parts of the miter joins of Cr's current path that reach further than its miter limit
// lets them, as quadrilaterals in user space (four points of x and y each): the miter between
// the bevel that Cairo draws in their place and a cut square to the join's middle line, a
// quarter of the line's width times the limit factor from the point where the lines meet. The
// original's frames show such a cut: a 5-pixel line turning through 45 degrees with a limit of
// 1 reaches 1.2 to 1.6 pixels beyond its corner, more than a bevel and less than the 2.5 that a
// cut at half the width would leave (while a right angle with the same limit is drawn whole,
// its miter reaching 0.7 of the width).
std::vector<double> CutMiterJoins(cairo_t* Cr) {
    std::vector<double> cuts;
    if (cairo_get_line_join(Cr) != CAIRO_LINE_JOIN_MITER) return cuts;
    const double width = cairo_get_line_width(Cr), limit = cairo_get_miter_limit(Cr);
    const double half = width / 2, cut = limit / 2 * width / 4;   // Cairo's limit is twice the factor
    if (!(half > 0) || !std::isfinite(half)) return cuts;
    const auto join = [&](double PX, double PY, double InX, double InY, double OutX, double OutY) {
        const double inLength = std::hypot(InX, InY), outLength = std::hypot(OutX, OutY);
        if (!(inLength > 1e-9) || !(outLength > 1e-9)) return;
        InX /= inLength;
        InY /= inLength;
        OutX /= outLength;
        OutY /= outLength;
        const double turn = InX * OutY - InY * OutX, along = InX * OutX + InY * OutY;
        if (std::fabs(turn) < 1e-9) return;
        // Cairo draws the miter when 1 / sin(half the angle between the lines) <= limit, that
        // is 2 <= limit² (1 - cos of that angle); the rest it bevels.
        if (2 <= limit * limit * (1 + along)) return;
        // The outer side lies against the turn.
        const double side = turn > 0 ? -1 : 1;
        const double n1x = -InY * side, n1y = InX * side, n2x = -OutY * side, n2y = OutX * side;
        double mx = n1x + n2x, my = n1y + n2y;
        const double mLength = std::hypot(mx, my);
        if (!(mLength > 1e-9)) return;
        mx /= mLength;
        my /= mLength;
        const double ax = PX + half * n1x, ay = PY + half * n1y, bx = PX + half * n2x, by = PY + half * n2y;
        const double bevel = half * (n1x * mx + n1y * my);   // the bevel's distance from the corner
        const double inSlope = InX * mx + InY * my, outSlope = -(OutX * mx + OutY * my);
        if (cut <= bevel || !(inSlope > 1e-9) || !(outSlope > 1e-9)) return;
        const double inStep = (cut - bevel) / inSlope, outStep = (cut - bevel) / outSlope;
        const double corners[8] = {ax, ay, ax + inStep * InX, ay + inStep * InY,
                                   bx - outStep * OutX, by - outStep * OutY, bx, by};
        cuts.insert(cuts.end(), corners, corners + 8);
    };
    cairo_path_t* path = cairo_copy_path_flat(Cr);
    if (path->status == CAIRO_STATUS_SUCCESS) {
        // The points of each subpath, without repeats, and whether it is closed.
        std::vector<double> points;
        const auto finish = [&](bool Closed) {
            const size_t count = points.size() / 2;
            if (Closed && count >= 2 && points[0] == points[2 * count - 2] && points[1] == points[2 * count - 1]) {
                points.resize(points.size() - 2);
            }
            const size_t n = points.size() / 2;
            if (n >= 3 || (n == 2 && !Closed)) {
                for (size_t i = Closed ? 0 : 1; i < (Closed ? n : n - 1); ++i) {
                    const size_t before = (i + n - 1) % n, after = (i + 1) % n;
                    join(points[2 * i], points[2 * i + 1], points[2 * i] - points[2 * before],
                         points[2 * i + 1] - points[2 * before + 1], points[2 * after] - points[2 * i],
                         points[2 * after + 1] - points[2 * i + 1]);
                }
            }
            points.clear();
        };
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            const cairo_path_data_t* data = &path->data[i];
            switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                finish(false);
                [[fallthrough]];
            case CAIRO_PATH_LINE_TO: {
                const double x = data[1].point.x, y = data[1].point.y;
                const size_t n = points.size();
                if (n < 2 || points[n - 2] != x || points[n - 1] != y) {
                    points.push_back(x);
                    points.push_back(y);
                }
                break;
            }
            case CAIRO_PATH_CLOSE_PATH: {
                // A closed subpath goes on from its first point.
                std::vector<double> first(points.begin(), points.begin() + std::min<size_t>(points.size(), 2));
                finish(true);
                points = first;
                break;
            }
            default:
                break;
            }
        }
        finish(false);
    }
    cairo_path_destroy(path);
    return cuts;
}

}  // namespace

void AddCapQuads(cairo_t* Cr, cairo_line_cap_t StartCap, cairo_line_cap_t EndCap, std::vector<double>& Quads) {
    const double half = cairo_get_line_width(Cr) / 2;
    if (!(half > 0) || !std::isfinite(half)) return;
    // A cap at (X, Y) for a line that reaches it going along (DX, DY).
    const auto cap = [&](cairo_line_cap_t Cap, double X, double Y, double DX, double DY) {
        const double length = std::hypot(DX, DY);
        if (!(length > 1e-9)) return;
        DX = DX / length * half;
        DY = DY / length * half;
        if (Cap == CAIRO_LINE_CAP_SQUARE) {
            const double corners[8] = {X - DY, Y + DX, X - DY + DX, Y + DX + DY, X + DY + DX, Y - DX + DY, X + DY, Y - DX};
            Quads.insert(Quads.end(), corners, corners + 8);
        } else if (Cap == CAIRO_LINE_CAP_ROUND) {
            constexpr int kSteps = 64;
            for (int step = 0; step < kSteps; ++step) {
                const double a0 = 2 * M_PI * step / kSteps, a1 = 2 * M_PI * (step + 1) / kSteps;
                const double corners[8] = {X, Y, X + half * std::cos(a0), Y + half * std::sin(a0),
                                           X + half * std::cos(a1), Y + half * std::sin(a1), X, Y};
                Quads.insert(Quads.end(), corners, corners + 8);
            }
        }
    };
    cairo_path_t* path = cairo_copy_path_flat(Cr);
    if (path->status == CAIRO_STATUS_SUCCESS) {
        std::vector<double> points;   // of the subpath, without repeats
        const auto finish = [&] {
            const size_t n = points.size() / 2;
            if (n >= 2) {
                cap(StartCap, points[0], points[1], points[0] - points[2], points[1] - points[3]);
                cap(EndCap, points[2 * n - 2], points[2 * n - 1], points[2 * n - 2] - points[2 * n - 4],
                    points[2 * n - 1] - points[2 * n - 3]);
            }
            points.clear();
        };
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            const cairo_path_data_t* data = &path->data[i];
            if (data->header.type == CAIRO_PATH_MOVE_TO) finish();
            if (data->header.type == CAIRO_PATH_CLOSE_PATH) points.clear();   // closed: no caps
            if (data->header.type != CAIRO_PATH_MOVE_TO && data->header.type != CAIRO_PATH_LINE_TO) continue;
            const double x = data[1].point.x, y = data[1].point.y;
            const size_t n = points.size();
            if (n < 2 || points[n - 2] != x || points[n - 1] != y) {
                points.push_back(x);
                points.push_back(y);
            }
        }
        finish();
    }
    cairo_path_destroy(path);
}

void AddCutMiters(cairo_t* Cr, const std::vector<double>& Cuts) {
    for (size_t i = 0; i + 8 <= Cuts.size(); i += 8) {
        cairo_move_to(Cr, Cuts[i], Cuts[i + 1]);
        for (size_t k = 2; k < 8; k += 2) cairo_line_to(Cr, Cuts[i + k], Cuts[i + k + 1]);
        cairo_close_path(Cr);
    }
}

std::vector<TOp> ToOps(const TObjectList<TSWFShapeRecord>& Records) {
    std::vector<TOp> ops;
    double x = 0, y = 0;
    for (int i = 0; i < Records.Count(); ++i) {
        const TSWFShapeRecord* record = Records.Items(i);
        TOp op;
        switch (record->RecordKind) {
            case srStyleChange: {
                auto* change = static_cast<const TSWFStyleChangeRecord*>(record);
                op.Change = change;
                if (change->StateMoveTo) {
                    x = change->DeltaX;
                    y = change->DeltaY;
                    op.HasMove = true;
                }
                break;
            }
            case srStraightEdge: {
                auto* edge = static_cast<const TSWFStraightEdgeRecord*>(record);
                op.Kind = TOp::Line;
                x += edge->DeltaX;
                y += edge->DeltaY;
                break;
            }
            case srCurvedEdge: {
                auto* edge = static_cast<const TSWFCurvedEdgeRecord*>(record);
                op.Kind = TOp::Curve;
                op.CX = x + edge->ControlDeltaX;
                op.CY = y + edge->ControlDeltaY;
                x = op.CX + edge->AnchorDeltaX;
                y = op.CY + edge->AnchorDeltaY;
                break;
            }
            default:
                continue;
        }
        op.X = x;
        op.Y = y;
        ops.push_back(op);
    }
    return ops;
}

// The morph between two record lists: edges pair up in order, a straight edge meeting a curve
// becomes a curve with its control point in the middle.
std::vector<TOp> MorphOps(const std::vector<TOp>& Start, const std::vector<TOp>& End, double T) {
    std::vector<TOp> result;
    size_t j = 0;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    for (const TOp& s : Start) {
        TOp r = s;
        if (s.Kind == TOp::Style) {
            if (s.HasMove) {
                while (j < End.size() && End[j].Kind == TOp::Style && !End[j].HasMove) ++j;
                if (j < End.size() && End[j].Kind == TOp::Style) {
                    ex = End[j].X;
                    ey = End[j].Y;
                    ++j;
                } else {
                    ex = s.X;
                    ey = s.Y;
                }
                sx = s.X;
                sy = s.Y;
                r.X = sx + (ex - sx) * T;
                r.Y = sy + (ey - sy) * T;
            }
            result.push_back(r);
            continue;
        }
        while (j < End.size() && End[j].Kind == TOp::Style) {
            if (End[j].HasMove) {
                ex = End[j].X;
                ey = End[j].Y;
            }
            ++j;
        }
        TOp e = j < End.size() ? End[j++] : s;
        const double scx = s.Kind == TOp::Curve ? s.CX : (sx + s.X) / 2;
        const double scy = s.Kind == TOp::Curve ? s.CY : (sy + s.Y) / 2;
        const double ecx = e.Kind == TOp::Curve ? e.CX : (ex + e.X) / 2;
        const double ecy = e.Kind == TOp::Curve ? e.CY : (ey + e.Y) / 2;
        r.Kind = s.Kind == TOp::Curve || e.Kind == TOp::Curve ? TOp::Curve : TOp::Line;
        r.X = s.X + (e.X - s.X) * T;
        r.Y = s.Y + (e.Y - s.Y) * T;
        r.CX = scx + (ecx - scx) * T;
        r.CY = scy + (ecy - scy) * T;
        sx = s.X;
        sy = s.Y;
        ex = e.X;
        ey = e.Y;
        result.push_back(r);
    }
    return result;
}

TFillDef FillFromSWF(const TSWFFillStyle& Style, bool HasAlpha) {
    TFillDef fill;
    if (auto* color = dynamic_cast<const TSWFColorFill*>(&Style)) {
        fill.Kind = TFillDef::Solid;
        fill.Color = FromSWF(color->Color, HasAlpha);
    } else if (auto* gradient = dynamic_cast<const TSWFGradientFill*>(&Style)) {
        auto& g = const_cast<TSWFGradientFill&>(*gradient);
        fill.Kind = Style.FillType == fillLinearGradient ? TFillDef::Linear : TFillDef::Radial;
        fill.Matrix = TPlayerMatrix::FromSWF(g.Matrix);
        fill.Spread = g.SpreadMode;
        fill.LinearRGB = g.InterpolationMode == 1;
        for (int i = 1; i <= std::min<int>(g.Count, TSWFBaseGradientFill::MaxRecords); ++i)
            fill.Stops.emplace_back(g.GetGradientRatio(i), FromSWF(g.GetGradientColor(i), HasAlpha));
        if (auto* focal = dynamic_cast<const TSWFFocalGradientFill*>(&Style)) fill.Focal = FocalFromSWF(focal->FocalPoint);
    } else if (auto* image = dynamic_cast<const TSWFImageFill*>(&Style)) {
        fill.Kind = TFillDef::Bitmap;
        fill.BitmapId = image->BitmapID;
        fill.Matrix = TPlayerMatrix::FromSWF(image->Matrix);
        fill.Repeat = Style.FillType == fillTileBitmap || Style.FillType == fillNonSmoothTileBitmap;
        fill.Smooth = Style.FillType == fillTileBitmap || Style.FillType == fillClipBitmap;
    }
    return fill;
}

TLineDef LineFromSWF(const TSWFLineStyle& Style, bool HasAlpha) {
    TLineDef line;
    line.Width = Style.Width;
    line.Color = FromSWF(Style.Color, HasAlpha || dynamic_cast<const TSWFLineStyle2*>(&Style) != nullptr);
    if (auto* style2 = dynamic_cast<const TSWFLineStyle2*>(&Style))
        ApplyLineStyle2(line, *style2, [](auto* Fill) { return FillFromSWF(*Fill, true); });
    return line;
}

// Sorts the edges of the records into their fills (fill 1 lies right of an edge, fill 0 left, so
// fill 0 takes the edge reversed) and lines. HasAlpha is the alpha choice of new styles.
std::vector<TStyleGroup> BuildGeometry(const std::vector<TOp>& Ops, std::vector<TFillDef> Fills,
                                       std::vector<TLineDef> Lines, bool HasAlpha) {
    std::vector<TStyleGroup> groups;
    AddGroup(groups, std::move(Fills), std::move(Lines));
    size_t fill0 = 0, fill1 = 0, line = 0;
    double x = 0, y = 0;
    for (const TOp& op : Ops) {
        if (op.Kind == TOp::Style) {
            const TSWFStyleChangeRecord& change = *op.Change;
            if (change.StateNewStyles) {
                std::vector<TFillDef> fills;
                std::vector<TLineDef> lines;
                if (change.NewFillStyles())
                    for (int i = 0; i < change.NewFillStyles()->Count(); ++i)
                        fills.push_back(FillFromSWF(*change.NewFillStyles()->Items(i), HasAlpha));
                if (change.NewLineStyles())
                    for (int i = 0; i < change.NewLineStyles()->Count(); ++i)
                        lines.push_back(LineFromSWF(*change.NewLineStyles()->Items(i), HasAlpha));
                AddGroup(groups, std::move(fills), std::move(lines));
                fill0 = fill1 = line = 0;
            }
            if (change.StateFillStyle0) fill0 = change.FillStyle0;
            if (change.StateFillStyle1) fill1 = change.FillStyle1;
            if (change.StateLineStyle) line = change.LineStyle;
            if (op.HasMove) {
                x = op.X;
                y = op.Y;
            }
            continue;
        }
        const TEdge edge{x, y, op.CX, op.CY, op.X, op.Y, op.Kind == TOp::Curve};
        TStyleGroup& current = groups.back();
        if (fill0 >= 1 && fill0 <= current.FillEdges.size()) current.FillEdges[fill0 - 1].push_back(edge.Reversed());
        if (fill1 >= 1 && fill1 <= current.FillEdges.size()) current.FillEdges[fill1 - 1].push_back(edge);
        if (line >= 1 && line <= current.LineEdges.size()) current.LineEdges[line - 1].push_back(edge);
        x = op.X;
        y = op.Y;
    }
    TOutlineChainer chainer;
    for (TStyleGroup& group : groups)
        for (std::vector<TEdge>& edges : group.FillEdges) chainer.Chain(edges);
    return groups;
}

// The device box (x0, y0, x1, y1) that DrawGeometry can reach drawing Groups under Device (twips to
// device pixels, Base the frame's own matrix): the edges' points (a curve stays inside its control
// points) widened by how far each line reaches, plus a pixel for anti-aliasing. False when there
// is nothing to draw, or when long miters would make the box much larger than the ink.
bool GeometryBox(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& Device, const TPlayerMatrix& Base,
                 bool Mask, double Box[4]) {
    constexpr double kMaxMiterReach = 8;   // beyond this the ink is measured instead
    const double stretch = LargestScale(Device);
    bool any = false;
    const auto addEdges = [&](const std::vector<TEdge>& Edges, double Reach) {
        for (const TEdge& edge : Edges) {
            const double xs[3] = {edge.X0, edge.CX, edge.X1}, ys[3] = {edge.Y0, edge.CY, edge.Y1};
            for (int k = 0; k < 3; ++k) {
                if (k == 1 && !edge.Curve) continue;
                const double x = Device.A * xs[k] + Device.C * ys[k] + Device.TX;
                const double y = Device.B * xs[k] + Device.D * ys[k] + Device.TY;
                if (!any) {
                    Box[0] = Box[2] = x;
                    Box[1] = Box[3] = y;
                    any = true;
                }
                Box[0] = std::min(Box[0], x - Reach);
                Box[1] = std::min(Box[1], y - Reach);
                Box[2] = std::max(Box[2], x + Reach);
                Box[3] = std::max(Box[3], y + Reach);
            }
        }
    };
    for (const TStyleGroup& group : Groups) {
        for (const std::vector<TEdge>& edges : group.FillEdges) addEdges(edges, 1);
        if (Mask) continue;
        for (size_t i = 0; i < group.Lines.size(); ++i) {
            if (group.LineEdges[i].empty()) continue;
            const TLineDef& line = group.Lines[i];
            // The width as DrawGeometry takes it; a hairline is stroked a pixel wide.
            // A line of fixed width is drawn with a round pen of its device width.
            double fixed = -1;
            if (line.NoHScale || line.NoVScale) {
                // The placements' matrix: the device matrix without the frame's own.
                const double baseDet = Base.A * Base.D - Base.B * Base.C;
                if (std::fabs(baseDet) < 1e-12) return false;
                TPlayerMatrix placed;
                placed.A = (Base.D * Device.A - Base.C * Device.B) / baseDet;
                placed.B = (Base.A * Device.B - Base.B * Device.A) / baseDet;
                placed.C = (Base.D * Device.C - Base.C * Device.D) / baseDet;
                placed.D = (Base.A * Device.D - Base.B * Device.C) / baseDet;
                fixed = FixedStrokeWidth(line, placed, Base);
            }
            const double stretched = fixed >= 0 ? -1 : StretchedStrokeWidth(line, Device);
            const double deviceWidth = fixed >= 0 ? fixed : stretched >= 0 ? stretched : line.Width * stretch;
            double reach = 2;
            if (deviceWidth > 1) {
                double factor = 1;
                if (line.Join == CAIRO_LINE_JOIN_MITER) factor = std::max(factor, line.MiterLimit);
                if (line.Cap == CAIRO_LINE_CAP_SQUARE || line.EndCap == CAIRO_LINE_CAP_SQUARE) factor = std::max(factor, std::sqrt(2.0));
                if (factor > kMaxMiterReach) return false;
                reach = (fixed >= 0 ? fixed / 2 : stretched >= 0 ? stretched / 2 : line.Width / 2 * stretch) * factor + 1;
            }
            addEdges(group.LineEdges[i], reach);
        }
    }
    return any && std::isfinite(Box[0]) && std::isfinite(Box[1]) && std::isfinite(Box[2]) && std::isfinite(Box[3]);
}

// The outlines of a fill whose edges TOutlineChainer ordered. An outline left open is not closed by
// a line back to its start, as the original's rows are filled from each edge they cross to the
// next: where a row crosses it an odd number of times, the fill runs on to the right of the last
// crossing. It is closed by way of the fill's rightmost point on the device instead, which adds a
// crossing there alone.
void AddFillPath(cairo_t* Cr, const std::vector<TEdge>& Edges) {
    double right = -HUGE_VAL;
    for (const TEdge& edge : Edges)
        for (const auto& [x, y] : {std::pair{edge.X0, edge.Y0}, std::pair{edge.CX, edge.CY}, std::pair{edge.X1, edge.Y1}}) {
            double deviceX = x, deviceY = y;
            cairo_user_to_device(Cr, &deviceX, &deviceY);
            right = std::max(right, deviceX);
        }
    double startX = 0, startY = 0;
    const auto close = [&](const TEdge& Last) {
        if (Last.X1 != startX || Last.Y1 != startY) {
            for (const auto& [x, y] : {std::pair{Last.X1, Last.Y1}, std::pair{startX, startY}}) {
                double deviceX = x, deviceY = y;
                cairo_user_to_device(Cr, &deviceX, &deviceY);
                deviceX = right;
                cairo_device_to_user(Cr, &deviceX, &deviceY);
                cairo_line_to(Cr, deviceX, deviceY);
            }
        }
        cairo_close_path(Cr);
    };
    for (size_t i = 0; i < Edges.size(); ++i) {
        if (i == 0 || Edges[i].Starts) {
            if (i > 0) close(Edges[i - 1]);
            cairo_move_to(Cr, Edges[i].X0, Edges[i].Y0);
            startX = Edges[i].X0;
            startY = Edges[i].Y0;
        }
        AddEdge(Cr, Edges[i]);
    }
    if (!Edges.empty()) close(Edges.back());
}

// The edges of a line as connected paths; with Close a path that ends where it began is closed,
// so that its ends meet in a join instead of two caps.
void AddLinePath(cairo_t* Cr, const std::vector<TEdge>& Edges, bool Close) {
    bool open = false;
    double x = 0, y = 0, startX = 0, startY = 0;
    for (const TEdge& edge : Edges) {
        if (!open || edge.X0 != x || edge.Y0 != y) {
            if (open && Close && x == startX && y == startY) cairo_close_path(Cr);
            cairo_move_to(Cr, edge.X0, edge.Y0);
            startX = edge.X0;
            startY = edge.Y0;
        }
        AddEdge(Cr, edge);
        open = true;
        x = edge.X1;
        y = edge.Y1;
    }
    if (open && Close && x == startX && y == startY) cairo_close_path(Cr);
}

// DefineShape4 may ask for the non-zero rule; other shapes fill even-odd.
cairo_fill_rule_t FillRule(const TSWFDefineShape& Shape) {
    auto* shape4 = dynamic_cast<const TSWFDefineShape4*>(&Shape);
    return shape4 && shape4->UsesFillWindingRule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

// The geometry a clip's drawing commands make: one style group with a fill per beginFill and a
// line style per lineStyle, the edges sorted into them as shape records are.
std::vector<TStyleGroup> CommandGeometry(const std::vector<TDrawCommand>& Commands) {
    std::vector<TFillDef> fills;
    std::vector<TLineDef> lines;
    std::vector<TStyleGroup> groups;
    AddGroup(groups, {}, {});
    TStyleGroup& group = groups.back();
    size_t fill = 0, line = 0;
    double x = 0, y = 0, startX = 0, startY = 0;
    const auto colorOf = [](uint32_t Argb) {
        return TRGBA{{double(Argb >> 16 & 0xFF), double(Argb >> 8 & 0xFF), double(Argb & 0xFF), double(Argb >> 24)}};
    };
    // A script's gradient or bitmap as the fill of a shape record would give it.
    const auto paintOf = [&](const TDrawPaint& Paint) {
        TFillDef def;
        def.Kind = Paint.Kind == TDrawPaint::Bitmap ? TFillDef::Bitmap
                   : Paint.Kind == TDrawPaint::Radial ? TFillDef::Radial
                                                      : TFillDef::Linear;
        def.Matrix = Paint.Matrix;
        def.Spread = Paint.Spread;
        def.LinearRGB = Paint.LinearRGB;
        def.Focal = Paint.Focal;
        for (const auto& [ratio, argb] : Paint.Stops) def.Stops.emplace_back(ratio, colorOf(argb));
        def.Image = Paint.Image;
        def.Repeat = Paint.Repeat;
        def.Smooth = Paint.Smooth;
        return def;
    };
    // An outline left open is closed with a line back to its start, stroked with the line style
    // of the moment, whatever closes it: endFill, the next fill, a move or the end of the drawing.
    const auto closeFill = [&] {
        if (!fill || (x == startX && y == startY)) return;
        const TEdge closing{x, y, 0, 0, startX, startY, false};
        group.FillEdges[fill - 1].push_back(closing);
        if (line) group.LineEdges[line - 1].push_back(closing);
    };
    for (const TDrawCommand& command : Commands) {
        switch (command.Kind) {
            case TDrawCommand::Fill:
            case TDrawCommand::EndFill:
                closeFill();
                fill = 0;
                if (command.Kind == TDrawCommand::Fill && command.Color >> 24) {
                    TFillDef def = command.Paint ? paintOf(*command.Paint) : TFillDef();
                    if (!command.Paint) {
                        def.Kind = TFillDef::Solid;
                        def.Color = colorOf(command.Color);
                    }
                    group.Fills.push_back(std::move(def));
                    group.FillEdges.emplace_back();
                    fill = group.Fills.size();
                }
                startX = x;
                startY = y;
                break;
            case TDrawCommand::Line:
                line = 0;
                if (command.Width >= 0) {
                    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE};
                    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL,
                                                              CAIRO_LINE_JOIN_MITER};
                    TLineDef def;
                    def.Width = command.Width;
                    def.Color = colorOf(command.Color);
                    def.Cap = def.EndCap = caps[std::min<int>(command.Cap, 2)];
                    def.Join = joins[std::min<int>(command.Join, 2)];
                    def.MiterLimit = CairoMiterLimit(command.MiterLimit);
                    def.NoHScale = command.NoHScale;
                    def.NoVScale = command.NoVScale;
                    def.PixelHinting = command.PixelHinting;
                    if (command.Paint) def.Fill = std::make_shared<TFillDef>(paintOf(*command.Paint));
                    group.Lines.push_back(std::move(def));
                    group.LineEdges.emplace_back();
                    line = group.Lines.size();
                }
                break;
            case TDrawCommand::MoveTo:
                closeFill();
                x = startX = command.X;
                y = startY = command.Y;
                break;
            case TDrawCommand::LineTo:
            case TDrawCommand::CurveTo: {
                const TEdge edge{x, y, command.CX, command.CY, command.X, command.Y, command.Kind == TDrawCommand::CurveTo};
                if (fill) group.FillEdges[fill - 1].push_back(edge);
                if (line) group.LineEdges[line - 1].push_back(edge);
                x = command.X;
                y = command.Y;
                break;
            }
        }
    }
    closeFill();
    TOutlineChainer chainer;
    for (std::vector<TEdge>& edges : group.FillEdges) chainer.Chain(edges);
    return groups;
}

namespace {

// Whether an outline of Edges (ordered by TOutlineChainer) ends elsewhere than it began.
bool LeavesOutlineOpen(const std::vector<TEdge>& Edges) {
    size_t first = 0;
    for (size_t i = 0; i < Edges.size(); ++i) {
        if (Edges[i].Starts) first = i;
        const bool last = i + 1 == Edges.size() || Edges[i + 1].Starts;
        if (last && (Edges[i].X1 != Edges[first].X0 || Edges[i].Y1 != Edges[first].Y0)) return true;
    }
    return false;
}

}  // namespace

bool HasOpenOutline(const std::vector<TStyleGroup>& Groups) {
    for (const TStyleGroup& group : Groups)
        for (const std::vector<TEdge>& edges : group.FillEdges)
            if (LeavesOutlineOpen(edges)) return true;
    return false;
}

double TPainter::OpenOutlineReach(double Top, double Bottom, double Right) {
    if (!OnFrame() || std::isnan(Top) || std::isnan(Bottom)) return Right;
    const std::vector<double>& rows = FrameReach();
    const double last = double(rows.size());
    const int first = int(std::clamp(std::floor(Top), 0.0, last)), end = int(std::clamp(std::ceil(Bottom), 0.0, last));
    for (int row = first; row < end; ++row) Right = std::max(Right, rows[size_t(row)]);
    return Right;
}

std::vector<double> TPainter::OpenOutlineEnd(double FromY, double ToY, double Right) {
    const double low = std::min(FromY, ToY), high = std::max(FromY, ToY);
    // Pieces (x, top, bottom) from low to high, one where the right end changes: at whole rows
    // of the frame, beyond which it is Right.
    std::vector<double> pieces;
    const auto add = [&](double X, double Top, double Bottom) {
        if (!(Bottom > Top)) return;
        if (!pieces.empty() && pieces[pieces.size() - 3] == X) pieces.back() = Bottom;
        else pieces.insert(pieces.end(), {X, Top, Bottom});
    };
    const int rows = OnFrame() ? int(FrameReach().size()) : 0;
    const double inside = std::clamp(low, 0.0, double(rows)), insideEnd = std::clamp(high, 0.0, double(rows));
    add(Right, low, std::min(high, inside));
    for (double top = inside; top < insideEnd;) {
        const double bottom = std::min(std::floor(top) + 1, insideEnd);
        add(OpenOutlineReach(top, bottom, Right), top, bottom);
        top = bottom;
    }
    add(Right, std::max(low, insideEnd), high);
    std::vector<double> way;
    if (pieces.empty()) return {Right, FromY, Right, ToY};   // a row of its own: no crossing to add
    const size_t count = pieces.size() / 3;
    for (size_t k = 0; k < count; ++k) {
        const double* piece = &pieces[3 * (FromY <= ToY ? k : count - 1 - k)];
        if (FromY <= ToY) way.insert(way.end(), {piece[0], piece[1], piece[0], piece[2]});
        else way.insert(way.end(), {piece[0], piece[2], piece[0], piece[1]});
    }
    return way;
}

bool TPainter::DeviceBox(double Left, double Top, double Right, double Bottom, int Box[4]) {
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    cairo_identity_matrix(Cr);
    double clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
    cairo_clip_extents(Cr, &clipX0, &clipY0, &clipX1, &clipY1);
    cairo_set_matrix(Cr, &user);
    // Rounding noise of the matrices (600 twips are 30.000000000000004 pixels) widens no box.
    constexpr double kNoise = 1e-6;
    const double x0 = std::floor(std::max(Left, clipX0) + kNoise), y0 = std::floor(std::max(Top, clipY0) + kNoise);
    const double x1 = std::ceil(std::min(Right, clipX1) - kNoise), y1 = std::ceil(std::min(Bottom, clipY1) - kNoise);
    if (!(x1 > x0 && y1 > y0)) return false;
    Box[0] = int(x0);
    Box[1] = int(y0);
    Box[2] = int(x1);
    Box[3] = int(y1);
    return true;
}

cairo_surface_t* TPainter::NewMask(int Width, int Height) {
    if (double(Width) * double(Height) > double(kMaxMaskBytes)) return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, Width);
    cairo_surface_t* mask = nullptr;
    if (cairo_surface_get_type(cairo_get_group_target(Cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
        const size_t bytes = size_t(stride) * size_t(Height);
        TSWFRenderCache& cache = *E.Cache;
        if (cache.MaskBytes < bytes)
            TSWFRenderCache::ReserveMemory(TSWFRenderCache::TWorkMemory::Mask, cache.MaskMemory, cache.MaskBytes,
                                           kMaxMaskBytes + 4 * 4096);
        if (bytes > cache.MaskBytes) return nullptr;
        std::memset(cache.MaskMemory.get(), 0, bytes);
        mask = cairo_image_surface_create_for_data(cache.MaskMemory.get(), CAIRO_FORMAT_A8, Width, Height, stride);
    } else {
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, Width, Height);
    }
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_surface_flush(mask);
    return mask;
}

void TPainter::PaintThroughMask(cairo_surface_t* Mask, int X, int Y) {
    if (InLayer) {
        // Coverage of n samples of N blends as the share n / N, rounded down. On the frame, 256 / N
        // of alpha a sample gives that share over white; a layer (filters, blend modes) keeps the
        // alpha 255 n / N rounded down, one less for a partly covered pixel.
        uint8_t* data = cairo_image_surface_get_data(Mask);
        const int stride = cairo_image_surface_get_stride(Mask);
        const int width = cairo_image_surface_get_width(Mask), height = cairo_image_surface_get_height(Mask);
        for (int y = 0; y < height; ++y)
            for (uint8_t *alpha = data + size_t(y) * size_t(stride), *end = alpha + width; alpha < end; ++alpha)
                if (*alpha > 0 && *alpha < 255) --*alpha;
    }
    cairo_surface_mark_dirty(Mask);
    cairo_new_path(Cr);
    // A gradient picture is composited pixel for pixel as Cairo would, without its general
    // compositing's cost per pixel.
    if (PictureSource && cairo_get_source(Cr) == PictureSource &&
        CompositePictureThroughMask(Cr, PictureSource, PictureSourceCtm, Mask, X, Y,
                                    PictureEntries ? PictureEntries->Entries->data() : nullptr,
                                    PictureEntries ? PictureEntries->Ramp->data() : nullptr,
                                    PictureEntries && PictureEntries->Opaque)) {
        if (E.Cache->MaskMemory && cairo_image_surface_get_data(Mask) == E.Cache->MaskMemory.get())
            cairo_surface_finish(Mask);
        cairo_surface_destroy(Mask);
        return;
    }
    // A solid colour is composited pixel for pixel as Cairo would, without the set-up of a Cairo
    // call for each fill.
    uint32_t solid = 0;
    if (SolidSourcePixel(solid) && CompositeSolidThroughMask(Cr, solid, Mask, X, Y)) {
        if (E.Cache->MaskMemory && cairo_image_surface_get_data(Mask) == E.Cache->MaskMemory.get())
            cairo_surface_finish(Mask);
        cairo_surface_destroy(Mask);
        return;
    }
    // The mask is placed in device space; the source keeps the user space it was set in.
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    cairo_identity_matrix(Cr);
    // Taken pixel for pixel: a recording measures a mask of smoothed pixels a pixel wider.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(Mask);
    cairo_matrix_t place;
    cairo_matrix_init_translate(&place, -X, -Y);
    cairo_pattern_set_matrix(pattern, &place);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_mask(Cr, pattern);
    cairo_pattern_destroy(pattern);
    // Nothing may read the cache's mask memory once it is drawn over again.
    if (E.Cache->MaskMemory && cairo_image_surface_get_data(Mask) == E.Cache->MaskMemory.get())
        cairo_surface_finish(Mask);
    cairo_set_matrix(Cr, &user);
    cairo_surface_destroy(Mask);
}

bool TPainter::SolidSourcePixel(uint32_t& Pixel) {
    cairo_pattern_t* source = cairo_get_source(Cr);
    double rgba[4];
    if (cairo_pattern_get_type(source) != CAIRO_PATTERN_TYPE_SOLID ||
        cairo_pattern_get_rgba(source, &rgba[0], &rgba[1], &rgba[2], &rgba[3]) != CAIRO_STATUS_SUCCESS)
        return false;
    if (!std::equal(rgba, rgba + 4, SolidColor)) {
        if (!OnePixel) {
            cairo_surface_t* pixel = NewSurface(CAIRO_FORMAT_ARGB32, 1, 1);
            if (!pixel) return false;
            OnePixel = cairo_create(pixel);
            cairo_surface_destroy(pixel);   // the context holds it
        }
        if (!SolidPatternPixel(OnePixel, source, SolidValue)) return false;
        std::copy(rgba, rgba + 4, SolidColor);
    }
    Pixel = SolidValue;
    return true;
}

bool TPainter::FillThroughMask(const std::vector<TEdge>& Edges, cairo_fill_rule_t Rule, int Samples, bool ShapeFill) {
    // The device box of the outlines (a curve stays inside its control points) within the clip.
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    const auto widen = [&](double X, double Y) {
        cairo_matrix_transform_point(&user, &X, &Y);
        left = std::min(left, X);
        top = std::min(top, Y);
        right = std::max(right, X);
        bottom = std::max(bottom, Y);
    };
    for (const TEdge& edge : Edges) {
        widen(edge.X0, edge.Y0);
        widen(edge.X1, edge.Y1);
        if (edge.Curve) widen(edge.CX, edge.CY);
    }
    // A shape's outline left open may fill on beyond the outlines' own box.
    const bool open = ShapeFill && LeavesOutlineOpen(Edges);
    const double reach = open ? OpenOutlineReach(top, bottom, right) : right;
    // Sampling each pixel at its top-left corner (CornerSamples): the outlines move half a
    // pixel right and down against the middles the rasteriser samples.
    const double corner = CornerSamples && !Samples ? 0.5 : 0;
    // A glyph drawn with its points on whole pixels (PixelGlyph) is sampled at the middle of
    // each pixel's top edge, and a row's run ends on the pixel that its crossing rounds to,
    // halves up: a crossing at the very sample leaves that sample out on a left edge and in on
    // a right one. The rasteriser counts a sample at a crossing as right of it, so the outlines
    // move right by a 256th of a pixel (the step it holds points to), less than any crossing of
    // an edge up to 128 pixels high lies from a sample.
    const bool pixelGlyph = PixelGlyph && !Samples;
    const double cornerX = pixelGlyph ? 1.0 / 256 : corner;
    int box[4];
    if (!DeviceBox(left, top, reach + cornerX, bottom + corner, box)) return true;   // nothing of it shows
    const int width = box[2] - box[0], height = box[3] - box[1];
    cairo_surface_t* mask = NewMask(width, height);
    if (!mask) return false;
    {
        // Each outline is closed as a fill path is (AddFillPath). At low quality a pixel is covered by its middle alone: one sample a pixel, on outlines
        // moved up by half a pixel, as the rasteriser samples the top of each row. Glyphs are
        // sampled at the middles of the rows at every quality: a glyph 16 pixels high whose
        // top lies a hundredth of a pixel under a pixel's top still covers that pixel whole.
        TCoverageRaster& raster = E.Cache->Raster;
        raster.Reset(box[0], box[1], width, height, Samples ? Samples : 1);
        using TCut = TCoverageRaster::TCut;
        const TCut cut = Samples || GlyphSamples ? TCut::Tolerance : TCut::LowQuality;
        const double shift = pixelGlyph ? 0 : (Samples && !GlyphSamples ? 0 : -0.5 / std::max(Samples, 1)) + corner;
        double startX = 0, startY = 0, lastX = 0, lastY = 0;
        // An outline left open is closed by way of the right end of each row it leaves open
        // (OpenOutlineEnd), on the rows as they are sampled.
        const auto closeOutline = [&] {
            if (lastX == startX && lastY == startY) return;
            double x = lastX, y = lastY;
            const std::vector<double> way = open ? OpenOutlineEnd(lastY - shift, startY - shift, right)
                                                 : std::vector<double>{right, lastY - shift, right, startY - shift};
            for (size_t k = 0; k + 1 < way.size(); k += 2) {
                raster.AddLine(x, y, way[k] + cornerX, way[k + 1] + shift);
                x = way[k] + cornerX;
                y = way[k + 1] + shift;
            }
            raster.AddLine(x, y, startX, startY);
        };
        for (size_t i = 0; i < Edges.size(); ++i) {
            const TEdge& edge = Edges[i];
            double x0 = edge.X0, y0 = edge.Y0, cx = edge.CX, cy = edge.CY, x1 = edge.X1, y1 = edge.Y1;
            cairo_matrix_transform_point(&user, &x0, &y0);
            cairo_matrix_transform_point(&user, &cx, &cy);
            cairo_matrix_transform_point(&user, &x1, &y1);
            if (pixelGlyph) {
                for (double* v : {&x0, &y0, &cx, &cy, &x1, &y1}) *v = std::round(*v);
            } else if (GlyphTwips) {
                // Whole twips, which the view's matrix scales and moves.
                for (double* v : {&x0, &cx, &x1}) *v = std::round((*v - Base.TX) / Base.A) * Base.A + Base.TX;
                for (double* v : {&y0, &cy, &y1}) *v = std::round((*v - Base.TY) / Base.D) * Base.D + Base.TY;
            }
            x0 += cornerX;
            cx += cornerX;
            x1 += cornerX;
            y0 += shift;
            cy += shift;
            y1 += shift;
            if (i == 0 || edge.Starts) {
                if (i > 0) closeOutline();
                startX = x0;
                startY = y0;
            } else if (x0 != lastX || y0 != lastY) {
                raster.AddLine(lastX, lastY, x0, y0);
            }
            // Glyphs follow their curves at every quality, but for those on whole pixels,
            // whose curves run straight from end to end; shapes at low quality are cut by the
            // low-quality rule.
            if (edge.Curve && !pixelGlyph)
                raster.AddCurve(x0, y0, cx, cy, x1, y1, GlyphSamples ? kGlyphCurveTolerance : kCurveTolerance, cut);
            else raster.AddLine(x0, y0, x1, y1);
            lastX = x1;
            lastY = y1;
        }
        if (!Edges.empty()) closeOutline();
        raster.Render(cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask),
                      Rule == CAIRO_FILL_RULE_WINDING);
    }
    PaintThroughMask(mask, box[0], box[1]);
    return true;
}

bool TPainter::StrokeRoundPen() {
    if (cairo_get_line_cap(Cr) != CAIRO_LINE_CAP_ROUND || cairo_get_line_join(Cr) != CAIRO_LINE_JOIN_ROUND) return false;
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    // Round on the device: the matrix scales both axes alike and keeps right angles.
    const double scaleX = std::hypot(user.xx, user.yx), scaleY = std::hypot(user.xy, user.yy);
    if (!(scaleX > 0) || std::fabs(scaleX - scaleY) > 1e-9 * scaleX ||
        std::fabs(user.xx * user.xy + user.yx * user.yy) > 1e-9 * scaleX * scaleX)
        return false;
    const double radius = cairo_get_line_width(Cr) / 2 * scaleX;
    if (!std::isfinite(radius)) return false;
    TRoundPenOutline pen(radius);
    double x = 0, y = 0, startX = 0, startY = 0;   // the last point, for the curves that start there
    cairo_path_t* path = cairo_copy_path(Cr);
    const bool copied = path->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; copied && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* data = &path->data[i];
        double points[3][2];
        for (int j = 1; j < data->header.length && j <= 3; ++j) {
            points[j - 1][0] = data[j].point.x;
            points[j - 1][1] = data[j].point.y;
            cairo_matrix_transform_point(&user, &points[j - 1][0], &points[j - 1][1]);
        }
        switch (data->header.type) {
        case CAIRO_PATH_MOVE_TO:
            x = startX = points[0][0];
            y = startY = points[0][1];
            pen.MoveTo(x, y);
            break;
        case CAIRO_PATH_LINE_TO:
            x = points[0][0];
            y = points[0][1];
            pen.LineTo(x, y);
            break;
        case CAIRO_PATH_CURVE_TO: {
            // The quadratic curve the cubic was made from, cut as lines cut curves.
            const double cx = (3 * (points[0][0] + points[1][0]) - x - points[2][0]) / 4;
            const double cy = (3 * (points[0][1] + points[1][1]) - y - points[2][1]) / 4;
            const double x0 = x, y0 = y, x1 = points[2][0], y1 = points[2][1];
            double cuts[TCoverageRaster::kMaxCurveSteps];
            const int steps = TCoverageRaster::CurveCuts(x0, y0, cx, cy, x1, y1, kCurveTolerance, true, cuts);
            for (int step = 1; step < steps; ++step) {
                double px = 0, py = 0;
                TCoverageRaster::CurvePoint(x0, y0, cx, cy, x1, y1, cuts[step - 1], px, py);
                pen.LineTo(px, py);
            }
            pen.LineTo(x1, y1);
            x = x1;
            y = y1;
            break;
        }
        case CAIRO_PATH_CLOSE_PATH:
            pen.Close();
            x = startX;
            y = startY;
            break;
        }
    }
    cairo_path_destroy(path);
    if (!copied) return false;
    cairo_save(Cr);
    cairo_identity_matrix(Cr);
    const bool drawn = pen.Outline().empty() || FillThroughMask(pen.Outline(), CAIRO_FILL_RULE_WINDING, 0);
    cairo_restore(Cr);
    if (drawn) cairo_new_path(Cr);
    return drawn;
}

bool TPainter::StrokeThroughMask(const std::vector<double>& CutMiters, bool FillPath) {
    if (!StrokeGrid) return !FillPath && CutMiters.empty() && StrokeRoundPen();
    // A band a pixel thick takes the four samples of kLineSampleRows on a grid of quarter pixels;
    // a stroke StrokeGrid x StrokeGrid samples.
    const int grid = FillPath ? 4 : StrokeGrid;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (FillPath) cairo_fill_extents(Cr, &x0, &y0, &x1, &y1);
    else cairo_stroke_extents(Cr, &x0, &y0, &x1, &y1);
    // What is added to the stroke may reach beyond it (a cap added to an end stroked without).
    for (size_t i = 0; i + 2 <= CutMiters.size(); i += 2) {
        x0 = std::min(x0, CutMiters[i]);
        x1 = std::max(x1, CutMiters[i]);
        y0 = std::min(y0, CutMiters[i + 1]);
        y1 = std::max(y1, CutMiters[i + 1]);
    }
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(Cr, &xs[i], &ys[i]);
        left = std::min(left, xs[i]);
        top = std::min(top, ys[i]);
        right = std::max(right, xs[i]);
        bottom = std::max(bottom, ys[i]);
    }
    int box[4];
    if (!DeviceBox(left - 1, top - 1, right + 1, bottom + 1, box)) {
        cairo_new_path(Cr);
        return true;
    }
    const int width = box[2] - box[0], height = box[3] - box[1];
    const int sampleWidth = width * grid, sampleHeight = height * grid;
    const int sampleStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, sampleWidth);
    const size_t sampleBytes = size_t(sampleStride) * size_t(sampleHeight);
    if (sampleBytes > kMaxSampleBytes) return false;
    cairo_surface_t* mask = NewMask(width, height);
    if (!mask) return false;
    TSWFRenderCache& cache = *E.Cache;
    TSWFRenderCache::ReserveMemory(TSWFRenderCache::TWorkMemory::Samples, cache.SampleMemory, cache.SampleBytes, sampleBytes);
    std::memset(cache.SampleMemory.get(), 0, sampleBytes);
    cairo_surface_t* samples = cairo_image_surface_create_for_data(cache.SampleMemory.get(), CAIRO_FORMAT_A8,
                                                                   sampleWidth, sampleHeight, sampleStride);
    if (cairo_surface_status(samples) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(samples);
        cairo_surface_destroy(mask);
        return false;
    }
    // Device pixel (x, y) becomes sample space (grid (x - left), grid (y - top) + 1/2), whose pixel
    // middles are the grid's samples: the middles of its columns and the tops of its rows.
    cairo_matrix_t user, toSamples;
    cairo_get_matrix(Cr, &user);
    cairo_matrix_init(&toSamples, grid, 0, 0, grid, -double(box[0]) * grid, -double(box[1]) * grid + 0.5);
    cairo_matrix_multiply(&toSamples, &user, &toSamples);
    cairo_t* cr = cairo_create(samples);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // A line wider than a pixel follows its curves, caps and joins within kRoundStrokeTolerance;
    // thinner lines are cut as fills are.
    double alongX = cairo_get_line_width(Cr), alongY = 0, acrossX = 0, acrossY = alongX;
    cairo_user_to_device_distance(Cr, &alongX, &alongY);
    cairo_user_to_device_distance(Cr, &acrossX, &acrossY);
    const bool wide = std::max(std::hypot(alongX, alongY), std::hypot(acrossX, acrossY)) > 1;
    cairo_set_tolerance(cr, (wide ? kRoundStrokeTolerance : kCurveTolerance) * grid);
    cairo_set_matrix(cr, &toSamples);
    cairo_path_t* path = cairo_copy_path(Cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    if (FillPath) {
        cairo_set_fill_rule(cr, cairo_get_fill_rule(Cr));
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, cairo_get_line_width(Cr));
        cairo_set_line_cap(cr, cairo_get_line_cap(Cr));
        cairo_set_line_join(cr, cairo_get_line_join(Cr));
        cairo_set_miter_limit(cr, cairo_get_miter_limit(Cr));
        cairo_stroke(cr);
    }
    if (!CutMiters.empty()) {
        AddCutMiters(cr, CutMiters);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(samples);
    uint8_t* memory = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const auto sampleRow = [&](int Y, int Row) {
        return cache.SampleMemory.get() + (size_t(Y) * size_t(grid) + size_t(Row)) * size_t(sampleStride);
    };
    const int all = FillPath ? grid : grid * grid, unit = 256 / all;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = memory + size_t(y) * size_t(stride);
        for (int column = 0; column < grid; ++column) {
            if (FillPath) {
                const uint8_t* in = sampleRow(y, kLineSampleRows[column]);
                for (int x = 0; x < width; ++x) out[x] += in[x * grid + column] ? 1 : 0;
                continue;
            }
            for (int row = 0; row < grid; ++row) {
                const uint8_t* in = sampleRow(y, row);
                for (int x = 0; x < width; ++x) out[x] += in[x * grid + column] ? 1 : 0;
            }
        }
        for (int x = 0; x < width; ++x) out[x] = uint8_t(out[x] >= all ? 255 : out[x] * unit);
    }
    cairo_surface_finish(samples);
    cairo_surface_destroy(samples);
    PaintThroughMask(mask, box[0], box[1]);
    return true;
}

void TPainter::StrokeLine(cairo_line_cap_t EndCap) {
    std::vector<double> cuts = CutMiterJoins(Cr);
    const cairo_line_cap_t startCap = cairo_get_line_cap(Cr);
    struct TCapRestore {
        cairo_t* Cr;
        cairo_line_cap_t Cap;
        ~TCapRestore() { cairo_set_line_cap(Cr, Cap); }
    } const restoreCap{Cr, startCap};
    if (EndCap != startCap) {
        // Cairo gives every end one cap: the stroke goes without, its caps added to its shape.
        AddCapQuads(Cr, startCap, EndCap, cuts);
        cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
    }
    if (StrokeThroughMask(cuts)) return;
    if (cuts.empty()) {
        cairo_stroke(Cr);
        return;
    }
    // The stroke and its cut miters drawn as one shape, so that a translucent line is not
    // darker where they meet.
    cairo_save(Cr);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_stroke_extents(Cr, &x0, &y0, &x1, &y1);
    for (size_t i = 0; i + 2 <= cuts.size(); i += 2) {
        x0 = std::min(x0, cuts[i]);
        x1 = std::max(x1, cuts[i]);
        y0 = std::min(y0, cuts[i + 1]);
        y1 = std::max(y1, cuts[i + 1]);
    }
    cairo_path_t* path = cairo_copy_path(Cr);
    cairo_new_path(Cr);
    cairo_rectangle(Cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(Cr);
    cairo_push_group_with_content(Cr, CAIRO_CONTENT_ALPHA);
    cairo_set_source_rgba(Cr, 0, 0, 0, 1);
    cairo_append_path(Cr, path);
    cairo_path_destroy(path);
    cairo_stroke(Cr);
    AddCutMiters(Cr, cuts);
    cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(Cr);
    cairo_pattern_t* coverage = cairo_pop_group(Cr);
    cairo_mask(Cr, coverage);
    cairo_pattern_destroy(coverage);
    cairo_restore(Cr);
}

void TPainter::DrawGeometry(const std::vector<TStyleGroup>& Groups, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                            bool Mask, cairo_fill_rule_t Rule) {
    if (!SetMatrix(Placed(M))) return;
    for (const TStyleGroup& group : Groups) {
        for (size_t i = 0; i < group.Fills.size(); ++i) {
            if (group.FillEdges[i].empty()) continue;
            if (Mask) cairo_set_source_rgba(Cr, 1, 1, 1, 1);
            else if (!SetFillSource(group.Fills[i], CX, &group.FillEdges[i], 1)) continue;
            if (FillThroughMask(group.FillEdges[i], Rule, Grid, !Mask))
                continue;
            cairo_new_path(Cr);
            AddFillPath(Cr, group.FillEdges[i]);
            cairo_set_fill_rule(Cr, Rule);
            cairo_fill(Cr);
        }
        if (Mask) continue;   // a clip layer is its fills
        for (size_t i = 0; i < group.Lines.size(); ++i) {
            if (group.LineEdges[i].empty()) continue;
            const TLineDef& line = group.Lines[i];
            // Lines are never thinner than one pixel; width 0 is the hairline. A line of fixed
            // width, and one under a skewing matrix, is stroked with a round pen of its device
            // width, however its placements stretch it; any other line with the pen its matrix
            // makes, which is wider than a pixel where the matrix stretches most.
            double dx = 1, dy = 0;
            cairo_user_to_device_distance(Cr, &dx, &dy);
            const double pixelsPerUnit = std::max(std::hypot(dx, dy), 1e-9);
            const double fixed = FixedStrokeWidth(line, M, Base);
            const double roundPen = fixed >= 0 ? fixed : StretchedStrokeWidth(line, Base * M);
            const double width = roundPen >= 0 ? roundPen / pixelsPerUnit : line.Width;
            if (line.Fill) {
                // How far the stroke reaches from its edges on the device, at most.
                double wx = width, wy = 0, hx = 0, hy = width;
                cairo_user_to_device_distance(Cr, &wx, &wy);
                cairo_user_to_device_distance(Cr, &hx, &hy);
                const double reach = (std::hypot(wx, wy) + std::hypot(hx, hy)) / 2 *
                                         std::max({line.Join == CAIRO_LINE_JOIN_MITER ? line.MiterLimit : 1.0, 1.5}) +
                                     2;
                if (!SetFillSource(*line.Fill, CX, &group.LineEdges[i], reach)) SetColor(Cr, line.Color, CX);
            } else {
                SetColor(Cr, line.Color, CX);
            }
            cairo_set_line_cap(Cr, line.Cap);
            cairo_set_line_join(Cr, line.Join);
            cairo_set_miter_limit(Cr, line.MiterLimit);
            cairo_new_path(Cr);
            if (fixed >= 0 && fixed <= 1 + 1e-9) {
                // A line of fixed width one pixel or less: a band a pixel thick across its main
                // direction, from whole pixels.
                std::vector<TEdge> onDevice = EdgesOnDevice(Cr, group.LineEdges[i]);
                for (TEdge& edge : onDevice) {
                    const double moveX0 = std::round(edge.X0) - edge.X0, moveY0 = std::round(edge.Y0) - edge.Y0;
                    const double moveX1 = std::round(edge.X1) - edge.X1, moveY1 = std::round(edge.Y1) - edge.Y1;
                    edge.CX += (moveX0 + moveX1) / 2;
                    edge.CY += (moveY0 + moveY1) / 2;
                    edge.X0 += moveX0;
                    edge.Y0 += moveY0;
                    edge.X1 += moveX1;
                    edge.Y1 += moveY1;
                }
                const std::vector<TEdge> bands = HairlineBands(onDevice, StrokeGrid == 0);
                cairo_save(Cr);
                cairo_identity_matrix(Cr);
                // Covered by the lines' own samples; at low quality as fills are.
                cairo_new_path(Cr);
                AddFillPath(Cr, bands);
                cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_WINDING);
                if (!StrokeThroughMask({}, true)) {
                    cairo_new_path(Cr);
                    if (!FillThroughMask(bands, CAIRO_FILL_RULE_WINDING, 0)) {
                        AddFillPath(Cr, bands);
                        cairo_fill(Cr);
                    }
                }
                cairo_new_path(Cr);
                cairo_restore(Cr);
                continue;
            }
            if (line.PixelHinting && width * pixelsPerUnit >= 0.5) {
                // A hinted line is a whole number of pixels wide on the device, its points moved
                // to the nearest pixel corner whatever its width, as the original's frames show
                // (a 5-pixel line between whole pixels stays centred on them).
                const double pixels = std::max(1.0, std::round(width * pixelsPerUnit));
                AddLinePath(Cr, group.LineEdges[i], !line.NoClose);
                cairo_save(Cr);
                cairo_identity_matrix(Cr);
                SnapPathToPixels(Cr);
                cairo_set_line_width(Cr, pixels);
                StrokeLine(line.EndCap);
                cairo_restore(Cr);
                continue;
            }
            if ((roundPen >= 0 ? roundPen : line.Width * LargestScale(Base * M)) > 1) {
                AddLinePath(Cr, group.LineEdges[i], !line.NoClose);
                if (roundPen >= 0) {
                    cairo_save(Cr);
                    cairo_identity_matrix(Cr);
                    if (fixed >= 0) SnapPathToPixels(Cr);
                    cairo_set_line_width(Cr, roundPen);
                    StrokeLine(line.EndCap);
                    cairo_restore(Cr);
                } else {
                    // The path is already on the device: the matrix now shapes the pen alone.
                    cairo_save(Cr);
                    WidenThinPenAxes(Cr, width);
                    cairo_set_line_width(Cr, width);
                    StrokeLine(line.EndCap);
                    cairo_restore(Cr);
                }
                continue;
            }
            // A hairline, or a line thinner than a pixel, is stroked one pixel wide where it
            // lies (a line along a pixel border half covers the rows on either side of it), each
            // edge on its own with the line's caps: its corners take no join.
            const std::vector<TEdge> onDevice = EdgesOnDevice(Cr, group.LineEdges[i]);
            if (StrokeGrid == 0 && line.Cap == CAIRO_LINE_CAP_ROUND && line.Join == CAIRO_LINE_JOIN_ROUND) {
                // At low quality, the round pen's outline along the steps as they lie: a path
                // would hold them to 1/256 of a pixel before the outline's own corners are held
                // so, which moves its sides by up to 1/256 and turns the pixels whose middles
                // lie about half a pixel from the steps.
                TRoundPenOutline pen(0.5);
                for (const TEdge& edge : onDevice) {
                    pen.MoveTo(edge.X0, edge.Y0);
                    HairlineSteps(edge, [&pen](double X, double Y) { pen.LineTo(X, Y); });
                }
                cairo_save(Cr);
                cairo_identity_matrix(Cr);
                const bool drawn = FillThroughMask(pen.Outline(), CAIRO_FILL_RULE_WINDING, 0);
                cairo_restore(Cr);
                if (drawn) continue;
            }
            cairo_save(Cr);
            cairo_identity_matrix(Cr);
            cairo_set_line_width(Cr, 1);
            for (const TEdge& edge : onDevice) {
                cairo_move_to(Cr, edge.X0, edge.Y0);
                if (StrokeGrid == 0) AddHairlineEdge(Cr, edge);
                else AddEdge(Cr, edge);
            }
            if (!StrokeThroughMask()) cairo_stroke(Cr);
            cairo_restore(Cr);
        }
    }
}

void TPainter::DrawCommands(const std::vector<TDrawCommand>& Commands, const TPlayerMatrix& M, const TPlayerCxForm& CX,
                            bool Mask) {
    DrawGeometry(CommandGeometry(Commands), M, CX, Mask, CAIRO_FILL_RULE_EVEN_ODD);
}
