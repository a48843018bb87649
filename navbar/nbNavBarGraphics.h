// Shared drawing helpers of the navigation bar views: the reader of font and colour settings in
// the shell's style sheet.
#pragma once
#include <string>
#include <vector>
#include "graphics/Graphics.h"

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
