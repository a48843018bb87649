/*
 * Tests that each action class, listed with the exact record it must produce, decodes from that
 * record, encodes back to it, copies through the code-to-object factory and survives an XML round
 * trip. Each row pairs a factory with record text. RecordBytes turns the text into bytes, and
 * every table test loops over all rows under a trace named by RowName. Further tests cover the
 * factory's reach over all byte codes, refused cross-class assignment, and single-action edge
 * cases built from XML through FromXML.
 */
#include "swf/SWFObjectsActionsCatalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <typeinfo>

#include "ActionsTestSupport.h"
#include "swf/SWFStrings.h"

using namespace actionstest;

namespace {

// One row: the SWF version the action needs, the action as expected, and its exact record. The
// reader test decodes the record, the writer test encodes the action. Rows are plain constant data
// (a function pointer and a string), so the table costs no code of its own to compile.
struct ActionRow {
    // The SWF version the action must report from MinVersion. Both the reader and the writer test
    // check it.
    uint8_t version;
    // Each test calls the factory again, so every test works on a fresh action and none sees
    // another's changes.
    std::unique_ptr<TSWFAction> (*make)();
    // A quoted text ends at the next quote, so it cannot itself contain one. Everything outside
    // quotes goes to Hex as written, spaces included.
    const char* record;   // hex pairs; 'text' stands for the text's bytes and its zero byte
};

// The row factories hand every action over as a unique_ptr<TSWFAction> at once: a unique_ptr per
// action class would instantiate its whole machinery a hundred times over.
template <typename T>
std::unique_ptr<TSWFAction> New() {
    // A default-constructed action, so the row checks the record the class writes with no fields
    // set.
    return std::unique_ptr<TSWFAction>(new T);
}

// The action with the fields that Fill sets.
template <typename T, void (*Fill)(T&)>
std::unique_ptr<TSWFAction> With() {
    T* action = new T;
    // The owner exists before Fill runs, so the action is freed if Fill throws. The raw T* stays
    // for Fill, which needs the class's own fields.
    std::unique_ptr<TSWFAction> owner(action);
    Fill(*action);
    return owner;
}

// The captureless generic lambdas convert to the void(*)(T&) that With expects. A class may appear
// in several rows with different fields, for example ConstantPool with two strings and empty. In
// "81 02 00 02 01" the code 81 is followed by the body length 2 and the frame 0x0102, both
// little-endian.
constexpr ActionRow kRows[] = {
    // Without a body.
    {3, New<TSWFActionNextFrame>, "04"},
    {3, New<TSWFActionPreviousFrame>, "05"},
    {3, New<TSWFActionPlay>, "06"},
    {3, New<TSWFActionStop>, "07"},
    {3, New<TSWFActionToggleQuality>, "08"},
    {3, New<TSWFActionStopSounds>, "09"},
    {4, New<TSWFActionAdd>, "0A"},
    {4, New<TSWFActionSubtract>, "0B"},
    {4, New<TSWFActionMultiply>, "0C"},
    {4, New<TSWFActionDivide>, "0D"},
    {4, New<TSWFActionEquals>, "0E"},
    {4, New<TSWFActionLess>, "0F"},
    {4, New<TSWFActionAnd>, "10"},
    {4, New<TSWFActionOr>, "11"},
    {4, New<TSWFActionNot>, "12"},
    {4, New<TSWFActionStringEquals>, "13"},
    {4, New<TSWFActionStringLength>, "14"},
    {4, New<TSWFActionStringExtract>, "15"},
    {4, New<TSWFActionPop>, "17"},
    {4, New<TSWFActionToInteger>, "18"},
    {4, New<TSWFActionGetVariable>, "1C"},
    {4, New<TSWFActionSetVariable>, "1D"},
    {4, New<TSWFActionSetTarget2>, "20"},
    {4, New<TSWFActionStringAdd>, "21"},
    {4, New<TSWFActionGetProperty>, "22"},
    {4, New<TSWFActionSetProperty>, "23"},
    {4, New<TSWFActionCloneSprite>, "24"},
    {4, New<TSWFActionRemoveSprite>, "25"},
    {4, New<TSWFActionTrace>, "26"},
    {4, New<TSWFActionStartDrag>, "27"},
    {4, New<TSWFActionEndDrag>, "28"},
    {4, New<TSWFActionStringLess>, "29"},
    {7, New<TSWFActionThrow>, "2A"},
    {7, New<TSWFActionCastOp>, "2B"},
    {7, New<TSWFActionImplementsOp>, "2C"},
    {4, New<TSWFActionFSCommand2>, "2D"},
    {4, New<TSWFActionRandomNumber>, "30"},
    {4, New<TSWFActionMBStringLength>, "31"},
    {4, New<TSWFActionCharToAscii>, "32"},
    {4, New<TSWFActionAsciiToChar>, "33"},
    {4, New<TSWFActionGetTime>, "34"},
    {4, New<TSWFActionMBStringExtract>, "35"},
    {4, New<TSWFActionMBCharToAscii>, "36"},
    {4, New<TSWFActionMBAsciiToChar>, "37"},
    {5, New<TSWFActionDelete>, "3A"},
    {5, New<TSWFActionDelete2>, "3B"},
    {5, New<TSWFActionDefineLocal>, "3C"},
    {5, New<TSWFActionCallFunction>, "3D"},
    {5, New<TSWFActionReturn>, "3E"},
    {5, New<TSWFActionModulo>, "3F"},
    {5, New<TSWFActionNewObject>, "40"},
    {5, New<TSWFActionDefineLocal2>, "41"},
    {5, New<TSWFActionInitArray>, "42"},
    {5, New<TSWFActionInitObject>, "43"},
    {5, New<TSWFActionTypeOf>, "44"},
    {5, New<TSWFActionTargetPath>, "45"},
    {5, New<TSWFActionEnumerate>, "46"},
    {5, New<TSWFActionAdd2>, "47"},
    {5, New<TSWFActionLess2>, "48"},
    {5, New<TSWFActionEquals2>, "49"},
    {5, New<TSWFActionToNumber>, "4A"},
    {5, New<TSWFActionToString>, "4B"},
    {5, New<TSWFActionPushDuplicate>, "4C"},
    {5, New<TSWFActionStackSwap>, "4D"},
    {5, New<TSWFActionGetMember>, "4E"},
    {5, New<TSWFActionSetMember>, "4F"},
    {5, New<TSWFActionIncrement>, "50"},
    {5, New<TSWFActionDecrement>, "51"},
    {5, New<TSWFActionCallMethod>, "52"},
    {5, New<TSWFActionNewMethod>, "53"},
    {6, New<TSWFActionInstanceOf>, "54"},
    {6, New<TSWFActionEnumerate2>, "55"},
    {5, New<TSWFActionBitAnd>, "60"},
    {5, New<TSWFActionBitOr>, "61"},
    {5, New<TSWFActionBitXor>, "62"},
    {5, New<TSWFActionBitLShift>, "63"},
    {5, New<TSWFActionBitRShift>, "64"},
    {5, New<TSWFActionBitURShift>, "65"},
    {6, New<TSWFActionStrictEquals>, "66"},
    {6, New<TSWFActionGreater>, "67"},
    {6, New<TSWFActionStringGreater>, "68"},
    {7, New<TSWFActionExtends>, "69"},
    {4, New<TSWFActionCall>, "9E 00 00"},

    // With a body.
    {3, With<TSWFActionGotoFrame, [](auto& a) { a.Frame = 0x0102; }>, "81 02 00 02 01"},
    {3, With<TSWFActionGetUrl, [](auto& a) { a.URL = "http://a/"; a.Target = "_blank"; }>,
     "83 11 00 'http://a/' '_blank'"},
    {5, With<TSWFActionStoreRegister, [](auto& a) { a.RegisterNumber = 3; }>, "87 01 00 03"},
    {5, With<TSWFActionConstantPool, [](auto& a) { a.Constants.Add("a"); a.Constants.Add("bc"); }>,
     "88 07 00 02 00 'a' 'bc'"},
    {5, New<TSWFActionConstantPool>, "88 02 00 00 00"},
    {3, With<TSWFActionWaitForFrame, [](auto& a) { a.Frame = 7; a.SkipCount = 2; }>, "8A 03 00 07 00 02"},
    {3, With<TSWFActionSetTarget, [](auto& a) { a.TargetName = "x"; }>, "8B 02 00 78 00"},
    {3, With<TSWFActionGoToLabel, [](auto& a) { a.Label = "loopstart"; }>, "8C 0A 00 'loopstart'"},
    {4, With<TSWFActionWaitForFrame2, [](auto& a) { a.SkipCount = 5; }>, "8D 01 00 05"},
    {7,
     With<TSWFActionDefineFunction2, [](auto& a) {
         // Body length 0x0F = 15: 'f' (2) + count 02 00 (2) + register count (1) + two flag bytes
         // (2) + register 01 with 'a' (3) + register 00 with 'b' (3) + code size (2). This row's
         // flags give 83 01 and the next row's give 7C 00, so the two rows together set all nine
         // flags.
         a.FunctionName = "f";
         a.AddParameter("a", 1);
         a.AddParameter("b", 0);
         a.RegisterCount = 3;
         a.PreloadParent = true;
         a.SuppressThis = true;
         a.PreloadThis = true;
         a.PreloadGlobal = true;
         a.SetCodeSize(0);
     }>,
     "8E 0F 00 'f' 02 00 03 83 01 01 'a' 00 'b' 00 00"},
    {7,
     With<TSWFActionDefineFunction2, [](auto& a) {
         a.PreloadRoot = true;
         a.SuppressSuper = true;
         a.PreloadSuper = true;
         a.SuppressArguments = true;
         a.PreloadArguments = true;
         a.SetCodeSize(0);
     }>,
     "8E 08 00 00 00 00 00 7C 00 00 00"},
    {7,
     With<TSWFActionTry, [](auto& a) {
         // Flag byte 03 holds both block flags. It is followed by three two-byte sizes and the
         // catch name: 1 + 6 + 2 = 9 bytes of body.
         a.HasCatch = true;
         a.HasFinally = true;
         a.CatchName = "e";
         a.SetTrySize(0);
         a.SetCatchSize(0);
         a.SetFinallySize(0);
     }>,
     "8F 09 00 03 00 00 00 00 00 00 'e'"},
    {7,
     With<TSWFActionTry, [](auto& a) {
         // Flag byte 05 is the catch flag plus the in-register flag. The name is replaced by the
         // one register byte 02, giving 8 bytes of body.
         a.HasCatch = true;
         a.CatchInRegister = true;
         a.CatchRegister = 2;
         a.SetTrySize(0);
         a.SetCatchSize(0);
         a.SetFinallySize(0);
     }>,
     "8F 08 00 05 00 00 00 00 00 00 02"},
    {5, With<TSWFActionWith, [](auto& a) { a.SetSize(0); }>, "94 02 00 00 00"},
    {4, New<TSWFActionPush>, "96 00 00"},
    {4,
     With<TSWFActionPush, [](auto& a) {
         // The string is written as type 00 plus 'a' and its zero byte (3 bytes), and the float as
         // type 01 plus four bytes (5 bytes), so the length is 8.
         a.AddValue("a");
         a.AddValue(1.5f);
     }>,
     "96 08 00 00 61 00 01 00 00 C0 3F"},
    {5, With<TSWFActionPush, [](auto& a) { a.AddValue(1.0); }>, "96 09 00 06 00 00 F0 3F 00 00 00 00"},
    {5,
     With<TSWFActionPush, [](auto& a) {
         // Length 0x21 = 33 = 3 + 5 + 1 + 1 + 2 + 2 + 9 + 5 + 2 + 3. The two marked strings become
         // types 02 and 03 with no payload. Register and boolean take one byte after 04 and 05. -2
         // is written as the integer FE FF FF FF, and 300 as constant16 2C 01.
         a.AddValue("a");
         a.AddValue(1.5f);
         a.AddValue("FlashVar_null");
         a.AddValue("FlashVar_undefined");
         // AddValue returns the new value's index, which GetValueInfo uses to change how the value
         // 1 is typed on the wire.
         a.GetValueInfo(a.AddValue(1))->SetValueType(pvRegister);
         a.GetValueInfo(a.AddValue(1))->SetValueType(pvBoolean);
         a.AddValue(-0.5);
         a.AddValue(-2);
         a.GetValueInfo(a.AddValue(3))->SetValueType(pvConstant8);
         a.GetValueInfo(a.AddValue(300))->SetValueType(pvConstant16);
     }>,
     "96 21 00 00 61 00 01 00 00 C0 3F 02 03 04 01 05 01 06 00 00 E0 BF 00 00 00 00 07 FE FF FF FF 08 03 09 2C 01"},
    {4, With<TSWFActionJump, [](auto& a) { a.SetBranchOffset(0); }>, "99 02 00 00 00"},
    {4,
     With<TSWFActionGetURL2, [](auto& a) {
         // Flag byte 82 is the load-variables bit 0x80 plus method 2. In the next row, 41 is the
         // load-target bit 0x40 plus method 1.
         a.LoadVariablesFlag = true;
         a.SendVarsMethod = 2;
     }>,
     "9A 01 00 82"},
    {4,
     With<TSWFActionGetURL2, [](auto& a) {
         a.LoadTargetFlag = true;
         a.SendVarsMethod = 1;
     }>,
     "9A 01 00 41"},
    {5,
     With<TSWFActionDefineFunction, [](auto& a) {
         // Body length 10: 'g' (2) + count 02 00 (2) + 'x' and 'y' with zero bytes (4) + code size
         // 00 00 (2).
         a.FunctionName = "g";
         a.Params.Add("x");
         a.Params.Add("y");
         a.SetCodeSize(0);
     }>,
     "9B 0A 00 'g' 02 00 'x' 'y' 00 00"},
    {4, With<TSWFActionIf, [](auto& a) { a.SetBranchOffset(0); }>, "9D 02 00 00 00"},
    {4, With<TSWFActionGotoFrame2, [](auto& a) { a.PlayFlag = true; }>, "9F 01 00 01"},
    {4,
     With<TSWFActionGotoFrame2, [](auto& a) {
         // The scene-bias flag gives byte 02, and the bias follows as two bytes (02 00), so the
         // body grows from 1 byte to 3.
         a.SceneBiasFlag = true;
         a.SceneBias = 2;
     }>,
     "9F 03 00 02 02 00"},
    // Records whose code has no class stay raw bytes.
    {4, With<TSWFActionByteCode, [](auto& a) { a.Data = Hex("02"); }>, "02"},
    {4, With<TSWFActionByteCode, [](auto& a) { a.Data = Hex("C0 01 00 55"); }>, "C0 01 00 55"},
};

// The row's record as bytes.
Bytes RecordBytes(const ActionRow& row) {
    Bytes out;
    std::string hex;
    for (const char* p = row.record; *p; ++p) {
        if (*p != '\'') {
            hex += *p;
            continue;
        }
        out = out + Hex(hex);
        hex.clear();
        const char* close = std::strchr(p + 1, '\'');
        out = out + Z(std::string(p + 1, close));
        // p now stands on the closing quote, and the loop's ++p steps past it.
        p = close;
    }
    // Flushes hex after the last text. This may be empty, or the whole record when it has no text.
    return out + Hex(hex);
}

// The XML text without branch labels (attributes named "...Label"), which the list reader gives to
// the markers of a Try.
std::string WithoutLabels(const std::string& xml) {
    // Each match is taken out only when letters run back from it to a space, which makes it an
    // attribute name, and its value's closing quote exists. The space before the name goes too, so
    // ` Catch="e" TryLabel="t"` becomes ` Catch="e"`. Any other match is copied through, and the
    // search resumes past it. The 7 is the length of `Label="`.
    std::string out;
    size_t from = 0;
    for (size_t at; (at = xml.find("Label=\"", from)) != std::string::npos;) {
        size_t nameStart = at;
        while (nameStart > from && std::isalpha(static_cast<unsigned char>(xml[nameStart - 1]))) --nameStart;
        const size_t valueEnd = xml.find('"', at + 7);
        if (nameStart == from || xml[nameStart - 1] != ' ' || valueEnd == std::string::npos) {
            out.append(xml, from, at + 7 - from);
            from = at + 7;
            continue;
        }
        out.append(xml, from, nameStart - 1 - from);
        from = valueEnd + 1;
    }
    return out + xml.substr(from);
}

// The trace shows the action's name and record text, which tells apart rows that share a class.
std::string RowName(const ActionRow& row) {
    auto action = row.make();
    return ActionNameByCode(action->ActionCode, false) + " " + row.record;
}

// The added 00 is the end action that closes the list, so exactly one entry is expected.
TEST(ActionCatalogue, ReaderDecodesEveryRow) {
    for (const ActionRow& row : kRows) {
        SCOPED_TRACE(RowName(row));
        const Bytes bytes = RecordBytes(row);
        auto expected = row.make();
        auto list = ReadList(bytes + Hex("00"));
        ASSERT_EQ(list->Count(), 1);
        TSWFAction& read = *list->GetAction(0);
        // typeid of a reference to a polymorphic object names its dynamic class, which is why both
        // sides are bound to references rather than passed as pointers.
        const TSWFAction& expectedAction = *expected;
        EXPECT_EQ(typeid(read), typeid(expectedAction));
        EXPECT_EQ(read.ActionCode, expected->ActionCode);
        EXPECT_EQ(read.MinVersion(), row.version);
        EXPECT_EQ(WithoutLabels(XMLOf(read)), WithoutLabels(XMLOf(*expected)));
        // Read then written is byte-identical.
        EXPECT_EQ(ToHex(WriteList(*list)), ToHex(bytes));
    }
}

// GetFullSize must match the record's length, header included, for every row, not just the bytes
// written.
TEST(ActionCatalogue, WriterEncodesEveryRow) {
    for (const ActionRow& row : kRows) {
        SCOPED_TRACE(RowName(row));
        const Bytes bytes = RecordBytes(row);
        auto action = row.make();
        EXPECT_EQ(action->MinVersion(), row.version);
        EXPECT_EQ(ToHex(WriteAction(*action)), ToHex(bytes));
        EXPECT_EQ(action->GetFullSize(), bytes.size());
    }
}

// Copies in two ways: a fresh object of the same code filled by Assign, and a pass through XML.
// Each copy must write the row's record. A second XML pass must leave the XML unchanged.
TEST(ActionCatalogue, CopyAndXMLKeepEveryRow) {
    for (const ActionRow& row : kRows) {
        SCOPED_TRACE(RowName(row));
        const Bytes bytes = RecordBytes(row);
        auto action = row.make();

        auto copy = ActionCodeToObject(action->ActionCode);
        ASSERT_TRUE(copy);
        const TSWFAction& copied = *copy;
        const TSWFAction& original = *action;
        EXPECT_EQ(typeid(copied), typeid(original));
        copy->Assign(*action);
        EXPECT_EQ(ToHex(WriteAction(*copy)), ToHex(bytes));
        EXPECT_EQ(XMLOf(*copy), XMLOf(*action));

        auto fromXML = XMLRoundTrip(*action);
        ASSERT_TRUE(fromXML);
        const TSWFAction& readBack = *fromXML;
        EXPECT_EQ(typeid(readBack), typeid(original));
        EXPECT_EQ(ToHex(WriteAction(*fromXML)), ToHex(bytes));
        EXPECT_EQ(XMLOf(*XMLRoundTrip(*fromXML)), XMLOf(*fromXML));
    }
}

TEST(ActionCatalogue, FactoryCoversExactlyTheNamedCodes) {
    // Checks every byte code. A name beginning with "Unknown" (rfind at 0 is a prefix test) must
    // come with no object, and any other name must come with one that keeps the code.
    for (int code = 0; code <= 0xFF; ++code) {
        SCOPED_TRACE(code);
        auto action = ActionCodeToObject(static_cast<int16_t>(code));
        const bool named = ActionNameByCode(static_cast<int16_t>(code), false).rfind("Unknown", 0) != 0;
        EXPECT_EQ(action != nullptr, named);
        if (action) {
            EXPECT_EQ(action->ActionCode, code);
        }
    }
    // Beyond the loop: code 1 has no class, 0xFF gives a marker object, and codes outside 0..255
    // give none.
    EXPECT_EQ(ActionCodeToObject(1), nullptr);
    EXPECT_NE(dynamic_cast<TSWFActionIf*>(ActionCodeToObject(0x9D).get()), nullptr);
    EXPECT_NE(dynamic_cast<TSWFActionGetUrl*>(ActionCodeToObject(0x83).get()), nullptr);
    EXPECT_NE(dynamic_cast<TSWFOffsetMarker*>(ActionCodeToObject(0xFF).get()), nullptr);
    EXPECT_EQ(ActionCodeToObject(-1), nullptr);
    EXPECT_EQ(ActionCodeToObject(0x100), nullptr);
}

// Assign throws EInvalidCast across classes even when both actions have no body to copy.
TEST(ActionCatalogue, AssignRefusesAnotherClass) {
    TSWFActionGotoFrame gotoFrame;
    TSWFActionStop stop;
    EXPECT_THROW(gotoFrame.Assign(stop), EInvalidCast);
    TSWFActionPlay play;
    EXPECT_THROW(play.Assign(stop), EInvalidCast);
}

// ---------------------------------------------------------------------------------------------
// Edge cases of single actions

std::unique_ptr<TSWFAction> FromXML(const std::string& xml) {
    // The root element's name selects the class. When the factory gives no object, ReadFromXML is
    // skipped and null is returned.
    TXMLDocument doc;
    doc.LoadFromXML(xml);
    IXMLNode node = doc.DocumentElement();
    auto action = ActionCodeToObject(static_cast<int16_t>(ActionCodeByName(node.NodeName())));
    if (action) action->ReadFromXML(node);
    return action;
}

TEST(ActionCatalogue, GetUrlWritesURLBytesUnchanged) {
    // A caller's URL (UTF-8) goes out as UTF-8, and a URL read from a file with a byte that is no
    // UTF-8 comes out as it was read, however often the movie is read and written.
    TSWFActionGetUrl url;
    url.URL = "http://x/\xC3\xA4";
    url.Target = "\xE9";
    // Length 0x0E = 14: the 11-byte UTF-8 URL with its zero byte (12) plus the one-byte target
    // with its zero byte (2).
    EXPECT_EQ(ToHex(WriteAction(url)), ToHex(Hex("83 0E 00") + Z("http://x/\xC3\xA4") + Z("\xE9")));

    const Bytes fromFile = Hex("83 05 00") + Z("a\xE9") + Z("\xE9");
    auto once = ReadList(fromFile + Hex("00"));
    const Bytes written = WriteList(*once);
    EXPECT_EQ(ToHex(written), ToHex(fromFile));
    // Written and read a second time, the non-UTF-8 bytes still come out unchanged.
    EXPECT_EQ(ToHex(WriteList(*ReadList(written + Hex("00")))), ToHex(fromFile));
}

TEST(ActionCatalogue, GetURL2MethodFromXML) {
    struct Case {
        std::string method;   // attribute text; "-" for none
        uint8_t expected;
        uint8_t wireByte;
    };
    // Method names are matched regardless of case. An empty or absent method gives 0. An
    // unrecognised name stores 255, yet the record carries 03.
    const Case cases[] = {
        {"post", 2, 0x02}, {"Get", 1, 0x01}, {"", 0, 0x00}, {"-", 0, 0x00}, {"PUT", 255, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The "-" case leaves the attribute out entirely, as opposed to giving it empty.
        const std::string attr = c.method == "-" ? "" : " Method=\"" + c.method + "\"";
        auto action = FromXML("<GetURL2" + attr + " LoadTargetFlag=\"False\" LoadVariablesFlag=\"False\"/>");
        auto& url2 = dynamic_cast<TSWFActionGetURL2&>(*action);
        EXPECT_EQ(url2.SendVarsMethod, c.expected);
        EXPECT_EQ(WriteAction(url2), Hex("9A 01 00") + Bytes{c.wireByte});
    }
    // A missing method writes an empty "Method"; a method of 3 read from a file survives XML.
    TSWFActionGetURL2 none;
    EXPECT_EQ(XMLOf(none), "<GetURL2 Method=\"\" LoadTargetFlag=\"False\" LoadVariablesFlag=\"False\"/>");
    // The trailing 00 is the end action. Method 3 has no name in XML, yet it still comes back as
    // 03.
    auto three = ReadList(Hex("9A 01 00 03 00"));
    EXPECT_EQ(ToHex(WriteAction(*XMLRoundTrip(*three->GetAction(0)))), "9A 01 00 03");
}

TEST(ActionCatalogue, GotoFrame2SceneBiasFromXML) {
    EXPECT_EQ(ToHex(WriteAction(*FromXML("<GotoFrame2 PlayFlag=\"True\"/>"))), "9F 01 00 01");
    // PlayFlag False writes 00 in the low bit, and a SceneBias attribute, even 0, adds the bias
    // flag 02 and two bytes.
    EXPECT_EQ(ToHex(WriteAction(*FromXML("<GotoFrame2 PlayFlag=\"False\" SceneBias=\"0\"/>"))), "9F 03 00 02 00 00");
}

TEST(ActionCatalogue, TryCatchFromXML) {
    // A numeric Catch means a register and any other text means a name. HasCatch and HasFinally
    // follow the presence of CatchLabel and FinallyLabel. Sizes come from markers, so StaticSizes
    // is false.
    auto inRegister = FromXML("<Try Catch=\"7\" TryLabel=\"t\" CatchLabel=\"c\"/>");
    auto& reg = dynamic_cast<TSWFActionTry&>(*inRegister);
    EXPECT_TRUE(reg.CatchInRegister);
    EXPECT_EQ(reg.CatchRegister, 7);
    EXPECT_TRUE(reg.HasCatch);
    EXPECT_FALSE(reg.HasFinally);
    EXPECT_FALSE(reg.StaticSizes);
    EXPECT_EQ(reg.TryMarker()->Label, "t");
    EXPECT_EQ(reg.CatchMarker()->Label, "c");
    EXPECT_EQ(reg.FinallyMarker(), nullptr);

    auto named = FromXML("<Try Catch=\"e\" TryLabel=\"t\" FinallyLabel=\"f\"/>");
    auto& name = dynamic_cast<TSWFActionTry&>(*named);
    EXPECT_FALSE(name.CatchInRegister);
    EXPECT_EQ(name.CatchName, "e");
    EXPECT_FALSE(name.HasCatch);
    EXPECT_TRUE(name.HasFinally);
    EXPECT_EQ(name.FinallyMarker()->Label, "f");
}

TEST(ActionCatalogue, JumpLabelFromXML) {
    auto labelled = FromXML("<Jump Label=\"here\"/>");
    auto& jump = dynamic_cast<TSWFActionJump&>(*labelled);
    ASSERT_NE(jump.Marker(), nullptr);
    EXPECT_EQ(jump.Marker()->Label, "here");
    EXPECT_FALSE(jump.StaticOffset);
    // An empty Label gives the branch no marker at all.
    auto empty = FromXML("<If Label=\"\"/>");
    EXPECT_EQ(dynamic_cast<TSWFActionIf&>(*empty).Marker(), nullptr);
}

TEST(ActionCatalogue, WaitForFrame2SkipCountSurvivesXML) {
    // The skip count is part of the XML form; documents without it read as 0.
    auto read = ReadList(Hex("8D 01 00 09 00"));
    // The trailing 00 ends the list. Skip count 09 comes back after XML.
    EXPECT_EQ(ToHex(WriteAction(*XMLRoundTrip(*read->GetAction(0)))), "8D 01 00 09");
    EXPECT_EQ(ToHex(WriteAction(*FromXML("<WaitForFrame2/>"))), "8D 01 00 00");
}

TEST(ActionCatalogue, ConstantPoolLineBreaksInXML) {
    TSWFActionConstantPool pool;
    pool.Constants.Add("a\nb\r\nc\n");
    pool.Constants.Add("plain #$A");
    pool.Constants.Add("");
    const std::string xml = XMLOf(pool);
    // A string with line breaks is flagged sp="True", and its breaks are written as #$A and #$D. A
    // string that already holds the text "#$A" has no flag, so it reads back unchanged rather than
    // as a line break.
    EXPECT_NE(xml.find("<Variable sp=\"True\">a#$Ab#$D#$Ac#$A</Variable>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Variable>plain #$A</Variable>"), std::string::npos) << xml;

    auto back = XMLRoundTrip(pool);
    auto& copy = dynamic_cast<TSWFActionConstantPool&>(*back);
    ASSERT_EQ(copy.Constants.Count(), 3);
    EXPECT_EQ(copy.Constants[0], "a\nb\r\nc\n");
    EXPECT_EQ(copy.Constants[1], "plain #$A");
    EXPECT_EQ(copy.Constants[2], "");
}

TEST(ActionCatalogue, ByteCodeData) {
    TSWFActionByteCode raw;
    // Hex digits are read regardless of case and given back in upper case.
    raw.SetHexString("0a1B");
    EXPECT_EQ(raw.GetHexString(), "0A1B");
    EXPECT_EQ(raw.GetByte(1), 0x1B);
    raw.SetByte(0, 0xFF);
    EXPECT_EQ(ToHex(WriteAction(raw)), "FF 1B");
    // Index 2 is past the two bytes, and a non-hex digit throws a conversion error.
    EXPECT_THROW(raw.GetByte(2), EListError);
    EXPECT_THROW(raw.SetHexString("0G"), EConvertError);
    // A raw block is not limited to the 16 bits of an action record.
    raw.AllocData(70000);
    EXPECT_EQ(raw.DataSize(), 70000);
    EXPECT_EQ(raw.GetFullSize(), 70000u);
    EXPECT_EQ(WriteAction(raw).size(), 70000u);
    EXPECT_EQ(TSWFActionByteCode().GetHexString(), "");
}

TEST(ActionCatalogue, DefineFunctionsFromXML) {
    // Each Variable child becomes a parameter, an empty element an empty name, and Label names the
    // end marker.
    auto function =
        FromXML("<DefineFunction Name=\"f\" Label=\"end\"><Variable>a</Variable><Variable/></DefineFunction>");
    auto& f = dynamic_cast<TSWFActionDefineFunction&>(*function);
    ASSERT_EQ(f.Params.Count(), 2);
    EXPECT_EQ(f.Params[0], "a");
    EXPECT_EQ(f.Params[1], "");
    EXPECT_EQ(f.Marker()->Label, "end");

    // The lowercase "true" still sets PreloadGlobal, a flag left out stays false, and the Register
    // attribute sets the parameter's register.
    auto function2 = FromXML(
        "<DefineFunction2 Name=\"g\" RegisterCount=\"4\" Label=\"end\" PreloadGlobal=\"true\">"
        "<Variable Register=\"2\">p</Variable></DefineFunction2>");
    auto& g = dynamic_cast<TSWFActionDefineFunction2&>(*function2);
    EXPECT_EQ(g.RegisterCount, 4);
    EXPECT_TRUE(g.PreloadGlobal);
    EXPECT_FALSE(g.PreloadThis);
    ASSERT_EQ(g.Params.Count(), 1);
    EXPECT_EQ(g.Params[0], "p");
    EXPECT_EQ(g.GetParamRegister(0), 2);
    g.SetParamRegister(0, 5);
    EXPECT_EQ(g.GetParamRegister(0), 5);
}

TEST(ActionCatalogue, MissingRequiredAttributeFails) {
    // Each element lacks an attribute its reader needs, and the conversion error comes out of
    // FromXML unchanged.
    EXPECT_THROW(FromXML("<GotoFrame/>"), EVariantTypeCastError);
    EXPECT_THROW(FromXML("<Try TryLabel=\"t\"/>"), EVariantTypeCastError);
    EXPECT_THROW(FromXML("<Jump/>"), EVariantTypeCastError);
    EXPECT_THROW(FromXML("<DefineFunction2 Name=\"g\" Label=\"\"/>"), EVariantTypeCastError);
}

}  // namespace
