// The background painter of the image views: the area around the picture in one of fourteen
// styles, with an optional wallpaper on top. The single-image view paints its back buffer with it
// and the thumbnail view its whole client area.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"
#include "rtl/Classes.h"

// The fourteen styles (iebsSolid ... iebsPhotoLike) are listed beside the view in
// imageview/vuridarview.h.
enum TIEBackgroundStyle : uint8_t;

// iewoNormal draws the wallpaper once at (0, 0), iewoStretch over the whole area, iewoTile
// repeats it.
enum TIEWallPaperStyle : uint8_t { iewoNormal, iewoStretch, iewoTile };

// Paints the area (areaLeft, areaTop, areaWidth x areaHeight) of canvas. targetBitmap, when given,
// is the 24-bit bitmap behind canvas: chessboards are then written row by row and the soft shadow
// can be drawn. The image rectangle (right and bottom exclusive; empty when the caller has no
// image) is where the picture goes: the cropped, shadow and photo styles frame it. At design time
// the cropped and shadow styles are a plain fill in color. wallPaper may be nullptr.
void DrawBackgroundArea(TComponentState componentState, TCanvas& canvas, TBitmap* targetBitmap,
                        TIEBackgroundStyle style, TColor color, int32_t areaLeft, int32_t areaTop,
                        int32_t areaWidth, int32_t areaHeight, int32_t imageLeft, int32_t imageTop,
                        int32_t imageRight, int32_t imageBottom, int32_t chessboardSize,
                        TBrushStyle chessboardBrushStyle, TColor gradientEndColor, TPicture* wallPaper,
                        TIEWallPaperStyle wallPaperStyle);

// A two-colour gradient over rect through the system's gradient fill: color1 at the top and
// color2 at the bottom when vertical, else left to right. False when the service refused.
bool GradientFillRect(const TRect& rect, HDC dc, TColor color1, TColor color2, bool vertical);
