// The pure functions behind the script classes: number text and parsing, string methods, Math and
// Date computations. Expected values are those the original player documents or traces for the same
// calls (number formatting to 15 digits, SWF-version rules), worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "player/avm1/SWFPlayerAVMDateMath.h"
#include "player/avm1/SWFPlayerAVMMath.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/avm1/SWFPlayerAVMStrings.h"

using namespace avmlib;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal numbers, or both NaN; -0 and +0 are told apart when Signed is set.
::testing::AssertionResult SameNumber(double Expected, double Actual, bool Signed = false) {
    if (std::isnan(Expected) && std::isnan(Actual)) return ::testing::AssertionSuccess();
    if (Expected == Actual && (!Signed || std::signbit(Expected) == std::signbit(Actual)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << Expected << ", got " << Actual;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(SWFPlayerAVMNumbers, NumberToStringWritesFifteenDigitsAndSwitchesToExponents) {
    struct Row {
        double Value;
        const char* Text;
    };
    static const Row rows[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {1, "1"},
        {-1.5, "-1.5"},
        {100, "100"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {3.141592653589793, "3.14159265358979"},
        {1.5707963267948966, "1.5707963267949"},
        {3 / 12.34, "0.243111831442464"},
        {12.34 / 3, "4.11333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e14, "100000000000000"},
        {1e15, "1e+15"},
        {999999999999999.9, "1e+15"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {-2.5e21, "-2.5e+21"},
        {0.0001234, "0.0001234"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
        // Fixed notation: the exact decimal value rounded, a tie (16 digits ending in 5) away
        // from zero. Expected digits from Python's decimal module.
        {2.123456789123455, "2.12345678912346"},
        {-0.001244567891234565, "-0.00124456789123456"},
        {0.9725189208984375, "0.972518920898438"},
        {-0.9725189208984375, "-0.972518920898438"},
        {0.9996490478515625, "0.999649047851563"},
        {-4.409324751557775, "-4.40932475155777"},
        {8.202282455500304, "8.2022824555003"},
        {0.9999999999999994, "0.999999999999999"},
        {999999999999999.5, "1e+15"},
        {0.00001234567890123455, "0.0000123456789012345"},
        // With an exponent: the last digit as the division by a power of ten in doubles rounds
        // it (exact rounding gives ...456e-6 and ...456e-308 for the first two).
        {-1.234567891234565e-6, "-1.23456789123457e-6"},
        {1.234567891234565e-308, "1.23456789123457e-308"},
        {1.234567891234565e+308, "1.23456789123456e+308"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.Text, NumberToString(row.Value)) << row.Value;
}

TEST(SWFPlayerAVMNumbers, ToStringWithRadixWritesTheInt32Value) {
    struct Row {
        double Value;
        int32_t Radix;
        const char* Text;
    };
    static const Row rows[] = {
        {255, 16, "ff"},
        {-255, 16, "-ff"},
        {255, 2, "11111111"},
        {35, 36, "z"},
        {2.9, 2, "10"},
        {-2.9, 2, "-10"},
        {0, 8, "0"},
        // NaN and the infinities are the lowest 32-bit value, whose negation stays negative:
        // its digits are the characters below '0' (a carriage return among them in base 36).
        {kNaN, 16, "-(0000000"},
        {kInf, 2, "-/0000000000000000000000000000000"},
        {-kInf, 3, "-/.//./..././/0.0./0."},
        {kNaN, 36, "-\r\x1e\x1c" "0\r\x1c"},
        {-2147483648.0, 16, "-(0000000"},
        {4294967295.0, 16, "-1"},
        {-2147483647.9, 36, "-zik0zj"},
        {0.5, 10, "0.5"},
        {255, 1, "255"},
        {255, 37, "255"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.Text, NumberToStringRadix(row.Value, row.Radix)) << row.Value << " radix " << row.Radix;
}

TEST(SWFPlayerAVMNumbers, StringToNumberFollowsTheMovieVersion) {
    struct Row {
        int Version;
        const char* Text;
        double Value;
    };
    static const Row rows[] = {
        // SWF 4: the decimal prefix, 0 when there is none.
        {4, "", 0},
        {4, "abc", 0},
        {4, "12.34A", 12.34},
        {4, "150a", 150},
        {4, "0x96", 0},
        {4, "010", 10},
        {4, "  7", 7},
        {4, "-3e2x", -300},
        {4, "1e", 1},
        {4, ".5", 0.5},
        // SWF 5: the whole text, decimal only.
        {5, "", kNaN},
        {5, "12.34A", kNaN},
        {5, "0x96", kNaN},
        {5, "010", 10},
        {5, "12.34", 12.34},
        // SWF 6 and later: hexadecimal and octal forms.
        {6, "0x96", 150},
        {6, "0X1f", 31},
        {6, "-0x10", kNaN},
        {8, "+0x10", kNaN},
        {6, "010", 8},
        {6, "019", 19},
        {6, "0xFFFFFFFF", -1},
        {6, "0x80000000", -2147483648.0},
        {6, "0x100000010", 16},
        {6, "0x", kNaN},
        {6, "0xg", kNaN},
        {6, "0x-10", -16},
        {6, "0x10.5", kNaN},
        {7, "0x1999999981ffffff", -2113929217},
        {7, "037777777777", -1},
        {7, "-037777777777", 1},
        {7, "+010", 8},
        // White space first: decimal only.
        {7, " 010", 10},
        {7, " -010", -10},
        {7, "\t\r12", 12},
        {15, "300", 300},
        {15, "150a", kNaN},
        {7, " \t\n42", 42},
        {7, "42 ", kNaN},
        {7, "+5", 5},
        {7, "--5", kNaN},
        {7, "1,5", kNaN},
        {7, "1e3", 1000},
        {7, "5.", 5},
        {7, ".", kNaN},
        {7, "1e400", kInf},
        {7, "-1e400", -kInf},
        {7, "1e-400", 0},
        {7, "Infinity", kNaN},
        {7, "inf", kNaN},
        {7, "nan", kNaN},
        // An exponent mark that ends the text without digits is ignored; anything else after it
        // is no number.
        {5, "2e", 2},
        {6, "2E", 2},
        {7, "-56e-", -56},
        {8, "-56e+", -56},
        {8, "-56eu", kNaN},
        {8, "2e+-1", kNaN},
        {8, "e", kNaN},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(SameNumber(row.Value, StringToNumber(row.Text, {row.Version})))
            << "SWF " << row.Version << " \"" << row.Text << "\"";
}

TEST(SWFPlayerAVMNumbers, ParseIntAndParseFloatReadAPrefix) {
    struct IntRow {
        const char* Text;
        std::optional<int32_t> Radix;
        double Value;
    };
    static const IntRow intRows[] = {
        {"123abc", {}, 123},
        {"  -42", {}, -42},
        {"+7", {}, 7},
        {"3.9", {}, 3},
        {"0x1F", {}, 31},
        {"0x1F", 16, 31},
        {"1F", 16, 31},
        {"010", {}, 8},
        {"010", 10, 10},
        // "0x" first goes whatever the radix; after white space it is digits of the radix.
        {"0x1F", 10, 1},
        {"0x100", 36, 1296},
        {" 0x100", 36, 1540944},
        {"0x-100", {}, -256},
        {"0x -100", {}, -256},
        {"0x+0X100", {}, 0},
        {" 0x-100", {}, 0},
        // A sign before "0x" takes the sign and the "0" away.
        {"-0x100", {}, kNaN},
        {"-0x100", 36, 1540944},
        {" -0x100", 36, -1540944},
        {"+0x123", 33, kNaN},
        {"+0x123", 34, 1298259},
        // Octal only for a whole signed octal text.
        {"-0100", {}, -64},
        {"-0100z", {}, -100},
        {"077 ", {}, 77},
        {"  077", {}, 77},
        {"08", {}, 8},
        {"0-100", {}, 0},
        {"++1", {}, kNaN},
        {"11", 2, 3},
        {"z", 36, 35},
        {"12", 1, kNaN},
        {"12", 37, kNaN},
        {"", {}, kNaN},
        {"abc", {}, kNaN},
        {"0x", {}, kNaN},
    };
    for (const IntRow& row : intRows)
        EXPECT_TRUE(SameNumber(row.Value, ParseInt(row.Text, row.Radix)))
            << "\"" << row.Text << "\" radix " << row.Radix.value_or(0);

    struct FloatRow {
        const char* Text;
        double Value;
    };
    static const FloatRow floatRows[] = {
        {"3.14abc", 3.14}, {" -1.5e3x", -1500}, {".5", 0.5},    {"1e", 1},
        {"0x10", 0},       {"abc", kNaN},       {"", kNaN},     {"Infinity", kNaN},
        {"10e-", 10},      {"e10", kNaN},       {"-", kNaN},    {"9e99999", kInf},
        {"1e4294967297", 10},   // the exponent wraps to 32 bits
        // Fraction digits summed one by one: the double above 0.1499999.
        {".1499999", 0.14999990000000005},
    };
    for (const FloatRow& row : floatRows)
        EXPECT_TRUE(SameNumber(row.Value, ParseFloat(row.Text))) << "\"" << row.Text << "\"";

    // After a second point the digits go on and no exponent is read; shown as trace shows them.
    static const std::pair<const char*, const char*> shown[] = {
        {"1.2345.678", "1.2345678"},
        {"1.2345.6e50", "1.23456"},
        {"-2.123123.123219e20", "-2.123123123219"},
        {".2E20E1", "2e+19"},
        {"-034.1+e20", "-34.1"},
        {"10101010e-20.0", "1.010101e-13"},
    };
    for (const auto& [text, number] : shown) EXPECT_EQ(number, NumberToString(ParseFloat(text))) << text;
}

TEST(SWFPlayerAVMNumbers, IntegerConversionsWrapWithoutOverflow) {
    struct Row {
        double Value;
        int32_t Int32;
        uint32_t Uint32;
    };
    static const Row rows[] = {
        {kNaN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {1.9, 1, 1},
        {-1.9, -1, 4294967295u},
        {-0.5, 0, 0},
        {4294967296.0, 0, 0},
        {4294967297.0, 1, 1},
        {2147483648.0, -2147483647 - 1, 2147483648u},
        {-2147483649.0, 2147483647, 2147483647u},
        {1e300, 0, 0},
        {-1e300, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.Int32, ToInt32(row.Value)) << row.Value;
        EXPECT_EQ(row.Uint32, ToUint32(row.Value)) << row.Value;
    }
    EXPECT_EQ(65, ToUint16(65601));
    EXPECT_EQ(65535, ToUint16(-1));
    EXPECT_TRUE(SameNumber(0, ToInteger(kNaN)));
    EXPECT_TRUE(SameNumber(-2, ToInteger(-2.7)));
    EXPECT_TRUE(SameNumber(kInf, ToInteger(kInf)));
    EXPECT_EQ(int64_t(1) << 53, ToIndex(1e300));
    EXPECT_EQ(-(int64_t(1) << 53), ToIndex(-kInf));
    EXPECT_EQ(0, ToIndex(kNaN));
    EXPECT_EQ(-3, ToIndex(-3.7));
}

// ---------------------------------------------------------------------------------------------
// Strings

namespace {

const TAVMOptions kSWF5{5}, kSWF8{8};

}  // namespace

TEST(SWFPlayerAVMStrings, PositionsCountUTF16UnitsOrBytes) {
    struct Row {
        const char* Text;
        int Version;
        double Length, CodeAt0, CodeAt1;
    };
    static const Row rows[] = {
        {"", 8, 0, kNaN, kNaN},
        {"ab", 8, 2, 97, 98},
        {"\xC3\xA9", 8, 1, 233, kNaN},            // é
        {"\xC3\xA9", 5, 1, 233, 0},   // past the end SWF 5 gives 0
        {"\xE2\x82\xAC", 8, 1, 8364, kNaN},       // €, no Latin-1 form
        {"\xE2\x82\xAC", 5, 3, 0xE2, 0x82},      // SWF 5 counts the bytes of a character beyond Latin-1
        {"\xF0\x9F\x98\x80", 8, 2, 0xD83D, 0xDE00},  // U+1F600, a surrogate pair
        {"\xF0\x9F\x98\x80", 5, 4, 0xF0, 0x9F},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 8, 2, 0x65E5, 0x672C},
        {"\xFF" "a", 8, 2, 255, 97},              // an invalid UTF-8 byte reads as Latin-1
    };
    for (const Row& row : rows) {
        const TAVMOptions options{row.Version};
        EXPECT_EQ(row.Length, StringLength(row.Text, options)) << row.Text << " SWF " << row.Version;
        EXPECT_TRUE(SameNumber(row.CodeAt0, CharCodeAt(row.Text, 0, options))) << row.Text;
        EXPECT_TRUE(SameNumber(row.CodeAt1, CharCodeAt(row.Text, 1, options))) << row.Text;
    }

    // A pair cut by charAt keeps both halves, and joining them gives the character back.
    const std::string high = CharAt("\xF0\x9F\x98\x80", 0, kSWF8), low = CharAt("\xF0\x9F\x98\x80", 1, kSWF8);
    EXPECT_EQ("\xED\xA0\xBD", high);
    EXPECT_EQ(1, StringLength(high, kSWF8));
    EXPECT_EQ("\xF0\x9F\x98\x80", FromUnits(ToUnits(high + low, kSWF8)));

    // The trace log writes the two halves side by side as the character, and a lone half as
    // U+FFFD (the Unicode replacement character); other texts as they are.
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ("\xF0\x9F\x98\x80", WellFormedText(high + low));
    EXPECT_EQ("a" + replacement + "b", WellFormedText("a" + high + "b"));
    EXPECT_EQ(replacement + replacement, WellFormedText(low + high));
    EXPECT_EQ(replacement + "\xF0\x9F\x98\x80", WellFormedText(high + high + low));
    EXPECT_EQ("\xED\x9F\xBF \xFF", WellFormedText("\xED\x9F\xBF \xFF"));   // U+D7FF, and an invalid byte
}

TEST(SWFPlayerAVMStrings, CharAtAndSearchesHandleOutOfRangeArguments) {
    struct CharRow {
        double Index;
        const char* Char;
    };
    static const CharRow charRows[] = {{0, "a"}, {2.9, "c"}, {-1, ""}, {3, ""}, {kNaN, "a"}, {kInf, ""}};
    for (const CharRow& row : charRows) EXPECT_EQ(row.Char, CharAt("abc", row.Index, kSWF8)) << row.Index;
    EXPECT_TRUE(SameNumber(kNaN, CharCodeAt("abc", -1, kSWF8)));

    struct SearchRow {
        bool Last;
        const char* Value;
        std::optional<double> Start;
        double Found;
    };
    static const SearchRow searchRows[] = {
        {false, "l", {}, 2},   {false, "l", 3, 3},   {false, "l", 4, -1},    {false, "", {}, 0},
        {false, "", 5, 5},     {false, "", 6, -1},   {false, "h", -5, 0},    {false, "xyz", {}, -1},
        {false, "lo", 0, 3},   {true, "l", {}, 3},   {true, "l", 2, 2},      {true, "l", 1, -1},
        {true, "l", -1, -1},   {true, "", {}, 5},    {true, "o", 100, 4},    {true, "h", 0, 0},
        {true, "hello!", {}, -1},
    };
    for (const SearchRow& row : searchRows) {
        const double found = row.Last ? LastIndexOf("hello", row.Value, row.Start, kSWF8)
                                      : IndexOf("hello", row.Value, row.Start, kSWF8);
        EXPECT_EQ(row.Found, found) << (row.Last ? "lastIndexOf " : "indexOf ") << row.Value << " from "
                                    << row.Start.value_or(-99);
    }
    EXPECT_EQ(2, IndexOf("a\xC3\xA9\xC3\xA9", "\xC3\xA9", 2, kSWF8));
}

TEST(SWFPlayerAVMStrings, SliceSubstringAndSubstrTreatTheirArgumentsDifferently) {
    enum Method { kSlice, kSubstring, kSubstr };
    struct Row {
        Method Which;
        double Start;
        std::optional<double> Second;
        const char* Result;
    };
    static const Row rows[] = {
        {kSlice, 1, 3, "bc"},          {kSlice, -2, {}, "ef"},        {kSlice, 1, -1, "bcde"},
        {kSlice, 3, 1, ""},            {kSlice, -100, 2, "ab"},       {kSlice, kNaN, 2, "ab"},
        {kSlice, 2, 100, "cdef"},      {kSubstring, 1, 3, "bc"},      {kSubstring, 3, 1, "bc"},
        {kSubstring, -2, 2, "ab"},     {kSubstring, 4, {}, "ef"},     {kSubstring, kNaN, 3, "abc"},
        {kSubstring, 2, 100, "cdef"},  {kSubstring, 1, -5, "a"},      {kSubstr, 1, 3, "bcd"},
        {kSubstr, -2, {}, "ef"},       {kSubstr, 1, -1, ""},          {kSubstr, 4, -3, ""},
        {kSubstr, 0, -1, "abcde"},     {kSubstr, 1, -2, "bcde"},      {kSubstr, -3, -4, "de"},
        {kSubstr, -3, -3, ""},         {kSubstr, 0, -6, ""},
        {kSubstr, 2, 0, ""},           {kSubstr, 10, 2, ""},          {kSubstr, -100, 2, "ab"},
        {kSubstr, 1, kInf, "bcdef"},
    };
    for (const Row& row : rows) {
        const std::string result = row.Which == kSlice       ? Slice("abcdef", row.Start, row.Second, kSWF8)
                                   : row.Which == kSubstring ? Substring("abcdef", row.Start, row.Second, kSWF8)
                                                             : Substr("abcdef", row.Start, row.Second, kSWF8);
        EXPECT_EQ(row.Result, result) << "method " << row.Which << " (" << row.Start << ", "
                                      << row.Second.value_or(-99) << ")";
    }
    // A negative substr length is the text's length less its size, and nothing where that
    // many would reach the end.
    for (const auto& [start, length, result] : {std::tuple{0, -1, "hello worl"}, {3, -4, "lo worl"}, {3, -3, ""},
                                                {8, -4, ""}, {4, -5, "o worl"}})
        EXPECT_EQ(result, Substr("hello world", start, length, kSWF8)) << start << ", " << length;
    // SWF 5 counts bytes of Latin-1, so an accented letter is one position there too.
    EXPECT_EQ("\xC3\xA9" "b", Substr("a\xC3\xA9" "b", 1, {}, kSWF5));
}

TEST(SWFPlayerAVMStrings, SplitHonoursDelimiterAndLimit) {
    struct Row {
        const char* Text;
        const char* Delimiter;  // nullptr: none given
        std::optional<double> Limit;
        const char* Parts;      // the parts joined by '|'
        size_t Count;
        bool SWF5 = false;
    };
    static const Row rows[] = {
        {"a,b,c", ",", {}, "a|b|c", 3},     {"a,b,c", ",", 2, "a|b", 2},      {"a,b,c", ",", 0, "", 0},
        {"a,b,c", ",", -1, "", 0},          {"a,b,c", nullptr, {}, "a,b,c", 1}, {"abc", "", {}, "a|b|c", 3},
        {"abc", "", 2, "a|b", 2},           {"", ",", {}, "", 1},             {"", "", {}, "", 0},
        {"a::b::", "::", {}, "a|b|", 3},    {"a\xC3\xA9" "b", "", {}, "a|\xC3\xA9|b", 3},
        // SWF 5 splits at one unit only: an empty delimiter keeps the whole text whatever the
        // limit, a longer one keeps it within the limit.
        {"aa", "", 0, "aa", 1, true},       {"", "", -1, "", 1, true},        {"aa", "aa", {}, "aa", 1, true},
        {"aa", "aa", 0, "", 0, true},       {"aa", "aa", -1, "", 0, true},    {"aa", "a", {}, "||", 3, true},
        {"aa", "a", 0, "", 0, true},        {"", "x", -1, "", 0, true},       {"", "x", {}, "", 1, true},
    };
    for (const Row& row : rows) {
        std::optional<std::string_view> delimiter;
        if (row.Delimiter) delimiter = row.Delimiter;
        const std::vector<std::string> parts = Split(row.Text, delimiter, row.Limit, row.SWF5 ? kSWF5 : kSWF8);
        std::string joined;
        for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "|" : "") + parts[i];
        const std::string what = std::string(row.Text) + " by " + (row.Delimiter ? row.Delimiter : "(none)") +
                                 (row.SWF5 ? " at SWF 5" : "");
        EXPECT_EQ(row.Count, parts.size()) << what;
        EXPECT_EQ(row.Parts, joined) << what;
    }
}

TEST(SWFPlayerAVMStrings, CaseMappingAndFromCharCode) {
    struct CaseRow {
        const char* Text;
        int Version;
        const char* Upper;
        const char* Lower;
    };
    static const CaseRow caseRows[] = {
        {"Hello World 1+2", 8, "HELLO WORLD 1+2", "hello world 1+2"},
        {"\xC3\xA0\xC3\x89\xC3\xBF\xC3\x9F\xC3\xB7", 8, "\xC3\x80\xC3\x89\xC5\xB8\xC3\x9F\xC3\xB7",
         "\xC3\xA0\xC3\xA9\xC3\xBF\xC3\x9F\xC3\xB7"},                  // àÉÿß÷
        {"\xC3\xA0\xC3\xBF", 5, "\xC3\x80\xC3\xBF", "\xC3\xA0\xC3\xBF"},  // ÿ has no Latin-1 capital
        // Αβ σς: the capitals are one run, so final sigma rises to the unassigned code below Σ.
        {"\xCE\x91\xCE\xB2 \xCF\x83\xCF\x82", 8, "\xCE\x91\xCE\x92 \xCE\xA3\xCE\xA2",
         "\xCE\xB1\xCE\xB2 \xCF\x83\xCF\x82"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD1\x91", 8, "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x81",
         "\xD0\xBF\xD1\x80\xD0\xB8\xD1\x91"},                          // Приё
        {"\xC5\x81\xC3\xB3\xC5\xBA", 8, "\xC5\x81\xC3\x93\xC5\xB9", "\xC5\x82\xC3\xB3\xC5\xBA"},  // Łóź
        {"\xEF\xBD\x86", 8, "\xEF\xBC\xA6", "\xEF\xBD\x86"},          // full-width f
        // One-way mappings: İ lowers to i and ı rises to I; a Georgian capital lowers but its
        // lower-case letter has no capital; the Kelvin sign lowers to k; title-case Dž goes both ways;
        // long s rises to S.
        {"\xC4\xB0\xC4\xB1", 8, "\xC4\xB0I", "i\xC4\xB1"},
        {"\xE1\x82\xA0\xE1\x83\x90", 8, "\xE1\x82\xA0\xE1\x83\x90", "\xE1\x83\x90\xE1\x83\x90"},
        {"\xE2\x84\xAA\xC7\x85\xC5\xBF", 8, "\xE2\x84\xAA\xC7\x84S", "k\xC7\x86\xC5\xBF"},
        // ᾳ and ᾼ pair as one letter; Roman numeral twelve lowers.
        {"\xE1\xBE\xB3\xE1\xBE\xBC\xE2\x85\xAB", 8, "\xE1\xBE\xBC\xE1\xBE\xBC\xE2\x85\xAB",
         "\xE1\xBE\xB3\xE1\xBE\xB3\xE2\x85\xBB"},
    };
    for (const CaseRow& row : caseRows) {
        EXPECT_EQ(row.Upper, ToUpperCase(row.Text, {row.Version})) << row.Text;
        EXPECT_EQ(row.Lower, ToLowerCase(row.Text, {row.Version})) << row.Text;
    }

    struct CodeRow {
        std::vector<double> Codes;
        int Version;
        const char* Text;
    };
    const CodeRow codeRows[] = {
        {{72, 105}, 8, "Hi"},
        {{65601}, 8, "A"},
        {{0x20AC}, 8, "\xE2\x82\xAC"},
        {{0x20AC}, 5, "\xC2\xAC"},
        {{65, 0, 66}, 8, "A"},
        {{0xD83D, 0xDE00}, 8, "\xF0\x9F\x98\x80"},
        {{-1}, 8, "\xEF\xBF\xBF"},
        {{kNaN}, 8, ""},
        {{}, 8, ""},
    };
    for (const CodeRow& row : codeRows)
        EXPECT_EQ(row.Text, FromCharCode(row.Codes, {row.Version})) << row.Codes.size() << " codes";
}

TEST(SWFPlayerAVMStrings, TextsCompareByCodePoint) {
    struct Row {
        const char* A;
        const char* B;
        int Order;
    };
    static const Row rows[] = {
        {"a", "b", -1},
        {"", "a", -1},
        {"B", "a", -1},
        {"ab", "a", 1},
        {"\xC3\xA9", "z", 1},                               // é after z
        {"\xEF\xBD\xA1", "\xED\xA0\x80\xED\xB0\x82", -1},   // U+FF61 before U+10002 as two surrogate forms
        {"\xF0\x90\x80\x82", "\xED\xA0\x80\xED\xB0\x82", 0},  // U+10002 in either form
        {"\xED\xA0\x80", "\xEF\xBD\xA1", -1},                // a lone surrogate is its own unit
        {"x\xED\xA0\x80", "x\xED\xA0\x80\xED\xB0\x82", -1},
    };
    for (const Row& row : rows) {
        const int order = CompareText(row.A, row.B);
        EXPECT_EQ(row.Order, (order > 0) - (order < 0)) << row.A << " / " << row.B;
    }
}

// Well-formed UTF-8: loaded text of the system's code page is taken as it is only when it is.
TEST(SWFPlayerAVMStrings, WellFormedUtf8) {
    struct TCase {
        std::string Bytes;
        bool Valid;
    } cases[] = {
        {"", true},
        {"a=1&b=two", true},
        {"\xC3\x84 \xE7\x89\x87 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
        {std::string("a\0b", 3), true},
        {"\xC4\xD6\xDC \xDF", false},           // Latin-1
        {"\x95\xD0\x89\xBC", false},            // Shift-JIS
        {"\x80", false},                         // a continuation byte alone
        {"\xC0\x80", false},                     // an overlong NUL
        {"\xE0\x9F\xBF", false},                 // an overlong three-byte form
        {"\xED\xA0\x80", false},                 // a surrogate
        {"\xF4\x90\x80\x80", false},             // beyond U+10FFFF
        {"ok\xE7\x89", false},                   // cut by the end
        {"\xF8\x88\x80\x80\x80", false},         // a five-byte form
    };
    for (const TCase& c : cases) EXPECT_EQ(IsUtf8(c.Bytes), c.Valid) << c.Bytes;
}

// Text that is no UTF-8 is read in the code page its bytes show: Shift-JIS when every sequence
// is a character of code page 932 and one of them is a double-byte character of the rows 81-9F,
// Windows-1252 otherwise.
TEST(SWFPlayerAVMStrings, ForeignCodePagesAreToldFromTheBytes) {
    struct TCase {
        std::string Bytes;
        TForeignCodePage Page;
        std::string Text;
    } cases[] = {
        {"\x95\xD0\x89\xBC\x96\xBC", TForeignCodePage::ShiftJis, "\xE7\x89\x87\xE4\xBB\xAE\xE5\x90\x8D"},
        // Hiragana, a half-width katakana, and ASCII (5C and 7E as in ASCII).
        {"\x82\xA0\xB1\\~", TForeignCodePage::ShiftJis, "\xE3\x81\x82\xEF\xBD\xB1\\~"},
        // Latin-1 that Shift-JIS would read as half-width katakana alone.
        {"\xC4\xD6\xDC \xDF", TForeignCodePage::Windows1252, "\xC3\x84\xC3\x96\xC3\x9C \xC3\x9F"},
        // A double-byte character of the rows E0-FC only: an accented letter.
        {"F\xEAte", TForeignCodePage::Windows1252, "F\xC3\xAAte"},
        // A lead byte cut by the end; a trail byte out of range; a code the page does not assign.
        {"\x82\xA0\x82", TForeignCodePage::Windows1252, "\xE2\x80\x9A\xC2\xA0\xE2\x80\x9A"},
        {"\x93Hi\x94 x", TForeignCodePage::Windows1252, "\xE2\x80\x9CHi\xE2\x80\x9D x"},
        {"\x82\xA0\x85\x40", TForeignCodePage::Windows1252, "\xE2\x80\x9A\xC2\xA0\xE2\x80\xA6@"},
        // 80, A0 and FD-FF are no Shift-JIS characters.
        {"\x82\xA0\x80", TForeignCodePage::Windows1252, "\xE2\x80\x9A\xC2\xA0\xE2\x82\xAC"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ForeignCodePageOf(c.Bytes), c.Page) << c.Bytes;
        EXPECT_EQ(ForeignCodePageToUtf8(c.Bytes, c.Page), c.Text) << c.Bytes;
    }
}

TEST(SWFPlayerAVMStrings, EscapeAndUnescape) {
    struct Row {
        const char* Text;
        int Version;
        const char* Escaped;
    };
    static const Row escapeRows[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 15,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
        {"@*_+-./", 15, "%40%2A%5F%2B%2D%2E%2F"},
        {" ", 15, "%20"},
        {"\xC4\x80\xE3\x81\x82", 15, "%C4%80%E3%81%82"},  // Āあ
        {"\n", 15, "%0A"},
        {"\xC3\xA9", 8, "%C3%A9"},
        {"\xC3\xA9", 5, "%E9"},
    };
    for (const Row& row : escapeRows) EXPECT_EQ(row.Escaped, Escape(row.Text, {row.Version})) << row.Text;

    static const Row unescapeRows[] = {
        {"ABc", 8, "%41%42c"},
        {"\xC3\xA9", 8, "%c3%a9"},
        {"\xC3\xA9", 8, "%E9"},  // no UTF-8: the byte's Latin-1 letter
        {"\xC3\xA9", 5, "%E9"},
        {"\xC3\xA9", 5, "\xC3\xA9"},
        // An escape the text ends inside of gives nothing; one of other characters stays.
        {"100", 8, "100%"},
        {"100", 5, "100%"},
        {"%zz", 8, "%zz%4"},
        {":/?=&", 6, "%3a%2f%3f%3d%26%"},
        {"a", 8, "a%00b"},
        {"a+b", 8, "a+b"},
    };
    for (const Row& row : unescapeRows) EXPECT_EQ(row.Text, Unescape(row.Escaped, {row.Version})) << row.Escaped;

    const std::string mixed = "a b&c=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80%";
    EXPECT_EQ(mixed, Unescape(Escape(mixed, kSWF8), kSWF8));
}

// ---------------------------------------------------------------------------------------------
// Math

TEST(SWFPlayerAVMMath, RoundMinMaxAndPowFollowTheOriginal) {
    struct RoundRow {
        double Value, Rounded;
    };
    static const RoundRow roundRows[] = {
        {23.2, 23}, {23.7, 24}, {-23.2, -23}, {-23.7, -24}, {12.5, 13},
        {-12.5, -12}, {-1, -1}, {kNaN, kNaN}, {kInf, kInf}, {-kInf, -kInf},
    };
    for (const RoundRow& row : roundRows) EXPECT_TRUE(SameNumber(row.Rounded, MathRound(row.Value))) << row.Value;

    struct PairRow {
        int Count;
        double A, B, Min, Max;
    };
    static const PairRow pairRows[] = {
        {0, kNaN, kNaN, kInf, -kInf}, {1, -1, kNaN, kNaN, kNaN}, {1, kInf, kNaN, kNaN, kNaN},
        {2, 2, kNaN, kNaN, kNaN},     {2, kNaN, 2, kNaN, kNaN},  {2, 2, 1, 1, 2},
        {2, -kInf, kInf, -kInf, kInf},
    };
    for (const PairRow& row : pairRows) {
        EXPECT_TRUE(SameNumber(row.Min, MathMin(row.Count, row.A, row.B))) << row.Count << ": " << row.A << ", " << row.B;
        EXPECT_TRUE(SameNumber(row.Max, MathMax(row.Count, row.A, row.B))) << row.Count << ": " << row.A << ", " << row.B;
    }

    struct PowRow {
        double X, Y, Result;
    };
    static const PowRow powRows[] = {
        {1, kNaN, 1}, {0, kNaN, kNaN}, {2, kNaN, kNaN}, {kNaN, 2, kNaN}, {2, 1, 2}, {3, 2, 9}, {-1, kInf, 1},
        {0, -1, kInf}, {-8, 1.0 / 3, kNaN},
    };
    for (const PowRow& row : powRows) EXPECT_TRUE(SameNumber(row.Result, MathPow(row.X, row.Y))) << row.X << " ^ " << row.Y;

    EXPECT_TRUE(SameNumber(kNaN, MathAtan2(2, kNaN)));
    EXPECT_TRUE(SameNumber(kNaN, MathAtan2(kNaN, 2)));
}

TEST(SWFPlayerAVMMath, ResultsTraceAsTheOriginalPrintsThem) {
    // The original's traced text of the same calls: the C library's values through the number
    // formatting.
    struct Row {
        double Value;
        const char* Text;
    };
    const Row rows[] = {
        {std::sin(1.0), "0.841470984807897"},   {std::cos(1.0), "0.54030230586814"},
        {std::tan(2.0), "-2.18503986326152"},   {std::exp(1.0), "2.71828182845905"},
        {std::exp(-1.0), "0.367879441171442"},  {std::log(3.0), "1.09861228866811"},
        {std::sqrt(2.0), "1.4142135623731"},    {std::asin(1.0), "1.5707963267949"},
        {MathAtan2(2, 1), "1.10714871779409"},  {MathAtan2(3, 2), "0.982793723247329"},
        {std::acos(-1.0), "3.14159265358979"},  {std::sin(kMathPI / 2), "1"},
        {std::cos(kMathPI), "-1"},              {std::log(0.0), "-Infinity"},
        {kMathE, "2.71828182845905"},           {kMathSQRT1_2, "0.707106781186548"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.Text, NumberToString(row.Value));
    EXPECT_EQ(kMathLN2, std::log(2.0));
    EXPECT_EQ(kMathLN10, std::log(10.0));
    EXPECT_EQ(kMathSQRT2, std::sqrt(2.0));
}

TEST(SWFPlayerAVMMath, RandomIsRepeatableForASeedAndInRange) {
    TAVMRandom first(42), second(42), other(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double value = first.Next();
        EXPECT_EQ(value, second.Next());
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        differs |= value != other.Next();
        const int32_t below = first.NextBelow(6);
        second.NextBelow(6);
        ASSERT_GE(below, 0);
        ASSERT_LT(below, 6);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(0, first.NextBelow(0));
    EXPECT_EQ(0, first.NextBelow(-5));
    // Seed 0 is usable (xorshift would stay at 0 for ever).
    TAVMRandom zero(0);
    EXPECT_NE(zero.Next(), zero.Next());
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

// Sets TZ for one test and restores the previous zone afterwards.
class TZone {
public:
    explicit TZone(const char* Zone) {
        if (const char* previous = std::getenv("TZ")) Previous = previous;
        setenv("TZ", Zone, 1);
        tzset();
    }
    ~TZone() {
        if (Previous) setenv("TZ", Previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> Previous;
};

// POSIX zone rules, so no time-zone database is needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kPacific = "PST8PDT,M3.2.0,M11.1.0";
constexpr const char* kNepal = "<+0545>-5:45";

double UTC(std::initializer_list<double> Fields) { return DateUTC(std::span<const double>(Fields.begin(), Fields.size())); }

}  // namespace

TEST(SWFPlayerAVMDateMath, DateUTCAndFieldsCoverNegativeAndFarYears) {
    struct Row {
        std::vector<double> Args;
        double Time;
    };
    const Row rows[] = {
        {{2020, 3, 4}, 1585958400000},
        {{2020}, 1577836800000},
        {{99, 0}, 915148800000},
        {{0, 0, 1}, -2208988800000},
        {{100, 0}, -59011459200000},
        {{2020, 12, 1}, 1609459200000},
        {{2020, -1, 1}, 1575158400000},
        {{2020, 1, 30}, 1583020800000},
        {{1970, 0, 1, 0, 0, 0, -1}, -1},
        {{-1, 0, 1}, -2240524800000},   // 1899
        {{275760, 8, 13}, 8.64e15},
        {{275760, 8, 13, 0, 0, 0, 1}, kNaN},
        {{kNaN, 0}, kNaN},
        {{2020, kInf}, kNaN},
        {{1e300, 0}, kNaN},
        {{}, kNaN},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(SameNumber(row.Time, DateUTC(row.Args))) << row.Args.size() << " args, year "
                                                              << (row.Args.empty() ? 0 : row.Args[0]);

    struct FieldRow {
        double Time;
        double Year, Month, Date, Day, Hours, Minutes, Seconds, Ms;
    };
    static const FieldRow fieldRows[] = {
        {-1, 1969, 11, 31, 3, 23, 59, 59, 999},
        {951782400000, 2000, 1, 29, 2, 0, 0, 0, 0},           // 29 February 2000
        {-62167219200000, 0, 0, 1, 6, 0, 0, 0, 0},           // 1 January of year 0, a Saturday
        {-8.64e15, -271821, 3, 20, 2, 0, 0, 0, 0},
        {8.64e15, 275760, 8, 13, 6, 0, 0, 0, 0},
        {1585958400000 + 45296789, 2020, 3, 4, 6, 12, 34, 56, 789},
    };
    for (const FieldRow& row : fieldRows) {
        const double expected[] = {row.Year, row.Month, row.Date, row.Day, row.Hours, row.Minutes, row.Seconds, row.Ms};
        const TDateField fields[] = {TDateField::FullYear, TDateField::Month,   TDateField::Date,    TDateField::Day,
                                     TDateField::Hours,    TDateField::Minutes, TDateField::Seconds, TDateField::Milliseconds};
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(expected[i], DateGet(row.Time, fields[i], false)) << row.Time << " field " << i;
    }
    EXPECT_EQ(120, DateGet(1585958400000, TDateField::Year, false));
    EXPECT_TRUE(SameNumber(kNaN, DateGet(kNaN, TDateField::Hours, false)));
    EXPECT_TRUE(SameNumber(0, TimeClip(-0.0), true));
    EXPECT_TRUE(SameNumber(kNaN, TimeClip(8.64e15 + 1)));
    // Times no date can hold give NaN fields (and must not loop for ever looking for the year).
    for (double time : {kInf, -kInf, 1e300, -1e300, kNaN}) {
        EXPECT_TRUE(SameNumber(kNaN, YearFromTime(time))) << time;
        EXPECT_TRUE(SameNumber(kNaN, MonthFromTime(time))) << time;
        EXPECT_TRUE(SameNumber(kNaN, DateFromTime(time))) << time;
    }
}

TEST(SWFPlayerAVMDateMath, SettersTakeOptionalFieldsAndPropagateNaN) {
    const double base = UTC({2020, 0, 31, 10, 20, 30, 400});
    struct Row {
        double Time;
        TDateField Field;
        std::vector<double> Args;
        double Result;
    };
    const Row rows[] = {
        {base, TDateField::Month, {1}, UTC({2020, 2, 2, 10, 20, 30, 400})},
        {base, TDateField::Month, {1, 15}, UTC({2020, 1, 15, 10, 20, 30, 400})},
        {base, TDateField::Hours, {25}, UTC({2020, 1, 1, 1, 20, 30, 400})},
        {base, TDateField::Hours, {1, 2, 3, 4}, UTC({2020, 0, 31, 1, 2, 3, 4})},
        {base, TDateField::Minutes, {5}, UTC({2020, 0, 31, 10, 5, 30, 400})},
        {base, TDateField::Seconds, {-1}, UTC({2020, 0, 31, 10, 19, 59, 400})},
        {base, TDateField::Milliseconds, {1000}, UTC({2020, 0, 31, 10, 20, 31, 0})},
        {base, TDateField::FullYear, {2021, 1}, UTC({2021, 2, 3, 10, 20, 30, 400})},
        {base, TDateField::Date, {0}, UTC({2019, 11, 31, 10, 20, 30, 400})},
        {base, TDateField::Date, {1, 2}, UTC({2020, 0, 1, 10, 20, 30, 400})},
        {base, TDateField::Year, {99}, UTC({1999, 0, 31, 10, 20, 30, 400})},
        {base, TDateField::Year, {2005}, UTC({2005, 0, 31, 10, 20, 30, 400})},
        {base, TDateField::Date, {kNaN}, kNaN},
        {base, TDateField::Hours, {1, kNaN}, kNaN},
        {base, TDateField::Hours, {}, kNaN},
        {base, TDateField::Milliseconds, {8.64e15}, kNaN},
        // A field set to an infinity makes the date that infinity, where the calendar lets it
        // through (not the month, which wraps into years).
        {base, TDateField::Milliseconds, {kInf}, kInf},
        {base, TDateField::Minutes, {-kInf}, -kInf},
        {base, TDateField::Date, {kInf}, kInf},
        {base, TDateField::Hours, {kInf, -kInf}, kNaN},
        {base, TDateField::Month, {kInf}, kNaN},
        // setYear counts only 0..99 from 1900: -70 is the year -70.
        {base, TDateField::Year, {-70}, base + (DayFromYear(-70) - DayFromYear(2020)) * 86400000},
        {kNaN, TDateField::Minutes, {5}, kNaN},
        {kNaN, TDateField::FullYear, {2000}, kNaN},
        {kNaN, TDateField::Year, {5}, kNaN},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(SameNumber(row.Result, DateSet(row.Time, row.Field, row.Args, false)))
            << "field " << int(row.Field) << " on " << row.Time;
}

TEST(SWFPlayerAVMDateMath, LocalTimeFollowsTheTimeZone) {
    {
        TZone zone(kPacific);
        const double args[] = {2020, 3, 4};
        const double time = DateConstruct(args, [] { return 0.0; });
        EXPECT_EQ(1585958400000 + 7 * 3600000.0, time);
        EXPECT_EQ("Sat Apr 4 00:00:00 GMT-0700 2020", DateToString(time));
        EXPECT_EQ(420, TimezoneOffset(time));
        EXPECT_EQ(480, TimezoneOffset(UTC({2020, 0, 1})));
    }
    {
        TZone zone(kNepal);
        EXPECT_EQ("Thu Jan 1 05:47:03 GMT+0545 1970", DateToString(123456));
    }
    TZone zone(kCentralEurope);
    const double newYear[] = {1990, 0};
    const double time = DateConstruct(newYear, [] { return 0.0; });
    EXPECT_EQ(631152000000 - 3600000.0, time);
    EXPECT_EQ("Mon Jan 1 00:00:00 GMT+0100 1990", DateToString(time));
    EXPECT_EQ(-60, TimezoneOffset(time));
    EXPECT_EQ(-120, TimezoneOffset(UTC({2020, 6, 1})));
    for (double invalid : {kNaN, kInf, 8.64e15 + 1}) EXPECT_EQ("Invalid Date", DateToString(invalid));

    // 02:30 on the morning clocks go forward does not exist: it becomes 03:30 summer time.
    const double skipped[] = {2020, 2, 29, 2, 30};
    EXPECT_EQ(UTC({2020, 2, 29, 1, 30}), DateConstruct(skipped, [] { return 0.0; }));

    // Local getters see the local date across the year boundary, UTC getters the UTC one.
    const double lateUTC = UTC({2019, 11, 31, 23, 30});
    EXPECT_EQ(2020, DateGet(lateUTC, TDateField::FullYear, true));
    EXPECT_EQ(0, DateGet(lateUTC, TDateField::Month, true));
    EXPECT_EQ(1, DateGet(lateUTC, TDateField::Date, true));
    EXPECT_EQ(3, DateGet(lateUTC, TDateField::Day, true));
    EXPECT_EQ(0, DateGet(lateUTC, TDateField::Hours, true));
    EXPECT_EQ(2019, DateGet(lateUTC, TDateField::FullYear, false));

    // Local setters work on local fields; an invalid date stays invalid.
    const double noon[] = {12};
    EXPECT_EQ(UTC({1990, 0, 1, 11}), DateSet(time, TDateField::Hours, noon, true));
    const double year2000[] = {2000};
    EXPECT_TRUE(std::isnan(DateSet(kNaN, TDateField::FullYear, year2000, true)));
}

TEST(SWFPlayerAVMDateMath, YearsBelowAHundredCountFrom1900) {
    struct Row {
        std::vector<double> Args;
        double Time;
    };
    const Row rows[] = {
        {{-70, 0}, -4417977600000},     // 1 January 1830
        {{-1000, 20}, -33713366400000},  // 1 September 901
        {{-1, -12}, -2272060800000},     // 1 January 1898
        {{-1, 12}, -2208988800000},      // 1 January 1900
        {{99, 0}, 915148800000},
        {{100, 0}, -59011459200000},
    };
    for (const Row& row : rows) EXPECT_TRUE(SameNumber(row.Time, DateUTC(row.Args))) << row.Args[0];
}

TEST(SWFPlayerAVMDateMath, ConstructorArgumentForms) {
    TZone zone("UTC0");
    struct Row {
        std::vector<double> Args;
        double Time;
    };
    const Row rows[] = {
        {{}, 1234},  // the player's clock, truncated
        // One argument is the time value as given: fractions, infinities and NaN stay.
        {{1234}, 1234},
        {{12345.5}, 12345.5},
        {{-1234.9}, -1234.9},
        {{8.64e15 + 2}, 8.64e15 + 2},
        {{kInf}, kInf},
        {{-kInf}, -kInf},
        {{kNaN}, kNaN},
        {{99, 0}, 915148800000},
        {{2020, 3, 4, 12, 34, 56, 789}, 1585958400000 + 45296789},
        {{2020, kNaN}, kNaN},
        {{2020, 0, kInf}, kInf},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(SameNumber(row.Time, DateConstruct(row.Args, [] { return 1234.5; }))) << row.Args.size() << " args";
    // A year of no 32-bit integer is the lowest one: a time far outside the calendar, which no
    // getter reads and toString calls invalid.
    for (double year : {kNaN, kInf, -kInf, 3e9, -3e9}) {
        const double fields[] = {year, 0};
        const double time = DateConstruct(fields, [] { return 0.0; });
        EXPECT_EQ(DayFromYear(-2147483648.0) * 86400000, time) << year;
        EXPECT_TRUE(std::isnan(DateGet(time, TDateField::FullYear, true)));
        EXPECT_EQ("Invalid Date", DateToString(time));
    }
}
