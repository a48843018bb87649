// Images, byte views and the in-memory read and write calls the codec tests share.
#pragma once

#include <memory>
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

// What a reader gave: the image, the parameters, the mask of the formats that return one and the
// abort flag.
struct Decoded {
    TIEBitmap bitmap;
    TIOParamsVals params{nullptr};
    std::unique_ptr<TIEMask> mask;
    bool aborted = false;
};

inline std::string StreamText(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

}  // namespace codectest
