// Reading GIF files. This build writes GIF files only: every reader below refuses with
// "Reading GIF files is not supported", except the trailer check, which needs no decoder.
#include "gif/GIFImageModel.h"

void TGIFImage::LoadFromStream(TStream& stream) {
    (void)stream;
    RaiseGIFError(sReadingUnsupported);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    (void)stream;
    RaiseGIFError(sReadingUnsupported);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    (void)stream;
    RaiseGIFError(sReadingUnsupported);
}

void TGIFImageList::LoadFromStream(TStream& stream, TObject* parent) {
    (void)stream;
    (void)parent;
    RaiseGIFError(sReadingUnsupported);
}

void TGIFExtensionList::LoadFromStream(TStream& stream, TObject* parent) {
    (void)stream;
    (void)parent;
    RaiseGIFError(sReadingUnsupported);
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
    uint8_t trailer = 0;
    if (stream.Read(&trailer, 1) == 1 && trailer != 0x3B)
        ReportWarning(GIFWarningSeverity, "Invalid Image trailer");
}
