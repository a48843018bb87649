// Helpers of the font and text tests: FreeType read directly as the independent check of glyph
// outlines, and the tag records a builder object writes, decoded by the tag classes' readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFTools.h"

namespace fonttest {

// Runs Use on the FreeType face fontconfig picks for Family, at 1024 pixels per em, unhinted.
template <typename F>
void WithFace(const char* Family, uint32_t Code, F Use) {
    FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>(Family));
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result;
    FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
    FcChar8* File = nullptr;
    FcPatternGetString(Match, FC_FILE, 0, &File);
    FT_Library Lib;
    FT_Init_FreeType(&Lib);
    FT_Face Face;
    if (File && FT_New_Face(Lib, reinterpret_cast<const char*>(File), 0, &Face) == 0) {
        FT_Set_Pixel_Sizes(Face, 0, 1024);
        FT_Load_Char(Face, Code, FT_LOAD_NO_HINTING);
        Use(Face);
        FT_Done_Face(Face);
    } else {
        ADD_FAILURE() << "no font for " << Family;
    }
    FT_Done_FreeType(Lib);
    FcPatternDestroy(Match);
    FcPatternDestroy(Pattern);
}

// The glyph's control box in whole units, y up.
inline FT_BBox FreeTypeBox(const char* Family, uint32_t Code) {
    FT_BBox Box{};
    WithFace(Family, Code, [&](FT_Face Face) {
        FT_Outline_Get_CBox(&Face->glyph->outline, &Box);
        Box.xMin /= 64, Box.yMin /= 64, Box.xMax /= 64, Box.yMax /= 64;
    });
    return Box;
}

inline int32_t FreeTypeAdvance(const char* Family, uint32_t Code) {
    int32_t Advance = 0;
    WithFace(Family, Code, [&](FT_Face Face) { Advance = int32_t((Face->glyph->advance.x + 32) / 64); });
    return Advance;
}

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
