// Our stand-in for the GDI calls that the graphics classes and the image code make: device-
// independent bitmap sections and device bitmaps, memory device contexts, logical palettes, pens
// and brushes, and the blits with their raster operations. Everything is drawn by our own integer
// rasteriser, so that every result is the same on every machine.
//
// Handles are pointers to small objects of ours. Every call checks its handles against the table of
// live objects first, so a stale or foreign handle makes the call fail (false, 0 or nullptr) instead
// of touching freed memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Types.h"

// ---------------------------------------------------------------------------------------------
// Colours: a COLORREF holds red in the low byte, then green, then blue.

using COLORREF = uint32_t;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t(c >> 16); }

// Fixed system colours by index (COLOR_BTNFACE = 15 and so on); 0 for an unknown index.
COLORREF GetSysColor(int index);

// ---------------------------------------------------------------------------------------------
// Bitmap and palette records, laid out as in a BMP file (little-endian host).

struct RGBQUAD {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};

struct PALETTEENTRY {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

constexpr uint8_t PC_RESERVED = 1;
constexpr uint8_t PC_EXPLICIT = 2;
constexpr uint8_t PC_NOCOLLAPSE = 4;

// A logical palette of up to 256 entries (palNumEntries of them are used).
struct LOGPALETTE {
    uint16_t palVersion = 0x300;
    uint16_t palNumEntries = 0;
    PALETTEENTRY palPalEntry[256] = {};
};

struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;        // positive: rows stored bottom-up; negative: top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// The header followed by room for a full 256-entry colour table (1064 bytes). For 16- and 32-bit
// bit-field bitmaps, entries 0, 1 and 2 hold the red, green and blue masks.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

struct BITMAP {
    int32_t bmType = 0;
    int32_t bmWidth = 0;
    int32_t bmHeight = 0;
    int32_t bmWidthBytes = 0;
    uint16_t bmPlanes = 0;
    uint16_t bmBitsPixel = 0;
    void* bmBits = nullptr;       // nullptr for a device bitmap
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    uint32_t dsBitfields[3] = {};  // red, green, blue masks
    void* dshSection = nullptr;
    uint32_t dsOffset = 0;
};

static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 1064);

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t DIB_PAL_COLORS = 1;

// ---------------------------------------------------------------------------------------------
// Handles.

namespace gdi {
struct Bitmap;
struct DC;
struct Palette;
struct Pen;
struct Brush;
}  // namespace gdi

using HBITMAP = gdi::Bitmap*;
using HDC = gdi::DC*;
using HPALETTE = gdi::Palette*;
using HPEN = gdi::Pen*;
using HBRUSH = gdi::Brush*;

// Object types reported by GetObjectType (0 for a handle that is not live).
constexpr uint32_t OBJ_PEN = 1;
constexpr uint32_t OBJ_BRUSH = 2;
constexpr uint32_t OBJ_DC = 3;
constexpr uint32_t OBJ_PAL = 5;
constexpr uint32_t OBJ_BITMAP = 7;
constexpr uint32_t OBJ_MEMDC = 10;

uint32_t GetObjectType(HDC dc);
uint32_t GetObjectType(HBITMAP bitmap);
uint32_t GetObjectType(HPALETTE palette);

// Number of live objects that were created by a Create... call and not deleted yet (stock objects
// and the screen context are not counted). Lets tests find handle leaks.
int GdiLiveObjectCount();

// ---------------------------------------------------------------------------------------------
// Device contexts. The screen context (GetDC(nullptr)) has no surface: drawing on it does nothing,
// and it answers GetDeviceCaps with fixed values: 32 bits per pixel, one plane, 96 dots per inch, no
// palette. A memory context starts with a 1 x 1 monochrome bitmap, a white brush, a black pen, black
// text, a white opaque background and the stretch mode BLACKONWHITE.

HDC GetDC(std::nullptr_t window);
int ReleaseDC(std::nullptr_t window, HDC dc);
HDC CreateCompatibleDC(HDC dc);       // dc may be nullptr (the screen)
bool DeleteDC(HDC dc);                // deselects what it holds; the screen context stays
bool GdiFlush();                      // drawing is immediate: always true

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int RC_PALETTE = 0x0100;
int GetDeviceCaps(HDC dc, int index);

// Selecting returns the object that was selected before, or nullptr on failure. A bitmap can be
// selected into one context at a time; a monochrome context takes only 1-bit bitmaps.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
HPEN SelectObject(HDC dc, HPEN pen);
HBRUSH SelectObject(HDC dc, HBRUSH brush);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
uint32_t RealizePalette(HDC dc);      // the display has no palette: 0 entries mapped
HBITMAP GetCurrentBitmap(HDC dc);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// Stretch modes. HALFTONE averages the source area that each target pixel covers; the other modes
// take the source pixel under the target pixel's centre.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// ---------------------------------------------------------------------------------------------
// Pens and brushes (solid or null), and the stock objects.

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
HPEN CreatePen(int style, int width, COLORREF color);   // width 1 to 32767
HBRUSH CreateSolidBrush(COLORREF color);

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
HBRUSH GetStockBrush(int which);
HPEN GetStockPen(int which);
// The stock default palette: the 20 static colours.
HPALETTE GetStockPalette();

bool DeleteObject(HBITMAP bitmap);    // false while the bitmap is selected into a context
bool DeleteObject(HPALETTE palette);  // false while selected into a context
bool DeleteObject(HPEN pen);          // false while selected into a context
bool DeleteObject(HBRUSH brush);      // false while selected into a context

// ---------------------------------------------------------------------------------------------
// Bitmaps.

// A device bitmap: 1 bit (monochrome) or the device's 32 bits; bits, when given, are rows from the
// top, each padded to a whole 16-bit word. Monochrome bitmaps take part in blits with colour
// bitmaps through the contexts' text and background colours.
HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel, const void* bits);
// Monochrome when the context holds a monochrome bitmap, otherwise a 32-bit device bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A device-independent bitmap of 1, 4, 8, 16, 24 or 32 bits (BI_RGB, or BI_BITFIELDS for 16 and 32
// bits with contiguous masks) whose pixels start zeroed; *bits receives their address. The colour
// table takes biClrUsed entries (all 2^bits when 0). Refuses sizes above 1 GiB of pixels.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         void* section, uint32_t offset);
// A copy of a bitmap of the same kind, size, format and colour table.
HBITMAP CopyBitmap(HBITMAP bitmap);

// With a null buffer returns the size needed. A DIB section fills a DIBSECTION when size allows
// and returns its size; otherwise a BITMAP is filled.
int GetObject(HBITMAP bitmap, int size, void* buffer);
// A palette gives its entry count as a 16-bit value.
int GetObject(HPALETTE palette, int size, void* buffer);

// Copies scan lines of a bitmap into a device-independent buffer in the format info describes
// (1, 4, 8, 16, 24 or 32 bits; 16 bits as 5-5-5, or 5-6-5 with BI_BITFIELDS masks). Palette
// formats get the bitmap's own table when depths agree, otherwise the default table of that depth
// (black and white; the 16 VGA colours; the halftone palette). With a null buffer only the header
// (when biBitCount is 0) or the colour table is filled in. Returns the number of lines copied.
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              BITMAPINFO* info, uint32_t usage);
// The colour table of the DIB section selected into dc.
uint32_t GetDIBColorTable(HDC dc, uint32_t start, uint32_t count, RGBQUAD* colors);
uint32_t SetDIBColorTable(HDC dc, uint32_t start, uint32_t count, const RGBQUAD* colors);

// ---------------------------------------------------------------------------------------------
// Palettes. Nearest-colour searches take the entry with the least sum of squared differences; the
// first such entry wins.

HPALETTE CreatePalette(const LOGPALETTE* logPalette);   // 1 to 256 entries
uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PALETTEENTRY* entries);
uint32_t SetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, const PALETTEENTRY* entries);
bool ResizePalette(HPALETTE palette, uint32_t count);
uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF color);   // CLR_INVALID on failure
// Our fixed 256-colour halftone palette: the first ten static colours, the 6 x 6 x 6 colour cube
// (51 steps), twenty further grays and the last ten static colours.
HPALETTE CreateHalftonePalette(HDC dc);

// ---------------------------------------------------------------------------------------------
// Raster operations. A ternary operation combines the brush pattern (P), the source (S) and the
// destination (D) bit by bit: bit (4p + 2s + d) of the operation's code byte (bits 16 to 23) is
// the result. On palette bitmaps the operation works on the indices.

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t MERGECOPY = 0x00C000CA;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATPAINT = 0x00FB0A09;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;
constexpr uint32_t DSTCOPY = 0x00AA0029;   // leaves the destination as it is

// A four-operand operation for MaskBlt: fore applies where the mask bit is 1, back where it is 0.
constexpr uint32_t MAKEROP4(uint32_t fore, uint32_t back) {
    return ((back << 8) & 0xFF000000u) | fore;
}

// Negative widths or heights mirror: a rectangle covers the columns between x and x + width (the
// smaller edge included, the larger excluded), and where the signs of the source and target
// extents differ the image is turned round along that axis. Source pixels outside the source
// bitmap leave their target pixels unchanged. Colour conversion between source and target: a
// monochrome device bitmap turns its 0 bits into the target context's text colour and its 1 bits
// into its background colour; a colour source blitted onto a monochrome device bitmap gives 1
// where the pixel has the source context's background colour and 0 elsewhere; palette targets
// take the nearest entry.
bool PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop);
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            uint32_t rop);
bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, uint32_t rop);
// mask: a 1-bit bitmap covering the source rectangle from (maskX, maskY); nullptr blits with the
// foreground operation alone.
bool MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
             HBITMAP mask, int maskX, int maskY, uint32_t rop4);

// ---------------------------------------------------------------------------------------------
// Shapes, drawn with the selected pen (outline) and brush (fill) and the colour copied as it is.

int FillRect(HDC dc, const TRect& rect, HBRUSH brush);    // the whole rectangle
int FrameRect(HDC dc, const TRect& rect, HBRUSH brush);   // a one-pixel border inside it
// Outline along the edges of (left, top)-(right - 1, bottom - 1); the brush fills the inside.
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
bool MoveToEx(HDC dc, int x, int y, TPoint* previous);
bool GetCurrentPositionEx(HDC dc, TPoint* position);
// A line from the current position up to, not including, (x, y), which becomes the position.
bool LineTo(HDC dc, int x, int y);
// Fills the pixels whose centres lie inside the polygon (even-odd rule), then draws its outline.
bool Polygon(HDC dc, const TPoint* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);   // the colour set, or CLR_INVALID
COLORREF GetPixel(HDC dc, int x, int y);                   // CLR_INVALID outside the bitmap
