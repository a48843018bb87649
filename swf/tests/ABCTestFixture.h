// A DoABC tag written byte by byte, using every part of the bytecode model, and the small helpers
// the raw-tag, DoABC and factory tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "testsupport/TestSupport.h"

namespace abctest {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The block after the low byte of the major version.
inline Bytes ABCBlock() {
    return Concat({
        {0x00},  // high byte of major_version
        // integer pool: count 3 = 5, -1 (five bytes)
        {0x03, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
        // unsigned integer pool: count 2 = 300
        {0x02, 0xAC, 0x02},
        // double pool: count 2 = 1.5
        {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F},
        // string pool: count 4 = "", "ab", "a\nb"
        {0x04, 0x00, 0x02, 'a', 'b', 0x03, 'a', 0x0A, 'b'},
        // namespace pool: count 2 = (kind 16, name 1)
        {0x02, 0x16, 0x01},
        // namespace set pool: count 2 = [1]
        {0x02, 0x01, 0x01},
        // multiname pool: count 6 = QName(ns 1, name 2), RTQName(name 1), RTQNameL,
        // Multiname(name 2, set 1), MultinameL(set 1)
        {0x06, 0x07, 0x01, 0x02, 0x0F, 0x01, 0x11, 0x09, 0x02, 0x01, 0x1B, 0x01},
        // methods: count 2
        {0x02},
        // 2 params, return 1, types 1 2, name 2, flags 88 (optional, param names),
        // 1 option (value 1, kind 3), names 2 3
        {0x02, 0x01, 0x01, 0x02, 0x02, 0x88, 0x01, 0x01, 0x03, 0x02, 0x03},
        // 0 params, return 0, name 0, flags 08 (optional) with no options
        {0x00, 0x00, 0x00, 0x08, 0x00},
        // metadata: count 1 = name 1, 1 item (key 2, value 3)
        {0x01, 0x01, 0x01, 0x02, 0x03},
        // class count 1
        {0x01},
        // instance: name 1, super 0, flags 09 (sealed, protected ns), protected ns 1,
        // 1 interface (4), iinit 0, 2 traits
        {0x01, 0x00, 0x09, 0x01, 0x01, 0x04, 0x00, 0x02},
        // slot with metadata: name 1, kind 40, id 1, type 0, vindex 0 (no vkind), metadata [0]
        {0x01, 0x40, 0x01, 0x00, 0x00, 0x01, 0x00},
        // final override method: name 2, kind 31, disp id 2, method 1 (no vindex)
        {0x02, 0x31, 0x02, 0x01},
        // class: init 1, 1 trait: const name 1, kind 06, id 0, type 0, vindex 3, vkind 3
        {0x01, 0x01, 0x01, 0x06, 0x00, 0x00, 0x03, 0x03},
        // scripts: count 1 = init 0, 1 trait: class name 1, kind 04, slot 1, class 0
        {0x01, 0x00, 0x01, 0x01, 0x04, 0x01, 0x00},
        // method bodies: count 2
        {0x02},
        // method 0, max stack 2, locals 1, init scope 0, max scope 1, code D0 30 47,
        // 1 exception (from 0, to 2, target 2, type 0, name 0), no traits
        {0x00, 0x02, 0x01, 0x00, 0x01, 0x03, 0xD0, 0x30, 0x47, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00},
        // method 1, empty code, no exceptions, no traits
        {0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00},
    });
}

// Flags 1 (lazy initialise), the name "frame1", minor version 16, major version 46.
inline Bytes ABCHeader() { return {0x01, 0x00, 0x00, 0x00, 'f', 'r', 'a', 'm', 'e', '1', 0x00, 0x10, 0x00, 0x2E}; }

inline Bytes ABCBody() { return Concat({ABCHeader(), ABCBlock()}); }

// Bytes as upper-case hexadecimal pairs, for comparisons whose failures are read by people.
inline std::string Hex(const Bytes& Data) { return testsupport::ToHex(Data, ""); }

inline Bytes RecordOf(TSWFObject& Tag) {
    TMemoryStream out;
    TBitsEngine engine(out);
    Tag.WriteToStream(engine);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

inline Bytes BodyOf(TSWFObject& Tag) {
    TMemoryStream out;
    TBitsEngine engine(out);
    Tag.WriteTagBody(engine);
    engine.FlushBits(true);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

// Reads Body as the tag's body from a stream in which another record follows, as in a file;
// returns where the reader left the stream.
inline int64_t ReadBody(TSWFObject& Tag, const Bytes& Body, uint32_t BodySize) {
    TMemoryStream stream;
    if (!Body.empty()) stream.WriteBuffer(Body.data(), int64_t(Body.size()));
    const Bytes next = {0x40, 0x00, 0xEE, 0xEE};
    stream.WriteBuffer(next.data(), int64_t(next.size()));
    stream.SetPosition(0);
    TBitsEngine engine(stream);
    Tag.BodySize = BodySize;
    Tag.ReadFromStream(engine);
    return stream.Position();
}

inline int64_t ReadBody(TSWFObject& Tag, const Bytes& Body) { return ReadBody(Tag, Body, uint32_t(Body.size())); }

// A record with a short header (or the long one when Long or the body needs it).
inline Bytes Record(uint16_t Code, const Bytes& Body, bool Long = false) {
    Bytes out;
    const bool longHeader = Long || Body.size() >= 63;
    const uint16_t word = uint16_t(Code << 6 | (longHeader ? 63 : Body.size()));
    out = {uint8_t(word), uint8_t(word >> 8)};
    if (longHeader)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(Body.size() >> (8 * i)));
    out.insert(out.end(), Body.begin(), Body.end());
    return out;
}

}  // namespace abctest
