// The hint action of the set: executed with the application's UTF-16 hint.
#pragma once

#include "controls/UniActnList.h"

class TUniHintAction : public THintAction, public IWideAction {
public:
    using THintAction::THintAction;
    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TUniHintAction"; }
};
