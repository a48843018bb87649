// The resolution correction after loading: pixels that are not square (fax pages, for example)
// are made square by resampling the image along its shorter side.
#include <cmath>
#include <memory>

#include "imageio/vuridario.h"
#include "imageproc/vuridarprocCanvas.h"
#include "imageproc/vuridarprocResample.h"

namespace {

// The corrected size, or false when there is nothing to correct or the size could not be held
// (a resolution ratio taken from a file is unbounded).
bool CorrectedSize(const TIOParamsVals& params, int32_t& width, int32_t& height, bool& heightChanges) {
    if (params.DpiX == params.DpiY || params.DpiX <= 0 || params.DpiY <= 0 || params.Width <= 0 || params.Height <= 0)
        return false;
    heightChanges = params.Height < params.Width;
    width = params.Width;
    height = params.Height;
    const double corrected = heightChanges ? std::trunc(double(params.Height) / params.DpiY * params.DpiX)
                                           : std::trunc(double(params.Width) / params.DpiX * params.DpiY);
    if (corrected < 1 || corrected > INT32_MAX) return false;
    (heightChanges ? height : width) = int32_t(corrected);
    return double(width) * double(height) * 4 <= double(IEMaxPixelDataSize);
}

// The image resampled to width x height: filtered into ie24RGB, else nearest in its own format.
std::unique_ptr<TIEBitmap> Resampled(TIEBitmap& image, int32_t width, int32_t height, bool filtered) {
    auto result = std::make_unique<TIEBitmap>();
    if (filtered) {
        if (image.GetPixelFormat() != ie24RGB) image.SetPixelFormat(ie24RGB);
        if (!result->Allocate(width, height, ie24RGB)) return nullptr;
        ResampleFiltered(image, *result, rfFastLinear, nullptr, nullptr);
    } else {
        if (!result->Allocate(width, height, image.GetPixelFormat())) return nullptr;
        for (int32_t i = 0; i < image.GetPaletteLength() && i < result->GetPaletteLength(); ++i)
            result->SetPaletteColor(i, image.GetPaletteColor(i));
        StretchNearest(image, *result, nullptr, nullptr);
    }
    return result;
}

}  // namespace

std::unique_ptr<TIEBitmap> AdjustBitmapDPI(TIEBitmap& bitmap, TIOParamsVals& params, bool filtered) {
    int32_t width = 0, height = 0;
    bool heightChanges = false;
    if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 || !CorrectedSize(params, width, height, heightChanges))
        return nullptr;
    std::unique_ptr<TIEBitmap> result = Resampled(bitmap, width, height, filtered);
    if (!result) return nullptr;
    if (heightChanges) {
        params.SetDpiY(params.DpiX);
        params.Height = height;
    } else {
        params.SetDpiX(params.DpiY);
        params.Width = width;
    }
    result->RemoveAlphaChannel(false, 0);
    return result;
}

void TVuridArIO::AdjustImageDPI() {
    if (!MakeConsistentBitmap(0)) return;
    TIEBitmap& image = *IEBitmap();
    TIOParamsVals& params = IOParams();
    int32_t width = 0, height = 0;
    bool heightChanges = false;
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0 || !CorrectedSize(params, width, height, heightChanges)) return;
    std::unique_ptr<TIEBitmap> alpha;
    if (image.HasAlphaChannel()) {
        alpha = std::make_unique<TIEBitmap>();
        alpha->Assign(image.GetAlphaChannel());
    }
    std::unique_ptr<TIEBitmap> result = Resampled(image, width, height, FilteredAdjustDPI);
    if (!result) return;
    // The fields change directly: the attached view takes the resolution after the load.
    if (heightChanges) {
        params.Height = height;
        params.DpiY = params.DpiX;
    } else {
        params.Width = width;
        params.DpiX = params.DpiY;
    }
    image.RemoveAlphaChannel(false, 0);
    image.Assign(result.get());
    if (alpha) StretchNearest(*alpha, *image.GetAlphaChannel(), nullptr, nullptr);
}
