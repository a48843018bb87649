// Helpers of the font and text tests: FreeType read directly as the independent check of glyph
// outlines, and the tag records a builder object writes, decoded by the tag classes' readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/tests/MovieTestObjects.h"
#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFTools.h"
#include "testsupport/FreeTypeReference.h"

namespace fonttest {

using testsupport::FreeTypeAdvance;
using testsupport::FreeTypeBox;

// The records an object writes: (code, body) in order.
inline std::vector<std::pair<uint16_t, std::vector<uint8_t>>> WrittenRecords(TBasedSWFObject& Object) {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Records;
    for (movietest::TRecord& Record : movietest::Records(movietest::Written(Object)))
        Records.emplace_back(Record.code, std::move(Record.body));
    return Records;
}

// The first record of the given code that the object writes, read back as T; nullptr when none.
template <typename T>
std::unique_ptr<T> WriteAndRead(TBasedSWFObject& Object, uint16_t Code) {
    for (auto& [RecordCode, Body] : WrittenRecords(Object)) {
        if (RecordCode != Code) continue;
        auto Tag = std::make_unique<T>();
        movietest::ReadRecordBody(*Tag, Body);
        return Tag;
    }
    return nullptr;
}

}  // namespace fonttest
