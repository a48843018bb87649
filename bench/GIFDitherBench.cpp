// Floyd-Steinberg quality: smooth gradients are reduced to 256 octree colours with Floyd-Steinberg
// by the codec, and ImageMagick dithers the same gradient with Floyd-Steinberg onto the very
// palette the codec chose (-remap). The PSNR of each result against the gradient, from
// ImageMagick's compare, and the same for plain nearest colour on that palette.
//
// Usage: gif_dither_bench [folder]
// The folder (default fw-gif-dither-bench in the temporary folder) receives the images.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gif/GIFImageModel.h"

namespace {

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// ImageMagick's PSNR of an image against the reference.
std::string PSNR(const std::string& image, const std::string& reference) {
    const std::string out = image + ".psnr";
    // compare exits with 1 when the images differ, which they do.
    (void)std::system(("compare -metric PSNR '" + image + "' '" + reference + "' null: 2> '" + out + "'").c_str());
    std::ifstream file(out);
    std::string value;
    std::getline(file, value);
    return value;
}

// The gradients, computed in floating point and rounded to 8-bit RGB.
struct TGradient {
    const char* name;
    std::array<double, 3> (*color)(double u, double v);
};

const TGradient kGradients[] = {
    {"colour diagonal", [](double u, double v) {
         return std::array<double, 3>{30 + 200 * u, 60 + 150 * v, 200 - 120 * u * v};
     }},
    {"gray ramp", [](double u, double) { return std::array<double, 3>{255 * u, 255 * u, 255 * u}; }},
    {"hue sweep, darkening", [](double u, double v) {
         const double h = 6 * u, f = h - std::floor(h), l = 255 * (1 - 0.8 * v);
         const int sector = static_cast<int>(h) % 6;
         const double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
         return std::array<double, 3>{l * rgb[sector][0], l * rgb[sector][1], l * rgb[sector][2]};
     }},
    {"sky, narrow range", [](double u, double v) {
         return std::array<double, 3>{90 + 30 * v, 140 + 40 * v + 10 * u, 220 + 20 * u};
     }},
};

void WriteGradient(const std::string& fileName, const TGradient& gradient, int width, int height) {
    std::ofstream file(fileName, std::ios::binary);
    file << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / (width - 1), v = static_cast<double>(y) / (height - 1);
            for (double c : gradient.color(u, v)) file.put(static_cast<char>(std::lround(std::clamp(c, 0.0, 255.0))));
        }
}

void Encode(const std::string& ppm, const std::string& gif, TReductionMethod reduction, TDitherKind ditherKind) {
    std::ifstream file(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    file >> magic >> width >> height >> maxValue;
    file.get();
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < width; ++x) {
            char rgb[3];
            file.read(rgb, 3);
            row[3 * x] = static_cast<uint8_t>(rgb[2]);
            row[3 * x + 1] = static_cast<uint8_t>(rgb[1]);
            row[3 * x + 2] = static_cast<uint8_t>(rgb[0]);
        }
    }
    TGIFImage image;
    image.SetReductionMethod(reduction);
    image.SetDitherKind(ditherKind);
    image.AddFrame(bitmap);
    image.SaveToFile(gif);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder =
        argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "fw-gif-dither-bench").string();
    Run("mkdir -p '" + folder + "'");
    std::printf("640x480 gradients, each reduced to the codec's octree palette of 256 colours: PSNR in dB\n");
    std::printf("  %-24s %12s %12s %12s %12s\n", "", "ours F-S", "IM F-S", "ours nearest", "IM none");
    int number = 0;
    for (const TGradient& kind : kGradients) {
        const std::string stem = folder + "/" + std::to_string(number++);
        const std::string gradient = stem + "-gradient.ppm";
        WriteGradient(gradient, kind, 640, 480);
        const std::string ours = stem + "-ours-fs.gif", oursNearest = stem + "-ours-nearest.gif";
        Encode(gradient, ours, crmOctree, dkFloydSteinberg);
        Encode(gradient, oursNearest, crmOctree, dkNearest);
        // The codec's palette, as an image of its colours.
        const std::string palette = stem + "-palette.png";
        Run("convert '" + ours + "' -unique-colors '" + palette + "'");
        const std::string magick = stem + "-magick-fs.png", magickNone = stem + "-magick-none.png";
        Run("convert '" + gradient + "' -dither FloydSteinberg -remap '" + palette + "' '" + magick + "'");
        Run("convert '" + gradient + "' +dither -remap '" + palette + "' '" + magickNone + "'");
        std::printf("  %-24s %12s %12s %12s %12s\n", kind.name, PSNR(ours, gradient).c_str(),
                    PSNR(magick, gradient).c_str(), PSNR(oursNearest, gradient).c_str(),
                    PSNR(magickNone, gradient).c_str());
    }

    // The same gradients on the 216-colour web cube, which ImageMagick has built in.
    std::printf("\nthe same on the 216-colour web cube\n");
    number = 0;
    for (const TGradient& kind : kGradients) {
        const std::string stem = folder + "/" + std::to_string(number++);
        const std::string gradient = stem + "-gradient.ppm";
        const std::string ours = stem + "-ours-cube-fs.gif", oursNearest = stem + "-ours-cube-nearest.gif";
        Encode(gradient, ours, crmWebCube, dkFloydSteinberg);
        Encode(gradient, oursNearest, crmWebCube, dkNearest);
        const std::string magick = stem + "-magick-cube-fs.png", magickNone = stem + "-magick-cube-none.png";
        Run("convert '" + gradient + "' -dither FloydSteinberg -remap netscape: '" + magick + "'");
        Run("convert '" + gradient + "' +dither -remap netscape: '" + magickNone + "'");
        std::printf("  %-24s %12s %12s %12s %12s\n", kind.name, PSNR(ours, gradient).c_str(),
                    PSNR(magick, gradient).c_str(), PSNR(oursNearest, gradient).c_str(),
                    PSNR(magickNone, gradient).c_str());
    }
    return 0;
}
