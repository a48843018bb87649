#include "imageio/ieicofiltShell.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imagecore/ieutilsMask.h"
#include "imageio/ieicofilt.h"
#include "imageio/vuridario.h"
#include "rtl/SysUtils.h"

namespace {

// The bitmaps of an icon, deleted with it.
struct TIconBitmaps {
    ICONINFO Info;
    ~TIconBitmaps() {
        if (Info.hbmMask) DeleteObject(Info.hbmMask);
        if (Info.hbmColor) DeleteObject(Info.hbmColor);
    }
};

// Rows of a bitmap as a bottom-up DIB of the given depth, lines [first, first + count).
std::vector<uint8_t> DIBRows(HDC dc, HBITMAP bitmap, BITMAPINFO& info, uint32_t first, uint32_t count) {
    const int64_t rowLen = ((int64_t(info.bmiHeader.biWidth) * info.bmiHeader.biBitCount + 31) / 32) * 4;
    std::vector<uint8_t> rows(static_cast<size_t>(rowLen * count));
    GetDIBits(dc, bitmap, first, count, rows.data(), &info, DIB_RGB_COLORS);
    return rows;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

}  // namespace

void WriteIconToStream(TMemoryStream& stream, HICON icon) {
    TIconBitmaps bitmaps;
    if (icon == nullptr || !GetIconInfo(icon, &bitmaps.Info)) throw Exception("Invalid icon");
    BITMAP maskInfo;
    GetObject(bitmaps.Info.hbmMask, sizeof(maskInfo), &maskInfo);
    const bool monochrome = bitmaps.Info.hbmColor == nullptr;
    const int32_t width = maskInfo.bmWidth, height = monochrome ? maskInfo.bmHeight / 2 : maskInfo.bmHeight;
    if (width <= 0 || height <= 0) throw Exception("Invalid icon");

    HDC dc = CreateCompatibleDC(nullptr);
    // Colour: 32 bits (or the XOR half of a monochrome mask as 1 bit); mask: 1 bit, 2 colours.
    BITMAPINFO colorInfo{};
    colorInfo.bmiHeader.biWidth = width;
    colorInfo.bmiHeader.biHeight = height;
    colorInfo.bmiHeader.biBitCount = monochrome ? 1 : 32;
    if (monochrome) {
        colorInfo.bmiHeader.biClrUsed = 2;
        colorInfo.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    }
    BITMAPINFO maskDIB{};
    maskDIB.bmiHeader.biWidth = width;
    maskDIB.bmiHeader.biHeight = height;
    maskDIB.bmiHeader.biBitCount = 1;
    maskDIB.bmiHeader.biClrUsed = 2;
    maskDIB.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    std::vector<uint8_t> colorBits, maskBits;
    if (monochrome) {
        // The mask bitmap is twice as high: AND half above, XOR half below (first in a bottom-up DIB).
        BITMAPINFO whole = maskDIB;
        whole.bmiHeader.biHeight = height * 2;
        const std::vector<uint8_t> rows = DIBRows(dc, bitmaps.Info.hbmMask, whole, 0, uint32_t(height * 2));
        colorBits.assign(rows.begin(), rows.begin() + long(rows.size() / 2));
        maskBits.assign(rows.begin() + long(rows.size() / 2), rows.end());
    } else {
        colorBits = DIBRows(dc, bitmaps.Info.hbmColor, colorInfo, 0, uint32_t(height));
        maskBits = DIBRows(dc, bitmaps.Info.hbmMask, maskDIB, 0, uint32_t(height));
    }
    DeleteDC(dc);

    // Header, one directory entry, the colour header (height doubled), its palette, the bits.
    const uint32_t paletteBytes = monochrome ? 8 : 0;
    const uint32_t dataSize = 40 + paletteBytes + uint32_t(colorBits.size() + maskBits.size());
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    out.insert(out.end(), {uint8_t(width), uint8_t(height)});
    Put16(out, colorInfo.bmiHeader.biPlanes * colorInfo.bmiHeader.biBitCount);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, dataSize);
    Put32(out, 22);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height * 2));
    Put16(out, 1);
    Put16(out, colorInfo.bmiHeader.biBitCount);
    Put32(out, 0);
    Put32(out, uint32_t(colorBits.size() + maskBits.size()));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    if (monochrome) out.insert(out.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    out.insert(out.end(), colorBits.begin(), colorBits.end());
    out.insert(out.end(), maskBits.begin(), maskBits.end());
    stream.WriteBuffer(out.data(), int64_t(out.size()));
}

bool TryWriteIconToStream(TMemoryStream& stream, HICON icon) {
    try {
        WriteIconToStream(stream, icon);
        return true;
    } catch (...) {
        return false;
    }
}

bool IconToIEBitmap(HICON icon, TIEBitmap& bitmap) {
    TMemoryStream stream;
    if (!TryWriteIconToStream(stream, icon)) return false;
    stream.SetPosition(0);
    TIOParamsVals params(nullptr);
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    std::unique_ptr<TIEMask> mask;
    TIEBitmap decoded;
    ReadICOStream(stream, decoded, params, false, progress, mask, false);
    if (aborted) return false;
    bitmap.Assign(&decoded);
    bitmap.RemoveAlphaChannel(false, clWhite);
    if (mask) bitmap.GetAlphaChannel()->CopyFromTIEMask(mask.get());
    return true;
}

HICON GetShellIcon(const WideString&) { return nullptr; }

bool LoadFileShellIcon(const WideString& fileName, TIEBitmap& bitmap) {
    HICON icon = GetShellIcon(fileName);
    if (icon == nullptr) return false;
    const bool done = IconToIEBitmap(icon, bitmap);
    DestroyIcon(icon);
    return done;
}
