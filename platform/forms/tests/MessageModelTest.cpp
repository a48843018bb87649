// The message model: posted messages, steps from worker threads, timers on an injected clock and
// exception handling, all without a window.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FormsTestSupport.h"
#include "rtl/Threads.h"

namespace {

using formstest::VirtualClock;

// A control that records the messages it receives.
class TRecorder : public TControl {
public:
    using TControl::TControl;
    std::vector<TMessage> received;
    std::vector<std::thread::id> threads;
    std::function<void(TMessage&)> onMessage;
    void WndProc(TMessage& message) override {
        if (message.Msg < WM_USER) return TControl::WndProc(message);
        received.push_back(message);
        threads.push_back(std::this_thread::get_id());
        if (onMessage) onMessage(message);
    }
};

TEST(MessageQueue, PostedMessagesArriveInOrderOnTheMainThread) {
    TRecorder target;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&target, w] {
            for (int i = 0; i < 50; ++i) Application().PostMessage(&target, WM_USER + 1, uintptr_t(w), i);
        });
    for (auto& worker : workers) worker.join();
    Application().PostMessage(&target, WM_USER + 2, 7, -3);
    Application().ProcessMessages();

    ASSERT_EQ(target.received.size(), 201u);
    // Each worker's messages keep their order; the last one posted comes last.
    std::vector<intptr_t> next(4, 0);
    for (size_t i = 0; i < 200; ++i) {
        const TMessage& m = target.received[i];
        EXPECT_EQ(m.LParam, next[m.WParam]++);
        EXPECT_EQ(target.threads[i], std::this_thread::get_id());
    }
    EXPECT_EQ(target.received.back().Msg, WM_USER + 2u);
    EXPECT_EQ(target.received.back().LParam, -3);
}

TEST(MessageQueue, MessagesToAFreedControlAreDropped) {
    auto target = std::make_unique<TRecorder>();
    TRecorder survivor;
    Application().PostMessage(target.get(), WM_USER + 1);
    Application().PostMessage(&survivor, WM_USER + 1);
    target.reset();
    Application().ProcessMessages();   // must not touch the freed control (ASan)
    EXPECT_EQ(survivor.received.size(), 1u);
}

TEST(MessageQueue, MessagesPostedAfterTheControlWasFreedGoNowhere) {
    auto target = std::make_unique<TRecorder>();
    // The address only, as a worker that outlived the control would still hold it.
    auto stale = reinterpret_cast<uintptr_t>(target.get());
    target.reset();
    std::thread worker([stale] { Application().PostMessage(reinterpret_cast<TControl*>(stale), WM_USER + 1); });
    worker.join();
    Application().ProcessMessages();   // ASan: the freed control is not touched
}

TEST(MessageQueue, AHandlerThatPostsAgainDoesNotHoldProcessMessages) {
    TRecorder target;
    target.onMessage = [&](TMessage&) { Application().PostMessage(&target, WM_USER + 1); };
    Application().PostMessage(&target, WM_USER + 1);
    Application().ProcessMessages();
    EXPECT_GE(target.received.size(), 1u);
    target.onMessage = nullptr;
    Application().ProcessMessages();
}

TEST(MessageQueue, OnMessageSeesPostedMessagesFirstAndMayHandleThem) {
    TRecorder target;
    std::vector<uint32_t> seen;
    Application().OnMessage = [&](TMessage& m, bool& handled) {
        seen.push_back(m.Msg);
        handled = m.Msg == WM_USER + 5;
    };
    Application().PostMessage(&target, WM_USER + 5);
    Application().PostMessage(&target, WM_USER + 6);
    Application().ProcessMessages();
    Application().OnMessage = nullptr;
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 5, WM_USER + 6}));
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].Msg, WM_USER + 6u);
}

TEST(MainThreadSteps, QueuedAndSynchronizedStepsRunInProcessMessages) {
    std::atomic<int> queuedOn{0};
    std::thread::id mainId = std::this_thread::get_id();
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> synchronized{false};
    std::thread worker([&] {
        Application().Queue([&] { queuedOn = 1; ranOnMain = std::this_thread::get_id() == mainId; });
        // Synchronize waits until the main thread runs the step.
        TThread::Synchronize([&] { synchronized = std::this_thread::get_id() == mainId; });
    });
    for (int i = 0; i < 500 && !synchronized; ++i) Application().HandleMessage();
    worker.join();
    EXPECT_EQ(queuedOn, 1);
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(synchronized);
}

// An idle loop sleeps until the next timer is due, not in short rounds: the wait is the time
// left to the earliest enabled timer, at most a second.
TEST(Timers, TheIdleWaitLastsUntilTheNextTimerIsDue) {
    VirtualClock clock;
    EXPECT_EQ(Application().IdleWait(), 1000);
    TTimer slow, fast;
    slow.SetInterval(2000);
    slow.OnTimer = [](TObject*) {};
    EXPECT_EQ(Application().IdleWait(), 1000);
    fast.SetInterval(300);
    fast.OnTimer = [](TObject*) {};
    EXPECT_EQ(Application().IdleWait(), 300);
    clock.Advance(120);
    EXPECT_EQ(Application().IdleWait(), 180);
    clock.Advance(400);
    EXPECT_EQ(Application().IdleWait(), 0);
    Application().ProcessMessages();   // 220 late: the next tick keeps the cadence, at 1600
    EXPECT_EQ(Application().IdleWait(), 80);
    fast.SetEnabled(false);
    clock.Advance(1400);
    EXPECT_EQ(Application().IdleWait(), 80);
}

// A tick that comes a moment late keeps the timer's cadence (a movie played at its rate does
// not fall behind by the loop's wake-up delays); one an interval or more late starts anew.
TEST(Timers, ATickAMomentLateKeepsTheCadence) {
    VirtualClock clock;
    TTimer timer;
    std::vector<uint64_t> fired;
    timer.SetInterval(100);
    timer.OnTimer = [&](TObject*) { fired.push_back(clock.now); };
    for (const uint64_t step : {130, 70, 100, 1, 260, 99, 1}) {
        clock.Advance(step);
        Application().ProcessMessages();
    }
    // Due at 1100 (30 late), 1200, 1300, then 1400, late by 161: once at 1561, then at 1661.
    EXPECT_EQ(fired, (std::vector<uint64_t>{1130, 1200, 1300, 1561, 1661}));
}

TEST(Timers, FireOnTheInjectedClock) {
    VirtualClock clock;
    TTimer timer;
    int ticks = 0;
    timer.SetInterval(100);
    timer.OnTimer = [&](TObject*) { ++ticks; };

    clock.Advance(99);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 0);
    clock.Advance(1);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 1);
    // A late tick fires once, and the next is one interval after it.
    clock.Advance(350);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 2);
    clock.Advance(99);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 2);
    clock.Advance(1);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 3);

    // Disabled, or with interval 0, nothing fires; enabling starts a full interval.
    timer.SetEnabled(false);
    clock.Advance(1000);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 3);
    timer.SetEnabled(true);
    clock.Advance(50);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 3);
    timer.SetInterval(0);
    clock.Advance(1000);
    Application().ProcessMessages();
    EXPECT_EQ(ticks, 3);
}

TEST(Timers, ATimerFreedByAnotherTimersHandlerDoesNotFire) {
    VirtualClock clock;
    TTimer first;   // registered first, so it runs first
    auto second = std::make_unique<TTimer>();
    int secondTicks = 0;
    first.SetInterval(10);
    second->SetInterval(10);
    second->OnTimer = [&](TObject*) { ++secondTicks; };
    first.OnTimer = [&](TObject*) { second.reset(); };
    clock.Advance(10);
    Application().ProcessMessages();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(secondTicks, 0);
}

TEST(Exceptions, HandlerErrorsGoToHandleExceptionAndEAbortIsSilent) {
    VirtualClock clock;
    std::vector<std::string> reported;
    Application().OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    TRecorder target;
    target.onMessage = [](TMessage& m) {
        if (m.WParam == 1) throw EConvertError("bad number");
        throw EAbort("stopped");
    };
    Application().PostMessage(&target, WM_USER, 1);
    Application().PostMessage(&target, WM_USER, 2);
    TTimer timer;
    timer.SetInterval(5);
    timer.OnTimer = [](TObject*) { throw EInvalidOperation("timer failed"); };
    clock.Advance(5);
    Application().ProcessMessages();
    Application().OnException = nullptr;
    EXPECT_EQ(reported, (std::vector<std::string>{"bad number", "timer failed"}));
}

TEST(Exceptions, ShowExceptionShowsTheMessageInAnErrorBox) {
    auto dialogs = std::make_unique<formstest::ScriptedDialogs>();
    auto* script = dialogs.get();
    SetDialogProvider(std::move(dialogs));
    Application().SetTitle(u"Flickwright");
    Application().HandleException(nullptr, EConvertError("'x' is not a valid integer value"));
    ASSERT_EQ(script->boxes.size(), 1u);
    EXPECT_EQ(script->boxes[0].text, u"'x' is not a valid integer value.");
    EXPECT_EQ(script->boxes[0].caption, u"Flickwright");
    EXPECT_EQ(script->boxes[0].flags, MB_OK | MB_ICONSTOP);
    SetDialogProvider(nullptr);
}

}  // namespace
