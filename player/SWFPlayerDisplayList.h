// The display list: the characters placed on a timeline by depth, the playing timelines, and what
// scripts drew on clips. The renderer reads it; the frame loop and the interpreter change it.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/SWFPlayerBasics.h"
#include "player/SWFPlayerValues.h"
#include "player/text/SWFPlayerTextState.h"

struct TScriptFilters;
struct TTimelineState;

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
    // scale9Grid as a script set it (x0, y0, x1, y1, twips), in place of the grid its character
    // has from a DefineScalingGrid: -1 while no script set it (the character's holds), 0 cleared
    // (none holds), 1 Scale9Grid.
    int8_t Scale9 = -1;
    double Scale9Grid[4] = {0, 0, 0, 0};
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
    // On a clip taken off or emptied: its unload handlers are queued, and it is not taken off again.
    bool Unloaded = false;
    // Other characters at this depth, drawn beneath this one, lowest first: a PlaceObject of the
    // first tag version adds a shape, static text, bitmap or morph to what stands at a depth (on
    // top) and its RemoveObject names which character goes; a PlaceObject2 of a movie before
    // SWF 6 adds any character at the bottom, clips included, which scripts find by name.
    std::vector<TDisplayObject> Beneath;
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
    // Line: the clip's bounds reach out from the line by its whole width, as movies before SWF 8
    // measure them, or by half of it, the stroke's own edge, from SWF 8 on.
    bool WholeWidthBounds = false;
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
    double DrawLineWidth = -1;                     // twips: the width of Drawing's line style (below 0: none)
    std::shared_ptr<const TLoadedImage> Image;     // loadMovie of an image: drawn at the origin
    bool SmoothImage = true;                       // Image drawn smoothed (attachBitmap may say not)
    std::string Url;                               // the movie loaded into it (a file: URL), or ""
    int64_t Bytes = 0;                             // and that movie's size
    uint8_t SWFVersion = 0;                        // and its SWF version (0: an image)
    uint32_t MovieSerial = 0;                      // counted up as each new movie comes into it
    // _lockroot: a movie loaded into the clip has the clip as its _root. The clip's own setting,
    // which a movie loaded into it keeps; no property of its script object.
    bool LockRoot = false;
    // A clip a load into failed has no frames, and -1 loaded, until the next load; one whose
    // content was unloaded has none either.
    enum class TContent : uint8_t { Frames, LoadFailed, Unloaded };
    TContent Content = TContent::Frames;
};

// The display-list depth of a script's depth 0: the timeline's tags place below it, scripts'
// clips (attachMovie, createEmptyMovieClip, duplicateMovieClip) at it and above.
constexpr int32_t kScriptDepthBase = 16384;
// The highest depth swapDepths and getInstanceAtDepth take (as scripts count them), and the
// display-list depth from which removeMovieClip leaves a clip in place.
constexpr int32_t kMaxScriptDepth = 2130690044;
constexpr int32_t kMaxRemovableDepth = 2130706416;
