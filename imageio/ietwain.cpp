// Scanner settings and the teardown of the scanner layer.
#include "imageio/ietwain.h"

#include <dlfcn.h>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutilsSystem.h"
#include "imageio/iemio.h"
#include "imageio/vuridario.h"

void TWainLog(const std::string& message) {
    // An empty log file name turns logging off.
    if (TWainLogFileName.empty()) return;
    IEAppendLogLine(TWainLogFileName, message);
}

bool IETW_UnloadSourceManager(TIETWainRecord& record, bool force) {
    TWainLog("IETW_UnloadSourceManager");
    TIETWainShared* shared = record.Shared;
    // A forced unload closes the shared library and clears both the shared and the record's
    // handles; without force only a record in state 2 is released.
    if (force && shared != nullptr && shared->DSMModule != nullptr) {
        dlclose(shared->DSMModule);
        shared->DSMModule = nullptr;
        shared->DSMEntry = nullptr;
        record.DSMModule = nullptr;
        record.DSMEntry = nullptr;
        record.State = 1;
        TWainLog("  IETW_UnloadSourceManager : Unload OK");
    } else if (record.State == 2) {
        // The library stays loaded for the next acquisition; only this record lets go of it.
        record.DSMModule = nullptr;
        record.DSMEntry = nullptr;
        record.State = 1;
        TWainLog("  IETW_UnloadSourceManager not Unloaded, for future uses");
    }
    // True when the record no longer holds the library, including when it never did.
    return record.State == 1;
}

void DestroyProxyWindow(TIETWainRecord& record, bool force) {
    TWainLog("DestroyProxyWindow");
    // Only a forced call destroys the shared proxy window.
    if (force) {
        if (record.Shared != nullptr) record.Shared->ProxyWindow.reset();
        TWainLog("  DestroyProxyWindow : destroyed");
    } else {
        TWainLog("  DestroyProxyWindow : not destroyed, for future uses");
    }
}

namespace {

// Zeroes the field, then puts a space in its first character, so it reads as a one-space string.
void SetBlank(std::array<char, 34>& field) {
    field.fill(0);
    field[0] = ' ';
}

}  // namespace

// Builds a temporary record mirroring the shared state (state 2 when the library is loaded), then
// force-destroys the proxy window and force-unloads the library.
void TWainTeardown(TIETWainShared& shared, uintptr_t parentWindow) {
    TIETWainRecord record;
    record.State = shared.DSMModule != nullptr ? 2 : 1;
    SetBlank(record.AppId.Info);
    SetBlank(record.AppId.Manufacturer);
    SetBlank(record.AppId.ProductFamily);
    SetBlank(record.AppId.ProductName);
    record.ParentWindow = parentWindow;
    record.Shared = &shared;
    record.DSMModule = shared.DSMModule;
    record.DSMEntry = shared.DSMEntry;
    if (shared.ProxyWindow) DestroyProxyWindow(record, true);
    if (shared.DSMModule != nullptr) IETW_UnloadSourceManager(record, true);
}

// ---------------------------------------------------------------------------------------------
// Settings

TIETWainParams::TIETWainParams(TComponent* owner)
    : owner_(owner), feeder_(dynamic_cast<TVuridArMIO*>(owner) != nullptr) {
    // feeder_ is set once from the owner's type, so every Reset restores the same feeder defaults.
    Reset();
}

TIETWainParams::~TIETWainParams() {
    // The scanner layer is released with the owner's window handle before the settings are
    // cleared.
    TWainTeardown(scannerLibrary_, IEFindWindowHandle(owner_));
    Reset();
}

void TIETWainParams::Reset() {
    ShowSourceDialog = true;
    SourceRecords.Clear();
    SourceIndex = 0;
    SourcesKnown = false;
    CapsKnown = false;
    for (TIEDoubleList* list : {&XDpiValues, &YDpiValues, &XScaleValues, &YScaleValues, &ContrastValues,
                                &BrightnessValues, &ThresholdValues, &RotationValues})
        list->Clear();
    for (TIEIntegerList* list : {&PixelKinds, &BitDepths, &Orientations, &PaperSizes}) list->Clear();
    GammaValue = 2.2;
    PaperHeight = 0;
    PaperWidth = 0;
    // The feeder, duplex and auto-feed settings follow feeder_, so they start on only when the
    // owner is a multi-image component.
    UseFeeder = feeder_;
    ShowIndicators = true;
    Frame.Left = 0;
    Frame.Top = 0;
    BufferedTransfer = true;
    MemoryHandleTransfer = true;
    FileTransfer = false;
    UseDuplex = feeder_;
    FrameEnabled = false;
    UndefinedImageSize = false;
    AutoFeed = feeder_;
    AutoDeskew = false;
    AutoBorderDetection = false;
    AutoBright = false;
    AutoRotate = false;
    AutoFilter = false;
    // Highlight and shadow start at -1.
    HighlightValue = -1.0;
    ShadowValue = -1.0;
    IdentityVersion.clear();
    IdentityMaker.clear();
    IdentityFamily.clear();
    IdentityProduct.clear();
    LegacyMode = false;
    LastErrorCode = 0;
    LastErrorText.clear();
}
