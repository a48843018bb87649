// Asynchronous calls of the I/O component: a call handed to a worker thread runs to completion
// there, reports through the view's window or the events, can be aborted, turns an exception into
// the abort flag, and the component waits for its workers before it goes away. Every wait here
// is on an event the worker signals; nothing depends on timing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "imageio/vuridario.h"
#include "imageview/vuridarview.h"

namespace {

// How long a test waits for a worker's event before it gives up (a hang guard, not a measure).
constexpr uint32_t kGuardMs = 60000;

// What the "loader" below saw and did. It lives outside the component so that a worker still
// running while the component is destroyed never touches freed members.
struct LoadState {
    std::thread::id loadThread;
    bool sawInsideAsync = false;
    std::atomic<int32_t> rowsDone{0};
    TEvent reachedGate{true, false};
    TEvent gate{true, false};
};

// A component with one file "loader" that follows the common frame of the I/O operations: hand
// off to a worker when asynchronous, clear the abort flag, make the progress record, check the
// bitmap, run the "codec" (fills an 8 x 8 image row by row), update the view, finish. The file
// name picks the codec's behaviour: "bad" data, "throw", or "gated" (waits at row 4).
class TestIO : public TVuridArIO {
public:
    explicit TestIO(LoadState& state) : state_(state) {}
    // A descendant whose calls use its own members waits for its workers before they go.
    ~TestIO() override { WaitThreads(false); }

    void Load(const WideString& fileName) {
        if (ShouldRunAsync()) {
            TIEIOThread::StartFile(*this, static_cast<TIEIOFileMethod>(&TestIO::Load), fileName);
            return;
        }
        TIEFinishWorkGuard finish(*this);
        AbortFlag = false;
        TProgressRec progress = MakeProgress();
        if (!MakeConsistentBitmap(0)) return;
        state_.loadThread = std::this_thread::get_id();
        state_.sawInsideAsync = InsideAsyncThread();
        IOParams().ResetInfo();
        if (fileName == u"throw") throw EReadError(SReadError);
        TIEBitmap& bitmap = *IEBitmap();
        bitmap.Allocate(8, 8, ie8g);
        progress.Factor = 100.0 / 8;
        for (int32_t row = 0; row < 8 && !*progress.Aborting; ++row) {
            if (row == 4 && fileName == u"gated") {
                state_.reachedGate.SetEvent();
                state_.gate.WaitFor(kGuardMs);
            }
            std::memset(bitmap.GetScanline(row), 200, size_t(bitmap.GetRowLen()));
            state_.rowsDone = row + 1;
            progress.Counter = row + 1;
            progress.OnProgress(progress.Sender, int32_t(progress.Counter * progress.Factor));
        }
        if (fileName == u"bad") *progress.Aborting = true;   // a codec that meets bad data
        EnsureDpi();
        IOParams().FileName = fileName;
        IOParams().FileType = 99;
        UpdateAttached();
    }

private:
    LoadState& state_;
};

// Records the events of a component; finished is signalled by OnFinishWork.
struct EventLog {
    std::mutex mutex;
    std::vector<int32_t> percents;
    int32_t finishCount = 0;
    std::thread::id finishThread;
    TEvent finished{true, false};

    void Attach(TVuridArIO& io) {
        io.OnProgress = [this](TObject*, int32_t percent) {
            std::lock_guard<std::mutex> lock(mutex);
            percents.push_back(percent);
        };
        io.OnFinishWork = [this](TObject*) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++finishCount;
                finishThread = std::this_thread::get_id();
            }
            finished.SetEvent();
        };
    }
};

bool Ascending(const std::vector<int32_t>& values) {
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[i - 1]) return false;
    return true;
}

// Collects the messages that workers post to view windows; installed for one test.
struct PostedMessages {
    struct Message {
        TIEView* view;
        uint32_t id;
        uintptr_t wParam;
    };
    static inline std::mutex mutex;
    static inline std::vector<Message> messages;
    static inline TEvent finished{true, false};

    static bool Post(TIEView& view, uint32_t message, uintptr_t wParam, intptr_t) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back({&view, message, wParam});
        }
        if (message == IEM_FINISHWORK) finished.SetEvent();
        return true;
    }

    TIEPostViewMessageFunction saved = IEPostViewMessage;
    PostedMessages() {
        messages.clear();
        finished.ResetEvent();
        IEPostViewMessage = Post;
    }
    ~PostedMessages() { IEPostViewMessage = saved; }
};

// A component that loads into a view's image on a worker, with its events logged.
struct AsyncLoad {
    TVuridArView view;
    LoadState state;
    TestIO io{state};
    EventLog log;
    AsyncLoad() {
        io.SetAttachedVuridAr(&view);
        io.SetRunAsync(true);
        log.Attach(io);
    }
};

bool AllBytes(TIEBitmap& bitmap, uint8_t value) {
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            if (bitmap.GetScanline(y)[x] != value) return false;
    return true;
}

}  // namespace

TEST(IOThread, AsynchronousLoadRunsToCompletionOnAWorker) {
    AsyncLoad load;
    auto& [view, state, io, log] = load;

    io.Load(u"good");
    ASSERT_EQ(log.finished.WaitFor(kGuardMs), TWaitResult::wrSignaled);
    io.WaitThreads(false);

    EXPECT_EQ(io.ThreadCount(), 0);
    EXPECT_NE(state.loadThread, std::this_thread::get_id());
    EXPECT_TRUE(state.sawInsideAsync);
    EXPECT_FALSE(io.InsideAsyncThread());
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileName, u"good");
    EXPECT_EQ(io.IOParams().FileType, 99);
    // The worker filled the view's own image, and without a window the events ran on it.
    ASSERT_EQ(view.GetIEBitmap()->GetWidth(), 8);
    EXPECT_TRUE(AllBytes(*view.GetIEBitmap(), 200));
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.finishCount, 1);
    EXPECT_EQ(log.finishThread, state.loadThread);
    ASSERT_FALSE(log.percents.empty());
    EXPECT_TRUE(Ascending(log.percents));
    EXPECT_EQ(log.percents.back(), 100);
}

TEST(IOThread, WorkerPostsProgressFinishAndRepaintToTheViewWindow) {
    PostedMessages posted;
    AsyncLoad load;
    auto& [view, state, io, log] = load;

    io.Load(u"good");
    ASSERT_EQ(PostedMessages::finished.WaitFor(kGuardMs), TWaitResult::wrSignaled);
    io.WaitThreads(false);

    // The events are the view's to fire on its own thread: none ran on the worker.
    EXPECT_EQ(log.finishCount, 0);
    EXPECT_TRUE(log.percents.empty());
    std::vector<int32_t> percents;
    int32_t finishes = 0, repaints = 0;
    for (const auto& message : PostedMessages::messages) {
        EXPECT_EQ(message.view, &view);
        if (message.id == IEM_PROGRESS) percents.push_back(int32_t(message.wParam));
        if (message.id == IEM_FINISHWORK) ++finishes;
        if (message.id == IEM_UPDATE) ++repaints;
    }
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(PostedMessages::messages.back().id, IEM_FINISHWORK);
    ASSERT_GE(percents.size(), 8u);
    EXPECT_TRUE(Ascending(percents));
    EXPECT_EQ(percents.back(), 100);
}

TEST(IOThread, ComponentOwningItsBitmapRunsSynchronouslyEvenWhenAsynchronous) {
    PostedMessages posted;   // installed, but outside a worker nothing is posted
    LoadState state;
    TestIO io(state);
    io.SetRunAsync(true);
    EventLog log;
    log.Attach(io);
    io.Load(u"good");
    EXPECT_EQ(state.loadThread, std::this_thread::get_id());
    EXPECT_FALSE(state.sawInsideAsync);
    EXPECT_EQ(log.finishCount, 1);
    EXPECT_EQ(log.finishThread, std::this_thread::get_id());
    EXPECT_TRUE(PostedMessages::messages.empty());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 8);
}

TEST(IOThread, BadDataAndExceptionsEndInTheAbortFlag) {
    for (const WideString name : {u"bad", u"throw"}) {
        AsyncLoad load;
        auto& [view, state, io, log] = load;
        io.Load(name);
        // OnFinishWork still arrives after a failure, and the list is empty afterwards.
        ASSERT_EQ(log.finished.WaitFor(kGuardMs), TWaitResult::wrSignaled) << A(name);
        io.WaitThreads(false);
        EXPECT_TRUE(io.AbortFlag) << A(name);
        EXPECT_EQ(io.ThreadCount(), 0);
        EXPECT_EQ(log.finishCount, 1);
    }
}

TEST(IOThread, CallerStopsARunningLoadThroughTheAbortFlag) {
    TVuridArView view;
    LoadState state;
    TestIO io(state);
    io.SetAttachedVuridAr(&view);
    io.SetRunAsync(true);
    io.Load(u"gated");
    ASSERT_EQ(state.reachedGate.WaitFor(kGuardMs), TWaitResult::wrSignaled);
    EXPECT_EQ(io.ThreadCount(), 1);

    io.AbortFlag = true;   // the caller asks to stop; the codec sees it at its next row
    state.gate.SetEvent();
    io.WaitThreads(true);

    EXPECT_EQ(io.ThreadCount(), 0);
    EXPECT_TRUE(io.AbortFlag);
    EXPECT_EQ(state.rowsDone.load(), 5);   // the row in progress finished, no further row began
}

TEST(IOThread, DestroyingTheComponentWaitsForItsWorker) {
    TVuridArView view;
    LoadState state;
    auto io = std::make_unique<TestIO>(state);
    io->SetAttachedVuridAr(&view);
    io->SetRunAsync(true);
    std::atomic<bool> finished{false};
    io->OnFinishWork = [&](TObject*) { finished = true; };
    io->Load(u"gated");
    ASSERT_EQ(state.reachedGate.WaitFor(kGuardMs), TWaitResult::wrSignaled);

    // Another thread opens the gate; whenever that happens, the destructor must not return
    // before the worker has finished its call and left the list.
    TEvent* gate = &state.gate;
    std::thread opener([gate] { gate->SetEvent(); });
    io.reset();
    EXPECT_TRUE(finished.load());
    opener.join();
}

TEST(IOThread, TwoComponentsLoadInParallel) {
    TVuridArView viewA, viewB;
    LoadState stateA, stateB;
    TestIO ioA(stateA), ioB(stateB);
    ioA.SetAttachedVuridAr(&viewA);
    ioB.SetAttachedVuridAr(&viewB);
    ioA.SetRunAsync(true);
    ioB.SetRunAsync(true);
    ioA.Load(u"gated");
    ioB.Load(u"gated");
    // Both workers stand at their gates at the same time: they run in parallel.
    ASSERT_EQ(stateA.reachedGate.WaitFor(kGuardMs), TWaitResult::wrSignaled);
    ASSERT_EQ(stateB.reachedGate.WaitFor(kGuardMs), TWaitResult::wrSignaled);
    EXPECT_EQ(ioA.ThreadCount(), 1);
    EXPECT_EQ(ioB.ThreadCount(), 1);
    stateA.gate.SetEvent();
    stateB.gate.SetEvent();
    ioA.WaitThreads(false);
    ioB.WaitThreads(false);
    EXPECT_EQ(ioA.ThreadCount(), 0);
    EXPECT_EQ(ioB.ThreadCount(), 0);
    EXPECT_TRUE(AllBytes(*viewA.GetIEBitmap(), 200));
    EXPECT_TRUE(AllBytes(*viewB.GetIEBitmap(), 200));
}

namespace {

// Records which call shape reached the component and with which arguments.
class ShapeIO : public TVuridArIO {
public:
    struct Call {
        int32_t shape = -1;
        WideString text;
        TStream* stream = nullptr;
        int32_t a = 0, b = 0;
        bool flag = false;
    };
    void File(const WideString& name) { Record({0, name}); }
    void Stream(TStream& stream) { Record({1, {}, &stream}); }
    int32_t FileCount(const WideString& name) { Record({2, name}); return 5; }
    int32_t StreamCount(TStream& stream) { Record({4, {}, &stream}); return 5; }
    void FileFormat(const WideString& name, int32_t type) { Record({5, name, nullptr, type}); }
    void StreamFormat(TStream& stream, int32_t type) { Record({6, {}, &stream, type}); }
    void Frame(int32_t frame) { Record({8, {}, nullptr, frame}); }
    void Metafile(const WideString& name, int32_t w, int32_t h, bool alpha) { Record({9, name, nullptr, w, h, alpha}); }
    void URL(const WideString& url) { Record({10, url}); }

    void Record(Call call) {
        last = call;
        inside = InsideAsyncThread();
    }
    Call last;
    bool inside = false;
};

}  // namespace

TEST(IOThread, EveryCallShapeReachesItsMethodWithItsArguments) {
    TMemoryStream stream;
    using Starter = std::function<void(ShapeIO&)>;
    struct Case {
        Starter start;
        ShapeIO::Call expected;
    };
    const Case cases[] = {
        {[](ShapeIO& io) { TIEIOThread::StartFile(io, static_cast<TIEIOFileMethod>(&ShapeIO::File), u"f"); },
         {0, u"f"}},
        {[&](ShapeIO& io) { TIEIOThread::StartStream(io, static_cast<TIEIOStreamMethod>(&ShapeIO::Stream), stream); },
         {1, {}, &stream}},
        {[](ShapeIO& io) {
             TIEIOThread::StartFileCount(io, static_cast<TIEIOFileCountMethod>(&ShapeIO::FileCount), u"g");
         },
         {2, u"g"}},
        {[&](ShapeIO& io) {
             TIEIOThread::StartStreamCount(io, static_cast<TIEIOStreamCountMethod>(&ShapeIO::StreamCount), stream);
         },
         {4, {}, &stream}},
        {[](ShapeIO& io) {
             TIEIOThread::StartFileFormat(io, static_cast<TIEIOFileFormatMethod>(&ShapeIO::FileFormat), u"h", 8);
         },
         {5, u"h", nullptr, 8}},
        {[&](ShapeIO& io) {
             TIEIOThread::StartStreamFormat(io, static_cast<TIEIOStreamFormatMethod>(&ShapeIO::StreamFormat),
                                            stream, 3);
         },
         {6, {}, &stream, 3}},
        {[](ShapeIO& io) { TIEIOThread::StartFrame(io, static_cast<TIEIOIntMethod>(&ShapeIO::Frame), 17); },
         {8, {}, nullptr, 17}},
        {[](ShapeIO& io) {
             TIEIOThread::StartMetafile(io, static_cast<TIEIOMetafileMethod>(&ShapeIO::Metafile), u"m", -1, 40, true);
         },
         {9, u"m", nullptr, -1, 40, true}},
        {[](ShapeIO& io) { TIEIOThread::StartURL(io, static_cast<TIEIOURLMethod>(&ShapeIO::URL), u"http://x/"); },
         {10, u"http://x/"}},
    };
    for (const Case& c : cases) {
        ShapeIO io;
        c.start(io);
        io.WaitThreads(false);
        const int32_t shape = c.expected.shape;
        EXPECT_EQ(io.last.shape, shape);
        EXPECT_EQ(io.last.text, c.expected.text) << shape;
        EXPECT_EQ(io.last.stream, c.expected.stream) << shape;
        EXPECT_EQ(io.last.a, c.expected.a) << shape;
        EXPECT_EQ(io.last.b, c.expected.b) << shape;
        EXPECT_EQ(io.last.flag, c.expected.flag) << shape;
        EXPECT_TRUE(io.inside) << shape;
        EXPECT_FALSE(io.AbortFlag) << shape;
    }
}
