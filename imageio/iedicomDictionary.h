// The DICOM data dictionary: the value representation and keyword of every element the standard
// defines, the repeating groups (overlays, curves) and the private creators included. The table
// is generated from the standard's dictionary by scripts/make-dicom-dictionary.py.
#pragma once

#include <cstdint>
#include <string>

namespace iedicomdict {

// One element. VR is the standard's two letters, "xs" when the data decides (US or SS, OB or OW,
// the pixel data) and "!!" for the item and delimitation elements, which carry no VR field.
struct TDICOMDictionaryRow {
    uint16_t Group, Element;
    char VR[3];
    bool Retired;
    const char* Name;
};

// Repeating elements: groups GroupFirst to GroupLast in steps of GroupStep, likewise elements.
struct TDICOMDictionaryRange {
    uint16_t GroupFirst, GroupLast, GroupStep, ElementFirst, ElementLast, ElementStep;
    char VR[3];
    bool Retired;
    const char* Name;
};

// Sorted by group and element.
extern const TDICOMDictionaryRow Rows[];
extern const int32_t RowCount;
// Narrowest first, so that the first range that holds a tag is the most specific.
extern const TDICOMDictionaryRange Ranges[];
extern const int32_t RangeCount;

}  // namespace iedicomdict

// What the dictionary says of an element.
struct TDICOMDictionaryEntry {
    std::string VR;
    std::string Name;
    bool Retired = false;
};

// The element's entry: the exact row, else the narrowest repeating range that holds it, else
// false (entry untouched).
bool DICOMDictionaryLookup(uint16_t group, uint16_t element, TDICOMDictionaryEntry& entry);

// The element's representation for the reader: the dictionary's, or "xs" for an element it does
// not know (an explicit-VR file then names it).
std::string DICOMDictionaryVR(uint16_t group, uint16_t element);
