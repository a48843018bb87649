#include "Threads.h"

#include <chrono>
#include <deque>

namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

// One step handed to the main thread; the worker waits for `done`.
struct TSyncStep {
    const std::function<void()>* method = nullptr;
    std::exception_ptr error;
    bool done = false;
};

struct TSyncQueue {
    std::mutex mutex;
    std::condition_variable arrived;   // a step was queued (the main thread waits on it)
    std::condition_variable finished;  // a step was run (workers wait on it)
    std::deque<TSyncStep*> steps;
};

TSyncQueue& SyncQueue() {
    // Never destroyed: threads may still hand over steps while the program ends.
    static TSyncQueue* queue = new TSyncQueue;
    return *queue;
}

std::atomic<void (*)()>& SynchronizeWakeUp() {
    static std::atomic<void (*)()> wakeUp{nullptr};
    return wakeUp;
}

}  // namespace

void SetSynchronizeWakeUp(void (*WakeUp)()) { SynchronizeWakeUp() = WakeUp; }

bool IsMainThread() { return std::this_thread::get_id() == mainThreadId; }

bool SynchronizePending() {
    TSyncQueue& queue = SyncQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return !queue.steps.empty();
}

bool CheckSynchronize(uint32_t timeoutMs) {
    if (!IsMainThread()) return false;
    TSyncQueue& queue = SyncQueue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    if (queue.steps.empty() && timeoutMs > 0) {
        const auto ready = [&] { return !queue.steps.empty(); };
        if (timeoutMs == INFINITE)
            queue.arrived.wait(lock, ready);
        else
            queue.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    bool ran = false;
    while (!queue.steps.empty()) {
        TSyncStep* step = queue.steps.front();
        queue.steps.pop_front();
        lock.unlock();
        try {
            (*step->method)();
        } catch (...) {
            step->error = std::current_exception();
        }
        lock.lock();
        step->done = true;
        queue.finished.notify_all();
        ran = true;
    }
    return ran;
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    TSyncStep step;
    step.method = &method;
    TSyncQueue& queue = SyncQueue();
    {
        std::unique_lock<std::mutex> lock(queue.mutex);
        queue.steps.push_back(&step);
        queue.arrived.notify_all();
        // The loop is woken outside the lock: what wakes it may look at the queue.
        if (void (*wakeUp)() = SynchronizeWakeUp().load()) {
            lock.unlock();
            wakeUp();
            lock.lock();
        }
        queue.finished.wait(lock, [&] { return step.done; });
    }
    if (step.error) std::rethrow_exception(step.error);
}

void TThread::Sleep(uint32_t milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TThread::TThread(bool createSuspended) {
    if (!createSuspended) Start();
}

TThread::~TThread() {
    if (thread_.joinable()) {
        Terminate();
        WaitFor();
    }
}

void TThread::Start() {
    std::lock_guard<std::mutex> lock(startMutex_);
    if (!suspended_) return;
    suspended_ = false;
    thread_ = std::thread([this] { Run(); });
}

// Runs on the thread. The start lock makes sure thread_ is set before a self-freeing thread
// detaches it.
void TThread::Run() {
    { std::lock_guard<std::mutex> lock(startMutex_); }
    if (!terminated_) {
        try {
            Execute();
        } catch (...) {
            fatalException_ = std::current_exception();
        }
    }
    finished_ = true;
    if (OnTerminate) {
        try {
            Synchronize([this] { OnTerminate(this); });
        } catch (...) {
            if (!fatalException_) fatalException_ = std::current_exception();
        }
    }
    if (freeOnTerminate_) {
        thread_.detach();
        delete this;
        return;
    }
    ended_ = true;
}

void TThread::WaitFor() {
    if (!thread_.joinable() || freeOnTerminate_ || std::this_thread::get_id() == thread_.get_id())
        return;
    // The thread may still hand steps (its OnTerminate among them) to the main thread.
    if (IsMainThread())
        while (!ended_) CheckSynchronize(5);
    thread_.join();
}

void TEvent::SetEvent() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    condition_.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

TWaitResult TEvent::WaitFor(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [&] { return signalled_; };
    if (timeoutMs == INFINITE)
        condition_.wait(lock, ready);
    else if (!condition_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return TWaitResult::wrTimeout;
    if (!manualReset_) signalled_ = false;
    return TWaitResult::wrSignaled;
}
