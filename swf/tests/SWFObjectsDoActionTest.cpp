/*
 * Checks how DoAction and DoInitAction tags write, read and copy their action lists, both when
 * parsed into actions and when kept as raw bytecode. A parameterised table drives the writer and
 * reader tests. Each row holds the expected tag, a blank tag of the same class, the needed version
 * and the full record. The reader test reads each body twice, once with ParseActions on and once
 * with it off. Later tests cover branch offsets, malformed and truncated bodies, a borrowed action
 * list, the XML form with labels for branch targets, and action lists written to separate files.
 */
#include "swf/SWFObjectsDoAction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ActionsTestSupport.h"
#include "rtl/SysUtils.h"
#include "swf/SWFStrings.h"
#include "testsupport/TestSupport.h"

using namespace actionstest;
using namespace swftest;

namespace {

// Each maker is called once, in order, and its action is appended to the tag's list. No end action
// is added here; the records show that the writer appends it.
template <typename T>
std::unique_ptr<T> WithActions(std::initializer_list<std::function<std::unique_ptr<TSWFAction>()>> makers) {
    auto tag = std::make_unique<T>();
    for (const auto& make : makers) tag->Actions().Add(make());
    return tag;
}

std::unique_ptr<TSWFAction> Stop() { return std::make_unique<TSWFActionStop>(); }
std::unique_ptr<TSWFAction> Play() { return std::make_unique<TSWFActionPlay>(); }
std::unique_ptr<TSWFAction> GotoFrame(uint16_t frame) {
    auto action = std::make_unique<TSWFActionGotoFrame>();
    action->Frame = frame;
    return action;
}
std::unique_ptr<TSWFAction> Trace() { return std::make_unique<TSWFActionTrace>(); }

// One table for both directions: the tag as expected, the version it needs and its exact record.
struct DoActionRow {
    std::string name;
    std::function<std::unique_ptr<TSWFDoAction>()> make;
    std::function<std::unique_ptr<TSWFDoAction>()> empty;
    uint8_t minVersion;
    Bytes record;
};

std::unique_ptr<TSWFDoAction> NewDoAction() { return std::make_unique<TSWFDoAction>(); }
std::unique_ptr<TSWFDoAction> NewDoInitAction() { return std::make_unique<TSWFDoInitAction>(); }

// Header 0x0301 is tag 12 with a 1-byte body, the end action alone. The second row's 7 bytes are
// Play (06), GotoFrame with a 2-byte frame of 4 (81 02 00 04 00) and the end action. Trace (26)
// raises the third row to version 4. DoInitAction's 0x0EC4 is tag 59 with a 4-byte body: sprite id
// 05 00, Stop and the end action.
const DoActionRow DoActionRows[] = {
    {"empty DoAction is the end action alone", [] { return NewDoAction(); }, NewDoAction, 3, Hex("01 03 00")},
    {"DoAction of version 3 actions", [] { return WithActions<TSWFDoAction>({Play, [] { return GotoFrame(4); }}); },
     NewDoAction, 3, Hex("07 03 06 81 02 00 04 00 00")},
    {"DoAction takes its version from its actions", [] { return WithActions<TSWFDoAction>({Stop, Trace}); },
     NewDoAction, 4, Hex("03 03 07 26 00")},
    {"DoInitAction for sprite 5 with Stop",
     [] {
         auto tag = WithActions<TSWFDoInitAction>({Stop});
         static_cast<TSWFDoInitAction&>(*tag).SpriteID = 5;
         return std::unique_ptr<TSWFDoAction>(std::move(tag));
     },
     NewDoInitAction, 6, Hex("C4 0E 05 00 07 00")},
    {"empty DoInitAction", [] { return NewDoInitAction(); }, NewDoInitAction, 6, Hex("C3 0E 00 00 00")},
};

// Lets gtest print a row by its name instead of by its bytes.
void PrintTo(const DoActionRow& row, std::ostream* os) { *os << row.name; }

class DoActionTable : public ::testing::TestWithParam<DoActionRow> {};

TEST_P(DoActionTable, WritesExactRecord) {
    const DoActionRow& row = GetParam();
    auto tag = row.make();
    EXPECT_EQ(ToHex(WriteRecord(*tag)), ToHex(row.record));
    EXPECT_EQ(tag->MinVersion(), row.minVersion);
}

TEST_P(DoActionTable, ReadsRecordIntoExpectedObject) {
    const DoActionRow& row = GetParam();
    auto expected = row.make();
    for (bool parse : {true, false}) {
        auto tag = row.empty();
        tag->ParseActions = parse;
        // Every record here has a short two-byte header, so the rest is the body.
        ReadWholeBody(*tag, Bytes(row.record.begin() + 2, row.record.end()));
        if (parse) {
            EXPECT_EQ(XMLOf(*tag), XMLOf(*expected));
            EXPECT_EQ(tag->MinVersion(), row.minVersion);
        }
        // Parsed or kept raw, the tag writes back what it read.
        EXPECT_EQ(ToHex(WriteRecord(*tag)), ToHex(row.record)) << (parse ? "parsed" : "raw");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DoActionTable, ::testing::ValuesIn(DoActionRows),
                         [](const auto& info) {
                             std::string name;
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so every other character becomes '_'.
                             for (char c : info.param.name) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A body with branches in both directions writes back byte for byte, parsed, raw or copied.
TEST(DoAction, BranchesReadFromFileWriteBackUnchanged) {
    // Play; If +1 (over Stop); Stop; Jump -12 (back to Play)
    const Bytes body = Hex("06 9D 02 00 01 00 07 99 02 00 F4 FF 00");
    // The If occupies bytes 1 to 5 and jumps 1 past its end, over Stop. The Jump ends at byte 12,
    // so -12 (F4 FF) lands on Play at byte 0. Header 0D 03 declares the 13-byte body.
    for (bool parse : {true, false}) {
        TSWFDoAction tag;
        tag.ParseActions = parse;
        ReadWholeBody(tag, body);
        EXPECT_EQ(tag.MinVersion(), 4);
        TSWFDoAction copy;
        // The copy is made from the tag as read, parsed or raw, and must write the same bytes.
        copy.Assign(tag);
        EXPECT_EQ(ToHex(WriteRecord(tag)), ToHex(Hex("0D 03") + body));
        EXPECT_EQ(ToHex(WriteRecord(copy)), ToHex(Hex("0D 03") + body));
    }
}

TEST(DoAction, RawBodyEdges) {
    // A body of 0 bytes (no end action) leaves the list empty and writes the end action.
    TSWFDoAction empty;
    ReadWholeBody(empty, {});
    EXPECT_EQ(empty.Actions().Count(), 0);
    EXPECT_EQ(ToHex(WriteRecord(empty)), "01 03 00");

    // A last byte that is not an end action is kept, not dropped.
    TSWFDoAction unterminated;
    ReadWholeBody(unterminated, Hex("06 07"));
    EXPECT_EQ(ToHex(WriteRecord(unterminated)), "03 03 06 07 00");

    // The end action alone reads as an empty raw block, which needs version 4.
    TSWFDoAction endOnly;
    ReadWholeBody(endOnly, Hex("00"));
    ASSERT_EQ(endOnly.Actions().Count(), 1);
    EXPECT_EQ(endOnly.Actions()[0]->ActionCode, actionByteCode);
    EXPECT_EQ(endOnly.MinVersion(), 4);
}

TEST(DoAction, MalformedBodiesRaiseReadErrors) {
    TSWFDoInitAction shortInit;
    // DoInitAction's body starts with a 2-byte sprite id, so a single byte cannot hold it.
    EXPECT_THROW(ReadWholeBody(shortInit, Hex("05")), EReadError);

    // A record that claims more bytes than the body holds: the error, not a read into the next tag.
    TSWFDoAction overrun;
    overrun.ParseActions = true;
    // GotoFrame (81) gives a length of 04 00, but only the two bytes 01 00 remain.
    EXPECT_THROW(ReadWholeBody(overrun, Hex("81 04 00 01 00")), EReadError);

    // A header that claims more than the file holds is clamped to the file.
    TMemoryStream in;
    const Bytes truncated = Hex("06 07");
    in.WriteBuffer(truncated.data(), 2);
    in.SetPosition(0);
    TBitsEngine BE(in);
    TSWFDoAction clamped;
    // A BodySize of 1000 stands for a header larger than the stream's 2 bytes. The read stops at
    // the stream's end, at position 2, and the two bytes are kept.
    clamped.BodySize = 1000;
    clamped.ReadFromStream(BE);
    EXPECT_EQ(in.Position(), 2);
    EXPECT_EQ(ToHex(WriteRecord(clamped)), "03 03 06 07 00");
}

TEST(DoAction, BorrowedListIsUsedAndNotFreed) {
    TSWFActionList list;
    list.Add(Stop());
    {
        // Built on an existing list, the tag uses that list without taking ownership of it.
        TSWFDoInitAction tag(list);
        tag.SpriteID = 2;
        EXPECT_FALSE(tag.OwnsActions());
        EXPECT_EQ(ToHex(WriteRecord(tag)), "C4 0E 02 00 07 00");
        TSWFDoInitAction copy;
        // Assign gives the copy its own list of new action objects, as the pointer check below
        // shows, so the copy does not depend on list.
        copy.Assign(tag);
        EXPECT_TRUE(copy.OwnsActions());
        EXPECT_EQ(copy.SpriteID, 2);
        EXPECT_NE(copy.Actions()[0], list[0]);
    }
    EXPECT_EQ(list.Count(), 1);   // still there after the tag is gone
}

// ---------------------------------------------------------------------------------------------
// XML form

TEST(DoActionXML, BranchesRoundTripThroughLabels) {
    const Bytes body = Hex("06 9D 02 00 01 00 07 99 02 00 F4 FF 00");
    TSWFDoAction tag;
    tag.ParseActions = true;
    ReadWholeBody(tag, body);
    const std::string xml = XMLOf(tag);
    TSWFDoAction read;
    ReadXMLText(read, xml);
    // The offsets are computed anew from the markers' places.
    EXPECT_EQ(ToHex(WriteRecord(read)), ToHex(Hex("0D 03") + body));
    EXPECT_EQ(XMLOf(read), xml);
}

TEST(DoActionXML, HandWrittenLabels) {
    struct Case {
        const char* name;
        const char* xml;
        const char* body;
    };
    // Label names match regardless of case, as "top" and "TOP" show. In the backward case, Play is
    // byte 0 and the Jump ends at 6, giving -6 (FA FF). With two jumps, the marker at byte 10 is 5
    // past the first jump's end and 0 past the second's. The function's code size, 01 00, covers
    // only the Stop before its end marker.
    const Case cases[] = {
        {"backward jump", R"(<DoAction><Offset Label="top"/><Play/><Jump Label="TOP"/></DoAction>)",
         "06 99 02 00 FA FF 00"},
        {"two jumps naming one label both reach it",
         R"(<DoAction><Jump Label="L"/><Jump Label="L"/><Offset Label="L"/><Stop/></DoAction>)",
         "99 02 00 05 00 99 02 00 00 00 07 00"},
        {"forward and backward jumps to one label",
         R"(<DoAction><If Label="L"/><Offset Label="L"/><Play/><Jump Label="L"/></DoAction>)",
         "9D 02 00 00 00 06 99 02 00 FA FF 00"},
        {"a jump with an empty label is a static jump of offset 0",
         R"(<DoAction><Jump Label=""/><Offset Label=""/><Stop/></DoAction>)", "99 02 00 00 00 07 00"},
        {"a jump to a label without marker is a static jump of offset 0",
         R"(<DoAction><Jump Label="nowhere"/><Stop/></DoAction>)", "99 02 00 00 00 07 00"},
        {"a function body ends at its marker",
         R"(<DoAction><DefineFunction Name="f" Label="end"><Variable>a</Variable></DefineFunction><Stop/><Offset Label="end"/><Play/></DoAction>)",
         "9B 08 00 66 00 01 00 61 00 01 00 07 06 00"},
        {"unknown elements are skipped",
         R"(<DoAction><Wobble/><!-- note --><Stop/></DoAction>)", "07 00"},
    };
    for (const Case& c : cases) {
        TSWFDoAction tag;
        ReadXMLText(tag, c.xml);
        const Bytes record = WriteRecord(tag);
        EXPECT_EQ(ToHex(Bytes(record.begin() + 2, record.end())), c.body) << c.name;
    }
}

TEST(DoActionXML, DoInitActionNeedsItsID) {
    TSWFDoInitAction tag;
    // ID is required, and without it reading fails with EVariantTypeCastError.
    EXPECT_THROW(ReadXMLText(tag, "<DoInitAction><Stop/></DoInitAction>"), EVariantTypeCastError);
    TSWFDoInitAction good;
    ReadXMLText(good, R"(<DoInitAction ID="7"><Stop/></DoInitAction>)");
    EXPECT_EQ(ToHex(WriteRecord(good)), "C4 0E 07 00 07 00");
}

TEST(DoActionXML, OnReadXMLReplacesTheListReader) {
    TSWFDoAction tag;
    std::string seen;
    // The handler is called with the tag and its element in place of the list reader, so the Stop
    // child is never read.
    tag.OnReadXML = [&](TObject* sender, const IXMLNode& node) {
        EXPECT_EQ(sender, &tag);
        seen = node.Text();
    };
    ReadXMLText(tag, "<DoAction>stop();<Stop/></DoAction>");
    EXPECT_EQ(seen, "stop();");
    EXPECT_EQ(tag.Actions().Count(), 0);
}

class ActionFiles : public ::testing::Test {
protected:
    void SetUp() override {
        settings.BaseDir = dir.Path();
        settings.DataDir = dir.Path() + "data/";
        ForceDirectories(settings.DataDir);
        // Setting the dkActions bit sends action lists to files in DataDir, and the File attribute
        // gives their path relative to BaseDir.
        settings.ExternalKinds |= 1 << dkActions;
    }

    // Writes the tag's XML, passes it through text and reads it into target.
    void RoundTrip(TSWFObject& source, TSWFObject& target, std::string& element) {
        TXMLDocument written;
        IXMLNode node = written.AddChild(TagNameById(int16_t(source.TagID)));
        source.WriteToXML(node, settings);
        element = node.XML();
        ReadXMLText(target, written.SaveToXML(), settings);
    }

    testsupport::TempDir dir;
    TXMLReadWriteSettings settings;
};

TEST_F(ActionFiles, RawBytecodeFile) {
    // RawActionFiles selects FileType "bytecode" rather than an XML sub-document.
    settings.RawActionFiles = true;
    auto tag = WithActions<TSWFDoAction>({Play, [] { return GotoFrame(2); }});
    TSWFDoAction read;
    std::string element;
    RoundTrip(*tag, read, element);
    EXPECT_EQ(element, R"(<DoAction File="data/actions0.dat" FileType="bytecode"/>)");
    // The file holds the records without the end action.
    TMemoryStream file;
    file.LoadFromFile(dir.Path() + "data/actions0.dat");
    EXPECT_EQ(ToHex(StreamBytes(file)), "06 81 02 00 02 00");
    ASSERT_EQ(read.Actions().Count(), 1);
    // Read back from the file, the actions are one raw block rather than Play and GotoFrame, yet
    // they write the same record.
    EXPECT_EQ(read.Actions()[0]->ActionCode, actionByteCode);
    EXPECT_EQ(ToHex(WriteRecord(read)), ToHex(WriteRecord(*tag)));
}

TEST_F(ActionFiles, XMLSubDocument) {
    auto tag = WithActions<TSWFDoInitAction>({Stop});
    static_cast<TSWFDoInitAction&>(*tag).SpriteID = 9;
    TSWFDoInitAction read;
    std::string element;
    RoundTrip(*tag, read, element);
    // Without RawActionFiles, the file is an XML document ("AC") holding the whole element, and ID
    // also stays on the outer element.
    EXPECT_EQ(element, R"(<DoInitAction ID="9" File="data/actions0.dat" FileType="AC"/>)");
    TMemoryStream file;
    file.LoadFromFile(dir.Path() + "data/actions0.dat");
    const std::string text(reinterpret_cast<const char*>(file.Memory()), size_t(file.Size()));
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DoInitAction ID=\"9\"><Stop/></DoInitAction>");
    EXPECT_EQ(read.SpriteID, 9);
    EXPECT_EQ(ToHex(WriteRecord(read)), "C4 0E 09 00 07 00");
}

TEST_F(ActionFiles, EmptyListWritesNoFileAndMissingFileFallsBackToChildren) {
    TSWFDoAction empty;
    TSWFDoAction read;
    std::string element;
    RoundTrip(empty, read, element);
    EXPECT_EQ(element, "<DoAction/>");
    // An empty list writes neither a file nor a File attribute.
    EXPECT_FALSE(FileExists(dir.Path() + "data/actions0.dat"));

    TSWFDoAction fallback;
    // The named file does not exist, so the Stop child is read instead.
    ReadXMLText(fallback, R"(<DoAction File="data/gone.dat" FileType="bytecode"><Stop/></DoAction>)", settings);
    EXPECT_EQ(ToHex(WriteRecord(fallback)), "02 03 07 00");
}

TEST_F(ActionFiles, MalformedSubDocumentFails) {
    const std::string path = dir.Path() + "data/bad.dat";
    // The file holds an unclosed element, so parsing the sub-document fails with EDOMParseError.
    TFileStream(path, fmCreate).WriteBuffer("<DoAction><Stop>", 16);
    TSWFDoAction tag;
    EXPECT_THROW(ReadXMLText(tag, R"(<DoAction File="data/bad.dat" FileType="AC"/>)", settings), EDOMParseError);
}

}  // namespace
