// The compiler's vector of 8-bit strings (string table contents, include paths).
#pragma once

#include <string>

#include "ascompiler/ObjVec.h"

class TStrVector : public TVector<std::string> {
public:
    std::string ClassName() const override { return "TStrVector"; }
};
