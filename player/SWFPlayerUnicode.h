// UTF-8 written from code points and from UTF-16 units: the text encoding that loading, sound
// metadata and the interpreter's string functions share.
#pragma once

#include <string>
#include <string_view>

namespace avmlib {

// Appends the UTF-8 bytes of Code.
void AppendUtf8(std::string& Out, char32_t Code);

// Units back to UTF-8. A lone surrogate (half of a pair cut by slicing) is written as its own
// three-byte form, which ToUnits reads back as the same unit, so cut pairs survive a round trip.
std::string FromUnits(std::u16string_view Units);

}  // namespace avmlib
