#include "navbar/nbNavBarBase.h"

#include <algorithm>
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarStyles.h"
#include "navbar/nbNavBarViewsFact.h"

void TnbNavBarComponentCollectionItem::SetIndex(int index) {
    if (!Collection()) return;
    TlnfComponentCollectionItem::SetIndex(std::clamp(index, 0, Collection()->Count() - 1));
}

void TnbNavBarComponentCollection::InitiateActions() {
    for (int i = 0; i < Count(); ++i) Items(i)->InitiateAction();
}

TnbNavBarComponentCollectionItem* TnbNavBarComponentCollection::Add() {
    return static_cast<TnbNavBarComponentCollectionItem*>(TlnfComponentCollection::Add());
}

TnbNavBarComponentCollectionItem* TnbNavBarComponentCollection::Items(int index) const {
    return static_cast<TnbNavBarComponentCollectionItem*>(TlnfComponentCollection::Items(index));
}

TnbNavBarComponentCollectionItem* TnbNavBarComponentCollection::ItemByName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name() == name) return Items(i);
    return nullptr;
}

TnbCustomNavBar::TnbCustomNavBar(TComponent* owner)
    : TCustomControl(owner),
      groups_(std::make_unique<TnbNavBarGroups>(this)),
      items_(std::make_unique<TnbNavBarItems>(this)),
      styles_(std::make_unique<TnbNavBarStyles>(this)),
      defaultStyles_(std::make_unique<TnbNavBarDefaultStyles>(this, [this](TnbNavBarDefaultStyles& styles, int index) {
          // Each view puts in its own defaults; without a view the plain ones apply.
          if (painter_) painter_->ViewInfo().ResetDefaultStyle(styles, index);
          else ResetBaseDefaultStyle(styles, index);
      })) {
    SetView(0);
}

void TnbCustomNavBar::SetView(int32_t view) {
    view = ClampViewId(view);
    TnbNavBarViewsFactory* factory = NavBarViewsFactory();
    if (painter_ && view == view_) return;
    view_ = view;
    painter_.reset();
    if (factory && factory->IndexOf(view) >= 0) painter_ = factory->PainterClass(view)(*this);
    defaultStyles_->ResetStyles(false);
    Painter().Invalidate(doRecreate);
}

TnbNavBarPainter& TnbCustomNavBar::Painter() {
    // Without any registered view the plain painter stands in.
    if (!painter_) painter_ = std::make_unique<TnbNavBarPainter>(*this);
    return *painter_;
}

TnbCustomNavBar::~TnbCustomNavBar() {
    Destroying();
    // Groups go first, so that their links never outlive the items they point to.
    painter_.reset();
    groups_->Clear();
    items_->Clear();
    styles_->Clear();
}

void TnbCustomNavBar::ReleaseStyle(const TnbNavBarStyleItem* style) {
    for (int i = 0; i < groups_->Count(); ++i) groups_->Items(i)->ReleaseStyle(style);
    for (int i = 0; i < items_->Count(); ++i) items_->Items(i)->ReleaseStyle(style);
}

void TnbCustomNavBar::Loaded() {
    TCustomControl::Loaded();
    defaultStyles_->ResetStyles(true);
}

TnbNavBarGroup* TnbCustomNavBar::ActiveGroup() {
    if (activeGroup_ && activeGroup_->Visible()) return activeGroup_;
    activeGroup_ = nullptr;
    for (int i = 0; i < groups_->Count(); ++i)
        if (groups_->Items(i)->Visible()) return activeGroup_ = groups_->Items(i);
    return nullptr;
}

TnbNavBarGroup* TnbCustomNavBar::CreateGroup() { return groups_->Add(); }

void TnbCustomNavBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == activeGroup_) activeGroup_ = nullptr;
}
