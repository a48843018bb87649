// A 24-bit back buffer with a look-and-feel canvas over it, for the painter tests that read the
// pixels back.
#pragma once

#include <memory>

#include "navbar/lnfGraphics.h"

namespace lnftest {

struct BackBuffer {
    TBitmap bitmap;
    std::unique_ptr<TlnfCanvas> canvas;
    BackBuffer(int w, int h, TColor fill = clWhite) {
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(w, h);
        bitmap.Canvas().Brush().SetColor(fill);
        bitmap.Canvas().FillRect({0, 0, w, h});
        canvas = std::make_unique<TlnfCanvas>(bitmap.Canvas());
    }
    TColor At(int x, int y) { return bitmap.Canvas().Pixels(x, y); }
};

}  // namespace lnftest
