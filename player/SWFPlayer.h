// The SWF player engine: loads a movie through the SWF reader, keeps the display list of every
// timeline (the main one and each placed sprite's), runs the AVM1 actions that drive timelines, and
// paints the displayed frame anti-aliased into a 24-bit bitmap of any size. It has no window, no
// clock, no mouse and no keyboard of its own: its host calls Tick once per frame interval while the
// movie plays and passes mouse moves, clicks and keys in for the movie's buttons, scripts and
// input texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/Graphics.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// How smoothly frames are drawn, as a movie's _quality names it: Low draws edges and bitmaps
// without smoothing, Medium smooths edges but not bitmaps, High and Best smooth both.
enum class TSWFQuality : uint8_t { Low = 0, Medium = 1, High = 2, Best = 3 };

// How the stage is fitted into the painted bitmap.
enum class TSWFScaleMode : int32_t {
    ShowAll = 0,    // whole stage visible, aspect kept, centred
    NoBorder = 1,   // bitmap filled, aspect kept, stage cropped, centred
    ExactFit = 2,   // stage stretched to the bitmap
    NoScale = 3,    // one stage pixel per bitmap pixel, centred
};

// Key codes of KeyDown and KeyUp: the host's virtual key codes, which are also the codes scripts
// see (Key.getCode, Key.isDown). Letters are their upper-case ASCII codes, digits their ASCII codes.
constexpr uint16_t skBackspace = 8;
constexpr uint16_t skTab = 9;
constexpr uint16_t skEnter = 13;
constexpr uint16_t skShift = 16;
constexpr uint16_t skControl = 17;
constexpr uint16_t skAlt = 18;
constexpr uint16_t skCapsLock = 20;
constexpr uint16_t skEscape = 27;
constexpr uint16_t skSpace = 32;
constexpr uint16_t skPageUp = 33;
constexpr uint16_t skPageDown = 34;
constexpr uint16_t skEnd = 35;
constexpr uint16_t skHome = 36;
constexpr uint16_t skLeft = 37;
constexpr uint16_t skUp = 38;
constexpr uint16_t skRight = 39;
constexpr uint16_t skDown = 40;
constexpr uint16_t skInsert = 45;
constexpr uint16_t skDelete = 46;

// Bitmaps larger than this are not decoded, and a movie shows nothing in their place: their pixels
// would need more than the 256 MB that all decoded bitmaps share. A camera's photo (24 to 50
// megapixels) is within it.
constexpr uint64_t kMaxBitmapPixels = 64ull * 1024 * 1024;

// ReadyState values.
constexpr int32_t srsUninitialized = 0;
constexpr int32_t srsLoaded = 4;

struct TSWFPlayerEngine;
class TSWFSoundSink;

// The host's clipboard as the player uses it: text in UTF-8 with "\n" ending lines. An unset
// function leaves the clipboard alone (GetText: nothing to paste).
struct TSWFClipboard {
    std::function<std::string()> GetText;
    std::function<void(const std::string&)> SetText;
};

// A connection an XMLSocket opens, which the host makes: the player hands it bytes to send and
// asks it each frame for what has come, never waiting on it.
class TSWFConnection {
public:
    virtual ~TSWFConnection() = default;
    virtual void Send(const std::string& Bytes) = 0;
    // Appends to Out what has come since the last call, at most Max bytes; false once the peer
    // has closed the connection and everything it sent has been taken.
    virtual bool Receive(std::string& Out, size_t Max) = 0;
    virtual void Close() = 0;
};
// Opens a connection to Host and Port for a movie's XMLSocket, or gives nothing when it cannot.
using TSWFConnector = std::function<std::unique_ptr<TSWFConnection>(const std::string& Host, int Port)>;

class TSWFPlayer : public TObject {
public:
    TSWFPlayer();
    ~TSWFPlayer() override;
    TSWFPlayer(const TSWFPlayer&) = delete;
    TSWFPlayer& operator=(const TSWFPlayer&) = delete;

    // Loads a movie and shows its first frame, stopped or playing by Playing(). A file that
    // cannot be read gives false and leaves the player empty, its ReadyState below srsLoaded and
    // the reason in LoadError.
    // Url, when given, is the address the movie is presented under (its _url, and where the
    // addresses of the files it loads are taken from) in place of the file's own.
    bool LoadFromFile(const std::string& FileName, const std::string& Url = "");
    bool LoadFromStream(TStream& Stream);
    // Why the last load failed (names the file and what is wrong with it); "" after a good one.
    const std::string& LoadError() const { return LoadError_; }
    // What is wrong with the file alone, for a host that names the file itself ("Compressed data
    // ends unexpectedly"); "" after a good load.
    const std::string& LoadErrorReason() const { return LoadErrorReason_; }
    // Drops the movie; the player paints the background of an empty stage (white).
    void Unload();

    bool Loaded() const;
    // srsLoaded while a movie is loaded, else srsUninitialized.
    int32_t ReadyState() const;
    int32_t TotalFrames() const;
    // Frames per second from the header (0 when none is loaded).
    double FrameRate() const;
    // The stage in twips, and its size in whole pixels.
    TRect StageRect() const;
    int32_t StageWidth() const;
    int32_t StageHeight() const;
    // The last SetBackgroundColor of the movie (white when it has none).
    TColor BackgroundColor() const;

    // The displayed frame of the main timeline, from 0.
    int32_t FrameNum() const;
    bool Playing() const;
    // Play starts the main timeline from the displayed frame; Stop halts it (sprites go on).
    void Play();
    void Stop();
    // Shows frame Frame (from 0, clamped to the movie) and stops. The state is the one a
    // playback from frame 0 would reach there, sprites, the frames' actions, clip events and
    // intervals included, except that actions cannot move or stop the main timeline; so the same
    // frame always looks the same, however it is reached.
    void GotoFrame(int32_t Frame);
    // One frame on or back, then stopped.
    void NextFrame();
    void PrevFrame();
    // One frame interval: first the enterFrame handlers (onClipEvent (enterFrame) and
    // onEnterFrame) of every clip on stage run, playing or stopped, clips placed later first and
    // the root last; then sprites advance, the main timeline advances while it plays (at its
    // last frame it goes back to frame 0 with Loop, else it stops), and the entered frames'
    // actions run, with the load and unload handlers of the clips the frames place and remove;
    // last the intervals and timeouts whose times fall within the frame interval, in the order
    // of their times, as often as their periods fit (at most a thousand calls). Movie time
    // (getTimer, setInterval) is one frame interval (1000 / frame rate ms) a Tick, so that a
    // movie plays the same every time; the load runs the first frame's intervals so.
    void Tick();
    // Completes the loads the movie has started and still waits for, and those their handlers
    // start in turn (at most a hundred rounds), without a frame passing: what a host that lets
    // its files arrive before it stops sees.
    void CompleteLoads();

    bool Loop() const { return Loop_; }
    void SetLoop(bool Value) { Loop_ = Value; }
    TSWFScaleMode ScaleMode() const { return ScaleMode_; }
    void SetScaleMode(TSWFScaleMode Value) { ScaleMode_ = Value; }
    // The quality a movie starts with (High by default), as the host's quality setting gives
    // it; the movie's scripts may change it while it plays. Setting it applies at once.
    TSWFQuality Quality() const;
    void SetQuality(TSWFQuality Value);

    // Paints the displayed frame into Bitmap, which becomes a 24-bit Width × Height bitmap.
    void Render(TBitmap& Bitmap, int32_t Width, int32_t Height);
    // The part of the picture in which the last Render may differ from the Render before it, in
    // the bitmap's pixels: empty when it painted the same picture, never smaller than what
    // changed (today the whole bitmap whenever anything did). A host that shows the frames
    // repaints only that part.
    TRect LastRenderChange() const { return LastRenderChange_; }

    // The mouse over the last rendered bitmap, in its pixels: buttons under the pointer show
    // their over and down states and run the actions and methods (onRollOver, onPress,
    // onRelease, ...) of each transition; clips with handlers of button events (on (press),
    // onRelease, ...) take the mouse as buttons do, their content being their hit area. A press
    // in a selectable edit text starts a selection that a drag extends; a press elsewhere clears
    // it; a double click selects the word under the pointer. Mouse moves, presses and releases
    // then reach the Mouse listeners and the mouseMove, mouseDown and mouseUp handlers
    // (onMouseMove, ...) of every clip, wherever the pointer is.
    void MouseMove(int32_t X, int32_t Y);
    void MouseDown(int32_t X, int32_t Y);
    void MouseUp(int32_t X, int32_t Y);
    void MouseDoubleClick(int32_t X, int32_t Y);
    // The wheel turned Delta lines (positive away from the user) with the pointer at (X, Y) of
    // the last rendered bitmap: Mouse listeners hear onMouseWheel(delta, the selectable edit
    // text under the pointer, else the topmost clip there, the one that holds the topmost shape
    // or drawing under it; undefined over nothing).
    void MouseWheel(int32_t Delta, int32_t X, int32_t Y);
    // The target path of the field that holds the selection ("" for none; a click leaves an
    // empty selection), and the selection as character indices, Begin before End.
    std::string SelectedField() const;
    bool GetSelection(int32_t& Begin, int32_t& End) const;

    // The keyboard, as the host's key events come: KeyDown and KeyUp with the key's code (sk...
    // above), and KeyPress with the character a key types, after its KeyDown. Key listeners and
    // clips' keyDown and keyUp events see every key; buttons' and clips' keyPress handlers run
    // for the special keys (arrows, Home, End, Insert, Delete, Backspace, Enter, Page Up and
    // Down, Tab, Escape) on KeyDown and for typed ASCII characters on KeyPress. The editable edit
    // text that holds the selection has the focus: typed characters replace its selection (up to
    // its maximum length), Backspace and Delete remove, Left and Right move the caret by a character,
    // Home and End to the start and end of the displayed line, Up and Down by a displayed line
    // keeping its x, Page Up and Page Down by the lines a multiline field shows (with Shift held
    // they extend the selection), and Enter starts a new paragraph in multiline fields. Its
    // variable follows, and the field scrolls (sideways when its lines do not wrap; a right-
    // aligned or centred line wider than the field then starts at its left edge) to keep the
    // caret in view. Tab and Shift+Tab move the focus to the next or previous editable text
    // or button (by tabIndex when scripts set any, else top to bottom and left to right, the
    // first in display order of objects in the same place; those with tabEnabled false are left
    // out), after the Key listeners heard the Tab, unless a keyPress block of Tab takes it; a
    // field that takes it has its text selected. The focused button or clip hears onKeyDown and
    // onKeyUp before the Key listeners, of Tab too. A key press runs the blocks of one button only,
    // the first shown with a block of the key, and a block of a typed character takes it from the
    // focused field. The button or clip that Tab or Selection.setFocus gives the focus is the one
    // the pointer is over, as far as roll events go. Clips with handlers of button
    // events (on (press), onRelease, ...) or tabEnabled set take the focus as buttons do. Enter
    // and Space (unless a keyPress block takes them) press the focused button or clip whose
    // focus rectangle shows as a click does: it shows its down state and runs its press blocks
    // and handlers as the key goes down, its release ones as the key comes up. The button or
    // clip that Tab or Selection.setFocus gave the focus has a yellow rectangle three pixels
    // wide inside the outermost pixels of its bounds, drawn over the frame, until a mouse press;
    // _focusrect false as it takes the focus (the global property, or the object's own, which
    // overrides it; SWF 5 movies have the global one only) leaves it out. A field whose text
    // typing changed hears onChanged, as do the listeners added with its addListener; a field
    // and its listeners hear onScroller once its scroll, maxscroll, hscroll or maxhscroll has
    // changed (by typing, scripts or a new text), after the event or frame that changed it. As
    // the focus moves, what lost it hears onKillFocus, what took it onSetFocus, and Selection
    // listeners onSetFocus(old, new); when a script moves it (Selection.setFocus, or hiding
    // what has it, which loses it), before the script goes on.
    // With Control held (and not Alt) keys type nothing: A selects the whole text of the field
    // holding the selection, C copies the selection to the clipboard, X cuts it from an editable
    // field and V pastes over it (up to the first line break in a single-line field); password
    // fields neither copy nor cut.
    void KeyDown(uint16_t KeyCode);
    void KeyUp(uint16_t KeyCode);
    void KeyPress(char16_t Char);
    // The host input method's composition text (UTF-16) while it is being composed, with the
    // caret Caret characters into it (-1: at its end): it stands in the focused editable field in
    // place of the selection, or of the composition before it, and an empty Text removes it.
    // Composing types nothing yet: the field hears onChanged when the focus leaves it, which
    // commits the composition as it stands.
    void ImeComposition(const std::u16string& Text, int32_t Caret);
    // The clipboard Control+C, X and V use.
    void SetClipboard(TSWFClipboard Value) { Clipboard_ = std::move(Value); }

    // Called with every value a script traces, as text (UTF-8) the way trace converts it; the
    // player itself shows nothing. Set it before a load to hear what the first frame traces.
    void SetTraceHandler(std::function<void(const std::string&)> Handler) { TraceHandler_ = std::move(Handler); }
    // What opens the connections of a movie's XMLSockets. Unset (the default), the player opens
    // none: every connect fails, as with no server to reach. Set it before a load.
    void SetConnector(TSWFConnector Connector) { Connector_ = std::move(Connector); }

    // Where Tick plays the movie's sounds, one frame interval each; nullptr (the default) plays
    // none and does no sound work, as frame-by-frame capture wants.
    void SetSoundOutput(std::unique_ptr<TSWFSoundSink> Sink);
    // Plays the movie's sounds into what Open gives, called at the first tick that has a sound
    // to play: a movie that plays none never opens a device or mixes silence. Open is called
    // once; when it gives nothing the movie plays silently until the host sets an output again.
    void SetSoundOutputOnDemand(std::function<std::unique_ptr<TSWFSoundSink>()> Open);
    // Whether an output is open (not merely waiting for a first sound).
    bool HasSoundOutput() const { return SoundSink_ != nullptr; }

    // Whether the movie's scripts were stopped for good because they held more than a player
    // allows (memory, clips or drawing commands kept across frames); its frames play on.
    bool ScriptsStopped() const;
    // Whether a script of the movie was ended part way since it was loaded, for running too long
    // (a loop that does not end) or too deep; the movie's frames and later scripts go on.
    bool ScriptsCutShort() const;
    // The bytes scripts may hold before they are stopped (0, the default, is the player's own
    // limit, which suits any movie). Set it before a load.
    void SetScriptMemoryLimit(size_t Bytes) { ScriptMemoryLimit_ = Bytes; }

    // A variable of the main timeline as text ("" when it is not set); for hosts and tests.
    std::string GetVariable(const std::string& Name) const;

private:
    // Files a movie's scripts load are found from Folder ("" for none).
    bool Load(TStream& Stream, const std::string& Folder);

    // Mixes one frame interval of the movie's sounds into SoundSink_, or drops them without one.
    void PlaySound();

    std::unique_ptr<TSWFPlayerEngine> Engine_;
    std::unique_ptr<TSWFSoundSink> SoundSink_;
    std::function<std::unique_ptr<TSWFSoundSink>()> OpenSoundSink_;
    double SoundFraction_ = 0;
    TSWFClipboard Clipboard_;
    std::function<void(const std::string&)> TraceHandler_;
    TSWFConnector Connector_;
    std::string LoadError_;
    std::string LoadErrorReason_;
    std::string LoadURL_;   // the address of the movie file being loaded (_url)
    bool Loop_ = true;
    size_t ScriptMemoryLimit_ = 0;   // 0: the player's own
    TSWFScaleMode ScaleMode_ = TSWFScaleMode::ShowAll;
    TSWFQuality Quality_ = TSWFQuality::High;
    int32_t ViewWidth_ = 0, ViewHeight_ = 0;   // the last render's size: a movie loaded later starts with it
    TRect LastRenderChange_{0, 0, 0, 0};
};
