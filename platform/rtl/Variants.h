// A loosely typed value: empty, null, integers, floats, boolean, 8-bit and UTF-16 strings and
// arrays of values, with the framework's conversions between them. A conversion that has no
// answer (a null value, a text that is not a number) raises EVariantTypeCastError
// "Could not convert variant of type (%s) into type (%s)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

// Kind codes as VarType reports them.
constexpr uint16_t varEmpty = 0x0000;
constexpr uint16_t varNull = 0x0001;
constexpr uint16_t varSmallint = 0x0002;
constexpr uint16_t varInteger = 0x0003;
constexpr uint16_t varSingle = 0x0004;
constexpr uint16_t varDouble = 0x0005;
constexpr uint16_t varOleStr = 0x0008;     // UTF-16 string
constexpr uint16_t varBoolean = 0x000B;
constexpr uint16_t varVariant = 0x000C;
constexpr uint16_t varShortInt = 0x0010;
constexpr uint16_t varByte = 0x0011;
constexpr uint16_t varWord = 0x0012;
constexpr uint16_t varLongWord = 0x0013;
constexpr uint16_t varInt64 = 0x0014;
constexpr uint16_t varUInt64 = 0x0015;
constexpr uint16_t varString = 0x0100;     // 8-bit string (UTF-8)
constexpr uint16_t varArray = 0x2000;      // flag: an array of the element kind in the low bits
constexpr uint16_t varTypeMask = 0x0FFF;

class Variant {
public:
    Variant() = default;   // empty
    Variant(bool value) : type_(varBoolean), int_(value ? 1 : 0) {}
    Variant(int8_t value) : type_(varShortInt), int_(value) {}
    Variant(uint8_t value) : type_(varByte), int_(value) {}
    Variant(int16_t value) : type_(varSmallint), int_(value) {}
    Variant(uint16_t value) : type_(varWord), int_(value) {}
    Variant(int value) : type_(varInteger), int_(value) {}
    Variant(unsigned value) : type_(varLongWord), int_(value) {}
    Variant(long value) : type_(varInt64), int_(value) {}
    Variant(long long value) : type_(varInt64), int_(value) {}
    Variant(unsigned long value) : type_(varUInt64), uint_(value) {}
    Variant(unsigned long long value) : type_(varUInt64), uint_(value) {}
    Variant(float value) : type_(varSingle), float_(value) {}
    Variant(double value) : type_(varDouble), float_(value) {}
    Variant(const char* value) : type_(varString), str_(value ? value : "") {}
    Variant(std::string value) : type_(varString), str_(std::move(value)) {}
    Variant(std::string_view value) : type_(varString), str_(value) {}
    Variant(const char16_t* value) : type_(varOleStr), wide_(value ? value : u"") {}
    Variant(WideString value) : type_(varOleStr), wide_(std::move(value)) {}
    Variant(std::u16string_view value) : type_(varOleStr), wide_(value) {}
    // Any other pointer would silently become a boolean.
    template <typename T>
    Variant(T*) = delete;

    static Variant Null() { Variant v; v.type_ = varNull; return v; }
    static Variant Unassigned() { return Variant(); }
    // An array of values (kind varArray | varVariant).
    static Variant ArrayOf(std::vector<Variant> items);

    uint16_t VarType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }
    bool IsStr() const { return type_ == varString || type_ == varOleStr; }

    // Conversions. Empty converts to 0, false and the empty text; booleans to -1/0 and
    // "True"/"False"; floats to integers by banker's rounding; strings are parsed (decimal, "$"
    // or "0x" hexadecimal, '.' decimal point, "true"/"false" for booleans). Null, arrays,
    // unparsable text and values out of the target's range raise EVariantTypeCastError.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBool() const;
    std::string AsString() const;     // UTF-8
    WideString AsWideString() const;

    // Array access; an index outside the array (or a value that is not one) raises EVariantError.
    int ArrayCount() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);

private:
    [[noreturn]] void CastError(uint16_t target) const;
    bool ParseNumber(int64_t& intValue, double& floatValue, bool& isInteger) const;

    uint16_t type_ = varEmpty;
    int64_t int_ = 0;        // every integer kind but UInt64, and booleans as 0/1
    uint64_t uint_ = 0;      // UInt64
    double float_ = 0;       // Single and Double
    std::string str_;
    WideString wide_;
    std::vector<Variant> array_;
};

// The framework's name of a kind as used in the cast error text: "Integer", "Null", "String" ...
std::string VarTypeAsText(uint16_t varType);

inline uint16_t VarType(const Variant& v) { return v.VarType(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline bool VarIsStr(const Variant& v) { return v.IsStr(); }
inline Variant VarArrayOf(std::vector<Variant> items) { return Variant::ArrayOf(std::move(items)); }
// Text of a value where null reads as the empty text (other values as AsString).
std::string VarToStr(const Variant& v);
WideString VarToWideStr(const Variant& v);
