#include "movie/FlashObjectsVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsSprites.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutBE(Bytes& b, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) b.push_back(uint8_t(value >> (8 * i)));
}

// An FLV file built tag by tag, as the format lays it out.
struct FLVFile {
    FLVFile() {
        bytes = {'F', 'L', 'V', 1, 0x05};
        PutBE(bytes, 9, 4);
        PutBE(bytes, 0, 4);   // PreviousTagSize0
    }
    void Tag(uint8_t type, const Bytes& data) {
        bytes.push_back(type);
        PutBE(bytes, data.size(), 3);
        PutBE(bytes, 0, 7);   // timestamp, its extension and the stream id
        bytes.insert(bytes.end(), data.begin(), data.end());
        PutBE(bytes, data.size() + 11, 4);
    }
    std::string Save(const testsupport::TempDir& dir, const std::string& name = "video.flv") const {
        const std::string path = dir.File(name);
        TFileStream out(path, fmCreate);
        out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        return path;
    }
    Bytes bytes;
};

// An H.263 key frame of a 176 x 144 picture whose last byte tells the frames apart.
// Start code, the last start-code bit, version 0, temporal reference 0 and picture size code 3.
Bytes H263Frame(uint8_t mark) { return {0x12, 0x00, 0x00, 0x80, 0x01, 0x80, mark}; }

struct Tag {
    uint16_t code;
    Bytes body;
};

// The tag records of an SWF body, read by the record header alone.
std::vector<Tag> ParseTags(const uint8_t* data, size_t size) {
    std::vector<Tag> tags;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint16_t header = uint16_t(data[pos] | data[pos + 1] << 8);
        pos += 2;
        uint32_t length = header & 63;
        if (length == 63) {
            length = uint32_t(data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | uint32_t(data[pos + 3]) << 24);
            pos += 4;
        }
        EXPECT_LE(pos + length, size);
        tags.push_back({uint16_t(header >> 6), Bytes(data + pos, data + std::min(size, pos + length))});
        pos += length;
    }
    return tags;
}

std::vector<Tag> MovieTags(TFlashMovie& movie) {
    movie.MakeData();
    TMemoryStream& body = movie.GetBodyStream();
    return ParseTags(body.Memory(), size_t(body.Size()));
}

uint16_t Word(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// What one frame of the timeline shows of the video: the VideoFrame's number and data and the
// placement's flags and ratio.
struct ShownFrame {
    uint16_t frameNum;
    Bytes data;
    uint8_t placeFlags;
    uint16_t ratio;
};

// Per ShowFrame, the video frame written before it (none when nothing was).
std::vector<std::optional<ShownFrame>> FramesShown(const std::vector<Tag>& tags) {
    std::vector<std::optional<ShownFrame>> frames;
    std::optional<ShownFrame> current;
    for (const Tag& tag : tags) {
        if (tag.code == 61) {
            current = ShownFrame{Word(tag.body, 2), Bytes(tag.body.begin() + 4, tag.body.end()), 0, 0};
        } else if (tag.code == 26 && current) {
            // flags, depth, character id (when flagged), ratio (when flagged); no matrix is set.
            current->placeFlags = tag.body[0];
            size_t at = 3;
            if (tag.body[0] & 0x02) at += 2;
            if (tag.body[0] & 0x10) current->ratio = Word(tag.body, at);
        } else if (tag.code == 1) {
            frames.push_back(current);
            current.reset();
        }
    }
    return frames;
}

class FlashVideoTest : public ::testing::Test {
protected:
    TFlashMovie movie_{0, 0, 200, 200, 12, true};
    testsupport::TempDir dir_;
};

// The definition and the frame data for each codec, against the bytes the SWF format defines.
TEST_F(FlashVideoTest, DefinitionAndFrameDataByCodec) {
    struct Row {
        const char* name;
        Bytes flvFrame;       // the FLV video tag's data
        uint16_t width, height;
        Bytes swfFrame;       // the VideoFrame's data
        uint8_t version;
    };
    const std::vector<Row> rows = {
        {"H.263", H263Frame(0x5A), 176, 144, {0x00, 0x00, 0x80, 0x01, 0x80, 0x5A}, 6},
        // Screen video: block size 3 and width 320, block size 0 and height 240; the header byte
        // (key frame, codec 3) goes before the frame.
        {"screen", {0x13, 0x31, 0x40, 0x00, 0xF0, 0xAB}, 320, 240, {0x13, 0x31, 0x40, 0x00, 0xF0, 0xAB}, 7},
        // VP6: the adjustment byte is dropped; 9 rows and 11 columns of macroblocks.
        {"VP6", {0x14, 0x77, 0x01, 0x02, 9, 11, 0xCD}, 176, 144, {0x01, 0x02, 9, 11, 0xCD}, 8},
        {"VP6 alpha", {0x15, 0x77, 0x01, 0x02}, 0, 0, {0x01, 0x02}, 8},
        // An inter frame first: its type goes into the header byte.
        {"screen 2", {0x26, 0x10, 0x20}, 0, 0, {0x26, 0x10, 0x20}, 8},
        {"unknown codec", {0x17, 0x01}, 0, 0, {0x01}, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFlashMovie movie(0, 0, 200, 200, 12, true);
        FLVFile flv;
        flv.Tag(9, row.flvFrame);
        TFlashVideo* video = movie.AddVideo(flv.Save(dir_));
        EXPECT_EQ(video->MinVersion(), row.version);
        EXPECT_EQ(movie.GetVideoList().Last(), video);
        movie.PlaceVideo(video, 1);
        movie.ShowFrame();
        const std::vector<Tag> tags = MovieTags(movie);
        ASSERT_GE(tags.size(), 4u);
        // DefineVideoStream: id, frame count, width, height, flags, codec.
        const Bytes define = {1, 0, 1, 0, uint8_t(row.width), uint8_t(row.width >> 8), uint8_t(row.height),
                              uint8_t(row.height >> 8), 0, uint8_t(row.flvFrame[0] & 15)};
        EXPECT_EQ(tags[0].code, 60);
        EXPECT_EQ(tags[0].body, define);
        // VideoFrame: stream id, frame number, data.
        Bytes frame = {1, 0, 0, 0};
        frame.insert(frame.end(), row.swfFrame.begin(), row.swfFrame.end());
        EXPECT_EQ(tags[1].code, 61);
        EXPECT_EQ(tags[1].body, frame);
        // PlaceObject2 of character 1 at depth 1 with ratio 0, then the frame ends.
        EXPECT_EQ(tags[2].code, 26);
        EXPECT_EQ(tags[2].body, (Bytes{0x12, 1, 0, 1, 0, 0, 0}));
        EXPECT_EQ(tags[3].code, 1);
        EXPECT_GE(movie.Version(), row.version);
    }
}

// A 10-frame video started at frame 3 of a 15-frame movie, looping or stopping.
TEST_F(FlashVideoTest, FrameNumberingLoopAndStop) {
    FLVFile flv;
    for (uint8_t i = 0; i < 10; ++i) flv.Tag(9, H263Frame(i));
    const std::string file = flv.Save(dir_);
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "loop" : "stop");
        TFlashMovie movie(0, 0, 200, 200, 12, true);
        TFlashVideo* video = movie.AddVideo(file);
        movie.ShowFrame(3);
        TFlashPlaceVideo* place = movie.PlaceVideo(video, 2);
        place->Loop = loop;
        EXPECT_EQ(place->StartFrame, 3);
        EXPECT_EQ(movie.GetPlaceVideoCount(), 1);
        EXPECT_EQ(movie.GetPlaceVideo(0), place);
        movie.ShowFrame(12);
        const auto shown = FramesShown(MovieTags(movie));
        ASSERT_EQ(shown.size(), 15u);
        for (int frame = 0; frame < 15; ++frame) {
            SCOPED_TRACE(frame);
            const int n = frame - 3;
            if (n < 0 || (!loop && n >= 10)) {
                EXPECT_FALSE(shown[frame].has_value());
                continue;
            }
            ASSERT_TRUE(shown[frame].has_value());
            EXPECT_EQ(shown[frame]->frameNum, n % 10);
            EXPECT_EQ(shown[frame]->data.back(), n % 10);
            EXPECT_EQ(shown[frame]->ratio, n % 10);
            // New character at the start frame, a move of it afterwards.
            EXPECT_EQ(shown[frame]->placeFlags, n == 0 ? 0x12 : 0x13);
        }
    }
}

// MP3 sound: the stream head, then per frame as many MP3 frames as the samples ask for, until too
// few remain.
TEST_F(FlashVideoTest, MP3SoundStreamsHeadAndBlocks) {
    FLVFile flv;
    // MPEG-1 Layer III, 44 kHz, 16-bit stereo: 1152 samples per MP3 frame.
    for (uint8_t i = 0; i < 10; ++i) {
        flv.Tag(8, {0x2F, 0xFF, 0xFB, 0x90, i});
        flv.Tag(9, H263Frame(i));
    }
    TFlashVideo* video = movie_.AddVideo(flv.Save(dir_));
    movie_.PlaceVideo(video, 1)->WithSound = true;
    movie_.ShowFrame(4);
    const std::vector<Tag> tags = MovieTags(movie_);

    // 44100 / 12 = 3675 samples per frame; latency seek 3675 mod 1152 = 219.
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags[1].code, 18);
    EXPECT_EQ(tags[1].body, (Bytes{0x0F, 0x2F, 0x5B, 0x0E, 219, 0}));

    // The MP3 blocks, written with a long header, in frame order.
    std::vector<Bytes> blocks;
    std::vector<int> blockFrame;
    int frame = 0;
    for (const Tag& tag : tags) {
        if (tag.code == 19) {
            blocks.push_back(tag.body);
            blockFrame.push_back(frame);
        }
        if (tag.code == 1) ++frame;
    }
    const auto mp3Frame = [](uint8_t i) { return Bytes{0xFF, 0xFB, 0x90, i}; };
    const auto block = [&](uint16_t samples, uint16_t seek, uint8_t first, uint8_t count) {
        Bytes b = {uint8_t(samples), uint8_t(samples >> 8), uint8_t(seek), uint8_t(seek >> 8)};
        for (uint8_t i = first; i < first + count; ++i) {
            const Bytes f = mp3Frame(i);
            b.insert(b.end(), f.begin(), f.end());
        }
        return b;
    };
    // Frame 0: (219 + 3675) div 1152 = 3, plus one at the start; seek then 438. Frame 1: 3 frames,
    // seek 657. Frame 2: 3 frames. Frame 3 would need 3 more, but only 0 remain.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], block(4608, 219, 0, 4));
    EXPECT_EQ(blocks[1], block(3456, 438, 4, 3));
    EXPECT_EQ(blocks[2], block(3456, 657, 7, 3));
    EXPECT_EQ(blockFrame, (std::vector<int>{0, 1, 2}));

    // The long header is used even for short blocks.
    TMemoryStream& body = movie_.GetBodyStream();
    const Bytes raw(body.Memory(), body.Memory() + body.Size());
    const Bytes longHeader = {0xFF, 0x04, uint8_t(blocks[2].size()), 0, 0, 0};
    EXPECT_NE(std::search(raw.begin(), raw.end(), longHeader.begin(), longHeader.end()), raw.end());
}

// Nellymoser sound: one block per frame with the audio frames met up to that video frame.
TEST_F(FlashVideoTest, NellymoserBlocksFollowTheVideoFrames) {
    FLVFile flv;
    flv.Tag(8, {0x66, 0xA0, 0xA1});
    flv.Tag(9, H263Frame(0));
    flv.Tag(8, {0x66, 0xB0});
    flv.Tag(8, {0x66, 0xB1});
    flv.Tag(9, H263Frame(1));
    flv.Tag(9, H263Frame(2));
    flv.Tag(8, {0x66, 0xC0});
    TFlashVideo* video = movie_.AddVideo(flv.Save(dir_));
    movie_.PlaceVideo(video, 1)->WithSound = true;
    movie_.ShowFrame(3);
    const std::vector<Tag> tags = MovieTags(movie_);
    // Nellymoser, 11 kHz, 16-bit mono: 11025 / 12 = 919 samples per frame.
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags[1].code, 18);
    EXPECT_EQ(tags[1].body, (Bytes{0x06, 0x66, 0x97, 0x03}));
    std::vector<Bytes> blocks;
    for (const Tag& tag : tags)
        if (tag.code == 19) blocks.push_back(tag.body);
    EXPECT_EQ(blocks, (std::vector<Bytes>{{0xA0, 0xA1}, {0xB0, 0xB1}, {}}));
}

// A sprite writes its placed video's frames inside its own timeline.
TEST_F(FlashVideoTest, SpriteWritesVideoFramesInItsTimeline) {
    FLVFile flv;
    for (uint8_t i = 0; i < 2; ++i) flv.Tag(9, H263Frame(i));
    TFlashVideo* video = movie_.AddVideo(flv.Save(dir_));
    TFlashSprite* sprite = movie_.AddSprite();
    sprite->ShowFrame();
    TFlashPlaceVideo* place = sprite->PlaceVideo(video, 3);
    EXPECT_EQ(place->StartFrame, 1);
    EXPECT_EQ(place->SpriteOwner, sprite);
    EXPECT_EQ(sprite->PlaceVideoCount(), 1);
    sprite->ShowFrame(3);
    movie_.PlaceObject(sprite, 1);
    movie_.ShowFrame();
    const std::vector<Tag> tags = MovieTags(movie_);
    const auto spriteTag = std::find_if(tags.begin(), tags.end(), [](const Tag& t) { return t.code == 39; });
    ASSERT_NE(spriteTag, tags.end());
    const Bytes& body = spriteTag->body;
    EXPECT_EQ(Word(body, 2), 4);   // frame count
    const auto shown = FramesShown(ParseTags(body.data() + 4, body.size() - 4));
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_FALSE(shown[0].has_value());
    const int expected[] = {0, 1, 0};
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(shown[i].has_value());
        EXPECT_EQ(shown[i]->frameNum, expected[i - 1]);
    }
    // The movie's own timeline holds no video frame.
    EXPECT_EQ(std::count_if(tags.begin(), tags.end(), [](const Tag& t) { return t.code == 61; }), 0);
}

TEST_F(FlashVideoTest, EventsReplaceOrExtendTheFrame) {
    FLVFile flv;
    flv.Tag(9, H263Frame(0));
    TFlashVideo* video = movie_.AddVideo(flv.Save(dir_));
    TFlashPlaceVideo* place = movie_.PlaceVideo(video, 4);
    std::vector<uint16_t> seen;
    place->OnPlaceFrame = [&](TFlashPlaceVideo&, TBitsEngine&, const TFlashPlaceVideoFrameInfo& info,
                              TFlashPlaceObject& placement) {
        seen.insert(seen.end(), {info.Frame, info.CharacterID, info.Depth});
        placement.SetName("v");
    };
    movie_.ShowFrame();
    std::vector<Tag> tags = MovieTags(movie_);
    EXPECT_EQ(seen, (std::vector<uint16_t>{0, 1, 4}));
    ASSERT_EQ(tags[2].code, 26);
    EXPECT_EQ(tags[2].body[0] & 0x20, 0x20);   // the name the event gave

    place->OnWriteFrame = [](TFlashPlaceVideo&, TBitsEngine& BE, const TFlashPlaceVideoFrameInfo&) {
        BE.WriteWord(uint16_t(9 << 6));   // a BackgroundColor-coded empty tag
    };
    tags = MovieTags(movie_);
    ASSERT_GE(tags.size(), 3u);
    EXPECT_EQ(tags[1].code, 9);
    EXPECT_EQ(tags[2].code, 1);
}

// Files that are no FLV video are refused when the video is added; a file cut short after it was
// read fails the movie's writing instead of giving a frame with missing bytes.
TEST_F(FlashVideoTest, BadFilesAreRefused) {
    FLVFile headerOnly;
    FLVFile audioOnly;
    audioOnly.Tag(8, {0x2F, 0xFF, 0xFB, 0x90, 0});
    FLVFile notFLV;
    notFLV.bytes = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0};
    FLVFile truncated;
    truncated.Tag(9, H263Frame(0));
    truncated.bytes.resize(9 + 4 + 3);   // cut inside the first tag's header
    int index = 0;
    for (const FLVFile* file : {&headerOnly, &audioOnly, &notFLV, &truncated}) {
        SCOPED_TRACE(index);
        const std::string name = file->Save(dir_, "bad" + std::to_string(index++) + ".flv");
        EXPECT_THROW(movie_.AddVideo(name), EReadError);
    }
    EXPECT_EQ(movie_.GetVideoList().Count(), 0);
    EXPECT_EQ(movie_.GetObjectList().Count(), 0);
    EXPECT_THROW(movie_.AddVideo(dir_.File("missing.flv")), EFOpenError);

    FLVFile flv;
    flv.Tag(9, H263Frame(0));
    flv.Tag(9, H263Frame(1));
    const std::string name = flv.Save(dir_);
    TFlashVideo* video = movie_.AddVideo(name);
    movie_.PlaceVideo(video, 1);
    movie_.ShowFrame(2);
    std::filesystem::resize_file(name, flv.bytes.size() - 8);
    EXPECT_THROW(movie_.MakeData(), EReadError);
    EXPECT_EQ(movie_.GetBodyStream().Size(), 0);
}

// A last video tag cut short is written with the bytes the file holds.
TEST_F(FlashVideoTest, TruncatedLastFrameKeepsItsBytes) {
    FLVFile flv;
    flv.Tag(9, H263Frame(0));
    flv.Tag(9, H263Frame(1));
    flv.bytes.resize(flv.bytes.size() - 4 - 2);   // PreviousTagSize and two data bytes
    TFlashVideo* video = movie_.AddVideo(flv.Save(dir_));
    movie_.PlaceVideo(video, 1);
    movie_.ShowFrame(2);
    const auto shown = FramesShown(MovieTags(movie_));
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_TRUE(shown[1].has_value());
    EXPECT_EQ(shown[1]->data, (Bytes{0x00, 0x00, 0x80, 0x01}));
}

}  // namespace
