// A known set of imaging-annotation marks on a 120 x 100 page and the pixels they must give when
// drawn on white: shared by the drawing tests and the TIFF tests that draw marks read from a file.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutilsMetaLists.h"

namespace annotdraw {

inline void PutInt(TIEImagingObject& mark, int32_t offset, int32_t value) { mark.SetAttributeInt(offset, value); }

// Colours are kept blue, green, red, reserved, as TRGB is.
inline void PutColour(TIEImagingObject& mark, int32_t offset, TRGB colour) {
    mark.Attributes[size_t(offset)] = colour.b;
    mark.Attributes[size_t(offset + 1)] = colour.g;
    mark.Attributes[size_t(offset + 2)] = colour.r;
}

// A visible mark: type, bounds (left, top, right, bottom), colours, line size, highlighting.
inline std::unique_ptr<TIEImagingObject> Mark(int32_t type, TRect bounds, TRGB colour1, TRGB colour2 = {},
                                              int32_t lineSize = 1, bool highlighting = false) {
    auto mark = std::make_unique<TIEImagingObject>();
    PutInt(*mark, 0, type);
    PutInt(*mark, 4, bounds.Left), PutInt(*mark, 8, bounds.Top);
    PutInt(*mark, 12, bounds.Right), PutInt(*mark, 16, bounds.Bottom);
    PutColour(*mark, 20, colour1);
    PutColour(*mark, 24, colour2);
    PutInt(*mark, 28, highlighting ? 1 : 0);
    PutInt(*mark, 36, lineSize);
    PutInt(*mark, 116, 1);   // visible
    return mark;
}

// A line mark; its points are relative to the top-left corner of the bounds.
inline std::unique_ptr<TIEImagingObject> LineMark(int32_t type, TRect bounds, TRGB colour,
                                                  std::vector<TPoint> points, int32_t lineSize,
                                                  bool highlighting = false) {
    auto mark = Mark(type, bounds, colour, {}, lineSize, highlighting);
    mark->Points = std::move(points);
    return mark;
}

// A text mark in Arial of the given font height (negative: character height in pixels).
inline std::unique_ptr<TIEImagingObject> TextMark(int32_t type, TRect bounds, TRGB colour, const std::string& text,
                                                  int32_t fontHeight, TRGB colour2 = {}) {
    auto mark = Mark(type, bounds, colour, colour2);
    PutInt(*mark, 48, fontHeight);
    PutInt(*mark, 64, 400);   // weight
    std::memcpy(&mark->Attributes[76], "Arial", 5);
    mark->Text = text;
    return mark;
}

constexpr int32_t kSetWidth = 120, kSetHeight = 100;
constexpr TRGB kRed{0, 0, 255}, kGreen{0, 160, 0}, kBlue{255, 0, 0}, kBlack{0, 0, 0}, kYellow{0, 255, 255},
    kPaper{255, 255, 255}, kNoteColour{160, 255, 255};
constexpr TRGB kTextColour = kBlue, kNoteTextColour = kBlack;
constexpr TRect kTextBounds{4, 58, 56, 96}, kNoteBounds{78, 4, 118, 46};
// The embedded image: 2 x 2 pixels.
constexpr TRGB kImagePixels[2][2] = {{{10, 20, 30}, {40, 50, 60}}, {{70, 80, 90}, {100, 110, 120}}};

// The set: filled and hollow rectangles, a straight and a freehand line, a highlighter over the
// filled rectangle and the frame, an invisible mark, an attach-a-note, typed text and an image.
inline void FillKnownSet(TIEImagingAnnot& annot) {
    annot.Add(Mark(6, {10, 10, 30, 20}, kRed));
    annot.Add(Mark(5, {40, 10, 70, 40}, kBlue, {}, 3));
    annot.Add(LineMark(3, {0, 50, 50, 51}, kGreen, {{0, 0}, {50, 0}}, 1));
    annot.Add(LineMark(4, {60, 60, 80, 80}, kBlack, {{0, 0}, {0, 20}, {20, 20}}, 1));
    annot.Add(Mark(6, {20, 5, 45, 25}, kYellow, {}, 1, true));
    auto hidden = Mark(6, {0, 90, 10, 100}, kRed);
    PutInt(*hidden, 116, 0);
    annot.Add(std::move(hidden));
    annot.Add(TextMark(10, kNoteBounds, kNoteColour, "Hi", -12, kNoteTextColour));
    annot.Add(TextMark(7, kTextBounds, kTextColour, "Text", -16));
    auto image = Mark(1, {90, 60, 110, 80}, kBlack);
    image->Image = std::make_unique<TIEBitmap>();
    image->Image->Allocate(2, 2, ie24RGB);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) image->Image->SetPixelRGB24(x, y, kImagePixels[y][x]);
    annot.Add(std::move(image));
}

struct TKnownPixel {
    int32_t X, Y;
    TRGB Colour;
    const char* What;
};

// Pixels of the set drawn on white, each decided by a mark's bounds, points or colours.
inline constexpr TKnownPixel kKnownPixels[] = {
    {15, 15, kRed, "filled rectangle"},
    {10, 10, kRed, "filled rectangle's top-left corner"},
    {19, 19, kRed, "filled rectangle's last pixel"},
    {9, 15, kPaper, "left of the filled rectangle"},
    {15, 20, kPaper, "below the filled rectangle (bottom excluded)"},
    {25, 15, kRed, "highlighter over red keeps red"},
    {35, 7, kYellow, "highlighter over paper"},
    {40, 15, kBlack, "highlighter over the blue frame"},
    {46, 8, kPaper, "right of the highlighter"},
    {40, 30, kBlue, "hollow rectangle's left band"},
    {42, 30, kBlue, "hollow rectangle's left band, third pixel"},
    {43, 30, kPaper, "inside the hollow rectangle"},
    {55, 25, kPaper, "middle of the hollow rectangle"},
    {69, 39, kBlue, "hollow rectangle's bottom-right corner"},
    {70, 30, kPaper, "right of the hollow rectangle"},
    {25, 50, kGreen, "straight line"},
    {25, 49, kPaper, "above the straight line"},
    {25, 51, kPaper, "below the straight line"},
    {60, 70, kBlack, "freehand line's first segment"},
    {70, 80, kBlack, "freehand line's second segment"},
    {70, 70, kPaper, "inside the freehand line's corner"},
    {5, 95, kPaper, "an invisible mark"},
    {117, 45, kNoteColour, "note's box"},
    {78, 4, kNoteColour, "note's top-left corner"},
    {118, 46, kPaper, "outside the note"},
    {92, 62, kImagePixels[0][0], "image's top-left pixel"},
    {108, 62, kImagePixels[0][1], "image's top-right pixel"},
    {92, 78, kImagePixels[1][0], "image's bottom-left pixel"},
    {108, 78, kImagePixels[1][1], "image's bottom-right pixel"},
};

}  // namespace annotdraw
