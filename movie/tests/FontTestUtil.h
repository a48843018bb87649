// Helpers of the font and text tests: FreeType read directly as the independent check of glyph
// outlines, and the tag records a builder object writes, decoded by the tag classes' readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFTools.h"
#include "testsupport/FreeTypeReference.h"

namespace fonttest {

using testsupport::FreeTypeAdvance;
using testsupport::FreeTypeBox;

// The records an object writes: (code, body) in order.
inline std::vector<std::pair<uint16_t, std::vector<uint8_t>>> WrittenRecords(TBasedSWFObject& Object) {
    TMemoryStream Stream;
    {
        TBitsEngine BE(Stream);
        Object.WriteToStream(BE);
    }
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Records;
    const uint8_t* P = Stream.Memory();
    size_t Pos = 0, Size = size_t(Stream.Size());
    while (Pos + 2 <= Size) {
        const uint16_t Head = uint16_t(P[Pos] | P[Pos + 1] << 8);
        Pos += 2;
        uint32_t Length = Head & 0x3F;
        if (Length == 0x3F) {
            Length = uint32_t(P[Pos]) | uint32_t(P[Pos + 1]) << 8 | uint32_t(P[Pos + 2]) << 16 | uint32_t(P[Pos + 3]) << 24;
            Pos += 4;
        }
        EXPECT_LE(Pos + Length, Size);
        if (Pos + Length > Size) break;
        Records.emplace_back(uint16_t(Head >> 6), std::vector<uint8_t>(P + Pos, P + Pos + Length));
        Pos += Length;
    }
    return Records;
}

// The first record of the given code that the object writes, read back as T; nullptr when none.
template <typename T>
std::unique_ptr<T> WriteAndRead(TBasedSWFObject& Object, uint16_t Code) {
    for (auto& [RecordCode, Body] : WrittenRecords(Object)) {
        if (RecordCode != Code) continue;
        auto Tag = std::make_unique<T>();
        TReadOnlyMemoryStream Stream(Body.data(), int64_t(Body.size()));
        TBitsEngine BE(Stream);
        Tag->BodySize = uint32_t(Body.size());
        Tag->ReadFromStream(BE);
        return Tag;
    }
    return nullptr;
}

}  // namespace fonttest
