/*
 * Routes every dialog the program shows through one replaceable provider and applies the file
 * rules around its answers. DialogProvider returns the installed provider or, when none is
 * installed, the Qt one if it was linked in. TOpenDialog and TSaveDialog share Run. Run builds a
 * request from the dialog's fields and asks the provider, then appends the default extension and
 * checks the answer against the option flags. It asks again from the rejected name until a choice
 * passes or the user cancels, and only a passing choice is written back. TColorDialog keeps
 * sixteen custom colours and converts them to and from "ColorX=RRGGBB" texts.
 */
#include "forms/Dialogs.h"

#include <sys/stat.h>

#include "forms/Forms.h"

namespace {

// One provider for the whole program, held here so that SetDialogProvider can replace it and free
// the old one; empty until something is installed.
std::unique_ptr<IDialogProvider>& Installed() {
    static std::unique_ptr<IDialogProvider> provider;
    return provider;
}

bool FileExistsW(const WideString& name) {
    struct stat info {};
    // Only regular files count, so a folder with the chosen name fails this test.
    return !name.empty() && ::stat(UTF8Encode(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file that nobody may write: its permissions, not whether this process could write it anyway
// (as the administrator can), make it read-only.
bool ReadOnlyFileW(const WideString& name) {
    struct stat info {};
    // The write bits are read from the mode alone. A file that does not exist is never read-only,
    // so ofNoReadOnlyReturn does not reject a new name.
    return FileExistsW(name) && ::stat(UTF8Encode(name).c_str(), &info) == 0 &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool FolderExistsW(const WideString& name) {
    struct stat info {};
    // An empty name stands for the current folder, which is what FolderOf yields for a bare file
    // name.
    return ::stat(UTF8Encode(name.empty() ? u"." : name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

WideString FolderOf(const WideString& name) {
    size_t slash = name.rfind(u'/');
    // Example: "/a/b.txt" gives "/a", "/b.txt" gives "/" rather than an empty string, and "b.txt"
    // gives an empty string.
    return slash == WideString::npos ? WideString() : name.substr(0, slash == 0 ? 1 : slash);
}

TFileDialogTexts& CurrentTexts() {
    static TFileDialogTexts texts;
    return texts;
}

// Text with its "%s" replaced by Name.
WideString WithName(WideString Text, const WideString& Name) {
    // Only the first "%s" is replaced.
    const size_t at = Text.find(u"%s");
    if (at != WideString::npos) Text.replace(at, 2, Name);
    return Text;
}

bool HasExtension(const WideString& name) {
    size_t slash = name.rfind(u'/');
    size_t dot = name.rfind(u'.');
    // Examples: "/tmp/report.txt" has one. "/tmp/report", "/tmp/.profile" (dot right after the
    // slash), "/tmp/report." (nothing after the dot) and "a.b/c" (dot before the slash) do not.
    return dot != WideString::npos && (slash == WideString::npos || dot > slash + 1) && dot + 1 < name.size();
}

}  // namespace

// Weak: a program without the window system (forms/CMakeLists.txt) has no Qt dialogs.
[[gnu::weak]] IDialogProvider& QtDialogProvider();
[[noreturn]] void NoWindowSystem(const char* what);

IDialogProvider& DialogProvider() {
    if (Installed()) return *Installed();
    // A weak function that was never linked has a null address, so a program built without the
    // window system stops here instead of calling it.
    if (&QtDialogProvider == nullptr) NoWindowSystem("dialogs");
    return QtDialogProvider();
}

void SetDialogProvider(std::unique_ptr<IDialogProvider> provider) { Installed() = std::move(provider); }

int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) {
    return DialogProvider().MessageBox(text, caption, flags);
}

bool SelectDirectory(const WideString& caption, const WideString& root, WideString& directory) {
    WideString chosen;
    // An empty answer counts as a cancel, and directory keeps its old value in both cases.
    if (!DialogProvider().ChooseFolder(caption, directory.empty() ? root : directory, chosen) || chosen.empty())
        return false;
    directory = chosen;
    return true;
}

void SetFileDialogTexts(const TFileDialogTexts& Texts) { CurrentTexts() = Texts; }

bool TOpenDialog::Execute() { return Run(false); }

bool TSaveDialog::Execute() { return Run(true); }

bool TOpenDialog::Run(bool save) {
    TFileDialogRequest request;
    request.Save = save;
    request.Title = title_;
    request.InitialDir = initialDir_;
    request.FileName = fileName_;
    request.Filter = filter_;
    request.FilterIndex = filterIndex_;
    // Saving always yields a single file.
    request.MultiSelect = !save && (options_ & ofAllowMultiSelect);
    const TFileDialogTexts& texts = CurrentTexts();
    for (;;) {
        std::vector<WideString> files;
        // Each round starts from the stored index, which changes only when a choice is accepted.
        int filterIndex = filterIndex_;
        if (!DialogProvider().ChooseFiles(request, files, filterIndex) || files.empty()) return false;
        // Extra names from the provider are dropped when only one was asked for.
        if (!request.MultiSelect) files.resize(1);
        // A name typed without an extension gets the default one.
        if (!defaultExt_.empty())
            for (WideString& file : files)
                if (!HasExtension(file)) file += u"." + defaultExt_;
        bool again = false;
        for (const WideString& file : files) {
            // The checks run per file in this order and stop at the first failure; one failing
            // file sends the whole selection back.
            if ((options_ & ofPathMustExist) && !FolderExistsW(FolderOf(file))) {
                MessageBox(WithName(texts.PathMissing, file), title_, MB_OK | MB_ICONWARNING);
                again = true;
                break;
            }
            if (!save && (options_ & ofFileMustExist) && !FileExistsW(file)) {
                MessageBox(WithName(texts.FileMissing, file), title_, MB_OK | MB_ICONWARNING);
                again = true;
                break;
            }
            if ((options_ & ofNoReadOnlyReturn) && ReadOnlyFileW(file)) {
                MessageBox(WithName(texts.ReadOnlyFile, file), title_, MB_OK | MB_ICONWARNING);
                again = true;
                break;
            }
        }
        // The overwrite question comes only after every check passed and concerns only the first
        // file; any answer but Yes asks again.
        if (!again && save && (options_ & ofOverwritePrompt) && FileExistsW(files[0])) {
            const WideString& caption = title_.empty() ? texts.SaveAs : title_;
            again = MessageBox(WithName(texts.ReplaceFile, files[0]), caption,
                               MB_YESNO | MB_ICONWARNING) != IDYES;
        }
        if (again) {
            // Ask again from where the user was.
            request.FileName = files[0];
            continue;
        }
        files_ = files;
        fileName_ = files[0];
        filterIndex_ = filterIndex;
        return true;
    }
}

TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner), custom_(16, clWhite) {}

bool TColorDialog::Execute() {
    TColor color = ColorToRGB(color_);
    std::vector<TColor> custom = custom_;
    if (!DialogProvider().ChooseColor(color, custom, (options_ & cdFullOpen) != 0)) return false;
    // The provider's list is padded or cut to sixteen, so CustomColors always yields the letters A
    // to P.
    custom.resize(16, clWhite);
    color_ = color;
    custom_ = custom;
    return true;
}

std::vector<WideString> TColorDialog::CustomColors() const {
    std::vector<WideString> result;
    for (size_t i = 0; i < custom_.size(); ++i) {
        char buffer[32];
        // Entry i gets the letter 'A' + i and its low 24 bits as six hex digits; index 2 holding
        // 0x0000FF gives "ColorC=0000FF".
        std::snprintf(buffer, sizeof buffer, "Color%c=%06X", char('A' + i), unsigned(custom_[i]) & 0xFFFFFF);
        result.push_back(UTF8Decode(buffer));
    }
    return result;
}

void TColorDialog::SetCustomColors(const std::vector<WideString>& value) {
    custom_.assign(16, clWhite);
    for (const WideString& entry : value) {
        std::string text = UTF8Encode(entry);
        // Requires the case-sensitive "Color", one letter and "=" with at least one character
        // after it, so "colorA=FF" is skipped.
        if (text.size() < 8 || text.compare(0, 5, "Color") != 0 || text[6] != '=') continue;
        int index = std::toupper(static_cast<unsigned char>(text[5])) - 'A';
        if (index < 0 || index >= 16) continue;
        std::string hex = text.substr(7);
        // One to six hex digits, so std::stoul cannot fail here; "ColorB=FF" sets index 1 to 0xFF,
        // and a later entry for the same letter overwrites an earlier one.
        if (hex.empty() || hex.size() > 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
        custom_[static_cast<size_t>(index)] = TColor(std::stoul(hex, nullptr, 16));
    }
}
