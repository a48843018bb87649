#include "movie/FlashObjectsSprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/tests/MovieTestObjects.h"
#include "movie/tests/SoundFixtures.h"
#include "swf/SWFObjectsFrame.h"
#include "testsupport/TestSupport.h"
#include "xml/XMLDoc.h"

namespace {

using namespace movietest;
using namespace soundtest;

// A DefineSprite record with a short header: id, frame count, nested records.
Bytes SpriteRecord(uint16_t id, uint16_t frames, const Bytes& nested) {
    const Bytes body = Bytes{uint8_t(id), uint8_t(id >> 8), uint8_t(frames), uint8_t(frames >> 8)} + nested;
    return Header(39, body.size()) + body;
}

// PlaceObject2 with a character and nothing else: flags (HasCharacter), depth, id.
Bytes PlaceRecord(uint16_t depth, uint16_t id) {
    return Header(26, 5) + Bytes{0x02, uint8_t(depth), uint8_t(depth >> 8), uint8_t(id), uint8_t(id >> 8)};
}

const Bytes kShowFrame = {0x40, 0x00};
const Bytes kEnd = {0x00, 0x00};
const Bytes kDoActionStop = {0x02, 0x03, 0x07, 0x00};

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The codes of the records nested in a DefineSprite record with a short header.
std::vector<uint16_t> NestedCodes(const Bytes& record) {
    std::vector<uint16_t> codes;
    size_t pos = 2 + 4;
    if ((record[0] & 0x3F) == 0x3F) pos += 4;
    while (pos + 2 <= record.size()) {
        const uint16_t word = uint16_t(record[pos] | record[pos + 1] << 8);
        uint32_t size = word & 0x3F;
        pos += 2;
        if (size == 0x3F) {
            size = uint32_t(record[pos] | record[pos + 1] << 8 | record[pos + 2] << 16 | record[pos + 3] << 24);
            pos += 4;
        }
        codes.push_back(word >> 6);
        pos += size;
    }
    return codes;
}

// A sprite with a shape placement, two frames, a frame action and a label, written alone and in
// its movie: the shape, made after the sprite, moves in front of it.
TEST(FlashSprite, TwoFramesWithActionAndLabel) {
    TTestMovie movie;
    TFlashSprite* sprite = movie.AddSprite();
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    ASSERT_EQ(sprite->GetCharacterID(), 1);
    ASSERT_EQ(shape->GetCharacterID(), 2);
    EXPECT_EQ(movie.GetSpriteList().Items(0), sprite);

    sprite->PlaceObject(shape, 1);
    EXPECT_EQ(movie.GetObjectList()[0], shape);
    EXPECT_EQ(movie.GetObjectList()[1], sprite);
    sprite->ShowFrame();
    sprite->GetFrameActions().EmitStop();
    sprite->FrameLabel = "b";
    sprite->ShowFrame();
    EXPECT_EQ(sprite->GetFrameCount(), 2);
    EXPECT_EQ(sprite->CurrentFrame(), 1);
    EXPECT_EQ(sprite->MaxDepth(), 1);

    // Frame actions, then the label, then the ShowFrame.
    const Bytes expected = SpriteRecord(1, 2,
                                        PlaceRecord(1, 2) + kShowFrame + kDoActionStop +
                                            Header(43, 2) + Bytes{'b', 0x00} + kShowFrame + kEnd);
    EXPECT_EQ(Written(*sprite), expected);

    movie.PlaceObject(sprite, 1);
    movie.ShowFrame();
    movie.MakeData();
    const Bytes body = BodyOf(movie);
    const Bytes tail = expected + PlaceRecord(1, 1) + kShowFrame + kEnd;
    ASSERT_GT(body.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), body.end() - long(tail.size())));
}

// Frames, removals, start sounds, the End tag and init actions.
TEST(FlashSprite, ControlTags) {
    TTestMovie movie;
    TFlashSprite* sprite = movie.AddSprite();   // id 1
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);   // id 2

    // Without a ShowFrame the sprite gets one frame when written.
    sprite->PlaceObject(shape, 3);
    EXPECT_EQ(Written(*sprite), SpriteRecord(1, 1, PlaceRecord(3, 2) + kShowFrame + kEnd));
    EXPECT_EQ(sprite->GetFrameCount(), 1);

    sprite->ShowFrame(0);
    EXPECT_EQ(sprite->GetFrameCount(), 2);
    sprite->ShowFrame(3);
    EXPECT_EQ(sprite->GetFrameCount(), 5);
    EXPECT_EQ(sprite->CurrentFrame(), 4);

    sprite->RemoveObject(5, nullptr);
    sprite->RemoveObject(3, shape);
    TSWFStartSound* start = sprite->StartSound(7);
    ASSERT_NE(start, nullptr);
    sprite->GetObjectList().Add(std::make_unique<TSWFEnd>());
    sprite->GetInitActions().EmitStop();

    const Bytes removals = Header(28, 2) + Bytes{0x05, 0x00} + Header(5, 4) + Bytes{0x02, 0x00, 0x03, 0x00};
    const Bytes startSound = Header(15, 3) + Bytes{0x07, 0x00, 0x00};
    // The sprite's own End stands last: no second one. Init actions follow as DoInitAction.
    const Bytes expected = SpriteRecord(1, 5, PlaceRecord(3, 2) + kShowFrame + kShowFrame + kShowFrame +
                                                  kShowFrame + kShowFrame + removals + startSound + kEnd) +
                           Header(59, 4) + Bytes{0x01, 0x00, 0x07, 0x00};
    EXPECT_EQ(Written(*sprite), expected);
}

TEST(FlashSprite, MinVersion) {
    TTestMovie movie;
    TFlashSprite* sprite = movie.AddSprite();
    EXPECT_EQ(sprite->MinVersion(), 3);
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    sprite->PlaceObject(shape, 1)->SetBlendMode(3);   // PlaceObject3
    EXPECT_EQ(sprite->MinVersion(), 8);

    TFlashSprite* withInit = movie.AddSprite();
    withInit->GetInitActions().EmitStop();
    EXPECT_EQ(withInit->MinVersion(), 6);
}

// A sprite placed inside another with a Release handler: its clip-event flags are 16 bits in a
// version 5 file and 32 bits from version 6, also when a later object raises the version.
TEST(FlashSprite, ClipActionsOfNestedPlacementFollowTheFilesVersion) {
    const Bytes getUrl = {0x83, 0x04, 0x00, 'u', 0x00, 't', 0x00};
    // Flags (HasClipActions, HasCharacter), depth 1, id 1, reserved, AllEventFlags, then the one
    // record (Release, size 8) and the end flags.
    const Bytes v5 = Bytes{0x82, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08,
                           0x00, 0x08, 0x08, 0x00, 0x00, 0x00} +
                     getUrl + Bytes{0x00, 0x00, 0x00};
    const Bytes v6 = Bytes{0x82, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                           0x00, 0x08, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00} +
                     getUrl + Bytes{0x00, 0x00, 0x00, 0x00, 0x00};
    const Bytes spriteV5 = SpriteRecord(2, 1, Header(26, v5.size()) + v5 + kShowFrame + kEnd);
    const Bytes spriteV6 = SpriteRecord(2, 1, Header(26, v6.size()) + v6 + kShowFrame + kEnd);

    struct Case {
        const char* name;
        uint8_t version;
        bool laterV7Object;
        const Bytes& expected;
        uint8_t fileVersion;
    };
    const Case cases[] = {
        {"version 5", 5, false, spriteV5, 5},
        {"version 6", 6, false, spriteV6, 6},
        {"raised by a later object", 5, true, spriteV6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestMovie movie;
        movie.SetVersion(c.version);
        TFlashSprite* inner = movie.AddSprite();   // id 1
        TFlashSprite* outer = movie.AddSprite();   // id 2
        TFlashPlaceObject* place = outer->PlaceObject(inner, 1);
        TFlashActionScript* release = place->GetReleaseActions();
        ASSERT_NE(release, nullptr);
        release->EmitGetUrl("u", "t");
        movie.PlaceObject(outer, 1);
        movie.ShowFrame();
        if (c.laterV7Object) movie.AddObject(std::make_unique<TTestCharacter>(nullptr, 7), true);
        movie.MakeData();
        EXPECT_EQ(movie.Version(), c.fileVersion);
        EXPECT_TRUE(Contains(BodyOf(movie), c.expected));
    }
}

// Only placements of sprites carry clip-event actions.
TEST(FlashSprite, OnlySpritesGetClipActions) {
    TTestMovie movie;
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    TFlashSprite* sprite = movie.AddSprite(shape);
    EXPECT_EQ(sprite->GetObjectList().Count(), 1);
    EXPECT_EQ(movie.PlaceObject(shape, 1)->GetReleaseActions(), nullptr);
    EXPECT_NE(movie.PlaceObject(sprite, 2)->GetReleaseActions(), nullptr);
}

// The mask and the object go into a new sprite of the movie, clipped, and that sprite is placed.
TEST(FlashSprite, PlaceObjectWithMask) {
    TTestMovie movie;
    TFlashSprite* sprite = movie.AddSprite();                  // id 1
    TFlashShape* object = movie.AddRectangle(0, 0, 10, 10);   // id 2
    TFlashShape* mask = movie.AddRectangle(0, 0, 5, 5);       // id 3
    TFlashPlaceObject* place = sprite->PlaceObjectWithMask(object, mask, 4);
    ASSERT_EQ(movie.GetSpriteList().Count(), 2);
    TFlashSprite* masked = movie.GetSpriteList().Items(1);
    EXPECT_EQ(place->PlacedObject(), masked);
    EXPECT_EQ(place->GetDepth(), 4);
    EXPECT_EQ(sprite->MaxDepth(), 4);
    // Mask at depth 1 clipping up to depth 2, the object at depth 2.
    const Bytes maskPlace = Header(26, 7) + Bytes{0x42, 0x01, 0x00, 0x03, 0x00, 0x02, 0x00};
    EXPECT_EQ(Written(*masked), SpriteRecord(4, 1, maskPlace + PlaceRecord(2, 2) + kShowFrame + kEnd));
}

// A copy writes the same timeline under its own id.
TEST(FlashSprite, Assign) {
    TTestMovie movie;
    TFlashSprite* sprite = movie.AddSprite();
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    sprite->PlaceObject(shape, 1);
    sprite->GetFrameActions().EmitStop();
    sprite->ShowFrame(2);
    TFlashSprite* copy = movie.AddSprite();
    const uint16_t copyID = copy->GetCharacterID();
    copy->Assign(*sprite);
    copy->SetCharacterID(copyID);
    EXPECT_EQ(copy->GetFrameCount(), 2);
    EXPECT_EQ(Written(*copy),
              SpriteRecord(copyID, 2, PlaceRecord(1, 2) + kDoActionStop + kShowFrame + kShowFrame + kEnd));
}

// The stream sound: its head first, then a block before each ShowFrame from its start frame on.
TEST(FlashSprite, StreamSound) {
    testsupport::TempDir dir;
    const std::string path = dir.File("s.wav");
    SaveBytes(path, WaveFile(PlainFmt(1, 2, 11025, 16), SineSamples16(3000, 2, 300, 11025)));
    TTestMovie movie;   // 12 frames per second
    TFlashSprite* sprite = movie.AddSprite();
    TFlashSound& sound = sprite->GetSound();
    EXPECT_EQ(&sprite->GetSound(), &sound);
    sound.LoadSound(path);
    sound.StartFrame = 1;
    sprite->ShowFrame(3);
    const Bytes record = Written(*sprite);
    EXPECT_EQ(NestedCodes(record), (std::vector<uint16_t>{45, 1, 19, 1, 19, 1, 0}));
    // Playback and stream: ADPCM, 11 kHz, 16-bit, stereo; 918 samples per frame.
    const Bytes head = Header(45, 4) + Bytes{0x07, 0x17, 0x96, 0x03};
    EXPECT_TRUE(Contains(record, head));
}

// Frames, labels, removals and init actions from the element of a movie description.
TEST(FlashSprite, ReadFromXML) {
    TTestMovie movie;
    TFlashSprite* sprite = movie.AddSprite();
    TXMLDocument doc;
    doc.LoadFromXML(R"(<Sprite ID="9" Depth="2"><Frame Repeat="2" Label="a"/><Remove Depth="3"/><Remove/>)"
                    R"(<frame Time="50"/><Unknown/></Sprite>)");
    TXMLReadWriteSettings settings;
    sprite->ReadFromXML(doc.DocumentElement(), settings);
    EXPECT_EQ(sprite->GetCharacterID(), 9);
    // Half a second at 12 frames per second is 6 frames.
    EXPECT_EQ(sprite->GetFrameCount(), 8);
    const Bytes expected = SpriteRecord(9, 8,
                                        Header(43, 2) + Bytes{'a', 0x00} + kShowFrame + kShowFrame +
                                            Header(28, 2) + Bytes{0x03, 0x00} + kShowFrame + kShowFrame +
                                            kShowFrame + kShowFrame + kShowFrame + kShowFrame + kEnd);
    EXPECT_EQ(Written(*sprite), expected);
    ASSERT_EQ(movie.GetObjectList().Count(), 2);
    auto* place = dynamic_cast<TFlashPlaceObject*>(movie.GetObjectList()[1]);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->PlacedObject(), sprite);
    EXPECT_EQ(place->GetDepth(), 2);
}

}  // namespace
