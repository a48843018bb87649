/*
 * Checks the video stream definition and video frame tags against one table of rows, each holding
 * a factory for the object and its expected body bytes. Each test walks the rows: writing must
 * give the body, and reading the body into an empty tag of the same kind must give the same
 * description. Assign and an XML round trip must keep that description too. Describe turns either
 * tag into one text line, so a single comparison covers all fields, and EmptyLike picks the empty
 * tag by TagID.
 */
#include "swf/SWFObjectsVideo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"
#include "xml/XMLDoc.h"

namespace {

using swftest::Bytes;
using swftest::WriteBody;
using swftest::XMLRoundTrip;

std::string Describe(TSWFObject& tag) {
    if (auto* stream = dynamic_cast<TSWFDefineVideoStream*>(&tag))
        return Format("stream id %d frames %d %dx%d deblock %d smooth %d codec %d", int(stream->CharacterID),
                      int(stream->NumFrames), int(stream->Width), int(stream->Height),
                      int(stream->VideoFlagsDeblocking), int(stream->VideoFlagsSmoothing), int(stream->CodecId));
    // Any tag that is not a stream definition is cast to a frame; the reference cast throws
    // std::bad_cast for anything else.
    auto& frame = dynamic_cast<TSWFVideoFrame&>(tag);
    return Format("frame stream %d num %d data ", int(frame.StreamId), int(frame.FrameNum)) +
           BytesToHex(frame.Data.data(), frame.Data.size());
}

struct VideoRow {
    const char* name;
    uint8_t minVersion;
    std::function<std::unique_ptr<TSWFObject>()> make;
    Bytes body;
};

std::unique_ptr<TSWFObject> Stream(uint8_t codec, uint8_t deblocking, bool smoothing) {
    auto tag = std::make_unique<TSWFDefineVideoStream>();
    tag->CharacterID = 1;
    tag->NumFrames = 10;
    tag->Width = 320;
    tag->Height = 240;
    tag->VideoFlagsDeblocking = deblocking;
    tag->VideoFlagsSmoothing = smoothing;
    tag->CodecId = codec;
    return tag;
}

std::unique_ptr<TSWFObject> Frame(uint16_t stream, uint16_t number, const Bytes& data) {
    auto tag = std::make_unique<TSWFVideoFrame>();
    tag->StreamId = stream;
    tag->FrameNum = number;
    tag->Data = TBytes(data.begin(), data.end());
    return tag;
}

std::vector<VideoRow> VideoRows() {
    // A stream body holds the id, frame count, width and height as 16-bit little-endian values,
    // then a flag byte of deblocking << 1 | smoothing, then the codec byte. For example, 320 is 40
    // 01, deblocking 5 with smoothing gives 0x0B, and 7 without it gives 0x0E. Only the screen
    // video codec 3 needs version 7. A frame body holds the stream id and frame number as 16-bit
    // little-endian values (0x0102 is 02 01), followed by the data as it is.
    return {
        {"H.263 stream, deblocking 5, smoothing", 6, [] { return Stream(2, 5, true); },
         Bytes{0x01, 0x00, 0x0A, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x0B, 0x02}},
        {"screen video stream", 7, [] { return Stream(3, 0, false); },
         Bytes{0x01, 0x00, 0x0A, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x00, 0x03}},
        {"VP6 stream", 6, [] { return Stream(4, 7, false); },
         Bytes{0x01, 0x00, 0x0A, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x0E, 0x04}},
        {"frame with data", 6, [] { return Frame(1, 2, {0xAA, 0xBB, 0xCC}); },
         Bytes{0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0xCC}},
        {"frame without data", 6, [] { return Frame(0x0102, 0x0304, {}); }, Bytes{0x02, 0x01, 0x04, 0x03}},
    };
}

std::unique_ptr<TSWFObject> EmptyLike(const TSWFObject& tag) {
    // 60 is the stream definition's code; every other tag in these rows is a frame.
    if (tag.TagID == 60) return std::make_unique<TSWFDefineVideoStream>();
    return std::make_unique<TSWFVideoFrame>();
}

// Reads the body from a stream in which a next record follows; BodySize defaults to the body.
void ReadBody(TSWFObject& tag, const Bytes& body, int64_t bodySize = -1) {
    TMemoryStream in;
    in.WriteBuffer(body.data(), int64_t(body.size()));
    const int64_t end = in.Size();
    if (bodySize < 0) {
        // Eight filler bytes after the body show whether the reader stops at BodySize rather than
        // at the end of the stream.
        const Bytes next(8, 0xEE);
        in.WriteBuffer(next.data(), int64_t(next.size()));
    }
    in.SetPosition(0);
    TBitsEngine BE(in);
    tag.BodySize = uint32_t(bodySize < 0 ? int64_t(body.size()) : bodySize);
    tag.ReadFromStream(BE);
    // The reader must leave the position at the end of the body and never inside the filler.
    EXPECT_EQ(in.Position(), end);
}

TEST(SWFVideoTest, WritesTheBodyOfEachRow) {
    for (const VideoRow& row : VideoRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
        EXPECT_EQ(WriteBody(*tag), row.body);
    }
}

TEST(SWFVideoTest, ReadsEachRowBackToTheObject) {
    for (const VideoRow& row : VideoRows()) {
        SCOPED_TRACE(row.name);
        auto expected = row.make();
        auto tag = EmptyLike(*expected);
        ReadBody(*tag, row.body);
        EXPECT_EQ(Describe(*tag), Describe(*expected));
    }
}

TEST(SWFVideoTest, HandlerWritesInPlaceOfTheBlock) {
    TSWFVideoFrame frame;
    frame.StreamId = 1;
    frame.FrameNum = 2;
    frame.Data = {0x11};
    // The handler takes the place of the stored data: 0x77 is written, and 0x11 is not.
    frame.OnDataWrite = [](TSWFObject&, TBitsEngine& BE) { BE.WriteByte(0x77); };
    EXPECT_EQ(WriteBody(frame), (Bytes{0x01, 0x00, 0x02, 0x00, 0x77}));
}

TEST(SWFVideoTest, BodiesThatClaimMoreThanTheFileHolds) {
    // A long header claiming 4 GiB: the block is the bytes that are there.
    TSWFVideoFrame frame;
    ReadBody(frame, Bytes{0x01, 0x00, 0x02, 0x00, 0xAB}, 0xFFFFFFFF);
    EXPECT_EQ(Describe(frame), "frame stream 1 num 2 data AB");
    // A stream definition cut short is a read error.
    TSWFDefineVideoStream stream;
    // Only 5 of the 10 fixed bytes are present, so reading runs out inside the height field.
    EXPECT_THROW(ReadBody(stream, Bytes{0x01, 0x00, 0x0A, 0x00, 0x40}), EReadError);
}

TEST(SWFVideoTest, AssignCopiesEveryField) {
    for (const VideoRow& row : VideoRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        auto copy = EmptyLike(*source);
        copy->Assign(*source);
        EXPECT_EQ(Describe(*copy), Describe(*source));
    }
}

TEST(SWFVideoTest, XMLRoundTrip) {
    for (const VideoRow& row : VideoRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        TXMLReadWriteSettings settings;
        settings.ExternalKinds = 0;   // data as hexadecimal text
        auto target = EmptyLike(*source);
        XMLRoundTrip(*source, *target, settings);
        EXPECT_EQ(Describe(*target), Describe(*source));
    }
}

}  // namespace
