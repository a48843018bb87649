// The capture window of the SWF-to-GIF direction: plays one movie in the Flash control sized to
// the movie, grabs its frames frame by frame or in real time into an animated GIF or a list of
// bitmaps, and doubles as the batch's progress window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/UniForms.h"
#include "rtl/SysUtils.h"

class TBitmap;
class TCanvas;
class TControl;
class TVuridArMView;
class TGIFAnimationWriter;
class TGIFImage;
struct TGIFWriterBuffers;
class TLanguageFile;
class TMyShockwaveFlash;
class TQProgressBar;
class TTimer;
class TUniButton;
class TUniLabel;
class TUniPanel;

// The frame delay in milliseconds for a capture rate: round(1000 / Rate), halves to even, at
// least 1 and at most 655,350 (the longest GIF delay). A rate that is not positive (a header may
// say 0) counts as 12 frames per second.
int32_t CaptureDelayMs(double Rate);

// The shortest GIF frame delay that viewers show as stored, in hundredths of a second: browsers
// show a delay of 0 or 1 as a tenth of a second.
constexpr int32_t MinViewerDelayCs = 2;

// Grabs are DelayMs apart; grab Index (from 0) starts at Index x DelayMs div 10 hundredths. Gives
// the delay of grab Index in the GIF, running to the start of the next grab written (Next): a
// grab that would start less than MinViewerDelayCs after the one before is left out (its time
// goes to that one), so that a movie above 50 frames per second keeps its speed in viewers.
int32_t GIFFrameDelayCs(int64_t Index, int32_t DelayMs, int64_t& Next);

// Appends Bitmap to Image as a new frame (colour reduction and dithering by the image's options);
// frame 0 also gets the looping extension with Loops. Every frame gets a graphic control
// extension with DelayMs div 10 hundredths. Returns the frame's index.
int32_t AddGIFFrame(TGIFImage& Image, TBitmap& Bitmap, bool Transparent, int32_t DelayMs, int32_t Loops);

// Paints Control (and its visible windowless children) into Canvas at the control's position.
void PaintControlToCanvas(TControl* Control, TCanvas& Canvas);

// The size of the GIF frames grabbed from a Width x Height stage: frame by frame, a one-pixel
// border is cut from every side of a stage large enough.
void GIFFrameSize(bool FrameByFrame, int32_t Width, int32_t Height, int32_t& FrameWidth, int32_t& FrameHeight);

class TFormPublishImage : public TUniForm {
public:
    // How long a movie may take to reach ReadyState 4 before its capture is given up.
    static constexpr uint64_t LoadTimeoutMs = 10000;
    // The least time between two updates of the progress during a capture, and of the view during
    // a frame-by-frame one.
    static constexpr uint32_t FrameByFrameViewMs = 100;

    explicit TFormPublishImage(TComponent* Owner, const TLanguageFile& Language);
    ~TFormPublishImage() override;

    void ApplyLanguage(const TLanguageFile& Language);
    // Stop's caption for what it stops now (capturing, converting), with an Alt key of its own.
    void SetStopCaption(const WideString& Caption);
    void BtnStopClick() { Stop = true; }
    void BtnStopAllClick() { Stop = true; StopAll = true; }
    // What the window manager's frame and title bar take around the client area, kept free when
    // the window is fitted to the screen.
    static constexpr int WindowFrameWidth = 16, WindowFrameHeight = 48;

    // Sizes the window and its panels for a W × H movie, the view scaled down to fit the screen.
    void SizeForMovie(int32_t Width, int32_t Height);
    // Captures the movie named by MovieFileName into the GIF or the series. False (with the
    // reason in CaptureError) when the movie could not be loaded; Stop and the frame limit end a
    // capture normally. The window opens (ShowProgress) at a real-time capture's start, and once
    // the batch has run for FrameByFrameViewMs frame by frame.
    bool CaptureMovie();
    // Opens the window, if it is not open, with the focus on Stop.
    void ShowProgress();
    // One real-time grab.
    void TimerTimer();
    // The per-movie bar during a real-time capture: the movie's frames reached, or for a movie of
    // one frame the grabs towards the frame limit.
    void ShowRealTimeProgress();
    // After a batch: the movie is unloaded and the fields a batch sets are cleared, so that the
    // next batch starts from a cleared window without the cost of building a new one.
    void EndBatch();

    // Capture settings.
    bool SeriesMode = false;
    bool FrameByFrame = true;
    int32_t LoopCount = 0;
    int32_t FrameLimit = -1;
    bool Stop = false;
    bool StopAll = false;
    int32_t CapturedCount = 0;
    WideString MovieFileName;
    int32_t MovieWidth = 0, MovieHeight = 0;
    double FrameRate = 12;
    std::string OutputFolder;
    // Exactly one is set per movie; the window does not own them. The GIF is written as the
    // frames are grabbed, at the stage's size less the frame-by-frame border (GIFFrameSize).
    TGIFAnimationWriter* GIF = nullptr;
    TVuridArMView* Series = nullptr;
    // The memory the GIF writers of a batch work in, handed from one movie's writer to the next
    // and given back at the batch's end.
    std::unique_ptr<TGIFWriterBuffers> GIFBuffers;
    std::string CaptureError;
    // Set with CaptureError when the player could not read the movie (a damaged file).
    bool MovieUnreadable = false;
    // Why the frame sink could not take a frame (the GIF's file or the series' store of frames
    // could not be written), with the system's error number then (0 when none was set); the
    // capture ended there.
    std::string WriteError;
    int WriteErrorCode = 0;
    // The movie frame (from 0) shown at the first grab after the player had stopped the movie's
    // scripts for holding too much; -1 while they run. Set by the capture.
    int32_t ScriptsStoppedAtFrame = -1;
    // Likewise the frame shown at the first grab after the player had ended a script part way
    // (a loop that did not end); -1 while none was.
    int32_t ScriptsCutShortAtFrame = -1;

    // One round of the message loop while the capture waits. By default it handles what is
    // pending or waits up to 10 ms; tests advance a virtual clock here.
    std::function<void()> WaitStep;
    // The message pumping between frame-by-frame grabs (Stop arrives here). By default it handles
    // what is pending without waiting, once the capture has run for FrameByFrameViewMs.
    std::function<void()> PumpStep;

    TUniPanel *PanelPlayer, *PanelFlashPlayer, *PanelBottom, *PanelControl;
    TMyShockwaveFlash* FlashPlayerImage;
    TUniLabel *lblConvertSingleFile, *lblConvertSingleProcessing, *lblConvertFiles, *lblConvertFilesProcessing;
    TQProgressBar *pbConvertSingleFile, *pbConvertFiles;
    TUniButton *BtnStop, *BtnStopAll;
    std::unique_ptr<TTimer> Timer;

private:
    int32_t DelayMs() const { return CaptureDelayMs(FrameRate); }
    // The per-movie bar's maximum during a real-time capture (see ShowRealTimeProgress).
    int32_t RealTimeBarMaximum() const;
    void Grab(bool RealTime);
    void GrabIntoSeries();
    void GrabIntoGIF(bool RealTime);
    // The stage as painting the control gives it: the control's own frame when it is that (24
    // bits, the stage's size, no children drawn over it), else GrabBitmap_ with the stage
    // painted into it (over white when asked).
    TBitmap& StageFrame(bool OverWhite);
    // The bitmap a frame is painted into when the control's own frame is not the stage as
    // painted (kept for the next grab).
    std::unique_ptr<TBitmap> GrabBitmap_;
    int64_t GIFGrabs_ = 0;         // the grabs of this movie into the GIF so far
    int64_t NextGIFFrame_ = 0;     // the grab that the GIF writes next (see GIFFrameDelayCs)
    uint64_t CaptureStart_ = 0;    // when the frame-by-frame grabs began
    uint64_t BatchStart_ = 0;      // when the batch's first capture began; 0 before it
    uint64_t ProgressShown_ = 0;   // when the real-time counter and bar were last updated
};
