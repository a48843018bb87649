// Helpers for windows built in code: a child control owned by its parent, an up-down beside its
// edit, and an up-down position read as the 16-bit value it is.
#pragma once
#include <cstdint>

#include "forms/ComCtrls.h"
#include "forms/Controls.h"
#include "forms/StdCtrls.h"

// The buttons beside an option group's rows (the group is 520 px wide) end at its right edge,
// wide enough for the longest caption of every language ("Durchsuchen") with the button's margins.
constexpr int OptionButtonWidth = 92;
constexpr int OptionButtonColumn = 512 - OptionButtonWidth;

// A control owned (and freed) by Parent and shown on it.
template <class T>
T* AddChild(TWinControl& Parent, int Left, int Top, int Width, int Height) {
    T* control = new T(&Parent);
    control->SetParent(&Parent);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

// An up-down at the right of Edit, showing its position there. Numbers show without group
// separators, which would read differently from one language to another ("1,000", "1.000").
inline TUpDown* AddUpDown(TWinControl& Parent, TWinControl& Edit, int Min, int Max, int Position) {
    TUpDown* upDown = AddChild<TUpDown>(Parent, Edit.Left() + Edit.Width(), Edit.Top(), 16, Edit.Height());
    upDown->SetThousands(false);
    upDown->SetMin(Min);
    upDown->SetMax(Max);
    upDown->SetAssociate(&Edit);
    upDown->SetPosition(Position);
    return upDown;
}

// A label beside a control of its row: it keeps the row's height and centres its text in it, so
// that the text lines up with the control's and with the check boxes' captions.
inline void CentreInRow(TCustomLabel& Label) {
    const TRect bounds = Label.BoundsRect();
    Label.SetAutoSize(false);
    Label.SetLayout(TTextLayout::tlCenter);
    Label.SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

// Up-down positions are 16-bit values, stored sign-extended.
inline int32_t Position16(const TUpDown& UpDown) { return int16_t(UpDown.Position()); }
