// Memory a hostile movie holds across frames: each case's handler runs every frame, making
// things (clips, text fields, drawing commands, text, bitmaps, intervals, array elements or
// properties kept in _global) in an endless loop and never freeing them, so that only the
// player's limits end each frame's run. The probe plays the frames, renders each one as a capture
// does, and prints the process's resident memory every few frames: a case the limits bound
// levels off, one they do not grows by the same amount each frame.
//
// The kinds that do much work in one action (long texts, large arrays, clips, text layout, drawing
// commands, deep XML trees, chains of objects) show each frame's CPU time, which the work budget
// bounds; the last lines give the longest frame's CPU time and the peak resident memory. The
// kinds whose one call or host event does much work (listeners added and called as the mouse
// moves, elements moved, a megabyte of text decoded, set, split, joined, traced or parsed, held
// and scrolled in a field, a frame's drawing rendered, shared objects written) show the same;
// "shared-objects" also gives what its objects took on disk, in a data folder of its own.
//
// Given a movie file instead of a case, the probe plays that movie at its stage size and the
// quality named (low, medium, high or best; high when none), with the same figures and a hash of
// every frame's pixels: a change meant only to make a slow movie faster must leave it as it was.
// "input" after the quality moves the mouse across the stage before every frame, with a click
// every 8 frames and a key typed every 12, so that no frame shows what the last one showed.
//
// Usage: swf_player_memory_probe case [frames [side [quality]]]   (case "list" names them)
//        swf_player_memory_probe movie.swf [frames [quality [input]]]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsSprites.h"
#include "player/SWFPlayer.h"
#include "PlayerBenchMovie.h"

namespace {

struct TProbeCase {
    const char* Name;
    const char* Script;   // the handler's body; "n" counts on across frames
    bool Input = false;   // the mouse moves before every frame
};

const TProbeCase kCases[] = {
    {"clips", "while (true) { _root.createEmptyMovieClip(\"c\" + n, _root.getNextHighestDepth()); n++; }"},
    {"duplicates", "while (true) { proto.duplicateMovieClip(\"d\" + n, _root.getNextHighestDepth()); n++; }"},
    {"attached", "while (true) { _root.attachMovie(\"box\", \"a\" + n, _root.getNextHighestDepth()); n++; }"},
    {"duplicated-drawing", "if (n == 0) { proto.lineStyle(1, 0); for (var i = 0; i < 90000; i++) proto.lineTo(i % 40, i % 30);"
                           " n = 1; } while (true) { proto.duplicateMovieClip(\"d\" + n, _root.getNextHighestDepth()); n++; }"},
    {"fields", "while (true) { _root.createTextField(\"f\" + n, _root.getNextHighestDepth(), 0, 0, 10, 10); n++; }"},
    {"drawing", "var c = _root.createEmptyMovieClip(\"g\" + n, _root.getNextHighestDepth()); n++;"
                " c.lineStyle(1, 0); while (true) { c.lineTo(n % 40, n % 30); n++; }"},
    {"field-text", "while (true) { field.text += \"0123456789abcdef0123456789abcdef\"; n++; }"},
    {"bitmaps", "while (true) { _global.keep.push(new flash.display.BitmapData(100, 100)); n++; }"},
    {"intervals", "while (true) { setInterval(function() {}, 100000); n++; }"},
    {"array-growth", "while (true) { _global.keep.push(n, n, n, n, n, n, n, n); n++; }"},
    {"property-growth", "while (true) { _global.bag[\"p\" + n] = n; n++; }"},
    {"object-growth", "while (true) { _global.keep.push({a: n}); n++; }"},
    {"text-growth", "while (true) { _global.keep.push(_global.text); n++; }"},
    {"texts-kept", "while (true) { _global.keep.push(_global.text + n); n++; }"},
    {"long-arrays", "while (true) { _global.keep.push(new Array(4000000)); n++; }"},
    {"string-building", "var s = _global.text; while (true) { s = s.concat(\"0123456789abcdef\"); s.indexOf(\"y\");"
                        " s.split(\"y\"); s.toUpperCase(); s.substr(1).lastIndexOf(\"q\"); n++; }"},
    {"array-work", "while (true) { _global.keep.push(n); _global.keep.slice(0).reverse().join(\",\");"
                   " _global.keep.concat(_global.keep).sort(); n++; }"},
    {"huge-field", "if (n == 0) field.text = _global.text; while (true) { field.text = field.text + n;"
                   " field.textWidth; field.htmlText.length; n++; }"},
    {"duplicate-flood", "while (true) { proto.duplicateMovieClip(\"d\", 3); d.removeMovieClip(); n++; }"},
    {"drawing-flood", "var c = _root.createEmptyMovieClip(\"g\", 3); c.lineStyle(1, 0);"
                      " while (true) { c.lineTo(n % 40, n % 30); n++; if (n % 100000 == 0) c.clear(); }"},
    {"xml-deep", "if (n == 0) { _global.doc = new XML(); _global.tip = _global.doc; }"
                 " while (true) { var e = _global.doc.createElement(\"e\"); _global.tip.appendChild(e); _global.tip = e; n++;"
                 " if (n % 1000 == 0) _global.doc.toString().length; }"},
    // An action's own cost, and a glyph's laid out to measure a field: the work budget weighs
    // one against the other.
    {"plain-actions", "while (true) { n++; }"},
    {"field-measured", "if (n == 0) { var t = \"x\"; while (t.length < 4096) t += t; field.text = t; }"
                       " while (true) { field.textWidth; n++; }"},
    {"object-chain", "while (true) { _global.head = {next: _global.head, a: n, b: \"x\" + n}; n++; }"},
    // Work one native call or host event does on a large thing: listeners added and called,
    // elements moved, a megabyte of text decoded, set, split, joined, traced or parsed, the
    // segments a frame's drawing renders, shared objects written to disk. "big" is a megabyte.
    {"listener-flood", "while (true) { Mouse.addListener({}); n++; }"},
    {"listener-chain", "if (n == 0) { var m = {}; m.onMouseMove = function() { n++;"
                       " Mouse.addListener({onMouseMove: arguments.callee}); }; Mouse.addListener(m); n = 1; }", true},
    {"array-reverse", "if (n == 0) { _global.a = [0]; while (a.length < 1048576) a = a.concat(a); }"
                      " while (true) { a.reverse(); n++; }"},
    {"array-splice", "if (n == 0) { _global.a = [0]; while (a.length < 1048576) a = a.concat(a); }"
                     " while (true) { a.splice(1, 1); a.push(n); n++; }"},
    {"vars-decoded", "var v = new LoadVars(); while (true) { v.decode(big); n++; }"},
    {"field-set", "while (true) { field.text = big; n++; }"},
    {"text-split", "while (true) { big.split(\"\"); n++; }"},
    {"text-concat", "while (true) { big.concat(big); n++; }"},
    {"traced", "while (true) { trace(big); n++; }"},
    {"field-held", "if (n == 0) field.text = big; n++;"},
    // A field of many lines holding it, scrolled a thousand lines down.
    {"field-scrolled", "if (n == 0) { field.multiline = true; field.wordWrap = true; field.text = big; n = 1; }"
                       " else { field.scroll = 1000; n++; }"},
    {"xml-siblings", "while (true) { new XML(siblings); n++; }"},
    {"curve-flood", "var c = _root.createEmptyMovieClip(\"g\" + n, 3); c.lineStyle(1, 0);"
                    " while (true) { c.curveTo(n % 160, 120 - n % 120, (n * 7) % 160, (n * 3) % 120); n++; }"},
    {"filled-curve-flood", "var c = _root.createEmptyMovieClip(\"g\" + n, 3); c.beginFill(0xFF0000, 50);"
                           " while (true) { c.curveTo(n % 160, 120 - n % 120, (n * 7) % 160, (n * 3) % 120); n++; }"},
    {"shared-objects", "if (n == 0) _global.mb = big.substr(0, 1000000);"
                       " while (true) { var so = SharedObject.getLocal(\"o\" + n); so.data.t = mb; so.flush(); n++; }"},
    // The native bitmap calls at their worst: on bitmaps of SIDE x SIDE pixels (2880, the largest,
    // unless given), filters of the largest blur at QUALITY (15 unless given; the size of a
    // convolution's matrix, perlinNoise's octaves up to 10), at best quality: each call is one
    // action that touches millions of pixels.
    {"bitmap-draw", "if (n == 0) { _quality = \"BEST\"; _global.scene = _root.createEmptyMovieClip(\"scene\", 3);"
                    " for (var i = 0; i < 200; i++) { var s = scene.createEmptyMovieClip(\"s\" + i, i);"
                    " s.beginGradientFill(\"radial\", [0xFF0000, 0x0000FF], [100, 50], [0, 255],"
                    " {matrixType: \"box\", x: 0, y: 0, w: 160, h: 120, r: 0}); s.moveTo(i % 20, 0);"
                    " s.curveTo(160, i % 30, 150, 120); s.lineTo(0, 120); s.endFill(); s._rotation = i; }"
                    " _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0); }"
                    " while (true) { b.draw(scene, new flash.geom.Matrix(18, 0, 0, 24, 0, 0)); n++; }"},
    {"perlin-noise", "if (n == 0) _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0);"
                     " while (true) { b.perlinNoise(300, 300, QUALITY, n, true, true, 15, false); n++; }"},
    {"blur-filter", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000);"
                    " _global.f = new flash.filters.BlurFilter(255, 255, QUALITY); }"
                    " while (true) { b.applyFilter(b, b.rectangle, new flash.geom.Point(0, 0), f); n++; }"},
    {"glow-filter", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000);"
                    " _global.f = new flash.filters.GlowFilter(0xFF, 1, 255, 255, 2, QUALITY, true, false); }"
                    " while (true) { b.applyFilter(b, b.rectangle, new flash.geom.Point(0, 0), f); n++; }"},
    {"shadow-filter", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000);"
                      " _global.f = new flash.filters.DropShadowFilter(40, 45, 0, 1, 255, 255, 2, QUALITY); }"
                      " while (true) { b.applyFilter(b, b.rectangle, new flash.geom.Point(0, 0), f); n++; }"},
    {"bevel-filter", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000);"
                     " _global.f = new flash.filters.BevelFilter(40, 45, 0xFFFFFF, 1, 0, 1, 255, 255, 2, QUALITY); }"
                     " while (true) { b.applyFilter(b, b.rectangle, new flash.geom.Point(0, 0), f); n++; }"},
    {"convolution", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000); var m = [];"
                    " for (var i = 0; i < QUALITY * QUALITY; i++) m.push(1);"
                    " _global.f = new flash.filters.ConvolutionFilter(QUALITY, QUALITY, m, QUALITY * QUALITY); }"
                    " while (true) { b.applyFilter(b, b.rectangle, new flash.geom.Point(0, 0), f); n++; }"},
    {"color-matrix", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000);"
                     " _global.f = new flash.filters.ColorMatrixFilter([0.5, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0,"
                     " 0, 0, 0, 1, 0]); }"
                     " while (true) { b.applyFilter(b, b.rectangle, new flash.geom.Point(0, 0), f); n++; }"},
    {"displacement", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000);"
                     " _global.m = new flash.display.BitmapData(SIDE, SIDE, true, 0); m.noise(1);"
                     " _global.f = new flash.filters.DisplacementMapFilter(m, new flash.geom.Point(0, 0), 1, 2, 50, 50); }"
                     " while (true) { b.applyFilter(b, b.rectangle, new flash.geom.Point(0, 0), f); n++; }"},
    {"pixel-calls", "if (n == 0) { _global.b = new flash.display.BitmapData(SIDE, SIDE, true, 0x80FF0000);"
                    " _global.c = b.clone(); _global.r = b.rectangle; _global.p = new flash.geom.Point(0, 0);"
                    " _global.map = []; for (var i = 0; i < 256; i++) map.push(i << 8); }"
                    " while (true) { b.threshold(c, r, p, \">\", 0x40000000, 0xFF00FF00, 0xFF000000, true);"
                    " b.floodFill(n % SIDE, 0, 0xFF000000 + n); b.noise(n); b.paletteMap(c, r, p, map, map, map);"
                    " b.colorTransform(r, new flash.geom.ColorTransform(0.5, 1, 1, 1, 0, 0, 0, 0)); b.copyPixels(c, r, p);"
                    " b.merge(c, r, p, 128, 128, 128, 128); b.copyChannel(c, r, p, 1, 2); b.pixelDissolve(c, r, p, n, 100000);"
                    " b.getColorBoundsRect(0xFF000000, 0); b.compare(c); b.hitTest(p, 1, c, p); b.scroll(1, 1);"
                    " b.fillRect(r, n); c.dispose(); c = b.clone(); n++; }"},
};

// The process's resident memory in megabytes.
double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / 1048576.0;
}

// The peak of the process's resident memory in megabytes.
double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The CPU time the process has used, in seconds.
double CPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// FNV-1a over the rows of a 24-bit bitmap, continuing from Hash.
uint64_t FrameHash(TBitmap& Bitmap, uint64_t Hash) {
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t* row = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width() * 3; ++x) Hash = (Hash ^ row[x]) * 0x100000001B3ull;
    }
    return Hash;
}

// Plays the loaded movie for Frames frames, each rendered at Width x Height as a capture does,
// and prints each frame's CPU time and the resident memory; gives the longest frame's CPU time.
double PlayFrames(TSWFPlayer& Player, int Frames, int Width, int Height, uint64_t* Hash, bool Input = false) {
    const auto start = std::chrono::steady_clock::now();
    TBitmap capture;
    double longestFrame = 0;
    for (int frame = 1; frame <= Frames; ++frame) {
        const double frameStart = CPUSeconds();
        if (Input) {
            const int32_t x = frame * 37 % Width, y = frame * 23 % Height;
            Player.MouseMove(x, y);
            if (frame % 8 == 0) {
                Player.MouseDown(x, y);
                Player.MouseUp(x, y);
            }
            if (frame % 12 == 0) {
                Player.KeyDown('A');
                Player.KeyPress(u'a');
                Player.KeyUp('A');
            }
        }
        if (frame > 1 || !Hash) Player.Tick();   // a movie file's first frame is the one loaded
        Player.Render(capture, Width, Height);
        const double frameCPU = CPUSeconds() - frameStart;
        longestFrame = std::max(longestFrame, frameCPU);
        if (Hash) *Hash = FrameHash(capture, *Hash);
        if (frame % 10 == 0 || frame <= 10 || frame == Frames)
            std::printf("frame %d: resident %.0f MB, %.1f s, this frame %.2f s CPU\n", frame, ResidentMegabytes(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), frameCPU);
        std::fflush(stdout);
    }
    return longestFrame;
}

int PlayMovieFile(const char* File, int Frames, const char* QualityName, bool Input) {
    TSWFQuality quality = TSWFQuality::High;
    const std::pair<const char*, TSWFQuality> qualities[] = {
        {"low", TSWFQuality::Low}, {"medium", TSWFQuality::Medium}, {"high", TSWFQuality::High}, {"best", TSWFQuality::Best}};
    for (const auto& [name, value] : qualities)
        if (std::strcmp(name, QualityName) == 0) quality = value;
    TSWFPlayer player;
    player.SetQuality(quality);
    const double loadStart = CPUSeconds();
    if (!player.LoadFromFile(File)) {
        std::fprintf(stderr, "%s\n", player.LoadError().c_str());
        return 1;
    }
    // Loading runs the first frame's scripts: it counts as a frame.
    const double loadCPU = CPUSeconds() - loadStart;
    std::printf("%s: loaded in %.2f s CPU, resident %.0f MB\n", File, loadCPU, ResidentMegabytes());
    uint64_t hash = 0xCBF29CE484222325ull;
    const double longestFrame = std::max(
        loadCPU, PlayFrames(player, Frames, std::max(1, player.StageWidth()), std::max(1, player.StageHeight()), &hash, Input));
    std::printf("%s: longest frame %.2f s CPU, peak resident %.0f MB, pixels %016llx\n", File, longestFrame,
                PeakMegabytes(), static_cast<unsigned long long>(hash));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "list";
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    if (std::filesystem::is_regular_file(name))
        return PlayMovieFile(name, frames, argc > 3 ? argv[3] : "high", argc > 4 && std::strcmp(argv[4], "input") == 0);
    const TProbeCase* probe = nullptr;
    for (const TProbeCase& c : kCases)
        if (std::strcmp(c.Name, name) == 0) probe = &c;
    if (!probe) {
        for (const TProbeCase& c : kCases) std::printf("%s\n", c.Name);
        return std::strcmp(name, "list") == 0 ? 0 : 1;
    }
    TFlashMovie movie(0, 0, 160 * 20, 120 * 20, 24, false);
    movie.SetVersion(8);
    TFlashSprite* box = movie.AddSprite();   // an empty clip to attach
    box->ShowFrame();
    movie.AddExportAssets("box", box->GetCharacterID());
    std::string setup =
        "var n = 0; _global.keep = []; _global.bag = {}; _global.text = \"x\";\n"
        "while (_global.text.length < 65536) _global.text += _global.text;\n"
        "_global.big = \"a=1&\"; while (big.length < 1048576) big += big;\n"
        "_global.siblings = \"<e a='1'/>\"; while (siblings.length < 1048576) siblings += siblings;\n"
        "_root.createEmptyMovieClip(\"proto\", 1); proto.beginFill(0xFF0000); proto.moveTo(0, 0); proto.lineTo(5, 0);"
        " proto.lineTo(5, 5); proto.endFill();\n"
        "_root.createTextField(\"field\", 2, 0, 0, 100, 20);\n"
        "_root.onEnterFrame = function() { " + std::string(probe->Script) + " };\n";
    // The bitmap cases' size and quality.
    for (const auto& [name, value] : {std::pair{std::string("SIDE"), argc > 3 ? argv[3] : "2880"},
                                      std::pair{std::string("QUALITY"), argc > 4 ? argv[4] : "15"}})
        for (size_t at = setup.find(name); at != std::string::npos; at = setup.find(name, at))
            setup.replace(at, name.size(), value);
    if (!movie.GetFrameActions().CompileFromString(setup)) {
        std::fprintf(stderr, "the probe's script does not compile\n");
        return 1;
    }
    movie.ShowFrame();
    // Shared objects go to a folder of the probe's own, whose size is reported at the end.
    const std::filesystem::path store = std::filesystem::temp_directory_path() / "swf_player_memory_probe.data";
    std::filesystem::remove_all(store);
    setenv("XDG_DATA_HOME", store.c_str(), 1);
    TSWFPlayer player;
    size_t tracedBytes = 0;
    player.SetTraceHandler([&tracedBytes](const std::string& Line) { tracedBytes += Line.size() + 1; });
    if (!LoadBuiltMovie(movie, player, "swf_player_memory_probe")) return 1;
    std::printf("%s: resident %.0f MB after loading\n", probe->Name, ResidentMegabytes());
    std::fflush(stdout);
    const double longestFrame = PlayFrames(player, frames, 160, 120, nullptr, probe->Input);
    std::printf("n = %s\n", player.GetVariable("n").c_str());
    if (tracedBytes) std::printf("traced %.1f MB\n", double(tracedBytes) / 1048576.0);
    uintmax_t stored = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(store, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error)) stored += it->file_size(error);
    if (stored) std::printf("shared objects on disk: %.1f MB\n", double(stored) / 1048576.0);
    std::filesystem::remove_all(store, error);
    std::printf("%s: longest frame %.2f s CPU, peak resident %.0f MB\n", probe->Name, longestFrame, PeakMegabytes());
    return 0;
}
