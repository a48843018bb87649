/*
 * Keeps a process-wide registry of start and end procedures, plus the started state of the drawing
 * library. The registry runs each start procedure at once and stacks its end procedure. At
 * destruction it runs the stacked end procedures, last added first, but only if some start
 * procedure ran. The drawing library is started at most once through a function-local static state
 * and is shut down only if it was started.
 */
#include "navbar/nbGDIPlusAPI.h"

#include <algorithm>

#include "graphics/GdiPlus.h"
#include "graphics/Graphics.h"

void TnbUnitsLoader::AddUnitProcs(const TProc& start, TProc end, const void* endId) {
    if (start) {
        start();
        started_ = true;
    }
    // The id lets DropUnitProc run and remove one end procedure early. Duplicate ids are not
    // refused, and the first match wins.
    if (end) endProcs_.push_back({std::move(end), endId});
}

void TnbUnitsLoader::DropUnitProc(const void* endId) {
    auto it = std::find_if(endProcs_.begin(), endProcs_.end(), [&](const EndProc& p) { return p.id == endId; });
    if (it == endProcs_.end()) return;
    // The procedure is removed before it runs, so calling DropUnitProc from inside it cannot find
    // it again.
    TProc proc = std::move(it->proc);
    endProcs_.erase(it);
    proc();
}

// If no start procedure ever ran, the stacked end procedures are discarded without running.
void TnbUnitsLoader::RunUnitEndProcs() {
    if (started_)
        while (!endProcs_.empty()) {
            // Popped before running, so an end procedure that adds or drops procedures does not
            // upset the loop.
            TProc proc = std::move(endProcs_.back().proc);
            endProcs_.pop_back();
            proc();
        }
    started_ = false;
    endProcs_.clear();
}

namespace {
struct GDIPlusState {
    bool loaded = false;
    bool tried = false;
    uintptr_t token = 0;
};
GDIPlusState& State() {
    static GDIPlusState state;
    return state;
}
}  // namespace

TnbUnitsLoader& UnitsLoader() {
    // The picture registry is made first, so that it still exists when the loader's end
    // procedures unregister from it at exit.
    (void)TPicture::GraphicClassForExtension("");
    static TnbUnitsLoader loader;
    return loader;
}

bool LoadGDIPlus() {
    GDIPlusState& s = State();
    if (s.loaded) return true;
    if (!GdiPlusModuleAvailable()) return false;
    GdiplusStartupInput input;
    input.SuppressBackgroundThread = true;
    input.SuppressExternalCodecs = false;
    // The token is needed by GdiplusShutdown. A failed start leaves loaded false, so a later call
    // tries again.
    s.loaded = GdiplusStartup(&s.token, &input, nullptr) == GpStatus::Ok;
    return s.loaded;
}

bool GDIPlusAvailable() { return LoadGDIPlus(); }

void ShutdownGDIPlusLibrary() {
    GDIPlusState& s = State();
    if (!s.loaded) return;
    GdiplusShutdown(s.token);
    s.loaded = false;
}
