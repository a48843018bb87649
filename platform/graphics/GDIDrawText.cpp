// DrawText: prefixes, line breaks, tabs, ellipses and alignment in a rectangle, drawn line by line
// through ExtTextOut so that every kind of context gets the same layout.
#include <algorithm>
#include <climits>

#include "graphics/GDITextInternal.h"
#include "rtl/SysUtils.h"

using namespace gdi;

namespace {

// A line of text with a flag per UTF-16 unit: underlined by an "&" prefix.
struct Line {
    std::u16string text;
    std::vector<uint8_t> underline;
    void Append(char16_t c, bool marked) {
        text.push_back(c);
        underline.push_back(marked ? 1 : 0);
    }
    Line Slice(size_t from, size_t to) const {
        Line out;
        out.text = text.substr(from, to - from);
        out.underline.assign(underline.begin() + std::ptrdiff_t(from), underline.begin() + std::ptrdiff_t(to));
        return out;
    }
};

class Layout {
public:
    Layout(HFONT font, uint32_t format, const TEXTMETRICA& metrics) : font_(font), format_(format) {
        int tabChars = (format & DT_TABSTOP) ? int((format >> 8) & 0xFF) : 8;
        tabWidth_ = std::max(1, (tabChars ? tabChars : 8) * std::max(1, metrics.tmAveCharWidth));
    }

    // Advances of a line starting at x = 0: tabs reach the next stop when expanded, other control
    // characters take no room.
    std::vector<int> Advances(std::u16string_view text) const {
        std::vector<int> advances = CharAdvances(font_, text);
        int64_t x = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\t' && (format_ & DT_EXPANDTABS)) advances[i] = int((x / tabWidth_ + 1) * tabWidth_ - x);
            x += advances[i];
        }
        return advances;
    }
    // Widths are kept within +-2^29 so that sums with coordinates cannot overflow.
    int Width(std::u16string_view text) const { return Sum(Advances(text)); }
    static int Sum(const std::vector<int>& advances) {
        int64_t total = 0;
        for (int a : advances) total += a;
        return int(std::clamp<int64_t>(total, 0, 1 << 29));
    }

    // Breaks a paragraph into lines no wider than width (where spaces allow; DT_EDITCONTROL also
    // inside words). Spaces at a break stay on the line they end but do not count.
    void Wrap(const Line& paragraph, int width, std::vector<Line>& lines) const {
        size_t start = 0;
        const std::u16string& t = paragraph.text;
        while (start < t.size()) {
            std::vector<int> advances = Advances(std::u16string_view(t).substr(start));
            int64_t x = 0;
            size_t end = start, lastBreak = std::u16string::npos;
            for (; end < t.size(); ++end) {
                const char16_t c = t[end];
                if (c == u' ') {
                    lastBreak = end;
                } else if (x + advances[end - start] > width && end > start) {
                    break;
                }
                x += advances[end - start];
            }
            if (end >= t.size()) {
                lines.push_back(paragraph.Slice(start, t.size()));
                return;
            }
            size_t cut;
            if (lastBreak != std::u16string::npos && lastBreak >= start) {
                cut = lastBreak + 1;
            } else if (format_ & DT_EDITCONTROL) {
                cut = std::max(end, start + 1);
            } else {
                // A word wider than the line runs on to the next space.
                cut = t.find(u' ', end);
                cut = cut == std::u16string::npos ? t.size() : cut + 1;
            }
            while (cut < t.size() && t[cut] == u' ') ++cut;
            Line line = paragraph.Slice(start, cut);
            while (!line.text.empty() && line.text.back() == u' ') {
                line.text.pop_back();
                line.underline.pop_back();
            }
            lines.push_back(std::move(line));
            start = cut;
        }
    }

    // Shortens a line that does not fit width with "..." as the format asks.
    Line Ellipsis(const Line& line, int width) const {
        if (Width(line.text) <= width) return line;
        if (format_ & DT_PATH_ELLIPSIS) {
            size_t slash = line.text.find_last_of(u"\\/");
            if (slash != std::u16string::npos) {
                Line tail = line.Slice(slash, line.text.size());
                for (size_t keep = slash; keep-- > 0;) {
                    Line candidate = line.Slice(0, keep);
                    AppendDots(candidate);
                    Append(candidate, tail);
                    if (Width(candidate.text) <= width) return candidate;
                }
                Line candidate;
                AppendDots(candidate);
                Append(candidate, tail);
                if (Width(candidate.text) <= width || !(format_ & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))) return candidate;
                return EndEllipsis(candidate, width, false);
            }
        }
        if (format_ & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
            return EndEllipsis(line, width, (format_ & DT_WORD_ELLIPSIS) != 0);
        return line;
    }

private:
    static void AppendDots(Line& line) {
        for (int i = 0; i < 3; ++i) line.Append(u'.', false);
    }
    static void Append(Line& line, const Line& more) {
        line.text += more.text;
        line.underline.insert(line.underline.end(), more.underline.begin(), more.underline.end());
    }
    // The longest start of the line (cut after a word with atWord) that fits with "..." after it;
    // "..." alone when nothing fits.
    Line EndEllipsis(const Line& line, int width, bool atWord) const {
        std::vector<int> advances = Advances(line.text);
        const int dots = Width(u"...");
        int64_t x = 0;
        size_t fit = 0, wordFit = 0;
        for (size_t i = 0; i < line.text.size(); ++i) {
            if (x + advances[i] + dots > width) break;
            x += advances[i];
            fit = i + 1;
            if (i + 1 < line.text.size() && line.text[i + 1] == u' ') wordFit = i + 1;
        }
        if (atWord && wordFit > 0) fit = wordFit;
        // Keep surrogate pairs whole.
        if (fit > 0 && fit < line.text.size() && line.text[fit] >= 0xDC00 && line.text[fit] < 0xE000) --fit;
        Line out = line.Slice(0, fit);
        while (!out.text.empty() && out.text.back() == u' ') {
            out.text.pop_back();
            out.underline.pop_back();
        }
        AppendDots(out);
        return out;
    }

    HFONT font_;
    uint32_t format_;
    int tabWidth_ = 8;
};

// Removes the "&" prefixes: "&x" marks x, "&&" is "&", a last lone "&" is dropped.
Line StripPrefixes(std::u16string_view text, bool prefixes) {
    Line out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (prefixes && text[i] == u'&') {
            if (i + 1 >= text.size()) break;
            ++i;
            out.Append(text[i], text[i] != u'&');
            continue;
        }
        out.Append(text[i], false);
    }
    return out;
}

// Splits at CR LF, CR and LF; a single line shows its breaks as spaces.
std::vector<Line> Paragraphs(const Line& all, bool single) {
    std::vector<Line> out(1);
    for (size_t i = 0; i < all.text.size(); ++i) {
        const char16_t c = all.text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < all.text.size() && all.text[i + 1] == u'\n') ++i;
            if (single) out.back().Append(u' ', false);
            else out.emplace_back();
            continue;
        }
        out.back().Append(c, all.underline[i] != 0);
    }
    return out;
}

}  // namespace

namespace {

int Draw(HDC dc, std::u16string_view text, TRect& rect, uint32_t format, std::u16string* shown) {
    DC* d = Get(dc);
    if (!d || text.size() > (1u << 20)) return 0;
    DeviceFont font(*d, 1.0, DefaultGuiLogFont());
    TEXTMETRICA metrics;
    if (!font.get() || !GetTextMetrics(font.get(), metrics)) return 0;
    const bool single = (format & DT_SINGLELINE) != 0;
    const int lineHeight = metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? metrics.tmExternalLeading : 0);
    const int width = std::max(0, rect.Width());
    Layout layout(font.get(), format, metrics);

    std::vector<Line> lines;
    if (!text.empty()) {
        for (const Line& paragraph : Paragraphs(StripPrefixes(text, !(format & DT_NOPREFIX)), single)) {
            if ((format & DT_WORDBREAK) && !single) layout.Wrap(paragraph, width, lines);
            else lines.push_back(paragraph);
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (Line& line : lines) line = layout.Ellipsis(line, width);
        if (shown && lines.size() == 1) *shown = lines[0].text;
    }

    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, layout.Width(line.text));
    const int height = int(std::min<int64_t>(int64_t(lines.size()) * lineHeight, 1 << 29));
    if (format & DT_CALCRECT) {
        rect.Right = int32_t(std::min<int64_t>(int64_t(rect.Left) + widest, INT32_MAX));
        rect.Bottom = int32_t(std::min<int64_t>(int64_t(rect.Top) + height, INT32_MAX));
        return height;
    }

    int top = rect.Top;
    if (single && (format & DT_VCENTER)) top = rect.Top + (rect.Height() - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM)) top = rect.Bottom - lineHeight;
    const bool clipped = !(format & DT_NOCLIP);
    const bool drawText = !(format & DT_PREFIXONLY);
    const bool drawUnderlines = !(format & (DT_NOPREFIX | DT_HIDEPREFIX));
    const uint32_t options = (clipped ? ETO_CLIPPED : 0) | ((format & DT_RTLREADING) ? ETO_RTLREADING : 0);

    // Drawn from the top-left of each line whatever alignment the context has.
    const uint32_t savedAlign = d->textAlign;
    d->textAlign = 0;
    TDecorationMetrics decoration;
    GetDecorationMetrics(font.get(), decoration);
    HBRUSH underlineBrush = nullptr;
    int64_t y = top;
    for (size_t n = 0; n < lines.size(); ++n, y += lineHeight) {
        // Lines below a clipping rectangle show nothing.
        if (clipped && y >= rect.Bottom) break;
        // An edit control does not show a line cut off at the bottom (the first always shows).
        if ((format & DT_EDITCONTROL) && n > 0 && y + lineHeight > rect.Bottom) break;
        const Line& line = lines[n];
        const int lineTop = int(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2));
        std::vector<int> advances = layout.Advances(line.text);
        const int lineWidth = Layout::Sum(advances);
        int x = rect.Left;
        if (format & DT_CENTER) x = rect.Left + (rect.Width() - lineWidth) / 2;
        else if (format & DT_RIGHT) x = rect.Right - lineWidth;
        if (drawText) ExtTextOut(dc, x, lineTop, options, clipped ? &rect : nullptr, line.text, advances.data());
        if (!drawUnderlines) continue;
        // The underlines of the prefixed characters, under the glyph at its visual place.
        std::vector<int> startX(line.text.size());
        std::vector<size_t> order(line.text.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        if (format & DT_RTLREADING) order = VisualOrder(line.text, true);
        int64_t pen = x;
        for (size_t v = 0; v < order.size(); ++v) {
            startX[order[v]] = int(std::min<int64_t>(pen, 1 << 30));
            pen += advances[order[v]];
        }
        for (size_t i = 0; i < line.text.size(); ++i) {
            if (!line.underline[i] || advances[i] <= 0) continue;
            if (!underlineBrush && !(underlineBrush = CreateSolidBrush(d->textColor))) break;
            const int under = lineTop + metrics.tmAscent + decoration.UnderlineOffset;
            TRect box{startX[i], under, startX[i] + advances[i], under + decoration.UnderlineThickness};
            if (clipped)
                box = TRect{std::max(box.Left, rect.Left), std::max(box.Top, rect.Top), std::min(box.Right, rect.Right),
                            std::min(box.Bottom, rect.Bottom)};
            if (!box.IsEmpty()) FillRect(dc, box, underlineBrush);
        }
    }
    if (underlineBrush) DeleteObject(underlineBrush);
    d->textAlign = savedAlign;
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect.Top + lineHeight;
    return height;
}

}  // namespace

int DrawText(HDC dc, std::u16string_view text, TRect& rect, uint32_t format) {
    return Draw(dc, text, rect, format, nullptr);
}

int DrawText(HDC dc, std::u16string& text, TRect& rect, uint32_t format) {
    std::u16string shown = text;
    int height = Draw(dc, text, rect, format, (format & DT_MODIFYSTRING) ? &shown : nullptr);
    text = shown;
    return height;
}

int DrawText(HDC dc, std::string_view text, TRect& rect, uint32_t format) {
    return Draw(dc, std::u16string_view(UTF8Decode(text)), rect, format, nullptr);
}
