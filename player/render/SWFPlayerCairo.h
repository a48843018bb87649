// What the player's Cairo-drawing sources share: image surfaces and the bitmap decoders.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "player/SWFPlayer.h"

class TSWFObject;
class TSWFDefineBits;
class TSWFDefineBitsLossless;

// A new image surface, or none when Cairo cannot make one (it then has no pixels to fill).
cairo_surface_t* NewSurface(cairo_format_t Format, int Width, int Height);

// A JPEG bitmap (DefineBits with the movie's JPEGTables, DefineBitsJPEG2 and 3, the later two
// also holding PNG or GIF data) as premultiplied ARGB, or none when it cannot be decoded or is too
// large.
cairo_surface_t* DecodeJPEG(const TSWFDefineBits& Tag, const TSWFObject* Tables);
// A lossless bitmap as premultiplied ARGB, or none.
cairo_surface_t* DecodeLossless(const TSWFDefineBitsLossless& Tag);

// Paints the surface pattern Source (an ARGB picture taken by nearest pixel, padded at its edges,
// set as the source of Cr under the user space SourceCtm) through the A8 coverage mask Mask placed
// at device pixel (X, Y), blended over the target of Cr, each pixel as Cairo would paint it; false,
// with nothing drawn, where this cannot be done: another operator or kind of source, a target
// other than an ARGB or RGB image without device offset, a clip other than one whole-pixel
// rectangle, or a pattern matrix too large for 16.16 fixed point. With Entries and Ramp, the
// picture's pixel (column, row) is read as Ramp[Entries[row * width + column]] rather than from
// its surface (a gradient picture as ramp entries: one shared by gradients of any colours, and
// half the memory to read); RampOpaque tells that every entry of Ramp is opaque.
bool CompositePictureThroughMask(cairo_t* Cr, cairo_pattern_t* Source, const cairo_matrix_t& SourceCtm,
                                 cairo_surface_t* Mask, int X, int Y, const uint16_t* Entries = nullptr,
                                 const uint32_t* Ramp = nullptr, bool RampOpaque = false);

// The premultiplied ARGB pixel that the solid pattern Source paints, as Cairo works it out from
// its levels, painted on OnePixel (a context of an ARGB image of one pixel); false for another
// kind of pattern.
bool SolidPatternPixel(cairo_t* OnePixel, cairo_pattern_t* Source, uint32_t& Pixel);
// Paints the premultiplied ARGB colour Source through the A8 coverage mask Mask placed at device
// pixel (X, Y), over the target of Cr, each pixel as Cairo would paint that colour as a solid
// source; false, with nothing drawn, where CompositePictureThroughMask would be false for the
// target, the operator or the clip.
bool CompositeSolidThroughMask(cairo_t* Cr, uint32_t Source, cairo_surface_t* Mask, int X, int Y);
