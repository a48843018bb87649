// The library's main road: the movie the images-to-SWF conversion makes from an animated GIF's
// frames, built here with the movie builder alone, saved compressed and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/JPEG.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsExternal.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/testsupport/ConverterActions.h"
#include "movie/tests/SoundFixtures.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFStreamReader.h"
#include "swf/SWFTools.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr int kWidth = 40, kHeight = 30, kFrameRate = 24;
// GIF delays in hundredths: at 24 frames a second they take 2, 1 and 6 movie frames.
const int kDelays[] = {10, 0, 25};
constexpr int kLoopCount = 2;

// Frame i: a coloured field, its left half opaque and its right half half-transparent.
std::unique_ptr<TBitmap> MakeFrame(int Index) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            row[x * 4 + 0] = uint8_t(Index == 2 ? 220 : 30);       // blue
            row[x * 4 + 1] = uint8_t(Index == 1 ? 200 : 40 + y);   // green
            row[x * 4 + 2] = uint8_t(Index == 0 ? 210 : 5 * x);    // red
            row[x * 4 + 3] = uint8_t(x < kWidth / 2 ? 255 : 128);  // alpha
        }
    }
    return bitmap;
}

// The preloader template: a small movie whose actions define "ParamsDefine" through a constant
// pool, as a compiled assignment of the parameter XML would.
void SaveTemplate(const std::string& FileName) {
    TFlashMovie movie(0, 0, 20, 10, kFrameRate, true);
    movie.SetVersion(6);
    TFlashShape* bar = movie.AddRectangle(0, 0, 20, 10);
    bar->SetSolidColor(MakeSWFRGB(255, 255, 255));
    movie.PlaceObject(bar, 1);
    TFlashActionScript& actions = movie.GetFrameActions();
    actions.EmitConstantPool({"ParamsDefine",
                              "<ParamsDefine><Bg.BgColor default=\"0x336699\" type=\"color\"/></ParamsDefine>"});
    actions.EmitPushConstants({0, 1});
    actions.EmitSetVariable();
    actions.EmitStop();
    movie.ShowFrame();
    movie.MakeData();
    movie.SaveToFile(FileName);
}

// The end-of-animation block with loop on: count down and go back to "loopstart" while passes
// remain, else stop.
void LoopCountdown(TFlashActionScript& s) {
    s.EmitConstantPool({"g_loopcount"});
    s.EmitPushConstants({0, 0});
    s.EmitGetVariable();
    s.EmitPush({1}, {pvInteger});
    s.EmitSubtract();
    s.EmitSetVariable();
    s.EmitPushConstant(0);
    s.EmitGetVariable();
    s.EmitPush({0.0}, {pvDouble});
    s.EmitGreater();
    s.EmitNot();
    TSWFActionIf* toStop = s.EmitIf();
    s.EmitGoToLabel("loopstart");
    s.EmitPlay();
    TSWFActionJump* toEnd = s.EmitJump();
    s.EmitOffsetMarker(toStop->GetMarker(), false);
    s.EmitStop();
    s.EmitOffsetMarker(toEnd->GetMarker(), false);
}

TEST(ImagesToSWF, AnimatedGIFMovieWithPreloaderSoundAndClickArea) {
    testsupport::TempDir dir;

    // The template is an SWF file of its own, made and saved by the library.
    const std::string templateFile = dir.File("preloader.swf");
    SaveTemplate(templateFile);

    // The movie: twips frame, version 7, pixel coordinates, compressed.
    TFlashMovie movie(0, 0, kWidth * 20, kHeight * 20, kFrameRate, false);
    movie.SetVersion(7);
    movie.SetSystemCoord(true);
    movie.SetCompressed(true);
    uint16_t depth = 0;

    // Preloader frame: background rectangle, the template in a sprite, centred.
    TFlashShape* background = movie.AddRectangle(0, 0, kWidth, kHeight);
    background->SetSolidColor(MakeSWFRGB(0x33, 0x66, 0x99));
    movie.PlaceObject(background, depth++);
    TFlashExternalMovie* preloader = movie.AddExternalMovie(templateFile, TFlashExternalMovie::emSprite, true);
    ASSERT_NE(preloader->Sprite(), nullptr);
    const int32_t preloaderWidth = preloader->Reader().FrameRect().Right / 20;
    const int32_t preloaderHeight = preloader->Reader().FrameRect().Bottom / 20;
    ASSERT_EQ(preloaderWidth, 20);
    TFlashPlaceObject* preloaderPlace = movie.PlaceObject(preloader->Sprite(), depth++);
    preloaderPlace->SetTranslate((kWidth - preloaderWidth) / 2, (kHeight - preloaderHeight) / 2);
    movie.ShowFrame();
    movie.RemoveObject(0, nullptr);
    movie.RemoveObject(1, nullptr);

    // Set-up frame: loop counter, background sound, click area.
    movie.GetFrameActions().EmitPush({"g_loopcount", kLoopCount}, {pvString, pvInteger});
    movie.GetFrameActions().EmitSetVariable();
    const std::string waveFile = dir.File("sound.wav");
    {
        soundtest::Bytes samples(11025 / 4 * 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t((i * 37) & 0xFF);
        const soundtest::Bytes wave = soundtest::WaveFile(soundtest::PlainFmt(1, 1, 11025, 16), samples);
        TFileStream out(waveFile, fmCreate);
        out.WriteBuffer(wave.data(), int64_t(wave.size()));
    }
    TFlashSound* sound = movie.AddSound(waveFile);
    movie.AddExportAssets("moviesound", sound->GetCharacterID());
    movietest::EmitBackgroundSoundBlock(movie.GetFrameActions(), 3);

    TFlashShape* area = movie.AddRectangle(0, 0, kWidth, kHeight);
    area->SetSolidColor(MakeSWFRGB(255, 255, 255));
    TFlashSprite* clickSprite = movie.AddSprite();
    clickSprite->PlaceObject(area, 0);
    TFlashPlaceObject* clickPlace = movie.PlaceObject(clickSprite, depth++);
    TFlashActionScript* release = clickPlace->GetReleaseActions();
    ASSERT_NE(release, nullptr);
    release->EmitPush({"_level0"}, {pvString});
    release->EmitGetVariable();
    release->EmitPush({"clickTAG"}, {pvString});
    release->EmitGetMember();
    release->EmitPush({"_blank"}, {pvString});
    release->EmitGetURL2(false, false, 0);
    movie.ShowFrame();
    movie.FrameLabel = "loopstart";

    // Image frames: JPEG data with the frame's alpha plane, an image-filled rectangle each.
    const int frameCount = int(std::size(kDelays));
    int movieFrames = 2;
    for (int i = 0; i < frameCount; ++i) {
        std::unique_ptr<TBitmap> frame = MakeFrame(i);
        const std::string bmpFile = dir.File(Format("frame-%d.bmp", i));
        frame->SaveToFile(bmpFile);
        testsupport::KeepArtifact(bmpFile, Format("images-to-swf-frame-%d.bmp", i));

        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(85);
        jpeg.Assign(*frame);
        TMemoryStream jpegData;
        jpeg.SaveToStream(jpegData);
        jpegData.SetPosition(0);
        TFlashImage* image = movie.AddImage();
        image->LoadDataFromStream(jpegData, true, kWidth, kHeight);
        TMemoryStream alpha;
        frame->SaveToStream(alpha);
        alpha.SetPosition(0);
        image->LoadAlphaFromStream(alpha);
        ASSERT_TRUE(image->HasAlpha()) << "frame " << i;

        TFlashShape* picture = movie.AddImageShape(*image);
        movie.PlaceObject(picture, depth);
        if (i > 0) movie.RemoveObject(uint16_t(depth - 1), nullptr);
        const int extra = int(Round(kDelays[i] * double(kFrameRate) / 100.0)) - 1;
        if (extra > 0) {
            movie.ShowFrame(uint16_t(extra));
            movieFrames += extra;
        }
        if (i == frameCount - 1) LoopCountdown(movie.GetFrameActions());
        movie.ShowFrame();
        ++movieFrames;
        ++depth;
    }
    ASSERT_EQ(movieFrames, 2 + 2 + 1 + 6);

    const std::string swfFile = dir.File("images-to-swf.swf");
    movie.MakeData();
    movie.SaveToFile(swfFile);
    testsupport::KeepArtifact(swfFile, "images-to-swf.swf");

    // Read back through the reader.
    TSWFStreamReader reader(swfFile);
    reader.ParseTags(true, true);
    EXPECT_TRUE(reader.Compressed());
    EXPECT_EQ(reader.Version(), 7);
    EXPECT_EQ(reader.FrameCount(), movieFrames);
    EXPECT_EQ(reader.FrameRect().Right, kWidth * 20);
    EXPECT_EQ(reader.FrameRect().Bottom, kHeight * 20);

    std::map<uint16_t, int> codeCount;
    std::set<uint16_t> defined;
    int shown = 0;
    std::vector<std::string> labels;
    const TSWFDefineSprite* preloaderSprite = nullptr;
    const TSWFDefineSprite* areaSprite = nullptr;
    for (const TSWFTagInfo* info : reader.Tags) {
        const TSWFObject* tag = info->TagObject;
        ASSERT_NE(tag, nullptr);
        ASSERT_NE(info->TagCode, uint16_t(tagErrorTag)) << "a tag failed to read back";
        ++codeCount[info->TagCode];
        if (info->TagCode == 1) ++shown;
        if (const auto* label = dynamic_cast<const TSWFFrameLabel*>(tag)) labels.push_back(label->Name);
        // Every placement uses a character defined before it; no id is defined twice.
        if (const auto* place = dynamic_cast<const TSWFPlaceObject2*>(tag)) {
            if (place->PlaceFlagHasCharacter) {
                EXPECT_TRUE(defined.count(place->CharacterID)) << place->CharacterID;
            }
        }
        uint16_t id = 0;
        if (const auto* shape = dynamic_cast<const TSWFDefineShape*>(tag)) id = shape->ShapeId;
        if (const auto* bits = dynamic_cast<const TSWFDefineBitsJPEG2*>(tag)) id = bits->CharacterID;
        if (const auto* sprite = dynamic_cast<const TSWFDefineSprite*>(tag)) {
            id = sprite->SpriteId;
            // Definitions come before the sprite that places them.
            for (const TBasedSWFObject* nested : sprite->ControlTags)
                if (const auto* place = dynamic_cast<const TSWFPlaceObject2*>(nested))
                    if (place->PlaceFlagHasCharacter) {
                        EXPECT_TRUE(defined.count(place->CharacterID));
                    }
            if (id == preloader->GetCharacterID()) preloaderSprite = sprite;
            if (id == clickSprite->GetCharacterID()) areaSprite = sprite;
        }
        if (id != 0) {
            EXPECT_TRUE(defined.insert(id).second) << "id " << id << " defined twice";
        }
    }
    EXPECT_EQ(shown, movieFrames);
    EXPECT_EQ(codeCount[35], frameCount);   // DefineBitsJPEG3: JPEG data with alpha
    EXPECT_EQ(codeCount[14], 1);            // DefineSound
    EXPECT_EQ(codeCount[39], 2);            // the preloader's and the click area's sprites
    EXPECT_EQ(codeCount[12], 2);            // set-up frame and last image frame
    EXPECT_EQ(labels, std::vector<std::string>{"loopstart"});
    EXPECT_EQ(codeCount[69] + codeCount[9] + codeCount[24], 0);

    // Ids: background 1, the preloader and its sprite 2, the template's bar renumbered to 3, one
    // id left unused, then the sound.
    EXPECT_EQ(preloader->GetCharacterID(), 2);
    EXPECT_EQ(sound->GetCharacterID(), 5);
    EXPECT_TRUE(defined.count(3));
    const auto exports = std::find_if(reader.Tags.begin(), reader.Tags.end(), [](const TSWFTagInfo* info) {
        return info->TagCode == 56;
    });
    ASSERT_NE(exports, reader.Tags.end());
    const auto& assets = static_cast<const TSWFExportAssets*>((*exports)->TagObject)->Assets;
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].Name, "moviesound");
    EXPECT_EQ(assets[0].ID, 5);

    // The preloader sprite carries the template's timeline: its actions with "ParamsDefine".
    ASSERT_NE(preloaderSprite, nullptr);
    std::vector<uint16_t> nested;
    for (const TBasedSWFObject* object : preloaderSprite->ControlTags)
        nested.push_back(static_cast<const TSWFObject*>(object)->TagID);
    EXPECT_EQ(nested, (std::vector<uint16_t>{26, 12, 1, 0}));
    TMemoryStream& body = reader.GetBodyStream();
    const std::string bodyText(reinterpret_cast<const char*>(body.Memory()), size_t(body.Size()));
    EXPECT_NE(bodyText.find(std::string("ParamsDefine\0<ParamsDefine>", 27)), std::string::npos);
    EXPECT_NE(bodyText.find("clickTAG"), std::string::npos);

    // The click area: a sprite of one frame holding the white rectangle, placed with clip actions.
    ASSERT_NE(areaSprite, nullptr);
    EXPECT_EQ(areaSprite->FrameCount, 1);
    bool clipActionsFound = false;
    for (const TSWFTagInfo* info : reader.Tags)
        if (const auto* place = dynamic_cast<const TSWFPlaceObject2*>(info->TagObject))
            if (place->CharacterID == clickSprite->GetCharacterID()) clipActionsFound = place->PlaceFlagHasClipActions;
    EXPECT_TRUE(clipActionsFound);
}

}  // namespace
