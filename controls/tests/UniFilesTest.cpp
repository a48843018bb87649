// File names, folder searches, UTF-16 file streams and component companions.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "controls/UniClasses.h"
#include "controls/UniSysUtils.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::WriteFileText;

// The raw names in a folder, as the file system holds them.
std::set<std::string> NamesOnDisk(const std::string& folder) {
    // Reads the folder through the POSIX directory calls, so names are compared as the file system
    // stores them rather than through the functions under test; a folder that cannot be opened
    // gives an empty set, and "." and ".." are included.
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Each case gives a name, the new extension, and the expected replaced name, folder part and name
// part.
TEST(UniFileNames, SplitAndReplaceExtensions) {
    struct Case {
        std::u16string name, ext, replaced, path, nameOnly;
    };
    // A dot inside a folder name is no extension, so "/x.y/movie" gets ".swf" appended; "a.b.gif"
    // replaces only the last extension; "/dir/" has an empty name part, so the extension lands
    // right after the slash.
    const Case cases[] = {
        {u"movie", u".swf", u"movie.swf", u"", u"movie"},
        {u"/x.y/movie", u".swf", u"/x.y/movie.swf", u"/x.y/", u"movie"},
        {u"a.b.gif", u".swf", u"a.b.swf", u"", u"a.b.gif"},
        {u"/dir/", u".swf", u"/dir/.swf", u"/dir/", u""},
        {u"/d/\u00E9t\u00E9.png", u".html", u"/d/\u00E9t\u00E9.html", u"/d/", u"\u00E9t\u00E9.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideReplaceExt(c.name, c.ext), c.replaced);
        EXPECT_EQ(WidePathOf(c.name), c.path);
        EXPECT_EQ(WideNameOf(c.name), c.nameOnly);
    }
    // The result is one-based: in "a/b.c" the last delimiter is the '.' at index 3, giving 4.
    EXPECT_EQ(WideLastDelimiter(u"./", u"a/b.c"), 4u);
    // The explicit lengths keep the embedded null characters; a result of 0 means no delimiter was
    // found.
    EXPECT_EQ(WideLastDelimiter(std::u16string(u"x\0", 2), std::u16string(u"a\0b", 3)), 0u);   // 0 never matches
}

TEST(UniFileNames, ExpandNameGivesLongPathsWhole) {
    EXPECT_EQ(WideExpandName(u"/a/b/../c/./d"), u"/a/c/d");
    // The path is built past 700 code units, so the expansion has to return it in full.
    std::u16string deep = u"/";
    while (deep.size() < 700) deep += u"\u00E9l\u00E9ment/";
    const std::u16string expanded = WideExpandName(deep + u"x/../file");
    EXPECT_EQ(expanded, deep + u"file");
    // The full path needs 8 units plus a terminator; with room for only 8 the buffer gets an empty
    // string and the call returns 9, while with room for 16 it returns the length 8 and points
    // filePart at the last segment.
    char16_t small[8];
    EXPECT_EQ(WideGetFullPathName(u"/abc/def", 8, small, nullptr), 9u);   // size needed
    EXPECT_EQ(small[0], 0);
    char16_t* filePart = nullptr;
    char16_t fits[16];
    EXPECT_EQ(WideGetFullPathName(u"/abc/def", 16, fits, &filePart), 8u);
    ASSERT_NE(filePart, nullptr);
    EXPECT_EQ(std::u16string(filePart), u"def");
}

TEST(UniFileSearch, FollowsAttributesAndPatterns) {
    testsupport::TempDir dir;
    const std::u16string folder = Utf8ToWide(dir.Path());
    WriteFileText(dir.File("b.ini"), "12345");
    WriteFileText(dir.File("A.INI"), "");
    WriteFileText(dir.File("\xC3\xA9t\xC3\xA9 \xE2\x98\xBA.ini"), "x");
    WriteFileText(dir.File(".hidden.ini"), "");
    WriteFileText(dir.File("c.txt"), "");
    ::mkdir(dir.File("sub.ini").c_str(), 0755);

    // Runs the start and continue calls until a nonzero code ends the search, then checks that
    // WideFindEnd leaves the handle invalid.
    auto search = [&](const std::u16string& pattern, int32_t attr) {
        std::set<std::u16string> found;
        TWideSearchRec rec;
        for (uint32_t code = WideFindStart(folder + pattern, attr, rec); code == 0; code = WideFindContinue(rec))
            found.insert(rec.Name);
        WideFindEnd(rec);
        EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);
        return found;
    };
    using Names = std::set<std::u16string>;
    // With no attributes only plain files match: the folder "sub.ini" needs faDirectory and the
    // dot-named ".hidden.ini" needs faHidden.
    EXPECT_EQ(search(u"*.ini", 0), (Names{u"b.ini", u"A.INI", u"\u00E9t\u00E9 \u263A.ini"}));
    EXPECT_EQ(search(u"*.ini", faDirectory), (Names{u"b.ini", u"A.INI", u"\u00E9t\u00E9 \u263A.ini", u"sub.ini"}));
    EXPECT_EQ(search(u"*.ini", faHidden), (Names{u"b.ini", u"A.INI", u"\u00E9t\u00E9 \u263A.ini", u".hidden.ini"}));
    // "?" matches exactly one character, so only the one-letter stems match, whatever their
    // extension.
    EXPECT_EQ(search(u"?.*", 0), (Names{u"b.ini", u"A.INI", u"c.txt"}));
    const Names withFolders = search(u"*", faDirectory);
    // A folder search with "*" also reports the "." and ".." entries.
    EXPECT_EQ(withFolders.count(u"."), 1u);
    EXPECT_EQ(withFolders.count(u".."), 1u);
    EXPECT_EQ(withFolders.count(u"sub.ini"), 1u);
    // "*.*" without attributes gives the four visible plain files.
    EXPECT_EQ(search(u"*.*", 0).size(), 4u);
    EXPECT_TRUE(search(u"*.none", 0).empty());

    TWideSearchRec rec;
    ASSERT_EQ(WideFindStart(folder + u"B.INI", 0, rec), 0u);   // case is ignored
    // Size is the byte count of the written text "12345", so 5.
    EXPECT_EQ(rec.Size, 5);
    EXPECT_EQ(rec.Attr & faDirectory, 0);
    EXPECT_NE(rec.Time, 0);
    // A search for one exact name ends after its single match with ERROR_NO_MORE_FILES.
    EXPECT_EQ(WideFindContinue(rec), ERROR_NO_MORE_FILES);
    WideFindEnd(rec);
    WideFindEnd(rec);   // closing a closed search is harmless
    // No match in an existing folder gives ERROR_FILE_NOT_FOUND; a missing folder is only required
    // to give a nonzero code.
    EXPECT_EQ(WideFindStart(folder + u"*.none", 0, rec), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(WideFindStart(folder + u"missing/*", 0, rec), 0u);

    EXPECT_TRUE(WideIsFile(folder + u"\u00E9t\u00E9 \u263A.ini"));
    EXPECT_FALSE(WideIsFile(folder + u"sub.ini"));
    EXPECT_TRUE(WideIsDirectory(folder + u"sub.ini"));
    EXPECT_FALSE(WideIsDirectory(folder + u"missing"));
    // A missing path reports attributes of -1, and a dot-named file carries faHidden.
    EXPECT_EQ(WideFileAttributes(folder + u"missing"), -1);
    EXPECT_NE(WideFileAttributes(folder + u".hidden.ini") & faHidden, 0);
}

TEST(UniFileHandles, OpenByModeAndReportErrors) {
    testsupport::TempDir dir;
    const std::u16string name = Utf8ToWide(dir.Path()) + u"\u65E5\u672C \U0001F600.bin";
    const THandle created = WideFileCreate(name);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(created));
    // The created file must appear in the raw listing under the byte name given, not only be
    // reachable through the UTF-16 calls.
    EXPECT_EQ(NamesOnDisk(dir.Path()).count("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.bin"), 1u);

    const THandle reading = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_NE(reading, INVALID_HANDLE_VALUE);
    CloseHandle(reading);
    EXPECT_EQ(WideFileOpen(name, 3), INVALID_HANDLE_VALUE);      // no such access
    EXPECT_EQ(WideFileOpen(name, 0x50), INVALID_HANDLE_VALUE);   // no such sharing
    // A folder name cannot be opened as a file.
    EXPECT_EQ(WideFileOpen(Utf8ToWide(dir.Path()), fmOpenRead), INVALID_HANDLE_VALUE);   // a folder
    // Resetting the last error first shows that ERROR_FILE_NOT_FOUND comes from this failed open.
    SetLastError(0);
    EXPECT_EQ(WideFileOpen(name + u"x", fmOpenRead), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // CheckNonZero throws EOSError for 0 and returns any other value unchanged.
    EXPECT_THROW(CheckNonZero(0), EOSError);
    EXPECT_EQ(CheckNonZero(7), 7);
}

// A known code gives the system's message and an unknown one a text naming the code; a module
// message is trimmed of surrounding spaces and the line break, and the fallback names the module
// instead of the system.
TEST(UniErrorTexts, NameTheCodeWhenThereIsNoMessage) {
    EXPECT_EQ(WideSysErrorText(ERROR_FILE_NOT_FOUND), u"No such file or directory");
    EXPECT_EQ(WideSysErrorText(987654), u"Unspecified error (987654) from system.");
    TResourceModule module;
    module.AddMessage(5, u"  Five.\r\n");
    EXPECT_EQ(WideModuleErrorText(u"mod", &module, 5), u"Five.");
    EXPECT_EQ(WideModuleErrorText(u"mod", &module, 6), u"Unspecified error (6) from mod.");
}

TEST(UniFileStream, OpensByUtf16NameAndNamesTheFullPathInErrors) {
    testsupport::TempDir dir;
    const std::u16string name = Utf8ToWide(dir.Path()) + u"\u0416\u0443\u0440\u043D\u0430\u043B.dat";
    {
        // The block closes the stream before the name is checked on disk and reopened for reading.
        TUniFileStream stream(name, fmCreate);
        stream.WriteBuffer("abc", 3);
    }
    EXPECT_EQ(NamesOnDisk(dir.Path()).count("\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.dat"), 1u);
    {
        TUniFileStream stream(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(stream.Size(), 3);
    }
    // Opening a missing relative name must throw EFOpenError whose message quotes the expanded
    // path; a leading '/' after the quote shows the name was made absolute.
    try {
        TUniFileStream stream(u"missing-\u00E9.txt", fmOpenRead | fmShareDenyWrite);
        ADD_FAILURE();
    } catch (const EFOpenError& error) {
        const std::string expected = "\"" + WideToUtf8(WideExpandName(u"missing-\u00E9.txt")) + "\"";
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        EXPECT_EQ(expected[1], '/');
    }
    // Creating inside a missing folder raises EFCreateError, and a mode with an unknown access
    // value raises EFOpenError.
    EXPECT_THROW(TUniFileStream(Utf8ToWide(dir.Path()) + u"no/such/folder/x", fmCreate), EFCreateError);
    EXPECT_THROW(TUniFileStream(name, 0x0003), EFOpenError);
}

// ---------------------------------------------------------------------------------------------
// Companions

TEST(UniComponentHelpers, AreFoundInAnyInsertionOrderAndLeaveWithTheirComponent) {
    TComponentHelperList list(true);
    int index = -1;
    EXPECT_EQ(FindComponentHelper(list, nullptr), nullptr);
    EXPECT_FALSE(FindComponentHelperIndex(list, nullptr, index));
    // A failed lookup in an empty list still sets the index, to 0.
    EXPECT_EQ(index, 0);

    auto first = std::make_unique<TComponent>();
    auto second = std::make_unique<TComponent>();
    auto third = std::make_unique<TComponent>();
    // Helpers are created out of order; the loop below checks the list stays sorted by component
    // address, so lookups find each helper whatever the creation order.
    TWideComponentHelper* helperOfSecond = TWideComponentHelper::CreateHelper(second.get(), list);
    TWideComponentHelper* helperOfThird = TWideComponentHelper::CreateHelper(third.get(), list);
    TWideComponentHelper* helperOfFirst = TWideComponentHelper::CreateHelper(first.get(), list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(FindComponentHelper(list, first.get()), helperOfFirst);
    EXPECT_EQ(FindComponentHelper(list, second.get()), helperOfSecond);
    EXPECT_EQ(FindComponentHelper(list, third.get()), helperOfThird);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(reinterpret_cast<intptr_t>(list[i - 1]->Component()), reinterpret_cast<intptr_t>(list[i]->Component()));
    // A second helper for the same component throws EUniInternalError.
    EXPECT_THROW(TWideComponentHelper::CreateHelper(first.get(), list), EUniInternalError);

    second.reset();   // its companion frees itself and leaves the list
    // The remaining helpers stay findable after one leaves.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(helperOfSecond), -1);
    EXPECT_EQ(FindComponentHelper(list, first.get()), helperOfFirst);

    // Constructing a helper directly throws with a fixed message; helpers are made through
    // CreateHelper.
    try {
        TWideComponentHelper helper(nullptr);
        ADD_FAILURE();
    } catch (const EUniInternalError& error) {
        EXPECT_STREQ(error.what(), "UNI Internal Error: TWideComponentHelper.Create should never be encountered.");
    }
}

}  // namespace
