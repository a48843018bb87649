// The element painters of the navigation bar: stateless classes, one per kind of element, that a
// view picks to draw backgrounds, buttons, signs, hints, images, selections, scroll buttons and
// drop indicators. Each public operation copies its rectangle (or points) and calls the virtual
// one of the class it is called through; these bases draw nothing.
#pragma once
#include <array>
#include <cstdint>
#include "graphics/Graphics.h"
#include "navbar/lnfGraphics.h"
#include "navbar/nbNavBarStyles.h"

class TCustomImageList;

// Text drawn transparently (the brush left clear only while the text is drawn, so that later
// fills still fill).
void DrawTransparentText(TCanvas& canvas, const std::u16string& text, TRect rect, uint32_t flags);

// Fills the bar's background from a two-colour gradient with one alpha per end and a mode, an
// optional picture, and an erase flag with its own colour; how these combine is left to the
// derived painter.
class TnbBaseBackgroundPainter {
public:
    // Views hand out painters as references to these bases, so each base has a virtual destructor
    // for the derived class behind it.
    virtual ~TnbBaseBackgroundPainter() = default;
    void DrawBackground(TlnfCanvas& canvas, TRect rect, TPicture* picture, bool erase, TColor eraseColor, TColor color1,
                        TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode) const {
        DoDrawBackground(canvas, rect, picture, erase, eraseColor, color1, color2, alpha1, alpha2, mode);
    }
protected:
    // A view changes drawing by overriding this protected hook, not DrawBackground, so every call
    // passes through the same non-virtual entry.
    virtual void DoDrawBackground(TlnfCanvas&, const TRect&, TPicture*, bool, TColor, TColor, TColor, uint8_t, uint8_t,
                                  TnbBarStyleGradientMode) const {}
};

// Takes the same gradient and picture arguments as the bar background, but has no erase step.
class TnbBaseGroupBackgroundPainter {
public:
    virtual ~TnbBaseGroupBackgroundPainter() = default;
    void DrawBackground(TlnfCanvas& canvas, TRect rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                        uint8_t alpha2, TnbBarStyleGradientMode mode) const {
        DoDrawBackground(canvas, rect, picture, color1, color2, alpha1, alpha2, mode);
    }
protected:
    virtual void DoDrawBackground(TlnfCanvas&, const TRect&, TPicture*, TColor, TColor, uint8_t, uint8_t,
                                  TnbBarStyleGradientMode) const {}
};

// Draws a group's border in one colour; captionVisible tells the derived painter whether the
// group's caption is shown.
class TnbBaseGroupBorderPainter {
public:
    virtual ~TnbBaseGroupBorderPainter() = default;
    void DrawBorder(TlnfCanvas& canvas, TRect rect, TColor color, bool captionVisible) const {
        DoDrawBorder(canvas, rect, color, captionVisible);
    }
protected:
    virtual void DoDrawBorder(TlnfCanvas&, const TRect&, TColor, bool) const {}
};

class TnbBaseButtonPainter {
public:
    virtual ~TnbBaseButtonPainter() = default;
    // The gradient arguments and the picture come with a separate frame colour; state is a bit
    // set, passed on as given.
    void DrawButton(TlnfCanvas& canvas, TRect rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                    uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const {
        DoDrawButton(canvas, rect, picture, color1, color2, alpha1, alpha2, mode, frameColor, state);
    }
protected:
    virtual void DoDrawButton(TlnfCanvas&, const TRect&, TPicture*, TColor, TColor, uint8_t, uint8_t,
                              TnbBarStyleGradientMode, TColor, uint32_t) const {}
};

// Besides the two colours and the state bits, a sign gets a separate fore colour.
class TnbBaseSignPainter {
public:
    virtual ~TnbBaseSignPainter() = default;
    void DrawSign(TlnfCanvas& canvas, TRect rect, TColor foreColor, TColor color1, TColor color2, uint32_t state) const {
        DoDrawSign(canvas, rect, foreColor, color1, color2, state);
    }
protected:
    virtual void DoDrawSign(TlnfCanvas&, const TRect&, TColor, TColor, TColor, uint32_t) const {}
};

class TnbBaseHintPainter {
public:
    virtual ~TnbBaseHintPainter() = default;
    // The hint gets its text and the font to draw it in, besides the gradient arguments and an
    // optional picture.
    void DrawHint(TlnfCanvas& canvas, TRect rect, const std::u16string& text, TPicture* picture, TColor color1,
                  TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TFont& font) const {
        DoDrawHint(canvas, rect, text, picture, color1, color2, alpha1, alpha2, mode, font);
    }
protected:
    virtual void DoDrawHint(TlnfCanvas&, const TRect&, const std::u16string&, TPicture*, TColor, TColor, uint8_t,
                            uint8_t, TnbBarStyleGradientMode, TFont&) const {}
};

// Draws the image at index in the given image list; the enabled flag is passed on to the derived
// painter.
class TnbBaseImagePainter {
public:
    virtual ~TnbBaseImagePainter() = default;
    void DrawImage(TlnfCanvas& canvas, TCustomImageList* images, int index, TRect rect, bool enabled) const {
        DoDrawImage(canvas, images, index, rect, enabled);
    }
protected:
    virtual void DoDrawImage(TlnfCanvas&, TCustomImageList*, int, const TRect&, bool) const {}
};

// A selection gets only a back colour and the state bits, with no gradient.
class TnbBaseSelectionPainter {
public:
    virtual ~TnbBaseSelectionPainter() = default;
    void DrawSelection(TlnfCanvas& canvas, TRect rect, TColor backColor, uint32_t state) const {
        DoDrawSelection(canvas, rect, backColor, state);
    }
protected:
    virtual void DoDrawSelection(TlnfCanvas&, const TRect&, TColor, uint32_t) const {}
};

// Each scroll button is drawn by its own call, which also takes a button painter, so a
// scroll-button painter can draw through whichever button painter the view supplies.
class TnbBaseScrollButtonsPainter {
public:
    virtual ~TnbBaseScrollButtonsPainter() = default;
    void DrawBottomButton(TlnfCanvas& canvas, TRect rect, const TnbBaseButtonPainter& buttonPainter, TColor color1,
                          TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor,
                          uint32_t state) const {
        DoDrawBottomButton(canvas, rect, buttonPainter, color1, color2, alpha1, alpha2, mode, frameColor, state);
    }
    void DrawTopButton(TlnfCanvas& canvas, TRect rect, const TnbBaseButtonPainter& buttonPainter, TColor color1,
                       TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor,
                       uint32_t state) const {
        DoDrawTopButton(canvas, rect, buttonPainter, color1, color2, alpha1, alpha2, mode, frameColor, state);
    }
protected:
    virtual void DoDrawBottomButton(TlnfCanvas&, const TRect&, const TnbBaseButtonPainter&, TColor, TColor, uint8_t,
                                    uint8_t, TnbBarStyleGradientMode, TColor, uint32_t) const {}
    virtual void DoDrawTopButton(TlnfCanvas&, const TRect&, const TnbBaseButtonPainter&, TColor, TColor, uint8_t,
                                 uint8_t, TnbBarStyleGradientMode, TColor, uint32_t) const {}
};

// Left tip, left upper, left lower, right tip, right upper, right lower.
using TnbDropIndicatorPoints = std::array<TPoint, 6>;

// The drop indicator is given as six points in the order that TnbDropIndicatorPoints documents,
// not as a rectangle.
class TnbBaseDropTargetLinkPainter {
public:
    virtual ~TnbBaseDropTargetLinkPainter() = default;
    void DrawDropIndicator(TlnfCanvas& canvas, TnbDropIndicatorPoints points, TColor color) const {
        DoDrawDropIndicator(canvas, points, color);
    }
protected:
    virtual void DoDrawDropIndicator(TlnfCanvas&, const TnbDropIndicatorPoints&, TColor) const {}
};

// Marks a group as a drop target with a gradient over its rectangle; unlike the backgrounds, it
// takes no picture.
class TnbBaseDropTargetGroupPainter {
public:
    virtual ~TnbBaseDropTargetGroupPainter() = default;
    void DrawDropTarget(TlnfCanvas& canvas, TRect rect, TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                        TnbBarStyleGradientMode mode) const {
        DoDrawDropTarget(canvas, rect, color1, color2, alpha1, alpha2, mode);
    }
protected:
    virtual void DoDrawDropTarget(TlnfCanvas&, const TRect&, TColor, TColor, uint8_t, uint8_t, TnbBarStyleGradientMode) const {}
};
