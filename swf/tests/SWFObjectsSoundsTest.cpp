/*
 * Tests how the sound tags (DefineSound, StartSound, StartSound2, SoundStreamHead,
 * SoundStreamHead2 and SoundStreamBlock) turn into SWF records, back into objects, and to and from
 * XML. A table of rows drives three loop tests. Each row gives a filler that builds the expected
 * object, a factory for the empty object the reader fills, the exact record bytes, the XML text
 * and the lowest SWF version. Further tests each cover one edge case: zero values that clear
 * flags, the one-byte envelope count, signed and unsigned seek words, truncated bodies, external
 * data files and required XML attributes. Stream blocks need their compression set before
 * decoding, so rows carry a separate prepare step for the empty object.
 */
#include "swf/SWFObjectsSounds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace swftest;

// Settings that keep sound data in the XML text.
TXMLReadWriteSettings InlineSettings() {
    TXMLReadWriteSettings settings;
    // An ExternalKinds of 0 keeps every data kind inline, so sound bytes appear as hex text;
    // DataInExternalFiles shows that the default settings write a file instead.
    settings.ExternalKinds = 0;
    return settings;
}

// Builds a throwaway document with an SWF root and a child element named after the tag's id, lets
// the tag write into that element, and returns only that element's text, so two objects can be
// compared by their XML alone.
std::string XMLOf(TSWFObject& tag, TXMLReadWriteSettings settings = InlineSettings()) {
    TXMLDocument doc;
    IXMLNode node = doc.AddChild("SWF").AddChild(TagNameById(int16_t(tag.TagID)));
    tag.WriteToXML(node, settings);
    return node.XML();
}

// Parses the text and hands its root element to the tag, so the text must start with the tag's own
// element rather than an SWF wrapper.
void ReadXML(TSWFObject& tag, const std::string& xml, TXMLReadWriteSettings settings = InlineSettings()) {
    TXMLDocument doc;
    doc.LoadFromXML(xml);
    tag.ReadFromXML(doc.DocumentElement(), settings);
}

// One row: the lowest SWF version the tag needs, the tag as expected, the exact record it is
// written as, and its XML element. The reader test decodes the record's body into a new object
// (as the SWF reader makes it), the writer test encodes the object.
struct SoundRow {
    std::string name;
    uint8_t version;
    // Builds the object holding the row's expected values; it is the writer's input and the
    // reference the read object is compared with.
    std::function<std::unique_ptr<TSWFObject>()> make;
    // Builds the object that the binary or XML reader fills; for MP3 stream blocks it already
    // holds the compression that a preceding head would give.
    std::function<std::unique_ptr<TSWFObject>()> empty;
    // The full record with its header; the tests hand only its body part, through BodyOf, to the
    // reader.
    Bytes record;
    std::string xml;
};

// Wraps the typed fill and prepare callbacks into the type-erased factories of a SoundRow. Each
// factory call makes a fresh object, so the tests never share state. A null prepare leaves the
// empty object default-built.
template <typename T>
SoundRow Row(std::string name, uint8_t version, std::function<void(T&)> fill, Bytes record,
             std::string xml, std::function<void(T&)> prepare = nullptr) {
    return SoundRow{std::move(name), version,
                    [fill] {
                        auto tag = std::make_unique<T>();
                        fill(*tag);
                        return std::unique_ptr<TSWFObject>(std::move(tag));
                    },
                    [prepare] {
                        auto tag = std::make_unique<T>();
                        if (prepare) prepare(*tag);
                        return std::unique_ptr<TSWFObject>(std::move(tag));
                    },
                    std::move(record), std::move(xml)};
}

// Appends one envelope point without touching HasEnvelope, so callers that want the envelope
// written set that flag themselves.
void AddPoint(TSWFStartSound& tag, uint32_t pos44, uint16_t left, uint16_t right) {
    auto point = std::make_unique<TSWFSoundEnvelope>();
    point->Pos44 = pos44;
    point->LeftLevel = left;
    point->RightLevel = right;
    tag.SoundEnvelopes.Add(std::move(point));
}

// Payload shared by the MP3 rows, kept opaque; in inline XML it appears as the hex text FFFB9064.
const Bytes kMP3Data = {0xFF, 0xFB, 0x90, 0x64};

std::vector<SoundRow> SoundRows() {
    return {
        // DefineSound: 01 00 id; 2F = format 2, rate 3, 16-bit, stereo; 80 04 00 00 samples;
        // 40 02 seek samples (MP3 only); data.
        Row<TSWFDefineSound>(
            "DefineSound MP3", 4,
            [](TSWFDefineSound& t) {
                // SampleCount 1152 is 0x480, written little-endian as 80 04 00 00; SeekSamples 576
                // is 0x240, written 40 02; the header length 13 is 2 id + 1 flag + 4 count + 2
                // seek + 4 data.
                t.SoundId = 1;
                t.SoundFormat = 2;
                t.SoundRate = 3;
                t.SoundSize = true;
                t.SoundType = true;
                t.SampleCount = 1152;
                t.SeekSamples = 576;
                t.Data = kMP3Data;
            },
            Bytes{0x8D, 0x03, 0x01, 0x00, 0x2F, 0x80, 0x04, 0x00, 0x00, 0x40, 0x02} + kMP3Data,
            "<DefineSound ID=\"1\" SoundFormat=\"2\" SoundRate=\"3\" SoundSize=\"True\" "
            "SoundType=\"True\" SampleCount=\"1152\" SeekSamples=\"576\">FFFB9064</DefineSound>"),
        // The same fields with ADPCM: no seek samples, the data follows the sample count.
        Row<TSWFDefineSound>(
            "DefineSound ADPCM", 1,
            [](TSWFDefineSound& t) {
                // Byte 16 is 0001 0110: format 1, rate 01, size bit set, type bit clear. 4097 =
                // 0x1001 gives 01 10 00 00, and with no seek word the length is 9 = 2 + 1 + 4 + 2.
                t.SoundId = 2;
                t.SoundFormat = 1;
                t.SoundRate = 1;
                t.SoundSize = true;
                t.SampleCount = 4097;
                t.SeekSamples = 0;
                t.Data = {0x40, 0x01};
            },
            {0x89, 0x03, 0x02, 0x00, 0x16, 0x01, 0x10, 0x00, 0x00, 0x40, 0x01},
            "<DefineSound ID=\"2\" SoundFormat=\"1\" SoundRate=\"1\" SoundSize=\"True\" "
            "SoundType=\"False\" SampleCount=\"4097\">4001</DefineSound>"),
        Row<TSWFDefineSound>(
            "DefineSound little-endian PCM, no data", 4,
            [](TSWFDefineSound& t) {
                // Format 3 with no data ends the body after the sample count, so the length is 7,
                // yet the version rises to 4 as for MP3.
                t.SoundId = 3;
                t.SoundFormat = 3;
                t.SampleCount = 7;
            },
            {0x87, 0x03, 0x03, 0x00, 0x30, 0x07, 0x00, 0x00, 0x00},
            "<DefineSound ID=\"3\" SoundFormat=\"3\" SoundRate=\"0\" SoundSize=\"False\" "
            "SoundType=\"False\" SampleCount=\"7\"/>"),
        Row<TSWFDefineSound>(
            "DefineSound Nellymoser", 6, [](TSWFDefineSound& t) { t.SoundFormat = 6; },
            {0x87, 0x03, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00},
            "<DefineSound ID=\"0\" SoundFormat=\"6\" SoundRate=\"0\" SoundSize=\"False\" "
            "SoundType=\"False\" SampleCount=\"0\"/>"),
        // StartSound: id, flag byte.
        Row<TSWFStartSound>("StartSound", 1, [](TSWFStartSound& t) { t.SoundId = 1; },
                            {0xC3, 0x03, 0x01, 0x00, 0x00},
                            "<StartSound ID=\"1\" SyncStop=\"False\" SyncNoMultiple=\"False\"/>"),
        Row<TSWFStartSound>("StartSound stop", 1,
                            [](TSWFStartSound& t) {
                                // 0x0102 is written low byte first as 02 01, and SyncStop alone
                                // gives flag byte 20; XML shows the id as 258.
                                t.SoundId = 0x0102;
                                t.SyncStop = true;
                            },
                            {0xC3, 0x03, 0x02, 0x01, 0x20},
                            "<StartSound ID=\"258\" SyncStop=\"True\" SyncNoMultiple=\"False\"/>"),
        // Flags 1F: no multiple, envelope, loops, out point, in point; then in point 100, out
        // point 2000, 3 loops, two envelope points.
        Row<TSWFStartSound>(
            "StartSound with every field", 1,
            [](TSWFStartSound& t) {
                // Header DE 03 is code 15 with length 30: 2 id + 1 flag + 4 in + 4 out + 2 loops +
                // 1 count + two points of 8 bytes (4 for Pos44, 2 per level). 44100 is 0xAC44,
                // written 44 AC 00 00.
                t.SoundId = 1;
                t.SyncNoMultiple = true;
                t.SetInPoint(100);
                t.SetOutPoint(2000);
                t.SetLoopCount(3);
                AddPoint(t, 0, 0x8000, 0);
                AddPoint(t, 44100, 0, 0x8000);
                t.HasEnvelope = true;
            },
            {0xDE, 0x03, 0x01, 0x00, 0x1F, 0x64, 0x00, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x00, 0x03, 0x00,
             0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x00, 0x00,
             0x00, 0x80},
            "<StartSound ID=\"1\" SyncStop=\"False\" SyncNoMultiple=\"True\" LoopCount=\"3\" "
            "InPoint=\"100\" OutPoint=\"2000\"><Envelope Pos44=\"0\" LeftLevel=\"32768\" "
            "RightLevel=\"0\"/><Envelope Pos44=\"44100\" LeftLevel=\"0\" RightLevel=\"32768\"/>"
            "</StartSound>"),
        Row<TSWFStartSound2>("StartSound2", 9,
                             [](TSWFStartSound2& t) {
                                 // The class name is a zero-terminated string with no id before
                                 // it. Flag 04 marks the loop count 2, and header 47 16 gives code
                                 // 89 with length 7.
                                 t.SoundClassName = "Snd";
                                 t.SetLoopCount(2);
                             },
                             {0x47, 0x16, 'S', 'n', 'd', 0x00, 0x04, 0x02, 0x00},
                             "<StartSound2 ClassName=\"Snd\" SyncStop=\"False\" SyncNoMultiple=\"False\" "
                             "LoopCount=\"2\"/>"),
        // SoundStreamHead: 0F = playback 44 kHz, 16-bit, stereo; 1F = ADPCM, 44 kHz, 16-bit,
        // stereo; 1837 samples per block.
        Row<TSWFSoundStreamHead>(
            "SoundStreamHead ADPCM", 1,
            [](TSWFSoundStreamHead& t) {
                // Playback byte 0F and stream byte 1F share their low nibble: rate 3 in bits 2–3,
                // then size and type. 1837 = 0x072D is written 2D 07. The body is 4 bytes because
                // ADPCM has no latency word.
                t.PlaybackSoundRate = 3;
                t.PlaybackSoundSize = true;
                t.PlaybackSoundType = true;
                t.StreamSoundCompression = 1;
                t.StreamSoundRate = 3;
                t.StreamSoundSize = true;
                t.StreamSoundType = true;
                t.StreamSoundSampleCount = 1837;
            },
            {0x84, 0x04, 0x0F, 0x1F, 0x2D, 0x07},
            "<SoundStreamHead><Playback SoundRate=\"3\" SoundSize=\"True\" SoundType=\"True\"/>"
            "<Stream SoundCompression=\"1\" SoundRate=\"3\" SoundSize=\"True\" SoundType=\"True\" "
            "SampleCount=\"1837\"/></SoundStreamHead>"),
        Row<TSWFSoundStreamHead>("SoundStreamHead MP3", 4,
                                 [](TSWFSoundStreamHead& t) {
                                     // Compression 2 with rate 2 gives stream byte 28. With MP3
                                     // the body grows to 6 bytes: LatencySeek 1105 = 0x0451 is
                                     // written 51 04, and the version rises to 4.
                                     t.StreamSoundCompression = 2;
                                     t.StreamSoundRate = 2;
                                     t.StreamSoundSampleCount = 576;
                                     t.LatencySeek = 1105;
                                 },
                                 {0x86, 0x04, 0x00, 0x28, 0x40, 0x02, 0x51, 0x04},
                                 "<SoundStreamHead><Playback SoundRate=\"0\" SoundSize=\"False\" "
                                 "SoundType=\"False\"/><Stream SoundCompression=\"2\" SoundRate=\"2\" "
                                 "SoundSize=\"False\" SoundType=\"False\" SampleCount=\"576\" "
                                 "LatencySeek=\"1105\"/></SoundStreamHead>"),
        // SoundStreamHead2 with MP3: 0E = playback 44 kHz 16-bit mono; 2E = MP3 44 kHz 16-bit
        // mono; 1837 samples; latency seek 0.
        Row<TSWFSoundStreamHead2>("SoundStreamHead2 MP3", 4,
                                  [](TSWFSoundStreamHead2& t) {
                                      // Leaving SoundType false clears bit 0 of both bytes, giving
                                      // 0E and 2E. Because the compression is MP3, the latency
                                      // word 00 00 is still written and the version is 4.
                                      t.PlaybackSoundRate = 3;
                                      t.PlaybackSoundSize = true;
                                      t.StreamSoundCompression = 2;
                                      t.StreamSoundRate = 3;
                                      t.StreamSoundSize = true;
                                      t.StreamSoundSampleCount = 1837;
                                  },
                                  {0x46, 0x0B, 0x0E, 0x2E, 0x2D, 0x07, 0x00, 0x00},
                                  "<SoundStreamHead2><Playback SoundRate=\"3\" SoundSize=\"True\" "
                                  "SoundType=\"False\"/><Stream SoundCompression=\"2\" SoundRate=\"3\" "
                                  "SoundSize=\"True\" SoundType=\"False\" SampleCount=\"1837\" "
                                  "LatencySeek=\"0\"/></SoundStreamHead2>"),
        Row<TSWFSoundStreamHead2>("SoundStreamHead2 PCM", 3,
                                  [](TSWFSoundStreamHead2& t) { t.StreamSoundSampleCount = 1; },
                                  {0x44, 0x0B, 0x00, 0x00, 0x01, 0x00},
                                  "<SoundStreamHead2><Playback SoundRate=\"0\" SoundSize=\"False\" "
                                  "SoundType=\"False\"/><Stream SoundCompression=\"0\" SoundRate=\"0\" "
                                  "SoundSize=\"False\" SoundType=\"False\" SampleCount=\"1\"/>"
                                  "</SoundStreamHead2>"),
        Row<TSWFSoundStreamHead2>("SoundStreamHead2 Nellymoser", 6,
                                  [](TSWFSoundStreamHead2& t) { t.StreamSoundCompression = 6; },
                                  {0x44, 0x0B, 0x00, 0x60, 0x00, 0x00},
                                  "<SoundStreamHead2><Playback SoundRate=\"0\" SoundSize=\"False\" "
                                  "SoundType=\"False\"/><Stream SoundCompression=\"6\" SoundRate=\"0\" "
                                  "SoundSize=\"False\" SoundType=\"False\" SampleCount=\"0\"/>"
                                  "</SoundStreamHead2>"),
        // SoundStreamBlock (always with the long header) after an MP3 head: 80 04 sample count,
        // 9C FF seek -100, data.
        Row<TSWFSoundStreamBlock>(
            "SoundStreamBlock MP3", 1,
            [](TSWFSoundStreamBlock& t) {
                // Header FF 04 carries length bits 3F, so a four-byte length of 8 follows even for
                // this short body. -100 is 0xFF9C, written 9C FF. The prepare step gives the empty
                // block compression 2, since the body alone does not tell the reader.
                t.StreamSoundCompression = 2;
                t.SampleCount = 1152;
                t.SeekSamples = -100;
                t.Data = kMP3Data;
            },
            Bytes{0xFF, 0x04, 0x08, 0x00, 0x00, 0x00, 0x80, 0x04, 0x9C, 0xFF} + kMP3Data,
            "<SoundStreamBlock SampleCount=\"1152\" SeekSamples=\"-100\">FFFB9064</SoundStreamBlock>",
            [](TSWFSoundStreamBlock& t) { t.StreamSoundCompression = 2; }),
        Row<TSWFSoundStreamBlock>("SoundStreamBlock ADPCM", 1,
                                  [](TSWFSoundStreamBlock& t) { t.Data = {0x80, 0x04, 0x9C}; },
                                  {0xFF, 0x04, 0x03, 0x00, 0x00, 0x00, 0x80, 0x04, 0x9C},
                                  "<SoundStreamBlock>80049C</SoundStreamBlock>"),
    };
}

// Writing fills BodySize as a side effect, and that value is checked against the body part of the
// row's record; MinVersion must equal the row's version.
TEST(SoundTags, WriterEncodesEachRow) {
    for (const auto& row : SoundRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(WriteRecord(*tag), row.record);
        EXPECT_EQ(tag->BodySize, BodyOf(row.record).size());
        EXPECT_EQ(tag->MinVersion(), row.version);
    }
}

// Decodes each row's body into the empty object, compares it with the expected object through XML,
// then re-encodes it to close the round trip from record to object to the same bytes.
TEST(SoundTags, ReaderDecodesEachRow) {
    for (const auto& row : SoundRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.empty();
        // The tag code is the little-endian header word shifted right by six. For 8D 03 it is
        // 0x038D >> 6 = 14, so the empty object must carry that id before any read.
        EXPECT_EQ(tag->TagID, (row.record[0] | row.record[1] << 8) >> 6);
        ReadBody(*tag, BodyOf(row.record));
        auto expected = row.make();
        EXPECT_EQ(XMLOf(*tag), XMLOf(*expected));
        EXPECT_EQ(WriteRecord(*tag), row.record);
    }
}

// Checks three things per row: the exact XML, that reading that XML encodes the same record, and
// that Assign into a fresh object of the same type reproduces the record.
TEST(SoundTags, XMLFormAndCopies) {
    for (const auto& row : SoundRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(XMLOf(*tag), row.xml);
        auto read = row.empty();
        ReadXML(*read, row.xml);
        EXPECT_EQ(WriteRecord(*read), row.record);
        // A copy writes the same record.
        auto copy = row.empty();
        copy->Assign(*tag);
        EXPECT_EQ(WriteRecord(*copy), row.record);
    }
    TSWFDefineSound sound;
    TSWFSoundStreamBlock block;
    // Assign from a different tag type throws EInvalidCast.
    EXPECT_THROW(sound.Assign(block), EInvalidCast);
}

TEST(SoundTags, StartSoundValuesOfZeroClearTheirFlags) {
    // Flags 0F with in point 0, out point 0, loop count 0 and an envelope count of 0: read back,
    // each zero value clears its flag, and an empty envelope is written without its flag.
    const Bytes body = {0x05, 0x00, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
    TSWFStartSound tag;
    ReadBody(tag, body);
    EXPECT_FALSE(tag.HasInPoint);
    EXPECT_FALSE(tag.HasOutPoint);
    EXPECT_FALSE(tag.HasLoops);
    EXPECT_TRUE(tag.HasEnvelope);
    // Writing clears HasEnvelope on the object itself, so the flag byte written is 00 and the body
    // is only the id 05 00 and that byte.
    EXPECT_EQ(WriteRecord(tag), (Bytes{0xC3, 0x03, 0x05, 0x00, 0x00}));
    EXPECT_FALSE(tag.HasEnvelope);
}

TEST(SoundTags, EnvelopeCountIsOneByte) {
    TSWFStartSound tag;
    // 255 points is the largest count that one byte holds.
    for (int i = 0; i < 255; ++i) AddPoint(tag, uint32_t(i), 1, 2);
    tag.HasEnvelope = true;
    const Bytes record = WriteRecord(tag);
    // A body of 2 id + 1 flag + 1 count + 255 × 8 = 2044 bytes exceeds 62, so the header takes 6
    // bytes.
    ASSERT_EQ(record.size(), 6u + 2 + 1 + 1 + 255 * 8);
    // Offset 9 is the count byte: after 6 header bytes, 2 id bytes and 1 flag byte.
    EXPECT_EQ(record[6 + 3], 255);
    // One more point cannot be counted: no record is written with a wrong count.
    AddPoint(tag, 255, 1, 2);
    TMemoryStream out;
    TBitsEngine BE(out);
    // With 256 points WriteToStream throws, and the empty stream shows that the check comes before
    // any byte is written.
    EXPECT_THROW(tag.WriteToStream(BE), Exception);
    EXPECT_EQ(out.Size(), 0);
}

TEST(SoundTags, StartSoundRecordInsideALargerBody) {
    // The record of a button sound is read from the middle of a body: the reader stops after it.
    const Bytes body = {0x07, 0x00, 0x04, 0x02, 0x00, 0x09, 0x00, 0x00};
    TSWFStartSound tag;
    // The whole eight-byte body is offered, yet the returned position 5 covers only id 07 00, flag
    // 04 and loop count 02 00; the three trailing bytes stay unread.
    const int64_t end = ReadBodyAt(tag, body, uint32_t(body.size()));
    EXPECT_EQ(end, 5);
    EXPECT_EQ(tag.SoundId, 7);
    EXPECT_EQ(tag.LoopCount(), 2);
}

TEST(SoundTags, StreamHeadLatencySeek) {
    // An MP3 head of four bytes: read without the seek, written with it.
    TSWFSoundStreamHead head;
    // Compression 2 in byte 2E makes this an MP3 head. With only four body bytes, the missing
    // latency word reads as 0 and no error is raised.
    ReadBody(head, {0x0E, 0x2E, 0x40, 0x02});
    EXPECT_EQ(head.LatencySeek, 0);
    // The written head has length 6 because the latency word 00 00 is added.
    EXPECT_EQ(WriteRecord(head), (Bytes{0x86, 0x04, 0x0E, 0x2E, 0x40, 0x02, 0x00, 0x00}));
    // FF FF is read unsigned and shown so in XML.
    TSWFSoundStreamHead2 head2;
    ReadBody(head2, {0x0E, 0x2E, 0x40, 0x02, 0xFF, 0xFF});
    EXPECT_EQ(head2.LatencySeek, 65535);
    EXPECT_NE(XMLOf(head2).find("LatencySeek=\"65535\""), std::string::npos);
    // -1 from XML writes FF FF.
    TSWFSoundStreamHead2 fromXML;
    ReadXML(fromXML,
            "<SoundStreamHead2><Playback SoundRate=\"3\" SoundSize=\"True\" SoundType=\"False\"/>"
            "<Stream SoundCompression=\"2\" SoundRate=\"3\" SoundSize=\"True\" SoundType=\"False\" "
            "SampleCount=\"576\" LatencySeek=\"-1\"/></SoundStreamHead2>");
    EXPECT_EQ(WriteRecord(fromXML), (Bytes{0x46, 0x0B, 0x0E, 0x2E, 0x40, 0x02, 0xFF, 0xFF}));
}

TEST(SoundTags, SeekSamplesSignedness) {
    // The same two bytes: unsigned in DefineSound, signed in a stream block.
    TSWFDefineSound sound;
    // Body: id 01 00, byte 2F for MP3, sample count 00 00 00 00, then the seek word FF FF with no
    // data after it.
    ReadBody(sound, {0x01, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF});
    EXPECT_EQ(sound.SeekSamples, 65535);
    EXPECT_NE(XMLOf(sound).find("SeekSamples=\"65535\""), std::string::npos);
    TSWFSoundStreamBlock block;
    // Without compression 2 the block would take all four bytes as data and would not read
    // SeekSamples at all.
    block.StreamSoundCompression = 2;
    ReadBody(block, {0x00, 0x00, 0xFF, 0xFF});
    // Taken as a signed 16-bit value, FF FF is -1, and XML shows it with its sign.
    EXPECT_EQ(block.SeekSamples, -1);
    EXPECT_NE(XMLOf(block).find("SeekSamples=\"-1\""), std::string::npos);
}

TEST(SoundTags, StreamBlockCompressionDecidesTheWords) {
    // Read as words, 80 04 is 1152 and 9C FF is -100; the last two bytes are data.
    const Bytes body = {0x80, 0x04, 0x9C, 0xFF, 0x01, 0x02};
    // After an MP3 head the first four bytes are the two words.
    TSWFSoundStreamBlock mp3;
    mp3.StreamSoundCompression = 2;
    ReadBody(mp3, body);
    EXPECT_EQ(mp3.Data, (Bytes{0x01, 0x02}));
    // With no head before it, every byte is data.
    TSWFSoundStreamBlock plain;
    ReadBody(plain, body);
    EXPECT_EQ(plain.Data, body);
    // In XML, "SampleCount" makes the block an MP3 block, which writes the two words.
    TSWFSoundStreamBlock fromXML;
    ReadXML(fromXML, "<SoundStreamBlock SampleCount=\"1152\" SeekSamples=\"-100\">0102</SoundStreamBlock>");
    // The SampleCount attribute alone sets compression 2, so no head is needed for the words to be
    // written.
    EXPECT_EQ(fromXML.StreamSoundCompression, 2);
    // The written body is 6 bytes: the two words from the attributes plus the hex data 0102, which
    // matches body byte for byte.
    EXPECT_EQ(WriteRecord(fromXML), (Bytes{0xFF, 0x04, 0x06, 0x00, 0x00, 0x00} + body));
}

TEST(SoundTags, BodiesThatEndEarlyOrClaimTooMuch) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> make;
        Bytes body;
    };
    // Each body stops short of a field its earlier bytes require. The MP3 DefineSound has one of
    // its two seek bytes. Flags 01 promise a four-byte in point but only two bytes follow. Count 2
    // is followed by a single eight-byte point.
    const std::vector<Case> cases = {
        {"DefineSound without sample count", [] { return std::make_unique<TSWFDefineSound>(); },
         {0x01, 0x00, 0x10, 0x00}},
        {"DefineSound MP3 without seek samples", [] { return std::make_unique<TSWFDefineSound>(); },
         {0x01, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x40}},
        {"StartSound without flags", [] { return std::make_unique<TSWFStartSound>(); }, {0x01, 0x00}},
        {"StartSound without its in point", [] { return std::make_unique<TSWFStartSound>(); },
         {0x01, 0x00, 0x01, 0x10, 0x00}},
        {"StartSound with fewer envelope points than counted",
         [] { return std::make_unique<TSWFStartSound>(); },
         {0x01, 0x00, 0x08, 0x02, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"SoundStreamHead of three bytes", [] { return std::make_unique<TSWFSoundStreamHead>(); },
         {0x0E, 0x2E, 0x40}},
        {"MP3 SoundStreamBlock of three bytes",
         [] {
             auto block = std::make_unique<TSWFSoundStreamBlock>();
             block->StreamSoundCompression = 2;
             return block;
         },
         {0x80, 0x04, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tag = c.make();
        // Each truncated read must throw EReadError specifically.
        EXPECT_THROW(ReadBody(*tag, c.body), EReadError);
    }

    // A body size that claims far more than the stream holds gives the bytes that are there.
    TSWFDefineSound sound;
    // Body: id 01 00, flags 10 for format 1, sample count 0, then two data bytes; with no seek
    // word the data starts at offset 7.
    const Bytes body = {0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB};
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), int64_t(body.size()));
    stream.SetPosition(0);
    TBitsEngine BE(stream);
    // 0xFFFFFFF0 leaves almost 4 GiB for data after the seven fixed bytes, yet only the two bytes
    // the stream holds end up in Data.
    sound.BodySize = 0xFFFFFFF0u;
    sound.ReadFromStream(BE);
    EXPECT_EQ(sound.Data, (Bytes{0xAA, 0xBB}));
}

TEST(SoundTags, DataInExternalFiles) {
    testsupport::TempDir dir;
    TXMLReadWriteSettings settings;   // sound data goes to files by default
    // BaseDir and DataDir both name the temporary directory, so reading with the same settings
    // finds the file that writing created.
    settings.BaseDir = dir.Path();
    settings.DataDir = dir.Path();
    TSWFDefineSound sound;
    sound.SoundId = 4;
    sound.SoundFormat = 2;
    sound.Data = kMP3Data;
    const std::string xml = XMLOf(sound, settings);
    // The element names the file sound0.dat instead of carrying hex text.
    EXPECT_NE(xml.find("File=\"sound0.dat\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("FFFB"), std::string::npos);

    TSWFDefineSound read;
    // Reading with the same settings loads the bytes back from that file.
    ReadXML(read, xml, settings);
    EXPECT_EQ(read.Data, kMP3Data);
    // A data file that does not exist leaves the block empty.
    ASSERT_TRUE(DeleteFile(dir.File("sound0.dat")));
    TSWFDefineSound missing;
    ReadXML(missing, xml, settings);
    EXPECT_TRUE(missing.Data.empty());
    // The other attributes are still read when the data file is missing.
    EXPECT_EQ(missing.SoundId, 4);
}

TEST(SoundTags, RequiredXMLAttributes) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> make;
        const char* xml;
    };
    // Each XML leaves out an attribute or child that the reader needs for that tag. For the MP3
    // DefineSound, the stream head and the stream block, whether an attribute is needed depends on
    // the compression or on SampleCount being present.
    const std::vector<Case> cases = {
        {"DefineSound without SampleCount", [] { return std::make_unique<TSWFDefineSound>(); },
         "<DefineSound ID=\"1\" SoundFormat=\"1\" SoundRate=\"0\" SoundSize=\"True\" SoundType=\"True\"/>"},
        {"MP3 DefineSound without SeekSamples", [] { return std::make_unique<TSWFDefineSound>(); },
         "<DefineSound ID=\"1\" SoundFormat=\"2\" SoundRate=\"0\" SoundSize=\"True\" SoundType=\"True\" "
         "SampleCount=\"1\"/>"},
        {"StartSound without SyncStop", [] { return std::make_unique<TSWFStartSound>(); },
         "<StartSound ID=\"1\" SyncNoMultiple=\"False\"/>"},
        {"StartSound2 without ClassName", [] { return std::make_unique<TSWFStartSound2>(); },
         "<StartSound2 SyncStop=\"False\" SyncNoMultiple=\"False\"/>"},
        {"envelope point without Pos44", [] { return std::make_unique<TSWFStartSound>(); },
         "<StartSound SyncStop=\"False\" SyncNoMultiple=\"False\"><P LeftLevel=\"1\" RightLevel=\"1\"/>"
         "</StartSound>"},
        {"stream head without Stream", [] { return std::make_unique<TSWFSoundStreamHead>(); },
         "<SoundStreamHead><Playback SoundRate=\"0\" SoundSize=\"False\" SoundType=\"False\"/>"
         "</SoundStreamHead>"},
        {"MP3 stream head without LatencySeek", [] { return std::make_unique<TSWFSoundStreamHead>(); },
         "<SoundStreamHead><Playback SoundRate=\"0\" SoundSize=\"False\" SoundType=\"False\"/>"
         "<Stream SoundCompression=\"2\" SoundRate=\"0\" SoundSize=\"False\" SoundType=\"False\" "
         "SampleCount=\"1\"/></SoundStreamHead>"},
        {"MP3 stream block without SeekSamples", [] { return std::make_unique<TSWFSoundStreamBlock>(); },
         "<SoundStreamBlock SampleCount=\"1\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tag = c.make();
        // Any Exception type satisfies this check; only the refusal to read is tested.
        EXPECT_THROW(ReadXML(*tag, c.xml), Exception);
    }
    // A StartSound element may leave out its id, and any child element is an envelope point.
    TSWFStartSound start;
    // LoopCount 0 clears HasLoops as in the binary reader. A child named Point is taken as an
    // envelope point, just as P is in the failing case above.
    ReadXML(start, "<StartSound SyncStop=\"True\" SyncNoMultiple=\"False\" LoopCount=\"0\">"
                   "<Point Pos44=\"5\" LeftLevel=\"6\" RightLevel=\"7\"/></StartSound>");
    EXPECT_EQ(start.SoundId, 0);
    EXPECT_FALSE(start.HasLoops);
    EXPECT_TRUE(start.HasEnvelope);
    ASSERT_EQ(start.SoundEnvelopes.Count(), 1);
    EXPECT_EQ(start.SoundEnvelopes[0]->Pos44, 5u);
}

}  // namespace
