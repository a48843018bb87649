// The top-level window of the set and its companion of the application object.
//
// The forms layer's windows, titles, hints and character input are UTF-16 already: a typed
// character above U+00FF reaches its control unchanged, and menu selection sets the
// application's hint from the item's UTF-16 hint. What the set adds here is the form's action
// link and text take-over, the application's UTF-16 title and hint in one place, and the
// accelerator test its controls share.
#pragma once

#include "forms/Forms.h"

class TUniForm : public TForm {
public:
    using TForm::TForm;
    // Stored: the controls placed on the form, then the components it owns that have no parent
    // (menus, actions).
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const override;
    void DefineProperties(TFiler& filer) override;
    std::string ClassName() const override { return "TUniForm"; }

protected:
    void ActionChange(TBasicAction* sender, bool checkDefaults) override;
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
};

class TUniApplication : public TComponent {
public:
    WideString Hint() const { return Application().Hint(); }
    void SetHint(const WideString& value) { if (value != Hint()) Application().SetHint(value); }
    WideString Title() const { return Application().Title(); }
    void SetTitle(const WideString& value) { Application().SetTitle(value); }
    std::string ClassName() const override { return "TUniApplication"; }
};
TUniApplication& UniApplication();

// True when the character of a key message is the hot-key character of caption, compared
// without regard to case.
bool IsWideCharAccel(uint16_t charCode, const WideString& caption);
