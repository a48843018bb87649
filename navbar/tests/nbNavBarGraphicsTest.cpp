/*
 * Checks the navigation bar's drawing helpers by rendering into small bitmaps and reading single
 * pixels back. It covers the style-sheet parser that turns selector lines into font and border
 * settings, the grid gradient and background painter, and the element painters for buttons,
 * selections, arrows, hints, borders and signs. Most tests loop over a table of cases and stream
 * each case's key into its expectations, so a failure names its row. Painters are reached through
 * an Instance() accessor or built directly, and each draws through a TlnfCanvas wrapped around the
 * bitmap's canvas.
 */
#include <gtest/gtest.h>

#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbNavBarLayout.h"
#include "navbar/nbOffice11.h"
#include "navbar/lnfGraphicsBitmaps.h"

namespace {

// The sample sheet mixes CRLF and LF line ends and starts with a blank line. It holds a five-digit
// colour, a quoted border colour and a border of none, which the tests below rely on.
const char kSheet[] =
    "  \r\n"
    "BODY { font-size: 8pt; color: #102030 }\r\n"
    "a:hover { text-decoration: underline; color: black; }\n"
    "A { font-weight: bold; color: navy; }\n"
    ".learnAboutCaption { font-weight: normal; font-size: 11px; color: #00000 }\n"
    ".learnaboutbox { border: 1px solid '#c6d3f7'; }\n"
    ".plain { border: none }\n";

// Selectors are passed upper-cased with a trailing space. Each call changes only the properties
// its line sets, so one TFont can gather settings from several selectors in turn.
TEST(NavBarStyleSheet, SelectorsApplyTheirFontSettingsInOrder) {
    TnbStyleSheetParser parser(kSheet);
    TFont link;
    parser.ApplyFont("BODY ", link);
    EXPECT_EQ(link.Size(), 8);
    // A CSS #RRGGBB value is stored with red in the low byte, so #102030 reads as 0x302010.
    EXPECT_EQ(link.Color(), TColor(0x302010));
    parser.ApplyFont("A ", link);
    EXPECT_EQ(link.Style(), fsBold);
    EXPECT_EQ(link.Color(), TColor(0x800000));   // navy, by name

    // The hover line does not match "A ", and black is never applied.
    TFont hot;
    // The font is seeded with red so that any colour applied from the hover line would show up.
    hot.SetColor(clRed);
    parser.ApplyFont("A:HOVER ", hot);
    EXPECT_EQ(hot.Style(), fsUnderline);
    EXPECT_EQ(hot.Color(), clRed);

    // A short hexadecimal colour is no colour; "normal" removes bold.
    TFont caption;
    caption.SetStyle(fsBold);
    caption.SetColor(clGreen);
    parser.ApplyFont(".LEARNABOUTCAPTION ", caption);
    EXPECT_EQ(caption.Style(), 0);
    // The px value lands unchanged in Size, just as 8pt did for BODY.
    EXPECT_EQ(caption.Size(), 11);
    EXPECT_EQ(caption.Color(), clGreen);

    TFont untouched;
    // An unknown selector changes nothing, so the font keeps its default size.
    parser.ApplyFont("MISSING ", untouched);
    EXPECT_EQ(untouched.Size(), TFont().Size());
}

TEST(NavBarStyleSheet, BorderColoursComeFromTheBorderSetting) {
    TnbStyleSheetParser parser(kSheet);
    struct Case { const char* selector; TColor expected; };
    // These selectors carry no trailing space. The quoted '#c6d3f7' still parses and is
    // byte-swapped to 0xF7D3C6. Both 'none' and a selector absent from the sheet leave the clNone
    // the colour started with.
    const Case cases[] = {{".LEARNABOUTBOX", TColor(0xF7D3C6)}, {".PLAIN", clNone}, {".NONE", clNone}};
    for (const Case& c : cases) {
        TColor color = clNone;
        parser.ReadBorderColor(c.selector, color);
        EXPECT_EQ(color, c.expected) << c.selector;
    }
}

TEST(NavBarStyleSheet, ColourValues) {
    struct Case { const char* value; bool parsed; TColor color; };
    // #FF8000 becomes 0x0080FF. The parser also finds the hash inside a border value with its
    // spaces removed, and accepts mixed-case hex digits. Five digits, a non-hex digit or an
    // unknown name all fail, and a failed parse leaves the colour at clNone.
    const Case cases[] = {
        {"#FF8000", true, TColor(0x0080FF)}, {"1pxsolid#0a0B0c", true, TColor(0x0C0B0A)}, {"#12345", false, clNone},
        {"#12G456", false, clNone},          {"RED", true, clRed},                     {"chartreusy", false, clNone},
    };
    for (const Case& c : cases) {
        TColor color = clNone;
        EXPECT_EQ(ParseStyleSheetColor(c.value, color), c.parsed) << c.value;
        EXPECT_EQ(color, c.color) << c.value;
    }
}

// Going from black to white across 256 columns, each column steps one grey level. Pixel x
// therefore has all three bytes equal to x: x 100 gives 0x646464.
TEST(NavBarBackground, GridGradientsStepEveryColumnOrRow) {
    TBitmap bitmap;
    bitmap.SetSize(256, 4);
    DrawGridGradient(bitmap.Canvas(), Rect(0, 0, 256, 4), clBlack, clWhite, gmHorizontal);
    for (int x : {0, 1, 100, 255}) EXPECT_EQ(bitmap.Canvas().Pixels(x, 2), TColor(x * 0x010101)) << x;

    // A 512-pixel-wide rectangle still has 256 columns, two pixels each.
    bitmap.SetSize(512, 1);
    DrawGridGradient(bitmap.Canvas(), Rect(0, 0, 512, 1), clBlack, clWhite, gmHorizontal);
    // Pixel 201 falls in column 201 / 2 = 100, hence grey level 100.
    EXPECT_EQ(bitmap.Canvas().Pixels(201, 0), TColor(100 * 0x010101));

    // A single column or row takes colour 1 in that direction.
    bitmap.SetSize(1, 50);
    DrawGridGradient(bitmap.Canvas(), Rect(0, 0, 1, 50), clRed, clBlue, gmHorizontal);
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 49), clRed);
    // Vertically over 50 rows, row 0 takes colour 1 (black) and row 49 takes colour 2, so both
    // ends of the range are reached.
    DrawGridGradient(bitmap.Canvas(), Rect(0, 0, 1, 50), clBlack, TColor(0x0000FF), gmVertical);
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 49), TColor(0x0000FF));
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), clBlack);
}

TEST(NavBarBackground, EqualOpaqueColoursAreOneFillOverThePicture) {
    TBitmap tile;
    tile.SetSize(3, 3);
    tile.Canvas().Brush().SetColor(clRed);
    tile.Canvas().FillRect(Rect(0, 0, 3, 3));
    TPicture picture;
    picture.SetGraphic(&tile);
    TBitmap target;
    target.SetSize(10, 10);
    TlnfCanvas canvas(target.Canvas());
    const TnbNavBarBackgroundPainter& painter = TnbNavBarBackgroundPainter::Instance();

    // Transparent ends of a gradient leave the tiled picture showing ...
    painter.DrawBackground(canvas, Rect(0, 0, 10, 10), &picture, true, clBlue, clGreen, clWhite, 0, 0, gmVertical);
    EXPECT_EQ(target.Canvas().Pixels(9, 9), clRed);
    // ... and one opaque colour covers it.
    painter.DrawBackground(canvas, Rect(0, 0, 10, 10), &picture, true, clBlue, clGreen, clGreen, 255, 255, gmVertical);
    // Both colours are clGreen at alpha 255, so the fill replaces the red tile even at the far
    // corner.
    EXPECT_EQ(target.Canvas().Pixels(9, 9), clGreen);
    // Without a picture the erase colour shows under a transparent gradient.
    painter.DrawBackground(canvas, Rect(0, 0, 10, 10), nullptr, true, clBlue, clGreen, clWhite, 0, 0, gmVertical);
    EXPECT_EQ(target.Canvas().Pixels(5, 5), clBlue);
}

// In a 16-square rect the down arrow has its apex at y 9 below a base at y 6, and the up arrow
// mirrors it with apex 5 over base 8. Both span x 4 to 10 around centre x 7. A rect only 7 high
// collapses all three points onto one pixel.
TEST(NavBarElementPainters, ScrollButtonArrows) {
    struct Case { TRect rect; bool down; TPoint apex, baseLeft, baseRight; };
    const Case cases[] = {
        {Rect(0, 0, 16, 16), true, {7, 9}, {4, 6}, {10, 6}},
        {Rect(0, 0, 16, 16), false, {7, 5}, {4, 8}, {10, 8}},
        {Rect(10, 20, 17, 27), true, {12, 22}, {12, 22}, {12, 22}},   // 7 high: a one-pixel arrow
    };
    for (const Case& c : cases) {
        // The points come back in the order apex, left base, right base, matching the expected
        // array.
        const auto arrow = ScrollButtonArrow(c.rect, c.down);
        const TPoint expected[] = {c.apex, c.baseLeft, c.baseRight};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(arrow[i].X, expected[i].X) << c.rect.Height() << c.down << i;
            EXPECT_EQ(arrow[i].Y, expected[i].Y) << c.rect.Height() << c.down << i;
        }
    }
}

TEST(NavBarElementPainters, SelectionFramesAreSunkenWhenSelectedAndRaisedWhenHot) {
    const TColor back = TColor(0x808080);
    const TColor light = FadeColor(back, 20), dark = ScaleColor(back, 20);
    struct Case { uint32_t state; TColor topLeft, bottomRight; };
    // Selected, or pressed together with hot, gives a sunken frame: dark top-left, light
    // bottom-right. Hot alone gives the raised frame. State 0 draws nothing and leaves the white
    // fill.
    const Case cases[] = {{sSelected, dark, light}, {sPressed | sHotTracked, dark, light}, {sHotTracked, light, dark}, {0, clWhite, clWhite}};
    for (const Case& c : cases) {
        TBitmap bitmap;
        bitmap.SetSize(20, 20);
        TlnfCanvas canvas(bitmap.Canvas());
        canvas.FillRect(Rect(0, 0, 20, 20), clWhite);
        TnbNavBarSelectionPainter::Instance().DrawSelection(canvas, Rect(2, 2, 12, 12), back, c.state);
        // The probes sit at the middle of each side. x 2 and y 2 hit the left and top lines; x 11
        // and y 11 hit the right and bottom lines, one pixel inside the rect's exclusive edge of
        // 12. The centre stays white because only the frame is drawn.
        EXPECT_EQ(bitmap.Canvas().Pixels(2, 6), c.topLeft) << c.state;
        EXPECT_EQ(bitmap.Canvas().Pixels(6, 2), c.topLeft) << c.state;
        EXPECT_EQ(bitmap.Canvas().Pixels(11, 6), c.bottomRight) << c.state;
        EXPECT_EQ(bitmap.Canvas().Pixels(6, 11), c.bottomRight) << c.state;
        EXPECT_EQ(bitmap.Canvas().Pixels(6, 6), clWhite) << c.state;
    }
}

TEST(NavBarElementPainters, DropIndicatorFillsTheBarBetweenItsArrows) {
    TBitmap bitmap;
    bitmap.SetSize(40, 20);
    TlnfCanvas canvas(bitmap.Canvas());
    canvas.FillRect(Rect(0, 0, 40, 20), clWhite);
    // The left arrow's tip is at (6,10) with its base corners at x 0; the right arrow's tip is at
    // (33,10) with its corners at x 39. The bar joins the two tips along y 10.
    const TnbDropIndicatorPoints points = {TPoint{6, 10}, TPoint{0, 6}, TPoint{0, 14}, TPoint{33, 10}, TPoint{39, 6}, TPoint{39, 14}};
    TnbNavBarDropTargetLinkPainter::Instance().DrawDropIndicator(canvas, points, clBlack);
    EXPECT_EQ(bitmap.Canvas().Pixels(20, 10), clBlack);   // the bar between the tips
    EXPECT_EQ(bitmap.Canvas().Pixels(2, 10), clBlack);    // inside the left arrow
    EXPECT_EQ(bitmap.Canvas().Pixels(37, 10), clBlack);   // inside the right arrow
    EXPECT_EQ(bitmap.Canvas().Pixels(20, 7), clWhite);    // the bar is one line between the arrows
}

TEST(NavBarElementPainters, ButtonFramesFollowTheStateTable) {
    const TColor c = TColor(0x808080);
    // In the 3-D look, outer lines take the strength-20 shades and inner lines the strength-70
    // shades.
    const TColor lt20 = FadeColor(c, 20), lt70 = FadeColor(c, 70), dk20 = ScaleColor(c, 20), dk70 = ScaleColor(c, 70);
    // Probes in the middle of each side: outer left, inner left, outer right, inner right, and the
    // bottom row; c where a line is not drawn.
    struct Case { const char* name; const TnbBaseButtonPainter& painter; uint32_t state; TColor outerLeft, innerLeft, outerRight, innerRight, bottom; };
    // Pressed turns the left lines dark in every look, and the flat and Office looks also turn the
    // outer right line light. Active on the 3-D button only makes the bottom row black. Flat and
    // Office in their normal state draw no inner lines, and the tool box never draws an inner
    // right line.
    const Case cases[] = {
        {"3-D normal", NavBarButtonPainter(), 0, lt20, lt70, dk20, dk70, dk20},
        {"3-D hot", NavBarButtonPainter(), sHotTracked, lt20, lt70, dk20, dk70, dk20},
        {"3-D pressed", NavBarButtonPainter(), sPressed, dk20, dk70, dk20, dk70, dk20},
        {"3-D active", NavBarButtonPainter(), sActive, lt20, lt70, dk20, dk70, clBlack},
        {"flat normal", NavBarFlatButtonPainter(), 0, lt20, c, dk70, c, dk70},
        {"flat hot", NavBarFlatButtonPainter(), sHotTracked, lt20, c, dk20, dk70, dk20},
        {"flat pressed", NavBarFlatButtonPainter(), sPressed, dk20, dk70, lt20, c, lt20},
        {"tool box normal", NavBarVSToolBoxButtonPainter(), 0, lt20, lt70, dk20, c, dk20},
        {"tool box active", NavBarVSToolBoxButtonPainter(), sActive, lt20, lt70, dk20, c, dk20},
        {"Office normal", NavBarOfficeButtonPainter(), 0, lt20, c, dk20, c, dk20},
        {"Office hot", NavBarOfficeButtonPainter(), sHotTracked, lt20, lt70, dk20, dk70, dk20},
        {"Office pressed", NavBarOfficeButtonPainter(), sPressed, dk20, dk70, lt20, c, lt20},
    };
    for (const Case& k : cases) {
        TBitmap bitmap;
        bitmap.SetSize(30, 20);
        TlnfCanvas canvas(bitmap.Canvas());
        // Both fill colours are c at full alpha with no picture, so any pixel off the frame lines
        // reads c, which the centre probe checks.
        k.painter.DrawButton(canvas, Rect(0, 0, 30, 20), nullptr, c, c, 255, 255, gmHorizontal, clNone, k.state);
        TCanvas& pixels = bitmap.Canvas();
        EXPECT_EQ(pixels.Pixels(0, 10), k.outerLeft) << k.name;
        EXPECT_EQ(pixels.Pixels(1, 10), k.innerLeft) << k.name;
        EXPECT_EQ(pixels.Pixels(29, 10), k.outerRight) << k.name;
        EXPECT_EQ(pixels.Pixels(28, 10), k.innerRight) << k.name;
        // Row 19 is the bottom line of the 20-high rect, and x 29 and x 28 are the two right lines
        // of the 30-wide one.
        EXPECT_EQ(pixels.Pixels(15, 19), k.bottom) << k.name;
        EXPECT_EQ(pixels.Pixels(15, 10), c) << k.name;
    }
}

TEST(NavBarElementPainters, HintsDrawNothingWithoutText) {
    TBitmap bitmap;
    bitmap.SetSize(60, 20);
    TlnfCanvas canvas(bitmap.Canvas());
    canvas.FillRect(Rect(0, 0, 60, 20), clWhite);
    TFont font;
    const TnbNavBarHintPainter& painter = TnbNavBarHintPainter::Instance();
    // Empty text leaves the canvas untouched, so the yellow fill never appears.
    painter.DrawHint(canvas, Rect(0, 0, 60, 20), u"", nullptr, clYellow, clYellow, 255, 255, gmHorizontal, font);
    EXPECT_EQ(bitmap.Canvas().Pixels(30, 10), clWhite);
    painter.DrawHint(canvas, Rect(0, 0, 60, 20), u"Hint", nullptr, clYellow, clYellow, 255, 255, gmHorizontal, font);
    EXPECT_NE(bitmap.Canvas().Pixels(0, 10), clYellow);   // the raised edge
    EXPECT_EQ(bitmap.Canvas().Pixels(55, 15), clYellow);
}

TEST(NavBarElementPainters, ExplorerButtonsAndBorders) {
    TBitmap bitmap;
    bitmap.SetSize(20, 20);
    TlnfCanvas canvas(bitmap.Canvas());
    TCanvas& pixels = bitmap.Canvas();
    canvas.FillRect(Rect(0, 0, 20, 20), clWhite);
    TnbNavBarOffice11ButtonPainter rounded;
    // This is a 20 x 10 button filled navy at full alpha over white.
    rounded.DrawButton(canvas, Rect(0, 0, 20, 10), nullptr, clNavy, clNavy, 255, 255, gmVertical, clNone, 0);
    // Rounded corners: two pixels of the top row and one of the second stay as they were.
    for (TPoint p : {TPoint{0, 0}, TPoint{1, 0}, TPoint{0, 1}, TPoint{19, 0}, TPoint{18, 0}, TPoint{19, 1}})
        EXPECT_EQ(pixels.Pixels(p.X, p.Y), clWhite) << p.X << "," << p.Y;
    for (TPoint p : {TPoint{2, 0}, TPoint{1, 1}, TPoint{0, 2}, TPoint{18, 1}})
        EXPECT_EQ(pixels.Pixels(p.X, p.Y), clNavy) << p.X << "," << p.Y;

    TnbNavBarOffice11NavPaneGroupButtonPainter groupButton;
    // clRed, passed where other tests give clNone, shows on the button's top row at y 10, while
    // the row below it keeps the navy fill.
    groupButton.DrawButton(canvas, Rect(0, 10, 20, 20), nullptr, clNavy, clNavy, 255, 255, gmVertical, clRed, 0);
    EXPECT_EQ(pixels.Pixels(5, 10), clRed);
    EXPECT_EQ(pixels.Pixels(5, 11), clNavy);

    canvas.FillRect(Rect(0, 0, 20, 20), clWhite);
    TnbNavBarExplorerBarBorderPainter border;
    // With the last argument true the top line is left out. The other three sides are drawn at the
    // rect's inner edges: x 2, x 17 and y 17.
    border.DrawBorder(canvas, Rect(2, 2, 18, 18), clBlack, true);
    EXPECT_EQ(pixels.Pixels(2, 10), clBlack);
    EXPECT_EQ(pixels.Pixels(10, 17), clBlack);
    EXPECT_EQ(pixels.Pixels(17, 10), clBlack);
    EXPECT_EQ(pixels.Pixels(10, 2), clWhite);   // no top line under a caption
    border.DrawBorder(canvas, Rect(2, 2, 18, 18), clBlack, false);
    EXPECT_EQ(pixels.Pixels(10, 2), clBlack);
}

TEST(NavBarElementPainters, OtherSelectionLooks) {
    TBitmap bitmap;
    bitmap.SetSize(20, 20);
    TlnfCanvas canvas(bitmap.Canvas());
    TCanvas& pixels = bitmap.Canvas();
    TnbNavBarUltraFlatSelectionPainter ultraFlat;
    struct Case { uint32_t state; TColor fill; };
    // Hot gives the light tint, pressed gives the dark one, and pressed with selected goes back to
    // light. Any non-zero state also outlines the rect in the highlight colour; state 0 draws
    // nothing.
    const Case cases[] = {{sHotTracked, HighlightTintLight()}, {sPressed, HighlightTintDark()},
                          {sPressed | sSelected, HighlightTintLight()}, {0, clWhite}};
    for (const Case& c : cases) {
        canvas.FillRect(Rect(0, 0, 20, 20), clWhite);
        ultraFlat.DrawSelection(canvas, Rect(2, 2, 18, 18), clNone, c.state);
        EXPECT_EQ(pixels.Pixels(10, 10), c.fill) << c.state;
        EXPECT_EQ(pixels.Pixels(2, 10), c.state ? ColorToRGB(clHighlight) : clWhite) << c.state;
    }
    const TColor back = TColor(0x808080);
    TnbNavBarVSToolBoxSelectionPainter toolBox;
    canvas.FillRect(Rect(0, 0, 20, 20), clWhite);
    // Selected draws a sunken frame using the 70 shades. Hot draws a raised frame with the 20
    // shade outside and the 70 shade on the line just inside it at x 3.
    toolBox.DrawSelection(canvas, Rect(2, 2, 18, 18), back, sSelected);
    EXPECT_EQ(pixels.Pixels(2, 10), ScaleColor(back, 70));
    EXPECT_EQ(pixels.Pixels(17, 10), FadeColor(back, 70));
    toolBox.DrawSelection(canvas, Rect(2, 2, 18, 18), back, sHotTracked);
    EXPECT_EQ(pixels.Pixels(2, 10), FadeColor(back, 20));
    EXPECT_EQ(pixels.Pixels(3, 10), FadeColor(back, 70));
    EXPECT_EQ(pixels.Pixels(17, 10), ScaleColor(back, 20));
}

TEST(NavBarElementPainters, ExplorerSignChevronsPointUpWhenExpanded) {
    struct Case { uint32_t state; int tip1, tip2; };
    // Expanded puts black at y 4 and 8 with row 14 clear; collapsed puts it at y 12 and 8 with row
    // 2 clear. Row 8 is shared by both.
    const Case cases[] = {{sExpanded, 4, 8}, {0, 12, 8}};
    for (const Case& c : cases) {
        TBitmap bitmap;
        bitmap.SetSize(16, 16);
        TlnfCanvas canvas(bitmap.Canvas());
        canvas.FillRect(Rect(0, 0, 16, 16), clWhite);
        TnbNavBarExplorerBarSignPainter().DrawSign(canvas, Rect(0, 0, 16, 16), clBlack, clWhite, clWhite, c.state);
        EXPECT_EQ(bitmap.Canvas().Pixels(7, c.tip1), clBlack) << c.state;
        EXPECT_EQ(bitmap.Canvas().Pixels(7, c.tip2), clBlack) << c.state;
        EXPECT_EQ(bitmap.Canvas().Pixels(7, c.state ? 14 : 2), clWhite) << c.state;
    }
}

TEST(NavBarElementPainters, ThemedLooksFallBackToTheirParentsWithoutAVisualStyle) {
    // The comparison only holds when no visual style is in use, so an active one skips the test.
    if (AcquireTheme(ThemedObjectKind::Button)) GTEST_SKIP() << "a visual style is active";
    // Renders a hot, active button in fixed colours into a fresh bitmap, returned by unique_ptr so
    // two results can be compared pixel by pixel.
    auto render = [](const TnbBaseButtonPainter& painter) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetSize(24, 16);
        TlnfCanvas canvas(bitmap->Canvas());
        painter.DrawButton(canvas, Rect(0, 0, 24, 16), nullptr, TColor(0x4080C0), clWhite, 255, 255, gmVertical, clNone,
                           sHotTracked | sActive);
        return bitmap;
    };
    // The XP look must match the Office look exactly when no theme is available.
    auto themed = render(TnbNavBarXPButtonPainter());
    auto plain = render(NavBarOfficeButtonPainter());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(themed->Canvas().Pixels(x, y), plain->Canvas().Pixels(x, y)) << x << "," << y;
}

}  // namespace

namespace {

// The bitmap signs: the advanced explorer bar's chevrons take the foreground colour and its disc
// blends with what is below; the task pane's shading runs between the caption colours.
TEST(NavBarElementPainters, BitmapSignsAreRecoloured) {
    TBitmap target;
    target.SetSize(30, 30);
    TlnfCanvas canvas(target.Canvas());
    canvas.FillRect(Rect(0, 0, 30, 30), clGreen);
    TnbNavBarAdvExplorerBarSignPainter adv;
    adv.DrawSign(canvas, Rect(4, 4, 26, 26), clRed, clNone, clNone, sExpanded);
    // The painter's own expanded sign bitmap is the reference. Each of its 22 x 22 pixels is
    // compared with the target, offset by the rect's origin (4,4).
    TBitmap& sign = AdvExplorerBarSignBitmap(true);
    int chevrons = 0, white = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            const TColor source = sign.Canvas().Pixels(x, y), drawn = target.Canvas().Pixels(x + 4, y + 4);
            // Pixels in the bitmap's top-left colour show the green underneath. Pure blue source
            // pixels are counted if they came out red, and white ones if they stayed white. Other
            // source colours are not checked.
            if (source == sign.Canvas().Pixels(0, 0)) EXPECT_EQ(drawn, ColorToRGB(clGreen));   // transparent corner colour
            else if (source == TColor(RGB(0, 0, 255))) chevrons += drawn == TColor(ColorToRGB(clRed));
            else if (source == clWhite) white += drawn == TColor(ColorToRGB(clWhite));
        }
    // The test asks for more than 10 recoloured chevron pixels and more than 100 white ones,
    // rather than an exact count.
    EXPECT_GT(chevrons, 10);
    EXPECT_GT(white, 100);

    canvas.FillRect(Rect(0, 0, 30, 30), clGreen);
    TnbNavBarOffice11SignPainter office;
    // Colour 1 is white and colour 2 is blue. The lightest sign pixel at (8,1) maps to a mix
    // weighted 100 towards colour 1, and the darkest at (1,14) to weight 0.
    office.DrawSign(canvas, Rect(0, 0, 16, 16), clNone, clWhite, clBlue, 0);
    TBitmap& shaded = Office11SignBitmap(false);
    EXPECT_EQ(target.Canvas().Pixels(8, 1), ColorToRGB(Office11Mix(clWhite, clBlue, 100)));    // lightest: colour 1
    EXPECT_EQ(target.Canvas().Pixels(1, 14), ColorToRGB(Office11Mix(clWhite, clBlue, 0)));     // darkest: colour 2
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (ColorToRGB(shaded.Canvas().Pixels(x, y)) == 0) {
                // Pure black source pixels stay black, whatever the two colours.
                EXPECT_EQ(target.Canvas().Pixels(x, y), 0);
            }
}

}  // namespace
