// Movies for the tests: reading produced movies back (action lists as text, one action a line, and
// the tags of the main timeline grouped by frame) and a generated movie to convert.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "swf/SWFObjectsActions.h"
#include "swf/SWFStreamReader.h"
#include "testsupport/TestSupport.h"

std::string ActionsText(const TSWFActionList& Actions);

struct TFrameSummary {
    std::string Label;                 // the frame label, empty when none
    std::vector<std::string> Actions;  // the text of each DoAction of the frame
    std::vector<int> Removed;          // depths removed in the frame
    std::vector<int> Placed;           // depths placed in the frame
};
// One entry per frame of a tag list (the main timeline or a sprite's).
std::vector<TFrameSummary> Frames(const TObjectList<TSWFTagInfo>& Tags);

// Writes Dir/Name: a movie of one full-stage rectangle per frame, red, green, blue in turn; with
// Script, of SWF Version, whose first frame runs that script.
std::string MakeMovie(const testsupport::TempDir& Dir, const std::string& Name, int Width = 320, int Height = 240,
                      int Frames = 3, float Rate = 12, bool Compressed = false, const std::string& Script = "",
                      int Version = 0);

// While it lives, the process writes no file beyond Bytes: a write past it fails (EFBIG) as on a
// full disk, instead of ending the process.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(uint64_t Bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    uint64_t OldSoft_, OldHard_;
    void (*OldHandler_)(int);
};
