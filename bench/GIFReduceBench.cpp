// Colour reduction of 640 x 480 photographic frames to 256 colours (octree palette, each
// ditherer), timed and scored by PSNR, side by side with ImageMagick's
// "-colors 256 -dither FloydSteinberg" on the same frames, both single-threaded.
//
// Usage: gif_reduce_bench [frames folder] [frame count]
// The frames are PPM files made once with ImageMagick from its built-in rose image blended with a
// fractal plasma and noise, as panned and hue-shifted crops; the folder defaults to
// $TMPDIR/fw-gif-bench-frames.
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
#include "gif/GIFImage.h"

namespace {

using namespace gifbench;

void MakeFrames(const std::string& folder, int count) {
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) std::exit(1);
    MakePhotoFrames(folder, count);
}

double PSNR(const uint8_t* a, const uint8_t* b, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    double mse = sum / double(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The RGB pixels of an 8-bit palette bitmap.
std::vector<uint8_t> PaletteToRGB(TBitmap& bitmap) {
    PALETTEENTRY entries[256] = {};
    GetPaletteEntries(bitmap.Palette(), 0, 256, entries);
    std::vector<uint8_t> rgb(static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3);
    size_t at = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            const PALETTEENTRY& entry = entries[row[x]];
            rgb[at++] = entry.peRed;
            rgb[at++] = entry.peGreen;
            rgb[at++] = entry.peBlue;
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv) {
    const char* temp = std::getenv("TMPDIR");
    std::string folder = argc > 1 ? argv[1] : std::string(temp ? temp : "/tmp") + "/fw-gif-bench-frames";
    int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

    std::vector<TFrame> frames(count);
    bool made = false;
    for (int i = 0; i < count; ++i) {
        if (ReadPPM(FrameName(folder, "frame_", i), frames[i])) continue;
        if (made) {
            std::fprintf(stderr, "cannot read frame %d in %s\n", i, folder.c_str());
            return 1;
        }
        std::printf("making %d frames in %s\n", count, folder.c_str());
        MakeFrames(folder, count);
        made = true;
        i = -1;
    }

    // Ours: the octree palette with every ditherer; the best of three passes.
    static const char* kNames[] = {"Nearest", "FloydSteinberg", "Stucki", "Sierra",
                                   "JaJuNI", "SteveArche", "Burkes"};
    std::printf("%d frames of %dx%d\n\n%-34s %10s %8s\n", count, frames[0].width, frames[0].height,
                "reduction to 256 colours", "ms/frame", "PSNR dB");
    for (int kind = dkNearest; kind <= dkBurkes; ++kind) {
        double best = 1e30, psnrSum = 0;
        for (int pass = 0; pass < 3; ++pass) {
            double seconds = 0;
            psnrSum = 0;
            for (const TFrame& frame : frames) {
                std::unique_ptr<TBitmap> source = ToBitmap(frame);
                auto start = std::chrono::steady_clock::now();
                std::unique_ptr<TBitmap> reduced = ReduceBitmapColors(*source, crmOctree, kind, nullptr, 8);
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::vector<uint8_t> rgb = PaletteToRGB(*reduced);
                psnrSum += PSNR(rgb.data(), frame.rgb.data(), rgb.size());
            }
            best = std::min(best, seconds);
        }
        std::printf("ours: octree + %-19s %10.2f %8.2f\n", kNames[kind], 1000 * best / count, psnrSum / count);
    }

    // ImageMagick, one process per frame: the time of reading, quantizing and writing a frame
    // less the time of reading and writing it alone.
    double readOnly = 0, quantized = 0;
    for (int i = 0; i < count; ++i) {
        const std::string command = "convert -limit thread 1 '" + FrameName(folder, "frame_", i) + "'";
        readOnly += SecondsOf(command + " -depth 8 '" + folder + "/copy.ppm'");
        quantized += SecondsOf(command + " -colors 256 -dither FloydSteinberg -depth 8 '" +
                               FrameName(folder, "im_", i) + "'");
    }
    double psnrSum = 0;
    for (int i = 0; i < count; ++i) {
        TFrame quantizedFrame;
        if (!ReadPPM(FrameName(folder, "im_", i), quantizedFrame)) {
            std::fprintf(stderr, "cannot read ImageMagick's frame %d\n", i);
            return 1;
        }
        psnrSum += PSNR(quantizedFrame.rgb.data(), frames[i].rgb.data(), quantizedFrame.rgb.size());
    }
    std::printf("%-34s %10.2f %8.2f\n", "ImageMagick -colors 256 FS",
                1000 * (quantized - readOnly) / count, psnrSum / count);
    return 0;
}
