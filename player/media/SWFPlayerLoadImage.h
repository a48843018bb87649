// PNG and GIF files as a movie loads them into a clip: decoded from bytes into premultiplied ARGB,
// bounded by the pixels allowed before anything is inflated. Touches no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every PNG colour type at bit depths 1 to 16 (16-bit samples keep their high byte), palette
// and tRNS transparency, without interlacing; at most MaxPixels pixels. False with a reason
// for anything else, or data cut short, corrupt or past the bound.
bool DecodePNG(const uint8_t* Data, size_t Size, int64_t MaxPixels, int& Width, int& Height,
               std::vector<uint32_t>& Pixels, std::string& Error);

// The first image of a GIF file (87a or 89a) on its logical screen: the global or its own colour
// table, interlaced or not, the transparent index of the graphic control before it; what the
// image leaves of the screen is transparent. At most MaxPixels pixels for the screen and for the
// image. False with a reason for anything else, or data cut short, corrupt or past the bound.
bool DecodeGIF(const uint8_t* Data, size_t Size, int64_t MaxPixels, int& Width, int& Height,
               std::vector<uint32_t>& Pixels, std::string& Error);
