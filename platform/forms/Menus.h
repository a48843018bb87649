// Menus: items in a tree under a main menu (a form's menu bar) or a pop-up menu. Items carry
// captions with "&" hot keys, shortcuts, check marks, radio groups, images and hints, follow
// actions, and may draw themselves (owner draw).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "forms/ActnList.h"
#include "forms/Controls.h"

class TMenu;
class TMenuItem;
class TCustomImageList;

// "&&" stands for "&"; a single "&" marks the next character as the hot key.
WideString StripHotkey(const WideString& text);
// The hot-key character of a caption (0 when none).
char16_t GetHotkey(const WideString& text);
// The caption with the hot-key "&" in front of the first letter not yet used in `used`, which
// collects the letters taken (a caption that has one keeps it).
WideString AddHotkey(const WideString& text, WideString& used);

using TMenuDrawItemEvent = std::function<void(TObject* sender, TCanvas& canvas, const TRect& rect, bool selected)>;
using TMenuMeasureItemEvent = std::function<void(TObject* sender, TCanvas& canvas, int& width, int& height)>;
enum TOwnerDrawStateFlag : uint16_t { odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16, odDefault = 32 };
using TOwnerDrawState = uint16_t;
using TAdvancedMenuDrawItemEvent = std::function<void(TObject* sender, TCanvas& canvas, const TRect& rect, TOwnerDrawState state)>;

// The link of a menu item to its action.
class TMenuActionLink : public TActionLink {
public:
    explicit TMenuActionLink(TMenuItem* client);
    TMenuItem* MenuItem() const { return item_; }
    std::string ClassName() const override { return "TMenuActionLink"; }
    bool IsCaptionLinked() override;
    bool IsCheckedLinked() override;
    bool IsEnabledLinked() override;
    bool IsHintLinked() override;
    bool IsImageIndexLinked() override;
    bool IsShortCutLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;
    void SetCaption(const WideString& value) override;
    void SetChecked(bool value) override;
    void SetEnabled(bool value) override;
    void SetHint(const WideString& value) override;
    void SetImageIndex(int value) override;
    void SetShortCut(TShortCut value) override;
    void SetVisible(bool value) override;

private:
    TMenuItem* item_;
};

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner = nullptr);
    // Sub-items without an owner go with the item; owned ones are left to their owner.
    ~TMenuItem() override;

    const WideString& Caption() const { return caption_; }
    void SetCaption(const WideString& value);
    // A caption of "-" makes a separator line.
    bool IsLine() const { return caption_ == u"-"; }
    bool Checked() const { return checked_; }
    // Checking a radio item unchecks the other radio items of its group among its siblings.
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value) { autoCheck_ = value; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut value);
    const WideString& Hint() const { return hint_; }
    void SetHint(const WideString& value) { hint_ = value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out (the caller keeps it); Delete frees it when nothing owns it.
    void Remove(TMenuItem* item);
    void Delete(int index);
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    // The sub-item whose caption, without its hot key, is caption (case-insensitive).
    TMenuItem* Find(const WideString& caption) const;
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    TMenu* GetParentMenu() const;
    // The identity WM_MENUSELECT names an item by; items with sub-items also have a handle.
    uint16_t Command() const { return command_; }
    uintptr_t Handle() const { return items_.empty() ? 0 : reinterpret_cast<uintptr_t>(this); }

    // Toggles an auto-check item, then runs the linked action or OnClick.
    virtual void Click();
    TBasicAction* Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }
    void SetAction(TBasicAction* action);
    TMenuActionLink* ActionLink() const { return actionLink_.get(); }

    // Owner draw: the menu asks for the size and the drawing of items when its OwnerDraw is set
    // (or the item has a handler). The defaults measure and draw nothing.
    virtual void MeasureItem(TCanvas& canvas, int& width, int& height);
    virtual void DrawItem(TCanvas& canvas, const TRect& rect, TOwnerDrawState state);

    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
    TMenuMeasureItemEvent OnMeasureItem;
    std::string ClassName() const override { return "TMenuItem"; }

protected:
    virtual void ActionChange(TBasicAction* sender, bool checkDefaults);
    // The link class for this kind of item.
    virtual std::unique_ptr<TMenuActionLink> CreateActionLink();
    void Notification(TComponent* component, TOperation operation) override;
    // Tells the menu that shows the item that it must be rebuilt.
    void MenuChanged();

private:
    friend class TMenu;
    WideString caption_;
    WideString hint_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool default_ = false;
    bool radioItem_ = false;
    bool autoCheck_ = false;
    int groupIndex_ = 0;
    int imageIndex_ = -1;
    TShortCut shortCut_ = 0;
    uint16_t command_ = 0;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;   // set on the root item of a menu
    std::vector<TMenuItem*> items_;
    std::unique_ptr<TMenuActionLink> actionLink_;
};

enum class TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner = nullptr);
    ~TMenu() override;
    TMenuItem* Items() const { return items_.get(); }
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool value);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value) { biDiMode_ = value; Changed(); }
    TMenuItem* FindItem(uintptr_t value, TFindItemKind kind) const;
    // Clicks the item with that command; true when there was one.
    bool DispatchCommand(uint16_t command);
    // Runs the enabled, visible item with that shortcut; true when one ran.
    bool IsShortCut(TShortCut shortCut);
    // Called whenever an item changes; the widget set rebuilds what it shows.
    virtual void Changed();
    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TMenu"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TMenuItem> items_;
    bool ownerDraw_ = false;
    TCustomImageList* images_ = nullptr;
    TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
};

class TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
    void Changed() override;
    // The form whose menu bar shows this menu.
    TCustomForm* Form() const { return form_; }
    std::string ClassName() const override { return "TMainMenu"; }

private:
    friend class TCustomForm;
    TCustomForm* form_ = nullptr;
};

enum class TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
public:
    using TMenu::TMenu;
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }
    TPopupAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment value) { alignment_ = value; }
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* component);
    // Runs OnPopup and shows the menu at a screen point until an item is chosen or the menu is
    // dismissed; the chosen item is clicked.
    virtual void Popup(int x, int y);
    // Replaces the window system's menu (tests, unattended runs): called in its place.
    static std::function<void(TPopupMenu& menu, int x, int y)> PopupHook;
    TNotifyEvent OnPopup;
    std::string ClassName() const override { return "TPopupMenu"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool autoPopup_ = true;
    TPopupAlignment alignment_ = TPopupAlignment::paLeft;
    TComponent* popupComponent_ = nullptr;
};

// Shows a pop-up menu through the window system (implemented by the widget set's back end).
void ShowPopupMenu(TPopupMenu& menu, int x, int y);
