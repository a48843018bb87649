// Layout and drawing of the formatted text: every line is walked twice from its start, once to
// measure it (and find where it wraps) and once to draw it at its alignment offset. Character
// metrics are cached per character until the editor invalidates them.
#include <algorithm>
#include <cmath>

#include "imagecore/iegdiplus.h"
#include "imageview/ietextc.h"

// Per-line state of TextLayout, reset by its end-of-line step; the measuring pass fills the line
// metrics and the drawing pass reuses them.
struct TIETextControl::TLineState {
    int32_t lineStart = 0;
    int32_t wrapPoint = -1;   // -1: the line does not wrap
    int32_t natural = 0;      // sum of the widths
    int32_t advance = 0;      // drawn advance (stretched on justified lines)
    // Right edge, relative to the line start, up to which the line's background has been drawn;
    // the pixels from here to advance are gaps still to fill.
    int32_t gapFill = 0;
    int32_t lineTop = 0;
    int32_t lineHeight = 0;
    int32_t maxLeading = 0;
    int32_t maxDescent = 0;
    // Stretch of justified lines: advance = trunc(natural * factor); 1.0 otherwise.
    double factor = 1.0;
    bool measuring = true;
    // Last index given to MeasureChar; its metrics seed the next line's height, leading and
    // descent.
    int32_t lastMeasured = -1;
    int32_t innerWidth = 0;
    // Left edge of the inner box, relative to the box; an empty line ends here.
    int32_t x0 = 0;
};

namespace {

// Truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
int32_t TruncInt(double value) { return int32_t(std::trunc(value)); }

// Complements the RGB value resolved by ColorToRGB: 0x00FF00 becomes 0xFF00FF.
TColor Inverted(TColor color) { return TColor(~ColorToRGB(color) & 0xFFFFFF); }

}  // namespace

// Puts a character's font and brush on the canvas and changes only the properties that differ from
// what the canvas already holds.
void TIETextControl::ApplyCharFormat(int32_t index, TCanvas& canvas) {
    TFont& font = canvas.Font();
    TBrush& brush = canvas.Brush();
    std::string name;
    int32_t height;
    TFontStyles style;
    TColor fontColor, backColor;
    TBrushStyle brushStyle;
    if (uniformFormat_) {
        name = defaultFont_->Name();
        height = defaultFont_->Height();
        style = defaultFont_->Style();
        fontColor = defaultFont_->Color();
        backColor = defaultBrush_.Color();
        brushStyle = defaultBrush_.Style();
    } else {
        // An index outside the text, such as the end position length_ where the caret can sit,
        // takes the current format.
        const TIETextFormat& format = (index >= 0 && index < length_) ? Formats[size_t(CharFormats[size_t(index)])]
                                                                      : CurrentFormat;
        name = format.Name();
        height = format.FontHeight;
        // Only the four style bits count; any other bits of the stored byte are ignored.
        style = format.FontStyle & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
        fontColor = TColor(format.FontColor);
        backColor = TColor(format.BackColor);
        brushStyle = format.GetBrushStyle();
    }
    if (font.Name() != name) font.SetName(name);
    if (font.Height() != height) font.SetHeight(height);
    if (font.Style() != style) font.SetStyle(style);
    // With a uniform format and KeepCanvasColors, the caller's font and brush colours stay on the
    // canvas.
    bool ownColors = uniformFormat_ && KeepCanvasColors;
    if (!ownColors && font.Color() != fontColor) font.SetColor(fontColor);
    if (!ownColors && brush.Color() != backColor) brush.SetColor(backColor);
    if (brush.Style() != brushStyle) brush.SetStyle(brushStyle);
}

// Fills the caches of one character and, in the measuring pass only, widens the line's height,
// leading and descent to it.
void TIETextControl::MeasureChar(int32_t index, TCanvas& canvas, TLineState& line) {
    char ch = index < length_ ? Text[size_t(index)] : ' ';
    // Control characters (0 to 30 and 127) are measured as a space.
    if (uint8_t(ch) <= 30 || uint8_t(ch) == 127) ch = ' ';
    ApplyCharFormat(index, canvas);
    size_t i = size_t(index);
    if (cacheWidth_[i] == 0 || cacheHeight_[i] == 0) {
        // Measuring also selects the character's font for the metrics below.
        char16_t wide = char16_t(uint8_t(ch));
        cacheWidth_[i] = canvas.TextWidth(std::u16string_view(&wide, 1));
    }
    if (cacheHeight_[i] == 0) {
        // A fixed LineHeight replaces the font metrics, with leading and descent 0.
        if (LineHeight != 0) {
            cacheHeight_[i] = LineHeight;
            cacheLeading_[i] = 0;
            cacheDescent_[i] = 0;
        } else {
            TEXTMETRICA metrics;
            GetTextMetrics(canvas.Handle(), metrics);
            cacheHeight_[i] = metrics.tmHeight;
            cacheLeading_[i] = std::abs(metrics.tmInternalLeading);
            cacheDescent_[i] = std::abs(metrics.tmDescent);
        }
    }
    line.lastMeasured = index;
    if (line.measuring) {
        line.lineHeight = std::max(line.lineHeight, cacheHeight_[i]);
        line.maxLeading = std::max(line.maxLeading, cacheLeading_[i]);
        line.maxDescent = std::max(line.maxDescent, cacheDescent_[i]);
    }
}

// Returns the x offset of a line whose characters end before pos and, for justified lines, sets
// line.factor as a side effect.
int32_t TIETextControl::AlignmentOffset(int32_t pos, TLineState& line) {
    line.factor = 1.0;
    int32_t alignment;
    if (uniformFormat_) {
        alignment = DefaultAlignment;
    } else {
        // pos is one past the line's end, so pos - 1 is its line feed or its last character.
        int32_t index = std::max(0, pos - 1);
        // The last paragraph ends at the end of the text: its own characters say how it is
        // aligned (the current format only when the text ends in an empty line).
        if (index >= length_ && length_ > 0 && Text[size_t(length_) - 1] != '\n') index = length_ - 1;
        alignment = index < length_ ? Formats[size_t(CharFormats[size_t(index)])].Alignment : CurrentFormat.Alignment;
    }
    if (alignment == 0) return 0;

    // The last character of the line, without its line feed and one trailing space.
    int32_t last = pos - 1;
    // pos - 1 at or past the text end means the line ended at the end of the text, so its last
    // character is length_ - 1.
    if (last >= length_) last = pos - 2;
    if (last >= 0 && last < length_ && Text[size_t(last)] == '\n') --last;
    if (last >= 0 && last < length_ && Text[size_t(last)] == ' ') --last;
    // An empty line ends where it starts.
    bool emptyLine = last < line.lineStart;
    last = std::max(last, 0);
    // Uses cacheX_ from the measuring pass, which includes x0. Example: innerWidth 200 and end 150
    // give 49 when right-aligned and 25 when centred.
    int32_t end = emptyLine ? line.x0 : cacheX_[size_t(last)] + cacheWidth_[size_t(last)];
    switch (alignment) {
    case 1: return line.innerWidth - end - 1;
    case 2: return (line.innerWidth - end) / 2;
    case 3: {
        int32_t next = last + 1;
        // The paragraph's last line is not stretched. Example: innerWidth 200 and end 159 give
        // factor 1.25.
        bool lastLine = next >= length_ || Text[size_t(next)] == '\n' || next == length_ - 1;
        if (!lastLine && end + 1 != 0) line.factor = double(line.innerWidth) / double(end + 1);
        return 0;
    }
    default: return 0;
    }
}

// Selected characters are drawn with inverted colours on a solid brush; this changes the canvas
// state, so callers apply the format again afterwards.
void TIETextControl::DrawChar(TCanvas& canvas, int32_t index, int32_t x, int32_t y, char ch) {
    if (index >= selStart_ && index < selEnd_) {
        canvas.Brush().SetColor(Inverted(canvas.Brush().Color()));
        canvas.Font().SetColor(Inverted(canvas.Font().Color()));
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    }
    if (uint8_t(ch) <= 30 || uint8_t(ch) == 127) ch = ' ';
    char16_t wide = char16_t(uint8_t(ch));
    canvas.TextOut(x, y, std::u16string_view(&wide, 1));
}

// Returns early, keeping the canvas's text alignment, when the box is too small, when a line
// cannot hold even one character, or when auto-sizing takes over.
void TIETextControl::TextLayout(TIECanvas& ieCanvas, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 1 || h <= 1) return;
    // The caches are indexed up to length_ inclusive, so they cover the end position as well.
    GrowCaches();
    TCanvas& canvas = ieCanvas.Canvas();
    LaidOutText.clear();
    recorded_.clear();
    // With a zoom, characters are collected during layout and drawn once at the end, scaled.
    bool record = Zoom != 1.0;

    // The box.
    ieCanvas.Pen().SetWidth(1);
    canvas.Font().SetColor(defaultFont_->Color());
    ieCanvas.Pen().SetColor(defaultFont_->Color());
    // The border uses the font colour when KeepCanvasColors is set and the border pen's colour
    // otherwise.
    if (!KeepCanvasColors) ieCanvas.Pen().SetColor(borderPen_.Color());
    ieCanvas.Pen().SetStyle(borderPen_.Style());
    ieCanvas.Pen().SetMode(TPenMode::pmCopy);
    ieCanvas.Brush().SetColor(boxBrush_.Color());
    ieCanvas.Brush().SetStyle(boxBrush_.Style());
    ieCanvas.Rectangle(x, y, x + int32_t(std::lround(Zoom * w)), y + int32_t(std::lround(Zoom * h)));
    ieCanvas.Pen().SetStyle(TPenStyle::psSolid);

    // The inner box inside the margins.
    TLineState line;
    // One pixel is kept on each side for the border. Example: w 200 with margins of 10% left and
    // 5% right gives innerWidth 168 and x0 21.
    line.innerWidth = TruncInt(w - w * Margins[2] / 100 - w * Margins[0] / 100) - 2;
    int32_t innerHeight = TruncInt(h - h * Margins[3] / 100 - h * Margins[1] / 100) - 2;
    int32_t x0 = TruncInt(w * Margins[0] / 100) + 1;
    line.x0 = x0;
    int32_t y0 = TruncInt(h * Margins[1] / 100) + 1;
    HDC dc = canvas.Handle();
    // TextOut takes y as the baseline from here on; the old mode is restored on each exit that
    // comes after this line.
    uint32_t oldAlign = SetTextAlign(dc, TA_BASELINE);

    int32_t i = 0;
    // The loop runs to length_ inclusive so that the end position also gets a place and can carry
    // the caret.
    while (i <= length_) {
        size_t at = size_t(i);
        // Places are stored relative to the box; a wrap overwrites this place.
        cacheX_[at] = x0 + line.advance;
        cacheY_[at] = y0 + line.lineTop;
        char ch = i < length_ ? Text[at] : 0;

        if (line.measuring) {
            if (i == length_ || ch == '\n') {
                // A line feed is measured so that its height counts for its line.
                if (ch == '\n') MeasureChar(i, canvas, line);
                // End of the measuring pass: draw the line from its start.
                line.measuring = false;
                // The line is drawn from its start, shifted by its alignment offset.
                line.natural = line.advance = AlignmentOffset(i + 1, line);
                line.gapFill = 0;
                i = line.lineStart;
                continue;
            }
            MeasureChar(i, canvas, line);
            int32_t width = cacheWidth_[at];
            // The 2 pixels keep room before the inner edge.
            if (line.advance + width + 2 >= line.innerWidth) {
                // The line is full: wrap after the last space, or break the word here.
                int32_t wrap = i;
                // Searches back for a space; the line wraps after it, so an overflowing space
                // stays on the line. With no space, the line breaks before i.
                for (int32_t j = i; j > line.lineStart; --j)
                    if (Text[size_t(j)] == ' ') {
                        wrap = j + 1;
                        break;
                    }
                // The first character of the line does not fit, so layout ends and later
                // characters keep their old places.
                if (wrap == line.lineStart) break;   // not even one character fits
                line.wrapPoint = wrap;
                line.measuring = false;
                line.natural = line.advance = AlignmentOffset(wrap, line);
                line.gapFill = 0;
                i = line.lineStart;
                continue;
            }
            line.natural += width;
            line.advance = TruncInt(line.natural * line.factor);
            ++i;
            continue;
        }

        // The drawing pass.
        auto endLine = [&] {
            if (CollectLines) LaidOutText += '\n';
            line.lineTop += line.lineHeight + LineSpacing;
            line.lineStart = i;
            line.measuring = true;
            if (line.lastMeasured >= 0) {
                size_t last = size_t(line.lastMeasured);
                line.lineHeight = cacheHeight_[last];
                line.maxLeading = cacheLeading_[last];
                line.maxDescent = cacheDescent_[last];
            }
            line.wrapPoint = -1;
            line.natural = line.advance = line.gapFill = 0;
            line.factor = 1.0;
        };
        // At the wrap point, the same i is processed again as the first character of the next
        // line.
        if (line.wrapPoint >= 0 && i == line.wrapPoint) {
            endLine();
            cacheX_[at] = x0;
            cacheY_[at] = y0 + line.lineTop;
            continue;
        }
        if (i == length_) break;

        // Example: lineTop 0, lineHeight 16 and leading 3 put the baseline 13 pixels below y0.
        int32_t baseline = y + y0 + line.lineTop + line.lineHeight - line.maxLeading;
        bool fits = baseline + line.maxDescent < y + y0 + innerHeight;
        // autoSizing_ keeps the SetHeight call from starting another layout that would grow the
        // control again.
        if (!fits && AutoSizeHeight && Visible() && Parent() && !autoSizing_) {
            autoSizing_ = true;
            SetHeight(TruncInt((baseline + line.maxDescent + line.lineHeight) * Zoom));
            autoSizing_ = false;
            SetTextAlign(dc, oldAlign);
            return;
        }

        if (ch == '\n') {
            MeasureChar(i, canvas, line);
            // The caret on a line feed sits at the end of its line.
            if (i == caret_) {
                caretX_ = i == 0 ? x0 : x0 + line.advance;
                caretY_ = y0 + line.lineTop;
                caretHeight_ = line.lineHeight;
            } else if (i < caret_) {
                caretX_ = x0;
                caretY_ = y0 + line.lineTop + line.lineHeight;
                caretHeight_ = line.lineHeight;
            }
            if (i == length_ - 1) break;
            ++i;
            endLine();
            continue;
        }

        ApplyCharFormat(i, canvas);
        int32_t width = cacheWidth_[at];
        if (fits) {
            // Stretched gaps of justified lines get the character background.
            if (line.advance > line.gapFill && !record) {
                for (int32_t gap = line.gapFill; gap < line.advance; ++gap)
                    DrawChar(canvas, i, x + x0 + gap, baseline, ' ');
                // DrawChar may have inverted the colours, so the format is applied again.
                ApplyCharFormat(i, canvas);
            }
            // Characters crossing the inner right edge are laid out but not drawn.
            if (x + x0 + line.advance + width < x + x0 + line.innerWidth) {
                if (record) recorded_.push_back({x + x0 + line.advance, baseline, ch, i});
                else DrawChar(canvas, i, x + x0 + line.advance, baseline, ch);
                if (CollectLines) LaidOutText += ch;
            }
        }
        // Each character the caret lies beyond moves the caret after it, so the last one before
        // caret_ decides where it ends.
        if (i == caret_) {
            caretX_ = x0 + line.advance;
            caretY_ = y0 + line.lineTop;
            caretHeight_ = line.lineHeight;
        } else if (i < caret_) {
            caretX_ = x0 + line.advance + width;
            caretY_ = y0 + line.lineTop;
            caretHeight_ = line.lineHeight;
        }
        // gapFill is the drawn right edge, so the next character's gap begins here.
        line.gapFill = line.advance + width;
        line.natural += width;
        line.advance = TruncInt(line.natural * line.factor);
        ++i;
    }
    // An empty text puts the caret at the inner origin, with the height of a space in the canvas
    // font.
    if (length_ == 0) {
        caretX_ = x0;
        caretY_ = y0;
        caretHeight_ = canvas.TextHeight(std::u16string_view(u" "));
    }

    // A zoomed layout is drawn afterwards, scaled.
    if (record) {
        // Positions and font heights are scaled relative to the box origin (x, y).
        for (size_t r = 0; r < recorded_.size(); ++r) {
            const TRecordedChar& item = recorded_[r];
            ApplyCharFormat(item.Index, canvas);
            canvas.Font().SetHeight(TruncInt(canvas.Font().Height() * Zoom));
            int32_t zx = TruncInt((item.X - x) * Zoom);
            int32_t zy = TruncInt((item.Y - y) * Zoom);
            // Between neighbours on the same baseline, spaces one space width apart (at least 1
            // pixel) cover the scaled gap with the background.
            if (r + 1 < recorded_.size() && recorded_[r + 1].Y == item.Y) {
                int32_t nextX = x + TruncInt((recorded_[r + 1].X - x) * Zoom);
                int32_t spaceWidth = std::max(canvas.TextWidth(std::u16string_view(u" ")), 1);
                for (int32_t sx = x + zx; sx < nextX; sx += spaceWidth) DrawChar(canvas, item.Index, sx, y + zy, ' ');
                ApplyCharFormat(item.Index, canvas);
                canvas.Font().SetHeight(TruncInt(canvas.Font().Height() * Zoom));
            }
            DrawChar(canvas, item.Index, x + zx, y + zy, item.Ch);
        }
        // Places marked -1 stay unmarked; all others are scaled like the drawing.
        for (size_t k = 0; k < cacheX_.size(); ++k) {
            if (cacheX_[k] != -1) cacheX_[k] = TruncInt(cacheX_[k] * Zoom);
            if (cacheY_[k] != -1) cacheY_[k] = TruncInt(cacheY_[k] * Zoom);
        }
        caretX_ = TruncInt(caretX_ * Zoom);
        caretY_ = TruncInt(caretY_ * Zoom);
        caretHeight_ = TruncInt(caretHeight_ * Zoom);
    }
    SetTextAlign(dc, oldAlign);

    // Grows the control when the caret's bottom lies below the zoomed box.
    if (AutoSizeHeight && TruncInt(h * Zoom) < caretY_ + caretHeight_ && Visible() && Parent() && !autoSizing_) {
        autoSizing_ = true;
        SetHeight(caretY_ + caretHeight_ + line.maxDescent);
        autoSizing_ = false;
    }
    // The caret's index gets the caret's final place, so CharPos(caret) matches where it is drawn.
    if (caret_ >= 0 && size_t(caret_) < cacheX_.size()) {
        cacheX_[size_t(caret_)] = caretX_;
        cacheY_[size_t(caret_)] = caretY_;
    }
}
