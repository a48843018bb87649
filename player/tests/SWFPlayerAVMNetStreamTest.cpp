// NetConnection and NetStream on local FLV files: the status codes a stream reports from play to
// its end, its metadata, time by movie time (10 frames a second here) through pause and seek (to the key frame before),
// and files that are missing, outside the movie's folder or no FLV.
#include <gtest/gtest.h>

#include <string>

#include "player/media/SWFPlayerSound.h"
#include "player/tests/LoadScriptUtil.h"
#include "player/tests/LoadSeeds.h"

using namespace loadtest;

namespace {

void AppendTag(std::string& File, uint8_t Type, uint32_t Time, const std::string& Body) {
    const size_t size = Body.size();
    File += std::string{char(Type), char(size >> 16), char(size >> 8), char(size), char(Time >> 16), char(Time >> 8),
                        char(Time), char(Time >> 24), 0, 0, 0};
    File += Body;
    const uint32_t previous = uint32_t(11 + size);
    File += std::string{char(previous >> 24), char(previous >> 16), char(previous >> 8), char(previous)};
}

// Video only: onMetaData {duration: 0.3}, key frames at 0 and 200 ms, an inter frame at 100 ms.
std::string ClipFLV() {
    std::string file("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    AppendTag(file, 18, 0,
              std::string("\x02\x00\x0AonMetaData\x08\x00\x00\x00\x01\x00\x08" "duration\x00\x3F\xD3\x33\x33\x33\x33\x33\x33"
                          "\x00\x00\x09",
                          40));
    AppendTag(file, 9, 0, std::string("\x12\xAA\xBB", 3));
    AppendTag(file, 9, 100, std::string("\x22\xAA", 2));
    AppendTag(file, 9, 200, std::string("\x12\xCC", 2));
    return file;
}

struct TStreamCase {
    const char* Name;
    int Ticks;
    const char* Script;
    const char* Expected;
};

}  // namespace

TEST(SWFPlayerAVMNetStream, StatusCodesAndTimeFromPlayToTheEnd) {
    static const TStreamCase cases[] = {
        {"netstream-play", 4,
         "var nc = new NetConnection(); nc.onStatus = function(i) { trace('nc ' + i.code); };\n"
         "trace(nc.connect(null) + ' ' + nc.isConnected); var ns = new NetStream(nc);\n"
         "ns.onStatus = function(i) { trace(i.code + ' ' + i.level + ' ' + this.time); };\n"
         "ns.onMetaData = function(m) { trace('duration ' + m.duration + ' ' + ns.bytesTotal + ' ' + (m instanceof Array)"
         " + ' ' + m.length); };\n"
         "ns.play('clip.flv'); trace('bytes ' + ns.bytesTotal + ' ' + ns.bufferTime);",
         "nc NetConnection.Connect.Success\ntrue true\nbytes 0 0.1\nNetStream.Play.Start status 0\n"
         "NetStream.Buffer.Full status 0\nduration 0.3 120 true 1\nNetStream.Buffer.Flush status 0.3\nNetStream.Play.Stop status 0.3\n"
         "NetStream.Buffer.Empty status 0.3\n"},
        {"netstream-pause-seek", 9,
         "var nc = new NetConnection(); nc.connect(null); var ns = new NetStream(nc);\n"
         "ns.onStatus = function(i) { trace(i.code + ' ' + i.level + ' ' + this.time); }; ns.play('clip.flv');\n"
         "var n = 0; _root.onEnterFrame = function() { n++; if (n == 3) ns.pause(true);\n"
         " if (n == 4) { trace('paused ' + ns.time); ns.seek(0.25); trace('after seek ' + ns.time); ns.pause(false);\n"
         "   ns.onStatus = function(i) { trace(i.code + ' ' + i.level + ' ' + i.details + ' ' + this.time); };\n"
         "   ns.seek(0.5); ns.seek(-1); } };",
         "NetStream.Play.Start status 0\nNetStream.Buffer.Full status 0\npaused 0.2\n"
         "NetStream.Seek.Notify status 0.2\nafter seek 0.2\nNetStream.Seek.InvalidTime error 0.3 0.2\n"
         "NetStream.Seek.Notify status undefined 0\n"
         "NetStream.Buffer.Flush status undefined 0.3\nNetStream.Play.Stop status undefined 0.3\n"
         "NetStream.Buffer.Empty status undefined 0.3\n"},
        {"netstream-not-found", 2,
         "var nc = new NetConnection(); nc.onStatus = function(i) { trace(i.code + ' ' + i.level); };\n"
         "trace(nc.connect('rtmp://example.invalid/app') + ' ' + nc.isConnected); nc.connect(null);\n"
         "var names = ['missing.flv', '../clip.flv', 'http://example.invalid/clip.flv', 'bad.flv', 'cut.flv'];\n"
         "for (var i = 0; i < names.length; i++) { var ns = new NetStream(nc); ns.name = names[i];"
         " ns.onStatus = function(i) { trace(this.name + ' ' + i.code + ' ' + i.level); }; ns.play(names[i]); }",
         "NetConnection.Connect.Failed error\nfalse false\nNetConnection.Connect.Success status\n"
         "missing.flv NetStream.Play.StreamNotFound error\n../clip.flv NetStream.Play.StreamNotFound error\n"
         "http://example.invalid/clip.flv NetStream.Play.StreamNotFound error\nbad.flv NetStream.Play.StreamNotFound error\n"
         "cut.flv NetStream.Play.Start status\ncut.flv NetStream.Buffer.Full status\n"},
        // The metadata's ECMA array claims 2^32 - 1 entries: its length takes the count as a script's
        // assignment would (wrapped to 32 bits), and no entries are made for it.
        {"netstream-metadata-count", 2,
         "var nc = new NetConnection(); nc.connect(null); var ns = new NetStream(nc);\n"
         "ns.onMetaData = function(m) { trace((m instanceof Array) + ' ' + m.length + ' ' + m.duration); }; ns.play('huge.flv');",
         "true -1 0.3\n"},
    };
    const std::string flv = ClipFLV();
    std::string huge = flv;
    huge.replace(huge.find(std::string("\x08\x00\x00\x00\x01", 5)), 5, std::string("\x08\xFF\xFF\xFF\xFF", 5));
    loadseeds::Keep(loadseeds::FLV, "flv-netstream", flv);
    for (const TStreamCase& c : cases) {
        testsupport::TempDir dir;
        // A file cut inside its second tag still plays what came before.
        EXPECT_EQ(PlayScript(dir, c.Name, c.Script, c.Ticks, 8,
                             {{"clip.flv", flv}, {"bad.flv", "not a video"}, {"cut.flv", flv.substr(0, 78)}, {"huge.flv", huge}}, 10),
                  c.Expected)
            << c.Name;
    }
}

namespace {

// Audio only: 500 ms of 16-bit mono PCM at 44 kHz, value 1000, in five tags of 100 ms.
std::string ToneFLV() {
    std::string file("FLV\x01\x04\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    std::string body(1, '\x3E');   // little-endian PCM, 44 kHz, 16-bit, mono
    for (int i = 0; i < 4410; ++i) body += std::string{char(1000 & 0xFF), char(1000 >> 8)};
    for (uint32_t time = 0; time < 500; time += 100) AppendTag(file, 8, time, body);
    return file;
}

// The output frames (left side) that hold the tone, and the longest run of silence between two
// of them.
std::pair<size_t, size_t> ToneFrames(const std::vector<int16_t>& Samples) {
    size_t tone = 0, gap = 0, run = 0;
    bool started = false;
    for (size_t i = 0; i < Samples.size(); i += 2) {
        if (Samples[i] == 1000) {
            ++tone;
            if (started) gap = std::max(gap, run);
            started = true;
            run = 0;
        } else {
            EXPECT_EQ(Samples[i], 0) << i;
            ++run;
        }
    }
    return {tone, gap};
}

}  // namespace

// With a sound output the stream's sound plays once, whole, from the stream's time: through to the
// end, and after a pause from where it paused (within the frame interval the pause fell in).
// What a movie of Version (with network access when Network is set) traces as it loads.
std::string ConnectionTraces(uint8_t Version, bool Network, const std::string& Script) {
    testsupport::TempDir dir;
    auto movie = playertest::NewMovie(20, 20, 12, Version);
    movie->UseFileAttributes = Version >= 8;
    movie->GetFileAttributes().UseNetwork = Network;
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script));
    movie->ShowFrame();
    std::string traced;
    playertest::SaveAndLoadTracing(*movie, dir, "netconnection-" + std::to_string(Version), traced);
    return traced;
}

// A connection reports Connect.Closed when it is closed or connected again; in a movie allowed
// on the network an http address (remoting) connects without a word, and its close reports Closed
// and then a status without information; closing what is not connected reports nothing.
TEST(SWFPlayerAVMNetStream, ClosingAConnectionReportsItClosed) {
    EXPECT_EQ(ConnectionTraces(8, true,
                               "var nc = new NetConnection(); nc.onStatus = function(i) { trace(typeof i + ' ' + i.code); };\n"
                               "nc.close(); trace('a'); nc.connect(null); trace('b ' + nc.isConnected); nc.connect(null);\n"
                               "nc.close(); trace('c ' + nc.isConnected); trace(nc.connect('http://example.invalid/gateway'));"
                               " nc.close(); nc.close();"),
              "a\nobject NetConnection.Connect.Success\nb true\nobject NetConnection.Connect.Closed\n"
              "object NetConnection.Connect.Success\nobject NetConnection.Connect.Closed\nc false\ntrue\n"
              "object NetConnection.Connect.Closed\nundefined undefined\n");
}

// connect at each version: the result, isConnected, the status reported and uri. Only null (and
// undefined from SWF 7, where it is no longer the empty text) connects; an address fails, an http
// one too in a movie without network access; an empty one fails silently; no argument does
// nothing. isConnected and uri are the connection's own, read-only; call and addHeader are there.
TEST(SWFPlayerAVMNetStream, ConnectResultsAtEachVersion) {
    const std::string script =
        "var nc = new NetConnection(); var s = '';\n"
        "nc.onStatus = function(i) { s = i.code + '/' + i.level; };\n"
        "function c(t, a) { s = '-'; var r = a ? nc.connect(t) : nc.connect();\n"
        "  trace(r + ' ' + nc.isConnected + ' ' + s + ' ' + nc.uri); }\n"
        "c(null, false); c(null, true); c(undefined, true); c('', true); c('rtmp://h/app', true); c(1, true);\n"
        "c('http://example.invalid/gateway', true);\n"
        "nc.isConnected = true; nc.uri = 'x'; trace(nc.isConnected + ' ' + nc.uri);\n"
        "trace(typeof nc.call + ' ' + typeof nc.addHeader + ' ' + nc.call('m') + ' ' + nc.addHeader('h'));";
    for (uint8_t version = 5; version <= 10; ++version) {
        // undefined reads as the empty text before SWF 7.
        const std::string u = version >= 7 ? "undefined" : "";
        const std::string expected =
            u + " false - " + u + "\n"
            "true true NetConnection.Connect.Success/status null\n" +
            (version >= 7 ? "true true NetConnection.Connect.Success/status undefined\n"
                            "false false NetConnection.Connect.Closed/status \n"
                          : "false false NetConnection.Connect.Failed/error \n"
                            "false false - \n") +
            "false false NetConnection.Connect.Failed/error rtmp://h/app\n"
            "false false NetConnection.Connect.Failed/error 1\n"
            "false false NetConnection.Connect.Failed/error http://example.invalid/gateway\n"
            "false http://example.invalid/gateway\n"
            "function function " + u + " " + u + "\n";
        EXPECT_EQ(ConnectionTraces(version, false, script), expected) << int(version);
    }
}

TEST(SWFPlayerAVMNetStream, SoundPlaysWithTheStream) {
    struct TCase {
        const char* Name;
        const char* Script;
        size_t Gap;   // the silence of the pause, in output frames (0: none)
    };
    static const TCase cases[] = {
        {"netstream-sound", "", 0},
        {"netstream-sound-pause",
         "var n = 0; _root.onEnterFrame = function() { n++; if (n == 3) ns.pause(true); if (n == 6) ns.pause(false); };",
         3 * 4410},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        WriteDataFile(dir, "tone.flv", ToneFLV());
        auto movie = playertest::NewMovie(20, 20, 10, 8);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            std::string("var nc = new NetConnection(); nc.connect(null); var ns = new NetStream(nc); ns.play('tone.flv');\n") +
            c.Script));
        movie->ShowFrame();
        const std::string file = dir.File(std::string(c.Name) + ".swf");
        movie->MakeData();
        movie->SaveToFile(file);
        TSWFPlayer player;
        ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
        auto sink = std::make_unique<TSWFMemorySoundSink>();
        const TSWFMemorySoundSink* out = sink.get();
        player.SetSoundOutput(std::move(sink));
        for (int tick = 0; tick < 14; ++tick) player.Tick();
        const auto [tone, gap] = ToneFrames(out->Samples);
        if (c.Gap == 0) {
            EXPECT_EQ(tone, 22050u);
            EXPECT_EQ(gap, 0u);
        } else {
            EXPECT_NEAR(double(tone), 22050, 4410);
            EXPECT_NEAR(double(gap), double(c.Gap), 4410);
        }
    }
}

// A stream is made only on a connection connected to null: then the prototype new used gets the
// stream's members as read-only accessors (never members of the stream's own); on anything else
// new gives a plain object whose methods do nothing. The same at each version that has the class.
TEST(SWFPlayerAVMNetStream, AStreamNeedsAConnectedConnection) {
    const char* script =
        "var P = NetStream.prototype; var plain = new NetStream(); var open = new NetConnection();"
        "var fake = new NetStream({isConnected: true}); var early = new NetStream(open);"
        "trace(P.hasOwnProperty('time') + ' ' + plain.hasOwnProperty('bufferTime') + ' ' + typeof plain.time + ' '"
        " + typeof early.bufferTime); plain.setBufferTime(5); trace(typeof plain.bufferTime);"
        "open.connect(null); var s = new NetStream(open); var names = ['currentFps', 'bufferLength', 'bufferTime',"
        " 'liveDelay', 'time', 'bytesLoaded', 'bytesTotal']; var got = [];"
        "for (var i = 0; i < names.length; i++) got.push(P.hasOwnProperty(names[i]) + ':' + s[names[i]]); trace(got);"
        "s.setBufferTime(2); s.time = 9; trace(s.bufferTime + ' ' + s.time + ' ' + s.hasOwnProperty('time') + ' '"
        " + typeof plain.time); NetStream.prototype = {}; new NetStream(open);"
        "trace(NetStream.prototype.hasOwnProperty('time') + ' ' + P.hasOwnProperty('time'));";
    ExpectTracesAtVersions("netstream-connected", script,
                           "false false undefined undefined\nundefined\n"
                           "true:0,true:0,true:0.1,true:0,true:0,true:0,true:0\n2 0 false undefined\ntrue true\n",
                           {6, 7, 8, 10});
}
