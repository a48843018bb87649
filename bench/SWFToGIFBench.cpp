// Times the SWF-to-GIF conversion of a generated 100-frame 640 x 480 movie: frame by frame into
// an animated GIF and into a PNG series, and real time into a GIF. The frame pacing of the capture
// is measured apart: once with the real clock, once with a clock that jumps over the waits.
// Beside them, what a conversion cannot avoid: rendering every frame with the player alone, and
// reducing and encoding the rendered frames into a GIF alone; the capture's own cost is what a
// frame-by-frame conversion takes beyond those two. Each GIF's frame count and size are printed.
//   build/bench/bench/swf_to_gif_bench [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/CaptureForm.h"
#include "app/Languages.h"
#include "app/SWFToGIF.h"
#include "gif/GIFImageModel.h"
#include "player/SWFPlayer.h"
#include "forms/Forms.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsShapes.h"
#include "swf/SWFTools.h"

namespace {

std::string MakeMovie(const std::string& Path) {
    const int width = 640, height = 480, frames = 100;
    TFlashMovie movie(0, 0, width * 20, height * 20, 12, false);
    movie.SetSystemCoord(true);
    TFlashShape* back = movie.AddRectangle(0, 0, width, height);
    back->SetSolidFill(MakeSWFRGBA(30, 60, 120, 255));
    movie.PlaceObject(back, 1);
    for (int f = 0; f < frames; ++f) {
        if (f > 0) movie.RemoveObject(2, nullptr);
        TFlashShape* box = movie.AddRectangle(f * 5, f * 3, f * 5 + 120, f * 3 + 90);
        box->SetSolidFill(MakeSWFRGBA(uint8_t(255 - f * 2), uint8_t(f * 2), 80, 255));
        movie.PlaceObject(box, 2);
        movie.ShowFrame();
    }
    movie.MakeData();
    movie.SaveToFile(Path);
    return Path;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string folder = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "swf_to_gif_bench/").string();
    std::filesystem::create_directories(folder);
    const std::string movie = MakeMovie(folder + "/movie.swf");
    TLanguageFile language("");
    using TClock = std::chrono::steady_clock;
    auto since = [](TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); };
    // The unavoidable parts: rendering the frames, then reducing and encoding them.
    std::vector<std::unique_ptr<TBitmap>> rendered;
    double renderSeconds = 0, encodeSeconds = 0;
    {
        TSWFPlayer player;
        player.LoadFromFile(movie);
        const auto start = TClock::now();
        for (int32_t f = 0; f < player.TotalFrames(); ++f) {
            player.GotoFrame(f);
            auto frame = std::make_unique<TBitmap>();
            frame->SetPixelFormat(TPixelFormat::pf24bit);
            player.Render(*frame, player.StageWidth(), player.StageHeight());
            rendered.push_back(std::move(frame));
        }
        renderSeconds = since(start);
        const auto encodeStart = TClock::now();
        TGIFImage gif;
        gif.SetReductionMethod(crmOctree);
        gif.SetDitherKind(dkFloydSteinberg);
        for (auto& frame : rendered) AddGIFFrame(gif, *frame, false, 83, 0);
        gif.SaveToFile(folder + "/encoded-only.gif");
        encodeSeconds = since(encodeStart);
    }
    const double frames = double(rendered.size());
    std::printf("%-40s %6.2f s (%.1f ms a frame)\n", "render only", renderSeconds, renderSeconds * 1000 / frames);
    std::printf("%-40s %6.2f s (%.1f ms a frame)\n", "reduce and encode only (F-S)", encodeSeconds, encodeSeconds * 1000 / frames);
    struct Run { const char* name; int convertMode, mode; bool jump; };
    for (const Run& run : {Run{"frame by frame, GIF, real clock", 0, 1, false}, Run{"frame by frame, GIF, no waits", 0, 1, true},
                           Run{"frame by frame, PNG series, no waits", 1, 1, true},
                           Run{"real time, GIF, real clock", 0, 0, false}}) {
        auto capture = std::make_unique<TFormPublishImage>(nullptr, language);
        uint64_t now = 1000;
        if (run.jump) {
            Application().SetClock([&now] { return now; });
            capture->WaitStep = [&now] {
                now += 5;
                Application().ProcessMessages();
            };
        }
        TSWF2GIFOption option;
        option.bFrameRate = false;
        option.bMaxFrame = false;
        option.iConvertMode = run.convertMode;
        option.iImageFormat = 1;
        option.iMode = run.mode;
        option.iOutputFolder = 1;
        option.StrOutputFolder = W(folder);
        const auto start = std::chrono::steady_clock::now();
        const TBatchResult batch = ConvertSWFBatch({movie}, option, capture, language);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Application().SetClock({});
        std::printf("%-40s %6.2f s (%.1f ms a frame, %.2f x render + encode), %zu file(s), %zu error(s)\n", run.name,
                    seconds, seconds * 1000 / frames, seconds / (renderSeconds + encodeSeconds), batch.Written.size(),
                    batch.Errors.size());
        if (run.convertMode == 0 && !batch.Written.empty()) {
            TGIFImage written;
            written.LoadFromFile(batch.Written[0]);
            std::printf("%-40s %d frames, %.1f KB\n", "", written.Images().Count(),
                        double(std::filesystem::file_size(batch.Written[0])) / 1024);
        }
    }
    return 0;
}
