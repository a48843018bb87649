// The Unicode control set's string lists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "controls/UniWideStrings.h"
#include "testsupport/TestSupport.h"

namespace {

using UniWideStrings::DuplicateMode;
using UniWideStrings::TextCharSet;
using Lines = std::vector<std::u16string>;

// Copies the list's strings in order into a vector so whole lists compare with one EXPECT_EQ.
Lines LinesOf(const UniWideStrings::TWideStrings& list) {
    Lines lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

using testsupport::ReadFileText;
using testsupport::WriteFileText;

// Writes each UTF-16 unit as two bytes, low byte first; a surrogate pair stays two separate units.
std::string Utf16LE(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Same as Utf16LE with the high byte first.
std::string Utf16BE(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// Every break ends one line: CR LF, a lone CR, a lone LF and U+2028 each count, so "\r\r\n" yields
// an empty line in between. A break at the very end adds no empty line, and empty text gives no
// lines at all.
TEST(UniStringListText, SplitsLinesAtEveryBreak) {
    struct Case {
        std::u16string text;
        Lines lines;
    };
    const Case cases[] = {
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\r\r\nb", {u"a", u"", u"b"}},
        {u"a\u2028b", {u"a", u"b"}},
        {u"a\n", {u"a"}},
        {u"a\n\nb\r", {u"a", u"", u"b"}},
        {u"", {}},
        {u"\r\n", {u""}},
        {std::u16string(u"a\0b", 3), {u"a"}},   // a zero unit ends the text
    };
    TUniStringList list;
    for (const Case& c : cases) {
        list.SetTextStr(c.text);
        EXPECT_EQ(LinesOf(list), c.lines);
    }
    // GetTextStr writes CR LF after every line, the last included; GetText returns the same text
    // in a buffer the caller frees with WideBufFree.
    list.SetTextStr(u"x\ny");
    EXPECT_EQ(list.GetTextStr(), u"x\r\ny\r\n");
    char16_t* text = list.GetText();
    EXPECT_EQ(std::u16string(text), u"x\r\ny\r\n");
    WideBufFree(text);
}

// Four files with the same lines: UTF-16LE, UTF-16BE, UTF-8 (each with its mark) and plain text.
TEST(UniStringListFiles, LoadByByteOrderMark) {
    // The mark picks the encoding and is dropped from the first line; a file without one is read
    // as plain text and here decodes to the same lines, and LastFileCharSet reports which reading
    // was used.
    testsupport::TempDir dir;
    const std::u16string text = u"Gr\u00FC\u00DFe\r\n\u263A \U0001F600\r\nlast";
    const Lines expected = {u"Gr\u00FC\u00DFe", u"\u263A \U0001F600", u"last"};
    struct Case {
        const char* name;
        std::string bytes;
        TextCharSet charSet;
    };
    const Case cases[] = {
        {"le.txt", "\xFF\xFE" + Utf16LE(text), TextCharSet::tcsUtf16LE},
        {"be.txt", "\xFE\xFF" + Utf16BE(text), TextCharSet::tcsUtf16BE},
        {"utf8.txt", "\xEF\xBB\xBF" + WideToUtf8(text), TextCharSet::tcsUtf8},
        {"ansi.txt", WideToUtf8(text), TextCharSet::tcsAnsi},
    };
    for (const Case& c : cases) {
        WriteFileText(dir.File(c.name), c.bytes);
        TUniStringList list;
        list.LoadFromFile(Utf8ToWide(dir.File(c.name)));
        EXPECT_EQ(LinesOf(list), expected) << c.name;
        EXPECT_EQ(list.LastFileCharSet(), c.charSet) << c.name;
    }
}

// A file holding only a mark loads as no lines; a file starting with two of the three UTF-8 mark
// bytes is plain text and decodes to one U+FFFD.
TEST(UniStringListFiles, LoadShortAndOddFiles) {
    testsupport::TempDir dir;
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"\xFF\xFE", {}},
        {"x", {u"x"}},                                   // too short for a mark: ANSI
        {std::string("\xFF\xFE" "a\0b\0c", 7), {u"ab"}},   // the odd last byte is ignored
        {std::string("\xFE\xFF\0a\0\r\0\n\0b\x01", 11), {u"a", u"b"}},
        {"\xEF\xBB", {u"\uFFFD"}},                        // half a mark is ANSI text
    };
    for (const Case& c : cases) {
        WriteFileText(dir.File("f.txt"), c.bytes);
        TUniStringList list;
        list.LoadFromFile(Utf8ToWide(dir.File("f.txt")));
        EXPECT_EQ(LinesOf(list), c.lines);
    }
    TUniStringList list;
    // A file that cannot be opened raises EFOpenError.
    EXPECT_THROW(list.LoadFromFile(Utf8ToWide(dir.File("missing.txt"))), EFOpenError);
}

// SaveToFile writes UTF-16LE with its mark, the mark alone for an empty list, and ends each line
// with CR LF.
TEST(UniStringListFiles, SaveAsUtf16LEWithMarkAndCrLf) {
    testsupport::TempDir dir;
    const std::string name = dir.File("\u00E9crit.txt");
    TUniStringList list;
    list.SaveToFile(Utf8ToWide(name));
    EXPECT_EQ(ReadFileText(name), "\xFF\xFE");

    list.Add(u"a");
    list.Add(u"b");
    list.SaveToFile(Utf8ToWide(name));
    EXPECT_EQ(ReadFileText(name), std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14));

    // Surrogate pairs and characters of every plane survive a save and a load.
    list.Clear();
    list.Add(u"\U0001F600 \U0001D11E");
    list.Add(u"\u4E2D\u6587 \u0416");
    list.SaveToFile(Utf8ToWide(name));
    testsupport::KeepArtifact(name, "uni-strings-utf16le.txt");
    EXPECT_EQ(ReadFileText(name), "\xFF\xFE" + Utf16LE(u"\U0001F600 \U0001D11E\r\n\u4E2D\u6587 \u0416\r\n"));
    TUniStringList loaded;
    loaded.LoadFromFile(Utf8ToWide(name));
    EXPECT_TRUE(loaded.Equals(list));
    // iconv picks the byte order from the mark and must give the same characters as UTF-8.
    if (testsupport::HaveTool("iconv")) {   // another decoder reads the same text
        std::string output;
        ASSERT_EQ(testsupport::RunCommand("iconv -f UTF-16 -t UTF-8 '" + name + "'", &output), 0);
        EXPECT_EQ(output, "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E\r\n\xE4\xB8\xAD\xE6\x96\x87 \xD0\x96\r\n");
    }
}

// Sorted order ignores case, so Apple comes before banana, and a case-only variant such as "FIG"
// is not added. Find on a miss returns false and sets the index where the string would go: 2 for
// "cherry", between banana and fig.
TEST(UniStringListSorted, FindsAndHandlesDuplicates) {
    TUniStringList list;
    list.SetSorted(true);
    for (const char16_t* s : {u"pear", u"Apple", u"fig", u"banana"}) list.Add(s);
    EXPECT_EQ(LinesOf(list), (Lines{u"Apple", u"banana", u"fig", u"pear"}));
    const int count = list.Count();
    EXPECT_EQ(list.AddObject(u"FIG", nullptr), 2);   // dmIgnore: the existing index
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(list.IndexOf(u"BANANA"), 1);
    EXPECT_EQ(list.IndexOf(u"cherry"), -1);
    int index = -1;
    EXPECT_FALSE(list.Find(u"cherry", index));
    EXPECT_EQ(index, 2);

    // dmError throws on an equal string; dmAccept lets "Fig" in beside "fig", and Find then
    // reports the first of the run.
    list.SetDuplicates(DuplicateMode::dmError);
    try {
        list.Add(u"fig");
        ADD_FAILURE();
    } catch (const EStringListError& error) {
        EXPECT_STREQ(error.what(), "String list does not allow duplicates");
    }
    list.SetDuplicates(DuplicateMode::dmAccept);
    list.Add(u"Fig");
    EXPECT_EQ(list.Count(), count + 1);
    EXPECT_TRUE(list.Find(u"fig", index));
    EXPECT_EQ(index, 2);   // the first of the equal run

    // A sorted list refuses to set or insert a string at a chosen index.
    EXPECT_THROW(list.Put(0, u"x"), EStringListError);
    EXPECT_THROW(list.Insert(0, u"x"), EStringListError);

    // Turning on case sensitivity re-sorts the list, and Find then locates "Fig" by exact case.
    list.SetCaseSensitive(true);   // sorted again: lower case first among equal letters
    EXPECT_TRUE(list.Find(u"Fig", index));
    EXPECT_EQ(list[index], u"Fig");
}

// IndexOfName compares the part before the first '=' ignoring case; a line with no '=' has an
// empty name and does not match.
TEST(UniStringListUnsorted, SearchesIgnoringCaseAndChecksIndexes) {
    TUniStringList list;
    list.SetTextStr(u"abc\r\nKey=Value\r\nplain\r\nkey2=x=y");
    EXPECT_EQ(list.IndexOf(u"ABC"), 0);
    EXPECT_EQ(list.IndexOfName(u"KEY"), 1);
    EXPECT_EQ(list.IndexOfName(u"plain"), -1);
    EXPECT_EQ(list.Names(3), u"key2");
    EXPECT_EQ(list.Names(2), u"");

    list.Sort();
    EXPECT_EQ(LinesOf(list), (Lines{u"abc", u"Key=Value", u"key2=x=y", u"plain"}));
    // Exchange(0, 3) gives plain, Key=Value, key2=x=y, abc; Move(0, 2) then takes plain out and
    // puts it back at index 2.
    list.Exchange(0, 3);
    list.Move(0, 2);
    EXPECT_EQ(LinesOf(list), (Lines{u"Key=Value", u"key2=x=y", u"plain", u"abc"}));

    try {
        list.Exchange(0, 5);
        ADD_FAILURE();
    } catch (const EStringListError& error) {
        // Index 5 is out of range for four items and is named in the message.
        EXPECT_STREQ(error.what(), "List index out of bounds (5)");
    }
    EXPECT_THROW(list.Get(-1), EStringListError);
    EXPECT_THROW(list.Delete(4), EStringListError);
    // Insert accepts Count, here 4, to append at the end; with five items a capacity of 2 is
    // refused.
    EXPECT_NO_THROW(list.Insert(4, u"end"));
    EXPECT_THROW(list.SetCapacity(2), EStringListError);
}

// Outside an update each change fires OnChanging and OnChange once; between BeginUpdate and
// EndUpdate the adds fire nothing, and EndUpdate sends a single OnChange and no OnChanging.
TEST(UniStringListEvents, UpdateBracketFiresOneChangeAndNoChanging) {
    TUniStringList list;
    int changes = 0, changings = 0;
    list.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
    };
    list.OnChanging = [&](TObject*) { ++changings; };
    list.Add(u"a");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changings, 1);
    changes = changings = 0;
    list.BeginUpdate();
    list.Add(u"b");
    list.Add(u"c");
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changings, 0);
}

// The framework list holds UTF-8 bytes, which Assign turns into wide text and, the other way, back
// into bytes.
TEST(UniStringListAssign, ConvertsToAndFromFrameworkLists) {
    TStringList ansi;
    ansi.Add("\xC3\xA9t\xC3\xA9");
    ansi.Add("b");
    TUniStringList wide;
    wide.Assign(ansi);
    EXPECT_EQ(LinesOf(wide), (Lines{u"\u00E9t\u00E9", u"b"}));
    wide.Add(u"\u263A");
    TStringList back;
    back.Assign(wide);   // the framework list asks the wide list to assign itself
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back[2], "\xE2\x98\xBA");

    TUniStringList copy;
    copy.SetDelimiter(u';');
    copy.Assign(wide);
    EXPECT_TRUE(copy.Equals(wide));
    // After Assign the ';' set before is gone, so the delimiter comes along with the assigned
    // list.
    EXPECT_EQ(copy.Delimiter(), u',');

    // The 8-bit view converts through its code page.
    auto& view = wide.AnsiStrings();
    // Until a code page is set the view gives UTF-8 bytes; after SetAdapterCodePage(1252) both
    // reads and adds go through that code page.
    EXPECT_EQ(view.Count(), 3);
    EXPECT_EQ(view[0], "\xC3\xA9t\xC3\xA9");
    view.SetAdapterCodePage(1252);
    EXPECT_EQ(view[0], "\xE9t\xE9");
    view.Add("\x80");
    EXPECT_EQ(wide[3], u"\u20AC");
    TMemoryStream stream;
    // SaveToStreamCP writes each line in the given code page with CR LF after every line, and
    // characters that page lacks become '?'.
    view.SaveToStreamCP(stream, 1251);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())),
              "?t?\r\nb\r\n?\r\n\x88\r\n");
    TStringList replacement;
    replacement.Add("x");
    // SetAnsiStrings replaces every line of the wide list with the converted lines of the 8-bit
    // list.
    wide.SetAnsiStrings(replacement);
    EXPECT_EQ(LinesOf(wide), (Lines{u"x"}));
}

}  // namespace
