// The desktop shell behind an interface: opening a file, a folder or an address with the
// desktop's default program (xdg-open), and the per-user data folder. Tests install a shell that
// records what was opened.
#pragma once

#include <memory>
#include <string>

#include "rtl/SysUtils.h"

class IShell {
public:
    virtual ~IShell() = default;
    // Hands target (a path or an address) to the default program; false when no program took it
    // (no opener, or the opener found no program for it).
    virtual bool Open(const WideString& target) = 0;
};

// The shell in use (xdg-open unless replaced); nullptr restores xdg-open.
IShell& Shell();
void SetShell(std::unique_ptr<IShell> shell);
inline bool ShellOpen(const WideString& target) { return Shell().Open(target); }

// Runs xdg-open with target as its one argument, detached: no shell, so nothing in target is
// interpreted; a path that starts with "-" is passed as "./-..." so it cannot pass for an option.
// xdg-open either hands the target on and ends, or runs the program it found until that ends; so
// an opener that ends with a failure within WaitMs found no program (false), and one that is
// still running then has started one.
class TXdgShell : public IShell {
public:
    explicit TXdgShell(std::string program = "xdg-open", int WaitMs = 3000)
        : program_(std::move(program)), waitMs_(WaitMs) {}
    bool Open(const WideString& target) override;

private:
    std::string program_;
    int waitMs_;
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (with a trailing "/").
std::string UserDataHome();
// The program's per-user folder: UserDataHome() + "Varnel Software/Flickwright/". Created (with
// its parents) when create is set; raises EInOutError when that fails.
std::string AppDataFolder(bool create = false);
