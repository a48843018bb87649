#include "app/CaptureForm.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "app/AppSettings.h"
#include "app/FormBuilding.h"
#include "app/Languages.h"
#include "app/MyShockwaveFlash.h"
#include "controls/QProgBar.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniStdCtrls.h"
#include "forms/Forms.h"
#include "gif/GIFAnimationWriter.h"
#include "gif/GIFImageModel.h"
#include "graphics/Graphics.h"
#include "imageview/vuridarmview.h"
#include "player/SWFPlayer.h"

int32_t CaptureDelayMs(double Rate) {
    if (!(Rate > 0) || !std::isfinite(Rate)) Rate = 12;
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double delay = std::nearbyint(1000.0 / Rate);
    std::fesetround(previous);
    // A GIF frame holds a delay of up to 65,535 hundredths: the slowest rate a movie's header can
    // give (1/256 frames per second) fits it, so no movie's delay is cut short.
    return int32_t(std::clamp(delay, 1.0, 655350.0));
}

int32_t GIFFrameDelayCs(int64_t Index, int32_t DelayMs, int64_t& Next) {
    const auto start = [DelayMs](int64_t grab) { return grab * DelayMs / 10; };
    Next = Index + 1;
    while (start(Next) - start(Index) < MinViewerDelayCs) ++Next;
    return int32_t(start(Next) - start(Index));
}

int32_t AddGIFFrame(TGIFImage& Image, TBitmap& Bitmap, bool Transparent, int32_t DelayMs, int32_t Loops) {
    const int32_t index = Image.AddFrame(Bitmap);
    TGIFSubImage& frame = *Image.Images()[index];
    if (index == 0) {
        auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
        loop->SetLoopCount(uint16_t(std::clamp(Loops, 0, 65535)));
        frame.Extensions().AddItem(std::move(loop));
    }
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetDelayTime(uint16_t(std::clamp(DelayMs / 10, 0, 65535)));
    if (Transparent) control->SetTransparentFlag(true);
    frame.Extensions().AddItem(std::move(control));
    return index;
}

void GIFFrameSize(bool FrameByFrame, int32_t Width, int32_t Height, int32_t& FrameWidth, int32_t& FrameHeight) {
    const bool cut = FrameByFrame && Width > 2 && Height > 2;
    FrameWidth = cut ? Width - 2 : Width;
    FrameHeight = cut ? Height - 2 : Height;
}

void PaintControlToCanvas(TControl* Control, TCanvas& Canvas) {
    if (!Control) return;
    const int left = Control->Left(), top = Control->Top();
    Control->PaintTo(Canvas, left, top);
    auto* parent = dynamic_cast<TWinControl*>(Control);
    if (!parent) return;
    // Windowless children paint through their parent's window; draw them on top at their place.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* child = parent->Controls(i);
        if (child == Control) break;
        if (dynamic_cast<TWinControl*>(child) || !child->Visible()) continue;
        if (child->Left() >= Control->Width() || child->Top() >= Control->Height() || child->Left() + child->Width() <= 0 ||
            child->Top() + child->Height() <= 0)
            continue;
        child->PaintTo(Canvas, left + child->Left(), top + child->Top());
    }
}

TFormPublishImage::TFormPublishImage(TComponent* Owner, const TLanguageFile& Language)
    : TUniForm(Owner), GIFBuffers(std::make_unique<TGIFWriterBuffers>()), Timer(std::make_unique<TTimer>()) {
    SetBorderStyle(TFormBorderStyle::bsToolWindow);
    SetBorderIcons(0);
    SetFormStyle(TFormStyle::fsStayOnTop);
    SetPosition(TPosition::poScreenCenter);
    SetClientSize(480, 204 + 240);
    PanelPlayer = AddChild<TUniPanel>(*this, 0, 0, 480, 240);
    PanelPlayer->SetAlign(TAlign::alTop);
    PanelPlayer->SetBevelOuter(TPanelBevel::bvNone);
    PanelFlashPlayer = AddChild<TUniPanel>(*PanelPlayer, 0, 0, 480, 240);
    PanelFlashPlayer->SetBevelOuter(TPanelBevel::bvNone);
    FlashPlayerImage = AddChild<TMyShockwaveFlash>(*PanelFlashPlayer, 0, 0, 480, 240);
    FlashPlayerImage->SetAlign(TAlign::alClient);
    PanelBottom = AddChild<TUniPanel>(*this, 0, 240, 480, 204);
    PanelBottom->SetAlign(TAlign::alBottom);
    PanelBottom->SetBevelOuter(TPanelBevel::bvNone);
    PanelControl = AddChild<TUniPanel>(*PanelBottom, 0, 0, 480, 197);
    lblConvertSingleFile = AddChild<TUniLabel>(*PanelControl, 16, 16, 360, 18);
    lblConvertSingleProcessing = AddChild<TUniLabel>(*PanelControl, 380, 16, 84, 18);
    pbConvertSingleFile = AddChild<TQProgressBar>(*PanelControl, 16, 38, 448, 18);
    lblConvertFiles = AddChild<TUniLabel>(*PanelControl, 16, 72, 360, 18);
    lblConvertFilesProcessing = AddChild<TUniLabel>(*PanelControl, 380, 72, 84, 18);
    pbConvertFiles = AddChild<TQProgressBar>(*PanelControl, 16, 94, 448, 18);
    // Stop is wide enough for what it says while it runs ("Konvertierung beenden").
    BtnStop = AddChild<TUniButton>(*PanelControl, 188, 140, 156, 32);
    BtnStopAll = AddChild<TUniButton>(*PanelControl, 352, 140, 112, 32);
    lblConvertSingleProcessing->SetAlignment(TAlignment::taRightJustify);
    lblConvertFilesProcessing->SetAlignment(TAlignment::taRightJustify);
    BtnStop->OnClick = [this](TObject*) { BtnStopClick(); };
    BtnStopAll->OnClick = [this](TObject*) { BtnStopAllClick(); };
    // Escape stops the movie being captured, as Stop does.
    BtnStop->SetCancel(true);
    // The control is re-created whenever its panel changes size. One not made yet is made at its
    // size when the window opens: sizing the window for each movie of a batch that ends before
    // it opens makes no window.
    PanelFlashPlayer->OnResize = [this](TObject*) {
        if (FlashPlayerImage->HandleAllocated()) FlashPlayerImage->CreateWnd();
    };
    Timer->SetEnabled(false);
    Timer->OnTimer = [this](TObject*) { TimerTimer(); };
    WaitStep = [] { Application().HandleMessage(); };
    // Messages are first handled once a frame-by-frame capture has run for a view interval: a
    // short movie is captured before anyone could see it, and a paint of the window costs more
    // than grabbing a few frames. Stop is heard from then on.
    PumpStep = [this] {
        if (Application().Now() - CaptureStart_ >= FrameByFrameViewMs) Application().ProcessMessages();
    };

    ApplyLanguage(Language);
    FlashPlayerImage->SetLoop(false);
    FlashPlayerImage->SetScaleMode(3);
    FlashPlayerImage->SetMovie(u" ");
}

TFormPublishImage::~TFormPublishImage() = default;

void TFormPublishImage::ApplyLanguage(const TLanguageFile& Language) {
    SetCaption(Language.Text(u"SWF to Animated GIF"));
    BtnStopAll->SetCaption(Language.Text(u"Stop All"));
    SetStopCaption(Language.Text(u"Stop"));
}

void TFormPublishImage::SetStopCaption(const WideString& Caption) {
    BtnStop->SetCaption(Caption);
    AddControlHotKeys(*this);
}

void TFormPublishImage::SizeForMovie(int32_t Width, int32_t Height) {
    // The view shows the movie at its own size, or scaled down so that the window with its bars
    // fits the screen's work area; frames are captured at the movie's size either way.
    const TRect area = Screen().WorkAreaRect();
    const int roomWidth = std::max(1, area.Width() - WindowFrameWidth);
    const int roomHeight = std::max(1, area.Height() - WindowFrameHeight - PanelBottom->Height());
    const double scale = std::min({1.0, double(roomWidth) / std::max(1, Width), double(roomHeight) / std::max(1, Height)});
    const int viewWidth = std::max(1, int(Width * scale)), viewHeight = std::max(1, int(Height * scale));
    FlashPlayerImage->SetFrameSize(Width, Height);
    PanelPlayer->SetHeight(viewHeight);
    const int controlWidth = PanelControl->Width();
    if (controlWidth < viewWidth) {
        SetClientSize(viewWidth, PanelPlayer->Height() + PanelBottom->Height());
        PanelPlayer->SetWidth(viewWidth);
        PanelBottom->SetWidth(viewWidth);
        PanelControl->SetLeft(PanelBottom->Width() / 2 - controlWidth / 2);
        PanelFlashPlayer->SetAlign(TAlign::alClient);
        PanelFlashPlayer->SetBounds(0, 0, viewWidth, viewHeight);
    } else {
        SetClientSize(controlWidth, PanelPlayer->Height() + PanelBottom->Height());
        PanelPlayer->SetWidth(controlWidth);
        PanelBottom->SetWidth(controlWidth);
        PanelControl->SetLeft(0);
        PanelFlashPlayer->SetAlign(TAlign::alNone);
        PanelFlashPlayer->SetBounds(controlWidth / 2 - viewWidth / 2, 0, viewWidth, viewHeight);
    }
    // A window already shown for a smaller movie moves back onto the screen.
    if (Visible()) {
        SetLeft(std::clamp(Left(), int(area.Left), std::max(int(area.Left), int(area.Right) - TControl::Width())));
        SetTop(std::clamp(Top(), int(area.Top), std::max(int(area.Top), int(area.Bottom) - TControl::Height())));
    }
}

void TFormPublishImage::Grab(bool RealTime) {
    // Frames grabbed once the player has stopped the scripts for good show the movie without
    // them: the conversion tells the user from which frame on.
    if (ScriptsStoppedAtFrame < 0 && FlashPlayerImage->Player().ScriptsStopped())
        ScriptsStoppedAtFrame = FlashPlayerImage->Player().FrameNum();
    if (ScriptsCutShortAtFrame < 0 && FlashPlayerImage->Player().ScriptsCutShort())
        ScriptsCutShortAtFrame = FlashPlayerImage->Player().FrameNum();
    if (!WriteError.empty()) return;
    errno = 0;
    try {
        if (SeriesMode) GrabIntoSeries();
        else GrabIntoGIF(RealTime);
    } catch (const std::exception& error) {
        // A full disk or a vanished folder (the GIF's file, the series' store of frames): the
        // capture ends, and the conversion reports it. A real-time grab runs in the timer's
        // handler, where nothing else would end the capture.
        WriteErrorCode = errno;
        WriteError = error.what();
        Stop = true;
    }
}

TBitmap& TFormPublishImage::StageFrame(bool OverWhite) {
    TBitmap& frame = FlashPlayerImage->Frame();
    if (frame.Width() == MovieWidth && frame.Height() == MovieHeight && frame.PixelFormat() == TPixelFormat::pf24bit &&
        FlashPlayerImage->ControlCount() == 0)
        return frame;
    if (!GrabBitmap_) GrabBitmap_ = std::make_unique<TBitmap>();
    TBitmap& bitmap = *GrabBitmap_;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(MovieWidth, MovieHeight);
    if (OverWhite)
        for (int32_t y = 0; y < MovieHeight; ++y) std::memset(bitmap.ScanLine(y), 0xFF, size_t(MovieWidth) * 3);
    PaintControlToCanvas(FlashPlayerImage, bitmap.Canvas());
    return bitmap;
}

void TFormPublishImage::GrabIntoSeries() {
    // A new image of the series, stored once from the stage (painted over white when it is not
    // the control's own frame).
    if (!Series) return;
    TBitmap& frame = StageFrame(true);
    const int32_t index = Series->AppendImage();
    Series->StoreImageFromTBitmap(index, &frame);
}

void TFormPublishImage::GrabIntoGIF(bool RealTime) {
    if (!GIF) return;
    // The control's frame is the 24-bit stage that painting it would give (it has no children
    // drawn over it): the writer reads it where it was rendered, without a copy. The control
    // sizes its frame to the stage; any other bitmap gets the stage painted into it.
    // A grab that starts too soon after the one written before is left out (see GIFFrameDelayCs).
    const int64_t grab = GIFGrabs_++;
    if (grab < NextGIFFrame_) return;
    const int32_t delayCs = GIFFrameDelayCs(grab, DelayMs(), NextGIFFrame_);
    TBitmap& bitmap = StageFrame(false);
    int32_t width = 0, height = 0;
    GIFFrameSize(!RealTime, MovieWidth, MovieHeight, width, height);
    const int32_t inset = width < MovieWidth ? 1 : 0;
    const uint8_t* first = bitmap.ScanLine(inset) + 3 * inset;
    const ptrdiff_t stride = MovieHeight > 1 ? bitmap.ScanLine(1) - bitmap.ScanLine(0) : 0;
    GIF->AddFrame(first, stride, delayCs);
}

bool TFormPublishImage::CaptureMovie() {
    CaptureError.clear();
    MovieUnreadable = false;
    WriteError.clear();
    WriteErrorCode = 0;
    ScriptsStoppedAtFrame = -1;
    ScriptsCutShortAtFrame = -1;
    // The window opens once the batch has run for a view interval (a real-time capture waits for
    // its ticks: it opens at once). A batch of short movies is done before anyone could see it,
    // and opening the window costs more than capturing a few frames.
    if (BatchStart_ == 0) BatchStart_ = std::max<uint64_t>(Application().Now(), 1);
    if (!FrameByFrame) ShowProgress();
    FlashPlayerImage->SetMovie(u" ");
    FlashPlayerImage->SetMovie(MovieFileName);
    FlashPlayerImage->Stop();
    // A movie that fails or never finishes loading ends its capture instead of hanging here.
    const uint64_t deadline = Application().Now() + LoadTimeoutMs;
    while (FlashPlayerImage->ReadyState() != TMyShockwaveFlash::ReadyStateComplete) {
        if (!FlashPlayerImage->LoadError().empty()) {
            // The message names the file already: only what is wrong with it.
            CaptureError = FlashPlayerImage->Player().LoadErrorReason();
            if (CaptureError.empty()) CaptureError = FlashPlayerImage->LoadError();
            MovieUnreadable = true;
            return false;
        }
        if (Stop) return true;
        if (Application().Now() >= deadline) {
            CaptureError = A(TLanguageFile(GetLanguageFilePath()).Text(u"the movie did not finish loading"));
            return false;
        }
        if (Application().Now() - BatchStart_ >= FrameByFrameViewMs) ShowProgress();
        WaitStep();
    }
    Stop = false;
    CapturedCount = 0;
    GIFGrabs_ = NextGIFFrame_ = 0;
    const int32_t total = FlashPlayerImage->TotalFrames();
    // A repaint of the window costs more than a grab: during a capture the view, the counter and
    // the bar follow a few times a second, and at the last frame. Frame by frame, frames are
    // grabbed far faster than a screen shows them anyway.
    struct TViewInterval {
        TMyShockwaveFlash& view;
        ~TViewInterval() { view.SetRepaintInterval(TMyShockwaveFlash::RepaintIntervalMs); }
    } restore{*FlashPlayerImage};
    FlashPlayerImage->SetRepaintInterval(FrameByFrameViewMs);
    if (FrameByFrame) {
        pbConvertSingleFile->SetMaximum(total);
        CaptureStart_ = Application().Now();
        uint64_t shown = 0;
        for (int32_t i = 0; i < total; ++i) {
            if (Stop) break;
            const bool last = i + 1 == total || (FrameLimit >= 1 && i + 1 >= FrameLimit);
            const uint64_t now = Application().Now();
            if (i == 0 || last || now - shown >= FrameByFrameViewMs) {
                shown = now;
                lblConvertSingleProcessing->SetCaption(W(std::to_string(i)));
                pbConvertSingleFile->SetPosition(i);
            }
            // The player draws the frame as it is grabbed: there is nothing to wait for before
            // the next one (the frame delay is the GIF's business, not the capture's). The
            // messages are handled after the grab, so that the window shows the frame grabbed
            // instead of rendering the one that was showing before.
            FlashPlayerImage->GotoFrame(i);
            Grab(false);
            if (!Visible() && Application().Now() - BatchStart_ >= FrameByFrameViewMs) ShowProgress();
            PumpStep();
            if (FrameLimit >= 1 && i + 1 >= FrameLimit) break;
        }
        return true;
    }
    // The bar gets the maximum the grabs will show, so that the first grab repaints only the part
    // it fills instead of the whole bar for a new maximum.
    pbConvertSingleFile->SetMaximum(RealTimeBarMaximum());
    FlashPlayerImage->Play();
    Timer->SetInterval(uint32_t(DelayMs()));
    Timer->SetEnabled(true);
    while (!Stop) {
        if (FrameLimit > 0 && CapturedCount >= FrameLimit) break;
        if (total > 1 && FlashPlayerImage->FrameNum() >= total) break;
        WaitStep();
    }
    Timer->SetEnabled(false);
    // A movie that ended before the first grab (captured at a rate below its own) gives the
    // frame it ended on.
    if (CapturedCount == 0 && !Stop) {
        ++CapturedCount;
        Grab(true);
    }
    FlashPlayerImage->Stop();
    return true;
}

void TFormPublishImage::ShowProgress() {
    if (Visible()) return;
    Show();
    // Stop has the focus whenever the window opens, wherever the user left it last time: a key
    // meant for the button under the focus stops the capture, never the whole batch.
    if (BtnStop->CanFocus()) SetActiveControl(BtnStop);
}

void TFormPublishImage::EndBatch() {
    BatchStart_ = 0;
    Timer->SetEnabled(false);
    FlashPlayerImage->SetMovie(u" ");
    GIF = nullptr;
    Series = nullptr;
    GIFBuffers = std::make_unique<TGIFWriterBuffers>();
    Stop = StopAll = false;
    CapturedCount = 0;
    MovieFileName.clear();
    MovieWidth = MovieHeight = 0;
    FrameRate = 12;
    OutputFolder.clear();
    CaptureError.clear();
    MovieUnreadable = false;
    WriteError.clear();
    WriteErrorCode = 0;
    ScriptsStoppedAtFrame = ScriptsCutShortAtFrame = -1;
    GrabBitmap_.reset();
}

int32_t TFormPublishImage::RealTimeBarMaximum() const {
    // A movie of one frame plays until the frame limit: the bar counts the grabs towards it.
    const int32_t total = FlashPlayerImage->TotalFrames();
    return total <= 1 ? std::max(FrameLimit, 1) : total;
}

void TFormPublishImage::ShowRealTimeProgress() {
    const int32_t maximum = RealTimeBarMaximum();
    pbConvertSingleFile->SetMaximum(maximum);
    // The grabs so far for a movie of one frame, else the frames reached so far, the one showing
    // included.
    const bool oneFrame = FlashPlayerImage->TotalFrames() <= 1;
    pbConvertSingleFile->SetPosition(std::min(oneFrame ? CapturedCount : FlashPlayerImage->FrameNum() + 1, maximum));
}

void TFormPublishImage::TimerTimer() {
    const int32_t total = FlashPlayerImage->TotalFrames();
    // A tick that arrives after the end (it may be queued) grabs nothing more.
    const auto ended = [&] {
        return Stop || (FrameLimit >= 1 && CapturedCount >= FrameLimit) ||
               (total > 1 && FlashPlayerImage->FrameNum() >= total);
    };
    if (ended()) {
        Timer->SetEnabled(false);
        return;
    }
    ++CapturedCount;
    Grab(true);
    // The counter and the bar follow a few times a second, and at the last grab: each update
    // repaints them.
    const bool last = ended();
    const uint64_t now = Application().Now();
    if (CapturedCount == 1 || last || now - ProgressShown_ >= FrameByFrameViewMs) {
        ProgressShown_ = now;
        lblConvertSingleProcessing->SetCaption(W(std::to_string(CapturedCount)));
        ShowRealTimeProgress();
    }
    // The movie stops with the last grab: a frame that no grab takes is not rendered for the view.
    if (last) {
        Timer->SetEnabled(false);
        FlashPlayerImage->Stop();
    }
}
