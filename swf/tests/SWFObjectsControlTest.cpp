/*
 * Checks the control tags of the SWF object model against fixed byte records and XML texts. Each
 * test calls ControlTagRows for its own table, and that one table drives the writer, the reader,
 * Assign and the XML round trip. For each row, make builds the expected tag, empty builds a blank
 * tag of the same class to read or copy into, and record is the full tag with its header. The
 * later tests cover bodies that end early or carry extra bytes, protection passwords and their
 * hashes, asset lists, and the XML readers' defaults and required attributes.
 */
#include "swf/SWFObjectsControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"
#include "swf/SWFmd5.h"

namespace {

using namespace swftest;

// One row: a tag as expected, the exact record it is written as (header and body), the version it
// needs and its element in the XML form. The reader test decodes the record into an empty object
// of the class, the writer test encodes the object.
struct TagRow {
    std::string name;
    std::function<std::unique_ptr<TSWFObject>()> make;    // the object as expected
    std::function<std::unique_ptr<TSWFObject>()> empty;   // a new object of the same class
    uint8_t minVersion;
    // The header is included. The first two bytes, read as a little-endian value, hold the tag
    // code shifted left by 6 and the body length in the low 6 bits. If those 6 bits are 0x3F, a
    // 32-bit length follows instead.
    Bytes record;
    std::string xml;
    bool xmlKeepsAll = true;   // false: a field has no XML form
};

template <typename T>
TagRow Row(std::string name, std::function<void(T&)> fill, uint8_t minVersion, Bytes record,
           std::string xml, bool xmlKeepsAll = true) {
    // fill is captured by value so that every call to make builds and fills a fresh tag. The tag
    // is filled while it is still typed as T and only then handed out as a TSWFObject.
    return TagRow{std::move(name),
                  [fill] {
                      auto tag = std::make_unique<T>();
                      fill(*tag);
                      return std::unique_ptr<TSWFObject>(std::move(tag));
                  },
                  [] { return std::unique_ptr<TSWFObject>(std::make_unique<T>()); },
                  minVersion,
                  std::move(record),
                  std::move(xml),
                  xmlKeepsAll};
}

const char kHash[] = "$1$ab$rn6aQS/o7141mj179E/zA.";   // MD5Crypt("", "ab")

std::vector<TagRow> ControlTagRows() {
    // Two zero bytes come before the 28 characters of kHash, and a zero byte follows them. That
    // makes the body length 31, which is the low 6 bits of the headers 0x061F, 0x0E9F and 0x101F
    // below.
    const Bytes hashBody = Bytes{0x00, 0x00} + ToBytes(kHash) + Bytes{0x00};   // 31 bytes
    // 62 characters plus the terminating zero make a body of 63. That equals 0x3F, which the short
    // header reserves, so the row expects the long header: 0x3F, then a 32-bit length of 63.
    const std::string longText(62, 'm');
    // End is just two zero bytes. For SetBackgroundColor, 0x43 0x02 read as 0x0243 gives tag 9
    // (0x0243 >> 6) and a body of 3 (0x0243 & 0x3F), which is the three colour bytes.
    return {
        Row<TSWFEnd>("End", [](TSWFEnd&) {}, 1, {0x00, 0x00}, "<End/>"),
        Row<TSWFSetBackgroundColor>(
            "SetBackgroundColor",
            [](TSWFSetBackgroundColor& t) { t.Color.SetRGB(MakeSWFRGB(0xFF, 0, 0)); }, 1,
            {0x43, 0x02, 0xFF, 0x00, 0x00}, "<SetBackgroundColor Color=\"#FF0000\"/>"),
        Row<TSWFProtect>("Protect without password", [](TSWFProtect&) {}, 2, {0x00, 0x06},
                         "<Protect/>"),
        Row<TSWFProtect>("Protect with hash", [](TSWFProtect& t) { t.Hash = kHash; }, 5,
                         Bytes{0x1F, 0x06} + hashBody,
                         std::string("<Protect Hash=\"") + kHash + "\"/>"),
        Row<TSWFEnableDebugger>("EnableDebugger", [](TSWFEnableDebugger& t) { t.Hash = kHash; },
                                5, Bytes{0x9F, 0x0E} + hashBody,
                                std::string("<EnableDebugger Hash=\"") + kHash + "\"/>"),
        Row<TSWFEnableDebugger2>("EnableDebugger2", [](TSWFEnableDebugger2& t) { t.Hash = kHash; },
                                 6, Bytes{0x1F, 0x10} + hashBody,
                                 std::string("<EnableDebugger2 Hash=\"") + kHash + "\"/>"),
        Row<TSWFFrameLabel>("FrameLabel", [](TSWFFrameLabel& t) { t.Name = "loopstart"; }, 3,
                            Bytes{0xCA, 0x0A} + ToBytes("loopstart") + Bytes{0x00},
                            "<FrameLabel Name=\"loopstart\" isAnchor=\"False\"/>"),
        Row<TSWFFrameLabel>(
            "FrameLabel anchor",
            [](TSWFFrameLabel& t) {
                // The anchor flag adds one byte after the name's terminator. So header 0x0ACB
                // holds a length of 11, against 10 for the plain label, and the row needs version
                // 6.
                t.Name = "loopstart";
                t.IsAnchor = true;
            },
            6, Bytes{0xCB, 0x0A} + ToBytes("loopstart") + Bytes{0x00, 0x01},
            "<FrameLabel Name=\"loopstart\" isAnchor=\"True\"/>"),
        Row<TSWFExportAssets>(
            "ExportAssets", [](TSWFExportAssets& t) { t.AddAsset("moviesound", 1); }, 5,
            Bytes{0x0F, 0x0E, 0x01, 0x00, 0x01, 0x00} + ToBytes("moviesound") + Bytes{0x00},
            "<ExportAssets><Object ID=\"1\" Name=\"moviesound\"/></ExportAssets>"),
        Row<TSWFImportAssets>(
            "ImportAssets",
            [](TSWFImportAssets& t) {
                // The body is the URL with its zero (8), a count of 1 (2), id 3 (2) and "a" with
                // its zero (2). That totals 14, the low bits of 0x0E4E.
                t.URL = "lib.swf";
                t.AddAsset("a", 3);
            },
            5, Bytes{0x4E, 0x0E} + ToBytes("lib.swf") + Bytes{0x00, 0x01, 0x00, 0x03, 0x00, 'a', 0x00},
            "<ImportAssets URL=\"lib.swf\"><Object ID=\"3\" Name=\"a\"/></ImportAssets>"),
        Row<TSWFImportAssets2>(
            "ImportAssets2 without assets", [](TSWFImportAssets2& t) { t.URL = "lib.swf"; }, 5,
            Bytes{0xCC, 0x11} + ToBytes("lib.swf") + Bytes{0x00, 0x01, 0x00, 0x00, 0x00},
            "<ImportAssets2 URL=\"lib.swf\"/>"),
        Row<TSWFSymbolClass>(
            "SymbolClass",
            [](TSWFSymbolClass& t) {
                // Id 0 is written like any other id. Each entry is a 16-bit id followed by the
                // zero-ended name, after a 16-bit count of 2, giving a body of 2 + 7 + 6 = 15.
                t.AddAsset("Main", 0);
                t.AddAsset("Btn", 5);
            },
            9,
            Bytes{0x0F, 0x13, 0x02, 0x00, 0x00, 0x00} + ToBytes("Main") +
                Bytes{0x00, 0x05, 0x00} + ToBytes("Btn") + Bytes{0x00},
            "<SymbolClass><Object ID=\"0\" Name=\"Main\"/><Object ID=\"5\" Name=\"Btn\"/></SymbolClass>"),
        Row<TSWFScriptLimits>(
            "ScriptLimits",
            [](TSWFScriptLimits& t) {
                t.MaxRecursionDepth = 1000;
                t.ScriptTimeoutSeconds = 60;
            },
            7, {0x44, 0x10, 0xE8, 0x03, 0x3C, 0x00},
            "<ScriptLimits MaxRecursionDepth=\"1000\" ScriptTimeoutSeconds=\"60\"/>"),
        Row<TSWFSetTabIndex>(
            "SetTabIndex",
            [](TSWFSetTabIndex& t) {
                t.Depth = 3;
                t.TabIndex = 65535;
            },
            7, {0x84, 0x10, 0x03, 0x00, 0xFF, 0xFF},
            "<SetTabIndex Depth=\"3\" TabIndex=\"65535\"/>"),
        Row<TSWFFileAttributes>(
            "FileAttributes",
            [](TSWFFileAttributes& t) {
                // These two flags together make 0x11 in the first of the four flag bytes.
                t.HasMetadata = true;
                t.UseNetwork = true;
            },
            8, {0x44, 0x11, 0x11, 0x00, 0x00, 0x00},
            "<FileAttributes HasMetadata=\"True\" UseNetwork=\"True\"/>"),
        Row<TSWFFileAttributes>(
            "FileAttributes with the third flag",
            [](TSWFFileAttributes& t) {
                t.HasMetadata = true;
                t.UseNetwork = true;
                // ActionScript3 adds 0x08, so the byte becomes 0x19. The XML form has no attribute
                // for it, which is why the row passes false.
                t.ActionScript3 = true;
            },
            8, {0x44, 0x11, 0x19, 0x00, 0x00, 0x00},
            "<FileAttributes HasMetadata=\"True\" UseNetwork=\"True\"/>", false),
        // Flag bits without a field of their own survive a read and a rewrite.
        Row<TSWFFileAttributes>(
            "FileAttributes with other flags", [](TSWFFileAttributes& t) { t.OtherFlags = 0x60; }, 8,
            {0x44, 0x11, 0x60, 0x00, 0x00, 0x00},
            "<FileAttributes HasMetadata=\"False\" UseNetwork=\"False\"/>", false),
        // The bytes are written as they stand: UTF-8 text stays as it is, not encoded again.
        Row<TSWFMetadata>("Metadata", [](TSWFMetadata& t) { t.Metadata = "<rdf>\xC3\xA9</rdf>"; }, 8,
                          Bytes{0x4E, 0x13} + ToBytes("<rdf>\xC3\xA9</rdf>") + Bytes{0x00},
                          "<Metadata><Value><![CDATA[<rdf>\xC3\xA9</rdf>]]></Value></Metadata>"),
        Row<TSWFMetadata>("Metadata with a long header",
                          [longText](TSWFMetadata& t) { t.Metadata = longText; }, 8,
                          Bytes{0x7F, 0x13, 0x3F, 0x00, 0x00, 0x00} + ToBytes(longText) + Bytes{0x00},
                          "<Metadata><Value><![CDATA[" + longText + "]]></Value></Metadata>"),
        Row<TSWFDefineScalingGrid>(
            "DefineScalingGrid",
            [](TSWFDefineScalingGrid& t) {
                // The RECT starts with a 5-bit field width. 0x48 opens with 01001 = 9, the
                // smallest signed width that holds 200. The fields then follow as 20, 200, 40,
                // 100, which is XMin, XMax, YMin, YMax. That is 5 + 36 = 41 bits, padded to 6
                // bytes, plus the 2-byte id for a body of 8.
                t.CharacterID = 5;
                t.Splitter.SetRect(Rect(20, 40, 200, 100));
            },
            8, {0x88, 0x13, 0x05, 0x00, 0x48, 0x51, 0x90, 0x28, 0x32, 0x00},
            "<DefineScalingGrid ID=\"5\" XMin=\"20\" YMin=\"40\" XMax=\"200\" YMax=\"100\"/>"),
        Row<TSWFProductInfo>(
            "ProductInfo",
            [](TSWFProductInfo& t) {
                // The body is 26 bytes, all little-endian. ProductId and Edition take 32 bits
                // each, then the two version bytes, BuildLow and BuildHigh at 32 bits each, and
                // the 64-bit date. In the XML, BuildNumber joins BuildLow's high and low halves
                // and then BuildHigh's, giving 1.2.3.4. The date is written as its high and low
                // 32-bit halves in hex.
                t.ProductId = 3;
                t.Edition = 6;
                t.MajorVersion = 9;
                t.MinorVersion = 0;
                t.BuildLow = 0x10002;
                t.BuildHigh = 0x30004;
                t.CompileDate = 0x0000011D12345678ull;
            },
            9,
            {0x5A, 0x0A, 0x03, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x09, 0x00, 0x02, 0x00,
             0x01, 0x00, 0x04, 0x00, 0x03, 0x00, 0x78, 0x56, 0x34, 0x12, 0x1D, 0x01, 0x00, 0x00},
            "<ProductInfo ProductId=\"3\" Edition=\"6\" Version=\"9.0\" BuildNumber=\"1.2.3.4\" "
            "Date=\"0000011D:12345678\"/>"),
    };
}

TEST(ControlTags, WriterEncodesEachRow) {
    CheckWriter(ControlTagRows());
}

TEST(ControlTags, ReaderDecodesEachRow) {
    CheckReader(ControlTagRows());
}

TEST(ControlTags, AssignCopiesEveryField) {
    for (const auto& row : ControlTagRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        WriteRecord(*source);   // gives it a body size
        auto copy = row.empty();
        copy->Assign(*source);
        // The source got its BodySize only from the write above, so equal sizes show that Assign
        // copies that field as well.
        EXPECT_EQ(copy->BodySize, source->BodySize);
        // Writing the copy must reproduce the row's record byte for byte, which shows that every
        // encoded field reached it.
        EXPECT_EQ(WriteRecord(*copy), row.record);
    }
    TSWFScriptLimits limits;
    TSWFSetTabIndex tabIndex;
    // Assign between two different tag classes is refused with EInvalidCast.
    EXPECT_THROW(limits.Assign(tabIndex), EInvalidCast);
}

TEST(ControlTags, XMLFormAndRoundTrip) {
    for (const auto& row : ControlTagRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(XMLOf(*tag), row.xml);
        auto read = row.empty();
        XMLRoundTrip(*tag, *read);
        // Rows whose XML drops a field cannot give the record back, so for them only the XML text
        // is compared.
        if (row.xmlKeepsAll) {
            EXPECT_EQ(WriteRecord(*read), row.record);
        }
        EXPECT_EQ(XMLOf(*read), row.xml);
    }
}

// ---------------------------------------------------------------------------------------------
// Bodies that are short, long or odd

TEST(ControlTags, FieldsBeyondTheBodyAreTheTagsError) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> make;
        Bytes body;
    };
    // Each body is cut short of fields the tag reads. ProductInfo gets 25 of its 26 bytes and
    // FileAttributes 2 of its 4. ImportAssets2 gets the URL "u" but only one of the four bytes
    // that follow it.
    const Case cases[] = {
        {"SetBackgroundColor", [] { return std::make_unique<TSWFSetBackgroundColor>(); }, {1, 2}},
        {"Protect", [] { return std::make_unique<TSWFProtect>(); }, {0}},
        {"ScriptLimits", [] { return std::make_unique<TSWFScriptLimits>(); }, {1, 2, 3}},
        {"SetTabIndex", [] { return std::make_unique<TSWFSetTabIndex>(); }, {1}},
        {"FileAttributes", [] { return std::make_unique<TSWFFileAttributes>(); }, {0x11, 0}},
        {"ProductInfo", [] { return std::make_unique<TSWFProductInfo>(); }, Bytes(25, 0)},
        {"ImportAssets2", [] { return std::make_unique<TSWFImportAssets2>(); }, {'u', 0, 1}},
        // A count of 1000 assets in a body of 4 bytes.
        {"ExportAssets", [] { return std::make_unique<TSWFExportAssets>(); }, {0xE8, 0x03, 1, 0}},
        // A RECT of 31-bit fields needs 17 bytes; the body holds 1.
        {"DefineScalingGrid", [] { return std::make_unique<TSWFDefineScalingGrid>(); },
         {5, 0, 0xF8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tag = c.make();
        BodyStream in(c.body);
        // BodySize is set to the body's length so the reader takes the end of these bytes as the
        // end of the tag. A field past that point must raise EReadError.
        tag->BodySize = uint32_t(c.body.size());
        EXPECT_THROW(tag->ReadFromStream(in.engine), EReadError);
    }
}

TEST(ControlTags, LenientBodies) {
    // Two bytes after the label's name: not the anchor flag.
    TSWFFrameLabel label;
    ReadBody(label, ToBytes("start") + Bytes{0, 1, 1});
    EXPECT_EQ(label.Name, "start");
    EXPECT_FALSE(label.IsAnchor);
    // A name that runs to the end of the body without its zero byte.
    ReadBody(label, ToBytes("end"));
    EXPECT_EQ(label.Name, "end");
    EXPECT_FALSE(label.IsAnchor);

    TSWFProtect protect;
    // A body holding only the two leading zero bytes, with no text and no terminator, reads as an
    // empty hash.
    ReadBody(protect, {0, 0});
    EXPECT_EQ(protect.Hash, "");
    // Hashes longer than 255 bytes are carried whole.
    const std::string longHash(300, 'h');
    ReadBody(protect, Bytes{0, 0} + ToBytes(longHash) + Bytes{0});
    EXPECT_EQ(protect.Hash, longHash);
}

// ---------------------------------------------------------------------------------------------
// Protection passwords

TEST(ControlTags, PasswordIsWrittenAsAFreshHash) {
    TSWFProtect protect;
    protect.Password = "secret";
    // Setting only Password is enough to require version 5, the same as a stored hash.
    EXPECT_EQ(protect.MinVersion(), 5);
    const Bytes record = WriteRecord(protect);
    // The record is 2 header bytes plus a 31-byte body: two zero bytes, 28 hash characters and a
    // terminator, the same size as a stored hash.
    ASSERT_EQ(record.size(), 2u + 31u);
    EXPECT_EQ(record[0], 0x1F);
    EXPECT_EQ(record[1], 0x06);
    EXPECT_EQ(record[2], 0);
    EXPECT_EQ(record[3], 0);
    EXPECT_EQ(record.back(), 0);
    // The hash is the text between the two leading zero bytes and the final terminator. Writing
    // also stores it back into Hash.
    const std::string hash(record.begin() + 4, record.end() - 1);
    EXPECT_EQ(protect.Hash, hash);
    // Characters 3 and 4, right after the "$1$" prefix, are the two salt characters passed to
    // MD5Crypt below.
    ASSERT_EQ(hash.substr(0, 3), "$1$");
    // The salt is in the hash: hashing the password with it again gives the same text.
    EXPECT_EQ(MD5Crypt("secret", hash.substr(3, 2)), hash);

    // Only the hash reaches the file; reading gives it back, not the password.
    TSWFEnableDebugger2 read;
    // The Protect body is read into an EnableDebugger2 object, whose body has the same layout.
    ReadBody(read, BodyOf(record));
    EXPECT_EQ(read.Hash, hash);
    EXPECT_EQ(read.Password, "");
}

TEST(ControlTags, ProtectXML) {
    TXMLDocument doc;
    IXMLNode node = doc.AddChild("Protect");
    node.SetAttribute("Password", "pw");
    TXMLReadWriteSettings settings;
    TSWFProtect protect;
    protect.ReadFromXML(node, settings);
    EXPECT_EQ(protect.Password, "pw");
    EXPECT_EQ(protect.Hash, "");

    // Written, the password becomes its hash; a hash with control characters is escaped.
    TXMLDocument out;
    IXMLNode written = out.AddChild("Protect");
    protect.WriteToXML(written, settings);
    // The written element carries the fresh hash under Hash and has no Password attribute.
    EXPECT_FALSE(written.HasAttribute("Password"));
    const std::string hash = written.Attributes("Hash").AsString();
    EXPECT_EQ(MD5Crypt("pw", hash.substr(3, 2)), hash);

    TSWFProtect odd;
    // The carriage return becomes %0D and the percent sign %25. Because the escape character is
    // itself escaped, the text decodes back unchanged.
    odd.Hash = "a\rb%c";
    TSWFProtect back;
    XMLRoundTrip(odd, back);
    EXPECT_EQ(XMLOf(odd), "<Protect Hash=\"a%0Db%25c\"/>");
    EXPECT_EQ(back.Hash, "a\rb%c");
}

// ---------------------------------------------------------------------------------------------
// Asset lists

TEST(ControlTags, AssetsByName) {
    TSWFExportAssets assets;
    assets.AddAsset("Sound", 1);
    assets.SetAsset("SOUND", 7);   // the same entry, found ignoring case
    assets.AddAsset("Wide", -1);    // ids are unsigned 16-bit
    ASSERT_EQ(assets.Assets.size(), 2u);
    // SetAsset changed the id of the existing entry and kept the spelling "Sound" from AddAsset.
    EXPECT_EQ(assets.Assets[0], (TSWFAssetEntry{"Sound", 7}));
    EXPECT_EQ(assets.Assets[1], (TSWFAssetEntry{"Wide", 65535}));

    // Assign appends to what the target holds.
    TSWFExportAssets target;
    target.AddAsset("Own", 2);
    target.Assign(assets);
    ASSERT_EQ(target.Assets.size(), 3u);
    // The target's own entry stays first, and the source's two entries follow in their order.
    EXPECT_EQ(target.Assets[0].Name, "Own");
    EXPECT_EQ(target.Assets[2].Name, "Wide");

    // The XML reader adds through AddAsset, so names differing in case make one entry.
    TXMLDocument doc;
    IXMLNode node = doc.AddChild("ExportAssets");
    IXMLNode first = node.AddChild("Object");
    first.SetAttribute("ID", 4);
    first.SetAttribute("Name", "clip");
    IXMLNode second = node.AddChild("Object");
    second.SetAttribute("ID", 9);
    second.SetAttribute("Name", "Clip");
    TXMLReadWriteSettings settings;
    TSWFExportAssets read;
    read.ReadFromXML(node, settings);
    ASSERT_EQ(read.Assets.size(), 1u);
    // The second Object's id, 9, replaced the first one's 4, while the name keeps the first
    // spelling "clip".
    EXPECT_EQ(read.Assets[0], (TSWFAssetEntry{"clip", 9}));

    // The binary reader keeps every entry as it stands.
    TSWFExportAssets binary;
    // The body is a count of 2, then id 4 with "c" and id 9 with "C". No case folding happens on
    // this path.
    ReadBody(binary, {2, 0, 4, 0, 'c', 0, 9, 0, 'C', 0});
    EXPECT_EQ(binary.Assets.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// XML readers: defaults, required attributes and the product information texts

TEST(ControlTags, XMLDefaultsAndRequiredAttributes) {
    TXMLReadWriteSettings settings;
    TXMLDocument doc;
    IXMLNode root = doc.AddChild("SWF");

    TSWFFrameLabel label;
    label.Name = "old";
    label.IsAnchor = true;
    // An element with no attributes resets both fields instead of keeping "old" and the anchor
    // flag.
    label.ReadFromXML(root.AddChild("FrameLabel"), settings);
    EXPECT_EQ(label.Name, "");
    EXPECT_FALSE(label.IsAnchor);

    TSWFSetBackgroundColor background;
    background.Color.SetRGB(MakeSWFRGB(1, 2, 3));
    background.ReadFromXML(root.AddChild("SetBackgroundColor"), settings);
    // A missing Color gives black, replacing the 1, 2, 3 set above.
    EXPECT_EQ(background.Color.GetRGB(), MakeSWFRGB(0, 0, 0));

    IXMLNode limits = root.AddChild("ScriptLimits");
    limits.SetAttribute("MaxRecursionDepth", 10);
    TSWFScriptLimits scriptLimits;
    // ScriptTimeoutSeconds is absent. FileAttributes with no flags and ImportAssets with no URL
    // fail the same way, with EVariantTypeCastError.
    EXPECT_THROW(scriptLimits.ReadFromXML(limits, settings), EVariantTypeCastError);
    TSWFFileAttributes attributes;
    EXPECT_THROW(attributes.ReadFromXML(root.AddChild("FileAttributes"), settings),
                 EVariantTypeCastError);
    TSWFImportAssets imports;
    EXPECT_THROW(imports.ReadFromXML(root.AddChild("ImportAssets"), settings),
                 EVariantTypeCastError);

    // Metadata also comes as a plain text element.
    IXMLNode metadata = root.AddChild("Metadata");
    metadata.AddChild("Value").SetText("plain");
    TSWFMetadata meta;
    meta.ReadFromXML(metadata, settings);
    EXPECT_EQ(meta.Metadata, "plain");
}

TEST(ControlTags, ProductInfoTextsThatDoNotConvert) {
    struct Case {
        const char* version;
        const char* build;
        uint8_t major, minor;
        uint32_t buildLow, buildHigh;
    };
    // The columns are the Version and BuildNumber texts, then the major, minor, BuildLow and
    // BuildHigh they must give. "9.x" and "8" both give version 1.0. A BuildNumber that is not
    // four numbers gives 0 for both halves. "65535.65535.1.0" packs into BuildLow as 0xFFFFFFFF
    // and into BuildHigh as 0x10000.
    const Case cases[] = {
        {"9.x", "1.2.3.4", 1, 0, 0x10002, 0x30004},
        {"10.1234", "1.2.3", 10, 123, 0, 0},   // the minor number from three characters
        {"8", "a.2.3.4", 1, 0, 0, 0},
        {"7.1", "65535.65535.1.0", 7, 1, 0xFFFFFFFF, 0x10000},
    };
    TXMLReadWriteSettings settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        TXMLDocument doc;
        IXMLNode node = doc.AddChild("ProductInfo");
        // 4000000000 is beyond the signed 32-bit range and must still read back unchanged.
        node.SetAttribute("ProductId", 4000000000u);
        node.SetAttribute("Edition", 0);
        node.SetAttribute("Version", c.version);
        node.SetAttribute("BuildNumber", c.build);
        node.SetAttribute("Date", "not a date");
        TSWFProductInfo info;
        info.ReadFromXML(node, settings);
        EXPECT_EQ(info.ProductId, 4000000000u);
        EXPECT_EQ(info.MajorVersion, c.major);
        EXPECT_EQ(info.MinorVersion, c.minor);
        EXPECT_EQ(info.BuildLow, c.buildLow);
        EXPECT_EQ(info.BuildHigh, c.buildHigh);
        EXPECT_NE(info.CompileDate, 0u);   // the current date and time in its place
    }
}

}  // namespace
