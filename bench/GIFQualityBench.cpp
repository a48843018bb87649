// Palette quality against ImageMagick: photographs, browser-like screenshots, gradients, charts and
// drawn movie frames are reduced to 256 colours by the codec (octree palette) and by ImageMagick's
// "-colors 256", without dithering and with Floyd-Steinberg. For each it prints both PSNRs (ImageMagick's
// compare against the true-colour image), both times and both file sizes. The codec's time is
// reduction, encoding and saving in this process; ImageMagick's is its whole command with one
// thread, reading a PPM and writing the GIF.
//
// Usage: gif_quality_bench [folder]
// The images are made with ImageMagick (the drawn frames here) into the folder (default fw-gif-quality-bench in the
// temporary folder); nothing is downloaded.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GIFBenchFrames.h"
#include "gif/GIFImageModel.h"

namespace {

using namespace gifbench;

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

double PSNR(const std::string& image, const std::string& reference) {
    const std::string out = image + ".psnr";
    // compare exits with 1 when the images differ.
    (void)std::system(("compare -metric PSNR '" + image + "' '" + reference + "' null: 2> '" + out + "'").c_str());
    std::ifstream file(out);
    std::string value;
    std::getline(file, value);
    if (value == "inf") return 99;
    return std::atof(value.c_str());
}

struct TSource {
    const char* name;
    std::string command;   // ImageMagick arguments that make the image; the output name follows
    int drawn = -1;        // else the drawn movie frame of this number
};

std::vector<TSource> Sources(const std::string& folder) {
    const std::string base = folder + "/photo-base.ppm";
    if (!std::filesystem::exists(base))
        Run("convert -seed 42 \\( rose: -resize 1600x1200! \\) \\( -size 1600x1200 plasma:fractal -blur 0x1.5 \\)"
            " -compose blend -define compose:args=35 -composite -attenuate 0.3 +noise Gaussian -depth 8 '" + base + "'");
    // A page: title bar, tool buttons, anti-aliased text in a few colours, a photo thumbnail.
    std::string page = "-size 800x600 xc:white -fill '#f0f0f0' -draw 'rectangle 0,0 800,40'"
                       " -fill '#3060c0' -draw 'roundrectangle 10,8 90,32 6,6' -fill '#e0e0e0' -draw 'rectangle 0,40 180,600'"
                       " -fill black -pointsize 13";
    for (int line = 0; line < 30; ++line)
        page += " -annotate +200+" + std::to_string(70 + line * 17) + " 'The quick brown fox jumps over the lazy dog " +
                std::to_string(line * 7919) + " lorem ipsum dolor sit amet'";
    page += " -fill '#1a0dab' -pointsize 15";
    for (int line = 0; line < 20; ++line)
        page += " -annotate +12+" + std::to_string(70 + line * 25) + " 'Link number " + std::to_string(line) + "'";
    page += " \\( rose: -resize 150x100! \\) -geometry +620+60 -composite";
    // A chart: axes, grid, anti-aliased polylines and filled bars.
    std::string chart = "-size 800x500 xc:white -stroke '#c8c8c8' -strokewidth 1";
    for (int x = 60; x < 800; x += 60) chart += " -draw 'line " + std::to_string(x) + ",20 " + std::to_string(x) + ",460'";
    for (int y = 40; y < 460; y += 40) chart += " -draw 'line 60," + std::to_string(y) + " 780," + std::to_string(y) + "'";
    const char* colours[] = {"#d62728", "#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b"};
    for (int s = 0; s < 6; ++s) {
        std::string points;
        for (int i = 0; i <= 24; ++i)
            points += " " + std::to_string(60 + i * 30) + "," +
                      std::to_string(int(260 + 150 * std::sin(i * 0.35 + s) * std::cos(i * 0.11 * s)));
        chart += std::string(" -fill none -stroke '") + colours[s] + "' -strokewidth 2 -draw 'polyline" + points + "'";
    }
    for (int b = 0; b < 12; ++b)
        chart += std::string(" -stroke none -fill '") + colours[b % 6] + "' -draw 'rectangle " + std::to_string(70 + b * 60) +
                 "," + std::to_string(400 - b * 7) + " " + std::to_string(100 + b * 60) + ",460'";
    chart += " -fill black -stroke none -pointsize 12 -annotate +300+490 'Quarterly figures, all regions'";
    return {
        {"photo 1", "'" + base + "' -crop 640x480+37+23 +repage -modulate 100,110,80"},
        {"photo 2", "'" + base + "' -crop 640x480+740+460 +repage -modulate 100,90,130"},
        {"photo rose", "rose: -resize 640x480!"},
        {"screenshot", page},
        {"screenshot dark", page + " -negate"},
        {"gradient sky", "-size 640x480 gradient:'#5a8cdc'-'#78b4f0'"},
        {"gradient colour", "-size 640x480 gradient:red-blue \\( -size 640x480 gradient:yellow-black -rotate 90 -resize 640x480! \\)"
                            " -compose blend -define compose:args=50 -composite"},
        {"gradient gray", "-size 640x480 gradient:black-white"},
        // Four corners blended over 800 x 600: a smooth sheet of about 71,000 colours.
        {"gradient 2-D", "-size 800x600 xc: -sparse-color Bilinear '0,0 #ff2020 799,0 #f0f040 0,599 #2020f0 799,599 #20f090'"},
        // The same from pure corners: a wider sheet of about 106,000 colours.
        {"gradient 2-D rgb", "-size 800x600 xc: -sparse-color Bilinear '0,0 #0000ff 799,0 #ff0000 0,599 #00ff00 799,599 #ffffff'"},
        {"chart", chart},
        {"drawn 0", "", 0},
        {"drawn 40", "", 40},
    };
}

double OursSeconds(const std::string& ppm, const std::string& gif, TDitherKind dither) {
    TFrame frame;
    if (!ReadPPM(ppm, frame)) {
        std::fprintf(stderr, "cannot read %s\n", ppm.c_str());
        std::exit(1);
    }
    std::unique_ptr<TBitmap> bitmap = ToBitmap(frame);
    const auto start = std::chrono::steady_clock::now();
    TGIFImage image;
    image.SetReductionMethod(crmOctree);
    image.SetDitherKind(dither);
    image.AddFrame(*bitmap);
    image.SaveToFile(gif);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder =
        argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "fw-gif-quality-bench").string();
    std::filesystem::create_directories(folder);
    std::printf("256 colours: PSNR (dB), time (ms), file size (KB); ours = octree, IM = ImageMagick -colors 256\n");
    std::printf("%-16s %-8s %8s %8s %7s %8s %8s %7s %7s\n", "image", "dither", "ours dB", "IM dB", "diff", "ours ms",
                "IM ms", "ours KB", "IM KB");
    double worst = 99;
    int number = 0;
    for (const TSource& source : Sources(folder)) {
        const std::string stem = folder + "/" + std::to_string(number++);
        const std::string ppm = stem + ".ppm";
        if (source.drawn >= 0) WritePPM(ppm, DrawnFrame(source.drawn, 640, 480));
        else Run("convert " + source.command + " -depth 8 '" + ppm + "'");
        for (TDitherKind dither : {dkNearest, dkFloydSteinberg}) {
            const bool fs = dither == dkFloydSteinberg;
            const std::string ours = stem + (fs ? "-ours-fs.gif" : "-ours.gif");
            const std::string magick = stem + (fs ? "-im-fs.gif" : "-im.gif");
            // Best of three for both.
            double oursTime = 1e9, magickTime = 1e9;
            for (int round = 0; round < 3; ++round) {
                oursTime = std::min(oursTime, OursSeconds(ppm, ours, dither));
                magickTime = std::min(magickTime, SecondsOf("convert -limit thread 1 '" + ppm + "' -dither " +
                                                            (fs ? "FloydSteinberg" : "None") + " -colors 256 '" + magick + "'"));
            }
            const double oursPSNR = PSNR(ours, ppm), magickPSNR = PSNR(magick, ppm);
            worst = std::min(worst, oursPSNR - magickPSNR);
            std::printf("%-16s %-8s %8.2f %8.2f %+7.2f %8.1f %8.1f %7.1f %7.1f\n", source.name, fs ? "F-S" : "none",
                        oursPSNR, magickPSNR, oursPSNR - magickPSNR, oursTime * 1000, magickTime * 1000,
                        std::filesystem::file_size(ours) / 1024.0, std::filesystem::file_size(magick) / 1024.0);
        }
    }
    std::printf("worst difference: %+.2f dB\n", worst);
    return 0;
}
