// The look-and-feel painters: one drawing vocabulary for buttons, arrows, frames, check boxes,
// radio buttons, headers, sunken cells, tabs and scroll bar parts, drawn in the flat, standard,
// ultra-flat, Office 2003 and themed looks. Painters hold no state: each class has one shared
// instance, and an override may call another class's operation on that class's instance.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "navbar/lnfGraphics.h"

// The four kinds carry their own numbering, which does not line up with TlnfPainterStyle:
// lfOffice11 is 3 here but psOffice11 is 4, and 3 there is psThemed. Convert between the two by
// name, never by casting the number.
enum TlnfLookAndFeelKind : uint8_t { lfFlat = 0, lfStandard = 1, lfUltraFlat = 2, lfOffice11 = 3 };
// Button states.
enum TlnfButtonState : uint8_t { cbsDefault = 0, cbsNormal = 1, cbsHot = 2, cbsPressed = 3, cbsDisabled = 4 };
// sbpNone is 0, so a zeroed part value means no part rather than the line-up arrow.
enum TlnfScrollPart : uint8_t { sbpNone = 0, sbpLineUp = 1, sbpLineDown = 2, sbpThumbnail = 3, sbpPageUp = 4, sbpPageDown = 5 };
enum TlnfArrowDirection : uint8_t { adUp = 0, adDown = 1, adLeft = 2, adRight = 3 };
// These names share the cbs prefix with TlnfButtonState, and their values overlap. cbsChecked and
// cbsNormal are both 1, so a check state and a button state must not be compared or passed in each
// other's place.
enum TlnfCheckState : uint8_t { cbsUnchecked = 0, cbsChecked = 1, cbsGrayed = 2 };
// haCentre comes last at 2, after haRight, so the numeric order is not left, centre, right. The
// same holds for vaCentre below.
enum TlnfHAlign : uint8_t { haLeft = 0, haRight = 1, haCentre = 2 };
enum TlnfVAlign : uint8_t { vaTop = 0, vaBottom = 1, vaCentre = 2 };
// What PainterStyle answers.
enum TlnfPainterStyle : uint8_t { psFlat = 0, psStandard = 1, psUltraFlat = 2, psThemed = 3, psOffice11 = 4 };

TlnfLookAndFeelKind StyleToKind(int styleCode);
TlnfArrowDirection ScrollArrowPointing(bool horizontal, TlnfScrollPart part);
// The canvas text flags for a painter's text layout inputs.
uint32_t PainterTextFlags(TlnfHAlign h, TlnfVAlign v, bool multiLine, bool endEllipsis);

// The three vertices of an arrow triangle, held in a plain array so that ArrowPoints can return
// the whole triangle by value.
struct TlnfArrowPoints {
    TPoint P[3];
};
TlnfArrowPoints ArrowPoints(const TRect& rect, int32_t size, bool proportional, TlnfArrowDirection pointing);

// Returns true when it drew the background itself.
using TlnfCustomDrawHandler = std::function<bool(TlnfCanvas& canvas, const TRect& bounds)>;

// The text of a cell and how it is laid out.
struct TlnfTextCell {
    // The rectangle the text is laid out in, kept apart from the bounds passed to the painting
    // calls.
    TRect TextRect;
    // The defaults give single-line text, left aligned and vertically centred, with no ellipsis.
    // These four fields are what PainterTextFlags turns into canvas flags.
    TlnfHAlign HAlign = haLeft;
    TlnfVAlign VAlign = vaCentre;
    bool MultiLine = false;
    bool EndEllipsis = false;
    // UTF-16 text, matching the std::u16string used by every text-taking operation in this header.
    std::u16string Text;
    // A non-owning pointer to a const font. The cell never deletes it, so the font must outlive
    // every paint call that uses the cell. It defaults to null.
    const TFont* Font = nullptr;
    // The default colours are the system button text on the button face, which is the same
    // clBtnFace that the base ButtonFaceColor and PaintFaceBackdrop use.
    TColor TextColor = clBtnText;
    TColor BackgroundColor = clBtnFace;
    // Empty by default. When set, it follows the TlnfCustomDrawHandler contract: it returns true
    // when it has drawn the background itself.
    TlnfCustomDrawHandler CustomDraw;
};

// The base painter. Its constructor is protected, so callers reach it and every subclass only
// through the static Instance() references. All operations are const, which keeps a single shared
// instance usable everywhere. Many of its paint hooks draw nothing, and many size hooks return 0.
class TlnfCustomLookAndFeelPainter {
public:
    virtual ~TlnfCustomLookAndFeelPainter() = default;
    // Returns a const reference to the one shared instance. Callers hold that reference rather
    // than creating painters.
    static const TlnfCustomLookAndFeelPainter& Instance();
    // Each class overrides this to return its own name as a string literal, so the returned
    // pointer stays valid for the life of the program.
    virtual const char* ClassName() const { return "TlnfCustomLookAndFeelPainter"; }

    // Shared operations.
    virtual void PaintBackdrop(TlnfCanvas& c, const TRect& r, TBitmap* bitmap, TColor color, bool transparent) const;
    virtual void PaintDropTriangle(TlnfCanvas& c, const TRect& r, TColor color) const;
    // The Office 2003 painter overrides this. The other painters shown use the base version.
    virtual void PaintTextCell(TlnfCanvas& c, const TRect& bounds, const TlnfTextCell& cell, TlnfButtonState state,
                               bool flatFill) const;
    virtual TRect SunkenCellContentRect(const TRect& r) const;
    virtual TRect SunkenCellTextRect(const TRect& r) const;
    // The base answers psStandard, the same as TlnfStandardLookAndFeelPainter. This value alone
    // cannot tell the base and the standard painter apart.
    virtual int PainterStyle() const { return psStandard; }
    // The fixed palette, queries 1 to 59.
    virtual TColor PaletteColor(int index) const;

    // Arrows, frames and push buttons.
    virtual void PaintArrow(TlnfCanvas& c, const TRect& r, TColor color, TlnfArrowDirection pointing) const;
    virtual void PaintArrowButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state, TlnfArrowDirection pointing,
                                  bool withFrame) const;
    virtual void PaintArrowButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const;
    virtual void PaintScrollArrowGlyph(TlnfCanvas& c, const TRect& r, TlnfArrowDirection pointing,
                                       TlnfButtonState state) const;
    // A width of 0 pairs with the base PaintFrame, which draws nothing. Each override changes both
    // together: standard reports 2, while flat and ultra-flat report 1 and draw a one-pixel edge.
    virtual int32_t FrameWidth() const { return 0; }
    virtual void PaintFrame(TlnfCanvas& c, const TRect& r) const { (void)c; (void)r; }
    // Overrides give the default (cbsDefault) button one pixel more frame than other states:
    // standard uses 3 against 2, flat and ultra-flat use 2 against 1.
    virtual int32_t ButtonFrameWidth(TlnfButtonState state) const { (void)state; return 0; }
    // The base ignores the state and always answers clBtnFace. The ultra-flat and Office 2003
    // painters vary it by state.
    virtual TColor ButtonFaceColor(TlnfButtonState state) const { (void)state; return clBtnFace; }
    virtual TRect FocusRectOfButton(TlnfCanvas& c, const TRect& r) const;
    virtual TRect ButtonGroupFrameWidths(int count, int index) const;
    virtual int32_t ButtonCaptionInset() const { return 0; }
    // Standard and flat move pressed content by 1 pixel. Ultra-flat, and Office 2003 through it,
    // return 0, so pressed content stays in place there.
    virtual int32_t PressedContentShift() const { return 0; }
    // Default arguments on virtual functions bind to the static type of the call. Each override
    // repeats clDefault so that a call through a base reference and a call through a derived one
    // agree.
    virtual TColor ButtonGlyphColor(TlnfButtonState state, TColor defaultColor = clDefault) const;
    // The base passes the state through unchanged. Ultra-flat maps every state to cbsNormal.
    virtual TlnfButtonState ButtonGlyphState(TlnfButtonState state) const { return state; }
    virtual void PaintButton(TlnfCanvas& c, const TRect& r, bool wordWrap, TColor textColor, TColor faceColor,
                             bool withFrame, TlnfButtonState state, const std::u16string& text) const;
    virtual void PaintGroupButton(TlnfCanvas& c, const TRect& r, TColor edgeColor, int index, int count,
                                  TlnfButtonState state) const;
    virtual void PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const;
    virtual void PaintButtonGroupFrame(TlnfCanvas& c, const TRect& r, bool hot, bool pressed) const;

    // Expand buttons.
    virtual void PaintExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, bool expanded) const;
    // True in every painter shown except Office 2003, which answers false.
    virtual bool ExpanderPaintedFirst() const { return true; }
    virtual void PaintGroupExpander(TlnfCanvas& c, const TRect& r, TlnfButtonState state, bool expanded) const;
    virtual void PaintSmallExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, TColor frameColor,
                                    bool expanded) const;
    virtual int32_t ExpanderSize() const { return 0; }
    virtual int32_t GroupExpanderSize() const { return 15; }
    virtual bool HotTracksButtons() const { return false; }
    // The hit test is plain rectangle containment by default. An override can narrow it to the
    // drawn shape.
    virtual bool IsOnGroupExpander(const TRect& r, const TPoint& p) const { return RectContains(r, p); }
    // The Office 2003 painter replaces this 9 with its ExpanderSize, which it inherits from
    // ultra-flat as 11.
    virtual int32_t SmallExpanderSize() const { return 9; }

    // Check boxes and radio buttons.
    virtual int32_t CheckFrameWidth() const { return 2; }
    virtual TColor CheckFaceColor(TlnfButtonState state) const;
    virtual TSize CheckBoxSize() const;
    virtual void PaintCheckTick(TlnfCanvas& c, const TRect& r, TColor tickColor, bool checked,
                                TlnfButtonState state) const;
    // The base check frame draws nothing, even though CheckFrameWidth reports 2. Standard, flat
    // and ultra-flat override it to draw the frame.
    virtual void PaintCheckFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const { (void)c; (void)r; (void)state; }
    virtual void PaintCheckBox(TlnfCanvas& c, const TRect& r, bool checked, TlnfButtonState state) const;
    virtual void PaintCheckBoxEx(TlnfCanvas& c, const TRect& r, TlnfCheckState checkState, TlnfButtonState state) const;
    // The radio button is placed by its top-left point rather than by a rectangle. Its size comes
    // from RadioImageSize.
    virtual void PaintRadioButton(TlnfCanvas& c, int32_t x, int32_t y, TlnfButtonState state, bool checked,
                                  bool strongHighlight = false, TColor brushColor = clDefault,
                                  bool softHighlight = false) const;
    virtual TSize RadioImageSize() const;

    // Column headers.
    virtual void PaintHeader(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours, uint32_t borders,
                             TlnfButtonState state, const TlnfTextCell& cell, bool flag1 = false, bool flag2 = false) const;
    virtual void PaintHeaderPlain(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours, uint32_t borders,
                                  TlnfButtonState state, const TlnfTextCell& cell) const;
    virtual void PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours, uint32_t borders) const {
        (void)c; (void)r; (void)neighbours; (void)borders;
    }
    // The base shows the pressed state by inverting the rectangle's pixels on the canvas, instead
    // of redrawing it in another colour.
    virtual void PaintHeaderPressedOverlay(TlnfCanvas& c, const TRect& r) const { c.InvertRect(r); }
    virtual void PaintHeaderSection(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours, uint32_t borders,
                                    TlnfButtonState state, const TlnfTextCell& cell) const;
    virtual void PaintHeaderSectionFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state, uint32_t borders) const {
        (void)c; (void)r; (void)state; (void)borders;
    }
    virtual void PaintHeaderSectionContent(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                           const TlnfTextCell& cell) const;
    virtual void PaintHeaderSectionText(TlnfCanvas& c, const TRect& textRect, TlnfButtonState state,
                                        const TlnfTextCell& cell) const;
    virtual void PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const { (void)c; (void)r; (void)pointingUp; }
    // The base draws all sides whatever the neighbours are. Ultra-flat trims sides shared with
    // neighbours, and Office 2003 goes back to all sides.
    virtual uint32_t HeaderSidesFor(uint32_t neighbours) const { (void)neighbours; return bAll; }
    virtual int32_t HeaderFrameWidth() const { return 0; }
    virtual TRect HeaderBoundsFor(const TRect& content, uint32_t neighbours, uint32_t borders) const;
    virtual TRect HeaderContentRect(const TRect& r, uint32_t borders) const;
    // For example, text 13 pixels high gives 13 + 2*0 + 4 = 17 in the base. The standard painter,
    // with a frame width of 1, gives 13 + 2 + 4 = 19.
    virtual int32_t HeaderHeightFor(int32_t textHeight) const { return textHeight + 2 * HeaderFrameWidth() + 4; }
    // Standard makes this 1 when pressed and 2 otherwise, so a pressed section's content area
    // grows by one pixel on each framed side.
    virtual int32_t HeaderSectionFrameWidth(TlnfButtonState state) const { (void)state; return 1; }
    virtual TRect HeaderSectionTextRect(const TRect& r, TlnfButtonState state) const;
    virtual TRect HeaderSectionContentRect(const TRect& r, TlnfButtonState state) const;
    virtual int32_t HeaderWidthFor(TlnfCanvas& c, uint32_t borders, const TFont* font, const std::u16string& text) const;
    virtual TSize HeaderTriangleSize() const { return {0, 0}; }
    // The width is fixed at 16 and the height follows HeaderTriangleSize. That gives 16x0 in the
    // base, 16x7 in standard and flat, and 16x8 in ultra-flat.
    virtual TSize HeaderTriangleAreaSize() const { return {16, HeaderTriangleSize().cy}; }

    // Sunken cell panels.
    virtual uint32_t SunkenPanelBorders() const { return bAll; }
    virtual int32_t SunkenPanelFrameWidth() const { return 0; }
    virtual int32_t SunkenCellFrameWidth() const { return 0; }
    virtual int32_t SunkenCellSpacing() const { return 0; }
    // Office 2003 replaces this with HeaderDarkLineColor. Because PaintSunkenSeparator and
    // ultra-flat's PaintSunkenCellFrame both call it virtually, they pick up that colour with no
    // override of their own.
    virtual TColor SunkenSeparatorColor() const { return clBtnShadow; }
    virtual void PaintSunkenCell(TlnfCanvas& c, const TRect& r, const TlnfTextCell& cell) const;
    virtual void PaintSunkenPanelFrame(TlnfCanvas& c, const TRect& r) const { (void)c; (void)r; }
    virtual void PaintSunkenCellFrame(TlnfCanvas& c, const TRect& r) const { (void)c; (void)r; }
    virtual void PaintSunkenPanelContent(TlnfCanvas& c, const TRect& r, const TlnfViewParams& params) const;
    // The colour is looked up through the virtual SunkenSeparatorColor, so overriding the colour
    // is enough to recolour the separator.
    virtual void PaintSunkenSeparator(TlnfCanvas& c, const TRect& r) const { c.FillRect(r, SunkenSeparatorColor()); }

    // Small buttons and tabs.
    virtual void PaintCloseButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const;
    virtual void PaintDropDownButton(TlnfCanvas& c, const TRect& r, bool active, TlnfButtonState state) const {
        (void)c; (void)r; (void)active; (void)state;
    }
    // The base and standard close buttons are 16x14. Ultra-flat, and Office 2003 through it, use
    // 16x15.
    virtual TSize CloseButtonSize() const { return {16, 14}; }
    // A fixed width of 15 with a height of 0.
    virtual TSize DropDownButtonSize() const { return {15, 0}; }
    virtual void PaintFaceBackdrop(TlnfCanvas& c, const TRect& r) const { c.FillRect(r, clBtnFace); }
    virtual void PaintTabFrame(TlnfCanvas& c, const TRect& line, int side, uint32_t borders, bool vertical) const {
        (void)c; (void)line; (void)side; (void)borders; (void)vertical;
    }
    virtual void PaintTabsRoot(TlnfCanvas& c, const TRect& r, uint32_t borders, bool vertical) const {
        (void)c; (void)r; (void)borders; (void)vertical;
    }
    // Every painter shown that overrides this returns 1 whatever the orientation. Only the base
    // has 0, which matches its empty PaintTabFrame.
    virtual int32_t TabFrameWidth(bool vertical) const { (void)vertical; return 0; }

    // Row indicators, scroll bars and size grip.
    virtual void PaintIndicatorImage(TlnfCanvas& c, const TRect& r, int kind) const;
    virtual int32_t MinThumbSize(bool vertical) const { (void)vertical; return 8; }
    // The base draws no scroll bar parts. Each concrete painter shown overrides this to draw them.
    virtual void PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state, TlnfScrollPart part,
                                 const TRect& r) const {
        (void)c; (void)horizontal; (void)state; (void)part; (void)r;
    }
    virtual TSize GripCornerSize() const;
    virtual void PaintGripCorner(TlnfCanvas& c, const TRect& r, TColor background) const;
    virtual void PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const;
    virtual void PaintDividerBand(TlnfCanvas& c, const TRect& r, bool horizontal, const TlnfViewParams& params) const {
        (void)c; (void)r; (void)horizontal; (void)params;
    }

    // Row indicators, bands and lists.
    virtual void PaintListLines(TlnfCanvas& c, const TRect& r, TColor color) const;
    virtual void PaintIndicatorCell(TlnfCanvas& c, const TRect& r, const TlnfCustomDrawHandler& handler,
                                    TColor background, int kind) const;
    virtual void PaintIndicatorCellPlain(TlnfCanvas& c, const TRect& r, const TlnfCustomDrawHandler& handler,
                                         TColor background, int kind) const;
    virtual void PaintIndentedBand(TlnfCanvas& c, const TRect& bounds, const TlnfViewParams& params, TColor color,
                                   int32_t indent) const;
    // By default this forwards to the virtual PaintFrame, so each painter's own frame is used.
    // Office 2003 instead draws a one-colour frame from palette entry 34.
    virtual void PaintOuterFrame(TlnfCanvas& c, const TRect& r) const { PaintFrame(c, r); }
    // By default a sunken check box looks exactly like an ordinary one.
    virtual void PaintSunkenCheckBox(TlnfCanvas& c, const TRect& r, bool checked, TlnfButtonState state) const {
        PaintCheckBox(c, r, checked, state);
    }
    virtual TSize SmallCheckButtonSize() const { return {13, 13}; }
    // Both the panel and strip backdrops forward their arguments unchanged to PaintBackdrop. An
    // override of PaintBackdrop therefore changes all three.
    virtual void PaintPanelBackdrop(TlnfCanvas& c, const TRect& r, TBitmap* bitmap, TColor color, bool transparent) const {
        PaintBackdrop(c, r, bitmap, color, transparent);
    }
    virtual void PaintStripBackdrop(TlnfCanvas& c, const TRect& r, TBitmap* bitmap, TColor color, bool transparent) const {
        PaintBackdrop(c, r, bitmap, color, transparent);
    }
    // The base returns the rectangle unchanged for any count and index.
    virtual TRect AdjustButtonGroupRect(const TRect& r, int count, int index) const { (void)count; (void)index; return r; }
    virtual bool HeaderSwitch1() const { return true; }
    // False here and true in the Office 2003 painter, the only override shown.
    virtual bool HeaderSwitch2() const { return false; }
    virtual bool SunkenCellsPaintedFirst() const { return true; }
    virtual int32_t SunkenSeparatorWidth() const { return 1; }
    virtual bool IndicatorCellsPaintedFirst() const { return true; }
    virtual int FrameStyleCode() const { return 1; }
    virtual int NavButtonSwitch() const { return 1; }
    // Tabs that the painter draws whole (none but a themed one).
    virtual void PaintTab(TlnfCanvas& c, const TRect& r, uint32_t borders, const std::u16string& text,
                          TlnfButtonState state, bool vertical, const TFont* font, TColor textColor,
                          TColor background, bool showPrefix) const {
        (void)c; (void)r; (void)borders; (void)text; (void)state; (void)vertical; (void)font; (void)textColor;
        (void)background; (void)showPrefix;
    }
    // PaintTab draws nothing in the base, and this answers false to match. An override that draws
    // tabs itself has to change both.
    virtual bool PaintsTabsItself(bool vertical) const { (void)vertical; return false; }
    virtual bool TabHotTracks(bool vertical) const { (void)vertical; return false; }

    // Navigation buttons, the arrow header and the clock.
    virtual void PaintNavButtonFace(TlnfCanvas& c, const TRect& r, TlnfButtonState state, bool rightPointing,
                                    const TRect& arrowRect) const;
    virtual void PaintNavButtonArrow(TlnfCanvas& c, const TRect& r, TColor color, bool rightPointing) const;
    // Borders (as a rectangle of four widths) and arrow size of a navigation button.
    virtual void NavButtonMetrics(bool rightPointing, TRect& borders, TSize& arrowSize) const;
    // The arrow rectangle, text rectangle and bounds are outputs written through the references.
    // The two text sizes are inputs taken by value.
    virtual void LayoutNavButton(bool rightPointing, bool textEmpty, TRect& arrowRect, TRect& textRect, TRect& bounds,
                                 TSize textSize1, TSize textSize2) const;
    virtual void PaintNavButtonRotated(TlnfCanvas& c, const TRect& bounds, const TRect& arrowRect,
                                       const TRect& textRect, const std::u16string& text, TlnfButtonState state,
                                       bool rightPointing) const;
    // Arrows: 1 left, 2 right, 3 both.
    virtual void PaintArrowHeader(TlnfCanvas& c, const TRect& r, const TlnfCustomDrawHandler& handler,
                                  int32_t arrowOffset, int arrows, const TlnfViewParams& params, uint32_t neighbours,
                                  const std::u16string& text) const;
    // The time arrives as three separate integers, not as a time value.
    virtual void PaintClockFace(TlnfCanvas& c, const TRect& r, TColor background, int hour, int minute,
                                int second) const;

protected:
    // Protected so that only the static Instance() functions and subclasses can construct
    // painters.
    TlnfCustomLookAndFeelPainter() = default;
    // The triangles at the sides of an arrow header.
    void PaintHeaderSideArrows(TlnfCanvas& c, const TRect& r, TColor color, int32_t offset, int arrows) const;
    // Fills the page track with the scroll-track pattern (the pressed one when pressed).
    static void PaintScrollTrack(TlnfCanvas& c, const TRect& r, TlnfButtonState state);
};

// The etched header triangle: its right edge light, its left edge dark.
void PaintEtchedTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp, TSize size, TColor light, TColor dark);
// The plus or minus sign of an expand button.
void PaintExpandCross(TlnfCanvas& c, const TRect& r, TColor color, bool expanded);

// The standard look uses two-pixel frames, a three-pixel default button frame, one-pixel header
// and sunken cell frames, and 8x7 header triangles. The flat and themed painters reuse parts of
// it, the flat one by calling this class's Instance().
class TlnfStandardLookAndFeelPainter : public TlnfCustomLookAndFeelPainter {
public:
    static const TlnfStandardLookAndFeelPainter& Instance();
    const char* ClassName() const override { return "TlnfStandardLookAndFeelPainter"; }
    int PainterStyle() const override { return psStandard; }
    TColor PaletteColor(int index) const override;
    // A width of 2, paired with the PaintFrame override below.
    int32_t FrameWidth() const override { return 2; }
    void PaintFrame(TlnfCanvas& c, const TRect& r) const override;
    // cbsDefault gets 3 pixels and every other state gets 2.
    int32_t ButtonFrameWidth(TlnfButtonState state) const override { return state == cbsDefault ? 3 : 2; }
    int32_t ButtonCaptionInset() const override { return 1; }
    int32_t PressedContentShift() const override { return 1; }
    void PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, bool expanded) const override;
    void PaintGroupExpander(TlnfCanvas& c, const TRect& r, TlnfButtonState state, bool expanded) const override;
    int32_t ExpanderSize() const override { return 12; }
    void PaintCheckFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours, uint32_t borders) const override;
    void PaintHeaderSectionFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state, uint32_t borders) const override;
    void PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const override;
    int32_t HeaderFrameWidth() const override { return 1; }
    // A pressed section gets a 1-pixel frame and every other state gets 2.
    int32_t HeaderSectionFrameWidth(TlnfButtonState state) const override { return state == cbsPressed ? 1 : 2; }
    TSize HeaderTriangleSize() const override { return {8, 7}; }
    int32_t SunkenPanelFrameWidth() const override { return 1; }
    int32_t SunkenCellFrameWidth() const override { return 1; }
    int32_t SunkenCellSpacing() const override { return 1; }
    // Panels and cells use the same edge call with opposite flags. Flat's PaintFrame uses the cell
    // form for its outer frame.
    void PaintSunkenPanelFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawEdge3D(r, false, bAll, false); }
    void PaintSunkenCellFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawEdge3D(r, true, bAll, true); }
    void PaintDropDownButton(TlnfCanvas& c, const TRect& r, bool active, TlnfButtonState state) const override;
    void PaintTabFrame(TlnfCanvas& c, const TRect& line, int side, uint32_t borders, bool vertical) const override;
    // The orientation is ignored, and the requested border sides pass straight to the edge call.
    void PaintTabsRoot(TlnfCanvas& c, const TRect& r, uint32_t borders, bool vertical) const override {
        (void)vertical;
        c.DrawEdge3D(r, false, borders, false);
    }
    int32_t TabFrameWidth(bool vertical) const override { (void)vertical; return 1; }
    void PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state, TlnfScrollPart part,
                         const TRect& r) const override;
    void PaintDividerBand(TlnfCanvas& c, const TRect& r, bool horizontal, const TlnfViewParams& params) const override;
    void PaintArrowHeader(TlnfCanvas& c, const TRect& r, const TlnfCustomDrawHandler& handler, int32_t arrowOffset,
                          int arrows, const TlnfViewParams& params, uint32_t neighbours,
                          const std::u16string& text) const override;

protected:
    TlnfStandardLookAndFeelPainter() = default;
    // Grants the flat painter access to this class's protected members, including its constructor.
    friend class TlnfFlatLookAndFeelPainter;
};

// The flat look uses one-pixel frames and a two-pixel default button frame. It forwards its header
// frame, header triangle, drop-down button and tab frame to the standard instance, where virtual
// calls made inside those methods resolve to the standard painter's overrides, not this one's.
class TlnfFlatLookAndFeelPainter : public TlnfCustomLookAndFeelPainter {
public:
    static const TlnfFlatLookAndFeelPainter& Instance();
    const char* ClassName() const override { return "TlnfFlatLookAndFeelPainter"; }
    int PainterStyle() const override { return psFlat; }
    int32_t FrameWidth() const override { return 1; }
    void PaintFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawEdge3D(r, true, bAll, true); }
    int32_t ButtonFrameWidth(TlnfButtonState state) const override { return state == cbsDefault ? 2 : 1; }
    int32_t ButtonCaptionInset() const override { return 1; }
    int32_t PressedContentShift() const override { return 1; }
    void PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, bool expanded) const override;
    int32_t ExpanderSize() const override { return 11; }
    void PaintCheckFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    // Forwards to the standard instance. That works because both classes report a header frame
    // width of 1.
    void PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours, uint32_t borders) const override {
        TlnfStandardLookAndFeelPainter::Instance().PaintHeaderFrame(c, r, neighbours, borders);
    }
    void PaintHeaderSectionFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state, uint32_t borders) const override;
    void PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const override {
        TlnfStandardLookAndFeelPainter::Instance().PaintHeaderTriangle(c, r, pointingUp);
    }
    int32_t HeaderFrameWidth() const override { return 1; }
    // Kept equal to the standard 8x7, because the triangle itself is drawn by the standard
    // painter.
    TSize HeaderTriangleSize() const override { return {8, 7}; }
    int32_t SunkenPanelFrameWidth() const override { return 1; }
    int32_t SunkenCellFrameWidth() const override { return 1; }
    int32_t SunkenCellSpacing() const override { return 1; }
    void PaintSunkenPanelFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawEdge3D(r, false, bAll, false); }
    void PaintSunkenCellFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawEdge3D(r, true, bAll, true); }
    void PaintDropDownButton(TlnfCanvas& c, const TRect& r, bool active, TlnfButtonState state) const override {
        TlnfStandardLookAndFeelPainter::Instance().PaintDropDownButton(c, r, active, state);
    }
    void PaintTabFrame(TlnfCanvas& c, const TRect& line, int side, uint32_t borders, bool vertical) const override {
        TlnfStandardLookAndFeelPainter::Instance().PaintTabFrame(c, line, side, borders, vertical);
    }
    void PaintTabsRoot(TlnfCanvas& c, const TRect& r, uint32_t borders, bool vertical) const override {
        (void)vertical;
        c.DrawEdge3D(r, false, borders, false);
    }
    int32_t TabFrameWidth(bool vertical) const override { (void)vertical; return 1; }
    void PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state, TlnfScrollPart part,
                         const TRect& r) const override;
    void PaintDividerBand(TlnfCanvas& c, const TRect& r, bool horizontal, const TlnfViewParams& params) const override;

protected:
    TlnfFlatLookAndFeelPainter() = default;
};

// The ultra-flat look adds four colour hooks that the Office 2003 painter overrides. Its tab root
// and sunken cell frame call them virtually, so that subclass recolours those parts without
// redrawing them.
class TlnfUltraFlatLookAndFeelPainter : public TlnfCustomLookAndFeelPainter {
public:
    static const TlnfUltraFlatLookAndFeelPainter& Instance();
    const char* ClassName() const override { return "TlnfUltraFlatLookAndFeelPainter"; }
    // Colours this look adds.
    virtual TColor ButtonEdgeColor(TlnfButtonState state) const { return state == cbsNormal ? clBtnShadow : clHighlight; }
    virtual TColor EdgeLineColor() const { return clBtnShadow; }
    virtual TColor StrongLineColor() const { return clBtnText; }
    virtual TColor HotEdgeColor() const { return clHighlight; }

    int PainterStyle() const override { return psUltraFlat; }
    TColor PaletteColor(int index) const override;
    int32_t FrameWidth() const override { return 1; }
    // The frame colour is the literal clBtnShadow, not EdgeLineColor(), so changing EdgeLineColor
    // in a subclass does not recolour this frame. Office 2003 overrides PaintFrame separately.
    void PaintFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawFrame(r, clBtnShadow); }
    int32_t ButtonFrameWidth(TlnfButtonState state) const override { return state == cbsDefault ? 2 : 1; }
    TColor ButtonFaceColor(TlnfButtonState state) const override;
    TRect FocusRectOfButton(TlnfCanvas& c, const TRect& r) const override;
    TRect ButtonGroupFrameWidths(int count, int index) const override;
    int32_t ButtonCaptionInset() const override { return 2; }
    // Pressed content is not shifted in this look.
    int32_t PressedContentShift() const override { return 0; }
    TColor ButtonGlyphColor(TlnfButtonState state, TColor defaultColor = clDefault) const override;
    // Glyphs are always drawn as cbsNormal whatever the button state. Changes of state show
    // through ButtonGlyphColor instead.
    TlnfButtonState ButtonGlyphState(TlnfButtonState state) const override { (void)state; return cbsNormal; }
    void PaintGroupButton(TlnfCanvas& c, const TRect& r, TColor edgeColor, int index, int count,
                          TlnfButtonState state) const override;
    void PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintButtonGroupFrame(TlnfCanvas& c, const TRect& r, bool hot, bool pressed) const override;
    void PaintExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, bool expanded) const override;
    int32_t ExpanderSize() const override { return 11; }
    // Inherited by Office 2003, which does not override it.
    bool HotTracksButtons() const override { return true; }
    void PaintCheckFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintHeaderPlain(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours, uint32_t borders,
                          TlnfButtonState state, const TlnfTextCell& cell) const override;
    void PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours, uint32_t borders) const override;
    void PaintHeaderSectionFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state, uint32_t borders) const override;
    void PaintHeaderSectionContent(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                   const TlnfTextCell& cell) const override;
    void PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const override;
    // Clears the left and top bits that the neighbours hold, and keeps the rest. For example,
    // neighbours of bLeft|bRight give bAll & ~bLeft: the right side is still drawn because only
    // left and top are masked.
    uint32_t HeaderSidesFor(uint32_t neighbours) const override { return bAll & ~(neighbours & (bLeft | bTop)); }
    int32_t HeaderFrameWidth() const override { return 1; }
    // Taller than wide, unlike the 8x7 of standard and flat.
    TSize HeaderTriangleSize() const override { return {7, 8}; }
    // Only the right and bottom edges of a sunken panel are drawn.
    uint32_t SunkenPanelBorders() const override { return bRight | bBottom; }
    int32_t SunkenPanelFrameWidth() const override { return 1; }
    int32_t SunkenCellFrameWidth() const override { return 1; }
    // Twice the one-pixel spacing of standard and flat.
    int32_t SunkenCellSpacing() const override { return 2; }
    void PaintSunkenPanelFrame(TlnfCanvas& c, const TRect& r) const override;
    // The colour comes from the virtual SunkenSeparatorColor, so under Office 2003 these frames
    // use HeaderDarkLineColor.
    void PaintSunkenCellFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawFrame(r, SunkenSeparatorColor()); }
    void PaintDropDownButton(TlnfCanvas& c, const TRect& r, bool active, TlnfButtonState state) const override;
    TSize CloseButtonSize() const override { return {16, 15}; }
    void PaintTabFrame(TlnfCanvas& c, const TRect& line, int side, uint32_t borders, bool vertical) const override;
    // Both colour arguments are EdgeLineColor() and the width is TabFrameWidth(vertical), which is
    // 1. Office 2003 therefore gets its dark header line here through the overridden
    // EdgeLineColor.
    void PaintTabsRoot(TlnfCanvas& c, const TRect& r, uint32_t borders, bool vertical) const override {
        c.DrawBorderSides(r, EdgeLineColor(), TabFrameWidth(vertical), borders, EdgeLineColor());
    }
    int32_t TabFrameWidth(bool vertical) const override { (void)vertical; return 1; }
    void PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state, TlnfScrollPart part,
                         const TRect& r) const override;
    void PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintDividerBand(TlnfCanvas& c, const TRect& r, bool horizontal, const TlnfViewParams& params) const override;
    void PaintNavButtonFace(TlnfCanvas& c, const TRect& r, TlnfButtonState state, bool rightPointing,
                            const TRect& arrowRect) const override;

protected:
    TlnfUltraFlatLookAndFeelPainter() = default;
};

// Keeps ultra-flat's sizes, including frame width 1, expander size 11, caption inset 2 and the
// 16x15 close button. It replaces colours, header drawing, expanders and scroll parts.
class TlnfOffice11LookAndFeelPainter : public TlnfUltraFlatLookAndFeelPainter {
public:
    static const TlnfOffice11LookAndFeelPainter& Instance();
    const char* ClassName() const override { return "TlnfOffice11LookAndFeelPainter"; }
    TColor ButtonEdgeColor(TlnfButtonState state) const override;
    // Tab roots and other EdgeLineColor users take the dark header line colour in this look.
    TColor EdgeLineColor() const override { return HeaderDarkLineColor(); }
    TColor HotEdgeColor() const override;
    virtual TColor HeaderShadeColor() const;
    virtual TColor HeaderDarkLineColor() const;
    virtual TColor HeaderLightLineColor() const;
    virtual TColor HeaderTopLineColor() const;

    void PaintTextCell(TlnfCanvas& c, const TRect& bounds, const TlnfTextCell& cell, TlnfButtonState state,
                       bool flatFill) const override;
    int PainterStyle() const override { return psOffice11; }
    TColor PaletteColor(int index) const override;
    void PaintFrame(TlnfCanvas& c, const TRect& r) const override;
    TColor ButtonFaceColor(TlnfButtonState state) const override;
    TColor ButtonGlyphColor(TlnfButtonState state, TColor defaultColor = clDefault) const override;
    void PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, bool expanded) const override;
    // The only painter shown that answers false here.
    bool ExpanderPaintedFirst() const override { return false; }
    // The frame colour is ignored, and small expanders are drawn as full expanders at the same
    // size, 11, as SmallExpanderSize shows below.
    void PaintSmallExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, TColor frameColor,
                            bool expanded) const override {
        (void)frameColor;
        PaintExpander(c, r, faceColor, expanded);
    }
    int32_t SmallExpanderSize() const override { return ExpanderSize(); }
    TColor CheckFaceColor(TlnfButtonState state) const override;
    void PaintHeader(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours, uint32_t borders, TlnfButtonState state,
                     const TlnfTextCell& cell, bool flag1 = false, bool flag2 = false) const override;
    void PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours, uint32_t borders) const override;
    void PaintHeaderSection(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours, uint32_t borders,
                            TlnfButtonState state, const TlnfTextCell& cell) const override;
    void PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const override;
    // Restores all four sides, undoing ultra-flat's trimming of sides shared with neighbours.
    uint32_t HeaderSidesFor(uint32_t neighbours) const override { (void)neighbours; return bAll; }
    bool HeaderSwitch2() const override { return true; }
    TColor SunkenSeparatorColor() const override { return HeaderDarkLineColor(); }
    void PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state, TlnfScrollPart part,
                         const TRect& r) const override;
    void PaintGripCorner(TlnfCanvas& c, const TRect& r, TColor background) const override;
    void PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;
    void PaintNavButtonFace(TlnfCanvas& c, const TRect& r, TlnfButtonState state, bool rightPointing,
                            const TRect& arrowRect) const override;
    void PaintArrowHeader(TlnfCanvas& c, const TRect& r, const TlnfCustomDrawHandler& handler, int32_t arrowOffset,
                          int arrows, const TlnfViewParams& params, uint32_t neighbours,
                          const std::u16string& text) const override;
    // The outer frame is one colour taken from palette entry 34, not the inherited PaintFrame.
    void PaintOuterFrame(TlnfCanvas& c, const TRect& r) const override { c.DrawFrame(r, PaletteColor(34)); }

protected:
    TlnfOffice11LookAndFeelPainter() = default;
};

// Draws through the visual-styles engine when the theme of a class opens, and like the standard
// painter otherwise (on this platform: always).
class TlnfWinXPLookAndFeelPainter : public TlnfStandardLookAndFeelPainter {
public:
    static const TlnfWinXPLookAndFeelPainter& Instance();
    const char* ClassName() const override { return "TlnfWinXPLookAndFeelPainter"; }
    // psThemed is 3 in TlnfPainterStyle, the same number as lfOffice11 in TlnfLookAndFeelKind,
    // which is another reason not to convert between the two enums by value.
    int PainterStyle() const override { return psThemed; }
    TColor PaletteColor(int index) const override;
    // Overrides the base minimum of 8. Everything not overridden here falls back to the standard
    // painter.
    int32_t MinThumbSize(bool vertical) const override;
    void PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state, TlnfScrollPart part,
                         const TRect& r) const override;
    void PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const override;

protected:
    TlnfWinXPLookAndFeelPainter() = default;
};
