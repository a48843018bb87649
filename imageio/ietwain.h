// Scanner settings of an I/O component (TIETWainParams) and the teardown of the scanner layer:
// the source manager library and the hidden proxy window are released when the settings object
// goes, and each step is written to the scanner log when one is named (TWainLogFileName).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "imagecore/ieutilsLists.h"
#include "rtl/Classes.h"

// The hidden window through which the scanner layer talks to a source; destroying the object
// destroys the window.
class TIETWainProxyWindow : public TObject {
public:
    std::string ClassName() const override { return "TIETWainProxyWindow"; }
};

// The scanner layer's state kept by a settings object: the source manager library (a dlopen
// handle) with its entry point, and the proxy window. All empty while nothing is loaded.
struct TIETWainShared {
    void* DSMModule = nullptr;
    void* DSMEntry = nullptr;
    std::unique_ptr<TIETWainProxyWindow> ProxyWindow;
};

// The application identity handed to the scanner layer, in the layout the scanner standard
// gives it (34-byte zero-padded texts).
struct TW_IDENTITY {
    uint32_t Id = 0;
    uint16_t MajorNum = 1, MinorNum = 0, Language = 13, Country = 1;
    std::array<char, 34> Info{};
    uint16_t ProtocolMajor = 1, ProtocolMinor = 9;
    uint32_t SupportedGroups = 3;   // control and image
    std::array<char, 34> Manufacturer{}, ProductFamily{}, ProductName{};
};

// What the teardown works on: built for one call and thrown away afterwards.
struct TIETWainRecord {
    int32_t State = 1;   // 1 source manager not loaded, 2 loaded
    TW_IDENTITY AppId;
    uintptr_t ActiveWindow = 0;
    uintptr_t ParentWindow = 0;
    TIETWainShared* Shared = nullptr;
    void* DSMModule = nullptr;   // the record's own view of the library
    void* DSMEntry = nullptr;
};

// Appends "<date> <time> : message" to TWainLogFileName; nothing while no name is set. Raises
// EInOutError when the file cannot be written.
void TWainLog(const std::string& message);
// Unloads the source manager (Force) or only forgets it in the record; true when the record's
// state is "not loaded" afterwards.
bool IETW_UnloadSourceManager(TIETWainRecord& record, bool force);
// Destroys the proxy window (Force) or keeps it for later use.
void DestroyProxyWindow(TIETWainRecord& record, bool force);
// Releases what the scanner layer holds in shared: the proxy window, then the source manager.
// Nothing is called (and nothing logged) when neither exists.
void TWainTeardown(TIETWainShared& shared, uintptr_t parentWindow);

// Frame of the scanned area; only the first two coordinates are reset.
struct TIETWainFrame {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Settings and device capabilities of scanner acquisition for one I/O component. A multi-image
// I/O component feeds pages: its settings start with the feeder, duplex and auto-feed on.
class TIETWainParams : public TObject {
public:
    explicit TIETWainParams(TComponent* owner);
    // Releases the scanner layer (TWainTeardown), then frees the lists.
    ~TIETWainParams() override;
    TIETWainParams(const TIETWainParams&) = delete;
    TIETWainParams& operator=(const TIETWainParams&) = delete;

    // Every setting back to its start value; the device capabilities FeederLoaded,
    // DuplexSupported and PaperDetectable and the scanner layer's state stay.
    void Reset();

    TComponent* OwnerComponent() const { return owner_; }
    // The scanner layer's state (source manager and proxy window).
    TIETWainShared& ScannerLibrary() { return scannerLibrary_; }

    bool ShowSourceDialog = true;
    // Owned records of the sources the scanner layer listed.
    TObjectList<TObject> SourceRecords;
    int32_t SourceIndex = 0;
    bool SourcesKnown = false, CapsKnown = false;
    TIEDoubleList XDpiValues, YDpiValues, XScaleValues, YScaleValues;
    TIEIntegerList PixelKinds, BitDepths;
    double GammaValue = 2.2;
    double PaperHeight = 0, PaperWidth = 0;
    bool UseFeeder = false;
    TIEIntegerList Orientations;
    bool ShowIndicators = true;
    TIETWainFrame Frame;
    bool BufferedTransfer = true;
    bool MemoryHandleTransfer = true;
    bool FileTransfer = false;
    bool UseDuplex = false;
    bool FrameEnabled = false;
    bool FeederLoaded = false, DuplexSupported = false, PaperDetectable = false;
    TIEDoubleList ContrastValues, BrightnessValues, ThresholdValues, RotationValues;
    bool UndefinedImageSize = false;
    TIEIntegerList PaperSizes;
    bool AutoFeed = false;
    bool AutoDeskew = false, AutoBorderDetection = false, AutoBright = false, AutoRotate = false,
         AutoFilter = false;
    double HighlightValue = -1.0, ShadowValue = -1.0;
    std::string IdentityVersion, IdentityMaker, IdentityFamily, IdentityProduct;
    bool LegacyMode = false;
    int32_t LastErrorCode = 0;
    std::string LastErrorText;

    std::string ClassName() const override { return "TIETWainParams"; }

private:
    TComponent* owner_;
    bool feeder_;   // the owner is a multi-image I/O component
    TIETWainShared scannerLibrary_;
};
