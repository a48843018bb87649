// UTF-16 texts and hints of the controls of the set. The forms layer keeps every caption, text
// and hint as UTF-16 already, so these operations read and write them directly; the shadowing
// rule between a UTF-16 copy and an 8-bit property is kept for the places that still pair the
// two (menu captions moved by automatic hot keys, stored 8-bit texts).
#pragma once

#include <functional>
#include <string>

#include "forms/Controls.h"
#include "rtl/Classes.h"

// The 8-bit form of a UTF-16 text in the system code page, and back.
std::string WideToAnsiText(const WideString& text);
WideString AnsiToWideText(const std::string& text);

// The UTF-16 copy wins while the 8-bit property still equals its 8-bit form; otherwise it is
// rebuilt from the 8-bit property.
WideString SyncedWideText(WideString& wide, const std::string& ansi);
// Stores value into the UTF-16 copy and its 8-bit form through setAnsi. A value that does not
// survive the code page but has the 8-bit form already held first sets an empty 8-bit text, so
// that the owner of the 8-bit property notices a change.
void StoreSyncedWideText(const WideString& value, WideString& wide, const std::string& ansi,
                         const std::function<void(const std::string&)>& setAnsi);

WideString GetWideControlText(const TControl* control);
// Sets the text only when it differs (so no CM_TEXTCHANGED for the same text).
void SetWideControlText(TControl* control, const WideString& text);
WideString WideControlOwnHint(const TControl* control);
void SetWideControlHint(TControl* control, const WideString& hint);
// The first non-empty hint of the control or its parents, outward.
WideString WideControlHint(const TControl* control);
// The part before / after the first "|" (the whole hint without one).
WideString WideShortHint(const WideString& hint);
WideString WideLongHint(const WideString& hint);
// False when the control's action supplies the caption / hint.
bool CaptionIsStored(const TControl* control);
bool HintIsStored(const TControl* control);

// Character messages: a handler that holds characters in 8 bits sees 255 with the real code in
// the upper word of WParam.
void MakeCharMessageSafe(TMessage& message);
void RestoreCharMessage(TMessage& message);
char16_t WideCharOfCharMessage(const TMessage& message);
void SetWideCharOfCharMessage(TMessage& message, char16_t unit);

// List controls that take UTF-16 items with an object.
class IWideListControl {
public:
    virtual ~IWideListControl() = default;
    virtual void AddItem(const WideString& item, TObject* object) = 0;
};
// The control's UTF-16 AddItem when it has one; otherwise the item goes into a combo box's
// 8-bit item list converted. Other controls take nothing.
void WideListControlAddItem(TControl* control, const WideString& item, TObject* object);
