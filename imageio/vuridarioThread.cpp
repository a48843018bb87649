// The worker thread that runs one call of the I/O component, and the component's list of them.
#include <chrono>
#include <thread>

#include "imageio/vuridario.h"

// ---------------------------------------------------------------------------------------------
// The component's thread list

void TVuridArIO::AddThread(TIEIOThread* thread) {
    // Workers unlist themselves from their own threads while other threads read the list, so every
    // access goes through threadListLock_. Execute takes the same lock to record its thread id.
    std::lock_guard<std::mutex> lock(threadListLock_);
    threadList_.Add(thread);
}

void TVuridArIO::RemoveThread(TIEIOThread* thread) {
    {
        std::lock_guard<std::mutex> lock(threadListLock_);
        threadList_.Remove(thread);
    }
    // The notify comes after the lock is released, so a thread woken in WaitThreads can take the
    // lock at once and recount the list.
    threadListChanged_.notify_all();
}

int32_t TVuridArIO::ThreadCount() const {
    std::lock_guard<std::mutex> lock(threadListLock_);
    return threadList_.Count();
}

bool TVuridArIO::InsideAsyncThread() const {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(threadListLock_);
    // The ids compared here are the ones each worker stores at the start of Execute. A listed
    // thread that has not reached Execute has not stored its id yet.
    for (TIEIOThread* thread : threadList_)
        if (thread->WorkerThreadId() == self) return true;
    return false;
}

void TVuridArIO::WaitThreads(bool abort) {
    std::unique_lock<std::mutex> lock(threadListLock_);
    for (;;) {
        // Launch lists a thread before starting it, so a listed thread may still be suspended. It
        // is started here so that the wait does not outlast a thread that would never run.
        for (TIEIOThread* thread : threadList_)
            if (thread->Suspended()) thread->Start();
        // The flag is raised on every pass, not once, because a call starting on a worker
        // (LoadFromURL, LoadFromAVI) clears it at its start.
        if (abort) AbortFlag = true;
        if (threadList_.Count() == 0) return;
        if (IsMainThread()) {
            // A worker may be waiting for the main thread (TThread::Synchronize in an event):
            // run its steps between the waits.
            threadListChanged_.wait_for(lock, std::chrono::milliseconds(10));
            // The lock is dropped while synchronized steps run, so workers can still unlist
            // themselves and record their ids meanwhile.
            lock.unlock();
            CheckSynchronize(0);
            lock.lock();
        } else {
            threadListChanged_.wait(lock);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TIEIOThread

TIEIOThread::TIEIOThread(TVuridArIO& owner, int32_t callShape)
    : TThread(true), owner_(owner), callShape_(callShape) {}

// Lists the thread with its owner, then starts it; the thread frees itself when its call is done.
TIEIOThread* TIEIOThread::Launch(std::unique_ptr<TIEIOThread> thread) {
    TIEIOThread* raw = thread.get();
    // The thread is listed before it starts. Otherwise a fast call could reach RemoveThread in
    // Execute before AddThread, and the thread would stay listed forever.
    raw->owner_.AddThread(raw);
    try {
        raw->Start();
    } catch (...) {
        // The unique_ptr still owns the thread here, so a failed start unlists it and the object
        // is deleted as the exception leaves.
        raw->owner_.RemoveThread(raw);
        throw;
    }
    // Ownership is given up only after a successful start; from then on the thread frees itself.
    thread.release();
    return raw;
}

TIEIOThread* TIEIOThread::StartFile(TVuridArIO& owner, TIEIOFileMethod method, const WideString& fileName) {
    // The shape number picks the case in Call. Each Start function must set the method field and
    // the argument fields its case reads: shape 5 reads method5_, fileArg_ and intArg_.
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 0));
    thread->method0_ = method;
    thread->fileArg_ = fileName;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartStream(TVuridArIO& owner, TIEIOStreamMethod method, TStream& stream) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 1));
    thread->method1_ = method;
    // Only the stream's address is kept, so the caller's stream must stay alive until the worker's
    // call has finished.
    thread->streamArg_ = &stream;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartFileCount(TVuridArIO& owner, TIEIOFileCountMethod method,
                                         const WideString& fileName) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 2));
    thread->method2_ = method;
    thread->fileArg_ = fileName;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartStreamCount(TVuridArIO& owner, TIEIOStreamCountMethod method, TStream& stream) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 4));
    thread->method4_ = method;
    thread->streamArg_ = &stream;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartFileFormat(TVuridArIO& owner, TIEIOFileFormatMethod method,
                                          const WideString& fileName, int32_t fileType) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 5));
    thread->method5_ = method;
    thread->fileArg_ = fileName;
    thread->intArg_ = fileType;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartStreamFormat(TVuridArIO& owner, TIEIOStreamFormatMethod method,
                                            TStream& stream, int32_t fileType) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 6));
    thread->method6_ = method;
    thread->streamArg_ = &stream;
    thread->intArg_ = fileType;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartFrame(TVuridArIO& owner, TIEIOIntMethod method, int32_t frame) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 8));
    thread->method8_ = method;
    thread->intArg_ = frame;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartMetafile(TVuridArIO& owner, TIEIOMetafileMethod method,
                                        const WideString& fileName, int32_t width, int32_t height,
                                        bool alpha) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 9));
    thread->method9_ = method;
    thread->fileArg_ = fileName;
    thread->shape9Width_ = width;
    thread->shape9Height_ = height;
    thread->shape9Alpha_ = alpha;
    return Launch(std::move(thread));
}

TIEIOThread* TIEIOThread::StartURL(TVuridArIO& owner, TIEIOURLMethod method, const WideString& url) {
    std::unique_ptr<TIEIOThread> thread(new TIEIOThread(owner, 10));
    thread->method10_ = method;
    thread->urlArg_ = url;
    return Launch(std::move(thread));
}

void TIEIOThread::Call() {
    TVuridArIO& io = owner_;
    switch (callShape_) {
        case 0: (io.*method0_)(fileArg_); break;
        case 1: (io.*method1_)(*streamArg_); break;
        // The counts these methods return are dropped; only their effects on the component remain.
        case 2: (void)(io.*method2_)(fileArg_); break;
        case 4: (void)(io.*method4_)(*streamArg_); break;
        case 5: (io.*method5_)(fileArg_, intArg_); break;
        case 6: (io.*method6_)(*streamArg_, intArg_); break;
        case 8: (io.*method8_)(intArg_); break;
        case 9: (io.*method9_)(fileArg_, shape9Width_, shape9Height_, shape9Alpha_); break;
        case 10: (io.*method10_)(urlArg_); break;
        default: break;
    }
}

void TIEIOThread::Execute() {
    {
        std::lock_guard<std::mutex> lock(owner_.threadListLock_);
        // The id is stored under the list lock because InsideAsyncThread reads it from other
        // threads under that lock.
        workerThreadId_ = std::this_thread::get_id();
    }
    try {
        Call();
    } catch (...) {
        // The failure's only trace is the owner's abort flag.
        std::lock_guard<std::mutex> lock(owner_.threadListLock_);
        owner_.AbortFlag = true;
    }
    // This is set before unlisting: once RemoveThread returns, WaitThreads can let the owner
    // finish, and nothing else will delete this thread.
    SetFreeOnTerminate(true);
    // The owner may be gone as soon as this returns: nothing touches it afterwards.
    owner_.RemoveThread(this);
}
