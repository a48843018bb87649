// Edit texts as formatted text: the spans of a field's text with their formats, and the markup
// htmlText gives them back in (SWFPlayerText.cpp). The layout itself is declared with the
// engine (SWFPlayerInternal.h).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "player/SWFPlayerInternal.h"

// Characters of a field's text in one format; a paragraph ends with '\n'.
struct TTextSpan {
    std::u16string Text;
    TTextFormat Format;   // every member set
};

// The character glyph Index of a static text's font stands for, from the font's code table (or
// its DefineFontInfo's); -1 when it has none.
int32_t StaticGlyphCode(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font, int Index);

// Text's line ends as the character Break: each CR and each LF ends a line, so a CR LF pair
// ends two.
std::u16string LineBreaksAs(const std::u16string& Text, char16_t Break);

// The SWF version whose markup rules a field follows: that of its movie.
uint8_t MarkupVersion(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit);

// The format of a field's text where its markup gives no other: its definition's font, size,
// colour, alignment, margins, indent and leading.
TTextFormat FieldDefaultFormat(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit);
// A style of a style sheet: the format it gives, and how its element stands in the text:
// "block" (a paragraph of its own), "inline" (in the paragraph around it), "none" (not shown),
// or "" when the style does not say.
struct TTextStyle {
    TTextFormat Format;
    std::string Display;
};
// A style sheet's styles by selector: a tag name ("p") or a class (".note"), lower case.
using TTextStyles = std::map<std::string, TTextStyle>;

// The spans of a field's Text (markup when Html), one per change of format; tags and classes
// that Styles has take its formats.
std::vector<TTextSpan> FieldSpans(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit,
                                  const std::string& Text, bool Html, const TTextStyles* Styles = nullptr);
// Html with each FONT size above 127 pixels, as the field reads it, set to 127: how a field takes
// markup a script sets, at every version (the movie's own markup and formats keep their sizes).
std::string MarkupSizesCapped(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Html);
// Spans as the markup htmlText gives: per paragraph a P with its alignment (LI when bulleted),
// inside a TEXTFORMAT with its non-zero margins, indents, leading and tab stops; per run of spans
// in one font a FONT with face, size, colour, letter spacing and kerning, around each span's A, B,
// I and U as the span has them.
// Nested: as htmlText reads it back at every version, a FONT tag nested for each change of font
// with only what changed. KeepBlanks: for storing, spans of blanks alone kept as references.
std::string SpansHtml(const std::vector<TTextSpan>& Spans, bool Nested = false, bool KeepBlanks = false);
// Puts Format's set members on the characters Begin..End of Spans (paragraph formats on every
// paragraph the range touches); the spans stay split at every change of format.
void ApplyFormat(std::vector<TTextSpan>& Spans, int32_t Begin, int32_t End, const TTextFormat& Format);
// The format of the characters Begin..End: members that differ among them are unset.
TTextFormat FormatOfRange(const std::vector<TTextSpan>& Spans, int32_t Begin, int32_t End);

// How far the top left corner of a field's box lies from its placement on its parent (whole twips,
// the placement's matrix applied): a field reads and sets its _x and _y at that corner. Zero for
// other objects.
void FieldBoxOffset(const TSWFPlayerEngine& Engine, const TDisplayObject& Object, double& X, double& Y);
