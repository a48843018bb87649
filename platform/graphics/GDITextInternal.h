// The text engine shared by the text calls (GDIText.cpp) and metafile playback
// (GDIMetafileText.cpp). Only the sources of platform/graphics include this header.
#pragma once

#include <string_view>
#include <vector>

#include "graphics/GDIMetafileInternal.h"
#include "graphics/Text.h"

namespace gdi {

// The font to draw with on a context: the selected font at the context's device size (scale is
// the device pixels per logical unit), or `fallback` when none is selected. A selected font of
// Fonts.h drawn at its own size is used as it is; otherwise a font is made and freed here.
class DeviceFont {
public:
    DeviceFont(const DC& dc, double scale, const LOGFONTA& fallback);
    ~DeviceFont();
    DeviceFont(const DeviceFont&) = delete;
    DeviceFont& operator=(const DeviceFont&) = delete;
    HFONT get() const { return font_; }
    // The record the font was asked for (underline, strike-out, quality).
    const LOGFONTA& log() const { return log_; }

private:
    HFONT font_ = nullptr;
    bool owned_ = false;
    LOGFONTA log_;
};

// One advance per UTF-16 unit at the font's size (the second unit of a surrogate pair gets 0).
std::vector<int> CharAdvances(HFONT font, std::u16string_view text);
// The code points of a string, each with the index of its first unit.
struct CodePoint {
    uint32_t code;
    size_t index;
};
std::vector<CodePoint> CodePoints(std::u16string_view text);

// Visual order of a line: the logical index of each visual position (right-to-left reading
// reorders; left-to-right text without right-to-left characters stays as it is).
std::vector<size_t> VisualOrder(std::u16string_view text, bool rtl);

// Whether a device pixel may be drawn: inside the context's clip region.
bool ClipAllows(const DC& dc, int x, int y);

// An EXTTEXTOUTW record (type and size included): reference point, options, rectangle, string
// and advances.
std::vector<uint8_t> TextRecord(int x, int y, uint32_t options, const TRect* rect,
                                std::u16string_view text, const std::vector<int>& advances,
                                const TRect& deviceBounds);
// Appends a finished record to a recording context, with the device pixels it covers.
void RecordRaw(DC& dc, const std::vector<uint8_t>& record, const TRect& deviceBounds);

}  // namespace gdi
