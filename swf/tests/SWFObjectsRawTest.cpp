#include "swf/SWFObjectsRaw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ABCTestFixture.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsABC.h"
#include "swf/SWFObjectsFactory.h"
#include "testsupport/TestSupport.h"

using namespace abctest;

namespace {

Bytes Counting(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 7 + 1);
    return bytes;
}

// A new element under the document's "SWF" element (made on first use).
IXMLNode NewElement(TXMLDocument& doc, const std::string& name) {
    IXMLNode root = doc.DocumentElement();
    if (!root) root = doc.AddChild("SWF");
    return root.AddChild(name);
}

}  // namespace

// A record of a code without a class is read whole and written back under its own code, byte for
// byte, every time; the header form follows the body length (a long header around a short body
// becomes a short one).
TEST(SWFByteCodeTag, UnknownRecordsRoundTripByteForByte) {
    struct Case {
        int16_t code;
        size_t bodySize;
        bool longInFile;
    };
    for (const Case c : {Case{91, 5, false}, Case{91, 0, false}, Case{3, 62, false}, Case{3, 63, false},
                         Case{120, 70, false}, Case{1000, 4, true}}) {
        SCOPED_TRACE(Format("code %d, body %d", c.code, int64_t(c.bodySize)));
        const Bytes body = Counting(c.bodySize);
        auto tag = TagIdToObject(c.code);
        auto* raw = dynamic_cast<TSWFByteCodeTag*>(tag.get());
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(ReadBody(*tag, body), int64_t(body.size()));
        EXPECT_EQ(raw->Data, body);
        const Bytes expected = Record(uint16_t(c.code), body);
        EXPECT_EQ(RecordOf(*tag), expected);
        EXPECT_EQ(RecordOf(*tag), expected);
        EXPECT_EQ(tag->TagID, 240);
        EXPECT_EQ(raw->RealTagID, c.code);
    }
}

TEST(SWFByteCodeTag, ExactRecordBytes) {
    auto tag = TagIdToObject(91);
    ReadBody(*tag, {1, 2, 3, 4, 5});
    EXPECT_EQ(RecordOf(*tag), (Bytes{0xC5, 0x16, 1, 2, 3, 4, 5}));
    // 70 bytes: code shl 6 + 63, then the length as 32 bits.
    ReadBody(*tag, Counting(70));
    const Bytes record = RecordOf(*tag);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 6), (Bytes{0xFF, 0x16, 70, 0, 0, 0}));
}

// A header that claims more than the file holds gives the bytes that are there, and nothing is
// allocated for the claim.
TEST(SWFByteCodeTag, BodyIsClampedToTheStream) {
    TSWFByteCodeTag tag(91, SUnknownTagText);
    const Bytes body = Counting(10);
    TMemoryStream stream;
    stream.WriteBuffer(body.data(), int64_t(body.size()));
    stream.SetPosition(0);
    TBitsEngine engine(stream);
    tag.BodySize = 0xFFFFFFF0u;
    tag.ReadFromStream(engine);
    EXPECT_EQ(tag.Data, body);
}

TEST(SWFByteCodeTag, CodesThatDoNotFitARecordAreRefused) {
    TSWFByteCodeTag tag(1024, "");
    TMemoryStream out;
    TBitsEngine engine(out);
    EXPECT_THROW(tag.WriteToStream(engine), EWriteError);
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(tag.TagID, 240);
}

// What the SWF reader does with a tag whose reader fails: the record is kept under its code with
// the message and its body bytes, so that writing the movie again reproduces it.
TEST(SWFByteCodeTag, AFailedTagKeepsItsBytes) {
    Bytes body = ABCBody();
    body.resize(body.size() - 3);   // the last method body is cut short
    TSWFDoABC abc;
    abc.ParseActions = true;
    std::string message;
    try {
        ReadBody(abc, body);
    } catch (const Exception& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message.find("method bodies"), std::string::npos) << message;

    TSWFByteCodeTag failed(82, message);
    ReadBody(failed, body);
    EXPECT_EQ(RecordOf(failed), Record(82, body));
    EXPECT_EQ(failed.ErrorText, message);
}

TEST(SWFByteCodeTag, AssignCopiesBlockCodeAndText) {
    TSWFByteCodeTag source(91, "why");
    source.Data = {1, 2, 3};
    TSWFByteCodeTag copy;
    copy.Assign(source);
    EXPECT_EQ(copy.RealTagID, 91);
    EXPECT_EQ(copy.ErrorText, "why");
    EXPECT_EQ(copy.Data, source.Data);
    EXPECT_EQ(RecordOf(copy), RecordOf(source));
}

// ---------------------------------------------------------------------------------------------
// DefineBinaryData

TEST(SWFDefineBinaryData, ReadsAndWritesItsBody) {
    TSWFDefineBinaryData tag;
    tag.CharacterID = 3;
    tag.Data = {0x01, 0x02};
    const Bytes body = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(RecordOf(tag), Record(87, body));
    EXPECT_EQ(tag.MinVersion(), 1);

    TSWFDefineBinaryData read;
    EXPECT_EQ(ReadBody(read, body), 8);
    EXPECT_EQ(read.CharacterID, 3);
    EXPECT_EQ(read.Data, tag.Data);

    // Reserved bytes are not kept: they are written 0.
    TSWFDefineBinaryData reserved;
    ReadBody(reserved, {0x07, 0x00, 0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(reserved.CharacterID, 7);
    EXPECT_TRUE(reserved.Data.empty());
    EXPECT_EQ(BodyOf(reserved), (Bytes{0x07, 0, 0, 0, 0, 0}));
}

// A body too short for its id and reserved bytes is the tag's read error (the reader keeps the
// record as raw bytes) rather than a read into the next record.
TEST(SWFDefineBinaryData, ShortBodyIsAReadError) {
    TSWFDefineBinaryData tag;
    EXPECT_THROW(ReadBody(tag, {0x03, 0x00, 0x00, 0x00}), EReadError);
    // A body that the file cuts short.
    TMemoryStream stream;
    const Bytes cut = {0x03, 0x00, 0x00, 0x00, 0x00};
    stream.WriteBuffer(cut.data(), int64_t(cut.size()));
    stream.SetPosition(0);
    TBitsEngine engine(stream);
    tag.BodySize = 8;
    EXPECT_THROW(tag.ReadFromStream(engine), EReadError);
}

TEST(SWFDefineBinaryData, HandlerWritesThePayload) {
    TSWFDefineBinaryData tag;
    tag.CharacterID = 1;
    tag.Data = {0xAA};   // not written while a handler is installed
    tag.OnDataWrite = [](TSWFObject&, TBitsEngine& BE) { BE.WriteWord(0x0201); };
    EXPECT_EQ(BodyOf(tag), (Bytes{0x01, 0x00, 0, 0, 0, 0, 0x01, 0x02}));
}

// ---------------------------------------------------------------------------------------------
// XML form

TEST(SWFRawTagsXML, BlocksAsHexadecimalText) {
    TXMLReadWriteSettings settings;   // kind 6 is not kept outside by default
    TXMLDocument doc;
    TSWFDefineBinaryData tag;
    tag.CharacterID = 9;
    tag.Data = {0x0A, 0xFF, 0x00};
    IXMLNode node = NewElement(doc, "DefineBinaryData");
    tag.WriteToXML(node, settings);
    EXPECT_EQ(node.XML(), "<DefineBinaryData ID=\"9\">0AFF00</DefineBinaryData>");

    TSWFDefineBinaryData read;
    read.ReadFromXML(node, settings);
    EXPECT_EQ(read.CharacterID, 9);
    EXPECT_EQ(read.Data, tag.Data);

    // An odd last digit is dropped.
    TXMLDocument odd;
    odd.LoadFromXML("<ErrorTag RealTagID=\"91\">0A0B0</ErrorTag>");
    TSWFByteCodeTag raw;
    raw.ReadFromXML(odd.DocumentElement(), settings);
    EXPECT_EQ(raw.Data, (Bytes{0x0A, 0x0B}));
    EXPECT_EQ(raw.RealTagID, 91);

    // "ID" is required.
    TXMLDocument noId;
    noId.LoadFromXML("<DefineBinaryData>00</DefineBinaryData>");
    EXPECT_THROW(read.ReadFromXML(noId.DocumentElement(), settings), EVariantTypeCastError);
}

// With kind 6 kept outside, each block goes to its own data file; a raw tag's file name carries its
// real code before the extension, and the "File" attribute the relative data directory.
TEST(SWFRawTagsXML, BlocksInDataFiles) {
    testsupport::TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.File("data")));
    TXMLReadWriteSettings settings;
    settings.ExternalKinds = 1 << dkNotIdent;
    settings.BaseDir = dir.Path();
    settings.DataDir = dir.File("data/");

    TSWFByteCodeTag raw(91, "Uniknow tag");
    raw.Data = Counting(300);
    TXMLDocument doc;
    IXMLNode node = NewElement(doc, TagElementName(raw));
    raw.WriteToXML(node, settings);
    EXPECT_EQ(node.NodeName(), "ErrorTag");
    const std::string file = node.Attributes("File").AsString();
    EXPECT_EQ(file, "data/notident0_91.dat");
    EXPECT_EQ(node.Text(), "");
    EXPECT_EQ(FileSizeOf(dir.File(file)), 300);
    testsupport::KeepArtifact(dir.File(file), "raw-tag-91.dat");

    // Read back through the element name, as the readers of the XML form make their tags.
    auto read = TagObjectByElementName(node.NodeName());
    ASSERT_NE(read, nullptr);
    read->ReadFromXML(node, settings);
    EXPECT_EQ(RecordOf(*read), RecordOf(raw));
    EXPECT_EQ(dynamic_cast<TSWFByteCodeTag&>(*read).ErrorText, "Uniknow tag");

    TSWFDefineBinaryData binary;
    binary.CharacterID = 4;
    binary.Data = {1, 2, 3};
    IXMLNode binaryNode = NewElement(doc, "DefineBinaryData");
    binary.WriteToXML(binaryNode, settings);
    EXPECT_EQ(binaryNode.Attributes("File").AsString(), "data/notident1.dat");
    TSWFDefineBinaryData binaryRead;
    binaryRead.ReadFromXML(binaryNode, settings);
    EXPECT_EQ(binaryRead.Data, binary.Data);

    // A data file that is not there leaves the block as it was.
    DeleteFile(dir.File("data/notident1.dat"));
    binaryRead.Data = {7};
    binaryRead.ReadFromXML(binaryNode, settings);
    EXPECT_EQ(binaryRead.Data, Bytes{7});
}

// A record whose reader failed goes through the XML form under "ErrorTag" with its real code, and
// comes back as the same record, even for a code that has a class of its own.
TEST(SWFRawTagsXML, FailedRecordSurvivesTheXMLForm) {
    TXMLReadWriteSettings settings;
    TSWFByteCodeTag failed(2, "DefineShape: the body ends before its last field");
    failed.Data = {0x01, 0x00, 0x00};
    TXMLDocument doc;
    IXMLNode node = NewElement(doc, TagElementName(failed));
    failed.WriteToXML(node, settings);

    TXMLDocument reloaded;
    reloaded.LoadFromXML(doc.SaveToXML());
    const IXMLNode element = reloaded.DocumentElement().ChildNodes().First();
    auto read = TagObjectByElementName(element.NodeName());
    ASSERT_NE(read, nullptr);
    read->ReadFromXML(element, settings);
    EXPECT_EQ(RecordOf(*read), Record(2, failed.Data));
    EXPECT_EQ(dynamic_cast<TSWFByteCodeTag&>(*read).ErrorText, failed.ErrorText);
}
