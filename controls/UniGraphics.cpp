#include "controls/UniGraphics.h"

#include "controls/UniMenus.h"
#include "controls/UniWindows.h"
#include "forms/StdCtrls.h"
#include "graphics/Text.h"

TSize WideTextExtent(HDC dc, const WideString& text) {
    TSize size{0, 0};
    if (!text.empty()) GetTextExtentPoint32(dc, text, size);
    return size;
}

TSize WideCanvasTextExtent(TCanvas& canvas, const WideString& text) {
    return text.empty() ? TSize{0, 0} : canvas.TextExtent(text);
}

int WideCanvasTextWidth(TCanvas& canvas, const WideString& text) { return WideCanvasTextExtent(canvas, text).cx; }
int WideCanvasTextHeight(TCanvas& canvas, const WideString& text) { return WideCanvasTextExtent(canvas, text).cy; }

void WideCanvasTextOut(TCanvas& canvas, int x, int y, const WideString& text) { canvas.TextOut(x, y, text); }

namespace {
const char* const kUniHintWindowClass = "TUniCustomHintWindow";

TCustomAction* ShortCutAction(const TControl* control) {
    auto* action = control ? dynamic_cast<TCustomAction*>(control->Action()) : nullptr;
    return action && action->ShortCut() != 0 ? action : nullptr;
}
}  // namespace

void PrepareWideHint(THintInfo& info) {
    if (info.HintWindowClass != "THintWindow" && info.HintWindowClass != kUniHintWindowClass) return;
    info.HintWindowClass = kUniHintWindowClass;
    info.HintData = &info;
    WideString hint = WideShortHint(WideControlHint(info.HintControl));
    if (TCustomAction* action = ShortCutAction(info.HintControl);
        action && info.HintStr == hint + u" (" + ShortCutToText(action->ShortCut()) + u")")
        return;
    info.HintStr = hint;
}

bool IsWideHintData(const void* data) {
    auto* info = static_cast<const THintInfo*>(data);
    return info && info->HintData == data && info->HintWindowClass == kUniHintWindowClass;
}

WideString WideHintText(const void* data) {
    auto* info = static_cast<const THintInfo*>(data);
    WideString hint = WideShortHint(WideControlHint(info->HintControl));
    if (hint == info->HintStr) return hint;
    if (TCustomAction* action = ShortCutAction(info->HintControl); action && Application().HintShortCuts() &&
        info->HintStr == hint + u" (" + ShortCutToText(action->ShortCut()) + u")")
        return hint + u" (" + WideShortCutToText(action->ShortCut()) + u")";
    return info->HintStr;
}

TUniCustomHintWindow::TUniCustomHintWindow(TComponent* owner) : THintWindow(owner) {}

TRect TUniCustomHintWindow::CalcHintRect(int maxWidth, const WideString& hint, void* data) {
    WideString text = IsWideHintData(data) ? WideHintText(data) : hint;
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    TRect rect = Rect(0, 0, maxWidth, 0);
    DrawControlText(probe.Canvas(), text, rect, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    rect.Right += 6;
    rect.Bottom += 2;
    return rect;
}

void TUniCustomHintWindow::ActivateHint(const TRect& rect, const WideString& hint) {
    bool saved = activating_;
    activating_ = true;
    try {
        THintWindow::ActivateHint(rect, hint);
    } catch (...) {
        activating_ = saved;
        throw;
    }
    activating_ = saved;
}

void TUniCustomHintWindow::ActivateHintData(const TRect& rect, const WideString& hint, void* data) {
    if (!IsWideHintData(data)) {
        THintWindow::ActivateHintData(rect, hint, data);
        return;
    }
    bool savedBlock = blockPaint_, savedActivating = activating_;
    blockPaint_ = activating_ = true;
    auto restore = [&] { blockPaint_ = savedBlock; activating_ = savedActivating; };
    try {
        THintWindow::ActivateHintData(rect, hint, data);
        SetCaption(WideHintText(data));
    } catch (...) {
        restore();
        throw;
    }
    restore();
    Invalidate();
}

void TUniCustomHintWindow::Paint() {
    if (blockPaint_) return;
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.FillRect(ClientRect());
    TRect rect = ClientRect();
    rect.Left += 2;
    rect.Top += 2;
    canvas.Font().SetColor(clInfoText);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    DrawControlText(canvas, Caption(), rect, DT_NOPREFIX | DT_WORDBREAK);
}

void TUniCustomHintWindow::TextChanged() {
    THintWindow::TextChanged();
    if (activating_) return;
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    SetBounds(Left(), Top(), WideCanvasTextWidth(probe.Canvas(), Caption()) + 6,
              WideCanvasTextHeight(probe.Canvas(), Caption()) + 6);
}
