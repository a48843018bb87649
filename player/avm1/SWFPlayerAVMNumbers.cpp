#include "player/avm1/SWFPlayerAVMNumbers.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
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

}  // namespace

std::string NumberToString(double Value) {
    if (std::isnan(Value)) return "NaN";
    if (std::isinf(Value)) return Value > 0 ? "Infinity" : "-Infinity";
    if (Value == 0) return "0";

    // 15 significant digits as d.dddddddddddddde+XX, rounded once by to_chars.
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::scientific, 14).ptr;
    std::string_view text(buffer, size_t(end - buffer));
    const bool negative = text[0] == '-';
    if (negative) text.remove_prefix(1);
    const size_t e = text.find('e');
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string result = negative ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        result += digits[0];
        if (digits.size() > 1) result += "." + digits.substr(1);
        result += exponent < 0 ? "e-" : "e+";
        result += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        result += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (size_t(exponent) + 1 >= digits.size()) {
        result += digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        result += digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    return result;
}

std::string NumberToStringRadix(double Value, int32_t Radix) {
    if (Radix == 10 || Radix < 2 || Radix > 36) return NumberToString(Value);
    const int32_t integer = ToInt32(Value);
    // The magnitude as unsigned, so INT32_MIN has no overflow.
    uint32_t magnitude = integer < 0 ? 0u - uint32_t(integer) : uint32_t(integer);
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % uint32_t(Radix)]);
        magnitude /= uint32_t(Radix);
    } while (magnitude);
    return integer < 0 ? "-" + digits : digits;
}

double StringToNumber(std::string_view Text, const TAVMOptions& Options) {
    Text = SkipSpace(Text);
    if (Options.SWFVersion <= 4) {
        const size_t length = DecimalPrefix(Text);
        return length ? DecimalValue(Text.substr(0, length)) : 0.0;
    }
    if (Text.empty()) return NAN;

    if (Options.SWFVersion >= 6) {
        std::string_view body = Text;
        const bool negative = !body.empty() && body[0] == '-';
        if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
        size_t count = 0;
        if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
            // The digits are read as a 32-bit signed value: "0xFFFFFFFF" is -1.
            const double value = ToInt32(Digits(body.substr(2), 16, count));
            if (count == 0 || count != body.size() - 2) return NAN;
            return negative ? -value : value;
        }
        if (body.size() > 1 && body[0] == '0') {
            const double value = Digits(body, 8, count);
            if (count == body.size()) return negative ? -value : value;
        }
    }
    const size_t length = DecimalPrefix(Text);
    if (length == 0 || length != Text.size()) return NAN;
    return DecimalValue(Text);
}

double ParseInt(std::string_view Text, std::optional<int32_t> Radix) {
    if (Radix && (*Radix < 2 || *Radix > 36)) return NAN;
    Text = SkipSpace(Text);
    bool negative = false;
    if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
        negative = Text[0] == '-';
        Text.remove_prefix(1);
    }
    const bool hexPrefix = Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
    int radix = Radix.value_or(10);
    if (!Radix) {
        if (hexPrefix) radix = 16;
        else if (!Text.empty() && Text[0] == '0') radix = 8;
    }
    if (radix == 16 && hexPrefix) Text.remove_prefix(2);
    size_t count = 0;
    const double value = Digits(Text, radix, count);
    if (count == 0) return NAN;
    return negative ? -value : value;
}

double ParseFloat(std::string_view Text) {
    Text = SkipSpace(Text);
    const size_t length = DecimalPrefix(Text);
    return length ? DecimalValue(Text.substr(0, length)) : NAN;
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
