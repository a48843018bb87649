// Text fields as the display list holds them (what scripts may change on a placed edit text), and
// the layout, metrics and device fonts of text (text/): what the renderer draws and the
// interpreter's text classes read.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/SWFPlayerValues.h"
#include "swf/SWFObjectsFonts.h"

struct TSWFPlayerEngine;

// A text format as TextFormat objects carry it: a member not set is null to scripts (not given,
// or mixed over a range).
struct TTextFormat {
    std::optional<std::string> Font, Url, Target, Align;
    std::optional<double> Size, Color, LeftMargin, RightMargin, Indent, Leading, BlockIndent, LetterSpacing;
    std::optional<bool> Bold, Italic, Underline, Bullet, Kerning;
    std::optional<std::vector<double>> TabStops;
    bool operator==(const TTextFormat&) const = default;
};

// How a field's glyphs are to be fitted, as SWF 8 scripts read and set it (antiAliasType,
// gridFitType, thickness, sharpness): a placed field starts from its CSMTextSettings tag.
struct TTextRenderSettings {
    bool Advanced = false;   // antiAliasType "advanced" (else "normal")
    uint8_t GridFit = 1;     // none, pixel, subpixel
    double Thickness = 0, Sharpness = 0;
};

// What scripts may change on an edit text placed on a display list; made when the field is
// placed, from its definition.
struct TTextFieldState {
    bool Border = false;
    bool Background = false;
    uint32_t BorderColor = 0x000000;       // RGB
    uint32_t BackgroundColor = 0xFFFFFF;   // RGB
    bool HasText = false;                  // Text replaces the definition's text
    std::string Text;
    // A bound variable the field could not write (it is read-only): the text it kept, under which
    // the field shows its own Text until the variable changes.
    std::optional<std::string> UnwrittenVariable;
    // The bytes of text the field last took from its bound variable to show (0: none), which
    // what scripts keep in fields counts with Text.
    mutable size_t BoundTextShown = 0;
    // A bound variable's object or clip as the field took it, and the text that gave: the field
    // converts the variable again only when it holds another.
    TAVMValue BoundValue;
    std::string BoundValueText;
    bool HTML = false;
    int32_t Scroll = 1;                    // first line shown, from 1
    int32_t HScroll = 0;                   // pixels the lines are moved to the left
    // The selection, as character indices into the shown text (HTML tags left out): where the
    // drag started and where it is now; -1 for none.
    int32_t SelectionAnchor = -1;
    int32_t SelectionCaret = -1;
    // The x (twips) Up and Down keep while they move the caret from line to line; NaN when the
    // caret last moved otherwise.
    double GoalX = std::numeric_limits<double>::quiet_NaN();
    // The field's script object: its own properties (onChanged, ...), its _listeners (the field
    // itself first, then what addListener adds); its __proto__ is TextField.prototype. Made on
    // first use (TSWFPlayerEngine::FieldObject).
    std::shared_ptr<TAVMObject> Script;
    // Once it has a listener or an onScroller handler: scroll, maxscroll, hscroll and maxhscroll
    // as onScroller last reported them.
    bool ScrollWatched = false;
    int32_t ReportedScroll[4] = {0, 0, 0, 0};
    // What scripts set beyond the definition (SWFPlayerAVMText.cpp): a field whose layout a
    // script changes gets a definition of its own; OriginId is the one it was placed with.
    uint16_t OriginId = 0;
    uint8_t AutoSize = 0;          // none, left, center, right
    // How far (twips along its own x axis) fitting the text to autoSize has moved the field: its
    // box moved, not its place, so a copy stands that much back.
    double AutoSizeShift = 0;
    bool CondenseWhite = false;
    bool MouseWheelEnabled = true;   // the wheel scrolls the field under the pointer
    bool HasRestrict = false;      // Restrict limits what typing enters
    std::string Restrict;
    int8_t HtmlProperty = -1;      // the html property once a script set it
    std::optional<TTextFormat> NewFormat;   // setNewTextFormat's
    TAVMValue StyleSheet;          // a TextField.StyleSheet applied to htmlText
    std::optional<TTextRenderSettings> RenderSettings;   // once a script set one
    // The layout the field was last drawn with (SWFPlayerText.cpp), drawn again while it shows
    // the same text in the same measures and formats.
    mutable std::shared_ptr<const void> DrawnLayout;
};

// A glyph of an edit text placed in the field's own space (twips).
struct TTextGlyph {
    const TSWFDefineFont2* Font = nullptr;
    int Index = 0;
    double X = 0, Baseline = 0;
    double Scale = 0;          // twips per font unit
    double ScaleX = 0;         // along the field's x axis: Scale, but for a system face under a TTextScale
    uint32_t Color = 0;        // ARGB
    int32_t Char = -1;         // index of its character in the shown text
    double Advance = 0;        // twips to the next glyph, for the underline
    bool Underline = false;    // underlined from X to X + Advance
    double LineDescent = 0;    // twips below the baseline its line's lowest font reaches
};

// Where a character of an edit text sits on its line (twips, the field's own space), for hit
// testing and drawing the selection; Line counts from the first line laid out.
struct TTextCaret {
    int32_t Char = 0;
    int32_t Line = 0;
    double X = 0, Advance = 0;
    double Top = 0, Bottom = 0;
    // The end of a line: where the caret stands after its last character (Char is the index
    // after it), no character of its own.
    bool LineEnd = false;
};

// How a field's text meets the stage's pixel grid: the lengths of the axes of the matrix that
// places the field on the stage (1 and 1 when it is neither scaled nor placed in a scaled clip).
// System faces are measured at the pixel size the vertical scale gives them, advance by whole
// pixels of the stage and stand in the field's own space divided by the horizontal scale, so
// that a field stretched sideways shows its text unstretched; embedded fonts scale as shapes do.
struct TTextScale {
    double X = 1, Y = 1;
    bool operator==(const TTextScale&) const = default;
    // The scale of a matrix with these linear parts; axes that vanish, grow without bound or
    // are not numbers leave the text unscaled.
    static TTextScale Of(double A, double B, double C, double D);
};

// Edit text layouts a player keeps (SWFPlayerText.cpp).
struct TTextLayouts;
struct TTextLayoutsDeleter {
    void operator()(TTextLayouts* Layouts) const;
};
std::unique_ptr<TTextLayouts, TTextLayoutsDeleter> NewTextLayouts();
// The system faces a player has opened for device text (SWFPlayerDeviceFonts.cpp).
struct TDeviceFonts;
struct TDeviceFontsDeleter {
    void operator()(TDeviceFonts* Fonts) const;
};
std::unique_ptr<TDeviceFonts, TDeviceFontsDeleter> NewDeviceFonts();

// The glyphs of an edit text showing Text (HTML when Html), laid out in its bounds from line
// Scroll (from 1) on; lines below the bounds are left out, and so are glyphs lying wholly beyond
// its left or right edge unless MaxScroll or Carets is asked for. MaxScroll, when given, takes the
// highest first line that still fills the field (all lines are then laid out). The lines are
// moved HScroll twips to the left. A field's lines are laid out once and kept on the engine while
// the definition's measures and formats, the text and the fonts stay the same; the glyphs and
// carets are then made for the lines asked for only. Field, when given, is the field
// drawn: it keeps the layout it is drawn with, so that however many fields show long texts, each
// is laid out again only when what it shows changes.
std::vector<TTextGlyph> LayoutEditText(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit,
                                       const std::string& Text, bool Html, int32_t Scroll,
                                       int32_t* MaxScroll = nullptr, std::vector<TTextCaret>* Carets = nullptr,
                                       double HScroll = 0, TTextScale Scale = {},
                                       const TTextFieldState* Field = nullptr);
// What scripts read of an edit text's scrolling, from its layout as LayoutEditText keeps it (no
// layout is made while that stays the same): maxscroll, maxhscroll (the pixels beyond its right
// edge; 0 when its lines wrap) and bottomScroll when scrolled to Scroll.
struct TTextScrolls {
    int32_t MaxScroll = 1, MaxHScroll = 0, BottomScroll = 1;
};
TTextScrolls EditTextScrolls(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text,
                             bool Html, int32_t Scroll = 1, TTextScale Scale = {});
// The embedded font (one with outlines) that Name names: a font of that name, else the one the
// movie exports or imports under it, as a script names a font of its library in a text format;
// none when there is none.
const TSWFDefineFont2* EmbeddedFontNamed(const TSWFPlayerEngine& Engine, const std::string& Name);
// What textWidth and textHeight measure of an edit text (twips), from its kept layout as
// EditTextScrolls: the widest line from its first caret to the furthest its characters reach,
// and the lines' height (with the leading of a text of one line); and how many lines it has.
struct TTextExtent {
    double Width = 0, Height = 0;
    int32_t Lines = 0;
};
TTextExtent EditTextExtent(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::string& Text,
                           bool Html, TTextScale Scale = {});
// The most pixels the lines of Edit, laid out unscrolled into Carets, can move to the left: the
// width beyond its right edge; 0 when its lines wrap.
int32_t MaxHScroll(const TSWFDefineEditText& Edit, const std::vector<TTextCaret>& Carets);
// Whether typing may enter Char into a field whose restrict property is Restrict.
bool RestrictAllows(const std::string& Restrict, char16_t Char);
// The characters LayoutEditText indexes: Text without its HTML tags, entities decoded, each line
// break one carriage return.
std::u16string EditTextChars(const std::string& Text, bool Html);
// The caret entry of character boundary Index; After when the caret stands after the entry's
// character rather than before it; none when the boundary is on no line laid out.
const TTextCaret* CaretEntry(const std::vector<TTextCaret>& Carets, int32_t Index, bool& After);
// Where the caret before character Index of an edit text stands (twips, the field's own space),
// from the carets LayoutEditText gave; false when it is scrolled out of the field.
bool CaretPlace(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, const std::vector<TTextCaret>& Carets,
                int32_t Index, double& X, double& Top, double& Bottom);
// Where the caret of an edit text without text stands (twips, the field's own space): at the
// start of its first line, as tall as that line.
void EmptyFieldCaret(const TSWFPlayerEngine& Engine, const TSWFDefineEditText& Edit, double& X, double& Top,
                     double& Bottom);

// Device text: a text in a font that the movie names but gives no outlines is drawn in the
// system's font of that name. A system face stands as a font tag made in memory (DefineFont3
// units, 20480 to the em, with layout) whose glyphs are added as characters are asked for, so
// that it is laid out and drawn as an embedded font is. Faces live as long as the engine.
//
// The face for Name ("_sans", "_serif", "_typewriter" or a family) in the style asked for; none
// when no system font can be opened.
const TSWFDefineFont2* DeviceFont(const TSWFPlayerEngine& Engine, const std::string& Name, bool Bold, bool Italic);
// The face and glyph that draw Code in a face DeviceFont gave, the glyph made on first use: a
// character the face lacks comes from the sans-serif face; the glyph is -1 when neither has it.
std::pair<const TSWFDefineFont2*, int> DeviceGlyph(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Face,
                                                   char16_t Code);
// The glyph shape of a system face's glyph from its native outline (polygons of lines, quadratic
// and cubic splines in 16.16 pixels with y up, at an em of 2048 pixels): DefineFont3 units with y
// down, ten to a pixel, each curve cut into straight pieces the same at every size.
std::unique_ptr<TSWFGlyphShape> DeviceGlyphShape(const std::vector<uint8_t>& Outline);
// The exact advance of a glyph of a system face (as DeviceGlyph gives them), in ems; -1 for others.
double DeviceGlyphAdvance(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Face, int Glyph);
// Whether a font tag of the movie has no glyph outlines at all, only names (and codes), so that
// what is written in it is device text.
bool IsDeviceFont(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font);
// What draws glyph Index of a static text in a device font: the character at Index of the font's
// code table (or of its DefineFontInfo's) in the system face of the font's name and style; no
// font when there is none.
std::pair<const TSWFDefineFont*, int> StaticDeviceGlyph(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font,
                                                        int Index);
