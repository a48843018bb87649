// libFuzzer target for the parsers of the player's loading classes. The first byte picks the
// parser (0 URL-encoded variables, 1 an AMF0 value, 2 a shared-object file, 3 an FLV file, 4 a
// file name resolved against a movie folder, 5 XML text, white space ignored when the byte / 8
// is odd, 6 a PNG file, 7 a GIF file); the rest is its input. The load tests write their files as seeds, with that byte in
// front, into $PLAYER_LOAD_CORPUS_OUT.
#include "player/media/SWFPlayerLoadAMF.h"
#include "player/media/SWFPlayerLoadFLV.h"
#include "player/media/SWFPlayerLoadFormats.h"
#include "player/media/SWFPlayerLoadImage.h"
#include "player/media/SWFPlayerLoadXML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const uint8_t* input = Data + 1;
    const size_t size = Size - 1;
    switch (Data[0] % 8) {
        case 0:
            DecodeURLVariables(std::string_view(reinterpret_cast<const char*>(input), size));
            break;
        case 1: {
            size_t pos = 0;
            TAMFValue value;
            if (ReadAMF0(input, size, pos, value)) {
                TBytes written;
                WriteAMF0(value, written);
            }
            break;
        }
        case 2: {
            TSharedObjectFile file;
            if (ReadSharedObjectFile(TBytes(input, input + size), file)) WriteSharedObjectFile(file);
            break;
        }
        case 3: {
            TFLVFile flv;
            std::string error;
            const TBytes bytes(input, input + size);
            if (!ReadFLV(bytes, flv, error)) break;
            // The tags' video and sound headers (H.264 configuration and offsets, AAC's
            // configuration) as a stream reads them.
            TFLVVideo video(bytes, flv);
            int width = 0, height = 0;
            int32_t index = 0;
            for (double ms : {0.0, 1e9, 0.0}) video.PictureAt(ms, width, height, index);
            DecodeFLVAudio(bytes, flv, 10);
            break;
        }
        case 5:
            ParseXML(std::string_view(reinterpret_cast<const char*>(input), size), (Data[0] / 8) % 2 != 0);
            break;
        case 6: {
            int width = 0, height = 0;
            std::vector<uint32_t> pixels;
            std::string error;
            DecodePNG(input, size, 1 << 22, width, height, pixels, error);
            break;
        }
        case 7: {
            int width = 0, height = 0;
            std::vector<uint32_t> pixels;
            std::string error;
            DecodeGIF(input, size, 1 << 22, width, height, pixels, error);
            break;
        }
        default: {
            std::string path;
            ResolveMovieFile("/movies/show", std::string_view(reinterpret_cast<const char*>(input), size), path);
            break;
        }
    }
    return 0;
}
