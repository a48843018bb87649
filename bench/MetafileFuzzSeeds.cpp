// Writes seed files for the metafile fuzz target (platform/graphics/fuzz) into a folder:
// recordings in the enhanced and the Windows form, hand-made Windows metafiles with and without
// the placeable header, and the hand-made text records.
//   metafile_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MetafileFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

Bytes Saved(TMetafile& metafile, bool enhanced) {
    metafile.SetEnhanced(enhanced);
    TMemoryStream stream;
    metafile.SaveToStream(stream);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const char* name : {"scene", "shapes"}) {
        auto metafile = std::string(name) == "scene" ? metafiletest::RecordScene() : metafiletest::RecordShapes();
        written = Save(folder, std::string(name) + ".emf", Saved(*metafile, true)) && written;
        written = Save(folder, std::string(name) + ".wmf", Saved(*metafile, false)) && written;
    }
    const Bytes square = metafiletest::SquareWindowsMetafile();
    written = Save(folder, "square-plain.wmf", square) && written;
    written = Save(folder, "square-placeable.wmf", metafiletest::Placeable(square, 100, 100, 1440)) && written;
    written = Save(folder, "text.emf", metafiletest::TextMetafileBytes()) && written;
    if (!written) {
        std::fprintf(stderr, "cannot write the seed files into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
