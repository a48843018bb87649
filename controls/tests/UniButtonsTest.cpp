// Glyph button layout and the speed button's own painting, checked pixel by pixel.
#include <gtest/gtest.h>

#include "controls/UniButtons.h"
#include "controls/UniExtCtrls.h"
#include "forms/Forms.h"
#include "graphics/Text.h"

namespace {

int CaptionWidth(TCanvas& canvas, const WideString& caption, int room) {
    TRect r = Rect(0, 0, room, 0);
    DrawControlText(canvas, caption, r, DT_CALCRECT);
    return r.Width();
}

// A glyph of `count` 8 x 8 slices in the given colours, on a silver background.
void MakeGlyph(TBitmap& glyph, std::initializer_list<TColor> colours) {
    glyph.SetPixelFormat(TPixelFormat::pf24bit);
    glyph.SetSize(int(colours.size()) * 8, 8);
    glyph.Canvas().Brush().SetColor(clSilver);
    glyph.Canvas().FillRect(Rect(0, 0, glyph.Width(), 8));
    int i = 0;
    for (TColor c : colours) {
        glyph.Canvas().Brush().SetColor(c);
        glyph.Canvas().FillRect(Rect(i * 8 + 2, 2, i * 8 + 6, 6));
        ++i;
    }
}

}  // namespace

TEST(UniButtonLayout, MarginAndSpacingAndDirections) {
    TBitmap surface;
    surface.SetSize(10, 10);
    TCanvas& canvas = surface.Canvas();
    const WideString caption = u"Öl";
    const TRect client = Rect(0, 0, 100, 30);
    const int tw = CaptionWidth(canvas, caption, 100 - 16 - 3);
    ASSERT_GT(tw, 0);

    // Margin -1 and spacing -1: equal thirds around and between glyph and caption.
    TUniButtonLayout thirds = CalcUniButtonLayout(canvas, client, {0, 0}, caption, TButtonLayout::blGlyphLeft, -1, -1,
                                                  {16, 16}, false, 0);
    int m = (100 - 16 - tw) / 3;
    EXPECT_EQ(thirds.GlyphPos, Point(m, 7));
    EXPECT_EQ(thirds.TextBounds.Left, m + 16 + m);
    EXPECT_EQ(thirds.TextBounds.Width(), tw);

    // Right-to-left reading puts the glyph on the right; the offset moves both parts.
    TUniButtonLayout rtl = CalcUniButtonLayout(canvas, client, {1, 1}, caption, TButtonLayout::blGlyphLeft, 4, 2,
                                               {16, 16}, false, DT_RIGHT | DT_RTLREADING);
    EXPECT_EQ(rtl.GlyphPos, Point(100 - 4 - 16 + 1, 8));
    EXPECT_EQ(rtl.TextBounds.Right, 100 - 4 - 16 - 2 + 1);

    // Margin -1 alone centres the pair; spacing -1 alone spreads the rest; no caption, no spacing.
    TUniButtonLayout centred = CalcUniButtonLayout(canvas, client, {0, 0}, caption, TButtonLayout::blGlyphLeft, -1, 4,
                                                   {16, 16}, false, 0);
    EXPECT_EQ(centred.GlyphPos.X, (100 - (16 + 4 + tw) + 1) / 2);
    TUniButtonLayout spread = CalcUniButtonLayout(canvas, client, {0, 0}, caption, TButtonLayout::blGlyphLeft, 5, -1,
                                                  {16, 16}, false, 0);
    EXPECT_EQ(spread.TextBounds.Left, 5 + 16 + (100 - (5 + 16) - tw) / 2);
    TUniButtonLayout top = CalcUniButtonLayout(canvas, Rect(10, 10, 60, 70), {0, 0}, u"", TButtonLayout::blGlyphTop, -1,
                                               -1, {16, 16}, false, 0);
    // Without a caption the spacing is 0, so margin -1 alone centres the glyph.
    EXPECT_EQ(top.GlyphPos, Point(10 + (50 - 16 + 1) / 2, 10 + (60 - 16 + 1) / 2));
}

TEST(UniSpeedButton, PaintsTheRightGlyphForItsStateAndDirection) {
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    auto* button = new TUniSpeedButton(&form);
    button->SetParent(&form);
    button->SetBounds(0, 0, 40, 20);
    MakeGlyph(button->Glyph(), {clRed, clBlue});
    button->SetNumGlyphs(2);
    button->SetMargin(2);

    auto paint = [&](TBitmap& out) {
        out.SetPixelFormat(TPixelFormat::pf24bit);
        out.SetSize(40, 20);
        button->PaintTo(out.Canvas(), 0, 0);
    };
    TBitmap up;
    paint(up);
    // Glyph at x = 2 (face) + margin 2, y = 2 + (16 - 8 + 1) / 2; its red square 2 pixels in.
    EXPECT_EQ(ColorToRGB(up.Canvas().Pixels(4 + 2, 6 + 2)), ColorToRGB(clRed));
    EXPECT_EQ(ColorToRGB(up.Canvas().Pixels(4, 6)), ColorToRGB(clBtnFace));   // silver is transparent

    // Down with only two glyphs: the up glyph, one pixel down and right.
    button->SetGroupIndex(1);
    button->SetAllowAllUp(true);
    button->SetDown(true);
    TBitmap down;
    paint(down);
    EXPECT_EQ(ColorToRGB(down.Canvas().Pixels(4 + 3, 6 + 3)), ColorToRGB(clRed));
    EXPECT_NE(ColorToRGB(down.Canvas().Pixels(4 + 2, 6 + 2)), ColorToRGB(clRed));
    button->SetDown(false);

    // Disabled: the second glyph.
    button->SetEnabled(false);
    TBitmap disabled;
    paint(disabled);
    EXPECT_EQ(ColorToRGB(disabled.Canvas().Pixels(4 + 2, 6 + 2)), ColorToRGB(clBlue));
    button->SetEnabled(true);

    // Right to left: the glyph goes to the right edge.
    button->SetBiDiMode(TBiDiMode::bdRightToLeft);
    TBitmap rtl;
    paint(rtl);
    EXPECT_EQ(ColorToRGB(rtl.Canvas().Pixels(38 - 2 - 8 + 2, 6 + 2)), ColorToRGB(clRed));
    EXPECT_NE(ColorToRGB(rtl.Canvas().Pixels(4 + 2, 6 + 2)), ColorToRGB(clRed));
}

TEST(UniSpeedButton, DisabledCaptionIsEmbossed) {
    TForm form;
    auto* button = new TUniSpeedButton(&form);
    button->SetParent(&form);
    button->SetBounds(0, 0, 60, 24);
    button->SetCaption(u"██");
    button->SetEnabled(false);
    TBitmap out;
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(60, 24);
    button->PaintTo(out.Canvas(), 0, 0);
    int shadow = 0, highlight = 0;
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 58; ++x) {
            COLORREF c = COLORREF(out.Canvas().Pixels(x, y));
            shadow += c == ColorToRGB(clBtnShadow);
            highlight += c == ColorToRGB(clBtnHighlight);
        }
    EXPECT_GT(shadow, 20);
    EXPECT_GT(highlight, 10);
}

TEST(UniSpeedButton, FlatButtonsShowAnEdgeUnderTheMouseAndWhenDown) {
    TForm form;
    auto* button = new TUniSpeedButton(&form);
    button->SetParent(&form);
    button->SetBounds(0, 0, 30, 20);
    button->SetFlat(true);
    button->SetColor(clBtnFace);
    auto corner = [&](int x, int y) {
        TBitmap out;
        out.SetPixelFormat(TPixelFormat::pf24bit);
        out.SetSize(30, 20);
        button->PaintTo(out.Canvas(), 0, 0);
        return COLORREF(out.Canvas().Pixels(x, y));
    };
    EXPECT_EQ(corner(0, 0), ColorToRGB(clBtnFace));
    button->Perform(CM_MOUSEENTER);
    EXPECT_EQ(corner(0, 0), ColorToRGB(clBtnHighlight));   // raised
    EXPECT_EQ(corner(29, 19), ColorToRGB(clBtnShadow));
    button->SetGroupIndex(1);
    button->SetAllowAllUp(true);
    button->SetDown(true);
    EXPECT_EQ(corner(0, 0), ColorToRGB(clBtnShadow));      // sunken
    EXPECT_EQ(corner(29, 19), ColorToRGB(clBtnHighlight));
}
