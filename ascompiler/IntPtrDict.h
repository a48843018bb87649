// Dictionary from 32-bit integers to borrowed pointers (the class property map keyed by string
// id). Bucket = key mod bucket count, taken unsigned.
#pragma once

#include "ascompiler/StrIntDictCS.h"

template <typename T>
class TIntPtrDict : public THash<int32_t, T*, TIntDictHasher> {
public:
    using THash<int32_t, T*, TIntDictHasher>::THash;
    std::string ClassName() const override { return "TIntPtrDict"; }
};
