// A frame that shows what the last one showed is not drawn again: these tests change, between
// two renders into the same bitmap, each kind of thing a picture is made of, and check that the
// second render shows the change; and that an unchanged frame still reaches every capture.
// Expected pixels come from the colours the scripts draw with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

const TPixel kReuseWhite{255, 255, 255}, kReuseRed{255, 0, 0}, kReuseBlue{0, 0, 255}, kReuseGreen{0, 255, 0};

struct TReuseCase {
    const char* Name;
    const char* Script;   // the first frame; onEnterFrame makes the change at the next Tick
    TPixel Before, After;   // at (10, 10)
};

// sq(clip, colour): a 20 x 20 square at the clip's origin; the fill of a square ends with it.
#define REUSE_SQUARE_FUNCTION \
    "function sq(m, rgb) { m.beginFill(rgb); m.moveTo(0, 0); m.lineTo(20, 0); m.lineTo(20, 20); m.lineTo(0, 20); m.endFill(); }"
// Red and blue swapped.
#define REUSE_SWAP "[0, 0, 1, 0, 0,  0, 1, 0, 0, 0,  1, 0, 0, 0, 0,  0, 0, 0, 1, 0]"

// Every pixel in which After differs from Before lies in Change, the part that the render of
// After said it may have changed.
void ExpectChangeCovers(TBitmap& Before, TBitmap& After, const TRect& Change, const std::string& Name) {
    int missed = 0;
    for (int y = 0; y < After.Height(); ++y)
        for (int x = 0; x < After.Width(); ++x)
            if (PixelAt(Before, x, y) != PixelAt(After, x, y) &&
                (x < Change.Left || x >= Change.Right || y < Change.Top || y >= Change.Bottom))
                ++missed;
    EXPECT_EQ(missed, 0) << Name;
}

bool NoChange(const TRect& Change) { return Change.Left >= Change.Right || Change.Top >= Change.Bottom; }

TEST(SWFPlayerFrameReuse, WhatScriptsChangeIsDrawnAtTheNextRender) {
    const std::vector<TReuseCase> cases = {
        {"moved", "var c = createEmptyMovieClip('c', 1); sq(c, 0xFF0000); onEnterFrame = function() { c._x = 50; };",
         kReuseRed, kReuseWhite},
        {"redrawn", "sq(this, 0xFF0000); onEnterFrame = function() { clear(); sq(this, 0x0000FF); };", kReuseRed,
         kReuseBlue},
        // The pixels of an attached bitmap and of a bitmap fill change in place.
        {"bitmap attached",
         "var b = new flash.display.BitmapData(20, 20, false, 0xFF0000); attachBitmap(b, 1);"
         "onEnterFrame = function() { b.fillRect(b.rectangle, 0x0000FF); };",
         kReuseRed, kReuseBlue},
        {"bitmap fill",
         "var b = new flash.display.BitmapData(20, 20, false, 0xFF0000); beginBitmapFill(b);"
         "moveTo(0, 0); lineTo(20, 0); lineTo(20, 20); lineTo(0, 20); endFill();"
         "onEnterFrame = function() { b.setPixel(10, 10, 0x0000FF); };",
         kReuseRed, kReuseBlue},
        // New filter objects each time, the old ones let go.
        {"filters",
         "var c = createEmptyMovieClip('c', 1); sq(c, 0xFF0000);"
         "c.filters = [new flash.filters.ColorMatrixFilter([1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,1,0])];"
         "onEnterFrame = function() { c.filters = [new flash.filters.ColorMatrixFilter(" REUSE_SWAP ")]; };",
         kReuseRed, kReuseBlue},
        {"colour transform",
         "var c = createEmptyMovieClip('c', 1); sq(c, 0xFF0000); onEnterFrame = function() { new Color(c).setRGB(0x00FF00); };",
         kReuseRed, kReuseGreen},
        {"hidden",
         "sq(this, 0xFF0000); var m = createEmptyMovieClip('m', 1); sq(m, 0x0000FF);"
         "onEnterFrame = function() { m._visible = false; };",
         kReuseBlue, kReuseRed},
        {"background colour of a field",
         "createTextField('t', 1, 0, 0, 20, 20); t.background = true; t.backgroundColor = 0xFF0000;"
         "onEnterFrame = function() { t.backgroundColor = 0x0000FF; };",
         kReuseRed, kReuseBlue},
    };
    for (const TReuseCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = ScriptPlayer(dir, std::string("reuse-") + c.Name, 8, std::string(REUSE_SQUARE_FUNCTION) + c.Script,
                                   traced, 100, 100);
        TBitmap bitmap, before;
        player->Render(bitmap, 100, 100);
        EXPECT_EQ(PixelAt(bitmap, 10, 10), c.Before) << c.Name;
        before.Assign(bitmap);
        player->Tick();
        player->Render(bitmap, 100, 100);
        EXPECT_EQ(PixelAt(bitmap, 10, 10), c.After) << c.Name;
        ExpectChangeCovers(before, bitmap, player->LastRenderChange(), c.Name);
    }
}

// A field keeps the layout it was drawn with while it shows the same: what changes its text, its
// bound variable, format, size or scroll is drawn at the next render as a player that had the
// change from the start draws it. Twenty fields stand on the stage, more than the layouts the
// player keeps for scripts' measures.
TEST(SWFPlayerFrameReuse, AFieldIsLaidOutAgainWhenWhatItShowsChanges) {
    const std::string fields =
        "for (var i = 0; i < 20; i++) { var f = createTextField('f' + i, i, (i % 4) * 50, int(i / 4) * 40, 48, 36);"
        " f.multiline = f.wordWrap = true; f.text = 'field ' + i + ' one two three four five'; }"
        " f7.variable = 'v7'; v7 = 'bound seven one two three';";
    static const struct {
        const char* Name;
        const char* Change;
    } cases[] = {
        {"text", "f7.text = 'other words here and there';"},
        {"variable", "v7 = 'changed words bound to it';"},
        {"width", "f7._width = 30;"},
        {"scroll", "f7.scroll = 2;"},
        {"format", "var tf = new TextFormat(); tf.size = 20; f7.setTextFormat(tf);"},
        {"markup", "f7.html = true; f7.htmlText = '<b>bold</b> and <i>italic</i> words';"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto changed = ScriptPlayer(dir, std::string("reuse-field-") + c.Name, 8,
                                    fields + "onEnterFrame = function() { " + c.Change + " onEnterFrame = null; };",
                                    traced, 200, 200);
        auto fresh =
            ScriptPlayer(dir, std::string("reuse-field-fresh-") + c.Name, 8, fields + c.Change, traced, 200, 200);
        TBitmap first, after, expected;
        changed->Render(first, 200, 200);
        changed->Tick();
        changed->Render(after, 200, 200);
        fresh->Tick();
        fresh->Render(expected, 200, 200);
        EXPECT_FALSE(SamePixels(first, after)) << c.Name;
        EXPECT_TRUE(SamePixels(after, expected)) << c.Name;
    }
}

TEST(SWFPlayerFrameReuse, AQualityChangeIsDrawnAtTheNextRender) {
    // A red square from x = 10.25: at high quality three of the four sample columns of pixel
    // (10, 10) lie inside it, so it is three quarters red; at low quality its middle decides, and
    // it is red. Nothing else changes between the two renders.
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "reuse-quality", 8,
                               REUSE_SQUARE_FUNCTION "var c = createEmptyMovieClip('c', 1); sq(c, 0xFF0000); c._x = 10.25;"
                               "onEnterFrame = function() { _quality = 'LOW'; };",
                               traced, 100, 100);
    TBitmap bitmap, before;
    player->Render(bitmap, 100, 100);
    EXPECT_NEAR(PixelAt(bitmap, 10, 10).G, 64, 2);
    before.Assign(bitmap);
    player->Tick();
    player->Render(bitmap, 100, 100);
    EXPECT_EQ(PixelAt(bitmap, 10, 10), kReuseRed);
    ExpectChangeCovers(before, bitmap, player->LastRenderChange(), "quality");
}

TEST(SWFPlayerFrameReuse, AnUnchangedFrameReachesEveryCapture) {
    // Cyan multiplied onto yellow is green; the blend draws a layer, which an unchanged frame
    // does not draw again. Each render fills its own bitmap, at any size asked.
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "reuse-unchanged", 8,
                               REUSE_SQUARE_FUNCTION "sq(this, 0xFFFF00); var c = createEmptyMovieClip('c', 1);"
                               "sq(c, 0x00FFFF); c.blendMode = 'multiply';",
                               traced, 100, 100);
    auto first = RenderFrame(*player, 100, 100, dir, "reuse-unchanged-1");
    // A host that shows the frames hears that nothing changed, and of a new size that all did.
    EXPECT_EQ(player->LastRenderChange(), (TRect{0, 0, 100, 100}));
    EXPECT_EQ(PixelAt(*first, 10, 10), kReuseGreen);
    EXPECT_EQ(PixelAt(*first, 30, 30), kReuseWhite);
    for (int tick = 0; tick < 2; ++tick) {
        player->Tick();
        TBitmap again;
        player->Render(again, 100, 100);
        EXPECT_TRUE(SamePixels(*first, again)) << "tick " << tick;
        EXPECT_TRUE(NoChange(player->LastRenderChange())) << "tick " << tick;
    }
    TBitmap half;
    player->Render(half, 50, 50);
    ASSERT_EQ(half.Width(), 50);
    EXPECT_EQ(player->LastRenderChange(), (TRect{0, 0, 50, 50}));
    EXPECT_EQ(PixelAt(half, 5, 5), kReuseGreen);
    EXPECT_EQ(PixelAt(half, 15, 15), kReuseWhite);
    TBitmap back;
    player->Render(back, 100, 100);
    EXPECT_TRUE(SamePixels(*first, back));
    EXPECT_EQ(player->LastRenderChange(), (TRect{0, 0, 100, 100}));
}

#undef REUSE_SQUARE_FUNCTION
#undef REUSE_SWAP

}  // namespace

// The work memory a player that went leaves (of masks, stroke samples, pictures) serves the next
// one: a movie drawn in it shows what the same movie shows drawn in memory of its own, also when
// that movie needs more memory than the one before used.
TEST(SWFPlayerFrameReuse, APlayerThatWentLeavesItsWorkMemoryToTheNext) {
    testsupport::TempDir dir;
    std::string traced;
    const auto script = [](int Size) {
        const std::string s = std::to_string(Size), half = std::to_string(Size / 2);
        return "beginGradientFill('radial', [0xFF0000, 0x0000FF], [100, 60], [0, 255], {matrixType: 'box', x: 0, y: 0, w: " +
               s + ", h: " + s + ", r: 0}); moveTo(0, 0); lineTo(" + s + ", 0); lineTo(" + s + ", " + s + "); lineTo(0, " + s +
               "); endFill(); lineStyle(3, 0x00AA00); moveTo(2, 2); lineTo(" + s + ", " + half + "); curveTo(" + half +
               ", " + s + ", 2, " + half + ");";
    };
    const auto renderTwice = [](TSWFPlayer& Player, int Size) {   // the second draws pictures
        auto frames = std::make_pair(std::make_unique<TBitmap>(), std::make_unique<TBitmap>());
        Player.Render(*frames.first, Size, Size);
        Player.Render(*frames.second, Size, Size);
        return frames;
    };
    {
        auto small = ScriptPlayer(dir, "work-small", 8, script(30), traced, 40, 40);
        renderTwice(*small, 40);
    }
    auto large = ScriptPlayer(dir, "work-large", 8, script(250), traced, 300, 300);
    const auto inLeftMemory = renderTwice(*large, 300);
    auto again = ScriptPlayer(dir, "work-large-again", 8, script(250), traced, 300, 300);
    const auto inOwnMemory = renderTwice(*again, 300);
    EXPECT_TRUE(SamePixels(*inLeftMemory.first, *inOwnMemory.first));
    EXPECT_TRUE(SamePixels(*inLeftMemory.second, *inOwnMemory.second));
    EXPECT_TRUE(SamePixels(*inLeftMemory.first, *inLeftMemory.second));
    EXPECT_NE(PixelAt(*inOwnMemory.first, 125, 125), kReuseWhite);   // the gradient was drawn
}

// The colours of gradients are kept from frame to frame by what makes them: a gradient that
// changes any of that (colours, alphas, ratios, interpolation, the clip's colour transform, or
// the number of points it is read at, a linear gradient against a radial one of the same
// records) draws at the next render as a player that had it from the start draws it. The clip
// turns a little each frame, so that it is drawn anew rather than from a kept picture.
TEST(SWFPlayerFrameReuse, AChangedGradientDrawsWithItsOwnColours) {
    struct TGradientChange {
        const char* Name;
        const char* Before;   // the arguments of beginGradientFill before its matrix
        const char* After;
        const char* Transform = "";   // run at the change as well, on the clip c
    };
    const TGradientChange cases[] = {
        {"colours", "'linear', [0xFF0000, 0x00FF00], [100, 100], [0, 255]",
         "'linear', [0x0000FF, 0x00FF00], [100, 100], [0, 255]"},
        {"alphas", "'linear', [0xFF0000, 0x00FF00], [100, 100], [0, 255]",
         "'linear', [0xFF0000, 0x00FF00], [30, 100], [0, 255]"},
        {"ratios", "'linear', [0xFF0000, 0x00FF00], [100, 100], [0, 255]",
         "'linear', [0xFF0000, 0x00FF00], [100, 100], [200, 255]"},
        {"interpolation", "'linear', [0xFF0000, 0x0000FF], [100, 100], [0, 255]",
         "'linear', [0xFF0000, 0x0000FF], [100, 100], [0, 255], null, 'pad', 'linearRGB'"},
        {"linear to radial", "'linear', [0xFF0000, 0x0000FF], [100, 100], [0, 255]",
         "'radial', [0xFF0000, 0x0000FF], [100, 100], [0, 255], null, 'reflect'"},
        {"colour transform", "'linear', [0xFF0000, 0x0000FF], [100, 100], [0, 255]",
         "'linear', [0xFF0000, 0x0000FF], [100, 100], [0, 255]", "new Color(c).setTransform({ra: 50, gb: 80});"},
    };
    const auto fill = [](const std::string& Arguments) {
        // A box gradient across the 80 x 80 square, which the matrix argument's place takes.
        std::string call = Arguments;
        const std::string matrix = "{matrixType: 'box', x: 0, y: 0, w: 80, h: 80, r: 0}";
        if (call.find("null") != std::string::npos) call.replace(call.find("null"), 4, matrix);
        else call += ", " + matrix;
        return "c.clear(); c.beginGradientFill(" + call +
               "); c.moveTo(0, 0); c.lineTo(80, 0); c.lineTo(80, 80); c.lineTo(0, 80); c.endFill();";
    };
    const std::string setUp = "var c = createEmptyMovieClip('c', 1); c._x = 10; c._y = 10; c._rotation = 1;";
    for (const TGradientChange& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string change = fill(c.After) + c.Transform + " c._rotation = 2;";
        auto changed = ScriptPlayer(dir, std::string("gradient-") + c.Name, 8,
                                    setUp + fill(c.Before) + "onEnterFrame = function() { " + change + " };", traced,
                                    100, 100);
        auto fresh = ScriptPlayer(dir, std::string("gradient-fresh-") + c.Name, 8, setUp + change, traced, 100, 100);
        TBitmap before, after, expected;
        changed->Render(before, 100, 100);
        changed->Tick();
        changed->Render(after, 100, 100);
        fresh->Render(expected, 100, 100);
        EXPECT_TRUE(SamePixels(after, expected)) << c.Name;
        EXPECT_FALSE(SamePixels(before, after)) << c.Name;
    }
}

// More gradients than the player keeps the colours of, in one frame: each still draws its own
// colours, the same one-colour gradient from first to last.
TEST(SWFPlayerFrameReuse, MoreGradientsThanAreKeptDrawTheirOwnColours) {
    std::string script;
    for (int i = 0; i < 100; ++i) {
        const std::string x = std::to_string(i % 10 * 10), y = std::to_string(i / 10 * 10);
        const std::string rgb = std::to_string((i * 2 + 40) << 16 | (250 - i * 2) << 8 | i);
        script += "beginGradientFill('radial', [" + rgb + ", " + rgb + "], [100, 100], [0, 255], {matrixType: 'box', x: " + x +
                  ", y: " + y + ", w: 10, h: 10, r: 0}, 'repeat'); moveTo(" + x + ", " + y + "); lineTo(" + x + " + 10, " + y +
                  "); lineTo(" + x + " + 10, " + y + " + 10); lineTo(" + x + ", " + y + " + 10); endFill();";
    }
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "gradients-many", 8, script, traced, 100, 100);
    TBitmap bitmap;
    for (int render = 0; render < 2; ++render) {
        player->Render(bitmap, 100, 100);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(PixelAt(bitmap, i % 10 * 10 + 5, i / 10 * 10 + 5),
                      (TPixel{i * 2 + 40, 250 - i * 2, i}))
                << "gradient " << i << ", render " << render;
    }
}
