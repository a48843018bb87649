// Script values and objects as the display list, text fields and the interpreter hold them: the
// interpreter (avm1/) gives them meaning; the rest of the player only keeps and passes them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "player/SWFPlayerBasics.h"
#include "swf/SWFObjectsActions.h"

struct TAVMObject;

// The text of a string value or the path of a clip value, one copy shared by every value that
// holds it: values move on the stack and in and out of properties by a pointer, never by copying
// their text. It reads as a const std::string; assigning gives it another text. The count of
// holders is atomic, so that a value kept in a static is safe to copy from any thread.
class TAVMText {
public:
    TAVMText() noexcept = default;
    explicit TAVMText(std::string Text) : Rep_(Text.empty() ? nullptr : new TRep{{1}, {false}, std::move(Text)}) {}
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

    // True the first time it is asked of a text, false for every holder after: the interpreter
    // charges a text's making once, however often the text is passed along after.
    bool FirstUse() const noexcept { return Rep_ && !Rep_->Used.exchange(true, std::memory_order_relaxed); }

    friend bool operator==(const TAVMText& A, const TAVMText& B) noexcept { return A.Rep_ == B.Rep_ || A.Get() == B.Get(); }
    friend bool operator==(const TAVMText& A, const std::string& B) noexcept { return A.Get() == B; }
    friend bool operator==(const TAVMText& A, const char* B) noexcept { return A.Get() == B; }

private:
    struct TRep {
        std::atomic<uint32_t> Refs;
        std::atomic<bool> Used{false};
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
struct TAVMObject;
// What a built-in class keeps on its objects beside their properties (an XML node's place in its
// tree, a stream's file): Mark hands the collector the script values it holds.
struct TAVMHostData {
    virtual ~TAVMHostData() = default;
    virtual void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const { (void)MarkValue; }
    // Whether the object is of a built-in kind that another class's constructor cannot make it
    // again (a Date cannot be made of a LoadVars); a class kept in script objects says no.
    virtual bool NativeKind() const { return true; }
    // The members the object has as a display object on the stage, beside its own properties and
    // outside its prototype's (a placed video's _x, _alpha, ...): their getters and setters.
    virtual const TAVMObject* DisplayMembers() const { return nullptr; }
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
    // Drops every value the object refers to (properties, elements, scope, watches, host data),
    // so that cycles through it come apart.
    void DropReferences();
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

struct TScriptFilters;
// Calls Marker with each script value the filters a script gave a clip hold (SWFPlayerAVMFilters.cpp).
void MarkScriptFilters(const TScriptFilters& Filters, const std::function<void(const TAVMValue&)>& Marker);
