// The formatted text editor: data model, formatting, keyboard, mouse, clipboard and painting.
// The layout itself is in ietextcLayout.cpp.
#include "imageview/ietextc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "forms/Dialogs.h"
#include "graphics/Clipboard.h"
#include "imagecore/iegdiplus.h"

namespace {

// A function-local static, so the hook exists whenever IESetFontDialog or the tsFont shortcut
// first reaches it. It stays empty until set, and RunShortcut tests it before calling.
TIEFontDialogFunc& FontDialog() {
    static TIEFontDialogFunc dialog;
    return dialog;
}

// Registered once, when the library starts.
const uint16_t textMemoFormat = RegisterClipboardFormat("VURIDAR TEXTMEMO");

// Only these four style bits are kept in a format record. SetFont masks the font's style with
// them, and so does the font dialog in RunShortcut.
constexpr uint8_t styleMask = fsBold | fsItalic | fsUnderline | fsStrikeOut;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The format record

void TIETextFormat::SetName(const std::string& name) {
    // FontName is length-prefixed: byte 0 holds the length, capped at 255, and the characters
    // follow. The array is zeroed first because SameFormat compares raw bytes, so stale bytes past
    // a shorter name would make equal fonts look different.
    size_t length = std::min<size_t>(name.size(), 255);
    std::memset(FontName, 0, sizeof(FontName));
    FontName[0] = uint8_t(length);
    std::memcpy(FontName + 1, name.data(), length);
}

// Any stored value beyond bsDiagCross, as pasted or lent records may carry, reads as solid.
TBrushStyle TIETextFormat::GetBrushStyle() const {
    return BrushStyle <= uint8_t(TBrushStyle::bsDiagCross) ? TBrushStyle(BrushStyle) : TBrushStyle::bsSolid;
}

void TIETextFormat::SetFont(const TFont& font) {
    SetName(font.Name());
    // A zero height becomes 1. ResetText, GrowFont and paste apply the same rule, and a negative
    // height keeps its sign.
    FontHeight = font.Height() != 0 ? font.Height() : 1;
    FontStyle = font.Style() & styleMask;
    FontColor = int32_t(font.Color());
}

// Compares every byte after the record's first four, including unused name bytes. This is why
// SetName clears the whole name array.
bool TIETextFormat::SameFormat(const TIETextFormat& other) const {
    return std::memcmp(reinterpret_cast<const uint8_t*>(this) + 4, reinterpret_cast<const uint8_t*>(&other) + 4,
                       sizeof(TIETextFormat) - 4) == 0;
}

uint16_t IETextMemoClipboardFormat() { return textMemoFormat; }

// Tries up to 10 times, 20 ms apart (about 200 ms at most), because another program may hold the
// clipboard open. On false the caller skips the whole operation.
bool IEOpenClipboard() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(nullptr)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A modifiable table of key and modifier pairs. KeyDown compares each pressed key and its exact
// Shift, Alt and Ctrl set against every entry, and runs the first entry that matches.
TIEShortcutKey (&IETextShortcuts())[tsCount] {
    static TIEShortcutKey table[tsCount] = {{'L', ssCtrl}, {'E', ssCtrl}, {'R', ssCtrl}, {'J', ssCtrl},
                                            {'C', ssCtrl}, {'X', ssCtrl}, {'V', ssCtrl}, {'F', ssCtrl},
                                            {'B', ssCtrl}, {'I', ssCtrl}, {'U', ssCtrl}, {'G', ssCtrl}};
    return table;
}

void IESetFontDialog(TIEFontDialogFunc dialog) { FontDialog() = std::move(dialog); }

// ---------------------------------------------------------------------------------------------
// Construction

TIETextControl::TIETextControl(TComponent* owner) : TCustomControl(owner), defaultFont_(std::make_unique<TFont>()) {
    // The control is opaque: EraseBackground does nothing, and Paint copies the whole back buffer
    // over the client area.
    controlStyle_ |= csOpaque;
    SetCursor(crIBeam);
    backBuffer_.SetPixelFormat(TPixelFormat::pf24bit);
    CurrentFormat = MakeDefaultFormat();
}

TIETextControl::~TIETextControl() = default;

// Reads the layout cache. The result is -1,-1 both for an index outside it and for a position the
// layout has not placed since the last InvalidateCaches.
TPoint TIETextControl::CharPos(int32_t index) const {
    if (index < 0 || size_t(index) >= cacheX_.size()) return Point(-1, -1);
    return Point(cacheX_[size_t(index)], cacheY_[size_t(index)]);
}

// Update relays out at once. The flag also turns off the font and back-colour dialogs in
// RunShortcut.
void TIETextControl::SetUniformFormat(bool value) {
    uniformFormat_ = value;
    Update();
}

TIETextFormat TIETextControl::MakeDefaultFormat() const {
    TIETextFormat format;
    format.SetFont(*defaultFont_);
    format.BackColor = int32_t(defaultBrush_.Color());
    format.BrushStyle = uint8_t(defaultBrush_.Style());
    // Clamped to 0..3, the four codes ApplyAlignment receives from the shortcuts.
    format.Alignment = uint8_t(std::clamp(DefaultAlignment, 0, 3));
    return format;
}

// ---------------------------------------------------------------------------------------------
// The data model

void TIETextControl::ResetText() {
    // Rebuilds the editor state around Text, which is set from outside. Caret and selection return
    // to 0, and the format arrays are made consistent before any cache or layout work runs.
    selStart_ = selEnd_ = 0;
    caret_ = 0;
    length_ = int32_t(Text.size());
    // Without lent per-character indexes, every character starts on record 0, which the next block
    // creates when the text is non-empty.
    if (!HasCharFormats) {
        CharFormats.assign(size_t(length_) + 1, 0);
        HasCharFormats = true;
    }
    if (!HasFormats) {
        Formats.clear();
        // One default record is referenced by all characters, so 10 characters give RefCount 10.
        // Empty text gets no record; FormatIndexFor adds one on the first insert.
        if (length_ > 0) {
            TIETextFormat first = MakeDefaultFormat();
            first.RefCount = length_;
            Formats.push_back(first);
        }
        HasFormats = true;
    }
    // Lent arrays may come from a file: every character must refer to an existing record.
    CharFormats.resize(size_t(length_) + 1, 0);
    // An index out of range is redirected to the default record and counted. Indexes in range keep
    // whatever RefCount the lent records carry.
    for (int32_t i = 0; i < length_; ++i) {
        int32_t& index = CharFormats[size_t(i)];
        if (index < 0 || size_t(index) >= Formats.size()) {
            index = FormatIndexFor(MakeDefaultFormat());
            ++Formats[size_t(index)].RefCount;
        }
    }
    for (TIETextFormat& format : Formats)
        if (format.FontHeight == 0) format.FontHeight = 1;
    // Every cache array has length_ + 1 entries. The extra entry is the position after the last
    // character, where the caret can stand.
    cacheHeight_.assign(size_t(length_) + 1, 0);
    cacheWidth_.assign(size_t(length_) + 1, 0);
    cacheLeading_.assign(size_t(length_) + 1, 0);
    cacheDescent_.assign(size_t(length_) + 1, 0);
    cacheX_.assign(size_t(length_) + 1, -1);
    cacheY_.assign(size_t(length_) + 1, -1);
    CurrentFormat = MakeDefaultFormat();
    backBuffer_.SetSize(std::max(ClientWidth(), 0), std::max(ClientHeight(), 0));
    PaintBackground();
}

// Removes records that no character uses, walking from the end so the indexes still to be visited
// stay valid. Each removal shifts down every CharFormats entry above it: with records 0, 1 and 2
// and record 1 unused, characters on 2 end up on 1.
void TIETextControl::CompactFormats() {
    for (int32_t removed = int32_t(Formats.size()) - 1; removed >= 0; --removed) {
        if (Formats[size_t(removed)].RefCount != 0) continue;
        Formats.erase(Formats.begin() + removed);
        for (int32_t& index : CharFormats)
            if (index > removed) --index;
    }
}

// Resets layout data from a start index (a negative one counts as 0) to the end. Hit tests,
// CharPos and line moves read -1 there until the layout refills it.
void TIETextControl::InvalidateCaches(int32_t from) {
    for (size_t i = size_t(std::max(from, 0)); i < cacheX_.size(); ++i) {
        cacheHeight_[i] = cacheWidth_[i] = cacheLeading_[i] = cacheDescent_[i] = 0;
        cacheX_[i] = cacheY_[i] = -1;
    }
}

// Brings each per-position array to length_ + 1 after an insert or delete. CharFormats already has
// that size after its own insert or erase, so it is unchanged. The caches only grow or shrink at
// their end, which is why callers invalidate from the edit position onward.
void TIETextControl::GrowCaches() {
    size_t size = size_t(length_) + 1;
    cacheHeight_.resize(size, 0);
    cacheWidth_.resize(size, 0);
    cacheLeading_.resize(size, 0);
    cacheDescent_.resize(size, 0);
    cacheX_.resize(size, -1);
    cacheY_.resize(size, -1);
    CharFormats.resize(size, 0);
}

// A linear search with SameFormat. A new record starts at RefCount 0, so the caller must count the
// character it assigns. Records may also sit unused at 0 until CompactFormats removes them.
int32_t TIETextControl::FormatIndexFor(const TIETextFormat& format) {
    for (size_t i = 0; i < Formats.size(); ++i)
        if (Formats[i].SameFormat(format)) return int32_t(i);
    TIETextFormat copy = format;
    copy.RefCount = 0;
    Formats.push_back(copy);
    return int32_t(Formats.size()) - 1;
}

// The caret is clamped first because outside code can set it beyond the text.
void TIETextControl::InsertChar(char ch) {
    caret_ = std::clamp(caret_, 0, length_);
    int32_t index = FormatIndexFor(CurrentFormat);
    Text.insert(size_t(caret_), 1, ch);
    CharFormats.insert(CharFormats.begin() + caret_, index);
    ++Formats[size_t(index)].RefCount;
    ++length_;
    GrowCaches();
    InvalidateCaches(caret_);
    ++caret_;
}

// Returns the index unchanged, even when it is out of range. The record stays in place even at
// RefCount 0; only CompactFormats removes it.
int32_t TIETextControl::DeleteChar(int32_t index) {
    if (index < 0 || index >= length_) return index;
    TIETextFormat& format = Formats[size_t(CharFormats[size_t(index)])];
    if (format.RefCount > 0) --format.RefCount;
    Text.erase(size_t(index), 1);
    CharFormats.erase(CharFormats.begin() + index);
    --length_;
    GrowCaches();
    InvalidateCaches(index);
    return index;
}

// Deletes backward, so each index still names a character that has not shifted. A selection of
// 2..5 removes 4, 3, then 2, and leaves the caret at 2.
void TIETextControl::DeleteSelection() {
    if (!HasSelection()) return;
    int32_t start = std::max(selStart_, 0);
    for (int32_t i = std::min(selEnd_, length_) - 1; i >= start; --i) DeleteChar(i);
    caret_ = std::min(start, length_);
    selStart_ = selEnd_ = 0;
}

// With empty text this is the current format; otherwise it is the record of the clamped index.
// Callers pass caret - 1 so that typing continues the preceding character's format, and -1 clamps
// to the first character.
TIETextFormat TIETextControl::GetFormatAt(int32_t index) const {
    if (length_ == 0) return CurrentFormat;
    index = std::clamp(index, 0, length_ - 1);
    return Formats[size_t(CharFormats[size_t(index)])];
}

// A hit test on the caches. It finds the last position whose line top is above y, which is the
// line containing the point, then steps left while x lies more than a pixel left of that position.
// As a side effect it sets CurrentFormat from the character before the result.
int32_t TIETextControl::CaretFromPoint(int32_t x, int32_t y) {
    int32_t c = 0;
    while (c < length_ && cacheY_[size_t(c)] < y) ++c;
    if (c > 0 && cacheY_[size_t(c)] >= y) --c;
    while (c > 0 && x < cacheX_[size_t(c)] - 1) --c;
    c = std::max(c, 0);
    CurrentFormat = GetFormatAt(c - 1);
    return c;
}

// ---------------------------------------------------------------------------------------------
// Formatting

void TIETextControl::SetCharFormat(int32_t index, const TIETextFormat& format) {
    // Moves one character and one reference to the record equal to format, creating that record if
    // needed. The old record may be left at 0 for CompactFormats. The index must name an existing
    // character.
    int32_t old = CharFormats[size_t(index)];
    int32_t next = FormatIndexFor(format);
    if (next == old) return;
    if (Formats[size_t(old)].RefCount > 0) --Formats[size_t(old)].RefCount;
    ++Formats[size_t(next)].RefCount;
    CharFormats[size_t(index)] = next;
}

template <typename Change>
void TIETextControl::ReformatSelection(Change change) {
    if (HasSelection()) {
        int32_t start = std::max(selStart_, 0), end = std::min(selEnd_, length_);
        for (int32_t i = start; i < end; ++i) {
            TIETextFormat format = Formats[size_t(CharFormats[size_t(i)])];
            change(format);
            SetCharFormat(i, format);
        }
        InvalidateCaches(start);
    }
    change(CurrentFormat);
}

void TIETextControl::GrowFont(int32_t step) {
    ReformatSelection([step](TIETextFormat& format) {
        // The magnitude changes within the height's own sign: -12 with step 1 becomes -13, and 12
        // becomes 13. A result of 0, as from 1 with step -1, becomes 1.
        int32_t height = format.FontHeight < 0 ? format.FontHeight - step : format.FontHeight + step;
        format.FontHeight = height == 0 ? 1 : height;
    });
}

void TIETextControl::ApplyFont(const TFont& font) {
    ReformatSelection([&font](TIETextFormat& format) { format.SetFont(font); });
}

void TIETextControl::ApplyBackColor(TColor color) {
    ReformatSelection([color](TIETextFormat& format) { format.BackColor = int32_t(color); });
}

void TIETextControl::ToggleStyle(int32_t bit) {
    uint8_t mask = uint8_t(1u << bit);
    // With no selection, or one that starts at the end of the text, only the style for new typing
    // flips. Otherwise the first selected character decides: if it lacks the bit, every selected
    // character gains it; if not, every one loses it.
    if (!HasSelection() || std::max(selStart_, 0) >= length_) {
        CurrentFormat.FontStyle ^= mask;
        return;
    }
    bool set = !(Formats[size_t(CharFormats[size_t(std::max(selStart_, 0))])].FontStyle & mask);
    ReformatSelection([mask, set](TIETextFormat& format) {
        format.FontStyle = set ? uint8_t(format.FontStyle | mask) : uint8_t(format.FontStyle & ~mask);
    });
}

void TIETextControl::ApplyAlignment(int32_t alignment) {
    // The paragraph holding the caret, with the line feed that ends it.
    int32_t first = std::clamp(caret_, 0, length_);
    while (first > 0 && Text[size_t(first) - 1] != '\n') --first;
    int32_t last = std::clamp(caret_, 0, length_);
    while (last < length_ && Text[size_t(last)] != '\n') ++last;
    if (last < length_) ++last;
    // For text "ab\ncd" with the caret at 4, first is 3 and last is 5, so only "cd" changes. With
    // the caret at 1, first is 0 and last is 3, which includes the line feed.
    for (int32_t i = first; i < last; ++i) {
        TIETextFormat format = Formats[size_t(CharFormats[size_t(i)])];
        format.Alignment = uint8_t(alignment);
        SetCharFormat(i, format);
    }
    InvalidateCaches(first);
    CurrentFormat.Alignment = uint8_t(alignment);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TIETextControl::CopyToClipboard() {
    if (!HasSelection()) return;
    int32_t start = std::max(selStart_, 0), end = std::min(selEnd_, length_);
    if (start >= end) return;
    size_t count = size_t(end - start);
    if (!IEOpenClipboard()) return;
    EmptyClipboard();

    // Plain text: line feeds become CR LF.
    HGLOBAL textBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 2 * count + 1);
    // The block holds 2 * count + 1 bytes, enough if every character is a line feed, plus the
    // terminating zero. If allocation or locking fails, this format is left out. A successful
    // SetClipboardData hands the block to the clipboard.
    if (auto* bytes = static_cast<char*>(GlobalLock(textBlock))) {
        size_t at = 0;
        for (int32_t i = start; i < end; ++i) {
            if (Text[size_t(i)] == '\n') bytes[at++] = '\r';
            bytes[at++] = Text[size_t(i)];
        }
        bytes[at] = 0;
        GlobalUnlock(textBlock);
        SetClipboardData(CF_TEXT, textBlock);
    }

    // The private form: the characters, a zero, then one format record per character.
    HGLOBAL memoBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, count * 281 + 1);
    // Characters sit at 0..count-1 and a zero at count, so the front reads as a C string that
    // PasteFromClipboard measures. The 280-byte records start at count + 1. Three characters take
    // 3 + 1 + 840 = 844 bytes.
    if (auto* bytes = static_cast<uint8_t*>(GlobalLock(memoBlock))) {
        std::memcpy(bytes, Text.data() + start, count);
        bytes[count] = 0;
        for (size_t k = 0; k < count; ++k)
            std::memcpy(bytes + count + 1 + 280 * k, &Formats[size_t(CharFormats[size_t(start) + k])], 280);
        GlobalUnlock(memoBlock);
        SetClipboardData(textMemoFormat, memoBlock);
    }
    CloseClipboard();
}

void TIETextControl::PasteFromClipboard() {
    if (!IEOpenClipboard()) return;
    // The private form comes first, because it restores each character's format. CF_TEXT is used
    // only when that form is absent or fails its size check.
    bool pasted = false;
    if (IsClipboardFormatAvailable(textMemoFormat)) {
        HGLOBAL block = GetClipboardData(textMemoFormat);
        size_t size = GlobalSize(block);
        if (const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block))) {
            // The block may come from anywhere: the records must all be there.
            size_t count = strnlen(reinterpret_cast<const char*>(bytes), size);
            // The first test requires a zero inside the block. The second requires a full record
            // for every character: an 844-byte block with 3 characters leaves 840 bytes, 840 / 280
            // = 3 ≥ 3, so it is accepted.
            if (count < size && (size - count - 1) / 280 >= count) {
                for (size_t k = 0; k < count; ++k) {
                    // Each record becomes CurrentFormat so that InsertChar files the character
                    // under it. The last pasted record stays current afterwards.
                    std::memcpy(&CurrentFormat, bytes + count + 1 + 280 * k, 280);
                    if (CurrentFormat.FontHeight == 0) CurrentFormat.FontHeight = 1;
                    InsertChar(char(bytes[k]));
                }
                pasted = true;
            }
            GlobalUnlock(block);
        }
    }
    if (!pasted && IsClipboardFormatAvailable(CF_TEXT)) {
        HGLOBAL block = GetClipboardData(CF_TEXT);
        size_t size = GlobalSize(block);
        if (const auto* bytes = static_cast<const char*>(GlobalLock(block))) {
            // Stops at the first zero or at the block's size. Carriage returns are dropped, so CR
            // LF pairs become single line feeds again.
            for (size_t k = 0; k < size && bytes[k] != 0; ++k)
                if (bytes[k] != '\r') InsertChar(bytes[k]);
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
}

// ---------------------------------------------------------------------------------------------
// Caret movement

void TIETextControl::ExtendSelection(int32_t oldCaret, int32_t newCaret) {
    // Without a selection, the range becomes old..new. With one, a move decides which end to
    // change: from 2..8, a move from 2 to 4 gives 4..8, and a move from 8 to 10 gives 2..10. The
    // final swap keeps selStart_ ≤ selEnd_.
    if (selStart_ >= selEnd_) {
        selStart_ = oldCaret;
        selEnd_ = newCaret;
    } else if (oldCaret < newCaret) {
        if (selEnd_ < newCaret) selEnd_ = newCaret;
        else selStart_ = newCaret;
    } else {
        if (newCaret < selStart_) selStart_ = newCaret;
        else selEnd_ = newCaret;
    }
    if (selEnd_ < selStart_) std::swap(selStart_, selEnd_);
}

void TIETextControl::MoveCaret(int32_t newCaret, TShiftState shift) {
    // A move without Shift drops any selection. CurrentFormat follows the character before the new
    // caret.
    int32_t oldCaret = caret_;
    if (newCaret == oldCaret) return;
    caret_ = newCaret;
    CurrentFormat = GetFormatAt(caret_ - 1);
    if (shift & ssShift) ExtendSelection(oldCaret, newCaret);
    else selStart_ = selEnd_ = 0;
    Update();
}

// Looks at the character before from, skips separators backward, then the word, and steps forward
// off the separator it stops on. For "ab cd" with from 5, taking IsSeparatorLike true for the
// space, it stops at 2 and returns 3.
int32_t TIETextControl::WordLeft(int32_t from) const {
    if (length_ == 0) return 0;
    int32_t c = std::clamp(from - 1, 0, length_ - 1);
    while (c > 0 && IsSeparatorLike(c)) --c;
    while (c > 0 && !IsSeparatorLike(c)) --c;
    if (IsSeparatorLike(c)) ++c;
    return std::clamp(c, 0, length_ - 1);
}

// Skips separators, then the word, and ends on the first separator after it. The result is capped
// at length_ - 1: for "ab cd", from 0 gives 2, and from 3 reaches 5 and is capped to 4.
int32_t TIETextControl::WordRight(int32_t from) const {
    if (length_ == 0) return 0;
    int32_t c = std::max(from, 0);
    while (c < length_ && IsSeparatorLike(c)) ++c;
    while (c < length_ && !IsSeparatorLike(c)) ++c;
    return std::clamp(c, 0, length_ - 1);
}

int32_t TIETextControl::LineStart() const {
    // Positions on one line share the same cacheY_ value, so the caret's position must already be
    // laid out.
    int32_t line = cacheY_[size_t(caret_)];
    int32_t c = caret_;
    while (c >= 0 && cacheY_[size_t(c)] == line) --c;
    return c + 1;
}

int32_t TIETextControl::LineEnd() const {
    int32_t line = cacheY_[size_t(caret_)];
    int32_t c = caret_;
    while (c < length_ && cacheY_[size_t(c)] == line) ++c;
    // Returns the last position on the line, or length_ when the walk reached the end of the text.
    if (c < length_) --c;
    return c;
}

int32_t TIETextControl::LineUp() const {
    int32_t line = cacheY_[size_t(caret_)];
    int32_t c = caret_;
    while (c >= 0 && cacheY_[size_t(c)] == line) --c;
    if (c < 0) return caret_;   // the first line
    // c is the last position of the previous line. The walk goes left while the position before it
    // is still on that line and not left of caretX_, then takes that left neighbour if it lies
    // closer to caretX_.
    int32_t previous = cacheY_[size_t(c)];
    auto distance = [this](int32_t index) { return std::abs(cacheX_[size_t(index)] - caretX_); };
    while (c > 0 && cacheY_[size_t(c) - 1] == previous && cacheX_[size_t(c) - 1] >= caretX_) --c;
    if (c > 0 && cacheY_[size_t(c) - 1] == previous && distance(c - 1) < distance(c)) --c;
    return c;
}

int32_t TIETextControl::LineDown() const {
    int32_t line = cacheY_[size_t(caret_)];
    int32_t c = caret_;
    while (c <= length_ && cacheY_[size_t(c)] == line) {
        if (c == length_) return caret_;   // the last line
        ++c;
    }
    int32_t next = cacheY_[size_t(c)];
    // A smaller y than the caret's line, such as a -1 left for a position not yet laid out, keeps
    // the caret in place. Otherwise the walk mirrors LineUp rightward from the first position of
    // the next line.
    if (next < line) return caret_;
    auto distance = [this](int32_t index) { return std::abs(cacheX_[size_t(index)] - caretX_); };
    while (c < length_ && cacheY_[size_t(c) + 1] == next && cacheX_[size_t(c) + 1] <= caretX_) ++c;
    if (c < length_ && cacheY_[size_t(c) + 1] == next && distance(c + 1) < distance(c)) ++c;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void TIETextControl::RunShortcut(int32_t shortcut) {
    switch (shortcut) {
    // Alignment codes as stored in the records: tsLeft stores 0, tsRight 1, tsCenter 2 and
    // tsJustify 3. Copy returns without Update because the text is unchanged.
    case tsLeft: ApplyAlignment(0); break;
    case tsCenter: ApplyAlignment(2); break;
    case tsRight: ApplyAlignment(1); break;
    case tsJustify: ApplyAlignment(3); break;
    case tsCopy: CopyToClipboard(); return;
    case tsCut:
        CopyToClipboard();
        DeleteSelection();
        break;
    case tsPaste:
        // Paste replaces the selection: the selection is deleted first, then the clipboard text is
        // inserted at the caret.
        DeleteSelection();
        PasteFromClipboard();
        break;
    case tsFont:
        // The dialog starts from the current format and applies its result to the selection and to
        // the format for new typing.
        if (!uniformFormat_ && FontDialog()) {
            TFont font;
            font.SetName(CurrentFormat.Name());
            font.SetHeight(CurrentFormat.FontHeight);
            font.SetStyle(CurrentFormat.FontStyle & styleMask);
            font.SetColor(TColor(CurrentFormat.FontColor));
            if (FontDialog()(font)) ApplyFont(font);
        }
        break;
    case tsBold: ToggleStyle(0); break;
    case tsItalic: ToggleStyle(1); break;
    case tsUnderline: ToggleStyle(2); break;
    case tsBackColor:
        if (!uniformFormat_) {
            TColorDialog dialog;
            dialog.SetColor(TColor(CurrentFormat.BackColor));
            if (dialog.Execute()) ApplyBackColor(dialog.Color());
        }
        break;
    default: return;
    }
    Update();
}

void TIETextControl::KeyDown(uint16_t& key, TShiftState shift) {
    bool ctrl = (shift & ssCtrl) != 0;
    switch (key) {
    case VK_BACK:
        if (HasSelection()) DeleteSelection();
        else if (caret_ > 0) DeleteChar(--caret_);
        Update();
        break;
    case VK_RETURN:
        InsertChar('\n');
        Update();
        break;
    case VK_END: MoveCaret(ctrl ? length_ : LineEnd(), shift); break;
    case VK_HOME: MoveCaret(ctrl ? 0 : LineStart(), shift); break;
    case VK_LEFT: MoveCaret(ctrl ? WordLeft(caret_) : std::max(caret_ - 1, 0), shift); break;
    case VK_RIGHT: MoveCaret(ctrl ? WordRight(caret_) : std::min(caret_ + 1, length_), shift); break;
    case VK_UP: MoveCaret(LineUp(), shift); break;
    case VK_DOWN: MoveCaret(LineDown(), shift); break;
    case VK_INSERT: InsertMode = !InsertMode; break;
    case VK_DELETE:
        if (HasSelection()) DeleteSelection();
        else DeleteChar(caret_);
        Update();
        break;
    case VK_F1:
        if (shift & ssShift) {
            GrowFont(-1);
            Update();
        }
        break;
    // VK_F1 + 1 is F2. Shift+F1 shrinks and Shift+F2 grows the font by one unit.
    case VK_F1 + 1:
        if (shift & ssShift) {
            GrowFont(1);
            Update();
        }
        break;
    default: break;
    }
    // Only Shift, Alt and Ctrl take part in matching. The keys handled above are also checked
    // against the table afterwards.
    TShiftState modifiers = shift & (ssShift | ssAlt | ssCtrl);
    for (int32_t i = 0; i < tsCount; ++i)
        if (IETextShortcuts()[i].Key == key && IETextShortcuts()[i].Shift == modifiers) {
            RunShortcut(i);
            break;
        }
    TCustomControl::KeyDown(key, shift);
    if (key == VK_TAB) key = 0;   // kept: the form does not move the focus
}

void TIETextControl::KeyPress(char16_t& key) {
    // The text is 8-bit: characters beyond Latin-1 cannot be stored.
    if (key >= 32 && key != 127 && key <= 255) {
        DeleteSelection();
        if (!InsertMode) DeleteChar(caret_);
        InsertChar(char(uint8_t(key)));
    }
    TCustomControl::KeyPress(key);
    // InsertChar has already cleared the caches from the caret onward, so Repaint without Update
    // is enough.
    Repaint();
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TIETextControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (!Focused() && CanFocus()) SetFocus();
    // Shift+click extends from the previous click point (anchor_) to the new one and moves the
    // anchor. A plain click sets the anchor, drops the selection and places the caret.
    if (shift & ssDouble) {
        DoubleClick();
    } else if (shift & ssShift) {
        // CaretFromPoint also sets CurrentFormat, so the second call leaves it on the character
        // before the new caret.
        int32_t from = CaretFromPoint(anchor_.X, anchor_.Y);
        caret_ = CaretFromPoint(x, y);
        if (caret_ != from) {
            ExtendSelection(from, caret_);
            Update();
        }
        anchor_ = Point(x, y);
    } else {
        anchor_ = Point(x, y);
        selStart_ = selEnd_ = 0;
        caret_ = CaretFromPoint(x, y);
    }
    Update();
    if (OnCursorMoved) OnCursorMoved(this);
    TCustomControl::MouseDown(button, shift, x, y);
}

void TIETextControl::MouseMove(TShiftState shift, int x, int y) {
    // While the left button is held, the selection is rebuilt on every move from the anchor to the
    // pointer, ordered low to high.
    if (shift & ssLeft) {
        selStart_ = selEnd_ = 0;
        int32_t from = CaretFromPoint(anchor_.X, anchor_.Y);
        caret_ = CaretFromPoint(x, y);
        if (caret_ != from) {
            selStart_ = std::min(from, caret_);
            selEnd_ = std::max(from, caret_);
            Update();
        }
        if (OnCursorMoved) OnCursorMoved(this);
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TIETextControl::DoubleClick() {
    if (length_ == 0) return;
    selStart_ = selEnd_ = 0;
    int32_t start = WordLeft(caret_);
    int32_t end = WordRight(caret_);
    while (end > 0 && uint8_t(end < length_ ? Text[size_t(end)] : 0) <= 32) --end;
    ++end;
    caret_ = std::min(end, length_);
    CurrentFormat = GetFormatAt(caret_ - 1);
    selStart_ = start;
    selEnd_ = caret_;
    Update();
}

// ---------------------------------------------------------------------------------------------
// Window behaviour and painting

namespace {

// The keys a dialog would take for itself (Tab, page and arrow keys) stay with the editors. As the
// platform's special-key query did, asking runs the control's key-up handling for the key first.
bool IsSpecialKey(uintptr_t key) { return key == VK_TAB || (key >= 33 && key <= 40); }

}  // namespace

void TIETextControl::WndProc(TMessage& message) {
    if (message.Msg == WM_KEYDOWN && IsSpecialKey(message.WParam)) {
        uint16_t special = uint16_t(message.WParam);
        // The shift state passed here is taken from bits 24 and up of LParam.
        KeyUp(special, TShiftState(message.LParam >> 24));
    }
    uint16_t key = 0;
    switch (message.Msg) {
    case WM_CUT: key = 'X'; break;
    case WM_COPY: key = 'C'; break;
    case WM_PASTE: key = 'V'; break;
    default: break;
    }
    // WM_CUT, WM_COPY and WM_PASTE run whatever the shortcut table binds to Ctrl+X, Ctrl+C and
    // Ctrl+V.
    if (key != 0) {
        KeyDown(key, ssCtrl);
        return;
    }
    TCustomControl::WndProc(message);
}

bool TIETextControl::EraseBackground(TCanvas& canvas) {
    (void)canvas;   // the paint covers every pixel
    return false;
}

void TIETextControl::Resize() {
    TCustomControl::Resize();
    // A layout that grows the control runs again at the new size (RenderBackBuffer).
    if (autoSizing_) relayoutPending_ = true;
    else Update();
}

void TIETextControl::KillFocus() {
    caretShown_ = false;
    Invalidate();
}

void TIETextControl::PaintBackground() {
    if (backBuffer_.Empty()) return;
    TCanvas& canvas = backBuffer_.Canvas();
    TRect all = Rect(0, 0, backBuffer_.Width(), backBuffer_.Height());
    // With a non-solid box brush, the part of BackgroundBitmap at the control's position is copied
    // in first. Any brush other than clear is then filled over it.
    if (boxBrush_.Style() != TBrushStyle::bsSolid && BackgroundBitmap)
        canvas.CopyRect(all, BackgroundBitmap->Canvas(),
                        Rect(Left(), Top(), Left() + backBuffer_.Width(), Top() + backBuffer_.Height()));
    if (boxBrush_.Style() != TBrushStyle::bsClear) {
        canvas.Brush().Assign(boxBrush_);
        canvas.FillRect(all);
    }
}

void TIETextControl::RenderBackBuffer() {
    // Each pass that grows the control (AutoSizeHeight) adds at least a line; the bound only
    // guards against constraints that keep the height from growing.
    for (int pass = 0; pass < 1000; ++pass) {
        backBuffer_.SetPixelFormat(TPixelFormat::pf24bit);
        backBuffer_.SetSize(std::max(ClientWidth(), 0), std::max(ClientHeight(), 0));
        if (backBuffer_.Empty()) return;
        PaintBackground();
        // Cleared before layout, so only a resize during this pass (Resize sets the flag while
        // autoSizing_) asks for another pass. The loop also stops when the height did not actually
        // change.
        relayoutPending_ = false;
        int32_t height = Height();
        {
            TIECanvas canvas(backBuffer_.Canvas(), false, false);
            // Layout works in unzoomed units: with Zoom 2, a client 400 pixels wide is laid out as
            // 200.
            TextLayout(canvas, 0, 0, int32_t(std::trunc(ClientWidth() / Zoom)),
                       int32_t(std::trunc(ClientHeight() / Zoom)));
        }
        if (!relayoutPending_ || Height() == height) return;
        // The caches hold positions for the old size, so the next pass starts from empty caches.
        InvalidateCaches(0);
    }
}

void TIETextControl::Update() {
    // A full relayout clears every cache entry. Repaint alone leaves the caches as they are.
    InvalidateCaches(0);
    Repaint();
}

void TIETextControl::Repaint() {
    // Renders only when the control is shown in a parent. Invalidate still requests a paint, and
    // Paint renders again by itself.
    if (Visible() && Parent()) RenderBackBuffer();
    Invalidate();
}

void TIETextControl::Paint() {
    if (!Visible() || !Parent()) return;
    caretShown_ = false;
    RenderBackBuffer();
    TCanvas& canvas = Canvas();
    canvas.Draw(0, 0, backBuffer_);
    // The caret: an inverted line one pixel wide.
    caretShown_ = true;
    if (caretHeight_ > 0) {
        // Inverts one pixel column on the window canvas after the back buffer is copied. Inverting
        // the same column twice restores it, and a caretHeight_ of 0 draws no caret.
        TRect caret = Rect(caretX_, caretY_, caretX_ + 1, caretY_ + caretHeight_);
        uint32_t mode = canvas.CopyMode();
        canvas.SetCopyMode(cmDstInvert);
        canvas.CopyRect(caret, canvas, caret);
        canvas.SetCopyMode(mode);
    }
}

// ---------------------------------------------------------------------------------------------

void TIEEdit::WndProc(TMessage& message) {
    // The same special-key handling as in the text control, applied to a single-line edit.
    if (message.Msg == WM_KEYDOWN && IsSpecialKey(message.WParam)) {
        uint16_t special = uint16_t(message.WParam);
        KeyUp(special, TShiftState(message.LParam >> 24));
    }
    TEdit::WndProc(message);
}

void TIEEdit::KeyDown(uint16_t& key, TShiftState shift) {
    TEdit::KeyDown(key, shift);
    // The Tab key is cleared after the base handling, and the Tab character in KeyPress before it,
    // so neither reaches the form.
    if (key == VK_TAB) key = 0;
}

void TIEEdit::KeyPress(char16_t& key) {
    if (key == u'\t') key = 0;
    TEdit::KeyPress(key);
}
