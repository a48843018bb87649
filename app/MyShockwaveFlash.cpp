#include "app/MyShockwaveFlash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/Forms.h"
#include "graphics/Clipboard.h"
#include "graphics/Regions.h"
#include "player/SWFPlayer.h"
#include "player/media/SWFPlayerSound.h"

namespace {

// The clipboard's text (CF_TEXT, UTF-8 with CR LF ending lines) with "\n" ending lines; "" when
// it holds none.
std::string ClipboardText() {
    if (!OpenClipboard(nullptr)) return "";
    std::string bytes;
    if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
        const size_t size = GlobalSize(block);
        if (const auto* data = static_cast<const char*>(GlobalLock(block))) {
            bytes.assign(data, strnlen(data, size));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 >= bytes.size() || bytes[i + 1] != '\n') text += bytes[i];
    return text;
}

// Puts Text ("\n" ending lines) on the clipboard as CF_TEXT, in place of what it held.
void SetClipboardText(const std::string& Text) {
    std::string bytes;
    for (const char c : Text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size() + 1);
    if (auto* data = static_cast<char*>(GlobalLock(block))) {
        std::memcpy(data, bytes.data(), bytes.size());
        data[bytes.size()] = 0;
        GlobalUnlock(block);
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    } else if (block) {
        GlobalFree(block);
    }
    CloseClipboard();
}

// The smallest rectangle of the pixels in which two 24-bit frames of one size differ within
// Within (empty when they are the same picture there), and Shown made the same as Frame there.
TRect TakeFrameChanges(TBitmap& Shown, TBitmap& Frame, const TRect& Within) {
    const int width = Frame.Width(), height = Frame.Height();
    // The first and one past the last byte in which two rows differ, outside [From, To) that is
    // already known to have changed; words of eight bytes at a time.
    const auto firstDifference = [](const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
        for (uint64_t x = 0, y = 0; from + 8 <= to; from += 8) {
            std::memcpy(&x, a + from, 8);
            std::memcpy(&y, b + from, 8);
            if (x != y) break;
        }
        while (from < to && a[from] == b[from]) ++from;
        return from;
    };
    const auto lastDifference = [](const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
        for (uint64_t x = 0, y = 0; to >= from + 8; to -= 8) {
            std::memcpy(&x, a + to - 8, 8);
            std::memcpy(&y, b + to - 8, 8);
            if (x != y) break;
        }
        while (to > from && a[to - 1] == b[to - 1]) --to;
        return to;
    };
    const int fromX = std::max(0, int(Within.Left)), toX = std::min(width, int(Within.Right));
    const int fromY = std::max(0, int(Within.Top)), toY = std::min(height, int(Within.Bottom));
    if (fromX >= toX || fromY >= toY) return TRect{0, 0, 0, 0};
    // Rows are a stride apart in both (bitmaps of one size and format).
    const ptrdiff_t shownStride = height > 1 ? Shown.ScanLine(1) - Shown.ScanLine(0) : 0;
    const ptrdiff_t frameStride = height > 1 ? Frame.ScanLine(1) - Frame.ScanLine(0) : 0;
    uint8_t* shownRow = Shown.ScanLine(fromY);
    const uint8_t* frameRow = Frame.ScanLine(fromY);
    const size_t first = size_t(fromX) * 3, end = size_t(toX) * 3;
    int top = -1, bottom = 0;
    size_t left = end, right = first;
    for (int y = fromY; y < toY; ++y, shownRow += shownStride, frameRow += frameStride) {
        uint8_t* shown = shownRow;
        const uint8_t* frame = frameRow;
        if (std::memcmp(shown + first, frame + first, end - first) == 0) continue;
        if (top < 0) top = y;
        bottom = y + 1;
        // Most changed rows change within the columns already known: the parts outside them are
        // compared whole first, and searched byte by byte only where they differ.
        if (left > first && std::memcmp(shown + first, frame + first, left - first) != 0)
            left = firstDifference(shown, frame, first, left);
        if (right < end && std::memcmp(shown + right, frame + right, end - right) != 0)
            right = std::max(right, lastDifference(shown, frame, right, end));
        std::memcpy(shown + first, frame + first, end - first);
    }
    if (top < 0) return TRect{0, 0, 0, 0};
    return TRect{int(left / 3), top, int((right + 2) / 3), bottom};
}

}  // namespace

TMyShockwaveFlash::TMyShockwaveFlash(TComponent* Owner)
    : TCustomControl(Owner),
      Player_(std::make_unique<TSWFPlayer>()),
      Timer_(std::make_unique<TTimer>()),
      RepaintTimer_(std::make_unique<TTimer>()) {
    Timer_->SetEnabled(false);
    Timer_->OnTimer = [this](TObject*) { Tick(); };
    RepaintTimer_->SetEnabled(false);
    RepaintTimer_->SetInterval(RepaintIntervalMs);
    RepaintTimer_->OnTimer = [this](TObject*) { ShowFrame(); };
    // The movie's input texts copy and paste through the clipboard.
    Player_->SetClipboard({ClipboardText, SetClipboardText});
}

TMyShockwaveFlash::~TMyShockwaveFlash() = default;

void TMyShockwaveFlash::SetMovie(const WideString& Path) {
    Timer_->SetEnabled(false);
    Player_->SetSoundOutput(nullptr);
    Movie_ = Path;
    LoadError_.clear();
    PlayedToEnd_ = false;
    const WideString trimmed = WideTrim(Path);
    if (trimmed.empty()) {
        Player_->Unload();
    } else if (!Player_->LoadFromFile(A(trimmed))) {
        LoadError_ = Player_->LoadError();
    } else {
        // A loaded movie starts playing at once, as the preview shows it; whoever wants a still
        // frame (the capture) stops it.
        FirstFrameShowing_ = true;
        PlaysAfterLoad_ = Player_->Playing();
        Play();
    }
    FrameChanged();
}

bool TMyShockwaveFlash::Loop() const { return Player_->Loop(); }
void TMyShockwaveFlash::SetLoop(bool Value) { Player_->SetLoop(Value); }

int32_t TMyShockwaveFlash::ScaleMode() const { return int32_t(Player_->ScaleMode()); }
void TMyShockwaveFlash::SetScaleMode(int32_t Value) {
    Player_->SetScaleMode(TSWFScaleMode(std::clamp(Value, 0, 3)));
    FrameChanged();
}

int32_t TMyShockwaveFlash::ReadyState() const { return Player_->ReadyState(); }
int32_t TMyShockwaveFlash::TotalFrames() const { return Player_->TotalFrames(); }
int32_t TMyShockwaveFlash::FrameNum() const {
    return PlayedToEnd_ ? Player_->TotalFrames() : Player_->FrameNum();
}

void TMyShockwaveFlash::Play() {
    if (!Player_->Loaded()) return;
    PlayedToEnd_ = HaltedOnLastFrame_ = false;
    if (!FirstFrameShowing_ || PlaysAfterLoad_) Player_->Play();
    const double rate = Player_->FrameRate() > 0 ? Player_->FrameRate() : 12.0;
    Timer_->SetInterval(uint32_t(std::max(1.0, std::round(1000.0 / rate))));
    Timer_->SetEnabled(true);
    // Sound only while the movie plays in real time where it is seen; silence without a device.
    // The device opens when the movie first has a sound to play: a silent movie, or one stopped
    // before it plays a frame (the capture loads and stops every movie), never opens it.
    if (Showing() && !Player_->HasSoundOutput()) Player_->SetSoundOutputOnDemand(OpenSoundDevice);
}

void TMyShockwaveFlash::ShowingChanged() {
    if (!Showing()) Player_->SetSoundOutput(nullptr);
    else if (Timer_->Enabled() && !Player_->HasSoundOutput()) Player_->SetSoundOutputOnDemand(OpenSoundDevice);
}

void TMyShockwaveFlash::Stop() {
    Player_->Stop();
    Timer_->SetEnabled(false);
    Player_->SetSoundOutput(nullptr);
}

void TMyShockwaveFlash::GotoFrame(int32_t FrameNumber) {
    PlayedToEnd_ = HaltedOnLastFrame_ = FirstFrameShowing_ = false;
    Player_->GotoFrame(FrameNumber);
    FrameChanged();
}

void TMyShockwaveFlash::Tick() {
    if (HaltedOnLastFrame_) {
        // The last frame has been shown for its time: nothing more will play.
        HaltedOnLastFrame_ = false;
        PlayedToEnd_ = true;
        Timer_->SetEnabled(false);
        return;
    }
    FirstFrameShowing_ = false;
    // A timeline that a script stopped still ticks: its clips and scripts go on.
    const bool playing = Player_->Playing();
    const int32_t shown = Player_->FrameNum();
    Player_->Tick();
    if (playing && !Player_->Playing()) {
        // Halted on the last frame without looping. A movie that ran out of frames halts a tick
        // after its last frame appeared, which has then been shown for its time: the end is
        // reported now. One that a script stopped on arriving there shows it for a frame's time
        // first, so that whoever watches the frames (the real-time capture) sees it once, not
        // twice.
        if (!Player_->Loop() && Player_->FrameNum() >= Player_->TotalFrames() - 1) {
            if (Player_->FrameNum() != shown) {
                HaltedOnLastFrame_ = true;
            } else {
                PlayedToEnd_ = true;
                Timer_->SetEnabled(false);
            }
        }
    }
    FrameChanged();
}

void TMyShockwaveFlash::CreateWnd() { TCustomControl::CreateWnd(); }

void TMyShockwaveFlash::SetFrameSize(int Width, int Height) {
    if (std::max(0, Width) == FrameWidth_ && std::max(0, Height) == FrameHeight_) return;
    FrameWidth_ = std::max(0, Width);
    FrameHeight_ = std::max(0, Height);
    Shown_.reset();
    Invalidate();
}

int TMyShockwaveFlash::FrameX(int X) const { return Width() > 0 ? int(int64_t(X) * FrameWidth() / Width()) : X; }
int TMyShockwaveFlash::FrameY(int Y) const { return Height() > 0 ? int(int64_t(Y) * FrameHeight() / Height()) : Y; }

// The frame is rendered once for all who paint it (the window and the capture's grab) until the
// movie or the frame's size changes.
TBitmap& TMyShockwaveFlash::CurrentFrame() {
    const int width = FrameWidth(), height = FrameHeight();
    if (!Frame_) Frame_ = std::make_unique<TBitmap>();
    TBitmap& frame = *Frame_;
    if (FrameStale_ || frame.Width() != width || frame.Height() != height) {
        frame.SetPixelFormat(TPixelFormat::pf24bit);
        // The player tells what part of its picture the render may have changed: nothing when
        // the movie shows what it showed.
        TRect changed{0, 0, width, height};
        if (Player_->Loaded()) {
            Player_->Render(frame, width, height);
            changed = Player_->LastRenderChange();
        } else {
            frame.SetSize(width, height);
            frame.Canvas().Brush().SetColor(clWhite);
            frame.Canvas().FillRect(TRect{0, 0, width, height});
        }
        if (changed.Left < changed.Right && changed.Top < changed.Bottom) {
            if (Unshown_.Left >= Unshown_.Right || Unshown_.Top >= Unshown_.Bottom) Unshown_ = changed;
            else
                Unshown_ = TRect{std::min(Unshown_.Left, changed.Left), std::min(Unshown_.Top, changed.Top),
                                 std::max(Unshown_.Right, changed.Right), std::max(Unshown_.Bottom, changed.Bottom)};
        }
        FrameStale_ = false;
        ViewStale_ = true;
    }
    return frame;
}

// A scaled view is at most screen-sized while its frame may be far larger (a stage of thousands of
// pixels fitted to the screen): what the window shows is kept and compared at the view's size.
TBitmap& TMyShockwaveFlash::ViewPicture() {
    TBitmap& frame = CurrentFrame();
    if (!View_) View_ = std::make_unique<TBitmap>();
    TBitmap& view = *View_;
    if (ViewStale_ || view.Width() != Width() || view.Height() != Height()) {
        view.SetPixelFormat(TPixelFormat::pf24bit);
        view.SetSize(Width(), Height());
        view.Canvas().StretchDraw(TRect{0, 0, Width(), Height()}, frame);
        ViewStale_ = false;
    }
    return view;
}

void TMyShockwaveFlash::DrawFrame(TCanvas& Canvas, int X, int Y) {
    if (FrameWidth() <= 0 || FrameHeight() <= 0) return;
    Canvas.Draw(X, Y, CurrentFrame());
}

bool TMyShockwaveFlash::Scaled() const { return FrameWidth() != Width() || FrameHeight() != Height(); }

TRect TMyShockwaveFlash::ViewArea(const TRect& Area) const {
    const int width = Width(), height = Height(), frameWidth = FrameWidth(), frameHeight = FrameHeight();
    if (width == frameWidth && height == frameHeight) return Area;
    if (frameWidth <= 0 || frameHeight <= 0) return TRect{0, 0, width, height};
    // Scaled to the nearest pixel: the view's columns within a pixel of the area's scaled edges.
    const auto scaled = [](int Value, int To, int From, bool Up) {
        const int64_t product = int64_t(Value) * To;
        return int(Up ? (product + From - 1) / From + 1 : product / From - 1);
    };
    return TRect{std::max(0, scaled(Area.Left, width, frameWidth, false)),
                 std::max(0, scaled(Area.Top, height, frameHeight, false)),
                 std::min(width, scaled(Area.Right, width, frameWidth, true)),
                 std::min(height, scaled(Area.Bottom, height, frameHeight, true))};
}

void TMyShockwaveFlash::SetRepaintInterval(uint32_t Ms) {
    RepaintInterval_ = std::max<uint32_t>(Ms, 1);
    RepaintTimer_->SetInterval(RepaintInterval_);
}

void TMyShockwaveFlash::FrameChanged() {
    FrameStale_ = true;
    if (Application().Now() - LastShown_ >= RepaintInterval_) ShowFrame();
    else if (!RepaintTimer_->Enabled()) RepaintTimer_->SetEnabled(true);
}

void TMyShockwaveFlash::ShowFrame() {
    RepaintTimer_->SetEnabled(false);
    LastShown_ = Application().Now();
    if (!HandleAllocated() || !Showing() || FrameWidth() <= 0 || FrameHeight() <= 0) {
        Invalidate();
        return;
    }
    // The frame is rendered here rather than in the paint: the window and a grab that follows
    // share it, and only what changed since the picture shown last is repainted.
    TBitmap& picture = Scaled() ? ViewPicture() : CurrentFrame();
    // What the window shows is known once it has painted the whole control.
    if (!Shown_ || Shown_->Width() != picture.Width() || Shown_->Height() != picture.Height()) {
        Invalidate();
        return;
    }
    // Only the part the player may have changed since is searched for what did.
    const TRect changed = TakeFrameChanges(*Shown_, picture, UnshownView());
    Unshown_ = TRect{0, 0, 0, 0};
    if (changed.Left < changed.Right) InvalidateRect(changed);
}

TRect TMyShockwaveFlash::UnshownView() const {
    if (Unshown_.Left >= Unshown_.Right || Unshown_.Top >= Unshown_.Bottom) return TRect{0, 0, 0, 0};
    return ViewArea(Unshown_);
}

bool TMyShockwaveFlash::EraseBackground(TCanvas& Canvas) {
    if (FrameWidth() > 0 && FrameHeight() > 0) return true;
    return TCustomControl::EraseBackground(Canvas);
}

// A frame larger than the control (the capture window fitted to the screen) is shown scaled down.
// A paint of the whole control tells what the window shows from then on.
void TMyShockwaveFlash::Paint() {
    if (FrameWidth() <= 0 || FrameHeight() <= 0 || Width() <= 0 || Height() <= 0) return;
    TBitmap& picture = Scaled() ? ViewPicture() : CurrentFrame();
    Canvas().Draw(0, 0, picture);
    TRect area{0, 0, 0, 0};
    if (GetClipBox(Canvas().Handle(), &area) != RGN_ERROR) FramePainted(area, picture);
}

TBitmap* TMyShockwaveFlash::WindowPicture(const TRect& Area) {
    if (FrameWidth() != Width() || FrameHeight() != Height() || Width() <= 0 || Height() <= 0 || ControlCount() > 0)
        return nullptr;
    TBitmap& frame = CurrentFrame();
    FramePainted(Area, frame);
    return &frame;
}

void TMyShockwaveFlash::FramePainted(const TRect& Area, TBitmap& Picture) {
    if (Area.Left > 0 || Area.Top > 0 || Area.Right < Width() || Area.Bottom < Height()) return;
    if (Shown_ && Shown_->Width() == Picture.Width() && Shown_->Height() == Picture.Height()) {
        // The whole window shows the picture now: the part that may differ is copied, not compared.
        const TRect part = UnshownView();
        const int fromX = std::max(0, int(part.Left)), toX = std::min(Picture.Width(), int(part.Right));
        for (int y = std::max(0, int(part.Top)); fromX < toX && y < std::min(Picture.Height(), int(part.Bottom)); ++y)
            std::memcpy(Shown_->ScanLine(y) + size_t(fromX) * 3, Picture.ScanLine(y) + size_t(fromX) * 3,
                        size_t(toX - fromX) * 3);
    } else {
        if (!Shown_) Shown_ = std::make_unique<TBitmap>();
        Shown_->Assign(Picture);
    }
    Unshown_ = TRect{0, 0, 0, 0};
}

void TMyShockwaveFlash::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft || !Player_->Loaded()) return;
    if (HandleAllocated() && CanFocus()) SetFocus();
    if (Shift & ssDouble) Player_->MouseDoubleClick(FrameX(X), FrameY(Y));
    else Player_->MouseDown(FrameX(X), FrameY(Y));
    FrameChanged();
}

void TMyShockwaveFlash::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControl::MouseMove(Shift, X, Y);
    if (!Player_->Loaded()) return;
    Player_->MouseMove(FrameX(X), FrameY(Y));
    FrameChanged();
}

void TMyShockwaveFlash::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft || !Player_->Loaded()) return;
    Player_->MouseUp(FrameX(X), FrameY(Y));
    FrameChanged();
}

void TMyShockwaveFlash::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    if (!Key || !Player_->Loaded()) return;
    Player_->KeyDown(Key);
    FrameChanged();
}

void TMyShockwaveFlash::KeyUp(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyUp(Key, Shift);
    if (!Key || !Player_->Loaded()) return;
    Player_->KeyUp(Key);
    FrameChanged();
}

void TMyShockwaveFlash::KeyPress(char16_t& Key) {
    TCustomControl::KeyPress(Key);
    if (!Key || !Player_->Loaded()) return;
    Player_->KeyPress(Key);
    FrameChanged();
}

void TMyShockwaveFlash::PaintTo(TCanvas& Canvas, int X, int Y) { DrawFrame(Canvas, X, Y); }
