/*
 * Checks the Unicode helpers of the control set against fixed expectations: UTF-7 encoding and
 * decoding, conversion through numbered code pages, the ANSI code page of a locale, locale string
 * comparison, length-prefixed wide buffers and loading resource strings. Where a conversion
 * round-trips, one table of cases drives both directions. No test here shares state with another.
 */
#include "controls/UniSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------------------------
// UTF-7: one table drives both directions where the text round-trips.

TEST(UniUtf7, EncodesAndDecodesTheRfcExamples) {
    // Each case is checked in both directions, so every row must round-trip exactly.
    struct Case {
        std::u16string text;
        std::string utf7;
    };
    const Case cases[] = {
        {u"A+B", "A+-B"},
        {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
        {u"A\u2262\u0391.", "A+ImIDkQ."},
        {u"!", "!"},                 // optional direct character
        {u"~a", "+AH4-a"},           // '~' is encoded; a base64 letter after the run needs '-'
        {u"~.", "+AH4."},
        {u"\u00A3", "+AKM"},         // a run at the end is closed without '-'
        {u"\u00A31", "+AKM-1"},
        {u"a\\b", "a+AFw-b"},
        {u"\U0001F600", "+2D3eAA"},  // a surrogate pair is two units of one run
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToUtf7(c.text), c.utf7) << c.utf7;
        EXPECT_EQ(Utf7ToWide(c.utf7), c.text) << c.utf7;
    }
}

// In "+A+A-" the letters A, + and A are worth 0, 62 and 0, giving the bits 000000 111110 000000;
// the first 16 make 0x03E0 and the two left over are zero. In "+AKN" the letters give 0x00A3 with
// the leftover bits 01, which are not zero, and the test expects that input rejected.
TEST(UniUtf7, DecodesRunEndingsAndRejectsBrokenRuns) {
    EXPECT_EQ(Utf7ToWide("+-"), u"+");
    EXPECT_EQ(Utf7ToWide("+AKM.1"), u"\u00A3.1");
    EXPECT_EQ(Utf7ToWide("+A+A-"), u"\u03E0");   // '+' is a letter inside a run
    // Each input must throw EUniGeneralError with exactly this message: a lone '+', '+' followed
    // by a non-letter, a run too short for one unit, leftover bits that are not zero, and a byte
    // above 7 bits.
    for (const char* invalid : {"+", "+!", "+A-", "+AKN", "a\xE9"}) {
        try {
            Utf7ToWide(invalid);
            ADD_FAILURE() << invalid;
        } catch (const EUniGeneralError& error) {
            EXPECT_STREQ(error.what(), "Invalid UTF7") << invalid;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Code pages

TEST(UniCodePages, ConvertsWindowsCodePagesByTheirTables) {
    // Each row pairs a text with its bytes in one code page; the page must be reported as
    // supported and the conversion must work both ways.
    struct Case {
        unsigned codePage;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {1252, u"\u20AC\u00E9", "\x80\xE9"},
        {1251, u"\u0416\u0436", "\xC6\xE6"},
        {1250, u"\u0141\u0105", "\xA3\xB9"},
        {1253, u"\u03A9", "\xD9"},
        {932, u"\u3042A", "\x82\xA0" "A"},
        {936, u"\u4E2D", "\xD6\xD0"},
        {949, u"\uD55C", "\xC7\xD1"},
        {950, u"\u4E2D", "\xA4\xA4"},
        {28591, u"\u00FF", "\xFF"},
        {20866, u"\u0416", "\xF6"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(IsCodePageSupported(c.codePage)) << c.codePage;
        EXPECT_EQ(WideToAnsiCP(c.text, c.codePage), c.bytes) << c.codePage;
        EXPECT_EQ(AnsiToWideCP(c.bytes, c.codePage), c.text) << c.codePage;
    }
}

TEST(UniCodePages, ReplacesWhatACodePageCannotHold) {
    // A character the code page cannot hold becomes '?', counted per character, so a surrogate
    // pair yields a single '?'.
    EXPECT_EQ(WideToAnsiCP(u"a\u0416b", 1252), "a?b");
    EXPECT_EQ(WideToAnsiCP(u"a\U0001F600b", 1252), "a?b");   // one '?' for the pair
    EXPECT_EQ(AnsiToWideCP("a\x82", 932), u"a\uFFFD");        // a lead byte without its trail
}

// Code page 0, CP_THREAD_ACP and 65001 all give exactly the UTF-8 codec's output and 65000 gives
// UTF-7; the text holds a character beyond the BMP so surrogate pairs are covered too.
TEST(UniCodePages, UtfCodePagesAndTheSystemCodePageAreTheUtfCodecs) {
    const std::u16string text = u"Gr\u00FC\u00DFe \u263A \U0001D11E +x";
    for (unsigned codePage : {0u, CP_THREAD_ACP, 65001u}) {
        EXPECT_EQ(WideToAnsiCP(text, codePage), WideToUtf8(text));
        EXPECT_EQ(AnsiToWideCP(WideToUtf8(text), codePage), text);
    }
    EXPECT_EQ(WideToAnsiCP(text, 65000), WideToUtf7(text));
    EXPECT_EQ(AnsiToWideCP(WideToUtf7(text), 65000), text);
    EXPECT_EQ(WideToUtf8(u"\U0001D11E"), "\xF0\x9D\x84\x9E");
}

TEST(UniCodePages, LocalesGiveTheirAnsiCodePage) {
    EXPECT_EQ(LocaleAnsiCodePage(0x0409), 1252u);   // English (United States)
    EXPECT_EQ(LocaleAnsiCodePage(0x0419), 1251u);   // Russian
    EXPECT_EQ(LocaleAnsiCodePage(0x0411), 932u);    // Japanese
    EXPECT_EQ(LocaleAnsiCodePage(0x0804), 936u);    // Chinese (PRC)
    EXPECT_EQ(LocaleAnsiCodePage(0x0404), 950u);    // Chinese (Taiwan)
    EXPECT_EQ(LocaleAnsiCodePage(0x0439), 0u);      // Hindi: Unicode only
    // The locale id 0x03FF gives the same code page as GetACP(), and CharCodeToWide returns 300
    // unchanged.
    EXPECT_EQ(LocaleAnsiCodePage(0x03FF), GetACP());
    EXPECT_EQ(CharCodeToWide(300), 300);
}

// Without NORM_IGNORECASE lower case sorts before upper case of the same letter, yet "a" is still
// less than "B", so letters order first and case only breaks ties; '_' and digits sort before
// letters, and a longer string with an equal start is greater.
TEST(UniCodePages, CompareStringIgnoresCaseOnlyWhenAsked) {
    EXPECT_EQ(CompareStringW(0x0409, NORM_IGNORECASE, u"abc", u"ABC"), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(0x0409, 0, u"abc", u"ABC"), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringW(0x0409, 0, u"a", u"B"), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringW(0x0409, NORM_IGNORECASE, u"_x", u"a"), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringW(0x0409, NORM_IGNORECASE, u"9", u"a"), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringW(0x0409, NORM_IGNORECASE, u"ab", u"a"), CSTR_GREATER_THAN);
}

// ---------------------------------------------------------------------------------------------
// Buffers and resources

TEST(UniBuffers, KeepTheirSizeAndFindTheTerminator) {
    char16_t* buffer = WideBufNew(u"abc");
    uint32_t header = 0;
    std::memcpy(&header, reinterpret_cast<uint8_t*>(buffer) - 4, 4);
    // A buffer keeps a 32-bit size just before its first unit: for "abc" it is 12, four units with
    // the terminator at 2 bytes each plus the 4 bytes of the header itself.
    EXPECT_EQ(header, 2u * 4 + 4);
    EXPECT_EQ(WideBufLen(buffer), 3u);
    EXPECT_EQ(WideBufEnd(buffer), buffer + 3);
    EXPECT_EQ(WideBufScan(buffer, u'c'), buffer + 2);
    // Scanning for 0 finds the terminator, the same place WideBufEnd gives.
    EXPECT_EQ(WideBufScan(buffer, 0), buffer + 3);
    EXPECT_EQ(WideBufScan(buffer, u'x'), nullptr);
    char16_t copy[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    // At most 2 units are copied and then ended with a zero, so the '#' fill stops showing after
    // "ab".
    WideBufLCopy(copy, buffer, 2);
    EXPECT_EQ(std::u16string(copy), u"ab");
    WideBufMove(buffer + 1, buffer, 2);   // overlapping
    // Moving two units one place right over themselves gives "aab" rather than "aaa", and the
    // terminator at index 3 is untouched.
    EXPECT_EQ(std::u16string(buffer), u"aab");
    char16_t swapped[] = {0x0041, 0x1234, 0};
    // Each unit's two bytes are swapped in place up to the zero: 0x0041 becomes 0x4100.
    SwapWideByteOrder(swapped);
    EXPECT_EQ(swapped[0], 0x4100);
    EXPECT_EQ(swapped[1], 0x3412);
    WideBufFree(buffer);
    EXPECT_EQ(WideBufNew(nullptr), nullptr);
}

// Strings are looked up by id in the module; a missing id, an empty entry and a null record all
// give an empty string.
TEST(UniResources, LoadStringTableEntriesAndTextAddresses) {
    TResourceModule module;
    module.AddString(17, u"Seventeen \u263A");
    module.AddString(31, u"Thirty-one");
    module.AddString(16, u"");
    const TResStringRec seventeen{&module, 17}, thirtyOne{&module, 31}, missing{&module, 200}, empty{&module, 16};
    EXPECT_EQ(LoadWideResString(&seventeen), u"Seventeen \u263A");
    EXPECT_EQ(LoadWideResString(&thirtyOne), u"Thirty-one");
    EXPECT_EQ(LoadWideResString(&missing), u"");
    EXPECT_EQ(LoadWideResString(&empty), u"");
    EXPECT_EQ(LoadWideResString(nullptr), u"");

    static const char utf8Text[] = "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9";
    static const char markOnly[] = "\xEF\xBB\xBF";   // three bytes: not taken as UTF-8
    static const char plain[] = "plain";
    // A record with no module takes its id as the address of 8-bit text: a UTF-8 mark followed by
    // text is read as UTF-8 without the mark, and plain text is read as it is.
    const TResStringRec utf8Rec{nullptr, reinterpret_cast<uintptr_t>(utf8Text)};
    const TResStringRec markRec{nullptr, reinterpret_cast<uintptr_t>(markOnly)};
    const TResStringRec plainRec{nullptr, reinterpret_cast<uintptr_t>(plain)};
    EXPECT_EQ(LoadWideResString(&utf8Rec), u"\u00E9t\u00E9");
    EXPECT_EQ(LoadWideResString(&markRec), u"\uFEFF");   // the system code page (UTF-8) reads the mark
    EXPECT_EQ(LoadWideResString(&plainRec), u"plain");
}

}  // namespace
