// What the files of the multi-image view share beyond its header: the loader thread, the record
// of one background load and a scoped hold of the view's critical section.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "imageio/vuridario.h"
#include "imageview/vuridarmview.h"
#include "rtl/Threads.h"

// A caption as drawn in a cell width pixels wide: while it is wider, side 0 drops characters at
// its end (the candidates are the caption without its last 2, 3, ... characters and "..."),
// side 1 at its beginning ("..." and the caption without its first 1, 2, ... characters); the
// last candidate stays when the next would be empty.
WideString IEShortenCaption(TCanvas& canvas, const WideString& caption, int32_t width, int32_t side);

// Holds a critical section for the life of the object.
class TIELockGuard {
public:
    explicit TIELockGuard(TCriticalSection& lock) : lock_(lock) { lock_.Enter(); }
    ~TIELockGuard() { lock_.Leave(); }
    TIELockGuard(const TIELockGuard&) = delete;
    TIELockGuard& operator=(const TIELockGuard&) = delete;

private:
    TCriticalSection& lock_;
};

// One background load: the I/O component, the bitmap it loads into and, once it reported, the
// reduced copy to store. Tag: the image index while it runs, -1 once its result was handled, -2
// once cancelled. The component is declared last so that it goes first: its destructor waits
// for its load thread, which may still be reporting into this record.
struct TVuridArMView::TLoader {
    std::unique_ptr<TIEBitmap> Bitmap;
    std::unique_ptr<TIEBitmap> Reduced;
    int32_t Tag = -1;
    bool Reported = false;   // the load thread has called back
    std::unique_ptr<TVuridArIO> IO;
};

// The loader thread of one view: starts queued loads while fewer than ThreadPoolSize run, and
// waits for a wake-up when there is nothing to do. A wake-up given while it is busy is kept by
// the event, so none is lost between its last look at the lists and its wait.
class TIEStarter : public TThread {
public:
    explicit TIEStarter(TVuridArMView& view) : TThread(true), view_(view) {}
    ~TIEStarter() override;
    // Starts the thread on first use, then signals it.
    void Wake();
    std::string ClassName() const override { return "TIEStarter"; }

protected:
    void Execute() override;

private:
    TVuridArMView& view_;
    TEvent wake_{false, false};
    std::mutex startLock_;
};
