/*
 * Keeps a list of view entries, each an id, a name and a function that makes a painter for a bar.
 * NavBarViewsFactory builds the list once, on first request, by calling each module's registration
 * in a fixed order. Lookups by id scan the list in order, and Register and PainterClass throw on a
 * repeated or missing id.
 */
#include "navbar/nbNavBarViewsFact.h"

#include <algorithm>
#include "rtl/SysUtils.h"

void TnbNavBarViewsFactory::Register(int32_t id, const std::string& name, TnbNavBarPainterClass painterClass) {
    // Ids stay unique, because a second registration of the same id throws instead of adding an
    // entry.
    if (IndexOf(id) >= 0) throw Exception("ID of view = " + std::to_string(id) + " is already exists.");
    items_.push_back({id, name, std::move(painterClass)});
}

void TnbNavBarViewsFactory::Unregister(int32_t id) {
    const int index = IndexOf(id);
    if (index >= 0) items_.erase(items_.begin() + index);
}

int TnbNavBarViewsFactory::IndexOf(int32_t id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == id) return int(i);
    return -1;
}

const TnbNavBarPainterClass& TnbNavBarViewsFactory::PainterClass(int32_t id) const {
    const int index = IndexOf(id);
    if (index < 0) throw Exception("Cannot find view with ID = " + std::to_string(id) + ".");
    return items_[size_t(index)].painterClass;
}

namespace {

struct FactoryHolder {
    std::unique_ptr<TnbNavBarViewsFactory> factory;
    bool freed = false;
    ~FactoryHolder() {
        factory.reset();
        freed = true;
    }
};

FactoryHolder& Holder() {
    static FactoryHolder holder;
    return holder;
}

}  // namespace

TnbNavBarViewsFactory* NavBarViewsFactory() {
    FactoryHolder& holder = Holder();
    // The freed flag is set when the holder is destroyed at program end, so a late call cannot
    // build a new factory and gets null instead.
    if (!holder.factory && !holder.freed) {
        holder.factory = std::make_unique<TnbNavBarViewsFactory>();
        RegisterBaseViews(*holder.factory);
        RegisterOfficeViews(*holder.factory);
        RegisterExplorerViews(*holder.factory);
        RegisterXPViews(*holder.factory);
        RegisterOffice11Views(*holder.factory);
        RegisterVSToolBoxViews(*holder.factory);
    }
    return holder.factory.get();
}

int32_t ClampViewId(int32_t view) {
    TnbNavBarViewsFactory* factory = NavBarViewsFactory();
    const int count = factory ? factory->Count() : 0;
    // The bounds are 0 and Count() - 1: with 12 entries, 15 gives 11 and -3 gives 0; with no
    // entries or no factory the result is 0.
    return std::clamp(view, 0, std::max(0, count - 1));
}
