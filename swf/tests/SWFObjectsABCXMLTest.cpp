#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "ABCTestFixture.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsABC.h"
#include "swf/SWFStrings.h"
#include "testsupport/TestSupport.h"

using namespace abctest;

namespace {

TXMLReadWriteSettings InlineSettings() {
    TXMLReadWriteSettings settings;
    settings.ExternalKinds = 0;
    return settings;
}

std::unique_ptr<TSWFDoABC> ReadABC(bool parse) {
    auto tag = std::make_unique<TSWFDoABC>();
    tag->ParseActions = parse;
    ReadBody(*tag, ABCBody());
    return tag;
}

// Writes the tag into a "DoABC" element of a new document and returns the document's text.
std::string WriteXML(TSWFDoABC& tag, TXMLReadWriteSettings& settings) {
    TXMLDocument doc;
    IXMLNode node = doc.AddChild("SWF").AddChild(TagNameById(82));
    tag.WriteToXML(node, settings);
    return doc.SaveToXML();
}

std::unique_ptr<TSWFDoABC> ReadXML(const std::string& xml, TXMLReadWriteSettings& settings) {
    TXMLDocument doc;
    doc.LoadFromXML(xml);
    auto tag = std::make_unique<TSWFDoABC>();
    tag->ReadFromXML(doc.DocumentElement().ChildNodes().First(), settings);
    return tag;
}

IXMLNode DoABCElement(TXMLDocument& doc, const std::string& xml) {
    doc.LoadFromXML(xml);
    return doc.DocumentElement().ChildNodes().First();
}

}  // namespace

// The fixture's body as it comes back from the XML form: the optional flag of a method without
// options is not in the XML (it is derived from the options), so its flags byte 08 and option
// count 00 become the flags byte 00.
Bytes BodyAfterXML() {
    Bytes body = ABCBody();
    const Bytes method1 = {0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x01, 0x01, 0x02, 0x03};
    auto at = std::search(body.begin(), body.end(), method1.begin(), method1.end());
    EXPECT_NE(at, body.end());
    at[3] = 0x00;
    body.erase(at + 4);
    return body;
}

// The whole model through its XML form and back gives the same tag body.
TEST(SWFDoABCXML, ModelRoundTrip) {
    TXMLReadWriteSettings settings = InlineSettings();
    auto tag = ReadABC(true);
    const std::string xml = WriteXML(*tag, settings);
    auto read = ReadXML(xml, settings);
    EXPECT_TRUE(read->Data.empty());
    EXPECT_EQ(Hex(BodyOf(*read)), Hex(BodyAfterXML()));
    // Written again, the XML is the same.
    EXPECT_EQ(WriteXML(*read, settings), xml);

    TXMLDocument doc;
    const IXMLNode node = DoABCElement(doc, xml);
    EXPECT_EQ(node.Attributes("Name").AsString(), "frame1");
    EXPECT_EQ(node.Attributes("Version").AsString(), "46.0.16.0");
    EXPECT_TRUE(node.Attributes("LazyInitializeFlag").AsBool());
    const IXMLNodeList sections = node.ChildNodes();
    const char* names[] = {"ConstantPool", "Methods", "Metadata", "Instances", "Classes", "Scripts", "MethodBodies"};
    ASSERT_EQ(sections.Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(sections[i].NodeName(), names[i]);
    // A line break in a string is escaped; code is hexadecimal.
    EXPECT_NE(xml.find("<Strings>a%0Ab</Strings>"), std::string::npos);
    EXPECT_NE(xml.find("<Code>D03047</Code>"), std::string::npos);
    EXPECT_NE(xml.find("<Int>-1</Int>"), std::string::npos);
    EXPECT_NE(xml.find("<Param Type=\"1\" Name=\"2\"/>"), std::string::npos);
}

// Doubles keep every bit through the text form; NaN is written "NAN" and read as the quiet NaN
// the format writes as 00 00 00 00 00 00 F8 FF.
TEST(SWFDoABCXML, Doubles) {
    TXMLReadWriteSettings settings = InlineSettings();
    TSWFDoABC tag;
    const double values[] = {0.1 + 0.2, -0.0, 1e300, 5e-324, std::nan(""), -INFINITY};
    for (double value : values) tag.GetConstantPool().SetDouble(-1, value);
    const std::string xml = WriteXML(tag, settings);
    EXPECT_NE(xml.find("<Double>NAN</Double>"), std::string::npos);
    auto read = ReadXML(xml, settings);
    const TSWFAS3ConstantPool& pool = read->GetConstantPool();
    ASSERT_EQ(pool.DoubleCount(), 6);
    for (int i = 0; i < 6; ++i) {
        if (std::isnan(values[i])) continue;
        EXPECT_EQ(std::bit_cast<uint64_t>(pool.GetDouble(i)), std::bit_cast<uint64_t>(values[i])) << i;
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(pool.GetDouble(4)), 0xFFF8000000000000ull);
}

TEST(SWFDoABCXML, VersionText) {
    TXMLReadWriteSettings settings = InlineSettings();
    struct Case {
        const char* text;
        uint8_t major;
        uint16_t minor;
    };
    for (const Case c : {Case{"46.0.16.0", 46, 16}, Case{"46.1.2", 46, 0x0102}, Case{"47", 47, 0},
                         Case{"302.0.16.0", 46, 16}, Case{"x", 46, 16}, Case{"46.a.16.0", 46, 16}}) {
        SCOPED_TRACE(c.text);
        TXMLDocument doc;
        const IXMLNode node = DoABCElement(
            doc, Format("<SWF><DoABC Name=\"\" LazyInitializeFlag=\"False\" Version=\"%s\"/></SWF>", c.text));
        TSWFDoABC tag;
        tag.ReadFromXML(node, settings);
        EXPECT_EQ(tag.MajorVersion, c.major);
        EXPECT_EQ(tag.MinorVersion, c.minor);
    }
}

// A raw block is written as hexadecimal text whatever the raw-bytes choice, and an element whose
// only child is text reads as a raw block.
TEST(SWFDoABCXML, RawBlockAsText) {
    for (bool rawChoice : {false, true}) {
        SCOPED_TRACE(rawChoice ? "raw choice on" : "raw choice off");
        TXMLReadWriteSettings settings = InlineSettings();
        settings.RawActionFiles = rawChoice;
        auto tag = ReadABC(false);
        const std::string xml = WriteXML(*tag, settings);
        EXPECT_NE(xml.find(BytesToHex(ABCBlock().data(), ABCBlock().size())), std::string::npos);
        auto read = ReadXML(xml, settings);
        EXPECT_EQ(read->Data, ABCBlock());
        EXPECT_EQ(Hex(BodyOf(*read)), Hex(ABCBody()));
    }
}

// With actions kept in data files: the model as an "AC" file of XML, and the block as a "bytecode"
// file, whether the tag holds a raw block or a model. Each reads back to the same body.
TEST(SWFDoABCXML, DataFiles) {
    struct Case {
        bool parsed;
        bool rawChoice;
        const char* fileType;
    };
    for (const Case c : {Case{true, false, "AC"}, Case{true, true, "bytecode"}, Case{false, false, "bytecode"},
                         Case{false, true, "bytecode"}}) {
        SCOPED_TRACE(Format("parsed %d, raw choice %d", int(c.parsed), int(c.rawChoice)));
        testsupport::TempDir dir;
        TXMLReadWriteSettings settings;
        settings.ExternalKinds = 1 << dkActions;
        settings.RawActionFiles = c.rawChoice;
        settings.BaseDir = dir.Path();
        settings.DataDir = dir.Path();
        auto tag = ReadABC(c.parsed);
        const std::string xml = WriteXML(*tag, settings);

        TXMLDocument doc;
        const IXMLNode node = DoABCElement(doc, xml);
        EXPECT_EQ(node.Attributes("FileType").AsString(), c.fileType);
        EXPECT_FALSE(node.HasChildNodes());
        const std::string file = dir.File(node.Attributes("File").AsString());
        ASSERT_TRUE(FileExists(file));
        TMemoryStream content;
        content.LoadFromFile(file);
        const std::string text(reinterpret_cast<const char*>(content.Memory()), size_t(content.Size()));
        if (std::string(c.fileType) == "AC") {
            EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DoABC ", 0), 0u) << text;
            testsupport::KeepArtifact(file, "doabc-model.xml");
        } else {
            EXPECT_EQ(Bytes(text.begin(), text.end()), ABCBlock());
        }

        auto read = ReadXML(xml, settings);
        const bool model = std::string(c.fileType) == "AC";
        EXPECT_EQ(Hex(BodyOf(*read)), Hex(model ? BodyAfterXML() : ABCBody()));
        EXPECT_EQ(read->Data.empty(), model);
    }
}

TEST(SWFDoABCXML, MissingDataFileIsAnError) {
    TXMLReadWriteSettings settings = InlineSettings();
    testsupport::TempDir dir;
    settings.BaseDir = dir.Path();
    TXMLDocument doc;
    for (const char* type : {"bytecode", "AC"}) {
        const IXMLNode node = DoABCElement(
            doc, Format("<SWF><DoABC Name=\"\" LazyInitializeFlag=\"False\" Version=\"46.0.16.0\" "
                        "File=\"none.dat\" FileType=\"%s\"/></SWF>", type));
        TSWFDoABC tag;
        EXPECT_THROW(tag.ReadFromXML(node, settings), EStreamError) << type;
    }
}

// Parameter names read from XML reach the tag body; "ProtectedNs" 0 reads as no protected
// namespace; a missing required attribute stops the read.
TEST(SWFDoABCXML, ReadingRules) {
    TXMLReadWriteSettings settings = InlineSettings();
    TXMLDocument doc;
    const IXMLNode node = DoABCElement(doc,
        "<SWF><DoABC Name=\"n\" LazyInitializeFlag=\"False\" Version=\"46.0.16.0\">"
        "<Methods><Method Name=\"0\" ReturnType=\"0\" NeedArguments=\"False\" NeedActivation=\"False\" "
        "NeedRest=\"False\" SetDxns=\"False\"><Param Type=\"1\"/><Param Type=\"2\" Name=\"5\"/></Method></Methods>"
        "<Instances><Instance Name=\"1\" SuperName=\"0\" Iinit=\"0\" ProtectedNs=\"0\">"
        "<Interfaces><Item>3</Item></Interfaces></Instance></Instances>"
        "<Classes><Class Init=\"0\"/></Classes>"
        "<Trash/></DoABC></SWF>");
    TSWFDoABC tag;
    tag.ReadFromXML(node, settings);
    const TSWFAS3Method& method = tag.GetMethods().GetMethod(0);
    EXPECT_TRUE(method.HasParamNames);
    EXPECT_EQ(method.ParamNames.GetItem(0), 0);
    EXPECT_EQ(method.ParamNames.GetItem(1), 5);
    const TSWFAS3InstanceItem& instance = tag.GetInstances().GetInstance(0);
    EXPECT_FALSE(instance.ClassProtectedNs);
    EXPECT_EQ(instance.Interfaces.GetItem(0), 3);
    // Method: 2 params, return 0, types 1 2, name 0, flags 80, names 0 5.
    const Bytes block = tag.GetBlockBytes();
    const Bytes method0 = {0x01, 0x02, 0x00, 0x01, 0x02, 0x00, 0x80, 0x00, 0x05};
    EXPECT_NE(std::search(block.begin(), block.end(), method0.begin(), method0.end()), block.end());

    TXMLDocument bad;
    const IXMLNode badNode = DoABCElement(bad,
        "<SWF><DoABC Name=\"n\" LazyInitializeFlag=\"False\" Version=\"46.0.16.0\">"
        "<Scripts><Script Init=\"0\"><Trait ID=\"1\" SpecID=\"0\" Name=\"1\" TraitType=\"0\"/></Script></Scripts>"
        "</DoABC></SWF>");
    TSWFDoABC incomplete;
    EXPECT_THROW(incomplete.ReadFromXML(badNode, settings), EVariantTypeCastError);   // a slot needs VIndex
}
