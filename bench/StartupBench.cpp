// Process start-up: how long a small tool on the image library takes, whole, to load a 1x1 PNG
// (startup_png_probe), and how long the program takes to show its main window up to the first
// paint (startup_window_probe). Each is started RUNS times (default 20); the medians of the wall
// time and of the CPU time (user + system) are reported. The probes are found beside this driver.
// The window is shown on $DISPLAY when set (e.g. under xvfb-run), otherwise on Qt's offscreen
// platform.
//
// Usage: startup_bench [RUNS]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 1x1 RGB PNG: signature, IHDR, one IDAT of a filter byte and three samples, IEND.
const unsigned char kOnePixelPNG[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
    0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
    0x00, 0x03, 0x01, 0x01, 0x00, 0xC9, 0xFE, 0x92, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
    0x44, 0xAE, 0x42, 0x60, 0x82};

struct TRun {
    double WallMs = 0;
    double CpuMs = 0;
};

// Starts the program and waits for it; a run that fails or takes over 20 s ends the benchmark.
TRun RunOnce(const std::vector<std::string>& command) {
    std::vector<char*> args;
    for (const std::string& part : command) args.push_back(const_cast<char*>(part.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            std::fprintf(stderr, "%s did not finish within 20 s\n", command[0].c_str());
            std::exit(1);
        }
        usleep(200);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", command[0].c_str(), status);
        std::exit(1);
    }
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {std::chrono::duration<double, std::milli>(end - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Measure(const char* what, const std::vector<std::string>& command, int runs) {
    RunOnce(command);   // the first start fills the page cache; it is not counted
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        const TRun run = RunOnce(command);
        wall.push_back(run.WallMs);
        cpu.push_back(run.CpuMs);
    }
    std::printf("%-40s wall %7.1f ms   cpu %7.1f ms   (median of %d)\n", what, Median(wall), Median(cpu), runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::filesystem::path png = std::filesystem::temp_directory_path() /
                                      ("startup-bench-" + std::to_string(getpid()) + ".png");
    {
        std::ofstream file(png, std::ios::binary);
        file.write(reinterpret_cast<const char*>(kOnePixelPNG), sizeof kOnePixelPNG);
    }
    if (getenv("DISPLAY") == nullptr && getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    Measure("1x1 PNG through the image library", {(folder / "startup_png_probe").string(), png.string()}, runs);
    if (std::filesystem::exists(folder / "startup_window_probe"))
        Measure("main window up to its first paint", {(folder / "startup_window_probe").string()}, runs);
    std::filesystem::remove(png);
    return 0;
}
