// The scanner device manager of this platform, over SANE. SANE keeps one library-wide session,
// held only while a listing or an open runs (the first user starts it, the last one ends it), so
// that no device stays claimed between calls and each listing sees the devices attached now.
// SANE sends no device notifications: the manager compares each listing with the one before and
// reports the difference as events. A scan opens the device, puts the transfer settings on the
// options the device offers, and reads each page (one frame, or one per colour) into a bitmap.
#include <sane/saneopts.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "imageio/iewia.h"
#include "loaders/LibSane.h"

namespace {

std::mutex& SessionLock() {
    static std::mutex lock;
    return lock;
}
int32_t sessionUsers = 0;

// One user of the SANE session; Started() is false when SANE could not start, and Missing() then
// names the library when it is not installed.
class TSaneSession {
public:
    TSaneSession() {
        if (LoadLibSane(&missing_) == nullptr) return;
        std::lock_guard<std::mutex> guard(SessionLock());
        if (sessionUsers == 0) {
            SANE_Int version = 0;
            if (SaneLib().sane_init(&version, nullptr) != SANE_STATUS_GOOD) return;
        }
        ++sessionUsers;
        started_ = true;
    }
    ~TSaneSession() {
        if (!started_) return;
        std::lock_guard<std::mutex> guard(SessionLock());
        if (--sessionUsers == 0) SaneLib().sane_exit();
    }
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;
    bool Started() const { return started_; }
    const std::string& Missing() const { return missing_; }

private:
    bool started_ = false;
    std::string missing_;
};

// An open device, closed on every way out.
class TSaneDevice {
public:
    explicit TSaneDevice(const std::string& name) { status_ = SaneLib().sane_open(name.c_str(), &handle_); }
    ~TSaneDevice() {
        if (handle_ != nullptr) {
            SaneLib().sane_cancel(handle_);
            SaneLib().sane_close(handle_);
        }
    }
    TSaneDevice(const TSaneDevice&) = delete;
    TSaneDevice& operator=(const TSaneDevice&) = delete;
    SANE_Status OpenStatus() const { return status_; }
    SANE_Handle Handle() const { return handle_; }

    // The option called name that can be set now; -1 when the device has none.
    SANE_Int FindOption(const char* name, const SANE_Option_Descriptor** found) const {
        SANE_Int count = 0;
        if (SaneLib().sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* option = SaneLib().sane_get_option_descriptor(handle_, i);
            if (option != nullptr && option->name != nullptr && std::strcmp(option->name, name) == 0 &&
                SANE_OPTION_IS_ACTIVE(option->cap) && SANE_OPTION_IS_SETTABLE(option->cap)) {
                *found = option;
                return i;
            }
        }
        return -1;
    }

    // Sets a number option (integer or fixed point) to value; false when it has no such option.
    bool SetNumber(const char* name, double value) {
        const SANE_Option_Descriptor* option = nullptr;
        const SANE_Int index = FindOption(name, &option);
        if (index < 0 || option->size < SANE_Int(sizeof(SANE_Word))) return false;
        SANE_Word word = 0;
        if (option->type == SANE_TYPE_FIXED) word = SANE_FIX(value);
        else if (option->type == SANE_TYPE_INT) word = SANE_Word(value + 0.5);
        else return false;
        return SaneLib().sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
    }

    // Sets a text option to the first of choices that its list of values holds.
    bool SetChoice(const char* name, std::initializer_list<const char*> choices) {
        const SANE_Option_Descriptor* option = nullptr;
        const SANE_Int index = FindOption(name, &option);
        if (index < 0 || option->type != SANE_TYPE_STRING ||
            option->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return false;
        for (const char* choice : choices)
            for (const SANE_String_Const* value = option->constraint.string_list; *value != nullptr; ++value)
                if (strcasecmp(*value, choice) == 0) {
                    std::vector<char> text(size_t(std::max<SANE_Int>(option->size, 1)), 0);
                    std::strncpy(text.data(), *value, text.size() - 1);
                    return SaneLib().sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, text.data(), nullptr) ==
                           SANE_STATUS_GOOD;
                }
        return false;
    }

private:
    SANE_Handle handle_ = nullptr;
    SANE_Status status_ = SANE_STATUS_INVAL;
};

// Puts the transfer settings on the device: colours first (they change which resolutions and
// depths are offered), then resolution, then the area, whose limits may follow the resolution.
void ApplySettings(TSaneDevice& device, const TIEWiaTransferSettings& settings) {
    switch (settings.ColorMode) {
        case ieWiaColor:
            device.SetChoice(SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_COLOR});
            device.SetNumber(SANE_NAME_BIT_DEPTH, 8);
            break;
        case ieWiaGray:
            device.SetChoice(SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_GRAY});
            device.SetNumber(SANE_NAME_BIT_DEPTH, 8);
            break;
        case ieWiaBlackWhite:
            // Devices without a line-art mode give one bit per pixel as gray of depth 1.
            if (!device.SetChoice(SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_LINEART})) {
                device.SetChoice(SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_GRAY});
                device.SetNumber(SANE_NAME_BIT_DEPTH, 1);
            }
            break;
        case ieWiaDeviceColors:
            break;
    }
    if (settings.Resolution > 0) device.SetNumber(SANE_NAME_SCAN_RESOLUTION, settings.Resolution);
    if (!settings.Area.IsEmpty()) {
        device.SetNumber(SANE_NAME_SCAN_TL_X, settings.Area.Left);
        device.SetNumber(SANE_NAME_SCAN_TL_Y, settings.Area.Top);
        device.SetNumber(SANE_NAME_SCAN_BR_X, settings.Area.Right);
        device.SetNumber(SANE_NAME_SCAN_BR_Y, settings.Area.Bottom);
    }
    device.SetChoice(SANE_NAME_SCAN_SOURCE,
                     settings.UseFeeder ? std::initializer_list<const char*>{"Automatic Document Feeder", "ADF"}
                                        : std::initializer_list<const char*>{"Flatbed"});
}

// The largest page taken: 2^31 bytes and sides of at most 65535 pixels.
constexpr int64_t kMaxPageBytes = int64_t(1) << 31;
constexpr SANE_Int kMaxSide = 65535;
// Bytes a device may add at the end of a row beyond its samples.
constexpr int64_t kMaxRowPadding = 4096;

// Reads the frames of one page (one frame, or red, green and blue one after another) and makes
// the bitmap. The first frame has been started.
SANE_Status ReadPage(TSaneDevice& device, const TIEWiaProgress& progress, TIEBitmap& page, bool& cancelled) {
    SANE_Handle handle = device.Handle();
    std::vector<uint8_t> planes[3];   // one interleaved frame in planes[0], or one per colour
    SANE_Parameters first{};
    bool separate = false;
    for (int frame = 0;; ++frame) {
        SANE_Parameters params{};
        SANE_Status status = SaneLib().sane_get_parameters(handle, &params);
        if (status != SANE_STATUS_GOOD) return status;
        if (frame == 0) first = params;
        const bool colourFrame = params.format == SANE_FRAME_RED || params.format == SANE_FRAME_GREEN ||
                                 params.format == SANE_FRAME_BLUE;
        const bool knownFormat = params.format == SANE_FRAME_GRAY || params.format == SANE_FRAME_RGB || colourFrame;
        const bool knownDepth = params.depth == 1 || params.depth == 8 || params.depth == 16;
        const int64_t samples = params.format == SANE_FRAME_RGB ? 3 : 1;
        if (!knownFormat || !knownDepth || (params.depth == 1 && params.format != SANE_FRAME_GRAY) ||
            params.pixels_per_line <= 0 || params.pixels_per_line > kMaxSide || params.lines > kMaxSide ||
            params.bytes_per_line < (int64_t(params.pixels_per_line) * samples * params.depth + 7) / 8 ||
            params.bytes_per_line > int64_t(params.pixels_per_line) * samples * 2 + kMaxRowPadding ||
            (frame > 0 && (!colourFrame || !separate || params.pixels_per_line != first.pixels_per_line ||
                           params.depth != first.depth)))
            return SANE_STATUS_UNSUPPORTED;
        if (frame == 0) separate = colourFrame;
        if (frame >= 3) return SANE_STATUS_UNSUPPORTED;
        std::vector<uint8_t>& data =
            planes[colourFrame ? (params.format == SANE_FRAME_RED ? 0 : params.format == SANE_FRAME_GREEN ? 1 : 2) : 0];
        data.clear();
        // lines is -1 when the height is not known before the end (hand-held devices).
        const int64_t expected = params.lines > 0 ? int64_t(params.lines) * params.bytes_per_line : 0;
        if (expected > kMaxPageBytes) return SANE_STATUS_NO_MEM;
        data.reserve(size_t(expected));
        uint8_t buffer[32768];
        int32_t lastPercent = -1;
        for (;;) {
            SANE_Int length = 0;
            status = SaneLib().sane_read(handle, buffer, SANE_Int(sizeof buffer), &length);
            if (status == SANE_STATUS_EOF) break;
            if (status != SANE_STATUS_GOOD) return status;
            if (int64_t(data.size()) + length > kMaxPageBytes) return SANE_STATUS_NO_MEM;
            data.insert(data.end(), buffer, buffer + length);
            const int32_t percent =
                expected > 0 ? int32_t(std::min<int64_t>(100, int64_t(data.size()) * 100 / expected)) : 0;
            if (progress && percent != lastPercent) {
                lastPercent = percent;
                if (!progress(separate ? (frame * 100 + percent) / 3 : percent)) {
                    cancelled = true;
                    return SANE_STATUS_CANCELLED;
                }
            }
        }
        if (params.last_frame) break;
        status = SaneLib().sane_start(handle);
        if (status != SANE_STATUS_GOOD) return status;
    }

    const int32_t width = first.pixels_per_line;
    const int64_t rowBytes = first.bytes_per_line;
    int64_t height = int64_t(planes[0].size()) / rowBytes;
    if (separate)
        for (const auto& plane : planes) height = std::min<int64_t>(height, int64_t(plane.size()) / rowBytes);
    if (first.lines > 0) height = std::min<int64_t>(height, first.lines);
    if (height <= 0 || height > kMaxSide) return SANE_STATUS_IO_ERROR;
    const bool colour = separate || first.format == SANE_FRAME_RGB;
    const TIEPixelFormat format = first.depth == 1 ? ie1g
                                  : colour          ? (first.depth == 16 ? ieRGB48 : ie24RGB)
                                                    : (first.depth == 16 ? ie16g : ie8g);
    if (!page.Allocate(width, int32_t(height), format)) return SANE_STATUS_NO_MEM;
    for (int32_t y = 0; y < int32_t(height); ++y) {
        uint8_t* row = page.GetScanline(y);
        const size_t at = size_t(y) * size_t(rowBytes);
        if (format == ie1g) {
            // The device's set bit is black; here it is white.
            const size_t bytes = size_t(width + 7) / 8;
            for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(~planes[0][at + i]);
        } else if (format == ie8g || format == ie16g) {
            std::memcpy(row, planes[0].data() + at, size_t(width) * (format == ie16g ? 2 : 1));
        } else {
            // Red, green, blue samples (interleaved or from three planes) into the bitmap's order.
            const int sampleBytes = first.depth == 16 ? 2 : 1;
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const uint8_t* sample = separate ? planes[c].data() + at + size_t(x) * sampleBytes
                                                     : planes[0].data() + at + (size_t(x) * 3 + c) * sampleBytes;
                    // ie24RGB keeps blue, green, red; ieRGB48 red, green, blue.
                    uint8_t* target = format == ie24RGB ? row + size_t(x) * 3 + (2 - c) : row + (size_t(x) * 3 + c) * 2;
                    std::memcpy(target, sample, size_t(sampleBytes));
                }
        }
    }
    return SANE_STATUS_GOOD;
}

struct TSink {
    int32_t Id;
    TIEGUID Event;
    std::shared_ptr<TWiaEventCallBack> Sink;
};

// The registered sinks, shared with the registrations so that one outliving the manager is
// harmless.
struct TSinkTable {
    std::mutex Lock;
    std::vector<TSink> Sinks;
    int32_t NextId = 1;
};

class TSaneRegistration : public IWiaEventRegistration {
public:
    TSaneRegistration(std::shared_ptr<TSinkTable> table, int32_t id) : table_(std::move(table)), id_(id) {}
    ~TSaneRegistration() override {
        std::lock_guard<std::mutex> guard(table_->Lock);
        std::erase_if(table_->Sinks, [this](const TSink& sink) { return sink.Id == id_; });
    }

private:
    std::shared_ptr<TSinkTable> table_;
    int32_t id_;
};

class TSaneDevMgr : public IWiaDevMgr {
public:

    std::unique_ptr<IWiaEventRegistration> RegisterEventCallbackInterface(
        int32_t flags, const std::string& deviceId, const TIEGUID& event,
        std::shared_ptr<TWiaEventCallBack> sink) override {
        (void)flags, (void)deviceId;
        if (!sink || !(event == WIA_EVENT_ITEM_CREATED || event == WIA_EVENT_ITEM_DELETED ||
                       event == WIA_EVENT_TREE_UPDATED))
            return nullptr;
        std::lock_guard<std::mutex> guard(table_->Lock);
        const int32_t id = table_->NextId++;
        table_->Sinks.push_back({id, event, std::move(sink)});
        return std::make_unique<TSaneRegistration>(table_, id);
    }

    std::vector<TIEWiaDeviceInfo> EnumDeviceInfo() override {
        std::vector<TIEWiaDeviceInfo> devices;
        const SANE_Device** list = nullptr;
        TSaneSession session;
        // Local devices only: no network scanner is probed.
        if (session.Started() && SaneLib().sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list != nullptr) {
            for (const SANE_Device** entry = list; *entry != nullptr; ++entry) {
                TIEWiaDeviceInfo info;
                info.DeviceId = (*entry)->name ? (*entry)->name : "";
                info.Vendor = (*entry)->vendor ? (*entry)->vendor : "";
                info.Model = (*entry)->model ? (*entry)->model : "";
                info.DeviceType = (*entry)->type ? (*entry)->type : "";
                devices.push_back(std::move(info));
            }
        }
        std::vector<std::string> ids;
        for (const TIEWiaDeviceInfo& device : devices) ids.push_back(device.DeviceId);
        if (listed_) ReportChanges(ids);
        known_ = std::move(ids);
        listed_ = true;
        return devices;
    }

    bool DeviceAvailable(const std::string& deviceId) override {
        TSaneSession session;
        SANE_Handle handle = nullptr;
        if (!session.Started() || SaneLib().sane_open(deviceId.c_str(), &handle) != SANE_STATUS_GOOD) return false;
        SaneLib().sane_close(handle);
        return true;
    }

    TIEWiaTransferResult Transfer(const std::string& deviceId, const TIEWiaTransferSettings& settings,
                                  const TIEWiaProgress& progress, const TIEWiaPageReceiver& receiver) override {
        TIEWiaTransferResult result;
        TSaneSession session;
        if (!session.Started()) {
            result.ErrorText = "The scanner layer cannot start";
            if (!session.Missing().empty()) result.ErrorText += ": " + session.Missing();
            return result;
        }
        TSaneDevice device(deviceId);
        if (device.OpenStatus() != SANE_STATUS_GOOD) {
            result.ErrorText = std::string("Cannot open scanner \"") + deviceId + "\": " + SaneLib().sane_strstatus(device.OpenStatus());
            return result;
        }
        ApplySettings(device, settings);
        for (;;) {
            SANE_Status status = SaneLib().sane_start(device.Handle());
            // An empty feeder after the first page ends the job well.
            if (status == SANE_STATUS_NO_DOCS && result.Pages > 0) break;
            TIEBitmap page;
            if (status == SANE_STATUS_GOOD) status = ReadPage(device, progress, page, result.Cancelled);
            if (status != SANE_STATUS_GOOD) {
                result.ErrorText = result.Cancelled ? "Scan cancelled" : std::string("Scan failed: ") + SaneLib().sane_strstatus(status);
                return result;
            }
            ++result.Pages;
            if (!receiver(page) || !settings.UseFeeder) break;
        }
        result.Succeeded = true;
        return result;
    }

private:
    // Devices that came (item created), devices that went (item deleted), then one tree update.
    void ReportChanges(const std::vector<std::string>& now) {
        bool changed = false;
        for (const std::string& id : now)
            if (std::find(known_.begin(), known_.end(), id) == known_.end()) {
                Fire(WIA_EVENT_ITEM_CREATED, id);
                changed = true;
            }
        for (const std::string& id : known_)
            if (std::find(now.begin(), now.end(), id) == now.end()) {
                Fire(WIA_EVENT_ITEM_DELETED, id);
                changed = true;
            }
        if (changed) Fire(WIA_EVENT_TREE_UPDATED, {});
    }

    void Fire(const TIEGUID& event, const std::string& deviceId) {
        std::vector<std::shared_ptr<TWiaEventCallBack>> sinks;
        {
            std::lock_guard<std::mutex> guard(table_->Lock);
            for (const TSink& sink : table_->Sinks)
                if (sink.Event == event) sinks.push_back(sink.Sink);
        }
        uint32_t eventType = 0;
        for (const auto& sink : sinks) sink->ImageEventCallback(event, {}, W(deviceId), {}, 0, {}, eventType, 0);
    }

    std::shared_ptr<TSinkTable> table_ = std::make_shared<TSinkTable>();
    std::vector<std::string> known_;
    bool listed_ = false;
};

}  // namespace

std::unique_ptr<IWiaDevMgr> IECreateSaneDevMgr() {
    TSaneSession probe;
    if (!probe.Started()) return nullptr;
    return std::make_unique<TSaneDevMgr>();
}
