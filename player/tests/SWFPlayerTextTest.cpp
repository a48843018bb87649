// Texts drawn from the glyph outlines a movie embeds: the ink of a static text matches the glyph
// box FreeType gives for the same font, and an edit field shows its text or its variable's value.
#include <gtest/gtest.h>

#include <algorithm>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsTexts.h"
#include "player/tests/PlayerTestUtil.h"
#include "testsupport/FreeTypeReference.h"

using namespace playertest;

namespace {

constexpr int kPixelSize = 50;

TFlashFont* ArialFont(TFlashMovie& Movie, bool Device) {
    LOGFONTA font;
    font.lfHeight = -kPixelSize;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    return Movie.AddFont(font, Device);
}

// The box of the pixels darker than mid-grey: left, top, right, bottom (inclusive), or all -1.
TRect InkBox(TBitmap& Bitmap) {
    TRect box{-1, -1, -1, -1};
    for (int y = 0; y < Bitmap.Height(); ++y)
        for (int x = 0; x < Bitmap.Width(); ++x)
            if (PixelAt(Bitmap, x, y).G < 128) {
                if (box.Left < 0 || x < box.Left) box.Left = x;
                if (box.Right < x) box.Right = x;
                if (box.Top < 0) box.Top = y;
                box.Bottom = y;
            }
    return box;
}

int InkCount(TBitmap& Bitmap) {
    int count = 0;
    for (int y = 0; y < Bitmap.Height(); ++y)
        for (int x = 0; x < Bitmap.Width(); ++x) count += PixelAt(Bitmap, x, y).G < 128;
    return count;
}

}  // namespace

TEST(SWFPlayerText, StaticTextInkMatchesTheGlyphBox) {
    // "H" at 50 pixels, anchored at (10, 10): its ink spans the FreeType control box of the glyph
    // (1024 units to the em) scaled to 50 pixels.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashFont* font = ArialFont(*movie, true);
    TFlashText* text = movie->AddText(u"H", 0xFF000000, font, TPoint{10, 10}, 0);
    movie->PlaceObject(text, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "static-text");
    auto bitmap = RenderFrame(*player, 100, 80, dir, "static-text");

    const FT_BBox glyph = testsupport::FreeTypeBox("Arial", 'H');
    const double scale = kPixelSize / 1024.0;
    const TRect ink = InkBox(*bitmap);
    ASSERT_GE(ink.Left, 0);
    EXPECT_NEAR(ink.Left, 10 + glyph.xMin * scale, 1.5);
    EXPECT_NEAR(ink.Right + 1 - ink.Left, (glyph.xMax - glyph.xMin) * scale, 1.5);
    EXPECT_NEAR(ink.Bottom + 1 - ink.Top, (glyph.yMax - glyph.yMin) * scale, 1.5);
    // The outline is filled as one glyph: stems and crossbar inked, the counters left white.
    const int middleX = (ink.Left + ink.Right) / 2;
    const int middleY = (ink.Top + ink.Bottom) / 2;
    EXPECT_LT(PixelAt(*bitmap, ink.Left + 2, middleY).G, 64);
    EXPECT_LT(PixelAt(*bitmap, ink.Right - 2, middleY).G, 64);
    EXPECT_LT(PixelAt(*bitmap, middleX, middleY).G, 64);
    EXPECT_EQ(PixelAt(*bitmap, middleX, ink.Top + 3), (TPixel{255, 255, 255}));
    EXPECT_EQ(PixelAt(*bitmap, middleX, ink.Bottom - 3), (TPixel{255, 255, 255}));
}

TEST(SWFPlayerText, EditTextShowsItsTextAndThenItsVariable) {
    // An edit field bound to "label" shows "H"; frame 1 sets the variable to "HH", which doubles
    // the ink.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 80);
    TFlashFont* font = ArialFont(*movie, false);
    TFlashText* edit = movie->AddDynamicText("label", u"H", 0xFF000000, font, Rect(10, 5, 190, 75));
    edit->SetUseOutlines(true);
    movie->PlaceObject(edit, 1);
    movie->ShowFrame();
    movie->GetFrameActions().EmitPush({"label", "HH"}, {pvString, pvString});
    movie->GetFrameActions().EmitSetVariable();
    movie->GetFrameActions().EmitStop();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "edit-text");
    auto first = RenderFrame(*player, 200, 80, dir, "edit-text-0");
    const int single = InkCount(*first);
    EXPECT_GT(single, 100);
    const TRect ink = InkBox(*first);
    EXPECT_GE(ink.Left, 10);
    EXPECT_GE(ink.Top, 5);
    player->Tick();
    EXPECT_EQ(player->GetVariable("label"), "HH");
    auto second = RenderFrame(*player, 200, 80, dir, "edit-text-1");
    EXPECT_NEAR(InkCount(*second), 2 * single, single / 10);
}
