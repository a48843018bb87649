// Buttons under the mouse the host passes in: each move, press and release finds the button
// under the pointer, moves the buttons it leaves and enters between their idle, over and down
// states, and runs the action blocks whose transition that is. Where no button is pressed, the
// mouse selects text in selectable edit texts.
#include <algorithm>
#include <cmath>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"

namespace {

// The point (X, Y) taken back through M; false when M has no inverse.
bool Unproject(const TPlayerMatrix& M, double X, double Y, double& LocalX, double& LocalY) {
    const double det = M.A * M.D - M.B * M.C;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    const double dx = X - M.TX, dy = Y - M.TY;
    LocalX = (M.D * dx - M.C * dy) / det;
    LocalY = (M.A * dy - M.B * dx) / det;
    return true;
}

const TSWFDefineEditText* EditTextOf(const TSWFPlayerEngine& E, const TDisplayObject& Object) {
    auto found = E.Dictionary.find(Object.CharacterId);
    return found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
}

// The topmost selectable edit text on T (and the sprites on it) whose bounds hold (X, Y).
std::string SelectableIn(const TSWFPlayerEngine& E, const TTimelineState& T, const std::string& Path,
                         const TPlayerMatrix& M, double X, double Y, int Nesting, bool AnyField) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return "";
    for (auto it = T.DisplayList.rbegin(); it != T.DisplayList.rend(); ++it) {
        const TDisplayObject& object = it->second;
        if (!object.Visible || object.ClipDepth || object.IsMask) continue;
        const TPlayerMatrix m = M * object.Matrix;
        if (const TSWFDefineEditText* edit = EditTextOf(E, object)) {
            double x = 0, y = 0;
            if ((edit->NoSelect && !AnyField) || !Unproject(m, X, Y, x, y)) continue;
            if (x >= edit->Bounds.XMin() && x < edit->Bounds.XMax() && y >= edit->Bounds.YMin() &&
                y < edit->Bounds.YMax())
                return ChildPath(Path, object.Name);
            continue;
        }
        auto found = E.Dictionary.find(object.CharacterId);
        const bool button = found != E.Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(found->second);
        if (object.Sprite && !button) {
            std::string inner = SelectableIn(E, *object.Sprite, ChildPath(Path, object.Name), m, X, Y, Nesting + 1, AnyField);
            if (!inner.empty()) return inner;
        }
    }
    return "";
}

// Letters and digits make words; every character outside ASCII counts as a letter.
bool IsWordChar(char16_t C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C == u'_' ||
           (C >= 0x80 && C != 0xA0);
}

}  // namespace

void TSWFPlayerEngine::QueueButtonEvent(const std::string& Path, TSWFButtonCondition Condition) {
    static const struct {
        TSWFButtonCondition Condition;
        TSWFClipEvent Event;
        const char* Method;
    } events[] = {{bcIdleToOverUp, ceRollOver, "onRollOver"},       {bcOverUpToIdle, ceRollOut, "onRollOut"},
                  {bcOverUpToOverDown, cePress, "onPress"},          {bcOverDownToOverUp, ceRelease, "onRelease"},
                  {bcOutDownToOverDown, ceDragOver, "onDragOver"},   {bcOverDownToOutDown, ceDragOut, "onDragOut"},
                  {bcOutDownToIdle, ceReleaseOutside, "onReleaseOutside"},
                  // A button tracking as a menu is dragged onto from idle and off to idle.
                  {bcIdleToOverDown, ceDragOver, "onDragOver"},     {bcOverDownToIdle, ceDragOut, "onDragOut"}};
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object) return;
    if (!Rebuilding) Sound.ButtonTransition(object->CharacterId, uint8_t(Condition));
    auto found = Dictionary.find(object->CharacterId);
    const TSWFObject* character = found == Dictionary.end() ? nullptr : found->second;
    // A button's blocks run on the timeline it stands on; a clip's handlers on the clip.
    if (auto* button2 = dynamic_cast<const TSWFDefineButton2*>(character)) {
        for (int i = 0; i < button2->CondActions.Count(); ++i)
            if (button2->CondActions.Items(i)->HasCondition(Condition))
                Queue.push_back({ParentPath(Path), button2->CondActions.Items(i)});
    } else if (auto* button = dynamic_cast<const TSWFBasedButton*>(character)) {
        if (Condition == bcOverDownToOverUp) Queue.push_back({ParentPath(Path), &button->Actions});
    }
    for (const auto& event : events) {
        if (event.Condition != Condition) continue;
        if (object->ClipActions && object->Sprite)
            for (int32_t i = 0; i < object->ClipActions->Count(); ++i) {
                const TSWFClipActionRecord* record = object->ClipActions->GetRecord(i);
                if (record->Events & ClipEventBit(event.Event)) Queue.push_back({Path, record});
            }
        Queue.push_back({Path, nullptr, event.Method});
    }
}

bool TSWFPlayerEngine::TracksAsMenu(const std::string& Path) {
    // A button's own setting, unless a script set trackAsMenu on it.
    TDisplayObject* object = Path.empty() ? nullptr : FindDisplayObject(Path);
    if (!object || !object->Sprite) return false;
    if (object->Sprite->Script)
        if (const TAVMProperty* property = object->Sprite->Script->Members.Find(Key("trackAsMenu"));
            property && !property->Virtual)
            return TAVMInterpreter(*this, Path).ToBool(property->Value);
    auto found = Dictionary.find(object->CharacterId);
    auto* button2 = found == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineButton2*>(found->second);
    return button2 && button2->TrackAsMenu;
}

bool TSWFPlayerEngine::MouseEnabled(const TDisplayObject& Object) {
    // enabled, on the object or along its prototypes, is true until a script sets it otherwise.
    const TAVMObject* script = Object.Sprite ? Object.Sprite->Script.get() : nullptr;
    const std::string key = Key("enabled");
    for (int depth = 0; script && depth < 256; ++depth) {
        if (const TAVMProperty* property = script->Members.Find(key))
            return property->Virtual || TAVMInterpreter(*this, "/").ToBool(property->Value);
        const TAVMProperty* proto = script->Members.Find("__proto__");
        script = proto && proto->Value.Kind == TAVMValue::Object ? proto->Value.Obj.get() : nullptr;
    }
    return true;
}

bool TSWFPlayerEngine::ActsAsButton(const TDisplayObject& Object) const {
    auto found = Dictionary.find(Object.CharacterId);
    if (found != Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(found->second)) return true;
    if (!Object.Sprite || (found != Dictionary.end() && dynamic_cast<const TSWFDefineEditText*>(found->second)))
        return false;
    constexpr TSWFClipEvents buttonEvents = ClipEventBit(cePress) | ClipEventBit(ceRelease) |
                                            ClipEventBit(ceReleaseOutside) | ClipEventBit(ceRollOver) |
                                            ClipEventBit(ceRollOut) | ClipEventBit(ceDragOver) | ClipEventBit(ceDragOut);
    if (Object.ClipActions)
        for (int32_t i = 0; i < Object.ClipActions->Count(); ++i)
            if (Object.ClipActions->GetRecord(i)->Events & buttonEvents) return true;
    for (const char* name : {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver",
                             "onDragOut"}) {
        if (ClipMethod(*Object.Sprite, name)) return true;
    }
    return false;
}

std::string TSWFPlayerEngine::ClipUnderView(double X, double Y) {
    double stageX = 0, stageY = 0;
    return HasView && Unproject(ViewMatrix, X, Y, stageX, stageY) ? ClipUnder("", stageX, stageY) : std::string();
}

std::string TSWFPlayerEngine::SelectableFieldAt(double X, double Y, bool AnyField) {
    if (!HasView) return "";
    // The highest level is drawn on top, so its fields are found first.
    for (auto level = Levels.rbegin(); level != Levels.rend(); ++level)
        if (level->second.Visible && level->second.Sprite)
            if (std::string found = SelectableIn(*this, *level->second.Sprite, LevelPath(level->first),
                                                 ViewMatrix * level->second.Matrix, X, Y, 0, AnyField);
                !found.empty())
                return found;
    return SelectableIn(*this, Root, "/", ViewMatrix * RootPlacement.Matrix, X, Y, 0, AnyField);
}

int32_t TSWFPlayerEngine::FieldIndexAt(const std::string& Path, double X, double Y, bool OnCharacter) {
    TDisplayObject* object = FindDisplayObject(Path);
    TTimelineState* parent = FindTimeline(ParentPath(Path));
    const TSWFDefineEditText* edit = object ? EditTextOf(*this, *object) : nullptr;
    TPlayerMatrix above;
    if (!edit || !parent || !ParentMatrix(Path, above)) return -1;
    double x = 0, y = 0;
    if (!Unproject(ViewMatrix * above * object->Matrix, X, Y, x, y)) return -1;
    bool html = false;
    const std::string text = FieldText(*parent, *object, *edit, html);
    std::vector<TTextCaret> carets;
    const TTextFieldState* field = object->TextField.get();
    LayoutEditText(*this, *edit, text, html, field ? field->Scroll : 1, nullptr, &carets,
                   field ? field->HScroll * 20.0 : 0, FieldTextScale(Path));
    if (OnCharacter) {
        for (const TTextCaret& caret : carets)
            if (!caret.LineEnd && x >= caret.X && x < caret.X + caret.Advance && y >= caret.Top && y < caret.Bottom)
                return caret.Char;
        return -1;
    }
    if (carets.empty()) return 0;
    // The line under the point (the first or last one beyond them), then the nearest boundary on it.
    int32_t line = carets.front().Line;
    for (const TTextCaret& caret : carets)
        if (y >= caret.Top) line = caret.Line;
    const TTextCaret* last = nullptr;
    for (const TTextCaret& caret : carets) {
        if (caret.Line != line) continue;
        if (x < caret.X + caret.Advance / 2) return caret.Char;
        last = &caret;
    }
    return last ? last->Char + (last->LineEnd ? 0 : 1) : 0;
}

void TSWFPlayerEngine::ClearSelection() {
    CommitComposition();
    if (TDisplayObject* old = SelectedField.empty() ? nullptr : FindDisplayObject(SelectedField); old && old->TextField)
        old->TextField->SelectionAnchor = old->TextField->SelectionCaret = -1;
    SelectedField.clear();
    FocusedButton.clear();
    Selecting = false;
}

void TSWFPlayerEngine::SetFieldSelection(const std::string& Path, int32_t From, int32_t To) {
    if (Path != SelectedField) ClearSelection();
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object || !object->TextField || !EditTextOf(*this, *object)) return;
    const int32_t length = int32_t(FieldPlainText(Path).size());
    object->TextField->SelectionAnchor = std::clamp(From, 0, length);
    object->TextField->SelectionCaret = std::clamp(To, 0, length);
    object->TextField->GoalX = std::numeric_limits<double>::quiet_NaN();
    SelectedField = Path;
    FocusedButton.clear();
}

std::u16string TSWFPlayerEngine::FieldPlainText(const std::string& Path) {
    TDisplayObject* object = FindDisplayObject(Path);
    TTimelineState* parent = FindTimeline(ParentPath(Path));
    const TSWFDefineEditText* edit = object ? EditTextOf(*this, *object) : nullptr;
    if (!edit || !parent) return u"";
    bool html = false;
    const std::string text = FieldText(*parent, *object, *edit, html);
    return EditTextChars(text, html);
}

void TSWFPlayerEngine::MouseIn(const std::string& Path, double& X, double& Y) {
    X = Y = 0;
    TPlayerMatrix m = RootPlacement.Matrix;   // the timeline's space in the stage's twips
    if (Path != "/") {
        TDisplayObject* object = FindDisplayObject(Path);
        TPlayerMatrix above;
        if (!object || !ParentMatrix(Path, above)) return;
        m = above * object->Matrix;
    }
    if (!HasView || !HasMouse) return;
    // The host's pixel, not its centre that hit tests use: the root's _xmouse is whole pixels.
    const double pixelX = std::floor(MouseX), pixelY = std::floor(MouseY);
    // The pointer on the stage, in whole twips.
    double stageX = 0, stageY = 0;
    if (!Unproject(ViewMatrix, pixelX, pixelY, stageX, stageY)) return;
    stageX = std::round(stageX), stageY = std::round(stageY);
    // The object stands on whole pixels of the view, a half going to the even one (the
    // processor's own rounding of a number to an integer).
    TPlayerMatrix drawn = ViewMatrix * m;
    Unproject(ViewMatrix, std::nearbyint(drawn.TX), std::nearbyint(drawn.TY), m.TX, m.TY);
    const double det = m.A * m.D - m.B * m.C;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        // Through a space with no inverse (a clip scaled to nothing) the view's pixel comes
        // through as it is, read as twips.
        X = std::round(pixelX) / 20, Y = std::round(pixelY) / 20;
        return;
    }
    // The inverse matrix keeps its offset in whole twips: the pointer's place in the object is
    // that offset plus the pointer's twips through the inverse's scale and rotation.
    const double a = m.D / det, b = -m.B / det, c = -m.C / det, d = m.A / det;
    const double tx = std::round(-(a * m.TX + c * m.TY)), ty = std::round(-(b * m.TX + d * m.TY));
    X = std::round(a * stageX + c * stageY + tx) / 20;
    Y = std::round(b * stageX + d * stageY + ty) / 20;
}

void TSWFPlayerEngine::MouseEvent(double X, double Y, int Kind) {
    const bool moved = !HasMouse || X != MouseX || Y != MouseY;
    MouseX = X, MouseY = Y, HasMouse = true;
    // The focus rectangle gives way to the mouse (it comes back with a key, or from SWF 9 when
    // the button comes up).
    if ((Kind == 0 && moved && Version <= 8) || (Kind == 1 && !MousePressed)) FocusRectHidden = true;
    else if (Kind == 2 && MousePressed && Version >= 9) FocusRectHidden = false;
    // A dragged clip follows the pointer before anything hears of the move.
    UpdateDrag();
    // The hovered or pressed button taken off and put back at its depth is followed there.
    const auto followSpot = [&](std::string& Path, TButtonSpot& Spot) {
        if (Path.empty() || Path != Spot.Path || FindDisplayObject(Path)) return;
        const std::string parentPath = ParentPath(Path);
        const TTimelineState* parent = FindTimeline(parentPath);
        const auto there = parent ? parent->DisplayList.find(Spot.Depth) : TDisplayList::const_iterator();
        if (parent && there != parent->DisplayList.end() && there->second.CharacterId == Spot.CharacterId &&
            there->second.ButtonState && !there->second.PendingRemoval)
            Spot.Path = Path = ChildPath(parentPath, there->second.Name);
    };
    followSpot(HoverButton, HoverSpot);
    followSpot(PressedButton, PressedSpot);
    const std::string under = HasView ? ButtonAt(X, Y) : std::string();
    if (Kind == 0 && !FocusedButton.empty()) KeyFocusLost = under != FocusedButton;
    // Shows the button at Path in its new state and runs the transition's blocks: the first
    // frame's actions of the characters the state brings run before them.
    const auto transition = [&](const std::string& Path, TSWFButtonCondition Condition, uint8_t State) {
        TDisplayObject* object = FindDisplayObject(Path);
        if (!object) return;
        if (object->ButtonState != State) SetButtonState(*object, Path, State);
        QueueButtonEvent(Path, Condition);
    };

    // While held, only the pressed button follows the pointer, and buttons that track as menus.
    // The pressed one dragged off goes out but stays down, and a drag back over it takes it
    // down again; one tracking as a menu goes back to idle as the pointer leaves it, and goes
    // down as the pointer is dragged onto it (the pressed one too).
    const auto dragPressed = [&] {
        if (under == HoverButton) return;
        if (!HoverButton.empty() && HoverHeld)
            transition(HoverButton, TracksAsMenu(HoverButton) ? bcOverDownToIdle : bcOverDownToOutDown,
                       TracksAsMenu(HoverButton) ? bsUp : bsOver);
        HoverHeld = !under.empty() && (TracksAsMenu(under) || under == PressedButton);
        if (HoverHeld) transition(under, TracksAsMenu(under) ? bcIdleToOverDown : bcOutDownToOverDown, bsDown);
        HoverButton = under;
    };

    // Selection: a press in a selectable field starts one there, anywhere else clears it; a
    // focused button or clip keeps the focus. The focus a press moves shows no focus rectangle.
    if (Kind == 1 && !MousePressed) {
        const std::string field = under.empty() ? SelectableFieldAt(X, Y) : std::string();
        const int32_t index = field.empty() ? -1 : FieldIndexAt(field, X, Y);
        if (index >= 0) {
            FocusRectShown = false;
            SetFieldSelection(field, index, index);
            Selecting = true;
        } else if (FocusedButton.empty()) {
            ClearSelection();
        }
    } else if (Selecting && (Kind == 0 || Kind == 2)) {
        TDisplayObject* object = FindDisplayObject(SelectedField);
        const int32_t index = FieldIndexAt(SelectedField, X, Y);
        if (object && object->TextField && index >= 0) object->TextField->SelectionCaret = index;
        if (Kind == 2) Selecting = false;
    } else if (Kind == 3) {
        // A double click selects the word under the pointer (or the one character that is no word).
        const std::string field = under.empty() ? SelectableFieldAt(X, Y) : std::string();
        int32_t index = field.empty() ? -1 : FieldIndexAt(field, X, Y);
        if (index >= 0) {
            const std::u16string chars = FieldPlainText(field);
            const int32_t length = int32_t(chars.size());
            if (index > 0 && (index == length || !IsWordChar(chars[size_t(index)])) && IsWordChar(chars[size_t(index - 1)]))
                --index;
            int32_t begin = index, end = std::min(index + 1, length);
            if (index < length && IsWordChar(chars[size_t(index)])) {
                while (begin > 0 && IsWordChar(chars[size_t(begin - 1)])) --begin;
                while (end < length && IsWordChar(chars[size_t(end)])) ++end;
            }
            SetFieldSelection(field, begin, end);
        }
        Selecting = false;
        RunQueue();
        return;
    }

    // Every clip and the Mouse listeners hear the mouse first, not only what is under the
    // pointer; then the buttons it presses, releases or moves over.
    MouseClipEvents(Kind);
    RunQueue();
    // A move that leaves the pointer where it was is heard, but finds nothing new under it.
    if (Kind == 0 && !moved) return;

    // The pointer leaving a button rolls it out, entering one rolls it over.
    const auto hover = [&] {
        if (under == HoverButton) return;
        if (!HoverButton.empty()) transition(HoverButton, bcOverUpToIdle, bsUp);
        if (!under.empty()) transition(under, bcIdleToOverUp, bsOver);
        HoverButton = under;
    };
    if (Kind == 1 && !MousePressed) {
        // Pressed on a button the pointer was not over before: it moved onto it first.
        if (!under.empty()) hover();
        MousePressed = true;
        PressedButton = under;
        HoverHeld = !under.empty();
        if (!under.empty()) transition(under, bcOverUpToOverDown, bsDown);
    } else if (Kind == 2 && MousePressed) {
        // Released where the pointer was not before: it moved there with the button held.
        dragPressed();
        MousePressed = false;
        // The button under the pointer is released when it is held down: the one pressed, or
        // one tracking as a menu that the pointer was dragged onto. The pressed one, dragged
        // off, is released outside unless it tracks as a menu (it went back to idle as the
        // pointer left it). A button under the pointer that was not held rolls over.
        if (!PressedButton.empty() && PressedButton != under && !TracksAsMenu(PressedButton))
            transition(PressedButton, bcOutDownToIdle, bsUp);
        if (HoverHeld) transition(under, bcOverDownToOverUp, bsOver);
        else if (!under.empty()) transition(under, bcIdleToOverUp, bsOver);
        HoverHeld = false;
        PressedButton.clear();
        if (under.empty() && HasView) FollowFieldLink(X, Y);
    } else if (MousePressed) {
        dragPressed();
    } else {
        hover();
    }
    RunQueue();
    const auto noteSpot = [&](const std::string& Path, TButtonSpot& Spot) {
        const TDisplayObject* object = Path.empty() ? nullptr : FindDisplayObject(Path);
        Spot = object ? TButtonSpot{Path, object->Depth, object->CharacterId} : TButtonSpot();
    };
    noteSpot(HoverButton, HoverSpot);
    noteSpot(PressedButton, PressedSpot);
}

void TSWFPlayer::MouseMove(int32_t X, int32_t Y) {
    if (Engine_) Engine_->MouseEvent(X + 0.5, Y + 0.5, 0);
}

void TSWFPlayer::MouseDown(int32_t X, int32_t Y) {
    if (Engine_) Engine_->MouseEvent(X + 0.5, Y + 0.5, 1);
}

void TSWFPlayer::MouseUp(int32_t X, int32_t Y) {
    if (Engine_) Engine_->MouseEvent(X + 0.5, Y + 0.5, 2);
}

void TSWFPlayer::MouseDoubleClick(int32_t X, int32_t Y) {
    if (Engine_) Engine_->MouseEvent(X + 0.5, Y + 0.5, 3);
}

std::string TSWFPlayer::SelectedField() const {
    return Engine_ ? Engine_->SelectedField : std::string();
}

bool TSWFPlayer::GetSelection(int32_t& Begin, int32_t& End) const {
    Begin = End = -1;
    TDisplayObject* object = Engine_ && !Engine_->SelectedField.empty()
                                 ? Engine_->FindDisplayObject(Engine_->SelectedField)
                                 : nullptr;
    if (!object || !object->TextField || object->TextField->SelectionAnchor < 0) return false;
    Begin = std::min(object->TextField->SelectionAnchor, object->TextField->SelectionCaret);
    End = std::max(object->TextField->SelectionAnchor, object->TextField->SelectionCaret);
    return true;
}
