// libFuzzer target for the ActionScript compiler. Every input is compiled as source through each
// entry point the movie builder offers (frame actions in SWF 8, 6 and 4 movies, button handlers
// and clip-event handlers), with an include folder and a class path holding a few files. What
// compiles is written into a movie, which the SWF reader reads back: every action list must come
// back byte for byte, every branch must land on a record boundary inside the function that holds
// it, and every block (function body, with, try) must end on a record boundary inside its parent.
// The compiler's own exceptions are the expected outcome for bad source; anything else (another
// exception, a failed check, a sanitizer report, a hang, a stack overflow) is a finding.
//
//   cmake --build build/fuzz --target ascompiler_fuzz
//   build/fuzz/ascompiler/ascompiler_fuzz -dict=ascompiler/fuzz/actionscript.dict \
//     -max_len=8192 -timeout=10 <corpus folder> ascompiler/fuzz/seeds
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ascompiler/ActionCompiler.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSprites.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFStreamReader.h"

namespace {

std::filesystem::path& FilesRoot() {
    static std::filesystem::path root;
    return root;
}

void RemoveFiles() {
    std::error_code ignored;
    if (!FilesRoot().empty()) std::filesystem::remove_all(FilesRoot(), ignored);
}

void WriteFile(const std::filesystem::path& Path, const std::string& Text) {
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Text;
}

// An include folder and a class path with a package, a class that includes a file, a cycle and a
// file that includes itself.
void MakeFiles() {
    std::string pattern = GetTempDir() + "ascompiler-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    FilesRoot() = pattern;
    std::atexit(RemoveFiles);
    const std::filesystem::path include = FilesRoot() / "include";
    WriteFile(include / "a.as", "var included = 1;\nfunction fromInclude(n) { return n + included; }\n");
    WriteFile(include / "self.as", "#include \"self.as\"\n");
    WriteFile(include / "bad.as", "x = ;\n");
    WriteFile(include / "nested.as", "#include \"a.as\"\ny = fromInclude(2);\n");
    const std::filesystem::path classes = FilesRoot() / "classes";
    WriteFile(classes / "Counter.as", "class Counter { var n = 0; function Counter() {} function bump() { return ++n; } }\n");
    WriteFile(classes / "Shape.as", "class Shape implements IDraw { var name; function Shape(n) { name = n; }\n"
                                    "  function draw() { trace(name); } }\n");
    WriteFile(classes / "IDraw.as", "interface IDraw { function draw(); }\n");
    WriteFile(classes / "geom" / "Point.as", "class geom.Point extends Shape { var x = 0; var y = 0;\n"
                                             "  function Point(a, b) { super(\"p\"); x = a; y = b; }\n"
                                             "  function get length() { return Math.sqrt(x * x + y * y); } }\n");
    WriteFile(classes / "CycleA.as", "class CycleA extends CycleB { }\n");
    WriteFile(classes / "CycleB.as", "class CycleB extends CycleA { }\n");
    WriteFile(classes / "Broken.as", "class Broken { function Broken( }\n");
    WriteFile(classes / "Including.as", "class Including {\n#include \"a.as\"\n}\n");
}

[[noreturn]] void Finding(const std::string& What) {
    std::fprintf(stderr, "ascompiler_fuzz: %s\n", What.c_str());
    std::abort();
}

// The records' byte offsets in a list read from a file; the last entry is the list's end.
// Markers the reader placed take no bytes.
struct TLayout {
    std::vector<TSWFAction*> Records;
    std::vector<int64_t> Starts;

    explicit TLayout(TSWFActionList& List) {
        int64_t at = 0;
        for (TSWFAction* action : List) {
            if (action->ActionCode == actionOffsetMarker) continue;
            Records.push_back(action);
            Starts.push_back(at);
            at += action->GetFullSize();
        }
        Starts.push_back(at);
    }
    bool IsBoundary(int64_t Offset) const {
        return std::binary_search(Starts.begin(), Starts.end(), Offset);
    }
};

// Branches and blocks of a list read back: each branch target and each block end on a record
// boundary inside the innermost function body around the record (the list itself at top level).
void CheckBranches(TSWFActionList& List, const char* Where) {
    const TLayout layout(List);
    struct TBlock {
        int64_t Start, End;
    };
    std::vector<TBlock> functions{{0, layout.Starts.back()}};
    std::vector<TBlock> blocks{{0, layout.Starts.back()}};
    for (size_t i = 0; i < layout.Records.size(); ++i) {
        const int64_t start = layout.Starts[i];
        while (functions.size() > 1 && start >= functions.back().End) functions.pop_back();
        while (blocks.size() > 1 && start >= blocks.back().End) blocks.pop_back();
        TSWFAction* action = layout.Records[i];
        if (action->ActionCode == actionByteCode) Finding(std::string(Where) + ": a record the reader kept raw");
        const int64_t end = layout.Starts[i + 1];
        auto block = [&](int64_t Size, bool Function, const char* Kind) {
            const TBlock inner{end, end + Size};
            if (!layout.IsBoundary(inner.End) || inner.End > blocks.back().End || inner.End > functions.back().End)
                Finding(std::string(Where) + ": a " + Kind + " block at " + std::to_string(start) + " of " +
                        std::to_string(Size) + " bytes ends inside a record or past its parent");
            blocks.push_back(inner);
            if (Function) functions.push_back(inner);
        };
        if (auto* jump = dynamic_cast<TSWFActionJump*>(action)) {
            const int64_t target = end + jump->BranchOffset();
            if (!layout.IsBoundary(target) || target < functions.back().Start || target > functions.back().End)
                Finding(std::string(Where) + ": the branch at " + std::to_string(start) + " goes to " +
                        std::to_string(target) + ", not to a record of its function");
        } else if (auto* function = dynamic_cast<TSWFActionDefineFunction*>(action)) {
            block(function->CodeSize(), true, "function");
        } else if (auto* function2 = dynamic_cast<TSWFActionDefineFunction2*>(action)) {
            block(function2->CodeSize(), true, "function");
        } else if (auto* with = dynamic_cast<TSWFActionWith*>(action)) {
            block(with->Size(), false, "with");
        } else if (auto* attempt = dynamic_cast<TSWFActionTry*>(action)) {
            block(int64_t(attempt->TrySize()) + attempt->CatchSize() + attempt->FinallySize(), false, "try");
        }
    }
}

// Every action list of the tags, sprites included, in the order they stand.
void CollectLists(TBasedSWFObject* Object, std::vector<TSWFActionList*>& Lists) {
    if (auto* error = dynamic_cast<TSWFByteCodeTag*>(Object))
        Finding("a tag failed to read back: " + error->ErrorText);
    if (auto* doAction = dynamic_cast<TSWFDoAction*>(Object)) Lists.push_back(&doAction->Actions());
    if (auto* button = dynamic_cast<TSWFDefineButton2*>(Object))
        for (int32_t i = 0; i < button->CondActions.Count(); ++i) Lists.push_back(button->GetCondAction(i));
    if (auto* place = dynamic_cast<TSWFPlaceObject2*>(Object)) {
        if (TSWFClipActions* clip = place->ClipActions())
            for (int32_t i = 0; i < clip->Count(); ++i) Lists.push_back(clip->GetRecord(i));
    }
    if (auto* sprite = dynamic_cast<TSWFDefineSprite*>(Object))
        for (int32_t i = 0; i < sprite->ControlTags.Count(); ++i) CollectLists(sprite->GetControlTag(i), Lists);
}

// Compiles Source into a fresh movie of Version through Entry (0 frame, 1 button, 2 clip), then
// writes the movie, reads it back and checks what comes back.
void CompileAndCheck(const std::string& Source, uint8_t Version, int Entry) {
    TFlashMovie movie(0, 0, 2000, 2000, 12, true);
    movie.SetVersion(Version);
    TBaseCompileContext& context = movie.GetCompileContext();
    context.AddIncludePath((FilesRoot() / "include").string());
    context.AddClassPath((FilesRoot() / "classes").string());

    bool compiled = false;
    switch (Entry) {
        case 0: compiled = movie.GetFrameActions().CompileFromString(Source); break;
        case 1: compiled = movie.AddButton()->CompileButtonActionsFromText(Source); break;
        default: {
            TFlashSprite* sprite = movie.AddSprite();
            compiled = movie.PlaceObject(sprite, 1)->CompileClipActionsFromText(Source);
            break;
        }
    }
    if (!compiled) {
        if (movie.GetErrorStream().Size() == 0) Finding("a compile failed without a message");
        return;
    }
    movie.ShowFrame();
    TMemoryStream file;
    try {
        movie.MakeData();
        movie.SaveToStream(file);
    } catch (const Exception& E) {
        Finding(std::string("the compiled movie cannot be written: ") + E.what());
    }
    const std::vector<uint8_t> written(file.Memory(), file.Memory() + file.Size());

    file.SetPosition(0);
    TSWFStreamReader reader(file);
    try {
        reader.ParseTags(true, true);
    } catch (const Exception& E) {
        Finding(std::string("the compiled movie cannot be read: ") + E.what());
    }
    std::vector<TSWFActionList*> lists;
    for (int32_t k = 0; k < reader.Tags.Count(); ++k) CollectLists(reader.GetTagInfo(k)->TagObject, lists);
    for (TSWFActionList* list : lists) CheckBranches(*list, "read back");

    // Written again from what was read, the movie is the same file.
    reader.MakeData();
    TMemoryStream again;
    reader.SaveToStream(again);
    const std::vector<uint8_t> rewritten(again.Memory(), again.Memory() + again.Size());
    if (rewritten != written) Finding("the movie read back is written differently");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterActionCompiler();
    MakeFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string source(reinterpret_cast<const char*>(Data), Size);
    CompileAndCheck(source, 8, 0);
    CompileAndCheck(source, 8, 1);
    CompileAndCheck(source, 8, 2);
    CompileAndCheck(source, 6, 0);
    CompileAndCheck(source, 4, 0);
    return 0;
}
