// The image I/O component: the parameter set of one image (TIOParamsVals), the load/save front
// end that works on one TIEBitmap (TVuridArIO) with its attachment to a view, its events and the
// calling protocol of the codecs, the worker thread that runs one of its calls asynchronously
// (TIEIOThread), and the library-wide state of the I/O unit.
//
// Files: vuridarioParams.cpp (parameter set), vuridarioComponent.cpp (component and unit state),
// vuridarioThread.cpp (worker thread and the thread list), vuridarioDispatch.cpp (load and save
// entry points), vuridarioFormats.cpp (the common load and save bodies and the per-format
// members); the format registry, the built-in format rows (vuridarioFormatTable.cpp) and the
// content detection are declared in vuridarioFormats.h.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsICC.h"
#include "imagecore/ieutilsJPEGMarkers.h"
#include "imagecore/ieutilsMetaLists.h"
#include "imagecore/ieutilsUI.h"
#include "imagecore/ieviewservices.h"
#include "imageio/giflzw.h"
#include "imageio/ietwain.h"
#include "imageio/iewia.h"
#include "imagecore/ieioservices.h"
#include "imageio/tiflzw.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"

class TVuridArIO;
class TIEDirectShow;
class TIEMediaSource;
class TIEIOThread;
struct TFileFormatRecord;   // an entry of the file-format registry (vuridarioFormats.h)
struct TGIFComposeState;    // the screen of the GIF frames loaded so far (giffilterCompose.h)

// =============================================================================================
// Library-wide state of the I/O unit (the start values are those of the unit's start-up)

// LZW routine shapes. The GIF pair works on one frame's index buffer (width x height bytes, rows
// top to bottom): the decoder reads from the code-size byte, the encoder writes the code-size
// byte, the sub-blocks and the terminator. The TIFF decoder hands out one decoded row of rowBytes
// per call from a strip of dataSize bytes (state nil: start; data nil: free the state); the TIFF
// encoder appends size bytes to one LZW stream (state nil: start; data nil: finish and free).
using TGIFLZWDecompressFunction = void (*)(TStream& stream, int32_t height, int32_t width,
                                           bool interlaced, uint8_t* buffer);
using TGIFLZWCompressFunction = void (*)(TStream& stream, int32_t height, int32_t width,
                                         bool interlaced, const uint8_t* buffer, int32_t bitsPerPixel);
using TTIFFLZWDecompressFunction = uint8_t* (*)(const uint8_t* data, int32_t dataSize,
                                                int32_t rowBytes, void*& state);
using TTIFFLZWCompressFunction = void (*)(const uint8_t* data, int32_t size, TStream& stream,
                                          void*& state);

// The installed LZW routines, copied into every parameter set by SetDefaultParams: the library's
// own (giflzw, tiflzw) until an application installs others; codecs fall back to these when a
// set's copy is nil.
inline TGIFLZWDecompressFunction DefGIFLZWDecompress = IEGIFLZWDecompress;
inline TGIFLZWCompressFunction DefGIFLZWCompress = IEGIFLZWCompress;
inline TTIFFLZWDecompressFunction DefTIFFLZWDecompress = IETIFFLZWDecompress;
inline TTIFFLZWCompressFunction DefTIFFLZWCompress = IETIFFLZWCompress;

// Resolution given to images that carry none (loaders replace resolutions below 2 with it).
inline int32_t IEDefaultDpiX = 300;
inline int32_t IEDefaultDpiY = 300;
// The AVI methods set it once they initialised the platform's AVI layer.
inline bool IEAVIInitialized = false;
// Log file of the scanner layer; empty: no log.
inline std::string TWainLogFileName;
// Passed to the buffered read streams as their relative-position switch.
inline bool IEBufferedReadRelativePosition = false;
// Colour management: readers apply the file's input profile only when it is on. Any thread may
// read it while another changes it.
inline std::atomic<bool> IEColorManagement{false};
// Largest width or height a metafile is rendered at.
inline int32_t IEMetafileSizeLimit = 8000;

// Private messages of the library, posted by worker threads to a view's window.
constexpr uint32_t IEM_UPDATE = 8024;       // repaint
constexpr uint32_t IEM_NEWFRAME = 8025;     // a new video frame
constexpr uint32_t IEM_EVENT = 8026;        // a media-graph event
constexpr uint32_t IEM_PROGRESS = 8027;     // progress, wParam = percent
constexpr uint32_t IEM_FINISHWORK = 8028;   // work finished

// Queues a message for the window of a view, to be handled on the GUI thread. False when the view
// has no parent window (nothing is queued). The view layer installs it; while it is nil no view
// has a window, and worker threads fire the component's events themselves.
using TIEPostViewMessageFunction = bool (*)(TIEView& view, uint32_t message, uintptr_t wParam,
                                            intptr_t lParam);
inline TIEPostViewMessageFunction IEPostViewMessage = nullptr;

// =============================================================================================
// Parameter set

// A size written to an icon file.
struct TIOICOSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TIOICOSize&) const = default;
};

// The plain values of a parameter set: every field that is neither an owned object nor part of
// the EXIF block, with the defaults of SetDefaultParams. Fields with a setter on TIOParamsVals
// (DpiX, DpiY, TIFFOrientation, the index and count fields) are changed through that setter.
struct TIOParamsValues {
    // General
    int32_t BitsPerSample = 8;
    WideString FileName;
    int32_t SamplesPerPixel = 3;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t DpiX = 0;
    int32_t DpiY = 0;
    int32_t FileType = 0;
    int32_t ImageIndex = 0;
    int32_t ImageCount = 0;
    bool GetThumbnail = false;
    bool EnableAdjustOrientation = false;

    // TIFF
    uint8_t TIFFCompression = 0;
    int32_t TIFFImageIndex = 0;
    int32_t TIFFSubIndex = -1;
    uint8_t TIFFPhotometric = 2;
    int32_t TIFFPlanarConfig = 1;
    int32_t TIFFXPos = 0;
    int32_t TIFFYPos = 0;
    std::string TIFFDocumentName;
    std::string TIFFImageDescription;
    std::string TIFFPageName;
    int32_t TIFFPageNumber = -1;
    int32_t TIFFPageCount = -1;
    int32_t TIFFOrientation = 1;
    TTIFFLZWDecompressFunction TIFFLZWDecompress = nullptr;
    TTIFFLZWCompressFunction TIFFLZWCompress = nullptr;
    bool TIFFEnableAdjustOrientation = false;
    int32_t TIFFJPEGQuality = 80;
    uint8_t TIFFJPEGColorSpace = 2;
    int32_t TIFFImageCount = 0;
    int32_t TIFFFillOrder = 1;
    bool TIFFByteOrderII = true;

    // DCX, GIF, JPEG
    int32_t DCXImageIndex = 0;
    int32_t DICOMImageIndex = 0;   // frame of a multi-frame DICOM file
    std::string GIFVersion = "GIF89a";
    int32_t GIFImageIndex = 0;
    int32_t GIFXPos = 0;
    int32_t GIFYPos = 0;
    int32_t GIFDelayTime = 0;
    bool GIFFlagTranspColor = false;
    TRGB GIFTranspColor{};
    bool GIFInterlaced = false;
    int32_t GIFWinWidth = 0;
    int32_t GIFWinHeight = 0;
    TRGB GIFBackground{};
    int32_t GIFRatio = 0;
    uint8_t GIFAction = 2;
    TGIFLZWDecompressFunction GIFLZWDecompress = nullptr;
    TGIFLZWCompressFunction GIFLZWCompress = nullptr;
    int32_t GIFImageCount = 0;
    uint8_t JPEGColorSpace = 2;
    int32_t JPEGQuality = 80;
    uint8_t JPEGDCTMethod = 1;
    bool JPEGOptimalHuffman = false;
    int32_t JPEGSmooth = 0;
    bool JPEGProgressive = false;
    uint8_t JPEGScale = 1;
    int32_t JPEGScaleUsed = 1;
    int32_t JPEGOriginalWidth = 0;
    int32_t JPEGOriginalHeight = 0;
    bool JPEGEnableAdjustOrientation = false;
    bool JPEGGetExifThumbnail = false;
    int32_t JPEGWarningCount = 0;      // warnings of the last read
    int32_t JPEGLastMessageCode = 0;   // the last warning's message code, 0 when none

    // JPEG 2000, PCX, BMP, icon, cursor, PNG, Targa
    uint8_t J2000ColorSpace = 1;
    double J2000Rate = 1.0;
    uint8_t J2000ProgressionOrder = 0;
    int32_t PCXVersion = 5;
    uint8_t PCXCompression = 1;
    uint8_t BMPVersion = 1;
    uint8_t BMPCompression = 0;
    bool BMPHandleTransparency = false;
    int32_t ICOImageIndex = 0;
    TRGB ICOBackground{255, 255, 255};
    int32_t CURImageIndex = 0;
    int32_t CURXHotSpot = 0;
    int32_t CURYHotSpot = 0;
    TRGB CURBackground{255, 255, 255};
    bool PNGInterlaced = false;
    TRGB PNGBackground{};
    uint8_t PNGFilter = 0;
    int32_t PNGCompression = 5;
    int32_t TGAXPos = 0;
    int32_t TGAYPos = 0;
    bool TGACompressed = true;
    std::string TGAImageID;
    std::string TGAAuthor;
    TDateTime TGADate = 0;
    std::string TGAJobName;
    TRGB TGABackground{};
    double TGAAspectRatio = 1.0;
    double TGAGamma = 2.2;
    bool TGAGrayLevel = false;

    // Other formats
    int32_t AVIFrameCount = 0;
    int32_t AVIFrameDelay = 0;
    int32_t MediaFileFrameCount = 0;   // kept by SetDefaultParams
    int32_t MediaFileFrameDelay = 0;   // kept by SetDefaultParams
    int32_t PSPaperWidth = 595;
    int32_t PSPaperHeight = 842;
    uint8_t PSCompression = 1;
    std::string PSTitle = "No Title";
    int32_t PDFPaperWidth = 595;
    int32_t PDFPaperHeight = 842;
    uint8_t PDFCompression = 2;
    std::string PDFTitle;
    std::string PDFAuthor;
    std::string PDFSubject;
    std::string PDFKeywords;
    std::string PDFCreator;
    std::string PDFProducer;
    bool RAWHalfSize = false;
    double RAWGamma = 0.6;
    double RAWBrightness = 1.0;
    double RAWRedScale = 1.0;
    double RAWBlueScale = 1.0;
    bool RAWQuickInterpolate = true;
    bool RAWAutoWhiteBalance = false;
    bool RAWCameraWhiteBalance = false;
    bool RAWFourColorRGB = false;
    std::string RAWCamera;
    bool RAWGetExifThumbnail = false;
    bool RAWAutoAdjustColors = false;
    uint8_t RawPixelsChannelOrder = 0;
    uint8_t RawPixelsPlanar = 0;
    int32_t RawPixelsRowAlign = 8;
    int32_t RawPixelsHeaderSize = 0;
    bool PSDLoadLayers = false;
    bool PSDReplaceLayers = true;
    std::string XMPInfo;
    bool NativePixelFormat = false;
    // Palette of the file read, ColorMapCount() entries.
    std::vector<TRGB> ColorMap;
    // Sizes written to an icon file: the list ends at the first entry whose width is not positive.
    std::array<TIOICOSize, 16> ICOSizes{TIOICOSize{64, 64}};
    std::array<int32_t, 16> ICOBitCount{8};

    int32_t ColorMapCount() const { return static_cast<int32_t>(ColorMap.size()); }
};

// The EXIF block with the reset values of ResetEXIF (the owned thumbnail and maker note are
// members of TIOParamsVals). EXIFOrientation and the two resolutions change through their setters.
struct TIOEXIFValues {
    bool HasEXIFData = false;
    std::string EXIFImageDescription;
    std::string EXIFMake;
    std::string EXIFModel;
    int32_t EXIFOrientation = 0;
    double EXIFXResolution = 0;
    double EXIFYResolution = 0;
    int32_t EXIFResolutionUnit = 0;
    std::string EXIFSoftware;
    std::string EXIFArtist;
    std::string EXIFDateTime;
    std::array<double, 2> EXIFWhitePoint{};
    std::array<double, 6> EXIFPrimaryChromaticities{};
    std::array<double, 3> EXIFYCbCrCoefficients{};
    int32_t EXIFYCbCrPositioning = 0;
    std::array<double, 6> EXIFReferenceBlackWhite{};
    std::string EXIFCopyright;
    double EXIFExposureTime = 0;
    double EXIFFNumber = 0;
    int32_t EXIFExposureProgram = 0;
    std::array<int32_t, 2> EXIFISOSpeedRatings{};
    std::string EXIFExifVersion;
    std::string EXIFDateTimeOriginal;
    std::string EXIFDateTimeDigitized;
    double EXIFCompressedBitsPerPixel = 0;
    double EXIFShutterSpeedValue = 0;
    double EXIFApertureValue = 0;
    double EXIFBrightnessValue = 0;
    double EXIFExposureBiasValue = 0;
    double EXIFMaxApertureValue = 0;
    double EXIFSubjectDistance = 0;
    int32_t EXIFMeteringMode = 0;
    int32_t EXIFLightSource = 0;
    int32_t EXIFFlash = 0;
    double EXIFFocalLength = 0;
    std::string EXIFSubsecTime;
    std::string EXIFSubsecTimeOriginal;
    std::string EXIFSubsecTimeDigitized;
    std::string EXIFFlashPixVersion;
    int32_t EXIFColorSpace = 0;
    int32_t EXIFExifImageWidth = 0;
    int32_t EXIFExifImageHeight = 0;
    std::string EXIFRelatedSoundFile;
    double EXIFFocalPlaneXResolution = 0;
    double EXIFFocalPlaneYResolution = 0;
    int32_t EXIFFocalPlaneResolutionUnit = 0;
    double EXIFExposureIndex = 0;
    int32_t EXIFSensingMethod = 0;
    int32_t EXIFFileSource = 0;
    int32_t EXIFSceneType = 0;
    std::string EXIFUserComment;       // the comment from its 9th character on
    std::string EXIFUserCommentCode;   // its first 8 characters (character code)
    WideString EXIFXPTitle;
    WideString EXIFXPComment;
    WideString EXIFXPAuthor;
    WideString EXIFXPKeywords;
    WideString EXIFXPSubject;
    int32_t EXIFExposureMode = -1;
    int32_t EXIFWhiteBalance = -1;
    double EXIFDigitalZoomRatio = -1.0;
    int32_t EXIFFocalLengthIn35mmFilm = -1;
    int32_t EXIFSceneCaptureType = -1;
    int32_t EXIFGainControl = -1;
    int32_t EXIFContrast = -1;
    int32_t EXIFSaturation = -1;
    int32_t EXIFSharpness = -1;
    int32_t EXIFSubjectDistanceRange = -1;
    std::string EXIFImageUniqueID;
    std::string EXIFGPSVersionID;
    std::string EXIFGPSLatitudeRef;
    std::array<double, 3> EXIFGPSLatitude{};   // degrees, minutes, seconds
    std::string EXIFGPSLongitudeRef;
    std::array<double, 3> EXIFGPSLongitude{};
    std::string EXIFGPSAltitudeRef;   // decimal text of the value
    double EXIFGPSAltitude = 0;
    std::array<double, 3> EXIFGPSTimeStamp{};   // hours, minutes, seconds
    std::string EXIFGPSSatellites;
    std::string EXIFGPSStatus;
    std::string EXIFGPSMeasureMode;
    double EXIFGPSDOP = 0;
    std::string EXIFGPSSpeedRef;
    double EXIFGPSSpeed = 0;
    std::string EXIFGPSTrackRef;
    double EXIFGPSTrack = 0;
    std::string EXIFGPSImgDirectionRef;
    double EXIFGPSImgDirection = 0;
    std::string EXIFGPSMapDatum;
    std::string EXIFGPSDestLatitudeRef;
    std::array<double, 3> EXIFGPSDestLatitude{};
    std::string EXIFGPSDestLongitudeRef;
    std::array<double, 3> EXIFGPSDestLongitude{};
    std::string EXIFGPSDestBearingRef;
    double EXIFGPSDestBearing = 0;
    std::string EXIFGPSDestDistanceRef;
    double EXIFGPSDestDistance = 0;
    std::string EXIFGPSDateStamp;
};

// The parameter set of one image for input and output. Readers fill it with what they found in
// the file, writers take their options from it. It owns every object field.
class TIOParamsVals : public TObject, public TIOParamsValues, public TIOEXIFValues {
public:
    // Owner may be nil.
    explicit TIOParamsVals(TVuridArIO* owner);
    ~TIOParamsVals() override;
    TIOParamsVals(const TIOParamsVals&) = delete;
    TIOParamsVals& operator=(const TIOParamsVals&) = delete;

    TVuridArIO* Owner() const { return owner_; }

    void SetDefaultParams();
    // Clears the EXIF block, frees the thumbnail, empties the maker note and removes the first
    // EXIF APP1 marker from JPEGMarkers.
    void ResetEXIF();
    // Clears what a reader fills; every loader calls it before reading.
    void ResetInfo();
    // Copies every field and owned object; nothing for no source or itself.
    void Assign(const TIOParamsVals* source);
    // Copies only the writer options.
    void AssignCompressionInfo(const TIOParamsVals* source);

    // DpiX (DpiY) and EXIFXResolution (EXIFYResolution) take the value; the owner's attached
    // view takes it as its resolution.
    void SetDpiX(int32_t value);
    void SetDpiY(int32_t value);
    // SetDpiX (SetDpiY) with the integer part of value, then value as EXIFXResolution.
    void SetEXIFXResolution(double value);
    void SetEXIFYResolution(double value);
    // Every per-format index field (and ImageIndex) takes value.
    void SetImageIndex(int32_t value);
    // Every per-format count field (and ImageCount) takes value.
    void SetImageCount(int32_t value);
    void SetEnableAdjustOrientation(bool value);
    void SetGetExifThumbnail(bool value);
    void SetRAWGetExifThumbnail(bool value) { RAWGetExifThumbnail = value; }
    // Both store value in TIFFOrientation and EXIFOrientation.
    void SetTIFFOrientation(int32_t value);
    void SetEXIFOrientation(int32_t value) { SetTIFFOrientation(value); }

    // Element index of the EXIF arrays; an index outside the array is ignored (reads give 0).
    void SetEXIFISOSpeedRatings(int32_t index, int32_t value);
    int32_t GetEXIFISOSpeedRatings(int32_t index) const;
    void SetEXIFWhitePoint(int32_t index, double value);
    double GetEXIFWhitePoint(int32_t index) const;
    void SetEXIFPrimaryChromaticities(int32_t index, double value);
    double GetEXIFPrimaryChromaticities(int32_t index) const;
    void SetEXIFYCbCrCoefficients(int32_t index, double value);
    double GetEXIFYCbCrCoefficients(int32_t index) const;
    void SetEXIFReferenceBlackWhite(int32_t index, double value);
    double GetEXIFReferenceBlackWhite(int32_t index) const;

    // The profiles and the annotation list, made on first use; the output profile is loaded with
    // the system sRGB profile when it is made. The plain getters return nullptr while none exists.
    TIEICC& GetInputICCProfile();
    TIEICC& GetOutputICCProfile();
    TIEICC& GetDefaultICCProfile();
    TIEImagingAnnot& GetImagingAnnot();
    TIEICC* InputICCProfile() const { return inputICCProfile_.get(); }
    TIEICC* OutputICCProfile() const { return outputICCProfile_.get(); }
    TIEICC* DefaultICCProfile() const { return defaultICCProfile_.get(); }
    TIEImagingAnnot* ImagingAnnot() const { return imagingAnnot_.get(); }

    // Owned objects.
    std::unique_ptr<TStringList> GIFComments;
    std::unique_ptr<TIEMarkerList> JPEGMarkers;
    std::unique_ptr<TStringList> PNGTextKeys;
    std::unique_ptr<TStringList> PNGTextValues;
    std::unique_ptr<TIEDICOMTags> DICOMTags;
    std::unique_ptr<TIEIPTCInfoList> IPTCInfo;
    std::unique_ptr<TStringList> PXMComments;
    std::unique_ptr<TIEBitmap> EXIFThumbnail;   // nullptr when there is none
    std::unique_ptr<TIETagsHandler> EXIFMakerNote;

    std::string ClassName() const override { return "TIOParamsVals"; }

private:
    TVuridArIO* owner_ = nullptr;
    std::unique_ptr<TIEImagingAnnot> imagingAnnot_;
    std::unique_ptr<TIEICC> inputICCProfile_;
    std::unique_ptr<TIEICC> outputICCProfile_;
    std::unique_ptr<TIEICC> defaultICCProfile_;
};

// =============================================================================================
// Image I/O component


// Options of the saving-parameters dialog.
using TIOPreviewsParams = uint8_t;
constexpr TIOPreviewsParams ioppDefaultLockPreview = 1;
constexpr TIOPreviewsParams ioppApplyButton = 2;

// The unit in which the saving-parameters dialogs show sizes and resolutions.
enum TIEDialogsMeasureUnit : uint8_t { ieduInches = 0, ieduCentimeters = 1 };

// (Sender, var Handled).
using TIEDoPreviewsEvent = std::function<void(TObject* sender, bool& handled)>;
// (Sender, the saving-parameters form about to be shown).
using TIEIOPreviewEvent = std::function<void(TObject* sender, TObject* previewForm)>;
// (Sender, the acquired bitmap, var Handled).
using TIEAcquireBitmapEvent = std::function<void(TObject* sender, TIEBitmap& bitmap, bool& handled)>;

// Shows the saving-parameters dialog for the component's image on the given pages and returns
// true when it closed with OK. Installed by the dialog's module; nil: no dialog is shown.
using TIEPreviewsDialogFunction = bool (*)(TVuridArIO& io, int32_t pages);
inline TIEPreviewsDialogFunction IEPreviewsDialog = nullptr;

// Print-preview settings of a component, with the values its constructor sets.
class TIOPrintPreviewParams : public TObject {
public:
    double MarginLeft = 1.0;
    double MarginTop = 1.0;
    double MarginRight = 1.0;
    double MarginBottom = 1.0;
    int32_t Position = 4;
    int32_t Size = 1;
    double Width = -1.0;
    double Height = -1.0;
    double Gamma = 1.0;
    std::string ClassName() const override { return "TIOPrintPreviewParams"; }
};

// The load/save front end of one image: its own TIEBitmap, the image of an attached view or a
// TIEBitmap handed to it. It owns the parameter set of that image, runs the codecs synchronously
// or on worker threads, and reports progress and completion. Codecs report failure through
// AbortFlag and never raise to it.
class TVuridArIO : public TComponent {
public:
    explicit TVuridArIO(TComponent* owner = nullptr);
    // Waits for every worker thread, lets go of the attached view and frees what it owns. A
    // descendant whose asynchronous calls use its own members calls WaitThreads in its own
    // destructor, before those members go.
    ~TVuridArIO() override;
    // The GIF screen kept between loads of frames of one file (made when first asked for).
    TGIFComposeState& GIFComposeState();

    // --- image and attachment ---
    TIEBitmap* IEBitmap() const { return ieBitmap_; }
    bool IEBitmapOwned() const { return ownedBitmap_ != nullptr; }
    TBitmap* LegacyBitmap() const { return legacyBitmap_; }
    TIEView* AttachedVuridAr() const { return attachedView_; }
    // Lets go of an own bitmap and works on bitmap (not owned) from now on.
    void SetIEBitmap(TIEBitmap* bitmap);
    // Detaches a view; a nil bitmap is ignored while a view is attached, else SetIEBitmap.
    void SetAttachedIEBitmap(TIEBitmap* bitmap);
    // Works on the view's image and follows its changes; nil detaches and makes an own bitmap.
    void SetAttachedVuridAr(TIEView* view);
    // Works on the picture control's bitmap (LegacyBitmap), detaching any view; loads show in the
    // picture. nil lets the picture go and leaves an own, empty image (the picture keeps its
    // pixels).
    void SetAttachedTImage(TImage* image);
    TImage* AttachedTImage() const { return attachedImage_; }
    // The handler registered with the attached view.
    void ViewBitmapChanged(TObject* sender, bool destroying);
    // IEBitmap's own TBitmap when it lives in one, else LegacyBitmap.
    TBitmap* GetTBitmap() const;

    // --- operations shared by every load and save ---
    // False without an image, or when allowed is not empty and the image's format is not in it.
    // A legacy bitmap is wrapped again first.
    bool MakeConsistentBitmap(TIEPixelFormatSet allowed);
    // Tells the attached view or legacy bitmap that the image changed.
    void UpdateAttached();
    // Resolutions below 2 become the library default.
    void EnsureDpi();
    // Resamples the image (and its alpha channel, always nearest) so that DpiX and DpiY become
    // equal: the smaller side of the size the reader reported grows by the ratio of the two.
    // FilteredAdjustDPI resamples the image with rfFastLinear into ie24RGB. A correction whose
    // size the bitmap could not hold is skipped.
    void AdjustImageDPI();
    // A progress record that reports through this component and its abort flag.
    TProgressRec MakeProgress();
    // True when an entry point called now should hand itself to a worker thread.
    bool ShouldRunAsync() const;
    // Waits until no worker thread is left (setting AbortFlag first when abort is set).
    void WaitThreads(bool abort);
    // True on one of this component's worker threads.
    bool InsideAsyncThread() const;
    // Number of worker threads still running.
    int32_t ThreadCount() const;
    // Progress callback of image acquisition: reports percent, returns true to go on (false once
    // AbortFlag is set).
    bool WiaProgress(int32_t percent);
    // Scanner settings, made with the component.
    TIETWainParams& TWainParams() { return *twainParams_; }
    // Scanner device access, made on first use with WiaProgress as its progress callback.
    TIEWia& GetWIA();

    // --- virtual operations ---
    // Stores an acquired bitmap as the image unless OnAcquireBitmap handles it; params receives
    // the parameter set that describes it.
    virtual void StoreAcquiredBitmap(TIEBitmap& bitmap, TIOParamsVals*& params);
    virtual void ResetAcquireFlag() {}
    // Progress 100, then OnFinishWork (posted to the view's window from a worker thread).
    virtual void DoFinishWork();
    virtual void DoProgress(TObject* sender, int32_t percent);
    // The saving-parameters dialog; pages is a word of page bits. True when accepted.
    virtual bool DoPreviews(int32_t pages);
    virtual void DoAcquireBitmap(TIEBitmap& bitmap, bool& handled);

    // --- properties ---
    TIOParamsVals& IOParams() { return *ioParams_; }
    // AbortFlag: set by codecs on bad data, by the caller to stop, by a worker on an exception.
    bool Aborting() const { return AbortFlag; }
    void SetAborting(bool value) { AbortFlag = value; }
    // The attached view's background, else the own one. Writing with a view reaches a view that
    // is not a multi-image view only when ForwardBackground is on.
    TColor Background() const;
    void SetBackground(TColor color);
    bool NativePixelFormat() const { return ioParams_ ? ioParams_->NativePixelFormat : false; }
    void SetNativePixelFormat(bool value) { ioParams_->NativePixelFormat = value; }
    uint8_t DefaultDitherMethod() const { return defaultDitherMethod_; }
    // Also the bitmap's black-and-white conversion.
    void SetDefaultDitherMethod(uint8_t value);
    bool RunAsync() const { return runAsync_; }
    void SetRunAsync(bool value) { runAsync_ = value; }

    bool ForwardBackground = false;
    bool StreamHeaders = false;
    bool AutoAdjustDPI = false;   // loads run AdjustImageDPI
    bool FilteredAdjustDPI = false;
    bool SimplifiedParamsDialogs = true;
    TIEDialogsMeasureUnit DialogsMeasureUnit = ieduInches;
    TIOPreviewsParams PreviewsParams = 0;
    // Language and font of the saving-parameters dialog.
    TMsgLanguage MsgLanguage = msSystem;
    TFont PreviewFont;
    WideString URLProxyServer;
    WideString URLProxyUser;
    WideString URLProxyPassword;
    TIOPrintPreviewParams PrintPreviewParams;

    // The codecs' abort flag (its address goes into every progress record).
    bool AbortFlag = false;
    // Every codec call receives it: calls DoProgress of the actual class.
    TIEProgressEvent ProgressHook;

    TIEProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    TIEAcquireBitmapEvent OnAcquireBitmap;
    TIEDoPreviewsEvent OnDoPreviews;
    TIEIOPreviewEvent OnIOPreview;

    // --- load and save entry points (vuridarioDispatch.cpp) ---
    // They choose the codec by the file name's extension, by a format id or by the content. The
    // outcome is read from AbortFlag and from IOParams().FileType (header-only reads report a
    // failure as FileType 0).
    virtual void LoadFromFile(const WideString& fileName);
    virtual void LoadFromFileAuto(const WideString& fileName);
    // Downloads an http://, https:// or ftp:// address (URLProxy* settings) and loads it by content.
    void LoadFromURL(const WideString& url);
    virtual void SaveToFile(const WideString& fileName);
    virtual void LoadFromFileFormat(const WideString& fileName, int32_t fileType);
    // The block is read in place; an asynchronous load works on a copy of it.
    virtual void LoadFromBuffer(const void* buffer, int32_t bufferSize, int32_t fileType);
    virtual void ParamsFromFile(const WideString& fileName);
    virtual void ParamsFromFileFormat(const WideString& fileName, int32_t fileType);
    virtual void ParamsFromStream(TStream& stream);
    virtual void ParamsFromStreamFormat(TStream& stream, int32_t fileType);
    virtual void LoadFromStream(TStream& stream);
    virtual void LoadFromStreamFormat(TStream& stream, int32_t fileType);
    virtual void SaveToStream(TStream& stream, int32_t fileType);
    // Writes the image encoded as imageFormat into a text file: textKind 0 a typed constant
    // declaration of "$" byte literals, 1 a size line and "0x" byte literals, 2 Base64 lines, 3 a
    // character picture of a 24-bit image; other kinds an empty file (vuridarioSaveText.cpp).
    void SaveToText(const WideString& fileName, int32_t imageFormat, uint8_t textKind);

    // --- frames of video files (vuridarioVideo.cpp); one AVI and one media file open at a time ---
    // Opens the first video stream of an AVI file; the number of its frames, 0 (AbortFlag set)
    // on failure.
    int32_t OpenAVIFile(const WideString& fileName);
    // Loads frame index (taken unsigned: negative indexes are out of range and load nothing).
    void LoadFromAVI(int32_t index);
    void CloseAVIFile();
    // Opens a media file in a new media graph; the number of its frames, 0 (AbortFlag set) when
    // the graph reports no duration.
    int32_t OpenMediaFile(const WideString& fileName);
    void LoadFromMediaFile(int32_t index);
    void CloseMediaFile();
    bool IsMediaFileOpen() const { return MediaGraph != nullptr; }
    // The graph of the open media file, nil without one.
    std::unique_ptr<TIEDirectShow> MediaGraph;
    double MediaFrameMs = 0;          // milliseconds per frame of the open media file
    int64_t MediaFrameUnit = 1;       // seek units per frame index
    // The media graph of the attached view's video (apart from the media file's): made on first
    // use, its frame and graph events posted to the attached view as IEM_NEWFRAME and IEM_EVENT.
    TIEDirectShow& GetDShow();
    TIEDirectShow* DShow() const { return directShowObject_.get(); }
    // Points the graph's events at the attached view when they go elsewhere (none without one).
    void SyncDShowNotifyWindow();

    // --- per-format members (vuridarioFormats.cpp): each runs the common body with its format ---
    void LoadFromFileJpeg(const WideString& fileName);
    void LoadFromStreamJpeg(TStream& stream);
    void SaveToFileJpeg(const WideString& fileName);
    void SaveToStreamJpeg(TStream& stream);
    void LoadFromFilePNG(const WideString& fileName);
    void LoadFromStreamPNG(TStream& stream);
    void SaveToFilePNG(const WideString& fileName);
    void SaveToStreamPNG(TStream& stream);
    // Frame count; -1 when handed to a worker thread, 0 without an image.
    int32_t LoadFromFileGIF(const WideString& fileName);
    int32_t LoadFromStreamGIF(TStream& stream);
    void SaveToFileGIF(const WideString& fileName);
    void SaveToStreamGIF(TStream& stream);
    void LoadFromFileBMP(const WideString& fileName);
    void LoadFromStreamBMP(TStream& stream);
    void SaveToFileBMP(const WideString& fileName);
    void SaveToStreamBMP(TStream& stream);
    // Page count; -1 when handed to a worker thread, 0 without an image.
    int32_t LoadFromFileTIFF(const WideString& fileName);
    int32_t LoadFromStreamTIFF(TStream& stream);
    void SaveToFileTIFF(const WideString& fileName);
    void SaveToStreamTIFF(TStream& stream);
    void LoadFromFilePCX(const WideString& fileName);
    void LoadFromStreamPCX(TStream& stream);
    void SaveToFilePCX(const WideString& fileName);
    void SaveToStreamPCX(TStream& stream);
    // Photoshop: with PSDLoadLayers and a layered view attached the document's layers load into
    // the view; a save from such a view writes its layers (vuridarioLayers.h).
    void LoadFromFilePSD(const WideString& fileName);
    void LoadFromStreamPSD(TStream& stream);
    void SaveToFilePSD(const WideString& fileName);
    void SaveToStreamPSD(TStream& stream);
    void LoadFromFileICO(const WideString& fileName);
    void LoadFromStreamICO(TStream& stream);
    void SaveToFileICO(const WideString& fileName);
    void SaveToStreamICO(TStream& stream);
    void LoadFromFileCUR(const WideString& fileName);
    void LoadFromStreamCUR(TStream& stream);
    void LoadFromFileTGA(const WideString& fileName);
    void LoadFromStreamTGA(TStream& stream);
    void SaveToFileTGA(const WideString& fileName);
    void SaveToStreamTGA(TStream& stream);
    void LoadFromFilePNM(const WideString& fileName);
    void LoadFromStreamPNM(TStream& stream);
    void SaveToFilePNM(const WideString& fileName);
    void SaveToStreamPNM(TStream& stream);
    void LoadFromFileWBMP(const WideString& fileName);
    void LoadFromStreamWBMP(TStream& stream);
    void SaveToFileWBMP(const WideString& fileName);
    void SaveToStreamWBMP(TStream& stream);
    void LoadFromFileDCX(const WideString& fileName);
    void LoadFromStreamDCX(TStream& stream);
    void SaveToFileDCX(const WideString& fileName);
    void SaveToStreamDCX(TStream& stream);
    void LoadFromFileDICOM(const WideString& fileName);
    void LoadFromStreamDICOM(TStream& stream);
    // Raw pixel data into the image as it is: the caller sizes and formats the image first, and
    // the RawPixels fields of the parameter set describe the data. An empty name does nothing.
    void LoadFromFileRawPixels(const WideString& fileName);
    void LoadFromStreamRawPixels(TStream& stream);
    // Rewrites the resolution resource of the first APP13 marker from DpiX and DpiY.
    void UpdatePhotoshopResolution();
    // The registry's format id for the extension; 0 when none.
    int32_t FileFormatOfExtension(const std::string& ext);
    // Renders a WMF or EMF file as the image (vuridarioMetafile.cpp). Width or Height 0: nothing;
    // a negative side follows the other by the drawing's aspect ratio; both negative: the
    // drawing's own size. WithAlpha makes the unpainted parts transparent.
    void LoadFromFileMetafile(const WideString& fileName, int32_t width, int32_t height, bool withAlpha);
    void ImportMetafile(class TMetafile& metafile, int32_t width, int32_t height, bool withAlpha);

    std::string ClassName() const override { return "TVuridArIO"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

    // The one load body and the one save body of the built-in formats (vuridarioFormats.cpp):
    // they run the format's row (vuridarioFormats.h) on a file or a stream, hand themselves to a
    // worker thread in asynchronous mode, and report through AbortFlag. The load returns the
    // reader's frame count (-1 when handed to a worker, 0 without an image).
    int32_t RunFormatLoad(const WideString* fileName, TStream* stream, int32_t fileType);
    void RunFormatSave(const WideString* fileName, TStream* stream, int32_t fileType);
    void LoadFormatFile(const WideString& fileName, int32_t fileType);
    void LoadFormatStream(TStream& stream, int32_t fileType);
    void SaveFormatFile(const WideString& fileName, int32_t fileType);
    void SaveFormatStream(TStream& stream, int32_t fileType);
    // The header-only read of a built-in format; false when this build has no codec for it.
    bool ReadHeaderOnly(TStream& stream, int32_t fileType, TProgressRec& progress);
    // Loads and saves through a registry entry's own procedures.
    // The start of both loads: the image's parameters reset and without a file; false (the abort
    // flag set, the work finished) for an entry that has no read procedure of its own.
    bool StartRegistryLoad(const TFileFormatRecord& entry);
    void RegistryLoadFile(const WideString& fileName, const TFileFormatRecord& entry, bool catchReader);
    void RegistryLoadStream(TStream& stream, const TFileFormatRecord& entry);
    void RegistrySaveFile(const WideString& fileName, const TFileFormatRecord& entry);
    void RegistrySaveStream(TStream& stream, const TFileFormatRecord& entry);

private:
    friend class TIEIOThread;
    // Posts message to the attached view's window when called on a worker thread of this
    // component and the view has one; false otherwise.
    bool PostToView(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void DetachView();
    void DetachImage();
    void MakeOwnBitmap();
    void AddThread(TIEIOThread* thread);
    void RemoveThread(TIEIOThread* thread);
    // Copies of the blocks given to asynchronous LoadFromBuffer calls, kept until no worker runs.
    std::vector<std::unique_ptr<TMemoryStream>> asyncBuffers_;
    // The open AVI file's video stream with its stated rate, scale and length (frames).
    std::unique_ptr<TIEMediaSource> aviStream_;
    std::unique_ptr<TIEDirectShow> directShowObject_;
    int32_t aviRate_ = 0, aviScale_ = 0, aviLength_ = 0;

    TBitmap* legacyBitmap_ = nullptr;
    TIEBitmap* ieBitmap_ = nullptr;
    std::unique_ptr<TIEBitmap> ownedBitmap_;
    TIEView* attachedView_ = nullptr;
    TImage* attachedImage_ = nullptr;
    int32_t changeHandlerIndex_ = -1;
    TColor ownBackground_ = 0;
    bool runAsync_ = false;
    uint8_t defaultDitherMethod_ = 1;
    std::unique_ptr<TIOParamsVals> ioParams_;
    std::unique_ptr<TIETWainParams> twainParams_;
    std::unique_ptr<TIEWia> wiaObject_;

    // The screen after the last GIF frame this component loaded from a file, from which the
    // next frame's load goes on (frames loaded one after another, as a multi-image view does).
    std::unique_ptr<TGIFComposeState> gifCompose_;

    // The running worker threads (not owned: each frees itself) and their lock.
    mutable std::mutex threadListLock_;
    std::condition_variable threadListChanged_;
    TList<TIEIOThread> threadList_;
};

// Runs the component's DoFinishWork when it goes out of scope, so that every operation ends
// with progress 100 and its finish event, also when the operation raises.
class TIEFinishWorkGuard {
public:
    explicit TIEFinishWorkGuard(TVuridArIO& io) : io_(io) {}
    ~TIEFinishWorkGuard() { io_.DoFinishWork(); }
    TIEFinishWorkGuard(const TIEFinishWorkGuard&) = delete;
    TIEFinishWorkGuard& operator=(const TIEFinishWorkGuard&) = delete;

private:
    TVuridArIO& io_;
};

// =============================================================================================
// Asynchronous I/O thread

// Shapes of the component's calls that a worker thread can run (shapes 0, 1, 2, 4, 5, 6, 8, 9 and
// 10; shapes 3 and 7 have no caller).
using TIEIOFileMethod = void (TVuridArIO::*)(const WideString& fileName);
using TIEIOStreamMethod = void (TVuridArIO::*)(TStream& stream);
using TIEIOFileCountMethod = int32_t (TVuridArIO::*)(const WideString& fileName);
using TIEIOStreamCountMethod = int32_t (TVuridArIO::*)(TStream& stream);
using TIEIOFileFormatMethod = void (TVuridArIO::*)(const WideString& fileName, int32_t fileType);
using TIEIOStreamFormatMethod = void (TVuridArIO::*)(TStream& stream, int32_t fileType);
using TIEIOIntMethod = void (TVuridArIO::*)(int32_t value);
using TIEIOMetafileMethod = void (TVuridArIO::*)(const WideString& fileName, int32_t width,
                                                 int32_t height, bool alpha);
using TIEIOURLMethod = void (TVuridArIO::*)(const WideString& url);

// Runs one call of a TVuridArIO on a worker thread. Because the call then comes from one of the
// component's workers, the method runs synchronously there. The thread is listed in the
// component's thread list while it runs and frees itself when done; an exception of the call sets
// the component's AbortFlag and goes no further. The Start functions create, list and start one.
class TIEIOThread : public TThread {
public:
    static TIEIOThread* StartFile(TVuridArIO& owner, TIEIOFileMethod method, const WideString& fileName);
    static TIEIOThread* StartStream(TVuridArIO& owner, TIEIOStreamMethod method, TStream& stream);
    static TIEIOThread* StartFileCount(TVuridArIO& owner, TIEIOFileCountMethod method,
                                       const WideString& fileName);
    static TIEIOThread* StartStreamCount(TVuridArIO& owner, TIEIOStreamCountMethod method, TStream& stream);
    static TIEIOThread* StartFileFormat(TVuridArIO& owner, TIEIOFileFormatMethod method,
                                        const WideString& fileName, int32_t fileType);
    static TIEIOThread* StartStreamFormat(TVuridArIO& owner, TIEIOStreamFormatMethod method,
                                          TStream& stream, int32_t fileType);
    static TIEIOThread* StartFrame(TVuridArIO& owner, TIEIOIntMethod method, int32_t frame);
    static TIEIOThread* StartMetafile(TVuridArIO& owner, TIEIOMetafileMethod method,
                                      const WideString& fileName, int32_t width, int32_t height, bool alpha);
    static TIEIOThread* StartURL(TVuridArIO& owner, TIEIOURLMethod method, const WideString& url);

    // The call shape stored (0 to 10).
    int32_t CallShape() const { return callShape_; }
    std::thread::id WorkerThreadId() const { return workerThreadId_; }
    std::string ClassName() const override { return "TIEIOThread"; }

protected:
    void Execute() override;

private:
    TIEIOThread(TVuridArIO& owner, int32_t callShape);
    static TIEIOThread* Launch(std::unique_ptr<TIEIOThread> thread);
    void Call();

    TVuridArIO& owner_;
    int32_t callShape_ = 0;
    TIEIOFileMethod method0_ = nullptr;
    TIEIOStreamMethod method1_ = nullptr;
    TIEIOFileCountMethod method2_ = nullptr;
    TIEIOStreamCountMethod method4_ = nullptr;
    TIEIOFileFormatMethod method5_ = nullptr;
    TIEIOStreamFormatMethod method6_ = nullptr;
    TIEIOIntMethod method8_ = nullptr;
    TIEIOMetafileMethod method9_ = nullptr;
    TIEIOURLMethod method10_ = nullptr;
    WideString fileArg_;
    TStream* streamArg_ = nullptr;   // not owned: the caller keeps it alive until OnFinishWork
    int32_t intArg_ = 0;
    int32_t shape9Width_ = 0;
    int32_t shape9Height_ = 0;
    bool shape9Alpha_ = false;
    WideString urlArg_;
    std::thread::id workerThreadId_;
};

// The resolution correction of AdjustImageDPI for any bitmap and its parameter set (whose Width,
// Height, DpiX and DpiY change). Returns the corrected bitmap (without alpha channel), owned by
// the caller, or nullptr when nothing was to be done or the size could not be held (bitmap is
// then the result). Filtered converts bitmap itself to ie24RGB first.
std::unique_ptr<TIEBitmap> AdjustBitmapDPI(TIEBitmap& bitmap, TIOParamsVals& params, bool filtered);
