// AMF0 values and the local shared-object file (.sol) that holds them, read and written with
// bounded depth and sizes. A reference (type 7) is kept as its index, never resolved into a
// shared object, so that a file that refers to itself makes no cycle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"

struct TAMFValue {
    enum TKind : uint8_t {
        Number = 0, Boolean = 1, String = 2, Object = 3, Null = 5, Undefined = 6, Reference = 7,
        ECMAArray = 8, StrictArray = 10, Date = 11, LongString = 12, XMLDocument = 15, TypedObject = 16
    };
    TKind Kind = Undefined;
    double Num = 0;            // Number, Date (ms since 1970)
    bool Bool = false;
    uint16_t Index = 0;        // Reference
    uint32_t Count = 0;        // ECMAArray: the array's length, which need not be its member count
    int16_t TimeZone = 0;      // Date
    std::string Text;          // String, LongString, XMLDocument, TypedObject's class name
    std::vector<std::pair<std::string, TAMFValue>> Members;   // Object, ECMAArray, TypedObject
    std::vector<TAMFValue> Items;                             // StrictArray

    bool operator==(const TAMFValue&) const = default;
};

// Nesting deeper than this is an error, as is a value cut short or of an unknown type.
constexpr int kMaxAMFDepth = 64;

// Reads one value at Pos (moved past it); false on bad data, Pos then unspecified.
bool ReadAMF0(const uint8_t* Data, size_t Size, size_t& Pos, TAMFValue& Value, int Depth = 0);
void WriteAMF0(const TAMFValue& Value, TBytes& Out);

// A shared object's file: 00 BF, the length of the rest (32 bits, big-endian), "TCSO", 00 04 00
// 00 00 00, the name (16-bit length and bytes), the AMF version (32 bits, 0), then per member its
// name (16-bit length and bytes), its AMF0 value and a 0 byte.
struct TSharedObjectFile {
    std::string Name;
    std::vector<std::pair<std::string, TAMFValue>> Data;
};
bool ReadSharedObjectFile(const TBytes& File, TSharedObjectFile& Result);
TBytes WriteSharedObjectFile(const TSharedObjectFile& File);
