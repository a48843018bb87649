// What scripts reach of the stage: the members, properties and methods of movie clips and edit
// texts, the timeline actions that move them, and the built-in objects of the stage (Key, Mouse,
// Selection, Color) with the interval timers.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string_view>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/text/SWFPlayerText.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"

namespace {
using TValue = TAVMValue;

// The names of the rendering qualities, in the order of TSWFQuality.
const char* const kQualityNames[] = {"LOW", "MEDIUM", "HIGH", "BEST"};

// The names of blend modes by number (1 to 14); 0 reads as "normal" too.
const char* const kBlendModes[] = {"normal", "normal",   "layer",  "multiply", "screen",  "lighten",
                                   "darken", "difference", "add",   "subtract", "invert",  "alpha",
                                   "erase",  "overlay",  "hardlight"};

// The inverse of M; the identity's when M cannot be inverted.
TPlayerMatrix Inverse(const TPlayerMatrix& M) {
    const double det = M.A * M.D - M.B * M.C;
    TPlayerMatrix inverse;
    if (det == 0 || !std::isfinite(det)) return inverse;
    inverse.A = M.D / det;
    inverse.B = -M.B / det;
    inverse.C = -M.C / det;
    inverse.D = M.A / det;
    inverse.TX = (M.C * M.TY - M.D * M.TX) / det;
    inverse.TY = (M.B * M.TX - M.A * M.TY) / det;
    return inverse;
}

void Transform(const TPlayerMatrix& M, double& X, double& Y) {
    const double x = M.A * X + M.C * Y + M.TX, y = M.B * X + M.D * Y + M.TY;
    X = x;
    Y = y;
}

// Calls Visit with every display object on T and on the clips below it.
void ForEachObject(TTimelineState& T, const std::function<void(TDisplayObject&)>& Visit, int Nesting = 0) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    for (auto& [depth, object] : T.DisplayList) {
        Visit(object);
        if (object.Sprite) ForEachObject(*object.Sprite, Visit, Nesting + 1);
    }
}

// Widens Box (x0, y0, x1, y1) to take in Part; the first part sets it (Any tells whether one has).
void UniteBox(double Box[4], const double Part[4], bool& Any) {
    if (!Any) std::copy(Part, Part + 4, Box);
    Box[0] = std::min(Box[0], Part[0]);
    Box[1] = std::min(Box[1], Part[1]);
    Box[2] = std::max(Box[2], Part[2]);
    Box[3] = std::max(Box[3], Part[3]);
    Any = true;
}

// The box (x0, y0, x1, y1) Own (a box in a clip's own space) covers under M.
void TransformBox(const TPlayerMatrix& M, const double Own[4], double Box[4]) {
    bool first = true;
    for (const double x : {Own[0], Own[2]})
        for (const double y : {Own[1], Own[3]}) {
            const double tx = M.A * x + M.C * y + M.TX, ty = M.B * x + M.D * y + M.TY;
            if (first) {
                Box[0] = Box[2] = tx;
                Box[1] = Box[3] = ty;
                first = false;
            }
            Box[0] = std::min(Box[0], tx);
            Box[1] = std::min(Box[1], ty);
            Box[2] = std::max(Box[2], tx);
            Box[3] = std::max(Box[3], ty);
        }
}

// The box (x0, y0, x1, y1) Object covers under M; the root places no character, so its box is
// that of what is on it. False when it shows nothing.
bool PlacedBounds(TSWFPlayerEngine& E, const TDisplayObject& Object, const TPlayerMatrix& M, double Box[4]) {
    if (&Object != &E.RootPlacement) return E.ObjectBounds(Object, M, Box);
    bool any = false;
    double part[4];
    for (auto& [depth, child] : E.Root.DisplayList)
        if (E.ObjectBounds(child, M * child.Matrix, part)) UniteBox(Box, part, any);
    return any;
}

// The script's _xscale, _yscale and _rotation of Object: those a script set while its matrix
// is unchanged since, else those the matrix shows.
void ScaleAndTurn(const TDisplayObject& Object, double Values[3]) {
    const TPlayerMatrix& m = Object.Matrix;
    const TPlayerMatrix& s = Object.ScaledMatrix;
    if (Object.HasScriptScale && m.A == s.A && m.B == s.B && m.C == s.C && m.D == s.D) {
        std::copy(Object.ScriptScale, Object.ScriptScale + 3, Values);
        return;
    }
    Values[0] = std::hypot(m.A, m.B) * 100;
    Values[1] = std::hypot(m.C, m.D) * 100;
    Values[2] = std::atan2(m.B, m.A) * 180 / M_PI;
}

// Whether Name names the clip member Member (as the class writes it): in any case up to SWF 6,
// exactly from SWF 7 on, where names are case-sensitive.
bool IsMember(const TSWFPlayerEngine& E, const std::string& Name, std::string_view Member) {
    if (E.Version >= 7) return Name == Member;
    return Name.size() == Member.size() &&
           std::equal(Name.begin(), Name.end(), Member.begin(), [](char A, char B) {
               return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
           });
}

// A position in twips as a placement holds it: a 32-bit integer, the lowest one when out of range.
double PositionTwips(double Pixels) {
    const double twips = std::trunc(Pixels * 20);
    return std::fabs(twips) < 2147483648.0 ? twips : -2147483648.0;
}

}  // namespace

bool TAVMInterpreter::BaseGone() {
    if (const TDisplayObject* base = E.FindDisplayObject(ThisPath); base && base->Serial == BaseSerial)
        return base->PendingRemoval && !KeptBaseRuns;
    // Renamed or moved rather than taken off: still on a timeline somewhere.
    bool found = false;
    ForEachObject(E.Root, [&](TDisplayObject& Object) {
        found = found || (Object.Serial == BaseSerial && (!Object.PendingRemoval || KeptBaseRuns));
    });
    return !found;
}

int32_t TAVMInterpreter::ScriptDepth(double Depth) {
    // Script depths count from the first depth the timeline tags do not use; a depth is taken
    // as a 32-bit integer (fraction dropped, wrapped), then moved past the timeline's depths.
    return int32_t(std::min<int64_t>(int64_t(avmlib::ToInt32(Depth)) + kScriptDepthBase, INT32_MAX));
}

int32_t TAVMInterpreter::FrameIndex(double Number) {
    // Frame numbers beyond the int range are clamped before they become an index.
    if (!std::isfinite(Number)) return 0;
    return int32_t(std::clamp(Number, -2147483647.0, 2147483647.0) - 1);
}

TValue TAVMInterpreter::GetClipMember(const std::string& Path, const std::string& Name, bool& Found) {
    const std::string key = LowerCase(Name);
    Found = true;
    static const char* const properties[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes",
                                             "_alpha", "_visible", "_width", "_height", "_rotation", "_target",
                                             "_framesloaded", "_name"};
    for (int i = 0; i < int(std::size(properties)); ++i)
        if (key == properties[i]) {
            // A text field has no frames: those names are no properties of it.
            if ((i == 4 || i == 5 || i == 12) && !E.FindTimeline(Path))
                if (const TDisplayObject* object = E.FindDisplayObject(Path); object && object->TextField) {
                    Found = false;
                    return TValue();
                }
            return GetProperty(Path, i);
        }
    if (key == "_xmouse" || key == "_ymouse") return GetProperty(Path, key == "_xmouse" ? 20 : 21);
    if (key == "_parent" && E.Version >= 5) {
        const std::string parent = ResolvePath(Path, "_parent");
        return parent.empty() ? TValue() : TValue::MakeClip(parent);
    }
    if (key == "_focusrect") {
        // SWF 5 has the global one only, which every object reads as 1 or 0. Later the root's
        // is the global one; a button's or clip's is null until a script sets it.
        if (E.Version < 6) return TValue::MakeNumber(E.FocusRect ? 1 : 0);
        if (Path == "/") return TValue::MakeBool(E.FocusRect);
        const TDisplayObject* object = E.FindDisplayObject(Path);
        if (!object) return TValue();
        return object->FocusRect < 0 ? NullValue() : TValue::MakeBool(object->FocusRect != 0);
    }
    if (IsMember(E, Name, "tabIndex")) {
        // Undefined until a script sets it. (tabEnabled and tabChildren are plain properties
        // that the tab order reads.)
        const TDisplayObject* object = Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path);
        if (!object) return TValue();
        return std::isnan(object->TabIndex) ? TValue() : TValue::MakeNumber(object->TabIndex);
    }
    if (IsMember(E, Name, "transform") && E.Version >= 8) return ClipTransform(*this, Path);
    if (IsMember(E, Name, "filters") && E.Version >= 8) return ClipFilters(*this, Path);
    if (key == "_quality") return TValue::MakeString(kQualityNames[size_t(E.Quality)]);
    if (key == "_highquality")
        // Anti-aliasing on or off: MEDIUM counts as off, as LOW does.
        return TValue::MakeNumber(E.Quality == TSWFQuality::Best ? 2 : E.Quality == TSWFQuality::High ? 1 : 0);
    if (key == "_soundbuftime") return TValue::MakeNumber(E.SoundBufferTime);
    if (key == "_url") return TValue::MakeString(E.ClipURL(Path));
    if (key == "_droptarget") {
        // Where the clip last dragged was dropped (or is over while dragged); "" for others.
        if (E.LastDragged.empty() || LowerCase(E.LastDragged) != LowerCase(Path)) return TValue::MakeString("");
        return TValue::MakeString(E.DropTargetPath);
    }
    if (const TDisplayObject* object = Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path);
        object && (object->Sprite || Path == "/") && E.Version >= 8) {
        // Display settings of a clip, the root's too (until a script sets one of these names on
        // it), from SWF 8.
        if (IsMember(E, Name, "blendMode"))
            return TValue::MakeString(object->BlendMode < std::size(kBlendModes) ? kBlendModes[object->BlendMode] : "");
        if (IsMember(E, Name, "cacheAsBitmap")) return TValue::MakeBool(object->CacheAsBitmap);
        if (IsMember(E, Name, "opaqueBackground"))
            return object->HasOpaqueBackground ? TValue::MakeNumber(double((object->OpaqueBackground & 0xFF) << 16 |
                                                                           (object->OpaqueBackground & 0xFF00) |
                                                                           (object->OpaqueBackground >> 16 & 0xFF)))
                                               : TValue();
        if (IsMember(E, Name, "scrollRect") && object->HasScrollRect)
            return NewRectangle(*this, object->ScrollRect[0] / 20, object->ScrollRect[1] / 20, object->ScrollRect[2] / 20,
                                object->ScrollRect[3] / 20);
        // A copy of the grid: changing the rectangle read changes nothing until it is set again.
        if (double grid[4]; IsMember(E, Name, "scale9Grid") && E.ScalingGridOf(*object, grid))
            return NewRectangle(*this, grid[0] / 20, grid[1] / 20, (grid[2] - grid[0]) / 20, (grid[3] - grid[1]) / 20);
    }
    // Settings a button or field has until a script sets them: enabled and useHandCursor are on
    // (a clip reads them from MovieClip.prototype).
    if (key == "enabled" || key == "usehandcursor") {
        const TDisplayObject* object = Path == "/" ? nullptr : E.FindDisplayObject(Path);
        const auto character = object ? E.Dictionary.find(object->CharacterId) : E.Dictionary.end();
        const bool button = character != E.Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(character->second);
        if (button || !E.FindTimeline(Path)) return TValue::MakeBool(true);
    }
    TTimelineState* timeline = E.FindTimeline(Path);
    if (key == "_lockroot") return TValue::MakeBool(timeline && timeline->LockRoot);
    TDisplayObject* object = timeline ? nullptr : E.FindDisplayObject(Path);
    // The root, the levels (_level alone is _level0) and (from SWF 6) _global, as members of a
    // clip, a field or a button.
    // Unlike the properties, these names are matched as written from SWF 7, and SWF 4 has none.
    if (const std::string named = E.Key(Name); E.Version >= 5 && (timeline || object)) {
        if (named == "_root") return TValue::MakeClip(E.RootOf(Path));
        if (named == "_level") return TValue::MakeClip(LevelPath(0));   // a level of no number: _level0
        if (named == "_global" && E.Version >= 6) return ObjectValue(E.GlobalObject());
        const bool levelName = named.starts_with("_level") || named.starts_with("_flash");
        if (const int32_t level = levelName ? LevelOrFlashNumber(named) : -1;
            level == 0 || (level > 0 && E.FindLevel(LevelPath(level))))
            return TValue::MakeClip(LevelPath(level));
    }
    if (!timeline) {
        if (object && object->TextField) return GetFieldMember(*object, Path, key, Found);
        Found = false;
        return TValue();
    }
    TValue child = ChildObject(*timeline, Path, E.Key(Name));
    Found = child.Kind != TValue::Undefined;
    return child;
}

bool TAVMInterpreter::SetClipMember(const std::string& Path, const std::string& Name, const TValue& Value) {
    const std::string key = LowerCase(Name);
    static const std::map<std::string, int> settable = {{"_x", 0},       {"_y", 1},       {"_xscale", 2},
                                                        {"_yscale", 3},  {"_alpha", 6},   {"_visible", 7},
                                                        {"_width", 8},   {"_height", 9},  {"_rotation", 10},
                                                        {"_name", 13}};
    if (auto property = settable.find(key); property != settable.end()) {
        SetProperty(Path, property->second, Value);
        return true;
    }
    if (IsMember(E, Name, "_lockroot")) {
        // Kept by the clip as a boolean, which is what locks its root.
        if (TTimelineState* timeline = E.FindTimeline(Path)) timeline->LockRoot = ToBool(Value);
        return true;
    }
    if (key == "_focusrect") {
        const bool unset = Value.Kind == TValue::Undefined || Value.Kind == TValue::Null;
        // SWF 5 has the global one only: any object's sets it to whether the value is a number
        // other than 0. What is no number (null, undefined, NaN) leaves it; an object is 0.
        if (E.Version < 6) {
            if (Value.Kind == TValue::Object) E.FocusRect = false;
            else if (const double n = unset ? NAN : ToNumber(Value); !std::isnan(n)) E.FocusRect = n != 0;
            return true;
        }
        // The root's is the global one, which null and undefined leave as it is.
        if (Path == "/") {
            if (!unset) E.FocusRect = ToBool(Value);
        } else if (TDisplayObject* object = E.FindDisplayObject(Path)) object->FocusRect = unset ? -1 : ToBool(Value);
        return true;
    }
    if (IsMember(E, Name, "tabIndex")) {
        // A signed 32-bit integer; what is no number becomes the lowest one.
        TDisplayObject* object = Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path);
        if (!object) return true;
        // A field's is an unsigned 32-bit integer instead, what is no number being 0.
        const double n = ToNumber(Value);
        if (Value.Kind == TValue::Undefined || Value.Kind == TValue::Null) object->TabIndex = std::nan("");
        else if (object->TextField) object->TabIndex = double(avmlib::ToUint32(std::isfinite(n) ? n : 0));
        else object->TabIndex = std::isfinite(n) ? double(avmlib::ToInt32(n)) : -2147483648.0;
        return true;
    }
    if (key == "_quality") {
        // LOW, MEDIUM, HIGH or BEST by name (any case); another text leaves it.
        const std::string quality = UpperCase(ToString(Value));
        for (size_t i = 0; i < std::size(kQualityNames); ++i)
            if (quality == kQualityNames[i]) E.Quality = TSWFQuality(i);
        return true;
    }
    if (key == "_highquality" || key == "_soundbuftime") {
        // Numbers: what is no number leaves them. _highquality is 2 and more for BEST, any
        // other but 0 for HIGH (a negative one too); the buffer time is whole seconds, an
        // infinite or out-of-range one the smallest 32-bit integer, as the original truncates it.
        // (A text that is no number is none in SWF 4 too.)
        const double n = Value.Kind == TValue::String ? avmlib::StringToNumber(Value.Str, avmlib::TAVMOptions{7})
                         : Value.Kind == TValue::Undefined || Value.Kind == TValue::Null ? NAN
                                                                                          : ToNumber(Value);
        if (std::isnan(n)) return true;
        if (key == "_highquality")
            E.Quality = n >= 2 ? TSWFQuality::Best : n != 0 ? TSWFQuality::High : TSWFQuality::Low;
        else
            E.SoundBufferTime = int32_t(avmlib::WholeInt32(n));
        return true;
    }
    if (key == "_url" || key == "_droptarget") return true;   // read-only here
    // Read-only: setting them changes nothing, nor makes a variable of the name.
    if (key == "_currentframe" || key == "_totalframes" || key == "_framesloaded" || key == "_target" ||
        key == "_xmouse" || key == "_ymouse")
        return true;
    if (TDisplayObject* object = Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path);
        object && (object->Sprite || Path == "/") && E.Version >= 8 &&
        (IsMember(E, Name, "blendMode") || IsMember(E, Name, "cacheAsBitmap") || IsMember(E, Name, "opaqueBackground"))) {
        if (IsMember(E, Name, "cacheAsBitmap")) {
            object->CacheAsBitmap = ToBool(Value);
        } else if (IsMember(E, Name, "opaqueBackground")) {
            const double n = ToNumber(Value);
            object->HasOpaqueBackground = Value.Kind != TValue::Undefined && Value.Kind != TValue::Null && std::isfinite(n);
            const uint32_t rgb = object->HasOpaqueBackground ? avmlib::ToUint32(n) : 0;
            object->OpaqueBackground = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u;
        } else if (Value.Kind == TValue::Undefined) {
            object->BlendMode = 1;   // undefined is normal again
        } else if (Value.Kind == TValue::String) {
            // A name of a mode as written; an unknown name leaves the mode as it is.
            for (uint8_t mode = 1; mode < std::size(kBlendModes); ++mode)
                if (Value.Str == kBlendModes[mode]) object->BlendMode = mode;
        } else {
            // A number as a 32-bit integer: 1 to 14 the modes, one beyond them a mode with no
            // name (read as ""), 0 and below leave the mode as it is.
            const int32_t n = avmlib::ToInt32(ToNumber(Value));
            if (n >= 1) object->BlendMode = uint8_t(std::min<int32_t>(n, int32_t(std::size(kBlendModes))));
        }
        return true;
    }
    // A rectangle object (x, y, width, height in pixels) or anything else to remove it: the
    // scroll rectangle of any display object, the scaling grid of a clip or button.
    if (TDisplayObject* object = E.Version >= 8 && (IsMember(E, Name, "scrollRect") || IsMember(E, Name, "scale9Grid"))
                                     ? Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path)
                                     : nullptr;
        object && (IsMember(E, Name, "scrollRect") || E.TimelineOf(*object))) {
        double rect[4];
        const char* const names[] = {"x", "y", "width", "height"};
        bool valid = Value.Kind == TValue::Object;
        for (int i = 0; i < 4 && valid; ++i) {
            rect[i] = ToNumber(GetMember(Value, names[i]));
            valid = std::isfinite(rect[i]) && std::fabs(rect[i]) < 1e7;
        }
        valid = valid && rect[2] >= 0 && rect[3] >= 0;
        if (IsMember(E, Name, "scrollRect")) {
            object->HasScrollRect = valid;
            for (int i = 0; i < 4 && valid; ++i) object->ScrollRect[i] = rect[i] * 20;
        } else {
            // The grid as corners; one the clip's own DefineScalingGrid gave is replaced too.
            object->Scale9 = int8_t(valid);
            if (valid)
                for (int i = 0; i < 4; ++i) object->Scale9Grid[i] = (i < 2 ? rect[i] : rect[i - 2] + rect[i]) * 20;
        }
        return true;
    }
    if (IsMember(E, Name, "transform") && E.Version >= 8) {
        SetClipTransform(*this, Path, Value);
        return true;
    }
    if (IsMember(E, Name, "filters") && E.Version >= 8) {
        SetClipFilters(*this, Path, Value);
        return true;
    }
    if (E.FindTimeline(Path)) return false;
    // A field's other names are its object's properties.
    if (TDisplayObject* object = E.FindDisplayObject(Path); object && object->TextField)
        return SetFieldMember(*object, Path, key, Value);
    return true;
}

TValue TAVMInterpreter::GetProperty(const std::string& Path, int Index) {
    if (Index == 17) {   // _focusrect, the global one
        bool found = false;
        return GetClipMember("/", "_focusrect", found);
    }
    TTimelineState* timeline = E.FindTimeline(Path);
    TDisplayObject* object = Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path);
    if (!timeline && !object) return TValue();
    static const TTimelineState none;
    if (!timeline) timeline = const_cast<TTimelineState*>(&none);
    const TPlayerMatrix m = object ? object->Matrix : TPlayerMatrix();
    switch (Index) {
        case 0: case 1: {
            // A field stands where its box's top left corner is.
            double boxX = 0, boxY = 0;
            if (object) FieldBoxOffset(E, *object, boxX, boxY);
            return TValue::MakeNumber((Index == 0 ? m.TX + boxX : m.TY + boxY) / 20.0);
        }
        case 2: case 3: case 10: {
            double values[3];
            if (object) ScaleAndTurn(*object, values);
            // SWF 4 reads a turn of 90 degrees from an x axis of no length.
            if (object && Index == 10 && E.Version < 5 && m.A == 0 && m.B == 0) return TValue::MakeNumber(90);
            return TValue::MakeNumber(object ? values[Index == 10 ? 2 : Index - 2] : Index == 10 ? 0 : 100);
        }
        case 4:
            // A clip a script made empty stands before its one frame until something fills it.
            if ((timeline->Def == &E.EmptyTimeline && !timeline->Image && timeline->Url.empty()) ||
                timeline->Content != TTimelineState::TContent::Frames)
                return TValue::MakeNumber(0);
            // No further than the frames its header states.
            return TValue::MakeNumber(
                timeline->Def ? std::min(timeline->CurrentFrame + 1, timeline->Def->StatedFrames()) : timeline->CurrentFrame + 1);
        case 5: case 12:
            if (timeline->Content != TTimelineState::TContent::Frames)
                return TValue::MakeNumber(Index == 12 && timeline->Content == TTimelineState::TContent::LoadFailed ? -1 : 0);
            return TValue::MakeNumber(timeline->Def ? timeline->Def->StatedFrames() : 0);
        case 6: return TValue::MakeNumber(object ? object->CxForm.Mult[3] * 100 : 100);
        case 7: return TValue::MakeBool(object ? object->Visible : true);
        case 8: case 9: {
            double box[4];
            if (!object || !PlacedBounds(E, *object, m, box)) return TValue::MakeNumber(0);
            for (double& edge : box) edge = std::round(std::clamp(edge, -1e15, 1e15));
            return TValue::MakeNumber((Index == 8 ? box[2] - box[0] : box[3] - box[1]) / 20.0);
        }
        case 11: return TValue::MakeString(TargetText(Path));
        case 13: return TValue::MakeString(object ? ScriptNameOf(object->Name) : "");
        case 14: {   // _droptarget, as the clip's member gives it
            bool found = false;
            return GetClipMember(Path, "_droptarget", found);
        }
        case 16: case 18: case 19: {   // _highquality, _soundbuftime, _quality
            bool found = false;
            return GetClipMember(Path, Index == 16 ? "_highquality" : Index == 18 ? "_soundbuftime" : "_quality", found);
        }
        case 20: case 21: {
            double x, y;
            E.MouseIn(Path, x, y);
            return TValue::MakeNumber(Index == 20 ? x : y);
        }
        default: return TValue();
    }
}

void TAVMInterpreter::SetProperty(const std::string& Path, int Index, const TValue& Value) {
    if (Index == 17) {
        // SWF 4 has no booleans: a number (or a text of one) sets it, anything else leaves it.
        if (E.Version < 5) {
            const double n = Value.Kind == TValue::String ? avmlib::StringToNumber(Value.Str, avmlib::TAVMOptions{7})
                             : Value.Kind == TValue::Undefined || Value.Kind == TValue::Null ? NAN
                                                                                              : ToNumber(Value);
            if (!std::isnan(n)) E.FocusRect = n != 0;
        } else if (Value.Kind == TValue::Object) {
            // In every later version the action sets the global one as SWF 5 does: an object
            // is 0, what is no number leaves it, any other number shows focus rectangles.
            E.FocusRect = false;
        } else if (const double n = Value.Kind == TValue::Undefined || Value.Kind == TValue::Null ? NAN : ToNumber(Value);
                   !std::isnan(n)) {
            E.FocusRect = n != 0;
        }
        return;
    }
    if (Index == 16 || Index == 18 || Index == 19) {   // the player's own, whatever the clip
        SetClipMember(Path, Index == 16 ? "_highquality" : Index == 18 ? "_soundbuftime" : "_quality", Value);
        return;
    }
    TDisplayObject* object = Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path);
    if (!object) return;
    if (Index == 13) {
        // The parent's list files the clip under its new name.
        if (TTimelineState* parent = E.FindLevel(Path) ? nullptr : E.FindTimeline(ResolvePath(Path, "_parent")))
            parent->DisplayList.Renamed(object->Depth);
        E.NoteRenamed(*object, Path);
        // From SWF 7 a name set to NaN is "0", as the original converts the number for it.
        object->Name = E.Version >= 7 && Value.Kind == TValue::Number && std::isnan(Value.Num) ? "0" : ToString(Value);
        // A clip on a timeline renamed "" is still found as itself, by a hidden name.
        if (object->Name.empty() && object != &E.RootPlacement && !E.FindLevel(Path))
            object->Name = HiddenName(++E.SerialCounter);
        return;
    }
    // The number a display property is set to: undefined, null and an object whose valueOf gives
    // no primitive are no number, which leaves the property as it is.
    double n = NAN;
    if (Value.Kind == TValue::Object && Value.Obj) {
        const TValue method = GetMember(Value, "valueOf");
        const TValue primitive = method.Kind == TValue::Object && method.Obj && method.Obj->IsFunction()
                                     ? CallFunction(method, Value, {}) : TValue();
        if (primitive.Kind != TValue::Object && primitive.Kind != TValue::Clip && primitive.Kind != TValue::Undefined &&
            primitive.Kind != TValue::Null)
            n = ToNumber(primitive);
    } else if (E.Version < 5 && Value.Kind == TValue::String) {
        // A text sets it only when all of it is a number ("10x", "" and "#ERROR#" are none), in
        // SWF 4 too, whose arithmetic reads "10x" as 10.
        n = avmlib::StringToNumber(Value.Str, avmlib::TAVMOptions{7});
    } else if (Value.Kind != TValue::Undefined && Value.Kind != TValue::Null) {
        n = ToNumber(Value);
    }
    if (std::isnan(n)) return;
    const bool finite = std::isfinite(n);
    if (Index <= 3 || Index == 6 || (Index >= 8 && Index <= 10)) object->ScriptTransformed = true;
    switch (Index) {
        // A position is kept in whole twips, as a placement holds it.
        case 0: case 1: {
            double boxX = 0, boxY = 0;
            FieldBoxOffset(E, *object, boxX, boxY);
            if (Index == 0) object->Matrix.TX = PositionTwips(n) - boxX;
            else object->Matrix.TY = PositionTwips(n) - boxY;
            break;
        }
        case 2: case 3: case 10: {
            // The three are kept as set, and the matrix made from them: a scale stretches its
            // axis (a skew the placement gave stays), a turn turns both axes. The matrix stays
            // finite, within what a placement can hold.
            double values[3];
            ScaleAndTurn(*object, values);
            const int which = Index == 10 ? 2 : Index - 2;
            const double before = values[which];
            values[which] = Index == 10 ? (finite ? std::fmod(n, 360.0) : NAN) : n;
            // A turn reads back within -180 to 180 degrees.
            if (Index == 10 && values[2] > 180) values[2] -= 360;
            if (Index == 10 && values[2] < -180) values[2] += 360;
            TPlayerMatrix& m = object->Matrix;
            // A scale is held in 16.16 fixed point: no more than 32768 either way.
            const double xScale = std::clamp(values[0], -3276800.0, 3276800.0) / 100;
            const double yScale = std::clamp(values[1], -3276800.0, 3276800.0) / 100;
            const double turn = std::isfinite(values[2]) ? values[2] * M_PI / 180 : std::atan2(m.B, m.A);
            // A turn keeps the angle between the axes: the y axis turns with the x axis, each
            // read as its scale's sign points it.
            double skew = 0;
            if (Index == 10 && std::hypot(m.C, m.D) > 0 && std::hypot(m.A, m.B) > 0) {
                const double xSign = values[0] < 0 ? -1 : 1, ySign = values[1] < 0 ? -1 : 1;
                skew = std::atan2(-m.C * ySign, m.D * ySign) - std::atan2(m.B * xSign, m.A * xSign);
            }
            double& p = Index == 2 ? m.A : m.C;
            double& q = Index == 2 ? m.B : m.D;
            if (Index != 10 && before != 0 && std::isfinite(before) && std::hypot(p, q) > 0) {
                // The axis takes the new length, measured against the length it holds (which
                // the fixed point may have cut), turned about when the scale changes sign.
                const double factor = (Index == 2 ? xScale : yScale) / (before < 0 ? -std::hypot(p, q) : std::hypot(p, q));
                p *= factor;
                q *= factor;
            } else if (Index == 2 || (Index == 10 && finite)) {
                m.A = xScale * std::cos(turn);
                m.B = xScale * std::sin(turn);
            }
            if (Index == 3 && !(before != 0 && std::isfinite(before) && std::hypot(m.C, m.D) > 0)) {
                m.C = -yScale * std::sin(turn);
                m.D = yScale * std::cos(turn);
            } else if (Index == 10 && finite) {
                m.C = -yScale * std::sin(turn + skew);
                m.D = yScale * std::cos(turn + skew);
            }
            // The matrix is held in 16.16 fixed point (cut toward zero), as a placement holds
            // it: a turn of a quarter leaves no trace of the axis it turned away from.
            for (double* factor : {&m.A, &m.B, &m.C, &m.D}) *factor = std::trunc(*factor * 65536) / 65536;
            if (E.Version < 5) {
                // SWF 4 keeps the matrix alone and reads the scales and the turn back from it.
                object->HasScriptScale = false;
                break;
            }
            object->HasScriptScale = true;
            std::copy(values, values + 3, object->ScriptScale);
            object->ScaledMatrix = m;
            break;
        }
        // Alpha is kept in 256ths; an infinite one wraps to 0 as a 32-bit integer does.
        case 6: object->CxForm.Mult[3] = Field16(n * 256 / 100) / 256; break;   // held in 8.8, 16 bits
        case 7: {
            // Hiding what has the focus (or holds it) takes the focus away; setting an object
            // already hidden hidden again leaves a focus a script gave it.
            const bool wasVisible = object->Visible;
            object->Visible = n != 0;
            if (wasVisible && !object->Visible) E.FocusHidden(Path);
            break;
        }
        case 8: case 9: {
            if (object->TextField && SetFieldMember(*object, Path, Index == 8 ? "_width" : "_height", Value)) break;
            // The object's axes keep their directions and take new scales, measured against its
            // size turned as it is but not scaled: the width (height) set becomes n pixels, the
            // other size stays what it is now in whole twips. On a turned object the two sizes
            // in the parent's space are not those of its own axes. The new scales are lengths:
            // an axis a negative scale flipped turns back to point as the turn says, and both
            // scales read back positive. An axis along which the object has no size (nothing
            // drawn yet) takes the scale 0.
            TPlayerMatrix& m = object->Matrix;
            if (!finite || n < 0) break;
            double box[4] = {0, 0, 0, 0}, unitBox[4] = {0, 0, 0, 0}, values[3];
            ScaleAndTurn(*object, values);
            const double turn = std::isfinite(values[2]) ? values[2] * M_PI / 180 : std::atan2(m.B, m.A);
            const double xLength = std::hypot(m.A, m.B) * (values[0] < 0 ? -1 : 1);
            const double yLength = std::hypot(m.C, m.D) * (values[1] < 0 ? -1 : 1);
            TPlayerMatrix unit;
            unit.A = xLength != 0 ? m.A / xLength : std::cos(turn);
            unit.B = xLength != 0 ? m.B / xLength : std::sin(turn);
            unit.C = yLength != 0 ? m.C / yLength : -std::sin(turn);
            unit.D = yLength != 0 ? m.D / yLength : std::cos(turn);
            PlacedBounds(E, *object, m, box);
            PlacedBounds(E, *object, unit, unitBox);
            const double unitSize[2] = {unitBox[2] - unitBox[0], unitBox[3] - unitBox[1]};
            const double size[2] = {Index == 8 ? std::trunc(n * 20) : std::floor(box[2] - box[0] + 1e-6),
                                    Index == 9 ? std::trunc(n * 20) : std::floor(box[3] - box[1] + 1e-6)};
            for (int axis = 0; axis < 2; ++axis) {
                const double scale = unitSize[axis] > 0 ? std::min(size[axis] / unitSize[axis], 32000.0) : 0;
                (axis == 0 ? m.A : m.C) = (axis == 0 ? unit.A : unit.C) * scale;
                (axis == 0 ? m.B : m.D) = (axis == 0 ? unit.B : unit.D) * scale;
                values[axis] = scale * 100;
            }
            object->HasScriptScale = true;
            std::copy(values, values + 3, object->ScriptScale);
            object->ScaledMatrix = m;
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Timelines

void TAVMInterpreter::Navigate(const std::string& Path, int32_t Frame, bool Stop, bool Play) {
    TTimelineState* timeline = E.FindTimeline(Path);
    if (!timeline || (Path == "/" && E.Rebuilding)) return;
    if (Path == "/") E.RebuiltFrame = -1;
    E.GotoTimelineFrame(*timeline, Frame, Path);
    if (Stop) timeline->Playing = false;
    if (Play) timeline->Playing = true;
}

void TAVMInterpreter::GotoText(const std::string& Path, const std::string& Frame, bool Play, uint16_t Bias,
                               bool LabelsFirst) {
    std::string path = Path;
    std::string frame = Frame;
    // A frame given as text may name the clip first ("path:frame"); the label of a GoToLabel
    // action (LabelsFirst) is the target's own, whatever it holds.
    if (const size_t colon = Frame.rfind(':'); colon != std::string::npos && !LabelsFirst) {
        path = ScriptPath(Path, Frame.substr(0, colon));
        frame = Frame.substr(colon + 1);
    }
    TTimelineState* timeline = E.FindTimeline(path);
    if (!timeline || !timeline->Def) return;
    // A frame number is whole digits, wrapped to 32 bits; frame 0 is none.
    const bool digits = !frame.empty() && frame.find_first_not_of("0123456789") == std::string::npos;
    auto label = timeline->Def->Labels.find(LowerCase(frame));
    if (label != timeline->Def->Labels.end() && (LabelsFirst || !digits)) {
        // A scene's bias moves a label's frame as it does a number.
        Navigate(path, label->second + Bias, !Play, Play);
        return;
    }
    if (!digits) return;
    uint32_t number = 0;
    for (const char digit : frame) number = number * 10 + uint32_t(digit - '0');
    if (number != 0) Navigate(path, FrameIndex(double(number) + Bias), !Play, Play);
}

void TAVMInterpreter::SetPlaying(const std::string& Path, bool Playing) {
    if (Path == "/" && E.Rebuilding) return;
    if (TTimelineState* timeline = E.FindTimeline(Path)) timeline->Playing = Playing;
}

bool TAVMInterpreter::CallClipMethod(const std::string& Path, const std::string& Name, const std::vector<TValue>& Args,
                                  TValue& Result) {
    const std::string method = LowerCase(Name);
    TTimelineState* timeline = E.FindTimeline(Path);
    // A text field or button given the drag methods is dragged as a clip is, and tells the
    // version of its movie; a text field is measured by getBounds and getRect as a clip is.
    const bool drag = method == "startdrag" || method == "stopdrag" || method == "getswfversion";
    const bool measured = method == "getbounds" || method == "getrect";
    const TDisplayObject* measuredField = timeline || !measured ? nullptr : E.FindDisplayObject(Path);
    if (!timeline && !(drag && E.FindDisplayObject(Path)) && !(measuredField && measuredField->TextField)) return false;
    const auto arg = [&](size_t I) { return I < Args.size() ? Args[I] : TValue(); };
    const auto number = [&](size_t I) { return ToNumber(arg(I)); };
    if (method == "play" || method == "stop") {
        SetPlaying(Path, method == "play");
    } else if (method == "nextframe" || method == "prevframe") {
        Navigate(Path, timeline->CurrentFrame + (method == "nextframe" ? 1 : -1), true, false);
    } else if (method == "gotoandplay" || method == "gotoandstop") {
        const bool play = method == "gotoandplay";
        if (Args.empty()) return true;
        if (Args[0].Kind == TValue::String)
            GotoText(Path, Args[0].Str, play);
        else if (const double n = ToNumber(Args[0]); std::isfinite(n))
            Navigate(Path, FrameIndex(n), !play, play);
    } else if (method == "createemptymovieclip" || method == "attachmovie") {
        // createEmptyMovieClip(name, depth); attachMovie(exported name, name, depth, init object).
        const bool attach = method == "attachmovie";
        uint16_t id = 0;
        if (attach) {
            auto exported = E.Exports.find(LowerCase(ToString(arg(0))));
            const auto character = exported == E.Exports.end() ? E.Dictionary.end() : E.Dictionary.find(exported->second);
            if (character == E.Dictionary.end() ||
                (!E.SpriteDef(exported->second) && !dynamic_cast<const TSWFBasedButton*>(character->second)))
                return true;
            id = exported->second;
        }
        const std::string name = ToString(arg(attach ? 1 : 0));
        if (TDisplayObject* made = E.AttachClip(Path, id, name, ScriptDepth(number(attach ? 2 : 1)))) {
            Result = TValue::MakeClip(ChildPath(Path, name));
            Result.Num = made->Serial;
            // A button takes none of the init object's properties.
            if (attach && !made->ButtonState) InitAttachedClip(*made, ChildPath(Path, name), arg(3));
            else CallOnConstruct(*made, Result.Str);
        }
    } else if (method == "attachbitmap" && E.Version >= 8) {
        // attachBitmap(bitmap, depth, pixelSnapping, smoothing): a child named as the timeline
        // names instances showing the bitmap's pixels as they change, at the clip's origin.
        std::shared_ptr<TLoadedImage> pixels = BitmapDataPixels(arg(0));
        if (!pixels) return true;
        const std::string name = "instance" + std::to_string(++E.InstanceCounter);
        if (TDisplayObject* child = E.AttachClip(Path, 0, name, ScriptDepth(number(1))); child && child->Sprite) {
            child->Sprite->Image = pixels;
            child->Sprite->SmoothImage = ToBool(arg(3));
        }
    } else if (method == "duplicatemovieclip") {
        const std::string name = ToString(arg(0));
        if (TDisplayObject* made = Path != "/" ? E.DuplicateClip(Path, name, ScriptDepth(number(1))) : nullptr) {
            Result = TValue::MakeClip(ChildPath(ResolvePath(Path, "_parent"), name));
            Result.Num = made->Serial;
            if (!made->ButtonState) InitAttachedClip(*made, Result.Str, arg(2));
        }
    } else if (method == "getnexthighestdepth") {
        // One above the highest depth scripts use (0 and up), 0 when none is used.
        // The display list is kept in depth order: its last entry holds the highest depth.
        const auto last = timeline->DisplayList.rbegin();
        const bool used = last != timeline->DisplayList.rend() && last->first >= kScriptDepthBase;
        Result = TValue::MakeNumber(used ? double(last->first) - kScriptDepthBase + 1 : 0);
    } else if (method == "getinstanceatdepth") {
        const double depth = number(0);
        // Below the depths scripts use too: a clip taken off that waits for its unload handlers
        // is found at the depth it was moved to.
        if (!std::isfinite(depth) || depth > kMaxScriptDepth) return true;
        auto found = timeline->DisplayList.find(ScriptDepth(depth));
        if (found == timeline->DisplayList.end()) return true;
        // A shape or static text stands for the clip it is on.
        if (found->second.Name.empty()) {
            Result = TValue::MakeClip(Path);
        } else if (found->second.Sprite || found->second.TextField) {
            Result = TValue::MakeClip(ChildPath(Path, found->second.Name));
            Result.Num = found->second.Serial;
        }
    } else if (method == "swapdepths") {
        // With a depth or with a clip on the same parent: the two change places.
        TDisplayObject* object = Path == "/" ? nullptr : E.FindDisplayObject(Path);
        const std::string parentPath = ResolvePath(Path, "_parent");
        TTimelineState* parent = parentPath.empty() ? nullptr : E.FindTimeline(parentPath);
        // A clip taken off that waits for its unload handlers stays where it is, as do one
        // beneath another at its depth and one outside the depths scripts use (-16384 to
        // 2130690044); nothing swaps with them either.
        const auto movable = [&](const TDisplayObject* Object) {
            const auto at = Object ? parent->DisplayList.find(Object->Depth) : parent->DisplayList.end();
            return at != parent->DisplayList.end() && &at->second == Object && !Object->PendingRemoval &&
                   Object->Depth >= 0 && Object->Depth <= kScriptDepthBase + kMaxScriptDepth;
        };
        if (!object || !parent || !movable(object)) return true;
        // A clip, or a string naming one (relative to the clip), swaps with it when they share a
        // parent; anything else but undefined is a depth, taken within the range scripts use.
        int32_t depth = 0;
        TValue other = arg(0);
        if (other.Kind == TValue::Undefined) return true;
        if (other.Kind == TValue::String)
            if (const std::string named = ResolvePath(Path, other.Str); !named.empty() && named != Path)
                other = TValue::MakeClip(named);
        if (other.Kind == TValue::Clip) {
            if (ResolvePath(other.Str, "_parent") != parentPath) return true;
            const TDisplayObject* target = E.FindDisplayObject(other.Str);
            if (!movable(target)) return true;
            depth = target->Depth;
        } else {
            const double n = double(avmlib::ToInt32(ToNumber(other)));
            if (n < -kScriptDepthBase || n > kMaxScriptDepth) return true;
            depth = ScriptDepth(n);
        }
        const int32_t from = object->Depth;
        if (depth == from) return true;
        TDisplayObject moved = std::move(parent->DisplayList[from]);
        parent->DisplayList.erase(from);
        if (auto there = parent->DisplayList.find(depth); there != parent->DisplayList.end()) {
            TDisplayObject displaced = std::move(there->second);
            parent->DisplayList.erase(there);
            displaced.Depth = from;
            displaced.DepthSwapped = true;
            parent->DisplayList.emplace(from, std::move(displaced));
        }
        moved.Depth = depth;
        moved.ScriptTransformed = true;
        moved.DepthSwapped = true;
        parent->DisplayList.emplace(depth, std::move(moved));
    } else if (method == "getbounds" || method == "getrect") {
        // The clip's box in the space of the target clip (itself when none is given), in pixels.
        // Any other value than a clip is a target path in slash syntax, from the clip itself
        // (an empty one or one in dot syntax names nothing).
        TPlayerMatrix own, target;
        const TValue space = arg(0);
        std::string targetPath = Path;
        if (!Args.empty() && space.Kind == TValue::Clip) {
            targetPath = space.Str;
        } else if (!Args.empty()) {
            const std::string text = ToString(space);
            bool dotted = false;   // a dot that is not half of ".."
            for (size_t i = 0; i < text.size(); ++i)
                dotted |= text[i] == '.' && (i == 0 || text[i - 1] != '.') && (i + 1 == text.size() || text[i + 1] != '.');
            targetPath = text.empty() || dotted ? std::string() : ResolvePath(Path, text);
        }
        if (targetPath.empty() || !E.StageMatrix(Path, own) || !E.StageMatrix(targetPath, target)) return true;
        // The clip's own box is the tightest one in its space (each shape's box taken through
        // the matrices down to it), in whole twips; that box is then taken through to the target's space.
        // getRect leaves out the width of the shapes' lines.
        const bool strokes = method == "getbounds";
        double ownBox[4] = {}, box[4] = {};
        const TDisplayObject* object = Path == "/" ? nullptr : E.FindDisplayObject(Path);
        bool any = false;
        if (object) {
            any = E.ObjectBounds(*object, TPlayerMatrix(), ownBox, strokes);
        } else {
            double part[4];
            for (auto& [depth, child] : timeline->DisplayList)
                if (E.ObjectBounds(child, child.Matrix, part, strokes)) UniteBox(ownBox, part, any);
        }
        if (any) {
            for (double& edge : ownBox) edge = std::round(std::clamp(edge, -1e15, 1e15));
            // In the clip's own space the box stays as it is, even when the clip's matrix
            // flattens it and has no inverse.
            if (LowerCase(targetPath) == LowerCase(Path)) std::copy(ownBox, ownBox + 4, box);
            else TransformBox(Inverse(target) * own, ownBox, box);
        }
        // The values are whole twips. A clip with nothing in it has the largest box, 2^27 - 1
        // twips. Taken to another space it reads 2^27 once any script of SWF 8 or later has
        // asked for a box (this one too), whatever the clips and their boxes were.
        E.BoundsRoundedUp = E.BoundsRoundedUp || E.Version >= 8;
        const double none = (targetPath != Path && E.BoundsRoundedUp ? 134217728.0 : 134217727.0) / 20;
        const auto pixels = [&](double Twips) { return any ? std::round(std::clamp(Twips, -1e15, 1e15)) / 20 : none; };
        Result = ObjectValue(E.NewObject());
        PutProperty(E, *Result.Obj, "xMin", TValue::MakeNumber(pixels(box[0])), 0);
        PutProperty(E, *Result.Obj, "xMax", TValue::MakeNumber(pixels(box[2])), 0);
        PutProperty(E, *Result.Obj, "yMin", TValue::MakeNumber(pixels(box[1])), 0);
        PutProperty(E, *Result.Obj, "yMax", TValue::MakeNumber(pixels(box[3])), 0);
    } else if (method == "localtoglobal" || method == "globaltolocal") {
        // The point object's x and y (pixels) taken from the clip's space to the stage's, or back.
        // Both must be numbers the object has itself: a point with a text, a boolean, null or
        // an inherited value as either is left as it is.
        const TValue point = arg(0);
        TPlayerMatrix m;
        if (point.Kind != TValue::Object || !point.Obj || !E.StageMatrix(Path, m)) return true;
        if (!point.Obj->Members.Find(Key("x")) || !point.Obj->Members.Find(Key("y"))) return true;
        const TValue px = GetMember(point, "x"), py = GetMember(point, "y");
        if (px.Kind != TValue::Number || py.Kind != TValue::Number) return true;
        double x = px.Num * 20, y = py.Num * 20;
        if (!std::isfinite(x) || !std::isfinite(y)) return true;
        Transform(method == "localtoglobal" ? m : Inverse(m), x, y);
        SetMember(point, "x", TValue::MakeNumber(x / 20));
        SetMember(point, "y", TValue::MakeNumber(y / 20));
    } else if (method == "hittest") {
        // hitTest(x, y[, shapeFlag]): the point against the clip's box, or with the flag against
        // the fills and lines of its shapes; hitTest(clip): the two boxes overlap (stage space).
        // The point is in the space of the clip's level root, which a script may have moved or
        // scaled. Up to SWF 8 the shapes take the point the other way: the matrices of the
        // clips above it (its level root's too) carry it away from the stage instead of towards
        // it, before the clip's own takes it into its space; from SWF 8 the shapes are then
        // tested at the nearest whole stage pixel. A clip with nothing in it hits nothing.
        Result = TValue::MakeBool(false);
        const auto stageBox = [&](const std::string& ClipPath, double Box[4]) {
            TPlayerMatrix m;
            if (!E.StageMatrix(ClipPath, m)) return false;
            if (const TDisplayObject* clip = ClipPath == "/" ? nullptr : E.FindDisplayObject(ClipPath))
                return E.ObjectBounds(*clip, E.ParentMatrix(ClipPath, m) ? m * clip->Matrix : clip->Matrix, Box);
            // The root: the box of what is on it.
            bool any = false;
            double part[4];
            for (auto& [depth, child] : E.Root.DisplayList)
                if (child.Visible && E.ObjectBounds(child, child.Matrix, part)) UniteBox(Box, part, any);
            return any;
        };
        double box[4];
        if (Args.size() >= 2) {
            double x = number(0) * 20, y = number(1) * 20;
            TPlayerMatrix level;
            if (!std::isfinite(x) || !std::isfinite(y) || !E.StageMatrix(TSWFPlayerEngine::LevelRootOf(Path), level))
                return true;
            // The point and the box on the stage are held in whole twips.
            Transform(level, x, y);
            x = std::round(x);
            y = std::round(y);
            if (ToBool(arg(2))) {
                TPlayerMatrix above;
                if (E.Version <= 8) {
                    // The stage point whose place in the clip is where the point lands.
                    x = number(0) * 20;
                    y = number(1) * 20;
                    if (E.ParentMatrix(Path, above)) {
                        Transform(above, x, y);
                        Transform(above, x, y);
                    }
                    x = std::round(x);
                    y = std::round(y);
                }
                // From SWF 8 the shapes are tested at the whole stage pixel nearest the point.
                if (E.Version >= 8) {
                    x = std::round(x / 20) * 20;
                    y = std::round(y / 20) * 20;
                }
                Result = TValue::MakeBool(std::isfinite(x) && std::isfinite(y) && E.ShapeHit(Path, x, y));
            } else if (stageBox(Path, box)) {
                for (double& edge : box) edge = std::round(edge);
                Result = TValue::MakeBool(x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3]);
            }
        } else if (arg(0).Kind == TValue::Clip) {
            double other[4];
            if (stageBox(Path, box) && stageBox(arg(0).Str, other))
                Result = TValue::MakeBool(box[0] <= other[2] && other[0] <= box[2] && box[1] <= other[3] && other[1] <= box[3]);
        }
    } else if (method == "getbytesloaded" || method == "getbytestotal") {
        // After a failed load there is no total to tell.
        const TTimelineState* timeline = E.FindTimeline(Path);
        const bool failed = timeline && timeline->Content == TTimelineState::TContent::LoadFailed;
        Result = TValue::MakeNumber(failed ? method == "getbytestotal" ? -1 : 0 : double(E.ClipLength(Path)));
    } else if (method == "getswfversion") {
        // The version of the movie the clip came from; -1 for a loaded image.
        const TTimelineState* movie = E.LoadedMovieAt(Path);
        Result = TValue::MakeNumber(movie && !movie->SWFVersion ? -1 : E.VersionAt(Path));
    } else if (method == "loadmovie" || method == "loadvariables" || method == "unloadmovie") {
        // unloadMovie is a load of nothing, done on the next frame as a load is.
        if (method == "loadvariables") LoadVariablesInto(E, ToString(arg(0)), Path);
        else LoadMovieLater(E, method == "loadmovie" ? ToString(arg(0)) : std::string(), Path);
    } else if (method == "removemovieclip") {
        E.RemoveClip(Path);
    } else if (method == "startdrag" || method == "stopdrag") {
        // startDrag(lockCenter, left, top, right, bottom): the rectangle holds the clip when all
        // four are given. stopDrag ends whichever drag there is.
        if (method == "startdrag") {
            const double rect[4] = {number(1), number(2), number(3), number(4)};
            E.StartDrag(Path, ToBool(arg(0)), Args.size() >= 5 ? rect : nullptr);
        } else {
            E.StopDrag();
        }
    } else if (method == "createtextfield") {
        // createTextField(name, depth, x, y, width, height): a field without a font of its own,
        // given back from SWF 8. Its place and size are whole pixels, cut toward zero. Called
        // with fewer than the six, it makes none.
        if (Args.size() < 6) return true;
        const std::string name = ToString(arg(0));
        const auto pixels = [&](size_t I) { return double(avmlib::ToInt32(number(I))) * 20; };
        TDisplayObject* field = E.CreateTextField(Path, name, ScriptDepth(number(1)), pixels(2), pixels(3), pixels(4), pixels(5));
        if (!field) return true;
        TValue made = TValue::MakeClip(ChildPath(Path, field->Name));
        made.Num = field->Serial;
        if (E.Version >= 8) Result = made;
        // The new field is constructed by _global.TextField as it stands: a function the movie
        // put there gives the field its prototype and runs on it, without arguments, before
        // createTextField returns (the built-in constructor has nothing left to do for it).
        if (const TValue constructor = GetMember(ObjectValue(E.GlobalObject()), "TextField");
            constructor.Kind == TValue::Object && constructor.Obj && constructor.Obj->Code) {
            E.SetObjectClass(*E.FieldObject(*field->TextField, made.Str), constructor);
            CallFunction(constructor, made, {}, GetMember(constructor, "prototype").Obj, true);
        }
    } else if (method == "getdepth") {
        // The root stands at depth 0 of the stage, which scripts count as -16384.
        TDisplayObject* object = Path == "/" ? nullptr : E.FindDisplayObject(Path);
        Result = TValue::MakeNumber(Path == "/" ? -double(kScriptDepthBase) : object ? double(object->Depth) - kScriptDepthBase : 0);
    } else if (method == "setmask") {
        // setMask(clip or target path): the clip shows only through the mask's shapes, and the
        // mask is not drawn itself; null or undefined takes the mask off. A clip masks one clip
        // at a time, so masking another takes it off the first. Undefined without an argument,
        // false for what names no clip.
        TDisplayObject* object = Path == "/" ? &E.RootPlacement : E.FindDisplayObject(Path);
        if (!object || Args.empty()) return true;
        const TValue mask = arg(0);
        std::string maskPath;
        Result = TValue::MakeBool(false);
        if (mask.Kind == TValue::Clip) {
            maskPath = mask.Str;
        } else if (mask.Kind == TValue::String || mask.Kind == TValue::Number || mask.Kind == TValue::Boolean) {
            // A target path from the running script's timeline, or a variable of it holding a clip.
            const std::string text = ToString(mask);
            maskPath = ResolvePath(Target(), text);
            if (maskPath.empty())
                if (const TValue held = GetMember(TValue::MakeClip(Target()), text); held.Kind == TValue::Clip) maskPath = held.Str;
            if (maskPath.empty()) return true;
        } else if (mask.Kind != TValue::Undefined && mask.Kind != TValue::Null) {
            return true;
        }
        TDisplayObject* maskObject = maskPath.empty() ? nullptr : E.FindDisplayObject(maskPath);
        if (!maskPath.empty() && !maskObject) return true;
        if (maskObject == object) maskObject = nullptr;
        if (TDisplayObject* old = object->MaskPath.empty() ? nullptr : E.FindDisplayObject(object->MaskPath);
            old && old != maskObject)
            old->IsMask = false;
        object->MaskPath.clear();
        if (maskObject) {
            // The clip the mask masked before is unmasked, the root or a level among them.
            const auto unmask = [&](TDisplayObject& Other) {
                if (&Other != object && !Other.MaskPath.empty() && E.FindDisplayObject(Other.MaskPath) == maskObject)
                    Other.MaskPath.clear();
            };
            unmask(E.RootPlacement);
            ForEachObject(E.Root, unmask);
            for (auto& [level, placement] : E.Levels) {
                unmask(placement);
                if (placement.Sprite) ForEachObject(*placement.Sprite, unmask);
            }
            // A mask that this clip masked is masked no more: two clips do not mask each other.
            if (!maskObject->MaskPath.empty() && E.FindDisplayObject(maskObject->MaskPath) == object) {
                maskObject->MaskPath.clear();
                object->IsMask = false;
            }
            object->MaskPath = maskPath;
            maskObject->IsMask = true;
        }
        Result = TValue::MakeBool(true);
    } else if (DrawingMethod(*this, *timeline, Path, method, Args)) {
    } else {
        return false;
    }
    return true;
}

void TSWFPlayerEngine::ConstructClip(const std::string& Path) {
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object || !object->Sprite) return;
    const TAVMValue constructor = RegisteredClass(object->CharacterId);
    if (constructor.Obj) SetClipClass(*object->Sprite, constructor);
    TPendingActions construct;
    construct.Path = Path;
    construct.Event = int8_t(ceConstruct);
    construct.Serial = object->Serial;
    RunClipEvent(construct);
    if (!constructor.Obj || !FindTimeline(Path)) return;
    TAVMInterpreter interpreter(*this, Path);
    const TValue prototype = interpreter.GetMember(constructor, "prototype");
    try {
        interpreter.CallFunction(constructor, TValue::MakeClip(Path), {}, prototype.Obj, true);
    } catch (const TAVMThrow&) {
    }
}

void TAVMInterpreter::CallOnConstruct(TDisplayObject& Object, const std::string& Path) {
    // A new empty clip's onConstruct (its own or MovieClip.prototype's) runs at once, on the clip.
    // What it throws ends it there and is reported, not passed to the script that made the clip.
    if (!Object.Sprite) return;
    E.ClipObject(*Object.Sprite);
    const TAVMValue* method = E.ClipMethod(*Object.Sprite, "onConstruct");
    if (!method) return;
    const TValue function = *method;
    // The clip is the new one where an older clip on the timeline shares its name.
    TValue clip = TValue::MakeClip(Path);
    clip.Num = Object.Serial;
    TAVMInterpreter interpreter(E, Path);
    try {
        interpreter.CallFunction(function, clip, {});
    } catch (const TAVMThrow& Thrown) {
        if (E.TraceHandler && *E.TraceHandler)
            (*E.TraceHandler)("Warning: Uncaught exception, " + interpreter.ToString(Thrown.Value));
    }
}

void TAVMInterpreter::InitAttachedClip(TDisplayObject& Object, const std::string& Path, const TAVMValue& Init) {
    // The init object's properties become the clip's, then its class's constructor runs on it at
    // once (not queued as for a placed clip).
    if (!Object.Sprite) return;
    const uint32_t serial = Object.Serial;
    // Set as a script sets them (_x moves the clip); a getter of the init object may remove the
    // clip, which is why it is found again by its path.
    // The clip has its registered class's prototype already, so that the class's setters see
    // the init object's values; those are set in the order they were made (the reverse of the
    // order for..in visits them).
    if (const TValue constructor = E.RegisteredClass(Object.CharacterId); constructor.Obj)
        E.SetClipClass(*Object.Sprite, constructor);
    if (Init.Kind == TValue::Object && Init.Obj) {
        const std::vector<std::string> names = EnumerableNames(Init);
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            SetMember(TValue::MakeClip(Path), *name, GetMember(Init, *name));
    }
    // Its own initialize event (a copy handles its source's) runs at once, then its construct
    // event and its class's constructor (ConstructClip): none of these waits in the queue.
    std::vector<TPendingActions> own;
    std::erase_if(E.Queue, [&](const TPendingActions& Pending) {
        const bool placing = !Pending.Gone && Pending.Serial == serial && Pending.Path == Path &&
                             (Pending.Construct || Pending.Event == int8_t(ceInitialize) ||
                              Pending.Event == int8_t(ceConstruct));
        if (placing) own.push_back(Pending);
        return placing;
    });
    // The clips of its first frame are constructed at once too, after it, before the script
    // goes on; their frame actions wait in the queue.
    const std::string below = Path + "/";
    std::vector<TPendingActions> children;
    std::erase_if(E.Queue, [&](const TPendingActions& Pending) {
        const bool placing = !Pending.Gone && (Pending.Construct || Pending.Event == int8_t(ceInitialize)) &&
                             Pending.Path.starts_with(below);
        if (placing) children.push_back(Pending);
        return placing;
    });
    for (const TPendingActions& event : own)
        if (const TDisplayObject* made = E.FindDisplayObject(Path);
            made && made->Serial == serial && event.Event == int8_t(ceInitialize))
            E.RunClipEvent(event);
    if (const TDisplayObject* made = E.FindDisplayObject(Path); made && made->Serial == serial) E.ConstructClip(Path);
    for (const TPendingActions& child : children) {
        const TDisplayObject* clip = E.FindDisplayObject(child.Path);
        if (!clip || clip->Serial != child.Serial) continue;
        if (child.Construct) E.ConstructClip(child.Path);
        else E.RunClipEvent(child);
    }
}
