// Helpers for windows built in code: a child control owned by its parent, an up-down beside its
// edit, and an up-down position read as the 16-bit value it is.
#pragma once
#include <cstdint>
#include <cwctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// Alt keys for captions in turn: each gets a letter or digit that Taken does not hold and no other
// caption has, preferring one that starts a word. A caption whose letters are all taken by those
// before it may take one of theirs when that caption can move to another letter of its own, so
// that as many captions as can have a key get one. Gives the place in its caption of each key
// (npos for none) and adds the keys to Taken.
inline std::vector<size_t> ChooseHotKeys(const std::vector<WideString>& Captions, std::u16string& Taken) {
    const auto lower = [](char16_t ch) { return char16_t(std::towlower(wint_t(ch))); };
    // Each caption's places to try: the letters starting a word, then the others.
    std::vector<std::vector<size_t>> places(Captions.size());
    for (size_t i = 0; i < Captions.size(); ++i) {
        const WideString& caption = Captions[i];
        for (const bool wordStart : {true, false})
            for (size_t at = 0; at < caption.size(); ++at) {
                const bool starts = at == 0 || !std::iswalnum(wint_t(caption[at - 1]));
                if (std::iswalnum(wint_t(caption[at])) && starts == wordStart &&
                    Taken.find(lower(caption[at])) == std::u16string::npos)
                    places[i].push_back(at);
            }
    }
    std::vector<size_t> keys(Captions.size(), WideString::npos);
    std::map<char16_t, size_t> holders;
    const auto assign = [&](size_t i, size_t at) {
        if (keys[i] != WideString::npos) holders.erase(lower(Captions[i][keys[i]]));
        keys[i] = at;
        holders[lower(Captions[i][at])] = i;
    };
    // A free letter if there is one, else one whose holder moves on (each letter tried once).
    std::function<bool(size_t, std::u16string&)> place = [&](size_t i, std::u16string& tried) {
        for (size_t at : places[i])
            if (!holders.count(lower(Captions[i][at]))) {
                assign(i, at);
                return true;
            }
        for (size_t at : places[i]) {
            const char16_t letter = lower(Captions[i][at]);
            if (tried.find(letter) != std::u16string::npos) continue;
            tried += letter;
            if (place(holders.at(letter), tried)) {
                assign(i, at);
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < Captions.size(); ++i) {
        std::u16string tried;
        place(i, tried);
    }
    for (const auto& [letter, holder] : holders) Taken += letter;
    return keys;
}

// Caption with "&" before the letter at Key (none for npos); a literal "&" is doubled.
inline WideString WithHotKey(const WideString& Caption, size_t Key) {
    WideString marked;
    for (size_t at = 0; at < Caption.size(); ++at) {
        if (at == Key) marked += u'&';
        marked += Caption[at];
        if (Caption[at] == u'&') marked += u'&';
    }
    return marked;
}

// Caption with an Alt key chosen as above (the letter is added to Taken). A caption with no free
// letter has none.
inline WideString MarkHotKey(const WideString& Caption, std::u16string& Taken) {
    return WithHotKey(Caption, ChooseHotKeys({Caption}, Taken)[0]);
}

// Gives each button, check box and radio button on Parent and inside it, and each label that
// focuses a control, an Alt key, taken in the order Tab visits them, leaving alone the letters in
// Taken (the menu bar's) and those of captions that are marked already. Captions set afresh (a
// change of language) get their keys again from this.
inline void AddControlHotKeys(TWinControl& Parent, std::u16string& Taken) {
    std::vector<TControl*> unmarked;
    const std::function<void(TWinControl&)> collect = [&](TWinControl& Inner) {
        for (int i = 0; i < Inner.ControlCount(); ++i) {
            TControl& control = *Inner.Controls(i);
            const auto* label = dynamic_cast<TCustomLabel*>(&control);
            if (dynamic_cast<TButtonControl*>(&control) || (label && label->FocusControl())) {
                const WideString caption = control.Caption();
                if (caption.find(u'&') == WideString::npos) unmarked.push_back(&control);
                for (size_t at = caption.find(u'&'); at != WideString::npos && at + 1 < caption.size();
                     at = caption.find(u'&', at + 2))
                    if (caption[at + 1] != u'&') Taken += char16_t(std::towlower(wint_t(caption[at + 1])));
            }
            if (auto* inner = dynamic_cast<TWinControl*>(&control)) collect(*inner);
        }
    };
    collect(Parent);
    std::vector<WideString> captions;
    for (const TControl* control : unmarked) captions.push_back(control->Caption());
    const std::vector<size_t> keys = ChooseHotKeys(captions, Taken);
    for (size_t i = 0; i < unmarked.size(); ++i) unmarked[i]->SetCaption(WithHotKey(captions[i], keys[i]));
}

// The same for a window of its own: every letter is free.
inline void AddControlHotKeys(TWinControl& Window) {
    std::u16string taken;
    AddControlHotKeys(Window, taken);
}
