// The published properties of the set's forms, standard controls and menus, and their
// registration for form streams.
#include "controls/UniActnList.h"
#include "controls/UniClasses.h"
#include "controls/UniForms.h"
#include "controls/UniMenus.h"
#include "controls/UniStdCtrls.h"
#include "rtl/ClassRegistry.h"

namespace {

// Both helpers read and write through TControl's UTF-16 accessors, so every control registered
// with them shares the same getter and setter.
TPropInfo CaptionProp() { return WStrProp("Caption", &TControl::Caption, &TControl::SetCaption); }
TPropInfo TextProp() { return WStrProp("Text", &TControl::Text, &TControl::SetText); }

// Each table names its class and the class whose properties it inherits. The set's controls
// inherit the TControl table, while the menus inherit only TComponent's.
void RegisterUniPublishedProperties() {
    using K = TTypeKind;
    // Bounds are always stored; the states by their defaults.
    RegisterPropInfos("TControl", "TComponent",
                      {OrdProp("Left", K::tkInteger, &TControl::Left, &TControl::SetLeft, std::nullopt),
                       OrdProp("Top", K::tkInteger, &TControl::Top, &TControl::SetTop, std::nullopt),
                       OrdProp("Width", K::tkInteger, &TControl::Width, &TControl::SetWidth, std::nullopt),
                       OrdProp("Height", K::tkInteger, &TControl::Height, &TControl::SetHeight, std::nullopt),
                       OrdProp("Enabled", K::tkEnumeration, &TControl::Enabled, &TControl::SetEnabled, 1),
                       OrdProp("Visible", K::tkEnumeration, &TControl::Visible, &TControl::SetVisible, 1),
                       WStrProp("Hint", &TControl::Hint, &TControl::SetHint)});
    // The form and the caption controls add only Caption to what TControl gives.
    RegisterPropInfos("TUniForm", "TControl", {CaptionProp()});
    RegisterPropInfos("TUniEdit", "TControl",
                      {TextProp(),
                       OrdProp("MaxLength", K::tkInteger, &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength, 0),
                       OrdProp("PasswordChar", K::tkWChar, &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar, 0),
                       OrdProp("ReadOnly", K::tkEnumeration, &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly, 0)});
    RegisterPropInfos("TUniLabel", "TControl", {CaptionProp()});
    RegisterPropInfos("TUniButton", "TControl", {CaptionProp()});
    RegisterPropInfos("TUniGroupBox", "TControl", {CaptionProp()});
    RegisterPropInfos("TUniRadioButton", "TControl", {CaptionProp()});
    RegisterPropInfos("TUniCheckBox", "TControl",
                      {CaptionProp(),
                       OrdProp("Checked", K::tkEnumeration, &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked, 0)});
    // The items come before the text, so that reading selects nothing in between.
    RegisterPropInfos("TUniComboBox", "TControl",
                      {ClassProp<TUniComboBox>("Items", [](TUniComboBox& combo) -> TUniStrings& { return combo.Items(); }),
                       TextProp()});
    // With an empty table, the main menu publishes nothing beyond what TComponent gives.
    RegisterPropInfos("TUniMainMenu", "TComponent", {});
    // Menu items are not controls, so they list Enabled, Visible and Hint themselves through the
    // menu item's accessors. Their states carry defaults: Enabled and Visible 1, the others 0.
    RegisterPropInfos("TUniMenuItem", "TComponent",
                      {WStrProp("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption),
                       OrdProp("Checked", K::tkEnumeration, &TMenuItem::Checked, &TMenuItem::SetChecked, 0),
                       OrdProp("Enabled", K::tkEnumeration, &TMenuItem::Enabled, &TMenuItem::SetEnabled, 1),
                       OrdProp("GroupIndex", K::tkInteger, &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex, 0),
                       WStrProp("Hint", &TMenuItem::Hint, &TMenuItem::SetHint),
                       OrdProp("RadioItem", K::tkEnumeration, &TMenuItem::RadioItem, &TMenuItem::SetRadioItem, 0),
                       OrdProp("ShortCut", K::tkInteger, &TMenuItem::ShortCut, &TMenuItem::SetShortCut, 0),
                       OrdProp("Visible", K::tkEnumeration, &TMenuItem::Visible, &TMenuItem::SetVisible, 1)});
}

}  // namespace

void RegisterUniComponentClasses() {
    // A function-local static is initialised exactly once, even with concurrent callers, so any
    // later call does nothing.
    static const bool registered = [] {
        RegisterClass<TUniForm>("TUniForm");
        RegisterClass<TUniEdit>("TUniEdit");
        RegisterClass<TUniLabel>("TUniLabel");
        RegisterClass<TUniButton>("TUniButton");
        RegisterClass<TUniGroupBox>("TUniGroupBox");
        RegisterClass<TUniRadioButton>("TUniRadioButton");
        RegisterClass<TUniCheckBox>("TUniCheckBox");
        RegisterClass<TUniComboBox>("TUniComboBox");
        RegisterClass<TUniMainMenu>("TUniMainMenu");
        RegisterClass<TUniMenuItem>("TUniMenuItem");
        // The property tables are registered after all classes, in the same single run.
        RegisterUniPublishedProperties();
        return true;
    }();
    (void)registered;
}
