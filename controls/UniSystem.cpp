// Code pages, the set's UTF-7 codec, locale code pages, resource strings and UTF-16 buffers.
#include "UniSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>

#include "UniSysUtils.h"

// Both flags are fixed at true here; no code in this file reads them.
const bool PlatformIsUnicode = true;
const bool PlatformIsXPOrLater = true;

// CP_THREAD_ACP is one of the values IsSystemCodePage accepts, so conversions through this default
// take the UTF-8 path.
int32_t SystemCodePage = static_cast<int32_t>(CP_THREAD_ACP);

// The ANSI code page is UTF-8 on this platform. LocaleAnsiCodePage falls back to this value for
// languages not in its table.
unsigned GetACP() { return CP_UTF8; }

// ---------------------------------------------------------------------------------------------
// Code pages through iconv

namespace {

// True for the code pages that stand for the platform's own encoding. Every converter here sends
// these straight to UTF-8 and never asks iconv for them.
bool IsSystemCodePage(unsigned codePage) {
    return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_UTF8 || codePage == 1 ||
           codePage == 2;   // CP_OEMCP and CP_MACCP: no such distinction on this platform
}

// The iconv name of a Windows code page, or "" when there is none.
std::string IconvName(unsigned codePage) {
    // Code pages whose iconv name is not simply "CP" followed by the number. 20932 and 51932 both
    // map to EUC-JP.
    switch (codePage) {
        case 20127: return "US-ASCII";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        case 20932: return "EUC-JP";
        case 51932: return "EUC-JP";
        case 51949: return "EUC-KR";
        case 936: return "CP936";
        case 950: return "CP950";
        case 54936: return "GB18030";
        default: break;
    }
    // The ISO 8859 parts follow from the number: 28591 becomes "ISO-8859-1", and 28605 becomes
    // 28605 - 28590 = 15, so "ISO-8859-15".
    if ((codePage >= 28591 && codePage <= 28599) || codePage == 28603 || codePage == 28605)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    // Code pages that iconv knows under the name "CP" plus the number. Any other number gives "",
    // which callers treat as having no converter.
    switch (codePage) {
        case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860: case 861:
        case 862: case 863: case 864: case 865: case 866: case 869: case 874: case 932: case 949:
        case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257:
        case 1258: case 1361:
            return "CP" + std::to_string(codePage);
        default: return {};
    }
}

// Declaring pointer as iconv_t lets std::unique_ptr store the iconv descriptor directly and call
// iconv_close when the handle goes out of scope.
struct IconvCloser {
    using pointer = iconv_t;
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open reports failure as (iconv_t)-1, not null. Mapping it to nullptr keeps the deleter
    // from ever running on that value and gives callers a plain null test.
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return IconvHandle(cd);
}

// Converts the whole input; a unit or byte sequence that does not convert is replaced and skipped
// (skipUnit bytes at a time), so the conversion never fails.
std::string RunIconv(iconv_t cd, const char* data, size_t size, size_t skipUnit, std::string_view replacement) {
    // Output is collected through a fixed 1024-byte buffer, so input of any size is converted in
    // several iconv calls.
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // On success iconv has consumed all input, inLeft is 0 and the loop ends.
        if (result != static_cast<size_t>(-1)) continue;
        // E2BIG only means the buffer is full. Its contents were appended above, so the loop just
        // calls iconv again with an empty buffer.
        if (errno == E2BIG) continue;
        // EILSEQ (cannot convert) or EINVAL (incomplete sequence at the end)
        size_t skip = std::min(skipUnit, inLeft);
        // Input in UTF-16LE is skipped 2 bytes at a time. A high surrogate followed by a low
        // surrogate is skipped as 4 bytes, so the pair yields one replacement instead of two.
        if (skipUnit == 2 && inLeft >= 4) {
            // a surrogate pair is one character: replace it once
            const auto* bytes = reinterpret_cast<const unsigned char*>(in);
            // Units are read little-endian because the only caller that passes skipUnit 2 feeds
            // UTF-16LE bytes.
            const unsigned unit = bytes[0] | (bytes[1] << 8);
            const unsigned next = bytes[2] | (bytes[3] << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) skip = 4;
        }
        in += skip;
        inLeft -= skip;
        out.append(replacement);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);   // reset the shift state
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // The final call with null input lets a stateful encoding write its closing shift sequence,
    // which is appended like any other output.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);   // flush a stateful encoding
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return out;
}

}  // namespace

// Apart from the system code pages and UTF-7, a code page counts as supported only when iconv can
// open a converter for it. The probe handle is closed at the end of the expression.
bool IsCodePageSupported(unsigned codePage) {
    if (IsSystemCodePage(codePage) || codePage == CP_UTF7) return true;
    const std::string name = IconvName(codePage);
    return !name.empty() && OpenIconv("UTF-16LE", name) != nullptr;
}

// Code pages without a usable converter fall back to UTF-8, so an unsupported code page never
// raises. Units the target cannot hold come out as "?".
std::string WideToAnsiCP(std::u16string_view text, unsigned codePage) {
    if (text.empty()) return {};
    if (codePage == CP_UTF7) return WideToUtf7(text);
    if (IsSystemCodePage(codePage)) return WideToUtf8(text);
    const std::string name = IconvName(codePage);
    IconvHandle cd = name.empty() ? nullptr : OpenIconv(name, "UTF-16LE");
    if (!cd) return WideToUtf8(text);
    const std::string bytes = WideToUtf16Bytes(text);
    return RunIconv(cd.get(), bytes.data(), bytes.size(), 2, "?");
}

// Mirrors WideToAnsiCP. Bytes are skipped one at a time when they fail to convert, and each bad
// byte adds the two-byte replacement to the UTF-16LE output before it is turned back into units.
WideString AnsiToWideCP(std::string_view text, unsigned codePage) {
    if (text.empty()) return {};
    if (codePage == CP_UTF7) return Utf7ToWide(text);
    if (IsSystemCodePage(codePage)) return Utf8ToWide(text);
    const std::string name = IconvName(codePage);
    IconvHandle cd = name.empty() ? nullptr : OpenIconv("UTF-16LE", name);
    if (!cd) return Utf8ToWide(text);
    return Utf16BytesToWide(RunIconv(cd.get(), text.data(), text.size(), 1, std::string_view("\xFD\xFF", 2)));
}

std::string WideToUtf8(std::u16string_view text) { return UTF8Encode(text); }
WideString Utf8ToWide(std::string_view text) { return UTF8Decode(text); }

// ---------------------------------------------------------------------------------------------
// UTF-7

namespace {

// The tables are indexed by 7-bit character: base64Value holds a letter's 6-bit value or -1, and
// mustEncode says whether the encoder has to put the character in a base64 run.
struct Utf7Tables {
    int8_t base64Value[128];
    bool mustEncode[128];   // outside the sets D and O and white space
};

const Utf7Tables& GetUtf7Tables() {
    // Built once on first use (a function-local static is initialised exactly once).
    static const Utf7Tables tables = [] {
        Utf7Tables t{};
        const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string_view setD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
        const std::string_view setO = "!\"#$%&*;<=>@[]^_`{|}";
        const std::string_view whiteSpace = "\t\r\n ";
        for (int c = 0; c < 128; ++c) {
            t.base64Value[c] = -1;
            t.mustEncode[c] = true;
        }
        // Only the 64 alphabet letters get a value. Every other character, including '-' and '=',
        // stays at -1 and so ends a base64 run in the decoder.
        for (size_t i = 0; i < alphabet.size(); ++i) t.base64Value[static_cast<int>(alphabet[i])] = static_cast<int8_t>(i);
        for (std::string_view set : {setD, setO, whiteSpace})
            for (char c : set) t.mustEncode[static_cast<int>(c)] = false;
        return t;
    }();
    return tables;
}

bool IsBase64Letter(unsigned c) { return c < 128 && GetUtf7Tables().base64Value[c] >= 0; }

}  // namespace

// Example: "é" (0x00E9) gives '+', then the 6-bit groups 000000 'A' and 001110 'O'. The last 4
// bits, 1001, are padded to 100100 = 36 'k', giving "+AOk".
std::string WideToUtf7(std::u16string_view text) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const Utf7Tables& tables = GetUtf7Tables();
    // Each unit takes at most seven output characters, so the reserved capacity is also the
    // ceiling that put checks against.
    const size_t capacity = text.size() * 7;
    std::string out;
    out.reserve(capacity);
    auto put = [&](char c) {
        if (out.size() >= capacity) throw EUniInternalError(SBufferOverflow);
        out += c;
    };
    bool inRun = false;
    uint32_t bits = 0;
    int bitCount = 0;
    // The loop runs one step past the end. There atEnd makes the unit count as one that needs no
    // encoding, which closes any open run without writing a character.
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        const char16_t unit = atEnd ? u'A' : text[i];
        const bool encode = !atEnd && (unit >= 128 || tables.mustEncode[unit]);
        if (encode) {
            if (!inRun) {
                put('+');
                // A literal '+' outside a run is written as "+-" and does not open a run.
                if (unit == u'+') {
                    put('-');
                    continue;
                }
                inRun = true;
            }
            // Each encoded unit adds 16 bits. Whole 6-bit groups are written at once, and up to 4
            // bits stay in bits for the next unit or for the padding when the run closes.
            bits = (bits << 16) | unit;
            bitCount += 16;
            while (bitCount >= 6) {
                bitCount -= 6;
                put(alphabet[(bits >> bitCount) & 0x3F]);
            }
            // Only the bits not yet written are kept. With bitCount 0 the mask is 0, which clears
            // bits.
            bits &= (1u << bitCount) - 1;
            continue;
        }
        if (inRun) {
            // The leftover bits are shifted left and padded with zeros to fill the last letter.
            if (bitCount > 0) put(alphabet[(bits << (6 - bitCount)) & 0x3F]);
            bits = 0;
            bitCount = 0;
            // A '-' is written only when the next character would otherwise be read as part of the
            // run, that is a base64 letter or '-' itself. Before other characters and at the end,
            // the run just stops.
            if (!atEnd && (IsBase64Letter(unit) || unit == u'-')) put('-');
            inRun = false;
        }
        if (!atEnd) put(static_cast<char>(unit));
    }
    return out;
}

// Decodes strictly. Raw bytes of 128 or more, empty runs other than "+-", and nonzero padding bits
// all make the whole call raise EUniGeneralError, not just skip a character.
WideString Utf7ToWide(std::string_view text) {
    const Utf7Tables& tables = GetUtf7Tables();
    WideString out;
    out.reserve(text.size());
    int resultCode = 0;   // 0 valid, 1 invalid, 2 output full
    size_t i = 0;
    while (i < text.size() && resultCode != 2) {
        const uint8_t c = static_cast<uint8_t>(text[i++]);
        if (c != '+') {
            if (out.size() >= text.size()) { resultCode = 2; break; }
            out += static_cast<char16_t>(c);
            // A byte of 128 or more is still copied into the output, but resultCode 1 makes the
            // call raise at the end.
            if (c >= 128) resultCode = 1;
            continue;
        }
        // A base64 run.
        uint32_t bits = 0;
        int bitCount = 0;
        bool readLetter = false;
        bool wroteUnit = false;
        while (i < text.size()) {
            const uint8_t letter = static_cast<uint8_t>(text[i]);
            if (letter >= 128 || tables.base64Value[letter] < 0) break;
            ++i;
            readLetter = true;
            // Example: "+AOk-" gives the values 0, 14 and 36, which make 18 bits. The 16 high bits
            // give 0x00E9, and the 2 leftover bits, 36 & 3 = 0, pass the padding check.
            bits = (bits << 6) | static_cast<uint32_t>(tables.base64Value[letter]);
            bitCount += 6;
            if (bitCount >= 16) {
                bitCount -= 16;
                if (out.size() >= text.size()) { resultCode = 2; break; }
                out += static_cast<char16_t>((bits >> bitCount) & 0xFFFF);
                wroteUnit = true;
            }
            bits &= (1u << bitCount) - 1;
        }
        if (resultCode == 2) break;
        // A '-' after a run is consumed as the run's end. Straight after '+' it stands for a
        // literal '+'.
        if (i < text.size() && text[i] == '-') {
            ++i;
            if (!readLetter) {
                out += u'+';
                wroteUnit = true;
            }
        }
        if (!wroteUnit) resultCode = 1;
        // Leftover bits that are not zero mean the run was not cleanly padded, and the input is
        // rejected as invalid.
        if (bits != 0) resultCode = 1;
    }
    if (resultCode == 1) throw EUniGeneralError(SInvalidUtf7);
    if (resultCode == 2) throw EUniInternalError(SBufferOverflow);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Locales

namespace {

struct LanguageInfo {
    // GetUserDefaultLCID compares this with the first two characters of the locale variable.
    // FindLanguage looks entries up by primary; "nb" and "no" share 0x14, so the lookup finds
    // "nb".
    const char* code;    // ISO 639-1 code of the process's locale name
    unsigned primary;    // primary language id
    unsigned ansiCodePage;
};

// The languages the system knows, with the ANSI code page of their default locale (0 for
// Unicode-only ones).
constexpr LanguageInfo kLanguages[] = {
    {"ar", 0x01, 1256}, {"bg", 0x02, 1251}, {"ca", 0x03, 1252}, {"zh", 0x04, 936},  {"cs", 0x05, 1250},
    {"da", 0x06, 1252}, {"de", 0x07, 1252}, {"el", 0x08, 1253}, {"en", 0x09, 1252}, {"es", 0x0A, 1252},
    {"fi", 0x0B, 1252}, {"fr", 0x0C, 1252}, {"he", 0x0D, 1255}, {"hu", 0x0E, 1250}, {"is", 0x0F, 1252},
    {"it", 0x10, 1252}, {"ja", 0x11, 932},  {"ko", 0x12, 949},  {"nl", 0x13, 1252}, {"nb", 0x14, 1252},
    {"no", 0x14, 1252}, {"pl", 0x15, 1250}, {"pt", 0x16, 1252}, {"ro", 0x18, 1250}, {"ru", 0x19, 1251},
    {"hr", 0x1A, 1250}, {"sk", 0x1B, 1250}, {"sq", 0x1C, 1250}, {"sv", 0x1D, 1252}, {"th", 0x1E, 874},
    {"tr", 0x1F, 1254}, {"ur", 0x20, 1256}, {"id", 0x21, 1252}, {"uk", 0x22, 1251}, {"be", 0x23, 1251},
    {"sl", 0x24, 1250}, {"et", 0x25, 1257}, {"lv", 0x26, 1257}, {"lt", 0x27, 1257}, {"fa", 0x29, 1256},
    {"vi", 0x2A, 1258}, {"hy", 0x2B, 0},    {"eu", 0x2D, 1252}, {"mk", 0x2F, 1251}, {"af", 0x36, 1252},
    {"ka", 0x37, 0},    {"hi", 0x39, 0},    {"ms", 0x3E, 1252}, {"kk", 0x3F, 1251}, {"sw", 0x41, 1252},
    {"gl", 0x56, 1252},
};

// Linear search; the first entry with the given primary id wins.
const LanguageInfo* FindLanguage(unsigned primary) {
    for (const LanguageInfo& info : kLanguages)
        if (info.primary == primary) return &info;
    return nullptr;
}

}  // namespace

LCID GetUserDefaultLCID() {
    const char* name = nullptr;
    // The variables are tried in the order the C library gives them priority: LC_ALL, then
    // LC_CTYPE, then LANG. The first one set and non-empty is used.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    const LCID english = MakeLangId(0x09, 1);
    // A missing name, or one shorter than two characters such as "C", gives English. So does a
    // name whose first two characters match no code, such as "POSIX".
    if (!name || std::strlen(name) < 2) return english;
    const std::string language(name, 2);
    for (const LanguageInfo& info : kLanguages) {
        if (language != info.code) continue;
        unsigned sub = 1;
        // Chinese: Taiwan and Hong Kong write traditional characters (sub-language 1 and 3).
        if (info.primary == 0x04) {
            const std::string_view full(name);
            // "zh_TW" gives sub-language 1 and "zh_HK" gives 3; any other Chinese name gives 2.
            // LocaleAnsiCodePage then chooses 950 for 1 and 3 and the table's 936 for 2.
            sub = full.starts_with("zh_TW") ? 1 : full.starts_with("zh_HK") ? 3 : 2;
        }
        return MakeLangId(info.primary, sub);
    }
    return english;
}

LCID GetThreadLocale() { return GetUserDefaultLCID(); }

unsigned LocaleAnsiCodePage(LCID locale) {
    // The primary id is read from the low 10 bits of the id and the sub-language from the 6 bits
    // above them.
    const unsigned primary = locale & 0x3FF;
    const unsigned sub = (locale >> 10) & 0x3F;
    const LanguageInfo* info = FindLanguage(primary);
    if (!info) return GetACP();
    if (primary == 0x04 && (sub == 1 || sub == 3 || sub == 5)) return 950;   // traditional Chinese
    if (primary == 0x1A && (sub == 3 || sub == 7)) return 1251;               // Serbian in Cyrillic
    return info->ansiCodePage;
}

// Masking with 0xFFFF keeps only the 16-bit language id before the code page lookup.
unsigned KeyboardAnsiCodePage() { return LocaleAnsiCodePage(GetUserDefaultLCID() & 0xFFFF); }

char16_t CharCodeToWide(uint16_t code) {
    // Codes of 256 and above, and every code when the keyboard code page is a system one, are
    // returned unchanged. Only single bytes in other code pages are converted.
    if (code >= 256) return code;
    const unsigned codePage = KeyboardAnsiCodePage();
    if (IsSystemCodePage(codePage)) return code;
    const WideString converted = AnsiToWideCP(std::string(1, static_cast<char>(code)), codePage);
    // When the byte does not come out as exactly one unit, U+FFFD is returned instead.
    return converted.size() == 1 ? converted[0] : u'\uFFFD';
}

namespace {

// The primary weight of a unit: its class (symbols, digits, letters) and its upper-case form.
uint32_t PrimaryWeight(char16_t unit) {
    // Surrogates compare as they stand: alone they are no character to map.
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    // Lower and upper case map to the same weight. For example 'a' and 'A' both give (2 << 16) |
    // 'A', while '5' gives (1 << 16) | '5', so digits sort before letters.
    const char16_t upper = surrogate ? unit : WideUpperCase(std::u16string_view(&unit, 1))[0];
    unsigned rank = 2;   // letters and everything beyond ASCII
    if (unit < 0x80) {
        if (unit >= u'0' && unit <= u'9')
            rank = 1;
        else if (!((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z')))
            rank = 0;
    }
    // The rank occupies the bits above the 16-bit unit, so it decides before the upper-case value
    // does. Symbols (0) come before digits (1), and digits before letters and non-ASCII units (2).
    return (rank << 16) | upper;
}

}  // namespace

// The locale is ignored. Primary weights decide first, then length, then case. Example: "abc"
// against "Abc" is equal by weight and length, and 'a' > 'A' gives CSTR_LESS_THAN.
int CompareStringW(LCID locale, uint32_t flags, std::u16string_view a, std::u16string_view b) {
    (void)locale;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const uint32_t wa = PrimaryWeight(a[i]), wb = PrimaryWeight(b[i]);
        if (wa != wb) return wa < wb ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    // A string that is a prefix of the other sorts first, whatever the flags.
    if (a.size() != b.size()) return a.size() < b.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    if (flags & NORM_IGNORECASE) return CSTR_EQUAL;
    // Equal but for case: the first unit that differs decides, lower case first.
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    return CSTR_EQUAL;
}

std::string WideToUtf16Bytes(std::u16string_view text, bool bigEndian) {
    // Each unit becomes two bytes, in little- or big-endian order as bigEndian asks.
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const char high = static_cast<char>(text[i] >> 8), low = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i] = bigEndian ? high : low;
        bytes[2 * i + 1] = bigEndian ? low : high;
    }
    return bytes;
}

WideString Utf16BytesToWide(std::string_view bytes, bool bigEndian) {
    // The unit count is bytes.size() / 2, so an odd trailing byte is dropped.
    WideString text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto first = static_cast<uint8_t>(bytes[2 * i]), second = static_cast<uint8_t>(bytes[2 * i + 1]);
        text[i] = bigEndian ? static_cast<char16_t>((first << 8) | second) : static_cast<char16_t>(first | (second << 8));
    }
    return text;
}

void SwapWideByteOrder(char16_t* text) {
    if (!text) return;
    // Works in place up to the zero terminator. The test reads each unit before it is swapped, so
    // a unit that swaps to zero does not end the loop early.
    for (; *text; ++text) *text = static_cast<char16_t>((*text >> 8) | (*text << 8));
}

// ---------------------------------------------------------------------------------------------
// Resources

void TResourceModule::AddString(uint16_t id, std::u16string_view text) {
    // Sixteen ids share one block, named (id >> 4) + 1. Id 37, for example, goes to block 3, slot
    // 37 & 15 = 5.
    const uint16_t name = static_cast<uint16_t>((id >> 4) + 1);
    std::u16string& block = blocks_[name];
    // Rebuild the block's 16 counted strings with this entry replaced.
    std::u16string entries[16];
    size_t pos = 0;
    // A block is 16 entries, each a length unit followed by that many units. A block that is
    // missing or short leaves the remaining entries empty.
    for (int k = 0; k < 16 && pos < block.size(); ++k) {
        const size_t length = block[pos++];
        entries[k] = block.substr(pos, length);
        pos += length;
    }
    // The text is cut to 0xFFFF units so its length fits in the single length unit.
    entries[id & 15] = std::u16string(text.substr(0, 0xFFFF));
    block.clear();
    for (const std::u16string& entry : entries) {
        block += static_cast<char16_t>(entry.size());
        block += entry;
    }
}

// Returns a pointer to the module's stored block, or nullptr when no string of that block was
// added.
const std::u16string* TResourceModule::FindStringBlock(uint16_t name) const {
    auto it = blocks_.find(name);
    return it == blocks_.end() ? nullptr : &it->second;
}

const WideString* TResourceModule::FindMessage(uint32_t code) const {
    auto it = messages_.find(code);
    return it == messages_.end() ? nullptr : &it->second;
}

WideString LoadWideResString(const TResStringRec* record) {
    if (!record) return {};
    // Identifiers below 65536 are string-table ids. Larger values are taken as the address of a
    // null-terminated byte text.
    if (record->Identifier < 65536) {
        std::u16string buffer(4097, u'\0');
        // The buffer holds 4097 units. A negative result from WideLoadString is treated as an
        // empty string.
        const int length = WideLoadString(record->Module, static_cast<uint32_t>(record->Identifier), buffer.data(), 4097);
        buffer.resize(static_cast<size_t>(std::max(length, 0)));
        return buffer;
    }
    const char* text = reinterpret_cast<const char*>(record->Identifier);
    const std::string_view bytes(text);
    // A leading UTF-8 byte-order mark followed by text is stripped. Everything else, a bare mark
    // included, goes through CP_ACP, which is also decoded as UTF-8.
    if (bytes.size() > 3 && bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToWide(bytes.substr(3));
    return AnsiToWideCP(bytes, CP_ACP);
}

// ---------------------------------------------------------------------------------------------
// UTF-16 buffers

char16_t* WideBufAlloc(uint32_t units) {
    // Four bytes are added for a header in front of the units. For example, 10 units take 24
    // bytes, and the header stores 24.
    const uint64_t bytes = 2ull * units + 4;
    // The total must fit the 32-bit header, so very large unit counts raise EOutOfMemory before
    // any memory is allocated.
    if (bytes > 0xFFFFFFFFull) throw EOutOfMemory(Format("Out of memory while allocating %d bytes", bytes));
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!block) throw EOutOfMemory(Format("Out of memory while allocating %d bytes", bytes));
    const uint32_t header = static_cast<uint32_t>(bytes);
    std::memcpy(block, &header, 4);
    // Callers get the address just past the header. WideBufFree steps back 4 bytes, so only
    // pointers from WideBufAlloc may be passed to it.
    return reinterpret_cast<char16_t*>(block + 4);
}

void WideBufFree(char16_t* buffer) {
    // A null buffer is ignored.
    if (buffer) std::free(reinterpret_cast<uint8_t*>(buffer) - 4);
}

char16_t* WideBufMove(char16_t* dest, const char16_t* source, size_t units) {
    // memmove allows source and destination to overlap. A count of zero touches neither pointer.
    if (units > 0) std::memmove(dest, source, units * sizeof(char16_t));
    return dest;
}

char16_t* WideBufNew(const char16_t* text) {
    if (!text) return nullptr;
    const size_t length = WideBufLen(text);
    // Lengths from 0x7FFFFFFE up are refused, which keeps length + 1 and the byte size far inside
    // the allocator's 32-bit limit.
    if (length >= 0x7FFFFFFE) throw EOutOfMemory("Out of memory");
    char16_t* buffer = WideBufAlloc(static_cast<uint32_t>(length + 1));
    // length + 1 copies the terminator as well, so the new buffer is null-terminated.
    return WideBufMove(buffer, text, length + 1);
}

// The text must be non-null and zero-terminated; there is no null check here.
size_t WideBufLen(const char16_t* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

char16_t* WideBufEnd(char16_t* text) { return text + WideBufLen(text); }

// At most maxUnits units are copied and a terminator is always written after them, so dest needs
// room for maxUnits + 1 units.
char16_t* WideBufLCopy(char16_t* dest, const char16_t* source, size_t maxUnits) {
    size_t i = 0;
    for (; i < maxUnits && source[i]; ++i) dest[i] = source[i];
    dest[i] = 0;
    return dest;
}

// Dest needs room for text.size() + 1 units.
char16_t* WideBufPCopy(char16_t* dest, std::u16string_view text) {
    // The view may hold a zero unit; the copy stops there as the null-terminated form does.
    size_t i = 0;
    for (; i < text.size() && text[i]; ++i) dest[i] = text[i];
    dest[i] = 0;
    return dest;
}

// The unit is tested before the terminator, so scanning for 0 returns the terminator's address
// rather than nullptr.
char16_t* WideBufScan(char16_t* text, char16_t unit) {
    for (;; ++text) {
        if (*text == unit) return text;
        if (*text == 0) return nullptr;
    }
}
