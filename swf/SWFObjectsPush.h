// ActionPush and its typed values: each value is a variant together with the push type it is
// written as. The value's kind chooses the type when it is added; the caller, the wire or the XML
// form may impose another one afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rtl/Variants.h"
#include "swf/SWFObjectsActions.h"

// Push value types, as the wire and the XML form give them.
constexpr uint8_t pvString = 0;
constexpr uint8_t pvFloat = 1;
constexpr uint8_t pvNull = 2;
constexpr uint8_t pvUndefined = 3;
constexpr uint8_t pvRegister = 4;
constexpr uint8_t pvBoolean = 5;
constexpr uint8_t pvDouble = 6;
constexpr uint8_t pvInteger = 7;
constexpr uint8_t pvConstant8 = 8;
constexpr uint8_t pvConstant16 = 9;
constexpr uint8_t pvDefault = 10;   // where a type is imposed: keep the type chosen from the value

// XML names of the push types 0 to 10.
extern const std::span<const char* const> PushValueTypeNames;

class TPushValueInfo : public TObject {
public:
    Variant Value;
    uint8_t ValueType = pvString;
    bool IsValid = false;   // false: the value's kind has no push type; it is not written

    // Types and stores Value: empty gives undefined, null null, integers int, single float,
    // double double, booleans bool, strings str except "FlashVar_undefined" and "FlashVar_null".
    // Null and undefined keep the text after "FlashVar_" ("null", "undefined", or empty).
    void SetValue(const Variant& Value);
    // Imposes a type; pvDefault changes nothing.
    void SetValueType(uint8_t Type);
};

class TSWFActionPush : public TSWFAction4 {
public:
    TSWFActionPush() : TSWFAction4(0x96) {}

    // Appends a value typed by its kind; returns its index.
    int AddValue(const Variant& Value);
    Variant GetValue(int Index) const { return GetValueInfo(Index)->Value; }
    TPushValueInfo* GetValueInfo(int Index) const;
    uint16_t GetValueCount() const { return static_cast<uint16_t>(Values_.size()); }

    // 4 while every value is a string or a float, otherwise 5.
    uint8_t MinVersion() const override;
    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    std::vector<std::unique_ptr<TPushValueInfo>> Values_;
};
