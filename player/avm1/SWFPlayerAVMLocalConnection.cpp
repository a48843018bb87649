// The class LocalConnection: connections of the movies of this player by channel name. A send is
// queued and delivered on the next frame to the connection that listens on its channel then, with
// the sender's onStatus told "status" or "error" (an error too when nothing listened on the channel
// as it was sent); nothing leaves the player. The arguments travel as AMF0, as between players:
// the receiver gets copies made when they were sent. Also flash.external.ExternalInterface, whose
// container a player of files never has.
#include <algorithm>
#include <cmath>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMAMF.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/media/SWFPlayerLoadXML.h"

namespace {

using TValue = TAVMValue;

// The domain of a movie played from a file.
constexpr const char* kDomain = "localhost";

// Messages waiting for the next frame beyond this many are refused, so that a movie that sends
// without end keeps a bounded queue.
constexpr size_t kMaxMessages = 4096;
// The bytes a message's arguments may take, as the original limits them.
constexpr size_t kMaxMessageBytes = 40 * 1024;

struct TLocalMessage {
    TValue Sender;
    std::string Channel;
    std::string Method;
    std::vector<TAMFValue> Args;
    bool Listened = false;   // a connection listened on the channel when the message was sent
};

// The channels listened on and the messages sent this frame, kept by the engine.
struct TLocalConnections : TAVMHostData {
    std::map<std::string, TValue> Channels;   // full channel name -> the connection listening
    std::vector<TLocalMessage> Messages;

    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        for (const auto& [name, connection] : Channels) MarkValue(connection);
        for (const TLocalMessage& message : Messages) MarkValue(message.Sender);
    }
};

TLocalConnections& Registry(TSWFPlayerEngine& E) {
    if (!E.LocalConnections) E.LocalConnections = std::make_shared<TLocalConnections>();
    return static_cast<TLocalConnections&>(*E.LocalConnections);
}

// The channel a connection name stands for: names starting with '_' as they are, others in the
// movie's domain ("name" is "localhost:name"); channel names compare in any case.
std::string FullChannel(const std::string& Name) {
    if (Name[0] == '_' || Name.find(':') != std::string::npos) return LowerCase(Name);
    return LowerCase(std::string(kDomain) + ":" + Name);
}

// The channel This listens on, or Channels.end().
auto ChannelOf(TLocalConnections& Registry, const TValue& This) {
    return std::find_if(Registry.Channels.begin(), Registry.Channels.end(),
                        [&](const auto& Entry) { return TAVMInterpreter::StrictEquals(Entry.second, This); });
}

TValue Constructor(TAVMCall& Call) {
    MarkNativeKind(Call);
    return Call.Constructing ? Call.This : TValue();
}

// connect(name): listens on the channel; false for a name that is no text, is empty or has a
// domain, when this already listens, or when another connection has the channel.
TValue Connect(TAVMCall& Call) {
    if (!Call.ThisObject() || Call.Arg(0).Kind != TValue::String) return TValue::MakeBool(false);
    const std::string name = Call.Arg(0).Str;
    if (name.empty() || name.find(':') != std::string::npos) return TValue::MakeBool(false);
    TLocalConnections& registry = Registry(Call.E());
    if (ChannelOf(registry, Call.This) != registry.Channels.end()) return TValue::MakeBool(false);
    if (!registry.Channels.emplace(FullChannel(name), Call.This).second) return TValue::MakeBool(false);
    return TValue::MakeBool(true);
}

TValue Close(TAVMCall& Call) {
    TLocalConnections& registry = Registry(Call.E());
    if (auto found = ChannelOf(registry, Call.This); found != registry.Channels.end()) registry.Channels.erase(found);
    return TValue();
}

TValue Domain(TAVMCall&) { return TValue::MakeString(kDomain); }

// send(name, method, args...): queues the call with copies of the arguments; false for a channel
// or method that is no text or is empty, for the methods of the class itself, and for arguments
// beyond the size a message may have.
TValue Send(TAVMCall& Call) {
    const TValue channel = Call.Arg(0), method = Call.Arg(1);
    if (channel.Kind != TValue::String || channel.Str.empty() || method.Kind != TValue::String || method.Str.empty())
        return TValue::MakeBool(false);
    static const char* const kProtected[] = {"send",   "connect", "close",   "allowDomain", "allowInsecureDomain",
                                             "domain", "onStatus"};
    for (const char* name : kProtected)
        if (LowerCase(method.Str) == LowerCase(name)) return TValue::MakeBool(false);
    TLocalConnections& registry = Registry(Call.E());
    if (registry.Messages.size() >= kMaxMessages) return TValue::MakeBool(false);
    TAMFScriptWriter writer{Call.I, true, kMaxMessageBytes};
    std::vector<TAMFValue> args;
    TBytes bytes;
    for (size_t i = 2; i < Call.Args.size() && !writer.Over && bytes.size() <= kMaxMessageBytes; ++i) {
        args.push_back(writer.Value(Call.Args[i]));
        WriteAMF0(args.back(), bytes);
    }
    if (writer.Over || bytes.size() > kMaxMessageBytes) return TValue::MakeBool(false);
    const std::string full = FullChannel(channel.Str);
    registry.Messages.push_back({Call.This, full, method.Str, std::move(args), registry.Channels.count(full) > 0});
    return TValue::MakeBool(true);
}

// The status object onStatus is called with.
TValue StatusInfo(TSWFPlayerEngine& E, const char* Level) {
    auto info = E.NewObject();
    PutProperty(E, *info, "level", TValue::MakeString(Level), 0);
    return ObjectValue(info);
}

// ExternalInterface._escapeXML(value): the value as text with & < > " ' written as entities;
// null for nothing given or empty text.
TValue ExternalEscapeXML(TAVMCall& Call) {
    if (Call.Args.empty()) return NullValue();
    const std::string text = Call.String(0);
    return text.empty() ? NullValue() : TValue::MakeString(EscapeXML(text));
}

// _unescapeXML(text): the entities written back as the characters they stand for; null as
// _escapeXML gives it.
TValue ExternalUnescapeXML(TAVMCall& Call) {
    if (Call.Args.empty()) return NullValue();
    const std::string text = Call.String(0);
    return text.empty() ? NullValue() : TValue::MakeString(DecodeEntities(text));
}
TValue ExternalNothing(TAVMCall&) { return TValue(); }

// The serialisation ExternalInterface's calls use, as its helper methods give it: a value as
// <undefined/>, <null/>, <true/>, <false/>, <number>n</number>, <string>escaped</string>, an
// object with a length as <array> of <property id="i"> elements, others as <object> of one
// <property id="name"> each in for..in order; functions (and clips) are <null/>. Nesting deeper
// than kMaxXMLDepth, and text past kMaxXMLText, ends what is written there, so that an object
// that holds itself or a huge length costs a bounded time.
constexpr int kMaxXMLDepth = 64;
constexpr size_t kMaxXMLText = size_t(4) << 20;

struct TXMLWriter {
    TAVMInterpreter& I;
    std::string Text;
    int Depth = 0;

    bool Full() const { return Text.size() >= kMaxXMLText || Depth > kMaxXMLDepth; }
    // The length of an object (or a string) as a count of elements to write.
    size_t Count(const TValue& Value) {
        const double length = I.ToNumber(I.GetMember(Value, "length"));
        return std::isfinite(length) && length > 0 ? size_t(std::min(length, 1e9)) : 0;
    }
    void Write(const TValue& Value) {
        switch (Value.Kind) {
            case TValue::Undefined: Text += "<undefined/>"; return;
            case TValue::Null: Text += "<null/>"; return;
            case TValue::Boolean: Text += Value.Bool ? "<true/>" : "<false/>"; return;
            case TValue::Number: Text += "<number>" + I.ToString(Value) + "</number>"; return;
            case TValue::String: {
                // Empty text escapes to null, which the concatenation writes as "null".
                const std::string text = I.ToString(Value);
                Text += "<string>" + (text.empty() ? std::string("null") : EscapeXML(text)) + "</string>";
                return;
            }
            default: break;
        }
        // A function, and an object that equals null (one with no valueOf, as a node's
        // attributes, which have no prototype), are written as null.
        if (Value.Kind != TValue::Object || !Value.Obj || Value.Obj->IsFunction() || I.AbstractEquals(Value, NullValue())) {
            Text += "<null/>";
            return;
        }
        if (I.GetMember(Value, "length").Kind != TValue::Undefined) WriteArray(Value);
        else WriteObject(Value);
    }
    void WriteArray(const TValue& Value) {
        Text += "<array>";
        ++Depth;
        for (size_t i = 0, count = Count(Value); i < count && !Full(); ++i) {
            Text += "<property id=\"" + std::to_string(i) + "\">";
            Write(I.GetMember(Value, std::to_string(i)));
            Text += "</property>";
        }
        --Depth;
        Text += "</array>";
    }
    void WriteObject(const TValue& Value) {
        Text += "<object>";
        ++Depth;
        for (const std::string& name : I.EnumerableNames(Value)) {
            if (Full()) break;
            Text += "<property id=\"" + name + "\">";
            Write(I.GetMember(Value, name));
            Text += "</property>";
        }
        --Depth;
        Text += "</object>";
    }
    // A call's arguments: every element but the first (the function's name).
    void WriteArguments(const TValue& Value) {
        Text += "<arguments>";
        ++Depth;
        for (size_t i = 1, count = Count(Value); i < count && !Full(); ++i) Write(I.GetMember(Value, std::to_string(i)));
        --Depth;
        Text += "</arguments>";
    }
};

// _toXML, _arrayToXML, _objectToXML and _argumentsToXML: the text one of the writer's forms makes
// of the first argument.
template <void (TXMLWriter::*WriteForm)(const TValue&)>
TValue ExternalWriteXML(TAVMCall& Call) {
    TXMLWriter writer{Call.I, {}};
    (writer.*WriteForm)(Call.Arg(0));
    return TValue::MakeString(std::move(writer.Text));
}

// And back: an XML node of that form (its nodeName, firstChild and childNodes) as a value. A
// number or string is its first child converted (a string's entities decoded); array and object nodes give each
// <property> child's value under its id; an arguments node its children's values in order; a
// class node the class it names; an unknown name undefined.
TValue NodeToAS(TAVMInterpreter& I, const TValue& Node, int Depth);

// The child nodes of Node, each handed to Take, as far as the depth bound allows.
template <typename TTake>
void EachChild(TAVMInterpreter& I, const TValue& Node, int Depth, TTake Take) {
    if (Depth > kMaxXMLDepth) return;
    const TValue children = I.GetMember(Node, "childNodes");
    if (children.Kind != TValue::Object || !children.Obj) return;
    const double length = I.ToNumber(I.GetMember(children, "length"));
    for (double i = 0; std::isfinite(length) && i < std::min(length, 1e6); ++i) Take(I.GetMember(children, I.ToString(TValue::MakeNumber(i))));
}

TValue NodesToAS(TAVMInterpreter& I, const TValue& Node, const std::shared_ptr<TAVMObject>& Result, int Depth) {
    const TValue result = ObjectValue(Result);
    EachChild(I, Node, Depth, [&](const TValue& Child) {
        const TValue id = I.GetMember(I.GetMember(Child, "attributes"), "id");
        I.SetMember(result, I.ToString(id), NodeToAS(I, I.GetMember(Child, "firstChild"), Depth + 1));
    });
    return result;
}

TValue NodeToAS(TAVMInterpreter& I, const TValue& Node, int Depth) {
    // The name is compared by its valueOf: a String object's text counts, an object's toString not.
    TValue name = I.GetMember(Node, "nodeName");
    if (name.Kind == TValue::Object && name.Obj) name = I.CallMethod(name, "valueOf", {});
    const auto is = [&](const char* Text) { return name.Kind != TValue::Object && I.AbstractEquals(name, TValue::MakeString(Text)); };
    // A number is read from its node's text: the text node itself is an object, which converts
    // through valueOf alone.
    if (is("number")) return TValue::MakeNumber(I.ToNumber(TValue::MakeString(I.ToString(I.GetMember(Node, "firstChild")))));
    if (is("string")) return TValue::MakeString(DecodeEntities(I.ToString(I.GetMember(Node, "firstChild"))));
    if (is("false")) return TValue::MakeBool(false);
    if (is("true")) return TValue::MakeBool(true);
    if (is("null")) return NullValue();
    if (is("array")) return NodesToAS(I, Node, NewArray(I.E).Obj, Depth);
    if (is("object")) return NodesToAS(I, Node, I.E.NewObject(), Depth);
    // A class node names the class as a script would: the variable its first child's text names.
    if (is("class")) {
        TScope scope;
        return I.GetVariable(I.ToString(I.GetMember(Node, "firstChild")), scope);
    }
    return TValue();
}

TValue ExternalToAS(TAVMCall& Call) { return NodeToAS(Call.I, Call.Arg(0), 0); }
TValue ExternalArrayToAS(TAVMCall& Call) { return NodesToAS(Call.I, Call.Arg(0), NewArray(Call.E()).Obj, 0); }
TValue ExternalObjectToAS(TAVMCall& Call) { return NodesToAS(Call.I, Call.Arg(0), Call.E().NewObject(), 0); }
TValue ExternalArgumentsToAS(TAVMCall& Call) {
    const TValue result = NewArray(Call.E());
    EachChild(Call.I, Call.Arg(0), 0, [&](const TValue& Child) {
        Call.I.CallMethod(result, "push", {NodeToAS(Call.I, Child, 1)});
    });
    return result;
}

}  // namespace

void DeliverLocalMessages(TSWFPlayerEngine& E) {
    if (!E.LocalConnections) return;
    // Messages sent while these are delivered wait for the next frame.
    std::vector<TLocalMessage> messages = std::move(Registry(E).Messages);
    Registry(E).Messages.clear();
    for (TLocalMessage& message : messages) {
        // The connection listening when the message arrives takes it.
        const auto& channels = Registry(E).Channels;
        const auto found = channels.find(message.Channel);
        if (!message.Listened || found == channels.end()) {
            E.CallMethodOf(message.Sender, "onStatus", {StatusInfo(E, "error")});
            continue;
        }
        const TValue receiver = found->second;
        E.CallMethodOf(message.Sender, "onStatus", {StatusInfo(E, "status")});
        TAVMInterpreter interpreter(E, "/");
        TAMFScriptReader reader{interpreter};
        std::vector<TValue> args;
        for (const TAMFValue& arg : message.Args) args.push_back(reader.Value(arg));
        E.CallMethodOf(receiver, message.Method, args);
    }
}

void DefineLocalConnectionClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto proto = E.NewObject();
    DefineClass(E, Global, "LocalConnection", Constructor, proto);
    DefineMethods(E, *proto, {{"connect", Connect}, {"send", Send}, {"close", Close}, {"domain", Domain}},
                  kPropDontEnum | kPropDontDelete);
    // isPerUser, read-only: connection names here are always the user's own, so it has nothing
    // to tell.
    DefineAccessor(E, *proto, "isPerUser", [](TAVMCall&) { return TValue(); }, nullptr, kPropDontEnum | kPropDontDelete);

    // ExternalInterface is no class of objects: new makes a plain one. Its members are its own,
    // seen from SWF 8 on. There is no page around the player: it is not available, a callback is
    // not added, a call gives null, and the script side of the bridge does nothing.
    TAVMObject& package = FlashPackage(E, Global, "external");
    auto external = DefineClass(E, package, "ExternalInterface", [](TAVMCall&) { return TValue(); }, E.NewObject());
    package.Members.Find(E.Key("ExternalInterface"))->Flags = 0;
    // The members in the order the original makes them, none of them to be changed or deleted.
    const uint8_t flags = kPropDontEnum | kPropDontDelete | kPropReadOnly;
    DefineMethods(E, *external,
                  {{"_initJS", ExternalNothing},
                   {"_objectID", ExternalNothing},
                   {"_addCallback", ExternalNothing},
                   {"_evalJS", ExternalNothing},
                   {"_callOut", ExternalNothing},
                   {"_escapeXML", ExternalEscapeXML},
                   {"_unescapeXML", ExternalUnescapeXML},
                   {"_jsQuoteString", ExternalNothing},
                   {"_useSetReturnValueHack", ExternalNothing}},
                  flags);
    PutProperty(E, *external, "available", TValue::MakeBool(false), flags);
    DefineMethods(E, *external,
                  {{"addCallback", [](TAVMCall&) { return TValue::MakeBool(false); }},
                   {"call", [](TAVMCall&) { return NullValue(); }},
                   {"_callIn", ExternalNothing},
                   {"_arrayToXML", ExternalWriteXML<&TXMLWriter::WriteArray>},
                   {"_argumentsToXML", ExternalWriteXML<&TXMLWriter::WriteArguments>},
                   {"_objectToXML", ExternalWriteXML<&TXMLWriter::WriteObject>},
                   {"_toXML", ExternalWriteXML<&TXMLWriter::Write>},
                   {"_objectToAS", ExternalObjectToAS},
                   {"_arrayToAS", ExternalArrayToAS},
                   {"_toAS", ExternalToAS},
                   {"_argumentsToAS", ExternalArgumentsToAS},
                   {"_arrayToJS", ExternalNothing},
                   {"_objectToJS", ExternalNothing},
                   {"_toJS", ExternalNothing}},
                  flags);
    for (auto& [key, property] : external->Members.Items())
        property.Flags |= key == "prototype" || key == "constructor" || key == "__proto__" ? kPropReadOnly : 4096;
}
