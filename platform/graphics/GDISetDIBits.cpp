// SetDIBits: rows of a device-independent buffer into a bitmap, through their colours.
#include <algorithm>
#include <cstring>

#include "graphics/GDIInternal.h"

using namespace gdi;

int SetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, const void* bits, const BITMAPINFO* info,
              uint32_t usage) {
    (void)dc;
    Bitmap* target = Get(bitmap);
    // Only DIB_RGB_COLORS is handled, and dc is not used.
    if (!target || !bits || !info || usage != DIB_RGB_COLORS || scanLines == 0) return 0;
    void* memory = nullptr;
    // A temporary DIB section built from info gives the source's width, height, stride and row
    // order. It is deleted before returning.
    HBITMAP sourceHandle = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &memory, nullptr, 0);
    Bitmap* source = Get(sourceHandle);
    if (!source) return 0;
    const uint32_t height = uint32_t(source->height);
    int copied = 0;
    if (startScan < height) {
        // The copy is limited to the image: with height 10, startScan 8 and scanLines 5, 2 lines
        // are copied.
        const uint32_t lines = std::min(scanLines, height - startScan);
        // The buffer holds the scan lines in the order the image stores them.
        std::memcpy(static_cast<uint8_t*>(memory) + size_t(startScan) * size_t(source->stride), bits,
                    size_t(lines) * size_t(source->stride));
        const int width = std::min(source->width, target->width);
        // A bottom-up source is aligned to the target's bottom edge.
        const int shift = source->topDown ? 0 : target->height - source->height;
        ColorEncoder encode(*target);
        for (uint32_t scan = startScan; scan < startScan + lines; ++scan) {
            // In a bottom-up image scan 0 is the last row, height - 1.
            const int row = source->topDown ? int(scan) : int(height - 1 - scan);
            const int targetRow = row + shift;
            // Rows that fall outside the target are skipped and not counted in the result.
            if (targetRow < 0 || targetRow >= target->height) continue;
            for (int x = 0; x < width; ++x)
                SetRaw(*target, x, targetRow, encode(RawToColor(*source, GetRaw(*source, x, row))));
            ++copied;
        }
    }
    DeleteObject(sourceHandle);
    return copied;
}
