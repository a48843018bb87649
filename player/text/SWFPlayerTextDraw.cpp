// Text on the frame: static texts' glyphs from their fonts' outlines, edit texts with their
// borders, backgrounds, underlines and caret.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "player/render/SWFPlayerPainter.h"
#include "player/text/SWFPlayerText.h"

void TPainter::DrawGlyph(const TSWFDefineFont& Font, int Index, const TPlayerMatrix& M, const TRGBA& Color,
                         const TPlayerCxForm& CX, bool Mask, bool PixelFont) {
    if (Index < 0 || Index >= Font.GlyphShapeTable.Count()) return;
    const auto draw = [&] {
        TFillDef fill;
        fill.Kind = TFillDef::Solid;
        fill.Color = Color;
        const auto groups = BuildGeometry(ToOps(*Font.GlyphShapeTable.Items(Index)), {fill}, {}, false);
        GlyphSamples = true;
        // The original holds an embedded glyph's outline, placed on the frame, to whole twips;
        // a system face's glyphs, and those drawn into a cached bitmap, keep their points. So do
        // the glyphs of a DefineFont3 font, whose outlines come at twenty times the resolution of
        // the older fonts' (an em of 20480 units): a bar whose edge lies a hundredth of a pixel
        // below a row's middle covers that row.
        const auto* face = dynamic_cast<const TSWFDefineFont2*>(&Font);
        const bool onFrame = !SnappedToPixels && Base.B == 0 && Base.C == 0 && Base.A != 0 && Base.D != 0 &&
                             !(face && DeviceGlyphAdvance(E, face, Index) >= 0);
        GlyphTwips = onFrame && !(face && face->TagID == 75);
        // Where pixels are covered by their corners (low quality, SWF 5 and earlier), and for a
        // font for small text at low quality, the glyph's origin and points lie on whole pixels.
        PixelGlyph = onFrame && (CornerSamples || (PixelFont && E.Quality == TSWFQuality::Low));
        TPlayerMatrix placed = M;
        if (PixelGlyph) {
            const TPlayerMatrix device = Base * M;
            if (std::isfinite(device.TX) && std::isfinite(device.TY)) {
                placed.TX += (std::round(device.TX) - device.TX) / Base.A;
                placed.TY += (std::round(device.TY) - device.TY) / Base.D;
            }
        }
        DrawGeometry(groups, placed, CX, Mask, CAIRO_FILL_RULE_WINDING);
        GlyphSamples = GlyphTwips = PixelGlyph = false;
    };
    if (!DrawPicture(&Font, Index, Color, M, CX, Mask, draw)) draw();
}

void TPainter::DrawText(const TSWFDefineText& Text, const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask,
                        const TDisplayObject* Selected) {
    const TPlayerMatrix textMatrix = M * TPlayerMatrix::FromSWF(Text.TextMatrix);
    if (Selected && SetMatrix(textMatrix)) {
        // Behind the glyphs, a box for each selected one: its advance wide, from its font's
        // descent below the baseline to its ascent above (four fifths of the height above and a
        // fifth below for a font without layout).
        cairo_new_path(Cr);
        size_t glyph = 0;
        double x = 0, y = 0, ascent = 0, descent = 0;
        for (int r = 0; r < Text.TextRecords.Count(); ++r) {
            const TSWFTextRecord& record = *Text.TextRecords.Items(r);
            if (record.HasFont) {
                auto found = E.Dictionary.find(record.FontID);
                const auto* font2 = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineFont2*>(found->second);
                const double em = font2 && font2->TagID == 75 ? 20480 : 1024;
                const bool layout = font2 && font2->FontFlagsHasLayout;
                ascent = layout ? font2->FontAscent * record.TextHeight / em : record.TextHeight * 0.8;
                descent = layout ? font2->FontDescent * record.TextHeight / em : record.TextHeight * 0.2;
            }
            if (record.HasXOffset) x = record.XOffset;
            if (record.HasYOffset) y = record.YOffset;
            for (int g = 0; g < record.GlyphEntries.Count(); ++g, ++glyph) {
                const double advance = record.GlyphEntries.Items(g)->GlyphAdvance;
                if (glyph < Selected->SnapshotSelected.size() && Selected->SnapshotSelected[glyph])
                    cairo_rectangle(Cr, x, y - ascent, advance, ascent + descent);
                x += advance;
            }
        }
        const uint32_t rgb = Selected->SnapshotSelectColor;
        SetColor(Cr, TRGBA{{double(rgb >> 16 & 0xFF), double(rgb >> 8 & 0xFF), double(rgb & 0xFF), 255}}, CX);
        cairo_fill(Cr);
    }
    TRGBA color;
    WalkStaticGlyphs(
        E, Text,
        [&](const TSWFTextRecord& Record) {
            if (Record.HasColor && Record.TextColor()) color = FromSWF(*Record.TextColor(), Text.HasAlpha);
        },
        [&](const TSWFDefineFont& Font, int Index, const TPlayerMatrix& Glyph) {
            DrawGlyph(Font, Index, textMatrix * Glyph, color, CX, Mask);
            return false;
        });
}

void TPainter::DrawEditText(const TTimelineState& T, const TDisplayObject& Object, const TSWFDefineEditText& Edit,
                            const TPlayerMatrix& M, const TPlayerCxForm& CX, bool Mask) {
    const TPlayerMatrix device = Base * M;
    if (!SetMatrix(M)) return;
    // System faces are drawn upright only: a field of them that its matrix turns, shears or
    // mirrors shows nothing, box and text alike. A turn of under a degree counts as none.
    const double turnLimit = std::tan(std::numbers::pi / 180);
    if (!Edit.UseOutlines && (device.A <= 0 || device.D <= 0 || std::fabs(device.B) >= turnLimit * device.A ||
                              std::fabs(device.C) >= turnLimit * device.D))
        return;
    TTextFieldState defaults;
    defaults.Border = defaults.Background = Edit.Border;
    const TTextFieldState& field = Object.TextField ? *Object.TextField : defaults;
    const double left = Edit.Bounds.XMin(), top = Edit.Bounds.YMin();
    const double width = Edit.Bounds.GetWidth(), height = Edit.Bounds.GetHeight();
    // A field that masks shows what is under its glyphs alone (drawn below), not under its box.
    if (!Mask && (field.Border || field.Background)) {
        const auto rgb = [](uint32_t Color) {
            return TRGBA{{double(Color >> 16 & 0xFF), double(Color >> 8 & 0xFF), double(Color & 0xFF), 255}};
        };
        const bool upright = std::fabs(device.B) < 1e-9 && std::fabs(device.C) < 1e-9;
        if (upright || !Edit.UseOutlines) {
            // Upright fields snap to whole pixels, and the border is one pixel wide: the rows
            // and columns that the bounds' edges start, as hairlines cover. A field of system
            // faces turned by less than a degree stands upright at its turned top-left corner,
            // its sides as long as the matrix makes them.
            const double cornerX = device.A * left + device.C * top + device.TX;
            const double cornerY = device.B * left + device.D * top + device.TY;
            const double across = upright ? device.A : std::hypot(device.A, device.B);
            const double down = upright ? device.D : std::hypot(device.C, device.D);
            const auto snap = [](double Pixels) { return std::ceil(Pixels - 0.5); };
            const double x0 = snap(cornerX), x1 = snap(cornerX + across * width);
            const double y0 = snap(cornerY), y1 = snap(cornerY + down * height);
            const double l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
            cairo_identity_matrix(Cr);
            if (field.Background) {
                SetColor(Cr, rgb(field.BackgroundColor), CX);
                cairo_rectangle(Cr, l, t, r - l, b - t);
                cairo_fill(Cr);
            }
            if (field.Border) {
                SetColor(Cr, rgb(field.BorderColor), CX);
                cairo_rectangle(Cr, l, t, r - l + 1, 1);
                cairo_rectangle(Cr, l, b, r - l, 1);
                cairo_rectangle(Cr, l, t + 1, 1, b - t - 1);
                cairo_rectangle(Cr, r, t + 1, 1, b - t - 1);
                cairo_fill(Cr);
                // On the stage a field of embedded fonts covers its bottom right corner pixel only
                // partly (about three fifths); a field of system faces, or one drawn into a cached
                // bitmap (filters, cacheAsBitmap), leaves it out.
                if (!SnappedToPixels && Edit.UseOutlines) {
                    cairo_save(Cr);
                    cairo_rectangle(Cr, r, b, 1, 1);
                    cairo_clip(Cr);
                    cairo_paint_with_alpha(Cr, 0.6);
                    cairo_restore(Cr);
                }
            }
            SetMatrix(M);
        } else {
            cairo_new_path(Cr);
            cairo_rectangle(Cr, left, top, width, height);
            if (field.Background) {
                SetColor(Cr, rgb(field.BackgroundColor), CX);
                cairo_fill_preserve(Cr);
            }
            if (field.Border) {
                // A hairline: one pixel wide whatever the field's scale, turn or shear.
                SetColor(Cr, rgb(field.BorderColor), CX);
                cairo_identity_matrix(Cr);
                cairo_set_line_width(Cr, 1);
                cairo_stroke(Cr);
                SetMatrix(M);
            }
            cairo_new_path(Cr);
        }
    }
    bool html = false;
    const std::string text = E.FieldText(T, Object, Edit, html);
    // Selected characters are drawn white on a black highlight.
    const int32_t selBegin = Mask ? -1 : std::min(field.SelectionAnchor, field.SelectionCaret);
    const int32_t selEnd = Mask ? -1 : std::max(field.SelectionAnchor, field.SelectionCaret);
    const bool selected = selBegin >= 0 && selEnd > selBegin;
    // The focused editable field shows its caret where its selection is empty.
    const bool caretShown = !Mask && !Edit.ReadOnly && field.SelectionAnchor >= 0 && !selected;
    std::vector<TTextCaret> carets;
    // Laid out against the grid of what the field is drawn on (the stage, or a bitmap drawn into),
    // as scripts measure it against the stage's.
    const std::vector<TTextGlyph> glyphs =
        LayoutEditText(E, Edit, text, html, field.Scroll, nullptr, selected || caretShown ? &carets : nullptr,
                       field.HScroll * 20.0, TTextScale::Of(M.A, M.B, M.C, M.D), Object.TextField.get());
    if (glyphs.empty() && !selected && !caretShown) return;
    cairo_save(Cr);
    cairo_new_path(Cr);
    cairo_rectangle(Cr, left, top, width, height);
    cairo_clip(Cr);
    ++Clips;
    if (selected) {
        // The highlight is filled on the sample grid, as shapes are.
        std::vector<TEdge> boxes;
        for (const TTextCaret& caret : carets)
            if (caret.Char >= selBegin && caret.Char < selEnd && caret.Advance > 0) {
                const double x0 = caret.X, x1 = caret.X + caret.Advance, y0 = caret.Top, y1 = caret.Bottom;
                for (const auto& [fromX, fromY, toX, toY] : {std::array{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1},
                                                             {x0, y1, x0, y0}})
                    boxes.push_back(TEdge{fromX, fromY, 0, 0, toX, toY, false, boxes.size() % 4 == 0});
                cairo_rectangle(Cr, caret.X, caret.Top, caret.Advance, caret.Bottom - caret.Top);
            }
        SetColor(Cr, TRGBA{{0, 0, 0, 255}}, CX);
        if (FillThroughMask(boxes, CAIRO_FILL_RULE_WINDING, Grid)) cairo_new_path(Cr);
        else cairo_fill(Cr);
    }
    const bool pixelFonts = MarkupVersion(E, Edit) >= 8;
    for (const TTextGlyph& glyph : glyphs) {
        TPlayerMatrix g;
        g.A = glyph.ScaleX;
        g.D = glyph.Scale;
        g.TX = glyph.X;
        g.TY = glyph.Baseline;
        const uint32_t argb = selected && glyph.Char >= selBegin && glyph.Char < selEnd
                                  ? (glyph.Color & 0xFF000000u) | 0xFFFFFF
                                  : glyph.Color;
        const TRGBA color{{double(argb >> 16 & 0xFF), double(argb >> 8 & 0xFF), double(argb & 0xFF),
                           double(argb >> 24)}};
        DrawGlyph(*glyph.Font, glyph.Index, M * g, color, CX, Mask, pixelFonts && glyph.Font->FontFlagsSmallText);
    }
    DrawUnderlines(glyphs, M, CX);
    if (double x = 0, y0 = 0, y1 = 0; caretShown && CaretPlace(E, Edit, carets, field.SelectionCaret, x, y0, y1))
        DrawCaret(Edit, device, x, y0, y1, CX);
    cairo_restore(Cr);
    --Clips;
}

void TPainter::DrawUnderlines(const std::vector<TTextGlyph>& Glyphs, const TPlayerMatrix& M, const TPlayerCxForm& CX) {
    // A line one pixel high on the device under each run of underlined glyphs of a line in one
    // colour, from the first glyph to the last one's advance. Every run of a line lies at the
    // same depth: half the descent of the line's lowest font below the baseline, in whole
    // pixels of the field and at least two, so that small text beside large text shares its
    // line and a font without descent still shows it.
    for (size_t first = 0; first < Glyphs.size();) {
        const TTextGlyph& start = Glyphs[first];
        size_t end = first + 1;
        if (!start.Underline) {
            first = end;
            continue;
        }
        while (end < Glyphs.size() && Glyphs[end].Underline && Glyphs[end].Baseline == start.Baseline &&
               Glyphs[end].Color == start.Color)
            ++end;
        const double x0 = start.X, x1 = Glyphs[end - 1].X + Glyphs[end - 1].Advance;
        const double y = start.Baseline + std::max(std::round(start.LineDescent / 2 / 20) * 20, 40.0);
        if (SetMatrix(M) && x1 > x0) {
            const uint32_t argb = start.Color;
            SetColor(Cr, TRGBA{{double(argb >> 16 & 0xFF), double(argb >> 8 & 0xFF), double(argb & 0xFF), double(argb >> 24)}},
                     CX);
            cairo_new_path(Cr);
            const TPlayerMatrix device = Base * M;
            if (std::fabs(device.B) < 1e-9 && std::fabs(device.C) < 1e-9) {
                // Upright: the whole pixels from where the run starts to where it ends, on the
                // row the depth falls in.
                const double left = std::round(device.A * x0 + device.TX), right = std::round(device.A * x1 + device.TX);
                cairo_save(Cr);
                cairo_identity_matrix(Cr);
                cairo_rectangle(Cr, std::min(left, right), std::round(device.D * y + device.TY), std::fabs(right - left), 1);
                cairo_fill(Cr);
                cairo_restore(Cr);
            } else {
                double dx = 0, dy = 1;
                cairo_user_to_device_distance(Cr, &dx, &dy);
                cairo_rectangle(Cr, x0, y, x1 - x0, 1 / std::max(std::hypot(dx, dy), 1e-9));
                cairo_fill(Cr);
            }
        }
        first = end;
    }
}

void TPainter::DrawCaret(const TSWFDefineEditText& Edit, const TPlayerMatrix& Device, double X, double Top,
                         double Bottom, const TPlayerCxForm& CX) {
    // A line one pixel wide in the text colour; in upright fields on the whole pixel column it
    // falls in.
    const TSWFRGBA* color = Edit.HasTextColor ? Edit.TextColor() : nullptr;
    SetColor(Cr, color ? TRGBA{{double(color->R), double(color->G), double(color->B), double(color->A())}}
                       : TRGBA{{0, 0, 0, 255}}, CX);
    cairo_new_path(Cr);
    if (std::fabs(Device.B) < 1e-9 && std::fabs(Device.C) < 1e-9) {
        const double x = std::floor(Device.A * X + Device.TX);
        const double y0 = std::round(Device.D * Top + Device.TY), y1 = std::round(Device.D * Bottom + Device.TY);
        cairo_save(Cr);
        cairo_identity_matrix(Cr);
        cairo_rectangle(Cr, x, std::min(y0, y1), 1, std::fabs(y1 - y0));
        cairo_fill(Cr);
        cairo_restore(Cr);
        return;
    }
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(Cr, &dx, &dy);
    cairo_set_line_width(Cr, 1 / std::max(std::hypot(dx, dy), 1e-9));
    cairo_move_to(Cr, X, Top);
    cairo_line_to(Cr, X, Bottom);
    cairo_stroke(Cr);
}
