// The pure functions behind the script classes: number text and parsing, string methods, Math and
// Date computations. Expected values are those the original player documents or traces for the same
// calls (number formatting to 15 digits, SWF-version rules), worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "player/SWFPlayerAVMNumbers.h"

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
        {kNaN, 16, "0"},
        {kInf, 2, "0"},
        {4294967295.0, 16, "-1"},
        {-2147483648.0, 16, "-80000000"},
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
        {6, "-0x10", -16},
        {6, "010", 8},
        {6, "019", 19},
        {6, "0x", kNaN},
        {6, "0xg", kNaN},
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
        {"-0x10", {}, -16},
        {"0x1F", 16, 31},
        {"1F", 16, 31},
        {"0x1F", 10, 0},
        {"010", {}, 8},
        {"010", 10, 10},
        {"08", {}, 0},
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
    };
    for (const FloatRow& row : floatRows)
        EXPECT_TRUE(SameNumber(row.Value, ParseFloat(row.Text))) << "\"" << row.Text << "\"";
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

