/*
 * Implements the shell interface: a replaceable process-wide IShell that defaults to xdg-open, a
 * spawner that runs the opener with its output discarded and reaps it on a detached thread, and
 * the per-user data folder. UserDataHome supplies the base path for both AppDataFolder and
 * MakeAppDataFolder, and AppDataFolder turns a creation failure into EInOutError.
 */
#include "Shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

std::unique_ptr<IShell>& Installed() {
    // A function-local static is built on first use, so calling Shell() before any SetShell yields
    // xdg-open.
    static std::unique_ptr<IShell> shell = std::make_unique<TXdgShell>();
    return shell;
}

// Makes Path's missing folders, each private to the user: 0, or the system's error number.
int MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial += path[i];
        // Each prefix ending in '/' is made, except the root; "/a/b/" makes "/a/" and then
        // "/a/b/". A last part with no trailing slash is not made, and folders that already exist
        // are passed over.
        if (path[i] != '/' || partial.size() == 1) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

}  // namespace

IShell& Shell() { return *Installed(); }

void SetShell(std::unique_ptr<IShell> shell) { Installed() = shell ? std::move(shell) : std::make_unique<TXdgShell>(); }

bool TXdgShell::OpenWatched(const WideString& target, std::function<void(bool Opened)> OnEnded) {
    if (target.empty()) return false;
    std::string argument = UTF8Encode(target);
    if (argument[0] == '-') argument = "./" + argument;
    std::string program = program_;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener's own messages are not ours to show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // With no slash in program, the PATH is searched. A nonzero result means no child exists, so
    // OnEnded is never called.
    int result = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;
    // Reap the child when it ends, without making the caller wait for it, and say whether it found
    // a program.
    std::thread([child, OnEnded = std::move(OnEnded)] {
        int status = 0;
        pid_t ended;
        // Retries only on interruption. Any other failure leaves ended unequal to child, which is
        // reported as false.
        while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        // A child killed by a signal or exiting nonzero reports false.
        if (OnEnded) OnEnded(ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }).detach();
    return true;
}

std::string UserDataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // The base-directory rules ignore a relative path.
    if (data && data[0] == '/') {
        std::string path = data;
        if (path.back() != '/') path += '/';
        return path;
    }
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp.
    std::string path = (home && *home) ? home : "/tmp";
    if (path.back() != '/') path += '/';
    return path + ".local/share/";
}

std::string AppDataFolder(bool create) {
    // MakeAppDataFolder builds this same path, so both strings must stay equal.
    const std::string folder = UserDataHome() + "Varnel Software/Flickwright/";
    if (create)
        if (const int code = MakeAppDataFolder())
            throw EInOutError("Cannot create folder \"" + folder + "\". " + std::strerror(code));
    return folder;
}

int MakeAppDataFolder() { return MakeFolders(UserDataHome() + "Varnel Software/Flickwright/"); }
