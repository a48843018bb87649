// What the application asks of the multi-image view: blank images to fill, the current image,
// and writing one image to a file or a stream.

#include <filesystem>

#include "imageio/vuridario.h"
#include "imageview/vuridarmview.h"

int32_t TVuridArMView::AppendBlankImage(int32_t width, int32_t height, TIEPixelFormat pixelFormat) {
    auto bitmap = std::make_unique<TIEBitmap>();
    if (!bitmap->Allocate(width, height, pixelFormat)) return -1;
    bitmap->Fill(pixelFormat == ie1g || pixelFormat == ie8g || pixelFormat == ie8p ? 255.0 : double(0xFFFFFF));
    const int32_t index = ImageCount();
    InsertImage(index);
    images_[size_t(index)].Bitmap = std::move(bitmap);
    return index;
}

TVuridArMIO& TVuridArMView::GetMIO() {
    if (!mio_) {
        mio_ = new TVuridArMIO(this);
        mio_->SetAttachedMView(this);
    }
    return *mio_;
}

namespace {

// A writer for one image of the view, with the image's parameter set when there is one.
void PrepareWriter(TVuridArIO& writer, TIEBitmap& image, TVuridArMIO* mio, int32_t index) {
    writer.SetIEBitmap(&image);
    if (mio)
        if (TIOParamsVals* params = mio->GetParams(index)) writer.IOParams().Assign(params);
}

}  // namespace

bool TVuridArMView::SaveImageToFile(int32_t index, const WideString& fileName) {
    TIEBitmap* image = GetImageBitmap(index);
    if (!image || image->IsEmpty()) return false;
    TVuridArIO writer;
    PrepareWriter(writer, *image, mio_, index);
    try {
        writer.SaveToFile(fileName);
    } catch (const std::exception&) {
        writer.AbortFlag = true;
    }
    if (!writer.Aborting()) return true;
    // A half-written file must not look like a finished one.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(UTF8Encode(fileName)), ignored);
    return false;
}

bool TVuridArMView::SaveImageToStream(int32_t index, TStream& stream, int32_t formatId) {
    TIEBitmap* image = GetImageBitmap(index);
    if (!image || image->IsEmpty()) return false;
    TVuridArIO writer;
    PrepareWriter(writer, *image, mio_, index);
    try {
        writer.SaveToStream(stream, formatId);
    } catch (const std::exception&) {
        return false;
    }
    return !writer.Aborting();
}
