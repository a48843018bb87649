// What the tag tests share: byte strings, a tag's record and body written to bytes, a body read
// from a stream in which the next record's bytes follow it, and a tag's XML form as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFStrings.h"
#include "testsupport/TestSupport.h"
#include "xml/XMLDoc.h"

namespace swftest {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

using testsupport::StreamBytes;

// The whole record: header and body.
inline Bytes WriteRecord(TSWFObject& tag) {
    TMemoryStream out;
    TBitsEngine BE(out);
    tag.WriteToStream(BE);
    return StreamBytes(out);
}

// The body alone, as the writer leaves it (bits it did not flush are lost, so a writer that
// forgets to end its bit fields shows).
inline Bytes WriteBody(TSWFObject& tag) {
    TMemoryStream out;
    TBitsEngine BE(out);
    tag.WriteTagBody(BE);
    return StreamBytes(out);
}

// The body of a record, after its short or long header.
inline Bytes BodyOf(const Bytes& record) {
    const uint16_t word = uint16_t(record[0] | record[1] << 8);
    return Bytes(record.begin() + ((word & 63) == 63 ? 6 : 2), record.end());
}

// A stream holding the data followed by bytes of the next record, which no reader may take.
struct BodyStream {
    explicit BodyStream(const Bytes& data) {
        if (!data.empty()) stream.WriteBuffer(data.data(), int64_t(data.size()));
        const Bytes next(20, 0xEE);
        stream.WriteBuffer(next.data(), int64_t(next.size()));
        stream.SetPosition(0);
    }
    TMemoryStream stream;
    TBitsEngine engine{stream};
};

// Reads body as the tag's body (declared as bodySize bytes) from a stream in which the next
// record follows; returns where the reader left the stream.
inline int64_t ReadBodyAt(TSWFObject& tag, const Bytes& body, uint32_t bodySize) {
    BodyStream in(body);
    tag.BodySize = bodySize;
    tag.ReadFromStream(in.engine);
    return in.stream.Position();
}

// Reads the body; the reader may stop early but must not go past the body.
inline void ReadBody(TSWFObject& tag, const Bytes& body) {
    EXPECT_LE(ReadBodyAt(tag, body, uint32_t(body.size())), int64_t(body.size())) << "the reader went past the body";
}

// Reads the body; the reader must stop exactly at the body's end.
inline void ReadWholeBody(TSWFObject& tag, const Bytes& body) {
    EXPECT_EQ(ReadBodyAt(tag, body, uint32_t(body.size())), int64_t(body.size()))
        << "the reader must stop at the body's end";
}

// The two directions of a family table whose rows hold the tag as expected (make), a new object of
// its class (empty), its exact record and the version it needs (minVersion).
template <typename Row>
void CheckWriter(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(WriteRecord(*tag), row.record);
        EXPECT_EQ(tag->BodySize, BodyOf(row.record).size());
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
        EXPECT_EQ(tag->TagID, (row.record[0] | row.record[1] << 8) >> 6);
    }
}

// The element of the tag in its XML form, as text.
inline std::string XMLOf(TSWFObject& tag, TXMLReadWriteSettings& settings) {
    TXMLDocument doc;
    IXMLNode node = doc.AddChild("SWF").AddChild(TagNameById(int16_t(tag.TagID)));
    tag.WriteToXML(node, settings);
    return node.XML();
}

inline std::string XMLOf(TSWFObject& tag) {
    TXMLReadWriteSettings settings;
    return XMLOf(tag, settings);
}

template <typename Row>
void CheckReader(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tag = row.empty();
        ReadWholeBody(*tag, BodyOf(row.record));
        auto expected = row.make();
        EXPECT_EQ(XMLOf(*tag), XMLOf(*expected));
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
        // Read then write gives the same bytes, fields without an XML form included.
        EXPECT_EQ(WriteRecord(*tag), row.record);
    }
}

// Reads an element given as XML text into the tag.
inline void ReadXMLText(TSWFObject& tag, const std::string& xml, TXMLReadWriteSettings& settings) {
    TXMLDocument doc;
    doc.LoadFromXML(xml);
    tag.ReadFromXML(doc.DocumentElement(), settings);
}

inline void ReadXMLText(TSWFObject& tag, const std::string& xml) {
    TXMLReadWriteSettings settings;
    ReadXMLText(tag, xml, settings);
}

// Writes the tag's XML form, passes it through text, and reads it into target.
inline void XMLRoundTrip(TSWFObject& source, TSWFObject& target, TXMLReadWriteSettings& settings) {
    TXMLDocument written;
    IXMLNode node = written.AddChild("SWF").AddChild(TagNameById(int16_t(source.TagID)));
    source.WriteToXML(node, settings);
    TXMLDocument read;
    read.LoadFromXML(written.SaveToXML());
    target.ReadFromXML(read.DocumentElement().ChildNodes()[0], settings);
}

inline void XMLRoundTrip(TSWFObject& source, TSWFObject& target) {
    TXMLReadWriteSettings settings;
    XMLRoundTrip(source, target, settings);
}

}  // namespace swftest
