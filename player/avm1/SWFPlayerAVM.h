// The AVM1 interpreter's parts shared by the player's source files: the interpreter, which the
// dispatch (SWFPlayerActions.cpp) drives and whose values, names and members live in
// SWFPlayerAVMValues.cpp, and what the files of the built-in classes (SWFPlayerAVMObject.cpp,
// SWFPlayerAVMArray.cpp, ...) build their classes with: a table of methods per class.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "player/SWFPlayerInternal.h"

// A value thrown by a script (Throw, or a built-in's error), caught by a try block or ending the
// action block that nothing catches it in.
struct TAVMThrow {
    TAVMValue Value;
};

// Variables a block of actions sees: the locals and registers of the function running it, the
// scopes its definition captured, and the objects of the with blocks it is in.
struct TScope {
    std::shared_ptr<TAVMObject> Activation;   // the function's locals; none at a timeline's level
    std::vector<TAVMValue> Chain;             // captured scopes, outermost first
    std::vector<std::pair<TAVMValue, int32_t>> Withs;   // with objects and the entry their block ends at
    std::vector<TAVMValue> Registers = std::vector<TAVMValue>(4);
    // The scope that called the function: its registers stand for those of the four past the
    // function's own count.
    TScope* Caller = nullptr;
    TAVMValue This;
    bool IsFunction = false;
    bool Constructing = false;   // a function's body run by new
    // The function running, and the object its method was found on (for super).
    std::shared_ptr<TAVMObject> Callee;
    std::shared_ptr<TAVMObject> Home;
    // How many prototypes up from this the home was when the call began (-1: not on its chain).
    int HomeDepth = -1;
};

class TAVMInterpreter {
public:
    TAVMInterpreter(TSWFPlayerEngine& Engine, std::string Path) : E(Engine), ThisPath(std::move(Path)) {
        char marker = 0;
        StackTop = reinterpret_cast<uintptr_t>(&marker);
        E.GlobalObject();   // the built-in classes, before any object is made
    }

    TSWFPlayerEngine& E;

    // Runs entries [Start, End) of List; the result of a Return, else undefined. A jump out of
    // the range leaves the entry it went to in ExitAt (-1 when the range ran to its end or
    // returned); Returned tells a Return from the end.
    TAVMValue Execute(const TSWFActionList& List, int32_t Start, int32_t End, TScope& Scope,
                      int32_t* ExitAt = nullptr, bool* Returned = nullptr);
    // Where a frame's block went on when a branch left it for another block of the file.
    std::optional<std::pair<const TSWFActionList*, int32_t>> ContinueIn;

    // --- conversions (SWFPlayerAVMValues.cpp)
    double ToNumber(const TAVMValue& V);
    std::string ToString(const TAVMValue& V);
    // The same as a shared text: a string value's own text, not copied.
    TAVMText ToText(const TAVMValue& V) { return V.Kind == TAVMValue::String ? V.Str : TAVMText(ToString(V)); }
    bool ToBool(const TAVMValue& V) const;
    // An object's primitive through valueOf and toString: toString first for the string hint,
    // and with no hint for Date objects; valueOf first otherwise.
    // TextOnlyHint: toString alone (an object whose valueOf was asked already).
    enum THint { NoHint, NumberHint, StringHint, TextOnlyHint };
    TAVMValue ToPrimitive(const TAVMValue& V, THint Hint = NoHint);
    // Left + Right as the typed add does it: the texts joined where either primitive is a
    // string, else the numbers added.
    TAVMValue Add(const TAVMValue& Left, const TAVMValue& Right);
    // A throw from a getter of valueOf or toString while converting: the conversion goes on
    // without that method, and the first such throw is thrown once the action has finished.
    std::optional<TAVMThrow> DeferredThrow;
    bool AbstractEquals(const TAVMValue& A, const TAVMValue& B);
    static bool StrictEquals(const TAVMValue& A, const TAVMValue& B);
    // Texts are passed along for free; what reads them through is charged for their bytes: two
    // texts compared (as far as the shorter; for equality only texts of one length), a name
    // looked up (made a key, hashed, split into a path).
    void ChargeCompared(const TAVMValue& A, const TAVMValue& B, bool Ordered);
    void ChargeName(const std::string& Name) { E.ChargeWork(Name.size() / kWorkPerAction.BytesScanned); }
    // The text a number shows.
    static std::string NumberText(double V);
    // The key of a name: lower-cased up to SWF 6.
    std::string Key(const std::string& Name) const { return E.Key(Name); }

    // --- members (SWFPlayerAVMValues.cpp)
    // A member of any value: an object's own or inherited property (getters called), an
    // array's elements and length, a primitive's through its class's prototype, a clip's
    // properties, variables and children; __resolve when none (unless Resolve is false).
    TAVMValue GetMember(const TAVMValue& Object, const std::string& Name, bool Resolve = true);
    void SetMember(const TAVMValue& Object, const std::string& Name, const TAVMValue& Value);
    // The property Key of Object or of an object on its prototype chain, and the object it is on.
    TAVMProperty* FindProperty(TAVMObject& Object, const std::string& Key, TAVMObject** Owner = nullptr);
    // Whether a property is hidden from this movie's SWF version.
    bool Hidden(const TAVMProperty& Property) const;
    bool DeleteMember(const TAVMValue& Object, const std::string& Name);
    // Whether a getter, setter or watch of the property Slot may be called now: while as many
    // of its calls are running as the movie's version allows (one up to SWF 6, 65 from SWF 7),
    // the property is read and written as its stored value instead, and the script goes on. A
    // property deleted and made again counts afresh.
    bool Callable(const TAVMProperty* Slot) const { return !Slot || Slot->Active < AccessorLimit(); }
    int AccessorLimit() const { return E.Version >= 7 ? 65 : 1; }
    // The watches running on a name that no property holds (which counts their calls), innermost
    // last.
    std::vector<std::pair<const TAVMObject*, std::string>> Watching;
    // Calls a getter, setter or watch Function of the property Key of Owner, counted on that
    // property (Owner none: a watch of a name the object Object has no property of, counted on
    // Object and Key); the caller keeps Owner. Home is the object the getter or setter was found
    // on, whose prototype its super names.
    TAVMValue CallAccessor(const TAVMValue& Function, const TAVMValue& This, const std::vector<TAVMValue>& Args,
                           TAVMObject* Owner, const TAVMObject* Object, const std::string& Key,
                           const std::shared_ptr<TAVMObject>& Home = nullptr);
    // Owner (Holder or an object on its prototype chain) as a shared pointer, or none.
    static std::shared_ptr<TAVMObject> SharedOwner(const std::shared_ptr<TAVMObject>& Holder, const TAVMObject* Owner);
    // Calls the watch of Object on Key, if any and not running, with the property's old value
    // and Value; gives the value to store. A throw in the watch stores undefined, then goes on.
    TAVMValue RunWatch(const TAVMValue& This, TAVMObject& Object, const std::string& Key, const std::string& Name,
                       const TAVMValue& Value, std::optional<TAVMThrow>& Thrown);
    // The display property Key (a placed video's _x) that Object has as a display object, where
    // it has no property of its own of that name; none otherwise.
    static const TAVMProperty* DisplayMember(const TAVMObject& Object, const std::string& Key);
    // The object whose properties a value has: itself, or its class's prototype for primitives.
    std::shared_ptr<TAVMObject> ObjectOf(const TAVMValue& V);
    // Names a for..in visits on a value, in the order it visits them.
    std::vector<std::string> EnumerableNames(const TAVMValue& Object);
    // The prototype of a value (its __proto__), or none.
    std::shared_ptr<TAVMObject> ProtoOf(const TAVMObject& Object);
    bool InstanceOf(const TAVMValue& Object, const TAVMValue& Class);
    // The prototype a class (a function, an object or a clip) has as its own property, read as
    // stored (no getter called); undefined when it has none.
    TAVMValue OwnPrototype(const TAVMValue& Class);

    // --- calls
    // Calls Function with This and Args; Home is the object its method was found on (super is
    // its prototype's), Constructing tells a built-in constructor that This is its new object.
    TAVMValue CallFunction(const TAVMValue& Function, const TAVMValue& This, const std::vector<TAVMValue>& Args,
                           const std::shared_ptr<TAVMObject>& Home = nullptr, bool Constructing = false);
    // The object super names in a function: its home's prototype, methods running on this.
    TAVMValue SuperOf(TScope& Scope);
    // Points a super object at the prototype above its home's place on this's chain now, so that
    // a method that gives this another __proto__ reaches the class that one names.
    void RefreshSuper(TAVMObject& Super);
    // The constructor super() calls: the __constructor__ of the method's home, for a method of
    // this itself the one above this.
    TAVMValue SuperConstructor(TAVMObject& Super);
    TAVMValue CallMethod(const TAVMValue& Object, const std::string& Name, const std::vector<TAVMValue>& Args);
    // new Constructor(Args): an object whose prototype is the constructor's, made by it.
    TAVMValue Construct(const TAVMValue& Constructor, const std::vector<TAVMValue>& Args);

    // --- variables (SWFPlayerAVMValues.cpp)
    std::string Target() const { return TargetPath.empty() ? ThisPath : TargetPath; }
    // Where the variables of a frame script go: the target clip; once that clip is taken off,
    // the script's own clip; when neither is there, or tellTarget named no clip, the root of the
    // script's level.
    std::string VariableTarget();
    // What timeline actions (play, stop, goto) move: the same clip, where a tellTarget that named
    // no clip moves the root the script's clip sees.
    std::string ControlTarget();
    // tellTarget: Name from the script's own clip ("" for that clip; "/?" when it names none).
    void SetTarget(const std::string& Name);
    // The absolute path a target text names from Base, or "" when it names no timeline. As a
    // variable's path its first name may be this; as a display target this is a name
    // like any other, and a variable on the way that holds a primitive is logged as one that is
    // not made an object.
    std::string ResolvePath(const std::string& Base, const std::string& Text, bool DisplayTarget = false);
    // Whether Value is a string, number or boolean, where an object is needed: the original
    // player no longer makes one of it, and its log says so.
    bool TracePrimitive(const TAVMValue& Value);
    // The display target a script gives (tellTarget, getProperty, removeMovieClip, ...), by the
    // rules of the script's SWF version.
    std::string ScriptPath(const std::string& Base, const std::string& Text);
    TAVMValue GetVariable(const std::string& Name, TScope& Scope);
    void SetVariable(const std::string& Name, const TAVMValue& Value, TScope& Scope);
    // A name with a path ("/a:b", "o.p"): what holds the variable (undefined when the path names
    // nothing) and its last name. False for a plain name.
    bool VariablePath(const std::string& Name, TScope& Scope, TAVMValue& Holder, std::string& Member);
    // The object a slash path that names no clip reaches through variables holding objects
    // ("/o/" with _root.o an object), or undefined.
    TAVMValue ObjectPath(const std::string& Text);
    TAVMValue GetPlain(const std::string& Name, TScope& Scope);
    // The with object, function locals or captured scope that a plain name is found in, before
    // the timeline and the globals; undefined when none has it.
    TAVMValue ScopeHolding(const std::string& Name, TScope& Scope);
    // The sprite, edit text or video named Key (lower case) on the timeline at Path, as a value.
    TAVMValue ChildObject(const TTimelineState& Timeline, const std::string& Path, const std::string& Key);

    // --- clips, fields and the built-in objects of the stage (SWFPlayerAVMClip.cpp)
    TAVMValue GetClipMember(const std::string& Path, const std::string& Key, bool& Found);
    // Sets a display property of the clip at Path, or a member of the edit text there; false
    // for other names of a clip, which are its object's properties.
    bool SetClipMember(const std::string& Path, const std::string& Key, const TAVMValue& Value);
    TAVMValue GetProperty(const std::string& Path, int Index);
    void SetProperty(const std::string& Path, int Index, const TAVMValue& Value);
    TAVMValue GetFieldMember(TDisplayObject& Object, const std::string& Path, const std::string& Key, bool& Found);
    // False for names that are none of a field's properties. A watch on the name runs first
    // (Watched: it has run), and what it gives is set.
    bool SetFieldMember(TDisplayObject& Object, const std::string& Path, const std::string& Key,
                        const TAVMValue& Value, bool Watched = false);
    void Navigate(const std::string& Path, int32_t Frame, bool Stop, bool Play);
    // A frame number from a script (from 1), as the frame index Navigate takes, clamped.
    static int32_t FrameIndex(double Number);
    // Goes to the frame a text names (Bias frames on): whole digits are a frame number, other
    // text a label; with LabelsFirst (GoToLabel) a label of that text comes before the number.
    void GotoText(const std::string& Path, const std::string& Frame, bool Play, uint16_t Bias = 0,
                  bool LabelsFirst = false);
    void SetPlaying(const std::string& Path, bool Playing);
    // What the method Name of MovieClip.prototype does to the display object at Path; false when
    // nothing there does it. Scripts reach it through the method found on an object's prototype
    // chain, so a movie calls only those its SWF version sees.
    bool CallClipMethod(const std::string& Path, const std::string& Name, const std::vector<TAVMValue>& Args,
                        TAVMValue& Result);
    // A clip attachMovie or duplicateMovieClip made at Path: the init object's properties, then
    // its registered class's constructor.
    void InitAttachedClip(TDisplayObject& Object, const std::string& Path, const TAVMValue& Init);
    // A clip createEmptyMovieClip made at Path: its onConstruct method, when it has one.
    void CallOnConstruct(TDisplayObject& Object, const std::string& Path);
    static int32_t ScriptDepth(double Depth);

    // --- the stack
    TAVMValue Pop() {
        if (Stack.empty()) return TAVMValue();
        TAVMValue v = std::move(Stack.back());
        Stack.pop_back();
        if (v.Kind == TAVMValue::Clip) E.FollowClip(v);
        return v;
    }
    void Push(TAVMValue V);
    std::vector<TAVMValue> PopArgs();

    std::string ThisPath;
    std::string TargetPath;
    // The display object TargetPath named as the tellTarget began (0: none): names find it
    // though another of its name has come at a lower depth since.
    uint32_t TargetSerial = 0;
    // A block run on a clip (RunActions) stops when the clip is taken off its timeline: the
    // clip's serial (0 for none), and the engine's count of clips taken off when last checked.
    uint32_t BaseSerial = 0;
    uint32_t SeenUnloads = 0;
    // The block is a clip event handler's: it stops only once its clip is gone, not while the
    // clip waits, taken off, for its unload handlers.
    bool KeptBaseRuns = false;
    // The next CallFunction is a call by name (no object before it), which a SWF 5 caller runs
    // on its own timeline whatever the function's movie.
    bool CallByName = false;
    bool BaseGone();
    std::vector<TAVMValue> Stack;
    std::shared_ptr<const std::vector<TAVMText>> Constants;   // of the last constant pool
    int Depth = 0;
    // Where the host's call entered the interpreter: calls stop well before the thread's stack
    // ends, however large the frames of this build are.
    uintptr_t StackTop = 0;
    // Runs the try action at entry Index: its blocks, and what they end with.
    TAVMValue ExecuteTry(const TSWFActionList& List, int32_t Index, int64_t TryStart, TScope& Scope, int32_t& Next,
                         bool& Returned);
    // The scope of the innermost block running, for functions defined and `this`.
    TScope* Current = nullptr;
    // The built-in function running on top of Current, if any: a script function it calls has it
    // as arguments.caller. call and apply clear it, so that the function they call sees theirs.
    std::shared_ptr<TAVMObject> CallingNative;
};

// Values of objects, null and undefined.
inline TAVMValue ObjectValue(std::shared_ptr<TAVMObject> Object) {
    TAVMValue v;
    if (!Object) return v;
    v.Kind = TAVMValue::Object;
    v.Obj = std::move(Object);
    return v;
}
inline TAVMValue NullValue() {
    TAVMValue v;
    v.Kind = TAVMValue::Null;
    return v;
}

// An element of an array that was never set (a hole left by `a[9] = x` on a short array, a longer
// length or new Array(n)): undefined to a script that reads it, but no property for for..in and
// hasOwnProperty. Only an array's elements hold it; reading them gives a plain undefined.
inline TAVMValue HoleValue() {
    TAVMValue v;
    v.Bool = true;
    return v;
}
inline bool IsHole(const TAVMValue& V) { return V.Kind == TAVMValue::Undefined && V.Bool; }
// Elements as values a script may hold: holes made plain undefined.
inline std::vector<TAVMValue> FilledElements(std::vector<TAVMValue> Elements) {
    for (TAVMValue& element : Elements) element.Bool = element.Bool && element.Kind != TAVMValue::Undefined;
    return Elements;
}

// The order an array's elements were made in: a hole that gets a value at Index is the newest
// element (also when elements above it are there already); an element taken away is out of the
// order, and its attributes go with it.
void ElementMade(TAVMObject& Array, size_t Index);
void ElementRemoved(TAVMObject& Array, size_t Index);
// A named property made on an array: elements and names are listed in the order they were made
// together, so once the array has elements its order keeps a mark for each name.
void ArrayMemberMade(TAVMObject& Array);
// A property that addProperty made or changed on an object (Made when it is new): on an array it
// takes its place in the order, and an index name at or beyond the length makes the length the
// index + 1, as a value set under that name does.
void ArrayPropertyAdded(TSWFPlayerEngine& E, TAVMObject& Array, const std::string& Name, bool Made);
// Every element of the array made anew, after its named properties.
void RestartElementOrder(TAVMObject& Array);
// In ElementOrder, a mark for the next of the array's named properties in their order.
constexpr uint32_t kMemberMark = UINT32_MAX;
// The indices of an array's elements in the order they were made (ElementOrder not empty), with
// the marks of its named properties among them.
std::vector<uint32_t> ElementsInOrder(const TAVMObject& Array);
inline uint16_t ElementFlagsOf(const TAVMObject& Array, size_t Index) {
    if (Array.ElementFlags.empty()) return 0;
    const auto found = Array.ElementFlags.find(uint32_t(Index));
    return found == Array.ElementFlags.end() ? 0 : found->second;
}

// A call of a built-in function.
struct TAVMCall {
    TAVMInterpreter& I;
    TAVMValue This;
    const std::vector<TAVMValue>& Args;
    bool Constructing = false;   // called by new: This is the new object
    // The function called (its own properties hold what it was made with).
    TAVMObject* Function = nullptr;

    TAVMValue Arg(size_t Index) const { return Index < Args.size() ? Args[Index] : TAVMValue(); }
    double Number(size_t Index) const { return I.ToNumber(Arg(Index)); }
    std::string String(size_t Index) const { return I.ToString(Arg(Index)); }
    TSWFPlayerEngine& E() const { return I.E; }
    // This as an object (a clip's script object for a clip), or none.
    TAVMObject* ThisObject() const {
        if (This.Kind == TAVMValue::Clip) return I.ObjectOf(This).get();
        return This.Kind == TAVMValue::Object ? This.Obj.get() : nullptr;
    }
};

// The bit of a built-in member that movies of SWF 5 do not see (those that came with SWF 6).
constexpr uint8_t kPropFromSWF6 = 128;
// Member Name of Holder becomes one that movies of SWF 5 do not see.
inline void HideFromSWF5(TSWFPlayerEngine& E, TAVMObject& Holder, const char* Name) {
    if (TAVMProperty* member = Holder.Members.Find(E.Key(Name))) member->Flags |= kPropFromSWF6;
}

// A method of a class's table: its name and the function that does it.
struct TAVMMethod {
    const char* Name;
    TAVMNative Native;
};
// Puts the methods of the table on Object as built-in functions, DontEnum (with Flags).
void DefineMethods(TSWFPlayerEngine& E, TAVMObject& Object, std::initializer_list<TAVMMethod> Methods,
                   uint8_t Flags = kPropDontEnum);
// One member of a built-in object's table. A table lists an object's members in the order the
// original player makes them (oldest first: a for..in visits them newest first), each with what
// it holds, its attributes and the SWF version it came with: movies of earlier versions do not
// see it. A Broadcaster row stands for what AsBroadcaster.initialize puts on the object there
// (broadcastMessage, addListener, removeListener and _listeners, in that order).
struct TAVMDecl {
    enum TKind : uint8_t { Method, Number, Text, Boolean, Null, Accessor, Broadcaster };
    const char* Name;
    TKind Kind = Method;
    TAVMNative Native = nullptr;   // a Method's function, an Accessor's getter
    TAVMNative Setter = nullptr;   // an Accessor's setter (none: writes are ignored)
    double Value = 0;              // a Number's value, a Boolean's (0 or 1)
    const char* Chars = nullptr;   // a Text's value
    uint16_t Flags = kPropDontEnum;
    uint8_t Since = 5;
};
constexpr TAVMDecl DeclMethod(const char* Name, TAVMNative Native, uint16_t Flags = kPropDontEnum, uint8_t Since = 5) {
    return {Name, TAVMDecl::Method, Native, nullptr, 0, nullptr, Flags, Since};
}
constexpr TAVMDecl DeclNumber(const char* Name, double Value, uint16_t Flags = kPropDontEnum, uint8_t Since = 5) {
    return {Name, TAVMDecl::Number, nullptr, nullptr, Value, nullptr, Flags, Since};
}
constexpr TAVMDecl DeclText(const char* Name, const char* Value, uint16_t Flags = kPropDontEnum, uint8_t Since = 5) {
    return {Name, TAVMDecl::Text, nullptr, nullptr, 0, Value, Flags, Since};
}
constexpr TAVMDecl DeclBoolean(const char* Name, bool Value, uint16_t Flags = kPropDontEnum, uint8_t Since = 5) {
    return {Name, TAVMDecl::Boolean, nullptr, nullptr, Value ? 1.0 : 0.0, nullptr, Flags, Since};
}
constexpr TAVMDecl DeclAccessor(const char* Name, TAVMNative Getter, TAVMNative Setter,
                                uint16_t Flags = kPropDontEnum | kPropDontDelete, uint8_t Since = 5) {
    return {Name, TAVMDecl::Accessor, Getter, Setter, 0, nullptr, Flags, Since};
}
constexpr TAVMDecl DeclBroadcaster(uint16_t Flags = kPropDontEnum, uint8_t Since = 6) {
    return {"", TAVMDecl::Broadcaster, nullptr, nullptr, 0, nullptr, Flags, Since};
}
// The property bit that hides a member from movies before SWF Version (none for SWF 5 and before).
uint16_t SinceBits(uint8_t Version);
// Puts the members of Decls on Object, in their order, with their attributes and version bits.
// All: attributes every member gets beside its own, the constructor and __proto__ included (the
// original's ASSetPropFlags over the whole object once it is made); the constructor (Object)
// is made for it here when the object has none.
void DefineDecls(TSWFPlayerEngine& E, TAVMObject& Object, std::span<const TAVMDecl> Decls, uint16_t All = 0);

// Sets a property with attributes (made at the end of the order when new).
void PutProperty(TSWFPlayerEngine& E, TAVMObject& Object, const std::string& Name, const TAVMValue& Value,
                 uint8_t Flags = kPropDontEnum);
// Object becomes a broadcaster as AsBroadcaster.initialize makes one, with Flags: AsBroadcaster's
// own broadcastMessage, addListener and removeListener, and an empty _listeners array.
void MakeBroadcaster(TSWFPlayerEngine& E, TAVMObject& Global, TAVMObject& Object, uint8_t Flags);
// A property read and written through built-in functions (no Setter: read-only) with attributes;
// Host, when given, is the data both functions see.
TAVMProperty& DefineAccessor(TSWFPlayerEngine& E, TAVMObject& Object, const std::string& Name, TAVMNative Getter,
                             TAVMNative Setter, uint16_t Flags = kPropDontEnum | kPropDontDelete,
                             const std::shared_ptr<TAVMHostData>& Host = nullptr);
// Gives a built-in function a prototype of its own, as a script's function has one: an object
// whose constructor is the function (the original makes a few of its methods so).
void PutOwnPrototype(TSWFPlayerEngine& E, const TAVMValue& Function);
// A class: constructor Native with prototype Proto (its constructor set), as Name on Global.
std::shared_ptr<TAVMObject> DefineClass(TSWFPlayerEngine& E, TAVMObject& Global, const char* Name,
                                        TAVMNative Constructor, const std::shared_ptr<TAVMObject>& Proto);
// Makes Object a String object of Text: its primitive, and its length as an own property that
// scripts may change but not delete or list.
void SetStringPrimitive(TSWFPlayerEngine& E, TAVMObject& Object, const TAVMValue& Text);
// A new array holding Items.
TAVMValue NewArray(TSWFPlayerEngine& E, std::vector<TAVMValue> Items = {});
// An array written as a literal (InitArray) is made by Array as _global holds it now: its
// prototype (whatever that is) becomes the array's __proto__, and an Array that is an object its
// own constructor; an Array that is no object gives neither. The built-in Array makes the array
// NewArray makes.
TAVMValue NewArrayLiteral(TSWFPlayerEngine& E, std::vector<TAVMValue> Items);

// The data of an object a built-in constructor made of its class that keeps nothing beside its
// properties (a LoadVars, a PrintJob, ...): it marks the object as of a built-in kind.
const std::shared_ptr<TAVMHostData>& NativeKindMark();
// Marks the object a constructor call makes as of a built-in kind (see NativeKindMark), unless
// it is of one already.
void MarkNativeKind(const TAVMCall& Call);

// The level a script's name "_levelN" or "_flashN" (the older name of a level, any case) names,
// or -1.
int32_t LevelOrFlashNumber(const std::string& Name);

// Traces "Warning: " and Text through the trace handler, up to the player's limit of warnings.
void TraceWarning(TSWFPlayerEngine& E, const std::string& Text);

// The classes and globals of each family, put on the global object when it is made.
void DefineObjectClasses(TSWFPlayerEngine& E, TAVMObject& Global);    // Object, Function (SWFPlayerAVMObject.cpp)
void DefineArrayClass(TSWFPlayerEngine& E, TAVMObject& Global);       // Array (SWFPlayerAVMArray.cpp)
// Array.prototype's push and splice, which callers compare a list's methods with.
TAVMNative ArrayPushNative();
TAVMNative ArraySpliceNative();
// The natives ASnative gives that no class holds by name: String's case mappings of ASCII
// letters alone (SWFPlayerAVMString.cpp), and SharedObject's reading of a local object into the
// object given (SWFPlayerAVMSharedObject.cpp).
TAVMNative StringToUpperCaseASCIINative();
TAVMNative StringToLowerCaseASCIINative();
TAVMNative SharedObjectLoadLocalNative();
void DefineGlobalFunctions(TSWFPlayerEngine& E, TAVMObject& Global);  // Boolean, AsBroadcaster, System,
                                                                      // ASSetPropFlags, timers (SWFPlayerAVMGlobals.cpp)
void DefineDeviceClasses(TSWFPlayerEngine& E, TAVMObject& Global);    // Camera, Microphone (SWFPlayerAVMDevices.cpp)
void DefineStringClass(TSWFPlayerEngine& E, TAVMObject& Global);      // String, escape (SWFPlayerAVMString.cpp)
void DefineNumberClasses(TSWFPlayerEngine& E, TAVMObject& Global);    // Number, Math, parseInt (SWFPlayerAVMNumber.cpp)
void DefineDateClass(TSWFPlayerEngine& E, TAVMObject& Global);        // Date (SWFPlayerAVMDate.cpp)
// A Date object of Time (milliseconds since 1970, UTC).
std::shared_ptr<TAVMObject> NewDate(TSWFPlayerEngine& E, double Time);
void DefineMovieClipClass(TSWFPlayerEngine& E, TAVMObject& Global);   // MovieClip, targetPath (SWFPlayerAVMMovieClip.cpp)
// A drawing method of a clip (beginFill ... curveTo, lowercase Method) added to Timeline's
// drawing; false for other methods (SWFPlayerAVMDrawing.cpp).
bool DrawingMethod(TAVMInterpreter& I, TTimelineState& Timeline, const std::string& Path, const std::string& Method,
                   const std::vector<TAVMValue>& Args);
void DefineGeomClasses(TSWFPlayerEngine& E, TAVMObject& Global);       // flash.geom (SWFPlayerAVMGeom.cpp)
void DefineFilterClasses(TSWFPlayerEngine& E, TAVMObject& Global);     // flash.filters (SWFPlayerAVMFilters.cpp)
void DefineBitmapDataClass(TSWFPlayerEngine& E, TAVMObject& Global);   // flash.display.BitmapData (SWFPlayerAVMBitmapData.cpp)
void DefineLoadClasses(TSWFPlayerEngine& E, TAVMObject& Global);       // LoadVars, MovieClipLoader (SWFPlayerAVMLoad.cpp)
void DefineXMLClasses(TSWFPlayerEngine& E, TAVMObject& Global);        // XML, XMLNode (SWFPlayerAVMXML.cpp)
void DefineLocalConnectionClass(TSWFPlayerEngine& E, TAVMObject& Global);   // (SWFPlayerAVMLocalConnection.cpp)
void DefineXMLSocketClass(TSWFPlayerEngine& E, TAVMObject& Global);   // (SWFPlayerAVMXMLSocket.cpp)
// Delivers the LocalConnection messages sent since the last frame.
void DeliverLocalMessages(TSWFPlayerEngine& E);
// Tells the XMLSockets' scripts what happened to their connections since the last frame.
void DeliverSocketEvents(TSWFPlayerEngine& E);
void DefineSharedObjectClass(TSWFPlayerEngine& E, TAVMObject& Global); // SharedObject (SWFPlayerAVMSharedObject.cpp)
void DefineSoundClass(TSWFPlayerEngine& E, TAVMObject& Global);        // Sound (SWFPlayerAVMSound.cpp)
void DefineNetStreamClasses(TSWFPlayerEngine& E, TAVMObject& Global);  // NetConnection, NetStream, Video (SWFPlayerAVMNetStream.cpp)

// A glyph laid out costs some six microseconds in a long text (its layout's memory is taken
// afresh each time), as much as twenty-four actions: what a script pays for each glyph of a field
// laid out to measure it or to draw it into a bitmap.
constexpr uint64_t kActionsPerGlyphLaidOut = 24;

// What a script's drawing costs to render at Scale (stage pixels to a pixel of the clip's space):
// kDrawWorkPerCommand a command, a unit for each pixel its outline passes and one for every so
// many its strokes cover (SWFPlayerAVMDrawing.cpp).
uint64_t DrawingWork(const std::vector<TDrawCommand>& Drawing, double Scale);
// That scale for a clip drawn with Matrix to the stage: the longer of its axes.
double DrawingScale(const TPlayerMatrix& Matrix);
// The points of a script's drawing that its box holds (twips, the clip's space), each given to
// Add: both ends of each line and curve and a curve's control point (a move alone adds nothing);
// with Strokes, each of them as far out on every side as the line it is drawn with is thick.
void DrawingBox(const std::vector<TDrawCommand>& Drawing, bool Strokes, const std::function<void(double, double)>& Add);

// Listeners (AsBroadcaster's and the host events' Mouse, Key, Stage and Selection ones): a
// listener compared with the one added or removed costs a nanosecond or so, a listener called
// an interpreter of its own and its method looked up, as much as a few actions.
constexpr uint64_t kListenersComparedPerAction = 128;
constexpr uint64_t kActionsPerListenerCalled = 4;

// Loading (SWFPlayerAVMLoad.cpp). A file of the movie's folder, as ResolveMovieFile allows and
// ReadFileInFolder finds it inside the folder's real location, of at most MaxBytes; false when it
// is refused, missing or too large. RealPath, when given, receives the file's real path.
constexpr int64_t kMaxLoadBytes = 16 << 20;
bool ReadMovieFolderFile(const TSWFPlayerEngine& E, const std::string& Url, std::string& Bytes,
                         int64_t MaxBytes = kMaxLoadBytes, std::string* RealPath = nullptr);
// Starts a load, completed on a later frame by TSWFPlayerEngine::LoadsDue.
void StartLoad(TSWFPlayerEngine& E, TPlayerLoad Load);
// loadVariables and loadMovie into the clip at Path, completed on the next frame.
void LoadVariablesInto(TSWFPlayerEngine& E, const std::string& Url, const std::string& Path);
void LoadMovieLater(TSWFPlayerEngine& E, const std::string& Url, const std::string& Path);
// unloadMovie: the clip at Path keeps no content, only its place and properties.
// Empties the clip at Path; Unloading: its onUnload runs (a load replacing the content does not).
void UnloadClipContent(TSWFPlayerEngine& E, const std::string& Path, bool Unloading = true);
// Whether Url is an "FSCommand:" address, a command to the player's host rather than a file to
// load. Of the standalone player's commands only "quit" has a meaning here: the movie ends after
// the frame it asked in (TSWFPlayerEngine::Quit).
bool HostCommand(TSWFPlayerEngine& E, std::string_view Url);
// loadMovieNum, loadVariablesNum and unloadMovieNum (an empty Url) for level Level.
void LoadLevel(TSWFPlayerEngine& E, const std::string& Url, int32_t Level, bool Variables);
void DefineTextClasses(TSWFPlayerEngine& E, TAVMObject& Global);      // TextField, TextFormat, StyleSheet,
                                                                      // TextSnapshot (SWFPlayerAVMText.cpp)
void DefineInputClasses(TSWFPlayerEngine& E, TAVMObject& Global);     // Selection, Stage, Key, Mouse, Color,
                                                                      // ContextMenu (SWFPlayerAVMInput.cpp)

// The bytes of a JPEG, PNG, BMP or (when AllowGIF) GIF file as a loaded clip's image; false when they are
// no such image, or one larger than 16 million pixels.
bool LoadImageFile(const std::string& Bytes, TLoadedImage& Image, bool AllowGIF);
// Sound.loadSound: the file read and decoded, onLoad told (SWFPlayerAVMSound.cpp).
void CompleteSoundLoad(TSWFPlayerEngine& E, const TPlayerLoad& Load);
// Stops the sounds playing for Target ("" for every one; of sound Id only when not 0): the mixer's
// and the plays of the Sound objects there, which keep the position they reached
// (SWFPlayerAVMSound.cpp). Sound.stop and the StopSounds action.
void StopSounds(TSWFPlayerEngine& E, const std::string& Target, uint16_t Id);
