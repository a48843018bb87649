// The Flash control of the main and capture windows: a control that plays a movie with our
// player and paints the displayed frame at its own size.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "forms/Controls.h"
#include "rtl/SysUtils.h"

class TBitmap;
class TSWFPlayer;
class TTimer;

class TMyShockwaveFlash : public TCustomControl {
public:
    // ReadyState of a loaded movie.
    static constexpr int32_t ReadyStateComplete = 4;

    explicit TMyShockwaveFlash(TComponent* Owner = nullptr);
    ~TMyShockwaveFlash() override;

    // The movie's path; " " (or an empty text) unloads. A loaded movie starts playing (heard
    // while the control is shown). A movie that cannot be loaded leaves ReadyState below 4 and its
    // reason in LoadError.
    const WideString& Movie() const { return Movie_; }
    void SetMovie(const WideString& Path);
    const std::string& LoadError() const { return LoadError_; }

    bool Loop() const;
    void SetLoop(bool Value);
    // 0 show all, 1 no border, 2 exact fit, 3 no scale.
    int32_t ScaleMode() const;
    void SetScaleMode(int32_t Value);
    // The control has no context menu; the value is kept for its callers.
    bool Menu() const { return Menu_; }
    void SetMenu(bool Value) { Menu_ = Value; }

    int32_t ReadyState() const;
    int32_t TotalFrames() const;
    // The displayed frame from 0; TotalFrames once a movie that does not loop has halted on its
    // last frame, so that a caller waiting for the end sees it.
    int32_t FrameNum() const;

    // Play runs the movie at its own rate on the application's timer, its sound on the sound
    // output while the control is shown (silence without a device); Stop halts it, silent. A
    // script's stop() halts only the main timeline: its clips, scripts and intervals go on. The
    // first frame's actions run as the movie loads: until a frame interval has passed, Play
    // keeps the timeline as they left it (a stop() there holds, as when the frame plays).
    void Play();
    void Stop();
    // Makes frame FrameNumber (from 0) the displayed one.
    void GotoFrame(int32_t FrameNumber);

    // One frame interval of playback; the control's timer calls it while the movie plays.
    void Tick();

    // The size frames are rendered at (0 x 0, the default: the control's size). When it differs
    // from the control's size the window shows the frame scaled to the control, while PaintTo
    // still gives it at this size, and the mouse is mapped to the frame's pixels.
    void SetFrameSize(int Width, int Height);
    int FrameWidth() const { return FrameWidth_ > 0 ? FrameWidth_ : Width(); }
    int FrameHeight() const { return FrameHeight_ > 0 ? FrameHeight_ : Height(); }

    // The least time between two repaints of the window for new frames: by default one screen
    // refresh. A caller that changes frames far faster than anyone can watch them (the
    // frame-by-frame capture) may ask for a longer one while it does.
    static constexpr uint32_t RepaintIntervalMs = 16;
    uint32_t RepaintInterval() const { return RepaintInterval_; }
    void SetRepaintInterval(uint32_t Ms);

    // Paints the displayed frame at the frame size.
    void PaintTo(TCanvas& Canvas, int X, int Y) override;
    // A frame of the control's size is what the window shows, as it is: the window takes it
    // without a paint of the back buffer. A scaled frame is painted.
    TBitmap* WindowPicture(const TRect& Area) override;
    // The displayed frame at the frame size (24-bit), what PaintTo paints: rendered once for the
    // window and the capture alike, and valid until the movie or the frame size changes.
    TBitmap& Frame() { return CurrentFrame(); }

    // May be called again at any time; the loaded movie stays.
    void CreateWnd() override;

    TSWFPlayer& Player() { return *Player_; }
    std::string ClassName() const override { return "TMyShockwaveFlash"; }

protected:
    void Paint() override;
    // The frame covers the whole control: no background is painted under it.
    bool EraseBackground(TCanvas& Canvas) override;
    // The movie's sound plays only while the control is seen: hiding it silences the movie,
    // showing it again while it plays opens the sound output again.
    void ShowingChanged() override;
    // The mouse goes to the movie in the frame's own pixels (the frame fills the control): its
    // buttons react and its selectable texts take selections; the second press of a double click
    // selects a word.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // Keys go to the movie as they come (codes down and up, then typed characters): its key
    // listeners, key handlers and the input text it has focused take them, Control+C, X and V
    // through the clipboard. A press also takes the keyboard focus for the control.
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char16_t& Key) override;

private:
    void DrawFrame(TCanvas& Canvas, int X, int Y);
    // The last frame rendered, rendered again when the movie showed something new.
    TBitmap& CurrentFrame();
    // The movie shows something new: the next paint renders it. The window is repainted at most
    // once a screen refresh: a frame that a newer one replaces within that time is never shown
    // (nor rendered for the window), the newest is shown when the time is up.
    void FrameChanged();
    // Shows the newest frame: where the control is seen, the frame is rendered now and only the
    // part of the window in which it differs from the frame shown last is repainted (nothing
    // when it is the same picture).
    void ShowFrame();
    // The frame scaled to the control: what a scaled view shows, made again when the frame was
    // rendered again.
    TBitmap& ViewPicture();
    // The window is painted over Area with Picture (the frame, or a scaled view's picture):
    // where it is the whole control, what the window shows is known from now on.
    void FramePainted(const TRect& Area, TBitmap& Picture);
    // The frame is shown scaled to the control (its size differs from the control's).
    bool Scaled() const;
    // The part of the control in which the frame may differ from what the window shows.
    TRect UnshownView() const;
    // The part of the control that shows frame pixels Area (the whole control for a scaled view's
    // neighbouring pixels too).
    TRect ViewArea(const TRect& Area) const;
    // A point of the control in the frame's pixels.
    int FrameX(int X) const;
    int FrameY(int Y) const;

    std::unique_ptr<TSWFPlayer> Player_;
    std::unique_ptr<TTimer> Timer_;
    std::unique_ptr<TTimer> RepaintTimer_;   // shows a frame that came too soon after the last
    uint64_t LastShown_ = 0;                 // when the window was last asked to repaint
    uint32_t RepaintInterval_ = RepaintIntervalMs;
    WideString Movie_;
    std::string LoadError_;
    bool Menu_ = true;
    int FrameWidth_ = 0, FrameHeight_ = 0;
    bool PlayedToEnd_ = false;
    bool HaltedOnLastFrame_ = false;   // the last frame is showing; the next tick ends its time
    bool FirstFrameShowing_ = false;   // loaded, and no frame interval has passed yet
    bool PlaysAfterLoad_ = false;      // the main timeline played after the first frame's actions
    std::unique_ptr<TBitmap> Frame_;   // the last frame rendered
    bool FrameStale_ = true;   // the movie changed since Frame_ was rendered
    std::unique_ptr<TBitmap> View_;   // a scaled view's picture
    bool ViewStale_ = true;           // the frame was rendered since View_ was made
    // The picture the window shows (as painted whole or repainted where it changed), at the
    // control's size; empty while what the window shows is not known.
    std::unique_ptr<TBitmap> Shown_;
    // The part of the frame in which it may differ from Shown_: what the renders since Shown_
    // was last brought up to date said they may have changed.
    TRect Unshown_{0, 0, 0, 0};
};
