// A concrete base view for tests of the parts that attach to views: no image of its own (a test
// may hand one out), a paint-lock count, and nothing else.
#pragma once

#include <cstdint>

#include "imagecore/ieviewservices.h"

namespace ietest {

class TTestView : public TIEView {
public:
    using TIEView::TIEView;
    TIEBitmap* GetAlphaChannel() override { return nullptr; }
    bool HasAlphaChannel() override { return false; }
    void RemoveAlphaChannel(bool merge) override { (void)merge; }
    void BeginPaintLock() override { ++paintLock_; }
    int32_t EndPaintLock() override {
        if (paintLock_ > 0) --paintLock_;
        if (paintLock_ == 0) Update();
        return paintLock_;
    }
    int32_t EndPaintLockNoRepaint() override {
        if (paintLock_ > 0) --paintLock_;
        return paintLock_;
    }
    int32_t PaintLockCount() const { return paintLock_; }

private:
    int32_t paintLock_ = 0;
};

}  // namespace ietest
