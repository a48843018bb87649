// Page images and their fax coding for the page writers.
#include "imageio/pagefilt.h"

#include <ctime>
#include <vector>

#include "imageio/jpegfilt.h"
#include "imageio/tifccitt.h"

// Returns the caller's own bitmap when it is already ie1g or ie24RGB. Any other format is copied
// into converted and turned to 24 bits, so the returned pointer is valid only while converted
// lives. A zero width or height raises the abort flag and gives nullptr.
TIEBitmap* PageImage(TIEBitmap& bitmap, TIEBitmap& converted, TIOParamsVals& params, TProgressRec& progress) {
    TIEBitmap* image = &bitmap;
    if (bitmap.GetPixelFormat() != ie1g && bitmap.GetPixelFormat() != ie24RGB) {
        converted.Assign(&bitmap);
        converted.SetPixelFormat(ie24RGB);
        image = &converted;
    }
    if (image->GetWidth() < 1 || image->GetHeight() < 1) {
        if (progress.Aborting) *progress.Aborting = true;
        return nullptr;
    }
    const bool bilevel = image->GetPixelFormat() == ie1g;
    params.BitsPerSample = bilevel ? 1 : 8;
    params.SamplesPerPixel = bilevel ? 1 : 3;
    return image;
}

std::string PageDate(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 when the text does not fit the 64-byte buffer, so a result that is too
    // long gives an empty string rather than unterminated bytes.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

void PageStep(TProgressRec& progress, int32_t row, int32_t height) {
    // The row is widened to 64 bits before the multiply so that row * 100 cannot overflow; row 50
    // of 200 reports 25.
    if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(int64_t(row) * 100 / height));
}

int32_t PageJPEG(TIEBitmap& image, TIOParamsVals& params, TStream& out, TProgressRec& progress) {
    const uint8_t asked = params.JPEGColorSpace;
    // CMYK and YCCK are coded as YCbCr for this call only. The asked value is put back after the
    // coder runs, whether or not it failed.
    if (asked == 3 || asked == 4) params.JPEGColorSpace = 2;
    bool failed = false;
    TProgressRec jpegProgress = progress;
    // The coder's abort flag points at the local failed, so a coder failure comes back through the
    // return value and not through the caller's flag. Progress calls still reach the caller.
    jpegProgress.Aborting = &failed;
    try {
        WriteJPEGStream(out, image, params, jpegProgress);
    } catch (const Exception&) {
        failed = true;
    }
    params.JPEGColorSpace = asked;
    return failed ? 0 : asked == 1 ? 1 : 3;
}

bool PageFaxCode(TIEBitmap& bitmap, bool group4, TStream& out, TProgressRec& progress) {
    bool failed = false;
    std::vector<uint8_t> reference;
    int32_t pendingBits = 0;
    uint8_t pendingByte = 0;
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    // The loop makes one pass more than there are rows. The last call hands the coder a null row
    // so that it can flush the bits held in pendingBits and pendingByte. reference, pendingBits
    // and pendingByte carry the coder's state from one row to the next.
    for (int32_t y = 0; y <= height; ++y) {
        const uint8_t* row = y < height ? bitmap.GetScanline(y) : nullptr;   // nullptr ends the data
        if (group4)
            CCITTEncodeRowG4(row, width, out, 1, failed, reference, pendingBits, pendingByte);
        else
            CCITTEncodeRowG32D(row, width, out, 1, failed, reference, pendingBits, pendingByte);
        if (y < height) PageStep(progress, y, height);
    }
    const uint8_t zero = 0;
    while (out.Size() % 4 != 0) out.Write(&zero, 1);
    return !failed;
}
