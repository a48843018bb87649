// What the stateless painters build once per process: the radio-button images, the row indicator
// glyphs, the two scroll-track patterns, the check box size and the registry of named painters.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "navbar/lnfLookAndFeelPainters.h"

// The normal (face and highlight) or pressed (black and dark shadow) 8 × 8 page-track pattern.
TBitmap& ScrollTrackPattern(bool pressed);
// Fills both patterns with the current system colours.
void RefreshScrollTrackPatterns();
TSize MeasuredCheckBoxSize();
// Six 8 × 9 indicator glyphs, black on white (white is transparent).
TBitmap& IndicatorImage(int index);
constexpr int kIndicatorImageCount = 6;

// Fills a polygon and draws its outline in one colour.
void FillPolygon(TlnfCanvas& c, const std::vector<TPoint>& points, TColor color);

// Radio images for every kind, state, check flag and highlight flag, composed from pixel classes.
class TlnfRadioButtonImageList {
public:
    TlnfRadioButtonImageList();
    void ComposeImages();
    void Recompose();
    void DrawRadio(TlnfCanvas& c, int32_t x, int32_t y, TlnfLookAndFeelKind kind, TlnfButtonState state, bool checked,
                   bool softHighlight, bool strongHighlight, TColor brushColor) const;
    TSize RadioSize() const { return {width_, height_}; }
    // The colours of the seven pixel classes for one combination (by its index map position).
    const std::array<TColor, 7>& Colors(int index) const { return colors_.at(size_t(index)); }
    // Pixel class: 0 outside, 1/2 outer ring (upper-left/lower-right), 3/4 inner ring, 5 body, 6 dot.
    int PixelClass(int x, int y) const { return pattern_[size_t(y) * size_t(width_) + size_t(x)]; }
    static int IndexOf(TlnfLookAndFeelKind kind, TlnfButtonState state, bool checked, bool soft, bool strong) {
        return (int(state) - 1) + 8 * int(kind) + 4 * int(checked) + 32 * int(soft) + 64 * int(strong);
    }

private:
    int32_t width_ = 12, height_ = 12;
    std::vector<uint8_t> pattern_;
    std::vector<std::array<TColor, 7>> colors_;   // by index map position; empty until composed
};

TlnfRadioButtonImageList& RadioButtonImages();
// Rebuilds the radio images after a system colour change (when they exist).
void RecomposeRadioButtonImages();

// Painters looked up by name; nothing registers one in this system.
class TlnfExtendedStylePainters {
public:
    struct Entry {
        std::string Name;
        const TlnfCustomLookAndFeelPainter* Painter = nullptr;
    };
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void PaintersChanged() = 0;
    };
    void Subscribe(Listener* listener);
    void Unsubscribe(Listener* listener);
    int FindNamedEntry(const std::string& name, const Entry** entry = nullptr) const;
    bool LookupPainter(const std::string& name, const TlnfCustomLookAndFeelPainter*& painter) const;
    const Entry& EntryAt(int index) const { return entries_.at(size_t(index)); }
    int Count() const { return int(entries_.size()); }
    bool IsSubscribed(const Listener* listener) const;

private:
    std::vector<Entry> entries_;
    std::vector<Listener*> listeners_;
};

TlnfExtendedStylePainters& PainterRegistry();
