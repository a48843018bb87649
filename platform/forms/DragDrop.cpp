// Drag and drop between controls: one drag at a time, driven by the source's mouse messages.
#include <cstdlib>

#include "forms/Forms.h"
#include "forms/WidgetSet.h"

// The plain cursor pair: crDrag over a target that accepts, crNoDrop everywhere else.
TCursor TDragObject::GetDragCursor(bool accepted, int, int) { return accepted ? crDrag : crNoDrop; }

TCursor TDragControlObject::GetDragCursor(bool accepted, int, int) {
    // Without a control, or where the target refuses, the cursor is crNoDrop; otherwise it is the
    // dragged control's own DragCursor.
    return accepted && control_ ? control_->DragCursor() : crNoDrop;
}

// The drag in progress (main thread only).
class TDragManager {
public:
    // One manager for the whole program, so at most one drag is ever in progress.
    static TDragManager& Get() {
        static TDragManager manager;
        return manager;
    }

    // A drag is active from Begin until Finish, but started only once a drag object exists, which
    // comes later when a threshold applies.
    bool Active() const { return source_ != nullptr; }
    bool Started() const { return object_ != nullptr; }
    TControl* Source() const { return source_; }

    // Starts at the mouse's last known position.
    void Begin(TControl* source, bool immediate, int threshold, TPoint at) {
        // A second Begin while a drag is active is ignored.
        if (source_) return;
        source_ = source;
        // A negative threshold means the default of 5 pixels.
        threshold_ = threshold < 0 ? 5 : threshold;
        start_ = at;
        if (immediate) {
            Start();
            if (Started()) MoveTo(at);
        }
    }

    // The mouse moved to a screen point with the button held.
    void MoveTo(TPoint screen) {
        if (!source_) return;
        if (!Started()) {
            // Until the drag has started, the movement must reach the threshold on at least one
            // axis. With threshold 5 from (100,100), (104,104) still waits, while (105,100) starts
            // the drag.
            if (std::abs(screen.X - start_.X) < threshold_ && std::abs(screen.Y - start_.Y) < threshold_) return;
            Start();
            // Start leaves the drag unstarted when the source's start handler ended it.
            if (!Started()) return;
        }
        TControl* target = FindTarget(screen);
        TDragObject* object = object_;
        if (target != object->dragTarget_) {
            if (object->dragTarget_) Over(object->dragTarget_, screen, TDragState::dsDragLeave);
            // Drag handlers may call EndDrag, which clears object_ and can free the object;
            // comparing with the saved pointer stops work on a drag that is over.
            if (object_ != object) return;   // a handler ended the drag
            object->dragTarget_ = target;
            // Acceptance is asked afresh from the new target; the old target's answer is never
            // carried over.
            accepted_ = false;
            if (target) accepted_ = Over(target, screen, TDragState::dsDragEnter);
        } else if (target) {
            accepted_ = Over(target, screen, TDragState::dsDragMove);
        }
        if (object_ != object) return;
        object->dragPos_ = screen;
        TPoint local = target ? target->ScreenToClient(screen) : screen;
        // The cursor is chosen at the target's client coordinates, or at the screen point when no
        // control is under the mouse.
        Screen().SetCursor(object->GetDragCursor(accepted_ && target, local.X, local.Y));
    }

    // The button came up (drop) or the drag was cancelled.
    void Finish(bool drop) {
        if (!source_) return;
        TControl* source = source_;
        TDragObject* object = object_;
        // The drag is cleared before any handler runs, so handlers that call back into the manager
        // find no drag and return.
        source_ = nullptr;
        object_ = nullptr;
        if (!object) return;   // the mouse never moved far enough: no drag happened
        Screen().SetCursor(crDefault);
        TControl* target = object->dragTarget_;
        // A drop needs the button release, a target, and that target's last answer being accept.
        object->dropped_ = drop && target && accepted_;
        object->cancelling_ = !drop;
        TPoint local = target ? target->ScreenToClient(object->dragPos_) : object->dragPos_;
        // object is passed explicitly because object_ is already cleared; a target that gets no
        // drop is told that the drag left it.
        if (target && !object->dropped_) Over(target, object->dragPos_, TDragState::dsDragLeave, object);
        if (object->dropped_) target->DragDrop(SourceOf(object, source), local.X, local.Y);
        // liveSource_ is false only while Forget cancels the drag of a destroyed source, whose
        // DoEndDrag must not run.
        if (liveSource_) source->DoEndDrag(object->dropped_ ? target : nullptr, local.X, local.Y);
        // The default object is freed last, after every handler that could see it.
        owned_.reset();
    }

    void Forget(TControl* control) {
        if (control == source_) {
            liveSource_ = false;
            Finish(false);
            liveSource_ = true;
        }
        // A destroyed target is cleared so that no later leave or drop message reaches it.
        if (object_ && object_->dragTarget_ == control) object_->dragTarget_ = nullptr;
    }

private:
    void Start() {
        TDragObject* object = nullptr;
        // The source's handler may supply its own drag object, which the manager does not take
        // over.
        source_->DoStartDrag(object);
        if (!source_) return;   // the handler ended it
        if (!object) {
            // Otherwise a control object for the source is made here and kept until Finish.
            owned_ = std::make_unique<TDragControlObject>(source_);
            object = owned_.get();
        }
        object_ = object;
        accepted_ = false;
    }

    // Handlers see a dragged control as the source, any other drag object as itself.
    static TObject* SourceOf(TDragObject* object, TControl* source) {
        if (auto* controlObject = dynamic_cast<TDragControlObject*>(object)) return controlObject->Control() ? controlObject->Control() : source;
        return object;
    }

    bool Over(TControl* target, TPoint screen, TDragState state, TDragObject* object = nullptr) {
        if (!object) object = object_;
        TPoint local = target->ScreenToClient(screen);
        bool accept = false;
        // During Finish source_ is already cleared, so the target stands in when a control object
        // has no control.
        target->DragOver(SourceOf(object, source_ ? source_ : target), local.X, local.Y, state, accept);
        return accept;
    }

    // The innermost enabled, visible control of a shown form under a screen point; the active
    // form first.
    static TControl* FindTarget(TPoint screen) {
        std::vector<TCustomForm*> forms;
        // The active form is tried first, then the others in the Screen's order; the first visible
        // form whose client area holds the point is the one searched.
        if (Screen().ActiveForm()) forms.push_back(Screen().ActiveForm());
        for (int i = 0; i < Screen().FormCount(); ++i)
            if (Screen().Forms(i) != Screen().ActiveForm()) forms.push_back(Screen().Forms(i));
        for (TCustomForm* form : forms) {
            if (!form->Visible()) continue;
            TPoint local = form->ScreenToClient(screen);
            TRect client = form->ClientRect();
            if (local.X < 0 || local.Y < 0 || local.X >= client.Width() || local.Y >= client.Height()) continue;
            TControl* found = form;
            // Descends through windowed controls to the deepest child at the point; a form with no
            // child there is the target itself.
            for (;;) {
                auto* parent = dynamic_cast<TWinControl*>(found);
                if (!parent) break;
                TPoint at = found->ScreenToClient(screen);
                TControl* child = parent->ControlAtPos(at, false, true);
                if (!child) break;
                found = child;
            }
            return found;
        }
        return nullptr;
    }

    TControl* source_ = nullptr;
    TDragObject* object_ = nullptr;
    std::unique_ptr<TDragObject> owned_;
    TPoint start_;
    int threshold_ = 5;
    bool accepted_ = false;
    bool liveSource_ = true;
};

namespace {
// Where the mouse was last seen by a control, in screen coordinates.
TPoint& LastMouse() {
    static TPoint at;
    return at;
}
}  // namespace

void NoteMousePosition(TPoint screen) { LastMouse() = screen; }

void TControl::BeginDrag(bool immediate, int threshold) {
    // The drag starts from the last mouse position any control recorded.
    TDragManager::Get().Begin(this, immediate, threshold, LastMouse());
}

void TControl::EndDrag(bool drop) {
    // Only the drag's source can end it.
    if (TDragManager::Get().Source() == this) TDragManager::Get().Finish(drop);
}

// False while the drag still waits for the threshold.
bool TControl::Dragging() const { return TDragManager::Get().Source() == this && TDragManager::Get().Started(); }

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // Without a handler nothing is accepted; with one, accept starts true and the handler may
    // refuse.
    accept = static_cast<bool>(OnDragOver);
    if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

// Called from the mouse handling of the control that holds the mouse: true when the message
// belonged to a drag.
bool DragMouseMessage(TControl* control, const TMessage& message) {
    TDragManager& drag = TDragManager::Get();
    if (!drag.Active() || drag.Source() != control) return false;
    TPoint screen = LastMouse();
    switch (message.Msg) {
    // Before the threshold is crossed the move is not claimed, so the control handles it as usual.
    case WM_MOUSEMOVE: drag.MoveTo(screen); return drag.Started();
    case WM_LBUTTONUP: {
        bool started = drag.Started();
        // A last move settles the target at the release point before the drop.
        if (started) drag.MoveTo(screen);
        drag.Finish(true);
        // A release before the drag started is a plain click and is passed on.
        return started;
    }
    // A right button press cancels the drag and is consumed.
    case WM_RBUTTONDOWN: drag.Finish(false); return true;
    default: return false;
    }
}

bool DragKey(uint16_t key) {
    TDragManager& drag = TDragManager::Get();
    // Escape cancels any active drag, whichever control has the key.
    if (!drag.Active() || key != VK_ESCAPE) return false;
    drag.Finish(false);
    return true;
}

void DragControlDestroyed(TControl* control) { TDragManager::Get().Forget(control); }
