// libFuzzer target for metafile loading and playback: every input is loaded as an enhanced,
// placeable or plain Windows metafile, played onto a small bitmap and saved again. A damaged file
// must raise the graphics layer's own exception; anything else (another exception, a sanitizer
// report, a hang) is a finding.
#include <cstddef>
#include <cstdint>

#include "graphics/Metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    try {
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(48, 32);
        bitmap.Canvas().StretchDraw(Rect(0, 0, 48, 32), metafile);
        TMemoryStream out;
        metafile.SaveToStream(out);
    } catch (const Exception&) {
    }
    return 0;
}
