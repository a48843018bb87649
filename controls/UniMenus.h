// Menus with UTF-16 captions and hints, and the UTF-16 hot-key and shortcut-text operations that
// the forms and controls of the set share.
#pragma once

#include "forms/Menus.h"

// Whether the system locale is a Far-Eastern one: hot keys may then be written "(&X)" after the
// text. Set at start-up from the locale; tests set it themselves.
extern bool WideSysLocaleFarEast;

// 1-based position of the character after the last single "&" ("&&" is a literal ampersand);
// 0 when none, and a final "&" counts for nothing.
int WideHotKeyPos(const WideString& caption);
// That character as a one-unit string, or empty.
WideString WideHotKeyChar(const WideString& caption);
// Removes every "&", keeping the character after it; on a Far-Eastern locale a trailing "(&X)"
// goes with its parentheses.
WideString WideStripHotKey(const WideString& caption);
// The stripped captions compared without / with regard to case.
bool WideSameCaption(const WideString& a, const WideString& b);
bool WideSameCaptionExact(const WideString& a, const WideString& b);
// Puts the hot keys of source into dest at the same positions, when the two are the same text
// apart from hot keys but their 8-bit forms differ. Raises EUniInternalError when they still
// differ afterwards.
void SyncHotKeyPosition(const WideString& source, WideString& dest);
// "Ctrl+S", "Shift+F5": the key's own name (digits and letters as the character they type)
// after the modifier texts; empty for a key without a name.
WideString WideShortCutToText(TShortCut shortCut);

class TUniMenuItem : public TMenuItem {
public:
    using TMenuItem::TMenuItem;
    // The text the native menu shows: the caption, and for an item without sub-items that has a
    // shortcut and is not a top-level item of a main menu, a tab and the shortcut text.
    WideString MenuString() const;
    // In a form stream an item is stored inside its parent item, or inside its menu at the top.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const override;
    void DefineProperties(TFiler& filer) override;
    std::string ClassName() const override { return "TUniMenuItem"; }

protected:
    std::unique_ptr<TMenuActionLink> CreateActionLink() override;
};

class TUniMainMenu : public TMainMenu {
public:
    using TMainMenu::TMainMenu;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const override;
    std::string ClassName() const override { return "TUniMainMenu"; }
};
