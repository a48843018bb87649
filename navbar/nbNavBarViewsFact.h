// The process-wide registry of navigation bar views: each view id names a painter class.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "navbar/nbNavBarLayout.h"

using TnbNavBarPainterClass = std::function<std::unique_ptr<TnbNavBarPainter>(TnbCustomNavBar& bar)>;

template <typename Painter>
TnbNavBarPainterClass PainterClassOf() {
    return [](TnbCustomNavBar& bar) -> std::unique_ptr<TnbNavBarPainter> { return std::make_unique<Painter>(bar); };
}

struct TnbNavBarPainterFactItem {
    int32_t id;
    std::string name;
    TnbNavBarPainterClass painterClass;
};

class TnbNavBarViewsFactory {
public:
    // Raises "ID of view = %d is already exists." for an id that is registered already.
    void Register(int32_t id, const std::string& name, TnbNavBarPainterClass painterClass);
    void Unregister(int32_t id);
    int Count() const { return int(items_.size()); }
    const TnbNavBarPainterFactItem& Item(int index) const { return items_.at(size_t(index)); }
    int IndexOf(int32_t id) const;
    // Raises "Cannot find view with ID = %d." for an unknown id.
    const TnbNavBarPainterClass& PainterClass(int32_t id) const;

private:
    std::vector<TnbNavBarPainterFactItem> items_;
};

// The factory, made on first use; none once it has been freed at program end.
TnbNavBarViewsFactory* NavBarViewsFactory();

// The view modules' registrations, called in module order when the factory is made, so that a
// program that links the bar always has every view.
void RegisterBaseViews(TnbNavBarViewsFactory& factory);
void RegisterOfficeViews(TnbNavBarViewsFactory& factory);
void RegisterExplorerViews(TnbNavBarViewsFactory& factory);
void RegisterXPViews(TnbNavBarViewsFactory& factory);
void RegisterOffice11Views(TnbNavBarViewsFactory& factory);
void RegisterVSToolBoxViews(TnbNavBarViewsFactory& factory);

// Clamps a requested view id to the registered range.
int32_t ClampViewId(int32_t view);
