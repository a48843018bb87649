// libFuzzer target for project files: each input is loaded as a project into the main window's
// option controls and lists. Whatever the load applied must save, the saved project must load into
// a fresh window without a message, and saving that window again must give the same file. A
// message box is the expected outcome for a bad file; anything else (an exception, a failed
// check, a sanitizer report, a hang) is a finding.
//   cmake --build build/fuzz --target project_file_fuzz
//   build/fuzz/app/project_file_fuzz -max_len=16384 <corpus folder> app/fuzz/seeds/project
#include <memory>
#include <string>
#include <vector>

#include "app/GIF2SWFOptionControls.h"
#include "app/Preloader.h"
#include "app/Project.h"
#include "app/SWF2GIFOptionControls.h"
#include "app/fuzz/AppFuzzFolder.h"
#include "controls/UniComCtrls.h"
#include "controls/UniExtCtrls.h"

namespace {

appfuzz::TQuietDialogs* dialogs = nullptr;

struct TWindow {
    std::vector<std::unique_ptr<TPreloaderTemplate>> Templates = LoadPreloaderTemplates(FW_PRELOADER_DIR);
    TUniPanel Panel;
    TGIF2SWFOptionControls Gif{Panel, Templates, u"/out/"};
    TSWF2GIFOptionControls Swf{Panel, u"/out/"};
    TUniListView* LvGIF = new TUniListView(&Panel);
    TUniListView* LvSWF = new TUniListView(&Panel);
    TProjectWindow Project{Gif, Swf, *LvGIF, *LvSWF, u"/home/user/output/"};
};

void Save(TWindow& Window, const std::filesystem::path& Path) {
    std::string error;
    if (!SaveProject(Path.string(), Window.Project, &error)) appfuzz::Finding("a loaded project does not save: " + error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dialogs = &appfuzz::Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::filesystem::path input = appfuzz::Root() / "input.fwk", saved = appfuzz::Root() / "saved.fwk",
                                again = appfuzz::Root() / "again.fwk";
    appfuzz::WriteBytes(input, Data, Size);
    {
        TWindow window;
        (void)LoadProject(input.string(), window.Project);
        Save(window, saved);
    }
    TWindow fresh;
    const int boxes = dialogs->Boxes;
    if (!LoadProject(saved.string(), fresh.Project) || dialogs->Boxes != boxes)
        appfuzz::Finding("a saved project does not load again");
    Save(fresh, again);
    if (appfuzz::ReadBytes(saved) != appfuzz::ReadBytes(again)) appfuzz::Finding("a project saves differently once loaded");
    return 0;
}
