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
#include "swf/tests/SWFTestSupport.h"
#include "xml/XMLDoc.h"

namespace fonttext {

using swftest::Bytes;
using swftest::BodyOf;
using swftest::CheckReader;
using swftest::CheckWriter;
using swftest::ReadXMLText;
using swftest::ToBytes;
using swftest::WriteBody;
using swftest::WriteRecord;
using swftest::XMLOf;
using swftest::XMLRoundTrip;
using swftest::operator+;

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

// Reads the body from a stream in which the next record's bytes follow it; the stream must stand
// at the body's end afterwards.
inline void ReadBody(TSWFObject& tag, const Bytes& body) { swftest::ReadWholeBody(tag, body); }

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

// A copy and the XML form of every row.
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

// A body that does not hold what its fields claim: reading it raises the read error, whose message
// starts with the tag's name.
struct MalformedBody {
    const char* name;
    std::function<std::unique_ptr<TSWFObject>()> make;
    Bytes body;
};

template <size_t N>
void CheckMalformedBodies(const MalformedBody (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tag = c.make();
        try {
            ReadBody(*tag, c.body);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& E) {
            EXPECT_EQ(std::string(E.what()).rfind(c.name, 0), 0u) << E.what();
        }
    }
}

}  // namespace fonttext
