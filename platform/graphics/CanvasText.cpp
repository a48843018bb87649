// The font class and the canvas's text: the canvas selects its font lazily, the first time text
// is drawn or measured, and again after the font changed.
#include <cmath>

#include "graphics/Graphics.h"
#include "rtl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// TFont.

TFont::~TFont() {
    // Retired handles are ones that could not be deleted while they were selected. The destructor
    // tries each of them once more.
    DropHandle();
    for (HFONT font : retired_) DeleteObject(font);
}

void TFont::SetName(const std::string& name) {
    // An empty name is ignored, so the font keeps its previous face.
    if (name.empty() || name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

int TFont::Size() const {
    // Converts the pixel height to points at the font's own resolution. For example, height -16 at
    // 96 pixels per inch gives -(-16 × 72 / 96) = 12.
    return -int(std::lround(double(height_) * 72.0 / double(pixelsPerInch_)));
}

// The reverse of Size. For example, size 12 at 96 pixels per inch becomes height -16.
void TFont::SetSize(int size) { SetHeight(-int(std::lround(double(size) * double(pixelsPerInch_) / 72.0))); }

void TFont::SetStyle(TFontStyles style) {
    // Bits other than the four style flags are dropped, so they neither count as a change nor
    // reach the log font.
    style &= fsBold | fsItalic | fsUnderline | fsStrikeOut;
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    // The colour is not part of the handle.
    if (OnChange) OnChange(this);
}

void TFont::SetCharset(TFontCharset charset) {
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch == pitch_) return;
    pitch_ = pitch;
    Changed();
}

void TFont::SetOrientation(int tenths) {
    // The angle wraps at a full turn, so 3700 tenths of a degree is stored as 100.
    tenths %= 3600;
    if (tenths == orientation_) return;
    orientation_ = tenths;
    Changed();
}

// Escapement and orientation both take the same angle. The pitch maps to the fixed, variable or
// default pitch flag.
LOGFONTA TFont::LogFont() const {
    LOGFONTA lf;
    lf.lfHeight = height_;
    lf.lfEscapement = orientation_;
    lf.lfOrientation = orientation_;
    lf.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
    lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = charset_;
    lf.lfPitchAndFamily = pitch_ == TFontPitch::fpFixed ? FIXED_PITCH : pitch_ == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                                                                    : DEFAULT_PITCH;
    SetFaceName(lf, name_);
    return lf;
}

HFONT TFont::Handle() {
    // Handles that were still selected when they were replaced go once they are free.
    std::erase_if(retired_, [](HFONT font) { return DeleteObject(font); });
    // After a change the handle is made again on first use, from the current description.
    if (!handle_) handle_ = CreateFontIndirect(LogFont());
    return handle_;
}

void TFont::DropHandle() {
    // A handle that cannot be deleted now is kept in the retired list. Either way handle_ is
    // cleared, so the next Handle call makes a new one.
    if (handle_ && !DeleteObject(handle_)) retired_.push_back(handle_);
    handle_ = nullptr;
}

void TFont::Changed() {
    DropHandle();
    if (OnChange) OnChange(this);
}

void TFont::Assign(const TPersistent& source) {
    // Any source that is not a font goes to the base class.
    if (auto* font = dynamic_cast<const TFont*>(&source)) {
        if (font == this) return;
        // A font made from the same description keeps its handle: a canvas that takes a
        // control's font at every paint does not make the handle again.
        const bool sameHandle = name_ == font->name_ && height_ == font->height_ && style_ == font->style_ &&
                                charset_ == font->charset_ && pitch_ == font->pitch_ &&
                                orientation_ == font->orientation_;
        // Colour and pixels per inch are copied but not compared. LogFont uses neither, so they do
        // not affect the handle.
        name_ = font->name_;
        height_ = font->height_;
        style_ = font->style_;
        color_ = font->color_;
        charset_ = font->charset_;
        pitch_ = font->pitch_;
        orientation_ = font->orientation_;
        pixelsPerInch_ = font->pixelsPerInch_;
        if (!sameHandle) DropHandle();
        // OnChange fires even when the description matched, because the colour may still have
        // changed.
        if (OnChange) OnChange(this);
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// The canvas's text.

bool TCanvas::SelectFont() {
    // The canvas makes its device context on demand. Returning false means there is none, and the
    // text methods then draw or measure nothing.
    if (!handle_) CreateHandle();
    HDC dc = handle_;
    if (!dc) return false;
    // While fontSelected_ stays set, the font is not selected again. A font handle that cannot be
    // made raises EOutOfResources.
    if (!fontSelected_) {
        HFONT font = font_.Handle();
        if (!font) throw EOutOfResources("Out of system resources");
        HFONT previous = SelectObject(dc, font);
        // The first selection remembers what the context held, to give it back when detached.
        if (!oldFontKept_) {
            oldFont_ = previous;
            oldFontKept_ = true;
        }
        fontSelected_ = true;
    }
    // The text colour is set on every call. SetColor does not drop the handle, so a colour change
    // alone would never lead to a new selection.
    SetTextColor(dc, ColorToRGB(font_.Color()));
    return true;
}

void TCanvas::TextOut(int x, int y, std::u16string_view text) {
    if (!SelectFont()) return;
    Changing();
    ::ExtTextOut(handle_, x, y, textFlags_, nullptr, text);
    // Moves the pen to the end of the text, measured with the same font, so a following TextOut
    // continues from there.
    MoveTo(x + TextWidth(text), y);
    Changed();
}

// The UTF-8 overloads decode to UTF-16 and forward the call. The decoded temporary lives until the
// call returns.
void TCanvas::TextOut(int x, int y, std::string_view text) { TextOut(x, y, std::u16string_view(UTF8Decode(text))); }

void TCanvas::TextRect(const TRect& rect, int x, int y, std::u16string_view text) {
    if (!SelectFont()) return;
    Changing();
    // ETO_CLIPPED keeps the text inside rect. ETO_OPAQUE also fills rect behind the text, except
    // when the brush is clear.
    uint32_t options = textFlags_ | ETO_CLIPPED | (brush_.Style() != TBrushStyle::bsClear ? ETO_OPAQUE : 0);
    ::ExtTextOut(handle_, x, y, options, &rect, text);
    Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, std::string_view text) {
    TextRect(rect, x, y, std::u16string_view(UTF8Decode(text)));
}

TSize TCanvas::TextExtent(std::u16string_view text) {
    TSize size;
    // Without a device context the size stays as TSize default-constructs it.
    if (SelectFont()) GetTextExtentPoint32(handle_, text, size);
    return size;
}

TSize TCanvas::TextExtent(std::string_view text) { return TextExtent(std::u16string_view(UTF8Decode(text))); }
