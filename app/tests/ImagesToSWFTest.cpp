// The images-to-SWF conversion on small fixtures: files, headers, frames, actions, the preloader's
// hand-over text, the HTML page, and the pictures our player shows of the produced movies.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "SWFTestText.h"
#include "app/AppSettings.h"
#include "app/HTMLPage.h"
#include "app/ImagesToSWF.h"
#include "app/Languages.h"
#include "app/Preloader.h"
#include "graphics/Graphics.h"
#include "imageio/vuridario.h"
#include "player/SWFPlayer.h"
#include "rtl/Classes.h"
#include "swf/SWFObjectsPlace.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

std::vector<std::string> SortedEntries(const std::string& Folder) {
    std::vector<std::string> entries = FolderEntries(Folder);
    std::sort(entries.begin(), entries.end());
    return entries;
}

const std::string Data = std::string(FW_TEST_DATA) + "/";
const std::string Preloaders = FW_PRELOADER_DIR;

// The option record as the main window fills it at start-up, writing into Output.
TGIF2SWFOption DefaultOptions(const std::string& Output, TPreloaderTemplate* Template) {
    TGIF2SWFOption option;
    option.bPL = Template != nullptr;
    option.StrPL = Template ? Template->Name : WideString();
    option.Template = Template;
    option.StrOutputFolder = W(Output);
    return option;
}

struct ProducedMovie {
    std::unique_ptr<TSWFStreamReader> Reader;
    std::vector<TFrameSummary> Frames;
};

ProducedMovie ReadMovie(const std::string& Path) {
    ProducedMovie movie;
    movie.Reader = std::make_unique<TSWFStreamReader>();
    movie.Reader->LoadFromFile(Path);
    movie.Reader->ParseTags(true, true);
    movie.Frames = Frames(movie.Reader->Tags);
    return movie;
}

// The colour our player shows at (X, Y) of frame Frame, at the movie's own size.
COLORREF PlayerPixel(const std::string& Path, int32_t Frame, int X, int Y) {
    TSWFPlayer player;
    EXPECT_TRUE(player.LoadFromFile(Path)) << player.LoadError();
    player.GotoFrame(Frame);
    TBitmap bitmap;
    player.Render(bitmap, player.StageWidth(), player.StageHeight());
    return COLORREF(bitmap.Canvas().Pixels(X, Y));
}

void ExpectNear(COLORREF Actual, int R, int G, int B, int Tolerance, const std::string& What) {
    EXPECT_NEAR(GetRValue(Actual), R, Tolerance) << What;
    EXPECT_NEAR(GetGValue(Actual), G, Tolerance) << What;
    EXPECT_NEAR(GetBValue(Actual), B, Tolerance) << What;
}

const char* const LoopEnd =
    "ConstantPool g_loopcount\n"
    "Push C0, C0\n"
    "GetVariable\n"
    "Push int 1\n"
    "Subtract\n"
    "SetVariable\n"
    "Push C0\n"
    "GetVariable\n"
    "Push double 0\n"
    "Greater\n"
    "Not\n"
    "If 19\n"
    "GoToLabel \"loopstart\"\n"
    "Play\n"
    "Jump 1\n"
    "Stop\n";

}  // namespace

TEST(ImagesToSWF, BatchWithDefaultsMakesMoviesAndPages) {
    TempDir output;
    auto templates = LoadPreloaderTemplates(Preloaders);
    ASSERT_FALSE(templates.empty());
    ASSERT_EQ(templates[0]->Name, u"Bar.swf");
    const TGIF2SWFOption option = DefaultOptions(output.Path(), templates[0].get());

    IConvertProgress progress;
    const TBatchResult batch = ConvertImageBatch(
        {Data + "anim.gif", Data + "alpha.png", Data + "pic.jpg", Data + "pic.bmp", Data + "x.tif"}, option, progress,
        TProgressTexts(), Preloaders);
    // pic.jpg and pic.bmp share one output name: the later one does not replace the movie made of
    // the first. x.tif gives nothing.
    EXPECT_EQ(batch.Errors, (std::vector<WideString>{u"pic.bmp: pic.swf was made from pic.jpg in this batch already"}));
    EXPECT_EQ(batch.Converted, 3);
    EXPECT_EQ(batch.ResultFolder, output.Path());
    EXPECT_EQ(SortedEntries(output.Path()),
              (std::vector<std::string>{"alpha.html", "alpha.swf", "anim.html", "anim.swf", "pic.html", "pic.swf"}));
    for (const std::string& name : FolderEntries(output.Path())) KeepArtifact(output.File(name), "app-defaults-" + name);

    // The animation: preloader frame, set-up frame, 2 + 1 + 6 image frames, the end frame.
    ProducedMovie anim = ReadMovie(output.File("anim.swf"));
    EXPECT_EQ(ReadFile(output.File("anim.swf"))[0], 'C');
    EXPECT_EQ(anim.Reader->Version(), 8);
    EXPECT_FLOAT_EQ(anim.Reader->GetFrameRate(), 24.0f);
    EXPECT_EQ(anim.Reader->FrameRect(), (TRect{0, 0, 40 * 20, 30 * 20}));
    ASSERT_EQ(anim.Frames.size(), 12u);
    EXPECT_EQ(anim.Frames[1].Removed, (std::vector<int>{0, 1}));
    ASSERT_EQ(anim.Frames[1].Actions.size(), 1u);
    EXPECT_EQ(anim.Frames[1].Actions[0], "Push \"g_loopcount\", int 1\nSetVariable\n");
    EXPECT_EQ(anim.Frames[2].Label, "loopstart");
    EXPECT_EQ(anim.Frames[2].Placed, (std::vector<int>{2}));
    EXPECT_EQ(anim.Frames[4].Placed, (std::vector<int>{3}));
    EXPECT_EQ(anim.Frames[4].Removed, (std::vector<int>{2}));
    EXPECT_EQ(anim.Frames[5].Placed, (std::vector<int>{4}));
    EXPECT_TRUE(anim.Frames[10].Actions.empty());
    ASSERT_EQ(anim.Frames[11].Actions.size(), 1u);
    EXPECT_EQ(anim.Frames[11].Actions[0], LoopEnd);
    EXPECT_TRUE(anim.Frames[11].Placed.empty());
    EXPECT_TRUE(anim.Frames[11].Removed.empty());

    // The preloader copy sets ParamsValue before the template's own first actions.
    const TSWFTagInfo* sprite = nullptr;
    for (int t = 0; t < anim.Reader->Tags.Count(); ++t)
        if (anim.Reader->GetTagInfo(t)->TagCode == 39) sprite = anim.Reader->GetTagInfo(t);
    ASSERT_NE(sprite, nullptr);
    const std::vector<TFrameSummary> preloaderFrames = Frames(*sprite->SubTags);
    ASSERT_GE(preloaderFrames.size(), 1u);
    ASSERT_GE(preloaderFrames[0].Actions.size(), 2u);
    EXPECT_EQ(preloaderFrames[0].Actions[0],
              "Push \"ParamsValue\", \"<ParamsValue><Bg.Color>0xFF0000</Bg.Color><Bg.BgColor>0x000000</Bg.BgColor>"
              "</ParamsValue>\"\nSetVariable\n");

    // Still images stop on their one image frame, whatever the loop options say.
    ProducedMovie pic = ReadMovie(output.File("pic.swf"));
    ASSERT_EQ(pic.Frames.size(), 3u);
    EXPECT_EQ(pic.Frames[1].Actions[0], "Push \"g_loopcount\", int 1\nSetVariable\n");
    EXPECT_EQ(pic.Frames[2].Actions, (std::vector<std::string>{"Stop\n"}));

    // The page beside the movie, byte for byte.
    EXPECT_EQ(ReadFileText(output.File("anim.html")),
              "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>Varnel Flickwright</title>\r\n</head>\r\n"
              "<body>\r\n<div align=\"center\">\r\n\r\n"
              "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\""
              "https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=8,0,0,0\" width=\"40\" "
              "height=\"30\">\r\n"
              "  <param name=\"movie\" value=\"anim.swf\" />\r\n"
              "  <param name=\"quality\" value=\"high\" />\r\n"
              "  <param name=\"wmode\" value=\"transparent\">\r\n"
              "  <embed src=\"anim.swf\"\r\n"
              "         quality=\"high\"\r\n"
              "         type=\"application/x-shockwave-flash\"\r\n"
              "       WMODE=\"transparent\"\r\n"
              "         width=\"40\"\r\n"
              "         height=\"30\"\r\n"
              "         pluginspage=\"https://www.macromedia.com/go/getflashplayer\" />\r\n"
              "</object>\r\n\r\n</div>\r\n</body>\r\n</html>");
}

// A batch never writes over a movie it made: of two files with one output name the later one is
// refused, naming the first; the same file given twice is converted once, without an error.
TEST(ImagesToSWF, BatchKeepsTheFirstMovieOfAName) {
    struct TCase {
        std::vector<std::string> Files;
        std::vector<WideString> Errors;
        int32_t Converted;
    };
    const TCase cases[] = {
        {{Data + "pic.jpg", Data + "pic.bmp"}, {u"pic.bmp: pic.swf was made from pic.jpg in this batch already"}, 1},
        {{Data + "pic.jpg", Data + "pic.jpg"}, {}, 1},
    };
    for (const TCase& c : cases) {
        TempDir output;
        IConvertProgress progress;
        const TBatchResult batch =
            ConvertImageBatch(c.Files, DefaultOptions(output.Path(), nullptr), progress, TProgressTexts(), Preloaders);
        EXPECT_EQ(batch.Errors, c.Errors);
        EXPECT_EQ(batch.Converted, c.Converted);
        EXPECT_EQ(batch.Written, (std::vector<std::string>{output.File("pic.swf")}));
        // The JPEG's grey, not the BMP's yellow.
        ExpectNear(PlayerPixel(output.File("pic.swf"), 1, 12, 8), 128, 128, 128, 8, "the first file's movie");
    }
}

// Our player shows each image frame like its source image, and a half-transparent pixel of a PNG
// as its colour premultiplied by its alpha over the stage.
TEST(ImagesToSWF, PlayerShowsTheSourceImages) {
    TempDir output;
    TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    IConvertProgress progress;
    for (const char* name : {"anim.gif", "alpha.png", "pic.bmp"}) {
        const TConvertFileResult result = ConvertImageToSWF(Data + name, option, progress, TProgressTexts(), Preloaders);
        ASSERT_TRUE(result.Written) << name << ": " << A(result.Error);
    }
    // Without a preloader: set-up frame 0, then the image frames.
    const std::string anim = output.File("anim.swf");
    ExpectNear(PlayerPixel(anim, 1, 20, 15), 255, 0, 0, 8, "first GIF frame");
    ExpectNear(PlayerPixel(anim, 3, 20, 15), 0, 255, 0, 8, "second GIF frame");
    ExpectNear(PlayerPixel(anim, 9, 20, 15), 0, 0, 255, 8, "third GIF frame");
    ExpectNear(PlayerPixel(output.File("pic.swf"), 1, 12, 8), 255, 255, 0, 8, "BMP");
    {
        TempDir jpegOutput;
        option.StrOutputFolder = W(jpegOutput.Path());
        ASSERT_TRUE(ConvertImageToSWF(Data + "pic.jpg", option, progress, TProgressTexts(), Preloaders).Written);
        ExpectNear(PlayerPixel(jpegOutput.File("pic.swf"), 1, 12, 8), 128, 128, 128, 8, "JPEG");
    }
    const std::string alpha = output.File("alpha.swf");
    ExpectNear(PlayerPixel(alpha, 1, 3, 4), 255, 0, 0, 8, "opaque half of the PNG");
    // (128, 64, 0) at alpha 128 is stored as (64, 32, 0): over white (191, 159, 127). Colour
    // stored as it stands would be clamped to the alpha and show (255, 191, 127).
    ExpectNear(PlayerPixel(alpha, 1, 12, 4), 191, 159, 127, 12, "half-transparent pixel over the white stage");
    ProducedMovie movie = ReadMovie(alpha);
    bool jpegWithAlpha = false;
    for (int t = 0; t < movie.Reader->Tags.Count(); ++t) jpegWithAlpha |= movie.Reader->GetTagInfo(t)->TagCode == 35;
    EXPECT_TRUE(jpegWithAlpha);
    KeepArtifact(alpha, "app-alpha.swf");
}

// A photo whose movie holds enough JPEG data to be deflated apart from the rest of the movie: the
// movie inflates, the JPEG it holds decodes with ImageMagick near the source photo, and our player
// shows what ImageMagick decodes.
TEST(ImagesToSWF, PhotoMovieDecodesWithImageMagickAndOurPlayer) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is needed";
    TempDir work;
    const int width = 480, height = 360;
    const std::string photo = work.File("photo.jpg");
    ASSERT_EQ(RunCommand("convert -size 480x360 -seed 5 plasma:fractal -quality 92 '" + photo + "'"), 0);
    IConvertProgress progress;
    const TConvertFileResult result =
        ConvertImageToSWF(photo, DefaultOptions(work.Path(), nullptr), progress, TProgressTexts(), Preloaders);
    ASSERT_TRUE(result.Written) << A(result.Error);
    const std::string movieFile = work.File("photo.swf");
    KeepArtifact(movieFile, "app-photo.swf");

    // DefineBitsJPEG2: the character id, then the JPEG stream, which may begin with the end and
    // start markers (FF D9 FF D8) that older players expect.
    ProducedMovie movie = ReadMovie(movieFile);
    Bytes jpeg;
    for (int t = 0; t < movie.Reader->Tags.Count(); ++t) {
        const TSWFTagInfo& tag = *movie.Reader->GetTagInfo(t);
        if (tag.TagCode != 21) continue;
        const uint8_t* body = static_cast<const uint8_t*>(movie.Reader->GetBodyStream().Memory()) + tag.Position +
                              (tag.LongHeader ? 6 : 2);
        jpeg.assign(body + 2, body + tag.BodySize);
    }
    if (jpeg.size() >= 4 && jpeg[0] == 0xFF && jpeg[1] == 0xD9 && jpeg[2] == 0xFF && jpeg[3] == 0xD8)
        jpeg.erase(jpeg.begin(), jpeg.begin() + 4);
    ASSERT_GT(jpeg.size(), 16384u);
    const std::string movieJPEG = work.File("movie.jpg");
    WriteFile(movieJPEG, jpeg);

    auto decoded = [&](const std::string& file) {
        const std::string raw = file + ".rgb";
        EXPECT_EQ(RunCommand("convert '" + file + "' -depth 8 'rgb:" + raw + "'"), 0);
        return ReadFile(raw);
    };
    const Bytes source = decoded(photo), stored = decoded(movieJPEG);
    ASSERT_EQ(source.size(), size_t(width * height * 3));
    ASSERT_EQ(stored.size(), source.size());
    double storedError = 0;
    for (size_t i = 0; i < source.size(); ++i) storedError += std::abs(int(source[i]) - int(stored[i]));
    EXPECT_LT(storedError / double(source.size()), 8.0) << "the movie's JPEG at quality 75 against the photo";

    TSWFPlayer player;
    ASSERT_TRUE(player.LoadFromFile(movieFile)) << player.LoadError();
    player.GotoFrame(1);
    TBitmap frame;
    player.Render(frame, width, height);
    double shownError = 0;
    int samples = 0;
    for (int y = 3; y < height; y += 16)
        for (int x = 5; x < width; x += 16, ++samples) {
            const COLORREF shown = COLORREF(frame.Canvas().Pixels(x, y));
            const uint8_t* expected = &stored[size_t(y * width + x) * 3];
            shownError += std::abs(GetRValue(shown) - expected[0]) + std::abs(GetGValue(shown) - expected[1]) +
                          std::abs(GetBValue(shown) - expected[2]);
        }
    EXPECT_LT(shownError / (3.0 * samples), 2.0) << "our player against ImageMagick's decoding of the movie's JPEG";
}

// A JPEG photo's rows go from the decoder to the encoder a strip at a time. Its movie holds the
// bytes of the movie made of the picture the image library loads from it (written losslessly as a
// BMP), for every kind of JPEG. (A JPEG cut short is refused with no movie left behind, below.)
TEST(ImagesToSWF, JPEGPhotosMakeTheMovieOfTheirLoadedPicture) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is needed";
    TempDir work;
    const std::string photo = work.File("photo.jpg");
    ASSERT_EQ(RunCommand("convert -size 333x250 -seed 7 plasma:fractal -blur 0x1 -quality 90 '" + photo + "'"), 0);
    const std::string profile = "/usr/share/color/icc/ghostscript/a98.icc";
    const struct {
        const char* name;
        std::string options;
        bool colorManaged;
    } kinds[] = {
        {"baseline", "", false},
        {"grey", "-colorspace Gray", false},
        {"CMYK", "-colorspace CMYK", false},
        {"progressive", "-interlace JPEG", false},
        {"EXIF orientation", "-orient right-top", false},
        {"profile applied", FileExists(profile) ? "-profile '" + profile + "'" : "", true},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempDir input, output;
        const std::string jpeg = input.File("strips.jpg"), bmp = input.File("bitmap.bmp");
        ASSERT_EQ(RunCommand("convert '" + photo + "' " + kind.options + " '" + jpeg + "'"), 0);
        // Colour management as the kind asks, until this kind is done however it ends.
        struct ColourManagement {
            bool saved;
            explicit ColourManagement(bool on) : saved(IEColorManagement.exchange(on)) {}
            ~ColourManagement() { IEColorManagement = saved; }
        } colourManagement(kind.colorManaged);
        {
            TVuridArIO io;
            io.LoadFromFileFormat(W(jpeg), 3);
            ASSERT_FALSE(io.Aborting());
            io.SaveToFile(W(bmp));
            ASSERT_FALSE(io.Aborting());
        }
        IConvertProgress progress;
        const TBatchResult batch = ConvertImageBatch({jpeg, bmp}, DefaultOptions(output.Path(), nullptr), progress,
                                                     TProgressTexts(), Preloaders);
        ASSERT_EQ(batch.Written.size(), 2u);
        std::string artifact = std::string("app-strips-") + kind.name + ".swf";
        std::replace(artifact.begin(), artifact.end(), ' ', '-');
        KeepArtifact(output.File("strips.swf"), artifact);
        const Bytes movie = ReadFile(output.File("strips.swf"));
        EXPECT_GT(movie.size(), 5000u);
        EXPECT_TRUE(movie == ReadFile(output.File("bitmap.swf")));
    }
}

// A phone's photo carries the way it was held as its EXIF orientation: for each of the eight, the
// movie's stage and the picture our player shows are those of ImageMagick's upright decoding.
TEST(ImagesToSWF, PhotosAreShownUprightByTheirEXIFOrientation) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is needed";
    TempDir work;
    // 48 x 32 in four colours, one a quadrant: any turn or mirror moves them.
    const std::string plain = work.File("plain.jpg");
    ASSERT_EQ(RunCommand("convert -size 24x16 xc:red xc:blue +append \\( -size 24x16 xc:lime xc:yellow +append \\) "
                         "-append -quality 95 '" + plain + "'"),
              0);
    const Bytes jpeg = ReadFile(plain);
    for (uint8_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(int(orientation));
        // An APP1 block after the start marker: "Exif", a little-endian TIFF header and one IFD
        // entry, Orientation (0x0112), SHORT, count 1.
        const Bytes exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                            0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
        Bytes photo(jpeg.begin(), jpeg.begin() + 2);
        photo.insert(photo.end(), exif.begin(), exif.end());
        photo.insert(photo.end(), jpeg.begin() + 2, jpeg.end());
        const std::string file = work.File("photo.jpg");
        WriteFile(file, photo);
        IConvertProgress progress;
        ASSERT_TRUE(ConvertImageToSWF(file, DefaultOptions(work.Path(), nullptr), progress, TProgressTexts(), "").Written);
        const std::string raw = work.File("upright.rgb");
        ASSERT_EQ(RunCommand("convert '" + file + "' -auto-orient -depth 8 'rgb:" + raw + "'"), 0);
        const Bytes upright = ReadFile(raw);
        const bool turned = orientation >= 5;
        const int width = turned ? 32 : 48, height = turned ? 48 : 32;
        ASSERT_EQ(upright.size(), size_t(width * height * 3));
        TSWFPlayer player;
        ASSERT_TRUE(player.LoadFromFile(work.File("photo.swf"))) << player.LoadError();
        EXPECT_EQ(player.StageWidth(), width);
        EXPECT_EQ(player.StageHeight(), height);
        EXPECT_NE(ReadFileText(work.File("photo.html")).find("width=\"" + std::to_string(width) + "\" height=\"" +
                                                             std::to_string(height) + "\""),
                  std::string::npos);
        // The middle of each quadrant.
        for (const auto& [x, y] : {std::pair{width / 4, height / 4}, {3 * width / 4, height / 4},
                                   {width / 4, 3 * height / 4}, {3 * width / 4, 3 * height / 4}}) {
            const uint8_t* expected = &upright[size_t(y * width + x) * 3];
            ExpectNear(PlayerPixel(work.File("photo.swf"), 1, x, y), expected[0], expected[1], expected[2], 24,
                       std::to_string(x) + ", " + std::to_string(y));
        }
    }
}

// A 16 x 8 32-bit BMP with a 124-byte header and an alpha mask: red on the left half, blue and
// fully transparent on the right.
Bytes TransparentBMP() {
    const int32_t width = 16, height = 8;
    Bytes b(14 + 124, 0);
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, 14 + 124);
    put32(14, 124);
    put32(18, width);
    put32(22, height);
    b[26] = 1;
    b[28] = 32;
    put32(30, 3);   // bit fields
    put32(54, 0x00FF0000);
    put32(58, 0x0000FF00);
    put32(62, 0x000000FF);
    put32(66, 0xFF000000);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (uint8_t byte : x < width / 2 ? Bytes{0, 0, 255, 255} : Bytes{255, 0, 0, 0}) b.push_back(byte);
    put32(2, uint32_t(b.size()));
    return b;
}

// A 16 x 8 GIF with a two-colour palette whose second colour is transparent: red on the left
// half, transparent on the right. The LZW data sends a clear code before every two pixels, so that
// every code keeps three bits.
Bytes TransparentGIF() {
    const int32_t width = 16, height = 8;
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', width, 0, height, 0, 0x80, 0, 0,   // screen, 2 colours
               255, 0, 0, 0, 0, 255,                                           // red, blue
               0x21, 0xF9, 4, 0x01, 0, 0, 1, 0,                                // colour 1 transparent
               0x2C, 0, 0, 0, 0, width, 0, height, 0, 0, 2};                   // image, LZW size 2
    Bytes data;
    uint32_t bits = 0, count = 0;
    auto code = [&](uint32_t value) {
        bits |= value << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(uint8_t(bits));
    };
    for (int32_t at = 0; at < width * height; at += 2) {
        code(4);   // clear
        code(at % width < width / 2 ? 0 : 1);
        code(at % width < width / 2 ? 0 : 1);
    }
    code(5);   // end
    if (count > 0) data.push_back(uint8_t(bits));
    b.push_back(uint8_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    for (uint8_t byte : {0, 0x3B}) b.push_back(byte);
    return b;
}

// Transparent pixels of every still format show the stage through them; opaque ones their colour.
TEST(ImagesToSWF, TransparencyReachesTheMovie) {
    struct Case {
        const char* Name;
        Bytes File;
    };
    const Case cases[] = {
        {"bitfields-alpha.bmp", TransparentBMP()},
        {"transparent.gif", TransparentGIF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir input, output;
        WriteFile(input.File(c.Name), c.File);
        TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
        option.bCreateHTML = false;
        IConvertProgress progress;
        const TConvertFileResult result =
            ConvertImageToSWF(input.File(c.Name), option, progress, TProgressTexts(), Preloaders);
        ASSERT_TRUE(result.Written) << A(result.Error);
        const std::string movie = output.File(ChangeFileExt(c.Name, ".swf"));
        ExpectNear(PlayerPixel(movie, 1, 3, 4), 255, 0, 0, 8, "opaque half");
        ExpectNear(PlayerPixel(movie, 1, 12, 4), 255, 255, 255, 8, "transparent half");
    }
}

TEST(ImagesToSWF, BadFilesAreReportedAndTheBatchGoesOn) {
    TempDir input, output;
    WriteFileText(input.File("broken.png"), "not a PNG at all");
    const TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    IConvertProgress progress;
    const TBatchResult batch = ConvertImageBatch({input.File("broken.png"), input.File("missing.gif"), Data + "pic.bmp"},
                                                 option, progress, TProgressTexts(), Preloaders);
    EXPECT_EQ(SortedEntries(output.Path()), (std::vector<std::string>{"pic.html", "pic.swf"}));
    EXPECT_EQ(batch.Written, (std::vector<std::string>{output.File("pic.swf")}));
    ASSERT_EQ(batch.Errors.size(), 1u) << "a missing file is skipped without a message";
    EXPECT_TRUE(A(batch.Errors[0]).starts_with("broken.png: ")) << A(batch.Errors[0]);
}

// A file that cannot be opened (a folder under an image's name, a file without read permission)
// is reported with the system's reason, not as a damaged file or one of another kind.
TEST(ImagesToSWF, FilesThatCannotBeOpenedAreReportedWithTheReason) {
    TempDir input, output;
    std::filesystem::create_directory(input.File("folder.png"));
    std::vector<std::pair<std::string, std::string>> cases{{input.File("folder.png"), "Is a directory"}};
    // Root reads a file whatever its permissions.
    if (geteuid() != 0) {
        WriteFile(input.File("locked.png"), ReadFile(Data + "alpha.png"));
        ASSERT_EQ(chmod(input.File("locked.png").c_str(), 0), 0);
        cases.emplace_back(input.File("locked.png"), "Permission denied");
    }
    const TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    IConvertProgress progress;
    for (const auto& [file, reason] : cases) {
        const TConvertFileResult result = ConvertImageToSWF(file, option, progress, TProgressTexts(), Preloaders);
        EXPECT_EQ(A(result.Error), "the file could not be opened (" + reason + ")") << file;
        EXPECT_FALSE(result.Written) << file;
    }
    EXPECT_TRUE(FolderEntries(output.Path()).empty());
}

// Damaged images and outputs that cannot be written (a folder that is a file, a full disk) are
// reported by name, and leave neither movie nor page nor temporary file; the good file of the
// batch is converted. A GIF is read as far as its data goes, as the image library shows one (an
// LZW code no table holds ends the frame's pixels, a file cut short ends its frames): it makes a
// whole movie of what it holds.
TEST(ImagesToSWF, BadImagesAndUnwritableOutputsLeaveNothingBehind) {
    TempDir input;
    // 4 x 4, two colours, LZW minimum code size 2: the first 3-bit code, 7, is beyond the table.
    WriteFile(input.File("bad-lzw.gif"), Hex("474946383961 0400 0400 80 00 00 000000 FFFFFF "
                                             "2C 0000 0000 0400 0400 00 02 03 FFFFFF 00 3B"));
    // The first half of Source, or its first Keep bytes.
    const auto cut = [&](const std::string& Source, const std::string& Name, size_t Keep = 0) {
        Bytes bytes = ReadFile(Source);
        bytes.resize(Keep ? Keep : bytes.size() / 2);
        WriteFile(input.File(Name), bytes);
        return input.File(Name);
    };
    WriteFileText(input.File("plain-file"), "x");
    struct Case {
        std::string image;
        std::string folder;        // "" for a fresh empty one
        uint64_t fileSizeLimit;    // 0 for none
        bool converts;             // a movie is made of what the file holds
        const char* reason;        // what the message gives as the reason a movie could not be written
        const char* warning = "";  // the warning of a movie made of a file cut short
    };
    const Case cases[] = {
        {input.File("bad-lzw.gif"), "", 0, true, ""},
        // anim.gif's three frames start at bytes 46, 100 and 160: cut in the middle of its first
        // frame's pixels, and at the descriptor of its third.
        {cut(Data + "anim.gif", "cut.gif", 70), "", 0, true, "",
         "cut.gif: the file was cut short: the movie holds the one frame before the cut"},
        {cut(Data + "anim.gif", "cut-later.gif", 160), "", 0, true, "",
         "cut-later.gif: the file was cut short: the movie holds the 2 frames before the cut"},
        {cut(Data + "alpha.png", "cut.png"), "", 0, false, ""},
        {cut(Data + "pic.jpg", "cut.jpg"), "", 0, false, ""},
        {cut(Data + "pic.bmp", "cut.bmp"), "", 0, false, ""},
        {Data + "pic.jpg", "", 200, false, " (File too large)"},
    };
    for (const Case& c : cases) {
        const std::string name = ExtractFileName(c.image);
        SCOPED_TRACE(name + (c.fileSizeLimit ? " on a full disk" : ""));
        TempDir output;
        const bool badOutput = c.fileSizeLimit || !c.folder.empty();
        const TGIF2SWFOption option = DefaultOptions(c.folder.empty() ? output.Path() : c.folder, nullptr);
        IConvertProgress progress;
        TBatchResult batch;
        {
            std::unique_ptr<ScopedFileSizeLimit> full;
            if (c.fileSizeLimit) full = std::make_unique<ScopedFileSizeLimit>(c.fileSizeLimit);
            std::vector<std::string> files{c.image};
            if (!badOutput) files.push_back(Data + "pic.bmp");
            batch = ConvertImageBatch(files, option, progress, TProgressTexts(), Preloaders);
        }
        if (c.converts) {
            EXPECT_TRUE(batch.Errors.empty()) << A(batch.Errors.front());
            // A GIF without its trailer was cut short: the user learns that the movie holds only
            // the frames before the cut.
            if (*c.warning) {
                ASSERT_EQ(batch.Warnings.size(), 1u);
                EXPECT_EQ(A(batch.Warnings[0]), c.warning);
            } else {
                EXPECT_TRUE(batch.Warnings.empty());
            }
            const std::string movie = ChangeFileExt(name, ".swf");
            EXPECT_EQ(batch.Written, (std::vector<std::string>{output.File(movie), output.File("pic.swf")}));
            // The movie is whole: it reads to its end and shows its first image frame.
            EXPECT_GE(ReadMovie(output.File(movie)).Frames.size(), 2u);
            continue;
        }
        ASSERT_EQ(batch.Errors.size(), 1u);
        // An output that cannot be written is named with its folder, and the system's reason.
        const std::string folder = c.folder.empty() ? output.Path() : c.folder;
        const std::string expected =
            name + ": " + (badOutput ? "cannot write " + folder + ChangeFileExt(name, ".swf") + c.reason : "");
        if (badOutput) EXPECT_EQ(A(batch.Errors[0]), expected);
        else EXPECT_TRUE(A(batch.Errors[0]).starts_with(expected)) << A(batch.Errors[0]);
        if (badOutput) {
            EXPECT_TRUE(batch.Written.empty());
            EXPECT_TRUE(SortedEntries(output.Path()).empty());
        } else {
            EXPECT_EQ(batch.Written, std::vector<std::string>{output.File("pic.swf")});
            EXPECT_EQ(SortedEntries(output.Path()), (std::vector<std::string>{"pic.html", "pic.swf"}));
        }
    }
    EXPECT_EQ(ReadFile(input.File("plain-file")), Bytes{'x'});
}

// A page that cannot be written after its movie (the disk full part-way through it, a folder in
// its place) is named with the system's reason; the movie stays, and files of the user's named
// like a save's temporary file are left as they are.
TEST(ImagesToSWF, PageThatCannotBeWrittenIsNamedWithTheReason) {
    std::vector<uint64_t> sizes;
    {
        TempDir output;
        IConvertProgress progress;
        ASSERT_TRUE(ConvertImageToSWF(Data + "pic.bmp", DefaultOptions(output.Path(), nullptr), progress, TProgressTexts(), "")
                        .Written);
        sizes = {std::filesystem::file_size(output.File("pic.swf")), std::filesystem::file_size(output.File("pic.html"))};
        ASSERT_LT(sizes[0], sizes[1]);
    }
    struct Case {
        uint64_t fileSizeLimit;   // 0 for none
        bool folderInPlace;
        const char* reason;
    };
    const Case cases[] = {
        {(sizes[0] + sizes[1]) / 2, false, "File too large"},
        {0, true, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir output;
        for (const char* name : {"pic.swf.part", "pic.html.part"}) WriteFileText(output.File(name), name);
        if (c.folderInPlace) std::filesystem::create_directories(output.File("pic.html/x"));
        IConvertProgress progress;
        TBatchResult batch;
        {
            std::unique_ptr<ScopedFileSizeLimit> full;
            if (c.fileSizeLimit) full = std::make_unique<ScopedFileSizeLimit>(c.fileSizeLimit);
            batch = ConvertImageBatch({Data + "pic.bmp"}, DefaultOptions(output.Path(), nullptr), progress,
                                      TProgressTexts(), Preloaders);
        }
        EXPECT_EQ(batch.Errors, std::vector<WideString>{W("pic.bmp: cannot write " + output.File("pic.html") + " (" + c.reason + ")")});
        EXPECT_EQ(batch.Written, std::vector<std::string>{output.File("pic.swf")});
        EXPECT_GE(ReadMovie(output.File("pic.swf")).Frames.size(), 2u);
        std::vector<std::string> entries{"pic.html.part", "pic.swf", "pic.swf.part"};
        if (c.folderInPlace) entries.insert(entries.begin(), "pic.html");
        EXPECT_EQ(SortedEntries(output.Path()), entries);
        for (const char* name : {"pic.swf.part", "pic.html.part"}) EXPECT_EQ(ReadFileText(output.File(name)), name);
        EXPECT_EQ(c.folderInPlace, std::filesystem::is_directory(output.File("pic.html/x")));
    }
}

// A movie that cannot be written into a read-only folder is reported with that reason (a
// read-only file system mounted for the test; skipped where mounting is not allowed).
TEST(ImagesToSWF, ReadOnlyFolderIsReportedWithItsReason) {
    TempDir output;
    if (mount("flickwright-test", output.Path().c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "a read-only file system cannot be mounted here";
    IConvertProgress progress;
    const TBatchResult batch =
        ConvertImageBatch({Data + "pic.bmp"}, DefaultOptions(output.Path(), nullptr), progress, TProgressTexts(), Preloaders);
    umount2(output.Path().c_str(), MNT_DETACH);
    ASSERT_EQ(batch.Errors.size(), 1u);
    EXPECT_EQ(A(batch.Errors[0]), "pic.bmp: cannot write " + output.File("pic.swf") + " (Read-only file system)");
    EXPECT_TRUE(batch.Written.empty());
    EXPECT_TRUE(SortedEntries(output.Path()).empty());
}

// A quota that shows only when the movie's file is closed (as over the network) fails the movie:
// it is reported as a full disk, the movie made before stays as it was, and no temporary file is
// left.
int CloseOverQuota(int handle) {
    ::close(handle);
    errno = EDQUOT;
    return -1;
}

TEST(ImagesToSWF, AFailedCloseKeepsTheEarlierMovie) {
    TempDir output;
    WriteFileText(output.File("pic.swf"), "the earlier movie");
    TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    option.bCreateHTML = false;
    IConvertProgress progress;
    const TFileSaveCalls saved = SetFileSaveCalls({nullptr, CloseOverQuota, nullptr});
    const TBatchResult batch = ConvertImageBatch({Data + "pic.bmp"}, option, progress, TProgressTexts(), Preloaders);
    SetFileSaveCalls(saved);
    EXPECT_EQ(batch.Errors, std::vector<WideString>{W("pic.bmp: cannot write " + output.File("pic.swf") +
                                                      " (the disk holding " + ExcludeTrailingPathDelimiter(output.Path()) +
                                                      " is full)")});
    EXPECT_TRUE(batch.Written.empty());
    EXPECT_EQ(ReadFileText(output.File("pic.swf")), "the earlier movie");
    EXPECT_EQ(SortedEntries(output.Path()), std::vector<std::string>{"pic.swf"});
}

// What stops a movie is told whole in the user's language, with the value or name put in: a
// stage the movie's header cannot hold, a movie longer than an SWF file can count, and an output
// folder that cannot be made (named once for every file; the file in its way stays as it was).
TEST(ImagesToSWF, FailuresInTheUsersLanguage) {
    TempDir input;
    // BMP header of a 24-bit image 70000 pixels wide and 1 high.
    WriteFile(input.File("wide.bmp"), Hex("424D 00000000 0000 0000 36000000 28000000 70110100 01000000 0100 1800 "
                                          "00000000 00000000 00000000 00000000 00000000 00000000"));
    // A 1 x 1 GIF of two frames, each shown for 655.35 seconds.
    const std::string frame = "21F904 00 FFFF 00 00 2C 0000 0000 0100 0100 00 02 02 4401 00 ";
    WriteFile(input.File("long.gif"), Hex("474946383961 0100 0100 80 00 00 000000 FFFFFF " + frame + frame + "3B"));
    // The same frames on a logical screen of 65535 x 65535 that the file's few bytes claim.
    WriteFile(input.File("screen.gif"), Hex("474946383961 FFFF FFFF 80 00 00 000000 FFFFFF " + frame + frame + "3B"));
    WriteFileText(input.File("plain-file"), "x");
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    const TProgressTexts texts[] = {TProgressTexts(), ReadProgressTexts(german)};
    struct Case {
        std::vector<std::string> images;
        std::string folder;   // "" for a fresh empty one
        int32_t rate;
        std::vector<WideString> english, german;
    };
    const WideString inPlainFile = W(input.File("plain-file"));
    const Case cases[] = {
        {{input.File("wide.bmp")}, "", 12,
         {u"wide.bmp: the image size 70000 x 1 cannot be a movie stage"},
         {u"wide.bmp: die Bildgr\u00F6\u00DFe 70000 x 1 kann keine Filmb\u00FChne sein"}},
        {{input.File("screen.gif")}, "", 12,
         {u"screen.gif: the image size 65535 x 65535 cannot be a movie stage"},
         {u"screen.gif: die Bildgr\u00F6\u00DFe 65535 x 65535 kann keine Filmb\u00FChne sein"}},
        // 120 frames a second make 65535 frames (the most one delay gives) of the first image alone.
        {{input.File("long.gif")}, "", 120,
         {u"long.gif: the movie would have more than 65535 frames, more than an SWF file can hold"},
         {u"long.gif: der Film h\u00E4tte mehr als 65535 Bilder, mehr als eine SWF-Datei fassen kann"}},
        {{Data + "pic.bmp", Data + "anim.gif"}, input.File("plain-file/sub"), 12,
         {u"pic.bmp: the folder " + inPlainFile + u"/sub could not be created",
          u"anim.gif: the folder " + inPlainFile + u"/sub could not be created"},
         {u"pic.bmp: der Ordner " + inPlainFile + u"/sub konnte nicht erstellt werden",
          u"anim.gif: der Ordner " + inPlainFile + u"/sub konnte nicht erstellt werden"}},
        {{Data + "anim.gif"}, input.File("plain-file/"), 12,
         {u"anim.gif: the folder " + inPlainFile + u" could not be created"},
         {u"anim.gif: der Ordner " + inPlainFile + u" konnte nicht erstellt werden"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ExtractFileName(c.images[0]) + " into " + c.folder);
        for (const TProgressTexts& language : texts) {
            TempDir output;
            TGIF2SWFOption option = DefaultOptions(c.folder.empty() ? output.Path() : c.folder, nullptr);
            option.iFramerate = c.rate;
            IConvertProgress progress;
            const TBatchResult batch = ConvertImageBatch(c.images, option, progress, language, Preloaders);
            EXPECT_EQ(batch.Errors, &language == &texts[0] ? c.english : c.german);
            EXPECT_TRUE(batch.Written.empty());
            EXPECT_TRUE(SortedEntries(output.Path()).empty());
        }
    }
    EXPECT_EQ(ReadFile(input.File("plain-file")), Bytes{'x'});
}

namespace {

// A mid-grey baseline JPEG of Width x Height pixels (one component, 8 x 8 blocks) that costs next
// to nothing to make: its Huffman tables give the one symbol each needs ("DC difference 0" and
// "end of block") a one-bit code 0, so every block is two 0 bits and the scan is zero bytes, the
// last one padded with 1 bits.
Bytes GreyJPEG(int32_t Width, int32_t Height) {
    Bytes file = Hex("FFD8 FFDB 0043 00");   // SOI; DQT: table 0, 8-bit, every step 1
    file.insert(file.end(), 64, 1);
    file.insert(file.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08});   // SOF0, 8 bits, height, width, one component
    file.insert(file.end(), {uint8_t(Height >> 8), uint8_t(Height), uint8_t(Width >> 8), uint8_t(Width)});
    const Bytes component = Hex("01 01 11 00"   // component 1, sampling 1 x 1, table 0
                                // DHT DC table 0 and AC table 0: one code of length 1, symbol 0
                                "FFC4 0014 00 01 000000000000000000000000000000 00"
                                "FFC4 0014 10 01 000000000000000000000000000000 00"
                                "FFDA 0008 01 01 00 00 3F 00");   // SOS: component 1, tables 0, 0..63
    file.insert(file.end(), component.begin(), component.end());
    const int64_t blocks = int64_t((Width + 7) / 8) * ((Height + 7) / 8);
    file.insert(file.end(), size_t(blocks / 4), 0);
    if (blocks % 4) file.push_back(uint8_t(0xFF >> (2 * (blocks % 4))));
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

}  // namespace

// A picture of more pixels than the player decodes becomes a movie all the same, and the user is
// told, in the chosen language, that our player shows its stage empty; one of just as many pixels
// as the player decodes goes without a word. (The shipped language files hold every text the
// conversion asks for, in English and in German.)
TEST(ImagesToSWF, PicturesBeyondThePlayersBitmapLimitAreNamed) {
    TempDir input;
    // ImageMagick reads a small one of these files as we mean it, up to its corner of a part block.
    if (HaveTool("convert")) {
        WriteFile(input.File("small.jpg"), GreyJPEG(13, 9));
        EXPECT_EQ(Shell("convert '" + input.File("small.jpg") + "' -format '%w %h %k %[hex:p{12,8}]' info:"),
                  "13 9 1 808080");
    }
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    const TProgressTexts english, inGerman = ReadProgressTexts(german);
    const struct {
        const char* name;
        int32_t width, height;
        const TProgressTexts& texts;
        WideString warning;
    } cases[] = {
        {"at-limit.jpg", 8192, 8192, english, u""},
        {"beyond.jpg", 8193, 8192, inGerman,
         u"beyond.jpg: das Bild mit 8193 x 8192 Pixeln ist gr\u00F6\u00DFer, als der Player dieses Programms zeigt "
         u"(h\u00F6chstens 67108864 Pixel): der Film l\u00E4uft dort mit leerer B\u00FChne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(input.File(c.name), GreyJPEG(c.width, c.height));
        TempDir output;
        TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
        option.bCreateHTML = false;
        IConvertProgress progress;
        const TBatchResult batch = ConvertImageBatch({input.File(c.name)}, option, progress, c.texts, Preloaders);
        EXPECT_TRUE(batch.Errors.empty()) << A(batch.Errors.front());
        ASSERT_EQ(batch.Written.size(), 1u);
        EXPECT_EQ(batch.Warnings, c.warning.empty() ? std::vector<WideString>() : std::vector<WideString>{c.warning});
        // The player, at a small size, shows the white of an empty stage. (Decoding the picture of
        // the limit's size would cost more than the rest of this test.)
        if (c.warning.empty()) continue;
        TSWFPlayer player;
        ASSERT_TRUE(player.LoadFromFile(batch.Written[0])) << player.LoadError();
        player.GotoFrame(1);
        TBitmap shown;
        player.Render(shown, 64, 64);
        const COLORREF centre = COLORREF(shown.Canvas().Pixels(32, 32));
        ExpectNear(centre, 255, 255, 255, 0, "the empty stage");
    }
}

// The stage of an animation is its logical screen, over which its frames are composed; a GIF of
// one frame is shown as that frame is, so its stage (and page) take the frame's size, however
// large a screen the header claims.
TEST(ImagesToSWF, GIFStageIsTheScreenOfAnAnimationAndTheFrameOfOneImage) {
    TempDir input, output;
    const std::string frame = "2C 0000 0000 0100 0100 00 02 02 4401 00 ";
    const std::string table = " 80 00 00 000000 FFFFFF ";
    WriteFile(input.File("one.gif"), Hex("474946383961 FFFF FFFF" + table + frame + "3B"));
    WriteFile(input.File("two.gif"), Hex("474946383961 0300 0200" + table + frame + frame + "3B"));
    const struct {
        const char* name;
        int width, height;
    } cases[] = {{"one", 1, 1}, {"two", 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IConvertProgress progress;
        const TConvertFileResult result = ConvertImageToSWF(input.File(std::string(c.name) + ".gif"),
                                                            DefaultOptions(output.Path(), nullptr), progress,
                                                            TProgressTexts(), Preloaders);
        ASSERT_TRUE(result.Written) << A(result.Error);
        EXPECT_EQ(ReadMovie(output.File(std::string(c.name) + ".swf")).Reader->FrameRect(),
                  (TRect{0, 0, c.width * 20, c.height * 20}));
        const std::string page = ReadFileText(output.File(std::string(c.name) + ".html"));
        EXPECT_NE(page.find("width=\"" + std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) + "\""),
                  std::string::npos);
    }
    // A frame of no size on that large screen is still the frame reader's to refuse.
    WriteFile(input.File("none.gif"), Hex("474946383961 FFFF FFFF" + table + "2C 0000 0000 0000 0000 00 02 02 4401 00 3B"));
    IConvertProgress progress;
    EXPECT_EQ(ConvertImageToSWF(input.File("none.gif"), DefaultOptions(output.Path(), nullptr), progress, TProgressTexts(),
                                Preloaders)
                  .Error,
              u"the frames of the GIF could not be read");
}

// A file is read as what it holds, whatever its extension says: a PNG named ".jpg" becomes a
// movie of its pixels; a file that is no image at all is named as such, in the user's language.
TEST(ImagesToSWF, ImagesAreReadByTheirContent) {
    TempDir input, output;
    WriteFile(input.File("photo.jpg"), ReadFile(Data + "alpha.png"));
    WriteFileText(input.File("notes.gif"), "just some text");
    const TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    IConvertProgress progress;
    const TBatchResult batch = ConvertImageBatch({input.File("photo.jpg"), input.File("notes.gif")}, option, progress,
                                                 TProgressTexts(), Preloaders);
    EXPECT_EQ(batch.Written, std::vector<std::string>{output.File("photo.swf")});
    EXPECT_EQ(batch.Errors, std::vector<WideString>{u"notes.gif: the file is not a GIF, BMP, JPEG or PNG image"});
    EXPECT_GE(ReadMovie(output.File("photo.swf")).Frames.size(), 2u);
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    EXPECT_EQ(ConvertImageToSWF(input.File("notes.gif"), option, progress, ReadProgressTexts(german), "").Error,
              u"die Datei ist kein GIF-, BMP-, JPEG- oder PNG-Bild");
    // Kinds by their first bytes.
    EXPECT_EQ(ImageKindFromContent(Data + "pic.bmp"), 0);
    EXPECT_EQ(ImageKindFromContent(Data + "pic.jpg"), 1);
    EXPECT_EQ(ImageKindFromContent(Data + "anim.gif"), 2);
    EXPECT_EQ(ImageKindFromContent(input.File("photo.jpg")), 3);
    EXPECT_EQ(ImageKindFromContent(input.File("missing.png")), -1);
}

// File names are UTF-8 throughout: the movie keeps the source's name, and the page refers to it
// percent-encoded and escaped.
TEST(ImagesToSWF, NonASCIIAndMarkupFileNames) {
    TempDir input, output;
    const std::string name = "Bild \xC3\xA4&\xE6\x97\xA5\"";
    WriteFile(input.File(name + ".bmp"), ReadFile(Data + "pic.bmp"));
    TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    IConvertProgress progress;
    ASSERT_TRUE(ConvertImageToSWF(input.File(name + ".bmp"), option, progress, TProgressTexts(), "").Written);
    EXPECT_EQ(SortedEntries(output.Path()), (std::vector<std::string>{name + ".html", name + ".swf"}));
    const std::string page = ReadFileText(output.File(name + ".html"));
    EXPECT_NE(page.find("value=\"Bild%20%C3%A4%26%E6%97%A5%22.swf\""), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"Bild%20%C3%A4%26%E6%97%A5%22.swf\""), std::string::npos) << page;

    // An existing page is replaced whole, and only once the new one is written.
    WriteFileText(output.File("pic.html"), std::string(5000, 'x'));
    WriteHTMLPage(option, output.File("pic.swf"), 24, 16);
    EXPECT_EQ(ReadFileText(output.File("pic.html")), BuildHTMLPage("pic.swf", 24, 16));
    EXPECT_THROW(WriteHTMLPage(option, output.File("no/such/folder/pic.swf"), 24, 16), EFCreateError);
}

// Names as long as a folder entry can be (255 bytes; 83 three-byte characters make 249 of them)
// convert: the temporary files the saves go through are named within the limit too.
TEST(ImagesToSWF, LongestFileNamesConvert) {
    TempDir input, output;
    std::string stem;
    for (int n = 0; n < 83; ++n) stem += "\xE6\x98\xA0";
    WriteFile(input.File(stem + ".png"), ReadFile(Data + "alpha.png"));
    const TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    IConvertProgress progress;
    const TConvertFileResult result = ConvertImageToSWF(input.File(stem + ".png"), option, progress, TProgressTexts(), "");
    EXPECT_TRUE(result.Written) << A(result.Error);
    EXPECT_EQ(SortedEntries(output.Path()), (std::vector<std::string>{stem + ".html", stem + ".swf"}));
}

// Cancel before the second GIF frame: the movie is written with the set-up frame and the first
// image frame (two movie frames for its delay of 10), and the batch converts no further file.
TEST(ImagesToSWF, CancelDuringAGIFKeepsTheFramesSoFar) {
    class CancelAfterFirstFrame : public IConvertProgress {
    public:
        void SetFileCaption(const WideString& Text) override {
            if (Text.starts_with(u"Converting: ") && ++frames_ == 2) cancelled_ = true;
        }
        bool Cancelled() override { return cancelled_; }

    private:
        int frames_ = 0;
        bool cancelled_ = false;
    } progress;
    TempDir output;
    const TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    const TBatchResult batch =
        ConvertImageBatch({Data + "anim.gif", Data + "pic.bmp"}, option, progress, TProgressTexts(), Preloaders);
    EXPECT_TRUE(batch.Cancelled);
    EXPECT_EQ(SortedEntries(output.Path()), (std::vector<std::string>{"anim.html", "anim.swf"}));
    ProducedMovie anim = ReadMovie(output.File("anim.swf"));
    ASSERT_EQ(anim.Frames.size(), 3u);
    EXPECT_EQ(anim.Frames[1].Label, "loopstart");
    EXPECT_TRUE(anim.Frames[2].Actions.empty());
}

// The loop options govern animations only; stills and one-frame GIFs stop after one pass.
TEST(ImagesToSWF, LoopOptionsApplyToAnimationsOnly) {
    TempDir output;
    TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
    option.bCreateHTML = false;
    option.iLoop = 3;
    IConvertProgress progress;
    ConvertImageBatch({Data + "anim.gif", Data + "pic.bmp"}, option, progress, TProgressTexts(), Preloaders);
    EXPECT_EQ(ReadMovie(output.File("anim.swf")).Frames[0].Actions[0], "Push \"g_loopcount\", int 3\nSetVariable\n");
    EXPECT_EQ(ReadMovie(output.File("pic.swf")).Frames[0].Actions[0], "Push \"g_loopcount\", int 1\nSetVariable\n");

    option.bLoop = false;
    ConvertImageBatch({Data + "anim.gif"}, option, progress, TProgressTexts(), Preloaders);
    ProducedMovie anim = ReadMovie(output.File("anim.swf"));
    ASSERT_EQ(anim.Frames.size(), 11u);
    EXPECT_TRUE(anim.Frames[0].Actions.empty());
    EXPECT_EQ(anim.Frames[10].Actions, (std::vector<std::string>{"GoToLabel \"loopstart\"\nPlay\n"}));
}

// Played tick by tick, an animation shows each GIF frame for its delay on every pass, the last
// one too, at any frame rate: anim.gif's red, green and blue frames have delays of 10, 0 and 25
// hundredths, which are 2, 1 and 6 ticks at 24 frames a second and one tick each at 4. With a
// loop count the movie stops on the last frame after that many passes.
TEST(ImagesToSWF, AnimationsShowEveryFrameOnEveryPass) {
    struct Case {
        int32_t rate;
        bool loop;
        int32_t loops;
        const char* ticks;   // the colour each tick shows: R, G or B
    };
    const Case cases[] = {
        {24, false, 1, "RRGBBBBBBRRGBBBBBBRRGBBBBBB"},
        {4, false, 1, "RGBRGBRGB"},
        {24, true, 2, "RRGBBBBBBRRGBBBBBBBBBB"},
        {4, true, 3, "RGBRGBRGBBBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " fps, " + (c.loop ? std::to_string(c.loops) + " passes" : "no loop"));
        TempDir output;
        TGIF2SWFOption option = DefaultOptions(output.Path(), nullptr);
        option.bCreateHTML = false;
        option.iFramerate = c.rate;
        option.bLoop = c.loop;
        option.iLoop = c.loops;
        IConvertProgress progress;
        ASSERT_TRUE(ConvertImageToSWF(Data + "anim.gif", option, progress, TProgressTexts(), Preloaders).Written);
        TSWFPlayer player;
        ASSERT_TRUE(player.LoadFromFile(output.File("anim.swf"))) << player.LoadError();
        player.Play();
        std::string shown;
        for (size_t tick = 0; tick < std::strlen(c.ticks); ++tick) {
            player.Tick();
            TBitmap bitmap;
            player.Render(bitmap, player.StageWidth(), player.StageHeight());
            const COLORREF pixel = COLORREF(bitmap.Canvas().Pixels(20, 15));
            const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
            shown += r > 200 && g < 60 && b < 60 ? 'R' : g > 200 && r < 60 && b < 60 ? 'G' : b > 200 && r < 60 && g < 60 ? 'B' : '?';
        }
        EXPECT_EQ(shown, c.ticks);
        EXPECT_EQ(player.Playing(), !c.loop);
    }
}

// A preloader larger than the stage is scaled down to it at (0, 0) over a backdrop in the
// template's background colour.
TEST(ImagesToSWF, PreloaderIsFittedToTheStage) {
    TempDir output;
    auto templates = LoadPreloaderTemplates(Preloaders);
    ASSERT_FALSE(templates.empty());
    TGIF2SWFOption option = DefaultOptions(output.Path(), templates[0].get());
    option.bCreateHTML = false;
    IConvertProgress progress;
    ASSERT_TRUE(ConvertImageToSWF(Data + "anim.gif", option, progress, TProgressTexts(), Preloaders).Written);
    ProducedMovie anim = ReadMovie(output.File("anim.swf"));
    const TSWFPlaceObject2* preloader = nullptr;
    for (int t = 0; t < anim.Reader->Tags.Count() && !preloader; ++t) {
        auto* place = dynamic_cast<TSWFPlaceObject2*>(anim.Reader->GetTagInfo(t)->TagObject);
        if (place && place->Depth == 1) preloader = place;
    }
    ASSERT_NE(preloader, nullptr);
    ASSERT_NE(preloader->Matrix(), nullptr);
    // The Bar template is 200 x 40 pixels; the stage 40 x 30.
    EXPECT_NEAR(preloader->Matrix()->ScaleX / 65536.0, 40.0 / 200, 0.001);
    EXPECT_NEAR(preloader->Matrix()->ScaleY / 65536.0, 30.0 / 40, 0.001);
    EXPECT_EQ(preloader->Matrix()->TranslateX, 0);
    EXPECT_EQ(preloader->Matrix()->TranslateY, 0);
    // The backdrop is black (the template's Bg.BgColor) under the bar's frame, in our player.
    ExpectNear(PlayerPixel(output.File("anim.swf"), 0, 1, 1), 0, 0, 0, 8, "preloader backdrop");
}

// Each shipped preloader shows the colours the user chose for it: the figure in "Bg.Color", its
// background in "Bg.BgColor" (a 40 x 30 stage: the bar lies across the middle, the ring around it).
TEST(ImagesToSWF, PreloadersShowTheChosenColours) {
    struct Case {
        const char16_t* name;
        int figureX, figureY, backX, backY;
    };
    const Case cases[] = {
        {u"Bar.swf", 20, 15, 20, 9},
        {u"Ring.swf", 20, 3, 20, 15},
    };
    auto templates = LoadPreloaderTemplates(Preloaders);
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.name));
        TPreloaderTemplate* chosen = nullptr;
        for (const auto& found : templates)
            if (found->Name == c.name) chosen = found.get();
        ASSERT_NE(chosen, nullptr);
        ASSERT_TRUE(SetPreloaderColor(*chosen, u"Bg.Color", TColor(RGB(0, 255, 0))));
        ASSERT_TRUE(SetPreloaderColor(*chosen, u"Bg.BgColor", TColor(RGB(0, 0, 255))));
        TempDir output;
        TGIF2SWFOption option = DefaultOptions(output.Path(), chosen);
        option.bCreateHTML = false;
        IConvertProgress progress;
        ASSERT_TRUE(ConvertImageToSWF(Data + "anim.gif", option, progress, TProgressTexts(), Preloaders).Written);
        ExpectNear(PlayerPixel(output.File("anim.swf"), 0, c.figureX, c.figureY), 0, 255, 0, 8, "figure");
        ExpectNear(PlayerPixel(output.File("anim.swf"), 0, c.backX, c.backY), 0, 0, 255, 8, "background");
    }
}

// A template that can no longer be read is an error of each file; the batch goes on.
TEST(ImagesToSWF, UnreadableTemplateIsReportedPerFile) {
    TempDir output, preloaders;
    WriteFileText(preloaders.File("gone.swf"), "CWS damaged");
    TPreloaderTemplate broken;
    broken.Name = u"gone.swf";
    TGIF2SWFOption option = DefaultOptions(output.Path(), &broken);
    IConvertProgress progress;
    const TBatchResult batch = ConvertImageBatch({Data + "pic.bmp", Data + "alpha.png"}, option, progress,
                                                 TProgressTexts(), preloaders.Path());
    ASSERT_EQ(batch.Errors.size(), 2u);
    EXPECT_TRUE(A(batch.Errors[1]).starts_with("alpha.png: ")) << A(batch.Errors[1]);
    EXPECT_TRUE(SortedEntries(output.Path()).empty());
}
