// The Photoshop format's load and save with the layers of an attached single-image view, and the
// loads of layers files into that view.

#include "imageio/vuridarioLayers.h"

#include "imagecore/ieviewservices.h"
#include "imageio/psdfilt.h"

namespace {

TIEImageViewServices* LayeredView(TVuridArIO& io) { return dynamic_cast<TIEImageViewServices*>(io.AttachedVuridAr()); }

// A single document layer's transparency becomes the image's, placed where the layer lies.
void TakeLayerAlpha(TIEBitmap& image, TIELayer& layer) {
    TIEBitmap& bitmap = layer.Bitmap();
    const bool placed = layer.PosX != 0 || layer.PosY != 0 || bitmap.GetWidth() != image.GetWidth() ||
                        bitmap.GetHeight() != image.GetHeight();
    if (image.IsEmpty() || bitmap.IsEmpty() || (!bitmap.HasAlphaChannel() && !placed)) return;
    auto alpha = std::make_unique<TIEBitmap>();
    alpha->Assign(bitmap.GetAlphaChannel());
    if (alpha->GetWidth() != image.GetWidth() || alpha->GetHeight() != image.GetHeight()) {
        // Grown by the layer's position with the content at the bottom-right, then cut or grown to
        // the image keeping the top-left corner; new alpha is 0.
        alpha->Resize(alpha->GetWidth() + std::max(layer.PosX, 0), alpha->GetHeight() + std::max(layer.PosY, 0), 0, 0,
                      2, 2);
        alpha->Resize(image.GetWidth(), image.GetHeight(), 0, 0, 0, 0);
    }
    image.AttachAlphaChannel(std::move(alpha));
}

}  // namespace

void ReadPSDWithLayers(TIEFormatReadCall& call) {
    if (call.HeaderOnly) {
        ReadPSDStream(call.Stream, nullptr, call.Params, call.Progress);
        return;
    }
    TVuridArIO& io = call.IO;
    TIEImageViewServices* view = call.Params.PSDLoadLayers ? LayeredView(io) : nullptr;
    if (view && call.Params.PSDReplaceLayers) view->ClearLayers();
    // The view's layer operations may have changed the component's image.
    TIEBitmap& image = view ? *io.IEBitmap() : call.Bitmap;
    TIELayerList layers;
    ReadPSDStream(call.Stream, &image, call.Params, call.Progress, call.Params.PSDLoadLayers, &layers);

    if (view && !layers.empty()) {
        int32_t target = call.Params.PSDReplaceLayers ? 0 : view->AddLayer();
        if (layers[0]->PosX != 0 || layers[0]->PosY != 0) {
            // A transparent, locked background of the document's size under the document layers.
            TIELayer& background = *view->GetLayer(target);
            background.ResetProperties();
            background.Locked = true;
            background.Bitmap().Allocate(call.Params.Width, call.Params.Height, ie24RGB);
            background.Bitmap().GetAlphaChannel()->Fill(0);
            target = view->AddLayer();
        }
        view->GetLayer(target)->CopyFrom(*layers[0]);
        for (size_t k = 1; k < layers.size(); ++k) {
            target = view->AddLayer();
            view->GetLayer(target)->CopyFrom(*layers[k]);
        }
    } else if (!view && layers.size() == 1 && !call.Params.GetThumbnail) {
        TakeLayerAlpha(image, *layers[0]);
    }
}

void WritePSDWithLayers(TIEFormatWriteCall& call) {
    TIEImageViewServices* view = LayeredView(call.IO);
    if (!view) {
        WritePSDStream(call.Stream, call.Params, call.Progress, call.Bitmap);
        return;
    }
    // The document's merged image is what the view shows at 100 %, in layer 0's pixel format.
    TIEBitmap merged;
    view->RenderLayersToBitmap(merged);
    merged.SetLocation(ieMemory);
    const TIEPixelFormat format = view->GetLayer(0)->Bitmap().GetPixelFormat();
    if (format != ieNull && merged.GetPixelFormat() != format) merged.SetPixelFormat(format);
    std::vector<TIELayer*> layers;
    for (int32_t i = 0; i < view->GetLayerCount(); ++i) layers.push_back(view->GetLayer(i));
    WritePSDStream(call.Stream, call.Params, call.Progress, layers, merged);
}

void LoadLayersFileIntoView(TVuridArIO& io, const WideString& fileName, int32_t fileType) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadLayersStreamIntoView(io, stream, fileType);
    io.IOParams().FileName = fileName;
}

void LoadLayersStreamIntoView(TVuridArIO& io, TStream& stream, int32_t fileType) {
    io.IOParams().FileType = fileType;
    TIEImageViewServices* view = LayeredView(io);
    io.AbortFlag = true;
    if (view) {
        try {
            io.AbortFlag = !view->LoadLayersFromStream(stream);
        } catch (const std::exception&) {
            io.AbortFlag = true;
        }
    }
    io.DoFinishWork();
}
