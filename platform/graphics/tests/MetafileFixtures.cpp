// Metafiles made by recording and by hand, shared by the metafile tests and the seed writer of
// the metafile fuzz target (bench/MetafileFuzzSeeds.cpp).
#include "MetafileFixtures.h"

#include <algorithm>
#include <cstring>

#include "graphics/GDI.h"

namespace metafiletest {

void Put32(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, std::initializer_list<int> words) {
    for (int w : words) {
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(unsigned(w) >> 8));
    }
}

// Draws the same scene through any canvas, at a scale: a background, a filled rectangle with a
// wide pen, a polygon, lines, pixels and a rectangle without a pen.
void Scene(TCanvas& canvas, int k) {
    canvas.Brush().SetColor(clYellow);
    canvas.FillRect(Rect(0, 0, 24 * k, 16 * k));
    canvas.Pen().SetColor(clBlue);
    canvas.Pen().SetWidth(2 * k);
    canvas.Brush().SetColor(clRed);
    canvas.Rectangle(2 * k, 2 * k, 11 * k, 9 * k);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetColor(clGreen);
    canvas.Brush().SetColor(clAqua);
    canvas.Polygon({Point(13 * k, 1 * k), Point(22 * k, 5 * k), Point(15 * k, 12 * k)});
    canvas.MoveTo(0, 15 * k);
    canvas.LineTo(23 * k, 10 * k);
    canvas.SetPixels(1 * k, 12 * k, clFuchsia);
    canvas.Pen().SetStyle(TPenStyle::psClear);
    canvas.Brush().SetColor(clNavy);
    canvas.Rectangle(4 * k, 11 * k, 9 * k, 15 * k);
}

std::unique_ptr<TMetafile> RecordScene(int k) {
    auto metafile = std::make_unique<TMetafile>();
    {
        TMetafileCanvas canvas(*metafile, nullptr);
        Scene(canvas, k);
    }
    return metafile;
}

// A Windows metafile: the 18-byte header, then records of (size in words, function, parameters).
std::vector<uint8_t> WindowsMetafile(const std::vector<std::vector<int>>& records, uint16_t objects) {
    std::vector<uint8_t> body;
    uint32_t largest = 3;
    for (const auto& r : records) {
        uint32_t words = uint32_t(r.size()) - 1 + 3;
        largest = std::max(largest, words);
        Put32(body, {words});
        for (int v : r) Put16(body, {v});
    }
    Put32(body, {3});
    Put16(body, {0});
    std::vector<uint8_t> out;
    Put16(out, {1, 9, 0x300});
    Put32(out, {uint32_t(18 + body.size()) / 2});
    Put16(out, {objects});
    Put32(out, {largest});
    Put16(out, {0});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// On a 100 x 100 window: a cyan background and a red square (10, 10)-(60, 60) without a pen,
// and a blue line; the red brush is deleted while it is still selected.
std::vector<uint8_t> SquareWindowsMetafile() {
    return WindowsMetafile(
        {
            {0x020B, 0, 0},                    // SETWINDOWORG y, x
            {0x020C, 100, 100},                // SETWINDOWEXT y, x
            {0x02FA, 5, 0, 0, 0, 0},           // CREATEPENINDIRECT null (object 0)
            {0x012D, 0},                       // SELECTOBJECT
            {0x02FC, 0, 0xFF00, 0xFF, 0},      // CREATEBRUSHINDIRECT cyan (1)
            {0x012D, 1},
            {0x041B, 100, 100, 0, 0},          // RECTANGLE bottom, right, top, left
            {0x02FC, 0, 0x00FF, 0, 0},         // red (2)
            {0x012D, 2},
            {0x041B, 60, 60, 10, 10},
            {0x02FA, 0, 1, 0, 0, 0xFF},        // CREATEPENINDIRECT blue (3)
            {0x012D, 3},
            {0x0214, 80, 0},                   // MOVETO y, x
            {0x0213, 80, 99},                  // LINETO
            {0x01F0, 2},                       // DELETEOBJECT 2 while selected
        },
        4);
}

std::vector<uint8_t> Placeable(const std::vector<uint8_t>& wmf, int right, int bottom, int inch) {
    std::vector<uint8_t> out;
    Put32(out, {0x9AC6CDD7});
    Put16(out, {0, 0, 0, right, bottom, inch, 0, 0});
    uint16_t sum = 0;
    for (size_t i = 0; i < out.size(); i += 2) sum ^= uint16_t(out[i] | (out[i + 1] << 8));
    Put16(out, {sum});
    out.insert(out.end(), wmf.begin(), wmf.end());
    return out;
}

// An enhanced metafile of hand-made records: a font, colours, two texts and an opaque rectangle
// without text.
std::vector<uint8_t> TextMetafileBytes() {
    std::vector<uint8_t> records;
    Put32(records, {EMR_EXTCREATEFONTINDIRECTW, 12 + 320, 1, uint32_t(-20), 0, 0, 0, 400, 0, 0});
    std::vector<uint8_t> face(320 - 28, 0);
    const char16_t name[] = u"DejaVu Sans";
    for (size_t i = 0; name[i]; ++i) face[2 * i] = uint8_t(name[i]);
    records.insert(records.end(), face.begin(), face.end());
    Put32(records, {EMR_SELECTOBJECT, 12, 1});
    Put32(records, {EMR_SETBKMODE, 12, TRANSPARENT});
    auto text = [&](int x, int y, uint32_t options, TRect box, std::u16string chars) {
        uint32_t size = 76 + uint32_t((chars.size() * 2 + 3) / 4 * 4);
        // Bounds, graphics mode, scales, reference point, count, string offset, options,
        // rectangle, advances offset; then the characters.
        Put32(records, {EMR_EXTTEXTOUTW, size, 0, 0, 0, 0, 1, 0, 0, uint32_t(x), uint32_t(y),
                        uint32_t(chars.size()), 76, options, uint32_t(box.Left), uint32_t(box.Top),
                        uint32_t(box.Right), uint32_t(box.Bottom), 0});
        for (char16_t c : chars) Put16(records, {c});
        while (records.size() % 4) records.push_back(0);
    };
    Put32(records, {EMR_SETTEXTCOLOR, 12, RGB(0, 0, 255)});
    text(10, 5, 0, TRect{}, u"HH");
    Put32(records, {EMR_SETTEXTCOLOR, 12, RGB(0, 160, 0)});
    Put32(records, {EMR_SETTEXTALIGN, 12, 2 | 24});   // right, baseline
    text(70, 35, 0, TRect{}, u"HH");
    Put32(records, {EMR_SETBKCOLOR, 12, RGB(255, 0, 0)});
    text(0, 0, 2, Rect(0, 30, 8, 38), u"");
    Put32(records, {EMR_EOF, 20, 0, 16, 20});
    std::vector<uint8_t> bytes;
    Put32(bytes, {1, 108, 0, 0, 79, 39, 0, 0, 2117, 1058, 0x464D4520, 0x10000, uint32_t(108 + records.size()), 9, 2,
                  0, 0, 0, 1920, 1440, 508, 381, 0, 0, 0, 508000, 381000});
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

// Shapes, a bitmap, a saved state with a world transform and an anisotropic mapping, recorded.
std::unique_ptr<TMetafile> RecordShapes() {
    auto metafile = std::make_unique<TMetafile>();
    {
        TMetafileCanvas canvas(*metafile, nullptr);
        Scene(canvas, 2);
        HDC dc = canvas.Handle();
        Ellipse(dc, 2, 3, 31, 22);
        RoundRect(dc, 1, 1, 30, 20, 10, 6);
        Pie(dc, 10, 2, 30, 22, 30, 12, 10, 12);
        const TPoint curve[4] = {{1, 1}, {30, 1}, {1, 25}, {30, 25}};
        PolyBezier(dc, curve, 4);
        BITMAPINFO info{};
        info.bmiHeader.biWidth = 2;
        info.bmiHeader.biHeight = 2;
        info.bmiHeader.biBitCount = 8;
        info.bmiHeader.biClrUsed = 2;
        info.bmiColors[0] = RGBQUAD{0, 0, 255, 0};
        info.bmiColors[1] = RGBQUAD{255, 0, 0, 0};
        const uint8_t bits[8] = {0, 1, 0, 0, 1, 0, 0, 0};
        StretchDIBits(dc, 30, 20, 12, 8, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
        const int saved = SaveDC(dc);
        const XFORM turn{0.8f, 0.6f, -0.6f, 0.8f, 10, 5};
        SetWorldTransform(dc, &turn);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 100, 100, nullptr);
        SetViewportExtEx(dc, 50, 40, nullptr);
        Rectangle(dc, 10, 10, 60, 50);
        RestoreDC(dc, saved);
    }
    return metafile;
}

}  // namespace metafiletest
