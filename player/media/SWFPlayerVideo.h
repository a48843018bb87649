// The pixel rules of decoded video (SWFPlayerVideo.cpp): Sorenson H.263's deblocking filter and
// the conversion of YUV 4:2:0 planes to the premultiplied ARGB the renderer draws.
#pragma once

#include <cstdint>
#include <vector>

// Filters the 8 x 8 block edges of one plane in place, the rows between blocks first and then the
// columns: two pixels on each side of an edge move towards each other by an amount that grows
// with the step across it up to the strength of the macroblock below or right of the edge (its
// quantiser through the filter's table) and falls to nothing for steps the strength says are
// real edges. Quant holds a quantiser (1 to 31) per macroblock of MacroblockSize pixels, rows of
// QuantColumns.
void DeblockH263Plane(uint8_t* Plane, int Stride, int Width, int Height, int MacroblockSize, const uint8_t* Quant,
                      int QuantColumns);

// The planes of a 4:2:0 picture: luma, blue and red difference at half the width and height
// (rounded up), and an alpha plane the size of the luma or none.
struct TVideoPlanes {
    int Width = 0, Height = 0;
    const uint8_t* Data[4] = {};   // Y, U, V, A
    int Stride[4] = {};
};

// BT.601 studio range to full range, in 16-bit fixed point rounded once per channel; each pixel
// takes the chroma of the 2 x 2 block it lies in. With alpha, a channel never exceeds the alpha,
// which is taken as it is coded.
void YUVToPremultipliedARGB(const TVideoPlanes& Planes, std::vector<uint32_t>& Pixels);
