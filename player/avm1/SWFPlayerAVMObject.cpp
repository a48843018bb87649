// The classes Object and Function, and the global object that every class is put on when a
// movie's scripts first need it.
#include <algorithm>
#include <bit>
#include <span>
#include <unordered_set>

#include "player/avm1/SWFPlayerAVM.h"

namespace {

using TValue = TAVMValue;

// --- Object

TValue ObjectConstructor(TAVMCall& Call) {
    // Object(value) gives an object as it is, and a number, text or boolean as an object of its
    // class holding it; otherwise a new plain object.
    const TValue value = Call.Arg(0);
    if (value.Kind == TValue::Object || value.Kind == TValue::Clip) return value;
    if (value.Kind == TValue::Number || value.Kind == TValue::String || value.Kind == TValue::Boolean) {
        TSWFPlayerEngine& E = Call.E();
        // Made as new Number(value), new String(value) or new Boolean(value) makes it: with the
        // class's prototype as it is now.
        const std::shared_ptr<TAVMObject>& proto = value.Kind == TValue::Number   ? E.NumberProto
                                                   : value.Kind == TValue::String ? E.StringProto
                                                                                  : E.BooleanProto;
        if (const TAVMProperty* constructor = proto->Members.Find("constructor");
            constructor && constructor->Value.Obj && constructor->Value.Obj->Native)
            return Call.I.Construct(constructor->Value, {value});
        auto wrapper = E.NewObject(value.Kind == TValue::Number   ? E.NumberProto
                                   : value.Kind == TValue::String ? E.StringProto
                                                                  : E.BooleanProto);
        if (value.Kind == TValue::String) SetStringPrimitive(E, *wrapper, value);
        else wrapper->Primitive = value;
        return ObjectValue(std::move(wrapper));
    }
    if (Call.Constructing) return Call.This;
    // Called as a function on nothing: an object with no prototype at all ("[type Object]").
    return ObjectValue(Call.E().NewObject(nullptr));
}

TValue ObjectToString(TAVMCall& Call) {
    const TAVMObject* object = Call.ThisObject();
    return TValue::MakeString(object && object->IsFunction() ? "[type Function]" : "[object Object]");
}

TValue ObjectValueOf(TAVMCall& Call) { return Call.This; }

// toLocaleString(): whatever the object's own toString gives, called with no arguments.
TValue ObjectToLocaleString(TAVMCall& Call) { return Call.I.CallMethod(Call.This, "toString", {}); }

TValue ObjectHasOwnProperty(TAVMCall& Call) {
    // A number, text or boolean answers as the object new would make of it for the call: its
    // __constructor__ and, before SWF 7, its constructor (a text's length is not among them).
    if (const TValue::TKind kind = Call.This.Kind; kind == TValue::Number || kind == TValue::String || kind == TValue::Boolean) {
        const std::string name = Call.E().Key(Call.String(0));
        return TValue::MakeBool(name == "__constructor__" || (name == "constructor" && Call.E().Version < 7));
    }
    TAVMObject* object = Call.ThisObject();
    if (!object || Call.Args.empty()) return TValue::MakeBool(false);
    const std::string name = Call.String(0);
    // No property has an empty name here, whatever a script stored under it.
    if (name.empty()) return TValue::MakeBool(false);
    // An array's length is its own (Array.prototype, an array of the class's making, has none).
    if (object->IsArray && object != Call.E().ArrayProto.get() && Call.E().Key(name) == "length")
        return TValue::MakeBool(true);
    if (object->IsArray && !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return TValue::MakeBool(std::stod(name) < double(object->Elements.size()) &&
                                !IsHole(object->Elements[size_t(std::stod(name))]));
    return TValue::MakeBool(object->Members.Find(Call.E().Key(name)) != nullptr);
}

TValue ObjectIsPropertyEnumerable(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    if (!object) return TValue::MakeBool(false);
    const std::string name = Call.String(0);
    if (object->IsArray && !name.empty() && name.size() < 10 && (name == "0" || name[0] != '0') &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const size_t index = size_t(std::stoul(name));
        return TValue::MakeBool(index < object->Elements.size() && !IsHole(object->Elements[index]) &&
                                !(ElementFlagsOf(*object, index) & kPropDontEnum));
    }
    const TAVMProperty* property = object->Members.Find(Call.E().Key(name));
    return TValue::MakeBool(property && !(property->Flags & kPropDontEnum));
}

TValue ObjectIsPrototypeOf(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    const TValue other = Call.Arg(0);
    if (!object || other.Kind != TValue::Object || !other.Obj) return TValue::MakeBool(false);
    std::shared_ptr<TAVMObject> proto = Call.I.ProtoOf(*other.Obj);
    for (int depth = 0; proto && depth < 256; ++depth) {
        if (proto.get() == object) return TValue::MakeBool(true);
        proto = Call.I.ProtoOf(*proto);
    }
    return TValue::MakeBool(false);
}

TValue ObjectAddProperty(TAVMCall& Call) {
    // addProperty(name, getter, setter): a getter is required, the setter a function or null.
    TAVMObject* object = Call.ThisObject();
    const std::string name = Call.String(0);
    const TValue getter = Call.Arg(1), setter = Call.Arg(2);
    const bool setterValid = setter.Kind == TValue::Null || (setter.Obj && setter.Obj->IsFunction());
    if (!object || name.empty() || !getter.Obj || !getter.Obj->IsFunction() || !setterValid)
        return TValue::MakeBool(false);
    // A property that was there keeps its value as the stored one; a watch on the name sees
    // the property change and gives the stored value, unless the property was one of getter
    // and setter already (only its functions change then).
    const std::string key = Call.E().Key(name);
    std::optional<TAVMThrow> thrown;
    const TAVMProperty* before = object->Members.Find(key);
    const bool made = !before;
    TValue stored = before ? before->Value : TValue();
    if (!(before && before->Virtual) && std::any_of(object->Watches.begin(), object->Watches.end(), [&](const auto& Watch) { return Watch.first == key; }))
        stored = Call.I.RunWatch(Call.This, *object, key, name, TValue(), thrown);
    TAVMProperty& property = object->Members.Add(key, name);
    property.Virtual = true;
    property.Getter = getter;
    property.Setter = setter.Kind == TValue::Null ? TValue() : setter;
    property.Value = stored;
    ArrayPropertyAdded(Call.E(), *object, name, made);
    if (thrown) throw *thrown;
    return TValue::MakeBool(true);
}

TValue ObjectWatch(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    const TValue callback = Call.Arg(1);
    if (!object || Call.Args.size() < 2 || !callback.Obj || !callback.Obj->IsFunction()) return TValue::MakeBool(false);
    const std::string key = Call.E().Key(Call.String(0));
    for (auto& [watched, watch] : object->Watches)
        if (watched == key) {
            watch = {callback, Call.Arg(2)};
            return TValue::MakeBool(true);
        }
    object->Watches.push_back({key, {callback, Call.Arg(2)}});
    return TValue::MakeBool(true);
}

TValue ObjectUnwatch(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    if (!object) return TValue::MakeBool(false);
    const std::string key = Call.E().Key(Call.String(0));
    // A getter/setter property keeps its watch: the original player finds none to remove there.
    if (const TAVMProperty* property = object->Members.Find(key); property && property->Virtual)
        return TValue::MakeBool(false);
    const size_t before = object->Watches.size();
    std::erase_if(object->Watches, [&](const auto& Watch) { return Watch.first == key; });
    return TValue::MakeBool(object->Watches.size() != before);
}

TValue ObjectRegisterClass(TAVMCall& Call) {
    // Kept on the global object by exported name (lower case) for the clips attached by it.
    if (Call.Args.size() < 2 || Call.String(0).empty()) return TValue::MakeBool(false);
    TSWFPlayerEngine& E = Call.E();
    const std::string key = E.Key("__registeredClasses");
    TAVMProperty* classes = E.GlobalObject()->Members.Find(key);
    if (!classes || !classes->Value.Obj) {
        PutProperty(E, *E.GlobalObject(), "__registeredClasses", ObjectValue(E.NewObject(nullptr)));
        classes = E.GlobalObject()->Members.Find(key);
    }
    // Found by its lower-case name; shared objects write the name as it was given.
    TAVMProperty& entry = classes->Value.Obj->Members.Add(LowerCase(Call.String(0)), Call.String(0));
    entry.Name = Call.String(0);
    entry.Value = Call.Arg(1);
    return TValue::MakeBool(true);
}

// --- Function

TValue FunctionConstructor(TAVMCall& Call) {
    // Function(value) gives the value as it is (so does super(value) into Function); otherwise
    // an object, with no prototype when called as a function.
    if (!Call.Args.empty()) return Call.Arg(0);
    return Call.Constructing ? Call.This : ObjectValue(Call.E().NewObject(nullptr));
}

// Called through call or apply a function is no member found on an object. Before SWF 7 its
// super is still the prototype's prototype of this, as for any method of a SWF 6 movie; from SWF 7
// it has none.
std::shared_ptr<TAVMObject> CalledHome(TAVMCall& Call, const TValue& Self) {
    if (Call.E().Version >= 7 || (Self.Kind != TValue::Object && Self.Kind != TValue::Clip)) return nullptr;
    const std::shared_ptr<TAVMObject> object = Call.I.ObjectOf(Self);
    return object ? Call.I.ProtoOf(*object) : nullptr;
}

TValue FunctionCall(TAVMCall& Call) {
    // call(this, args...): a this of undefined or null is the global object's.
    TValue self = Call.Arg(0);
    std::vector<TValue> args(Call.Args.begin() + std::min<size_t>(1, Call.Args.size()), Call.Args.end());
    if (self.Kind == TValue::Undefined || self.Kind == TValue::Null) self = ObjectValue(Call.E().GlobalObject());
    Call.I.CallingNative = nullptr;   // the function called sees the caller of call as its own
    return Call.I.CallFunction(Call.This, self, args, CalledHome(Call, self));
}

TValue FunctionApply(TAVMCall& Call) {
    TValue self = Call.Arg(0);
    std::vector<TValue> args;
    const TValue list = Call.Arg(1);
    if (list.Kind == TValue::Object && list.Obj) {
        if (list.Obj->IsArray) {
            args = FilledElements(list.Obj->Elements);
        } else {
            const double length = Call.I.ToNumber(Call.I.GetMember(list, "length"));
            for (double k = 0; k < std::min(length, 65536.0); ++k)
                args.push_back(Call.I.GetMember(list, TAVMInterpreter::NumberText(k)));
        }
    }
    if (self.Kind == TValue::Undefined || self.Kind == TValue::Null) self = ObjectValue(Call.E().GlobalObject());
    Call.I.CallingNative = nullptr;
    return Call.I.CallFunction(Call.This, self, args, CalledHome(Call, self));
}

// A constructor that does nothing: new gives the object made for it, a call (super() too) undefined.
TValue EmptyConstructor(TAVMCall&) { return TValue(); }

// new Button() makes an object of the button kind, with no button behind it.
TValue ButtonConstructor(TAVMCall& Call) {
    MarkNativeKind(Call);
    if (Call.Constructing) Call.E().ButtonMade();
    return TValue();
}

// The names of the global object in the order the original player makes them, oldest first: a
// for..in over _global visits them newest first (TextSnapshot, PrintJob, ..., ASnative). Names
// of ours that are not here are older than all of them.
constexpr const char* kGlobalOrder[] = {
    "ASnative", "ASconstructor", "Object", "Function", "enableDebugConsole", "NaN", "Infinity", "MovieClip",
    "XMLSocket", "AsBroadcaster", "Color", "NetConnection", "NetStream", "Camera", "Microphone", "SharedObject",
    "ContextMenuItem", "ContextMenu", "Error", "AsSetupError", "AssetCache", "RemoteLSOUsage", "ASSetPropFlags",
    "ASSetNative", "ASSetNativeAccessor", "escape", "unescape", "parseInt", "parseFloat", "trace",
    "updateAfterEvent", "isNaN", "isFinite", "setInterval", "clearTimeout", "clearInterval", "setTimeout",
    "showRedrawRegions", "addRequestHeader", "clearRequestHeaders", "o", "Number", "Boolean", "Date", "String",
    "Array", "Math", "Sound", "XMLNode", "XML", "LoadVars", "Selection", "Mouse", "Key", "Button", "TextField",
    "TextFormat", "Stage", "Video", "Accessibility", "SoundCodec", "System", "flash", "textRenderer",
    "LocalConnection", "MovieClipLoader", "PrintJob", "TextSnapshot"};

// The keys of Names in this movie's case rule.
std::vector<std::string> KeysOf(const TSWFPlayerEngine& E, std::span<const char* const> Names) {
    std::vector<std::string> keys;
    keys.reserve(Names.size());
    for (const char* name : Names) keys.push_back(E.Key(name));
    return keys;
}

// Puts the global object's names in the original's order, keeping each property as it is.
void OrderGlobalNames(TSWFPlayerEngine& E, TAVMObject& Global) { Global.Members.MoveToBack(KeysOf(E, kGlobalOrder)); }

// Puts the own members of the built-in functions and prototypes in the order the original
// player makes them, before the members of their class's table: a function's prototype, its
// constructor (Function, which every function has as its own) and __proto__; a prototype's or a
// plain object's constructor and __proto__. A for..in that shows hidden members visits them in that order.
// None of these can be deleted.
void OrderBuiltInMembers(TSWFPlayerEngine& E, TAVMObject& Global) {
    const TAVMProperty* functionClass = Global.Members.Find(E.Key("Function"));
    if (!functionClass) return;
    const TAVMValue function = functionClass->Value;
    const TAVMProperty* objectClass = Global.Members.Find(E.Key("Object"));
    // The objects met, in an open-addressed table at most half full (about as many as the
    // objects made so far).
    std::vector<const TAVMObject*> seen(std::bit_ceil(2 * E.Objects.size() + 64), nullptr);
    size_t met = 0;
    const auto slotOf = [&seen](const TAVMObject* Object) {
        const size_t mask = seen.size() - 1;
        size_t slot = size_t((uintptr_t(Object) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
        while (seen[slot] && seen[slot] != Object) slot = (slot + 1) & mask;
        return slot;
    };
    const auto firstMeeting = [&](const TAVMObject* Object) {
        const size_t slot = slotOf(Object);
        if (seen[slot]) return false;
        seen[slot] = Object;
        if (++met * 2 > seen.size()) {
            std::vector<const TAVMObject*> old(seen.size() * 2, nullptr);
            old.swap(seen);
            for (const TAVMObject* object : old)
                if (object) seen[slotOf(object)] = object;
        }
        return true;
    };
    firstMeeting(&Global);
    std::vector<TAVMObject*> work{&Global};
    while (!work.empty()) {
        TAVMObject* object = work.back();
        work.pop_back();
        for (const auto& [key, property] : object->Members.Items())
            if (property.Value.Kind == TAVMValue::Object && property.Value.Obj && firstMeeting(property.Value.Obj.get()))
                work.push_back(property.Value.Obj.get());
        static constexpr const char* kFunctionFirst[] = {"prototype", "constructor", "__proto__"};
        static constexpr const char* kPrototypeFirst[] = {"constructor", "__proto__"};
        std::span<const char* const> first = kPrototypeFirst;
        if (object->IsFunction()) {
            // One made before Function.prototype (it has no __proto__) has no constructor either.
            if (!object->Members.Find("__proto__")) continue;
            if (!object->Members.Find("constructor")) PutProperty(E, *object, "constructor", function);
            first = kFunctionFirst;
        } else if (object == &Global || object->IsArray) {
            continue;
        } else if (!object->Members.Find("constructor")) {
            // A plain object of the player's (Math, Key, System, a package) was made by new Object;
            // one that names its constructor as an object made by a script does has none of its own.
            if (!object->Members.Find("__proto__") || !objectClass || object->Members.Find("__constructor__")) continue;
            PutProperty(E, *object, "constructor", objectClass->Value);
        }
        object->Members.MoveToFront(first);
        // The constructor the player gives its own functions, prototypes and objects cannot be deleted.
        if (TAVMProperty* constructor = object->Members.Find("constructor")) constructor->Flags |= kPropDontDelete;
    }
}

// The objects of the flash package (its packages, their classes and the classes' prototypes),
// which the original player makes with scripts of its own: their members are enumerable, and
// made in the order given here (oldest first), after those not named; the classes whose tables
// give their members so (flash.geom's, BitmapData) need no line for their prototypes. A function
// listed with "constructor", "__proto__" and "prototype" was made by a script's function
// definition.
struct TPackageOrder {
    const char* Path;   // from the global object, in dots
    std::initializer_list<const char*> Names;
};

const TPackageOrder kPackageOrders[] = {
    {"flash", {"text", "display", "filters", "geom", "net", "external", "automation"}},
    {"flash.automation", {"StageCapture", "ActionGenerator", "Configuration"}},
    {"flash.net", {"FileReference", "FileReferenceList"}},
    {"flash.text", {"TextRenderer"}},
    {"flash.display", {}},
    {"flash.filters",
     {"BitmapFilter", "DropShadowFilter", "BlurFilter", "GlowFilter", "BevelFilter", "GradientGlowFilter",
      "GradientBevelFilter", "ConvolutionFilter", "ColorMatrixFilter", "DisplacementMapFilter"}},
    {"flash.filters.BitmapFilter.prototype", {}},
    {"flash.filters.DropShadowFilter.prototype", {}},
    {"flash.filters.BlurFilter.prototype", {}},
    {"flash.filters.GlowFilter.prototype", {}},
    {"flash.filters.BevelFilter.prototype", {}},
    {"flash.filters.GradientGlowFilter.prototype", {}},
    {"flash.filters.GradientBevelFilter.prototype", {}},
    {"flash.filters.ConvolutionFilter.prototype", {}},
    {"flash.filters.ColorMatrixFilter.prototype", {}},
    {"flash.filters.DisplacementMapFilter.prototype", {}},
    {"flash.geom", {"Rectangle", "Point", "Matrix", "ColorTransform", "Transform"}},
    {"flash.geom.Point", {"constructor", "__proto__", "prototype", "distance", "polar", "interpolate"}},
    {"flash.geom.Rectangle", {"constructor", "__proto__", "prototype"}},
    {"flash.geom.Matrix", {"constructor", "__proto__", "prototype"}},
};

// The built-in object a path of names in dots reaches from the global object ("" for itself),
// or none.
TAVMObject* BuiltInAt(TSWFPlayerEngine& E, TAVMObject& Global, const std::string& Path) {
    TAVMObject* object = &Global;
    for (size_t start = 0; object && start < Path.size();) {
        const size_t dot = std::min(Path.find('.', start), Path.size());
        const TAVMProperty* member = object->Members.Find(E.Key(Path.substr(start, dot - start)));
        object = member && member->Value.Kind == TAVMValue::Object ? member->Value.Obj.get() : nullptr;
        start = dot + 1;
    }
    return object;
}

// The built-in functions the original makes as a script makes a function (its constructor and
// prototype link first, then its prototype, then what else it holds), and the built-in methods
// that have a prototype of their own the same way.
constexpr const char* kScriptMadeFunctions[] = {
    "flash.automation.ActionGenerator", "flash.automation.Configuration", "flash.net.FileReference",
    "flash.net.FileReferenceList", "flash.geom.Rectangle", "flash.geom.Matrix", "flash.external.ExternalInterface",
    "System.Product", "System.security.PolicyFileResolver", "AsBroadcaster.addListener",
    "AsBroadcaster.removeListener", "Object.prototype.toLocaleString", "addRequestHeader", "clearRequestHeaders",
    "AssetCache", "RemoteLSOUsage", "AsSetupError", "MovieClip", "Error", "Color", "ContextMenu", "ContextMenuItem",
    "SharedObject", "Camera", "Microphone", "NetConnection", "NetStream", "XMLSocket", "AsBroadcaster"};

void OrderPackageMembers(TSWFPlayerEngine& E, TAVMObject& Global) {
    static constexpr const char* kScriptFunctionFirst[] = {"constructor", "__proto__", "prototype"};
    for (const char* path : kScriptMadeFunctions)
        if (TAVMObject* function = BuiltInAt(E, Global, path)) function->Members.MoveToFront(kScriptFunctionFirst);
    for (const TPackageOrder& order : kPackageOrders) {
        TAVMObject* object = BuiltInAt(E, Global, order.Path);
        if (!object) continue;
        object->Members.MoveToBack(KeysOf(E, std::span(order.Names.begin(), order.Names.size())));
        for (auto& [key, property] : object->Members.Items())
            if (key != "__proto__" && key != "constructor" && key != "prototype" && key != "__constructor__")
                property.Flags &= uint16_t(~kPropDontEnum);
    }
}

// Attributes and version bits of built-in members beyond those their class's table gives: the
// member Name of the object at Holder (a path as BuiltInAt takes it).
struct TMemberBits {
    const char* Holder;
    const char* Name;
    uint16_t Bits;
};

constexpr uint16_t kFromSWF6 = 128, kFromSWF7 = 1024;
constexpr TMemberBits kBuiltInMemberBits[] = {
    // SWF 6 brought Function as a global name and AsBroadcaster's prototype and methods (a SWF 5
    // movie sees the class alone).
    {"", "Function", kFromSWF6},
    {"AsBroadcaster", "prototype", kFromSWF6},
    {"AsBroadcaster", "initialize", kFromSWF6},
    {"AsBroadcaster", "addListener", kFromSWF6},
    {"AsBroadcaster", "removeListener", kFromSWF6},
    {"AsBroadcaster", "broadcastMessage", kFromSWF6},
    // PrintJob came with SWF 7: a SWF 6 movie sees the class, but its prototype reaches no further
    // (so its objects have no toString) and has none of its methods.
    {"PrintJob.prototype", "__proto__", kFromSWF7},
    {"PrintJob.prototype", "start", kFromSWF7},
    {"PrintJob.prototype", "addPage", kFromSWF7},
    {"PrintJob.prototype", "send", kFromSWF7},
    // targetPath, getVersion and fscommand are found by name but never listed, whatever
    // ASSetPropFlags sets.
    {"", "targetPath", kPropHidden},
    {"", "getVersion", kPropHidden},
    {"", "fscommand", kPropHidden},
    // Math, the Number class and Color.prototype cannot be changed, their links included.
    {"Math", "constructor", kPropReadOnly},
    {"Number", "prototype", kPropReadOnly},
    {"Number", "constructor", kPropReadOnly | kPropDontDelete},
    {"Number", "__proto__", kPropReadOnly | kPropDontDelete},
    {"Color.prototype", "constructor", kPropReadOnly},
    {"Color.prototype", "__proto__", kPropReadOnly | kPropDontDelete},
    // Nothing of the Object class can be changed, its constructor included.
    {"Object", "constructor", kPropReadOnly},
    // The player's own singletons have a prototype link scripts cannot change.
    {"Math", "__proto__", kPropReadOnly},
};

void SetBuiltInMemberBits(TSWFPlayerEngine& E, TAVMObject& Global) {
    for (const TMemberBits& member : kBuiltInMemberBits)
        if (TAVMObject* holder = BuiltInAt(E, Global, member.Holder))
            if (TAVMProperty* property = holder->Members.Find(E.Key(member.Name))) property->Flags |= member.Bits;
}

}  // namespace

void DefineObjectClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto object = DefineClass(E, Global, "Object", ObjectConstructor, E.ObjectProto);
    // Object.prototype stays what it is, whatever a script sets (other classes' can be changed).
    object->Members.Find("prototype")->Flags |= kPropReadOnly;
    // In the order the original player makes them; none of them can be deleted.
    // Watches and properties of functions came with SWF 6: movies of SWF 5 do not see them.
    constexpr uint8_t method = kPropDontEnum | kPropDontDelete;
    DefineMethods(E, *E.ObjectProto,
                  {{"watch", ObjectWatch}, {"unwatch", ObjectUnwatch}, {"addProperty", ObjectAddProperty}},
                  method | kPropFromSWF6);
    DefineMethods(E, *E.ObjectProto, {{"valueOf", ObjectValueOf}, {"toString", ObjectToString}}, method);
    // Movies of SWF 5 do not see these either.
    DefineMethods(E, *E.ObjectProto,
                  {{"hasOwnProperty", ObjectHasOwnProperty},
                   {"isPrototypeOf", ObjectIsPrototypeOf},
                   {"isPropertyEnumerable", ObjectIsPropertyEnumerable}},
                  method | kPropFromSWF6);
    DefineMethods(E, *E.ObjectProto, {{"toLocaleString", ObjectToLocaleString}}, method);
    // toLocaleString has a prototype of its own.
    PutOwnPrototype(E, E.ObjectProto->Members.Find(E.Key("toLocaleString"))->Value);
    DefineMethods(E, *object, {{"registerClass", ObjectRegisterClass}}, method);
    // Nothing of the Object class itself can be changed or deleted.
    for (const char* name : {"registerClass", "prototype", "constructor", "__proto__"})
        if (TAVMProperty* member = object->Members.Find(E.Key(name))) member->Flags |= kPropReadOnly | kPropDontDelete;
    DefineClass(E, Global, "Function", FunctionConstructor, E.FunctionProto);
    // call and apply came with SWF 6.
    DefineMethods(E, *E.FunctionProto, {{"call", FunctionCall}, {"apply", FunctionApply}}, method | kPropFromSWF6);
    // Classes whose prototypes scripts extend: the methods of clips are the player's own.
    DefineClass(E, Global, "MovieClip", EmptyConstructor, E.MovieClipProto);
    DefineClass(E, Global, "Button", ButtonConstructor, E.ButtonProto);
}

const std::shared_ptr<TAVMHostData>& NativeKindMark() {
    static const std::shared_ptr<TAVMHostData> mark = std::make_shared<TAVMHostData>();
    return mark;
}

void MarkNativeKind(const TAVMCall& Call) {
    if (TAVMObject* object = Call.ThisObject(); object && Call.Constructing && Call.This.Kind == TAVMValue::Object &&
                                                !object->Host && !object->IsArray && !object->IsFunction() &&
                                                object->Primitive.Kind == TAVMValue::Undefined)
        object->Host = NativeKindMark();
}

void TraceWarning(TSWFPlayerEngine& E, const std::string& Text) {
    constexpr uint32_t kWarningLimit = 100;
    if (!E.TraceHandler || !*E.TraceHandler || E.Warnings > kWarningLimit) return;
    ++E.Warnings;
    (*E.TraceHandler)(E.Warnings > kWarningLimit ? "Warning: Reached warning limit of " + std::to_string(kWarningLimit)
                                                 : "Warning: " + Text);
}

namespace {

// The engine's objects that each group of SWF versions has its own of.
std::array<std::shared_ptr<TAVMObject>*, TSWFPlayerEngine::kRealmObjects> RealmObjects(TSWFPlayerEngine& E) {
    return {&E.Global,      &E.ObjectProto,    &E.FunctionProto, &E.ArrayProto, &E.StringProto, &E.NumberProto,
            &E.BooleanProto, &E.MovieClipProto, &E.DateProto,     &E.ButtonProto, &E.TextFieldProto, &E.VideoProto};
}

}  // namespace

void TSWFPlayerEngine::UseVersion(uint8_t ScriptVersion) {
    Version = ScriptVersion;
    if (!Global || ScriptVersion == 0 || (ScriptVersion >= 7) == GlobalOfSWF7) return;
    const auto objects = RealmObjects(*this);
    for (size_t i = 0; i < kRealmObjects; ++i) objects[i]->swap(OtherRealm[i]);
    GlobalOfSWF7 = !GlobalOfSWF7;
    GlobalObject();
}

const std::shared_ptr<TAVMObject>& TSWFPlayerEngine::GlobalObject() {
    if (Global) return Global;
    GlobalOfSWF7 = (Version ? Version : MovieVersion) >= 7;
    // The prototypes first, so that every object made from here on has its own.
    ObjectProto = NewObject(nullptr);
    FunctionProto = NewObject(ObjectProto);
    ArrayProto = NewObject(ObjectProto);
    StringProto = NewObject(ObjectProto);
    NumberProto = NewObject(ObjectProto);
    BooleanProto = NewObject(ObjectProto);
    MovieClipProto = NewObject(ObjectProto);
    DateProto = NewObject(ObjectProto);
    ButtonProto = NewObject(ObjectProto);
    TextFieldProto = NewObject(ObjectProto);
    // The global object has no prototype: it has no toString or valueOf (a trace of it shows
    // "[type Object]", a comparison sees undefined).
    Global = NewObject(nullptr);
    DefineObjectClasses(*this, *Global);
    DefineArrayClass(*this, *Global);
    DefineGlobalFunctions(*this, *Global);
    DefineStringClass(*this, *Global);
    DefineNumberClasses(*this, *Global);
    DefineDateClass(*this, *Global);
    DefineMovieClipClass(*this, *Global);
    DefineGeomClasses(*this, *Global);
    DefineFilterClasses(*this, *Global);
    DefineBitmapDataClass(*this, *Global);
    DefineLoadClasses(*this, *Global);
    DefineXMLClasses(*this, *Global);
    DefineLocalConnectionClass(*this, *Global);
    DefineXMLSocketClass(*this, *Global);
    DefineSharedObjectClass(*this, *Global);
    DefineSoundClass(*this, *Global);
    DefineNetStreamClasses(*this, *Global);
    DefineInputClasses(*this, *Global);
    DefineTextClasses(*this, *Global);
    OrderGlobalNames(*this, *Global);
    OrderBuiltInMembers(*this, *Global);
    OrderPackageMembers(*this, *Global);
    SetBuiltInMemberBits(*this, *Global);
    return Global;
}

// An object frees the objects that only it holds as it goes, and they theirs: a chain a script
// linked (a list, arrays nested in arrays) would free itself one nested call per link and run out
// of stack. Past a few levels an object leaves what it refers to to the outermost one, which
// frees those in turn.
TAVMObject::~TAVMObject() {
    constexpr int kMaxNestedFrees = 32;
    thread_local int nesting = 0;
    thread_local std::vector<std::shared_ptr<TAVMObject>> deferred;
    if (nesting >= kMaxNestedFrees) {
        const auto defer = [](const TAVMValue& Value) {
            if (Value.Obj) deferred.push_back(Value.Obj);
        };
        for (const auto& [key, property] : Members.Items()) {
            defer(property.Value);
            defer(property.Getter);
            defer(property.Setter);
        }
        for (const auto* values : {&Elements, &Interfaces, &Scope})
            for (const TAVMValue& value : *values) defer(value);
        defer(Primitive);
        defer(SuperThis);
        for (const auto& [key, watch] : Watches) {
            defer(watch.first);
            defer(watch.second);
        }
        if (Host && Host.use_count() == 1) Host->Mark(defer);
        return;
    }
    ++nesting;
    DropReferences();
    if (nesting == 1)
        while (!deferred.empty()) {
            std::shared_ptr<TAVMObject> next = std::move(deferred.back());
            deferred.pop_back();
            next.reset();
        }
    --nesting;
}

void TAVMObject::DropReferences() {
    Members.Clear();
    Elements.clear();
    Interfaces.clear();
    Scope.clear();
    Watches.clear();
    Primitive = TAVMValue();
    SuperThis = TAVMValue();
    Host.reset();
}

void TSWFPlayerEngine::CollectGarbage() {
    std::unordered_set<const TAVMObject*> marked;
    std::vector<const TAVMObject*> work;
    const auto markObject = [&](const std::shared_ptr<TAVMObject>& Object) {
        if (Object && marked.insert(Object.get()).second) work.push_back(Object.get());
    };
    const auto mark = [&](const TAVMValue& Value) { markObject(Value.Obj); };
    const auto markAll = [&](const std::vector<TAVMValue>& Values) {
        for (const TAVMValue& value : Values) mark(value);
    };
    for (const auto* object : {&Global, &ObjectProto, &FunctionProto, &ArrayProto, &StringProto, &NumberProto,
                               &BooleanProto, &MovieClipProto, &DateProto, &ButtonProto, &MouseObject, &KeyObject,
                               &SelectionObject, &StageObject, &TextFieldProto})
        markObject(*object);
    markAll(SharedStack);
    for (const auto& [id, interval] : Intervals) {
        mark(interval.Function);
        mark(interval.Object);
        markAll(interval.Args);
    }
    for (const TPendingActions& pending : Queue) mark(pending.Function);
    for (const TPlayerLoad& load : Loads) mark(load.Object);
    for (const auto& [file, object] : SharedObjects) markObject(object);
    if (SoundObjects) SoundObjects->Mark(mark);
    if (LocalConnections) LocalConnections->Mark(mark);
    if (XMLSockets) XMLSockets->Mark(mark);
    markObject(VideoProto);
    for (const std::shared_ptr<TAVMObject>& object : OtherRealm) markObject(object);
    for (const auto& [serial, video] : VideoObjects) markObject(video);
    // The timelines, depth first.
    std::vector<const TTimelineState*> timelines{&Root};
    if (RootPlacement.ScriptFilters) MarkScriptFilters(*RootPlacement.ScriptFilters, mark);
    for (const auto& [level, object] : Levels) {
        timelines.push_back(object.Sprite.get());
        if (object.ScriptFilters) MarkScriptFilters(*object.ScriptFilters, mark);
    }
    while (!timelines.empty()) {
        const TTimelineState* timeline = timelines.back();
        timelines.pop_back();
        markObject(timeline->Script);
        for (const auto& [depth, object] : timeline->DisplayList) {
            if (object.Sprite) timelines.push_back(object.Sprite.get());
            if (object.ScriptFilters) MarkScriptFilters(*object.ScriptFilters, mark);
            if (object.TextField) {
                markObject(object.TextField->Script);
                mark(object.TextField->StyleSheet);
                mark(object.TextField->BoundValue);
            }
        }
    }
    while (!work.empty()) {
        const TAVMObject* object = work.back();
        work.pop_back();
        for (const auto& [key, property] : object->Members.Items()) {
            mark(property.Value);
            mark(property.Getter);
            mark(property.Setter);
        }
        markAll(object->Elements);
        markAll(object->Interfaces);
        markAll(object->Scope);
        mark(object->Primitive);
        mark(object->SuperThis);
        if (object->Host) object->Host->Mark(mark);
        for (const auto& [key, watch] : object->Watches) {
            mark(watch.first);
            mark(watch.second);
        }
    }
    // Emptying an unreached object drops its references, so that cycles among them come apart.
    std::vector<std::shared_ptr<TAVMObject>> unreached;
    for (const std::weak_ptr<TAVMObject>& weak : Objects)
        if (std::shared_ptr<TAVMObject> object = weak.lock(); object && !marked.count(object.get()))
            unreached.push_back(std::move(object));
    for (const std::shared_ptr<TAVMObject>& object : unreached) object->DropReferences();
    unreached.clear();
    std::erase_if(Objects, [](const std::weak_ptr<TAVMObject>& Object) { return Object.expired(); });
    ObjectsPruneAt = NextObjectsPrune(Objects.size());
}
