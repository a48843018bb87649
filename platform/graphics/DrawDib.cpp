/*
 * Keeps every open handle as an empty object owned by one set under a mutex: DrawDibOpen adds one,
 * DrawDibClose removes it, and the draw and realize calls first check that their handle is still
 * in the set. DrawDibDraw builds a full BITMAPINFO from the caller's header and draws through
 * StretchDIBits.
 */
#include "graphics/DrawDib.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace gdi {
// Empty, so a handle is only an address that the live set can recognise.
struct DrawDib {};
}  // namespace gdi

namespace {

std::mutex liveMutex;
// The set owns every open handle, so closing one frees it; callers hold liveMutex.
std::set<std::unique_ptr<gdi::DrawDib>, std::less<>>& LiveHandles() {
    static std::set<std::unique_ptr<gdi::DrawDib>, std::less<>> live;
    return live;
}

bool IsLive(HDRAWDIB handle) {
    std::lock_guard lock(liveMutex);
    auto& live = LiveHandles();
    // Linear scan by address, so a closed handle is never dereferenced.
    for (const auto& entry : live)
        if (entry.get() == handle) return true;
    return false;
}

}  // namespace

HDRAWDIB DrawDibOpen() {
    std::lock_guard lock(liveMutex);
    auto handle = std::make_unique<gdi::DrawDib>();
    HDRAWDIB result = handle.get();
    LiveHandles().insert(std::move(handle));
    return result;
}

bool DrawDibClose(HDRAWDIB handle) {
    std::lock_guard lock(liveMutex);
    auto& live = LiveHandles();
    for (auto it = live.begin(); it != live.end(); ++it)
        if (it->get() == handle) {
            live.erase(it);
            return true;
        }
    return false;
}

bool DrawDibDraw(HDRAWDIB handle, HDC dc, int xDest, int yDest, int widthDest, int heightDest,
                 const BITMAPINFOHEADER* info, const void* bits, int xSource, int ySource, int widthSource,
                 int heightSource, uint32_t /*flags*/) {
    if (!IsLive(handle) || !dc || !info || !bits) return false;
    // StretchDIBits reads a whole BITMAPINFO: copy the header and the colour table (or the three
    // masks) the header announces into one.
    BITMAPINFO full{};
    full.bmiHeader = *info;
    uint32_t entries = 0;
    // Example: 4 bits with biClrUsed 0 gives 1 << 4 = 16 entries; BI_BITFIELDS gives the three
    // masks.
    if (info->biBitCount <= 8)
        entries = info->biClrUsed ? info->biClrUsed : 1u << info->biBitCount;
    else if (info->biCompression == BI_BITFIELDS)
        entries = 3;
    if (entries > 256) return false;
    // The colour table or masks are read from the bytes directly after the header.
    std::memcpy(full.bmiColors, reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER),
                entries * sizeof(RGBQUAD));
    if (widthDest == -1) widthDest = widthSource;
    if (heightDest == -1) heightDest = heightSource;
    return StretchDIBits(dc, xDest, yDest, widthDest, heightDest, xSource, ySource, widthSource, heightSource, bits,
                         &full, DIB_RGB_COLORS, SRCCOPY) > 0;
}

// A live handle maps 0 palette entries.
int DrawDibRealize(HDRAWDIB handle, HDC /*dc*/, bool /*background*/) { return IsLive(handle) ? 0 : -1; }
