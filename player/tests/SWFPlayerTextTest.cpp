// Texts drawn from the glyph outlines a movie embeds: the ink of a static text matches the glyph
// box FreeType gives for the same font; an edit field shows its text or its variable's value,
// draws its border on whole pixels in the colours a script sets, switches to the bold font for
// bold runs of HTML, wraps words with its leading and indent, and scrolls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsTexts.h"
#include "player/SWFPlayerInternal.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFilters.h"
#include "swf/SWFObjectsTexts.h"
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

TEST(SWFPlayerText, AFieldThatMasksShowsWhatIsUnderItsGlyphs) {
    // A bordered field with a background showing "H" in an embedded font masks a red rectangle
    // that covers the stage: red shows in the stems of the H (where FreeType puts its outline),
    // not in its counters, nor in the rest of the field's box, nor on its border.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashText* edit = movie->AddDynamicText("", u"H", 0xFF000000, ArialFont(*movie, false), Rect(5, 5, 95, 75));
    edit->SetUseOutlines(true);
    edit->Border = true;
    TFlashShape* under = movie->AddRectangle(0, 0, 100, 80);
    under->SetSolidColor(MakeSWFRGB(255, 0, 0));
    movie->PlaceObject(edit, 1)->SetClipDepth(2);
    movie->PlaceObject(under, 2);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "field-mask");
    auto bitmap = RenderFrame(*player, 100, 80, dir, "field-mask");
    // The red ink's box: the H's stems and crossbar.
    TRect ink{-1, -1, -1, -1};
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            if (PixelAt(*bitmap, x, y).G < 128) {
                if (ink.Left < 0 || x < ink.Left) ink.Left = x;
                ink.Right = std::max(ink.Right, x);
                if (ink.Top < 0) ink.Top = y;
                ink.Bottom = y;
            }
    const FT_BBox glyph = testsupport::FreeTypeBox("Arial", 'H');
    const double scale = kPixelSize / 1024.0;
    ASSERT_GE(ink.Left, 0) << "nothing shows through the field";
    EXPECT_NEAR(ink.Right + 1 - ink.Left, (glyph.xMax - glyph.xMin) * scale, 1.5);
    EXPECT_NEAR(ink.Bottom + 1 - ink.Top, (glyph.yMax - glyph.yMin) * scale, 1.5);
    const TPixel red{255, 0, 0}, white{255, 255, 255};
    const int middleX = (ink.Left + ink.Right) / 2, middleY = (ink.Top + ink.Bottom) / 2;
    EXPECT_EQ(PixelAt(*bitmap, ink.Left + 2, middleY), red);
    EXPECT_EQ(PixelAt(*bitmap, middleX, ink.Top + 3), white);   // a counter
    EXPECT_EQ(PixelAt(*bitmap, 5, 5), white);                   // the border
    EXPECT_EQ(PixelAt(*bitmap, 90, 70), white);                 // the box beside the glyph
}

TEST(SWFPlayerText, EditTextShowsItsTextAndThenItsVariable) {
    // An edit field bound to "label" shows "H"; frame 1 sets the variable to "HH", which doubles
    // the ink; frame 2 sets the field's text, which goes to the variable too.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 80);
    TFlashFont* font = ArialFont(*movie, false);
    TFlashText* edit = movie->AddDynamicText("label", u"H", 0xFF000000, font, Rect(10, 5, 190, 75));
    edit->SetUseOutlines(true);
    movie->PlaceObject(edit, 1)->SetName("field");
    movie->ShowFrame();
    movie->GetFrameActions().EmitPush({"label", "HH"}, {pvString, pvString});
    movie->GetFrameActions().EmitSetVariable();
    movie->ShowFrame();
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("field.text = \"HHH\"; stop();"));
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
    player->Tick();
    EXPECT_EQ(player->GetVariable("label"), "HHH");
    auto third = RenderFrame(*player, 200, 80, dir, "edit-text-2");
    EXPECT_NEAR(InkCount(*third), 3 * single, single / 5);
}

namespace {

TFlashFont* SizedFont(TFlashMovie& Movie, int PixelSize, bool Bold) {
    LOGFONTA font;
    font.lfHeight = -PixelSize;
    font.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
    SetFaceName(font, "Arial");
    return Movie.AddFont(font, false);
}

// Sets member Member of the named field on the main timeline to Value.
void EmitSetFieldMember(TFlashActionScript& Actions, const std::string& Field, const std::string& Member, const Variant& Value) {
    Actions.EmitPush({Field});
    Actions.EmitGetVariable();
    Actions.EmitPush({Member, Value});
    Actions.EmitSetMember();
}

}  // namespace

TEST(SWFPlayerText, FieldBorderIsOnePixelOnTheBoundsAndTakesScriptColours) {
    // A bordered field from (10, 5) to (110, 45): black rows 5 and 45 and columns 10 and 110
    // on a white background, the bottom right corner pixel three fifths covered over what is
    // under it (as the reference frames of the original player show); a script then makes the
    // border red and the background blue.
    testsupport::TempDir dir;
    auto movie = NewMovie(140, 60);
    movie->GetBackgroundColor().SetRGB(MakeSWFRGB(0, 128, 0));
    TFlashFont* font = SizedFont(*movie, 12, false);
    TFlashText* edit = movie->AddDynamicText("", u"", 0xFF000000, font, Rect(10, 5, 110, 45));
    edit->Border = true;
    movie->PlaceObject(edit, 1)->SetName("field");
    movie->ShowFrame();
    EmitSetFieldMember(movie->GetFrameActions(), "field", "borderColor", Variant(0xFF0000));
    EmitSetFieldMember(movie->GetFrameActions(), "field", "backgroundColor", Variant(0x0000FF));
    movie->GetFrameActions().EmitStop();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "field-border");

    struct Expect {
        TPixel Border, Inside;
    };
    for (const Expect& expect : {Expect{{0, 0, 0}, {255, 255, 255}}, Expect{{255, 0, 0}, {0, 0, 255}}}) {
        auto bitmap = RenderFrame(*player, 140, 60, dir, "field-border-" + std::to_string(player->FrameNum()));
        const TPixel outside{0, 128, 0};
        for (int x : {10, 60, 110}) {
            EXPECT_EQ(PixelAt(*bitmap, x, 4), outside) << x;
            EXPECT_EQ(PixelAt(*bitmap, x, 5), expect.Border) << x;
            if (x < 110) {
                EXPECT_EQ(PixelAt(*bitmap, x, 45), expect.Border) << x;
            }
            EXPECT_EQ(PixelAt(*bitmap, x, 46), outside) << x;
        }
        const TPixel corner = PixelAt(*bitmap, 110, 45);
        EXPECT_NEAR(corner.R, 0.6 * expect.Border.R + 0.4 * outside.R, 2);
        EXPECT_NEAR(corner.G, 0.6 * expect.Border.G + 0.4 * outside.G, 2);
        EXPECT_NEAR(corner.B, 0.6 * expect.Border.B + 0.4 * outside.B, 2);
        for (int y : {6, 25, 44}) {
            EXPECT_EQ(PixelAt(*bitmap, 9, y), outside) << y;
            EXPECT_EQ(PixelAt(*bitmap, 10, y), expect.Border) << y;
            EXPECT_EQ(PixelAt(*bitmap, 11, y), expect.Inside) << y;
            EXPECT_EQ(PixelAt(*bitmap, 109, y), expect.Inside) << y;
            EXPECT_EQ(PixelAt(*bitmap, 110, y), expect.Border) << y;
            EXPECT_EQ(PixelAt(*bitmap, 111, y), outside) << y;
        }
        player->Tick();
    }
}

TEST(SWFPlayerText, BorderedFieldUnderFiltersIsFilteredAsABitmap) {
    // Bordered fields (10, 10)-(20, 20) under filters, as the original player's frames show
    // them: the field is drawn into a bitmap whose border leaves the bottom right corner pixel
    // out, a hard shadow 2 pixels to the left shows as two magenta columns beside the border,
    // and a glow of 2 pixels weighs the border's neighbours a quarter each (the ring one pixel
    // out a quarter magenta, its corners a sixteenth).
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 30);
    TFlashText* edit = movie->AddDynamicText("", u"", 0xFF000000, SizedFont(*movie, 12, false), Rect(10, 10, 20, 20));
    edit->Border = true;
    auto& shadow = static_cast<TSWFDropShadowFilter&>(
        *movie->PlaceObject(edit, 1)->PlaceRecord().GetFilterList().AddFilter(filterDropShadow));
    shadow.BlurX = shadow.BlurY = 1;
    shadow.Angle = float(M_PI);
    shadow.Distance = 2;
    shadow.Strength = 1;
    shadow.DropShadowColor.SetRGBA(MakeSWFRGBA(255, 0, 255, 255));
    TFlashPlaceObject* place = movie->PlaceObject(edit, 2);
    place->SetTranslate(30, 0);
    auto& glow = static_cast<TSWFGlowFilter&>(*place->PlaceRecord().GetFilterList().AddFilter(filterGlow));
    glow.BlurX = glow.BlurY = 2;
    glow.Passes = 1;
    glow.Strength = 1;
    glow.GlowColor.SetRGBA(MakeSWFRGBA(255, 0, 255, 255));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "field-border-filters");
    auto bitmap = RenderFrame(*player, 60, 30, dir, "field-border-filters");
    const TPixel white{255, 255, 255}, black{0, 0, 0}, magenta{255, 0, 255};
    for (int y : {10, 15, 20}) {
        EXPECT_EQ(PixelAt(*bitmap, 7, y), white) << y;
        EXPECT_EQ(PixelAt(*bitmap, 8, y), magenta) << y;
        EXPECT_EQ(PixelAt(*bitmap, 9, y), magenta) << y;
        EXPECT_EQ(PixelAt(*bitmap, 10, y), black) << y;
    }
    EXPECT_EQ(PixelAt(*bitmap, 19, 20), black);
    EXPECT_EQ(PixelAt(*bitmap, 20, 19), black);
    EXPECT_EQ(PixelAt(*bitmap, 20, 20), white);
    struct Glow {
        int X, Y;
        TPixel Expected;
    };
    for (const Glow& at : {Glow{45, 9, {255, 191, 255}}, Glow{39, 15, {255, 191, 255}}, Glow{39, 9, {255, 239, 255}},
                           Glow{45, 10, black}, Glow{45, 8, white}}) {
        const TPixel got = PixelAt(*bitmap, at.X, at.Y);
        EXPECT_NEAR(got.R, at.Expected.R, 1) << at.X << "," << at.Y;
        EXPECT_NEAR(got.G, at.Expected.G, 1) << at.X << "," << at.Y;
        EXPECT_NEAR(got.B, at.Expected.B, 1) << at.X << "," << at.Y;
    }
}

TEST(SWFPlayerText, BoldRunsOfHTMLTextDrawWithTheBoldFont) {
    // The field's regular font embeds "H" only; the bold font of the same face embeds "H" too,
    // with thicker stems. "<b>H</b>" is drawn with the bold glyph, "H" with the regular one,
    // and a character only the bold font has is not dropped.
    testsupport::TempDir dir;
    auto movie = NewMovie(300, 80);
    TFlashFont* regular = SizedFont(*movie, 50, false);
    TFlashFont* bold = SizedFont(*movie, 50, true);
    regular->AddChars("H");
    bold->AddChars("HW");
    const char* const fields[] = {"H", "<b>H</b>", "<b>W</b>"};
    for (int i = 0; i < 3; ++i) {
        TFlashText* edit = movie->AddDynamicText("", u"", 0xFF000000, regular, Rect(i * 100, 0, i * 100 + 100, 80));
        edit->SetHTML(true);
        edit->SetText(fields[i]);
        edit->SetUseOutlines(true);
        movie->PlaceObject(edit, uint16_t(i + 1));
    }
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "field-bold");
    auto bitmap = RenderFrame(*player, 300, 80, dir, "field-bold");
    int ink[3] = {0, 0, 0};
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 300; ++x) ink[x / 100] += PixelAt(*bitmap, x, y).G < 128;
    EXPECT_GT(ink[0], 100);
    EXPECT_GT(ink[1], ink[0] * 11 / 10);
    EXPECT_GT(ink[2], 100);
}

TEST(SWFPlayerText, WordWrapBreaksAtBlanksWithLeadingAndIndent) {
    // "HH HH HH" at 20 pixels in a field 50 pixels wide: one line without word wrap, three with
    // it. Leading adds its pixels between lines; the indent moves the first line only.
    struct Case {
        bool WordWrap;
        int Leading, Indent;
        size_t Lines;
    };
    const Case cases[] = {{false, 0, 0, 1}, {true, 0, 0, 3}, {true, 10, 0, 3}, {true, 0, 15, 3}};
    std::vector<std::vector<TRect>> bands;   // per case, the ink box of each line
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(60, 150);
        TFlashFont* font = SizedFont(*movie, 20, false);
        TFlashText* edit = movie->AddDynamicText("", u"HH HH HH", 0xFF000000, font, Rect(0, 0, 50, 150));
        edit->SetUseOutlines(true);
        edit->Multiline = true;
        edit->WordWrap = c.WordWrap;
        edit->SetLeading(c.Leading);
        edit->SetIndent(c.Indent);
        movie->PlaceObject(edit, 1);
        movie->ShowFrame();
        const std::string name = "field-wrap-" + std::to_string(bands.size());
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 60, 150, dir, name);
        std::vector<TRect> lines;
        bool inLine = false;
        for (int y = 0; y < 150; ++y) {
            int left = -1, right = -1;
            for (int x = 0; x < 60; ++x)
                if (PixelAt(*bitmap, x, y).G < 128) {
                    if (left < 0) left = x;
                    right = x;
                }
            if (left >= 0 && !inLine) lines.push_back(TRect{left, y, right, y});
            if (left >= 0) {
                lines.back().Left = std::min(lines.back().Left, left);
                lines.back().Right = std::max(lines.back().Right, right);
                lines.back().Bottom = y;
            }
            inLine = left >= 0;
        }
        ASSERT_EQ(lines.size(), c.Lines) << name;
        bands.push_back(lines);
    }
    const int pitch = bands[1][1].Top - bands[1][0].Top;
    EXPECT_GT(pitch, 18);
    EXPECT_NEAR(bands[1][2].Top - bands[1][1].Top, pitch, 1);
    EXPECT_NEAR(bands[2][1].Top - bands[2][0].Top, pitch + 10, 1);
    EXPECT_EQ(bands[1][0].Left, bands[1][1].Left);
    EXPECT_NEAR(bands[3][0].Left - bands[3][1].Left, 15, 1);
}

TEST(SWFPlayerText, ScrollingShowsLaterLines) {
    // "HH HH HH HH" wraps into four lines in a field 50 pixels wide and two lines high: the
    // last first line is 3, and scrolled there the field shows two lines, the last two.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 60);
    TFlashFont* font = SizedFont(*movie, 20, false);
    TFlashText* edit = movie->AddDynamicText("", u"HH HH HH HH", 0xFF000000, font, Rect(0, 0, 50, 54));
    edit->SetUseOutlines(true);
    edit->Multiline = edit->WordWrap = true;
    movie->PlaceObject(edit, 1)->SetName("field");
    movie->ShowFrame();
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("before = field.maxscroll; field.scroll = field.maxscroll;"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "field-scroll");
    const auto lines = [&](const std::string& Name) {
        auto bitmap = RenderFrame(*player, 60, 60, dir, Name);
        int count = 0;
        bool inLine = false;
        for (int y = 0; y < 60; ++y) {
            bool ink = false;
            for (int x = 0; x < 60; ++x) ink |= PixelAt(*bitmap, x, y).G < 128;
            count += ink && !inLine;
            inLine = ink;
        }
        return count;
    };
    const int unscrolled = lines("field-scroll-0");
    player->Tick();
    EXPECT_EQ(player->GetVariable("before"), "3");
    EXPECT_EQ(lines("field-scroll-1"), 2);
    EXPECT_GE(unscrolled, 2);
}

TEST(SWFPlayerText, FieldBorderOnHalfPixelsTakesThePixelsAHalfRoundsDownTo) {
    // A bordered 10 x 10 field placed on half pixels: its border takes the rows and columns a
    // half rounds down to (20 and 30, 50 and 60), as the original player's frames show, and its
    // bottom right corner pixel is left out for system faces and three fifths covered for
    // embedded ones.
    struct TCase {
        const char* Name;
        const char* Embed;
        int CornerGrey;   // the corner's grey over white
    };
    static const TCase cases[] = {{"system faces", "false", 255}, {"embedded fonts", "true", 102}};
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string script = std::string("this.createTextField(\"f\", 1, 0, 0, 10, 10); f._x = 20.5; f._y = 50.5;"
                                               " f.border = true; f.embedFonts = ") + c.Embed + ";";
        auto player = ScriptPlayer(dir, std::string("half-pixel-") + c.Name, 8, script, traced, 60, 80);
        auto bitmap = RenderFrame(*player, 60, 80, dir, std::string("half-pixel-") + c.Name);
        const TPixel black{0, 0, 0}, white{255, 255, 255};
        for (int i : {20, 25, 29}) {
            EXPECT_EQ(PixelAt(*bitmap, i, 49), white) << c.Name << " " << i;
            EXPECT_EQ(PixelAt(*bitmap, i, 50), black) << c.Name << " " << i;
            EXPECT_EQ(PixelAt(*bitmap, i, 60), black) << c.Name << " " << i;
            EXPECT_EQ(PixelAt(*bitmap, i, 61), white) << c.Name << " " << i;
            EXPECT_EQ(PixelAt(*bitmap, 19, i + 30), white) << c.Name << " " << i;
            EXPECT_EQ(PixelAt(*bitmap, 20, i + 30), black) << c.Name << " " << i;
            EXPECT_EQ(PixelAt(*bitmap, 30, i + 30), black) << c.Name << " " << i;
            EXPECT_EQ(PixelAt(*bitmap, 31, i + 30), white) << c.Name << " " << i;
        }
        EXPECT_EQ(PixelAt(*bitmap, 21, 55), white) << c.Name;
        EXPECT_EQ(PixelAt(*bitmap, 29, 55), white) << c.Name;
        EXPECT_NEAR(PixelAt(*bitmap, 30, 60).G, c.CornerGrey, 2) << c.Name;
    }
}

TEST(SWFPlayerText, FieldsMadeWithANegativeSizeReachUpAndLeft) {
    // createTextField takes whole pixels cut toward zero; a negative width and height reach left
    // and up from the field's place, which stays where the arguments put it. The black
    // background then covers (10, 20)-(40, 50) and the field reads 30 x 30 at (40, 50).
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "negative-size", 8,
                               "var f = this.createTextField(\"f\", 1, 40.9, 50.9, -30.9, -30.5); f.background = true;"
                               " f.backgroundColor = 0; trace(f._x + \" \" + f._y + \" \" + f._width + \" \" + f._height);",
                               traced, 60, 60);
    EXPECT_EQ(traced, "40 50 30 30\n");
    auto bitmap = RenderFrame(*player, 60, 60, dir, "negative-size");
    const TPixel black{0, 0, 0}, white{255, 255, 255};
    for (const auto& [x, y, expected] : {std::tuple{10, 20, black}, {39, 49, black}, {25, 35, black}, {9, 35, white},
                                         {40, 35, white}, {25, 19, white}, {25, 50, white}})
        EXPECT_EQ(PixelAt(*bitmap, x, y), expected) << x << ", " << y;
}

TEST(SWFPlayerText, WidthAndHeightGiveAFieldANewSizeNotAScale) {
    // A 1 x 1 field given _width 30 and _height 20 keeps its scale of 100 and grows its box: its
    // border then runs on columns 10 and 40 and rows 5 and 25; a later _xscale of 200 stretches
    // that box to 60 pixels.
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "field-width", 8,
                               "var f = this.createTextField(\"f\", 1, 10, 5, 1, 1); f.border = true;"
                               " f._width = 30; f._height = 20.49; trace(f._xscale + \" \" + f._width + \" \" + f._height);"
                               " this.onEnterFrame = function() { f._xscale = 200; };",
                               traced, 100, 40);
    EXPECT_EQ(traced, "100 30 20.45\n");
    auto bitmap = RenderFrame(*player, 100, 40, dir, "field-width");
    const TPixel black{0, 0, 0}, white{255, 255, 255};
    for (const auto& [x, y, expected] : {std::tuple{10, 15, black}, {40, 15, black}, {41, 15, white}, {25, 5, black},
                                         {25, 25, black}, {25, 26, white}, {25, 15, white}})
        EXPECT_EQ(PixelAt(*bitmap, x, y), expected) << x << ", " << y;
    player->Tick();
    auto stretched = RenderFrame(*player, 100, 40, dir, "field-width-stretched");
    EXPECT_EQ(PixelAt(*stretched, 70, 15), black);
    EXPECT_EQ(PixelAt(*stretched, 40, 15), white);
}

TEST(SWFPlayerText, TheBorderOfATurnedFieldIsAHairline) {
    // A 20 x 10 field of embedded fonts scaled 300 % down its height and turned a quarter: its
    // box covers x 20..50 and y 10..30, and each of its four edges, whatever the scale along
    // it, darkens the pixels across it by one pixel's worth in all.
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "field-hairline", 8,
                               "var f = this.createTextField(\"f\", 1, 0, 0, 20, 10); f.border = true; f.embedFonts = true;"
                               " f._yscale = 300; f._rotation = 90; f._x = 50; f._y = 10;",
                               traced, 70, 40);
    auto bitmap = RenderFrame(*player, 70, 40, dir, "field-hairline");
    const auto darkness = [&](int X0, int Y0, int DX, int DY) {
        double sum = 0;
        for (int i = 0; i < 9; ++i) sum += (255 - PixelAt(*bitmap, X0 + i * DX, Y0 + i * DY).G) / 255.0;
        return sum;
    };
    EXPECT_NEAR(darkness(16, 20, 1, 0), 1, 0.15) << "left";
    EXPECT_NEAR(darkness(46, 20, 1, 0), 1, 0.15) << "right";
    EXPECT_NEAR(darkness(35, 6, 0, 1), 1, 0.15) << "top";
    EXPECT_NEAR(darkness(35, 26, 0, 1), 1, 0.15) << "bottom";
}

TEST(SWFPlayerText, FieldOfSystemFacesIsNotTurned) {
    // A field of system faces from (10, 5) to (110, 45), turned a little, alone or in a turned
    // clip: it stands upright, its one-pixel black border on rows 5 and 45 and columns 10 and
    // 110 without the bottom right corner pixel, as the field that is not turned.
    struct TCase {
        const char* Name;
        const char* Script;
    };
    static const TCase cases[] = {
        {"field turned", "this.createTextField(\"f\", 1, 10, 5, 100, 40); f.border = true; f._rotation = 0.3;"},
        {"field turned back", "this.createTextField(\"f\", 1, 10, 5, 100, 40); f.border = true; f._rotation = -0.2;"},
        {"clip turned",
         "this.createEmptyMovieClip(\"c\", 1); c._rotation = 0.1; c.createTextField(\"f\", 1, 10, 5, 100, 40);"
         " c.f.border = true;"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = ScriptPlayer(dir, std::string("device-turned-") + c.Name, 8, c.Script, traced, 140, 60);
        auto bitmap = RenderFrame(*player, 140, 60, dir, std::string("device-turned-") + c.Name);
        const TPixel black{0, 0, 0}, white{255, 255, 255};
        for (int x : {10, 60, 110}) {
            EXPECT_EQ(PixelAt(*bitmap, x, 4), white) << c.Name << " " << x;
            EXPECT_EQ(PixelAt(*bitmap, x, 5), black) << c.Name << " " << x;
            // (a field of system faces leaves the bottom right corner pixel out)
            EXPECT_EQ(PixelAt(*bitmap, x, 45), (x < 110 ? black : white)) << c.Name << " " << x;
            EXPECT_EQ(PixelAt(*bitmap, x, 46), white) << c.Name << " " << x;
        }
        for (int y : {6, 25, 44}) {
            EXPECT_EQ(PixelAt(*bitmap, 9, y), white) << c.Name << " " << y;
            EXPECT_EQ(PixelAt(*bitmap, 10, y), black) << c.Name << " " << y;
            EXPECT_EQ(PixelAt(*bitmap, 110, y), black) << c.Name << " " << y;
            EXPECT_EQ(PixelAt(*bitmap, 111, y), white) << c.Name << " " << y;
        }
    }
}

TEST(SWFPlayerText, FieldOfSystemFacesThatIsTurnedOrMirroredShowsNothing) {
    // A 20 x 20 field with a border, a background and text, at (30, 30) under each transform:
    // in system faces it shows nothing at all once turned, sheared or mirrored; the same field
    // in embedded fonts shows its box.
    struct TCase {
        const char* Name;
        const char* Transform;
    };
    static const TCase cases[] = {
        {"turned 45", "f._rotation = 45;"},
        {"turned 90", "f._rotation = 90;"},
        {"mirrored", "f._xscale = -100;"},
        {"upside down", "f._yscale = -100;"},
        {"half turned", "f._xscale = -100; f._yscale = -100;"},
        {"sheared", "var m = this.createEmptyMovieClip(\"m\", 2); m.transform.matrix = new flash.geom.Matrix(1, 0.5, 0, 1, 0, 0);"
                    " f.removeTextField(); m.createTextField(\"f\", 1, 30, 30, 20, 20); f = m.f;"},
    };
    for (const TCase& c : cases)
        for (const bool embedded : {false, true}) {
            testsupport::TempDir dir;
            std::string traced;
            const std::string name = std::string("device-hidden-") + c.Name + (embedded ? "-embedded" : "");
            const std::string script = std::string("var f = this.createTextField(\"f\", 1, 30, 30, 20, 20); ") + c.Transform +
                                       " f.border = true; f.background = true; f.backgroundColor = 0xFF; f.text = \"Hi\";"
                                       " f.embedFonts = " + (embedded ? "true;" : "false;");
            auto player = ScriptPlayer(dir, name, 8, script, traced, 80, 80);
            auto bitmap = RenderFrame(*player, 80, 80, dir, name);
            int inked = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 80; ++x) inked += PixelAt(*bitmap, x, y) != TPixel{255, 255, 255};
            if (embedded) {
                EXPECT_GT(inked, 200) << c.Name;
            }
            else EXPECT_EQ(inked, 0) << c.Name;
        }
}

namespace {

// A DefineFont3 "Blocks" (id 1, 20480 units to the em): "a" a square of 16380 units standing on
// the baseline, "c" a bar 16380 wide and 4100 deep hanging under it, each advancing 16380 (at 20
// pixels 15.996 pixels wide, 319 whole twips on); ascent 17420 (17 whole pixels at 20), descent 3080.
// With Font2, the same font as a DefineFont2 of 1024 units to the em, each measure a twentieth.
void AddBlockFont(TFlashMovie& Movie, bool Font2 = false) {
    const int32_t unit = Font2 ? 1 : 20;
    auto font = Font2 ? std::make_unique<TSWFDefineFont2>() : std::make_unique<TSWFDefineFont3>();
    font->FontID = 1;
    font->FontName = "Blocks";
    font->FontFlagsHasLayout = true;
    font->FontFlagsWideCodes = true;
    font->FontAscent = uint16_t(871 * unit);
    font->FontDescent = uint16_t(154 * unit);
    for (char16_t code : {u'a', u'c'}) {
        font->CodeTable.push_back(code);
        font->FontAdvanceTable.push_back(819 * unit);
        auto bounds = std::make_unique<TSWFRect>();
        bounds->SetRect(code == u'a' ? Rect(0, -819 * unit, 819 * unit, 0) : Rect(0, 0, 819 * unit, 205 * unit));
        font->FontBoundsTable.Add(std::move(bounds));
        auto glyph = BoxGlyph(819 * unit, code == u'a' ? 819 * unit : -205 * unit);
        font->GlyphShapeTable.Add(std::move(glyph));
    }
    Movie.InsertObject(std::move(font));
}

// A word-wrapping field "f" + Depth of the block font at Height twips (character 10 + Depth) over
// Bounds (twips), showing Text with a left margin and an indent (twips).
void PlaceBlockField(TFlashMovie& Movie, uint16_t Depth, const TRect& Bounds, const char* Text, uint16_t LeftMargin,
                     int16_t Indent, uint16_t Height = 400) {
    auto edit = std::make_unique<TSWFDefineEditText>();
    edit->CharacterID = uint16_t(10 + Depth);
    edit->Bounds.SetRect(Bounds);
    edit->HasFont = edit->HasText = edit->HasLayout = edit->UseOutlines = true;
    edit->WordWrap = edit->Multiline = true;
    edit->FontID = 1;
    edit->FontHeight = Height;
    edit->LeftMargin = LeftMargin;
    edit->Indent = uint16_t(Indent);
    edit->InitialText = Text;
    Movie.InsertObject(std::move(edit));
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(uint16_t(10 + Depth));
    place->Depth = Depth;
    place->SetName("f" + std::to_string(Depth));
    Movie.InsertObject(std::move(place));
}

}  // namespace

TEST(SWFPlayerText, GlyphEdgesAreSampledAtTheMiddlesOfTheSampleRows) {
    // A field from y 10 puts its baseline at 10 + 2 + 17 = 29: "a" covers x 2..17.996 and y
    // 13.004..29, "c" x 17.95..33.946 and y 29..33.004. Sampled at the middles of the rows of a
    // 4 x 4 grid, an edge a few thousandths of a pixel inside a pixel's side covers that pixel
    // whole, and one as far outside leaves the next one white, as the original player draws it.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 50);
    AddBlockFont(*movie);
    PlaceBlockField(*movie, 1, Rect(0, 200, 2000, 1000), "ac", 0, 0);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "glyph-rows");
    auto bitmap = RenderFrame(*player, 60, 50, dir, "glyph-rows");
    const TPixel black{0, 0, 0}, white{255, 255, 255};
    for (const auto& [x, y, expected] :
         {std::tuple{10, 12, white}, {10, 13, black}, {10, 28, black}, {10, 29, white}, {1, 20, white}, {2, 20, black},
          {17, 20, black}, {18, 20, white}, {25, 28, white}, {25, 29, black}, {25, 32, black}, {25, 33, white}})
        EXPECT_EQ(PixelAt(*bitmap, x, y), expected) << x << ", " << y;
}

TEST(SWFPlayerText, GlyphOutlinesOnTheFrameAreHeldToWholeTwipsBelowDefineFont3) {
    // Fields at y 210, 190 and 210 twips: the baselines lie at 210 + 40 + 340 = 590 (29.5 pixels)
    // and 570 (28.5); the tops of "a" at 270.08 and 250.08 twips (13.504 and 12.504 pixels), the
    // bottom of "c" at 670.08 (33.504). At low quality a pixel is covered when its middle lies
    // inside: on the edge counts at the top and not at the bottom. A DefineFont2 glyph is held
    // to whole twips, which put those edges on the middles of rows 13, 12 and 33: the tops take
    // their rows, the bottom leaves its row white. A DefineFont3 glyph keeps its points, so the
    // tops lie below those middles and the bottom below its middle: rows 13 and 12 stay white,
    // row 33 is covered.
    struct TCase {
        bool Font2;
        std::vector<std::tuple<int, int, bool>> Pixels;   // x, y, covered
    };
    const TCase cases[] = {
        {true, {{10, 12, false}, {10, 13, true}, {10, 28, true}, {10, 29, false}, {40, 11, false}, {40, 12, true},
                {40, 27, true}, {40, 28, false}, {70, 28, false}, {70, 29, true}, {70, 32, true}, {70, 33, false}}},
        {false, {{10, 13, false}, {10, 14, true}, {10, 28, true}, {10, 29, false}, {40, 12, false}, {40, 13, true},
                 {40, 27, true}, {40, 28, false}, {70, 28, false}, {70, 29, true}, {70, 33, true}, {70, 34, false}}},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(90, 50);
        AddBlockFont(*movie, c.Font2);
        PlaceBlockField(*movie, 1, Rect(0, 210, 400, 1000), "a", 0, 0);
        PlaceBlockField(*movie, 2, Rect(600, 190, 1000, 1000), "a", 0, 0);
        PlaceBlockField(*movie, 3, Rect(1200, 210, 1600, 1000), "c", 0, 0);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "glyph-twips");
        player->SetQuality(TSWFQuality::Low);
        auto bitmap = RenderFrame(*player, 90, 50, dir, "glyph-twips");
        const TPixel black{0, 0, 0}, white{255, 255, 255};
        for (const auto& [x, y, covered] : c.Pixels)
            EXPECT_EQ(PixelAt(*bitmap, x, y), covered ? black : white)
                << (c.Font2 ? "DefineFont2 " : "DefineFont3 ") << x << ", " << y;
    }
}

TEST(SWFPlayerText, FirstLineIndentStopsAtTheFieldsInnerEdge) {
    // "acac" in 100 x 40 fields: the first line starts at the inner edge (2) plus the left margin
    // and the indent, but a negative indent moves it no further left than the inner edge; an
    // indent past the field's width takes the whole word along, so nothing shows.
    struct TCase {
        const char* Name;
        uint16_t LeftMargin;
        int16_t Indent;
        int FirstColumn;   // of the ink on the square's rows; -1: none
    };
    static const TCase cases[] = {{"indent 2", 0, 40, 4},
                                  {"indent -10", 0, -200, 2},
                                  {"least indent", 0, -32768, 2},
                                  {"margin 8 indent -4", 160, -80, 6},
                                  {"margin 8 indent -20", 160, -400, 2},
                                  {"largest indent", 0, 32767, -1}};
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 40);
        AddBlockFont(*movie);
        PlaceBlockField(*movie, 1, Rect(0, 0, 2000, 800), "acac", c.LeftMargin, c.Indent);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, std::string("indent-") + c.Name);
        auto bitmap = RenderFrame(*player, 100, 40, dir, std::string("indent-") + c.Name);
        int first = -1;
        for (int y = 0; y < 40 && first < 0; ++y)
            for (int x = 0; x < 100; ++x)
                if (PixelAt(*bitmap, x, y).G < 128) {
                    first = x;
                    break;
                }
        EXPECT_EQ(first, c.FirstColumn) << c.Name;
    }
}

TEST(SWFPlayerText, SelectionHighlightIsCoveredOnTheSampleGrid) {
    // "a" selected in a field moved 0.3 pixels right: its black highlight spans x 2.3..18.25 and
    // y 2..22 (the line's ascent and descent). On row 2, above the glyph, the highlight alone
    // shows: its left column holds three of the four sample columns (2.375, 2.625, 2.875), so
    // black on white leaves 255 - 3 x 64, and its right column one (18.125) of four.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 40);
    AddBlockFont(*movie);
    PlaceBlockField(*movie, 1, Rect(0, 0, 2000, 800), "ac", 0, 0);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("f1._x = 0.3; Selection.setFocus(f1); Selection.setSelection(0, 1); stop();"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "highlight-grid");
    auto bitmap = RenderFrame(*player, 60, 40, dir, "highlight-grid");
    for (const auto& [x, grey] : {std::pair{1, 255}, {2, 63}, {3, 0}, {17, 0}, {18, 191}, {19, 255}})
        EXPECT_EQ(PixelAt(*bitmap, x, 2), (TPixel{grey, grey, grey})) << x;
}

TEST(SWFPlayerText, PartlyCoveredPixelsOfALayerKeepTheirShareRoundedDown) {
    // "a" selected at 19.75 pixels (395 twips): the highlight spans x 2..17.75, so column 17
    // holds three of its four sample columns. Coverage blends as that share rounded down: on
    // the frame black on white leaves 255 x 4 / 16 = 63; drawn into a layer (an identity colour
    // matrix filter), the layer keeps alpha 255 x 12 / 16 rounded down, 191, which leaves 64.
    struct TCase {
        const char* Name;
        const char* Filter;
        int Grey;
    };
    static const TCase cases[] = {
        {"frame", "", 63},
        {"layer", "f1.filters = [new flash.filters.ColorMatrixFilter([1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,1,0])];", 64}};
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(60, 40);
        AddBlockFont(*movie);
        PlaceBlockField(*movie, 1, Rect(0, 0, 2000, 800), "ac", 0, 0, 395);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string(c.Filter) +
                                                                " Selection.setFocus(f1); Selection.setSelection(0, 1); stop();"));
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, std::string("layer-share-") + c.Name);
        auto bitmap = RenderFrame(*player, 60, 40, dir, std::string("layer-share-") + c.Name);
        EXPECT_EQ(PixelAt(*bitmap, 16, 2), (TPixel{0, 0, 0})) << c.Name;
        EXPECT_EQ(PixelAt(*bitmap, 17, 2), (TPixel{c.Grey, c.Grey, c.Grey})) << c.Name;
        EXPECT_EQ(PixelAt(*bitmap, 18, 2), (TPixel{255, 255, 255})) << c.Name;
    }
}

TEST(SWFPlayerText, AFieldDrawnAgainShowsEachChangeToWhatItIsLaidOutFrom) {
    // The field is drawn, then a script changes one thing its layout depends on, and it is drawn
    // again: it shows what a player that made the change before drawing anything shows, and
    // not what it showed before.
    struct TCase {
        const char* Name;
        const char* Change;
    };
    static const TCase cases[] = {
        {"text", "field.text = \"HHH H\";"},
        {"markup", "field.html = true; field.htmlText = \"<p align='right'>HH</p>\";"},
        {"format", "var t = new TextFormat(); t.size = 30; t.color = 0xFF0000; field.setTextFormat(t);"},
        {"margin", "var t = new TextFormat(); t.leftMargin = 10; field.setTextFormat(0, 3, t);"},
        {"width", "field._width = 30;"},
        {"scroll", "field.scroll = field.maxscroll;"},
        {"hscroll", "field.wordWrap = false; field.hscroll = 15;"},
        {"wrap", "field.wordWrap = false;"},
        {"password", "field.password = true;"},
        {"variable", "field.variable = \"v\"; v = \"H HH\";"},
    };
    for (const TCase& c : cases) {
        const auto player = [&](const testsupport::TempDir& Dir, const std::string& Name, const std::string& Script) {
            auto movie = NewMovie(60, 60);
            TFlashText* edit =
                movie->AddDynamicText("", u"HH HH HH HH", 0xFF000000, SizedFont(*movie, 20, false), Rect(0, 0, 50, 54));
            edit->SetUseOutlines(true);
            edit->Multiline = edit->WordWrap = true;
            movie->PlaceObject(edit, 1)->SetName("field");
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("stop(); " + Script)) << c.Name;
            movie->ShowFrame();
            return SaveAndLoad(*movie, Dir, Name);
        };
        testsupport::TempDir dir;
        const std::string name = std::string("field-relaid-") + c.Name;
        auto drawnAgain =
            player(dir, name, std::string("var step = 0; _root.onEnterFrame = function() { if (step++ == 0) { ") + c.Change + " } };");
        auto before = RenderFrame(*drawnAgain, 60, 60, dir, name + "-before");
        drawnAgain->Tick();
        auto after = RenderFrame(*drawnAgain, 60, 60, dir, name + "-after");
        auto fresh = player(dir, name + "-fresh", c.Change);
        auto expected = RenderFrame(*fresh, 60, 60, dir, name + "-fresh");
        EXPECT_TRUE(SamePixels(*after, *expected)) << c.Name;
        EXPECT_FALSE(SamePixels(*after, *before)) << c.Name;
    }
}

TEST(SWFPlayerText, ALongLineIsLaidOutToDrawAsFarAsTheFieldShowsIt) {
    // A field 100 pixels wide holding one line of 65,536 characters in a system face.
    TSWFPlayerEngine engine;
    TSWFDefineEditText edit;
    edit.Bounds.SetRect(Rect(0, 0, 2000, 400));
    const std::string text(65536, 'x');
    std::vector<TTextCaret> carets;
    const std::vector<TTextGlyph> all = LayoutEditText(engine, edit, text, false, 1, nullptr, &carets);
    if (all.empty()) GTEST_SKIP() << "no system face";
    // Measured (carets asked for), every glyph is laid out.
    EXPECT_EQ(all.size(), text.size());
    EXPECT_EQ(carets.size(), text.size() + 1);
    // Drawn, only the glyphs near what the field shows, wherever it is scrolled sideways: from
    // the field's left edge or before to its right edge or past it, each as laid out in full.
    const double room = 4 * 20 * 12;   // four ems of the default size
    for (const double scrolled : {0.0, 100000.0, all.back().X - 1000}) {
        const std::vector<TTextGlyph> drawn = LayoutEditText(engine, edit, text, false, 1, nullptr, nullptr, scrolled);
        ASSERT_FALSE(drawn.empty()) << scrolled;
        EXPECT_LT(drawn.size(), 1000u) << scrolled;
        EXPECT_LE(drawn.front().X, 40) << scrolled;
        EXPECT_GE(drawn.back().X + drawn.back().Advance, std::min(2000.0 - 40, all.back().X + all.back().Advance - scrolled))
            << scrolled;
        size_t outside = 0, moved = 0;
        for (const TTextGlyph& glyph : drawn) {
            outside += glyph.X + glyph.Advance < -room || glyph.X >= 2000 + room;
            const TTextGlyph& whole = all[size_t(glyph.Char)];
            moved += glyph.X != whole.X - scrolled || glyph.Index != whole.Index;
        }
        EXPECT_EQ(outside, 0u) << scrolled;
        EXPECT_EQ(moved, 0u) << scrolled;
    }
}

TEST(SWFPlayerText, ALayoutKeptIsMadeAgainWhenItsDefinitionChangesInPlace) {
    // A script changes a field's own definition in place: the layout made before is not given
    // again, but what an engine that never laid it out gives (glyphs of system faces are numbered
    // as they are first asked for, so their places and sizes are compared).
    TSWFPlayerEngine engine;
    TSWFDefineEditText edit;
    edit.Bounds.SetRect(Rect(0, 0, 1000, 1000));
    edit.Multiline = edit.WordWrap = true;
    const std::string text = "xx xx xx xx xx xx xx xx";
    int32_t maxScroll = 0;
    const std::vector<TTextGlyph> wrapped = LayoutEditText(engine, edit, text, false, 1, &maxScroll);
    if (wrapped.empty()) GTEST_SKIP() << "no system face";
    const auto same = [](const std::vector<TTextGlyph>& A, const std::vector<TTextGlyph>& B) {
        return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](const TTextGlyph& X, const TTextGlyph& Y) {
                   return X.X == Y.X && X.Baseline == Y.Baseline && X.Char == Y.Char && X.Scale == Y.Scale;
               });
    };
    const std::function<void(TSWFDefineEditText&)> changes[] = {
        [](TSWFDefineEditText& Edit) { Edit.WordWrap = false; },
        [](TSWFDefineEditText& Edit) { Edit.Bounds.SetRect(Rect(0, 0, 600, 1000)); },
        [](TSWFDefineEditText& Edit) { Edit.HasFont = true; Edit.FontHeight = 400; },
        [](TSWFDefineEditText& Edit) { Edit.Align = 1; },
        [](TSWFDefineEditText& Edit) { Edit.Password = true; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        TSWFDefineEditText changed;
        changed.Assign(edit);
        changes[i](changed);
        TSWFPlayerEngine fresh;
        int32_t freshMax = 0;
        const std::vector<TTextGlyph> expected = LayoutEditText(fresh, changed, text, false, 1, &freshMax);
        ASSERT_FALSE(same(expected, wrapped)) << i;
        TSWFDefineEditText kept;
        kept.Assign(edit);
        EXPECT_TRUE(same(LayoutEditText(engine, kept, text, false, 1, &maxScroll), wrapped)) << i;
        changes[i](kept);
        EXPECT_TRUE(same(LayoutEditText(engine, kept, text, false, 1, &maxScroll), expected)) << i;
        EXPECT_EQ(maxScroll, freshMax) << i;
    }
}

TEST(SWFPlayerText, LinesAScriptAppendsAreAllDrawnAndScrolled) {
    // Five lines of one to five "a"s of the block font at 20 pixels (a line every 20 pixels, its
    // squares on rows 3..18 below the line's top) in a field 100 x 52: the field holds two lines
    // whole (48 pixels of room) and shows the top of a third, so maxscroll is 4. Line k ends at
    // column 17.996 + 15.95 (k - 1): its last ink column is 17, 33, 49, 65 or 81. Whether the lines
    // come as text or as markup, each is drawn in its band, and scrolled to the last first line
    // the field shows lines 4 and 5.
    struct TCase {
        const char* Name;
        const char* Script;
    };
    static const TCase cases[] = {
        {"text", "for (var k = 2; k <= 5; k++) { var s = \"\"; for (var i = 0; i < k; i++) s += \"a\"; f1.text += \"\\r\" + s; }"},
        {"markup", "f1.html = true; f1.htmlText = \"a\"; for (var k = 2; k <= 5; k++) { var s = \"\";"
                   " for (var i = 0; i < k; i++) s += \"a\"; f1.htmlText += \"<p>\" + s + \"</p>\"; }"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 60);
        AddBlockFont(*movie);
        PlaceBlockField(*movie, 1, Rect(0, 0, 2000, 1040), "a", 0, 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(c.Script));
        movie->ShowFrame();
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "f1.scroll = f1.maxscroll; trace(f1.maxscroll + \" \" + f1.scroll + \" \" + f1.bottomScroll); stop();"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, std::string("appended-lines-") + c.Name, traced);
        // The last ink column of each band of rows with ink, top to bottom.
        const auto bands = [&](const std::string& Name) {
            auto bitmap = RenderFrame(*player, 100, 60, dir, Name);
            std::vector<std::pair<int, int>> found;   // first row, last ink column
            bool inBand = false;
            for (int y = 0; y < 60; ++y) {
                int right = -1;
                for (int x = 0; x < 100; ++x)
                    if (PixelAt(*bitmap, x, y).G < 128) right = x;
                if (right >= 0 && !inBand) found.push_back({y, right});
                if (right >= 0) found.back().second = std::max(found.back().second, right);
                inBand = right >= 0;
            }
            return found;
        };
        using TBands = std::vector<std::pair<int, int>>;
        EXPECT_EQ(bands(std::string("appended-lines-") + c.Name), (TBands{{3, 17}, {23, 33}, {43, 49}})) << c.Name;
        player->Tick();
        EXPECT_EQ(traced, "4 4 5\n") << c.Name;
        EXPECT_EQ(bands(std::string("appended-lines-scrolled-") + c.Name), (TBands{{3, 65}, {23, 81}})) << c.Name;
    }
}

TEST(SWFPlayerText, AnAutoSizedFieldShowingAllItsLinesDoesNotScroll) {
    // The block font at 410 twips makes lines of 348 + 61 = 409 twips, not whole pixels: four
    // lines are 81.8 pixels high, which textHeight reads as 81. Fitted to them, the field shows
    // all four: maxscroll 1, bottomScroll 4, and scrolling leaves it at 1.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 120);
    AddBlockFont(*movie);
    PlaceBlockField(*movie, 1, Rect(0, 0, 2000, 400), "a", 0, 0, 410);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "f1.autoSize = \"left\"; f1.text = \"a\\ra\\ra\\ra\"; f1.scroll = 2;"
        " trace(f1.textHeight + \" \" + f1.maxscroll + \" \" + f1.bottomScroll + \" \" + f1.scroll);"));
    movie->ShowFrame();
    EXPECT_EQ(MovieTraces(*movie, "autosize-maxscroll"), "81 1 4 1\n");
}

TEST(SWFPlayerText, TheBorderOfAScaledFieldIsOnePixelOnItsScaledBounds) {
    // A 20 x 10 field at (10, 5) scaled 250 % across and 150 % down covers x 10..60 and y 5..20:
    // its border takes columns 10 and 60 and rows 5 and 20, one pixel wide whatever the scale,
    // and its background fills what lies inside.
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "field-scaled-border", 8,
                               "var f = this.createTextField(\"f\", 1, 0, 0, 20, 10); f.border = true; f.background = true;"
                               " f.backgroundColor = 0x0000FF; f._x = 10; f._y = 5; f._xscale = 250; f._yscale = 150;",
                               traced, 70, 30);
    auto bitmap = RenderFrame(*player, 70, 30, dir, "field-scaled-border");
    const TPixel black{0, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
    for (int x : {10, 35, 59}) {
        EXPECT_EQ(PixelAt(*bitmap, x, 4), white) << x;
        EXPECT_EQ(PixelAt(*bitmap, x, 5), black) << x;
        EXPECT_EQ(PixelAt(*bitmap, x, 6), x == 10 ? black : blue) << x;
        EXPECT_EQ(PixelAt(*bitmap, x, 19), x == 10 ? black : blue) << x;
        EXPECT_EQ(PixelAt(*bitmap, x, 20), black) << x;
        EXPECT_EQ(PixelAt(*bitmap, x, 21), white) << x;
    }
    for (int y : {6, 12, 19}) {
        EXPECT_EQ(PixelAt(*bitmap, 9, y), white) << y;
        EXPECT_EQ(PixelAt(*bitmap, 11, y), blue) << y;
        EXPECT_EQ(PixelAt(*bitmap, 59, y), blue) << y;
        EXPECT_EQ(PixelAt(*bitmap, 60, y), black) << y;
        EXPECT_EQ(PixelAt(*bitmap, 61, y), white) << y;
    }
}

TEST(SWFPlayerText, AStaticTextIsHitWhereItsGlyphsAre) {
    // A clip that acts as a button holds an "O" at 50 pixels: a press on its ring reaches the
    // clip, one in its counter (white on the frame) does not, whatever the text's box holds.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashFont* font = ArialFont(*movie, true);
    TFlashText* text = movie->AddText(u"O", 0xFF000000, font, TPoint{10, 10}, 0);
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(text, 1);
    sprite->ShowFrame();
    movie->PlaceObject(sprite, 1)->SetName("mc");
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "presses = 0; mc.onPress = function() { ++presses; trace(presses); };"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "static-text-hit", traced);
    auto bitmap = RenderFrame(*player, 100, 80, dir, "static-text-hit");
    const TRect ink = InkBox(*bitmap);
    const int middleX = (ink.Left + ink.Right) / 2, middleY = (ink.Top + ink.Bottom) / 2;
    ASSERT_EQ(PixelAt(*bitmap, middleX, middleY), (TPixel{255, 255, 255}));
    ASSERT_LT(PixelAt(*bitmap, ink.Left + 2, middleY).G, 64);
    for (const auto& [x, y] : {std::pair{middleX, middleY}, {ink.Left + 2, middleY}, {middleX, middleY}}) {
        player->MouseMove(x, y);
        player->MouseDown(x, y);
        player->MouseUp(x, y);
        player->Tick();
    }
    EXPECT_EQ(traced, "1\n");
}
