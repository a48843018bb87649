// Typed vectors of scopes: the context's scope stack (not owning).
#pragma once

#include "ascompiler/IdentTbl.h"
#include "ascompiler/ObjVec.h"

class TIdentTableVector : public TObjectVector<TIdentTable> {
public:
    using TObjectVector::TObjectVector;
    std::string ClassName() const override { return "TIdentTableVector"; }
};
