#include "swf/SWFObjectsRaw.h"


#include "rtl/SysUtils.h"
#include "swf/SWFStrings.h"

namespace {

// The data block of a raw or binary-data tag in the XML form: a data file of kind "notident" when
// the settings keep that kind outside, else hexadecimal text. Raw tags mark their data file with
// their real code ("notident3_91.dat"), so that files of different records are told apart.
void WriteBlockXML(IXMLNode& Node, TXMLReadWriteSettings& Settings, const TBytes& Data,
                   const std::string& NameSuffix) {
    if (!Data.empty() && XMLDataToFile(Settings, dkNotIdent)) {
        std::string name = Settings.MakeDataFileName(dkNotIdent);
        const std::string& extension = Settings.Extension;
        size_t insertAt = name.size();
        if (!extension.empty() && name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            insertAt = name.size() - extension.size();
        name.insert(insertAt, NameSuffix);
        const std::string path = Settings.GetDataDir(dkNotIdent) + name;
        if (FileExists(path)) DeleteFile(path);
        TMemoryStream content;
        content.WriteBuffer(Data.data(), int64_t(Data.size()));
        // Written whole or not at all.
        content.SaveToFile(path);
        Node.SetAttribute("File", Settings.GetRelativeDataDir(dkNotIdent) + name);
    } else {
        Node.SetText(BytesToHex(Data.data(), Data.size()));
    }
}

// A "File" attribute names the block's data file (a missing file leaves the block as it was);
// otherwise non-empty element text holds it in hexadecimal.
void ReadBlockXML(const IXMLNode& Node, const TXMLReadWriteSettings& Settings, TBytes& Data) {
    if (Node.HasAttribute("File")) {
        ReadXMLDataFile(Settings, dkNotIdent, Node.Attributes("File").AsString(), Data);
        return;
    }
    const std::string text = Node.Text();
    if (!text.empty()) Data = HexToBytes(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSWFByteCodeTag

void TSWFByteCodeTag::Assign(const TBasedSWFObject& Source) {
    TSWFDataObject::Assign(Source);
    const auto& source = AssignSource<TSWFByteCodeTag>(Source);
    RealTagID = source.RealTagID;
    ErrorText = source.ErrorText;
}

void TSWFByteCodeTag::WriteToStream(TBitsEngine& BE) {
    // The record header holds the code in 10 bits.
    if (RealTagID > 1023)
        throw EWriteError(Format("Raw tag: the code %d does not fit a tag record", RealTagID));
    // The base writes the record under TagID; it runs under the real code and TagID comes back
    // even when the body writer raises.
    struct TagIDSwap {
        uint16_t& TagID;
        uint16_t Saved;
        ~TagIDSwap() { TagID = Saved; }
    } swap{TagID, TagID};
    TagID = RealTagID;
    TSWFObject::WriteToStream(BE);
}

void TSWFByteCodeTag::ReadFromStream(TBitsEngine& BE) {
    BE.FlushBits(false);
    Data = ReadDataBlock(BE, BodySize);
}

void TSWFByteCodeTag::WriteTagBody(TBitsEngine& BE) {
    if (!Data.empty()) BE.WriteChars(Data.data(), DataSize());
}

void TSWFByteCodeTag::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    if (Node.HasAttribute("RealTagID")) {
        const int32_t code = Node.Attributes("RealTagID").AsInteger();
        if (code < 0 || code > 1023)
            throw EConvertError(Format("Raw tag: \"RealTagID\" %d is not a tag code", code));
        RealTagID = uint16_t(code);
    }
    if (Node.HasAttribute("ErrorText")) ErrorText = PercentUnescape(Node.Attributes("ErrorText").AsString());
    ReadBlockXML(Node, Settings, Data);
}

void TSWFByteCodeTag::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("RealTagID", RealTagID);
    if (!ErrorText.empty()) Node.SetAttribute("ErrorText", PercentEscape(ErrorText));
    WriteBlockXML(Node, Settings, Data, "_" + IntToStr(RealTagID));
}

// ---------------------------------------------------------------------------------------------
// TSWFDefineBinaryData

void TSWFDefineBinaryData::Assign(const TBasedSWFObject& Source) {
    TSWFDataObject::Assign(Source);
    CharacterID = AssignSource<TSWFDefineBinaryData>(Source).CharacterID;
}

// CharacterID UI16, reserved UI32, the payload to the end of the body.
void TSWFDefineBinaryData::ReadFromStream(TBitsEngine& BE) {
    BE.FlushBits(false);
    TStream& stream = *BE.Stream;
    const int64_t available = stream.Size() - stream.Position();
    if (BodySize < 6 || available < 6)
        throw EReadError(Format("DefineBinaryData: a body of %d bytes ends before its 6 header bytes",
                                int64_t(BodySize) < available ? int64_t(BodySize) : available));
    CharacterID = BE.ReadWord();
    BE.ReadDWord();
    Data = ReadDataBlock(BE, int64_t(BodySize) - 6);
}

void TSWFDefineBinaryData::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteInteger(0);
    WriteData(BE);
}

void TSWFDefineBinaryData::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    CharacterID = uint16_t(Node.Attributes("ID").AsInteger());
    ReadBlockXML(Node, Settings, Data);
}

void TSWFDefineBinaryData::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("ID", CharacterID);
    WriteBlockXML(Node, Settings, Data, "");
}
