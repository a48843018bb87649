// Values of the AVM1 interpreter: conversions between them as the original player makes them
// (per SWF version), members of objects along their prototype chains (getters, setters, watches,
// __resolve), of primitives through their classes and of clips, and the scope chain that names
// are looked up in.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/avm1/SWFPlayerAVMStrings.h"

namespace {

using TValue = TAVMValue;

// Prototype chains and getters are followed this deep at most, so that a cycle ends.
constexpr int kMaxChain = 256;
// An array holds at most this many elements; higher indices are plain properties.
constexpr size_t kMaxElements = 1 << 22;
// Texts made from this length on count towards measuring what scripts hold.
constexpr size_t kKeptTextLength = 4096;

// Whether Name (any case) is one of the display settings a clip has from SWF 8.
bool DisplaySetting(const std::string& Name) {
    if (Name.size() < 7 || Name.size() > 16) return false;
    const std::string key = LowerCase(Name);
    for (const char* setting : {"transform", "filters", "blendmode", "cacheasbitmap", "opaquebackground", "scrollrect"})
        if (key == setting) return true;
    return false;
}

// The index an array element name gives ("0", "12"), or -1 for other names.
int64_t ElementIndex(const std::string& Name) {
    if (Name.empty() || Name.size() > 10 || (Name.size() > 1 && Name[0] == '0')) return -1;
    int64_t index = 0;
    for (char c : Name) {
        if (c < '0' || c > '9') return -1;
        index = index * 10 + (c - '0');
    }
    return index < int64_t(kMaxElements) ? index : -1;
}

// The index a name of digits, with a minus or not, gives as a signed 32-bit number: its digits
// taken modulo 2^32 as the original player reads them ("4294967296" is 0, "2147483648" is
// -2147483648); none for other names. With Fraction, digits after a point are allowed and
// dropped ("2.2" gives 2).
std::optional<int32_t> WrappedIndex(const std::string& Name, bool Fraction = false) {
    const size_t first = !Name.empty() && Name[0] == '-' ? 1 : 0;
    if (first >= Name.size()) return std::nullopt;
    size_t end = Name.size();
    if (const size_t point = Name.find('.', first); Fraction && point != std::string::npos && point > first &&
                                                    point + 1 < Name.size()) {
        for (size_t i = point + 1; i < Name.size(); ++i)
            if (Name[i] < '0' || Name[i] > '9') return std::nullopt;
        end = point;
    }
    uint32_t index = 0;
    for (size_t i = first; i < end; ++i) {
        if (Name[i] < '0' || Name[i] > '9') return std::nullopt;
        index = index * 10 + uint32_t(Name[i] - '0');
    }
    return int32_t(first ? 0u - index : index);
}

// Each element an array gains costs the script an action, as every 64 bytes of a text it copies
// do, so that a script that makes long arrays in a loop ends with its action budget.
void ChargeElements(uint32_t& Budget, size_t Before, size_t After) {
    if (After > Before) Budget -= uint32_t(std::min<size_t>(Budget, After - Before));
}

// An array's length: its element count, or the longer or negative length set on it.
int64_t ArrayLength(const TAVMObject& Array) {
    return Array.LongLengthAt == Array.Elements.size() ? Array.LongLength : int64_t(Array.Elements.size());
}

// Sets an array's length, a signed 32-bit number as the original keeps it. A shorter length
// deletes the elements (and the properties named by a plain index) from the new length on:
// those that may not be deleted stay, beyond the length. A length beyond the elements kept is
// held beside them.
void SetArrayLength(TAVMObject& Array, int32_t Length, uint32_t& Budget) {
    const int64_t old = ArrayLength(Array);
    if (Length < old) {
        const int64_t from = std::max<int64_t>(Length, 0);
        if (size_t(from) < Array.Elements.size()) {
            size_t kept = size_t(from);
            for (auto it = Array.ElementFlags.lower_bound(uint32_t(from)); it != Array.ElementFlags.end();)
                if ((it->second & kPropDontDelete) && it->first < Array.Elements.size() &&
                    !IsHole(Array.Elements[it->first])) {
                    kept = it->first + 1;
                    ++it;
                } else {
                    it = Array.ElementFlags.erase(it);
                }
            for (size_t i = size_t(from); i < kept; ++i)
                if (!Array.ElementFlags.count(uint32_t(i))) Array.Elements[i] = HoleValue();
            Array.Elements.resize(kept);
            std::erase_if(Array.ElementOrder, [&](uint32_t Index) {
                return Index != kMemberMark && Index >= from && !Array.ElementFlags.count(Index);
            });
        }
        std::vector<std::string> removed;
        for (const auto& [key, property] : Array.Members.Items()) {
            const std::optional<int32_t> index = WrappedIndex(key);
            if (index && key[0] != '-' && key == std::to_string(*index) && *index >= from && *index < old)
                removed.push_back(key);
        }
        for (const std::string& key : removed) Array.Members.Erase(key);
    }
    if (Length >= 0 && size_t(Length) <= kMaxElements && size_t(Length) >= Array.Elements.size()) {
        ChargeElements(Budget, Array.Elements.size(), size_t(Length));
        Array.Elements.resize(size_t(Length), HoleValue());
        Array.LongLengthAt = SIZE_MAX;
    } else {
        Array.LongLength = Length;
        Array.LongLengthAt = Array.Elements.size();
    }
}

// The level a variable name "_levelN..." or "_flashN..." names: the digits after "_level" count,
// whatever follows them ("_level0undefined" is _level0); -1 without a digit there.
int32_t LevelPrefixNumber(const std::string& Name) {
    size_t end = 6;
    while (end < Name.size() && end < 13 && Name[end] >= '0' && Name[end] <= '9') ++end;
    return end == 6 ? -1 : LevelOrFlashNumber(Name.substr(0, end));
}

// The key of a name, as TSWFPlayerEngine::Key gives it, without copying a name that is its own
// key (from SWF 7); Lowered holds the key made for earlier versions.
const std::string& KeyOf(const TSWFPlayerEngine& E, const std::string& Name, std::string& Lowered) {
    if (E.MovieVersion >= 7) return Name;
    Lowered = LowerCase(Name);
    return Lowered;
}

// Elements above a new one are looked for this far up (and at the top), so that filling a long
// array of holes from its start stays linear.
constexpr size_t kOrderLookAhead = 64;

// Starts the creation order of an array that kept none: its first Names named properties were
// made first, then its elements (but the one at Except) in index order.
void StartElementOrder(TAVMObject& Array, size_t Names, size_t Except) {
    Array.ElementOrder.assign(Names, kMemberMark);
    for (size_t i = 0; i < Array.Elements.size(); ++i)
        if (i != Except && !IsHole(Array.Elements[i])) Array.ElementOrder.push_back(uint32_t(i));
}

// Whether an array has a named property beyond those its construction gave it.
bool HasOwnNames(const TAVMObject& Array) {
    return std::any_of(Array.Members.Items().begin(), Array.Members.Items().end(), [](const auto& Item) {
        return Item.first != "__proto__" && Item.first != "__constructor__" && Item.first != "constructor";
    });
}

}  // namespace

void RestartElementOrder(TAVMObject& Array) {
    Array.ElementOrder.clear();
    if (HasOwnNames(Array)) StartElementOrder(Array, Array.Members.Size(), SIZE_MAX);
}

void ElementMade(TAVMObject& Array, size_t Index) {
    if (!Array.ElementOrder.empty()) {
        Array.ElementOrder.push_back(uint32_t(Index));
        return;
    }
    const std::vector<TValue>& items = Array.Elements;
    bool above = items.size() > Index + 1 && !IsHole(items.back());
    for (size_t i = Index + 1; !above && i < std::min(items.size(), Index + 1 + kOrderLookAhead); ++i)
        above = !IsHole(items[i]);
    // The first element made out of index order, or after a name: the others were made in order.
    if (!above && !HasOwnNames(Array)) return;
    StartElementOrder(Array, Array.Members.Size(), Index);
    Array.ElementOrder.push_back(uint32_t(Index));
}

void ArrayMemberMade(TAVMObject& Array) {
    // Names made before any element need no mark: they are older than every element.
    if (Array.ElementOrder.empty()) {
        if (Array.Elements.empty()) return;
        StartElementOrder(Array, Array.Members.Size() - 1, SIZE_MAX);
    }
    Array.ElementOrder.push_back(kMemberMark);
}

void ArrayPropertyAdded(TSWFPlayerEngine& E, TAVMObject& Array, const std::string& Name, bool Made) {
    if (!Array.IsArray) return;
    if (Made) ArrayMemberMade(Array);
    if (const std::optional<int32_t> index = WrappedIndex(Name, E.Version < 7); index && *index >= ArrayLength(Array))
        SetArrayLength(Array, int32_t(uint32_t(*index) + 1u), E.ActionBudget);
}

void ElementRemoved(TAVMObject& Array, size_t Index) {
    // The order keeps the index (a hole is passed over, and an element made again there counts
    // where it was made last), so that removing elements one by one stays linear; it is
    // compacted once it holds many such entries.
    if (!Array.ElementFlags.empty()) Array.ElementFlags.erase(uint32_t(Index));
    if (Array.ElementOrder.size() > 2 * (Array.Elements.size() + Array.Members.Size()) + 64)
        Array.ElementOrder = ElementsInOrder(Array);
}

std::vector<uint32_t> ElementsInOrder(const TAVMObject& Array) {
    std::vector<uint32_t> order;
    std::vector<bool> seen(Array.Elements.size());
    for (auto it = Array.ElementOrder.rbegin(); it != Array.ElementOrder.rend(); ++it)
        if (*it == kMemberMark) {
            order.push_back(*it);
        } else if (*it < Array.Elements.size() && !IsHole(Array.Elements[*it]) && !seen[*it]) {
            seen[*it] = true;
            order.push_back(*it);
        }
    std::reverse(order.begin(), order.end());
    return order;
}

// ---------------------------------------------------------------------------------------------
// Conversions

std::string TAVMInterpreter::NumberText(double V) { return avmlib::NumberToString(V); }

double TAVMInterpreter::ToNumber(const TValue& V) {
    const double none = E.Version >= 7 ? NAN : 0.0;
    switch (V.Kind) {
        case TValue::Undefined: case TValue::Null: return none;
        case TValue::Boolean: return V.Bool ? 1 : 0;
        case TValue::Number: return V.Num;
        case TValue::String:
            // A text is read through to its end to convert it.
            E.ChargeWork(V.Str.size() / kWorkPerAction.BytesScanned);
            return avmlib::StringToNumber(V.Str, avmlib::TAVMOptions{E.Version});
        case TValue::Object: {
            const TValue primitive = ToPrimitive(V, NumberHint);
            return primitive.Kind == TValue::Object || primitive.Kind == TValue::Clip ? NAN : ToNumber(primitive);
        }
        default: return NAN;
    }
}

std::string TAVMInterpreter::ToString(const TValue& V) {
    switch (V.Kind) {
        case TValue::Undefined: return E.Version >= 7 ? "undefined" : "";
        case TValue::Null: return "null";
        case TValue::Boolean: return V.Bool ? "true" : "false";
        case TValue::Number:
            // Writing a number's digits costs about an action's time: charged, so that a sort or
            // join converting each element ends with the budget as soon as other loops do.
            E.ChargeWork(1);
            return NumberText(V.Num);
        case TValue::String:
            E.ChargeWork(V.Str.size() / kWorkPerAction.BytesCopied);   // copied
            return V.Str;
        case TValue::Clip: {
            // A clip that is gone, with nothing at its path now, is an empty text (a path not
            // yet taken from a clip, such as a level still loading, is its path).
            TValue clip = V;
            E.FollowClip(clip);
            if (clip.Num < 0 && clip.Str != "/" && !E.FindDisplayObject(clip.Str)) return std::string();
            return DottedPath(clip.Str);
        }
        default: {
            // Only a text from toString (or valueOf) is the object's text; anything else shows
            // its type, as the original player writes it.
            const TValue primitive = ToPrimitive(V, StringHint);
            if (primitive.Kind != TValue::String)
                return V.Obj && V.Obj->IsFunction() ? "[type Function]" : "[type Object]";
            return primitive.Str;
        }
    }
}

bool TAVMInterpreter::ToBool(const TValue& V) const {
    switch (V.Kind) {
        case TValue::Undefined: case TValue::Null: return false;
        case TValue::Boolean: return V.Bool;
        case TValue::Number: return V.Num != 0 && !std::isnan(V.Num);
        case TValue::String: {
            if (E.Version >= 7) return !V.Str.empty();
            const double n = const_cast<TAVMInterpreter*>(this)->ToNumber(V);
            return n != 0 && !std::isnan(n);
        }
        default: return true;
    }
}

TValue TAVMInterpreter::ToPrimitive(const TValue& V, THint Hint) {
    if (V.Kind != TValue::Object || !V.Obj) return V;
    // super converts through the methods above the prototype it stands for, called on this;
    // without them it shows as an object's type.
    TValue holder = V, self = V;
    if (V.Obj->IsSuper) {
        RefreshSuper(*V.Obj);
        const std::shared_ptr<TAVMObject> prototype = ProtoOf(*V.Obj);
        const std::shared_ptr<TAVMObject> above = prototype ? ProtoOf(*prototype) : nullptr;
        if (!above) return V;
        holder = ObjectValue(above);
        self = V.Obj->SuperThis;
    }
    // A placed video is named as a clip is: by its path.
    if (const std::string path = E.VideoPath(V); !path.empty()) return TValue::MakeString(DottedPath(path));
    bool HintString = Hint == StringHint;
    // Date objects convert as texts when no hint is given (the + operator, comparisons), from
    // SWF 6; a SWF 5 movie takes their number as of any other object.
    if (Hint == NoHint && E.Version >= 6 && V.Obj->Primitive.Kind == TValue::Number && E.DateProto) {
        std::shared_ptr<TAVMObject> proto = ProtoOf(*V.Obj);
        for (int depth = 0; proto && depth < kMaxChain && !HintString; ++depth) {
            HintString = proto == E.DateProto;
            proto = ProtoOf(*proto);
        }
    }
    // A text is asked of toString, then of valueOf; any other primitive of valueOf alone from
    // SWF 5, so that an object whose valueOf gives an object (Object.prototype's gives the object
    // itself) stays one, with no toString called. SWF 4 reads such an object as its text.
    const char* order[2] = {"valueOf", E.Version < 5 ? "toString" : nullptr};
    if (HintString) order[0] = "toString", order[1] = "valueOf";
    if (Hint == TextOnlyHint) order[0] = "toString", order[1] = nullptr;
    bool called = false;
    for (const char* name : order) {
        if (!name) break;
        // The methods are looked up without __resolve.
        TValue method;
        try {
            method = GetMember(holder, name, false);
        } catch (TAVMThrow& thrown) {
            if (!DeferredThrow) DeferredThrow = std::move(thrown);
            continue;
        }
        if (method.Kind != TValue::Object || !method.Obj || !method.Obj->IsFunction()) continue;
        called = true;
        const TValue result = CallFunction(method, self, {});
        if (result.Kind != TValue::Object) return result;
    }
    // An object without the method (one made without a prototype, _global) converts as a call
    // of a missing method does: to undefined.
    return called || V.Obj->IsSuper ? V : TValue();
}

namespace {

// Two numbers are one value when they compare equal, or when they are one NaN: the same NaN
// value, copied (see DistinctNaN).
bool SameNumber(double A, double B) {
    return A == B || std::memcmp(&A, &B, sizeof(double)) == 0;
}

std::atomic<uint64_t> NaNSerial{0};

}  // namespace

double DistinctNaN() {
    // A quiet NaN whose payload is a serial number (never 0, which would make it an infinity).
    const uint64_t payload = (NaNSerial.fetch_add(1, std::memory_order_relaxed) % 0x0007FFFFFFFFFFFFULL) + 1;
    const uint64_t bits = 0x7FF8000000000000ULL | payload;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool TAVMInterpreter::StrictEquals(const TValue& A, const TValue& B) {
    if (A.Kind != B.Kind) return false;
    switch (A.Kind) {
        case TValue::Undefined: case TValue::Null: return true;
        case TValue::Boolean: return A.Bool == B.Bool;
        case TValue::Number: return SameNumber(A.Num, B.Num);
        case TValue::String: return A.Str == B.Str;
        // Two clips are one when their paths are: two clips by one name too.
        case TValue::Clip: return A.Str == B.Str;
        default: return A.Obj == B.Obj;
    }
}

void TAVMInterpreter::ChargeCompared(const TValue& A, const TValue& B, bool Ordered) {
    // One text is equal to itself, and texts of two lengths unequal, without reading them.
    if (A.Kind != TValue::String || B.Kind != TValue::String || A.Str.data() == B.Str.data()) return;
    if (Ordered || A.Str.size() == B.Str.size())
        E.ChargeWork(std::min(A.Str.size(), B.Str.size()) / kWorkPerAction.BytesCopied);
}

bool TAVMInterpreter::AbstractEquals(const TValue& A, const TValue& B) {
    ChargeCompared(A, B, false);
    if (A.Kind == B.Kind) {
        // Before SWF 6 two objects are equal when their primitives are (two String objects of
        // one text); those that stay objects by identity.
        if (A.Kind == TValue::Object && E.Version < 6 && A.Obj != B.Obj) {
            const TValue left = ToPrimitive(A), right = ToPrimitive(B);
            if (left.Kind == TValue::Object || right.Kind == TValue::Object)
                return left.Kind == right.Kind && left.Obj == right.Obj;
            return AbstractEquals(left, right);
        }
        return StrictEquals(A, B);
    }
    if ((A.Kind == TValue::Clip || B.Kind == TValue::Clip) && A.Kind != TValue::Object && B.Kind != TValue::Object) {
        // A clip and a text: the clip's valueOf when it gives a primitive (a script may give
        // clips one), else the clip's path.
        const TValue& clip = A.Kind == TValue::Clip ? A : B;
        const TValue& other = A.Kind == TValue::Clip ? B : A;
        if (other.Kind != TValue::String) return false;
        if (const TValue method = GetMember(clip, "valueOf", false); method.Obj && method.Obj->IsFunction())
            if (const TValue primitive = CallFunction(method, clip, {});
                primitive.Kind != TValue::Object && primitive.Kind != TValue::Clip)
                return AbstractEquals(primitive, other);
        return ToString(clip) == other.Str;
    }
    // An object and a primitive or a clip: the object's primitive, which is undefined for an
    // object without valueOf (so _global equals undefined and null); a clip that valueOf gives
    // is compared as a clip, and one that stays an object is equal to nothing else.
    if (A.Kind == TValue::Object || B.Kind == TValue::Object) {
        const bool left = A.Kind == TValue::Object;
        const TValue primitive = ToPrimitive(left ? A : B);
        return primitive.Kind != TValue::Object && (left ? AbstractEquals(primitive, B) : AbstractEquals(A, primitive));
    }
    const bool aNone = A.Kind == TValue::Undefined || A.Kind == TValue::Null;
    const bool bNone = B.Kind == TValue::Undefined || B.Kind == TValue::Null;
    if (aNone || bNone) return aNone && bNone;
    if (A.Kind == TValue::Boolean) return AbstractEquals(TValue::MakeNumber(A.Bool ? 1 : 0), B);
    if (B.Kind == TValue::Boolean) return AbstractEquals(A, TValue::MakeNumber(B.Bool ? 1 : 0));
    if ((A.Kind == TValue::Number && B.Kind == TValue::String) || (A.Kind == TValue::String && B.Kind == TValue::Number))
        return ToNumber(A) == ToNumber(B);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Members

std::shared_ptr<TAVMObject> TAVMInterpreter::ProtoOf(const TAVMObject& Object) {
    const TAVMProperty* proto = Object.Members.Find("__proto__");
    return proto && proto->Value.Kind == TValue::Object ? proto->Value.Obj : nullptr;
}

std::shared_ptr<TAVMObject> TAVMInterpreter::ObjectOf(const TValue& V) {
    E.GlobalObject();
    switch (V.Kind) {
        case TValue::Object: return V.Obj;
        case TValue::String: return E.StringProto;
        case TValue::Number: return E.NumberProto;
        case TValue::Boolean: return E.BooleanProto;
        case TValue::Clip: {
            // A clip's, button's or edit text's own object; a clip that is gone has none. A value
            // whose clip is known gone (serial -1) takes whatever is at its path.
            if (V.Str == "/") return E.ClipObject(E.Root);
            TDisplayObject* field = E.FindDisplayObject(V.Str, V.Num > 0 ? uint32_t(V.Num) : 0);
            if (field && field->Sprite) return E.ClipObject(*field->Sprite);
            return field && field->TextField ? E.FieldObject(*field->TextField, V.Str) : nullptr;
        }
        default: return nullptr;
    }
}

bool TAVMInterpreter::Hidden(const TAVMProperty& Property) const {
    if (Property.Flags < 128) return false;
    for (const auto& [bit, from, to] : kPropVersionBits)
        if ((Property.Flags & bit) && E.Version >= from && E.Version <= to) return true;
    return false;
}

TAVMProperty* TAVMInterpreter::FindProperty(TAVMObject& Object, const std::string& Key, TAVMObject** Owner) {
    TAVMObject* object = &Object;
    for (int depth = 0; object && depth < kMaxChain; ++depth) {
        if (TAVMProperty* property = object->Members.Find(Key); property && !Hidden(*property)) {
            if (Owner) *Owner = object;
            return property;
        }
        const TAVMProperty* proto = object->Members.Find("__proto__");
        // A link the movie's version does not see ends the chain.
        object = proto && proto->Value.Kind == TValue::Object && !Hidden(*proto) ? proto->Value.Obj.get() : nullptr;
    }
    // A movie before SWF 7 loaded into a later one finds names in any case, although the names
    // are kept as written.
    if (E.Version < 7 && E.MovieVersion >= 7) {
        const std::string lower = LowerCase(Key);
        object = &Object;
        for (int depth = 0; object && depth < kMaxChain; ++depth) {
            for (auto& [key, property] : object->Members.Items())
                if (key.size() == lower.size() && LowerCase(key) == lower && !Hidden(property)) {
                    if (Owner) *Owner = object;
                    return &property;
                }
            const TAVMProperty* proto = object->Members.Find("__proto__");
            object = proto && proto->Value.Kind == TValue::Object ? proto->Value.Obj.get() : nullptr;
        }
    }
    return nullptr;
}

const TAVMProperty* TAVMInterpreter::DisplayMember(const TAVMObject& Object, const std::string& Key) {
    const TAVMObject* display = Object.Host ? Object.Host->DisplayMembers() : nullptr;
    return display && !Object.Members.Find(Key) ? display->Members.Find(Key) : nullptr;
}

TValue TAVMInterpreter::GetMember(const TValue& Object, const std::string& Name, bool Resolve) {
    ChargeName(Name);
    std::string lowered;
    const std::string& key = KeyOf(E, Name, lowered);
    std::shared_ptr<TAVMObject> holder;
    if (Object.Kind == TValue::Object && Object.Obj) {
        TAVMObject& object = *Object.Obj;
        // An array's length and elements, unless addProperty put a getter in their place (which
        // the array's own methods do not see). A hole is looked up as any missing member is:
        // along the prototype chain, then by __resolve.
        const TAVMProperty* own = object.IsArray && object.Members.Size() > 1 ? object.Members.Find(key) : nullptr;
        if (object.IsArray && !(own && own->Virtual)) {
            if (key == "length") return TValue::MakeNumber(double(ArrayLength(object)));
            if (const int64_t index = ElementIndex(Name);
                index >= 0 && size_t(index) < object.Elements.size() && !IsHole(object.Elements[size_t(index)]))
                return object.Elements[size_t(index)];
        }
        // A display object's properties (a placed video's _x), after its own.
        if (const TAVMProperty* display = DisplayMember(object, key)) return CallFunction(display->Getter, Object, {});
        holder = Object.Obj;
    } else if (Object.Kind == TValue::String && key == "length") {
        E.ChargeWork(Object.Str.size() / kWorkPerAction.BytesScanned);   // its characters counted
        return TValue::MakeNumber(avmlib::StringLength(Object.Str, avmlib::TAVMOptions{E.Version}));
    } else if (Object.Kind == TValue::Clip) {
        // A clip's own properties first, then its display properties and the clips on it by
        // name, then what its prototype chain has.
        holder = ObjectOf(Object);
        if (holder)
            if (TAVMProperty* own = holder->Members.Find(key); own && !Hidden(*own)) {
                if (!own->Virtual || !Callable(own)) return own->Value;
                const TValue getter = own->Getter;
                return CallAccessor(getter, Object, {}, holder.get(), holder.get(), key, holder);
            }
        bool found = false;
        const TPreferClip prefer(E, Object);
        TValue value = GetClipMember(Object.Str, Name, found);
        if (found) return value;
    } else {
        holder = ObjectOf(Object);
        // A number, text or boolean is the object its class makes of it; where the global object
        // holds another function under the class's name, the object that function makes.
        if (holder && (Object.Kind == TValue::Number || Object.Kind == TValue::String || Object.Kind == TValue::Boolean)) {
            const char* const className = Object.Kind == TValue::Number ? "Number" : Object.Kind == TValue::String ? "String" : "Boolean";
            const TAVMProperty* held = E.GlobalObject()->Members.Find(E.Key(className));
            if (held && held->Value.Kind == TValue::Object && held->Value.Obj && held->Value.Obj->IsFunction())
                if (const TAVMProperty* prototype = held->Value.Obj->Members.Find(E.Key("prototype"));
                    !prototype || prototype->Value.Kind != TValue::Object || prototype->Value.Obj != holder) {
                    const TValue made = Construct(held->Value, {Object});
                    if (made.Kind == TValue::Object && made.Obj) return GetMember(made, Name, Resolve);
                }
        }
        // A number, text or boolean is read as the object new Number(value) (...) would make:
        // its __constructor__ (SWF 6 on) is the class.
        if (holder && key == "__constructor__" && E.Version >= 6 &&
            (Object.Kind == TValue::Number || Object.Kind == TValue::String || Object.Kind == TValue::Boolean))
            if (const TAVMProperty* constructor = holder->Members.Find("constructor")) return constructor->Value;
    }
    if (!holder) return TValue();
    // Members of super are its prototype's, getters called on the object that has it; super
    // stands for that prototype, so its __proto__ is the prototype's.
    RefreshSuper(*holder);
    const TValue& self = holder->IsSuper ? holder->SuperThis : Object;
    // super reads its prototype's members: its own link and the constructor it keeps for super()
    // are not there for scripts.
    if (holder->IsSuper && (key == "__proto__" || key == "__constructor__")) {
        const std::shared_ptr<TAVMObject> prototype = ProtoOf(*holder);
        return prototype ? GetMember(ObjectValue(prototype), Name) : TValue();
    }
    TAVMObject* owner = nullptr;
    if (TAVMProperty* property = FindProperty(*holder, key, &owner)) {
        if (!property->Virtual || !Callable(property)) return property->Value;
        const TValue getter = property->Getter;
        const std::shared_ptr<TAVMObject> home = SharedOwner(holder, owner);
        return CallAccessor(getter, self, {}, home.get(), holder.get(), key, home);
    }
    // An array on the prototype chain lends its elements.
    int depth = 0;
    if (const int64_t index = ElementIndex(Name); index >= 0)
        for (std::shared_ptr<TAVMObject> proto = ProtoOf(*holder); proto && depth < kMaxChain; proto = ProtoOf(*proto), ++depth)
            if (proto->IsArray && size_t(index) < proto->Elements.size() && !IsHole(proto->Elements[size_t(index)]))
                return proto->Elements[size_t(index)];
    if (Resolve && key != "__resolve" && !holder->IsSuper)
        if (TAVMProperty* resolve = FindProperty(*holder, "__resolve"); resolve && !resolve->Virtual)
            if (resolve->Value.Obj && resolve->Value.Obj->IsFunction())
                return CallFunction(resolve->Value, self, {TValue::MakeString(Name)});
    return TValue();
}

// Texts shorter than this set under a bound variable's name are counted by the next measure only.
constexpr size_t kBoundTextCounted = 4096;

void TAVMInterpreter::SetMember(const TValue& Object, const std::string& Name, const TValue& Value) {
    ChargeName(Name);
    std::shared_ptr<TAVMObject> holder;
    if (Object.Kind == TValue::Clip) {
        // Display properties (_x, ...) and fields' members go to the stage; other names are
        // properties of the clip's object (setters and watches included).
        holder = ObjectOf(Object);
        const TPreferClip prefer(E, Object);
        std::string lowered;
        // _lockroot stays a boolean however often it is set.
        if (const std::string& name = KeyOf(E, Name, lowered); !holder || !holder->Members.Find(name) || name == "_lockroot")
            if (SetClipMember(Object.Str, Name, Value)) return;
        if (!holder) return;
    } else if (Object.Kind == TValue::Object && Object.Obj) {
        holder = Object.Obj;
        std::string lowered;
        if (const TAVMProperty* display = DisplayMember(*holder, KeyOf(E, Name, lowered))) {
            if (display->Setter.Kind == TValue::Object) CallFunction(display->Setter, Object, {Value});
            return;
        }
    } else {
        return;
    }
    TAVMObject& object = *holder;
    RefreshSuper(object);
    std::string lowered;
    const std::string& key = KeyOf(E, Name, lowered);
    // An array's length and elements, unless addProperty put a getter and setter in their place.
    const TAVMProperty* accessor = object.IsArray && object.Members.Size() > 1 ? object.Members.Find(key) : nullptr;
    if (object.IsArray && !(accessor && accessor->Virtual)) {
        // An array takes no member without a name.
        if (Name.empty()) return;
        if (key == "length") {
            SetArrayLength(object, avmlib::ToInt32(ToNumber(Value)), E.ActionBudget);
            return;
        }
        if (const int64_t index = ElementIndex(Name); index >= 0) {
            if (index >= ArrayLength(object)) {
                SetArrayLength(object, int32_t(index + 1), E.ActionBudget);
            } else if (size_t(index) >= object.Elements.size()) {
                // Within a length beyond the elements kept: the elements grow, the length stays.
                ChargeElements(E.ActionBudget, object.Elements.size(), size_t(index) + 1);
                object.Elements.resize(size_t(index) + 1, HoleValue());
                object.LongLengthAt = object.Elements.size();
            }
            TValue& element = object.Elements[size_t(index)];
            if (ElementFlagsOf(object, size_t(index)) & kPropReadOnly) return;
            const bool made = IsHole(element);
            element = Value;
            element.Bool = element.Bool && element.Kind != TValue::Undefined;   // a value, never a hole
            if (made) ElementMade(object, size_t(index));
            return;
        }
    }
    // Any other index name at or beyond the length makes the length the index + 1, wrapped;
    // before SWF 7 a number with a fraction counts as its whole part ("2.2" as 2), although the
    // value is kept under the name as written.
    std::optional<int32_t> beyondLength;
    if (object.IsArray)
        if (const std::optional<int32_t> index = WrappedIndex(Name, E.Version < 7); index && *index >= ArrayLength(object))
            beyondLength = int32_t(uint32_t(*index) + 1u);
    std::optional<TAVMThrow> thrown;
    const TValue value = RunWatch(Object, object, key, Name, Value, thrown);
    // Another prototype may give a clip other event handlers.
    if (key.size() == 9 && key == "__proto__") TFrameWorkChanges::Note();
    // An own property this movie's version does not see is still the object's: a value set
    // under its name goes there (never to a setter up the chain, nor to its own getter and
    // setter, which the value replaces), and from then on every version sees it.
    if (TAVMProperty* own = object.Members.Find(key); own && Hidden(*own)) {
        for (const auto& [bit, from, to] : kPropVersionBits) own->Flags &= uint16_t(~bit);
        if (own->Virtual) {
            own->Virtual = false;
            own->Getter = own->Setter = TValue();
        }
    }
    TAVMObject* owner = nullptr;
    TAVMProperty* property = FindProperty(object, key, &owner);
    // A value set where the object has no property of its own goes through the first setter up
    // the prototype chain: plain values the prototypes hold do not stop the search, and none of
    // them is changed.
    if (property && owner != &object && !property->Virtual) {
        TAVMObject* at = owner;
        for (int depth = 0; at && depth < kMaxChain; ++depth) {
            if (TAVMProperty* found = at->Members.Find(key); found && found->Virtual && !Hidden(*found)) {
                property = found;
                owner = at;
                break;
            }
            const TAVMProperty* proto = at->Members.Find("__proto__");
            at = proto && proto->Value.Kind == TValue::Object && !Hidden(*proto) ? proto->Value.Obj.get() : nullptr;
        }
    }
    // A long text set under a name a field is bound to counts at once with what fields show, so
    // that a script handing fields megabytes stops as soon as they show too much.
    const auto boundText = [&](const TValue* Before) {
        if (Object.Kind != TValue::Clip || value.Kind != TValue::String || value.Str.size() < kBoundTextCounted ||
            E.BoundNames.empty() || !E.BoundNames.count(LowerCase(key)))
            return;
        E.FieldTextSet(Before && Before->Kind == TValue::String ? Before->Str.size() : 0, value.Str.size());
    };
    if (property) {
        if (property->Virtual) {
            // The setter runs unless it (or the watch) is what sets the property; the value
            // is kept as the property's stored value either way.
            if (Callable(property)) {
                const TValue setter = property->Setter;
                const std::shared_ptr<TAVMObject> keep = holder, home = SharedOwner(holder, owner);
                CallAccessor(setter, object.IsSuper ? object.SuperThis : Object, {value}, home.get(), &object, key, home);
                property = home ? home->Members.Find(key) : nullptr;
            }
            if (property && property->Virtual) property->Value = value;
            if (thrown) throw *thrown;
            return;
        }
        if (owner == &object) {
            if (!(property->Flags & (kPropReadOnly | kPropFixed))) {
                boundText(&property->Value);
                property->Value = value;
            }
            if (beyondLength) SetArrayLength(object, *beyondLength, E.ActionBudget);
            if (thrown) throw *thrown;
            return;
        }
    }
    boundText(nullptr);
    object.Members.Add(key, Name).Value = value;
    if (object.IsArray) ArrayMemberMade(object);
    if (beyondLength) SetArrayLength(object, *beyondLength, E.ActionBudget);
    if (thrown) throw *thrown;
}

std::shared_ptr<TAVMObject> TAVMInterpreter::SharedOwner(const std::shared_ptr<TAVMObject>& Holder,
                                                         const TAVMObject* Owner) {
    std::shared_ptr<TAVMObject> object = Holder;
    for (int depth = 0; object && depth < kMaxChain; ++depth) {
        if (object.get() == Owner) return object;
        const TAVMProperty* proto = object->Members.Find("__proto__");
        object = proto && proto->Value.Kind == TValue::Object ? proto->Value.Obj : nullptr;
    }
    return nullptr;
}

TValue TAVMInterpreter::CallAccessor(const TValue& Function, const TValue& This, const std::vector<TValue>& Args,
                                     TAVMObject* Owner, const TAVMObject* Object, const std::string& Key,
                                     const std::shared_ptr<TAVMObject>& Home) {
    // The count is taken back from the property of that key when the call ends (a new one when
    // the call deleted and made it again), however the call ends.
    struct TCount {
        TAVMInterpreter& I;
        TAVMObject* Owner;
        const std::string& Key;
        ~TCount() {
            if (!Owner) {
                I.Watching.pop_back();
            } else if (TAVMProperty* slot = Owner->Members.Find(Key); slot && slot->Active > 0) {
                --slot->Active;
            }
        }
    };
    TAVMProperty* slot = Owner ? Owner->Members.Find(Key) : nullptr;
    if (slot) ++slot->Active;
    else Watching.emplace_back(Object, Key);
    const TCount count{*this, slot ? Owner : nullptr, Key};
    return CallFunction(Function, This, Args, Home);
}

TValue TAVMInterpreter::RunWatch(const TValue& This, TAVMObject& Object, const std::string& Key,
                                 const std::string& Name, const TValue& Value, std::optional<TAVMThrow>& Thrown) {
    for (const auto& [watchKey, watch] : Object.Watches) {
        if (watchKey != Key) continue;
        const TValue callback = watch.first, data = watch.second;
        // Its calls count on the object's own property of the name, else on the object and name.
        const TAVMProperty* own = Object.Members.Find(Key);
        if (own ? !Callable(own)
                : std::count(Watching.begin(), Watching.end(), std::make_pair(static_cast<const TAVMObject*>(&Object), Key)) >=
                      AccessorLimit())
            return Value;
        // The old value is the stored one, also of a getter's property (inherited included).
        const TAVMProperty* old = FindProperty(Object, Key);
        const TValue oldValue = old ? old->Value : TValue();
        try {
            return CallAccessor(callback, This, {TValue::MakeString(Name), oldValue, Value, data}, own ? &Object : nullptr,
                                &Object, Key);
        } catch (const TAVMThrow& error) {
            Thrown = error;
            return TValue();
        }
    }
    return Value;
}

bool TAVMInterpreter::DeleteMember(const TValue& Object, const std::string& Name) {
    ChargeName(Name);
    std::string lowered;
    const std::string& key = KeyOf(E, Name, lowered);
    const std::shared_ptr<TAVMObject> holder = Object.Kind == TValue::Clip ? ObjectOf(Object) : Object.Obj;
    if ((Object.Kind != TValue::Object && Object.Kind != TValue::Clip) || !holder) return false;
    TAVMObject& object = *holder;
    if (object.IsArray)
        if (const int64_t index = ElementIndex(Name); index >= 0) {
            if (size_t(index) >= object.Elements.size()) return false;
            if (ElementFlagsOf(object, size_t(index)) & kPropDontDelete) return false;
            object.Elements[size_t(index)] = HoleValue();
            ElementRemoved(object, size_t(index));
            return true;
        }
    TAVMProperty* property = object.Members.Find(key);
    if (!property || (property->Flags & (kPropDontDelete | kPropFixed))) return false;
    object.Members.Erase(key);
    return true;
}

std::vector<std::string> TAVMInterpreter::EnumerableNames(const TValue& Object) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::shared_ptr<TAVMObject> holder = Object.Obj;
    // A clip's object's properties, then the names of what is on it (the highest depth first).
    std::vector<std::string> children;
    if (Object.Kind == TValue::Clip) {
        TTimelineState* timeline = E.FindTimeline(Object.Str);
        holder = ObjectOf(Object);
        if (!holder) return names;
        // Shapes and other objects that are no clips only when their placement named them; an
        // edit text holds none.
        if (timeline)
            for (auto it = timeline->DisplayList.rbegin(); it != timeline->DisplayList.rend(); ++it)
                if (const TDisplayObject& child = it->second;
                    !child.Name.empty() && (child.Sprite || child.TextField ||
                                            child.Name.find_first_not_of("0123456789", 8) != std::string::npos ||
                                            child.Name.compare(0, 8, "instance") != 0))
                    children.push_back(ScriptNameOf(child.Name));
    } else if (Object.Kind != TValue::Object || !Object.Obj) {
        return names;
    }
    // The original player gathers the names from the object up its prototype chain, each
    // object's in the order they were made (a name already gathered below left out), and visits
    // them last gathered first: the prototypes' newest, ..., the object's own oldest. A name is
    // never visited twice, but a hidden property does not keep the same name higher up from
    // being visited (an array's hidden toString leaves an enumerable Object.prototype.toString
    // listed). A property that the movie's SWF version does not see is still visited, but a
    // prototype link it does not see ends the chain, as it does for a name looked up.
    TAVMObject* object = holder.get();
    // Every member, element and child visited is charged, so that a loop enumerating a large
    // object ends with the budget as soon as one running many actions.
    uint64_t visited = children.size();
    std::set<std::string> members;
    const auto addMember = [&](const std::pair<std::string, TAVMProperty>& Item) {
        ++visited;
        members.insert(Item.first);
        if (!(Item.second.Flags & (kPropDontEnum | kPropFixed | kPropHidden)) && seen.insert(Item.first).second)
            names.push_back(Item.second.Name);
    };
    for (int depth = 0; object && depth < kMaxChain; ++depth) {
        size_t member = 0;
        if (object->IsArray) {
            const auto visible = [object](size_t Index) {
                return Index < object->Elements.size() && !IsHole(object->Elements[Index]) &&
                       !(ElementFlagsOf(*object, Index) & kPropDontEnum);
            };
            visited += object->Elements.size();
            if (!object->ElementOrder.empty()) {
                // Elements and names in the order they were made together.
                for (const uint32_t index : ElementsInOrder(*object))
                    if (index == kMemberMark) {
                        if (member < object->Members.Size()) addMember(object->Members.Items()[member++]);
                    } else if (visible(index)) {
                        names.push_back(std::to_string(index));
                    }
            } else {
                for (size_t i = 0; i < object->Elements.size(); ++i)
                    if (visible(i)) names.push_back(std::to_string(i));
            }
        }
        for (; member < object->Members.Size(); ++member) addMember(object->Members.Items()[member]);
        const TAVMProperty* proto = object->Members.Find("__proto__");
        object = proto && proto->Value.Kind == TValue::Object && !Hidden(*proto) ? proto->Value.Obj.get() : nullptr;
    }
    E.ChargeWork(visited / kWorkPerAction.NodesVisited);
    std::reverse(names.begin(), names.end());
    // A child is left out where any property of the chain has its name.
    for (const std::string& name : children)
        if (!members.count(Key(name)) && seen.insert(Key(name)).second) names.push_back(name);
    return names;
}

TValue TAVMInterpreter::OwnPrototype(const TValue& Class) {
    const std::shared_ptr<TAVMObject> object =
        Class.Kind == TValue::Object || Class.Kind == TValue::Clip ? ObjectOf(Class) : nullptr;
    const TAVMProperty* prototype = object ? object->Members.Find(Key("prototype")) : nullptr;
    return prototype && !Hidden(*prototype) ? prototype->Value : TValue();
}

namespace {

// Whether Prototype is among the interfaces Implementer's class implements, or theirs in turn
// (not what their prototypes inherit).
bool Implements(const TAVMObject& Implementer, const TAVMObject* Prototype) {
    if (Implementer.Interfaces.empty()) return false;
    std::vector<const TAVMObject*> work{&Implementer};
    std::set<const TAVMObject*> seen{&Implementer};
    while (!work.empty()) {
        const TAVMObject* implementer = work.back();
        work.pop_back();
        for (const TValue& interface : implementer->Interfaces) {
            if (interface.Obj.get() == Prototype) return true;
            if (interface.Obj && seen.insert(interface.Obj.get()).second) work.push_back(interface.Obj.get());
        }
    }
    return false;
}

}  // namespace

bool TAVMInterpreter::InstanceOf(const TValue& Object, const TValue& Class) {
    // The class's own prototype as stored, also where the movie's version hides it from scripts
    // (new TextField() in a SWF 5 movie is a TextField); a primitive one is made an object by its
    // class as _global has it now (a script may have replaced String), which no object inherits from.
    const std::shared_ptr<TAVMObject> classObject =
        Class.Kind == TValue::Object || Class.Kind == TValue::Clip ? ObjectOf(Class) : nullptr;
    const TAVMProperty* stored = classObject ? classObject->Members.Find(Key("prototype")) : nullptr;
    TValue prototype = stored && !stored->Virtual ? stored->Value : OwnPrototype(Class);
    if (prototype.Kind == TValue::String || prototype.Kind == TValue::Number || prototype.Kind == TValue::Boolean) {
        static const char* const classes[] = {"Boolean", "Number", "String"};
        const char* name = classes[prototype.Kind - TValue::Boolean];
        prototype = Construct(GetMember(ObjectValue(E.GlobalObject()), name), {prototype});
    }
    std::shared_ptr<TAVMObject> object = Object.Kind == TValue::Object ? Object.Obj : nullptr;
    if (Object.Kind == TValue::Clip) object = ObjectOf(Object);
    if (!object) return false;
    // The object's chain is walked to its end whatever the class's prototype is (also where it
    // is no object, which nothing matches). A chain that comes back on itself has no end: the
    // script runs until its time is up, and ends there. The cycle is found by keeping a mark
    // that jumps to the walk's place at every power of two of steps (met again: a cycle).
    const TAVMObject* wanted = prototype.Kind == TValue::Object ? prototype.Obj.get() : nullptr;
    std::shared_ptr<TAVMObject> proto = ProtoOf(*object);
    const TAVMObject* mark = object.get();
    uint64_t steps = 0;
    for (uint64_t leap = 1; proto; ++steps) {
        if (wanted && (proto.get() == wanted || Implements(*proto, wanted))) break;
        if (proto.get() == mark) {
            E.ActionBudget = 0;
            return false;
        }
        if (steps + 1 == leap) {
            mark = proto.get();
            leap *= 2;
        }
        proto = ProtoOf(*proto);
    }
    E.ChargeWork(steps / kWorkPerAction.NodesVisited);
    return proto != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Variables

std::string TAVMInterpreter::ResolvePath(const std::string& Base, const std::string& Text, bool DisplayTarget) {
    std::string path = Base;
    size_t start = 0;
    // A leading slash starts from the root the script sees, as _root does: the root of its
    // level (or the clip that locks the root), not level 0.
    if (!Text.empty() && Text[0] == '/') {
        path = E.RootOf(Base);
        start = 1;
    }
    // A dot first (not the parent's "..") names nothing, nor does an empty name after a slash
    // that only a colon ends ("a/:").
    if ((Text.size() > 1 && Text[0] == '.' && Text[1] != '.') || Text.ends_with("/:")) return "";
    // One colon at the end is as none ("a/b:" is "a/b").
    const size_t size = Text.size() > 1 && Text.back() == ':' ? Text.size() - 1 : Text.size();
    while (start <= size) {
        // Once a slash has been read, a dot is part of a name; a colon still ends one.
        const bool slashed = Text.find('/') < start;
        size_t end = std::min(Text.find_first_of(slashed ? "/:" : "/.:", start), size);
        // ".." stands for the parent in slash syntax, at the start or after a slash or colon
        // (after a dot, dots are separators); more dots make a name ("...a").
        if (Text.compare(start, 2, "..") == 0 && end == start && (start == 0 || Text[start - 1] != '.'))
            end = start + 2 < size && Text[start + 2] == '.' ? std::min(Text.find_first_of("/:", start), size) : start + 2;
        const std::string token = LowerCase(Text.substr(start, end - start));
        // Two slashes in a row name nothing ("//a"), nor does a colon at the end after the one
        // dropped ("a/b::", "a::"); one slash at the end is as none, and colons in a row are as one.
        const char before = Text[start - (start > 0)];
        if (token.empty() && (end < size ? slashed && Text[end] == '/' && before == '/' : before == ':')) return "";
        if (token.empty() || (token == "this" && !DisplayTarget && start == 0)) {
        } else if (token == "_root") {
            path = E.RootOf(path);
        } else if (const int32_t level = token[0] == '_' ? LevelOrFlashNumber(token) : -1; level >= 0) {
            path = LevelPath(level);
            if (level > 0 && !E.FindLevel(path)) return "";
        } else if (token == "_parent" || token == "..") {
            if (path == "/" || E.FindLevel(path)) return "";
            path.resize(path.rfind('/'));
            if (path.empty()) path.assign(1, '/');
        } else {
            const std::string child = ChildPath(path, Text.substr(start, end - start));
            const TDisplayObject* object = E.FindDisplayObject(child);
            if (!object) {
                // A name no clip has may be a variable of the clip holding one: the path goes on
                // from where that clip is now.
                TTimelineState* timeline = E.FindTimeline(path);
                const TAVMProperty* variable =
                    timeline ? E.ClipObject(*timeline)->Members.Find(Key(Text.substr(start, end - start))) : nullptr;
                if (DisplayTarget && variable && !variable->Virtual && TracePrimitive(variable->Value)) return "";
                if (!variable || variable->Virtual) return "";
                TValue held = variable->Value;
                // A variable that holds an object leads on through its members, name by name,
                // to the clip one of them holds ("o.t" where o.t is a clip).
                while (held.Kind == TValue::Object && held.Obj && end < size) {
                    start = end + 1;
                    end = std::min(Text.find_first_of(slashed ? "/:" : "/.:", start), size);
                    held = GetMember(held, Text.substr(start, end - start));
                }
                if (held.Kind != TValue::Clip) return "";
                E.FollowClip(held);
                if (held.Str != "/" && !E.FindDisplayObject(held.Str)) return "";
                path = held.Str;
                start = end + 1;
                continue;
            }
            // A shape or another object that is no clip names the clip it is on.
            if (object->Sprite || object->TextField) path = child;
        }
        start = end + 1;
    }
    return path;
}

int32_t LevelOrFlashNumber(const std::string& Name) {
    if (Name.size() < 7 || Name[0] != '_' || LowerCase(Name.substr(0, 6)) != "_flash") return LevelNumber(Name);
    return LevelNumber("_level" + Name.substr(6));
}

bool TAVMInterpreter::TracePrimitive(const TValue& Value) {
    if (Value.Kind != TValue::String && Value.Kind != TValue::Number && Value.Kind != TValue::Boolean) return false;
    if (E.TraceHandler && *E.TraceHandler)
        (*E.TraceHandler)("Parameters of primitive types are no longer coerced into the required type - Object.");
    return true;
}

std::string TAVMInterpreter::ScriptPath(const std::string& Base, const std::string& Text) {
    if (E.Version >= 5 || Text.empty()) return ResolvePath(Base, Text, true);
    // SWF 4 paths are slash syntax alone: names between slashes (a dot or a colon is part of
    // a name), ".." for the parent, a level ("_level1" or "_flash1", whatever follows its
    // digits) only at the start; this, _root and _parent are names like any other. One slash
    // at the end is as none; an empty name elsewhere ("//a") names nothing.
    std::string path = Base;
    size_t start = 0;
    if (Text[0] == '/') {
        path = E.RootOf(Base);
        start = 1;
    } else if (const std::string prefix = LowerCase(Text.substr(0, 6)); prefix == "_level" || prefix == "_flash") {
        int32_t level = 0;
        for (size_t i = 6; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i)
            if ((level = level * 10 + (Text[i] - '0')) > (1 << 20)) return "";
        path = LevelPath(level);
        if (level > 0 && !E.FindLevel(path)) return "";
        start = std::min(Text.find('/'), Text.size()) + 1;
        if (start > Text.size()) return path;
    }
    for (;;) {
        const size_t end = std::min(Text.find('/', start), Text.size());
        const std::string name = Text.substr(start, end - start);
        if (name.empty()) return end < Text.size() ? std::string() : path;
        if (name == "..") {
            if (path == "/" || E.FindLevel(path)) return "";
            path.resize(path.rfind('/'));
            if (path.empty()) path.assign(1, '/');
        } else {
            const std::string child = ChildPath(path, name);
            const TDisplayObject* object = E.FindDisplayObject(child);
            if (!object) return "";
            // A shape or another object that is no clip names the clip it is on.
            if (object->Sprite || object->TextField) path = child;
        }
        if (end == Text.size()) return path;
        start = end + 1;
    }
}

std::string TAVMInterpreter::VariableTarget() {
    const std::string target = Target();
    if (E.FindTimeline(target)) return target;
    // A target clip that was taken off leaves the script's own clip in its place; a target that
    // names no clip, or the script's own clip once it is gone, the root of the script's level.
    if (TargetPath != "/?" && !TargetPath.empty() && E.FindTimeline(ThisPath)) return ThisPath;
    return E.LevelRootOf(ThisPath);
}

std::string TAVMInterpreter::ControlTarget() {
    // A tellTarget that names no clip moves the root the script's clip sees (a locked root
    // included), and nothing once that clip is gone.
    if (TargetPath == "/?") return E.FindTimeline(ThisPath) ? E.RootOf(ThisPath) : TargetPath;
    return VariableTarget();
}

TValue TAVMInterpreter::GetPlain(const std::string& Name, TScope& Scope) {
    std::string lowered;
    const std::string& key = KeyOf(E, Name, lowered);
    // The names with a meaning of their own (this, super, _root, _global, _parent, ...) have four
    // or five letters or start with "_": other names skip their comparisons and are lower-cased
    // only when the lookup gets as far as the children of the timeline.
    const bool special = !Name.empty() && (Name[0] == '_' || Name.size() == 4 || Name.size() == 5);
    // From SWF 7 they are matched as written (This is no this); SWF 4 has no this, _root,
    // _level0, _parent or _global: they are variables there.
    const std::string lower = special ? E.Key(Name) : std::string();
    const bool timelineNames = E.Version >= 5;
    // with objects, the function's locals, then the scopes its definition captured.
    for (auto with = Scope.Withs.rbegin(); with != Scope.Withs.rend(); ++with) {
        if (with->first.Kind == TValue::Object && with->first.Obj && FindProperty(*with->first.Obj, key))
            return GetMember(with->first, Name);
        if (with->first.Kind == TValue::Clip) {
            if (const auto object = ObjectOf(with->first); object && FindProperty(*object, key))
                return GetMember(with->first, Name);
            bool found = false;
            TValue value = GetClipMember(with->first.Str, Name, found);
            if (found) return value;
        }
    }
    if (Scope.Activation)
        if (const TAVMProperty* local = Scope.Activation->Members.Find(key)) {
            // A getter a built-in gave the locals (a constructor called on them) is called.
            if (local->Virtual) return GetMember(ObjectValue(Scope.Activation), Name);
            return local->Value;
        }
    // `this` by name: a frame script's own clip (a tellTarget does not change it), a function's
    // this, except in a function that keeps this in a register or has none, where the name is
    // looked up in the scopes and is then, from SWF 6, the clip the function runs on.
    if (special && timelineNames && lower == "this") {
        if (!Scope.IsFunction) return TValue::MakeClip(ThisPath);
        if (!Scope.Callee || !Scope.Callee->IsFunction2 || !((Scope.Callee->Preload | Scope.Callee->Suppress) & 1))
            return Scope.This;
    }
    // super came with SWF 6: before, it is a name like any other. A function that keeps super in
    // a register, or has none, has no super by name either.
    if (special && lower == "super" && Scope.IsFunction && E.Version >= 6 &&
        (!Scope.Callee || !Scope.Callee->IsFunction2 || !((Scope.Callee->Preload | Scope.Callee->Suppress) & 4)))
        return SuperOf(Scope);
    for (auto scope = Scope.Chain.rbegin(); scope != Scope.Chain.rend(); ++scope)
        if (scope->Kind == TValue::Object && scope->Obj && FindProperty(*scope->Obj, key))
            return GetMember(*scope, Name);
    if (special && E.Version >= 6 && lower == "this") return TValue::MakeClip(ThisPath);
    // A variable the target clip has by one of these names hides what the name stands for.
    const auto variable = [&] {
        TTimelineState* timeline = E.FindTimeline(Target());
        const TAVMProperty* own = timeline ? E.ClipObject(*timeline)->Members.Find(key) : nullptr;
        return own && !Hidden(*own);
    };
    if (special && lower[0] == '_' && !variable()) {
        if (timelineNames && lower == "_root") return TValue::MakeClip(E.RootOf(Target()));
        const bool levelName = lower.starts_with("_level") || lower.starts_with("_flash");
        if (const int32_t level = timelineNames && levelName ? LevelPrefixNumber(lower) : -1;
            level == 0 || (level > 0 && E.FindLevel(LevelPath(level))))
            return TValue::MakeClip(LevelPath(level));
        if (lower == "_global" && E.Version >= 6) return ObjectValue(E.GlobalObject());
        // Under a tellTarget that names no clip the target has no properties, but its path is
        // that of no clip at all: "/".
        if (lower == "_target" && TargetPath == "/?") return TValue::MakeString("/");
        if (lower == "_focusrect") return GetProperty("/", 17);
        if (timelineNames && lower == "_parent") {
            const std::string parent = ResolvePath(Target(), "_parent");
            return parent.empty() ? TValue() : TValue::MakeClip(parent);
        }
    }
    const std::string target = VariableTarget();
    if (TTimelineState* timeline = E.FindTimeline(target)) {
        // The clip's own variable, else a bare property name (_x, _alpha, _name, ...) is the
        // target clip's property (none when the target names no clip).
        const TValue clip = TValue::MakeClip(target);
        const std::shared_ptr<TAVMObject>& object = E.ClipObject(*timeline);
        // A plain variable of the timeline is its stored value; a getter's goes through GetMember.
        if (const TAVMProperty* own = object->Members.Find(key); own && !Hidden(*own))
            return own->Virtual ? GetMember(clip, Name) : own->Value;
        bool found = false;
        // From SWF 8 the clip's display settings (transform, filters, blendMode, ...) are
        // properties its variables see too.
        if ((lower.size() > 1 && lower[0] == '_' && target == Target()) || (E.Version >= 8 && DisplaySetting(Name)))
            if (TValue property = GetClipMember(target, Name, found); found && property.Kind != TValue::Undefined)
                return property;
        if (TValue child = ChildObject(*timeline, target, E.Key(Name)); child.Kind != TValue::Undefined)
            return child;
        // What the clip's prototype chain has (MovieClip.prototype's, a registered class's).
        if (FindProperty(*object, key)) return GetMember(clip, Name);
    }
    // A SWF 4 movie's timeline scripts have no global object: its classes and functions are
    // names only a function's body (a SWF 5 construct) sees.
    if (E.Version < 5 && !Scope.IsFunction) return TValue();
    const std::shared_ptr<TAVMObject>& global = E.GlobalObject();
    if (FindProperty(*global, key)) return GetMember(ObjectValue(global), Name);
    return TValue();
}

TValue TAVMInterpreter::GetVariable(const std::string& Name, TScope& Scope) {
    ChargeName(Name);
    if (E.Version < 5 && !Scope.IsFunction) {
        // SWF 4: a name with a slash or a colon is a target path, the variable after its last
        // colon; an empty path before the colon names no clip. Without either it is one name,
        // dots and all.
        const size_t colon = Name.rfind(':');
        if (colon == std::string::npos && Name.find('/') == std::string::npos) return GetPlain(Name, Scope);
        const std::string pathText = Name.substr(0, colon);
        const std::string path = pathText.empty() ? std::string() : ScriptPath(Target(), pathText);
        if (path.empty()) return TValue();
        if (colon == std::string::npos) return TValue::MakeClip(path);
        // The name after the colon is one of the clip's variables: its properties (_xscale)
        // are read by GetProperty alone.
        const std::shared_ptr<TAVMObject> object = ObjectOf(TValue::MakeClip(path));
        const TAVMProperty* variable = object ? object->Members.Find(Key(Name.substr(colon + 1))) : nullptr;
        return variable && !variable->Virtual ? TValue(variable->Value) : TValue();
    }
    // Slash syntax: a name with a slash or a colon is a target path, the variable after its last
    // colon or dot (any dot: "a/.." names no variable); without either it names the clip itself.
    if (Name.find_first_of("/:") != std::string::npos) {
        // A variable of the timeline named so, slash and all, comes first.
        const std::string target = VariableTarget();
        if (TTimelineState* timeline = E.FindTimeline(target))
            if (const TAVMProperty* own = E.ClipObject(*timeline)->Members.Find(Key(Name)); own && !Hidden(*own))
                return GetMember(TValue::MakeClip(target), Name);
        // An empty path before the variable (":v") names no clip.
        const size_t split = Name.find_last_of(".:");
        if (split == 0) return TValue();
        const std::string path = ResolvePath(Target(), Name.substr(0, split));
        if (path.empty()) {
            const TValue holder = split == std::string::npos ? TValue() : ObjectPath(Name.substr(0, split));
            return holder.Kind == TValue::Object ? GetMember(holder, Name.substr(split + 1)) : TValue();
        }
        return split == std::string::npos ? TValue::MakeClip(path) : GetMember(TValue::MakeClip(path), Name.substr(split + 1));
    }
    // Dot syntax: the first name, then members; a name with more after it is a child clip of
    // the clip reached so far before it is a variable of that clip.
    const auto child = [&](const std::string& Path, const std::string& Part) {
        const std::string path = ChildPath(Path, Part);
        const TDisplayObject* object = E.FindTimeline(Path) ? E.FindDisplayObject(path) : nullptr;
        return object && object->Sprite ? TValue::MakeClip(path) : TValue();
    };
    size_t dot = Name.find('.');
    if (dot == 0) return TValue();
    TValue value = dot == std::string::npos || ScopeHolding(Name.substr(0, dot), Scope).Kind != TValue::Undefined
                       ? TValue()
                       : child(VariableTarget(), Name.substr(0, dot));
    if (value.Kind == TValue::Undefined) value = GetPlain(Name.substr(0, dot), Scope);
    while (dot != std::string::npos) {
        const size_t next = Name.find('.', dot + 1);
        const std::string part = Name.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
        TValue inner = next != std::string::npos && value.Kind == TValue::Clip ? child(value.Str, part) : TValue();
        // A level is a name of the scope: past the first name of a path it names nothing
        // ("this._root._level0.v" is undefined), unless the clip has a variable of that name.
        if (inner.Kind != TValue::Clip && value.Kind == TValue::Clip && part.size() > 6 && part[0] == '_')
            if (const std::string named = Key(part); LevelOrFlashNumber(named) >= 0)
                if (const auto object = ObjectOf(value); !object || !object->Members.Find(named)) {
                    value = TValue();
                    dot = next;
                    continue;
                }
        value = inner.Kind == TValue::Clip ? inner : GetMember(value, part);
        dot = next;
    }
    return value;
}

bool TAVMInterpreter::VariablePath(const std::string& Name, TScope& Scope, TValue& Holder, std::string& Member) {
    const bool swf4 = E.Version < 5 && !Scope.IsFunction;
    if (const size_t colon = Name.rfind(':'); colon != std::string::npos) {
        // SWF 4 reads the path as it does for a variable it gets: an empty one names no clip.
        const std::string pathText = Name.substr(0, colon);
        const std::string path = swf4 && colon == 0 ? std::string()
                                 : E.Version >= 5   ? ResolvePath(Target(), pathText)
                                                    : ScriptPath(Target(), pathText);
        Holder = path.empty() ? (swf4 ? TValue() : ObjectPath(Name.substr(0, colon))) : TValue::MakeClip(path);
        Member = Name.substr(colon + 1);
        return true;
    }
    // SWF 4 has no dot syntax: a dot is part of the name.
    if (const size_t dot = Name.rfind('.'); dot != std::string::npos && dot > 0 && !swf4) {
        // A path ending in ".." before the dot names the clip that holds it ("a/...v"), where a
        // get of that path alone names no variable.
        // After a slash the rest is a path to what holds the variable, where a dot is part of a
        // name ("a/b.c.v" sets v of a's b.c).
        const std::string prefix = Name.substr(0, dot);
        const bool parent = prefix.size() > 2 && prefix.ends_with("..") && prefix.find_first_of("/:") != std::string::npos;
        const bool slashed = prefix.find('/') != std::string::npos;
        const std::string path = parent || slashed ? ResolvePath(Target(), prefix) : std::string();
        Holder = !path.empty()         ? TValue::MakeClip(path)
                 : slashed && !parent ? ObjectPath(prefix)
                                      : GetVariable(prefix, Scope);
        Member = Name.substr(dot + 1);
        return true;
    }
    return false;
}

TValue TAVMInterpreter::ObjectPath(const std::string& Text) {
    // Without a slash the names are separated by dots or colons (colons in a row are as one)
    // from the target clip's variables; one colon at the end is as none, a second names nothing.
    if (Text.find('/') == std::string::npos) {
        const size_t size = Text.size() > 1 && Text.back() == ':' ? Text.size() - 1 : Text.size();
        if (size == 0 || Text[size - 1] == ':' || Text[size - 1] == '.') return TValue();
        TValue at = TValue::MakeClip(Target());
        for (size_t start = 0; start < size;) {
            const size_t end = std::min(Text.find_first_of(".:", start), size);
            const std::string name = Text.substr(start, end - start);
            start = end + 1;
            if (name.empty()) continue;
            at = GetMember(at, name);
            if (at.Kind != TValue::Object && at.Kind != TValue::Clip) return TValue();
        }
        return at.Kind == TValue::Object ? at : TValue();
    }
    // Slash syntax from the target clip (or the root, for a leading slash): each name is a clip
    // on the clip reached so far, else a member of it, which must be an object to go on.
    TValue at = TValue::MakeClip(Text[0] == '/' ? E.RootOf(Target()) : Target());
    for (size_t start = Text[0] == '/' ? 1 : 0; start < Text.size();) {
        const size_t end = std::min(Text.find('/', start), Text.size());
        const std::string name = Text.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        // Between slashes a dot is part of a name.
        if (at.Kind == TValue::Clip && (name == ".." || name.find('.') == std::string::npos))
            if (const std::string child = ResolvePath(at.Str, name); !child.empty()) {
                at = TValue::MakeClip(child);
                continue;
            }
        at = GetMember(at, name);
        if (at.Kind != TValue::Object && at.Kind != TValue::Clip) return TValue();
    }
    return at.Kind == TValue::Object ? at : TValue();
}

void TAVMInterpreter::SetVariable(const std::string& Name, const TValue& Value, TScope& Scope) {
    ChargeName(Name);
    TValue holder;
    if (std::string member; VariablePath(Name, Scope, holder, member)) {
        SetMember(holder, member, Value);
        return;
    }
    std::string lowered;
    const std::string& key = KeyOf(E, Name, lowered);
    // A name that a with object, the function or a captured scope has as its own is set there
    // (a plain value its prototype has is not: the name goes on outwards, but a getter and
    // setter there is the object's property, as the built-in classes' are); a clip's own
    // properties (_x, _alpha, ...) are its own too.
    for (auto with = Scope.Withs.rbegin(); with != Scope.Withs.rend(); ++with) {
        if (with->first.Kind != TValue::Object && with->first.Kind != TValue::Clip) continue;
        const std::shared_ptr<TAVMObject> object = ObjectOf(with->first);
        const TAVMProperty* own = object ? object->Members.Find(key) : nullptr;
        if (!own && object)
            if (const TAVMProperty* inherited = FindProperty(*object, key); inherited && inherited->Virtual)
                own = inherited;
        bool clipProperty = false;
        // A field's properties (text, border, ...) are its own as a clip's are. _parent is not
        // one of the properties a clip sets: the name goes on outwards, to the timeline.
        const TDisplayObject* shown = with->first.Kind == TValue::Clip ? E.FindDisplayObject(with->first.Str) : nullptr;
        if ((!own || Hidden(*own)) && with->first.Kind == TValue::Clip && !Name.empty() &&
            (Name[0] == '_' || (shown && shown->TextField)) && LowerCase(Name) != "_parent")
            GetClipMember(with->first.Str, Name, clipProperty);
        if ((own && !Hidden(*own)) || clipProperty) {
            SetMember(with->first, Name, Value);
            return;
        }
    }
    if (Scope.Activation)
        if (TAVMProperty* local = Scope.Activation->Members.Find(key)) {
            // A local a built-in fixed or gave a setter keeps to it.
            if (local->Virtual || (local->Flags & kPropReadOnly)) SetMember(ObjectValue(Scope.Activation), Name, Value);
            else local->Value = Value;
            return;
        }
    for (auto scope = Scope.Chain.rbegin(); scope != Scope.Chain.rend(); ++scope)
        if (scope->Kind == TValue::Object && scope->Obj && scope->Obj->Members.Find(key)) {
            SetMember(*scope, Name, Value);
            return;
        }
    if (Name.size() == 10 && LowerCase(Name) == "_focusrect") {
        SetProperty("/", 17, Value);
        return;
    }
    // A bare property name sets the target clip's property; other names are variables of it.
    if (const std::string target = VariableTarget(); E.FindTimeline(target)) SetMember(TValue::MakeClip(target), Name, Value);
}

TValue TAVMInterpreter::ChildObject(const TTimelineState& Timeline, const std::string& Path, const std::string& Key) {
    // The objects named Key in any case, of which the first named as the movie's version
    // compares names counts.
    const auto childOf = [&](const TDisplayObject& Object) {
        if (Object.Sprite || Object.TextField) {
            TValue child = TValue::MakeClip(ChildPath(Path, Object.Name));
            child.Num = Object.Serial;
            return child;
        }
        // A shape, static text or image by its name stands for the clip it is on.
        if (!Object.Name.empty() && E.VideoObjectOf(Object).Kind != TValue::Object) return TValue::MakeClip(Path);
        // A placed video is an object of the Video class.
        if (!Object.Name.empty())
            if (TValue video = E.VideoObjectOf(Object); video.Kind == TValue::Object) return video;
        return TValue();
    };
    std::vector<int32_t> small;
    for (const int32_t depth : Timeline.DisplayList.DepthsNamed(LowerCase(Key), small)) {
        const TDisplayObject& object = Timeline.DisplayList.find(depth)->second;
        if (E.Key(object.Name) != Key) continue;
        if (TValue child = childOf(object); child.Kind != TValue::Undefined) return child;
    }
    // One that went beneath another at its depth.
    const TDisplayObject* beneath =
        Timeline.DisplayList.FindBeneath([&](const TDisplayObject& Object) { return E.Key(Object.Name) == Key; });
    return beneath ? childOf(*beneath) : TValue();
}

// ---------------------------------------------------------------------------------------------
// The stack

void TAVMInterpreter::Push(TValue V) {
    // A text is charged once, as copied, the first time it comes on a stack: that is where it
    // was made (joined, converted, returned by a method), whereas pushing a text a variable,
    // register or argument holds passes a pointer. A long one may be a new text that scripts
    // keep: what they hold is measured again once enough of them were made, within the frame.
    if (V.Kind == TValue::String && V.Str.FirstUse()) {
        E.ChargeWork(V.Str.size() / kWorkPerAction.BytesCopied);
        if (V.Str.size() >= kKeptTextLength) E.TextMade(V.Str.size());
    }
    // A clip a script gets hold of is the display object at its path now, from then on.
    if (V.Kind == TValue::Clip) E.StampClip(V);
    if (Stack.size() < 65536) Stack.push_back(std::move(V));
}

std::vector<TValue> TAVMInterpreter::PopArgs() {
    const double count = ToNumber(Pop());
    std::vector<TValue> args;
    const size_t n = count > 0 ? size_t(std::min(count, double(Stack.size()))) : 0;   // NaN is no count
    args.reserve(n);
    for (size_t i = 0; i < n; ++i) args.push_back(Pop());
    return args;
}

// ---------------------------------------------------------------------------------------------
// Class tables

std::shared_ptr<TAVMObject> TSWFPlayerEngine::NewFunctionObject() {
    // A function is made by Function as _global holds it now: its prototype (whatever that is)
    // becomes the function's __proto__, and Function its own constructor; a Function that is no
    // object gives neither. Until scripts replace them, those are the built-in ones.
    TAVMValue prototype = ObjectValue(FunctionProto), constructor;
    if (const TAVMProperty* builtIn = FunctionProto->Members.Find("constructor")) constructor = builtIn->Value;
    if (const TAVMProperty* global = Global ? Global->Members.Find(Key("Function")) : nullptr) {
        prototype = constructor = TAVMValue();
        if (global->Value.Kind == TAVMValue::Object && global->Value.Obj) {
            constructor = global->Value;
            if (const TAVMProperty* own = global->Value.Obj->Members.Find(Key("prototype"))) prototype = own->Value;
        }
    }
    auto function = NewObject(prototype.Kind == TAVMValue::Object ? prototype.Obj : nullptr);
    if (prototype.Kind != TAVMValue::Object && prototype.Kind != TAVMValue::Undefined)
        PutProperty(*this, *function, "__proto__", prototype, kPropDontEnum | kPropDontDelete);
    // A function's link to Function.prototype came with SWF 6: in a SWF 5 movie a function has
    // no methods at all (no call, no valueOf: it compares equal to undefined), until a script
    // takes the bit away with ASSetPropFlags.
    if (TAVMProperty* link = function->Members.Find("__proto__")) link->Flags |= kPropFromSWF6;
    if (constructor.Kind != TAVMValue::Undefined) PutProperty(*this, *function, "constructor", constructor);
    return function;
}

std::shared_ptr<TAVMObject> TSWFPlayerEngine::NewNative(TAVMNative Native) {
    auto function = NewFunctionObject();
    function->Native = Native;
    return function;
}

void PutProperty(TSWFPlayerEngine& E, TAVMObject& Object, const std::string& Name, const TAVMValue& Value,
                 uint8_t Flags) {
    std::string lowered;
    TAVMProperty& property = Object.Members.Add(KeyOf(E, Name, lowered), Name);
    property.Value = Value;
    property.Flags = Flags;
}

TAVMProperty& DefineAccessor(TSWFPlayerEngine& E, TAVMObject& Object, const std::string& Name, TAVMNative Getter,
                             TAVMNative Setter, uint16_t Flags, const std::shared_ptr<TAVMHostData>& Host) {
    std::string lowered;
    TAVMProperty& property = Object.Members.Add(KeyOf(E, Name, lowered), Name);
    property.Virtual = true;
    property.Flags = Flags;
    auto getter = E.NewNative(Getter);
    getter->Host = Host;
    property.Getter = ObjectValue(getter);
    property.Setter = TValue();
    if (Setter) {
        auto setter = E.NewNative(Setter);
        setter->Host = Host;
        property.Setter = ObjectValue(setter);
    }
    return property;
}

void DefineMethods(TSWFPlayerEngine& E, TAVMObject& Object, std::initializer_list<TAVMMethod> Methods, uint8_t Flags) {
    for (const TAVMMethod& method : Methods) PutProperty(E, Object, method.Name, ObjectValue(E.NewNative(method.Native)), Flags);
}

uint16_t SinceBits(uint8_t Version) {
    switch (Version) {
        case 6: return kPropVersionBits[0][0];
        case 7: return kPropVersionBits[2][0];
        case 8: return kPropVersionBits[3][0];
        case 9: return kPropVersionBits[4][0];
        case 10: return kPropVersionBits[5][0];
        default: return 0;
    }
}

void DefineDecls(TSWFPlayerEngine& E, TAVMObject& Object, std::span<const TAVMDecl> Decls, uint16_t All) {
    if (All && !Object.Members.Find("constructor"))
        if (const TAVMProperty* objectClass = E.GlobalObject()->Members.Find(E.Key("Object")))
            PutProperty(E, Object, "constructor", objectClass->Value, kPropDontEnum | kPropDontDelete);
    for (const TAVMDecl& decl : Decls) {
        const uint16_t flags = uint16_t(decl.Flags | SinceBits(decl.Since));
        TValue value;
        switch (decl.Kind) {
            case TAVMDecl::Method: value = ObjectValue(E.NewNative(decl.Native)); break;
            case TAVMDecl::Number: value = TValue::MakeNumber(decl.Value); break;
            case TAVMDecl::Text: value = TValue::MakeString(decl.Chars); break;
            case TAVMDecl::Boolean: value = TValue::MakeBool(decl.Value != 0); break;
            case TAVMDecl::Null: value = NullValue(); break;
            case TAVMDecl::Accessor: DefineAccessor(E, Object, decl.Name, decl.Native, decl.Setter, flags); continue;
            case TAVMDecl::Broadcaster:
                MakeBroadcaster(E, *E.GlobalObject(), Object, uint8_t(decl.Flags));
                for (const char* name : {"broadcastMessage", "addListener", "removeListener", "_listeners"})
                    if (TAVMProperty* member = Object.Members.Find(E.Key(name))) member->Flags |= flags;
                continue;
        }
        std::string lowered;
        TAVMProperty& property = Object.Members.Add(KeyOf(E, decl.Name, lowered), decl.Name);
        property.Value = value;
        property.Flags = flags;
    }
    if (All)
        for (auto& [key, property] : Object.Members.Items()) property.Flags |= All;
}

void PutOwnPrototype(TSWFPlayerEngine& E, const TAVMValue& Function) {
    if (Function.Kind != TAVMValue::Object || !Function.Obj) return;
    auto proto = E.NewObject();
    PutProperty(E, *proto, "constructor", Function, kPropDontEnum | kPropDontDelete);
    PutProperty(E, *Function.Obj, "prototype", ObjectValue(proto), kPropDontEnum | kPropDontDelete);
}

std::shared_ptr<TAVMObject> DefineClass(TSWFPlayerEngine& E, TAVMObject& Global, const char* Name,
                                        TAVMNative Constructor, const std::shared_ptr<TAVMObject>& Proto) {
    auto constructor = E.NewNative(Constructor);
    PutProperty(E, *constructor, "prototype", ObjectValue(Proto), kPropDontEnum | kPropDontDelete);
    PutProperty(E, *Proto, "constructor", ObjectValue(constructor), kPropDontEnum | kPropDontDelete);
    PutProperty(E, Global, Name, ObjectValue(constructor));
    return constructor;
}

// A string object's length is its own, but kept outside its listed properties as its class links
// are: for..in never shows it.
void SetStringPrimitive(TSWFPlayerEngine& E, TAVMObject& Object, const TAVMValue& Text) {
    Object.Primitive = Text;
    E.ChargeWork(Text.Str.size() / kWorkPerAction.BytesScanned);   // its characters counted
    // The object's own length, which for..in never lists (ASSetPropFlags does not make it listed).
    PutProperty(E, Object, "length", TValue::MakeNumber(avmlib::StringLength(Text.Str, avmlib::TAVMOptions{E.Version})),
                kPropDontEnum | kPropDontDelete | kPropHidden);
}

TAVMValue NewArrayLiteral(TSWFPlayerEngine& E, std::vector<TAVMValue> Items) {
    TAVMValue array = NewArray(E, std::move(Items));
    const TAVMProperty* global = E.GlobalObject()->Members.Find(E.Key("Array"));
    TAVMValue prototype, constructor;
    if (global && global->Value.Kind == TAVMValue::Object && global->Value.Obj) {
        constructor = global->Value;
        if (const TAVMProperty* own = global->Value.Obj->Members.Find(E.Key("prototype"))) prototype = own->Value;
    }
    const TAVMProperty* builtIn = E.ArrayProto->Members.Find("constructor");
    if (prototype.Kind == TAVMValue::Object && prototype.Obj == E.ArrayProto && builtIn &&
        builtIn->Value.Kind == TAVMValue::Object && builtIn->Value.Obj == constructor.Obj)
        return array;
    TAVMObject& object = *array.Obj;
    object.Members.Erase("__proto__");
    if (prototype.Kind != TAVMValue::Undefined)
        PutProperty(E, object, "__proto__", prototype, kPropDontEnum | kPropDontDelete | kPropHidden);
    if (constructor.Kind != TAVMValue::Undefined) PutProperty(E, object, "constructor", constructor);
    return array;
}

TAVMValue NewArray(TSWFPlayerEngine& E, std::vector<TAVMValue> Items) {
    ChargeElements(E.ActionBudget, 0, Items.size());
    auto array = E.NewObject(E.ArrayProto);
    array->IsArray = true;
    array->Elements = std::move(Items);
    // An array keeps its prototype link outside its properties, as one new makes does.
    if (TAVMProperty* link = array->Members.Find("__proto__")) link->Flags |= kPropHidden;
    return ObjectValue(array);
}
