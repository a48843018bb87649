// What every XML form shares: text forms, unit scale, settings and name tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/SWFXMLTools.h"

namespace {

// A document with one "Obj" element to write into or read from; XMLUnitScale back to twips after.
class XMLTools : public ::testing::Test {
protected:
    // Each test gets a fresh "Obj" element in the fixture's document, so attributes written by one
    // test are never seen by another.
    void SetUp() override { node = doc.AddChild("Obj"); }
    // XMLUnitScale is global state read by every rect, point and matrix reader and writer;
    // resetting it here stops a test that switches to pixels (20) from changing the results of
    // later tests.
    void TearDown() override { XMLUnitScale = 1; }

    // Replaces the fixture document's content with the given text and hands back its root element,
    // so readers can be tried on exact attribute sets.
    IXMLNode Parse(const std::string& xml) {
        doc.LoadFromXML(xml);
        return doc.DocumentElement();
    }

    TXMLDocument doc;
    IXMLNode node;
};

TEST_F(XMLTools, ColourTextForms) {
    const TSWFRGBRec red = MakeSWFRGB(255, 0, 0);
    // Form 2 is "#RRGGBB", form 1 is "$BBGGRR" and form 0 is the packed value in decimal with red
    // in the low byte, so pure red is 255.
    EXPECT_EQ(RGBToXMLString(2, red), "#FF0000");
    EXPECT_EQ(RGBToXMLString(1, red), "$0000FF");
    EXPECT_EQ(RGBToXMLString(0, red), "255");

    const TSWFRGBARec opaqueBlack = MakeSWFRGBA(0, 0, 0, 255);
    // Form 0 prints the packed ARGB value as a signed 32-bit number: opaque black is 0xFF000000,
    // which is -16777216.
    EXPECT_EQ(RGBAToXMLString(opaqueBlack, 0), "-16777216");
    // With r=12, g=34, b=56, a=78 (hex), form 1 lists the bytes as alpha, blue, green, red, while
    // form 2 below lists them as alpha, red, green, blue.
    EXPECT_EQ(RGBAToXMLString(MakeSWFRGBA(0x12, 0x34, 0x56, 0x78), 1), "$78563412");
    EXPECT_EQ(RGBAToXMLString(MakeSWFRGBA(0x12, 0x34, 0x56, 0x78), 2), "#78123456");

    // Every colour read back from each of the three forms.
    const std::vector<TSWFRGBARec> colours = {opaqueBlack, MakeSWFRGBA(255, 0, 0, 128),
                                              MakeSWFRGBA(0x12, 0xAB, 0xCD, 0xEF), 0, 0xFFFFFFFF};
    // The list holds the all-zero and all-ones colours as edges, and each is checked through the
    // text parser, the RGBA attribute path and the RGB attribute path, which drops alpha.
    for (TSWFRGBARec colour : colours)
        for (uint8_t format : {0, 1, 2}) {
            const std::string text = RGBAToXMLString(colour, format);
            EXPECT_EQ(XMLStringToRGBA(text), colour) << text;
            WriteXMLColorRGBA(node, colour, format, "Color");
            EXPECT_EQ(ReadXMLColorRGBA(node, "Color"), colour) << text;
            WriteXMLColorRGB(node, format, "RGB", SWFRGBAToRGB(colour));
            EXPECT_EQ(ReadXMLColorRGB(node, "RGB"), SWFRGBAToRGB(colour)) << text;
        }
}

TEST_F(XMLTools, ColourReadingRules) {
    // Eight digits are read as AARRGGBB, while six digits get an alpha of 255.
    EXPECT_EQ(XMLStringToRGBA("#80FF0000"), MakeSWFRGBA(255, 0, 0, 128));
    EXPECT_EQ(XMLStringToRGBA("#FF0000"), MakeSWFRGBA(255, 0, 0, 255));
    EXPECT_EQ(XMLStringToRGBA("#80FF0000EE"), MakeSWFRGBA(255, 0, 0, 128)) << "looked at up to 8 digits";
    // An empty string, a missing attribute and an empty attribute all give zero or black instead
    // of throwing.
    EXPECT_EQ(XMLStringToRGBA(""), 0u);
    EXPECT_EQ(ReadXMLColorRGBA(node, "Missing"), 0u);
    EXPECT_EQ(ReadXMLColorRGB(node, "Missing"), MakeSWFRGB(0, 0, 0));
    node.SetAttribute("Empty", "");
    EXPECT_EQ(ReadXMLColorRGB(node, "Empty"), MakeSWFRGB(0, 0, 0));
    node.SetAttribute("Lower", "#ff8000");
    // Hex digits are case-insensitive.
    EXPECT_EQ(ReadXMLColorRGB(node, "Lower"), MakeSWFRGB(255, 128, 0));
    // Non-hex digits, too few digits and a missing "#" or "$" prefix all throw EConvertError, both
    // from the text parser and from the attribute reader.
    for (const char* bad : {"#GG0000", "#FF", "red"}) {
        EXPECT_THROW(XMLStringToRGBA(bad), EConvertError) << bad;
        node.SetAttribute("Bad", bad);
        EXPECT_THROW(ReadXMLColorRGB(node, "Bad"), EConvertError) << bad;
    }
}

TEST_F(XMLTools, RectInPixels) {
    XMLUnitScale = 20;
    WriteXMLRect(node, Rect(0, 0, 11010, 8000));
    // 11010 twips / 20 = 550.5, written as 550; XMin and YMin are zero and so are left out of the
    // element.
    EXPECT_EQ(node.XML(), "<Obj XMax=\"550\" YMax=\"400\"/>");
    // Reading back gives 550 * 20 = 11000, so the half pixel (10 twips) is lost.
    EXPECT_EQ(ReadXMLRect(node), Rect(0, 0, 11000, 8000));

    const IXMLNode full = Parse("<R XMin=\"-5\" YMin=\"2\" XMax=\"10\" YMax=\"20\"/>");
    // Each attribute is multiplied by the scale: -5 * 20 = -100, 2 * 20 = 40.
    EXPECT_EQ(ReadXMLRect(full), Rect(-100, 40, 200, 400));
    XMLUnitScale = 1;
    EXPECT_EQ(ReadXMLRect(full), Rect(-5, 2, 10, 20));
    // XMin and YMin may be absent, but a missing YMax surfaces as a variant cast error.
    EXPECT_THROW(ReadXMLRect(Parse("<R XMax=\"10\"/>")), EVariantTypeCastError) << "YMax is required";
}

TEST_F(XMLTools, Points) {
    XMLUnitScale = 20;
    const IXMLNode point = Parse("<P XAnchor=\"3\" YAnchor=\"-4\"/>");
    // The name gets "X" and "Y" prefixes, so "Anchor" reads XAnchor and YAnchor: 3 * 20 = 60 and
    // -4 * 20 = -80.
    EXPECT_EQ(ReadXMLPoint(point, "Anchor"), Point(60, -80));
    EXPECT_THROW(ReadXMLPoint(Parse("<P XAnchor=\"3\"/>"), "Anchor"), EVariantTypeCastError);
}

TEST_F(XMLTools, Matrices) {
    WriteXMLMatrix(node, TSWFMatrixRec{}, "Matrix");
    // A default matrix is written as an empty child element, and an absent child reads back as a
    // default matrix.
    EXPECT_EQ(node.XML(), "<Obj><Matrix/></Obj>");
    EXPECT_EQ(ReadXMLMatrix(node, "Matrix"), TSWFMatrixRec{});
    EXPECT_EQ(ReadXMLMatrix(node, "Absent"), TSWFMatrixRec{});

    // Written and read back in pixels, including fixed values whose decimal text is rounded.
    XMLUnitScale = 20;
    // Scale and skew are 16.16 fixed values (0x10000 is 1.0, 0x18000 is 1.5). The third matrix
    // uses the extremes 0x7FFFFFFF and 1, whose decimal text must round yet still read back
    // exactly.
    const std::vector<TSWFMatrixRec> matrices = {
        MakeSWFMatrix(true, false, 0x10000, 0x18000, 0, 0, 200, -400),
        MakeSWFMatrix(false, true, 0, 0, -0x8000, 0x4000, 0, 20),
        MakeSWFMatrix(true, true, 0x7FFFFFFF, 1, -0x7FFFFFFF, 123457, -20, 0),
    };
    for (const auto& matrix : matrices) {
        TXMLDocument target;
        IXMLNode root = target.AddChild("Place");
        WriteXMLMatrix(root, matrix, "Matrix");
        EXPECT_EQ(ReadXMLMatrix(root, "Matrix"), matrix) << root.XML();
    }

    const IXMLNode written = Parse("<Obj><M X=\"1\" ScaleX=\"1.5\" ScaleY=\"-0.5\"/></Obj>");
    // ScaleX 1.5 becomes 0x18000, ScaleY -0.5 becomes -0x8000 and X 1 pixel becomes 20 twips; the
    // scale attributes turn on the first flag, and the second stays off.
    EXPECT_EQ(ReadXMLMatrix(written, "M"), MakeSWFMatrix(true, false, 0x18000, -0x8000, 0, 0, 20, 0));
}

TEST_F(XMLTools, ColorTransforms) {
    const IXMLNode onlyMultG = Parse("<Obj><ColorTransform MultG=\"128\"/></Obj>");
    const TSWFColorTransformRec read = ReadXMLColorTransform(onlyMultG);
    EXPECT_TRUE(read.HasMult);
    EXPECT_FALSE(read.HasAdd);
    EXPECT_TRUE(read.HasAlpha);
    // Factors use 256 for 1.0, so the absent red and blue factors read as 256 while MultG keeps
    // its 128.
    EXPECT_EQ(read.MultR, 256);
    EXPECT_EQ(read.MultG, 128);
    EXPECT_EQ(read.MultB, 256);
    EXPECT_EQ(read.MultA, 256) << "an absent alpha factor leaves alpha unchanged";

    // Without a ColorTransform child the reader returns a default record.
    EXPECT_EQ(ReadXMLColorTransform(Parse("<Obj/>")), TSWFColorTransformRec{});

    const IXMLNode alphaOnly = Parse("<Obj><ColorTransform AddA=\"-10\"/></Obj>");
    const TSWFColorTransformRec addA = ReadXMLColorTransform(alphaOnly);
    EXPECT_TRUE(addA.HasAdd);
    // A lone AddA turns on HasAdd, and the other add terms stay zero.
    EXPECT_EQ(addA.AddA, -10);
    EXPECT_EQ(addA.AddR, 0);
    // Alpha="false" makes the reader ignore alpha terms, so AddA alone no longer turns on HasAdd.
    EXPECT_FALSE(ReadXMLColorTransform(Parse("<Obj><ColorTransform Alpha=\"false\" AddA=\"-10\"/></Obj>")).HasAdd);

    TSWFColorTransformRec full;
    full.HasAlpha = true;
    full.HasAdd = true;
    full.HasMult = true;
    // Negative adds, factors above 256 and a zero alpha factor must all survive writing and
    // reading.
    full.AddR = -255; full.AddG = 1; full.AddB = 2; full.AddA = 3;
    full.MultR = 100; full.MultG = 200; full.MultB = 300; full.MultA = 0;
    TSWFColorTransformRec noAlpha;
    noAlpha.HasAdd = true;
    noAlpha.AddR = 5; noAlpha.AddG = 6; noAlpha.AddB = 7;
    for (const auto& transform : {full, noAlpha, TSWFColorTransformRec{}}) {
        TXMLDocument target;
        IXMLNode root = target.AddChild("Place");
        WriteXMLColorTransform(root, transform);
        EXPECT_EQ(ReadXMLColorTransform(root), transform) << root.XML();
    }
}

TEST_F(XMLTools, ReadXMLAttrDefaults) {
    node.SetAttribute("Depth", 7);
    // ReadXMLAttr returns the stored value when the attribute exists and the given default
    // otherwise, whereas reading a missing attribute directly throws.
    EXPECT_EQ(ReadXMLAttr(node, "Depth", 1).AsInteger(), 7);
    EXPECT_EQ(ReadXMLAttr(node, "Other", 1).AsInteger(), 1);
    EXPECT_THROW(node.Attributes("Other").AsInteger(), EVariantTypeCastError);
}

TEST(XMLCodecs, HexBlocks) {
    const uint8_t data[] = {0x00, 0x7F, 0xAB, 0xFF};
    // Bytes become two upper-case digits each; a zero length or a null pointer gives an empty
    // string.
    EXPECT_EQ(BytesToHex(data, 4), "007FABFF");
    EXPECT_EQ(BytesToHex(data, 0), "");
    EXPECT_EQ(BytesToHex(nullptr, 4), "");
    EXPECT_EQ(HexToBytes("007FABFF"), TBytes(data, data + 4));
    EXPECT_EQ(HexToBytes("007fabff"), TBytes(data, data + 4));
    // A trailing odd digit is dropped: "A" gives no bytes and "ABC" gives only 0xAB.
    EXPECT_EQ(HexToBytes("A"), TBytes{});
    EXPECT_EQ(HexToBytes("ABC"), TBytes{0xAB});
    EXPECT_THROW(HexToBytes("0G"), EConvertError);
    // A sign is rejected like any other non-hex character.
    EXPECT_THROW(HexToBytes("-1"), EConvertError);
}

TEST(XMLCodecs, PercentEscapes) {
    const std::string text = "a\rb%c\x01\xC3\xA9";
    const std::string escaped = PercentEscape(text);
    // CR, "%" and control bytes become %XX with upper-case digits, while bytes from 0x80 up (the
    // UTF-8 é here) pass through unchanged.
    EXPECT_EQ(escaped, "a%0Db%25c%01\xC3\xA9");
    EXPECT_EQ(PercentUnescape(escaped), text);
    EXPECT_EQ(PercentUnescape("%41%62"), "Ab");
    // A truncated escape, non-hex digits and "%%" all throw; "%%" is not an escaped percent.
    for (const char* bad : {"%", "%4", "x%G1", "%%"}) EXPECT_THROW(PercentUnescape(bad), EConvertError) << bad;
}

TEST(XMLSettings, DataFileNames) {
    TXMLReadWriteSettings settings;
    // By default image, sound and video data go to external files.
    EXPECT_EQ(settings.ExternalKinds, (1 << dkImage) | (1 << dkSound) | (1 << dkVideo));
    settings.FilePrefix = "p";
    // Names are prefix + lower-case kind name + counter + ".dat". The counter is shared by all
    // kinds and grows on every call, so the names run 0, 1, 2, 3.
    EXPECT_EQ(settings.MakeDataFileName(dkImage), "pimage0.dat");
    EXPECT_EQ(settings.MakeDataFileName(dkImage), "pimage1.dat");
    EXPECT_EQ(settings.MakeDataFileName(dkNotIdent), "pnotident2.dat");
    // Kind 0 has no name part, giving just prefix + counter.
    EXPECT_EQ(settings.MakeDataFileName(0), "p3.dat");
    // The counter does not wrap at 16 bits, so long movies never reuse a data file name.
    settings.FileCounter = 65535;
    settings.MakeDataFileName(dkSound);
    // The call above used 65535, so this one gets 65536.
    EXPECT_EQ(settings.MakeDataFileName(dkSound), "psound65536.dat");
}

TEST(XMLSettings, DataDirectories) {
    TXMLReadWriteSettings settings;
    settings.BaseDir = "/x";
    settings.OneDataDir = false;
    settings.SoundDir = "s";
    settings.ImageDir = "/abs/images";
    // A relative kind directory is joined to BaseDir, and a trailing slash is added.
    EXPECT_EQ(settings.GetDataDir(dkSound), "/x/s/");
    EXPECT_EQ(settings.GetRelativeDataDir(dkSound), "s/");
    // An absolute kind directory is used as-is for both the full and the relative form.
    EXPECT_EQ(settings.GetDataDir(dkImage), "/abs/images/");
    EXPECT_EQ(settings.GetRelativeDataDir(dkImage), "/abs/images/");
    // A kind with no directory of its own falls back to BaseDir, with an empty relative part.
    EXPECT_EQ(settings.GetDataDir(dkNotIdent), "/x/");
    EXPECT_EQ(settings.GetRelativeDataDir(dkNotIdent), "");

    settings.OneDataDir = true;
    settings.DataDir = "/x/data";
    EXPECT_EQ(settings.GetDataDir(dkFont), "/x/data/");
    // With OneDataDir set, DataDir serves every kind, and the relative form strips BaseDir:
    // "/x/data" gives "data/".
    EXPECT_EQ(settings.GetRelativeDataDir(dkFont), "data/");
    settings.DataDir = "";
    // An empty DataDir falls back to BaseDir.
    EXPECT_EQ(settings.GetDataDir(dkFont), "/x/");

    // Without a base directory nothing is put at the file system's root.
    TXMLReadWriteSettings noBase;
    EXPECT_EQ(noBase.GetDataDir(dkImage), "");
    noBase.DataDir = "data";
    EXPECT_EQ(noBase.GetDataDir(dkImage), "data/");
    EXPECT_EQ(noBase.GetRelativeDataDir(dkImage), "data/");
    // With no base, ExpandPath leaves a relative name unchanged.
    EXPECT_EQ(noBase.ExpandPath(dkImage, "a.dat"), "a.dat");

    // An empty name stays empty, an absolute path is kept, and a relative one is joined to
    // BaseDir.
    EXPECT_EQ(settings.ExpandPath(dkImage, ""), "");
    EXPECT_EQ(settings.ExpandPath(dkImage, "/y/a.dat"), "/y/a.dat");
    EXPECT_EQ(settings.ExpandPath(dkImage, "data/a.dat"), "/x/data/a.dat");
}

// What a data-block writer puts into "File" is found again by the reader's ExpandPath.
TEST(XMLSettings, WrittenFileIsFoundAgain) {
    TXMLReadWriteSettings settings;
    settings.BaseDir = "/movies/out/";
    // The cases are an empty directory, a relative one, an absolute one under a base that ends in
    // a slash, and an absolute one outside the base.
    for (const std::string dataDir : {"", "data", "/movies/out/deep/er", "/elsewhere"}) {
        settings.DataDir = dataDir;
        const std::string name = settings.MakeDataFileName(dkSound);
        EXPECT_EQ(settings.ExpandPath(dkSound, settings.GetRelativeDataDir(dkSound) + name),
                  settings.GetDataDir(dkSound) + name)
            << dataDir;
    }
}

TEST(NameTables, Tags) {
    // The table holds 65 rows; a code missing from it reads as "Unknown N", and 240 is the error
    // tag.
    EXPECT_EQ(SWFTagNames.size(), 65u);
    EXPECT_EQ(TagNameById(26), "PlaceObject2");
    EXPECT_EQ(TagNameById(3), "Unknown 3");
    EXPECT_EQ(TagNameById(240), "Error Tag");
    EXPECT_EQ(TagNameById(-1), "Unknown -1");

    // Names match case-insensitively. The "tagN" form needs a lower-case "tag" and a plain decimal
    // from 0 to 1023, and 240 is refused in both its forms.
    const std::vector<std::pair<std::string, int32_t>> names = {
        {"placeobject2", 26}, {"DefineSceneAndFrameLabelData", 86}, {"End", 0}, {"tag91", 91},
        {"Tag91", -1},        {"tagx", -1},  {"tag", -1},  {"tag240", -1}, {"Error Tag", -1},
        {"tag-5", -1},        {"tag 5", -1}, {"tag1023", 1023}, {"tag1024", -1}, {"", -1}, {"Nothing", -1}};
    for (const auto& [name, code] : names) EXPECT_EQ(TagIdByName(name), code) << name;

    // Every row maps back to itself.
    for (const TSWFNameRow& row : SWFTagNames) {
        // The error tag's name maps to -1, so its row is expected to fail the round trip.
        const int32_t expected = row.Code == tagErrorTag ? -1 : row.Code;
        EXPECT_EQ(TagIdByName(TagNameById(static_cast<int16_t>(row.Code))), expected);
    }
}

TEST(NameTables, Actions) {
    EXPECT_EQ(SWFActionNames.size(), 102u);
    // The flag chooses between the "Action"-prefixed name and the short name.
    EXPECT_EQ(ActionNameByCode(6, true), "ActionPlay");
    EXPECT_EQ(ActionNameByCode(6, false), "Play");
    EXPECT_EQ(ActionNameByCode(0xFF, true), "Offset marker (only for work)");
    EXPECT_EQ(ActionNameByCode(1, true), "Unknown 1");

    // Lookup takes the short name in any case; the prefixed form gives -1.
    EXPECT_EQ(ActionCodeByName("offset"), 0xFF);
    EXPECT_EQ(ActionCodeByName("push"), 0x96);
    EXPECT_EQ(ActionCodeByName("ActionPush"), -1);
    EXPECT_EQ(ActionCodeByName("ByteCode"), 0xFE);
    EXPECT_EQ(ActionCodeByName(""), -1);
    // Every row round-trips through its short name.
    for (const TSWFNameRow& row : SWFActionNames)
        EXPECT_EQ(ActionCodeByName(ActionNameByCode(static_cast<int16_t>(row.Code), false)), row.Code);
}

TEST(NameTables, FiltersAndFills) {
    // Filter lookup is case-insensitive, and an unknown name gives 0.
    EXPECT_EQ(FilterIndexByName("glow"), 2);
    EXPECT_EQ(FilterIndexByName("GradientBevel"), 7);
    EXPECT_EQ(FilterIndexByName("Sparkle"), 0);
    EXPECT_EQ(StringArrayItem(4, SWFFilterNames), "GradientGlow");
    // An index past the end gives an empty string.
    EXPECT_EQ(StringArrayItem(8, SWFFilterNames), "");

    EXPECT_EQ(FillStyleTypeName(0x41, true), "SWFFillClipBitmap");
    // 0xC1 gets the same name as 0x41.
    EXPECT_EQ(FillStyleTypeName(0xC1, false), "ClipBitmap");
    // An unlisted type gives an empty name, or just the bare prefix when the prefix is asked for.
    EXPECT_EQ(FillStyleTypeName(0x11, false), "");
    EXPECT_EQ(FillStyleTypeName(0x11, true), "SWFFill");
    EXPECT_EQ(FillStyleTypeByName("SWFFillSolid"), 0);
    EXPECT_EQ(FillStyleTypeByName("radialgradient"), 0x12);
    EXPECT_EQ(FillStyleTypeByName("NonSmoothClipBitmap"), 0x43);
    // An unknown name gives 0, the same value as a solid fill.
    EXPECT_EQ(FillStyleTypeByName("Unknown"), 0);
}

TEST(NameTables, ArrayHelpers) {
    const std::vector<std::string> names = {"Left", "Right", "Center"};
    // Matching is case-insensitive, and -1 means not found; a negative index gives an empty item.
    EXPECT_EQ(TextIndexInArray("right", names), 1);
    EXPECT_EQ(TextIndexInArray("Justify", names), -1);
    EXPECT_EQ(StringArrayItem(2, names), "Center");
    EXPECT_EQ(StringArrayItem(-1, names), "");
    const char* const pchars[] = {"def", "string", "float"};
    // The same case-insensitive search also works on a C string array.
    EXPECT_EQ(TextIndexInPCharArray("FLOAT", pchars), 2);
    EXPECT_EQ(TextIndexInPCharArray("null", pchars), -1);
}

}  // namespace
