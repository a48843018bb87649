// The view module's process-wide values: the table of view cursors (ids 1778 to 1814), the
// screen facts read at start-up and the system metrics the views lay themselves out with.

#include <array>
#include <cmath>
#include <mutex>
#include <string_view>

#include "forms/Forms.h"
#include "graphics/FrameDraw.h"
#include "imageview/vuridarview.h"

namespace {

// The cursor built from CursorNames[k] is installed under the id FirstCursorId + k.
constexpr int32_t FirstCursorId = 1778;

// The cursor pictures by resource name, in id order.
constexpr std::array<std::string_view, 37> CursorNames = {
    "ZOOMMENO", "ZOOMPIU", "CROCE",   "GOMMA",   "MANO",    "PENNA",   "CROCE1",  "CROCE3", "MOVE2",
    "MOVEY",    "MOVE1",   "MOVEX",   "MOVE",    "CROCE3+", "CROCE3-", "CROCE2",  "CROCE2+", "CROCE2-",
    "CROCE2-",  "1795",    "1796",    "1797",    "1798",    "1799",    "1800",    "1801",   "1802",
    "1803",     "1803",    "1805",    "1806",    "1807",    "1808",    "ROT1",    "ROT2",   "ROT3",
    "ROT4"};

// Holds the process-wide values. The defaults stay in place until the first ViewModuleStartup
// reads the real ones, and References counts startups against shutdowns.
struct TModuleValues {
    int32_t References = 0;
    int32_t ColorDepth = 32;
    int32_t EdgeWidth = 2, EdgeHeight = 2, BorderWidth = 1, BorderHeight = 1;
    int32_t HScrollHeight = 17, VScrollWidth = 17;
};

// A function-local static, so it is built on first use whatever the order of static initialisation
// across files.
TModuleValues& Module() {
    static TModuleValues values;
    return values;
}

std::mutex& ModuleLock() {
    static std::mutex lock;
    return lock;
}

constexpr int CursorSize = 32;

void Line(TCanvas& canvas, int x1, int y1, int x2, int y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// An arrow head at (x, y) pointing along (dx, dy), a unit step.
void ArrowHead(TCanvas& canvas, int x, int y, int dx, int dy) {
    // Four crossbars at distances 1 to 4 behind the tip, each reaching i pixels to either side of
    // the shaft, which builds a filled triangle. For tip (28, 16) pointing (1, 0), bar 4 runs
    // along x = 24 from y = 20 toward y = 12.
    for (int i = 1; i <= 4; ++i) {
        const int bx = x - dx * i, by = y - dy * i;
        Line(canvas, bx - dy * i, by + dx * i, bx + dy * i, by - dx * i);
    }
}

void DoubleArrow(TCanvas& canvas, int x1, int y1, int x2, int y2) {
    Line(canvas, x1, y1, x2, y2);
    // Each step is -1, 0 or 1 by sign, so a diagonal gets a unit step on both axes. The head at
    // the start points the opposite way.
    const int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    ArrowHead(canvas, x2, y2, dx, dy);
    ArrowHead(canvas, x1, y1, -dx, -dy);
}

// Draws the figure of a cursor in black on white; the hot spot is the figure's centre unless
// the figure says otherwise.
void DrawCursorFigure(TCanvas& canvas, std::string_view name, int& hotX, int& hotY) {
    const int c = CursorSize / 2;
    // Every figure starts with its hot spot at the centre (16, 16). Only the zoom and pen figures
    // move it.
    hotX = c;
    hotY = c;
    canvas.Pen().SetColor(clBlack);
    canvas.Pen().SetWidth(1);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // A badge below and right of the centre: a horizontal bar, plus a vertical bar across it when
    // plus is true.
    auto sign = [&](bool plus) {
        Line(canvas, c + 6, c + 10, c + 13, c + 10);
        if (plus) Line(canvas, c + 9, c + 7, c + 9, c + 14);
    };
    if (name.starts_with("ZOOM")) {
        canvas.Ellipse(4, 4, 20, 20);
        Line(canvas, 17, 17, 27, 27);
        Line(canvas, 8, 12, 16, 12);
        if (name == "ZOOMPIU") Line(canvas, 12, 8, 12, 16);
        hotX = hotY = 12;
    } else if (name.starts_with("CROCE") || (name[0] >= '0' && name[0] <= '9')) {
        Line(canvas, c, 2, c, c - 2);
        Line(canvas, c, c + 3, c, CursorSize - 2);
        Line(canvas, 2, c, c - 2, c);
        Line(canvas, c + 3, c, CursorSize - 2, c);
        // Adds a small box below and right of the centre when the name's sixth character is 2 or
        // 3.
        if (name.size() >= 6 && (name[5] == '2' || name[5] == '3')) canvas.Rectangle(c + 4, c + 4, c + 12, c + 9);
        if (name.ends_with("+")) sign(true);
        if (name.ends_with("-")) sign(false);
    } else if (name == "GOMMA") {
        canvas.Rectangle(6, 10, 26, 22);
        Line(canvas, 14, 10, 14, 22);
    } else if (name == "MANO") {
        canvas.Rectangle(9, 14, 23, 28);
        for (int finger = 0; finger < 4; ++finger) canvas.Rectangle(9 + finger * 3 + finger, 5, 12 + finger * 4, 15);
    } else if (name == "PENNA") {
        Line(canvas, 2, 29, 26, 5);
        Line(canvas, 5, 29, 29, 5);
        hotX = 2;
        hotY = 29;
    } else if (name == "MOVE") {
        DoubleArrow(canvas, 4, c, CursorSize - 4, c);
        DoubleArrow(canvas, c, 4, c, CursorSize - 4);
    } else if (name == "MOVEX") {
        DoubleArrow(canvas, 4, c, CursorSize - 4, c);
    } else if (name == "MOVEY") {
        DoubleArrow(canvas, c, 4, c, CursorSize - 4);
    } else if (name == "MOVE1") {
        DoubleArrow(canvas, CursorSize - 6, 6, 6, CursorSize - 6);
    } else if (name == "MOVE2") {
        DoubleArrow(canvas, 6, 6, CursorSize - 6, CursorSize - 6);
    } else if (name.starts_with("ROT")) {
        // A quarter arc with an arrow, one quadrant per cursor.
        const int quadrant = name[3] - '1';
        const int sx = (quadrant == 0 || quadrant == 3) ? -1 : 1;
        const int sy = quadrant < 2 ? -1 : 1;
        // Sets 13 single pixels from angle 0 to pi/2 in steps of pi/24, all at radius 11.
        for (int step = 0; step <= 12; ++step) {
            const double angle = step * 3.14159265358979 / 24.0;
            const int x = c + int(std::lround(sx * 11 * std::cos(angle)));
            const int y = c + int(std::lround(sy * 11 * std::sin(angle)));
            canvas.SetPixels(x, y, clBlack);
        }
        // The head sits at the arc's end at angle pi/2, (c, c + sy * 11), and points along -sx.
        ArrowHead(canvas, c, c + sy * 11, -sx, 0);
    }
}

HCURSOR MakeCursor(std::string_view name) {
    TBitmap colour;
    colour.SetPixelFormat(TPixelFormat::pf24bit);
    colour.SetSize(CursorSize, CursorSize);
    // A white ground is painted first because the mask is derived from which pixels stay white.
    colour.Canvas().Brush().SetColor(clWhite);
    colour.Canvas().FillRect(Rect(0, 0, CursorSize, CursorSize));
    int hotX = 0, hotY = 0;
    DrawCursorFigure(colour.Canvas(), name, hotX, hotY);
    // The mask is white (transparent) wherever the figure left the picture white.
    TBitmap mask;
    mask.SetPixelFormat(TPixelFormat::pf1bit);
    mask.SetSize(CursorSize, CursorSize);
    for (int y = 0; y < CursorSize; ++y)
        for (int x = 0; x < CursorSize; ++x)
            mask.Canvas().SetPixels(x, y, (ColorToRGB(colour.Canvas().Pixels(x, y)) & 0xFFFFFF) == 0xFFFFFF ? clWhite : clBlack);
    ICONINFO info;
    // With fIcon false the result is a cursor, and the hot spot fields are used.
    info.fIcon = false;
    info.xHotspot = uint32_t(hotX);
    info.yHotspot = uint32_t(hotY);
    info.hbmMask = mask.Handle();
    info.hbmColor = colour.Handle();
    return CreateIconIndirect(&info);
}

}  // namespace

namespace ieview {

void LoadViewCursors() {
    // The pictures are drawn once; the screen gets a copy of each (it owns what it is given),
    // and an id that still holds our copy is left as it is.
    static std::array<HCURSOR, CursorNames.size()> pictures{};
    static std::array<HCURSOR, CursorNames.size()> installed{};
    for (size_t k = 0; k < CursorNames.size(); ++k) {
        // Each picture is drawn only on the first call for its slot. Later calls reuse it and only
        // copy it again.
        if (!pictures[k]) pictures[k] = MakeCursor(CursorNames[k]);
        const int32_t id = FirstCursorId + int32_t(k);
        // Skipped only while the screen still holds the copy installed last time. On the first
        // call, or when the id now holds something else, a fresh copy is installed.
        if (installed[k] && Screen().Cursors(id) == installed[k]) continue;
        installed[k] = CopyIcon(pictures[k]);
        Screen().SetCursors(id, installed[k]);
    }
}

void ViewModuleStartup() {
    std::lock_guard<std::mutex> guard(ModuleLock());
    TModuleValues& module = Module();
    // Only the first of nested startups reads the screen and the system metrics; later ones just
    // raise the count. Because of the post-increment, a count of 0 goes to 1 and the body runs.
    if (module.References++ > 0) return;
    IEPostViewMessage = &PostToViewWindow;
    module.ColorDepth = Screen().ColorDepth();
    IEScreenDpiX = Screen().PixelsPerInch();
    IEScreenDpiY = Screen().PixelsPerInchY();
    module.EdgeWidth = GetSystemMetrics(SM_CXEDGE);
    module.EdgeHeight = GetSystemMetrics(SM_CYEDGE);
    module.BorderWidth = GetSystemMetrics(SM_CXBORDER);
    module.BorderHeight = GetSystemMetrics(SM_CYBORDER);
    module.HScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    module.VScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
}

void ViewModuleShutdown() {
    std::lock_guard<std::mutex> guard(ModuleLock());
    TModuleValues& module = Module();
    // The count never drops below zero, and the values read at startup stay in place.
    if (module.References > 0) --module.References;
}

// Returns the default 32 until ViewModuleStartup has run once.
int32_t ScreenColorDepth() { return Module().ColorDepth; }

}  // namespace ieview
