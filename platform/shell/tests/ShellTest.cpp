// The shell: what reaches the default program, and the per-user folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "shell/Shell.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::ScopedEnvironment;
using testsupport::TempDir;

// A stand-in for xdg-open that writes its arguments, one a line, to a file.
std::string WriteFakeOpener(const TempDir& dir) {
    std::string path = dir.File("fake-open");
    std::ofstream script(path);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir.File("args.txt") << ".tmp\"\n"
           << "mv \"" << dir.File("args.txt") << ".tmp\" \"" << dir.File("args.txt") << "\"\n";
    script.close();
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(never written)";
}

TEST(XdgShell, PassesTheTargetAsOneArgumentUninterpreted) {
    struct Row { const char16_t* target; const char* received; };
    const Row rows[] = {
        {u"/tmp/out folder/a b.swf", "/tmp/out folder/a b.swf\n"},
        {u"https://example.com/?a=1&b=\"2\";$(reboot)", "https://example.com/?a=1&b=\"2\";$(reboot)\n"},
        {u"--help", "./--help\n"},
        {u"Bilder/\u00FCber.gif", "Bilder/\xC3\xBC" "ber.gif\n"},   // UTF-8 bytes
    };
    for (const Row& row : rows) {
        TempDir dir;
        TXdgShell shell(WriteFakeOpener(dir));
        ASSERT_TRUE(shell.Open(row.target));
        EXPECT_EQ(WaitForFile(dir.File("args.txt")), std::string(row.received));
    }
    TXdgShell missing("/nonexistent/opener");
    EXPECT_FALSE(missing.Open(u"/tmp"));
    EXPECT_FALSE(TXdgShell().Open(u""));
}

// Whether a program took the target is what the opener says when it ends: xdg-open's failures
// (no program for the target, no way to open anything) end it with a non-zero status. The caller
// learns it when the opener ends, without waiting for it.
TEST(XdgShell, AnOpenerThatFindsNoProgramIsAFailure) {
    struct Row { const char* script; bool opened; };
    const Row rows[] = {
        {"exit 0", true},
        {"echo 'xdg-open: no method available for opening' >&2; exit 3", false},
        {"sleep 1; exit 4", false},
        {"kill -9 $$", false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = dir.File("opener");
        std::ofstream(path) << "#!/bin/sh\n" << row.script << "\n";
        ::chmod(path.c_str(), 0755);
        std::promise<bool> ended;
        TXdgShell shell(path);
        ASSERT_TRUE(shell.OpenWatched(u"/srv/output/", [&ended](bool opened) { ended.set_value(opened); }));
        std::future<bool> answer = ended.get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << row.script;
        EXPECT_EQ(answer.get(), row.opened) << row.script;
    }
    // No opener at all: nothing was handed over, and nothing is told later.
    bool told = false;
    EXPECT_FALSE(TXdgShell("/nonexistent/opener").OpenWatched(u"/srv/output/", [&told](bool) { told = true; }));
    EXPECT_FALSE(told);
}

// ShellOpen runs the xdg-open found on the PATH; while a replacement shell is installed (as tests
// install one) nothing is run, and removing the replacement brings xdg-open back.
TEST(XdgShell, ShellOpenRunsXdgOpenFromThePathUnlessReplaced) {
    TempDir dir;
    const std::string log = dir.File("opened.txt");
    {
        std::ofstream script(dir.File("xdg-open"));
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << log << "\"\n";
    }
    ::chmod(dir.File("xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    ScopedEnvironment searchPath("PATH", dir.Path() + ":" + (path ? path : "/usr/bin:/bin"));

    auto waitForLine = [&](const std::string& line) {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find(line + "\n") != std::string::npos) return text.str();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string("(never opened: ") + line + ")";
    };
    ASSERT_TRUE(ShellOpen(u"/data/first.gif"));
    EXPECT_EQ(waitForLine("/data/first.gif"), "/data/first.gif\n");

    struct Recorder : IShell {
        std::vector<WideString>* opened;
        bool Open(const WideString& target) override {
            opened->push_back(target);
            return false;
        }
    };
    std::vector<WideString> opened;
    auto recorder = std::make_unique<Recorder>();
    recorder->opened = &opened;
    SetShell(std::move(recorder));
    EXPECT_FALSE(ShellOpen(u"/data/replaced.gif"));   // the replacement's own answer
    EXPECT_EQ(opened, std::vector<WideString>{u"/data/replaced.gif"});

    SetShell(nullptr);
    ASSERT_TRUE(ShellOpen(u"/data/after.gif"));
    EXPECT_EQ(waitForLine("/data/after.gif"), "/data/first.gif\n/data/after.gif\n");
}

TEST(UserFolders, DataHomeFollowsTheBaseDirectoryRules) {
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(UserDataHome(), "/srv/data/");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(UserDataHome(), "/home/someone/.local/share/");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "");
        EXPECT_EQ(AppDataFolder(), "/home/someone/.local/share/Varnel Software/Flickwright/");
    }
}

TEST(UserFolders, TheAppFolderIsCreatedOnRequest) {
    TempDir dir;
    ScopedEnvironment data("XDG_DATA_HOME", dir.Path());
    std::string folder = AppDataFolder(true);
    EXPECT_EQ(folder, dir.Path() + "Varnel Software/Flickwright/");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(AppDataFolder(true), folder);   // again: already there
    // A file where a folder must go.
    std::ofstream(dir.File("blocked"));
    ScopedEnvironment blocked("XDG_DATA_HOME", dir.File("blocked"));
    EXPECT_THROW(AppDataFolder(true), EInOutError);
}

}  // namespace
