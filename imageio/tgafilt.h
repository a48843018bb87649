// The Targa codec of the image library: version 1 and 2 files (footer signature and extension
// area), colour-mapped, true-colour and gray images of 1, 4, 8, 16, 24 and 32 bits, raw or
// run-length compressed. Neither procedure raises: a failure sets *progress.Aborting.
#pragma once

#include <cstdint>
#include <memory>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// True when the 18 bytes at the stream's position are a Targa header of a type and depth the
// reader knows, with a non-zero size. The position is restored.
bool IsTGAStream(TStream& stream);

// Reads one image at the stream's position into an ie1g (1 bit) or ie24RGB bitmap and the TGA
// fields of params. Alpha (32-bit pixels or a 32-bit colour map) comes back in alphaMask unless
// ignoreAlpha; alphaMask is nullptr when no pixel has alpha above 0. The file is untrusted: an
// unknown type or depth, a size the stream cannot hold, or data that ends early set the abort
// flag (rows decoded so far stay).
void ReadTGAStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly, std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha);

// Writes an ie24RGB or ie1g bitmap (other formats write nothing and set the abort flag) with the
// extension area and footer of version 2. Depth: SamplesPerPixel 1 with BitsPerSample 1, 4 or 8
// gives 1, 4 or 8 bits (8-bit gray without a colour map when TGAGrayLevel); otherwise 32 bits when
// alphaMask is given and not full, else 24. TGACompressed run-length encodes 8- and 24-bit output.
void WriteTGAStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    TIEMask* alphaMask);
