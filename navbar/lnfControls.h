// A window-less timer component that runs on the application's timer machinery, and the shift
// state to mouse-key conversion of the library.
#pragma once
#include <cstdint>
#include <memory>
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
