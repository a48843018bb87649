// Lookups in the generated data dictionary table.
#include "imageio/iedicomDictionary.h"

#include <algorithm>

bool DICOMDictionaryLookup(uint16_t group, uint16_t element, TDICOMDictionaryEntry& entry) {
    // Group above element packs each tag so that tags compare in the table's sort order, by group
    // and then element; group 0x0028, element 0x0010 gives 0x00280010.
    const uint32_t tag = uint32_t(group) << 16 | element;
    const iedicomdict::TDICOMDictionaryRow* end = iedicomdict::Rows + iedicomdict::RowCount;
    const iedicomdict::TDICOMDictionaryRow* found =
        std::lower_bound(iedicomdict::Rows, end, tag, [](const iedicomdict::TDICOMDictionaryRow& row, uint32_t key) {
        return (uint32_t(row.Group) << 16 | row.Element) < key;
    });
    // lower_bound returns the first row not below the tag, so only an exact group and element
    // match is taken.
    if (found != end && found->Group == group && found->Element == element) {
        entry = {found->VR, found->Name, found->Retired};
        return true;
    }
    // Ranges are tried in table order, so the first one holding the tag is the one returned.
    for (int32_t i = 0; i < iedicomdict::RangeCount; ++i) {
        const iedicomdict::TDICOMDictionaryRange& range = iedicomdict::Ranges[i];
        // A group counts when it lies within the bounds and a whole number of steps past the
        // first: first 0x6000, step 2 holds 0x6002 but not 0x6001.
        const bool groupIn = group >= range.GroupFirst && group <= range.GroupLast &&
                             (group - range.GroupFirst) % range.GroupStep == 0;
        const bool elementIn = element >= range.ElementFirst && element <= range.ElementLast &&
                               (element - range.ElementFirst) % range.ElementStep == 0;
        if (groupIn && elementIn) {
            entry = {range.VR, range.Name, range.Retired};
            return true;
        }
    }
    return false;
}

std::string DICOMDictionaryVR(uint16_t group, uint16_t element) {
    TDICOMDictionaryEntry entry;
    return DICOMDictionaryLookup(group, element, entry) ? entry.VR : std::string("xs");
}
