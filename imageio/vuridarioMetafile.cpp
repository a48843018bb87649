// Metafile import: a WMF or EMF drawing is played onto a 24-bit section on the background
// colour and copied into the image; a second pass on a key colour yields the alpha channel.
#include <algorithm>
#include <memory>

#include "graphics/Metafile.h"
#include "imagecore/ieutilsDib.h"
#include "imageio/vuridarioFormats.h"

namespace {

// Red 3, green 2, blue 1: the colour the alpha pass fills with; pixels left with it are transparent.
constexpr TColor MetafileKeyColor = 0x010203;

// Plays metafile onto a new section of its size filled with background first.
std::unique_ptr<TIEDibbitmap> RenderMetafile(TMetafile& metafile, TColor background) {
    auto dib = std::make_unique<TIEDibbitmap>();
    const int32_t width = metafile.Width();
    const int32_t height = metafile.Height();
    if (!dib->AllocateBits(width, height, 24)) throw EOutOfMemory("Out of memory");
    TCanvas canvas;
    canvas.SetHandle(dib->DC());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(background);
    canvas.FillRect(Rect(0, 0, width, height));
    metafile.Draw(canvas, Rect(0, 0, width, height));
    canvas.SetHandle(nullptr);
    return dib;
}

}  // namespace

void TVuridArIO::ImportMetafile(TMetafile& metafile, int32_t width, int32_t height, bool withAlpha) {
    AbortFlag = false;
    if (width == 0 || height == 0 || !MakeConsistentBitmap(0)) return;
    ioParams_->ResetInfo();
    // 64-bit products: the aspect and limit arithmetic overflows 32 bits on large sizes, and a
    // drawing of zero width or height must not divide.
    int64_t w = metafile.Width();
    int64_t h = metafile.Height();
    if (width >= 0 && height >= 0) {
        w = width;
        h = height;
    } else if (width < 0 && height >= 0) {
        w = h != 0 ? int64_t{height} * w / h : 0;
        h = height;
    } else if (height < 0 && width >= 0) {
        h = w != 0 ? h * width / w : 0;
        w = width;
    }
    if (w <= 0 || h <= 0) {
        AbortFlag = true;
        return;
    }
    const int64_t limit = std::max<int64_t>(1, IEMetafileSizeLimit);
    if (w > limit || h > limit) {
        if (w < h) {
            w = std::max<int64_t>(1, w * limit / h);
            h = limit;
        } else {
            h = std::max<int64_t>(1, h * limit / w);
            w = limit;
        }
    }
    metafile.SetWidth(static_cast<int32_t>(w));
    metafile.SetHeight(static_cast<int32_t>(h));

    std::unique_ptr<TIEDibbitmap> dib = RenderMetafile(metafile, Background());
    ioParams_->FileName.clear();
    ioParams_->FileType = metafile.Enhanced() ? ioEMF : ioWMF;
    ioParams_->BitsPerSample = 8;
    ioParams_->SamplesPerPixel = 3;
    ioParams_->Width = dib->GetWidth();
    ioParams_->Height = dib->GetHeight();
    ioParams_->SetDpiX(IEDefaultDpiX);
    ioParams_->SetDpiY(IEDefaultDpiY);
    ioParams_->ColorMap.clear();
    if (attachedView_ != nullptr) {
        attachedView_->SetDpiX(ioParams_->DpiX);
        attachedView_->SetDpiY(ioParams_->DpiY);
    }
    ieBitmap_->CopyFromTIEDibbitmap(dib.get());
    dib.reset();
    ieBitmap_->RemoveAlphaChannel(false, clWhite);

    if (withAlpha) {
        std::unique_ptr<TIEDibbitmap> keyed = RenderMetafile(metafile, MetafileKeyColor);
        TIEBitmap* alpha = ieBitmap_->GetAlphaChannel();
        const int32_t rows = std::min(alpha->GetHeight(), keyed->GetHeight());
        const int32_t cols = std::min(alpha->GetWidth(), keyed->GetWidth());
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* in = keyed->GetScanline(y);
            uint8_t* out = alpha->GetScanline(y);
            for (int32_t x = 0; x < cols; ++x, in += 3, ++out)
                *out = (in[0] == 1 && in[1] == 2 && in[2] == 3) ? 0 : 255;
        }
        alpha->SyncFull();
    }
    UpdateAttached();
}

void TVuridArIO::LoadFromFileMetafile(const WideString& fileName, int32_t width, int32_t height, bool withAlpha) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartMetafile(*this, &TVuridArIO::LoadFromFileMetafile, fileName, width, height, withAlpha);
        return;
    }
    TIEFinishWorkGuard finish(*this);
    // A file that cannot be opened or read as a metafile is reported through AbortFlag, as the
    // codecs report unreadable data; the image stays as it was.
    try {
        TMetafile metafile;
        metafile.LoadFromFile(A(fileName));
        ImportMetafile(metafile, width, height, withAlpha);
    } catch (const Exception&) {
        AbortFlag = true;
    }
    ioParams_->FileName = fileName;
}
