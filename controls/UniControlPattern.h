// What every control of the set adds to its framework class: the set's action link for its
// kind, the take-over of an action's texts, its hint prepared for the set's hint window, and its
// place in a form stream (stored inside its parent, with the compatibility forms of its UTF-16
// properties).
#pragma once

#include <type_traits>

#include "controls/UniActnList.h"
#include "controls/UniClasses.h"
#include "controls/UniGraphics.h"

template <class Base>
class TUniControl : public Base {
public:
    using Base::Base;

    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return this->Parent(); }
    void SetParentComponent(TComponent* parent) override {
        if (auto* windowed = dynamic_cast<TWinControl*>(parent)) this->SetParent(windowed);
    }
    // A windowed control stores the controls it holds that belong to the root.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const override {
        if constexpr (std::is_base_of_v<TWinControl, Base>) {
            for (int i = 0; i < this->ControlCount(); ++i)
                if (this->Controls(i)->Owner() == root) proc(this->Controls(i));
        }
    }
    void DefineProperties(TFiler& filer) override {
        Base::DefineProperties(filer);
        DefineWideProperties(filer, *this);
    }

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
