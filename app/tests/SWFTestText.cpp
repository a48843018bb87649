/*
 * Turns parsed movies into text the tests can compare, and writes movies for them to convert.
 * ActionsText prints one action a line, its name followed by its operands. Frames walks a tag list
 * and files each DoAction's text, label, removed depth and placed depth under the frame it belongs
 * to, with ShowFrame tags splitting the frames. MakeMovie builds a movie with one rectangle a
 * frame and saves it. ScopedFileSizeLimit lowers the file size limit while it lives and restores
 * the old limit and SIGXFSZ handler when destroyed.
 */
#include "SWFTestText.h"

#include <csignal>
#include <sstream>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsPush.h"
#include "swf/SWFStrings.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsShapes.h"

// Offset markers are skipped, so there is one line per action the file holds. Operands follow the
// name after a space and are comma separated: a push of the string a and the integer 3 ends in '
// "a", int 3'.
std::string ActionsText(const TSWFActionList& Actions) {
    std::ostringstream out;
    for (int i = 0; i < Actions.Count(); ++i) {
        const TSWFAction* action = Actions.GetAction(i);
        // Branch targets the reader marks are no actions of the file.
        if (dynamic_cast<const TSWFOffsetMarker*>(action)) continue;
        out << ActionNameByCode(action->ActionCode, false);
        if (auto* push = dynamic_cast<const TSWFActionPush*>(action)) {
            for (int v = 0; v < push->GetValueCount(); ++v) {
                const TPushValueInfo* value = push->GetValueInfo(v);
                out << (v ? ", " : " ");
                switch (value->ValueType) {
                case pvString: out << '"' << value->Value.AsString() << '"'; break;
                case pvInteger: out << "int " << value->Value.AsInteger(); break;
                case pvDouble: out << "double " << value->Value.AsString(); break;
                case pvConstant8:
                // A constant-pool reference prints as C and its index, whichever width it was
                // stored in.
                case pvConstant16: out << "C" << value->Value.AsInteger(); break;
                default: out << "type" << int(value->ValueType) << " " << value->Value.AsString();
                }
            }
        } else if (auto* pool = dynamic_cast<const TSWFActionConstantPool*>(action)) {
            for (int s = 0; s < pool->Constants.Count(); ++s) out << (s ? ", " : " ") << pool->Constants[s];
        } else if (auto* url = dynamic_cast<const TSWFActionGetUrl*>(action)) {
            out << " \"" << url->URL << "\", \"" << url->Target << '"';
        } else if (auto* url2 = dynamic_cast<const TSWFActionGetURL2*>(action)) {
            out << " " << url2->LoadTargetFlag << url2->LoadVariablesFlag << int(url2->SendVarsMethod);
        } else if (auto* label = dynamic_cast<const TSWFActionGoToLabel*>(action)) {
            out << " \"" << label->Label << '"';
        } else if (auto* jump = dynamic_cast<const TSWFActionJump*>(action)) {
            out << " " << jump->BranchOffset();
        } else if (auto* function = dynamic_cast<const TSWFActionDefineFunction*>(action)) {
            out << " \"" << function->FunctionName << "\" " << function->CodeSize();
        }
        out << "\n";
    }
    return out.str();
}

std::vector<TFrameSummary> Frames(const TObjectList<TSWFTagInfo>& Tags) {
    // Starts with one open frame, so tags before the first ShowFrame belong to frame 0. An empty
    // tag list leaves just that entry, which the pop_back below removes, giving no frames.
    std::vector<TFrameSummary> frames(1);
    for (int t = 0; t < Tags.Count(); ++t) {
        const TSWFTagInfo* info = Tags.Items(t);
        // The reference is taken anew for each tag because emplace_back can move the vector's
        // items.
        TFrameSummary& frame = frames.back();
        switch (info->TagCode) {
        // Tag 1 is ShowFrame: it closes the current frame and opens the next one.
        case 1: frames.emplace_back(); break;
        case 12: frame.Actions.push_back(ActionsText(static_cast<TSWFDoAction*>(info->TagObject)->Actions())); break;
        case 43: frame.Label = static_cast<TSWFFrameLabel*>(info->TagObject)->Name; break;
        case 28: frame.Removed.push_back(static_cast<TSWFRemoveObject2*>(info->TagObject)->Depth); break;
        case 26:
        case 70: frame.Placed.push_back(static_cast<TSWFBasedPlaceObject*>(info->TagObject)->Depth); break;
        default: break;
        }
    }
    frames.pop_back();   // what follows the last ShowFrame (the End tag)
    return frames;
}

std::string MakeMovie(const testsupport::TempDir& Dir, const std::string& Name, int Width, int Height, int Frames,
                      float Rate, bool Compressed, const std::string& Script, int Version) {
    // The stage is given in twips, 20 to a pixel: 320 x 240 becomes 6400 x 4800.
    TFlashMovie movie(0, 0, Width * 20, Height * 20, Rate, false);
    if (Version) movie.SetVersion(Version);
    movie.SetSystemCoord(true);
    movie.SetCompressed(Compressed);
    if (!Script.empty()) {
        EXPECT_TRUE(movie.GetFrameActions().CompileFromString(Script)) << Name;
    }
    const TSWFRGBARec colors[] = {MakeSWFRGBA(255, 0, 0, 255), MakeSWFRGBA(0, 255, 0, 255), MakeSWFRGBA(0, 0, 255, 255)};
    for (int f = 0; f < Frames; ++f) {
        // Depth 1 is cleared before the next rectangle goes there; frame 0 has nothing to remove.
        if (f > 0) movie.RemoveObject(1, nullptr);
        TFlashShape* shape = movie.AddRectangle(0, 0, Width, Height);
        // Colours cycle with the frame index: frame 4 gets 4 % 3 = 1, green.
        shape->SetSolidFill(colors[f % 3]);
        movie.PlaceObject(shape, 1);
        movie.ShowFrame();
    }
    movie.MakeData();
    const std::string path = Dir.File(Name);
    movie.SaveToFile(path);
    return path;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t Bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    OldSoft_ = limit.rlim_cur;
    OldHard_ = limit.rlim_max;
    // SIGXFSZ is ignored before the limit drops, so a write past it fails with EFBIG instead of
    // ending the process.
    OldHandler_ = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit read above stays, so the destructor can raise
    // the soft one back.
    limit.rlim_cur = rlim_t(Bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    const rlimit limit{rlim_t(OldSoft_), rlim_t(OldHard_)};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, OldHandler_);
}
