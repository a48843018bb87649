/*
 * Holds the capacity growth rule and the range errors shared by all vectors. Capacity is counted
 * here on its own and only ever grows.
 */
#include "ascompiler/ObjVec.h"

// From the starting 4 the steps go 8, 12, 28, 44, 60, 76, then 95 (76 + 76/4).
int32_t TBaseVector::GrownCapacity(int32_t Capacity) {
    if (Capacity > 64) return Capacity + Capacity / 4;
    if (Capacity > 8) return Capacity + 16;
    return Capacity + 4;
}

void TBaseVector::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count_)
        throw EVectorRangeError(Format("%s: bounds check error. Incorrect index = %d", ClassName(), Index), Index);
}

void TBaseVector::RaiseEmpty(const char* Operation) const {
    throw EVectorRangeError(Format("%s: Invalid %s call. Vector is empty.", ClassName(), Operation), -1);
}

void TBaseVector::GrowIfFull() {
    if (Count_ >= Capacity_) Capacity_ = GrownCapacity(Capacity_);
}

void TBaseVector::SetCapacityAtLeast(int32_t Capacity) {
    if (Capacity > Capacity_) Capacity_ = Capacity;
}
