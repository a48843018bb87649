// The desktop shell behind an interface: opening a file, a folder or an address with the
// desktop's default program (xdg-open), and the per-user data folder. Tests install a shell that
// records what was opened.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rtl/SysUtils.h"

class IShell {
public:
    virtual ~IShell() = default;
    // Hands target (a path or an address) to the default program; false when it could not be
    // handed over (no opener).
    virtual bool Open(const WideString& target) = 0;
    // The same, and OnEnded is told, from another thread, whether the opener found a program for
    // target once it knows (false: no program opens it). A shell that cannot tell answers at once.
    virtual bool OpenWatched(const WideString& target, std::function<void(bool Opened)> OnEnded) {
        const bool handed = Open(target);
        if (handed && OnEnded) OnEnded(true);
        return handed;
    }
};

// The shell in use (xdg-open unless replaced); nullptr restores xdg-open.
IShell& Shell();
void SetShell(std::unique_ptr<IShell> shell);
inline bool ShellOpen(const WideString& target) { return Shell().Open(target); }

// Runs xdg-open with target as its one argument, detached: no shell, so nothing in target is
// interpreted; a path that starts with "-" is passed as "./-..." so it cannot pass for an option.
// xdg-open either hands the target on and ends, or runs the program it found until that ends; it
// ends with a failure when it finds none, which can take seconds: the caller does not wait for it.
class TXdgShell : public IShell {
public:
    explicit TXdgShell(std::string program = "xdg-open") : program_(std::move(program)) {}
    bool Open(const WideString& target) override { return OpenWatched(target, nullptr); }
    bool OpenWatched(const WideString& target, std::function<void(bool Opened)> OnEnded) override;

private:
    std::string program_;
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (with a trailing "/").
std::string UserDataHome();
// The program's per-user folder: UserDataHome() + "Varnel Software/Flickwright/". Created (with
// its parents) when create is set; raises EInOutError when that fails.
std::string AppDataFolder(bool create = false);
// Makes the program's per-user folder and its missing parents, each private to the user (0700, as
// the base-directory rules ask): 0, or the system's error number when it cannot be made.
int MakeAppDataFolder();
