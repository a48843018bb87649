// Movies for the tests: reading produced movies back (action lists as text, one action a line, and
// the tags of the main timeline grouped by frame) and a generated movie to convert.
#pragma once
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

// Writes Dir/Name: a movie of one full-stage rectangle per frame, red, green, blue in turn.
std::string MakeMovie(const testsupport::TempDir& Dir, const std::string& Name, int Width = 320, int Height = 240,
                      int Frames = 3, float Rate = 12);
