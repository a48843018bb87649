// Writes seed files for the image loads' fuzz target (imageio/fuzz) into a folder: a small image
// in every format the I/O component writes, a JPEG inside a stream header, a short AVI file, and
// the headers of the formats that are only detected here. imageio/fuzz/make-seeds.sh adds seeds
// written by the image programs installed.
//   imageio_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imageio/tests/VideoTestSupport.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set by SavedAs whenever a format cannot be written; it is checked only at the end, so one
// failing format does not stop the others from being tried.
bool failed = false;

// Saves the current bitmap into a memory stream and returns a copy of its bytes. StreamHeaders
// stays set on io after the call, so each call sets it again, and the default false turns it back
// off after the one header seed.
Bytes SavedAs(TVuridArIO& io, int32_t fileType, bool streamHeaders = false) {
    io.StreamHeaders = streamHeaders;
    TMemoryStream stream;
    io.SaveToStream(stream, fileType);
    // The abort flag is read after the save, and whatever bytes the stream holds are still
    // returned and saved.
    if (io.AbortFlag) {
        std::fprintf(stderr, "format %d could not be written\n", int(fileType));
        failed = true;
    }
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
    // The error-code overload does not throw; if the folder cannot be made, the file writes fail
    // and clear written instead.
    fs::create_directories(folder, error);
    bool written = true;
    // written only goes from true to false, so a single failed or unopened file is enough to make
    // the program exit with 1.
    auto save = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream out(fs::path(folder) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        written = bool(out) && written;
    };

    TVuridArIO io;
    // A 9 x 7 gradient: red is x * 28 and green is y * 36, so the far corner (8, 6) is 224, 216,
    // with blue at 99.
    io.IEBitmap()->Allocate(9, 7, ie24RGB);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x) io.IEBitmap()->SetPixelRGB24(x, y, TRGB{uint8_t(x * 28), uint8_t(y * 36), 99});
    save("seed.jpg", SavedAs(io, ioJPEG));
    save("seed-header.jpg", SavedAs(io, ioJPEG, true));
    // EXIF fields, a 4 x 3 thumbnail and XMP go into one JPEG only; the next three lines clear
    // them so the later formats do not carry them.
    io.IOParams().HasEXIFData = true;
    io.IOParams().EXIFMake = "seed";
    io.IOParams().EXIFThumbnail = std::make_unique<TIEBitmap>(4, 3, ie24RGB);
    io.IOParams().XMPInfo = "<x/>";
    save("seed-exif.jpg", SavedAs(io, ioJPEG));
    io.IOParams().ResetEXIF();
    io.IOParams().XMPInfo.clear();
    io.IOParams().JPEGMarkers->Clear();
    save("seed.png", SavedAs(io, ioPNG));
    save("seed.gif", SavedAs(io, ioGIF));
    io.IOParams().BMPHandleTransparency = true;
    // An alpha of 128 everywhere applies to the next three seeds; it is removed again before the
    // opaque BMP.
    io.IEBitmap()->GetAlphaChannel()->Fill(128);
    save("seed-alpha.bmp", SavedAs(io, ioBMP));
    save("seed-alpha.png", SavedAs(io, ioPNG));
    save("seed-alpha.tga", SavedAs(io, ioTGA));
    io.IEBitmap()->RemoveAlphaChannel(false, clWhite);
    save("seed.bmp", SavedAs(io, ioBMP));
    save("seed.ppm", SavedAs(io, ioPXM));
    save("seed-rle.tga", SavedAs(io, ioTGA));
    save("seed.pcx", SavedAs(io, ioPCX));
    save("seed.dcx", SavedAs(io, ioDCX));
    written = videotest::WriteVideo((fs::path(folder) / "seed.avi").string(), videotest::kRawAVI) && written;
    // These parameters persist. SamplesPerPixel goes back to 3 before the PSD, but BitsPerSample
    // stays at 8 for every later save.
    io.IOParams().SamplesPerPixel = 1;
    io.IOParams().BitsPerSample = 8;
    io.IOParams().TGAGrayLevel = false;
    save("seed-mapped.tga", SavedAs(io, ioTGA));
    save("seed-8bit.pcx", SavedAs(io, ioPCX));
    io.IOParams().SamplesPerPixel = 3;
    save("seed.psd", SavedAs(io, ioPSD));
    save("seed.jp2", SavedAs(io, ioJP2));
    save("seed.j2k", SavedAs(io, ioJ2K));
    io.IOParams().ICOSizes[0] = {16, 16};
    const Bytes icon = SavedAs(io, ioICO);
    save("seed.ico", icon);
    // A separate copy, so the saved icon bytes stay unchanged.
    Bytes cursor = icon;
    cursor[2] = 2;   // the same directory as a cursor
    save("seed.cur", cursor);
    io.IEBitmap()->Allocate(9, 7, ie1g);
    save("seed.pbm", SavedAs(io, ioPXM));
    io.IOParams().TIFFCompression = 4;
    save("seed-g4.tif", SavedAs(io, ioTIFF));
    io.IEBitmap()->Allocate(9, 7, ie24RGB);
    // Each value gives its own file named after it, for example seed-5.tif.
    for (uint8_t compression : {0, 5, 7, 8, 9}) {
        io.IOParams().TIFFCompression = compression;
        save("seed-" + std::to_string(compression) + ".tif", SavedAs(io, ioTIFF));
    }

    // Small files written byte by byte.
    save("seed.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0, 0, 1, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0,
                      1, 1, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0});
    // A Part 10 file: transfer syntax, a 2 x 2 gray image description, the pixels.
    Bytes dicom(128, 0);
    const Bytes elements = {'D', 'I', 'C', 'M', 2, 0, 0x10, 0, 'U', 'I', 20, 0, '1', '.', '2', '.', '8', '4', '0', '.',
                            '1', '0', '0', '0', '8', '.', '1', '.', '2', '.', '1', 0, 0x28, 0, 0x10, 0, 'U', 'S', 2, 0,
                            2, 0, 0x28, 0, 0x11, 0, 'U', 'S', 2, 0, 2, 0, 0x28, 0, 0, 1, 'U', 'S', 2, 0, 8, 0,
                            0xE0, 0x7F, 0x10, 0, 'O', 'B', 0, 0, 4, 0, 0, 0, 0, 80, 160, 255};
    // The elements follow a 128-byte preamble of zeros.
    dicom.insert(dicom.end(), elements.begin(), elements.end());
    save("seed.dcm", dicom);
    // The header gives 2 x 2 with a maximum of 255, and exactly four sample bytes follow it.
    save("seed.pgm", {'P', '5', ' ', '2', ' ', '2', ' ', '2', '5', '5', '\n', 0, 80, 160, 255});
    // Reached only after every seed has been tried.
    if (!written || failed) {
        std::fprintf(stderr, "cannot write every seed file into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
