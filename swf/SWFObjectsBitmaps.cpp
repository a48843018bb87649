#include "swf/SWFObjectsBitmaps.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "rtl/Variants.h"
#include "swf/SWFXMLTools.h"

namespace {

// Fixed fields of a body: a body shorter than them is the tag's error.
void NeedBody(uint32_t BodySize, uint32_t Needed, const char* TagName) {
    if (BodySize < Needed) throw EReadError(Format("%s: the tag body is too short", TagName));
}

bool StartsWith(const TBytes& Block, std::initializer_list<uint8_t> Prefix) {
    return Block.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Block.begin());
}

// PNG and GIF data, which players from version 8 on take in the JPEG tags. It carries no JPEG
// wrapper and is kept and written whole.
bool IsPNGOrGIF(const TBytes& Block) {
    return StartsWith(Block, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||
           StartsWith(Block, {'G', 'I', 'F', '8'});
}

// The JPEG part of a body as the block kept in memory. FF D9 FF D8 (the erroneous header older
// files put first): the rest, which starts with the stream's own SOI. Otherwise the part is the
// stream itself: it loses its first (SOI) and last (EOI) two bytes, which the writer adds back.
TBytes ReadJPEGPart(TBitsEngine& BE, int64_t Length) {
    TBytes part = ReadDataBlock(BE, Length);
    if (IsPNGOrGIF(part)) return part;
    if (part.size() < 4) return {};
    if (StartsWith(part, {0xFF, 0xD9, 0xFF, 0xD8})) {
        part.erase(part.begin(), part.begin() + 4);
    } else {
        part.resize(part.size() - 2);
        part.erase(part.begin(), part.begin() + 2);
    }
    return part;
}

// The JPEG part from the tag's handler, or the block with its wrapper: a block that starts with
// its own SOI gets the FF D9 FF D8 header, any other JPEG block SOI and EOI around it. An empty
// block writes nothing.
void WriteJPEGPart(TSWFDataObject& Tag, TBitsEngine& BE) {
    if (Tag.OnDataWrite) {
        Tag.OnDataWrite(Tag, BE);
        return;
    }
    const TBytes& block = Tag.Data;
    if (block.empty()) return;
    if (IsPNGOrGIF(block)) {
        BE.WriteChars(block.data(), Tag.DataSize());
    } else if (StartsWith(block, {0xFF, 0xD8})) {
        const uint8_t header[4] = {0xFF, 0xD9, 0xFF, 0xD8};
        BE.WriteChars(header, 4);
        BE.WriteChars(block.data(), Tag.DataSize());
    } else {
        const uint8_t soi[2] = {0xFF, 0xD8};
        const uint8_t eoi[2] = {0xFF, 0xD9};
        BE.WriteChars(soi, 2);
        BE.WriteChars(block.data(), Tag.DataSize());
        BE.WriteChars(eoi, 2);
    }
}

// A block as the element's own text (hexadecimal) or as a data file.
void WriteBlockXML(IXMLNode Node, TXMLReadWriteSettings& Settings, const TBytes& Block) {
    if (XMLDataToFile(Settings, dkImage))
        Node.SetAttribute("File", WriteXMLDataFile(Settings, dkImage, {Block}));
    else
        Node.SetText(BytesToHex(Block.data(), Block.size()));
}

void ReadBlockXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings, TBytes& Block) {
    if (Node.HasAttribute("File")) {
        ReadXMLDataFile(Settings, dkImage, Node.Attributes("File").AsString(), Block);
        return;
    }
    const std::string text = Node.Text();
    if (!text.empty()) Block = HexToBytes(text);
}

// A block as a child element holding hexadecimal text.
void WriteChildHex(IXMLNode Node, const std::string& Name, const TBytes& Block) {
    Node.AddChild(Name).SetText(BytesToHex(Block.data(), Block.size()));
}

void ReadChildHex(const IXMLNode& Node, const std::string& Name, TBytes& Block) {
    const IXMLNode child = Node.ChildNodes().FindNode(Name);
    if (child) Block = HexToBytes(child.Text());
}

uint16_t CharacterIDFromXML(const IXMLNode& Node) {
    return uint16_t(Node.Attributes("ID").AsInteger());
}

const std::array<const char*, 3> LosslessFormatNames = {"8bit", "15bit", "24bit"};

// The name of a lossless format as each tag writes it; formats without a name write "".
std::string LosslessFormatName(uint16_t TagID, uint8_t Format) {
    if (TagID == 36) {
        if (Format == 3) return "8bit";
        if (Format == 5) return "32bit";
        return "";
    }
    if (Format >= 3 && Format <= 5) return LosslessFormatNames[Format - 3];
    return "";
}

uint8_t LosslessFormatByName(const std::string& Name) {
    if (SameText(Name, "32bit")) return 5;
    const int32_t index = TextIndexInPCharArray(Name, LosslessFormatNames);
    return index >= 0 ? uint8_t(index + 3) : 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The image tag base

void TSWFImageTag::Assign(const TBasedSWFObject& Source) {
    TSWFDataObject::Assign(Source);
    CharacterID = AssignSource<TSWFImageTag>(Source).CharacterID;
}

// ---------------------------------------------------------------------------------------------
// DefineBits, DefineBitsJPEG2: UI16 CharacterID, JPEG part

void TSWFDefineBits::ReadFromStream(TBitsEngine& BE) {
    NeedBody(BodySize, 2, "DefineBits");
    CharacterID = BE.ReadWord();
    Data = ReadJPEGPart(BE, int64_t(BodySize) - 2);
}

void TSWFDefineBits::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    WriteJPEGPart(*this, BE);
}

void TSWFDefineBits::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    CharacterID = CharacterIDFromXML(Node);
    ReadBlockXML(Node, Settings, Data);
}

void TSWFDefineBits::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("ID", CharacterID);
    if (!Data.empty()) WriteBlockXML(Node, Settings, Data);
}

// ---------------------------------------------------------------------------------------------
// JPEGTables: the JPEG part alone

void TSWFJPEGTables::ReadFromStream(TBitsEngine& BE) {
    Data = ReadJPEGPart(BE, BodySize);
}

void TSWFJPEGTables::WriteTagBody(TBitsEngine& BE) {
    WriteJPEGPart(*this, BE);
}

void TSWFJPEGTables::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    ReadBlockXML(Node, Settings, Data);
}

void TSWFJPEGTables::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    if (!Data.empty()) WriteBlockXML(Node, Settings, Data);
}

// ---------------------------------------------------------------------------------------------
// DefineBitsJPEG3: UI16 CharacterID, UI32 AlphaDataOffset (length of the JPEG part), JPEG part,
// alpha part (the rest of the body)

void TSWFDefineBitsJPEG3::Assign(const TBasedSWFObject& Source) {
    TSWFDefineBitsJPEG2::Assign(Source);
    const auto& source = AssignSource<TSWFDefineBitsJPEG3>(Source);
    OnAlphaDataWrite = source.OnAlphaDataWrite;
    if (OnAlphaDataWrite)
        AlphaData.clear();
    else
        AlphaData = source.AlphaData;
}

void TSWFDefineBitsJPEG3::ReadFromStream(TBitsEngine& BE) {
    NeedBody(BodySize, 6, "DefineBitsJPEG3");
    CharacterID = BE.ReadWord();
    const uint32_t alphaDataOffset = BE.ReadDWord();
    const uint32_t rest = BodySize - 6;
    if (alphaDataOffset > rest)
        throw EReadError(Format("DefineBitsJPEG3: the JPEG data (%u bytes) runs past the end of the tag",
                                alphaDataOffset));
    Data = ReadJPEGPart(BE, alphaDataOffset);
    AlphaData = ReadDataBlock(BE, int64_t(rest) - alphaDataOffset);
}

void TSWFDefineBitsJPEG3::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    TStream& stream = *BE.Stream;
    const int64_t offsetPosition = stream.Position();
    BE.WriteDWord(0);
    WriteJPEGPart(*this, BE);
    BE.FlushBits(true);
    const int64_t end = stream.Size();
    const int64_t jpegLength = end - offsetPosition - 4;
    if (jpegLength > int64_t(std::numeric_limits<uint32_t>::max()))
        throw EWriteError("DefineBitsJPEG3: the JPEG data is larger than 4 GiB");
    stream.Seek(offsetPosition, TSeekOrigin::soBeginning);
    BE.WriteDWord(uint32_t(jpegLength));
    stream.Seek(0, TSeekOrigin::soEnd);
    if (OnAlphaDataWrite)
        OnAlphaDataWrite(*this, BE);
    else if (!AlphaData.empty())
        BE.WriteChars(AlphaData.data(), AlphaDataSize());
}

void TSWFDefineBitsJPEG3::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    CharacterID = CharacterIDFromXML(Node);
    if (Node.HasAttribute("File")) {
        const int32_t alphaSize = Node.Attributes("Alpha").AsInteger();
        TBytes content;
        if (!ReadXMLDataFile(Settings, dkImage, Node.Attributes("File").AsString(), content)) return;
        if (alphaSize < 0 || size_t(alphaSize) > content.size())
            throw EReadError(Format("DefineBitsJPEG3: \"Alpha\" (%d) does not fit the data file", alphaSize));
        const auto split = content.end() - alphaSize;
        AlphaData.assign(split, content.end());
        content.erase(split, content.end());
        Data = std::move(content);
        return;
    }
    ReadChildHex(Node, "Data", Data);
    ReadChildHex(Node, "AlphaData", AlphaData);
}

void TSWFDefineBitsJPEG3::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("ID", CharacterID);
    // The JPEG data is written whether or not there is an alpha plane.
    if (Data.empty()) return;
    if (XMLDataToFile(Settings, dkImage)) {
        Node.SetAttribute("File", WriteXMLDataFile(Settings, dkImage, {Data, AlphaData}));
        Node.SetAttribute("Alpha", AlphaDataSize());
    } else {
        WriteChildHex(Node, "Data", Data);
        if (!AlphaData.empty()) WriteChildHex(Node, "AlphaData", AlphaData);
    }
}

// ---------------------------------------------------------------------------------------------
// DefineBitsLossless, DefineBitsLossless2: UI16 CharacterID, UI8 BitmapFormat, UI16 BitmapWidth,
// UI16 BitmapHeight, UI8 BitmapColorTableSize (format 3 only), the zlib data

void TSWFDefineBitsLossless::Assign(const TBasedSWFObject& Source) {
    TSWFImageTag::Assign(Source);
    const auto& source = AssignSource<TSWFDefineBitsLossless>(Source);
    BitmapColorTableSize = source.BitmapColorTableSize;
    BitmapFormat = source.BitmapFormat;
    BitmapHeight = source.BitmapHeight;
    BitmapWidth = source.BitmapWidth;
}

void TSWFDefineBitsLossless::ReadFromStream(TBitsEngine& BE) {
    NeedBody(BodySize, 7, "DefineBitsLossless");
    CharacterID = BE.ReadWord();
    BitmapFormat = BE.ReadByte();
    BitmapWidth = BE.ReadWord();
    BitmapHeight = BE.ReadWord();
    uint32_t consumed = 7;
    if (BitmapFormat == fmtColorMapped) {
        NeedBody(BodySize, 8, "DefineBitsLossless");
        BitmapColorTableSize = BE.ReadByte();
        consumed = 8;
    }
    Data = ReadDataBlock(BE, int64_t(BodySize) - consumed);
}

void TSWFDefineBitsLossless::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteByte(BitmapFormat);
    BE.WriteWord(BitmapWidth);
    BE.WriteWord(BitmapHeight);
    if (BitmapFormat == fmtColorMapped) BE.WriteByte(BitmapColorTableSize);
    WriteData(BE);
}

void TSWFDefineBitsLossless::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    CharacterID = CharacterIDFromXML(Node);
    BitmapWidth = uint16_t(Node.Attributes("Width").AsInteger());
    BitmapHeight = uint16_t(Node.Attributes("Height").AsInteger());
    BitmapFormat = LosslessFormatByName(Node.Attributes("BitmapFormat").AsString());
    if (BitmapFormat == fmtColorMapped && Node.HasAttribute("BitmapColorTableSize"))
        BitmapColorTableSize = uint8_t(Node.Attributes("BitmapColorTableSize").AsInteger());
    if (Node.HasAttribute("File"))
        ReadXMLDataFile(Settings, dkImage, Node.Attributes("File").AsString(), Data);
    else
        ReadChildHex(Node, "Data", Data);
}

void TSWFDefineBitsLossless::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("ID", CharacterID);
    Node.SetAttribute("Width", BitmapWidth);
    Node.SetAttribute("Height", BitmapHeight);
    Node.SetAttribute("BitmapFormat", LosslessFormatName(TagID, BitmapFormat));
    if (BitmapFormat == fmtColorMapped) Node.SetAttribute("BitmapColorTableSize", BitmapColorTableSize);
    if (Data.empty()) return;
    if (XMLDataToFile(Settings, dkImage))
        Node.SetAttribute("File", WriteXMLDataFile(Settings, dkImage, {Data}));
    else
        WriteChildHex(Node, "Data", Data);
}
