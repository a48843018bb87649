/*
 * Base painter of the bar: it tracks what has gone stale, rebuilds the view info only when needed,
 * draws into an offscreen bitmap and copies that to the target. DrawControl draws in a fixed
 * order: background, the visible groups (client background, border, links, caption), the scroll
 * buttons, then the marks of an ongoing drag. At nearly every step a bar event runs first and may
 * set handled, which skips the painter's own drawing. Hints go the same way, with the group's or
 * link's event before the hint window.
 */
#include <algorithm>
#include "graphics/Regions.h"
#include "graphics/Text.h"
#include "forms/ImgList.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbNavBarLayout.h"

// Each kind implies the lighter ones: doRecreate also recalculates and redraws, doRecalc also
// redraws, and any other kind only redraws. The flags add up until Paint or UpdateLayout clears
// them.
void TnbNavBarPainter::Invalidate(TnbNavBarChangeType kind) {
    if (kind == doRecreate) needRecreate = true;
    if (kind == doRecreate || kind == doRecalc) needRecalculation = true;
    needRedraw = true;
}

// Steps run in the order recreate, recalculate, draw. Under the lock, the picture from the last
// unlocked paint is still copied to the target.
void TnbNavBarPainter::Paint(TCanvas& target, bool updateLocked) {
    const int width = bar_.ClientWidth(), height = bar_.ClientHeight();
    // Under the update lock the pending work waits for the next paint after the lock is released,
    // so that changes made meanwhile are not lost.
    if (!updateLocked) {
        // The picture only grows, with a margin, so that resizing back and forth allocates nothing.
        if (offscreen_.Width() < width || offscreen_.Height() < height) {
            // With a 300 by 200 client and a smaller bitmap this gives 310 by 210; shrinking the
            // client to 250 wide later keeps 310.
            offscreen_.SetSize(std::max(width + 10, offscreen_.Width()), std::max(height + 10, offscreen_.Height()));
            needRedraw = true;
        }
        TnbNavBarViewInfo& info = ViewInfo();
        if (needRecreate) info.CreateInfo();
        if (needRecalculation) info.CalculateBounds();
        if (needRedraw) {
            TlnfCanvas canvas(offscreen_.Canvas());
            DrawControl(canvas);
        }
        // All three flags are cleared together, whichever of them were set.
        needRecreate = needRecalculation = needRedraw = false;
    }
    const TRect area = Rect(0, 0, width, height);
    // Only the client-sized top-left part of the bitmap is copied; the rest is the growth margin.
    target.CopyRect(area, offscreen_.Canvas(), area);
    // Drops any clip region left on the offscreen canvas, such as the scroll buttons' exclusions,
    // so the next draw starts unclipped.
    SelectClipRgn(offscreen_.Canvas().Handle(), nullptr);
}

// Paint's first two steps without drawing; needRedraw stays set, so the next paint still draws.
void TnbNavBarPainter::UpdateLayout() {
    TnbNavBarViewInfo& info = ViewInfo();
    if (needRecreate) info.CreateInfo();
    if (needRecalculation) info.CalculateBounds();
    needRecreate = needRecalculation = false;
}

void TnbNavBarPainter::DrawControl(TlnfCanvas& canvas) {
    TnbNavBarViewInfo& info = ViewInfo();
    bool handled = false;
    // The event may set handled to true to replace the background drawing.
    if (bar_.OnCustomDrawBackground) bar_.OnCustomDrawBackground(&bar_, canvas.Canvas(), info, handled);
    if (!handled) DrawBackground(canvas);
    for (int i = 0; i < info.GroupCount(); ++i) {
        TnbNavBarGroupViewInfo& group = info.GroupViewInfo(i);
        // Groups whose rectangle lies wholly outside the canvas's clip region are not drawn.
        if (RectVisible(canvas.Canvas().Handle(), &group.rect)) DrawGroup(canvas, group);
    }
    // Scroll buttons come after the groups and take their rectangles out of the clip region, so
    // the drop marks drawn after them cannot cover them.
    DrawScrollButtons(canvas);
    DrawDropTargetGroup(canvas);
    DrawDropTargetLink(canvas);
}

void TnbNavBarPainter::DrawBackground(TlnfCanvas& canvas) {
    const TnbNavBarGroupViewInfo::Look look = ViewInfo().BackgroundLook();
    BackgroundPainter().DrawBackground(canvas, bar_.ClientRect(), look.image, true, bar_.Color(), look.color1, look.color2,
                                       look.alpha1, look.alpha2, look.mode);
}

void TnbNavBarPainter::DrawGroup(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    bool handled = false;
    if (bar_.OnCustomDrawGroupClientBackground) bar_.OnCustomDrawGroupClientBackground(&bar_, canvas.Canvas(), group, handled);
    if (!handled) {
        DrawGroupClientBackground(canvas, group);
        DrawGroupBorder(canvas, group);
    }
    // Links are drawn only when the group shows no control; the caption comes last, on top.
    if (!group.ControlShown()) {
        handled = false;
        if (bar_.OnCustomDrawGroupClientForeground) bar_.OnCustomDrawGroupClientForeground(&bar_, canvas.Canvas(), group, handled);
        if (!handled) DrawGroupLinks(canvas, group);
    }
    if (group.CaptionVisible()) {
        handled = false;
        if (bar_.OnCustomDrawGroupCaption) bar_.OnCustomDrawGroupCaption(&bar_, canvas.Canvas(), group, handled);
        if (!handled) DrawGroupCaption(canvas, group);
    }
}

void TnbNavBarPainter::DrawGroupClientBackground(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    const TnbNavBarGroupViewInfo::Look look = group.BackgroundLook();
    GroupBackgroundPainter().DrawBackground(canvas, group.itemsRect, look.image, look.color1, look.color2, look.alpha1,
                                            look.alpha2, look.mode);
}

void TnbNavBarPainter::DrawGroupControlBackground(TlnfCanvas& canvas, const TRect& rect, TnbNavBarGroupViewInfo& group) {
    const TnbNavBarGroupViewInfo::Look look = group.ControlLook();
    GroupBackgroundPainter().DrawBackground(canvas, rect, look.image, look.color1, look.color2, look.alpha1, look.alpha2,
                                            look.mode);
}

void TnbNavBarPainter::DrawGroupBorder(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    // A collapsed group, or one with hidden items, gets no border.
    if (!ViewInfo().GroupExpanded(group.Group()) || !group.ItemsVisible()) return;
    GroupBorderPainter().DrawBorder(canvas, group.itemsRect, group.BorderColor(), group.CaptionVisible());
}

void TnbNavBarPainter::DrawGroupCaptionButton(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    const TnbNavBarGroupViewInfo::Look look = group.CaptionLook();
    ButtonPainter().DrawButton(canvas, group.captionRect, look.image, look.color1, look.color2, look.alpha1, look.alpha2,
                               look.mode, group.CaptionFrameColor(), group.State());
}

void TnbNavBarPainter::DrawGroupCaption(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    TnbNavBarViewInfo& info = ViewInfo();
    DrawGroupCaptionButton(canvas, group);
    // CaptionStyleIndex fills own with the group's own style item, if any, and returns the
    // default-style index; both go to Resolve for each alignment.
    const TnbNavBarStyleItem* own = nullptr;
    const int index = group.CaptionStyleIndex(own);
    TCanvas& target = canvas.Canvas();
    target.Font().Assign(group.CaptionFont());
    DrawTransparentText(target, group.Group().Caption(), group.captionTextRect,
             StyleTextFlags(info.Resolve(own, savHAlignment, index).HAlignment(), info.Resolve(own, savVAlignment, index).VAlignment()) |
                 DT_SINGLELINE | DT_END_ELLIPSIS);
    if (group.CaptionImageVisible()) {
        // The image index follows the image list the group uses.
        const int32_t image = group.UsesSmallImages() ? group.Group().SmallImageIndex() : group.Group().LargeImageIndex();
        ImagePainter().DrawImage(canvas, group.ImageList(), image, group.captionImageRect, true);
    }
    // The sign needs both the view to show it and the group to allow an expand button.
    if (group.CaptionSignVisible() && group.Group().ShowExpandButton()) {
        const TnbNavBarGroupViewInfo::Look look = group.CaptionLook();
        SignPainter().DrawSign(canvas, group.captionSignRect, group.SignColor(), look.color1, look.color2, group.State());
    }
}

void TnbNavBarPainter::DrawGroupLinks(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    HDC dc = canvas.Canvas().Handle();
    const TRect& items = group.itemsRect;
    for (int i = 0; i < group.LinkCount(); ++i) {
        TnbNavBarLinkViewInfo& link = group.LinkViewInfo(i);
        // A link whose top lies outside the items area is skipped entirely; one that starts inside
        // but ends below is clipped.
        if (link.rect.Top < items.Top || link.rect.Top > items.Bottom) continue;
        // A link that runs past the items area is cut at its bottom.
        HRGN saved = CreateRectRgn(0, 0, 0, 0);
        const bool hadClip = GetClipRgn(dc, saved) == 1;
        if (link.rect.Bottom > items.Bottom) ExcludeClipRect(dc, items.Left, items.Bottom, items.Right, link.rect.Bottom);
        DrawLink(canvas, link);
        SelectClipRgn(dc, hadClip ? saved : nullptr);
        DeleteObject(saved);
    }
}

void TnbNavBarPainter::DrawLink(TlnfCanvas& canvas, TnbNavBarLinkViewInfo& link) {
    bool handled = false;
    if (bar_.OnCustomDrawLink) bar_.OnCustomDrawLink(&bar_, canvas.Canvas(), link, handled);
    if (handled) return;
    TnbNavBarViewInfo& info = ViewInfo();
    TnbNavBarItem* item = link.Item();
    // A disabled link gets no selection, and its image is drawn with enabled false.
    const bool enabled = !(link.State() & sDisabled);
    if (item && enabled) {
        // The selection gets the group's background colour, resolved from the group's own
        // background style or the default group background.
        const TnbNavBarStyleItem* own = link.GroupViewInfo().Group().Style(gsBackground);
        SelectionPainter().DrawSelection(canvas, link.SelectionRect(),
                                         info.Resolve(own, savBackColor, dsGroupBackground).BackColor(), link.State());
    }
    // A link without an item draws nothing, unless its custom drawing already did.
    if (!item) return;
    TCustomImageList* images = link.ImageList();
    const int32_t image = link.ImageIndex();
    // The image is drawn only for a valid index into the list and a non-empty image rectangle.
    if (images && image >= 0 && image < images->Count() && link.ImageVisible() && !link.imageRect.IsEmpty())
        ImagePainter().DrawImage(canvas, images, image, link.imageRect, enabled);
    if (!link.CaptionVisible()) return;
    TCanvas& target = canvas.Canvas();
    target.Font().Assign(link.Font());
    TRect caption = link.captionRect;
    // The caption is narrowed to the link's rectangle: a caption from 10 to 200 on a link from 20
    // to 180 is drawn from 20 to 180, ending in an ellipsis.
    caption.Left = std::max(caption.Left, link.rect.Left);
    caption.Right = std::min(caption.Right, link.rect.Right);
    DrawTransparentText(target, item->Caption(), caption, link.CaptionTextFlags() | DT_END_ELLIPSIS);
}

void TnbNavBarPainter::DrawScrollButtons(TlnfCanvas& canvas) {
    TnbNavBarViewInfo& info = ViewInfo();
    HDC dc = canvas.Canvas().Handle();
    auto draw = [&](const TRect& rect, uint32_t state, bool top) {
        if (rect.IsEmpty()) return;
        // Pressed takes precedence over hot-tracked.
        const TnbStyleState styleState = state & sPressed ? ssPressed : state & sHotTracked ? ssHotTracked : ssNormal;
        const TnbBaseNavBarStyle& style = bar_.DefaultStyles().GetStyle(ScrollButtonDefaultStyle(styleState));
        const TnbBaseScrollButtonsPainter& painter = ScrollButtonsPainter();
        bool handled = false;
        const auto& event = top ? bar_.OnCustomDrawTopScrollButton : bar_.OnCustomDrawBottomScrollButton;
        if (event) event(&bar_, canvas.Canvas(), info, handled);
        // When the event handled the button, nothing is drawn here, but its rectangle is still
        // excluded from the clip region.
        if (handled) {
        } else if (top) {
            painter.DrawTopButton(canvas, rect, ButtonPainter(), style.BackColor(), style.BackColor2(), style.AlphaBlending(),
                                  style.AlphaBlending2(), style.GradientMode(), info.BorderColor(), state);
        } else {
            painter.DrawBottomButton(canvas, rect, ButtonPainter(), style.BackColor(), style.BackColor2(),
                                     style.AlphaBlending(), style.AlphaBlending2(), style.GradientMode(), info.BorderColor(), state);
        }
        // Nothing drawn later covers a scroll button.
        ExcludeClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    };
    // Top button first, then bottom; an empty rectangle is skipped by the lambda.
    draw(info.topScrollButtonRect, info.TopScrollButtonState(), true);
    draw(info.bottomScrollButtonRect, info.BottomScrollButtonState(), false);
}

void TnbNavBarPainter::DrawDropTargetGroup(TlnfCanvas& canvas) {
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    // Only a drag that carries a group, on a bar that allows dropping groups, gets a mark.
    if (!drag || !drag->Group() || !(bar_.DragDropFlags() & fAllowDropGroup)) return;
    TnbNavBarViewInfo& info = ViewInfo();
    const TPoint p = bar_.TargetPoint();
    TnbNavBarGroupViewInfo* target = info.GroupViewInfoAtCaption(p);
    // The caption under the point is tried first; the items area only when the view accepts groups
    // there.
    if (!target && info.ItemsAcceptGroups()) target = info.GroupViewInfoAtItems(p);
    // A group over its own caption gets no mark.
    if (!target || &target->Group() == drag->Group()) return;
    const TnbBaseNavBarStyle& style = info.Resolve(bar_.BarStyle(bsDropTargetGroup), savBackColor, dsDropTargetGroup);
    DropTargetGroupPainter().DrawDropTarget(canvas, target->captionRect, style.BackColor(), style.BackColor2(), style.AlphaBlending(),
                                            style.AlphaBlending2(), style.GradientMode());
}

void TnbNavBarPainter::DrawDropTargetLink(TlnfCanvas& canvas) {
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    if (!drag || !(drag->Link() || drag->DraggedItem()) || !(bar_.DragDropFlags() & fAllowDropLink)) return;
    const TnbDropPosition drop = ViewInfo().DropPosition(bar_.TargetPoint());
    // A dragged link gets no mark when the drop point is directly before or after that same link;
    // a dragged item is always marked.
    if (!drag->DraggedItem() && drag->Link() &&
        ((drop.before && &drop.before->Link() == drag->Link()) || (drop.after && &drop.after->Link() == drag->Link())))
        return;
    DropIndicator indicator;
    if (!CalculateDropIndicator(drop, indicator)) return;
    const TColor color = ViewInfo().Resolve(bar_.BarStyle(bsDropTargetLink), savBackColor, dsDropTargetLink).BackColor();
    // In icon view the mark is a plain line in the resolved colour; otherwise the painter draws
    // the six-point indicator.
    if (indicator.line) {
        canvas.Canvas().Pen().SetColor(color);
        canvas.Canvas().MoveTo(indicator.a.X, indicator.a.Y);
        canvas.Canvas().LineTo(indicator.b.X, indicator.b.Y);
        return;
    }
    DropTargetLinkPainter().DrawDropIndicator(canvas, indicator.points, color);
}

bool TnbNavBarPainter::CalculateDropIndicator(const TnbDropPosition& drop, DropIndicator& indicator) {
    // No mark without a group or without a link on either side of the drop point.
    if (!drop.group || (!drop.before && !drop.after)) return false;
    const bool iconView = drop.group->IsIconView();
    // With before set, the mark lies on that link's bottom edge (list) or right edge (icon);
    // otherwise on the after link's top edge or left edge.
    if (drop.before) {
        const TRect& r = drop.before->rect;
        indicator.a = iconView ? TPoint{r.Right, r.Top} : TPoint{r.Left, r.Bottom};
        indicator.b = TPoint{r.Right, r.Bottom};
    } else {
        const TRect& r = drop.after->rect;
        indicator.a = TPoint{r.Left, r.Top};
        indicator.b = iconView ? TPoint{r.Left, r.Bottom} : TPoint{r.Right, r.Top};
    }
    const TRect& items = drop.group->itemsRect;
    auto inside = [&items](const TPoint& p) { return p.X >= items.Left && p.X <= items.Right && p.Y >= items.Top && p.Y <= items.Bottom; };
    // Both ends must lie inside the group's items area, or no mark is drawn.
    if (!inside(indicator.a) || !inside(indicator.b)) return false;
    indicator.line = iconView;
    if (iconView) return true;
    // The arrows span the group's full width. Example: a at (10, 50), half 3, arrow 4, width 100,
    // before only: upper 47, lower 50, points (14,50) (10,47) (10,50) (105,50) (109,47) (109,50).
    // With after instead, the ends open downward.
    const int half = DropIndicatorHeight() / 2, arrow = DropIndicatorArrowWidth();
    const int width = drop.group->rect.Width();
    const TPoint a = indicator.a;
    const int upper = drop.before ? a.Y - half : a.Y;
    const int lower = drop.after ? a.Y + half : a.Y;
    indicator.points = {TPoint{a.X + arrow, a.Y}, TPoint{a.X, upper}, TPoint{a.X, lower},
                        TPoint{a.X + width - arrow - 1, a.Y}, TPoint{a.X + width - 1, upper}, TPoint{a.X + width - 1, lower}};
    return true;
}

void TnbNavBarPainter::DrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text) {
    // The group's or the link's custom drawing may take the hint over.
    bool handled = false;
    // A hot-tracked group takes precedence: only its event is tried, and the link's event runs
    // only when no group is hot-tracked.
    if (TnbNavBarGroup* group = bar_.HotTrackedGroup()) {
        if (bar_.OnCustomDrawGroupHint) bar_.OnCustomDrawGroupHint(&bar_, canvas.Canvas(), group, text, rect, handled);
    } else if (TnbNavBarItemLink* link = bar_.HotTrackedLink()) {
        if (bar_.OnCustomDrawLinkHint) bar_.OnCustomDrawLinkHint(&bar_, canvas.Canvas(), link, text, rect, handled);
    }
    if (handled) return;
    DrawHintWindow(canvas, rect, text);
}

void TnbNavBarPainter::DrawHintWindow(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text) {
    TnbNavBarViewInfo& info = ViewInfo();
    const TnbNavBarStyleItem* own = bar_.BarStyle(bsHint);
    // Each hint property is resolved separately, from the bar's hint style or from the default
    // hint style.
    TnbNavBarHintPainter::Instance().DrawHint(
        canvas, rect, text, &info.Resolve(own, savImage, dsHint).Image(), info.Resolve(own, savBackColor, dsHint).BackColor(),
        info.Resolve(own, savBackColor2, dsHint).BackColor2(), info.Resolve(own, savAlphaBlending, dsHint).AlphaBlending(),
        info.Resolve(own, savAlphaBlending2, dsHint).AlphaBlending2(), info.Resolve(own, savGradientMode, dsHint).GradientMode(),
        info.Resolve(own, savFont, dsHint).Font());
}
