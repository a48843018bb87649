// Scanner device access: device events reported to the owner, and the SANE device manager run
// against SANE's own test backend in a private configuration, so that no real device is probed.
#include <gtest/gtest.h>

#include "imageio/iemio.h"
#include "imageio/iewia.h"
#include "imageio/vuridario.h"
#include "testsupport/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteFileText;

namespace {

// SANE reads the folder named by SANE_CONFIG_DIR once per process, so every test shares one
// folder, named before SANE first starts; dll.conf is read again at each start.
const TempDir& SaneFolder() {
    static TempDir folder;
    static const bool named = (setenv("SANE_CONFIG_DIR", folder.Path().c_str(), 1), true);
    (void)named;
    return folder;
}

// The configuration: dll.conf names only the given backends (none: no device at all).
void ConfigureSane(const std::string& backends, const std::string& testConf) {
    const TempDir& folder = SaneFolder();
    WriteFileText(folder.File("dll.conf"), backends);
    WriteFileText(folder.File("test.conf"), testConf);
}

// A device manager of the test's own that lists the devices it is told to.
struct FakeDevMgr : IWiaDevMgr {
    std::vector<std::pair<TIEGUID, std::shared_ptr<TWiaEventCallBack>>> sinks;
    std::unique_ptr<IWiaEventRegistration> RegisterEventCallbackInterface(
        int32_t, const std::string&, const TIEGUID& event, std::shared_ptr<TWiaEventCallBack> sink) override {
        sinks.emplace_back(event, sink);
        return std::make_unique<IWiaEventRegistration>();
    }
    std::vector<TIEWiaDeviceInfo> EnumDeviceInfo() override { return {}; }
    bool DeviceAvailable(const std::string&) override { return false; }
};
FakeDevMgr* lastFake = nullptr;
std::unique_ptr<IWiaDevMgr> MakeFake() {
    auto manager = std::make_unique<FakeDevMgr>();
    lastFake = manager.get();
    return manager;
}
std::unique_ptr<IWiaDevMgr> MakeNone() { return nullptr; }

class DevMgrScope {
public:
    explicit DevMgrScope(TIECreateWiaDevMgrFunction create) : saved_(IECreateWiaDevMgr) { IECreateWiaDevMgr = create; }
    ~DevMgrScope() { IECreateWiaDevMgr = saved_; }

private:
    TIECreateWiaDevMgrFunction saved_;
};

}  // namespace

TEST(Wia, RegistersOneSinkPerDeviceEventAndReportsTheKind) {
    DevMgrScope scope(MakeFake);
    TIEWia wia(nullptr);
    EXPECT_TRUE(IEOleInitialized);
    ASSERT_EQ(lastFake->sinks.size(), 3u);
    EXPECT_EQ(lastFake->sinks[0].first, WIA_EVENT_ITEM_CREATED);
    EXPECT_EQ(lastFake->sinks[1].first, WIA_EVENT_ITEM_DELETED);
    EXPECT_EQ(lastFake->sinks[2].first, WIA_EVENT_TREE_UPDATED);

    std::vector<TObject*> senders;
    wia.OnTreeChanged = [&](TObject* sender) { senders.push_back(sender); };
    uint32_t eventType = 0;
    const struct {
        TIEGUID event;
        uint8_t kind;
        size_t fired;
    } cases[] = {{WIA_EVENT_TREE_UPDATED, 1, 1}, {WIA_EVENT_ITEM_CREATED, 2, 2}, {WIA_EVENT_ITEM_DELETED, 3, 3},
                 {CLSID_WiaDevMgr, 3, 3}};   // another event changes nothing
    for (const auto& c : cases) {
        EXPECT_EQ(lastFake->sinks[0].second->ImageEventCallback(c.event, {}, {}, {}, 0, {}, eventType, 0), 0);
        EXPECT_EQ(wia.TreeChangeKind, c.kind);
        EXPECT_EQ(senders.size(), c.fired);
    }
    EXPECT_EQ(senders.back(), &wia);
}

TEST(Wia, SinksOutlivingTheirObjectReportNothing) {
    DevMgrScope scope(MakeFake);
    std::shared_ptr<TWiaEventCallBack> sink;
    {
        TIEWia wia(nullptr);
        wia.OnTreeChanged = [](TObject*) { FAIL() << "event after destruction"; };
        sink = lastFake->sinks[0].second;
    }
    uint32_t eventType = 0;
    EXPECT_EQ(sink->ImageEventCallback(WIA_EVENT_TREE_UPDATED, {}, {}, {}, 0, {}, eventType, 0), 0);
}

TEST(Wia, WithoutDeviceManagerThereAreNoRegistrationsOrDevices) {
    DevMgrScope scope(MakeNone);
    TIEWia wia(nullptr);
    EXPECT_EQ(wia.DevMgr(), nullptr);
    EXPECT_EQ(wia.RegistrationCount(), 0);
    EXPECT_EQ(wia.FillDevicesInfo(), 0);
    EXPECT_FALSE(wia.ConnectToDevice(0));
}

TEST(WiaSane, NoConfiguredBackendMeansNoDevice) {
    ConfigureSane("", "");
    TIEWia wia(nullptr);
    ASSERT_NE(wia.DevMgr(), nullptr);
    EXPECT_EQ(wia.RegistrationCount(), 3);
    EXPECT_EQ(wia.FillDevicesInfo(), 0);
    EXPECT_FALSE(wia.ConnectToDevice(0));
}

TEST(WiaSane, ListsAndOpensTheTestBackendsDevices) {
    ConfigureSane("test\n", "number_of_devices 2\n");
    TVuridArIO io;
    TIEWia& wia = io.GetWIA();
    EXPECT_EQ(&io.GetWIA(), &wia);
    EXPECT_EQ(wia.Owner(), &io);
    ASSERT_EQ(wia.FillDevicesInfo(), 2);
    EXPECT_EQ(wia.DevicesInfo(0).DeviceId, "test:0");
    EXPECT_EQ(wia.DevicesInfo(1).DeviceId, "test:1");
    EXPECT_EQ(wia.DevicesInfo(0).DeviceType, "virtual device");
    EXPECT_FALSE(wia.DevicesInfo(0).Vendor.empty());
    EXPECT_TRUE(wia.ConnectToDevice(1));
    EXPECT_EQ(wia.CurrentDeviceIndex, 1);
    EXPECT_FALSE(wia.ConnectToDevice(2));
    EXPECT_EQ(wia.CurrentDeviceIndex, 1);
    // The same devices listed again change nothing.
    int32_t events = 0;
    wia.OnTreeChanged = [&](TObject*) { ++events; };
    EXPECT_EQ(wia.FillDevicesInfo(), 2);
    EXPECT_EQ(events, 0);
    // The progress callback reports through the component and stops once it aborts.
    std::vector<int32_t> reported;
    io.OnProgress = [&](TObject*, int32_t percent) { reported.push_back(percent); };
    EXPECT_TRUE(wia.ProgressCallback(40));
    io.AbortFlag = true;
    EXPECT_FALSE(wia.ProgressCallback(50));
    EXPECT_EQ(reported, (std::vector<int32_t>{40, 50}));
}

TEST(WiaSane, DevicesThatComeAndGoAreReportedAsEvents) {
    ConfigureSane("test\n", "number_of_devices 1\n");
    TIEWia wia(nullptr);
    std::vector<uint8_t> kinds;
    wia.OnTreeChanged = [&](TObject* sender) {
        EXPECT_EQ(sender, &wia);
        kinds.push_back(wia.TreeChangeKind);
    };
    EXPECT_EQ(wia.FillDevicesInfo(), 1);
    EXPECT_TRUE(kinds.empty());   // the first listing is no change
    ConfigureSane("test\n", "number_of_devices 3\n");
    EXPECT_EQ(wia.FillDevicesInfo(), 3);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{2, 2, 1}));   // two devices created, then the tree
    kinds.clear();
    ConfigureSane("", "");
    EXPECT_EQ(wia.FillDevicesInfo(), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{3, 3, 3, 1}));
    EXPECT_FALSE(wia.ConnectToDevice(0));
}

TEST(WiaSane, MultiImageComponentHasItsOwnDeviceAccess) {
    ConfigureSane("test\n", "number_of_devices 1\n");
    TVuridArMIO mio;
    TIEWia& wia = mio.GetWIA();
    EXPECT_EQ(wia.Owner(), &mio);
    EXPECT_EQ(wia.FillDevicesInfo(), 1);
    std::vector<int32_t> reported;
    mio.OnProgress = [&](TObject*, int32_t percent) { reported.push_back(percent); };
    EXPECT_TRUE(wia.ProgressCallback(10));
    mio.AbortFlag = true;
    EXPECT_FALSE(wia.ProgressCallback(20));
    EXPECT_EQ(reported, (std::vector<int32_t>{10, 20}));
}
