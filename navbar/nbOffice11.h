// The Office 2003 look's colours: which Luna colour variant runs (blue, olive, silver), and one
// process-wide palette filled from that variant's table or, without one, from the system colours.
// Also the shared drawing resources of that look and its gradient fill.
#pragma once
#include <cstdint>
#include "graphics/Graphics.h"

enum class Office11Scheme : uint8_t { None = 0, Blue = 1, Olive = 2, Silver = 3 };

extern TColor Office11Palette01;
extern TColor Office11Palette02;
extern TColor Office11Palette03;
extern TColor Office11Palette04;
extern TColor Office11Palette05;
extern TColor Office11Palette06;
extern TColor Office11Palette07;
extern TColor Office11Palette08;
extern TColor Office11Palette09;
extern TColor Office11Palette10;
extern TColor Office11Palette11;
extern TColor Office11Palette12;
extern TColor Office11Palette13;
extern TColor Office11Palette14;
extern TColor Office11Palette15;
extern TColor Office11Palette16;
extern TColor Office11Palette17;
extern TColor Office11Palette18;
extern TColor Office11Palette19;
extern TColor Office11Palette20;
extern TColor Office11Palette21;
extern TColor Office11Palette22;
extern TColor Office11Palette23;
extern TColor Office11Palette24;
extern TColor Office11Palette25;
extern TColor Office11Palette26;
extern TColor Office11Palette27;
extern TColor Office11Palette28;
extern TColor Office11Palette29;
extern TColor Office11Palette30;
extern TColor Office11Palette31;
extern TColor Office11Palette32;
extern TColor Office11Palette33;
extern TColor Office11Palette34;

Office11Scheme CurrentOffice11Scheme();
bool Office11PaletteThemed();
// Reference-counted users: the first fills the palette and makes the shared resources, the last
// frees them. Reloading fills again and remakes the resources while there are users.
void AddOffice11ColorsUser();
void ReloadOffice11Colors();
void RemoveOffice11ColorsUser();
Office11Scheme DetectOffice11Scheme();

// Shared resources (nullptr without users).
HBRUSH Office11GripDarkBrush();
HBRUSH Office11GripLightBrush();
TBitmap* Office11SubmenuArrow();
TBitmap* Office11ExpandButton(bool plus);

// mix(a, b, p): per channel min(255, b × (100 − p) / 100 + a × p / 100), then the nearest colour.
TColor Office11Mix(TColor a, TColor b, int32_t percent);

// Whether GradientFill is at hand; without it gradients are drawn as solid bands.
void SetOffice11GradientFillAvailable(bool available);
void PaintGradient(HDC dc, const TRect& rect, TColor color1, TColor color2, bool horizontal);
void PaintSolidRect(HDC dc, const TRect& rect, TColor color);
// nullptr brushes mean the shared grip brushes.
void DrawGripDots(HDC dc, const TRect& rect, bool downward, HBRUSH light = nullptr, HBRUSH dark = nullptr);
// clDefault for a colour means the shared brush.
void PaintSizeGrip(HDC dc, const TRect& rect, TColor dark = clDefault, TColor light = clDefault);
TColor ScaleColor(TColor color, int32_t percent);
TColor FadeColor(TColor color, int32_t percent);
