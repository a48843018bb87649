// A window-less timer component that runs on the application's timer machinery, and the shift
// state to mouse-key conversion of the library.
#pragma once
#include <cstdint>
#include <memory>
#include "forms/Controls.h"
#include "forms/Forms.h"
#include "navbar/lnfClasses.h"

class TlnfTimer : public TComponent {
public:
    explicit TlnfTimer(TComponent* owner = nullptr);
    ~TlnfTimer() override;
    std::string ClassName() const override { return "TlnfTimer"; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    uint32_t Interval() const { return interval_; }
    // 0 is ignored.
    void SetInterval(uint32_t value);
    void SetOnTimer(TNotifyEvent handler);
    bool TimerOn() const { return timer_->Enabled(); }

protected:
    virtual void TimeOut() {
        if (onTimer_) onTimer_(this);
    }

private:
    void Restart();
    bool enabled_ = true;
    uint32_t interval_ = 1000;
    TNotifyEvent onTimer_;
    std::unique_ptr<TTimer> timer_;   // enabled while the timer is on
};

uint32_t ShiftStateToMouseKeys(TShiftState shift);

// The library's cursors, registered with the screen's cursor list by RegisterLibraryCursors.
constexpr TCursor crlnfDragCopy = 2100, crlnfFullScroll = 2101, crlnfHorScroll = 2102, crlnfVerScroll = 2103,
                  crlnfUpScroll = 2104, crlnfRightScroll = 2105, crlnfDownScroll = 2106, crlnfLeftScroll = 2107,
                  crlnfRemove = 2108, crlnfVertSize = 2109, crlnfHorzSize = 2110, crlnfMultiDrag = 2111,
                  crlnfNoDrop = 2112, crlnfDrag = 2113, crlnfColorPicker = 2114;
// The system hand stands for the library's hand cursor.
constexpr TCursor crlnfHand = crHandPoint;
// Draws the fifteen cursors and registers them (again after the screen list was cleared).
void RegisterLibraryCursors();

// A component that belongs to a control: the control is its parent in form streams, and it
// leaves the control when it is freed.
class TlnfControlChildComponent : public TlnfComponent {
public:
    explicit TlnfControlChildComponent(TComponent* owner = nullptr) : TlnfComponent(owner) { Initialize(); }
    // With ownedByControlOwner the control's owner owns the component.
    TlnfControlChildComponent(TControl* control, bool ownedByControlOwner);
    ~TlnfControlChildComponent() override;
    std::string ClassName() const override { return "TlnfControlChildComponent"; }
    TControl* Control() const { return control_; }
    virtual void SetControl(TControl* control) { control_ = control; }
    bool IsDestroying() const { return ComponentState() & csDestroying; }
    TComponent* GetParentComponent() const override { return control_; }
    bool HasParent() const override { return control_ != nullptr; }
    // Called on the control when a child component leaves it.
    std::function<void(TlnfControlChildComponent*)> OnRemoveFromControl;

protected:
    virtual void Initialize() {}

private:
    TControl* control_ = nullptr;
};
