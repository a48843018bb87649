// What the mouse may do in a single-image view (the items of its MouseInteract set), and the
// link between a view and its navigator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"

enum TIEMouseInteractItem : uint16_t {
    miZoom = 1,
    miScroll = 2,
    miSelect = 4,
    miSelectPolygon = 8,
    miSelectCircle = 16,
    miSelectZoom = 32,
    miSelectMagicWand = 64,
    miSelectLasso = 128,
    miMoveLayers = 256,
    miResizeLayers = 512,
    miRotateLayers = 1024,
};

// A set of TIEMouseInteractItem bits (bits 11 to 15 are kept as given).
using TIEMouseInteract = uint16_t;

class TVuridArView;

// Ties a view to its navigator: the two views' links are joined by free notification, so that
// whichever view goes first, the other forgets it.
class TIENavigatorLink : public TComponent {
public:
    explicit TIENavigatorLink(TVuridArView& view) : view_(view) {}
    std::string ClassName() const override { return "TIENavigatorLink"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TVuridArView& view_;
};
