/*
 * Converts a Variant's held value into the kind a caller asks for, and parses and formats the text
 * that such conversions read and write. Each As method switches on type_, reads the field that
 * kind uses (int_, uint_, float_, str_, wide_ or array_) and either returns the value or calls
 * CastError, which throws EVariantTypeCastError naming the source and target kinds. Text of either
 * width goes through ParseNumber, which tries ParseInteger first and then ParseFloat. Arrays hold
 * their elements as Variants, reached through ArrayCount and operator[].
 */
#include "Variants.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Only these four characters count as blanks, so Trimmed leaves other control characters in place
// and the parse then fails.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Signed decimal or "$"/"0x" hexadecimal integer, the whole text, within int64_t.
bool ParseInteger(std::string_view s, int64_t& value) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // from_chars takes no base prefix, so "$" and "0x" are removed here. A sign must come first:
    // "-0x10" gives -16, but "0x-10" fails.
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (error != std::errc() || end != s.data() + s.size()) return false;
    if (base == 16 && !negative) {
        // Hexadecimal text gives the bit pattern, so "$FFFFFFFFFFFFFFFF" is -1.
        value = static_cast<int64_t>(magnitude);
        return true;
    }
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        // A magnitude of 2^63 is only valid when negative, where it gives the minimum directly,
        // because negating 2^63 as int64_t would overflow. For example, "-9223372036854775808"
        // reads, while "9223372036854775808" fails at the check below.
        if (magnitude > maxPositive + 1) return false;
        value = magnitude == maxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                             : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude > maxPositive) return false;
        value = static_cast<int64_t>(magnitude);
    }
    return true;
}

// Decimal floating text with '.' as separator and an optional exponent, or one of the texts that
// FloatToStr writes for values that are not finite ("NAN", "INF", "-INF"), so that every float
// the system writes reads back.
bool ParseFloat(std::string_view s, double& value) {
    // These texts are matched exactly and with case, so "nan" or "-NAN" are not accepted here.
    if (s == "NAN") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "INF" || s == "+INF" || s == "-INF") {
        value = s.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    std::string_view body = s;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    // A digit or '.' must follow the sign because from_chars also reads "inf", "nan" and
    // "infinity"; with this check, only the upper-case forms above read as non-finite values.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        return false;
    // from_chars rejects a leading '+', so it is stripped; a '-' is left for from_chars to read.
    // Out-of-range text makes from_chars report an error, so only finite values are accepted.
    if (s.front() == '+') s.remove_prefix(1);
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

// Shortest decimal text that reads back as the same single, as a double, so that a single 1.1
// prints as "1.1" rather than the digits of its binary widening.
double SingleAsDecimal(float value) {
    char buffer[32];
    // For a float, to_chars writes the shortest text that rounds back to it. For 1.1f that is
    // "1.1", which then reads into the double as 1.1 rather than 1.100000023841858. If the read
    // fails, decimal keeps the widened value.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double decimal = value;
    std::from_chars(buffer, result.ptr, decimal);
    return decimal;
}

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

std::string VarTypeAsText(uint16_t varType) {
    // The array flag is removed and the element kind named, so varArray|varVariant gives "Array
    // Variant".
    if (varType & varArray) return "Array " + VarTypeAsText(varType & varTypeMask);
    switch (varType) {
        case varEmpty: return "Empty";
        case varNull: return "Null";
        case varSmallint: return "Smallint";
        case varInteger: return "Integer";
        case varSingle: return "Single";
        case varDouble: return "Double";
        case varOleStr: return "OleStr";
        case varBoolean: return "Boolean";
        case varVariant: return "Variant";
        case varShortInt: return "ShortInt";
        case varByte: return "Byte";
        case varWord: return "Word";
        case varLongWord: return "LongWord";
        case varInt64: return "Int64";
        case varUInt64: return "UInt64";
        case varString: return "String";
        default: return "Unknown";
    }
}

Variant Variant::ArrayOf(std::vector<Variant> items) {
    Variant v;
    v.type_ = varArray | varVariant;
    v.array_ = std::move(items);
    return v;
}

void Variant::CastError(uint16_t target) const {
    throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)",
                                       VarTypeAsText(type_), VarTypeAsText(target)));
}

// Reads a string value as a number: an integer when the text is one, else a float.
bool Variant::ParseNumber(int64_t& intValue, double& floatValue, bool& isInteger) const {
    // Wide text is converted to UTF-8 first, so one parser serves both string kinds.
    std::string text = type_ == varOleStr ? UTF8Encode(wide_) : str_;
    std::string_view s = Trimmed(text);
    // Integer text is tried first so that it stays exact; "2.5" or "1e3" fall through to the float
    // parse.
    if (ParseInteger(s, intValue)) {
        isInteger = true;
        return true;
    }
    isInteger = false;
    return ParseFloat(s, floatValue);
}

int64_t Variant::AsInt64() const {
    switch (type_) {
        case varEmpty: return 0;
        // True converts to -1 (all bits set), and AsDouble keeps the same convention.
        case varBoolean: return int_ ? -1 : 0;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        case varLongWord: case varInt64:
            return int_;
        case varUInt64:
            if (uint_ > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) CastError(varInt64);
            return static_cast<int64_t>(uint_);
        case varSingle: case varDouble:
            // 2^63 is the first double beyond int64_t.
            if (!std::isfinite(float_) || float_ >= 9223372036854775808.0 || float_ < -9223372036854775808.0)
                CastError(varInt64);
            return Round(float_);
        case varString: case varOleStr: {
            int64_t intValue = 0;
            double floatValue = 0;
            bool isInteger = false;
            if (!ParseNumber(intValue, floatValue, isInteger)) CastError(varInt64);
            // Integer text returns without passing through double, so "9007199254740993" keeps its
            // last digit.
            if (isInteger) return intValue;
            if (floatValue >= 9223372036854775808.0 || floatValue < -9223372036854775808.0) CastError(varInt64);
            return Round(floatValue);
        }
        default: CastError(varInt64);
    }
}

int32_t Variant::AsInteger() const {
    // Null, arrays and unparsable text name Integer as the target, not Int64.
    int64_t value = 0;
    try {
        value = AsInt64();
    } catch (const EVariantTypeCastError&) {
        // An Int64 value outside int32_t range also fails here, rather than wrapping. For example,
        // 3000000000 raises an error that names Integer.
        CastError(varInteger);
    }
    if (!FitsInt32(value)) CastError(varInteger);
    return static_cast<int32_t>(value);
}

double Variant::AsDouble() const {
    switch (type_) {
        case varEmpty: return 0;
        case varBoolean: return int_ ? -1 : 0;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        case varLongWord: case varInt64:
            return static_cast<double>(int_);
        case varUInt64: return static_cast<double>(uint_);
        case varSingle: case varDouble: return float_;
        case varString: case varOleStr: {
            int64_t intValue = 0;
            double floatValue = 0;
            bool isInteger = false;
            if (!ParseNumber(intValue, floatValue, isInteger)) CastError(varDouble);
            // Integer text converts to double here, so values beyond 2^53 may lose low digits.
            return isInteger ? static_cast<double>(intValue) : floatValue;
        }
        default: CastError(varDouble);
    }
}

bool Variant::AsBool() const {
    switch (type_) {
        case varEmpty: return false;
        case varBoolean: case varSmallint: case varInteger: case varShortInt: case varByte:
        case varWord: case varLongWord: case varInt64:
            return int_ != 0;
        case varUInt64: return uint_ != 0;
        case varSingle: case varDouble: return float_ != 0;
        case varString: case varOleStr: {
            std::string text = type_ == varOleStr ? UTF8Encode(wide_) : str_;
            std::string_view s = Trimmed(text);
            // After trimming, "true" or "false" in any case is accepted. Any other text must be a
            // number, where nonzero is true: "0.0" is false and "2" is true. Text that is neither
            // raises an error.
            if (SameText(s, "true")) return true;
            if (SameText(s, "false")) return false;
            int64_t intValue = 0;
            double floatValue = 0;
            bool isInteger = false;
            if (!ParseNumber(intValue, floatValue, isInteger)) CastError(varBoolean);
            return isInteger ? intValue != 0 : floatValue != 0;
        }
        default: CastError(varBoolean);
    }
}

std::string Variant::AsString() const {
    switch (type_) {
        case varEmpty: return {};
        // AsBool reads these words back, since its comparison ignores case.
        case varBoolean: return int_ ? "True" : "False";
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        case varLongWord: case varInt64:
            return std::to_string(int_);
        case varUInt64: return std::to_string(uint_);
        // A Single is held in float_ as a double, so it is narrowed back to float to recover the
        // shortest text of the stored single.
        case varSingle: return FloatToStr(SingleAsDecimal(static_cast<float>(float_)));
        case varDouble: return FloatToStr(float_);
        case varString: return str_;
        case varOleStr: return UTF8Encode(wide_);
        default: CastError(varString);
    }
}

WideString Variant::AsWideString() const {
    if (type_ == varOleStr) return wide_;
    // Null and arrays are refused here so that the error names OleStr rather than the String
    // target that AsString would report. Empty goes through AsString and gives an empty string.
    if (type_ == varNull || IsArray()) CastError(varOleStr);
    return UTF8Decode(AsString());
}

int Variant::ArrayCount() const {
    // A non-array gives a count of 0 rather than an error, unlike indexing it.
    return IsArray() ? static_cast<int>(array_.size()) : 0;
}

const Variant& Variant::operator[](int index) const {
    if (!IsArray() || index < 0 || index >= static_cast<int>(array_.size()))
        throw EVariantError("Variant or safe array index out of bounds");
    return array_[static_cast<size_t>(index)];
}

Variant& Variant::operator[](int index) {
    // The const version does the bounds check once. The const_cast is valid because *this is not
    // const here.
    const Variant& item = static_cast<const Variant&>(*this)[index];
    return const_cast<Variant&>(item);
}

std::string VarToStr(const Variant& v) {
    // Null gives an empty string rather than a cast error. Empty gives an empty string through
    // AsString, and arrays still raise an error.
    return v.IsNull() ? std::string() : v.AsString();
}

WideString VarToWideStr(const Variant& v) {
    return v.IsNull() ? WideString() : v.AsWideString();
}
