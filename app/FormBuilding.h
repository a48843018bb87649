// Helpers for windows built in code: a child control owned by its parent, an up-down beside its
// edit, and an up-down position read as the 16-bit value it is.
#pragma once
#include <cstdint>
#include <cwctype>
#include <string>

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

// Caption with an Alt key: "&" before the first letter or digit that Taken does not hold yet,
// preferring one that starts a word (the letter is added to Taken); a literal "&" is doubled. A
// caption with no free letter has none.
inline WideString MarkHotKey(const WideString& Caption, std::u16string& Taken) {
    const auto free = [&Taken](char16_t ch) {
        return std::iswalnum(wint_t(ch)) && Taken.find(char16_t(std::towlower(wint_t(ch)))) == std::u16string::npos;
    };
    size_t key = WideString::npos;
    for (size_t at = 0; at < Caption.size() && key == WideString::npos; ++at)
        if (free(Caption[at]) && (at == 0 || !std::iswalnum(wint_t(Caption[at - 1])))) key = at;
    for (size_t at = 0; at < Caption.size() && key == WideString::npos; ++at)
        if (free(Caption[at])) key = at;
    WideString marked;
    for (size_t at = 0; at < Caption.size(); ++at) {
        if (at == key) {
            marked += u'&';
            Taken += char16_t(std::towlower(wint_t(Caption[at])));
        }
        marked += Caption[at];
        if (Caption[at] == u'&') marked += u'&';
    }
    return marked;
}

// Gives each button, check box and radio button on Parent and inside it, and each label that
// focuses a control, an Alt key, in the order Tab visits them, leaving alone the letters in Taken (the menu bar's). Captions set afresh
// (a change of language) get their keys again from this.
inline void AddControlHotKeys(TWinControl& Parent, std::u16string& Taken) {
    for (int i = 0; i < Parent.ControlCount(); ++i) {
        TControl& control = *Parent.Controls(i);
        const auto* label = dynamic_cast<TCustomLabel*>(&control);
        const bool keyed = dynamic_cast<TButtonControl*>(&control) || (label && label->FocusControl());
        if (keyed && control.Caption().find(u'&') == WideString::npos)
            control.SetCaption(MarkHotKey(control.Caption(), Taken));
        if (auto* inner = dynamic_cast<TWinControl*>(&control)) AddControlHotKeys(*inner, Taken);
    }
}

// The same for a window of its own: every letter is free.
inline void AddControlHotKeys(TWinControl& Window) {
    std::u16string taken;
    AddControlHotKeys(Window, taken);
}
