// Text drawing speed on a 640 x 480 32-bit bitmap: TextOut of one 40-character line, DrawText of a
// word-wrapped paragraph, and TextOut under a clip region of 20 rectangles.
//
// Usage: text_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "graphics/Graphics.h"

namespace {

// Returns the mean microseconds per call: the steady-clock time of all repetitions divided by
// their count, so 2000 calls taking 0.3 s report 150 us. The std::function call is timed too.
double Time(int repetitions, const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i) work();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / repetitions;
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument the count is 2000; a non-number or a value below 1 becomes 1, so Time never
    // divides by zero.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 640;
    // A negative height makes the DIB section top-down, with row 0 at the top.
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP old = SelectObject(dc, bitmap);
    LOGFONTA lf;
    // A negative height asks for a character height of 13 pixels rather than a cell height.
    lf.lfHeight = -13;
    SetFaceName(lf, "Tahoma");
    HFONT font = CreateFontIndirect(lf);
    SelectObject(dc, font);
    // Transparent mode draws only the glyphs, with no background box behind them.
    SetBkMode(dc, TRANSPARENT);
    const char16_t* line = u"The quick brown fox jumps over the lazy";
    const char16_t* paragraph =
        u"Word breaks wrap this paragraph onto several lines of a box two hundred pixels wide, with "
        u"an &accelerator and a\ttab, the way a label or a hint window lays its text out.";
    std::printf("TextOut, 40 characters:            %8.1f us\n",
                Time(repetitions, [&] { TextOut(dc, 10, 10, line); }));
    std::printf("DrawText, wrapped paragraph:       %8.1f us\n", Time(repetitions, [&] {
                    // DT_CALCRECT writes the measured size back into r; declaring r inside the
                    // lambda gives every repetition the same 200 x 160 box.
                    TRect r{10, 40, 210, 200};
                    DrawText(dc, paragraph, r, DT_WORDBREAK | DT_EXPANDTABS);
                }));
    std::printf("DrawText, calc rect only:          %8.1f us\n", Time(repetitions, [&] {
                    TRect r{10, 40, 210, 200};
                    DrawText(dc, paragraph, r, DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT);
                }));
    // The region starts empty and gains 20 full-height strips 24 pixels wide at a 32-pixel pitch:
    // strip i spans x 32i to 32i+24, and the last ends at 632.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (int i = 0; i < 20; ++i) {
        HRGN strip = CreateRectRgn(i * 32, 0, i * 32 + 24, 480);
        CombineRgn(region, region, strip, RGN_OR);
        DeleteObject(strip);
    }
    SelectClipRgn(dc, region);
    // The line starts at x 10, so the strips and gaps cut it into several pieces on every draw.
    std::printf("TextOut under 20 clip rectangles:  %8.1f us\n",
                Time(repetitions, [&] { TextOut(dc, 10, 300, line); }));
    // Teardown runs in reverse: the clip is cleared and the font and DIB are deselected before
    // they are deleted, then the DC goes last.
    SelectClipRgn(dc, nullptr);
    DeleteObject(region);
    SelectObject(dc, HFONT(nullptr));
    DeleteObject(font);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
