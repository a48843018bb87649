#include "swf/SWFObjectsFrame.h"

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

namespace {

// The fields of these tags have fixed sizes: a body too short for them is the tag's error, and the
// reader never takes bytes of the next record.
void NeedBody(uint32_t BodySize, uint32_t Needed) {
    if (BodySize < Needed) throw EReadError(SReadError);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RemoveObject: UI16 character id, UI16 depth

void TSWFRemoveObject::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFRemoveObject>(Source);
    CharacterID = source.CharacterID;
    Depth = source.Depth;
}

void TSWFRemoveObject::ReadFromStream(TBitsEngine& BE) {
    NeedBody(BodySize, 4);
    CharacterID = BE.ReadWord();
    Depth = BE.ReadWord();
}

void TSWFRemoveObject::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteWord(Depth);
}

void TSWFRemoveObject::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // Both attributes are always written, so both are required.
    CharacterID = uint16_t(Node.Attributes("ID").AsInteger());
    Depth = uint16_t(Node.Attributes("Depth").AsInteger());
}

void TSWFRemoveObject::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", int(CharacterID));
    Node.SetAttribute("Depth", int(Depth));
}

// ---------------------------------------------------------------------------------------------
// RemoveObject2: UI16 depth

void TSWFRemoveObject2::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    Depth = AssignSource<TSWFRemoveObject2>(Source).Depth;
}

void TSWFRemoveObject2::ReadFromStream(TBitsEngine& BE) {
    NeedBody(BodySize, 2);
    Depth = BE.ReadWord();
}

void TSWFRemoveObject2::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(Depth);
}

void TSWFRemoveObject2::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Depth = uint16_t(Node.Attributes("Depth").AsInteger());
}

void TSWFRemoveObject2::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("Depth", int(Depth));
}
