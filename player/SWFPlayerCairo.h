// What the player's Cairo-drawing sources share: image surfaces and the bitmap decoders.
#pragma once

#include <cairo.h>

#include <cstdint>

class TSWFObject;
class TSWFDefineBits;
class TSWFDefineBitsLossless;

// Bitmaps larger than this are not decoded (their pixels would need more than 64 MB).
constexpr uint64_t kMaxBitmapPixels = 16ull * 1024 * 1024;

// A new image surface, or none when Cairo cannot make one (it then has no pixels to fill).
cairo_surface_t* NewSurface(cairo_format_t Format, int Width, int Height);

// A JPEG bitmap (DefineBits with the movie's JPEGTables, DefineBitsJPEG2 and 3) as premultiplied
// ARGB, or none when it cannot be decoded or is too large.
cairo_surface_t* DecodeJPEG(const TSWFDefineBits& Tag, const TSWFObject* Tables);
// A lossless bitmap as premultiplied ARGB, or none.
cairo_surface_t* DecodeLossless(const TSWFDefineBitsLossless& Tag);
