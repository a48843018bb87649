// The keyboard the host passes in: the keys held and the last one pressed (which the Key object
// reports), key listeners and clips' key events, the keyPress handlers of buttons and clips, and
// typing into the editable edit text that has the focus.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"

namespace {

// The room the layout keeps between a field's bounds and its text (twips).
constexpr double kGutter = 40;

// The key code a button condition or a keyPress clip event gives a special key; 0 for others.
uint8_t SpecialKeyCode(uint16_t KeyCode) {
    switch (KeyCode) {
        case skLeft: return 1;
        case skRight: return 2;
        case skHome: return 3;
        case skEnd: return 4;
        case skInsert: return 5;
        case skDelete: return 6;
        case skBackspace: return 8;
        case skEnter: return 13;
        case skUp: return 14;
        case skDown: return 15;
        case skPageUp: return 16;
        case skPageDown: return 17;
        case skTab: return 18;
        case skEscape: return 19;
        default: return 0;
    }
}

// The character a key types as far as its code tells; the host's KeyPress that follows gives the
// real one.
char16_t KeyCharOf(uint16_t KeyCode, bool Shift) {
    if (KeyCode >= 'A' && KeyCode <= 'Z') return char16_t(Shift ? KeyCode : KeyCode + ('a' - 'A'));
    if (KeyCode >= '0' && KeyCode <= '9' && !Shift) return char16_t(KeyCode);
    switch (KeyCode) {
        case skBackspace: case skTab: case skEnter: case skEscape: case skSpace: return char16_t(KeyCode);
        case skDelete: return 127;
        default: return 0;
    }
}

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C < 0xE000; }

// The handlers on T (and the sprites on it) of a key: keyPress with Code when Event is
// ceKeyPress (buttons' condition actions and clips' records), else clips' records of Event.
// A key press goes to one button only, the first shown (it and the clips above it visible) in
// display order with a block of the key; ButtonTaken tells that one was found.
void CollectKeyHandlers(const TSWFPlayerEngine& E, const TTimelineState& T, const std::string& Path,
                        TSWFClipEvent Event, uint8_t Code, int Nesting, bool Shown, bool& ButtonTaken,
                        std::vector<TPendingActions>& Out) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    for (auto& [depth, object] : T.DisplayList) {
        auto found = E.Dictionary.find(object.CharacterId);
        const TSWFObject* character = found == E.Dictionary.end() ? nullptr : found->second;
        if (dynamic_cast<const TSWFBasedButton*>(character)) {
            // A button's blocks run on the timeline it stands on.
            auto* button2 = dynamic_cast<const TSWFDefineButton2*>(character);
            if (!button2 || Event != ceKeyPress || !Shown || !object.Visible || ButtonTaken) continue;
            for (int i = 0; i < button2->CondActions.Count(); ++i) {
                const TSWFButtonCondAction* condition = button2->CondActions.Items(i);
                if (condition->KeyCode != Code) continue;
                Out.push_back({Path, condition});
                ButtonTaken = true;
            }
            continue;
        }
        if (!object.Sprite) continue;
        const std::string path = ChildPath(Path, object.Name);
        if (object.ClipActions)
            for (int32_t i = 0; i < object.ClipActions->Count(); ++i) {
                const TSWFClipActionRecord* record = object.ClipActions->GetRecord(i);
                if ((record->Events & ClipEventBit(Event)) && (Event != ceKeyPress || record->KeyCode == Code))
                    Out.push_back({path, record});
            }
        CollectKeyHandlers(E, *object.Sprite, path, Event, Code, Nesting + 1, Shown && object.Visible, ButtonTaken, Out);
    }
}

// An object Tab can give the focus to, and where it stands on the stage (twips).
struct TTabStop {
    std::string Path;
    double Top = 0, Left = 0;
    double TabIndex = 0;
};

// A tab setting (tabEnabled, tabChildren) a script put on the object as a plain property: -1
// while it has none or it is undefined, else whether it converts to true.
int TabSetting(const TSWFPlayerEngine& E, const TDisplayObject& Object, const char* Name) {
    const TAVMObject* script = Object.Sprite ? Object.Sprite->Script.get()
                               : Object.TextField ? Object.TextField->Script.get()
                                                  : nullptr;
    const TAVMProperty* property = script ? script->Members.Find(E.Key(Name)) : nullptr;
    if (!property || property->Virtual || property->Value.Kind == TAVMValue::Undefined) return -1;
    const TAVMValue& value = property->Value;
    const auto truth = [](double N) { return N != 0 && !std::isnan(N) ? 1 : 0; };
    switch (value.Kind) {
        case TAVMValue::Null: return 0;
        case TAVMValue::Boolean: return value.Bool ? 1 : 0;
        case TAVMValue::Number: return truth(value.Num);
        // A text is true when it is not empty from SWF 7, before that when its number is.
        case TAVMValue::String:
            return E.Version >= 7 ? !value.Str.empty() : truth(avmlib::StringToNumber(value.Str, avmlib::TAVMOptions{E.Version}));
        default: return 1;
    }
}

// Whether a script gave the clip (or its prototypes) a button event's name, whatever its value:
// that is enough for Tab to take the clip as a button, undefined too.
bool NamesButtonEvent(const TSWFPlayerEngine& E, const TDisplayObject& Object) {
    const TAVMObject* object = Object.Sprite ? Object.Sprite->Script.get() : nullptr;
    for (int depth = 0; object && depth < 256; ++depth) {
        for (const char* name : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver",
                                 "onDragOut"})
            if (object->Members.Find(E.Key(name))) return true;
        const TAVMProperty* proto = object->Members.Find("__proto__");
        object = proto && proto->Value.Kind == TAVMValue::Object ? proto->Value.Obj.get() : nullptr;
    }
    return false;
}

// The visible buttons, editable edit texts and clips on T and the sprites on it that take the
// focus; a clip takes it when it acts as a button or a script set its tabEnabled or tabIndex.
// A clip whose tabChildren is false keeps what is on it out of the order.
void CollectTabStops(const TSWFPlayerEngine& E, const TTimelineState& T, const std::string& Path,
                     const TPlayerMatrix& M, int Nesting, std::vector<TTabStop>& Out) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    for (auto& [depth, object] : T.DisplayList) {
        if (!object.Visible) continue;
        auto found = E.Dictionary.find(object.CharacterId);
        const TSWFObject* character = found == E.Dictionary.end() ? nullptr : found->second;
        const bool button = dynamic_cast<const TSWFBasedButton*>(character) != nullptr;
        auto* edit = object.TextField ? dynamic_cast<const TSWFDefineEditText*>(character) : nullptr;
        const int tabEnabled = TabSetting(E, object, "tabEnabled");
        const bool clip = !button && !edit && object.Sprite &&
                          (tabEnabled == 1 || !std::isnan(object.TabIndex) || E.ActsAsButton(object) ||
                           NamesButtonEvent(E, object));
        const std::string path = ChildPath(Path, object.Name);
        const TPlayerMatrix m = M * object.Matrix;
        if ((button || clip || (edit && !edit->ReadOnly)) && tabEnabled != 0) {
            // Places compare in whole twips; an object with nothing to show stands at its origin.
            double box[4] = {m.TX, m.TY, m.TX, m.TY}, bounds[4];
            if (E.ObjectBounds(object, m, bounds)) std::copy(bounds, bounds + 4, box);
            Out.push_back({path, std::round(box[1]), std::round(box[0]), object.TabIndex});
        }
        if (object.Sprite && !button && TabSetting(E, object, "tabChildren") != 0)
            CollectTabStops(E, *object.Sprite, path, m, Nesting + 1, Out);
    }
}

}  // namespace

std::string TSWFPlayerEngine::FocusPath() {
    if (!FocusedButton.empty()) return FocusedButton;
    TDisplayObject* field = SelectedField.empty() ? nullptr : FindDisplayObject(SelectedField);
    return field && field->TextField && field->TextField->SelectionAnchor >= 0 ? SelectedField : std::string();
}

void TSWFPlayerEngine::FocusObject(const std::string& Path, int32_t From, int32_t To) {
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object) return;
    if (object->TextField) {
        SetFieldSelection(Path, From, To);
    } else {
        ClearSelection();
        FocusedButton = Path;
    }
}

void TSWFPlayerEngine::FocusEventsDue(bool FromScript) {
    if (InFocusEvents) return;
    InFocusEvents = true;
    const auto target = [](const std::string& Path) {
        TAVMValue value;
        if (Path.empty()) value.Kind = TAVMValue::Null;
        else value = TAVMValue::MakeClip(Path);
        return value;
    };
    for (int moves = 0; moves < 16; ++moves) {
        const std::string focus = FocusPath();
        if (focus == LastFocus) break;
        const std::string old = LastFocus;
        LastFocus = focus;
        if (!FromScript) ActionBudget = kMaxActionsPerRun;
        // A composition the focus left behind was committed: its field hears onChanged first.
        ChangedEventDue(FromScript);
        if (!old.empty()) CallMethodOf(TAVMValue::MakeClip(old), "onKillFocus", {target(focus)});
        if (!focus.empty()) CallMethodOf(TAVMValue::MakeClip(focus), "onSetFocus", {target(old)});
        if (SelectionObject) CallListeners(*SelectionObject, "onSetFocus", {target(old), target(focus)});
    }
    LastFocus = FocusPath();
    InFocusEvents = false;
}

void TSWFPlayerEngine::FocusHidden(const std::string& Path) {
    const std::string focus = FocusPath();
    if (focus.empty() || (focus != Path && focus.rfind(Path + "/", 0) != 0)) return;
    ClearSelection();
    FocusEventsDue(true);
}

void TSWFPlayerEngine::ChangedEventDue(bool FromScript) {
    if (ChangedField.empty()) return;
    const std::string path = std::exchange(ChangedField, std::string());
    if (!FromScript) ActionBudget = kMaxActionsPerRun;
    // The field is its own first listener.
    const TAVMValue field = TAVMValue::MakeClip(path);
    CallListeners(FieldListeners(path), "onChanged", {field});
}

bool TSWFPlayerEngine::FieldScrollValues(const std::string& Path, int32_t Values[4]) {
    TDisplayObject* object = FindDisplayObject(Path);
    TTimelineState* parent = FindTimeline(ParentPath(Path));
    auto found = object ? Dictionary.find(object->CharacterId) : Dictionary.end();
    auto* edit = found == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    if (!edit || !parent || !object->TextField) return false;
    bool html = false;
    const std::string text = FieldText(*parent, *object, *edit, html);
    const TTextScrolls scrolls = EditTextScrolls(*this, *edit, text, html, 1, FieldTextScale(Path));
    Values[0] = std::min(object->TextField->Scroll, scrolls.MaxScroll);
    Values[1] = scrolls.MaxScroll;
    Values[2] = object->TextField->HScroll;
    Values[3] = scrolls.MaxHScroll;
    return true;
}

void TSWFPlayerEngine::WatchScroller(const std::string& Path) {
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object || !object->TextField || object->TextField->ScrollWatched) return;
    if (!FieldScrollValues(Path, object->TextField->ReportedScroll)) return;
    object->TextField->ScrollWatched = true;
    // A path whose field was replaced may still be listed.
    if (std::find(ScrollWatch.begin(), ScrollWatch.end(), Path) == ScrollWatch.end()) ScrollWatch.push_back(Path);
}

void TSWFPlayerEngine::ScrollerEventsDue() {
    // Handlers that scroll again are followed a few times, not forever.
    for (int round = 0; round < 4; ++round) {
        bool changed = false;
        const std::vector<std::string> watched = ScrollWatch;
        for (const std::string& path : watched) {
            TDisplayObject* object = FindDisplayObject(path);
            int32_t values[4];
            if (!object || !object->TextField || !object->TextField->ScrollWatched ||
                !FieldScrollValues(path, values)) {
                std::erase(ScrollWatch, path);
                continue;
            }
            TTextFieldState& state = *object->TextField;
            if (std::equal(values, values + 4, state.ReportedScroll)) continue;
            std::copy(values, values + 4, state.ReportedScroll);
            changed = true;
            const TAVMValue field = TAVMValue::MakeClip(path);
            ActionBudget = kMaxActionsPerRun;
            CallListeners(FieldListeners(path), "onScroller", {field});
        }
        if (!changed) break;
    }
}

void TSWFPlayerEngine::MoveFocus(bool Back) {
    std::vector<TTabStop> stops;
    CollectTabStops(*this, Root, "/", TPlayerMatrix(), 0, stops);
    // The levels above take part as the root does, each in its own place on the stage.
    for (const auto& [level, object] : Levels)
        if (object.Visible && object.Sprite) CollectTabStops(*this, *object.Sprite, LevelPath(level), object.Matrix, 0, stops);
    // Once a script sets any tabIndex only the objects with one take part, by its value as a
    // signed 32-bit number; else all of them, by rows from the top and each row from the left.
    // A tabIndex of -1 (4294967295 for a field) is the one that stands for none.
    const auto unset = [](const TTabStop& S) { return std::isnan(S.TabIndex) || avmlib::ToInt32(S.TabIndex) == -1; };
    const bool custom = !std::all_of(stops.begin(), stops.end(), unset);
    if (custom) std::erase_if(stops, unset);
    if (stops.empty()) return;
    // Objects with the same tabIndex take their turns in display order.
    const auto key = [custom, &stops](const TTabStop& S) {
        return custom ? std::pair<double, double>(double(avmlib::ToInt32(S.TabIndex)), double(&S - stops.data()))
                      : std::pair(S.Top, S.Left);
    };
    // The next stop is the first one whose place comes after the focus's (before it, going back),
    // so of objects in the same place only the first in display order ever takes the focus;
    // past the last place the order starts again.
    const std::string focus = FocusPath();
    const auto current = std::find_if(stops.begin(), stops.end(), [&](const TTabStop& S) { return S.Path == focus; });
    const TTabStop* next = nullptr;
    for (int pass = 0; pass < 2 && !next; ++pass)
        for (const TTabStop& stop : stops) {
            const bool beyond = current == stops.end() || pass == 1 || (Back ? key(stop) < key(*current) : key(*current) < key(stop));
            if (beyond && (!next || (Back ? key(*next) < key(stop) : key(stop) < key(*next)))) next = &stop;
        }
    // A field that takes the focus has its whole text selected. When Tab comes back to the field
    // that has it (it is the only stop), the caret goes to the end, and from there the whole
    // text is selected again.
    const std::string path = next->Path;
    const int32_t length = int32_t(FieldPlainText(path).size());
    const TDisplayObject* object = FindDisplayObject(path);
    const TTextFieldState* field = path == focus && object ? object->TextField.get() : nullptr;
    if (field && !(std::min(field->SelectionAnchor, length) == length && std::min(field->SelectionCaret, length) == length))
        FocusObject(path, length, length);
    else FocusObject(path, 0, length);
    ShowFocusRect(path);
    HoverFocus(path);
    RunQueue();
}

void TSWFPlayerEngine::HoverFocus(const std::string& Path) {
    // The object that takes the focus is the one the pointer is over, as far as buttons go: what
    // was rolls out (even when it is the same one), a button or clip acting as one rolls over.
    if (MousePressed) return;
    if (TDisplayObject* hovered = HoverButton.empty() ? nullptr : FindDisplayObject(HoverButton)) {
        if (hovered->ButtonState != bsUp) SetButtonState(*hovered, HoverButton, bsUp);
        QueueButtonEvent(HoverButton, bcOverUpToIdle);
    }
    HoverButton.clear();
    if (TDisplayObject* taking = FindDisplayObject(Path); taking && ActsAsButton(*taking)) {
        if (taking->ButtonState != bsOver) SetButtonState(*taking, Path, bsOver);
        QueueButtonEvent(Path, bcIdleToOverUp);
        HoverButton = Path;
    }
}

void TSWFPlayerEngine::ShowFocusRect(const std::string& Path) {
    // Whether it shows is settled as the object takes the focus: _focusrect set later changes
    // nothing until the focus moves again.
    const TDisplayObject* object = FindDisplayObject(Path);
    FocusRectShown = object && FocusRectAllowed(*object);
    // Up to SWF 8 a focus given while the mouse button is held shows no rectangle.
    FocusRectHidden = MousePressed && Version <= 8;
    KeyFocusLost = false;
}

bool TSWFPlayerEngine::FocusRectAllowed(const TDisplayObject& Object) const {
    return Object.FocusRect == 1 || (Object.FocusRect < 0 && FocusRect);
}

bool TSWFPlayerEngine::FocusRectBox(double Box[4]) {
    if (!FocusRectShown || FocusRectHidden || FocusedButton.empty()) return false;
    TDisplayObject* object = FindDisplayObject(FocusedButton);
    TPlayerMatrix above;
    if (!object || !ParentMatrix(FocusedButton, above)) return false;
    // Not drawn while the object or a clip above it is hidden.
    for (std::string path = FocusedButton; path != "/"; path = ParentPath(path))
        if (const TDisplayObject* step = FindDisplayObject(path); !step || !step->Visible) return false;
    return ObjectBounds(*object, above * object->Matrix, Box);
}

const std::shared_ptr<TAVMObject>& TSWFPlayerEngine::KeyObjectOf() {
    if (!KeyObject) KeyObject = NewObject();
    return KeyObject;
}

void TSWFPlayerEngine::CollectKeyEvent(uint8_t Event, uint8_t Code, std::vector<TPendingActions>& Out) {
    bool buttonTaken = false;
    CollectKeyHandlers(*this, Root, "/", TSWFClipEvent(Event), Code, 0, true, buttonTaken, Out);
    for (const auto& [level, object] : Levels)
        CollectKeyHandlers(*this, *object.Sprite, LevelPath(level), TSWFClipEvent(Event), Code, 1, object.Visible,
                           buttonTaken, Out);
}

void TSWFPlayerEngine::QueueClipEvent(uint8_t Event) {
    // The clips hear a key going down or up as they hear enterFrame: the ones placed later first.
    std::vector<TPendingActions> handlers;
    CollectKeyEvent(Event, 0, handlers);
    std::vector<std::pair<uint32_t, TPendingActions>> placed;
    for (TPendingActions& entry : handlers) {
        const TDisplayObject* clip = FindDisplayObject(entry.Path);
        placed.emplace_back(clip ? clip->Serial : 0, std::move(entry));
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
    for (auto& [serial, entry] : placed) Queue.push_back(std::move(entry));
}

void TSWFPlayerEngine::KeyEvent(uint16_t KeyCode, bool Down) {
    if (KeyCode < KeysHeld.size()) {
        // Caps Lock (20), Num Lock (144) and Scroll Lock (145) flip as they go down.
        if (Down && !KeysHeld[KeyCode] && (KeyCode == skCapsLock || KeyCode == 144 || KeyCode == 145))
            KeysToggled[KeyCode] = !KeysToggled[KeyCode];
        KeysHeld[KeyCode] = Down;
    }
    // Key.getCode tells the key that last went down or up; the character stays that of the key
    // while it goes up after typing it.
    if (Down || KeyCode != LastKeyCode) LastKeyChar = KeyCharOf(KeyCode, KeysHeld[skShift]);
    LastKeyCode = KeyCode;
    // A key going down brings back the rectangle the mouse hid.
    if (Down) FocusRectHidden = false;
    const bool control = KeysHeld[skControl] && !KeysHeld[skAlt];
    // The focused field takes its keys first (Tab is the focus's, below).
    if (Down && KeyCode != skTab && !(control && ClipboardKey(KeyCode))) EditKey(KeyCode);
    ChangedEventDue();
    // Enter or Space coming up releases the button they pressed, before anyone hears the key.
    if (!Down && ActivatingKey != 0 && KeyCode == ActivatingKey) {
        ActivatingKey = 0;
        ActivateButton(std::exchange(ActivatedButton, std::string()), false);
    }
    // Then the focused button or clip (onKeyDown, onKeyUp), the Key listeners, the clips' key
    // events and the keyPress blocks of buttons and clips.
    // A keyPress block of the key takes it: Tab does not move the focus, Enter and Space do
    // not press (Space's blocks are those of the character it types).
    const uint8_t special = Down ? SpecialKeyCode(KeyCode) : 0;
    std::vector<TPendingActions> blocks;
    if (special || (Down && KeyCode == skSpace)) CollectKeyEvent(ceKeyPress, special ? special : uint8_t(' '), blocks);
    const bool taken = !blocks.empty();
    const std::string focus = FocusedButton;
    if (!focus.empty() && !KeyFocusLost) CallMethodOf(TAVMValue::MakeClip(focus), Down ? "onKeyDown" : "onKeyUp", {});
    QueueClipEvent(Down ? ceKeyDown : ceKeyUp);
    RunQueue();
    CallKeyListeners(Down ? "onKeyDown" : "onKeyUp");
    if (special) CollectKeyEvent(ceKeyPress, special, Queue);
    RunQueue();
    if (!Down || taken) return;
    TDisplayObject* focused = FocusedButton.empty() ? nullptr : FindDisplayObject(FocusedButton);
    if (KeyCode == skTab) {
        MoveFocus(KeysHeld[skShift]);
        FocusEventsDue();
        // The roll events of focus moves the handlers made.
        RunQueue();
    } else if ((KeyCode == skEnter || KeyCode == skSpace) && focused && ActsAsButton(*focused) && ActivatingKey == 0 &&
               FocusRectShown && !KeyFocusLost) {
        // Enter and Space press the focused button while its focus rectangle shows (held down,
        // they do not press it again) and release it as they come up.
        ActivatingKey = KeyCode;
        ActivatedButton = FocusedButton;
        ActivateButton(ActivatedButton, true);
    }
}

void TSWFPlayerEngine::ActivateButton(const std::string& Path, bool Down) {
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object) return;
    // Its press and release run first, as the mouse's would, before listeners hear the key (after
    // the first frames of what its new state shows).
    const uint8_t state = Down ? bsDown : HoverButton == Path ? bsOver : bsUp;
    if (object->ButtonState && object->ButtonState != state) SetButtonState(*object, Path, state);
    QueueButtonEvent(Path, Down ? bcOverUpToOverDown : bcOverDownToOverUp);
    RunQueue();
}

void TSWFPlayerEngine::KeyChar(char16_t Char) {
    LastKeyChar = Char;
    // Control characters come with keys that acted on their KeyDown, as do the letters of
    // Control shortcuts.
    if (Char < 0x20 || Char == 0x7F || (KeysHeld[skControl] && !KeysHeld[skAlt])) return;
    // A character beyond the first 65,536 comes as its two halves: it is typed whole when the
    // second one comes (a half alone is dropped).
    std::u16string typed(1, Char);
    const char16_t high = std::exchange(PendingHighSurrogate, char16_t(0));
    if (IsHighSurrogate(Char)) {
        PendingHighSurrogate = Char;
        return;
    }
    if (IsLowSurrogate(Char)) {
        if (!high) return;
        typed.insert(typed.begin(), high);
    }
    // A keyPress block of the character takes it: the focused field does not get it.
    std::vector<TPendingActions> blocks;
    if (Char < 0x80) CollectKeyEvent(ceKeyPress, uint8_t(Char), blocks);
    if (blocks.empty() && FocusedInput()) ReplaceSelection(typed);
    ChangedEventDue();
    Queue.insert(Queue.end(), blocks.begin(), blocks.end());
    RunQueue();
}

TDisplayObject* TSWFPlayerEngine::FocusedInput(const TSWFDefineEditText** Edit) {
    TDisplayObject* object = SelectedField.empty() ? nullptr : FindDisplayObject(SelectedField);
    if (!object || !object->TextField || object->TextField->SelectionAnchor < 0) return nullptr;
    auto found = Dictionary.find(object->CharacterId);
    auto* edit = found == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    if (!edit || edit->ReadOnly) return nullptr;
    if (Edit) *Edit = edit;
    return object;
}

bool RestrictAllows(const std::string& Restrict, char16_t Char) {
    // Characters and ranges (a-z) that may be typed; ^ switches to those that may not (and back),
    // a backslash takes the next character as it is. The last entry that names the character
    // decides; with none, it may be typed only when the list starts with ^.
    const std::u16string list = UTF8Decode(Restrict);
    bool allowed = !list.empty() && list[0] == u'^';
    bool excluding = false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == u'^') {
            excluding = !excluding;
            continue;
        }
        if (list[i] == u'\\' && i + 1 < list.size()) ++i;
        char16_t low = list[i], high = list[i];
        if (i + 2 < list.size() && list[i + 1] == u'-') {
            size_t end = i + 2;
            if (list[end] == u'\\' && end + 1 < list.size()) ++end;
            high = list[end];
            i = end;
        }
        if (Char >= low && Char <= high) allowed = !excluding;
    }
    return allowed;
}

void TSWFPlayerEngine::ReplaceSelection(const std::u16string& Text) {
    const TSWFDefineEditText* edit = nullptr;
    TDisplayObject* object = FocusedInput(&edit);
    TTimelineState* parent = object ? FindTimeline(ParentPath(SelectedField)) : nullptr;
    if (!parent) return;
    TTextFieldState& field = *object->TextField;
    bool html = false;
    const std::string old = FieldText(*parent, *object, *edit, html);
    std::u16string chars = EditTextChars(old, html);
    const int32_t length = int32_t(chars.size());
    const int32_t begin = std::clamp(std::min(field.SelectionAnchor, field.SelectionCaret), 0, length);
    const int32_t end = std::clamp(std::max(field.SelectionAnchor, field.SelectionCaret), 0, length);
    std::u16string inserted;
    for (char16_t c : Text)
        if (!field.HasRestrict || RestrictAllows(field.Restrict, c)) inserted += c;
    // A maximum length of 0 sets no limit.
    if (edit->HasMaxLength && edit->MaxLength > 0) {
        const int32_t room = std::max(0, int32_t(edit->MaxLength) - (length - (end - begin)));
        if (int32_t(inserted.size()) > room) inserted.resize(size_t(room));
    }
    if (inserted.empty() && begin == end) return;
    chars.replace(size_t(begin), size_t(end - begin), inserted);

    // An HTML field keeps HTML: the typed text goes in as text, its markup characters escaped
    // (the field's own formatting is not kept).
    std::string text;
    for (const char c : UTF8Encode(chars)) {
        if (html && c == '&') text += "&amp;";
        else if (html && c == '<') text += "&lt;";
        else if (html && c == '>') text += "&gt;";
        else text += c;
    }
    field.HasText = true;
    field.Text = text;
    field.HTML = html;
    // A field bound to a variable shows the variable: the text goes there too.
    if (!edit->VariableName.empty()) SetBoundVariable(*parent, edit->VariableName, TAVMValue::MakeString(text));
    field.SelectionAnchor = field.SelectionCaret = begin + int32_t(inserted.size());
    ChangedField = SelectedField;
    field.GoalX = std::numeric_limits<double>::quiet_NaN();
    AutoSizeField(SelectedField);
    ScrollToCaret();
}

void TSWFPlayerEngine::Compose(const std::u16string& Text, int32_t Caret) {
    TDisplayObject* object = FocusedInput();
    if (!object) return;
    TTextFieldState& field = *object->TextField;
    const int32_t length = int32_t(FieldPlainText(SelectedField).size());
    if (ComposingField != SelectedField && Text.empty()) return;
    if (ComposingField == SelectedField) {
        // The composition so far gives way to the new one.
        field.SelectionAnchor = std::clamp(ComposingBegin, 0, length);
        field.SelectionCaret = std::clamp(ComposingBegin + ComposingLength, 0, length);
    } else {
        ComposingField = SelectedField;
    }
    ComposingBegin = std::min(field.SelectionAnchor, field.SelectionCaret);
    // Composing is no typing: the field hears onChanged only once the composition is committed.
    const std::string changed = std::exchange(ChangedField, std::string());
    ReplaceSelection(Text);
    ChangedField = changed;
    ComposingLength = std::max(0, field.SelectionCaret - ComposingBegin);
    if (Caret >= 0) field.SelectionAnchor = field.SelectionCaret = ComposingBegin + std::min(Caret, ComposingLength);
    if (ComposingLength == 0) ComposingField.clear();
}

void TSWFPlayerEngine::CommitComposition() {
    if (ComposingField.empty()) return;
    ChangedField = std::exchange(ComposingField, std::string());
}

bool TSWFPlayerEngine::ClipboardKey(uint16_t KeyCode) {
    TDisplayObject* object = SelectedField.empty() ? nullptr : FindDisplayObject(SelectedField);
    auto found = object ? Dictionary.find(object->CharacterId) : Dictionary.end();
    auto* edit = found == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    if (!edit || !object->TextField || object->TextField->SelectionAnchor < 0) return false;
    TTextFieldState& field = *object->TextField;
    const std::u16string chars = FieldPlainText(SelectedField);
    const int32_t length = int32_t(chars.size());
    const int32_t begin = std::clamp(std::min(field.SelectionAnchor, field.SelectionCaret), 0, length);
    const int32_t end = std::clamp(std::max(field.SelectionAnchor, field.SelectionCaret), 0, length);
    const bool editable = FocusedInput() != nullptr;
    switch (KeyCode) {
        case 'A':
            field.SelectionAnchor = 0;
            field.SelectionCaret = length;
            field.GoalX = std::numeric_limits<double>::quiet_NaN();
            return true;
        case 'C':
        case 'X': {
            if (edit->Password || begin == end || (KeyCode == 'X' && !editable)) return true;
            // Paragraph breaks go out as line ends.
            std::u16string text = chars.substr(size_t(begin), size_t(end - begin));
            std::replace(text.begin(), text.end(), u'\r', u'\n');
            if (Clipboard && Clipboard->SetText) Clipboard->SetText(UTF8Encode(text));
            if (KeyCode == 'X') ReplaceSelection(u"");
            return true;
        }
        case 'V': {
            if (!editable || !Clipboard || !Clipboard->GetText) return true;
            const std::u16string pasted = UTF8Decode(Clipboard->GetText());
            // Line ends (CR LF, CR or LF) become paragraph breaks, or end a single-line field's text.
            std::u16string text;
            for (size_t i = 0; i < pasted.size(); ++i) {
                const char16_t c = pasted[i];
                if (c == u'\r' || c == u'\n') {
                    if (!edit->Multiline) break;
                    if (c == u'\r' && i + 1 < pasted.size() && pasted[i + 1] == u'\n') ++i;
                    text += u'\r';
                } else if (c >= 0x20 || c == u'\t') {
                    text += c;
                }
            }
            if (!text.empty() || begin != end) ReplaceSelection(text);
            return true;
        }
        default:
            return false;
    }
}

bool TSWFPlayerEngine::EditKey(uint16_t KeyCode) {
    const TSWFDefineEditText* edit = nullptr;
    TDisplayObject* object = FocusedInput(&edit);
    if (!object) return false;
    TTextFieldState& field = *object->TextField;
    const std::u16string chars = FieldPlainText(SelectedField);
    const int32_t length = int32_t(chars.size());
    const int32_t begin = std::clamp(std::min(field.SelectionAnchor, field.SelectionCaret), 0, length);
    const int32_t end = std::clamp(std::max(field.SelectionAnchor, field.SelectionCaret), 0, length);
    const int32_t caret = std::clamp(field.SelectionCaret, 0, length);
    const bool shift = KeysHeld[skShift];
    const bool vertical = KeyCode == skUp || KeyCode == skDown || KeyCode == skPageUp || KeyCode == skPageDown;
    int32_t to = caret;
    switch (KeyCode) {
        case skBackspace:
        case skDelete: {
            if (begin == end) {
                // The character before or after the caret (both halves of a surrogate pair).
                int32_t from = KeyCode == skBackspace ? begin - 1 : begin;
                if (from < 0 || from >= length) return true;
                int32_t count = 1;
                if (KeyCode == skBackspace && from > 0 && IsLowSurrogate(chars[size_t(from)]) &&
                    IsHighSurrogate(chars[size_t(from - 1)])) {
                    --from;
                    count = 2;
                } else if (KeyCode == skDelete && from + 1 < length && IsHighSurrogate(chars[size_t(from)]) &&
                           IsLowSurrogate(chars[size_t(from + 1)])) {
                    count = 2;
                }
                field.SelectionAnchor = from;
                field.SelectionCaret = from + count;
            }
            ReplaceSelection(u"");
            return true;
        }
        case skEnter:
            if (!edit->Multiline) return false;
            ReplaceSelection(u"\r");
            return true;
        case skLeft:
            if (!shift && begin != end) {
                to = begin;
            } else if (to > 0) {
                --to;
                if (to > 0 && IsLowSurrogate(chars[size_t(to)]) && IsHighSurrogate(chars[size_t(to - 1)])) --to;
            }
            break;
        case skRight:
            if (!shift && begin != end) {
                to = end;
            } else if (to < length) {
                ++to;
                if (to < length && IsLowSurrogate(chars[size_t(to)])) ++to;
            }
            break;
        case skHome:
        case skEnd:
        case skUp:
        case skDown:
        case skPageUp:
        case skPageDown: {
            if ((KeyCode == skPageUp || KeyCode == skPageDown) && !edit->Multiline) return false;
            // The displayed lines: every one, from the first.
            TTimelineState* parent = FindTimeline(ParentPath(SelectedField));
            if (!parent) return false;
            bool html = false;
            const std::string text = FieldText(*parent, *object, *edit, html);
            std::vector<TTextCaret> carets;
            int32_t maxScroll = 1;
            const TTextScale scale = FieldTextScale(SelectedField);
            LayoutEditText(*this, *edit, text, html, 1, &maxScroll, &carets, 0, scale);
            bool after = false;
            const TTextCaret* at = CaretEntry(carets, caret, after);
            if (!at) break;   // no text laid out: the caret stays at 0
            const int32_t lastLine = carets.back().Line;
            // Where the caret stands at the end of Line: after its last character, or before the
            // blank or character that a wrap leaves there (after it would be the next line's start).
            const auto lineEnd = [&](int32_t Line) {
                int32_t first = -1, endChar = 0;
                for (const TTextCaret& entry : carets) {
                    if (entry.Line == Line && first < 0) first = entry.Char;
                    if (entry.Line == Line && entry.LineEnd) endChar = entry.Char;
                    if (entry.Line == Line + 1 && entry.Char == endChar && endChar > first) return endChar - 1;
                }
                return endChar;
            };
            const int32_t line = at->Line;
            if (KeyCode == skHome) {
                for (const TTextCaret& entry : carets)
                    if (entry.Line == line) {
                        to = entry.Char;
                        break;
                    }
                break;
            }
            if (KeyCode == skEnd) {
                to = lineEnd(line);
                break;
            }
            // A page is the lines the field shows at once.
            int32_t page = 1;
            if (KeyCode == skPageUp || KeyCode == skPageDown) {
                std::vector<TTextCaret> shown;
                LayoutEditText(*this, *edit, text, html, std::clamp(field.Scroll, 1, maxScroll), nullptr, &shown, 0, scale);
                for (const TTextCaret& entry : shown)
                    if (entry.Bottom <= edit->Bounds.YMax() - kGutter) page = std::max(page, entry.Line + 1);
            }
            const int32_t target =
                std::clamp(KeyCode == skUp || KeyCode == skPageUp ? line - page : line + page, 0, lastLine);
            if (std::isnan(field.GoalX)) field.GoalX = at->X + (after ? at->Advance : 0);
            if (target == line) break;
            // The caret position on the target line nearest the x kept.
            const int32_t end = lineEnd(target);
            double best = std::numeric_limits<double>::infinity();
            for (const TTextCaret& entry : carets) {
                if (entry.Line != target || (entry.LineEnd && entry.Char != end)) continue;
                const double distance = std::abs(entry.X - field.GoalX);
                if (distance < best) {
                    best = distance;
                    to = entry.LineEnd ? end : entry.Char;
                }
            }
            // After a wrap the last position is before the character left at the end of the line.
            for (const TTextCaret& entry : carets)
                if (entry.Line == target && entry.LineEnd && entry.Char != end &&
                    std::abs(entry.X - field.GoalX) < best)
                    to = end;
            break;
        }
        default:
            return false;
    }
    if (!vertical) field.GoalX = std::numeric_limits<double>::quiet_NaN();
    field.SelectionCaret = to;
    if (!shift) field.SelectionAnchor = to;
    ScrollToCaret();
    return true;
}

const TTextCaret* CaretEntry(const std::vector<TTextCaret>& Carets, int32_t Index, bool& After) {
    // Where a wrapped line ends and the next begins, the caret stands at the start of the next.
    const TTextCaret* best = nullptr;
    const TTextCaret* before = nullptr;
    for (const TTextCaret& caret : Carets) {
        if (caret.Char == Index && (!best || best->LineEnd)) best = &caret;
        if (caret.Char < Index) before = &caret;
    }
    After = false;
    if (best) return best;
    // After a character no embedded font has, which takes no room.
    After = before && !before->LineEnd;
    return After ? before : nullptr;
}

bool CaretPlace(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::vector<TTextCaret>& Carets,
                int32_t Index, double& X, double& Top, double& Bottom) {
    if (Carets.empty()) {
        // No text laid out: the caret stands where the first line starts.
        EmptyFieldCaret(Engine, Edit, X, Top, Bottom);
        return true;
    }
    bool after = false;
    const TTextCaret* caret = CaretEntry(Carets, Index, after);
    if (!caret) return false;   // on a line scrolled out of the field
    X = caret->X + (after ? caret->Advance : 0);
    Top = caret->Top;
    Bottom = caret->Bottom;
    return true;
}

int32_t MaxHScroll(const TSWFDefineEditText& Edit, const std::vector<TTextCaret>& Carets) {
    if (Edit.WordWrap) return 0;
    double right = Edit.Bounds.XMax() - kGutter - Edit.RightMargin;
    const double room = right;
    for (const TTextCaret& caret : Carets) right = std::max(right, caret.X + caret.Advance);
    return int32_t(std::ceil((right - room) / 20 - 1e-9));
}

void TSWFPlayerEngine::ScrollToCaret() {
    const TSWFDefineEditText* edit = nullptr;
    TDisplayObject* object = FocusedInput(&edit);
    TTimelineState* parent = object ? FindTimeline(ParentPath(SelectedField)) : nullptr;
    if (!parent) return;
    TTextFieldState& field = *object->TextField;
    bool html = false;
    const std::string text = FieldText(*parent, *object, *edit, html);
    // Every line, from the first, unscrolled.
    int32_t maxScroll = 1;
    std::vector<TTextCaret> carets;
    LayoutEditText(*this, *edit, text, html, 1, &maxScroll, &carets, 0, FieldTextScale(SelectedField));
    bool after = false;
    const TTextCaret* caret = CaretEntry(carets, field.SelectionCaret, after);
    if (carets.empty()) field.Scroll = 1;
    // Lines that do not wrap move sideways (whole pixels) so that the caret is within the field.
    const int32_t maxH = MaxHScroll(*edit, carets);
    if (caret) {
        const double x = caret->X + (after ? caret->Advance : 0);
        const double left = edit->Bounds.XMin() + kGutter + edit->LeftMargin;
        const double right = edit->Bounds.XMax() - kGutter - edit->RightMargin;
        if (x - field.HScroll * 20.0 < left) field.HScroll = int32_t(std::floor((x - left) / 20));
        else if (x - field.HScroll * 20.0 > right) field.HScroll = int32_t(std::ceil((x - right) / 20));
    }
    field.HScroll = std::clamp(field.HScroll, 0, maxH);
    if (!caret || !edit->Multiline) return;
    std::vector<double> lineTops;
    for (const TTextCaret& entry : carets)
        if (entry.Line >= int32_t(lineTops.size())) lineTops.resize(size_t(entry.Line) + 1, entry.Top);
    // The caret's line becomes the first one shown when it is above the field, or the last one
    // when below.
    const double room = edit->Bounds.GetHeight() - 2 * kGutter;
    int32_t scroll = std::clamp(field.Scroll, 1, caret->Line + 1);
    while (scroll <= caret->Line && size_t(scroll - 1) < lineTops.size() &&
           caret->Bottom - lineTops[size_t(scroll - 1)] > room)
        ++scroll;
    field.Scroll = std::min(scroll, std::max(maxScroll, caret->Line + 1));
}

void TSWFPlayer::KeyDown(uint16_t KeyCode) {
    if (Engine_) Engine_->KeyEvent(KeyCode, true);
}

void TSWFPlayer::KeyUp(uint16_t KeyCode) {
    if (Engine_) Engine_->KeyEvent(KeyCode, false);
}

void TSWFPlayer::KeyPress(char16_t Char) {
    if (Engine_) Engine_->KeyChar(Char);
}

void TSWFPlayer::ImeComposition(const std::u16string& Text, int32_t Caret) {
    if (Engine_) Engine_->Compose(Text, Caret);
}
