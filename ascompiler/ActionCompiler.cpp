#include "ascompiler/ActionCompiler.h"

#include <set>

#include "ascompiler/ActionCompilerLex.h"
#include "ascompiler/ActionCompilerYacc.h"
#include "ascompiler/ConstPool.h"
#include "ascompiler/ParseTreeDecl.h"
#include "ascompiler/ParseTreeStmt.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSprites.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"

namespace {

// The clip events and button transitions whose action lists are finished after a compile.
constexpr int ButtonTransitionCount = 9;
constexpr int ClipEventIndexCount = 19;

// Restores the current context that was set before a nested use of this one.
class TContextScope {
public:
    explicit TContextScope(TCompileServices* Context) : Saved_(CurrentContext()) { SetCurrentContext(Context); }
    ~TContextScope() { SetCurrentContext(Saved_); }
    TContextScope(const TContextScope&) = delete;
    TContextScope& operator=(const TContextScope&) = delete;

private:
    TCompileServices* Saved_;
};

// The class definition a class file's program holds for Info.
TClassDefNode* FindClassNode(TClassInfo& Info) {
    auto* program = Info.Unit ? dynamic_cast<TProgramNode*>(Info.Unit->Root) : nullptr;
    if (!program) return nullptr;
    TClassDefNode* first = nullptr;
    for (TParseTreeNode* item : program->Items) {
        auto* definition = dynamic_cast<TClassDefNode*>(item);
        if (!definition) continue;
        if (definition->Info == &Info) return definition;
        if (!first) first = definition;
    }
    return first;
}

}  // namespace

TCompileContext::TCompileContext(TFlashMovie& Movie) : TBaseCompileContext(Movie) {
    SetOptions(coRegisters | coFunction2);
}

TCompileContext::~TCompileContext() = default;

uint8_t TCompileContext::SWFVersion() const { return Movie().Version(); }

void TCompileContext::AddClassPath(const std::string& Path) {
    TContextScope current(this);
    ClassTable().ScanClassPath(*this, Path, "");
}

void TCompileContext::ParseActionScript(TStream& Stream) {
    // A source, the script's own or a class file, may start with a UTF-8 byte-order mark.
    const int64_t start = Stream.Position();
    uint8_t mark[3] = {0, 0, 0};
    const int64_t read = Stream.Read(mark, 3);
    Stream.SetPosition(read == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF ? start + 3 : start);
    TActionScanner& scanner = Scanner();
    scanner.SetInput(Stream);
    scanner.Reset();
    TSourcePos errorPos;
    std::string reason;
    if (ParseActionSource(scanner, errorPos, &reason)) return;
    // A reason follows the position, so the message still starts as every parse error does.
    if (!reason.empty()) reason = ": " + reason;
    if (!errorPos.FileName.empty())
        throw EActionCompileError(Format("Parse Error in file: \"%s\" line: %d pos: %d%s", errorPos.FileName,
                                         errorPos.Line, errorPos.Column + 1, reason));
    throw EActionCompileError(Format("Parse Error in line: %d pos: %d%s", errorPos.Line, errorPos.Column + 1, reason));
}

void TCompileContext::Compile(TStream& Source, TObject* Target, const std::function<void(TCompileUnit& Unit)>& Generate) {
    TContextScope current(this);
    // DefineFunction2 and its registers need SWF 7; older movies get DefineFunction with names.
    // Typed pushes and the constant pool need SWF 5: a version 4 movie is compiled in SWF 4 mode.
    const uint8_t version = SWFVersion();
    SetOptions(version >= 7 ? coRegisters | coFunction2 : version >= 5 ? 0 : coSWF4);
    auto unit = std::make_unique<TCompileUnit>(Target);
    ClearWaitForFrameRecords();
    auto cleanUp = [this]() {
        // Scopes and breakables of a failed compile point into the unit that is about to go.
        while (ScopeDepth() > 0) CloseScope();
        while (InnermostBreakable()) PopBreakable();
        SetCurrentScript(nullptr);
        SetCurrentUnit(nullptr);
        ClearWaitForFrameRecords();
    };
    try {
        SetCurrentUnit(unit.get());
        ParseActionScript(Source);
        LoadUsedClassFiles();
        CompileUsedClasses();
        SetCurrentUnit(unit.get());
        Generate(*unit);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

void TCompileContext::CompileActions(TStream& Source, TFlashActionScript& Script) {
    Compile(Source, &Script, [this, &Script](TCompileUnit& Unit) {
        SetCurrentScript(&Script);
        BeginCodeGeneration(Unit);
        if (Unit.Root) Unit.Root->Generate();
        EmitConstantPool(Unit.ConstantPool());
        OptimizeActionList(Script.Actions());
        CheckActionListLimits(Script.Actions());
        FixWaitForFrameSkipCounts(Script.Actions());
    });
}

void TCompileContext::CompileButtonActions(TStream& Source, TFlashButton& Button) {
    Compile(Source, &Button, [this, &Button](TCompileUnit& Unit) {
        BeginCodeGeneration(Unit);
        if (Unit.Root) Unit.Root->Generate();
        for (int condition = 0; condition < ButtonTransitionCount; ++condition) {
            TSWFButtonCondAction* actions = Button.FindCondAction(static_cast<TSWFButtonCondition>(condition), false);
            if (!actions) continue;
            OptimizeActionList(*actions);
        }
        // Key handlers have no transition, so the loop above never finds them; every list is
        // checked.
        if (TSWFDefineButton2* definition = Button.GetButton2()) {
            for (int32_t i = 0; i < definition->CondActions.Count(); ++i) {
                CheckActionListLimits(*definition->GetCondAction(i));
                FixWaitForFrameSkipCounts(*definition->GetCondAction(i));
            }
        }
    });
}

void TCompileContext::CompileClipActions(TStream& Source, TFlashPlaceObject& Place) {
    Compile(Source, &Place, [this, &Place](TCompileUnit& Unit) {
        BeginCodeGeneration(Unit);
        if (Unit.Root) Unit.Root->Generate();
        for (int event = 0; event < ClipEventIndexCount; ++event) {
            TSWFClipActionRecord* record = Place.FindClipActionRecord(static_cast<TSWFClipEvent>(event), false);
            if (!record) continue;
            OptimizeActionList(*record);
        }
        if (TSWFClipActions* clip = Place.PlaceRecord().ClipActions()) {
            for (int32_t i = 0; i < clip->Count(); ++i) {
                CheckActionListLimits(*clip->GetRecord(i));
                FixWaitForFrameSkipCounts(*clip->GetRecord(i));
            }
        }
    });
}

void TCompileContext::LoadUsedClassFiles() {
    bool loaded = true;
    while (loaded) {
        loaded = false;
        const TIdentInfoVector& entries = ClassTable().Entries();
        for (int32_t i = 0; i < entries.Count(); ++i) {
            auto* info = dynamic_cast<TClassInfo*>(entries[i]);
            if (!info || !(info->ClassFlags & cfUsed) || (info->ClassFlags & cfBuiltIn) || info->Unit) continue;
            if (info->SourcePath.empty()) continue;
            TFileStream file(info->SourcePath, fmOpenRead | fmShareDenyWrite);
            info->Unit = std::make_unique<TCompileUnit>(nullptr);
            SetCurrentUnit(info->Unit.get());
            ParseActionScript(file);
            loaded = true;
        }
    }
}

void TCompileContext::CompileUsedClasses() {
    bool compiled = true;
    while (compiled) {
        compiled = false;
        const TIdentInfoVector& entries = ClassTable().Entries();
        for (int32_t i = 0; i < entries.Count(); ++i) {
            auto* info = dynamic_cast<TClassInfo*>(entries[i]);
            if (!info || info->ClassFlags != cfUsed || !info->Unit) continue;
            CompileClass(*info, 0);
            compiled = true;
        }
    }
}

void TCompileContext::CompileClass(TClassInfo& Info, int Depth) {
    // A chain of dependencies longer than the class table is a cycle.
    if (Depth > ClassTable().Entries().Count())
        throw EActionCompileError(Format("Cyclic class dependency at class %s.", StringTable().StringOf(Info.Name)));
    TClassDefNode* definition = FindClassNode(Info);
    if (definition && !definition->Scope->ClassLink && definition->SuperClass && definition->SuperClass->ClassScope &&
        !definition->Scope->LinkClass(definition->SuperClass->ClassScope))
        throw EActionCompileError(Format("Cyclic class dependency at class %s.", StringTable().StringOf(Info.Name)));
    if (definition) {
        for (TStrId dependency : definition->GetDependencies()) {
            TClassInfo* needed = ClassTable().ClassLookup(dependency);
            if (!needed || needed == &Info || (needed->ClassFlags & (cfCompiled | cfBuiltIn)) || !needed->Unit) continue;
            CompileClass(*needed, Depth + 1);
        }
    }
    if (Info.ClassFlags & cfCompiled) return;

    // The class code goes into the init actions of a sprite of its own: the movie writes them as
    // a DoInitAction, which a player runs once, before the actions of the frame that holds it, so
    // the class is defined before any frame script uses it, without the sprite being placed.
    TFlashSprite* sprite = Movie().AddSprite();
    SetCurrentScript(&sprite->GetInitActions());
    SetCurrentUnit(Info.Unit.get());
    try {
        BeginCodeGeneration(*Info.Unit);
        if (Info.Unit->Root) Info.Unit->Root->Generate();
        EmitConstantPool(Info.Unit->ConstantPool());
        CheckActionListLimits(sprite->GetInitActions().Actions());
    } catch (...) {
        SetCurrentScript(nullptr);
        throw;
    }
    Info.ClassFlags |= cfCompiled;
    SetCurrentScript(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Registration with the movie builder

namespace {

std::unique_ptr<TBaseCompileContext> CreateCompileContext(TFlashMovie& Movie) {
    return std::make_unique<TCompileContext>(Movie);
}

const bool Registered = (RegisterActionCompiler(), true);

}  // namespace

void RegisterActionCompiler() { CompileContextClass = &CreateCompileContext; }

// Named by the library's link options so that the registration above is always linked in.
extern "C" {
extern const int FlickwrightActionCompilerLink;
const int FlickwrightActionCompilerLink = Registered ? 1 : 0;
}
