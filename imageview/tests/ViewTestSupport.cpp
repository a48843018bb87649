// What the view tests share: Qt without a display.

#include <cstdlib>

namespace {
// The tests need no display: Qt draws into memory.
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
}  // namespace

// The leak suppressions for fontconfig are defined once, in OffscreenEnvironment.cpp.

#include "imageview/tests/ViewTestSupport.h"

namespace viewtest {

TRGB PatternAt(int32_t x, int32_t y) {
    return TRGB{uint8_t(x * 61 + y), uint8_t(x * 17 + y * 113), uint8_t(255 - x * 29 - y * 2)};
}

ViewOnForm::ViewOnForm(int32_t width, int32_t height) {
    form.SetBounds(0, 0, width + 40, height + 40);
    view = new TVuridArView(&form);   // owned by the form
    view->SetParent(&form);
    view->SetBorderStyle(TBorderStyle::bsNone);
    view->SetBounds(0, 0, width, height);
    view->HandleNeeded();
}

ViewOnForm::~ViewOnForm() = default;

void ViewOnForm::Image(int32_t width, int32_t height) {
    TIEBitmap& image = *view->GetIEBitmap();
    image.Allocate(width, height, ie24RGB);
    // Large images only need their size.
    if (int64_t(width) * height > 100000) {
        image.Fill(0x808080);
        view->Update();
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.SetPixelRGB24(x, y, PatternAt(x, y));
    view->Update();
}

}  // namespace viewtest
