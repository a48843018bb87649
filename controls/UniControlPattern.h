// What every control of the set adds to its framework class: the set's action link for its
// kind, the take-over of an action's texts, and its hint prepared for the set's hint window.
#pragma once

#include "controls/UniActnList.h"
#include "controls/UniGraphics.h"

template <class Base>
class TUniControl : public Base {
public:
    using Base::Base;

protected:
    void ActionChange(TBasicAction* sender, bool checkDefaults) override {
        TakeOverActionText(this, sender, checkDefaults);
        Base::ActionChange(sender, checkDefaults);
    }
    std::unique_ptr<TControlActionLink> CreateActionLink() override { return WideActionLinkClass(this); }
    intptr_t HintShow(THintInfo& info) override {
        PrepareWideHint(info);
        return Base::HintShow(info);
    }
};
