// Tags whose bytes the library keeps without interpreting them: the raw-bytes tag that stands for
// any record without a class of its own or whose reader failed (so that reading and writing a
// movie never loses a record), and DefineBinaryData, an id with an opaque payload.
#pragma once

#include <cstdint>
#include <string>

#include "swf/SWFObjectsData.h"
#include "swf/SWFStrings.h"

// The error text of a raw-bytes tag made for a code that has no class.
inline constexpr const char* SUnknownTagText = "Uniknow tag";

// Element name of a raw-bytes tag in the XML form. The tag-name table's own name for it holds a
// space, which no element name may; the real code travels in the element's "RealTagID".
inline constexpr const char* SByteCodeTagElement = "ErrorTag";

// A tag record kept as its body bytes. Its own TagID is 240; the record is written under
// RealTagID, so a record read and written again comes out byte for byte (the header form follows
// the body length).
class TSWFByteCodeTag : public TSWFDataObject {
public:
    TSWFByteCodeTag() : TSWFDataObject(tagErrorTag) {}
    // A record of the given code: "Uniknow tag" when the factory makes it for a code without a
    // class, the exception's message when a tag's reader failed (the reader then lets it read
    // the same body, so that the bytes survive).
    TSWFByteCodeTag(uint16_t RealTagID, std::string ErrorText)
        : TSWFDataObject(tagErrorTag), RealTagID(RealTagID), ErrorText(std::move(ErrorText)) {}

    uint16_t RealTagID = 0;
    std::string ErrorText;

    void Assign(const TBasedSWFObject& Source) override;
    // The record under RealTagID; TagID and RealTagID stay as they are.
    void WriteToStream(TBitsEngine& BE) override;
    // The whole body (as far as the stream holds it) becomes the block.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// DefineBinaryData (87): CharacterID, four reserved bytes, the payload.
class TSWFDefineBinaryData : public TSWFDataObject {
public:
    TSWFDefineBinaryData() : TSWFDataObject(87) {}

    uint16_t CharacterID = 0;

    void Assign(const TBasedSWFObject& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    // OnDataWrite, when set, writes the payload in place of Data.
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};
