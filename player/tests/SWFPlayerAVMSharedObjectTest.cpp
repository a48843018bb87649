// Local shared objects: values kept across sessions of a movie in the original's file layout under
// the user's data folder (here a temporary one), written on flush and when the movie ends;
// refused names, clear, and a flush beyond the size allowed. And the values a local connection
// passes, which travel in the same AMF0 form.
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

// The objects of one movie folder take at most 4 MB on disk together, counted in blocks of 4 KB a
// file and across runs: a loop flushing objects of 600 KB named from a counter has six written
// (each 600 KB file takes 151 blocks), and its flushes fail from then on; a second run writes
// none, until clearing an object makes room for one.
TEST(SWFPlayerAVMSharedObject, AFolderOfObjectsHasATotalOnDisk) {
    TDataHome home;
    testsupport::TempDir movies;
    const std::string flood =
        "var s = 'xxxxxxxxxx'; while (s.length < 600000) s += s; s = s.substr(0, 600000); var written = 0;"
        " for (var i = 0; i < 40; i++) { var so = SharedObject.getLocal(PREFIX + i); so.data.s = s;"
        " if (so.flush()) written++; else so.clear(); } trace(written);";
    const auto run = [&](const std::string& Prefix) {
        std::string script = "var PREFIX = '" + Prefix + "'; " + flood;
        return PlayScript(movies, "so-flood-" + Prefix, script, 0);
    };
    EXPECT_EQ(run("a"), "6\n");
    EXPECT_EQ(run("b"), "0\n");
    uintmax_t total = 0;
    for (const fs::path& file : home.Files()) total += fs::file_size(file);
    EXPECT_EQ(home.Files().size(), 6u);
    EXPECT_LE(total, uintmax_t(4) << 20);
    EXPECT_EQ(PlayScript(movies, "so-flood-freed",
                         "SharedObject.getLocal('a0').clear(); var t = 'x'; while (t.length < 600000) t += t;"
                         " var so = SharedObject.getLocal('c'); so.data.s = t.substr(0, 600000); trace(so.flush());",
                         0),
              "true\n");
}

// An object's name may have folders in it; a link planted in the store where one of them is
// (to a folder outside the store) is not followed: the flush fails and nothing is written there.
TEST(SWFPlayerAVMSharedObject, ALinkInTheStoreIsNotFollowed) {
    TDataHome home;
    testsupport::TempDir movies, outside;
    EXPECT_EQ(PlayScript(movies, "so-first", "var so = SharedObject.getLocal('first'); so.data.a = 1; trace(so.flush());", 0),
              "true\n");
    ASSERT_EQ(home.Files().size(), 1u);
    const fs::path store = home.Files()[0].parent_path();
    fs::create_directory_symlink(outside.Path(), store / "sub");
    EXPECT_EQ(PlayScript(movies, "so-linked",
                         "var so = SharedObject.getLocal('sub/x'); so.data.a = 1; trace(so.flush());"
                         " var t = SharedObject.getLocal('own/y'); t.data.a = 2; trace(t.flush());",
                         0),
              "false\ntrue\n");
    EXPECT_TRUE(fs::is_empty(outside.Path()));
    EXPECT_TRUE(fs::is_regular_file(store / "own" / "y.sol"));
}

// Every kind of value in a file, byte for byte as AMF0 writes it: a date (8-byte time, 2-byte
// zone), an XML document's text, an array as an ECMA array of its length with its elements and
// members by name, a clip as undefined, a function left out, an object of a registered class
// typed by the last name given, and references (07 and the place) to what was written before,
// dates and documents counted among the objects. getSize is the size of that file.
TEST(SWFPlayerAVMSharedObject, EveryKindOfValueInTheAMF0Layout) {
    TDataHome home;
    testsupport::TempDir movies;
    EXPECT_EQ(PlayScript(movies, "so-kinds",
                         "function P() { this.k = 1; } Object.registerClass('A.One', P); Object.registerClass('A.Two', P);\n"
                         "var so = SharedObject.getLocal('kinds'); var when = new Date(0); var arr = ['p']; arr[3] = 'q';"
                         " arr.name = 'n';\n"
                         "so.data.when = when; so.data.doc = new XML('<a b=\"1\"/>'); so.data.arr = arr;"
                         " so.data.f = function() {};\n"
                         "so.data.mc = _root.createEmptyMovieClip('mc', 1); so.data.p = new P(); so.data.again = arr;"
                         " so.data.then = when;\n"
                         "trace(so.getSize()); trace(so.flush());",
                         0),
              "159\ntrue\n");
    const std::vector<fs::path> files = home.Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string expected = testsupport::ToHex(testsupport::Hex(
        "00 BF 00 00 00 99 54 43 53 4F 00 04 00 00 00 00 00 05 6B 69 6E 64 73 00 00 00 00"
        " 00 04 77 68 65 6E 0B 00 00 00 00 00 00 00 00 00 00 00"
        " 00 03 64 6F 63 0F 00 00 00 0B 3C 61 20 62 3D 22 31 22 20 2F 3E 00"
        " 00 03 61 72 72 08 00 00 00 04 00 01 30 02 00 01 70 00 01 33 02 00 01 71 00 04 6E 61 6D 65 02 00 01 6E"
        " 00 00 09 00"
        " 00 02 6D 63 06 00"
        " 00 01 70 10 00 05 41 2E 54 77 6F 00 01 6B 00 3F F0 00 00 00 00 00 00 00 00 09 00"
        " 00 05 61 67 61 69 6E 07 00 02 00"
        " 00 04 74 68 65 6E 07 00 00 00"));
    const std::string bytes = playertest::ReadTextFile(files[0]);
    EXPECT_EQ(testsupport::ToHex(TBytes(bytes.begin(), bytes.end())), expected);
    loadseeds::Keep(loadseeds::SharedObject, "so-kinds", bytes);
    // Read back: the same values, references to the same objects, the registered class's prototype.
    EXPECT_EQ(PlayScript(movies, "so-kinds-read",
                         "function P() {} Object.registerClass('A.Two', P); var d = SharedObject.getLocal('kinds').data;\n"
                         "trace([d.when.getTime(), d.doc.firstChild.attributes.b, d.arr.length, d.arr[3], d.arr.name,"
                         " typeof d.mc, d.p.k, d.p instanceof P, d.again === d.arr, d.then === d.when].join());",
                         0),
              "0,1,4,q,n,undefined,1,true,true,true\n");
}

// A local connection passes copies made as the message is sent: a value reached twice arrives as
// two objects, one inside itself as undefined, a clip as undefined, a function given as an
// argument as an object (one held by an object is left out); arguments beyond 40 KB are refused.
TEST(SWFPlayerAVMSharedObject, LocalConnectionPassesCopiesOfItsArguments) {
    testsupport::TempDir movies;
    EXPECT_EQ(PlayScript(movies, "lc-copies",
                         "var rx = new LocalConnection(); rx.got = function(a, b, c, f, o) {\n"
                         "  trace([a.getTime(), b.firstChild.nodeName, typeof c, typeof f, typeof o.f, o.x === o.y, o.x.v,"
                         " typeof o.self, o.list.length, o.list[1]].join()); };\n"
                         "rx.connect('ch'); var tx = new LocalConnection(); var shared = {v: 2};\n"
                         "var o = {x: shared, y: shared, f: function() {}, list: [shared, 'b']}; o.self = o;\n"
                         "trace(tx.send('ch', 'got', new Date(5), new XML('<n/>'), _root.createEmptyMovieClip('c', 1),"
                         " function() {}, o)); shared.v = 3;\n"
                         "var big = 'x'; while (big.length < 50000) big += big; trace(tx.send('ch', 'got', big));",
                         1),
              "true\nfalse\n5,n,undefined,object,undefined,false,2,undefined,2,b\n");
}

// A method of the class itself, whatever its case, onStatus among them, cannot be sent: send
// gives false; any other name is queued. The same at each version that has the class.
TEST(SWFPlayerAVMSharedObject, LocalConnectionRefusesItsOwnMethodNames) {
    ExpectTracesAtVersions("lc-reserved",
                           "var tx = new LocalConnection(); var names = ['onStatus', 'ONSTATUS', 'conNeCt', 'Send',"
                           " 'DOMAIn', 'close', 'ALLOWDOMAIN', '', 'got', '8', 'getSeconds']; var r = [];"
                           "for (var i = 0; i < names.length; i++) r.push(tx.send('ch', names[i])); trace(r.join());",
                           "false,false,false,false,false,false,false,false,true,true,true\n", {6, 7, 8, 10});
}
