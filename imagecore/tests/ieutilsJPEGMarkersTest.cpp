// JPEG marker list and IPTC records with their APP13 and raw IPTC blocks.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagecore/ieutilsJPEGMarkers.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the string's bytes without a terminator; call sites build the string with an explicit
// length to keep embedded zeros.
Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Copies a marker payload, or returns an empty vector when GetMarkerData gives null, as it does
// for a marker added without data.
Bytes PayloadOf(const TIEMarkerList& list, int32_t index) {
    const uint8_t* data = list.GetMarkerData(index);
    return data ? Bytes(data, data + list.GetMarkerLength(index)) : Bytes();
}

// An APP2 payload holding chunk `sequence` of a profile of `count` chunks.
Bytes ICCChunk(uint8_t sequence, uint8_t count) {
    // "ICC_PROFILE" plus its terminating zero is 12 bytes. The sequence and count bytes land at
    // offsets 12 and 13, and the last byte tells the chunks apart.
    Bytes chunk = Of(std::string("ICC_PROFILE", 12));
    chunk.push_back(sequence);
    chunk.push_back(count);
    chunk.push_back(uint8_t('a' + sequence));
    return chunk;
}

Bytes Save(const TIEIPTCInfoList& list, bool photoshopHeader) {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t length = -1;
    list.SaveToBuffer(buffer, length, photoshopHeader);
    // A null buffer and a zero length must always come together.
    EXPECT_EQ(buffer == nullptr, length == 0);
    return buffer ? Bytes(buffer.get(), buffer.get() + length) : Bytes();
}

struct TRecord {
    int32_t record, dataSet;
    Bytes data;
    // The defaulted equality lets whole record lists be compared in one check.
    bool operator==(const TRecord&) const = default;
};

std::vector<TRecord> RecordsOf(const TIEIPTCInfoList& list) {
    std::vector<TRecord> records;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const uint8_t* data = list.GetData(i);
        records.push_back({list.GetRecordNumber(i), list.GetDataSet(i),
                           data ? Bytes(data, data + list.GetDataLength(i)) : Bytes()});
    }
    return records;
}

void Fill(TIEIPTCInfoList& list, const std::vector<TRecord>& records) {
    for (const TRecord& r : records)
        list.AddBufferInfo(r.record, r.dataSet, r.data.data(), int32_t(r.data.size()));
}

TEST(IEMarkerList, KeepsTypedCopiesOfPayloads) {
    TIEMarkerList list;
    Bytes comment = Of("made here");
    // AddMarker returns the index of the new marker, 0 for the first one.
    EXPECT_EQ(list.AddMarker(0xFE, comment.data(), int32_t(comment.size())), 0);
    list.AddMarker(0xE1, "Exif\0\0MM", 8);
    list.AddMarker(0xE1, "http://x", 8);
    list.AddMarker(0xED, nullptr, 0);
    comment[0] = 'M';   // the list holds its own copy
    EXPECT_EQ(PayloadOf(list, 0), Of("made here"));
    EXPECT_EQ(list.IndexOf(0xE1), 1);
    EXPECT_EQ(list.IndexOf(0xE0), -1);
    EXPECT_EQ(list.GetMarkerLength(3), 0);
    EXPECT_EQ(list.GetMarkerData(3), nullptr);

    // SetMarker replaces both the type and the payload. Index 1 is now APP2, so IndexOf(0xE1)
    // finds the next APP1, at index 2.
    list.SetMarker(1, 0xE2, "icc", 3);
    EXPECT_EQ(list.GetMarkerType(1), 0xE2);
    EXPECT_EQ(PayloadOf(list, 1), Of("icc"));
    EXPECT_EQ(list.IndexOf(0xE1), 2);
    list.DeleteMarker(0);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetMarkerType(0), 0xE2);

    // Only the low 16 bits of a length count.
    const Bytes large(65536 + 3, 0x55);
    // The length 65539 keeps only its low 16 bits: 65539 & 0xFFFF = 3.
    list.AddMarker(0xEC, large.data(), int32_t(large.size()));
    EXPECT_EQ(list.GetMarkerLength(3), 3);

    TIEMarkerList copy;
    copy.AddMarker(0xE0, "JFIF", 5);
    // Assign replaces the JFIF entry with copies of the four markers. Clearing the source
    // afterwards shows that the copy owns its data, and Assign(nullptr) leaves the list as it was.
    copy.Assign(&list);
    list.Clear();
    ASSERT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(PayloadOf(copy, 0), Of("icc"));
    EXPECT_EQ(copy.GetMarkerType(3), 0xEC);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.GetCount(), 4);

    // Index 4 is one past the last marker and -1 is negative; each of these throws EListError.
    EXPECT_THROW(copy.GetMarkerData(4), EListError);
    EXPECT_THROW(copy.SetMarker(-1, 0xE0, "x", 1), EListError);
    EXPECT_THROW(copy.DeleteMarker(4), EListError);
}

TEST(IEMarkerList, SortPutsTypesInOrderICCChunksBySequenceAndEXIFFirst) {
    TIEMarkerList list;
    const Bytes xmp = Of(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
    const Bytes exif = Of(std::string("Exif\0\0II*\0", 10));
    list.AddMarker(0xFE, "comment", 7);
    for (uint8_t sequence : {3, 1, 2}) {
        const Bytes chunk = ICCChunk(sequence, 3);
        list.AddMarker(0xE2, chunk.data(), int32_t(chunk.size()));
    }
    list.AddMarker(0xE1, xmp.data(), int32_t(xmp.size()));
    list.AddMarker(0xED, "Photoshop 3.0", 14);
    list.AddMarker(0xE1, exif.data(), int32_t(exif.size()));
    list.AddMarker(0xE0, "JFIF", 5);

    // Types end up in ascending order, and the EXIF APP1 goes before the XMP APP1 although it was
    // added later. The three APP2 chunks are ordered by their sequence byte, which is checked at
    // 519.
    list.SortMarkers();
    std::vector<uint8_t> types;
    for (int32_t i = 0; i < list.GetCount(); ++i) types.push_back(list.GetMarkerType(i));
    EXPECT_EQ(types, (std::vector<uint8_t>{0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xE2, 0xED, 0xFE}));
    EXPECT_EQ(PayloadOf(list, 1), exif);
    EXPECT_EQ(PayloadOf(list, 2), xmp);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.GetMarkerData(3 + i)[12], i + 1);
    EXPECT_EQ(PayloadOf(list, 7), Of("comment"));

    // APP2 markers that are not profile chunks sort by type only; nothing breaks without APP1.
    TIEMarkerList other;
    // These 11 bytes leave no room for the sequence and count bytes.
    other.AddMarker(0xE2, "ICC_PROFILE", 11);   // too short to be a chunk
    other.AddMarker(0xE0, "JFIF", 5);
    other.SortMarkers();
    EXPECT_EQ(other.GetMarkerType(0), 0xE0);
    TIEMarkerList empty;
    empty.SortMarkers();
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(IEMarkerList, EXIFBlockTest) {
    struct Case {
        std::string data;
        bool exif;
    };
    // The cases show that the check needs "Exif" followed by at least one zero byte, is
    // case-sensitive, and accepts 5 bytes. A null pointer gives false even with a length of 6.
    for (const Case& c : {Case{std::string("Exif\0\0", 6), true}, Case{std::string("Exif\0", 5), true},
                          Case{"Exif1", false}, Case{std::string("EXIF\0\0", 6), false},
                          Case{"Exif", false}, Case{"", false}})
        EXPECT_EQ(IEIsEXIFBlock(c.data.data(), int32_t(c.data.size())), c.exif) << c.data;
    EXPECT_FALSE(IEIsEXIFBlock(nullptr, 6));
}

TEST(IEIPTCInfoList, SaveWritesTheDefinedBytes) {
    TIEIPTCInfoList list;
    for (bool header : {false, true}) EXPECT_TRUE(Save(list, header).empty());

    // One caption of 4 bytes: 26-byte Photoshop header, a 9-byte dataset, one pad byte.
    list.AddBufferInfo(2, 120, "Sky!", 4);
    // The block is 14 bytes of signature, "8BIM", resource id 0x0404, an empty name padded to two
    // bytes and a 32-bit size of 9, making 26 bytes. The dataset is 0x1C, record, dataset, a
    // 16-bit length and the data. A zero pad byte makes the total even.
    const Bytes photoshop = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                             '8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 9,
                             0x1C, 2, 120, 0, 4, 'S', 'k', 'y', '!', 0};
    EXPECT_EQ(Save(list, true), photoshop);
    // Raw form has no Photoshop wrapper. It starts with a record-version dataset 2:0 holding the
    // value 2, written as 0, 2.
    const Bytes raw = {0x1C, 2, 0, 0, 2, 0, 2, 0x1C, 2, 120, 0, 4, 'S', 'k', 'y', '!'};
    EXPECT_EQ(Save(list, false), raw);
}

TEST(IEIPTCInfoList, SaveOfHeaderOnlyAndExtendedLengths) {
    // A stored record version and empty records are not written.
    TIEIPTCInfoList versionOnly;
    // A stored 2:0 dataset and an empty record are both left out: the Photoshop form has a
    // resource size of 0, and the raw form writes only its own version dataset.
    versionOnly.AddBufferInfo(2, 0, "\0\4", 2);
    versionOnly.AddBufferInfo(2, 25, nullptr, 0);
    Bytes header = Save(versionOnly, true);
    ASSERT_EQ(header.size(), 26u);
    EXPECT_EQ(Bytes(header.begin() + 22, header.end()), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Save(versionOnly, false), (Bytes{0x1C, 2, 0, 0, 2, 0, 2, 0}));

    // 40000 bytes need the extended length: 0x80 0x04 and 32 bits.
    TIEIPTCInfoList large;
    // 40000 is more than a 15-bit length can hold, so the tag uses 0x80 0x04 and a 32-bit length
    // of 0x9C40. The resource size is 9 + 40000 = 0x9C49, and 26 + 9 + 40000 is odd, hence the pad
    // byte.
    const Bytes text(40000, 'x');
    large.AddBufferInfo(2, 120, text.data(), int32_t(text.size()));
    const Bytes block = Save(large, true);
    ASSERT_EQ(block.size(), 26u + 9 + 40000 + 1);   // with the pad byte
    EXPECT_EQ(Bytes(block.begin() + 22, block.begin() + 35),
              (Bytes{0, 0, 0x9C, 0x49, 0x1C, 2, 120, 0x80, 0x04, 0, 0, 0x9C, 0x40}));
}

TEST(IEIPTCInfoList, LoadRestoresWhatSaveWrote) {
    // The records add up to a resource size of 0x00011C84: a 0x1C byte inside the size field that
    // must not be taken for the first dataset.
    const std::vector<TRecord> records = {{2, 5, Of("Title")},
                                          {2, 25, Of("odd")},
                                          {2, 25, Of("keyword two")},
                                          {2, 120, Bytes(40000, 'c')},
                                          {1, 90, {0x1B, 0x25, 0x47}},
                                          {2, 80, Bytes(32767, 'b')},
                                          {2, 55, Of("20261212")}};
    TIEIPTCInfoList list;
    Fill(list, records);
    // In both forms the size is even. After a raw load, the version dataset that the saver wrote
    // comes back as the first record; the Photoshop form adds none.
    for (bool header : {true, false}) {
        TIEIPTCInfoList loaded;
        const Bytes block = Save(list, header);
        EXPECT_EQ(block.size() % 2, 0u);
        ASSERT_TRUE(loaded.LoadFromBuffer(block.data(), int32_t(block.size())));
        std::vector<TRecord> expected = records;
        if (!header) expected.insert(expected.begin(), TRecord{2, 0, {0, 2}});   // the record version
        EXPECT_EQ(RecordsOf(loaded), expected) << header;
    }
}

TEST(IEIPTCInfoList, UserChangedFlag) {
    // Adding a record sets the flag and loading clears it, while Assign and Clear each set it
    // again.
    TIEIPTCInfoList list;
    EXPECT_FALSE(list.UserChanged());
    list.AddBufferInfo(2, 120, "a", 1);
    EXPECT_TRUE(list.UserChanged());
    const Bytes block = Save(list, true);
    ASSERT_TRUE(list.LoadFromBuffer(block.data(), int32_t(block.size())));
    EXPECT_FALSE(list.UserChanged());

    TIEIPTCInfoList copy;
    copy.LoadFromBuffer(block.data(), int32_t(block.size()));
    copy.Assign(&list);
    EXPECT_TRUE(copy.UserChanged());
    EXPECT_EQ(copy.GetCount(), 1);
    copy.LoadFromBuffer(block.data(), int32_t(block.size()));
    copy.Clear();
    EXPECT_TRUE(copy.UserChanged());
    // An empty block reads nothing and leaves the flag of the clearing set.
    EXPECT_FALSE(list.LoadFromBuffer(block.data(), 0));
    EXPECT_TRUE(list.UserChanged());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(IEIPTCInfoList, LoadChecksEveryLengthAgainstTheBlock) {
    const Bytes ps = Of(std::string("Photoshop 3.0\0" "8BIM\x04\x04", 20));
    struct Case {
        const char* what;
        Bytes block;
        std::vector<TRecord> expected;
    };
    // The resource size of 28 is 5 header bytes plus 23 data bytes. A two-character name plus its
    // length byte is padded to 4 bytes. With a name length that runs past the block, the reader
    // still finds the dataset.
    const std::vector<Case> cases = {
        {"data runs past the end", {0x1C, 2, 120, 0, 9, 'a', 'b'}, {}},
        {"second record truncated", {0x1C, 2, 5, 0, 1, 'T', 0x1C, 2, 120, 0, 3, 'a'}, {{2, 5, Of("T")}}},
        {"extended length with its top bit set", {0x1C, 2, 120, 0x80, 4, 0x80, 0, 0, 1, 'a', 'b'}, {}},
        {"extended length of 4 GiB", {0x1C, 2, 120, 0x80, 4, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, {}},
        {"extended header cut short", {0x1C, 2, 120, 0x80, 4, 0, 0}, {}},
        {"fewer than five bytes after the tag", {0x1C, 2, 120, 0, 0}, {}},
        {"extended length that fits", {0x1C, 2, 120, 0x80, 4, 0, 0, 0, 2, 'o', 'k'}, {{2, 120, Of("ok")}}},
        {"leading bytes before the first tag", {0, 0, 0x1C, 2, 5, 0, 1, 'T', 0xFF, 0x1C}, {{2, 5, Of("T")}}},
        {"no IPTC resource in a Photoshop block", Of(std::string("Photoshop 3.0\0" "8BIM\x03\xED", 20)), {}},
        {"tag marker as the last byte of the resource size (28)",
         Join(Join(ps, {0, 0, 0, 0, 0, 0x1C, 0x1C, 2, 120, 0, 23}), Bytes(23, 'z')), {{2, 120, Bytes(23, 'z')}}},
        {"a resource name of two characters", Join(ps, {2, 'a', 'b', 0, 0, 0, 0, 6, 0x1C, 2, 25, 0, 1, 'k'}),
         {{2, 25, Of("k")}}},
        {"a resource name longer than the block", Join(ps, {200, 0x1C, 2, 25, 0, 1, 'k'}), {{2, 25, Of("k")}}},
        {"a non-tag byte ends the records", {0x1C, 2, 5, 0, 1, 'T', 0x1D, 2, 5, 0, 1, 'U'}, {{2, 5, Of("T")}}},
    };
    // Each case starts with an old record that the load always removes. The load returns true only
    // when at least one record is read, stops at the first bad dataset while keeping earlier ones,
    // and never sets the user-changed flag.
    for (const Case& c : cases) {
        TIEIPTCInfoList list;
        list.AddBufferInfo(9, 9, "old", 3);
        const bool read = list.LoadFromBuffer(c.block.data(), int32_t(c.block.size()));
        EXPECT_EQ(read, !c.expected.empty()) << c.what;
        EXPECT_EQ(RecordsOf(list), c.expected) << c.what;
        EXPECT_FALSE(list.UserChanged()) << c.what;
    }
}

TEST(IEIPTCInfoList, TruncatedAndDamagedBlocksNeverReadOutside) {
    TIEIPTCInfoList source;
    Fill(source, {{2, 5, Of("Title")}, {2, 120, Bytes(40000, 'c')}, {2, 25, Of("k1")}, {2, 25, Of("k2")}});
    const std::vector<TRecord> all = RecordsOf(source);
    const Bytes block = Save(source, true);
    // Every prefix of a block reads a prefix of its records, from a heap copy of exactly that size
    // so that a read past it is caught.
    for (size_t cut = 0; cut <= block.size(); cut += cut < 80 || cut > block.size() - 80 ? 1 : 997) {
        auto prefix = std::make_unique<uint8_t[]>(cut);
        std::memcpy(prefix.get(), block.data(), cut);
        TIEIPTCInfoList list;
        list.LoadFromBuffer(prefix.get(), int32_t(cut));
        const std::vector<TRecord> got = RecordsOf(list);
        ASSERT_LE(got.size(), all.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << cut;
    }
    // Random damage: whatever is read lies inside the block.
    std::mt19937 random(11);
    const Bytes small = Save(source, false);
    for (int round = 0; round < 2000; ++round) {
        Bytes damaged(small.begin(), small.begin() + 60);
        for (int flips = 0; flips < 4; ++flips) damaged[random() % damaged.size()] = uint8_t(random());
        auto copy = std::make_unique<uint8_t[]>(damaged.size());
        std::memcpy(copy.get(), damaged.data(), damaged.size());
        TIEIPTCInfoList list;
        list.LoadFromBuffer(copy.get(), int32_t(damaged.size()));
        size_t total = 0;
        for (const TRecord& r : RecordsOf(list)) total += 5 + r.data.size();
        EXPECT_LE(total, damaged.size());
    }
}

// ---------------------------------------------------------------------------------------------
// Cross-checks with ImageMagick: it reads our APP13 block from a JPEG, and it wraps our raw IPTC
// block into an APP13 marker of its own making that we read back.

using testsupport::ReadFile;
using testsupport::WriteFile;

// The payload of the first marker of that type before the scan data, empty when there is none.
Bytes FindSegment(const Bytes& jpeg, uint8_t type) {
    // Starts after SOI and walks segments by their big-endian length, which counts its own two
    // bytes. The walk stops at SOS (0xDA), at a byte that is not 0xFF, or at a length below 2 or
    // past the file.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (length < 2 || pos + 2 + length > jpeg.size()) break;
        if (jpeg[pos + 1] == type) return Bytes(jpeg.begin() + long(pos + 4), jpeg.begin() + long(pos + 2 + length));
        pos += 2 + length;
    }
    return {};
}

class IEIPTCImageMagick : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveTool("convert") || !testsupport::HaveTool("identify"))
            GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_EQ(testsupport::RunCommand("convert -size 8x8 xc:red '" + folder.File("base.jpg") + "'"), 0);
        list.AddBufferInfo(2, 120, "Sunset over the bay", 19);
        list.AddBufferInfo(2, 25, "sea", 3);
        list.AddBufferInfo(2, 80, "A. Painter", 10);
    }
    testsupport::TempDir folder;
    TIEIPTCInfoList list;
};

TEST_F(IEIPTCImageMagick, ReadsOurAPP13Block) {
    const Bytes base = ReadFile(folder.File("base.jpg"));
    const Bytes app13 = Save(list, true);
    // Builds the file from SOI, an APP13 marker whose big-endian length is the block size plus 2,
    // the block, and then the base file without its own SOI.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xED, uint8_t((app13.size() + 2) >> 8), uint8_t(app13.size() + 2)};
    jpeg.insert(jpeg.end(), app13.begin(), app13.end());
    jpeg.insert(jpeg.end(), base.begin() + 2, base.end());
    const std::string name = folder.File("iptc.jpg");
    WriteFile(name, jpeg);
    testsupport::KeepArtifact(name, "ieutils-iptc-app13.jpg");

    std::string output;
    // identify prints the three IPTC values joined by '|', so one string comparison checks all of
    // them.
    ASSERT_EQ(testsupport::RunCommand(
                  "identify -format '%[IPTC:2:120]|%[IPTC:2:25]|%[IPTC:2:80]' '" + name + "'", &output),
              0);
    EXPECT_EQ(output, "Sunset over the bay|sea|A. Painter");
}

TEST_F(IEIPTCImageMagick, OurReaderTakesTheAPP13ItWrites) {
    const std::string raw = folder.File("raw.iptc");
    WriteFile(raw, Save(list, false));
    const std::string name = folder.File("wrapped.jpg");
    // convert embeds the raw block as an IPTC profile and writes its own APP13. Reading that back
    // gives our records after the 2:0 version dataset from the raw block.
    ASSERT_EQ(testsupport::RunCommand("convert '" + folder.File("base.jpg") + "' -profile 'iptc:" + raw + "' '" +
                                      name + "'"),
              0);
    const Bytes app13 = FindSegment(ReadFile(name), 0xED);
    ASSERT_FALSE(app13.empty());
    TIEIPTCInfoList loaded;
    ASSERT_TRUE(loaded.LoadFromBuffer(app13.data(), int32_t(app13.size())));
    std::vector<TRecord> expected = RecordsOf(list);
    expected.insert(expected.begin(), TRecord{2, 0, {0, 2}});
    EXPECT_EQ(RecordsOf(loaded), expected);
}

}  // namespace
