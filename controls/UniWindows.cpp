/*
 * Converts UTF-16 texts to and from the 8-bit system code page that GetACP returns, and keeps a
 * UTF-16 copy in step with an 8-bit property. SyncedWideText decides which side is current, and
 * StoreSyncedWideText builds on it to write both sides. Control texts and hints are read and
 * written directly, with a null control reading as empty and ignored on write. Character messages
 * are packed by MakeCharMessageSafe and unpacked by RestoreCharMessage or WideCharOfCharMessage,
 * so a handler in between sees only 8-bit codes.
 */
#include "controls/UniWindows.h"

#include "controls/UniSystem.h"
#include "forms/StdCtrls.h"

std::string WideToAnsiText(const WideString& text) { return WideToAnsiCP(text, GetACP()); }
WideString AnsiToWideText(const std::string& text) { return AnsiToWideCP(text, GetACP()); }

WideString SyncedWideText(WideString& wide, const std::string& ansi) {
    // The copy is kept while it converts back to exactly the 8-bit text, even if that conversion
    // lost characters; a differing 8-bit text means it was changed on its own, so the copy is
    // rebuilt.
    if (WideToAnsiText(wide) != ansi) wide = AnsiToWideText(ansi);
    return wide;
}

void StoreSyncedWideText(const WideString& value, WideString& wide, const std::string& ansi,
                         const std::function<void(const std::string&)>& setAnsi) {
    WideString current = wide;
    // Works on a local copy: a value equal to the synced text only refreshes the stored copy and
    // never calls setAnsi.
    if (value == SyncedWideText(current, ansi)) {
        wide = current;
        return;
    }
    std::string valueAnsi = WideToAnsiText(value);
    if (AnsiToWideText(valueAnsi) != value && valueAnsi == ansi) setAnsi(std::string());
    wide = value;
    setAnsi(valueAnsi);
}

WideString GetWideControlText(const TControl* control) { return control ? control->GetText() : WideString(); }

void SetWideControlText(TControl* control, const WideString& text) {
    if (control && control->GetText() != text) control->SetText(text);
}

WideString WideControlOwnHint(const TControl* control) { return control ? control->Hint() : WideString(); }

void SetWideControlHint(TControl* control, const WideString& hint) {
    if (control) control->SetHint(hint);
}

WideString WideControlHint(const TControl* control) {
    for (const TControl* c = control; c; c = c->Parent())
        if (!c->Hint().empty()) return c->Hint();
    return {};
}

WideString WideShortHint(const WideString& hint) {
    size_t bar = hint.find(u'|');
    return bar == WideString::npos ? hint : hint.substr(0, bar);
}

WideString WideLongHint(const WideString& hint) {
    size_t bar = hint.find(u'|');
    return bar == WideString::npos ? hint : hint.substr(bar + 1);
}

bool CaptionIsStored(const TControl* control) {
    return !(control && control->ActionLink() && control->ActionLink()->IsCaptionLinked());
}

bool HintIsStored(const TControl* control) {
    return !(control && control->ActionLink() && control->ActionLink()->IsHintLinked());
}

void MakeCharMessageSafe(TMessage& message) {
    if (message.Msg != WM_CHAR) return;
    uint16_t code = uint16_t(message.WParam & 0xFFFF);
    // Codes up to 255 pass unchanged. Above that the low word becomes 255 and the code moves up,
    // e.g. U+4E2D gives WParam 0x4E2D00FF; any other upper bits of WParam are dropped.
    if (code > 255) message.WParam = 255 | (uintptr_t(code) << 16);
}

void RestoreCharMessage(TMessage& message) {
    uint16_t high = uint16_t((message.WParam >> 16) & 0xFFFF);
    // Unpacks only when both marks are present: 0x4E2D00FF becomes 0x4E2D, while a plain 255 with
    // an empty upper word stays as it is.
    if (high != 0 && (message.WParam & 0xFFFF) == 255) message.WParam = high;
}

char16_t WideCharOfCharMessage(const TMessage& message) {
    uint16_t high = uint16_t((message.WParam >> 16) & 0xFFFF);
    if ((message.WParam & 0xFFFF) == 255 && high != 0) return char16_t(high);
    return char16_t(message.WParam & 0xFFFF);
}

void SetWideCharOfCharMessage(TMessage& message, char16_t unit) {
    message.WParam = unit;
    MakeCharMessageSafe(message);
}

void WideListControlAddItem(TControl* control, const WideString& item, TObject* object) {
    if (auto* wide = dynamic_cast<IWideListControl*>(control)) {
        wide->AddItem(item, object);
        return;
    }
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) combo->Items().AddObject(WideToAnsiText(item), object);
}
