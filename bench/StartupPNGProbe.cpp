// One process start of a small tool on the image library: loads the PNG named on the command line
// through the library's load by extension and exits. startup_bench times it.
//
// Usage: startup_png_probe <file.png>
#include <cstdio>
#include <string>

#include "imageio/vuridario.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_png_probe <file.png>\n");
        return 2;
    }
    const std::string name = argv[1];
    TVuridArIO io;
    io.LoadFromFile(WideString(name.begin(), name.end()));
    if (io.AbortFlag || io.IEBitmap()->GetWidth() < 1) {
        std::fprintf(stderr, "startup_png_probe: %s does not load\n", argv[1]);
        return 1;
    }
    return 0;
}
