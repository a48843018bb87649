// The raw tag directory, the DICOM element list and the annotation list of a parameter set.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagecore/ieutilsMetaLists.h"

TEST(TagsHandler, ReadTagsParsesTheCountAndTheTwelveByteEntries) {
    TIETagsHandler tags;
    tags.ReadTags();   // empty: nothing parsed
    EXPECT_EQ(tags.NumTags(), 0);
    EXPECT_EQ(tags.Entries(), nullptr);

    // The leading 2, 0 is the entry count as a little-endian 16-bit value, and each entry after it
    // takes 12 bytes, so two entries need 2 + 24 = 26 bytes in all.
    const uint8_t directory[] = {2, 0,                                     // two entries
                                 0x0E, 0x01, 2, 0, 3, 0, 0, 0, 'a', 'b', 0, 0,   // 270 ASCII 3
                                 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0};      // 274 SHORT 6
    tags.Data().WriteBuffer(directory, sizeof directory);
    tags.ReadTags();
    ASSERT_EQ(tags.NumTags(), 2);
    // Entries exposes the parsed entries byte for byte as stored, starting just past the two count
    // bytes, so the 24 bytes compare equal to the directory from offset 2.
    EXPECT_EQ(std::memcmp(tags.Entries(), directory + 2, 24), 0);

    // Emptying the stream and parsing again keeps the table; Clear drops it.
    tags.Data().Clear();
    tags.ReadTags();
    EXPECT_EQ(tags.NumTags(), 2);
    tags.Clear();
    EXPECT_EQ(tags.NumTags(), 0);
    EXPECT_EQ(tags.Entries(), nullptr);

    // A count of 0 gives no entries.
    const uint8_t none[] = {0, 0};
    // After Clear, a directory whose count is 0 yields no entries and NumTags stays 0.
    tags.Data().WriteBuffer(none, 2);
    tags.ReadTags();
    EXPECT_EQ(tags.NumTags(), 0);
}

TEST(TagsHandler, ADirectoryShorterThanItsCountLeavesTheMissingEntriesZero) {
    TIETagsHandler tags;
    // A count of 3 asks for 36 entry bytes, but only 13 follow it: the first entry's 12 bytes and
    // one trailing 0xFF.
    const uint8_t truncated[] = {3, 0, 1, 1, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0xFF};
    tags.Data().WriteBuffer(truncated, sizeof truncated);
    tags.ReadTags();
    ASSERT_EQ(tags.NumTags(), 3);
    // Byte 8 of the table is the first entry's value field, 9 here. Byte 12 is the lone trailing
    // byte, which becomes the first byte of the second entry.
    EXPECT_EQ(tags.Entries()[8], 9);
    EXPECT_EQ(tags.Entries()[12], 0xFF);
    // Bytes 13 to 35 of the 3 * 12 table never came from the stream and read as zero.
    for (int i = 13; i < 36; ++i) EXPECT_EQ(tags.Entries()[i], 0) << i;
}

TEST(DICOMTags, AddTagKeepsValidVRsAndZeroTerminatedCopies) {
    TIEDICOMTags tags;
    tags.Clear();   // nothing to clear
    const char name[] = {'D', 'o', 'e'};   // not terminated in the caller's buffer
    // AddTag returns the new tag's index, counting from 0. The stored copy is 3 bytes long and
    // ends with a terminator that the caller's buffer lacks, so it can be read as a C string.
    EXPECT_EQ(tags.AddTag(0x0010, 0x0010, 3, name, "PN"), 0);
    // A VR that is not exactly two characters, such as "U" or "USX", is stored as two zero bytes.
    // A length of -1 or 0 leaves DataLength at 0 with no data block.
    EXPECT_EQ(tags.AddTag(0x0028, 0x0010, -1, nullptr, "U"), 1);
    EXPECT_EQ(tags.AddTag(0x0028, 0x0011, 0, name, "USX"), 2);

    const TIEDICOMTag& first = tags.GetTag(0);
    EXPECT_EQ(first.Group, 0x0010);
    EXPECT_EQ(first.VR[0], 'P');
    EXPECT_EQ(first.VR[1], 'N');
    EXPECT_EQ(first.DataLength, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(first.Data.data()), "Doe");
    for (int32_t i : {1, 2}) {
        EXPECT_EQ(tags.GetTag(i).VR[0], 0) << i;
        EXPECT_EQ(tags.GetTag(i).VR[1], 0) << i;
        EXPECT_EQ(tags.GetTag(i).DataLength, 0) << i;
    }
    EXPECT_TRUE(tags.GetTag(1).Data.empty());
    // Index 3 is one past the last of three tags, so GetTag throws EListError.
    EXPECT_THROW(tags.GetTag(3), EListError);

    TIEDICOMTags copy;
    copy.AddTag(1, 1, 1, "x", "");
    // Assign replaces the one tag the copy already held, so the count afterwards is 3, not 4.
    copy.Assign(&tags);
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.GetTag(0).Data.data()), "Doe");
    EXPECT_TRUE(copy.GetTag(2).Data.empty());   // length 0: no data block
    tags.Clear();
    // The copy still holds its three tags after the source is cleared.
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(ImagingAnnot, AssignCopiesEveryMarkDeeply) {
    TIEImagingAnnot source;
    auto line = std::make_unique<TIEImagingObject>();
    line->Attributes[0] = 3;
    line->Points = {{1, 2}, {3, 4}, {5, 6}};
    source.Add(std::move(line));
    auto picture = std::make_unique<TIEImagingObject>();
    picture->Attributes[0] = 1;
    picture->Text = "note";
    picture->Image = std::make_unique<TIEBitmap>(2, 1, ie24RGB);
    // Byte 5 of the scanline is the last byte of the second 24-bit pixel in a 2 x 1 row.
    picture->Image->GetScanline(0)[5] = 42;
    source.Add(std::move(picture));

    TIEImagingAnnot copy;
    // Assign gives each copied mark its own bitmap: the image pointers differ, but the pixel bytes
    // are the same.
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Objects(0).MarkType(), 3);
    EXPECT_EQ(copy.Objects(0).Points.size(), 3u);
    EXPECT_EQ(copy.Objects(1).Text, "note");
    ASSERT_NE(copy.Objects(1).Image, nullptr);
    EXPECT_NE(copy.Objects(1).Image.get(), source.Objects(1).Image.get());
    EXPECT_EQ(copy.Objects(1).Image->GetScanline(0)[5], 42);
    source.Clear();
    EXPECT_EQ(copy.Count(), 2);
}
