// Reading produced movies back for the tests: action lists as text, one action a line, and the
// tags of the main timeline grouped by frame.
#pragma once
#include <string>
#include <vector>

#include "swf/SWFObjectsActions.h"
#include "swf/SWFStreamReader.h"

std::string ActionsText(const TSWFActionList& Actions);

struct TFrameSummary {
    std::string Label;                 // the frame label, empty when none
    std::vector<std::string> Actions;  // the text of each DoAction of the frame
    std::vector<int> Removed;          // depths removed in the frame
    std::vector<int> Placed;           // depths placed in the frame
};
// One entry per frame of a tag list (the main timeline or a sprite's).
std::vector<TFrameSummary> Frames(const TObjectList<TSWFTagInfo>& Tags);
