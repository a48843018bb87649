/*
 * Tests the four button tags against the table built by Rows(), where each row builds the expected
 * tag and gives its exact body as hex text. The writer test encodes each row and compares bytes.
 * The reader test decodes the body into a blank object chosen by tag id, then compares the XML
 * forms and the re-encoded bytes. Further tests cover the wire order of condition bits, raw action
 * blocks, malformed bodies that must raise EReadError, deep copies through Assign, and the XML
 * form with its name parsing and action handlers.
 */
#include "swf/SWFObjectsButtons.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionsTestSupport.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFStrings.h"

using namespace actionstest;
using namespace swftest;

namespace {

// Appends a new default action of type T, so rows can list actions by class alone.
template <typename T>
void Add(TSWFActionList& list) {
    list.Add(std::make_unique<T>());
}

// One row per case: the file version, the tag as expected, its exact body.
struct TagRow {
    // Label printed with each failed expectation.
    const char* Name;
    // File version the row's content needs; the writer test expects MinVersion to equal this
    // clamped to 3, so the version 8 filters row expects 3.
    uint8_t Version;
    std::function<std::unique_ptr<TSWFObject>()> Make;
    // Spaced hex text turned into bytes by Hex; spaces only group the fields.
    const char* Body;
};

// Picks a blank object of the expected tag's class by TagID. Ids other than 7, 17 and 23 all get a
// DefineButton2, so a row of another class needs its own case here.
std::unique_ptr<TSWFObject> NewLike(const TSWFObject& tag) {
    switch (tag.TagID) {
        case 7: return std::make_unique<TSWFDefineButton>();
        case 17: return std::make_unique<TSWFDefineButtonSound>();
        case 23: return std::make_unique<TSWFDefineButtonCxform>();
        default: return std::make_unique<TSWFDefineButton2>();
    }
}

// Wraps the fill step in a factory that builds a fresh tag on every call, so no two tests share an
// object.
template <typename T>
std::function<std::unique_ptr<TSWFObject>()> Build(std::function<void(T&)> fill) {
    return [fill] {
        auto tag = std::make_unique<T>();
        fill(*tag);
        return std::unique_ptr<TSWFObject>(std::move(tag));
    };
}

const std::vector<TagRow>& Rows() {
    // Built once on first call and shared by every test that walks the rows.
    static const std::vector<TagRow> rows = {
        // DefineButton: id, records (flag byte: Up 01, Over 02, Down 04, HitTest 08), 0, actions, 0
        {"button, Up and Down", 3, Build<TSWFDefineButton>([](TSWFDefineButton& b) {
             b.ButtonId = 5;
             auto& r = b.AddButtonRecord(1);
             r.Depth = 1;
             // Up 01 and Down 04 give the flag byte 05, followed by character 1, depth 1, an empty
             // matrix and the 00 that ends the record list; the last 00 ends the empty action
             // list.
             r.ButtonState = bsUp | bsDown;
         }),
         "05 00  05 01 00 01 00 00  00  00"},
        {"button with actions", 3, Build<TSWFDefineButton>([](TSWFDefineButton& b) {
             b.ButtonId = 5;
             auto& r = b.AddButtonRecord(2);
             r.Depth = 7;
             // Over 02 and HitTest 08 give 0A; Stop and Play appear as 07 and 06, and 00 ends the
             // actions.
             r.ButtonState = bsOver | bsHitTest;
             Add<TSWFActionStop>(b.Actions);
             Add<TSWFActionPlay>(b.Actions);
         }),
         "05 00  0A 02 00 07 00 00  00  07 06 00"},
        // DefineButton2: id, TrackAsMenu, ActionOffset, records with CXFORMWITHALPHA, 0, conditions
        {"button2 without conditions", 3, Build<TSWFDefineButton2>([](TSWFDefineButton2& b) {
             b.ButtonId = 1;
             auto& r = b.AddButtonRecord(2);
             r.Depth = 3;
             // ActionOffset is 00 00 because there are no conditions; each DefineButton2 record
             // carries an extra colour transform byte after its matrix.
             r.ButtonState = bsOver | bsHitTest;
         }),
         "01 00  00  00 00  0A 02 00 03 00 00 00  00"},
        {"button2, one condition", 3, Build<TSWFDefineButton2>([](TSWFDefineButton2& b) {
             b.ButtonId = 1;
             b.TrackAsMenu = true;
             // ActionOffset 3 counts its own two bytes plus the 00 that ends the records; the only
             // condition has size 0 because it is the last one.
             Add<TSWFActionStop>(b.AddCondAction(1u << bcOutDownToOverDown));
         }),
         "01 00  01  03 00  00  00 00 20 00 07 00"},
        {"button2, key and last conditions", 3, Build<TSWFDefineButton2>([](TSWFDefineButton2& b) {
             b.ButtonId = 1;
             b.AddCondAction(1u << bcOverDownToIdle).KeyCode = 13;
             b.AddCondAction(1u << bcOverDownToOutDown);
             // The first condition's high byte 1B is key code 13 shifted left once (1A) plus the
             // OverDownToIdle bit. Size 5 is the size and condition words plus the end action. The
             // third condition clears both crossed bits 4 and 5, giving CF.
             b.AddCondAction(0x00FF & ~(1u << bcOverDownToOutDown) & ~(1u << bcOutDownToOverDown));
         }),
         "01 00  00  03 00  00  05 00 00 1B 00  05 00 10 00 00  00 00 CF 00 00"},
        {"button2 record with filters and blend mode", 8, Build<TSWFDefineButton2>([](TSWFDefineButton2& b) {
             b.ButtonId = 1;
             auto& r = b.AddButtonRecord(1);
             r.Depth = 1;
             r.ButtonState = bsUp;
             r.GetFilters();
             r.HasBlendMode = true;
             // Flags 31 are Up 01, the filter list 10 and the blend mode 20. GetFilters alone
             // makes an empty list, written as count 00, before blend mode 03.
             r.BlendMode = 3;
         }),
         "01 00  00  00 00  31 01 00 01 00 00 00 00 03  00"},
        // DefineButtonCxform: id, CXFORM
        {"cxform", 2, Build<TSWFDefineButtonCxform>([](TSWFDefineButtonCxform& c) {
             c.ButtonId = 4;
             TSWFColorTransformRec C;
             C.HasAdd = true;
             C.AddR = 1;
             C.AddG = 2;
             C.AddB = -1;
             // With 3 bits per value, 8C AE reads as HasAdd 1, HasMult 0, NBits 3, then 001, 010
             // and 111 for 1, 2 and -1, and one pad bit.
             c.ColorTransform.SetRec(C);
         }),
         "04 00  8C AE"},
        // DefineButtonSound: id, then OverUpToIdle, IdleToOverUp, OverUpToOverDown, OverDownToOverUp
        {"sound, rollover only", 2, Build<TSWFDefineButtonSound>([](TSWFDefineButtonSound& s) {
             s.ButtonId = 3;
             // A missing record is just a zero sound id; the id 9 record is followed by its info
             // flags byte 00.
             s.GetIdleToOverUpSound().SoundId = 9;
         }),
         "03 00  00 00  09 00 00  00 00  00 00"},
        {"sound, four records", 2, Build<TSWFDefineButtonSound>([](TSWFDefineButtonSound& s) {
             s.ButtonId = 3;
             s.GetIdleToOverUpSound().SoundId = 2;
             s.GetOverUpToIdleSound().SoundId = 1;
             s.GetOverUpToIdleSound().SetLoopCount(2);
             s.GetOverUpToOverDownSound().SoundId = 3;
             s.GetOverDownToOverUpSound().SoundId = 4;
             // Flags 04 mark a loop count, written as the word 02 00; flags 20 are SyncStop.
             s.GetOverDownToOverUpSound().SyncStop = true;
         }),
         "03 00  01 00 04 02 00  02 00 00  03 00 00  04 00 20"},
    };
    return rows;
}

TEST(ButtonTags, WriterGivesTheBytesOfEachRow) {
    for (const TagRow& row : Rows()) {
        auto tag = row.Make();
        // Hex strings are compared so that a failure prints both bodies readably.
        EXPECT_EQ(ToHex(WriteBody(*tag)), ToHex(Hex(row.Body))) << row.Name;
        EXPECT_EQ(tag->MinVersion(), std::min<uint8_t>(row.Version, 3)) << row.Name;
    }
}

TEST(ButtonTags, ReaderGivesTheObjectOfEachRow) {
    for (const TagRow& row : Rows()) {
        auto expected = row.Make();
        auto read = NewLike(*expected);
        // Actions are parsed into objects so that the XML forms of read and expected tags list the
        // same actions.
        if (auto* button = dynamic_cast<TSWFBasedButton*>(read.get())) button->ParseActions = true;
        ReadWholeBody(*read, Hex(row.Body));
        EXPECT_EQ(XMLOf(*read), XMLOf(*expected)) << row.Name;
        EXPECT_EQ(ToHex(WriteBody(*read)), ToHex(Hex(row.Body))) << row.Name;
    }
}

TEST(ButtonTags, ConditionBitsAreMappedOneByOne) {
    // Each condition alone, read back from its own bytes: bits 4 and 5 are crossed on the wire.
    const char* wire[ButtonConditionCount] = {"01 00", "02 00", "04 00", "08 00", "20 00",
                                              "10 00", "40 00", "80 00", "00 01"};
    // Body fields: id 0, TrackAsMenu 0, ActionOffset 3, end of records, size 0 for the last
    // condition, the condition word, then the end action. Writing and reading must agree on the
    // crossed bits.
    for (int c = 0; c < ButtonConditionCount; ++c) {
        TSWFDefineButton2 button;
        button.AddCondAction(uint16_t(1u << c));
        const Bytes body = Hex("00 00 00 03 00 00 00 00") + Hex(wire[c]) + Hex("00");
        EXPECT_EQ(ToHex(WriteBody(button)), ToHex(body)) << SWFButtonConditionNames[c];
        TSWFDefineButton2 read;
        ReadWholeBody(read, body);
        ASSERT_EQ(read.CondActions.Count(), 1);
        EXPECT_EQ(read.GetCondAction(0)->Conditions, 1u << c) << SWFButtonConditionNames[c];
    }
}

TEST(ButtonTags, RawActionBlocksRoundTrip) {
    // ParseActions false: the bytes before each end action become one raw action, written back
    // unchanged; the raw block need not be valid actions.
    const Bytes button = Hex("05 00 01 01 00 01 00 00 00  96 02 00 07 00 0A 00");
    TSWFDefineButton read;
    ReadWholeBody(read, button);
    ASSERT_EQ(read.Actions.Count(), 1);
    EXPECT_EQ(read.Actions[0]->ActionCode, actionByteCode);
    EXPECT_EQ(static_cast<TSWFActionByteCode*>(read.Actions[0])->DataSize(), 6);
    EXPECT_EQ(ToHex(WriteBody(read)), ToHex(button));

    // The first condition has size 7: the size and condition words, the two raw bytes 0A 06 and
    // the end action. The last has size 0 and an empty block.
    const Bytes button2 = Hex("01 00 00 03 00 00  07 00 01 00 0A 06 00  00 00 02 00 00");
    TSWFDefineButton2 read2;
    ReadWholeBody(read2, button2);
    ASSERT_EQ(read2.CondActions.Count(), 2);
    EXPECT_EQ(read2.GetCondAction(0)->Count(), 1);
    EXPECT_EQ(read2.GetCondAction(1)->Count(), 1);   // the empty block
    EXPECT_EQ(ToHex(WriteBody(read2)), ToHex(button2));
}

TEST(ButtonTags, MalformedBodiesRaiseReadErrors) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TSWFObject>()> Make;
        bool Parse;
        const char* Body;
    };
    auto button = [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineButton>()); };
    auto button2 = [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineButton2>()); };
    auto sound = [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineButtonSound>()); };
    auto cxform = [] { return std::unique_ptr<TSWFObject>(std::make_unique<TSWFDefineButtonCxform>()); };
    // A size of 2 is below the four bytes of size and condition words; a size of 5 leaves the
    // block's end action outside the condition.
    const Case cases[] = {
        {"record cut short", button, true, "01 00 01 02"},
        {"record list without end", button, false, "01 00 01 02 00 01 00 00"},
        {"raw block without end action", button, false, "01 00 00 07 06"},
        {"action record past the body", button, true, "01 00 00 96 09 00 07"},
        {"action offset past the body", button2, true, "01 00 00 FF 00 00"},
        {"condition size past the body", button2, false, "01 00 00 03 00 00 40 00 01 00 07 00"},
        {"condition size below its header", button2, false, "01 00 00 03 00 00 02 00 01 00 07 00"},
        {"block past its condition size", button2, false, "01 00 00 03 00 00 05 00 01 00 07 00 00 00 01 00 00"},
        {"filter list cut short", button2, true, "01 00 00 00 00 11 01 00 01 00 00 00 02"},
        {"sound record cut short", sound, true, "03 00 05 00"},
        {"sound envelope past the body", sound, true, "03 00 05 00 08 FF 00 00 00 00"},
        {"cxform cut short", cxform, true, "04 00 FF"},
    };
    for (const Case& c : cases) {
        auto tag = c.Make();
        // Parsing is set per case because the raw-block cases are read without it.
        if (auto* b = dynamic_cast<TSWFBasedButton*>(tag.get())) b->ParseActions = c.Parse;
        EXPECT_THROW(ReadWholeBody(*tag, Hex(c.Body)), EReadError) << c.Name;
    }
}

TEST(ButtonTags, CopiesAreDeepAndKeepFilters) {
    TSWFDefineButton2 source;
    source.ButtonId = 9;
    source.TrackAsMenu = true;
    auto& record = source.AddButtonRecord(4);
    record.ButtonState = bsDown;
    record.GetMatrix().SetTranslate(20, 40);
    record.GetColorTransform().SetAddR(10);
    record.GetFilters().AddFilter(1);
    record.HasBlendMode = true;
    record.BlendMode = 2;
    auto& cond = source.AddCondAction(1u << bcOverUpToOverDown);
    cond.KeyCode = 5;
    Add<TSWFActionStop>(cond);
    const Bytes before = WriteBody(source);

    TSWFDefineButton2 copy;
    copy.Assign(source);
    // Identical bytes show the matrix, colour transform, filters, blend mode, key code and actions
    // all came across.
    EXPECT_EQ(ToHex(WriteBody(copy)), ToHex(before));
    ASSERT_NE(copy.GetButtonRecord(0)->Filters(), nullptr);
    EXPECT_EQ(copy.GetButtonRecord(0)->Filters()->Count(), 1);
    // Different action objects show the copy holds its own actions rather than the source's.
    EXPECT_NE(copy.GetCondAction(0)->GetAction(0), source.GetCondAction(0)->GetAction(0));

    TSWFDefineButton plain;
    plain.ButtonId = 2;
    Add<TSWFActionStop>(plain.Actions);
    TSWFDefineButton plainCopy;
    plainCopy.Assign(plain);
    EXPECT_EQ(ToHex(WriteBody(plainCopy)), ToHex(WriteBody(plain)));
    // Copying leaves the source's own action list in place.
    EXPECT_EQ(plain.Actions.Count(), 1);

    // Only records with a sound id are copied.
    TSWFDefineButtonSound sounds;
    sounds.ButtonId = 1;
    sounds.GetOverUpToIdleSound().SoundId = 6;
    // This record has sound id 0, so Assign skips it and the copy has no IdleToOverUp record.
    sounds.GetIdleToOverUpSound();
    TSWFDefineButtonSound soundCopy;
    soundCopy.Assign(sounds);
    EXPECT_TRUE(soundCopy.HasOverUpToIdle);
    EXPECT_FALSE(soundCopy.HasIdleToOverUp);
    EXPECT_EQ(ToHex(WriteBody(soundCopy)), ToHex(Hex("01 00 06 00 00 00 00 00 00 00 00")));
}

TEST(ButtonTags, XMLForms) {
    TSWFDefineButton2 button;
    button.ButtonId = 3;
    auto& record = button.AddButtonRecord(4);
    record.ButtonState = bsUp | bsDown;
    button.AddCondAction((1u << bcOverDownToIdle) | (1u << bcIdleToOverUp)).KeyCode = 13;
    const std::string xml = XMLOf(button);
    EXPECT_NE(xml.find("State=\"Up, Down\""), std::string::npos) << xml;
    // State and event names are written joined by a comma and a space.
    EXPECT_NE(xml.find("Event=\"IdleToOverUp, OverDownToIdle\""), std::string::npos) << xml;
    TSWFDefineButton2 read;
    ReadXMLText(read, xml);
    EXPECT_EQ(ToHex(WriteBody(read)), ToHex(WriteBody(button)));

    TSWFDefineButton2 states;
    // Names are read without regard to case or surrounding spaces, and the unknown name "Nothing"
    // adds no bit.
    ReadXMLText(states, "<DefineButton2 ID=\"1\"><ButtonRecord ID=\"2\" Depth=\"1\" State=\" hittest , over \"/>"
                        "<EventActions><Actions Event=\"overuptooverdown, Nothing\"/></EventActions></DefineButton2>");
    EXPECT_EQ(states.GetButtonRecord(0)->ButtonState, bsHitTest | bsOver);
    EXPECT_EQ(states.GetCondAction(0)->Conditions, 1u << bcOverUpToOverDown);
    // A button record without an ID attribute is rejected.
    EXPECT_THROW(ReadXMLText(states, "<DefineButton2><ButtonRecord Depth=\"1\"/></DefineButton2>"), Exception);

    // A sound record with id 0 is written as 0 and left out of the XML form.
    TSWFDefineButtonSound sounds;
    sounds.ButtonId = 2;
    sounds.GetOverUpToIdleSound();
    sounds.GetOverUpToOverDownSound().SoundId = 7;
    const std::string soundXML = XMLOf(sounds);
    // The zero-id record is absent from the XML, yet the reread tag writes the same bytes.
    EXPECT_EQ(soundXML.find("OverUpToIdle"), std::string::npos) << soundXML;
    TSWFDefineButtonSound soundRead;
    ReadXMLText(soundRead, soundXML);
    EXPECT_EQ(ToHex(WriteBody(soundRead)), ToHex(WriteBody(sounds)));

    // Handlers installed by the movie builder receive the action elements.
    TSWFDefineButton plain;
    int handled = 0;
    // The handler gets the button as sender and the EventActions element itself, and it runs once
    // per element.
    plain.OnReadActions = [&](TObject* Sender, const IXMLNode& Node) {
        EXPECT_EQ(Sender, &plain);
        EXPECT_EQ(Node.NodeName(), "EventActions");
        ++handled;
    };
    ReadXMLText(plain, "<DefineButton ID=\"1\"><EventActions CodeType=\"AS\"/></DefineButton>");
    EXPECT_EQ(handled, 1);
}

}  // namespace
