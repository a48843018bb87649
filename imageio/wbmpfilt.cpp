// Wireless bitmap (type 0) reading and writing.
#include "imageio/iecodecbytes.h"
#include "imageio/wbmpfilt.h"

#include <algorithm>
#include <vector>

#include "imagecore/ieviewservices.h"

namespace {

using iecodec::Abort;

// A raster may claim at most this many bytes more than the stream still holds (see the PNM reader).
constexpr int64_t MaxMissingBytes = int64_t{16} << 20;


// A multi-byte integer: 7 bits a byte, most significant group first, bit 7 set when another byte
// follows; at most 4 bytes are read. -1 at the end of the stream.
int64_t ReadMultiByte(TStream& stream) {
    // The bytes 0x81 0x00 give (1 << 7) | 0 = 128. After a fourth byte the loop stops even if its
    // bit 7 is set.
    int64_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (stream.Read(&byte, 1) != 1) return -1;
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) break;
    }
    return value;
}

void WriteMultiByte(TStream& stream, uint32_t value, bool& failed) {
    // Five bytes hold the 7-bit groups of any 32-bit value; zero still writes one byte, 0x00.
    uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    // The groups come out least significant first and are reversed, then every byte but the last
    // gets bit 7. For 300 the groups are 0x2C, 0x02, written as 0x82 0x2C, which reads back as 2 *
    // 128 + 44.
    std::reverse(bytes, bytes + count);
    for (int i = 0; i + 1 < count; ++i) bytes[i] |= 0x80;
    IEStreamWriteChecked(stream, failed, bytes, count);
}

void Step(TProgressRec& progress, int32_t row) {
    // Rows count from 0, so a height of 4 reports 0, 25, 50 and 75, never 100.
    if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int32_t>(row * progress.Factor));
}

}  // namespace

void ReadWBMPStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    bool headerOnly) {
    // A field cut off by the end of the stream reads -1 and fails the test below.
    const int64_t type = ReadMultiByte(stream);
    const int64_t fixedHeader = ReadMultiByte(stream);
    const int64_t width = ReadMultiByte(stream);
    const int64_t height = ReadMultiByte(stream);
    // Four 7-bit groups cannot exceed 2^28 - 1, so the sizes fit the bitmap's 32-bit fields.
    if (type != 0 || fixedHeader != 0 || width <= 0 || height <= 0) {
        Abort(progress);
        return;
    }
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
    params.Width = static_cast<int32_t>(width);
    params.Height = static_cast<int32_t>(height);
    params.DpiX = IEDefaultDpiX;
    params.DpiY = IEDefaultDpiY;
    params.ColorMap.clear();
    if (headerOnly) return;

    const int64_t rowBytes = (width + 7) / 8;
    // The raster's bytes minus the bytes left, taken as 0 past the end; allocation happens only if
    // this passes. 65536 x 4096 needs 32 MiB, so with nothing left it is refused.
    if (rowBytes * height - std::max<int64_t>(0, stream.Size() - stream.Position()) > MaxMissingBytes ||
        !bitmap.Allocate(params.Width, params.Height, ie1g)) {
        Abort(progress);
        return;
    }
    progress.Factor = 100.0 / params.Height;
    for (int32_t r = 0; r < params.Height; ++r) {
        stream.Read(bitmap.GetScanline(r), rowBytes);
        Step(progress, r);
    }
}

void WriteWBMPStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals&, TProgressRec& progress) {
    TIEBitmap copy;
    TIEBitmap* work = &bitmap;
    if (bitmap.GetPixelFormat() != ie1g) {
        copy.Assign(&bitmap);
        copy.SetPixelFormat(ie1g);
        work = &copy;
    }
    int32_t width = work->GetWidth(), height = work->GetHeight();
    if (width <= 0 || height <= 0) {
        Abort(progress);
        return;
    }
    if (width > 255 || height > 255) {
        if (width > height) {
            // 600 x 300 becomes 255 x 127. The 64-bit product keeps large sides from overflowing.
            height = static_cast<int32_t>(int64_t{height} * 255 / width);
            width = 255;
        } else {
            width = static_cast<int32_t>(int64_t{width} * 255 / height);
            height = 255;
        }
        // 1000 x 1 would shrink its short side to 1 * 255 / 1000 = 0, so it is kept at 1.
        width = std::max(width, 1);
        height = std::max(height, 1);
        // An ie1g input has no copy yet; it is copied so that the resize leaves the caller's
        // bitmap alone.
        if (work == &bitmap) {
            copy.Assign(&bitmap);
            work = &copy;
        }
        work->Resize(width, height, 0, 255, 0, 0);
    }
    bool failed = false;
    const uint8_t start[2] = {0, 0};
    // These are the type 0 and fixed header 0, one byte each. failed gathers short writes over the
    // whole file and is checked once at the end.
    IEStreamWriteChecked(stream, failed, start, 2);
    WriteMultiByte(stream, static_cast<uint32_t>(width), failed);
    WriteMultiByte(stream, static_cast<uint32_t>(height), failed);
    progress.Factor = 100.0 / height;
    const int64_t rowBytes = (int64_t{width} + 7) / 8;
    for (int32_t r = 0; r < height; ++r) {
        IEStreamWriteChecked(stream, failed, work->GetScanline(r), rowBytes);
        Step(progress, r);
    }
    if (failed) Abort(progress);
}
