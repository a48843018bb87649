// Worker threads whose user-interface work runs on the main thread (Synchronize), critical
// sections, events and a locked list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "Classes.h"

// The wait time that never ends.
constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// The main thread is the one that started the program (the one that loaded this unit).
bool IsMainThread();

// Runs, on the main thread, the steps that worker threads handed over with Synchronize, waiting up
// to timeoutMs for the first when none is pending. True when a step ran. Does nothing elsewhere.
bool CheckSynchronize(uint32_t timeoutMs = 0);

// Whether a thread's Synchronize waits for the main thread now.
bool SynchronizePending();

// A function that wakes the main thread's message loop when a worker hands over a step (the
// forms layer sets it, so that the loop need not look for steps at short intervals); none by
// default. Called on the worker's thread.
void SetSynchronizeWakeUp(void (*WakeUp)());

class TThread : public TObject {
public:
    // A suspended thread starts when Start (Resume) is called.
    explicit TThread(bool createSuspended);
    // Terminates and waits for a thread that runs and does not free itself. A derived class
    // whose Execute uses its own members stops the thread in its own destructor first (those
    // members are gone by the time this one runs).
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Resume() { Start(); }
    // Asks Execute to end; Execute looks at Terminated.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Suspended() const { return suspended_; }
    bool Finished() const { return finished_; }
    bool FreeOnTerminate() const { return freeOnTerminate_; }
    // Set before the thread starts: the thread then frees itself when it ends.
    void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
    // Kept for the caller; the threads of this platform all run at normal priority.
    TThreadPriority Priority() const { return priority_; }
    void SetPriority(TThreadPriority value) { priority_ = value; }
    // Waits for the end of a started thread that does not free itself; on the main thread the
    // waiting runs the synchronised steps of all threads meanwhile.
    void WaitFor();
    // The exception that ended Execute, if any.
    std::exception_ptr FatalException() const { return fatalException_; }

    // Runs method on the main thread and waits for it; an exception it raises is raised again in
    // the calling thread. On the main thread the method runs at once.
    static void Synchronize(const std::function<void()>& method);
    static void Sleep(uint32_t milliseconds);

    // Run on the main thread (through Synchronize) after Execute, before a self-freeing thread
    // frees itself.
    TNotifyEvent OnTerminate;
    std::string ClassName() const override { return "TThread"; }

protected:
    virtual void Execute() = 0;

private:
    void Run();

    std::thread thread_;
    std::mutex startMutex_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> suspended_{true};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ended_{false};   // OnTerminate has run
    bool freeOnTerminate_ = false;
    TThreadPriority priority_ = TThreadPriority::tpNormal;
    std::exception_ptr fatalException_;
};

// A lock that the holding thread may take again.
class TCriticalSection : public TObject {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    std::string ClassName() const override { return "TCriticalSection"; }

private:
    std::recursive_mutex mutex_;
};

enum class TWaitResult { wrSignaled, wrTimeout };

// A kernel-style event: signalled by SetEvent until a wait takes it (auto-reset) or until
// ResetEvent (manual reset).
class TEvent : public TObject {
public:
    explicit TEvent(bool manualReset = false, bool initialState = false)
        : manualReset_(manualReset), signalled_(initialState) {}
    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(uint32_t timeoutMs);
    std::string ClassName() const override { return "TEvent"; }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool manualReset_;
    bool signalled_;
};

// A list of pointers guarded by its own lock: LockList gives the list while holding the lock.
template <typename T>
class TThreadList {
public:
    TList<T>& LockList() {
        lock_.Enter();
        return list_;
    }
    void UnlockList() { lock_.Leave(); }
    void Add(T* item) {
        LockList().Add(item);
        UnlockList();
    }
    void Remove(T* item) {
        LockList().Remove(item);
        UnlockList();
    }

private:
    TCriticalSection lock_;
    TList<T> list_;
};
