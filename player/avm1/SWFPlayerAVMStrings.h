// The String class's methods and the global escape/unescape as plain functions on text. Text comes
// in and goes out as UTF-8. Positions count the units the original player counts: UTF-16 code
// units in SWF 6 and later movies, bytes in SWF 5 and earlier movies, whose text is a string of
// bytes held as one Latin-1 character per byte (see ByteText), so that "😀" is two units in SWF 6
// and the four bytes "\xF0\x9F\x98\x80" are four in SWF 5.
//
// Arguments arrive as numbers already converted by the caller (ToNumber of the script value); an
// argument the script left out is std::nullopt where the method gives that case its own meaning.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/SWFPlayerUnicode.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"

namespace avmlib {

// Text as the units of the movie's version: UTF-16 code units (SWF 6+) or bytes (SWF 5-: a code
// point below 256 is its byte, a higher one, from text the movie did not make, its UTF-8 bytes).
// Invalid UTF-8 bytes each become the Latin-1 character of the same value.
std::u16string ToUnits(std::string_view Text, const TAVMOptions& Options);

// The text of a SWF 5 or earlier movie is the bytes the movie holds, taken as they are (a
// compiler may have written UTF-8 or a code page): held as one Latin-1 character per byte.
std::string ByteText(std::string_view Bytes);

// Such a text as the log and the screen show it: each run of bytes that is valid UTF-8 as the
// character it encodes, any other byte as the system's code page reads it (CodePageToUtf8). Text
// that is UTF-8 already comes out as it is (unless its Latin-1 letters spell UTF-8).
std::string ByteTextToUtf8(std::string_view Text);

// The text of a SWF 5 or earlier movie, which holds bytes of the system's code page, as UTF-8:
// read as Windows-1252, the code page of a Western system (0x80 is the euro sign, a byte that
// page leaves undefined stands for the control character of its value).
std::string CodePageToUtf8(std::string_view Bytes);

// Text in a system code page other than UTF-8 (a file written on another system), as UTF-8. The
// page is told from the bytes: Shift-JIS (code page 932) when every byte sequence is a character
// of that page (ASCII, a half-width katakana A1-DF, or an assigned double-byte code) and at least
// one double-byte character has a lead byte 81-9F (the rows of punctuation, kana and the common
// kanji); Windows-1252 otherwise. Lead bytes E0-FC are also Windows-1252's small accented
// letters, so Latin text such as "Fête" (46 EA 74 65) stays Windows-1252, as does "ÄÖÜ ß"
// (C4 D6 DC 20 DF), which Shift-JIS would read as half-width katakana alone.
enum class TForeignCodePage { ShiftJis, Windows1252 };
TForeignCodePage ForeignCodePageOf(std::string_view Bytes);
// Bytes of that page as UTF-8 (a text of a file ForeignCodePageOf classified as a whole).
std::string ForeignCodePageToUtf8(std::string_view Bytes, TForeignCodePage Page);

// Whether Text is well-formed UTF-8: every sequence complete, in its shortest form, and neither a
// surrogate nor beyond U+10FFFF.
bool IsUtf8(std::string_view Text);

// A text as the trace log writes it: a pair of surrogates in their three-byte forms as the one
// character they encode, and a lone surrogate as U+FFFD; everything else as it is.
std::string WellFormedText(std::string_view Text);

// The order of two texts for the relational operators: by code point, a surrogate pair written as
// two three-byte forms (as compilers store it) counting as the character it encodes. Negative,
// zero or positive as A is before, equal to or after B.
int CompareText(std::string_view A, std::string_view B);

// String.length: the number of units.
double StringLength(std::string_view Text, const TAVMOptions& Options);

// The string actions of SWF 4, on the same units as String's methods: substring(text, index,
// count) takes count units from the 1-based index (one below 1 is 1), the rest of the text for a
// negative count, "" for a count of 0 or an index past the end; ord gives the first unit's code,
// 0 for an empty text. Their multibyte forms count the same units.
std::string ExtractText(std::string_view Text, double Index, double Count, const TAVMOptions& Options);
double FirstUnitCode(std::string_view Text, const TAVMOptions& Options);

// charAt(index): the unit at ToInteger(index) as a string, "" when out of range.
std::string CharAt(std::string_view Text, double Index, const TAVMOptions& Options);

// charCodeAt(index): the unit's code (a byte value in SWF 5), NaN when out of range.
double CharCodeAt(std::string_view Text, double Index, const TAVMOptions& Options);

// concat(args...): the text followed by each argument's string form.
std::string Concat(std::string_view Text, const std::vector<std::string>& Parts);

// indexOf(value, start): the first position >= start (default 0, negative counts as 0) where Value
// occurs, -1 when none or when start is past the end; an empty Value is found at start.
double IndexOf(std::string_view Text, std::string_view Value, std::optional<double> Start,
               const TAVMOptions& Options);

// lastIndexOf(value, start): the last position <= start (default: the end) where Value occurs,
// -1 when none or when start is negative.
double LastIndexOf(std::string_view Text, std::string_view Value, std::optional<double> Start,
                   const TAVMOptions& Options);

// slice(start, end): negative positions count from the end, both are clamped to the text, end
// defaults to the length; "" when end <= start.
std::string Slice(std::string_view Text, double Start, std::optional<double> End, const TAVMOptions& Options);

// substring(start, end): negative or NaN positions count as 0, both clamped to the length, end
// defaults to the length, and the two are swapped when start > end.
std::string Substring(std::string_view Text, double Start, std::optional<double> End, const TAVMOptions& Options);

// substr(start, length): a negative start counts from the end; length defaults to the rest of the
// text, and a negative length counts back from the end of the text (so substr(1, -1) drops the
// first and last units).
std::string Substr(std::string_view Text, double Start, std::optional<double> Length, const TAVMOptions& Options);

// split(delimiter, limit): without a delimiter, one element holding the whole text; an empty
// delimiter gives one element per unit; at most ToInteger(limit) elements when a limit is given
// (none for a limit <= 0; the limit wraps to 32 bits as positions do). An empty text gives one
// empty element (none for an empty delimiter).
// SWF 5 splits only at a delimiter of one unit: an empty one gives the whole text whatever the
// limit, a longer one the whole text (none for a limit <= 0).
std::vector<std::string> Split(std::string_view Text, std::optional<std::string_view> Delimiter,
                               std::optional<double> Limit, const TAVMOptions& Options);

// toUpperCase / toLowerCase: simple one-to-one case mapping of the Latin, Greek, Cyrillic,
// Armenian and full-width letters (SWF 5: of the Latin-1 letters only); other units stay.
std::string ToUpperCase(std::string_view Text, const TAVMOptions& Options);
std::string ToLowerCase(std::string_view Text, const TAVMOptions& Options);

// String.fromCharCode(codes...): each ToUint16(code) as one unit (SWF 5: its low byte); the text
// ends at the first code 0, as the original's text does.
std::string FromCharCode(const std::vector<double>& Codes, const TAVMOptions& Options);

// escape(text): letters and digits of ASCII stay, every other byte becomes %XX in upper-case hex;
// the bytes are UTF-8 in SWF 6 and later, the text's own bytes in SWF 5 and earlier.
std::string Escape(std::string_view Text, const TAVMOptions& Options);

// unescape(text): each %XX (either case) becomes its byte, a '%' without two hex digits stays; the
// bytes are read as UTF-8 in SWF 6 and later (a byte that is no valid UTF-8 as its Latin-1
// character), kept as bytes in SWF 5 and earlier; the text ends at a %00.
std::string Unescape(std::string_view Text, const TAVMOptions& Options);

}  // namespace avmlib
