// The player engine's inner state, shared by the player's own source files only: the movie's
// dictionary and timelines, the live display lists, AVM1 values and the render cache.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/SWFPlayer.h"
#include "player/avm1/SWFPlayerAVMMath.h"
#include "player/media/SWFPlayerSound.h"
#include "swf/SWFObjects.h"
#include "swf/SWFObjectsActions.h"
#include "swf/SWFStreamReader.h"

class TSWFDefineFont;
class TSWFDefineFont2;
class TSWFDefineFontInfo;
class TSWFFilterList;
class TSWFDefineEditText;
class TSWFClipActions;
class TSWFImportAssets;
struct TScriptFilters;
struct TAVMValue;
// Calls Marker with each script value the filters a script gave a clip hold (SWFPlayerAVMFilters.cpp).
void MarkScriptFilters(const TScriptFilters& Filters, const std::function<void(const TAVMValue&)>& Marker);
enum TSWFButtonCondition : uint8_t;
enum TSWFClipEvent : uint8_t;

// An affine matrix: x' = A·x + C·y + TX, y' = B·x + D·y + TY (twips).
struct TPlayerMatrix {
    double A = 1, B = 0, C = 0, D = 1, TX = 0, TY = 0;

    static TPlayerMatrix FromSWF(const TSWFMatrix& M);
    // this applied after Inner.
    TPlayerMatrix operator*(const TPlayerMatrix& Inner) const;
};

// A colour transform on 0..255 channels: c' = c·Mult + Add, in the order R, G, B, A.
struct TPlayerCxForm {
    double Mult[4] = {1, 1, 1, 1};
    double Add[4] = {0, 0, 0, 0};

    static TPlayerCxForm FromSWF(const TSWFColorTransform& C);
    // this applied after Inner.
    TPlayerCxForm operator*(const TPlayerCxForm& Inner) const;
    bool IsIdentity() const;
    // Transforms straight (not premultiplied) channels 0..255, clamped.
    void Apply(double Channels[4]) const;
};

// One timeline's frames: the control tags of each frame in file order, and the frame labels.
struct TTimelineDef {
    std::vector<std::vector<const TSWFObject*>> Frames;
    std::map<std::string, int32_t> Labels;   // lower-case label -> frame from 0
    // The bytes it was read from, as getBytesTotal gives them: a movie's length from its header,
    // a sprite's tags.
    int64_t Bytes = 0;
    // The frame count its header states, which scripts read as its number of frames (tags after
    // the last ShowFrame still play, as a frame of their own); -1 when it states none.
    int32_t HeaderFrames = -1;
    // The furthest frame (from 0) any timeline playing it has reached: the movie's tags up to
    // there have been read.
    mutable int32_t FramesReached = -1;
    int32_t FrameCount() const { return int32_t(Frames.size()); }
    int32_t StatedFrames() const { return HeaderFrames >= 0 ? HeaderFrames : FrameCount(); }
};

struct TAVMObject;

// The text of a string value or the path of a clip value, one copy shared by every value that
// holds it: values move on the stack and in and out of properties by a pointer, never by copying
// their text. It reads as a const std::string; assigning gives it another text. The count of
// holders is atomic, so that a value kept in a static is safe to copy from any thread.
class TAVMText {
public:
    TAVMText() noexcept = default;
    explicit TAVMText(std::string Text) : Rep_(Text.empty() ? nullptr : new TRep{{1}, std::move(Text)}) {}
    explicit TAVMText(const char* Text) : TAVMText(std::string(Text)) {}
    TAVMText(const TAVMText& Other) noexcept : Rep_(Other.Rep_) {
        if (Rep_) Rep_->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    TAVMText(TAVMText&& Other) noexcept : Rep_(Other.Rep_) { Other.Rep_ = nullptr; }
    TAVMText& operator=(const TAVMText& Other) noexcept {
        TAVMText(Other).Swap(*this);
        return *this;
    }
    TAVMText& operator=(TAVMText&& Other) noexcept {
        TAVMText(std::move(Other)).Swap(*this);
        return *this;
    }
    TAVMText& operator=(std::string Text) { return *this = TAVMText(std::move(Text)); }
    TAVMText& operator=(const char* Text) { return *this = TAVMText(Text); }
    ~TAVMText() {
        if (Rep_ && Rep_->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete Rep_;
    }
    void Swap(TAVMText& Other) noexcept { std::swap(Rep_, Other.Rep_); }

    const std::string& Get() const noexcept { return Rep_ ? Rep_->Text : Empty(); }
    operator const std::string&() const noexcept { return Get(); }
    operator std::string_view() const noexcept { return Get(); }
    // The read-only members of std::string that callers use.
    bool empty() const noexcept { return Rep_ == nullptr; }
    size_t size() const noexcept { return Get().size(); }
    size_t length() const noexcept { return Get().size(); }
    const char* c_str() const noexcept { return Get().c_str(); }
    const char* data() const noexcept { return Get().data(); }
    char operator[](size_t Index) const { return Get()[Index]; }
    std::string::const_iterator begin() const noexcept { return Get().begin(); }
    std::string::const_iterator end() const noexcept { return Get().end(); }
    size_t find(std::string_view Text, size_t From = 0) const noexcept { return Get().find(Text, From); }
    size_t find(char C, size_t From = 0) const noexcept { return Get().find(C, From); }
    size_t rfind(std::string_view Text, size_t From = std::string::npos) const noexcept { return Get().rfind(Text, From); }
    size_t rfind(char C, size_t From = std::string::npos) const noexcept { return Get().rfind(C, From); }
    std::string substr(size_t From = 0, size_t Count = std::string::npos) const { return Get().substr(From, Count); }
    int compare(std::string_view Text) const noexcept { return Get().compare(Text); }

    friend bool operator==(const TAVMText& A, const TAVMText& B) noexcept { return A.Rep_ == B.Rep_ || A.Get() == B.Get(); }
    friend bool operator==(const TAVMText& A, const std::string& B) noexcept { return A.Get() == B; }
    friend bool operator==(const TAVMText& A, const char* B) noexcept { return A.Get() == B; }

private:
    struct TRep {
        std::atomic<uint32_t> Refs;
        std::string Text;
    };
    static const std::string& Empty() noexcept {
        static const std::string empty;
        return empty;
    }
    TRep* Rep_ = nullptr;
};

// An AVM1 value. A movie clip is held by its target path ("/", "/a/b") and the serial of the
// display object it was taken from (in Num; 0 until the value reaches a script's stack, -1 once
// that object is known to be gone), so a value never points into a display list that changes
// under it: while that object is on a display list the value is that object, wherever it is and
// whatever it is called; once it is gone the value is whatever is at the path
// (TSWFPlayerEngine::FollowClip).
// A NaN of its own: in the original player every NaN a script makes is a value of its own, equal
// to itself and its copies (NaN == NaN) and to no other NaN (0/0 != NaN).
double DistinctNaN();

struct TAVMValue {
    enum TKind : uint8_t { Undefined, Null, Boolean, Number, String, Object, Clip };
    TKind Kind = Undefined;
    bool Bool = false;
    double Num = 0;
    TAVMText Str;   // String text, or Clip path
    std::shared_ptr<TAVMObject> Obj;

    static TAVMValue MakeNumber(double Value) {
        TAVMValue v;
        v.Kind = Number;
        v.Num = Value != Value ? DistinctNaN() : Value;
        return v;
    }
    static TAVMValue MakeBool(bool Value) { TAVMValue v; v.Kind = Boolean; v.Bool = Value; return v; }
    static TAVMValue MakeString(std::string Value) { TAVMValue v; v.Kind = String; v.Str = std::move(Value); return v; }
    static TAVMValue MakeString(TAVMText Value) { TAVMValue v; v.Kind = String; v.Str = std::move(Value); return v; }
    static TAVMValue MakeString(const char* Value) { TAVMValue v; v.Kind = String; v.Str = Value; return v; }
    static TAVMValue MakeClip(std::string Path) { TAVMValue v; v.Kind = Clip; v.Str = std::move(Path); return v; }
};

struct TTimelineState;

// A text format as TextFormat objects carry it: a member not set is null to scripts (not given,
// or mixed over a range).
struct TTextFormat {
    std::optional<std::string> Font, Url, Target, Align;
    std::optional<double> Size, Color, LeftMargin, RightMargin, Indent, Leading, BlockIndent, LetterSpacing;
    std::optional<bool> Bold, Italic, Underline, Bullet, Kerning;
    std::optional<std::vector<double>> TabStops;
    bool operator==(const TTextFormat&) const = default;
};

// How a field's glyphs are to be fitted, as SWF 8 scripts read and set it (antiAliasType,
// gridFitType, thickness, sharpness): a placed field starts from its CSMTextSettings tag.
struct TTextRenderSettings {
    bool Advanced = false;   // antiAliasType "advanced" (else "normal")
    uint8_t GridFit = 1;     // none, pixel, subpixel
    double Thickness = 0, Sharpness = 0;
};

// What scripts may change on an edit text placed on a display list; made when the field is
// placed, from its definition.
struct TTextFieldState {
    bool Border = false;
    bool Background = false;
    uint32_t BorderColor = 0x000000;       // RGB
    uint32_t BackgroundColor = 0xFFFFFF;   // RGB
    bool HasText = false;                  // Text replaces the definition's text
    std::string Text;
    // A bound variable the field could not write (it is read-only): the text it kept, under which
    // the field shows its own Text until the variable changes.
    std::optional<std::string> UnwrittenVariable;
    // A bound variable's object or clip as the field took it, and the text that gave: the field
    // converts the variable again only when it holds another.
    TAVMValue BoundValue;
    std::string BoundValueText;
    bool HTML = false;
    int32_t Scroll = 1;                    // first line shown, from 1
    int32_t HScroll = 0;                   // pixels the lines are moved to the left
    // The selection, as character indices into the shown text (HTML tags left out): where the
    // drag started and where it is now; -1 for none.
    int32_t SelectionAnchor = -1;
    int32_t SelectionCaret = -1;
    // The x (twips) Up and Down keep while they move the caret from line to line; NaN when the
    // caret last moved otherwise.
    double GoalX = std::numeric_limits<double>::quiet_NaN();
    // The field's script object: its own properties (onChanged, ...), its _listeners (the field
    // itself first, then what addListener adds); its __proto__ is TextField.prototype. Made on
    // first use (TSWFPlayerEngine::FieldObject).
    std::shared_ptr<TAVMObject> Script;
    // Once it has a listener or an onScroller handler: scroll, maxscroll, hscroll and maxhscroll
    // as onScroller last reported them.
    bool ScrollWatched = false;
    int32_t ReportedScroll[4] = {0, 0, 0, 0};
    // What scripts set beyond the definition (SWFPlayerAVMText.cpp): a field whose layout a
    // script changes gets a definition of its own; OriginId is the one it was placed with.
    uint16_t OriginId = 0;
    uint8_t AutoSize = 0;          // none, left, center, right
    // How far (twips along its own x axis) fitting the text to autoSize has moved the field: its
    // box moved, not its place, so a copy stands that much back.
    double AutoSizeShift = 0;
    bool CondenseWhite = false;
    bool HasRestrict = false;      // Restrict limits what typing enters
    std::string Restrict;
    int8_t HtmlProperty = -1;      // the html property once a script set it
    std::optional<TTextFormat> NewFormat;   // setNewTextFormat's
    TAVMValue StyleSheet;          // a TextField.StyleSheet applied to htmlText
    std::optional<TTextRenderSettings> RenderSettings;   // once a script set one
};

// What scripts set on the Stage and Mouse objects.
struct TStageInput {
    int ScaleMode = 0;       // showAll, noBorder, exactFit, noScale (as TSWFScaleMode)
    bool ScaleModeSet = false;   // a script's scale mode replaces the host's
    uint8_t Align = 0;       // bits for L, T, R, B
    bool ShowMenu = true;
    bool MouseHidden = false;
    int32_t ViewWidth = 0, ViewHeight = 0;   // pixels of the last render
    bool FullScreen = false;   // Stage.displayState as scripts set it (no window changes)
};

// A glyph of an edit text placed in the field's own space (twips).
struct TTextGlyph {
    const TSWFDefineFont2* Font = nullptr;
    int Index = 0;
    double X = 0, Baseline = 0;
    double Scale = 0;          // twips per font unit
    uint32_t Color = 0;        // ARGB
    int32_t Char = -1;         // index of its character in the shown text
    double Advance = 0;        // twips to the next glyph, for the underline
    bool Underline = false;    // underlined from X to X + Advance
    double LineDescent = 0;    // twips below the baseline its line's lowest font reaches
};

// Where a character of an edit text sits on its line (twips, the field's own space), for hit
// testing and drawing the selection; Line counts from the first line laid out.
struct TTextCaret {
    int32_t Char = 0;
    int32_t Line = 0;
    double X = 0, Advance = 0;
    double Top = 0, Bottom = 0;
    // The end of a line: where the caret stands after its last character (Char is the index
    // after it), no character of its own.
    bool LineEnd = false;
};

// A character on a display list.
struct TDisplayObject {
    uint16_t CharacterId = 0;
    int32_t Depth = 0;
    uint16_t ClipDepth = 0;
    uint16_t Ratio = 0;
    bool Visible = true;
    int32_t PlacedFrame = -1;  // frame of the tag that put the character here; -1: a script made it
    uint32_t Serial = 0;       // tells a character from one placed later at the same depth
    std::string Name;
    TPlayerMatrix Matrix;
    TPlayerCxForm CxForm;
    // _xscale, _yscale and _rotation as a script last set them; they hold while Matrix is still
    // ScaledMatrix (a negative scale reads back negative, a turn outlives a zero scale).
    bool HasScriptScale = false;
    double ScriptScale[3] = {100, 100, 0};
    TPlayerMatrix ScaledMatrix;
    // A script moved, scaled, turned or faded it, or changed its depth: the timeline's later
    // placements at its depth no longer change its matrix or colour transform.
    bool ScriptTransformed = false;
    // swapDepths put it at another depth, or another object at its own: a rewind keeps it where
    // it stands when the frame gone back to has something at that depth.
    bool DepthSwapped = false;
    std::unique_ptr<TTimelineState> Sprite;   // for sprite characters
    std::unique_ptr<TTextFieldState> TextField;   // for edit texts
    // Static texts: the glyphs a TextSnapshot selected, a flag each in the order of the text's
    // records, drawn on boxes of SnapshotSelectColor (RGB) behind them.
    std::vector<uint8_t> SnapshotSelected;
    uint32_t SnapshotSelectColor = 0xFFFF00;
    // Buttons: the state shown (bsUp, bsOver or bsDown); the records of that state are the
    // display list of Sprite, a timeline without frames of its own.
    uint8_t ButtonState = 0;
    uint8_t BlendMode = 0;                       // 0 and 1 are normal
    bool CacheAsBitmap = false;                  // drawn at whole device pixels, as a cached bitmap is
    bool HasOpaqueBackground = false;            // its bounds are filled with OpaqueBackground behind it
    uint32_t OpaqueBackground = 0;               // RGBA as the placing tag holds it, red in the low byte
    std::string MaskPath;                        // the clip that masks this one (setMask)
    bool IsMask = false;                         // masks another clip, so is not drawn itself
    // scrollRect: the clip shows only this rectangle of itself (x, y, width, height, twips),
    // moved to its origin.
    bool HasScrollRect = false;
    double ScrollRect[4] = {0, 0, 0, 0};
    const TSWFFilterList* Filters = nullptr;     // of the placing tag, when it has any
    std::shared_ptr<const TScriptFilters> ScriptFilters;   // clip.filters set by a script: Filters is its list
    const TSWFClipActions* ClipActions = nullptr;   // clip-event handlers of the placing tag
    // tabIndex (NaN while no script set one), which places the object in the order Tab moves
    // the focus in.
    double TabIndex = std::numeric_limits<double>::quiet_NaN();
    // _focusrect of a button or clip: -1 while no script set it (the global one holds), else 0 or 1.
    int8_t FocusRect = -1;
    // Taken off its timeline while it or a clip on it had unload handlers: it stays below every
    // other depth, still found by its name, until the queue that runs them ends.
    bool PendingRemoval = false;
    // Other characters at this depth, drawn beneath this one, lowest first: a PlaceObject of the
    // first tag version adds a shape, static text, bitmap or morph to what stands at a depth (on
    // top) and its RemoveObject names which character goes; a PlaceObject2 of a movie before
    // SWF 6 adds any character at the bottom, clips included, which scripts find by name.
    std::vector<TDisplayObject> Beneath;
};

// Counts the changes, in any player of the process, that can change which clips a frame steps or
// calls enterFrame on: display lists changed or dropped, timelines given other frames, handler
// names added to objects, prototype links set again. The frame loop keeps its lists of those clips
// while the count stays, so that a frame of idle clips does not walk them all; a change elsewhere
// only makes it walk them once more.
struct TFrameWorkChanges {
    static inline std::atomic<uint64_t> Count{0};
    static void Note() { Count.fetch_add(1, std::memory_order_relaxed); }
    static uint64_t Now() { return Count.load(std::memory_order_relaxed); }
};

// The objects on a timeline by depth, with an index by name so that a path finds its clip in one
// look-up however many clips share the timeline. Every change goes through the members below
// (which note the depths they touch) or is announced with Renamed, so the index stays in step:
// noted depths are brought into it at the next look-up. Short lists are searched in order and keep
// no index.
class TDisplayList : private std::map<int32_t, TDisplayObject> {
    using TBase = std::map<int32_t, TDisplayObject>;

public:
    TDisplayList() = default;
    TDisplayList(TDisplayList&&) = default;
    TDisplayList& operator=(TDisplayList&& Other) {
        TFrameWorkChanges::Note();
        static_cast<TBase&>(*this) = std::move(static_cast<TBase&>(Other));
        Index_ = std::move(Other.Index_);
        NamedBeneath_ = Other.NamedBeneath_;
        return *this;
    }
    // The objects on it go with it.
    ~TDisplayList() { TFrameWorkChanges::Note(); }

    using TBase::begin, TBase::end, TBase::rbegin, TBase::rend, TBase::find, TBase::count, TBase::contains,
        TBase::lower_bound, TBase::upper_bound, TBase::size, TBase::empty;
    using TBase::iterator, TBase::const_iterator, TBase::value_type;

    TDisplayObject& operator[](int32_t Depth) {
        Changed(Depth);
        return TBase::operator[](Depth);
    }
    std::pair<iterator, bool> emplace(int32_t Depth, TDisplayObject&& Object) {
        Changed(Depth);
        return TBase::emplace(Depth, std::move(Object));
    }
    size_t erase(int32_t Depth) {
        Changed(Depth);
        return TBase::erase(Depth);
    }
    iterator erase(iterator At) {
        Changed(At->first);
        return TBase::erase(At);
    }
    void clear() {
        TFrameWorkChanges::Note();
        TBase::clear();
        Index_.reset();
        NamedBeneath_ = false;
    }
    template <class TPredicate> void EraseIf(TPredicate Predicate) {
        for (auto at = begin(); at != end();) at = Predicate(*at) ? erase(at) : std::next(at);
    }
    // Everything on the list, which is left empty.
    TBase TakeAll() {
        TBase all = std::move(static_cast<TBase&>(*this));
        clear();
        return all;
    }
    // Notes that the object at Depth takes another name (before the next look-up).
    void Renamed(int32_t Depth) { Changed(Depth); }
    // Notes that an object a script finds by its name went beneath another at its depth: name
    // look-ups search there too from then on.
    void NamedBeneath() { NamedBeneath_ = true; }
    // The first object beneath another at its depth that Accept takes, lowest depth first.
    template <class TAccept> const TDisplayObject* FindBeneath(TAccept Accept) const {
        if (NamedBeneath_)
            for (const auto& [depth, object] : static_cast<const TBase&>(*this))
                for (const TDisplayObject& beneath : object.Beneath)
                    if (Accept(beneath)) return &beneath;
        return nullptr;
    }
    // The object whose name is Lowered in any case of ASCII letters: the one of Serial among
    // those so named when it is one of them, else the one at the lowest depth (the one on top
    // at a depth before those beneath it).
    TDisplayObject* FindByName(std::string_view Lowered, uint32_t Serial = 0);
    // The depths of the objects whose names are Lowered in any case of ASCII letters, lowest
    // first; Small holds them when the list keeps no index.
    std::span<const int32_t> DepthsNamed(std::string_view Lowered, std::vector<int32_t>& Small) const;

private:
    struct TNameIndex;
    struct TNameIndexDeleter {
        void operator()(TNameIndex* Index) const;
    };
    void Changed(int32_t Depth);
    TNameIndex* Index() const;
    // Made at the first look-up in a long list, and kept in step from then on.
    mutable std::unique_ptr<TNameIndex, TNameIndexDeleter> Index_;
    bool NamedBeneath_ = false;
};

struct TDrawPaint;

// A step of what a script drew on a clip with the drawing methods (twips, colours ARGB).
struct TDrawCommand {
    enum TKind : uint8_t { Fill, Line, EndFill, MoveTo, LineTo, CurveTo };
    TKind Kind = MoveTo;
    double X = 0, Y = 0, CX = 0, CY = 0;
    uint32_t Color = 0;   // Fill: 0 alpha is no fill; Line: with Width
    double Width = -1;    // Line: below 0 is no line
    // Fill and Line: a gradient or bitmap in place of Color (beginGradientFill, beginBitmapFill,
    // lineGradientStyle).
    std::shared_ptr<const TDrawPaint> Paint;
    // Line: caps and joins as LineStyle2 numbers them (0 round, 1 none or bevel, 2 square or
    // miter), the miter limit, and the scale directions the width ignores.
    uint8_t Cap = 0, Join = 0;
    double MiterLimit = 3;
    bool NoHScale = false, NoVScale = false;
    bool PixelHinting = false;   // Line: stroked whole pixels wide on pixel borders
};

// An image file loaded into a clip by a script: premultiplied ARGB pixels.
struct TLoadedImage {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
};

// A gradient or bitmap a script fills or strokes with. Matrix takes the gradient square
// (-16384..16384) or the bitmap's pixels to the clip's twips.
struct TDrawPaint {
    enum TKind : uint8_t { Linear, Radial, Bitmap } Kind = Linear;
    std::vector<std::pair<double, uint32_t>> Stops;   // ratio 0..255, ARGB
    TPlayerMatrix Matrix;
    uint8_t Spread = 0;   // pad, reflect, repeat
    bool LinearRGB = false;
    double Focal = 0;     // -1..1
    std::shared_ptr<const TLoadedImage> Image;
    bool Repeat = true, Smooth = false;
};

// A playing timeline: the main one or a sprite instance.
struct TTimelineState {
    const TTimelineDef* Def = nullptr;
    int32_t CurrentFrame = 0;
    bool Playing = true;
    TDisplayList DisplayList;   // by depth
    // The clip's script object: its variables and the properties scripts set, found by key (lower
    // case up to SWF 6); its __proto__ is MovieClip.prototype, Button.prototype or a registered
    // class's. Made on first use (TSWFPlayerEngine::ClipObject).
    std::shared_ptr<TAVMObject> Script;
    std::vector<TDrawCommand> Drawing;             // drawn under the display list
    std::shared_ptr<const TLoadedImage> Image;     // loadMovie of an image: drawn at the origin
    bool SmoothImage = true;                       // Image drawn smoothed (attachBitmap may say not)
    std::string Url;                               // the movie loaded into it (a file: URL), or ""
    int64_t Bytes = 0;                             // and that movie's size
    uint8_t SWFVersion = 0;                        // and its SWF version (0: an image)
    uint32_t MovieSerial = 0;                      // counted up as each new movie comes into it
    // A clip a load into failed has no frames, and -1 loaded, until the next load; one whose
    // content was unloaded has none either.
    enum class TContent : uint8_t { Frames, LoadFailed, Unloaded };
    TContent Content = TContent::Frames;
};

// Attributes of a property, as ASSetPropFlags sets them.
constexpr uint8_t kPropDontEnum = 1;
constexpr uint8_t kPropDontDelete = 2;
constexpr uint8_t kPropReadOnly = 4;
// A property the player keeps as it made it: scripts neither change nor list it, and
// ASSetPropFlags cannot take the attribute away.
constexpr uint16_t kPropFixed = 0x8000;
// A property for..in never lists, whatever ASSetPropFlags sets: the prototype link and class of
// an object a built-in constructor made, which the original keeps outside its properties.
constexpr uint16_t kPropHidden = 64;
// Properties that movies of some SWF versions do not see: the bit and the versions it hides the
// property from (only from SWF 6, not in SWF 6 itself, only from SWF 7, 8, 9 and 10).
constexpr uint16_t kPropVersionBits[][3] = {{128, 0, 5},  {256, 6, 6},  {1024, 0, 6},
                                            {4096, 0, 7}, {8192, 0, 8}, {16384, 0, 9}};

// A property: its name as first set, its value, its attributes, and for a property made by
// addProperty the functions that get and set it.
struct TAVMProperty {
    std::string Name;
    TAVMValue Value;
    uint16_t Flags = 0;
    bool Virtual = false;
    // The calls of this property's getter, setter and watch running (see TAVMInterpreter::Callable).
    uint8_t Active = 0;
    TAVMValue Getter, Setter;
};

// The properties of an object in the order they were made, found by key (the name, lower-cased
// in movies of SWF 6 and before, where names are case-insensitive). Most objects have a few
// properties: those are found by comparing the keys in order, and only an object with more
// keeps an index, so that making a small object allocates nothing beside its properties. The
// index is an open-addressed table of positions in the order, which holds no copy of the keys.
class TAVMProperties {
public:
    TAVMProperty* Find(const std::string& Key) {
        const int64_t at = IndexOf(Key);
        return at < 0 ? nullptr : &Items_[size_t(at)].second;
    }
    const TAVMProperty* Find(const std::string& Key) const {
        const int64_t at = IndexOf(Key);
        return at < 0 ? nullptr : &Items_[size_t(at)].second;
    }
    // The property of Key, made (named Name, at the end of the order) when there is none.
    TAVMProperty& Add(const std::string& Key, const std::string& Name) {
        size_t hash = 0;
        if (const int64_t at = IndexOf(Key, hash); at >= 0) return Items_[size_t(at)].second;
        // A handler name (onEnterFrame, ...) on any object may give clips a handler.
        if (Key.size() > 2 && Key[0] == 'o' && Key[1] == 'n') TFrameWorkChanges::Note();
        if (Items_.empty()) Items_.reserve(4);
        Items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(Key), std::forward_as_tuple());
        Items_.back().second.Name = Name;
        if (!Slots_.empty() && Items_.size() * 2 <= Slots_.size()) {
            PutSlot(uint32_t(Items_.size() - 1), hash);
        } else if (Items_.size() > kLinearSize) {
            Reindex();
        }
        return Items_.back().second;
    }
    void Erase(const std::string& Key) {
        size_t hash = 0;
        const int64_t at = IndexOf(Key, hash);
        if (at < 0) return;
        if (!Slots_.empty()) {
            // The slot is freed and the entries probed past it move back over it where their
            // keys may stand; the positions after the property's come one down.
            const size_t mask = Slots_.size() - 1;
            size_t slot = hash & mask;
            while (Slots_[slot] != uint32_t(at) + 1) slot = (slot + 1) & mask;
            for (size_t next = (slot + 1) & mask; Slots_[next] != 0; next = (next + 1) & mask) {
                const size_t home = HashOf(Items_[Slots_[next] - 1].first) & mask;
                if (((next - home) & mask) >= ((next - slot) & mask)) {
                    Slots_[slot] = Slots_[next];
                    slot = next;
                }
            }
            Slots_[slot] = 0;
            for (uint32_t& entry : Slots_)
                if (entry > uint32_t(at) + 1) --entry;
        }
        Items_.erase(Items_.begin() + at);
    }
    void Clear() {
        Items_.clear();
        Slots_.clear();
    }
    // Moves the properties of Keys, in that order, before the others, which keep theirs.
    void MoveToFront(std::span<const char* const> Keys) {
        for (auto key = Keys.rbegin(); key != Keys.rend(); ++key)
            if (const int64_t at = IndexOf(*key); at > 0) MoveFirst(size_t(at));
    }
    // Moves the properties of Keys, in that order, after the others, which keep theirs.
    void MoveToBack(std::span<const std::string> Keys) {
        std::vector<uint32_t> picked;
        for (const std::string& key : Keys)
            if (const int64_t at = IndexOf(key); at >= 0 && std::find(picked.begin(), picked.end(), uint32_t(at)) == picked.end())
                picked.push_back(uint32_t(at));
        const size_t count = Items_.size(), others = count - picked.size();
        bool inPlace = true;
        for (size_t i = 0; i < picked.size(); ++i) inPlace = inPlace && picked[i] == others + i;
        if (inPlace) return;
        // The others move down over the places the picked ones leave, which then take the end.
        std::vector<std::pair<std::string, TAVMProperty>> moved;
        moved.reserve(picked.size());
        for (const uint32_t at : picked) moved.push_back(std::move(Items_[at]));
        std::sort(picked.begin(), picked.end());
        size_t to = 0;
        for (size_t from = 0; from < count; ++from)
            if (!std::binary_search(picked.begin(), picked.end(), uint32_t(from)) && to++ != from)
                Items_[to - 1] = std::move(Items_[from]);
        std::move(moved.begin(), moved.end(), Items_.begin() + std::ptrdiff_t(others));
        if (!Slots_.empty()) Reindex();
    }
    size_t Size() const { return Items_.size(); }
    // (key, property) pairs in the order they were made.
    const std::vector<std::pair<std::string, TAVMProperty>>& Items() const { return Items_; }
    std::vector<std::pair<std::string, TAVMProperty>>& Items() { return Items_; }

private:
    static constexpr size_t kLinearSize = 8;
    static size_t HashOf(std::string_view Key) { return std::hash<std::string_view>{}(Key); }
    int64_t IndexOf(std::string_view Key) const {
        size_t hash = 0;
        return IndexOf(Key, hash);
    }
    // The position of Key, or -1; with an index, Hash is set to the key's hash.
    int64_t IndexOf(std::string_view Key, size_t& Hash) const {
        if (Slots_.empty()) {
            for (size_t i = 0; i < Items_.size(); ++i)
                if (Items_[i].first == Key) return int64_t(i);
            return -1;
        }
        const size_t mask = Slots_.size() - 1;
        Hash = HashOf(Key);
        for (size_t slot = Hash & mask;; slot = (slot + 1) & mask) {
            const uint32_t entry = Slots_[slot];
            if (entry == 0) return -1;
            if (Items_[entry - 1].first == Key) return int64_t(entry - 1);
        }
    }
    // Slots hold a position plus one (0: free); at most half of them are taken.
    void PutSlot(uint32_t Position, size_t Hash) {
        const size_t mask = Slots_.size() - 1;
        size_t slot = Hash & mask;
        while (Slots_[slot] != 0) slot = (slot + 1) & mask;
        Slots_[slot] = Position + 1;
    }
    void Reindex() {
        size_t slots = 32;
        while (slots < Items_.size() * 2) slots *= 2;
        Slots_.assign(slots, 0);
        for (uint32_t i = 0; i < Items_.size(); ++i) PutSlot(i, HashOf(Items_[i].first));
    }
    // Moves the property at Position to the front, those before it one place up; the index
    // follows them without hashing a key again.
    void MoveFirst(size_t Position) {
        auto property = std::move(Items_[Position]);
        std::move_backward(Items_.begin(), Items_.begin() + std::ptrdiff_t(Position),
                           Items_.begin() + std::ptrdiff_t(Position) + 1);
        Items_.front() = std::move(property);
        for (uint32_t& entry : Slots_)
            if (entry != 0 && entry <= Position + 1) entry = entry == Position + 1 ? 1 : entry + 1;
    }
    std::vector<std::pair<std::string, TAVMProperty>> Items_;
    std::vector<uint32_t> Slots_;   // the index, once there are more than kLinearSize
};

struct TAVMCall;
// What a built-in class keeps on its objects beside their properties (an XML node's place in its
// tree, a stream's file): Mark hands the collector the script values it holds.
struct TAVMHostData {
    virtual ~TAVMHostData() = default;
    virtual void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const { (void)MarkValue; }
    // Whether the object is of a built-in kind that another class's constructor cannot make it
    // again (a Date cannot be made of a LoadVars); a class kept in script objects says no.
    virtual bool NativeKind() const { return true; }
};

// A built-in function: its result from the call's this and arguments.
using TAVMNative = TAVMValue (*)(TAVMCall& Call);

// An object: its properties (the prototype link is the property __proto__), and what makes it a
// function, an array or the object of a primitive value.
struct TAVMObject {
    TAVMObject() = default;
    TAVMObject(const TAVMObject&) = default;
    TAVMObject& operator=(const TAVMObject&) = default;
    // Frees what it holds without recursing as deep as a chain of objects is long.
    ~TAVMObject();
    TAVMProperties Members;
    // Script functions: the action range that is the body.
    const TSWFActionList* Code = nullptr;
    int32_t CodeStart = 0;                  // first entry of the body
    int32_t CodeEnd = 0;                    // entry after the body
    std::vector<std::string> Params;
    std::vector<uint8_t> ParamRegisters;    // DefineFunction2: register per parameter (0: none)
    uint8_t RegisterCount = 0;
    bool IsFunction2 = false;
    // DefineFunction2 preloads, in register order from 1: this, arguments, super, _root,
    // _parent, _global (bits 0 to 5); and suppressed this, arguments, super (bits 0 to 2).
    uint8_t Preload = 0;
    uint8_t Suppress = 0;
    // Functions: the timeline whose script defined it, where its names are looked up after its
    // scope chain.
    std::string DefinedPath;
    // Functions: the MovieSerial of the loaded movie holding that timeline when it was defined
    // (0: the root movie's own).
    uint32_t DefinedMovie = 0;
    // Functions: the constant pool in force where it was defined, which its body reads.
    std::shared_ptr<const std::vector<TAVMText>> Constants;
    // Functions: the scopes around the definition (activations of enclosing functions and with
    // objects, outermost first), which the body sees after its own locals.
    std::vector<TAVMValue> Scope;
    // Built-in functions.
    TAVMNative Native = nullptr;
    // Arrays keep their elements here; length is their count.
    bool IsArray = false;
    std::vector<TAVMValue> Elements;
    // Arrays: a length the elements do not hold (negative, or beyond the elements kept), in
    // force while the element count is still LongLengthAt.
    int32_t LongLength = 0;
    size_t LongLengthAt = SIZE_MAX;
    // Arrays: the attributes ASSetPropFlags gave elements, by index, and, once elements were made
    // out of their index order, the index of each in the order they were made (for..in visits
    // the newest first). Both empty for most arrays.
    std::map<uint32_t, uint16_t> ElementFlags;
    std::vector<uint32_t> ElementOrder;
    // Number, String, Boolean and Date objects: the value they hold (undefined for others).
    TAVMValue Primitive;
    // watch: property key -> (callback, user data).
    std::vector<std::pair<std::string, std::pair<TAVMValue, TAVMValue>>> Watches;
    // Prototypes of classes: the prototypes of the interfaces ImplementsOp gave the class (set
    // once: a later ImplementsOp leaves them).
    bool HasInterfaces = false;
    std::vector<TAVMValue> Interfaces;
    // An object that super names: methods called on it run with This.
    bool IsSuper = false;
    TAVMValue SuperThis;
    // And how many prototypes up from SuperThis the method's home was when it was called (-1:
    // not on its chain): super stands for the prototype above that place as it is when used.
    int SuperDepth = -1;
    // Built-in objects that keep state outside their properties (an XML node's place in its tree,
    // a BitmapData's pixels, the clip a Transform is of, a filter's parameters): that state, of a
    // type the class's file defines.
    using THostData = TAVMHostData;
    std::shared_ptr<TAVMHostData> Host;

    bool IsFunction() const { return Code != nullptr || Native != nullptr; }
};

struct TVideoDecoder;
struct TVideoDecoderDeleter {
    void operator()(TVideoDecoder* Decoder) const;
};
class TSWFVideoFrame;

struct TSWFRenderCache;
struct TSWFRenderCacheDeleter {
    void operator()(TSWFRenderCache* Cache) const;
};

// Edit text layouts a player keeps (SWFPlayerText.cpp).
struct TTextLayouts;
struct TTextLayoutsDeleter {
    void operator()(TTextLayouts* Layouts) const;
};
std::unique_ptr<TTextLayouts, TTextLayoutsDeleter> NewTextLayouts();
// The system faces a player has opened for device text (SWFPlayerDeviceFonts.cpp).
struct TDeviceFonts;
struct TDeviceFontsDeleter {
    void operator()(TDeviceFonts* Fonts) const;
};
std::unique_ptr<TDeviceFonts, TDeviceFontsDeleter> NewDeviceFonts();

// A clip an event may reach, as the frame loop found it: Object is null for a level above 0
// (found by Level), and is used only while no display list has changed since.
struct TEventClip {
    uint32_t Serial = 0;
    std::string Path;
    const TDisplayObject* Object = nullptr;
    int32_t Level = 0;
};

// A sprite below a timeline that has frames to step, as the frame loop found it; Timeline is used
// only while no display list has changed since.
struct TSteppingSprite {
    std::string Path;
    uint32_t Serial = 0;
    const TTimelineState* Timeline = nullptr;
};

// The frame loop's lists of the clips that may have work in a frame, each kept while
// TFrameWorkChanges stays as it was when the list was made.
struct TFrameWorkLists {
    // The clips that have enterFrame records or may have an onEnterFrame method (whatever its
    // value now), the ones placed later first, with the levels they were made with.
    uint64_t EnterFrameStamp = UINT64_MAX;
    std::vector<std::pair<int32_t, uint32_t>> EnterFrameLevels;
    const TAVMObject* EnterFrameMovieClipProto = nullptr;
    std::vector<TEventClip> EnterFrame;
    // For each timeline that steps the sprites below it (the root, each level): those sprites in
    // the order they step.
    struct TStepping {
        const TTimelineState* Owner = nullptr;
        std::string Path;
        uint64_t Stamp = UINT64_MAX;
        std::vector<TSteppingSprite> Sprites;
    };
    std::vector<TStepping> Stepping;
};

// An action block waiting to run: the timeline it belongs to (by path) and its records; or, with
// no records, the method of the clip or button at Path that an event calls (onPress, ...).
struct TPendingActions {
    std::string Path;
    const TSWFActionList* Actions = nullptr;
    const char* Method = nullptr;
    // A clip event (a TSWFClipEvent, -1 for none): the handlers the clip at Path has for it when
    // the entry runs, its records and then its method; Serial tells it from a clip placed at the
    // same path since.
    int8_t Event = -1;
    uint32_t Serial = 0;
    // An unload handler of a clip taken off its timeline: it runs although the clip is gone, the
    // records by their path, a method as the function it was when the clip went.
    bool Gone = false;
    TAVMValue Function = {};
    // The clip at Path (Serial tells it) takes its registered class and runs its constructor.
    bool Construct = false;
};

// A timer set with setInterval, in movie time.
struct TPlayerInterval {
    TAVMValue Function;   // called with no this, or
    TAVMValue Object;     // the object whose method Method is called
    std::string Method;
    std::vector<TAVMValue> Args;
    double Period = 0;    // ms
    double Due = 0;       // movie time (ms) it fires next
    bool Once = false;    // setTimeout: fires once
    bool EachTick = false;   // the player's own step: runs at the start of every Tick instead
};

// A load a script started: it completes on a later frame, as a download does (SWFPlayerAVMLoad.cpp).
struct TPlayerLoad {
    enum TKind : uint8_t { Variables, ScriptObject, Movie, ClipLoader, SoundFile };
    TKind Kind = Variables;
    TAVMValue Object;      // the LoadVars, XML, MovieClipLoader or Sound object
    std::string Url;
    std::string Path;      // the clip loaded into
    bool Cancelled = false;   // the clip was unloaded before the load came
};

// Actions one RunQueue (or one host event) may run: a movie whose scripts loop stops there instead
// of hanging the host. Scripts that test a class thoroughly run a few million actions in a frame,
// which the original player finishes well within its time limit.
constexpr uint32_t kMaxActionsPerRun = 4000000;

// How much work counts as one action, in what the work passes over, from what it costs on this
// machine beside an action's own (about a quarter of a microsecond, so that the budget is about
// a second): bytes of text copied, bytes searched or converted, elements, clips or nodes visited,
// and bytes scripts hold beyond the most they ever held: memory the process takes afresh, whose
// first touch costs some fifty microseconds a page here, far more than copying what it holds.
// (A glyph laid out costs more than an action: the text fields charge it where they lay out.)
struct TWorkRates {
    uint64_t BytesCopied, BytesScanned, NodesVisited, BytesHeldAfresh;
};
constexpr TWorkRates kWorkPerAction = {64, 8, 4, 16};

// Interval and timeout calls one Tick makes: a 1 ms interval fires a thousand times in a frame
// interval of one second, and no more often at lower frame rates.
constexpr int kMaxTimerCalls = 1000;

// Sprite instances one step of the player (a load, a frame, a host event, up to the RunQueue that
// ends it) may make. Sprites that place each other nest as deep as MaxNesting, so that a few
// that each place two others would make billions; the ones past this are placed without their
// timelines and draw nothing.
constexpr uint32_t kMaxNewInstances = 16384;

// Script objects alive at once: past it, the script that makes more stops.
constexpr size_t kMaxObjects = 1 << 20;
// The length of the list of objects made at which it is next rid of the freed ones, from the
// number alive: once they have doubled, but never beyond the object limit, so that the list's
// length past the limit means that many are alive; past it, after every 1024 more.
constexpr size_t NextObjectsPrune(size_t Alive) {
    return Alive > kMaxObjects ? Alive + 1024 : std::min(std::max<size_t>(1024, Alive * 2), kMaxObjects + 1);
}

// What a movie's scripts may hold across frames, measured after every frame (and counted as
// they make clips and drawing commands): past any of these the scripts stop for good, as a player
// stops a runaway script, and the frames play on without them. The bytes cover script objects
// with their elements, properties and texts, the display lists, drawing commands and field texts.
constexpr size_t kMaxScriptBytes = size_t(512) << 20;
constexpr size_t kMaxDisplayObjects = 16384;
constexpr size_t kMaxDrawCommandsAlive = 1000000;
// The work of rendering the drawing commands scripts keep, counted as DrawingWork does: what
// renders in about a second, since every frame renders all of it.
constexpr uint64_t kDrawWorkPerCommand = 16;
constexpr uint64_t kMaxDrawWorkAlive = 2000000;
struct TScriptUse {
    size_t Bytes = 0;
    size_t DisplayObjects = 0;
    size_t DrawCommands = 0;
    uint64_t DrawWork = 0;
};

// The display-list depth of a script's depth 0: the timeline's tags place below it, scripts'
// clips (attachMovie, createEmptyMovieClip, duplicateMovieClip) at it and above.
constexpr int32_t kScriptDepthBase = 16384;
// The highest depth swapDepths and getInstanceAtDepth take (as scripts count them), and the
// display-list depth from which removeMovieClip leaves a clip in place.
constexpr int32_t kMaxScriptDepth = 2130690044;
constexpr int32_t kMaxRemovableDepth = 2130706416;

struct TSWFPlayerEngine {
    TSWFPlayerEngine() = default;
    // Empties every script object still alive, so that objects that refer to each other are freed.
    ~TSWFPlayerEngine();
    TSWFPlayerEngine(const TSWFPlayerEngine&) = delete;
    TSWFPlayerEngine& operator=(const TSWFPlayerEngine&) = delete;

    std::unique_ptr<TSWFStreamReader> Reader;
    std::map<uint16_t, const TSWFObject*> Dictionary;   // character id -> defining tag
    const TSWFObject* JPEGTables = nullptr;
    std::map<uint16_t, TTimelineDef> SpriteTimelines;   // sprite id -> its frames
    TTimelineDef MainTimeline;
    TTimelineState Root;
    // Where scripts put the root of level 0 (_x, _xscale, _rotation, _alpha, _visible): the root
    // is drawn and hit through it. It places no character.
    TDisplayObject RootPlacement;
    TColor Background = 0xFFFFFF;
    TRect Stage;              // twips
    double FrameRate = 0;
    // The SWF version whose rules the script running follows: that of the movie its code came
    // from (the root movie's, or a loaded one's). Names' case follows the root movie's version
    // (MovieVersion), so that every movie finds the properties the others made.
    uint8_t Version = 0;
    uint8_t MovieVersion = 0;
    // The version of the movie the clip at Path belongs to.
    uint8_t VersionAt(const std::string& Path);
    // Script calls nest fewer levels than this (the movie's ScriptLimits may lower it).
    uint16_t MaxRecursionDepth = 256;
    // Frame whose display list was rebuilt by GotoFrame and not changed since (-1: none), so
    // that the next frame can be stepped to instead of rebuilt.
    int32_t RebuiltFrame = -1;
    // While a GotoFrame rebuild runs: actions run but may not move the main timeline.
    bool Rebuilding = false;
    uint32_t InstanceCounter = 0;
    uint32_t SerialCounter = 0;
    uint32_t MovieSerialCounter = 0;   // for TTimelineState::MovieSerial
    // The MovieSerial of the loaded movie that holds the timeline at Path (0: the root movie's).
    uint32_t MovieSerialAt(const std::string& Path) {
        const TTimelineState* movie = LoadedMovieAt(Path);
        return movie ? movie->MovieSerial : 0;
    }
    uint32_t RandomSeed = 1;
    uint32_t TickCount = 0;
    // Actions left to run before the host gets control back (set by RunQueue).
    uint32_t ActionBudget = 0;
    // Charges the budget for the work an action does beyond itself, counted in actions at the
    // rates of kWorkPerAction, so that a script doing much work in few actions ends as soon as
    // one running many: no frame's scripts take much more than a second.
    void ChargeWork(uint64_t Actions) { ActionBudget -= uint32_t(std::min<uint64_t>(ActionBudget, Actions)); }
    // What a block of frame actions left on the stack, which the next block starts with.
    std::vector<TAVMValue> SharedStack;
    std::shared_ptr<const std::vector<TAVMText>> SharedConstants;   // the pool the last block left
    // Sprite instances this step may still make; TakeInstance takes one, false when none is left.
    uint32_t NewInstancesLeft = kMaxNewInstances;
    bool TakeInstance() {
        if (NewInstancesLeft == 0) return false;
        --NewInstancesLeft;
        return true;
    }
    // What scripts hold (SWFPlayerScriptUse.cpp): measured by MeasureScriptUse after each frame,
    // with what MayMake let them make since. Once past MaxScriptBytes no script runs again.
    TScriptUse ScriptUse;
    size_t MaxScriptBytes = kMaxScriptBytes;
    bool ScriptsStopped = false;
    // The most ScriptUse.Bytes has been: what scripts hold beyond it is charged as memory taken
    // afresh (ChargeHeld), what they hold below it reuses memory the process already has.
    size_t ScriptBytesPeak = 0;
    // Bytes of long texts put on the stack since the last measure: past a step the scripts' use
    // is measured again within the frame (TextMade).
    size_t TextBytesMade = 0;
    // Action lists started (TAVMInterpreter::Execute), and their number at the last measure: a
    // frame in which no script ran changed nothing scripts hold, and is not measured again.
    uint64_t ScriptRuns = 0, ScriptRunsMeasured = UINT64_MAX;
    // Set once a script was ended part way for running too long (its action budget spent) or too
    // deep; later scripts run again.
    bool ScriptsCutShort = false;
    void MeasureScriptUse();
    // An object made (the last of Objects). Every so many, those of them still alive add their
    // bytes to what scripts hold, charged as ChargeHeld does; objects freed at once cost nothing.
    void ObjectMade();
    size_t ObjectsSinceCheck = 0;
    // Charges the budget for what scripts hold beyond ScriptBytesPeak, and raises the peak.
    void ChargeHeld();
    // A text of Bytes put on the stack; past a step of them what scripts hold is measured again.
    void TextMade(size_t Bytes);
    // Whether a script may make DisplayObjects more clips or fields and DrawCommands more drawing
    // commands that take DrawWork to render; when not, the script stops there.
    bool MayMake(size_t DisplayObjects, size_t DrawCommands, uint64_t DrawWork = 0);
    // The sounds the entered frames start (SWFPlayerSound.cpp).
    TSWFSoundMixer Sound;
    std::vector<TPendingActions> Queue;
    // While a timeline places a new sprite and plays that sprite's first frame, the list the
    // sprite's frame hands its own placing events to: those of a clip's children follow the
    // clip's own, ahead of the next clip its parent places. Set only for the length of one such call.
    std::vector<TPendingActions>* ChildPlacing = nullptr;
    // While a script's goto plays frames, the list their init actions and placing events go to:
    // they run next, right after the script, ahead of what was queued before the goto (the first
    // frames of clips the script attached).
    std::vector<TPendingActions>* GotoPlacing = nullptr;
    // Where in the queue the entry after the running one is, while RunQueue runs one.
    size_t NextQueued = SIZE_MAX;
    // _global: the object every timeline shares, made on first use; names a timeline does not
    // have are looked up in it.
    std::shared_ptr<TAVMObject> Global;
    const std::shared_ptr<TAVMObject>& GlobalObject();
    // The key a name is found by: names are case-insensitive up to SWF 6.
    std::string Key(const std::string& Name) const { return MovieVersion < 7 ? LowerCase(Name) : Name; }
    // Prototypes of the built-in classes, made with _global (SWFPlayerAVMObject.cpp).
    std::shared_ptr<TAVMObject> ObjectProto, FunctionProto, ArrayProto, StringProto, NumberProto, BooleanProto,
        MovieClipProto, DateProto, ButtonProto, TextFieldProto;
    // Movies up to SWF 6 and movies from SWF 7 on, loaded together, each see a global object and
    // built-in classes of their own. Global, the prototypes above and VideoProto are those of the
    // running script's group (GlobalOfSWF7 says which); OtherRealm holds the other group's, made
    // when a script of that group first runs.
    static constexpr size_t kRealmObjects = 12;
    std::array<std::shared_ptr<TAVMObject>, kRealmObjects> OtherRealm;
    bool GlobalOfSWF7 = false;
    // Sets the SWF version whose rules the running script follows, and with it the global object
    // and classes the script sees.
    void UseVersion(uint8_t ScriptVersion);
    // Math.random and random(n); the wall-clock time (ms) movie time 0 stands for in Date (NaN
    // until a script asks).
    avmlib::TAVMRandom Random;
    double DateBase = std::numeric_limits<double>::quiet_NaN();
    // A function object (a script's or, with Native, a built-in one).
    std::shared_ptr<TAVMObject> NewFunctionObject();
    std::shared_ptr<TAVMObject> NewNative(TAVMNative Native);
    // Frees script objects that refer to each other but that nothing the movie holds reaches:
    // marks what the global object, the timelines, fields, listeners, timers and queued handlers
    // reach, and empties the rest, which frees them. Runs between frames, when no script runs.
    void CollectGarbage();
    size_t CollectAt = 4096;
    // Byte positions of the entries of each action list scripts have run (SWFPlayerActions.cpp).
    std::unordered_map<const TSWFActionList*, std::vector<int64_t>> ActionLayouts;
    // Every script object made, so that the destructor can break reference cycles.
    std::vector<std::weak_ptr<TAVMObject>> Objects;
    size_t ObjectsPruneAt = 1024;
    std::unique_ptr<TSWFRenderCache, TSWFRenderCacheDeleter> Cache;
    // Pixels the BitmapData objects alive hold together (each gives its own back when it goes).
    std::shared_ptr<int64_t> BitmapDataPixels = std::make_shared<int64_t>(0);
    // The rendering quality (_quality, _highquality): the host's at load, then the scripts'.
    TSWFQuality Quality = TSWFQuality::High;
    int32_t SoundBufferTime = 5;   // _soundbuftime, in seconds

    // --- timelines (SWFPlayer.cpp)
    // Takes a movie's definitions into the dictionary and its frames into Main; the first
    // background colour only when TakeBackground.
    void AddMovieTags(const TSWFStreamReader& Reader, TTimelineDef& Main, bool TakeBackground);
    const TTimelineDef* SpriteDef(uint16_t CharacterId) const;
    // Whether an unnamed placement of the character gets a name ("instance" and a count): clips,
    // buttons, edit texts and videos do; shapes and static texts, which scripts cannot hold, not.
    bool ScriptNamed(uint16_t CharacterId) const;
    // A display list taken off a timeline that is being rebuilt: a character that the rebuild
    // places again by the same tag keeps its instance (a sprite goes on where it was).
    using TKeptList = std::map<int32_t, TDisplayObject>;
    // Resets a timeline to its first frame: the display list of frame 0, its actions queued when
    // QueueActions is set.
    void ResetTimeline(TTimelineState& T, const std::string& Path, bool QueueActions, TKeptList* Kept = nullptr,
                       int32_t Target = 0);
    // Applies the control tags of frame Frame to T's display list.
    void ApplyFrameTags(TTimelineState& T, int32_t Frame, const std::string& Path, bool QueueActions,
                        TKeptList* Kept = nullptr);
    // Moves T to Frame the way a goto does: forward by applying the frames between, backward by
    // rebuilding from frame 0. Queues the target frame's actions.
    void GotoTimelineFrame(TTimelineState& T, int32_t Frame, const std::string& Path);
    // One frame interval for T itself when AdvanceSelf (its clips step in StepChildren).
    void StepTimeline(TTimelineState& T, const std::string& Path, bool AdvanceSelf);
    // Advances every sprite below T that has frames to step, the ones placed later first, before
    // T advances.
    void StepChildren(TTimelineState& T, const std::string& Path);
    // The sprites StepChildren steps, in that order: kept from an earlier frame while nothing
    // has changed (and taken out of FrameWork), else found afresh; Keep... puts them back.
    std::vector<TSteppingSprite> TakeSteppingSprites(const TTimelineState& T, const std::string& Path);
    void KeepSteppingSprites(const TTimelineState& T, const std::string& Path, std::vector<TSteppingSprite> Sprites);
    TFrameWorkLists FrameWork;
    // Shows the records of a button character for State (bsUp, bsOver, bsDown) as its display
    // list; sprites among them start afresh.
    void SetButtonState(TDisplayObject& Object, const std::string& Path, uint8_t State);
    // The box (x0, y0, x1, y1, twips) of an object drawn under M; false when it has none.
    // Without Strokes the shapes' edges alone count, not the width of their lines.
    bool ObjectBounds(const TDisplayObject& Object, const TPlayerMatrix& M, double Box[4], bool Strokes = true) const;
    // A copy of the clip at Path next to it, named Name at Depth, starting at its first frame.
    TDisplayObject* DuplicateClip(const std::string& Path, const std::string& Name, int32_t Depth);
    // Puts a new instance of character Id (a sprite, or an empty clip for 0) on the timeline at
    // Parent, named Name at Depth, handling the events of ClipActions; the object there before goes.
    TDisplayObject* AttachClip(const std::string& Parent, uint16_t Id, const std::string& Name, int32_t Depth,
                               const TSWFClipActions* ClipActions = nullptr);
    // A text field of the given bounds (twips) on the timeline at Parent, without a font.
    TDisplayObject* CreateTextField(const std::string& Parent, const std::string& Name, int32_t Depth, double X,
                                    double Y, double Width, double Height);
    // A new field of the character of the field at Path, at Depth of the same parent.
    TDisplayObject* DuplicateTextField(const std::string& Path, const std::string& Name, int32_t Depth);
    // Definitions that scripts made (text fields), owned here, and the next id they take.
    std::vector<std::unique_ptr<TSWFObject>> ScriptDefinitions;
    uint16_t NextScriptId = 65535;
    static constexpr uint16_t kLowestScriptId = 60000;
    // Keeps Definition as a script-made character under the next free id (taken from the top
    // down, where movies' own characters hardly reach); 0 when the ids scripts may use are gone.
    uint16_t AddScriptDefinition(std::unique_ptr<TSWFDefineEditText> Definition);
    // A fresh object of character Id named Name at Depth of the timeline Parent (at path
    // ParentPath), in place of what stood there.
    TDisplayObject& PlaceNewObject(TTimelineState& Parent, const std::string& ParentPath, int32_t Depth, uint16_t Id,
                                   const std::string& Name);
    // The format a field's text was set in (its new text format then), by the field's own
    // definition: text outside its markup's tags, and its paragraph ends, take it.
    std::map<const TSWFDefineEditText*, TTextFormat> MarkupBases;
    // The rendering settings CSMTextSettings tags give text characters, by character id.
    std::map<uint16_t, TTextRenderSettings> TextRenderSettings;
    // Takes a clip that a script made (depth 16384 and above) off its timeline.
    void RemoveClip(const std::string& Path);
    // Colour transforms of DefineButton characters (DefineButtonCxform), by button id.
    std::map<uint16_t, TPlayerCxForm> ButtonCxForms;
    // Loads a local movie or image file (a path or file: URL, relative to the movie's folder)
    // into the clip at Path in place of its content; false when it cannot.
    // The clip's variables stay when KeepVariables (a MovieClipLoader's load, which cleared them as it started).
    bool LoadMovieInto(const std::string& Url, const std::string& Path, bool KeepVariables = false);
    // A movie file's bytes loaded into a clip: its characters are renumbered after the ones in use
    // and join the dictionary; its main timeline becomes the clip's.
    bool LoadMovieFile(const std::string& Bytes, const std::string& Path, bool KeepVariables = false);
    // A movie file's bytes read for loading or importing, its characters moved to ids above those
    // in use (and above Above); null when they cannot be read or its characters do not fit.
    std::unique_ptr<TSWFStreamReader> ReadOtherMovie(const std::string& Bytes, uint16_t Above = 0) const;
    struct TLoadedMovie {
        std::unique_ptr<TSWFStreamReader> Reader;
        std::unique_ptr<TTimelineDef> Timeline;
    };
    std::vector<TLoadedMovie> LoadedMovies;
    // The movies loaded into levels above 0 (loadMovieNum), by level: each a clip of its own,
    // found at "/_levelN", drawn above the lower levels and stepped after them.
    std::map<int32_t, TDisplayObject> Levels;
    // The level clip at Path ("/_levelN"), or none.
    TDisplayObject* FindLevel(const std::string& Path);
    // The root of the level the clip at Path is in: "/" or "/_levelN".
    static std::string LevelRootOf(const std::string& Path);
    // What _root is for a script of the clip at Path: the nearest clip above it (or itself) that
    // holds a loaded movie and has _lockroot set, else the root of its level.
    std::string RootOf(const std::string& Path);
    // The file: URL of the movie the clip at Path belongs to (_url).
    std::string ClipURL(const std::string& Path);
    // The size in bytes of the file of that movie (what loading it reads, getProgress).
    int64_t ClipBytes(const std::string& Path);
    // What getBytesTotal of the clip at Path gives: the length of the movie it holds (from the
    // movie's header), of the image it holds, or of its sprite's definition.
    int64_t ClipLength(const std::string& Path);
    // The timeline from Path up that holds a loaded movie, or none (the root movie's clips).
    const TTimelineState* LoadedMovieAt(const std::string& Path);
    // The URL of a movie loaded from Url (relative to the movie's own URL).
    std::string MovieURLOf(const std::string& Url) const;
    // Takes level Level away (unloadMovieNum); level 0 is emptied of its content, and every level goes.
    void UnloadLevel(int32_t Level);
    // One frame interval for the levels above 0 (after level 0's).
    void StepLevels();
    std::string BaseFolder;   // the movie file's folder, with its delimiter
    // Exported character names (lower case) -> ids.
    std::map<std::string, uint16_t> Exports;
    // The one empty frame of clips made empty by scripts.
    TTimelineDef EmptyTimeline;
    // The movie's address (file: URL) and its size in bytes, as _url and getBytesTotal give them.
    std::string MovieURL;
    int64_t MovieBytes = 0;
    // The movie's FileAttributes ask for network access (its security sandbox).
    bool UseNetwork = false;
    // The matrix from the space of the clip at Path to the stage (twips); false when it is gone.
    bool StageMatrix(const std::string& Path, TPlayerMatrix& Matrix);
    // The timeline at a target path, or none.
    TTimelineState* FindTimeline(const std::string& Path);
    // The script object of a clip's or button's timeline, made on first use.
    const std::shared_ptr<TAVMObject>& ClipObject(TTimelineState& T);
    // The script object of the edit text at Path, made on first use.
    const std::shared_ptr<TAVMObject>& FieldObject(TTextFieldState& Field, const std::string& Path);
    // A text field was made (placed, or by createTextField, duplicateMovieClip or new TextField):
    // the first one gives TextField.prototype its properties.
    void TextFieldMade();
    // Whether Object is an edit text of a movie before SWF 6: scripts see it as an object of no
    // class, which typeof calls "movieclip" and which inherits from Object.prototype alone.
    bool FieldBeforeSWF6(const TDisplayObject& Object);
    // The timeline that holds the variable a field on Parent is bound to, and its Name: the name
    // after the last dot, slash or colon of Variable, on the clip that the path before it names
    // from Parent ("_root.a.v", "/a:v", "_parent.v"); Parent for a plain name; none when the
    // path names no clip.
    TTimelineState* BoundVariableTimeline(const TTimelineState& Parent, const std::string& Variable, std::string& Name);
    // The value of that variable (none when it or its clip is missing), and setting it.
    const TAVMValue* BoundVariable(const TTimelineState& Parent, const std::string& Variable);
    void SetBoundVariable(const TTimelineState& Parent, const std::string& Variable, const TAVMValue& Value);
    // A number as a field bound to a variable that holds it shows it.
    static std::string BoundNumberText(double Value);
    // What a field's onChanged and onScroller go to: its _listeners, in order.
    std::vector<TAVMValue> FieldListeners(const std::string& Path);
    // Fits the field at Path to its text when its autoSize is set (after typing changed it).
    void AutoSizeField(const std::string& Path);
    // A variable of a timeline (an own property that is no getter), or none; setting one makes it.
    static const TAVMValue* TimelineVariable(const TTimelineState& T, const std::string& Key);
    void SetTimelineVariable(TTimelineState& T, const std::string& Name, const TAVMValue& Value);
    // The function a clip's timeline has as method Name, its own or inherited, or none.
    const TAVMValue* ClipMethod(const TTimelineState& T, const char* Name) const;
    // The class registered (Object.registerClass) for an exported character, or undefined.
    TAVMValue RegisteredClass(uint16_t CharacterId);
    // A new sprite placed at Path: when its character is exported, an entry that gives the clip
    // the class registered for it, runs its construct handlers and then the class's constructor
    // (ConstructClip) is queued; false when it is not.
    bool QueueConstructor(const std::string& Path, TDisplayObject& Object);
    // Gives the clip's object the class of Constructor: its prototype, __constructor__.
    void SetClipClass(TTimelineState& T, const TAVMValue& Constructor);
    // Sets the class of the clip at Path (the one registered for its character), runs its
    // construct handlers, then the constructor on it as new does.
    void ConstructClip(const std::string& Path);
    TDisplayObject* FindDisplayObject(const std::string& Path);
    // The object at Path; where two or more on a display list have the name the path gives, the
    // one with Serial when it is among them.
    TDisplayObject* FindDisplayObject(const std::string& Path, uint32_t Serial);
    // While set (TPreferClip), paths are found as FindDisplayObject(Path, PreferredSerial) finds
    // them: what a script does to a clip it holds reaches that clip, not another by its name.
    uint32_t PreferredSerial = 0;
    // A clip value: gives one that holds no display object yet the serial of the one at its path
    // (StampClip); points one whose display object is still on a display list at where that
    // object is now (FollowClip), and leaves one whose object is gone at its path.
    void StampClip(TAVMValue& Value);
    void FollowClip(TAVMValue& Value);
    // The path of the display object with Serial on any display list, or "".
    std::string SerialPath(uint32_t Serial);
    // The product of the matrices of the clips above the object at Path (stage twips).
    bool ParentMatrix(const std::string& Path, TPlayerMatrix& Matrix);
    void RunQueue();

    // --- clip events, init actions and intervals (SWFPlayerEvents.cpp)
    // Queues the handlers of Event (its records, then its method) of the clip at Path, looked up
    // when they run.
    void QueueClipHandlers(const std::string& Path, const TDisplayObject& Object, TSWFClipEvent Event);
    // A sprite put on a timeline: initialize and construct before its first frame is set up
    // (QueuePlacing), load after (QueueLoaded).
    void QueuePlacing(const std::string& Path, TDisplayObject& Object);
    void QueueLoaded(const std::string& Path, const TDisplayObject& Object);
    // A clip about to be taken off its timeline: the unload handlers of it and the clips on it.
    void QueueUnload(const std::string& Path, const TDisplayObject& Object);
    // Clips taken off timelines so far (QueueUnload counts them).
    uint32_t UnloadCount = 0;
    // The sprites of a kept list that a rebuild did not place again on T (at Path) go.
    void UnloadKept(TTimelineState& T, TKeptList& Kept, const std::string& Path);
    // Takes the object at Depth off T (the timeline at Path), its unload handlers queued. A clip
    // that has any, or holds a clip that has, goes back on T at depth -1 - Depth, pending
    // removal, so that scripts still find it until its handlers have run (FinishRemovals).
    void RemoveFromTimeline(TTimelineState& T, const std::string& Path, int32_t Depth);
    // Takes every object off T as RemoveFromTimeline does (a clip's content replaced).
    void ClearTimeline(TTimelineState& T, const std::string& Path);
    // Whether the clip, or a clip on it, has an unload handler record or an onUnload method.
    bool HasUnloadHandlers(const TDisplayObject& Object, int Nesting = 0) const;
    // Clips pending removal; the end of RunQueue takes them off for good.
    uint32_t PendingRemovals = 0;
    void FinishRemovals();
    // Runs a queued clip event entry.
    void RunClipEvent(const TPendingActions& Pending);
    // Queues Event's handlers of every clip on stage that has any: clips placed later first, the
    // root last.
    void QueueEveryClip(TSWFClipEvent Event);
    // The clips that may handle enterFrame (TFrameWorkLists::EnterFrame), found again only once
    // something changed.
    const std::vector<TEventClip>& EnterFrameClips();
    // What a frame interval runs before the timelines advance: the player's own steps; it takes
    // the enterFrame entries of the clips there. The playback and a GotoFrame rebuild both run it,
    // once a frame, and LoadsAndSoundsDue after the frame's scripts.
    void FrameEvents();
    void LoadsAndSoundsDue();
    // The frame's enterFrame entries not queued yet, in QueueEveryClip's order. Each clip hears
    // enterFrame right before the actions of the frame it steps to; QueueEnterFrames queues those
    // of the clips placed no earlier than Serial (all of them with 0).
    std::vector<TPendingActions> EnterFrames;
    void QueueEnterFrames(uint32_t Serial);
    // After a frame's scripts: the intervals whose time comes within the frame interval that
    // frame covers, in the order of their times, as often as their periods fit (bounded). The
    // load runs it for the first frame, each Tick for its own.
    void TimersDue();
    // The movie time a firing interval sees (its due time), or negative outside the firings.
    double TimerClock = -1;
    // The mouse went down (1), up (2) or moved (0): Mouse listeners, then every clip's handlers.
    void MouseClipEvents(int Kind);
    // The built-in Mouse object (its methods are called on it), a broadcaster: its listeners
    // are its _listeners array.
    std::shared_ptr<TAVMObject> MouseObject;
    const std::shared_ptr<TAVMObject>& MouseObjectOf();
    // The elements of a broadcaster's _listeners array, none when it holds no array.
    std::vector<TAVMValue> BroadcastListeners(const TAVMObject& Object);
    // Calls Method of each listener Object's _listeners array holds as the event comes, each call
    // charged to the action budget: once it is spent, the rest hear nothing.
    void CallListeners(const TAVMObject& Object, const std::string& Method, const std::vector<TAVMValue>& Args);
    // The same for the listeners given (a field's, for onChanged and onScroller).
    void CallListeners(const std::vector<TAVMValue>& Listeners, const std::string& Method,
                       const std::vector<TAVMValue>& Args);
    // The sprites whose init actions have run, and the ImportAssets tags: each runs once.
    std::set<const TSWFObject*> InitActionsRun;
    // Reads the movie file the import names (in the movie's folder) for its characters, gives
    // the ids the import lists the characters exported under their names, and gives the init
    // actions it holds, which have not run; none when it cannot be read.
    std::vector<const TSWFActionList*> ImportMovie(const TSWFImportAssets& Import);
    // Whether a DoInitAction tag is the first to run for its sprite (it is then marked as run).
    // A tag for a sprite that its movie defines after it, in a frame not reached yet, does not
    // run: the sprite is not there yet. Streamed false: every definition is there (a movie
    // imported from).
    bool FirstInitActions(const TSWFObject& Tag, bool Streamed = true);
    // Where the movies' definitions and DoInitAction tags stand: their order in the file (a tag
    // in a sprite takes the sprite's place) and the frame of the movie's timeline they are in.
    struct TTagPlace {
        size_t Order = 0;
        const TTimelineDef* Movie = nullptr;
        int32_t Frame = 0;
    };
    std::unordered_map<const TSWFObject*, TTagPlace> TagPlaces;
    size_t TagsPlaced = 0;
    void ImportCharacters(const TSWFImportAssets& Import);
    // The names an ExportAssets tag gives its characters join Exports (other tags add none).
    void AddExports(const TSWFObject& Tag);
    std::map<std::string, const TTimelineDef*> ImportedMovies;   // by file, kept in LoadedMovies
    // Loads under way, in the order started; run once a frame (SWFPlayerAVMLoad.cpp).
    std::vector<TPlayerLoad> Loads;
    void LoadsDue();
    // Shared objects scripts have opened, by file: one object per file, written when the movie ends.
    std::map<std::string, std::shared_ptr<TAVMObject>> SharedObjects;
    // What the files of the movie folder's shared objects take on disk, once counted.
    std::optional<uint64_t> SharedObjectDiskBytes;
    void FlushSharedObjects();
    // The Sound class's sounds that play and the volumes of their targets (SWFPlayerAVMSound.cpp);
    // SoundsDue calls onSoundComplete of the ones whose time is up, by movie time.
    std::shared_ptr<TAVMHostData> SoundObjects;
    // LocalConnection's channels and the messages waiting for the next frame (SWFPlayerAVMLocalConnection.cpp).
    std::shared_ptr<TAVMHostData> LocalConnections;
    // A file dialog of FileReference or FileReferenceList is open (SWFPlayerAVMLoad.cpp).
    bool FileDialogOpen = false;
    void SoundsDue();
    // Intervals by id, and the id the next one takes.
    std::map<int32_t, TPlayerInterval> Intervals;
    int32_t NextIntervalId = 1;
    // Movie time (ms): TickCount frame intervals, as getTimer reports it; within an interval's
    // firing, the time it was due.
    double MovieTime() const;
    // Calls Function with This and Args, its names on the timeline that defined it.
    void CallFunctionValue(const TAVMValue& Function, const TAVMValue& This, const std::vector<TAVMValue>& Args);

    // --- edit texts (SWFPlayerText.cpp)
    // The text an edit text on Parent shows, and whether it is HTML.
    std::string FieldText(const TTimelineState& Parent, const TDisplayObject& Object, const TSWFDefineEditText& Edit,
                          bool& Html);

    // --- device text (SWFPlayerDeviceFonts.cpp)
    // DefineFontInfo tags by font id: the names, styles and codes of DefineFont glyph sets.
    std::map<uint16_t, const TSWFDefineFontInfo*> FontInfos;
    // Made with the engine, so that a const engine lays out device text too.
    std::unique_ptr<TDeviceFonts, TDeviceFontsDeleter> DeviceFonts = NewDeviceFonts();
    // The last edit text layouts made (SWFPlayerText.cpp), each kept while what it was laid out
    // from stays as it was, so that a field holding a long text is not laid out again every time
    // it is drawn or measured.
    std::unique_ptr<TTextLayouts, TTextLayoutsDeleter> TextLayouts = NewTextLayouts();

    // --- actions (SWFPlayerActions.cpp)
    // The player's trace handler (owned by the player): hears every traced value.
    const std::function<void(const std::string&)>* TraceHandler = nullptr;
    // Warning lines traced so far: after the hundredth the player traces one line saying so and
    // no more.
    uint32_t Warnings = 0;
    // A new object inheriting Object.prototype, or Proto (none for no prototype).
    std::shared_ptr<TAVMObject> NewObject();
    std::shared_ptr<TAVMObject> NewObject(const std::shared_ptr<TAVMObject>& Proto);
    void RunActions(const std::string& Path, const TSWFActionList& Actions);
    std::string VariableText(const std::string& Name);

    // --- mouse (SWFPlayerButtons.cpp)
    // Where the pointer is and whether its button is held; the button under it, by path.
    bool MousePressed = false;
    std::string HoverButton;
    bool TracksAsMenu(const std::string& Path);   // a button or clip that hears drags it did not start
    std::string PressedButton;
    // Where the hovered and the pressed button stood when the mouse last moved them: a button
    // of the same character that the timeline puts back at that depth, after taking the old
    // one off, is the same button to the mouse.
    struct TButtonSpot {
        std::string Path;
        int32_t Depth = 0;
        uint16_t CharacterId = 0;
    };
    TButtonSpot HoverSpot, PressedSpot;
    void MouseEvent(double X, double Y, int Kind);   // 0 move, 1 press, 2 release, 3 double click
    // The pointer's last bitmap point (from the host's mouse calls), and that point in the
    // coordinates of the timeline at Path in pixels (_xmouse, _ymouse); (0, 0) before any.
    double MouseX = 0, MouseY = 0;
    bool HasMouse = false;
    void MouseIn(const std::string& Path, double& X, double& Y);
    // Queues what a button event runs on the button or button-like clip at Path: a button's
    // blocks of that transition, a clip's handlers of the matching clip event, then the method
    // of the event (onRollOver, onPress, onRelease, ...).
    void QueueButtonEvent(const std::string& Path, TSWFButtonCondition Condition);
    // A button character, or a clip with handlers of button events (on (press), onRelease, ...):
    // what Tab, Enter and Space treat as a button.
    bool ActsAsButton(const TDisplayObject& Object) const;
    // False for a button or clip whose enabled a script set false: the mouse passes it over.
    bool MouseEnabled(const TDisplayObject& Object);
    // Text selection: the field that holds it (path, "" for none) and whether a drag extends it.
    std::string SelectedField;
    bool Selecting = false;
    // The topmost selectable edit text (AnyField: any edit text) under the bitmap point (X, Y) of
    // the last render, or "".
    std::string SelectableFieldAt(double X, double Y, bool AnyField = false);
    // The character boundary of the field at Path nearest the bitmap point (X, Y); -1 when the
    // field is gone. OnCharacter: the character whose box holds the point, -1 for none.
    int32_t FieldIndexAt(const std::string& Path, double X, double Y, bool OnCharacter = false);
    // A click released at the bitmap point (X, Y) on a link of a field's text follows it: an
    // "asfunction:" link calls its function (SWFPlayerAVMText.cpp).
    void FollowFieldLink(double X, double Y);
    // Selects From..To of the field at Path, clearing the selection of any other field.
    void SetFieldSelection(const std::string& Path, int32_t From, int32_t To);
    void ClearSelection();
    // The characters an edit text shows, one per index of its selection.
    std::u16string FieldPlainText(const std::string& Path);

    // --- keyboard (SWFPlayerKeys.cpp)
    // Keys held (by code), the last key that went down or up and the character it typed.
    std::vector<bool> KeysHeld = std::vector<bool>(256);
    uint16_t LastKeyCode = 0;
    char16_t LastKeyChar = 0;
    char16_t PendingHighSurrogate = 0;   // the first half of a character typed in two
    // The built-in Key object, made on first use: its constants; its methods are called on it.
    // A broadcaster: its listeners are its _listeners array.
    std::shared_ptr<TAVMObject> KeyObject;
    const std::shared_ptr<TAVMObject>& KeyObjectOf();
    void KeyEvent(uint16_t KeyCode, bool Down);
    void KeyChar(char16_t Char);
    // Calls Method of every key listener (onKeyDown, onKeyUp).
    void CallKeyListeners(const std::string& Method);
    // Adds to Out the handlers of Event on every display list: for keyPress those of the key code
    // of a button condition (1 to 19 for special keys, else ASCII), of one button at most.
    void CollectKeyEvent(uint8_t Event, uint8_t Code, std::vector<TPendingActions>& Out);
    // Queues the clip handlers of Event (keyDown, keyUp) on every display list.
    void QueueClipEvent(uint8_t Event);
    // The focused field: the selection's field when it is an editable edit text, else none.
    TDisplayObject* FocusedInput(const TSWFDefineEditText** Edit = nullptr);
    // Replaces the focused field's selection with Text, within its maximum length.
    void ReplaceSelection(const std::u16string& Text);
    // The input method's composition: its characters stand in the focused field's text from
    // ComposingBegin (ComposingLength of them) before they are committed; they are committed,
    // and the field hears onChanged, as the focus leaves it.
    std::string ComposingField;
    int32_t ComposingBegin = 0, ComposingLength = 0;
    // Puts Text in place of the composition (at the selection when none is open), with the caret
    // Caret characters into it (at its end when negative); an empty Text ends the composition.
    void Compose(const std::u16string& Text, int32_t Caret);
    void CommitComposition();
    // Keys that edit the focused field; false when the key does not.
    bool EditKey(uint16_t KeyCode);
    // The player's clipboard (owned by the player), and Control with a letter on the field that
    // holds the selection: select all, copy, cut, paste; false for other keys.
    const TSWFClipboard* Clipboard = nullptr;
    bool ClipboardKey(uint16_t KeyCode);
    // Scrolls the focused multiline field so that the line of its caret is shown.
    void ScrollToCaret();
    // The button or button-like clip that has the focus (path, "" for none); a field has it by
    // holding the selection.
    std::string FocusedButton;
    // Enter or Space pressed the focused button (path): the key that did, until it comes up.
    uint16_t ActivatingKey = 0;
    std::string ActivatedButton;
    // Runs the press (Down) or release of the button at Path as a click does, its states included.
    void ActivateButton(const std::string& Path, bool Down);
    // The yellow rectangle around the focused button or clip: shown once Tab or a script gives
    // it the focus; _focusrect (the global one, or the object's own) switches it off.
    bool FocusRect = true;
    bool FocusRectShown = false;
    // Set once a script of SWF 8 or later asks a clip for its box (getBounds, getRect): from then
    // on, in every movie, the box of a clip with nothing in it, taken to another clip's space,
    // reads 2^27 twips, not 2^27 - 1.
    bool BoundsRoundedUp = false;
    // The mouse hides a shown rectangle while the object keeps the focus: up to SWF 8 a move or
    // a press until a key goes down, from SWF 9 a press until the button comes up.
    bool FocusRectHidden = false;
    // A mouse move with the pointer off the focused button or clip takes the keyboard away from
    // it while it keeps the focus: it hears no keys and Enter and Space do not press it until the
    // pointer comes back onto it or Tab or a script gives the focus again.
    bool KeyFocusLost = false;
    // The box (stage twips) the focus rectangle is drawn around; false when none is shown.
    bool FocusRectBox(double Box[4]);
    // Whether the object's focus rectangle may show: its own _focusrect, else the global one.
    bool FocusRectAllowed(const TDisplayObject& Object) const;
    // Shows the rectangle of the object at Path, which has just taken the focus, when allowed.
    void ShowFocusRect(const std::string& Path);
    // The path of what has the focus: the focused button, or the field holding the selection
    // ("" for none).
    std::string FocusPath();
    // Tab and Shift+Tab: the focus goes to the next or previous editable text or button in
    // tabIndex order when any has one, else top to bottom and left to right; a field that takes
    // it has all its text selected.
    void MoveFocus(bool Back);
    // Queues the roll events of the pointer moving to the button or clip taking the focus, as
    // far as buttons go (none while the mouse is pressed).
    void HoverFocus(const std::string& Path);
    // Gives the button or edit text at Path the focus (an edit text with From..To selected).
    void FocusObject(const std::string& Path, int32_t From, int32_t To);
    // The built-in Selection and Stage objects, broadcasters whose listeners are their
    // _listeners arrays.
    std::shared_ptr<TAVMObject> SelectionObject;
    std::shared_ptr<TAVMObject> StageObject;
    // The Stage object's settings, the pointer's visibility and the view's size
    // (SWFPlayerAVMInput.cpp).
    TStageInput Input;
    // Stage listeners hear onResize; a render of another size calls ViewResized.
    void StageResized();
    void ViewResized(int32_t Width, int32_t Height);
    // Mouse listeners hear onMouseWheel (SWFPlayerAVMInput.cpp).
    void MouseWheelEvent(int32_t Delta, double X, double Y);
    // Keys that flip at each press (Caps Lock, Num Lock, Scroll Lock).
    std::vector<bool> KeysToggled = std::vector<bool>(256);
    // What had the focus when its handlers last ran, and whether they are running.
    std::string LastFocus;
    bool InFocusEvents = false;
    // When the focus has moved: onKillFocus(new) of what lost it, onSetFocus(old) of what took
    // it, and onSetFocus(old, new) of the Selection listeners. Handlers that move it again are
    // followed a few times, not forever. From a script (Selection.setFocus, hiding the focused
    // object) they run at once, within that script's action budget.
    void FocusEventsDue(bool FromScript = false);
    // A script hid the object at Path: when it or an object inside it has the focus, the focus
    // is lost.
    void FocusHidden(const std::string& Path);
    // The field at Path whose text typing changed ("" for none), for the onChanged of the field
    // and its listeners.
    std::string ChangedField;
    void ChangedEventDue(bool FromScript = false);
    // Fields (paths) whose scroll values onScroller reports: from when they get a listener or
    // an onScroller handler.
    std::vector<std::string> ScrollWatch;
    // scroll, maxscroll, hscroll and maxhscroll of the field at Path as scripts see them; false
    // when it is gone.
    bool FieldScrollValues(const std::string& Path, int32_t Values[4]);
    // Starts reporting the field at Path's scroll value changes, from their values now.
    void WatchScroller(const std::string& Path);
    // Calls onScroller(field) of the watched fields whose scroll values have changed, and of
    // their listeners.
    void ScrollerEventsDue();
    // Calls method Method of Object (an object or a clip or field by path) with Args.
    void CallMethodOf(const TAVMValue& Object, const std::string& Method, const std::vector<TAVMValue>& Args);

    // --- video (SWFPlayerVideo.cpp)
    // The frames of each video stream by stream id, in frame-number order.
    std::map<uint16_t, std::vector<const TSWFVideoFrame*>> VideoFrames;
    std::map<uint16_t, std::unique_ptr<TVideoDecoder, TVideoDecoderDeleter>> VideoDecoders;
    // The picture of stream StreamId at frame Frame (premultiplied ARGB, Width × Height), or none.
    const std::vector<uint32_t>* VideoPicture(uint16_t StreamId, int32_t Frame, int& Width, int& Height);
    // Placed videos' script objects (the Video class, SWFPlayerAVMNetStream.cpp) by the display
    // object's serial, made when a script first names one; undefined for what is not a video.
    std::map<uint32_t, std::shared_ptr<TAVMObject>> VideoObjects;
    std::shared_ptr<TAVMObject> VideoProto;
    TAVMValue VideoObjectOf(const TDisplayObject& Object);
    // The path of the placed video whose script object Value is, or "".
    std::string VideoPath(const TAVMValue& Value);
    // The picture of the stream attached to the video of serial Serial, and its smoothing;
    // Attached is false when no stream is, and the video shows its own frames.
    const std::vector<uint32_t>* AttachedVideoPicture(uint32_t Serial, int& Width, int& Height, bool& Smooth,
                                                      bool& Attached);

    // --- rendering (SWFPlayerRender.cpp)
    // Stage twips to bitmap pixels in the last render.
    TPlayerMatrix ViewMatrix;
    bool HasView = false;
    void Render(TBitmap& Bitmap, int32_t Width, int32_t Height, TSWFScaleMode Mode);
    // The last render showed the picture of the one before it, which it did not draw again.
    bool LastRenderSame = false;
    // The path of the topmost button whose hit area holds the bitmap pixel point (X, Y) of the
    // last render, or of a clip acting as a button whose content does; "" for none.
    std::string ButtonAt(double X, double Y);
    // Whether the fills and lines of the shapes of the clip at Path (and of the clips on it), or
    // what it draws, cover the stage point (X, Y) in twips: hitTest with its shape flag.
    bool ShapeHit(const std::string& Path, double X, double Y);
    // _droptarget of the clip at Dragged: the slash path of the clip whose shape or drawing is
    // topmost at the stage point (X, Y) in twips, Dragged and its clips left out; "" for none.
    // The clip a script last started dragging (startDrag), whose _droptarget that is.
    std::string DropTarget(const std::string& Dragged, double X, double Y);
    std::string LastDragged;
    // Dragging (SWFPlayerAVMInput.cpp): the clip that follows the pointer ("" for none), where its
    // registration point sits from the pointer (twips of its parent's space), the rectangle of
    // its parent's space (left, top, right, bottom in twips) that holds it when Constrained, and
    // the drop target of LastDragged, found where the pointer was when it last moved or dropped.
    struct TDrag {
        std::string Path;
        uint32_t Serial = 0;   // the clip's, so that another placed at its path later is not dragged
        double OffsetX = 0, OffsetY = 0;
        bool Constrained = false;
        double Rect[4] = {};
    } Drag;
    std::string DropTargetPath;
    // Starts dragging the clip at Path (ending any other drag); Rect (left, top, right, bottom in
    // pixels of the parent's space) constrains it when given. With LockCenter its registration
    // point goes to the pointer at once.
    void StartDrag(const std::string& Path, bool LockCenter, const double* Rect);
    void StopDrag();
    // Moves the dragged clip to follow the pointer and finds its drop target.
    void UpdateDrag();
};

// Paths found while it lives reach the display object a clip value holds (by its serial) where
// others on its display list share its name.
class TPreferClip {
public:
    TPreferClip(TSWFPlayerEngine& Engine, const TAVMValue& Clip) : E_(Engine), Saved_(Engine.PreferredSerial) {
        if (Clip.Kind == TAVMValue::Clip && Clip.Num > 0) E_.PreferredSerial = uint32_t(Clip.Num);
    }
    ~TPreferClip() { E_.PreferredSerial = Saved_; }
    TPreferClip(const TPreferClip&) = delete;
    TPreferClip& operator=(const TPreferClip&) = delete;

private:
    TSWFPlayerEngine& E_;
    uint32_t Saved_;
};

// The glyphs of an edit text showing Text (HTML when Html), laid out in its bounds from line
// Scroll (from 1) on; lines below the bounds are left out, and so are glyphs lying wholly beyond
// its left or right edge unless MaxScroll or Carets is asked for. MaxScroll, when given, takes the
// highest first line that still fills the field (all lines are then laid out). The lines are
// moved HScroll twips to the left. A field's lines are laid out once and kept on the engine while
// the definition's measures and formats, the text and the fonts stay the same; the glyphs and
// carets are then made for the lines asked for only.
std::vector<TTextGlyph> LayoutEditText(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit,
                                       const std::string& Text, bool Html, int32_t Scroll,
                                       int32_t* MaxScroll = nullptr, std::vector<TTextCaret>* Carets = nullptr,
                                       double HScroll = 0);
// What scripts read of an edit text's scrolling, from its layout as LayoutEditText keeps it (no
// layout is made while that stays the same): maxscroll, maxhscroll (the pixels beyond its right
// edge; 0 when its lines wrap) and bottomScroll when scrolled to Scroll.
struct TTextScrolls {
    int32_t MaxScroll = 1, MaxHScroll = 0, BottomScroll = 1;
};
TTextScrolls EditTextScrolls(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text,
                             bool Html, int32_t Scroll = 1);
// What textWidth and textHeight measure of an edit text (twips), from its kept layout as
// EditTextScrolls: the widest line from its first caret to the furthest its characters reach,
// and the lines' height (with the leading of a text of one line); and how many lines it has.
struct TTextExtent {
    double Width = 0, Height = 0;
    int32_t Lines = 0;
};
TTextExtent EditTextExtent(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text,
                           bool Html);
// The most pixels the lines of Edit, laid out unscrolled into Carets, can move to the left: the
// width beyond its right edge; 0 when its lines wrap.
int32_t MaxHScroll(const TSWFDefineEditText& Edit, const std::vector<TTextCaret>& Carets);
// Whether typing may enter Char into a field whose restrict property is Restrict.
bool RestrictAllows(const std::string& Restrict, char16_t Char);
// The characters LayoutEditText indexes: Text without its HTML tags, entities decoded, each line
// break one carriage return.
std::u16string EditTextChars(const std::string& Text, bool Html);
// The caret entry of character boundary Index; After when the caret stands after the entry's
// character rather than before it; none when the boundary is on no line laid out.
const TTextCaret* CaretEntry(const std::vector<TTextCaret>& Carets, int32_t Index, bool& After);
// Where the caret before character Index of an edit text stands (twips, the field's own space),
// from the carets LayoutEditText gave; false when it is scrolled out of the field.
bool CaretPlace(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::vector<TTextCaret>& Carets,
                int32_t Index, double& X, double& Top, double& Bottom);
// Where the caret of an edit text without text stands (twips, the field's own space): at the
// start of its first line, as tall as that line.
void EmptyFieldCaret(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, double& X, double& Top,
                     double& Bottom);

// Device text: a text in a font that the movie names but gives no outlines is drawn in the
// system's font of that name. A system face stands as a font tag made in memory (DefineFont3
// units, 20480 to the em, with layout) whose glyphs are added as characters are asked for, so
// that it is laid out and drawn as an embedded font is. Faces live as long as the engine.
//
// The face for Name ("_sans", "_serif", "_typewriter" or a family) in the style asked for; none
// when no system font can be opened.
const TSWFDefineFont2* DeviceFont(const TSWFPlayerEngine& Engine, const std::string& Name, bool Bold, bool Italic);
// The face and glyph that draw Code in a face DeviceFont gave, the glyph made on first use: a
// character the face lacks comes from the sans-serif face; the glyph is -1 when neither has it.
std::pair<const TSWFDefineFont2*, int> DeviceGlyph(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Face,
                                                   char16_t Code);
// The exact advance of a glyph of a system face (as DeviceGlyph gives them), in ems; -1 for others.
double DeviceGlyphAdvance(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Face, int Glyph);
// Whether a font tag of the movie has no glyph outlines at all, only names (and codes), so that
// what is written in it is device text.
bool IsDeviceFont(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font);
// What draws glyph Index of a static text in a device font: the character at Index of the font's
// code table (or of its DefineFontInfo's) in the system face of the font's name and style; no
// font when there is none.
std::pair<const TSWFDefineFont*, int> StaticDeviceGlyph(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font,
                                                        int Index);

// The pixels a filter list may reach beyond what it is applied to, at Scale pixels per stage
// pixel, at most kMaxFilterMargin.
constexpr int kMaxFilterMargin = 4096;
int FilterMargin(const TSWFFilterList& Filters, double Scale);
// Filter layers above this many pixels are drawn without their filters.
constexpr int64_t kMaxFilterPixels = 16ll * 1024 * 1024;
// The layer pixels, counted once for each filter applied to them, that filters are applied to in
// one render; layers beyond it are drawn without their filters. A movie that names many filters
// on large layers would otherwise take seconds for a frame.
constexpr int64_t kMaxFilterWork = 64ll * 1024 * 1024;
// Applies the filters in order to premultiplied ARGB pixels (rows StrideWords apart).
void ApplyFilters(uint32_t* Pixels, int Width, int Height, int StrideWords, const TSWFFilterList& Filters, double Scale);

// Draws the timeline Source (its own matrix and colour transform left out) into Target's
// premultiplied pixels under Matrix (source pixels to target pixels) and CxForm, within Clip (x,
// y, width, height in target pixels) when given, combined with what Target holds by BlendMode
// (1 to 14, as clips have them): BitmapData.draw, at the cost of the target's pixels, not the
// stage's. A source clip at SourcePath that a script masked shows through its mask.
void DrawIntoPixels(TSWFPlayerEngine& E, const TTimelineState& Source, TLoadedImage& Target, const TPlayerMatrix& Matrix,
                    const TPlayerCxForm& CxForm, const double* Clip, uint8_t BlendMode = 0,
                    const std::string& SourcePath = std::string());

// The path of a child of the timeline at Path.
std::string ChildPath(const std::string& Path, const std::string& Name);
// The path of the timeline that holds the object at Path ("/a/b" -> "/a", "/a" -> "/").
std::string ParentPath(const std::string& Path);
// The level a target name "_levelN" (any case) names, or -1; the path of a level's root ("/" for 0).
int32_t LevelNumber(std::string_view Name);
std::string LevelPath(int32_t Level);
// A clip path as _target gives it ("/_level1/a" -> "_level1/a") and in dot syntax ("_level1.a").
std::string TargetText(const std::string& Path);
std::string DottedPath(const std::string& Path);
