#include "player/avm1/SWFPlayerAVMNumbers.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace avmlib {

namespace {

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The value of an ASCII digit or letter in radixes up to 36, or 99 for anything else.
int DigitValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'z') return C - 'a' + 10;
    if (C >= 'A' && C <= 'Z') return C - 'A' + 10;
    return 99;
}

std::string_view SkipSpace(std::string_view Text) {
    size_t at = 0;
    while (at < Text.size() && IsSpace(Text[at])) ++at;
    return Text.substr(at);
}

// Length of the longest decimal number at the start of Text (sign, digits, optional fraction,
// optional exponent), 0 when Text does not start with one. A dangling "e" is not part of it.
size_t DecimalPrefix(std::string_view Text) {
    size_t at = 0;
    if (at < Text.size() && (Text[at] == '+' || Text[at] == '-')) ++at;
    size_t digits = 0;
    while (at < Text.size() && IsDigit(Text[at])) ++at, ++digits;
    if (at < Text.size() && Text[at] == '.') {
        ++at;
        while (at < Text.size() && IsDigit(Text[at])) ++at, ++digits;
    }
    if (digits == 0) return 0;
    if (at < Text.size() && (Text[at] == 'e' || Text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < Text.size() && (Text[exponent] == '+' || Text[exponent] == '-')) ++exponent;
        if (exponent < Text.size() && IsDigit(Text[exponent])) {
            while (exponent < Text.size() && IsDigit(Text[exponent])) ++exponent;
            at = exponent;
        }
    }
    return at;
}

// Converts a decimal number already checked by DecimalPrefix, independent of the process locale
// (the host may have set a locale whose decimal point is a comma).
double DecimalValue(std::string_view Number) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string copy(Number);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

// Accumulates digits of Radix from Text; Count receives the number of digits read.
double Digits(std::string_view Text, int Radix, size_t& Count) {
    double value = 0;
    Count = 0;
    while (Count < Text.size() && DigitValue(Text[Count]) < Radix) value = value * Radix + DigitValue(Text[Count++]);
    return value;
}

// The same read as a signed 32-bit value, every digit kept however many there are: the bits
// above the lowest 32 fall away ("0xFFFFFFFF" and "037777777777" are -1).
double WrappedDigits(std::string_view Text, int Radix, size_t& Count) {
    uint32_t value = 0;
    Count = 0;
    while (Count < Text.size() && DigitValue(Text[Count]) < Radix)
        value = value * uint32_t(Radix) + uint32_t(DigitValue(Text[Count++]));
    return int32_t(value);
}

}  // namespace

namespace {

// The text of a number from its sign, its significant digits (at most 15, no trailing zeros
// needed) and its decimal exponent: fixed notation for exponents -5..14, else d.ddde+X / d.ddde-X.
std::string DigitsToText(bool Negative, std::string Digits, int Exponent) {
    while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
    std::string result = Negative ? "-" : "";
    if (Exponent < -5 || Exponent >= 15) {
        result += Digits[0];
        if (Digits.size() > 1) result += "." + Digits.substr(1);
        result += Exponent < 0 ? "e-" : "e+";
        result += std::to_string(std::abs(Exponent));
    } else if (Exponent < 0) {
        result += "0." + std::string(size_t(-Exponent - 1), '0') + Digits;
    } else if (size_t(Exponent) + 1 >= Digits.size()) {
        result += Digits + std::string(size_t(Exponent) + 1 - Digits.size(), '0');
    } else {
        result += Digits.substr(0, size_t(Exponent) + 1) + "." + Digits.substr(size_t(Exponent) + 1);
    }
    return result;
}

}  // namespace

namespace {

// Rounds a digit string up by one in its last place; a carry past the first digit gives "1" and
// raises Exponent.
void RoundUp(std::string& Digits, int& Exponent) {
    size_t at = Digits.size();
    while (at > 0 && Digits[at - 1] == '9') Digits[--at] = '0';
    if (at > 0) {
        ++Digits[at - 1];
        return;
    }
    Digits = "1";
    ++Exponent;
}

// The 15 significant digits of Magnitude (finite, above 0) rounded from its exact decimal value,
// half away from zero, and its decimal exponent (one higher where the rounding carries).
void ExactDigits(double Magnitude, std::string& Digits, int& Exponent) {
    // Twenty-five digits decide almost always; only where the 16th and those after it read
    // 5000000000 or 4999999999 can the exact value lie on the other side, and then the whole
    // expansion, which ends within 767 digits for every double, is written.
    char buffer[800];
    const auto write = [&](int Precision) {
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, Magnitude, std::chars_format::scientific, Precision).ptr;
        return std::string_view(buffer, size_t(end - buffer));
    };
    std::string_view text = write(24);
    const std::string_view decider = text.substr(16, 10);
    if (decider == "5000000000" || decider == "4999999999") text = write(780);
    Exponent = std::atoi(std::string(text.substr(text.find('e') + 1)).c_str());
    Digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, 14));
    if (text[16] >= '5') RoundUp(Digits, Exponent);
}

// The 15 digits as the original finds them for a number it writes with an exponent: the magnitude
// divided by the power of ten that leaves a 15-digit integer part, in doubles, then rounded half
// up, so that the division's own rounding shows in the last digit. A power below 1e-308 would
// have lost digits, so the division then goes through 1e-308 first.
void DivisionDigits(double Magnitude, std::string& Digits, int& Exponent) {
    const auto scaled = [Magnitude](int Exponent) {
        const int power = Exponent - 14;
        return power < -308 ? Magnitude / 1e-308 / std::pow(10.0, power + 308) : Magnitude / std::pow(10.0, power);
    };
    Exponent = int(std::floor(std::log10(Magnitude)));
    double scaledValue = scaled(Exponent);
    if (scaledValue < 1e14) scaledValue = scaled(--Exponent);
    else if (scaledValue >= 1e15) scaledValue = scaled(++Exponent);
    double integer = std::floor(scaledValue + 0.5);
    if (integer >= 1e15) {
        integer = 1e14;
        ++Exponent;
    }
    Digits = std::to_string(uint64_t(integer));
}

}  // namespace

std::string NumberToString(double Value) {
    if (std::isnan(Value)) return "NaN";
    if (std::isinf(Value)) return Value > 0 ? "Infinity" : "-Infinity";
    if (Value == 0) return "0";

    // 15 significant digits. A number written in fixed notation (exponent -5 to 14) has them
    // rounded from its exact decimal value, half away from zero (0.9725189208984375 gives
    // 0.972518920898438); one written with an exponent has them from a division in doubles, whose
    // rounding shows in the last digit (1.234567891234565e-6 gives 1.23456789123457e-6 where exact
    // rounding gives ...456e-6).
    const double magnitude = std::fabs(Value);
    std::string digits;
    int exponent = 0;
    if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
        digits = std::to_string(uint64_t(magnitude));   // a whole number has its digits exactly
        exponent = int(digits.size()) - 1;
    } else {
        ExactDigits(magnitude, digits, exponent);
        if (exponent < -5 || exponent >= 15) DivisionDigits(magnitude, digits, exponent);
    }
    return DigitsToText(Value < 0, digits, exponent);
}

std::string NumberToStringRadix(double Value, int32_t Radix) {
    if (Radix == 10 || Radix < 2 || Radix > 36) return NumberToString(Value);
    // NaN and the infinities are the lowest 32-bit value, as a processor's conversion gives it.
    const int32_t integer = std::isfinite(Value) ? ToInt32(Value) : std::numeric_limits<int32_t>::min();
    // The original negates a negative value in 32 bits and takes its digits by signed division:
    // the lowest value stays negative, and its digits come out as the characters below '0'.
    int32_t rest = integer < 0 ? int32_t(0u - uint32_t(integer)) : integer;
    std::string digits;
    do {
        const int32_t digit = rest % Radix;
        digits.insert(digits.begin(), digit >= 0 ? "0123456789abcdefghijklmnopqrstuvwxyz"[digit] : char('0' + digit));
        rest /= Radix;
    } while (rest != 0);
    return integer < 0 ? "-" + digits : digits;
}

double StringToNumber(std::string_view Text, const TAVMOptions& Options) {
    const std::string_view written = Text;
    Text = SkipSpace(Text);
    if (Options.SWFVersion <= 4) {
        const size_t length = DecimalPrefix(Text);
        return length ? DecimalValue(Text.substr(0, length)) : 0.0;
    }
    if (Text.empty()) return NAN;

    // Hexadecimal and octal forms only where the text starts with them (" 010" is ten); octal
    // may follow a sign ("-010" is -8).
    if (Options.SWFVersion >= 6 && Text.size() == written.size()) {
        std::string_view body = Text;
        bool negative = body[0] == '-';
        if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
        size_t count = 0;
        // The "0x" prefix counts only at the very start: "-0x10" is no number, "0x-10" is -16.
        if (body.size() == Text.size() && body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
            // A sign may follow the prefix too ("0x-10" is -16).
            body.remove_prefix(2);
            if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
                negative = negative != (body[0] == '-');
                body.remove_prefix(1);
            }
            const double value = WrappedDigits(body, 16, count);
            if (count == 0 || count != body.size()) return NAN;
            return negative ? -value : value;
        }
        if (body.size() > 1 && body[0] == '0') {
            const double value = WrappedDigits(body, 8, count);
            if (count == body.size()) return negative ? -value : value;
        }
    }
    const size_t length = DecimalPrefix(Text);
    if (length == 0) return NAN;
    // An exponent mark that ends the text with no digits after it ("2e", "-56e+") is ignored.
    const std::string_view rest = Text.substr(length);
    const bool danglingExponent = !rest.empty() && (rest[0] == 'e' || rest[0] == 'E') &&
                                  (rest.size() == 1 || (rest.size() == 2 && (rest[1] == '+' || rest[1] == '-')));
    if (length != Text.size() && !danglingExponent) return NAN;
    return DecimalValue(Text.substr(0, length));
}

double ParseInt(std::string_view Text, std::optional<int32_t> Radix) {
    if (Radix && (*Radix < 2 || *Radix > 36)) return NAN;
    // A "0x" prefix counts only at the very start, and goes whatever the radix ("0x100" in radix
    // 36 is 1296); hexadecimal without one. After a sign, "-0x" loses the sign and the "0" only.
    const auto hexAt = [&](size_t At) {
        return Text.size() >= At + 2 && Text[At] == '0' && (Text[At + 1] == 'x' || Text[At + 1] == 'X');
    };
    int radix = Radix.value_or(10);
    if (hexAt(0)) {
        Text.remove_prefix(2);
        if (!Radix) radix = 16;
    } else if (!Text.empty() && (Text[0] == '-' || Text[0] == '+') && hexAt(1)) {
        Text.remove_prefix(2);
        if (!Radix) radix = 16;
    } else if (!Radix && !Text.empty()) {
        // Octal where the whole text is a sign, a 0 and octal digits ("077 " is decimal).
        const std::string_view body = Text[0] == '-' || Text[0] == '+' ? Text.substr(1) : Text;
        size_t count = 0;
        if (!body.empty() && body[0] == '0') {
            const double value = Digits(body, 8, count);
            if (count == body.size()) return Text[0] == '-' ? -value : value;
        }
    }
    Text = SkipSpace(Text);
    bool negative = false;
    if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
        negative = Text[0] == '-';
        Text.remove_prefix(1);
    }
    size_t count = 0;
    const double value = Digits(Text, radix, count);
    if (count == 0) return NAN;
    return negative ? -value : value;
}

double ParseFloat(std::string_view Text) {
    // Each digit after the point adds its tenth, hundredth, ... as the original player sums them
    // (".1499999" is a little above 0.1499999); further points are passed over, and after one
    // the exponent is no longer read. The exponent wraps to 32 bits.
    Text = SkipSpace(Text);
    size_t at = 0;
    bool negative = false;
    if (at < Text.size() && (Text[at] == '+' || Text[at] == '-')) negative = Text[at++] == '-';
    double value = 0;
    bool digits = false, morePoints = false;
    for (; at < Text.size() && IsDigit(Text[at]); ++at, digits = true) value = value * 10 + (Text[at] - '0');
    if (at < Text.size() && Text[at] == '.') {
        double scale = 0.1;
        for (++at; at < Text.size(); ++at) {
            if (IsDigit(Text[at])) {
                value += (Text[at] - '0') * scale;
                scale /= 10;
                digits = true;
            } else if (Text[at] == '.') {
                morePoints = true;
            } else {
                break;
            }
        }
    }
    if (!digits) return NAN;
    if (!morePoints && at < Text.size() && (Text[at] == 'e' || Text[at] == 'E')) {
        size_t next = at + 1;
        const bool negativeExponent = next < Text.size() && Text[next] == '-';
        if (next < Text.size() && (Text[next] == '-' || Text[next] == '+')) ++next;
        uint32_t exponent = 0;
        const size_t first = next;
        for (; next < Text.size() && IsDigit(Text[next]); ++next) exponent = exponent * 10 + uint32_t(Text[next] - '0');
        if (next > first) {
            const int64_t power = negativeExponent ? -int64_t(int32_t(exponent)) : int64_t(int32_t(exponent));
            value *= std::pow(10.0, double(power));
        }
    }
    return negative ? -value : value;
}

double ToInteger(double Value) {
    if (std::isnan(Value)) return 0;
    return std::trunc(Value);
}

uint32_t ToUint32(double Value) {
    if (!std::isfinite(Value)) return 0;
    // fmod keeps the exact value of every double; the result is below 2^32 in magnitude.
    double wrapped = std::fmod(std::trunc(Value), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return uint32_t(wrapped);
}

int32_t ToInt32(double Value) { return int32_t(ToUint32(Value)); }

double WholeInt32(double Value, bool Nearest) {
    const double whole = Nearest ? std::nearbyint(Value) : std::trunc(Value);
    return std::isnan(whole) || whole < -2147483648.0 || whole > 2147483647.0 ? -2147483648.0 : whole;
}

uint16_t ToUint16(double Value) { return uint16_t(ToUint32(Value) & 0xFFFF); }

int64_t ToIndex(double Value) {
    if (std::isnan(Value)) return 0;
    constexpr double limit = 9007199254740992.0;  // 2^53
    if (Value >= limit) return int64_t(limit);
    if (Value <= -limit) return -int64_t(limit);
    return int64_t(Value);
}

bool IsNaN(double Value) { return std::isnan(Value); }
bool IsFinite(double Value) { return std::isfinite(Value); }

}  // namespace avmlib
