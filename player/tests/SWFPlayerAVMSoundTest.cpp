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
    return playertest::SaveAndLoadTracing(*movie, Dir, Name, Traced);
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
        // Each start plays once more beside the plays going, each with its own end; position is
        // the newest play's.
        {"sound-plays-overlap", 2,
         "var s = new Sound(); s.attachSound('beep'); s.onSoundComplete = function() { trace('complete ' + getTimer()); };\n"
         "s.start(); s.start(0.05); trace(s.position);",
         "50\ncomplete 100\ncomplete 100\n"},
        // duration and position come as a pair: a Sound that has both keeps the script's values, one
        // with only one of them gets both.
        {"sound-property-pair", 0,
         "var a = new Sound(); a.position = 'x'; var b = new Sound(); b.position = 'x'; b.duration = 'y';\n"
         "a.attachSound('beep'); b.attachSound('beep'); trace(a.position + ' ' + a.duration + ' ' + b.position + ' ' + b.duration);",
         "0 100 x y\n"},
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
        // stopAllSounds ends every play, which then never completes.
        {"sound-stop-all", 3,
         "var s = new Sound(); s.attachSound('beep'); s.onSoundComplete = function() { trace('never'); };\n"
         "s.start(); stopAllSounds(); trace(s.position);",
         "0\n"},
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
// the left side lost, else what the right side lost. Before SWF 6 the loading members are absent.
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
        // The root is a target of its own: its Sounds share a volume apart from every sound's.
        {"sound-root-apart", 8,
         "var g = new Sound(); var r = new Sound(_root); g.setVolume(95); trace(r.getVolume() + ' ' + g.getVolume());\n"
         "r.setVolume(40); trace(g.getVolume() + ' ' + r.getVolume() + ' ' + new Sound(this).getVolume());",
         "100 95\n95 40 40\n"},
        {"sound-pan-of-transform", 8,
         "var s = new Sound(); s.setTransform({ll: 10, lr: 20, rr: 30, rl: 40}); trace(s.getPan());\n"
         "s.setTransform({ll: 100, rr: 70}); trace(s.getPan()); s.setPan(75); trace(s.getPan());\n"
         "var t = s.getTransform(); for (var k in t) trace(k + ': ' + t[k]);",
         "90\n-30\n75\nrl: 0\nrr: 100\nlr: 0\nll: 25\n"},
        {"sound-members-swf5", 5,
         "var s = new Sound(); trace(typeof s.start + ' ' + typeof s.loadSound + ' ' + typeof s.getBytesTotal + ' ' +"
         " typeof s.getDuration + ' ' + typeof s.setPosition);\n"
         "trace(typeof s.duration + ' ' + typeof s.position + ' ' + typeof s.id3); s.duration = 5; trace(s.duration);",
         "function undefined undefined undefined undefined\nundefined undefined undefined\n5\n"},
        // A clip of a class that extends Sound is a Sound without a target: the volume of every sound.
        {"sound-class-of-clip", 8,
         "function T() { super(); trace(this.getVolume()); this.setVolume(40); } T.prototype = new Sound();\n"
         "Object.registerClass('thing', T); var m = attachMovie('thing', 'm', 1);\n"
         "trace(m.getVolume() + ' ' + (m instanceof Sound) + ' ' + typeof m + ' ' + new Sound().getVolume());\n"
         "trace(Sound.prototype.getVolume.call({}));",
         "100\n40 true movieclip 40\nundefined\n"},
        {"sound-members-swf6", 6,
         "var s = new Sound(); trace(typeof s.loadSound + ' ' + typeof s.duration + ' ' + typeof s.position);\n"
         "trace(typeof s.getDuration + ' ' + typeof s.getPosition + ' ' + typeof s.setDuration + ' ' +"
         " typeof s.setPosition + ' ' + s.getDuration());\n"
         "s.attachSound('beep'); trace(s.duration + ' ' + s.position + ' ' + s.getDuration() + ' ' + s.getPosition());",
         "function undefined undefined\nfunction function function function \n100 0 100 0\n"},
        // From SWF 7 they are read-only and never listed, hidden members shown or not.
        {"sound-members-swf7", 7,
         "var s = new Sound(); s.attachSound('beep'); s.duration = 5; trace(s.duration + ' ' + s.position);\n"
         "ASSetPropFlags(Sound.prototype, null, 0, 1); var n = ''; for (var k in s) { if (k == 'duration') n += k; }\n"
         "trace('[' + n + ']');",
         "100 0\n[]\n"},
        // duration and position come with a sound, read-only; a position the script set alone
        // before is replaced (and once deleted leaves none).
        {"sound-properties-made-with-the-sound", 8,
         "var s = new Sound(); s.position = 'x'; trace(s.position); s.attachSound('beep');\n"
         "s.duration = 5; trace(s.position + ' ' + s.duration); delete s.position; trace(s.position);",
         "x\n0 100\nundefined\n"},
        // A target that names no clip attaches, starts and stops nothing.
        {"sound-target-gone", 8,
         "var s = new Sound('c'); s.attachSound('beep'); trace(s.getDuration());\n"
         "var m = createEmptyMovieClip('c', 1); s.attachSound('beep'); trace(s.getDuration());\n"
         "m._name = 'd'; s.start(); trace(s.getPosition()); m._name = 'c';\n"
         "s.start(0, 2); m._name = 'd'; s.stop(); m._name = 'c'; trace(s.getPosition());\n"
         "s.onSoundComplete = function() { trace('complete'); };",
         "undefined\n100\n0\n0\n"},
        // A target is taken as text: an object's toString runs, and its throw ends the constructor.
        {"sound-target-object", 8,
         "var o = {toString: function() { trace('toString'); throw 'bad'; }}; var s = 1;\n"
         "try { s = new Sound(o); } catch (e) { trace('caught ' + e); } trace(s);",
         "toString\ncaught bad\n1\n"},
        // Volume and pan take the integer part, NaN and values beyond 32 bits as -2^31, a missing
        // argument as 0; getPan reads 100 less the left side's size while it is not 100, else the
        // right side's size less 100. A transform's members wrap to 32 bits (NaN is 0), and only
        // the object's own members count.
        {"sound-integer-arguments", 8,
         "var s = new Sound(); var v = [NaN, 2147483648, -3000000000, 50.5, true, -999];\n"
         "for (var i = 0; i < v.length; i++) { s.setVolume(v[i]); trace(s.getVolume()); }\n"
         "s.setVolume(); trace(s.getVolume());\n"
         "var p = [200.2, -200.2, -3000000000, 50]; for (var i = 0; i < p.length; i++) { s.setPan(p[i]);"
         " var t = s.getTransform(); trace(s.getPan() + ' ' + t.ll + ' ' + t.rr); }\n"
         "var o = {ll: 3000000000, rr: NaN}; o.__proto__ = {lr: 22, rl: 22}; s.setTransform(o);"
         " var t = s.getTransform(); trace(s.getPan() + ' ' + t.ll + ' ' + t.rr + ' ' + t.lr + ' ' + t.rl);\n"
         "s.setTransform({ll: 100, rr: -150}); trace(s.getPan());",
         "-2147483648\n-2147483648\n-2147483648\n50\n1\n-999\n0\n"
         "0 -100 100\n0 100 -100\n2147483448 100 -2147483548\n50 50 100\n"
         "-1294967196 -1294967296 0 0 0\n50\n"},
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
        // stopAllSounds (the StopSounds action) silences every sound at once.
        {"sound-mix-stop-all", "var s = new Sound(); s.attachSound('beep'); s.start(); stopAllSounds();", 0, 0},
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
    // The first is loaded streaming, so it has failed before loadSound returns.
    EXPECT_EQ(traced,
              "missing.mp3 false 0\nrequested\n../noise.mp3 false 0\nhttp://example.invalid/a.mp3 false 0\n"
              "noise.mp3 false 0\nempty.mp3 false 0\n");
}

namespace {
// Ten MPEG-1 Layer III frames of silence: a header (128 kbit/s, 44.1 kHz, stereo, no CRC) and
// zero side information and data, 417 bytes each.
std::string SilenceMP3() {
    std::string frame(417, '\0');
    frame.replace(0, 4, "\xFF\xFB\x90\x00", 4);
    std::string mp3;
    for (int i = 0; i < 10; ++i) mp3 += frame;
    return mp3;
}
}  // namespace

// Starts made while a sound loads as an event sound play once it has come, each with its own
// onSoundComplete; a start before any load plays nothing.
TEST(SWFPlayerAVMSound, StartsWhileLoadingPlayOnceTheSoundHasCome) {
    testsupport::TempDir dir;
    WriteDataFile(dir, "silence.mp3", SilenceMP3());
    std::string traced;
    auto player = SoundMovie(dir, "sound-start-while-loading",
                             "var n = 0; var s = new Sound(); s.onSoundComplete = function() { trace('complete ' + (++n));"
                             " if (n == 1) s.start(); };\n"
                             "var early = new Sound(); early.onSoundComplete = function() { trace('never'); }; early.start();\n"
                             "early.loadSound('silence.mp3', false); s.loadSound('silence.mp3', false); s.start(); s.start();"
                             " trace(s.position);",
                             traced);
    for (int tick = 0; tick < 12; ++tick) player->Tick();
    EXPECT_EQ(traced, "0\ncomplete 1\ncomplete 2\ncomplete 3\n");
}

// A streaming loadSound of a file of the movie's folder is done before the call returns: onLoad
// has been told and the sound's size and duration are there; an event sound's load completes on
// the next frame.
TEST(SWFPlayerAVMSound, AStreamingLoadIsDoneBeforeLoadSoundReturns) {
    testsupport::TempDir dir;
    WriteDataFile(dir, "silence.mp3", SilenceMP3());
    std::string traced;
    auto player = SoundMovie(dir, "sound-streaming-load-at-once",
                             "var s = new Sound(); s.onLoad = function(ok) { trace('stream ' + ok + ' ' + (this.duration > 0)); };\n"
                             "s.loadSound('silence.mp3', true); trace('returned ' + s.getBytesTotal() + ' ' + (s.getDuration() > 0));\n"
                             "var e = new Sound(); e.onLoad = function(ok) { trace('event ' + ok); }; e.loadSound('silence.mp3', false);\n"
                             "trace('requested ' + e.getBytesTotal());",
                             traced);
    player->Tick();
    EXPECT_EQ(traced, "stream true true\nreturned 4170 true\nrequested undefined\nevent true\n");
}

namespace {

// A movie of two frames at 10 a second with a button over the square (20, 20)-(60, 60) in every
// state, whose DefineButtonSound gives sound 7 (0.2 s at the value 1000) to the transitions
// Sounds names; loaded, its sound going to Out.
std::unique_ptr<TSWFPlayer> ButtonSoundPlayer(const testsupport::TempDir& Dir, const std::string& Name,
                                              std::initializer_list<TSWFButtonCondition> Sounds,
                                              TSWFMemorySoundSink*& Out) {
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
    for (const TSWFButtonCondition condition : Sounds) {
        if (condition == bcOverUpToIdle) sounds->GetOverUpToIdleSound().SoundId = 7;
        if (condition == bcIdleToOverUp) sounds->GetIdleToOverUpSound().SoundId = 7;
        if (condition == bcOverUpToOverDown) sounds->GetOverUpToOverDownSound().SoundId = 7;
        if (condition == bcOverDownToOverUp) sounds->GetOverDownToOverUpSound().SoundId = 7;
    }
    movie->InsertObject(std::move(sounds));
    movie->PlaceObject(button, 1);
    movie->ShowFrame();
    movie->ShowFrame();
    auto player = playertest::SaveAndLoad(*movie, Dir, Name);
    auto sink = std::make_unique<TSWFMemorySoundSink>();
    Out = sink.get();
    player->SetSoundOutput(std::move(sink));
    playertest::RenderFrame(*player, 100, 80, Dir, Name);
    return player;
}

}  // namespace

TEST(SWFPlayerAVMSound, ButtonSoundsPlayOnTheirTransitions) {
    // The pointer moves over the button (idle to over: the sound), then away (over to idle: none
    // given, silence); a host goto stops what plays.
    testsupport::TempDir dir;
    TSWFMemorySoundSink* out = nullptr;
    auto player = ButtonSoundPlayer(dir, "sound-button", {bcIdleToOverUp}, out);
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

// Only the roll out and the release have sounds here. A press dragged off the button and let go
// there passes through neither (a drag out, then a release outside): silence, though the button
// goes from its down look to its over look and on to its up look. A click on it is a release.
TEST(SWFPlayerAVMSound, ButtonSoundsBelongToTransitionsNotToTheStatesShown) {
    testsupport::TempDir dir;
    TSWFMemorySoundSink* out = nullptr;
    auto player = ButtonSoundPlayer(dir, "sound-button-drag", {bcOverUpToIdle, bcOverDownToOverUp}, out);
    player->MouseMove(40, 40);
    player->MouseDown(40, 40);
    player->MouseMove(90, 70);
    player->Tick();
    player->MouseUp(90, 70);
    player->Tick();
    player->MouseMove(40, 40);
    player->MouseDown(40, 40);
    player->MouseUp(40, 40);
    player->Tick();
    ASSERT_EQ(out->Samples.size(), 3u * 4410 * 2);
    EXPECT_EQ(out->Samples[100], 0);                 // dragged out
    EXPECT_EQ(out->Samples[2 * 4410 + 100], 0);      // released outside
    EXPECT_EQ(out->Samples[2 * 8820 + 100], 1000);   // released on it
}

// An MP3 file's ID3 tag reaches the script as the Sound's id3 before the sound is decoded: onID3
// (told true) while the duration is still 0, then onLoad. The object has no prototype; each text
// is under its frame's id and, for the frames the script names, that name, made just before it
// (a for..in visits the newest first);
// a repeated frame is an array of its texts and its name the last text. A file without a tag has
// no id3, and a Sound given its own id3 keeps it.
TEST(SWFPlayerAVMSound, Id3TagOfALoadedSound) {
    using namespace std::string_literals;
    testsupport::TempDir dir;
    // Text frames of ID3 version 2.3: id, a plain 32-bit size, two flag bytes, then the content.
    const auto frame = [](const std::string& Id, const std::string& Content) {
        const uint32_t size = uint32_t(Content.size());
        return Id + std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} + std::string(2, '\0') +
               Content;
    };
    const std::string frames = frame("TPE1", "\0Artist"s) + frame("COMM", "\0engd\0one"s) +
                               frame("TLEN", "\0" "12"s) + frame("COMM", "\0eng\0two"s);
    const uint32_t size = uint32_t(frames.size());
    const std::string tag = "ID3\3\0\0"s +
                            std::string{char(size >> 21 & 0x7F), char(size >> 14 & 0x7F), char(size >> 7 & 0x7F), char(size & 0x7F)} +
                            frames;
    WriteDataFile(dir, "tagged.mp3", tag + std::string(500, '\x5A'));
    WriteDataFile(dir, "plain.mp3", std::string(500, '\x5A'));
    std::string traced;
    auto player = SoundMovie(dir, "sound-id3",
                             "function show(s) { var id3 = s.id3; trace(typeof id3 + ' ' + id3 + ' ' + id3.hasOwnProperty);"
                             " for (var k in id3) trace(k + '=' + id3[k]); }\n"
                             "var s = new Sound(); s.onID3 = function(a) { trace('onID3 ' + a + ' ' + this.getDuration());"
                             " show(this); }; s.onLoad = function(ok) { trace('onLoad ' + ok); };\n"
                             "s.loadSound('tagged.mp3', false);\n"
                             "var p = new Sound(); p.onID3 = function() { trace('never'); };"
                             " p.onLoad = function() { trace('plain ' + typeof p.id3); }; p.loadSound('plain.mp3');\n"
                             "var own = new Sound(); own.id3 = 'mine'; own.onLoad = function() { trace(own.id3); };"
                             " own.loadSound('tagged.mp3');",
                             traced);
    player->Tick();
    EXPECT_EQ(traced,
              "onID3 true 0\nobject undefined undefined\nTLEN=12\nCOMM=one,two\ncomment=two\nTPE1=Artist\n"
              "artist=Artist\nonLoad false\nplain undefined\nmine\n");
}

// Camera and Microphone at every version: the classes and their prototype's methods are there
// without a device; get() gives the one idle device object of its class (no activity, muted, a
// camera without picture size or rate), and its readable properties join the prototype only
// then, as accessors that give nothing on other objects. Settings are kept within their ranges; a missing argument leaves one as it was; objects
// made by new have none of the device's values.
TEST(SWFPlayerAVMSound, CaptureDevicesWithoutADeviceAtEachVersion) {
    const std::string script =
        "var p = Camera.prototype; var before = typeof p.activityLevel; var c = Camera.get();\n"
        "trace([typeof Camera, typeof p.setMode, typeof p.setMotionLevel, typeof p.setQuality, typeof p.setCursor,\n"
        "  typeof p.setKeyFrameInterval, typeof p.setLoopback, typeof Camera.names, typeof c.get, before,\n"
        "  typeof p.activityLevel, c == Camera.get()].join());\n"
        "trace([c.activityLevel, c.bandwidth, c.currentFps, c.fps, c.height, c.width, c.motionLevel, c.motionTimeout,\n"
        "  c.muted, c.quality, typeof c.index, typeof c.name].join());\n"
        "c.setMode(320, 240, 30); c.setMotionLevel(150, 3000); c.setQuality(18000, -5);\n"
        "trace([c.width, c.fps, c.motionLevel, c.motionTimeout, c.bandwidth, c.quality].join());\n"
        "c.setMotionLevel(); c.setQuality(); trace([c.motionLevel, c.motionTimeout, c.bandwidth, c.quality].join());\n"
        "trace(typeof new Camera().bandwidth);\n"
        "var q = Microphone.prototype; before = typeof q.gain; var m = Microphone.get();\n"
        "trace([typeof Microphone, typeof q.setGain, typeof q.setRate, typeof q.setSilenceLevel,\n"
        "  typeof q.setUseEchoSuppression, typeof Microphone.names, before, typeof q.gain, m == Microphone.get()].join());\n"
        "trace([m.activityLevel, m.gain, m.index, m.muted, m.rate, m.silenceLevel, m.silenceTimeout,\n"
        "  typeof m.useEchoSuppression, typeof m.name].join());\n"
        "m.setGain(-3); m.setRate(7); m.setSilenceLevel(16, 500); m.setUseEchoSuppression(true);\n"
        "trace([m.gain, m.rate, m.silenceLevel, m.silenceTimeout, m.useEchoSuppression == true].join());\n"
        "m.setRate(22); trace(m.rate);\n"
        "trace(p.hasOwnProperty('activityLevel') + ' ' + q.hasOwnProperty('gain') + ' ' + p.hasOwnProperty('names'));";
    const std::string expected =
        "function,function,function,function,function,function,function,object,undefined,undefined,undefined,true\n"
        "-1,16384,-1,-1,-1,-1,50,2000,true,0,string,string\n"
        "-1,-1,100,3000,18000,0\n"
        "100,3000,18000,0\n"
        "undefined\n"
        "function,function,function,function,function,object,undefined,undefined,true\n"
        "-1,50,0,true,8,10,2000,number,string\n"
        "0,8,16,500,true\n"
        "22\n";
    // The prototype holds the device's properties (read through it, they give nothing); SWF 5 has
    // no hasOwnProperty to ask with.
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("capture-devices-" + std::to_string(version), version, script),
                  expected + (version >= 6 ? "true true false\n" : "  \n"))
            << int(version);
}

// Every Sound reads a checkPolicyFile of false, which a script may set, through Sound.prototype's
// getter and setter: no property of the sound's own, nor listed by for..in; the prototype itself
// reads none. The same at every version.
TEST(SWFPlayerAVMSound, EverySoundReadsACheckPolicyFileThroughItsPrototype) {
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("sound-policy-" + std::to_string(version), version,
                                           "var s = new Sound(); var n = 0; for (var k in s) ++n;\n"
                                           "trace(typeof s.checkPolicyFile + ' ' + s.checkPolicyFile + ' ' + n +\n"
                                           "' ' + typeof Sound.prototype.checkPolicyFile + ' ' + s.hasOwnProperty('checkPolicyFile'));\n"
                                           "s.checkPolicyFile = 1; trace(s.checkPolicyFile + ' ' + new Sound().checkPolicyFile);"),
                  // SWF 5 has no hasOwnProperty: undefined adds nothing.
                  std::string("boolean false 0 undefined ") + (version == 5 ? "" : "false") + "\ntrue false\n")
            << int(version);
}
