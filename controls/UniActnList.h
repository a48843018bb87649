// Actions with UTF-16 captions and hints, and the action links that carry them to the set's
// controls, forms and menu items. The forms layer's actions already hold UTF-16 texts, so an
// action's caption and hint are its own; what this adds is the set's link classes with their
// linked tests, the take-over of texts when a control is linked, and text assignment.
#pragma once

#include <memory>

#include "forms/ActnList.h"
#include "forms/Buttons.h"
#include "forms/Controls.h"
#include "forms/ComCtrls.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

// Marks the actions of the set.
class IWideAction {
public:
    virtual ~IWideAction() = default;
};

class TUniAction : public TAction, public IWideAction {
public:
    using TAction::TAction;
    // From another action its state and texts, from a control its texts (AssignWideActionText).
    void Assign(const TPersistent& source) override;
    void DefineProperties(TFiler& filer) override;
    std::string ClassName() const override { return "TUniAction"; }
};

WideString WideActionCaption(const TCustomAction* action);
void SetWideActionCaption(TCustomAction* action, const WideString& value);
WideString WideActionHint(const TCustomAction* action);
void SetWideActionHint(TCustomAction* action, const WideString& value);
// Takes over the caption and hint of an action or a control; other sources give nothing.
// AssignAction first copies an action's other state (what the framework's assignment copies).
void AssignAction(TCustomAction* action, const TPersistent& source);
void AssignWideActionText(TCustomAction* action, const TPersistent& source);

// The first step of every UTF-16 control's and form's ActionChange: an action of the set gives
// its caption (with checkDefaults only to a control whose caption is empty or its Name) and its
// hint (with checkDefaults only to a control without a hint of its own).
void TakeOverActionText(TControl* control, TBasicAction* action, bool checkDefaults);

// The control links all compare the control's text with the action's exactly.
#define FW_UNI_CONTROL_LINK(Name, Base)                                             \
    class Name : public Base {                                                      \
    public:                                                                         \
        using Base::Base;                                                           \
        std::string ClassName() const override { return #Name; }                    \
    };
FW_UNI_CONTROL_LINK(TUniControlActionLink, TControlActionLink)
FW_UNI_CONTROL_LINK(TUniWinControlActionLink, TWinControlActionLink)
FW_UNI_CONTROL_LINK(TUniButtonActionLink, TButtonActionLink)
FW_UNI_CONTROL_LINK(TUniSpeedButtonActionLink, TSpeedButtonActionLink)
FW_UNI_CONTROL_LINK(TUniToolButtonActionLink, TToolButtonActionLink)
FW_UNI_CONTROL_LINK(TUniListViewActionLink, TListViewActionLink)
#undef FW_UNI_CONTROL_LINK

// A menu item stays linked while its caption equals the action's apart from hot keys and letter
// case; its hint must equal the action's exactly.
class TUniMenuActionLink : public TMenuActionLink {
public:
    using TMenuActionLink::TMenuActionLink;
    bool IsCaptionLinked() override;
    std::string ClassName() const override { return "TUniMenuActionLink"; }
};

// The link a control of the set uses, by its kind: list view, speed button, tool button, button
// control, windowed control, anything else.
std::unique_ptr<TControlActionLink> WideActionLinkClass(TControl* control);
