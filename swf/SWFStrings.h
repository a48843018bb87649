// Name tables of the SWF model: the names of tags, actions, filters and fill style types as the XML
// form uses them, with lookups in both directions, and helpers over arrays of names.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TSWFNameRow {
    uint16_t Code;
    const char* Name;
};

// Tag codes and element names; 240 names the raw-bytes tag.
extern const std::span<const TSWFNameRow> SWFTagNames;
// Action codes and element names; FE is a block of raw action bytes, FF a branch target.
extern const std::span<const TSWFNameRow> SWFActionNames;
// Filter names by SWF filter id 0 to 7.
extern const std::span<const char* const> SWFFilterNames;

constexpr uint16_t tagErrorTag = 240;
constexpr uint16_t actionOffsetMarker = 0xFF;

// The name of the tag code; "Unknown " and the code for a code without a row.
std::string TagNameById(int16_t Code);
// The code of a tag name (any case), or of "tag" followed by a decimal code; -1 for anything else,
// for the raw-bytes row and for numbers that do not fit a tag record's 10-bit code.
int32_t TagIdByName(const std::string& Name);
// The action's name, with "Action" in front when WithPrefix (never for the offset marker);
// "Unknown " and the code for a code without a row.
std::string ActionNameByCode(int16_t Code, bool WithPrefix);
// The code of an action name without prefix (any case); "Offset" gives FF; -1 when unknown.
int32_t ActionCodeByName(const std::string& Name);
// The filter id of a filter name (any case); 0 (drop shadow) when unknown.
int32_t FilterIndexByName(const std::string& Name);
// The name of the fill style type given by the low 7 bits of Type, with "SWFFill" in front when
// WithPrefix; a type without a name gives no name.
std::string FillStyleTypeName(uint8_t Type, bool WithPrefix);
// The fill style type of a name without prefix (any case); 0 (solid) when unknown.
uint8_t FillStyleTypeByName(const std::string& Name);

// The element at Index; the empty text for an index outside the array.
std::string StringArrayItem(int32_t Index, std::span<const std::string> Strings);
std::string StringArrayItem(int32_t Index, std::span<const char* const> Strings);
// Index of the first element equal to S ignoring case, -1 when none.
int32_t TextIndexInArray(const std::string& S, std::span<const std::string> Strings);
int32_t TextIndexInPCharArray(const std::string& S, std::span<const char* const> Strings);
