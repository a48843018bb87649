/*
 * Checks how a push action's values get their push type, how they are written and read back as
 * bytes, and how they pass through the XML form and through copies. TPushValueInfo::SetValue picks
 * a type from the Variant's kind, and SetValueType can impose a different one. TSWFActionPush
 * keeps these infos in the order AddValue added them and writes only those still marked valid.
 * Bytes come from WriteAction and WriteList; ReadList parses a list that each test closes with an
 * extra zero byte. XMLOf and XMLRoundTrip carry an action through its XML form.
 */
#include "swf/SWFObjectsPush.h"

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"

using namespace actionstest;

namespace {

// Each row pairs a value with the type SetValue must choose and the text VarToStr gives of the
// stored value. The two FlashVar_ strings are matched exactly, narrow or wide, and become null or
// undefined with texts "null" and "undefined". The lowercase "flashvar_null" stays a plain string.
TEST(PushValue, TypeFollowsTheValueKind) {
    struct Case {
        const char* name;
        Variant value;
        uint8_t type;
        std::string stored;   // the stored value's text
    };
    const Case cases[] = {
        {"empty", Variant(), pvUndefined, ""},
        {"null", Variant::Null(), pvNull, ""},
        {"FlashVar_null", Variant("FlashVar_null"), pvNull, "null"},
        {"FlashVar_undefined", Variant(u"FlashVar_undefined"), pvUndefined, "undefined"},
        {"flashvar_null in other case", Variant("flashvar_null"), pvString, "flashvar_null"},
        {"int", Variant(-7), pvInteger, "-7"},
        {"byte", Variant(uint8_t(200)), pvInteger, "200"},
        {"int64", Variant(int64_t(5)), pvInteger, "5"},
        {"single", Variant(0.25f), pvFloat, "0.25"},
        {"double", Variant(2.5), pvDouble, "2.5"},
        {"boolean", Variant(true), pvBoolean, "True"},
        {"string", Variant("abc"), pvString, "abc"},
        {"wide string", Variant(u"\u00e4"), pvString, "\xC3\xA4"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the row's name to any failure inside the loop, so a failing row can be
        // told from the others.
        SCOPED_TRACE(c.name);
        TPushValueInfo info;
        info.SetValue(c.value);
        EXPECT_TRUE(info.IsValid);
        EXPECT_EQ(info.ValueType, c.type);
        EXPECT_EQ(VarToStr(info.Value), c.stored);
    }

    // A value of a kind without a push type is left out.
    TSWFActionPush push;
    // A one-element array has no push type, so its info stays invalid and is skipped on output;
    // the written record and the XML then hold only "x".
    push.AddValue(VarArrayOf({Variant(1)}));
    push.AddValue("x");
    EXPECT_FALSE(push.GetValueInfo(0)->IsValid);
    EXPECT_EQ(ToHex(WriteAction(push)), "96 03 00 00 78 00");
    EXPECT_EQ(XMLOf(push), "<Push><Variable Type=\"str\">x</Variable></Push>");
}

TEST(PushValue, ImposedTypes) {
    TPushValueInfo info;
    info.SetValue(3);
    // With pvDefault the type stays the one derived from the value, which is pvInteger for 3; an
    // explicit type such as pvConstant8 is kept exactly as given.
    info.SetValueType(pvDefault);
    EXPECT_EQ(info.ValueType, pvInteger);
    info.SetValueType(pvConstant8);
    EXPECT_EQ(info.ValueType, pvConstant8);
}

// Each row's bytes are the body that follows the push header. The expected record is 0x96, then
// the body length as a 16-bit little-endian word, which has a high byte of 0 for these short
// bodies, then the body. As the row names say, a double is written high half first.
TEST(PushValue, WireForms) {
    struct Case {
        const char* name;
        Variant value;
        uint8_t type;
        std::string bytes;
    };
    const Case cases[] = {
        {"double 1.0, high half first", Variant(1.0), pvDefault, "06 00 00 F0 3F 00 00 00 00"},
        {"double 1/3", Variant(1.0 / 3), pvDefault, "06 55 55 D5 3F 55 55 55 55"},
        {"a double narrowed to float", Variant(0.5), pvFloat, "01 00 00 00 3F"},
        {"true", Variant(true), pvDefault, "05 01"},
        {"false", Variant(false), pvDefault, "05 00"},
        {"FlashVar_null", Variant("FlashVar_null"), pvDefault, "02"},
        {"int -1", Variant(-1), pvDefault, "07 FF FF FF FF"},
        {"register", Variant(4), pvRegister, "04 04"},
        {"const16", Variant(0x1234), pvConstant16, "09 34 12"},
        {"a string's bytes as stored", Variant("\xE9"), pvDefault, "00 E9 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSWFActionPush push;
        // AddValue returns the index of the new value, which GetValueInfo takes so the row's type
        // can be imposed on it.
        push.GetValueInfo(push.AddValue(c.value))->SetValueType(c.type);
        const Bytes body = Hex(c.bytes);
        EXPECT_EQ(ToHex(WriteAction(push)),
                  ToHex(Hex("96") + Bytes{uint8_t(body.size()), 0} + body));
        // And back.
        auto read = ReadList(WriteAction(push) + Hex("00"));
        // Writing the parsed list again must give exactly the record that was written, so each
        // wire form also survives a read.
        EXPECT_EQ(ToHex(WriteList(*read)), ToHex(WriteAction(push)));
    }
}

// Values read from bytes keep their wire form instead of being normalised. The bool byte 2 stays
// 2, the unknown type byte 0x0C is kept, and writing the list reproduces the input. There are nine
// values.
TEST(PushValue, ReadValuesKeepTheirWireForm) {
    // A bool byte of 2, a type byte above the published ones, and each type once.
    const Bytes bytes = Hex("96 1D 00 05 02 0C 00 61 00 01 00 00 80 3F 02 03 04 07") +
                        Hex("06 00 00 F0 3F 00 00 00 00 07 05 00 00 00");
    auto list = ReadList(bytes + Hex("00"));
    auto& push = dynamic_cast<TSWFActionPush&>(*list->GetAction(0));
    ASSERT_EQ(push.GetValueCount(), 9);
    EXPECT_EQ(push.GetValueInfo(0)->ValueType, pvBoolean);
    EXPECT_EQ(push.GetValue(0).AsInteger(), 2);
    EXPECT_EQ(push.GetValueInfo(1)->ValueType, 0x0C);
    EXPECT_EQ(push.GetValue(2).AsString(), "a");
    EXPECT_EQ(push.GetValue(3).AsDouble(), 1.0);
    EXPECT_EQ(push.GetValueInfo(3)->ValueType, pvFloat);
    EXPECT_EQ(push.GetValue(4).AsString(), "null");
    EXPECT_EQ(push.GetValue(5).AsString(), "undefined");
    EXPECT_EQ(push.GetValueInfo(6)->ValueType, pvRegister);
    EXPECT_EQ(push.GetValue(7).AsDouble(), 1.0);
    EXPECT_EQ(push.GetValue(8).AsInteger(), 5);
    EXPECT_EQ(ToHex(WriteList(*list)), ToHex(bytes));

    // Through a copy the same bytes come out; through XML too, except that the bool reads back
    // as a boolean.
    Bytes viaXML = bytes;
    // Only byte 4, the bool's payload, differs after XML, because XML reads the value back as
    // true, which is written as 1.
    viaXML[4] = 0x01;
    EXPECT_EQ(ToHex(WriteAction(*XMLRoundTrip(push))), ToHex(viaXML));
    EXPECT_EQ(ToHex(WriteAction(*XMLRoundTrip(*XMLRoundTrip(push)))), ToHex(viaXML));
    TSWFActionPush copy;
    copy.AddValue("kept");
    // Assign appends the source's nine values after "kept", giving ten, so the value with unknown
    // type 0x0C moves to index 2.
    copy.Assign(push);
    EXPECT_EQ(copy.GetValueCount(), 10);
    EXPECT_EQ(copy.GetValue(0).AsString(), "kept");
    EXPECT_EQ(copy.GetValueInfo(2)->ValueType, 0x0C);
    // Marking the first info invalid drops "kept" from the output, so the copy writes exactly the
    // source bytes.
    copy.GetValueInfo(0)->IsValid = false;
    EXPECT_EQ(ToHex(WriteAction(copy)), ToHex(bytes));
}

// Length 2 ends inside the four-byte integer. ReadFromStream still reads the whole value, while
// ReadList throws EReadError for the same body.
TEST(PushValue, LengthEndingInsideAValue) {
    // Read on its own, the value that starts inside the length is read whole; inside an action
    // list the record would run past its length, which is an error.
    const Bytes body = Hex("07 01 00 00 00");
    TMemoryStream in;
    in.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
    in.SetPosition(0);
    TBitsEngine BE(in);
    TSWFActionPush push;
    // Length is the declared body length; 2 covers the type byte and only the first byte of the
    // integer.
    push.Length = 2;
    push.ReadFromStream(BE);
    ASSERT_EQ(push.GetValueCount(), 1);
    EXPECT_EQ(push.GetValue(0).AsInteger(), 1);
    EXPECT_THROW(ReadList(Hex("96 02 00") + body + Hex("00")), EReadError);
}

// MinVersion is 4 for an empty push and for strings and floats; it rises to 5 only once a value
// has the register type.
TEST(PushValue, MinVersion) {
    TSWFActionPush push;
    EXPECT_EQ(push.MinVersion(), 4);
    push.AddValue("s");
    push.AddValue(1.5f);
    EXPECT_EQ(push.MinVersion(), 4);
    push.GetValueInfo(push.AddValue(1))->SetValueType(pvRegister);
    EXPECT_EQ(push.MinVersion(), 5);
}

// Wraps the given Variable elements in a Push element, loads that text as a document and reads a
// new push action from its root element.
std::unique_ptr<TSWFActionPush> PushFromXML(const std::string& children) {
    TXMLDocument doc;
    doc.LoadFromXML("<Push>" + children + "</Push>");
    auto push = std::make_unique<TSWFActionPush>();
    push->ReadFromXML(doc.DocumentElement());
    return push;
}

// Without a Type attribute the type is guessed from the text. An integer text becomes pvInteger, a
// decimal pvDouble, and "TRUE" in any letter case a boolean. Other text, including an empty
// element, becomes a string.
TEST(PushValue, XMLValuesWithoutType) {
    auto push = PushFromXML("<Variable>12</Variable><Variable>1.5</Variable><Variable>TRUE</Variable>"
                            "<Variable>abc</Variable><Variable/>");
    ASSERT_EQ(push->GetValueCount(), 5);
    EXPECT_EQ(push->GetValueInfo(0)->ValueType, pvInteger);
    EXPECT_EQ(push->GetValueInfo(1)->ValueType, pvDouble);
    EXPECT_EQ(push->GetValueInfo(2)->ValueType, pvBoolean);
    EXPECT_EQ(push->GetValue(2).AsBool(), true);
    EXPECT_EQ(push->GetValueInfo(3)->ValueType, pvString);
    EXPECT_EQ(push->GetValueInfo(4)->ValueType, pvString);
    EXPECT_EQ(ToHex(WriteAction(*push)),
              "96 17 00 07 0C 00 00 00 06 00 00 F8 3F 00 00 00 00 05 01 00 61 62 63 00 00 00");
}

TEST(PushValue, XMLTypedValues) {
    // Type names are read without regard to letter case, so "STR" gives a string, and they are
    // written back in lower case. The null and undef values round-trip with the same element
    // texts.
    auto push = PushFromXML(
        "<Variable Type=\"STR\">12</Variable><Variable Type=\"float\">0.5</Variable>"
        "<Variable Type=\"null\">null</Variable><Variable Type=\"undef\"/>"
        "<Variable Type=\"bool\">False</Variable><Variable Type=\"const16\">513</Variable>");
    EXPECT_EQ(ToHex(WriteAction(*push)), "96 10 00 00 31 32 00 01 00 00 00 3F 02 03 05 00 09 01 02");
    EXPECT_EQ(XMLOf(*push),
              "<Push><Variable Type=\"str\">12</Variable><Variable Type=\"float\">0.5</Variable>"
              "<Variable Type=\"null\">null</Variable><Variable Type=\"undef\"/>"
              "<Variable Type=\"bool\">False</Variable><Variable Type=\"const16\">513</Variable></Push>");

    // "FlashVar_null" added as a value is shown as null.
    TSWFActionPush added;
    // A string value equal to "FlashVar_null" is stored as null, so both the XML and the bytes
    // show a null rather than the text.
    added.AddValue("FlashVar_null");
    EXPECT_EQ(XMLOf(added), "<Push><Variable Type=\"null\">null</Variable></Push>");
    EXPECT_EQ(ToHex(WriteAction(added)), "96 01 00 02");
}

TEST(PushValue, XMLUnknownTypeFails) {
    // An unknown Type name fails with EListError, while a known type whose text does not convert
    // ("x" as int) fails with EVariantTypeCastError.
    EXPECT_THROW(PushFromXML("<Variable Type=\"str\">a</Variable><Variable Type=\"text\">b</Variable>"), EListError);
    EXPECT_THROW(PushFromXML("<Variable Type=\"int\">x</Variable>"), EVariantTypeCastError);
}

}  // namespace
