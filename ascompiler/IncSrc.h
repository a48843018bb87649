// The state of a file suspended by an include line, and the include stack that holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ascompiler/LexLib.h"
#include "ascompiler/ObjVec.h"

class TSourceState : public TObject {
public:
    std::unique_ptr<TLexInput> Input;   // the suspended input with what was given back to it
    int32_t Line = 1;
    int32_t Column = 0;
    std::string FileName;
    std::string ClassName() const override { return "TSourceState"; }
};

class TSourceStateVector : public TObjectVector<TSourceState> {
public:
    TSourceStateVector() : TObjectVector(true) {}
    std::string ClassName() const override { return "TSourceStateVector"; }
};
