// Times the SWF-to-GIF conversion of a generated 100-frame 640 x 480 movie: frame by frame into
// an animated GIF and into a PNG series, and real time into a GIF. The frame pacing of the capture
// is measured apart: once with the real clock, once with a clock that jumps over the waits.
// Beside them, what a conversion cannot avoid: rendering every frame with the player alone, and
// encoding the rendered frames into a GIF alone (the streamed writer the capture uses, and the
// codec's image model for comparison); the capture's own cost is what a frame-by-frame conversion
// takes beyond those two. The program makes its capture window at start-up and keeps it from batch
// to batch, and so does the bench before any row, so that no row pays for the window system's
// start or for building the window. The frame-by-frame GIF on the real
// clock and the render and encode it is set against run alternately, Runs times each, and their
// medians are compared. Each GIF's frame count and size are printed.
// Then the same for a generated 30-frame movie whose changing frames have more than 256 colours
// (a gradient disc multiplied over a gradient), and for the visual movies of ../shared/avm1-tests
// (or $FLICKWRIGHT_AVM1_TESTS) that play three frames or more: frame by frame, and in real time
// for as many frames as their recording played, with the size gifsicle -O3 makes of each GIF when
// gifsicle is there.
//   build/bench/bench/swf_to_gif_bench [folder]
// With --memory, only the peak memory of frame-by-frame captures of 100 and 1,000 frames of
// 640 x 480, and the peak and the seconds a frame of 3 frames of an 8000 x 8000 stage, in a
// process of its own:
//   build/bench/bench/swf_to_gif_bench --memory [folder]
// With --batch, a fresh process's first conversion: ten 3-frame 640 x 480 movies in one batch, the
// capture window made first, against the load, render and encode of the same ten, in one process
// and then each side in fresh processes of its own; --batch-convert and --batch-reference run each
// side alone, for a whole-process timer (see BatchRows):
//   build/bench/bench/swf_to_gif_bench --batch [folder]
// With --profile, one conversion of a movie (a visual movie's test.swf, "generated" for the
// 100-frame movie or "gradient" for the 30-frame one of more than 256 colours) frame by frame
// ("fbf"), frame by frame into a PNG, GIF or JPEG series ("series", "series-gif", "series-jpg"; "large" for
// a 3-frame 4096 x 4096 movie) or in real time ("rt", Frames frames) after a
// warm-up one, with the clock jumping over
// the waits ("rt-clock": real time on the real clock, to see where processor time goes while the
// capture waits), beside its render and encode: for instruction counts that load on the machine
// does not change, e.g.
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*ProfiledConversion*'
//     --toggle-collect='*ProfiledRenderAndEncode*' build/release/bench/swf_to_gif_bench
//     --profile generated rt 100
// and callgrind_annotate --inclusive=yes gives each of the two.
// With --convert, the given movies in one batch as the convert button runs it, with the options
// named after them (fields of the SWF-to-GIF options, e.g. iMode=0 bMaxFrame=1 iMaxFrame=30;
// "jump" lets the clock jump over the capture's waits), writing into Folder; it prints the files
// written, the errors and the warnings, and the seconds taken: for odd and hostile movies under
// /usr/bin/time.
//   build/release/bench/swf_to_gif_bench --convert Folder movie.swf... [field=value...] [jump]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/CaptureForm.h"
#include "app/FormBuilding.h"
#include "app/Languages.h"
#include "app/SWFToGIF.h"
#include "gif/GIFAnimationWriter.h"
#include "gif/GIFImageModel.h"
#include "player/SWFPlayer.h"
#include "controls/UniForms.h"
#include "controls/UniStdCtrls.h"
#include "forms/Forms.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "swf/SWFTools.h"
#include "rtl/SysUtils.h"

namespace {

// A movie of Frames frames: a box moving over a flat background, all of it scaled with the stage
// (640 x 480 by default); Shade tints the background, so that movies of one size differ.
std::string MakeMovie(const std::string& Path, int frames = 100, int width = 640, int height = 480, uint8_t shade = 30) {
    TFlashMovie movie(0, 0, width * 20, height * 20, 12, false);
    movie.SetSystemCoord(true);
    TFlashShape* back = movie.AddRectangle(0, 0, width, height);
    back->SetSolidFill(MakeSWFRGBA(shade, 60, 120, 255));
    movie.PlaceObject(back, 1);
    const int scaleX = std::max(1, width / 640), scaleY = std::max(1, height / 480);
    for (int f = 0; f < frames; ++f) {
        if (f > 0) movie.RemoveObject(2, nullptr);
        const int x = f % 100 * 5 * scaleX, y = f % 100 * 3 * scaleY;
        TFlashShape* box = movie.AddRectangle(x, y, x + 120 * scaleX, y + 90 * scaleY);
        box->SetSolidFill(MakeSWFRGBA(uint8_t(255 - f % 100 * 2), uint8_t(f % 100 * 2), 80, 255));
        movie.PlaceObject(box, 2);
        movie.ShowFrame();
    }
    movie.MakeData();
    movie.SaveToFile(Path);
    return Path;
}

// A 640 x 480 movie of more than 256 colours that change from frame to frame: a disc of a radial
// gradient whose colours shift, placed with the multiply blend mode, moving over a stage-wide
// linear gradient. Each frame after the first is reduced to a palette of the rectangle that changed.
std::string MakeGradientMovie(const std::string& Path, int frames = 30) {
    TFlashMovie movie(0, 0, 640 * 20, 480 * 20, 12, false);
    movie.SetSystemCoord(true);
    TFlashShape* back = movie.AddRectangle(0, 0, 640, 480);
    back->SetLinearGradient({MakeSWFRGBA(240, 60, 40, 255), MakeSWFRGBA(60, 200, 240, 255), MakeSWFRGBA(250, 240, 90, 255)},
                            30);
    movie.PlaceObject(back, 1);
    for (int f = 0; f < frames; ++f) {
        if (f > 0) movie.RemoveObject(2, nullptr);
        const int x = 40 + f * 15, y = 60 + f * 7;
        TFlashShape* disc = movie.AddEllipse(x, y, x + 220, y + 220);
        disc->SetRadialGradient({MakeSWFRGBA(255, 255, 255, 255), MakeSWFRGBA(uint8_t(120 + f * 4), 90, 200, 255),
                                 MakeSWFRGBA(20, uint8_t(40 + f * 5), 60, 255)},
                                50, 50);
        movie.PlaceObject(disc, 2)->SetBlendMode(3);
        movie.ShowFrame();
    }
    movie.MakeData();
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    movie.SaveToFile(Path);
    return Path;
}

using TBenchClock = std::chrono::steady_clock;

double Since(TBenchClock::time_point start) { return std::chrono::duration<double>(TBenchClock::now() - start).count(); }

constexpr int Runs = 7;

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? 0 : Values[Values.size() / 2];
}

// The conversion of one movie as the convert button runs it in the program's capture window,
// with a clock that jumps over the capture's waits when Jump is set.
TBatchResult Convert(std::unique_ptr<TFormPublishImage>& Capture, const std::string& Movie, const std::string& Folder,
                     int ConvertMode, int Mode, bool Jump, const TLanguageFile& Language, int FrameLimit = -1,
                     int ImageFormat = 1) {
    uint64_t now = 1000;
    Capture->WaitStep = [] { Application().HandleMessage(); };
    if (Jump) {
        Application().SetClock([&now] { return now; });
        // A round of the program's wait lasts until the next timer is due (HandleMessage).
        Capture->WaitStep = [&now] {
            now += uint64_t(std::max(1, Application().IdleWait()));
            Application().ProcessMessages();
        };
    }
    TSWF2GIFOption option;
    option.bFrameRate = false;
    option.bMaxFrame = FrameLimit > 0;
    option.iMaxFrame = FrameLimit;
    option.iConvertMode = ConvertMode;
    option.iImageFormat = ImageFormat;
    option.iMode = Mode;
    option.iOutputFolder = 1;
    option.StrOutputFolder = W(Folder);
    TBatchResult batch = ConvertSWFBatch({Movie}, option, Capture, Language);
    Capture->WaitStep = [] { Application().HandleMessage(); };
    Application().SetClock({});
    return batch;
}

// What the frame-by-frame conversion cannot avoid for Movie: the player rendering each frame once
// at the stage size, and the capture's writer taking the frames (less the one-pixel border). A
// caller converting one movie after another may keep the frame bitmap and the writer's buffers
// from one to the next, as the capture does.
void RenderAndEncode(const std::string& Movie, const std::string& GIFPath, double& RenderSeconds,
                     double& EncodeSeconds, int32_t& Frames, TBitmap* KeptFrame = nullptr,
                     TGIFWriterBuffers* Buffers = nullptr) {
    TSWFPlayer player;
    player.LoadFromFile(Movie);
    const int32_t width = player.StageWidth(), height = player.StageHeight();
    int32_t frameWidth = 0, frameHeight = 0;
    GIFFrameSize(true, width, height, frameWidth, frameHeight);
    const int32_t inset = frameWidth < width ? 1 : 0;
    TGIFAnimationWriter writer(GIFPath, frameWidth, frameHeight, 0, dkFloydSteinberg, Buffers);
    TBitmap ownFrame;
    TBitmap& frame = KeptFrame ? *KeptFrame : ownFrame;
    frame.SetPixelFormat(TPixelFormat::pf24bit);
    RenderSeconds = EncodeSeconds = 0;
    Frames = player.TotalFrames();
    for (int32_t f = 0; f < Frames; ++f) {
        auto start = TBenchClock::now();
        player.GotoFrame(f);
        player.Render(frame, width, height);
        RenderSeconds += Since(start);
        start = TBenchClock::now();
        const ptrdiff_t stride = height > 1 ? frame.ScanLine(1) - frame.ScanLine(0) : 0;
        writer.AddFrame(frame.ScanLine(inset) + 3 * inset, stride, CaptureDelayMs(player.FrameRate()) / 10);
        EncodeSeconds += Since(start);
    }
    const auto start = TBenchClock::now();
    writer.Finish();
    EncodeSeconds += Since(start);
}

// What a real-time capture of Frames frames cannot avoid: the player playing the movie, a tick a
// frame, rendering each frame at the stage size, and the writer taking it whole.
void PlayRenderAndEncode(const std::string& Movie, const std::string& GIFPath, int32_t Frames, double& RenderSeconds,
                         double& EncodeSeconds) {
    TSWFPlayer player;
    player.LoadFromFile(Movie);
    const int32_t width = player.StageWidth(), height = player.StageHeight();
    TGIFAnimationWriter writer(GIFPath, width, height, 0, dkFloydSteinberg);
    TBitmap frame;
    frame.SetPixelFormat(TPixelFormat::pf24bit);
    RenderSeconds = EncodeSeconds = 0;
    player.Play();
    for (int32_t f = 0; f < Frames; ++f) {
        auto start = TBenchClock::now();
        if (f > 0) player.Tick();
        player.Render(frame, width, height);
        RenderSeconds += Since(start);
        start = TBenchClock::now();
        const ptrdiff_t stride = height > 1 ? frame.ScanLine(1) - frame.ScanLine(0) : 0;
        writer.AddFrame(frame.ScanLine(0), stride, CaptureDelayMs(player.FrameRate()) / 10);
        EncodeSeconds += Since(start);
    }
    const auto start = TBenchClock::now();
    writer.Finish();
    EncodeSeconds += Since(start);
}

double KB(const std::string& File) { return double(std::filesystem::file_size(File)) / 1024; }

// The size gifsicle -O3 makes of a GIF, or 0 without gifsicle.
double GifsicleO3KB(const std::string& GIF) {
    const std::string optimised = GIF + ".O3.gif";
    const std::string command = "gifsicle -O3 '" + GIF + "' -o '" + optimised + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return 0;
    const double size = KB(optimised);
    std::filesystem::remove(optimised);
    return size;
}

// The processor time the process has used so far (user and system), in seconds.
double CPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

int MemoryRows(const std::string& Folder) {
    TLanguageFile language("");
    auto capture = std::make_unique<TFormPublishImage>(nullptr, language);
    std::printf("%-40s %ld MB\n", "peak memory before any capture", PeakMB());
    for (int frames : {100, 1000}) {
        const std::string movie = MakeMovie(Folder + "/memory" + std::to_string(frames) + ".swf", frames);
        const auto start = TBenchClock::now();
        const TBatchResult batch = Convert(capture, movie, Folder, 0, 1, true, language);
        const double seconds = Since(start);
        std::printf("%-40s %ld MB peak, %.2f s, %.1f KB, %zu error(s)\n",
                    (std::to_string(frames) + " frames of 640 x 480, frame by frame").c_str(), PeakMB(), seconds,
                    batch.Written.empty() ? 0.0 : KB(batch.Written[0]), batch.Errors.size());
    }
    // A stage far larger than the screen: the view is fitted to the screen, the frames are
    // captured at the stage's size. On the real clock, so that the window opens and shows the
    // frames as it does for the user.
    const int bigFrames = 3, bigSide = 8000;
    const std::string big = MakeMovie(Folder + "/memory-big.swf", bigFrames, bigSide, bigSide);
    const auto start = TBenchClock::now();
    const TBatchResult batch = Convert(capture, big, Folder, 0, 1, false, language);
    const double seconds = Since(start);
    std::printf("%-40s %ld MB peak, %.2f s a frame, %.1f KB, %zu error(s)\n",
                (std::to_string(bigFrames) + " frames of " + std::to_string(bigSide) + " x " + std::to_string(bigSide) +
                 ", frame by frame")
                    .c_str(),
                PeakMB(), seconds / bigFrames, batch.Written.empty() ? 0.0 : KB(batch.Written[0]), batch.Errors.size());
    return 0;
}

// Kept out of line so that a profiler can count the first batch, the second and their render and
// encode apart (each notes its round, so that the linker cannot fold the two into one).
volatile int BatchRound = 0;

[[gnu::noinline]] TBatchResult FirstBatch(const std::vector<std::string>& Movies, const TSWF2GIFOption& Option,
                                          std::unique_ptr<TFormPublishImage>& Capture, const TLanguageFile& Language) {
    BatchRound = 1;
    return ConvertSWFBatch(Movies, Option, Capture, Language);
}

[[gnu::noinline]] TBatchResult SecondBatch(const std::vector<std::string>& Movies, const TSWF2GIFOption& Option,
                                           std::unique_ptr<TFormPublishImage>& Capture, const TLanguageFile& Language) {
    BatchRound = 2;
    return ConvertSWFBatch(Movies, Option, Capture, Language);
}

[[gnu::noinline]] void BatchRenderAndEncode(const std::string& Movie, const std::string& GIFPath, double& RenderSeconds,
                                            double& EncodeSeconds, int32_t& Frames, TBitmap& KeptFrame,
                                            TGIFWriterBuffers& Buffers) {
    RenderAndEncode(Movie, GIFPath, RenderSeconds, EncodeSeconds, Frames, &KeptFrame, &Buffers);
}

// What a phase of the batch rows took: the wall-clock time, the processor time in user and
// system mode, and the page faults (first touches of memory are minor faults).
struct TPhase {
    double Wall = 0, User = 0, System = 0;
    long Faults = 0;
};

class TPhaseTimer {
public:
    TPhaseTimer() : Start_(TBenchClock::now()) { getrusage(RUSAGE_SELF, &Usage_); }
    TPhase Stop() const {
        rusage now{};
        getrusage(RUSAGE_SELF, &now);
        const auto seconds = [](const timeval& To, const timeval& From) {
            return double(To.tv_sec - From.tv_sec) + double(To.tv_usec - From.tv_usec) / 1e6;
        };
        return {Since(Start_), seconds(now.ru_utime, Usage_.ru_utime), seconds(now.ru_stime, Usage_.ru_stime),
                now.ru_minflt + now.ru_majflt - Usage_.ru_minflt - Usage_.ru_majflt};
    }

private:
    TBenchClock::time_point Start_;
    rusage Usage_{};
};

void PrintPhase(const std::string& Name, const TPhase& Phase, const std::string& More = "") {
    std::printf("%-40s %6.3f s (user %.3f s, system %.3f s, %ld page faults)%s\n", Name.c_str(), Phase.Wall, Phase.User,
                Phase.System, Phase.Faults, More.c_str());
}

// The ten 3-frame 640 x 480 movies of the batch rows, made when Make is set or one is missing.
std::vector<std::string> BatchMovies(const std::string& Folder, bool Make) {
    std::vector<std::string> movies;
    for (int m = 0; m < 10; ++m) {
        const std::string path = Folder + "/batch" + std::to_string(m) + ".swf";
        movies.push_back(Make || !std::filesystem::exists(path) ? MakeMovie(path, 3, 640, 480, uint8_t(20 * m)) : path);
    }
    return movies;
}

TSWF2GIFOption BatchOption(const std::string& Folder) {
    TSWF2GIFOption option;
    option.bFrameRate = false;
    option.iConvertMode = 0;
    option.iImageFormat = 1;
    option.iMode = 1;
    option.iOutputFolder = 1;
    option.StrOutputFolder = W(Folder);
    return option;
}

// The program as a user's first conversion finds it: the window system started and the main
// window shown and painted, which loads the fonts of its buttons (the window system's) and of its
// labels (the text engine's). The capture window's buttons and labels are drawn with the same, so a
// batch in the program never loads them; a bench that left them to the batch would charge it with
// the program's start.
void StartWindowSystem() {
    TUniForm main(nullptr);
    main.SetBounds(0, 0, 320, 96);
    AddChild<TUniButton>(main, 8, 8, 112, 32)->SetCaption(u"Convert");
    AddChild<TUniLabel>(main, 8, 56, 200, 18)->SetCaption(u"SWF files");
    main.Show();
    main.Update();
    Application().ProcessMessages();
    main.Hide();
}

// Load, render and encode of each movie, as a converter without a window would run it: the
// movie loaded, its frames rendered and encoded, its GIF finished; the frame bitmap and the
// writer's buffers kept from movie to movie, as the capture keeps them.
void ReferenceBatch(const std::vector<std::string>& Movies, const std::string& Folder, double& RenderSeconds,
                    double& EncodeSeconds) {
    RenderSeconds = EncodeSeconds = 0;
    TBitmap frame;
    TGIFWriterBuffers buffers;
    for (size_t m = 0; m < Movies.size(); ++m) {
        double render = 0, encode = 0;
        int32_t frames = 0;
        BatchRenderAndEncode(Movies[m], Folder + "/batch-encoded" + std::to_string(m) + ".gif", render, encode, frames,
                             frame, buffers);
        RenderSeconds += render;
        EncodeSeconds += encode;
    }
}

// The phase named Name as a child process printed it (PrintPhase); false when it printed none.
bool ParsePhase(const std::string& Output, const std::string& Name, TPhase& Phase) {
    for (size_t at = 0; at < Output.size();) {
        const size_t end = std::min(Output.find('\n', at), Output.size());
        const std::string line = Output.substr(at, end - at);
        at = end + 1;
        if (line.rfind(Name, 0) != 0 || line.size() <= 41) continue;
        return std::sscanf(line.c_str() + 41, "%lf s (user %lf s, system %lf s, %ld page faults)", &Phase.Wall,
                           &Phase.User, &Phase.System, &Phase.Faults) == 4;
    }
    return false;
}

// What this program printed when run again with Argument and Folder; empty when it failed.
std::string RunSelf(const std::string& Argument, const std::string& Folder) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto quoted = [](const std::string& Text) {
        std::string out = "'";
        for (const char c : Text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    FILE* pipe = popen((quoted(self) + " " + Argument + " " + quoted(Folder) + " 2>/dev/null").c_str(), "r");
    if (!pipe) return "";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    return pclose(pipe) == 0 ? output : "";
}

// The batch and the reference each in a fresh process of its own, alternated, both after the
// window system's start (the program's state before a conversion): neither side finds memory,
// pages or caches that the other touched first. The medians of the timed phases alone.
void FreshProcessRows(const std::string& Folder) {
    constexpr int FreshRuns = 7;
    std::vector<double> batchWall, batchCPU, referenceWall, referenceCPU;
    for (int run = 0; run < FreshRuns; ++run) {
        TPhase batch, reference;
        if (!ParsePhase(RunSelf("--batch-convert", Folder), "10 movies of 3 frames converted", batch) ||
            !ParsePhase(RunSelf("--batch-reference", Folder), "load, render, encode of ten movies", reference)) {
            std::printf("fresh processes: a child run failed\n");
            return;
        }
        batchWall.push_back(batch.Wall);
        batchCPU.push_back(batch.User + batch.System);
        referenceWall.push_back(reference.Wall);
        referenceCPU.push_back(reference.User + reference.System);
    }
    std::printf("%-40s %6.3f s, processor %.3f s (median of %d fresh processes)\n", "batch alone", Median(batchWall),
                Median(batchCPU), FreshRuns);
    std::printf("%-40s %6.3f s, processor %.3f s\n", "load, render, encode alone", Median(referenceWall),
                Median(referenceCPU));
    std::printf("%-40s %6.2f x (processor time %.2f x)\n", "fresh batch / (load, render, encode)",
                Median(batchWall) / std::max(Median(referenceWall), 1e-9),
                Median(batchCPU) / std::max(Median(referenceCPU), 1e-9));
}

// A batch of ten short movies as the program's first conversion: the window system started and
// the capture window made, as at the program's start, then the ten converted frame by frame,
// against loading, rendering and encoding the same ten afterwards in the same process (the
// player's and the writer's first use paid by the batch), and the batch again. Run it in a
// process of its own. The reference is timed whole; the render and encode calls alone are shown
// beside it. Then the two sides in fresh processes, alternated (FreshProcessRows): the reference
// there pays the player's and the writer's first use as the batch does.
// For a whole-process timer, each side alone in a fresh process (the movies made by the first
// run): --batch-convert starts the window system, makes the capture window and converts the ten;
// --batch-reference starts the window system and loads, renders and encodes them without a
// capture window, e.g.
//   farm-bench -n 10 --vs 'build/release/bench/swf_to_gif_bench --batch-reference FOLDER'
//     -- build/release/bench/swf_to_gif_bench --batch-convert FOLDER
int BatchRows(const std::string& Folder, const std::string& Side) {
    const std::vector<std::string> movies = BatchMovies(Folder, Side.empty());
    const TSWF2GIFOption option = BatchOption(Folder);
    char text[160];
    if (Side == "reference") {
        // The program's state before a conversion, without the capture window: what rendering and
        // encoding alone cost in it.
        StartWindowSystem();
        TPhaseTimer timer;
        double renderSeconds = 0, encodeSeconds = 0;
        ReferenceBatch(movies, Folder, renderSeconds, encodeSeconds);
        std::snprintf(text, sizeof text, "; render %.3f s + encode %.3f s", renderSeconds, encodeSeconds);
        PrintPhase("load, render, encode of ten movies", timer.Stop(), text);
        return 0;
    }
    TPhaseTimer timer;
    StartWindowSystem();
    const TPhase windowSystem = timer.Stop();
    timer = TPhaseTimer();
    TLanguageFile language("");
    auto capture = std::make_unique<TFormPublishImage>(nullptr, language);
    const TPhase window = timer.Stop();
    timer = TPhaseTimer();
    const TBatchResult batch = FirstBatch(movies, option, capture, language);
    const TPhase converted = timer.Stop();
    double written = 0;
    for (const std::string& file : batch.Written) written += KB(file);
    PrintPhase("window system start", windowSystem);
    PrintPhase("capture window made", window);
    std::snprintf(text, sizeof text, ", %zu file(s) (%.1f KB), %zu error(s)", batch.Written.size(), written,
                  batch.Errors.size());
    PrintPhase(std::to_string(movies.size()) + " movies of 3 frames converted", converted, text);
    if (Side == "convert") return batch.Errors.empty() ? 0 : 1;
    double renderSeconds = 0, encodeSeconds = 0;
    timer = TPhaseTimer();
    ReferenceBatch(movies, Folder, renderSeconds, encodeSeconds);
    const TPhase reference = timer.Stop();
    // The same batch again in the same process: what the first one paid beyond it is its set-up.
    timer = TPhaseTimer();
    SecondBatch(movies, option, capture, language);
    const TPhase again = timer.Stop();
    PrintPhase("the same batch again", again);
    std::snprintf(text, sizeof text, "; render %.3f s + encode %.3f s", renderSeconds, encodeSeconds);
    PrintPhase("load, render, encode of the same", reference, text);
    const double base = std::max(reference.Wall, 1e-9);
    std::printf("%-40s %6.2f x (window made and batch: %.2f x; processor time %.2f x; again %.2f x; against "
                "render + encode calls alone %.2f x)\n",
                "batch / (load, render, encode)", converted.Wall / base, (window.Wall + converted.Wall) / base,
                (converted.User + converted.System) / std::max(reference.User + reference.System, 1e-9),
                again.Wall / base, converted.Wall / std::max(renderSeconds + encodeSeconds, 1e-9));
    FreshProcessRows(Folder);
    return batch.Errors.empty() ? 0 : 1;
}

// Visual movies of the shared reference folder that play three frames or more (at most eight),
// by path, with the number of frames their recording played.
std::vector<std::pair<std::string, int>> VisualMovies() {
    const char* variable = std::getenv("FLICKWRIGHT_AVM1_TESTS");
    const std::filesystem::path root = std::filesystem::path(variable ? variable : "../shared/avm1-tests") / "visual";
    std::vector<std::pair<std::string, int>> movies;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename() != "test.swf") continue;
        std::ifstream toml(it->path().parent_path() / "test.toml");
        std::string line;
        int frames = 0;
        while (std::getline(toml, line))
            if (line.rfind("num_frames", 0) == 0) frames = std::atoi(line.substr(line.find('=') + 1).c_str());
        if (frames >= 3) movies.emplace_back(it->path().string(), frames);
    }
    std::sort(movies.begin(), movies.end());
    if (movies.size() > 8) movies.resize(8);
    return movies;
}

// Kept out of line so that a profiler can count each apart.
[[gnu::noinline]] TBatchResult ProfiledConversion(std::unique_ptr<TFormPublishImage>& Capture, const std::string& Movie,
                                                  const std::string& Folder, int ConvertMode, bool RealTime,
                                                  bool RealClock, int Frames, const TLanguageFile& Language,
                                                  int ImageFormat) {
    return Convert(Capture, Movie, Folder, ConvertMode, RealTime ? 0 : 1, !RealClock, Language, RealTime ? Frames : -1,
                   ImageFormat);
}

[[gnu::noinline]] void ProfiledRenderAndEncode(const std::string& Movie, const std::string& GIFPath, bool RealTime,
                                               int Frames) {
    double render = 0, encode = 0;
    int32_t count = 0;
    if (RealTime) PlayRenderAndEncode(Movie, GIFPath, Frames, render, encode);
    else RenderAndEncode(Movie, GIFPath, render, encode, count);
}

int ProfileRow(const std::string& Movie, int ConvertMode, int ImageFormat, bool RealTime, bool RealClock, int Frames,
               const std::string& Folder) {
    TLanguageFile language("");
    auto window = std::make_unique<TFormPublishImage>(nullptr, language);
    window->Show();
    window->Close();
    const std::string movie = Movie == "generated" ? MakeMovie(Folder + "/movie.swf")
                              : Movie == "gradient" ? MakeGradientMovie(Folder + "/gradient_multiply/test.swf")
                              : Movie == "large"    ? MakeMovie(Folder + "/large.swf", 3, 4096, 4096)
                                                    : Movie;
    const auto run = [&](bool Profiled) {
        if (Profiled) {
            ProfiledRenderAndEncode(movie, Folder + "/profile-encoded.gif", RealTime, Frames);
            return ProfiledConversion(window, movie, Folder, ConvertMode, RealTime, RealClock, Frames, language,
                                      ImageFormat);
        }
        return Convert(window, movie, Folder, ConvertMode, RealTime ? 0 : 1, !RealClock, language, RealTime ? Frames : -1,
                       ImageFormat);
    };
    // A file the conversion rejects is reported as it is, not profiled: the direct render and
    // encode below take a movie that loads.
    const TBatchResult warmUp = run(false);
    if (!warmUp.Errors.empty()) {
        for (const auto& error : warmUp.Errors) std::printf("%s\n", A(error).c_str());
        return 1;
    }
    const TBatchResult batch = run(true);
    std::printf("%zu file(s), %zu error(s)\n", batch.Written.size(), batch.Errors.size());
    return batch.Errors.empty() ? 0 : 1;
}

// The --convert mode (see the top of the file).
int ConvertRows(const std::string& Folder, const std::vector<std::string>& Arguments) {
    TSWF2GIFOption option;
    option.bFrameRate = false;
    option.bMaxFrame = false;
    option.iOutputFolder = 1;
    option.StrOutputFolder = W(Folder);
    option.iMode = 1;
    bool jump = false;
    std::vector<std::string> movies;
    for (const std::string& argument : Arguments) {
        const size_t equals = argument.find('=');
        if (argument == "jump") {
            jump = true;
            continue;
        }
        if (equals == std::string::npos) {
            movies.push_back(argument);
            continue;
        }
        const std::string field = argument.substr(0, equals);
        const int value = std::atoi(argument.c_str() + equals + 1);
        int* const fields[] = {&option.iFrameRate, &option.iConvertMode, &option.iDither, &option.iLoop,
                               &option.iImageFormat, &option.iMaxFrame, &option.iMode};
        const char* const names[] = {"iFrameRate", "iConvertMode", "iDither", "iLoop", "iImageFormat", "iMaxFrame", "iMode"};
        bool* const flags[] = {&option.bFrameRate, &option.bLoop, &option.bMaxFrame};
        const char* const flagNames[] = {"bFrameRate", "bLoop", "bMaxFrame"};
        bool known = false;
        for (size_t n = 0; n < std::size(names); ++n)
            if (field == names[n]) {
                *fields[n] = value;
                known = true;
            }
        for (size_t n = 0; n < std::size(flagNames); ++n)
            if (field == flagNames[n]) {
                *flags[n] = value != 0;
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "unknown option %s\n", field.c_str());
            return 2;
        }
    }
    TLanguageFile language("");
    auto capture = std::make_unique<TFormPublishImage>(nullptr, language);
    uint64_t now = 1000;
    if (jump) {
        Application().SetClock([&now] { return now; });
        capture->WaitStep = [&now] {
            now += uint64_t(std::max(1, Application().IdleWait()));
            Application().ProcessMessages();
        };
    }
    const auto start = TBenchClock::now();
    const TBatchResult batch = ConvertSWFBatch(movies, option, capture, language);
    const double seconds = Since(start);
    Application().SetClock({});
    for (const std::string& file : batch.Written) std::printf("written %s\n", file.c_str());
    for (const WideString& error : batch.Errors) std::printf("error %s\n", A(error).c_str());
    for (const WideString& warning : batch.Warnings) std::printf("warning %s\n", A(warning).c_str());
    std::printf("%d of %d converted in %.2f s\n", batch.Converted, batch.Count, seconds);
    return batch.Errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each row as soon as it is measured
    const bool memory = argc > 1 && std::string(argv[1]) == "--memory";
    const std::string first = argc > 1 ? argv[1] : "";
    const bool batchOnly = first == "--batch" || first == "--batch-convert" || first == "--batch-reference";
    if (argc > 3 && first == "--convert") {
        std::filesystem::create_directories(argv[2]);
        return ConvertRows(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    if (argc > 3 && std::string(argv[1]) == "--profile") {
        const std::string folder = argc > 5 ? argv[5] : (std::filesystem::temp_directory_path() / "swf_to_gif_bench/").string();
        std::filesystem::create_directories(folder);
        const std::string mode = argv[3];
        const bool series = mode.rfind("series", 0) == 0;
        return ProfileRow(argv[2], series ? 1 : 0, mode == "series-gif" ? 2 : mode == "series-jpg" ? 0 : 1, mode.rfind("rt", 0) == 0, mode == "rt-clock", argc > 4 ? std::atoi(argv[4]) : 100, folder);
    }
    const int folderArgument = memory || batchOnly ? 2 : 1;
    const std::string folder = argc > folderArgument ? argv[folderArgument]
                                                     : (std::filesystem::temp_directory_path() / "swf_to_gif_bench/").string();
    std::filesystem::create_directories(folder);
    if (memory) return MemoryRows(folder);
    if (batchOnly) return BatchRows(folder, first == "--batch" ? "" : first.substr(8));
    const std::string movie = MakeMovie(folder + "/movie.swf");
    TLanguageFile language("");
    // Start-up: the capture window is made (and the window system started) before any row.
    auto window = std::make_unique<TFormPublishImage>(nullptr, language);
    window->Show();
    window->Close();
    // The unavoidable parts: rendering the frames, then encoding them, alternating with the
    // frame-by-frame conversion on the real clock.
    double renderSeconds = 0, encodeSeconds = 0, modelSeconds = 0;
    int32_t frameCount = 0;
    std::vector<double> renders, encodes, captures;
    for (int run = 0; run < Runs; ++run) {
        RenderAndEncode(movie, folder + "/encoded-only.gif", renderSeconds, encodeSeconds, frameCount);
        renders.push_back(renderSeconds);
        encodes.push_back(encodeSeconds);
        const auto start = TBenchClock::now();
        Convert(window, movie, folder, 0, 1, false, language);
        captures.push_back(Since(start));
    }
    renderSeconds = Median(renders);
    encodeSeconds = Median(encodes);
    std::vector<double> sums;
    for (int run = 0; run < Runs; ++run) sums.push_back(renders[size_t(run)] + encodes[size_t(run)]);
    {
        std::vector<std::unique_ptr<TBitmap>> rendered;
        TSWFPlayer player;
        player.LoadFromFile(movie);
        for (int32_t f = 0; f < player.TotalFrames(); ++f) {
            player.GotoFrame(f);
            auto frame = std::make_unique<TBitmap>();
            frame->SetPixelFormat(TPixelFormat::pf24bit);
            player.Render(*frame, player.StageWidth(), player.StageHeight());
            rendered.push_back(std::move(frame));
        }
        const auto start = TBenchClock::now();
        TGIFImage gif;
        gif.SetReductionMethod(crmOctree);
        gif.SetDitherKind(dkFloydSteinberg);
        for (auto& frame : rendered) AddGIFFrame(gif, *frame, false, 83, 0);
        gif.SaveToFile(folder + "/encoded-model.gif");
        modelSeconds = Since(start);
    }
    const double frames = double(frameCount);
    std::printf("%-40s %6.2f s (%.1f ms a frame)\n", "render only (median)", renderSeconds, renderSeconds * 1000 / frames);
    std::printf("%-40s %6.2f s (%.1f ms a frame), %.1f KB\n", "encode only, streamed writer (median)", encodeSeconds,
                encodeSeconds * 1000 / frames, KB(folder + "/encoded-only.gif"));
    std::printf("%-40s %6.2f s (%.1f ms a frame), %.1f KB\n", "encode only, image model (F-S)", modelSeconds,
                modelSeconds * 1000 / frames, KB(folder + "/encoded-model.gif"));
    const double capture = Median(captures), sum = Median(sums);
    std::printf("%-40s %6.2f s (%.1f ms a frame, %.2f x render + encode; runs %.2f-%.2f x)\n",
                "frame by frame, GIF, real clock (median)", capture, capture * 1000 / frames, capture / sum,
                *std::min_element(captures.begin(), captures.end()) / sum,
                *std::max_element(captures.begin(), captures.end()) / sum);
    struct Run { const char* name; int convertMode, mode; bool jump; int imageFormat = 1; };
    for (const Run& run : {Run{"frame by frame, GIF, no waits", 0, 1, true},
                           Run{"frame by frame, PNG series, no waits", 1, 1, true},
                           Run{"frame by frame, JPEG series, no waits", 1, 1, true, 0},
                           Run{"frame by frame, GIF series, no waits", 1, 1, true, 2},
                           Run{"real time, GIF, real clock", 0, 0, false}}) {
        const auto start = TBenchClock::now();
        const double cpuStart = CPUSeconds();
        const TBatchResult batch =
            Convert(window, movie, folder, run.convertMode, run.mode, run.jump, language, -1, run.imageFormat);
        const double seconds = Since(start), cpu = CPUSeconds() - cpuStart;
        std::printf("%-40s %6.2f s (%.1f ms a frame, %.2f x render + encode), %zu file(s), %zu error(s)\n", run.name,
                    seconds, seconds * 1000 / frames, seconds / (renderSeconds + encodeSeconds), batch.Written.size(),
                    batch.Errors.size());
        // On the real clock the time is the movie's; what the capture costs is its processor time.
        if (!run.jump)
            std::printf("%-40s processor time %.2f s, %.2f x render + encode\n", "", cpu,
                        cpu / (renderSeconds + encodeSeconds));
        if (run.convertMode == 0 && !batch.Written.empty()) {
            TGIFImage written;
            written.LoadFromFile(batch.Written[0]);
            std::printf("%-40s %d frames, %.1f KB (gifsicle -O3 of it %.1f KB)\n", "", written.Images().Count(),
                        KB(batch.Written[0]), GifsicleO3KB(batch.Written[0]));
        }
    }
    // The reference movies: the real capture path against the player's render and the writer,
    // alternately, Runs times each (medians).
    struct TMedians {
        double capture = 0, render = 0, encode = 0;
        TBatchResult batch;
    };
    const auto alternate = [](const auto& Unavoidable, const auto& Conversion) {
        std::vector<double> captures, renders, encodes;
        TMedians medians;
        for (int run = 0; run < Runs; ++run) {
            double render = 0, encode = 0;
            Unavoidable(render, encode);
            renders.push_back(render);
            encodes.push_back(encode);
            const auto start = TBenchClock::now();
            medians.batch = Conversion();
            captures.push_back(Since(start));
        }
        medians.capture = Median(captures);
        medians.render = Median(renders);
        medians.encode = Median(encodes);
        return medians;
    };
    std::vector<std::pair<std::string, int>> movies = VisualMovies();
    if (movies.empty()) std::printf("(no visual reference movies found: set FLICKWRIGHT_AVM1_TESTS)\n");
    // First the generated movie whose changing frames have more than 256 colours.
    movies.insert(movies.begin(), {MakeGradientMovie(folder + "/gradient_multiply/test.swf"), 30});
    for (const auto& movieAndFrames : movies) {
        const std::string& path = movieAndFrames.first;
        const int recorded = movieAndFrames.second;
        const std::string name = std::filesystem::path(path).parent_path().filename().string();
        const std::string copy = folder + "/" + name + ".swf";
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        const auto print = [&](const char* Mode, int32_t Frames, const TMedians& Medians) {
            const std::string gif = Medians.batch.Written.empty() ? std::string() : Medians.batch.Written[0];
            std::printf("%-28s %s %3d frames: capture %.3f s, render %.3f s + encode %.3f s = %.2f x; %.1f KB, "
                        "gifsicle -O3 %.1f KB\n",
                        name.c_str(), Mode, Frames, Medians.capture, Medians.render, Medians.encode,
                        Medians.capture / std::max(Medians.render + Medians.encode, 1e-9), gif.empty() ? 0.0 : KB(gif),
                        gif.empty() ? 0.0 : GifsicleO3KB(gif));
        };
        // Frame by frame, every frame of the timeline.
        int32_t count = 0;
        print("frame by frame,", count,
              alternate([&](double& Render, double& Encode) {
                  RenderAndEncode(copy, folder + "/" + name + "-encoded.gif", Render, Encode, count);
              }, [&] { return Convert(window, copy, folder, 0, 1, true, language); }));
        // In real time, as many frames as the recording played, with a clock that jumps over the
        // waits between them, against the player playing and rendering them and the writer.
        print("real time,     ", recorded,
              alternate([&](double& Render, double& Encode) {
                  PlayRenderAndEncode(copy, folder + "/" + name + "-played.gif", recorded, Render, Encode);
              }, [&] { return Convert(window, copy, folder, 0, 0, true, language, recorded); }));
        std::filesystem::remove(copy);
    }
    return 0;
}
