// Hit tests: whether a stage point lies on a shape's fills or lines, a button's hit area, a text's
// glyphs, and which clip a dragged one is dropped on.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "player/render/SWFPlayerPainter.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsMorph.h"
#include "swf/SWFObjectsSprite.h"

namespace {

// Whether the point (X, Y) of the current user space lies in the current path of Cr by Rule.
// A point on an edge belongs to the fill on one side only: an edge counts for the rows from
// its top end down to (not at) its bottom end, and for the points right of it, so that a
// square's top left and right edges are its own and its bottom and left edges are not.
bool PathCovers(cairo_t* Cr, double X, double Y, cairo_fill_rule_t Rule) {
    cairo_path_t* path = cairo_copy_path_flat(Cr);
    int winding = 0, crossings = 0;
    double startX = 0, startY = 0, lastX = 0, lastY = 0;
    const auto edge = [&](double X0, double Y0, double X1, double Y1) {
        if (Y0 == Y1 || Y < std::min(Y0, Y1) || Y >= std::max(Y0, Y1)) return;
        if (X0 + (Y - Y0) * (X1 - X0) / (Y1 - Y0) >= X) return;
        winding += Y1 > Y0 ? 1 : -1;
        ++crossings;
    };
    for (int i = 0; path->status == CAIRO_STATUS_SUCCESS && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* data = &path->data[i];
        switch (data->header.type) {
        case CAIRO_PATH_MOVE_TO:
            // Each outline is closed as a fill closes it.
            edge(lastX, lastY, startX, startY);
            startX = lastX = data[1].point.x;
            startY = lastY = data[1].point.y;
            break;
        case CAIRO_PATH_LINE_TO:
            edge(lastX, lastY, data[1].point.x, data[1].point.y);
            lastX = data[1].point.x;
            lastY = data[1].point.y;
            break;
        case CAIRO_PATH_CLOSE_PATH:
            edge(lastX, lastY, startX, startY);
            lastX = startX;
            lastY = startY;
            break;
        default:   // a flat path holds no curves
            break;
        }
    }
    edge(lastX, lastY, startX, startY);
    cairo_path_destroy(path);
    return Rule == CAIRO_FILL_RULE_EVEN_ODD ? crossings % 2 != 0 : winding != 0;
}

// Whether the geometry of a shape drawn under M (shape twips to stage twips) covers the stage
// point (X, Y) with one of its fills or lines.
bool GeometryCovers(cairo_t* Cr, const std::vector<TStyleGroup>& Groups, cairo_fill_rule_t Rule, const TPlayerMatrix& M,
                    double X, double Y) {
    cairo_matrix_t m;
    if (!ToCairo(M, m)) return false;
    cairo_set_matrix(Cr, &m);
    // The point in the shape's own twips.
    double x = X, y = Y;
    cairo_device_to_user(Cr, &x, &y);
    // How many times M lengthens a line's width (twips of the shape to twips of the stage).
    const double scale = std::sqrt(std::fabs(M.A * M.D - M.B * M.C));
    for (const TStyleGroup& group : Groups) {
        for (const std::vector<TEdge>& edges : group.FillEdges) {
            if (edges.empty()) continue;
            cairo_new_path(Cr);
            AddFillPath(Cr, edges);
            if (PathCovers(Cr, x, y, Rule)) return true;
        }
        for (size_t i = 0; i < group.Lines.size(); ++i) {
            if (group.LineEdges[i].empty()) continue;
            // A line is hit over the whole stage pixels of its width there: its width under M
            // rounded down to whole pixels, and at least one pixel (a hairline's too).
            cairo_new_path(Cr);
            AddLinePath(Cr, group.LineEdges[i], !group.Lines[i].NoClose);
            const double stagePixels = std::max(1.0, std::floor(group.Lines[i].Width * scale / 20));
            cairo_set_line_width(Cr, stagePixels * 20 / scale);
            const TLineDef& line = group.Lines[i];
            // Ends of two kinds of cap: the line without caps, and each end's cap as a shape.
            std::vector<double> caps;
            if (line.EndCap != line.Cap) AddCapQuads(Cr, line.Cap, line.EndCap, caps);
            cairo_set_line_cap(Cr, line.EndCap != line.Cap ? CAIRO_LINE_CAP_BUTT : line.Cap);
            cairo_set_line_join(Cr, line.Join);
            cairo_set_miter_limit(Cr, line.MiterLimit);
            if (cairo_in_stroke(Cr, x, y)) return true;
            if (!caps.empty()) {
                cairo_new_path(Cr);
                AddCutMiters(Cr, caps);
                if (PathCovers(Cr, x, y, CAIRO_FILL_RULE_WINDING)) return true;
            }
        }
    }
    cairo_new_path(Cr);
    return false;
}

bool TextCovers(TSWFPlayerEngine& E, cairo_t* Cr, const TSWFDefineText& Text, const TPlayerMatrix& M, double X, double Y);

// Whether character Id drawn under M (stage twips to pixels) covers pixel point (X, Y): shapes
// by their fills, static texts by their glyphs (or their box, drawn with advanced anti-aliasing),
// edit texts by their bounds.

bool CharacterHits(TSWFPlayerEngine& E, cairo_t* Cr, uint16_t Id, const TPlayerMatrix& M, double X, double Y) {
    auto found = E.Dictionary.find(Id);
    // A static text is hit where its glyphs are, not over its whole box.
    if (found != E.Dictionary.end())
        if (auto* text = dynamic_cast<const TSWFDefineText*>(found->second)) return TextCovers(E, Cr, *text, M, X, Y);
    cairo_matrix_t m;
    if (found == E.Dictionary.end() || !ToCairo(M, m)) return false;
    cairo_set_matrix(Cr, &m);
    cairo_new_path(Cr);
    const auto inside = [&](cairo_fill_rule_t Rule) {
        cairo_identity_matrix(Cr);
        const bool hit = PathCovers(Cr, X, Y, Rule);
        cairo_set_matrix(Cr, &m);
        cairo_new_path(Cr);
        return hit;
    };
    if (auto* shape = dynamic_cast<const TSWFDefineShape*>(found->second)) {
        std::vector<TFillDef> fills(size_t(shape->FillStyles.Count()));
        for (const TStyleGroup& group : BuildGeometry(ToOps(shape->Edges), std::move(fills), {}, shape->HasAlpha))
            for (const std::vector<TEdge>& edges : group.FillEdges) {
                if (edges.empty()) continue;
                AddFillPath(Cr, edges);
                if (inside(FillRule(*shape))) return true;
            }
        return false;
    }
    const auto* edit = dynamic_cast<const TSWFDefineEditText*>(found->second);
    if (!edit) return false;
    const TSWFRect* bounds = &edit->Bounds;
    cairo_rectangle(Cr, bounds->XMin(), bounds->YMin(), bounds->GetWidth(), bounds->GetHeight());
    return inside(CAIRO_FILL_RULE_WINDING);
}

// Whether what timeline T shows under M covers (X, Y): its characters, and the areas its
// drawing commands outline.
bool TimelineHits(TSWFPlayerEngine& E, cairo_t* Cr, const TTimelineState& T, const TPlayerMatrix& M, double X,
                  double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return false;
    for (auto& [depth, object] : T.DisplayList) {
        if (!object.Visible || object.ClipDepth || object.IsMask) continue;
        const TPlayerMatrix m = M * object.Matrix;
        if (object.Sprite ? TimelineHits(E, Cr, *object.Sprite, m, X, Y, Nesting + 1)
                          : CharacterHits(E, Cr, object.CharacterId, m, X, Y))
            return true;
    }
    return !T.Drawing.empty() && GeometryCovers(Cr, CommandGeometry(T.Drawing), CAIRO_FILL_RULE_EVEN_ODD, M, X, Y);
}

// The topmost button on T (and the sprites on it) whose hit records cover (X, Y), or clip that
// acts as a button whose content does.
std::string ButtonIn(TSWFPlayerEngine& E, cairo_t* Cr, const TTimelineState& T, const std::string& Path,
                     const TPlayerMatrix& M, double X, double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return "";
    for (auto it = T.DisplayList.rbegin(); it != T.DisplayList.rend(); ++it) {
        const TDisplayObject& object = it->second;
        if (!object.Visible || object.ClipDepth) continue;
        const TPlayerMatrix m = M * object.Matrix;
        auto found = E.Dictionary.find(object.CharacterId);
        auto* button = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFBasedButton*>(found->second);
        if (button && !E.MouseEnabled(object)) continue;
        if (button) {
            // A button on a clip the button shows takes the pointer before the button does.
            if (object.Sprite) {
                std::string inner = ButtonIn(E, Cr, *object.Sprite, ChildPath(Path, object.Name), m, X, Y, Nesting + 1);
                if (!inner.empty()) return inner;
            }
            for (int i = 0; i < button->ButtonRecords.Count(); ++i) {
                const TSWFButtonRecord& record = *button->ButtonRecords.Items(i);
                if (!(record.ButtonState & bsHitTest)) continue;
                const TPlayerMatrix part = record.Matrix() ? m * TPlayerMatrix::FromSWF(*record.Matrix()) : m;
                if (CharacterHits(E, Cr, record.CharacterID, part, X, Y)) return ChildPath(Path, object.Name);
            }
        } else if (object.Sprite && E.ActsAsButton(object) && E.MouseEnabled(object)) {
            // Its content is its hit area, and what lies in it gets no mouse events of its own.
            if (!object.IsMask && TimelineHits(E, Cr, *object.Sprite, m, X, Y, Nesting + 1))
                return ChildPath(Path, object.Name);
        } else if (object.Sprite) {
            std::string inner = ButtonIn(E, Cr, *object.Sprite, ChildPath(Path, object.Name), m, X, Y, Nesting + 1);
            if (!inner.empty()) return inner;
        }
    }
    return "";
}

bool ShapeCovers(cairo_t* Cr, const TSWFDefineShape& Shape, const TPlayerMatrix& M, double X, double Y) {
    std::vector<TFillDef> fills(size_t(Shape.FillStyles.Count()));
    std::vector<TLineDef> lines;
    for (int i = 0; i < Shape.LineStyles.Count(); ++i) lines.push_back(LineFromSWF(*Shape.LineStyles.Items(i), Shape.HasAlpha));
    return GeometryCovers(Cr, BuildGeometry(ToOps(Shape.Edges), std::move(fills), std::move(lines), Shape.HasAlpha),
                          FillRule(Shape), M, X, Y);
}

// The same for a morph shape at its ratio (0 to 65535): its edges and line widths in between.
bool MorphCovers(cairo_t* Cr, const TSWFDefineMorphShape& Morph, uint16_t Ratio, const TPlayerMatrix& M, double X, double Y) {
    const double t = Ratio / 65535.0;
    std::vector<TFillDef> fills(size_t(Morph.MorphFillStyles.Count()));
    std::vector<TLineDef> lines;
    for (int i = 0; i < Morph.MorphLineStyles.Count(); ++i) {
        const TSWFMorphLineStyle& style = *Morph.MorphLineStyles.Items(i);
        TLineDef line;
        line.Width = style.StartWidth + (double(style.EndWidth) - style.StartWidth) * t;
        lines.push_back(line);
    }
    const std::vector<TOp> ops = MorphOps(ToOps(Morph.StartEdges), ToOps(Morph.EndEdges), t);
    return GeometryCovers(Cr, BuildGeometry(ops, std::move(fills), std::move(lines), true), CAIRO_FILL_RULE_EVEN_ODD, M, X, Y);
}

// The same for a static text: its glyphs' outlines, as they are drawn (a system face's
// glyphs for a font without outlines of its own). A text drawn with advanced anti-aliasing is
// not drawn from outlines, and is hit anywhere in the box its bounds take under M.
bool TextCovers(TSWFPlayerEngine& E, cairo_t* Cr, const TSWFDefineText& Text, const TPlayerMatrix& M, double X, double Y) {
    if (auto settings = E.TextRenderSettings.find(Text.CharacterID);
        settings != E.TextRenderSettings.end() && settings->second.Advanced) {
        TDisplayObject text;
        text.CharacterId = Text.CharacterID;
        double box[4];
        return E.ObjectBounds(text, M, box) && X >= box[0] && X <= box[2] && Y >= box[1] && Y <= box[3];
    }
    const TPlayerMatrix textMatrix = M * TPlayerMatrix::FromSWF(Text.TextMatrix);
    return WalkStaticGlyphs(E, Text, [](const TSWFTextRecord&) {},
                            [&](const TSWFDefineFont& Font, int Index, const TPlayerMatrix& Glyph) {
                                if (Index < 0 || Index >= Font.GlyphShapeTable.Count()) return false;
                                const auto groups = BuildGeometry(ToOps(*Font.GlyphShapeTable.Items(Index)), {TFillDef()}, {}, false);
                                return GeometryCovers(Cr, groups, CAIRO_FILL_RULE_WINDING, textMatrix * Glyph, X, Y);
                            });
}

// Whether what Object shows under M (its own space to stage twips) covers the stage point (X,
// Y): the fills and lines of every shape on it and below it, static texts as CharacterHits says,
// edit texts by their bounds, drawn areas and loaded images. Hidden clips count; mask layers do
// not.
bool ObjectCovers(TSWFPlayerEngine& E, cairo_t* Cr, const TDisplayObject& Object, const TPlayerMatrix& M, double X,
                  double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return false;
    if (!Object.Sprite) {
        auto found = E.Dictionary.find(Object.CharacterId);
        if (found == E.Dictionary.end()) return false;
        if (auto* shape = dynamic_cast<const TSWFDefineShape*>(found->second)) return ShapeCovers(Cr, *shape, M, X, Y);
        if (auto* morph = dynamic_cast<const TSWFDefineMorphShape*>(found->second))
            return MorphCovers(Cr, *morph, Object.Ratio, M, X, Y);
        if (auto* text = dynamic_cast<const TSWFDefineText*>(found->second)) return TextCovers(E, Cr, *text, M, X, Y);
        return CharacterHits(E, Cr, Object.CharacterId, M, X, Y);
    }
    const TTimelineState& timeline = *Object.Sprite;
    for (auto& [depth, child] : timeline.DisplayList) {
        if (child.ClipDepth || child.IsMask || !ObjectCovers(E, Cr, child, M * child.Matrix, X, Y, Nesting + 1)) continue;
        // Under a clipping layer a child counts only where the layer's shapes are too.
        bool clipped = false;
        for (auto& [layerDepth, layer] : timeline.DisplayList) {
            if (layerDepth >= depth || clipped) break;
            clipped = layer.ClipDepth && depth <= layer.ClipDepth &&
                      !ObjectCovers(E, Cr, layer, M * layer.Matrix, X, Y, Nesting + 1);
        }
        if (!clipped) return true;
    }
    if (timeline.Image) {
        double x = X, y = Y;
        cairo_matrix_t m;
        if (!ToCairo(M, m)) return false;
        cairo_set_matrix(Cr, &m);
        cairo_device_to_user(Cr, &x, &y);
        if (x >= 0 && y >= 0 && x < timeline.Image->Width * 20.0 && y < timeline.Image->Height * 20.0) return true;
    }
    if (timeline.Drawing.empty()) return false;
    TTimelineState drawing;
    drawing.Drawing = timeline.Drawing;
    return TimelineHits(E, Cr, drawing, M, X, Y, Nesting);
}

// The clip (slash path) on T or below it that holds the topmost shape or drawing covering the
// stage point (X, Y), the clip at Skip and what is on it left out; "" for none.
std::string DropTargetIn(TSWFPlayerEngine& E, cairo_t* Cr, const TTimelineState& T, const std::string& Path,
                         const TPlayerMatrix& M, const std::string& Skip, double X, double Y, int Nesting) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return "";
    for (auto it = T.DisplayList.rbegin(); it != T.DisplayList.rend(); ++it) {
        const TDisplayObject& object = it->second;
        if (!object.Visible || object.ClipDepth || object.IsMask) continue;
        const TPlayerMatrix m = M * object.Matrix;
        if (!object.Sprite) {
            if (ObjectCovers(E, Cr, object, m, X, Y, Nesting)) return Path;
            continue;
        }
        const std::string path = ChildPath(Path, object.Name);
        if (LowerCase(path) == LowerCase(Skip)) continue;
        std::string inner = DropTargetIn(E, Cr, *object.Sprite, path, m, Skip, X, Y, Nesting + 1);
        if (!inner.empty()) return inner;
        TTimelineState drawing;
        drawing.Drawing = object.Sprite->Drawing;
        if (!drawing.Drawing.empty() && TimelineHits(E, Cr, drawing, m, X, Y, Nesting)) return path;
    }
    return "";
}

}  // namespace

std::string TSWFPlayerEngine::ClipUnder(const std::string& Skip, double X, double Y) {
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_A8, 1, 1);
    if (!surface) return "";
    cairo_t* cr = cairo_create(surface);
    // The highest level is on top: its clips are looked at first, level 0's last.
    std::string path;
    for (auto level = Levels.rbegin(); level != Levels.rend() && path.empty(); ++level)
        if (const std::string levelPath = LevelPath(level->first);
            level->second.Visible && level->second.Sprite && LowerCase(levelPath) != LowerCase(Skip))
            path = DropTargetIn(*this, cr, *level->second.Sprite, levelPath, level->second.Matrix, Skip, X, Y, 1);
    if (path.empty()) path = DropTargetIn(*this, cr, Root, "/", RootPlacement.Matrix, Skip, X, Y, 0);
    // Below everything on it, what the root's scripts drew.
    if (path.empty() && !Root.Drawing.empty()) {
        TTimelineState drawing;
        drawing.Drawing = Root.Drawing;
        if (TimelineHits(*this, cr, drawing, RootPlacement.Matrix, X, Y, 0)) path = "/";
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path;
}

std::string TSWFPlayerEngine::DropTarget(const std::string& Dragged, double X, double Y) {
    // A clip of a level above 0 is given as that level's target ("_level1/a"); the root as none.
    const std::string path = ClipUnder(Dragged, X, Y);
    return path.empty() || path == "/" ? std::string() : TargetText(path);
}

bool TSWFPlayerEngine::ShapeHit(const std::string& Path, double X, double Y) {
    TPlayerMatrix m;
    const TDisplayObject* object = Path == "/" ? nullptr : FindDisplayObject(Path);
    if ((Path != "/" && !object) || !StageMatrix(Path, m)) return false;
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_A8, 1, 1);
    if (!surface) return false;
    cairo_t* cr = cairo_create(surface);
    bool hit = false;
    if (object && object->IsMask && !ActsAsButton(*object)) {
        // A clip that masks another for a script is not drawn, and no point lies on its shapes
        // unless it takes the mouse as a button does.
    } else if (object) {
        // A clip masked by a script counts only where its mask's shapes are too.
        TPlayerMatrix maskMatrix;
        const TDisplayObject* mask = object->MaskPath.empty() ? nullptr : FindDisplayObject(object->MaskPath);
        hit = ObjectCovers(*this, cr, *object, m, X, Y, 0) &&
              (!mask || (StageMatrix(object->MaskPath, maskMatrix) && ObjectCovers(*this, cr, *mask, maskMatrix, X, Y, 0)));
    } else {
        for (auto& [depth, child] : Root.DisplayList)
            if (!child.ClipDepth && !child.IsMask && ObjectCovers(*this, cr, child, m * child.Matrix, X, Y, 1)) {
                hit = true;
                break;
            }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return hit;
}

std::string TSWFPlayerEngine::ButtonAt(double X, double Y) {
    cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_A8, 1, 1);
    if (!surface) return "";
    cairo_t* cr = cairo_create(surface);
    // The highest level takes the pointer first, level 0 last.
    std::string path;
    for (auto level = Levels.rbegin(); level != Levels.rend() && path.empty(); ++level)
        if (level->second.Visible)
            path = ButtonIn(*this, cr, *level->second.Sprite, LevelPath(level->first), ViewMatrix * level->second.Matrix, X, Y, 0);
    if (path.empty() && RootPlacement.Visible)
        path = ButtonIn(*this, cr, Root, "/", ViewMatrix * RootPlacement.Matrix, X, Y, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path;
}
