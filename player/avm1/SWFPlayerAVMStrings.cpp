#include "player/avm1/SWFPlayerAVMStrings.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>

namespace avmlib {

namespace {

// Decodes one UTF-8 sequence at Text[At]; Length receives its byte count. Surrogate code points in
// their three-byte form are accepted (FromUnits writes them for cut pairs); anything invalid
// decodes as the single byte's Latin-1 character.
char32_t DecodeUtf8(std::string_view Text, size_t At, size_t& Length) {
    const auto byte = [&](size_t I) { return uint8_t(Text[I]); };
    const uint8_t lead = byte(At);
    Length = 1;
    if (lead < 0x80) return lead;
    size_t count = 0;
    char32_t code = 0, minimum = 0;
    if ((lead & 0xE0) == 0xC0) count = 1, code = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) count = 2, code = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) count = 3, code = lead & 0x07, minimum = 0x10000;
    else return lead;
    if (At + count >= Text.size()) return lead;
    for (size_t i = 1; i <= count; ++i) {
        if ((byte(At + i) & 0xC0) != 0x80) return lead;
        code = (code << 6) | (byte(At + i) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF) return lead;
    Length = count + 1;
    return code;
}

}  // namespace

std::string WellFormedText(std::string_view Text) {
    // Only the lead byte 0xED starts a surrogate's three-byte form.
    if (Text.find('\xED') == std::string_view::npos) return std::string(Text);
    std::string out;
    out.reserve(Text.size());
    char32_t pending = 0;   // a high surrogate waiting for its low one
    for (size_t at = 0, length = 0; at < Text.size(); at += length) {
        const char32_t code = DecodeUtf8(Text, at, length);
        if (pending && code >= 0xDC00 && code <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((pending - 0xD800) << 10) + (code - 0xDC00));
            pending = 0;
            continue;
        }
        if (pending) AppendUtf8(out, 0xFFFD);
        pending = 0;
        if (code >= 0xD800 && code <= 0xDBFF && length == 3) pending = code;
        else if (code >= 0xDC00 && code <= 0xDFFF && length == 3) AppendUtf8(out, 0xFFFD);
        else out.append(Text.substr(at, length));
    }
    if (pending) AppendUtf8(out, 0xFFFD);
    return out;
}

namespace {


// A position or count argument: wrapped to a signed 32-bit number (4294967297 is 1), the
// infinities as far as they go.
int64_t Position(double Value) { return std::isfinite(Value) ? int64_t(ToInt32(Value)) : ToIndex(Value); }

// A position argument clamped into [0, Length] after counting negative ones from the end when
// FromEnd is set.
size_t Clamp(double Argument, size_t Length, bool FromEnd) {
    int64_t at = Position(Argument);
    if (at < 0) at = FromEnd ? std::max<int64_t>(0, int64_t(Length) + at) : 0;
    return size_t(std::min<int64_t>(at, int64_t(Length)));
}

std::string Units(std::u16string_view Units, size_t From, size_t To) {
    return To > From ? FromUnits(Units.substr(From, To - From)) : std::string();
}

// The player's case table: the simple one-to-one mappings of Latin, IPA, Greek, Cyrillic, Armenian,
// Georgian, Latin and Greek extended, letter-like symbols, Roman numerals, circled and full-width
// letters. A row maps the codes First..Last (every Step-th one) to code + Delta. The Greek capitals
// are one plain run, so the unassigned U+03A2 and final sigma map to each other.
struct TCaseRun {
    char16_t First, Last;
    int32_t Delta;
    int32_t Step;
};
// Upper to lower, and back from lower to upper.
constexpr TCaseRun kCasePairs[] = {
    {0x0041, 0x005A, 32, 1}, {0x00C0, 0x00D6, 32, 1}, {0x00D8, 0x00DE, 32, 1}, {0x0100, 0x012E, 1, 2},
    {0x0132, 0x0136, 1, 2}, {0x0139, 0x0147, 1, 2}, {0x014A, 0x0176, 1, 2}, {0x0178, 0x0178, -121, 1},
    {0x0179, 0x017D, 1, 2}, {0x0181, 0x0181, 210, 1}, {0x0182, 0x0184, 1, 2}, {0x0186, 0x0186, 206, 1},
    {0x0187, 0x0187, 1, 1}, {0x0189, 0x018A, 205, 1}, {0x018B, 0x018B, 1, 1}, {0x018E, 0x018E, 79, 1},
    {0x018F, 0x018F, 202, 1}, {0x0190, 0x0190, 203, 1}, {0x0191, 0x0191, 1, 1}, {0x0193, 0x0193, 205, 1},
    {0x0194, 0x0194, 207, 1}, {0x0196, 0x0196, 211, 1}, {0x0197, 0x0197, 209, 1}, {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 211, 1}, {0x019D, 0x019D, 213, 1}, {0x019F, 0x019F, 214, 1}, {0x01A0, 0x01A4, 1, 2},
    {0x01A6, 0x01A6, 218, 1}, {0x01A7, 0x01A7, 1, 1}, {0x01A9, 0x01A9, 218, 1}, {0x01AC, 0x01AC, 1, 1},
    {0x01AE, 0x01AE, 218, 1}, {0x01AF, 0x01AF, 1, 1}, {0x01B1, 0x01B2, 217, 1}, {0x01B3, 0x01B5, 1, 2},
    {0x01B7, 0x01B7, 219, 1}, {0x01B8, 0x01B8, 1, 1}, {0x01BC, 0x01BC, 1, 1}, {0x01C4, 0x01C4, 2, 1},
    {0x01C7, 0x01C7, 2, 1}, {0x01CA, 0x01CA, 2, 1}, {0x01CD, 0x01DB, 1, 2}, {0x01DE, 0x01EE, 1, 2},
    {0x01F1, 0x01F1, 2, 1}, {0x01F4, 0x01F4, 1, 1}, {0x01F6, 0x01F6, -97, 1}, {0x01F7, 0x01F7, -56, 1},
    {0x01F8, 0x021E, 1, 2}, {0x0222, 0x0232, 1, 2}, {0x0386, 0x0386, 38, 1}, {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1}, {0x038E, 0x038F, 63, 1}, {0x0391, 0x03AB, 32, 1}, {0x03D8, 0x03EE, 1, 2},
    {0x0400, 0x040F, 80, 1}, {0x0410, 0x042F, 32, 1}, {0x0460, 0x0480, 1, 2}, {0x048A, 0x04BE, 1, 2},
    {0x04C1, 0x04C3, 1, 2}, {0x04C7, 0x04C7, 1, 1}, {0x04CB, 0x04CB, 1, 1}, {0x04D0, 0x04F8, 1, 2},
    {0x0531, 0x0556, 48, 1}, {0x1E00, 0x1E94, 1, 2}, {0x1EA0, 0x1EF8, 1, 2}, {0x1F08, 0x1F0F, -8, 1},
    {0x1F18, 0x1F1D, -8, 1}, {0x1F28, 0x1F2F, -8, 1}, {0x1F38, 0x1F3F, -8, 1}, {0x1F48, 0x1F4D, -8, 1},
    {0x1F59, 0x1F5F, -8, 2}, {0x1F68, 0x1F6F, -8, 1}, {0x1F88, 0x1F8F, -8, 1}, {0x1F98, 0x1F9F, -8, 1},
    {0x1FA8, 0x1FAF, -8, 1}, {0x1FB8, 0x1FB9, -8, 1}, {0x1FBA, 0x1FBB, -74, 1}, {0x1FBC, 0x1FBC, -9, 1},
    {0x1FC8, 0x1FCB, -86, 1}, {0x1FCC, 0x1FCC, -9, 1}, {0x1FD8, 0x1FD9, -8, 1}, {0x1FDA, 0x1FDB, -100, 1},
    {0x1FE8, 0x1FE9, -8, 1}, {0x1FEA, 0x1FEB, -112, 1}, {0x1FEC, 0x1FEC, -7, 1}, {0x1FF8, 0x1FF9, -128, 1},
    {0x1FFA, 0x1FFB, -126, 1}, {0x1FFC, 0x1FFC, -9, 1}, {0x2160, 0x216F, 16, 1}, {0x24B6, 0x24CF, 26, 1},
    {0xFF21, 0xFF3A, 32, 1},
};
// Upper to lower only: the dotted capital I, title-case digraphs, theta symbol, Georgian capitals
// (whose lower-case letters have no capital) and the letter-like symbols.
constexpr TCaseRun kLowerOnly[] = {
    {0x0130, 0x0130, -199, 1}, {0x01C5, 0x01C5, 1, 1}, {0x01C8, 0x01C8, 1, 1}, {0x01CB, 0x01CB, 1, 1},
    {0x01F2, 0x01F2, 1, 1}, {0x03F4, 0x03F4, -60, 1}, {0x10A0, 0x10C5, 48, 1}, {0x2126, 0x2126, -7517, 1},
    {0x212A, 0x212A, -8383, 1}, {0x212B, 0x212B, -8262, 1},
};
// Lower to upper only: dotless i, long s, title-case digraphs, the Greek symbol forms and ypogegrammeni.
constexpr TCaseRun kUpperOnly[] = {
    {0x0131, 0x0131, -232, 1}, {0x017F, 0x017F, -300, 1}, {0x01C5, 0x01C5, -1, 1}, {0x01C8, 0x01C8, -1, 1},
    {0x01CB, 0x01CB, -1, 1}, {0x01F2, 0x01F2, -1, 1}, {0x0345, 0x0345, 84, 1}, {0x03D0, 0x03D0, -62, 1},
    {0x03D1, 0x03D1, -57, 1}, {0x03D5, 0x03D5, -47, 1}, {0x03D6, 0x03D6, -54, 1}, {0x03F0, 0x03F0, -86, 1},
    {0x03F1, 0x03F1, -80, 1}, {0x03F2, 0x03F2, -79, 1}, {0x03F5, 0x03F5, -96, 1}, {0x1E9B, 0x1E9B, -59, 1},
    {0x1FBE, 0x1FBE, -7205, 1},
};

// Maps Code by the first row of Table that holds it: forwards (Sign 1) a row maps its codes to
// code + Delta; backwards (Sign -1) it maps the codes it produces back to theirs.
template <size_t N>
bool MapByRun(const TCaseRun (&Table)[N], int32_t Code, int32_t Sign, char16_t& Mapped) {
    for (const TCaseRun& run : Table) {
        const int32_t from = Sign > 0 ? Code : Code - run.Delta;
        if (from >= run.First && from <= run.Last && (from - run.First) % run.Step == 0) {
            Mapped = char16_t(Code + Sign * run.Delta);
            return true;
        }
    }
    return false;
}

char16_t ToUpperUnit(char16_t U) {
    char16_t mapped = U;
    if (!MapByRun(kUpperOnly, U, 1, mapped)) MapByRun(kCasePairs, U, -1, mapped);
    return mapped;
}

char16_t ToLowerUnit(char16_t U) {
    char16_t mapped = U;
    if (!MapByRun(kCasePairs, U, 1, mapped)) MapByRun(kLowerOnly, U, 1, mapped);
    return mapped;
}

std::string MapCase(std::string_view Text, const TAVMOptions& Options, char16_t (*Map)(char16_t)) {
    std::u16string units = ToUnits(Text, Options);
    for (char16_t& unit : units) {
        const char16_t mapped = Map(unit);
        // A SWF 5 text holds bytes: a letter whose other case lies beyond Latin-1 stays.
        if (Options.SWFVersion >= 6 || mapped < 0x100) unit = mapped;
    }
    return FromUnits(units);
}

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// The characters of Windows-1252's bytes 0x80 to 0x9F; 0 where the page defines none.
constexpr char16_t kCodePageHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string CodePageToUtf8(std::string_view Bytes) {
    std::string text;
    text.reserve(Bytes.size());
    for (char c : Bytes) {
        const uint8_t byte = uint8_t(c);
        if (byte < 0x80) text += c;
        else AppendUtf8(text, byte >= 0xA0 || !kCodePageHigh[byte - 0x80] ? char32_t(byte) : kCodePageHigh[byte - 0x80]);
    }
    return text;
}

namespace {

// Whether Bytes have the structure of Shift-JIS text (single bytes 00-7F and A1-DF; a lead 81-9F
// or E0-FC followed by a trail 40-7E or 80-FC) with at least one lead byte 81-9F.
bool ShiftJisStructure(std::string_view Bytes) {
    bool commonRow = false;
    for (size_t at = 0; at < Bytes.size(); ++at) {
        const uint8_t byte = uint8_t(Bytes[at]);
        if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF)) continue;
        if (!((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) || at + 1 >= Bytes.size()) return false;
        const uint8_t trail = uint8_t(Bytes[++at]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
        commonRow = commonRow || byte <= 0x9F;
    }
    return commonRow;
}

// Shift-JIS bytes as UTF-8 through the C library's table of code page 932; nothing where the
// page assigns no character to a code (or the table is missing).
std::optional<std::string> ShiftJisToUtf8(std::string_view Bytes) {
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == iconv_t(-1)) return {};
    // A byte gives at most three bytes of UTF-8 (a half-width katakana).
    std::string input(Bytes), text(Bytes.size() * 3, '\0');
    char* in = input.data();
    char* out = text.data();
    size_t inLeft = input.size(), outLeft = text.size();
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == size_t(-1) || inLeft != 0) return {};
    text.resize(text.size() - outLeft);
    return text;
}

}  // namespace

TForeignCodePage ForeignCodePageOf(std::string_view Bytes) {
    return ShiftJisStructure(Bytes) && ShiftJisToUtf8(Bytes) ? TForeignCodePage::ShiftJis : TForeignCodePage::Windows1252;
}

std::string ForeignCodePageToUtf8(std::string_view Bytes, TForeignCodePage Page) {
    if (Page == TForeignCodePage::ShiftJis)
        if (std::optional<std::string> text = ShiftJisToUtf8(Bytes)) return std::move(*text);
    return CodePageToUtf8(Bytes);
}

bool IsUtf8(std::string_view Text) {
    for (size_t at = 0; at < Text.size();) {
        size_t length = 0;
        const char32_t code = DecodeUtf8(Text, at, length);
        // The decoder gives a byte it cannot read as itself, one byte long.
        if ((code >= 0x80 && length == 1) || (code >= 0xD800 && code < 0xE000)) return false;
        at += length;
    }
    return true;
}

std::string ByteText(std::string_view Bytes) {
    std::string text;
    text.reserve(Bytes.size());
    for (char c : Bytes) AppendUtf8(text, uint8_t(c));
    return text;
}

std::string ByteTextToUtf8(std::string_view Text) {
    // Plain ASCII is the same in every reading.
    if (std::all_of(Text.begin(), Text.end(), [](char c) { return uint8_t(c) < 0x80; })) return std::string(Text);
    std::string bytes;
    for (char16_t unit : ToUnits(Text, TAVMOptions{5})) bytes += char(unit);
    std::string text;
    for (size_t at = 0, length = 0; at < bytes.size(); at += length) {
        // DecodeUtf8 takes a byte that starts no valid sequence alone.
        const char32_t code = DecodeUtf8(bytes, at, length);
        if (code >= 0x80 && length == 1) text += CodePageToUtf8(bytes.substr(at, 1));
        else text.append(bytes, at, length);
    }
    return text;
}

std::u16string ToUnits(std::string_view Text, const TAVMOptions& Options) {
    std::u16string units;
    units.reserve(Text.size());
    for (size_t at = 0; at < Text.size();) {
        size_t length = 0;
        const char32_t code = DecodeUtf8(Text, at, length);
        at += length;
        if (Options.SWFVersion <= 5) {
            if (code < 0x100) units += char16_t(code);
            else for (size_t i = at - length; i < at; ++i) units += char16_t(uint8_t(Text[i]));
        } else if (code >= 0x10000) {
            units += char16_t(0xD800 + ((code - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += char16_t(code);
        }
    }
    return units;
}

int CompareText(std::string_view A, std::string_view B) {
    // Well-formed UTF-8 orders as its code points; only the three-byte surrogate forms (lead
    // byte 0xED) need decoding.
    if (A.find('\xED') == std::string_view::npos && B.find('\xED') == std::string_view::npos) return A.compare(B);
    // The next code point of Text at At, a pair of surrogate forms combined.
    auto next = [](std::string_view Text, size_t& At) {
        size_t length = 0;
        char32_t code = DecodeUtf8(Text, At, length);
        At += length;
        if (code >= 0xD800 && code <= 0xDBFF && At < Text.size()) {
            const char32_t low = DecodeUtf8(Text, At, length);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                At += length;
            }
        }
        return code;
    };
    size_t a = 0, b = 0;
    while (a < A.size() && b < B.size()) {
        const char32_t x = next(A, a), y = next(B, b);
        if (x != y) return x < y ? -1 : 1;
    }
    return a < A.size() ? 1 : b < B.size() ? -1 : 0;
}

double StringLength(std::string_view Text, const TAVMOptions& Options) {
    // The units ToUnits would give, counted without making them: one per character, two for a
    // character beyond the 16-bit range in SWF 6 and later.
    size_t count = 0;
    for (size_t at = 0; at < Text.size();) {
        if (uint8_t(Text[at]) < 0x80) {
            ++count;
            ++at;
            continue;
        }
        size_t length = 0;
        const char32_t code = DecodeUtf8(Text, at, length);
        at += length;
        if (Options.SWFVersion <= 5) count += code < 0x100 ? 1 : length;
        else count += code >= 0x10000 ? 2 : 1;
    }
    return double(count);
}

std::string ExtractText(std::string_view Text, double Index, double Count, const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options);
    const int64_t from = std::isfinite(Index) ? std::max<int64_t>(int64_t(std::clamp(Index, -1e15, 1e15)) - 1, 0) : 0;
    const int64_t count = std::isfinite(Count) ? int64_t(std::clamp(Count, -1e15, 1e15)) : 0;
    if (from >= int64_t(units.size()) || count == 0) return {};
    return Units(units, size_t(from), count < 0 ? units.size() : size_t(std::min<int64_t>(from + count, int64_t(units.size()))));
}

double FirstUnitCode(std::string_view Text, const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text.substr(0, 4), Options);
    return units.empty() ? 0 : double(units[0]);
}

std::string CharAt(std::string_view Text, double Index, const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options);
    const int64_t at = Position(Index);
    if (at < 0 || at >= int64_t(units.size())) return {};
    return FromUnits(std::u16string_view(units).substr(size_t(at), 1));
}

double CharCodeAt(std::string_view Text, double Index, const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options);
    const int64_t at = Position(Index);
    // Past the end SWF 5 gives 0.
    if (at >= int64_t(units.size()) && at >= 0 && Options.SWFVersion <= 5) return 0;
    if (at < 0 || at >= int64_t(units.size())) return NAN;
    return units[size_t(at)];
}

std::string Concat(std::string_view Text, const std::vector<std::string>& Parts) {
    std::string result(Text);
    for (const std::string& part : Parts) result += part;
    return result;
}

double IndexOf(std::string_view Text, std::string_view Value, std::optional<double> Start,
               const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options), value = ToUnits(Value, Options);
    int64_t start = Start ? std::max<int64_t>(0, Position(*Start)) : 0;
    if (start > int64_t(units.size())) return -1;
    const size_t found = units.find(value, size_t(start));
    return found == std::u16string::npos ? -1.0 : double(found);
}

double LastIndexOf(std::string_view Text, std::string_view Value, std::optional<double> Start,
                   const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options), value = ToUnits(Value, Options);
    const int64_t start = Start ? Position(*Start) : int64_t(units.size());
    if (start < 0) return -1;
    const size_t found = units.rfind(value, size_t(std::min<int64_t>(start, int64_t(units.size()))));
    return found == std::u16string::npos ? -1.0 : double(found);
}

std::string Slice(std::string_view Text, double Start, std::optional<double> End, const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options);
    const size_t from = Clamp(Start, units.size(), true);
    const size_t to = End ? Clamp(*End, units.size(), true) : units.size();
    return Units(units, from, to);
}

std::string Substring(std::string_view Text, double Start, std::optional<double> End, const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options);
    size_t from = Clamp(Start, units.size(), false);
    size_t to = End ? Clamp(*End, units.size(), false) : units.size();
    if (from > to) std::swap(from, to);
    return Units(units, from, to);
}

std::string Substr(std::string_view Text, double Start, std::optional<double> Length, const TAVMOptions& Options) {
    const std::u16string units = ToUnits(Text, Options);
    const size_t from = Clamp(Start, units.size(), true);
    size_t to = units.size();
    if (Length) {
        // A negative length counts back from the text's length: that many units, or nothing
        // where they would reach the end.
        int64_t length = Position(*Length);
        if (length < 0) {
            length += int64_t(units.size());
            if (int64_t(from) + length >= int64_t(units.size())) length = 0;
        }
        to = size_t(std::clamp<int64_t>(int64_t(from) + length, int64_t(from), int64_t(units.size())));
    }
    return Units(units, from, to);
}

std::vector<std::string> Split(std::string_view Text, std::optional<std::string_view> Delimiter,
                               std::optional<double> Limit, const TAVMOptions& Options) {
    // No delimiter gives the whole text, whatever the limit.
    if (!Delimiter) return {std::string(Text)};
    // From SWF 6 an empty text split at a delimiter is one empty part, whatever the limit.
    if (Options.SWFVersion >= 6 && Text.empty() && !Delimiter->empty()) return {std::string()};
    const std::u16string units = ToUnits(Text, Options), delimiter = ToUnits(*Delimiter, Options);
    // SWF 5 splits only at one unit: an empty delimiter gives the whole text whatever the limit,
    // a longer one the whole text within the limit.
    if (Options.SWFVersion <= 5 && delimiter.empty()) return {std::string(Text)};
    size_t limit = SIZE_MAX;
    if (Limit) {
        const int64_t wanted = Position(*Limit);
        if (wanted <= 0) return {};
        limit = size_t(wanted);
    }
    if (Options.SWFVersion <= 5 && delimiter.size() > 1) return {std::string(Text)};
    std::vector<std::string> parts;
    if (delimiter.empty()) {
        for (size_t i = 0; i < units.size() && parts.size() < limit; ++i) parts.push_back(Units(units, i, i + 1));
        return parts;
    }
    size_t from = 0;
    while (parts.size() < limit) {
        const size_t found = units.find(delimiter, from);
        if (found == std::u16string::npos) {
            parts.push_back(Units(units, from, units.size()));
            break;
        }
        parts.push_back(Units(units, from, found));
        from = found + delimiter.size();
    }
    return parts;
}

std::string ToUpperCase(std::string_view Text, const TAVMOptions& Options) {
    return MapCase(Text, Options, ToUpperUnit);
}

std::string ToLowerCase(std::string_view Text, const TAVMOptions& Options) {
    return MapCase(Text, Options, ToLowerUnit);
}

std::string FromCharCode(const std::vector<double>& Codes, const TAVMOptions& Options) {
    std::u16string units;
    for (double code : Codes) {
        char16_t unit = char16_t(ToUint16(code));
        if (Options.SWFVersion <= 5) unit &= 0xFF;
        if (unit == 0) break;
        units += unit;
    }
    return FromUnits(units);
}

std::string Escape(std::string_view Text, const TAVMOptions& Options) {
    // SWF 5 escapes the text's bytes, later versions the UTF-8 bytes of each character.
    std::string bytes;
    if (Options.SWFVersion <= 5) {
        for (char16_t unit : ToUnits(Text, Options)) bytes += char(unit);
    } else {
        bytes = FromUnits(ToUnits(Text, Options));
    }
    std::string escaped;
    for (char c : bytes) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += "0123456789ABCDEF"[uint8_t(c) >> 4];
            escaped += "0123456789ABCDEF"[uint8_t(c) & 15];
        }
    }
    return escaped;
}

std::string Unescape(std::string_view Text, const TAVMOptions& Options) {
    // SWF 5 text is bytes before and after; later versions read the bytes as UTF-8.
    std::string source;
    if (Options.SWFVersion <= 5) {
        for (char16_t unit : ToUnits(Text, Options)) source += char(unit);
    } else {
        source = Text;
    }
    std::string bytes;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '%' && i + 2 < source.size() && HexValue(source[i + 1]) >= 0 && HexValue(source[i + 2]) >= 0) {
            const char byte = char(HexValue(source[i + 1]) * 16 + HexValue(source[i + 2]));
            if (byte == 0) break;
            bytes += byte;
            i += 2;
        } else if (source[i] == '%' && i + 2 >= source.size()) {
            // An escape the text ends inside of gives nothing.
            break;
        } else {
            bytes += source[i];
        }
    }
    if (Options.SWFVersion >= 6) return FromUnits(ToUnits(bytes, Options));
    std::u16string units;
    for (char c : bytes) units += char16_t(uint8_t(c));
    return FromUnits(units);
}

}  // namespace avmlib
