// Reading PNG files that declare more than they hold: 57-byte files (signature, header, one
// chunk that declares 1 GB and holds nothing, end) are read, each in a child process of its own,
// which reports how long the failed read took and its peak memory.
//
// Usage: png_limits_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "imageio/pngfilt.h"

namespace {

void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(body.size() >> shift));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = start; i < png.size(); ++i) {
        crc ^= png[i];
        // A bitwise reflected CRC-32: 0u - (crc & 1) is all ones only when the low bit is set, so
        // the polynomial is XORed in only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    // The CRC covers the type and body but not the length, which is why start is taken after the
    // length bytes.
    crc ^= 0xFFFFFFFF;
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
}

// Each case reads in a forked child, so its peak memory is measured in a process of its own and a
// case that exhausts memory ends only that child; stdout is flushed first so buffered text is not
// printed twice.
void ReadInChild(const char* what, const std::vector<uint8_t>& png) {
    std::fflush(stdout);
    if (fork() == 0) {
        TMemoryStream stream;
        stream.WriteBuffer(png.data(), int64_t(png.size()));
        stream.SetPosition(0);
        TIEBitmap bitmap;
        TIOParamsVals params(nullptr);
        // The reader signals failure through this flag, printed as "failed".
        bool aborted = false;
        TProgressRec progress;
        progress.Aborting = &aborted;
        const auto start = std::chrono::steady_clock::now();
        ReadPNGStream(stream, bitmap, params, progress, false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("  %-40s %s %8.3f s %8.0f MB\n", what, aborted ? "failed" : "read  ", seconds,
                    usage.ru_maxrss / 1024.0);
        std::fflush(stdout);
        // _exit leaves without flushing the stdio buffers copied from the parent a second time.
        _exit(0);
    }
    int status = 0;
    // The parent waits, so cases run one at a time and their lines stay in order.
    wait(&status);
}

}  // namespace

int main() {
    // An IHDR body: big-endian width and height, bit depth 8, then colour type 2 (RGB) or 6
    // (RGBA).
    const std::vector<uint8_t> small = {0, 0, 0, 16, 0, 0, 0, 16, 8, 2, 0, 0, 0};         // 16 x 16 RGB
    const std::vector<uint8_t> gigabyte = {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0};  // 16384 x 16384 RGBA
    const struct {
        const char* what;
        const std::vector<uint8_t>& header;
        const char* type;
    } cases[] = {
        {"text chunk of 1 GB", small, "tEXt"},
        {"unknown chunk of 1 GB", small, "quUx"},
        {"image data chunk of 1 GB", small, "IDAT"},
        {"1 GB image, image data chunk of 1 GB", gigabyte, "IDAT"},
    };
    std::printf("57-byte PNG files%33s %10s %11s\n", "", "time", "peak memory");
    for (const auto& c : cases) {
        std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
        AppendChunk(png, "IHDR", c.header);
        // The declared length 0x40000000 is 1,073,741,824 bytes, followed by no body but four zero
        // bytes where the CRC goes: 8 + 25 + 12 + 12 = 57 bytes per file.
        png.insert(png.end(), {0x40, 0, 0, 0});
        png.insert(png.end(), c.type, c.type + 4);
        png.insert(png.end(), {0, 0, 0, 0});
        AppendChunk(png, "IEND", {});
        ReadInChild(c.what, png);
    }
    return 0;
}
