// Loading from the movie's folder: LoadVars and loadVariables with the events and values the
// language reference gives for them, completing on a later frame; files outside the movie's
// folder, missing or too large fail as a failed download does.
#include <gtest/gtest.h>

#include <string>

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
                             {{"vars.txt", kVars}, {"sub/more.txt", "x=1"}}),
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
        {"loadvars-no-url", 1,
         "var lv = new LoadVars(); trace(lv.load()); trace(lv.sendAndLoad()); trace(lv.loaded);",
         "false\nfalse\nundefined\n"},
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
        {"loadvariables-refused", 2,
         "_root.createEmptyMovieClip('c', 1); c.onData = function() { trace('data'); };\n"
         "loadVariables('../vars.txt', c); loadVariables('http://example.invalid/v.txt', c);"
         " _root.onEnterFrame = function() { trace(c.name); };",
         "undefined\nundefined\n"},
    };
    CheckTable(cases, std::size(cases));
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
