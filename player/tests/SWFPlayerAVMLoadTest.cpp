// Loading from the movie's folder: LoadVars and loadVariables with the events and values the
// language reference gives for them, completing on a later frame; files outside the movie's
// folder, missing or too large fail as a failed download does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "movie/FlashObjectsShapes.h"
#include "player/tests/LoadScriptUtil.h"

using namespace loadtest;

namespace {

const char kVars[] = "name=Ann+Lee&sign=%26&empty=";

struct TLoadCase {
    const char* Name;
    int Ticks;
    const char* Script;
    const char* Expected;
};

void CheckTable(const TLoadCase* Cases, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        testsupport::TempDir dir;
        EXPECT_EQ(PlayScript(dir, std::string("load-") + Cases[i].Name, Cases[i].Script, Cases[i].Ticks, 8,
                             {{"vars.txt", kVars}, {"sub/more.txt", "x=1"}, {"empty.txt", ""}}),
                  Cases[i].Expected)
            << Cases[i].Name;
    }
}

}  // namespace

TEST(SWFPlayerAVMLoad, LoadVarsCompletesOnTheNextFrame) {
    static const TLoadCase cases[] = {
        {"loadvars-events", 1,
         "var lv = new LoadVars();\n"
         "lv.onLoad = function(ok) { trace('onLoad ' + ok); trace(this.name + '|' + this.sign + '|' + this.empty);"
         " trace(this.loaded); trace(this.getBytesLoaded() + ' of ' + this.getBytesTotal()); };\n"
         "trace(lv.load('vars.txt')); trace(lv.loaded); trace(lv.getBytesLoaded()); trace(lv.getBytesTotal());"
         " trace('end of frame');",
         "true\nfalse\n0\nundefined\nend of frame\nonLoad true\nAnn Lee|&|\ntrue\n28 of 28\n"},
        {"loadvars-not-yet", 0,
         "var lv = new LoadVars(); lv.onLoad = function(ok) { trace('onLoad ' + ok); }; lv.load('vars.txt');",
         ""},
        {"loadvars-ondata-raw", 1,
         "var lv = new LoadVars();\n"
         "lv.onData = function(text) { trace(text); trace(this.name); };\n"
         "lv.onLoad = function(ok) { trace('not called'); };\n"
         "lv.load('vars.txt');",
         "name=Ann+Lee&sign=%26&empty=\nundefined\n"},
        // A file that holds nothing is no data: onData hears undefined, as for a failed load.
        {"loadvars-empty-file", 1,
         "var lv = new LoadVars(); lv.onData = function(src) { trace(typeof src); }; lv.load('empty.txt');\n"
         "var x = new XML(); x.onData = function(src) { trace('xml ' + typeof src); }; x.load('empty.txt');\n"
         "var d = new LoadVars(); d.onLoad = function(ok) { trace('load ' + ok + ' ' + this.loaded); };"
         " d.load('empty.txt');",
         "undefined\nxml undefined\nload false false\n"},
        // onHTTPStatus comes before onData for every request made, with 0 where no server gives a
        // status; a request the sandbox refuses is never made and hears none.
        {"loadvars-http-status", 1,
         "var urls = ['vars.txt', 'missing.txt', '../vars.txt', 'http://example.invalid/v.txt', 'vars.txt'];\n"
         "for (var i = 0; i < urls.length; i++) {\n"
         "  var lv = (i == 4) ? new XML() : new LoadVars(); lv.u = urls[i];\n"
         "  lv.onHTTPStatus = function(st) { trace(this.u + ' status ' + st + ' ' + arguments.length + ' '"
         " + this.getBytesLoaded()); };\n"
         "  lv.onData = function(src) { trace(this.u + ' data ' + (src != undefined)); };\n"
         "  lv.load(urls[i]);\n"
         "}",
         "vars.txt status 0 1 0\nvars.txt data true\nmissing.txt status 0 1 0\nmissing.txt data false\n"
         "../vars.txt data false\nhttp://example.invalid/v.txt status 0 1 0\nhttp://example.invalid/v.txt data false\n"
         "vars.txt status 0 1 0\nvars.txt data true\n"},
        // No URL is undefined or null; the default onData takes either as a failed load, as it
        // takes every value equal to undefined.
        {"loadvars-no-url", 1,
         "var lv = new LoadVars(); var x = new XML(); trace(lv.load()); trace(lv.sendAndLoad()); trace(lv.loaded);\n"
         "trace(lv.load(null) + ' ' + lv.sendAndLoad(null, x) + ' ' + x.load(null) + ' ' + x.sendAndLoad(null, x));\n"
         "lv.onLoad = function(ok) { trace('lv ' + ok + ' ' + this.loaded + ' ' + this['null']); };\n"
         "x.onLoad = function(ok) { trace('x ' + ok + ' ' + this.loaded + ' ' + this.firstChild); };\n"
         "lv.onData(null); lv.onData(); lv.onData('a=1'); x.onData(null); x.onData(); x.onData('<a/>');",
         "false\nfalse\nundefined\nfalse false false false\nlv false undefined undefined\nlv false undefined undefined\n"
         "lv true true undefined\nx false undefined null\nx false undefined null\nx true true <a />\n"},
        {"loadvars-send-and-load", 1,
         "var out = new LoadVars(); out.q = 'x'; var answer = new LoadVars();\n"
         "answer.onLoad = function(ok) { trace(ok + ' ' + this.name); trace(out.name); };\n"
         "trace(out.sendAndLoad('vars.txt', answer, 'POST')); trace(answer.loaded); trace(out.send('vars.txt'));",
         "true\nfalse\ntrue\ntrue Ann Lee\nundefined\n"},
        {"loadvars-subfolder-and-dot", 1,
         "var a = new LoadVars(); a.onLoad = function(ok) { trace('a ' + ok); }; a.load('sub/../sub/more.txt');\n"
         "var b = new LoadVars(); b.onLoad = function(ok) { trace('b ' + ok); }; b.load('./vars.txt?x=1');",
         "a true\nb true\n"},
        {"loadvars-decode-tostring", 0,
         "var lv = new LoadVars(); lv.decode('a=1&b=x+y&a=2'); trace(lv.a); trace(lv.b);\n"
         "var o = new LoadVars(); o.first = 'a b'; o.second = '&='; trace(o.toString());\n"
         "trace(lv.contentType);",
         "2\nx y\nsecond=%26%3D&first=a%20b\napplication/x-www-form-urlencoded\n"},
    };
    CheckTable(cases, std::size(cases));
}

// CompleteLoads brings the files a movie waits for, and those their handlers ask for in turn,
// without a frame passing; a movie that asks again on every arrival stops after a bound.
TEST(SWFPlayerAVMLoad, CompleteLoadsFinishesChainsWithoutAFrame) {
    testsupport::TempDir dir;
    WriteDataFile(dir, "vars.txt", kVars);
    auto movie = playertest::NewMovie(20, 20, 12, 8);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "onEnterFrame = function() { trace('frame'); };\n"
        "var n = 0; var lv = new LoadVars();\n"
        "lv.onLoad = function(ok) { n++; if (n < 3) { trace('again ' + getTimer()); lv.load('vars.txt'); } };\n"
        "lv.load('vars.txt');\n"
        "var forever = new LoadVars(); forever.count = 0;\n"
        "forever.onLoad = function() { this.count++; this.load('vars.txt'); };\n"
        "forever.load('vars.txt');"));
    movie->ShowFrame();
    auto player = playertest::SaveAndLoad(*movie, dir, "load-complete-loads");
    std::string traced;
    player->SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    player->CompleteLoads();
    EXPECT_EQ(traced, "again 0\nagain 0\n");
    traced.clear();
    player->Tick();
    EXPECT_EQ(traced, "frame\n");
}

TEST(SWFPlayerAVMLoad, FilesOutsideTheMovieFolderFailAsAFailedLoad) {
    // Each is refused before any access: onLoad(false), the variables untouched.
    static const TLoadCase cases[] = {
        {"refused", 1,
         "var urls = ['missing.txt', '../vars.txt', 'sub/../../vars.txt', 'http://example.invalid/vars.txt',"
         " '/etc/hostname', 'file:///etc/hostname', 'C:/vars.txt', ''];\n"
         "for (var i = 0; i < urls.length; i++) { var lv = new LoadVars(); lv.url = urls[i];"
         " lv.onLoad = function(ok) { trace(this.url + ' ' + ok + ' ' + this.name + ' ' + this.loaded); };"
         " lv.load(urls[i]); }",
         "missing.txt false undefined false\n../vars.txt false undefined false\n"
         "sub/../../vars.txt false undefined false\nhttp://example.invalid/vars.txt false undefined false\n"
         "/etc/hostname false undefined false\nfile:///etc/hostname false undefined false\n"
         "C:/vars.txt false undefined false\n false undefined false\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Loads asked of one object while another is under way: up to SWF 7 each is heard in turn; from
// SWF 8 the newest replaces the one under way (whose data never comes), for XML, LoadVars and
// the object sendAndLoad loads into alike. Loads of other objects go on.
TEST(SWFPlayerAVMLoad, ASecondLoadOfAnObjectReplacesTheFirstFromSWF8) {
    const char* script =
        "var x = new XML(); x.onLoad = function(ok) { trace('x ' + ok + ' ' + this.firstChild.nodeName); };\n"
        "x.load('doc.xml'); x.load('doc.xml');\n"
        "var lv = new LoadVars(); lv.onLoad = function(ok) { trace('lv ' + ok + (ok ? ' ' + this.name : '')); };\n"
        "lv.load('missing.txt'); lv.load('vars.txt');\n"
        "var a = new LoadVars(); var b = new LoadVars();\n"
        "b.onLoad = function(ok) { trace('b ' + ok + ' ' + this.loaded); };\n"
        "b.load('vars.txt'); a.sendAndLoad('missing.txt', b);\n"
        "var other = new LoadVars(); other.onLoad = function(ok) { trace('other ' + ok); }; other.load('vars.txt');";
    const std::string each = "x true a\nx true a\nlv false\nlv true Ann Lee\nb true true\nb false true\nother true\n";
    const std::string newest = "x true a\nlv true Ann Lee\nb false false\nother true\n";
    for (const uint8_t version : {6, 7, 8, 10}) {
        testsupport::TempDir dir;
        const std::string traced = PlayScript(dir, "load-replaces", script, 1, version,
                                              {{"vars.txt", kVars}, {"doc.xml", "<a><b>x</b></a>"}});
        EXPECT_EQ(traced, version < 8 ? each : newest) << "SWF " << int(version);
    }
}

// A movie named by a path relative to the working folder loads the files beside it as one named
// by its absolute path does.
TEST(SWFPlayerAVMLoad, AMovieOpenedByARelativePathLoadsTheFilesBesideIt) {
    testsupport::TempDir dir;
    WriteDataFile(dir, "vars.txt", kVars);
    auto movie = playertest::NewMovie(20, 20, 12, 8);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "trace(_url); var lv = new LoadVars(); lv.onLoad = function(ok) { trace(ok + ' ' + this.name); };"
        "lv.load('vars.txt');"));
    movie->ShowFrame();
    const std::string file = playertest::SaveMovie(*movie, dir, "load-relative");
    const std::filesystem::path relative = std::filesystem::relative(file, std::filesystem::current_path());
    ASSERT_TRUE(relative.is_relative()) << relative;
    for (const std::string& name : {relative.string(), file}) {
        std::string traced;
        TSWFPlayer player;
        player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
        ASSERT_TRUE(player.LoadFromFile(name)) << player.LoadError();
        player.Tick();
        EXPECT_EQ(traced, "file://" + file + "\ntrue Ann Lee\n") << name;
    }
}

TEST(SWFPlayerAVMLoad, LoadVariablesSetsTheClipsVariablesAndItsDataEvent) {
    static const TLoadCase cases[] = {
        {"loadvariables-clip", 2,
         "_root.createEmptyMovieClip('c', 1);\n"
         "c.onData = function() { trace('data ' + this.name + ' ' + this.sign); };\n"
         "loadVariables('vars.txt', c); trace(c.name);",
         "undefined\ndata Ann Lee &\n"},
        {"loadvariables-method-and-num", 2,
         "_root.onEnterFrame = function() { trace(_root.name + ' ' + c.sign); };\n"
         "_root.createEmptyMovieClip('c', 1); c.loadVariables('vars.txt'); loadVariablesNum('vars.txt', 0);",
         "undefined undefined\nAnn Lee &\n"},
        // A text field takes the variables on its own object.
        {"loadvariables-field", 2,
         "_root.createTextField('t', 1, 0, 0, 10, 10); loadVariables('vars.txt', t);"
         " _root.onEnterFrame = function() { trace(t.name + ' ' + _root.name); };",
         "undefined undefined\nAnn Lee undefined\n"},
        {"loadvariables-refused", 2,
         "_root.createEmptyMovieClip('c', 1); c.onData = function() { trace('data'); };\n"
         "loadVariables('../vars.txt', c); loadVariables('http://example.invalid/v.txt', c);"
         " _root.onEnterFrame = function() { trace(c.name); };",
         "undefined\nundefined\n"},
    };
    CheckTable(cases, std::size(cases));
}

// A load into a clip that fails (no file, or one that is no movie or image) leaves the clip without
// frames: _framesloaded -1, _totalframes and _currentframe 0, the address asked for, getBytesTotal
// -1 and getSWFVersion -1. unloadMovie is done on the next frame, as a load is, and leaves no
// frames and the address and version of the movie around the clip.
TEST(SWFPlayerAVMLoad, AFailedLoadAndAnUnloadLeaveTheClipWithoutFrames) {
    static const TLoadCase cases[] = {
        {"failed", 3,
         "function show(m) { var u = m._url; trace([m._currentframe, m._framesloaded, m._totalframes,"
         " u.substr(u.lastIndexOf('/') + 1), m.getBytesLoaded(), m.getBytesTotal(), m.getSWFVersion()].join()); }\n"
         "var mc = createEmptyMovieClip('c', 1); var tx = createEmptyMovieClip('t', 2); show(mc);\n"
         "mc.loadMovie('missing.swf'); loadMovie('vars.txt', tx); show(mc); var n = 0;\n"
         "onEnterFrame = function() { show(mc); show(tx); if (++n == 2) { mc.unloadMovie(); unloadMovie(tx); show(mc); } };",
         "0,1,1,load-failed.swf,0,0,8\n0,1,1,load-failed.swf,0,0,8\n"
         "0,1,1,load-failed.swf,0,0,8\n0,1,1,load-failed.swf,0,0,8\n"
         "0,-1,0,missing.swf,0,-1,-1\n0,-1,0,vars.txt,0,-1,-1\n0,-1,0,missing.swf,0,-1,-1\n"
         "0,0,0,load-failed.swf,0,0,8\n0,0,0,load-failed.swf,0,0,8\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Loaded text is UTF-8 from SWF 6 on, and code-page text (Windows-1252 here) in SWF 5 movies: the
// bytes C3 84 are "Ä" or the two characters "Ã„", and so are the escaped bytes of "%C3%A9" "é" or
// "Ã©". While System.useCodepage is true it is text of the system's code page, UTF-8 on this
// system: UTF-8 stays UTF-8, a file that is not UTF-8 in any of its parts is read in the page the
// whole file shows (Shift-JIS or Windows-1252), and a byte order mark still names the Unicode form.
TEST(SWFPlayerAVMLoad, LoadedTextEncodingFollowsTheVersionAndUseCodepage) {
    struct TCase {
        const char* Name;
        uint8_t Version;
        const char* Script;
        const char* Variables;   // a and b as the main timeline holds them
        const char* Traced;
        std::string File = "a=\xC3\x84&b=%C3%A9";
    };
    static const char* const kCodePageScript =
        "System.useCodepage = true; loadVariablesNum('enc.txt', 0);"
        " var lv = new LoadVars(); lv.onData = function(t) { trace(t); }; lv.load('enc.txt');";
    static const TCase cases[] = {
        {"swf5", 5, "loadVariablesNum('enc.txt', 0);", "\xC3\x83\xE2\x80\x9E \xC3\x83\xC2\xA9", ""},
        {"swf6", 6, "loadVariablesNum('enc.txt', 0);", "\xC3\x84 \xC3\xA9", ""},
        {"swf8-codepage", 8, kCodePageScript, "\xC3\x84 \xC3\xA9", "a=\xC3\x84&b=%C3%A9\n"},
        {"swf6-codepage-latin1", 6, kCodePageScript, "\xC3\x84\xC3\x96 \xE2\x82\xAC", "a=\xC3\x84\xC3\x96&b=%80\n",
         "a=\xC4\xD6&b=%80"},
        // Valid UTF-8 bytes and an escaped Latin-1 byte: the file is Windows-1252 throughout.
        {"swf7-codepage-mixed", 7, kCodePageScript, "\xC3\x83\xE2\x80\x9E \xC3\x9F", "a=\xC3\x84&b=%DF\n",
         "a=\xC3\x84&b=%DF"},
        // Shift-JIS "片仮名", escaped in b. An escaped Latin-1 byte makes the variables
        // Windows-1252, while the text onData gets, whose escapes are ASCII, is Shift-JIS.
        {"swf6-codepage-shift-jis", 6, kCodePageScript,
         "\xE7\x89\x87\xE4\xBB\xAE \xE5\x90\x8D", "a=\xE7\x89\x87\xE4\xBB\xAE&b=%96%BC\n",
         "a=\x95\xD0\x89\xBC&b=%96%BC"},
        {"swf6-codepage-shift-jis-and-latin1", 6, kCodePageScript, "\xE2\x80\xA2\xC3\x90 \xC3\xA9",
         "a=\xE7\x89\x87&b=%E9\n", "a=\x95\xD0&b=%E9"},
        {"swf8-codepage-utf16", 8, kCodePageScript, "\xC3\xA9 x", "a=\xC3\xA9&b=x\n",
         std::string("\xFF\xFE" "a\0=\0\xE9\0&\0b\0=\0x\0", 16)},
        // Unicode text after its byte-order mark; Latin-1 bytes read as UTF-8 sequences (C4 D6 is
        // U+0156), in the variables and in what onData gets; escaped ones as unescape reads them.
        {"swf7-latin1", 7,
         "loadVariablesNum('enc.txt', 0); var lv = new LoadVars(); lv.onData = function(t) { trace(t); };"
         " lv.load('enc.txt');",
         "\xC5\x96 \xC3\x84\xC3\x96", "a=\xC5\x96&b=%C4%D6\n", "\xEF\xBB\xBF" "a=\xC4\xD6&b=%C4%D6"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        WriteDataFile(dir, "enc.txt", c.File);
        auto movie = playertest::NewMovie(20, 20, 12, c.Version);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(c.Script)) << c.Name;
        movie->ShowFrame();
        std::string traced;
        auto player = playertest::SaveAndLoadTracing(*movie, dir, std::string("load-encoding-") + c.Name, traced);
        player->Tick();
        EXPECT_EQ(player->GetVariable("a") + " " + player->GetVariable("b"), c.Variables) << c.Name;
        EXPECT_EQ(traced, c.Traced) << c.Name;
    }
}

TEST(SWFPlayerAVMLoad, AFileAboveTheSizeLimitFailsWithoutBeingRead) {
    testsupport::TempDir dir;
    std::string big(17u << 20, 'a');
    big.replace(0, 4, "v=1&");
    EXPECT_EQ(PlayScript(dir, "load-too-large",
                         "var lv = new LoadVars(); lv.onLoad = function(ok) { trace(ok + ' ' + this.v); };"
                         " lv.load('big.txt');",
                         1, 8, {{"big.txt", big}}),
              "false undefined\n");
}

namespace {

// A movie of one frame with a blue square that sets a variable on its own timeline and traces.
void SaveChildMovie(const testsupport::TempDir& Dir) {
    auto child = playertest::NewMovie(100, 80, 12, 8);
    TFlashShape* square = child->AddRectangle(0, 0, 10, 10);
    square->SetSolidColor(MakeSWFRGB(0, 0, 255));
    child->PlaceObject(square, 1);
    EXPECT_TRUE(child->GetFrameActions().CompileFromString("fromChild = 'yes'; trace('child frame');"));
    child->ShowFrame();
    child->MakeData();
    child->SaveToFile(Dir.File("child.swf"));
}

// child.swf: a 20 x 20 movie of Version whose first frame runs Script.
void SaveScriptChild(const testsupport::TempDir& Dir, uint8_t Version, const char* Script) {
    auto child = playertest::NewMovie(20, 20, 12, Version);
    EXPECT_TRUE(child->GetFrameActions().CompileFromString(Script));
    child->ShowFrame();
    child->MakeData();
    child->SaveToFile(Dir.File("child.swf"));
}

const char kLoaderListener[] =
    "_root.createEmptyMovieClip('holder', 1); _root.createEmptyMovieClip('other', 2);\n"
    "var mcl = new MovieClipLoader(); var l = {};\n"
    "l.onLoadStart = function(t) { trace('start ' + t); };\n"
    "l.onLoadProgress = function(t, loaded, total) { trace('progress ' + t + ' ' + (loaded == total) + ' ' + (total > 0)); };\n"
    "l.onLoadComplete = function(t, status) { trace('complete ' + t + ' ' + status); };\n"
    "l.onLoadInit = function(t) { trace('init ' + t + ' ' + t.fromChild); };\n"
    "l.onLoadError = function(t, error, status) { trace('error ' + t + ' ' + error + ' ' + status); };\n"
    "mcl.onLoadInit = function(t) { trace('loader init'); };\n"
    "trace(mcl.addListener(l));\n";

}  // namespace

TEST(SWFPlayerAVMLoad, MovieClipLoaderEventsComeInTheOriginalsOrder) {
    struct TCase {
        const char* Name;
        int Ticks;
        const char* Script;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"mcl-swf", 3,
         "trace(mcl.loadClip('child.swf', holder)); trace(mcl.loadClip('child.swf', 'nowhere')); trace(mcl.loadClip());"
         " trace('end of frame');",
         "true\ntrue\nfalse\nfalse\nend of frame\nstart _level0.holder\nprogress _level0.holder true true\n"
         "complete _level0.holder 0\nchild frame\nloader init\ninit _level0.holder yes\n"},
        // A target named by its path hears progress twice, as the first bytes come and for the
        // whole file; a clip given as such, once.
        {"mcl-image-by-path", 2, "mcl.loadClip('ramp.jpg', '_root.other');",
         "true\nstart _level0.other\nprogress _level0.other true true\nprogress _level0.other true true\n"
         "complete _level0.other 0\nloader init\ninit _level0.other undefined\n"},
        // A loaded image gives the clip its size from its origin.
        {"mcl-image-size", 2,
         "mcl.onLoadInit = function(t) { var b = t.getBounds(t); trace(t._width + ' ' + t._height + ' ' + b.xMin + ' ' + b.yMax); };"
         " mcl.loadClip('ramp.jpg', other);",
         "true\nstart _level0.other\nprogress _level0.other true true\ncomplete _level0.other 0\n16 8 0 8\n"
         "init _level0.other undefined\n"},
        // A file that comes whole completes the load whatever it holds; text is no movie or
        // image, so the clip is left empty, its old content gone.
        {"mcl-not-a-movie", 2,
         "holder.createEmptyMovieClip('inner', 1); mcl.onLoadInit = function(t) { trace(typeof t.inner + ' ' + t._width); };"
         " mcl.loadClip('notes.txt', holder);",
         "true\nstart _level0.holder\nprogress _level0.holder true true\ncomplete _level0.holder 0\nundefined 0\n"
         "init _level0.holder undefined\n"},
        {"mcl-refused", 2,
         "mcl.loadClip('missing.swf', holder); mcl.loadClip('../child.swf', other);"
         " mcl.loadClip('http://example.invalid/child.swf', holder);",
         "true\nerror _level0.holder URLNotFound 0\nerror _level0.other URLNotFound 0\nerror _level0.holder URLNotFound 0\n"},
        {"mcl-remove-and-unload", 3,
         "trace(mcl.removeListener(l)); trace(mcl.removeListener(l)); mcl.loadClip('child.swf', holder);\n"
         "_root.onEnterFrame = function() { if (holder.fromChild == 'yes') { mcl.unloadClip(holder);"
         " trace('unloaded ' + holder.fromChild + ' ' + holder._name); } };",
         "true\ntrue\nfalse\nchild frame\nloader init\nunloaded undefined holder\n"},
        // A clip unloaded before its load comes cancels it: a loader's load reports its start
        // and nothing after it, loadMovie's never comes; a load started after the unload comes.
        {"mcl-cancelled-by-unload", 3,
         "mcl.loadClip('child.swf', holder); mcl.unloadClip(holder); other.loadMovie('child.swf'); other.unloadMovie();"
         " trace(holder + ' ' + other);",
         "true\n_level0.holder _level0.other\nstart _level0.holder\n"},
        // unloadClip answers whether there was a clip to unload; with no target at all, nothing.
        {"mcl-unload-results", 1, "trace(mcl.unloadClip()); trace(mcl.unloadClip('nowhere')); trace(mcl.unloadClip(other));",
         "true\nundefined\nfalse\ntrue\n"},
        {"mcl-load-after-unload", 3, "holder.unloadMovie(); mcl.loadClip('child.swf', holder);",
         "true\nstart _level0.holder\nprogress _level0.holder true true\n"
         "complete _level0.holder 0\nchild frame\nloader init\ninit _level0.holder yes\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        SaveChildMovie(dir);
        const TBytes jpeg = playertest::RampJPEG();
        WriteDataFile(dir, "ramp.jpg", std::string(jpeg.begin(), jpeg.end()));
        WriteDataFile(dir, "notes.txt", "a=1&b=2");
        EXPECT_EQ(PlayScript(dir, std::string("load-") + c.Name, std::string(kLoaderListener) + c.Script, c.Ticks), c.Expected)
            << c.Name;
    }
}

// Handlers a SWF 7 movie defined in a function keep its local variables until a SWF 5 movie takes
// the place of the movie that defined them; from then on they follow SWF 5 rules and see only
// their timeline and the globals. A later movie in its place, or a movie loaded into a clip,
// leaves them their scopes.
TEST(SWFPlayerAVMLoad, HandlersLoseTheirScopesWhenASWF5MovieReplacesTheirs) {
    struct TCase {
        const char* Name;
        uint8_t ChildVersion;
        const char* Target;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"swf5-into-root", 5, "_root", "start closure\nprogress \nprogress \nchild\ninit \n"},
        {"swf7-into-root", 7, "_root",
         "start closure\nprogress closure\nprogress closure\nchild\ninit closure\n"},
        {"swf5-into-clip", 5, "holder", "start closure\nprogress closure\nprogress closure\nchild\ninit closure\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        SaveScriptChild(dir, c.ChildVersion, "trace('child');");
        const std::string script =
            std::string("_root.createEmptyMovieClip('holder', 1);\n"
                        "function load(target) { var d = 'closure'; var l = {};\n"
                        "  l.onLoadStart = function() { trace('start ' + d); };\n"
                        "  l.onLoadProgress = function() { trace('progress ' + d); };\n"
                        "  l.onLoadInit = function() { trace('init ' + d); };\n"
                        "  var mcl = new MovieClipLoader(); mcl.addListener(l); mcl.loadClip('child.swf', target); }\n"
                        "load('") + c.Target + "');";
        EXPECT_EQ(PlayScript(dir, std::string("load-scopes-") + c.Name, script, 3, 7), c.Expected) << c.Name;
    }
}

// A function of a movie of another version: SWF 6 code runs any function on the timeline that
// defined it; SWF 5 code runs one it calls by name alone on its own timeline, one it calls as a
// method on the defining timeline.
TEST(SWFPlayerAVMLoad, CallsAcrossVersionsRunOnTheTimelineTheCallerChooses) {
    struct TCase {
        uint8_t RootVersion, ChildVersion;
        const char* Expected;
    };
    static const TCase cases[] = {
        {5, 6, "by name /\nmethod /holder\n"},
        {6, 5, "by name /holder\nmethod /holder\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        SaveScriptChild(dir, c.ChildVersion, "function f(s) { trace(s + ' ' + _target); }");
        // The root's second frame looks for the function each time round (a SWF 5 movie's clips
        // have no event methods). A SWF 5 movie sees no createEmptyMovieClip: the script puts the
        // native there first.
        auto movie = playertest::NewMovie(20, 20, 12, c.RootVersion);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (!started) { started = true; MovieClip.prototype.createEmptyMovieClip = ASnative(901, 0);\n"
            "  createEmptyMovieClip('holder', 1); holder.loadMovie('child.swf'); }"));
        movie->ShowFrame();
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (holder.f) { var g = holder.f; g('by name'); holder.f('method'); stop(); }"));
        movie->ShowFrame();
        const std::string name = "cross-call-" + std::to_string(c.RootVersion) + "-" + std::to_string(c.ChildVersion);
        std::string traced;
        auto player = playertest::SaveAndLoadTracing(*movie, dir, name, traced);
        for (int tick = 0; tick < 6; ++tick) player->Tick();
        EXPECT_EQ(traced, c.Expected) << name;
    }
}

// Movies up to SWF 6 and movies from SWF 7 on, loaded together, each see their own global object
// and classes (objects one makes are no instances of the other's), while SWF 5 and 6, or 7 and
// 8, share theirs. Key, Mouse, Selection and Stage are the same for all.
TEST(SWFPlayerAVMLoad, MoviesOfSWF6AndOfSWF7SeeGlobalsOfTheirOwn) {
    struct TCase {
        uint8_t RootVersion, ChildVersion;
        const char* Expected;
    };
    static const TCase cases[] = {
        {8, 6, "false false true true\n"},
        {6, 8, "false false true true\n"},
        {8, 7, "true true true true\n"},
        {6, 5, "true true true true\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        SaveScriptChild(dir, c.ChildVersion, "o = Object; a = [1]; k = Key;");
        const std::string script =
            "_root.createEmptyMovieClip('holder', 1); holder.loadMovie('child.swf');\n"
            "onEnterFrame = function() { if (holder.o) { trace((holder.o === Object) + ' ' + (holder.a instanceof Object)"
            " + ' ' + (holder.a instanceof holder.o) + ' ' + (holder.k === Key)); delete onEnterFrame; } };";
        const std::string name = "realms-" + std::to_string(c.RootVersion) + "-" + std::to_string(c.ChildVersion);
        EXPECT_EQ(PlayScript(dir, name, script, 3, c.RootVersion), c.Expected) << name;
    }
}

// Every way a movie reads a file meets links by where they lead: a link inside the folder to
// another place inside reads, one that leads out fails exactly as a missing file does.
TEST(SWFPlayerAVMLoad, LinksLeadingOutOfTheFolderFailAsAMissingFile) {
    namespace fs = std::filesystem;
    const std::string script =
        "function go(base) {\n"
        " var lv = new LoadVars(); lv.onLoad = function(ok) { trace('vars ' + ok + ' ' + this.v); }; lv.load(base + '.txt');\n"
        " var x = new XML(); x.onLoad = function(ok) { trace('xml ' + ok + ' ' + this.firstChild.nodeName); };"
        " x.load(base + '.xml');\n"
        " var s = new Sound(); s.onLoad = function(ok) { trace('sound ' + ok); }; s.loadSound(base + '.mp3', false);\n"
        " var nc = new NetConnection(); nc.connect(null); var ns = new NetStream(nc);"
        " ns.onStatus = function(i) { trace('stream ' + i.code); }; ns.play(base + '.flv');\n"
        " _root.createEmptyMovieClip('c', 1); loadVariables(base + '.txt', c); loadVariablesNum(base + '.txt', 0);\n"
        " _root.createEmptyMovieClip('h', 2); var mcl = new MovieClipLoader();\n"
        " mcl.addListener({onLoadError: function(t, e, st) { trace('error ' + t + ' ' + e + ' ' + st); },"
        " onLoadInit: function(t) { trace('init ' + t + ' ' + t.fromChild); }}); mcl.loadClip(base + '.swf', h);\n"
        " _root.createEmptyMovieClip('m', 3); m.loadMovie(base + '.swf');\n"
        " _root.createEmptyMovieClip('p', 4); p.loadMovie(base + '.jpg');\n"
        " _root.onEnterFrame = function() { trace(c.v + ' ' + _level0.v + ' ' + m.fromChild + ' ' + p._width); };\n"
        "}\n";
    const auto fill = [](const testsupport::TempDir& Dir, const std::string& Folder, const std::string& Value) {
        fs::create_directories(Dir.File(Folder));
        WriteDataFile(Dir, Folder + "/data.txt", "v=" + Value);
        WriteDataFile(Dir, Folder + "/data.xml", "<" + Value + "/>");
        WriteDataFile(Dir, Folder + "/data.mp3", "not a sound");
        WriteDataFile(Dir, Folder + "/data.flv", "not a stream");
        const TBytes jpeg = playertest::RampJPEG();
        WriteDataFile(Dir, Folder + "/data.jpg", std::string(jpeg.begin(), jpeg.end()));
        testsupport::TempDir scratch;
        SaveChildMovie(scratch);
        fs::copy_file(scratch.File("child.swf"), Dir.File(Folder + "/data.swf"));
    };
    const auto play = [&](const std::string& Base) {
        testsupport::TempDir dir, outside;
        fill(outside, "o", "secret");
        fill(dir, "real", "inside");
        fs::create_symlink("real", dir.File("indir"));
        fs::create_symlink(dir.File("real"), dir.File("absindir"));
        fs::create_symlink(outside.File("o"), dir.File("outdir"));
        fs::create_directories(dir.File("links"));
        for (const char* ext : {".txt", ".xml", ".mp3", ".flv", ".swf", ".jpg"}) {
            fs::create_symlink("../../" + fs::path(outside.Path()).parent_path().filename().string() + "/o/data" + ext,
                               dir.File(std::string("links/data") + ext));
            fs::create_symlink(outside.File(std::string("o/data") + ext), dir.File(std::string("links/abs") + ext));
        }
        return PlayScript(dir, "load-links", script + "go('" + Base + "');", 3);
    };
    const std::string missing = play("gone/data");
    EXPECT_NE(missing.find("vars false undefined"), std::string::npos) << missing;
    for (const char* base : {"outdir/data", "links/data", "links/abs"}) EXPECT_EQ(play(base), missing) << base;
    for (const char* base : {"indir/data", "absindir/data"}) {
        const std::string inside = play(base);
        for (const char* line : {"vars true inside\n", "xml true inside\n", "init _level0.h yes\n", "inside inside yes "})
            EXPECT_NE(inside.find(line), std::string::npos) << base << "\n" << inside;
    }
}

// The security sandbox a movie reports: a file of this machine is localWithNetwork when its
// FileAttributes ask for network access and localWithFile otherwise (no such tag before SWF 8); a
// movie served over http is remote.
TEST(SWFPlayerAVMLoad, SandboxTypeFollowsTheMoviesAddressAndFileAttributes) {
    struct TCase {
        uint8_t Version;
        bool Attributes, UseNetwork;
        const char* Url;
        const char* Expected;
    };
    const TCase cases[] = {
        {8, true, true, "", "localWithNetwork\n"},
        {8, true, false, "", "localWithFile\n"},
        {9, true, true, "file:///m.swf", "localWithNetwork\n"},
        {6, false, false, "", "localWithFile\n"},
        {8, true, true, "http://example.com/m.swf", "remote\n"},
        {7, false, false, "HTTPS://example.com/m.swf", "remote\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        auto movie = playertest::NewMovie(20, 20, 12, c.Version);
        movie->UseFileAttributes = c.Attributes;
        movie->GetFileAttributes().UseNetwork = c.UseNetwork;
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace(System.security.sandboxType);"));
        movie->ShowFrame();
        const std::string file = playertest::SaveMovie(*movie, dir, "load-sandbox");
        std::string traced;
        TSWFPlayer player;
        player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
        ASSERT_TRUE(player.LoadFromFile(file, c.Url)) << player.LoadError();
        EXPECT_EQ(traced, c.Expected) << int(c.Version) << " " << c.Attributes << c.UseNetwork << " " << c.Url;
    }
}

// FileReference and FileReferenceList: browse takes no file types or an array of objects with
// their own non-empty description and extension (a getter that throws counts as missing, a
// conversion that throws goes on); download an http or https address. Either opens the one file
// dialog a player has, and later calls give false while it is open. No one answers it here: it
// is answered as loads complete, as cancelled (the object's listeners hear onCancel with the
// object, no file is chosen), and then opens again; upload has no file to send.
TEST(SWFPlayerAVMLoad, FileReferenceDialogsFollowTheirArgumentRules) {
    static const TLoadCase cases[] = {
        {"file-reference-browse", 2,
         "var f = new flash.net.FileReferenceList(); var c = ',';\n"
         "function P() {} P.prototype.description = 't'; P.prototype.extension = '*.t';\n"
         "var g = {}; g.addProperty('description', function() { throw 'g'; }, null); g.extension = '*.t';\n"
         "var h = {}; h.addProperty('description', function() { return 't'; }, null); h.extension = '*.t';\n"
         "var again = false;\n"
         "f.addListener({onSelect: function() { trace('onSelect'); }, onCancel: function(t) {\n"
         " trace('onCancel ' + (t == f) + c + t.fileList); if (!again) { again = true; trace(f.browse()); } }});\n"
         "trace(f.browse([]) + c + f.browse(['x']) + c + f.browse([{extension: '*.t'}]) + c +\n"
         " f.browse([{description: 't', extension: ''}]) + c + f.browse('s') + c + f.browse(null) + c +\n"
         " f.browse(undefined) + c + f.browse([new P()]) + c + f.browse([g]));\n"
         "try { f.browse([{description: {toString: function() { throw 'd'; }}, extension: '*.t'}]); }\n"
         "catch (e) { trace('caught ' + e); }\n"
         "trace(f.fileList + c + f.browse([h]) + c + f.browse() + c + new flash.net.FileReference().browse());\n",
         "false,false,false,false,false,false,false,false,false\ncaught d\nundefined,true,false,false\n"
         "onCancel true,undefined\ntrue\nonCancel true,undefined\n"},
        {"file-reference-download", 2,
         "var r = new flash.net.FileReference(); var c = ',';\n"
         "r.addListener({onCancel: function(t) { trace('onCancel ' + (t == r) + c + t.name); }});\n"
         "trace(r.download() + c + r.download('@') + c + r.download('baddomain') + c + r.download('http://') + c +\n"
         " r.upload('http://example.com/u') + c + r.download('HTTP://example.com/a.txt', 'a.txt') + c + r.browse() + c +\n"
         " r.name + c + r.size + c + r.type);\n",
         "false,false,false,false,false,true,false,undefined,undefined,undefined\nonCancel true,undefined\n"},
    };
    CheckTable(cases, std::size(cases));
}

// ExternalInterface._escapeXML: the value as text with the five XML entities written out (an
// entity given is escaped again); null for nothing given or empty text.
TEST(SWFPlayerAVMLoad, ExternalInterfaceEscapesXMLText) {
    testsupport::TempDir dir;
    EXPECT_EQ(PlayScript(dir, "load-escape-xml",
                         "var E = flash.external.ExternalInterface; var r = E._escapeXML(); trace(r + ' ' + typeof r);\n"
                         "var values = [null, undefined, 4, '', \"a<b>&'\\\"c\", '&amp;', {toString: function() { return '<'; }}];\n"
                         "for (var i = 0; i < values.length; i++) { r = E._escapeXML(values[i]); trace(r + ' ' + typeof r); }\n",
                         0),
              "null null\nnull string\nundefined string\n4 string\nnull null\na&lt;b&gt;&amp;&apos;&quot;c string\n"
              "&amp;amp; string\n&lt; string\n");
}

// The serialisation of ExternalInterface's helpers: each kind of value as its element, an object
// with a length as an array of its indexes, others by their enumerable members; an arguments
// list without its first element. Read back through the XML class, an array and an object come
// back whole. An object that holds itself, or claims a huge length, ends within the bounds.
// An object that equals null (no valueOf to reach) is written as null; a class node reads back as
// the class its text names.
TEST(SWFPlayerAVMLoad, ExternalInterfaceSerialisesValuesBothWays) {
    testsupport::TempDir dir;
    EXPECT_EQ(PlayScript(dir, "load-external-xml",
                         "var E = flash.external.ExternalInterface;\n"
                         "var values = [undefined, null, true, 1.5, '', 'a<', [], new String('ab'), function() {}];\n"
                         "for (var i = 0; i < values.length; i++) trace(E._toXML(values[i]));\n"
                         "var o = {}; o.k = [2]; trace(E._toXML(o)); trace(E._argumentsToXML(['f', 1, 'x']));\n"
                         "trace(E._objectToXML(5) + E._arrayToXML(true));\n"
                         "var x = new XML(E._toXML({n: -2, s: 'a&b', a: [true, null], u: undefined})); var back = E._toAS(x.firstChild);\n"
                         "trace(back.n + ' ' + typeof back.n + ' ' + back.s + ' ' + back.a.length + ' ' + back.a[0] + ' ' + back.a[1]"
                         " + ' ' + back.hasOwnProperty('u'));\n"
                         "x = new XML(E._argumentsToXML(['f', 3, 'y'])); var args = E._argumentsToAS(x.firstChild);"
                         " trace(args.length + ' ' + args[0] + ' ' + args[1]);\n"
                         "trace(E._toAS() + ' ' + E._toAS({nodeName: new String('true')}) + ' ' + E._arrayToAS(5).length);\n"
                         "var self = {}; self.me = self; trace(E._toXML(self).length < 10000);\n"
                         "trace(E._toXML({length: 1e9}).length <= 4194304 + 100);\n"
                         "var bare = {}; bare.__proto__ = undefined; trace(E._toXML({b: bare}));\n"
                         "trace(typeof E._toAS({nodeName: 'class', firstChild: new String('Date')}) + ' '"
                         " + E._toAS({nodeName: 'class', firstChild: 'NoSuchClass'}));",
                         0),
              "<undefined/>\n<null/>\n<true/>\n<number>1.5</number>\n<string>null</string>\n<string>a&lt;</string>\n"
              "<array></array>\n<array><property id=\"0\"><undefined/></property><property id=\"1\"><undefined/></property></array>\n"
              "<null/>\n<object><property id=\"k\"><array><property id=\"0\"><number>2</number></property></array></property></object>\n"
              "<arguments><number>1</number><string>x</string></arguments>\n<object></object><array></array>\n"
              "-2 number a&b 2 true null true\n2 3 y\nundefined true 0\ntrue\ntrue\n"
              "<object><property id=\"b\"><null/></property></object>\nfunction undefined\n");
}

// LoadVars as text: a value's text comes from its toString alone (an object without one shows its
// type, valueOf never asked), every name and value goes through the escape function _global holds
// at the time; decode without a text gives false. The same at each version that has the class.
TEST(SWFPlayerAVMLoad, LoadVarsTextThroughTheScriptsOwnFunctions) {
    const char* script =
        "var ts = 0, vo = 0; var o = {toString: function() { ts++; return 'to s'; }, valueOf: function() { vo++;"
        " return 'v o'; }}; var lv = new LoadVars(); lv.a = o; trace(lv.toString() + ' ' + ts + ' ' + vo);"
        "o.toString = undefined; trace(lv.toString() + ' ' + ts + ' ' + vo); var r = lv.decode();"
        "trace(typeof r + ' ' + r); var keep = _global.escape; _global.escape = function(s) { return '<' + s + '>'; };"
        "lv.a = '&'; trace(lv.toString()); _global.escape = keep; trace(lv.toString());";
    ExpectTracesAtVersions("loadvars-text", script,
                           "a=to%20s 1 0\na=%5Btype%20Object%5D 1 0\nboolean false\n<a>=<&>\na=%26\n", {6, 7, 8, 10});
}

// ExternalInterface's members are its own at every version, seen from SWF 8 on (before, its call
// is Function's). No page holds the player: not available, a callback not added, a call null;
// _unescapeXML writes the entities back.
TEST(SWFPlayerAVMLoad, ExternalInterfaceMembersFromSWF8) {
    const char* script =
        "ASSetPropFlags(_global, 'flash', 0, 4096); var E = flash.external.ExternalInterface;"
        "var names = ['addCallback', 'available', 'call', '_callIn', '_callOut', '_evalJS', '_initJS',"
        " '_jsQuoteString', '_objectID', '_toJS', '_arrayToJS', '_objectToJS', '_unescapeXML', '_escapeXML',"
        " '_toXML', '_toAS']; var own = true, kinds = [];"
        "for (var i = 0; i < names.length; i++) { own = own && E.hasOwnProperty(names[i]); kinds.push(typeof E[names[i]]); }"
        "trace(own + ' ' + kinds + ' ' + (E.call == Function.prototype.call));"
        "if (E.available != undefined) trace(E.available + ' ' + E.addCallback('f', null, function() {}) + ' '"
        " + E.call('f') + ' ' + E._unescapeXML('&lt;a&gt; &amp;amp; &quot;&apos; &nbsp;'));";
    const std::string hidden = "true undefined,undefined,function,undefined,undefined,undefined,undefined,undefined,"
                               "undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined true\n";
    const std::string seen = "true function,boolean,function,function,function,function,function,function,function,"
                             "function,function,function,function,function,function,function false\n"
                             "false false null <a> &amp; \"' &nbsp;\n";
    ExpectTracesAtVersions("external-members", script, hidden, {6, 7});
    ExpectTracesAtVersions("external-members", script, seen, {8, 10});
}

// ExternalInterface's members, in the order the original makes them (for..in visits the newest
// first), can neither be changed nor deleted; the class itself is a plain member of its package.
TEST(SWFPlayerAVMLoad, ExternalInterfaceMembersInTheirOrderAndFixed) {
    const char* script =
        "var E = flash.external.ExternalInterface; ASSetPropFlags(E, null, 0, 1); var s = [];\n"
        "for (var k in E) s.push(k); trace(s.slice(0, 24).join());\n"
        "E.call = 1; delete E._toJS; E.available = true; trace(typeof E.call + ' ' + typeof E._toJS + ' ' + E.available);\n"
        "var n = 0; for (var k in flash.external) if (k == 'ExternalInterface') ++n; trace(n);";
    ExpectTracesAtVersions("external-order", script,
                           "_toJS,_objectToJS,_arrayToJS,_argumentsToAS,_toAS,_arrayToAS,_objectToAS,_toXML,_objectToXML,"
                           "_argumentsToXML,_arrayToXML,_callIn,call,addCallback,available,_useSetReturnValueHack,"
                           "_jsQuoteString,_unescapeXML,_escapeXML,_callOut,_evalJS,_addCallback,_objectID,_initJS\n"
                           "function function false\n1\n",
                           {8, 10});
}

// MovieClipLoader.loadClip loads only a URL given as text: a number, boolean, null, undefined or
// object answers false and starts nothing; text answers true.
TEST(SWFPlayerAVMLoad, LoadClipTakesOnlyATextURL) {
    ExpectTracesAtVersions("loadclip-url-kinds",
                           "this.createEmptyMovieClip('m', 1); var l = new MovieClipLoader();\n"
                           "trace([l.loadClip(9, m), l.loadClip(true, m), l.loadClip(false, m), l.loadClip(null, m),\n"
                           "  l.loadClip(undefined, m), l.loadClip({toString: function() { return 'a.swf'; }}, m), l.loadClip([], m),\n"
                           "  l.loadClip('missing.swf', m)].join());",
                           "false,false,false,false,false,false,false,true\n", {7, 8, 9, 10});
}

// MovieClipLoader.getProgress gives an object of no class: no prototype, only its two counts.
TEST(SWFPlayerAVMLoad, GetProgressGivesAnObjectOfNoClass) {
    ExpectTracesAtVersions("getprogress-no-class",
                           "this.createEmptyMovieClip('m', 1); var p = new MovieClipLoader().getProgress(m);\n"
                           "var names = []; for (var k in p) names.push(k); names.sort();\n"
                           "trace(typeof p + ' ' + (p.__proto__ == undefined) + ' ' + (p instanceof Object) + ' ' + names + ' ' +\n"
                           "  typeof p.bytesLoaded + ' ' + typeof p.bytesTotal);",
                           "object true false bytesLoaded,bytesTotal number number\n", {7, 8, 9, 10});
}
