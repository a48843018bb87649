// Text layout against the original player's frames: the public reference movies that show how it
// lays out underlines, justified lines, selections over mixed sizes and mixed sizes on one line
// are ActionScript 3 movies, which we do not play. Each scene is built again here as an
// ActionScript 2 movie with the reference movie's own embedded fonts, played, and compared with
// the reference frame channel by channel over the region the scene covers, with the tolerance
// and outliers the reference test allows. Skipped when the reference movies are absent.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFStreamReader.h"

using namespace playertest;

namespace {

namespace fs = std::filesystem;

struct TLayoutScene {
    const char* Folder;    // the reference movie's folder in the public tests
    int Width, Height;     // the stage, in pixels
    const char* Script;    // builds the scene (and sets the reference's quality)
    int Left, Top, Right, Bottom;   // the region compared (pixels, the right and bottom excluded)
    int Tolerance, MaxOutliers;
    int Zoom = 1;          // the frame is drawn this many times the stage's size
};

// Moves the DefineFont3 tags of the movie File into Movie. Result: how many.
int LayoutCopyFonts(const fs::path& File, TFlashMovie& Movie) {
    TSWFStreamReader reader(File.string());
    reader.ParseTags(true, false);
    int count = 0;
    for (int32_t i = 0; i < reader.Tags.Count(); ++i) {
        TSWFTagInfo* tag = reader.GetTagInfo(i);
        if (tag->TagCode != 75 || !tag->OwnsObject || !dynamic_cast<TSWFDefineFont3*>(tag->TagObject)) continue;
        tag->OwnsObject = false;
        Movie.InsertObject(std::unique_ptr<TBasedSWFObject>(tag->TagObject));
        ++count;
    }
    return count;
}

// Pixels of Frame in the scene's region that differ from the reference picture (flattened onto
// white) by more than the tolerance in a channel.
int LayoutOutliers(TBitmap& Frame, cairo_surface_t* Expected, const TLayoutScene& Scene) {
    const int stride = cairo_image_surface_get_stride(Expected);
    const unsigned char* data = cairo_image_surface_get_data(Expected);
    int outliers = 0;
    for (int y = Scene.Top * Scene.Zoom; y < Scene.Bottom * Scene.Zoom; ++y)
        for (int x = Scene.Left * Scene.Zoom; x < Scene.Right * Scene.Zoom; ++x) {
            const uint32_t argb = *reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride) + size_t(x) * 4);
            const int alpha = int(argb >> 24);
            const auto flat = [&](int Shift) { return int(argb >> Shift & 0xFF) + (255 - alpha); };
            const TPixel got = PixelAt(Frame, x, y);
            if (std::abs(got.R - flat(16)) > Scene.Tolerance || std::abs(got.G - flat(8)) > Scene.Tolerance ||
                std::abs(got.B - flat(0)) > Scene.Tolerance)
                ++outliers;
        }
    return outliers;
}

// The fields of the underline scene: nextX moves on by each field's width. The reference movie's
// fields take FONT sizes of 260 pixels from markup; markup a script sets here stops at 127, so
// the scene gives those sizes by TextFormat.
#define UNDERLINE_FIELD                                                                                         \
    "var nextX = 1;\n"                                                                                          \
    "function field(name, depth, width) {\n"                                                                    \
    "  this.createTextField(name, depth, nextX, 1, width - 3, 297); var f = this[name];\n"                      \
    "  f.border = true; f.type = \"input\"; f.embedFonts = true; f.multiline = true; f.html = true;\n"          \
    "  var t = new TextFormat(); t.font = \"TestFont1\"; t.size = 20; t.leading = 2; f.setNewTextFormat(t);\n" \
    "  f.htmlText = \"\"; nextX += width; return f;\n"                                                          \
    "}\n"

#define UNDERLINE_SCENE \
    "_quality = \"LOW\";\n" UNDERLINE_FIELD \
    "nextX = 301;\n" \
    "var f2 = field(\"tf2\", 2, 300);\n" \
    "f2.htmlText += \"<u>ac<font size='+40'>ac</font></u>\\n\";\n" \
    "f2.htmlText += \"<font size='+40'><u>ac<font size='-40'>ac</font></u></font>\\n\";\n" \
    "f2.htmlText += \"<u>ac</u>ac<font size='+40'><u>ac</u></font>\\n\";\n" \
    "f2.htmlText += \"<font size='+40'><u>ac</u><font size='-40'>ac<u>ac</u></font></font>\\n\";\n" \
    "var big = new TextFormat(); big.size = 260;\n" \
    "var f3 = field(\"tf3\", 3, 100);\n" \
    "f3.htmlText += \"<u><font face='TestFontHighDescent'>bd</font></u>\\n\"; f3.setTextFormat(0, 2, big);\n" \
    "var f4 = field(\"tf4\", 4, 100);\n" \
    "f4.htmlText += \"<u><font face='TestFontNoDescent'>bb</font></u>\\n\"; f4.setTextFormat(0, 2, big);\n"

const TLayoutScene kLayoutScenes[] = {
    // Underlines at half the descent of a line's lowest font below its baseline (two pixels at
    // least, as under the font without descent), one device pixel high; the first field's
    // fonts differ by nothing our fields would show, so the region starts after it.
    {"visual/edittext/edittext_underline", 900, 300, UNDERLINE_SCENE, 300, 0, 900, 300, 144, 0},
    // The same on a stage shown twice as large: the depth doubles, the line stays one pixel high.
    {"visual/edittext/edittext_underline_scale2", 900, 300, UNDERLINE_SCENE, 300, 0, 900, 300, 144, 0, 2},
    // Justified lines spread the room left over among their blanks; the last line of a
    // paragraph stays at the left.
    {"visual/edittext/edittext_justify", 300, 300,
     "var nextY = 1;\n"
     "for (var i = 0, widths = [280, 260, 230, 200, 160, 140]; i < widths.length; ++i) {\n"
     "  this.createTextField(\"t\" + i, i + 1, 1, nextY, widths[i], 36); var f = this[\"t\" + i]; nextY += 38;\n"
     "  f.border = true; f.multiline = true; f.embedFonts = true; f.wordWrap = true;\n"
     "  var t = new TextFormat(); t.font = \"TestFont\"; t.size = 10; t.align = \"justify\"; f.setNewTextFormat(t);\n"
     "  f.text = \"ac acac acacac acacacac acacacacac\";\n"
     "}\n",
     0, 0, 300, 300, 128, 0},
    // A selection over characters of several sizes is as high as their line.
    {"visual/edittext/edittext_selection_font_size", 250, 60,
     "this.createTextField(\"f\", 1, 1, 1, 247, 57);\n"
     "f.border = true; f.multiline = true; f.embedFonts = true; f.selectable = true; f.html = true;\n"
     "f.textColor = 0xFF00FF; f.background = true; f.backgroundColor = 0x00FFFF;\n"
     "var t = new TextFormat(); t.font = \"TestFont\"; t.size = 10; f.setNewTextFormat(t);\n"
     "f.htmlText = \"ac<font size='+4'>ac<font size='+4'>ac<font size='+4'>ac<font size='+4'>ac<font size='+4'>ac"
     "</font></font></font></font></font>\";\n"
     "Selection.setFocus(f); Selection.setSelection(1, 7);\n",
     0, 0, 250, 60, 128, 0},
    // Glyphs of several sizes on one line stand on one baseline.
    {"visual/layout/line_vertical_align", 200, 50,
     "this.createTextField(\"f\", 1, 0, 0, 199, 49);\n"
     "f.border = true; f.embedFonts = true;\n"
     "var t = new TextFormat(); t.font = \"TestFont\"; t.size = 10; f.setNewTextFormat(t);\n"
     "f.text = \"abababababab\";\n"
     "var sizes = [15, 20, 5, 30, 40];\n"
     "for (var i = 0; i < sizes.length; ++i) { var s = new TextFormat(); s.size = sizes[i]; f.setTextFormat(2 + 2 * i, 4 + 2 * i, s); }\n",
     0, 0, 200, 50, 128, 0},
};

class SWFPlayerTextLayout : public testing::TestWithParam<TLayoutScene> {};

TEST_P(SWFPlayerTextLayout, SceneMatchesTheOriginalPlayersFrame) {
    const TLayoutScene& scene = GetParam();
    const fs::path folder = PublicTestsFolder() / scene.Folder;
    if (!fs::exists(folder / "test.swf")) GTEST_SKIP() << "no reference movie at " << folder.string();
    auto movie = NewMovie(scene.Width, scene.Height);
    ASSERT_GT(LayoutCopyFonts(folder / "test.swf", *movie), 0);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(scene.Script));
    movie->ShowFrame();
    testsupport::TempDir dir;
    std::string traced;
    const std::string name = "text-layout-" + fs::path(scene.Folder).filename().string();
    auto player = SaveAndLoadTracing(*movie, dir, name, traced);
    auto frame = RenderFrame(*player, scene.Width * scene.Zoom, scene.Height * scene.Zoom, dir, name);
    cairo_surface_t* expected = cairo_image_surface_create_from_png((folder / "output.expected.png").string().c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(expected);
    ASSERT_EQ(cairo_image_surface_get_width(expected), scene.Width * scene.Zoom);
    ASSERT_EQ(cairo_image_surface_get_height(expected), scene.Height * scene.Zoom);
    EXPECT_LE(LayoutOutliers(*frame, expected, scene), scene.MaxOutliers) << scene.Folder << "\n" << traced;
    cairo_surface_destroy(expected);
}

void PrintTo(const TLayoutScene& Scene, std::ostream* Out) { *Out << Scene.Folder; }

INSTANTIATE_TEST_SUITE_P(References, SWFPlayerTextLayout, testing::ValuesIn(kLayoutScenes),
                         [](const testing::TestParamInfo<TLayoutScene>& Info) {
                             return fs::path(Info.param.Folder).filename().string();
                         });

}  // namespace
