// Hostile scripts against the player's limits: each movie runs an endless loop (or keeps growing
// something frame after frame) that only the action budget, the memory limits or the limits on
// what scripts keep in fields and drawings end. For each the driver reports the CPU time of the
// frames it plays (each rendered at 320 x 240), how many rounds the loop got through by the last
// frame (n) and whether the scripts were stopped for good. A frame's budget is about a second:
// a row far above that is a loop the player charges too little for; a row whose rounds fall while
// its time stays small, one it charges too much for.
//
// Usage: swf_player_hostile_bench [name-part]   (only the rows whose name holds name-part)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "player/SWFPlayer.h"
#include "PlayerBenchMovie.h"

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// A megabyte of text, made by doubling.
#define MEGABYTE "var t = \"x\"; while (t.length < 1048576) t += t; "

struct THostileCase {
    const char* Name;
    const char* Setup;   // runs once, on the first frame
    const char* Round;   // one round of the endless loop, on the first frame; or, with Frames > 1,
                         // what every frame does once
    int Frames = 1;
    int Version = 8;
};

const THostileCase kCases[] = {
    // Texts passed along: costs nothing beyond the actions.
    {"text-passed", MEGABYTE "var v;", "v = t; var w = v;"},
    {"text-returned", MEGABYTE "function f(a) { return a; } var v;", "v = f(t);"},
    // Texts made.
    {"text-doubled", "var t = \"x\";", "t += t;"},
    {"text-concatenated", MEGABYTE "var v;", "v = t + n;"},
    {"text-concatenated-kept", MEGABYTE "var keep = [];", "keep.push(t + n);"},
    {"text-appended", "var v = \"\";", "v += \"abcdefghijklmnop\" + n;"},
    {"array-joined", "var a = []; for (var i = 0; i < 100000; i++) a.push(\"abcdefgh\"); var v;", "v = a.join();"},
    {"holes-joined", "var a = new Array(1000000); var v;", "v = a.join(\"xx\");"},
    {"array-as-text", "var a = []; for (var i = 0; i < 100000; i++) a.push(i * 1.5); var v;", "v = String(a);"},
    {"text-escaped", MEGABYTE "var v;", "v = escape(t);"},
    {"text-uppercased", MEGABYTE "var v;", "v = t.toUpperCase();"},
    {"xml-written", MEGABYTE "var doc = new XML(); doc.appendChild(doc.createTextNode(t)); var v;", "v = doc.toString();"},
    {"variables-written", MEGABYTE "var lv = new LoadVars(); lv.a = t; var v;", "v = lv.toString();"},
    // Texts read through.
    {"texts-compared", MEGABYTE "var u = \"y\" + t; var w = \"y\" + t; var v;", "v = (u == w);"},
    {"texts-ordered", MEGABYTE "var u = \"y\" + t; var w = \"y\" + t; var v;", "v = (u < w);"},
    {"texts-strictly-compared", MEGABYTE "var u = \"y\" + t; var w = \"y\" + t; var v;", "v = (u === w);"},
    {"long-name-set", MEGABYTE "var o = {};", "o[t] = n;"},
    {"long-name-read", MEGABYTE "var o = {}; o[t] = 1; var v;", "v = o[t];"},
    {"long-path-read", MEGABYTE "var v;", "v = eval(t);"},
    {"digits-as-number", "var d = \"1\"; while (d.length < 1048576) d += d; var v;", "v = d * 1;"},
    {"spaces-as-number", "var d = \" \"; while (d.length < 1048576) d += d; d += \"1\"; var v;", "v = d * 1;"},
    {"digits-parsed", "var d = \"1\"; while (d.length < 1048576) d += d; var v;", "v = parseFloat(d);"},
    {"text-as-condition-v6", MEGABYTE "var v;", "if (t) v = n;", 1, 6},
    {"text-length", MEGABYTE "var v;", "v = t.length;"},
    {"text-char-at-end", MEGABYTE "var v;", "v = t.charAt(1048575);"},
    {"text-traced", MEGABYTE, "trace(t);"},
    // Fields fed megabytes.
    {"field-fed", MEGABYTE "this.createTextField(\"f\", 1, 0, 0, 300, 200);", "f.text = t;"},
    {"field-fed-new-texts", MEGABYTE "this.createTextField(\"f\", 1, 0, 0, 300, 200);", "f.text = t + n;"},
    {"field-bound-fed", MEGABYTE "this.createTextField(\"f\", 1, 0, 0, 300, 200); f.variable = \"bound\";",
     "bound = t + n;"},
    // Across frames: a hundred new fields each frame, bound to a megabyte held once.
    {"fields-bound-frames", MEGABYTE "var bound = t;",
     "for (var i = 0; i < 100; i++) { var f = this.createTextField(\"f\" + n + \"_\" + i, this.getNextHighestDepth(),"
     " 0, i, 300, 20); f.variable = \"bound\"; }",
     12},
    {"fields-set-frames", MEGABYTE,
     "for (var i = 0; i < 100; i++) { var f = this.createTextField(\"f\" + n + \"_\" + i, this.getNextHighestDepth(),"
     " 0, i, 300, 20); f.text = t; }",
     12},
    // Fields showing nearly as much as scripts may set in fields, frame after frame: fifteen
    // wrapped fields of a megabyte each, set once or bound to variables.
    {"fields-full-frames",
     MEGABYTE "for (var i = 0; i < 15; i++) { this.createTextField(\"f\" + i, i + 1, 0, i * 16, 300, 16);"
     " var f = this[\"f\" + i]; f.multiline = f.wordWrap = true; f.text = t; }",
     "", 12},
    {"fields-bound-full-frames",
     MEGABYTE "for (var i = 0; i < 15; i++) { this.createTextField(\"f\" + i, i + 1, 0, i * 16, 300, 16);"
     " var f = this[\"f\" + i]; f.multiline = f.wordWrap = true; f.variable = \"v\" + i; this[\"v\" + i] = t + i; }",
     "", 12},
    // Thick lines drawn at a large scale.
    {"thick-lines-scaled", "this.createEmptyMovieClip(\"c\", 1); c._xscale = c._yscale = 1000; c.lineStyle(100, 0xFF0000);",
     "c.lineTo((n * 7) % 32, (n * 13) % 24);"},
    {"thick-lines-scaled-frames",
     "this.createEmptyMovieClip(\"c\", 1); c._xscale = c._yscale = 1000; c.lineStyle(100, 0xFF0000);",
     "for (var i = 0; i < 3000; i++) c.lineTo((i * 7) % 32, (i * 13) % 24);", 12},
};

}  // namespace

int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : "";
    std::printf("%-28s %8s %10s %8s\n", "script", "CPU s", "rounds", "stopped");
    for (const THostileCase& row : kCases) {
        if (!std::strstr(row.Name, only)) continue;
        TFlashMovie movie(0, 0, 320 * 20, 240 * 20, 24, false);
        movie.SetVersion(uint8_t(row.Version));
        const std::string script =
            row.Frames > 1 ? std::string("var n = 0; ") + row.Setup + "\nthis.onEnterFrame = function() { " + row.Round + " n++; };"
                           : std::string("var n = 0; ") + row.Setup + "\nwhile (true) { " + row.Round + " n++; }";
        if (!movie.GetFrameActions().CompileFromString(script)) {
            std::fprintf(stderr, "%s does not compile\n", row.Name);
            return 1;
        }
        movie.ShowFrame();
        movie.ShowFrame();
        TSWFPlayer player;
        player.SetTraceHandler([](const std::string&) {});
        TBitmap bitmap;
        const double start = CpuSeconds();
        if (!LoadBuiltMovie(movie, player, "swf_player_hostile_bench")) return 1;
        player.Render(bitmap, 320, 240);
        for (int frame = 1; frame < std::max(row.Frames, 2); ++frame) {
            player.Tick();
            player.Render(bitmap, 320, 240);
        }
        const double seconds = CpuSeconds() - start;
        std::printf("%-28s %8.2f %10s %8s\n", row.Name, seconds, player.GetVariable("n").c_str(),
                    player.ScriptsStopped() ? "yes" : "no");
        std::fflush(stdout);
    }
    return 0;
}
