// Panels, images, bevels, speed and bitmap buttons and image lists, checked pixel by pixel.
#include <gtest/gtest.h>

#include <QPushButton>

#include "FormsTestSupport.h"
#include "forms/Buttons.h"
#include "forms/ExtCtrls.h"
#include "forms/ImgList.h"
#include "forms/QtBackend.h"

namespace {

using formstest::PixelRGB;
using formstest::RGBOf;
using formstest::Snapshot;

TEST(Bevels, Frame3DDrawsRingsOfTwoColoursAndShrinksTheRect) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(6, 5);
    TRect rect = Rect(0, 0, 6, 5);
    Frame3D(bitmap.Canvas(), rect, clWhite, clBlack, 1);
    EXPECT_EQ(rect, Rect(1, 1, 5, 4));
    // Top row and left column white, right column and bottom row black, the inside untouched
    // (a new bitmap is white, so the inside is checked after a second, red ring).
    const char* expected[] = {"WWWWWB", "WRRRKB", "WRWWKB", "WKKKKB", "BBBBBB"};
    Frame3D(bitmap.Canvas(), rect, clRed, 0x000001, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            uint32_t want = 0;
            switch (expected[y][x]) {
            case 'W': want = 0xFFFFFF; break;
            case 'B': want = 0x000000; break;
            case 'R': want = 0xFF0000; break;
            case 'K': want = 0x010000; break;
            }
            EXPECT_EQ(PixelRGB(bitmap.Canvas(), x, y), want) << x << "," << y;
        }
}

TEST(Panels, BevelsBorderAndInnerAreaFollowTheSettings) {
    TPanel panel;
    panel.SetBounds(0, 0, 40, 30);
    panel.SetBevelOuter(TPanelBevel::bvRaised);
    panel.SetBevelInner(TPanelBevel::bvLowered);
    panel.SetBorderWidth(2);
    panel.SetColor(clYellow);
    EXPECT_EQ(panel.InnerRect(), Rect(4, 4, 36, 26));
    TControl child(nullptr);
    child.SetAlign(TAlign::alClient);
    child.SetParent(&panel);
    EXPECT_EQ(child.BoundsRect(), Rect(4, 4, 36, 26));
    child.SetParent(nullptr);

    TBitmap shot;
    Snapshot(panel, shot);
    TCanvas& c = shot.Canvas();
    EXPECT_EQ(PixelRGB(c, 0, 0), RGBOf(clBtnHighlight));    // raised: light top-left
    EXPECT_EQ(PixelRGB(c, 39, 29), RGBOf(clBtnShadow));     // dark bottom-right
    EXPECT_EQ(PixelRGB(c, 1, 1), 0xFFFF00u);                 // the border in the panel colour
    EXPECT_EQ(PixelRGB(c, 2, 2), 0xFFFF00u);
    EXPECT_EQ(PixelRGB(c, 3, 3), RGBOf(clBtnShadow));       // lowered inner: dark top-left
    EXPECT_EQ(PixelRGB(c, 36, 26), RGBOf(clBtnHighlight));
    EXPECT_EQ(PixelRGB(c, 20, 15), 0xFFFF00u);
}

// A panel does not fill its background before painting: what it paints over a buffer full of
// another colour is what a panel that fills it first paints, for every kind of edge and for
// panels too small for their edges.
TEST(Panels, PaintSetsEveryPixelWithoutTheBackgroundFill) {
    struct Row { TPanelBevel outer, inner; int bevelWidth, borderWidth; bool single; int width, height; };
    const Row rows[] = {
        {TPanelBevel::bvRaised, TPanelBevel::bvNone, 1, 0, false, 30, 20},
        {TPanelBevel::bvNone, TPanelBevel::bvNone, 1, 0, false, 30, 20},
        {TPanelBevel::bvLowered, TPanelBevel::bvRaised, 2, 3, true, 30, 20},
        {TPanelBevel::bvSpace, TPanelBevel::bvLowered, 1, 1, false, 30, 20},
        {TPanelBevel::bvRaised, TPanelBevel::bvLowered, 3, 2, true, 7, 4},
        {TPanelBevel::bvRaised, TPanelBevel::bvNone, 1, 0, false, 1, 1},
    };
    for (const Row& row : rows) {
        TPanel panel;
        TCustomPanel filled;
        for (TCustomPanel* p : {static_cast<TCustomPanel*>(&panel), &filled}) {
            p->SetBounds(0, 0, row.width, row.height);
            p->SetBevelOuter(row.outer);
            p->SetBevelInner(row.inner);
            p->SetBevelWidth(row.bevelWidth);
            p->SetBorderWidth(row.borderWidth);
            if (row.single) p->SetBorderStyle(TBorderStyle::bsSingle);
            p->SetColor(clYellow);
        }
        TBitmap painted, expected;
        for (TBitmap* b : {&painted, &expected}) {
            b->SetPixelFormat(TPixelFormat::pf32bit);
            b->SetSize(row.width, row.height);
            b->Canvas().Brush().SetColor(clFuchsia);
            b->Canvas().FillRect(Rect(0, 0, row.width, row.height));
        }
        panel.PaintWindowTo(painted);
        filled.PaintWindowTo(expected);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x)
                ASSERT_EQ(PixelRGB(painted.Canvas(), x, y), PixelRGB(expected.Canvas(), x, y))
                    << row.width << "x" << row.height << " at " << x << "," << y;
    }
}

TEST(Images, TheDestinationRectFollowsStretchProportionalAndCenter) {
    struct Row { bool stretch, proportional, center; TRect expected; };
    // A 40 x 20 picture in a 100 x 50 image, and (last rows) in a 30 x 30 one.
    const Row rows[] = {
        {false, false, false, Rect(0, 0, 40, 20)},
        {false, false, true, Rect(30, 15, 70, 35)},
        {true, false, false, Rect(0, 0, 100, 50)},
        {true, true, false, Rect(0, 0, 100, 50)},
        {true, true, true, Rect(0, 0, 100, 50)},
    };
    TImage image;
    image.Picture().Bitmap().SetSize(40, 20);
    image.SetBounds(0, 0, 100, 50);
    for (const Row& row : rows) {
        image.SetStretch(row.stretch);
        image.SetProportional(row.proportional);
        image.SetCenter(row.center);
        EXPECT_EQ(image.DestRect(), row.expected);
    }
    image.SetBounds(0, 0, 30, 30);
    image.SetStretch(false);
    image.SetProportional(true);
    image.SetCenter(true);
    EXPECT_EQ(image.DestRect(), Rect(0, 7, 30, 22));   // shrunk to fit, aspect kept
    image.SetAutoSize(true);
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(image.Height(), 20);
}

TEST(Images, PaintsItsPictureStretched) {
    TImage image;
    TBitmap& bitmap = image.Picture().Bitmap();
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(2, 1);
    bitmap.Canvas().SetPixels(0, 0, clRed);
    bitmap.Canvas().SetPixels(1, 0, clBlue);
    image.SetBounds(0, 0, 4, 2);
    image.SetStretch(true);
    TBitmap shot;
    Snapshot(image, shot);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 1, 1), 0xFF0000u);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 2, 0), 0x0000FFu);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 3, 1), 0x0000FFu);
}

TEST(ButtonLayout, GlyphAndTextPositions) {
    struct Row { TButtonLayout layout; int margin, spacing; TPoint glyph, text; };
    // A 16 x 16 glyph and a 30 x 10 text in a 100 x 40 button.
    const Row rows[] = {
        {TButtonLayout::blGlyphLeft, -1, 4, Point(25, 12), Point(45, 15)},
        {TButtonLayout::blGlyphLeft, -1, -1, Point(18, 12), Point(52, 15)},
        {TButtonLayout::blGlyphLeft, 5, -1, Point(5, 12), Point(45, 15)},
        {TButtonLayout::blGlyphRight, 5, 4, Point(79, 12), Point(45, 15)},
        {TButtonLayout::blGlyphTop, -1, 2, Point(42, 6), Point(35, 24)},
        {TButtonLayout::blGlyphBottom, 3, 2, Point(42, 21), Point(35, 9)},
    };
    for (const Row& row : rows) {
        TButtonLayoutResult r = CalcButtonLayout(Rect(0, 0, 100, 40), Point(16, 16), Point(30, 10), row.layout, row.margin, row.spacing);
        EXPECT_EQ(r.GlyphPos, row.glyph) << int(row.layout) << " " << row.margin << " " << row.spacing;
        EXPECT_EQ(r.TextPos, row.text) << int(row.layout) << " " << row.margin << " " << row.spacing;
    }
    // Without text the glyph is centred and spacing plays no part.
    TButtonLayoutResult alone = CalcButtonLayout(Rect(0, 0, 23, 22), Point(16, 16), Point(0, 0), TButtonLayout::blGlyphLeft, -1, 4);
    EXPECT_EQ(alone.GlyphPos, Point(4, 3));
}

// A speed button with a 4 x 4 glyph: red with a green (transparent) corner.
struct SpeedFixture {
    TWinControl parent;
    TSpeedButton* a = new TSpeedButton(nullptr);
    TSpeedButton* b = new TSpeedButton(nullptr);
    SpeedFixture() {
        parent.SetBounds(0, 0, 100, 30);
        for (TSpeedButton* button : {a, b}) {
            button->SetParent(&parent);
            button->SetGroupIndex(1);
        }
        a->SetBounds(0, 0, 24, 24);
        b->SetBounds(30, 0, 24, 24);
    }
};

TEST(SpeedButtons, AGroupKeepsOneButtonDown) {
    SpeedFixture f;
    int clicks = 0;
    f.a->OnClick = [&](TObject*) { ++clicks; };
    f.parent.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    f.parent.Perform(WM_LBUTTONUP, 0, MakeLParam(5, 5));
    EXPECT_TRUE(f.a->Down());
    EXPECT_EQ(clicks, 1);
    f.b->SetDown(true);
    EXPECT_FALSE(f.a->Down());
    // Without AllowAllUp the down button cannot be clicked up.
    f.parent.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(35, 5));
    f.parent.Perform(WM_LBUTTONUP, 0, MakeLParam(35, 5));
    EXPECT_TRUE(f.b->Down());
    f.a->SetAllowAllUp(true);
    EXPECT_TRUE(f.b->AllowAllUp());
    f.b->SetDown(false);
    EXPECT_FALSE(f.b->Down());
    // Released outside: no click, not down.
    f.parent.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    f.parent.Perform(WM_LBUTTONUP, 0, MakeLParam(80, 5));
    EXPECT_FALSE(f.a->Down());
    EXPECT_EQ(clicks, 1);
}

TEST(SpeedButtons, PaintTheFaceUpOrDownAndTheGlyphWithoutItsKeyColour) {
    SpeedFixture f;
    TBitmap& glyph = f.a->Glyph();
    glyph.SetPixelFormat(TPixelFormat::pf24bit);
    glyph.SetSize(4, 4);
    glyph.Canvas().Brush().SetColor(clRed);
    glyph.Canvas().FillRect(Rect(0, 0, 4, 4));
    glyph.Canvas().SetPixels(0, 3, clLime);   // bottom-left: the transparent colour
    TBitmap up;
    Snapshot(*f.a, up);
    EXPECT_EQ(PixelRGB(up.Canvas(), 0, 0), RGBOf(clBtnHighlight));
    EXPECT_EQ(PixelRGB(up.Canvas(), 23, 23), RGBOf(clWindowFrame));
    EXPECT_EQ(PixelRGB(up.Canvas(), 22, 22), RGBOf(clBtnShadow));
    // The glyph is centred: (24 - 4 + 1) / 2 = 10.
    EXPECT_EQ(PixelRGB(up.Canvas(), 10, 10), 0xFF0000u);
    EXPECT_EQ(PixelRGB(up.Canvas(), 13, 12), 0xFF0000u);
    EXPECT_EQ(PixelRGB(up.Canvas(), 10, 13), RGBOf(clBtnFace));   // the key colour left out
    f.a->SetDown(true);
    TBitmap down;
    Snapshot(*f.a, down);
    EXPECT_EQ(PixelRGB(down.Canvas(), 0, 0), RGBOf(clWindowFrame));
    EXPECT_EQ(PixelRGB(down.Canvas(), 11, 11), 0xFF0000u);   // shifted by one
    EXPECT_EQ(PixelRGB(down.Canvas(), 10, 10), RGBOf(clBtnFace));
}

TEST(BitmapButtons, TheWindowShowsTheGlyph) {
    TForm form;
    auto* button = new TBitBtn(&form);
    button->SetParent(&form);
    button->SetCaption(u"Open");
    TBitmap& glyph = button->Glyph();
    glyph.SetPixelFormat(TPixelFormat::pf24bit);
    glyph.SetSize(32, 16);   // two glyphs: up and disabled
    glyph.Canvas().Brush().SetColor(clBlue);
    glyph.Canvas().FillRect(Rect(0, 0, 16, 16));
    glyph.Canvas().SetPixels(0, 15, clLime);   // the transparent colour
    button->SetNumGlyphs(2);
    form.HandleNeeded();
    auto* push = qobject_cast<QPushButton*>(qtbackend::WidgetOf(*button));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->iconSize(), QSize(16, 16));
    QImage icon = push->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(icon.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(icon.pixel(0, 15) & 0xFFFFFF, formstest::RGBOf(clBtnFace));
    EXPECT_EQ(push->text(), QStringLiteral("Open"));
}

bool Shows(TBitmap& bitmap, uint32_t colour) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (PixelRGB(bitmap.Canvas(), x, y) == colour) return true;
    return false;
}

// Whether a bitmap holds ink of black text (anti-aliased, so any dark grey counts).
bool ShowsBlackText(TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            uint32_t c = PixelRGB(bitmap.Canvas(), x, y);
            if (std::max({c >> 16, (c >> 8) & 0xFF, c & 0xFF}) < 0x60) return true;
        }
    return false;
}

bool SamePixels(TBitmap& one, TBitmap& other) {
    for (int y = 0; y < one.Height(); ++y)
        for (int x = 0; x < one.Width(); ++x)
            if (PixelRGB(one.Canvas(), x, y) != PixelRGB(other.Canvas(), x, y)) return false;
    return true;
}

// Buttons in a panel of a disabled window look disabled (glyph and caption embossed, no hot
// frame) and take no press; enabled again they look and work as before.
TEST(SpeedButtons, InsideADisabledWindowTheyLookAndActDisabledUntilItIsEnabledAgain) {
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 200, 100);
    auto* button = new TSpeedButton(&form);
    button->SetParent(panel);
    button->SetBounds(10, 10, 80, 30);
    button->SetFlat(true);
    button->SetCaption(u"Go");
    TBitmap& glyph = button->Glyph();
    glyph.SetPixelFormat(TPixelFormat::pf24bit);
    glyph.SetSize(8, 8);
    glyph.Canvas().Brush().SetColor(clRed);
    glyph.Canvas().FillRect(Rect(0, 0, 8, 8));
    glyph.Canvas().SetPixels(0, 7, clLime);
    auto* bit = new TBitBtn(&form);
    bit->SetParent(panel);
    bit->SetBounds(100, 10, 80, 30);
    TBitmap& bitGlyph = bit->Glyph();
    bitGlyph.SetPixelFormat(TPixelFormat::pf24bit);
    bitGlyph.SetSize(8, 8);
    bitGlyph.Canvas().Brush().SetColor(clBlue);
    bitGlyph.Canvas().FillRect(Rect(0, 0, 8, 8));
    bitGlyph.Canvas().SetPixels(0, 7, clLime);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    const auto press = [&] {
        panel->Perform(WM_MOUSEMOVE, 0, MakeLParam(20, 20));
        panel->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 20));
        panel->Perform(WM_LBUTTONUP, 0, MakeLParam(20, 20));
    };
    TBitmap before, off, after;
    Snapshot(*button, before);
    ASSERT_TRUE(Shows(before, 0xFF0000u));
    ASSERT_TRUE(ShowsBlackText(before));
    ASSERT_TRUE(Shows(bit->GlyphImage(), 0x0000FFu));

    form.SetEnabled(false);
    button->Perform(CM_MOUSEENTER);   // hovering shows no hot frame on a disabled button
    Snapshot(*button, off);
    EXPECT_FALSE(Shows(off, 0xFF0000u));
    EXPECT_FALSE(ShowsBlackText(off));
    EXPECT_TRUE(Shows(off, RGBOf(clBtnShadow)));
    EXPECT_EQ(PixelRGB(off.Canvas(), 0, 0), PixelRGB(before.Canvas(), 0, 0));
    EXPECT_FALSE(Shows(bit->GlyphImage(), 0x0000FFu));
    press();
    EXPECT_EQ(clicks, 0);
    button->Perform(CM_MOUSELEAVE);

    form.SetEnabled(true);
    Snapshot(*button, after);
    EXPECT_TRUE(SamePixels(before, after));
    EXPECT_TRUE(Shows(bit->GlyphImage(), 0x0000FFu));
    press();
    EXPECT_EQ(clicks, 1);
    form.Hide();
}

TEST(ImageLists, MaskedImagesDrawOnlyTheirOpaquePixels) {
    TImageList list;
    list.SetSize(2, 2);
    TBitmap strip;
    strip.SetPixelFormat(TPixelFormat::pf24bit);
    strip.SetSize(4, 2);   // two images side by side
    strip.Canvas().Brush().SetColor(clFuchsia);
    strip.Canvas().FillRect(Rect(0, 0, 4, 2));
    strip.Canvas().SetPixels(0, 0, clRed);
    strip.Canvas().SetPixels(3, 1, clBlack);
    int changes = 0;
    TChangeLink link;
    link.OnChange = [&](TObject*) { ++changes; };
    list.RegisterChanges(&link);
    EXPECT_EQ(list.AddMasked(strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(changes, 1);

    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(6, 4);
    target.Canvas().Brush().SetColor(clLime);
    target.Canvas().FillRect(Rect(0, 0, 6, 4));
    list.Draw(target.Canvas(), 1, 1, 0);
    EXPECT_EQ(PixelRGB(target.Canvas(), 1, 1), 0xFF0000u);
    EXPECT_EQ(PixelRGB(target.Canvas(), 2, 1), 0x00FF00u);   // transparent: untouched
    // Disabled: the dark pixel embossed, highlight below-right of shadow.
    list.Draw(target.Canvas(), 3, 1, 1, false);
    EXPECT_EQ(PixelRGB(target.Canvas(), 4, 2), RGBOf(clBtnShadow));
    EXPECT_EQ(PixelRGB(target.Canvas(), 5, 3), RGBOf(clBtnHighlight));
    EXPECT_EQ(PixelRGB(target.Canvas(), 3, 1), 0x00FF00u);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_THROW(list.Delete(1), EInvalidOperation);
    list.Draw(target.Canvas(), 0, 0, 7);   // out of range: nothing
}

}  // namespace

// A link label is a Tab stop between the window's other controls; with the focus it frames its
// text with dots, Enter and Space open it (Enter before the window's default button), and other
// keys are left to the window.
TEST(LinkLabels, TabReachesThemAndEnterOrSpaceOpensThem) {
    TForm form;
    form.SetBounds(0, 0, 300, 120);
    form.SetColor(clYellow);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 80, 26);
    button->SetDefault(true);
    auto* link = new TLinkLabel(&form);
    link->SetParent(&form);
    link->SetBounds(10, 50, 200, 20);
    link->SetCaption(u"What is this?");
    int opened = 0, pressed = 0;
    link->OnClick = [&](TObject*) { ++opened; };
    button->OnClick = [&](TObject*) { ++pressed; };
    form.Show();
    EXPECT_EQ(link->Cursor(), crHandPoint);

    TBitmap unfocused, focused;
    form.SetActiveControl(button);
    Snapshot(*link, unfocused);
    button->Perform(WM_KEYDOWN, VK_TAB);
    ASSERT_EQ(form.ActiveControl(), link);
    ASSERT_TRUE(link->Focused());
    Snapshot(*link, focused);

    // The text is drawn in the link colour; the frame changes pixels only on its outline, which
    // encloses the text and stays inside the control.
    EXPECT_TRUE(Shows(unfocused, RGBOf(clHotLight)));
    EXPECT_EQ(PixelRGB(unfocused.Canvas(), link->Width() - 1, link->Height() - 1), RGBOf(form.Color())) << "the parent's colour around the text";
    const TSize extent = link->TextExtent(link->Caption());
    ASSERT_LE(extent.cx, link->Width());
    int changed = 0;
    for (int y = 0; y < link->Height(); ++y)
        for (int x = 0; x < link->Width(); ++x) {
            if (PixelRGB(focused.Canvas(), x, y) == PixelRGB(unfocused.Canvas(), x, y)) continue;
            ++changed;
            const bool onOutline = ((x == 0 || x == extent.cx - 1) && y < extent.cy) || ((y == 0 || y == extent.cy - 1) && x < extent.cx);
            EXPECT_TRUE(onOutline) << x << "," << y;
        }
    EXPECT_GT(changed, extent.cx / 2);

    struct Press { uint16_t key; TShiftState shift; int opens; };
    const Press presses[] = {{VK_RETURN, 0, 1}, {VK_SPACE, 0, 1}, {'A', 0, 0}, {VK_SPACE, ssCtrl, 0}};
    for (const Press& press : presses) {
        opened = 0;
        link->Perform(WM_KEYDOWN, press.key, intptr_t(press.shift) << 24);
        EXPECT_EQ(opened, press.opens) << press.key;
    }
    EXPECT_EQ(pressed, 0) << "Enter on the link is the link's, not the default button's";
    link->Perform(WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(form.ActiveControl(), button);
    form.Hide();
}
