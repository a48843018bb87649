// Scripts that address many clips by name: the first frame makes N empty clips in one holder clip
// (createEmptyMovieClip), and every frame after it reads and sets _x of each of them, found by
// name (holder["c" + i]), and reads one by its slash path (eval("/holder/c" + i)._y). The time of
// the making frame and the mean time of the frames after it are reported for each N, with the
// time per clip addressed, and the last clip's _x (the frames played, when every clip was found)
// as a check: a lookup that costs the same however many clips share the timeline
// keeps that last column flat.
// The "idle ms" column is the mean frame of the same clips left alone (no script runs after the
// making frame): the frame loop's own cost of a big timeline, which should not grow with clips
// that have nothing to do. It is CPU time, over at least 50 frames, so that other work on the
// machine and a frame's noise count little. The first frame after the making one, which finds
// what the new clips have to do, is timed apart ("idle first"): it grows with the clips.
// "idle" as the third argument runs that row alone (for a profiler).
//
// Usage: swf_player_clips_bench [frames [clips [idle]]]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "player/SWFPlayer.h"
#include "PlayerBenchMovie.h"

namespace {

std::string MakingScript(int Clips) {
    const std::string n = std::to_string(Clips);
    return "var holder = _root.createEmptyMovieClip(\"holder\", 1);\n"
           "for (var i = 0; i < " + n + "; i++) { holder.createEmptyMovieClip(\"c\" + i, i); }\n";
}

std::string Script(int Clips) {
    const std::string n = std::to_string(Clips);
    return MakingScript(Clips) +
           "_root.onEnterFrame = function() {\n"
           "  for (var i = 0; i < " + n + "; i++) {\n"
           "    var c = holder[\"c\" + i]; c._x = (c._x + 1) % 100;\n"
           "    var y = eval(\"/holder/c\" + i)._y;\n"
           "  }\n"
           "  trace(holder[\"c\" + (" + n + " - 1)]._x);\n"
           "};\n"
           "stop();\n";
}

double Seconds(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double CPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The mean seconds of a frame of the movie that Script makes, after its first; negative when it
// does not load. Trace, when given, gets the lines the movie traces.
double FrameSeconds(const std::string& Script, int Frames, double* Make, std::string* Trace, double* First = nullptr) {
    TFlashMovie movie(0, 0, 200 * 20, 200 * 20, 24, false);
    movie.SetVersion(8);
    if (!movie.GetFrameActions().CompileFromString(Script)) {
        std::fprintf(stderr, "the benchmark script does not compile\n");
        return -1;
    }
    movie.ShowFrame();
    TSWFPlayer player;
    if (Trace) player.SetTraceHandler([Trace](const std::string& Line) { *Trace = Line; });
    auto start = std::chrono::steady_clock::now();
    if (!LoadBuiltMovie(movie, player, "swf_player_clips_bench")) return -1;
    if (Make) *Make = Seconds(start);
    if (!Trace) {
        // The idle row: CPU time.
        double started = CPUSeconds();
        player.Tick();
        if (First) *First = CPUSeconds() - started;
        started = CPUSeconds();
        for (int frame = 0; frame < Frames; ++frame) player.Tick();
        return (CPUSeconds() - started) / Frames;
    }
    start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < Frames; ++frame) player.Tick();
    return Seconds(start) / Frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> counts = {1000, 2000, 4000, 10000, 16000};
    if (argc > 2) counts = {std::max(1, std::atoi(argv[2]))};
    if (argc > 3 && std::string(argv[3]) == "idle") {
        double first = 0;
        const double idle = FrameSeconds(MakingScript(counts[0]) + "stop();\n", std::max(frames, 50), nullptr, nullptr, &first);
        std::printf("%d idle clips: %.3f ms a frame, the first %.3f ms (CPU)\n", counts[0], idle * 1e3, first * 1e3);
        return idle < 0 ? 1 : 0;
    }
    std::printf("%8s %12s %12s %14s %10s %11s %8s\n", "clips", "make ms", "frame ms", "us per clip", "idle ms",
                "idle first", "last _x");
    for (const int clips : counts) {
        double make = 0;
        std::string lastX;
        const double frame = FrameSeconds(Script(clips), frames, &make, &lastX);
        double first = 0;
        const double idle = FrameSeconds(MakingScript(clips) + "stop();\n", std::max(frames, 50), nullptr, nullptr, &first);
        if (frame < 0 || idle < 0) return 1;
        std::printf("%8d %12.1f %12.1f %14.2f %10.3f %11.2f %8s\n", clips, make * 1e3, frame * 1e3, frame * 1e6 / clips,
                    idle * 1e3, first * 1e3, lastX.c_str());
    }
    return 0;
}
