/*
 * Maps SWF tag codes, action codes, filter indices and fill style types to names and back, each
 * through a static table that is scanned from the front. Name lookups ignore case through
 * SameText. Unknown codes give "Unknown N" or an empty string, and unknown names give -1 or 0
 * depending on the function. Tag names also accept "tag" followed by a decimal code. The last
 * helpers fetch or find entries in string arrays with bounds and null checks.
 */
#include "swf/SWFStrings.h"

#include <charconv>

#include "rtl/SysUtils.h"

namespace {

// FindName and FindCode scan this table from the front, so for a repeated code or name the first
// row would win.
const TSWFNameRow TagRows[] = {
    {0, "End"}, {1, "ShowFrame"}, {2, "DefineShape"}, {4, "PlaceObject"}, {5, "RemoveObject"},
    {6, "DefineBits"}, {7, "DefineButton"}, {8, "JPEGTables"}, {9, "SetBackgroundColor"},
    {10, "DefineFont"}, {11, "DefineText"}, {12, "DoAction"}, {13, "DefineFontInfo"},
    {14, "DefineSound"}, {15, "StartSound"}, {17, "DefineButtonSound"}, {18, "SoundStreamHead"},
    {19, "SoundStreamBlock"}, {20, "DefineBitsLossless"}, {21, "DefineBitsJPEG2"},
    {22, "DefineShape2"}, {23, "DefineButtonCxform"}, {24, "Protect"}, {26, "PlaceObject2"},
    {28, "RemoveObject2"}, {32, "DefineShape3"}, {33, "DefineText2"}, {34, "DefineButton2"},
    {35, "DefineBitsJPEG3"}, {36, "DefineBitsLossless2"}, {37, "DefineEditText"},
    {39, "DefineSprite"}, {40, "NameCharacter"}, {41, "ProductInfo"}, {43, "FrameLabel"},
    {45, "SoundStreamHead2"}, {46, "DefineMorphShape"}, {48, "DefineFont2"}, {56, "ExportAssets"},
    {57, "ImportAssets"}, {58, "EnableDebugger"}, {59, "DoInitAction"}, {60, "DefineVideoStream"},
    {61, "VideoFrame"}, {62, "DefineFontInfo2"}, {64, "EnableDebugger2"}, {65, "ScriptLimits"},
    {66, "SetTabIndex"}, {69, "FileAttributes"}, {70, "PlaceObject3"}, {71, "ImportAssets2"},
    {73, "DefineFontAlignZones"}, {74, "CSMTextSettings"}, {75, "DefineFont3"}, {76, "SymbolClass"},
    {77, "Metadata"}, {78, "DefineScalingGrid"}, {82, "DoABC"}, {83, "DefineShape4"},
    {84, "DefineMorphShape2"}, {86, "DefineSceneAndFrameLabelData"}, {87, "DefineBinaryData"},
    {88, "DefineFontName"}, {89, "StartSound2"}, {240, "Error Tag"},
};

const TSWFNameRow ActionRows[] = {
    {0x04, "NextFrame"}, {0x05, "PreviousFrame"}, {0x06, "Play"}, {0x07, "Stop"},
    {0x08, "ToggleQuality"}, {0x09, "StopSounds"}, {0x0A, "Add"}, {0x0B, "Subtract"},
    {0x0C, "Multiply"}, {0x0D, "Divide"}, {0x0E, "Equals"}, {0x0F, "Less"}, {0x10, "And"},
    {0x11, "Or"}, {0x12, "Not"}, {0x13, "StringEquals"}, {0x14, "StringLength"},
    {0x15, "StringExtract"}, {0x17, "Pop"}, {0x18, "ToInteger"}, {0x1C, "GetVariable"},
    {0x1D, "SetVariable"}, {0x20, "SetTarget2"}, {0x21, "StringAdd"}, {0x22, "GetProperty"},
    {0x23, "SetProperty"}, {0x24, "CloneSprite"}, {0x25, "RemoveSprite"}, {0x26, "Trace"},
    {0x27, "StartDrag"}, {0x28, "EndDrag"}, {0x29, "StringLess"}, {0x2A, "Throw"}, {0x2B, "CastOp"},
    {0x2C, "ImplementsOp"}, {0x2D, "FSCommand2"}, {0x30, "RandomNumber"}, {0x31, "MBStringLength"},
    {0x32, "CharToAscii"}, {0x33, "AsciiToChar"}, {0x34, "GetTime"}, {0x35, "MBStringExtract"},
    {0x36, "MBCharToAscii"}, {0x37, "MBAsciiToChar"}, {0x3A, "Delete"}, {0x3B, "Delete2"},
    {0x3C, "DefineLocal"}, {0x3D, "CallFunction"}, {0x3E, "Return"}, {0x3F, "Modulo"},
    {0x40, "NewObject"}, {0x41, "DefineLocal2"}, {0x42, "InitArray"}, {0x43, "InitObject"},
    {0x44, "TypeOf"}, {0x45, "TargetPath"}, {0x46, "Enumerate"}, {0x47, "Add2"}, {0x48, "Less2"},
    {0x49, "Equals2"}, {0x4A, "ToNumber"}, {0x4B, "ToString"}, {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"}, {0x4E, "GetMember"}, {0x4F, "SetMember"}, {0x50, "Increment"},
    {0x51, "Decrement"}, {0x52, "CallMethod"}, {0x53, "NewMethod"}, {0x54, "InstanceOf"},
    {0x55, "Enumerate2"}, {0x60, "BitAnd"}, {0x61, "BitOr"}, {0x62, "BitXor"}, {0x63, "BitLShift"},
    {0x64, "BitRShift"}, {0x65, "BitURShift"}, {0x66, "StrictEquals"}, {0x67, "Greater"},
    {0x68, "StringGreater"}, {0x69, "Extends"}, {0x81, "GotoFrame"}, {0x83, "GetURL"},
    {0x87, "StoreRegister"}, {0x88, "ConstantPool"}, {0x8A, "WaitForFrame"}, {0x8B, "SetTarget"},
    {0x8C, "GoToLabel"}, {0x8D, "WaitForFrame2"}, {0x8E, "DefineFunction2"}, {0x8F, "Try"},
    {0x94, "With"}, {0x96, "Push"}, {0x99, "Jump"}, {0x9A, "GetURL2"}, {0x9B, "DefineFunction"},
    {0x9D, "If"}, {0x9E, "Call"}, {0x9F, "GotoFrame2"}, {0xFE, "ByteCode"},
    {0xFF, "Offset marker (only for work)"},
};

// FilterIndexByName returns positions in this array, so the order of the names fixes the filter
// numbers.
const char* const FilterRows[] = {"DropShadow", "Blur",        "Glow",       "Bevel",
                                  "GradientGlow", "Convolution", "ColorMatrix", "GradientBevel"};

// FillStyleTypeName clears the top bit of the type byte before looking it up; for example 0x92
// becomes 0x12, RadialGradient.
const TSWFNameRow FillStyleRows[] = {
    {0x00, "Solid"},      {0x10, "LinearGradient"}, {0x12, "RadialGradient"},      {0x13, "FocalGradient"},
    {0x40, "TileBitmap"}, {0x41, "ClipBitmap"},     {0x42, "NonSmoothTileBitmap"}, {0x43, "NonSmoothClipBitmap"},
};

// Returns nullptr when no row has the code, and the callers turn that into "Unknown N" or an empty
// string.
const char* FindName(std::span<const TSWFNameRow> rows, int32_t code) {
    for (const TSWFNameRow& row : rows)
        if (row.Code == code) return row.Name;
    return nullptr;
}

// Matches names without regard to case; -1 when no row matches.
int32_t FindCode(std::span<const TSWFNameRow> rows, const std::string& name) {
    for (const TSWFNameRow& row : rows)
        if (SameText(row.Name, name)) return row.Code;
    return -1;
}

}  // namespace

// constinit makes these views constant-initialised, so static initialisers in other files can
// already use them.
constinit const std::span<const TSWFNameRow> SWFTagNames(TagRows);
constinit const std::span<const TSWFNameRow> SWFActionNames(ActionRows);
constinit const std::span<const char* const> SWFFilterNames(FilterRows);

std::string TagNameById(int16_t Code) {
    if (const char* name = FindName(SWFTagNames, Code)) return name;
    // A code without a row, such as 3, gives "Unknown 3".
    return "Unknown " + IntToStr(Code);
}

int32_t TagIdByName(const std::string& Name) {
    int32_t code = FindCode(SWFTagNames, Name);
    // Tried only when no table name matched. "tag100" yields 100, while "tag", "tag12x", "tag-1"
    // and "tag2000" keep -1, because of the end, sign and range checks below.
    if (code < 0 && Name.starts_with("tag")) {
        // "tag" and a decimal code: the element name of a tag the library keeps as raw bytes.
        const char* first = Name.data() + 3;
        const char* last = Name.data() + Name.size();
        int32_t number = -1;
        auto [end, error] = std::from_chars(first, last, number);
        // A tag record holds a 10-bit code; anything else could not be written back.
        if (first != last && error == std::errc() && end == last && number >= 0 && number <= 1023) code = number;
    }
    // The code tagErrorTag becomes -1, whether it came from its table name or from "tag" plus its
    // number, so it is never taken as a readable tag.
    return code == tagErrorTag ? -1 : code;
}

std::string ActionNameByCode(int16_t Code, bool WithPrefix) {
    const char* name = FindName(SWFActionNames, Code);
    if (name == nullptr) return "Unknown " + IntToStr(Code);
    // With the prefix, code 0x07 gives "ActionStop"; the offset marker always keeps its bare name.
    if (WithPrefix && Code != actionOffsetMarker) return std::string("Action") + name;
    return name;
}

int32_t ActionCodeByName(const std::string& Name) {
    // "Offset" is checked before the table because the marker's name in the table is different.
    if (SameText(Name, "Offset")) return actionOffsetMarker;
    return FindCode(SWFActionNames, Name);
}

int32_t FilterIndexByName(const std::string& Name) {
    const int32_t index = TextIndexInPCharArray(Name, SWFFilterNames);
    // A name that is not found falls back to index 0, the first filter, rather than -1.
    return index < 0 ? 0 : index;
}

std::string FillStyleTypeName(uint8_t Type, bool WithPrefix) {
    const char* name = FindName(FillStyleRows, Type & 0x7F);
    // A type with no row gives the prefix alone, or an empty string without it.
    return std::string(WithPrefix ? "SWFFill" : "") + (name ? name : "");
}

uint8_t FillStyleTypeByName(const std::string& Name) {
    const int32_t type = FindCode(FillStyleRows, Name);
    // A name that is not found gives 0, the same type as "Solid".
    return type < 0 ? 0 : static_cast<uint8_t>(type);
}

std::string StringArrayItem(int32_t Index, std::span<const std::string> Strings) {
    // An index out of range gives an empty string instead of failing.
    if (Index < 0 || static_cast<size_t>(Index) >= Strings.size()) return {};
    return Strings[static_cast<size_t>(Index)];
}

std::string StringArrayItem(int32_t Index, std::span<const char* const> Strings) {
    // A null entry also gives an empty string, since a std::string cannot be built from a null
    // pointer.
    if (Index < 0 || static_cast<size_t>(Index) >= Strings.size() || Strings[static_cast<size_t>(Index)] == nullptr)
        return {};
    return Strings[static_cast<size_t>(Index)];
}

int32_t TextIndexInArray(const std::string& S, std::span<const std::string> Strings) {
    for (size_t i = 0; i < Strings.size(); ++i)
        if (SameText(S, Strings[i])) return static_cast<int32_t>(i);
    return -1;
}

int32_t TextIndexInPCharArray(const std::string& S, std::span<const char* const> Strings) {
    for (size_t i = 0; i < Strings.size(); ++i)
        if (Strings[i] != nullptr && SameText(S, Strings[i])) return static_cast<int32_t>(i);
    return -1;
}
