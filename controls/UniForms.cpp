/*
 * Implements the form's action handling, its streamed children and wide properties, the one shared
 * application companion, and the accelerator test. The form takes over an action's texts before
 * the framework's own ActionChange runs. For streaming it reports its controls first and then,
 * only when it is its own root, the owned components that have no parent.
 */
#include "controls/UniForms.h"

#include "controls/UniActnList.h"
#include "controls/UniClasses.h"
#include "controls/UniMenus.h"
#include "controls/UniSystem.h"
#include "rtl/SysUtils.h"

void TUniForm::ActionChange(TBasicAction* sender, bool checkDefaults) {
    TakeOverActionText(this, sender, checkDefaults);
    TForm::ActionChange(sender, checkDefaults);
}

std::unique_ptr<TControlActionLink> TUniForm::CreateActionLink() { return WideActionLinkClass(this); }

void TUniForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const {
    for (int i = 0; i < ControlCount(); ++i)
        if (Controls(i)->Owner() == root) proc(Controls(i));
    // For a root other than the form itself, only the controls above are reported; the owned
    // non-visual components are listed only when the form is the root being written.
    if (root != this) return;
    // Controls are stored inside their parents above, so only components of another kind here.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        // Controls are skipped even when they have no parent, since controls are streamed inside
        // their parents.
        if (!component->HasParent() && !dynamic_cast<TControl*>(component)) proc(component);
    }
}

void TUniForm::DefineProperties(TFiler& filer) {
    TForm::DefineProperties(filer);
    DefineWideProperties(filer, *this);
}

TUniApplication& UniApplication() {
    // The function-local static is created on the first call, and every later call returns the
    // same object.
    static TUniApplication application;
    return application;
}

bool IsWideCharAccel(uint16_t charCode, const WideString& caption) {
    WideString hotKey = WideHotKeyChar(caption);
    // A caption without a hot-key character never matches any key.
    if (hotKey.empty()) return false;
    return WideUpperCase(WideString(1, CharCodeToWide(charCode))) == WideUpperCase(hotKey);
}
