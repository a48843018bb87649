// Number conversions of the player's ActionScript 1/2 runtime, as plain functions on doubles and
// UTF-8 strings: number to text (trace, String(n), n.toString(radix)), text to number per SWF
// version, parseInt, parseFloat and the integer conversions the operators and classes use.
//
// Conversions of the other primitive values stay with the caller, which owns the value type:
//   undefined -> number: 0 in SWF 6 and earlier, NaN in SWF 7 and later
//   null      -> number: 0 in SWF 6 and earlier, NaN in SWF 7 and later
//   true/false -> 1/0 in every version
//   undefined -> string: "" in SWF 6 and earlier, "undefined" in SWF 7 and later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace avmlib {

// What the conversions need to know of the movie.
struct TAVMOptions {
    int SWFVersion = 10;  // the version byte of the movie whose script runs
};

// The text of a number: up to 15 significant digits, fixed notation for decimal exponents -5..14
// and otherwise d.ddde+X / d.ddde-X; "NaN", "Infinity", "-Infinity"; -0 gives "0". In fixed
// notation the digits are rounded from the exact decimal value, half away from zero; with an
// exponent they come from a division by a power of ten in doubles, rounded half up.
std::string NumberToString(double Value);

// Number.prototype.toString(radix): radix 10, or one outside 2..36, gives NumberToString; other
// radixes write the number's ToInt32 value (fraction dropped, wrapped to 32 bits) with a leading
// "-" when negative and lower-case digits.
std::string NumberToStringRadix(double Value, int32_t Radix);

// ToNumber of a string. SWF 4 and earlier: the longest decimal prefix after leading white space,
// 0 when there is none (so "", "abc" give 0 and "12ab" gives 12). SWF 5 and later: the whole text
// after leading white space must be a number, else NaN ("" gives NaN); "0x"/"0X" followed by hex
// digits is hexadecimal and a leading 0 followed only by octal digits is octal, both wrapped to a
// signed 32-bit value ("0xFFFFFFFF" and "037777777777" give -1; SWF 6 and later, with an optional
// sign, and a sign after "0x" too, only where the text does not start with white space), otherwise
// decimal with an optional fraction and exponent.
double StringToNumber(std::string_view Text, const TAVMOptions& Options);

// parseInt(text, radix): "0x"/"0X" at the very start is skipped whatever the radix and means
// hexadecimal without one (after a sign, the sign and the "0" are skipped); without a radix, a
// text that is all a signed octal number with a leading 0 is octal; else leading white space and
// a sign are skipped and digits read in the radix (10 by default) up to the first invalid one. No
// digit, or a radix outside 2..36, gives NaN.
double ParseInt(std::string_view Text, std::optional<int32_t> Radix = std::nullopt);

// parseFloat(text): the decimal number at the start after leading white space (sign, digits,
// fraction digits summed one by one, further points passed over, exponent wrapped to 32 bits),
// NaN when there is none.
double ParseFloat(std::string_view Text);

// ECMAScript ToInteger: NaN gives 0, infinities stay, everything else is truncated toward zero.
double ToInteger(double Value);

// ToInt32 and ToUint32: NaN and infinities give 0, other values are truncated and wrapped modulo
// 2^32 (no undefined behaviour for huge values).
int32_t ToInt32(double Value);
// A number as a 32-bit whole number the way the processor converts it (no wrap): rounded to the
// nearest, halves to the even one (Nearest), or cut toward zero; NaN and what falls outside 32 bits
// give -2^31.
double WholeInt32(double Value, bool Nearest = false);
uint32_t ToUint32(double Value);

// ToUint16 for character codes: the ToUint32 value modulo 65536.
uint16_t ToUint16(double Value);

// An argument as a string or array index: NaN gives 0, infinities and values beyond +-2^53 are
// clamped, the rest truncated toward zero (no wrap, unlike ToInt32).
int64_t ToIndex(double Value);

// isNaN and isFinite of the global functions, on a value already converted to a number.
bool IsNaN(double Value);
bool IsFinite(double Value);

}  // namespace avmlib
