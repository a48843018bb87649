// The formatted text editor of the image library: TIETextControl holds an 8-bit text with one
// character format per character (font, colours, background brush, paragraph alignment), edits it
// by keyboard and mouse, exchanges it through the clipboard (plain text and the private
// "VURIDAR TEXTMEMO" format) and lays it out inside a box with margins, line breaking and
// alignment. The vector-object view lends it the text and formats of a memo object while the user
// edits, and draws memo objects through a temporary instance. TIEEdit is the single-line editor of
// text objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Controls.h"
#include "forms/StdCtrls.h"
#include "graphics/Graphics.h"

class TIECanvas;

// One character format. Its 280 bytes are also the unit of the clipboard format and of the memo
// records in vector-object streams:
//   0 reference count (int32), 4 font name (length byte + 255 characters), 260 font height
//   (int32, never 0), 264 style bits (bold, italic, underline, strike-out), 265 reserved,
//   268 font colour, 272 background colour, 276 background brush style, 277 alignment
//   (0 left, 1 right, 2 centred, 3 justified), 278 reserved.
struct TIETextFormat {
    int32_t RefCount = 0;
    uint8_t FontName[256] = {};
    int32_t FontHeight = -11;
    uint8_t FontStyle = 0;
    uint8_t Reserved1[3] = {};
    int32_t FontColor = 0;
    int32_t BackColor = 0;
    uint8_t BrushStyle = 0;
    uint8_t Alignment = 0;
    uint8_t Reserved2[2] = {};

    std::string Name() const { return std::string(reinterpret_cast<const char*>(FontName + 1), FontName[0]); }
    void SetName(const std::string& name);
    TBrushStyle GetBrushStyle() const;
    // Takes name, height, style and colour of the font.
    void SetFont(const TFont& font);
    // Everything but the reference count is the same.
    bool SameFormat(const TIETextFormat& other) const;
};
static_assert(sizeof(TIETextFormat) == 280);
static_assert(offsetof(TIETextFormat, FontHeight) == 260);
static_assert(offsetof(TIETextFormat, FontColor) == 268);
static_assert(offsetof(TIETextFormat, BrushStyle) == 276);

using TIETextFormatList = std::vector<TIETextFormat>;

// The clipboard format of formatted text, registered when the library starts.
uint16_t IETextMemoClipboardFormat();
// Opens the clipboard, up to 10 attempts 20 ms apart; false when it stays busy.
bool IEOpenClipboard();

// The twelve Ctrl shortcuts of the memo editor, in this order: L, E, R, J, C, X, V, F, B, I, U, G.
enum TIETextShortcut { tsLeft, tsCenter, tsRight, tsJustify, tsCopy, tsCut, tsPaste, tsFont, tsBold,
                       tsItalic, tsUnderline, tsBackColor, tsCount };
struct TIEShortcutKey {
    uint16_t Key;
    TShiftState Shift;
};
// The shortcut table (held for the vector view, which may change it).
TIEShortcutKey (&IETextShortcuts())[tsCount];

// The font chooser of Ctrl+F: gets the current font and answers true with the chosen one. The
// platform has no font dialog of its own, so nothing is chosen until a program installs one.
using TIEFontDialogFunc = std::function<bool(TFont& font)>;
void IESetFontDialog(TIEFontDialogFunc dialog);

class TIETextControl : public TCustomControl {
public:
    explicit TIETextControl(TComponent* owner = nullptr);
    ~TIETextControl() override;

    // --- the data lent by the owner: moved in before ResetText, moved out when editing ends ---
    std::string Text;
    TIETextFormatList Formats;
    // One format index per character (the array has one more entry than the text).
    std::vector<int32_t> CharFormats;
    // Whether Formats/CharFormats were given (an empty list counts as given).
    bool HasFormats = false;
    bool HasCharFormats = false;

    int32_t Length() const { return length_; }
    int32_t Caret() const { return caret_; }
    void SetCaret(int32_t caret) { caret_ = caret; }
    int32_t SelStart() const { return selStart_; }
    int32_t SelEnd() const { return selEnd_; }
    void SetSelection(int32_t start, int32_t end) { selStart_ = start; selEnd_ = end; }
    bool HasSelection() const { return selStart_ < selEnd_; }
    TPoint CaretPos() const { return Point(caretX_, caretY_); }
    int32_t CaretHeight() const { return caretHeight_; }
    // Position of a character from the last layout ((-1, -1) when it was not laid out).
    TPoint CharPos(int32_t index) const;
    // Whether the caret is created and shown (after a paint, until the focus goes).
    bool CaretShown() const { return caretShown_; }

    TIETextFormat CurrentFormat;

    TFont& DefaultFont() { return *defaultFont_; }
    TBrush& DefaultBrush() { return defaultBrush_; }
    int32_t DefaultAlignment = 0;
    TBrush& BoxBrush() { return boxBrush_; }
    TPen& BorderPen() { return borderPen_; }
    bool InsertMode = true;
    double Zoom = 1.0;
    // Left, top, right, bottom, in percent of the box.
    double Margins[4] = {0, 0, 0, 0};
    bool UniformFormat() const { return uniformFormat_; }
    void SetUniformFormat(bool value);
    bool AutoSizeHeight = false;
    bool KeepCanvasColors = false;
    int32_t LineSpacing = 0;
    int32_t LineHeight = 0;
    bool CollectLines = false;
    std::string LaidOutText;
    // Shown under a non-solid box brush; not owned.
    TBitmap* BackgroundBitmap = nullptr;
    TNotifyEvent OnCursorMoved;

    // --- the data model ---
    void ResetText();
    void CompactFormats();
    void InsertChar(char ch);
    int32_t DeleteChar(int32_t index);
    void DeleteSelection();
    // The format of a character clamped into the text (the current format for an empty text).
    TIETextFormat GetFormatAt(int32_t index) const;
    int32_t CaretFromPoint(int32_t x, int32_t y);

    // --- formatting of the selection (and of the current format) ---
    void GrowFont(int32_t step);
    void ApplyFont(const TFont& font);
    void ApplyBackColor(TColor color);
    void ToggleStyle(int32_t bit);
    void ApplyAlignment(int32_t alignment);

    // --- clipboard ---
    void CopyToClipboard();
    void PasteFromClipboard();

    // Lays out and draws the text in the box (X, Y, W, H) on canvas.
    void TextLayout(TIECanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h);
    // Invalidates every cache, lays the text out again into the back buffer and repaints.
    void Update() override;
    // Lays the text out again with the caches kept (they were invalidated where it changed).
    void Repaint() override;
    // The control's own back buffer (24-bit, client size) as last painted.
    TBitmap& BackBufferBitmap() { return backBuffer_; }

    std::string ClassName() const override { return "TIETextControl"; }

protected:
    void WndProc(TMessage& message) override;
    void Paint() override;
    void Resize() override;
    void KillFocus() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    bool EraseBackground(TCanvas& canvas) override;

private:
    struct TLineState;
    struct TRecordedChar {
        int32_t X, Y;
        char Ch;
        int32_t Index;
    };

    // Paints background and text into the back buffer (the first half of a paint).
    void RenderBackBuffer();
    void PaintBackground();
    void InvalidateCaches(int32_t from);
    void GrowCaches();
    int32_t FormatIndexFor(const TIETextFormat& format);
    // Gives character i the format made by change from its current one.
    template <typename Change>
    void ReformatSelection(Change change);
    void SetCharFormat(int32_t index, const TIETextFormat& format);
    TIETextFormat MakeDefaultFormat() const;

    // Layout helpers.
    void ApplyCharFormat(int32_t index, TCanvas& canvas);
    void MeasureChar(int32_t index, TCanvas& canvas, TLineState& line);
    int32_t AlignmentOffset(int32_t pos, TLineState& line);
    void DrawChar(TCanvas& canvas, int32_t index, int32_t x, int32_t y, char ch);

    // Caret movement.
    void MoveCaret(int32_t newCaret, TShiftState shift);
    void ExtendSelection(int32_t oldCaret, int32_t newCaret);
    int32_t WordLeft(int32_t from) const;
    int32_t WordRight(int32_t from) const;
    int32_t LineStart() const;
    int32_t LineEnd() const;
    int32_t LineUp() const;
    int32_t LineDown() const;
    void DoubleClick();
    void RunShortcut(int32_t shortcut);
    bool IsSeparatorLike(int32_t index) const { return uint8_t(Text[size_t(index)]) <= 32; }

    int32_t length_ = 0;
    int32_t caret_ = 0;
    int32_t selStart_ = 0;
    int32_t selEnd_ = 0;
    TPoint anchor_;
    int32_t caretX_ = 0;
    int32_t caretY_ = 0;
    int32_t caretHeight_ = 0;
    bool caretShown_ = false;
    // Per-character caches: metrics (0 = not measured) and positions (-1 = not laid out).
    std::vector<int32_t> cacheHeight_, cacheWidth_, cacheLeading_, cacheDescent_, cacheX_, cacheY_;
    std::unique_ptr<TFont> defaultFont_;
    TBrush defaultBrush_;
    TBrush boxBrush_;
    TPen borderPen_;
    bool uniformFormat_ = false;
    TBitmap backBuffer_;
    std::vector<TRecordedChar> recorded_;
    bool autoSizing_ = false;        // a layout is growing the control
    bool relayoutPending_ = false;   // ... and must run again at the new size
};

// The single-line editor of text objects: Tab is not typed, and Tab and the navigation keys stay
// with the control.
class TIEEdit : public TEdit {
public:
    using TEdit::TEdit;
    std::string ClassName() const override { return "TIEEdit"; }

protected:
    void WndProc(TMessage& message) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
};
