// URL-encoded variables and the rule of where a movie may read files from.
#include <gtest/gtest.h>

#include "player/media/SWFPlayerLoadFormats.h"
#include "player/tests/LoadSeeds.h"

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

}  // namespace
