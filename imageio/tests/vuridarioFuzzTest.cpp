// The loads from a stream on hostile input: the inputs the fuzz target turned up (tests/data/fuzz)
// each load by content and read header-only as the target does, ending in the abort flag or the
// library's own exception; memory errors are caught by the sanitizer build that runs them. The
// seed files of the fuzz target are written here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imageio/tests/CodecTestSupport.h"
#include "imageio/vuridarioFormats.h"

namespace {

using namespace codectest;
namespace fs = std::filesystem;

// The fuzz target's path: load by content, then read the header only.
void LoadEverything(const Bytes& bytes) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    TVuridArIO io;
    try {
        stream.SetPosition(0);
        io.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    stream.SetPosition(0);
    try {
        io.ParamsFromStream(stream);
    } catch (const Exception&) {
    }
}

std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(FW_TEST_DATA) / "fuzz";
    if (fs::is_directory(folder))
        for (const auto& item : fs::directory_iterator(folder))
            if (item.is_regular_file()) files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

Bytes SavedAs(TVuridArIO& io, int32_t fileType, bool streamHeaders = false) {
    io.StreamHeaders = streamHeaders;
    TMemoryStream stream;
    io.SaveToStream(stream, fileType);
    EXPECT_FALSE(io.AbortFlag) << fileType;
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

}  // namespace

TEST(LoadFuzzRegression, EveryFoundInputLoadsOrFailsCleanly) {
    for (const fs::path& file : Fixtures()) {
        SCOPED_TRACE(file.filename().string());
        LoadEverything(ReadFile(file.string()));
    }
}

// Writes seed files for the fuzz target into $IMAGEIO_CORPUS_OUT: a small image in every format
// the component writes, a JPEG inside a stream header, and the headers of the formats that are
// only detected here.
TEST(LoadFuzzCorpus, WriteSeedFiles) {
    const char* folder = std::getenv("IMAGEIO_CORPUS_OUT");
    if (folder == nullptr || *folder == 0) GTEST_SKIP() << "IMAGEIO_CORPUS_OUT is not set";
    fs::create_directories(folder);
    auto save = [&](const std::string& name, const Bytes& bytes) { WriteFile((fs::path(folder) / name).string(), bytes); };

    TVuridArIO io;
    io.IEBitmap()->Allocate(9, 7, ie24RGB);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x) io.IEBitmap()->SetPixelRGB24(x, y, TRGB{uint8_t(x * 28), uint8_t(y * 36), 99});
    save("seed.jpg", SavedAs(io, ioJPEG));
    save("seed-header.jpg", SavedAs(io, ioJPEG, true));
    save("seed.png", SavedAs(io, ioPNG));
    save("seed.gif", SavedAs(io, ioGIF));
    io.IOParams().BMPHandleTransparency = true;
    io.IEBitmap()->GetAlphaChannel()->Fill(128);
    save("seed-alpha.bmp", SavedAs(io, ioBMP));
    save("seed-alpha.png", SavedAs(io, ioPNG));
    io.IEBitmap()->RemoveAlphaChannel(false, clWhite);
    save("seed.bmp", SavedAs(io, ioBMP));
    save("seed.ppm", SavedAs(io, ioPXM));
    save("seed.psd", SavedAs(io, ioPSD));
    save("seed.jp2", SavedAs(io, ioJP2));
    save("seed.j2k", SavedAs(io, ioJ2K));
    io.IOParams().ICOSizes[0] = {16, 16};
    const Bytes icon = SavedAs(io, ioICO);
    save("seed.ico", icon);
    Bytes cursor = icon;
    cursor[2] = 2;   // the same directory as a cursor
    save("seed.cur", cursor);
    io.IEBitmap()->Allocate(9, 7, ie1g);
    save("seed.pbm", SavedAs(io, ioPXM));

    // Formats found by content whose codecs are not part of this build: their signatures.
    save("seed.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0, 0, 1, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0,
                      1, 1, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0});
    Bytes dicom(140, 0);
    std::copy_n("DICM", 4, dicom.begin() + 128);
    save("seed.dcm", dicom);
    save("seed.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    save("seed.pgm", {'P', '5', ' ', '2', ' ', '2', ' ', '2', '5', '5', '\n', 0, 80, 160, 255});
}
