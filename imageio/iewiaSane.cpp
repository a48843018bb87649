// The scanner device manager of this platform, over SANE. SANE keeps one library-wide session,
// held only while a listing or an open runs (the first user starts it, the last one ends it), so
// that no device stays claimed between calls and each listing sees the devices attached now.
// SANE sends no device notifications: the manager compares each listing with the one before and
// reports the difference as events.
#include <sane/sane.h>

#include <algorithm>
#include <mutex>

#include "imageio/iewia.h"

namespace {

std::mutex& SessionLock() {
    static std::mutex lock;
    return lock;
}
int32_t sessionUsers = 0;

// One user of the SANE session; Started() is false when SANE could not start.
class TSaneSession {
public:
    TSaneSession() {
        std::lock_guard<std::mutex> guard(SessionLock());
        if (sessionUsers == 0) {
            SANE_Int version = 0;
            if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return;
        }
        ++sessionUsers;
        started_ = true;
    }
    ~TSaneSession() {
        if (!started_) return;
        std::lock_guard<std::mutex> guard(SessionLock());
        if (--sessionUsers == 0) sane_exit();
    }
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;
    bool Started() const { return started_; }

private:
    bool started_ = false;
};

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
        if (session.Started() && sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list != nullptr) {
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
        if (!session.Started() || sane_open(deviceId.c_str(), &handle) != SANE_STATUS_GOOD) return false;
        sane_close(handle);
        return true;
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
