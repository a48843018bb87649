// libFuzzer target for the image I/O component's loads from a stream: every input is identified
// by its content and loaded with the codec found, then read again header-only. Multi-image files
// (TIFF pages, DCX pages, GIF frames, icons, DICOM frames) are loaded again at their second and
// last image, and Photoshop documents once more with their layers. AVI inputs are
// also written to a temporary file and read through the AVI frame reader, the media graph and the
// sound decoder. With IMAGEIO_FUZZ_FORMAT set to a format id (ioBMP is 5, ioTIFF 1, ...) every input
// is loaded as that format instead, so that a round goes deep into one codec. Bad data must end in the abort flag or in the library's own exception; anything
// else (another exception, a sanitizer report, a hang, an allocation far beyond the input) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "imageio/iedsAudio.h"
#include "imageio/psdfilt.h"
#include "imageio/vuridarioFormats.h"

namespace {

// The format every input is loaded as, or 0 to identify each input by its content.
int32_t FixedFormat() {
    static const int32_t format = [] {
        const char* text = std::getenv("IMAGEIO_FUZZ_FORMAT");
        return text != nullptr ? std::atoi(text) : 0;
    }();
    return format;
}

// Loads the stream (or with headerOnly only its parameters) from its start as format (identified
// by content for 0); the library's own exception is bad data reported, like the abort flag.
void Load(TVuridArIO& io, TStream& stream, int32_t format, bool headerOnly = false) {
    try {
        stream.SetPosition(0);
        if (headerOnly && format != 0)
            io.ParamsFromStreamFormat(stream, format);
        else if (headerOnly)
            io.ParamsFromStream(stream);
        else if (format != 0)
            io.LoadFromStreamFormat(stream, format);
        else
            io.LoadFromStream(stream);
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
    TVuridArIO io;
    const int32_t format = FixedFormat();
    stream.SetPosition(0);
    const int32_t type = format != 0 ? format : DetectFileType(stream);
    Load(io, stream, format);
    // The later images of a file that can hold several: the second (also where the file has one,
    // and for icons, whose loads report no count), and the last the load counted.
    if (type == ioTIFF || type == ioGIF || type == ioDCX || type == ioICO || type == ioCUR || type == ioDICOM) {
        const int32_t last = io.IOParams().ImageCount - 1;
        std::vector<int32_t> laterImages{1};
        if (last > 1) laterImages.push_back(last);
        for (const int32_t index : laterImages) {
            TVuridArIO pageIO;
            pageIO.IOParams().SetImageIndex(index);
            Load(pageIO, stream, format);
        }
    }
    if (type == ioPSD) {
        TIOParamsVals params(nullptr);
        TIEBitmap image;
        TIELayerList layers;
        bool aborting = false;
        TProgressRec progress;
        progress.Aborting = &aborting;
        stream.SetPosition(0);
        try {
            ReadPSDStream(stream, &image, params, progress, true, &layers);
        } catch (const Exception&) {
        }
    }
    Load(io, stream, format, true);
    stream.SetPosition(0);
    if (IsAVIStream(stream)) {
        const std::string fileName =
            (std::filesystem::temp_directory_path() / ("fuzz-" + std::to_string(getpid()) + ".avi")).string();
        std::ofstream(fileName, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
        const int32_t frames = io.OpenAVIFile(UTF8Decode(fileName));
        for (int32_t k = 0; k < frames && k < 4; ++k) io.LoadFromAVI(k);
        const int32_t mediaFrames = io.OpenMediaFile(UTF8Decode(fileName));
        for (int32_t k = 0; k < mediaFrames && k < 4; ++k) io.LoadFromMediaFile(k);
        io.CloseMediaFile();
        io.CloseAVIFile();
        // The sound of the file, the first ten seconds of it.
        if (auto sound = TIEAudioSource::Open(fileName)) {
            std::vector<int16_t> samples;
            sound->ReadUntil(100000000, samples);
        }
        std::filesystem::remove(fileName);
    }
    return 0;
}
