// The AVM1 interpreter's dispatch: the stack machine that runs action records, calls functions and
// constructs objects. Values, names and members are in SWFPlayerAVMValues.cpp, what scripts do
// to clips in SWFPlayerAVMClip.cpp, and the built-in classes in their own files. Actions with no
// effect here (URLs the player does not open, commands to a host) are taken off the stack and
// ignored; a record the interpreter does not know is passed over.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <pthread.h>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/avm1/SWFPlayerAVMStrings.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsPush.h"

namespace {

using TValue = TAVMValue;

// Calls stop short of the end of the thread's stack by this much (a quarter of a small stack), so
// that a deep script cannot exhaust it however large the frames of this build are; where the
// thread's stack is unknown, a call may take at most kMaxStackBytes below the host's entry.
constexpr uintptr_t kStackReserve = 1 << 20;
constexpr uintptr_t kMaxStackBytes = 3 << 20;

// The lowest stack address of this thread that a call may start at, or 0 when it is unknown.
uintptr_t StackFloor() {
    thread_local const uintptr_t floor = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t(0);
        void* base = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attr, &base, &size) == 0 && base && size > 0;
        pthread_attr_destroy(&attr);
        return known ? reinterpret_cast<uintptr_t>(base) + std::min<uintptr_t>(kStackReserve, size / 4) : uintptr_t(0);
    }();
    return floor;
}
// Texts a script builds are cut at this length, so that doubling a text in a loop cannot
// exhaust memory.
constexpr size_t kMaxText = 1 << 20;

// Objects made between two measures of what scripts hold within a frame, and the margin beyond
// the limit that they may take before the next measure stops the scripts (an object with a few
// properties takes one to two kilobytes): what scripts hold stays within the limit and this margin.
// Long texts are measured again as often (SWFPlayerScriptUse.cpp), within half of it.
constexpr size_t kObjectsBetweenMeasures = 65536;
constexpr size_t kScriptBytesMargin = kObjectsBetweenMeasures * 2048;
static_assert(kScriptBytesMargin <= kMaxScriptBytes / 4);
// The original player runs with blocks nested this deep; a deeper one is skipped.
constexpr size_t kMaxWithDepth = 13;
// The tag code of DoAction, whose actions call() runs.
constexpr uint16_t kDoActionTag = 12;

std::string Concat(const std::string& A, const std::string& B) {
    const size_t left = std::min(A.size(), kMaxText), right = std::min(B.size(), kMaxText - left);
    std::string result;
    result.reserve(left + right);
    result.append(A, 0, left);
    result.append(B, 0, right);
    return result;
}

// Byte positions of the entries of an action list, and the entry at a byte position. They are
// worked out once per list and kept by the engine, which owns every list it runs for its life:
// a function called in a loop no longer walks its whole list on each call.
struct TActionLayout {
    const std::vector<int64_t>& Positions;   // one per entry, and the end

    TActionLayout(TSWFPlayerEngine& E, const TSWFActionList& List) : Positions(PositionsOf(E, List)) {}
    static const std::vector<int64_t>& PositionsOf(TSWFPlayerEngine& E, const TSWFActionList& List) {
        std::vector<int64_t>& positions = E.ActionLayouts[&List];
        if (positions.size() == size_t(List.Count()) + 1) return positions;
        positions.clear();
        positions.reserve(size_t(List.Count()) + 1);
        int64_t position = 0;
        for (int32_t i = 0; i < List.Count(); ++i) {
            positions.push_back(position);
            position += List.Items(i)->GetFullSize();
        }
        positions.push_back(position);
        return positions;
    }
    // The first entry at Position; -1 when no entry starts there.
    int32_t EntryAt(int64_t Position) const {
        auto found = std::lower_bound(Positions.begin(), Positions.end(), Position);
        if (found == Positions.end() || *found != Position) return -1;
        return int32_t(found - Positions.begin());
    }
    int64_t EndOf(int32_t Index) const { return Positions[size_t(Index) + 1]; }
};

// What a call changes in the interpreter, put back when it ends, also when a throw ends it.
struct TCallState {
    TAVMInterpreter& I;
    std::string Path, Target;
    std::shared_ptr<const std::vector<TAVMText>> Constants;
    size_t StackBase;
    uint32_t BaseSerial, SeenUnloads, TargetSerial;
    uint8_t Version;
    explicit TCallState(TAVMInterpreter& Interpreter)
        : I(Interpreter), Path(I.ThisPath), Target(I.TargetPath), Constants(I.Constants), StackBase(I.Stack.size()),
          BaseSerial(I.BaseSerial), SeenUnloads(I.SeenUnloads), TargetSerial(I.TargetSerial), Version(I.E.Version) {
        ++I.Depth;
    }
    ~TCallState() {
        --I.Depth;
        I.E.UseVersion(Version);
        I.BaseSerial = BaseSerial;
        I.SeenUnloads = SeenUnloads;
        I.ThisPath = Path;
        I.TargetPath = Target;
        I.TargetSerial = TargetSerial;
        I.Constants = Constants;
        I.Stack.resize(std::min(I.Stack.size(), StackBase));
    }
};

// The built-in function running for the time of a call (none while a script function's body runs),
// put back however the call ends.
struct TCallingNative {
    std::shared_ptr<TAVMObject>& Slot;
    std::shared_ptr<TAVMObject> Outer;
    TCallingNative(std::shared_ptr<TAVMObject>& Running, std::shared_ptr<TAVMObject> Function)
        : Slot(Running), Outer(std::exchange(Running, std::move(Function))) {}
    ~TCallingNative() { Slot = std::move(Outer); }
};

// A number, text or boolean as the object new would make of it (a with block's scope, the this
// of a script method called on it); anything else as it is.
TValue PrimitiveObject(TAVMInterpreter& I, TSWFPlayerEngine& E, const TValue& Value) {
    if (Value.Kind != TValue::Number && Value.Kind != TValue::String && Value.Kind != TValue::Boolean) return Value;
    auto wrapper = E.NewObject(I.ObjectOf(Value));
    if (Value.Kind == TValue::String) SetStringPrimitive(E, *wrapper, Value);
    else wrapper->Primitive = Value;
    return ObjectValue(std::move(wrapper));
}

// A text an action record holds: a SWF 5 or earlier movie's bytes as its texts are held (see
// avmlib::ByteText), so that a name written in a record is the name a pushed text gives.
std::string MovieText(const TSWFPlayerEngine& E, const std::string& Text) {
    return E.Version <= 5 ? avmlib::ByteText(Text) : Text;
}

// A register of a block: a function's own below its count (a function of the older kind has four);
// of the four every block has, those past its count are its caller's; none beyond.
TAVMValue* RegisterAt(TScope& Scope, size_t Index) {
    TScope* scope = &Scope;
    for (int depth = 0; scope && depth < 1024; ++depth) {
        if (Index < scope->Registers.size()) return &scope->Registers[Index];
        if (Index >= 4) return nullptr;
        scope = scope->Caller;
    }
    return nullptr;
}

}  // namespace

TValue TAVMInterpreter::ScopeHolding(const std::string& Name, TScope& Scope) {
    if (Name.find_first_of("/:.") != std::string::npos) return TValue();
    const std::string key = Key(Name);
    const auto holds = [&](const TValue& Holder) {
        const std::shared_ptr<TAVMObject> object =
            Holder.Kind == TValue::Object || Holder.Kind == TValue::Clip ? ObjectOf(Holder) : nullptr;
        return object && FindProperty(*object, key);
    };
    for (auto with = Scope.Withs.rbegin(); with != Scope.Withs.rend(); ++with)
        if (holds(with->first)) return with->first;
    if (Scope.Activation && Scope.Activation->Members.Find(key)) return ObjectValue(Scope.Activation);
    for (auto scope = Scope.Chain.rbegin(); scope != Scope.Chain.rend(); ++scope)
        if (scope->Kind == TValue::Object && holds(*scope)) return *scope;
    return TValue();
}

void TAVMInterpreter::SetTarget(const std::string& Name) {
    TargetPath = Name.empty() || !E.FindTimeline(ThisPath) ? std::string() : ScriptPath(ThisPath, Name);
    if (!Name.empty() && TargetPath.empty()) TargetPath = "/?";   // names no clip
    const TDisplayObject* named = TargetPath.empty() || TargetPath == "/?" ? nullptr : E.FindDisplayObject(TargetPath);
    TargetSerial = named ? named->Serial : 0;
}

// ---------------------------------------------------------------------------------------------
// Calls

TValue TAVMInterpreter::Add(const TValue& Left, const TValue& Right) {
    const TValue a = ToPrimitive(Left), b = ToPrimitive(Right);
    // An object whose valueOf gave no primitive is asked for its toString alone.
    const auto text = [this](const TValue& V) {
        if (V.Kind != TValue::Object || !V.Obj || V.Obj->IsSuper) return ToText(V);
        const TValue primitive = ToPrimitive(V, TextOnlyHint);
        if (primitive.Kind == TValue::String) return TAVMText(primitive.Str);
        return TAVMText(V.Obj->IsFunction() ? "[type Function]" : "[type Object]");
    };
    if (a.Kind == TValue::String || b.Kind == TValue::String) return TValue::MakeString(Concat(text(a), text(b)));
    return TValue::MakeNumber(ToNumber(a) + ToNumber(b));
}

TValue TAVMInterpreter::CallFunction(const TValue& Function, const TValue& This, const std::vector<TValue>& Args,
                                     const std::shared_ptr<TAVMObject>& Home, bool Constructing) {
    const bool byName = std::exchange(CallByName, false);
    if (Function.Kind != TValue::Object || !Function.Obj || !Function.Obj->IsFunction()) return TValue();
    char marker = 0;
    const uintptr_t here = reinterpret_cast<uintptr_t>(&marker), floor = StackFloor();
    if (Depth + 1 >= int(E.MaxRecursionDepth) || (floor ? here < floor : StackTop - here > kMaxStackBytes)) {
        // The original player ends the whole script here.
        E.ActionBudget = 0;
        return TValue();
    }
    const std::shared_ptr<TAVMObject> function = Function.Obj;
    const TAVMObject& f = *function;
    if (f.Native) {
        TCallState state(*this);
        TAVMCall call{*this, This, Args, Constructing, function.get()};
        const TCallingNative calling(CallingNative, function);
        return f.Native(call);
    }
    TScope scope;
    scope.IsFunction = true;
    scope.Constructing = Constructing;
    scope.This = This;
    // A clip as this is the display object there as the call begins, gone or not later.
    E.StampClip(scope.This);
    scope.Callee = function;
    scope.Home = Home;
    if (Home) {
        std::shared_ptr<TAVMObject> object = This.Kind == TValue::Object || This.Kind == TValue::Clip ? ObjectOf(This) : nullptr;
        for (int depth = 0; object && depth < 256; ++depth, object = ProtoOf(*object))
            if (object == Home) {
                scope.HomeDepth = depth;
                break;
            }
    }
    scope.Activation = E.NewObject(nullptr);
    // Called by no script (an event, a timer), a function has the four registers of a block.
    scope.Registers.assign(f.IsFunction2 && Current ? size_t(f.RegisterCount) : std::max<size_t>(4, f.RegisterCount), TValue());
    scope.Caller = Current;
    TAVMObject& locals = *scope.Activation;
    const auto local = [&](const std::string& Name, const TValue& Value) {
        locals.Members.Add(Key(Name), Name).Value = Value;
    };
    TValue arguments;
    if (!f.IsFunction2 || (f.Preload & 2) || !(f.Suppress & 2)) {
        arguments = NewArray(E, Args);
        // Its prototype link, callee and caller are never listed by for..in, whatever
        // ASSetPropFlags sets.
        if (TAVMProperty* link = arguments.Obj->Members.Find("__proto__")) link->Flags |= kPropHidden;
        PutProperty(E, *arguments.Obj, "callee", Function, kPropDontEnum | kPropHidden);
        const std::shared_ptr<TAVMObject> caller = CallingNative ? CallingNative : Current ? Current->Callee : nullptr;
        PutProperty(E, *arguments.Obj, "caller", caller ? ObjectValue(caller) : NullValue(), kPropDontEnum | kPropHidden);
    }
    // A function that keeps arguments in a register, or has none, has no local of that name.
    if (!f.IsFunction2 || !((f.Preload | f.Suppress) & 2)) local("arguments", arguments);
    for (size_t i = 0; i < f.Params.size(); ++i) {
        const TValue arg = i < Args.size() ? Args[i] : TValue();
        const uint8_t reg = i < f.ParamRegisters.size() ? f.ParamRegisters[i] : 0;
        if (TValue* at = reg != 0 ? RegisterAt(scope, reg) : nullptr)
            *at = arg;
        else
            local(f.Params[i], arg);
    }
    TCallState state(*this);
    const uint8_t callerVersion = E.Version;
    // The body follows the rules of the movie that defined it: a loaded movie keeps its version.
    E.UseVersion(E.VersionAt(f.DefinedPath));
    // A function keeps the scopes around its definition, unless a movie that runs by SWF 5 rules
    // has since replaced the movie that defined it: then it sees only its locals, its timeline
    // and the globals, as a function of that movie would.
    if (E.Version >= 6 || E.MovieSerialAt(f.DefinedPath) == f.DefinedMovie) scope.Chain = f.Scope;
    // The body reads the constant pool that was in force where it was defined, whoever calls it.
    if (f.Constants) Constants = f.Constants;
    // A function finds its names, and aims its timeline actions, on the timeline that defined it,
    // whatever object it is called on: `this` is the object, `_x` or `play()` are the defining
    // timeline's. When that timeline is gone, a clip's method falls back to the clip (a field's to
    // its parent, a field being no timeline). When SWF 5 code calls a SWF 5 function, or any
    // function by name alone, the call runs on the caller's timeline instead, as if its body were
    // written there.
    if (callerVersion < 6 && (E.Version < 6 || byName)) {
        // The caller's timeline stays, and its rules; a SWF 5 function called as a method of a
        // clip runs on that clip.
        E.UseVersion(std::min(E.Version, callerVersion));
        if (!byName && E.Version < 6 && This.Kind == TValue::Clip && E.FindTimeline(This.Str)) ThisPath = This.Str;
    } else if (E.FindTimeline(f.DefinedPath)) {
        ThisPath = f.DefinedPath;
    } else if (This.Kind == TValue::Clip) {
        const TDisplayObject* object = E.FindTimeline(This.Str) ? nullptr : E.FindDisplayObject(This.Str);
        ThisPath = object && object->TextField ? ResolvePath(This.Str, "_parent") : This.Str;
    }
    TargetPath.clear();
    TargetSerial = 0;
    // The body stops where a clip it runs on is taken off its timeline.
    const TDisplayObject* base = ThisPath == "/" ? nullptr : E.FindDisplayObject(ThisPath);
    BaseSerial = base && base->Sprite && !base->PendingRemoval ? base->Serial : 0;
    SeenUnloads = E.UnloadCount;
    if (f.IsFunction2) {
        // From register 1: this, arguments, super, _root, then _global before _parent, as the
        // original player fills them.
        size_t reg = 1;
        for (const int bit : {0, 1, 2, 3, 5, 4}) {
            if (!(f.Preload & (1 << bit))) continue;
            TValue value;
            switch (bit) {
                // A function that suppresses this gets none, even in the register it asks for.
                case 0: value = (f.Suppress & 1) ? TValue() : This; break;
                case 1: value = arguments; break;
                case 2: value = (f.Suppress & 4) ? TValue() : SuperOf(scope); break;
                case 3: value = TValue::MakeClip(E.RootOf(ThisPath)); break;
                case 4:
                    // The parent of the clip the body runs on, not of this.
                    if (const std::string parent = ResolvePath(ThisPath, "_parent"); !parent.empty())
                        value = TValue::MakeClip(parent);
                    break;
                default: value = ObjectValue(E.GlobalObject()); break;
            }
            if (TValue* at = RegisterAt(scope, reg)) *at = value;
            ++reg;
        }
    }
    // The body shares its caller's stack: what it leaves there stays, below the value it
    // returns (a throw unwinds it all).
    struct TScriptCall {
        int& Depth;
        explicit TScriptCall(int& Counter) : Depth(++Counter) {}
        ~TScriptCall() { --Depth; }
    };
    TValue result;
    {
        const TScriptCall call(E.ScriptCallDepth);
        const TCallingNative calling(CallingNative, nullptr);
        result = Execute(*f.Code, f.CodeStart, f.CodeEnd, scope);
    }
    state.StackBase = Stack.size();
    // What a goto queued to run next runs as the next function the script that made the goto
    // calls returns.
    if (E.AheadQueued > 0 && E.ScriptCallDepth == E.AheadDepth) E.RunAhead();
    return result;
}

TValue TAVMInterpreter::CallMethod(const TValue& Object, const std::string& Name, const std::vector<TValue>& Args) {
    std::shared_ptr<TAVMObject> holder = ObjectOf(Object);
    // A clip's child of that name comes before its prototype's methods.
    bool child = false;
    if (holder && Object.Kind == TValue::Clip && !holder->Members.Find(Key(Name)))
        if (TTimelineState* timeline = E.FindTimeline(Object.Str))
            child = ChildObject(*timeline, Object.Str, E.Key(Name)).Kind != TValue::Undefined;
    if (holder && !child) {
        TAVMObject* owner = nullptr;
        RefreshSuper(*holder);
        TAVMProperty* property = FindProperty(*holder, Key(Name), &owner);
        if (property && !property->Virtual) {
            const TValue method = property->Value;
            // A script method called on a number, text or boolean has a new object of it as this.
            const bool script = method.Kind == TValue::Object && method.Obj && method.Obj->IsFunction() && !method.Obj->Native;
            const TValue self = holder->IsSuper ? holder->SuperThis : script ? PrimitiveObject(*this, E, Object) : Object;
            // super in the method is the prototype of the object that holds it. SWF 6 takes the
            // prototype's prototype of the object called instead (of the super object too: a
            // step past where the search began), wherever on the chain the method was found.
            // From SWF 7 a method reached through super and found above the prototype where the
            // search began takes super one step past that prototype, no further.
            std::shared_ptr<TAVMObject> home = E.Version >= 7 ? nullptr : ProtoOf(*holder);
            if (const std::shared_ptr<TAVMObject> start = holder->IsSuper && !home ? ProtoOf(*holder) : nullptr;
                start && owner != start.get() && owner != holder.get())
                home = ProtoOf(*start);
            if (!home) home = SharedOwner(holder, owner);
            return CallFunction(method, self, Args, home);
        }
    }
    return CallFunction(GetMember(Object, Name), Object, Args);
}

TValue TAVMInterpreter::SuperOf(TScope& Scope) {
    if (!Scope.Home) return TValue();
    auto super = E.NewObject(ProtoOf(*Scope.Home));
    super->IsSuper = true;
    super->SuperThis = Scope.This;
    super->SuperDepth = Scope.HomeDepth;
    // A method of this itself finds the constructor when super() is called (SuperConstructor).
    TAVMProperty* constructor = Scope.HomeDepth == 0 ? nullptr : FindProperty(*Scope.Home, "__constructor__");
    if (!constructor && Scope.HomeDepth != 0)
        constructor = super->Members.Size() ? FindProperty(*super, Key("constructor")) : nullptr;
    if (constructor) PutProperty(E, *super, "__constructor__", constructor->Value);
    RefreshSuper(*super);
    return ObjectValue(super);
}

void TAVMInterpreter::RefreshSuper(TAVMObject& Super) {
    if (!Super.IsSuper || Super.SuperDepth < 0) return;
    std::shared_ptr<TAVMObject> home = ObjectOf(Super.SuperThis);
    for (int depth = 0; home && depth < Super.SuperDepth; ++depth) home = ProtoOf(*home);
    if (!home) return;
    const std::shared_ptr<TAVMObject> prototype = ProtoOf(*home);
    TAVMProperty& proto = Super.Members.Add("__proto__", "__proto__");
    proto.Value = ObjectValue(prototype);
    proto.Flags = kPropDontEnum | kPropDontDelete;
    if (Super.SuperDepth == 0) return;
    TAVMProperty* constructor = FindProperty(*home, "__constructor__");
    if (!constructor && prototype) constructor = FindProperty(*prototype, Key("constructor"));
    if (constructor) PutProperty(E, Super, "__constructor__", constructor->Value);
}

TValue TAVMInterpreter::SuperConstructor(TAVMObject& Super) {
    RefreshSuper(Super);
    if (Super.SuperDepth != 0) {
        const TAVMProperty* constructor = Super.Members.Find("__constructor__");
        return constructor ? constructor->Value : TValue();
    }
    // A method of this itself: the __constructor__ above this (never this's own), a getter's
    // called, no __resolve asked; a prototype that is no object has none.
    const std::shared_ptr<TAVMObject> above = ProtoOf(Super);
    return above && FindProperty(*above, "__constructor__") ? GetMember(ObjectValue(above), "__constructor__", false) : TValue();
}

TValue TAVMInterpreter::Construct(const TValue& Constructor, const std::vector<TValue>& Args) {
    if (Constructor.Kind != TValue::Object || !Constructor.Obj || !Constructor.Obj->IsFunction()) return TValue();
    TValue prototype = GetMember(Constructor, "prototype");
    // A prototype the movie's version does not see still makes the objects of its class.
    if (const TAVMProperty* own = Constructor.Obj->Members.Find(E.Key("prototype"));
        prototype.Kind != TValue::Object && own && own->Value.Kind == TValue::Object && Hidden(*own))
        prototype = own->Value;
    // The new object's __proto__ is the constructor's prototype whatever that holds: a
    // function without one (a built-in method) makes an object with no prototype at all, which
    // has no toString or valueOf and is no instance of Object; a number stays a number.
    auto made = E.NewObject(prototype.Kind == TValue::Object ? prototype.Obj : nullptr);
    if (prototype.Kind != TValue::Object && prototype.Kind != TValue::Undefined)
        PutProperty(E, *made, "__proto__", prototype, kPropDontEnum | kPropDontDelete);
    // Up to SWF 6 the object names its constructor itself too. __constructor__ came with SWF 6
    // (a SWF 5 movie does not see it); the order they are made in is the one for..in visits them
    // backwards: constructor first in SWF 5, __constructor__ first in SWF 6.
    if (E.Version == 6) PutProperty(E, *made, "constructor", Constructor);
    PutProperty(E, *made, "__constructor__", Constructor, kPropDontEnum | kPropFromSWF6);
    if (E.Version < 6) PutProperty(E, *made, "constructor", Constructor);
    const TValue object = ObjectValue(made);
    const TValue result = CallFunction(Constructor, object, Args, prototype.Obj, true);
    // An object of a built-in kind (its data kept by the player, an array, a wrapped primitive)
    // keeps its class links outside its properties: for..in never lists them.
    if (Constructor.Obj->Native) {
        TAVMObject& built = result.Kind == TValue::Object && result.Obj ? *result.Obj : *made;
        if (built.Host || built.IsArray || built.Primitive.Kind != TValue::Undefined)
            for (const char* link : {"__proto__", "__constructor__", "constructor"})
                if (TAVMProperty* property = built.Members.Find(link)) property->Flags |= kPropHidden;
    }
    // A built-in constructor may give an object of its own making (or a clip: new Object(clip)),
    // or a hole for none (new then gives undefined).
    if (Constructor.Obj->Native && (result.Kind == TValue::Object || result.Kind == TValue::Clip)) return result;
    if (Constructor.Obj->Native && IsHole(result)) return TValue();
    return object;
}

// ---------------------------------------------------------------------------------------------
// The machine

TValue TAVMInterpreter::Execute(const TSWFActionList& List, int32_t Start, int32_t End, TScope& Scope,
                                int32_t* ExitAt, bool* Returned) {
    ++E.ScriptRuns;
    const TActionLayout layout(E, List);
    TScope* const outerScope = Current;
    Current = &Scope;
    struct TRestore {
        TAVMInterpreter& I;
        TScope* Scope;
        ~TRestore() { I.Current = Scope; }
    } restore{*this, outerScope};
    // Comparisons give 1 and 0 in SWF 4 movies, booleans after; a function's body (a SWF 5
    // construct) follows the later rules in any movie.
    const bool swf4 = E.Version < 5 && !Scope.IsFunction;
    const auto pushBool = [&](bool Value) { Push(swf4 ? TValue::MakeNumber(Value ? 1 : 0) : TValue::MakeBool(Value)); };
    // A SWF 4 movie's call or new through a name that is no function warns (the call then
    // does nothing).
    const auto WarnIfNoFunction = [&](const TValue& Function, const std::string& Name) {
        if (!(Function.Kind == TValue::Object && Function.Obj && Function.Obj->IsFunction()))
            TraceWarning(E, Name + " is not a function");
    };
    // Deletes a name from the first scope that has it; a path ("o.a", "o:b") deletes the last
    // name from what the rest of it names.
    const auto deleteVariable = [&](const std::string& name) {
        if (const size_t split = name.find_last_of(".:"); split != std::string::npos && split > 0) {
            // Names before the last one are members in turn, a colon as a dot ("o:c.f" is
            // o's c's f), unless they are a clip's slash path.
            std::string path = name.substr(0, split);
            if (path.find('/') == std::string::npos) std::replace(path.begin(), path.end(), ':', '.');
            const TValue holder = GetVariable(path, Scope);
            // A primitive is not made an object to delete from; the original player's log says so.
            TracePrimitive(holder);
            return DeleteMember(holder, name.substr(split + 1));
        }
        const std::string key = Key(name);
        bool deleted = false, found = false;
        const auto tryObject = [&](const TValue& Holder) {
            if (found || Holder.Kind != TValue::Object || !Holder.Obj || !Holder.Obj->Members.Find(key)) return;
            found = true;
            deleted = DeleteMember(Holder, name);
        };
        for (auto with = Scope.Withs.rbegin(); with != Scope.Withs.rend(); ++with) tryObject(with->first);
        if (Scope.Activation) tryObject(ObjectValue(Scope.Activation));
        for (auto scope = Scope.Chain.rbegin(); scope != Scope.Chain.rend(); ++scope) tryObject(*scope);
        if (!found)
            if (TTimelineState* t = E.FindTimeline(Target()); t && t->Script && t->Script->Members.Find(key)) {
                found = true;
                deleted = DeleteMember(TValue::MakeClip(Target()), name);
            }
        tryObject(ObjectValue(E.GlobalObject()));
        return deleted;
    };
    // A frame given as text in dot syntax names its clip first ("_root.mc.4" is frame 4 of
    // _root.mc), where the text has no colon and the part before its last dot names a clip.
    const auto splitDottedFrame = [&](std::string& Path, std::string& Frame) {
        const size_t dot = Frame.rfind('.');
        if (E.Version < 5 || dot == std::string::npos || dot == 0 || Frame.find(':') != std::string::npos) return;
        if (const std::string clip = ScriptPath(Path, Frame.substr(0, dot)); !clip.empty() && E.FindTimeline(clip)) {
            Path = clip;
            Frame.erase(0, dot + 1);
        }
    };
    // A name taken off the stack: a string's own text, moved rather than shared once more.
    const auto popText = [this] {
        TValue value = Pop();
        return value.Kind == TValue::String ? std::move(value.Str) : TAVMText(ToString(value));
    };
    const auto movieText = [this](const std::string& Text) { return MovieText(E, Text); };
    // The value the last GetVariable pushed: its name, where it lies on the stack and the
    // action that pushed it, so that a member read of it can name it.
    struct TNamedValue {
        TAVMText Name;
        size_t Depth = 0;
        int32_t At = -1;
    } named;
    End = std::min(End, List.Count());
    int32_t i = Start;
    while (i >= Start && i < End) {
        if (E.ActionBudget == 0 || E.ScriptsStopped) {
            if (E.ActionBudget == 0) E.ScriptsCutShort = true;
            return TValue();
        }
        --E.ActionBudget;
        while (!Scope.Withs.empty() && i >= Scope.Withs.back().second) Scope.Withs.pop_back();
        const TSWFAction& action = *List.Items(i);
        int32_t next = i + 1;
        // Under a tellTarget, paths find the clip it named as it began.
        std::optional<TPreferClip> preferTarget;
        if (TargetSerial) {
            TValue target = TValue::MakeClip(TargetPath);
            target.Num = TargetSerial;
            preferTarget.emplace(E, target);
        }
        // A call (of a function, a constructor, a method of an object or a frame's actions) may
        // find the clip the block runs on taken off its timeline: the block then runs no further. A goto that does so
        // leaves it running until such a call.
        const uint8_t code = action.ActionCode;
        const bool callsOut = code == 0x3D || code == 0x40 || code == 0x9E ||
                              ((code == 0x52 || code == 0x53) && Stack.size() >= 2 &&
                               Stack[Stack.size() - 2].Kind != TValue::Undefined && Stack[Stack.size() - 2].Kind != TValue::Null);
        switch (action.ActionCode) {
            case actionOffsetMarker: break;
            // Timeline control
            case 0x04: case 0x05: {
                const std::string target = ControlTarget();
                const TTimelineState* timeline = E.FindTimeline(target);
                if (timeline) Navigate(target, timeline->CurrentFrame + (action.ActionCode == 0x04 ? 1 : -1), true, false);
                break;
            }
            case 0x06: SetPlaying(ControlTarget(), true); break;
            case 0x07: SetPlaying(ControlTarget(), false); break;
            // ToggleQuality turns anti-aliasing off (HIGH and BEST become LOW) or on (LOW and
            // MEDIUM become HIGH).
            case 0x08:
                E.Quality = E.Quality == TSWFQuality::High || E.Quality == TSWFQuality::Best ? TSWFQuality::Low
                                                                                                : TSWFQuality::High;
                break;
            case 0x09: StopSounds(E, "", 0); break;   // stopAllSounds
            // The gotos of a frame written in the action go nowhere under a tellTarget that names
            // no clip (GotoFrame2, whose frame comes from the stack, moves the root there).
            case 0x81:
                if (TargetPath != "/?")
                    Navigate(ControlTarget(), static_cast<const TSWFActionGotoFrame&>(action).Frame, true, false);
                break;
            case 0x8C:
                if (TargetPath != "/?")
                    GotoText(ControlTarget(), static_cast<const TSWFActionGoToLabel&>(action).Label, false, 0, true);
                break;
            case 0x9F: {
                auto& go = static_cast<const TSWFActionGotoFrame2&>(action);
                // The frame is taken as text, a number too: whole digits are a frame number and
                // anything else a label, so 4.5, 0 and -1 go nowhere. An object gives its toString,
                // but a String object the text it holds.
                const TValue value = Pop();
                std::string path = ControlTarget();
                const bool stringObject =
                    value.Kind == TValue::Object && value.Obj && value.Obj->Primitive.Kind == TValue::String;
                std::string frame = value.Kind == TValue::String ? value.Str.Get()
                                    : stringObject               ? value.Obj->Primitive.Str.Get()
                                                                 : ToString(value);
                splitDottedFrame(path, frame);
                GotoText(path, frame, go.PlayFlag, go.SceneBiasFlag ? go.SceneBias : 0);
                break;
            }
            case 0x8B: {
                // A target is found from the script's own clip; once that clip is taken off its
                // timeline it finds none.
                SetTarget(static_cast<const TSWFActionSetTarget&>(action).TargetName);
                break;
            }
            case 0x20: {
                const TValue target = Pop();
                SetTarget(target.Kind == TValue::Clip ? target.Str : ToString(target));
                break;
            }
            case 0x8A: {
                // Every frame of a playing movie is loaded; a frame past the most a movie can
                // have (16000) never is, and the actions that wait for it are skipped.
                auto& wait = static_cast<const TSWFActionWaitForFrame&>(action);
                if (wait.Frame > 16000)
                    for (int skip = wait.SkipCount; skip > 0 && next < End; ++next)
                        if (List.Items(next)->ActionCode != actionOffsetMarker) --skip;
                break;
            }
            case 0x83: {
                // loadMovieNum and unloadMovieNum with constant arguments, and commands to the
                // host; other URLs are not opened.
                auto& get = static_cast<const TSWFActionGetUrl&>(action);
                if (HostCommand(E, get.URL)) break;
                if (const int32_t level = LevelNumber(get.Target); level >= 0) LoadLevel(E, get.URL, level, false);
                break;
            }
            case 0x8D: ToString(Pop()); break;   // every frame is loaded; the frame is still read as text
            case 0x9A: {
                // loadMovie, unloadMovie and loadVariables into a clip (level 0 for the ...Num
                // forms), and commands to the host; other URLs are not opened.
                auto& get = static_cast<const TSWFActionGetURL2&>(action);
                const TValue target = Pop();
                const std::string name = target.Kind == TValue::Clip ? target.Str : ToString(target);
                const std::string url = ToString(Pop());
                if (HostCommand(E, url)) break;
                if (const int32_t level = LevelNumber(name); level >= 0) {
                    LoadLevel(E, url, level, get.LoadVariablesFlag);
                } else if (get.LoadTargetFlag || get.LoadVariablesFlag) {
                    const std::string path = ScriptPath(Target(), name);
                    if (path.empty()) break;
                    if (get.LoadVariablesFlag) LoadVariablesInto(E, url, path);
                    else LoadMovieLater(E, url, path);   // an empty URL unloads the clip
                }
                break;
            }
            // Stack
            case 0x96: {
                auto& push = static_cast<const TSWFActionPush&>(action);
                for (int k = 0; k < push.GetValueCount(); ++k) {
                    const TPushValueInfo& info = *push.GetValueInfo(k);
                    switch (info.ValueType) {
                        case pvString: Push(TValue::MakeString(movieText(info.Value.AsString()))); break;
                        case pvFloat: case pvDouble: case pvInteger: Push(TValue::MakeNumber(info.Value.AsDouble())); break;
                        case pvNull: Push(NullValue()); break;
                        case pvBoolean: Push(TValue::MakeBool(info.Value.AsInteger() != 0)); break;
                        case pvRegister: {
                            const size_t reg = size_t(info.Value.AsInteger());
                            const TValue* at = RegisterAt(Scope, reg);
                            Push(at ? *at : TValue());
                            break;
                        }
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
            case 0x4C: { TValue v = Stack.empty() ? TValue() : Stack.back(); Push(v); break; }
            case 0x4D: { TValue a = Pop(), b = Pop(); Push(a); Push(b); break; }
            case 0x88: {
                auto& pool = static_cast<const TSWFActionConstantPool&>(action);
                auto constants = std::make_shared<std::vector<TAVMText>>();
                for (int k = 0; k < pool.Constants.Count(); ++k)
                    constants->push_back(TAVMText(movieText(pool.Constants.Strings(k))));
                Constants = std::move(constants);
                break;
            }
            case 0x87: {
                const size_t reg = static_cast<const TSWFActionStoreRegister&>(action).RegisterNumber;
                if (TValue* at = RegisterAt(Scope, reg)) *at = Stack.empty() ? TValue() : Stack.back();
                break;
            }
            // Arithmetic and logic
            case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x3F: {
                // Subtract and Divide convert their operands in the order they pop them (the
                // right one first), the others from the left, as the original player does.
                const TValue right = Pop(), left = Pop();
                const bool rightFirst = action.ActionCode == 0x0B || action.ActionCode == 0x0D;
                double a = 0, b = 0;
                if (rightFirst) b = ToNumber(right);
                a = ToNumber(left);
                if (!rightFirst) b = ToNumber(right);
                double r = 0;
                switch (action.ActionCode) {
                    case 0x0A: r = a + b; break;
                    case 0x0B: r = a - b; break;
                    case 0x0C: r = a * b; break;
                    case 0x0D: r = a / b; break;
                    default: r = std::fmod(a, b); break;
                }
                // SWF 4 shows a division by zero as an error text.
                if (action.ActionCode == 0x0D && b == 0 && swf4) Push(TValue::MakeString("#ERROR#"));
                else Push(TValue::MakeNumber(r));
                break;
            }
            case 0x47: {
                const TValue right = Pop(), left = Pop();
                Push(Add(left, right));
                break;
            }
            case 0x0E: { const TValue right = Pop(), left = Pop(); const double b = ToNumber(right); pushBool(ToNumber(left) == b); break; }
            case 0x0F: { const TValue right = Pop(), left = Pop(); const double a = ToNumber(left); pushBool(a < ToNumber(right)); break; }
            case 0x10: { const bool b = ToBool(Pop()), a = ToBool(Pop()); pushBool(a && b); break; }
            case 0x11: { const bool b = ToBool(Pop()), a = ToBool(Pop()); pushBool(a || b); break; }
            case 0x12: pushBool(!ToBool(Pop())); break;
            case 0x48: case 0x67: {
                // A comparison sees an object's valueOf result (undefined when it has none) with
                // no toString after it; an object that stays an object compares false, the right
                // operand then left unconverted.
                // Greater is Less2 the other way round (right < left), its right operand converted
                // first.
                const auto comparable = [this](const TValue& V) { return ToPrimitive(V, NumberHint); };
                const TValue right = Pop(), left = Pop();
                const bool greater = action.ActionCode == 0x67;
                TValue a = comparable(greater ? right : left);
                TValue b = a.Kind == TValue::Object ? a : comparable(greater ? left : right);
                if (a.Kind == TValue::Object || b.Kind == TValue::Object) {
                    Push(TValue::MakeBool(false));
                } else if (a.Kind == TValue::String && b.Kind == TValue::String) {
                    // Texts compare by their characters; the empty text is less than none.
                    ChargeCompared(a, b, true);
                    Push(TValue::MakeBool(!a.Str.empty() && avmlib::CompareText(a.Str, b.Str) < 0));
                } else {
                    const double x = ToNumber(a), y = ToNumber(b);
                    Push(std::isnan(x) || std::isnan(y) ? TValue() : TValue::MakeBool(x < y));
                }
                break;
            }
            case 0x49: { const TValue b = Pop(), a = Pop(); pushBool(AbstractEquals(a, b)); break; }
            case 0x66: { const TValue b = Pop(), a = Pop(); ChargeCompared(a, b, false); pushBool(StrictEquals(a, b)); break; }
            case 0x50: Push(TValue::MakeNumber(ToNumber(Pop()) + 1)); break;
            case 0x51: Push(TValue::MakeNumber(ToNumber(Pop()) - 1)); break;
            case 0x18: {
                // int(): the number as a signed 32-bit integer, wrapped as the bitwise operators
                // take it (NaN and the infinities give 0), at every version.
                Push(TValue::MakeNumber(avmlib::ToInt32(ToNumber(Pop()))));
                break;
            }
            case 0x4A: Push(TValue::MakeNumber(ToNumber(Pop()))); break;
            case 0x4B: Push(TValue::MakeString(ToText(Pop()))); break;
            case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: {
                const TValue right = Pop(), left = Pop();
                const int32_t a = avmlib::ToInt32(ToNumber(left)), b = avmlib::ToInt32(ToNumber(right));
                double r = 0;
                switch (action.ActionCode) {
                    case 0x60: r = a & b; break;
                    case 0x61: r = a | b; break;
                    case 0x62: r = a ^ b; break;
                    case 0x63: r = int32_t(uint32_t(a) << (b & 31)); break;
                    case 0x64: r = a >> (b & 31); break;
                    // The unsigned shift gives an unsigned 32-bit result: -1 >>> 0 is 4294967295.
                    default: r = uint32_t(a) >> (b & 31); break;
                }
                Push(TValue::MakeNumber(r));
                break;
            }
            case 0x44: {
                const TValue v = Pop();
                static const char* const names[] = {"undefined", "null", "boolean", "number", "string", "object", "movieclip"};
                std::string name = names[v.Kind];
                if (v.Kind == TValue::Object && v.Obj && v.Obj->IsFunction()) name = "function";
                // An edit text and a button are objects; an edit text of a movie before SWF 6 is
                // not of the TextField class.
                if (const TDisplayObject* object = v.Kind == TValue::Clip && v.Str != "/" ? E.FindDisplayObject(v.Str) : nullptr;
                    object && (!object->Sprite || object->ButtonState != 0) && !E.FieldBeforeSWF6(*object))
                    name = "object";
                Push(TValue::MakeString(name));
                break;
            }
            // Strings
            case 0x13: { const TValue right = Pop(), left = Pop(); const std::string b = ToString(right), a = ToString(left); pushBool(a == b); break; }
            case 0x29: { const TValue right = Pop(), left = Pop(); const std::string b = ToString(right), a = ToString(left); pushBool(avmlib::CompareText(a, b) < 0); break; }
            case 0x68: { const TValue right = Pop(), left = Pop(); const std::string a = ToString(left), b = ToString(right); pushBool(avmlib::CompareText(a, b) > 0); break; }
            case 0x21: { const TValue right = Pop(), left = Pop(); const TAVMText b = ToText(right), a = ToText(left); Push(TValue::MakeString(Concat(a, b))); break; }
            // The SWF 4 string functions and their multibyte forms count the units String does.
            case 0x14: case 0x31: Push(TValue::MakeNumber(avmlib::StringLength(ToString(Pop()), {E.Version}))); break;
            case 0x15: case 0x35: {
                const double count = ToNumber(Pop()), index = ToNumber(Pop());
                Push(TValue::MakeString(avmlib::ExtractText(ToString(Pop()), index, count, {E.Version})));
                break;
            }
            case 0x32: case 0x36: Push(TValue::MakeNumber(avmlib::FirstUnitCode(ToString(Pop()), {E.Version}))); break;
            case 0x33: case 0x37: {
                const double code = ToNumber(Pop());
                const char16_t c = char16_t(avmlib::ToUint16(code));
                // SWF 5's chr gives the code's low byte.
                if (action.ActionCode == 0x33 && E.Version <= 5) {
                    const char byte = char(c & 0xFF);
                    Push(TValue::MakeString(byte == 0 ? std::string() : avmlib::ByteText(std::string(1, byte))));
                    break;
                }
                Push(TValue::MakeString(c == 0 ? std::string() : UTF8Encode(std::u16string(1, c))));
                break;
            }
            // Variables and objects
            case 0x1C: {
                // SWF 4 has no clip values: a name or path that reaches a clip gives undefined.
                TAVMText name = popText();
                TValue value = GetVariable(name, Scope);
                if (E.Version < 5 && value.Kind == TValue::Clip) value = TValue();
                Push(std::move(value));
                named = {std::move(name), Stack.size(), i};
                break;
            }
            case 0x1D: { const TValue value = Pop(); SetVariable(popText(), value, Scope); break; }
            case 0x3C: case 0x41: {
                const TValue value = action.ActionCode == 0x3C ? Pop() : TValue();
                const std::string name = ToString(Pop());
                if (Scope.Activation) {
                    // A function's declared variable cannot be deleted.
                    TAVMProperty& local = Scope.Activation->Members.Add(Key(name), name);
                    local.Flags |= kPropDontDelete;
                    if (action.ActionCode == 0x3C) local.Value = value;
                } else {
                    // Outside a function the variable is the target clip's, or what a path names;
                    // it is set as a member is, through setters along the prototype chain, and
                    // DefineLocal2 adds none where the chain has the name.
                    // A with object that has the name as its own property holds it (an inherited
                    // one does not).
                    TValue holder;
                    std::string member = name;
                    if (!VariablePath(name, Scope, holder, member)) {
                        holder = TValue::MakeClip(VariableTarget());
                        for (auto with = Scope.Withs.rbegin(); with != Scope.Withs.rend(); ++with)
                            if (const std::shared_ptr<TAVMObject> object =
                                    with->first.Kind == TValue::Object || with->first.Kind == TValue::Clip ? ObjectOf(with->first) : nullptr;
                                object && object->Members.Find(Key(name))) {
                                holder = with->first;
                                break;
                            }
                    }
                    if (action.ActionCode == 0x3C) {
                        SetMember(holder, member, value);
                    } else if (const std::shared_ptr<TAVMObject> object =
                                   holder.Kind == TValue::Object || holder.Kind == TValue::Clip ? ObjectOf(holder) : nullptr;
                               object && !FindProperty(*object, Key(member))) {
                        object->Members.Add(Key(member), member);
                    }
                }
                break;
            }
            case 0x3A: {
                // Before SWF 7, Delete with no object under the name (undefined, as an empty
                // stack gives) deletes the name as Delete2 does.
                const std::string name = ToString(Pop());
                const TValue object = Pop();
                Push(TValue::MakeBool(object.Kind == TValue::Undefined && E.Version < 7 ? deleteVariable(name)
                                                                                        : DeleteMember(object, name)));
                break;
            }
            case 0x3B: Push(TValue::MakeBool(deleteVariable(ToString(Pop())))); break;
            case 0x40: case 0x53: {
                // new by name, or by an object's member (or the object itself for no name:
                // undefined or "").
                const TValue nameValue = Pop();
                const std::string name = nameValue.Kind == TValue::Undefined ? std::string() : ToString(nameValue);
                // What is no function makes nothing: undefined.
                if (action.ActionCode == 0x40) {
                    const std::vector<TValue> args = PopArgs();
                    const TValue constructor = GetVariable(name, Scope);
                    if (swf4) WarnIfNoFunction(constructor, name);
                    Push(Construct(constructor, args));
                    break;
                }
                const TValue object = Pop();
                const std::vector<TValue> args = PopArgs();
                const TValue constructor = name.empty() ? object : GetMember(object, name);
                if (swf4) WarnIfNoFunction(constructor, name);
                Push(Construct(constructor, args));
                break;
            }
            case 0x43: {
                // Pairs are taken off the stack last first, and made in that order.
                const double count = ToNumber(Pop());
                // More pairs than the stack holds make no object: undefined, nothing more taken.
                if (count > double(Stack.size() / 2)) {
                    Push(TValue());
                    break;
                }
                TValue object = ObjectValue(E.NewObject());
                const size_t n = count > 0 ? size_t(count) : 0;
                for (size_t k = 0; k < n; ++k) {
                    const TValue value = Pop();
                    SetMember(object, ToString(Pop()), value);
                }
                Push(object);
                break;
            }
            case 0x42: {
                // As for InitObject: more elements than the stack holds make no array.
                const double count = ToNumber(Pop());
                if (count > double(Stack.size())) {
                    Push(TValue());
                    break;
                }
                std::vector<TValue> elements(count > 0 ? size_t(count) : 0);
                for (TValue& element : elements) element = Pop();
                Push(NewArrayLiteral(E, std::move(elements)));
                break;
            }
            case 0x4E: {
                const TAVMText name = popText();
                // A member read of null got by name, the name pushed just before, is warned of
                // (reading one of undefined is not). Before the block's first GetVariable there is
                // no such value, and the stack may be empty.
                if (named.At >= 0 && named.At == i - 2 && named.Depth == Stack.size() &&
                    Stack.back().Kind == TValue::Null && List.Items(i - 1)->ActionCode == 0x96)
                    TraceWarning(E, "'" + named.Name.Get() + "' has no property '" + name.Get() + "'");
                Push(GetMember(Pop(), name));
                break;
            }
            case 0x4F: {
                const TValue value = Pop();
                const TAVMText name = popText();
                SetMember(Pop(), name, value);
                break;
            }
            case 0x22: {
                const double index = ToNumber(Pop());
                const TValue target = Pop();
                const std::string path = ScriptPath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                TValue property = std::isfinite(index) && !path.empty() ? GetProperty(path, int(std::clamp(index, -1.0, 64.0))) : TValue();
                // SWF 4 has no booleans: _visible and _focusrect are 1 or 0 there.
                if (swf4 && property.Kind == TValue::Boolean) property = TValue::MakeNumber(property.Bool ? 1 : 0);
                Push(property);
                break;
            }
            case 0x23: {
                TValue value = Pop();
                const double index = ToNumber(Pop());
                const TValue target = Pop();
                const std::string path = ScriptPath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                // An object value is converted for the property, whether a clip is found or not: to
                // text through toString alone for _name and _quality (a result that is no text
                // shows the object's type), through valueOf alone for the numbers (_x to _rotation,
                // _framesloaded, _highquality, _soundbuftime, the mouse position; a result that is
                // no primitive is no number, and leaves the property); the texts _target,
                // _droptarget and _url read none.
                const int property = std::isfinite(index) ? int(std::clamp(index, -1.0, 64.0)) : -1;
                if (value.Kind == TValue::Object && value.Obj) {
                    if (property == 13 || property == 19) {
                        const TValue method = GetMember(value, "toString");
                        const TValue text = method.Obj && method.Obj->IsFunction() ? CallFunction(method, value, {}) : TValue();
                        value = text.Kind == TValue::String ? TValue::MakeString(text.Str)
                                : TValue::MakeString(value.Obj->IsFunction() ? "[type Function]" : "[type Object]");
                    } else if ((property >= 0 && property <= 10) || property == 12 || property == 16 || property == 18 ||
                               property == 20 || property == 21) {
                        const TValue method = GetMember(value, "valueOf");
                        TValue primitive = method.Obj && method.Obj->IsFunction() ? CallFunction(method, value, {}) : TValue();
                        if (primitive.Kind == TValue::Object || primitive.Kind == TValue::Clip) primitive = TValue();
                        value = primitive;
                    }
                }
                if (property >= 0 && !path.empty()) SetProperty(path, property, value);
                break;
            }
            case 0x46: case 0x55: {
                // for..in: the end mark (undefined, which a loop's == null finds), then the
                // names, the first visited on top.
                const TValue object = action.ActionCode == 0x46 ? GetVariable(ToString(Pop()), Scope) : Pop();
                Push(TValue());
                const std::vector<std::string> names = EnumerableNames(object);
                for (auto name = names.rbegin(); name != names.rend(); ++name) Push(TValue::MakeString(*name));
                break;
            }
            case 0x54: {
                const TValue constructor = Pop(), object = Pop();
                Push(TValue::MakeBool(InstanceOf(object, constructor)));
                break;
            }
            case 0x69: {
                // Sub.prototype becomes an object inheriting Super.prototype, Super its constructor.
                const TValue superClass = Pop(), subClass = Pop();
                if (subClass.Kind != TValue::Object || !subClass.Obj || superClass.Kind != TValue::Object) break;
                const TValue superPrototype = GetMember(superClass, "prototype");
                auto prototype = E.NewObject(superPrototype.Kind == TValue::Object ? superPrototype.Obj : nullptr);
                // As with new, a SWF 5 movie does not see __constructor__.
                PutProperty(E, *prototype, "__constructor__", superClass, kPropDontEnum | kPropFromSWF6);
                PutProperty(E, *subClass.Obj, "prototype", ObjectValue(prototype));
                break;
            }
            case 0x2B: {
                // Cast: the object when it is an instance of the class, else null.
                const TValue object = Pop(), constructor = Pop();
                Push(InstanceOf(object, constructor) ? object : NullValue());
                break;
            }
            case 0x2C: {
                // Implements: the class's prototype keeps the interfaces' prototypes as they are
                // now (those that are objects), for instanceof. Only the first ImplementsOp with
                // interfaces counts.
                const TValue constructor = Pop();
                const std::vector<TValue> interfaces = PopArgs();
                const TValue prototype = OwnPrototype(constructor);
                if (interfaces.empty() || prototype.Kind != TValue::Object || prototype.Obj->HasInterfaces) break;
                prototype.Obj->HasInterfaces = true;
                for (const TValue& implemented : interfaces)
                    if (const TValue interface = OwnPrototype(implemented); interface.Kind == TValue::Object)
                        prototype.Obj->Interfaces.push_back(interface);
                break;
            }
            // Functions
            case 0x9B: case 0x8E: {
                auto object = E.NewFunctionObject();
                std::string name;
                uint16_t codeSize = 0;
                if (action.ActionCode == 0x9B) {
                    auto& define = static_cast<const TSWFActionDefineFunction&>(action);
                    name = movieText(define.FunctionName);
                    codeSize = define.CodeSize();
                    for (int k = 0; k < define.Params.Count(); ++k) object->Params.push_back(movieText(define.Params.Strings(k)));
                } else {
                    auto& define = static_cast<const TSWFActionDefineFunction2&>(action);
                    name = movieText(define.FunctionName);
                    codeSize = define.CodeSize();
                    object->RegisterCount = define.RegisterCount;
                    object->IsFunction2 = true;
                    object->Preload = uint8_t((define.PreloadThis ? 1 : 0) | (define.PreloadArguments ? 2 : 0) |
                                              (define.PreloadSuper ? 4 : 0) | (define.PreloadRoot ? 8 : 0) |
                                              (define.PreloadParent ? 16 : 0) | (define.PreloadGlobal ? 32 : 0));
                    object->Suppress = uint8_t((define.SuppressThis ? 1 : 0) | (define.SuppressArguments ? 2 : 0) |
                                               (define.SuppressSuper ? 4 : 0));
                    for (int k = 0; k < define.Params.Count(); ++k) {
                        object->Params.push_back(movieText(define.Params.Strings(k)));
                        object->ParamRegisters.push_back(define.GetParamRegister(k));
                    }
                }
                const int32_t end = layout.EntryAt(layout.EndOf(i) + codeSize);
                if (end < 0) return TValue();   // a body that does not end on a record
                object->Code = &List;
                object->DefinedPath = Target();
                object->DefinedMovie = E.MovieSerialAt(object->DefinedPath);
                object->Constants = Constants;
                object->CodeStart = i + 1;
                object->CodeEnd = end;
                // The scopes it sees: those around the definition, innermost last. Before SWF 6 a
                // function does not see the locals of a function it is defined in.
                object->Scope = Scope.Chain;
                if (Scope.Activation && E.Version >= 6) object->Scope.push_back(ObjectValue(Scope.Activation));
                for (auto& [with, withEnd] : Scope.Withs) object->Scope.push_back(with);
                auto prototype = E.NewObject();
                PutProperty(E, *prototype, "constructor", ObjectValue(object));
                // A function's prototype cannot be deleted (it can be replaced).
                PutProperty(E, *object, "prototype", ObjectValue(prototype), kPropDontEnum | kPropDontDelete);
                const TValue function = ObjectValue(object);
                if (name.empty()) Push(function);
                else if (Scope.Activation) Scope.Activation->Members.Add(Key(name), name).Value = function;
                else SetVariable(name, function, Scope);
                next = end;
                break;
            }
            case 0x3D: {
                const std::string name = ToString(Pop());
                const std::vector<TValue> args = PopArgs();
                const TValue function = GetVariable(name, Scope);
                // super(...), first: super is no function itself. A method of the target clip
                // called without "this." (createEmptyMovieClip(...)) is found as any variable is,
                // through the clip's prototype chain.
                if (function.Kind == TValue::Object && function.Obj && function.Obj->IsSuper) {
                    // super(...): the constructor of the class extended, on this object.
                    const TValue superConstructor = SuperConstructor(*function.Obj);
                    const TValue prototype = GetMember(superConstructor, "prototype");
                    Push(CallFunction(superConstructor, function.Obj->SuperThis, args, prototype.Obj, true));
                } else {
                    if (swf4) WarnIfNoFunction(function, name);
                    // A function found in a with object or a function's locals is called on
                    // that object, one named by a path ("o.m.f", "/a:f") on what holds it; any
                    // other on the target clip.
                    TValue self = ScopeHolding(name, Scope);
                    if (TValue holder; self.Kind == TValue::Undefined && !swf4 && name.find_first_of(".:/") != std::string::npos)
                        if (std::string member; VariablePath(name, Scope, holder, member) &&
                                                (holder.Kind == TValue::Object || holder.Kind == TValue::Clip))
                            self = holder;
                    if (self.Kind == TValue::Undefined) self = TValue::MakeClip(Target());
                    CallByName = true;
                    Push(CallFunction(function, self, args));
                }
                break;
            }
            case 0x52: {
                const TValue nameValue = Pop();
                const std::string name = nameValue.Kind == TValue::Undefined ? std::string() : ToString(nameValue);
                const TValue object = Pop();
                const std::vector<TValue> args = PopArgs();
                if (name.empty()) {
                    if (object.Obj && object.Obj->IsSuper) {
                        const TValue superConstructor = SuperConstructor(*object.Obj);
                        const TValue prototype = GetMember(superConstructor, "prototype");
                        Push(CallFunction(superConstructor, object.Obj->SuperThis, args, prototype.Obj, true));
                    } else {
                        Push(CallFunction(object, TValue(), args));
                    }
                } else {
                    Push(CallMethod(object, name, args));
                }
                break;
            }
            case actionByteCode: {
                // An end action that records follow (branches may reach them) ends the block here.
                const TBytes& data = static_cast<const TSWFActionByteCode&>(action).Data;
                if (!data.empty() && data.front() == 0) {
                    if (ExitAt) *ExitAt = -1;
                    return TValue();
                }
                break;
            }
            case 0x3E: {
                if (Returned) *Returned = true;
                if (ExitAt) *ExitAt = -1;
                return Pop();
            }
            // Branches
            case 0x99: case 0x9D: {
                auto& jump = static_cast<const TSWFActionJump&>(action);
                if (action.ActionCode == 0x9D && !ToBool(Pop())) break;
                const int64_t target = layout.EndOf(i) + jump.BranchOffset();
                const int32_t entry = layout.EntryAt(target);
                if (entry < 0) {
                    // Out of a frame's block into another block of the file: its records run
                    // from there (RunActions goes on with them).
                    if (!outerScope && Start == 0 && (target < 0 || target > layout.Positions.back()))
                        ContinueIn = E.BranchIntoBlock(List, target);
                    return TValue();
                }
                next = entry;
                break;
            }
            case 0x2A: throw TAVMThrow{Pop()};
            case 0x8F: {
                bool returned = false;
                TValue result = ExecuteTry(List, i, layout.EndOf(i), Scope, next, returned);
                if (next < 0) return TValue();   // blocks that do not end on records
                if (returned) {
                    if (Returned) *Returned = true;
                    return result;
                }
                break;
            }
            case 0x94: {
                // with: names are looked up in the object first until the block ends.
                const TValue object = Pop();
                const int32_t end = layout.EntryAt(layout.EndOf(i) + static_cast<const TSWFActionWith&>(action).Size());
                if (end < 0) return TValue();
                // With nothing (undefined, null) the block is skipped, as is a with nested more
                // than 13 deep; a number, text or boolean stands as the object new would make of it.
                if (object.Kind == TValue::Undefined || object.Kind == TValue::Null || Scope.Withs.size() >= kMaxWithDepth) {
                    next = end;
                    break;
                }
                const TValue scope = PrimitiveObject(*this, E, object);
                if ((scope.Kind == TValue::Object && scope.Obj) || scope.Kind == TValue::Clip)
                    Scope.Withs.emplace_back(scope, end);
                break;
            }
            // Misc
            case 0x26: {
                // trace: undefined shows as "undefined" in every version. The log ends a line at
                // each carriage return as at each line feed, so "\r\n" is two line ends.
                const TValue value = Pop();
                if (E.TraceHandler && *E.TraceHandler) {
                    // A lone half of a surrogate pair is written as U+FFFD; a SWF 5 text's bytes
                    // as UTF-8 or in the code page.
                    std::string line = value.Kind == TValue::Undefined ? std::string("undefined")
                                       : E.Version <= 5                ? avmlib::ByteTextToUtf8(ToString(value))
                                                                       : avmlib::WellFormedText(ToString(value));
                    std::replace(line.begin(), line.end(), '\r', '\n');
                    // The text is passed over here and again by whoever shows it.
                    E.ChargeWork(line.size() / kWorkPerAction.BytesScanned);
                    (*E.TraceHandler)(line);
                }
                break;
            }
            case 0x34: Push(TValue::MakeNumber(std::floor(E.MovieTime()))); break;
            case 0x30: Push(TValue::MakeNumber(E.Random.NextBelow(avmlib::ToInt32(ToNumber(Pop()))))); break;
            case 0x24: {   // duplicateMovieClip
                // The depth is the display list's own: the compiler has moved a script's depth
                // past the timeline's depths already.
                const double depth = ToNumber(Pop());
                const std::string name = ToString(Pop());
                const TValue source = Pop();
                // A clip, a placed video, or a target path.
                std::string path = E.VideoPath(source);
                if (path.empty()) path = ScriptPath(Target(), source.Kind == TValue::Clip ? source.Str : ToString(source));
                if (path.empty() || !std::isfinite(depth)) break;
                // The copy is constructed at once, as duplicateMovieClip the method makes it.
                if (TDisplayObject* made = E.DuplicateClip(path, name, avmlib::ToInt32(depth)); made && !made->ButtonState)
                    InitAttachedClip(*made, ChildPath(ParentPath(path), name), TValue());
                break;
            }
            case 0x25: {   // removeMovieClip
                const TValue target = Pop();
                const std::string path = ScriptPath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                if (!path.empty()) E.RemoveClip(path);
                break;
            }
            case 0x27: {   // startDrag: target, lock centre, constrain and its rectangle
                // The rectangle, when constrained, was pushed left, top, right, bottom.
                // The target is read first, then the flags and the rectangle.
                const TValue target = Pop();
                const std::string path = ScriptPath(Target(), target.Kind == TValue::Clip ? target.Str : ToString(target));
                // The flags are numbers: an object's valueOf is asked.
                const auto flag = [](double Number) { return Number != 0 && !std::isnan(Number); };
                const bool lockCenter = flag(ToNumber(Pop()));
                // The rectangle is there only when the constrain flag is 1 (a movie pushes 0 or
                // 1): any other value, 7 as well, takes none off the stack, as the original does.
                const bool constrained = ToNumber(Pop()) == 1;
                double rect[4] = {};
                if (constrained)
                    for (int k = 3; k >= 0; --k) rect[k] = ToNumber(Pop());
                if (!path.empty()) E.StartDrag(path, lockCenter, constrained ? rect : nullptr);
                break;
            }
            case 0x28: E.StopDrag(); break;   // endDrag
            case 0x9E: {
                // call(frame): the actions of a frame ("path:frame", a label or a number from 1)
                // run now on their timeline, which stays at its frame.
                std::string frame = ToString(Pop());
                std::string path = ControlTarget();
                if (const size_t colon = frame.rfind(':'); colon != std::string::npos) {
                    path = ScriptPath(path, frame.substr(0, colon));
                    frame.erase(0, colon + 1);
                } else {
                    splitDottedFrame(path, frame);
                }
                const TTimelineState* timeline = path.empty() ? nullptr : E.FindTimeline(path);
                if (!timeline || !timeline->Def || Depth + 1 >= int(E.MaxRecursionDepth)) break;
                int64_t index = -1;
                if (auto label = timeline->Def->Labels.find(LowerCase(frame)); label != timeline->Def->Labels.end())
                    index = label->second;
                else if (!frame.empty() && frame.size() < 10 && frame.find_first_not_of("0123456789") == std::string::npos)
                    index = std::stoll(frame) - 1;
                if (index < 0 || index >= timeline->Def->FrameCount()) break;
                // They work on the caller's stack, and under their own constant pool: the
                // caller's is its own again after them.
                const std::vector<const TSWFObject*> tags = timeline->Def->Frames[size_t(index)];
                for (const TSWFObject* tag : tags) {
                    if (tag->TagID != kDoActionTag) continue;
                    TAVMInterpreter called(E, path);
                    called.Depth = Depth + 1;
                    called.StackTop = StackTop;
                    called.Stack = std::move(Stack);
                    TScope frameScope;
                    try {
                        called.Execute(static_cast<const TSWFDoAction&>(*tag).Actions(), 0,
                                       static_cast<const TSWFDoAction&>(*tag).Actions().Count(), frameScope);
                    } catch (const TAVMThrow&) {
                    }
                    Stack = std::move(called.Stack);
                }
                break;
            }
            case 0x45: {   // targetPath
                const TValue object = Pop();
                Push(object.Kind == TValue::Clip ? TValue::MakeString(ToString(object)) : TValue());
                break;
            }
            case 0x2D: { PopArgs(); break; }   // FSCommand2
            default:
                break;   // an action this player does not know is passed over
        }
        if (DeferredThrow) {
            TAVMThrow thrown = std::move(*DeferredThrow);
            DeferredThrow.reset();
            throw thrown;
        }
        if (callsOut && (!outerScope || Scope.IsFunction) && BaseSerial && E.UnloadCount != SeenUnloads) {
            SeenUnloads = E.UnloadCount;
            if (BaseGone()) return TValue();
        }
        i = next;
    }
    if (ExitAt) *ExitAt = i == End ? -1 : i;
    return TValue();
}

TValue TAVMInterpreter::ExecuteTry(const TSWFActionList& List, int32_t Index, int64_t TryStart, TScope& Scope,
                                   int32_t& Next, bool& Returned) {
    const TActionLayout layout(E, List);
    auto& attempt = static_cast<const TSWFActionTry&>(*List.Items(Index));
    const int32_t catchEntry = layout.EntryAt(TryStart + attempt.TrySize());
    const int32_t finallyEntry = layout.EntryAt(TryStart + attempt.TrySize() + attempt.CatchSize());
    const int32_t endEntry = layout.EntryAt(TryStart + attempt.TrySize() + attempt.CatchSize() + attempt.FinallySize());
    Next = -1;
    if (catchEntry < 0 || finallyEntry < 0 || endEntry < 0) return TValue();
    int32_t exitAt = -1;
    bool returned = false;
    TValue result;
    std::optional<TAVMThrow> pending;
    const size_t depth = Stack.size();
    try {
        result = Execute(List, Index + 1, catchEntry, Scope, &exitAt, &returned);
    } catch (const TAVMThrow& thrown) {
        if (attempt.HasCatch) {
            // What the try block pushed is gone; what it took off stays taken.
            if (Stack.size() > depth) Stack.resize(depth);
            if (attempt.CatchInRegister) {
                if (TValue* at = RegisterAt(Scope, attempt.CatchRegister)) *at = thrown.Value;
            } else if (const std::string name = MovieText(E, attempt.CatchName); Scope.Activation) {
                Scope.Activation->Members.Add(Key(name), name).Value = thrown.Value;
            } else {
                SetVariable(name, thrown.Value, Scope);
            }
            exitAt = -1;
            returned = false;
            try {
                result = Execute(List, catchEntry, finallyEntry, Scope, &exitAt, &returned);
            } catch (const TAVMThrow& again) {
                pending = again;
            }
        } else {
            pending = thrown;
        }
    }
    // A jump from the try or catch block to a place within the statement's own blocks (over the
    // catch block to the finally block, or to the statement's end) is how they end normally.
    if (exitAt >= catchEntry && exitAt <= endEntry) exitAt = -1;
    if (attempt.HasFinally) {
        // The finally block runs however the others ended; its own jump or return wins.
        int32_t finallyExit = -1;
        bool finallyReturned = false;
        const TValue finallyResult = Execute(List, finallyEntry, endEntry, Scope, &finallyExit, &finallyReturned);
        if (finallyReturned) {
            Returned = true;
            Next = endEntry;
            return finallyResult;
        }
        if (finallyExit >= 0) {
            exitAt = finallyExit;
            returned = false;
            pending.reset();
        }
    }
    if (pending) throw *pending;
    Returned = returned;
    Next = exitAt >= 0 ? exitAt : endEntry;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The engine's entries

std::shared_ptr<TAVMObject> TSWFPlayerEngine::NewObject() {
    GlobalObject();   // the built-in classes, Object.prototype first
    return NewObject(ObjectProto);
}

std::shared_ptr<TAVMObject> TSWFPlayerEngine::NewObject(const std::shared_ptr<TAVMObject>& Proto) {
    auto object = std::make_shared<TAVMObject>();
    if (Proto) {
        TAVMProperty& proto = object->Members.Add("__proto__", "__proto__");
        proto.Value.Kind = TAVMValue::Object;
        proto.Value.Obj = Proto;
        proto.Flags = kPropDontEnum | kPropDontDelete;
    }
    if (Objects.size() >= ObjectsPruneAt) {
        std::erase_if(Objects, [](const std::weak_ptr<TAVMObject>& o) { return o.expired(); });
        ObjectsPruneAt = NextObjectsPrune(Objects.size());
        ObjectsSinceCheck = 0;   // the objects made since the last count are no longer the last
    }
    // What scripts hold is measured again every so many objects made, so that a frame making
    // many cannot take far beyond the limit before it ends (kScriptBytesMargin).
    if (Objects.size() % kObjectsBetweenMeasures == 0) {
        MeasureScriptUse();
        if (ScriptsStopped) ActionBudget = 0;
    }
    // Past the object limit a script stops: its objects stay, but it makes no more, this frame or
    // a later one.
    if (Objects.size() > kMaxObjects) ActionBudget = 0;
    Objects.push_back(object);
    ObjectMade();
    return object;
}

TSWFPlayerEngine::~TSWFPlayerEngine() {
    FlushSharedObjects();   // a movie's shared objects are written when it ends
    for (const std::weak_ptr<TAVMObject>& weak : Objects)
        if (std::shared_ptr<TAVMObject> object = weak.lock()) object->DropReferences();
}

std::optional<std::pair<const TSWFActionList*, int32_t>> TSWFPlayerEngine::BranchIntoBlock(const TSWFActionList& List,
                                                                                            int64_t Offset) {
    const auto spans = ActionBlockSpans.find(&List);
    if (spans == ActionBlockSpans.end()) return std::nullopt;
    const auto own = std::find_if(spans->second->begin(), spans->second->end(),
                                  [&](const TActionBlockSpan& Span) { return Span.List == &List; });
    const int64_t position = own->Start + Offset;
    for (const TActionBlockSpan& span : *spans->second) {
        if (span.List == &List || position < span.Start || position >= span.Start + span.Size) continue;
        const int32_t entry = TActionLayout(*this, *span.List).EntryAt(position - span.Start);
        if (entry < 0) return std::nullopt;
        return std::make_pair(span.List, entry);
    }
    return std::nullopt;
}

void TSWFPlayerEngine::RunActions(const std::string& Path, const TSWFActionList& Actions, bool KeptClipRuns) {
    // Blocks of actions share one stack: what a block leaves on it, the next one finds there
    // (the newest values only, so that a movie pushing in a loop stays bounded).
    constexpr size_t kMaxSharedStack = 1024;
    TAVMInterpreter interpreter(*this, Path);
    interpreter.Stack = std::move(SharedStack);
    SharedStack.clear();
    // So does the constant pool: a block that sets none reads the one the block before it set.
    interpreter.Constants = SharedConstants;
    // The block follows the rules of the SWF version of the movie the timeline belongs to.
    const uint8_t version = Version;
    UseVersion(VersionAt(Path));
    if (const TDisplayObject* base = Path == "/" ? nullptr : FindDisplayObject(Path); base && !base->PendingRemoval) {
        interpreter.BaseSerial = base->Serial;
        interpreter.SeenUnloads = UnloadCount;
        interpreter.KeptBaseRuns = KeptClipRuns;
    }
    TScope scope;
    // A throw that nothing catches ends the block, and the log says so.
    try {
        // A branch out of the block may go on in another block of the file.
        for (std::optional<std::pair<const TSWFActionList*, int32_t>> next{{&Actions, 0}}; next;) {
            interpreter.ContinueIn.reset();
            scope.Withs.clear();
            interpreter.Execute(*next->first, next->second, next->first->Count(), scope);
            next = interpreter.ContinueIn;
        }
    } catch (const TAVMThrow& thrown) {
        if (TraceHandler && *TraceHandler)
            (*TraceHandler)("Warning: Uncaught exception, " + interpreter.ToString(thrown.Value));
    }
    std::vector<TAVMValue>& left = interpreter.Stack;
    if (left.size() > kMaxSharedStack) left.erase(left.begin(), left.end() - std::ptrdiff_t(kMaxSharedStack));
    SharedStack = std::move(left);
    SharedConstants = interpreter.Constants;
    UseVersion(version);
}

void TSWFPlayerEngine::CallFunctionValue(const TAVMValue& Function, const TAVMValue& This,
                                         const std::vector<TAVMValue>& Args) {
    std::string path = "/";
    if (Function.Obj && FindTimeline(Function.Obj->DefinedPath)) path = Function.Obj->DefinedPath;
    else if (This.Kind == TAVMValue::Clip && FindTimeline(This.Str)) path = This.Str;
    TAVMInterpreter interpreter(*this, path);
    try {
        interpreter.CallFunction(Function, This, Args);
    } catch (const TAVMThrow&) {
    }
}

void TSWFPlayerEngine::CallKeyListeners(const std::string& Method) {
    // A listener may add or remove listeners: the ones there when the key came are called.
    ActionBudget = kMaxActionsPerRun;
    CallListeners(*KeyObjectOf(), Method, {});
}

void TSWFPlayerEngine::CallMethodOf(const TAVMValue& Object, const std::string& Method,
                                    const std::vector<TAVMValue>& Args) {
    // Until a script has run there is no script object, and so no method to call: a movie
    // without scripts never has the built-in classes made for its events.
    if (!Global) return;
    std::string path = "/";
    if (Object.Kind == TAVMValue::Clip) {
        // A clip or field that is gone hears nothing; a field's handler runs on its parent.
        if (FindTimeline(Object.Str)) path = Object.Str;
        else if (FindDisplayObject(Object.Str)) path = Object.Str.substr(0, std::max<size_t>(Object.Str.rfind('/'), 1));
        else return;
    } else if (Object.Obj) {
        const TAVMProperty* method = Object.Obj->Members.Find(Key(Method));
        if (method && method->Value.Obj && FindTimeline(method->Value.Obj->DefinedPath))
            path = method->Value.Obj->DefinedPath;
    } else {
        return;
    }
    TAVMInterpreter interpreter(*this, path);
    try {
        interpreter.CallMethod(Object, Method, Args);
    } catch (const TAVMThrow&) {
    }
}

std::string TSWFPlayerEngine::VariableText(const std::string& Name) {
    const TAVMValue* found = TimelineVariable(Root, Key(Name));
    if (!found) return "";
    const TAVMValue& v = *found;
    switch (v.Kind) {
        case TAVMValue::Boolean: return v.Bool ? "true" : "false";
        case TAVMValue::Number: return TAVMInterpreter::NumberText(v.Num);
        // A SWF 5 movie's text as the host reads it.
        case TAVMValue::String: return MovieVersion <= 5 ? avmlib::ByteTextToUtf8(v.Str) : v.Str;
        case TAVMValue::Null: return "null";
        default: return "";
    }
}
