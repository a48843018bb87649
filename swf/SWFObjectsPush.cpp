/*
 * Converts the values of a Push action between the SWF action stream, XML and Variants. Each value
 * is a TPushValueInfo holding a Variant, a type number and a validity flag. AddValue runs SetValue
 * to derive a type from the Variant, and both readers then put back the type they actually read.
 * Null and undefined travel inside Variants as the FlashVar marker strings. Entries SetValue could
 * not type are skipped by both writers, while type numbers outside the named set are kept and
 * written back as they stand.
 */
#include "swf/SWFObjectsPush.h"

#include <bit>

#include "rtl/SysUtils.h"
#include "swf/SWFStrings.h"
#include "swf/SWFXMLTools.h"

namespace {

// Each name's position is the type number it stands for: ReadFromXML takes the index found as the
// type and WriteToXML indexes by ValueType, so reordering changes both formats.
const char* const PushTypeNameTable[] = {"str", "float", "null", "undef", "reg",   "bool",
                                         "double", "int", "const8", "const16", "def"};

// Marker texts that carry null and undefined inside a string Variant; ReadFromStream stores them
// for those types and SetValue maps them back to pvNull and pvUndefined.
const std::string FlashVarNull = "FlashVar_null";
const std::string FlashVarUndefined = "FlashVar_undefined";

}  // namespace

const std::span<const char* const> PushValueTypeNames(PushTypeNameTable);

// ---------------------------------------------------------------------------------------------
// TPushValueInfo

void TPushValueInfo::SetValue(const Variant& NewValue) {
    // Variant types outside those listed leave the entry invalid with its previous type and value,
    // so it is never written.
    uint8_t type;
    switch (NewValue.VarType()) {
        case varEmpty: type = pvUndefined; break;
        case varNull: type = pvNull; break;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        case varLongWord: case varInt64: case varUInt64:
            type = pvInteger;
            break;
        case varSingle: type = pvFloat; break;
        case varDouble: type = pvDouble; break;
        case varBoolean: type = pvBoolean; break;
        case varString: case varOleStr: {
            const std::string text = NewValue.AsString();
            type = text == FlashVarUndefined ? pvUndefined : text == FlashVarNull ? pvNull : pvString;
            break;
        }
        default:
            IsValid = false;
            return;
    }
    IsValid = true;
    ValueType = type;
    if (type == pvNull || type == pvUndefined) {
        // The text after "FlashVar_": "null", "undefined", or empty for an empty or null value.
        const std::string text = VarToStr(NewValue);
        Value = text.size() > 9 ? text.substr(9, 9) : std::string();
    } else {
        Value = NewValue;
    }
}

void TPushValueInfo::SetValueType(uint8_t Type) {
    // pvDefault means infer the type, so the one SetValue derived from the Variant stays.
    if (Type != pvDefault) ValueType = Type;
}

// ---------------------------------------------------------------------------------------------
// TSWFActionPush

int TSWFActionPush::AddValue(const Variant& Value) {
    auto info = std::make_unique<TPushValueInfo>();
    info->SetValue(Value);
    Values_.push_back(std::move(info));
    // The index returned is what callers pass to GetValueInfo to adjust the new entry's type.
    return static_cast<int>(Values_.size()) - 1;
}

TPushValueInfo* TSWFActionPush::GetValueInfo(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(Values_.size())) RaiseListIndexError(Index);
    return Values_[static_cast<size_t>(Index)].get();
}

uint8_t TSWFActionPush::MinVersion() const {
    // Only string and float pushes are allowed at version 4; any later type number, a kept unknown
    // one included, needs 5.
    for (const auto& info : Values_)
        if (info->ValueType > pvFloat) return 5;
    return 4;
}

void TSWFActionPush::Assign(const TSWFAction& Source) {
    TSWFAction4::Assign(Source);
    // Source must be a push action; each entry is copied field by field into a new record, so the
    // two actions share no entry.
    const auto& source = static_cast<const TSWFActionPush&>(Source);
    for (const auto& value : source.Values_) {
        auto info = std::make_unique<TPushValueInfo>();
        info->Value = value->Value;
        info->ValueType = value->ValueType;
        info->IsValid = value->IsValid;
        Values_.push_back(std::move(info));
    }
}

// Each value: a type byte, then its payload (see WriteActionBody). A value that starts inside
// Length is read whole.
void TSWFActionPush::ReadFromStream(TBitsEngine& BE) {
    // n counts the bytes consumed so far, type bytes included, and is compared with the action's
    // Length.
    int64_t n = 0;
    while (n < Length) {
        const uint8_t type = BE.ReadByte();
        ++n;
        Variant value;
        switch (type) {
            case pvString: {
                std::string text = BE.ReadString();
                // The text plus its terminating zero byte.
                n += int64_t(text.size()) + 1;
                value = std::move(text);
                break;
            }
            case pvFloat: value = BE.ReadSingle(); n += 4; break;
            case pvNull: value = FlashVarNull; break;
            case pvUndefined: value = FlashVarUndefined; break;
            case pvRegister: case pvBoolean: case pvConstant8: value = int(BE.ReadByte()); n += 1; break;
            case pvDouble: {
                // The high half of the double comes first, each half little-endian.
                const uint64_t high = BE.ReadDWord();
                const uint64_t low = BE.ReadDWord();
                // Example: 1.0 arrives as 0x3FF00000 then 0, which joins to the bits
                // 0x3FF0000000000000.
                value = std::bit_cast<double>(high << 32 | low);
                n += 8;
                break;
            }
            case pvInteger: value = static_cast<int32_t>(BE.ReadDWord()); n += 4; break;
            case pvConstant16: value = int(BE.ReadWord()); n += 2; break;
            default: break;   // outside the published types: no payload
        }
        // AddValue derives a type from the Variant, so a register byte read as an int would become
        // pvInteger; the type byte read is put back below.
        TPushValueInfo* info = GetValueInfo(AddValue(value));
        // SetValueType ignores pvDefault, so a pvDefault byte would otherwise stay the pvUndefined
        // that SetValue gave the empty Variant.
        if (type > pvConstant16)
            info->ValueType = type;   // kept as it stands, so that it is written back unchanged
        else
            info->SetValueType(type);
    }
}

void TSWFActionPush::WriteActionBody(TBitsEngine& BE) {
    for (const auto& info : Values_) {
        // Such entries produce no bytes at all, not even the type byte.
        if (!info->IsValid) continue;
        BE.WriteByte(info->ValueType);
        const Variant& value = info->Value;
        switch (info->ValueType) {
            case pvString: BE.WriteString(value.AsString()); break;
            case pvFloat: BE.WriteSingle(static_cast<float>(value.AsDouble())); break;
            case pvRegister: case pvConstant8: BE.WriteByte(static_cast<uint8_t>(value.AsInteger())); break;
            case pvBoolean:
                // A Boolean read from a file holds its byte as an integer and is written back as
                // that number; one set from a bool becomes 0 or 1.
                if (value.VarType() == varBoolean)
                    BE.WriteByte(value.AsBool() ? 1 : 0);
                else
                    BE.WriteByte(static_cast<uint8_t>(value.AsInteger()));
                break;
            case pvDouble: {
                const uint64_t bits = std::bit_cast<uint64_t>(value.AsDouble());
                // High half first, the order ReadFromStream expects.
                BE.WriteDWord(static_cast<uint32_t>(bits >> 32));
                BE.WriteDWord(static_cast<uint32_t>(bits));
                break;
            }
            case pvInteger: BE.WriteInteger(value.AsInteger()); break;
            case pvConstant16: BE.WriteWord(static_cast<uint16_t>(value.AsInteger())); break;
            default: break;   // null, undefined and unknown types: the type byte alone
        }
    }
}

// Types from 10 on (only read from a file; 10 is not imposed otherwise) are written under their
// number, which reads back as that type.
void TSWFActionPush::ReadFromXML(const IXMLNode& Node) {
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        // A missing Type attribute means def; the name is cut to ten characters before lookup.
        const std::string typeName = VarToStr(ReadXMLAttr(child, "Type", "def")).substr(0, 10);
        int type = TextIndexInPCharArray(typeName, PushValueTypeNames);
        int32_t number = 0;
        // A number counts as a raw type only from pvDefault to 255, the range WriteToXML writes as
        // digits; a smaller number such as "3" is not a name either, so it throws below.
        const bool rawType = type < 0 && TryStrToInt(typeName, number) && number >= pvDefault && number <= 0xFF;
        if (rawType) type = number;
        if (type < 0) throw EListError(Format("Push: unknown value type \"%s\"", typeName));

        Variant value;
        // Raw types take no value: the empty Variant becomes undefined in SetValue before the raw
        // number replaces its type, so Type="12" yields an entry written as the byte 12 alone.
        switch (rawType ? -1 : type) {
            // For null and undefined the text makes a string entry, whose type SetValueType then
            // turns into null or undefined.
            case pvString: case pvNull: case pvUndefined: value = child.Text(); break;
            case pvFloat: case pvDouble: value = child.NodeValue().AsDouble(); break;
            case pvBoolean: value = child.NodeValue().AsBool(); break;
            case pvRegister: case pvInteger: case pvConstant8: case pvConstant16:
                value = child.NodeValue().AsInteger();
                break;
            case pvDefault: {
                const std::string text = child.Text();
                int32_t integer = 0;
                double floating = 0;
                // Inference order: "42" becomes an integer, "1.5" a double, "true" a boolean,
                // anything else a string, and SetValueType keeps the type SetValue derives from
                // it.
                if (TryStrToInt(text, integer))
                    value = integer;
                else if (TryStrToFloat(text, floating))
                    value = floating;
                else if (SameText(text, "true") || SameText(text, "false"))
                    value = SameText(text, "true");
                else
                    value = text;
                break;
            }
            default: break;
        }
        TPushValueInfo* info = GetValueInfo(AddValue(value));
        if (rawType)
            info->ValueType = static_cast<uint8_t>(type);
        else
            info->SetValueType(static_cast<uint8_t>(type));
    }
}

void TSWFActionPush::WriteToXML(IXMLNode Node) {
    for (const auto& info : Values_) {
        if (!info->IsValid) continue;   // nothing of it is written to the wire either
        IXMLNode child = Node.AddChild("Variable");
        // Named types are written by name and numbers from pvDefault up as digits, which
        // ReadFromXML reads back unchanged.
        child.SetAttribute("Type", info->ValueType < pvDefault ? std::string(PushValueTypeNames[info->ValueType])
                                                               : IntToStr(info->ValueType));
        child.SetText(VarToStr(info->Value));
    }
}
