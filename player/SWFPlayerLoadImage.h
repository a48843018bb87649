// PNG files as a movie loads them into a clip: decoded from bytes into premultiplied ARGB,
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
