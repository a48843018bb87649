// The class XMLSocket: a connection to a server that a player of files never opens. connect fails
// at once (false) and no event follows; send and close do nothing. Its prototype has the methods
// and the default onData, which makes an XML object of the text that came and hands it to onXML;
// onXML, onConnect and onClose are the script's own.
#include "player/avm1/SWFPlayerAVM.h"

namespace {

using TValue = TAVMValue;

TValue Constructor(TAVMCall&) { return TValue(); }

// connect(host, port): false, the connection failing at once.
TValue Connect(TAVMCall&) { return TValue::MakeBool(false); }

// send(data), close(): nothing to send to or close.
TValue Nothing(TAVMCall&) { return TValue(); }

// onData(src): src parsed as an XML document, given to this.onXML.
TValue OnData(TAVMCall& Call) {
    TAVMInterpreter& I = Call.I;
    const TValue document = I.Construct(I.GetMember(ObjectValue(I.E.GlobalObject()), "XML"), {Call.Arg(0)});
    I.CallMethod(Call.This, "onXML", {document});
    return TValue();
}

}  // namespace

void DefineXMLSocketClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto proto = E.NewObject();
    DefineClass(E, Global, "XMLSocket", Constructor, proto);
    DefineMethods(E, *proto, {{"connect", Connect}, {"send", Nothing}, {"close", Nothing}, {"onData", OnData}});
}
