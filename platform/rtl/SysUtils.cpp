// Runtime basics: conversions, Format, number and date helpers, files and paths.
#include "SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <ctime>
#include <limits>
#include <locale.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Exceptions

void Abort() { throw EAbort(SOperationAborted); }

// Message for an errno-style code through the standard generic error category.
std::string SysErrorMessage(int errorCode) {
    return std::error_code(errorCode, std::generic_category()).message();
}

// ---------------------------------------------------------------------------------------------
// UTF-8, UTF-7 and code pages

namespace {

// Code points from U+10000 become a surrogate pair. For U+1F600, cp - 0x10000 is 0xF600, giving
// high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00. Smaller values are stored as one
// unit.
void AppendCodePoint(WideString& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// One to four bytes, chosen by range. U+00E9 becomes 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 |
// 0x29).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Reads one code point at s[i], advancing i; a lone surrogate reads as U+FFFD.
char32_t NextCodePoint(std::u16string_view s, size_t& i) {
    char16_t c = s[i++];
    if (IsHighSurrogate(c) && i < s.size() && IsLowSurrogate(s[i])) {
        char16_t low = s[i++];
        // A valid pair combines as 0x10000 + (high - 0xD800) * 1024 + (low - 0xDC00), the reverse
        // of AppendCodePoint.
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (low - 0xDC00);
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) return 0xFFFD;
    return c;
}

}  // namespace

// Each maximal invalid subpart (a bad lead byte, or a lead byte with the valid continuation bytes
// that follow it) becomes one U+FFFD, so overlong forms, encoded surrogates and values above
// U+10FFFF never reach the program.
WideString UTF8Decode(std::string_view s) {
    WideString out;
    // One unit per input byte is the most the output can need, since every unit written consumes
    // at least one byte.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t lead = static_cast<uint8_t>(s[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int continuation = 0;
        char32_t cp = 0;
        // Only the first continuation byte has a narrowed range, set below for E0, ED, F0 and F4.
        // After that byte both bounds are reset to 80 through BF.
        uint8_t low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            // Bytes C0, C1 and F5 through FF, and continuation bytes with no lead, each become one
            // U+FFFD.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < continuation; ++k, ++j) {
            const uint8_t byte = j < s.size() ? static_cast<uint8_t>(s[j]) : 0;
            // On a bad or missing byte, j is left at that byte rather than past it, so the byte is
            // read again as the start of the next sequence. Example: E0 80 80 fails at the first
            // 80 (below A0) and yields three U+FFFD. E2 82 41 yields one U+FFFD, then 'A'.
            if (j >= s.size() || byte < low || byte > high) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (valid)
            AppendCodePoint(out, cp);
        else
            out += u'\uFFFD';
        i = j;
    }
    return out;
}

std::string UTF8Encode(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    // Lone surrogates reach AppendUtf8 as U+FFFD, so every code point written is a valid scalar
    // value.
    for (size_t i = 0; i < s.size();) AppendUtf8(out, NextCodePoint(s, i));
    return out;
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for any character outside the base64 alphabet. UTF7Decode ends a run there, and
// UTF7Encode uses it to decide whether a closing '-' is needed.
int Base64Value(char16_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Characters written as themselves: the RFC's "direct" and "optional direct" sets and white
// space. '+' (the shift character), '\' and '~' are never direct.
bool IsUtf7Direct(char16_t c) {
    // Only ASCII can be direct. Everything from 0x80 up goes through base64.
    if (c >= 0x80) return false;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    static constexpr std::string_view kOthers = "'(),-./:? \t\r\n!\"#$%&*;<=>@[]^_`{|}";
    return kOthers.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Runs of other characters are base64 of their UTF-16 units (surrogate pairs included) after a
// '+'; the run ends with '-' where the next character would otherwise be read as base64, and at
// the end of the text.
std::string UTF7Encode(std::u16string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        // A literal '+' is written as "+-", which UTF7Decode reads back as '+'.
        if (c == u'+') {
            out += "+-";
            ++i;
            continue;
        }
        if (IsUtf7Direct(c)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '+';
        uint32_t bits = 0;
        int bitCount = 0;
        // Units go in 16 bits at a time and come out 6 at a time. The mask after each unit keeps
        // only the unwritten bits, at most 4, so bits never holds more than 20. Example: U+00A3
        // gives 'A' (000000) and 'K' (001010), with the 4 bits 0011 left over.
        while (i < s.size() && !IsUtf7Direct(s[i]) && s[i] != u'+') {
            bits = (bits << 16) | s[i++];
            bitCount += 16;
            while (bitCount >= 6) {
                bitCount -= 6;
                out += kBase64Alphabet[(bits >> bitCount) & 0x3F];
            }
            bits &= (1u << bitCount) - 1;
        }
        // Leftover bits are padded with zeros to a full digit. The 0011 above becomes 001100, 'M',
        // so U+00A3 alone encodes as "+AKM-".
        if (bitCount > 0) out += kBase64Alphabet[(bits << (6 - bitCount)) & 0x3F];
        if (i == s.size() || Base64Value(s[i]) >= 0 || s[i] == u'-') out += '-';
    }
    return out;
}

// Bytes above 0x7F are not UTF-7 and become U+FFFD; the bits left over at the end of a base64 run
// (fewer than 16) are padding and dropped.
WideString UTF7Decode(std::string_view s) {
    WideString out;
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = static_cast<uint8_t>(s[i++]);
        if (c != '+') {
            out += c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
            continue;
        }
        // "+-" is a literal '+'. A '+' followed by neither '-' nor a base64 character produces
        // nothing, and the next character is read normally.
        if (i < s.size() && s[i] == '-') {
            out += u'+';
            ++i;
            continue;
        }
        uint32_t bits = 0;
        int bitCount = 0;
        int value;
        while (i < s.size() && (value = Base64Value(static_cast<uint8_t>(s[i]))) >= 0) {
            bits = (bits << 6) | static_cast<uint32_t>(value);
            bitCount += 6;
            // Every 16 bits collected make one UTF-16 unit, and surrogate pairs pass through as
            // two units unchecked. Example: "AKM" collects 18 bits, emits 0x00A3 and leaves 2 zero
            // bits that are dropped when the run ends.
            if (bitCount >= 16) {
                bitCount -= 16;
                out += static_cast<char16_t>((bits >> bitCount) & 0xFFFF);
            }
            bits &= (1u << bitCount) - 1;
            ++i;
        }
        if (i < s.size() && s[i] == '-') ++i;  // the '-' closing a run is absorbed
    }
    return out;
}

WideString AnsiToWide(std::string_view s, unsigned codePage) {
    switch (codePage) {
        case CP_ACP:
        // CP_ACP is handled exactly like CP_UTF8.
        case CP_UTF8: return UTF8Decode(s);
        case CP_UTF7: return UTF7Decode(s);
    }
    throw EConvertError(Format("Code page %u is not supported", codePage));
}

std::string WideToAnsi(std::u16string_view s, unsigned codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_UTF8: return UTF8Encode(s);
        case CP_UTF7: return UTF7Encode(s);
    }
    throw EConvertError(Format("Code page %u is not supported", codePage));
}

// ---------------------------------------------------------------------------------------------
// Float to text. A double is first written with 17 significant digits (enough to identify it),
// then rounded on those decimal digits with halves away from zero, as the framework does.

namespace {

// Decimal form shared by the formatting helpers below. Zero of either sign has empty digits and
// exponent 0.
struct DecimalFloat {
    bool negative = false;
    std::string digits;  // significant digits without trailing zeros; empty for zero
    int exponent = 0;    // value = 0.digits * 10^exponent
};

DecimalFloat ToDecimal(double value) {
    DecimalFloat d;
    d.negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0) return d;
    char buffer[64];
    // Precision 16 after the point gives 17 significant digits. Example: 0.1 is written
    // "1.0000000000000001e-01", giving digits "10000000000000001" and exponent 0, that is
    // 0.10000000000000001.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 16);
    std::string_view text(buffer, result.ptr - buffer);  // "d.dddddddddddddddde+XX"
    const size_t e = text.find('e');
    d.digits += text[0];
    d.digits += text.substr(2, e - 2);
    int exponent10 = 0;
    std::string_view expText = text.substr(e + 1);
    if (expText[0] == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent10);
    // The text has the form d.ddd × 10^e, while DecimalFloat stores 0.dddd × 10^exponent, hence
    // the +1.
    d.exponent = exponent10 + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Keeps the first `keep` significant digits, rounding half away from zero.
void RoundDigits(DecimalFloat& d, int keep) {
    // keep counts digits from the first significant one. A value with no more digits than that is
    // left as it is.
    if (keep >= static_cast<int>(d.digits.size())) return;
    // A keep below zero means even the first digit lies past the rounding position, so the value
    // becomes zero. A keep of exactly zero still rounds up when the first digit is 5 or more.
    // Example: 0.006 (digits "6", exponent -2) with 2 decimals gives keep 0 and becomes digits
    // "1", exponent -1, that is 0.01.
    if (keep < 0) {
        d.digits.clear();
    } else {
        // Only the first dropped digit matters: 5 or more rounds the magnitude up, which is half
        // away from zero.
        const bool roundUp = d.digits[keep] >= '5';
        d.digits.resize(keep);
        if (roundUp) {
            while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
            if (d.digits.empty()) {
                d.digits = "1";
                d.exponent += 1;
            } else {
                d.digits.back() += 1;
            }
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // A value rounded to nothing takes the same zero form that ToDecimal gives.
    if (d.digits.empty()) d.exponent = 0;
}

char DigitAt(const DecimalFloat& d, int position) {
    // Positions outside the stored digits read as '0'. This supplies the zeros of integer parts
    // such as 100 and pads the decimal places.
    return position >= 0 && position < static_cast<int>(d.digits.size()) ? d.digits[position] : '0';
}

std::string SpecialFloat(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Fixed notation with `decimals` places; `thousands` inserts ',' between groups of three.
std::string FixedText(double value, int decimals, bool thousands, bool withSign = true) {
    if (!std::isfinite(value)) return SpecialFloat(value);
    DecimalFloat d = ToDecimal(value);
    // The rounding position counts from the first significant digit: exponent integer digits plus
    // the decimals. Example: 1234.567 has exponent 4, so 2 decimals keep 6 digits, "123457",
    // giving "1234.57", or "1,234.57" with thousands.
    RoundDigits(d, d.exponent + decimals);
    std::string integerPart;
    for (int position = 0; position < d.exponent; ++position) integerPart += DigitAt(d, position);
    if (integerPart.empty()) integerPart = "0";
    if (thousands) {
        std::string grouped;
        const size_t count = integerPart.size();
        for (size_t i = 0; i < count; ++i) {
            // A comma goes before each digit that starts a group of three counted from the right:
            // "1234567" becomes "1,234,567".
            if (i > 0 && (count - i) % 3 == 0) grouped += ',';
            grouped += integerPart[i];
        }
        integerPart = std::move(grouped);
    }
    std::string out;
    // The sign is left out when the rounded value is zero, so -0.001 with 2 decimals gives "0.00".
    if (withSign && d.negative && !d.digits.empty()) out += '-';
    out += integerPart;
    if (decimals > 0) {
        out += '.';
        for (int k = 0; k < decimals; ++k) out += DigitAt(d, d.exponent + k);
    }
    return out;
}

// Scientific notation as "-d.dddE+ddd" with `precision` significant digits.
std::string ExponentText(double value, int precision) {
    if (!std::isfinite(value)) return SpecialFloat(value);
    DecimalFloat d = ToDecimal(value);
    // Example: 1234.5 with precision 4 rounds "12345" to "1235" and gives "1.235E+003". Zero gives
    // "0.000E+000".
    RoundDigits(d, precision);
    std::string out;
    if (d.negative && !d.digits.empty()) out += '-';
    out += DigitAt(d, 0);
    if (precision > 1) {
        out += '.';
        for (int k = 1; k < precision; ++k) out += DigitAt(d, k);
    }
    const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    char buffer[16];
    // The exponent always has a sign and at least three digits.
    std::snprintf(buffer, sizeof buffer, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + buffer;
}

// The shortest form with up to `precision` significant digits; scientific ("1E20", "1.5E-7")
// when the integer part would need more digits than that or the value is below 0.0001.
std::string GeneralText(double value, int precision) {
    if (!std::isfinite(value)) return SpecialFloat(value);
    DecimalFloat d = ToDecimal(value);
    RoundDigits(d, precision);
    // Zero of either sign, and anything that rounds to it, is written "0".
    if (d.digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    const int digitCount = static_cast<int>(d.digits.size());
    // Examples with precision 15: 1e20 has exponent 21 and gives "1E20"; 1.5e-7 has exponent -6
    // and gives "1.5E-7"; 0.00015 has exponent -3 and stays "0.00015"; 100 has digits "1" and
    // exponent 3 and gives "100". This exponent has no padding and no '+'.
    if (d.exponent > precision || d.exponent < -3) {
        out += d.digits[0];
        if (digitCount > 1) out += "." + d.digits.substr(1);
        out += "E" + std::to_string(d.exponent - 1);
    } else if (d.exponent <= 0) {
        out += "0." + std::string(-d.exponent, '0') + d.digits;
    } else {
        for (int position = 0; position < d.exponent; ++position) out += DigitAt(d, position);
        if (digitCount > d.exponent) out += "." + d.digits.substr(d.exponent);
    }
    return out;
}

// The en-US money form: "$1,234.50", negative "($1,234.50)".
std::string CurrencyText(double value, int decimals) {
    if (!std::isfinite(value)) return SpecialFloat(value);
    std::string body = FixedText(value, decimals, true, false);
    // The sign comes from the value but is shown only when the rounded text has a non-zero digit.
    // So -0.001 gives "$0.00", and -1234.5 with 2 decimals gives "($1,234.50)".
    const bool negative = value < 0 && body.find_first_not_of("0.,") != std::string::npos;
    return negative ? "($" + body + ")" : "$" + body;
}

}  // namespace

// With 15 significant digits, the last two of the 17 written digits are rounded away: 0.1 prints
// as "0.1".
std::string FloatToStr(double value) { return GeneralText(value, 15); }

// ---------------------------------------------------------------------------------------------
// Format

long long TVarRec::AsInt() const {
    switch (kind_) {
        case Kind::Int: return i_;
        case Kind::UInt: return static_cast<long long>(u_);
        default: throw EConvertError("Argument is not an integer");
    }
}

unsigned long long TVarRec::AsUInt() const {
    switch (kind_) {
        // A negative signed value comes back as its 64-bit two's-complement pattern, so -1 gives
        // 2^64 - 1.
        case Kind::Int: return static_cast<unsigned long long>(i_);
        case Kind::UInt: return u_;
        default: throw EConvertError("Argument is not an integer");
    }
}

double TVarRec::AsFloat() const {
    switch (kind_) {
        case Kind::Int: return static_cast<double>(i_);
        case Kind::UInt: return static_cast<double>(u_);
        case Kind::Float: return f_;
        default: throw EConvertError("Argument is not a number");
    }
}

std::string TVarRec::AsString() const {
    switch (kind_) {
        case Kind::Int: return std::to_string(i_);
        case Kind::UInt: return std::to_string(u_);
        case Kind::Float: return FloatToStr(f_);
        case Kind::Str: return s_;
        case Kind::WStr: return UTF8Encode(w_);
        // Pointers print as 16 upper-case hex digits, the same form as the %p conversion.
        case Kind::Ptr: return IntToHex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p_)), 16);
    }
    return {};
}

namespace {

// Width and precision above this are taken as a broken format rather than a request for memory.
constexpr int kMaxFormatNumber = 1 << 20;

// Counts every byte that is not a continuation byte (10xxxxxx), so width padding is measured in
// characters: "é", two bytes, counts as one.
size_t CodePointCount(std::string_view s) {
    size_t count = 0;
    for (char c : s)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// The first `count` code points of UTF-8 text.
std::string_view CodePointPrefix(std::string_view s, size_t count) {
    // Stops at the lead byte of code point count + 1, so the last kept character keeps its
    // continuation bytes. Example: count 2 on "héllo" gives "hé", three bytes.
    size_t i = 0;
    while (i < s.size()) {
        if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) {
            if (count == 0) break;
            --count;
        }
        ++i;
    }
    return s.substr(0, i);
}

std::string UnsignedDigits(unsigned long long value, bool hex) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, hex ? 16 : 10);
    std::string out(buffer, result.ptr);
    if (hex)
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// %u and %x show a negative integer as its two's-complement pattern: 32 bits when it fits an
// int32, 64 bits otherwise.
unsigned long long AsUnsignedPattern(const TVarRec& arg) {
    if (arg.kind() == TVarRec::Kind::Int) {
        const long long value = arg.AsInt();
        // Example: %x of -1 gives "FFFFFFFF", and of -3000000000 gives the 64-bit
        // "FFFFFFFF4D2FA200".
        if (value < 0 && value >= INT32_MIN) return static_cast<uint32_t>(value);
    }
    return arg.AsUInt();
}

// Formats in one pass. Run copies literal text and hands each '%' to Conversion, which reads the
// index, '-', width, precision and type, then Convert turns one argument into text. nextArg_
// carries over between conversions, so arguments are taken in order unless an "n:" prefix moves
// it, and each '*' also consumes one. specStart_ and pos_ delimit the directive for error
// messages.
class Formatter {
public:
    Formatter(std::string_view fmt, const std::vector<TVarRec>& args) : fmt_(fmt), args_(args) {}

    std::string Run() {
        std::string out;
        size_t pos = 0;
        while (pos < fmt_.size()) {
            const size_t percent = fmt_.find('%', pos);
            if (percent == std::string_view::npos) {
                out.append(fmt_.substr(pos));
                break;
            }
            out.append(fmt_.substr(pos, percent - pos));
            pos = percent + 1;
            // "%%" writes one '%' and takes no argument.
            if (pos < fmt_.size() && fmt_[pos] == '%') {
                out += '%';
                ++pos;
                continue;
            }
            // pos_ is the cursor shared by Conversion and its helpers. Run picks it up again
            // afterwards.
            specStart_ = percent;
            pos_ = pos;
            out += Conversion();
            pos = pos_;
        }
        return out;
    }

private:
    // One "%[index:][-][width][.precision]type" conversion, starting after the '%'.
    std::string Conversion() {
        bool leftJustify = false;
        int width = -1;
        int precision = -1;
        int number = ReadNumber();
        // An "n:" prefix sets the next argument to n, and later conversions without a prefix
        // continue from n + 1. A '*' before the ':' takes the index from an argument. A missing or
        // negative index is rejected.
        if (Peek() == ':') {
            ++pos_;
            if (number == kNone || number < 0) Invalid();
            nextArg_ = static_cast<size_t>(number);
            number = kNone;
        }
        // '-' is looked for only when no number came first, so "%-5d" left-justifies while "%5-d"
        // reads '-' as the type and fails.
        if (number == kNone) {
            if (Peek() == '-') {
                leftJustify = true;
                ++pos_;
            }
            number = ReadNumber();
        }
        if (number != kNone) {
            width = number;
            if (width < 0) {  // a negative width from '*' left-justifies
                leftJustify = true;
                width = -width;
            }
        }
        if (Peek() == '.') {
            ++pos_;
            // "%.d" counts as precision 0, and a negative precision from '*' counts as no
            // precision.
            precision = ReadNumber();
            if (precision == kNone) precision = 0;
            if (precision < 0) precision = -1;
        }
        // A '%' with no type letter before the end of the format, as in "%5", is an error.
        if (pos_ >= fmt_.size()) Invalid();
        // Type letters are matched regardless of case, so "%D" works like "%d".
        const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt_[pos_++])));
        std::string text = Convert(type, precision);
        const size_t length = CodePointCount(text);
        // Padding never truncates, and the width is compared in code points. "%5d" of 42 gives "
        // 42", and "%-5d" gives "42   ".
        if (width > 0 && length < static_cast<size_t>(width)) {
            const std::string padding(static_cast<size_t>(width) - length, ' ');
            text = leftJustify ? text + padding : padding + text;
        }
        return text;
    }

    std::string Convert(char type, int precision) {
        using Kind = TVarRec::Kind;
        switch (type) {
            case 'd': {
                const TVarRec& arg = TakeArg();
                if (arg.kind() != Kind::Int && arg.kind() != Kind::UInt) Invalid();
                const bool negative = arg.kind() == Kind::Int && arg.AsInt() < 0;
                const unsigned long long magnitude =
                    negative ? 0ull - static_cast<unsigned long long>(arg.AsInt()) : arg.AsUInt();
                return (negative ? "-" : "") + ZeroPad(UnsignedDigits(magnitude, false), precision);
            }
            case 'u':
            case 'x': {
                const TVarRec& arg = TakeArg();
                if (arg.kind() != Kind::Int && arg.kind() != Kind::UInt) Invalid();
                return ZeroPad(UnsignedDigits(AsUnsignedPattern(arg), type == 'x'), precision);
            }
            case 'f':
            case 'n':
            case 'm':
            case 'e':
            case 'g': {
                const TVarRec& arg = TakeArg();
                // Integers are accepted too: C++ callers pass them where Pascal would convert.
                if (arg.kind() != Kind::Float && arg.kind() != Kind::Int && arg.kind() != Kind::UInt)
                    Invalid();
                const double value = arg.AsFloat();
                if (type == 'e' || type == 'g') {
                    // e and g read precision as significant digits: default 15, clamped to 1
                    // through 18. f, n and m read it as decimal places: default 2, at most 18.
                    const int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
                    return type == 'e' ? ExponentText(value, digits) : GeneralText(value, digits);
                }
                const int decimals = precision < 0 ? 2 : std::min(precision, 18);
                if (type == 'm') return CurrencyText(value, decimals);
                return FixedText(value, decimals, type == 'n');
            }
            case 's': {
                const TVarRec& arg = TakeArg();
                if (arg.kind() != Kind::Str && arg.kind() != Kind::WStr) Invalid();
                std::string text = arg.AsString();
                // Precision cuts the text to that many code points: "%.3s" of "abcdef" gives
                // "abc".
                if (precision >= 0) text = std::string(CodePointPrefix(text, static_cast<size_t>(precision)));
                return text;
            }
            case 'p': {
                const TVarRec& arg = TakeArg();
                if (arg.kind() != Kind::Ptr) Invalid();
                return IntToHex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(arg.AsPtr())), 16);
            }
        }
        // Any other type letter is an error.
        Invalid();
    }

    static std::string ZeroPad(std::string digits, int precision) {
        // Precision is a minimum digit count. Longer digits are never cut.
        if (precision > 0 && digits.size() < static_cast<size_t>(precision))
            digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        return digits;
    }

    // Marks "no number". ReadNumber never returns it for a real number, since those are limited to
    // ±kMaxFormatNumber.
    static constexpr int kNone = INT_MIN;

    // Digits or '*' (the next argument, an integer); kNone when neither is there.
    int ReadNumber() {
        // A '*' consumes the next argument, which must be an integer within ±kMaxFormatNumber.
        if (Peek() == '*') {
            ++pos_;
            const TVarRec& arg = TakeArg();
            if (arg.kind() != TVarRec::Kind::Int && arg.kind() != TVarRec::Kind::UInt) Invalid();
            const long long value = arg.AsInt();
            if (value > kMaxFormatNumber || value < -kMaxFormatNumber) Invalid();
            return static_cast<int>(value);
        }
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) return kNone;
        long long value = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            value = value * 10 + (fmt_[pos_++] - '0');
            // Checked after each digit, so the value cannot grow past about ten times the limit
            // before the error.
            if (value > kMaxFormatNumber) Invalid();
        }
        return static_cast<int>(value);
    }

    // Past the end this yields '\0', which matches none of the characters the parser looks for.
    char Peek() const { return pos_ < fmt_.size() ? fmt_[pos_] : '\0'; }

    const TVarRec& TakeArg() {
        if (nextArg_ >= args_.size())
            throw EConvertError(Format("No argument for format '%s'", Directive()));
        return args_[nextArg_++];
    }

    std::string Directive() const {
        return std::string(fmt_.substr(specStart_, std::min(pos_, fmt_.size()) - specStart_));
    }

    [[noreturn]] void Invalid() const {
        throw EConvertError(Format("Format '%s' invalid or incompatible with argument", Directive()));
    }

    std::string_view fmt_;
    const std::vector<TVarRec>& args_;
    size_t nextArg_ = 0;
    size_t specStart_ = 0;
    size_t pos_ = 0;
};

}  // namespace

std::string FormatArgs(std::string_view fmt, const std::vector<TVarRec>& args) {
    // A new Formatter for each call, so no parsing state survives between calls.
    return Formatter(fmt, args).Run();
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

// Doubles at or above 2^63 do not fit an int64.
constexpr double kInt64Limit = 9223372036854775808.0;

int64_t CheckedToInt64(double x) {
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // The range is from -2^63 up to, but not including, 2^63.
    if (!(x >= -kInt64Limit && x < kInt64Limit)) throw EInvalidOp(SInvalidOp);
    return static_cast<int64_t>(x);
}

}  // namespace

// Decided on the fraction itself, so the result does not depend on the FPU rounding mode.
int64_t Round(double x) {
    if (std::isnan(x)) throw EInvalidOp(SInvalidOp);
    const double lower = std::floor(x);
    const double fraction = x - lower;
    double result = lower;
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, because its
    // floor -3 is odd.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0)) result = lower + 1;
    return CheckedToInt64(result);
}

int64_t Trunc(double x) {
    if (std::isnan(x)) throw EInvalidOp(SInvalidOp);
    return CheckedToInt64(std::trunc(x));
}

// The fraction keeps the sign of x: Frac(-2.75) is -0.75.
double Frac(double x) { return x - std::trunc(x); }

// number * numerator / denominator with a 64-bit product, rounded half away from zero; -1 when
// the denominator is 0 or the result does not fit.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    // The product of two int32 values always fits an int64.
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const uint64_t absProduct = product < 0 ? 0ull - static_cast<uint64_t>(product) : product;
    const uint64_t absDenominator =
        denominator < 0 ? 0ull - static_cast<uint64_t>(static_cast<int64_t>(denominator)) : denominator;
    uint64_t quotient = absProduct / absDenominator;
    // Example: 10 * 3 / 4 is 30 / 4 = 7 remainder 2, and 2 * 2 >= 4 rounds it to 8. -10 * 3 / 4
    // gives -8.
    if ((absProduct % absDenominator) * 2 >= absDenominator) ++quotient;
    if (quotient > static_cast<uint64_t>(INT32_MAX)) return -1;
    return negative ? -static_cast<int32_t>(quotient) : static_cast<int32_t>(quotient);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(uint64_t value, int digits) {
    std::string text = UnsignedDigits(value, true);
    // digits is a minimum width. Longer values are never cut.
    if (digits > 0 && text.size() < static_cast<size_t>(digits))
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}
std::string IntToHex(int64_t value, int digits) { return IntToHex(static_cast<uint64_t>(value), digits); }
std::string IntToHex(uint32_t value, int digits) { return IntToHex(static_cast<uint64_t>(value), digits); }
// Signed values print as their pattern at their own width: -1 as int32 gives "FFFFFFFF", and as
// int64 gives sixteen F's.
std::string IntToHex(int32_t value, int digits) { return IntToHex(static_cast<uint32_t>(value), digits); }

namespace {

// Parses decimal or hexadecimal ("$1F", "0x1F") text with an optional sign after leading spaces.
// Decimal values must fit `bits` signed bits; hex values may use all bits (so "$FFFFFFFF" is -1
// as a 32-bit value), as the framework's conversion allows.
bool ParseInteger(std::string_view s, int bits, int64_t& result) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    // The sign goes before any '$' or "0x", so "-$1F" is accepted.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it fails.
    if (i >= s.size()) return false;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, hex ? 16 : 10);
    if (error != std::errc() || end != s.data() + s.size()) return false;
    const uint64_t signedLimit = (uint64_t(1) << (bits - 1));  // |minimum|
    if (hex) {
        const uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
        if (magnitude > mask) return false;
        // A negative hex value is negated within the width, then sign-extended. Example: "-$1"
        // with 32 bits gives 0xFFFFFFFF, that is -1.
        uint64_t pattern = negative ? (0 - magnitude) & mask : magnitude;
        if (pattern & signedLimit) pattern |= ~mask;  // sign-extend
        result = static_cast<int64_t>(pattern);
        return true;
    }
    // Decimal allows the magnitude 2^(bits-1) only when negative: "-2147483648" fits 32 bits,
    // "2147483648" does not.
    if (magnitude > signedLimit || (!negative && magnitude == signedLimit)) return false;
    result = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

bool TryStrToInt(std::string_view s, int32_t& value) {
    int64_t result;
    if (!ParseInteger(s, 32, result)) return false;
    // ParseInteger with 32 bits keeps the result in int32 range, so the cast loses nothing. value
    // is written only on success.
    value = static_cast<int32_t>(result);
    return true;
}

int32_t StrToInt(std::string_view s) {
    int32_t value;
    if (!TryStrToInt(s, value)) throw EConvertError(Format(SInvalidInteger, s));
    return value;
}

int64_t StrToInt64(std::string_view s) {
    int64_t value;
    if (!ParseInteger(s, 64, value)) throw EConvertError(Format(SInvalidInteger, s));
    return value;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t value;
    return TryStrToInt(s, value) ? value : def;
}

namespace {

// Control characters and the space count as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

locale_t CLocale() {
    // Created once. If newlocale fails it is null, and TryStrToFloat falls back to strtod under
    // the process locale.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

}  // namespace

// Accepts [sign] digits [. digits] [e [sign] digits] with surrounding blanks; '.' is the decimal
// point whatever the process locale says.
bool TryStrToFloat(std::string_view s, double& value) {
    s = TrimView(s);
    // The texts FloatToStr writes for values that are not finite read back as those values.
    if (s == "NAN") {
        // The words match only in upper case. "+INF" is accepted too.
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "INF" || s == "+INF" || s == "-INF") {
        value = s.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digitCount = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digitCount;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digitCount;
    }
    // A point with no digit on either side, such as ".", is rejected. ".5" and "5." are accepted.
    if (digitCount == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    // The grammar is checked before strtod, so strtod never sees forms it excludes, such as hex
    // floats or "inf".
    if (i != s.size()) return false;
    const std::string text(s);
    const double result = CLocale() ? strtod_l(text.c_str(), nullptr, CLocale()) : std::strtod(text.c_str(), nullptr);
    // Values that underflow are accepted as strtod returns them.
    if (std::isinf(result)) return false;  // too large for a double
    value = result;
    return true;
}

double StrToFloat(std::string_view s) {
    double value;
    if (!TryStrToFloat(s, value)) throw EConvertError(Format(SInvalidFloat, s));
    return value;
}

double StrToFloatDef(std::string_view s, double def) {
    double value;
    return TryStrToFloat(s, value) ? value : def;
}

bool StrToBool(std::string_view s) {
    const std::string_view text = TrimView(s);
    // "true" and "false" match in any ASCII case. Otherwise any number is accepted, with zero as
    // false: "0.0" gives false and " -1 " gives true.
    if (SameText(text, "true")) return true;
    if (SameText(text, "false")) return false;
    double number;
    if (TryStrToFloat(text, number)) return number != 0;
    throw EConvertError(Format("'%s' is not a valid boolean value", s));
}

std::string BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs) return value ? "True" : "False";
    // Without the words, true is written "-1".
    return value ? "-1" : "0";
}

// ---------------------------------------------------------------------------------------------
// Random: the framework's linear congruential generator, so that a seeded sequence is the same
// everywhere.

namespace {
// Guards randSeed. Each public function that reads or changes the seed holds this lock.
std::mutex randomMutex;
uint32_t randSeed = 0;

// The caller must hold randomMutex. The multiplication wraps modulo 2^32 in unsigned arithmetic.
uint32_t NextRandom() {
    randSeed = randSeed * 0x08088405u + 1;
    return randSeed;
}
}  // namespace

void RandSeed(uint32_t seed) {
    std::lock_guard lock(randomMutex);
    randSeed = seed;
}

void Randomize() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The seed comes from wall-clock milliseconds, cut to 32 bits.
    RandSeed(static_cast<uint32_t>(now.tv_sec * 1000u + now.tv_nsec / 1000000));
}

int32_t Random(int32_t range) {
    std::lock_guard lock(randomMutex);
    const uint32_t seed = NextRandom();
    // The seed advances even for a range of zero or below, so the position in the sequence does
    // not depend on range.
    if (range <= 0) return 0;
    // Takes the high 32 bits of seed * range, giving a value in [0, range). Seed 0x80000000 with
    // range 10 gives 5.
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(range)) >> 32);
}

double Random() {
    std::lock_guard lock(randomMutex);
    // Dividing by 2^32 keeps the result in [0, 1).
    return NextRandom() / 4294967296.0;
}

// ---------------------------------------------------------------------------------------------
// Dates: whole days since 1899-12-30, time of day as the fraction.

namespace {

constexpr int64_t kDaysFrom1970To1899 = 25569;  // 1970-01-01 is day 25569

// Counts days from 1970-01-01 using a year that starts in March, which puts the leap day last; an
// era is 400 years, or 146097 days. Example: 1970-01-01 becomes year 1969, month index 10, day of
// year 306 and day of era 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    // The inverse of DaysFromCivil, with the same March-based year. Month indexes 10 and 11 are
    // January and February of the next calendar year, hence the +1 added to year below.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

TDateTime Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + kDaysFrom1970To1899;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
    // The cap keeps the fraction below 1, so a leap second (tm_sec of 60) or the nanoseconds
    // cannot roll over into the next day.
    return static_cast<double>(days) + std::min(seconds, 86399.999) / 86400.0;
}

TDateTime Date() { return std::floor(Now()); }

TDateTime EncodeDate(int year, int month, int day) {
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Only years 1 through 9999. February has 29 days in leap years, so 1900-02-29 is refused and
    // 2000-02-29 is accepted.
    const bool valid = year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= kDaysInMonth[(month >= 1 && month <= 12) ? month - 1 : 0] +
                                  (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (!valid) throw EConvertError("Invalid argument to date encode");
    // A whole number of days: EncodeDate(1899, 12, 30) is 0.
    return static_cast<double>(DaysFromCivil(year, month, day) + kDaysFrom1970To1899);
}

// Dates outside years 1 to 9999 (and NaN) decode as 0/0/0.
void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    const double first = static_cast<double>(DaysFromCivil(1, 1, 1) + kDaysFrom1970To1899);
    const double last = static_cast<double>(DaysFromCivil(9999, 12, 31) + kDaysFrom1970To1899);
    // The bounds are widened by a day on each side so that any time of day on the first and last
    // dates passes.
    if (!(date > first - 1 && date < last + 1)) {
        year = month = day = 0;
        return;
    }
    // trunc rounds toward zero, so a negative date such as -1.5 decodes as day -1, which is
    // 1899-12-29.
    CivilFromDays(static_cast<int64_t>(std::trunc(date)) - kDaysFrom1970To1899, year, month, day);
}

// ---------------------------------------------------------------------------------------------
// Strings

namespace {

// ASCII only. The bytes of UTF-8 characters pass through unchanged, and UpperCase and LowerCase
// inherit this.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Unicode simple case mapping from the C.UTF-8 locale, whatever locale the process has set.
locale_t UnicodeLocale() {
    // Null when the locale cannot be created. MapCase then changes ASCII letters only.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

WideString MapCase(std::u16string_view s, bool upper) {
    WideString out;
    out.reserve(s.size());
    locale_t locale = UnicodeLocale();
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const char32_t cp = NextCodePoint(s, i);
        // A U+FFFD from NextCodePoint that was not in the input marks a lone surrogate, which is
        // copied unchanged. A real U+FFFD goes through the mapping.
        if (cp == 0xFFFD && s[start] != u'\uFFFD') {  // keep lone surrogates as they are
            out += s[start];
            continue;
        }
        char32_t mapped = cp;
        if (locale) {
            mapped = upper ? towupper_l(static_cast<wint_t>(cp), locale) : towlower_l(static_cast<wint_t>(cp), locale);
        } else if (cp < 0x80) {
            mapped = static_cast<char32_t>(upper ? AsciiUpper(static_cast<char>(cp)) : AsciiLower(static_cast<char>(cp)));
        }
        AppendCodePoint(out, mapped);
    }
    return out;
}

}  // namespace

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

WideString WideUpperCase(std::u16string_view s) { return MapCase(s, true); }
WideString WideLowerCase(std::u16string_view s) { return MapCase(s, false); }

int CompareText(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Returns the difference of the first unequal upper-cased bytes, compared unsigned, so the
        // result need not be -1 or 1. "abc" against "ABD" gives 'C' - 'D'. A prefix sorts first,
        // so "ab" comes before "abc".
        const int difference = static_cast<unsigned char>(AsciiUpper(a[i])) - static_cast<unsigned char>(AsciiUpper(b[i]));
        if (difference != 0) return difference;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Lengths are compared first, so texts of different sizes need no byte loop.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// Compares code unit by code unit after upper-casing both texts.
int WideCompareText(std::u16string_view a, std::u16string_view b) {
    const WideString upperA = WideUpperCase(a), upperB = WideUpperCase(b);
    // u16string compare orders by code unit, and the result is folded to -1, 0 or 1.
    const int order = upperA.compare(upperB);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool WideSameText(std::u16string_view a, std::u16string_view b) { return WideCompareText(a, b) == 0; }

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return std::string(s);
}

std::string TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

WideString WideTrim(std::u16string_view s) {
    while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
    return WideString(s);
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to, bool ignoreCase) {
    if (from.empty()) return std::string(s);
    // Upper-casing is ASCII-only and keeps every byte at its offset. So positions found in the
    // upper-cased copies are valid in s, and the copied text keeps its original case.
    const std::string haystack = ignoreCase ? UpperCase(s) : std::string(s);
    const std::string needle = ignoreCase ? UpperCase(from) : std::string(from);
    std::string out;
    size_t pos = 0;
    // Matches are found left to right and do not overlap: "aaa" with from "aa" gives one
    // replacement and a trailing 'a'.
    for (size_t found; (found = haystack.find(needle, pos)) != std::string::npos; pos = found + needle.size()) {
        out.append(s.substr(pos, found - pos));
        out.append(to);
    }
    out.append(s.substr(pos));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Files and paths

namespace {

// An empty name fails without a system call. stat follows symbolic links.
bool StatPath(const std::string& name, struct stat& info) { return !name.empty() && ::stat(name.c_str(), &info) == 0; }

}  // namespace

bool FileExists(const std::string& name) {
    struct stat info;
    return StatPath(name, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& name) {
    struct stat info;
    return StatPath(name, info) && S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& name) {
    struct stat info;
    // lstat does not follow links, so a link is removed rather than its target, and a link to a
    // directory is removed like a file.
    if (::lstat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return ::unlink(name.c_str()) == 0;
}

// Like the platform's move, this fails when the target already exists instead of replacing it.
bool RenameFile(const std::string& from, const std::string& to) {
    struct stat info;
    // lstat counts even a dangling link at the target as existing.
    if (from.empty() || to.empty() || ::lstat(to.c_str(), &info) == 0) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The 0777 mode is reduced by the process umask, as mkdir does.
bool CreateDir(const std::string& dir) { return !dir.empty() && ::mkdir(dir.c_str(), 0777) == 0; }

bool ForceDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    // Only one trailing '/' is removed. For "/" the result is empty, which counts as existing.
    const std::string path = ExcludeTrailingPathDelimiter(dir);
    if (path.empty() || DirectoryExists(path)) return true;  // "/" or already there
    const std::string parent = ExtractFileDir(path);
    // Parents are created first, recursing up to a directory that exists or to the root.
    if (!parent.empty() && parent != path && !ForceDirectories(parent)) return false;
    // A directory that appeared between the check and mkdir, for instance from another process,
    // still counts as success.
    return CreateDir(path) || DirectoryExists(path);
}

int64_t FileSizeOf(const std::string& name) {
    struct stat info;
    // -1 for a missing path or a directory.
    if (!StatPath(name, info) || S_ISDIR(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

std::string ExtractFileName(std::string_view path) {
    const size_t slash = path.rfind(PathDelim);
    // Everything after the last '/', or the whole text when there is none.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path) {
    const size_t slash = path.rfind(PathDelim);
    // Keeps the trailing '/', so ExtractFilePath plus ExtractFileName gives back the path.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string TemporaryPathBeside(std::string_view path, std::string_view prefix, std::string_view suffix) {
    constexpr size_t longestName = 255;
    std::string name = ExtractFileName(path);
    // The name, prefix and suffix together stay within 255 bytes, and only the name is shortened.
    // room is 0 when the prefix and suffix alone reach that length.
    const size_t room = longestName - std::min(longestName, prefix.size() + suffix.size());
    if (name.size() > room) {
        size_t cut = room;
        // Continuation bytes of a UTF-8 character are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return ExtractFilePath(path) + std::string(prefix) + name + std::string(suffix);
}

std::string ExtractFileDir(std::string_view path) {
    const size_t slash = path.rfind(PathDelim);
    if (slash == std::string_view::npos) return {};
    // "a/b" gives "a", "/a" gives "/", and a name with no '/' gives an empty string.
    return std::string(path.substr(0, slash == 0 ? 1 : slash));  // the root keeps its '/'
}

// The extension is the text from the last '.' of the file name (a name such as ".profile" is all
// extension, as the framework has it).
std::string ExtractFileExt(std::string_view path) {
    // Searching for '/' as well keeps a '.' in a folder name from counting, so "dir.d/file" has no
    // extension.
    const size_t at = path.find_last_of("./");
    if (at == std::string_view::npos || path[at] != '.') return {};
    return std::string(path.substr(at));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const size_t at = path.find_last_of("./");
    // When there is no extension, ext is simply appended. An empty ext removes the existing
    // extension.
    const size_t end = (at == std::string_view::npos || path[at] != '.') ? path.size() : at;
    return std::string(path.substr(0, end)) + std::string(ext);
}

namespace {

std::vector<std::string> SplitDirs(std::string_view dirPath) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= dirPath.size()) {
        size_t slash = dirPath.find(PathDelim, start);
        if (slash == std::string_view::npos) slash = dirPath.size();
        // Empty segments from a leading, doubled or trailing '/' are skipped.
        if (slash > start) parts.emplace_back(dirPath.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace

// The path of destName as seen from the folder of baseName (baseName names a file, or a folder
// when it ends with '/'). Two relative paths share the current folder as their root; a relative
// and an absolute path have no common root, so destName comes back unchanged.
std::string ExtractRelativePath(std::string_view baseName, std::string_view destName) {
    const bool baseAbsolute = !baseName.empty() && baseName[0] == PathDelim;
    const bool destAbsolute = !destName.empty() && destName[0] == PathDelim;
    if (baseAbsolute != destAbsolute) return std::string(destName);
    const std::vector<std::string> baseDirs = SplitDirs(ExtractFilePath(baseName));
    const std::vector<std::string> destDirs = SplitDirs(ExtractFilePath(destName));
    // Folder names are compared byte for byte, case included.
    size_t common = 0;
    while (common < baseDirs.size() && common < destDirs.size() && baseDirs[common] == destDirs[common]) ++common;
    std::string result;
    for (size_t k = common; k < baseDirs.size(); ++k) result += "../";
    for (size_t k = common; k < destDirs.size(); ++k) result += destDirs[k] + PathDelim;
    // Example: from "/a/b/file" to "/a/c/x", the common part is "a", giving "../c/x".
    return result + ExtractFileName(destName);
}

// Absolute path with "." and ".." resolved as text (symbolic links are left alone).
std::string ExpandFileName(std::string_view path) {
    if (path.empty()) return {};
    std::string full;
    if (path[0] != PathDelim) {
        std::string cwd(4096, '\0');
        // The buffer doubles while getcwd reports it too small. Any other failure returns the path
        // as given.
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) return std::string(path);
            cwd.resize(cwd.size() * 2);
        }
        full = IncludeTrailingPathDelimiter(cwd.c_str());
    }
    full += path;
    std::vector<std::string> parts;
    for (std::string& part : SplitDirs(full)) {
        if (part == ".") continue;
        if (part == "..") {
            // ".." at the root is dropped, so "/.." gives "/".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string result;
    for (const std::string& part : parts) result += PathDelim + part;
    // A trailing '/' in the input is kept, and a path that resolves to nothing becomes "/".
    // Example: "a/../b/./c/" from "/w" gives "/w/b/c/".
    if (result.empty() || full.back() == PathDelim) result += PathDelim;
    return result;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string result(path);
    // An empty path gives "/".
    if (result.empty() || result.back() != PathDelim) result += PathDelim;
    return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string result(path);
    if (!result.empty() && result.back() == PathDelim) result.pop_back();
    return result;
}

std::string GetTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when set and non-empty, otherwise /tmp. The result always ends with '/'.
    return IncludeTrailingPathDelimiter(tmp && *tmp ? tmp : "/tmp");
}

std::string ParamStr0() {
    std::string buffer(4096, '\0');
    // readlink writes no terminating zero, so the returned length sizes the result. On failure the
    // result is an empty string.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}
