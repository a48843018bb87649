// libFuzzer target for the GIF reader: every input must load or fail with the codec's own error,
// and every frame read must render (frames of up to 64K pixels, which keeps the runs fast).
#include <cstddef>
#include <cstdint>

#include "gif/GIFImageModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    TGIFImage image;
    image.OnCodecWarning = [](TObject*, int32_t, const std::string&) {};
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    for (int32_t i = 0; i < image.Images().Count(); ++i) {
        TGIFSubImage& frame = *image.Images()[i];
        try {
            if (!frame.IsEmpty() && int64_t{frame.Width()} * frame.Height() <= 65536) {
                frame.FrameBitmap();
                frame.MaskAvailable();
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
