// Dialogs and message boxes behind a provider: the program asks for files, a folder, a colour or
// a button press through the classes here; the provider answers (the Qt one shows the window
// system's dialogs, tests install their own). The rules around the answers (default extension,
// overwrite prompt, files that must exist) are ours, so they hold for every provider.
#pragma once

#include <memory>
#include <vector>

#include "forms/Controls.h"

// Message box buttons, icons and answers.
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x02;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_RETRYCANCEL = 0x05;
constexpr uint32_t MB_ICONSTOP = 0x10;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What a file dialog is asked: Filter is "Description|*.a;*.b|Other|*.*"; FilterIndex counts
// from 1.
struct TFileDialogRequest {
    bool Save = false;
    WideString Title;
    WideString InitialDir;
    WideString FileName;
    WideString Filter;
    int FilterIndex = 1;
    bool MultiSelect = false;
};

class IDialogProvider {
public:
    virtual ~IDialogProvider() = default;
    // The chosen files (one unless MultiSelect) and the filter in use; false when cancelled.
    virtual bool ChooseFiles(const TFileDialogRequest& request, std::vector<WideString>& files, int& filterIndex) = 0;
    virtual bool ChooseFolder(const WideString& title, const WideString& initialDir, WideString& folder) = 0;
    // customColors holds 16 entries in and out.
    virtual bool ChooseColor(TColor& color, std::vector<TColor>& customColors, bool fullOpen) = 0;
    // One of IDOK, IDCANCEL, IDYES, IDNO...; a closed box answers IDCANCEL (IDNO for MB_YESNO,
    // IDOK for MB_OK).
    virtual int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) = 0;
};

// The provider in use (the Qt one unless replaced); nullptr restores Qt's.
IDialogProvider& DialogProvider();

// The language of the window system's own dialogs and their buttons ("de", "en", ...): its
// translations for that language are loaded, replacing the ones loaded before; "en" or a language
// it has none for shows its English texts. False when no translations were found.
bool SetToolkitLanguage(const std::string& Code);
// A text of the window system's own dialogs in the language set (Context and Text as the window
// system names them), to show what its dialogs will say.
WideString ToolkitText(const char* Context, const char* Text);
void SetDialogProvider(std::unique_ptr<IDialogProvider> provider);

int MessageBox(const WideString& text, const WideString& caption, uint32_t flags);
// The folder chooser; directory holds the start folder in and the choice out.
bool SelectDirectory(const WideString& caption, const WideString& root, WideString& directory);

// What the file dialogs say when a choice fails their checks, in the program's language ("%s"
// stands for the file): a folder that does not exist, a file that does not, a read-only file
// chosen to be written, and the question before a file is replaced, with its caption when the
// dialog has no title.
struct TFileDialogTexts {
    WideString PathMissing = u"%s\nPath does not exist.\nCheck the path and try again.";
    WideString FileMissing = u"%s\nFile not found.\nCheck the file name and try again.";
    WideString ReadOnlyFile = u"%s\nThis file is set to read-only.\nTry again with a different file name.";
    WideString ReplaceFile = u"%s already exists.\nDo you want to replace it?";
    WideString SaveAs = u"Save As";
};
// The texts every file dialog uses from now on (set on the main thread, with the language).
void SetFileDialogTexts(const TFileDialogTexts& Texts);

enum TOpenOptionFlag : uint32_t {
    ofReadOnly = 1u << 0, ofOverwritePrompt = 1u << 1, ofHideReadOnly = 1u << 2, ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 9, ofExtensionDifferent = 1u << 10, ofPathMustExist = 1u << 11,
    ofFileMustExist = 1u << 12, ofNoReadOnlyReturn = 1u << 15, ofEnableSizing = 1u << 23
};
using TOpenOptions = uint32_t;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner = nullptr) : TComponent(owner) {}
    // Asks the provider until the answer passes the checks of Options or the user cancels.
    virtual bool Execute();
    const WideString& FileName() const { return fileName_; }
    void SetFileName(const WideString& value) { fileName_ = value; }
    const std::vector<WideString>& Files() const { return files_; }
    const WideString& Filter() const { return filter_; }
    void SetFilter(const WideString& value) { filter_ = value; }
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int value) { filterIndex_ = value; }
    const WideString& InitialDir() const { return initialDir_; }
    void SetInitialDir(const WideString& value) { initialDir_ = value; }
    const WideString& Title() const { return title_; }
    void SetTitle(const WideString& value) { title_ = value; }
    const WideString& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const WideString& value) { defaultExt_ = value; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions value) { options_ = value; }
    std::string ClassName() const override { return "TOpenDialog"; }

protected:
    bool Run(bool save);

    WideString fileName_;
    std::vector<WideString> files_;
    WideString filter_;
    int filterIndex_ = 1;
    WideString initialDir_;
    WideString title_;
    WideString defaultExt_;
    TOpenOptions options_ = ofHideReadOnly | ofEnableSizing;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    bool Execute() override;
    std::string ClassName() const override { return "TSaveDialog"; }
};

enum TColorDialogOption : uint32_t { cdFullOpen = 1, cdPreventFullOpen = 2, cdShowHelp = 4, cdSolidColor = 8, cdAnyColor = 16 };

class TColorDialog : public TComponent {
public:
    explicit TColorDialog(TComponent* owner = nullptr);
    bool Execute();
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    // "ColorA=RRGGBB" ... "ColorP=RRGGBB" (hex BGR as the framework stores it); entries that are
    // missing or malformed stay white.
    std::vector<WideString> CustomColors() const;
    void SetCustomColors(const std::vector<WideString>& value);
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t value) { options_ = value; }
    std::string ClassName() const override { return "TColorDialog"; }

private:
    TColor color_ = clBlack;
    std::vector<TColor> custom_;
    uint32_t options_ = 0;
};
