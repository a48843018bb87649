// Helpers for windows built in code: a child control owned by its parent, an up-down beside its
// edit, and an up-down position read as the 16-bit value it is.
#pragma once
#include <cstdint>

#include "forms/ComCtrls.h"
#include "forms/Controls.h"

// A control owned (and freed) by Parent and shown on it.
template <class T>
T* AddChild(TWinControl& Parent, int Left, int Top, int Width, int Height) {
    T* control = new T(&Parent);
    control->SetParent(&Parent);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

// An up-down at the right of Edit, showing its position there.
inline TUpDown* AddUpDown(TWinControl& Parent, TWinControl& Edit, int Min, int Max, int Position) {
    TUpDown* upDown = AddChild<TUpDown>(Parent, Edit.Left() + Edit.Width(), Edit.Top(), 16, Edit.Height());
    upDown->SetMin(Min);
    upDown->SetMax(Max);
    upDown->SetAssociate(&Edit);
    upDown->SetPosition(Position);
    return upDown;
}

// Up-down positions are 16-bit values, stored sign-extended.
inline int32_t Position16(const TUpDown& UpDown) { return int16_t(UpDown.Position()); }
