// The Math class's functions where the original player's results differ from a plain call of the
// C library, its constants, and the seedable generator behind Math.random and random(n). The
// one-argument functions (abs, sin, cos, tan, exp, log, sqrt, floor, ceil, atan, asin, acos) are
// the C library's own on the converted argument, NaN when it is missing.
#pragma once

#include <cstdint>

namespace avmlib {

// Math.E, Math.LN10, Math.LN2, Math.LOG10E, Math.LOG2E, Math.PI, Math.SQRT1_2, Math.SQRT2.
constexpr double kMathE = 2.718281828459045;
constexpr double kMathLN10 = 2.302585092994046;
constexpr double kMathLN2 = 0.6931471805599453;
constexpr double kMathLOG10E = 0.4342944819032518;
constexpr double kMathLOG2E = 1.4426950408889634;
constexpr double kMathPI = 3.141592653589793;
constexpr double kMathSQRT1_2 = 0.7071067811865476;
constexpr double kMathSQRT2 = 1.4142135623730951;

// Math.round: floor(x + 0.5), so halves round up (-12.5 gives -12); NaN and infinities stay.
double MathRound(double Value);

// Math.min and Math.max take two arguments: with none they give +Infinity and -Infinity, with
// fewer than two (the second then undefined) or a NaN among them NaN; further arguments are
// ignored. Count is the number of arguments the script passed.
double MathMin(int Count, double A, double B);
double MathMax(int Count, double A, double B);

// Math.atan2(y, x): the C library's atan2, NaN when either argument is missing or NaN.
double MathAtan2(double Y, double X);

// Math.pow(x, y): the C library's pow, which unlike ECMAScript gives 1 for pow(1, NaN) and
// pow(+-1, +-Infinity).
double MathPow(double X, double Y);

// The generator of Math.random and the global random(n): xorshift64* seeded by the player, so a
// movie plays the same numbers when the player is given the same seed.
class TAVMRandom {
public:
    explicit TAVMRandom(uint64_t Seed = 0x2545F4914F6CDD1DULL) { SetSeed(Seed); }
    void SetSeed(uint64_t Seed) { State = Seed ? Seed : 0x2545F4914F6CDD1DULL; }
    // Math.random(): a number in [0, 1) with 53 random bits.
    double Next();
    // random(n): an integer in [0, n) for n >= 1 (ToInt32 of the argument), 0 otherwise.
    int32_t NextBelow(int32_t Limit);

private:
    uint64_t NextBits();
    uint64_t State;
};

}  // namespace avmlib
