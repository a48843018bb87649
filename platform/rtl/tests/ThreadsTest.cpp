// Worker threads: steps handed to the main thread, errors carried back, self-freeing threads,
// events with time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "rtl/Threads.h"

namespace {

// Runs body on its thread; frees itself at the end when asked to.
class TLambdaThread : public TThread {
public:
    // Passes true to the base and sets the free flag in the constructor; every test calls Start
    // only after construction, so body_ is in place before Execute can run.
    TLambdaThread(std::function<void(TLambdaThread&)> body, bool freeOnTerminate)
        : TThread(true), body_(std::move(body)) {
        SetFreeOnTerminate(freeOnTerminate);
    }
    // Stops the thread before body_ goes.
    ~TLambdaThread() override {
        // Terminate sets the flag that Terminated() reports, which looping bodies poll; WaitFor
        // then blocks until Execute has returned, so the body no longer runs.
        Terminate();
        WaitFor();
    }
    using TThread::Synchronize;

protected:
    // Hands the thread itself to the body so a loop can poll Terminated().
    void Execute() override { body_(*this); }

private:
    std::function<void(TLambdaThread&)> body_;
};

// Counted by the wake-up hook installed in SynchronizeWakesTheMainLoop.
std::atomic<int> wakeUps{0};

bool PumpUntil(const std::function<bool()>& done) {
    // At most 4000 calls of CheckSynchronize(5), each of which runs queued steps on the calling
    // thread; the final done() check still reports success that arrives after the last call.
    for (int i = 0; i < 4000 && !done(); ++i) CheckSynchronize(5);
    return done();
}

}  // namespace

// A step handed over wakes the main thread's loop (which may be asleep in the window system),
// once a step.
TEST(Threads, SynchronizeWakesTheMainLoop) {
    // The hook is installed before the thread starts, so the step's wake-up cannot be missed.
    SetSynchronizeWakeUp([] { ++wakeUps; });
    wakeUps = 0;
    std::atomic<bool> ran{false};
    TLambdaThread thread([&](TLambdaThread&) { TThread::Synchronize([&] { ran = true; }); }, false);
    thread.Start();
    // Synchronize blocks the worker until the main thread runs the step, so the step only runs
    // while the main thread pumps.
    EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
    thread.WaitFor();
    // Removed before the check so later tests do not bump the counter.
    SetSynchronizeWakeUp(nullptr);
    // One step handed over gives exactly one wake-up.
    EXPECT_EQ(wakeUps, 1);
}

TEST(Threads, SynchronizeRunsOnTheMainThreadAndCarriesErrorsBack) {
    ASSERT_TRUE(IsMainThread());
    std::atomic<bool> ranOnMain{false};
    std::string caught;
    TLambdaThread thread(
        [&](TLambdaThread&) {
            TThread::Synchronize([&] { ranOnMain = IsMainThread(); });
            try {
                // The exception thrown inside the step on the main thread is rethrown to the
                // worker from Synchronize.
                TThread::Synchronize([] { throw EConvertError("from the main thread"); });
            } catch (const EConvertError& e) {
                caught = e.what();
            }
            // An exception leaving Execute ends the thread and is kept as FatalException instead
            // of reaching the test.
            throw EInvalidOp("ends the thread");
        },
        false);
    thread.Start();
    thread.WaitFor();   // runs the steps meanwhile
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(caught, "from the main thread");
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EInvalidOp);
    EXPECT_TRUE(thread.Finished());
}

TEST(Threads, SelfFreeingThreadEndsThroughOnTerminateOnTheMainThread) {
    std::atomic<bool> terminatedOnMain{false};
    std::atomic<bool> done{false};
    TEvent go;
    // Allocated with new and never deleted here, because free-on-terminate is set.
    auto* thread = new TLambdaThread([&](TLambdaThread&) { go.WaitFor(INFINITE); }, true);
    thread->OnTerminate = [&](TObject*) {
        terminatedOnMain = IsMainThread();
        done = true;
    };
    thread->Start();
    // The body is still blocked on go and nothing is queued yet, so no step runs.
    EXPECT_FALSE(CheckSynchronize(20));
    go.SetEvent();
    // OnTerminate only runs while the main thread pumps.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(terminatedOnMain);
}

TEST(Threads, EventsResetByTheirWait) {
    TEvent automatic;
    // An automatic event is cleared by the wait that sees it: one SetEvent gives one signaled
    // wait, and the next wait times out.
    EXPECT_EQ(automatic.WaitFor(0), TWaitResult::wrTimeout);
    automatic.SetEvent();
    EXPECT_EQ(automatic.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(automatic.WaitFor(1), TWaitResult::wrTimeout);

    // A manual event stays signaled through any number of waits until ResetEvent.
    TEvent manual(true);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);

    TEvent wake;
    // Whether the other thread sets the event before or during the wait, the INFINITE wait returns
    // signaled.
    std::thread signaller([&] { wake.SetEvent(); });
    EXPECT_EQ(wake.WaitFor(INFINITE), TWaitResult::wrSignaled);
    signaller.join();
}

// A thread destroyed while it runs is stopped and waited for.
TEST(Threads, DestroyingARunningThreadTerminatesIt) {
    std::atomic<int> rounds{0};
    {
        TLambdaThread thread(
            [&](TLambdaThread& self) {
                while (!self.Terminated()) {
                    ++rounds;
                    TThread::Sleep(1);
                }
            },
            false);
        thread.Start();
        while (rounds == 0) TThread::Sleep(1);
    }
    // The destructor has already run at the end of the block, so the loop must have stopped and
    // rounds no longer changes.
    const int after = rounds;
    TThread::Sleep(5);
    EXPECT_EQ(rounds, after);
}
