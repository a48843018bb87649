// The DICOM data dictionary: elements from many modules of the standard, with the keyword and
// value representation the standard's registry gives them, including repeating groups, private
// creators, group lengths, retired elements and the representations the data decides.

#include <gtest/gtest.h>

#include <string>

#include "imageio/iedicomDictionary.h"

namespace {

struct TDictionaryCase {
    uint16_t group, element;
    const char* vr;
    const char* name;
    bool retired;
};

// Worked out from the standard's data element registry ("xs": US or SS, OB or OW; "!!": items).
constexpr TDictionaryCase DictionaryCases[] = {
    {0x0002, 0x0010, "UI", "TransferSyntaxUID", false},            // file meta information
    {0x0004, 0x1200, "UL", "OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity", false},  // DICOMDIR
    {0x0004, 0x1220, "SQ", "DirectoryRecordSequence", false},
    {0x0008, 0x0016, "UI", "SOPClassUID", false},                  // SOP common
    {0x0008, 0x0060, "CS", "Modality", false},                     // general series
    {0x0008, 0x0090, "PN", "ReferringPhysicianName", false},       // general study
    {0x0010, 0x0010, "PN", "PatientName", false},                  // patient
    {0x0010, 0x0030, "DA", "PatientBirthDate", false},
    {0x0010, 0x1010, "AS", "PatientAge", false},
    {0x0018, 0x0050, "DS", "SliceThickness", false},               // CT and MR image
    {0x0018, 0x0087, "DS", "MagneticFieldStrength", false},
    {0x0018, 0x1151, "IS", "XRayTubeCurrent", false},
    {0x0018, 0x9087, "FD", "DiffusionBValue", false},              // enhanced MR
    {0x0020, 0x000D, "UI", "StudyInstanceUID", false},
    {0x0020, 0x0032, "DS", "ImagePositionPatient", false},         // image plane
    {0x0028, 0x0005, "US", "ImageDimensions", true},               // ACR-NEMA, retired
    {0x0028, 0x0010, "US", "Rows", false},                         // image pixel
    {0x0028, 0x0030, "DS", "PixelSpacing", false},
    {0x0028, 0x0106, "xs", "SmallestImagePixelValue", false},
    {0x0028, 0x1050, "DS", "WindowCenter", false},                 // VOI LUT
    {0x0028, 0x1201, "OW", "RedPaletteColorLookupTableData", false},
    {0x0040, 0xA730, "SQ", "ContentSequence", false},              // structured reports
    {0x0054, 0x0081, "US", "NumberOfSlices", false},               // nuclear medicine
    {0x3006, 0x0020, "SQ", "StructureSetROISequence", false},      // radiotherapy
    {0x300A, 0x00B0, "SQ", "BeamSequence", false},
    {0x7FE0, 0x0010, "xs", "PixelData", false},
    {0xFFFE, 0xE000, "!!", "Item", false},
    {0xFFFE, 0xE0DD, "!!", "SequenceDelimitationItem", false},
    // repeating groups: overlays and curves in even groups, private creators in odd ones
    {0x6002, 0x0010, "US", "OverlayRows", false},
    {0x601E, 0x3000, "xs", "OverlayData", false},
    {0x5004, 0x0005, "US", "CurveDimensions", true},
    {0x0029, 0x0010, "LO", "PrivateCreator", false},
    {0x6001, 0x0010, "LO", "PrivateCreator", false},
};

TEST(DICOMDictionary, ElementsOfManyModulesHaveTheStandardsNameAndVR) {
    for (const TDictionaryCase& c : DictionaryCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.group << "," << c.element);
        TDICOMDictionaryEntry entry;
        ASSERT_TRUE(DICOMDictionaryLookup(c.group, c.element, entry));
        EXPECT_EQ(entry.Name, c.name);
        EXPECT_EQ(entry.VR, c.vr);
        EXPECT_EQ(entry.Retired, c.retired);
        EXPECT_EQ(DICOMDictionaryVR(c.group, c.element), c.vr);
    }
}

// Group lengths are UL in every group; private data elements, odd repeating groups beyond their
// creators and elements the standard does not define are not in the dictionary, and the reader
// then takes "xs" (the representation an explicit-VR file names).
TEST(DICOMDictionary, GroupLengthsAndUnknownElements) {
    for (uint16_t group : {0x0008, 0x0028, 0x0029, 0x6000, 0x7FE0})
        EXPECT_EQ(DICOMDictionaryVR(group, 0x0000), "UL") << std::hex << group;
    const struct {
        uint16_t group, element;
    } unknown[] = {{0x0029, 0x1010}, {0x6001, 0x3000}, {0x6100, 0x0010}, {0x0028, 0x0FFF}, {0x7FE1, 0x1010}};
    for (const auto& u : unknown) {
        TDICOMDictionaryEntry entry;
        EXPECT_FALSE(DICOMDictionaryLookup(u.group, u.element, entry)) << std::hex << u.group << "," << u.element;
        EXPECT_EQ(DICOMDictionaryVR(u.group, u.element), "xs");
    }
}

// Every row is found by its own tag with its own entry: the table is sorted for the binary search
// and holds no tag twice.
TEST(DICOMDictionary, EveryRowIsFoundByItsTag) {
    for (int32_t i = 0; i < iedicomdict::RowCount; ++i) {
        const iedicomdict::TDICOMDictionaryRow& row = iedicomdict::Rows[i];
        TDICOMDictionaryEntry entry;
        ASSERT_TRUE(DICOMDictionaryLookup(row.Group, row.Element, entry)) << row.Name;
        ASSERT_EQ(entry.Name, row.Name);
        if (i > 0) {
            const iedicomdict::TDICOMDictionaryRow& before = iedicomdict::Rows[i - 1];
            ASSERT_LT(uint32_t(before.Group) << 16 | before.Element, uint32_t(row.Group) << 16 | row.Element) << row.Name;
        }
    }
}

}  // namespace
