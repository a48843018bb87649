// The pixel operations of BitmapData on a plain block of pixels, free of the script engine so
// that each can be tested from a table. Pixels are premultiplied ARGB words (as the renderer
// draws them); colours going in and out are straight ARGB (0xAARRGGBB). An opaque bitmap keeps
// every alpha at 0xFF. Rectangles are clipped to the bitmaps they touch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bitmapops {

struct TView {
    uint32_t* Pixels = nullptr;
    int Width = 0, Height = 0;
    bool Transparent = true;
    uint32_t& At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
    bool Inside(int X, int Y) const { return X >= 0 && Y >= 0 && X < Width && Y < Height; }
};

struct TRect {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Empty() const { return W <= 0 || H <= 0; }
};

uint32_t Premultiply(uint32_t Argb);
uint32_t Unpremultiply(uint32_t Premultiplied);

// Straight ARGB of a pixel; 0 outside the bitmap.
uint32_t GetPixel32(const TView& View, int X, int Y);
// Sets a pixel from straight ARGB (alpha ignored by an opaque bitmap); nothing outside.
void SetPixel32(TView& View, int X, int Y, uint32_t Argb);
void FillRect(TView& View, TRect Rect, uint32_t Argb);

// Copies SourceRect of Source to (DX, DY) of Dest. Alpha, when given and transparent, multiplies
// the source's alpha by its own, read at (AX, AY) for the rectangle's corner, and limits the copy
// to its area; MergeAlpha draws the source over what Dest holds instead of replacing it.
void CopyPixels(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, const TView* Alpha = nullptr,
                int AX = 0, int AY = 0, bool MergeAlpha = false);
// Copies one channel (1 red, 2 green, 4 blue, 8 alpha) of Source into one of Dest.
void CopyChannel(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, int SourceChannel, int DestChannel);
// c' = c·Mult + Add on each straight channel (R, G, B, A), clamped.
void ColorTransform(TView& View, TRect Rect, const double Mult[4], const double Add[4]);
// Sets the 4-connected area of pixels equal to the one at (X, Y) to Argb; false when that
// changes nothing (a start outside the bitmap, or one that already has the colour).
bool FloodFill(TView& View, int X, int Y, uint32_t Argb);
// Moves the pixels by (DX, DY); what nothing moves onto keeps its pixels.
void Scroll(TView& View, int DX, int DY);
// (Source·Mult + Dest·(256 − Mult)) / 256 on each straight channel, Mult per R, G, B, A.
void Merge(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, const std::array<int, 4>& Mult);
// Each pixel becomes the sum of the entries its channels pick from their maps (R, G, B, A); a
// channel without a map keeps its own value in its own place.
void PaletteMap(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY,
                const std::array<const std::vector<uint32_t>*, 4>& Maps);
// Tests (pixel & Mask) Operation (Threshold & Mask) on each premultiplied pixel of SourceRect (an
// unknown operation tests "<"); those that pass become Color at their place in Dest, the rest are
// copied from Source when CopySource. The count that passed.
int Threshold(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, const std::string& Operation,
              uint32_t Threshold, uint32_t Color, uint32_t Mask, bool CopySource);
// The box of the pixels whose (pixel & Mask) is Color (or is not, when Find is false).
TRect ColorBounds(const TView& View, uint32_t Mask, uint32_t Color, bool Find);
// Random values Low..High in the channels of Channels (1 red, 2 green, 4 blue, 8 alpha; one value
// for red, green and blue when Gray), 0 in the others (alpha 255) from the generator seeded by Seed.
void Noise(TView& View, int32_t Seed, int Low, int High, int Channels, bool Gray);
// Perlin noise: Octaves layers of gradient noise, each of twice the frequency and half the weight
// of the one before, the first with cells of BaseX × BaseY pixels, each layer moved by its offset
// (pixels). Fractal sums the signed noise (around mid grey), else the sum of its magnitude gives
// turbulence. Stitch moves the frequencies to whole cycles across the bitmap and wraps the lattice
// there, so that the noise tiles. The channels drawn (red, green, blue or one gray value, then
// alpha) take the lattice's gradient sets in that order; the others are 0 (alpha 255). The
// generator's lattice comes from Seed. At most kMaxOctaves layers are drawn.
constexpr int kMaxOctaves = 10;
void PerlinNoise(TView& View, double BaseX, double BaseY, int Octaves, int32_t Seed, bool Stitch, bool Fractal,
                 int Channels, bool Gray, const std::vector<std::pair<double, double>>& Offsets);
// Copies pixels of SourceRect from Source (or sets them to Fill when Source is Dest) along a walk
// that visits each pixel once: the one Seed stands on and the next Count (none for a Count of 0
// or less). Gives the last, the seed that goes on.
int32_t PixelDissolve(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, int32_t Seed, int Count,
                      uint32_t Fill);
// 0 when equal, else the difference bitmap's straight pixels in Out: RGB differences with alpha
// 0xFF where RGB differ, 0xZZFFFFFF with the alpha difference where only alpha does, 0 elsewhere.
bool Compare(const TView& A, const TView& B, std::vector<uint32_t>& Out);

// The step after Step on the walk of a dissolve through the values 0 .. 2^Bits - 1 (Bits 0 to
// 31): a shift register that runs through all of them but 0, with 0 put before 1.
uint32_t NextDissolveStep(uint32_t Step, int Bits);

// Park and Miller's minimal standard generator: the next value of Seed (1 .. 2^31 - 2).
int32_t NextRandom(int32_t& Seed);

}  // namespace bitmapops
