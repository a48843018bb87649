// The TIFF codec on a 2400 x 1800 true-colour page: milliseconds to write and to read it back for
// each compression, and the file size, beside libtiff's tiffcp rewriting the same page with the
// same compression (read and write together). Single-threaded.
//
// Usage: tiff_codec_bench [work folder]   (default $TMPDIR or /tmp)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "imageio/tiffilt.h"

namespace {

using TClock = std::chrono::steady_clock;

double Since(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

double SecondsOf(const std::string& command) {
    const TClock::time_point start = TClock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : (tmp != nullptr ? tmp : "/tmp");
    constexpr int32_t Width = 2400, Height = 1800;
    TIEBitmap image(Width, Height, ie24RGB);
    // Smooth shading with fine texture, like a photograph.
    for (int32_t y = 0; y < Height; ++y) {
        TRGB* row = reinterpret_cast<TRGB*>(image.GetScanline(y));
        for (int32_t x = 0; x < Width; ++x) {
            const double v = std::sin(x * 0.01) * std::cos(y * 0.013);
            row[x] = TRGB{uint8_t(120 + 100 * v), uint8_t(x * 255 / Width), uint8_t((y * 255 / Height + (x * y) % 7) & 255)};
        }
    }
    std::printf("%-10s %10s %10s %12s %12s\n", "compression", "write ms", "read ms", "bytes", "tiffcp ms");
    const struct {
        const char* name;
        uint8_t code;
        const char* tiffcp;
    } cases[] = {{"none", 0, "none"}, {"lzw", 5, "lzw:2"}, {"packbits", 8, "packbits"}, {"deflate", 9, "zip"},
                 {"jpeg", 7, "jpeg -r 16"},
                 // Once more at the end: the first case pays for the process's first large buffers.
                 {"none again", 0, "none"}};
    for (const auto& c : cases) {
        double writeBest = 1e30, readBest = 1e30;
        int64_t bytes = 0;
        // Five passes: the first ones of a size pay for fresh memory pages.
        for (int pass = 0; pass < 5; ++pass) {
            TIOParamsVals params(nullptr);
            params.TIFFCompression = c.code;
            bool aborted = false;
            TProgressRec progress;
            progress.Aborting = &aborted;
            TMemoryStream stream;
            TClock::time_point start = TClock::now();
            WriteTIFFStream(stream, image, params, progress);
            writeBest = std::min(writeBest, Since(start));
            bytes = stream.Size();
            stream.SetPosition(0);
            TIEBitmap back;
            std::unique_ptr<TIEMask> alpha;
            int32_t pages = 0;
            start = TClock::now();
            ReadTIFFStream(back, stream, pages, false, false, true, alpha, false, progress, params);
            readBest = std::min(readBest, Since(start));
            if (aborted) std::printf("%s: failed\n", c.name);
            if (pass == 0 && c.code == 0) {
                std::ofstream out(folder + "/fw-tiff-bench.tif", std::ios::binary);
                out.write(reinterpret_cast<const char*>(stream.Memory()), std::streamsize(stream.Size()));
            }
        }
        double tiffcp = 1e30;
        for (int pass = 0; pass < 3; ++pass)
            tiffcp = std::min(tiffcp, SecondsOf("tiffcp -c " + std::string(c.tiffcp) + " '" + folder +
                                                "/fw-tiff-bench.tif' '" + folder + "/fw-tiff-bench-out.tif'"));
        std::printf("%-10s %10.1f %10.1f %12lld %12.1f\n", c.name, writeBest * 1000, readBest * 1000,
                    static_cast<long long>(bytes), tiffcp * 1000);
    }
    return 0;
}
