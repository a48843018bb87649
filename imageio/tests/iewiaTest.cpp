// Scanner device access: device events reported to the owner, and the SANE device manager run
// against SANE's own test backend in a private configuration, so that no real device is probed.
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "imageio/iemio.h"
#include "imageio/iewia.h"
#include "imageio/vuridario.h"
#include "loaders/LibSane.h"
#include "testsupport/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteFileText;

// The test backend reads each scan in a thread of its own and cancels that thread when the
// scan's last byte has been read, at times before the thread has freed its buffer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

// The test backend's reader thread asks for asynchronous cancellation, so a cancel can stop it in
// the middle of malloc with the allocator's lock held, and the next allocation of any thread then
// waits forever (seen now and then under the sanitizers). The test program keeps every thread's
// cancellation deferred, so the reader stops at its next write or read, where no lock is held.
// The program exports this symbol (see imageio/CMakeLists.txt), so the backend's call comes here.
extern "C" int pthread_setcanceltype(int type, int* oldType) {
    using TSetCancelType = int (*)(int, int*);
    static const auto next = reinterpret_cast<TSetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    (void)type;
    return next(PTHREAD_CANCEL_DEFERRED, oldType);
}

namespace {

// Keeps the test backend loaded for the whole run (SANE unloads its backends whenever it stops),
// so that what it leaks is still known by its library's name when the run ends.
void PinTestBackend() {
    Dl_info info{};
    const TLibSane* sane = LoadLibSane();
    if (sane == nullptr || dladdr(reinterpret_cast<void*>(sane->sane_init), &info) == 0 || info.dli_fname == nullptr)
        return;
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "sane/libsane-test.so.1";
    dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
}

// SANE reads the folder named by SANE_CONFIG_DIR once per process, so every test shares one
// folder, named before SANE first starts; dll.conf is read again at each start.
const TempDir& SaneFolder() {
    static TempDir folder;
    static const bool named = (setenv("SANE_CONFIG_DIR", folder.Path().c_str(), 1), PinTestBackend(), true);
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
    TIEWiaTransferResult Transfer(const std::string&, const TIEWiaTransferSettings&, const TIEWiaProgress&,
                                  const TIEWiaPageReceiver&) override {
        return {};
    }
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

// ---------------------------------------------------------------------------------------------
// Transfers from SANE's test backend. Its test.conf sets the picture and the defaults; the
// transfer settings of the TIEWia set colours, resolution and area.

namespace {

// test.conf for one device with the given extra lines (later keys win). Every setting is written:
// the backend stays loaded for the whole run, and keeps what an earlier file set but this one
// leaves out.
std::string TestConf(const std::string& extra) {
    return "number_of_devices 1\nmode Gray\ndepth 8\nhand-scanner false\nthree-pass false\n"
           "three-pass-order RGB\nresolution 50\ntest-picture \"Solid black\"\ninvert-endianess false\n"
           "read-limit false\nread-delay false\nread-status-code \"Default\"\nfuzzy-parameters false\n"
           "ppl-loss 0\nnon-blocking false\nselect-fd false\nenable-test-options false\n"
           "tl_x 0\ntl_y 0\nbr_x 80\nbr_y 100\n" +
           extra;
}

// A TIEWia connected to the test backend's first device, made once SANE is configured.
struct TestScanner {
    explicit TestScanner(const std::string& extra)
        : configured((ConfigureSane("test\n", TestConf(extra)), true)) {
        EXPECT_EQ(wia.FillDevicesInfo(), 1);
        EXPECT_TRUE(wia.ConnectToDevice(0));
    }
    bool configured;
    TIEWia wia{nullptr};
};

// Every pixel of the bitmap as red, green, blue.
std::vector<TRGB> PixelsOf(TIEBitmap& bitmap) {
    std::vector<TRGB> pixels;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) pixels.push_back(bitmap.GetPixelAsRGB(x, y));
    return pixels;
}

// What scanimage, SANE's own front end, reads from the same configuration: a PNM file's
// size and its pixels (8-bit gray, 24-bit colour or 1-bit), or no size when it is not installed.
struct PnmImage {
    int32_t Width = 0, Height = 0;
    std::vector<TRGB> Pixels;
};
PnmImage ScanImage(const std::string& options) {
    PnmImage image;
    if (!testsupport::HaveTool("scanimage")) return image;
    const TempDir folder;
    const std::string file = folder.File("scan.pnm");
    std::string output;
    if (testsupport::RunCommand("SANE_CONFIG_DIR='" + SaneFolder().Path() + "' scanimage -d test:0 --format=pnm " +
                                    options + " > '" + file + "'",
                                &output) != 0) {
        ADD_FAILURE() << output;
        return image;
    }
    const testsupport::Bytes bytes = testsupport::ReadFile(file);
    // Header: magic, width, height and (but for P4) the maximum, separated by blanks and
    // comment lines.
    size_t at = 0;
    auto number = [&]() {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#'))
            if (bytes[at++] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
        int32_t value = 0;
        while (at < bytes.size() && std::isdigit(bytes[at])) value = value * 10 + (bytes[at++] - '0');
        return value;
    };
    const char kind = char(bytes.at(1));
    at = 2;
    image.Width = number();
    image.Height = number();
    if (kind != '4') number();
    ++at;
    // scanimage writes the device's rows whole, with the bytes of pixels a device leaves unused.
    const size_t pixelBytes = kind == '4' ? size_t(image.Width + 7) / 8 : size_t(image.Width) * (kind == '6' ? 3 : 1);
    const size_t rowBytes = image.Height > 0 ? (bytes.size() - at) / size_t(image.Height) : 0;
    EXPECT_GE(rowBytes, pixelBytes);
    EXPECT_EQ(bytes.size() - at, rowBytes * size_t(image.Height));
    for (int32_t y = 0; y < image.Height; ++y)
        for (int32_t x = 0; x < image.Width; ++x) {
            const uint8_t* row = bytes.data() + at + size_t(y) * rowBytes;
            if (kind == '4') {
                const uint8_t level = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;   // a set bit is black
                image.Pixels.push_back(TRGB{level, level, level});
            } else if (kind == '5') {
                image.Pixels.push_back(TRGB{row[x], row[x], row[x]});
            } else {
                image.Pixels.push_back(TRGB{row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
            }
        }
    return image;
}

}  // namespace

TEST(WiaSaneTransfer, ScansTheTestPicturesWithTheAskedColoursResolutionAndArea) {
    const struct Case {
        const char* picture;
        TIEWiaColorMode colours;
        int32_t dpi;
        TIEWiaArea area;
        TIEPixelFormat format;
        int32_t width, height;
        const char* scanimageOptions;
        const char* conf = "";   // further test.conf lines
    } cases[] = {
        // 127 dots per inch are 5 pixels per millimetre; the test backend keeps whole millimetres.
        {"Solid white", ieWiaGray, 127, {0, 0, 20, 10}, ie8g, 100, 50,
         "--mode Gray --depth 8 --resolution 127 -l 0 -t 0 -x 20 -y 10"},
        {"Solid black", ieWiaBlackWhite, 127, {10, 10, 20, 30}, ie1g, 50, 100,
         "--mode Gray --depth 1 --resolution 127 -l 10 -t 10 -x 10 -y 20"},
        {"Color pattern", ieWiaColor, 127, {0, 0, 30, 14}, ie24RGB, 150, 70,
         "--mode Color --depth 8 --resolution 127 -l 0 -t 0 -x 30 -y 14"},
        {"Grid", ieWiaGray, 127, {0, 0, 40, 40}, ie8g, 200, 200,
         "--mode Gray --depth 8 --resolution 127 -l 0 -t 0 -x 40 -y 40"},
        // A hand-held device tells its height only by ending (the test backend's is 11 by 17 cm
        // whatever the area); a device whose rows are longer than their pixels.
        {"Grid", ieWiaGray, 127, {0, 0, 20, 10}, ie8g, 550, 850,
         "--mode Gray --depth 8 --resolution 127 -l 0 -t 0 -x 20 -y 10", "hand-scanner true\n"},
        {"Color pattern", ieWiaColor, 127, {0, 0, 20, 10}, ie24RGB, 93, 50,
         "--mode Color --depth 8 --resolution 127 -l 0 -t 0 -x 20 -y 10", "ppl-loss 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.conf);
        TestScanner scanner(std::string("test-picture \"") + c.picture + "\"\n" + c.conf);
        scanner.wia.Settings.ColorMode = c.colours;
        scanner.wia.Settings.Resolution = c.dpi;
        scanner.wia.Settings.Area = c.area;
        TIEBitmap bitmap;
        ASSERT_TRUE(scanner.wia.Transfer(bitmap)) << scanner.wia.LastError();
        EXPECT_TRUE(scanner.wia.LastError().empty());
        EXPECT_EQ(bitmap.GetPixelFormat(), c.format);
        EXPECT_EQ(bitmap.GetWidth(), c.width);
        EXPECT_EQ(bitmap.GetHeight(), c.height);
        const std::vector<TRGB> pixels = PixelsOf(bitmap);
        const std::string picture = c.picture;
        if (picture == "Solid white" || picture == "Solid black") {
            const uint8_t level = picture == "Solid white" ? 255 : 0;
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                                    [&](const TRGB& p) { return p == TRGB{level, level, level}; }));
        } else {
            // A pattern has more than one colour; scanimage tells which pixel has which.
            EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels[0]), std::ptrdiff_t(pixels.size()));
        }
        const PnmImage reference = ScanImage(c.scanimageOptions);
        if (reference.Width == 0) continue;
        EXPECT_EQ(reference.Width, bitmap.GetWidth());
        EXPECT_EQ(reference.Height, bitmap.GetHeight());
        EXPECT_TRUE(reference.Pixels == pixels);
    }
}

TEST(WiaSaneTransfer, ThreePassColourMakesTheSameImageAsOnePass) {
    TIEBitmap onePass, threePass;
    for (auto [extra, bitmap] : {std::pair{"", &onePass}, std::pair{"three-pass true\nthree-pass-order BGR\n", &threePass}}) {
        TestScanner scanner(std::string("test-picture \"Color pattern\"\n") + extra);
        scanner.wia.Settings.ColorMode = ieWiaColor;
        scanner.wia.Settings.Resolution = 40;
        ASSERT_TRUE(scanner.wia.Transfer(*bitmap)) << scanner.wia.LastError();
    }
    ASSERT_EQ(threePass.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(threePass.GetWidth(), onePass.GetWidth());
    EXPECT_EQ(threePass.GetHeight(), onePass.GetHeight());
    EXPECT_TRUE(PixelsOf(threePass) == PixelsOf(onePass));
}

TEST(WiaSaneTransfer, SixteenBitGrayKeepsItsSamples) {
    TestScanner scanner("test-picture \"Solid white\"\ndepth 16\n");
    scanner.wia.Settings.Resolution = 20;
    TIEBitmap bitmap;
    ASSERT_TRUE(scanner.wia.Transfer(bitmap)) << scanner.wia.LastError();
    ASSERT_EQ(bitmap.GetPixelFormat(), ie16g);
    const auto* row = reinterpret_cast<const uint16_t*>(bitmap.GetScanline(bitmap.GetHeight() - 1));
    EXPECT_EQ(row[0], 0xFFFF);
    EXPECT_EQ(row[bitmap.GetWidth() - 1], 0xFFFF);
}

TEST(WiaSaneTransfer, FeederPagesGoToTheReceiverUntilItStops) {
    TestScanner scanner("test-picture \"Solid white\"\n");
    scanner.wia.Settings.Resolution = 10;
    scanner.wia.Settings.UseFeeder = true;
    std::vector<int32_t> widths;
    EXPECT_EQ(scanner.wia.TransferPages([&](TIEBitmap& page) {
        widths.push_back(page.GetWidth());
        return widths.size() < 3;
    }), 3);
    EXPECT_EQ(widths, (std::vector<int32_t>{31, 31, 31}));
    EXPECT_TRUE(scanner.wia.LastError().empty());
    // Left to run, the feeder empties and the job ends well.
    int32_t pages = 0;
    EXPECT_GT(scanner.wia.TransferPages([&](TIEBitmap&) { return ++pages < 100; }), 1);
    EXPECT_LT(pages, 100);
    EXPECT_TRUE(scanner.wia.LastError().empty());
    // Without the feeder there is one page.
    scanner.wia.Settings.UseFeeder = false;
    EXPECT_EQ(scanner.wia.TransferPages([](TIEBitmap&) { return true; }), 1);
}

TEST(WiaSaneTransfer, FailuresLeaveTheBitmapAloneAndSayWhy) {
    TIEBitmap bitmap;
    bitmap.Allocate(3, 2, ie8g);
    auto unchanged = [&] { return bitmap.GetWidth() == 3 && bitmap.GetHeight() == 2 && bitmap.GetPixelFormat() == ie8g; };
    {
        // A device status the test backend is told to report.
        TestScanner scanner("read-status-code \"SANE_STATUS_JAMMED\"\n");
        EXPECT_FALSE(scanner.wia.Transfer(bitmap));
        EXPECT_TRUE(unchanged());
        EXPECT_NE(scanner.wia.LastError().find("jammed"), std::string::npos) << scanner.wia.LastError();
    }
    {
        // The progress callback stops the scan.
        TestScanner scanner("");
        std::vector<int32_t> seen;
        scanner.wia.ProgressCallback = [&](int32_t percent) {
            seen.push_back(percent);
            return percent < 30;
        };
        EXPECT_FALSE(scanner.wia.Transfer(bitmap));
        EXPECT_TRUE(unchanged());
        EXPECT_EQ(scanner.wia.LastError(), "Scan cancelled");
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(seen.back(), 30);
    }
    {
        // The listed device is gone by the time of the scan.
        ConfigureSane("test\n", TestConf("number_of_devices 2\n"));
        TIEWia wia(nullptr);
        ASSERT_EQ(wia.FillDevicesInfo(), 2);
        ASSERT_TRUE(wia.ConnectToDevice(1));
        ConfigureSane("test\n", TestConf(""));
        EXPECT_FALSE(wia.Transfer(bitmap));
        EXPECT_TRUE(unchanged());
        EXPECT_NE(wia.LastError().find("test:1"), std::string::npos) << wia.LastError();
        EXPECT_EQ(wia.TransferPages([](TIEBitmap&) { return true; }), 0);
    }
    {
        // No device selected, and no device manager at all.
        ConfigureSane("", "");
        TIEWia wia(nullptr);
        EXPECT_EQ(wia.FillDevicesInfo(), 0);
        EXPECT_FALSE(wia.Transfer(bitmap));
        EXPECT_EQ(wia.LastError(), "No scanner device selected");
        DevMgrScope scope(MakeNone);
        TIEWia none(nullptr);
        EXPECT_FALSE(none.Transfer(bitmap));
        EXPECT_EQ(none.LastError(), "No scanner device manager");
        EXPECT_TRUE(unchanged());
    }
}
