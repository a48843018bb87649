// Helpers of the graphics tests: a memory context with its own bitmap, pixel maps as text, and
// PPM files for the cross-checks with other programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/GDI.h"
#include "testsupport/TestSupport.h"

namespace gtest_graphics {

// A memory context holding a new DIB section of the given depth (palette: black, white, and
// grays when more entries exist), freed at the end of the scope.
class Surface {
public:
    Surface(int width, int height, int bpp, const std::vector<COLORREF>& palette = {}) {
        BITMAPINFO info{};
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = uint16_t(bpp);
        if (bpp <= 8) {
            std::vector<COLORREF> colors = palette;
            if (colors.empty()) colors = {RGB(0, 0, 0), RGB(255, 255, 255)};
            info.bmiHeader.biClrUsed = uint32_t(colors.size());
            for (size_t i = 0; i < colors.size(); ++i)
                info.bmiColors[i] = RGBQUAD{GetBValue(colors[i]), GetGValue(colors[i]), GetRValue(colors[i]), 0};
        }
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    // Wraps an existing bitmap handle (owned from now on).
    explicit Surface(HBITMAP handle) : bitmap(handle) {
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void Set(int x, int y, COLORREF c) { SetPixel(dc, x, y, c); }
    COLORREF Get(int x, int y) const { return GetPixel(dc, x, y); }
    // Rows of the picture as text, one character per pixel from `legend` (colour -> char).
    std::string Map(int width, int height, const std::vector<std::pair<COLORREF, char>>& legend) const {
        std::string out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                COLORREF c = Get(x, y);
                char ch = '?';
                for (const auto& entry : legend)
                    if (entry.first == c) ch = entry.second;
                out += ch;
            }
            out += '\n';
        }
        return out;
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP old = nullptr;
    void* bits = nullptr;
};

struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // rows from the top, red, green, blue
    COLORREF At(int x, int y) const {
        const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
        return RGB(p[0], p[1], p[2]);
    }
};

using testsupport::ReadFile;
using testsupport::WriteFile;

inline void WritePPM(const std::string& name, const Pixmap& p) {
    std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), p.rgb.begin(), p.rgb.end());
    WriteFile(name, bytes);
}

// Reads a binary PPM (P6) or PGM (P5, expanded to RGB), maxval 255, as djpeg and ImageMagick
// write them.
inline Pixmap ReadPPM(const std::string& name) {
    std::vector<uint8_t> bytes = ReadFile(name);
    Pixmap p;
    size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (isspace(bytes[pos])) {
                if (!t.empty()) break;
                ++pos;
            } else {
                t += char(bytes[pos++]);
            }
        }
        return t;
    };
    std::string magic = token();
    if (magic != "P6" && magic != "P5") return p;
    size_t channels = magic == "P6" ? 3 : 1;
    int w = std::stoi(token()), h = std::stoi(token()), maxval = std::stoi(token());
    if (maxval != 255) return p;
    ++pos;   // the single whitespace after maxval
    if (bytes.size() < pos + size_t(w) * h * channels) return p;
    p.width = w;
    p.height = h;
    for (size_t i = 0; i < size_t(w) * h * channels; ++i)
        for (size_t k = 0; k < 4 - channels; ++k) p.rgb.push_back(bytes[pos + i]);
    return p;
}

// Reads raw RGB bytes (ImageMagick's "rgb:" output) of a known size.
inline Pixmap ReadRGB(const std::string& name, int width, int height) {
    Pixmap p;
    p.rgb = ReadFile(name);
    if (p.rgb.size() != size_t(width) * height * 3) return Pixmap{};
    p.width = width;
    p.height = height;
    return p;
}

// A picture with smooth gradients and some detail, deterministic.
inline Pixmap TestPicture(int width, int height) {
    Pixmap p;
    p.width = width;
    p.height = height;
    p.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* q = p.rgb.data() + (size_t(y) * width + x) * 3;
            q[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            q[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            q[2] = uint8_t(((x / 4 + y / 4) % 2) ? 200 : 40);
        }
    return p;
}

}  // namespace gtest_graphics
