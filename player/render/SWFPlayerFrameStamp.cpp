// The stamp of a frame's picture: everything the painter reads to draw the display list, folded
// into one 64-bit number. Objects are folded in by value (matrices, colour transforms, states,
// what scripts drew, the pixels of images a script may change in place), definitions by address
// (they do not change while their movie is loaded; a movie loaded into a clip counts its serial
// up), and what scripts made and the stamp names by address is held by it.
#include "player/render/SWFPlayerFrameStamp.h"

#include <bit>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFObjectsVideo.h"

namespace {

class TStampFolder {
public:
    TStampFolder(TSWFPlayerEngine& Engine, std::vector<std::shared_ptr<const void>>& Held) : E(Engine), Held(Held) {}

    uint64_t Value = 0xCBF29CE484222325ull;
    bool Known = true;   // false once something is met whose look a stamp cannot tell

    void Add(uint64_t V) { Value = (Value ^ V) * 0x100000001B3ull ^ (Value >> 29); }
    void Add(double V) { Add(std::bit_cast<uint64_t>(V + 0.0)); }   // 0 and -0 alike
    void Add(const void* P) { Add(uint64_t(reinterpret_cast<uintptr_t>(P))); }
    void Add(const std::string& Text) {
        Add(uint64_t(Text.size()));
        AddBytes(Text.data(), Text.size());
    }
    void AddBytes(const void* Data, size_t Size) {
        const auto* bytes = static_cast<const unsigned char*>(Data);
        size_t i = 0;
        for (; i + 8 <= Size; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            Add(word);
        }
        if (i == Size) return;
        uint64_t tail = 0;
        std::memcpy(&tail, bytes + i, Size - i);
        Add(tail);
    }
    void Add(const TPlayerMatrix& M) {
        for (const double v : {M.A, M.B, M.C, M.D, M.TX, M.TY}) Add(v);
    }
    void Add(const TPlayerCxForm& C) {
        for (int i = 0; i < 4; ++i) {
            Add(C.Mult[i]);
            Add(C.Add[i]);
        }
    }
    // Pixels a BitmapData may change in place: by content, the first time the image is met. One
    // BitmapData attached to many clips is the same pixels each time: its address tells them, so
    // that a stamp passes over each image once however many clips show it.
    void Add(const TLoadedImage* Image) {
        Add(uint64_t(Image != nullptr));
        if (!Image) return;
        Add(uint64_t(uint32_t(Image->Width)) << 32 | uint32_t(Image->Height));
        if (FoldedImages.insert(Image).second)
            AddBytes(Image->Pixels.data(), Image->Pixels.size() * sizeof(uint32_t));
        else
            Add(static_cast<const void*>(Image));
    }

    void Timeline(const TTimelineState& T, int Nesting) {
        if (Nesting > 64) {
            Known = false;
            return;
        }
        const TTimelineState* outer = std::exchange(Current, &T);
        Add(T.Def);
        Add(uint64_t(T.CurrentFrame));
        Add(uint64_t(T.MovieSerial) << 1 | uint64_t(T.SmoothImage));
        Add(T.Image.get());
        Add(uint64_t(T.Drawing.size()));
        for (const TDrawCommand& c : T.Drawing) {
            Add(uint64_t(c.Kind) | uint64_t(c.Cap) << 8 | uint64_t(c.Join) << 16 | uint64_t(c.NoHScale) << 24 |
                uint64_t(c.NoVScale) << 25 | uint64_t(c.PixelHinting) << 26 | uint64_t(c.Color) << 32);
            for (const double v : {c.X, c.Y, c.CX, c.CY, c.Width, c.MiterLimit}) Add(v);
            Add(c.Paint.get());
            if (c.Paint) {
                Held.push_back(c.Paint);
                Add(c.Paint->Image.get());   // the bitmap of a bitmap fill is a BitmapData's
            }
        }
        Add(uint64_t(T.DisplayList.size()));
        for (const auto& [depth, object] : T.DisplayList) Object(object, Nesting);
        Current = outer;
    }

    void Object(const TDisplayObject& O, int Nesting) {
        Placement(O);
        Add(uint64_t(O.SnapshotSelected.size()));
        AddBytes(O.SnapshotSelected.data(), O.SnapshotSelected.size());
        Add(uint64_t(O.Beneath.size()));
        for (const TDisplayObject& beneath : O.Beneath) Object(beneath, Nesting);
        if (O.Sprite) {
            Timeline(*O.Sprite, Nesting + 1);
            return;
        }
        const auto found = E.Dictionary.find(O.CharacterId);
        const TSWFObject* character = found == E.Dictionary.end() ? nullptr : found->second;
        Add(character);
        if (dynamic_cast<const TSWFDefineVideoStream*>(character)) Known = false;   // frames come from a stream
        if (auto* edit = dynamic_cast<const TSWFDefineEditText*>(character)) Field(O, *edit);
    }

    // What an object's placement sets for drawing it, whatever it shows.
    void Placement(const TDisplayObject& O) {
        Add(uint64_t(uint32_t(O.Depth)) | uint64_t(O.CharacterId) << 32 | uint64_t(O.ClipDepth) << 48);
        Add(uint64_t(O.Serial) | uint64_t(O.Ratio) << 32 | uint64_t(O.Visible) << 48 | uint64_t(O.IsMask) << 49 |
            uint64_t(O.CacheAsBitmap) << 50 | uint64_t(O.HasOpaqueBackground) << 51 | uint64_t(O.HasScrollRect) << 52 |
            uint64_t(O.PendingRemoval) << 53);
        Add(uint64_t(O.ButtonState) | uint64_t(O.BlendMode) << 8 | uint64_t(O.OpaqueBackground) << 16 |
            uint64_t(O.SnapshotSelectColor & 0xFFFFFF) << 48 >> 8);
        Add(O.Matrix);
        Add(O.CxForm);
        if (O.HasScrollRect)
            for (const double v : O.ScrollRect) Add(v);
        Add(O.MaskPath);
        Add(O.Filters);
        if (O.ScriptFilters) Held.push_back(O.ScriptFilters);
        Add(uint64_t(uint8_t(O.Scale9)));
        if (O.Scale9 > 0)
            for (const double v : O.Scale9Grid) Add(v);
    }

    void Field(const TDisplayObject& O, const TSWFDefineEditText& Edit) {
        // A definition a script made or took for its own is changed in place: its look has no stamp.
        if (O.CharacterId > E.NextScriptId || (O.TextField && O.TextField->OriginId != 0)) {
            Known = false;
            return;
        }
        if (const TTextFieldState* f = O.TextField.get()) {
            Add(uint64_t(f->Border) | uint64_t(f->Background) << 1 | uint64_t(f->HTML) << 2 | uint64_t(f->HasText) << 3 |
                uint64_t(f->BorderColor) << 8 | uint64_t(f->BackgroundColor) << 32);
            Add(uint64_t(uint32_t(f->Scroll)) | uint64_t(uint32_t(f->HScroll)) << 32);
            Add(uint64_t(uint32_t(f->SelectionAnchor)) | uint64_t(uint32_t(f->SelectionCaret)) << 32);
        }
        // What it shows: its text, or the variable it is bound to.
        if (Current) {
            bool html = false;
            Add(E.FieldText(*Current, O, Edit, html));
            Add(uint64_t(html));
        } else {
            Known = false;
        }
    }

    // The timeline being walked, which holds the fields met: a bound field shows its variable.
    const TTimelineState* Current = nullptr;
    std::unordered_set<const TLoadedImage*> FoldedImages;

    TSWFPlayerEngine& E;
    std::vector<std::shared_ptr<const void>>& Held;
};

}  // namespace

bool FrameStamp(TSWFPlayerEngine& E, const TPlayerMatrix& View, int Width, int Height, uint64_t& Stamp,
                std::vector<std::shared_ptr<const void>>& Held) {
    std::vector<std::shared_ptr<const void>> held;
    TStampFolder folder(E, held);
    folder.Add(uint64_t(uint32_t(Width)) << 32 | uint32_t(Height));
    folder.Add(View);
    folder.Add(uint64_t(E.Quality) | uint64_t(uint32_t(E.Background)) << 8);
    folder.Add(uint64_t(E.Dictionary.size()));
    folder.Placement(E.RootPlacement);
    folder.Timeline(E.Root, 0);
    folder.Current = &E.Root;   // levels are drawn as objects of the root's list
    for (const auto& [level, object] : E.Levels) {
        folder.Add(uint64_t(uint32_t(level)));
        folder.Object(object, 0);
    }
    double box[4];
    const bool focus = E.FocusRectBox(box);
    folder.Add(uint64_t(focus));
    if (focus)
        for (const double v : box) folder.Add(v);
    Stamp = folder.Value;
    Held = std::move(held);
    return folder.Known;
}
