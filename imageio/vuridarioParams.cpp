// The parameter set of one image: defaults, resets, copies and the setters that keep coupled
// fields in step.
#include "imageio/vuridario.h"

// The owned lists and tag objects are created before SetDefaultParams runs, because that call
// clears each of them. With a null owner the size and resolution are not taken from a bitmap, and
// no view is told of them.
TIOParamsVals::TIOParamsVals(TVuridArIO* owner)
    : GIFComments(std::make_unique<TStringList>()),
      JPEGMarkers(std::make_unique<TIEMarkerList>()),
      PNGTextKeys(std::make_unique<TStringList>()),
      PNGTextValues(std::make_unique<TStringList>()),
      DICOMTags(std::make_unique<TIEDICOMTags>()),
      IPTCInfo(std::make_unique<TIEIPTCInfoList>()),
      PXMComments(std::make_unique<TStringList>()),
      EXIFMakerNote(std::make_unique<TIETagsHandler>()),
      owner_(owner) {
    SetDefaultParams();
}

TIOParamsVals::~TIOParamsVals() = default;

void TIOParamsVals::SetDefaultParams() {
    // Every plain value to its default, except what survives a reset: the size and resolution
    // (replaced below when there is an owner) and the media-file frame count and delay.
    const int32_t width = Width, height = Height, dpiX = DpiX, dpiY = DpiY;
    const int32_t mediaFrameCount = MediaFileFrameCount, mediaFrameDelay = MediaFileFrameDelay;
    // Assigning a fresh TIOParamsValues resets only the plain values of that base. The EXIF block,
    // the owned lists and the profiles are outside it, which is why the steps below handle them
    // one by one.
    static_cast<TIOParamsValues&>(*this) = TIOParamsValues();
    Width = width;
    Height = height;
    DpiX = dpiX;
    DpiY = dpiY;
    MediaFileFrameCount = mediaFrameCount;
    MediaFileFrameDelay = mediaFrameDelay;

    // With an owner, the size comes from its TBitmap when there is one. The resolution goes
    // through the setters so that the EXIF resolutions match it and an attached view takes the
    // library default too.
    if (owner_ != nullptr) {
        if (TBitmap* bitmap = owner_->GetTBitmap()) {
            Width = bitmap->Width();
            Height = bitmap->Height();
        }
        SetDpiX(IEDefaultDpiX);
        SetDpiY(IEDefaultDpiY);
    }

    // SetImageIndex puts the shared index and every per-format index field to 0 in one call.
    SetImageIndex(0);
    GIFLZWDecompress = DefGIFLZWDecompress;
    GIFLZWCompress = DefGIFLZWCompress;
    GIFComments->Clear();
    SetTIFFOrientation(1);
    TIFFLZWDecompress = DefTIFFLZWDecompress;
    TIFFLZWCompress = DefTIFFLZWCompress;
    JPEGMarkers->Clear();
    SetGetExifThumbnail(false);
    PNGTextKeys->Clear();
    PNGTextValues->Clear();
    DICOMTags->Clear();
    TGADate = Date();
    IPTCInfo->Clear();
    PXMComments->Clear();

    ResetEXIF();   // leaves EXIFOrientation 0 while TIFFOrientation stays 1

    // The profiles are freed here. Their getters create them again on first use; the output
    // profile then starts as sRGB.
    imagingAnnot_.reset();
    inputICCProfile_.reset();
    outputICCProfile_.reset();
    defaultICCProfile_.reset();
}

// Clears the EXIF values, the thumbnail and the maker note. It then deletes the first APP1 (0xE1)
// marker that holds an EXIF block. The loop stops right after that deletion, so the index shift it
// causes never skips a marker; other APP1 markers stay.
void TIOParamsVals::ResetEXIF() {
    static_cast<TIOEXIFValues&>(*this) = TIOEXIFValues();
    EXIFThumbnail.reset();
    EXIFMakerNote->Clear();
    for (int32_t i = 0; i < JPEGMarkers->GetCount(); ++i) {
        if (JPEGMarkers->GetMarkerType(i) == 0xE1 &&
            IEIsEXIFBlock(JPEGMarkers->GetMarkerData(i), JPEGMarkers->GetMarkerLength(i))) {
            JPEGMarkers->DeleteMarker(i);
            break;
        }
    }
}

// Clears the metadata a load brings in, while sizes, compression settings and the output and
// default profiles stay. JPEGMarkers is cleared before ResetEXIF, so that call's marker scan finds
// nothing to delete.
void TIOParamsVals::ResetInfo() {
    IPTCInfo->Clear();
    imagingAnnot_.reset();
    JPEGMarkers->Clear();
    ResetEXIF();
    GIFComments->Clear();
    DICOMTags->Clear();
    PNGTextKeys->Clear();
    PNGTextValues->Clear();
    TIFFDocumentName.clear();
    TIFFImageDescription.clear();
    TIFFPageName.clear();
    TGAImageID.clear();
    TGAAuthor.clear();
    TGAJobName.clear();
    PXMComments->Clear();
    XMPInfo.clear();
    inputICCProfile_.reset();
}

namespace {

// Makes target a copy of source's profile, or frees it when source has none.
void AssignProfile(std::unique_ptr<TIEICC>& target, const TIEICC* source) {
    // A null source frees the target; otherwise an existing target object is reused and only its
    // contents are replaced.
    if (source == nullptr) {
        target.reset();
        return;
    }
    if (!target) target = std::make_unique<TIEICC>();
    target->Assign(*source);
}

}  // namespace

void TIOParamsVals::Assign(const TIOParamsVals* source) {
    if (source == nullptr || source == this) return;
    // Plain values, palette, LZW routine references and the per-format index fields as they are.
    static_cast<TIOParamsValues&>(*this) = static_cast<const TIOParamsValues&>(*source);
    // The resolution through the setters so that the attached view follows; the EXIF block
    // (copied after them) then brings the source's exact EXIF resolutions.
    SetDpiX(source->DpiX);
    SetDpiY(source->DpiY);
    static_cast<TIOEXIFValues&>(*this) = static_cast<const TIOEXIFValues&>(*source);
    // The setter writes EXIFOrientation from TIFFOrientation, overriding the value the EXIF block
    // copy just brought. For example, a source with TIFF orientation 1 and EXIF orientation 0
    // leaves this set with both at 1.
    SetTIFFOrientation(source->TIFFOrientation);
    // The setter makes GetThumbnail equal to the source's JPEGGetExifThumbnail as well.
    SetGetExifThumbnail(source->JPEGGetExifThumbnail);

    // The lists and tag objects are copied by content into this set's own objects; no object is
    // shared with the source.
    GIFComments->Assign(*source->GIFComments);
    JPEGMarkers->Assign(source->JPEGMarkers.get());
    PNGTextKeys->Assign(*source->PNGTextKeys);
    PNGTextValues->Assign(*source->PNGTextValues);
    DICOMTags->Assign(source->DICOMTags.get());
    IPTCInfo->Assign(source->IPTCInfo.get());
    PXMComments->Assign(*source->PXMComments);

    // The annotation is created through GetImagingAnnot, so the copy's parent is this set and not
    // the source.
    if (source->imagingAnnot_) {
        GetImagingAnnot().Assign(*source->imagingAnnot_);
    } else {
        imagingAnnot_.reset();
    }
    AssignProfile(inputICCProfile_, source->inputICCProfile_.get());
    AssignProfile(outputICCProfile_, source->outputICCProfile_.get());
    AssignProfile(defaultICCProfile_, source->defaultICCProfile_.get());

    // A source without thumbnail leaves this set's thumbnail in place.
    if (source->EXIFThumbnail) {
        if (!EXIFThumbnail) EXIFThumbnail = std::make_unique<TIEBitmap>();
        EXIFThumbnail->Assign(source->EXIFThumbnail.get());
    }

    // Clear comes first so that the source's bytes do not land after old ones. The source's stream
    // is reached through const_cast, and only its memory and size are read. ReadTags then parses
    // the copied bytes into tags.
    EXIFMakerNote->Clear();
    TMemoryStream& sourceNote = const_cast<TMemoryStream&>(source->EXIFMakerNote->Data());
    if (sourceNote.Size() > 0) EXIFMakerNote->Data().WriteBuffer(sourceNote.Memory(), sourceNote.Size());
    EXIFMakerNote->ReadTags();
}

// Copies only the sample layout and the per-format compression and encoding choices. Size,
// resolution, metadata and profiles stay as they are. Orientation goes through its setter, so
// EXIFOrientation follows it.
void TIOParamsVals::AssignCompressionInfo(const TIOParamsVals* source) {
    if (source == nullptr || source == this) return;
    BitsPerSample = source->BitsPerSample;
    SamplesPerPixel = source->SamplesPerPixel;
    TIFFCompression = source->TIFFCompression;
    TIFFPhotometric = source->TIFFPhotometric;
    TIFFPlanarConfig = source->TIFFPlanarConfig;
    SetTIFFOrientation(source->TIFFOrientation);
    TIFFLZWDecompress = source->TIFFLZWDecompress;
    TIFFLZWCompress = source->TIFFLZWCompress;
    TIFFEnableAdjustOrientation = source->TIFFEnableAdjustOrientation;
    TIFFJPEGQuality = source->TIFFJPEGQuality;
    TIFFJPEGColorSpace = source->TIFFJPEGColorSpace;
    TIFFFillOrder = source->TIFFFillOrder;
    GIFInterlaced = source->GIFInterlaced;
    GIFLZWDecompress = source->GIFLZWDecompress;
    GIFLZWCompress = source->GIFLZWCompress;
    JPEGColorSpace = source->JPEGColorSpace;
    JPEGQuality = source->JPEGQuality;
    JPEGDCTMethod = source->JPEGDCTMethod;
    JPEGOptimalHuffman = source->JPEGOptimalHuffman;
    JPEGSmooth = source->JPEGSmooth;
    JPEGProgressive = source->JPEGProgressive;
    J2000ColorSpace = source->J2000ColorSpace;
    J2000Rate = source->J2000Rate;
    J2000ProgressionOrder = source->J2000ProgressionOrder;
    PCXVersion = source->PCXVersion;
    PCXCompression = source->PCXCompression;
    BMPVersion = source->BMPVersion;
    BMPCompression = source->BMPCompression;
    BMPHandleTransparency = source->BMPHandleTransparency;
    PNGInterlaced = source->PNGInterlaced;
    PNGFilter = source->PNGFilter;
    PNGCompression = source->PNGCompression;
    TGACompressed = source->TGACompressed;
    TGAGrayLevel = source->TGAGrayLevel;
}

// ---------------------------------------------------------------------------------------------
// Setters of coupled fields

void TIOParamsVals::SetDpiX(int32_t value) {
    // EXIFXResolution receives the integer value too. An attached view of the owner is updated so
    // that it shows the same resolution.
    DpiX = value;
    EXIFXResolution = value;
    if (owner_ != nullptr && owner_->AttachedVuridAr() != nullptr) owner_->AttachedVuridAr()->SetDpiX(value);
}

void TIOParamsVals::SetDpiY(int32_t value) {
    DpiY = value;
    EXIFYResolution = value;
    if (owner_ != nullptr && owner_->AttachedVuridAr() != nullptr) owner_->AttachedVuridAr()->SetDpiY(value);
}

namespace {

// The integer part of a resolution, limited to the 32-bit range (NaN gives 0).
int32_t ResolutionToInt(double value) {
    // NaN is the only value that compares unequal to itself. The range checks come before the cast
    // because converting an out-of-range double to int32_t is undefined.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

// The order matters: SetDpiX stores the integer in EXIFXResolution, so the exact value is written
// afterwards. For example, 300.5 gives DpiX 300 and EXIFXResolution 300.5.
void TIOParamsVals::SetEXIFXResolution(double value) {
    SetDpiX(ResolutionToInt(value));
    EXIFXResolution = value;
}

void TIOParamsVals::SetEXIFYResolution(double value) {
    SetDpiY(ResolutionToInt(value));
    EXIFYResolution = value;
}

// One index serves every multi-image format. Writing ImageIndex alone would leave the TIFF, DCX,
// DICOM, GIF, ICO and CUR indexes at their old values.
void TIOParamsVals::SetImageIndex(int32_t value) {
    ImageIndex = value;
    TIFFImageIndex = value;
    DCXImageIndex = value;
    DICOMImageIndex = value;
    GIFImageIndex = value;
    ICOImageIndex = value;
    CURImageIndex = value;
}

// MediaFileFrameCount is set here as well, and SetDefaultParams keeps it across a reset.
void TIOParamsVals::SetImageCount(int32_t value) {
    ImageCount = value;
    TIFFImageCount = value;
    AVIFrameCount = value;
    GIFImageCount = value;
    MediaFileFrameCount = value;
}

// Keeps the general, TIFF and JPEG orientation switches equal.
void TIOParamsVals::SetEnableAdjustOrientation(bool value) {
    EnableAdjustOrientation = value;
    TIFFEnableAdjustOrientation = value;
    JPEGEnableAdjustOrientation = value;
}

// GetThumbnail and JPEGGetExifThumbnail always change together through this setter.
void TIOParamsVals::SetGetExifThumbnail(bool value) {
    GetThumbnail = value;
    JPEGGetExifThumbnail = value;
}

void TIOParamsVals::SetTIFFOrientation(int32_t value) {
    TIFFOrientation = value;
    EXIFOrientation = value;
}

// ---------------------------------------------------------------------------------------------
// EXIF arrays

namespace {

// An index outside 0..N-1 is ignored on writes. Reads of such an index give a value-initialised T,
// i.e. 0 or 0.0. For example, index -1 or index N leaves the array unchanged and reads 0.
template <typename T, size_t N>
void SetElement(std::array<T, N>& values, int32_t index, T value) {
    if (index >= 0 && size_t(index) < N) values[size_t(index)] = value;
}

template <typename T, size_t N>
T GetElement(const std::array<T, N>& values, int32_t index) {
    return index >= 0 && size_t(index) < N ? values[size_t(index)] : T{};
}

}  // namespace

// Every EXIF array accessor below goes through these bounds-checked helpers, so a bad index never
// reaches the fixed-size array.
void TIOParamsVals::SetEXIFISOSpeedRatings(int32_t index, int32_t value) {
    SetElement(EXIFISOSpeedRatings, index, value);
}
int32_t TIOParamsVals::GetEXIFISOSpeedRatings(int32_t index) const {
    return GetElement(EXIFISOSpeedRatings, index);
}
void TIOParamsVals::SetEXIFWhitePoint(int32_t index, double value) { SetElement(EXIFWhitePoint, index, value); }
double TIOParamsVals::GetEXIFWhitePoint(int32_t index) const { return GetElement(EXIFWhitePoint, index); }
void TIOParamsVals::SetEXIFPrimaryChromaticities(int32_t index, double value) {
    SetElement(EXIFPrimaryChromaticities, index, value);
}
double TIOParamsVals::GetEXIFPrimaryChromaticities(int32_t index) const {
    return GetElement(EXIFPrimaryChromaticities, index);
}
void TIOParamsVals::SetEXIFYCbCrCoefficients(int32_t index, double value) {
    SetElement(EXIFYCbCrCoefficients, index, value);
}
double TIOParamsVals::GetEXIFYCbCrCoefficients(int32_t index) const {
    return GetElement(EXIFYCbCrCoefficients, index);
}
void TIOParamsVals::SetEXIFReferenceBlackWhite(int32_t index, double value) {
    SetElement(EXIFReferenceBlackWhite, index, value);
}
double TIOParamsVals::GetEXIFReferenceBlackWhite(int32_t index) const {
    return GetElement(EXIFReferenceBlackWhite, index);
}

// ---------------------------------------------------------------------------------------------
// Objects made on first use

TIEICC& TIOParamsVals::GetInputICCProfile() {
    if (!inputICCProfile_) inputICCProfile_ = std::make_unique<TIEICC>();
    return *inputICCProfile_;
}

// Unlike the input and default profiles, which start empty, the output profile is filled with sRGB
// when it is created. After Assign frees it from a source without one, the next call creates sRGB
// again.
TIEICC& TIOParamsVals::GetOutputICCProfile() {
    if (!outputICCProfile_) {
        outputICCProfile_ = std::make_unique<TIEICC>();
        outputICCProfile_->LoadSRGB();
    }
    return *outputICCProfile_;
}

TIEICC& TIOParamsVals::GetDefaultICCProfile() {
    if (!defaultICCProfile_) defaultICCProfile_ = std::make_unique<TIEICC>();
    return *defaultICCProfile_;
}

// The new annotation gets this set as its parent when it is created. A copy made by Assign
// therefore belongs to the receiving set.
TIEImagingAnnot& TIOParamsVals::GetImagingAnnot() {
    if (!imagingAnnot_) {
        imagingAnnot_ = std::make_unique<TIEImagingAnnot>();
        imagingAnnot_->SetParent(this);
    }
    return *imagingAnnot_;
}
