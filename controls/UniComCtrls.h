// List view and tool button with UTF-16 texts. The framework's list view holds UTF-16 captions,
// sub-items and column captions already and keeps them across window recreation; the set adds
// sorting by the locale's case-sensitive comparison, the display text of a cell, label editing
// with a UTF-16 event, and items added with an object.
#pragma once

#include <functional>

#include "controls/UniControlPattern.h"
#include "controls/UniWindows.h"
#include "forms/ComCtrls.h"
#include "forms/Menus.h"

using TUniLVEditedEvent = std::function<void(TObject* sender, TListItem* item, WideString& text)>;

class TUniListView : public TUniControl<TListView>, public IWideListControl {
public:
    using TUniControl<TListView>::TUniControl;
    // Sorts by OnCompare when set, else by the captions in the user locale's comparison (case
    // counts; stable for equal captions).
    bool AlphaSort();
    // The text a cell shows: the caption for column 0, sub-item column - 1 otherwise (empty when
    // the item has fewer sub-items).
    static WideString DisplayText(const TListItem& item, int column);
    // The end of a label edit: OnEdited may change the text; the caption becomes it.
    void EndLabelEdit(TListItem* item, const WideString& text);
    // An edit made in the window ends through EndLabelEdit, unless the list is read-only.
    void WidgetItemEdited(int index, const WideString& text) override;
    void AddItem(const WideString& item, TObject* object) override;
    // Adds every selected item's caption with its data to another list control.
    void CopySelection(TControl* destination);
    TUniLVEditedEvent OnEdited;
    std::string ClassName() const override { return "TUniListView"; }
};

class TUniToolButton : public TUniControl<TToolButton> {
public:
    using TUniControl<TToolButton>::TUniControl;
    TMenuItem* MenuItem() const { return menuItem_; }
    // Takes the item's caption and hint as well.
    void SetMenuItem(TMenuItem* item);
    std::string ClassName() const override { return "TUniToolButton"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TMenuItem* menuItem_ = nullptr;
};
