// Formats whose loads and saves work on the layers of an attached single-image view: Photoshop
// documents (layers into and out of the view) and layers files ("VURIDARLAYERS").
#pragma once

#include "imageio/vuridarioFormats.h"

// Reads a Photoshop document. With PSDLoadLayers and a layered view attached, the document's
// layers become view layers (replacing the view's with PSDReplaceLayers, else appended; a document
// whose first layer is not at 0,0 gets a transparent locked background layer under it). Otherwise
// the merged image is read, and a document of one layer gives the image that layer's transparency.
void ReadPSDWithLayers(TIEFormatReadCall& call);
// With a layered view attached, writes the view's layers and, as the merged image, the layers
// flattened at 100 % in layer 0's pixel format; otherwise the image as the only layer.
void WritePSDWithLayers(TIEFormatWriteCall& call);

// Layers files go into the attached layered view; without one, or for a file that is not a layers
// stream or is damaged, the abort flag is set.
void LoadLayersFileIntoView(TVuridArIO& io, const WideString& fileName, int32_t fileType);
void LoadLayersStreamIntoView(TVuridArIO& io, TStream& stream, int32_t fileType);
