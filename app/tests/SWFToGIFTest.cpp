// The SWF-to-GIF direction: a generated 3-frame movie captured frame by frame and in real time
// into an animated GIF and a numbered series, checked with giflib's and ImageMagick's tools; the
// capture window's layout; Stop All; movies that cannot be converted; and movies whose scripts the
// player stopped.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "controls/UniMenus.h"
#include "app/AppSettings.h"
#include "app/CaptureForm.h"
#include "app/Languages.h"
#include "app/MyShockwaveFlash.h"
#include "app/SWFToGIF.h"
#include "app/SecondaryForms.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniStdCtrls.h"
#include "forms/Dialogs.h"
#include "controls/QProgBar.h"
#include "forms/Forms.h"
#include "forms/WidgetSet.h"
#include "forms/tests/LayoutCheck.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsShapes.h"
#include "player/SWFPlayer.h"
#include "swf/SWFTools.h"
#include "SWFTestText.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();

TSWF2GIFOption BaseOption(const TempDir& out) {
    TSWF2GIFOption option;
    option.bFrameRate = false;   // the movie's own 12 fps
    option.bMaxFrame = false;
    option.iOutputFolder = 1;
    option.StrOutputFolder = W(out.Path());
    option.iMode = 1;
    return option;
}

struct Fixture {
    TLanguageFile language{""};
    std::unique_ptr<TFormPublishImage> capture = std::make_unique<TFormPublishImage>(nullptr, language);
};

// A clock the capture's waits advance, so real-time capture runs without real waiting.
struct VirtualTime {
    uint64_t now = 1000;
    VirtualTime() { Application().SetClock([this] { return now; }); }
    ~VirtualTime() { Application().SetClock({}); }
};

// Each wait of Fx's capture moves Time on by 5 ms and handles the messages then due.
void WaitInVirtualTime(Fixture& Fx, VirtualTime& Time) {
    Fx.capture->WaitStep = [&Time] {
        Time.now += 5;
        Application().ProcessMessages();
    };
}

}  // namespace

// Frame by frame into a GIF: 318 x 238 frames (a one-pixel border cut), delay round(1000/12)
// div 10 = 8 hundredths, and the loop count of the option, as giflib and ImageMagick read them.
TEST(SWFToGIF, FrameByFrameGIFWithDelayAndLoopCount) {
    ASSERT_TRUE(offscreen);
    if (!HaveTool("giftext") || !HaveTool("identify")) GTEST_SKIP() << "giflib or ImageMagick tools missing";
    TempDir in, out;
    const std::string movie = MakeMovie(in, "movie.swf");
    for (auto [loop, loops] : {std::pair{false, 0}, {true, 3}}) {
        Fixture fx;
        TSWF2GIFOption option = BaseOption(out);
        option.bLoop = loop;
        option.iLoop = 3;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty()) << A(batch.Errors.empty() ? u"" : batch.Errors[0]);
        ASSERT_EQ(batch.Written, std::vector<std::string>{out.File("movie.gif")});
        KeepArtifact(out.File("movie.gif"), "swf2gif-frame-by-frame-loop" + std::to_string(loops) + ".gif");

        EXPECT_EQ(Shell("identify -format '%w %h %T|' " + out.File("movie.gif")), "318 238 8|318 238 8|318 238 8|");
        const std::string text = Shell("giftext " + out.File("movie.gif"));
        EXPECT_NE(text.find("GIF89 application block"), std::string::npos) << text;
        size_t delays = 0;
        for (size_t at = text.find("DelayTime: 8\n"); at != std::string::npos; at = text.find("DelayTime: 8\n", at + 1))
            ++delays;
        EXPECT_EQ(delays, 3u) << text;
        // ImageMagick counts the plays: a stored count of N > 0 reads as N + 1, 0 as forever.
        const std::string iterations = loops == 0 ? "Iterations: 0" : "Iterations: 4";
        EXPECT_NE(Shell("identify -verbose " + out.File("movie.gif")).find(iterations), std::string::npos);
        // The three colours share one global table of four entries, not room for 256.
        if (HaveTool("gifsicle")) {
            const std::string info = Shell("gifsicle --info " + out.File("movie.gif"));
            EXPECT_NE(info.find("global color table [4]"), std::string::npos) << info;
            EXPECT_EQ(info.find("local color table"), std::string::npos) << info;
        }
        // Each frame shows its own colour.
        const char* expected[] = {"srgb(255,0,0)", "srgb(0,255,0)", "srgb(0,0,255)"};
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(Shell("convert '" + out.File("movie.gif") + "[" + std::to_string(f) +
                            "]' -format '%[pixel:p{150,110}]' info:"),
                      expected[f]);
    }
}

// A PNG series keeps the full 320 x 240 stage and is numbered from 0; a frame limit of 2 stops
// after two images.
TEST(SWFToGIF, PNGSeriesWithFrameLimit) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string movie = MakeMovie(in, "intro.swf");
    Fixture fx;
    TSWF2GIFOption option = BaseOption(out);
    option.iConvertMode = 1;
    option.iImageFormat = 1;
    option.bMaxFrame = true;
    option.iMaxFrame = 2;
    const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
    EXPECT_TRUE(batch.Errors.empty());
    EXPECT_EQ(batch.Written, (std::vector<std::string>{out.File("intro_0.png"), out.File("intro_1.png")}));
    EXPECT_FALSE(std::filesystem::exists(out.File("intro_2.png")));
    if (HaveTool("identify")) {
        for (const std::string& file : batch.Written) {
            KeepArtifact(file, "swf2gif-series-" + ExtractFileName(file));
            EXPECT_EQ(Shell("identify -format '%w %h %m' " + file), "320 240 PNG");
        }
        EXPECT_EQ(Shell("convert " + out.File("intro_1.png") + " -format '%[pixel:p{160,120}]' info:"), "srgb(0,255,0)");
    }
}

// Real time under a virtual clock: a frame limit bounds the frames, and without a limit the
// capture ends when the movie has played to its end.
TEST(SWFToGIF, RealTimeCaptureEndsAtTheLimitOrTheEnd) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string movie = MakeMovie(in, "clip.swf", 64, 48, 3);
    for (int limit : {2, -1}) {
        Fixture fx;
        VirtualTime time;
        int steps = 0, highest = 0;
        fx.capture->WaitStep = [&] {
            time.now += 5;
            ++steps;
            Application().ProcessMessages();
            highest = std::max(highest, fx.capture->FlashPlayerImage->FrameNum());
        };
        TSWF2GIFOption option = BaseOption(out);
        option.iMode = 0;
        option.iConvertMode = 1;
        option.iImageFormat = 1;
        option.bMaxFrame = limit > 0;
        option.iMaxFrame = limit;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty());
        if (limit > 0) {
            EXPECT_EQ(batch.Written.size(), size_t(limit));
            // The movie stops with the last grab: the view does not move on to a frame no grab takes.
            EXPECT_EQ(highest, limit - 1);
        } else {
            // At most one image per frame: the last frame (blue) is grabbed once, as the last
            // image (it was shown, and grabbed, for two frames' time).
            EXPECT_GE(batch.Written.size(), 2u);
            EXPECT_LE(batch.Written.size(), 3u);
            if (HaveTool("convert") && batch.Written.size() >= 2) {
                auto colour = [](const std::string& file) {
                    return Shell("convert " + file + " -format '%[pixel:p{32,24}]' info:");
                };
                EXPECT_EQ(colour(batch.Written.back()), "srgb(0,0,255)");
                EXPECT_NE(colour(batch.Written[batch.Written.size() - 2]), "srgb(0,0,255)");
            }
        }
        EXPECT_LT(steps, 1000);
        for (const std::string& file : batch.Written) {
            EXPECT_EQ(Shell("identify -format '%w %h' " + file), "64 48");
            std::filesystem::remove(file);
        }
    }
}

// Two movies of one name from two folders into one output folder: the second does not replace
// the GIF made of the first, and the error names the first by its path.
TEST(SWFToGIF, BatchKeepsTheFirstOutputOfAName) {
    ASSERT_TRUE(offscreen);
    TempDir in1, in2, out;
    const std::string first = MakeMovie(in1, "clip.swf", 40, 30), second = MakeMovie(in2, "clip.swf", 64, 48);
    Fixture fx;
    const TBatchResult batch = ConvertSWFBatch({first, second}, BaseOption(out), fx.capture, fx.language);
    EXPECT_EQ(batch.Written, (std::vector<std::string>{out.File("clip.gif")}));
    EXPECT_EQ(batch.Converted, 1);
    EXPECT_EQ(batch.Errors, (std::vector<WideString>{u"clip.swf: clip.gif was made from " + W(first) +
                                                     u" in this batch already"}));
    // The first movie's stage less the one-pixel border the capture cuts (the second's: 62 x 46).
    EXPECT_EQ(Shell("identify -format '%W %H' " + out.File("clip.gif") + "[0]"), "38 28");
}

// Stop All during the first movie: nothing is saved and the second movie is not converted. The
// capture window is kept for the next batch, closed, its movie unloaded and its stop flags
// cleared, so that the next batch converts both movies.
TEST(SWFToGIF, StopAllEndsTheBatchWithoutSaving) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string first = MakeMovie(in, "first.swf", 40, 30), second = MakeMovie(in, "second.swf", 40, 30);
    Fixture fx;
    TFormPublishImage* const window = fx.capture.get();
    fx.capture->PumpStep = [&] { fx.capture->BtnStopAllClick(); };
    const TBatchResult batch = ConvertSWFBatch({first, second}, BaseOption(out), fx.capture, fx.language);
    EXPECT_TRUE(batch.Cancelled);
    EXPECT_TRUE(batch.Written.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));

    ASSERT_EQ(fx.capture.get(), window);
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(window->FlashPlayerImage->Player().Loaded());
    EXPECT_FALSE(window->Stop || window->StopAll);
    EXPECT_EQ(window->GIF, nullptr);
    window->PumpStep = [] {};
    const TBatchResult next = ConvertSWFBatch({first, second}, BaseOption(out), fx.capture, fx.language);
    EXPECT_FALSE(next.Cancelled);
    EXPECT_EQ(next.Written, (std::vector<std::string>{out.File("first.gif"), out.File("second.gif")}));
}

// Stop All pressed while a series is being written: the images written so far stay, the next
// movie is not converted, and the batch is reported as cancelled, not as finished.
TEST(SWFToGIF, StopAllDuringASeriesSaveCancelsTheBatch) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string first = MakeMovie(in, "first.swf", 40, 30), second = MakeMovie(in, "second.swf", 40, 30);
    Fixture fx;
    // The click waits in the queue until the save of the first movie's images handles messages.
    int pumps = 0;
    fx.capture->PumpStep = [&] {
        if (++pumps == 3) Application().Queue([&] { fx.capture->BtnStopAllClick(); });
    };
    TSWF2GIFOption option = BaseOption(out);
    option.iConvertMode = 1;
    option.iImageFormat = 1;
    const TBatchResult batch = ConvertSWFBatch({first, second}, option, fx.capture, fx.language);
    EXPECT_EQ(batch.Written, std::vector<std::string>{out.File("first_0.png")});
    EXPECT_TRUE(batch.Cancelled);
    EXPECT_EQ(FolderEntries(out.Path()), std::vector<std::string>{"first_0.png"});
}

// Stop during a frame-by-frame capture ends it after the frame in hand; the frames captured so
// far are saved.
TEST(SWFToGIF, StopKeepsTheFramesCapturedSoFar) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string movie = MakeMovie(in, "part.swf", 40, 30);
    const std::pair<const char*, const char*> formats[] = {{".jpg", "JPEG"}, {".png", "PNG"}, {".gif", "GIF"}};
    for (int format = 0; format < 3; ++format) {
        const auto [extension, kind] = formats[format];
        Fixture fx;
        int pumps = 0;
        // Stop arrives while frame 1 is being captured.
        fx.capture->PumpStep = [&] {
            if (++pumps == 2) fx.capture->BtnStopClick();
        };
        TSWF2GIFOption option = BaseOption(out);
        option.iConvertMode = 1;
        option.iImageFormat = format;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        EXPECT_FALSE(batch.Cancelled);
        EXPECT_TRUE(batch.Errors.empty());
        EXPECT_EQ(batch.Written, (std::vector<std::string>{out.File(std::string("part_0") + extension),
                                                            out.File(std::string("part_1") + extension)}));
        if (HaveTool("identify") && batch.Written.size() == 2) {
            EXPECT_EQ(Shell("identify -format '%m %w %h' " + batch.Written[1]), std::string(kind) + " 40 30");
        }
    }
}

// Stop pressed before the first grab (here while a real-time capture waits for its first tick)
// ends the capture with nothing to save: no output and no error in either mode, and the batch is
// not cancelled.
TEST(SWFToGIF, StopBeforeTheFirstFrameSavesNothingAndIsNoError) {
    ASSERT_TRUE(offscreen);
    TempDir in;
    const std::string movie = MakeMovie(in, "early.swf", 40, 30, 3);
    for (int convertMode : {0, 1}) {
        SCOPED_TRACE(convertMode == 0 ? "GIF" : "series");
        TempDir out;
        Fixture fx;
        VirtualTime time;
        int steps = 0;
        fx.capture->WaitStep = [&] {
            fx.capture->BtnStopClick();
            time.now += 5;
            Application().ProcessMessages();
            ASSERT_LT(++steps, 1000);
        };
        TSWF2GIFOption option = BaseOption(out);
        option.iMode = 0;
        option.iConvertMode = convertMode;
        option.iImageFormat = 1;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty()) << A(batch.Errors.front());
        EXPECT_FALSE(batch.Cancelled);
        EXPECT_TRUE(batch.Written.empty());
        EXPECT_TRUE(std::filesystem::is_empty(out.Path())) << FolderEntries(out.Path()).front();
    }
}

// An image of a series that cannot be written is named with the system's reason for it: a
// folder in the way of the second image, or a file size limit reached once every frame is
// captured (the store of frames then fails too, and must not bring the program down). The
// images written before it stay, the folder in the way stays, and no temporary file is left.
TEST(SWFToGIF, SeriesImageThatCannotBeWrittenIsNamedWithTheReason) {
    ASSERT_TRUE(offscreen);
    TempDir in;
    const std::string movie = MakeMovie(in, "z.swf", 40, 30, 3);
    struct Case { bool folderInTheWay; int error; const char* failed; };
    for (const Case c : {Case{true, EISDIR, "z_1.png"}, Case{false, EFBIG, "z_0.png"}}) {
        SCOPED_TRACE(c.failed);
        TempDir out;
        if (c.folderInTheWay) {
            ASSERT_TRUE(std::filesystem::create_directory(out.File(c.failed)));
        }
        Fixture fx;
        // The third grab is the last: from then on, files may not grow past one byte.
        std::unique_ptr<ScopedFileSizeLimit> full;
        int grabs = 0;
        fx.capture->PumpStep = [&] {
            if (++grabs == 3 && !c.folderInTheWay) full = std::make_unique<ScopedFileSizeLimit>(1);
        };
        TSWF2GIFOption option = BaseOption(out);
        option.iConvertMode = 1;
        option.iImageFormat = 1;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        full.reset();
        EXPECT_EQ(batch.Errors, std::vector<WideString>{u"z.swf: cannot write " + W(out.File(c.failed)) + u" (" +
                                                        W(std::strerror(c.error)) + u")"});
        const std::vector<std::string> written =
            c.folderInTheWay ? std::vector<std::string>{out.File("z_0.png")} : std::vector<std::string>{};
        EXPECT_EQ(batch.Written, written);
        std::vector<std::string> left = FolderEntries(out.Path());
        std::sort(left.begin(), left.end());
        if (c.folderInTheWay) {
            EXPECT_EQ(left, (std::vector<std::string>{"z_0.png", c.failed}));
            EXPECT_TRUE(std::filesystem::is_directory(out.File(c.failed)));
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

// A movie that cannot be opened (a folder under a movie's name, a file without read permission)
// is reported with the system's reason, not as a damaged file.
TEST(SWFToGIF, MoviesThatCannotBeOpenedAreReportedWithTheReason) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    std::filesystem::create_directory(in.File("folder.swf"));
    std::vector<std::pair<std::string, std::string>> cases{{in.File("folder.swf"), "Is a directory"}};
    // Root reads a file whatever its permissions.
    if (geteuid() != 0) {
        MakeMovie(in, "locked.swf");
        ASSERT_EQ(chmod(in.File("locked.swf").c_str(), 0), 0);
        cases.emplace_back(in.File("locked.swf"), "Permission denied");
    }
    Fixture fx;
    for (const auto& [file, reason] : cases) {
        const TSWFToImagesResult result = ConvertSWFToImages(file, BaseOption(out), *fx.capture, TSWF2GIFTexts());
        EXPECT_EQ(A(result.Error), "the file could not be opened (" + reason + ")") << file;
        EXPECT_TRUE(result.Written.empty()) << file;
    }
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

// Names as long as a folder entry can be (255 bytes; 83 three-byte characters make 249 of them)
// convert into a GIF and into a series: the temporary files the saves go through are named
// within the limit too.
TEST(SWFToGIF, LongestFileNamesConvert) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    std::string stem;
    for (int n = 0; n < 83; ++n) stem += "\xE6\x98\xA0";
    const std::string movie = MakeMovie(in, stem + ".swf", 40, 30, 1);
    for (const int convertMode : {0, 1}) {
        Fixture fx;
        TSWF2GIFOption option = BaseOption(out);
        option.iConvertMode = convertMode;
        option.iImageFormat = 1;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty()) << A(batch.Errors.empty() ? u"" : batch.Errors[0]);
        EXPECT_EQ(batch.Written, std::vector<std::string>{out.File(stem + (convertMode == 0 ? ".gif" : "_0.png"))});
    }
}

// The capture window's texts come from the language file and change with it.
TEST(CaptureForm, TakesItsTextsFromTheLanguageFile) {
    ASSERT_TRUE(offscreen);
    TLanguageFile english(""), german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    ASSERT_TRUE(german.Has(u"Stop All"));
    TFormPublishImage form(nullptr, english);
    EXPECT_EQ(form.Caption(), u"SWF to Animated GIF");
    form.ApplyLanguage(german);
    EXPECT_EQ(form.Caption(), u"SWF nach animiertem GIF");
    EXPECT_EQ(WideStripHotKey(form.BtnStopAll->Caption()), german.Text(u"Stop All"));
    EXPECT_NE(form.BtnStopAll->Caption(), u"Stop All");
    EXPECT_EQ(ReadSWF2GIFTexts(german).StopCapturing, german.Text(u"Stop Capturing"));
    // What Stop says while it runs fits it, with an Alt key that Stop All does not have.
    for (const WideString& running : {german.Text(u"Stop Capturing"), german.Text(u"Stop Converting")}) {
        form.SetStopCaption(running);
        EXPECT_EQ(WideStripHotKey(form.BtnStop->Caption()), running);
        const size_t stopKey = form.BtnStop->Caption().find(u'&'), allKey = form.BtnStopAll->Caption().find(u'&');
        ASSERT_NE(stopKey, WideString::npos);
        ASSERT_NE(allKey, WideString::npos);
        EXPECT_NE(std::towlower(form.BtnStop->Caption()[stopKey + 1]), std::towlower(form.BtnStopAll->Caption()[allKey + 1]));
        EXPECT_EQ(layoutcheck::LayoutFaults(*form.PanelControl), std::vector<std::string>{}) << A(running);
    }
}

// Movies that cannot be converted are reported by name and reason while the batch goes on; a
// missing file is skipped; a missing output folder is made; a GIF that cannot be written leaves no
// file behind.
TEST(SWFToGIF, FailuresAreReportedAndTheBatchGoesOn) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string good = MakeMovie(in, "good.swf", 40, 30);
    const std::string empty = MakeMovie(in, "empty.swf", 0, 0, 1);
    const std::string slow = MakeMovie(in, "zero.swf", 40, 30, 2, 0);
    WriteFileText(in.File("broken.swf"), "FWS garbage");
    WriteFileText(in.File("text.swf"), "FWS garbage, not a movie");
    Fixture fx;
    const TBatchResult batch = ConvertSWFBatch({in.File("missing.swf"), in.File("broken.swf"), in.File("text.swf"), empty,
                                                slow, good},
                                               BaseOption(out), fx.capture, fx.language);
    ASSERT_EQ(batch.Errors.size(), 3u);
    // A header cut short, a text that merely starts like a movie (its rectangle decodes to a negative
    // width) and a stage without area all read as a damaged file, each line naming its file.
    for (size_t n = 0; n < 3; ++n) {
        const char* name = n == 0 ? "broken.swf: " : n == 1 ? "text.swf: " : "empty.swf: ";
        EXPECT_EQ(A(batch.Errors[n]).rfind(std::string(name) + "the file is damaged or is not a movie this program can read", 0), 0u)
            << A(batch.Errors[n]);
    }
    // A header frame rate of 0 is captured at 12 frames per second.
    EXPECT_EQ(batch.Written, (std::vector<std::string>{out.File("zero.gif"), out.File("good.gif")}));

    // A missing output folder is made; one that cannot be made (below a file) is named for the movie.
    TSWF2GIFOption option = BaseOption(out);
    option.StrOutputFolder = W(out.File("made/by/batch/"));
    const TBatchResult made = ConvertSWFBatch({good}, option, fx.capture, fx.language);
    EXPECT_TRUE(made.Errors.empty());
    EXPECT_EQ(made.Written, std::vector<std::string>{out.File("made/by/batch/good.gif")});
    EXPECT_TRUE(std::filesystem::is_regular_file(out.File("made/by/batch/good.gif")));
    WriteFileText(out.File("a-file"), "x");
    option.StrOutputFolder = W(out.File("a-file/no-such-folder/"));
    const TBatchResult unwritable = ConvertSWFBatch({good}, option, fx.capture, fx.language);
    const WideString folderError = u"good.swf: the folder " + W(out.File("a-file/no-such-folder")) + u" could not be created";
    EXPECT_EQ(unwritable.Errors, std::vector<WideString>{folderError});
    EXPECT_TRUE(unwritable.Written.empty());
    // A folder in the GIF's place: the message names the file that was asked for, not a temporary
    // one, with the system's reason.
    ASSERT_TRUE(std::filesystem::create_directories(out.File("blocked/good.gif")));
    option.StrOutputFolder = W(out.File("blocked/"));
    const TBatchResult blocked = ConvertSWFBatch({good}, option, fx.capture, fx.language);
    EXPECT_EQ(blocked.Errors, std::vector<WideString>{u"good.swf: cannot write " + W(out.File("blocked/good.gif")) +
                                                      u" (Is a directory)"});
    EXPECT_TRUE(blocked.Written.empty());
}

// Delays are whole hundredths while 1000 / F is not: each frame gets its share of the time
// captured so far, so the delays add up to the movie's duration (within the rounding of D)
// instead of running fast by D mod 10 ms a frame (6 hundredths for 15 fps were 10% fast), and
// no frame is shorter than viewers show.
TEST(SWFToGIF, GIFDelaysAddUpToTheCaptureTime) {
    ASSERT_TRUE(offscreen);
    if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick missing";
    struct Case {
        float rate;
        int frames;
        const char* delays;   // as ImageMagick reads them
    };
    const Case cases[] = {
        {12, 4, "8|8|8|9|"},            // D = 83
        {15, 7, "6|7|7|6|7|7|6|"},      // D = 67
        {24, 6, "4|4|4|4|5|4|"},        // D = 42
        {30, 6, "3|3|3|4|3|3|"},        // D = 33
        {25, 3, "4|4|4|"},              // D = 40
        {50, 3, "2|2|2|"},              // D = 20
        // Above 50 fps a frame would get 1 or 0 hundredths, which viewers show as a tenth of a
        // second: a frame that starts less than 2 hundredths after the one written before is
        // left out and its time goes to that one.
        {60, 12, "3|2|3|2|3|2|2|3|"},   // D = 17
        {100, 6, "2|2|2|"},             // D = 10
        {200, 8, "2|2|"},               // D = 5
    };
    for (const Case& c : cases) {
        TempDir in, out;
        const std::string movie = MakeMovie(in, "pace.swf", 20, 16, c.frames, c.rate);
        for (int mode : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << c.rate << " fps, mode " << mode);
            Fixture fx;
            VirtualTime time;
            fx.capture->WaitStep = [&] {
                time.now += 5;
                Application().ProcessMessages();
            };
            TSWF2GIFOption option = BaseOption(out);
            option.iMode = mode;
            // Real time grabs by the timer until the limit, whatever the movie shows.
            option.bMaxFrame = true;
            option.iMaxFrame = c.frames;
            const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
            ASSERT_EQ(batch.Written, std::vector<std::string>{out.File("pace.gif")});
            EXPECT_EQ(Shell("identify -format '%T|' " + out.File("pace.gif")), c.delays);
        }
    }
}

// Real-time captures of movies that give one frame: a still movie is one frame shown for the
// whole captured time (25 grabs of 83 ms make 207 hundredths), not 25 copies of it; a movie that
// ends before the first grab (3 frames at 12 per second, grabbed once a second) gives the frame
// it ended on, not an error.
TEST(SWFToGIF, RealTimeCapturesOfOneFrame) {
    ASSERT_TRUE(offscreen);
    if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick missing";
    TempDir in, out;
    const struct {
        const char* name;
        int frames;
        int captureRate;   // 0: the movie's own
        std::string gif;   // size, delay and the colour at the centre, as identify gives them
    } cases[] = {
        {"still", 1, 0, "64 48 207 srgb(255,0,0)|"},
        {"short", 3, 1, "64 48 100 srgb(0,0,255)|"},
    };
    for (const auto& c : cases) {
        const std::string movie = MakeMovie(in, std::string(c.name) + ".swf", 64, 48, c.frames);
        Fixture fx;
        VirtualTime time;
        WaitInVirtualTime(fx, time);
        TSWF2GIFOption option = BaseOption(out);
        option.iMode = 0;
        option.bMaxFrame = true;
        option.iMaxFrame = 25;
        option.bFrameRate = c.captureRate > 0;
        option.iFrameRate = c.captureRate;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty()) << A(batch.Errors.empty() ? u"" : batch.Errors[0]);
        const std::string gif = out.File(std::string(c.name) + ".gif");
        ASSERT_EQ(batch.Written, std::vector<std::string>{gif});
        EXPECT_EQ(Shell("identify -format '%w %h %T %[pixel:p{32,24}]|' " + gif), c.gif) << c.name;
    }
}

TEST(SWFToGIF, DelayFromTheFrameRate) {
    // The slowest rate a header can give, 1/256 frames per second, and 3/256 (what 0.01 is stored
    // as) keep their delays; only a rate slower still is held to the longest GIF delay.
    const std::pair<double, int32_t> cases[] = {{12, 83},          {24, 42},         {8, 125},          {0, 83},
                                                {-5, 83},          {2000, 1},        {1 / 256.0, 256000},
                                                {3 / 256.0, 85333}, {0.001, 655350}};
    for (auto [rate, delay] : cases) EXPECT_EQ(CaptureDelayMs(rate), delay) << rate;
    EXPECT_EQ(CaptureDelayMs(1000.0 / 62.5), 62);   // a half rounds to even
}

// Movies of the slowest rates a header holds become GIFs whose frames last as long as the
// movie's do, as ImageMagick reads them, frame by frame and in real time.
TEST(SWFToGIF, SlowestMoviesKeepTheirFrameTimes) {
    ASSERT_TRUE(offscreen);
    if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick missing";
    TempDir in, out;
    struct Case { float rate; const char* name; const char* delays; };
    for (const Case c : {Case{1 / 256.0f, "slowest.swf", "25600|25600|25600|"},
                         Case{3 / 256.0f, "hundredth.swf", "8533|8533|8533|"}}) {
        const std::string movie = MakeMovie(in, c.name, 40, 30, 3, c.rate);
        for (const int mode : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (mode == 1 ? " frame by frame" : " real time"));
            Fixture fx;
            VirtualTime time;
            fx.capture->WaitStep = [&time] {
                time.now += uint64_t(std::max(1, Application().IdleWait()));
                Application().ProcessMessages();
            };
            TSWF2GIFOption option = BaseOption(out);
            option.iMode = mode;
            const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
            ASSERT_EQ(batch.Written.size(), 1u);
            EXPECT_EQ(Shell("identify -format '%T|' " + batch.Written[0]), c.delays);
        }
    }
}

// A wide movie widens the window and centres the controls under it; a narrow one keeps the
// controls' width and is centred above them; one larger than the screen is shown scaled down,
// keeping its proportions, so that the window with its bars fits the screen's work area. The
// frames are rendered at the movie's size in every case.
TEST(CaptureForm, SizesItselfToTheMovieAndTheScreen) {
    ASSERT_TRUE(offscreen);
    TLanguageFile language("");
    const TRect area = Screen().WorkAreaRect();
    ASSERT_LT(area.Height(), 800 + 204) << "the test screen must be smaller than the large movie";
    struct Case { int w, h; bool scaled; };
    for (const Case& c : {Case{area.Width() - 100, 100, false}, Case{200, 150, false}, Case{1200, 800, true},
                          Case{3000, 200, true}}) {
        TFormPublishImage form(nullptr, language);
        form.SizeForMovie(c.w, c.h);
        const int viewWidth = form.PanelFlashPlayer->Width(), viewHeight = form.PanelFlashPlayer->Height();
        EXPECT_EQ(form.FlashPlayerImage->FrameWidth(), c.w);
        EXPECT_EQ(form.FlashPlayerImage->FrameHeight(), c.h);
        EXPECT_EQ(form.ClientWidth(), std::max(480, viewWidth)) << c.w;
        EXPECT_EQ(form.ClientHeight(), viewHeight + 204) << c.w;
        EXPECT_EQ(form.PanelControl->Left(), std::max(0, (viewWidth - 480) / 2)) << c.w;
        EXPECT_EQ(form.PanelFlashPlayer->Left(), std::max(0, 240 - viewWidth / 2)) << c.w;
        if (!c.scaled) {
            EXPECT_EQ(viewWidth, c.w);
            EXPECT_EQ(viewHeight, c.h);
            continue;
        }
        EXPECT_LE(form.ClientHeight() + TFormPublishImage::WindowFrameHeight, area.Height()) << c.w;
        EXPECT_LE(form.ClientWidth() + TFormPublishImage::WindowFrameWidth, area.Width()) << c.w;
        EXPECT_NEAR(double(viewWidth) / viewHeight, double(c.w) / c.h, double(c.w) / c.h / viewHeight + 0.01) << c.w;
        // The stop buttons lie inside the window.
        EXPECT_LE(form.PanelBottom->Top() + form.PanelControl->Top() + form.BtnStopAll->Top() + form.BtnStopAll->Height(),
                  form.ClientHeight());
    }
}

// A movie larger than the screen is captured at its own size although its view is scaled down;
// Escape in the capture window stops the capture as Stop does, keeping the frames so far.
TEST(CaptureForm, LargeMovieCapturedWholeAndEscapeStops) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string movie = MakeMovie(in, "large.swf", 1200, 800, 3);
    Fixture fx;
    int pumps = 0;
    fx.capture->PumpStep = [&] {
        if (++pumps == 2) fx.capture->FlashPlayerImage->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    };
    const TBatchResult batch = ConvertSWFBatch({movie}, BaseOption(out), fx.capture, fx.language);
    EXPECT_TRUE(batch.Errors.empty());
    ASSERT_EQ(batch.Written, std::vector<std::string>{out.File("large.gif")});
    KeepArtifact(out.File("large.gif"), "capture-large.gif");
    if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick reads the GIF back";
    EXPECT_EQ(Shell("identify -format '%w %h|' " + out.File("large.gif")), "1198 798|1198 798|");
}

// Every time the window opens, Stop has the focus (keys go to it), also after the user moved the
// focus to Stop All during the last capture: a window system that keeps a hidden window as its
// focus window once left a second opening without a focused control. Frame by frame, the window
// opens once the batch has run for a view interval (here from the second grab on), not before.
TEST(CaptureForm, StopHasTheFocusEveryTimeTheWindowOpens) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string movie = MakeMovie(in, "focus.swf", 40, 30, 3);
    Fixture fx;
    TFormPublishImage& form = *fx.capture;
    VirtualTime time;
    std::vector<bool> shown;   // whether the window was open at each grab
    form.PumpStep = [&] {
        shown.push_back(form.Visible());
        time.now += TFormPublishImage::FrameByFrameViewMs;
        Application().ProcessMessages();
        if (shown.size() == 2) {
            EXPECT_TRUE(form.BtnStop->Focused());
            EXPECT_TRUE(form.BtnStop->HandleAllocated() && form.BtnStop->Handle()->Focused());
        } else if (form.BtnStopAll->CanFocus()) {
            form.BtnStopAll->SetFocus();
        }
    };
    for (int opening = 0; opening < 3; ++opening) {
        shown.clear();
        EXPECT_TRUE(ConvertSWFBatch({movie}, BaseOption(out), fx.capture, fx.language).Errors.empty()) << opening;
        EXPECT_EQ(shown, (std::vector<bool>{false, true, true})) << opening;
        EXPECT_TRUE(form.BtnStopAll->Focused()) << opening;
        EXPECT_FALSE(form.Visible());
    }
}

// A batch of short movies captured frame by frame within a view interval is done before the
// window would show anything: it never opens, and no window of the system's is made for it. A
// real-time capture, which waits for its ticks, opens it at once.
TEST(CaptureForm, AShortBatchNeverOpensTheWindow) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string first = MakeMovie(in, "a.swf", 40, 30, 3), second = MakeMovie(in, "b.swf", 40, 30, 3);
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "frame by frame" : "real time");
        Fixture fx;
        VirtualTime time;
        bool opened = false;
        fx.capture->PumpStep = [&] { opened |= fx.capture->Visible(); };
        fx.capture->WaitStep = [&] {
            opened |= fx.capture->Visible();
            time.now += 5;
            Application().ProcessMessages();
        };
        TSWF2GIFOption option = BaseOption(out);
        option.iMode = mode;
        const TBatchResult batch = ConvertSWFBatch({first, second}, option, fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty());
        EXPECT_EQ(batch.Written.size(), 2u);
        EXPECT_EQ(opened, mode == 0);
        EXPECT_EQ(fx.capture->HandleAllocated(), mode == 0);
    }
}

namespace {

// A movie of Frames red, green and blue frames whose first frame runs Script.
std::string ScriptedCaptureMovie(const TempDir& Dir, const std::string& Name, const std::string& Script, int Frames) {
    return MakeMovie(Dir, Name, 40, 30, Frames, 12, false, Script, 8);
}

// A text of 64 K characters, and a handler that keeps 128 more of them every frame (or only the
// latest one).
const char* const GrowingScript =
    "var t = \"x\"; while (t.length < 65536) t += t; _global.keep = [];\n"
    "this.onEnterFrame = function() { for (var i = 0; i < 128; i++) _global.keep.push(t + i); };";
const char* const BoundedScript =
    "var t = \"x\"; while (t.length < 65536) t += t; _global.keep = [];\n"
    "this.onEnterFrame = function() { _global.keep = [t + 1]; };";

class StoppedScriptsDialogs : public IDialogProvider {
public:
    std::vector<std::pair<WideString, uint32_t>> Shown;
    bool ChooseFiles(const TFileDialogRequest&, std::vector<WideString>&, int&) override { return false; }
    bool ChooseFolder(const WideString&, const WideString&, WideString&) override { return false; }
    bool ChooseColor(TColor&, std::vector<TColor>&, bool) override { return false; }
    int MessageBox(const WideString& Text, const WideString&, uint32_t Flags) override {
        Shown.emplace_back(Text, Flags);
        return IDOK;
    }
};

}  // namespace

// A movie whose scripts the player stops for holding too much (a small limit here) still plays
// its frames and is converted whole; the convert button's batch then names the movie and the
// frame from which its scripts no longer ran, in the user's language and as a warning, and the
// result window still comes up. One whose scripts free what they make gets no warning.
TEST(SWFToGIF, MoviesWhoseScriptsWereStoppedAreConvertedWithAWarning) {
    ASSERT_TRUE(offscreen);
    TempDir in, out, config;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.Path());
    const auto limited = [](std::unique_ptr<TFormPublishImage> Capture) {
        Capture->FlashPlayerImage->Player().SetScriptMemoryLimit(size_t(4) << 20);
        return Capture;
    };
    {
        Fixture fx;
        fx.capture = limited(std::move(fx.capture));
        const std::string bounded = ScriptedCaptureMovie(in, "bounded.swf", BoundedScript, 3);
        const TBatchResult batch = ConvertSWFBatch({bounded}, BaseOption(out), fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty());
        EXPECT_TRUE(batch.Warnings.empty()) << A(batch.Warnings.front());
        EXPECT_EQ(batch.Written, std::vector<std::string>{out.File("bounded.gif")});
    }

    // Frame 1 keeps one text; the first enterFrame, on the way to frame 2, passes the limit.
    const std::string movie = ScriptedCaptureMovie(in, "hostile.swf", GrowingScript, 3);
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    auto capture = limited(std::make_unique<TFormPublishImage>(nullptr, german));
    auto dialogs = std::make_unique<StoppedScriptsDialogs>();
    StoppedScriptsDialogs& shown = *dialogs;
    SetDialogProvider(std::move(dialogs));
    std::vector<std::string> modal;
    TCustomForm::ModalHook = [&modal](TCustomForm& form) {
        modal.push_back(form.ClassName());
        return mrOk;
    };
    TFormResult result;
    RunSWF2GIFBatch({movie}, BaseOption(out), capture, result, german);
    TCustomForm::ModalHook = nullptr;
    ASSERT_EQ(shown.Shown.size(), 1u);
    EXPECT_EQ(shown.Shown[0].first,
              u"hostile.swf: ihre Skripte wurden bei Bild 2 angehalten, weil sie zu viel Speicher belegten; die Bilder ab "
              u"dort zeigen den Film ohne sie.\n");
    EXPECT_EQ(shown.Shown[0].second & 0xF0, MB_ICONWARNING);
    SetDialogProvider(nullptr);
    EXPECT_EQ(modal, std::vector<std::string>{result.ClassName()});
    // Every frame is still there, each in its own colour.
    if (HaveTool("convert")) {
        EXPECT_EQ(Shell("convert '" + out.File("hostile.gif") + "' -format '%[pixel:p{10,10}]|' info:"),
                  "srgb(255,0,0)|srgb(0,255,0)|srgb(0,0,255)|");
    }
}

// Damaged, hostile and oversized movies, and outputs that cannot be written (a folder that is a
// file, a full disk in both output kinds): each is reported by name and reason, and leaves no file
// in the output folder, partial or temporary. A header that claims more frames than the movie
// has is converted with the frames there are.
TEST(SWFToGIF, BadMoviesAndUnwritableOutputsLeaveNothingBehind) {
    ASSERT_TRUE(offscreen);
    TempDir in;
    // Two thirds of the movie, or its first Keep bytes.
    const auto cut = [&](const std::string& Name, bool Compressed, size_t Keep = 0) {
        Bytes bytes = ReadFile(MakeMovie(in, Name, 40, 30, 3, 12, Compressed));
        bytes.resize(Keep ? Keep : bytes.size() * 2 / 3);
        WriteFile(in.File(Name), bytes);
        return in.File(Name);
    };
    const std::string good = MakeMovie(in, "good.swf", 40, 30);
    // The frame count follows the frame rectangle (5 bits of size, 4 fields) and the rate.
    Bytes claims = ReadFile(good);
    const size_t countAt = 8 + (5 + 4 * (claims[8] >> 3) + 7) / 8 + 2;
    claims[countAt] = claims[countAt + 1] = 0xFF;
    WriteFile(in.File("claims.swf"), claims);
    WriteFileText(in.File("plain-file"), "x");
    // An output folder that a file is in the way of is named in place of the GIF it would hold.
    const std::string folderError = "good.swf: the folder " + in.File("plain-file") + " could not be created";

    struct Case {
        std::string movie;
        int convertMode;           // 0 GIF, 1 PNG series
        std::string folder;        // "" for a fresh empty one
        uint64_t fileSizeLimit;    // 0 for none
        // The start of the error line ("{out}" stands for the output folder); nullptr when the movie
        // converts.
        const char* error;
    };
    const Case cases[] = {
        {cut("cut.swf", false), 0, "", 0,
         "cut.swf: the file is damaged or is not a movie this program can read (it holds "},
        // The header reads; the body, inflated when the movie loads, ends early.
        {cut("cut-zlib.swf", true), 0, "", 0,
         "cut-zlib.swf: the file is damaged or is not a movie this program can read (Compressed data ends unexpectedly)"},
        // The compressed data ends inside the frame rectangle.
        {cut("cut-head.swf", true, 10), 0, "", 0, "cut-head.swf: the file is damaged or is not a movie this program can read ("},
        {MakeMovie(in, "huge.swf", 40000, 30, 1), 0, "", 0,
         "huge.swf: the movie's stage of 40000 x 30 pixels is too large to capture"},
        {in.File("claims.swf"), 0, "", 0, nullptr},
        {good, 0, in.File("plain-file/"), 0, folderError.c_str()},
        {good, 0, "", 64, "good.swf: cannot write {out}good.gif ("},
        // The disk fills after the header, while the frames are being captured.
        {good, 0, "", 805, "good.swf: cannot write {out}good.gif ("},
        // The series view keeps its frames in a temporary file, which a full disk refuses first.
        {good, 1, "", 64, "good.swf: the movie could not be converted (Unable to create "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ExtractFileName(c.movie) + " mode " + std::to_string(c.convertMode));
        TempDir out;
        Fixture fx;
        TSWF2GIFOption option = BaseOption(out);
        option.iConvertMode = c.convertMode;
        option.iImageFormat = 1;
        if (!c.folder.empty()) option.StrOutputFolder = W(c.folder);
        TBatchResult batch;
        {
            std::unique_ptr<ScopedFileSizeLimit> full;
            if (c.fileSizeLimit) full = std::make_unique<ScopedFileSizeLimit>(c.fileSizeLimit);
            batch = ConvertSWFBatch({c.movie}, option, fx.capture, fx.language);
        }
        if (!c.error) {
            EXPECT_TRUE(batch.Errors.empty()) << A(batch.Errors.front());
            ASSERT_EQ(batch.Written, std::vector<std::string>{out.File("claims.gif")});
            if (HaveTool("identify")) {
                EXPECT_EQ(Shell("identify -format '%w|' " + out.File("claims.gif")), "38|38|38|");
            }
            continue;
        }
        ASSERT_EQ(batch.Errors.size(), 1u);
        std::string error = c.error;
        if (const size_t at = error.find("{out}"); at != std::string::npos) error.replace(at, 5, out.Path());
        EXPECT_TRUE(A(batch.Errors[0]).starts_with(error)) << A(batch.Errors[0]);
        EXPECT_TRUE(batch.Written.empty());
        EXPECT_TRUE(std::filesystem::is_empty(out.Path())) << FolderEntries(out.Path()).front();
    }
    EXPECT_EQ(ReadFile(in.File("plain-file")), Bytes{'x'});
}

// A GIF whose file stops growing while its frames are captured is named with the system's reason,
// a full disk as such, as when the GIF is finished; nothing is left in the folder. The disk is a
// small file system mounted for the test and filled at the first grab (skipped where mounting is
// not allowed).
TEST(SWFToGIF, GIFThatCannotGrowDuringTheCaptureIsNamedWithTheReason) {
    ASSERT_TRUE(offscreen);
    TempDir in;
    const std::string movie = MakeMovie(in, "good.swf", 40, 30);
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "full disk" : "file size limit");
        TempDir out;
        if (diskFull && mount("flickwright-test", out.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "a file system cannot be mounted here";
        Fixture fx;
        std::unique_ptr<ScopedFileSizeLimit> limit;
        bool filled = false;
        fx.capture->PumpStep = [&] {
            if (filled) return;
            filled = true;
            if (!diskFull) {
                limit = std::make_unique<ScopedFileSizeLimit>(805);   // past the header
                return;
            }
            const std::string filler = out.File("filler");
            FILE* file = std::fopen(filler.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            const std::vector<char> page(4096, 'x');
            while (std::fwrite(page.data(), 1, page.size(), file) == page.size() && std::fflush(file) == 0) {
            }
            std::fclose(file);
        };
        const TBatchResult batch = ConvertSWFBatch({movie}, BaseOption(out), fx.capture, fx.language);
        limit.reset();
        std::vector<std::string> left = FolderEntries(out.Path());
        if (diskFull) umount2(out.Path().c_str(), MNT_DETACH);
        const WideString reason =
            diskFull ? u"the disk holding " + W(ExcludeTrailingPathDelimiter(out.Path())) + u" is full" : W(std::strerror(EFBIG));
        EXPECT_EQ(batch.Errors, std::vector<WideString>{u"good.swf: cannot write " + W(out.File("good.gif")) + u" (" + reason + u")"});
        EXPECT_TRUE(batch.Written.empty());
        EXPECT_EQ(left, diskFull ? std::vector<std::string>{"filler"} : std::vector<std::string>{});
    }
}

// A series whose store of captured frames cannot grow (the disk fills during the capture) ends
// the capture in both modes: the movie is reported once, in the batch's own words, with no
// image written and no message box per grab (real time grabs from its timer).
TEST(SWFToGIF, SeriesStoreFullDuringTheCaptureEndsIt) {
    ASSERT_TRUE(offscreen);
    TempDir in, config;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.Path());
    // 150 grabs of 40 x 30 need more than the store's first 256 KiB.
    const std::string movie = MakeMovie(in, "long.swf", 40, 30, 150);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "real time" : "frame by frame");
        TempDir out;
        Fixture fx;
        VirtualTime time;
        fx.capture->WaitStep = [&time] {
            time.now += 5;
            Application().ProcessMessages();
        };
        auto dialogs = std::make_unique<StoppedScriptsDialogs>();
        StoppedScriptsDialogs& shown = *dialogs;
        SetDialogProvider(std::move(dialogs));
        TSWF2GIFOption option = BaseOption(out);
        option.iMode = mode;
        option.iConvertMode = 1;
        option.iImageFormat = 1;
        TBatchResult batch;
        {
            ScopedFileSizeLimit full(300000);
            batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        }
        const auto messages = shown.Shown;
        SetDialogProvider(nullptr);
        EXPECT_TRUE(messages.empty()) << A(messages.front().first);
        ASSERT_EQ(batch.Errors.size(), 1u);
        EXPECT_TRUE(A(batch.Errors[0]).starts_with("long.swf: the movie could not be converted (")) << A(batch.Errors[0]);
        EXPECT_TRUE(batch.Written.empty());
        EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
    }
}

// During a real-time capture the movie's bar fills with the frames reached: full at the last one.
// A movie of one frame counts its grabs towards the frame limit instead. The bar has its maximum
// from the start of the capture, so that no grab repaints the whole bar for a new one.
TEST(CaptureForm, RealTimeBarFollowsTheCapture) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    struct Case { int frames; int limit; };
    for (const Case& c : {Case{3, -1}, Case{1, 4}}) {
        const std::string movie = MakeMovie(in, "clip" + std::to_string(c.frames) + ".swf", 64, 48, c.frames);
        Fixture fx;
        VirtualTime time;
        int fullest = 0, maximum = 0;
        std::set<int> maxima;
        fx.capture->WaitStep = [&] {
            maxima.insert(fx.capture->pbConvertSingleFile->maximum());
            time.now += 5;
            Application().ProcessMessages();
            fullest = std::max(fullest, fx.capture->pbConvertSingleFile->position());
            maximum = fx.capture->pbConvertSingleFile->maximum();
            maxima.insert(maximum);
        };
        TSWF2GIFOption option = BaseOption(out);
        option.iMode = 0;
        option.bMaxFrame = c.limit > 0;
        option.iMaxFrame = c.limit;
        const TBatchResult batch = ConvertSWFBatch({movie}, option, fx.capture, fx.language);
        EXPECT_TRUE(batch.Errors.empty());
        EXPECT_EQ(maximum, c.limit > 0 ? c.limit : c.frames) << c.frames;
        EXPECT_EQ(fullest, maximum) << c.frames;
        EXPECT_EQ(maxima, std::set<int>{maximum}) << c.frames;
    }
}

// A movie whose script never ends: the player ends it part way and the movie's frames play on.
// The movie is converted whole, and the batch names it with the frame from which the output may
// differ; a movie whose script ends gets no warning.
TEST(SWFToGIF, MovieWithAnEndlessScriptIsConvertedWithAWarning) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const std::string endless = ScriptedCaptureMovie(in, "endless.swf", "while (true) { }", 3);
    const std::string ending = ScriptedCaptureMovie(in, "ending.swf", "var n = 0; while (n < 10) n++;", 3);
    Fixture fx;
    VirtualTime time;
    WaitInVirtualTime(fx, time);
    TSWF2GIFOption option = BaseOption(out);
    option.iMode = 0;
    const TBatchResult batch = ConvertSWFBatch({endless, ending}, option, fx.capture, fx.language);
    EXPECT_TRUE(batch.Errors.empty());
    EXPECT_EQ(batch.Written, (std::vector<std::string>{out.File("endless.gif"), out.File("ending.gif")}));
    ASSERT_EQ(batch.Warnings.size(), 1u);
    EXPECT_TRUE(A(batch.Warnings[0]).starts_with("endless.swf: a script ran too long and was ended at frame "))
        << A(batch.Warnings[0]);
}

// In German the convert button's message gives every failure and warning of the SWF-to-GIF
// conversion in German: an unreadable movie with its sizes, a stage too large, an output that
// cannot be written and a script the player ended, each with the movie's name and the icon of
// its kind.
TEST(SWFToGIF, FailuresAndWarningsInTheChosenLanguage) {
    ASSERT_TRUE(offscreen);
    TempDir in, config;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.Path());
    const std::string full = MakeMovie(in, "cut.swf", 40, 30, 3, 12, false);
    Bytes bytes = ReadFile(full);
    const size_t fullSize = bytes.size();
    bytes.resize(fullSize * 2 / 3);
    WriteFile(full, bytes);
    const std::string good = MakeMovie(in, "good.swf", 40, 30);
    WriteFileText(in.File("plain-file"), "x");

    struct Case {
        std::string movie;
        std::string folder;   // "" for a fresh empty one
        bool realTime;
        WideString message;   // the message's text, or its start when it ends in "("
        uint32_t icon;
    };
    const Case cases[] = {
        {full, "", false,
         u"cut.swf: die Datei ist besch\u00E4digt oder kein Film, den dieses Programm lesen kann (sie enth\u00E4lt " +
             W(std::to_string(fullSize * 2 / 3)) + u" der " + W(std::to_string(fullSize)) +
             u" Bytes, die ihr Kopf angibt).\n",
         MB_ICONERROR},
        {MakeMovie(in, "huge.swf", 40000, 30, 1), "", false,
         u"huge.swf: die B\u00FChne des Films mit 40000 x 30 Pixeln ist zu gro\u00DF zum Erfassen (h\u00F6chstens 8192 je "
         u"Seite).\n",
         MB_ICONERROR},
        {good, in.File("plain-file/sub"), false,
         u"good.swf: der Ordner " + W(in.File("plain-file/sub")) + u" konnte nicht erstellt werden.\n", MB_ICONERROR},
        {ScriptedCaptureMovie(in, "endless.swf", "while (true) { }", 3), "", true,
         u"endless.swf: ein Skript lief zu lange und wurde bei Bild 1 beendet; die Bilder ab dort k\u00F6nnen vom Film "
         u"abweichen.\n",
         MB_ICONWARNING},
    };
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    TCustomForm::ModalHook = [](TCustomForm&) { return mrOk; };
    for (const Case& c : cases) {
        SCOPED_TRACE(ExtractFileName(c.movie));
        TempDir out;
        TSWF2GIFOption option = BaseOption(out);
        if (!c.folder.empty()) option.StrOutputFolder = W(c.folder);
        if (c.realTime) option.iMode = 0;
        auto capture = std::make_unique<TFormPublishImage>(nullptr, german);
        VirtualTime time;
        capture->WaitStep = [&time] {
            time.now += 5;
            Application().ProcessMessages();
        };
        auto dialogs = std::make_unique<StoppedScriptsDialogs>();
        StoppedScriptsDialogs& shown = *dialogs;
        SetDialogProvider(std::move(dialogs));
        TFormResult result;
        RunSWF2GIFBatch({c.movie}, option, capture, result, german);
        const auto messages = shown.Shown;
        SetDialogProvider(nullptr);
        ASSERT_EQ(messages.size(), 1u);
        if (c.message.back() == u'(') EXPECT_TRUE(messages[0].first.starts_with(c.message)) << A(messages[0].first);
        else EXPECT_EQ(messages[0].first, c.message) << A(messages[0].first);
        EXPECT_EQ(messages[0].second & 0xF0, c.icon);
    }
    TCustomForm::ModalHook = nullptr;
}

// Why a movie cannot be read is said in German in German, the reader's numbers put into the
// German text: a header cut short, a foreign or LZMA signature, a frame rectangle cut short, a
// compressed body cut short (found by the player's load) and one whose data is not zlib's.
TEST(SWFToGIF, DamagedMoviesGiveTheirReasonInGerman) {
    ASSERT_TRUE(offscreen);
    TempDir in;
    Bytes packed = ReadFile(MakeMovie(in, "packed.swf", 40, 30, 3, 12, true));
    const auto write = [&](const std::string& Name, Bytes Content) {
        WriteFile(in.File(Name), Content);
        return in.File(Name);
    };
    Bytes cutBody = packed;
    cutBody.resize(packed.size() * 2 / 3);
    Bytes badData = packed;
    for (size_t at = 10; at < badData.size(); ++at) badData[at] = 0xFF;
    const WideString damaged = u"die Datei ist besch\u00E4digt oder kein Film, den dieses Programm lesen kann";
    struct Case {
        std::string movie;
        WideString reason;   // in the brackets after the damaged-file text
    };
    const Case cases[] = {
        {write("head.swf", {'F', 'W', 'S', 6, 40}), u"die Datei endet in ihrem 8 Byte langen Kopf"},
        {write("foreign.swf", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}),
         u"keine SWF-Datei (die Signatur ist weder \"FWS\" noch \"CWS\")"},
        {write("lzma.swf", {'Z', 'W', 'S', 13, 40, 0, 0, 0, 0, 0, 0, 0}),
         u"LZMA-komprimierte Dateien (Signatur \"ZWS\") werden nicht unterst\u00FCtzt"},
        // 31 bits a field: 17 bytes of rectangle, rate and count, 3 there.
        {write("rect.swf", {'F', 'W', 'S', 6, 40, 0, 0, 0, 0xF8, 0, 0}),
         u"der Kopf endet in Bildrechteck, Bildrate und Bildanzahl (21 Bytes n\u00F6tig, 3 vorhanden)"},
        {write("cut.swf", cutBody), u"die komprimierten Daten enden unerwartet"},
        {write("bad.swf", badData), u"ung\u00FCltige komprimierte Daten ("},
    };
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(ExtractFileName(c.movie));
        TempDir out;
        auto capture = std::make_unique<TFormPublishImage>(nullptr, german);
        const TBatchResult batch = ConvertSWFBatch({c.movie}, BaseOption(out), capture, german);
        ASSERT_EQ(batch.Errors.size(), 1u);
        const WideString expected = W(ExtractFileName(c.movie)) + u": " + damaged + u" (" + c.reason;
        EXPECT_TRUE(batch.Errors[0].starts_with(expected)) << A(batch.Errors[0]);
        EXPECT_TRUE(batch.Written.empty());
    }
}

// A movie that declares ActionScript 3 code (compressed or not) is converted from its timeline,
// and the result says so for that movie, as for stopped scripts; the same movie without the
// declaration gets no warning.
TEST(SWFToGIF, ActionScript3MoviesAreConvertedWithAWarning) {
    ASSERT_TRUE(offscreen);
    TempDir in, out;
    const auto make = [&](const std::string& Name, bool ActionScript3, bool Compressed) {
        TFlashMovie movie(0, 0, 40 * 20, 30 * 20, 12, false);
        movie.SetVersion(9);
        movie.SetSystemCoord(true);
        movie.SetCompressed(Compressed);
        movie.UseFileAttributes = true;
        movie.GetFileAttributes().ActionScript3 = ActionScript3;
        TFlashShape* shape = movie.AddRectangle(0, 0, 40, 30);
        shape->SetSolidFill(MakeSWFRGBA(255, 0, 0, 255));
        movie.PlaceObject(shape, 1);
        movie.ShowFrame();
        movie.ShowFrame();
        movie.MakeData();
        movie.SaveToFile(in.File(Name));
        return in.File(Name);
    };
    const std::string plain = make("plain.swf", true, false), packed = make("packed.swf", true, true),
                      older = make("older.swf", false, true);
    Fixture fx;
    const TBatchResult batch = ConvertSWFBatch({plain, packed, older}, BaseOption(out), fx.capture, fx.language);
    EXPECT_TRUE(batch.Errors.empty());
    EXPECT_EQ(batch.Written.size(), 3u);
    EXPECT_EQ(batch.Warnings, (std::vector<WideString>{
                                  u"plain.swf: its ActionScript 3 code does not run: the frames show its timeline only",
                                  u"packed.swf: its ActionScript 3 code does not run: the frames show its timeline only"}));
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    EXPECT_EQ(ReadSWF2GIFTexts(german).ActionScript3,
              u"ihr ActionScript-3-Code l\u00E4uft nicht: die Bilder zeigen nur ihre Zeitleiste");
}

// A GIF that cannot take its place (a folder holds its name) is reported with the system's
// reason in the user's language, not the stream's English message.
TEST(SWFToGIF, WriteFailuresGiveTheSystemsReasonInTheUsersLanguage) {
    ASSERT_TRUE(offscreen);
    TempDir in, out, config, program;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.Path());
    std::filesystem::create_directories(program.File("languages"));
    std::filesystem::copy_file(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini",
                               program.File("languages/Deutsch.ini"));
    SetExeFolderOverride(program.Path());
    SaveLanguageSetting("Deutsch.ini");
    const TLanguageFile german(GetLanguageFilePath());
    std::filesystem::create_directory(out.File("good.gif"));
    TSWF2GIFOption option = BaseOption(out);
    auto capture = std::make_unique<TFormPublishImage>(nullptr, german);
    const TBatchResult batch = ConvertSWFBatch({MakeMovie(in, "good.swf", 40, 30)}, option, capture, german);
    SetExeFolderOverride("");
    EXPECT_EQ(batch.Errors, std::vector<WideString>{u"good.swf: " + W(out.File("good.gif")) +
                                                      u" kann nicht geschrieben werden (Ist ein Verzeichnis)"});
}
