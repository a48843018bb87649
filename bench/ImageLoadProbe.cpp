// One process that loads one image file and exits: a whole-process figure of a reader, for timing
// beside another program's decoder and for counting system calls (strace -c -f).
//   image_load_probe gif FILE   the GIF codec's TGIFImage::LoadFromFile (every frame decoded)
//   image_load_probe lib FILE   the image library's load by extension (TIFF, BMP, ...)
//   image_load_probe start      nothing: what starting this process costs before any read
//   image_load_probe pam FILE OUT   the library's load, its pixels written to OUT as an 8-bit RGBA
//                               PAM, for comparing with another program's decoding
// gif_load_figures.sh (beside this file) runs it against giflib's gif2rgb and ImageMagick.
// gif_load_probe is the same program built with the GIF codec alone (FW_PROBE_GIF_ONLY): a process
// that reads GIFs and links nothing else.
#include <cstdio>
#include <cstring>
#include <string>

#include "gif/GIFImageModel.h"
#ifndef FW_PROBE_GIF_ONLY
#include "imageio/vuridario.h"
#endif

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "start") == 0) return 0;
#ifdef FW_PROBE_GIF_ONLY
    const bool usage = argc != 3 || std::strcmp(argv[1], "gif") != 0;
#else
    const bool pam = argc == 4 && std::strcmp(argv[1], "pam") == 0;
    const bool usage = !pam && (argc != 3 || (std::strcmp(argv[1], "gif") != 0 && std::strcmp(argv[1], "lib") != 0));
#endif
    if (usage) {
        std::fprintf(stderr, "usage: %s start | gif%s\n", argv[0],
#ifdef FW_PROBE_GIF_ONLY
                     " FILE"
#else
                     "|lib FILE | pam FILE OUT"
#endif
        );
        return 2;
    }
    const std::string name = argv[2];
    if (std::strcmp(argv[1], "gif") == 0) {
        TGIFImage gif;
        try {
            gif.LoadFromFile(name);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "image_load_probe: %s: %s\n", argv[2], error.what());
            return 1;
        }
        std::printf("%d frames\n", gif.Images().Count());
        return gif.Images().Count() > 0 ? 0 : 1;
    }
#ifndef FW_PROBE_GIF_ONLY
    TVuridArIO io;
    io.LoadFromFile(WideString(name.begin(), name.end()));
    if (io.AbortFlag || io.IEBitmap()->GetWidth() < 1) {
        std::fprintf(stderr, "image_load_probe: %s does not load\n", argv[2]);
        return 1;
    }
    TIEBitmap& bitmap = *io.IEBitmap();
    std::printf("%d x %d\n", bitmap.GetWidth(), bitmap.GetHeight());
    if (pam) {
        FILE* out = std::fopen(argv[3], "wb");
        if (!out) return 1;
        std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                     bitmap.GetWidth(), bitmap.GetHeight());
        std::string row;
        for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
            row.clear();
            for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
                const TRGB p = bitmap.GetPixelAsRGB(x, y);
                row += {char(p.r), char(p.g), char(p.b), char(bitmap.HasAlphaChannel() ? bitmap.GetAlpha(x, y) : 255)};
            }
            std::fwrite(row.data(), 1, row.size(), out);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
#endif
    return 0;
}
