// UTF-16 text on canvases, the hint window of the set and its hint records, and the picture
// class of the set's image control.
#pragma once

#include "forms/Forms.h"
#include "graphics/Graphics.h"

TSize WideTextExtent(HDC dc, const WideString& text);
TSize WideCanvasTextExtent(TCanvas& canvas, const WideString& text);
int WideCanvasTextWidth(TCanvas& canvas, const WideString& text);
int WideCanvasTextHeight(TCanvas& canvas, const WideString& text);
// Draws at (x, y) with the canvas's font and brush; the pen moves to the text's right end.
void WideCanvasTextOut(TCanvas& canvas, int x, int y, const WideString& text);

// Prepares a hint record for the set's hint window: the window class becomes
// "TUniCustomHintWindow", the record's data points to itself and its text is the short hint of
// the control (or its parents). A text the framework already extended by the action's shortcut
// is kept, so that WideHintText can show it.
void PrepareWideHint(THintInfo& info);
// True for a record that PrepareWideHint prepared.
bool IsWideHintData(const void* data);
// The UTF-16 text a prepared record stands for: the control's short hint, with the shortcut of
// its action in parentheses when the framework added one, or the record's text when an
// application handler replaced it.
WideString WideHintText(const void* data);

// The hint window of the set: for a prepared record it shows the record's UTF-16 text
// (WideHintText); it paints and sizes itself as the framework's hint window does.
class TUniCustomHintWindow : public THintWindow {
public:
    using THintWindow::THintWindow;
    static const THintWindowClass* StaticClass();
    const THintWindowClass* HintClass() const override { return StaticClass(); }
    TRect CalcHintRect(int maxWidth, const WideString& hint, void* data) override;
    void ActivateHintData(const TRect& rect, const WideString& hint, void* data) override;
    std::string ClassName() const override { return "TUniCustomHintWindow"; }

protected:
    void Paint() override;

private:
    bool blockPaint_ = false;
};

// The picture of the set's image control; it adds nothing to the framework's.
class TUniPicture : public TPicture {
public:
    using TPicture::TPicture;
    std::string ClassName() const override { return "TUniPicture"; }
};
