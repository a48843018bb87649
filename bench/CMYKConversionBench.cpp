// The per-pixel CMYK conversions with the built-in profile and with the formulas: the time to
// make the profile once, then pixels per second each way, on one thread and on four at once
// (the threads share the profile's transforms).
//
// Usage: cmyk_conversion_bench
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "imagecore/ieioservices.h"

namespace {

constexpr int PixelsPerThread = 1 << 20;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Converts PixelsPerThread colours both ways on each of threadCount threads; returns the
// conversions per second over all threads.
double Rate(int threadCount) {
    std::vector<std::thread> threads;
    std::vector<uint32_t> sinks(size_t(threadCount), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([t, &sinks] {
            uint32_t sink = 0;
            for (int i = 0; i < PixelsPerThread; ++i) {
                TRGB rgb;
                CMYKToRGB(int32_t(uint32_t(i) * 2654435761u), rgb);
                sink += uint32_t(RGBToCMYK(rgb.r << 16 | rgb.g << 8 | rgb.b));
            }
            sinks[size_t(t)] = sink;
        });
    for (std::thread& thread : threads) thread.join();
    return 2.0 * PixelsPerThread * threadCount / Seconds(start);
}

}  // namespace

int main() {
    const auto start = std::chrono::steady_clock::now();
    const bool made = InitCMYKProfiles();
    std::printf("profile made: %s in %.3f s (%zu bytes)\n", made ? "yes" : "no", Seconds(start),
                IEBuiltInCMYKProfile().size());
    for (const bool profile : {true, false}) {
        IEUseCMYKProfile = profile;
        for (const int threads : {1, 4})
            std::printf("%-8s %d thread%s %12.0f conversions/s\n", profile ? "profile" : "formula", threads,
                        threads == 1 ? " " : "s", Rate(threads));
    }
    return 0;
}
