// Element painters and shared drawing helpers of the navigation bar views, and the reader of font
// and colour settings in the shell's style sheet.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "graphics/Graphics.h"
#include "navbar/nbNavBarElementPainters.h"
#include "navbar/nbThemeManager.h"

// The colour as 0xAARRGGBB for the anti-aliased layer.
uint32_t WithAlpha(TColor color, uint8_t alpha);
inline uint32_t Opaque(TColor color) { return WithAlpha(color, 255); }

// A gradient drawn with plain fills: a grid of at most 256 x 256 cells, each one solid colour
// interpolated between color1 and color2 in the gradient's direction.
void DrawGridGradient(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2, TnbBarStyleGradientMode mode);

// Tiles the picture, or erases; then a solid fill or a gradient (with alpha where the anti-aliased
// layer is loaded).
class TnbNavBarBackgroundPainter : public TnbBaseBackgroundPainter {
public:
    static const TnbNavBarBackgroundPainter& Instance();
protected:
    void DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, bool erase, TColor eraseColor,
                          TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                          TnbBarStyleGradientMode mode) const override;
};

class TnbNavBarGroupBackgroundPainter : public TnbBaseGroupBackgroundPainter {
public:
    static const TnbNavBarGroupBackgroundPainter& Instance();
protected:
    void DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2,
                          uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode) const override;
};

// Button faces with a frame of lighter and darker shades of the first colour.
enum class TnbFrameShade : uint8_t { None, Lt20, Lt70, Dk20, Dk70 };
struct TnbButtonFrame {
    TnbFrameShade outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
};
struct TnbButtonFrameSet {
    TnbButtonFrame pressed, hot, normal;
    bool activeBottomLine;
};

class TnbNavBarFramedButtonPainter : public TnbBaseButtonPainter {
public:
    explicit TnbNavBarFramedButtonPainter(const TnbButtonFrameSet& frames) : frames_(frames) {}
protected:
    void DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                      uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const override;
private:
    const TnbButtonFrameSet& frames_;
};

// The four framed looks: 3-D, flat, tool box and Office.
const TnbBaseButtonPainter& NavBarButtonPainter();
const TnbBaseButtonPainter& NavBarFlatButtonPainter();
const TnbBaseButtonPainter& NavBarVSToolBoxButtonPainter();
const TnbBaseButtonPainter& NavBarOfficeButtonPainter();

// Background, a raised outer edge and the word-wrapped text; nothing for an empty text.
class TnbNavBarHintPainter : public TnbBaseHintPainter {
public:
    static const TnbNavBarHintPainter& Instance();
protected:
    void DoDrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text, TPicture* picture, TColor color1,
                    TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TFont& font) const override;
};

// The face alone, with the two top corners cut for the rounded look, and the navigation pane's
// buttons with a one-pixel frame or a top line in the frame colour.
class TnbNavBarExplorerButtonPainter : public TnbBaseButtonPainter {
protected:
    void DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                      uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const override;
};
class TnbNavBarAdvExplorerButtonPainter : public TnbNavBarExplorerButtonPainter {
protected:
    void DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                      uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const override;
};
class TnbNavBarOffice11ButtonPainter : public TnbNavBarAdvExplorerButtonPainter {};
class TnbNavBarOffice11NavPaneButtonPainter : public TnbBaseButtonPainter {
protected:
    void DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                      uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const override;
};
class TnbNavBarOffice11NavPaneGroupButtonPainter : public TnbBaseButtonPainter {
protected:
    void DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                      uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const override;
};

// Lines down the left, along the bottom and up the right; the top line only without a caption.
class TnbNavBarExplorerBarBorderPainter : public TnbBaseGroupBorderPainter {
protected:
    void DoDrawBorder(TlnfCanvas& canvas, const TRect& rect, TColor color, bool captionVisible) const override;
};

// The image at the rectangle's top-left corner when the index is valid for the list.
class TnbNavBarImagePainter : public TnbBaseImagePainter {
protected:
    void DoDrawImage(TlnfCanvas& canvas, TCustomImageList* images, int index, const TRect& rect, bool enabled) const override;
};

// The drop target group: a translucent gradient with the anti-aliased layer, else a two-pixel
// frame in colour 1.
class TnbNavBarDropTargetGroupPainter : public TnbBaseDropTargetGroupPainter {
protected:
    void DoDrawDropTarget(TlnfCanvas& canvas, const TRect& rect, TColor color1, TColor color2, uint8_t alpha1,
                          uint8_t alpha2, TnbBarStyleGradientMode mode) const override;
};

// Selected or pressed links sit in a sunken frame, hot ones in a raised one.
class TnbNavBarSelectionPainter : public TnbBaseSelectionPainter {
public:
    static const TnbNavBarSelectionPainter& Instance();
protected:
    void DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor backColor, uint32_t state) const override;
};

// The arrow of a scroll button: apex first, then the two ends of its base.
std::array<TPoint, 3> ScrollButtonArrow(const TRect& rect, bool down);

class TnbNavBarScrollButtonsPainter : public TnbBaseScrollButtonsPainter {
public:
    static const TnbNavBarScrollButtonsPainter& Instance();
protected:
    void DoDrawBottomButton(TlnfCanvas& canvas, const TRect& rect, const TnbBaseButtonPainter& buttonPainter, TColor color1,
                            TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor,
                            uint32_t state) const override;
    void DoDrawTopButton(TlnfCanvas& canvas, const TRect& rect, const TnbBaseButtonPainter& buttonPainter, TColor color1,
                         TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor,
                         uint32_t state) const override;
    void DrawButton(TlnfCanvas& canvas, const TRect& rect, const TnbBaseButtonPainter& buttonPainter, TColor color1,
                    TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor,
                    uint32_t state, bool down) const;
};

// The insertion bar of a dragged link: the eight-point polygon through both arrows, filled and
// outlined in one colour.
class TnbNavBarDropTargetLinkPainter : public TnbBaseDropTargetLinkPainter {
public:
    static const TnbNavBarDropTargetLinkPainter& Instance();
protected:
    void DoDrawDropIndicator(TlnfCanvas& canvas, const TnbDropIndicatorPoints& points, TColor color) const override;
};

class TnbNavBarUltraFlatSelectionPainter : public TnbBaseSelectionPainter {
protected:
    void DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor backColor, uint32_t state) const override;
};

class TnbNavBarVSToolBoxSelectionPainter : public TnbBaseSelectionPainter {
protected:
    void DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor backColor, uint32_t state) const override;
};

// Two chevrons pointing up for an expanded group, down otherwise; a raised edge when hot.
class TnbNavBarExplorerBarSignPainter : public TnbBaseSignPainter {
protected:
    void DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor foreColor, TColor color1, TColor color2,
                    uint32_t state) const override;
};

// The advanced explorer bar's 22 x 22 sign: pure blue pixels take the foreground colour, the others
// blend with what is below by their darkness; the corner colour is transparent.
class TnbNavBarAdvExplorerBarSignPainter : public TnbNavBarExplorerBarSignPainter {
protected:
    void DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor foreColor, TColor color1, TColor color2,
                    uint32_t state) const override;
};

// The task pane's 16 x 16 sign: its shading becomes a gradient between the caption colours, black
// stays black; the corner colour is transparent.
class TnbNavBarOffice11SignPainter : public TnbNavBarExplorerBarSignPainter {
protected:
    void DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor foreColor, TColor color1, TColor color2,
                    uint32_t state) const override;
};

// The sign pictures: the collapse sign of an expanded group, else the expand sign.
TBitmap& AdvExplorerBarSignBitmap(bool collapse);
TBitmap& Office11SignBitmap(bool collapse);

// Draws a part of the current visual style; false when the theme class cannot be opened.
bool DrawThemedPart(ThemedObjectKind kind, TlnfCanvas& canvas, int part, int state, const TRect& rect);

// The themed looks, each falling back to its parent without a visual style.
class TnbNavBarXPBackgroundPainter : public TnbNavBarBackgroundPainter {
protected:
    void DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, bool erase, TColor eraseColor,
                          TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                          TnbBarStyleGradientMode mode) const override;
};
class TnbNavBarXPSelectionPainter : public TnbNavBarSelectionPainter {
protected:
    void DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor backColor, uint32_t state) const override;
};
class TnbNavBarXPButtonPainter : public TnbNavBarFramedButtonPainter {
public:
    TnbNavBarXPButtonPainter();
protected:
    void DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                      uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const override;
};
class TnbNavBarXPScrollButtonsPainter : public TnbNavBarScrollButtonsPainter {
protected:
    void DoDrawBottomButton(TlnfCanvas& canvas, const TRect& rect, const TnbBaseButtonPainter& buttonPainter, TColor color1,
                            TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor,
                            uint32_t state) const override;
    void DoDrawTopButton(TlnfCanvas& canvas, const TRect& rect, const TnbBaseButtonPainter& buttonPainter, TColor color1,
                         TColor color2, uint8_t alpha1, uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor,
                         uint32_t state) const override;
};

// The shell's explorer-bar style for the XP explorer-bar view: caption, sign and background
// pictures and the fonts and caption border colour of its style sheet. The shell of this platform
// has no style module, so the library's own pictures and style sheet stand in for it.
struct TnbShellExplorerBarStyle {
    // Caption pictures: 0 for the special group, 1 for the others.
    std::unique_ptr<TBitmap> captions[2];
    std::unique_ptr<TBitmap> background;
    // Sign pictures (32-bit with alpha) by [expanded][hot][special].
    std::unique_ptr<TBitmap> signs[2][2][2];
    TFont linkFont, linkHotFont, captionFont, captionHotFont;
    TColor borderColor = clNone;
    bool loaded = false;
};
// Every user acquires the style once and releases it once; the first acquire loads it, the last
// release frees it, and a refresh reloads it while it is in use.
void AcquireShellExplorerBarStyle();
void RefreshShellExplorerBarStyle();
void ReleaseShellExplorerBarStyle();
const TnbShellExplorerBarStyle& ShellExplorerBarStyle();
// The style module's picture with that resource number (none for an unknown one) and its style
// sheet text.
std::unique_ptr<TBitmap> ShellStyleBitmap(int id);
std::string ShellStyleSheet();
// Whether the visual style's "ExplorerBar" class is open.
bool ExplorerBarThemeOpen();

// The shell's pictures where the explorer-bar theme is open, else the plain explorer bar's looks.
class TnbNavBarXPExplorerBarBackgroundPainter : public TnbNavBarBackgroundPainter {
protected:
    void DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, bool erase, TColor eraseColor,
                          TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                          TnbBarStyleGradientMode mode) const override;
};
class TnbNavBarXPExplorerBarButtonPainter : public TnbNavBarExplorerButtonPainter {
protected:
    void DoDrawButton(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                      uint8_t alpha2, TnbBarStyleGradientMode mode, TColor frameColor, uint32_t state) const override;
};
class TnbNavBarXPExplorerBarSignPainter : public TnbNavBarExplorerBarSignPainter {
protected:
    void DoDrawSign(TlnfCanvas& canvas, const TRect& rect, TColor foreColor, TColor color1, TColor color2,
                    uint32_t state) const override;
};

// Reads font and colour settings of CSS-like style-sheet text. A selector matches the first line
// that begins with it (case-insensitive; selectors carry their trailing space, so "A " does not
// match "A:HOVER ").
class TnbStyleSheetParser {
public:
    explicit TnbStyleSheetParser(const std::string& text);
    // Applies the selector's font size, weight, decoration and colour (black is never applied).
    void ApplyFont(const std::string& selector, TFont& font) const;
    // The colour of the selector's border setting; color is left as it is when there is none.
    void ReadBorderColor(const std::string& selector, TColor& color) const;

private:
    // The selector's line, upper-cased and without spaces; empty when there is none.
    std::string SelectorLine(const std::string& selector) const;
    std::vector<std::string> lines_;
};

// A colour from "#RRGGBB" anywhere in the value, else from a colour name; false leaves color as it is.
bool ParseStyleSheetColor(const std::string& value, TColor& color);
