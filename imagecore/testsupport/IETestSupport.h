// What the image library's tests share: a private temporary folder for the library's files, and
// (from the test-support library) a way to see which of them are still open and a file-size limit
// that makes writes fail.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "imagecore/ieioservices.h"
#include "imagecore/ieiotypes.h"
#include "imagecore/ieutils.h"
#include "testsupport/TestSupport.h"

namespace ietest {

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
