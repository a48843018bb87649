// libFuzzer target for the movie builder's media readers: the first byte picks what the rest is
// read as (0 a BMP image, 1 a JPEG image, 2 a WAVE sound, 3 an MP3 sound, 4 an FLV video), the
// way a movie takes a file: written to a temporary file of that extension, added to a movie (a
// sound as an event sound and as the stream sound, a video placed for a few frames) and the movie
// written. A file that cannot be used raises the library's Exception; anything else (another
// exception, a sanitizer report, a hang, a huge allocation) is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsVideo.h"

namespace {

const char* const kExtensions[] = {".bmp", ".jpg", ".wav", ".mp3", ".flv"};

void BuildMovie(uint8_t Kind, const std::string& FileName) {
    TFlashMovie movie(0, 0, 2000, 2000, 12, false);
    switch (Kind) {
        case 0:
        case 1:
            if (TFlashImage* image = movie.AddImage(FileName)) movie.PlaceObject(movie.AddImageShape(*image), 1);
            break;
        case 2:
        case 3: {
            TFlashSound* sound = movie.AddSound(FileName);
            sound->StartSound();
            TFlashSound& stream = movie.GetBackgroundSound();
            stream.LoadSound(FileName);
            break;
        }
        default: {
            TFlashVideo* video = movie.AddVideo(FileName);
            movie.PlaceVideo(video, 1);
            break;
        }
    }
    movie.ShowFrame(3);
    movie.MakeData();
    TMemoryStream out;
    movie.SaveToStream(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const uint8_t kind = Data[0] % 5;
    const std::string fileName =
        (std::filesystem::temp_directory_path() / ("media-fuzz-" + std::to_string(getpid()) + kExtensions[kind]))
            .string();
    std::ofstream(fileName, std::ios::binary).write(reinterpret_cast<const char*>(Data + 1), std::streamsize(Size - 1));
    try {
        BuildMovie(kind, fileName);
    } catch (const Exception&) {
    }
    std::filesystem::remove(fileName);
    return 0;
}
