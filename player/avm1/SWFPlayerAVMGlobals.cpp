// The global functions and the small classes beside them: Boolean, AsBroadcaster,
// System.capabilities, ASSetPropFlags, the timers (setInterval, setTimeout and their clearing),
// isNaN and isFinite.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"

namespace {

using TValue = TAVMValue;

// --- Boolean

TValue BooleanConstructor(TAVMCall& Call) {
    const bool value = Call.I.ToBool(Call.Arg(0));
    if (Call.Constructing && Call.ThisObject()) {
        Call.ThisObject()->Primitive = TValue::MakeBool(value);
        return Call.This;
    }
    // Called as a function with nothing to convert, it gives nothing.
    if (Call.Args.empty()) return TValue();
    return TValue::MakeBool(value);
}

// The boolean of this: a boolean, or a Boolean object's.
TValue BooleanOf(TAVMCall& Call) {
    if (Call.This.Kind == TValue::Boolean) return Call.This;
    const TAVMObject* object = Call.ThisObject();
    return object && object->Primitive.Kind == TValue::Boolean ? object->Primitive : TValue();
}

TValue BooleanToString(TAVMCall& Call) {
    const TValue value = BooleanOf(Call);
    return value.Kind == TValue::Boolean ? TValue::MakeString(value.Bool ? "true" : "false") : TValue();
}

TValue BooleanValueOf(TAVMCall& Call) { return BooleanOf(Call); }

// --- AsBroadcaster

TValue ListenersOf(TAVMCall& Call) { return Call.I.GetMember(Call.This, "_listeners"); }

// The index of the first listener equal to Listener (by ==, so null stands for undefined) in the
// list (an array or any object with a length), or -1. The listeners passed over are charged to
// the script, so that a loop adding listeners to a long list ends with the budget.
int64_t FindEqualListener(TAVMCall& Call, const TValue& Listeners, const TValue& Listener) {
    TAVMObject& list = *Listeners.Obj;
    const double length = list.IsArray ? double(list.Elements.size()) : Call.I.ToNumber(Call.I.GetMember(Listeners, "length"));
    constexpr double kMaxListeners = 100000;
    int64_t i = 0;
    // An object is equal only to itself, as == finds without converting anything; other values
    // are compared by == on a copy, as its valueOf may change the list.
    const auto equal = [&](const TValue& Item) {
        if (Listener.Kind == TValue::Object && Item.Kind == TValue::Object) return Item.Obj == Listener.Obj;
        const TValue item = Item;
        return Call.I.AbstractEquals(item, Listener);
    };
    for (; i < int64_t(std::min(length, kMaxListeners)); ++i)
        if (list.IsArray ? size_t(i) < list.Elements.size() && equal(list.Elements[size_t(i)])
                         : equal(Call.I.GetMember(Listeners, TAVMInterpreter::NumberText(double(i)))))
            break;
    Call.E().ChargeWork(uint64_t(i) / kListenersComparedPerAction);
    return i < int64_t(std::min(length, kMaxListeners)) ? i : -1;
}

// Whether Object's member Name is the built-in function Native.
bool IsBuiltIn(TAVMCall& Call, const TValue& Object, const char* Name, TAVMNative Native) {
    const TValue member = Call.I.GetMember(Object, Name, false);
    return member.Kind == TValue::Object && member.Obj && member.Obj->Native == Native;
}

TValue BroadcasterRemoveListener(TAVMCall& Call);

// addListener and removeListener work through the object's own removeListener and the list's own
// push and splice, as scripts may replace any of them: a listener added again moves to the end
// of the list, as addListener takes an equal one off first. The built-in ones are done here
// directly, so that a long list costs one pass.
TValue BroadcasterAddListener(TAVMCall& Call) {
    const TValue listener = Call.Arg(0);
    if (IsBuiltIn(Call, Call.This, "removeListener", BroadcasterRemoveListener)) BroadcasterRemoveListener(Call);
    else Call.I.CallMethod(Call.This, "removeListener", {listener});
    const TValue listeners = ListenersOf(Call);
    if (listeners.Kind != TValue::Object || !listeners.Obj) return TValue::MakeBool(true);
    if (!listeners.Obj->IsArray || !IsBuiltIn(Call, listeners, "push", ArrayPushNative()))
        Call.I.CallMethod(listeners, "push", {listener});
    else if (listeners.Obj->Elements.size() < 100000)
        listeners.Obj->Elements.push_back(listener);
    return TValue::MakeBool(true);
}

TValue BroadcasterRemoveListener(TAVMCall& Call) {
    const TValue listeners = ListenersOf(Call);
    if (listeners.Kind != TValue::Object || !listeners.Obj) return TValue::MakeBool(false);
    const int64_t at = FindEqualListener(Call, listeners, Call.Arg(0));
    if (at < 0) return TValue::MakeBool(false);
    std::vector<TValue>& items = listeners.Obj->Elements;
    if (listeners.Obj->IsArray && IsBuiltIn(Call, listeners, "splice", ArraySpliceNative())) {
        if (size_t(at) < items.size()) items.erase(items.begin() + std::ptrdiff_t(at));   // == may run a valueOf
    } else {
        Call.I.CallMethod(listeners, "splice", {TValue::MakeNumber(double(at)), TValue::MakeNumber(1)});
    }
    return TValue::MakeBool(true);
}

TValue BroadcasterBroadcastMessage(TAVMCall& Call) {
    // broadcastMessage(name, args...): each listener's method, on a copy of the list; undefined
    // when there are none.
    const TValue listeners = ListenersOf(Call);
    if (listeners.Kind != TValue::Object || !listeners.Obj || !listeners.Obj->IsArray || Call.Args.empty())
        return TValue();
    const std::vector<TValue> items = listeners.Obj->Elements;
    const std::string name = Call.String(0);
    const std::vector<TValue> args(Call.Args.begin() + 1, Call.Args.end());
    // An empty name calls each listener itself. Each call is charged, and those the budget no
    // longer pays for are not made: the script stops, as one that ran too long.
    Call.E().ChargeWork(items.size() * sizeof(TValue) / kWorkPerAction.BytesCopied);
    for (const TValue& listener : items) {
        if (Call.E().ActionBudget == 0) return TValue();
        Call.E().ChargeWork(kActionsPerListenerCalled);
        if (name.empty()) Call.I.CallFunction(listener, TValue(), args);
        else Call.I.CallMethod(listener, name, args);
    }
    return items.empty() ? TValue() : TValue::MakeBool(true);
}

constexpr const char* kBroadcasterMethods[] = {"broadcastMessage", "addListener", "removeListener"};

// Object gets the three methods (Method gives each by name) and an empty listener list.
template <typename TMethod>
void PutBroadcasterMembers(TSWFPlayerEngine& E, TAVMObject& Object, uint8_t Flags, const TMethod& Method) {
    for (const char* name : kBroadcasterMethods) PutProperty(E, Object, name, Method(name), Flags);
    PutProperty(E, Object, "_listeners", NewArray(E), Flags);
}

TValue BroadcasterInitialize(TAVMCall& Call) {
    // initialize(object): its listener list and the three methods, hidden from for..in.
    // A clip becomes one too (its own object does); a clip that is gone has none.
    const TValue target = Call.Arg(0);
    if (target.Kind != TValue::Object && target.Kind != TValue::Clip) return TValue();
    const std::shared_ptr<TAVMObject> object = Call.I.ObjectOf(target);
    if (!object) return TValue();
    const TValue broadcaster = Call.I.GetPlain("AsBroadcaster", *Call.I.Current);
    PutBroadcasterMembers(Call.E(), *object, kPropDontEnum,
                          [&](const char* Name) { return Call.I.GetMember(broadcaster, Name); });
    return TValue();
}

// A constructor that does nothing: new gives the object made for it, a call (super() too) undefined.
TValue EmptyConstructor(TAVMCall&) { return TValue(); }

// --- System

// new System.Product(name): an object of no built-in kind whose name, class and prototype link
// are fixed (read-only, hidden and kept). Its methods manage installed products a converter has
// none of, so they do nothing.
// Called as a function too, it gives this the name of a new product (the object holding the name
// it was called by: a caller's locals, a clip), fixed as a new product's is.
TValue ProductConstructor(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    if (!object) return TValue();
    constexpr uint8_t kFixed = kPropDontEnum | kPropReadOnly | kPropDontDelete;
    // A name fixed before stays as it is.
    if (const TAVMProperty* name = object->Members.Find(Call.E().Key("name")); name && (name->Flags & kPropReadOnly))
        return TValue();
    PutProperty(Call.E(), *object, "name", Call.Arg(0), kFixed);
    if (Call.Constructing)
        for (const char* name : {"__proto__", "__constructor__"})
            if (TAVMProperty* property = object->Members.Find(name)) property->Flags |= kFixed;
    return TValue();
}

TValue SystemNothing(TAVMCall&) { return TValue(); }

TValue AutomationConfigurationText(TAVMCall&) { return TValue::MakeString("[AutomationConfiguration]"); }

// System.security.allowDomain(domains...): the movie reads only the files of its own folder, so
// there is nothing to allow; it answers whether it was given a domain at all.
TValue SecurityAllowDomain(TAVMCall& Call) { return TValue::MakeBool(!Call.Args.empty()); }

// System.exactSettings: true from SWF 7 on, as the movies of those versions start; a script may
// set it (what it governs, where a movie keeps its shared objects, is the same here either way).
struct TExactSettings : TAVMHostData {
    int8_t Exact = -1;   // -1: as the movie's version has it
};

TValue SystemExactSettings(TAVMCall& Call) {
    auto* settings = Call.Function ? dynamic_cast<TExactSettings*>(Call.Function->Host.get()) : nullptr;
    const bool exact = settings && settings->Exact >= 0 ? settings->Exact != 0 : Call.E().Version >= 7;
    return TValue::MakeBool(exact);
}

TValue SystemSetExactSettings(TAVMCall& Call) {
    if (auto* settings = Call.Function ? dynamic_cast<TExactSettings*>(Call.Function->Host.get()) : nullptr)
        settings->Exact = Call.I.ToBool(Call.Arg(0)) ? 1 : 0;
    return TValue();
}

struct TUseCodepage : TAVMHostData {
    bool Use = false;
};
TValue SystemUseCodepage(TAVMCall& Call) {
    auto* setting = Call.Function ? dynamic_cast<TUseCodepage*>(Call.Function->Host.get()) : nullptr;
    return TValue::MakeBool(setting && setting->Use);
}
TValue SystemSetUseCodepage(TAVMCall& Call) {
    if (auto* setting = Call.Function ? dynamic_cast<TUseCodepage*>(Call.Function->Host.get()) : nullptr)
        setting->Use = Call.I.ToBool(Call.Arg(0));
    return TValue();
}

// System.privateBytes: the memory the movie's objects take, in bytes.
TValue SystemPrivateBytes(TAVMCall& Call) { return TValue::MakeNumber(double(Call.E().Objects.size() * sizeof(TAVMObject))); }

// System.IME: there is no input method editor here, so it is never enabled, its mode is unknown
// and nothing it is asked to do succeeds.
TValue IMEFalse(TAVMCall&) { return TValue::MakeBool(false); }
TValue IMEGetConversionMode(TAVMCall&) { return TValue::MakeString("UNKNOWN"); }

// System.IME, sealed whole; its methods came with SWF 8, while SWF 6 and 7 movies see its modes.
constexpr TAVMDecl kIMEDecls[] = {
    DeclText("UNKNOWN", "UNKNOWN", kPropDontEnum, 6),
    DeclText("KOREAN", "KOREAN", kPropDontEnum, 6),
    DeclText("JAPANESE_KATAKANA_HALF", "JAPANESE_KATAKANA_HALF", kPropDontEnum, 6),
    DeclText("JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_FULL", kPropDontEnum, 6),
    DeclText("JAPANESE_HIRAGANA", "JAPANESE_HIRAGANA", kPropDontEnum, 6),
    DeclText("CHINESE", "CHINESE", kPropDontEnum, 6),
    DeclText("ALPHANUMERIC_HALF", "ALPHANUMERIC_HALF", kPropDontEnum, 6),
    DeclText("ALPHANUMERIC_FULL", "ALPHANUMERIC_FULL", kPropDontEnum, 6),
    DeclMethod("getEnabled", IMEFalse, kPropDontEnum, 8),
    DeclMethod("setEnabled", IMEFalse, kPropDontEnum, 8),
    DeclMethod("getConversionMode", IMEGetConversionMode, kPropDontEnum, 8),
    DeclMethod("setConversionMode", IMEFalse, kPropDontEnum, 8),
    DeclMethod("setCompositionString", IMEFalse, kPropDontEnum, 8),
    DeclMethod("doConversion", IMEFalse, kPropDontEnum, 8),
    DeclBroadcaster(kPropDontEnum, 5)};

// --- flash.text.TextRenderer: the settings of advanced anti-aliasing. The player draws glyphs its
// own way, so they are kept for scripts to read and change nothing else.

struct TTextRendererSettings : TAVMHostData {
    std::string DisplayMode = "default";
    double MaxLevel = 4;
};

TTextRendererSettings* RendererSettings(TAVMCall& Call) {
    return Call.Function ? dynamic_cast<TTextRendererSettings*>(Call.Function->Host.get()) : nullptr;
}

TValue RendererDisplayMode(TAVMCall& Call) {
    TTextRendererSettings* settings = RendererSettings(Call);
    return settings ? TValue::MakeString(settings->DisplayMode) : TValue();
}

// displayMode takes "default", "force" and "none" only.
TValue RendererSetDisplayMode(TAVMCall& Call) {
    TTextRendererSettings* settings = RendererSettings(Call);
    const TValue mode = Call.Arg(0);
    if (settings && mode.Kind == TValue::String && (mode.Str == "default" || mode.Str == "force" || mode.Str == "none"))
        settings->DisplayMode = mode.Str;
    return TValue();
}

TValue RendererMaxLevel(TAVMCall& Call) {
    TTextRendererSettings* settings = RendererSettings(Call);
    return settings ? TValue::MakeNumber(settings->MaxLevel) : TValue();
}

// maxLevel takes the documented quality levels 3, 4 and 7 only.
TValue RendererSetMaxLevel(TAVMCall& Call) {
    TTextRendererSettings* settings = RendererSettings(Call);
    const TValue level = Call.Arg(0);
    if (settings && level.Kind == TValue::Number && (level.Num == 3 || level.Num == 4 || level.Num == 7))
        settings->MaxLevel = level.Num;
    return TValue();
}

// new TextRenderer() makes nothing: the class has only its static members.
TValue RendererConstructor(TAVMCall&) { return HoleValue(); }

// --- System.security

// The security sandbox of the movie: "remote" for one served over the network; for a file of this
// machine, "localWithNetwork" when its FileAttributes ask for network access, else
// "localWithFile" (no such tag, as before SWF 8, is no network access).
TValue SecuritySandboxType(TAVMCall& Call) {
    const std::string url = LowerCase(Call.E().MovieURL);
    if (url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0) return TValue::MakeString("remote");
    return TValue::MakeString(Call.E().UseNetwork ? "localWithNetwork" : "localWithFile");
}

// System.security's members, all listed by for..in; its PolicyFileResolver class comes last.
constexpr TAVMDecl kSecurityDecls[] = {
    DeclMethod("allowDomain", SecurityAllowDomain, 0),
    DeclMethod("allowInsecureDomain", SystemNothing, 0, 7),
    DeclMethod("loadPolicyFile", SystemNothing, 0),
    DeclMethod("chooseLocalSwfPath", SystemNothing, 0),
    DeclMethod("escapeDomain", SystemNothing, 0),
    DeclAccessor("sandboxType", SecuritySandboxType, nullptr, 0)};
// PolicyFileResolver.prototype: resolve, listed, and the listeners' members, neither listed nor
// deletable.
constexpr TAVMDecl kPolicyFileResolverDecls[] = {DeclMethod("resolve", SystemNothing, 0),
                                                 DeclBroadcaster(kPropDontEnum | kPropDontDelete, 5)};

// --- ASSetPropFlags(object, names, set, clear)

TValue SetPropFlags(TAVMCall& Call) {
    const TValue target = Call.Arg(0);
    const std::shared_ptr<TAVMObject> holder = Call.I.ObjectOf(target);   // a clip's own object too
    if ((target.Kind != TValue::Object && target.Kind != TValue::Clip) || !holder) return TValue();
    TAVMObject& object = *holder;
    // The flags are read (through valueOf) before the names are (through toString).
    const double set = Call.Number(2), clear = Call.Args.size() > 3 ? Call.Number(3) : 0;
    // Names: null for all, an array of names, or a text of names separated by commas (undefined
    // too, as its text).
    std::vector<std::string> names;
    bool all = false;
    const TValue list = Call.Arg(1);
    if (list.Kind == TValue::Null) {
        all = true;
    } else if (list.Kind == TValue::Object && list.Obj && list.Obj->IsArray) {
        for (const TValue& name : list.Obj->Elements) names.push_back(Call.E().Key(Call.I.ToString(name)));
    } else {
        const std::string text = Call.I.ToString(list);
        size_t start = 0;
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            names.push_back(Call.E().Key(text.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    // The attributes and the version bits; others are dropped.
    uint16_t known = 7;
    for (const auto& [bit, from, to] : kPropVersionBits) known |= bit;
    const uint16_t setBits = uint16_t(avmlib::ToInt32(set) & known);
    const uint16_t clearBits = uint16_t(avmlib::ToInt32(clear) & known);
    for (auto& [key, property] : object.Members.Items())
        if (all || std::find(names.begin(), names.end(), key) != names.end())
            property.Flags = uint16_t((property.Flags & ~clearBits) | setBits);
    // An array's elements are its properties too, named by their index.
    if (object.IsArray) {
        const auto setElement = [&](size_t Index) {
            if (Index >= object.Elements.size() || IsHole(object.Elements[Index])) return;
            const uint16_t flags = uint16_t((ElementFlagsOf(object, Index) & ~clearBits) | setBits);
            if (flags) object.ElementFlags[uint32_t(Index)] = flags;
            else object.ElementFlags.erase(uint32_t(Index));
        };
        if (all) {
            for (size_t index = 0; index < object.Elements.size(); ++index) setElement(index);
        } else {
            for (const std::string& name : names)
                if (!name.empty() && name.size() < 10 && (name == "0" || name[0] != '0') &&
                    std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    setElement(size_t(std::stoul(name)));
        }
    }
    return TValue();
}

// --- numbers

// A missing argument is NaN at every version (where undefined itself may convert to 0).
double NumberOrNaN(TAVMCall& Call) { return Call.Args.empty() ? std::nan("") : Call.Number(0); }
TValue IsNaN(TAVMCall& Call) { return TValue::MakeBool(std::isnan(NumberOrNaN(Call))); }
TValue IsFinite(TAVMCall& Call) { return TValue::MakeBool(std::isfinite(NumberOrNaN(Call))); }

// --- timers

// setInterval(function, ms, args...) or setInterval(object, "method", ms, args...); Once for
// setTimeout. The id, or undefined when there is nothing to call.
TValue SetTimer(TAVMCall& Call, bool Once) {
    TSWFPlayerEngine& E = Call.E();
    const std::vector<TValue>& args = Call.Args;
    TPlayerInterval interval;
    interval.Once = Once;
    size_t next = 0;
    if (!args.empty() && args[0].Kind == TValue::Object && args[0].Obj && args[0].Obj->IsFunction()) {
        interval.Function = args[0];
        next = 1;
    } else if (args.size() >= 2 && (args[0].Kind == TValue::Object || args[0].Kind == TValue::Clip)) {
        interval.Object = args[0];
        interval.Method = Call.I.ToString(args[1]);
        next = 2;
    } else {
        return TValue();
    }
    // A missing or undefined period makes no timer (null is a period of 0).
    if (next >= args.size() || args[next].Kind == TValue::Undefined) return TValue();
    const double period = Call.I.ToNumber(args[next]);
    // Shorter periods than a millisecond (and no number) fire every frame interval.
    interval.Period = std::isfinite(period) ? std::max(period, 1.0) : 1.0;
    interval.Args.assign(args.begin() + std::ptrdiff_t(std::min(next + 1, args.size())), args.end());
    interval.Due = E.MovieTime() + interval.Period;
    if (E.Intervals.size() >= 10000 || E.NextIntervalId == std::numeric_limits<int32_t>::max()) return TValue();
    const int32_t id = E.NextIntervalId++;
    E.Intervals[id] = std::move(interval);
    return TValue::MakeNumber(id);
}

TValue SetInterval(TAVMCall& Call) { return SetTimer(Call, false); }
TValue SetTimeout(TAVMCall& Call) { return SetTimer(Call, true); }

TValue ClearTimer(TAVMCall& Call) {
    const double id = Call.Number(0);
    if (id >= 1 && id < double(Call.E().NextIntervalId)) Call.E().Intervals.erase(int32_t(id));   // NaN is no id
    return TValue();
}

// --- System.capabilities: what a desktop player on Linux reports. The screen is the size of the
// primary display in the desktop's own (scaled) pixels, as a desktop player reports it: for the
// most common display, 1920 x 1080 shown at 125 %, that is 1536 x 864 at 72 dpi. A converter has
// no screen of its own, so every movie sees this one.

struct TCapability {
    const char* Name;
    enum { Bool, Number, Text, Server } Kind;   // Server: serverString, made of all the others
    double Value;
    const char* String;
    uint8_t Flags = 0;
};

// In the order the original makes them (for..in visits the newest first).
constexpr TCapability kCapabilities[] = {
    {"hasAccessibility", TCapability::Bool, 0, nullptr},
    {"pixelAspectRatio", TCapability::Number, 1, nullptr},
    {"screenColor", TCapability::Text, 0, "color"},
    {"screenDPI", TCapability::Number, 72, nullptr},
    {"screenResolutionY", TCapability::Number, 864, nullptr},
    {"screenResolutionX", TCapability::Number, 1536, nullptr},
    {"hasTLS", TCapability::Bool, 1, nullptr},
    {"hasVideoEncoder", TCapability::Bool, 1, nullptr},
    {"hasAudioEncoder", TCapability::Bool, 1, nullptr},
    {"hasMP3", TCapability::Bool, 1, nullptr},
    {"hasAudio", TCapability::Bool, 1, nullptr},
    {"serverString", TCapability::Server, 0, nullptr},
    {"version", TCapability::Text, 0, nullptr},   // kPlayerVersion
    {"hasStreamingAudio", TCapability::Bool, 1, nullptr},
    {"hasStreamingVideo", TCapability::Bool, 1, nullptr},
    {"hasEmbeddedVideo", TCapability::Bool, 1, nullptr},
    {"hasPrinting", TCapability::Bool, 1, nullptr},
    {"hasScreenPlayback", TCapability::Bool, 0, nullptr},
    {"hasScreenBroadcast", TCapability::Bool, 0, nullptr},
    {"isDebugger", TCapability::Bool, 0, nullptr},
    {"playerType", TCapability::Text, 0, "StandAlone"},
    {"avHardwareDisable", TCapability::Bool, 0, nullptr},
    {"localFileReadDisable", TCapability::Bool, 0, nullptr},
    {"windowlessDisable", TCapability::Bool, 0, nullptr},
    {"maxLevelIDC", TCapability::Text, 0, "5.1"},
    {"isEmbeddedInAcrobat", TCapability::Bool, 0, nullptr},
    {"manufacturer", TCapability::Text, 0, "Adobe Linux"},
    {"os", TCapability::Text, 0, "Linux"},
    {"cpuArchitecture", TCapability::Text, 0, "x86"},
    {"cpuAddressSize", TCapability::Number, 64, nullptr},
    {"language", TCapability::Text, 0, "en"},
    {"hasIME", TCapability::Bool, 0, nullptr},
    {"supports32BitProcesses", TCapability::Bool, 0, nullptr},
    {"supports64BitProcesses", TCapability::Bool, 1, nullptr},
    // A number of the player's own, hidden and fixed.
    {"_internal", TCapability::Number, 0, nullptr, kPropDontEnum | kPropReadOnly | kPropDontDelete},
};

// The codes of the capabilities in serverString, in the order it lists them.
struct TCapabilityCode {
    const char* Code;
    const char* Name;
};
constexpr TCapabilityCode kServerStringCodes[] = {
    {"A", "hasAudio"},           {"SA", "hasStreamingAudio"}, {"SV", "hasStreamingVideo"},  {"EV", "hasEmbeddedVideo"},
    {"MP3", "hasMP3"},           {"AE", "hasAudioEncoder"},   {"VE", "hasVideoEncoder"},    {"ACC", "hasAccessibility"},
    {"PR", "hasPrinting"},       {"SP", "hasScreenPlayback"}, {"SB", "hasScreenBroadcast"}, {"DEB", "isDebugger"},
    {"V", "version"},            {"M", "manufacturer"},       {"R", nullptr},               {"DP", "screenDPI"},
    {"COL", "screenColor"},      {"AR", "pixelAspectRatio"},  {"OS", "os"},                 {"L", "language"},
    {"IME", "hasIME"},           {"PT", "playerType"},        {"AVD", "avHardwareDisable"}, {"LFD", "localFileReadDisable"},
    {"WD", "windowlessDisable"}, {"TLS", "hasTLS"},
};

// The player version getVersion() and System.capabilities.version report.
constexpr const char* kPlayerVersion = "LNX 10,0,0,0";

TValue GetVersion(TAVMCall&) { return TValue::MakeString(kPlayerVersion); }

// System.capabilities.serverString: every capability as CODE=value joined by "&", booleans as t
// or f, texts URL-encoded as escape() encodes them, the screen as R=widthxheight.
std::string ServerString() {
    const auto find = [](const char* Name) -> const TCapability* {
        for (const TCapability& capability : kCapabilities)
            if (std::string_view(capability.Name) == Name) return &capability;
        return nullptr;
    };
    const auto number = [](double Value) { return avmlib::NumberToString(Value); };
    std::string text;
    for (const TCapabilityCode& code : kServerStringCodes) {
        if (!text.empty()) text += '&';
        text += std::string(code.Code) + '=';
        if (!code.Name) {
            text += number(find("screenResolutionX")->Value) + "x" + number(find("screenResolutionY")->Value);
            continue;
        }
        const TCapability* capability = find(code.Name);
        if (!capability) continue;
        if (capability->Kind == TCapability::Bool) {
            text += capability->Value != 0 ? 't' : 'f';
        } else if (capability->Kind == TCapability::Number) {
            text += number(capability->Value);
        } else {
            for (const char c : std::string_view(capability->String ? capability->String : kPlayerVersion)) {
                if (std::isalnum(static_cast<unsigned char>(c))) {
                    text += c;
                } else {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    text += '%';
                    text += kHex[static_cast<unsigned char>(c) >> 4];
                    text += kHex[static_cast<unsigned char>(c) & 15];
                }
            }
        }
    }
    return text;
}

// --- ASnative(table, index): the built-in functions by number, as the original player's own
// class definitions name them. Each table lists the methods of one holder in index order.

TValue NativeTrace(TAVMCall& Call) {
    const TValue value = Call.Arg(0);
    TSWFPlayerEngine& E = Call.E();
    if (E.TraceHandler && *E.TraceHandler)
        (*E.TraceHandler)(value.Kind == TValue::Undefined ? std::string("undefined") : Call.I.ToString(value));
    return TValue();
}

TValue NativeNothing(TAVMCall&) { return TValue(); }

constexpr TAVMDecl kGlobalDecls[] = {DeclMethod("trace", NativeNothing), DeclMethod("showRedrawRegions", NativeNothing),
                                     DeclMethod("addRequestHeader", NativeNothing),
                                     DeclMethod("clearRequestHeaders", NativeNothing)};
constexpr TAVMDecl kAssetCacheDecls[] = {DeclMethod("purge", NativeNothing), DeclMethod("getDiskUsage", NativeNothing)};
constexpr TAVMDecl kRemoteLSOUsageDecls[] = {DeclMethod("getURLPageSupport", NativeNothing)};

// ASnative(2, 0): whether the script function running (not a built-in one it called) was
// called by new.
TValue NativeCalledByNew(TAVMCall& Call) { return TValue::MakeBool(Call.I.Current && Call.I.Current->Constructing); }

// Math's natives take their first two arguments as numbers before they look at their index, so
// an index that names no method still converts them.
TValue NativeMathUnknown(TAVMCall& Call) {
    for (size_t i = 0; i < std::min<size_t>(2, Call.Args.size()); ++i) Call.Number(i);
    return TValue::MakeNumber(std::numeric_limits<double>::quiet_NaN());
}

struct TNativeTable {
    int32_t Table;
    int32_t First;        // index of the first name
    const char* Holder;   // "" for the global object, "Date.prototype", or a global's name
    const char* Names;    // separated by commas
    // Names of properties with a getter and a setter, as ASSetNativeAccessor makes them: two
    // indices each, the getter's and the setter's.
    bool Accessors = false;
};

constexpr TNativeTable kNativeTables[] = {
    {100, 0, "", "escape,unescape,parseInt,parseFloat"},
    {101, 0, "Object.prototype",
     "watch,unwatch,addProperty,valueOf,toString,hasOwnProperty,isPrototypeOf,isPropertyEnumerable"},
    {103, 0, "Date.prototype",
     "getFullYear,getYear,getMonth,getDate,getDay,getHours,getMinutes,getSeconds,getMilliseconds,setFullYear,"
     "setMonth,setDate,setHours,setMinutes,setSeconds,setMilliseconds,getTime,setTime,getTimezoneOffset,toString,"
     "setYear"},
    {103, 128, "Date.prototype",
     "getUTCFullYear,getUTCYear,getUTCMonth,getUTCDate,getUTCDay,getUTCHours,getUTCMinutes,getUTCSeconds,"
     "getUTCMilliseconds,setUTCFullYear,setUTCMonth,setUTCDate,setUTCHours,setUTCMinutes,setUTCSeconds,"
     "setUTCMilliseconds"},
    {103, 256, "", "Date"},
    {103, 257, "Date", "UTC"},
    {252, 0, "", "Array"},
    {901, 0, "MovieClip.prototype", "createEmptyMovieClip"},
    {200, 0, "Math", "abs,min,max,sin,cos,atan2,tan,exp,log,sqrt,round,random,floor,ceil,atan,asin,acos,pow"},
    {200, 18, "", "isNaN,isFinite"},
    {106, 0, "Number.prototype", "valueOf,toString"},
    {106, 2, "", "Number"},
    {251, 0, "", "String"},
    {251, 1, "String.prototype",
     "valueOf,toString,toUpperCase,toLowerCase,charAt,charCodeAt,concat,indexOf,lastIndexOf,slice,substring,split,"
     "substr"},
    {251, 14, "String", "fromCharCode"},
    {666, 1, "Stage", "scaleMode,align,width,height", true},
    {2106, 202, "SharedObject", "getRemote"},
};

// Natives no class holds under a name of its own.
struct TUnnamedNative {
    int32_t Table, Index;
    TAVMNative (*Native)();
};
TAVMNative NativeTraceNative() { return NativeTrace; }
TAVMNative NativeCalledByNewNative() { return NativeCalledByNew; }
constexpr TUnnamedNative kUnnamedNatives[] = {
    {100, 4, NativeTraceNative},
    {2, 0, NativeCalledByNewNative},
    {102, 0, StringToUpperCaseASCIINative},
    {102, 1, StringToLowerCaseASCIINative},
    {2106, 204, SharedObjectLoadLocalNative},
};

// The native function (table, index) names; one that does nothing for numbers that name none.
std::shared_ptr<TAVMObject> NativeFunction(TAVMCall& Call, int32_t Table, int32_t Index) {
    TSWFPlayerEngine& E = Call.E();
    for (const TUnnamedNative& native : kUnnamedNatives)
        if (native.Table == Table && native.Index == Index) return E.NewNative(native.Native());
    for (const TNativeTable& table : kNativeTables) {
        if (table.Table != Table) continue;
        std::string names = table.Names;
        const int32_t step = table.Accessors ? 2 : 1;
        int32_t at = table.First;
        size_t start = 0;
        while (start <= names.size() && !(Index >= at && Index < at + step)) {
            start = names.find(',', start);
            start = start == std::string::npos ? names.size() + 1 : start + 1;
            at += step;
        }
        if (start > names.size()) continue;
        const std::string name = names.substr(start, names.find(',', start) - start);
        // The method as the built-in class defined it: its native, in a function of its own.
        // A member is found whichever SWF versions its name is hidden from.
        TAVMObject* holder = E.GlobalObject().get();
        const std::string holderName = table.Holder;
        if (holderName == "Date.prototype") {
            holder = E.DateProto.get();
        } else if (holderName == "Object.prototype") {
            holder = E.ObjectProto.get();
        } else if (holderName == "MovieClip.prototype") {
            holder = E.MovieClipProto.get();
        } else if (holderName.size() > 10 && holderName.compare(holderName.size() - 10, 10, ".prototype") == 0) {
            // The prototype of a class as the global object holds it.
            const TAVMProperty* cls = holder->Members.Find(E.Key(holderName.substr(0, holderName.size() - 10)));
            const TAVMProperty* prototype = cls && cls->Value.Kind == TValue::Object && cls->Value.Obj
                                                ? cls->Value.Obj->Members.Find(E.Key("prototype"))
                                                : nullptr;
            holder = prototype && prototype->Value.Kind == TValue::Object ? prototype->Value.Obj.get() : nullptr;
        } else if (!holderName.empty()) {
            const TAVMProperty* object = holder->Members.Find(E.Key(holderName));
            holder = object && object->Value.Kind == TValue::Object ? object->Value.Obj.get() : nullptr;
        }
        const TAVMProperty* method = holder ? holder->Members.Find(E.Key(name)) : nullptr;
        const TValue function = !method            ? TValue()
                                : !table.Accessors ? method->Value
                                : Index == at      ? method->Getter
                                                   : method->Setter;
        if (function.Obj && function.Obj->Native) return E.NewNative(function.Obj->Native);
    }
    // A number that names no method still gives a function, which does nothing.
    return E.NewNative(Table == 200 ? NativeMathUnknown : NativeNothing);
}

// A table or index as the original reads it: a 32-bit integer through valueOf.
int32_t NativeNumber(TAVMCall& Call, size_t Index) { return avmlib::ToInt32(Call.Number(Index)); }

TValue ASnative(TAVMCall& Call) {
    if (Call.Args.size() != 2) return TValue();
    const double table = Call.Number(0);
    if (!std::isfinite(table)) return TValue();
    return ObjectValue(NativeFunction(Call, avmlib::ToInt32(table), NativeNumber(Call, 1)));
}

// ASconstructor(table, index): the native as a class, with a prototype of its own; undefined
// where ASnative gives nothing (a call with other than two arguments, a table that is no number).
TValue ASconstructor(TAVMCall& Call) {
    const TValue native = ASnative(Call);
    if (native.Kind != TValue::Object || !native.Obj) return TValue();
    auto proto = Call.E().NewObject();
    PutProperty(Call.E(), *native.Obj, "prototype", ObjectValue(proto), kPropDontEnum | kPropDontDelete);
    PutProperty(Call.E(), *proto, "constructor", native, kPropDontEnum);
    return native;
}

// updateAfterEvent(): the stage is drawn once a frame, whatever the events; nothing to do.
TValue UpdateAfterEvent(TAVMCall&) { return TValue(); }

// fscommand(command, parameters): the command goes to the host as an FSCommand URL would ("quit"
// ends the movie); the parameters are for the host alone.
TValue FSCommand(TAVMCall& Call) {
    if (!Call.Args.empty()) HostCommand(Call.E(), "FSCommand:" + Call.String(0));
    return TValue();
}

// A name of ASSetNative's and ASSetNativeAccessor's lists with its version prefix taken off:
// "6name" to "10name" make a property that movies from that SWF version on see; "1name" one
// that every movie sees. Other digits are part of the name. Gives the version bits.
uint16_t TakeVersionPrefix(std::string& Name) {
    struct TPrefix {
        const char* Digits;
        uint16_t Bits;
    };
    static constexpr TPrefix kPrefixes[] = {{"10", 16384}, {"1", 0},     {"6", 128},
                                            {"7", 1024},   {"8", 4096},  {"9", 8192}};
    for (const TPrefix& prefix : kPrefixes)
        if (Name.rfind(prefix.Digits, 0) == 0) {
            Name.erase(0, std::char_traits<char>::length(prefix.Digits));
            return prefix.Bits;
        }
    return 0;
}

// Calls Each(name, version bits, index) for the names of a list "name,name,..." from index
// First on; an empty name takes its number unused.
template <typename TEach>
void ForEachNativeName(const std::string& Names, int32_t First, TEach Each) {
    int32_t index = First;
    size_t start = 0;
    while (start <= Names.size()) {
        size_t comma = Names.find(',', start);
        if (comma == std::string::npos) comma = Names.size();
        std::string name = Names.substr(start, comma - start);
        const uint16_t bits = TakeVersionPrefix(name);
        if (!name.empty()) Each(name, bits, index);
        ++index;
        start = comma + 1;
    }
}

// ASSetNative(object, table, "name,name,...", first): the natives (table, first), (table,
// first + 1), ... as the named methods of object, enumerable. A property the object has keeps
// its place and attributes and takes the method as its value; a new one gets the name's
// version bits.
TValue ASSetNative(TAVMCall& Call) {
    const TValue target = Call.Arg(0);
    if (target.Kind != TValue::Object || !target.Obj || Call.Args.size() < 3) return TValue();
    const int32_t table = NativeNumber(Call, 1);
    ForEachNativeName(Call.String(2), Call.Args.size() > 3 ? NativeNumber(Call, 3) : 0,
                      [&](const std::string& Name, uint16_t Bits, int32_t Index) {
                          auto function = NativeFunction(Call, table, Index);
                          if (!function) return;
                          const std::string key = Call.E().Key(Name);
                          if (TAVMProperty* property = target.Obj->Members.Find(key)) {
                              property->Value = ObjectValue(function);
                              return;
                          }
                          PutProperty(Call.E(), *target.Obj, Name, ObjectValue(function), 0);
                          target.Obj->Members.Find(key)->Flags = Bits;
                      });
    return TValue();
}

// ASSetNativeAccessor(object, table, "name,name,...", first): properties of object read and
// written through the natives (table, first), (table, first + 1), ...; a property of the name
// that was there becomes the accessor in its place. Enumerable, as the original makes them.
TValue ASSetNativeAccessor(TAVMCall& Call) {
    const TValue target = Call.Arg(0);
    if (target.Kind != TValue::Object || !target.Obj || Call.Args.size() < 3) return TValue();
    const int32_t table = NativeNumber(Call, 1);
    ForEachNativeName(Call.String(2), Call.Args.size() > 3 ? NativeNumber(Call, 3) : 0,
                      [&](const std::string& Name, uint16_t Bits, int32_t Index) {
                          auto function = NativeFunction(Call, table, Index);
                          if (!function) return;
                          TAVMProperty& property = target.Obj->Members.Add(Call.E().Key(Name), Name);
                          property.Virtual = true;
                          property.Getter = ObjectValue(function);
                          property.Setter = ObjectValue(function);
                          property.Flags = Bits;
                      });
    return TValue();
}

// --- Error(message): message and name on its prototype, an own message when one is given.

TValue ErrorConstructor(TAVMCall& Call) {
    if (TAVMObject* object = Call.ThisObject(); object && Call.Constructing && !Call.Args.empty() &&
                                                Call.Arg(0).Kind != TValue::Undefined)
        PutProperty(Call.E(), *object, "message", Call.Arg(0), 0);
    return Call.Constructing ? Call.This : TValue();
}

TValue ErrorToString(TAVMCall& Call) { return Call.I.GetMember(Call.This, "message"); }

// --- PrintJob: a converter prints nothing, so a job never starts: start and addPage give false,
// and the page and paper sizes stay 0.

TValue PrintJobZero(TAVMCall&) { return TValue::MakeNumber(0); }
TValue PrintJobFalse(TAVMCall&) { return TValue::MakeBool(false); }
TValue PrintJobSend(TAVMCall&) { return TValue(); }

// The first job made puts the sizes of a job on the class's prototype: read-only, enumerable.
TValue PrintJobConstructor(TAVMCall& Call) {
    MarkNativeKind(Call);
    if (!Call.Function) return TValue();
    const TAVMProperty* prototype = Call.Function->Members.Find(Call.E().Key("prototype"));
    if (!prototype || prototype->Value.Kind != TValue::Object || !prototype->Value.Obj) return TValue();
    TAVMObject& proto = *prototype->Value.Obj;
    for (const char* name : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"})
        if (!proto.Members.Find(Call.E().Key(name))) DefineAccessor(Call.E(), proto, name, PrintJobZero, nullptr, 0);
    return TValue();
}

}  // namespace

// A broadcaster of the player's has a broadcastMessage of its own, made for it, and AsBroadcaster's
// addListener and removeListener.
void MakeBroadcaster(TSWFPlayerEngine& E, TAVMObject& Global, TAVMObject& Object, uint8_t Flags) {
    const TAVMProperty* broadcaster = Global.Members.Find(E.Key("AsBroadcaster"));
    if (!broadcaster || !broadcaster->Value.Obj) return;
    PutBroadcasterMembers(E, Object, Flags, [&](const char* Name) {
        if (std::string_view(Name) == "broadcastMessage") return ObjectValue(E.NewNative(BroadcasterBroadcastMessage));
        const TAVMProperty* method = broadcaster->Value.Obj->Members.Find(E.Key(Name));
        return method ? method->Value : TValue();
    });
}

void DefineGlobalFunctions(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto boolean = DefineClass(E, Global, "Boolean", BooleanConstructor, E.BooleanProto);
    DefineMethods(E, *E.BooleanProto, {{"valueOf", BooleanValueOf}, {"toString", BooleanToString}},
                  kPropDontEnum | kPropDontDelete);

    auto broadcaster = E.NewNative(EmptyConstructor);
    DefineMethods(E, *broadcaster,
                  {{"broadcastMessage", BroadcasterBroadcastMessage},
                   {"addListener", BroadcasterAddListener},
                   {"removeListener", BroadcasterRemoveListener},
                   {"initialize", BroadcasterInitialize}},
                  kPropDontEnum | kPropDontDelete);
    PutProperty(E, *broadcaster, "prototype", ObjectValue(E.NewObject()), kPropDontEnum | kPropDontDelete);
    // Its addListener and removeListener have prototypes of their own.
    for (const char* name : {"addListener", "removeListener"})
        PutOwnPrototype(E, broadcaster->Members.Find(E.Key(name))->Value);
    PutProperty(E, Global, "AsBroadcaster", ObjectValue(broadcaster));

    DefineMethods(E, Global,
                  {{"ASSetPropFlags", SetPropFlags},
                   {"isNaN", IsNaN},
                   {"isFinite", IsFinite},
                   {"setInterval", SetInterval},
                   {"clearInterval", ClearTimer},
                   {"setTimeout", SetTimeout},
                   {"getVersion", GetVersion},
                   {"ASnative", ASnative},
                   {"ASconstructor", ASconstructor},
                   {"updateAfterEvent", UpdateAfterEvent},
                   {"fscommand", FSCommand},
                   {"ASSetNative", ASSetNative},
                   {"ASSetNativeAccessor", ASSetNativeAccessor},
                   // A debugging console the player has none of: it does nothing.
                   {"enableDebugConsole", SystemNothing}});
    // clearTimeout is clearInterval itself, one function under two names.
    PutProperty(E, Global, "clearTimeout", Global.Members.Find(E.Key("clearInterval"))->Value);
    // ASnative, ASconstructor and enableDebugConsole have no __proto__ (no call or apply) and so
    // no constructor, nor a prototype.
    for (const char* name : {"ASnative", "ASconstructor", "enableDebugConsole"}) {
        TAVMObject& function = *Global.Members.Find(E.Key(name))->Value.Obj;
        function.Members.Erase("__proto__");
        function.Members.Erase(E.Key("constructor"));
    }

    // Global functions and classes of the player's own beside the documented ones: the headers
    // every load sends (none are sent here), redraw regions (never drawn) and the asset cache
    // (which holds nothing). trace as a function value traces nothing: only the action traces.
    DefineDecls(E, Global, kGlobalDecls);
    for (const char* name : {"addRequestHeader", "clearRequestHeaders"})
        PutOwnPrototype(E, Global.Members.Find(E.Key(name))->Value);
    DefineDecls(E, *DefineClass(E, Global, "AssetCache", EmptyConstructor, E.NewObject()), kAssetCacheDecls);
    DefineDecls(E, *DefineClass(E, Global, "RemoteLSOUsage", EmptyConstructor, E.NewObject()), kRemoteLSOUsageDecls);
    DefineClass(E, Global, "AsSetupError", EmptyConstructor, E.NewObject());

    auto errorProto = E.NewObject();
    // message, name and toString are listed by for..in; message and name can be deleted,
    // toString cannot.
    PutProperty(E, *errorProto, "message", TValue::MakeString("Error"), 0);
    PutProperty(E, *errorProto, "name", TValue::MakeString("Error"), 0);
    DefineMethods(E, *errorProto, {{"toString", ErrorToString}}, kPropDontDelete);
    DefineClass(E, Global, "Error", ErrorConstructor, errorProto);

    DefineDeviceClasses(E, Global);
    auto printJobProto = E.NewObject();
    DefineClass(E, Global, "PrintJob", PrintJobConstructor, printJobProto);
    DefineMethods(E, *printJobProto, {{"start", PrintJobFalse}, {"addPage", PrintJobFalse}, {"send", PrintJobSend}},
                  kPropDontEnum | kPropDontDelete);
    PutProperty(E, Global, "Accessibility", ObjectValue(E.NewObject()));

    // The original player's global object holds one more name, o, set to null.
    TValue null;
    null.Kind = TValue::Null;
    PutProperty(E, Global, "o", null);
    PutProperty(E, Global, "NaN", TValue::MakeNumber(std::numeric_limits<double>::quiet_NaN()));
    PutProperty(E, Global, "Infinity", TValue::MakeNumber(std::numeric_limits<double>::infinity()));

    auto system = E.NewObject();
    auto capabilities = E.NewObject();
    for (const TCapability& capability : kCapabilities) {
        TValue value = capability.Kind == TCapability::Bool     ? TValue::MakeBool(capability.Value != 0)
                       : capability.Kind == TCapability::Number ? TValue::MakeNumber(capability.Value)
                       : capability.Kind == TCapability::Server ? TValue::MakeString(ServerString())
                                                                : TValue::MakeString(capability.String ? capability.String : kPlayerVersion);
        PutProperty(E, *capabilities, capability.Name, value, capability.Flags);
    }
    // System's members in the order the original makes them, all enumerable.
    PutProperty(E, *system, "capabilities", ObjectValue(capabilities), 0);
    auto productProto = E.NewObject();
    DefineMethods(E, *productProto,
                  {{"isRunning", SystemNothing}, {"isInstalled", SystemNothing}, {"launch", SystemNothing},
                   {"download", SystemNothing}, {"validate", SystemNothing}, {"installedVersion", SystemNothing}},
                  kPropDontEnum | kPropDontDelete);
    DefineClass(E, *system, "Product", ProductConstructor, productProto);
    system->Members.Find(E.Key("Product"))->Flags = 0;
    DefineMethods(E, *system, {{"showSettings", SystemNothing}}, 0);
    // exactSettings came with SWF 6.
    DefineAccessor(E, *system, "exactSettings", SystemExactSettings, SystemSetExactSettings, kPropFromSWF6,
                   std::make_shared<TExactSettings>());
    // useCodepage keeps what it is set to as a boolean.
    DefineAccessor(E, *system, "useCodepage", SystemUseCodepage, SystemSetUseCodepage, 0,
                   std::make_shared<TUseCodepage>());
    // System.security, an object made by new Object: the documented domain calls, which a player
    // that reads only the files of its movie's folder has nothing to do for, and its sandbox.
    auto security = E.NewObject();
    if (const TAVMProperty* object = Global.Members.Find(E.Key("Object")))
        PutProperty(E, *security, "__constructor__", object->Value);
    DefineDecls(E, *security, kSecurityDecls);
    auto resolverProto = E.NewObject();
    DefineDecls(E, *resolverProto, kPolicyFileResolverDecls);
    DefineClass(E, *security, "PolicyFileResolver", EmptyConstructor, resolverProto);
    security->Members.Find(E.Key("PolicyFileResolver"))->Flags = 0;
    PutProperty(E, *system, "security", ObjectValue(security), 0);
    DefineMethods(E, *system, {{"setClipboard", SystemNothing}}, 0);
    auto ime = E.NewObject();
    DefineDecls(E, *ime, kIMEDecls, kPropDontEnum | kPropReadOnly | kPropDontDelete);
    PutProperty(E, *system, "IME", ObjectValue(ime), 0);
    DefineAccessor(E, *system, "privateBytes", SystemPrivateBytes, nullptr, 0);
    PutProperty(E, Global, "System", ObjectValue(system));
    // The root movie's own $version: the player version, as getVersion() gives it.
    E.SetTimelineVariable(E.Root, "$version", TValue::MakeString(kPlayerVersion));

    // flash.text.TextRenderer, also named textRenderer on the global object.
    auto renderer = DefineClass(E, FlashPackage(E, Global, "text"), "TextRenderer", RendererConstructor, E.NewObject());
    const auto settings = std::make_shared<TTextRendererSettings>();
    DefineMethods(E, *renderer, {{"setAdvancedAntialiasingTable", SystemNothing}}, 0);
    DefineAccessor(E, *renderer, "maxLevel", RendererMaxLevel, RendererSetMaxLevel, 0, settings);
    DefineAccessor(E, *renderer, "displayMode", RendererDisplayMode, RendererSetDisplayMode, 0, settings);
    PutProperty(E, Global, "textRenderer", ObjectValue(renderer));
    // A movie sees it from SWF 6, before the flash package that holds it (SWF 8).
    Global.Members.Find(E.Key("textRenderer"))->Flags |= 128;

    // flash.automation: classes of a test harness the player has none of. Objects made of them
    // are plain objects; their methods do nothing.
    TAVMObject& automation = FlashPackage(E, Global, "automation");
    auto captureProto = E.NewObject();
    DefineMethods(E, *captureProto,
                  {{"capture", SystemNothing}, {"cancel", SystemNothing}, {"getFileNameBase", SystemNothing},
                   {"setFileNameBase", SystemNothing}, {"getClipRect", SystemNothing}, {"setClipRect", SystemNothing},
                   {"listenForStageCapture", SystemNothing}},
                  kPropDontEnum | kPropDontDelete);
    auto generatorProto = E.NewObject();
    DefineMethods(E, *generatorProto, {{"generateAction", SystemNothing}, {"generateActions", SystemNothing}}, 0);
    auto configurationProto = E.NewObject();
    DefineMethods(E, *configurationProto,
                  {{"getTestAutomationConfiguration", SystemNothing}, {"getDeviceConfiguration", SystemNothing},
                   {"setDeviceConfiguration", SystemNothing}},
                  0);
    // Each prototype has toString and valueOf of its own, with the attributes of its methods
    // (StageCapture's hidden from for..in and not deletable). A configuration is written
    // "[AutomationConfiguration]" (its valueOf is Object.prototype's, so its toString is asked);
    // the other two do nothing, as their other methods, so their objects read as undefined.
    if (const TAVMProperty* valueOf = E.ObjectProto->Members.Find(E.Key("valueOf")))
        PutProperty(E, *configurationProto, "valueOf", valueOf->Value, 0);
    DefineMethods(E, *configurationProto, {{"toString", AutomationConfigurationText}}, 0);
    DefineMethods(E, *generatorProto, {{"valueOf", SystemNothing}, {"toString", SystemNothing}}, 0);
    DefineMethods(E, *captureProto, {{"valueOf", SystemNothing}, {"toString", SystemNothing}},
                  kPropDontEnum | kPropDontDelete);
    DefineClass(E, automation, "StageCapture", EmptyConstructor, captureProto);
    DefineClass(E, automation, "ActionGenerator", EmptyConstructor, generatorProto);
    DefineClass(E, automation, "Configuration", EmptyConstructor, configurationProto);
    (void)boolean;
}
