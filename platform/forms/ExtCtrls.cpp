/*
 * Draws and lays out panels, images and link labels on top of the framework's controls. Frame3D
 * draws bevel rings and shrinks a rectangle past them. A panel's Paint draws its rings in the same
 * order in which InnerRect adds up its insets, so children aligned to InnerRect sit just inside
 * what is drawn. TImage repaints whenever its picture reports a change and draws the picture into
 * DestRect, which applies Stretch, Proportional and Center. TLinkLabel measures its caption on a
 * private bitmap with the same underline it paints with, and frames that extent when focused.
 */
#include "forms/ExtCtrls.h"

#include <algorithm>

void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    // Inclusive corners of the ring being drawn.
    int left = rect.Left, top = rect.Top, right = rect.Right - 1, bottom = rect.Bottom - 1;
    // Each ring is a one-pixel outline, left and top in topColor, then right and bottom in
    // bottomColor. The corners then move one pixel inward, and the loop stops early once no room
    // is left. A rect of (0,0,10,10) with width 2 draws rings over 0..9 and 1..8 and leaves
    // (2,2,8,8); a width above half the rect leaves it empty.
    for (; width > 0 && left <= right && top <= bottom; --width) {
        canvas.Pen().SetColor(topColor);
        canvas.MoveTo(left, bottom);
        canvas.LineTo(left, top);
        canvas.LineTo(right, top);
        canvas.Pen().SetColor(bottomColor);
        canvas.LineTo(right, bottom);
        canvas.LineTo(left - 1, bottom);
        ++left;
        ++top;
        --right;
        --bottom;
    }
    rect = Rect(left, top, right + 1, bottom + 1);
}

// ---------------------------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TCustomPanel::SetBevelInner(TPanelBevel value) {
    if (value == bevelInner_) return;
    bevelInner_ = value;
    // Bevel and border settings change InnerRect, so children are realigned before the repaint.
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel value) {
    if (value == bevelOuter_) return;
    bevelOuter_ = value;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int value) {
    // Widths below 1 become 1.
    value = std::max(value, 1);
    if (value == bevelWidth_) return;
    bevelWidth_ = value;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle value) {
    if (value == borderStyle_) return;
    borderStyle_ = value;
    Realign();
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    // Alignment moves only the caption, so there is no realign.
    Invalidate();
}

TRect TCustomPanel::InnerRect() const {
    // Insets add up as Paint draws them: BorderWidth, one for a single border, and bevelWidth_ for
    // each bevel present. With BorderWidth 0 and the defaults (raised outer bevel, width 1), a
    // 185x41 panel gives (1,1,184,40).
    int inset = BorderWidth() + (borderStyle_ == TBorderStyle::bsSingle ? 1 : 0);
    if (bevelOuter_ != TPanelBevel::bvNone) inset += bevelWidth_;
    if (bevelInner_ != TPanelBevel::bvNone) inset += bevelWidth_;
    // max stops right and bottom from passing left and top on a panel smaller than twice the
    // inset.
    return Rect(inset, inset, std::max(inset, Width() - inset), std::max(inset, Height() - inset));
}

void TCustomPanel::AlignControls(TControl* control, TRect& rect) {
    // The base alignment gets the inner rectangle in place of the one passed in, so aligned
    // children never cover the border or bevels.
    rect = InnerRect();
    TCustomControl::AlignControls(control, rect);
}

void TCustomPanel::Paint() {
    TCanvas& canvas = Canvas();
    TRect rect = ClientRect();
    auto bevel = [&](TPanelBevel kind) {
        if (kind == TPanelBevel::bvNone) return;
        TColor top = kind == TPanelBevel::bvLowered ? clBtnShadow : clBtnHighlight;
        TColor bottom = kind == TPanelBevel::bvLowered ? clBtnHighlight : clBtnShadow;
        // bvSpace rings take the panel's own colour, leaving a gap with no visible edge.
        if (kind == TPanelBevel::bvSpace) top = bottom = Color();
        Frame3D(canvas, rect, top, bottom, bevelWidth_);
    };
    if (borderStyle_ == TBorderStyle::bsSingle) Frame3D(canvas, rect, clWindowFrame, clWindowFrame, 1);
    bevel(bevelOuter_);
    // The BorderWidth ring between the two bevels is drawn in the panel colour.
    Frame3D(canvas, rect, Color(), Color(), BorderWidth());
    bevel(bevelInner_);
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    // Fills whatever the rings left, so every pixel of the client area is drawn.
    canvas.FillRect(rect);
    WideString caption = Caption();
    if (caption.empty()) return;
    // Single line and vertically centred; taLeftJustify adds no horizontal flag.
    uint32_t flags = DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE;
    if (alignment_ == TAlignment::taCenter) flags |= DT_CENTER;
    else if (alignment_ == TAlignment::taRightJustify) flags |= DT_RIGHT;
    if (UseRightToLeftReading()) flags |= DT_RTLREADING;
    // A clear brush keeps the text from painting over the fill behind it.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    DrawControlText(canvas, caption, rect, flags);
}

// ---------------------------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    SetBounds(0, 0, 105, 105);
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

// picture_ is destroyed after this body runs, so its handler is cleared first and cannot call back
// into this image.
TImage::~TImage() { picture_->OnChange = nullptr; }

void TImage::SetStretch(bool value) {
    if (value == stretch_) return;
    stretch_ = value;
    Invalidate();
}

void TImage::SetCenter(bool value) {
    if (value == center_) return;
    center_ = value;
    Invalidate();
}

void TImage::SetProportional(bool value) {
    if (value == proportional_) return;
    proportional_ = value;
    Invalidate();
}

void TImage::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    // The current graphic follows the setting at once; a graphic assigned later gets it in
    // PictureChanged.
    if (picture_->Graphic()) picture_->Graphic()->SetTransparent(value);
    Invalidate();
}

void TImage::SetAutoSize(bool value) {
    autoSize_ = value;
    // Turning it on takes the current picture's size at once; turning it off keeps the present
    // bounds.
    if (value) PictureChanged();
}

void TImage::PictureChanged() {
    if (TGraphic* graphic = picture_->Graphic()) {
        // Transparency is only switched on in the graphic, never off, so with Transparent off a
        // transparent graphic stays as it is.
        if (transparent_ != graphic->Transparent() && transparent_) graphic->SetTransparent(true);
        // Empty or zero-sized pictures leave the bounds unchanged.
        if (autoSize_ && graphic->Width() > 0 && graphic->Height() > 0) SetBounds(Left(), Top(), graphic->Width(), graphic->Height());
    }
    Invalidate();
}

TRect TImage::DestRect() const {
    int w = picture_->Width();
    int h = picture_->Height();
    int cw = ClientWidth();
    int ch = ClientHeight();
    // The picture is resized with Stretch, or with Proportional when it is larger than the client
    // on either axis; otherwise it keeps its natural size.
    if (stretch_ || (proportional_ && (w > cw || h > ch))) {
        // The longer side is fitted first, then both shrink if the other side still overflows.
        // 200x100 in a 100x100 client gives aspect 2, w 100 and h 50; 100x200 in 100x80 gives h 80
        // and w 40.
        if (proportional_ && w > 0 && h > 0) {
            double aspect = double(w) / double(h);
            if (w > h) {
                w = cw;
                h = int(cw / aspect);
                if (h > ch) {
                    h = ch;
                    w = int(ch * aspect);
                }
            } else {
                h = ch;
                w = int(ch * aspect);
                if (w > cw) {
                    w = cw;
                    h = int(cw / aspect);
                }
            }
        } else {
            // Stretch without Proportional fills the client area and ignores the aspect.
            w = cw;
            h = ch;
        }
    }
    TRect result = Rect(0, 0, w, h);
    if (center_) {
        // The leftover space is split evenly, so the 100x50 example in a 100x100 client lands at
        // (0,25,100,75). A picture wider or taller than the client gets negative offsets and is
        // cut on both sides.
        int dx = (cw - w) / 2;
        int dy = (ch - h) / 2;
        result = Rect(dx, dy, dx + w, dy + h);
    }
    return result;
}

void TImage::Paint() {
    TGraphic* graphic = picture_->Graphic();
    if (!graphic || graphic->Empty()) return;
    // DestRect's size, not the picture's, decides how large it is drawn.
    Canvas().StretchDraw(DestRect(), *graphic);
}

// ---------------------------------------------------------------------------------------------
// Link labels

namespace {
// The focus frame's distance from the text, on each side.
constexpr int LinkFrameX = 2, LinkFrameY = 1;
}  // namespace

TLinkLabel::TLinkLabel(TComponent* owner) : TCustomControl(owner) {
    // It stands on its parent like a label does: in the parent's colour.
    SetParentColor(true);
    SetTabStop(true);
    SetCursor(crHandPoint);
}

void TLinkLabel::SetWordWrap(bool value) {
    if (wordWrap_ == value) return;
    wordWrap_ = value;
    Invalidate();
}

// No hot-key marks: a folder name may hold "&".
uint32_t TLinkLabel::TextFlags() const { return DT_EXPANDTABS | DT_NOPREFIX | (wordWrap_ ? DT_WORDBREAK : 0); }

TSize TLinkLabel::TextExtent(const WideString& text) const {
    if (!probe_) {
        probe_ = std::make_unique<TBitmap>();
        probe_->SetSize(1, 1);
    }
    TCanvas& canvas = probe_->Canvas();
    canvas.Font().Assign(Font());
    // Underlined as in Paint, so the measured size matches what is drawn.
    canvas.Font().SetStyle(Font().Style() | fsUnderline);
    // With WordWrap the text breaks at the width left inside the frame margins, never below 1
    // pixel; without it the starting width is 0 and no word break is asked for.
    TRect rect = Rect(0, 0, wordWrap_ ? std::max(1, Width() - 2 * LinkFrameX) : 0, 0);
    // An empty caption is measured as a space, so the focus frame still has the height of a line
    // of text.
    DrawControlText(canvas, text.empty() ? WideString(u" ") : text, rect, TextFlags() | DT_CALCRECT);
    return TSize{rect.Width() + 2 * LinkFrameX, rect.Height() + 2 * LinkFrameY};
}

void TLinkLabel::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(ClientRect());
    const TSize extent = TextExtent(Caption());
    // The frame is the text's extent cut to the control's size, and the text sits inside the
    // frame's margins.
    const TRect frame = Rect(0, 0, std::min(Width(), extent.cx), std::min(Height(), extent.cy));
    TRect text = Rect(LinkFrameX, LinkFrameY, frame.Right - LinkFrameX, frame.Bottom - LinkFrameY);
    canvas.Font().SetStyle(Font().Style() | fsUnderline);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    if (EnabledWithParents()) {
        // Enabled text is drawn in clHotLight; disabled text goes through the framework's disabled
        // drawing.
        canvas.Font().SetColor(clHotLight);
        DrawControlText(canvas, Caption(), text, TextFlags());
    } else {
        DrawDisabledControlText(canvas, Caption(), text, TextFlags());
    }
    // Drawn last, so the frame lies over the filled background.
    if (Focused()) canvas.DrawFocusRect(frame);
}

// Enter and Space open the link as a click does; other keys are the window's.
void TLinkLabel::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // Only Enter and Space with no modifiers act; the base class has already seen every key.
    if (shift != 0 || (key != VK_RETURN && key != VK_SPACE)) return;
    // Clearing key marks it as handled before the click runs.
    key = 0;
    Click();
}

// The focus frame comes and goes with the focus.
void TLinkLabel::DoEnter() {
    TCustomControl::DoEnter();
    Invalidate();
}

void TLinkLabel::DoExit() {
    TCustomControl::DoExit();
    Invalidate();
}
