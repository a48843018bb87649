/*
 * Draws a progress bar from colour columns computed in advance, one column per pixel along the bar
 * and one colour per pixel across it. Size, orientation and colour setters recompute the derived
 * lengths (ComputeLength), then the block map (BuildBlocks), then the colour columns
 * (BuildColours), and request a repaint. SetPosition turns a position into a filled pixel length
 * and repaints only the area that changed. Paint collects the lines to show, each pointing at an
 * active or inactive column, and FillLines merges them into as few solid rectangles as it can
 * before the caption is drawn on top.
 */
#include "controls/QProgBar.h"

#include <algorithm>
#include <cmath>

#include "graphics/GDI.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"

namespace {
// TColor keeps red in the low byte, green in the next and blue in the third, so 0x0000FF is pure
// red.
int RedOf(TColor c) { return int(c & 0xFF); }
int GreenOf(TColor c) { return int((c >> 8) & 0xFF); }
int BlueOf(TColor c) { return int((c >> 16) & 0xFF); }
TColor MakeColour(int r, int g, int b) { return TColor(uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16)); }
// Rounding to the nearest integer, halves to even.
int RoundEven(double value) { return int(std::nearbyint(value)); }

// Maps a hue on 0..240 (wrapped once if it falls outside) to one channel level between p and q.
// The level rises over 0..40, stays at q up to 120, falls over 120..160 and stays at p after that;
// adding 20 rounds the division by 40.
int HueToChannel(int p, int q, int h) {
    if (h < 0) h += 240;
    if (h > 240) h -= 240;
    if (h < 40) return p + ((q - p) * h + 20) / 40;
    if (h < 120) return q;
    if (h < 160) return p + ((q - p) * (160 - h) + 20) / 40;
    return p;
}

// The cylinder's lightness profile across the bar, x on 0..1.
double ShadeProfile(double x) {
    return -4342.9 * std::pow(x, 5) + 10543 * std::pow(x, 4) - 8216 * std::pow(x, 3) + 2018.1 * x * x +
           11.096 * x + 164.6;
}
}  // namespace

// Worked example: pure red (255,0,0) gives lightness (255*240+255)/510 = 120, saturation
// (61200+127)/255 = 240, and hue delta(b)-delta(g) = 40-40 = 0, so the result is H0 L120 S240.
THLS RGBToHLS(TColor color) {
    int r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
    int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    int l = ((mx + mn) * 240 + 255) / 510;
    // Greys have no hue, so the hue is fixed at 160 and the saturation at 0.
    if (mx == mn) return THLS{160, uint8_t(l), 0};
    int s = l <= 120 ? ((mx - mn) * 240 + (mx + mn) / 2) / (mx + mn)
                     : ((mx - mn) * 240 + (510 - mx - mn) / 2) / (510 - mx - mn);
    // Measures how far channel c lies below the maximum, scaled to 0..40 with rounding; the three
    // hue sectors start at 0, 80 and 160.
    auto delta = [&](int c) { return ((mx - c) * 40 + (mx - mn) / 2) / (mx - mn); };
    int h;
    if (r == mx) h = delta(b) - delta(g);
    else if (g == mx) h = 80 + delta(r) - delta(b);
    else h = 160 + delta(g) - delta(r);
    if (h < 0) h += 240;
    if (h > 240) h -= 240;
    return THLS{uint8_t(h), uint8_t(l), uint8_t(s)};
}

// Worked example: H0 L120 S240 gives m2 = 57720/240 = 240 and m1 = 0; red samples hue 80 (the
// plateau, so 255), green samples hue 0 (0) and blue samples hue -80, which wraps to 160 (0). That
// returns (255,0,0), the inverse of the example above.
TColor HLSToRGB(THLS hls) {
    int h = hls.H, l = hls.L, s = hls.S;
    if (s == 0) {
        int v = l * 255 / 240;
        return MakeColour(v, v, v);
    }
    int m2 = l <= 120 ? (l * (240 + s) + 120) / 240 : l + s - (l * s + 120) / 240;
    int m1 = 2 * l - m2;
    auto channel = [&](int hue) { return (HueToChannel(m1, m2, hue) * 255 + 120) / 240; };
    return MakeColour(channel(h + 80), channel(h), channel(h - 80));
}

// The bar starts 64 by 16 and horizontal, with a single block entry so lookups at index 0 find
// something before any block map is built.
TQProgressBar::TQProgressBar(TComponent* owner) : TCustomControl(owner), captionFont_(std::make_unique<TFont>()) {
    SetDoubleBuffered(true);
    blocks_.resize(1);
    suspended_ = true;   // the bounds below must not build before the defaults are in place
    SetBounds(0, 0, 64, 16);
    suspended_ = false;
    // The derived lengths and colour columns are computed here because the builds were held back
    // while SetBounds ran.
    ComputeLength();
    BuildColours();
    SetEnabled(true);
    SetTabStop(false);
    Invalidate();
    SetPosition(0);
}

TQProgressBar::~TQProgressBar() = default;

// Example: a horizontal 64 by 16 bar with margin 2 gives doubleMargin 4, length 60, thickness 13
// and a smallest visible end of 5.
void TQProgressBar::ComputeLength() {
    doubleMargin_ = 2 * margin_;
    bool horizontal = orientation_ == TQBarOrientation::boHorizontal;
    length_ = (horizontal ? Width() : Height()) - doubleMargin_;
    thickness_ = (horizontal ? Height() : Width()) - doubleMargin_ + 1;
    smallestEnd_ = doubleMargin_ + 1;
}

// Each byte moves from a towards b by the fraction i/length, truncated. Example: a = red 0x0000FF,
// b = blue 0xFF0000, i = 25, length = 100: red becomes 255-63 = 192 and blue becomes 0+63 = 63.
// Indices at or below 0 return a, and indices at or past length return b.
TColor TQProgressBar::GradientColour(TColor a, TColor b, int i, int length, bool singleColour) {
    if (singleColour || i <= 0) return a;
    if (i >= length) return b;
    double t = double(i) / length;
    auto mix = [t](int x, int y) {
        if (x < y) return x + int(std::trunc((y - x) * t));
        if (x > y) return x - int(std::trunc((x - y) * t));
        return x;
    };
    return MakeColour(mix(RedOf(a), RedOf(b)), mix(GreenOf(a), GreenOf(b)), mix(BlueOf(a), BlueOf(b)));
}

// Keeps the colour's hue and saturation and takes each entry's lightness from the profile, sampled
// at k/count across the thickness.
TCLRArray TQProgressBar::CylinderColumn(TColor c, int count, TQBarLook look) {
    TCLRArray column;
    if (count <= 0) return column;
    THLS hls = RGBToHLS(c);
    for (int k = 0; k < count; ++k) {
        double shade = ShadeProfile(double(k) / count);
        // Glass uses the profile value itself as the lightness. Metal shifts the profile by the
        // colour's own lightness minus 212 and clamps the result to 0..240, so darker colours make
        // darker cylinders.
        int l = look == TQBarLook::blGlass ? RoundEven(shade)
                                           : std::clamp(int(std::trunc(shade)) + hls.L - 212, 0, 240);
        column.push_back(HLSToRGB(THLS{hls.H, uint8_t(std::clamp(l, 0, 255)), hls.S}));
    }
    return column;
}

// Does nothing while suspended_ is set. Each of the length+1 positions gets a column of thickness
// entries, flat or shaded, in the gradient colour for that position. Painting keeps pointers into
// columns_ and inactive_, so both must be rebuilt before the next Paint and never during one.
void TQProgressBar::BuildColours() {
    if (suspended_) return;
    int count = length_ <= 0 ? 1 : length_ + 1;
    int entries = std::max(thickness_, 0);
    columns_.assign(size_t(count), TCLRArray());
    for (int i = 0; i < count; ++i) {
        TColor c = GradientColour(startColor_, finalColor_, i, length_, singleColour_);
        columns_[size_t(i)] = barKind_ == TQBarKind::bkCylinder ? CylinderColumn(c, entries, barLook_)
                                                                 : TCLRArray(size_t(entries), c);
    }
    // When the bar has no room across its thickness, the inactive column falls back to a single
    // colour entry.
    if (ThicknessDimension() - doubleMargin_ <= 0)
        inactive_.assign(1, inactivePosColor_);
    else
        inactive_ = barKind_ == TQBarKind::bkCylinder ? CylinderColumn(inactivePosColor_, entries, barLook_)
                                                      : TCLRArray(size_t(entries), inactivePosColor_);
    // Inverting mirrors each entry's lightness (L becomes 240-L), so the unfilled part shows the
    // cylinder shading reversed.
    if (barKind_ == TQBarKind::bkCylinder && invertInactPos_)
        for (TColor& c : inactive_) {
            THLS hls = RGBToHLS(c);
            hls.L = uint8_t(240 - hls.L);
            c = HLSToRGB(hls);
        }
}

// Marks, for every index along the bar, whether it lies inside a block, and stores the far edge of
// the block it belongs to or precedes. Example (horizontal, length 60, block 5, space 2): indices
// 3..7 are in a block with End 7, indices 8..9 are a gap with End 14, and indices 10..14 are the
// next block.
void TQProgressBar::BuildBlocks() {
    if (!BlocksOn()) return;
    blocks_.assign(size_t(length_ <= 0 ? 1 : length_ + 1), TBlockEntry());
    if (length_ <= 0) return;
    if (orientation_ == TQBarOrientation::boHorizontal) {
        int start = 3, end = std::min(2 + blockSize_, length_);
        for (int i = 1; i <= length_; ++i) {
            if (i > end) {
                start = end + spaceSize_ + 1;
                end = std::min(start + blockSize_ - 1, length_);
            }
            blocks_[size_t(i)] = TBlockEntry{i >= start && i <= end, end};
        }
    } else {
        // Vertical blocks are laid out from the bottom (high y) upwards, and End holds the block's
        // top edge. Example (length 60, block 5, space 2): indices 53..57 form the first block and
        // 46..50 the next, and no block reaches above doubleMargin.
        int upper = length_ - 3, lower = std::max(length_ - 2 - blockSize_, doubleMargin_);
        for (int i = length_ - 1; i >= doubleMargin_; --i) {
            if (i < lower) {
                upper = lower - spaceSize_ - 1;
                lower = std::max(upper - blockSize_ + 1, doubleMargin_);
            }
            blocks_[size_t(i)] = TBlockEntry{i >= lower && i <= upper, lower};
        }
    }
}

// Keeps the previous values so it can tell what changed on screen. A position above the maximum
// fills the whole bar, while position_ still stores the raw value.
void TQProgressBar::SetPosition(int value) {
    const int shownPosition = position_, shownEnd = pixelEnd_;
    const double shownPercentage = percentage_;
    position_ = value;
    // With a maximum of 0 only the raw position is stored; nothing is recomputed or repainted.
    if (maximum_ == 0) return;
    int v = value;
    // Positions at or below 0 empty the bar but leave the percentage and the hint as they were.
    if (value <= 0) {
        pixelEnd_ = 0;
    } else {
        v = std::min(value, maximum_);
        percentage_ = double(v) * 100 / maximum_;
        double p = length_ * percentage_ / 100;
        // Example with maximum 100 and length 60: position 50 gives 30 pixels; position 1 gives
        // 0.6 pixels, which is raised to smallestEnd (5) so a started bar always shows; position
        // 150 is clamped to 100 and gives 60.
        if (p > 0 && p < smallestEnd_) pixelEnd_ = smallestEnd_;
        else if (p > length_) pixelEnd_ = length_;
        else pixelEnd_ = RoundEven(p);
        if (autoHint_)
            SetHint(showPosAsPct_ ? AnsiToWide(FloatToStr(percentage_)) + u" %" : AnsiToWide(IntToStr(position_)));
    }
    // Only what shows is painted again: the filled length in pixels (between the old end and the
    // new one, blocks aside), or a caption that tells the position.
    if (autoCaption_ && (position_ != shownPosition || percentage_ != shownPercentage)) {
        Invalidate();
    } else if (pixelEnd_ != shownEnd) {
        // Example: going from an end of 30 to 36 repaints x 29..38 on a horizontal bar. A vertical
        // bar fills from the bottom, so the same span is measured up from Height(). Blocks repaint
        // everything, because a block can change from partial to complete.
        const int from = std::min(pixelEnd_, shownEnd) - 1, to = std::max(pixelEnd_, shownEnd) + 2;
        if (BlocksOn()) Invalidate();
        else if (orientation_ == TQBarOrientation::boHorizontal) InvalidateRect(Rect(from, 0, to, Height()));
        else InvalidateRect(Rect(0, Height() - to, Width(), Height() - from));
    }
    // Reaching the maximum (or going past it) pauses briefly and then hides the control.
    if (hideOnTerminate_ && v == maximum_) {
        TThread::Sleep(100);
        Hide();
    }
}

void TQProgressBar::SetMaximum(int value) {
    // Negative values are stored as 0, and an unchanged value returns before any repaint.
    if (std::max(value, 0) == maximum_) return;
    maximum_ = std::max(value, 0);
    Invalidate();
}

// Builds are held back while the bounds may change, so Resize does not run with a half-updated
// orientation. Width and height are swapped when the bar's long side would otherwise become the
// short one.
void TQProgressBar::SetOrientation(TQBarOrientation value) {
    suspended_ = true;
    if (value != orientation_) {
        bool vertical = value == TQBarOrientation::boVertical;
        if ((vertical && Height() < Width()) || (!vertical && Width() < Height()))
            SetBounds(Left(), Top(), Height(), Width());
    }
    orientation_ = value;
    // Bars thinner than 10 pixels use a margin of 1, others a margin of 2.
    margin_ = ThicknessDimension() < 10 ? 1 : 2;
    ComputeLength();
    suspended_ = false;
    BuildBlocks();
    BuildColours();
    Invalidate();
}

// The lengths are always recomputed, but the builds and the new pixel end wait until suspension
// ends. Calling SetPosition again rescales the filled length to the new size.
void TQProgressBar::Resize() {
    TCustomControl::Resize();
    ComputeLength();
    if (suspended_) return;
    BuildBlocks();
    BuildColours();
    SetPosition(position_);
}

void TQProgressBar::SetBarKind(TQBarKind value) { barKind_ = value; BuildColours(); Invalidate(); }
void TQProgressBar::SetBarLook(TQBarLook value) { barLook_ = value; BuildColours(); Invalidate(); }
void TQProgressBar::SetShowInactivePos(bool value) { showInactivePos_ = value; BuildColours(); Invalidate(); }
void TQProgressBar::SetInvertInactPos(bool value) { invertInactPos_ = value; BuildColours(); Invalidate(); }
void TQProgressBar::SetInactivePosColor(TColor value) { inactivePosColor_ = value; BuildColours(); Invalidate(); }
// The rounded frame always uses radius 5; 0 draws square corners.
void TQProgressBar::SetRoundCorner(bool value) { radius_ = value ? 5 : 0; Invalidate(); }
void TQProgressBar::SetBackgroundColor(TColor value) { backgroundColor_ = value; Invalidate(); }
void TQProgressBar::SetShaped(bool value) { shaped_ = value; Invalidate(); }
void TQProgressBar::SetShapeColor(TColor value) { shapeColor_ = value; Invalidate(); }
void TQProgressBar::SetAutoCaption(bool value) { autoCaption_ = value; Invalidate(); }

void TQProgressBar::SetStartColor(TColor value) {
    startColor_ = value;
    // Matching colours skip the gradient, so every column has the same colour.
    singleColour_ = startColor_ == finalColor_;
    BuildColours();
    Invalidate();
}

void TQProgressBar::SetFinalColor(TColor value) {
    finalColor_ = value;
    singleColour_ = startColor_ == finalColor_;
    BuildColours();
    Invalidate();
}

void TQProgressBar::SetBarColor(TColor value) {
    startColor_ = finalColor_ = value;
    singleColour_ = true;
    BuildColours();
    Invalidate();
}

// Values longer than the bar are ignored, and negative values are stored as their absolute value.
// Blocks are drawn only when both the block size and the space size are above 0.
void TQProgressBar::SetBlockSize(int value) {
    int room = (orientation_ == TQBarOrientation::boHorizontal ? Width() : Height()) - doubleMargin_;
    if (value > room) return;
    blockSize_ = std::abs(value);
    BuildBlocks();
    BuildColours();
    Invalidate();
}

void TQProgressBar::SetSpaceSize(int value) {
    int room = (orientation_ == TQBarOrientation::boHorizontal ? Width() : Height()) - doubleMargin_;
    if (value > room) return;
    spaceSize_ = std::abs(value);
    BuildBlocks();
    BuildColours();
    Invalidate();
}

// The block map is rebuilt only when the option is turned on.
void TQProgressBar::SetShowFullBlock(bool value) {
    showFullBlock_ = value;
    if (value) BuildBlocks();
    BuildColours();
    Invalidate();
}

// The text is measured on a 1 by 1 bitmap whose canvas carries the caption font, so no on-screen
// canvas is needed.
void TQProgressBar::SetCaptionText(const WideString& value) {
    caption_ = value;
    hasCaption_ = !value.empty();
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(*captionFont_);
    // The height of "Pg" is used for vertical centring.
    captionY_ = (Height() - probe.Canvas().TextHeight(std::u16string_view(u"Pg"))) / 2;
    int textWidth = probe.Canvas().TextWidth(std::u16string_view(caption_));
    switch (captionAlign_) {
    case TAlignment::taLeftJustify: captionX_ = 0; break;
    // Example: width 64 and text width 20 give x 43 for right alignment and x 22 for centred text.
    case TAlignment::taRightJustify: captionX_ = Width() - textWidth - 1; break;
    case TAlignment::taCenter: captionX_ = (Width() - textWidth) / 2; break;
    }
    Invalidate();
}

void TQProgressBar::SetCaptionAlign(TAlignment value) {
    captionAlign_ = value;
    SetCaptionText(caption_);
}

// The font copy is wrapped in a try block so that a failed copy still ends in a repaint.
void TQProgressBar::SetCaptionFont(const TFont& value) {
    try {
        captionFont_->Assign(value);
    } catch (const std::exception&) {
        // A font that cannot be taken over leaves the caption's font as it was.
    }
    Invalidate();
}

// Decides whether line index is drawn and sets active to choose its colours. Without blocks every
// line is drawn as active. Gaps and indices outside the map are not drawn. A block that is only
// partly reached is drawn in the inactive colour when showFullBlock is on, and only if inactive
// positions are shown.
bool TQProgressBar::BlockDrawn(int index, bool completed, bool& active) const {
    active = true;
    if (!BlocksOn()) return true;
    if (index < 0 || size_t(index) >= blocks_.size() || !blocks_[size_t(index)].InBlock) return false;
    if (!showFullBlock_ || completed) return true;
    active = false;
    return showInactivePos_;
}

// Indices outside the colour table are dropped. The line stores a pointer, not a copy, so it is
// valid only until the columns are rebuilt.
void TQProgressBar::DrawLine(int index, bool active, std::vector<TDrawnLine>& lines) const {
    if (index < 0 || size_t(index) >= columns_.size()) return;
    lines.push_back(TDrawnLine{index, active ? &columns_[size_t(index)] : &inactive_});
}

// Neighbouring lines of the same colours are one rectangle a colour across the thickness (a flat
// bar of one colour is a single fill), not a pixel each.
void TQProgressBar::FillLines(const std::vector<TDrawnLine>& lines) {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    const bool horizontal = orientation_ == TQBarOrientation::boHorizontal;
    const int last = (horizontal ? Height() : Width()) - doubleMargin_;
    for (size_t first = 0; first < lines.size();) {
        const TCLRArray& colours = *lines[first].Colours;
        size_t end = first + 1;
        // A run continues while the indices step by exactly one in either direction (vertical
        // lines arrive in descending order) and the colour arrays compare equal by value.
        while (end < lines.size() && std::abs(lines[end].Index - lines[end - 1].Index) == 1 &&
               *lines[end].Colours == colours)
            ++end;
        const int from = std::min(lines[first].Index, lines[end - 1].Index);
        const int to = std::max(lines[first].Index, lines[end - 1].Index) + 1;
        const int stop = std::min(last, int(colours.size()) - 1);
        // Across the thickness, equal neighbouring entries share one rectangle, and drawing starts
        // one pixel inside the double margin.
        for (int k = std::max(doubleMargin_ - 1, 0); k <= stop;) {
            int next = k + 1;
            while (next <= stop && colours[size_t(next)] == colours[size_t(k)]) ++next;
            canvas.Brush().SetColor(colours[size_t(k)]);
            canvas.FillRect(horizontal ? TRect{from, k, to, next} : TRect{k, from, next, to});
            k = next;
        }
        first = end;
    }
}

// Paints in layers: the frame, then the filled lines, then the inactive lines, then the caption.
void TQProgressBar::Paint() {
    TCanvas& canvas = Canvas();
    if (shaped_) {
        canvas.Pen().SetColor(shapeColor_);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(backgroundColor_);
        if (HDC dc = canvas.Handle()) RoundRect(dc, 0, 0, Width(), Height(), radius_, radius_);
    }
    bool active = true;
    std::vector<TDrawnLine> lines;
    if (orientation_ == TQBarOrientation::boHorizontal) {
        // The filled part runs from just inside the margin through pixelEnd inclusive.
        for (int x = doubleMargin_ - 1; x <= pixelEnd_; ++x) {
            // A block counts as complete once its far edge is at or before pixelEnd, which is what
            // showFullBlock tests.
            bool completed = size_t(x) < blocks_.size() && blocks_[size_t(x)].End <= pixelEnd_;
            if (BlockDrawn(x, completed, active)) DrawLine(x, active, lines);
        }
        // The inactive part starts after pixelEnd, or at index 3 while the bar is nearly empty,
        // and skips block gaps.
        if (showInactivePos_)
            for (int x = pixelEnd_ < 3 ? 3 : pixelEnd_ + 1; x <= length_; ++x)
                if (!BlocksOn() || (size_t(x) < blocks_.size() && blocks_[size_t(x)].InBlock)) DrawLine(x, false, lines);
    } else {
        // Vertical bars fill upwards, so the filled lines lie from length-1 up to
        // Height()-pixelEnd.
        int top = Height() - pixelEnd_;
        for (int y = length_ - 1; y >= top; --y) {
            // In vertical mode End holds the block's top edge, so a block is complete when that
            // edge is at or below the filled top.
            bool completed = y >= 0 && size_t(y) < blocks_.size() && blocks_[size_t(y)].End >= top;
            if (BlockDrawn(y, completed, active)) DrawLine(y, active, lines);
        }
        if (showInactivePos_)
            for (int y = pixelEnd_ < 3 ? length_ : Height() - pixelEnd_ - 1; y >= doubleMargin_; --y)
                if (!BlocksOn() || (size_t(y) < blocks_.size() && blocks_[size_t(y)].InBlock)) DrawLine(y, false, lines);
    }
    FillLines(lines);
    // Any change in the auto caption goes through SetCaptionText, which re-measures the text and
    // requests another repaint. The caption shows "%" without a space, while the hint uses " %".
    if (autoCaption_) {
        WideString text = showPosAsPct_ ? AnsiToWide(FloatToStr(percentage_)) + u"%" : AnsiToWide(IntToStr(position_));
        if (text != caption_) SetCaptionText(text);
    }
    // A clear brush draws the caption text over the bar without a background box.
    if (hasCaption_) {
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.Font().Assign(*captionFont_);
        canvas.TextOut(captionX_, captionY_, std::u16string_view(caption_));
    }
}
