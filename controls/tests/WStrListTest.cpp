// The second UTF-16 string list family.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "controls/UniWideStrings.h"
#include "controls/WStrList.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Filer.h"
#include "rtl/TypInfo.h"
#include "testsupport/TestSupport.h"

namespace {

using WStrList::TWideStringList;
using Lines = std::vector<std::u16string>;

// Copies the items by index into a vector, so one equality compares a whole list and a failure
// prints every item.
Lines LinesOf(const WStrList::TWideStrings& list) {
    Lines lines;
    for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list[i]);
    return lines;
}

// Takes all of the stream's bytes from Memory() for Size(), whatever the position, as a
// std::string that can hold zero bytes.
std::string StreamBytes(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(WStrListSorted, SortsNamesIgnoringCaseAndKeepsOneOfEqualNames) {
    TWideStringList list;
    list.SetSorted(true);
    for (const char16_t* name : {u"b.ini", u"A.ini", u"c.ini", u"B.INI", u"\u0416\u0443\u0440.ini", u"\u00E9t\u00E9.ini"})
        list.Add(name);
    // Sorting ignores case, so "B.INI" counts as equal to "b.ini" and is dropped while the
    // spelling added first stays: six names added, five kept, with the accented and Cyrillic names
    // after the ASCII ones.
    EXPECT_EQ(LinesOf(list), (Lines{u"A.ini", u"b.ini", u"c.ini", u"\u00E9t\u00E9.ini", u"\u0416\u0443\u0440.ini"}));
    // A lookup on the sorted list also ignores case: "C.INI" finds "c.ini" at 2.
    EXPECT_EQ(list.IndexOf(u"C.INI"), 2);
    TWideStringList emoji;   // names that differ only outside the first plane stay apart
    emoji.SetSorted(true);
    emoji.Add(u"\U0001F601.ini");
    emoji.Add(u"\U0001F600.ini");
    // U+1F600 comes first although it was added second, so the two surrogate pairs are compared as
    // different units rather than folded together.
    EXPECT_EQ(LinesOf(emoji), (Lines{u"\U0001F600.ini", u"\U0001F601.ini"}));
    EXPECT_EQ(list.IndexOf(u"d.ini"), -1);
    // A sorted list refuses Insert at a chosen position.
    EXPECT_THROW(list.Insert(0, u"x"), EStringListError);
    // Under dmError a name equal to an item except for case raises rather than being dropped.
    list.SetDuplicates(WStrList::DuplicateMode::dmError);
    EXPECT_THROW(list.Add(u"A.INI"), EStringListError);

    TWideStringList unsorted;
    for (const char16_t* name : {u"z", u"Y", u"x"}) unsorted.Add(name);
    unsorted.SetSorted(true);   // switching sorting on sorts first
    EXPECT_EQ(LinesOf(unsorted), (Lines{u"x", u"Y", u"z"}));
}

TEST(WStrListStreams, SaveWithMarkAndLoadEitherByteOrder) {
    TWideStringList list;
    list.Add(u"a");
    list.Add(u"b");
    TMemoryStream saved;
    list.SaveToStream(saved);
    // A little-endian mark FF FE, then each item in UTF-16LE followed by CR LF: 2 + 2 × (2 + 4) =
    // 14 bytes.
    EXPECT_EQ(StreamBytes(saved), std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14));

    struct Case {
        std::string bytes;
        Lines lines;
    };
    // A big-endian mark FE FF is honoured, a lone LF ends a line like CR LF, and a last line with
    // no break is still kept.
    const Case cases[] = {
        {StreamBytes(saved), {u"a", u"b"}},
        {std::string("\xFE\xFF\0a\0\r\0\n\0b", 10), {u"a", u"b"}},
        {std::string("a\0\n\0b\0", 6), {u"a", u"b"}},            // no mark: UTF-16LE
        {std::string("a\0\x28\x20" "b\0", 6), {u"a\u2028b"}},     // U+2028 stays in the line
        {std::string("x", 1), {}},                                 // one byte: no text
        {std::string(), {}},
        {std::string("\x3D\xD8\x00\xDE", 4), {u"\U0001F600"}},    // a surrogate pair without a mark
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        // WriteBuffer left the position past the written bytes, so it is set back to 0 for the
        // load to see them.
        stream.SetPosition(0);
        TWideStringList loaded;
        loaded.LoadFromStream(stream);
        EXPECT_EQ(LinesOf(loaded), c.lines);
    }
}

TEST(WStrListFiles, RoundTripNamesOutsideTheAnsiCodePage) {
    testsupport::TempDir dir;
    // The name holds characters outside the ANSI code page. It is saved through the narrow name
    // and loaded through the UTF-16 one from Utf8ToWide, so both overloads must reach the same
    // file.
    const std::string name = dir.File("\u65E5\u672C.lst");
    TWideStringList list;
    list.Add(u"\u65E5\u672C\u8A9E \U0001F600");
    list.Add(u"\u0416");
    list.SaveToFile(name);
    TWideStringList loaded;
    loaded.LoadFromFile(Utf8ToWide(name));
    EXPECT_TRUE(loaded.Equals(list));
    EXPECT_EQ(loaded[0], u"\u65E5\u672C\u8A9E \U0001F600");
    // Loading a file that does not exist raises EFOpenError.
    EXPECT_THROW(loaded.LoadFromFile(dir.File("missing")), EFOpenError);
}

// Inside BeginUpdate and EndUpdate two Adds fire OnChanging once and OnChange once, giving "<>".
TEST(WStrListEvents, UpdateBracketFiresChangingThenChangeOnce) {
    TWideStringList list;
    std::string events;
    list.OnChanging = [&](TObject*) { events += "<"; };
    list.OnChange = [&](TObject*) { events += ">"; };
    list.BeginUpdate();
    list.Add(u"a");
    list.Add(u"b");
    list.EndUpdate();
    EXPECT_EQ(events, "<>");
    events.clear();
    list.Exchange(0, 1);
    // Outside a bracket a single change fires the pair once as well.
    EXPECT_EQ(events, "<>");
    try {
        // Index 5 is out of range for two items. The message names the bad index, and ADD_FAILURE
        // fails the test if nothing is thrown.
        list.Exchange(0, 5);
        ADD_FAILURE();
    } catch (const EStringListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (5)");
    }
}

TEST(WStrListAsFrameworkList, StandsWhereAnEightBitListIsExpected) {
    TWideStringList list;
    list.Add(u"\u00E9t\u00E9");
    // Through the 8-bit TStrings base, items read as UTF-8, so é becomes C3 A9.
    TStrings& framework = list;
    EXPECT_EQ(framework.Count(), 1);
    EXPECT_EQ(framework[0], "\xC3\xA9t\xC3\xA9");
    // A UTF-8 string added through the base is stored as UTF-16: E2 98 BA becomes U+263A.
    framework.Add("\xE2\x98\xBA");
    EXPECT_EQ(list[1], u"\u263A");
    EXPECT_EQ(framework.IndexOf("\xC3\x89T\xC3\x89"), 0);   // the locale comparison ignores case

    TStringList ansi;
    // Assign into the 8-bit TStringList copies the items as UTF-8, and its Text ends each one with
    // CR LF.
    ansi.Assign(list);
    EXPECT_EQ(ansi.Text(), "\xC3\xA9t\xC3\xA9\r\n\xE2\x98\xBA\r\n");
    TWideStringList back;
    back.Assign(ansi);
    EXPECT_TRUE(back.Equals(list));
    // GetText hands the caller a buffer that is released with WideBufFree.
    char16_t* text = back.GetText();
    EXPECT_EQ(std::u16string(text), u"\u00E9t\u00E9\r\n\u263A\r\n");
    WideBufFree(text);
    // Move takes the item at 1 and puts it at 0.
    back.Move(1, 0);
    EXPECT_EQ(LinesOf(back), (Lines{u"\u263A", u"\u00E9t\u00E9"}));
}

// A component that holds a list of this family as its published property "Lines".
class TListHolder : public TComponent {
public:
    using TComponent::TComponent;
    // Returns the owned list by reference, so the registered getter and the tests change the
    // holder's own list.
    TWideStringList& Lines() { return lines_; }
    std::string ClassName() const override { return "TListHolder"; }

private:
    TWideStringList lines_;
};

// The static is initialised by the lambda only once, so every test can call this and the class and
// its properties are registered a single time.
void RegisterListHolder() {
    static const bool registered = [] {
        RegisterClass<TListHolder>("TListHolder");
        // "Lines" is the holder's only property, and TComponent's properties come from the base.
        // The getter returns the list by reference, so reading fills it in place.
        RegisterPropInfos("TListHolder", "TComponent",
                          {ClassProp<TListHolder>("Lines", [](TListHolder& holder) -> TWideStringList& {
                              return holder.Lines();
                          })});
        return true;
    }();
    (void)registered;
}

// With no ancestor every stored property is written. With an ancestor only what differs from it is
// written.
std::string WriteHolder(TListHolder& holder, TListHolder* ancestor = nullptr) {
    TMemoryStream stream;
    TWriter(stream).WriteDescendent(holder, ancestor);
    return StreamBytes(stream);
}

void ReadHolder(TListHolder& holder, const std::string& bytes) {
    // The stream reads the string's bytes, which stay alive for the whole call.
    TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
    TReader(stream).ReadRootComponent(holder);
}

// A stream of a holder named "Holder" whose only property is "Lines.WideStrings" with the value
// bytes given (a type byte and its data).
std::string HolderStream(const std::string& value) {
    // Length-prefixed names follow the signature: 0x0B is 11 for "TListHolder", 6 for "Holder" and
    // 0x11 is 17 for "Lines.WideStrings". Two zero bytes close the holder.
    return std::string("TPF0" "\x0BTListHolder" "\x06Holder" "\x11Lines.WideStrings") + value + std::string("\0\0", 2);
}

TEST(WStrListFormStorage, FourHexDigitsPerUnitOfTheTextReadBackAsWritten) {
    RegisterListHolder();
    TListHolder holder;
    holder.SetName("Holder");
    holder.Lines().Add(u"a");
    holder.Lines().Add(u"\U0001F600");
    // Worked out by hand: the text "a" CR LF U+1F600 CR LF is seven units, 28 digits, an 8-bit
    // string value (type 6) of that length.
    const std::string expected = HolderStream("\x06\x1C" "0061000D000AD83DDE00000D000A");
    const std::string bytes = WriteHolder(holder);
    EXPECT_EQ(bytes, expected);

    TListHolder read;
    // Reading replaces what the list held rather than appending to it, so "replaced" is gone
    // afterwards.
    read.Lines().Add(u"replaced");
    ReadHolder(read, bytes);
    EXPECT_EQ(LinesOf(read.Lines()), (Lines{u"a", u"\U0001F600"}));
    // Writing the list that was read gives the same bytes again.
    EXPECT_EQ(WriteHolder(read), expected);

    // Digits in lower case are hexadecimal digits as well.
    TListHolder lower;
    // Twelve digits are three units: é, CR and LF.
    ReadHolder(lower, HolderStream("\x06\x0C" "00e9000d000a"));
    EXPECT_EQ(LinesOf(lower.Lines()), (Lines{u"\u00E9"}));

    // A text of more than 63 units takes a long string value (type 12, a 32-bit length), and a
    // sorted list reads its items back in order.
    TListHolder many;
    many.SetName("Holder");
    // Thirty letters from U+0430, each followed by CR LF, make 90 units and 360 (0x168) digits, so
    // the 32-bit length bytes are 68 01 00 00.
    for (int i = 0; i < 30; ++i) many.Lines().Add(WideString(1, char16_t(u'\u0430' + i)));
    const std::string manyBytes = WriteHolder(many);
    // The value starts at 41: 4 signature bytes, plus 12 for the class, 7 for the name and 18 for
    // the property name.
    EXPECT_EQ(manyBytes.substr(41, 5), std::string("\x0C\x68\x01\x00\x00", 5));   // 90 units, 360 digits
    TListHolder manyRead;
    // The letters were written in ascending code order, so a sorted list reads them back in the
    // same order and Equals holds.
    manyRead.Lines().SetSorted(true);
    ReadHolder(manyRead, manyBytes);
    EXPECT_TRUE(manyRead.Lines().Equals(many.Lines()));
}

TEST(WStrListFormStorage, StoredWhenItDiffersFromTheAncestor) {
    RegisterListHolder();
    auto listOf = [](std::initializer_list<const char16_t*> items) {
        auto list = std::make_unique<TWideStringList>();
        for (const char16_t* item : items) list->Add(item);
        return list;
    };
    UniWideStrings::TUniStringList otherFamily;   // same items, but a list of the other family
    otherFamily.Add(u"a");
    struct Case {
        const char* name;
        std::unique_ptr<TWideStringList> list;
        TPersistent* ancestor;
        bool stored;
    };
    auto sameItems = listOf({u"a"});
    auto otherItems = listOf({u"b"});
    auto noItems = listOf({});
    // A list is stored when it has items and no ancestor, or when it differs from its ancestor. A
    // case-only difference or an ancestor of the other family also counts as a difference.
    Case cases[] = {
        {"empty, no ancestor", listOf({}), nullptr, false},
        {"items, no ancestor", listOf({u"a"}), nullptr, true},
        {"same items as the ancestor", listOf({u"a"}), sameItems.get(), false},
        {"items that differ only in case", listOf({u"A"}), sameItems.get(), true},
        {"other items than the ancestor", listOf({u"a"}), otherItems.get(), true},
        {"empty like the ancestor", listOf({}), noItems.get(), false},
        {"emptied against an ancestor with items", listOf({}), sameItems.get(), true},
        {"an ancestor of the other family", listOf({u"a"}), &otherFamily, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        TWriter writer(stream);
        writer.SetAncestor(c.ancestor);
        // DefineProperties writes only when the list is stored, so a stream size above 0 shows
        // whether it was.
        c.list->DefineProperties(writer);
        EXPECT_EQ(stream.Size() > 0, c.stored);
    }

    // Through a whole form stream: the ancestor's list is the one the writer compares with.
    TListHolder holder, ancestor;
    holder.SetName("Holder");
    ancestor.SetName("Holder");
    holder.Lines().Add(u"x");
    ancestor.Lines().Add(u"x");
    // Equal to the ancestor's list, the property is left out of the form stream entirely.
    EXPECT_EQ(WriteHolder(holder, &ancestor).find("WideStrings"), std::string::npos);
    ancestor.Lines().Add(u"y");
    EXPECT_NE(WriteHolder(holder, &ancestor).find("WideStrings"), std::string::npos);
}

TEST(WStrListFormStorage, DamagedValuesLeaveTheListAsItWas) {
    RegisterListHolder();
    struct Case {
        const char* name;
        std::string value;
    };
    // The long-string lengths are little-endian 32-bit values: FF FF FF 7F is 2147483647 and FC FF
    // FF FF is −4, and each runs past the four digits given.
    const Case cases[] = {
        {"digits that are no whole group", std::string("\x06\x05" "00610", 7)},
        {"a digit that is not hexadecimal", std::string("\x06\x04" "00G1", 6)},
        {"a sign inside a group", std::string("\x06\x04" "-061", 6)},
        {"an integer in place of the string", std::string("\x02\x05", 2)},
        {"a string that runs past the stream", std::string("\x06\x08" "0061", 6)},
        {"a long string with a length past the stream", std::string("\x0C\xFF\xFF\xFF\x7F" "0061", 9)},
        {"a negative long-string length", std::string("\x0C\xFC\xFF\xFF\xFF" "0061", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = HolderStream(c.value);
        TListHolder holder;
        holder.Lines().Add(u"kept");
        // Each damaged value raises EReadError, and the item "kept" survives, so no partial text
        // replaces the list.
        EXPECT_THROW(ReadHolder(holder, bytes), EReadError);
        EXPECT_EQ(LinesOf(holder.Lines()), (Lines{u"kept"}));
    }
}

}  // namespace
