// The Photoshop document codec: the merged image in every mode and depth the library has a pixel
// format for, the image resources that carry resolution, IPTC, ICC profile, XMP, the thumbnail and
// the transparent palette index, and the layers (placement, opacity, name, visibility, layer masks)
// exchanged with the caller as TIELayer objects.
// Content detection of the format is IsPSD (imageio/vuridarioFormats.h). Neither procedure raises:
// a failure sets *progress.Aborting.
#pragma once

#include <memory>
#include <vector>

#include "imagecore/ieioservices.h"
#include "imagecore/ielayer.h"
#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// The layers a document is read into, owned by the caller.
using TIELayerList = std::vector<std::unique_ptr<TIELayer>>;

// Reads the document at the stream's position (header: "8BPS", version 1, 1 to 24 channels, depth
// 1 to 16 or 32, colour mode 0 to 9, sides 1 to 30000). 32-bit documents (floats, nominally 0 to
// 1) read as 16-bit ones do, each sample times 65535 rounded half up and clamped, NaN as 0. With
// bitmap nullptr only the parameters are read.
// The layer section is skipped; the merged image is decoded (or, with GetThumbnail and a thumbnail
// resource, the thumbnail taken in its place). Every size and count of the file is checked against
// the bytes present before use: a bad header, a mode and depth the library has no pixel format for,
// a section or raster that runs past the stream, or a PackBits row that does not fill its row
// exactly set the abort flag; so does a layer record, channel or mask that does not fit its section.
void ReadPSDStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress);
// The same, also reading the document's layers into layers (when not nullptr): one layer per
// layer record with its position, opacity, name and visibility, and a mask layer (8-bit gray,
// hidden) after each layer that has a layer mask; layers without pixels are dropped. A document of
// more than one layer is read into layers only with loadLayers, and then its merged image is not
// decoded. Unless NativePixelFormat, layer bitmaps become ie24RGB like the image (ie1g stays).
void ReadPSDStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool loadLayers, TIELayerList* layers);

// Writes bitmap as a document whose only layer is the bitmap (with its alpha channel as the
// layer's transparency). ieNull and ie32f bitmaps set the abort flag and write nothing.
void WritePSDStream(TStream& stream, TIOParamsVals& params, TProgressRec& progress, TIEBitmap& bitmap);
// Writes bitmap as the merged image and layers as the document's layers (a layer with IsMaskLayer
// is the layer mask of the layer before it). Copies of the layers are written in the document's
// format at their displayed sizes; the caller's layers are not changed. No layers: the bitmap is
// the only layer.
void WritePSDStream(TStream& stream, TIOParamsVals& params, TProgressRec& progress,
                    const std::vector<TIELayer*>& layers, TIEBitmap& bitmap);
