/*
 * Gives the set's list view its sorting, cell text, label editing and item copying, and keeps a
 * tool button's link to a menu item. Edits made in the window pass through WidgetItemEdited to
 * EndLabelEdit. There OnEdited may change the text before it becomes the caption.
 */
#include "controls/UniComCtrls.h"

#include "controls/UniSystem.h"

bool TUniListView::AlphaSort() {
    if (OnCompare) return TUniControl<TListView>::AlphaSort();
    return CustomSort([](TListItem* a, TListItem* b) {
        // CompareStringW returns 1, 2 or 3 for less, equal or greater; subtracting CSTR_EQUAL
        // turns these into -1, 0 or 1.
        return CompareStringW(GetThreadLocale(), 0, a->Caption(), b->Caption()) - CSTR_EQUAL;
    });
}

WideString TUniListView::DisplayText(const TListItem& item, int column) {
    if (column <= 0) return item.Caption();
    const auto& subItems = item.SubItems();
    // Column 1 maps to sub-item 0. With two sub-items, column 3 asks for sub-item 2 and gets an
    // empty text.
    return size_t(column - 1) < subItems.size() ? subItems[size_t(column - 1)] : WideString();
}

void TUniListView::EndLabelEdit(TListItem* item, const WideString& text) {
    if (!item) return;
    WideString edited = text;
    if (OnEdited) OnEdited(this, item, edited);
    // OnEdited receives the text by reference, so whatever it leaves there becomes the caption.
    item->SetCaption(edited);
}

void TUniListView::WidgetItemEdited(int index, const WideString& text) {
    if (ReadOnly() || index < 0 || index >= Items().Count()) return;
    EndLabelEdit(Items().Item(index), text);
}

void TUniListView::AddItem(const WideString& item, TObject* object) {
    TListItem* added = Items().Add();
    added->SetCaption(item);
    added->SetData(object);
}

void TUniListView::CopySelection(TControl* destination) {
    if (OwnerData()) {
        // Only the selected virtual items are asked for, not the whole list.
        const std::vector<int> selected(VirtualSelection().begin(), VirtualSelection().end());
        for (int index : selected) {
            TListItem* item = Items().Item(index);
            WideListControlAddItem(destination, item->Caption(), static_cast<TObject*>(item->Data()));
        }
        return;
    }
    for (int i = 0; i < Items().Count(); ++i) {
        TListItem* item = Items().Item(i);
        if (item->Selected()) WideListControlAddItem(destination, item->Caption(), static_cast<TObject*>(item->Data()));
    }
}

void TUniToolButton::SetMenuItem(TMenuItem* item) {
    // The old item stops notifying this button. A null item only unlinks, leaving the caption and
    // hint as they were.
    if (menuItem_) menuItem_->RemoveFreeNotification(this);
    menuItem_ = item;
    if (!item) return;
    item->FreeNotification(this);
    SetCaption(item->Caption());
    SetHint(item->Hint());
}

void TUniToolButton::Notification(TComponent* component, TOperation operation) {
    TUniControl<TToolButton>::Notification(component, operation);
    // After the linked item is destroyed, MenuItem returns null.
    if (operation == TOperation::opRemove && component == menuItem_) menuItem_ = nullptr;
}
