// FreeType read directly, as the independent check of glyph outlines and advances that the font
// code of the graphics layer, the movie builder and the player derive. Header only: a test program
// that includes it links FreeType and fontconfig itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace testsupport {

// Runs use on the FreeType face fontconfig picks for family, at 1024 pixels per em, unhinted,
// with the glyph of code loaded.
template <typename F>
void WithFace(const char* family, uint32_t code, F use) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match) FcPatternGetString(match, FC_FILE, 0, &file);
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (file && FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) == 0) {
        FT_Set_Pixel_Sizes(face, 0, 1024);
        FT_Load_Char(face, code, FT_LOAD_NO_HINTING);
        use(face);
        FT_Done_Face(face);
    } else {
        ADD_FAILURE() << "no font for " << family;
    }
    FT_Done_FreeType(library);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

// The glyph's control box in whole units, y up.
inline FT_BBox FreeTypeBox(const char* family, uint32_t code) {
    FT_BBox box{};
    WithFace(family, code, [&](FT_Face face) {
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        box.xMin /= 64, box.yMin /= 64, box.xMax /= 64, box.yMax /= 64;
    });
    return box;
}

// The glyph's advance in whole units, rounded.
inline int32_t FreeTypeAdvance(const char* family, uint32_t code) {
    int32_t advance = 0;
    WithFace(family, code, [&](FT_Face face) { advance = int32_t((face->glyph->advance.x + 32) / 64); });
    return advance;
}

}  // namespace testsupport
