// Project files: both file lists and every option of the main window as XML (".fwk").
#pragma once
#include <string>

#include "rtl/SysUtils.h"

class TCustomListView;
class TGIF2SWFOptionControls;
class TSWF2GIFOptionControls;

// The start-up project and the one New Project loads.
inline constexpr const char* StartupProjectName = "config.fwk";
inline constexpr const char* DefaultProjectName = "default.fwk";

// The parts of the main window a project holds.
struct TProjectWindow {
    TGIF2SWFOptionControls& Gif;
    TSWF2GIFOptionControls& Swf;
    TCustomListView& LvGIF;
    TCustomListView& LvSWF;
    // What the output folder edits get when a project names none.
    WideString DefaultOutputFolder;
};

// Writes the project. It goes to a temporary file first and replaces FileName only when complete,
// so a failed save keeps the previous project. A failure is shown as "Error: " + reason, or only
// handed back in Error when that is given; false then.
bool SaveProject(const std::string& FileName, TProjectWindow& Window, std::string* Error = nullptr);

// Applies a project to the window; the files are appended to the lists. A missing file does
// nothing (true). A malformed file or a missing required attribute ends the load with "Error: " +
// reason (false); what was applied before stays.
bool LoadProject(const std::string& FileName, TProjectWindow& Window);

// The project commands of the tool bar and the menu. Save Project asks for a ".fwk" name
// (confirming an overwrite) and saves; Open Project asks for an existing ".fwk" file and loads
// it; New Project asks for confirmation, empties both lists and loads default.fwk from
// ProgramFolder. False when cancelled or failed. Messages are in the chosen language.
bool SaveProjectAs(TProjectWindow& Window);
bool OpenProject(TProjectWindow& Window);
bool NewProject(TProjectWindow& Window, const std::string& ProgramFolder);
