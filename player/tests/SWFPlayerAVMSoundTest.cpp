// The Sound class: an exported sound attached by its linkage name, its duration and position by
// movie time, loops and offsets to onSoundComplete, the volume, pan and transform a target's Sound
// objects share and the samples they give the output, stop, and loadSound's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/media/SWFPlayerSound.h"
#include "player/tests/LoadScriptUtil.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsSounds.h"

using namespace loadtest;

namespace {

// A movie of one frame at 10 frames a second holding "beep": 4410 mono 16-bit samples of 1000 at 44 kHz
// (100 ms), exported, and Script on its first frame.
std::unique_ptr<TSWFPlayer> SoundMovie(const testsupport::TempDir& Dir, const std::string& Name,
                                       const std::string& Script, std::string& Traced, uint8_t Version = 8) {
    auto movie = playertest::NewMovie(20, 20, 10, Version);
    auto sound = std::make_unique<TSWFDefineSound>();
    sound->SoundId = 7;
    sound->SoundFormat = 3;   // little-endian PCM
    sound->SoundRate = 3;
    sound->SoundSize = true;
    sound->SampleCount = 4410;
    for (int i = 0; i < 4410; ++i) {
        sound->Data.push_back(uint8_t(1000 & 0xFF));
        sound->Data.push_back(uint8_t(1000 >> 8));
    }
    movie->InsertObject(std::move(sound));
    auto exports = std::make_unique<TSWFExportAssets>();
    exports->AddAsset("beep", 7);
    movie->InsertObject(std::move(exports));
    // An empty sprite exported as "thing", for classes registered to clips.
    TFlashSprite* thing = movie->AddSprite();
    thing->ShowFrame();
    movie->AddExportAssets("thing", thing->GetCharacterID());
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Name;
    movie->ShowFrame();
    const std::string file = Dir.File(Name + ".swf");
    movie->MakeData();
    movie->SaveToFile(file);
    testsupport::KeepArtifact(file, "player-" + Name + ".swf");
    auto player = std::make_unique<TSWFPlayer>();
    player->SetTraceHandler([&Traced](const std::string& Line) { Traced += Line + "\n"; });
    EXPECT_TRUE(player->LoadFromFile(file)) << player->LoadError();
    return player;
}

}  // namespace

TEST(SWFPlayerAVMSound, AttachedSoundsPlayByMovieTime) {
    struct TCase {
        const char* Name;
        int Ticks;
        const char* Script;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"sound-attach-loops", 3,
         "var s = new Sound(); s.attachSound('beep'); trace(s.duration + ' ' + s.position);\n"
         "s.onSoundComplete = function() { trace('complete ' + this.position + ' ' + getTimer()); };\n"
         "s.start(0, 2); trace('started');",
         "100 0\nstarted\ncomplete 100 200\n"},
        {"sound-offset", 2,
         "var s = new Sound(); s.attachSound('BEEP'); s.start(0.05); trace(s.position);\n"
         "s.onSoundComplete = function() { trace('complete ' + getTimer()); };",
         "50\ncomplete 100\n"},
        {"sound-stop", 3,
         "var s = new Sound(); s.attachSound('beep'); s.onSoundComplete = function() { trace('never'); };\n"
         "var all = new Sound(); var other = new Sound(); other.attachSound('beep'); other.start(0, 5);\n"
         "other.onSoundComplete = function() { trace('never either'); };\n"
         "s.start(); s.stop('beep'); all.stop(); trace(s.position + ' ' + other.position);\n"
         "var none = new Sound(); none.attachSound('missing'); none.start(); trace(none.position);",
         "0 0\nundefined\n"},
        {"sound-volume-pan-transform", 0,
         "var s = new Sound(); trace(s.getVolume() + ' ' + s.getPan());\n"
         "s.setVolume(50); s.setPan(-40); var t = s.getTransform();\n"
         "trace(t.ll + ' ' + t.lr + ' ' + t.rr + ' ' + t.rl + ' ' + s.getVolume() + ' ' + s.getPan());\n"
         "trace(new Sound().getVolume());\n"
         "s.setTransform({rl: 25}); t = s.getTransform(); trace(t.ll + ' ' + t.lr + ' ' + t.rr + ' ' + t.rl);\n"
         "_root.createEmptyMovieClip('c', 1); var own = new Sound(c); trace(own.getVolume()); own.setPan(30);"
         " trace(own.getPan() + ' ' + s.getPan());",
         "100 0\n100 0 60 0 50 -40\n50\n100 0 60 25\n100\n30 -40\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = SoundMovie(dir, c.Name, c.Script, traced);
        for (int tick = 0; tick < c.Ticks; ++tick) player->Tick();
        EXPECT_EQ(traced, c.Expected) << c.Name;
    }
}

// A Sound with a target controls the clip its target names at each call: nothing (undefined) while
// there is none, and a clip made again at the same path starts at full volume. getPan reads what
// the left side lost, else what the right side lost. Before SWF 6 the loading and position
// methods are absent, before SWF 7 the duration, position and id3 properties.
TEST(SWFPlayerAVMSound, TargetsAndVersions) {
    struct TCase {
        const char* Name;
        uint8_t Version;
        const char* Script;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"sound-target-later", 8,
         "var s = new Sound('c'); trace(s.getVolume() + ' ' + s.getPan() + ' ' + s.getTransform());\n"
         "s.setVolume(20); createEmptyMovieClip('c', 1); trace(s.getVolume()); s.setVolume(30);\n"
         "c.removeMovieClip(); trace(s.getVolume()); createEmptyMovieClip('c', 1); trace(s.getVolume());\n"
         "trace(new Sound(c).getVolume() + ' ' + new Sound().getVolume() + ' ' + new Sound(_root).getVolume());",
         "undefined undefined undefined\n100\nundefined\n100\n100 100 100\n"},
        {"sound-pan-of-transform", 8,
         "var s = new Sound(); s.setTransform({ll: 10, lr: 20, rr: 30, rl: 40}); trace(s.getPan());\n"
         "s.setTransform({ll: 100, rr: 70}); trace(s.getPan()); s.setPan(75); trace(s.getPan());\n"
         "var t = s.getTransform(); for (var k in t) trace(k + ': ' + t[k]);",
         "90\n-30\n75\nrl: 0\nrr: 100\nlr: 0\nll: 25\n"},
        {"sound-members-swf5", 5,
         "var s = new Sound(); trace(typeof s.start + ' ' + typeof s.loadSound + ' ' + typeof s.getBytesTotal + ' ' +\n"
         "  typeof s.getDuration + ' ' + typeof s.setPosition);\n"
         "trace(typeof s.duration + ' ' + typeof s.position + ' ' + typeof s.id3); s.duration = 5; trace(s.duration);",
         "function undefined undefined undefined undefined\nundefined undefined undefined\n5\n"},
        // A clip of a class that extends Sound is a Sound without a target: the volume of every sound.
        {"sound-class-of-clip", 8,
         "function T() { super(); trace(this.getVolume()); this.setVolume(40); } T.prototype = new Sound();\n"
         "Object.registerClass('thing', T); var m = attachMovie('thing', 'm', 1);\n"
         "trace(m.getVolume() + ' ' + (m instanceof Sound) + ' ' + typeof m + ' ' + new Sound().getVolume());\n"
         "trace(Sound.prototype.getVolume.call({}));",
         "100\n40 true movieclip 40\nundefined\n"},
        // SWF 6 has the position methods but not yet the properties: its scripts may use the names.
        {"sound-members-swf6", 6,
         "var s = new Sound(); trace(typeof s.loadSound + ' ' + typeof s.getDuration + ' ' + typeof s.duration);\n"
         "s.attachSound('beep'); trace(s.getDuration() + ' ' + s.getPosition() + ' ' + typeof s.position);\n"
         "s.duration = 5; trace(s.duration);",
         "function function undefined\n100 0 undefined\n5\n"},
        // From SWF 7 they are read-only and never listed, hidden members shown or not.
        {"sound-members-swf7", 7,
         "var s = new Sound(); s.attachSound('beep'); s.duration = 5; trace(s.duration + ' ' + s.position);\n"
         "ASSetPropFlags(Sound.prototype, null, 0, 1); var n = ''; for (var k in s) { if (k == 'duration') n += k; }\n"
         "trace('[' + n + ']');",
         "100 0\n[]\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = SoundMovie(dir, c.Name, c.Script, traced, c.Version);
        EXPECT_EQ(traced, c.Expected) << c.Name;
    }
}

TEST(SWFPlayerAVMSound, VolumeAndPanScaleTheSamplesPlayed) {
    // Half volume, panned fully right: the left channel is silent, the right one half as loud.
    // A target's volume leaves the sounds of other targets as they are.
    struct TCase {
        const char* Name;
        const char* Script;
        int16_t Left, Right;
    };
    static const TCase cases[] = {
        {"sound-mix-plain", "var s = new Sound(); s.attachSound('beep'); s.start();", 1000, 1000},
        {"sound-mix-half-right", "var s = new Sound(); s.attachSound('beep'); s.setVolume(50); s.setPan(100); s.start();",
         0, 500},
        {"sound-mix-swapped", "var s = new Sound(); s.attachSound('beep'); s.setTransform({ll: 0, lr: 100, rr: 0, rl: 0}); s.start();",
         0, 1000},
        {"sound-mix-other-target",
         "_root.createEmptyMovieClip('c', 1); var quiet = new Sound(c); quiet.setVolume(0);"
         " var s = new Sound(); s.attachSound('beep'); s.start();",
         1000, 1000},
        {"sound-mix-clip-made-again",
         "createEmptyMovieClip('c', 1); new Sound(c).setVolume(0); c.removeMovieClip(); createEmptyMovieClip('c', 1);"
         " var s = new Sound(c); s.attachSound('beep'); s.start();",
         1000, 1000},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = SoundMovie(dir, c.Name, c.Script, traced);
        auto sink = std::make_unique<TSWFMemorySoundSink>();
        TSWFMemorySoundSink* out = sink.get();
        player->SetSoundOutput(std::move(sink));
        player->Tick();
        ASSERT_EQ(out->Samples.size(), 4410u * 2) << c.Name;
        EXPECT_EQ(out->Samples[200], c.Left) << c.Name;
        EXPECT_EQ(out->Samples[201], c.Right) << c.Name;
        EXPECT_EQ(out->Samples[2 * 4409 + 1], c.Right) << c.Name;
    }
}

TEST(SWFPlayerAVMSound, LoadSoundFailsForFilesItCannotPlay) {
    testsupport::TempDir dir;
    WriteDataFile(dir, "noise.mp3", std::string(3000, '\x5A'));
    WriteDataFile(dir, "empty.mp3", "");
    std::string traced;
    auto player = SoundMovie(dir, "sound-load-failures",
                             "var names = ['missing.mp3', '../noise.mp3', 'http://example.invalid/a.mp3', 'noise.mp3',"
                             " 'empty.mp3'];\n"
                             "for (var i = 0; i < names.length; i++) { var s = new Sound(); s.name = names[i];"
                             " s.onLoad = function(ok) { trace(this.name + ' ' + ok + ' ' + this.duration); };"
                             " s.loadSound(names[i], i == 0); }\n"
                             "trace('requested');",
                             traced);
    player->Tick();
    EXPECT_EQ(traced,
              "requested\nmissing.mp3 false 0\n../noise.mp3 false 0\nhttp://example.invalid/a.mp3 false 0\n"
              "noise.mp3 false 0\nempty.mp3 false 0\n");
}

TEST(SWFPlayerAVMSound, ButtonSoundsPlayOnTheirTransitions) {
    // The pointer moves over the button (idle to over: the sound), then away (over to idle: none
    // given, silence); a host goto stops what plays.
    testsupport::TempDir dir;
    auto movie = playertest::NewMovie(100, 80, 10, 8);
    auto sound = std::make_unique<TSWFDefineSound>();
    sound->SoundId = 7;
    sound->SoundFormat = 3;
    sound->SoundRate = 3;
    sound->SoundSize = true;
    sound->SampleCount = 8820;
    for (int i = 0; i < 8820; ++i) {
        sound->Data.push_back(uint8_t(1000 & 0xFF));
        sound->Data.push_back(uint8_t(1000 >> 8));
    }
    movie->InsertObject(std::move(sound));
    TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashButton* button = movie->AddButton(false, false);
    button->GetButton().AddButtonRecord(square->GetCharacterID()).ButtonState = bsUp | bsOver | bsDown | bsHitTest;
    auto sounds = std::make_unique<TSWFDefineButtonSound>();
    sounds->ButtonId = button->GetCharacterID();
    sounds->GetIdleToOverUpSound().SoundId = 7;
    movie->InsertObject(std::move(sounds));
    movie->PlaceObject(button, 1);
    movie->ShowFrame();
    movie->ShowFrame();
    auto player = playertest::SaveAndLoad(*movie, dir, "sound-button");
    auto sink = std::make_unique<TSWFMemorySoundSink>();
    TSWFMemorySoundSink* out = sink.get();
    player->SetSoundOutput(std::move(sink));
    playertest::RenderFrame(*player, 100, 80, dir, "sound-button");
    player->Tick();
    player->MouseMove(40, 40);
    player->Tick();
    player->MouseMove(90, 70);
    player->GotoFrame(0);
    player->Play();
    player->Tick();
    ASSERT_EQ(out->Samples.size(), 3u * 4410 * 2);
    EXPECT_EQ(out->Samples[100], 0);                 // before the pointer came
    EXPECT_EQ(out->Samples[2 * 4410 + 100], 1000);   // over the button
    EXPECT_EQ(out->Samples[2 * 8820 + 100], 0);      // stopped by the goto
}
