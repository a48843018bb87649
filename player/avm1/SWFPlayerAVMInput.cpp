// The built-in objects of the stage's input and focus: Selection, Stage, Key, Mouse, the Color
// class and the ContextMenu and ContextMenuItem classes (objects a script builds; no menu is shown).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "swf/SWFObjectsButtons.h"

namespace {

using TValue = TAVMValue;

// --- Key

TValue KeyIsDown(TAVMCall& Call) {
    const double code = Call.Number(0);
    const std::vector<bool>& held = Call.E().KeysHeld;
    return TValue::MakeBool(std::isfinite(code) && code >= 0 && code < double(held.size()) && held[size_t(code)]);
}

TValue KeyIsToggled(TAVMCall& Call) {
    // Caps Lock, Num Lock and Scroll Lock flip at each press.
    const double code = Call.Number(0);
    const auto& toggled = Call.E().KeysToggled;
    return TValue::MakeBool(std::isfinite(code) && code >= 0 && code < double(toggled.size()) && toggled[size_t(code)]);
}

TValue KeyGetCode(TAVMCall& Call) { return TValue::MakeNumber(Call.E().LastKeyCode); }
TValue KeyGetAscii(TAVMCall& Call) { return TValue::MakeNumber(Call.E().LastKeyChar); }

// --- Mouse

// show and hide give 1 when the pointer was visible before the call, else 0.
TValue MouseShowOrHide(TAVMCall& Call, bool Hide) {
    const bool wasVisible = !Call.E().Input.MouseHidden;
    Call.E().Input.MouseHidden = Hide;
    return TValue::MakeNumber(wasVisible ? 1 : 0);
}
TValue MouseShow(TAVMCall& Call) { return MouseShowOrHide(Call, false); }
TValue MouseHide(TAVMCall& Call) { return MouseShowOrHide(Call, true); }

// --- Selection

// The field holding a selection, or none.
const TTextFieldState* SelectedState(TSWFPlayerEngine& E) {
    TDisplayObject* field = E.SelectedField.empty() ? nullptr : E.FindDisplayObject(E.SelectedField);
    return field && field->TextField && field->TextField->SelectionAnchor >= 0 ? field->TextField.get() : nullptr;
}

TValue SelectionGetBeginIndex(TAVMCall& Call) {
    const TTextFieldState* state = SelectedState(Call.E());
    return TValue::MakeNumber(state ? std::min(state->SelectionAnchor, state->SelectionCaret) : -1);
}

TValue SelectionGetEndIndex(TAVMCall& Call) {
    const TTextFieldState* state = SelectedState(Call.E());
    return TValue::MakeNumber(state ? std::max(state->SelectionAnchor, state->SelectionCaret) : -1);
}

TValue SelectionGetCaretIndex(TAVMCall& Call) {
    const TTextFieldState* state = SelectedState(Call.E());
    return TValue::MakeNumber(state ? state->SelectionCaret : -1);
}

TValue SelectionSetSelection(TAVMCall& Call) {
    const auto index = [&](size_t At) {
        const double value = Call.Number(At);
        return std::isfinite(value) ? int32_t(std::clamp(value, -1.0, 2147483647.0)) : 0;
    };
    // setSelection(begin, end): called with more or fewer arguments it does nothing.
    if (Call.Args.size() == 2 && SelectedState(Call.E()))
        Call.E().SetFieldSelection(Call.E().SelectedField, index(0), index(1));
    return TValue();
}

TValue SelectionGetFocus(TAVMCall& Call) {
    // The target of the field, button or clip in dot syntax, or null.
    const std::string focus = Call.E().FocusPath();
    if (focus.empty()) return NullValue();
    return TValue::MakeString(DottedPath(focus));
}

TValue SelectionSetFocus(TAVMCall& Call) {
    // A field, button or clip (by value or target) takes the focus, a field with its whole text
    // selected; null or undefined clears it. What lost and what took the focus, and the
    // Selection listeners, hear of it before setFocus returns. Movies of SWF 5 focus fields and
    // buttons only; later ones also clips that act as buttons or have focusEnabled set (a clip
    // that is only a tab stop takes the focus from Tab alone). It tells whether the focus is
    // now where it was asked to be (clearing it succeeds); called with more or fewer than one
    // argument it does nothing and gives false.
    TSWFPlayerEngine& E = Call.E();
    if (Call.Args.size() != 1) return TValue::MakeBool(false);
    const TValue target = Call.Arg(0);
    std::string path;
    if (target.Kind == TValue::Clip) path = target.Str;
    else if (target.Kind == TValue::String) path = Call.I.ResolvePath(Call.I.Target(), target.Str);
    TDisplayObject* object = path.empty() || path == "/" ? nullptr : E.FindDisplayObject(path);
    bool focusable = false;
    if (object) {
        auto found = E.Dictionary.find(object->CharacterId);
        const bool button = found != E.Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(found->second);
        focusable = object->TextField || button;
        if (!focusable && object->Sprite && E.Version >= 6) {
            const TValue focusEnabled = Call.I.GetMember(TValue::MakeClip(path), "focusEnabled");
            focusable = E.ActsAsButton(*object) || Call.I.ToBool(focusEnabled);
        }
    }
    if (focusable) {
        E.FocusObject(path, 0, int32_t(E.FieldPlainText(path).size()));
        E.ShowFocusRect(path);
        E.HoverFocus(path);
        E.FocusEventsDue(true);
        return TValue::MakeBool(true);
    }
    if (target.Kind == TValue::Null || target.Kind == TValue::Undefined) {
        // A button or clip that rolled over as it took the focus rolls out as it loses it.
        if (!E.HoverButton.empty() && E.HoverButton == E.FocusPath()) E.HoverFocus(std::string());
        E.ClearSelection();
        E.FocusEventsDue(true);
        return TValue::MakeBool(true);
    }
    return TValue::MakeBool(false);
}


// --- Stage

const char* const kScaleModes[] = {"showAll", "noBorder", "exactFit", "noScale"};

// The stage size scripts see: the movie's, or the view's under noScale once one was drawn.
int32_t StageSize(TSWFPlayerEngine& E, bool Width) {
    const TStageInput& input = E.Input;
    if (input.ScaleMode == 3 && input.ViewWidth > 0 && input.ViewHeight > 0) return Width ? input.ViewWidth : input.ViewHeight;
    return int32_t(std::lround((Width ? E.Stage.Width() : E.Stage.Height()) / 20.0));
}

TValue StageGetWidth(TAVMCall& Call) { return TValue::MakeNumber(StageSize(Call.E(), true)); }
TValue StageGetHeight(TAVMCall& Call) { return TValue::MakeNumber(StageSize(Call.E(), false)); }
TValue StageGetScaleMode(TAVMCall& Call) { return TValue::MakeString(kScaleModes[Call.E().Input.ScaleMode]); }

TValue StageSetScaleMode(TAVMCall& Call) {
    // The four names in any case; anything else is showAll.
    TSWFPlayerEngine& E = Call.E();
    const std::string name = LowerCase(Call.String(0));
    int mode = 0;
    for (int i = 0; i < 4; ++i)
        if (name == LowerCase(kScaleModes[i])) mode = i;
    const int32_t oldWidth = StageSize(E, true), oldHeight = StageSize(E, false);
    E.Input.ScaleMode = mode;
    E.Input.ScaleModeSet = true;
    if (StageSize(E, true) != oldWidth || StageSize(E, false) != oldHeight) E.StageResized();
    return TValue();
}

TValue StageGetAlign(TAVMCall& Call) {
    // The letters set, in the order L, T, R, B.
    const uint8_t align = Call.E().Input.Align;
    std::string text;
    for (int i = 0; i < 4; ++i)
        if (align & (1 << i)) text += "LTRB"[i];
    return TValue::MakeString(text);
}

TValue StageSetAlign(TAVMCall& Call) {
    // Every letter L, T, R or B in the text, in any case, sets that side; the rest is ignored.
    uint8_t align = 0;
    for (char c : Call.String(0))
        if (const char* at = std::strchr("ltrb", char(std::tolower(static_cast<unsigned char>(c)))); at && c)
            align |= uint8_t(1 << (at - "ltrb"));
    Call.E().Input.Align = align;
    return TValue();
}

TValue StageGetShowMenu(TAVMCall& Call) { return TValue::MakeBool(Call.E().Input.ShowMenu); }
TValue StageSetShowMenu(TAVMCall& Call) {
    Call.E().Input.ShowMenu = Call.I.ToBool(Call.Arg(0));
    return TValue();
}
TValue StageGetDisplayState(TAVMCall& Call) {
    return TValue::MakeString(Call.E().Input.FullScreen ? "fullScreen" : "normal");
}

TValue StageSetDisplayState(TAVMCall& Call) {
    // "normal" or "fullScreen" in any case; anything else is ignored. A change is the stage's
    // only: listeners hear onFullScreen(true or false) before the setter returns.
    const std::string name = LowerCase(Call.String(0));
    if (name != "normal" && name != "fullscreen") return TValue();
    TSWFPlayerEngine& E = Call.E();
    const bool full = name == "fullscreen";
    if (full == E.Input.FullScreen) return TValue();
    E.Input.FullScreen = full;
    if (E.StageObject) E.CallListeners(*E.StageObject, "onFullScreen", {TValue::MakeBool(full)});
    return TValue();
}

TValue StageReadOnly(TAVMCall&) { return TValue(); }

// --- Color

// The clip a Color object colours: its target (a clip, or a target path from the timeline the
// call runs on), found again at every call: any other value is taken as its text each time (an
// object's toString called), and an empty text names no clip. The root timeline is coloured
// through its own placement, as its _alpha is.
TDisplayObject* ColorClip(TAVMCall& Call) {
    TAVMObject* color = Call.ThisObject();
    const TAVMProperty* target = color ? color->Members.Find("target") : nullptr;
    if (!target) return nullptr;
    const TValue value = target->Value;
    std::string path;
    if (value.Kind == TValue::Clip) {
        path = value.Str;
    } else if (value.Kind != TValue::Undefined && value.Kind != TValue::Null) {
        const std::string text = Call.I.ToString(value);
        if (!text.empty()) path = Call.I.ResolvePath(Call.I.Target(), text);
    }
    if (path == "/") return &Call.E().RootPlacement;
    return path.empty() ? nullptr : Call.E().FindDisplayObject(path);
}

TValue ColorConstructor(TAVMCall& Call) {
    TAVMObject* color = Call.ThisObject();
    if (!Call.Constructing || !color) return TValue();
    PutProperty(Call.E(), *color, "target", Call.Arg(0), kPropDontEnum | kPropDontDelete | kPropReadOnly);
    // A colour object is sealed whole: the prototype and class it was made with cannot be set or
    // deleted either.
    for (const char* link : {"__proto__", "__constructor__"})
        if (TAVMProperty* property = color->Members.Find(link)) property->Flags |= kPropReadOnly | kPropDontDelete;
    return Call.This;
}

TValue ColorSetRGB(TAVMCall& Call) {
    // The colour replaces the clip's: multipliers 0, offsets the colour; alpha kept.
    TDisplayObject* clip = ColorClip(Call);
    if (!clip) return TValue();
    const double rgb = Call.Number(0);
    const uint32_t value = std::isfinite(rgb) ? avmlib::ToUint32(rgb) & 0xFFFFFF : 0;
    clip->ScriptTransformed = true;   // later placements by the timeline leave the colour
    for (int i = 0; i < 3; ++i) {
        clip->CxForm.Mult[i] = 0;
        clip->CxForm.Add[i] = double(value >> (16 - 8 * i) & 0xFF);
    }
    return TValue();
}

TValue ColorGetRGB(TAVMCall& Call) {
    // The offsets as whole 16-bit numbers, shifted into place and or-ed as signed integers, so
    // that a negative offset fills the bits above it.
    TDisplayObject* clip = ColorClip(Call);
    if (!clip) return TValue();
    const auto offset = [&](int i) { return int32_t(int16_t(avmlib::ToInt32(clip->CxForm.Add[i]))); };
    return TValue::MakeNumber(double(offset(0) * 65536 | offset(1) * 256 | offset(2)));
}

const char* const kTransformNames[4][2] = {{"ra", "rb"}, {"ga", "gb"}, {"ba", "bb"}, {"aa", "ab"}};

TValue ColorSetTransform(TAVMCall& Call) {
    // The object's own members ra, ga, ba, aa (percent) and rb, gb, bb, ab (offsets); those it
    // does not have stay, inherited ones included. The values are held as the colour transform
    // record holds them, in 16 bits: multipliers in 8.8 fixed point, offsets whole, wrapping
    // around and with NaN and infinities as 0.
    TDisplayObject* clip = ColorClip(Call);
    const TValue transform = Call.Arg(0);
    if (!clip || transform.Kind != TValue::Object || !transform.Obj) return TValue();
    const auto own = [&](const char* name) -> const TAVMProperty* {
        const TAVMProperty* property = transform.Obj->Members.Find(Call.E().Key(name));
        return property && !property->Virtual ? property : nullptr;
    };
    TPlayerCxForm& cx = clip->CxForm;
    clip->ScriptTransformed = true;
    for (int i = 0; i < 4; ++i) {
        if (const TAVMProperty* mult = own(kTransformNames[i][0]))
            cx.Mult[i] = int16_t(avmlib::ToInt32(Call.I.ToNumber(mult->Value) * 256 / 100)) / 256.0;
        if (const TAVMProperty* add = own(kTransformNames[i][1]))
            cx.Add[i] = int16_t(avmlib::ToInt32(Call.I.ToNumber(add->Value)));
    }
    return TValue();
}

TValue ColorGetTransform(TAVMCall& Call) {
    TDisplayObject* clip = ColorClip(Call);
    if (!clip) return TValue();
    auto made = Call.E().NewObject();
    for (int i = 0; i < 4; ++i) {
        PutProperty(Call.E(), *made, kTransformNames[i][0], TValue::MakeNumber(clip->CxForm.Mult[i] * 100), 0);
        PutProperty(Call.E(), *made, kTransformNames[i][1], TValue::MakeNumber(clip->CxForm.Add[i]), 0);
    }
    return ObjectValue(made);
}

// --- ContextMenu and ContextMenuItem

// The built-in items a menu shows, each true until hidden, in the order for..in lists them (the
// newest first: they are made from the last).
const char* const kBuiltInItems[] = {"save", "zoom", "quality", "play", "loop", "rewind", "forward_back", "print"};

TValue NewBuiltInItems(TSWFPlayerEngine& E, bool Shown) {
    auto items = E.NewObject();
    for (auto at = std::rbegin(kBuiltInItems); at != std::rend(kBuiltInItems); ++at)
        PutProperty(E, *items, *at, TValue::MakeBool(Shown), 0);
    return ObjectValue(items);
}

TValue ContextMenuConstructor(TAVMCall& Call) {
    TAVMObject* menu = Call.ThisObject();
    if (!Call.Constructing || !menu) return TValue();
    TSWFPlayerEngine& E = Call.E();
    // Made in this order, so that for..in lists customItems, builtInItems, onSelect.
    PutProperty(E, *menu, "onSelect", Call.Arg(0), 0);
    PutProperty(E, *menu, "builtInItems", NewBuiltInItems(E, true), 0);
    PutProperty(E, *menu, "customItems", NewArray(E), 0);
    return Call.This;
}

TValue ContextMenuHideBuiltInItems(TAVMCall& Call) {
    // builtInItems becomes a new object of the eight items, each false (on any object it is
    // called on).
    if (Call.ThisObject()) Call.I.SetMember(Call.This, "builtInItems", NewBuiltInItems(Call.E(), false));
    return TValue();
}

// A copy of a ContextMenuItem: the same caption, handler and flags.
TValue CopyMenuItem(TAVMCall& Call, const TValue& Item) {
    if (Item.Kind != TValue::Object || !Item.Obj) return Item;
    TSWFPlayerEngine& E = Call.E();
    TValue copy = Call.I.Construct(Call.I.GetMember(ObjectValue(E.GlobalObject()), "ContextMenuItem"), {});
    if (copy.Kind != TValue::Object) return Item;
    for (const char* name : {"caption", "onSelect", "separatorBefore", "enabled", "visible"})
        Call.I.SetMember(copy, name, Call.I.GetMember(Item, name));
    return copy;
}

TValue ContextMenuCopy(TAVMCall& Call) {
    // A new menu with the same handler and the same built-in items object (the two menus share
    // it), and for custom items what each item's own copy method gives (undefined for one that
    // has none).
    if (!Call.ThisObject()) return TValue();
    TSWFPlayerEngine& E = Call.E();
    TValue copy = Call.I.Construct(Call.I.GetMember(ObjectValue(E.GlobalObject()), "ContextMenu"),
                                   {Call.I.GetMember(Call.This, "onSelect")});
    if (copy.Kind != TValue::Object) return TValue();
    Call.I.SetMember(copy, "builtInItems", Call.I.GetMember(Call.This, "builtInItems"));
    std::vector<TValue> items;
    const TValue custom = Call.I.GetMember(Call.This, "customItems");
    if (custom.Kind == TValue::Object && custom.Obj && custom.Obj->IsArray)
        for (const TValue& item : std::vector<TValue>(custom.Obj->Elements)) {
            const TValue method = item.Kind == TValue::Object ? Call.I.GetMember(item, "copy") : TValue();
            items.push_back(method.Kind == TValue::Object && method.Obj && method.Obj->IsFunction()
                                ? Call.I.CallFunction(method, item, {})
                                : TValue());
        }
    Call.I.SetMember(copy, "customItems", NewArray(E, std::move(items)));
    return copy;
}

TValue ContextMenuItemConstructor(TAVMCall& Call) {
    // ContextMenuItem(caption, callbackFunction, separatorBefore, enabled, visible).
    TAVMObject* item = Call.ThisObject();
    if (!Call.Constructing || !item) return TValue();
    TSWFPlayerEngine& E = Call.E();
    const auto flag = [&](size_t Index, bool Default) {
        return Call.Args.size() > Index ? TValue::MakeBool(Call.I.ToBool(Call.Arg(Index))) : TValue::MakeBool(Default);
    };
    PutProperty(E, *item, "caption", Call.Arg(0), 0);
    PutProperty(E, *item, "onSelect", Call.Arg(1), 0);
    PutProperty(E, *item, "separatorBefore", flag(2, false), 0);
    PutProperty(E, *item, "enabled", flag(3, true), 0);
    PutProperty(E, *item, "visible", flag(4, true), 0);
    return Call.This;
}

TValue ContextMenuItemCopy(TAVMCall& Call) { return CopyMenuItem(Call, Call.This); }

}  // namespace

void TSWFPlayerEngine::StageResized() {
    if (!StageObject) return;
    CallListeners(*StageObject, "onResize", {});
}

void TSWFPlayerEngine::ViewResized(int32_t Width, int32_t Height) {
    if (Width == Input.ViewWidth && Height == Input.ViewHeight) return;
    const bool seen = Input.ViewWidth > 0;
    Input.ViewWidth = Width;
    Input.ViewHeight = Height;
    // Only under noScale does the stage scripts see follow the view.
    if (seen && Input.ScaleMode == 3) {
        ActionBudget = kMaxActionsPerRun;
        StageResized();
        RunQueue();
    }
}

std::vector<TAVMValue> TSWFPlayerEngine::BroadcastListeners(const TAVMObject& Object) {
    // The elements of its _listeners array as they are now: a listener may add or remove
    // listeners, and the ones there when the event came are called.
    const TAVMProperty* listeners = Object.Members.Find("_listeners");
    if (!listeners || listeners->Virtual || !listeners->Value.Obj || !listeners->Value.Obj->IsArray) return {};
    return listeners->Value.Obj->Elements;
}

void TSWFPlayerEngine::CallListeners(const TAVMObject& Object, const std::string& Method, const std::vector<TAVMValue>& Args) {
    CallListeners(BroadcastListeners(Object), Method, Args);
}

void TSWFPlayerEngine::CallListeners(const std::vector<TAVMValue>& Listeners, const std::string& Method,
                                     const std::vector<TAVMValue>& Args) {
    ChargeWork(Listeners.size() * sizeof(TAVMValue) / kWorkPerAction.BytesCopied);
    for (const TAVMValue& listener : Listeners) {
        if (ActionBudget == 0) return;
        ChargeWork(kActionsPerListenerCalled);
        CallMethodOf(listener, Method, Args);
    }
}

void TSWFPlayerEngine::MouseWheelEvent(int32_t Delta, double X, double Y) {
    const std::string field = SelectableFieldAt(X, Y);
    const std::string under = field.empty() ? ClipUnderView(X, Y) : field;
    const TAVMValue target = under.empty() ? TAVMValue() : TAVMValue::MakeClip(under);
    ActionBudget = kMaxActionsPerRun;
    CallListeners(*MouseObjectOf(), "onMouseWheel", {TAVMValue::MakeNumber(Delta), target});
    // The field under the pointer scrolls a line for each line the wheel turned, toward its end
    // when turned toward the user, within its first and last scroll positions, unless a script
    // turned its mouseWheelEnabled off.
    int32_t values[4];
    if (TDisplayObject* object = field.empty() ? nullptr : FindDisplayObject(field);
        object && object->TextField && object->TextField->MouseWheelEnabled && FieldScrollValues(field, values))
        object->TextField->Scroll = int32_t(std::clamp(int64_t(values[0]) - Delta, int64_t(1), int64_t(values[1])));
    RunQueue();
}

void TSWFPlayer::MouseWheel(int32_t Delta, int32_t X, int32_t Y) {
    if (Engine_) Engine_->MouseWheelEvent(Delta, X + 0.5, Y + 0.5);
}

// --- dragging

namespace {

// The pointer in the space of the clip at Path's parent (twips), from where the root's _xmouse
// and _ymouse put it (the stage's origin before the host reports one); false when that space
// has no inverse.
bool PointerInParent(TSWFPlayerEngine& E, const std::string& Path, double& X, double& Y) {
    TPlayerMatrix m;
    if (!E.ParentMatrix(Path, m)) return false;
    double stageX = 0, stageY = 0;
    E.MouseIn("/", stageX, stageY);
    const double det = m.A * m.D - m.B * m.C;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    const double dx = stageX * 20 - m.TX, dy = stageY * 20 - m.TY;
    X = std::round((m.D * dx - m.C * dy) / det);
    Y = std::round((m.A * dy - m.B * dx) / det);
    return std::isfinite(X) && std::isfinite(Y);
}

}  // namespace

void TSWFPlayerEngine::StartDrag(const std::string& Path, bool LockCenter, const double* Rect) {
    Drag = TDrag();
    TDisplayObject* object = Path.empty() || Path == "/" ? nullptr : FindDisplayObject(Path);
    if (!object) return;
    Drag.Path = Path;
    Drag.Serial = object->Serial;
    // _droptarget is a clip's: dragging a text field or a button leaves the last clip's.
    if (object->Sprite && !object->ButtonState) {
        LastDragged = Path;
        DropTargetPath.clear();
    }
    if (Rect) {
        // Pixels of the parent's space; a rectangle given the wrong way round holds all the same.
        bool finite = true;
        for (int i = 0; i < 4; ++i) finite = finite && std::isfinite(Rect[i]);
        if (finite) {
            Drag.Constrained = true;
            Drag.Rect[0] = std::min(Rect[0], Rect[2]) * 20, Drag.Rect[2] = std::max(Rect[0], Rect[2]) * 20;
            Drag.Rect[1] = std::min(Rect[1], Rect[3]) * 20, Drag.Rect[3] = std::max(Rect[1], Rect[3]) * 20;
        }
    }
    // Without the centre locked the clip keeps its distance from the pointer as it is now.
    double x = 0, y = 0;
    if (!LockCenter && PointerInParent(*this, Path, x, y))
        Drag.OffsetX = object->Matrix.TX - x, Drag.OffsetY = object->Matrix.TY - y;
    UpdateDrag();
}

void TSWFPlayerEngine::StopDrag() {
    UpdateDrag();
    Drag = TDrag();
}

void TSWFPlayerEngine::UpdateDrag() {
    if (Drag.Path.empty()) return;
    TDisplayObject* object = FindDisplayObject(Drag.Path);
    if (!object || object->Serial != Drag.Serial) {
        // The clip went away: its drag ends with it.
        Drag = TDrag();
        return;
    }
    double x = 0, y = 0;
    if (!PointerInParent(*this, Drag.Path, x, y)) return;
    x += Drag.OffsetX, y += Drag.OffsetY;
    if (Drag.Constrained) {
        x = std::clamp(x, Drag.Rect[0], Drag.Rect[2]);
        y = std::clamp(y, Drag.Rect[1], Drag.Rect[3]);
    }
    // Whole twips, as a placement and _x hold a position. The drag places the clip as a script
    // does: the timeline's placements no longer move it.
    object->Matrix.TX = std::trunc(std::clamp(x, -2e9, 2e9));
    object->Matrix.TY = std::trunc(std::clamp(y, -2e9, 2e9));
    object->ScriptTransformed = true;
    if (Drag.Path != LastDragged) return;
    // The pointer in the root's space, taken to the stage's twips, where every level lies.
    double rootX = 0, rootY = 0;
    MouseIn("/", rootX, rootY);
    const TPlayerMatrix& root = RootPlacement.Matrix;
    rootX *= 20, rootY *= 20;
    DropTargetPath = HasMouse ? DropTarget(Drag.Path, root.A * rootX + root.C * rootY + root.TX,
                                           root.B * rootX + root.D * rootY + root.TY)
                              : std::string();
}

namespace {

// Accessibility.isActive(): whether a screen reader is in use; updateProperties and sendEvent.
TValue AccessibilityIsActive(TAVMCall&) { return TValue::MakeBool(false); }
TValue AccessibilityNothing(TAVMCall&) { return TValue(); }

// Accessibility's methods came with SWF 6.
constexpr TAVMDecl kAccessibilityDecls[] = {DeclMethod("isActive", AccessibilityIsActive, 0, 6),
                                            DeclMethod("sendEvent", AccessibilityNothing, 0, 6),
                                            DeclMethod("updateProperties", AccessibilityNothing, 0, 6)};

// Mouse.setTrailer, setTrailerPosition and setTrailerMode: a pointer trail of devices without a
// pointer of their own; here they do nothing.
TValue MouseNothing(TAVMCall&) { return TValue(); }

// Stage's full-screen members: no source rectangle is set, full screen is the screen's size, and
// the stage is not drawn by the graphics card.
TValue StageGetFullScreenSourceRect(TAVMCall&) { return NullValue(); }
TValue StageGetFullScreenWidth(TAVMCall& Call) {
    return Call.I.GetMember(Call.I.GetMember(Call.I.GetPlain("System", *Call.I.Current), "capabilities"),
                            "screenResolutionX");
}
TValue StageGetFullScreenHeight(TAVMCall& Call) {
    return Call.I.GetMember(Call.I.GetMember(Call.I.GetPlain("System", *Call.I.Current), "capabilities"),
                            "screenResolutionY");
}
TValue StageGetWModeGPU(TAVMCall&) { return TValue::MakeBool(false); }

// Key, Mouse, Selection and Stage: the player's own objects, one of each for every movie, their
// members in the order the original makes them. Their listeners came with SWF 6: movies of SWF 5
// see none of the broadcaster's members. Key, Mouse and Selection are sealed whole (constructor
// and __proto__ too): nothing of them can be changed, listed or deleted.
constexpr uint16_t kSealed = kPropDontEnum | kPropReadOnly | kPropDontDelete;
constexpr TAVMDecl kKeyDecls[] = {
    DeclNumber("CAPSLOCK", skCapsLock),  DeclNumber("BACKSPACE", skBackspace),
    DeclNumber("DELETEKEY", skDelete),   DeclNumber("INSERT", skInsert),
    DeclNumber("ESCAPE", skEscape),      DeclNumber("SHIFT", skShift),
    DeclNumber("CONTROL", skControl),    DeclNumber("TAB", skTab),
    DeclNumber("END", skEnd),            DeclNumber("HOME", skHome),
    DeclNumber("PGDN", skPageDown),      DeclNumber("PGUP", skPageUp),
    DeclNumber("RIGHT", skRight),        DeclNumber("LEFT", skLeft),
    DeclNumber("DOWN", skDown),          DeclNumber("UP", skUp),
    DeclNumber("SPACE", skSpace),        DeclNumber("ENTER", skEnter),
    DeclNumber("ALT", skAlt),            DeclMethod("getAscii", KeyGetAscii),
    DeclMethod("getCode", KeyGetCode),      DeclMethod("isDown", KeyIsDown),
    DeclMethod("isToggled", KeyIsToggled),  DeclMethod("isAccessible", AccessibilityIsActive, kPropDontEnum, 6),
    DeclBroadcaster()};
constexpr TAVMDecl kMouseDecls[] = {
    DeclMethod("show", MouseShow),
    DeclMethod("hide", MouseHide),
    DeclMethod("setTrailer", MouseNothing),
    DeclMethod("setTrailerPosition", MouseNothing),
    DeclMethod("setTrailerMode", MouseNothing),
    DeclBroadcaster()};
constexpr TAVMDecl kSelectionDecls[] = {
    DeclMethod("getBeginIndex", SelectionGetBeginIndex), DeclMethod("getEndIndex", SelectionGetEndIndex),
    DeclMethod("getCaretIndex", SelectionGetCaretIndex), DeclMethod("getFocus", SelectionGetFocus),
    DeclMethod("setFocus", SelectionSetFocus),           DeclMethod("setSelection", SelectionSetSelection),
    DeclBroadcaster()};
// The stage's settings are listed by for..in and can be deleted; its listeners' members cannot.
constexpr TAVMDecl kStageDecls[] = {
    DeclAccessor("align", StageGetAlign, StageSetAlign, 0),
    DeclAccessor("scaleMode", StageGetScaleMode, StageSetScaleMode, 0),
    DeclAccessor("height", StageGetHeight, StageReadOnly, 0),
    DeclAccessor("width", StageGetWidth, StageReadOnly, 0),
    DeclAccessor("showMenu", StageGetShowMenu, StageSetShowMenu, 0),
    DeclAccessor("displayState", StageGetDisplayState, StageSetDisplayState, 0),
    // The full-screen sizes came with SWF 9 and wmodeGPU with SWF 10: earlier movies list them
    // but read undefined.
    DeclAccessor("fullScreenSourceRect", StageGetFullScreenSourceRect, StageReadOnly, 0, 9),
    DeclAccessor("fullScreenHeight", StageGetFullScreenHeight, StageReadOnly, 0, 9),
    DeclAccessor("fullScreenWidth", StageGetFullScreenWidth, StageReadOnly, 0, 9),
    DeclAccessor("wmodeGPU", StageGetWModeGPU, StageReadOnly, 0, 10),
    DeclBroadcaster(kPropDontEnum | kPropDontDelete)};

void DefineInputObjects(TSWFPlayerEngine& E, TAVMObject& Global) {
    DefineDecls(E, *E.KeyObjectOf(), kKeyDecls, kSealed);
    PutProperty(E, Global, "Key", ObjectValue(E.KeyObjectOf()));
    DefineDecls(E, *E.MouseObjectOf(), kMouseDecls, kSealed);
    PutProperty(E, Global, "Mouse", ObjectValue(E.MouseObjectOf()));
    E.SelectionObject = E.NewObject();
    DefineDecls(E, *E.SelectionObject, kSelectionDecls, kSealed);
    PutProperty(E, Global, "Selection", ObjectValue(E.SelectionObject));
    E.StageObject = E.NewObject();
    DefineDecls(E, *E.StageObject, kStageDecls);
    PutProperty(E, Global, "Stage", ObjectValue(E.StageObject));
    // Their listener lists are made as new Array() makes one in a SWF 6 movie: each names its
    // constructor itself (hidden from for..in).
    const TAVMProperty* arrayClass = E.ArrayProto->Members.Find(E.Key("constructor"));
    for (TAVMObject* input : {E.KeyObjectOf().get(), E.MouseObjectOf().get(), E.SelectionObject.get(), E.StageObject.get()})
        if (const TAVMProperty* listeners = input->Members.Find(E.Key("_listeners"));
            arrayClass && listeners && listeners->Value.Kind == TValue::Object && listeners->Value.Obj)
            PutProperty(E, *listeners->Value.Obj, "constructor", arrayClass->Value);
}

}  // namespace

void DefineInputClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    // The global object of another group of SWF versions names the same input objects.
    if (E.SelectionObject) {
        for (const auto& [name, object] : {std::pair{"Key", E.KeyObjectOf()}, std::pair{"Mouse", E.MouseObjectOf()},
                                           std::pair{"Selection", E.SelectionObject}, std::pair{"Stage", E.StageObject}})
            PutProperty(E, Global, name, ObjectValue(object));
    } else {
        DefineInputObjects(E, Global);
    }

    // Accessibility: no screen reader is active here, and there is none to tell of changes or
    // events. Its methods are listed by for..in; nothing of it can be changed or deleted.
    if (const TAVMProperty* accessibility = Global.Members.Find(E.Key("Accessibility"));
        accessibility && accessibility->Value.Obj)
        DefineDecls(E, *accessibility->Value.Obj, kAccessibilityDecls, kPropReadOnly | kPropDontDelete);

    auto colorProto = E.NewObject();
    // Color.prototype in the original's order, sealed whole.
    DefineMethods(E, *colorProto, {{"setRGB", ColorSetRGB}, {"setTransform", ColorSetTransform}, {"getRGB", ColorGetRGB},
                                   {"getTransform", ColorGetTransform}},
                  kPropDontEnum | kPropReadOnly | kPropDontDelete);
    DefineClass(E, Global, "Color", ColorConstructor, colorProto);

    auto menuProto = E.NewObject();
    DefineMethods(E, *menuProto, {{"copy", ContextMenuCopy}, {"hideBuiltInItems", ContextMenuHideBuiltInItems}},
                  kPropDontEnum | kPropDontDelete);
    DefineClass(E, Global, "ContextMenu", ContextMenuConstructor, menuProto);
    auto itemProto = E.NewObject();
    DefineMethods(E, *itemProto, {{"copy", ContextMenuItemCopy}}, kPropDontEnum | kPropDontDelete);
    DefineClass(E, Global, "ContextMenuItem", ContextMenuItemConstructor, itemProto);
    // Both came with SWF 7: an older movie's menus and items reach no further than their
    // prototypes (no Object.prototype, so no hasOwnProperty or toString).
    for (TAVMObject* proto : {menuProto.get(), itemProto.get()})
        if (TAVMProperty* link = proto->Members.Find("__proto__")) link->Flags |= SinceBits(7);
}
