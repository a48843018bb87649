// Local shared objects: values kept across sessions of a movie in the original's file layout under
// the user's data folder (here a temporary one), written on flush and when the movie ends;
// refused names, clear, and a flush beyond the size allowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/tests/LoadScriptUtil.h"
#include "player/tests/LoadSeeds.h"

using namespace loadtest;
namespace fs = std::filesystem;

namespace {

// Points XDG_DATA_HOME at a folder of its own while it lives.
struct TDataHome {
    testsupport::TempDir Dir;
    testsupport::ScopedEnvironment Environment{"XDG_DATA_HOME", Dir.Path()};

    // The .sol files written under it.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(Dir.Path()))
            if (entry.path().extension() == ".sol") files.push_back(entry.path());
        return files;
    }
};

}  // namespace

TEST(SWFPlayerAVMSharedObject, ValuesOutliveTheMovieInTheOriginalFileLayout) {
    TDataHome home;
    testsupport::TempDir movies;
    EXPECT_EQ(PlayScript(movies, "so-write",
                         "var so = SharedObject.getLocal('prefs'); trace(so == SharedObject.getLocal('prefs'));\n"
                         "so.data.n = 5; so.data.s = 'h\xC3\xA9'; so.data.list = [1, 'two', true, null]; so.data.o = {a: 1};\n"
                         "so.data.o.self = so.data.o; so.data.when = new Date(86400000); so.data.f = function() {};\n"
                         "trace(so.flush()); trace(so.getSize() > 0);",
                         0),
              "true\ntrue\ntrue\n");
    const std::vector<fs::path> files = home.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "prefs.sol");
    // The header: 00 BF, the length of the rest, "TCSO", 00 04 00 00 00 00, the name, AMF version 0.
    const std::string bytes = playertest::ReadTextFile(files[0]);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x00\xBF", 2));
    const uint32_t rest = uint32_t(uint8_t(bytes[2])) << 24 | uint32_t(uint8_t(bytes[3])) << 16 |
                          uint32_t(uint8_t(bytes[4])) << 8 | uint8_t(bytes[5]);
    EXPECT_EQ(rest, bytes.size() - 6);
    EXPECT_EQ(bytes.substr(6, 21), std::string("TCSO\x00\x04\x00\x00\x00\x00\x00\x05prefs\x00\x00\x00\x00", 21));
    // The first member: "n", the number 5, its end byte.
    EXPECT_EQ(bytes.substr(27, 13), std::string("\x00\x01n\x00\x40\x14\x00\x00\x00\x00\x00\x00\x00", 13));
    loadseeds::Keep(loadseeds::SharedObject, "so-written", bytes);

    // Another movie of the folder reads them back; one elsewhere does not see them.
    const char* readBack =
        "var so = SharedObject.getLocal('prefs'); var d = so.data;\n"
        "trace(d.n + ' ' + d.s + ' ' + d.list + ' ' + d.list.length + ' ' + d.o.a + ' ' + (d.o.self == d.o) + ' ' +"
        " d.when.getTime() + ' ' + (d.when instanceof Date) + ' ' + typeof d.f);";
    EXPECT_EQ(PlayScript(movies, "so-read", readBack, 0),
              "5 h\xC3\xA9 1,two,true,null 4 1 true 86400000 true undefined\n");
    testsupport::TempDir elsewhere;
    EXPECT_EQ(PlayScript(elsewhere, "so-read", readBack, 0),
              "undefined undefined undefined undefined undefined true undefined false undefined\n");
}

TEST(SWFPlayerAVMSharedObject, WrittenWhenTheMovieEndsAndGoneWhenCleared) {
    TDataHome home;
    testsupport::TempDir movies;
    PlayScript(movies, "so-unflushed", "SharedObject.getLocal('later').data.v = 'kept';", 0);
    EXPECT_EQ(PlayScript(movies, "so-clear",
                         "var so = SharedObject.getLocal('later'); trace(so.data.v); so.clear();"
                         " trace(so.data.v + ' ' + so.getSize() + ' ' + so.data.hasOwnProperty);",
                         0),
              "kept\nundefined 0 [type Function]\n");
    EXPECT_TRUE(home.Files().empty());
}

TEST(SWFPlayerAVMSharedObject, RefusedNamesAndOversizedDataFail) {
    TDataHome home;
    testsupport::TempDir movies;
    EXPECT_EQ(PlayScript(movies, "so-names",
                         "var names = ['a b', '../up', 'x/../y', '', '/abs', 'q?', 'ok/sub'];\n"
                         "for (var i = 0; i < names.length; i++) trace(SharedObject.getLocal(names[i]) == null);\n"
                         "trace(SharedObject.getLocal() == null);",
                         0),
              "true\ntrue\ntrue\ntrue\ntrue\ntrue\nfalse\ntrue\n");
    EXPECT_EQ(PlayScript(movies, "so-oversized",
                         "var so = SharedObject.getLocal('big'); so.data.small = 1; trace(so.flush());\n"
                         "so.onStatus = function(info) { trace(info.code + ' ' + info.level); };\n"
                         "var s = 'xxxxxxxxxx'; while (s.length < 600000) s += s; so.data.big = s; so.data.big2 = s + 'y';"
                         " trace(so.flush()); delete so.data.big; delete so.data.big2; trace(so.flush(2000000));",
                         0),
              "true\nSharedObject.Flush.Failed error\nfalse\nSharedObject.Flush.Failed error\nfalse\n");
    // A file that is no shared object's gives an empty object.
    const std::vector<fs::path> files = home.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "big.sol");
    { std::ofstream(files[0], std::ios::binary | std::ios::trunc) << "\x00\xBF\xFF\xFF\xFF\xFFTCSO garbage"; }
    EXPECT_EQ(PlayScript(movies, "so-corrupt", "trace(SharedObject.getLocal('big').data.small);", 0), "undefined\n");
}
