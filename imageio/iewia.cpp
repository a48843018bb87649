// Scanner device access: the TIEWia object and its event sinks.
#include "imageio/iewia.h"

namespace {

// The component layer needs no start-up of its own here; the flag keeps the start-up and
// shutdown pairing of the library.
void IEOleInitialize() { IEOleInitialized = true; }

}  // namespace

// Maps the three device events to a kind number, stores it on the TIEWia and then fires
// OnTreeChanged. Any other event GUID is ignored.
int32_t TWiaEventCallBack::ImageEventCallback(const TIEGUID& eventGuid, const WideString& eventDescription,
                                              const WideString& deviceId, const WideString& deviceDescription,
                                              uint32_t deviceType, const WideString& fullItemName,
                                              uint32_t& eventType, uint32_t reserved) {
    (void)eventDescription, (void)deviceId, (void)deviceDescription, (void)deviceType, (void)fullItemName,
        (void)eventType, (void)reserved;
    // wia_ is null after Detach. An event that arrives while its TIEWia is being destroyed, or
    // afterwards, does nothing.
    if (wia_ == nullptr) return 0;
    uint8_t kind = 0;
    if (eventGuid == WIA_EVENT_TREE_UPDATED) kind = 1;
    else if (eventGuid == WIA_EVENT_ITEM_CREATED) kind = 2;
    else if (eventGuid == WIA_EVENT_ITEM_DELETED) kind = 3;
    if (kind == 0) return 0;
    // The kind is stored before the handler runs, so the handler can read it.
    wia_->TreeChangeKind = kind;
    if (wia_->OnTreeChanged) wia_->OnTreeChanged(wia_);
    return 0;
}

TIEWia::TIEWia(TObject* owner) : owner_(owner) {
    if (!IEOleInitialized) IEOleInitialize();
    // A null factory or a factory that returns nothing leaves the object with no devices and no
    // registrations.
    devMgr_ = IECreateWiaDevMgr != nullptr ? IECreateWiaDevMgr() : nullptr;
    if (!devMgr_) return;
    // A sink is kept only when its registration is accepted, so sinks_ and registrations_ stay
    // paired and RegistrationCount may be below three.
    for (const TIEGUID& event : {WIA_EVENT_ITEM_CREATED, WIA_EVENT_ITEM_DELETED, WIA_EVENT_TREE_UPDATED}) {
        auto sink = std::make_shared<TWiaEventCallBack>(this);
        if (auto registration = devMgr_->RegisterEventCallbackInterface(0, {}, event, sink)) {
            registrations_.push_back(std::move(registration));
            sinks_.push_back(std::move(sink));
        }
    }
}

TIEWia::~TIEWia() {
    // No event may reach this object once it starts going.
    for (const auto& sink : sinks_) sink->Detach();
    registrations_.clear();
    sinks_.clear();
    devMgr_.reset();
    ClearDevicesInfo();
}

int32_t TIEWia::FillDevicesInfo() {
    // The list is emptied first, so without a device manager the call leaves an empty list and
    // returns 0.
    ClearDevicesInfo();
    if (!devMgr_) return 0;
    for (TIEWiaDeviceInfo& device : devMgr_->EnumDeviceInfo())
        devicesInfo_.Add(std::make_unique<TIEWiaDeviceInfo>(std::move(device)));
    return DevicesInfoCount();
}

bool TIEWia::ConnectToDevice(int32_t index) {
    // The index is checked before DevicesInfo is called, so an index outside the list is never
    // looked up.
    if (!devMgr_ || index < 0 || index >= DevicesInfoCount()) return false;
    if (!devMgr_->DeviceAvailable(DevicesInfo(index).DeviceId)) return false;
    CurrentDeviceIndex = index;
    return true;
}

TIEWiaTransferResult TIEWia::TransferFromCurrent(const TIEWiaTransferSettings& settings,
                                                 const TIEWiaPageReceiver& receiver) {
    TIEWiaTransferResult result;
    if (!devMgr_) result.ErrorText = "No scanner device manager";
    else if (CurrentDeviceIndex < 0 || CurrentDeviceIndex >= DevicesInfoCount())
        result.ErrorText = "No scanner device selected";
    else
        result = devMgr_->Transfer(DevicesInfo(CurrentDeviceIndex).DeviceId, settings, ProgressCallback, receiver);
    // Supplies a generic text when the device manager gave none, telling a cancel apart from a
    // failure.
    if (!result.Succeeded && result.ErrorText.empty())
        result.ErrorText = result.Cancelled ? "Scan cancelled" : "Scan failed";
    // A successful transfer clears the error text left by an earlier failure.
    lastError_ = result.Succeeded ? std::string() : result.ErrorText;
    return result;
}

bool TIEWia::Transfer(TIEBitmap& bitmap) {
    TIEWiaTransferSettings settings = Settings;
    // With the feeder off, the device delivers one page.
    settings.UseFeeder = false;
    // The page is kept aside until the transfer has ended well, so a failure leaves bitmap alone.
    TIEBitmap scanned;
    const TIEWiaTransferResult result = TransferFromCurrent(settings, [&](TIEBitmap& page) {
        page.TransferTo(scanned);
        // Returning false ends the transfer after this page, and the transfer still counts as a
        // success.
        return false;
    });
    // Also fails a transfer that reports success but delivered no page.
    if (result.Pages < 1 || !result.Succeeded) {
        if (lastError_.empty()) lastError_ = "Scan failed";
        return false;
    }
    scanned.TransferTo(bitmap);
    return true;
}

int32_t TIEWia::TransferPages(const TIEWiaPageReceiver& receiver) {
    // The page count includes pages handed over before a failure.
    return TransferFromCurrent(Settings, receiver).Pages;
}
