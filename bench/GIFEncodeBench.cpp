// The whole SWF-to-GIF encode: 100 true-colour frames of 640 x 480 become one animated GIF
// (octree palette of 256 colours with Floyd-Steinberg per frame, a looping extension, a graphic
// control extension per frame, LZW or run-length coding). Milliseconds per frame and file size,
// side by side with ImageMagick (the same whole encode, and the LZW writing alone) and gifsicle
// (the LZW writing alone; it cannot reduce true-colour frames). Everything single-threaded.
//
// Usage: gif_encode_bench [frames folder] [frame count] [ours [photo]]
// With "ours" only our own encode is timed (five passes instead of three), for quick comparisons;
// "photo" then leaves out the drawn frames.
// Two sets of frames: "drawn", anti-aliased shapes moving over a gradient, like captured movie
// frames, made here; and "photo", the photographic frames of the colour-reduction benchmark, made
// with ImageMagick when the folder does not hold them yet. The folder defaults to
// $TMPDIR/fw-gif-bench-frames.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GIFBenchFrames.h"
#include "gif/GIFImageModel.h"

namespace {

using namespace gifbench;

// Our own stages are timed in this thread's CPU time, so that other work on a busy machine does
// not count; the other programs' runs are timed on the wall clock.
struct TClock {
    using time_point = double;
    static double now() {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + 1e-9 * static_cast<double>(time.tv_nsec);
    }
};

double Since(TClock::time_point start) { return TClock::now() - start; }

// Page faults of this thread so far: on a virtual machine each fresh page costs microseconds.
long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

int64_t FileSize(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary | std::ios::ate);
    return file ? static_cast<int64_t>(file.tellg()) : -1;
}

double BestSecondsOf(const std::string& command) {
    double best = 1e30;
    for (int pass = 0; pass < 3; ++pass) best = std::min(best, SecondsOf(command));
    return best;
}

struct TOurs {
    double importSeconds = 1e30;   // AddFrame: reduction, dithering, import, extensions
    double lzwSeconds = 1e30;      // SaveToFile with LZW
    double rleSeconds = 1e30;      // SaveToFile with run-length codes
    int64_t lzwSize = 0;
    int64_t rleSize = 0;
    long importFaults = 0;         // page faults of the last pass's stages
    long lzwFaults = 0;
};

// The converter's sequence, timed; the best of three passes of each stage.
TOurs EncodeOurs(const std::vector<TFrame>& frames, const std::string& lzwFile, const std::string& rleFile,
                 int passes) {
    TOurs ours;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<std::unique_ptr<TBitmap>> bitmaps;
        for (const TFrame& frame : frames) bitmaps.push_back(ToBitmap(frame));
        TGIFImage image;
        image.SetReductionMethod(crmOctree);
        image.SetDitherKind(dkFloydSteinberg);
        long faults = PageFaults();
        auto start = TClock::now();
        for (const auto& bitmap : bitmaps) {
            TGIFSubImage& frame = *image.Images()[image.AddFrame(*bitmap)];
            if (image.Images().Count() == 1)
                frame.Extensions().AddItem(std::make_unique<TGIFAppExtNSLoop>(frame));
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
            control->SetDelayTime(4);
            frame.Extensions().AddItem(std::move(control));
        }
        ours.importSeconds = std::min(ours.importSeconds, Since(start));
        ours.importFaults = PageFaults() - faults;

        image.SetEncoderKind(ekLZW);
        faults = PageFaults();
        start = TClock::now();
        image.SaveToFile(lzwFile);
        ours.lzwSeconds = std::min(ours.lzwSeconds, Since(start));
        ours.lzwFaults = PageFaults() - faults;
        image.SetEncoderKind(ekRunLength);
        start = TClock::now();
        image.SaveToFile(rleFile);
        ours.rleSeconds = std::min(ours.rleSeconds, Since(start));
    }
    ours.lzwSize = FileSize(lzwFile);
    ours.rleSize = FileSize(rleFile);
    return ours;
}

void Row(const char* what, double seconds, int count, int64_t size) {
    if (size >= 0)
        std::printf("  %-58s %9.2f %11lld\n", what, 1000 * seconds / count, static_cast<long long>(size));
    else
        std::printf("  %-58s %9.2f %11s\n", what, 1000 * seconds / count, "");
}

void RunSet(const char* name, const std::vector<TFrame>& frames, const std::string& folder,
            const char* prefix, bool oursOnly) {
    const int count = static_cast<int>(frames.size());
    std::string ppms;
    for (int i = 0; i < count; ++i) ppms += " '" + FrameName(folder, prefix, i) + "'";
    const std::string ours = folder + "/" + prefix + "ours.gif";
    const std::string oursRLE = folder + "/" + prefix + "ours-rle.gif";

    std::printf("\n%s: %d frames of %dx%d%43s %11s\n", name, count, frames[0].width, frames[0].height,
                "ms/frame", "file bytes");
    const TOurs result = EncodeOurs(frames, ours, oursRLE, oursOnly ? 5 : 3);
    Row("ours: reduce + import (octree 256, Floyd-Steinberg)", result.importSeconds, count, -1);
    Row("ours: write, LZW", result.lzwSeconds, count, result.lzwSize);
    Row("ours: write, run-length codes", result.rleSeconds, count, result.rleSize);
    Row("ours: whole encode, LZW", result.importSeconds + result.lzwSeconds, count, result.lzwSize);
    std::printf("  ours: page faults per frame, reduce + import %ld, write LZW %ld\n",
                result.importFaults / count, result.lzwFaults / count);
    if (oursOnly) return;

    // ImageMagick's whole encode of the same frames, less its reading of them. One pass: it is
    // slow.
    const std::string magick = "convert -limit thread 1";
    const std::string imFile = folder + "/" + prefix + "magick.gif";
    const double imRead = BestSecondsOf(magick + ppms + " null:");
    const double imWhole = SecondsOf(magick + ppms + " -dither FloydSteinberg -colors 256 -delay 4 -loop 0 '" +
                                     imFile + "'");
    Row("ImageMagick: whole encode (-colors 256, FloydSteinberg)", imWhole - imRead, count, FileSize(imFile));

    // The LZW writing of our reduced frames. Neither program writes without decoding first, so
    // both figures hold the decoding of our file too; gifsicle encodes anew only when it changes
    // something, here the interlacing.
    const std::string imCopy = folder + "/" + prefix + "magick-copy.gif";
    const double imRewrite = BestSecondsOf(magick + " '" + ours + "' '" + imCopy + "'");
    Row("ImageMagick: decode + write our frames, LZW", imRewrite, count, FileSize(imCopy));
    const std::string interlaced = folder + "/" + prefix + "interlaced.gif";
    const std::string gsCopy = folder + "/" + prefix + "gifsicle.gif";
    SecondsOf("gifsicle -w --interlace '" + ours + "' -o '" + interlaced + "'");
    const double gifsicle = BestSecondsOf("gifsicle -w --no-interlace '" + interlaced + "' -o '" + gsCopy + "'");
    Row("gifsicle: decode + write our frames, LZW", gifsicle, count, FileSize(gsCopy));
}

}  // namespace

int main(int argc, char** argv) {
    const char* temp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : std::string(temp ? temp : "/tmp") + "/fw-gif-bench-frames";
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const bool oursOnly = argc > 3 && std::string(argv[3]) == "ours";
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return 1;

    const bool photoOnly = oursOnly && argc > 4 && std::string(argv[4]) == "photo";
    std::vector<TFrame> drawn;
    for (int i = 0; i < (photoOnly ? 0 : count); ++i) {
        drawn.push_back(DrawnFrame(i, 640, 480));
        WritePPM(FrameName(folder, "drawn_", i), drawn.back());
    }
    if (!photoOnly) RunSet("drawn", drawn, folder, "drawn_", oursOnly);

    std::vector<TFrame> photo(static_cast<size_t>(count));
    for (int i = 0, made = 0; i < count; ++i) {
        if (ReadPPM(FrameName(folder, "frame_", i), photo[static_cast<size_t>(i)])) continue;
        if (made++) {
            std::fprintf(stderr, "cannot read frame %d in %s\n", i, folder.c_str());
            return 1;
        }
        std::printf("making %d photographic frames in %s\n", count, folder.c_str());
        MakePhotoFrames(folder, count);
        i = -1;
    }
    RunSet("photo", photo, folder, "frame_", oursOnly);
    return 0;
}
