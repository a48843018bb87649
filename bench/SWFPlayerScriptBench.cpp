// The SWF player's ActionScript interpreter on a script-heavy movie: each frame sorts an array
// of 10,000 numbers, then creates objects, reads and writes their properties, calls a method
// and builds a string in an endless loop, which the player's action budget (kMaxActionsPerRun a
// frame; a text pushed draws on it too, an action per 64 bytes) ends. The time of each frame is
// thus the time of one budget, and the rate is reported as actions (budget units) per second,
// with the frames per second.
//
// Usage: swf_player_script_bench [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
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
