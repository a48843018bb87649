// The class XMLSocket: a connection to a server, opened through the host's connector. connect
// gives false at once for a port outside 1024 to 65535; otherwise onConnect(success) follows on
// the next frame. Each message the server ends with a zero byte reaches onData (whose default,
// on the prototype, makes an XML object of it for onXML); the server closing the connection
// calls onClose, a script's close does not. send writes the value's text and a zero byte.
#include <algorithm>

#include "player/avm1/SWFPlayerAVM.h"

namespace {

using TValue = TAVMValue;

// Bounds on what a movie and its peers can make the player hold: sockets open at once, bytes
// read in one frame, and a message not yet ended (a peer that sends more closes its connection).
constexpr size_t kMaxSockets = 64;
constexpr size_t kMaxBytesPerFrame = 1u << 20;
constexpr size_t kMaxMessageBytes = 16u << 20;

struct TSocket {
    TValue Object;                                   // the XMLSocket
    std::unique_ptr<TSWFConnection> Connection;      // none: the connect failed
    bool Connected = false;                          // onConnect has been called
    std::string Pending;                             // bytes of a message not yet ended
};

struct TSockets : TAVMHostData {
    std::vector<TSocket> Open;

    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        for (const TSocket& socket : Open) MarkValue(socket.Object);
    }
};

TSockets& Sockets(TSWFPlayerEngine& E) {
    if (!E.XMLSockets) E.XMLSockets = std::make_shared<TSockets>();
    return static_cast<TSockets&>(*E.XMLSockets);
}

// The socket of Object, or Open.end().
auto SocketOf(TSockets& Sockets, const TValue& Object) {
    return std::find_if(Sockets.Open.begin(), Sockets.Open.end(),
                        [&](const TSocket& Socket) { return Socket.Object.Obj == Object.Obj; });
}

void CloseSocket(TSockets& Sockets, const TValue& Object) {
    if (auto socket = SocketOf(Sockets, Object); socket != Sockets.Open.end()) {
        if (socket->Connection) socket->Connection->Close();
        Sockets.Open.erase(socket);
    }
}

// A socket is made with its timeout, a plain value of its own: 20 seconds. The setting came with
// Flash Player 10: a socket made by an older movie has none until setTimeout gives it one.
TValue Constructor(TAVMCall& Call) {
    if (TAVMObject* self = Call.ThisObject(); self && Call.E().Version >= 10)
        PutProperty(Call.E(), *self, "timeout", TValue::MakeNumber(20000), 0);
    return TValue();
}

// connect(host, port): false for a port a socket may not use; else the connection is asked of
// the host, any earlier one of this socket closed first, and onConnect tells how it went.
TValue Connect(TAVMCall& Call) {
    const double port = Call.I.ToNumber(Call.Arg(1));
    if (Call.This.Kind != TValue::Object || !Call.This.Obj || !(port >= 1024 && port <= 65535)) return TValue::MakeBool(false);
    TSockets& sockets = Sockets(Call.E());
    CloseSocket(sockets, Call.This);
    if (sockets.Open.size() >= kMaxSockets) return TValue::MakeBool(false);
    // No host is the movie's own, which a movie played from files has as localhost.
    const TValue hostValue = Call.Arg(0);
    const std::string host = hostValue.Kind == TValue::Undefined || hostValue.Kind == TValue::Null ? std::string("localhost")
                                                                                                   : Call.String(0);
    TSocket socket;
    socket.Object = Call.This;
    if (Call.E().Connector && *Call.E().Connector) socket.Connection = (*Call.E().Connector)(host, int(port));
    sockets.Open.push_back(std::move(socket));
    return TValue::MakeBool(true);
}

// send(data): the value's text and the zero byte that ends a message.
TValue Send(TAVMCall& Call) {
    TSockets& sockets = Sockets(Call.E());
    if (auto socket = SocketOf(sockets, Call.This); socket != sockets.Open.end() && socket->Connected && socket->Connection)
        socket->Connection->Send(Call.String(0) + std::string(1, '\0'));
    return TValue();
}

// close(): the connection ends without onClose.
TValue Close(TAVMCall& Call) {
    CloseSocket(Sockets(Call.E()), Call.This);
    return TValue();
}

// onData(src): src parsed as an XML document, given to this.onXML.
TValue OnData(TAVMCall& Call) {
    TAVMInterpreter& I = Call.I;
    const TValue document = I.Construct(I.GetMember(ObjectValue(I.E.GlobalObject()), "XML"), {Call.Arg(0)});
    I.CallMethod(Call.This, "onXML", {document});
    return TValue();
}

}  // namespace

void DeliverSocketEvents(TSWFPlayerEngine& E) {
    TSockets& sockets = Sockets(E);
    // A handler may connect or close any socket: each one is found again by its object.
    std::vector<TValue> objects;
    for (const TSocket& socket : sockets.Open) objects.push_back(socket.Object);
    for (const TValue& object : objects) {
        auto socket = SocketOf(sockets, object);
        if (socket == sockets.Open.end()) continue;
        if (!socket->Connected) {
            const bool success = socket->Connection != nullptr;
            if (success) socket->Connected = true;
            else sockets.Open.erase(socket);
            E.CallMethodOf(object, "onConnect", {TValue::MakeBool(success)});
            continue;
        }
        std::string data = std::move(socket->Pending);
        socket->Pending.clear();
        const bool open = socket->Connection->Receive(data, kMaxBytesPerFrame);
        const TSWFConnection* connection = socket->Connection.get();
        // Each message ended by a zero byte, while the connection stays this socket's (a handler
        // may close it or connect again).
        size_t start = 0;
        bool current = true;
        for (size_t end = data.find('\0'); end != std::string::npos && current; end = data.find('\0', start)) {
            const std::string message = data.substr(start, end - start);
            start = end + 1;
            E.CallMethodOf(object, "onData", {TValue::MakeString(message)});
            socket = SocketOf(sockets, object);
            current = socket != sockets.Open.end() && socket->Connection.get() == connection;
        }
        if (!current) continue;
        socket->Pending = data.substr(start);
        // The server closed the connection (or sent a message past the bound, which ends it).
        if (!open || socket->Pending.size() > kMaxMessageBytes) {
            if (open) socket->Connection->Close();
            sockets.Open.erase(socket);
            E.CallMethodOf(object, "onClose", {});
        }
    }
}

namespace {

// getTimeout() and setTimeout(milliseconds): the time a connection may take, kept as the socket's
// timeout; a connection here fails at once whatever it is.
TValue GetTimeout(TAVMCall& Call) { return Call.I.GetMember(Call.This, "timeout"); }
TValue SetTimeout(TAVMCall& Call) {
    Call.I.SetMember(Call.This, "timeout", TValue::MakeNumber(Call.Number(0)));
    return TValue();
}

}  // namespace

void DefineXMLSocketClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto proto = E.NewObject();
    DefineClass(E, Global, "XMLSocket", Constructor, proto);
    // In the order the original makes them; none can be deleted.
    DefineMethods(E, *proto,
                  {{"connect", Connect}, {"send", Send}, {"close", Close}, {"onData", OnData},
                   {"getTimeout", GetTimeout}, {"setTimeout", SetTimeout}},
                  kPropDontEnum | kPropDontDelete);
}
