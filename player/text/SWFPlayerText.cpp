// Laying out edit texts: the HTML subset of a field reduced to styled runs, each run drawn with
// the embedded font of its name, weight and slant (or, for device text, the system face of that
// name and style), and the runs broken into lines by paragraph breaks and, in word-wrapping
// fields, at the last blank that fits.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>

#include "player/text/SWFPlayerText.h"
#include "player/avm1/SWFPlayerAVMStrings.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsTexts.h"

namespace {

// Two pixels between the field's bounds and its text.
constexpr double kGutter = 40;
// How far a bulleted paragraph's text stands in from its margin: 36 pixels.
constexpr double kBulletRoom = 720;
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
    bool Underline = false;
    std::string Url, Target;
    double LetterSpacing = 0;   // pixels
    bool Kerning = false;
    // The paragraph's formats (twips), which its first run carries.
    double LeftMargin = 0, RightMargin = 0, Indent = 0, BlockIndent = 0, Leading = 0;
    bool Bullet = false;
    std::vector<double> TabStops;
};


std::string TrimmedName(const std::string& Name) {
    std::string name = Name;
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return LowerCase(name);
}

// Where the value of the attribute Name of Tag starts, and its Length; npos when Tag has none.
size_t AttributeAt(const std::string& Tag, const std::string& Name, size_t& Length) {
    const std::string names = LowerCase(Tag);
    size_t pos = 0;
    Length = 0;
    while ((pos = names.find(Name, pos)) != std::string::npos) {
        const bool startsWord = pos > 0 && (Tag[pos - 1] == ' ' || Tag[pos - 1] == '\t' || Tag[pos - 1] == '\n');
        size_t at = pos + Name.size();
        pos = at;
        if (!startsWord) continue;
        while (at < Tag.size() && Tag[at] == ' ') ++at;
        if (at >= Tag.size() || Tag[at] != '=') continue;
        ++at;
        while (at < Tag.size() && Tag[at] == ' ') ++at;
        if (at >= Tag.size()) return at;
        const char quote = Tag[at];
        if (quote == '"' || quote == '\'') {
            const size_t end = Tag.find(quote, at + 1);
            Length = (end == std::string::npos ? Tag.size() : end) - at - 1;
            return at + 1;
        }
        Length = std::min(Tag.find(' ', at), Tag.size()) - at;
        return at;
    }
    return std::string::npos;
}

// The value of attribute Name (lower case) in the inside of a tag (`font color="#ff0000" size="12"`):
// names match in any case (htmlText writes them in capitals), values keep theirs.
std::string Attribute(const std::string& Tag, const std::string& Name) {
    size_t length = 0;
    const size_t at = AttributeAt(Tag, Name, length);
    return at == std::string::npos ? std::string() : Tag.substr(at, length);
}

// A colour attribute: '#', blanks, then hex digits up to the first other character, of which
// the last six count; none without a '#' first or a digit after it.
std::optional<uint32_t> MarkupColor(const std::string& Value) {
    if (Value.empty() || Value[0] != '#') return std::nullopt;
    size_t at = Value.find_first_not_of(" \t", 1);
    uint32_t rgb = 0;
    bool any = false;
    for (; at < Value.size() && std::isxdigit(static_cast<unsigned char>(Value[at])); ++at, any = true) {
        const char digit = char(std::tolower(static_cast<unsigned char>(Value[at])));
        rgb = (rgb << 4 | uint32_t(digit <= '9' ? digit - '0' : digit - 'a' + 10)) & 0xFFFFFF;
    }
    return any ? std::optional<uint32_t>(rgb) : std::nullopt;
}

// A margin, indent or leading in pixels as twips, within ten thousand pixels either way.
double FormatTwips(double Pixels) { return std::clamp(Pixels, -10000.0, 10000.0) * 20; }

// A number attribute of a tag in pixels as twips, or Default when the tag has none.
double TwipsAttribute(const std::string& Tag, const char* Name, double Default) {
    const std::string value = Attribute(Tag, Name);
    if (value.empty()) return Default;
    const double pixels = std::atof(value.c_str());
    return std::isfinite(pixels) ? FormatTwips(pixels) : Default;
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

// The runs of a field's HTML text: <b>, <i>, <u>, <a href target>, <font color size face
// letterspacing kerning>, <textformat> (margins, indents, leading, tab stops), <p align>, <li>
// and <br> change the style or break the paragraph; other tags are dropped.
// Puts the set members of a style sheet's format on a run (Paragraph: its paragraph formats too).
void StyleRun(TRun& Run, const TTextFormat& Format) {
    if (Format.Font) Run.Face = *Format.Font;
    if (Format.Size) Run.Height = std::clamp(*Format.Size, 1.0, 1000.0) * 20;
    if (Format.Color) Run.Color = 0xFF000000u | (uint32_t(*Format.Color) & 0xFFFFFF);
    if (Format.Bold) Run.Bold = *Format.Bold;
    if (Format.Italic) Run.Italic = *Format.Italic;
    if (Format.Underline) Run.Underline = *Format.Underline;
    if (Format.LetterSpacing) Run.LetterSpacing = *Format.LetterSpacing;
    if (Format.Kerning) Run.Kerning = *Format.Kerning;
    if (Format.LeftMargin) Run.LeftMargin = FormatTwips(*Format.LeftMargin);
    if (Format.RightMargin) Run.RightMargin = FormatTwips(*Format.RightMargin);
    if (Format.Indent) Run.Indent = FormatTwips(*Format.Indent);
}

// Puts every set member of Format on a run: those a style sheet sets, and the rest of the
// paragraph's formats, the link and the alignment.
void FormatRun(TRun& Run, const TTextFormat& Format) {
    StyleRun(Run, Format);
    if (Format.Url) Run.Url = *Format.Url;
    if (Format.Target) Run.Target = *Format.Target;
    if (Format.Align) Run.Align = AlignOf(*Format.Align, Run.Align);
    if (Format.BlockIndent) Run.BlockIndent = FormatTwips(*Format.BlockIndent);
    if (Format.Leading) Run.Leading = FormatTwips(*Format.Leading);
    if (Format.Bullet) Run.Bullet = *Format.Bullet;
    if (Format.TabStops) {
        Run.TabStops.clear();
        for (double stop : *Format.TabStops) Run.TabStops.push_back(stop * 20);
    }
}

// The style sheet's style for a tag: its name's (a SPAN, FONT or TEXTFORMAT takes none), then
// its class's over it, class names matching in any case; none when neither has one.
std::optional<TTextStyle> TagStyle(const TTextStyles* Styles, const std::string& Name, const std::string& Tag) {
    if (!Styles) return std::nullopt;
    std::optional<TTextStyle> style;
    if (Name != "span" && Name != "font" && Name != "textformat")
        if (auto found = Styles->find(Name); found != Styles->end()) style = found->second;
    if (const std::string cls = Attribute(Tag, "class"); !cls.empty())
        if (auto found = Styles->find("." + LowerCase(cls)); found != Styles->end()) {
            if (!style) style = TTextStyle();
            if (!found->second.Display.empty()) style->Display = found->second.Display;
            const TTextFormat& c = found->second.Format;
            TTextFormat& r = style->Format;
            for (auto [to, from] : {std::pair{&r.Font, &c.Font}, std::pair{&r.Align, &c.Align}})
                if (*from) *to = *from;
            for (auto [to, from] : {std::pair{&r.Size, &c.Size}, std::pair{&r.Color, &c.Color},
                                    std::pair{&r.LetterSpacing, &c.LetterSpacing}, std::pair{&r.LeftMargin, &c.LeftMargin},
                                    std::pair{&r.RightMargin, &c.RightMargin}, std::pair{&r.Indent, &c.Indent}})
                if (*from) *to = *from;
            for (auto [to, from] : {std::pair{&r.Bold, &c.Bold}, std::pair{&r.Italic, &c.Italic},
                                    std::pair{&r.Underline, &c.Underline}, std::pair{&r.Kerning, &c.Kerning}})
                if (*from) *to = *from;
        }
    return style;
}

// Whether every attribute value in the inside of a tag (`font color="#ff0000"`) starts with a
// quote; a value whose quote is not closed counts as quoted.
bool QuotedAttributes(const std::string& Tag) {
    for (size_t at = Tag.find_first_of(" \t\n"); at < Tag.size();) {
        const size_t equals = Tag.find('=', at);
        if (equals == std::string::npos) return true;
        const size_t value = Tag.find_first_not_of(" \t\n", equals + 1);
        if (value == std::string::npos) return true;
        if (Tag[value] != '"' && Tag[value] != '\'') return false;
        const size_t close = Tag.find(Tag[value], value + 1);
        if (close == std::string::npos) return true;
        at = close + 1;
    }
    return true;
}

// The index of the last character of the end tag that closes an element Name whose content
// starts at From in Html (the end of Html when none does); elements of the same name inside it
// are skipped whole.
size_t HiddenElementEnd(const std::string& Html, size_t From, const std::string& Name) {
    int depth = 1;
    for (size_t at = Html.find('<', From); at != std::string::npos; at = Html.find('<', at + 1)) {
        const size_t close = Html.find('>', at);
        if (close == std::string::npos) break;
        const bool ending = at + 1 < close && Html[at + 1] == '/';
        const std::string inside = LowerCase(Html.substr(at + (ending ? 2 : 1), close - at - (ending ? 2 : 1)));
        if (inside.substr(0, inside.find_first_of(" \t\n/")) == Name && !(inside.size() && inside.back() == '/'))
            depth += ending ? -1 : 1;
        if (depth == 0) return close;
        at = close;
    }
    return Html.size() - 1;
}

// End, when given, takes the style of the paragraph end dropped from the end of the text.
// Text between two tags that is white space alone is dropped, as the player's markup reader
// drops such nodes, unless KeepBlankText (movies of version 8 on keep them, line ends and all).
// A P ends in the font of the last FONT tag closed (the field's own format when none was).
// Legacy: movies before version 8, which read no kerning and take FONT sizes up to 127 pixels.
// CappedTags, when given, caps FONT sizes at 127 pixels too and gets where in Html the text of
// each FONT tag whose size the cap changed starts.
std::vector<TRun> ParseHTML(const std::string& Html, const TRun& Base, const TTextStyles* Styles = nullptr,
                            std::optional<TRun>* End = nullptr, bool Legacy = false, bool KeepBlankText = false,
                            std::vector<size_t>* CappedTags = nullptr) {
    std::vector<TRun> runs;
    std::vector<TRun> styles{Base};
    std::string pending;
    // The tag that opened each style of styles; an end tag closes the innermost one only.
    std::vector<std::string> openTags{""};
    std::optional<TRun> closedFont;   // the style of the last FONT tag closed
    int align = Base.Align;
    int listDepth = Base.Bullet ? 1 : 0;   // LI tags open
    const auto flush = [&] {
        if (pending.empty()) return;
        TRun run = styles.back();
        run.Text = UTF8Decode(pending);
        runs.push_back(std::move(run));
        pending.clear();
    };
    // A paragraph takes the alignment and bullet in force where it ends: one entry per paragraph
    // end, in order.
    std::vector<std::pair<int, bool>> paragraphEnds;
    bool paragraphText = false;   // whether the paragraph so far has characters
    const auto breakParagraph = [&] {
        pending += '\n';
        paragraphEnds.emplace_back(align, listDepth > 0);
        paragraphText = false;
    };
    bool paragraphOpen = false;
    // Open tags that the style sheet styled, and whether each is a paragraph of its own.
    std::vector<std::pair<std::string, bool>> styledTags;
    // Where the text since the last tag starts in pending, and whether it has more than blanks.
    size_t nodeStart = 0;
    bool nodeInked = false;
    const auto endNode = [&] {
        if (!nodeInked && !KeepBlankText) {
            pending.resize(nodeStart);
            return;
        }
        const size_t last = pending.rfind('\n');
        for (size_t at = nodeStart; at < pending.size(); ++at)
            if (pending[at] == '\n') paragraphEnds.emplace_back(align, listDepth > 0);
        if (last == std::string::npos || last < nodeStart) paragraphText |= pending.size() > nodeStart;
        else paragraphText = last + 1 < pending.size();
    };
    for (size_t i = 0; i < Html.size(); ++i) {
        const char c = Html[i];
        if (c == '&') {
            nodeInked = true;
            i = DecodeEntity(Html, i, pending);
            continue;
        }
        if (c != '<') {
            nodeInked |= c != ' ' && c != '\t' && c != '\n' && c != '\r';
            // A line end of the text (CR, LF or both) ends a paragraph.
            if (c == '\r' && i + 1 < Html.size() && Html[i + 1] == '\n') continue;
            pending += c == '\r' ? '\n' : c;
            continue;
        }
        const size_t end = Html.find('>', i);
        if (end == std::string::npos) break;
        // A tag with an attribute value out of quotes ends the markup, as a tag left open does.
        if (!QuotedAttributes(Html.substr(i + 1, end - i - 1))) break;
        endNode();
        struct TNodeRestart {
            size_t& Start;
            bool& Inked;
            const std::string& Pending;
            ~TNodeRestart() {
                Start = Pending.size();
                Inked = false;
            }
        } restart{nodeStart, nodeInked, pending};
        const size_t tagStart = i + 1;
        std::string tag = Html.substr(tagStart, end - tagStart);
        i = end;
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.erase(0, 1);
        const bool selfClosed = !tag.empty() && tag.back() == '/';
        if (selfClosed) tag.pop_back();
        const std::string lower = LowerCase(tag);
        const std::string name = lower.substr(0, lower.find_first_of(" \t\n"));
        // A tag the style sheet styles (or closes that styled) opens (or closes) a style of its own.
        const std::optional<TTextStyle> sheet = closing ? std::nullopt : TagStyle(Styles, name, tag);
        const bool plainTag = name == "b" || name == "i" || name == "u" || name == "a" || name == "font" ||
                              name == "textformat" || name == "br";
        if (!plainTag && Styles) {
            if (closing && !styledTags.empty() && styledTags.back().first == name) {
                if (styledTags.back().second) {
                    breakParagraph();
                    paragraphOpen = false;
                    if (name == "li" && listDepth > 0) --listDepth;
                }
                flush();
                styledTags.pop_back();
                if (styles.size() > 1) {
                    styles.pop_back();
                    openTags.pop_back();
                }
                continue;
            }
            if (sheet) {
                if (sheet->Display == "none") {
                    // Not shown: everything up to the tag's end (of the same name, nested ones
                    // counted) is left out.
                    if (!selfClosed) i = HiddenElementEnd(Html, end + 1, name);
                    continue;
                }
                // A P or LI is a paragraph of its own unless the sheet says otherwise; other
                // tags only when it says so.
                const bool block =
                    sheet->Display == "block" || (sheet->Display != "inline" && (name == "p" || name == "li"));
                if (block && paragraphOpen) breakParagraph();
                flush();
                TRun style = styles.back();
                StyleRun(style, sheet->Format);
                styles.push_back(std::move(style));
                openTags.push_back(name);
                styledTags.emplace_back(name, block);
                if (block) {
                    // The tag's own alignment comes before the sheet's.
                    const std::string own = Attribute(lower, "align");
                    align = !own.empty() || !sheet->Format.Align ? AlignOf(own, Base.Align)
                                                                 : AlignOf(*sheet->Format.Align, Base.Align);
                    if (name == "li") ++listDepth;
                    paragraphOpen = true;
                }
                continue;
            }
        }
        if (name == "br") {
            breakParagraph();
        } else if (name == "p") {
            // A paragraph opened inside another is no paragraph of its own: the first end tag
            // ends the open one, and an end tag with none open does nothing.
            if (closing && paragraphOpen) {
                flush();
                // The paragraph's formats as they are, the characters' as the last FONT tag
                // closed left them.
                TRun end = styles.back();
                const TRun& font = closedFont ? *closedFont : Base;
                end.Face = font.Face, end.Height = font.Height, end.Color = font.Color, end.Bold = font.Bold;
                end.Italic = font.Italic, end.Underline = font.Underline, end.Url = font.Url, end.Target = font.Target;
                end.LetterSpacing = font.LetterSpacing, end.Kerning = font.Kerning;
                styles.push_back(end);
                breakParagraph();
                flush();
                styles.pop_back();
                paragraphOpen = false;
                align = Base.Align;
            } else if (!closing && !paragraphOpen) {
                // Text before it (blanks that version 8 keeps) started the paragraph already,
                // in the alignment it had.
                if (!paragraphText) align = AlignOf(Attribute(lower, "align"), Base.Align);
                paragraphOpen = true;
            }
        } else if (name == "li") {
            // A list item starts on a paragraph of its own, and its end ends one.
            if (closing && listDepth > 0) {
                breakParagraph();
                --listDepth;
            } else if (!closing) {
                if (paragraphText) breakParagraph();
                ++listDepth;
            }
        } else if (name == "b" || name == "i" || name == "u" || name == "a" || name == "font" || name == "textformat") {
            flush();
            if (closing) {
                if (styles.size() > 1 && openTags.back() == name) {
                    if (name == "font") closedFont = styles.back();
                    styles.pop_back();
                    openTags.pop_back();
                }
                continue;
            }
            TRun style = styles.back();
            if (sheet) StyleRun(style, sheet->Format);
            if (name == "b") style.Bold = true;
            if (name == "i") style.Italic = true;
            if (name == "u") style.Underline = true;
            if (name == "a") {
                style.Url = Attribute(tag, "href");
                style.Target = Attribute(tag, "target");
            }
            if (name == "textformat") {
                style.LeftMargin = TwipsAttribute(lower, "leftmargin", style.LeftMargin);
                style.RightMargin = TwipsAttribute(lower, "rightmargin", style.RightMargin);
                style.Indent = TwipsAttribute(lower, "indent", style.Indent);
                style.BlockIndent = TwipsAttribute(lower, "blockindent", style.BlockIndent);
                style.Leading = TwipsAttribute(lower, "leading", style.Leading);
                if (const std::string stops = Attribute(lower, "tabstops"); !stops.empty()) {
                    style.TabStops.clear();
                    for (size_t at = 0; at < stops.size() && style.TabStops.size() < 100;) {
                        const double stop = std::atof(stops.c_str() + at);
                        if (std::isfinite(stop)) style.TabStops.push_back(std::clamp(stop, 0.0, 10000.0) * 20);
                        const size_t comma = stops.find(',', at);
                        if (comma == std::string::npos) break;
                        at = comma + 1;
                    }
                }
            }
            if (name == "font") {
                if (const std::string spacing = Attribute(lower, "letterspacing"); !spacing.empty()) {
                    const double value = std::atof(spacing.c_str());
                    if (std::isfinite(value)) style.LetterSpacing = std::clamp(value, -1000.0, 1000.0);
                }
                if (const std::string kerning = Attribute(lower, "kerning"); !Legacy && !kerning.empty())
                    style.Kerning = std::atoi(kerning.c_str()) != 0;
                if (const std::optional<uint32_t> rgb = MarkupColor(Attribute(lower, "color")))
                    style.Color = 0xFF000000u | *rgb;
                const std::string size = Attribute(lower, "size");
                if (!size.empty()) {
                    const int value = std::atoi(size.c_str());
                    if (size[0] == '+' || size[0] == '-') style.Height = std::max(20.0, style.Height + value * 20.0);
                    else if (std::isdigit(static_cast<unsigned char>(size[0]))) style.Height = std::clamp(value, 1, 1000) * 20.0;
                    // Older movies' fonts, and those of markup a script sets, are 127 pixels at most.
                    if ((Legacy || CappedTags) && style.Height > 127.0 * 20) {
                        style.Height = 127.0 * 20;
                        if (CappedTags) CappedTags->push_back(tagStart);
                    }
                }
                const std::string face = Attribute(tag, "face");
                if (!face.empty()) style.Face = face;
            }
            styles.push_back(std::move(style));
            openTags.push_back(name);
        }
    }
    endNode();
    flush();
    // Each paragraph's runs take its alignment and bullet; runs that hold a paragraph end are
    // split there.
    std::vector<TRun> split;
    size_t paragraph = 0;
    for (TRun& run : runs) {
        size_t from = 0;
        while (from < run.Text.size()) {
            size_t to = run.Text.find(u'\n', from);
            to = to == std::u16string::npos ? run.Text.size() : to + 1;
            TRun part = run;
            part.Text = run.Text.substr(from, to - from);
            const auto [partAlign, partBullet] =
                paragraph < paragraphEnds.size() ? paragraphEnds[paragraph] : std::pair{align, listDepth > 0};
            part.Align = partAlign;
            part.Bullet = partBullet;
            if (part.Text.back() == u'\n') ++paragraph;
            split.push_back(std::move(part));
            from = to;
        }
    }
    runs = std::move(split);
    // In the layout (End given) a trailing paragraph end makes no empty last line; the text
    // keeps it.
    while (End && !runs.empty() && !runs.back().Text.empty() && runs.back().Text.back() == u'\n') {
        if (!*End) {
            *End = runs.back();
            (*End)->Text.clear();
        }
        runs.back().Text.pop_back();
        if (runs.back().Text.empty()) runs.pop_back();
    }
    return runs;
}

// Whether a font tag has glyphs to draw text with.
bool HasOutlines(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Font) {
    return Font && !Font->CodeTable.empty() && !IsDeviceFont(Engine, *Font);
}

// The font with outlines the movie exports or imports under Name; none when there is none.
const TSWFDefineFont2* ExportedFont(const TSWFPlayerEngine& Engine, const std::string& Name) {
    const auto exported = Engine.Exports.find(LowerCase(Name));
    const auto tag = exported == Engine.Exports.end() ? Engine.Dictionary.end() : Engine.Dictionary.find(exported->second);
    const auto* font = tag == Engine.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineFont2*>(tag->second);
    return HasOutlines(Engine, font) ? font : nullptr;
}

}  // namespace

const TSWFDefineFont2* EmbeddedFontNamed(const TSWFPlayerEngine& Engine, const std::string& Name) {
    const std::string face = LowerCase(Name);
    for (const auto& [id, tag] : Engine.Dictionary)
        if (const auto* font = dynamic_cast<const TSWFDefineFont2*>(tag);
            HasOutlines(Engine, font) && TrimmedName(font->FontName) == face)
            return font;
    return ExportedFont(Engine, Name);
}

namespace {

// The fonts a field can draw with, and the choice among them per run and character. A device
// field (DeviceFace set: no outlines asked for, or none to be had) draws every run in system
// faces; other fields draw in the embedded fonts, except runs in a device face (_sans, _serif,
// _typewriter) that the movie does not embed, which take that system face.
class TFontChooser {
public:
    TFontChooser(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Base, const std::string* DeviceFace)
        : Engine(Engine), Base(Base), DeviceFace(DeviceFace) {
        for (auto& [id, tag] : Engine.Dictionary)
            if (auto* font = dynamic_cast<const TSWFDefineFont2*>(tag); HasOutlines(Engine, font)) Fonts.push_back(font);
    }

    // The glyph of Code in the font of the style: the font of the face (the field's by default)
    // with the weight and slant asked for, else any font of that face that has the character,
    // else the field's font; no glyph when none has it. In a system face: see DeviceGlyph.
    std::pair<const TSWFDefineFont2*, int> Find(const TRun& Style, char16_t Code) {
        if (InSystemFace(Style)) {
            LastDevice = true;
            return DeviceGlyph(Engine, Face, Code);
        }
        LastDevice = false;
        const std::string face = FaceOf(Style);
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

    // The font of the style whatever the character (the first Find would look in); none when
    // the face has none.
    const TSWFDefineFont2* FontOf(const TRun& Style) {
        if (InSystemFace(Style)) return Face;
        const std::string face = FaceOf(Style);
        const TSWFDefineFont2* any = nullptr;
        for (const TSWFDefineFont2* font : Fonts)
            if (TrimmedName(font->FontName) == face) {
                if (font->FontFlagsBold == Style.Bold && font->FontFlagsItalic == Style.Italic) return font;
                if (!any) any = font;
            }
        return any ? any : Base;
    }

    // Whether the last Find drew from a system face.
    bool LastDevice = false;

private:
    // Whether a run draws in a system face rather than an embedded font; Face is then that
    // face (none when the system has no font for it).
    bool InSystemFace(const TRun& Style) {
        // A run in the field's font, when the field has none, is in the default face.
        const std::string& runFace = Style.Face.empty() && !Base && !DeviceFace ? DefaultFace : Style.Face;
        // Of the faces the movie does not embed, only the player's device faces (_sans, _serif,
        // _typewriter: names with a leading '_') are drawn; other runs show nothing.
        if (!DeviceFace && (runFace.empty() || runFace[0] != '_' || Embeds(NamedFace(LowerCase(runFace))))) return false;
        const std::string& name = runFace.empty() ? *DeviceFace : runFace;
        if (name != FaceName || Style.Bold != FaceBold || Style.Italic != FaceItalic || !FaceKnown) {
            Face = DeviceFont(Engine, name, Style.Bold, Style.Italic);
            FaceName = name;
            FaceBold = Style.Bold;
            FaceItalic = Style.Italic;
            FaceKnown = true;
        }
        return true;
    }

    // The face (lower case) of a style's run: the field's font's when the run names none.
    std::string FaceOf(const TRun& Style) {
        return Style.Face.empty() && Base ? TrimmedName(Base->FontName) : NamedFace(LowerCase(Style.Face));
    }

    // The face a name (lower case) stands for: an embedded font's own name, else the name a
    // font is exported or imported under, which stands for that font's face.
    const std::string& NamedFace(const std::string& Name) {
        auto [found, fresh] = NamedFaces.emplace(Name, Name);
        if (fresh && !Embeds(Name))
            if (const TSWFDefineFont2* font = ExportedFont(Engine, Name)) found->second = TrimmedName(font->FontName);
        return found->second;
    }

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
    const std::string DefaultFace = kDefaultFace;
    std::vector<const TSWFDefineFont2*> Fonts;   // embedded, with outlines
    std::map<const TSWFDefineFont2*, std::map<uint16_t, int>> Maps;
    std::map<std::string, bool> EmbeddedFaces;   // lower-case face -> whether a font above has it
    std::map<std::string, std::string> NamedFaces;   // lower-case name -> the face it stands for
    // The system face of the last device run, kept while runs ask for the same one.
    const TSWFDefineFont2* Face = nullptr;
    std::string FaceName;
    bool FaceBold = false, FaceItalic = false, FaceKnown = false;
};

double EmOf(const TSWFDefineFont2& Font) { return Font.TagID == 75 ? 20480 : 1024; }

// The ascent and descent (whole twips, cut down) of a font at Height twips; a font without
// layout (or none) takes four fifths of the height above the baseline and a fifth below.
std::pair<double, double> LineMetrics(const TSWFDefineFont2* Font, double Height) {
    if (!Font || !Font->FontFlagsHasLayout) return {Height * 0.8, Height * 0.2};
    const double scale = Height / EmOf(*Font);
    return {std::floor(Font->FontAscent * scale), std::floor(Font->FontDescent * scale)};
}

// A character laid out on a line: what breaking lines needs of it.
struct TItem {
    double Advance = 0;
    double Ascent = 0, Descent = 0;
    double Spacing = 0;   // letter spacing added to the advance (twips)
    double Snap = 0;      // what textWidth counts beyond the advance: to the whole pixel, in small text
    int32_t Char = 0;     // its index in the shown text
    int8_t Align = 0;
    bool Blank = false;
    bool Tab = false;     // advances to the paragraph's next tab stop
    bool Shown = false;   // it has a glyph
};

// The style of a field's text where its markup gives no other: its definition's font, height,
// colour, alignment, margins, indent and leading; Base takes its font, when it has one. The
// font's weight and slant are those of plain text only: in a field defined as markup, the
// markup alone makes text bold or italic.
TRun FieldStyle(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const TSWFDefineFont2*& Base) {
    auto found = Edit.HasFont ? Engine.Dictionary.find(Edit.FontID) : Engine.Dictionary.end();
    Base = found == Engine.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineFont2*>(found->second);
    TRun style;
    style.Height = Edit.HasFont ? Edit.FontHeight : kDefaultHeight;
    style.Bold = !Edit.HTML && Base && Base->FontFlagsBold;
    style.Italic = !Edit.HTML && Base && Base->FontFlagsItalic;
    style.Color = Edit.HasTextColor && Edit.TextColor()
                      ? uint32_t(Edit.TextColor()->A()) << 24 | uint32_t(Edit.TextColor()->R) << 16 |
                            uint32_t(Edit.TextColor()->G) << 8 | Edit.TextColor()->B
                      : 0xFF000000u;
    style.Align = Edit.Align;
    style.LeftMargin = Edit.LeftMargin;
    style.RightMargin = Edit.RightMargin;
    style.Indent = int16_t(Edit.Indent);
    style.Leading = int16_t(Edit.Leading);
    if (auto found = Engine.MarkupBases.find(&Edit); found != Engine.MarkupBases.end()) FormatRun(style, found->second);
    return style;
}

}  // namespace

uint8_t MarkupVersion(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit) {
    return Edit.SWFVersion > 0 && Edit.SWFVersion < 256 ? uint8_t(Edit.SWFVersion) : Engine.MovieVersion;
}

namespace {

// The runs of a field's text.
std::vector<TRun> FieldRuns(const TRun& Style, const std::string& Text, bool Html, const TTextStyles* Styles = nullptr,
                            std::optional<TRun>* End = nullptr, bool Legacy = false) {
    if (Html) return ParseHTML(Text, Style, Styles, End, Legacy, !Legacy);
    TRun run = Style;
    run.Text = LineBreaksAs(UTF8Decode(Text), u'\n');
    return {run};
}

// A field's layout: its runs, and a record of each line (where it starts and ends in the text,
// where it stands) from which its drawing, its carets and its scroll measures are derived. It is
// made in full once for each text, format, size and wrap, and kept; drawing or scrolling then
// makes the items of the lines shown only.

// One line of a field's layout, unscrolled (twips, the field's own space).
struct TTextLine {
    int32_t Start = 0;        // its first character (where the caret at its end stands when empty)
    int32_t VisibleEnd = 0;   // after its last character that takes room
    int32_t End = 0;          // after its last character: where the caret at its end stands
    int32_t Format = -1;      // the run whose paragraph formats it takes; -1 for the field's style
    double Top = 0;           // from the top of the first line
    double X = 0;             // where its first character stands, aligned
    double Right = 0;         // the furthest right its carets reach
    double TextWidth = 0;     // what textWidth counts of it
    double Indent = 0;        // the first line's indent, from which its tab stops count
    double BlankExtra = 0;    // added to each blank of a justified line
    float Ascent = 0, Descent = 0, Leading = 0;
    int8_t Align = 0;
    bool Bullet = false;      // the first line of a bulleted paragraph, whose bullet is drawn
};

// What a field's layout last gave to draw or measure, kept while it is small: a field is drawn
// again as it was in most frames.
struct TDrawnLines {
    bool Kept = false;
    int32_t Scroll = 1;
    double HScroll = 0;
    bool AllLines = false, WithCarets = false;
    std::vector<TTextGlyph> Glyphs;
    std::vector<TTextCaret> Carets;
};
constexpr size_t kDrawnKept = 4096;

struct TFieldLayout {
    std::vector<TRun> Runs;
    std::vector<int32_t> RunStarts;   // the index of each run's first character
    std::vector<TTextLine> Lines;
    int32_t MaxScroll = 1;
    // Whether any character is in a system face: only then does the layout depend on the scale.
    bool DeviceFaces = false;
    mutable TDrawnLines Drawn;
    size_t Size() const {
        size_t size = Lines.size() * sizeof(TTextLine) + Runs.size() * (sizeof(TRun) + sizeof(int32_t)) +
                      Drawn.Glyphs.size() * sizeof(TTextGlyph) + Drawn.Carets.size() * sizeof(TTextCaret);
        for (const TRun& run : Runs) size += run.Text.size() * sizeof(char16_t);
        return size;
    }
};

// How a font flagged for small text keeps to whole pixels: not at all, in what textWidth
// measures, or in where its glyphs are placed too.
enum class TSmallTextPixels : uint8_t { Kept, Measured, Placed };

// What laying out a field starts from: its style, its font (none for device text without one)
// and whether it is device text, in which face.
struct TFieldSetup {
    const TSWFDefineFont2* Base = nullptr;
    TRun Style;
    bool Device = false;
    std::string DeviceFace;
    // Fonts flagged for small text are measured in whole pixels from version 7 on, and their
    // glyphs placed on whole pixels from version 8.
    TSmallTextPixels SmallText = TSmallTextPixels::Kept;
    TFieldSetup(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit) {
        Style = FieldStyle(Engine, Edit, Base);
        // Device text: the field asks for no outlines, or its font has none (or is missing). It
        // is drawn in the system face of the font's name; a field without a font in the default
        // face. A field without a font of its own that asks for outlines draws each run in the
        // embedded font its format names (a face the movie does not embed in the system's).
        Device = !Edit.UseOutlines || (Base && IsDeviceFont(Engine, *Base));
        DeviceFace = Base ? Base->FontName : std::string(kDefaultFace);
        const uint8_t version = MarkupVersion(Engine, Edit);
        SmallText = version >= 8   ? TSmallTextPixels::Placed
                    : version == 7 ? TSmallTextPixels::Measured
                                   : TSmallTextPixels::Kept;
    }
};

// Makes the items of a field's characters. The item of an ASCII character is made the first
// time its run has it: a long text repeats them, and finding a glyph costs much more than
// copying its item.
class TItemMaker {
public:
    TItemMaker(const TSWFPlayerEngine& Engine, TFontChooser& Fonts, TTextScale Scale, TSmallTextPixels SmallText)
        : Engine(Engine), Fonts(Fonts), Scale(Scale), SmallText(SmallText) {}

    // Whether an item in a system face was made.
    bool SawDevice = false;

    // The item of character C (no line break) of Run, the text's character CharIndex, and its
    // glyph when Glyph is given; false when the character is not shown.
    bool Make(const TRun& Run, char16_t C, int32_t CharIndex, TItem& Item, TTextGlyph* Glyph) {
        if (&Run != LastRun) {
            State.fill(kNotMade);
            LastRun = &Run;
        }
        if (C < 128 && State[C] != kNotMade) {
            if (State[C] == kNotShown) return false;
            Item = Items[C];
            Item.Char = CharIndex;
            if (Glyph) {
                *Glyph = Glyphs[C];
                Glyph->Char = CharIndex;
            }
            return true;
        }
        auto [font, glyph] = Fonts.Find(Run, C);
        TItem item;
        TTextGlyph shown;
        item.Align = int8_t(Run.Align);
        item.Blank = C == u' ' || C == u'\t';
        item.Tab = C == u'\t';
        item.Char = shown.Char = CharIndex;
        const double scale = font ? Run.Height / EmOf(*font) : 0;
        std::tie(item.Ascent, item.Descent) = LineMetrics(font, Run.Height);
        if (Run.LetterSpacing != 0) item.Spacing = Run.LetterSpacing * 20;
        if (font && glyph >= 0) {
            item.Shown = true;
            shown.Font = font;
            shown.Index = glyph;
            shown.Scale = shown.ScaleX = scale;
            shown.Color = Run.Color;
            shown.Underline = Run.Underline;
            // An advance is a whole number of twips, cut down; the table's entries count as
            // unsigned, so that a wide glyph of a large em does not step backwards.
            item.Advance = font->FontFlagsHasLayout && size_t(glyph) < font->FontAdvanceTable.size()
                               ? std::floor(uint16_t(font->FontAdvanceTable[size_t(glyph)]) * scale)
                               : Run.Height * 0.5;
            // A font made for small text is measured in whole pixels: textWidth counts each
            // advance rounded up to one. Before version 8 its glyphs are drawn at their own
            // advances all the same; from version 8 each stands where the rounded ones put it.
            if (SmallText != TSmallTextPixels::Kept && font->FontFlagsSmallText && !Fonts.LastDevice) {
                const double whole = std::ceil(item.Advance / 20 - 1e-9) * 20;
                if (SmallText == TSmallTextPixels::Placed) item.Advance = whole;
                else item.Snap = whole - item.Advance;
            }
            // A system face is drawn at the pixel size the stage gives it and advances by whole
            // pixels of the stage, as its hinted glyphs do on screen; sideways it keeps its shape.
            if (Fonts.LastDevice) {
                SawDevice = true;
                const double em = DeviceGlyphAdvance(Engine, font, glyph);
                if (em >= 0) item.Advance = em * Run.Height;
                item.Advance = std::round(item.Advance * Scale.Y / 20) * 20 / Scale.X;
                shown.ScaleX = scale * Scale.Y / Scale.X;
            }
        } else if (!item.Blank) {
            if (C < 128) State[C] = kNotShown;
            return false;   // a character no embedded font has is not shown
        } else {
            item.Advance = Run.Height * 0.25;
        }
        // In a system face, a negative letter spacing that would leave a glyph no room (or move
        // the pen back) is not applied to it.
        if (Fonts.LastDevice && item.Shown && item.Advance + item.Spacing <= 0) item.Spacing = 0;
        item.Advance += item.Spacing;
        if (C < 128) {
            State[C] = kMade;
            Items[C] = item;
            Glyphs[C] = shown;
        }
        Item = item;
        if (Glyph) *Glyph = shown;
        return true;
    }

private:
    enum : uint8_t { kNotMade, kMade, kNotShown };
    const TSWFPlayerEngine& Engine;
    TFontChooser& Fonts;
    TTextScale Scale;
    TSmallTextPixels SmallText;
    const TRun* LastRun = nullptr;
    std::array<uint8_t, 128> State{};
    std::array<TItem, 128> Items{};
    std::array<TTextGlyph, 128> Glyphs{};
};

// Where a tab at At (twips from the line's indent edge) advances to: the next tab stop after
// it, else the next multiple of four ems.
double TabStopAfter(const TRun& Format, double At) {
    for (double tabStop : Format.TabStops)
        if (tabStop > At + 1e-6) return tabStop;
    const double every = std::max(Format.Height, 20.0) * 4;
    return (std::floor(At / every) + 1) * every;
}

// Whether a line whose bottom lies Bottom twips below the top of the first line shown is wholly
// shown in Room twips: in whole pixels, cut down as textHeight reads them, so that a field fitted
// to its text's height shows its last line.
bool WhollyShown(double Bottom, double Room) { return std::floor(Bottom / 20 + 1e-9) * 20 <= Room + 1e-9; }

// Lays out an edit text's lines afresh, one paragraph's items at a time.
TFieldLayout LayOut(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text, bool Html,
                    TTextScale Scale) {
    TFieldLayout layout;
    if (Text.empty()) return layout;
    const TFieldSetup setup(Engine, Edit);
    const TRun& style = setup.Style;
    const double fieldHeight = Edit.HasFont ? Edit.FontHeight : kDefaultHeight;
    std::optional<TRun> textEnd;   // the style of a paragraph end that markup leaves at the end
    layout.Runs = FieldRuns(style, Text, Html, nullptr, &textEnd, MarkupVersion(Engine, Edit) < 8);
    std::vector<TRun>& runs = layout.Runs;
    // Password fields show an asterisk for every character.
    if (Edit.Password)
        for (TRun& run : runs)
            std::replace_if(run.Text.begin(), run.Text.end(), [](char16_t c) { return c != u'\r' && c != u'\n'; }, u'*');
    int32_t runStart = 0;
    for (const TRun& run : runs) {
        layout.RunStarts.push_back(runStart);
        runStart += int32_t(std::min<size_t>(run.Text.size(), INT32_MAX - size_t(runStart)));
    }

    TFontChooser fonts(Engine, setup.Base, setup.Device ? &setup.DeviceFace : nullptr);
    TItemMaker maker(Engine, fonts, Scale, setup.SmallText);
    const double left = Edit.Bounds.XMin();
    const double fieldWidth = Edit.Bounds.GetWidth() - 2 * kGutter;
    // An empty line takes the height of the field's font.
    const TSWFDefineFont2* lineFont =
        setup.Device ? DeviceFont(Engine, setup.DeviceFace, style.Bold, style.Italic) : setup.Base;
    const std::pair<double, double> emptyLine = LineMetrics(lineFont, fieldHeight);
    double linesHeight = 0;   // the top of the next line below the first's
    const bool cutWords = MarkupVersion(Engine, Edit) >= 8;

    // Breaks a paragraph's items into lines: at its breaks, and when wrapping at the last blank
    // that fits. Format is the run its formats come from, Ends the ascent and descent of its end
    // (negative where the text has none), Start the index of its first character, EndWidth what
    // textWidth counts of the line break that ends it.
    const auto breakLines = [&](std::vector<TItem>& paragraph, int32_t Format, std::pair<double, double> Ends,
                                int32_t Start, double EndWidth) {
        const TRun& format = Format >= 0 ? runs[size_t(Format)] : style;
        // A bulleted paragraph stands 36 pixels further in, its bullet in that room on the first line.
        const double bulletRoom = format.Bullet ? kBulletRoom : 0;
        const double leftEdge = format.LeftMargin + format.BlockIndent + bulletRoom;
        const double boxWidth = fieldWidth - leftEdge - format.RightMargin;
        size_t start = 0;
        bool firstLine = true;
        do {
            // A negative indent moves the first line left as far as the field's inner edge.
            const double indent = firstLine ? std::max<double>(format.Indent, -leftEdge) : 0;
            // The items of this line: up to the last blank that fits when wrapping.
            size_t end = start;
            double width = 0, counted = 0;   // the pen's advance; what textWidth counts of it
            while (end < paragraph.size()) {
                if (paragraph[end].Tab) {
                    const double at = indent + width;
                    paragraph[end].Advance = TabStopAfter(format, at) - at + paragraph[end].Spacing;
                }
                // A character fits on the line up to its right edge, as textWidth counts it (in
                // whole pixels for small text); from version 8, one that would end a line cut
                // inside a word wider than the line must end before that edge.
                const double room = boxWidth - indent, reach = counted + paragraph[end].Advance + paragraph[end].Snap;
                const bool atEdge = Edit.WordWrap && end > start && !paragraph[end].Blank && reach >= room - 1e-6;
                size_t breakAt = end;
                if (atEdge)
                    while (breakAt > start && !paragraph[breakAt - 1].Blank) --breakAt;
                if (atEdge && (reach > room || (cutWords && breakAt == start))) {
                    if (breakAt > start) {
                        end = breakAt;
                    } else if (cutWords ? room <= 0 : end == start + 1) {
                        // A word wider than the line is cut where the line is full. From version
                        // 8 a line holds one character at the least, but a word that starts a
                        // line indented past the field's edge stays whole on it; before, a line
                        // that cannot hold its first two characters is not broken at all.
                        end = cutWords ? size_t(std::find_if(paragraph.begin() + ptrdiff_t(end), paragraph.end(),
                                                             [](const TItem& Item) { return Item.Blank; }) -
                                                paragraph.begin())
                                       : paragraph.size();
                    }
                    break;
                }
                width += paragraph[end].Advance;
                counted += paragraph[end].Advance + paragraph[end].Snap;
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
            if (end == paragraph.size() && Ends.first >= 0) {
                ascent = std::max(ascent, Ends.first);
                descent = std::max(descent, Ends.second);
            } else if (start == end) {
                ascent = emptyLine.first;
                descent = emptyLine.second;
            }
            const int align = start < paragraph.size() ? paragraph[start].Align : Edit.Align;
            double x = left + kGutter + leftEdge + indent;
            // A line that does not wrap and is wider than the field starts at its left edge
            // whatever its alignment, so that scrolling sideways (0 to maxhscroll) reaches all of it.
            double room = boxWidth - indent - lineWidth;
            if (!Edit.WordWrap) room = std::max(room, 0.0);
            if (align == 1) x += room;
            else if (align == 2) x += room / 2;
            TTextLine line;
            // A justified line that wraps spreads the room left over among its blanks; the last
            // line of a paragraph stays at the left.
            if (align == 3 && end < paragraph.size() && room > 0) {
                const auto blanks = std::count_if(paragraph.begin() + ptrdiff_t(start), paragraph.begin() + ptrdiff_t(visibleEnd),
                                                  [](const TItem& Item) { return Item.Blank && !Item.Tab; });
                if (blanks > 0) line.BlankExtra = room / double(blanks);
            }
            line.End = end > start ? paragraph[end - 1].Char + 1 : Start;
            line.Start = end > start ? paragraph[start].Char : line.End;
            line.VisibleEnd = visibleEnd > start ? paragraph[visibleEnd - 1].Char + 1 : line.Start;
            line.Format = Format;
            line.Top = linesHeight;
            line.X = x;
            line.Indent = indent;
            line.Ascent = float(ascent);
            line.Descent = float(descent);
            line.Leading = float(format.Leading);
            line.Align = int8_t(align);
            line.Bullet = firstLine && format.Bullet && start < paragraph.size() && paragraph[start].Shown;
            // Blanks that end a wrapped line take no room but can still be selected; on a line
            // aligned left they keep their width, which textWidth counts.
            // What textWidth counts of the line: from its leftmost caret to the furthest its
            // characters reach, where blanks of a paragraph aligned right or centred reach no
            // further than the text before them.
            double caretX = x, textLeft = x, textRight = x, snap = 0;
            line.Right = x;
            for (size_t i = start; i < end; ++i) {
                const double advance = i < visibleEnd || align == 0 ? paragraph[i].Advance : 0;
                if (i < visibleEnd || align == 0) snap += paragraph[i].Snap;
                line.Right = std::max(line.Right, caretX + advance);
                const bool alignedBlank =
                    paragraph[i].Blank && !paragraph[i].Tab && (paragraph[i].Align == 1 || paragraph[i].Align == 2);
                const double reach = alignedBlank ? caretX : caretX + advance;
                textLeft = std::min(textLeft, caretX);
                textRight = i == start ? reach : alignedBlank ? textRight : std::max(textRight, reach);
                caretX += advance;
            }
            line.TextWidth = textRight - std::min(textLeft, caretX) + snap;
            // The break that ends a paragraph counts as a blank at its end does, on a line
            // aligned left or justified.
            if (end == paragraph.size() && align != 1 && align != 2) line.TextWidth += EndWidth;
            layout.Lines.push_back(line);
            linesHeight += ascent + descent + format.Leading;
            start = next;
            firstLine = false;
        } while (start < paragraph.size());
    };

    // A field of one line that does not wrap, in a movie before version 7, shows its first
    // paragraph only; later ones show every line end of a text set as text (markup gives them
    // none there). A field that wraps breaks its lines at every line end at every version.
    const bool firstParagraphOnly = !Edit.Multiline && !Edit.WordWrap && MarkupVersion(Engine, Edit) < 7;
    std::vector<TItem> paragraph;
    int32_t format = -1;   // the run of the paragraph's first character
    int32_t paragraphStart = 0;
    int32_t charIndex = -1;   // of c in the runs' text, as EditTextChars gives it
    bool ended = false;
    for (size_t r = 0; r < runs.size() && !ended; ++r) {
        const TRun& run = runs[r];
        for (size_t i = 0; i < run.Text.size(); ++i) {
            const char16_t c = run.Text[i];
            ++charIndex;
            if (format < 0) format = int32_t(r);
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < run.Text.size() && run.Text[i + 1] == u'\n') {
                    ++i;
                    ++charIndex;
                }
                // In system faces the break is measured as a blank of its run, as the system
                // measures the paragraph's text with it; an embedded font has no glyph for it.
                double breakWidth = 0;
                if (TItem blank; setup.Device && maker.Make(run, u' ', charIndex, blank, nullptr))
                    breakWidth = blank.Advance + blank.Snap;
                // An empty paragraph has the formats of its end (its leading too).
                breakLines(paragraph, format, LineMetrics(fonts.FontOf(run), run.Height), paragraphStart, breakWidth);
                paragraph.clear();
                if (firstParagraphOnly) {
                    ended = true;
                    break;
                }
                paragraphStart = charIndex + 1;
                format = -1;
                continue;
            }
            TItem item;
            if (maker.Make(run, c, charIndex, item, nullptr)) paragraph.push_back(item);
        }
    }
    if (!ended)
        breakLines(paragraph, format,
                   textEnd ? LineMetrics(fonts.FontOf(*textEnd), textEnd->Height) : std::pair<double, double>{-1, -1},
                   paragraphStart, 0);

    // As many lines as the field shows from the top (one at least) are shown from the last
    // scroll position on, whatever the heights of the last lines.
    const double room = Edit.Bounds.GetHeight() - 2 * kGutter;
    const std::vector<TTextLine>& lines = layout.Lines;
    size_t shown = 1;
    while (shown < lines.size() && WhollyShown(lines[shown].Top + lines[shown].Ascent + lines[shown].Descent, room)) ++shown;
    layout.MaxScroll = int32_t(std::max(lines.size(), shown) - shown) + 1;
    layout.DeviceFaces = maker.SawDevice;
    return layout;
}

// What a layout is made from, besides the engine's fonts and its text: the definition's measures
// and formats (a script may change those of a field's own definition in place) and the format its
// markup starts from.
struct TLayoutKey {
    const TSWFDefineEditText* Edit = nullptr;
    std::vector<double> Measures;
    std::optional<TTextFormat> MarkupBase;
    uint8_t MovieVersion = 0;
    // The movie's characters, the fields scripts define left out: the dictionary only grows, and
    // a font added changes the count.
    size_t Characters = 0;
    bool Html = false;
    bool operator==(const TLayoutKey&) const = default;
};

TLayoutKey LayoutKey(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, bool Html) {
    TLayoutKey key;
    key.Edit = &Edit;
    const TSWFRGBA* color = Edit.TextColor();
    key.Measures = {double(Edit.Bounds.XMin()), double(Edit.Bounds.YMin()), double(Edit.Bounds.XMax()),
                    double(Edit.Bounds.YMax()), double(Edit.HasFont), double(Edit.FontID), double(Edit.FontHeight),
                    double(Edit.HTML), double(Edit.HasTextColor),
                    color ? double(uint32_t(color->A()) << 24 | uint32_t(color->R) << 16 | uint32_t(color->G) << 8 | color->B) : -1,
                    double(Edit.Align), double(Edit.LeftMargin), double(Edit.RightMargin), double(Edit.Indent),
                    double(Edit.Leading), double(Edit.UseOutlines), double(Edit.Multiline), double(Edit.WordWrap),
                    double(Edit.Password), double(Edit.SWFVersion)};
    if (auto found = Engine.MarkupBases.find(&Edit); found != Engine.MarkupBases.end()) key.MarkupBase = found->second;
    key.MovieVersion = Engine.MovieVersion;
    key.Characters = Engine.Dictionary.size() - Engine.ScriptDefinitions.size();
    key.Html = Html;
    return key;
}

struct TKeptLayout {
    TLayoutKey Key;
    std::string Text;
    TTextScale Scale;   // what it was laid out at; it serves any scale when it has no system face
    TFieldLayout Layout;
    // The bytes fields hold in the layouts they were drawn with, when one holds this one: what it
    // adds there, given back when the last holder lets it go.
    std::shared_ptr<size_t> HeldByFields;
    size_t HeldSize = 0;
    ~TKeptLayout() {
        if (HeldByFields) *HeldByFields -= HeldSize;
    }
    size_t Size() const { return Text.size() + Layout.Size(); }
    bool Serves(const TLayoutKey& OtherKey, const std::string& OtherText, TTextScale OtherScale) const {
        return (Scale == OtherScale || !Layout.DeviceFaces) && Key == OtherKey && Text == OtherText;
    }
};

// What the kept layouts may hold together (bytes of text, runs and lines) beyond the latest,
// which is kept whatever its size; and how many are kept.
constexpr size_t kKeptLayoutsSize = size_t(16) << 20;
constexpr size_t kKeptLayouts = 16;
// What the layouts fields hold to be drawn again may take together: enough for fields showing
// as much text as scripts may set in fields.
constexpr size_t kFieldsKeptSize = size_t(128) << 20;

}  // namespace

struct TTextLayouts {
    std::list<std::shared_ptr<TKeptLayout>> Kept;   // the latest used first
    std::shared_ptr<size_t> HeldByFields = std::make_shared<size_t>(0);
};

void TTextLayoutsDeleter::operator()(TTextLayouts* Layouts) const { delete Layouts; }

std::unique_ptr<TTextLayouts, TTextLayoutsDeleter> NewTextLayouts() {
    return std::unique_ptr<TTextLayouts, TTextLayoutsDeleter>(new TTextLayouts);
}

namespace {

// The layout of a field showing Text: the kept one while what it was made from stays the same,
// else one made afresh and kept (in Fresh when the engine keeps none). Field, when given, is the
// field drawn: it keeps the layout it is drawn with for as long as it shows the same, so that
// fields showing long texts are laid out once however many there are.
const TFieldLayout& FieldLayout(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text,
                                bool Html, TTextScale Scale, TFieldLayout& Fresh,
                                const TTextFieldState* Field = nullptr) {
    if (Text.empty() || !Engine.TextLayouts) return Fresh = LayOut(Engine, Edit, Text, Html, Scale);
    const TLayoutKey key = LayoutKey(Engine, Edit, Html);
    if (Field && Field->DrawnLayout) {
        const auto* own = static_cast<const TKeptLayout*>(Field->DrawnLayout.get());
        if (own->Serves(key, Text, Scale)) return own->Layout;
    }
    TTextLayouts& layouts = *Engine.TextLayouts;
    std::list<std::shared_ptr<TKeptLayout>>& kept = layouts.Kept;
    auto found = std::find_if(kept.begin(), kept.end(),
                              [&](const std::shared_ptr<TKeptLayout>& Layout) { return Layout->Serves(key, Text, Scale); });
    if (found == kept.end()) {
        auto layout = std::make_shared<TKeptLayout>();
        layout->Key = key;
        layout->Text = Text;
        layout->Scale = Scale;
        layout->Layout = LayOut(Engine, Edit, Text, Html, Scale);
        kept.push_front(std::move(layout));
        // The older ones go, the least recently used first, beyond what may be kept.
        size_t count = 1, size = 0;
        for (auto it = std::next(kept.begin()); it != kept.end(); ++it, ++count) {
            size += (*it)->Size();
            if (count >= kKeptLayouts || size > kKeptLayoutsSize) {
                kept.erase(it, kept.end());
                break;
            }
        }
    } else if (found != kept.begin()) {
        kept.splice(kept.begin(), kept, found);
    }
    const std::shared_ptr<TKeptLayout>& latest = kept.front();
    if (Field) {
        // Held by fields only as far as they may hold: past that a field lays out again when drawn.
        if (!latest->HeldByFields && *layouts.HeldByFields + latest->Size() <= kFieldsKeptSize) {
            latest->HeldSize = latest->Size();
            latest->HeldByFields = layouts.HeldByFields;
            *layouts.HeldByFields += latest->HeldSize;
        }
        if (latest->HeldByFields) Field->DrawnLayout = latest;
        else Field->DrawnLayout.reset();
    }
    return latest->Layout;
}

// The first line shown at Scroll (from 1): a field scrolled further than its text now reaches
// (the text got shorter) shows its last lines, as its scroll property then reads.
int32_t ShownScroll(const TFieldLayout& Layout, int32_t Scroll) { return Scroll > 1 ? std::min(Scroll, Layout.MaxScroll) : Scroll; }

}  // namespace

std::vector<TTextGlyph> LayoutEditText(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit,
                                       const std::string& Text, bool Html, int32_t Scroll, int32_t* MaxScroll,
                                       std::vector<TTextCaret>* Carets, double HScroll, TTextScale Scale,
                                       const TTextFieldState* Field) {
    TFieldLayout fresh;
    const TFieldLayout& layout = FieldLayout(Engine, Edit, Text, Html, Scale, fresh, Field);
    if (MaxScroll) *MaxScroll = layout.MaxScroll;
    if (layout.Lines.empty()) return {};
    Scroll = ShownScroll(layout, Scroll);
    // A field drawn again as it was takes the glyphs it was drawn with.
    TDrawnLines& drawn = layout.Drawn;
    if (drawn.Kept && drawn.Scroll == Scroll && drawn.HScroll == HScroll && drawn.AllLines == bool(MaxScroll) &&
        drawn.WithCarets == bool(Carets)) {
        if (Carets) Carets->insert(Carets->end(), drawn.Carets.begin(), drawn.Carets.end());
        return drawn.Glyphs;
    }
    std::vector<TTextGlyph> result;
    std::vector<TTextCaret> carets;
    const TFieldSetup setup(Engine, Edit);
    TFontChooser fonts(Engine, setup.Base, setup.Device ? &setup.DeviceFace : nullptr);
    TItemMaker maker(Engine, fonts, Scale, setup.SmallText);
    const std::vector<TRun>& runs = layout.Runs;
    const double top = Edit.Bounds.YMin();
    const double fieldLeft = Edit.Bounds.XMin(), fieldRight = fieldLeft + Edit.Bounds.GetWidth();
    // Drawn alone, a glyph whose em square lies four ems or more beyond the field's left or
    // right edge is clipped away whole: it is left out, so that a line of a megabyte costs what
    // the field shows of it.
    const bool drawnOnly = !MaxScroll && !Carets;
    const size_t first = size_t(std::max(Scroll - 1, 0));
    double y = top + kGutter;
    for (size_t l = first; l < layout.Lines.size(); ++l) {
        const TTextLine& line = layout.Lines[l];
        const TRun& format = line.Format >= 0 ? runs[size_t(line.Format)] : setup.Style;
        const double baseline = y + line.Ascent;
        const double lineHeight = double(line.Ascent) + double(line.Descent);
        const int32_t lineNumber = int32_t(l) - (Scroll - 1);
        // The line's items, made again from its characters; a tab advances as it did when the
        // line was broken. Carets keep the advances before justifying (textWidth counts those).
        size_t r = size_t(std::upper_bound(layout.RunStarts.begin(), layout.RunStarts.end(), line.Start) -
                          layout.RunStarts.begin());
        r = r > 0 ? r - 1 : 0;
        double x = line.X - HScroll, caretX = x, width = 0;
        bool firstItem = true;
        for (int32_t c = line.Start; c < line.End && r < runs.size(); ++c) {
            while (r + 1 < runs.size() && c >= layout.RunStarts[r + 1]) ++r;
            const size_t at = size_t(c - layout.RunStarts[r]);
            if (at >= runs[r].Text.size()) break;
            TItem item;
            TTextGlyph glyph;
            if (!maker.Make(runs[r], runs[r].Text[at], c, item, &glyph)) continue;
            if (item.Tab) {
                const double from = line.Indent + width;
                item.Advance = TabStopAfter(format, from) - from + item.Spacing;
            }
            width += item.Advance;
            const bool visible = c < line.VisibleEnd;
            if (Carets) {
                const double advance = visible || line.Align == 0 ? item.Advance : 0;
                carets.push_back({c, lineNumber, caretX, advance, y, y + lineHeight});
                caretX += advance;
            }
            if (firstItem && line.Bullet) {
                // The bullet: the paragraph's first glyph's font and size, half an em left of the text.
                TRun bulletStyle = format;
                bulletStyle.Bold = bulletStyle.Italic = false;
                auto [font, index] = fonts.Find(bulletStyle, u'\u2022');
                if (font && index >= 0) {
                    TTextGlyph bullet = glyph;
                    bullet.Font = font;
                    bullet.Index = index;
                    bullet.Scale = bullet.ScaleX = format.Height / EmOf(*font);
                    if (DeviceGlyphAdvance(Engine, font, index) >= 0) bullet.ScaleX *= Scale.Y / Scale.X;
                    bullet.X = x - line.Indent - kBulletRoom * 0.75;
                    bullet.Baseline = baseline;
                    bullet.Char = -1;
                    bullet.Underline = false;
                    result.push_back(bullet);
                }
            }
            firstItem = false;
            if (!visible) continue;
            const double advance = item.Advance + (item.Blank && !item.Tab ? line.BlankExtra : 0);
            const double reach = glyph.Font ? 4 * glyph.Scale * EmOf(*glyph.Font) : 0;
            if (glyph.Font && !(drawnOnly && (x - reach > fieldRight || x + advance + reach < fieldLeft))) {
                glyph.X = x;
                glyph.Baseline = baseline;
                glyph.Advance = advance;
                glyph.LineDescent = line.Descent;
                result.push_back(glyph);
            }
            x += advance;
        }
        if (Carets) carets.push_back({line.End, lineNumber, caretX, 0, y, y + lineHeight, true});
        y += lineHeight + line.Leading;
        if (!MaxScroll && y > top + Edit.Bounds.GetHeight()) break;   // the rest is below the field
    }
    drawn.Kept = result.size() + carets.size() <= kDrawnKept;
    if (drawn.Kept) {
        drawn.Scroll = Scroll;
        drawn.HScroll = HScroll;
        drawn.AllLines = MaxScroll != nullptr;
        drawn.WithCarets = Carets != nullptr;
        drawn.Glyphs = result;
        drawn.Carets = carets;
    } else {
        drawn.Glyphs.clear();
        drawn.Carets.clear();
    }
    if (Carets) Carets->insert(Carets->end(), carets.begin(), carets.end());
    return result;
}

TTextScrolls EditTextScrolls(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text,
                             bool Html, int32_t Scroll, TTextScale Scale) {
    TFieldLayout fresh;
    const TFieldLayout& layout = FieldLayout(Engine, Edit, Text, Html, Scale, fresh);
    TTextScrolls scrolls;
    scrolls.MaxScroll = layout.MaxScroll;
    if (!Edit.WordWrap) {
        // The width beyond the field's right edge, in whole pixels.
        const double room = Edit.Bounds.XMax() - kGutter - Edit.RightMargin;
        double right = room;
        for (const TTextLine& line : layout.Lines) right = std::max(right, line.Right);
        scrolls.MaxHScroll = int32_t(std::ceil((right - room) / 20 - 1e-9));
    }
    // The last line wholly shown from Scroll on (the first shown at least), as drawing shows them.
    scrolls.BottomScroll = Scroll;
    if (layout.Lines.empty()) return scrolls;
    const size_t first = size_t(std::max(ShownScroll(layout, Scroll) - 1, 0));
    const double height = Edit.Bounds.GetHeight();
    for (size_t l = first; l < layout.Lines.size(); ++l) {
        const TTextLine& line = layout.Lines[l];
        const double below = line.Top - layout.Lines[first].Top;   // from the first line shown
        if (l > first && kGutter + below > height) break;
        if (WhollyShown(below + line.Ascent + line.Descent, height - 2 * kGutter))
            scrolls.BottomScroll = std::max(scrolls.BottomScroll, Scroll + int32_t(l - first));
    }
    return scrolls;
}

TTextExtent EditTextExtent(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text,
                           bool Html, TTextScale Scale) {
    TFieldLayout fresh;
    const TFieldLayout& layout = FieldLayout(Engine, Edit, Text, Html, Scale, fresh);
    TTextExtent extent;
    extent.Lines = int32_t(layout.Lines.size());
    bool anyCharacter = false;
    double bottom = 0;
    for (const TTextLine& line : layout.Lines) {
        extent.Width = std::max(extent.Width, line.TextWidth);
        anyCharacter = anyCharacter || line.End > line.Start;
        bottom = std::max(bottom, line.Top + line.Ascent + line.Descent);
    }
    // A field without a character has no text height. The leading after each line but the last
    // counts, and that of a text of one line.
    if (anyCharacter) extent.Height = bottom;
    if (anyCharacter && layout.Lines.size() == 1) extent.Height = std::max(0.0, extent.Height + layout.Lines.front().Leading);
    return extent;
}

TTextScale TTextScale::Of(double A, double B, double C, double D) {
    const double x = std::hypot(A, B), y = std::hypot(C, D);
    // A scale beyond a thousand either way is no longer text anyone reads: it is left as none.
    const auto usable = [](double Length) { return std::isfinite(Length) && Length >= 1e-3 && Length <= 1e3; };
    if (!usable(x) || !usable(y)) return {};
    return {x, y};
}

std::u16string LineBreaksAs(const std::u16string& Text, char16_t Break) {
    std::u16string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i];
        out += c == u'\r' || c == u'\n' ? Break : c;
    }
    return out;
}

std::u16string EditTextChars(const std::string& Text, bool Html) {
    // Every line or paragraph break is one carriage return, as the text property reads.
    if (!Html) return LineBreaksAs(UTF8Decode(Text), u'\r');
    std::u16string chars;
    for (const TRun& run : ParseHTML(Text, TRun())) chars += run.Text;
    std::replace(chars.begin(), chars.end(), u'\n', u'\r');
    return chars;
}

std::string TSWFPlayerEngine::FieldText(const TTimelineState& Parent, const TDisplayObject& Object,
                                        const TSWFDefineEditText& Edit, bool& Html) {
    std::string text = FieldTextHeld(Parent, Object, Edit, Html);
    // A SWF 5 movie's texts are bytes: the field shows their characters. What the field holds
    // as characters already (typed text) comes out as it is.
    return MarkupVersion(*this, Edit) <= 5 ? avmlib::ByteTextToUtf8(text) : text;
}

std::string TSWFPlayerEngine::FieldTextHeld(const TTimelineState& Parent, const TDisplayObject& Object,
                                            const TSWFDefineEditText& Edit, bool& Html) {
    // The bound variable's value when it has one (not the one the field could not write over),
    // else what a script set, else the initial text.
    const TTextFieldState* field = Object.TextField.get();
    std::string text = field && field->HasText ? field->Text : Edit.HasText ? Edit.InitialText : std::string();
    Html = field && field->HasText ? field->HTML : Edit.HTML;
    if (field) field->BoundTextShown = 0;
    if (!Edit.VariableName.empty()) {
        if (const TAVMValue* found = BoundVariable(Parent, Edit.VariableName)) {
            const TAVMValue& v = *found;
            if (field && field->HasText && field->UnwrittenVariable && v.Kind == TAVMValue::String &&
                v.Str == *field->UnwrittenVariable)
                return text;
            // What the field stored there itself (formatted text as markup) stays what it was.
            const bool own = field && field->HasText && v.Kind == TAVMValue::String && v.Str == field->Text;
            // Other values show as they convert to text: undefined as "undefined" from SWF 7
            // on, as nothing before.
            if (v.Kind == TAVMValue::String) text = v.Str;
            else if (v.Kind == TAVMValue::Number) text = BoundNumberText(v.Num);
            else if (v.Kind == TAVMValue::Boolean) text = v.Bool ? "true" : "false";
            else if (v.Kind == TAVMValue::Null) text = "null";
            else if (v.Kind == TAVMValue::Undefined) text = MarkupVersion(*this, Edit) >= 7 ? "undefined" : "";
            Html = own ? field->HTML : Edit.HTML;
            if (field) field->BoundTextShown = text.size();
        }
    }
    return text;
}

namespace {

const char* const kAlignNames[] = {"left", "right", "center", "justify"};

TTextFormat FormatOfRun(const TRun& Run, const std::string& FieldFace) {
    TTextFormat format;
    format.Font = Run.Face.empty() ? FieldFace : Run.Face;
    format.Size = Run.Height / 20;
    format.Color = double(Run.Color & 0xFFFFFF);
    format.Bold = Run.Bold;
    format.Italic = Run.Italic;
    format.Underline = Run.Underline;
    format.Url = Run.Url;
    format.Target = Run.Target;
    format.Align = kAlignNames[std::clamp(Run.Align, 0, 3)];
    format.LeftMargin = Run.LeftMargin / 20;
    format.RightMargin = Run.RightMargin / 20;
    format.Indent = Run.Indent / 20;
    format.BlockIndent = Run.BlockIndent / 20;
    format.Leading = Run.Leading / 20;
    format.LetterSpacing = Run.LetterSpacing;
    format.Kerning = Run.Kerning;
    format.Bullet = Run.Bullet;
    std::vector<double> stops;
    for (double stop : Run.TabStops) stops.push_back(stop / 20);
    format.TabStops = stops;
    return format;
}

// Text escaped for markup.
std::string Escaped(const std::u16string& Text) {
    std::string out;
    for (const char c : UTF8Encode(Text)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string UpperCase(std::string Text) {
    for (char& c : Text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return Text;
}

// A number as markup attributes write it: whole numbers without a point.
std::string NumberText(double Value) {
    if (!std::isfinite(Value)) return "0";
    if (Value == std::floor(Value) && std::fabs(Value) < 1e15) return std::to_string(int64_t(Value));
    char text[32];
    std::snprintf(text, sizeof text, "%g", Value);
    return text;
}

bool SameCharacterFormat(const TTextFormat& A, const TTextFormat& B) {
    return A.Font == B.Font && A.Size == B.Size && A.Color == B.Color && A.Bold == B.Bold && A.Italic == B.Italic &&
           A.Underline == B.Underline && A.Url == B.Url && A.Target == B.Target && A.LetterSpacing == B.LetterSpacing &&
           A.Kerning == B.Kerning;
}

bool SameFont(const TTextFormat& A, const TTextFormat& B) {
    return A.Font == B.Font && A.Size == B.Size && A.Color == B.Color && A.LetterSpacing == B.LetterSpacing &&
           A.Kerning == B.Kerning;
}

// The FONT tag of a span's format: every attribute, or (Outer given) those that differ from it.
std::string FontTag(const TTextFormat& F, const TTextFormat* Outer) {
    std::string tag = "<FONT";
    char color[8];
    std::snprintf(color, sizeof color, "#%06X", unsigned(int64_t(F.Color.value_or(0)) & 0xFFFFFF));
    if (!Outer || Outer->Font != F.Font) tag += " FACE=\"" + Escaped(UTF8Decode(F.Font.value_or(""))) + "\"";
    if (!Outer || Outer->Size != F.Size) tag += " SIZE=\"" + NumberText(F.Size.value_or(12)) + "\"";
    if (!Outer || Outer->Color != F.Color) tag += std::string(" COLOR=\"") + color + "\"";
    if (!Outer || Outer->LetterSpacing != F.LetterSpacing)
        tag += " LETTERSPACING=\"" + NumberText(F.LetterSpacing.value_or(0)) + "\"";
    if (!Outer || Outer->Kerning != F.Kerning) tag += std::string(" KERNING=\"") + (F.Kerning.value_or(false) ? "1" : "0") + "\"";
    return tag + ">";
}

// Text escaped for markup that is read back as it stands: text of blanks alone, which the
// markup reader drops, is written as character references.
std::string EscapedKeepingBlanks(const std::u16string& Text) {
    if (Text.find_first_not_of(u" \t\r") != std::u16string::npos) return Escaped(Text);
    std::string out;
    for (char16_t c : Text) out += "&#" + std::to_string(int(c)) + ";";
    return out;
}

// Sets on To every member From has.
void Merge(TTextFormat& To, const TTextFormat& From, bool Paragraph) {
    const auto set = [](auto& Target, const auto& Source) {
        if (Source) Target = Source;
    };
    if (!Paragraph) {
        set(To.Font, From.Font);
        set(To.Size, From.Size);
        set(To.Color, From.Color);
        set(To.Bold, From.Bold);
        set(To.Italic, From.Italic);
        set(To.Underline, From.Underline);
        set(To.Url, From.Url);
        set(To.Target, From.Target);
        set(To.LetterSpacing, From.LetterSpacing);
        set(To.Kerning, From.Kerning);
        return;
    }
    set(To.Align, From.Align);
    set(To.LeftMargin, From.LeftMargin);
    set(To.RightMargin, From.RightMargin);
    set(To.Indent, From.Indent);
    set(To.BlockIndent, From.BlockIndent);
    set(To.Leading, From.Leading);
    set(To.Bullet, From.Bullet);
    set(To.TabStops, From.TabStops);
}

}  // namespace

void EmptyFieldCaret(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, double& X, double& Top,
                     double& Bottom) {
    // The empty first line LayoutEditText would lay out: the field's font at its height, in the
    // room its margins and indent leave, as its alignment places a line of no width.
    const TSWFDefineFont2* base = nullptr;
    const TRun style = FieldStyle(Engine, Edit, base);
    const bool device = !Edit.UseOutlines || (base && IsDeviceFont(Engine, *base));
    const std::string deviceFace = base ? base->FontName : std::string(kDefaultFace);
    const TSWFDefineFont2* lineFont = device ? DeviceFont(Engine, deviceFace, style.Bold, style.Italic) : base;
    const auto [ascent, descent] = LineMetrics(lineFont, Edit.HasFont ? Edit.FontHeight : kDefaultHeight);
    const double left =
        Edit.Bounds.XMin() + kGutter + std::max(style.LeftMargin + style.BlockIndent + style.Indent, 0.0);
    const double right = Edit.Bounds.XMax() - kGutter - style.RightMargin;
    X = style.Align == 1 ? right : style.Align == 2 ? (left + right) / 2 : left;
    Top = Edit.Bounds.YMin() + kGutter;
    Bottom = Top + ascent + descent;
}

TTextFormat FieldDefaultFormat(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit) {
    const TSWFDefineFont2* base = nullptr;
    const TRun style = FieldStyle(Engine, Edit, base);
    std::string face = base ? base->FontName : std::string(kDefaultFace);
    while (!face.empty() && face.back() == '\0') face.pop_back();
    return FormatOfRun(style, face);
}

std::vector<TTextSpan> FieldSpans(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit,
                                  const std::string& Text, bool Html, const TTextStyles* Styles) {
    const TSWFDefineFont2* base = nullptr;
    const TRun style = FieldStyle(Engine, Edit, base);
    std::string face = base ? base->FontName : std::string(kDefaultFace);
    while (!face.empty() && face.back() == '\0') face.pop_back();
    std::vector<TTextSpan> spans;
    const bool legacy = MarkupVersion(Engine, Edit) < 8;
    for (const TRun& run : FieldRuns(style, Text, Html, Styles, nullptr, legacy)) {
        // A paragraph's formats are those of its first run: a run that ends one gives the
        // next the formats of the run after it, so each paragraph is split off.
        size_t from = 0;
        while (from < run.Text.size()) {
            size_t to = run.Text.find(u'\n', from);
            to = to == std::u16string::npos ? run.Text.size() : to + 1;
            spans.push_back({run.Text.substr(from, to - from), FormatOfRun(run, face)});
            from = to;
        }
    }
    // A paragraph takes the formats of its first span throughout.
    bool paragraphStart = true;
    const TTextFormat* first = nullptr;
    for (TTextSpan& span : spans) {
        if (paragraphStart) first = &span.Format;
        else Merge(span.Format, *first, true);
        paragraphStart = !span.Text.empty() && span.Text.back() == u'\n';
    }
    return spans;
}

std::string MarkupSizesCapped(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Html) {
    const TSWFDefineFont2* base = nullptr;
    const TRun style = FieldStyle(Engine, Edit, base);
    const bool legacy = MarkupVersion(Engine, Edit) < 8;
    std::vector<size_t> capped;
    ParseHTML(Html, style, nullptr, nullptr, legacy, !legacy, &capped);
    std::string html = Html;
    // From the last tag back, so that the places of those before it stay.
    for (auto at = capped.rbegin(); at != capped.rend(); ++at) {
        std::string tag = Html.substr(*at, Html.find('>', *at) - *at);
        if (!tag.empty() && tag.back() == '/') tag.pop_back();
        size_t length = 0;
        const size_t value = AttributeAt(tag, "size", length);
        if (value != std::string::npos) html.replace(*at + value, length, "127");
    }
    return html;
}

std::string SpansHtml(const std::vector<TTextSpan>& Spans, bool Nested, bool KeepBlanks) {
    std::string html;
    size_t at = 0;
    // Paragraph by paragraph; a text without spans is one empty paragraph of no format.
    while (at < Spans.size()) {
        size_t end = at;
        while (end < Spans.size() && (Spans[end].Text.empty() || Spans[end].Text.back() != u'\n')) ++end;
        if (end < Spans.size()) ++end;   // the span that ends the paragraph
        const TTextFormat& paragraph = Spans[at].Format;
        std::string textFormat;
        // Stored markup names the zeros too, so that reading it back gives them rather than the
        // field's own.
        const auto attribute = [&](const char* Name, const std::optional<double>& Value) {
            if (Value && (*Value != 0 || KeepBlanks)) textFormat += std::string(" ") + Name + "=\"" + NumberText(*Value) + "\"";
        };
        attribute("LEFTMARGIN", paragraph.LeftMargin);
        attribute("RIGHTMARGIN", paragraph.RightMargin);
        attribute("INDENT", paragraph.Indent);
        attribute("BLOCKINDENT", paragraph.BlockIndent);
        attribute("LEADING", paragraph.Leading);
        if (paragraph.TabStops && !paragraph.TabStops->empty()) {
            textFormat += " TABSTOPS=\"";
            for (size_t i = 0; i < paragraph.TabStops->size(); ++i)
                textFormat += (i ? "," : "") + NumberText((*paragraph.TabStops)[i]);
            textFormat += "\"";
        }
        if (!textFormat.empty()) html += "<TEXTFORMAT" + textFormat + ">";
        const bool bullet = paragraph.Bullet.value_or(false);
        html += bullet ? "<LI>" : "<P ALIGN=\"" + UpperCase(paragraph.Align.value_or("left")) + "\">";
        // The FONT tags open in this paragraph, outermost first, with the formats they stand for.
        std::vector<const TTextFormat*> fonts;
        // Stored markup ends each paragraph inside the formats of its end, so that reading it
        // back gives the end those formats: in an empty FONT closed just before, as a paragraph
        // ends in the font last closed.
        const bool endInside = KeepBlanks && !Spans[end - 1].Text.empty() && Spans[end - 1].Text.back() == u'\n';
        for (size_t i = at; i < end; ++i) {
            const TTextFormat& f = Spans[i].Format;
            std::u16string text = Spans[i].Text;
            // Spans of the same format are written as one.
            while (i + 1 < end && SameCharacterFormat(f, Spans[i + 1].Format) && (text.empty() || text.back() != u'\n'))
                text += Spans[++i].Text;
            const bool paragraphEnd = !text.empty() && text.back() == u'\n';
            if (paragraphEnd) text.pop_back();
            // A paragraph end of another format than its text's is written empty in older movies.
            if (text.empty() && end - at > 1 && !Nested && !KeepBlanks) continue;
            if (!Nested) {
                // One FONT tag for the spans of one font, whatever their bold, italic, underline
                // and link, which are written inside it.
                if (!fonts.empty() && !SameFont(*fonts.back(), f)) {
                    html += "</FONT>";
                    fonts.pop_back();
                }
                if (fonts.empty()) {
                    fonts.push_back(&f);
                    html += FontTag(f, nullptr);
                }
            } else if (fonts.empty()) {
                fonts.push_back(&f);
                html += FontTag(f, nullptr);
            } else {
                // Older movies nest a FONT tag for each change, naming only what changed from the
                // one around it, and go back out to an open one of the same font.
                size_t same = fonts.size();
                while (same > 0 && !SameFont(*fonts[same - 1], f)) --same;
                if (same > 0) {
                    for (; fonts.size() > same; fonts.pop_back()) html += "</FONT>";
                } else {
                    html += FontTag(f, fonts.back());
                    fonts.push_back(&f);
                }
            }
            std::string close;
            if (f.Url && !f.Url->empty()) {
                html += "<A HREF=\"" + Escaped(UTF8Decode(*f.Url)) + "\" TARGET=\"" +
                        Escaped(UTF8Decode(f.Target.value_or(""))) + "\">";
                close = "</A>" + close;
            }
            for (auto [on, tag] : {std::pair{f.Bold.value_or(false), "B"}, std::pair{f.Italic.value_or(false), "I"},
                                   std::pair{f.Underline.value_or(false), "U"}})
                if (on) {
                    html += std::string("<") + tag + ">";
                    close = std::string("</") + tag + ">" + close;
                }
            html += KeepBlanks ? EscapedKeepingBlanks(text) : Escaped(text);
            if (paragraphEnd && endInside) html += std::string("<FONT></FONT>") + (bullet ? "</LI>" : "</P>");
            html += close;
        }
        for (; !fonts.empty(); fonts.pop_back()) html += "</FONT>";
        // (Stored markup leaves a last paragraph without an end open, so that reading it back
        // adds no paragraph end.)
        if (!KeepBlanks) html += bullet ? "</LI>" : "</P>";
        if (!textFormat.empty()) html += "</TEXTFORMAT>";
        at = end;
    }
    return html;
}

void ApplyFormat(std::vector<TTextSpan>& Spans, int32_t Begin, int32_t End, const TTextFormat& Format) {
    // Split the spans at Begin and End, then merge the character formats into those inside.
    const auto splitAt = [&](int32_t Index) {
        int32_t at = 0;
        for (size_t i = 0; i < Spans.size(); ++i) {
            const int32_t length = int32_t(Spans[i].Text.size());
            if (Index > at && Index < at + length) {
                TTextSpan tail{Spans[i].Text.substr(size_t(Index - at)), Spans[i].Format};
                Spans[i].Text.resize(size_t(Index - at));
                Spans.insert(Spans.begin() + ptrdiff_t(i) + 1, std::move(tail));
                return;
            }
            at += length;
        }
    };
    splitAt(Begin);
    splitAt(End);
    // Character formats on the spans inside the range; paragraph formats on every span of a
    // paragraph the range meets (an empty range, the paragraph it stands in).
    int32_t at = 0, paragraphAt = 0;
    size_t paragraphStart = 0;
    for (size_t i = 0; i < Spans.size(); ++i) {
        const int32_t length = int32_t(Spans[i].Text.size());
        if (at >= Begin && at + length <= End && length > 0) Merge(Spans[i].Format, Format, false);
        at += length;
        if ((!Spans[i].Text.empty() && Spans[i].Text.back() == u'\n') || i + 1 == Spans.size()) {
            const bool last = i + 1 == Spans.size();
            const bool meets = Begin < End ? Begin < at && End > paragraphAt
                                           : Begin >= paragraphAt && (Begin < at || last);
            if (meets)
                for (size_t j = paragraphStart; j <= i; ++j) Merge(Spans[j].Format, Format, true);
            paragraphStart = i + 1;
            paragraphAt = at;
        }
    }
}

TTextFormat FormatOfRange(const std::vector<TTextSpan>& Spans, int32_t Begin, int32_t End) {
    std::optional<TTextFormat> result;
    int32_t at = 0;
    for (const TTextSpan& span : Spans) {
        const int32_t length = int32_t(span.Text.size());
        const int32_t from = std::max(at, Begin), to = std::min(at + length, End);
        at += length;
        if (from >= to) continue;
        if (!result) {
            result = span.Format;
            continue;
        }
        // Members that differ become unset.
        const auto keep = [](auto& Kept, const auto& Other) {
            if (Kept != Other) Kept.reset();
        };
        TTextFormat& r = *result;
        const TTextFormat& f = span.Format;
        keep(r.Font, f.Font), keep(r.Url, f.Url), keep(r.Target, f.Target), keep(r.Align, f.Align);
        keep(r.Size, f.Size), keep(r.Color, f.Color), keep(r.LeftMargin, f.LeftMargin);
        keep(r.RightMargin, f.RightMargin), keep(r.Indent, f.Indent), keep(r.Leading, f.Leading);
        keep(r.BlockIndent, f.BlockIndent), keep(r.LetterSpacing, f.LetterSpacing), keep(r.Bold, f.Bold);
        keep(r.Italic, f.Italic), keep(r.Underline, f.Underline), keep(r.Bullet, f.Bullet);
        keep(r.Kerning, f.Kerning), keep(r.TabStops, f.TabStops);
    }
    return result.value_or(TTextFormat());
}
