// What the font and text tag tests share: records built from bytes, bodies read from a stream that
// holds more than the body, and the XML form of a tag as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFObjects.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFStrings.h"
#include "xml/XMLDoc.h"

namespace fonttext {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A tag record as the format defines it: code and length in one word, the length as a 32-bit
// value after it from 63 bytes on.
inline Bytes Record(uint16_t code, const Bytes& body) {
    Bytes out;
    const bool longHeader = body.size() >= 63;
    const uint16_t word = uint16_t(code << 6 | (longHeader ? 63 : body.size()));
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
    if (longHeader)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(body.size() >> (8 * i)));
    return out + body;
}

inline Bytes BodyOf(const Bytes& record) {
    const uint16_t word = uint16_t(record[0] | record[1] << 8);
    return Bytes(record.begin() + ((word & 63) == 63 ? 6 : 2), record.end());
}

inline Bytes WriteRecord(TSWFObject& tag) {
    TMemoryStream out;
    TBitsEngine BE(out);
    tag.WriteToStream(BE);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

inline Bytes WriteBody(TSWFObject& tag) {
    TMemoryStream out;
    TBitsEngine BE(out);
    tag.WriteTagBody(BE);
    BE.FlushBits(true);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

// Reads the body from a stream in which the next record's bytes follow it: a reader that reads
// past its body would take them. The stream must stand at the body's end afterwards.
inline void ReadBody(TSWFObject& tag, const Bytes& body) {
    TMemoryStream stream;
    if (!body.empty()) stream.WriteBuffer(body.data(), int64_t(body.size()));
    const Bytes next(16, 0xEE);
    stream.WriteBuffer(next.data(), int64_t(next.size()));
    stream.SetPosition(0);
    TBitsEngine engine(stream);
    tag.BodySize = uint32_t(body.size());
    tag.ReadFromStream(engine);
    EXPECT_EQ(stream.Position(), int64_t(body.size())) << "the reader did not end at the body's end";
}

// The element of the tag in its XML form, as text.
inline std::string XMLOf(TSWFObject& tag, TXMLReadWriteSettings* settings = nullptr) {
    TXMLDocument doc;
    IXMLNode node = doc.AddChild("SWF").AddChild(TagNameById(int16_t(tag.TagID)));
    TXMLReadWriteSettings defaults;
    tag.WriteToXML(node, settings ? *settings : defaults);
    return node.XML();
}

// Writes the tag's XML form, passes it through text, and reads it into target.
inline void XMLRoundTrip(TSWFObject& source, TSWFObject& target, TXMLReadWriteSettings* settings = nullptr) {
    TXMLReadWriteSettings defaults;
    TXMLReadWriteSettings& used = settings ? *settings : defaults;
    TXMLDocument written;
    IXMLNode node = written.AddChild("SWF").AddChild(TagNameById(int16_t(source.TagID)));
    source.WriteToXML(node, used);
    TXMLDocument read;
    read.LoadFromXML(written.SaveToXML());
    target.ReadFromXML(read.DocumentElement().ChildNodes()[0], used);
}

// Reads an element given as XML text into the tag.
inline void ReadXMLText(TSWFObject& tag, const std::string& xml) {
    TXMLDocument doc;
    doc.LoadFromXML(xml);
    TXMLReadWriteSettings settings;
    tag.ReadFromXML(doc.DocumentElement(), settings);
}

// The file version a tag is told before it reads or writes (only tags whose form depends on it
// keep it).
inline void SetVersion(TSWFObject& tag, uint8_t version) {
    if (auto* font = dynamic_cast<TSWFDefineFont2*>(&tag)) font->SWFVersion = version;
    if (auto* info = dynamic_cast<TSWFDefineFontInfo*>(&tag)) info->SWFVersion = version;
    if (auto* edit = dynamic_cast<TSWFDefineEditText*>(&tag)) edit->SWFVersion = version;
}

// One row of a family table: the SWF version, the tag as expected and its exact record. The
// reader test decodes the record into a new object of the class, the writer test encodes the
// object; both go through the same row.
struct TagRow {
    std::string name;
    uint8_t version;
    std::function<std::unique_ptr<TSWFObject>()> make;    // the object as expected
    std::function<std::unique_ptr<TSWFObject>()> empty;   // a new object of the same class
    Bytes record;
    uint8_t minVersion;
};

template <typename T>
TagRow Row(std::string name, uint8_t version, std::function<void(T&)> fill, Bytes record, uint8_t minVersion) {
    return TagRow{std::move(name), version,
                  [fill, version] {
                      auto tag = std::make_unique<T>();
                      SetVersion(*tag, version);
                      fill(*tag);
                      return std::unique_ptr<TSWFObject>(std::move(tag));
                  },
                  [version] {
                      auto tag = std::make_unique<T>();
                      SetVersion(*tag, version);
                      return std::unique_ptr<TSWFObject>(std::move(tag));
                  },
                  std::move(record), minVersion};
}

// Both directions, a copy and the XML form of every row.
inline void CheckWriter(const std::vector<TagRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(WriteRecord(*tag), row.record);
        EXPECT_EQ(tag->BodySize, BodyOf(row.record).size());
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
        EXPECT_EQ(tag->TagID, (row.record[0] | row.record[1] << 8) >> 6);
    }
}

inline void CheckReader(const std::vector<TagRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tag = row.empty();
        ReadBody(*tag, BodyOf(row.record));
        auto expected = row.make();
        EXPECT_EQ(XMLOf(*tag), XMLOf(*expected));
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
        // Read then write gives the same bytes, fields without an XML form included.
        EXPECT_EQ(WriteRecord(*tag), row.record);
    }
}

inline void CheckAssign(const std::vector<TagRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        WriteRecord(*source);
        auto copy = row.empty();
        copy->Assign(*source);
        EXPECT_EQ(WriteRecord(*copy), row.record);
    }
}

inline void CheckXMLRoundTrip(const std::vector<TagRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        auto read = row.empty();
        XMLRoundTrip(*tag, *read);
        EXPECT_EQ(XMLOf(*read), XMLOf(*tag));
        EXPECT_EQ(WriteRecord(*read), row.record);
    }
}

}  // namespace fonttext
