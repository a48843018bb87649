/*
 * Copies action state and Unicode caption and hint text between actions and controls, and picks
 * the action link class that fits a control's type. AssignAction copies the shared action flags,
 * then passes the text on to AssignWideActionText. The small accessor pairs read and write
 * captions and hints and accept a null action. TakeOverActionText moves an action's text onto a
 * control, and with checkDefaults set it keeps text the control already has.
 */
#include "controls/UniActnList.h"

#include "controls/UniClasses.h"
#include "controls/UniMenus.h"
#include "controls/UniWindows.h"
#include "forms/Buttons.h"
#include "forms/ComCtrls.h"
#include "forms/StdCtrls.h"

void TUniAction::Assign(const TPersistent& source) { AssignAction(this, source); }

void TUniAction::DefineProperties(TFiler& filer) {
    TAction::DefineProperties(filer);
    DefineWideProperties(filer, *this);
}

// From another custom action both the flags and the text are copied. From a control only the text
// is copied. Any other source goes to the base Assign and gets no text.
void AssignAction(TCustomAction* action, const TPersistent& source) {
    if (auto* other = dynamic_cast<const TCustomAction*>(&source)) {
        action->SetAutoCheck(other->AutoCheck());
        action->SetChecked(other->Checked());
        action->SetEnabled(other->Enabled());
        action->SetGroupIndex(other->GroupIndex());
        action->SetHelpContext(other->HelpContext());
        action->SetImageIndex(other->ImageIndex());
        action->SetShortCut(other->ShortCut());
        action->SetVisible(other->Visible());
    } else if (!dynamic_cast<const TControl*>(&source)) {
        action->TPersistent::Assign(source);   // the framework's error for what it cannot take
        return;
    }
    AssignWideActionText(action, source);
}

// A null action reads as an empty string, and writing to it does nothing.
WideString WideActionCaption(const TCustomAction* action) { return action ? action->Caption() : WideString(); }
void SetWideActionCaption(TCustomAction* action, const WideString& value) { if (action) action->SetCaption(value); }
WideString WideActionHint(const TCustomAction* action) { return action ? action->Hint() : WideString(); }
void SetWideActionHint(TCustomAction* action, const WideString& value) { if (action) action->SetHint(value); }

// A control's text and own hint become the action's caption and hint. Sources of any other type
// change nothing.
void AssignWideActionText(TCustomAction* action, const TPersistent& source) {
    if (auto* other = dynamic_cast<const TCustomAction*>(&source)) {
        SetWideActionCaption(action, WideActionCaption(other));
        SetWideActionHint(action, WideActionHint(other));
    } else if (auto* control = dynamic_cast<const TControl*>(&source)) {
        SetWideActionCaption(action, GetWideControlText(control));
        SetWideActionHint(action, WideControlOwnHint(control));
    }
}

// Works only for actions that are both custom actions and wide actions. With checkDefaults, the
// caption is replaced only when it is empty or still equals the control's Name, and the hint only
// when the control has no hint of its own.
void TakeOverActionText(TControl* control, TBasicAction* action, bool checkDefaults) {
    auto* custom = dynamic_cast<TCustomAction*>(action);
    if (!custom || !dynamic_cast<IWideAction*>(action)) return;
    WideString caption = GetWideControlText(control);
    if (!checkDefaults || caption.empty() || caption == AnsiToWideText(control->Name()))
        SetWideControlText(control, WideActionCaption(custom));
    if (!checkDefaults || WideControlOwnHint(control).empty()) SetWideControlHint(control, WideActionHint(custom));
}

// The caption counts as linked only while the action's caption matches the menu item's, compared
// with WideSameCaption.
bool TUniMenuActionLink::IsCaptionLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    return action && WideSameCaption(WideActionCaption(action), MenuItem()->Caption());
}

// The checks run in order and the first match wins, so a control that is several of these types
// gets the earliest link. A control that matches none gets the plain control link.
std::unique_ptr<TControlActionLink> WideActionLinkClass(TControl* control) {
    if (dynamic_cast<TCustomListView*>(control)) return std::make_unique<TUniListViewActionLink>(control);
    if (dynamic_cast<TSpeedButton*>(control)) return std::make_unique<TUniSpeedButtonActionLink>(control);
    if (dynamic_cast<TToolButton*>(control)) return std::make_unique<TUniToolButtonActionLink>(control);
    if (dynamic_cast<TButtonControl*>(control)) return std::make_unique<TUniButtonActionLink>(control);
    if (dynamic_cast<TWinControl*>(control)) return std::make_unique<TUniWinControlActionLink>(control);
    return std::make_unique<TUniControlActionLink>(control);
}
