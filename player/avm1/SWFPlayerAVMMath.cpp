/*
 * Gives the Math functions that need rules beyond the C library, and a generator: NextBits
 * advances State, which Next and NextBelow both draw from.
 */
#include "player/avm1/SWFPlayerAVMMath.h"

#include <cmath>

namespace avmlib {

double MathRound(double Value) { return std::floor(Value + 0.5); }

double MathMin(int Count, double A, double B) {
    if (Count <= 0) return INFINITY;
    // With Count 1, the result is NaN whatever A and B hold.
    if (Count < 2 || std::isnan(A) || std::isnan(B)) return NAN;
    return B < A ? B : A;
}

double MathMax(int Count, double A, double B) {
    if (Count <= 0) return -INFINITY;
    if (Count < 2 || std::isnan(A) || std::isnan(B)) return NAN;
    return B > A ? B : A;
}

double MathAtan2(double Y, double X) { return std::atan2(Y, X); }

double MathPow(double X, double Y) { return std::pow(X, Y); }

uint64_t TAVMRandom::NextBits() {
    State ^= State >> 12;
    State ^= State << 25;
    State ^= State >> 27;
    return State * 0x2545F4914F6CDD1DULL;
}

// Takes the top 53 bits and divides by 2^53, so the largest result is (2^53-1)/2^53, which is
// below 1.
double TAVMRandom::Next() { return double(NextBits() >> 11) * (1.0 / 9007199254740992.0); }

int32_t TAVMRandom::NextBelow(int32_t Limit) {
    if (Limit < 1) return 0;
    return int32_t(NextBits() % uint64_t(Limit));
}

}  // namespace avmlib
