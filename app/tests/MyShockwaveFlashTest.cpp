// The Flash control over our player: loading, frames, painting at the control's size, a failed
// load, a re-created window, and the mouse handed to the movie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/ImagesToSWF.h"
#include "app/MyShockwaveFlash.h"
#include "graphics/Clipboard.h"
#include "graphics/Graphics.h"
#include "graphics/Regions.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsTexts.h"
#include "player/SWFPlayer.h"
#include "forms/Forms.h"
#include "testsupport/TestSupport.h"
#include "SWFTestText.h"

using namespace testsupport;

namespace {

// The Qt back end runs offscreen: no display is needed.
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();

// The colour at the centre of the 20 x 10 picture Flash paints, as "r", "g", "b" or a mix.
std::string CentreColour(TMyShockwaveFlash& Flash) {
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(20, 10);
    Flash.PaintTo(target.Canvas(), 0, 0);
    const COLORREF c = COLORREF(target.Canvas().Pixels(10, 5));
    return std::string(GetRValue(c) > 128 ? "r" : "") + (GetGValue(c) > 128 ? "g" : "") + (GetBValue(c) > 128 ? "b" : "");
}

// The images-to-SWF conversion of the test picture into Folder as "pic.swf", without a page.
bool ConvertPicture(const TempDir& Folder) {
    TGIF2SWFOption option;
    option.StrOutputFolder = W(Folder.Path());
    option.bCreateHTML = false;
    IConvertProgress progress;
    return ConvertImageToSWF(std::string(FW_TEST_DATA) + "/pic.bmp", option, progress, TProgressTexts(), "").Written;
}

// The application's clock, moved by hand: the control's timer fires as it passes.
struct ManualClock {
    uint64_t now = 1000;
    ManualClock() { Application().SetClock([this] { return now; }); }
    ~ManualClock() { Application().SetClock({}); }
    void Pass(uint64_t Ms) {
        now += Ms;
        Application().ProcessMessages();
    }
    // The centre's colour now and after each of Ticks intervals of 100 ms.
    std::string Watch(TMyShockwaveFlash& Flash, int Ticks) {
        std::string seen = CentreColour(Flash);
        for (int tick = 0; tick < Ticks; ++tick) {
            Pass(100);
            seen += CentreColour(Flash);
        }
        return seen;
    }
};

}  // namespace

TEST(MyShockwaveFlash, PlaysPaintsAndSurvivesRecreation) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    ASSERT_TRUE(ConvertPicture(output));

    TMyShockwaveFlash flash;
    flash.SetBounds(0, 0, 48, 32);
    flash.SetScaleMode(2);
    flash.SetMovie(W(output.File("pic.swf")));
    EXPECT_EQ(flash.ReadyState(), TMyShockwaveFlash::ReadyStateComplete);
    EXPECT_EQ(flash.TotalFrames(), 2);
    flash.GotoFrame(1);
    EXPECT_EQ(flash.FrameNum(), 1);
    flash.CreateWnd();
    EXPECT_EQ(flash.TotalFrames(), 2);

    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(60, 40);
    flash.PaintTo(target.Canvas(), 4, 2);
    const COLORREF inside = COLORREF(target.Canvas().Pixels(4 + 47, 2 + 31));
    EXPECT_NEAR(GetRValue(inside), 255, 8);
    EXPECT_NEAR(GetGValue(inside), 255, 8);
    EXPECT_NEAR(GetBValue(inside), 0, 8);

    flash.SetMovie(u" ");
    EXPECT_LT(flash.ReadyState(), TMyShockwaveFlash::ReadyStateComplete);
    WriteFileText(output.File("bad.swf"), "FWS garbage");
    EXPECT_NO_THROW(flash.SetMovie(W(output.File("bad.swf"))));
    EXPECT_LT(flash.ReadyState(), TMyShockwaveFlash::ReadyStateComplete);
    EXPECT_FALSE(flash.LoadError().empty());
}

// A movie set into the control plays at its own rate and loops, as the preview beside the movie
// list shows it: red, green, blue, red again at 10 frames a second; Stop holds the frame.
TEST(MyShockwaveFlash, ALoadedMoviePlaysAndLoops) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    ManualClock clock;
    TMyShockwaveFlash flash;
    flash.SetBounds(0, 0, 20, 10);
    flash.SetMovie(W(MakeMovie(output, "rgb.swf", 20, 10, 3, 10)));
    ASSERT_EQ(flash.TotalFrames(), 3);
    EXPECT_EQ(clock.Watch(flash, 3), "rgbr");
    flash.Stop();
    clock.Pass(300);
    EXPECT_EQ(CentreColour(flash), "r");
}

// The first frame's actions run as the movie loads; a stop() among them holds the movie on that
// frame when the control plays it, in the preview and after a capture's Stop and Play.
TEST(MyShockwaveFlash, AStopInTheFirstFrameHolds) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    ManualClock clock;
    const std::string movie = MakeMovie(output, "stops.swf", 20, 10, 3, 10, false, "stop();", 8);
    for (const bool stopAndPlay : {false, true}) {
        TMyShockwaveFlash flash;
        flash.SetBounds(0, 0, 20, 10);
        flash.SetMovie(W(movie));
        ASSERT_EQ(flash.TotalFrames(), 3);
        if (stopAndPlay) {
            flash.Stop();
            flash.Play();
        }
        clock.Pass(100);
        clock.Pass(100);
        EXPECT_EQ(flash.FrameNum(), 0) << stopAndPlay;
        // Play from the host then starts the timeline, as it does in a movie that stopped later.
        flash.Play();
        clock.Pass(100);
        EXPECT_EQ(flash.FrameNum(), 1) << stopAndPlay;
    }
}

// A script's stop() halts the main timeline only: the movie's clips and scripts go on, as the
// preview and a real-time capture show them. Here an onEnterFrame handler recolours a box over
// the first frame each frame, blue, green, blue, while the timeline stays on that frame.
TEST(MyShockwaveFlash, AStoppedTimelineKeepsItsScriptsRunning) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    ManualClock clock;
    const std::string script =
        "stop(); var n = 0; this.createEmptyMovieClip('box', 10);"
        "this.onEnterFrame = function() { n++; box.clear(); box.beginFill(n % 2 ? 0x0000FF : 0x00FF00);"
        "box.moveTo(0, 0); box.lineTo(20, 0); box.lineTo(20, 10); box.lineTo(0, 10); box.endFill(); };";
    TMyShockwaveFlash flash;
    flash.SetBounds(0, 0, 20, 10);
    flash.SetMovie(W(MakeMovie(output, "stopped.swf", 20, 10, 2, 10, false, script, 8)));
    ASSERT_EQ(flash.TotalFrames(), 2);
    EXPECT_EQ(clock.Watch(flash, 3), "rbgb");
    EXPECT_EQ(flash.FrameNum(), 0);
    // Stop from the host holds everything.
    flash.Stop();
    clock.Pass(300);
    EXPECT_EQ(CentreColour(flash), "b");
}

// Without Loop, the frame number reaches TotalFrames once the last frame has played its time.
TEST(MyShockwaveFlash, FrameNumReportsTheEndOfPlayback) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    // A still image's movie halts on its last frame.
    ASSERT_TRUE(ConvertPicture(output));
    TMyShockwaveFlash flash;
    flash.SetBounds(0, 0, 24, 16);
    flash.SetLoop(false);
    flash.SetMovie(W(output.File("pic.swf")));
    ASSERT_EQ(flash.TotalFrames(), 2);
    flash.Play();
    flash.Tick();
    // The last frame halts the movie; it is shown for a frame's time before the end is reported
    // (the end was once reported at once, and real-time captures missed the last frame).
    EXPECT_EQ(flash.FrameNum(), 1);
    for (int i = 0; i < 4; ++i) flash.Tick();
    EXPECT_EQ(flash.FrameNum(), 2);
    flash.GotoFrame(0);
    EXPECT_EQ(flash.FrameNum(), 0);
}

// The control hands the mouse to the movie: a drag over a selectable text selects from the press
// to the pointer, and a double click selects the word under it.
TEST(MyShockwaveFlash, MouseSelectsTextInTheMovie) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    TFlashMovie movie(0, 0, 300 * 20, 80 * 20, 12, false);
    movie.SetSystemCoord(true);
    LOGFONTA font;
    font.lfHeight = -50;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    TFlashText* edit = movie.AddDynamicText("label", u"HHH HHH", 0xFF000000, movie.AddFont(font, false),
                                            Rect(10, 5, 290, 75));
    edit->SetUseOutlines(true);
    movie.PlaceObject(edit, 1)->SetName("field");
    movie.ShowFrame();
    movie.MakeData();
    movie.SaveToFile(output.File("text.swf"));

    TMyShockwaveFlash flash;
    flash.SetBounds(0, 0, 300, 80);
    flash.SetMovie(W(output.File("text.swf")));
    ASSERT_EQ(flash.ReadyState(), TMyShockwaveFlash::ReadyStateComplete);
    TBitmap frame;
    frame.SetPixelFormat(TPixelFormat::pf24bit);
    frame.SetSize(300, 80);
    flash.PaintTo(frame.Canvas(), 0, 0);   // the movie maps the pointer through its last frame

    flash.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(11, 40));
    flash.Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(289, 40));
    flash.Perform(WM_LBUTTONUP, 0, MakeLParam(289, 40));
    int32_t begin = -1, end = -1;
    ASSERT_TRUE(flash.Player().GetSelection(begin, end));
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(flash.Player().SelectedField(), "/field");

    flash.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(200, 40));
    flash.Perform(WM_LBUTTONUP, 0, MakeLParam(200, 40));
    flash.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(200, 40));
    flash.Perform(WM_LBUTTONUP, 0, MakeLParam(200, 40));
    ASSERT_TRUE(flash.Player().GetSelection(begin, end));
    EXPECT_EQ(begin, 4);
    EXPECT_EQ(end, 7);
}

// The control hands keys to the movie: a key listener hears the code, and characters typed after
// a click into an input field go into it and show in the painted frame.
TEST(MyShockwaveFlash, KeysReachTheMovie) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    TFlashMovie movie(0, 0, 300 * 20, 80 * 20, 12, false);
    // Key listeners came with SWF 6: a movie of an older version has no Key.addListener.
    movie.SetVersion(6);
    movie.SetSystemCoord(true);
    LOGFONTA font;
    font.lfHeight = -50;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    TFlashFont* arial = movie.AddFont(font, false);
    arial->AddChars("H");
    TFlashText* edit = movie.AddDynamicText("name", u"", 0xFF000000, arial, Rect(10, 5, 290, 75));
    edit->SetUseOutlines(true);
    movie.PlaceObject(edit, 1)->SetName("field");
    ASSERT_TRUE(movie.GetFrameActions().CompileFromString(
        "o = new Object(); o.onKeyDown = function() { code = Key.getCode(); }; Key.addListener(o);"));
    movie.ShowFrame();
    movie.MakeData();
    movie.SaveToFile(output.File("input.swf"));

    TMyShockwaveFlash flash;
    flash.SetBounds(0, 0, 300, 80);
    flash.SetMovie(W(output.File("input.swf")));
    ASSERT_EQ(flash.ReadyState(), TMyShockwaveFlash::ReadyStateComplete);
    TBitmap before;
    before.SetPixelFormat(TPixelFormat::pf24bit);
    before.SetSize(300, 80);
    flash.PaintTo(before.Canvas(), 0, 0);

    flash.Perform(WM_KEYDOWN, VK_LEFT, 0);
    flash.Perform(WM_KEYUP, VK_LEFT, 0);
    EXPECT_EQ(flash.Player().GetVariable("code"), "37");

    flash.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 40));
    flash.Perform(WM_LBUTTONUP, 0, MakeLParam(20, 40));
    flash.Perform(WM_KEYDOWN, 'H', 0);
    flash.Perform(WM_CHAR, 'H', 0);
    flash.Perform(WM_KEYUP, 'H', 0);
    EXPECT_EQ(flash.Player().GetVariable("code"), "72");
    EXPECT_EQ(flash.Player().GetVariable("name"), "H");
    TBitmap after;
    after.SetPixelFormat(TPixelFormat::pf24bit);
    after.SetSize(300, 80);
    flash.PaintTo(after.Canvas(), 0, 0);
    // The H stands where the field's text starts.
    int dark = 0;
    for (int y = 5; y < 75; ++y)
        for (int x = 14; x < 50; ++x) {
            dark += (ColorToRGB(after.Canvas().Pixels(x, y)) & 0xFF) < 128;
            EXPECT_EQ(ColorToRGB(before.Canvas().Pixels(x, y)) & 0xFFFFFF, 0xFFFFFFu);
        }
    EXPECT_GT(dark, 200);
}

TEST(MyShockwaveFlash, InputTextsCopyAndPasteThroughTheClipboard) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    TFlashMovie movie(0, 0, 300 * 20, 80 * 20, 12, false);
    movie.SetSystemCoord(true);
    LOGFONTA font;
    font.lfHeight = -20;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    TFlashFont* arial = movie.AddFont(font, false);
    arial->AddChars("HI");
    TFlashText* edit = movie.AddDynamicText("name", u"", 0xFF000000, arial, Rect(10, 5, 290, 75));
    edit->SetUseOutlines(true);
    edit->Multiline = true;
    movie.PlaceObject(edit, 1)->SetName("field");
    movie.ShowFrame();
    movie.MakeData();
    movie.SaveToFile(output.File("input.swf"));

    // Text another program put there: CR LF between lines.
    const auto putText = [](const char* Text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(Text) + 1);
        std::memcpy(GlobalLock(block), Text, std::strlen(Text) + 1);
        GlobalUnlock(block);
        EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
        CloseClipboard();
    };
    const auto clipboardText = [] {
        std::string text;
        if (!OpenClipboard(nullptr)) return text;
        if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return text;
    };
    putText("HI\r\nIH");

    TMyShockwaveFlash flash;
    flash.SetBounds(0, 0, 300, 80);
    flash.SetMovie(W(output.File("input.swf")));
    ASSERT_EQ(flash.ReadyState(), TMyShockwaveFlash::ReadyStateComplete);
    TBitmap frame;
    frame.SetPixelFormat(TPixelFormat::pf24bit);
    frame.SetSize(300, 80);
    flash.PaintTo(frame.Canvas(), 0, 0);
    flash.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 20));
    flash.Perform(WM_LBUTTONUP, 0, MakeLParam(20, 20));
    const auto control = [&](uint16_t Key) {
        flash.Perform(WM_KEYDOWN, VK_CONTROL, 0);
        flash.Perform(WM_KEYDOWN, Key, 0);
        flash.Perform(WM_KEYUP, Key, 0);
        flash.Perform(WM_KEYUP, VK_CONTROL, 0);
    };
    control('V');
    EXPECT_EQ(flash.Player().GetVariable("name"), "HI\rIH");
    flash.Perform(WM_KEYDOWN, VK_SHIFT, 0);
    flash.Perform(WM_KEYDOWN, VK_UP, 0);
    flash.Perform(WM_KEYUP, VK_UP, 0);
    flash.Perform(WM_KEYUP, VK_SHIFT, 0);
    control('X');
    EXPECT_EQ(flash.Player().GetVariable("name"), "HI");
    EXPECT_EQ(clipboardText(), "\r\nIH");
    control('A');
    control('C');
    EXPECT_EQ(clipboardText(), "HI");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// A movie of 20 x 10 pixels at 10 frames a second whose frames from the third on each start a
// short sound (64 samples of 8-bit PCM).
std::string MakeSoundMovie(const TempDir& Dir, const std::string& Name, int Frames) {
    Bytes wave = Hex("52494646 64000000 57415645 666d7420 10000000 0100 0100 112b0000 112b0000 0100 0800 "
                     "64617461 40000000");
    for (int i = 0; i < 64; ++i) wave.push_back(uint8_t(i * 4));
    WriteFile(Dir.File("beep.wav"), wave);
    TFlashMovie movie(0, 0, 20 * 20, 10 * 20, 10, false);
    const uint16_t sound = movie.AddSound(Dir.File("beep.wav"))->GetCharacterID();
    movie.ShowFrame();
    movie.ShowFrame();
    for (int f = 2; f < Frames; ++f) {
        movie.StartSound(sound);
        movie.ShowFrame();
    }
    movie.MakeData();
    movie.SaveToFile(Dir.File(Name));
    return Dir.File(Name);
}

// The movie is heard only while the control is seen and plays, and the sound output (ALSA's null
// device here) opens only when the movie has a sound to play: at the tick that starts its first
// sound, never for a silent movie. Stop or hiding the control closes it; showing it again while
// the movie plays opens it at the next sound; a control that is not shown plays silently, and a
// movie loaded and stopped before a tick (as the capture does every movie) never opens it.
TEST(MyShockwaveFlash, SoundOnlyWhileShownAndPlaying) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    WriteFileText(output.File("asound.conf"), "pcm.!default { type null }\n");
    ScopedEnvironment config("ALSA_CONFIG_PATH", output.File("asound.conf"));
    TForm form;
    form.SetBounds(0, 0, 40, 30);
    auto* flash = new TMyShockwaveFlash(&form);
    flash->SetParent(&form);
    flash->SetBounds(0, 0, 20, 10);
    const std::string sounding = MakeSoundMovie(output, "sound.swf", 6);
    flash->SetMovie(W(sounding));
    flash->Play();
    flash->Tick();
    flash->Tick();
    EXPECT_FALSE(flash->Player().HasSoundOutput());
    form.Show();
    flash->GotoFrame(0);
    flash->Play();
    flash->Tick();   // the first frame: no sound yet
    EXPECT_FALSE(flash->Player().HasSoundOutput());
    flash->Tick();
    EXPECT_TRUE(flash->Player().HasSoundOutput());
    flash->Hide();
    EXPECT_FALSE(flash->Player().HasSoundOutput());
    flash->Show();
    flash->Tick();
    EXPECT_TRUE(flash->Player().HasSoundOutput());
    flash->Stop();
    EXPECT_FALSE(flash->Player().HasSoundOutput());
    flash->Show();
    flash->Hide();
    flash->Show();
    flash->Tick();
    EXPECT_FALSE(flash->Player().HasSoundOutput());
    flash->SetMovie(W(sounding));
    flash->Stop();
    flash->Tick();
    EXPECT_FALSE(flash->Player().HasSoundOutput());
    // A silent movie plays through without the device.
    flash->SetMovie(W(MakeMovie(output, "silent.swf", 20, 10, 3, 10)));
    for (int i = 0; i < 4; ++i) {
        flash->Tick();
        EXPECT_FALSE(flash->Player().HasSoundOutput()) << i;
    }
}

namespace {

// The control as the window paints it: the area of each paint of the back buffer (its canvas's
// clip box), and of each picture handed to the window as it is, with what the window shows from
// those pictures.
class TPaintLog : public TMyShockwaveFlash {
public:
    using TMyShockwaveFlash::TMyShockwaveFlash;
    std::vector<TRect> Painted, Pictured;
    TBitmap Window;

    TBitmap* WindowPicture(const TRect& Area) override {
        TBitmap* picture = TMyShockwaveFlash::WindowPicture(Area);
        if (!picture) return nullptr;
        Pictured.push_back(Area);
        Window.SetPixelFormat(TPixelFormat::pf24bit);
        if (Window.Width() != picture->Width() || Window.Height() != picture->Height())
            Window.SetSize(picture->Width(), picture->Height());
        Window.Canvas().CopyRect(Area, picture->Canvas(), Area);
        return picture;
    }

protected:
    void Paint() override {
        TRect area{0, 0, 0, 0};
        GetClipBox(Canvas().Handle(), &area);
        Painted.push_back(area);
        TMyShockwaveFlash::Paint();
    }
};

// A grey 80 x 60 stage with a red 20 x 20 box at (10, 10) in frame 0 and at (30, 10) in frames 1
// and 2 (the same picture twice); frame 3 adds a blue box at (60, 5)-(70, 10) and a lower one
// further left at (2, 40)-(8, 50).
std::string MovingBoxMovie(const TempDir& Dir) {
    TFlashMovie movie(0, 0, 80 * 20, 60 * 20, 12, false);
    movie.SetSystemCoord(true);
    TFlashShape* back = movie.AddRectangle(0, 0, 80, 60);
    back->SetSolidFill(MakeSWFRGBA(128, 128, 128, 255));
    movie.PlaceObject(back, 1);
    for (int f = 0; f < 3; ++f) {
        if (f > 0) movie.RemoveObject(2, nullptr);
        const int x = f == 0 ? 10 : 30;
        TFlashShape* box = movie.AddRectangle(x, 10, x + 20, 30);
        box->SetSolidFill(MakeSWFRGBA(255, 0, 0, 255));
        movie.PlaceObject(box, 2);
        movie.ShowFrame();
    }
    const TRect added[] = {TRect{60, 5, 70, 10}, TRect{2, 40, 8, 50}};
    for (int k = 0; k < 2; ++k) {
        TFlashShape* box = movie.AddRectangle(added[k]);
        box->SetSolidFill(MakeSWFRGBA(0, 0, 255, 255));
        movie.PlaceObject(box, 3 + k);
    }
    movie.ShowFrame();
    movie.MakeData();
    movie.SaveToFile(Dir.File("box.swf"));
    return Dir.File("box.swf");
}

}  // namespace

// A new frame repaints the part of the window where it differs from the frame shown, at the
// frame's size (the frame handed to the window as it is) and scaled to the view (painted) alike,
// also when rows further down change further left; the same picture again repaints nothing.
TEST(MyShockwaveFlash, RepaintsOnlyWhatAFrameChanged) {
    ASSERT_TRUE(offscreen);
    TempDir output;
    uint64_t now = 1000;
    Application().SetClock([&now] { return now; });
    struct RestoreClock { ~RestoreClock() { Application().SetClock({}); } } restore;
    TForm form;
    form.SetBounds(0, 0, 100, 80);
    auto* flash = new TPaintLog(&form);
    flash->SetParent(&form);
    flash->SetBounds(0, 0, 80, 60);
    flash->SetScaleMode(2);
    flash->SetMovie(W(MovingBoxMovie(output)));
    flash->Stop();
    form.Show();
    // Qt may hold a repaint for a few real milliseconds.
    const auto settle = [&] {
        now += 200;
        for (int round = 0; round < 3; ++round) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Application().ProcessMessages();
    };
    TBitmap* shown = nullptr;   // what the window shows
    const auto shownRed = [&](int X, int Y) {
        const COLORREF c = COLORREF(shown->Canvas().Pixels(X, Y));
        return GetRValue(c) == 255 && GetGValue(c) == 0;
    };
    struct Row { int frameWidth, frameHeight; TRect least, most, addedLeast, addedMost; };
    // The box moves over [10, 50) x [10, 30) of the view, the added boxes span [2, 70) x [5, 50);
    // scaled, a pixel more may be repainted.
    const Row rows[] = {{0, 0, TRect{10, 10, 50, 30}, TRect{10, 10, 50, 30}, TRect{2, 5, 70, 50}, TRect{2, 5, 70, 50}},
                        {160, 120, TRect{10, 10, 50, 30}, TRect{8, 8, 52, 32}, TRect{2, 5, 70, 50}, TRect{0, 3, 72, 52}}};
    const auto within = [](const TRect& area, const TRect& least, const TRect& most) {
        return area.Left <= least.Left && area.Top <= least.Top && area.Right >= least.Right &&
               area.Bottom >= least.Bottom && area.Left >= most.Left && area.Top >= most.Top &&
               area.Right <= most.Right && area.Bottom <= most.Bottom;
    };
    for (const Row& row : rows) {
        // Frames of the control's size go to the window as they are; scaled ones are painted.
        std::vector<TRect>& painted = row.frameWidth == 0 ? flash->Pictured : flash->Painted;
        flash->SetFrameSize(row.frameWidth, row.frameHeight);
        flash->GotoFrame(0);
        settle();
        shown = row.frameWidth == 0 ? &flash->Window : flash->BackBuffer();
        ASSERT_NE(shown, nullptr);
        ASSERT_FALSE(painted.empty()) << row.frameWidth;
        EXPECT_TRUE(shownRed(15, 15));
        painted.clear();
        flash->GotoFrame(1);
        settle();
        ASSERT_EQ(painted.size(), 1u) << row.frameWidth;
        const TRect area = painted[0];
        EXPECT_TRUE(area.Left <= row.least.Left && area.Top <= row.least.Top && area.Right >= row.least.Right &&
                    area.Bottom >= row.least.Bottom)
            << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom;
        EXPECT_TRUE(area.Left >= row.most.Left && area.Top >= row.most.Top && area.Right <= row.most.Right &&
                    area.Bottom <= row.most.Bottom)
            << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom;
        EXPECT_FALSE(shownRed(15, 15));
        EXPECT_TRUE(shownRed(45, 15));
        painted.clear();
        flash->GotoFrame(2);
        settle();
        EXPECT_TRUE(painted.empty()) << row.frameWidth;
        flash->GotoFrame(3);
        settle();
        ASSERT_EQ(painted.size(), 1u) << row.frameWidth;
        const TRect added = painted[0];
        EXPECT_TRUE(within(added, row.addedLeast, row.addedMost))
            << added.Left << "," << added.Top << "," << added.Right << "," << added.Bottom;
    }
}
