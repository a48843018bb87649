// Optional anti-aliased drawing: the library is started on first use when the machine has it,
// and a small registry of start and end procedures orders start-up and shut-down, so that the
// drawing library is shut down only after the picture class that uses it is unregistered.
#pragma once
#include <functional>
#include <vector>

class TnbUnitsLoader {
public:
    using TProc = std::function<void()>;
    ~TnbUnitsLoader() { RunUnitEndProcs(); }
    // Runs the start procedure at once; the end procedure is kept for the end.
    void AddUnitProcs(const TProc& start, TProc end, const void* endId);
    // Runs and forgets the end procedure registered under endId.
    void DropUnitProc(const void* endId);
    // The end procedures, last added first.
    void RunUnitEndProcs();

private:
    struct EndProc {
        TProc proc;
        const void* id;
    };
    std::vector<EndProc> endProcs_;
    bool started_ = false;
};

TnbUnitsLoader& UnitsLoader();

// Starts the library once; true when it is started.
bool LoadGDIPlus();
bool GDIPlusAvailable();
void ShutdownGDIPlusLibrary();
