// The AVM1 interpreter of the player: the stack machine that runs frame actions, with the values,
// variables, objects and user functions that timeline scripts use, and the navigation actions that
// move timelines. Actions with no visible effect here (URLs, sounds, quality, tracing) are taken
// off the stack and ignored; a record the interpreter does not know ends its block, since its
// effect on the stack is unknown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsPush.h"
#include "swf/SWFObjectsTexts.h"

namespace {

// Bounds that keep a hostile or looping script from exhausting the stack or memory (the engine's
// action budget bounds the time).
constexpr int kMaxCallDepth = 64;
// Push drops a value without notice once the stack holds this many, so a script that pushes in a
// loop keeps running on a capped stack instead of growing it.
constexpr size_t kMaxStack = 65536;
// Texts a script builds are cut at this length, so that doubling a text in a loop cannot
// exhaust memory.
constexpr size_t kMaxText = 1 << 20;

// The result never exceeds kMaxText bytes: A is cut first, then only as much of B as still fits is
// appended. With A of 10 bytes and B of 20 the result is all 30 bytes; with A already at kMaxText
// nothing of B is added.
std::string Concat(const std::string& A, const std::string& B) {
    std::string result = A.substr(0, kMaxText);
    result.append(B, 0, kMaxText - result.size());
    return result;
}

using TValue = TAVMValue;

// The scope that one Execute call runs in: frame actions get a plain scope, and each call of a
// script function gets a fresh one with IsFunction set.
struct TScope {
    // Function locals keyed by lower-case name; they are read or written only while IsFunction is
    // set.
    std::map<std::string, TValue> Locals;
    // Register values. A register index past the end reads as undefined and stores to it are
    // ignored; CallFunction resizes this to the function's register count, never below 4.
    std::vector<TValue> Registers = std::vector<TValue>(4);
    // Set only by CallFunction. It turns on the Locals lookup in GetPlain and SetVariable, and
    // makes DefineLocal actions write Locals instead of the target timeline.
    bool IsFunction = false;
};

// One interpreter serves one entry from the engine: a frame's actions, a function value or a
// listener call. Its stack, target and constant pool last only as long as it does, while
// variables, objects and clips live in the engine E.
class TInterpreter {
public:
    // Path is the timeline the actions belong to; names and timeline actions resolve against it
    // until a SetTarget sets TargetPath.
    TInterpreter(TSWFPlayerEngine& Engine, std::string Path) : E(Engine), ThisPath(std::move(Path)) {}

    // Runs entries [Start, End) of List; the result of a Return, else undefined.
    TValue Execute(const TSWFActionList& List, int32_t Start, int32_t End, TScope& Scope);
    // Calls the function that is member Name of Object, with Object as this.
    void CallMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args = {}) {
        // The member is looked up first, so a missing or non-function member makes the call do
        // nothing.
        CallFunction(GetMember(Object, Name), Object, Args);
    }
    // The result is discarded; TSWFPlayerEngine::CallFunctionValue enters the interpreter here.
    void Call(const TValue& Function, const TValue& This, const std::vector<TValue>& Args) {
        CallFunction(Function, This, Args);
    }

private:
    // --- conversions
    double ToNumber(const TValue& V) const;
    std::string ToString(const TValue& V) const;
    bool ToBool(const TValue& V) const;
    bool AbstractEquals(const TValue& A, const TValue& B) const;

    // An empty stack pops as undefined, so a script that pops more than it pushed reads undefined
    // instead of failing.
    TValue Pop() {
        if (Stack.empty()) return TValue();
        TValue v = std::move(Stack.back());
        Stack.pop_back();
        return v;
    }
    void Push(TValue V) {
        // A text costs the action budget an action per 256 bytes as well, since it was copied to
        // get here: a script that copies long texts in a loop is cut off as soon as one that
        // loops over short ones.
        if (V.Kind == TValue::String) E.ActionBudget -= std::min<uint32_t>(E.ActionBudget, uint32_t(V.Str.size() >> 8));
        // Past kMaxStack the value is dropped, but its budget cost has already been charged.
        if (Stack.size() < kMaxStack) Stack.push_back(std::move(V));
    }
    // Pops the count, then that many values, and the first value popped becomes the first
    // argument. A count that is not a positive finite number gives no arguments. A count above the
    // stack depth is cut to it, so a count of 5 with 3 values left gives those 3.
    std::vector<TValue> PopArgs() {
        const double count = ToNumber(Pop());
        std::vector<TValue> args;
        const size_t n = std::isfinite(count) && count > 0 ? std::min(size_t(count), Stack.size()) : 0;
        for (size_t i = 0; i < n; ++i) args.push_back(Pop());
        return args;
    }

    // --- paths, variables and members
    std::string Target() const { return TargetPath.empty() ? ThisPath : TargetPath; }
    // The absolute path a target text names from Base, or "" when it names no timeline.
    std::string ResolvePath(const std::string& Base, const std::string& Text) const;
    TValue GetVariable(const std::string& Name, TScope& Scope);
    void SetVariable(const std::string& Name, const TValue& Value, TScope& Scope);
    TValue GetPlain(const std::string& Name, TScope& Scope);
    TValue GetMember(const TValue& Object, const std::string& Name);
    void SetMember(const TValue& Object, const std::string& Name, const TValue& Value);
    TValue GetProperty(const std::string& Path, int Index);
    void SetProperty(const std::string& Path, int Index, const TValue& Value);
    // The sprite or edit text named Key (lower case) on the timeline at Path, as a value.
    static TValue ChildObject(const TTimelineState& Timeline, const std::string& Path, const std::string& Key);
    // Members of the edit text at Path: border, background, their colours, scroll, maxscroll,
    // text.
    TValue GetFieldMember(const TDisplayObject& Object, const std::string& Path, const std::string& Key);
    void SetFieldMember(TDisplayObject& Object, const std::string& Path, const std::string& Key, const TValue& Value);

    // --- clips made and removed by scripts
    void DuplicateClip(const std::string& Path, const std::string& Name, double Depth) {
        // Depth is a script depth; ScriptDepth shifts it into the display list's range before the
        // engine sees it.
        E.DuplicateClip(Path, Name, ScriptDepth(Depth));
    }
    void RemoveClip(const std::string& Path) { E.RemoveClip(Path); }
    // Script depths count from the first depth the timeline tags do not use.
    static uint16_t ScriptDepth(double Depth) {
        // Clamps to [-16384, 49151] and adds 16384, giving [0, 65535]. Script depth 0 becomes
        // 16384, -16384 becomes 0, and NaN or infinity counts as 0. The getDepth method subtracts
        // 16384 to give the script depth back.
        return uint16_t(std::clamp(std::isfinite(Depth) ? Depth : 0, -16384.0, 65535.0 - 16384) + 16384);
    }

    // --- timelines
    void Navigate(const std::string& Path, int32_t Frame, bool Stop, bool Play);
    void GotoText(const std::string& Path, const std::string& Frame, bool Play);
    void SetPlaying(const std::string& Path, bool Playing);
    TValue CallFunction(const TValue& Function, const TValue& This, const std::vector<TValue>& Args);
    // A method of the movie clip at Path; false when it is not one. Result takes its value.
    bool CallClipMethod(const std::string& Path, const std::string& Name, const std::vector<TValue>& Args,
                        TValue& Result);
    // The members a built-in class gives a new object from its arguments (Rectangle, Point).
    void InitBuiltIn(TValue& Object, const std::string& ClassName, const std::vector<TValue>& Args) {
        // Class names match without regard to case, and any class other than Rectangle or Point
        // gets no members. The rectangle name table also serves Point, whose two members are its
        // first two names, x and y. So new Point(3) gives x 3 and y 0, and missing arguments
        // become 0.
        const std::string name = LowerCase(ClassName);
        static const char* const rectangle[] = {"x", "y", "width", "height"};
        const size_t count = name == "rectangle" ? 4 : name == "point" ? 2 : 0;
        for (size_t i = 0; i < count; ++i)
            Object.Obj->Members[rectangle[i]] = TValue::MakeNumber(i < Args.size() ? ToNumber(Args[i]) : 0);
    }
    // A method of the edit text at Path (addListener, removeListener); false for others.
    bool CallFieldMethod(const std::string& Path, const std::string& Name, const std::vector<TValue>& Args,
                         TValue& Result);
    // A method of a Color object (setRGB, getRGB, setTransform, getTransform); false for others.
    bool CallColorMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args,
                         TValue& Result);
    // A method of the Key object (isDown, getCode, getAscii, isToggled, addListener,
    // removeListener); false for others.
    bool CallKeyMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args, TValue& Result);
    // A method of the Mouse object (addListener, removeListener, show, hide); false for others.
    bool CallMouseMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args,
                         TValue& Result);
    // The global functions setInterval and clearInterval; false for other names.
    bool CallGlobalFunction(const std::string& Name, const std::vector<TValue>& Args, TValue& Result);
    // A method of the Selection object over the text selection the mouse makes; false for others.
    bool CallSelectionMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args,
                             TValue& Result);

    // The engine that holds the movie state: timelines, display objects, globals, listeners and
    // the action budget that every step charges.
    TSWFPlayerEngine& E;
    // The timeline the running actions belong to. CallFunction swaps in the function's defining
    // timeline and restores this one afterwards.
    std::string ThisPath;
    // Set by SetTarget, and empty when the actions aim at ThisPath. The value "/?" names no
    // timeline, so actions aimed there find nothing.
    std::string TargetPath;
    // The operand stack, shared by nested calls. CallFunction cuts it back to the depth it had on
    // entry.
    std::vector<TValue> Stack;
    // Shared with every function defined while it is in force. Each function therefore keeps
    // reading its own pool even after a later ConstantPool replaces this one.
    std::shared_ptr<const std::vector<std::string>> Constants;   // of the last constant pool
    // The nesting of CallFunction. At kMaxCallDepth, any further call returns undefined without
    // running.
    int Depth = 0;
    // Set by a function's scope while it runs: "this" inside the function.
    TValue ThisValue;
};

// Integers below 1e15 in magnitude print without a decimal point, so 3.0 gives "3" and -0 gives
// "0". Other finite values print with 15 significant digits: 0.1 gives "0.1" and 1e20 gives
// "1e+20".
std::string NumberText(double V) {
    if (std::isnan(V)) return "NaN";
    if (std::isinf(V)) return V > 0 ? "Infinity" : "-Infinity";
    if (V == std::trunc(V) && std::fabs(V) < 1e15) return std::to_string(int64_t(V));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", V);
    return buffer;
}

// Byte positions of the entries of an action list, and the entry at a byte position.
struct TActionLayout {
    // Positions[i] is the byte offset of entry i from the list's start. The extra last element is
    // the list's total size, so EndOf works for every entry, the last one included.
    std::vector<int64_t> Positions;   // one per entry, and the end

    // Offsets add up each record's full encoded size, so they use the same byte measure that jump
    // offsets, function sizes and try sizes count in.
    explicit TActionLayout(const TSWFActionList& List) {
        Positions.reserve(size_t(List.Count()) + 1);
        int64_t position = 0;
        for (int32_t i = 0; i < List.Count(); ++i) {
            Positions.push_back(position);
            position += List.Items(i)->GetFullSize();
        }
        Positions.push_back(position);
    }
    // The first entry at Position; -1 when no entry starts there.
    int32_t EntryAt(int64_t Position) const {
        // Positions never decreases, so lower_bound finds the first entry at that offset; when
        // several entries share an offset, the first of them is chosen.
        auto found = std::lower_bound(Positions.begin(), Positions.end(), Position);
        // An offset that falls inside a record matches nothing and gives -1, which callers treat
        // as the end of the block. The list's total size matches the extra last position and gives
        // Count, which is a valid end index.
        if (found == Positions.end() || *found != Position) return -1;
        return int32_t(found - Positions.begin());
    }
    // The byte offset just past entry Index. Branch offsets and function and try sizes all count
    // from here.
    int64_t EndOf(int32_t Index) const { return Positions[size_t(Index) + 1]; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

double TInterpreter::ToNumber(const TValue& V) const {
    // Before version 7, undefined and null convert to 0; from version 7 on they convert to NaN.
    const double none = E.Version >= 7 ? NAN : 0.0;
    switch (V.Kind) {
        case TValue::Undefined: case TValue::Null: return none;
        case TValue::Boolean: return V.Bool ? 1 : 0;
        case TValue::Number: return V.Num;
        case TValue::String: {
            if (V.Str.empty()) return none;
            const char* text = V.Str.c_str();
            char* end = nullptr;
            double result;
            // A "0x" prefix reads the rest as a base-16 integer, so "0x1F" gives 31. Other texts
            // go through strtod, which also skips leading white space.
            if (V.Str.size() > 2 && V.Str[0] == '0' && (V.Str[1] == 'x' || V.Str[1] == 'X'))
                result = double(std::strtoll(text + 2, &end, 16));
            else
                result = std::strtod(text, &end);
            while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
            // Only trailing spaces, tabs and line ends may follow the number: "12 " gives 12, but
            // "12px" gives NaN.
            return end && *end == 0 ? result : NAN;
        }
        default: return NAN;
    }
}

std::string TInterpreter::ToString(const TValue& V) const {
    switch (V.Kind) {
        // Undefined prints as an empty text before version 7. So "a" + undefined gives "a" there
        // and "aundefined" from version 7 on.
        case TValue::Undefined: return E.Version >= 7 ? "undefined" : "";
        case TValue::Null: return "null";
        case TValue::Boolean: return V.Bool ? "true" : "false";
        case TValue::Number: return NumberText(V.Num);
        case TValue::String: return V.Str;
        case TValue::Clip: {
            std::string dotted = "_level0";
            // A clip's slash path turns into dot syntax under _level0. "/a/b" appends "a.b" to
            // "_level0", and the root "/" gives just "_level0".
            for (char c : V.Str.substr(1)) dotted += c == '/' ? '.' : c;
            // Inserts the separator after the seven characters of "_level0", so "_level0a.b"
            // becomes "_level0.a.b".
            if (V.Str.size() > 1) dotted.insert(7, ".");
            return dotted;
        }
        // An object that carries code prints as a function; any other object, including one with a
        // null Obj, prints as a plain object.
        default: return V.Obj && V.Obj->Code ? "[type Function]" : "[object Object]";
    }
}

bool TInterpreter::ToBool(const TValue& V) const {
    switch (V.Kind) {
        case TValue::Undefined: case TValue::Null: return false;
        case TValue::Boolean: return V.Bool;
        case TValue::Number: return V.Num != 0 && !std::isnan(V.Num);
        case TValue::String: {
            // From version 7 on, any non-empty text is true. Earlier versions convert the text
            // with ToNumber, so "abc" is false (NaN) and "1" is true.
            if (E.Version >= 7) return !V.Str.empty();
            const double n = ToNumber(V);
            return n != 0 && !std::isnan(n);
        }
        default: return true;
    }
}

bool TInterpreter::AbstractEquals(const TValue& A, const TValue& B) const {
    const bool aNone = A.Kind == TValue::Undefined || A.Kind == TValue::Null;
    const bool bNone = B.Kind == TValue::Undefined || B.Kind == TValue::Null;
    // Undefined and null equal each other and nothing else.
    if (aNone || bNone) return aNone && bNone;
    if (A.Kind == B.Kind) {
        switch (A.Kind) {
            case TValue::Boolean: return A.Bool == B.Bool;
            case TValue::Number: return A.Num == B.Num;
            case TValue::String: case TValue::Clip: return A.Str == B.Str;
            default: return A.Obj == B.Obj;
        }
    }
    // When an object or clip meets a value of another kind, both sides compare as text. A clip at
    // "/a" therefore equals the string "_level0.a".
    if (A.Kind == TValue::Object || B.Kind == TValue::Object || A.Kind == TValue::Clip || B.Kind == TValue::Clip)
        return ToString(A) == ToString(B);
    // The remaining mixes compare as numbers: "5" equals 5 and true equals 1. A NaN on either side
    // never equals anything.
    return ToNumber(A) == ToNumber(B);
}

// ---------------------------------------------------------------------------------------------
// Paths, variables, members and properties

std::string TInterpreter::ResolvePath(const std::string& Base, const std::string& Text) const {
    // Starts from Base, and a leading '/' restarts at the root. Each token between '/' or '.'
    // moves the path, so "../a" from "/x/y" goes to "/x" and then to its child "a". Every named
    // child must exist as a display object, or the result is "", which is also the result of going
    // above the root.
    std::string path = Base;
    size_t start = 0;
    if (!Text.empty() && Text[0] == '/') {
        path = "/";
        start = 1;
    }
    // The condition uses <= so that the text after the last separator is a token too. An empty
    // Text gives one empty token and returns Base unchanged.
    while (start <= Text.size()) {
        size_t end = Text.find_first_of("/.", start);
        if (end == std::string::npos) end = Text.size();
        // ".." stands for the parent in slash syntax.
        if (Text.compare(start, 2, "..") == 0 && end == start) end = start + 2;
        // Tokens are matched lower-cased, but a child step builds the path with the text's own
        // spelling.
        const std::string token = LowerCase(Text.substr(start, end - start));
        // Empty tokens, which come from "//", a trailing '/' or a leading '.', and the token
        // "this" leave the path as it is.
        if (token.empty() || token == "this") {
        } else if (token == "_root" || token == "_level0") {
            path.assign(1, '/');
        } else if (token == "_parent" || token == "..") {
            if (path == "/") return "";
            // Cuts the last "/name", so "/x/y" becomes "/x". For "/x" the cut leaves an empty
            // path, which is set back to "/" below.
            path.resize(path.rfind('/'));
            if (path.empty()) path.assign(1, '/');
        } else {
            path = ChildPath(path, Text.substr(start, end - start));
            // Each step is checked at once. A path through a clip that does not exist fails there,
            // even if later tokens would climb back to a parent.
            if (!E.FindDisplayObject(path)) return "";
        }
        start = end + 1;
    }
    return path;
}

// Looks up a single name, and the first match wins. The order is: function locals and "this"
// inside a function; the fixed names (this, _root, _global, _focusrect, _parent); the target
// clip's properties, variables and named children; globals; and finally Key, Mouse and Selection.
// A timeline variable named like a global therefore hides the global.
TValue TInterpreter::GetPlain(const std::string& Name, TScope& Scope) {
    const std::string key = LowerCase(Name);
    // Outside a function Locals are never consulted, so frame actions cannot see a function's
    // locals.
    if (Scope.IsFunction) {
        auto local = Scope.Locals.find(key);
        if (local != Scope.Locals.end()) return local->second;
        if (key == "this") return ThisValue;
    }
    // Outside a function, "this" is the target clip; inside one it is ThisValue from the call.
    if (key == "this") return TValue::MakeClip(Target());
    if (key == "_root" || key == "_level0") return TValue::MakeClip("/");
    if (key == "_global") {
        TValue global;
        global.Kind = TValue::Object;
        global.Obj = E.GlobalObject();
        return global;
    }
    if (key == "_focusrect") return TValue::MakeBool(E.FocusRect);
    if (key == "_parent") {
        const std::string parent = ResolvePath(Target(), "_parent");
        return parent.empty() ? TValue() : TValue::MakeClip(parent);
    }
    // Without a target timeline, for example a removed clip or the "/?" left by a failed
    // SetTarget, only globals and the built-in objects can be found.
    if (TTimelineState* timeline = E.FindTimeline(Target())) {
        // A bare property name (_x, _alpha, _name, ...) is the target clip's property.
        if (key.size() > 1 && key[0] == '_')
            if (TValue property = GetMember(TValue::MakeClip(Target()), key); property.Kind != TValue::Undefined)
                return property;
        // Timeline variables are keyed by lower-case name, so names match without regard to case.
        auto found = timeline->Variables.find(key);
        if (found != timeline->Variables.end()) return found->second;
        // A named sprite or edit text on the target timeline reads as a clip value. A variable of
        // the same name is found first and hides it.
        if (TValue child = ChildObject(*timeline, Target(), key); child.Kind != TValue::Undefined) return child;
    }
    // E.Global may be absent, in which case no global member is found.
    if (E.Global)
        if (auto global = E.Global->Members.find(key); global != E.Global->Members.end()) return global->second;
    if (key == "key" || key == "mouse") {
        TValue object;
        object.Kind = TValue::Object;
        object.Obj = key == "key" ? E.KeyObjectOf() : E.MouseObjectOf();
        return object;
    }
    if (key == "selection") {
        // The built-in Selection object: a marker its methods are called on.
        TValue selection;
        selection.Kind = TValue::Object;
        // Each lookup makes a new marker object, so two reads of Selection give objects that are
        // not equal. CallSelectionMethod only checks for the marker member.
        selection.Obj = E.NewObject();
        selection.Obj->Members["__selection"] = TValue::MakeBool(true);
        return selection;
    }
    return TValue();
}

// Resolves names in three syntaxes. In "path:var", var is read as a member of the clip that path
// names. A leading '/' names a clip itself. Otherwise GetPlain looks up the first dotted part and
// each further part is read as a member, so "a.b.c" reads member c of member b of a.
TValue TInterpreter::GetVariable(const std::string& Name, TScope& Scope) {
    // Slash syntax: "path:variable".
    if (const size_t colon = Name.rfind(':'); colon != std::string::npos) {
        const std::string path = ResolvePath(Target(), Name.substr(0, colon));
        return path.empty() ? TValue() : GetMember(TValue::MakeClip(path), Name.substr(colon + 1));
    }
    if (!Name.empty() && Name[0] == '/') {
        const std::string path = ResolvePath(Target(), Name);
        return path.empty() ? TValue() : TValue::MakeClip(path);
    }
    // Dot syntax: the first name, then members.
    size_t dot = Name.find('.');
    // substr with npos takes the whole name when there is no dot.
    TValue value = GetPlain(Name.substr(0, dot), Scope);
    while (dot != std::string::npos) {
        const size_t next = Name.find('.', dot + 1);
        value = GetMember(value, Name.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1));
        dot = next;
    }
    return value;
}

// Writes in the same syntaxes GetVariable reads. A dotted name sets its last part as a member of
// what the rest names, so "a.b.c" sets member c of a.b. A path or object that does not resolve
// drops the write.
void TInterpreter::SetVariable(const std::string& Name, const TValue& Value, TScope& Scope) {
    if (const size_t colon = Name.rfind(':'); colon != std::string::npos) {
        const std::string path = ResolvePath(Target(), Name.substr(0, colon));
        if (!path.empty()) SetMember(TValue::MakeClip(path), Name.substr(colon + 1), Value);
        return;
    }
    if (const size_t dot = Name.rfind('.'); dot != std::string::npos) {
        SetMember(GetVariable(Name.substr(0, dot), Scope), Name.substr(dot + 1), Value);
        return;
    }
    const std::string key = LowerCase(Name);
    // Inside a function, only an existing local is overwritten. A name not declared with var there
    // falls through and becomes a variable of the target timeline.
    if (Scope.IsFunction) {
        auto local = Scope.Locals.find(key);
        if (local != Scope.Locals.end()) {
            local->second = Value;
            return;
        }
    }
    if (key == "_focusrect") {
        E.FocusRect = ToBool(Value);
        return;
    }
    // A bare property name sets the target clip's property; other names starting with "_" are
    // variables of the clip, as SetMember keeps them.
    if (key.size() > 1 && key[0] == '_' && E.FindTimeline(Target())) {
        SetMember(TValue::MakeClip(Target()), key, Value);
        return;
    }
    // Plain names are stored lower-cased on the target timeline. With no such timeline the value
    // is lost.
    if (TTimelineState* timeline = E.FindTimeline(Target())) timeline->Variables[key] = Value;
}

// Reads a member according to the value's kind. An object gives its own members. A string gives
// its length in decoded characters. A clip gives its properties, _parent, focus and tab settings,
// then its variables and named children. An edit text that is no timeline answers through
// GetFieldMember. Every other kind gives undefined.
TValue TInterpreter::GetMember(const TValue& Object, const std::string& Name) {
    const std::string key = LowerCase(Name);
    if (Object.Kind == TValue::Object && Object.Obj) {
        auto found = Object.Obj->Members.find(key);
        return found == Object.Obj->Members.end() ? TValue() : found->second;
    }
    if (Object.Kind == TValue::String && key == "length")
        return TValue::MakeNumber(double(UTF8Decode(Object.Str).size()));
    if (Object.Kind != TValue::Clip) return TValue();
    static const char* const properties[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes",
                                             "_alpha", "_visible", "_width", "_height", "_rotation", "_target",
                                             "_framesloaded", "_name"};
    // The index into this table is the property number GetProperty takes, so the order must match
    // it: _x is 0 and _name is 13.
    for (int i = 0; i < int(std::size(properties)); ++i)
        if (key == properties[i]) return GetProperty(Object.Str, i);
    // The mouse coordinates use property numbers 20 and 21, which lie beyond the table.
    if (key == "_xmouse" || key == "_ymouse") return GetProperty(Object.Str, key == "_xmouse" ? 20 : 21);
    if (key == "_parent") {
        const std::string parent = ResolvePath(Object.Str, "_parent");
        return parent.empty() ? TValue() : TValue::MakeClip(parent);
    }
    if (key == "_focusrect") {
        // The root's is the global one; a button's or clip's is null until a script sets it.
        if (Object.Str == "/") return TValue::MakeBool(E.FocusRect);
        const TDisplayObject* object = E.FindDisplayObject(Object.Str);
        if (!object) return TValue();
        TValue unset;
        unset.Kind = TValue::Null;
        // FocusRect has three states: below 0 means unset (read as null), 0 means false, and
        // anything above 0 means true.
        return object->FocusRect < 0 ? unset : TValue::MakeBool(object->FocusRect != 0);
    }
    if (key == "tabindex" || key == "tabenabled") {
        // Undefined until a script sets them.
        const TDisplayObject* object = Object.Str == "/" ? nullptr : E.FindDisplayObject(Object.Str);
        if (!object) return TValue();
        // A TabIndex of NaN and a TabEnabled below 0 both mark a value no script has set.
        if (key == "tabindex") return std::isnan(object->TabIndex) ? TValue() : TValue::MakeNumber(object->TabIndex);
        return object->TabEnabled < 0 ? TValue() : TValue::MakeBool(object->TabEnabled != 0);
    }
    TTimelineState* timeline = E.FindTimeline(Object.Str);
    if (!timeline) {
        TDisplayObject* object = E.FindDisplayObject(Object.Str);
        // A display object that is neither a timeline nor an edit text has no members here.
        return object && object->TextField ? GetFieldMember(*object, Object.Str, key) : TValue();
    }
    auto found = timeline->Variables.find(key);
    if (found != timeline->Variables.end()) return found->second;
    // Variables hide named children of the same name.
    return ChildObject(*timeline, Object.Str, key);
}

// Only sprites and edit texts count as named children. Each name is lower-cased before it is
// compared with Key, so callers pass Key lower-cased. When names repeat, the first match in
// DisplayList order wins.
TValue TInterpreter::ChildObject(const TTimelineState& Timeline, const std::string& Path, const std::string& Key) {
    for (auto& [depth, object] : Timeline.DisplayList)
        if ((object.Sprite || object.TextField) && LowerCase(object.Name) == Key)
            return TValue::MakeClip(ChildPath(Path, object.Name));
    return TValue();
}

// Stored states (border, background, their colours and scroll) come straight from the field state.
// Members that depend on the text need both the field's definition in the dictionary and its
// parent timeline, and read as undefined without either.
TValue TInterpreter::GetFieldMember(const TDisplayObject& Object, const std::string& Path, const std::string& Key) {
    const TTextFieldState& field = *Object.TextField;
    if (Key == "border") return TValue::MakeBool(field.Border);
    if (Key == "background") return TValue::MakeBool(field.Background);
    if (Key == "bordercolor") return TValue::MakeNumber(field.BorderColor);
    if (Key == "backgroundcolor") return TValue::MakeNumber(field.BackgroundColor);
    if (Key == "scroll") return TValue::MakeNumber(field.Scroll);
    auto found = E.Dictionary.find(Object.CharacterId);
    auto* edit = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    TTimelineState* parent = E.FindTimeline(ResolvePath(Path, "_parent"));
    if (!edit || !parent) return TValue();
    bool html = false;
    // FieldText fills html, which the layouts below take together with the text. The text and
    // htmlText members both return this same text.
    const std::string text = E.FieldText(*parent, Object, *edit, html);
    if (Key == "text" || Key == "htmltext") return TValue::MakeString(text);
    if (Key == "maxscroll") {
        int32_t maxScroll = 1;
        // Lays the text out only to learn the last scroll line; maxScroll stays 1 when the layout
        // does not change it.
        LayoutEditText(E, *edit, text, html, 1, &maxScroll);
        return TValue::MakeNumber(maxScroll);
    }
    if (Key == "hscroll") return TValue::MakeNumber(field.HScroll);
    // Members a script stored on the field, such as handlers, are found here. The built-in names
    // checked above take precedence over them.
    if (auto member = field.Members.find(Key); member != field.Members.end()) return member->second;
    if (Key == "maxhscroll") {
        int32_t maxScroll = 1;
        std::vector<TTextCaret> carets;
        LayoutEditText(E, *edit, text, html, 1, &maxScroll, &carets);
        // The maximum horizontal scroll is computed from the caret positions of a full layout.
        return TValue::MakeNumber(MaxHScroll(*edit, carets));
    }
    return TValue();
}

void TInterpreter::SetFieldMember(TDisplayObject& Object, const std::string& Path, const std::string& Key,
                                  const TValue& Value) {
    TTextFieldState& field = *Object.TextField;
    const double n = ToNumber(Value);
    // Non-finite numbers give colour 0, and other numbers keep their low 24 bits: 0x1FF0000
    // becomes 0xFF0000 and -1 becomes 0xFFFFFF.
    const uint32_t color = std::isfinite(n) ? uint32_t(int64_t(n)) & 0xFFFFFF : 0;
    if (Key == "border") field.Border = ToBool(Value);
    else if (Key == "background") field.Background = ToBool(Value);
    else if (Key == "bordercolor") field.BorderColor = color;
    else if (Key == "backgroundcolor") field.BackgroundColor = color;
    else if ((Key == "scroll" || Key == "hscroll") && std::isfinite(n)) {
        // Within 1 to maxscroll, or 0 to maxhscroll.
        int32_t values[4];
        // FieldScrollValues fills the scroll limits, with index 1 the maximum scroll and index 3
        // the maximum hscroll. When it fails, the write is dropped.
        if (!E.FieldScrollValues(Path, values)) return;
        // Setting scroll to 50 on a field whose maxscroll is 8 gives 8, and setting it to 0 gives
        // 1.
        if (Key == "scroll") field.Scroll = int32_t(std::clamp(n, 1.0, double(values[1])));
        else field.HScroll = int32_t(std::clamp(n, 0.0, double(values[3])));
    }
    else if (Key == "text" || Key == "htmltext") {
        // HasText records that a script has set the text.
        field.HasText = true;
        field.Text = ToString(Value);
        field.HTML = Key == "htmltext";
        // A field bound to a variable shows the variable: the text goes there too.
        auto found = E.Dictionary.find(Object.CharacterId);
        auto* edit = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
        TTimelineState* parent = E.FindTimeline(ResolvePath(Path, "_parent"));
        // The bound variable is written lower-cased on the parent timeline, matching how timeline
        // variables are keyed.
        if (edit && parent && !edit->VariableName.empty())
            parent->Variables[LowerCase(edit->VariableName)] = TValue::MakeString(field.Text);
    } else if (Key != "maxscroll" && Key != "maxhscroll" && Key != "hscroll" && Key != "scroll") {
        field.Members[Key] = Value;
        // Storing onScroller registers the field with WatchScroller, as addListener does.
        if (Key == "onscroller") E.WatchScroller(Path);
    }
}

// Object members are set under lower-cased names. For clips, settable properties go to
// SetProperty, and focus, tab and scrollRect settings go to the display object. Any other name
// becomes a timeline variable, or a field member when the clip is an edit text.
void TInterpreter::SetMember(const TValue& Object, const std::string& Name, const TValue& Value) {
    const std::string key = LowerCase(Name);
    if (Object.Kind == TValue::Object && Object.Obj) {
        Object.Obj->Members[key] = Value;
        return;
    }
    if (Object.Kind != TValue::Clip) return;
    // The numbers are GetProperty's. The read-only properties (_currentframe, _totalframes,
    // _target, _framesloaded) are absent, so an assignment to one of them falls through to the
    // variable store.
    static const std::map<std::string, int> settable = {{"_x", 0},       {"_y", 1},       {"_xscale", 2},
                                                        {"_yscale", 3},  {"_alpha", 6},   {"_visible", 7},
                                                        {"_width", 8},   {"_height", 9},  {"_rotation", 10},
                                                        {"_name", 13}};
    if (auto property = settable.find(key); property != settable.end()) {
        SetProperty(Object.Str, property->second, Value);
        return;
    }
    // Null or undefined unsets a clip's own setting (-1), so it reads back as null. For the root,
    // the setting is the global flag.
    if (key == "_focusrect") {
        const bool unset = Value.Kind == TValue::Undefined || Value.Kind == TValue::Null;
        if (Object.Str == "/") E.FocusRect = ToBool(Value);
        else if (TDisplayObject* object = E.FindDisplayObject(Object.Str)) object->FocusRect = unset ? -1 : ToBool(Value);
        return;
    }
    if (key == "tabindex" || key == "tabenabled") {
        TDisplayObject* object = Object.Str == "/" ? nullptr : E.FindDisplayObject(Object.Str);
        if (!object) return;
        const bool unset = Value.Kind == TValue::Undefined || Value.Kind == TValue::Null;
        const double n = ToNumber(Value);
        // NaN marks tabIndex as unset, and a value that is not a number also unsets it.
        if (key == "tabindex") object->TabIndex = unset || !std::isfinite(n) ? std::nan("") : n;
        else object->TabEnabled = unset ? -1 : ToBool(Value) ? 1 : 0;
        return;
    }
    if (key == "scrollrect") {
        // A rectangle object (x, y, width, height in pixels) or anything else to remove it.
        TDisplayObject* object = Object.Str == "/" ? nullptr : E.FindDisplayObject(Object.Str);
        if (!object) return;
        double rect[4];
        const char* const names[] = {"x", "y", "width", "height"};
        // All four members must be finite numbers below 1e7 in magnitude. A missing member, or a
        // value that is not an object, turns the scroll rectangle off.
        bool valid = Value.Kind == TValue::Object;
        for (int i = 0; i < 4 && valid; ++i) {
            rect[i] = ToNumber(GetMember(Value, names[i]));
            valid = std::isfinite(rect[i]) && std::fabs(rect[i]) < 1e7;
        }
        // A negative width or height also turns it off, while a zero size keeps it.
        object->HasScrollRect = valid && rect[2] >= 0 && rect[3] >= 0;
        // Pixels become twips, so a width of 100 is stored as 2000.
        for (int i = 0; i < 4 && object->HasScrollRect; ++i) object->ScrollRect[i] = rect[i] * 20;
        return;
    }
    // Other names become variables of the clip's timeline. A display object that is not a timeline
    // takes them only if it is an edit text.
    if (TTimelineState* timeline = E.FindTimeline(Object.Str)) timeline->Variables[key] = Value;
    else if (TDisplayObject* object = E.FindDisplayObject(Object.Str); object && object->TextField)
        SetFieldMember(*object, Object.Str, key, Value);
}

// Reads a property by number. The root has no display object, so it answers with a default matrix,
// alpha 100, visible and an empty name. An edit text has no timeline of its own.
TValue TInterpreter::GetProperty(const std::string& Path, int Index) {
    if (Index == 17) return TValue::MakeBool(E.FocusRect);   // _focusrect, the global one
    TTimelineState* timeline = E.FindTimeline(Path);
    TDisplayObject* object = Path == "/" ? nullptr : E.FindDisplayObject(Path);
    if (!timeline && !object) return TValue();
    // An empty state answers frame properties when there is no timeline, as for an edit text.
    static const TTimelineState none;
    if (!timeline) timeline = const_cast<TTimelineState*>(&none);
    const TPlayerMatrix m = object ? object->Matrix : TPlayerMatrix();
    switch (Index) {
        // Translation is stored in twips, 20 per pixel, so TX 200 reads as 10.
        case 0: return TValue::MakeNumber(m.TX / 20.0);
        case 1: return TValue::MakeNumber(m.TY / 20.0);
        // The scale is the length of the matrix column, in percent: A 0.5 and B 0 give 50.
        case 2: return TValue::MakeNumber(std::hypot(m.A, m.B) * 100);
        case 3: return TValue::MakeNumber(std::hypot(m.C, m.D) * 100);
        // CurrentFrame is 0-based, while the property is 1-based.
        case 4: return TValue::MakeNumber(timeline->CurrentFrame + 1);
        // _framesloaded reports the full frame count, since every frame counts as loaded.
        case 5: case 12: return TValue::MakeNumber(timeline->Def ? timeline->Def->FrameCount() : 0);
        case 6: return TValue::MakeNumber(object ? object->CxForm.Mult[3] * 100 : 100);
        case 7: return TValue::MakeBool(object ? object->Visible : true);
        case 8: case 9: {
            double box[4];
            // Bounds come in twips in the parent's space. With no object, or no bounds, the size
            // reads as 0.
            if (!object || !E.ObjectBounds(*object, object->Matrix, box)) return TValue::MakeNumber(0);
            return TValue::MakeNumber((Index == 8 ? box[2] - box[0] : box[3] - box[1]) / 20.0);
        }
        // The angle of the x axis in degrees: A 0 and B 1 give 90.
        case 10: return TValue::MakeNumber(std::atan2(m.B, m.A) * 180 / M_PI);
        // _target gives the slash path, for example "/a/b".
        case 11: return TValue::MakeString(Path);
        case 13: return TValue::MakeString(object ? object->Name : "");
        case 20: case 21: {
            double x, y;
            E.MouseIn(Path, x, y);
            return TValue::MakeNumber(Index == 20 ? x : y);
        }
        default: return TValue();
    }
}

// Writes a property by number. The root has no display object, so only _focusrect (number 17) can
// be set on it. Non-finite numbers leave the numeric properties unchanged.
void TInterpreter::SetProperty(const std::string& Path, int Index, const TValue& Value) {
    if (Index == 17) {
        E.FocusRect = ToBool(Value);
        return;
    }
    TDisplayObject* object = Path == "/" ? nullptr : E.FindDisplayObject(Path);
    if (!object) return;
    const double n = ToNumber(Value);
    const bool finite = std::isfinite(n);
    switch (Index) {
        case 0: if (finite) object->Matrix.TX = n * 20; break;
        case 1: if (finite) object->Matrix.TY = n * 20; break;
        case 2: case 3: {
            // _xscale works on the first column (A, B) and _yscale on the second (C, D), the same
            // columns GetProperty reads.
            double& p = Index == 2 ? object->Matrix.A : object->Matrix.C;
            double& q = Index == 2 ? object->Matrix.B : object->Matrix.D;
            const double current = std::hypot(p, q);
            if (!finite) break;
            // A collapsed axis has no direction to keep, so the scale goes on the diagonal:
            // _xscale 50 with A and B both 0 sets A to 0.5.
            if (current == 0) {
                (Index == 2 ? p : q) = n / 100;
            } else {
                // Keeps the direction and sets the length. With A 0.5, B 0 and _xscale 100, both
                // are multiplied by 2, giving A 1.
                p *= n / 100 / current;
                q *= n / 100 / current;
            }
            break;
        }
        case 6: if (finite) object->CxForm.Mult[3] = n / 100; break;
        case 7: object->Visible = ToBool(Value); break;
        case 8: case 9: {
            // The width or height in the parent's space becomes n pixels by scaling that axis.
            double box[4];
            if (!finite || n < 0 || !E.ObjectBounds(*object, object->Matrix, box)) break;
            const double current = Index == 8 ? box[2] - box[0] : box[3] - box[1];
            if (current <= 0) break;
            // Scales the axis by the wanted size in twips over the current one. A clip 100 pixels
            // wide (2000 twips) set to 50 gets a factor of 0.5.
            const double factor = n * 20 / current;
            if (Index == 8) {
                object->Matrix.A *= factor;
                object->Matrix.B *= factor;
            } else {
                object->Matrix.C *= factor;
                object->Matrix.D *= factor;
            }
            break;
        }
        case 10: {
            // The turn is set, the scales kept.
            if (!finite) break;
            TPlayerMatrix& m = object->Matrix;
            const double xScale = std::hypot(m.A, m.B), yScale = std::hypot(m.C, m.D);
            // fmod keeps the angle within one turn. _rotation 90 with both scales 1 gives A 0, B
            // 1, C -1 and D 0. Any skew in the matrix is lost, since both axes are rebuilt from
            // their lengths alone.
            const double angle = std::fmod(n, 360.0) * M_PI / 180;
            m.A = xScale * std::cos(angle);
            m.B = xScale * std::sin(angle);
            m.C = -yScale * std::sin(angle);
            m.D = yScale * std::cos(angle);
            break;
        }
        case 13: object->Name = ToString(Value); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Timelines

void TInterpreter::Navigate(const std::string& Path, int32_t Frame, bool Stop, bool Play) {
    // Moves a timeline to a 0-based frame. While the engine is rebuilding the root, the root
    // ignores scripted navigation; at other times a root navigation clears RebuiltFrame.
    TTimelineState* timeline = E.FindTimeline(Path);
    if (!timeline || (Path == "/" && E.Rebuilding)) return;
    if (Path == "/") E.RebuiltFrame = -1;
    E.GotoTimelineFrame(*timeline, Frame, Path);
    // Stop is applied before Play, so with both set the timeline ends up playing.
    if (Stop) timeline->Playing = false;
    if (Play) timeline->Playing = true;
}

// Frame is a label or a 1-based number, optionally prefixed with "path:" to aim at another
// timeline: "clip:5" goes to 0-based frame 4 of clip. Labels are matched lower-cased and win over
// numbers, and a text that is neither does nothing.
void TInterpreter::GotoText(const std::string& Path, const std::string& Frame, bool Play) {
    std::string path = Path;
    std::string frame = Frame;
    if (const size_t colon = Frame.rfind(':'); colon != std::string::npos) {
        path = ResolvePath(Path, Frame.substr(0, colon));
        frame = Frame.substr(colon + 1);
    }
    TTimelineState* timeline = E.FindTimeline(path);
    if (!timeline || !timeline->Def) return;
    auto label = timeline->Def->Labels.find(LowerCase(frame));
    if (label != timeline->Def->Labels.end()) {
        Navigate(path, label->second, !Play, Play);
        return;
    }
    // The frame goes through ToNumber, so "0x10" names frame 16 and "abc" names nothing.
    const double number = ToNumber(TValue::MakeString(frame));
    // "3" goes to frame index 2. Play selects whether the timeline plays or stops there.
    if (std::isfinite(number)) Navigate(path, int32_t(number) - 1, !Play, Play);
}

// Root play and stop are ignored while the engine rebuilds the root, as in Navigate.
void TInterpreter::SetPlaying(const std::string& Path, bool Playing) {
    if (Path == "/" && E.Rebuilding) return;
    if (TTimelineState* timeline = E.FindTimeline(Path)) timeline->Playing = Playing;
}

// Returns false for an unknown name, or for a path that is not a timeline, so that the caller can
// try other kinds of object. Result keeps the caller's value unless the method produces one.
bool TInterpreter::CallClipMethod(const std::string& Path, const std::string& Name, const std::vector<TValue>& Args,
                                  TValue& Result) {
    const std::string method = LowerCase(Name);
    TTimelineState* timeline = E.FindTimeline(Path);
    if (!timeline) return false;
    // Missing arguments read as undefined.
    const auto arg = [&](size_t I) { return I < Args.size() ? Args[I] : TValue(); };
    const auto number = [&](size_t I) { return ToNumber(arg(I)); };
    // Pixel arguments become twips. They are clamped to ±1e7 pixels first so the product stays
    // finite, and NaN gives 0.
    const auto twips = [&](size_t I) {
        const double n = number(I);
        return std::isfinite(n) ? std::clamp(n, -1e7, 1e7) * 20 : 0.0;
    };
    // A colour argument and an alpha argument (percent, 100 when not given) as ARGB.
    const auto color = [&](size_t I) {
        // Alpha in percent maps to 0..255: 50 gives lround(127.5) = 128, and a missing alpha gives
        // 255. An rgb of 0xFF0000 with alpha 50 gives 0x80FF0000.
        const double rgb = number(I), alpha = Args.size() > I + 1 ? number(I + 1) : 100;
        const uint32_t a = std::isfinite(alpha) ? uint32_t(std::lround(std::clamp(alpha, 0.0, 100.0) * 2.55)) : 255;
        return a << 24 | (std::isfinite(rgb) ? uint32_t(int64_t(rgb)) & 0xFFFFFF : 0);
    };
    // Appends a command of Kind; the callers then fill in the new last command.
    const auto draw = [&](TDrawCommand::TKind Kind) {
        if (timeline->Drawing.size() >= 100000) return;   // a looping script cannot draw without end
        TDrawCommand command;
        command.Kind = Kind;
        timeline->Drawing.push_back(command);
    };
    if (method == "play" || method == "stop") {
        SetPlaying(Path, method == "play");
    } else if (method == "nextframe" || method == "prevframe") {
        // Steps one frame and stops, as the nextFrame and prevFrame actions do.
        Navigate(Path, timeline->CurrentFrame + (method == "nextframe" ? 1 : -1), true, false);
    } else if (method == "gotoandplay" || method == "gotoandstop") {
        const bool play = method == "gotoandplay";
        // With no argument the call counts as handled and does nothing.
        if (Args.empty()) return true;
        if (Args[0].Kind == TValue::String)
            GotoText(Path, Args[0].Str, play);
        else if (const double n = ToNumber(Args[0]); std::isfinite(n))
            Navigate(Path, int32_t(std::clamp(n, -2e9, 2e9)) - 1, !play, play);
    } else if (method == "createemptymovieclip" || method == "attachmovie") {
        // createEmptyMovieClip(name, depth); attachMovie(exported name, name, depth).
        const bool attach = method == "attachmovie";
        // createEmptyMovieClip attaches character 0. attachMovie looks the exported name up
        // lower-cased, and does nothing when no such export exists.
        uint16_t id = 0;
        if (attach) {
            auto exported = E.Exports.find(LowerCase(ToString(arg(0))));
            if (exported == E.Exports.end()) return true;
            id = exported->second;
        }
        const std::string name = ToString(arg(attach ? 1 : 0));
        // Result becomes the new clip only when AttachClip succeeds; otherwise it stays undefined.
        if (E.AttachClip(Path, id, name, ScriptDepth(number(attach ? 2 : 1))))
            Result = TValue::MakeClip(ChildPath(Path, name));
    } else if (method == "duplicatemovieclip") {
        const std::string name = ToString(arg(0));
        // The root cannot be duplicated. The copy is a sibling of its source, so its path lies
        // under the source's parent.
        if (Path != "/" && E.DuplicateClip(Path, name, ScriptDepth(number(1))))
            Result = TValue::MakeClip(ChildPath(ResolvePath(Path, "_parent"), name));
    } else if (method == "loadmovie") {
        E.LoadMovieInto(ToString(arg(0)), Path);
    } else if (method == "removemovieclip") {
        RemoveClip(Path);
    } else if (method == "createtextfield") {
        // createTextField(name, depth, x, y, width, height): a field without a font of its own.
        const std::string name = ToString(arg(0));
        if (TDisplayObject* field = E.CreateTextField(Path, name, ScriptDepth(number(1)), twips(2), twips(3), twips(4), twips(5)))
            Result = TValue::MakeClip(ChildPath(Path, field->Name));
    } else if (method == "getdepth") {
        TDisplayObject* object = E.FindDisplayObject(Path);
        // Converts back from the display list's depth, so depth 16384 reads as 0. A path with no
        // display object reads as 0.
        Result = TValue::MakeNumber(object ? double(object->Depth) - 16384 : 0);
    } else if (method == "setmask") {
        TDisplayObject* object = E.FindDisplayObject(Path);
        if (!object) return true;
        const TValue mask = arg(0);
        const std::string maskPath = mask.Kind == TValue::Clip ? mask.Str : std::string();
        // The previous mask loses its mark first, so a clip stops acting as a mask once nothing
        // names it.
        if (TDisplayObject* old = object->MaskPath.empty() ? nullptr : E.FindDisplayObject(object->MaskPath)) old->IsMask = false;
        // A clip cannot mask itself, and any argument that is not a clip removes the mask.
        object->MaskPath = maskPath != Path ? maskPath : std::string();
        if (TDisplayObject* maskObject = object->MaskPath.empty() ? nullptr : E.FindDisplayObject(object->MaskPath))
            maskObject->IsMask = true;
    } else if (method == "clear") {
        timeline->Drawing.clear();
    } else if (method == "beginfill" || method == "begingradientfill") {
        draw(TDrawCommand::Fill);
        // A gradient fill is drawn in its first colour.
        if (method == "beginfill") {
            // beginFill() with no colour stores 0, which is transparent black in ARGB.
            timeline->Drawing.back().Color = Args.empty() ? 0 : color(0);
        } else {
            // Reads element "0" of the colours and alphas arrays, as InitArray stores elements
            // under "0", "1" and so on. The alpha defaults to 100 percent.
            const TValue colors = GetMember(arg(1), "0"), alphas = GetMember(arg(2), "0");
            const double rgb = ToNumber(colors), alpha = alphas.Kind == TValue::Undefined ? 100 : ToNumber(alphas);
            timeline->Drawing.back().Color =
                (std::isfinite(alpha) ? uint32_t(std::lround(std::clamp(alpha, 0.0, 100.0) * 2.55)) : 255) << 24 |
                (std::isfinite(rgb) ? uint32_t(int64_t(rgb)) & 0xFFFFFF : 0);
        }
    } else if (method == "endfill") {
        draw(TDrawCommand::EndFill);
    } else if (method == "linestyle") {
        draw(TDrawCommand::Line);
        // lineStyle() and lineStyle(undefined) only add the command; they set neither width nor
        // colour.
        if (!Args.empty() && arg(0).Kind != TValue::Undefined) {
            // A negative thickness becomes 0.
            timeline->Drawing.back().Width = std::max(0.0, twips(0));
            timeline->Drawing.back().Color = color(1);
        }
    } else if (method == "moveto" || method == "lineto") {
        draw(method == "moveto" ? TDrawCommand::MoveTo : TDrawCommand::LineTo);
        timeline->Drawing.back().X = twips(0);
        timeline->Drawing.back().Y = twips(1);
    } else if (method == "curveto") {
        draw(TDrawCommand::CurveTo);
        timeline->Drawing.back().CX = twips(0);
        timeline->Drawing.back().CY = twips(1);
        timeline->Drawing.back().X = twips(2);
        timeline->Drawing.back().Y = twips(3);
    } else {
        return false;
    }
    return true;
}

// Only display objects that are edit texts and not timelines answer, and only to addListener and
// removeListener.
bool TInterpreter::CallFieldMethod(const std::string& Path, const std::string& Name, const std::vector<TValue>& Args,
                                   TValue& Result) {
    // A timeline is never an edit text, so timelines skip the lookup.
    TDisplayObject* object = E.FindTimeline(Path) ? nullptr : E.FindDisplayObject(Path);
    if (!object || !object->TextField) return false;
    const std::string method = LowerCase(Name);
    if (method != "addlistener" && method != "removelistener") return false;
    // Objects and clips listen to onChanged and onScroller; a listener added twice is called once.
    const TValue arg = Args.empty() ? TValue() : Args[0];
    // Two clips are the same listener when their paths match; two objects are the same when they
    // are the same object.
    const auto same = [&](const TValue& Listener) {
        return Listener.Kind == arg.Kind && (arg.Kind == TValue::Clip ? Listener.Str == arg.Str : Listener.Obj == arg.Obj);
    };
    std::vector<TValue>& listeners = object->TextField->Listeners;
    if (method == "removelistener") {
        const size_t before = listeners.size();
        std::erase_if(listeners, same);
        Result = TValue::MakeBool(listeners.size() != before);
    } else if ((arg.Kind == TValue::Object && arg.Obj) || arg.Kind == TValue::Clip) {
        // At most 10000 listeners are kept, and the field is registered with WatchScroller even
        // when the listener was already there. An argument that is neither an object nor a clip is
        // still reported as handled, with an undefined result.
        if (std::none_of(listeners.begin(), listeners.end(), same) && listeners.size() < 10000) listeners.push_back(arg);
        E.WatchScroller(Path);
        Result = TValue::MakeBool(true);
    }
    return true;
}

bool TInterpreter::CallSelectionMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args,
                                       TValue& Result) {
    // Only the marker object that GetPlain makes for "selection" answers.
    if (!Object.Obj || !Object.Obj->Members.count("__selection")) return false;
    const std::string method = LowerCase(Name);
    TDisplayObject* field = E.SelectedField.empty() ? nullptr : E.FindDisplayObject(E.SelectedField);
    // The selection counts only while the selected field has an anchor; without one, the index
    // methods return -1.
    const TTextFieldState* state = field && field->TextField && field->TextField->SelectionAnchor >= 0
                                       ? field->TextField.get()
                                       : nullptr;
    // Index arguments are clamped to the range from -1 to the largest int32, and NaN or a missing
    // argument gives 0.
    const auto index = [&](size_t At) {
        const double value = At < Args.size() ? ToNumber(Args[At]) : 0;
        return std::isfinite(value) ? int32_t(std::clamp(value, -1.0, 2147483647.0)) : 0;
    };
    if (method == "getbeginindex") {
        // The begin index is the smaller of anchor and caret, so a selection made from right to
        // left still reads in order.
        Result = TValue::MakeNumber(state ? std::min(state->SelectionAnchor, state->SelectionCaret) : -1);
    } else if (method == "getendindex") {
        Result = TValue::MakeNumber(state ? std::max(state->SelectionAnchor, state->SelectionCaret) : -1);
    } else if (method == "getcaretindex") {
        Result = TValue::MakeNumber(state ? state->SelectionCaret : -1);
    } else if (method == "getfocus") {
        // The target of the field or button in dot syntax, or null.
        const std::string focus = E.FocusPath();
        if (focus.empty()) {
            Result.Kind = TValue::Null;
        } else {
            // Builds the dot target: "/a/b" gives "_level0.a.b". A path ending in '/' loses the
            // trailing dot, so "/" gives "_level0".
            std::string target = "_level0";
            for (char c : focus) target += c == '/' ? '.' : c;
            if (target.back() == '.') target.pop_back();
            Result = TValue::MakeString(target);
        }
    } else if (method == "setfocus") {
        // A field (by value or target) takes an empty selection at its start; null clears it.
        std::string path;
        if (!Args.empty() && Args[0].Kind == TValue::Clip) path = Args[0].Str;
        else if (!Args.empty() && Args[0].Kind == TValue::String) path = ResolvePath(Target(), Args[0].Str);
        // A clip value is used as it is, while a text is resolved from the current target.
        TDisplayObject* object = path.empty() ? nullptr : E.FindDisplayObject(path);
        // Buttons, and clips that act as buttons or that a script made tab stops.
        const bool button = object && (E.ActsAsButton(*object) || (object->Sprite && object->TabEnabled == 1));
        if (object && (object->TextField || button)) {
            E.FocusObject(path, 0, 0);
            E.FocusRectShown = true;
            Result = TValue::MakeBool(true);
        } else {
            // A failed setFocus clears the selection only when its argument was missing, null or
            // undefined; an unknown target leaves the focus as it is.
            if (Args.empty() || Args[0].Kind == TValue::Null || Args[0].Kind == TValue::Undefined) E.ClearSelection();
            Result = TValue::MakeBool(false);
        }
    } else if (method == "setselection") {
        // Does nothing unless there is a current selection.
        if (state) E.SetFieldSelection(E.SelectedField, index(0), index(1));
    } else if (method == "addlistener" || method == "removelistener") {
        // Objects and clips listen; a listener added twice is called once.
        const TValue arg = Args.empty() ? TValue() : Args[0];
        const auto same = [&](const TValue& Listener) {
            return Listener.Kind == arg.Kind && (arg.Kind == TValue::Clip ? Listener.Str == arg.Str : Listener.Obj == arg.Obj);
        };
        // The listeners are kept on the engine and shared by every Selection marker object.
        std::vector<TValue>& listeners = E.SelectionListeners;
        if (method == "removelistener") {
            const size_t before = listeners.size();
            std::erase_if(listeners, same);
            Result = TValue::MakeBool(listeners.size() != before);
        } else if (((arg.Kind == TValue::Object && arg.Obj) || arg.Kind == TValue::Clip) &&
                   std::none_of(listeners.begin(), listeners.end(), same) && listeners.size() < 10000) {
            listeners.push_back(arg);
        }
    } else {
        return false;
    }
    return true;
}

bool TInterpreter::CallKeyMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args,
                                 TValue& Result) {
    // Answers only when called on the engine's Key object, the one GetPlain hands out.
    if (!Object.Obj || Object.Obj != E.KeyObject) return false;
    const std::string method = LowerCase(Name);
    const TValue arg = Args.empty() ? TValue() : Args[0];
    const auto sameListener = [&](const TValue& Listener) {
        return Listener.Kind == arg.Kind && (arg.Kind == TValue::Clip ? Listener.Str == arg.Str : Listener.Obj == arg.Obj);
    };
    if (method == "isdown") {
        const double code = ToNumber(arg);
        // Codes outside the held-key table, and values that are not numbers, read as not held.
        Result = TValue::MakeBool(std::isfinite(code) && code >= 0 && code < double(E.KeysHeld.size()) &&
                                  E.KeysHeld[size_t(code)]);
    } else if (method == "getcode") {
        Result = TValue::MakeNumber(E.LastKeyCode);
    } else if (method == "getascii") {
        Result = TValue::MakeNumber(E.LastKeyChar);
    } else if (method == "istoggled") {
        // No toggle state is tracked, so isToggled always answers false.
        Result = TValue::MakeBool(false);
    } else if (method == "addlistener") {
        // Objects and clips listen; a listener added twice is called once.
        if ((arg.Kind == TValue::Object && arg.Obj) || arg.Kind == TValue::Clip) {
            // addListener leaves the result undefined; duplicates, and any listener beyond 10000,
            // are not added.
            if (std::none_of(E.KeyListeners.begin(), E.KeyListeners.end(), sameListener) && E.KeyListeners.size() < 10000)
                E.KeyListeners.push_back(arg);
        }
    } else if (method == "removelistener") {
        const size_t before = E.KeyListeners.size();
        std::erase_if(E.KeyListeners, sameListener);
        Result = TValue::MakeBool(E.KeyListeners.size() != before);
    } else {
        return false;
    }
    return true;
}

bool TInterpreter::CallMouseMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args,
                                   TValue& Result) {
    // Answers only when called on the engine's Mouse object.
    if (!Object.Obj || Object.Obj != E.MouseObject) return false;
    const std::string method = LowerCase(Name);
    const TValue arg = Args.empty() ? TValue() : Args[0];
    const auto sameListener = [&](const TValue& Listener) {
        return Listener.Kind == arg.Kind && (arg.Kind == TValue::Clip ? Listener.Str == arg.Str : Listener.Obj == arg.Obj);
    };
    if (method == "addlistener") {
        // Objects and clips listen; a listener added twice is called once.
        if ((arg.Kind == TValue::Object && arg.Obj) || arg.Kind == TValue::Clip) {
            if (std::none_of(E.MouseListeners.begin(), E.MouseListeners.end(), sameListener) &&
                E.MouseListeners.size() < 10000)
                E.MouseListeners.push_back(arg);
        }
        // Returns true even when the listener was a duplicate, or neither an object nor a clip.
        Result = TValue::MakeBool(true);
    } else if (method == "removelistener") {
        const size_t before = E.MouseListeners.size();
        std::erase_if(E.MouseListeners, sameListener);
        Result = TValue::MakeBool(E.MouseListeners.size() != before);
    } else if (method == "show" || method == "hide") {
        Result = TValue::MakeNumber(1);   // the host draws the pointer
    } else {
        return false;
    }
    return true;
}

// Returns false for every name except setInterval and clearInterval, so that the caller can go on
// to clip methods or a plain call.
bool TInterpreter::CallGlobalFunction(const std::string& Name, const std::vector<TValue>& Args, TValue& Result) {
    const std::string name = LowerCase(Name);
    if (name == "clearinterval") {
        const double id = Args.empty() ? 0 : ToNumber(Args[0]);
        // Valid ids run from 1 to NextIntervalId - 1, and anything else, NaN included, is ignored.
        // Clearing an id that is already gone does nothing.
        if (id >= 1 && id < double(E.NextIntervalId)) E.Intervals.erase(int32_t(id));   // NaN is no id
        return true;
    }
    if (name != "setinterval") return false;
    // setInterval(function, ms, args...) or setInterval(object, "method", ms, args...).
    TPlayerInterval interval;
    size_t next = 0;
    // The function form needs an object that carries code. Otherwise, two or more arguments with
    // an object or clip first select the method form.
    if (!Args.empty() && Args[0].Kind == TValue::Object && Args[0].Obj && Args[0].Obj->Code) {
        interval.Function = Args[0];
        next = 1;
    } else if (Args.size() >= 2 && (Args[0].Kind == TValue::Object || Args[0].Kind == TValue::Clip)) {
        interval.Object = Args[0];
        interval.Method = ToString(Args[1]);
        next = 2;
    } else {
        return true;   // nothing to call: no interval, the result undefined
    }
    const double period = next < Args.size() ? ToNumber(Args[next]) : 0;
    // Shorter periods than a millisecond (and no number) fire every frame interval.
    interval.Period = std::isfinite(period) ? std::max(period, 1.0) : 1.0;
    // Arguments after the period are passed to each call. setInterval(obj, "tick", 500, 7) has
    // next 2 and a period of 500, and passes 7.
    interval.Args.assign(Args.begin() + std::ptrdiff_t(std::min(next + 1, Args.size())), Args.end());
    // The first call is due one period from now on the movie clock.
    interval.Due = E.MovieTime() + interval.Period;
    // No interval is made when 10000 already exist or when ids have run out, and the result then
    // stays undefined.
    if (E.Intervals.size() >= 10000 || E.NextIntervalId == std::numeric_limits<int32_t>::max()) return true;
    // Ids only grow, so an id is never given out twice.
    const int32_t id = E.NextIntervalId++;
    E.Intervals[id] = std::move(interval);
    Result = TValue::MakeNumber(id);
    return true;
}

bool TInterpreter::CallColorMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args,
                                   TValue& Result) {
    // A Color object is one that carries "__colortarget", set when new Color(target) resolved its
    // target.
    auto target = Object.Obj ? Object.Obj->Members.find("__colortarget") : decltype(Object.Obj->Members.end())();
    if (!Object.Obj || target == Object.Obj->Members.end()) return false;
    const std::string method = LowerCase(Name);
    TDisplayObject* clip = E.FindDisplayObject(target->second.Str);
    // When the coloured clip is gone, the four Color methods still count as handled but do
    // nothing.
    if (!clip) return method == "setrgb" || method == "getrgb" || method == "settransform" || method == "gettransform";
    TPlayerCxForm& cx = clip->CxForm;
    if (method == "setrgb") {
        // The colour replaces the clip's: multipliers 0, offsets the colour; alpha kept.
        const double rgb = Args.empty() ? 0 : ToNumber(Args[0]);
        // The low 24 bits give the colour. setRGB(0x336699) sets the offsets to 0x33, 0x66 and
        // 0x99 and the multipliers to 0.
        const uint32_t value = std::isfinite(rgb) ? uint32_t(int64_t(rgb)) & 0xFFFFFF : 0;
        for (int i = 0; i < 3; ++i) {
            cx.Mult[i] = 0;
            // Shifts of 16, 8 and 0 take red, green and blue in turn.
            cx.Add[i] = double(value >> (16 - 8 * i) & 0xFF);
        }
    } else if (method == "getrgb") {
        // Reads the offsets back, each clamped to 0..255, so after setRGB the same value is
        // returned.
        Result = TValue::MakeNumber(double(uint32_t(std::clamp(cx.Add[0], 0.0, 255.0)) << 16 |
                                           uint32_t(std::clamp(cx.Add[1], 0.0, 255.0)) << 8 |
                                           uint32_t(std::clamp(cx.Add[2], 0.0, 255.0))));
    } else if (method == "settransform") {
        // Members ra, ga, ba, aa (percent) and rb, gb, bb, ab (offsets); those missing stay.
        if (Args.empty()) return true;
        static const char* const names[4][2] = {{"ra", "rb"}, {"ga", "gb"}, {"ba", "bb"}, {"aa", "ab"}};
        for (int i = 0; i < 4; ++i) {
            const TValue mult = GetMember(Args[0], names[i][0]), add = GetMember(Args[0], names[i][1]);
            // A percent becomes a multiplier, so ra 50 sets 0.5. Members that are not numbers are
            // skipped, like missing ones.
            if (mult.Kind != TValue::Undefined && std::isfinite(ToNumber(mult))) cx.Mult[i] = ToNumber(mult) / 100;
            if (add.Kind != TValue::Undefined && std::isfinite(ToNumber(add))) cx.Add[i] = ToNumber(add);
        }
    } else if (method == "gettransform") {
        TValue made;
        made.Kind = TValue::Object;
        made.Obj = E.NewObject();
        static const char* const names[4][2] = {{"ra", "rb"}, {"ga", "gb"}, {"ba", "bb"}, {"aa", "ab"}};
        for (int i = 0; i < 4; ++i) {
            // Gives the current transform back in the same units setTransform takes.
            made.Obj->Members[names[i][0]] = TValue::MakeNumber(cx.Mult[i] * 100);
            made.Obj->Members[names[i][1]] = TValue::MakeNumber(cx.Add[i]);
        }
        Result = made;
    } else {
        return false;
    }
    return true;
}

// Returns undefined for a value that is not a function, and when the call depth has reached
// kMaxCallDepth. Parameters and preloaded values fill a fresh scope. The interpreter's state is
// set for the function and restored afterwards, and the stack is cut back to its depth on entry.
TValue TInterpreter::CallFunction(const TValue& Function, const TValue& This, const std::vector<TValue>& Args) {
    if (Function.Kind != TValue::Object || !Function.Obj || !Function.Obj->Code || Depth >= kMaxCallDepth)
        return TValue();
    const TAVMObject& f = *Function.Obj;
    TScope scope;
    scope.IsFunction = true;
    // Keeps at least 4 registers, as a frame scope has.
    scope.Registers.assign(std::max<size_t>(4, f.RegisterCount), TValue());
    for (size_t i = 0; i < f.Params.size(); ++i) {
        const TValue arg = i < Args.size() ? Args[i] : TValue();
        const uint8_t reg = i < f.ParamRegisters.size() ? f.ParamRegisters[i] : 0;
        // Register 0 is never used for a parameter; a parameter with register 0, or with a
        // register out of range, becomes a named local instead.
        if (reg != 0 && reg < scope.Registers.size())
            scope.Registers[reg] = arg;
        else
            scope.Locals[LowerCase(f.Params[i])] = arg;
    }
    // Preloads fill registers from 1 upward, one per set flag in bit order: this, arguments,
    // super, _root, _parent, _global. With this and _root set, this goes in register 1 and _root
    // in register 2. The arguments and super slots get undefined, as does _parent when This is not
    // a clip.
    if (f.IsFunction2) {
        size_t reg = 1;
        for (int bit = 0; bit < 6; ++bit) {
            if (!(f.Preload & (1 << bit))) continue;
            TValue value;
            if (bit == 0) value = This;
            else if (bit == 3) value = TValue::MakeClip("/");
            else if (bit == 5) {
                value.Kind = TValue::Object;
                value.Obj = E.GlobalObject();
            }
            else if (bit == 4 && This.Kind == TValue::Clip) {
                const std::string parent = ResolvePath(This.Str, "_parent");
                if (!parent.empty()) value = TValue::MakeClip(parent);
            }
            if (reg < scope.Registers.size()) scope.Registers[reg] = value;
            ++reg;
        }
    }
    // Saves everything the call changes; it is all restored after the body, whatever the body
    // returns.
    const TValue savedThis = ThisValue;
    const std::string savedPath = ThisPath;
    const std::string savedTarget = TargetPath;
    // The body reads the constant pool that was in force where it was defined, whoever calls it.
    const std::shared_ptr<const std::vector<std::string>> savedConstants = Constants;
    // A function made before any pool carries none, and then reads the caller's pool.
    if (f.Constants) Constants = f.Constants;
    ThisValue = This;
    // A function finds its names, and aims its timeline actions, on the timeline that defined it,
    // whatever object it is called on: `this` is the object, `_x` or `play()` are the defining
    // timeline's. When that timeline is gone, a clip's method falls back to the clip (a field's to
    // its parent, a field being no timeline).
    if (E.FindTimeline(f.DefinedPath)) {
        ThisPath = f.DefinedPath;
    } else if (This.Kind == TValue::Clip) {
        // When neither the defining timeline nor a clip This is available, ThisPath stays the
        // caller's.
        const TDisplayObject* object = E.FindTimeline(This.Str) ? nullptr : E.FindDisplayObject(This.Str);
        ThisPath = object && object->TextField ? ResolvePath(This.Str, "_parent") : This.Str;
    }
    // A tellTarget in force at the caller does not reach into the function, and comes back after
    // it.
    TargetPath.clear();
    ++Depth;
    // Values the body leaves on the stack are dropped at return, so the caller sees only the
    // single result it pushes.
    const size_t stackBase = Stack.size();
    TValue result = Execute(*f.Code, f.CodeStart, f.CodeEnd, scope);
    // min keeps a body that popped below its base from growing the stack with undefined values.
    Stack.resize(std::min(Stack.size(), stackBase));
    --Depth;
    ThisValue = savedThis;
    ThisPath = savedPath;
    TargetPath = savedTarget;
    Constants = savedConstants;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The machine

TValue TInterpreter::Execute(const TSWFActionList& List, int32_t Start, int32_t End, TScope& Scope) {
    // Byte offsets are computed on each call, since jumps, function bodies and try blocks are
    // measured in bytes while this loop steps by entry index.
    const TActionLayout layout(List);
    // Entries to jump over when reached: catch blocks of try actions (from, to).
    std::vector<std::pair<int32_t, int32_t>> Skips;
    // End is cut to the list's length, and a Start outside the range runs nothing.
    End = std::min(End, List.Count());
    int32_t i = Start;
    while (i >= 0 && i < End) {
        // Once the shared budget is spent the block stops at once and returns undefined. Nested
        // calls stop the same way, since each checks the same counter.
        if (E.ActionBudget == 0) return TValue();
        --E.ActionBudget;
        const TSWFAction& action = *List.Items(i);
        int32_t next = i + 1;
        switch (action.ActionCode) {
            case actionOffsetMarker: break;
            // Timeline control
            case 0x04: Navigate(Target(), E.FindTimeline(Target()) ? E.FindTimeline(Target())->CurrentFrame + 1 : 0, true, false); break;
            case 0x05: Navigate(Target(), E.FindTimeline(Target()) ? E.FindTimeline(Target())->CurrentFrame - 1 : 0, true, false); break;
            case 0x06: SetPlaying(Target(), true); break;
            case 0x07: SetPlaying(Target(), false); break;
            case 0x08: case 0x09: break;   // quality, sounds
            // The frame number in this record is already 0-based.
            case 0x81: Navigate(Target(), static_cast<const TSWFActionGotoFrame&>(action).Frame, true, false); break;
            case 0x8C: GotoText(Target(), static_cast<const TSWFActionGoToLabel&>(action).Label, false); break;
            case 0x9F: {
                auto& go = static_cast<const TSWFActionGotoFrame2&>(action);
                const TValue frame = Pop();
                if (frame.Kind == TValue::String) {
                    GotoText(Target(), frame.Str, go.PlayFlag);
                } else if (const double n = ToNumber(frame); std::isfinite(n)) {
                    // A number names a 1-based frame, shifted by the scene bias when its flag is
                    // set: frame 3 with bias 10 goes to index 12.
                    Navigate(Target(), int32_t(std::clamp(n, -2e9, 2e9)) - 1 + (go.SceneBiasFlag ? go.SceneBias : 0), !go.PlayFlag, go.PlayFlag);
                }
                break;
            }
            case 0x8B: {
                const std::string& name = static_cast<const TSWFActionSetTarget&>(action).TargetName;
                // Names resolve from ThisPath, so a tellTarget("b") inside tellTarget("a") looks
                // for b on the script's own timeline, not under a. An empty name aims back at
                // ThisPath.
                TargetPath = name.empty() ? std::string() : ResolvePath(ThisPath, name);
                // Marks the target as unresolved, so the actions that follow are aimed at no
                // timeline instead of at this one.
                if (!name.empty() && TargetPath.empty()) TargetPath = "/?";   // names no clip: actions do nothing
                break;
            }
            // SetTarget2 takes its target from the stack, either as a clip value or as text.
            case 0x20: {
                const TValue target = Pop();
                const std::string name = target.Kind == TValue::Clip ? target.Str : ToString(target);
                TargetPath = name.empty() ? std::string() : ResolvePath(ThisPath, name);
                if (!name.empty() && TargetPath.empty()) TargetPath = "/?";
                break;
            }
            case 0x8A: case 0x83: break;   // every frame is loaded; URLs are not opened
            // waitForFrame2 pops its frame; since every frame counts as loaded, no actions are
            // skipped.
            case 0x8D: Pop(); break;
            case 0x9A: {
                // loadMovie into a clip loads local images; other URLs are not opened.
                auto& get = static_cast<const TSWFActionGetURL2&>(action);
                const TValue target = Pop();
                // The URL lies under the target on the stack, so it is popped second.
                const std::string url = ToString(Pop());
                // Only a load into a clip is carried out; a load of variables is not.
                if (get.LoadTargetFlag && !get.LoadVariablesFlag) {
                    const std::string path = ResolvePath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                    if (!path.empty()) E.LoadMovieInto(url, path);
                }
                break;
            }
            // Stack
            case 0x96: {
                auto& push = static_cast<const TSWFActionPush&>(action);
                for (int k = 0; k < push.GetValueCount(); ++k) {
                    const TPushValueInfo& info = *push.GetValueInfo(k);
                    switch (info.ValueType) {
                        case pvString: Push(TValue::MakeString(info.Value.AsString())); break;
                        case pvFloat: case pvDouble: case pvInteger: Push(TValue::MakeNumber(info.Value.AsDouble())); break;
                        case pvNull: { TValue v; v.Kind = TValue::Null; Push(v); break; }
                        case pvBoolean: Push(TValue::MakeBool(info.Value.AsInteger() != 0)); break;
                        case pvRegister: {
                            // A register beyond the scope's range reads as undefined.
                            const size_t reg = size_t(info.Value.AsInteger());
                            Push(reg < Scope.Registers.size() ? Scope.Registers[reg] : TValue());
                            break;
                        }
                        // A constant index with no pool in force, or beyond its end, pushes
                        // undefined.
                        case pvConstant8: case pvConstant16: {
                            const size_t index = size_t(info.Value.AsInteger());
                            Push(Constants && index < Constants->size() ? TValue::MakeString((*Constants)[index]) : TValue());
                            break;
                        }
                        default: Push(TValue()); break;
                    }
                }
                break;
            }
            case 0x17: Pop(); break;
            // Duplicates the top value, or pushes undefined when the stack is empty.
            case 0x4C: { TValue v = Stack.empty() ? TValue() : Stack.back(); Push(v); break; }
            // Swaps the top two values.
            case 0x4D: { TValue a = Pop(), b = Pop(); Push(a); Push(b); break; }
            // The new pool applies to the rest of this run and to every function defined after it.
            case 0x88: {
                auto& pool = static_cast<const TSWFActionConstantPool&>(action);
                auto constants = std::make_shared<std::vector<std::string>>();
                for (int k = 0; k < pool.Constants.Count(); ++k) constants->push_back(pool.Constants.Strings(k));
                Constants = std::move(constants);
                break;
            }
            case 0x87: {
                const size_t reg = static_cast<const TSWFActionStoreRegister&>(action).RegisterNumber;
                // StoreRegister copies the top value and leaves it on the stack.
                if (reg < Scope.Registers.size()) Scope.Registers[reg] = Stack.empty() ? TValue() : Stack.back();
                break;
            }
            // Arithmetic and logic
            case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x3F: {
                // The right operand is on top and is popped first: for 7 - 2 the stack holds 7
                // with 2 above it.
                const double b = ToNumber(Pop()), a = ToNumber(Pop());
                double r = 0;
                switch (action.ActionCode) {
                    case 0x0A: r = a + b; break;
                    case 0x0B: r = a - b; break;
                    case 0x0C: r = a * b; break;
                    // Before version 5, division by zero gives NaN; later versions give the IEEE
                    // result, so 1/0 is Infinity.
                    case 0x0D: r = b == 0 && E.Version < 5 ? NAN : a / b; break;
                    default: r = std::fmod(a, b); break;
                }
                Push(TValue::MakeNumber(r));
                break;
            }
            case 0x47: {
                const TValue b = Pop(), a = Pop();
                // Either operand being text makes this a concatenation: "a" + 1 gives "a1", while
                // true + 1 gives 2.
                if (a.Kind == TValue::String || b.Kind == TValue::String)
                    Push(TValue::MakeString(Concat(ToString(a), ToString(b))));
                else
                    Push(TValue::MakeNumber(ToNumber(a) + ToNumber(b)));
                break;
            }
            // The older Equals and Less compare as numbers, so a text that is not a number becomes
            // NaN, which equals nothing.
            case 0x0E: { const double b = ToNumber(Pop()), a = ToNumber(Pop()); Push(TValue::MakeBool(a == b)); break; }
            case 0x0F: { const double b = ToNumber(Pop()), a = ToNumber(Pop()); Push(TValue::MakeBool(a < b)); break; }
            case 0x10: { const bool b = ToBool(Pop()), a = ToBool(Pop()); Push(TValue::MakeBool(a && b)); break; }
            case 0x11: { const bool b = ToBool(Pop()), a = ToBool(Pop()); Push(TValue::MakeBool(a || b)); break; }
            case 0x12: Push(TValue::MakeBool(!ToBool(Pop()))); break;
            // Greater2 swaps its operands, so a > b is computed as b < a. Two texts compare by
            // their bytes and anything else compares numerically; a NaN gives undefined, not
            // false.
            case 0x48: case 0x67: {
                TValue b = Pop(), a = Pop();
                if (action.ActionCode == 0x67) std::swap(a, b);
                if (a.Kind == TValue::String && b.Kind == TValue::String) {
                    Push(TValue::MakeBool(a.Str < b.Str));
                } else {
                    const double x = ToNumber(a), y = ToNumber(b);
                    Push(std::isnan(x) || std::isnan(y) ? TValue() : TValue::MakeBool(x < y));
                }
                break;
            }
            case 0x49: { const TValue b = Pop(), a = Pop(); Push(TValue::MakeBool(AbstractEquals(a, b))); break; }
            // Strict equality requires matching kinds, so "5" === 5 is false, and so is null ===
            // undefined.
            case 0x66: {
                const TValue b = Pop(), a = Pop();
                Push(TValue::MakeBool(a.Kind == b.Kind && AbstractEquals(a, b)));
                break;
            }
            case 0x50: Push(TValue::MakeNumber(ToNumber(Pop()) + 1)); break;
            case 0x51: Push(TValue::MakeNumber(ToNumber(Pop()) - 1)); break;
            // ToInteger truncates toward zero, so -2.7 gives -2.
            case 0x18: Push(TValue::MakeNumber(std::trunc(ToNumber(Pop())))); break;
            case 0x4A: Push(TValue::MakeNumber(ToNumber(Pop()))); break;
            case 0x4B: Push(TValue::MakeString(ToString(Pop()))); break;
            case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: {
                const double bn = ToNumber(Pop()), an = ToNumber(Pop());
                // Truncates, wraps to 32 bits and reads the result as signed: -1 stays -1, 3e9
                // becomes -1294967296, and NaN or infinity gives 0.
                const auto toInt = [](double v) { return std::isfinite(v) ? int32_t(uint32_t(int64_t(std::fmod(std::trunc(v), 4294967296.0)))) : 0; };
                const int32_t a = toInt(an), b = toInt(bn);
                double r = 0;
                switch (action.ActionCode) {
                    case 0x60: r = a & b; break;
                    case 0x61: r = a | b; break;
                    case 0x62: r = a ^ b; break;
                    // Shift counts use only their low 5 bits, so a shift by 33 shifts by 1.
                    case 0x63: r = int32_t(uint32_t(a) << (b & 31)); break;
                    case 0x64: r = a >> (b & 31); break;
                    // The unsigned shift treats the bits as unsigned: -1 >>> 0 gives 4294967295.
                    default: r = uint32_t(a) >> (b & 31); break;
                }
                Push(TValue::MakeNumber(r));
                break;
            }
            case 0x44: {
                const TValue v = Pop();
                static const char* const names[] = {"undefined", "null", "boolean", "number", "string", "object", "movieclip"};
                // The name is picked by the value's kind, and an object that carries code reads as
                // "function".
                std::string name = names[v.Kind];
                if (v.Kind == TValue::Object && v.Obj && v.Obj->Code) name = "function";
                Push(TValue::MakeString(name));
                break;
            }
            // Strings
            case 0x13: { const std::string b = ToString(Pop()), a = ToString(Pop()); Push(TValue::MakeBool(a == b)); break; }
            // Texts compare by their bytes, so "B" < "a".
            case 0x29: { const std::string b = ToString(Pop()), a = ToString(Pop()); Push(TValue::MakeBool(a < b)); break; }
            case 0x68: { const std::string b = ToString(Pop()), a = ToString(Pop()); Push(TValue::MakeBool(a > b)); break; }
            case 0x21: { const std::string b = ToString(Pop()), a = ToString(Pop()); Push(TValue::MakeString(Concat(a, b))); break; }
            // The length counts decoded characters, not UTF-8 bytes, so "é" counts as 1.
            case 0x14: case 0x31: Push(TValue::MakeNumber(double(UTF8Decode(ToString(Pop())).size()))); break;
            case 0x15: case 0x35: {
                const double count = ToNumber(Pop()), index = ToNumber(Pop());
                const WideString text = UTF8Decode(ToString(Pop()));
                // The index is 1-based, and zero or a negative index starts at the first
                // character: substring("hello", 2, 3) gives "ell". A length that runs past the end
                // is cut at the end.
                const int64_t from = std::isfinite(index) ? std::max<int64_t>(int64_t(index) - 1, 0) : 0;
                const int64_t length = std::isfinite(count) ? int64_t(count) : 0;
                if (from >= int64_t(text.size()) || length <= 0)
                    Push(TValue::MakeString(""));
                else
                    Push(TValue::MakeString(UTF8Encode(text.substr(size_t(from), size_t(length)))));
                break;
            }
            // Gives the first character's code, or 0 for an empty text.
            case 0x32: case 0x36: {
                const WideString text = UTF8Decode(ToString(Pop()));
                Push(TValue::MakeNumber(text.empty() ? 0 : double(text[0])));
                break;
            }
            case 0x33: case 0x37: {
                // Keeps the low 16 bits, so both 65 and 65601 give "A".
                const double code = ToNumber(Pop());
                const char16_t c = char16_t(std::isfinite(code) ? int64_t(code) & 0xFFFF : 0);
                Push(TValue::MakeString(UTF8Encode(std::u16string(1, c))));
                break;
            }
            // Variables and objects
            case 0x1C: Push(GetVariable(ToString(Pop()), Scope)); break;
            // The value is on top, with the name under it.
            case 0x1D: { const TValue value = Pop(); SetVariable(ToString(Pop()), value, Scope); break; }
            // DefineLocal makes the name a local inside a function, and a variable of the target
            // timeline in frame actions.
            case 0x3C: {
                const TValue value = Pop();
                const std::string name = LowerCase(ToString(Pop()));
                if (Scope.IsFunction) Scope.Locals[name] = value;
                else if (TTimelineState* t = E.FindTimeline(Target())) t->Variables[name] = value;
                break;
            }
            // DefineLocal2 declares a name without a value: try_emplace keeps an existing value
            // and adds undefined otherwise.
            case 0x41: {
                const std::string name = LowerCase(ToString(Pop()));
                if (Scope.IsFunction) Scope.Locals.try_emplace(name);
                else if (TTimelineState* t = E.FindTimeline(Target())) t->Variables.try_emplace(name);
                break;
            }
            // delete and delete2 pop their operands and report true without removing anything.
            case 0x3A: { Pop(); Pop(); Push(TValue::MakeBool(true)); break; }
            case 0x3B: { Pop(); Push(TValue::MakeBool(true)); break; }
            // NewObject, InitObject and InitArray each push one newly made object.
            case 0x40: case 0x43: case 0x42: {
                TValue object;
                object.Kind = TValue::Object;
                object.Obj = E.NewObject();
                if (action.ActionCode == 0x40) {
                    // Every class makes a plain object here; a Color keeps the clip it colours.
                    const std::string className = LowerCase(ToString(Pop()));
                    // The arguments lie under the class name on the stack.
                    const std::vector<TValue> args = PopArgs();
                    InitBuiltIn(object, className, args);
                    // new Color(target) records the clip to colour; a target that resolves nowhere
                    // leaves a plain object.
                    if (className == "color" && !args.empty()) {
                        const std::string path = ResolvePath(Target(), args[0].Kind == TValue::Clip ? args[0].Str : ToString(args[0]));
                        if (!path.empty()) object.Obj->Members["__colortarget"] = TValue::MakeClip(path);
                    }
                } else if (action.ActionCode == 0x43) {
                    const double count = ToNumber(Pop());
                    // Each pair is a value on top of its name, and the count is cut to the number
                    // of pairs the stack holds.
                    const size_t n = std::isfinite(count) && count > 0 ? std::min(size_t(count), Stack.size() / 2) : 0;
                    for (size_t k = 0; k < n; ++k) {
                        const TValue value = Pop();
                        object.Obj->Members[LowerCase(ToString(Pop()))] = value;
                    }
                } else {
                    // The first argument popped becomes element 0, and length is set to the
                    // element count.
                    const std::vector<TValue> items = PopArgs();
                    for (size_t k = 0; k < items.size(); ++k) object.Obj->Members[std::to_string(k)] = items[k];
                    object.Obj->Members["length"] = TValue::MakeNumber(double(items.size()));
                }
                Push(object);
                break;
            }
            // The member name is on top, with the object under it.
            case 0x4E: { const std::string name = ToString(Pop()); Push(GetMember(Pop(), name)); break; }
            case 0x4F: {
                const TValue value = Pop();
                const std::string name = ToString(Pop());
                SetMember(Pop(), name, value);
                break;
            }
            // Pops the property number, then the target. A text target is resolved like a path,
            // and a number GetProperty does not know reads as undefined.
            case 0x22: {
                const double index = ToNumber(Pop());
                const TValue target = Pop();
                const std::string path = ResolvePath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                Push(std::isfinite(index) && !path.empty() ? GetProperty(path, int(index)) : TValue());
                break;
            }
            // setProperty pops the value, the property number and the target, in that order.
            case 0x23: {
                const TValue value = Pop();
                const double index = ToNumber(Pop());
                const TValue target = Pop();
                const std::string path = ResolvePath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                if (std::isfinite(index) && !path.empty()) SetProperty(path, int(index), value);
                break;
            }
            // Functions
            case 0x9B: case 0x8E: {
                // The function's body is the codeSize bytes that follow this record.
                auto object = E.NewObject();
                std::string name;
                uint16_t codeSize = 0;
                if (action.ActionCode == 0x9B) {
                    auto& define = static_cast<const TSWFActionDefineFunction&>(action);
                    name = define.FunctionName;
                    codeSize = define.CodeSize();
                    for (int k = 0; k < define.Params.Count(); ++k) object->Params.push_back(define.Params.Strings(k));
                } else {
                    auto& define = static_cast<const TSWFActionDefineFunction2&>(action);
                    name = define.FunctionName;
                    codeSize = define.CodeSize();
                    object->RegisterCount = define.RegisterCount;
                    object->IsFunction2 = true;
                    // The preload flags are packed in the bit order CallFunction reads: this 1,
                    // arguments 2, super 4, _root 8, _parent 16, _global 32.
                    object->Preload = uint8_t((define.PreloadThis ? 1 : 0) | (define.PreloadArguments ? 2 : 0) |
                                              (define.PreloadSuper ? 4 : 0) | (define.PreloadRoot ? 8 : 0) |
                                              (define.PreloadParent ? 16 : 0) | (define.PreloadGlobal ? 32 : 0));
                    for (int k = 0; k < define.Params.Count(); ++k) {
                        object->Params.push_back(define.Params.Strings(k));
                        object->ParamRegisters.push_back(define.GetParamRegister(k));
                    }
                }
                // The body ends at the entry that starts right after it; a size that ends inside a
                // record gives -1.
                const int32_t end = layout.EntryAt(layout.EndOf(i) + codeSize);
                if (end < 0) return TValue();   // a body that does not end on a record
                // The function refers to this list and an entry range within it, and records the
                // target timeline and the constant pool in force at this point.
                object->Code = &List;
                object->DefinedPath = Target();
                object->Constants = Constants;
                object->CodeStart = i + 1;
                object->CodeEnd = end;
                TValue function;
                function.Kind = TValue::Object;
                function.Obj = object;
                // An anonymous function is pushed as a value. A named one is stored through
                // SetVariable, so inside a function it goes to the timeline unless a local of that
                // name exists.
                if (name.empty()) Push(function);
                else SetVariable(name, function, Scope);
                // Execution continues after the body, which runs only when the function is called.
                next = end;
                break;
            }
            // The name is on top, with the argument count and the arguments below it.
            case 0x3D: {
                const std::string name = ToString(Pop());
                const std::vector<TValue> args = PopArgs();
                const TValue function = GetVariable(name, Scope);
                // A variable holding a script function wins. Only otherwise are setInterval and
                // clearInterval, and then the target clip's methods, tried; a name that matches
                // none of them pushes undefined.
                const bool callable = function.Obj && function.Obj->Code;
                // A name that is no function of the script's may be a built-in function, or a
                // method of the target clip called without "this." (createEmptyMovieClip(...)).
                if (TValue result; !callable && CallGlobalFunction(name, args, result))
                    Push(result);
                else if (!callable && E.FindTimeline(Target()) && CallClipMethod(Target(), name, args, result))
                    Push(result);
                else
                    Push(CallFunction(function, TValue::MakeClip(Target()), args));
                break;
            }
            // The method name is on top, then the object, then the arguments.
            case 0x52: {
                const std::string name = ToString(Pop());
                const TValue object = Pop();
                const std::vector<TValue> args = PopArgs();
                // An empty method name calls the object itself, with this undefined. Otherwise the
                // handlers are tried in order: clip methods, field methods, Color, Selection, Key,
                // Mouse, and the global functions when called on _global.
                if (name.empty()) {
                    Push(CallFunction(object, TValue(), args));
                } else if (TValue result; object.Kind == TValue::Clip && CallClipMethod(object.Str, name, args, result)) {
                    Push(result);
                } else if (object.Kind == TValue::Clip && CallFieldMethod(object.Str, name, args, result)) {
                    Push(result);
                } else if (object.Kind == TValue::Object && CallColorMethod(object, name, args, result)) {
                    Push(result);
                } else if (object.Kind == TValue::Object && CallSelectionMethod(object, name, args, result)) {
                    Push(result);
                } else if (object.Kind == TValue::Object && CallKeyMethod(object, name, args, result)) {
                    Push(result);
                } else if (object.Kind == TValue::Object && CallMouseMethod(object, name, args, result)) {
                    Push(result);
                } else if (object.Kind == TValue::Object && object.Obj == E.Global &&
                           !(GetMember(object, name).Obj && GetMember(object, name).Obj->Code) &&
                           CallGlobalFunction(name, args, result)) {
                    Push(result);
                } else {
                    // Falls back to calling the member as a script function, with the object as
                    // this; a missing member gives undefined.
                    Push(CallFunction(GetMember(object, name), object, args));
                }
                break;
            }
            // Return ends this Execute with the top value, which CallFunction hands to its caller.
            case 0x3E: return Pop();
            // Branches
            case 0x99: case 0x9D: {
                auto& jump = static_cast<const TSWFActionJump&>(action);
                // If pops its condition, and a false condition falls through to the next record.
                if (action.ActionCode == 0x9D && !ToBool(Pop())) break;
                // Offsets count from the end of the jump record: a jump of -10 from a record
                // ending at byte 50 goes to the record at byte 40. A target that is not on a
                // record boundary ends the block with undefined.
                const int64_t target = layout.EndOf(i) + jump.BranchOffset();
                const int32_t entry = layout.EntryAt(target);
                if (entry < 0) return TValue();
                next = entry;
                break;
            }
            // Misc
            case 0x26: {
                // trace: undefined shows as "undefined" in every version.
                const TValue value = Pop();
                // The trace text goes to the host only when a handler is installed.
                if (E.TraceHandler && *E.TraceHandler)
                    (*E.TraceHandler)(value.Kind == TValue::Undefined ? std::string("undefined") : ToString(value));
                break;
            }
            // getTime gives whole milliseconds of movie time.
            case 0x34: Push(TValue::MakeNumber(std::floor(E.MovieTime()))); break;
            case 0x30: {
                const double max = ToNumber(Pop());
                // A linear congruential step on the engine's seed, wrapping at 2^32.
                E.RandomSeed = E.RandomSeed * 1103515245u + 12345u;
                const uint32_t limit = std::isfinite(max) && max >= 1 ? uint32_t(std::min(max, 4294967295.0)) : 1;
                // The low 8 bits are dropped before the modulus. random(0), random(NaN) and
                // random(0.5) all give 0, and a bound above 2^32 - 1 is cut to it.
                Push(TValue::MakeNumber((E.RandomSeed >> 8) % limit));
                break;
            }
            // Actions with no visible effect here, by what they take off and put on the stack.
            case 0x24: {   // duplicateMovieClip
                // Pops the depth, the new name and then the source. The duplicate is skipped when
                // the depth is not finite or the source does not resolve.
                const double depth = ToNumber(Pop());
                const std::string name = ToString(Pop());
                const TValue source = Pop();
                const std::string path = ResolvePath(Target(), source.Kind == TValue::Clip ? source.Str : ToString(source));
                if (!path.empty() && std::isfinite(depth)) DuplicateClip(path, name, depth);
                break;
            }
            // A text target is resolved from the current target, and a target that resolves
            // nowhere is ignored.
            case 0x25: {   // removeMovieClip
                const TValue target = Pop();
                const std::string path = ResolvePath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                if (!path.empty()) RemoveClip(path);
                break;
            }
            case 0x27: {   // startDrag: target, lock centre, constrain and its rectangle
                // Pops the target and the lock flag; the constrain flag then decides whether four
                // bounds follow.
                Pop();
                Pop();
                if (ToBool(Pop()))
                    for (int k = 0; k < 4; ++k) Pop();
                break;
            }
            case 0x28: break;   // endDrag
            // A throw ends this block with undefined, so inside a function the call returns
            // undefined.
            case 0x2A: Pop(); return TValue();   // throw: nothing catches here, the block ends
            // Pops the top value, discards the one under it, and pushes the top value back.
            case 0x2B: { const TValue object = Pop(); Pop(); Push(object); break; }   // cast
            // Pops one value, then a list counted the way arguments are.
            case 0x2C: { Pop(); PopArgs(); break; }   // implements
            case 0x45: {   // targetPath
                const TValue object = Pop();
                // Pushes the slash path, such as "/a/b", not dot syntax; a value that is not a
                // clip gives undefined.
                Push(object.Kind == TValue::Clip ? TValue::MakeString(object.Str) : TValue());
                break;
            }
            // Pushes null as an end marker and then each member name, so a for-in loop pops names
            // until it reaches null. Clips and other non-object values enumerate nothing.
            case 0x46: case 0x55: {   // enumerate a variable's or an object's members
                const TValue object = action.ActionCode == 0x46 ? GetVariable(ToString(Pop()), Scope) : Pop();
                TValue end;
                end.Kind = TValue::Null;
                Push(end);
                if (object.Kind == TValue::Object && object.Obj)
                    for (auto& [name, value] : object.Obj->Members) Push(TValue::MakeString(name));
                break;
            }
            // Pops the name, the object and then the arguments.
            case 0x53: {   // new by method
                const std::string name = ToString(Pop());
                const TValue object = Pop();
                const std::vector<TValue> args = PopArgs();
                TValue made;
                made.Kind = TValue::Object;
                made.Obj = E.NewObject();
                // An empty name makes the object itself the constructor. A script constructor runs
                // with the new object as this; otherwise built-in members are set according to the
                // name.
                const TValue constructor = name.empty() ? object : GetMember(object, name);
                if (constructor.Kind == TValue::Object && constructor.Obj && constructor.Obj->Code)
                    CallFunction(constructor, made, args);
                else
                    InitBuiltIn(made, name, args);
                Push(made);
                break;
            }
            // instanceof always answers false.
            case 0x54: { Pop(); Pop(); Push(TValue::MakeBool(false)); break; }   // instanceof
            case 0x69: { Pop(); Pop(); break; }   // extends
            case 0x2D: { PopArgs(); break; }   // FSCommand2
            case 0x8F: {
                // Try: the try block runs as it stands; the catch block is skipped (nothing is
                // thrown into it) and the finally block runs after.
                auto& attempt = static_cast<const TSWFActionTry&>(action);
                // The try record is followed by the try block, then the catch block, then the
                // finally block, each measured in bytes from the end of this record.
                const int64_t catchStart = layout.EndOf(i) + attempt.TrySize();
                const int32_t catchEntry = layout.EntryAt(catchStart);
                const int32_t finallyEntry = layout.EntryAt(catchStart + attempt.CatchSize());
                // Skips holds entry indices, so the jump over the catch happens when execution
                // reaches the catch block's first entry.
                if (attempt.HasCatch && catchEntry >= 0 && finallyEntry >= 0) Skips.emplace_back(catchEntry, finallyEntry);
                break;
            }
            case 0x94: Pop(); break;   // with: its block runs in the enclosing scope
            default:
                break;   // an action this player does not know is passed over
        }
        // Any step that lands on a catch block's first entry, whether by falling through or by a
        // jump, continues at the finally block instead.
        for (auto& [from, to] : Skips)
            if (next == from) next = to;
        i = next;
    }
    return TValue();
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<TAVMObject> TSWFPlayerEngine::NewObject() {
    // Every object made for scripts is registered here by a weak pointer, so the destructor can
    // reach it.
    auto object = std::make_shared<TAVMObject>();
    // Pruning runs only when the register reaches ObjectsPruneAt, which keeps NewObject cheap on
    // average.
    if (Objects.size() >= ObjectsPruneAt) {
        std::erase_if(Objects, [](const std::weak_ptr<TAVMObject>& o) { return o.expired(); });
        // The next prune waits until the register holds twice its surviving count, and at least
        // 1024: 300 survivors set 1024, while 800 set 1600.
        ObjectsPruneAt = std::max<size_t>(1024, Objects.size() * 2);
    }
    Objects.push_back(object);
    return object;
}

// Objects can refer to each other through shared pointers. Clearing the members of every live
// object breaks such cycles, so those objects are freed along with the engine.
TSWFPlayerEngine::~TSWFPlayerEngine() {
    for (const std::weak_ptr<TAVMObject>& weak : Objects)
        if (std::shared_ptr<TAVMObject> object = weak.lock()) object->Members.clear();
}

// Each run gets a fresh interpreter, so the target, stack and constant pool start empty for every
// action block; only the engine's state carries over.
void TSWFPlayerEngine::RunActions(const std::string& Path, const TSWFActionList& Actions) {
    TInterpreter interpreter(*this, Path);
    TScope scope;
    interpreter.Execute(Actions, 0, Actions.Count(), scope);
}

// Runs a function value on the timeline it was defined on. It falls back to a clip This, and then
// to the root.
void TSWFPlayerEngine::CallFunctionValue(const TAVMValue& Function, const TAVMValue& This,
                                         const std::vector<TAVMValue>& Args) {
    std::string path = "/";
    // DefinedPath is used only while its timeline still exists.
    if (Function.Obj && FindTimeline(Function.Obj->DefinedPath)) path = Function.Obj->DefinedPath;
    else if (This.Kind == TAVMValue::Clip && FindTimeline(This.Str)) path = This.Str;
    TInterpreter interpreter(*this, path);
    interpreter.Call(Function, This, Args);
}

void TSWFPlayerEngine::CallKeyListeners(const std::string& Method) {
    // A listener may add or remove listeners: the ones there when the key came are called.
    const std::vector<TAVMValue> listeners = KeyListeners;
    // Each key event gets a full action budget, shared by all of its listeners.
    ActionBudget = kMaxActionsPerRun;
    for (const TAVMValue& listener : listeners) CallMethodOf(listener, Method, {});
}

// Calls Method on a listener. A clip's handler runs on the clip and an edit text's on its parent,
// so "/a/f" runs on "/a" and "/f" runs on "/". An object's method runs on its defining timeline if
// that still exists, and otherwise on the root.
void TSWFPlayerEngine::CallMethodOf(const TAVMValue& Object, const std::string& Method,
                                    const std::vector<TAVMValue>& Args) {
    std::string path = "/";
    if (Object.Kind == TAVMValue::Clip) {
        // A clip or field that is gone hears nothing; a field's handler runs on its parent.
        if (FindTimeline(Object.Str)) path = Object.Str;
        else if (FindDisplayObject(Object.Str)) path = Object.Str.substr(0, std::max<size_t>(Object.Str.rfind('/'), 1));
        else return;
    } else if (Object.Obj) {
        // Members are stored under lower-cased names, so the method name is lower-cased to match.
        auto method = Object.Obj->Members.find(LowerCase(Method));
        if (method != Object.Obj->Members.end() && method->second.Obj && FindTimeline(method->second.Obj->DefinedPath))
            path = method->second.Obj->DefinedPath;
    } else {
        return;
    }
    TInterpreter interpreter(*this, path);
    interpreter.CallMethod(Object, Method, Args);
}

// Gives the text of a root variable. Missing, undefined, clip and object values give an empty
// text, and numbers are formatted as ToString formats them.
std::string TSWFPlayerEngine::VariableText(const std::string& Name) {
    auto found = Root.Variables.find(LowerCase(Name));
    if (found == Root.Variables.end()) return "";
    const TAVMValue& v = found->second;
    switch (v.Kind) {
        case TAVMValue::Boolean: return v.Bool ? "true" : "false";
        case TAVMValue::Number: return NumberText(v.Num);
        case TAVMValue::String: return v.Str;
        case TAVMValue::Null: return "null";
        default: return "";
    }
}
