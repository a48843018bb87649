// The player's timelines: frames of images rendered back, GotoFrame that gives the same picture
// whichever way it is reached, play with stop actions and looping, sprites with timelines of
// their own, and the action blocks that this system writes into its own movies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/JPEG.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/testsupport/ConverterActions.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsPlace.h"

using namespace playertest;

namespace {

constexpr int kImageWidth = 48, kImageHeight = 32;

// Frame image i: smooth colour ramps, different for every frame.
std::unique_ptr<TBitmap> MakeImage(int Index) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(kImageWidth, kImageHeight);
    for (int y = 0; y < kImageHeight; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < kImageWidth; ++x) {
            row[x * 3 + 0] = uint8_t(40 + 60 * Index + 2 * y);    // blue
            row[x * 3 + 1] = uint8_t(200 - 4 * x + 10 * Index);   // green
            row[x * 3 + 2] = uint8_t(3 * x + 5 * y);              // red
        }
    }
    return bitmap;
}

int MaxDifference(TBitmap& A, TBitmap& B) {
    int result = 0;
    for (int y = 0; y < A.Height(); ++y) {
        const uint8_t* a = A.ScanLine(y);
        const uint8_t* b = B.ScanLine(y);
        for (int i = 0; i < A.Width() * 3; ++i) result = std::max(result, std::abs(a[i] - b[i]));
    }
    return result;
}

double PSNR(TBitmap& A, TBitmap& B) {
    double squares = 0;
    for (int y = 0; y < A.Height(); ++y) {
        const uint8_t* a = A.ScanLine(y);
        const uint8_t* b = B.ScanLine(y);
        for (int i = 0; i < A.Width() * 3; ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
    }
    const double mse = squares / (A.Width() * A.Height() * 3.0);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TFlashShape* ColorRect(TFlashMovie& Movie, int X, int Y, int Width, int Height, uint8_t R, uint8_t G, uint8_t B) {
    TFlashShape* rect = Movie.AddRectangle(X, Y, X + Width, Y + Height);
    rect->SetSolidColor(MakeSWFRGB(R, G, B));
    return rect;
}

// A sprite of three frames showing a red, a green and a blue 10-pixel square in turn.
TFlashSprite* TrafficLightSprite(TFlashMovie& Movie) {
    TFlashShape* squares[3] = {ColorRect(Movie, 0, 0, 10, 10, 255, 0, 0), ColorRect(Movie, 0, 0, 10, 10, 0, 255, 0),
                               ColorRect(Movie, 0, 0, 10, 10, 0, 0, 255)};
    TFlashSprite* sprite = Movie.AddSprite();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) sprite->RemoveObject(1, nullptr);
        sprite->PlaceObject(squares[i], 1);
        sprite->ShowFrame();
    }
    return sprite;
}

const TPixel kLights[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

}  // namespace

TEST(SWFPlayerTimeline, EachFrameShowsItsImage) {
    // Frames 0 and 1: JPEG images; frame 2: a lossless image from a BMP file; frame 3: a JPEG
    // with an alpha plane, half transparent over the white background.
    testsupport::TempDir dir;
    auto movie = NewMovie(kImageWidth, kImageHeight, 10);
    std::vector<std::unique_ptr<TBitmap>> sources;
    // What libjpeg itself decodes from each JPEG frame (the lossless frame keeps its source).
    std::vector<std::unique_ptr<TBitmap>> decoded;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(MakeImage(i));
        TFlashImage* image = nullptr;
        if (i == 2) {
            decoded.push_back(std::make_unique<TBitmap>());
            decoded.back()->Assign(*sources.back());
            const std::string bmpFile = dir.File("frame-2.bmp");
            sources.back()->SaveToFile(bmpFile);
            image = movie->AddImage(bmpFile);
            ASSERT_NE(image, nullptr);
            ASSERT_FALSE(image->IsJPEG());
        } else {
            TJPEGImage jpeg;
            jpeg.SetCompressionQuality(95);
            jpeg.Assign(*sources.back());
            TMemoryStream data;
            jpeg.SaveToStream(data);
            data.SetPosition(0);
            {
                TJPEGImage check;
                check.LoadFromStream(data);
                decoded.push_back(std::make_unique<TBitmap>());
                decoded.back()->Assign(check.Bitmap());
                data.SetPosition(0);
            }
            image = movie->AddImage();
            image->LoadDataFromStream(data, true, kImageWidth, kImageHeight);
            if (i == 3) {
                // A 32-bit BMP whose alpha is 128 everywhere gives the alpha plane.
                TBitmap alpha;
                alpha.SetPixelFormat(TPixelFormat::pf32bit);
                alpha.SetSize(kImageWidth, kImageHeight);
                for (int y = 0; y < kImageHeight; ++y)
                    for (int x = 0; x < kImageWidth; ++x) alpha.ScanLine(y)[x * 4 + 3] = 128;
                TMemoryStream alphaData;
                alpha.SaveToStream(alphaData);
                alphaData.SetPosition(0);
                image->LoadAlphaFromStream(alphaData);
                ASSERT_TRUE(image->HasAlpha());
            }
        }
        if (i > 0) movie->RemoveObject(1, nullptr);
        movie->PlaceObject(movie->AddImageShape(*image), 1);
        movie->ShowFrame();
    }
    // What frame 3 should look like: the JPEG's colours, which the format takes as premultiplied
    // (clamped to the alpha of 128), over white at half alpha.
    for (TBitmap* bitmap : {sources[3].get(), decoded[3].get()})
        for (int y = 0; y < kImageHeight; ++y) {
            uint8_t* row = bitmap->ScanLine(y);
            for (int i = 0; i < kImageWidth * 3; ++i) row[i] = uint8_t(std::min<int>(row[i], 128) + (255 * 127 + 127) / 255);
        }

    auto player = SaveAndLoad(*movie, dir, "image-frames");
    ASSERT_EQ(player->TotalFrames(), 4);
    EXPECT_DOUBLE_EQ(player->FrameRate(), 10);
    for (int i : {0, 1, 2, 3, 1}) {
        SCOPED_TRACE(i);
        player->GotoFrame(i);
        EXPECT_EQ(player->FrameNum(), i);
        auto frame = RenderFrame(*player, kImageWidth, kImageHeight, dir, Format("image-frame-%d", i));
        // Exactly the decoder's pixels (alpha blending may round by one), and close to the
        // source the JPEG was made from.
        EXPECT_LE(MaxDifference(*frame, *decoded[size_t(i)]), i == 3 ? 1 : 0);
        EXPECT_GT(PSNR(*frame, *sources[size_t(i)]), 30) << PSNR(*frame, *sources[size_t(i)]);
    }
}

TEST(SWFPlayerTimeline, GotoFrameGivesTheSameFrameFromEitherDirection) {
    // A square moving right one pixel a frame, above a sprite cycling through three colours.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 20);
    TFlashSprite* lights = TrafficLightSprite(*movie);
    TFlashShape* mover = ColorRect(*movie, 0, 0, 4, 4, 0, 0, 0);
    movie->PlaceObject(lights, 1)->SetTranslate(20, 5);
    for (int f = 0; f < 8; ++f) {
        TFlashPlaceObject* place = f == 0 ? movie->PlaceObject(mover, 2) : movie->PlaceObject(2);
        place->SetTranslate(f, 0);
        movie->ShowFrame();
    }
    auto player = SaveAndLoad(*movie, dir, "goto");
    ASSERT_EQ(player->TotalFrames(), 8);
    std::vector<std::unique_ptr<TBitmap>> forward;
    for (int f = 0; f < 8; ++f) {
        player->GotoFrame(f);
        forward.push_back(RenderFrame(*player, 40, 20, dir, Format("goto-%d", f)));
        EXPECT_EQ(PixelAt(*forward.back(), f, 0), (TPixel{0, 0, 0})) << f;
        EXPECT_EQ(PixelAt(*forward.back(), 25, 10), kLights[f % 3]) << f;
    }
    for (int f : {5, 2, 7, 0, 6, 6, 3}) {
        player->GotoFrame(f);
        auto again = RenderFrame(*player, 40, 20, dir, Format("goto-again-%d", f));
        EXPECT_TRUE(SamePixels(*again, *forward[size_t(f)])) << f;
    }
    // Frames outside the movie are clamped; GotoFrame leaves the movie stopped.
    player->GotoFrame(100);
    EXPECT_EQ(player->FrameNum(), 7);
    player->GotoFrame(-3);
    EXPECT_EQ(player->FrameNum(), 0);
    EXPECT_FALSE(player->Playing());
}

TEST(SWFPlayerTimeline, PlayStopsWhereAStopActionIs) {
    // Six frames; frame 3 (index 2) holds a stop action.
    testsupport::TempDir dir;
    auto movie = NewMovie(20, 20);
    for (int f = 0; f < 6; ++f) {
        if (f == 2) movie->GetFrameActions().EmitStop();
        movie->ShowFrame();
    }
    auto player = SaveAndLoad(*movie, dir, "stop-action");
    EXPECT_TRUE(player->Playing());
    std::vector<int> frames;
    for (int tick = 0; tick < 6; ++tick) {
        player->Tick();
        frames.push_back(player->FrameNum());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 2, 2, 2, 2}));
    EXPECT_FALSE(player->Playing());
    // Play goes on from there.
    player->Play();
    player->Tick();
    EXPECT_EQ(player->FrameNum(), 3);
}

TEST(SWFPlayerTimeline, LoopDecidesWhatHappensAfterTheLastFrame) {
    testsupport::TempDir dir;
    auto movie = NewMovie(20, 20);
    movie->ShowFrame(3);
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        auto player = SaveAndLoad(*movie, dir, loop ? "loop-on" : "loop-off");
        player->SetLoop(loop);
        std::vector<int> frames;
        for (int tick = 0; tick < 5; ++tick) {
            player->Tick();
            frames.push_back(player->FrameNum());
        }
        EXPECT_EQ(frames, loop ? (std::vector<int>{1, 2, 0, 1, 2}) : (std::vector<int>{1, 2, 2, 2, 2}));
        EXPECT_EQ(player->Playing(), loop);
    }
}

// Tags after the last ShowFrame play as a frame of their own; one the header does not count plays
// once and the playhead stays on it, one it counts is a frame like the others.
TEST(SWFPlayerTimeline, TagsAfterTheLastShowFramePlayOnceUnlessTheHeaderCountsThem) {
    const std::string tags = RawTag(12, RawPush({"a"}) + RawAction(0x26) + RawAction(0)) + RawTag(1, "", false) +
                             RawTag(12, RawPush({"b"}) + RawAction(0x26) + RawAction(0));
    for (const uint8_t version : {5, 8}) {
        SCOPED_TRACE(int(version));
        EXPECT_EQ(RawMovieTraces("trailing-tags-uncounted", version, tags, 1, 4), "a\nb\n");
        EXPECT_EQ(RawMovieTraces("trailing-tags-counted", version, tags, 2, 4), "a\nb\na\nb\na\n");
    }
}

TEST(SWFPlayerTimeline, SpritesAdvanceWhileTheMainTimelineStands) {
    // A one-frame movie with the three-frame sprite: every tick shows the next colour.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    movie->PlaceObject(TrafficLightSprite(*movie), 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "sprite-ticks");
    for (int tick = 0; tick < 5; ++tick) {
        SCOPED_TRACE(tick);
        auto frame = RenderFrame(*player, 10, 10, dir, Format("sprite-tick-%d", tick));
        EXPECT_EQ(PixelAt(*frame, 5, 5), kLights[tick % 3]);
        player->Tick();
    }
    EXPECT_EQ(player->FrameNum(), 0);
}

TEST(SWFPlayerTimeline, SpritePlacedAgainStartsAtItsFirstFrame) {
    // Frame 1 removes the sprite and places a new instance at the same depth: the new one shows
    // its first frame, not the frame the old one would have reached.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    TFlashSprite* lights = TrafficLightSprite(*movie);
    movie->PlaceObject(lights, 1);
    movie->ShowFrame();
    movie->RemoveObject(1, nullptr);
    movie->PlaceObject(lights, 1);
    movie->ShowFrame();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "sprite-placed-again");
    player->Tick();
    auto frame = RenderFrame(*player, 10, 10, dir, "sprite-placed-again-tick");
    EXPECT_EQ(PixelAt(*frame, 5, 5), kLights[0]);
    player->Tick();
    frame = RenderFrame(*player, 10, 10, dir, "sprite-placed-again-tick-2");
    EXPECT_EQ(PixelAt(*frame, 5, 5), kLights[1]);
    player->GotoFrame(1);
    frame = RenderFrame(*player, 10, 10, dir, "sprite-placed-again-goto");
    EXPECT_EQ(PixelAt(*frame, 5, 5), kLights[0]);
}

TEST(SWFPlayerTimeline, SpriteStopActionHoldsItsFrame) {
    // The sprite stops itself in its second frame.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    TFlashShape* red = ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0);
    TFlashShape* green = ColorRect(*movie, 0, 0, 10, 10, 0, 255, 0);
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(red, 1);
    sprite->ShowFrame();
    sprite->RemoveObject(1, nullptr);
    sprite->PlaceObject(green, 1);
    sprite->GetFrameActions().EmitStop();
    sprite->ShowFrame();
    sprite->RemoveObject(1, nullptr);
    sprite->ShowFrame();
    movie->PlaceObject(sprite, 1);
    movie->ShowFrame(4);
    auto player = SaveAndLoad(*movie, dir, "sprite-stop");
    for (int tick = 0; tick < 4; ++tick) player->Tick();
    auto frame = RenderFrame(*player, 10, 10, dir, "sprite-stop");
    EXPECT_EQ(PixelAt(*frame, 5, 5), (TPixel{0, 255, 0}));
    // GotoFrame rebuilds the same state, the sprite's own action included.
    player->GotoFrame(3);
    auto rebuilt = RenderFrame(*player, 10, 10, dir, "sprite-stop-goto");
    EXPECT_EQ(PixelAt(*rebuilt, 5, 5), (TPixel{0, 255, 0}));
}

TEST(SWFPlayerTimeline, ASpriteStoppedThroughIdleFramesStepsOncePlayed) {
    // s stops in its first frame; twenty idle clips share the stage. In the third frame the
    // root's enterFrame handler plays s, which steps in that same frame (after the handlers),
    // through its frames, and stops again when it comes back to its first.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    TFlashSprite* sprite = movie->AddSprite();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("stop();"));
    sprite->ShowFrame();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("trace(\"s2\");"));
    sprite->ShowFrame();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("trace(\"s3\");"));
    sprite->ShowFrame();
    movie->PlaceObject(sprite, 1)->SetName("s");
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "for (var i = 0; i < 20; i++) createEmptyMovieClip(\"c\" + i, 10 + i);\n"
        "var n = 0;\n"
        "onEnterFrame = function() { n++; trace(\"r\" + n); if (n == 3) s.play(); };\n"
        "stop();\n"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "sprite-played-after-idle", traced);
    for (int tick = 0; tick < 6; ++tick) player->Tick();
    EXPECT_EQ(traced, "r1\nr2\nr3\ns2\nr4\ns3\nr5\nr6\n");
}

TEST(SWFPlayerTimeline, ConverterLoopCountdownPlaysItsPassesThenStops) {
    // The images-to-SWF movie's own blocks: the loop counter and background sound set up in
    // frame 0, image frames 1 to 3 from the label "loopstart", and the countdown in frame 3.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10, 24, 7);
    movie->GetFrameActions().EmitPush({"g_loopcount", 2}, {pvString, pvInteger});
    movie->GetFrameActions().EmitSetVariable();
    movietest::EmitBackgroundSoundBlock(movie->GetFrameActions(), 3);
    movie->ShowFrame();
    movie->FrameLabel = "loopstart";
    for (int f = 1; f <= 3; ++f) {
        if (f == 3) {
            TFlashActionScript& s = movie->GetFrameActions();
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
        movie->ShowFrame();
    }
    auto player = SaveAndLoad(*movie, dir, "loop-countdown");
    ASSERT_EQ(player->TotalFrames(), 4);
    EXPECT_EQ(player->GetVariable("g_loopcount"), "2");
    EXPECT_EQ(player->GetVariable("g_soundloopcount"), "3");
    std::vector<int> frames;
    for (int tick = 0; tick < 9; ++tick) {
        player->Tick();
        frames.push_back(player->FrameNum());
    }
    // Frame 3 sends the movie back to frame 1 once, then stops it there.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 1, 2, 3, 3, 3, 3, 3}));
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(player->GetVariable("g_loopcount"), "0");
}

TEST(SWFPlayerTimeline, SpritesThatPlaceThemselvesTwiceStopMakingInstances) {
    // A sprite of a red square that places itself twice more, moved right and down: as deep as
    // sprites nest that would be billions of instances. The player makes a bounded number in a
    // step (depth first, so the first copies, all to the right, are there), draws them and plays
    // on.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40);
    TFlashShape* square = movie->AddRectangle(0, 0, 2, 2);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(square, 1);
    sprite->PlaceObject(sprite, 2)->SetTranslate(2, 0);
    sprite->PlaceObject(sprite, 3)->SetTranslate(0, 2);
    sprite->ShowFrame();
    movie->PlaceObject(sprite, 1);
    movie->ShowFrame();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "self-placing-sprite");
    player->Play();
    player->Tick();
    EXPECT_EQ(player->FrameNum(), 1);
    auto bitmap = RenderFrame(*player, 40, 40, dir, "self-placing-sprite");
    for (int x : {1, 5, 11, 39}) EXPECT_EQ(PixelAt(*bitmap, x, 1), (TPixel{255, 0, 0})) << x;
}

TEST(SWFPlayerTimeline, SceneBiasMovesLabelsAndWaitForFrameStopsAtTheMostFrames) {
    // Frame 1 runs GotoFrame2 to the label of frame 2 with a scene bias of 2, which lands on
    // frame 4; ifFrameLoaded holds for any frame a movie can have (up to 16000), never beyond.
    // Frame 4 then goes past the last frame: to frame 5, without running its actions.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 12, 8);
    TFlashActionScript& first = movie->GetFrameActions();
    EXPECT_TRUE(first.CompileFromString("ifFrameLoaded(16000) { trace(\"16000\"); } ifFrameLoaded(16001) {"
                                        "trace(\"16001\"); } trace(\"after\");"));
    first.EmitPush({"two"});
    first.EmitGotoFrame2(false, 2);
    movie->ShowFrame();
    movie->FrameLabel = "two";
    movie->ShowFrame();
    for (int frame = 3; frame <= 5; ++frame) {
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            frame == 4 ? "trace(\"frame 4\"); gotoAndStop(9); trace(_currentframe);" : "trace(\"frame \" + _currentframe);"));
        movie->ShowFrame();
    }
    EXPECT_EQ(MovieTraces(*movie, "timeline-scene-bias"), "16000\nafter\nframe 4\n5\n");
}

TEST(SWFPlayerTimeline, AGotoTakesWholeDigitsAsAFrameNumberAndGoToLabelTakesTheLabel) {
    // Frame 2 is labelled "3", frame 4 "x", of five frames. The gotoAndStop method and a goto
    // with a computed frame take the text "3" as frame 3 though a label has that text, and other
    // text as a label; "9" is past the end (the last frame); GoToLabel "3" goes to the label.
    // A computed goto to "/:x" finds the clip its text names and that clip's label; GoToLabel
    // "/:x" looks for a label of that very text and goes nowhere.
    for (const uint8_t version : {5, 6, 7, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, version);
        TFlashActionScript& first = movie->GetFrameActions();
        EXPECT_TRUE(first.CompileFromString(
            "this.gotoAndStop(\"3\"); trace(_currentframe); var f = \"x\"; gotoAndStop(f); trace(_currentframe);"
            "f = \"3\"; gotoAndStop(f); trace(_currentframe); f = \"9\"; gotoAndStop(f); trace(_currentframe);"));
        for (const char* label : {"3", "/:x"}) {
            first.EmitGoToLabel(label);
            first.EmitPush({"_currentframe"});
            first.EmitGetVariable();
            first.EmitByteCode("26");   // trace
        }
        first.EmitPush({"/:x"});
        first.EmitGotoFrame2(false, 0);
        first.EmitPush({"_currentframe"});
        first.EmitGetVariable();
        first.EmitByteCode("26");
        movie->ShowFrame();
        movie->FrameLabel = "3";
        movie->ShowFrame();
        movie->ShowFrame();
        movie->FrameLabel = "x";
        movie->ShowFrame();
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "timeline-goto-digits"), "3\n4\n3\n5\n2\n2\n4\n") << int(version);
    }
}

TEST(SWFPlayerTimeline, AComputedGotoTakesAnObjectAsItsToStringAndAStringObjectAsItsText) {
    // Every toString answers otherwise than valueOf: an object goes by its toString, a Number
    // object too, but a String object by the text it holds.
    for (const uint8_t version : {5, 6, 7, 8}) {
        auto movie = NewMovie(40, 40, 12, version);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "String.prototype.toString = function() { return \"4\"; };\n"
            "Number.prototype.toString = function() { return \"2\"; };\n"
            "var o = {}; o.toString = function() { return \"5\"; }; o.valueOf = function() { return 3; };\n"
            "gotoAndStop(new String(\"3\")); trace(_currentframe); gotoAndStop(new Number(3)); trace(_currentframe);\n"
            "gotoAndStop(o); trace(_currentframe);"));
        for (int frame = 0; frame < 5; ++frame) movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "timeline-goto-objects"), "3\n2\n5\n") << int(version);
    }
}

TEST(SWFPlayerTimeline, PlaceObjectAddsToWhatStandsAtItsDepth) {
    // Three squares put at depth 1 by the first version of the placing tag, the third half over
    // the second: all show, each later one on top. A RemoveObject naming a character takes off
    // that one alone (the top one when it names none there); RemoveObject2 clears the depth.
    testsupport::TempDir dir;
    auto movie = NewMovie(30, 10);
    TFlashShape* squares[3] = {ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0), ColorRect(*movie, 10, 0, 10, 10, 0, 255, 0),
                               ColorRect(*movie, 15, 0, 15, 10, 0, 0, 255)};
    const auto place = [&](int Square) {
        auto tag = std::make_unique<TSWFPlaceObject>();
        tag->CharacterID = squares[Square]->GetCharacterID();
        tag->Depth = 1;
        movie->InsertObject(std::move(tag));
    };
    const auto remove = [&](uint16_t Id) {
        auto tag = std::make_unique<TSWFRemoveObject>();
        tag->CharacterID = Id;
        tag->Depth = 1;
        movie->InsertObject(std::move(tag));
    };
    for (int square = 0; square < 3; ++square) place(square);
    movie->ShowFrame();
    remove(squares[1]->GetCharacterID());   // the middle one
    movie->ShowFrame();
    remove(999);                             // no such character there: the top one
    movie->ShowFrame();
    place(1);
    place(2);
    movie->RemoveObject(1, nullptr);         // RemoveObject2
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "place-adds-at-depth");
    const TPixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    const TPixel expected[4][3] = {{red, green, blue}, {red, white, blue}, {red, white, white}, {white, white, white}};
    for (int frame = 0; frame < 4; ++frame) {
        player->GotoFrame(frame);
        auto bitmap = RenderFrame(*player, 30, 10, dir, Format("place-adds-at-depth-%d", frame));
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(*bitmap, 5 + x * 9, 5), expected[frame][x]) << "frame " << frame << " x " << 5 + x * 9;
    }
    // Played forward, the frames show the same.
    player->GotoFrame(0);
    player->Play();
    for (int frame = 1; frame < 4; ++frame) {
        player->Tick();
        auto bitmap = RenderFrame(*player, 30, 10, dir, Format("place-adds-at-depth-played-%d", frame));
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(*bitmap, 5 + x * 9, 5), expected[frame][x]) << "played frame " << frame << " x " << 5 + x * 9;
    }
}

// A movie that asks the host to quit (an FSCommand "quit", however the URL reaches the player, or
// the global function fscommand called with "quit") ends: the frame it asked in runs to its end
// and no frame follows. Another FSCommand leaves it playing.
TEST(SWFPlayerTimeline, AMovieThatAsksToQuitEndsAfterThatFrame) {
    struct TCase {
        const char* Name;
        const char* Command;
        bool Quits;
    };
    static const TCase kCases[] = {
        {"fscommand", "fscommand('quit');", true},
        {"computed", "getURL('fscommand:' + 'quit', '_level0');", true},
        {"load", "loadMovie('FSCommand:quit', _root);", true},
        {"method", "_root.getURL('FSCommand:quit');", true},
        {"function", "var quit = eval('fscommand'); quit('quit');", true},
        {"other", "fscommand('fullscreen', 'true');", false},
    };
    for (const uint8_t version : {5, 6, 7, 8})
        for (const TCase& c : kCases) {
            SCOPED_TRACE(std::string(c.Name) + " v" + std::to_string(version));
            testsupport::TempDir dir;
            auto movie = NewMovie(20, 20, 12, version);
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string("trace('one'); ") + c.Command +
                                                                   " trace('still one');"));
            movie->ShowFrame();
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace('two');"));
            movie->ShowFrame();
            std::string traced;
            auto player = SaveAndLoadTracing(*movie, dir, std::string("quit-") + c.Name, traced);
            for (int tick = 0; tick < 2; ++tick) player->Tick();
            EXPECT_EQ(traced, c.Quits ? "one\nstill one\n" : "one\nstill one\ntwo\none\nstill one\n");
            EXPECT_EQ(player->FrameNum(), 0);
        }
}

TEST(SWFPlayerTimeline, TagsThatDoNotChangeThePlayLeaveItAsItIs) {
    // Between the first frame's actions: Protect (empty and with a password hash), EnableDebugger
    // and EnableDebugger2 (with their hashes), SetBackgroundColor, and tags of codes no
    // version defines, short and long. The second frame's label is a named anchor, which is a
    // label as any other: the goto to it finds it, and its frame runs its actions and stops.
    const std::string hash = std::string("$1$ab$0123456789abcdefghijkl") + '\0';
    const std::string tags =
        RawTag(24, "", false) + RawTag(24, std::string(2, '\0') + hash) + RawTag(58, std::string(2, '\0') + hash) +
        RawTag(64, std::string(2, '\0') + hash) + RawTag(9, "\x10\x20\x30", false) + RawTag(200, "junk", false) +
        RawTag(1000, std::string(300, '\x7F')) +
        RawTag(12, std::string("\x8C\x04\x00two\0", 7) + RawPush({"one"}) + RawAction(0x26) + RawAction(0)) +
        RawTag(1, "", false) + RawTag(43, std::string("two\0\x01", 5), false) +
        RawTag(12, RawPush({"at two"}) + RawAction(0x26) + RawAction(0x07) + RawAction(0)) + RawTag(1, "", false);
    for (const uint8_t version : {4, 6, 10}) {
        SCOPED_TRACE(int(version));
        EXPECT_EQ(RawMovieTraces("control-tags-" + std::to_string(version), version, tags, 2, 3), "one\nat two\n");
    }
}
