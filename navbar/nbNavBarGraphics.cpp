#include "navbar/nbNavBarGraphics.h"

#include <algorithm>
#include <cctype>
#include "navbar/lnfGraphicsBitmaps.h"
#include "rtl/SysUtils.h"

namespace {

// The text after "NAME:" up to the first ";" (else the first "}", else the end); false without it.
bool ReadSetting(const std::string& line, const std::string& name, std::string& value) {
    const size_t at = line.find(name);
    if (at == std::string::npos) return false;
    const std::string rest = line.substr(at + name.size());
    size_t end = rest.find(';');
    if (end == std::string::npos) end = rest.find('}');
    value = rest.substr(0, end);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

bool ParseStyleSheetColor(const std::string& value, TColor& color) {
    const size_t hash = value.find('#');
    if (hash == std::string::npos) return ColorByName(value, color);
    // Six hexadecimal digits must follow; a short or malformed value is no colour.
    if (value.size() < hash + 7) return false;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(value[hash + 1 + 2 * i]), low = HexDigit(value[hash + 2 + 2 * i]);
        if (high < 0 || low < 0) return false;
        channels[i] = high * 16 + low;
    }
    color = TColor(channels[0] | channels[1] << 8 | channels[2] << 16);
    return true;
}

TnbStyleSheetParser::TnbStyleSheetParser(const std::string& text) {
    const std::string trimmed = Trim(text);
    size_t start = 0;
    while (start <= trimmed.size()) {
        size_t end = trimmed.find_first_of("\r\n", start);
        if (end == std::string::npos) end = trimmed.size();
        lines_.push_back(trimmed.substr(start, end - start));
        if (end < trimmed.size() && trimmed[end] == '\r' && end + 1 < trimmed.size() && trimmed[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

std::string TnbStyleSheetParser::SelectorLine(const std::string& selector) const {
    const std::string wanted = UpperCase(selector);
    for (const std::string& line : lines_) {
        std::string upper = UpperCase(line);
        if (upper.compare(0, wanted.size(), wanted) != 0) continue;
        upper.erase(std::remove(upper.begin(), upper.end(), ' '), upper.end());
        return upper;
    }
    return {};
}

void TnbStyleSheetParser::ApplyFont(const std::string& selector, TFont& font) const {
    const std::string line = SelectorLine(selector);
    if (line.empty()) return;
    std::string value;
    if (ReadSetting(line, "FONT-SIZE:", value)) {
        std::string digits;
        for (char c : value)
            if (c >= '0' && c <= '9') digits += c;
        // Sizes beyond any font are not applied.
        if (!digits.empty() && digits.size() <= 4) font.SetSize(std::stoi(digits));
    }
    if (ReadSetting(line, "FONT-WEIGHT:", value)) {
        if (value == "BOLD") font.SetStyle(font.Style() | fsBold);
        else if (value == "NORMAL") font.SetStyle(font.Style() & ~fsBold);
    }
    if (ReadSetting(line, "TEXT-DECORATION:", value)) {
        if (value == "UNDERLINE") font.SetStyle(font.Style() | fsUnderline);
        else if (value == "NONE") font.SetStyle(font.Style() & ~fsUnderline);
    }
    if (ReadSetting(line, "COLOR:", value)) {
        TColor color = 0;
        if (ParseStyleSheetColor(value, color) && color > 0) font.SetColor(color);
    }
}

void TnbStyleSheetParser::ReadBorderColor(const std::string& selector, TColor& color) const {
    const std::string line = SelectorLine(selector);
    std::string value;
    if (line.empty() || !ReadSetting(line, "BORDER:", value)) return;
    value.erase(std::remove(value.begin(), value.end(), '\''), value.end());
    ParseStyleSheetColor(value, color);
}
