// What the view tests share: a view on a form (the window system offscreen) holding a test image.
#pragma once

#include <cstdint>

#include "forms/Forms.h"
#include "imageview/vuridarview.h"

namespace viewtest {

// The colour of the test image at (x, y).
TRGB PatternAt(int32_t x, int32_t y);

// A borderless view of the given size on a form, with its window made.
struct ViewOnForm {
    ViewOnForm(int32_t width, int32_t height);
    ~ViewOnForm();
    // A 24-bit image of that size filled with the pattern; the view is updated.
    void Image(int32_t width, int32_t height);

    TForm form;
    TVuridArView* view;
};

}  // namespace viewtest
