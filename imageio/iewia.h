// Scanner device access of the I/O components (TIEWia): a device manager, the list of devices it
// reports, the device events (device added, device removed, device list changed) reported to
// the owner through OnTreeChanged, and scans from the current device into bitmaps. The device manager of this platform is built on SANE
// (iewiaSane.cpp); where SANE cannot start there is none, and TIEWia lives on without devices.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutils.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

class TIEWia;

// An interface identifier in the platform's layout.
struct TIEGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0, D3 = 0;
    std::array<uint8_t, 8> D4{};
    bool operator==(const TIEGUID&) const = default;
};

constexpr TIEGUID CLSID_WiaDevMgr{0xA1F4E726, 0x8CF1, 0x11D1, {0xBF, 0x92, 0x00, 0x60, 0x08, 0x1E, 0xD8, 0x11}};
constexpr TIEGUID IID_IWiaDevMgr{0x5EB2502A, 0x8CF1, 0x11D1, {0xBF, 0x92, 0x00, 0x60, 0x08, 0x1E, 0xD8, 0x11}};
constexpr TIEGUID WIA_EVENT_ITEM_CREATED{0x4C8F4EF5, 0xE14F, 0x11D2, {0xB3, 0x26, 0x00, 0xC0, 0x4F, 0x68, 0xCE, 0x61}};
constexpr TIEGUID WIA_EVENT_ITEM_DELETED{0x1D22A559, 0xE14F, 0x11D2, {0xB3, 0x26, 0x00, 0xC0, 0x4F, 0x68, 0xCE, 0x61}};
constexpr TIEGUID WIA_EVENT_TREE_UPDATED{0xC9859B91, 0x4AB2, 0x4CD6, {0xA1, 0xFC, 0x58, 0x2E, 0xEC, 0x55, 0xE5, 0x85}};

// Set once the acquisition side has initialised the platform's component layer.
inline bool IEOleInitialized = false;

// One device as the device manager reports it.
class TIEWiaDeviceInfo : public TObject {
public:
    std::string DeviceId;      // the name the device is opened by
    std::string Vendor;
    std::string Model;
    std::string DeviceType;    // "flatbed scanner", "virtual device", ...
    std::string ClassName() const override { return "TIEWiaDeviceInfo"; }
};

// Receives the device manager's events for one registration and reports them to its TIEWia.
class TWiaEventCallBack {
public:
    explicit TWiaEventCallBack(TIEWia* wia) : wia_(wia) {}
    // The platform's image-event callback. Always returns 0 (S_OK).
    int32_t ImageEventCallback(const TIEGUID& eventGuid, const WideString& eventDescription,
                               const WideString& deviceId, const WideString& deviceDescription,
                               uint32_t deviceType, const WideString& fullItemName, uint32_t& eventType,
                               uint32_t reserved);
    // The TIEWia lets go of its sinks before it goes.
    void Detach() { wia_ = nullptr; }

private:
    TIEWia* wia_;
};

// Ends its event registration when destroyed.
class IWiaEventRegistration {
public:
    virtual ~IWiaEventRegistration() = default;
};

// The colours a transfer asks the device for: colour and gray with 8 bits per sample, black and
// white with one bit per pixel; ieWiaDeviceColors keeps the device's own mode and depth.
enum TIEWiaColorMode : uint8_t { ieWiaDeviceColors, ieWiaColor, ieWiaGray, ieWiaBlackWhite };

// The scanned area in millimetres from the top-left corner of the bed; an empty area (Right not
// beyond Left or Bottom not below Top) scans what the device is set to.
struct TIEWiaArea {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};

// What one transfer asks of the device. Settings the device does not offer are left as the
// device has them.
struct TIEWiaTransferSettings {
    int32_t Resolution = 0;   // dots per inch; 0 keeps the device's
    TIEWiaColorMode ColorMode = ieWiaDeviceColors;
    TIEWiaArea Area;
    bool UseFeeder = false;   // pages from the document feeder, when the device has one
};

// The outcome of a transfer, with the device's own words for a failure.
struct TIEWiaTransferResult {
    bool Succeeded = false;
    bool Cancelled = false;    // the progress callback stopped it
    int32_t Pages = 0;         // pages handed to the receiver
    std::string ErrorText;     // empty on success
};

// Receives each transferred page (it may take the pixels over); returning false ends the
// transfer after that page, as a success.
using TIEWiaPageReceiver = std::function<bool(TIEBitmap& page)>;
using TIEWiaProgress = std::function<bool(int32_t percent)>;

// The device manager: lists the devices and reports changes of that list to registered sinks.
class IWiaDevMgr {
public:
    virtual ~IWiaDevMgr() = default;
    // Registers sink for one of the three device events; the registration lasts as long as the
    // returned object. Returns nullptr for another event.
    virtual std::unique_ptr<IWiaEventRegistration> RegisterEventCallbackInterface(
        int32_t flags, const std::string& deviceId, const TIEGUID& event,
        std::shared_ptr<TWiaEventCallBack> sink) = 0;
    // The devices attached now. Devices that came or went since the previous listing are
    // reported to the sinks first (item created, item deleted, then one tree updated).
    virtual std::vector<TIEWiaDeviceInfo> EnumDeviceInfo() = 0;
    // Opens the device named deviceId and closes it again: true when it answers.
    virtual bool DeviceAvailable(const std::string& deviceId) = 0;
    // Scans from the device named deviceId: one page, or with UseFeeder every page the feeder
    // holds. Each page goes to receiver as a bitmap (ie1g, ie8g, ie16g, ie24RGB or ieRGB48, as the
    // device delivers it); progress gets the percentage of each page and false cancels.
    virtual TIEWiaTransferResult Transfer(const std::string& deviceId, const TIEWiaTransferSettings& settings,
                                          const TIEWiaProgress& progress, const TIEWiaPageReceiver& receiver) = 0;
};

// Creates the platform's device manager; nullptr when the platform has none. Tests and other
// hosts may install their own.
using TIECreateWiaDevMgrFunction = std::unique_ptr<IWiaDevMgr> (*)();
std::unique_ptr<IWiaDevMgr> IECreateSaneDevMgr();
inline TIECreateWiaDevMgrFunction IECreateWiaDevMgr = IECreateSaneDevMgr;

class TIEWia : public TObject {
public:
    // Initialises the component layer once per process, creates the device manager and
    // registers one sink each for item created, item deleted and tree updated.
    explicit TIEWia(TObject* owner);
    // Ends the registrations, then releases the device manager and frees the device list.
    ~TIEWia() override;
    TIEWia(const TIEWia&) = delete;
    TIEWia& operator=(const TIEWia&) = delete;

    TObject* Owner() const { return owner_; }
    // The device manager; nullptr when the platform has none.
    IWiaDevMgr* DevMgr() const { return devMgr_.get(); }
    int32_t RegistrationCount() const { return int32_t(registrations_.size()); }

    // Lists the attached devices again into the device list; returns their number (0 without a
    // device manager or device).
    int32_t FillDevicesInfo();
    void ClearDevicesInfo() { devicesInfo_.Clear(); }
    int32_t DevicesInfoCount() const { return devicesInfo_.Count(); }
    const TIEWiaDeviceInfo& DevicesInfo(int32_t index) const { return *devicesInfo_.Items(index); }
    // Makes device index of the list the current one when it answers; false (nothing changed)
    // for an index outside the list or a device that is gone.
    bool ConnectToDevice(int32_t index);

    // Scans one page from the current device into bitmap with Settings (the feeder is not
    // used). False, with bitmap unchanged and LastError set, when there is no device manager, the
    // current device is not in the list or fails, or the progress callback stops the transfer.
    bool Transfer(TIEBitmap& bitmap);
    // Scans with Settings (every page of the feeder when Settings.UseFeeder), handing each page
    // to receiver. The number of pages
    // handed over; LastError is set when the transfer ended by a failure or was stopped.
    int32_t TransferPages(const TIEWiaPageReceiver& receiver);
    // The reason the last transfer failed; empty after one that succeeded.
    const std::string& LastError() const { return lastError_; }

    // Called with the percentage of a transfer; false stops it. Set by the owner.
    std::function<bool(int32_t percent)> ProgressCallback;
    // Fired on the device manager's thread when a device event arrives.
    TNotifyEvent OnTreeChanged;
    uint8_t TreeChangeKind = 0;   // 1 tree updated, 2 item created, 3 item deleted

    // Acquisition settings.
    bool TakePicture = true;
    bool DeleteTakenPicture = false;
    WideString SaveTransferBufferAs;
    uint8_t TransferFormat = 0;
    int32_t CurrentDeviceIndex = 0;
    // Resolution, colours, area and feeder of the next transfer.
    TIEWiaTransferSettings Settings;

    std::string ClassName() const override { return "TIEWia"; }

private:
    TObject* owner_;
    std::unique_ptr<IWiaDevMgr> devMgr_;
    TObjectList<TIEWiaDeviceInfo> devicesInfo_;
    std::vector<std::shared_ptr<TWiaEventCallBack>> sinks_;
    std::vector<std::unique_ptr<IWiaEventRegistration>> registrations_;
    std::string lastError_;

    TIEWiaTransferResult TransferFromCurrent(const TIEWiaTransferSettings& settings,
                                             const TIEWiaPageReceiver& receiver);
};
