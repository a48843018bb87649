/*
 * Tests the five look-and-feel painters by drawing into BackBuffer canvases and checking pixels
 * against system colours and the Office 2003 palette. PalettedTest holds a user of the Office 2003
 * colours for the length of each test, so the palette and its shared resources exist while they
 * are read. Without an engine binding, themed paths take their fallbacks. One test installs a
 * recording binding to check what reaches the engine, then unloads it. LookSheets draws every
 * element of every look onto one sheet each and keeps the images.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "navbar/lnfGraphicsBitmaps.h"
#include "navbar/lnfLookAndFeelPaintersImages.h"
#include "navbar/lnfLookAndFeelPainters.h"
#include "navbar/nbOffice11.h"
#include "navbar/nbThemeManager.h"
#include "navbar/tests/lnfTestBuffer.h"
#include "testsupport/TestSupport.h"

namespace {

using lnftest::BackBuffer;

// The buffer holds plain RGB values, while system colour constants must first go through
// ColorToRGB before they compare.
TColor Rgb(TColor c) { return TColor(ColorToRGB(c)); }

// In the same order as the names in LookSheets, which picks both by the same index.
const TlnfCustomLookAndFeelPainter* const kLooks[] = {
    &TlnfFlatLookAndFeelPainter::Instance(), &TlnfStandardLookAndFeelPainter::Instance(),
    &TlnfUltraFlatLookAndFeelPainter::Instance(), &TlnfOffice11LookAndFeelPainter::Instance(),
    &TlnfWinXPLookAndFeelPainter::Instance()};

struct PalettedTest : ::testing::Test {
    // Adding before and removing after keeps the user count balanced, so the palette is filled for
    // the test and freed again once no user is left.
    void SetUp() override { AddOffice11ColorsUser(); }
    void TearDown() override { RemoveOffice11ColorsUser(); }
};

// Rows cover 16 × 16 squares in all four directions, and a 32 × 16 rectangle with and without
// proportion. Without proportion, the arrow's base spans x 8 to 22.
TEST(lnfPainters, ArrowPoints) {
    struct Row { TRect rect; bool proportional; TlnfArrowDirection pointing; TPoint a, b, c; };
    const Row rows[] = {
        // 16 × 16 pointing up: 7 wide, 4 high, apex at x 7.
        {{0, 0, 16, 16}, false, adUp, {7, 6}, {4, 9}, {10, 9}},
        {{0, 0, 16, 16}, false, adDown, {4, 6}, {10, 6}, {7, 9}},
        {{0, 0, 16, 16}, false, adLeft, {6, 8}, {9, 5}, {9, 11}},   // (16 - 7) / 2 rounds up
        {{0, 0, 16, 16}, false, adRight, {6, 5}, {6, 11}, {9, 8}},
        // Proportional: the arrow sits in the centred square of a wide rectangle.
        {{0, 0, 32, 16}, true, adUp, {15, 6}, {12, 9}, {18, 9}},
        {{0, 0, 32, 16}, false, adUp, {15, 4}, {8, 11}, {22, 11}},
    };
    for (const Row& row : rows) {
        // The second argument is 0 in every row. Each row fixes the three corners of the arrow's
        // triangle.
        TlnfArrowPoints p = ArrowPoints(row.rect, 0, row.proportional, row.pointing);
        EXPECT_EQ(p.P[0], row.a) << int(row.pointing) << row.proportional;
        EXPECT_EQ(p.P[1], row.b) << int(row.pointing) << row.proportional;
        EXPECT_EQ(p.P[2], row.c) << int(row.pointing) << row.proportional;
    }
    // With false, the line-up part points up; with true, the line-down part points right. The
    // themed style maps to the standard kind.
    EXPECT_EQ(ScrollArrowPointing(false, sbpLineUp), adUp);
    EXPECT_EQ(ScrollArrowPointing(true, sbpLineDown), adRight);
    EXPECT_EQ(StyleToKind(psThemed), lfStandard);
    EXPECT_EQ(StyleToKind(psOffice11), lfOffice11);
}

TEST_F(PalettedTest, GlyphAndFaceColours) {
    const auto& base = TlnfCustomLookAndFeelPainter::Instance();
    const auto& ultra = TlnfUltraFlatLookAndFeelPainter::Instance();
    const auto& office = TlnfOffice11LookAndFeelPainter::Instance();
    // The base look ignores the given colour on a disabled button and keeps it on a normal one.
    EXPECT_EQ(base.ButtonGlyphColor(cbsDisabled, clRed), clBtnShadow);
    EXPECT_EQ(base.ButtonGlyphColor(cbsNormal), clBtnText);
    EXPECT_EQ(base.ButtonGlyphColor(cbsNormal, clRed), clRed);
    EXPECT_EQ(ultra.ButtonGlyphColor(cbsPressed), clHighlightText);
    EXPECT_EQ(ultra.ButtonFaceColor(cbsHot), HighlightTintLight());
    EXPECT_EQ(ultra.ButtonFaceColor(cbsPressed), HighlightTintDark());
    // Without a Luna theme the Office 2003 look uses the selection text on pressed buttons.
    EXPECT_EQ(office.ButtonGlyphColor(cbsPressed), clHighlightText);
    // Unlike the base look, the Office 2003 look ignores the given colour on a normal button.
    EXPECT_EQ(office.ButtonGlyphColor(cbsNormal, clRed), Office11Palette13);
    EXPECT_EQ(office.ButtonFaceColor(cbsHot), Office11Palette10);
    // Different argument pairs give different frame widths, here 2, 2, 1, 2 and 1, 2, 2, 2.
    EXPECT_TRUE(RectSame(ultra.ButtonGroupFrameWidths(1, 0), TRect{2, 2, 1, 2}));
    EXPECT_TRUE(RectSame(ultra.ButtonGroupFrameWidths(3, 2), TRect{1, 2, 2, 2}));
    // Palette queries that answer another query follow an override of the target.
    EXPECT_EQ(office.PaletteColor(9), office.PaletteColor(18));
    EXPECT_EQ(office.PaletteColor(34), Office11Palette19);
    EXPECT_EQ(base.PaletteColor(2), clWindow);
    EXPECT_EQ(TlnfStandardLookAndFeelPainter::Instance().PaletteColor(37), clWindow);
    EXPECT_EQ(TlnfWinXPLookAndFeelPainter::Instance().PainterStyle(), psThemed);
    EXPECT_TRUE(ultra.HotTracksButtons());
    EXPECT_FALSE(TlnfStandardLookAndFeelPainter::Instance().HotTracksButtons());
}

TEST(lnfPainters, StandardScrollPartPixels) {
    const auto& standard = TlnfStandardLookAndFeelPainter::Instance();
    // Thumb: outer ring face / dark shadow, inner ring highlight / shadow, face inside.
    BackBuffer thumb(16, 20, clRed);
    standard.PaintScrollPart(*thumb.canvas, false, cbsNormal, sbpThumbnail, {0, 0, 16, 20});
    EXPECT_EQ(thumb.At(0, 10), Rgb(clBtnFace));
    EXPECT_EQ(thumb.At(15, 10), Rgb(cl3DDkShadow));
    EXPECT_EQ(thumb.At(1, 10), Rgb(clBtnHighlight));
    EXPECT_EQ(thumb.At(14, 10), Rgb(clBtnShadow));
    EXPECT_EQ(thumb.At(8, 10), Rgb(clBtnFace));
    // A disabled thumb draws nothing; a hot one looks like a normal one.
    BackBuffer disabled(16, 20, clRed);
    standard.PaintScrollPart(*disabled.canvas, false, cbsDisabled, sbpThumbnail, {0, 0, 16, 20});
    EXPECT_EQ(disabled.At(8, 10), clRed);
    // The flat look is checked alongside the standard one: for both, a hot line button matches a
    // normal one pixel for pixel.
    for (const TlnfCustomLookAndFeelPainter* painter :
         {static_cast<const TlnfCustomLookAndFeelPainter*>(&standard), static_cast<const TlnfCustomLookAndFeelPainter*>(&TlnfFlatLookAndFeelPainter::Instance())}) {
        BackBuffer hot(16, 16), normal(16, 16);
        painter->PaintScrollPart(*hot.canvas, false, cbsHot, sbpLineUp, {0, 0, 16, 16});
        painter->PaintScrollPart(*normal.canvas, false, cbsNormal, sbpLineUp, {0, 0, 16, 16});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(hot.At(x, y), normal.At(x, y)) << painter->ClassName();
    }
    // A pressed line button: frame of shadow outside and face inside.
    BackBuffer pressed(16, 16);
    standard.PaintScrollPart(*pressed.canvas, false, cbsPressed, sbpLineUp, {0, 0, 16, 16});
    EXPECT_EQ(pressed.At(0, 8), Rgb(clBtnShadow));
    EXPECT_EQ(pressed.At(15, 8), Rgb(clBtnShadow));
    EXPECT_EQ(pressed.At(1, 8), Rgb(clBtnFace));
    // Page track: the pressed pattern is black and dark shadow.
    BackBuffer track(8, 8);
    standard.PaintScrollPart(*track.canvas, false, cbsPressed, sbpPageDown, {0, 0, 8, 8});
    // Neighbouring pixels take the two colours of a pattern, both when pressed and when normal,
    // rather than one flat fill.
    EXPECT_EQ(track.At(0, 0), clBlack);
    EXPECT_EQ(track.At(1, 0), Rgb(cl3DDkShadow));
    standard.PaintScrollPart(*track.canvas, false, cbsNormal, sbpPageDown, {0, 0, 8, 8});
    EXPECT_EQ(track.At(2, 2), Rgb(clBtnFace));
    EXPECT_EQ(track.At(2, 3), Rgb(clBtnHighlight));
}

TEST_F(PalettedTest, UltraFlatHotButtonAndOfficeScrollParts) {
    BackBuffer hot(16, 16);
    TlnfUltraFlatLookAndFeelPainter::Instance().PaintScrollPart(*hot.canvas, false, cbsHot, sbpLineDown, {0, 0, 16, 16});
    // The ultra flat hot line button has a highlight frame at the corner and the light highlight
    // tint inside.
    EXPECT_EQ(hot.At(0, 0), Rgb(clHighlight));
    EXPECT_EQ(hot.At(2, 2), HighlightTintLight());
    // Without the scroll bar theme the Office 2003 look draws scroll parts exactly as the standard one.
    for (TlnfScrollPart part : {sbpLineUp, sbpThumbnail, sbpPageUp})
        for (TlnfButtonState state : {cbsNormal, cbsHot, cbsPressed, cbsDisabled}) {
            BackBuffer office(17, 17), standard(17, 17);
            TlnfOffice11LookAndFeelPainter::Instance().PaintScrollPart(*office.canvas, true, state, part, {0, 0, 17, 17});
            TlnfStandardLookAndFeelPainter::Instance().PaintScrollPart(*standard.canvas, true, state, part, {0, 0, 17, 17});
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 17; ++x) ASSERT_EQ(office.At(x, y), standard.At(x, y));
        }
}

TEST(lnfPainters, CheckBoxes) {
    const auto& standard = TlnfStandardLookAndFeelPainter::Instance();
    // Counts pixels of the given colour in the 9 × 9 square from (2, 2) to (10, 10), so 81 is the
    // whole square.
    auto inkOf = [&](TlnfCheckState check, TlnfButtonState state, TColor ink) {
        BackBuffer buffer(13, 13, clRed);
        standard.PaintCheckBoxEx(*buffer.canvas, {0, 0, 13, 13}, check, state);
        int count = 0;
        for (int y = 2; y < 11; ++y)
            for (int x = 2; x < 11; ++x) count += buffer.At(x, y) == Rgb(ink);
        return count;
    };
    // Grayed: a face fill and no tick; disabled and checked: the tick in grey text.
    EXPECT_EQ(inkOf(cbsGrayed, cbsNormal, clGrayText), 0);
    EXPECT_EQ(inkOf(cbsGrayed, cbsNormal, clWindow), 81);
    EXPECT_GT(inkOf(cbsChecked, cbsDisabled, clGrayText), 10);
    EXPECT_GT(inkOf(cbsChecked, cbsNormal, clBtnText), 10);
    // The sunken frame: dark shadow outside on the top left, then shadow.
    BackBuffer frame(13, 13);
    standard.PaintCheckBox(*frame.canvas, {0, 0, 13, 13}, false, cbsNormal);
    EXPECT_EQ(frame.At(0, 6), Rgb(cl3DDkShadow));
    EXPECT_EQ(frame.At(1, 6), Rgb(clBtnShadow));
    EXPECT_EQ(frame.At(12, 6), Rgb(cl3DLight));
}

TEST_F(PalettedTest, RadioImages) {
    TlnfRadioButtonImageList& radios = RadioButtonImages();
    // IndexOf runs over look, state and three flags. The flat look's plain unchecked image is 0,
    // and the Office 2003 one with every flag set is 127.
    EXPECT_EQ(TlnfRadioButtonImageList::IndexOf(lfFlat, cbsNormal, false, false, false), 0);
    EXPECT_EQ(TlnfRadioButtonImageList::IndexOf(lfOffice11, cbsDisabled, true, true, true), 127);
    // Every class is present in the pattern, and the corners are outside the circle.
    std::set<int> classes;
    // Each pixel of the 12 × 12 pattern has a class from 0 to 6, and each image holds a colour per
    // class.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) classes.insert(radios.PixelClass(x, y));
    EXPECT_EQ(classes, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(radios.PixelClass(0, 0), 0);
    const auto& checkedDisabled = radios.Colors(TlnfRadioButtonImageList::IndexOf(lfStandard, cbsDisabled, true, false, false));
    EXPECT_EQ(checkedDisabled[6], Rgb(clBtnShadow));
    const auto& unchecked = radios.Colors(TlnfRadioButtonImageList::IndexOf(lfStandard, cbsNormal, false, false, false));
    // When unchecked, class 6 takes class 5's colour, so those pixels show nothing of their own.
    EXPECT_EQ(unchecked[6], unchecked[5]);
    BackBuffer buffer(12, 12, clRed);
    TlnfStandardLookAndFeelPainter::Instance().PaintRadioButton(*buffer.canvas, 0, 0, cbsNormal, true);
    EXPECT_EQ(buffer.At(0, 0), clRed);   // masked out
    EXPECT_EQ(buffer.At(5, 5), Rgb(clWindowText));
    const TlnfCustomLookAndFeelPainter* found = nullptr;
    EXPECT_FALSE(PainterRegistry().LookupPainter("Anything", found));
}

TEST(lnfPainters, ButtonFrames) {
    // The standard default button: a black ring outside the two 3-D rings.
    BackBuffer buffer(20, 20, clRed);
    TlnfStandardLookAndFeelPainter::Instance().PaintButton(*buffer.canvas, {0, 0, 20, 20}, false, clDefault, clDefault,
                                                           true, cbsDefault, u"");
    EXPECT_EQ(buffer.At(0, 10), clBlack);
    EXPECT_EQ(buffer.At(1, 10), Rgb(clBtnHighlight));
    EXPECT_EQ(buffer.At(18, 10), Rgb(cl3DDkShadow));
    EXPECT_EQ(buffer.At(2, 10), Rgb(cl3DLight));
    EXPECT_EQ(buffer.At(17, 10), Rgb(clBtnShadow));
    EXPECT_EQ(buffer.At(10, 10), Rgb(clBtnFace));
    // The default state's frame is one pixel wider than the hot one, by the black ring.
    EXPECT_EQ(TlnfStandardLookAndFeelPainter::Instance().ButtonFrameWidth(cbsDefault), 3);
    EXPECT_EQ(TlnfStandardLookAndFeelPainter::Instance().ButtonFrameWidth(cbsHot), 2);
    // The standard header frame ignores its border set.
    BackBuffer header(20, 10, clRed);
    // Border set 0 still gives highlight on the left and shadow on the right.
    TlnfStandardLookAndFeelPainter::Instance().PaintHeaderFrame(*header.canvas, {0, 0, 20, 10}, 0, 0);
    EXPECT_EQ(header.At(0, 5), Rgb(clBtnHighlight));
    EXPECT_EQ(header.At(19, 5), Rgb(clBtnShadow));
}

TEST(lnfPainters, NavigationArrowListLinesAndIndicators) {
    const auto& base = TlnfCustomLookAndFeelPainter::Instance();
    // A right-pointing arrow in 4 × 7: rows close in from both ends, then the column at the right.
    BackBuffer arrow(4, 7);
    base.PaintNavButtonArrow(*arrow.canvas, {0, 0, 4, 7}, clBlack, true);
    const char* const expected[7] = {"XX.X", ".XXX", "..XX", "...X", "..XX", ".XXX", "XX.X"};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(arrow.At(x, y) == clBlack, expected[y][x] == 'X') << x << "," << y;
    BackBuffer lines(20, 9);
    base.PaintListLines(*lines.canvas, {0, 0, 20, 9}, clBlack);
    EXPECT_EQ(lines.At(3, 0), clBlack);    // the dot of row 1
    EXPECT_EQ(lines.At(3, 2), clWhite);    // row 2 has none
    EXPECT_EQ(lines.At(5, 2), clBlack);
    EXPECT_EQ(lines.At(16, 2), clBlack);   // x + 14 is the last pixel of the line
    EXPECT_EQ(lines.At(17, 2), clWhite);
    // Kind 0x81 draws image 0 (the arrow), centred; kind 0 draws nothing.
    BackBuffer cell(12, 13);
    base.PaintIndicatorImage(*cell.canvas, {0, 0, 12, 13}, 0);
    EXPECT_EQ(cell.At(4, 6), clWhite);
    base.PaintIndicatorImage(*cell.canvas, {0, 0, 12, 13}, 0x81);
    EXPECT_EQ(cell.At(4, 2), clBlack);   // the arrow's tip column at (2 + 2, 2 + 0)
    EXPECT_EQ(cell.At(3, 2), clWhite);   // white stays transparent
    TRect arrowRect, textRect, bounds{0, 0, 20, 100};
    // With empty text and arrow sizes, the text rectangle stays empty and the bounds grow to 33
    // high. The arrow is a 7 × 7 square in their centre.
    base.LayoutNavButton(true, true, arrowRect, textRect, bounds, {}, {});
    EXPECT_TRUE(RectIsEmpty(textRect));
    EXPECT_EQ(RectHeight(bounds), 21 + 12);
    EXPECT_TRUE(RectSame(arrowRect, RectCentre(bounds, 7, 7)));
}

TEST(lnfPainters, ClockFaceHasTwelveDots) {
    BackBuffer clock(100, 100);
    TlnfCustomLookAndFeelPainter::Instance().PaintClockFace(*clock.canvas, {0, 0, 100, 100}, clWhite, 3, 0, 0);
    int dots = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 1; x < 100; ++x) dots += clock.At(x, y) == TColor(0x808000) && clock.At(x - 1, y) == TColor(0xFFFF00);
    EXPECT_EQ(dots, 12);
    EXPECT_EQ(clock.At(98, 50), TColor(0x808000));   // the dot at three o'clock
    // The clip region is the caller's again: the dots can be painted over.
    clock.canvas->FillRect({0, 0, 100, 100}, clRed);
    EXPECT_EQ(clock.At(98, 50), clRed);
}

TEST(lnfPainters, ThemedScrollPartsGoThroughTheEngineWhenItIsThere) {
    std::vector<std::pair<int, int>> drawn;   // part, state
    TnbUxThemeBinding binding;
    // A non-zero handle, so every open succeeds and the theme counts as active.
    binding.OpenThemeData = [](const std::u16string&) { return HTHEME(3); };
    binding.CloseThemeData = [](HTHEME) { return S_OK; };
    binding.IsThemeActive = [] { return 1; };
    binding.DrawThemeBackground = [&](HTHEME, HDC, int part, int state, const TRect&) {
        drawn.emplace_back(part, state);
        return S_OK;
    };
    // Installing the binding empties the handle cache through ThemeManagerLibraryChanged, so no
    // handle cached earlier is reused.
    LoadThemeLibrary(&binding);
    BackBuffer buffer(17, 17);
    const auto& themed = TlnfWinXPLookAndFeelPainter::Instance();
    themed.PaintScrollPart(*buffer.canvas, false, cbsDisabled, sbpThumbnail, {0, 0, 17, 17});
    themed.PaintScrollPart(*buffer.canvas, true, cbsHot, sbpLineDown, {0, 0, 17, 17});
    themed.PaintScrollPart(*buffer.canvas, false, cbsPressed, sbpPageUp, {0, 0, 17, 17});
    // The Office 2003 look hands its scroll parts to the themed painter while the theme opens.
    TlnfOffice11LookAndFeelPainter::Instance().PaintScrollPart(*buffer.canvas, true, cbsNormal, sbpThumbnail, {0, 0, 17, 17});
    // Unloaded before the checks, because the library keeps a copy of the binding whose lambda
    // refers to drawn. Later tests must also run without the engine.
    LoadThemeLibrary(nullptr);
    // Four paint calls give six engine draws, so some parts are drawn more than once. The list
    // fixes both the codes and their order.
    EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{3, 4}, {9, 0}, {1, 14}, {6, 3}, {2, 1}, {8, 0}}));
    // Without the engine nothing reaches it, and a disabled thumb draws nothing.
    drawn.clear();
    BackBuffer fallback(17, 17, clRed);
    themed.PaintScrollPart(*fallback.canvas, false, cbsDisabled, sbpThumbnail, {0, 0, 17, 17});
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(fallback.At(8, 8), clRed);
}

// One sheet per look with every element drawn, kept as a PNG for a person to look at.
void DrawSheet(const TlnfCustomLookAndFeelPainter& painter, TlnfCanvas& c) {
    // The sheet is 420 × 300: five columns 64 pixels apart, one per state, with frames, tabs,
    // bands, navigation buttons and an arrow header below them.
    c.FillRect({0, 0, 420, 300}, clBtnFace);
    const TlnfButtonState states[] = {cbsDefault, cbsNormal, cbsHot, cbsPressed, cbsDisabled};
    for (int i = 0; i < 5; ++i) {
        const int x = 4 + i * 64;
        painter.PaintButton(c, {x, 4, x + 60, 28}, false, clDefault, clDefault, true, states[i], u"Button");
        painter.PaintArrowButton(c, {x, 32, x + 16, 48}, states[i], TlnfArrowDirection(i % 4), true);
        painter.PaintCheckBoxEx(c, {x + 20, 32, x + 33, 45}, TlnfCheckState(i % 3), states[i]);
        // PaintRadioButton takes a position, not a rectangle: the 12 × 12 image goes at x + 38,
        // 32.
        painter.PaintRadioButton(c, x + 38, 32, states[i], i % 2 == 0);
        painter.PaintExpander(c, {x, 52, x + 12, 64}, clDefault, i % 2 == 0);
        painter.PaintCloseButton(c, {x + 16, 52, x + 32, 66}, states[i]);
        painter.PaintDropDownButton(c, {x + 36, 52, x + 51, 68}, i == 0, states[i]);
        TlnfTextCell cell;
        // Header cells carry their own text rectangle, inset 2 pixels from the header.
        cell.TextRect = {x + 2, 74, x + 58, 92};
        cell.Text = u"Head";
        cell.HAlign = haCentre;
        painter.PaintHeader(c, {x, 72, x + 60, 94}, 0, bAll, states[i], cell);
        painter.PaintHeaderTriangle(c, {x + 44, 72, x + 58, 94}, i % 2 == 0);
        painter.PaintGroupExpander(c, {x, 98, x + 15, 113}, states[i], i % 2 == 0);
        painter.PaintGroupButton(c, {x + 18, 98, x + 60, 114}, clBtnShadow, i % 3, 3, states[i]);
        // Each scroll part gets its own 12-pixel column in the upright row at y 120, and its own
        // 12-pixel band in the lying rows from y 152.
        for (int part = sbpLineUp; part <= sbpPageDown; ++part) {
            const int px = x + (part - 1) * 12;
            painter.PaintScrollPart(c, false, states[i], TlnfScrollPart(part), {px, 120, px + 12, 150});
            painter.PaintScrollPart(c, true, states[i], TlnfScrollPart(part), {x, 152 + (part - 1) * 12, x + 30, 164 + (part - 1) * 12});
        }
        painter.PaintIndicatorImage(c, {x + 34, 152, x + 46, 164}, i + 1);
        painter.PaintToolButton(c, {x + 34, 170, x + 58, 194}, states[i]);
    }
    painter.PaintFrame(c, {4, 216, 104, 246});
    painter.PaintTabsRoot(c, {110, 216, 210, 246}, bAll, false);
    for (int side = 0; side < 4; ++side) {
        // The four sides of one rectangle as one-pixel lines (left, top, right, bottom), each
        // painted with its side index.
        const TRect lines[4] = {{220, 218, 221, 244}, {220, 218, 300, 219}, {299, 218, 300, 244}, {220, 243, 300, 244}};
        painter.PaintTabFrame(c, lines[side], side, bAll, false);
    }
    TlnfViewParams params;
    painter.PaintDividerBand(c, {4, 252, 200, 262}, true, params);
    painter.PaintSunkenCellFrame(c, {210, 252, 300, 270});
    painter.PaintGripCorner(c, {310, 250, 330, 270}, clBtnFace);
    for (int i = 0; i < 4; ++i) {
        // Normal, hot, pressed and disabled in a 2 × 2 grid, with the boolean alternating from one
        // button to the next.
        const TlnfButtonState state = states[i + 1];
        TRect arrowRect, textRect, bounds{330 + (i % 2) * 22, 4 + (i / 2) * 100, 350 + (i % 2) * 22, 96 + (i / 2) * 100};
        painter.LayoutNavButton(i % 2 == 0, false, arrowRect, textRect, bounds, {40, 12}, {40, 12});
        painter.PaintNavButtonRotated(c, bounds, arrowRect, textRect, u"Nav", state, i % 2 == 0);
    }
    TlnfViewParams header;
    header.Color = clBtnFace;
    painter.PaintArrowHeader(c, {4, 272, 200, 292}, nullptr, 10, 3, header, 0, u"December");
    painter.PaintListLines(c, {210, 274, 240, 290}, clBtnText);
    painter.PaintClockFace(c, {380, 210, 416, 246}, clWindow, 10, 10, 30);
}

// The caption of an arrow header stands centred both ways in the header, in the view's text colour,
// whether the look draws its own frame around the header or not.
TEST(lnfPainters, ArrowHeaderCentresItsCaption) {
    const TRect header{10, 10, 210, 40};
    for (const TlnfCustomLookAndFeelPainter* painter :
         {static_cast<const TlnfCustomLookAndFeelPainter*>(&TlnfFlatLookAndFeelPainter::Instance()),
          static_cast<const TlnfCustomLookAndFeelPainter*>(&TlnfStandardLookAndFeelPainter::Instance())}) {
        BackBuffer b(220, 50);
        TlnfViewParams params;
        // A white background and red text, so ink can be told from the background by its channels
        // alone.
        params.Color = clWhite;
        params.TextColor = clRed;
        painter->PaintArrowHeader(*b.canvas, header, nullptr, 10, 0, params, 0, u"December");
        // The caption's extent: every pixel that is clearly red, its anti-aliased edges included.
        TRect ink{1000, 1000, -1, -1};
        for (int y = header.Top; y < header.Bottom; ++y)
            for (int x = header.Left; x < header.Right; ++x) {
                const uint32_t rgb = uint32_t(b.At(x, y));
                // The low byte minus the next byte above 60 marks a pixel clearly redder than it
                // is green. The x + 1 and y + 1 keep the right and bottom edges exclusive, as in a
                // TRect.
                if (int(rgb & 0xFF) - int(rgb >> 8 & 0xFF) > 60)
                    ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1),
                           std::max(ink.Bottom, y + 1)};
            }
        // With no red pixel the box stays inverted, and the check fails before the centre is
        // measured.
        ASSERT_LT(ink.Left, ink.Right) << painter->ClassName() << ": no caption drawn";
        EXPECT_NEAR((ink.Left + ink.Right) / 2.0, (header.Left + header.Right) / 2.0, 2) << painter->ClassName();
        EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, (header.Top + header.Bottom) / 2.0, 2) << painter->ClassName();
    }
}

TEST_F(PalettedTest, LookSheets) {
    const char* const names[] = {"flat", "standard", "ultraflat", "office2003", "themed-fallback"};
    testsupport::TempDir dir;
    for (size_t i = 0; i < std::size(kLooks); ++i) {
        BackBuffer sheet(420, 300);
        // Every look draws the same sheet, so the kept images compare side by side.
        DrawSheet(*kLooks[i], *sheet.canvas);
        // Every look draws something different from a blank face.
        int inked = 0;
        // Samples every second pixel in each direction, 210 × 150 samples, of which more than 1000
        // must differ from the face.
        for (int y = 0; y < 300; y += 2)
            for (int x = 0; x < 420; x += 2) inked += sheet.At(x, y) != Rgb(clBtnFace);
        EXPECT_GT(inked, 1000) << names[i];
        const std::string bmp = dir.File(std::string("looks-") + names[i] + ".bmp");
        sheet.bitmap.SaveToFile(bmp);
        // The PNG is made only where the convert tool exists, while the BMP is written either way.
        // Paths are quoted for the shell.
        if (testsupport::HaveTool("convert")) {
            const std::string png = dir.File(std::string("looks-") + names[i] + ".png");
            ASSERT_EQ(testsupport::RunCommand("convert '" + bmp + "' '" + png + "'"), 0);
            testsupport::KeepArtifact(png, std::string("looks-") + names[i] + ".png");
        }
    }
}

}  // namespace
