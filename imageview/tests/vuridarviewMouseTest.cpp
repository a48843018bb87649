// Mouse and key sequences sent to the single-image view as window messages, with the zoom,
// scroll, selection and cursor they leave.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PaintTestSupport.h"
#include "forms/Forms.h"
#include "imageproc/vuridarproc.h"

using viewtest::MakeView;

namespace {

// Sends a button-down message at client coordinates. The pressed button's MK_ flag is OR-ed into
// keys, so the view sees that button as held. Any button other than mbLeft produces the
// right-button message and flag.
void Press(TVuridArView& view, TMouseButton button, int x, int y, uintptr_t keys = 0) {
    const uint32_t msg = button == TMouseButton::mbLeft ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    keys |= button == TMouseButton::mbLeft ? MK_LBUTTON : MK_RBUTTON;
    view.Perform(msg, keys, MakeLParam(x, y));
}

// Unlike Press, this adds no flag for the released button, so by default the message reports no
// button held.
void Release(TVuridArView& view, TMouseButton button, int x, int y, uintptr_t keys = 0) {
    view.Perform(button == TMouseButton::mbLeft ? WM_LBUTTONUP : WM_RBUTTONUP, keys, MakeLParam(x, y));
}

// keys defaults to MK_LBUTTON, so a plain call reads as a left-button drag. A move with no button
// held must pass 0, as the polygon case does through Perform directly.
void Drag(TVuridArView& view, int x, int y, uintptr_t keys = MK_LBUTTON) {
    view.Perform(WM_MOUSEMOVE, keys, MakeLParam(x, y));
}

// Press and release use the same point and keys. The zoom case below shows that a press and
// release at different places are not taken as a click.
void Click(TVuridArView& view, TMouseButton button, int x, int y, uintptr_t keys = 0) {
    Press(view, button, x, y, keys);
    Release(view, button, x, y, keys);
}

// Key messages carry the shift state in the top byte of LParam.
void Key(TVuridArView& view, uint32_t msg, uint16_t key, TShiftState shift) {
    // The shift set is moved to bit 24 and up, so a shift of 0 sends an LParam of 0.
    view.Perform(msg, key, intptr_t(uint32_t(shift) << 24));
}

// What the view already has affects the result. Adding miSelect to miZoom|miScroll keeps miSelect
// and drops miScroll. Asking for miZoom|miSelect|miScroll|miSelectZoom from nothing keeps
// miZoom|miScroll instead.
TEST(ViewMouse, AddingAToolKeepsOnlyWhatWorksWithIt) {
    struct Case {
        TIEMouseInteract from, to, expected;
    };
    const Case cases[] = {
        {0, miZoom | miSelectPolygon, miSelectPolygon},   // the polygon rule comes before the zoom rule
        {miZoom, miZoom | miScroll, miZoom | miScroll},
        {miZoom | miScroll, miZoom | miScroll | miSelect, miZoom | miSelect},
        {miSelect, miSelect | miSelectCircle, miSelectCircle},
        {miSelectLasso, miSelectLasso | miSelectMagicWand, miSelectMagicWand},
        {0, miZoom | miSelect | miScroll | miSelectZoom, miZoom | miScroll},
        {miSelectMagicWand, miSelectMagicWand | miZoom, miZoom},
        // The layer items: rotating goes with moving only, resizing likewise.
        {0, miMoveLayers | miResizeLayers | miRotateLayers, miMoveLayers | miRotateLayers},
        {0, miMoveLayers | miResizeLayers, miMoveLayers | miResizeLayers},
        {0, miMoveLayers, miMoveLayers},
        {miSelect, miSelect | miMoveLayers, miMoveLayers},   // layer tools drop the selection tools
        {0, miZoom | 0x8000, miZoom | 0x8000},   // high bits stay as given
        {miZoom | miScroll, miZoom, miZoom},
    };
    for (const Case& c : cases) {
        // Each case gets a new view, so `from` is applied to the view's initial setting rather
        // than to the previous case's result.
        auto view = MakeView(50, 50, 20, 20);
        view->SetMouseInteract(c.from);
        view->SetMouseInteract(c.to);
        EXPECT_EQ(view->MouseInteract(), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(ViewMouse, ZoomClicksStepThroughTheZoomsAboutTheClickedPixel) {
    struct Case {
        double from;
        TMouseButton button;
        double expected;
    };
    const Case cases[] = {
        {100, TMouseButton::mbLeft, 200}, {40, TMouseButton::mbLeft, 50},   {75, TMouseButton::mbLeft, 100},
        {1, TMouseButton::mbLeft, 2},     {250, TMouseButton::mbLeft, 350}, {150, TMouseButton::mbRight, 100},
        {300, TMouseButton::mbRight, 200}, {30, TMouseButton::mbRight, 25}, {1, TMouseButton::mbRight, 2},
    };
    for (const Case& c : cases) {
        // The 400 x 300 image in a 200 x 160 control is larger than the control at most zooms, so
        // it scrolls. The image pixel under (90,70) is read before the click so it can be compared
        // afterwards. The left cases step 40 to 50 and 250 to 350, and the right cases step 300 to
        // 200 and 30 to 25, so the zoom follows a list of steps rather than a fixed factor.
        auto view = MakeView(200, 160, 400, 300);
        view->SetMouseInteract(miZoom);
        view->SetZoom(c.from);
        const int32_t x = 90, y = 70;
        const int32_t bitmapX = view->ClientToBitmapX(x), bitmapY = view->ClientToBitmapY(y);
        Click(*view, c.button, x, y);
        EXPECT_DOUBLE_EQ(view->ZoomX(), c.expected) << c.from;
        EXPECT_DOUBLE_EQ(view->ZoomY(), c.expected) << c.from;
        // The clicked pixel stays (within a pixel) under the mouse when the image scrolls.
        if (view->ZoomedWidth() > 200) {
            // This is checked only when the zoomed image is wider than the control, because
            // otherwise there is no scroll to hold the pixel in place. At zoom 25 the width is 400
            // × 0.25 = 100, below 200, so this case is skipped. At zoom 50 the width equals 200
            // and is skipped as well.
            EXPECT_NEAR(view->ClientToBitmapX(x), bitmapX, 1) << c.from;
        }
        // The same rule applies vertically. At zoom 25 the height is 75, below 160.
        if (view->ZoomedHeight() > 160) {
            EXPECT_NEAR(view->ClientToBitmapY(y), bitmapY, 1) << c.from;
        }
    }
}

TEST(ViewMouse, ZoomEventsMayChangeTheZoomAndBlankImagesDoNotZoom) {
    auto view = MakeView(100, 100, 50, 50);
    view->SetMouseInteract(miZoom);
    std::vector<double> offered;
    // The handler gets the proposed zoom by reference. It records 200, the next step from 100, and
    // replaces it with 300, which the view then applies.
    view->OnZoomIn = [&](TObject*, double& zoom) {
        offered.push_back(zoom);
        zoom = 300;
    };
    Click(*view, TMouseButton::mbLeft, 50, 50);
    EXPECT_EQ(offered, std::vector<double>{200});
    EXPECT_DOUBLE_EQ(view->ZoomX(), 300);

    // A press and a release at different places are no click.
    Press(*view, TMouseButton::mbLeft, 50, 50);
    // The move between press and release shifts the release point by 10 pixels. The zoom therefore
    // stays at the handler's 300.
    Drag(*view, 60, 50);
    Release(*view, TMouseButton::mbLeft, 60, 50);
    EXPECT_DOUBLE_EQ(view->ZoomX(), 300);

    // A 1 x 1 image stands for a blank one here. A click on it leaves the zoom at its starting
    // 100.
    auto blank = MakeView(100, 100, 1, 1);
    blank->SetMouseInteract(miZoom);
    Click(*blank, TMouseButton::mbLeft, 50, 50);
    EXPECT_DOUBLE_EQ(blank->ZoomX(), 100);

    // Without miZoom a click leaves the zoom alone.
    auto plain = MakeView(100, 100, 50, 50);
    // With no interaction set, neither button changes the zoom.
    Click(*plain, TMouseButton::mbLeft, 50, 50);
    Click(*plain, TMouseButton::mbRight, 50, 50);
    EXPECT_DOUBLE_EQ(plain->ZoomX(), 100);
}

// The scroll moves opposite to the mouse, scaled by MouseScrollSpeed. Moving from (50,50) to
// (40,30) is -10,-20, so the scroll grows by 10·speed and 20·speed. At speed 2 that gives
// (120,140).
TEST(ViewMouse, HandScrollFollowsTheMouseBySpeed) {
    for (double speed : {1.0, 2.0}) {
        auto view = MakeView(100, 100, 300, 300);
        view->SetMouseInteract(miScroll);
        view->MouseScrollSpeed = speed;
        view->SetScrollXY(100, 100);
        Press(*view, TMouseButton::mbLeft, 50, 50);
        Drag(*view, 40, 30);
        EXPECT_EQ(view->ScrollX(), 100 + int(10 * speed)) << speed;
        EXPECT_EQ(view->ScrollY(), 100 + int(20 * speed)) << speed;
        // The offset is measured from the press point and the scroll at the press, not from the
        // previous move. (70,65) is +20,+15 from (50,50), so at speed 2 the result is 100−40 = 60
        // and 100−30 = 70.
        Drag(*view, 70, 65);
        Release(*view, TMouseButton::mbLeft, 70, 65);
        EXPECT_EQ(view->ScrollX(), 100 - int(20 * speed)) << speed;
        EXPECT_EQ(view->ScrollY(), 100 - int(15 * speed)) << speed;
        // The scroll stays within its range.
        Press(*view, TMouseButton::mbLeft, 50, 50);
        // A drag of +350 each way would push the scroll below zero, so it stops at 0 on both axes.
        Drag(*view, 400, 400);
        Release(*view, TMouseButton::mbLeft, 400, 400);
        EXPECT_EQ(view->ScrollX(), 0);
        EXPECT_EQ(view->ScrollY(), 0);
    }
}

TEST(ViewMouse, RectangleSelectionByDragAndPlainClickRemovesIt) {
    auto view = MakeView(100, 100, 100, 100);
    view->SetMouseInteract(miSelect);
    std::vector<std::string> events;
    view->OnBeforeSelectionChange = [&](TObject*) { events.push_back("before"); };
    view->OnSelectionChanging = [&](TObject*) { events.push_back("changing"); };
    view->OnSelectionChange = [&](TObject*) { events.push_back("change"); };
    // The press alone starts the rectangle gesture, before any move.
    Press(*view, TMouseButton::mbLeft, 10, 20);
    EXPECT_TRUE(view->RectSelecting);
    Drag(*view, 40, 50);
    {
        // While the button is down the rectangle shows as dashes.
        TBitmap& dragging = view->PaintBackBuffer();
        // Along the top edge, row 20 from x 10 to 40 (31 pixels), more than 25 must be pure black
        // or pure white while the button is still down.
        int dashes = 0;
        for (int32_t x = 10; x <= 40; ++x) {
            const TRGB c = viewtest::WindowPixel(dragging, x, 20);
            dashes += c == TRGB{0, 0, 0} || c == TRGB{255, 255, 255};
        }
        EXPECT_GT(dashes, 25);
    }
    Release(*view, TMouseButton::mbLeft, 40, 50);
    EXPECT_FALSE(view->RectSelecting);
    ASSERT_TRUE(view->Selected());
    const TIEMask& mask = view->SelectionMask();
    // Release at (40,50) gives inclusive bounds one less, so the mask spans 10..39 by 20..49, 30
    // pixels each way. This holds because the 100 x 100 image fills the 100 x 100 control at zoom
    // 100.
    EXPECT_EQ(mask.X1(), 10);
    EXPECT_EQ(mask.Y1(), 20);
    EXPECT_EQ(mask.X2(), 39);
    EXPECT_EQ(mask.Y2(), 49);
    // The press, one drag and the release produce one "before", two "changing" and one closing
    // "change", in that order.
    EXPECT_EQ(events, (std::vector<std::string>{"before", "changing", "changing", "change"}));

    // The window shows the selection's outline (dashes and grips) along its edge.
    TBitmap& window = view->PaintBackBuffer();
    // Column 10 from y 20 to 49 is the selection's left edge. All 30 of its pixels must differ
    // from the image, and more than 8 must be black or white. The interior pixel (25,35) must
    // equal the image, so only the edge is drawn over.
    int dashes = 0, marked = 0;
    for (int32_t y = 20; y < 50; ++y) {
        const TRGB c = viewtest::WindowPixel(window, 10, y);
        dashes += c == TRGB{0, 0, 0} || c == TRGB{255, 255, 255};
        marked += !(c == viewtest::ImageColour(10, y));
    }
    EXPECT_GT(dashes, 8);
    EXPECT_EQ(marked, 30);
    EXPECT_EQ(viewtest::Text(viewtest::WindowPixel(window, 25, 35)), viewtest::Text(viewtest::ImageColour(25, 35)));
    TIEBitmap screenshot;
    screenshot.CopyFromTBitmap(window);
    // A copy of the painted window is kept as a PNG for inspection.
    viewtest::KeepScreenshot(screenshot, "viewmouse-selection.png");

    // Dragging inside the selection moves it.
    Press(*view, TMouseButton::mbLeft, 20, 30);
    // Pressing at (20,30), inside the 10..39 by 20..49 mask, starts a move rather than a new
    // rectangle.
    EXPECT_EQ(view->SelectionMoving, 0);
    Drag(*view, 25, 33);
    Release(*view, TMouseButton::mbLeft, 25, 33);
    // The drag is +5,+3, so the mask origin moves from (10,20) to (15,23).
    EXPECT_EQ(view->SelectionMask().X1(), 15);
    EXPECT_EQ(view->SelectionMask().Y1(), 23);

    // A click outside it removes it.
    Click(*view, TMouseButton::mbLeft, 80, 80);
    // (80,80) lies outside the moved mask, so a plain click there clears the selection.
    EXPECT_FALSE(view->Selected());
}

TEST(ViewMouse, PolygonSelectionClickByClickEndsWithADoubleClick) {
    auto view = MakeView(100, 100, 100, 100);
    view->SetMouseInteract(miSelectPolygon);
    // Each click in polygon mode adds one point: first (10,10), then (60,10).
    Click(*view, TMouseButton::mbLeft, 10, 10);
    Click(*view, TMouseButton::mbLeft, 60, 10);
    // keys 0 makes this a move with no button held, which draws the line from (60,10) toward the
    // mouse.
    view->Perform(WM_MOUSEMOVE, 0, MakeLParam(60, 60));
    // The rubber line from the last point to the mouse is drawn over the buffer, inverted.
    TBitmap& window = view->PaintBackBuffer();
    // (60,35) lies on that vertical line. The window pixel must be the buffer pixel with every
    // channel bit-inverted.
    const TRGB under = viewtest::BufferPixel(*view, 60, 35);
    const TRGB shown = viewtest::WindowPixel(window, 60, 35);
    EXPECT_EQ(viewtest::Text(shown), viewtest::Text(TRGB{uint8_t(~under.b), uint8_t(~under.g), uint8_t(~under.r)}));
    // The third point (60,60) is added, and the polygon stays open.
    Click(*view, TMouseButton::mbLeft, 60, 60);
    EXPECT_TRUE(view->PolygonSelecting);
    // The double-click at the last point closes the polygon. The release after it ends the gesture
    // without adding a fourth point, so the count stays at 3.
    view->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(60, 60));
    Release(*view, TMouseButton::mbLeft, 60, 60);
    EXPECT_FALSE(view->PolygonSelecting);
    ASSERT_TRUE(view->Selected());
    EXPECT_EQ(view->GetSelectionPointCount(), 3);
    // The triangle (10,10), (60,10), (60,60) contains (55,15) above its diagonal but not (15,55)
    // below it.
    EXPECT_TRUE(view->SelectionMask().IsPointInside(55, 15));
    EXPECT_FALSE(view->SelectionMask().IsPointInside(15, 55));
}

TEST(ViewMouse, ShiftShowsTheAddCursorWhileHeld) {
    TComponent owner;
    // The view is given an owner, and runtime cursors are asserted available before any cursor
    // numbers are compared.
    auto view = MakeView(100, 100, 50, 50, &owner);
    ASSERT_TRUE(view->RuntimeCursors());
    EXPECT_EQ(view->ViewCursor(), 1785);
    Key(*view, WM_KEYDOWN, VK_SHIFT, ssShift);
    // Shift down changes the cursor, and shift up restores the earlier one.
    EXPECT_EQ(view->ViewCursor(), 1791);
    Key(*view, WM_KEYUP, VK_SHIFT, 0);
    EXPECT_EQ(view->ViewCursor(), 1785);

    view->MultiSelect = false;
    Key(*view, WM_KEYDOWN, VK_SHIFT, ssShift);
    // With MultiSelect off, shift leaves the cursor unchanged.
    EXPECT_EQ(view->ViewCursor(), 1785);

    // Hand scrolling shows the hand while the button is down.
    view->MultiSelect = true;
    // Scroll mode needs an image larger than the control, here 300 x 300 in 100 x 100. The cursor
    // changes at the press and returns at the release.
    auto big = MakeView(100, 100, 300, 300, &owner);
    big->SetMouseInteract(miScroll);
    Press(*big, TMouseButton::mbLeft, 50, 50);
    EXPECT_EQ(big->ViewCursor(), 1782);
    Release(*big, TMouseButton::mbLeft, 50, 50);
    EXPECT_EQ(big->ViewCursor(), 1785);
}

TEST(ViewMouse, SpecialKeysGoToTheHandlerWhichMayClaimThem) {
    auto view = MakeView(100, 100, 50, 50);
    std::vector<uint16_t> asked;
    std::vector<uint16_t> received;
    // The handler is asked about VK_LEFT and VK_TAB but not 'A'. It claims only VK_LEFT.
    view->OnSpecialKey = [&](TObject*, uint16_t key, TShiftState, bool& handled) {
        asked.push_back(key);
        handled = key == VK_LEFT;
    };
    view->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { received.push_back(key); };
    Key(*view, WM_KEYDOWN, VK_LEFT, 0);
    Key(*view, WM_KEYDOWN, VK_TAB, 0);
    Key(*view, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(asked, (std::vector<uint16_t>{VK_LEFT, VK_TAB}));
    // OnKeyDown still receives all three keys, including the claimed VK_LEFT.
    EXPECT_EQ(received, (std::vector<uint16_t>{VK_LEFT, VK_TAB, 'A'}));
}

TEST(ViewMouse, NavigatorShowsTheVisibleRectangleAndScrollsTheView) {
    // The 50 x 40 control shows a 200 x 160 image at zoom 100, so the visible part is the 50 x 40
    // rectangle at (0,0). The navigator's mask is 0..49 by 0..39.
    auto view = MakeView(50, 40, 200, 160);
    auto navigator = MakeView(100, 80, 1, 1);
    view->SetNavigator(navigator.get());
    // Attaching makes the navigator share the view's bitmap, fit it to its window, and use
    // rectangle selection.
    EXPECT_EQ(navigator->GetIEBitmap(), view->GetIEBitmap());
    EXPECT_TRUE(navigator->AutoFit());
    EXPECT_EQ(navigator->MouseInteract(), miSelect);
    TIEMask& mask = navigator->SelectionMask();
    ASSERT_TRUE(navigator->Selected());
    EXPECT_EQ(mask.X1(), 0);
    EXPECT_EQ(mask.Y1(), 0);
    EXPECT_EQ(mask.X2(), 49);
    EXPECT_EQ(mask.Y2(), 39);

    // Views with windows follow each scroll through the repaint; here the geometry's change
    // notification does it.
    view->SetScrollXY(30, 20);
    view->SyncNavigator();
    // After the scroll to (30,20), the mask origin follows it exactly.
    EXPECT_EQ(mask.X1(), 30);
    EXPECT_EQ(mask.Y1(), 20);

    // Dragging the rectangle in the navigator (at half size) scrolls the view.
    const int32_t x = navigator->BitmapToClientX(40), y = navigator->BitmapToClientY(30);
    // Bitmap (40,30) lies inside the rectangle 30..79 by 20..59. The 100 x 80 navigator shows the
    // 200 x 160 image at half size, so a 10,5 client drag moves the rectangle further in image
    // pixels. The view's scroll then equals the mask's new origin.
    Press(*navigator, TMouseButton::mbLeft, x, y);
    Drag(*navigator, x + 10, y + 5);
    Release(*navigator, TMouseButton::mbLeft, x + 10, y + 5);
    EXPECT_EQ(view->ScrollX(), navigator->SelectionMask().X1());
    EXPECT_EQ(view->ScrollY(), navigator->SelectionMask().Y1());
    EXPECT_GT(view->ScrollX(), 30);

    // Detaching gives the navigator a bitmap of its own again.
    view->SetNavigator(nullptr);
    EXPECT_NE(navigator->GetIEBitmap(), view->GetIEBitmap());
}

TEST(ViewMouse, EitherViewOfANavigatorPairMayGoFirst) {
    auto view = MakeView(50, 40, 200, 160);
    auto navigator = MakeView(100, 80, 1, 1);
    view->SetNavigator(navigator.get());
    // Freeing the navigator first clears the view's link to it, and the later scroll and sync run
    // without it.
    navigator.reset();
    EXPECT_EQ(view->NavigatorView(), nullptr);
    view->SetScrollXY(10, 10);
    view->SyncNavigator();

    navigator = MakeView(100, 80, 1, 1);
    view->SetNavigator(navigator.get());
    // Freeing the view first leaves the navigator with its own bitmap of width 0.
    view.reset();
    // The navigator no longer shows the freed view's image, and its gestures reach nobody.
    ASSERT_NE(navigator->GetIEBitmap(), nullptr);
    // The gestures that follow make no assertions. They only have to complete without reaching the
    // freed view.
    EXPECT_EQ(navigator->GetIEBitmap()->GetWidth(), 0);
    Press(*navigator, TMouseButton::mbLeft, 20, 20);
    Drag(*navigator, 30, 30);
    Release(*navigator, TMouseButton::mbLeft, 30, 30);
}

}  // namespace

namespace {

TEST(ViewMouse, WheelZoomsByEightPercentOfTheZoom) {
    auto view = MakeView(100, 100, 300, 300);
    // WParam: the wheel delta in the high word; LParam: the screen position.
    const TPoint screen = view->ClientToScreen(Point(50, 50));
    // The delta passes through uint16_t before the shift, so -120 fills only the high word instead
    // of sign-extending. A negative delta zooms in, 100 to 108.
    view->Perform(WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(-120))) << 16, MakeLParam(screen.X, screen.Y));
    EXPECT_DOUBLE_EQ(view->ZoomX(), 108);
    // A positive delta zooms out. 108 less 8 percent would be 99.36, but exactly 99 is expected.
    view->Perform(WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(120))) << 16, MakeLParam(screen.X, screen.Y));
    EXPECT_DOUBLE_EQ(view->ZoomX(), 99);
}

TEST(ViewMouse, DraggingASelectionPastTheEdgeScrollsTheImage) {
    auto view = MakeView(100, 100, 300, 300);
    view->SetMouseInteract(miSelect);
    // Scrolled to (50,50), the press at client (20,20) lands on image pixel (70,70).
    view->SetScrollXY(50, 50);
    Press(*view, TMouseButton::mbLeft, 20, 20);
    Drag(*view, 130, 60);   // 31 pixels right of the drawn image
    // The drag passes only the right edge, so only the horizontal scroll moves.
    EXPECT_GT(view->ScrollX(), 50);
    EXPECT_EQ(view->ScrollY(), 50);
    Release(*view, TMouseButton::mbLeft, 130, 60);
    ASSERT_TRUE(view->Selected());
    // The selection starts where the button went down, on the image as it was then.
    EXPECT_EQ(view->SelectionMask().X1(), 70);
    EXPECT_EQ(view->SelectionMask().Y1(), 70);
}

TEST(ViewMouse, AViewOnAShownFormRepaintsItsWindowAfterAZoomClick) {
    TForm form;
    form.SetBounds(40, 40, 220, 180);
    TVuridArView view(&form);
    view.SetParent(&form);
    view.SetBorderStyle(TBorderStyle::bsNone);
    view.SetBounds(10, 10, 160, 120);
    TIEBitmap& image = *view.GetIEBitmap();
    image.Allocate(40, 30, ie24RGB);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) image.SetPixelRGB24(x, y, viewtest::ImageColour(x, y));
    // The form is shown, messages are processed and the view repainted, so that a back buffer
    // exists before pixels are read.
    view.SetMouseInteract(miZoom);
    form.Show();
    view.Update();
    Application().ProcessMessages();
    view.Repaint();
    ASSERT_NE(view.BackBuffer(), nullptr);
    // At zoom 100, window pixel (ImageLeft+5, ImageTop+4) must show image pixel (5,4).
    EXPECT_EQ(viewtest::Text(viewtest::WindowPixel(*view.BackBuffer(), view.ImageLeft() + 5, view.ImageTop() + 4)),
              viewtest::Text(viewtest::ImageColour(5, 4)));

    // The click at (80,60) is the centre of the 160 x 120 control. The zoom goes from 100 to 200.
    Click(view, TMouseButton::mbLeft, 80, 60);
    Application().ProcessMessages();
    view.Repaint();
    EXPECT_DOUBLE_EQ(view.ZoomX(), 200);
    // At zoom 200 the 40 x 30 image is 80 x 60, centred in 160 x 120. That puts it at (160−80)/2 =
    // 40 across.
    EXPECT_EQ(view.ImageLeft(), 40);
    const int32_t x = view.ImageLeft() + 13, y = view.ImageTop() + 9;
    // A pixel inside the zoomed image must match the image colour at the position ClientToBitmap
    // maps it to.
    EXPECT_EQ(viewtest::Text(viewtest::WindowPixel(*view.BackBuffer(), x, y)),
              viewtest::Text(viewtest::ImageColour(view.ClientToBitmapX(x), view.ClientToBitmapY(y))));
    TIEBitmap screenshot;
    screenshot.CopyFromTBitmap(*view.BackBuffer());
    viewtest::KeepScreenshot(screenshot, "viewmouse-form-zoomed.png");
}

TEST(ViewMouse, ANavigatorOnAShownFormFollowsEveryScroll) {
    TForm form;
    form.SetBounds(20, 20, 300, 200);
    auto makeView = [&](int32_t left, int32_t width, int32_t height) {
        auto* view = new TVuridArView(&form);   // owned by the form
        view->SetParent(&form);
        view->SetBorderStyle(TBorderStyle::bsNone);
        view->SetBounds(left, 0, width, height);
        return view;
    };
    // The 50 x 40 view and the 100 x 80 navigator sit side by side. Only the view gets an image,
    // and the navigator takes it on SetNavigator.
    TVuridArView* view = makeView(0, 50, 40);
    TVuridArView* navigator = makeView(100, 100, 80);
    view->GetIEBitmap()->Allocate(200, 160, ie24RGB);
    view->GetIEBitmap()->Fill(0x808080);
    form.Show();
    view->Update();
    Application().ProcessMessages();
    view->SetNavigator(navigator);
    view->SetScrollXY(30, 20);
    // Here the synchronisation comes from processing messages, with no SyncNavigator call.
    Application().ProcessMessages();
    EXPECT_EQ(navigator->SelectionMask().X1(), 30);
    EXPECT_EQ(navigator->SelectionMask().Y1(), 20);
    view->SetZoom(200);
    Application().ProcessMessages();
    // The rectangle is what the client area shows (scroll bars now take some of it).
    EXPECT_EQ(navigator->SelectionMask().X1(), view->ClientToBitmapX(view->ImageLeft()));
    // The mask's corners are inclusive, while ClientToBitmap of the visible area's far edge is
    // exclusive, hence the +1. At zoom 200 the 400 x 320 image needs scroll bars, so VisibleWidth
    // and VisibleHeight are used rather than the control size.
    EXPECT_EQ(navigator->SelectionMask().X2() + 1, view->ClientToBitmapX(view->ImageLeft() + view->VisibleWidth()));
    EXPECT_EQ(navigator->SelectionMask().Y2() + 1, view->ClientToBitmapY(view->ImageTop() + view->VisibleHeight()));
}

}  // namespace

namespace {

TEST(ViewMouse, TheOutlineTimerMovesTheAntsWhileASelectionExists) {
    uint64_t now = 1000;
    // The clock returns `now`, so each 220-unit step followed by ProcessMessages is one timer
    // tick.
    Application().SetClock([&] { return now; });
    auto view = MakeView(100, 100, 100, 100);
    view->SetMouseInteract(miSelect);
    Press(*view, TMouseButton::mbLeft, 10, 10);
    Drag(*view, 50, 50);
    Release(*view, TMouseButton::mbLeft, 50, 50);
    view->PaintBackBuffer();
    const int32_t phase = view->AntsPhase;
    for (int tick = 1; tick <= 3; ++tick) {
        now += 220;
        Application().ProcessMessages();
        // Each tick with a selection present advances AntsPhase by exactly one.
        EXPECT_EQ(view->AntsPhase, phase + tick);
    }
    // Without a selection the timer stops.
    Click(*view, TMouseButton::mbLeft, 80, 80);
    // Clicking at (80,80), outside 10..49, removes the selection.
    ASSERT_FALSE(view->Selected());
    view->PaintBackBuffer();
    now += 220;
    Application().ProcessMessages();
    now += 220;
    Application().ProcessMessages();
    // Two more ticks leave the phase at its third-tick value. The clock is reset afterwards.
    EXPECT_EQ(view->AntsPhase, phase + 3);
    Application().SetClock({});
}

TEST(ViewMouse, DraggingALayerMovesItAndTellsWhatHappened) {
    auto view = MakeView(100, 80, 40, 30);
    // The new layer is 10 x 10 at image (5,5). SelectLayer(0) makes another layer current first,
    // so the press must switch it.
    TIELayer& layer = *view->GetLayer(view->AddLayer());
    layer.Bitmap().Allocate(10, 10, ie24RGB);
    layer.Bitmap().Fill(0xFF0000);
    layer.PosX = 5;
    layer.PosY = 5;
    view->SelectLayer(0);
    view->SetMouseInteract(miMoveLayers);
    view->SetZoom(200);
    view->PaintBackBuffer();
    std::vector<std::string> events;
    view->OnLayerNotify = [&](TObject*, int32_t index, TIELayerEvent event) {
        events.push_back(std::to_string(index) + ":" + std::to_string(int(event)));
    };
    const int32_t x = view->BitmapToClientX(8), y = view->BitmapToClientY(8);
    // Bitmap (8,8) lies inside the layer, and the press makes it, layer 1, current.
    Press(*view, TMouseButton::mbLeft, x, y);
    EXPECT_EQ(view->LayersCurrent(), 1);
    Drag(*view, x + 20, y + 10);
    // At zoom 200, a 20,10 client drag is 10,5 image pixels, taking the position from (5,5) to
    // (15,10). The hint shows that position during the drag and is cleared after the release.
    EXPECT_EQ(view->HintText(), "X=15 Y=10");
    Release(*view, TMouseButton::mbLeft, x + 20, y + 10);
    EXPECT_EQ(layer.PosX, 15);
    EXPECT_EQ(layer.PosY, 10);
    EXPECT_EQ(view->HintText(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"1:0", "1:3", "1:1"}));   // selected, moving, moved

    // A locked layer stays.
    layer.Locked = true;
    // (17,12) lies inside the moved layer, which spans 15..24 by 10..19. Being locked, it keeps
    // PosX 15 after the drag.
    view->PaintBackBuffer();
    Press(*view, TMouseButton::mbLeft, view->BitmapToClientX(17), view->BitmapToClientY(12));
    Drag(*view, 90, 70);
    Release(*view, TMouseButton::mbLeft, 90, 70);
    EXPECT_EQ(layer.PosX, 15);
}

// With LayerUndo on, a layer drag saves the layer records first; undo and redo through the
// processing component put the layer back and forth.
TEST(ViewMouse, LayerEditsAreUndoneAndRedone) {
    auto view = MakeView(100, 80, 40, 30);
    TIELayer& layer = *view->GetLayer(view->AddLayer());
    layer.Bitmap().Allocate(10, 10, ie24RGB);
    layer.Bitmap().Fill(0xFF0000);
    layer.PosX = 5;
    layer.PosY = 5;
    view->SelectLayer(0);
    view->LayerUndo = true;
    view->SetMouseInteract(miMoveLayers);
    view->SetZoom(200);
    view->PaintBackBuffer();
    TVuridArProc& proc = view->GetProc();
    // The undo limit is set before any gesture.
    proc.SetUndoLimit(4);
    const int32_t x = view->BitmapToClientX(8), y = view->BitmapToClientY(8);
    Press(*view, TMouseButton::mbLeft, x, y);
    Drag(*view, x + 10, y + 10);
    Drag(*view, x + 20, y + 10);   // one gesture, one entry
    Release(*view, TMouseButton::mbLeft, x + 20, y + 10);
    // Both moves fall inside one press and release and leave one ieuLayer entry. The layer is at
    // (15,10).
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoSource(0), ieuLayer);
    ASSERT_EQ(layer.PosX, 15);

    proc.Undo(true);
    // Undo restores (5,5), and Redo goes back to (15,10).
    EXPECT_EQ(layer.PosX, 5);
    EXPECT_EQ(layer.PosY, 5);
    proc.Redo();
    EXPECT_EQ(layer.PosX, 15);
    EXPECT_EQ(layer.PosY, 10);

    // A full-layer entry also holds the current layer's pixels. Records are matched to layers by
    // GUID, not by place: a layer removed since is skipped and the others find their layer.
    TIELayer& current = *view->GetLayer(view->AddLayer());
    // The second added layer becomes current at index 2.
    ASSERT_EQ(view->LayersCurrent(), 2);
    current.Bitmap().Allocate(10, 10, ie24RGB);
    current.Bitmap().Fill(0xFF0000);
    const TRGB saved = current.Bitmap().GetPixelRGB24(3, 3);
    current.PosX = 7;
    proc.ClearAllUndo();
    // The full-layer entry is saved after clearing, and captures PosX 7 and the 10 x 10 pixels.
    proc.SaveUndo(ieuFullLayer);
    ASSERT_EQ(proc.GetUndoSource(0), ieuFullLayer);
    current.Bitmap().Allocate(4, 4, ie24RGB);
    current.Bitmap().Fill(0x000000);
    current.PosX = 50;
    // Removing index 1, the first added layer, moves `current` down to index 1 before the undo.
    view->RemoveLayer(1);
    ASSERT_EQ(view->GetLayer(1), &current);
    proc.Undo(false);
    // The undo keeps two layers, so the removed layer's record is not recreated. `current` gets
    // back its position, size and pixels.
    EXPECT_EQ(view->GetLayerCount(), 2);
    EXPECT_EQ(current.PosX, 7);
    ASSERT_EQ(current.Bitmap().GetWidth(), 10);
    const TRGB pixel = current.Bitmap().GetPixelRGB24(3, 3);
    // The pixels are packed into integers so a mismatch prints as one number.
    EXPECT_EQ(int(pixel.r) << 16 | int(pixel.g) << 8 | int(pixel.b), int(saved.r) << 16 | int(saved.g) << 8 | int(saved.b));
}

}  // namespace


namespace {

TEST(ViewMouse, TheZoomRectangleZoomsToWhatItFramesAndLeavesNoSelection) {
    auto view = MakeView(100, 100, 200, 200);
    view->SetMouseInteract(miSelectZoom);
    Press(*view, TMouseButton::mbLeft, 10, 20);
    Drag(*view, 60, 70);
    Release(*view, TMouseButton::mbLeft, 60, 70);
    // 50 x 50 image pixels fill the 100 x 100 control.
    EXPECT_DOUBLE_EQ(view->ZoomX(), 200);
    EXPECT_DOUBLE_EQ(view->ZoomY(), 200);
    // The rectangle's left edge, image x 10, becomes the client's left column. The rectangle
    // leaves no selection behind.
    EXPECT_EQ(view->ClientToBitmapX(0), 10);
    EXPECT_FALSE(view->Selected());
}

}  // namespace

namespace {

TEST(ViewMouse, EllipseAndLassoGesturesMakeTheirShapes) {
    auto view = MakeView(100, 100, 100, 100);
    view->SetMouseInteract(miSelectCircle);
    Press(*view, TMouseButton::mbLeft, 50, 50);
    Drag(*view, 70, 60);
    Release(*view, TMouseButton::mbLeft, 70, 60);
    ASSERT_TRUE(view->Selected());
    // Centred on the press, radii 20 and 10.
    TIEMask& ellipse = view->SelectionMask();
    // The ellipse is centred at (50,50) with radii 20 and 10. Points 17 across or 7 down are
    // inside, while 23 across or 13 down are outside.
    EXPECT_TRUE(ellipse.IsPointInside(50, 50));
    EXPECT_TRUE(ellipse.IsPointInside(67, 50));
    EXPECT_TRUE(ellipse.IsPointInside(50, 57));
    EXPECT_FALSE(ellipse.IsPointInside(50, 63));
    EXPECT_FALSE(ellipse.IsPointInside(73, 50));

    // The lasso adds a point at each drag. Press at (10,10) and moves to (60,10) and (60,60) make
    // the same triangle as the polygon case.
    view->SetMouseInteract(miSelectLasso);
    Press(*view, TMouseButton::mbLeft, 10, 10);
    Drag(*view, 60, 10);
    Drag(*view, 60, 60);
    Release(*view, TMouseButton::mbLeft, 60, 60);
    ASSERT_TRUE(view->Selected());
    // Unlike the polygon, the lasso finishes on release without a double-click. (50,20) is inside
    // the triangle and (20,50) is not.
    EXPECT_FALSE(view->PolygonSelecting);
    EXPECT_TRUE(view->SelectionMask().IsPointInside(50, 20));
    EXPECT_FALSE(view->SelectionMask().IsPointInside(20, 50));
}

}  // namespace
