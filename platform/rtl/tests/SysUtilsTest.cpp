/*
 * Tests the runtime's general helpers through their public calls: rounding and integer arithmetic;
 * integer, float and boolean text conversions; a seeded random generator; day-count dates; the
 * Format family; UTF-8 and UTF-7 conversion; case, trim and replace helpers; the exception family
 * and its messages; and path and file-system helpers. Most tests are tables: a local Case struct
 * pairs inputs with expected results, and a loop checks each row and streams the input into the
 * failure message so a failing row names itself. The random test seeds the generator before each
 * sequence it checks, and the file tests work inside their own temporary folder.
 */
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <tuple>
#include <type_traits>

#include "testsupport/TestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(SysUtilsNumbers, RoundHalvesToEvenAndTruncTowardsZero) {
    // Each row carries both results so one loop compares the two rules: 2.5 rounds to 2 but 3.5 to
    // 4 (half to even), while -0.7 rounds to -1 yet truncates to 0.
    struct Case { double x; int64_t round, trunc; };
    const Case cases[] = {
        {2.5, 2, 2},     {3.5, 4, 3},     {0.5, 0, 0},     {1.5, 2, 1},    {-2.5, -2, -2},
        {-3.5, -4, -3},  {2.4999, 2, 2},  {2.5001, 3, 2},  {-0.7, -1, 0},  {1e15 + 0.5, 1000000000000000, 1000000000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.x), c.round) << c.x;
        EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
    }
    // NaN, infinity and 1e19 (beyond the int64 range of about 9.22e18) have no integer result, so
    // both functions raise EInvalidOp instead of returning a wrapped value.
    EXPECT_THROW(Round(std::nan("")), EInvalidOp);
    EXPECT_THROW(Round(1e19), EInvalidOp);
    EXPECT_THROW(Trunc(-std::numeric_limits<double>::infinity()), EInvalidOp);
}

TEST(SysUtilsNumbers, MulDivRoundsHalfAwayFromZero) {
    // Each row is number*numerator/denominator: 10*3/4 is 7.5, rounded away from zero to 8, and a
    // negative on either side gives -8. A zero denominator and a quotient past int32 (INT32_MAX*2)
    // both return -1 rather than raising.
    struct Case { int32_t number, numerator, denominator, expected; };
    const Case cases[] = {
        {10, 3, 4, 8},         // 7.5
        {-10, 3, 4, -8},       // -7.5
        {10, 3, -4, -8},
        {10, 1, 3, 3},         // 3.33
        {20, 1, 3, 7},         // 6.67
        {100000, 100000, 100000, 100000},  // the product needs 64 bits
        {1, 2, 0, -1},         // division by zero
        {INT32_MAX, 2, 1, -1}, // overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}

TEST(SysUtilsNumbers, IntegerTextConversions) {
    struct Case { const char* text; int32_t value; };
    // Leading blanks, a sign and a '$' or '0x' hex prefix are accepted; hex is read as a 32-bit
    // pattern, so "$FFFFFFFF" gives -1, while decimal "2147483648" is out of range.
    const Case valid[] = {
        {"123", 123},          {" -45", -45},          {"+7", 7},
        {"$FF", 255},          {"0x1f", 31},           {"-$10", -16},
        {"$FFFFFFFF", -1},     {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
    };
    for (const Case& c : valid) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;

    // Empty text, a lone sign or prefix, trailing blanks, a decimal point, doubled signs and
    // values past 32 bits make StrToInt raise; StrToIntDef returns its default for the same texts.
    for (const char* text : {"", "-", "$", "12 ", "1.5", "abc", "2147483648", "$100000000", "--1"}) {
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
        EXPECT_EQ(StrToIntDef(text, -99), -99) << text;
    }
    try {
        StrToInt("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }

    // StrToInt64 keeps the same rules over 64 bits: the all-ones hex pattern reads as -1 and one
    // past INT64_MAX raises.
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);

    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // IntToHex pads to the digit count but never cuts, so a negative int32 prints its whole 32-bit
    // pattern (eight F's for -1 even with 2 digits) and a negative int64 its 64-bit pattern.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t(-1), 0), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(uint64_t(0xABCDEF12345), 1), "ABCDEF12345");
}

TEST(SysUtilsNumbers, FloatToStrUsesFifteenDigitsGeneralForm) {
    struct Case { double value; const char* text; };
    // Fifteen significant digits: 1/3 stops at fifteen 3s and 2/3 rounds its last digit up to 7;
    // 999999999999999.9 rounds up to 1E15. Exponent form starts at 1E15 and below 0.0001, with no
    // '+' and no leading zeros.
    const Case cases[] = {
        {0.1, "0.1"},           {29.97, "29.97"},        {-2.5, "-2.5"},
        {0, "0"},               {1e20, "1E20"},          {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},          {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},                  {0.0001, "0.0001"},
        {0.00001, "1E-5"},      {-1.5e-7, "-1.5E-7"},    {999999999999999.9, "1E15"},
        {std::numeric_limits<double>::infinity(), "INF"}, {std::nan(""), "NAN"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST(SysUtilsNumbers, StrToFloatAcceptsDotNotationOnly) {
    struct Case { const char* text; double value; };
    // Blanks around the text, a missing integer or fraction part and a signed exponent are
    // allowed; underflow (1e-400) reads as 0 while overflow (1e999) raises, as do a comma decimal,
    // hex and lower-case inf or nan.
    const Case valid[] = {
        {"1.5", 1.5}, {" -2.25e3 ", -2250}, {".5", 0.5}, {"5.", 5}, {"+1E-2", 0.01}, {"1e-400", 0},
    };
    for (const Case& c : valid) EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text;
    for (const char* text : {"", "1,5", "abc", "1e", ".", "1e999", "inf", "nan", "0x10", "1.5x"}) {
        EXPECT_THROW(StrToFloat(text), EConvertError) << text;
        EXPECT_EQ(StrToFloatDef(text, -1), -1) << text;
    }
    // The text FloatToStr writes reads back to the value within its 15 digits.
    for (double value : {29.97, -1.5e-7, 6.02214076e23, 1.0 / 7}) {
        // The tolerance is relative, 1e-14 of the value, because a 15-digit text can differ from
        // the double in its later digits.
        EXPECT_NEAR(StrToFloat(FloatToStr(value)), value, std::fabs(value) * 1e-14) << value;
    }
    // So do the texts it writes for values that are not finite (in its own upper case only).
    EXPECT_TRUE(std::isnan(StrToFloat(FloatToStr(std::nan("")))));
    EXPECT_EQ(StrToFloat(FloatToStr(-std::numeric_limits<double>::infinity())), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(StrToFloat("INF"), std::numeric_limits<double>::infinity());
    // StrToBool reads "TRUE" and numbers, with 0 false and -1 true, and raises on other words;
    // BoolToStr writes "-1" for true unless its second argument asks for the word form.
    EXPECT_TRUE(StrToBool("TRUE"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_THROW(StrToBool("yes"), EConvertError);
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false, true), "False");
}

TEST(SysUtilsNumbers, SeededRandomSequenceIsStable) {
    // The generator's known sequence after seeding with 0.
    RandSeed(0);
    // Pins the exact draws after seeding with 0, so any change to the generator or to how Random
    // scales its output shows here.
    for (int expected : {0, 3, 86, 20, 27, 67, 31, 16, 37, 42}) EXPECT_EQ(Random(100), expected);

    // Reseeding with the same value must repeat the same draw.
    RandSeed(12345);
    const int32_t first = Random(1000);
    RandSeed(12345);
    EXPECT_EQ(Random(1000), first);

    RandSeed(7);
    // A thousand draws check the ranges: Random(n) stays within [0, n) and Random() within [0, 1).
    for (int k = 0; k < 1000; ++k) {
        const int32_t value = Random(6);
        ASSERT_TRUE(value >= 0 && value < 6);
        const double fraction = Random();
        ASSERT_TRUE(fraction >= 0 && fraction < 1);
    }
}

TEST(SysUtilsNumbers, DatesCountDaysFrom18991230) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // Day 61 lands on March 1 of the next year only if no February 29 is counted in 1900: day 1 is
    // Dec 31, Jan 31 is day 32, Feb 28 is day 60.
    EXPECT_EQ(EncodeDate(1900, 3, 1), 61);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    // A February 29 outside a leap year or a thirteenth month raises; the leap-year February 29 is
    // accepted.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));

    // Before 1899-12-30 the time of day counts away from zero: -1.75 is Dec 29, 18:00.
    for (auto [y, m, d] : {std::tuple{1, 1, 1}, {1899, 12, 29}, {2024, 2, 29}, {9999, 12, 31}}) {
        const TDateTime date = EncodeDate(y, m, d);
        int year, month, day;
        // Adds 0.75 of a day away from zero, e.g. -1 becomes -1.75; DecodeDate must still return
        // the same calendar day for serials on both sides of day 0.
        DecodeDate(date < 0 ? date - 0.75 : date + 0.75, year, month, day);
        EXPECT_EQ(std::tuple(year, month, day), std::tuple(y, m, d));
    }
    const TDateTime now = Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    // Now and Date are read separately, so up to one second of Now before Date is allowed.
    EXPECT_GE(now - Date(), -1.0 / 86400);  // Date() may be read a moment after midnight
    EXPECT_LT(now - Date(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Format

TEST(SysUtilsFormat, Conversions) {
    // The address of marker gives a known pointer; pointerText is the expected %p text, 16
    // upper-case hex digits with leading zeros.
    int marker = 0;
    char pointerText[32];
    std::snprintf(pointerText, sizeof pointerText, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&marker)));
    struct Case { const char* format; std::vector<TVarRec> args; std::string expected; };
    // Rows to note: %u shows -1 as its 32-bit pattern; width on a WideString counts characters,
    // not UTF-8 bytes; "%1:s %0:s %s" gives "b a b" because a plain specifier takes the argument
    // after the last one used; '*' takes width or precision from the list; %f defaults to two
    // decimals.
    const Case cases[] = {
        {"%d items", {42}, "42 items"},
        {"[%5d]", {-42}, "[  -42]"},
        {"[%-5d]", {7}, "[7    ]"},
        {"%.3d", {-5}, "-005"},
        {"%d", {uint64_t(18446744073709551615ull)}, "18446744073709551615"},
        {"%u", {-1}, "4294967295"},
        {"%x/%X", {255, 4096}, "FF/1000"},
        {"%.4x", {255}, "00FF"},
        {"%x", {static_cast<int64_t>(0xFFFFFF0000000000ull)}, "FFFFFF0000000000"},
        {"%s|%.2s|%4s", {"abc", "xyz", "q"}, "abc|xy|   q"},
        {"%s", {WideString(u"\u00E9\U0001D11E")}, "\xC3\xA9\xF0\x9D\x84\x9E"},
        {"[%3s]", {WideString(u"\u00E9")}, "[  \xC3\xA9]"},   // width counts characters
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"[%*d] [%-*d]", {4, 7, 3, 1}, "[   7] [1  ]"},
        {"%.*f", {1, 0.25}, "0.3"},
        {"%f", {1.0 / 3}, "0.33"},
        {"%.0f %.2f %.1f", {2.5, 0.125, -0.04}, "3 0.13 0.0"},   // decimal halves go up
        {"%.2f", {2.675}, "2.67"},                               // the double is below 2.675
        {"%f", {3}, "3.00"},
        {"%.3f", {1e20}, "100000000000000000000.000"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.00012345}, "-1.23E-004"},
        {"%g|%g|%.3g", {1e20, 0.5, 1234.5}, "1E20|0.5|1.23E3"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-999.5}, "-1,000"},
        {"%m|%m", {1234.5, -0.5}, "$1,234.50|($0.50)"},
        {"%f %e", {std::nan(""), -std::numeric_limits<double>::infinity()}, "NAN -INF"},
        {"%p", {static_cast<const void*>(&marker)}, pointerText},
        {"100%% %s", {"done"}, "100% done"},
    };
    // The format text is streamed with each failure so the failing row is named.
    for (const Case& c : cases) EXPECT_EQ(FormatArgs(c.format, c.args), c.expected) << c.format;

    // Format and WideFormat take their arguments directly; WideFormat returns a WideString and
    // keeps characters outside the BMP.
    EXPECT_EQ(Format("%s=%d", std::string("width"), 640), "width=640");
    EXPECT_EQ(WideFormat(u"%s \u00E9 %d", WideString(u"\U0001F600"), 3), u"\U0001F600 \u00E9 3");
}

TEST(SysUtilsFormat, MismatchesRaiseConvertError) {
    struct Case { const char* format; std::vector<TVarRec> args; std::string message; };
    // A bad specifier's message quotes it from the '%' as far as it was read: a dangling '%'
    // quotes only '%', and the overlong width only its first seven digits. A missing argument, or
    // an index past the list, gets the "No argument" message instead.
    const Case cases[] = {
        {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
        {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
        {"%x", {1.5}, "Format '%x' invalid or incompatible with argument"},
        {"%5.2k", {1}, "Format '%5.2k' invalid or incompatible with argument"},
        {"abc %", {}, "Format '%' invalid or incompatible with argument"},
        {"%d %d", {1}, "No argument for format '%d'"},
        {"%2:d", {1, 2}, "No argument for format '%2:d'"},
        {"%999999999d", {1}, "Format '%9999999' invalid or incompatible with argument"},
    };
    for (const Case& c : cases) {
        try {
            FormatArgs(c.format, c.args);
            // ADD_FAILURE rather than FAIL lets the loop go on to the remaining rows.
            ADD_FAILURE() << "no error for " << c.format;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.format;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Text conversions

// Text with characters of one, two, three and four UTF-8 bytes; the last two are surrogate pairs.
const WideString kMixed = u"A\u00E9\u20AC\U0001D11E\U0001F600";
// The UTF-8 bytes of kMixed, one group per character in the same order; the tests below compare
// each form against the other.
const std::string kMixedUtf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\xF0\x9F\x98\x80";

TEST(SysUtilsText, Utf8RoundTripOutsideTheBmp) {
    EXPECT_EQ(UTF8Encode(kMixed), kMixedUtf8);
    EXPECT_EQ(UTF8Decode(kMixedUtf8), kMixed);
    EXPECT_EQ(AnsiToWide(kMixedUtf8), kMixed);  // the system code page is UTF-8
    EXPECT_EQ(WideToAnsi(kMixed, CP_UTF8), kMixedUtf8);
    // A and W convert back and forth, so the bytes must come back unchanged.
    EXPECT_EQ(A(W(kMixedUtf8)), kMixedUtf8);
}

TEST(SysUtilsText, Utf8InvalidInputBecomesReplacementCharacters) {
    struct Case { std::string bytes; WideString text; };
    // Overlong, surrogate and above-range sequences turn into one U+FFFD per byte, while a
    // sequence cut short, at the end or before 'A', becomes a single U+FFFD.
    const Case cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                  // overlong lead, stray continuation
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},        // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},        // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                        // cut short at the end
        {"\xE2\x82" "A\xFF", u"\uFFFDA\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(UTF8Decode(c.bytes), c.text);
    // An unpaired surrogate cannot be written as UTF-8.
    EXPECT_EQ(UTF8Encode(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(SysUtilsText, Utf7EncodesAsTheRfcExamples) {
    struct Case { WideString text; std::string utf7; };
    // Each row is checked both ways. A '-' closes a base64 run when the next character could be
    // read as base64 or is '-' itself, and a literal '+' is written "+-".
    const Case cases[] = {
        {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
        {u"A\u2262\u0391.", "A+ImIDkQ."},
        {u"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"},
        {u"1 + 1 = 2", "1 +- 1 = 2"},
        {u"\U0001F600", "+2D3eAA-"},         // a surrogate pair as two UTF-16 units
        {u"~\\a", "+AH4AXA-a"},              // '~' and '\' are never direct; 'a' needs the '-'
        {u"\u00E9 x", "+AOk x"},             // a space ends the run by itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTF7Encode(c.text), c.utf7);
        EXPECT_EQ(UTF7Decode(c.utf7), c.text) << c.utf7;
    }
}

TEST(SysUtilsText, Utf7RoundTripsAndDecodesLoosely) {
    // The round-trip texts include '+' runs, '-' beside encoded runs, empty text and text made
    // only of direct characters.
    const WideString texts[] = {kMixed, u"+++", u"a+\U0001D11E-b", u"\u00E9-\u00E9+", u"",
                                u"plain text, (only) direct: chars?"};
    for (const WideString& text : texts) {
        EXPECT_EQ(UTF7Decode(UTF7Encode(text)), text);
        // The same round trip through the CP_UTF7 code page of the general converters.
        EXPECT_EQ(AnsiToWide(WideToAnsi(text, CP_UTF7), CP_UTF7), text);
    }
    EXPECT_EQ(UTF7Decode("+AGEAYgBj"), u"abc");   // a run may end with the text
    EXPECT_EQ(UTF7Decode("a\xE9"), u"a\uFFFD");   // 8-bit bytes are not UTF-7
    // Code page 1252 is not supported, so both directions raise EConvertError.
    EXPECT_THROW(AnsiToWide("x", 1252), EConvertError);
    EXPECT_THROW(WideToAnsi(u"x", 1252), EConvertError);
}

TEST(SysUtilsText, CaseTrimAndReplace) {
    EXPECT_EQ(UpperCase("abc\xC3\xA9z"), "ABC\xC3\xA9Z");   // ASCII letters only
    // WideUpperCase maps each character, including one outside the BMP given as a surrogate pair,
    // but leaves the German sharp s as it is.
    EXPECT_EQ(WideUpperCase(u"stra\u00DFe \u00FF\u00E9\u0444\U00010428"), u"STRA\u00DFE \u0178\u00C9\u0424\U00010400");
    EXPECT_EQ(WideLowerCase(u"\u0178\u00C9Z"), u"\u00FF\u00E9z");
    EXPECT_LT(CompareText("apple", "BANANA"), 0);
    // A longer text that starts with the shorter one compares greater, ignoring case.
    EXPECT_GT(CompareText("abc", "AB"), 0);
    EXPECT_TRUE(SameText("MiXeD", "mixed"));
    EXPECT_TRUE(WideSameText(u"\u00C9T\u00C9", u"\u00E9t\u00E9"));
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(WideTrim(u" \u00E9 "), u"\u00E9");
    // The fourth argument ignores case, so ".b" also matches ".B". Replacement text is not
    // searched again, so "aaa" becomes six a's, and an empty pattern returns the text unchanged.
    EXPECT_EQ(StringReplaceAll("a.B.b", ".b", "-", true), "a--");
    EXPECT_EQ(StringReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
}

// ---------------------------------------------------------------------------------------------
// Exceptions

TEST(SysUtilsExceptions, FamilyAndMessages) {
    EXPECT_THROW(Abort(), EAbort);
    try {
        // Catching EFOpenError through EStreamError shows the one derives from the other; the
        // message joins the name with the system text for ENOENT.
        throw EFOpenError(Format(SFOpenErrorEx, "movie.swf", SysErrorMessage(ENOENT)));
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file \"movie.swf\". No such file or directory");
    }
    try {
        // EListError reaches a std::exception handler, so the family can be caught by standard
        // code.
        throw EListError(Format(SListIndexError, 5));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    EXPECT_TRUE((std::is_base_of_v<EStreamError, EReadError>));
    EXPECT_TRUE((std::is_base_of_v<Exception, EInvalidCast>));
}

// ---------------------------------------------------------------------------------------------
// Files and paths

TEST(SysUtilsPaths, NameParts) {
    struct Case { const char* path; const char* name; const char* dirPath; const char* dir; const char* ext; };
    // ExtractFilePath keeps the trailing '/', ExtractFileDir drops it except at the root. The
    // extension comes from the last dot of the name part only, so a dot in a folder name does not
    // count and a name starting with a dot is all extension.
    const Case cases[] = {
        {"/home/u/movie.swf", "movie.swf", "/home/u/", "/home/u", ".swf"},
        {"movie.tar.gz", "movie.tar.gz", "", "", ".gz"},
        {"/a.d/noext", "noext", "/a.d/", "/a.d", ""},
        {"/file", "file", "/", "/", ""},
        {"dir/", "", "dir/", "dir", ""},
        {".profile", ".profile", "", "", ".profile"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.dirPath) << c.path;
        EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(ChangeFileExt("/x/movie.swf", ".gif"), "/x/movie.gif");
    EXPECT_EQ(ChangeFileExt("/x.d/movie", ".gif"), "/x.d/movie.gif");
    // An empty extension removes only the last one.
    EXPECT_EQ(ChangeFileExt("a.b.c", ""), "a.b");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp/"), "/tmp");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp"), "/tmp");
}

// A temporary name beside a file keeps within the 255 bytes of a folder entry, shortening the
// name part, never inside a UTF-8 character.
TEST(SysUtilsPaths, TemporaryPathsFitAFolderEntry) {
    // Trace of the rows: 250 a's plus ".swf" is 254 bytes, and adding ".part" gives 259, so the
    // name is cut to 250 for exactly 255; with "." and ".12-3.tmp" (10 bytes together) 245 a's
    // remain. In the last row prefix and suffix leave 249 bytes, which ends inside a two-byte
    // character, so 248 are kept.
    const std::string a250(250, 'a');
    std::string twoByte;   // 125 characters of two bytes
    for (int n = 0; n < 125; ++n) twoByte += "\xC3\xA9";
    struct Case { std::string path, prefix, suffix, expected; };
    const Case cases[] = {
        {"/out/movie.swf", "", ".part", "/out/movie.swf.part"},
        {"movie.gif", ".", ".7-0.tmp", ".movie.gif.7-0.tmp"},
        {"/out/" + a250 + ".swf", "", ".part", "/out/" + a250 + ".part"},
        {"/out/" + a250 + ".swf", ".", ".12-3.tmp", "/out/." + std::string(245, 'a') + ".12-3.tmp"},
        // 249 bytes of room end inside the 125th character: the name keeps 124 of them.
        {"/out/" + twoByte + ".swf", ".", ".part", "/out/." + twoByte.substr(0, 248) + ".part"},
    };
    for (const Case& c : cases) {
        const std::string temporary = TemporaryPathBeside(c.path, c.prefix, c.suffix);
        EXPECT_EQ(temporary, c.expected) << c.path;
        EXPECT_LE(ExtractFileName(temporary).size(), 255u) << c.path;
    }
}

TEST(SysUtilsPaths, RelativePaths) {
    struct Case { const char* base; const char* dest; const char* relative; };
    const Case cases[] = {
        {"/a/b/page.html", "/a/b/movie.swf", "movie.swf"},
        {"/a/b/", "/a/b/c/d/movie.swf", "c/d/movie.swf"},
        {"/a/b/page.html", "/a/x/y/movie.swf", "../x/y/movie.swf"},
        {"/a/b/c/", "/d/movie.swf", "../../../d/movie.swf"},
        {"a/x/", "b/y.txt", "../../b/y.txt"},             // relative paths share the current folder
        {"/a/b/", "c/movie.swf", "c/movie.swf"},          // no common root
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractRelativePath(c.base, c.dest), c.relative) << c.base << " -> " << c.dest;

    // '.', '..' and doubled slashes collapse, the trailing '/' stays, and '..' at the root stays
    // at the root.
    EXPECT_EQ(ExpandFileName("/a/./b/../c//d/"), "/a/c/d/");
    EXPECT_EQ(ExpandFileName("/.."), "/");
    // A relative path is resolved against the current folder, so the result is absolute.
    const std::string relative = ExpandFileName("x/../y.txt");
    EXPECT_EQ(relative[0], '/');
    EXPECT_EQ(ExtractFileName(relative), "y.txt");
}

TEST(SysUtilsPaths, FileSystemHelpers) {
    testsupport::TempDir temp;
    const std::string deep = temp.File("one/two/three");
    EXPECT_FALSE(DirectoryExists(deep));
    // ForceDirectories creates every missing level, with or without a trailing '/', and returns
    // true when the folder already exists.
    EXPECT_TRUE(ForceDirectories(deep + "/"));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep));   // already there
    EXPECT_FALSE(FileExists(deep));        // a folder is not a file
    EXPECT_FALSE(ForceDirectories(""));

    const std::string name = deep + "/\u00E9t\u00E9.txt";
    std::ofstream(name, std::ios::binary) << "12345";
    EXPECT_TRUE(FileExists(name));
    EXPECT_TRUE(FileExists(W(name)));
    EXPECT_EQ(FileSizeOf(name), 5);
    // FileSizeOf returns -1 for a folder as well as for a missing file.
    EXPECT_EQ(FileSizeOf(deep), -1);

    // A file in the way stops ForceDirectories.
    EXPECT_FALSE(ForceDirectories(name + "/sub"));

    const std::string other = temp.File("other.txt");
    std::ofstream(other) << "x";
    // RenameFile fails while the destination exists, so the target must be deleted first.
    EXPECT_FALSE(RenameFile(name, other));   // never replaces an existing file
    EXPECT_TRUE(DeleteFile(other));
    EXPECT_TRUE(RenameFile(name, other));
    EXPECT_FALSE(FileExists(name));
    EXPECT_FALSE(DeleteFile(name));
    EXPECT_FALSE(DeleteFile(deep));          // folders are not deleted by DeleteFile
    EXPECT_EQ(FileSizeOf(name), -1);

    EXPECT_EQ(GetTempDir().back(), '/');
    // ParamStr0 must name the running program's file, which exists.
    EXPECT_TRUE(FileExists(ParamStr0()));
}

}  // namespace
