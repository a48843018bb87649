// What the multi-image view tests share: a view placed on a parent control at a given size (so
// that it lays itself out), images filled with one colour, and synthetic mouse and key input sent
// through the control's window procedure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "forms/ExtCtrls.h"
#include "forms/Messages.h"
#include "imagecore/testsupport/IETestSupport.h"
#include "imageview/vuridarmview.h"

namespace mviewtest {

// A w x h ie24RGB image filled with colour, stored as image index.
inline void StoreFilled(TVuridArMView& view, int32_t index, int32_t width, int32_t height, TRGB colour) {
    TIEBitmap bitmap(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB24(x, y, colour);
    view.SetImage(index, &bitmap);
}

// The view on a parent panel, count empty images, at width x height.
template <typename View = TVuridArMView>
struct PlacedView {
    PlacedView(int32_t width, int32_t height, int32_t count) {
        panel.SetBounds(0, 0, width + 50, height + 50);
        view = std::make_unique<View>();
        view->SetBounds(0, 0, width, height);
        view->SetParent(&panel);
        for (int32_t i = 0; i < count; ++i) view->InsertImage(i);
        view->UpdateEx(true);
    }
    ~PlacedView() {
        view->SetParent(nullptr);
        view.reset();
    }
    TPanel panel;
    std::unique_ptr<View> view;
};

inline uintptr_t KeyFlags(TShiftState shift) {
    return MK_LBUTTON | ((shift & ssShift) ? MK_SHIFT : 0) | ((shift & ssCtrl) ? MK_CONTROL : 0);
}

// A press and a release of the left button at (x, y).
inline void Click(TControl& control, int32_t x, int32_t y, TShiftState shift = 0) {
    control.Perform(WM_LBUTTONDOWN, KeyFlags(shift), MakeLParam(x, y));
    control.Perform(WM_LBUTTONUP, KeyFlags(shift) & ~MK_LBUTTON, MakeLParam(x, y));
}

inline void Key(TControl& control, uint16_t key, TShiftState shift = 0) {
    control.Perform(WM_KEYDOWN, key, intptr_t(shift) << 24);
}

}  // namespace mviewtest
