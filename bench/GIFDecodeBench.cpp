// GIF decoding: an animation of 640 x 480 noisy frames (about 8 MB), made here with our encoder,
// is decoded three ways, and a small crafted file with a huge screen is loaded.
//   - the codec: loading the whole animation from memory, then rendering every frame to a bitmap
//     (the best of ten passes); beside it giflib's DGifSlurp in this process on the same bytes (the
//     same work as the codec's load: every frame's data decoded to indices), and giflib's gif2rgb
//     and ImageMagick decoding the same file;
//   - the image library's GIF reader, frame by frame as the multi-image loader reads it, once
//     from a file and once from memory;
//   - a 61 KB file declaring a 57994 x 44408 screen and frames as large as its data allows:
//     the time to load it and the peak memory of doing so (in a child process of its own).
//
// Usage: gif_decode_bench [folder] [frame count]
// The folder (default fw-gif-decode-bench in the temporary folder) receives the files.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "gif/GIFImageModel.h"
#include "imageio/giffilter.h"

namespace {

using TClock = std::chrono::steady_clock;

double Since(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// This thread's CPU time: the in-process figures, which other work on a busy machine does not
// inflate.
double CpuNow() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + 1e-9 * static_cast<double>(time.tv_nsec);
}

double SecondsOf(const std::string& command) {
    const auto start = TClock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return Since(start);
}

// A gradient under a moving disc with noise in every pixel, so that the LZW data stays large.
std::unique_ptr<TBitmap> NoisyFrame(int index, int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    std::mt19937 random(static_cast<uint32_t>(index));
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int dx = x - (100 + index * 15) % width, dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < 90 * 90;
            const int noise = static_cast<int>(random() % 48);
            row[3 * x] = static_cast<uint8_t>(disc ? 40 + noise : (x * 200 / width) + noise / 2);
            row[3 * x + 1] = static_cast<uint8_t>(disc ? 200 - noise : (y * 200 / height) + noise / 2);
            row[3 * x + 2] = static_cast<uint8_t>(disc ? 230 : 120 + noise);
        }
    }
    return bitmap;
}

// giflib's whole decode of a file held in memory; false when giflib refuses it.
bool GiflibSlurp(const std::vector<uint8_t>& bytes, int& frames) {
    struct TSource {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&bytes, 0};
    auto read = [](GifFileType* gif, GifByteType* buffer, int count) -> int {
        auto* from = static_cast<TSource*>(gif->UserData);
        const size_t n = std::min(static_cast<size_t>(count), from->bytes->size() - from->at);
        std::copy_n(from->bytes->data() + from->at, n, buffer);
        from->at += n;
        return static_cast<int>(n);
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&source, read, &error);
    if (!gif) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK;
    frames = gif->ImageCount;
    DGifCloseFile(gif, &error);
    return ok;
}

// Screen 57994 x 44408 and two frames of 14000 x 14000, as large as the reader lets through, whose
// data is one clear code and then noise: a 61 KB file that can fill almost nothing of what it
// declares.
void WriteCraftedFile(const std::string& fileName) {
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 0x8A, 0xE2, 0x78, 0xAD, 0x80, 0, 0,
                                  0, 0, 0, 255, 255, 255};
    std::mt19937 random(5);
    for (int frame = 0; frame < 2; ++frame) {
        const uint16_t width = 14000, height = 14000;
        bytes.insert(bytes.end(), {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                   uint8_t(height >> 8), 0, 2});
        for (int block = 0; block < 119; ++block) {
            bytes.push_back(255);
            for (int i = 0; i < 255; ++i) bytes.push_back(block == 0 && i == 0 ? 0x04 : uint8_t(random()));
        }
        bytes.push_back(0);
    }
    bytes.push_back(0x3B);
    FILE* file = std::fopen(fileName.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Loads the crafted file in a child process; the child's peak memory is its own.
void LoadCraftedFile(const std::string& fileName) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const auto start = TClock::now();
        TGIFImage image;
        try {
            image.LoadFromFile(fileName);
        } catch (const std::exception& error) {
            std::printf("  (the load failed: %s)\n", error.what());
        }
        const double seconds = Since(start);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("  crafted 61 KB file, 57994x44408 screen: %d frames, %.3f s, peak memory %.0f MB\n",
                    image.Images().Count(), seconds, usage.ru_maxrss / 1024.0);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder =
        argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "fw-gif-decode-bench").string();
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return 1;

    // The crafted file first, before this process has grown.
    const std::string crafted = folder + "/crafted.gif";
    WriteCraftedFile(crafted);
    std::printf("crafted file\n");
    LoadCraftedFile(crafted);

    const std::string animation = folder + "/noisy.gif";
    {
        TGIFImage image;
        image.SetReductionMethod(crmOctree);
        image.SetDitherKind(dkNearest);
        for (int i = 0; i < count; ++i) image.AddFrame(*NoisyFrame(i, 640, 480));
        image.SaveToFile(animation);
    }
    TMemoryStream file;
    file.LoadFromFile(animation);
    std::printf("\nanimation: %d frames of 640x480, %.2f MB%24s\n", count, file.Size() / 1048576.0, "ms/frame");

    double load = 1e30, render = 1e30;
    for (int pass = 0; pass < 10; ++pass) {
        TGIFImage image;
        file.SetPosition(0);
        double start = CpuNow();
        image.LoadFromStream(file);
        load = std::min(load, CpuNow() - start);
        start = CpuNow();
        for (int i = 0; i < image.Images().Count(); ++i) image.Images()[i]->FrameBitmap();
        render = std::min(render, CpuNow() - start);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    std::copy_n(static_cast<const uint8_t*>(file.Memory()), bytes.size(), bytes.data());
    double slurp = 1e30;
    for (int pass = 0; pass < 10; ++pass) {
        int frames = 0;
        const double start = CpuNow();
        if (!GiflibSlurp(bytes, frames) || frames != count) std::fprintf(stderr, "giflib failed\n");
        slurp = std::min(slurp, CpuNow() - start);
    }
    // The same load from the file, which the codec reads through a window of 64 KB.
    double fromFileLoad = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
        TGIFImage image;
        const auto start = std::chrono::steady_clock::now();
        image.LoadFromFile(animation);
        fromFileLoad = std::min(fromFileLoad, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("  ours: load from memory                          %9.2f\n", 1000 * load / count);
    std::printf("  ours: load from the file (wall clock)           %9.2f\n", 1000 * fromFileLoad / count);
    std::printf("  giflib DGifSlurp from memory                    %9.2f\n", 1000 * slurp / count);
    std::printf("  ours: render every frame to a bitmap            %9.2f\n", 1000 * render / count);
    double giflib = 1e30, magick = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
        giflib = std::min(giflib, SecondsOf("gif2rgb -o /dev/null '" + animation + "' 2>/dev/null"));
        magick = std::min(magick, SecondsOf("convert -limit thread 1 '" + animation + "' null: "));
    }
    std::printf("  giflib gif2rgb: decode, compose, write RGB      %9.2f\n", 1000 * giflib / count);
    std::printf("  ImageMagick: decode and compose                 %9.2f\n", 1000 * magick / count);

    // The image library's reader, one call per frame, each reading the file from its start.
    auto readEveryFrame = [&](TStream& stream) {
        const auto start = TClock::now();
        for (int i = 0; i < count; ++i) {
            stream.SetPosition(0);
            TIEBitmap bitmap;
            TIOParamsVals params(nullptr);
            params.GIFImageIndex = i;
            std::unique_ptr<TIEMask> mask;
            bool aborted = false;
            TProgressRec progress;
            progress.Aborting = &aborted;
            int32_t frames = 0;
            ReadGIFStream(stream, bitmap, frames, false, mask, false, progress, params);
            if (aborted) std::fprintf(stderr, "frame %d failed\n", i);
        }
        return Since(start);
    };
    TFileStream onDisk(animation, fmOpenRead);
    const double fromFile = readEveryFrame(onDisk);
    const double fromMemory = readEveryFrame(file);
    std::printf("\nimage library reader, every frame in turn     %12s\n", "s in all");
    std::printf("  from the file                                   %9.2f\n", fromFile);
    std::printf("  from memory                                     %9.2f\n", fromMemory);
    return 0;
}
