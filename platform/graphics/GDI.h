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

#include "graphics/Color.h"
#include "rtl/Types.h"

// COLORREF, RGB and the system colours are in graphics/Color.h.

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

// The most bytes of pixels one bitmap holds: larger bitmaps and DIB sections are not created.
constexpr int64_t MaxBitmapBytes = int64_t{1} << 30;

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
// Copies scan lines of a device-independent buffer (any format CreateDIBSection takes) into a
// bitmap, converting the colours: scan line startScan + i of the buffer's image (scan 0 is the
// bottom row of a bottom-up image, the top row of a top-down one) goes to the same row of the
// bitmap, the images aligned at the bottom (bottom-up) or top (top-down) edge. The bitmap's
// context's clip region does not apply. Returns the number of lines copied; 0 on failure.
int SetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, const void* bits,
              const BITMAPINFO* info, uint32_t usage);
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

// ---------------------------------------------------------------------------------------------
// Icons and cursors. An icon holds its own copies of a colour bitmap and a 1-bit AND mask (bit 1
// = the screen shows through); a monochrome icon has no colour bitmap and a mask of twice the
// height, the AND half above the XOR half. Icon handles are checked against the table of live
// objects like the other handles; they are not GDI objects (GetObjectType does not know them).

namespace gdi {
struct Icon;
}
using HICON = gdi::Icon*;
using HCURSOR = HICON;

struct ICONINFO {
    bool fIcon = true;            // false: a cursor with its hot spot
    uint32_t xHotspot = 0;
    uint32_t yHotspot = 0;
    HBITMAP hbmMask = nullptr;
    HBITMAP hbmColor = nullptr;   // nullptr: a monochrome icon
};

// Copies both bitmaps into a new icon; nullptr when the mask is missing or the sizes disagree.
HICON CreateIconIndirect(const ICONINFO* info);
// Fills info with NEW copies of the icon's bitmaps, which the caller deletes.
bool GetIconInfo(HICON icon, ICONINFO* info);
HICON CopyIcon(HICON icon);
bool DestroyIcon(HICON icon);

constexpr uint32_t DI_MASK = 0x0001;
constexpr uint32_t DI_IMAGE = 0x0002;
constexpr uint32_t DI_NORMAL = 0x0003;
constexpr uint32_t DI_DEFAULTSIZE = 0x0008;
constexpr int kDefaultIconSize = 32;
// Draws the icon stretched to width x height at (x, y); a width or height of 0 takes the icon's
// own (32 with DI_DEFAULTSIZE). DI_NORMAL ANDs the mask, then XORs the colour image; a 32-bit
// colour image with alpha values is alpha-blended instead. DI_MASK or DI_IMAGE alone copies that
// part. A flicker-free brush fills the rectangle first. stepIfAniCur is ignored.
bool DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, uint32_t stepIfAniCur,
                HBRUSH flickerFreeDraw, uint32_t flags);

// ---------------------------------------------------------------------------------------------
// Enhanced metafiles, coordinate mapping and the shapes a metafile player needs.
//
// A context maps a logical point to a device pixel in three steps: the world transform, then the
// window-to-viewport mapping of the mapping mode, then (while a metafile is played) the transform
// that puts the metafile's frame onto the target rectangle. Every drawing call takes logical
// coordinates. A recording context (CreateEnhMetaFile) draws nothing: each call appends its
// enhanced-metafile record, and the header's bounds collect what was drawn, in device pixels.

namespace gdi {
struct Object;
struct EnhMetaFile;
}  // namespace gdi

using HENHMETAFILE = gdi::EnhMetaFile*;
using HGDIOBJ = gdi::Object*;   // any pen, brush, font, bitmap or palette

using POINTL = TPoint;
using RECTL = TRect;
struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const SIZE&) const = default;
};
using SIZEL = SIZE;

struct XFORM {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
    bool Identity() const { return eM11 == 1 && eM12 == 0 && eM21 == 0 && eM22 == 1 && eDx == 0 && eDy == 0; }
};

// The header record as the format lays it out (108 bytes; files may carry the shorter 88- and
// 100-byte forms, which read with the missing fields zero).
struct ENHMETAHEADER {
    uint32_t iType = 1;
    uint32_t nSize = 108;
    RECTL rclBounds;              // device pixels, inclusive
    RECTL rclFrame;               // 0.01 mm, inclusive
    uint32_t dSignature = 0x464D4520;   // " EMF"
    uint32_t nVersion = 0x10000;
    uint32_t nBytes = 0;
    uint32_t nRecords = 0;
    uint16_t nHandles = 1;
    uint16_t sReserved = 0;
    uint32_t nDescription = 0;    // UTF-16 characters
    uint32_t offDescription = 0;
    uint32_t nPalEntries = 0;
    SIZEL szlDevice;              // the reference device in pixels
    SIZEL szlMillimeters;         // and in millimetres
    uint32_t cbPixelFormat = 0;
    uint32_t offPixelFormat = 0;
    uint32_t bOpenGL = 0;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

// A record: its type, its size in bytes (a multiple of 4) and its parameters. Records handed out
// by EnumEnhMetaFile point into the metafile; read the parameters beyond the first as bytes.
struct ENHMETARECORD {
    uint32_t iType;
    uint32_t nSize;
    uint32_t dParm[1];
};

// The objects a metafile made while it is played, by the index its records use; entry 0 is the
// metafile itself.
struct HANDLETABLE {
    HGDIOBJ* objectHandle = nullptr;
};

// Returns 0 to stop the enumeration.
using ENHMFENUMPROC = int (*)(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objectCount,
                              void* data);

// Record types.
constexpr uint32_t EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4,
                   EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8,
                   EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11,
                   EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13, EMR_EOF = 14, EMR_SETPIXELV = 15,
                   EMR_SETMAPPERFLAGS = 16, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
                   EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20, EMR_SETSTRETCHBLTMODE = 21,
                   EMR_SETTEXTALIGN = 22, EMR_SETCOLORADJUSTMENT = 23, EMR_SETTEXTCOLOR = 24,
                   EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27, EMR_SETMETARGN = 28,
                   EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31,
                   EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
                   EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37,
                   EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40,
                   EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44,
                   EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_SELECTPALETTE = 48,
                   EMR_CREATEPALETTE = 49, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_SETARCDIRECTION = 57,
                   EMR_GDICOMMENT = 70, EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_MASKBLT = 78,
                   EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82,
                   EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86,
                   EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89,
                   EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91, EMR_CREATEMONOBRUSH = 93,
                   EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95;

constexpr uint32_t OBJ_FONT = 6;
constexpr uint32_t OBJ_ENHMETADC = 12;
constexpr uint32_t OBJ_ENHMETAFILE = 13;
uint32_t GetObjectType(HGDIOBJ object);
uint32_t GetObjectType(HENHMETAFILE metafile);

// Selects any pen, brush, bitmap, palette or font (a metafile's handle-table entries); returns the
// previous one (for a font: nullptr when the context had none), nullptr on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The selected OBJ_PEN, OBJ_BRUSH or OBJ_FONT (nullptr when no font is selected).
HGDIOBJ GetCurrentObject(HDC dc, uint32_t type);
HGDIOBJ GetStockObject(int which);   // the brushes and pens above
bool DeleteObject(HGDIOBJ object);

// Mapping modes: MM_TEXT maps one unit to one pixel; the metric and English modes are fixed at
// 96 dots per inch with y growing upwards; the isotropic mode keeps the viewport's aspect ratio
// equal to the window's by shrinking the larger extent.
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5,
              MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
int SetMapMode(HDC dc, int mode);   // the previous mode, 0 on failure
int GetMapMode(HDC dc);
// Extents are taken only in the isotropic and anisotropic modes; a zero extent fails.
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* previous);
bool SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* previous);
bool SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
bool GetWindowOrgEx(HDC dc, TPoint* origin);
bool GetWindowExtEx(HDC dc, SIZE* extent);
bool GetViewportOrgEx(HDC dc, TPoint* origin);
bool GetViewportExtEx(HDC dc, SIZE* extent);

// The world transform applies in every graphics mode here.
constexpr uint32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3;
bool SetWorldTransform(HDC dc, const XFORM* transform);
bool ModifyWorldTransform(HDC dc, const XFORM* transform, uint32_t mode);
bool GetWorldTransform(HDC dc, XFORM* transform);
// Points through the whole mapping (rounded to the nearest pixel) and back.
bool LPtoDP(HDC dc, TPoint* points, int count);
bool DPtoLP(HDC dc, TPoint* points, int count);

// Saves the objects, colours, modes, position and mapping; RestoreDC takes a level from SaveDC's
// result, or a negative count back from the latest.
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int savedDC);

constexpr int ALTERNATE = 1, WINDING = 2;
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
uint32_t SetTextAlign(HDC dc, uint32_t align);
uint32_t GetTextAlign(HDC dc);
int SetROP2(HDC dc, int mode);   // kept for the record; lines are always drawn with R2_COPYPEN
int GetROP2(HDC dc);
constexpr int AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2;
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);

// Shapes; outlines follow the rules of Rectangle and LineTo, fills the polygon fill mode.
// Curves and arcs are flattened into short lines before they are drawn.
bool Polyline(HDC dc, const TPoint* points, int count);
bool PolylineTo(HDC dc, const TPoint* points, int count);
bool PolyPolygon(HDC dc, const TPoint* points, const int* counts, int polygonCount);
bool PolyPolyline(HDC dc, const TPoint* points, const uint32_t* counts, int polylineCount);
bool PolyBezier(HDC dc, const TPoint* points, int count);     // 1 + 3n points
bool PolyBezierTo(HDC dc, const TPoint* points, int count);   // 3n points from the position
bool Ellipse(HDC dc, int left, int top, int right, int bottom);
bool RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
bool Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
bool Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
bool Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// Copies a device-independent bitmap stretched into the rectangle with a raster operation.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info,
                  uint32_t usage, uint32_t rop);

// Recording. The reference context (nullptr: the screen) gives the header's device size; the
// frame (0.01 mm, inclusive) may be nullptr to take the drawing's bounds. Only in-memory
// metafiles are made: a file name must be nullptr.
HDC CreateEnhMetaFile(HDC referenceDC, const char* fileName, const TRect* frame, const char16_t* description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
bool DeleteEnhMetaFile(HENHMETAFILE metafile);
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* fileName);   // fileName nullptr
// With a null buffer returns the size; otherwise copies up to size bytes and returns the count.
uint32_t GetEnhMetaFileBits(HENHMETAFILE metafile, uint32_t size, uint8_t* buffer);
// A new metafile from its bytes; nullptr unless they are a well-formed enhanced metafile.
HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* data);
uint32_t GetEnhMetaFileHeader(HENHMETAFILE metafile, uint32_t size, ENHMETAHEADER* header);

// A Windows metafile (the 18-byte header and its records, no placeable header) as an enhanced
// one. The picture's size (0.01 mm, in the anisotropic mode) scales its window onto a frame of
// that size; without it the metafile's units are pixels. nullptr for data that do not parse.
struct METAFILEPICT {
    int32_t mm = MM_ANISOTROPIC;
    int32_t xExt = 0;
    int32_t yExt = 0;
};
HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* data, HDC referenceDC,
                                const METAFILEPICT* picture);

// Plays every record, the metafile's frame mapped onto rect (when dc is given); the context's
// state is the same afterwards. The objects a metafile makes are deleted at the end. Damaged or
// unknown records are skipped. Enumeration stops when the callback returns 0 (result false).
// Drawn: lines, curves, shapes, blits and device-independent bits, and text (glyph outlines of
// the nearest installed font, not anti-aliased), with the clip rectangles of the intersect and
// exclude records and the text records' own clipping. Not drawn: paths, region selections,
// palettes, mix modes; pen dashes, hatches and pattern brushes are drawn solid.
bool EnumEnhMetaFile(HDC dc, HENHMETAFILE metafile, ENHMFENUMPROC callback, void* data, const TRect* rect);
// Played into a recording context, the metafile is recorded as its picture: a mask blit of the
// pixels it paints at the rectangle's size (at most 4096 pixels a side).
bool PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const TRect* rect);
bool PlayEnhMetaFileRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objectCount);

namespace gdi {
// Count 24-bit pixels (blue, green, red) into 32-bit ones whose fourth bytes are 255: the words
// 0xFFRRGGBB that a window system takes as opaque.
void PutRGBRowOpaque(uint8_t* Target, const uint8_t* Pixels, int64_t Count);
}  // namespace gdi
