// Device text: texts in fonts that a movie names but gives no outlines are drawn in the system
// faces fontconfig gives for those names. Ink lies in the field's box in the text's colour (and
// follows a colour transform); bold is wider than regular, "_typewriter" has equal advances, an
// unknown name falls back to the sans-serif face, HTML <b>, <i> and <font face> switch faces,
// long lines wrap, a static text in a font of codes only draws its characters, a field without
// a font draws at 12 points, and with no font installed nothing is drawn and nothing breaks.
// A field under a scale is measured and drawn at the pixel size the stage gives it; a line break
// is measured as a blank. A face's curves are cut into straight pieces in its em.
// The tests ask nothing of the faces beyond what fontconfig returns for the generic families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Fonts.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "player/SWFPlayerInternal.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsTexts.h"

using namespace playertest;

namespace {

// The ink of a rendered frame: pixels that differ from the white background.
struct TInk {
    int Count = 0;
    int Left = -1, Top = -1, Right = -1, Bottom = -1;   // inclusive; -1 when there is none
    int Outside = 0;                                    // ink pixels outside the box asked about
    TPixel Darkest{255, 255, 255};                       // the pixel farthest from white
};

// The ink in the pixel rectangle [X0, X1) x [Y0, Y1); Outside counts ink anywhere else.
TInk InkIn(TBitmap& Bitmap, int X0, int Y0, int X1, int Y1) {
    TInk ink;
    int darkest = 0;
    for (int y = 0; y < Bitmap.Height(); ++y)
        for (int x = 0; x < Bitmap.Width(); ++x) {
            const TPixel p = PixelAt(Bitmap, x, y);
            const int distance = (255 - p.R) + (255 - p.G) + (255 - p.B);
            if (distance < 48) continue;   // white, or the faintest edge of anti-aliasing
            if (x < X0 || x >= X1 || y < Y0 || y >= Y1) {
                ++ink.Outside;
                continue;
            }
            ++ink.Count;
            if (ink.Left < 0 || x < ink.Left) ink.Left = x;
            ink.Right = std::max(ink.Right, x);
            if (ink.Top < 0) ink.Top = y;
            ink.Bottom = y;
            if (distance > darkest) {
                darkest = distance;
                ink.Darkest = p;
            }
        }
    return ink;
}

TInk InkOf(TBitmap& Bitmap) { return InkIn(Bitmap, 0, 0, Bitmap.Width(), Bitmap.Height()); }

// The rows of ink as bands: the top and bottom row of each run of inked rows.
std::vector<std::pair<int, int>> InkBands(TBitmap& Bitmap) {
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        bool ink = false;
        for (int x = 0; x < Bitmap.Width() && !ink; ++x) ink = PixelAt(Bitmap, x, y).G < 160;
        if (ink && !inBand) bands.emplace_back(y, y);
        if (ink) bands.back().second = y;
        inBand = ink;
    }
    return bands;
}

// A font tag as movies hold device fonts: a name and a style, no glyphs.
void AddDeviceFont(TFlashMovie& Movie, uint16_t Id, const std::string& Name, bool Bold = false, bool Italic = false) {
    auto font = std::make_unique<TSWFDefineFont2>();
    font->FontID = Id;
    font->FontName = Name;
    font->FontFlagsBold = Bold;
    font->FontFlagsItalic = Italic;
    Movie.InsertObject(std::move(font));
}

// A font of one square glyph for "a", with outlines.
void AddSquareFont(TFlashMovie& Movie, uint16_t Id) {
    auto font = std::make_unique<TSWFDefineFont2>();
    font->FontID = Id;
    font->FontName = "Square";
    font->CodeTable = {u'a'};
    font->GlyphShapeTable.Add(BoxGlyph(700, 700));
    Movie.InsertObject(std::move(font));
}

struct TFieldDef {
    uint16_t FontId = 0;   // 0: no font
    int Height = 30;       // pixels
    std::string Text;
    bool Html = false;
    bool UseOutlines = false;
    bool WordWrap = false;
    TSWFRGBRec Color = MakeSWFRGB(0, 0, 0);
    std::string Variable;   // the variable the field shows, if any
};

// Defines edit text Id in the pixel box (X0, Y0)-(X1, Y1) and places it at Depth; the placement
// is returned for a colour transform.
TSWFPlaceObject2& AddField(TFlashMovie& Movie, uint16_t Id, const TFieldDef& Def, int X0, int Y0, int X1, int Y1,
                           uint16_t Depth) {
    auto edit = std::make_unique<TSWFDefineEditText>();
    edit->CharacterID = Id;
    edit->Bounds.SetRect(Rect(X0 * 20, Y0 * 20, X1 * 20, Y1 * 20));
    edit->HasFont = Def.FontId != 0;
    edit->FontID = Def.FontId;
    edit->FontHeight = uint16_t(Def.Height * 20);
    edit->HasText = true;
    edit->InitialText = Def.Text;
    edit->VariableName = Def.Variable;
    edit->HTML = Def.Html;
    edit->UseOutlines = Def.UseOutlines;
    edit->Multiline = edit->WordWrap = Def.WordWrap;
    edit->ReadOnly = edit->NoSelect = true;
    edit->GetTextColor().SetRGB(Def.Color);
    Movie.InsertObject(std::move(edit));
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(Id);
    place->Depth = Depth;
    return static_cast<TSWFPlaceObject2&>(*Movie.InsertObject(std::move(place)));
}

// Renders the first frame of a movie holding one field, with the font of FontName when given.
std::unique_ptr<TBitmap> RenderField(const std::string& Name, const std::string& FontName, TFieldDef Def, int Width,
                                     int Height, bool Bold = false, bool Italic = false) {
    testsupport::TempDir dir;
    auto movie = NewMovie(Width, Height);
    if (!FontName.empty()) {
        AddDeviceFont(*movie, 1, FontName, Bold, Italic);
        Def.FontId = 1;
    }
    AddField(*movie, 2, Def, 10, 10, Width - 10, Height - 10, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, Name);
    return RenderFrame(*player, Width, Height, dir, Name);
}

}  // namespace

TEST(SWFPlayerDeviceText, FieldInkLiesInItsBoxInItsColour) {
    // "Hello" in red at 30 pixels in "_sans", a face the movie does not embed: red ink inside
    // the field's box (from its two-pixel gutter on), none outside it.
    auto bitmap = RenderField("device-field", "_sans", {.Text = "Hello", .Color = MakeSWFRGB(255, 0, 0)}, 240, 80);
    const TInk ink = InkIn(*bitmap, 10, 10, 230, 70);
    EXPECT_GT(ink.Count, 400);
    EXPECT_EQ(ink.Outside, 0);
    EXPECT_GE(ink.Left, 12);
    EXPECT_LT(ink.Left, 20);
    EXPECT_GE(ink.Top, 12);
    EXPECT_LT(ink.Right, 230 - 60);   // five letters at 30 pixels end well before the right edge
    // The text's height: a capital reaches most of the way from the baseline to the em's top.
    EXPECT_GT(ink.Bottom - ink.Top, 16);
    EXPECT_LT(ink.Bottom - ink.Top, 32);
    EXPECT_EQ(ink.Darkest, (TPixel{255, 0, 0}));
}

// A SWF 5 movie's texts are bytes: a field shows each run of them that is valid UTF-8 as its
// character and any other byte in the Windows-1252 code page, its initial text as a text a script
// put in its variable, and draws them as a SWF 6 field draws the same characters.
TEST(SWFPlayerDeviceText, ASWF5FieldShowsTheCharactersOfItsBytes) {
    const auto render = [](const std::string& Name, uint8_t Version, const std::string& Initial,
                           const char* Variable) {
        testsupport::TempDir dir;
        auto movie = NewMovie(160, 60, 12, Version);
        AddDeviceFont(*movie, 1, "_sans");
        AddField(*movie, 2, {.FontId = 1, .Text = Initial, .Variable = Variable ? "v" : ""}, 10, 10, 150, 50, 1);
        if (Variable) {
            TFlashActionScript& actions = movie->GetFrameActions();
            actions.EmitPush({"v", Variable}, {pvString, pvString});
            actions.EmitSetVariable();
        }
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, Name);
        return RenderFrame(*player, 160, 60, dir, Name);
    };
    // é and a right quotation mark.
    auto unicode = render("swf5-field-unicode", 6, "\xC3\xA9\xE2\x80\x99", nullptr);
    EXPECT_GT(InkIn(*unicode, 0, 0, 160, 60).Count, 50);
    auto codePage = render("swf5-field-code-page", 5, "\xE9\x92", nullptr);
    EXPECT_TRUE(SamePixels(*unicode, *codePage));
    auto bound = render("swf5-field-bound", 5, "", "\xC3\xA9\x92");
    EXPECT_TRUE(SamePixels(*unicode, *bound));
    auto other = render("swf5-field-other", 6, "\xC3\x83\xC2\xA9\xE2\x80\x99", nullptr);   // "Ã©’" draws otherwise
    EXPECT_FALSE(SamePixels(*unicode, *other));
}

TEST(SWFPlayerDeviceText, ColourTransformAppliesToDeviceText) {
    // Black text placed with a transform that adds full red and blue is magenta.
    testsupport::TempDir dir;
    auto movie = NewMovie(240, 80);
    AddDeviceFont(*movie, 1, "_sans");
    TSWFColorTransform& cx = AddField(*movie, 2, {.FontId = 1, .Text = "Hello"}, 10, 10, 230, 70, 1).GetColorTransform();
    cx.SetAddR(255);
    cx.SetAddB(255);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "device-cxform");
    auto bitmap = RenderFrame(*player, 240, 80, dir, "device-cxform");
    const TInk ink = InkOf(*bitmap);
    EXPECT_GT(ink.Count, 400);
    EXPECT_EQ(ink.Darkest, (TPixel{255, 0, 255}));
}

TEST(SWFPlayerDeviceText, BoldInkIsWiderThanRegular) {
    // The font's bold flag, and equally an HTML <b> run, take the bold face.
    const TFieldDef text{.Text = "Hello world"};
    auto regular = RenderField("device-regular", "_sans", text, 300, 80);
    auto bold = RenderField("device-bold", "_sans", text, 300, 80, true);
    auto htmlBold = RenderField("device-html-bold", "_sans", {.Text = "<b>Hello world</b>", .Html = true}, 300, 80);
    const TInk r = InkOf(*regular), b = InkOf(*bold), h = InkOf(*htmlBold);
    EXPECT_GT(r.Count, 400);
    EXPECT_GT(b.Right - b.Left, r.Right - r.Left + 5);
    EXPECT_GT(b.Count, r.Count * 6 / 5);
    EXPECT_TRUE(SamePixels(*bold, *htmlBold));
    EXPECT_EQ(h.Count, b.Count);
}

TEST(SWFPlayerDeviceText, TypewriterAdvancesAreEqual) {
    // Ten "i" and ten "W" span nine advances and one glyph: in "_typewriter" the two spans differ
    // by less than an advance, in "_sans" by several.
    const auto span = [](const std::string& Face, const std::string& Text) {
        const TInk ink = InkOf(*RenderField("device-advance-" + Face.substr(1) + "-" + Text.substr(0, 1), Face,
                                            {.Height = 20, .Text = Text}, 400, 60));
        return ink.Right - ink.Left + 1;
    };
    const int monoI = span("_typewriter", "iiiiiiiiii"), monoW = span("_typewriter", "WWWWWWWWWW");
    const int sansI = span("_sans", "iiiiiiiiii"), sansW = span("_sans", "WWWWWWWWWW");
    EXPECT_GT(monoI, 60);
    EXPECT_LT(std::abs(monoW - monoI), monoW / 10);
    EXPECT_GT(sansW, sansI * 2);
}

TEST(SWFPlayerDeviceText, UnknownNameFallsBackToSansSerif) {
    // A face no system has is drawn in fontconfig's sans-serif face, as "_sans" is.
    const TFieldDef text{.Text = "Hello"};
    auto unknown = RenderField("device-unknown", "No Such Face Anywhere", text, 240, 80);
    auto sans = RenderField("device-sans", "_sans", text, 240, 80);
    EXPECT_GT(InkOf(*unknown).Count, 400);
    EXPECT_TRUE(SamePixels(*unknown, *sans));
}

TEST(SWFPlayerDeviceText, HTMLRunsSwitchFaces) {
    // Against plain "Hello" in "_sans": <b> and <i> draw other faces, <font face="_typewriter">
    // another family; italic leans, so its top rows sit further right than regular's.
    const std::string plain = "Hello";
    auto regular = RenderField("device-html-plain", "_sans", {.Text = plain, .Html = true}, 240, 80);
    auto italic = RenderField("device-html-italic", "_sans", {.Text = "<i>" + plain + "</i>", .Html = true}, 240, 80);
    auto flagItalic = RenderField("device-flag-italic", "_sans", {.Text = plain}, 240, 80, false, true);
    auto mono = RenderField("device-html-face", "_sans",
                            {.Text = "<font face=\"_typewriter\">" + plain + "</font>", .Html = true}, 240, 80);
    EXPECT_FALSE(SamePixels(*regular, *italic));
    EXPECT_TRUE(SamePixels(*italic, *flagItalic));
    EXPECT_FALSE(SamePixels(*regular, *mono));
    EXPECT_GT(InkOf(*mono).Count, 400);
    // How far right the ink of the top four rows starts against that of the bottom four.
    const auto lean = [](TBitmap& Bitmap) {
        const TInk ink = InkOf(Bitmap);
        const TInk top = InkIn(Bitmap, 0, ink.Top, Bitmap.Width(), ink.Top + 4);
        const TInk bottom = InkIn(Bitmap, 0, ink.Bottom - 3, Bitmap.Width(), ink.Bottom + 1);
        return top.Left - bottom.Left;
    };
    EXPECT_GT(lean(*italic), lean(*regular) + 2);
}

TEST(SWFPlayerDeviceText, FaceTheMovieDoesNotEmbedIsDrawnInASystemFace) {
    // A field with outlines in the embedded "Square" font (a square for "a"): "a" is the square;
    // a <font face="_serif"> run draws its letters in the system serif face; without outlines
    // the field draws "a" in a system face too, so not as a square.
    testsupport::TempDir dir;
    auto movie = NewMovie(300, 60);
    AddSquareFont(*movie, 1);
    AddField(*movie, 2, {.FontId = 1, .Text = "a", .Html = true, .UseOutlines = true}, 0, 0, 100, 60, 1);
    AddField(*movie, 3, {.FontId = 1, .Text = "<font face=\"_serif\">Hello</font>", .Html = true, .UseOutlines = true},
             100, 0, 200, 60, 2);
    AddField(*movie, 4, {.FontId = 1, .Text = "a", .Html = true}, 200, 0, 300, 60, 3);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "device-unembedded-face");
    auto bitmap = RenderFrame(*player, 300, 60, dir, "device-unembedded-face");
    const TInk square = InkIn(*bitmap, 0, 0, 100, 60), serif = InkIn(*bitmap, 100, 0, 200, 60),
               device = InkIn(*bitmap, 200, 0, 300, 60);
    // The square is 700 of 1024 units of a 30-pixel em: about 20 pixels each way, all inked.
    EXPECT_NEAR(square.Right - square.Left + 1, 21, 2);
    EXPECT_NEAR(square.Count, 21 * 21, 50);
    EXPECT_GT(serif.Count, 300);
    EXPECT_GT(device.Count, 50);
    EXPECT_LT(device.Count, square.Count * 3 / 4);
}

TEST(SWFPlayerDeviceText, WordWrapBreaksALongLineIntoLines) {
    // Eight words at 16 pixels in a field 120 pixels wide: one line of ink running out of the box
    // (cut at its edge) without word wrap, several lines inside it with.
    const std::string words = "the quick brown fox jumps over the dog";
    auto single = RenderField("device-nowrap", "_sans", {.Height = 16, .Text = words}, 140, 140);
    auto wrapped = RenderField("device-wrap", "_sans", {.Height = 16, .Text = words, .WordWrap = true}, 140, 140);
    EXPECT_EQ(InkBands(*single).size(), 1u);
    const auto bands = InkBands(*wrapped);
    ASSERT_GE(bands.size(), 3u);
    for (size_t i = 1; i < bands.size(); ++i) EXPECT_GT(bands[i].first, bands[i - 1].second);
    const TInk ink = InkIn(*wrapped, 10, 10, 130, 130);
    EXPECT_EQ(ink.Outside, 0);
    EXPECT_LT(ink.Right, 128);
}

TEST(SWFPlayerDeviceText, FieldWithoutFontDrawsAtTwelvePoints) {
    // No HasFont: the default device font, 12 points (12 pixels at 20 twips to the pixel).
    auto bitmap = RenderField("device-nofont", "", {.Text = "Hello"}, 200, 60);
    const TInk ink = InkOf(*bitmap);
    EXPECT_GT(ink.Count, 40);
    EXPECT_GT(ink.Bottom - ink.Top + 1, 6);
    EXPECT_LE(ink.Bottom - ink.Top + 1, 13);
    EXPECT_GE(ink.Top, 12);
}

namespace {

struct TStaticCase {
    const char* Name;
    bool FontInfo;   // a DefineFont with a DefineFontInfo, else a DefineFont2 of codes
};

}  // namespace

class SWFPlayerDeviceStaticText : public testing::TestWithParam<TStaticCase> {};

TEST_P(SWFPlayerDeviceStaticText, DrawsTheCharactersOfItsCodeTable) {
    // "Hi" in blue at 30 pixels, with its baseline at (20, 50), in a "_sans" font whose glyphs
    // have no outlines: the codes name the characters, the record's advances place them.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 80);
    const std::vector<uint16_t> codes{u'H', u'i'};
    std::unique_ptr<TSWFDefineFont> font;
    if (GetParam().FontInfo) {
        font = std::make_unique<TSWFDefineFont>();
        auto info = std::make_unique<TSWFDefineFontInfo>();
        info->FontID = 1;
        info->FontName = "_sans";
        info->CodeTable = codes;
        font->FontID = 1;
        for (size_t i = 0; i < codes.size(); ++i) font->GlyphShapeTable.Add(std::make_unique<TSWFGlyphShape>());
        movie->InsertObject(std::move(font));
        movie->InsertObject(std::move(info));
    } else {
        auto font2 = std::make_unique<TSWFDefineFont2>();
        font2->FontID = 1;
        font2->FontName = "_sans";
        font2->CodeTable = codes;
        for (size_t i = 0; i < codes.size(); ++i) font2->GlyphShapeTable.Add(std::make_unique<TSWFGlyphShape>());
        movie->InsertObject(std::move(font2));
    }
    auto text = std::make_unique<TSWFDefineText>();
    text->CharacterID = 2;
    text->TextBounds.SetRect(Rect(400, 400, 1400, 1100));
    auto record = std::make_unique<TSWFTextRecord>();
    record->SetFontId(1);
    record->SetTextHeight(600);
    record->GetTextColor().SetRGB(MakeSWFRGB(0, 0, 255));
    record->SetXOffset(400);
    record->SetYOffset(1000);
    for (uint16_t index : {0, 1}) {
        auto entry = std::make_unique<TSWFGlyphEntry>();
        entry->GlyphIndex = index;
        entry->GlyphAdvance = 440;
        record->GlyphEntries.Add(std::move(entry));
    }
    UpdateGlyphBits(*record, text->GlyphBits, text->AdvanceBits);
    text->TextRecords.Add(std::move(record));
    movie->InsertObject(std::move(text));
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(2);
    place->Depth = 1;
    movie->InsertObject(std::move(place));
    movie->ShowFrame();
    const std::string name = std::string("device-static-") + GetParam().Name;
    auto player = SaveAndLoad(*movie, dir, name);
    auto bitmap = RenderFrame(*player, 200, 80, dir, name);
    // "H" from x = 20, "i" from x = 42; both stand on the baseline at y = 50.
    const TInk h = InkIn(*bitmap, 18, 20, 42, 52), i = InkIn(*bitmap, 42, 20, 60, 52);
    EXPECT_GT(h.Count, 150);
    EXPECT_GT(i.Count, 30);
    EXPECT_EQ(h.Outside - i.Count, 0);
    EXPECT_NEAR(h.Bottom, 49, 1);
    EXPECT_NEAR(h.Bottom - h.Top + 1, 22, 3);   // a capital is about 0.73 em high
    EXPECT_EQ(h.Darkest, (TPixel{0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Fonts, SWFPlayerDeviceStaticText,
                         testing::Values(TStaticCase{"font2", false}, TStaticCase{"fontinfo", true}),
                         [](const testing::TestParamInfo<TStaticCase>& Info) { return std::string(Info.param.Name); });

TEST(SWFPlayerDeviceText, NoFontInstalledDrawsNothing) {
    // In a process whose fontconfig knows no font folder, device text opens no face: the field
    // draws nothing, and rendering, scrolling and text reads go on.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int inkCount = -1;
            {
                testsupport::TempDir dir;
                const std::string config = dir.File("fonts.conf");
                std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
                setenv("FONTCONFIG_FILE", config.c_str(), 1);
                auto movie = NewMovie(200, 60);
                AddDeviceFont(*movie, 1, "_sans");
                AddField(*movie, 2, {.FontId = 1, .Text = "Hello world", .WordWrap = true}, 10, 10, 190, 50, 1);
                AddField(*movie, 3, {.Text = "no font"}, 10, 10, 190, 50, 2);
                movie->ShowFrame();
                auto player = SaveAndLoad(*movie, dir, "device-nofonts");
                TBitmap bitmap;
                player->Render(bitmap, 200, 60);
                inkCount = InkOf(bitmap).Count;
            }
            std::exit(inkCount == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(SWFPlayerDeviceText, FieldInACachedClipStandsOnWholePixels) {
    // A field of system faces in a clip placed between pixels (20.15, 10.85). Cached as a
    // bitmap, the clip moves to the nearest whole pixel, so its frame is the one of the same clip
    // placed at (20, 11) and not cached; drawn as vectors it is not. Text a later frame sets
    // shows in the cached bitmap.
    const auto frames = [](const std::string& Name, const char* Place) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = ScriptPlayer(dir, "device-cached-" + Name, 8,
                                   std::string("this.createEmptyMovieClip(\"c\", 1); c.createTextField(\"f\", 1, 0, 0, 100, 30);"
                                               " c.f.text = \"Hello\"; this.onEnterFrame = function() { c.f.text = \"Help\"; }; ") +
                                       Place,
                                   traced, 140, 50);
        std::pair<std::unique_ptr<TBitmap>, std::unique_ptr<TBitmap>> result;
        result.first = RenderFrame(*player, 140, 50, dir, "device-cached-" + Name + "-1");
        player->Tick();
        result.second = RenderFrame(*player, 140, 50, dir, "device-cached-" + Name + "-2");
        return result;
    };
    const auto whole = frames("whole", "c._x = 20; c._y = 11;");
    const auto cached = frames("cached", "c._x = 20.15; c._y = 10.85; c.cacheAsBitmap = true;");
    const auto vectors = frames("vectors", "c._x = 20.15; c._y = 10.85;");
    EXPECT_GT(InkOf(*whole.first).Count, 20);
    EXPECT_TRUE(SamePixels(*cached.first, *whole.first));
    EXPECT_FALSE(SamePixels(*vectors.first, *whole.first));
    EXPECT_FALSE(SamePixels(*whole.second, *whole.first));
    EXPECT_TRUE(SamePixels(*cached.second, *whole.second));
}

// A field of system faces is measured at the pixel size the stage gives it: its vertical scale
// (its own and its clips') sets the size, its advances are whole pixels of the stage, and its
// horizontal scale only divides them into the field's own space. So with W the width of the text
// at 12 pixels and W24 at 24, both unscaled: stretched twice sideways it measures W / 2, twice
// upwards W24, twice both ways W24 / 2, and in a clip stretched sideways W / 2 again.
TEST(SWFPlayerDeviceText, TextWidthIsMeasuredAtTheStagesPixelSize) {
    const std::string script =
        "this.createTextField(\"f\", 1, 0, 0, 300, 40); f.text = \"Hello world, written wide\"; var w = f.textWidth;"
        " this.createTextField(\"g\", 2, 0, 50, 500, 80); var t = new TextFormat(); t.size = 24;"
        " g.setNewTextFormat(t); g.text = f.text; var w24 = g.textWidth;"
        " f._xscale = 200; var wide = f.textWidth; f._xscale = 100; f._yscale = 200; var tall = f.textWidth;"
        " f._xscale = 200; var both = f.textWidth; f._xscale = f._yscale = 100;"
        " this.createEmptyMovieClip(\"m\", 3); m.createTextField(\"f\", 1, 0, 0, 300, 40); m.f.text = f.text;"
        " m._xscale = 200; var inClip = m.f.textWidth;"
        " trace([w, w24, wide, tall, both, inClip].join(\" \"));";
    for (const uint8_t version : {6, 7, 8}) {
        testsupport::TempDir dir;
        std::string traced;
        ScriptPlayer(dir, "device-scaled-width-" + std::to_string(version), version, script, traced, 100, 100);
        std::istringstream in(traced);
        double w = 0, w24 = 0, wide = 0, tall = 0, both = 0, inClip = 0;
        ASSERT_TRUE(in >> w >> w24 >> wide >> tall >> both >> inClip) << traced;
        EXPECT_GT(w, 60) << traced;
        EXPECT_EQ(wide, std::floor(w / 2)) << version << ": " << traced;
        EXPECT_EQ(tall, w24) << version << ": " << traced;
        EXPECT_EQ(both, std::floor(w24 / 2)) << version << ": " << traced;
        EXPECT_EQ(inClip, std::floor(w / 2)) << version << ": " << traced;
    }
}

// In system faces a line break counts as a blank at the end of its line does: textWidth and
// autoSize take it with the face's space advance on a line aligned left, not on one centred.
TEST(SWFPlayerDeviceText, ALineBreakIsMeasuredAsABlank) {
    const std::string script =
        "this.createTextField(\"f\", 1, 0, 0, 300, 40); f.text = \"ab\"; var plain = f.textWidth;"
        " f.text = \"ab \"; var blank = f.textWidth; f.text = \"ab\\n\"; var broken = f.textWidth;"
        " f.autoSize = \"left\"; var fitted = f._width;"
        " this.createTextField(\"g\", 2, 0, 50, 300, 40); var t = new TextFormat(); t.align = \"center\";"
        " g.setNewTextFormat(t); g.text = \"ab\\n\"; var centred = g.textWidth;"
        " trace([plain, blank, broken, fitted, centred].join(\" \"));";
    for (const uint8_t version : {6, 7, 8}) {
        testsupport::TempDir dir;
        std::string traced;
        ScriptPlayer(dir, "device-line-break-" + std::to_string(version), version, script, traced, 100, 100);
        std::istringstream in(traced);
        double plain = 0, blank = 0, broken = 0, fitted = 0, centred = 0;
        ASSERT_TRUE(in >> plain >> blank >> broken >> fitted >> centred) << traced;
        EXPECT_GT(blank, plain) << version << ": " << traced;
        EXPECT_EQ(broken, blank) << version << ": " << traced;
        EXPECT_EQ(fitted, broken + 4) << version << ": " << traced;
        EXPECT_EQ(centred, plain) << version << ": " << traced;
    }
}

// Drawn, such a field keeps its glyphs' shapes: stretched twice sideways its ink is as wide and
// as high as unscaled; stretched twice upwards it is the ink of the text at 24 pixels.
TEST(SWFPlayerDeviceText, StretchedFieldDrawsItsTextUnstretched) {
    const auto ink = [](const std::string& Name, const std::string& Setup) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = ScriptPlayer(dir, "device-stretched-" + Name, 8,
                                   "this.createTextField(\"f\", 1, 10, 10, 150, 40); var t = new TextFormat(); t.size = 12;"
                                   " f.setNewTextFormat(t); f.text = \"Hello\"; " + Setup,
                                   traced, 400, 120);
        return InkOf(*RenderFrame(*player, 400, 120, dir, "device-stretched-" + Name));
    };
    const TInk plain = ink("plain", ""), wide = ink("wide", "f._xscale = 200;");
    const TInk tall = ink("tall", "f._yscale = 200;"), large = ink("large", "t.size = 24; f.setTextFormat(t);");
    ASSERT_GT(plain.Count, 20);
    EXPECT_NEAR(wide.Right - wide.Left, plain.Right - plain.Left, 1);
    EXPECT_NEAR(wide.Bottom - wide.Top, plain.Bottom - plain.Top, 1);
    EXPECT_NEAR(tall.Right - tall.Left, large.Right - large.Left, 1);
    EXPECT_NEAR(tall.Bottom - tall.Top, large.Bottom - large.Top, 1);
    EXPECT_GT(tall.Right - tall.Left, (plain.Right - plain.Left) * 3 / 2);
}

// A line of a system face stands on a baseline the font's ascent below the field's top gutter:
// the ascent as the font gives it, at the field's height, cut down to whole twips. At 1000
// pixels a capital I's flat foot on that baseline shows it to the twip: the last row of ink is
// the last whose middle lies above the baseline. The field is placed so that the baseline falls
// two twips below a row's middle, then two twips above the next, which an ascent a few twips off
// (one read from the face at a drawing size, in whole pixels) moves to another row.
TEST(SWFPlayerDeviceText, BaselineLiesTheFontsAscentBelowTheGutter) {
    LOGFONTA logFont;
    logFont.lfHeight = -(1 << 20);
    logFont.lfWeight = FW_NORMAL;
    SetFaceName(logFont, "sans-serif");
    HFONT face = CreateFontIndirect(logFont);
    TEXTMETRICA metrics;
    const bool measured = face && GetTextMetrics(face, metrics);
    if (face) DeleteObject(face);
    if (!measured) GTEST_SKIP() << "no sans-serif face";
    constexpr int kHeight = 20000;   // twips
    const int32_t ascent = int32_t(std::floor(double(metrics.tmAscent) / (1 << 20) * kHeight));
    for (const int32_t baseline : {612, 608}) {   // twips from the stage's top
        SCOPED_TRACE(baseline);
        testsupport::TempDir dir;
        const std::string name = "device-baseline-" + std::to_string(baseline);
        auto movie = NewMovie(420, 60);
        AddDeviceFont(*movie, 1, "_sans");
        AddField(*movie, 2, {.FontId = 1, .Height = kHeight / 20, .Text = "I"}, 0, 0, 420, 1400, 1)
            .GetMatrix()
            .SetTranslate(0, baseline - 40 - ascent);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(TSWFQuality::Low);
        auto bitmap = RenderFrame(*player, 420, 60, dir, name);
        const TInk ink = InkOf(*bitmap);
        ASSERT_GT(ink.Count, 100);
        EXPECT_EQ(ink.Bottom, (baseline - 10 - 1) / 20);
    }
}

namespace {

// A native outline of one contour (16.16 pixels, y up, at an em of 2048 pixels): from (0, 0) the
// lines to each of Lines, then one quadratic curve through Control back to End.
std::vector<uint8_t> NativeOutline(const std::vector<std::pair<double, double>>& Lines, std::pair<double, double> Control,
                                   std::pair<double, double> End) {
    std::vector<uint8_t> buffer(sizeof(TTPOLYGONHEADER));
    const auto put = [&](const void* Data, size_t Size) {
        const auto* bytes = static_cast<const uint8_t*>(Data);
        buffer.insert(buffer.end(), bytes, bytes + Size);
    };
    const auto point = [&](std::pair<double, double> P) {
        const int32_t fixed[2] = {int32_t(std::lround(P.first * 65536)), int32_t(std::lround(P.second * 65536))};
        put(fixed, sizeof(fixed));
    };
    const uint16_t line[2] = {TT_PRIM_LINE, uint16_t(Lines.size())};
    put(line, sizeof(line));
    for (const auto& p : Lines) point(p);
    const uint16_t spline[2] = {TT_PRIM_QSPLINE, 2};
    put(spline, sizeof(spline));
    point(Control);
    point(End);
    TTPOLYGONHEADER header{uint32_t(buffer.size()), TT_POLYGON_TYPE, {}};
    std::memcpy(buffer.data(), &header, sizeof(header));
    return buffer;
}

// The points a glyph shape visits, in order, from its first move.
std::vector<std::pair<int32_t, int32_t>> ShapePoints(const TSWFGlyphShape& Shape) {
    std::vector<std::pair<int32_t, int32_t>> points;
    int32_t x = 0, y = 0;
    for (const TSWFShapeRecord* record : Shape) {
        if (const auto* move = dynamic_cast<const TSWFStyleChangeRecord*>(record); move && move->StateMoveTo) {
            x = move->DeltaX;
            y = move->DeltaY;
        } else if (const auto* edge = dynamic_cast<const TSWFStraightEdgeRecord*>(record)) {
            x += edge->DeltaX;
            y += edge->DeltaY;
        } else {
            ADD_FAILURE() << "a glyph record that is neither a move nor a straight edge";
        }
        points.emplace_back(x, y);
    }
    return points;
}

// A box 512 x 1024 pixels of the face's em whose right side bends out to a control point Bend
// pixels beyond it, at its middle height.
std::vector<uint8_t> BentBox(double Bend) { return NativeOutline({{0, 1024}, {512, 1024}}, {512 + Bend, 512}, {512, 0}); }

}  // namespace

// A system face's curve becomes straight pieces cut in its em: equal steps of its parameter, as
// few as keep each piece's middle within a 512th of the em (40 units of 20480) of its chord's
// middle, a step of 1/n straying |P0 - 2C + P1| / 4n^2. Ten units to a pixel of the 2048-pixel
// em, y down. A side bent by 8 pixels strays 4 (40 units) and stays one line; by 8.5 it takes
// two, meeting at the curve's middle (5162.5, -5120), rounded half away. A half-em "D" whose
// control lies 1024 pixels out strays 5120 units: 11 steps would stray 42.3, 12 stray 35.6.
TEST(SWFPlayerDeviceText, SystemFaceCurvesAreCutIntoStraightPiecesInTheEm) {
    using TPoints = std::vector<std::pair<int32_t, int32_t>>;
    const std::pair<std::vector<uint8_t>, TPoints> cases[] = {
        {BentBox(8), {{0, 0}, {0, -10240}, {5120, -10240}, {5120, 0}, {0, 0}}},
        {BentBox(8.5), {{0, 0}, {0, -10240}, {5120, -10240}, {5163, -5120}, {5120, 0}, {0, 0}}},
        {NativeOutline({{0, 1024}}, {1024, 512}, {0, 0}),
         {{0, 0}, {0, -10240}, {1564, -9387}, {2844, -8533}, {3840, -7680}, {4551, -6827}, {4978, -5973}, {5120, -5120},
          {4978, -4267}, {4551, -3413}, {3840, -2560}, {2844, -1707}, {1564, -853}, {0, 0}}},
    };
    for (const auto& [outline, expected] : cases) EXPECT_EQ(ShapePoints(*DeviceGlyphShape(outline)), expected);
}

// The bent boxes as the glyph of a font, at 512 pixels to the em and low quality, where a pixel is
// covered when its middle lies inside: the box spans x 2 to 130 and y 2 to 258 (its top the
// ascent, half the em, under the field's two-pixel gutter). Bent by 8, the curve would reach
// x 131 at y 130 and cover the middle of pixel (130, 130); its one straight piece leaves it
// white. Bent by 8.5, the two pieces meet at x 131.075 and cover it, but not (131, 130).
TEST(SWFPlayerDeviceText, PixelsBetweenASystemFaceCurveAndItsPiecesStayWhite) {
    for (const auto& [bend, covered] : {std::pair{8.0, false}, {8.5, true}}) {
        SCOPED_TRACE(bend);
        testsupport::TempDir dir;
        auto movie = NewMovie(300, 300);
        auto font = std::make_unique<TSWFDefineFont3>();
        font->FontID = 1;
        font->FontName = "Bent";
        font->FontFlagsHasLayout = font->FontFlagsWideCodes = true;
        font->FontAscent = 10240;
        font->CodeTable = {u'a'};
        font->FontAdvanceTable = {6000};
        auto bounds = std::make_unique<TSWFRect>();
        bounds->SetRect(Rect(0, -10240, 5200, 0));
        font->FontBoundsTable.Add(std::move(bounds));
        font->GlyphShapeTable.Add(DeviceGlyphShape(BentBox(bend)));
        movie->InsertObject(std::move(font));
        AddField(*movie, 2, {.FontId = 1, .Height = 512, .Text = "a", .UseOutlines = true}, 0, 0, 300, 300, 1);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "device-bent");
        player->SetQuality(TSWFQuality::Low);
        auto bitmap = RenderFrame(*player, 300, 300, dir, "device-bent");
        const TPixel black{0, 0, 0}, white{255, 255, 255};
        EXPECT_EQ(PixelAt(*bitmap, 1, 130), white);
        EXPECT_EQ(PixelAt(*bitmap, 2, 130), black);
        EXPECT_EQ(PixelAt(*bitmap, 129, 130), black);
        EXPECT_EQ(PixelAt(*bitmap, 130, 130), covered ? black : white);
        EXPECT_EQ(PixelAt(*bitmap, 131, 130), white);
        EXPECT_EQ(PixelAt(*bitmap, 60, 1), white);
        EXPECT_EQ(PixelAt(*bitmap, 60, 2), black);
        EXPECT_EQ(PixelAt(*bitmap, 60, 257), black);
        EXPECT_EQ(PixelAt(*bitmap, 60, 258), white);
    }
}
