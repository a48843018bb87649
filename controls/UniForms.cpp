#include "controls/UniForms.h"

#include "controls/UniActnList.h"
#include "controls/UniMenus.h"
#include "controls/UniSystem.h"
#include "rtl/SysUtils.h"

void TUniForm::ActionChange(TBasicAction* sender, bool checkDefaults) {
    TakeOverActionText(this, sender, checkDefaults);
    TForm::ActionChange(sender, checkDefaults);
}

std::unique_ptr<TControlActionLink> TUniForm::CreateActionLink() { return WideActionLinkClass(this); }

TUniApplication& UniApplication() {
    static TUniApplication application;
    return application;
}

bool IsWideCharAccel(uint16_t charCode, const WideString& caption) {
    WideString hotKey = WideHotKeyChar(caption);
    if (hotKey.empty()) return false;
    return WideUpperCase(WideString(1, CharCodeToWide(charCode))) == WideUpperCase(hotKey);
}
