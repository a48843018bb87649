/*
 * Checks the Variant type: which kind each constructor yields, conversions between kinds (booleans
 * as -1 and 0, floats rounded half to even, UTF-8 and UTF-16 text), parsing of text into numbers
 * and booleans, the exact EVariantTypeCastError messages of failed conversions, and arrays that
 * copy by value and check their indexes. Each test builds Variants directly and compares what the
 * As accessors, VarType and the Var helper functions return against fixed expectations.
 */
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Variant, KindsFollowTheConstructedType) {
    // Pairs each construction with the kind code that VarType must report.
    struct Case { Variant value; uint16_t type; };
    const Case cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(int8_t(-1)), varShortInt},
        {Variant(uint8_t(1)), varByte},
        {Variant(int16_t(1)), varSmallint},
        {Variant(uint16_t(1)), varWord},
        {Variant(1), varInteger},
        {Variant(1u), varLongWord},
        {Variant(int64_t(1)), varInt64},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant("a"), varString},
        {Variant(std::string("a")), varString},
        {Variant(u"a"), varOleStr},
        {Variant(WideString(u"a")), varOleStr},
        {VarArrayOf({1, "a"}), uint16_t(varArray | varVariant)},
    };
    // On a failure, the kind's name from VarTypeAsText is printed.
    for (const Case& c : cases) EXPECT_EQ(VarType(c.value), c.type) << VarTypeAsText(c.type);
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_TRUE(VarIsEmpty(Variant()));
    // Empty and Null are distinct kinds: Empty is not Null.
    EXPECT_FALSE(VarIsNull(Variant()));
}

TEST(Variant, ConvertsBetweenKinds) {
    // True converts to -1, both as an integer and as a double.
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsInteger(), 0);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(false).AsString(), "False");
    EXPECT_EQ(Variant(true).AsDouble(), -1.0);
    // Empty reads as 0, "" and false, whereas Null raises the cast error in
    // FailedConversionsRaiseTheCastError.
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_FALSE(Variant().AsBool());
    EXPECT_EQ(Variant(-42).AsString(), "-42");
    // An unsigned value above the Int32 range keeps its value through AsInt64.
    EXPECT_EQ(Variant(4000000000u).AsInt64(), 4000000000);
    EXPECT_EQ(Variant(1.5).AsString(), "1.5");
    EXPECT_EQ(Variant(1.1f).AsString(), "1.1");   // not the digits of the widened single
    EXPECT_EQ(Variant(0.1).AsString(), "0.1");
    // Floats to integers round half to even.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
    // Any nonzero number is true, fractions included.
    EXPECT_TRUE(Variant(0.5).AsBool());
    EXPECT_FALSE(Variant(0).AsBool());
    // Non-BMP text survives both string kinds.
    const std::string utf8 = "G\xF0\x9D\x84\x9E\xC3\xA9";
    // U+1D11E takes four UTF-8 bytes and two UTF-16 units; the conversion must map it in both
    // directions.
    EXPECT_EQ(Variant(utf8).AsWideString(), u"G\U0001D11E\u00E9");
    EXPECT_EQ(Variant(u"G\U0001D11E\u00E9").AsString(), utf8);
}

TEST(Variant, ParsesStrings) {
    struct IntCase { const char* text; int64_t value; };
    // Spaces are trimmed, a leading plus sign is accepted, and $ or 0x mark hex, also after a
    // minus sign. Decimal text is rounded like floats, so "1.5" and "2.5" both give 2, and "1e3"
    // gives 1000.
    const IntCase ints[] = {
        {"12", 12}, {"-7", -7}, {" 12 ", 12}, {"+3", 3}, {"$FF", 255}, {"0x10", 16}, {"-$10", -16},
        {"1.5", 2}, {"2.5", 2}, {"1e3", 1000}, {"9223372036854775807", std::numeric_limits<int64_t>::max()},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(Variant(c.text).AsInt64(), c.value) << c.text;
        // Each text is also checked after passing through W.
        EXPECT_EQ(Variant(W(c.text)).AsInt64(), c.value) << c.text;
    }
    EXPECT_EQ(Variant("1.25").AsDouble(), 1.25);
    EXPECT_EQ(Variant("-.5").AsDouble(), -0.5);
    EXPECT_EQ(Variant("$10").AsDouble(), 16.0);
    // The upper-case NAN and -INF names parse, while lower-case "inf" fails in the cast-error
    // table.
    EXPECT_TRUE(std::isnan(Variant("NAN").AsDouble()));
    EXPECT_EQ(Variant("-INF").AsDouble(), -std::numeric_limits<double>::infinity());

    struct BoolCase { const char* text; bool value; };
    // Boolean names in any case are accepted, and numeric text is true when nonzero, e.g. "0.5"
    // gives true and "0.0" gives false.
    const BoolCase bools[] = {{"true", true}, {"TRUE", true}, {"False", false}, {"0", false},
                              {"-1", true}, {"2", true}, {"0.0", false}, {"0.5", true}};
    for (const BoolCase& c : bools) EXPECT_EQ(Variant(c.text).AsBool(), c.value) << c.text;
    EXPECT_TRUE(Variant(u"True").AsBool());
}

TEST(Variant, FailedConversionsRaiseTheCastError) {
    // target selects the accessor in the switch below: 0 Integer, 1 Int64, 2 Double, 3 Boolean, 4
    // String, anything else OleStr.
    struct Case { Variant value; int target; const char* message; };
    // Covers Null into every kind, text that is empty, has trailing letters or is out of range
    // (3000000000 for Integer, 20 digits for Int64), 1e300 into Int64, 2 to the 40th into Integer,
    // the all-ones UInt64 into Int64, and an array into a string.
    const Case cases[] = {
        {Variant::Null(), 0, "Could not convert variant of type (Null) into type (Integer)"},
        {Variant::Null(), 1, "Could not convert variant of type (Null) into type (Int64)"},
        {Variant::Null(), 2, "Could not convert variant of type (Null) into type (Double)"},
        {Variant::Null(), 3, "Could not convert variant of type (Null) into type (Boolean)"},
        {Variant::Null(), 4, "Could not convert variant of type (Null) into type (String)"},
        {Variant::Null(), 5, "Could not convert variant of type (Null) into type (OleStr)"},
        {Variant("abc"), 2, "Could not convert variant of type (String) into type (Double)"},
        {Variant("abc"), 0, "Could not convert variant of type (String) into type (Integer)"},
        {Variant(""), 0, "Could not convert variant of type (String) into type (Integer)"},
        {Variant("12abc"), 0, "Could not convert variant of type (String) into type (Integer)"},
        {Variant("true"), 0, "Could not convert variant of type (String) into type (Integer)"},
        {Variant("inf"), 2, "Could not convert variant of type (String) into type (Double)"},
        {Variant(u"yes"), 3, "Could not convert variant of type (OleStr) into type (Boolean)"},
        {Variant("3000000000"), 0, "Could not convert variant of type (String) into type (Integer)"},
        {Variant("99999999999999999999"), 1, "Could not convert variant of type (String) into type (Int64)"},
        {Variant(1e300), 1, "Could not convert variant of type (Double) into type (Int64)"},
        {Variant(int64_t(1) << 40), 0, "Could not convert variant of type (Int64) into type (Integer)"},
        {Variant(~0ull), 1, "Could not convert variant of type (UInt64) into type (Int64)"},
        {VarArrayOf({1}), 4, "Could not convert variant of type (Array Variant) into type (String)"},
    };
    for (const Case& c : cases) {
        try {
            switch (c.target) {
                case 0: c.value.AsInteger(); break;
                case 1: c.value.AsInt64(); break;
                case 2: c.value.AsDouble(); break;
                case 3: c.value.AsBool(); break;
                case 4: c.value.AsString(); break;
                default: c.value.AsWideString(); break;
            }
            // Reached only when the accessor did not throw.
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const EVariantTypeCastError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // VarToStr reads Null as the empty text.
    EXPECT_EQ(VarToStr(Variant::Null()), "");
}

TEST(Variant, ArraysHoldValuesAndCheckIndexes) {
    Variant array = VarArrayOf({1, "two", Variant::Null()});
    EXPECT_TRUE(VarIsArray(array));
    ASSERT_EQ(array.ArrayCount(), 3);
    EXPECT_EQ(array[1].AsString(), "two");
    EXPECT_TRUE(VarIsNull(array[2]));
    // Assigning to an element replaces its value and kind with a double.
    array[0] = 5.5;
    EXPECT_EQ(array[0].AsDouble(), 5.5);
    Variant copy = array;   // values, not shared storage
    // The copy owns its elements, so changing it leaves the original at 5.5.
    copy[0] = 1;
    EXPECT_EQ(array[0].AsDouble(), 5.5);
    // Only indexes 0 to 2 are valid here; out-of-range indexes, and indexing a value that is not
    // an array, raise EVariantError.
    EXPECT_THROW(array[3], EVariantError);
    EXPECT_THROW(array[-1], EVariantError);
    EXPECT_THROW(Variant(1)[0], EVariantError);
}

}  // namespace
