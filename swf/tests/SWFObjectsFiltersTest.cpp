/*
 * Tests SWF filter records using a table that pairs filters built field by field with the exact
 * bytes of their FILTER record: an identifier byte, then the body. Each row must write those bytes
 * and read back to the same filter through TSWFFilterList. It must also survive Assign into a
 * factory-made filter and a trip through the XML form. XMLOf serves as a field-by-field
 * comparison, so two filters count as equal when their XML text matches. Further tests cover XML
 * attribute rules, colour matrix adjustment, large convolution matrices, list counts and element
 * names, and the errors raised on malformed input.
 */
#include "swf/SWFObjectsFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <typeinfo>

#include "ActionsTestSupport.h"
#include "swf/SWFStrings.h"

using namespace actionstest;

namespace {

// The filter's own WriteToStream writes its identifier byte before the body, which is why every
// table row begins with it.
Bytes WriteFilter(TSWFFilter& filter) {
    TMemoryStream out;
    TBitsEngine BE(out);
    filter.WriteToStream(BE);
    return StreamBytes(out);
}

// Reads one FILTER record (identifier byte and body) from exactly these bytes.
std::unique_ptr<TSWFFilter> ReadFilter(const Bytes& bytes) {
    // The bytes are copied into a fresh stream that is rewound to 0 before the bit engine reads
    // it.
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    in.SetPosition(0);
    TBitsEngine BE(in);
    TSWFFilterList list;
    // The identifier byte picks the filter class through AddFilter, which keeps the new object in
    // the list; that object then reads its own body.
    list.AddFilter(BE.ReadByte())->ReadFromStream(BE);
    // The body reader must consume exactly the given bytes, so a reader that stops early or
    // overruns fails here.
    EXPECT_EQ(in.Position(), int64_t(bytes.size()));
    // Extract hands the filter over as a unique_ptr so it outlives the local list.
    auto filter = list.Extract(0);
    return filter;
}

std::string XMLOf(TSWFFilter& filter) {
    TXMLDocument doc;
    // The element is named by looking FilterID up in SWFFilterNames; the filter then fills in its
    // attributes and children.
    IXMLNode node = doc.AddChild(StringArrayItem(filter.FilterID, SWFFilterNames));
    filter.WriteToXML(node);
    return node.XML();
}

// The filter read back from its XML element's text, through the filter list's reader.
std::unique_ptr<TSWFFilter> FilterFromXML(const std::string& element) {
    TXMLDocument doc;
    // A Filters root wraps the element so the list reader sees it as a child; the list must then
    // hold exactly one filter.
    doc.LoadFromXML("<Filters>" + element + "</Filters>");
    TSWFFilterList list;
    list.ReadFromXML(doc.DocumentElement());
    EXPECT_EQ(list.Count(), 1);
    return list.Extract(0);
}

// Builds a default T and lets fill set its fields, returning the base type so rows of different
// classes share one signature.
template <typename T>
std::unique_ptr<TSWFFilter> Make(const std::function<void(T&)>& fill) {
    auto filter = std::make_unique<T>();
    fill(*filter);
    return filter;
}

struct FilterRow {
    std::string name;
    std::function<std::unique_ptr<TSWFFilter>()> make;
    Bytes bytes;   // identifier byte and body
};

// Each row's name also becomes its test name, and make() is called anew by every test so rows
// never share a filter.
const FilterRow FilterRows[] = {
    {"blur", [] { return Make<TSWFBlurFilter>([](auto& f) { f.BlurX = 5; f.BlurY = 5; f.Passes = 2; }); },
     Hex("01 00 00 05 00 00 00 05 00 10")},
    {"glow",
     [] {
         return Make<TSWFGlowFilter>([](auto& f) {
             f.GlowColor.SetRGBA(MakeSWFRGBA(0xFF, 0, 0, 0xFF));
             f.BlurX = 6;
             f.BlurY = 6;
             f.Strength = 2;
             f.Passes = 1;
         });
     },
     Hex("02 FF 00 00 FF 00 00 06 00 00 00 06 00 00 02 21")},
    {"inner knocked-out glow",
     [] {
         return Make<TSWFGlowFilter>([](auto& f) {
             f.GlowColor.SetRGBA(MakeSWFRGBA(0x12, 0x34, 0x56, 0x80));
             f.BlurX = 1.5f;
             f.Strength = 0.5f;
             f.InnerGlow = true;
             f.Knockout = true;
             f.CompositeSource = false;
             f.Passes = 31;
         });
     },
     Hex("02 12 34 56 80 00 80 01 00 00 00 00 00 80 00 DF")},
    {"drop shadow",
     [] {
         return Make<TSWFDropShadowFilter>([](auto& f) {
             f.BlurX = 4;
             f.BlurY = 4;
             // The same fixed value the XML test expects for an Angle of 45 degrees, so both tests
             // check one encoding.
             f.Angle = FixedToFloat(51471);
             f.Distance = 4;
             f.Strength = 1;
             f.Passes = 1;
         });
     },
     Hex("00 00 00 00 FF 00 00 04 00 00 00 04 00 0F C9 00 00 00 00 04 00 00 01 21")},
    {"inner knocked-out drop shadow with 31 passes",
     [] {
         return Make<TSWFDropShadowFilter>([](auto& f) {
             f.DropShadowColor.SetRGBA(MakeSWFRGBA(0x10, 0x20, 0x30, 0x40));
             f.BlurX = 1;
             f.Distance = -1;
             f.Strength = 0.5f;
             f.InnerShadow = true;
             f.Knockout = true;
             f.CompositeSource = false;
             f.Passes = 31;
         });
     },
     Hex("00 10 20 30 40 00 00 01 00 00 00 00 00 00 00 00 00 00 00 FF FF 80 00 DF")},
    {"bevel with inner shadow, on top and 3 passes",
     [] {
         return Make<TSWFBevelFilter>([](auto& f) {
             f.ShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 0xFF));
             f.HighlightColor.SetRGBA(MakeSWFRGBA(0xFF, 0xFF, 0xFF, 0xFF));
             f.BlurX = 2;
             f.BlurY = 2;
             f.Strength = 1;
             f.InnerShadow = true;
             f.OnTop = true;
             f.CompositeSource = false;
             f.Passes = 3;
         });
     },
     Hex("03 00 00 00 FF FF FF FF FF 00 00 02 00 00 00 02 00 00 00 00 00 00 00 00 00 00 01 93")},
    {"gradient glow of two colours",
     [] {
         return Make<TSWFGradientGlowFilter>([](auto& f) {
             // Gradient slots are numbered from 1 up to 15; slot 0 and slot 16 raise EListError.
             f.GetGradientColor(1).SetRGBA(MakeSWFRGBA(0xFF, 0, 0, 0xFF));
             f.GetGradientColor(2).SetRGBA(MakeSWFRGBA(0, 0, 0xFF, 0x80));
             f.BlurX = 1;
             f.BlurY = 1;
             f.Strength = 1;
             f.Passes = 1;
         });
     },
     Hex("04 02 FF 00 00 FF 00 00 FF 80 00 FF 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 01 21")},
    {"gradient bevel of three colours",
     [] {
         return Make<TSWFGradientBevelFilter>([](auto& f) {
             f.NumColors = 3;
             for (int i = 1; i <= 3; ++i) {
                 f.GetGradientColor(i).SetRGBA(MakeSWFRGBA(uint8_t(i), 0, 0, 0xFF));
                 // Ratios 80, 160 and 240 for slots 1, 2 and 3.
                 f.SetGradientRatio(i, uint8_t(i * 80));
             }
             f.Distance = -2;
             f.OnTop = true;
         });
     },
     Hex("07 03 01 00 00 FF 02 00 00 FF 03 00 00 FF 50 A0 F0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FE FF "
         "00 00 30")},
    {"convolution of 3 by 3",
     [] {
         return Make<TSWFConvolutionFilter>([](auto& f) {
             f.MatrixX = 3;
             f.MatrixY = 3;
             f.Divisor = 9;
             // Values are indexed from 0, nine of them for a 3 by 3 matrix.
             for (int i = 0; i < 9; ++i) f.SetMatrixValue(i, 1);
             f.Clamp = true;
         });
     },
     Hex("05 03 03 00 00 10 41 00 00 00 00") + Hex("00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F") +
         Hex("00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 00 00 02")},
    {"colour matrix identity",
     [] { return Make<TSWFColorMatrixFilter>([](auto& f) { f.Reset(); }); },
     Hex("06 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") +
         Hex("00 00 00 00 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00") +
         Hex("00 00 00 00 00 00 00 00 00 00 80 3F 00 00 00 00 00 00 00 00") +
         Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F 00 00 00 00")},
};

// Lets gtest print a row by its name instead of dumping its bytes and functions.
void PrintTo(const FilterRow& row, std::ostream* os) { *os << row.name; }

class FilterTable : public ::testing::TestWithParam<FilterRow> {};

// Both sides are compared as hex text so a failure shows the differing bytes in a readable form.
TEST_P(FilterTable, WritesExactBytes) {
    auto filter = GetParam().make();
    EXPECT_EQ(ToHex(WriteFilter(*filter)), ToHex(GetParam().bytes));
}

TEST_P(FilterTable, ReadsBytesIntoExpectedFilter) {
    auto expected = GetParam().make();
    auto filter = ReadFilter(GetParam().bytes);
    const auto& read = *filter;
    const auto& expectedFilter = *expected;
    // typeid of the dereferenced filters compares their dynamic classes; the XML text then
    // compares every field.
    EXPECT_EQ(typeid(read), typeid(expectedFilter));
    EXPECT_EQ(XMLOf(*filter), XMLOf(*expected));
}

TEST_P(FilterTable, CopiesAndXMLFormKeepEveryField) {
    auto expected = GetParam().make();
    // FilterIdToObject builds an empty filter of the same kind, so the bytes match only if Assign
    // copies every field.
    auto copy = FilterIdToObject(expected->FilterID);
    copy->Assign(*expected);
    EXPECT_EQ(ToHex(WriteFilter(*copy)), ToHex(GetParam().bytes));
    auto fromXML = FilterFromXML(XMLOf(*expected));
    EXPECT_EQ(ToHex(WriteFilter(*fromXML)), ToHex(GetParam().bytes)) << XMLOf(*expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FilterTable, ::testing::ValuesIn(FilterRows), [](const auto& info) {
    std::string name;
    // Any character that is not a letter or digit becomes '_', for example "convolution of 3 by 3"
    // becomes "convolution_of_3_by_3"; the cast to unsigned char keeps isalnum defined for
    // negative char values.
    for (char c : info.param.name) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(Filters, AngleIsDegreesInXMLAndRadiansInTheObject) {
    auto filter = FilterFromXML(R"(<DropShadow BlurX="4" BlurY="4" Angle="45" Distance="4" Strength="100" )"
                                R"(InnerShadow="false" Knockout="false" Color="#FF000000"/>)");
    auto& shadow = static_cast<TSWFDropShadowFilter&>(*filter);
    // The XML Angle is in degrees and the object holds radians, so 45 becomes pi/4; a Strength of
    // 100 in the XML reads as 1.0.
    EXPECT_NEAR(shadow.Angle, std::numbers::pi / 4, 1e-6);
    EXPECT_FLOAT_EQ(shadow.Strength, 1.0f);
    EXPECT_TRUE(shadow.CompositeSource);   // optional, true when absent
    EXPECT_EQ(shadow.Passes, 1);           // "Low" when absent
    const Bytes bytes = WriteFilter(shadow);
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 13, bytes.begin() + 17)), "0F C9 00 00");   // FIXED 51471
}

TEST(Filters, PassesInXML) {
    struct Case {
        const char* passes;
        uint8_t expected;
    };
    // Pass names ignore case: low, MEDIUM and High give 1, 2 and 3, Best gives 0, and a plain
    // number is taken as it stands.
    for (const Case& c : {Case{"low", 1}, Case{"MEDIUM", 2}, Case{"High", 3}, Case{"Best", 0}, Case{"7", 7}}) {
        auto filter = FilterFromXML(std::string(R"(<Blur BlurX="1" BlurY="1" Passes=")") + c.passes + "\"/>");
        EXPECT_EQ(static_cast<TSWFBlurFilter&>(*filter).Passes, c.expected) << c.passes;
    }
    // Counts the names cannot say survive the XML form.
    for (uint8_t passes : {0, 5, 31}) {
        // Each count goes through XMLOf and back, so the writer and the reader must agree on any
        // form used for these values.
        TSWFBlurFilter blur;
        blur.Passes = passes;
        EXPECT_EQ(static_cast<TSWFBlurFilter&>(*FilterFromXML(XMLOf(blur))).Passes, passes);
    }
}

TEST(Filters, ColorMatrixAdjustment) {
    TSWFColorMatrixFilter filter;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(filter.GetMatrixValue(i), 0.0f) << "not the identity until reset";

    filter.AdjustColor(0, 100, 0, 0);   // contrast 100: x = 1397
    // The matrix is 4 rows of 5, row-major: index row*6 is a colour row's diagonal and row*5+4 its
    // offset column, which get 11 and -635 here; alpha's diagonal at 18 stays 1.
    for (int row = 0; row < 3; ++row) {
        EXPECT_FLOAT_EQ(filter.GetMatrixValue(row * 6), 11.0f);
        EXPECT_FLOAT_EQ(filter.GetMatrixValue(row * 5 + 4), -635.0f);
    }
    EXPECT_FLOAT_EQ(filter.GetMatrixValue(18), 1.0f);

    auto bright = FilterFromXML(R"(<ColorMatrix Brightness="50"/>)");
    TSWFColorMatrixFilter expected;
    expected.Reset();
    // Brightness 50 read from XML must equal the identity with 50 added to each colour row's
    // offset column.
    for (int row = 0; row < 3; ++row) expected.SetMatrixValue(row * 5 + 4, 50);
    EXPECT_EQ(XMLOf(*bright), XMLOf(expected));

    // Settings are limited before use: 500 acts as 100.
    TSWFColorMatrixFilter limited;
    limited.AdjustColor(500, 0, 0, 0);
    // The first AdjustColor argument lands in the offset column as brightness does, capped at 100.
    EXPECT_FLOAT_EQ(limited.GetMatrixValue(4), 100.0f);

    // A hue turn keeps greys grey: each colour row sums to 1.
    TSWFColorMatrixFilter hue;
    hue.AdjustColor(0, 0, 0, 180);
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(hue.GetMatrixValue(row * 5) + hue.GetMatrixValue(row * 5 + 1) + hue.GetMatrixValue(row * 5 + 2),
                    1.0, 1e-5);
    // Index 20 is one past the 4 by 5 matrix and raises EListError.
    EXPECT_THROW(hue.GetMatrixValue(20), EListError);
}

TEST(Filters, LargeConvolutionWritesEveryValue) {
    TSWFConvolutionFilter filter;
    filter.MatrixX = 16;
    filter.MatrixY = 16;
    filter.SetMatrixValue(255, 2.0f);   // the list grows with zeros up to it
    EXPECT_EQ(filter.Matrix.size(), 256u);
    const Bytes bytes = WriteFilter(filter);
    // Expected size: 1 identifier byte, 2 for the dimensions, 8 more, 256 values of 4 bytes and 5
    // trailing bytes, 1040 bytes in all.
    EXPECT_EQ(bytes.size(), 1u + 2 + 8 + 256 * 4 + 5);
    auto read = ReadFilter(bytes);
    EXPECT_EQ(static_cast<TSWFConvolutionFilter&>(*read).GetMatrixValue(255), 2.0f);
}

TEST(FilterList, WritesCountAndRecords) {
    TSWFFilterList list;
    // AddFilter returns the new filter, so its fields can be set while it stays owned by the list.
    static_cast<TSWFBlurFilter*>(list.AddFilter(filterBlur))->Passes = 2;
    list.AddFilter(filterColorMatrix);
    list.AddFilter(filterGlow);
    TMemoryStream out;
    TBitsEngine BE(out);
    list.WriteToStream(BE);
    const Bytes bytes = StreamBytes(out);
    // One count byte, then 10 bytes for the blur as in its table row, 81 for the colour matrix (an
    // identifier and 20 four-byte values) and 16 for the glow; records therefore start at offsets
    // 1, 11 and 92.
    EXPECT_EQ(bytes.size(), 1u + 10 + 81 + 16);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], filterBlur);
    EXPECT_EQ(bytes[11], filterColorMatrix);
    EXPECT_EQ(bytes[92], filterGlow);

    TMemoryStream in;
    in.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    in.SetPosition(0);
    TBitsEngine inBE(in);
    TSWFFilterList read;
    read.ReadFromStream(inBE);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(static_cast<TSWFBlurFilter*>(read.GetFilter(0))->Passes, 2);

    TSWFFilterList copy;
    // The copied list must write the very same bytes, so Assign has to copy each filter and every
    // field in it.
    copy.Assign(list);
    TMemoryStream copied;
    TBitsEngine copyBE(copied);
    copy.WriteToStream(copyBE);
    EXPECT_EQ(StreamBytes(copied), bytes);
}

TEST(FilterList, XMLNamesAndUnknownElements) {
    TXMLDocument doc;
    // The unknown element name Sparkle is read as a drop shadow, the comment node is skipped and
    // lowercase "blur" still matches Blur.
    doc.LoadFromXML(R"(<Filters><Sparkle BlurX="1" BlurY="2" Angle="0" Distance="0" Strength="100" )"
                    R"(InnerShadow="false" Knockout="false"/><!-- c --><blur BlurX="3" BlurY="3"/></Filters>)");
    TSWFFilterList list;
    list.ReadFromXML(doc.DocumentElement());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetFilter(0)->FilterID, filterDropShadow);   // a name not in the table
    EXPECT_EQ(list.GetFilter(1)->FilterID, filterBlur);
    TXMLDocument written;
    list.WriteToXML(written.AddChild("Filters"));
    // Written names come from the name table, so Sparkle is written back as DropShadow.
    EXPECT_EQ(written.DocumentElement().ChildNodes()[0].NodeName(), "DropShadow");
    EXPECT_EQ(written.DocumentElement().ChildNodes()[1].NodeName(), "Blur");
}

TEST(FilterList, MalformedRecordsRaiseReadErrors) {
    // Each case is a whole list, whose first byte is the filter count.
    const char* cases[] = {
        "01 08",                                         // no filter kind 8
        "02 01 00 00 05 00 00 00 05 00 10",              // the count says two, one follows
        "01 00 00 00 00 FF 00 00 04",                    // a drop shadow cut short
        "01 04 10",                                      // sixteen gradient entries
        "01 05 FF FF 00 00 10 41 00 00 00 00",           // a 255 by 255 matrix without its values
        "",                                              // not even a count
    };
    for (const char* text : cases) {
        const Bytes bytes = Hex(text);
        TMemoryStream in;
        in.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        in.SetPosition(0);
        TBitsEngine BE(in);
        TSWFFilterList list;
        // Every case, the empty input included, must raise EReadError instead of leaving a partly
        // read list.
        EXPECT_THROW(list.ReadFromStream(BE), EReadError) << text;
    }
    TSWFFilterList list;
    // An unknown kind passed straight to AddFilter raises the same EReadError without any stream.
    EXPECT_THROW(list.AddFilter(8), EReadError);
}

TEST(FilterList, GradientEntriesAreLimitedToFifteen) {
    std::string element = R"(<GradientGlow BlurX="1" BlurY="1" Angle="0" Distance="0" Strength="100" )"
                          R"(InnerShadow="false" Knockout="false" OnTop="false">)";
    // Sixteen Color children exceed the 15 gradient slots, so reading the list raises
    // EConvertError.
    for (int i = 0; i < 16; ++i) element += R"(<Color Ratio="1">#FF000000</Color>)";
    element += "</GradientGlow>";
    TXMLDocument doc;
    doc.LoadFromXML("<Filters>" + element + "</Filters>");
    TSWFFilterList list;
    EXPECT_THROW(list.ReadFromXML(doc.DocumentElement()), EConvertError);

    TSWFGradientGlowFilter glow;
    // Only slots 1 to 15 exist; both neighbours of that range raise EListError.
    EXPECT_THROW(glow.GetGradientColor(16), EListError);
    EXPECT_THROW(glow.GetGradientColor(0), EListError);
    EXPECT_FALSE(glow.GetGradientColor(15).HasAlpha());   // a new slot: opaque black without alpha
    EXPECT_EQ(glow.GetGradientColor(15).GetRGBA(), MakeSWFRGBA(0, 0, 0, 255));
}

}  // namespace
