/*
 * Converts code points and UTF-16 units to UTF-8; FromUnits joins each valid surrogate pair into
 * one code point and hands every other unit, lone surrogates included, to AppendUtf8 as its own
 * code point.
 */
#include "player/SWFPlayerUnicode.h"

namespace avmlib {

void AppendUtf8(std::string& Out, char32_t Code) {
    if (Code < 0x80) {
        Out += char(Code);
    } else if (Code < 0x800) {
        Out += char(0xC0 | (Code >> 6));
        Out += char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += char(0xE0 | (Code >> 12));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    } else {
        // Four bytes, e.g. 0x1F600 gives F0 9F 98 80.
        Out += char(0xF0 | (Code >> 18));
        Out += char(0x80 | ((Code >> 12) & 0x3F));
        Out += char(0x80 | ((Code >> 6) & 0x3F));
        Out += char(0x80 | (Code & 0x3F));
    }
}

std::string FromUnits(std::u16string_view Units) {
    std::string text;
    text.reserve(Units.size());
    for (size_t i = 0; i < Units.size(); ++i) {
        const char16_t unit = Units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < Units.size() && Units[i + 1] >= 0xDC00 && Units[i + 1] <= 0xDFFF) {
            // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the low unit is then
            // skipped.
            AppendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(Units[i + 1]) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(text, unit);
        }
    }
    return text;
}

}  // namespace avmlib
