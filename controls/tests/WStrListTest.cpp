// The second UTF-16 string list family.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "controls/WStrList.h"
#include "testsupport/TestSupport.h"

namespace {

using WStrList::TWideStringList;
using Lines = std::vector<std::u16string>;

Lines LinesOf(const WStrList::TWideStrings& list) {
    Lines lines;
    for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list[i]);
    return lines;
}

std::string StreamBytes(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(WStrListSorted, SortsNamesIgnoringCaseAndKeepsOneOfEqualNames) {
    TWideStringList list;
    list.SetSorted(true);
    for (const char16_t* name : {u"b.ini", u"A.ini", u"c.ini", u"B.INI", u"\u0416\u0443\u0440.ini", u"\u00E9t\u00E9.ini"})
        list.Add(name);
    EXPECT_EQ(LinesOf(list), (Lines{u"A.ini", u"b.ini", u"c.ini", u"\u00E9t\u00E9.ini", u"\u0416\u0443\u0440.ini"}));
    EXPECT_EQ(list.IndexOf(u"C.INI"), 2);
    TWideStringList emoji;   // names that differ only outside the first plane stay apart
    emoji.SetSorted(true);
    emoji.Add(u"\U0001F601.ini");
    emoji.Add(u"\U0001F600.ini");
    EXPECT_EQ(LinesOf(emoji), (Lines{u"\U0001F600.ini", u"\U0001F601.ini"}));
    EXPECT_EQ(list.IndexOf(u"d.ini"), -1);
    EXPECT_THROW(list.Insert(0, u"x"), EStringListError);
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
    EXPECT_EQ(StreamBytes(saved), std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14));

    struct Case {
        std::string bytes;
        Lines lines;
    };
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
        stream.SetPosition(0);
        TWideStringList loaded;
        loaded.LoadFromStream(stream);
        EXPECT_EQ(LinesOf(loaded), c.lines);
    }
}

TEST(WStrListFiles, RoundTripNamesOutsideTheAnsiCodePage) {
    testsupport::TempDir dir;
    const std::string name = dir.File("\u65E5\u672C.lst");
    TWideStringList list;
    list.Add(u"\u65E5\u672C\u8A9E \U0001F600");
    list.Add(u"\u0416");
    list.SaveToFile(name);
    TWideStringList loaded;
    loaded.LoadFromFile(Utf8ToWide(name));
    EXPECT_TRUE(loaded.Equals(list));
    EXPECT_EQ(loaded[0], u"\u65E5\u672C\u8A9E \U0001F600");
    EXPECT_THROW(loaded.LoadFromFile(dir.File("missing")), EFOpenError);
}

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
    EXPECT_EQ(events, "<>");
    try {
        list.Exchange(0, 5);
        ADD_FAILURE();
    } catch (const EStringListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (5)");
    }
}

TEST(WStrListAsFrameworkList, StandsWhereAnEightBitListIsExpected) {
    TWideStringList list;
    list.Add(u"\u00E9t\u00E9");
    TStrings& framework = list;
    EXPECT_EQ(framework.Count(), 1);
    EXPECT_EQ(framework[0], "\xC3\xA9t\xC3\xA9");
    framework.Add("\xE2\x98\xBA");
    EXPECT_EQ(list[1], u"\u263A");
    EXPECT_EQ(framework.IndexOf("\xC3\x89T\xC3\x89"), 0);   // the locale comparison ignores case

    TStringList ansi;
    ansi.Assign(list);
    EXPECT_EQ(ansi.Text(), "\xC3\xA9t\xC3\xA9\r\n\xE2\x98\xBA\r\n");
    TWideStringList back;
    back.Assign(ansi);
    EXPECT_TRUE(back.Equals(list));
    char16_t* text = back.GetText();
    EXPECT_EQ(std::u16string(text), u"\u00E9t\u00E9\r\n\u263A\r\n");
    WideBufFree(text);
    back.Move(1, 0);
    EXPECT_EQ(LinesOf(back), (Lines{u"\u263A", u"\u00E9t\u00E9"}));
}

}  // namespace
