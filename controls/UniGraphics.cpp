/*
 * Measures and draws UTF-16 text and implements the set's hint window. Controls call
 * PrepareWideHint from HintShow, which redirects the record to TUniCustomHintWindow and marks it
 * by pointing HintData at the record itself. IsWideHintData later recognises that mark, and
 * CalcHintRect and ActivateHintData then size and show WideHintText instead of the text they were
 * passed. ActivateHintData keeps the window from painting while the framework places it, then
 * repaints once the UTF-16 text is set.
 */
#include "controls/UniGraphics.h"

#include "controls/UniMenus.h"
#include "controls/UniWindows.h"
#include "graphics/Text.h"

TSize WideTextExtent(HDC dc, const WideString& text) {
    TSize size{0, 0};
    // Empty text is not measured, so the size stays 0 by 0.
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
std::unique_ptr<THintWindow> MakeUniHintWindow() { return std::make_unique<TUniCustomHintWindow>(); }

TCustomAction* ShortCutAction(const TControl* control) {
    auto* action = control ? dynamic_cast<TCustomAction*>(control->Action()) : nullptr;
    // An action with a zero shortcut counts as having none.
    return action && action->ShortCut() != 0 ? action : nullptr;
}
}  // namespace

const THintWindowClass* TUniCustomHintWindow::StaticClass() {
    static const THintWindowClass windowClass{"TUniCustomHintWindow", THintWindow::StaticClass(), &MakeUniHintWindow};
    return &windowClass;
}

void PrepareWideHint(THintInfo& info) {
    const THintWindowClass* windowClass = info.HintWindowClass;
    // Records aimed at any other custom hint window class are left unchanged, so that window keeps
    // the framework's behaviour.
    if (windowClass != THintWindow::StaticClass() &&
        !(windowClass && windowClass->InheritsFrom(TUniCustomHintWindow::StaticClass())))
        return;
    if (windowClass == THintWindow::StaticClass()) info.HintWindowClass = TUniCustomHintWindow::StaticClass();
    // The self-pointer is the mark IsWideHintData checks; it only holds while this record is
    // alive.
    info.HintData = &info;
    WideString hint = WideShortHint(WideControlHint(info.HintControl));
    // When the framework already appended the shortcut, for example hint "Open" with shortcut
    // Ctrl+O giving "Open (Ctrl+O)", the text is kept so that WideHintText can rebuild it with the
    // UTF-16 shortcut text.
    if (TCustomAction* action = ShortCutAction(info.HintControl);
        action && info.HintStr == hint + u" (" + ShortCutToText(action->ShortCut()) + u")")
        return;
    info.HintStr = hint;
}

bool IsWideHintData(const void* data) {
    auto* info = static_cast<const THintInfo*>(data);
    return info && info->HintData == data && info->HintWindowClass &&
           info->HintWindowClass->InheritsFrom(TUniCustomHintWindow::StaticClass());
}

WideString WideHintText(const void* data) {
    auto* info = static_cast<const THintInfo*>(data);
    WideString hint = WideShortHint(WideControlHint(info->HintControl));
    // An unchanged text means the framework added nothing and no handler replaced it.
    if (hint == info->HintStr) return hint;
    // Only the exact framework suffix form counts as a shortcut hint; any other text was set by a
    // handler and is returned as it stands.
    if (TCustomAction* action = ShortCutAction(info->HintControl); action && Application().HintShortCuts() &&
        info->HintStr == hint + u" (" + ShortCutToText(action->ShortCut()) + u")")
        return hint + u" (" + WideShortCutToText(action->ShortCut()) + u")";
    return info->HintStr;
}

TRect TUniCustomHintWindow::CalcHintRect(int maxWidth, const WideString& hint, void* data) {
    return THintWindow::CalcHintRect(maxWidth, IsWideHintData(data) ? WideHintText(data) : hint, data);
}

void TUniCustomHintWindow::ActivateHintData(const TRect& rect, const WideString& hint, void* data) {
    if (!IsWideHintData(data)) {
        THintWindow::ActivateHintData(rect, hint, data);
        return;
    }
    // Placed and shown by the framework, then given the UTF-16 text before it paints.
    bool savedBlock = blockPaint_;
    // Painting is blocked so that the window does not show the framework's text before the UTF-16
    // text is set; the saved flag is restored on both the normal and the exception path.
    blockPaint_ = true;
    try {
        THintWindow::ActivateHintData(rect, hint, data);
        TRect shown = BoundsRect();
        shown.Bottom -= 4;   // ActivateHint adds the room for the frame again
        ActivateHint(shown, WideHintText(data));
    } catch (...) {
        blockPaint_ = savedBlock;
        throw;
    }
    blockPaint_ = savedBlock;
    // One repaint after unblocking shows the final text.
    Invalidate();
}

void TUniCustomHintWindow::Paint() {
    if (!blockPaint_) THintWindow::Paint();
}
