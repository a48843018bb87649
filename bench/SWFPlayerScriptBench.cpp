// The SWF player's ActionScript interpreter on a script-heavy movie: each frame sorts an array
// of 10,000 numbers, then creates objects, reads and writes their properties, calls a method
// and builds a string in an endless loop, which the player's action budget (kMaxActionsPerRun a
// frame; a text made draws on it too, an action per 64 bytes) ends. The time of each frame is
// thus the time of one budget, and the rate is reported as actions (budget units) per second,
// with the frames per second.
//
// The start-up row makes a new player for a one-frame movie with a one-line script, loads it from
// memory and plays its frame, STARTUPS times for a SWF 6 and for a SWF 8 movie: the cost of a new
// player's global object and built-in classes, which each such movie gets, and the time per
// player (thread CPU time, median of five rounds).
//
// Usage: swf_player_script_bench [frames [startups]] (0 frames: only the start-up row)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "player/SWFPlayer.h"
#include "player/SWFPlayerInternal.h"
#include "PlayerBenchMovie.h"

namespace {

constexpr double kActionsPerFrame = kMaxActionsPerRun;   // the player's action budget per frame

const char* const kScript =
    "function Point(x, y) { this.x = x; this.y = y; }\n"
    "Point.prototype.length2 = function() { return this.x * this.x + this.y * this.y; };\n"
    "var list = []; for (var i = 0; i < 10000; i++) { list.push((i * 7919) % 10007); }\n"
    "list.sort(Array.NUMERIC);\n"
    "var text = \"\"; var sum = 0; var n = 0;\n"
    "while (true) {\n"
    "  var p = new Point(n, n + 1); var o = {a: n, b: \"x\"}; o.c = o.a + p.y;\n"
    "  sum += p.length2() + o.c; text += o.b; if (text.length > 200) { text = \"\"; } n++;\n"
    "}\n";

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Microseconds of CPU per player made, loaded and played for one frame (median of five rounds of
// Startups players), or a negative figure when the movie does not load.
double StartupMicroseconds(uint8_t Version, int Startups) {
    TFlashMovie movie(0, 0, 200 * 20, 200 * 20, 24, false);
    movie.SetVersion(Version);
    if (!movie.GetFrameActions().CompileFromString("var started = 1;\n")) return -1;
    movie.ShowFrame();
    movie.MakeData();
    TMemoryStream file;
    movie.SaveToStream(file);
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        const double start = CpuSeconds();
        for (int i = 0; i < Startups; ++i) {
            file.SetPosition(0);
            TSWFPlayer player;
            if (!player.LoadFromStream(file)) return -1;
            player.Tick();
        }
        rounds.push_back((CpuSeconds() - start) * 1e6 / Startups);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(0, std::atoi(argv[1])) : 20;
    const int startups = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    for (const uint8_t version : {uint8_t(6), uint8_t(8)}) {
        const double micros = StartupMicroseconds(version, startups);
        if (micros < 0) {
            std::fprintf(stderr, "the start-up movie does not load\n");
            return 1;
        }
        std::printf("start-up, SWF %d: %.1f us CPU per player made, loaded and played one frame\n", version, micros);
    }
    if (frames == 0) return 0;
    TFlashMovie movie(0, 0, 200 * 20, 200 * 20, 24, false);
    movie.SetVersion(8);
    for (int frame = 0; frame < 2; ++frame) {
        if (!movie.GetFrameActions().CompileFromString(kScript)) {
            std::fprintf(stderr, "the benchmark script does not compile\n");
            return 1;
        }
        movie.ShowFrame();
    }
    TSWFPlayer player;
    if (!LoadBuiltMovie(movie, player, "swf_player_script_bench")) return 1;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) player.Tick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d frames in %.3f s: %.1f frames/s, %.2f million actions/s\n", frames, seconds, frames / seconds,
                frames * kActionsPerFrame / seconds / 1e6);
    return 0;
}
