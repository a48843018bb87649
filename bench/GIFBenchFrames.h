// What the GIF benchmarks share: true-colour frames kept as PPM files, the photographic frames
// made with ImageMagick, the drawn movie-like frames, timed shell commands, and a frame turned into
// a 24-bit bitmap.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFImageModel.h"

namespace gifbench {

struct TFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

inline std::string FrameName(const std::string& folder, const char* prefix, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d.ppm", prefix, index);
    return folder + "/" + name;
}

inline bool ReadPPM(const std::string& fileName, TFrame& frame) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return false;
    std::string magic;
    int maxValue = 0;
    file >> magic >> frame.width >> frame.height >> maxValue;
    file.get();
    if (magic != "P6" || maxValue != 255 || frame.width <= 0 || frame.height <= 0) return false;
    frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    file.read(reinterpret_cast<char*>(frame.rgb.data()), static_cast<std::streamsize>(frame.rgb.size()));
    return static_cast<size_t>(file.gcount()) == frame.rgb.size();
}

// Runs a shell command and returns how long it took; a failing command ends the benchmark.
inline double SecondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The photographic frames: ImageMagick's built-in rose blended with a fractal plasma and noise,
// as panned and hue-shifted crops, every tenth frame the rose alone.
inline void MakePhotoFrames(const std::string& folder, int count) {
    const std::string base = folder + "/base.ppm";
    SecondsOf("convert -seed 42 \\( rose: -resize 1600x1200! \\) \\( -size 1600x1200 plasma:fractal"
              " -blur 0x1.5 \\) -compose blend -define compose:args=35 -composite"
              " -attenuate 0.3 +noise Gaussian -depth 8 '" + base + "'");
    for (int i = 0; i < count; ++i) {
        std::ostringstream command;
        if (i % 10 == 0)
            command << "convert rose: -resize 640x480! -modulate 100,100," << 100 + i;
        else
            command << "convert '" << base << "' -crop 640x480+" << (i * 37) % 960 << "+"
                    << (i * 23) % 720 << " +repage -modulate 100," << 80 + i % 40 << ","
                    << 60 + (i * 7) % 80;
        command << " -depth 8 '" << FrameName(folder, "frame_", i) << "'";
        SecondsOf(command.str());
    }
}

inline void WritePPM(const std::string& fileName, const TFrame& frame) {
    std::ofstream file(fileName, std::ios::binary);
    file << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    file.write(reinterpret_cast<const char*>(frame.rgb.data()), static_cast<std::streamsize>(frame.rgb.size()));
}

// A movie-like frame: a vertical gradient, a sun and a few bars moving with the frame number,
// drawn with 4 x 4 supersampling so that their edges are anti-aliased.
inline TFrame DrawnFrame(int index, int width, int height) {
    TFrame frame{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const double t = index * 0.06;
    auto shade = [&](double x, double y, double rgb[3]) {
        rgb[0] = 40 + 120 * y / height;
        rgb[1] = 90 + 100 * y / height;
        rgb[2] = 200 - 60 * y / height;
        const double sunX = width * (0.2 + 0.6 * (0.5 + 0.5 * std::sin(t))), sunY = height * 0.3;
        if ((x - sunX) * (x - sunX) + (y - sunY) * (y - sunY) < 60.0 * 60.0) {
            rgb[0] = 250, rgb[1] = 200, rgb[2] = 40;
        }
        for (int bar = 0; bar < 4; ++bar) {
            const double left = std::fmod(bar * 190 + index * (3 + bar), width + 120) - 60;
            const double top = height * 0.55 + bar * 30 + 20 * std::sin(t * (bar + 1));
            if (x >= left && x < left + 70 && y >= top && y < top + 110) {
                rgb[0] = 60 * bar, rgb[1] = 200 - 40 * bar, rgb[2] = 90 + 50 * bar;
            }
        }
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    double rgb[3];
                    shade(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                }
            uint8_t* pixel = &frame.rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(std::lround(sum[c] / 16));
        }
    return frame;
}

// A 24-bit bitmap of the frame (bitmap rows hold blue, green, red).
inline std::unique_ptr<TBitmap> ToBitmap(const TFrame& frame) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
        const uint8_t* source = &frame.rgb[static_cast<size_t>(y) * frame.width * 3];
        for (int x = 0; x < frame.width; ++x) {
            row[3 * x] = source[3 * x + 2];
            row[3 * x + 1] = source[3 * x + 1];
            row[3 * x + 2] = source[3 * x];
        }
    }
    return bitmap;
}

}  // namespace gifbench
