// Laying out edit texts: the HTML subset of a field reduced to styled runs, each run drawn with
// the embedded font of its name, weight and slant (or, for device text, the system face of that
// name and style), and the runs broken into lines by paragraph breaks and, in word-wrapping
// fields, at the last blank that fits.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsTexts.h"

namespace {

// Two pixels between the field's bounds and its text.
constexpr double kGutter = 40;
// A field without a font draws in the player's default text format: Times New Roman, 12 points.
const char* const kDefaultFace = "Times New Roman";
constexpr double kDefaultHeight = 240;

struct TRun {
    WideString Text;
    bool Bold = false;
    bool Italic = false;
    uint32_t Color = 0;
    double Height = 0;   // twips
    std::string Face;    // "" for the field's font
    int Align = 0;
};

std::string TrimmedName(const std::string& Name) {
    std::string name = Name;
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return LowerCase(name);
}

// The value of attribute Name in the inside of a tag (`font color="#ff0000" size="12"`).
std::string Attribute(const std::string& Tag, const std::string& Name) {
    size_t pos = 0;
    while ((pos = Tag.find(Name, pos)) != std::string::npos) {
        const bool startsWord = pos > 0 && (Tag[pos - 1] == ' ' || Tag[pos - 1] == '\t' || Tag[pos - 1] == '\n');
        size_t at = pos + Name.size();
        pos = at;
        if (!startsWord) continue;
        while (at < Tag.size() && Tag[at] == ' ') ++at;
        if (at >= Tag.size() || Tag[at] != '=') continue;
        ++at;
        while (at < Tag.size() && Tag[at] == ' ') ++at;
        if (at >= Tag.size()) return "";
        const char quote = Tag[at];
        if (quote == '"' || quote == '\'') {
            const size_t end = Tag.find(quote, at + 1);
            return Tag.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        }
        const size_t end = Tag.find(' ', at);
        return Tag.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return "";
}

int AlignOf(const std::string& Value, int Default) {
    const std::string v = LowerCase(Value);
    if (v == "left") return 0;
    if (v == "right") return 1;
    if (v == "center") return 2;
    if (v == "justify") return 3;
    return Default;
}

// Appends the entity at Html[Pos] ('&') decoded and returns the index of its last byte; an
// unknown entity is kept as its '&'.
size_t DecodeEntity(const std::string& Html, size_t Pos, std::string& Out) {
    const size_t end = Html.find(';', Pos);
    if (end == std::string::npos || end - Pos > 10) {
        Out += '&';
        return Pos;
    }
    const std::string name = LowerCase(Html.substr(Pos + 1, end - Pos - 1));
    static const std::pair<const char*, const char*> named[] = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    for (auto& [entity, text] : named)
        if (name == entity) {
            Out += text;
            return end;
        }
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        char* stop = nullptr;
        const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), &stop, hex ? 16 : 10);
        if (stop && *stop == 0 && code > 0 && code < 0x10000) {
            Out += UTF8Encode(std::u16string(1, char16_t(code)));
            return end;
        }
    }
    Out += '&';
    return Pos;
}

// The runs of a field's HTML text: <b>, <i>, <font color size face>, <p align> and <br>
// change the style or break the paragraph; other tags are dropped.
std::vector<TRun> ParseHTML(const std::string& Html, const TRun& Base) {
    std::vector<TRun> runs;
    std::vector<TRun> styles{Base};
    std::string pending;
    int align = Base.Align;
    const auto flush = [&] {
        if (pending.empty()) return;
        TRun run = styles.back();
        run.Text = UTF8Decode(pending);
        run.Align = align;
        runs.push_back(std::move(run));
        pending.clear();
    };
    bool paragraphOpen = false;
    for (size_t i = 0; i < Html.size(); ++i) {
        const char c = Html[i];
        if (c == '&') {
            i = DecodeEntity(Html, i, pending);
            continue;
        }
        if (c != '<') {
            pending += c;
            continue;
        }
        const size_t end = Html.find('>', i);
        if (end == std::string::npos) break;
        std::string tag = Html.substr(i + 1, end - i - 1);
        i = end;
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.erase(0, 1);
        if (!tag.empty() && tag.back() == '/') tag.pop_back();
        const std::string lower = LowerCase(tag);
        const std::string name = lower.substr(0, lower.find_first_of(" \t\n"));
        if (name == "br") {
            pending += '\n';
        } else if (name == "p") {
            if (closing) {
                pending += '\n';
                paragraphOpen = false;
            } else {
                if (paragraphOpen) pending += '\n';
                flush();
                align = AlignOf(Attribute(lower, "align"), Base.Align);
                paragraphOpen = true;
            }
        } else if (name == "b" || name == "i" || name == "font") {
            flush();
            if (closing) {
                if (styles.size() > 1) styles.pop_back();
                continue;
            }
            TRun style = styles.back();
            if (name == "b") style.Bold = true;
            if (name == "i") style.Italic = true;
            if (name == "font") {
                const std::string color = Attribute(lower, "color");
                if (color.size() == 7 && color[0] == '#') {
                    char* stop = nullptr;
                    const unsigned long rgb = std::strtoul(color.c_str() + 1, &stop, 16);
                    if (stop && *stop == 0) style.Color = 0xFF000000u | uint32_t(rgb);
                }
                const std::string size = Attribute(lower, "size");
                if (!size.empty()) {
                    const int value = std::atoi(size.c_str());
                    if (size[0] == '+' || size[0] == '-') style.Height = std::max(20.0, style.Height + value * 20.0);
                    else if (value > 0) style.Height = std::min(value, 1000) * 20.0;
                }
                const std::string face = Attribute(tag, "face");
                if (!face.empty()) style.Face = face;
            }
            styles.push_back(std::move(style));
        }
    }
    flush();
    // A trailing paragraph end makes no empty last line.
    while (!runs.empty() && !runs.back().Text.empty() && runs.back().Text.back() == u'\n') {
        runs.back().Text.pop_back();
        if (runs.back().Text.empty()) runs.pop_back();
    }
    return runs;
}

// The fonts a field can draw with, and the choice among them per run and character. A device
// field (DeviceFace set: no outlines asked for, or none to be had) draws every run in system
// faces; other fields draw in the embedded fonts, except runs in a face that the movie does not
// embed, which take the system face of that name.
class TFontChooser {
public:
    TFontChooser(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Base, const std::string* DeviceFace)
        : Engine(Engine), Base(Base), DeviceFace(DeviceFace) {
        for (auto& [id, tag] : Engine.Dictionary)
            if (auto* font = dynamic_cast<const TSWFDefineFont2*>(tag);
                font && !font->CodeTable.empty() && !IsDeviceFont(Engine, *font))
                Fonts.push_back(font);
    }

    // The glyph of Code in the font of the style: the font of the face (the field's by default)
    // with the weight and slant asked for, else any font of that face that has the character,
    // else the field's font; no glyph when none has it. In a system face: see DeviceGlyph.
    std::pair<const TSWFDefineFont2*, int> Find(const TRun& Style, char16_t Code) {
        if (DeviceFace || (!Style.Face.empty() && !Embeds(LowerCase(Style.Face)))) {
            const std::string& name = Style.Face.empty() ? *DeviceFace : Style.Face;
            if (name != FaceName || Style.Bold != FaceBold || Style.Italic != FaceItalic || !FaceKnown) {
                Face = DeviceFont(Engine, name, Style.Bold, Style.Italic);
                FaceName = name;
                FaceBold = Style.Bold;
                FaceItalic = Style.Italic;
                FaceKnown = true;
            }
            return DeviceGlyph(Engine, Face, Code);
        }
        const std::string face = Style.Face.empty() && Base ? TrimmedName(Base->FontName) : LowerCase(Style.Face);
        const TSWFDefineFont2* fallback = nullptr;
        int fallbackGlyph = -1;
        for (int pass = 0; pass < 2; ++pass)
            for (const TSWFDefineFont2* font : Fonts) {
                if (TrimmedName(font->FontName) != face) continue;
                const bool exact = font->FontFlagsBold == Style.Bold && font->FontFlagsItalic == Style.Italic;
                if ((pass == 0) != exact) continue;
                const int glyph = GlyphOf(*font, Code);
                if (glyph >= 0) return {font, glyph};
            }
        if (Base) {
            fallbackGlyph = GlyphOf(*Base, Code);
            if (fallbackGlyph >= 0) fallback = Base;
        }
        return {fallback, fallbackGlyph};
    }

private:
    bool Embeds(const std::string& Face) {
        auto [found, fresh] = EmbeddedFaces.emplace(Face, false);
        if (fresh)
            for (const TSWFDefineFont2* font : Fonts) found->second |= TrimmedName(font->FontName) == Face;
        return found->second;
    }

    int GlyphOf(const TSWFDefineFont2& Font, char16_t Code) {
        auto& map = Maps[&Font];
        if (map.empty())
            for (size_t i = 0; i < Font.CodeTable.size(); ++i) map.emplace(Font.CodeTable[i], int(i));
        auto found = map.find(Code);
        return found == map.end() ? -1 : found->second;
    }

    const TSWFPlayerEngine& Engine;
    const TSWFDefineFont2* Base;
    const std::string* DeviceFace;
    std::vector<const TSWFDefineFont2*> Fonts;   // embedded, with outlines
    std::map<const TSWFDefineFont2*, std::map<uint16_t, int>> Maps;
    std::map<std::string, bool> EmbeddedFaces;   // lower-case face -> whether a font above has it
    // The system face of the last device run, kept while runs ask for the same one.
    const TSWFDefineFont2* Face = nullptr;
    std::string FaceName;
    bool FaceBold = false, FaceItalic = false, FaceKnown = false;
};

double EmOf(const TSWFDefineFont2& Font) { return Font.TagID == 75 ? 20480 : 1024; }

struct TItem {
    TTextGlyph Glyph;
    double Advance = 0;
    double Ascent = 0, Descent = 0;
    bool Blank = false;
    int Align = 0;
};

}  // namespace

std::vector<TTextGlyph> LayoutEditText(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit,
                                       const std::string& Text, bool Html, int32_t Scroll, int32_t* MaxScroll,
                                       std::vector<TTextCaret>* Carets, double HScroll) {
    std::vector<TTextGlyph> result;
    std::vector<double> lineHeights;
    if (MaxScroll) *MaxScroll = 1;
    if (Text.empty()) return result;
    auto found = Edit.HasFont ? Engine.Dictionary.find(Edit.FontID) : Engine.Dictionary.end();
    auto* base = found == Engine.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineFont2*>(found->second);
    // Device text: the field asks for no outlines, or its font has none (or is missing). It is
    // drawn in the system face of the font's name; a field without a font in the default face.
    const bool device = !base || !Edit.UseOutlines || IsDeviceFont(Engine, *base);
    const std::string deviceFace = base ? base->FontName : std::string(kDefaultFace);
    const double fieldHeight = Edit.HasFont ? Edit.FontHeight : kDefaultHeight;

    TRun style;
    style.Height = fieldHeight;
    style.Bold = base && base->FontFlagsBold;
    style.Italic = base && base->FontFlagsItalic;
    style.Color = Edit.HasTextColor && Edit.TextColor()
                      ? uint32_t(Edit.TextColor()->A()) << 24 | uint32_t(Edit.TextColor()->R) << 16 |
                            uint32_t(Edit.TextColor()->G) << 8 | Edit.TextColor()->B
                      : 0xFF000000u;
    style.Align = Edit.Align;
    std::vector<TRun> runs;
    if (Html) {
        runs = ParseHTML(Text, style);
    } else {
        style.Text = UTF8Decode(Text);
        runs.push_back(style);
    }
    // Password fields show an asterisk for every character.
    if (Edit.Password)
        for (TRun& run : runs)
            std::replace_if(run.Text.begin(), run.Text.end(), [](char16_t c) { return c != u'\r' && c != u'\n'; }, u'*');

    // Items per paragraph; a paragraph is a list of items, broken into lines below.
    TFontChooser fonts(Engine, base, device ? &deviceFace : nullptr);
    std::vector<std::vector<TItem>> paragraphs(1);
    std::vector<int32_t> paragraphStarts{0};   // index of each paragraph's first character
    int32_t charIndex = -1;   // of c in the runs' text, as EditTextChars gives it
    for (const TRun& run : runs)
        for (size_t i = 0; i < run.Text.size(); ++i) {
            const char16_t c = run.Text[i];
            ++charIndex;
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < run.Text.size() && run.Text[i + 1] == u'\n') {
                    ++i;
                    ++charIndex;
                }
                paragraphs.emplace_back();
                paragraphStarts.push_back(charIndex + 1);
                continue;
            }
            auto [font, glyph] = fonts.Find(run, c);
            TItem item;
            item.Align = run.Align;
            item.Blank = c == u' ' || c == u'\t';
            item.Glyph.Char = charIndex;
            const double scale = font ? run.Height / EmOf(*font) : 0;
            if (font) {
                item.Ascent = font->FontFlagsHasLayout ? font->FontAscent * scale : run.Height * 0.8;
                item.Descent = font->FontFlagsHasLayout ? font->FontDescent * scale : run.Height * 0.2;
            } else {
                item.Ascent = run.Height * 0.8;
                item.Descent = run.Height * 0.2;
            }
            if (font && glyph >= 0) {
                item.Glyph.Font = font;
                item.Glyph.Index = glyph;
                item.Glyph.Scale = scale;
                item.Glyph.Color = run.Color;
                item.Advance = font->FontFlagsHasLayout && size_t(glyph) < font->FontAdvanceTable.size()
                                   ? font->FontAdvanceTable[size_t(glyph)] * scale
                                   : run.Height * 0.5;
            } else if (!item.Blank) {
                continue;   // a character no embedded font has is not shown
            } else {
                item.Advance = run.Height * 0.25;
            }
            paragraphs.back().push_back(item);
        }
    if (!Edit.Multiline) paragraphs.resize(1);

    const double left = Edit.Bounds.XMin(), top = Edit.Bounds.YMin();
    const double boxWidth = Edit.Bounds.GetWidth() - 2 * kGutter - Edit.LeftMargin - Edit.RightMargin;
    // An empty line takes the height of the field's font.
    const TSWFDefineFont2* lineFont = device ? DeviceFont(Engine, deviceFace, style.Bold, style.Italic) : base;
    const double defaultAscent = lineFont && lineFont->FontFlagsHasLayout
                                     ? lineFont->FontAscent * fieldHeight / EmOf(*lineFont)
                                     : fieldHeight * 0.8;
    const double defaultDescent = lineFont && lineFont->FontFlagsHasLayout
                                      ? lineFont->FontDescent * fieldHeight / EmOf(*lineFont)
                                      : fieldHeight * 0.2;
    double y = top + kGutter;
    int32_t line = 0;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const std::vector<TItem>& paragraph = paragraphs[p];
        size_t start = 0;
        bool firstLine = true;
        do {
            const double indent = firstLine ? int16_t(Edit.Indent) : 0;
            // The items of this line: up to the last blank that fits when wrapping.
            size_t end = start;
            double width = 0;
            while (end < paragraph.size()) {
                if (Edit.WordWrap && end > start && width + paragraph[end].Advance > boxWidth - indent &&
                    !paragraph[end].Blank) {
                    size_t breakAt = end;
                    while (breakAt > start && !paragraph[breakAt - 1].Blank) --breakAt;
                    if (breakAt > start) end = breakAt;
                    break;
                }
                width += paragraph[end].Advance;
                ++end;
            }
            size_t next = end;
            // Blanks at the end of a wrapped line take no room; those at the start of the next
            // are dropped.
            size_t visibleEnd = end;
            if (next < paragraph.size())
                while (visibleEnd > start && paragraph[visibleEnd - 1].Blank) --visibleEnd;
            while (next < paragraph.size() && next > start && paragraph[next].Blank && Edit.WordWrap) ++next;
            double ascent = 0, descent = 0, lineWidth = 0;
            for (size_t i = start; i < end; ++i) {
                ascent = std::max(ascent, paragraph[i].Ascent);
                descent = std::max(descent, paragraph[i].Descent);
                if (i < visibleEnd) lineWidth += paragraph[i].Advance;
            }
            if (start == end) {
                ascent = defaultAscent;
                descent = defaultDescent;
            }
            const int align = start < paragraph.size() ? paragraph[start].Align : Edit.Align;
            double x = left + kGutter + Edit.LeftMargin + indent - HScroll;
            // A line that does not wrap and is wider than the field starts at its left edge
            // whatever its alignment, so that scrolling sideways (0 to maxhscroll) reaches all of it.
            double room = boxWidth - indent - lineWidth;
            if (!Edit.WordWrap) room = std::max(room, 0.0);
            if (align == 1) x += room;
            else if (align == 2) x += room / 2;
            // Lines scrolled off above the field take no room.
            lineHeights.push_back(ascent + descent + int16_t(Edit.Leading));
            if (line >= Scroll - 1) {
                const double baseline = y + ascent;
                if (Carets) {
                    // Blanks that end a wrapped line take no room but can still be selected.
                    double caretX = x;
                    for (size_t i = start; i < end; ++i) {
                        const double advance = i < visibleEnd ? paragraph[i].Advance : 0;
                        Carets->push_back({paragraph[i].Glyph.Char, line - (Scroll - 1), caretX, advance, y,
                                           y + ascent + descent});
                        caretX += advance;
                    }
                    const int32_t endChar = end > start ? paragraph[end - 1].Glyph.Char + 1 : paragraphStarts[p];
                    Carets->push_back({endChar, line - (Scroll - 1), caretX, 0, y, y + ascent + descent, true});
                }
                for (size_t i = start; i < visibleEnd; ++i) {
                    if (paragraph[i].Glyph.Font) {
                        TTextGlyph glyph = paragraph[i].Glyph;
                        glyph.X = x;
                        glyph.Baseline = baseline;
                        result.push_back(glyph);
                    }
                    x += paragraph[i].Advance;
                }
                y += ascent + descent + int16_t(Edit.Leading);
            }
            ++line;
            start = next;
            firstLine = false;
            if (!MaxScroll && y > top + Edit.Bounds.GetHeight()) return result;   // the rest is below the field
        } while (start < paragraph.size());
    }
    if (MaxScroll) {
        // The first line from which the rest fits in the field.
        double room = Edit.Bounds.GetHeight() - 2 * kGutter;
        size_t first = lineHeights.size();
        while (first > 0 && (first == lineHeights.size() || room - lineHeights[first - 1] >= 0)) {
            room -= lineHeights[first - 1];
            --first;
        }
        *MaxScroll = int32_t(first) + 1;
    }
    return result;
}

std::u16string EditTextChars(const std::string& Text, bool Html) {
    if (!Html) return UTF8Decode(Text);
    std::u16string chars;
    for (const TRun& run : ParseHTML(Text, TRun())) chars += run.Text;
    return chars;
}

std::string TSWFPlayerEngine::FieldText(const TTimelineState& Parent, const TDisplayObject& Object,
                                        const TSWFDefineEditText& Edit, bool& Html) {
    // The bound variable's value when it has one, else what a script set, else the initial text.
    const TTextFieldState* field = Object.TextField.get();
    std::string text = field && field->HasText ? field->Text : Edit.HasText ? Edit.InitialText : std::string();
    Html = field && field->HasText ? field->HTML : Edit.HTML;
    if (!Edit.VariableName.empty()) {
        if (const TAVMValue* found = TimelineVariable(Parent, Key(Edit.VariableName))) {
            const TAVMValue& v = *found;
            if (v.Kind == TAVMValue::String) text = v.Str;
            else if (v.Kind == TAVMValue::Number) text = VariableText(Edit.VariableName);
            Html = Edit.HTML;
        }
    }
    return text;
}
