// The player on hostile movies: the inputs its fuzz target turned up (tests/data/fuzz) each load
// or fail and are captured, played and clicked as the target does; memory errors are caught by the
// sanitizer build that runs them. The seed movies of the fuzz target are written here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/JPEG.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsMorph.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/FlashObjectsTexts.h"
#include "player/fuzz/SWFPlayerFuzzDrive.h"
#include "player/tests/PlayerTestUtil.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsFilters.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsPush.h"
#include "swf/SWFObjectsVideo.h"

using namespace playertest;

namespace {

namespace fs = std::filesystem;

// Gathers the inputs to replay: every regular file directly inside the fuzz folder under
// FW_TEST_DATA. Subfolders are not entered. If the folder does not exist, the list is empty and
// the regression test runs no iterations.
std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(FW_TEST_DATA) / "fuzz";
    if (fs::is_directory(folder))
        for (const auto& item : fs::directory_iterator(folder))
            if (item.is_regular_file()) files.push_back(item.path());
    // directory_iterator yields entries in no specified order. Sorting by path makes each run
    // replay the files in the same order, so a failure shows up at the same point every time.
    std::sort(files.begin(), files.end());
    return files;
}

// A rectangle shape of a bitmap fill of image Id (20 twips to the pixel), FillType as given.
std::unique_ptr<TSWFDefineShape> BitmapRect(uint16_t ShapeId, uint16_t Id, uint8_t FillType, int Width, int Height) {
    // Builds a Width × Height pixel rectangle as a DefineShape whose one fill style is the bitmap
    // fill. For example, 16 × 12 pixels gives bounds of 320 × 240 twips.
    auto shape = std::make_unique<TSWFDefineShape>();
    shape->ShapeId = ShapeId;
    shape->ShapeBounds.SetRect(Rect(0, 0, Width * 20, Height * 20));
    auto fill = std::make_unique<TSWFImageFill>();
    fill->FillType = FillType;
    fill->BitmapID = Id;
    fill->Matrix.SetScale(10, 10);
    shape->FillStyles.Add(std::move(fill));
    auto move = std::make_unique<TSWFStyleChangeRecord>();
    // The style-change record starts the path with a move and selects fill style 1. Style indices
    // in a shape's edge records count from one, so 1 is the single style added above.
    move->StateMoveTo = true;
    move->SetFillStyle0(1);
    shape->Edges.Add(std::move(move));
    // Four straight edges go down by Height, right by Width, up and left. Their deltas sum to
    // zero, so the outline closes where it began. For 16 × 12 pixels the edges are (0, 240), (320,
    // 0), (0, −240) and (−320, 0) twips.
    for (auto [dx, dy] : {std::pair{0, Height * 20}, {Width * 20, 0}, {0, -Height * 20}, {-Width * 20, 0}}) {
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = dx;
        edge->DeltaY = dy;
        shape->Edges.Add(std::move(edge));
    }
    // The end-shape record closes the shape's record list; without it the edge list would have no
    // terminator.
    shape->Edges.Add(std::make_unique<TSWFEndShapeRecord>());
    return shape;
}

// Inserts a PlaceObject2 tag straight into the tag stream at the current position. Calls must
// therefore come after the tag defining character Id. X and Y are in pixels and are turned into
// twips, so (16, 16) becomes a translation of (320, 320).
void Place(TFlashMovie& Movie, uint16_t Id, uint16_t Depth, int X, int Y) {
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(Id);
    place->Depth = Depth;
    place->GetMatrix().SetTranslate(X * 20, Y * 20);
    Movie.InsertObject(std::move(place));
}

// Adds an Arial font to Movie through a LOGFONTA; Device is passed on to AddFont unchanged. The
// negative lfHeight follows the Windows convention of giving the character height rather than the
// cell height.
TFlashFont* EmbeddedArial(TFlashMovie& Movie, bool Device) {
    LOGFONTA font;
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    return Movie.AddFont(font, Device);
}

// Appends one filter of each of the eight kinds named here, in this fixed order, with whatever
// defaults AddFilter gives them.
void AddFilters(TSWFFilterList& List) {
    for (uint8_t kind : {filterDropShadow, filterBlur, filterGlow, filterBevel, filterGradientGlow, filterConvolution,
                         filterColorMatrix, filterGradientBevel})
        List.AddFilter(kind);
}

}  // namespace

// Each saved input goes through the same loading, capturing, playing and clicking as the fuzz
// target. The result of PlayLikeTheCapture is ignored, because an input that is rejected passes as
// well. The test only fails through a crash or through what the sanitizer build reports.
TEST(SWFPlayerFuzzRegression, EveryFoundInputLoadsOrFailsCleanly) {
    for (const fs::path& file : Fixtures()) {
        // The trace puts the file name into any failure message raised while that input plays.
        SCOPED_TRACE(file.filename().string());
        const TBytes bytes = testsupport::ReadFile(file.string());
        playerfuzz::PlayLikeTheCapture(bytes.data(), bytes.size());
    }
}

// Writes seed movies for the fuzz target into $PLAYER_CORPUS_OUT: shapes, gradients and morphs;
// every kind of bitmap; static, device, dynamic, HTML and input texts; buttons; sprites with clip
// depths; filters, blend modes and PlaceObject3 flags; scripts; video. Compressed and not. (The
// player tests' own movies are copied there too, by SaveAndLoad.)
TEST(SWFPlayerFuzzCorpus, WriteSeedMovies) {
    // With the variable unset or empty, the whole test is skipped, so ordinary test runs write no
    // files.
    const char* folder = std::getenv("PLAYER_CORPUS_OUT");
    if (folder == nullptr || *folder == 0) GTEST_SKIP() << "PLAYER_CORPUS_OUT is not set";
    // create_directories also makes missing parent folders and does nothing if the folder already
    // exists.
    fs::create_directories(folder);
    // Each seed is built with MakeData, saved, read back from disk and played as the fuzz target
    // plays it. Here the result is expected to be true, so every seed written has been shown to
    // load and play; a seed the player rejects fails the test under its name.
    const auto save = [&](TFlashMovie& Movie, const std::string& Name) {
        const std::string file = (fs::path(folder) / (Name + ".swf")).string();
        Movie.MakeData();
        Movie.SaveToFile(file);
        const TBytes bytes = testsupport::ReadFile(file);
        EXPECT_TRUE(playerfuzz::PlayLikeTheCapture(bytes.data(), bytes.size())) << Name;
    };

    // Only the shapes and bitmaps movies are written twice: once with compression off, suffixed
    // "-fws", and once on, suffixed "-cws". The movies after this loop get no SetCompressed call.
    for (bool compressed : {false, true}) {
        const std::string suffix = compressed ? "-cws" : "-fws";
        {
            // Shapes, lines and gradients; a morph between two gradients.
            auto movie = NewMovie(40, 30, 12, 8);
            movie->SetCompressed(compressed);
            TFlashShape* rect = movie->AddRectangle(1, 1, 20, 12);
            // The gradient has three stops. The middle stop has alpha 128, so the fill exercises
            // partial transparency between two opaque ends.
            rect->SetLinearGradient({MakeSWFRGBA(255, 0, 0, 255), MakeSWFRGBA(0, 255, 0, 128), MakeSWFRGBA(0, 0, 255, 255)}, 30);
            rect->SetLineStyle(2, MakeSWFRGBA(0, 0, 0, 255));
            TFlashShape* round = movie->AddRoundRect(4, 4, 30, 26, 5);
            round->SetRadialGradient({MakeSWFRGBA(255, 255, 0, 255), MakeSWFRGBA(0, 0, 255, 64)}, 30, 70);
            TFlashShape* ellipse = movie->AddEllipse(10, 8, 38, 28);
            ellipse->SetSolidFill(MakeSWFRGBA(10, 200, 10, 160));
            TFlashShape* line = movie->AddLine(0, 29, 39, 0);
            line->SetLineStyle(3, MakeSWFRGBA(200, 0, 200, 255));
            TFlashShape* curve = movie->AddCubicBezier(TPoint{0, 0}, TPoint{40, 0}, TPoint{0, 30}, TPoint{40, 30});
            curve->SetLineStyle(1, MakeSWFRGBA(0, 0, 0, 255));
            // The morph goes from the rectangle (0, 0, 10, 10) to (5, 5, 20, 15). Its colour moves
            // from opaque red to blue with alpha 100.
            TFlashMorphShape* morph = AddRectangleMorph(*movie, {0, 0, 10, 10}, {5, 5, 20, 15}, MakeSWFRGBA(255, 0, 0, 255),
                                                        MakeSWFRGBA(0, 0, 255, 100));
            movie->PlaceObject(rect, 1);
            movie->PlaceObject(round, 2)->SetRotate(20);
            movie->PlaceObject(ellipse, 3);
            movie->PlaceObject(line, 4);
            movie->PlaceObject(curve, 5)->SetScale(0.5f, 2);
            // The ratio runs from 0, the start shape, to 65535, the end shape. The three frames
            // show 0, then 40000 (about 61% of the way), then 65535.
            movie->PlaceObject(morph, 6)->SetRatio(0);
            movie->ShowFrame();
            // Placing by depth alone changes the morph already at depth 6 rather than adding a
            // character, so frames two and three vary only its ratio.
            movie->PlaceObject(6)->SetRatio(40000);
            // The ellipse at depth 3 leaves in frame two. The later frames then play with one
            // object fewer.
            movie->RemoveObject(3, nullptr);
            movie->ShowFrame();
            movie->PlaceObject(6)->SetRatio(65535);
            movie->ShowFrame();
            save(*movie, "seed-shapes" + suffix);
        }
        {
            // Bitmaps: JPEG with shared tables, JPEG, JPEG with alpha, colour-mapped and 32-bit
            // lossless images, under repeating, clipped and smoothed fills.
            auto movie = NewMovie(48, 32, 12, 8);
            movie->SetCompressed(compressed);
            const TBytes jpeg = RampJPEG();
            // The JPEG is split into its tables and its image. The tables go into a JPEGTables tag
            // inserted before the DefineBits that holds only the image and relies on those shared
            // tables.
            const TSplitJPEG split = SplitJPEG(jpeg, true);
            auto tablesTag = std::make_unique<TSWFJPEGTables>();
            tablesTag->Data = split.Tables;
            movie->InsertObject(std::move(tablesTag));
            auto bits = std::make_unique<TSWFDefineBits>();
            bits->CharacterID = 900;
            bits->Data = split.Image;
            movie->InsertObject(std::move(bits));
            auto jpeg2 = std::make_unique<TSWFDefineBitsJPEG2>();
            jpeg2->CharacterID = 901;
            jpeg2->Data = jpeg;
            movie->InsertObject(std::move(jpeg2));
            auto jpeg3 = std::make_unique<TSWFDefineBitsJPEG3>();
            jpeg3->CharacterID = 902;
            jpeg3->Data = jpeg;
            // The alpha plane is 128 bytes rising by 2 from 0 to 254. It is zlib-compressed, as
            // DefineBitsJPEG3 carries its alpha.
            TBytes alpha(16 * 8);
            for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 2);
            jpeg3->AlphaData = ZCompressBytes(alpha.data(), alpha.size());
            movie->InsertObject(std::move(jpeg3));
            auto mapped = std::make_unique<TSWFDefineBitsLossless>();
            mapped->CharacterID = 903;
            mapped->BitmapFormat = 3;
            mapped->BitmapWidth = 3;
            mapped->BitmapHeight = 2;
            // This field holds the colour count minus one, so 1 means the two entries the data
            // starts with. The table takes 2 × 3 bytes and the two rows of three index bytes are
            // padded to 4 bytes each: 14 bytes in all, the length of mappedData.
            mapped->BitmapColorTableSize = 1;
            // Two RGB entries, then rows padded to four bytes.
            const uint8_t mappedData[] = {255, 0, 0, 0, 0, 255, 0, 1, 0, 0, 1, 0, 1, 0};
            mapped->Data = ZCompressBytes(mappedData, sizeof mappedData);
            movie->InsertObject(std::move(mapped));
            auto argb = std::make_unique<TSWFDefineBitsLossless2>();
            argb->CharacterID = 904;
            argb->BitmapFormat = 5;
            argb->BitmapWidth = 2;
            argb->BitmapHeight = 2;
            // A 2 × 2 image at four bytes per pixel needs 16 bytes, which is the length of
            // argbData.
            const uint8_t argbData[] = {255, 255, 0, 0, 128, 0, 128, 0, 255, 0, 0, 255, 0, 0, 0, 0};
            argb->Data = ZCompressBytes(argbData, sizeof argbData);
            movie->InsertObject(std::move(argb));
            // There is one fill type per image, 900 to 904 in turn; the fifth image, the 32-bit
            // one, gets a repeating fill again.
            const uint8_t fills[] = {fillClipBitmap, fillTileBitmap, fillNonSmoothClipBitmap, fillNonSmoothTileBitmap,
                                     fillTileBitmap};
            // Shape 910 + i fills with bitmap 900 + i and is placed at depth i + 1 on a grid three
            // wide. For example, i = 4 lands at column 1, row 1, that is at (16, 16) pixels.
            for (uint16_t i = 0; i < 5; ++i) {
                movie->InsertObject(BitmapRect(uint16_t(910 + i), uint16_t(900 + i), fills[i], 16, 12));
                Place(*movie, uint16_t(910 + i), uint16_t(i + 1), (i % 3) * 16, (i / 3) * 16);
            }
            movie->ShowFrame();
            save(*movie, "seed-bitmaps" + suffix);
        }
    }
    {
        // Texts: embedded and device static texts, a dynamic HTML field, a bordered input field
        // and a password field, which the script then changes.
        auto movie = NewMovie(80, 60, 12, 8);
        // Only the embedded font gets glyphs, and AddChars covers every character the texts below
        // use: "Hi", "o", "AB" and the space. The device font gets none.
        TFlashFont* embedded = EmbeddedArial(*movie, false);
        embedded->AddChars("Hio AB");
        TFlashFont* device = EmbeddedArial(*movie, true);
        movie->PlaceObject(movie->AddText(u"Hi", 0xFF000000, embedded, TPoint{2, 2}, 0), 1);
        movie->PlaceObject(movie->AddText(u"Hi o", 0xFF0000FF, device, Rect(40, 2, 78, 20)), 2);
        // The markup sets an alignment, bold and a font colour, so the HTML path parses and lays
        // out more than plain text.
        TFlashText* html = movie->AddDynamicText("page", u"<p align=\"right\"><b>Hi</b> <font color=\"#ff0000\">o</font></p>",
                                                 0xFF000000, embedded, Rect(2, 20, 40, 40));
        html->SetHTML(true);
        html->SetUseOutlines(true);
        movie->PlaceObject(html, 3)->SetName("page");
        TFlashText* input = movie->AddDynamicText("typed", u"AB", 0xFF000000, embedded, Rect(2, 42, 78, 58));
        input->SetUseOutlines(true);
        // The field is multiline, wrapping, bordered and editable, with at most 12 characters. The
        // script's "Hi Hi Hi" is 8 characters, within that limit.
        input->Multiline = input->WordWrap = true;
        input->Border = true;
        input->ReadOnly = false;
        input->SetMaxLength(12);
        movie->PlaceObject(input, 4)->SetName("field");
        // The password field uses the device font, so masked text is drawn with a font that has no
        // embedded glyphs.
        TFlashText* password = movie->AddDynamicText("secret", u"AB", 0xFF000000, device, Rect(42, 20, 78, 40));
        password->Password = true;
        password->ReadOnly = false;
        movie->PlaceObject(password, 5);
        // The script addresses "field" and "page" by the instance names set by SetName above. It
        // replaces text, scrolls, rewrites the HTML, moves focus and selects characters 1 to 3.
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "field.text = \"Hi Hi Hi\"; field.scroll = 2; page.htmlText = \"<i>o</i><br>H\"; Selection.setFocus(field);"
            "Selection.setSelection(1, 3); field.onChanged = function() { n++; };"));
        movie->ShowFrame();
        save(*movie, "seed-texts");
    }
    {
        // Buttons: a simple one with a release block, an advanced one with blocks on every
        // transition and a key press, and a button cxform.
        auto movie = NewMovie(60, 40, 12, 7);
        // Three squares differ only in colour. For i = 0, 1 and 2 the colours are (0, 200, 255),
        // (80, 200, 175) and (160, 200, 95).
        uint16_t ids[3];
        for (int i = 0; i < 3; ++i) {
            TFlashShape* square = movie->AddRectangle(0, 0, 20, 20);
            square->SetSolidColor(MakeSWFRGB(uint8_t(80 * i), 200, uint8_t(255 - 80 * i)));
            ids[i] = square->GetCharacterID();
        }
        for (bool advanced : {false, true}) {
            TFlashButton* button = movie->AddButton(false, advanced);
            TSWFBasedButton& tag = button->GetButton();
            // Square 0 serves both as the up state and as the hit area that receives the mouse;
            // square 1 is the over state and square 2 the down state.
            const uint8_t states[] = {bsUp | bsHitTest, bsOver, bsDown};
            for (int i = 0; i < 3; ++i) tag.AddButtonRecord(ids[i]).ButtonState = states[i];
            // The records are numbered 0 to 2 in the order they were added, and get depths 1 to 3.
            for (int i = 0; i < 3; ++i) tag.GetButtonRecord(i)->Depth = uint16_t(i + 1);
            if (advanced) {
                // The advanced button gets one block per condition, compiled from text. The simple
                // button instead gets a raw action list: Push of "e" and "simple", then
                // SetVariable, which pops the value and the name, so releasing it sets e to
                // "simple".
                EXPECT_TRUE(button->CompileButtonActionsFromText(
                    "on (rollOver) { e = \"over\"; } on (press) { e = \"press\"; gotoAndStop(2); }"
                    "on (release, releaseOutside) { e = \"release\"; play(); } on (keyPress \"a\") { e = \"a\"; }"
                    "on (keyPress \"<Enter>\") { nextFrame(); }"));
            } else {
                auto push = std::make_unique<TSWFActionPush>();
                push->AddValue(Variant("e"));
                push->AddValue(Variant("simple"));
                tag.Actions.Add(std::move(push));
                tag.Actions.Add(std::make_unique<TSWFActionSetVariable>());
            }
            // The simple button sits at depth 1 at x 2, and the advanced one at depth 2 at x 30;
            // both are at y 10.
            movie->PlaceObject(button, uint16_t(advanced ? 2 : 1))->SetTranslate(advanced ? 30 : 2, 10);
        }
        // Two frames are shown so that gotoAndStop(2) and nextFrame in the advanced button have a
        // second frame to reach.
        movie->ShowFrame();
        movie->ShowFrame();
        save(*movie, "seed-buttons");
    }
    {
        // Sprites: a nested sprite of three frames with a label and a goto, placed twice, one
        // copy under a clipping mask; objects removed and replaced.
        auto movie = NewMovie(60, 40, 12, 6);
        TFlashShape* red = movie->AddRectangle(0, 0, 12, 12);
        red->SetSolidColor(MakeSWFRGB(255, 0, 0));
        TFlashShape* blue = movie->AddEllipse(0, 0, 30, 20);
        blue->SetSolidColor(MakeSWFRGB(0, 0, 255));
        TFlashSprite* inner = movie->AddSprite();
        // The inner sprite moves the red square over three frames: at the origin, then (4, 0),
        // then (8, 2). The goto in its third frame sends it back to frame 0.
        inner->PlaceObject(red, 1);
        inner->ShowFrame();
        // Placing at a depth that is already filled changes the red square there rather than
        // adding another.
        inner->PlaceObjectAtDepth(1)->SetTranslate(4, 0);
        inner->ShowFrame();
        inner->PlaceObjectAtDepth(1)->SetTranslate(8, 2);
        inner->GetFrameActions().EmitGotoFrame(0);
        inner->ShowFrame();
        TFlashSprite* outer = movie->AddSprite();
        // The outer sprite holds the inner one under the name "inner" and the blue ellipse at half
        // scale. The ellipse is removed in its second frame.
        outer->PlaceObject(inner, 1)->SetName("inner");
        outer->PlaceObject(blue, 2)->SetScale(0.5f, 0.5f);
        outer->ShowFrame();
        outer->RemoveObject(2, nullptr);
        outer->ShowFrame();
        TFlashShape* mask = movie->AddEllipse(0, 0, 30, 30);
        mask->SetSolidColor(MakeSWFRGB(0, 0, 0));
        // A mask at depth 1 with clip depth 3 clips the objects at depths 2 and 3, so the outer
        // sprite and the blue ellipse are masked. The copy at depth 4 is not.
        movie->PlaceObject(mask, 1)->SetClipDepth(3);
        movie->PlaceObject(outer, 2)->SetName("masked");
        movie->PlaceObject(blue, 3);
        movie->PlaceObject(outer, 4)->SetTranslate(30, 10);
        movie->ShowFrame();
        // In the second frame the red square takes depth 3 in place of the ellipse and so is still
        // clipped by the mask.
        movie->RemoveObject(3, nullptr);
        movie->PlaceObject(red, 3);
        movie->ShowFrame();
        save(*movie, "seed-sprites");
    }
    {
        // Effects: every filter, blend modes, bitmap caching, an opaque background and a hidden
        // placement, all in PlaceObject3 tags.
        auto movie = NewMovie(60, 40, 12, 8);
        TFlashShape* square = movie->AddRectangle(0, 0, 16, 16);
        square->SetSolidFill(MakeSWFRGBA(200, 100, 50, 200));
        TFlashSprite* sprite = movie->AddSprite();
        sprite->PlaceObject(square, 1);
        sprite->ShowFrame();
        // Even i places the square and odd i the sprite. Each is moved by (10i, 5i) and given
        // blend mode 2 + 3i, that is 2, 5, 8, 11 and 14.
        for (uint16_t i = 0; i < 5; ++i) {
            TFlashPlaceObject* place = movie->PlaceObject(i % 2 ? static_cast<TFlashVisualObject*>(sprite) : square, uint16_t(i + 1));
            place->SetTranslate(i * 10, i * 5);
            place->SetBlendMode(uint8_t(2 + i * 3));
            TSWFPlaceObject3& record = place->PlaceRecord();
            // The first placement carries all eight filter kinds at once.
            if (i == 0) AddFilters(record.GetFilterList());
            if (i == 1) {
                // The cast relies on AddFilter(filterBlur) returning a blur filter. Its blur sizes
                // and pass count are then raised above the defaults.
                auto& blur = static_cast<TSWFBlurFilter&>(*record.GetFilterList().AddFilter(filterBlur));
                blur.BlurX = blur.BlurY = 6;
                blur.Passes = 3;
            }
            if (i == 2) {
                // The cache flag and the opaque-background flag each have to be set for their
                // values on the next lines to take effect.
                record.PlaceFlagHasCacheAsBitmap = true;
                record.BitmapCache = 1;
                record.PlaceFlagOpaqueBackground = true;
                record.BackgroundColor = 0xFF00FF00;
            }
            if (i == 3) {
                // Setting the visible flag with Visible 0 writes a placement that is present but
                // hidden.
                record.PlaceFlagHasVisible = true;
                record.Visible = 0;
            }
        }
        movie->ShowFrame();
        save(*movie, "seed-effects");
    }
    {
        // Scripts: functions, with, try, properties, the drawing methods, text fields, clips made
        // and copied, listeners, loops and frame events over two frames.
        auto movie = NewMovie(60, 40, 12, 8);
        TFlashSprite* sprite = AddRectangleSprite(*movie, 10, 10, MakeSWFRGB(0, 128, 255));
        sprite->ShowFrame();
        // The sprite is exported as "box" so that attachMovie("box", …) in the script can make
        // copies at run time. It is given its frame before the export.
        movie->AddExportAssets("box", sprite->GetCharacterID());
        TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
        place->SetName("clip");
        // The clip events belong to the instance named "clip", which the frame script also
        // addresses with with, setProperty and tellTarget.
        EXPECT_TRUE(place->CompileClipActionsFromText(
            "onClipEvent (enterFrame) { _x = (_x + 3) % 50; } onClipEvent (mouseDown) { _alpha = 50; }"
            "onClipEvent (keyDown) { _rotation += 15; }"));
        // A worked case: fact(i % 5) for i from 0 to 9 gives 1, 1, 2, 6, 24 twice, so total is 68.
        // The while loop stops n at 105, and the do-while then counts it down to 90.
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "function fact(n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
            "var total = 0; for (var i = 0; i < 10; i++) { total += fact(i % 5); }\n"
            "var list = [3, 1, 2]; list.sort(); list.push(\"x\"); s = list.join(\"-\").toUpperCase();\n"
            "var o = {a: 1, b: \"two\"}; for (var k in o) { s += k; }\n"
            "with (clip) { _xscale = 150; _y = 12; }\n"
            "try { throw \"oops\"; } catch (e) { caught = e; } finally { done = true; }\n"
            "setProperty(\"clip\", _alpha, 80); w = getProperty(\"clip\", _width);\n"
            "_root.createEmptyMovieClip(\"pen\", 10); pen.lineStyle(2, 0xFF0000, 100);"
            "pen.beginFill(0x00FF00, 50); pen.moveTo(5, 5); pen.lineTo(40, 5); pen.curveTo(50, 30, 5, 30); pen.endFill();\n"
            "_root.createTextField(\"label\", 11, 2, 20, 50, 15); label.text = \"made\"; label.border = true;"
            "label.background = true; label.backgroundColor = 0xFFFF00;\n"
            "clip.duplicateMovieClip(\"copy\", 12); copy._x = 30; attachMovie(\"box\", \"attached\", 13); attached._y = 25;\n"
            "attached.onEnterFrame = function() { this._rotation += 10; };\n"
            "var watcher = new Object(); watcher.onKeyDown = function() { key = Key.getCode(); }; Key.addListener(watcher);\n"
            "var n = 0; while (n < 100) { n += 7; } do { n--; } while (n > 90);\n"
            "var h = \"hello\"; str = h.substr(1, 3) + String.fromCharCode(65) + Math.floor(Math.random() * 10) + parseInt(\"12\");\n"
            "clip.gotoAndPlay(2); tellTarget(\"clip\") { stop(); }\n"));
        movie->ShowFrame();
        // Frame two removes the copy and clears the drawing. With total at 68, the test total > 5
        // holds, so play returns to frame 1 and runs the first script again.
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "copy.removeMovieClip(); pen.clear(); if (total > 5) { gotoAndPlay(1); } else { stop(); }"));
        movie->ShowFrame();
        save(*movie, "seed-script");
    }
    {
        // Scripts over every standard class and global function, so that mutations reach each.
        auto movie = NewMovie(40, 40, 12, 8);
        // Values are chosen to reach edge cases. The Date fields overflow, such as hour 25 and
        // minute 61. a[4294967297] uses an index of 2^32 + 1. The shifts give, for example, −1 >>>
        // 0 = 4294967295, 7 & −2 = 6, −9 >> 1 = −5 and ~5 = −6.
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "function P(x) { this.x = x; } P.prototype.get = function() { return this.x; };\n"
            "function Q(x) { super(x); } Q.prototype = new P(0); var q = new Q(3); t = q instanceof P;\n"
            "var o = {a: 1}; o.addProperty(\"v\", function() { return 2; }, function(n) {}); o.watch(\"a\", "
            "function(n, was, now) { return now; }); o.a = 5; o.unwatch(\"a\"); ASSetPropFlags(o, null, 1, 0);\n"
            "h = o.hasOwnProperty(\"a\") + o.isPropertyEnumerable(\"a\") + P.prototype.isPrototypeOf(q);\n"
            "r = q.get.call(o) + q.get.apply(q, [1]); Object.registerClass(\"none\", P);\n"
            "var a = new Array(4); a[9] = 1; a.push(3, \"b\"); a.unshift(7); a.splice(2, 3, 8, 9); a.reverse();\n"
            "a.sort(Array.NUMERIC | Array.DESCENDING); a.sortOn(\"x\", Array.CASEINSENSITIVE); delete a[1];\n"
            "s = a.concat([1, [2]]).slice(-3).join(\"+\") + a.pop() + a.shift() + a.length; a.length = 2;\n"
            "var w = new String(\"Hello\"); s += w.charAt(1) + w.charCodeAt(0) + w.indexOf(\"l\", 2) + w.lastIndexOf(\"l\") "
            "+ w.slice(1, -1) + w.substring(3, 1) + w.substr(-3, 2) + w.split(\"l\", 2) + w.toLowerCase() + w.concat(1);\n"
            "var n = new Number(255.5); s += n.toString(16) + Number.MAX_VALUE + Number.MIN_VALUE + (1 / 0) + (0 / 0);\n"
            "var b = new Boolean(true); s += b.valueOf() + b.toString();\n"
            "m = Math.abs(-1) + Math.acos(0.5) + Math.asin(0.5) + Math.atan(1) + Math.atan2(1, 2) + Math.ceil(1.2) + "
            "Math.cos(1) + Math.exp(1) + Math.floor(1.8) + Math.log(2) + Math.max(1, 2) + Math.min(1, 2) + "
            "Math.pow(2, 0.5) + Math.random() + Math.round(2.5) + Math.sin(1) + Math.sqrt(2) + Math.tan(1) + Math.PI;\n"
            "var d = new Date(2001, 1, 29, 25, 61, 61, 1001); d.setFullYear(1969, 13, 0); d.setUTCHours(-5);\n"
            "s += d.getDay() + d.getUTCDate() + d.getTimezoneOffset() + d.toString() + Date.UTC(1999, 11) + d.getYear();\n"
            "a[4294967297] = 0;\n"
            "s += [1, function() { return this.length; }][1]() + (-1 >>> 0);\n"
            "var e = {}; AsBroadcaster.initialize(e); e.addListener(o); e.broadcastMessage(\"get\", 1); e.removeListener(o);\n"
            "var f = ASnative(200, 17); s += f(2, 3) + getVersion() + System.capabilities.version + escape(\"a b\") + "
            "unescape(\"%41\") + parseInt(\"0x1F\") + parseFloat(\"1e3x\") + isNaN(\"x\") + isFinite(1);\n"
            "var id = setInterval(function() { clearInterval(id); }, 1); setTimeout(function(v) { z = v; }, 1, 2);\n"
            "s += (-1 >>> 1) + (1 << 31) + (~5) + (7 & -2) + (5 ^ 3) + (5 | 8) + (-9 >> 1);\n"
            "var c = new Color(_root); c.setRGB(0x102030); var fmt = new TextFormat(); var x = new XML(\"<a b='1'/>\");\n"
            "var pt = new flash.geom.Point(1, 2); var lv = new LoadVars(); s += c.getRGB() + fmt.size + x.firstChild + pt;\n"
            "try { throw new Error(\"e\"); } catch (err) { s += err.message; }\n"
            "_global.g = new Object(); var fn = new Function(); s += g.toString() + g.valueOf() + fn; clearTimeout(setTimeout(P, 5));\n"
            "var k = [3, 1, 2]; ASSetPropFlags(k, \"0,2\", 7, 0); k.unshift(0); k.sortOn(\"x\", Array.UNIQUESORT | "
            "Array.RETURNINDEXEDARRAY); k.reverse(); k.splice(1, 1); k.length = 1; k.push(4); k.pop(); k.shift();\n"
            "s += Math.E + Math.LN10 + Math.LN2 + Math.LOG10E + Math.LOG2E + Math.SQRT1_2 + Math.SQRT2 + "
            "Number.NEGATIVE_INFINITY + String.fromCharCode(66, 67); var lx = \"X\"; s += lx.toLowerCase();\n"));
        // The script is only in frame one; the second frame lets the movie play on after it, which
        // is when the timers set in the script can fire.
        movie->ShowFrame();
        movie->ShowFrame();
        save(*movie, "seed-classes");
    }
    {
        // Hostile scripts over the newer parts of the player, one movie each so that a mutation
        // stays small: handlers that remove clips as they unload, style sheets and markup with
        // absurd values, bitmaps of impossible sizes, filters and gradients of extreme values,
        // timers of no period, long arrays and texts, watches that set each other, recursion.
        struct TSeedScript {
            // Name becomes the file "seed-hostile-" plus Name. Frame1 and Frame2 are compiled into
            // the movie's first and second frames.
            const char* Name;
            const char* Frame1;
            const char* Frame2;
        };
        static const TSeedScript scripts[] = {
            {"unload",
             "createEmptyMovieClip(\"a\", 1); a.createEmptyMovieClip(\"b\", 1); var keep = a.b;\n"
             "a.onUnload = function() { _root.createEmptyMovieClip(\"a\", 1); this.b.removeMovieClip(); n++; };\n"
             "a.b.onUnload = function() { _parent.removeMovieClip(); _root.a.swapDepths(7); };\n"
             "a.removeMovieClip(); s = keep._name + n + a;\n"
             "createEmptyMovieClip(\"c\", 2); c.onEnterFrame = function() { this.removeMovieClip(); _root.c.swapDepths(5); };",
             "a.unloadMovie(); c.duplicateMovieClip(\"d\", 3); d.onUnload = function() { gotoAndPlay(1); }; d.removeMovieClip();"},
            {"markup",
             "var css = new TextField.StyleSheet(); css.parseCSS(\"p { color: #FF0000; font-size: 400; } .big { font-weight: bold;"
             " margin-left: -100000; } a:hover { text-decoration: underline }\"); css.setStyle(\".x\", {fontSize: -9});\n"
             "createTextField(\"t\", 1, 0, 0, 40, 30); t.styleSheet = css; t.html = true; t.multiline = t.wordWrap = true;\n"
             "t.htmlText = \"<p class='big'>a<b>b</b><font size='-5' color='#zz'>c</font><textformat indent='100000' "
             "leading='-9' tabstops='[1e9,-1]'>d<li>e</li></textformat><a href='x'>f</a></p><img src='no'>\";\n"
             "t.autoSize = \"center\"; s = t.htmlText + t.textWidth + t.maxscroll; t.styleSheet = undefined;\n"
             "var f = new TextFormat(\"x\", 1e9, 0xFF, true); f.leading = -1e9; f.indent = 1e9; t.setTextFormat(-5, 1e9, f);\n"
             "t.replaceText(2, 1, \"zz\"); t.replaceSel(\"q\"); t.scroll = 1e9; t.hscroll = -1e9;",
             "t.htmlText += t.htmlText; t.condenseWhite = true; t.maxChars = -1;"},
            {"bitmaps",
             "var B = flash.display.BitmapData; var R = flash.geom.Rectangle; var P = flash.geom.Point;\n"
             "var big = new B(8191, 8191); var c = new B(40, 30, true, 0x80FF0000); var d = new B(-5, 3);\n"
             "c.fillRect(new R(-1e9, -1e9, 2e9, 2e9), 0xFF00FF00); c.copyPixels(c, new R(-10, -10, 1e6, 1e6), new P(-3, 5));\n"
             "c.perlinNoise(1e9, -1e9, 10, 1, true, true); c.noise(3, 300, -2); c.scroll(1e9, -1e9); c.floodFill(-1, 5, 0);\n"
             "c.pixelDissolve(c, c.rectangle, new P(0, 0), 1, 1e9); c.threshold(c, new R(0, 0, -5, -5), new P(0, 0), \"<\", 0);\n"
             "c.applyFilter(c, c.rectangle, new P(0, 0), new flash.filters.BlurFilter(1e9, -1e9, 100));\n"
             "c.draw(_root, new flash.geom.Matrix(1e9, 0, 0, 1e9)); attachBitmap(c, 1); c.copyChannel(c, c.rectangle, new P(1, 1), 8, 1);\n"
             "for (var i = 0; i < 20; i++) new B(2880, 2880);",
             "c.dispose(); s = c.getPixel(0, 0) + big.width; c.fillRect(c.rectangle, 0);"},
            {"effects",
             "createEmptyMovieClip(\"g\", 1); var colors = []; var alphas = []; var ratios = [];\n"
             "for (var i = 0; i < 300; i++) { colors.push(i * 999); alphas.push(i); ratios.push(255 - i); }\n"
             "g.beginGradientFill(\"radial\", colors, alphas, ratios, {matrixType: \"box\", x: 0, y: 0, w: 1e9, h: -1, r: 1e9},"
             " \"reflect\", \"linearRGB\", 2);\n"
             "g.lineStyle(1e9, 0xFF, 100, true, \"none\", \"square\", \"miter\", -5); g.lineGradientStyle(\"linear\", colors, alphas, ratios);\n"
             "g.moveTo(-1e9, 0); g.curveTo(1e9, 1e9, 0, -1e9); g.lineTo(NaN, Infinity); g.lineTo(20, 20); g.endFill();\n"
             "var F = flash.filters; g.filters = [new F.BlurFilter(1e9, 1e9, 1e9), new F.GlowFilter(0xFF, 1, -1e9, 1e9, 1e9, 15, true, true),\n"
             " new F.DropShadowFilter(1e9, 1e9, 0, 1, 255, 255, 1e9, 15), new F.ConvolutionFilter(100, 100, [1, 2], 0),\n"
             " new F.GradientGlowFilter(4, 45, colors, alphas, ratios, 1e5, 1e5, 1e5, 15, \"full\", false),\n"
             " new F.BevelFilter(-1e9, 1e9), new F.ColorMatrixFilter([1e300, -1e300]),\n"
             " new F.DisplacementMapFilter(new flash.display.BitmapData(4, 4), new flash.geom.Point(-1e9, 0), 1, 2, 1e9, -1e9, \"wrap\")];\n"
             "g.cacheAsBitmap = true; g.blendMode = 12; g.scrollRect = new flash.geom.Rectangle(-1e9, 0, 1e9, 5);",
             "g._xscale = 1e9; g._rotation = 1e300; g.opaqueBackground = 0xFF; g.filters = g.filters.concat(g.filters);"},
            {"limits",
             "var id = setInterval(function() { n++; if (n > 3) clearInterval(id); }, 0); setTimeout(function() { m++; }, -5);\n"
             "var a = new Array(100000); a.length = 4e9; a.splice(1, 4e9, 1); a.sort(Array.NUMERIC); s = a.join(\"ab\").length;\n"
             "var o = {p: 1}; o.watch(\"p\", function(n, was, now) { o.q = now; return now + 1; });\n"
             "o.watch(\"q\", function(n, was, now) { o.p = now; return now; }); o.p = 5;\n"
             "var text = \"x\"; while (text.length < 100000) text += text; var parts = text.split(\"\"); parts.reverse();\n"
             "var chain = null; for (var k = 0; k < 2000; k++) chain = [chain, {next: chain}]; chain = null;",
             "function r(x) { return r(x + 1); } r(0);"},
        };
        // Each entry becomes its own two-frame movie. Both scripts are expected to compile, and a
        // failure is reported under the entry's name.
        for (const TSeedScript& seed : scripts) {
            auto movie = NewMovie(40, 30, 12, 8);
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(seed.Frame1)) << seed.Name;
            movie->ShowFrame();
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(seed.Frame2)) << seed.Name;
            movie->ShowFrame();
            save(*movie, std::string("seed-hostile-") + seed.Name);
        }
        // Imports: of a file that is not there, and of the movie itself.
        auto movie = NewMovie(40, 30, 12, 8);
        // Two ImportAssets2 tags both ask for "box" as character 40. One names a file that does
        // not exist; the other names "seed-import.swf", the very file this movie is saved as
        // below, so the movie imports from itself.
        for (const char* url : {"missing.swf", "seed-import.swf"}) {
            auto import = std::make_unique<TSWFImportAssets2>();
            import->URL = url;
            import->AddAsset("box", 40);
            movie->InsertObject(std::move(import));
        }
        // The script attaches "box", which only the imports above can supply.
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("attachMovie(\"box\", \"b\", 1); b._x = 5;"));
        movie->ShowFrame();
        save(*movie, "seed-import");
    }
    {
        // Video: a screen video frame of one 16 × 16 block and a Sorenson frame, in a stream
        // placed by ratio.
        auto movie = NewMovie(40, 20, 12, 7);
        // Stream 20 gets codec 3 and the screen-video data built below; stream 21 gets codec 2 and
        // the fixed bytes. Both are 16 × 16 pixels with two frames.
        for (uint16_t id : {20, 21}) {
            auto stream = std::make_unique<TSWFDefineVideoStream>();
            stream->CharacterID = id;
            stream->CodecId = id == 20 ? 3 : 2;
            stream->Width = 16;
            stream->Height = 16;
            stream->NumFrames = 2;
            movie->InsertObject(std::move(stream));
        }
        // The one block holds 16 × 16 pixels at three bytes each, 768 bytes with values i × 7
        // wrapping at 256. It is zlib-compressed before going into the frame.
        TBytes pixels(16 * 16 * 3);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
        const TBytes block = ZCompressBytes(pixels.data(), pixels.size());
        // Block width and image width, block height and image height (4 and 12 bits each), then
        // each block's compressed size and data.
        TBytes screen = {0x00, 0x10, 0x00, 0x10, uint8_t(block.size() >> 8), uint8_t(block.size())};
        screen.insert(screen.end(), block.begin(), block.end());
        // For each frame, each stream gets its video frame tag followed by a PlaceObject2. Frame 0
        // places the stream at depth id − 19, so 1 or 2, and frame 1 moves the one already there.
        // The ratio is the frame number.
        for (uint16_t frame = 0; frame < 2; ++frame) {
            for (uint16_t id : {20, 21}) {
                auto video = std::make_unique<TSWFVideoFrame>();
                video->StreamId = id;
                video->FrameNum = frame;
                video->Data = id == 20 ? screen : TBytes{0x00, 0x00, 0x84, 0x00, 0x01, 0x02, 0x10, 0x20};
                movie->InsertObject(std::move(video));
                auto place = std::make_unique<TSWFPlaceObject2>();
                place->Depth = uint16_t(id - 19);
                if (frame == 0) place->SetCharacterID(id);
                else place->PlaceFlagMove = true;
                place->SetRatio(frame);
                // Stream 21 is shifted 400 twips, 20 pixels, so it sits to the right of the
                // 16-pixel-wide stream 20 instead of on top of it.
                if (id == 21) place->GetMatrix().SetTranslate(400, 0);
                movie->InsertObject(std::move(place));
            }
            movie->ShowFrame();
        }
        save(*movie, "seed-video");
    }
}
