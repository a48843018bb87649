// Buttons under the mouse the host passes in: each move, press and release finds the button
// under the pointer, moves the buttons it leaves and enters between their idle, over and down
// states, and runs the action blocks whose transition that is.
#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsButtons.h"

namespace {

// The parent timeline's path of a button's path: its actions run there.
std::string ParentPath(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : Path.substr(0, slash);
}

}  // namespace

void TSWFPlayerEngine::MouseEvent(double X, double Y, int Kind) {
    const std::string under = HasView ? ButtonAt(X, Y) : std::string();
    // Runs the transition's blocks of the button at Path and shows its new state.
    const auto transition = [&](const std::string& Path, TSWFButtonCondition Condition, uint8_t State) {
        TDisplayObject* object = FindDisplayObject(Path);
        if (!object) return;
        auto found = Dictionary.find(object->CharacterId);
        if (found == Dictionary.end()) return;
        if (auto* button2 = dynamic_cast<const TSWFDefineButton2*>(found->second)) {
            for (int i = 0; i < button2->CondActions.Count(); ++i)
                if (button2->CondActions.Items(i)->HasCondition(Condition))
                    Queue.push_back({ParentPath(Path), button2->CondActions.Items(i)});
        } else if (auto* button = dynamic_cast<const TSWFBasedButton*>(found->second)) {
            if (Condition == bcOverDownToOverUp) Queue.push_back({ParentPath(Path), &button->Actions});
        }
        if (object->ButtonState != State) SetButtonState(*object, Path, State);
    };

    if (Kind == 1 && !MousePressed) {
        MousePressed = true;
        PressedButton = under;
        if (!under.empty()) transition(under, bcOverUpToOverDown, bsDown);
    } else if (Kind == 2 && MousePressed) {
        MousePressed = false;
        if (!PressedButton.empty()) {
            if (PressedButton == under) transition(under, bcOverDownToOverUp, bsOver);
            else transition(PressedButton, bcOutDownToIdle, bsUp);
        }
        PressedButton.clear();
        if (!under.empty() && under != HoverButton) transition(under, bcIdleToOverUp, bsOver);
        HoverButton = under;
    } else if (MousePressed) {
        // While held, only the pressed button follows the pointer.
        if (!PressedButton.empty() && under != HoverButton) {
            if (HoverButton == PressedButton) transition(PressedButton, bcOverDownToOutDown, bsOver);
            else if (under == PressedButton) transition(PressedButton, bcOutDownToOverDown, bsDown);
        }
        HoverButton = under;
    } else if (under != HoverButton) {
        if (!HoverButton.empty()) transition(HoverButton, bcOverUpToIdle, bsUp);
        if (!under.empty()) transition(under, bcIdleToOverUp, bsOver);
        HoverButton = under;
    }
    RunQueue();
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
