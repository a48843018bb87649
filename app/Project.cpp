/*
 * Saves and loads project files. A project file is an XML document with an options root, which
 * holds a gif2swf and a swf2gif element carrying each side's file list and option controls.
 * SaveProject reads the controls through the option fill calls and writes each setting as an
 * attribute. LoadProject walks those elements back onto the controls; there, the Get helpers throw
 * EProjectSetting for a missing or malformed setting, which ends the load with a message built by
 * LoadErrorText. The open, save-as and new commands wrap these calls with dialogs; a load appends
 * to the file lists, so NewProject clears them first.
 */
#include "app/Project.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "app/AppSettings.h"
#include "app/ConvertOptions.h"
#include "app/Languages.h"
#include "app/GIF2SWFOptionControls.h"
#include "app/SWF2GIFOptionControls.h"
#include "controls/BMSpinEdit.h"
#include "controls/UniStdCtrls.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "xml/XMLDoc.h"

namespace {

// Booleans are written as "True" or "False", the two texts that the NotABoolean message names.
const char* BoolText(bool Value) { return Value ? "True" : "False"; }

void SetBool(IXMLNode& Node, const char* Name, bool Value) { Node.SetAttribute(Name, BoolText(Value)); }
void SetInt(IXMLNode& Node, const char* Name, int32_t Value) { Node.SetAttribute(Name, std::to_string(Value)); }
void SetText(IXMLNode& Node, const char* Name, const WideString& Value) { Node.SetAttribute(Name, Value); }

// A setting of the project file that is missing or holds no value of its kind: the load ends
// there, and the message names the setting and what it holds.
struct EProjectSetting : std::runtime_error {
    // Missing is raised before any conversion; the other three problems carry the text the
    // attribute held, for the message.
    enum TProblem { Missing, NotANumber, OutOfRange, NotABoolean };
    EProjectSetting(TProblem Problem, std::string Name, WideString Value)
        : std::runtime_error(Name), Problem(Problem), Name(std::move(Name)), Value(std::move(Value)) {}
    TProblem Problem;
    std::string Name;
    WideString Value;
};

// The XML library could not read the file.
struct EProjectUnreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Variant Setting(const IXMLNode& Node, const char* Name) {
    // Every required setting is read through here, so an absent attribute ends the load instead of
    // leaving its control unchanged. Callers check optional settings with HasAttribute first.
    if (!Node.HasAttribute(Name)) throw EProjectSetting(EProjectSetting::Missing, Name, WideString());
    return Node.Attributes(Name);
}

bool GetBool(const IXMLNode& Node, const char* Name) {
    const Variant value = Setting(Node, Name);
    try {
        return value.AsBool();
    } catch (const std::exception&) {
        throw EProjectSetting(EProjectSetting::NotABoolean, Name, value.AsWideString());
    }
}

int32_t GetInt(const IXMLNode& Node, const char* Name) {
    const Variant value = Setting(Node, Name);
    try {
        return value.AsInteger();
    } catch (const std::exception&) {
    }
    // A number beyond the 32-bit range is a number all the same.
    bool isNumber = true;
    // A text that fails integer conversion is tried as a floating-point number only to pick the
    // message: "5000000000" gives OutOfRange, "abc" gives NotANumber.
    try {
        (void)value.AsDouble();
    } catch (const std::exception&) {
        isNumber = false;
    }
    throw EProjectSetting(isNumber ? EProjectSetting::OutOfRange : EProjectSetting::NotANumber, Name, value.AsWideString());
}

// Any attribute value is accepted as text; only an absent attribute fails.
WideString GetText(const IXMLNode& Node, const char* Name) { return Setting(Node, Name).AsWideString(); }

// The list keeps the folder in the first sub-item and the file name in the caption. The path is
// their concatenation, or just the caption when there is no sub-item, and LoadFiles splits a path
// back into the same two parts.
WideString FullPath(const TListItem& Item) {
    return (Item.SubItems().empty() ? WideString() : Item.SubItems()[0]) + Item.Caption();
}

void AddFiles(IXMLNode Parent, const char* Name, TCustomListView& List) {
    IXMLNode files = Parent.AddChild(Name);
    for (int i = 0; i < List.Items().Count(); ++i) files.AddChild("file").SetAttribute("name", FullPath(*List.Items()[i]));
}

// Only "file" children are read. Each one is appended to the list and selected, and a file element
// without a name attribute ends the load through GetText.
void LoadFiles(const IXMLNode& Files, TCustomListView& List) {
    const IXMLNodeList children = Files.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode file = children[i];
        if (!SameText(file.NodeName(), "file")) continue;
        const std::string path = UTF8Encode(GetText(file, "name"));
        TListItem* item = List.Items().Add();
        item->SetCaption(W(ExtractFileName(path)));
        item->SetSubItems({W(ExtractFilePath(path))});
        item->SetSelected(true);
    }
}

// Text with each "%s" replaced by the next of Values.
WideString Insert(WideString Text, std::initializer_list<WideString> Values) {
    // Placeholders are filled left to right, and the search resumes after the inserted value, so a
    // "%s" inside a value is not replaced again. Values left over when no placeholder remains are
    // ignored. Example: "%s holds %s" with {"iLoop", "\"x\""} gives iLoop holds "x".
    size_t at = 0;
    for (const WideString& value : Values) {
        at = Text.find(u"%s", at);
        if (at == WideString::npos) break;
        Text.replace(at, 2, value);
        at += value.size();
    }
    return Text;
}

// "Error: " + the project file + what went wrong with it, in the current language.
void ShowError(const std::string& FileName, const WideString& What) {
    // The language file is read on each call, so the message uses whichever language is current at
    // that moment.
    const TLanguageFile language(GetLanguageFilePath());
    MessageBox(language.Text(u"Error") + u": " + W(FileName) + u": " + What, language.Text(u"Varnel Flickwright"),
               MB_OK | MB_ICONERROR);
}

WideString LoadErrorText(const std::exception& Error) {
    const TLanguageFile language(GetLanguageFilePath());
    // A setting problem becomes a translated sentence with the setting's name and its quoted value
    // inserted. An unreadable file gets its own sentence, followed by the library's message in
    // parentheses, and any other exception shows its own message as it is.
    if (const auto* setting = dynamic_cast<const EProjectSetting*>(&Error)) {
        const WideString name = W(setting->Name), value = u"\"" + setting->Value + u"\"";
        switch (setting->Problem) {
        case EProjectSetting::Missing: return Insert(language.Text(u"the setting %s is missing"), {name});
        case EProjectSetting::NotANumber:
            return Insert(language.Text(u"the setting %s holds %s, which is not a number"), {name, value});
        case EProjectSetting::OutOfRange:
            return Insert(language.Text(u"the setting %s holds %s, which is out of range"), {name, value});
        case EProjectSetting::NotABoolean:
            return Insert(language.Text(u"the setting %s holds %s, which is neither True nor False"), {name, value});
        }
    }
    if (dynamic_cast<const EProjectUnreadable*>(&Error))
        return language.Text(u"the file is damaged or is not a project file") + u" (" + W(Error.what()) + u")";
    return W(Error.what());
}

void LoadPreloader(const IXMLNode& Node, TGIF2SWFOptionControls& Gif) {
    Gif.ChkPreloader->SetChecked(GetBool(Node, "bPL"));
    const WideString wanted = GetText(Node, "StrPL");
    auto& items = Gif.CmbPreLoader->Items();
    // The first template is selected before the lookup, so a StrPL that is no longer in the list
    // falls back to it instead of keeping the previous choice.
    if (items.GetCount() > 0) Gif.CmbPreLoader->SetItemIndex(0);
    const int found = items.IndexOf(wanted);
    if (found >= 0) Gif.CmbPreLoader->SetItemIndex(found);
    TPreloaderTemplate* descriptor = Gif.SelectedTemplate();
    if (!descriptor) return;
    // Saved values are applied only when the selected template's name matches StrTemplate without
    // case; otherwise the template keeps its current values. Values are cut to MaxSlotLength, like
    // values read from template files, and parameters with no saved attribute keep their values.
    if (WideSameText(Gif.CmbPreLoader->Text(), GetText(Node, "StrTemplate"))) {
        for (TPreloaderParam& param : descriptor->Params) {
            const std::string name = UTF8Encode(param.Name);
            if (!Node.HasAttribute(name)) continue;
            param.Value = GetText(Node, name.c_str()).substr(0, TPreloaderParam::MaxSlotLength);
        }
    }
    // The colour display is refreshed for the selected template whether or not saved values were
    // applied.
    Gif.ShowPreloaderColors(descriptor);
}

void LoadGIFBasic(const IXMLNode& Node, TProjectWindow& Window) {
    TGIF2SWFOptionControls& gif = Window.Gif;
    // Each required setting is applied to its control as soon as it is read, so when a later one
    // throws, the controls set before it keep their new values.
    gif.ChkMovieURL->SetChecked(GetBool(Node, "bURL"));
    gif.EditMovieURL->SetText(GetText(Node, "StrURL"));
    gif.CmbMovieTarget->SetText(GetText(Node, "StrTarget"));
    gif.ChkMovieURLClickTAG->SetChecked(GetBool(Node, "bURLClickTAG"));
    gif.ChkJPEGQuality->SetChecked(GetBool(Node, "bJPEGQuality"));
    gif.SpinEditJPEGQuality->SetValue(GetInt(Node, "iJPEGQuality"));
    gif.CmbVersion->SetItemIndex(GetInt(Node, "iVersion"));
    // iFramerate and StrOutputFolder may be absent; a missing output folder falls back to the
    // window's default folder.
    if (Node.HasAttribute("iFramerate")) gif.UpDownGIFFramerate->SetPosition(GetInt(Node, "iFramerate"));
    gif.ChkLoop->SetChecked(GetBool(Node, "bLoop"));
    gif.UpDownLoop->SetPosition(GetInt(Node, "iLoop"));
    gif.ChkSound->SetChecked(GetBool(Node, "bBgSound"));
    gif.EditSoundFile->SetText(GetText(Node, "StrBgSound"));
    gif.ChkSoundLoop->SetChecked(GetBool(Node, "bBgSoundLoop"));
    gif.UpDownSoundLoop->SetPosition(GetInt(Node, "iBgSoundLoop"));
    // An iOutputFolder of 0 selects the same-folder button; any other value selects the specified
    // folder.
    const bool same = GetInt(Node, "iOutputFolder") == 0;
    gif.RdoGifSameFolder->SetChecked(same);
    gif.RdoGifSpecifyFolder->SetChecked(!same);
    gif.EditOutputFolder->SetText(Node.HasAttribute("StrOutputFolder") ? GetText(Node, "StrOutputFolder")
                                                                       : Window.DefaultOutputFolder);
    gif.ChkCreateHtmlFile->SetChecked(GetBool(Node, "bCreateHTML"));
    // Each preloader child is applied in turn, so with several of them the last one's selection
    // stands.
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i)
        if (SameText(children[i].NodeName(), "preloader")) LoadPreloader(children[i], gif);
    // The option panel is redrawn only after all settings are in place.
    gif.DrawGIFOptions();
}

void LoadSWFBasic(const IXMLNode& Node, TProjectWindow& Window) {
    TSWF2GIFOptionControls& swf = Window.Swf;
    swf.ChkSWFFramerate->SetChecked(GetBool(Node, "bFrameRate"));
    swf.UpDownFrameRate->SetPosition(GetInt(Node, "iFrameRate"));
    // An iConvertMode of 0 selects GIF output and an iMode of 0 the manual capture; any other
    // value picks the other button.
    const bool gifMode = GetInt(Node, "iConvertMode") == 0;
    swf.RdoSWF2GIF->SetChecked(gifMode);
    swf.RdoSWF2Image->SetChecked(!gifMode);
    swf.CmbDither->SetItemIndex(GetInt(Node, "iDither"));
    swf.ChkLoopSWF->SetChecked(GetBool(Node, "bLoop"));
    swf.UpDownLoopSWF->SetPosition(GetInt(Node, "iLoop"));
    swf.CmbImageFormat->SetItemIndex(GetInt(Node, "iImageFormat"));
    swf.ChkMaxFrames->SetChecked(GetBool(Node, "bMaxFrame"));
    swf.UpDownMaxFrames->SetPosition(GetInt(Node, "iMaxFrame"));
    const bool same = GetInt(Node, "iOutputFolder") == 0;
    swf.RdoSWFSameFolder->SetChecked(same);
    swf.RdoSWFSpecifyFolder->SetChecked(!same);
    swf.EditSWFOutputFolder->SetText(Node.HasAttribute("StrOutputFolder") ? GetText(Node, "StrOutputFolder")
                                                                          : Window.DefaultOutputFolder);
    const bool realTime = GetInt(Node, "iMode") == 0;
    swf.RdoManual->SetChecked(realTime);
    swf.RdoFrameByFrame->SetChecked(!realTime);
    swf.DrawSWFOptions();
}

}  // namespace

bool SaveProject(const std::string& FileName, TProjectWindow& Window, std::string* Error) {
    TGIF2SWFOption gifOption;
    TSWF2GIFOption swfOption;
    try {
        // The fill calls come first so that the option structures hold what the controls show.
        // When Error is given, a failure is reported through it as narrow text instead of a
        // message box.
        Window.Gif.FillGIF2SWFOption(gifOption);
        Window.Swf.FillSWF2GIFOption(swfOption);
        TXMLDocument doc;
        doc.SetNodeAutoIndent(true);
        IXMLNode options = doc.AddChild("options");

        // Each side writes its file list before its basic element; LoadProject accepts these
        // children in any order.
        IXMLNode gif2swf = options.AddChild("gif2swf");
        AddFiles(gif2swf, "giffiles", Window.LvGIF);
        IXMLNode basic = gif2swf.AddChild("basic");
        SetBool(basic, "bURL", gifOption.bURL);
        SetText(basic, "StrURL", gifOption.StrURL);
        SetText(basic, "StrTarget", gifOption.StrTarget);
        SetBool(basic, "bURLClickTAG", gifOption.bURLClickTAG);
        SetBool(basic, "bJPEGQuality", gifOption.bJPEGQuality);
        SetInt(basic, "iJPEGQuality", gifOption.iJPEGQuality);
        SetInt(basic, "iVersion", gifOption.iVersion);
        SetInt(basic, "iFramerate", gifOption.iFramerate);
        SetBool(basic, "bLoop", gifOption.bLoop);
        SetInt(basic, "iLoop", gifOption.iLoop);
        SetBool(basic, "bBgSound", gifOption.bBgSound);
        SetText(basic, "StrBgSound", gifOption.StrBgSound);
        SetBool(basic, "bBgSoundLoop", gifOption.bBgSoundLoop);
        SetInt(basic, "iBgSoundLoop", gifOption.iBgSoundLoop);
        SetInt(basic, "iOutputFolder", gifOption.iOutputFolder);
        SetText(basic, "StrOutputFolder", gifOption.StrOutputFolder);
        SetBool(basic, "bCreateHTML", gifOption.bCreateHTML);
        // The preloader element sits inside basic, which is where LoadGIFBasic looks for it.
        IXMLNode preloader = basic.AddChild("preloader");
        SetBool(preloader, "bPL", gifOption.bPL);
        SetText(preloader, "StrPL", gifOption.StrPL);
        // With no template in the list, the preloader element names none.
        TPreloaderTemplate* descriptor = Window.Gif.SelectedTemplate();
        SetText(preloader, "StrTemplate", descriptor ? descriptor->Name : WideString());
        SetInt(preloader, "iParams", descriptor ? descriptor->ParamCount() : 0);
        // Each parameter's value becomes an attribute named by the parameter, beside the fixed
        // preloader settings; LoadPreloader reads them back by the same names.
        if (descriptor)
            for (const TPreloaderParam& param : descriptor->Params) preloader.SetAttribute(UTF8Encode(param.Name), param.Value);

        IXMLNode swf2gif = options.AddChild("swf2gif");
        AddFiles(swf2gif, "swffiles", Window.LvSWF);
        IXMLNode swfBasic = swf2gif.AddChild("basic");
        SetBool(swfBasic, "bFrameRate", swfOption.bFrameRate);
        SetInt(swfBasic, "iFrameRate", swfOption.iFrameRate);
        SetInt(swfBasic, "iConvertMode", swfOption.iConvertMode);
        SetInt(swfBasic, "iDither", swfOption.iDither);
        SetBool(swfBasic, "bLoop", swfOption.bLoop);
        SetInt(swfBasic, "iLoop", swfOption.iLoop);
        SetInt(swfBasic, "iImageFormat", swfOption.iImageFormat);
        SetBool(swfBasic, "bMaxFrame", swfOption.bMaxFrame);
        SetInt(swfBasic, "iMaxFrame", swfOption.iMaxFrame);
        SetInt(swfBasic, "iOutputFolder", swfOption.iOutputFolder);
        SetText(swfBasic, "StrOutputFolder", swfOption.StrOutputFolder);
        SetInt(swfBasic, "iMode", swfOption.iMode);

        // The document goes to a temporary file that replaces the project only when whole. The
        // system's reason for a failed write, in the user's language, rather than the stream's
        // English message around it.
        errno = 0;
        doc.SaveToFile(FileName);
    } catch (const std::exception& error) {
        // errno is read at once, before the message calls below can change it. Zero means the
        // failure set no system code, so the exception's own text is shown instead.
        const int code = errno;
        const WideString reason = code != 0 ? SystemErrorReason(code) : W(error.what());
        if (Error) *Error = A(reason);
        else
            ShowError(FileName, TLanguageFile(GetLanguageFilePath()).Text(u"the project could not be saved") + u" (" +
                                    reason + u")");
        return false;
    }
    return true;
}

bool LoadProject(const std::string& FileName, TProjectWindow& Window) {
    // A path that is not a regular file, such as one that does not exist, loads nothing and counts
    // as success; NewProject then just leaves the cleared lists.
    if (!std::filesystem::is_regular_file(FileName)) return true;
    try {
        TXMLDocument doc;
        try {
            doc.LoadFromFile(FileName);
        } catch (const std::exception& error) {
            // Only failures to read or parse the document are wrapped as unreadable; errors from
            // the settings below keep their own types.
            throw EProjectUnreadable(error.what());
        }
        IXMLNode root = doc.DocumentElement();
        // With an options root the scan starts at its first child. With any other root it starts
        // at the root itself, so a document whose root is gif2swf or swf2gif alone is read too. An
        // empty document leaves start empty, so there are no siblings and nothing is found.
        IXMLNode start = !root ? root : root.NodeName() == "options" ? root.ChildNodes().First() : root;
        // A file with neither side's settings (another program's XML) is not taken for an empty
        // project.
        bool found = false;
        const IXMLNodeList siblings = start ? start.ParentNode().ChildNodes() : IXMLNodeList();
        int first = 0;
        while (first < siblings.Count() && !(siblings[first] == start)) ++first;
        for (int s = first; s < siblings.Count(); ++s) {
            const IXMLNode node = siblings[s];
            // Names are matched without case. Other elements are skipped, and a repeated side is
            // applied again over the first.
            const bool gifSide = SameText(node.NodeName(), "gif2swf"), swfSide = SameText(node.NodeName(), "swf2gif");
            if (!gifSide && !swfSide) continue;
            found = true;
            const IXMLNodeList children = node.ChildNodes();
            for (int c = 0; c < children.Count(); ++c) {
                const IXMLNode child = children[c];
                const std::string name = child.NodeName();
                // A basic element goes to its side's loader. File lists are read only under their
                // own side, so swffiles under gif2swf is ignored.
                if (SameText(name, "basic")) {
                    if (gifSide) LoadGIFBasic(child, Window);
                    else LoadSWFBasic(child, Window);
                } else if (gifSide && SameText(name, "giffiles")) {
                    LoadFiles(child, Window.LvGIF);
                } else if (swfSide && SameText(name, "swffiles")) {
                    LoadFiles(child, Window.LvSWF);
                }
            }
        }
        if (!found) {
            ShowError(FileName, TLanguageFile(GetLanguageFilePath()).Text(u"the file holds no project settings"));
            return false;
        }
    } catch (const std::exception& error) {
        // Every exception from the load, whether from the settings or the XML library, ends here:
        // the message is shown and false is returned. The controls keep whatever was applied
        // before the failure.
        ShowError(FileName, LoadErrorText(error));
        return false;
    }
    return true;
}

bool SaveProjectAs(TProjectWindow& Window) {
    TSaveDialog dialog;
    // The dialog asks before overwriting and adds the default extension to a name typed without
    // one.
    dialog.SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn | ofEnableSizing);
    dialog.SetFilter(TLanguageFile(GetLanguageFilePath()).Text(u"Project configuration file") + u" (*.fwk)|*.fwk");
    dialog.SetDefaultExt(u"fwk");
    if (!dialog.Execute()) return false;
    // The dialog's wide path is passed on as UTF-8. SaveProject gets no Error, so a failed save
    // shows its own message.
    return SaveProject(UTF8Encode(dialog.FileName()), Window);
}

bool OpenProject(TProjectWindow& Window) {
    TOpenDialog dialog;
    dialog.SetOptions(ofHideReadOnly | ofFileMustExist | ofPathMustExist | ofEnableSizing);
    dialog.SetFilter(TLanguageFile(GetLanguageFilePath()).Text(u"Project file") + u" (*.fwk)|*.fwk");
    if (!dialog.Execute()) return false;
    return LoadProject(UTF8Encode(dialog.FileName()), Window);
}

bool NewProject(TProjectWindow& Window, const std::string& ProgramFolder) {
    const TLanguageFile language(GetLanguageFilePath());
    const int answer = MessageBox(language.Text(u"A new project will be started and the current project structure will "
                                                u"be lost. Do you want to continue?"),
                                  language.Text(u"Varnel Flickwright"), MB_YESNOCANCEL | MB_ICONINFORMATION);
    // Only Yes continues; No and Cancel both leave the project as it is.
    if (answer != IDYES) return false;
    // The new project starts from the default options with empty lists (a project load appends).
    Window.LvGIF.Items().Clear();
    Window.LvSWF.Items().Clear();
    // The default options come from the project file of that name in the program folder, loaded
    // like any other project.
    return LoadProject(ProgramFolder + DefaultProjectName, Window);
}
