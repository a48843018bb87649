// URL-encoded variables and the rule of where a movie may read files from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "player/media/SWFPlayerLoadFormats.h"
#include "player/tests/LoadSeeds.h"
#include "testsupport/TestSupport.h"

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

TEST(LoadFormats, URLVariables) {
    struct TCase {
        std::string Text;
        TPairs Pairs;
    } cases[] = {
        {"a=1&b=two+words&c=%26%3D%2b", {{"a", "1"}, {"b", "two words"}, {"c", "&=+"}}},
        // UTF-8 bytes come through as they are, escaped or not.
        {"name=%C3%A9t%C3%A9&x=\xC3\xA9", {{"name", "\xC3\xA9t\xC3\xA9"}, {"x", "\xC3\xA9"}}},
        // A name twice stays twice, in order; no '=' is an empty value; empty names and pairs go.
        {"a=1&a=2&flag&&=lost&b==x", {{"a", "1"}, {"a", "2"}, {"flag", ""}, {"b", "=x"}}},
        // Broken escapes stay as written; line ends stay in the value.
        {"p=50%&q=%zz%4&r=line\r\n", {{"p", "50%"}, {"q", "%zz%4"}, {"r", "line\r\n"}}},
        {"", {}},
        {"%61%3d=v", {{"a=", "v"}}},
    };
    int seed = 0;
    for (const TCase& c : cases) {
        EXPECT_EQ(DecodeURLVariables(c.Text), c.Pairs) << c.Text;
        loadseeds::Keep(loadseeds::URLVariables, "vars-" + std::to_string(seed++), c.Text);
    }
}

TEST(LoadFormats, URLVariablesOfHostileSizeStayLinear) {
    // A megabyte of separators and of one long value: bounded by the input.
    EXPECT_TRUE(DecodeURLVariables(std::string(1 << 20, '&')).empty());
    const TPairs one = DecodeURLVariables("v=" + std::string(1 << 20, '+'));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].second, std::string(1 << 20, ' '));
}

// Loaded Unicode text: the byte-order marks, and bytes of other code pages read by the sums of
// the UTF-8 sequences their lead bytes announce.
TEST(LoadFormats, LoadedTextAsUnicode) {
    struct TCase {
        std::string Bytes;
        std::string Text;
    } cases[] = {
        {"a=\xC3\xA9\xE7\x89\x87", "a=\xC3\xA9\xE7\x89\x87"},
        {"\xEF\xBB\xBF" "a=1", "a=1"},
        {std::string("\xFF\xFE" "a\0=\0\xE9\0\x3D\xD8\x00\xDE" "b", 13), "a=\xC3\xA9\xF0\x9F\x98\x80"},
        {std::string("\xFE\xFF\0a\x67\x07\xD8\x3D", 8), "a\xE6\x9C\x87\xED\xA0\xBD"},
        // Latin-1 "ÄÖÜ ß - ok Ä": C4 D6 is U+0156, DC and DF take the spaces after them, the
        // last C4 has nothing to take.
        {"\xC4\xD6\xDC \xDF - ok \xC4", "\xC5\x96\xDA\xA0\xDD\xA0- ok "},
        // Shift-JIS bytes: a continuation byte alone is its own value.
        {"\x95\xD0\x89\xBC", "\xC2\x95\xD0\x89\xC2\xBC"},
        {"\xE9t\xE9", "\xE8\xB5\xA9"},
        // A sum beyond Unicode, and a lead byte with less than it announces.
        {"\xC0 x", "\xEF\xBF\xBDx"},
        {"ab\xF0\x9F\x98", "ab"},
    };
    for (const TCase& c : cases) EXPECT_EQ(LoadedTextToUtf8(c.Bytes), c.Text) << c.Bytes;
}

TEST(LoadFormats, MovieFilesOnlyFromTheMovieFolder) {
    const std::string folder = "/home/u/movies/show";
    struct TCase {
        std::string Url;
        std::string Path;   // "" when refused
    } cases[] = {
        {"data.txt", "/home/u/movies/show/data.txt"},
        {"./sub/../sub/vars.txt?x=1#top", "/home/u/movies/show/sub/vars.txt"},
        {"sub\\clip.swf", "/home/u/movies/show/sub/clip.swf"},
        {"my%20file.xml", "/home/u/movies/show/my file.xml"},
        {"file:///home/u/movies/show/a.swf", "/home/u/movies/show/a.swf"},
        {"FILE://localhost/home/u/movies/show/b/c.jpg", "/home/u/movies/show/b/c.jpg"},
        {"/home/u/movies/show/d.mp3", "/home/u/movies/show/d.mp3"},
        // Refused: other schemes and hosts, drive letters, places outside, escapes, nothing.
        {"http://example.com/a.txt", ""},
        {"https://example.com/a.txt", ""},
        {"javascript:alert(1)", ""},
        {"C:\\movies\\a.swf", ""},
        {"file://server/share/a.swf", ""},
        {"file:///etc/passwd", ""},
        {"/etc/passwd", ""},
        {"/home/u/movies/showtime/a.swf", ""},
        {"/home/u/movies/show", ""},
        {"../secret.txt", ""},
        {"sub/../../secret.txt", ""},
        {"%2e%2e/secret.txt", ""},
        {"..\\secret.txt", ""},
        {"a.txt%00.swf", ""},
        {"", ""},
        {".", ""},
    };
    int seed = 0;
    for (const TCase& c : cases) {
        loadseeds::Keep(loadseeds::MovieFile, "path-" + std::to_string(seed++), c.Url);
        std::string path = "unchanged";
        EXPECT_EQ(ResolveMovieFile(folder, c.Url, path), !c.Path.empty()) << c.Url;
        if (!c.Path.empty()) {
            EXPECT_EQ(path, c.Path) << c.Url;
        }
    }
    // A movie loaded from memory has no folder and reads nothing.
    std::string path;
    EXPECT_FALSE(ResolveMovieFile("", "data.txt", path));
    // A folder given with a trailing slash or dots is the same folder.
    ASSERT_TRUE(ResolveMovieFile("/m/./show/", "a.txt", path));
    EXPECT_EQ(path, "/m/show/a.txt");
}

TEST(LoadFormats, LinkedFilesReadOnlyWhereTheirRealPlaceIsInsideTheFolder) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const std::string top = dir.Path();
    fs::create_directories(top + "show/sub");
    fs::create_directories(top + "elsewhere");
    const auto write = [&](const std::string& Name, const std::string& Text) { std::ofstream(top + Name) << Text; };
    write("show/inside.txt", "in");
    write("show/sub/deep.txt", "deep");
    write("secret.txt", "secret");
    write("elsewhere/secret.txt", "far");
    ASSERT_EQ(mkfifo((top + "show/pipe").c_str(), 0600), 0);
    const std::pair<const char*, std::string> links[] = {
        {"show/rel-in.txt", "inside.txt"},         {"show/abs-in.txt", top + "show/sub/deep.txt"},
        {"show/sublink", "sub"},                   {"show/self", "."},
        {"show/sub/up.txt", "../inside.txt"},      {"show/rel-out.txt", "../secret.txt"},
        {"show/abs-out.txt", top + "secret.txt"},  {"show/outdir", "../elsewhere"},
        {"show/absdir", top + "elsewhere"},        {"show/chain.txt", "rel-out.txt"},
        {"show/loop.txt", "loop.txt"},             {"show/dangling.txt", "gone.txt"},
        {"showlink", "show"},
    };
    for (const auto& [name, target] : links) fs::create_symlink(target, top + name);
    struct TCase {
        const char* Url;
        const char* Bytes;   // nullptr when refused
    } cases[] = {
        {"inside.txt", "in"},
        {"rel-in.txt", "in"},
        {"abs-in.txt", "deep"},
        {"sublink/deep.txt", "deep"},
        {"self/self/inside.txt", "in"},
        {"sub/up.txt", "in"},
        {"rel-out.txt", nullptr},
        {"abs-out.txt", nullptr},
        {"outdir/secret.txt", nullptr},
        {"absdir/secret.txt", nullptr},
        {"chain.txt", nullptr},
        {"loop.txt", nullptr},
        {"dangling.txt", nullptr},
        {"missing.txt", nullptr},
        {"sub", nullptr},
        {"pipe", nullptr},   // refused, not waited on
    };
    // The movie's folder named directly and through a link to it: the same files, the same refusals.
    for (const std::string& folder : {top + "show/", top + "showlink"}) {
        for (const TCase& c : cases) {
            std::string path, real, bytes = "unchanged";
            ASSERT_TRUE(ResolveMovieFile(folder, c.Url, path)) << c.Url;
            const bool read = ReadFileInFolder(folder, path, 1024, real, bytes);
            EXPECT_EQ(read, c.Bytes != nullptr) << folder << " " << c.Url;
            EXPECT_EQ(bytes, c.Bytes ? c.Bytes : "") << folder << " " << c.Url;
        }
        std::string real, bytes;
        ASSERT_TRUE(ReadFileInFolder(folder, folder + "/abs-in.txt", 1024, real, bytes));
        EXPECT_EQ(real, fs::canonical(top + "show/sub/deep.txt").string());
        // A file larger than the bound is not read.
        EXPECT_FALSE(ReadFileInFolder(folder, folder + "/sub/deep.txt", 3, real, bytes));
    }
    // The folder's own files only: not the folder, nor the folder through a link to it.
    std::string real, bytes;
    EXPECT_FALSE(ReadFileInFolder(top + "show", top + "show/self", 1024, real, bytes));
    EXPECT_FALSE(ReadFileInFolder(top + "show", top + "showlink", 1024, real, bytes));
}

}  // namespace
