// Scanner settings of the I/O components and the teardown of the scanner layer with its log.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "imageio/iemio.h"
#include "imageio/ietwain.h"
#include "imageio/vuridario.h"
#include "testsupport/TestSupport.h"

using testsupport::ReadFileText;
using testsupport::TempDir;

namespace {

// Names the scanner log for the test's lifetime.
class LogScope {
public:
    LogScope() { TWainLogFileName = dir_.File("twain.log"); }
    ~LogScope() { TWainLogFileName.clear(); }
    std::string Text() const { return ReadFileText(dir_.File("twain.log")); }
    // The messages of the log, without their date and time.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        std::istringstream lines(Text());
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(" : ");
            messages.push_back(at == std::string::npos ? line : line.substr(at + 3));
        }
        return messages;
    }
    bool Exists() const { return !testsupport::FolderEntries(dir_.Path()).empty(); }

private:
    TempDir dir_;
};

}  // namespace

TEST(TWainParams, FeederSettingsFollowTheKindOfOwner) {
    TVuridArIO io;
    TVuridArMIO mio;
    const TIETWainParams& single = io.TWainParams();
    const TIETWainParams& multi = mio.TWainParams();
    EXPECT_EQ(single.OwnerComponent(), &io);
    EXPECT_EQ(multi.OwnerComponent(), &mio);
    EXPECT_FALSE(single.UseFeeder || single.UseDuplex || single.AutoFeed);
    EXPECT_TRUE(multi.UseFeeder && multi.UseDuplex && multi.AutoFeed);
    EXPECT_DOUBLE_EQ(single.GammaValue, 2.2);
    EXPECT_DOUBLE_EQ(single.HighlightValue, -1.0);
    EXPECT_TRUE(single.ShowSourceDialog && single.BufferedTransfer && single.MemoryHandleTransfer);
    EXPECT_FALSE(single.FileTransfer || single.SourcesKnown || single.CapsKnown);
}

TEST(TWainParams, ResetEmptiesWhatADeviceFilledAndKeepsItsCapabilities) {
    TIETWainParams params(nullptr);
    const double dpi = 300;
    const int32_t bits = 8;
    params.XDpiValues.AddItem(&dpi);
    params.BitDepths.AddItem(&bits);
    params.SourceRecords.Add(std::make_unique<TObject>());
    params.SourcesKnown = params.CapsKnown = true;
    params.Frame = {1, 2, 3, 4};
    params.FeederLoaded = params.DuplexSupported = params.PaperDetectable = true;
    params.UseFeeder = true;
    params.LastErrorCode = 5;
    params.LastErrorText = "jam";
    params.Reset();
    EXPECT_EQ(params.XDpiValues.Count(), 0);
    EXPECT_EQ(params.BitDepths.Count(), 0);
    EXPECT_EQ(params.SourceRecords.Count(), 0);
    EXPECT_FALSE(params.SourcesKnown || params.CapsKnown || params.UseFeeder);
    EXPECT_EQ(params.Frame.Left, 0);
    EXPECT_EQ(params.Frame.Top, 0);
    EXPECT_EQ(params.Frame.Right, 3);   // only the first two coordinates are reset
    EXPECT_EQ(params.Frame.Bottom, 4);
    EXPECT_TRUE(params.FeederLoaded && params.DuplexSupported && params.PaperDetectable);
    EXPECT_EQ(params.LastErrorCode, 0);
    EXPECT_EQ(params.LastErrorText, "");
}

TEST(TWainTeardown, NothingLoadedWritesNothing) {
    LogScope log;
    { TVuridArIO io; }
    { TVuridArMIO mio; }
    EXPECT_FALSE(log.Exists());
}

TEST(TWainTeardown, ReleasesProxyWindowAndSourceManagerAndLogsEachStep) {
    LogScope log;
    void* module = dlopen("libz.so.1", RTLD_NOW);
    ASSERT_NE(module, nullptr);
    bool windowDestroyed = false;
    struct Window : TIETWainProxyWindow {
        bool* destroyed;
        explicit Window(bool* flag) : destroyed(flag) {}
        ~Window() override { *destroyed = true; }
    };
    TIETWainShared shared;
    shared.DSMModule = module;
    shared.DSMEntry = dlsym(module, "zlibVersion");
    shared.ProxyWindow = std::make_unique<Window>(&windowDestroyed);
    TWainTeardown(shared, 0);
    EXPECT_TRUE(windowDestroyed);
    EXPECT_EQ(shared.ProxyWindow, nullptr);
    EXPECT_EQ(shared.DSMModule, nullptr);
    EXPECT_EQ(shared.DSMEntry, nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"DestroyProxyWindow", "  DestroyProxyWindow : destroyed",
                                                        "IETW_UnloadSourceManager",
                                                        "  IETW_UnloadSourceManager : Unload OK"}));
}

TEST(TWainTeardown, WithoutForceTheLayerIsKeptForLaterUse) {
    LogScope log;
    int placeholder = 0;
    TIETWainShared shared;
    shared.DSMModule = &placeholder;   // never unloaded here
    shared.ProxyWindow = std::make_unique<TIETWainProxyWindow>();
    TIETWainRecord record;
    record.State = 2;
    record.Shared = &shared;
    record.DSMModule = shared.DSMModule;
    EXPECT_TRUE(IETW_UnloadSourceManager(record, false));
    EXPECT_EQ(record.DSMModule, nullptr);
    EXPECT_EQ(shared.DSMModule, &placeholder);
    DestroyProxyWindow(record, false);
    EXPECT_NE(shared.ProxyWindow, nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "IETW_UnloadSourceManager", "  IETW_UnloadSourceManager not Unloaded, for future uses",
                                  "DestroyProxyWindow", "  DestroyProxyWindow : not destroyed, for future uses"}));
    shared.DSMModule = nullptr;
}

TEST(TWainLog, LineFormatAndWriteFailure) {
    {
        LogScope log;
        TWainLog("hello");
        TWainLog("again");
        const std::string text = log.Text();
        // "<date> <time> : message" per line.
        EXPECT_NE(text.find(" : hello\n"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 9), " : again\n");
        EXPECT_EQ(log.Messages().size(), 2u);
    }
    TWainLogFileName = "/nonexistent-folder/twain.log";
    EXPECT_THROW(TWainLog("lost"), EInOutError);
    TWainLogFileName.clear();
    EXPECT_NO_THROW(TWainLog("nobody listens"));
}
