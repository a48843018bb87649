// The class LocalConnection: connections of the movies of this player by channel name. A send is
// queued and delivered on the next frame to the connection that listens on its channel then, with
// the sender's onStatus told "status" or "error" (an error too when nothing listened on the channel
// as it was sent); nothing leaves the player. Also flash.external.ExternalInterface, whose
// container a player of files never has.
#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/media/SWFPlayerLoadXML.h"

namespace {

using TValue = TAVMValue;

// The domain of a movie played from a file.
constexpr const char* kDomain = "localhost";

// Messages waiting for the next frame beyond this many are refused, so that a movie that sends
// without end keeps a bounded queue.
constexpr size_t kMaxMessages = 4096;

struct TLocalMessage {
    TValue Sender;
    std::string Channel;
    std::string Method;
    std::vector<TValue> Args;
    bool Listened = false;   // a connection listened on the channel when the message was sent
};

// The channels listened on and the messages sent this frame, kept by the engine.
struct TLocalConnections : TAVMHostData {
    std::map<std::string, TValue> Channels;   // full channel name -> the connection listening
    std::vector<TLocalMessage> Messages;

    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        for (const auto& [name, connection] : Channels) MarkValue(connection);
        for (const TLocalMessage& message : Messages) {
            MarkValue(message.Sender);
            for (const TValue& arg : message.Args) MarkValue(arg);
        }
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

// send(name, method, args...): queues the call; false for a channel or method that is no text or
// is empty, and for the methods of the class itself.
TValue Send(TAVMCall& Call) {
    const TValue channel = Call.Arg(0), method = Call.Arg(1);
    if (channel.Kind != TValue::String || channel.Str.empty() || method.Kind != TValue::String || method.Str.empty())
        return TValue::MakeBool(false);
    static const char* const kProtected[] = {"send", "connect", "close", "allowDomain", "allowInsecureDomain", "domain"};
    for (const char* name : kProtected)
        if (LowerCase(method.Str) == LowerCase(name)) return TValue::MakeBool(false);
    TLocalConnections& registry = Registry(Call.E());
    if (registry.Messages.size() >= kMaxMessages) return TValue::MakeBool(false);
    const std::string full = FullChannel(channel.Str);
    registry.Messages.push_back({Call.This, full, method.Str, std::vector<TValue>(Call.Args.begin() + 2, Call.Args.end()),
                                 registry.Channels.count(full) > 0});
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
        E.CallMethodOf(receiver, message.Method, message.Args);
    }
}

void DefineLocalConnectionClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto proto = E.NewObject();
    DefineClass(E, Global, "LocalConnection", Constructor, proto);
    DefineMethods(E, *proto, {{"connect", Connect}, {"send", Send}, {"close", Close}, {"domain", Domain}},
                  kPropDontEnum | kPropDontDelete);

    // ExternalInterface is no class of objects: new makes a plain one.
    auto external = DefineClass(E, FlashPackage(E, Global, "external"), "ExternalInterface",
                                [](TAVMCall&) { return TValue(); }, E.NewObject());
    DefineMethods(E, *external, {{"_escapeXML", ExternalEscapeXML}}, kPropDontEnum | kPropDontDelete);
}
