// Images and byte views the codec tests of the newer formats share.
#pragma once

#include <random>
#include <string>

#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "imageio/tests/CodecTestSupport.h"
#include "rtl/Classes.h"

namespace codectest {

// Random bytes in every row of a new width x height bitmap of format, every fourth row (from row
// 1) made of runs, so that both literal and run packets of the run-length coders are used.
inline void NoisyImage(TIEBitmap& bitmap, int32_t width, int32_t height, TIEPixelFormat format, unsigned seed) {
    bitmap.Allocate(width, height, format);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t i = 0; i < bitmap.GetRowLen(); ++i) row[i] = (y % 4 == 1 && i > 0) ? row[i - 1] : uint8_t(random());
    }
}

// Red, green and blue bytes of every pixel, rows from the top.
inline Bytes RGBBytes(TIEBitmap& bitmap) {
    Bytes out;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const TRGB p = bitmap.GetPixelAsRGB(x, y);
            out.insert(out.end(), {p.r, p.g, p.b});
        }
    return out;
}

// The last size bytes (the pixels of a binary PNM); empty when there are fewer.
inline Bytes LastBytes(const Bytes& bytes, size_t size) {
    return bytes.size() >= size ? Bytes(bytes.end() - ptrdiff_t(size), bytes.end()) : Bytes();
}

// What a reader gave: the image, the parameters and the abort flag.
struct Decoded {
    TIEBitmap bitmap;
    TIOParamsVals params{nullptr};
    bool aborted = false;
};

// Runs read(stream, progress) on bytes in a memory stream at position 0, with progress reporting
// to out.aborted.
template <typename TRead>
void DecodeBytes(const Bytes& bytes, Decoded& out, TRead read) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TProgressRec progress;
    progress.Aborting = &out.aborted;
    read(stream, progress);
}

inline std::string StreamText(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

}  // namespace codectest
