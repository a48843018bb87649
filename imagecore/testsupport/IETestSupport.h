// What the image library's tests share: bitmaps made at a chosen location and from a pixel
// function, PPM files for other programs, a private temporary folder for the library's files, and
// (from the test-support library) a way to see which of them are still open and a file-size limit
// that makes writes fail.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "imagecore/ieioservices.h"
#include "imagecore/ieiotypes.h"
#include "imagecore/ieutils.h"
#include "testsupport/TestSupport.h"

namespace ietest {

inline const char* LocationName(TIELocation location) {
    return location == ieMemory ? "memory" : location == ieFile ? "file" : "TBitmap";
}

// A bitmap of that size and format whose pixels are at location: in memory or in a file, chosen by
// its threshold before the allocation, or in a framework bitmap.
inline std::unique_ptr<TIEBitmap> MakeBitmap(int32_t width, int32_t height, TIEPixelFormat format,
                                             TIELocation location = ieMemory) {
    auto bitmap = std::make_unique<TIEBitmap>();
    if (location == ieTBitmap) bitmap->SetLocation(ieTBitmap);
    bitmap->SetFileThreshold(location == ieFile ? 0 : INT64_MAX);
    EXPECT_TRUE(bitmap->Allocate(width, height, format));
    EXPECT_EQ(bitmap->Location(), location);
    return bitmap;
}

// 24-bit and 8-bit gray bitmaps filled from a function of (x, y) giving a pixel or a sample.
inline std::unique_ptr<TIEBitmap> Make24(int32_t width, int32_t height, const std::function<TRGB(int32_t, int32_t)>& pixel,
                                         TIELocation location = ieMemory) {
    auto bitmap = MakeBitmap(width, height, ie24RGB, location);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap->SetPixelRGB24(x, y, pixel(x, y));
    return bitmap;
}

inline std::unique_ptr<TIEBitmap> Make8(int32_t width, int32_t height, const std::function<int(int32_t, int32_t)>& sample) {
    auto bitmap = MakeBitmap(width, height, ie8g);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        for (int32_t x = 0; x < width; ++x) row[x] = uint8_t(sample(x, y));
    }
    return bitmap;
}

// A 24-bit bitmap as a binary PPM file, for ImageMagick to work on.
inline void WritePPM(TIEBitmap& bitmap, const std::string& fileName) {
    std::ofstream out(fileName, std::ios::binary);
    out << "P6\n" << bitmap.GetWidth() << " " << bitmap.GetHeight() << "\n255\n";
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const TRGB c = bitmap.GetPixelRGB24(x, y);
            out.put(char(c.r)).put(char(c.g)).put(char(c.b));
        }
}

// A captured frame of more than 256 colours, mostly flat: a white page with a gray ellipse, a band
// of a two-way gradient, and three letter-sized glyphs of 2-pixel black strokes near the top right
// corner that cover a fraction of a percent of it.
struct FlatFrameWithText {
    static constexpr int32_t Width = 550, Height = 400;
    static bool IsText(int32_t x, int32_t y) {
        if (y < 30 || y >= 52) return false;
        for (const int32_t left : {470, 490, 510})
            if ((x >= left && x < left + 2) || (x >= left + 10 && x < left + 12) || (y >= 40 && y < 42 && x >= left && x < left + 12))
                return true;
        return false;
    }
    static TRGB ColourAt(int32_t x, int32_t y) {
        if (IsText(x, y)) return TRGB{0, 0, 0};
        if (y >= 300 && y < 340) return TRGB{uint8_t(40 + (y - 300) * 4), uint8_t(255 - x * 255 / Width), uint8_t(x * 255 / Width)};
        if (std::hypot(x - 150.0, (y - 150.0) * 1.5) < 100) return TRGB{204, 204, 204};
        return TRGB{255, 255, 255};
    }
    static void Paint(TIEBitmap& frame) {
        frame.Allocate(Width, Height, ie24RGB);
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x) frame.SetPixelRGB24(x, y, ColourAt(x, y));
    }
};

using testsupport::FileSizeLimit;
using testsupport::FolderEntries;
using testsupport::OpenFilesIn;

// The CMYK conversions on their formulas (false) or on the built-in profile (true) for one test.
class CMYKProfileScope {
public:
    explicit CMYKProfileScope(bool useProfile) : saved_(IEUseCMYKProfile.load()) { IEUseCMYKProfile = useProfile; }
    ~CMYKProfileScope() { IEUseCMYKProfile = saved_; }
    CMYKProfileScope(const CMYKProfileScope&) = delete;
    CMYKProfileScope& operator=(const CMYKProfileScope&) = delete;

private:
    bool saved_;
};

// The library's temporary files go to a private folder, and the file threshold and gray
// weights come back as they were.
class LibraryScope {
public:
    LibraryScope() : savedFolder_(IETempFolder), savedThreshold_(DefaultFileThreshold) {
        IETempFolder = folder_.Path();
    }
    ~LibraryScope() {
        IETempFolder = savedFolder_;
        DefaultFileThreshold = savedThreshold_;
    }
    const std::string& Folder() const { return folder_.Path(); }

private:
    testsupport::TempDir folder_;
    std::string savedFolder_;
    int64_t savedThreshold_;
};

}  // namespace ietest
