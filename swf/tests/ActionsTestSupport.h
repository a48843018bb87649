// Helpers shared by the action tests: byte strings written as hex, writing and reading action
// lists, and the XML element of an action as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/tests/SWFTestSupport.h"
#include "testsupport/TestSupport.h"
#include "xml/XMLDoc.h"

namespace actionstest {

using swftest::Bytes;
using swftest::StreamBytes;
using swftest::operator+;

using testsupport::Hex;
using testsupport::ToHex;

// A string's bytes followed by its zero byte.
inline Bytes Z(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// The records of every entry in order, as a DoAction body holds them (without the end action).
inline Bytes WriteList(TSWFActionList& list) {
    TMemoryStream out;
    TBitsEngine BE(out);
    for (TSWFAction* action : list) action->WriteToStream(BE);
    return StreamBytes(out);
}

inline Bytes WriteAction(TSWFAction& action) {
    TMemoryStream out;
    TBitsEngine BE(out);
    action.WriteToStream(BE);
    return StreamBytes(out);
}

// Reads a list from bytes followed by bytes of something else, which the reader must not touch.
inline std::unique_ptr<TSWFActionList> ReadList(const Bytes& bytes) {
    TMemoryStream in;
    Bytes padded = bytes + Hex("EE EE EE EE EE EE EE EE");
    in.WriteBuffer(padded.data(), static_cast<int64_t>(padded.size()));
    in.SetPosition(0);
    TBitsEngine BE(in);
    auto list = std::make_unique<TSWFActionList>();
    ReadActionList(BE, *list, static_cast<int64_t>(bytes.size()));
    return list;
}

// The action's XML element as text.
inline std::string XMLOf(TSWFAction& action) {
    TXMLDocument doc;
    IXMLNode root = doc.AddChild("DoAction");
    return action.AddToXML(root).XML();
}

// Writes the action's XML form, passes it through text and reads it into a new object of the
// class that the element names.
inline std::unique_ptr<TSWFAction> XMLRoundTrip(TSWFAction& action) {
    TXMLDocument written;
    action.AddToXML(written.AddChild("DoAction"));
    TXMLDocument read;
    read.LoadFromXML(written.SaveToXML());
    IXMLNode node = read.DocumentElement().ChildNodes()[0];
    auto copy = ActionCodeToObject(static_cast<int16_t>(ActionCodeByName(node.NodeName())));
    if (copy) copy->ReadFromXML(node);
    return copy;
}

}  // namespace actionstest
