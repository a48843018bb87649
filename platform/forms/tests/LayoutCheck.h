// Layout checks for windows built in code: a control must lie within its parent, controls on one
// parent must not overlap (a windowed control hides whatever lies beneath it), a check box or radio button caption must fit beside
// its box, a word-wrapped label must hold its wrapped text, and a link label its text with the
// focus frame round it.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "forms/ExtCtrls.h"
#include "forms/StdCtrls.h"
#include "graphics/Graphics.h"
#include "rtl/SysUtils.h"

namespace layoutcheck {

// Room the box and its gap take left of a check box or radio button caption.
constexpr int IndicatorWidth = 20;
// Room a push button's frame takes on both sides of its caption.
constexpr int ButtonMargin = 12;

inline std::string Describe(const TControl& Control) {
    const TRect r = Control.BoundsRect();
    return Control.ClassName() + " \"" + A(Control.Caption()) + "\" at " + std::to_string(r.Left) + "," +
           std::to_string(r.Top) + " " + std::to_string(r.Width()) + "x" + std::to_string(r.Height());
}

inline bool Overlap(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

inline TSize MeasureText(const TControl& Control, const WideString& Text, int WrapWidth) {
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Control.Font());
    TRect rect = Rect(0, 0, WrapWidth, 0);
    // An Alt key's "&" takes no room; "&&" shows one "&".
    DrawControlText(probe.Canvas(), Text, rect, DT_CALCRECT | (WrapWidth ? DT_WORDBREAK : 0));
    return TSize{rect.Width(), rect.Height()};
}

// The faults found on Parent and, recursively, on its windowed children.
inline std::vector<std::string> LayoutFaults(const TWinControl& Parent) {
    std::vector<std::string> faults;
    for (int i = 0; i < Parent.ControlCount(); ++i) {
        const TControl& control = *Parent.Controls(i);
        if (!control.Visible()) continue;
        const TRect bounds = control.BoundsRect();
        if (bounds.Left < 0 || bounds.Top < 0 || bounds.Right > Parent.Width() || bounds.Bottom > Parent.Height())
            faults.push_back(Describe(control) + " reaches outside " + Describe(Parent));
        for (int j = i + 1; j < Parent.ControlCount(); ++j) {
            const TControl& other = *Parent.Controls(j);
            if (other.Visible() && Overlap(control.BoundsRect(), other.BoundsRect()))
                faults.push_back(Describe(control) + " overlaps " + Describe(other));
        }
        const bool boxed = dynamic_cast<const TCustomCheckBox*>(&control) || dynamic_cast<const TRadioButton*>(&control);
        if (boxed && IndicatorWidth + MeasureText(control, control.Caption(), 0).cx > control.Width())
            faults.push_back(Describe(control) + " cuts off its caption");
        const auto* label = dynamic_cast<const TCustomLabel*>(&control);
        if (label && label->WordWrap() && MeasureText(control, control.Caption(), control.Width()).cy > control.Height())
            faults.push_back(Describe(control) + " cuts off its wrapped text");
        if (label && !label->WordWrap() && MeasureText(control, control.Caption(), 0).cx > control.Width())
            faults.push_back(Describe(control) + " cuts off its text");
        if (const auto* link = dynamic_cast<const TLinkLabel*>(&control)) {
            const TSize extent = link->TextExtent(link->Caption());
            if (extent.cx > control.Width() || extent.cy > control.Height())
                faults.push_back(Describe(control) + " cuts off its text or focus frame");
        }
        if (dynamic_cast<const TButton*>(&control) && ButtonMargin + MeasureText(control, control.Caption(), 0).cx > control.Width())
            faults.push_back(Describe(control) + " cuts off its caption");
        // Panels and group boxes are laid out by the window; composite controls (built on the
        // custom panel, like the colour button) lay out their own parts.
        const TWinControl* container = dynamic_cast<const TPanel*>(&control);
        if (!container) container = dynamic_cast<const TGroupBox*>(&control);
        if (container) {
            const std::vector<std::string> inner = LayoutFaults(*container);
            faults.insert(faults.end(), inner.begin(), inner.end());
        }
    }
    return faults;
}

// Tab stops on one parent that Tab visits against the reading order: a stop that lies wholly
// above the one before it, in the same column (not to its right), and recursively inside them.
inline std::vector<std::string> TabOrderFaults(const TWinControl& Parent) {
    std::vector<std::string> faults;
    const TWinControl* previous = nullptr;
    for (int i = 0; i < Parent.ControlCount(); ++i) {
        const auto* control = dynamic_cast<const TWinControl*>(Parent.Controls(i));
        if (!control || !control->Visible()) continue;
        const std::vector<std::string> inner = TabOrderFaults(*control);
        faults.insert(faults.end(), inner.begin(), inner.end());
        if (!control->TabStop() && control->ControlCount() == 0) continue;
        const TRect now = control->BoundsRect();
        if (previous) {
            const TRect before = previous->BoundsRect();
            if (now.Bottom <= before.Top && now.Left < before.Right)
                faults.push_back("Tab goes up from " + Describe(*previous) + " to " + Describe(*control));
        }
        previous = control;
    }
    return faults;
}

// Gives the controls their captions, then checks Parent's layout.
inline std::vector<std::string> LayoutFaultsWith(
    const TWinControl& Parent, std::initializer_list<std::pair<TControl*, const char16_t*>> Captions) {
    for (const auto& [control, caption] : Captions) control->SetCaption(caption);
    return LayoutFaults(Parent);
}

}  // namespace layoutcheck
