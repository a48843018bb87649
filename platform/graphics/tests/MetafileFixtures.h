// Metafiles made by recording and by hand, shared by the metafile tests and the seed writer of
// the metafile fuzz target (bench/MetafileFuzzSeeds.cpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/Metafile.h"

namespace metafiletest {

// Little-endian 32- and 16-bit words appended to a record being built.
void Put32(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words);
void Put16(std::vector<uint8_t>& out, std::initializer_list<int> words);

// Draws the same scene through any canvas, at a scale: a background, a filled rectangle with a
// wide pen, a polygon, lines, pixels and a rectangle without a pen.
void Scene(TCanvas& canvas, int k = 1);
// The scene recorded into an enhanced metafile.
std::unique_ptr<TMetafile> RecordScene(int k = 1);
// Shapes, a bitmap, a saved state with a world transform and an anisotropic mapping, recorded.
std::unique_ptr<TMetafile> RecordShapes();

// A Windows metafile: the 18-byte header, then records of (size in words, function, parameters).
std::vector<uint8_t> WindowsMetafile(const std::vector<std::vector<int>>& records, uint16_t objects);
// On a 100 x 100 window: a cyan background and a red square (10, 10)-(60, 60) without a pen,
// and a blue line; the red brush is deleted while it is still selected.
std::vector<uint8_t> SquareWindowsMetafile();
// The Windows metafile behind a placeable header of that size and units per inch.
std::vector<uint8_t> Placeable(const std::vector<uint8_t>& wmf, int right, int bottom, int inch);
// An enhanced metafile of hand-made records: a font, colours, two texts and an opaque rectangle
// without text.
std::vector<uint8_t> TextMetafileBytes();

}  // namespace metafiletest
