// Reading of headerless raw pixel data into a bitmap of known geometry.
#include "imageio/vuridarioRaw.h"

#include <algorithm>
#include <vector>

#include "imageproc/vuridarprocRows.h"

namespace {

void Report(TProgressRec& progress, int32_t percent) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// Reads count bytes (fewer at the end of the stream: the rest of buffer is kept).
void ReadSome(TStream& stream, void* buffer, int64_t count) {
    if (count > 0) stream.Read(buffer, count);
}

// Reads stream row y into scanline y, in order. The stream row length comes from the width, the
// bit count and RawPixelsRowAlign, and it can differ from the bitmap's own row length.
void ReadInterleaved(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    const int32_t height = bitmap.GetHeight();
    const int64_t fileRow = IERowLen(bitmap.GetWidth(), bitmap.GetBitCount(), params.RawPixelsRowAlign);
    const int64_t bitmapRow = bitmap.GetRowLen();
    // Only the overlap is copied. With a stream row of 32 bytes and a bitmap row of 30, 30 bytes
    // are read and the seek below skips the other 2. With a shorter stream row, the tail of each
    // scanline keeps its old bytes.
    const int64_t taken = std::min(fileRow, bitmapRow);
    for (int32_t y = 0; y < height; ++y) {
        ReadSome(stream, bitmap.GetScanline(y), taken);
        if (fileRow > taken) stream.Seek(fileRow - taken, TSeekOrigin::soCurrent);
        // Factor is 100 / height, set by ReadRawPixelsStream. For a height of 200, row 199 reports
        // 99 (99.5 truncated), so this loop never reports 100 itself.
        Report(progress, static_cast<int32_t>(progress.Factor * y));
    }
}

// One channel of 8-bit (sampleBytes 1) or 16-bit (2) samples from a plane of full rows.
void ReadPlane(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, int32_t sampleBytes, int32_t channel,
               int32_t channels) {
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    // A plane row holds width samples of sampleBytes each, padded per RawPixelsRowAlign. The
    // buffer is at least width * sampleBytes, so the copy below stays inside it whatever length
    // the padding gives.
    const int64_t planeRow = IERowLen(width, sampleBytes * 8, params.RawPixelsRowAlign);
    std::vector<uint8_t> row(static_cast<size_t>(std::max<int64_t>(planeRow, int64_t{width} * sampleBytes)));
    for (int32_t y = 0; y < height; ++y) {
        const int64_t got = stream.Read(row.data(), planeRow);
        // Only whole samples that arrived are placed, at most width of them. A short read of 51
        // bytes at sampleBytes 2 places 25 samples and leaves the rest of the scanline as it was.
        // A read giving 0 or less places none.
        const int32_t samples = static_cast<int32_t>(std::clamp<int64_t>(got / sampleBytes, 0, width));
        uint8_t* out = bitmap.GetScanline(y);
        for (int32_t x = 0; x < samples; ++x) {
            // Each sample goes to its channel's slot in the interleaved pixel. For x 2, channel 1,
            // three channels and 2-byte samples, the byte offset is (2*3+1)*2 = 14.
            uint8_t* dst = out + (static_cast<int64_t>(x) * channels + channel) * sampleBytes;
            std::copy_n(row.data() + static_cast<int64_t>(x) * sampleBytes, sampleBytes, dst);
        }
    }
}

// Three-channel pixels of 8-bit (sampleBytes 1) or 16-bit (2) samples, interleaved or as three
// planes, each plane reported when read.
void ReadThreeChannels(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                       int32_t sampleBytes) {
    // RawPixelsPlanar values other than 0 and 1 read nothing here, and the bitmap stays as it was.
    if (params.RawPixelsPlanar == 0) {
        ReadInterleaved(stream, bitmap, params, progress);
    } else if (params.RawPixelsPlanar == 1) {
        Report(progress, 0);
        // ReadPlane reports nothing itself, so planar reading reports 0 before the first plane and
        // these fixed percentages after each one.
        const int32_t after[3] = {33, 66, 100};
        for (int32_t c = 0; c < 3; ++c) {
            ReadPlane(stream, bitmap, params, sampleBytes, c, 3);
            Report(progress, after[c]);
        }
    }
}

}  // namespace

void ReadRawPixelsStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    const int32_t height = bitmap.GetHeight();
    // An empty bitmap returns at once. This also keeps the division by height below from dividing
    // by zero.
    if (height <= 0 || bitmap.GetWidth() <= 0) return;
    progress.Factor = 100.0 / height;
    // The header is skipped from the current position, so the raw data may follow other data the
    // caller has already read from the stream.
    if (params.RawPixelsHeaderSize > 0) stream.Seek(params.RawPixelsHeaderSize, TSeekOrigin::soCurrent);
    switch (bitmap.GetPixelFormat()) {
        case ie1g:
        case ie8p:
        case ie8g:
        case ie16g:
        case ie32f: ReadInterleaved(stream, bitmap, params, progress); break;
        case ie24RGB:
            ReadThreeChannels(stream, bitmap, params, progress, 1);
            // The exchange runs over the whole bitmap once reading is done, so planar and
            // interleaved data get the same treatment. With RawPixelsPlanar outside 0 and 1, it
            // still runs over the unread bitmap.
            if (params.RawPixelsChannelOrder == 0)
                for (int32_t y = 0; y < height; ++y) SwapRedBlue(bitmap.GetScanline(y), bitmap.GetWidth());
            break;
        case ieCMYK:
            if (params.RawPixelsPlanar == 0) {
                ReadInterleaved(stream, bitmap, params, progress);
            } else if (params.RawPixelsPlanar == 1) {
                for (int32_t c = 0; c < 4; ++c) {
                    // Unlike the three-channel path, CMYK reports before each plane (0, 25, 50,
                    // 75), then 100 after the last.
                    Report(progress, c * 25);
                    ReadPlane(stream, bitmap, params, 1, c, 4);
                }
                Report(progress, 100);
            }
            break;
        case ieRGB48:
            ReadThreeChannels(stream, bitmap, params, progress, 2);
            if (params.RawPixelsChannelOrder == 0)
                for (int32_t y = 0; y < height; ++y)
                    SwapRedBlue48(reinterpret_cast<uint16_t*>(bitmap.GetScanline(y)), bitmap.GetWidth());
            break;
        // Every other pixel format leaves the bitmap untouched, though the header has already been
        // skipped.
        default: break;
    }
}
