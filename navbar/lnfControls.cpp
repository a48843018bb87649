#include "navbar/lnfControls.h"

TlnfTimer::TlnfTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<TTimer>()) {
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](TObject*) { TimeOut(); };
}

TlnfTimer::~TlnfTimer() { timer_->SetEnabled(false); }

void TlnfTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    Restart();
}

void TlnfTimer::SetInterval(uint32_t value) {
    if (value == 0 || value == interval_) return;
    interval_ = value;
    Restart();
}

void TlnfTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = std::move(handler);
    Restart();
}

void TlnfTimer::Restart() {
    // Kill, then set again; the same system timer serves, so a restart from its own tick is safe.
    timer_->SetEnabled(false);
    if (!enabled_ || !onTimer_) return;
    timer_->SetInterval(interval_);
    timer_->SetEnabled(true);
}

uint32_t ShiftStateToMouseKeys(TShiftState shift) {
    uint32_t keys = 0;
    if (shift & ssShift) keys |= MK_SHIFT;
    if (shift & ssCtrl) keys |= MK_CONTROL;
    if (shift & ssLeft) keys |= MK_LBUTTON;
    if (shift & ssRight) keys |= MK_RBUTTON;
    if (shift & ssMiddle) keys |= MK_MBUTTON;
    return keys;
}

TlnfControlChildComponent::TlnfControlChildComponent(TControl* control, bool ownedByControlOwner)
    : TlnfComponent(ownedByControlOwner && control ? control->Owner() : nullptr) {
    Initialize();
    SetControl(control);
}

TlnfControlChildComponent::~TlnfControlChildComponent() {
    Destroying();
    if (control_ && OnRemoveFromControl) OnRemoveFromControl(this);
}
