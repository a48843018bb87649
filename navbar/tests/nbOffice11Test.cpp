/*
 * Tests for the Office 11 drawing helpers: the banded gradient used when gradient fill is switched
 * off, the palette built from system colours or from a theme's colour scheme, the size grip's dot
 * pattern, and colour scaling and fading. Several tests change global state, the gradient-fill
 * switch, the palette user count and the theme binding, and set each back before ending so later
 * tests start from the system palette.
 */
#include <gtest/gtest.h>

#include <set>

#include "navbar/lnfGraphics.h"
#include "navbar/nbOffice11.h"
#include "navbar/nbThemeManager.h"

namespace {

// A 24-bit bitmap filled white, so pixel reads give exact colours; dc exposes the handle that the
// painters draw on.
struct Buffer {
    TBitmap bitmap;
    Buffer(int w, int h) {
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(w, h);
        bitmap.Canvas().Brush().SetColor(clWhite);
        bitmap.Canvas().FillRect({0, 0, w, h});
    }
    HDC dc() { return bitmap.Canvas().Handle(); }
    TColor At(int x, int y) { return bitmap.Canvas().Pixels(x, y); }
};

TEST(nbOffice11, GradientBandsWithoutGradientFill) {
    // Switched off so PaintGradient takes its banded path; switched back on at the end.
    SetOffice11GradientFillAvailable(false);
    Buffer buffer(2, 1000);
    // With the last argument false the colour changes down the rows, as the loop over column 0
    // checks.
    PaintGradient(buffer.dc(), {0, 0, 2, 1000}, clBlack, clWhite, false);
    std::set<TColor> colours;
    int changes = 0;
    for (int y = 0; y < 1000; ++y) {
        colours.insert(buffer.At(0, y));
        if (y > 0 && buffer.At(0, y) != buffer.At(0, y - 1)) ++changes;
    }
    // 255 changes between neighbouring rows means 256 bands, one per step from 0 to 255.
    EXPECT_EQ(changes, 255);   // 256 bands
    EXPECT_EQ(buffer.At(0, 0), clBlack);
    EXPECT_EQ(buffer.At(0, 999), clWhite);
    // Band 1 ends at 2 × 1000 / 256 = 8 (rounded) and has colour 1 × 255 / 255.
    EXPECT_EQ(buffer.At(0, 7), TColor(RGB(1, 1, 1)));
    // Row 8 begins band 2.
    EXPECT_EQ(buffer.At(0, 8), TColor(RGB(2, 2, 2)));
    Buffer solid(4, 4);
    // Equal end colours give a uniform fill.
    PaintGradient(solid.dc(), {0, 0, 4, 4}, clRed, clRed, true);
    EXPECT_EQ(solid.At(3, 3), clRed);
    SetOffice11GradientFillAvailable(true);
}

TEST(nbOffice11, PaletteFromSystemColoursWithoutATheme) {
    // Registering as a palette user and reloading fills the palette; with no theme bound the
    // scheme is None and the entries come from system colours.
    AddOffice11ColorsUser();
    ReloadOffice11Colors();
    EXPECT_EQ(CurrentOffice11Scheme(), Office11Scheme::None);
    EXPECT_FALSE(Office11PaletteThemed());
    EXPECT_EQ(Office11Palette03, TColor(ColorToRGB(clBtnFace)));
    EXPECT_EQ(Office11Palette01, Office11Mix(clBtnFace, clWindow, 22));
    EXPECT_EQ(Office11Palette06, clWhite);
    ASSERT_NE(Office11SubmenuArrow(), nullptr);
    // The arrow's shades now run between the two palette entries.
    std::set<TColor> arrow;
    TBitmap* bitmap = Office11SubmenuArrow();
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x) arrow.insert(bitmap->Canvas().Pixels(x, y));
    EXPECT_TRUE(arrow.count(Office11Palette01));
    EXPECT_TRUE(arrow.count(Office11Palette02));
    RemoveOffice11ColorsUser();
}

TEST(nbOffice11, LunaOliveGivesTheOliveColumn) {
    TnbUxThemeBinding binding;
    // The binding opens any class and names the Luna style with the HomeStead colour, which the
    // palette reads as the olive scheme.
    binding.OpenThemeData = [](const std::u16string&) { return HTHEME(1); };
    binding.CloseThemeData = [](HTHEME) { return S_OK; };
    binding.IsThemeActive = [] { return 1; };
    binding.GetCurrentThemeName = [](std::u16string& file, std::u16string& colour, std::u16string&) {
        file = u"C:\\WINDOWS\\Resources\\Themes\\Luna\\Luna.msstyles";
        colour = u"HomeStead";
        return S_OK;
    };
    LoadThemeLibrary(&binding);
    AddOffice11ColorsUser();
    ReloadOffice11Colors();   // other users may have filled the palette before
    EXPECT_EQ(CurrentOffice11Scheme(), Office11Scheme::Olive);
    EXPECT_TRUE(Office11PaletteThemed());
    EXPECT_EQ(Office11Palette02, TColor(RGB(0xB7, 0xC6, 0x91)));
    EXPECT_EQ(Office11Palette15, TColor(RGB(0x8B, 0x9E, 0x7E)));   // the even mix of 60776B and B5C48F, as tabled
    RemoveOffice11ColorsUser();
    // Clearing the binding and reloading returns to the None scheme, so later tests see the system
    // palette again.
    LoadThemeLibrary(nullptr);
    ReloadOffice11Colors();
    EXPECT_EQ(CurrentOffice11Scheme(), Office11Scheme::None);
}

TEST(nbOffice11, SizeGripIsATriangleOfDots) {
    Buffer buffer(12, 12);
    PaintSizeGrip(buffer.dc(), {0, 0, 12, 12}, clBlack, clGray);
    // Dark dots at the top-left of each cell: rows of three, two and one.
    const bool expected[3][3] = {{false, false, true}, {false, true, true}, {true, true, true}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(buffer.At(column * 4, 1 + row * 4) == clBlack, expected[row][column]) << row << column;
}

TEST(nbOffice11, ScaleAndFade) {
    // ScaleColor multiplies each channel by the percentage: 100, 200 and 50 at 50 give 50, 100 and
    // 25.
    EXPECT_EQ(ScaleColor(TColor(RGB(100, 200, 50)), 50), TColor(RGB(50, 100, 25)));
    // FadeColor moves each channel towards white and rounds half up: 0 + 255 × 0.5 = 127.5 gives
    // 128, 100 + 77.5 gives 178, 200 + 27.5 gives 228.
    EXPECT_EQ(FadeColor(TColor(RGB(0, 100, 200)), 50), TColor(RGB(128, 178, 228)));
}

}  // namespace
