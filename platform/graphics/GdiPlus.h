// Our stand-in for the anti-aliased drawing library that the image library loads at run time: a
// flat interface of graphics objects on a device context, pens with dashes, solid, hatch and
// linear-gradient brushes, paths, smoothing on or off, world transforms and the drawing of 32-bit
// images with alpha. Cairo rasterises; the pixels stay in our GDI bitmaps.
//
// Coordinates are floats with pixel centres at whole numbers: a one-pixel pen from (0, 5) to
// (9, 5) covers exactly row 5 of columns 0 to 9, and FillRectangle(0, 0, 10, 10) without
// smoothing fills pixels 0 to 9. Drawing is composited onto the target as onto an opaque picture;
// the fourth byte of a 32-bit target is left as it was.
#pragma once

#include <cstdint>

#include "graphics/GDI.h"

using REAL = float;
using ARGB = uint32_t;   // alpha << 24 | red << 16 | green << 8 | blue
using GpPointI = TPoint;

constexpr ARGB MakeARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

enum class GpStatus {
    Ok = 0,
    GenericError,
    InvalidParameter,
    OutOfMemory,
    NotImplemented,
    WrongState,
    UnsupportedGdiplusVersion,
    GdiplusNotInitialized,
};

// Smoothing modes: HighQuality (2) and AntiAlias (4, 5) draw anti-aliased; Default (0),
// HighSpeed (1) and None (3) do not.
enum GpSmoothingMode {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    SmoothingModeAntiAlias8x8 = 5,
};

enum GpUnit { UnitWorld = 0, UnitPixel = 2 };
enum GpFillMode { FillModeAlternate = 0, FillModeWinding = 1 };
// Dash lengths are multiples of the pen width: dash 3 on 1 off, dot 1 on 1 off, dash-dot and
// dash-dot-dot; DashStyleCustom follows the pen's dash array.
enum GpDashStyle { DashStyleSolid = 0, DashStyleDash, DashStyleDot, DashStyleDashDot, DashStyleDashDotDot, DashStyleCustom };
// 8 x 8 hatch tiles anchored at the target's top-left pixel.
enum GpHatchStyle {
    HatchStyleHorizontal = 0,
    HatchStyleVertical,
    HatchStyleForwardDiagonal,    // top left to bottom right
    HatchStyleBackwardDiagonal,   // top right to bottom left
    HatchStyleCross,
    HatchStyleDiagonalCross,
};
// Only non-premultiplied 32-bit pixels with alpha (bytes blue, green, red, alpha) are taken.
constexpr int32_t PixelFormat32bppARGB = 0x26200A;

struct GpGraphics;
struct GpPen;
struct GpBrush;
struct GpPath;
struct GpBitmap;

// --- the library as a module ---

struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    bool SuppressBackgroundThread = false;
    bool SuppressExternalCodecs = false;
};

// Whether the library can be loaded on this machine. Tests switch it off to see the callers'
// fallback for a machine without it.
bool GdiPlusModuleAvailable();
void GdiPlusSetModuleAvailable(bool available);

// Every call below returns GdiplusNotInitialized until a start-up, and after the last shutdown.
// Start-ups nest; each returns its own token. Only version 1 is known.
GpStatus GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(uintptr_t token);

// --- graphics ---

// A graphics object drawing into the bitmap selected into dc at each call. Fails with
// InvalidParameter for a context that is not live and NotImplemented for one that records a
// metafile; the screen context gives a graphics that draws nothing.
GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, int mode);
GpStatus GdipGetSmoothingMode(GpGraphics* graphics, int* mode);
// The world transform maps drawing coordinates onto the target: new operations are applied first
// (prepended), as the library's default matrix order does.
GpStatus GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy);
GpStatus GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy);
GpStatus GdipRotateWorldTransform(GpGraphics* graphics, REAL angle);   // degrees, clockwise on screen
GpStatus GdipResetWorldTransform(GpGraphics* graphics);

// --- pens ---

GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen);
GpStatus GdipDeletePen(GpPen* pen);
GpStatus GdipSetPenWidth(GpPen* pen, REAL width);
GpStatus GdipGetPenWidth(GpPen* pen, REAL* width);
GpStatus GdipSetPenColor(GpPen* pen, ARGB color);
GpStatus GdipGetPenColor(GpPen* pen, ARGB* color);
GpStatus GdipSetPenDashStyle(GpPen* pen, GpDashStyle style);
GpStatus GdipGetPenDashStyle(GpPen* pen, GpDashStyle* style);
// Lengths in pen widths, each above 0; sets the style to DashStyleCustom.
GpStatus GdipSetPenDashArray(GpPen* pen, const REAL* dashes, int32_t count);

// --- brushes ---

GpStatus GdipCreateSolidFill(ARGB color, GpBrush** brush);
GpStatus GdipGetSolidFillColor(GpBrush* brush, ARGB* color);
GpStatus GdipCreateHatchBrush(int hatchStyle, ARGB foreground, ARGB background, GpBrush** brush);
GpStatus GdipGetHatchStyle(GpBrush* brush, int* hatchStyle);
GpStatus GdipGetHatchForegroundColor(GpBrush* brush, ARGB* color);
GpStatus GdipGetHatchBackgroundColor(GpBrush* brush, ARGB* color);
// Colours run from point1 to point2 and repeat beyond them.
GpStatus GdipCreateLineBrushI(const GpPointI* point1, const GpPointI* point2, ARGB color1, ARGB color2,
                              GpBrush** brush);
GpStatus GdipDeleteBrush(GpBrush* brush);

// --- drawing ---

GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus GdipDrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPointI* points, int32_t count);
GpStatus GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawPolygonI(GpGraphics* graphics, GpPen* pen, const GpPointI* points, int32_t count);
GpStatus GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPointI* points, int32_t count,
                          GpFillMode fillMode);
// The arc of the ellipse in the box from startAngle, sweeping sweepAngle degrees, both clockwise
// on screen and measured as true angles from the centre.
GpStatus GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height,
                     REAL startAngle, REAL sweepAngle);
GpStatus GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3,
                        REAL y3, REAL x4, REAL y4);

// --- paths: figures of lines, arcs and curves, each joined to the one before ---

GpStatus GdipCreatePath(GpFillMode fillMode, GpPath** path);
GpStatus GdipDeletePath(GpPath* path);
GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2);
// A box of width or height 0 adds its centre point (a rounded corner of size 0 is a corner).
GpStatus GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                        REAL sweepAngle);
GpStatus GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4,
                           REAL y4);
GpStatus GdipClosePathFigure(GpPath* path);
GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);

// --- images ---

// A copy of width x height pixels of the given format read from scan0 (rows from the top, stride
// bytes apart).
GpStatus GdipCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride, int32_t format,
                                   const uint8_t* scan0, GpBitmap** bitmap);
GpStatus GdipDisposeImage(GpBitmap* image);
// The image stretched onto the rectangle whose top-left pixel is (x, y), blended by its alpha;
// filtered bilinearly while smoothing is on, by the nearest pixel otherwise.
GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpBitmap* image, int32_t x, int32_t y, int32_t width,
                            int32_t height);
